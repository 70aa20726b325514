// A character on its scene: the running counterpart of one Character object.
// It stands, walks its own way system, turns, talks with lip-sync, idles,
// follows others, enters and leaves action areas and arrives at objects.
// Everything scripts and savegames see lives in the data object's fields;
// the class keeps the outfit's animations, the comment groups, the walk and
// the animation state machine. Walking is in characterWalk.cpp, animation
// states and turning in characterAnim.cpp.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "data/brnobjref.h"
#include "data/schema/character.h"
#include "player/components/entitySystem.h"
#include "player/runtimeServices.h"
#include "player/rectIndex.h"
#include "player/texts/textServices.h"
#include "player/way/waySystem.h"

class TGAnimation;
class TSceneActionArea;
class TSceneAreaList;

enum TCharacterAnimEnum : int {
    eNoAnim = 0,
    eWalkAnim = 1,
    eTalkAnim = 2,
    eStandingAnim = 3,
    eCharacterAnim = 4,
    eRandomAnim = 5,
    eTurningAnimation = 6,
};

enum TCharacterStateEnum : int {
    eStateNone = 0,
    eStateStanding = 2,
    eStateWalking = 3,
    eStateTalking = 4,
    eStateTurning = 5,
};

// The last destination no way was found for; the developer console marks it.
extern wxPoint failedPoint;

// The circular distance of two directions in degrees.
int diff(int a, int b);
// The direction mirrored at the vertical axis.
int mirror(int d);

// The texts of one command of a comment set (no command: the entries
// without one).
struct SCommentSetEntries {
    TBrnObjRef command;
    TBList texts;
};

class TGCharacter : public TRuntimeCharacter, public EComponent, public TTextSpeaker {
public:
    TGCharacter(const TBrnObjRef& character, const TBrnObjRef& scene);
    ~TGCharacter() override;
    TGCharacter(const TGCharacter&) = delete;
    TGCharacter& operator=(const TGCharacter&) = delete;

    // ---- lifecycle (characterGame.cpp)
    void Init() override;
    void AssignToScene(const TBrnObjRef& scene, const wxPoint& point, int direction) override;
    void SetWaySystem(const TBrnObjRef& waySystem, bool rebuildSizes) override;
    void InitWaySystem(int);
    void SetCurrentOutfit(const TBrnObjRef& outfit);
    void SetCurrentCommentSet(const TBrnObjRef& commentSet);
    void ShowComment(const TBrnObjRef& command) override;
    bool GiveItemTo(const TBrnObjRef& receiver, const TBrnObjRef& item) override;
    void GiveAllItemsTo(const TBrnObjRef& receiver);
    void SetInterfaces() override;
    // The behaviours of the character's kind-8 components, each awake.
    void LoadBehaviours() override;
    void GetInterfaces(TBList& out) const override;
    const std::vector<TRuntimeInterface*>& GetRuntimeInterfaces() const { return interfaces; }
    void SetActive(bool active);
    void Load() override;
    void Save() override;
    void ClearSprites();
    void FixedUpdate();
    void Update(float seconds);
    int GetEntity() const override { return static_cast<int>(entity); }
    int GetState() const override { return state; }
    wxFileName GetWalkingSound() const;
    bool IsWalkingSoundPlaying() const { return walkingSoundPlaying; }
    bool IsOnCurrentScene() const;
    TTextSpeaker* GetSpeaker() override { return this; }

    // ---- walking (characterWalk.cpp)
    void UpdateCharacter(int ms) override;
    void SetFreeDestination(const wxPoint& dest, bool keepDestinationObject, bool straightOnly, bool direct);
    // The stick: direct steering toward the point.
    void SetFreeDestination(const wxPoint& dest) override;
    void SetOnDestination() override;
    void StopWalking(bool now) override;
    void WalkWay();
    bool IsReached(const TGCharacter& other, bool follow) const;
    // For the object manager: whether the given character stands where it
    // can act on this one; walking to a character for an interaction; an
    // arrival held back until a turn ends.
    bool IsReached(const TBrnObjRef& character, bool exact) const override;
    void SetActionCharacter(TRuntimeCharacter* target, int event) override {
        if (target)
            SetActionCharacter(target->object, event);
    }
    void SetArrivalPending(bool pending) override { arrivalPending = pending; }
    void SetActionCharacter(const TBrnObjRef& target, int mouseEvent);
    void CheckCharacterPosition();
    bool IsWalking() const override { return state != eStateNone && state != eStateStanding; }
    bool IsWalkingToWayPoint() const { return waySystem.IsWalkingToWayPoint(); }
    bool StandingAt(const wxPoint& point) const;
    TBrnObjRef GetPointNextTo(const wxPoint& point) const { return waySystem.GetPointNextTo(point); }
    void CheckWalkingSound();
    void UpdateWalkingSound();
    void SetCurrentWalkingSound(const wxFileName& file);
    void StopWalkingSound();
    void UpdateActionAreas();
    // The walking sound's balance (-100 left .. 100 right) for a window x.
    static int WalkingSoundBalance(int x, int windowWidth);
    // An arrival at the entity runs the interaction kept for it.

    // ---- animation states and turning (characterAnim.cpp)
    int GetDirectionIndex(int direction, int kind);
    // The script function that may choose the index ("getCharacterAnimationIndex"); empty: none.
    static void RegisterHookFunctionGetCharacterAnimationIndex(const wxString& name);
    static const wxString& HookFunctionGetCharacterAnimationIndex();
    void UpdateCharacterState() override;
    void PushStateChange(int newState);
    TGAnimation* StartCharacterAnim(const TBrnObjRef& animation, int kind, bool reverse, int startFrame);
    void StartCharacterAnim(const TBrnObjRef& animation, bool reverse, int startFrame) override {
        StartCharacterAnim(animation, eCharacterAnim, reverse, startFrame);
    }
    void StopCharacterAnim(int kind, bool = false);
    void StopCharacterAnim() override { StopCharacterAnim(eCharacterAnim); }
    void OnSetAnimation(TGAnimation* animation);
    void OnAnimationStopped(TGAnimation* animation);
    void RemoveAnimations();
    void StartTalkAnim(const std::vector<std::pair<float, int>>* cues, int soundId) override;
    void StopTalkAnim() override;
    void SetRandomTime() override;
    void StartRandomAnim();
    // Whether it started a random animation (whose hooks may move the
    // character elsewhere).
    bool CheckRandomTimer();
    void CheckTurning(int newDirection, bool walking);
    void TurnProgress();
    void SetCurrentDirection(int direction);
    void AlignToObject(const TBrnObjRef& object);
    void AlignCharacter(const TBrnObjRef& other) const;
    int GetDirection() const;
    int GetStandingDirection() const;
    static int GetOppositeDirection(int d) { return d >= 180 ? d - 180 : d + 180; }
    TBrnObjRef GetCharacterAnim() const;
    bool IsCharacterAnimRunning() const override;
    bool IsSpineAnimation() const override;
    TGAnimation* GetCurrentAnimation() const override { return currentAnimation; }
    void SetSpritePosition();
    void UpdateSpriteRect();
    wxRect GetCurrentSpriteRect() const override;
    wxSize GetCurrentDimension() const;

    // ---- TTextSpeaker
    TBrnObjRef GetObject() const override { return object; }
    wxPoint GetPosition() const override { return position; }
    float GetAlpha() const override;

    // ---- state (public for the tests and the developer console)
    // What every frame's update reads comes first, side by side, with the
    // places it reads the data object through: 200 characters' frames then
    // take few cache lines each.
    int state = eStateStanding;
    int previousState = eStateNone;
    bool controllerWalk = false;
    bool walkingSoundValid = false;
    bool walkingSoundPlaying = false;
    bool waySystemValid = false;
    bool arrivalPending = false;
    int lastDirection = -1;
    int directionIndex = -1;
    int lastWalkFrame = 0;
    int lastWalkIndex = 0, previousWalkIndex = 0;
    int randomInterval = 0;
    wxRealPoint exactPosition;
    TGAnimation* currentAnimation = nullptr;
    // 64 bits: an int would wrap after 24.8 days of standing.
    int64_t followTimer = 0, walkTimer = 0, randomTimer = 0, modelTurnTimer = 0;
    TBrnObjRef currentOutfit;

protected:
    // The places in the data block of the fields every frame reads, found
    // once for the data object they belong to: reading through them reads
    // what was last written, without the schema lookup. A null place (a
    // field kept elsewhere) is read the ordinary way.
    struct SFieldPlaces {
        const TBrennacObject* owner = nullptr;
        const TLink* scene = nullptr;
        const TLink* followCharacter = nullptr;
        const TLink* actionCharacter = nullptr;
        const int* animState = nullptr;
        const int* direction = nullptr;
        const float* size = nullptr;
        const int* state = nullptr;
    };
    mutable SFieldPlaces m_places;
    // The outfit's speed place (see outfitSpeed).
    mutable const TBrennacObject* m_speedOwner = nullptr;
    mutable const TTypeGroup* m_speedSchema = nullptr;
    mutable const int* m_speedPlace = nullptr;
    // The game's current-scene place (see currentSceneId).
    mutable const TBrennacObject* m_sceneGameOwner = nullptr;
    mutable const TTypeGroup* m_sceneGameSchema = nullptr;
    mutable const TLink* m_sceneGamePlace = nullptr;
    // The action areas of the character's scene as last looked up, for the
    // scene number and the areas' generation they were found for.
    const TSceneAreaList* m_areaList = nullptr;
    int m_areaListScene = -1;
    uint64_t m_areaListGeneration = 0;
    // A box of that list's scene where the same areas' bounds hold every
    // point, around where the character last looked, and those areas by
    // index; an empty box: none known.
    TRectIndex::Rect m_areaBox{0, 0, 0, 0};
    std::vector<int> m_areaBoxHolders;

public:
    std::vector<TSceneActionArea*> actionAreas;

protected:
    // The area objects of actionAreas, entry by entry: a rebuilt list may put
    // another area where a freed one was.
    std::vector<TId> m_actionAreaIds;
    // The areas found this frame; kept to spare an allocation per frame.
    std::vector<TSceneActionArea*> m_areasNow;

public:
    int speechSoundId = -1;
    int lipSyncIndex = 0;
    std::vector<std::pair<float, int>> lipSync;
    std::vector<int> walkDirections;
    // Its step's part follows the frame's reads above.
    TGWaySystem waySystem;
    std::vector<int> talkDirections;
    std::vector<int> standingDirections;

public:
    std::vector<TGAnimation*> layerAnimations;
    std::vector<TRuntimeInterface*> interfaces;
    std::vector<std::pair<int, int>> turnDirections;
    TBrnObjRef rotationAnimation;
    int turnTargetFrame = -1;
    int modelTurnDirection = 0;
    int modelTurnStart = 0;
    wxFileName walkingSound;
    TBList walkAnimations;
    TBList talkAnimations;
    TBList standingAnimations;
    TBList turnAnimations;
    std::vector<int> animationKinds{eNoAnim};
    std::vector<SCommentSetEntries*> commentGroups;

protected:
    // position and its mirrors: EWalkPosition, the order key, exactPosition.
    void placeAt(const wxPoint& point, bool exact);
    void clearCommentGroups();
    void stopWalkingState();
    bool sceneIsCurrent(const TBrnObjRef& scene) const;
    void removeRAnimation();
    void setRAnimation(TGAnimation* animation);
    void hideCurrent();
    void endTurn();
    int walkingSoundVolume() const;
    int walkingSoundBalance() const;
    // The scene the developer console and the walking report use.
    TBrnObjRef characterScene() const;
    // A link of the character without a counted handle (the frame update
    // asks often); null when the link is empty.
    TBrennacObject* rawLink(int field) const;
    static TBrennacObject* currentSceneObject();
    // Null for an empty data object (whose reads answer the empty values).
    // The character holds its data object and never exchanges it, so the
    // object stays where the places were found.
    const SFieldPlaces* fieldPlaces() const {
        const TBrennacObject* self = object.GetObjectPointer();
        if (!self || self->IsEmpty())
            return nullptr;
        if (m_places.owner != self)
            findFieldPlaces(self);
        return &m_places;
    }
    void findFieldPlaces(const TBrennacObject* self) const;
    int placedInt(const int* SFieldPlaces::*place, int field) const {
        const SFieldPlaces* p = fieldPlaces();
        return p && p->*place ? *(p->*place) : object.GetInt(field);
    }
    float placedFloat(const float* SFieldPlaces::*place, int field) const {
        const SFieldPlaces* p = fieldPlaces();
        return p && p->*place ? *(p->*place) : object.GetFloat(field);
    }
    // The target of a link by id only: no lookup, (-1,-1) when empty.
    const TId& linkId(int field) const {
        const TLink* const SFieldPlaces::*place =
            field == TTCharacter::CharacterScene             ? &SFieldPlaces::scene
            : field == TTCharacter::CharacterFollowCharacter ? &SFieldPlaces::followCharacter
            : field == TTCharacter::CharacterActionCharacter ? &SFieldPlaces::actionCharacter
                                                             : nullptr;
        if (place)
            if (const SFieldPlaces* p = fieldPlaces(); p && p->*place)
                return (p->*place)->GetId();
        if (const TBrennacObject* self = object.GetObjectPointer())
            return self->GetLinkId(field).GetId();
        static const TId none;
        return none;
    }
    // The walking speed of the outfit worn, through its place. The outfit
    // changes, so its place is kept with the outfit and its table's schema:
    // another outfit where a freed one was has its speed at the same place.
    int outfitSpeed() const {
        const TBrennacObject* outfit = currentOutfit.GetObjectPointer();
        if (outfit && !outfit->IsEmpty()) {
            if (m_speedOwner != outfit || m_speedSchema != outfit->GetTypeGroup()) {
                m_speedOwner = outfit;
                m_speedSchema = outfit->GetTypeGroup();
                m_speedPlace = static_cast<const int*>(outfit->FixedPlace(TTOutfit::OutfitCharacterSpeed, TYPE_INT));
            }
            if (m_speedPlace)
                return *m_speedPlace;
        }
        return currentOutfit.GetInt(TTOutfit::OutfitCharacterSpeed);
    }
    // The game's current scene by id (null without a game), through a place
    // kept as the outfit's speed is, for the game object and its schema:
    // every frame asks whether the character is on it.
    const TId* currentSceneId() const;
    // IsOnCurrentScene for the character's scene read before.
    bool isOnCurrentScene(const TId& own) const {
        if (own.nr == -1)
            return false;
        const TId* current = currentSceneId();
        return current && *current == own;
    }
    // The state field written from state. Unchanged, it is left as it is:
    // such a write would only mark the game modified, which this does.
    void writeState();
    // The frame update's parts with the scene check it made once for them.
    void checkWalkingSound(bool onScene);
    void updateCharacterState(bool onScene);
    // The frame update's rarer parts: the animation of a character off the
    // shown scene hidden, and the reach of the character it acts on or
    // follows.
    [[gnu::noinline]] void hideOffScene();
    [[gnu::noinline]] void updateTargets();
    // The areas found (m_areasNow) taken as the character's, their enter and
    // leave events sent: apart from the frame's test, which seldom needs it.
    [[gnu::noinline]] void changeActionAreas();
    // The frame's area test for a character on the scene `own`: the areas
    // whose bounds hold it (those of the box while it is inside), then
    // their polygons.
    [[gnu::noinline]] void testActionAreas(const TId& own, bool inBox);
    template <class F>
    void eachBehaviour(F f);
    // The direction hook's index for the list of n directions; false when it
    // fails or answers no index into the list (the caller chooses then).
    [[gnu::noinline]] bool directionIndexFromHook(int direction, int kind, int n, int* index);
    // The names of failing direction hooks already reported.
    static std::vector<wxString> failedHooks;
};

// Game control makes its characters as THCharacter from here on, and the
// entity systems reach the characters' directions, sprites and sizes.
void InstallCharacterRuntime();
