// Running animations: TCAnimation decides call by call which frame of an
// animation is shown (sprite frames, a 3D model animation or a skeleton
// animation); TGAnimation adds the entities showing it, frame sounds and
// actions, the script handlers, the end action, drawing, and, as statics,
// the list of every running animation with its savegame state and the
// console's listing.
#pragma once

#include <cstdint>
#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"
#include "data/schema/animation.h"

class BonesSystem;
class ModelAnimation;
class TPictureIO;
class TShader;
class TAnimationService;
struct TMatrix3;

// What plays an animation's frames: its sprites, its outfit's 3D model or a
// skeleton. A start works it out once from the data and hands it on.
enum class TAnimationSource { Sprites, Model, Bones };
TAnimationSource AnimationSourceOf(const TBrnObjRef& data);

class TCAnimation : public TSAnimation {
public:
    TCAnimation(const TBrnObjRef& activeAnimation, const TBrnObjRef& animationData);
    TCAnimation(const TBrnObjRef& activeAnimation, const TBrnObjRef& animationData, TAnimationSource source);
    virtual ~TCAnimation();
    TCAnimation(const TCAnimation&) = delete;
    TCAnimation& operator=(const TCAnimation&) = delete;

    virtual void Start(bool reverse, float size);
    virtual bool CanRemoveCurrentSprite() const;
    virtual void NextSpriteSelected() const {}
    virtual int GetAnimationLoops() const { return GetInt(AnimationLoops); }
    virtual bool WaitBetweenLoops() const { return true; }

    // The step: called once a frame after the time was added.
    void SetCurrentSprite(bool force);
    void FirstSprite();
    void NextSprite();
    bool EofSprite();

    // Skeleton time projection through the held frames of AnimationPauses.
    float ProjectTime(float seconds) const;
    float MaximumProjectTime(float duration) const;

    wxPoint GetCurrentSpritePosition() const;
    void SetPosition(const wxPoint& position, float size);
    void PreloadSprites(bool lowPriority);
    void RefreshSprites();
    void RemoveSprites();
    void SetModelAnimation(ModelAnimation* model);
    void SetModelAnimationCurrentTick(int tick);
    // A skeleton instance to play (tests and owners that made one).
    void SetBones(BonesSystem* system, int instance);

    const TBrnObjRef& GetDataObject() const { return m_data; }
    TPictureIO* GetCurrentSprite() const { return m_current; }
    ModelAnimation* GetModelAnimation() const { return m_model; }
    BonesSystem* GetBonesSystem() const { return m_bones; }
    int GetBonesInstance() const { return m_bonesInstance; }
    int GetCalledTime() const { return m_calledTime; }
    void SetTime(float seconds);
    void AddTime(float milliseconds);
    int GetCurrentSpriteIndex() const { return GetInt(AnimationCurrentSpriteIndex); }
    int GetModelAnimationCurrentTick() const { return m_modelTick; }
    int GetCurrentSpriteIndexOrTick() const { return m_model ? m_modelTick : GetCurrentSpriteIndex(); }
    bool IsModelAnimation() const { return m_model != nullptr; }
    bool IsBonesAnimation() const { return m_bones != nullptr; }
    bool IsSpriteAnimation() const { return !m_model && !m_bones; }
    bool IsSpriteIndexValid() const;
    bool IsLoopRandom() const { return m_data.GetBool(TTAnimation::AnimationLoopRandom); }
    bool IsRandomOrder() const { return m_data.GetInt(TTAnimation::AnimationReplay) == 2; }
    bool IsMoveAnimation() const { return m_data.GetBool(TTAnimation::AnimationMove); }
    bool IsFinished() const { return !GetBool(AnimationActive); }
    bool IsWaiting() const { return GetBool(TSAnimation::AnimationWaiting); }
    bool IsEndless() const { return GetInt(AnimationLoops) == 0; }
    int GetFrameCount() const;
    int GetCurrentPause() const;
    float GetPauseCompletion() const;
    const std::vector<TPictureIO*>& GetPictures() const { return m_pictures; }
    void SetPaused(bool paused) { m_paused = paused; }
    bool IsPaused() const { return m_paused; }
    bool IsStopped() const { return m_stopped; }
    void SetStopped(bool stopped) { m_stopped = stopped; }

protected:
    void endPass(int remaining);
    void setIndex(int index, TSendEventEnum mode = eSendNever) { SetValue(AnimationCurrentSpriteIndex, index, mode); }
    int range(int& first, int& last) const;

    TBrnObjRef m_data;
    std::vector<TPictureIO*> m_pictures;
    TPictureIO* m_current = nullptr;
    TPictureIO* m_rendered = nullptr;
    ModelAnimation* m_model = nullptr;
    BonesSystem* m_bones = nullptr;
    int m_bonesInstance = -1;
    // Made by the containers (and given back to them), not handed in.
    bool m_modelFromContainer = false;
    bool m_bonesFromContainer = false;
    wxString m_modelPath;
    int m_modelTick = 0;
    int m_calledTime = 0;
    bool m_paused = false;
    bool m_stopped = true;
};

class TGAnimation : public TCAnimation {
public:
    TGAnimation(const TBrnObjRef& active, const TBrnObjRef& data);
    TGAnimation(const TBrnObjRef& active, const TBrnObjRef& data, TAnimationSource source);
    ~TGAnimation() override;

    void Start(bool reverse, float size) override;
    bool CanRemoveCurrentSprite() const override;
    void NextSpriteSelected() const override;

    // ---- the list of running animations
    static TGAnimation* StartAnimation(const TBrnObjRef& data, int owner, bool reverse, float size, int startFrame);
    static TGAnimation* StartLuaAnimation(const TBrnObjRef& data, bool reverse, float size);
    static void HideAnimation(const TBrnObjRef& data);
    static void HideAnimation(TGAnimation* animation, int owner);
    static void PreloadAnimation(const TBrnObjRef& data);
    static void UnloadAnimation(const TBrnObjRef& data);
    static bool AnimationIsRunning(const TBrnObjRef& data);
    static void ContinueAnimations(int milliseconds);
    static void ClearAnimations();
    static void StopRunningAnimations();
    static void ContinueStoppedAnimations();
    void ContinueStoppedAnimation();
    static void ReattachAnimations(int entity);
    static void LoadAnimations();
    static void SaveAnimations();
    static TGAnimation* GetAnimation(const TBrnObjRef& data);
    static TGAnimation* GetAnimationByObject(const TBrnObjRef& active);
    static TBrnObjRef GetAnimationByName(const wxString& name);
    static TBrnObjRef GetAnimationById(int id);
    static void GetAnimations(TBList& list);
    static const std::vector<TGAnimation*>& GetRunningAnimations() { return RunningAnimations; }
    static int GetAnimationCount() { return static_cast<int>(RunningAnimations.size()); }
    // Whether the pointer is an entry of the list (compared, never read).
    static bool IsInList(const TGAnimation* animation);
    static TBrnObjRef GetObjectAnimationByName(const TBrnObjRef& scene, const wxString& name);
    static TBrnObjRef GetObjectAnimationByName(const TBrnObjRef& scene, const wxString& objectName,
                                               const wxString& name);
    static TBrnObjRef GetCharacterAnimationByName(TBrnObjRef& character, wxString& name);
    static void RegisterEventHandlerAnimStarted(const wxString& name) { EventHandlerAnimStarted = name; }
    static void RegisterEventHandlerAnimStopped(const wxString& name) { EventHandlerAnimStopped = name; }
    static wxString GetEventHandlerAnimStarted() { return EventHandlerAnimStarted; }
    static wxString GetEventHandlerAnimStopped() { return EventHandlerAnimStopped; }
    // Sends SetAnimation with the animation to the entity.
    static void SendSetAnimation(int entity, TGAnimation* animation);
    // The animations a button or scene object shows on its entity: its own
    // (the one its animation link names) as current, and the others in a
    // list. On SetAnimation: the own one becomes current, hiding a different
    // one still shown; any other joins the list once; the entity draws.
    static void ShowOnElement(TGAnimation* animation, uint32_t entity, const TBrnObjRef& own, TGAnimation*& current,
                              std::vector<TGAnimation*>& others);
    // On AnimationStopped: the animation leaves the current place and the list.
    static void StoppedOnElement(TGAnimation* animation, uint32_t entity, TGAnimation*& current,
                                 std::vector<TGAnimation*>& others);
    // The element stops showing its current animation and forgets it.
    static void HideOnElement(int entity, TGAnimation*& current);
    // At the element's end: each of the others lets go of its entity.
    static void ReleaseFromElement(int entity, std::vector<TGAnimation*>& others);

    // ---- diagnostics
    static void PrintRunningAnimations(std::vector<wxString>& lines, bool onlyPreloaded);
    static void GetAnimationDetails(std::vector<TGAnimation*>::const_iterator it, std::vector<wxString>& lines);
    static void DrawAnimation(int index, const wxPoint& at, unsigned colour, float alpha, std::vector<wxString>& lines,
                              bool showFirstFrame);
    static uint64_t GetSizeOfAllAnimations();
    // "%d MB", "%d KB" or "%d bytes" as the details line gives the size.
    static wxString FormatGraphicsMemory(uint64_t bytes);
    // The model time a model animation is drawn at.
    static int64_t ModelDrawTime(int calledTime, int64_t durationMs, int replay);

    // ---- members
    void DetachOwner(int entity);
    void NotifyOwnersAnimationFinished();
    void InitCurrentSprite(int frame);
    void SetStartedByUser(bool byUser) { SetValue(AnimationStartedByUser, byUser, eSendNever); }
    bool IsPreloaded() const { return GetBool(AnimationPreloaded); }
    bool IsInstance() const { return m_instance; }
    void Load();
    void Save();
    const std::vector<int>& GetOwners() const { return m_owners; }
    const TBrnObjRef& GetOwnerObject() const { return m_ownerObject; }

    // ---- drawing
    void Draw(const TMatrix3& matrix, float alpha, unsigned colour, int direction, TShader* shader);
    void DrawMixed(const TMatrix3& matrix, float alpha, unsigned colour, const std::vector<TGAnimation*>& others);
    void Prepare();
    bool CanDraw() const;

    static std::vector<TGAnimation*> RunningAnimations;
    static wxString EventHandlerAnimStarted;
    static wxString EventHandlerAnimStopped;

protected:
    friend class TAnimationHold;
    void addOwner(int entity);
    void hide();
    static int find(const TGAnimation* animation);
    static TGAnimation* findId(const TId& id);
    // Takes the animation out of the list and deletes it once no walk holds it.
    static void dispose(TGAnimation* animation);
    void callStoppedHandler();

    std::vector<int> m_owners;
    TBList m_propertyFrames;
    TBrnObjRef m_ownerObject;
    bool m_instance = false;
    // Walks over the list that hold this entry across handler calls.
    int m_holds = 0;
    // Out of the list; deleted when the last hold ends.
    bool m_disposed = false;
};

// Keeps a walked entry alive across the handlers a walk calls; a disposal
// meanwhile is completed when the last hold ends.
class TAnimationHold {
public:
    explicit TAnimationHold(TGAnimation* a) : m_a(a) { ++m_a->m_holds; }
    ~TAnimationHold() {
        if (--m_a->m_holds == 0 && m_a->m_disposed)
            delete m_a;
    }
    // The entry was disposed of meanwhile.
    bool Gone() const { return m_a->m_disposed; }
    TAnimationHold(const TAnimationHold&) = delete;
    TAnimationHold& operator=(const TAnimationHold&) = delete;

private:
    TGAnimation* m_a;
};

// The animations as game control's services and the entity systems reach them.
TAnimationService& AnimationService();

// The animation entries of the entity systems' services (an animation that
// is no longer in the list answers "nothing").
bool AnimationEntryCanDraw(TGAnimation* animation);
void AnimationEntryDraw(TGAnimation* animation, const TMatrix3& matrix, float alpha, unsigned colour, int direction,
                        TShader* shader);
bool AnimationEntryHasData(TGAnimation* animation);
void AnimationEntrySetPosition(TGAnimation* animation, const wxPoint& position, float size);
void AnimationEntryHide(TGAnimation* animation, int entity);
const TSprite* AnimationEntrySprite(TGAnimation* animation, wxPoint* position);
int AnimationEntrySizePercent(TGAnimation* animation);
bool AnimationEntryModelRect(TGAnimation* animation, const wxRect& frame, wxRect* out);
bool AnimationEntryBonesRect(TGAnimation* animation, wxRect* out);
