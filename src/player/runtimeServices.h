// What game control needs of its neighbours in the game runtime: the running
// scene, the runtime characters and interfaces, the object manager, actions,
// animations with the dragged item, the dialog, the consoles, the store
// platforms and the calls into typed-script code. Each is a small class whose
// defaults are the stand-ins used until that neighbour arrives: the running
// scene draws its picture, characters keep their data, everything else
// answers "none". The neighbours fill these classes and install themselves
// through SetRuntimeServices.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <SDL2/SDL_events.h>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"

class BonesSystem;
class EComponent;
class TBrennac;
class TGAnimation;
class TItem;
class TMSavegame;
class TPictureIO;
class TTextSpeaker;

// A skeleton animation a scene object plays (ObjectModel names its skeleton
// JSON): the shared system, the instance and where it stands.
struct TSceneBones {
    BonesSystem* system = nullptr;
    int instance = -1;
    wxPoint position{0, 0};
};

// The typed-script event kinds behaviours receive (the script enumeration
// EventType).
enum TBehaviourEventType : int32_t {
    eEvtMouseOver = 0,
    eEvtMouseOut = 1,
    eEvtMouseMove = 2,
    eEvtMouseDown = 3,
    eEvtMouseUp = 4,
    eEvtMouseDouble = 5,
    eEvtWheelUp = 6,
    eEvtWheelDown = 7,
    eEvtKeyChar = 8,
    eEvtKeyDown = 9,
    eEvtKeyUp = 10,
    eEvtControllerDown = 11,
    eEvtControllerUp = 12,
    eEvtControllerAxis = 13,
    eEvtTouchDown = 14,
    eEvtTouchUp = 15,
    eEvtTouchMove = 16,
    eEvtMultiGesture = 17,
    eEvtDollarGesture = 18,
    eEvtTextInput = 19,
    eEvtControllerConnected = 20,
    eEvtControllerDisconnected = 21,
};

// The records behaviours receive, in the field order the script runtime
// lays them out.
struct TBehaviourMouseEvent {
    int32_t Type = eEvtMouseOut;
    wxPoint Position;
    int32_t Button = 0;  // 0 left, 1 right, 2 middle
};
struct TBehaviourKeyEvent {
    int32_t Type = 0;
    int32_t KeyCode = 0;
    std::string Char;  // UTF-8
    int32_t Mod = 0;
};
struct TBehaviourControllerEvent {
    int32_t Type = 0;
    float Value = 0;
    int32_t Axis = 0;
    int32_t Device = 0;
    int32_t Button = 0;
};

// Which behaviour base class a behaviour derives from.
enum TBehaviourKind : int {
    eGameBehaviour = 0,
    eSceneBehaviour = 1,
    eInterfaceBehaviour = 2,
    eObjectBehaviour = 3,
    eButtonBehaviour = 4,
    eCharacterBehaviour = 5,
};

// One running scene (the game's THScene).
class TRunningScene {
public:
    TRunningScene();
    virtual ~TRunningScene();
    TRunningScene(const TRunningScene&) = delete;
    TRunningScene& operator=(const TRunningScene&) = delete;

    // Takes the scene object (no scene change).
    virtual void SetObject(const TBrnObjRef& scene) { m_scene = scene; }
    const TBrnObjRef& GetObject() const { return m_scene; }
    virtual void RegisterEvents() {}
    virtual void UnregisterEvents() {}
    virtual void BeginScene();
    virtual void EndScene();
    // The entity tree, the snoop animations and the scene behaviours' Render.
    // Until the animation runtime plays them, skeleton animations of the
    // scene's objects are posed and drawn here.
    virtual void Draw();
    // The entity tree and the scene behaviours' Render (the old scene of a blend).
    virtual void DrawOld() { Draw(); }
    virtual bool IsMenu() const;
    virtual wxPoint GetScrollPos() const { return wxPoint(0, 0); }
    virtual void SetCharacters() {}
    // Drops the scene's character list (the characters belong to game control).
    virtual void ClearCharacters() {}
    virtual void InitialiseCharacter(const TBrnObjRef& /*character*/, const wxPoint& /*pos*/, int /*direction*/) {}
    virtual void UpdateSnoopAnimAlpha(int /*ms*/) {}
    // The entity of the scene object under the point; -1 when none.
    virtual int GetObject(const wxPoint& /*pos*/) { return -1; }
    // The entity of the scene's running object of this game object; -1 when none.
    virtual int GetObject(const TBrnObjRef& /*object*/) const { return -1; }
    // The scene's own entity (made when the scene begins).
    virtual int GetEntity() const { return m_entity; }
    // The window onto the scene and the scene's size, for its scrolling.
    void SetScrollSizes(const wxSize& view, const wxSize& scene);
    // A click on a savegame slot of a menu scene selects it.
    virtual void SelectSavegame(const wxPoint& /*pos*/) {}
    // The screen point as a point of the scene (its scroll added).
    virtual wxPoint GetRelativePoint(const wxPoint& pos) { return pos; }
    // Savegame slots of a menu scene: the selected one (with provide, a new
    // slot when the empty one is selected), the one at a point, removal.
    virtual TMSavegame* GetSelectedSavegame(bool /*provide*/) { return nullptr; }
    virtual TMSavegame* GetSavegameAt(const wxPoint& /*pos*/) { return nullptr; }
    virtual void DeleteSelectedSavegame() {}

    // The typed-script scene behaviours, one strong reference each.
    std::vector<void*> behaviours;

    const std::vector<TSceneBones>& GetBones() const { return m_bones; }

protected:
    // The scene's picture, entity and skeletons (the first part of beginning).
    void beginPicture();
    // Entering a menu from a playable scene suspends what runs there and
    // hides its dialog; leaving the menu for a playable scene resumes both.
    void changeMenuState();
    void startBones();
    void releaseBones();

    TBrnObjRef m_scene;
    // Until scenes are played, the scene's picture is what it shows.
    std::unique_ptr<TPictureIO> m_picture;
    std::vector<TSceneBones> m_bones;
    uint64_t m_bonesStart = 0;
    int m_entity = -1;
};

// One runtime character (TGCharacter): so far the data it was placed with.
class TRuntimeCharacter {
public:
    explicit TRuntimeCharacter(const TBrnObjRef& character) : object(character) {}
    virtual ~TRuntimeCharacter() = default;
    virtual void Init() {}
    virtual void AssignToScene(const TBrnObjRef& s, const wxPoint& p, int d) {
        scene = s;
        position = p;
        direction = d;
    }
    virtual void UpdateCharacter(int /*ms*/) {}
    virtual void SetOnDestination() {}
    // The character's interfaces are made known to it.
    virtual void SetInterfaces() {}
    // Creates the behaviours of the character's components.
    virtual void LoadBehaviours() {}
    // The character's interface objects, in its order.
    virtual void GetInterfaces(TBList& out) const;
    virtual int GetEntity() const { return -1; }
    // The rectangle of the shown sprite in scene pixels; empty without one.
    virtual wxRect GetCurrentSpriteRect() const { return wxRect(); }
    // The character as a text's speaker; none until characters are played.
    virtual TTextSpeaker* GetSpeaker() { return nullptr; }
    // Restarts the idle timer.
    virtual void SetRandomTime() {}
    // The character's animation state ("CharacterAnimState").
    virtual int GetAnimState() const;
    // Sends the character toward the point of its scene, straight as the
    // stick steers it.
    virtual void SetFreeDestination(const wxPoint& /*pos*/) {}
    // The character's running state into its data and back (savegames).
    virtual void Save() {}
    virtual void Load() {}
    // The character's own animation that actions start (eCharacterAnim),
    // and its return to standing or walking.
    virtual void StartCharacterAnim(const TBrnObjRef& /*animation*/, bool /*reverse*/, int /*startFrame*/) {}
    virtual void StopCharacterAnim() {}
    virtual bool IsCharacterAnimRunning() const { return false; }
    virtual TGAnimation* GetCurrentAnimation() const { return nullptr; }
    virtual void UpdateCharacterState() {}
    // The character walks in this way system of its scene from now on.
    virtual void SetWaySystem(const TBrnObjRef& /*waySystem*/, bool /*reset*/) {}
    // For the object manager: the state (CharacterState: 5 turning), whether
    // the character stands where this one can act on it, stopping, the
    // comment on a command that found nothing, walking to a target character
    // for an interaction, handing an item over, and an arrival held back
    // until a turn ends.
    virtual int GetState() const;
    virtual bool IsReached(const TBrnObjRef& /*character*/, bool /*exact*/) const { return true; }
    virtual void StopWalking(bool /*stand*/) {}
    virtual void ShowComment(const TBrnObjRef& /*command*/) {}
    virtual void SetActionCharacter(TRuntimeCharacter* /*target*/, int /*event*/) {}
    virtual bool GiveItemTo(const TBrnObjRef& /*target*/, const TBrnObjRef& /*item*/) { return false; }
    virtual void SetArrivalPending(bool /*pending*/) {}

    TBrnObjRef object;
    TBrnObjRef scene;
    std::vector<void*> behaviours;
    wxPoint position;
    int direction = -1;
};

// One runtime interface (TGInterface).
class TRuntimeInterface {
public:
    explicit TRuntimeInterface(const TBrnObjRef& iface) : object(iface) {}
    virtual ~TRuntimeInterface() = default;
    virtual void Draw() {}
    virtual void RemoveSpritesAndAnimations() {}
    virtual void SetObjectsActive(bool /*active*/) {}
    virtual bool IsInside(const wxPoint& /*pos*/) { return false; }
    // The entity of the element under the point; -1 when none.
    virtual int GetObject(const wxPoint& /*pos*/) { return -1; }
    // The entity of a button of this interface showing the object; -1 when none.
    virtual int GetObject(const TBrnObjRef& /*object*/) const { return -1; }
    // The entity of the placeholder showing the item's entity; -1 when none.
    virtual int GetPlaceHolder(int /*itemEntity*/) const { return -1; }
    virtual int GetEntity() const { return -1; }
    // Creates the behaviours of the interface's components.
    virtual void LoadBehaviours() {}
    // Texts of the interface follow a new language.
    virtual void ApplyTextComponent() {}
    // The inventory shows these items.
    virtual void UpdateItems(const TBList& /*items*/) {}
    virtual bool IsActive() const { return true; }
    virtual wxPoint GetPosition() const { return position; }
    virtual void SetPosition(const wxPoint& p) { position = p; }
    virtual wxSize GetWorktopSize() const { return wxSize(0, 0); }
    // Savegames: the inventory empties, then the interface reads its data.
    virtual void RemoveAllItems() {}
    virtual void Load() {}
    // A button of this interface shows its active sprite or its normal one.
    virtual void SetButtonActiveSprite(const TBrnObjRef& /*button*/, bool /*active*/) {}

    wxPoint position{0, 0};

    TBrnObjRef object;
    std::vector<void*> behaviours;
};

// Objects under the mouse (TGObjectManager).
class TObjectManagerService {
public:
    virtual ~TObjectManagerService() = default;
    virtual bool IsCurrentObjectDetectable() { return false; }
    virtual wxString GetActionText() { return wxString(); }
    // The object under the mouse becomes the entity's (-1: none).
    virtual void MouseMove(int /*entity*/) {}
    // An interaction event (TMouseEventEnum) on the current object.
    virtual void HandleEvent(int /*mouseEvent*/) {}
    virtual bool IsCurrentObjectEmpty() { return true; }
    virtual bool IsCurrentObjectWalkable() { return false; }
    // Puts the item at the cursor down.
    virtual void RemoveItem(bool /*putBack*/) {}
    virtual void ResetCurrentObject() {}
    virtual void ResetEventInfo() {}
    virtual void SavedObjectChanged() {}
    // The item at the cursor becomes this one (picked: dragged).
    virtual void SetItem(const TBrnObjRef& /*item*/, bool /*picked*/) {}
    virtual int GetCurrentEntity() { return -1; }
    // A scene object, button or item was destroyed: the current and the
    // saved object are forgotten.
    virtual void NotifyObjectRemoved(int /*entity*/) {}
    // The behaviours of one kind held by an entity's object, button or
    // character component; null when it holds none of that kind.
    virtual std::vector<void*>* EntityBehaviours(int /*entity*/, TBehaviourKind /*kind*/) { return nullptr; }
};

// Running actions (TGAction).
class TActionService {
public:
    virtual ~TActionService() = default;
    virtual void AddRunningAction(const TBrnObjRef& /*action*/) {}
    virtual void ContinueRunningActions(int /*ms*/, bool /*skip*/) {}
    virtual void DeleteFinishedActions() {}
    virtual void ClearActions() {}
    // The names of the running actions, oldest first.
    virtual std::vector<wxString> RunningActions() { return {}; }
    virtual void SkipCutscene() {}
    // Savegames: collected before writing, restored after loading.
    virtual void SaveActions() {}
    virtual void LoadActions() {}
    // Suspended while a menu scene shows.
    virtual void StopRunningActions() {}
    virtual void ContinueStoppedActions() {}
    virtual void PrintRunningActions(std::vector<wxString>& /*lines*/) {}
};

// Animations (TGAnimation) and the item dragged with the mouse (TItem).
class TAnimationService {
public:
    virtual ~TAnimationService() = default;
    virtual void ContinueAnimations(int /*ms*/) {}
    virtual void ClearAnimations() {}
    virtual void PreloadAnimation(const TBrnObjRef& /*animation*/) {}
    virtual void UnloadAnimation(const TBrnObjRef& /*animation*/) {}
    // Starts the animation under the entity; null when nothing runs.
    virtual TGAnimation* StartAnimation(const TBrnObjRef& /*animation*/, int /*entity*/) { return nullptr; }
    virtual void HideAnimation(TGAnimation* /*animation*/, int /*entity*/) {}
    // Places the running animation at the point and draws it.
    virtual void DrawAnimation(TGAnimation* /*animation*/, const wxPoint& /*position*/) {}
    virtual bool HasData(TGAnimation* /*animation*/) { return false; }
    // A new animation of the running one's saved data, for a copy of its
    // entity; position and size receive where the running one stands.
    virtual TGAnimation* CloneAnimation(TGAnimation* /*running*/, wxPoint* /*position*/, float* /*size*/) {
        return nullptr;
    }
    // Where a text beside the running animation drawn at the point begins.
    virtual wxPoint PositionNextTo(TGAnimation* /*animation*/, const wxPoint& position) { return position; }
    virtual TItem* NewItem(const TBrnObjRef& /*item*/) { return nullptr; }
    virtual void DeleteItem(TItem* /*item*/) {}
    // Centres the item on the point and draws it.
    virtual void DrawItem(TItem* /*item*/, const wxPoint& /*position*/) {}
    virtual wxPoint PositionNextToItem(TItem* /*item*/) { return wxPoint(0, 0); }
    // Savegames: collected before writing, restored after the actions.
    virtual void SaveAnimations() {}
    virtual void LoadAnimations() {}
    // Stopped while a menu scene shows (the menu's own keep running).
    virtual void StopRunningAnimations() {}
    virtual void ContinueStoppedAnimations() {}
    // The script functions called when an animation starts or stops.
    virtual void RegisterEventHandlerAnim(bool /*started*/, const wxString& /*name*/) {}
    virtual void PrintRunningAnimations(std::vector<wxString>& /*lines*/, bool /*onlyPreloaded*/) {}
};

// The running dialog (TGDialog).
class TDialogService {
public:
    virtual ~TDialogService() = default;
    virtual bool IsRunning() { return false; }
    virtual bool IsActiveDialogPart() { return false; }
    virtual void Draw() {}
    virtual void HandleMouseMove(const wxPoint& /*pos*/) {}
    virtual void HandleMouseClick() {}
    virtual void HandleMouseWheel(int /*message*/) {}
    // Lays the dialog out and runs it.
    virtual void SetDialog(const TBrnObjRef& /*dialog*/) {}
    virtual void Clear() {}
    virtual void Update(int /*ms*/) {}
    // The dialog object that runs; empty when none.
    virtual TBrnObjRef GetDialog() { return TBrnObjRef(); }
    // The highlighted option, the scroll position and the number of options
    // shown of the running dialog (0 without one).
    virtual int GetCurrentDialogPart() { return 0; }
    virtual void SetCurrentDialogPart(int /*index*/) {}
    virtual int GetCurrentScrollPosition() { return 0; }
    virtual void SetCurrentScrollPosition(int /*position*/) {}
    virtual int GetDialogPartsCount() { return 0; }
};

// The text console and the graphical console.
class TConsoleService {
public:
    virtual ~TConsoleService() = default;
    virtual void Init() {}
    virtual void DrawInScene() {}
    virtual void Draw() {}
    // The graphical console sees every SDL event first; true consumes it.
    virtual bool ProcessSDLEvent(SDL_Event& /*event*/) { return false; }
    // The text console's key handling; true consumes the message.
    virtual bool HandleKeyEvent(int /*type*/, const wxString& /*text*/, int /*keyCode*/, int /*modifiers*/) {
        return false;
    }
};

// Calls into typed-script objects, each under its own run-time error trap
// (a script error ends that call only). Objects are the runtime's handles.
class TScriptCallService {
public:
    virtual ~TScriptCallService() = default;
    virtual void AddRef(void* /*object*/) {}
    virtual void Release(void* /*object*/) {}
    virtual void BehaviourUpdate(void* /*behaviour*/, float /*seconds*/) {}
    virtual void BehaviourFixedUpdate(void* /*behaviour*/) {}
    virtual void BehaviourRender(void* /*behaviour*/) {}
    virtual void PluginUpdate(void* /*plugin*/) {}
    virtual void CallFloat(void* /*closure*/, float /*value*/) {}
    virtual void Call(void* /*closureOrStateMachine*/) {}
    virtual void BehaviourMouseEvent(void* /*behaviour*/, TBehaviourKind /*kind*/, TBehaviourMouseEvent& /*e*/) {}
    virtual void BehaviourKeyboardEvent(void* /*behaviour*/, TBehaviourKeyEvent& /*e*/) {}
    virtual void BehaviourControllerEvent(void* /*behaviour*/, TBehaviourControllerEvent& /*e*/) {}
    virtual void BehaviourAwake(void* /*behaviour*/, TBehaviourKind /*kind*/) {}
    virtual void BehaviourOnDestroy(void* /*behaviour*/, TBehaviourKind /*kind*/) {}
    // Plug-ins: Load under the trap; false when it returned false or failed.
    virtual bool PluginLoad(void* /*plugin*/) { return false; }
    // The typed-script classes of the game's block containers.
    virtual void LoadClasses(const TBList& /*containers*/) {}
};

// Makes the runtime objects of game control.
class TRuntimeFactory {
public:
    virtual ~TRuntimeFactory() = default;
    virtual std::unique_ptr<TRunningScene> NewScene() { return std::make_unique<TRunningScene>(); }
    virtual std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& character) {
        return std::make_unique<TRuntimeCharacter>(character);
    }
    virtual std::unique_ptr<TRuntimeInterface> NewInterface(const TBrnObjRef& iface) {
        return std::make_unique<TRuntimeInterface>(iface);
    }
    // The action areas of all scenes: built when the game starts, freed
    // with game control.
    virtual void InitActionAreas(TBrennac* /*game*/) {}
    virtual void ClearActionAreas() {}
};

// The scene element (scene object or button) whose components are being
// read; game control finds its entity by its data object meanwhile, so that
// a text or a behaviour started while reading already finds it.
extern EComponent* currentlyLoading;

// The installed neighbours; every pointer is set (the stand-ins by default).
struct TRuntimeServices {
    TRuntimeFactory* factory;
    TObjectManagerService* objects;
    TActionService* actions;
    TAnimationService* animations;
    TDialogService* dialog;
    TConsoleService* consoles;
    TScriptCallService* scripts;
};

TRuntimeServices& Runtime();
// Null members keep the stand-ins. The caller keeps ownership.
void SetRuntimeServices(const TRuntimeServices& services);
// Back to the stand-ins.
void ResetRuntimeServices();
// The stand-ins themselves: a started player has replaced every one.
const TRuntimeServices& RuntimeStandIns();
