// Character animation states: the state machine choosing the outfit's
// animation for state and direction, the direction index with its script
// hook, turning (turn animations, rotation frames, 3D-model turns), layered
// skeletal animations, random idle animations and lip-sync.
#include <algorithm>
#include <cmath>

#include "base/randomgen.h"
#include "base/tween.h"
#include "base/wxlog.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "graphics/pictures/picture.h"
#include "player/animation/animationGame.h"
#include "player/character/characterGame.h"
#include "player/object/objectManager.h"
#include "player/components/componentServices.h"
#include "player/components/components.h"
#include "player/gameParts.h"
#include "script/argument.h"
#include "script/brnLua.h"
#include "script/luadebug.h"
#include "script/playercommands.h"
#include "audio/soundInterface.h"

// Names of direction hooks whose call has failed, shared by all characters. directionIndexFromHook
// looks a name up before calling and adds it after the first failure, so a hook registered under
// another name gets its own first report.
std::vector<wxString> TGCharacter::failedHooks;

// Smallest angle between two directions in degrees, across the wrap at 360 as well: 350 and 10
// give min(340, 20, 700) = 20. Only one full turn is taken off or added, so both values are
// expected within one circle.
int diff(int a, int b) { return std::min({std::abs(a - b), std::abs(a - b - 360), std::abs(a - b + 360)}); }

// Swaps left and right while keeping the result within one circle: 0 becomes 180, 200 becomes 340,
// and the vertical directions 90 and 270 stay as they are.
int mirror(int d) { return 180 - d >= 0 ? 180 - d : 540 - d; }

void TGCharacter::RegisterHookFunctionGetCharacterAnimationIndex(const wxString& name) {
    TextScriptNames().characterAnimationIndex = name;
}

namespace {

// Entry k of the run of equal neighbours that holds index i: its first
// index plus k when the run is long enough, else its first index.
int groupEntry(const std::vector<int>& d, int i, int k) {
    int first = i, last = i;
    while (first > 0 && d[static_cast<size_t>(first - 1)] == d[static_cast<size_t>(i)])
        --first;
    while (last + 1 < static_cast<int>(d.size()) && d[static_cast<size_t>(last + 1)] == d[static_cast<size_t>(i)])
        ++last;
    // With d = {0, 90, 90, 90, 180} and i = 2 the run covers 1 to 3, so k = 1 gives index 2, while
    // k = 3 is past the run and gives index 1. k must not be negative; GetDirectionIndex raises it
    // to 0 beforehand.
    return k < last - first + 1 ? first + k : first;
}

}  // namespace

// What is kept is the reference, not the text, so a name registered later is seen here without
// another lookup.
const wxString& TGCharacter::HookFunctionGetCharacterAnimationIndex() {
    // The names live as long as the program: asked every frame, found once.
    static const wxString& name = TextScriptNames().characterAnimationIndex;
    return name;
}

// Asks the script for the index. False means the caller has to choose from its list itself, either
// because the call failed or because the answer is outside 0 to n - 1; in the second case *index
// has been written all the same. With an empty list no answer can pass.
bool TGCharacter::directionIndexFromHook(int d, int kind, int n, int* index) {
    // A copy: the hook may register another name while it runs.
    const wxString hook = HookFunctionGetCharacterAnimationIndex();
    TArgument c, k, dir, out;
    c.Set(object);
    k.Set(kind);
    dir.Set(d);
    out.SetType(eArgInt);
    std::vector<TArgument*> in{&c, &k, &dir}, outs{&out};
    const bool reported = std::find(failedHooks.begin(), failedHooks.end(), hook) != failedHooks.end();
    // A hook that failed once is not reported again every frame.
    const int level = wxLog::loglevel;
    if (reported)
        wxLog::loglevel = -1;
    LuaDebugName("CharacterDirectionHook");
    const bool ok = LuaExecuteFunction(std::string(hook.mb_str()), in, outs);
    LuaDebugName("");
    // The level counts for the whole log, including what the hook itself writes, so it is put back
    // right after the call and before either return.
    wxLog::loglevel = level;
    if (!ok) {
        if (!reported)
            failedHooks.push_back(hook);
        return false;
    }
    *index = out.GetInt();
    // Only an index into the list can be used.
    return *index >= 0 && *index < n;
}

// Maps a direction to an index into the direction list of the given kind; kinds other than talking
// and standing use the walk list. A usable answer of the script hook wins, otherwise the nearest
// entry is taken. The search stops at the first entry above d, so the lists must be in ascending
// order. An empty list gives -1, which callers have to check before indexing.
int TGCharacter::GetDirectionIndex(int d, int kind) {
    if (kind == eNoAnim)
        kind = placedInt(&SFieldPlaces::animState, TTCharacter::CharacterAnimState);
    const std::vector<int>& list = kind == eTalkAnim       ? talkDirections
                                   : kind == eStandingAnim ? standingDirections
                                                           : walkDirections;
    const int n = static_cast<int>(list.size());
    int hooked = -1;
    if (!HookFunctionGetCharacterAnimationIndex().empty() && directionIndexFromHook(d, kind, n, &hooked))
        return hooked;
    if (n == 0)
        return -1;
    // Where several entries share a direction, this property chooses among them; groupEntry falls
    // back to the first when it is too large.
    int k = object.GetInt(TTCharacter::CharacterAnimIndex);
    if (k < 0)
        k = 0;
    int i = 0;
    while (i < n && list[static_cast<size_t>(i)] <= d)
        ++i;
    if (i == n) {
        // d lies at or beyond the last entry, so the first one competes across the wrap. With {0,
        // 90, 180, 270} and d = 350 the distances are 80 and 10, giving index 0; d = 300 gives 30
        // and 60 and stays at index 3.
        if (d - list[static_cast<size_t>(n - 1)] >= list[0] - d + 360)
            return groupEntry(list, 0, k);
        return groupEntry(list, n - 1, k);
    }
    if (i == 0) {
        // The mirrored case, d before the first entry: with {45, 135, 225, 315} and d = 10 the
        // distances are 35 to the first and 55 to the last, so index 0 wins. A tie, as for d = 0,
        // goes to the last entry.
        if (list[0] - d >= d - list[static_cast<size_t>(n - 1)] + 360)
            return groupEntry(list, n - 1, k);
        return groupEntry(list, 0, k);
    }
    if (list[static_cast<size_t>(i)] - d >= d - list[static_cast<size_t>(i - 1)])
        return groupEntry(list, i - 1, k);
    return groupEntry(list, i, k);
}

// Clearing previousState makes the next update on the current scene treat the state as new, even
// if it equals the one already running. Nothing is started here.
void TGCharacter::PushStateChange(int newState) {
    state = newState;
    previousState = eStateNone;
}

void TGCharacter::removeRAnimation() {
    if (entity != kNoEntity && EE()->FGet<RAnimation>(entity))
        EE()->FRemove<RAnimation>(entity);
}

// The component carries the raw pointer, so it must follow every change of the current animation.
// hideCurrent does not touch it; its callers remove or replace the component themselves.
void TGCharacter::setRAnimation(TGAnimation* a) {
    if (entity == kNoEntity)
        return;
    if (!a) {
        removeRAnimation();
        return;
    }
    EE()->FAssignOrReplace<RAnimation>(entity, RAnimation{a});
}

void TGCharacter::hideCurrent() {
    // The member is cleared before hiding, so a stop notice arriving meanwhile no longer matches
    // it. Code run by the hiding may also set a new current animation, which is why callers look
    // at the member again afterwards.
    TGAnimation* a = currentAnimation;
    currentAnimation = nullptr;
    if (a)
        TGAnimation::HideAnimation(a, static_cast<int>(entity));
}

void TGCharacter::UpdateCharacterState() { updateCharacterState(IsOnCurrentScene()); }

void TGCharacter::updateCharacterState(bool onScene) {
    // The pointer may refer to an animation that has already left the list. IsInList only compares
    // it, so this test has to come before any access through it.
    if (currentAnimation && !TGAnimation::IsInList(currentAnimation)) {
        currentAnimation = nullptr;
        removeRAnimation();
    }
    if (onScene) {
        bool act = true;
        if (previousState == state) {
            // An unchanged state with a running animation needs work only when the direction
            // changed, unless a character animation holds the place, or while a controller drives
            // the walk. Without an animation the block runs on every call, so a missing one is
            // started again.
            if (currentAnimation) {
                act = (placedInt(&SFieldPlaces::direction, TTCharacter::CharacterDirection) != lastDirection &&
                       animationKinds[0] != eCharacterAnim) ||
                      (state == eStateWalking && controllerWalk);
            }
        }
        if (act) {
            writeState();
            // Leaving the talking state drops the cues and the sound, which switches off the
            // lip-sync part at the end of this method.
            if (previousState == eStateTalking) {
                lipSync.clear();
                speechSoundId = -1;
            } else if (arrivalPending && previousState == eStateTurning && state != eStateTurning) {
                const TBrnObjRef target = object.GetLink(TTCharacter::CharacterDestinationObject);
                if (!target.IsEmpty()) {
                    // Cleared before the report, so whatever the report triggers finds no old
                    // target, and a new one it sets is not wiped here.
                    object.SetLink(TTCharacter::CharacterDestinationObject, TBrnObjRef(), true);
                    ObjectManager().ObjectReached(*this, target);
                }
                const TBrnObjRef other = object.GetLink(TTCharacter::CharacterActionCharacter);
                if (!other.IsEmpty()) {
                    object.SetLink(TTCharacter::CharacterActionCharacter, TBrnObjRef(), true);
                    auto* runtime =
                        GameParts() ? dynamic_cast<TGCharacter*>(GameParts()->FindCharacter(other)) : nullptr;
                    if (runtime && runtime->IsReached(*this, false)) {
                        ObjectManager().ObjectReached(runtime->GetEntity());
                        StopWalking(false);
                    }
                }
                arrivalPending = false;
            }
            bool skipRest = false;
            switch (state) {
            case eStateStanding: {
                // The index is kept in the member because GetStandingDirection, and through it the
                // choice of random animations, relies on it. Animations and directions are
                // parallel lists; an index out of range starts nothing.
                directionIndex = GetDirectionIndex(placedInt(&SFieldPlaces::direction, TTCharacter::CharacterDirection),
                                                   eStandingAnim);
                if (directionIndex >= 0 && directionIndex < static_cast<int>(standingAnimations.size()))
                    StartCharacterAnim(TBrnObjRef(standingAnimations[directionIndex]), eStandingAnim, false, -1);
                break;
            }
            case eStateWalking: {
                if (previousState != eStateWalking)
                    walkTimer = 0;
                // Without walk directions and hook the index is none: most
                // frames of a walk ask, so the call is spared.
                const int idx =
                    walkDirections.empty() && HookFunctionGetCharacterAnimationIndex().empty()
                        ? -1
                        : GetDirectionIndex(placedInt(&SFieldPlaces::direction, TTCharacter::CharacterDirection),
                                            eWalkAnim);
                // Under controller control the index must be equal in three updates running before
                // the animation changes: for 2, 2, 3, 3, 3 the switch comes at the last 3. This
                // keeps short swings of the direction from restarting the walk. With no animation
                // shown there is no waiting.
                const bool consider = !controllerWalk || (idx == lastWalkIndex && lastWalkIndex == previousWalkIndex) ||
                                      !currentAnimation;
                if (consider && idx >= 0 && idx < static_cast<int>(walkAnimations.size())) {
                    const TBrnObjRef walk(walkAnimations[idx]);
                    // The walk already playing is left alone; starting it again on each update
                    // would throw it back to its beginning.
                    if (!(currentAnimation && currentAnimation->GetDataObject() == walk)) {
                        // A skeleton animation is not stopped here, because StartCharacterAnim may
                        // lay the walk over it, as with a talk in progress, and a stop with
                        // eNoAnim would end its layers too.
                        if (!(currentAnimation && currentAnimation->IsBonesAnimation()))
                            StopCharacterAnim(eNoAnim);
                        StartCharacterAnim(walk, eWalkAnim, false, -1);
                        // Reset only after the start, since StartCharacterAnim may use the old
                        // value as the start frame.
                        lastWalkFrame = 0;
                    }
                }
                previousWalkIndex = lastWalkIndex;
                lastWalkIndex = idx;
                break;
            }
            case eStateTalking: {
                walkTimer = 0;
                const int idx =
                    GetDirectionIndex(placedInt(&SFieldPlaces::direction, TTCharacter::CharacterDirection), eTalkAnim);
                if (idx < 0 || idx >= static_cast<int>(talkAnimations.size())) {
                    // Without a talk animation for this direction the character stands.
                    // previousState stays at talking and the rest is skipped, so the next update
                    // sees a change, clears the cues and starts the standing animation.
                    state = eStateStanding;
                    previousState = eStateTalking;
                    skipRest = true;
                } else {
                    StartCharacterAnim(TBrnObjRef(talkAnimations[idx]), eTalkAnim, false, -1);
                }
                break;
            }
            case eStateTurning:
                // A turn whose animation is gone is over: at the destination the character stands,
                // elsewhere it walks on. The nested call cannot come back here, as the state is no
                // longer turning, and it can now report a pending arrival.
                if (!currentAnimation) {
                    state = object.GetPoint(TTCharacter::CharacterDestination) ==
                                    object.GetPoint(TTCharacter::CharacterPosition)
                                ? eStateStanding
                                : eStateWalking;
                    UpdateCharacterState();
                    return;
                }
                break;
            default: break;
            }
            if (skipRest)
                return;
            // Recorded last, as the next call compares against both to decide whether there is
            // anything to do.
            previousState = state;
            lastDirection = placedInt(&SFieldPlaces::direction, TTCharacter::CharacterDirection);
        }
    }
    if (speechSoundId != -1 && !lipSync.empty()) {
        if (lipSyncIndex + 1 < static_cast<int>(lipSync.size())) {
            TSoundInterface* sound = GameParts() ? GameParts()->GetSoundManager() : nullptr;
            const int offset = sound ? sound->GetOffset(speechSoundId) : 0;
            // Cue times are in seconds and the sound offset is in milliseconds: an offset of 1500
            // reaches a cue at 1.4. At most one cue is passed per call, so after a long gap the
            // mouth catches up over several updates.
            if (lipSync[static_cast<size_t>(lipSyncIndex + 1)].first <= static_cast<float>(offset) / 1000.0f)
                ++lipSyncIndex;
        }
        if (currentAnimation && lipSyncIndex >= 0 && lipSyncIndex < static_cast<int>(lipSync.size())) {
            // First and last frame get the same number, cue value 3 giving 4 to 4, so the talk
            // animation is held on that single picture until the next cue.
            const int frame = lipSync[static_cast<size_t>(lipSyncIndex)].second + 1;
            currentAnimation->SetValue(TSAnimation::AnimationFirstFrame, frame, eSendChanged);
            currentAnimation->SetValue(TSAnimation::AnimationLastFrame, frame, eSendChanged);
            currentAnimation->SetCurrentSprite(false);
        }
    }
    if (currentAnimation)
        SetSpritePosition();
}

// Starts an animation as the main one or, over a running skeleton animation, as a further layer.
// Off the current scene only eCharacterAnim is accepted. The result can be null, or a different
// animation that took the place while the old one was being hidden.
TGAnimation* TGCharacter::StartCharacterAnim(const TBrnObjRef& animation, int kind, bool reverse, int startFrame) {
    if (kind != eCharacterAnim && !IsOnCurrentScene())
        return nullptr;
    const int cur = animationKinds[0];
    bool layer = false;
    if (currentAnimation && currentAnimation->IsBonesAnimation()) {
        // Only some pairs are layered: talk over a character animation or a walk, a walk over
        // talk, and a character animation over anything but walking, standing or another character
        // animation. Every other pair replaces the main animation.
        if (kind == eTalkAnim && cur == eCharacterAnim) {
            layer = true;
            object.SetValue(TTCharacter::CharacterAnimState, int(eTalkAnim), eSendChanged);
        } else if ((kind == eCharacterAnim && cur != eWalkAnim && cur != eStandingAnim && cur != eCharacterAnim) ||
                   (kind == eTalkAnim && cur == eWalkAnim) || (kind == eWalkAnim && cur == eTalkAnim)) {
            layer = true;
        }
    }
    if (!layer) {
        if (state == eStateWalking && kind != eWalkAnim && kind != eTurningAnimation)
            stopWalkingState();
        hideCurrent();
        // Hiding the old animation may have led to another being started; that one is kept and
        // this request is dropped.
        if (currentAnimation)
            return currentAnimation;
        removeRAnimation();
        if (kind == eCharacterAnim) {
            // Both states are set to standing so that updates see no change and leave the
            // character animation in place instead of starting the standing one.
            state = previousState = eStateStanding;
            lastDirection = placedInt(&SFieldPlaces::direction, TTCharacter::CharacterDirection);
        }
    }
    TBrnObjRef data = animation;
    data.SetValue(TTAnimation::AnimationPosition, position, eSendChanged);
    // -1 asks for no particular frame. Harmonized walks go on at the frame the previous direction
    // had reached, so the stride does not begin anew at each change; a turn begins at the frame
    // CheckTurning worked out.
    int frame = -1;
    if (kind == eWalkAnim && cur == eWalkAnim && object.GetBool(TTCharacter::CharacterHarmonizeWalkAnimations))
        frame = lastWalkFrame;
    else if (kind == eTurningAnimation)
        frame = startFrame;
    const float size = placedFloat(&SFieldPlaces::size, TTCharacter::CharacterSize);
    TGAnimation* a = TGAnimation::StartAnimation(data, static_cast<int>(entity), reverse, size, frame);
    // The place was empty before the start, so an animation found here was set in the meantime. It
    // keeps the place, and the one just started is hidden again.
    if (!layer && currentAnimation) {
        if (a)
            TGAnimation::HideAnimation(a, static_cast<int>(entity));
        return nullptr;
    }
    UpdateSpriteRect();
    // Outside standing, walking and turning the destination becomes the present position, so no
    // old walk is resumed later. The target links stay while an arrival is pending, because
    // updateCharacterState still has to report them.
    if (state != eStateStanding && state != eStateWalking && state != eStateTurning) {
        object.SetValue(TTCharacter::CharacterDestination, object.GetPoint(TTCharacter::CharacterPosition), eSendNever);
        if (!arrivalPending) {
            object.SetLink(TTCharacter::CharacterDestinationObject, TBrnObjRef(), false);
            object.SetLink(TTCharacter::CharacterActionCharacter, TBrnObjRef(), false);
        }
    }
    if (layer) {
        // animationKinds[0] belongs to the main animation and animationKinds[i + 1] to
        // layerAnimations[i]. Both lists grow only after a successful start, and whoever removes a
        // layer must shorten both.
        if (a) {
            layerAnimations.push_back(a);
            animationKinds.push_back(kind);
        }
    } else {
        animationKinds[0] = kind;
        currentAnimation = a;
        setRAnimation(a);
        if (a)
            object.SetValue(TTCharacter::CharacterAnimState, kind, eSendNever);
    }
    if (kind == eCharacterAnim)
        previousState = state;
    return a;
}

// For skeleton animations the kind selects what ends: the main animation, one layer, or everything
// with eNoAnim. A kind that is not playing ends nothing. Sprite and model animations have no
// layers and stop whatever kind is given.
void TGCharacter::StopCharacterAnim(int kind, bool) {
    randomTimer = 0;
    if (currentAnimation && !TGAnimation::IsInList(currentAnimation))
        currentAnimation = nullptr;
    if (currentAnimation && currentAnimation->IsBonesAnimation() && kind != eNoAnim) {
        if (animationKinds[0] == kind) {
            hideCurrent();
            if (!layerAnimations.empty()) {
                // The oldest layer moves up to be the main animation: kinds {walk, talk} with one
                // layer become {talk} with none.
                currentAnimation = layerAnimations.front();
                animationKinds[0] = animationKinds[1];
                layerAnimations.erase(layerAnimations.begin());
                animationKinds.erase(animationKinds.begin() + 1);
                setRAnimation(currentAnimation);
            } else {
                removeRAnimation();
                object.SetValue(TTCharacter::CharacterAnimState, int(eNoAnim), eSendNever);
            }
            return;
        }
        for (size_t i = 0; i < layerAnimations.size(); ++i)
            if (animationKinds[i + 1] == kind) {
                TGAnimation* layer = layerAnimations[i];
                // Both entries go before the hiding, so a stop notice reaching OnAnimationStopped
                // meanwhile does not find the layer and cannot shift the lists under this loop.
                layerAnimations.erase(layerAnimations.begin() + static_cast<long>(i));
                animationKinds.erase(animationKinds.begin() + static_cast<long>(i) + 1);
                TGAnimation::HideAnimation(layer, static_cast<int>(entity));
                return;
            }
        return;
    }
    if (currentAnimation && currentAnimation->IsBonesAnimation()) {
        std::vector<TGAnimation*> layers;
        // The layers are moved to a local list first, as hiding them may lead back into code that
        // changes the member.
        layers.swap(layerAnimations);
        animationKinds.resize(1);
        for (TGAnimation* l : layers)
            TGAnimation::HideAnimation(l, static_cast<int>(entity));
    }
    if (currentAnimation) {
        hideCurrent();
        removeRAnimation();
    }
    // Hiding may have brought in a new animation; the state is reset only if the place is still
    // empty.
    if (!currentAnimation)
        object.SetValue(TTCharacter::CharacterAnimState, int(eNoAnim), eSendNever);
}

void TGCharacter::OnSetAnimation(TGAnimation* a) {
    if (!a)
        return;
    // An animation handed to the entity from elsewhere displaces the current one. animationKinds
    // is left as it was, so its first entry still names the earlier kind.
    if (currentAnimation && currentAnimation != a)
        hideCurrent();
    currentAnimation = a;
    setRAnimation(a);
    if (entity != kNoEntity && !EE()->FGet<ERenderable>(entity) && IsOnCurrentScene())
        EE()->FAssignOrReplace<ERenderable>(entity);
}

void TGCharacter::OnAnimationStopped(TGAnimation* a) {
    const bool clearing = GameParts() && GameParts()->IsClearingAnimations();
    if (a && a == currentAnimation && !clearing) {
        // With the pointer already forgotten, the stop call below hides nothing and just resets
        // the random timer and the stored animation state. The next update on the scene then finds
        // no animation and starts the one for the state.
        currentAnimation = nullptr;
        StopCharacterAnim(animationKinds[0]);
        removeRAnimation();
        return;
    }
    // While all animations are being cleared only the pointer and component go; the stored
    // animation state is kept.
    if (a && a == currentAnimation) {
        currentAnimation = nullptr;
        removeRAnimation();
    }
    for (size_t i = 0; i < layerAnimations.size();)
        if (layerAnimations[i] == a) {
            layerAnimations.erase(layerAnimations.begin() + static_cast<long>(i));
            animationKinds.erase(animationKinds.begin() + static_cast<long>(i) + 1);
        } else {
            ++i;
        }
}

void TGCharacter::RemoveAnimations() {
    std::vector<TGAnimation*> layers;
    layers.swap(layerAnimations);
    // One entry always remains, since other methods read animationKinds[0] without asking for the
    // size.
    animationKinds.assign(1, eNoAnim);
    hideCurrent();
    for (TGAnimation* l : layers)
        TGAnimation::HideAnimation(l, static_cast<int>(entity));
    if (entity != kNoEntity) {
        removeRAnimation();
        if (EE()->FGet<RAnimations>(entity))
            EE()->FRemove<RAnimations>(entity);
    }
}

// The cues are copied, and null means speech without lip movement. They are set before the update
// because that same call already applies the first cue. If the character was talking already, its
// animation runs on and only cues and sound change.
void TGCharacter::StartTalkAnim(const std::vector<std::pair<float, int>>* cues, int soundId) {
    lipSync = cues ? *cues : std::vector<std::pair<float, int>>();
    speechSoundId = soundId;
    lipSyncIndex = 0;
    state = eStateTalking;
    UpdateCharacterState();
}

void TGCharacter::StopTalkAnim() {
    state = eStateStanding;
    UpdateCharacterState();
}

// Draws the next waiting time from min up to, but not including, max: the defaults give 10000 to
// 29999. Equal limits, or a max below min, give exactly min. The timer starts again from zero.
void TGCharacter::SetRandomTime() {
    int64_t max = currentOutfit.GetInt(TTOutfit::OutfitRandomMaxTime),
            min = currentOutfit.GetInt(TTOutfit::OutfitRandomMinTime);
    if (max <= 0)
        max = 30000;
    if (min <= 0)
        min = 10000;
    // In 64 bits: a span of the whole int range does not overflow.
    int64_t span = max - min;
    if (max == min)
        span += 1;
    int64_t interval = min;
    if (span > 0)
        interval += static_cast<int64_t>(generator.rand() % static_cast<uint64_t>(span));
    randomInterval = static_cast<int>(std::clamp<int64_t>(interval, 0, INT32_MAX));
    randomTimer = 0;
}

// Walking, a displayed text or any animation other than standing sets the timer back, so the whole
// interval must pass undisturbed. True means that the interval ran out, not that an animation was
// found and started.
bool TGCharacter::CheckRandomTimer() {
    const int anim = placedInt(&SFieldPlaces::animState, TTCharacter::CharacterAnimState);
    if (anim == eRandomAnim)
        return false;
    // The text test last: walking answers most frames already.
    if (state == eStateWalking || (anim != eNoAnim && anim != eStandingAnim) ||
        (GameParts() && !GameParts()->IsNoTextDisplayed()))
        randomTimer = 0;
    if (randomTimer > randomInterval && !object.GetBool(TTCharacter::CharacterRandomAnimationDisabled)) {
        StartRandomAnim();
        SetRandomTime();
        return true;
    }
    return false;
}

void TGCharacter::StartRandomAnim() {
    TBList all;
    currentOutfit.GetLinks(TTOutfit::OutfitRandomAnimations, eOrderByOrder, all);
    const int sd = GetStandingDirection();
    std::vector<TBrennacObject*> candidates;
    for (TBrennacObject* raw : all) {
        const int d = TBrnObjRef(raw).GetInt(TTAnimation::AnimationDirection);
        // -1 marks an animation that fits every direction. When the standing direction is unknown
        // it is -1 as well, and then only those animations qualify.
        if (d == sd || d == -1)
            candidates.push_back(raw);
    }
    // Without a candidate nothing starts; the caller restarts the timer.
    if (candidates.empty())
        return;
    const size_t pick = static_cast<size_t>(generator.rand() % candidates.size());
    StartCharacterAnim(TBrnObjRef(candidates[pick]), eRandomAnim, false, -1);
}

// Stores the new direction at once and, on the current scene, looks for a way to show the turn: a
// turn animation for this pair of directions first, then the rotation animation as a model or as
// sprites. If none fits, the direction simply changes and the state stays.
void TGCharacter::CheckTurning(int newDir, bool walking) {
    const int old = placedInt(&SFieldPlaces::direction, TTCharacter::CharacterDirection);
    direction = newDir;
    // The same direction (every step of a straight walk): nothing to write.
    if (old == newDir)
        return;
    object.SetValue(TTCharacter::CharacterDirection, newDir, eSendNever);
    if (!IsOnCurrentScene())
        return;
    TBrnObjRef game = GameParts() ? GameParts()->GetGameObject() : TBrnObjRef();
    // While walking, a change below the minimum is shown by the walk animation alone: with a
    // minimum of 60, going from 90 to 45 plays no turn.
    if (walking && diff(newDir, old) < game.GetInt(TTGame::GameMinimumWalkTurnAngle))
        return;
    int found = -1;
    for (size_t i = 0; i < turnDirections.size() && found < 0; ++i) {
        const int ds = diff(turnDirections[i].first, old), de = diff(turnDirections[i].second, newDir);
        // The first pass wants both ends within 30 degrees and the end closer than the start; the
        // second drops the last condition. For a turn from 10 to 90, the pair (350, 90) with
        // distances 20 and 0 is preferred to an earlier (0, 80) with 10 and 10.
        if (ds < 30 && de < 30 && ds > de)
            found = static_cast<int>(i);
    }
    for (size_t i = 0; i < turnDirections.size() && found < 0; ++i)
        if (diff(turnDirections[i].first, old) < 30 && diff(turnDirections[i].second, newDir) < 30)
            found = static_cast<int>(i);
    if (found >= 0 && found < static_cast<int>(turnAnimations.size())) {
        state = eStateTurning;
        // No target frame: such a turn lasts until its animation is gone, which the turning case
        // of updateCharacterState notices.
        turnTargetFrame = -1;
        StartCharacterAnim(TBrnObjRef(turnAnimations[found]), eTurningAnimation, false, -1);
        return;
    }
    if (rotationAnimation.IsEmpty() || diff(old, newDir) <= game.GetInt(TTGame::GameMinimumTurnAngle))
        return;
    if (TTAnimation::IsModelAnimation(rotationAnimation)) {
        // Zero loops means endless, so the model keeps moving until TurnProgress ends the turn.
        rotationAnimation.SetValue(TTAnimation::AnimationNumberOfLoops, 0, eSendChanged);
        StartCharacterAnim(rotationAnimation, eTurningAnimation, false, -1);
        state = eStateTurning;
        modelTurnTimer = 0;
        modelTurnStart = modelTurnDirection = old;
        return;
    }
    std::vector<TSprite>* sprites = nullptr;
    const int c = rotationAnimation.GetSpritesNoCopy(TTAnimation::AnimationSprites, &sprites);
    if (c <= 0)
        return;
    const int base = rotationAnimation.GetInt(TTAnimation::AnimationDirection);
    const double step = 360.0 / c;
    const auto frameOf = [&](int x) {
        // The sprites divide the circle evenly, starting at the animation's own direction. With 8
        // sprites and base 90, direction 45 gives -45, then 315, and 315 / 45 = frame 7.
        int rel = x - base;
        if (rel < 0)
            rel += 360;
        return std::clamp(static_cast<int>(rel / step), 0, c - 1);
    };
    const int fNew = frameOf(newDir), fOld = frameOf(old);
    if (fNew == fOld)
        return;
    int forward = fNew - fOld;
    if (forward < 0)
        forward += c;
    // Takes the shorter way round: with 8 frames, going from 1 to 7 is 6 forward, more than 4, so
    // it plays 2 frames backwards. Exactly half goes forward.
    const bool reverse = forward > c / 2;
    turnTargetFrame = fNew;
    state = eStateTurning;
    StartCharacterAnim(rotationAnimation, eTurningAnimation, reverse, fOld);
}

// Leaves the turning state and updates at once, so the standing or walking animation follows
// without a gap and a pending arrival is reported.
void TGCharacter::endTurn() {
    turnTargetFrame = -1;
    state = object.GetPoint(TTCharacter::CharacterDestination) == object.GetPoint(TTCharacter::CharacterPosition)
                ? eStateStanding
                : eStateWalking;
    UpdateCharacterState();
}

void TGCharacter::TurnProgress() {
    if (currentAnimation && currentAnimation->IsModelAnimation()) {
        const int target = placedInt(&SFieldPlaces::direction, TTCharacter::CharacterDirection);
        const int s = modelTurnStart;
        const int a = target - s;
        // The start is moved by a full circle where that shortens the way: from 350 to 10 it
        // becomes -10, from 10 to 350 it becomes 370. The direction in between can therefore lie
        // outside 0 to 359.
        int start = s;
        if (std::abs(a - 360) < std::abs(a) && std::abs(a - 360) < std::abs(a + 360))
            start = s + 360;
        else if (std::abs(a + 360) < std::abs(a))
            start = s - 360;
        const double speed = currentOutfit.GetInt(TTOutfit::OutfitModelTurnSpeed) / 100.0;
        const int dist = std::min({std::abs(s + 360 - target), std::abs(s - 360 - target), std::abs(s - target)});
        // No speed or nothing to turn: the turn is over at once.
        if (!(speed > 0.0) || dist == 0) {
            modelTurnDirection = target;
            endTurn();
            return;
        }
        // The turn takes 5 timer units per degree at speed 100: 90 degrees last 450, and 900 at
        // speed 50. The clamp below keeps a late call from overshooting the target.
        const double t = static_cast<double>(modelTurnTimer) / (dist * 5.0 / speed);
        const double e = Easing::SineInOut(std::clamp(t, 0.0, 1.0));
        modelTurnDirection = static_cast<int>(target * e + (1.0 - e) * start);
        // The last few degrees are cut off; after that GetDirection answers with the stored target
        // direction.
        if (std::abs(target - modelTurnDirection) < 5)
            endTurn();
        return;
    }
    if (turnTargetFrame != -1 &&
        (!currentAnimation || currentAnimation->GetCurrentSpriteIndexOrTick() == turnTargetFrame))
        endTurn();
}

void TGCharacter::SetCurrentDirection(int d) {
    // The stored direction may already hold the new value, and CheckTurning would then see no
    // change. Putting back the last direction handled makes it compare with what is actually
    // shown.
    object.SetValue(TTCharacter::CharacterDirection, lastDirection, eSendNever);
    CheckTurning(d, false);
    UpdateCharacterState();
}

void TGCharacter::AlignToObject(const TBrnObjRef& target) {
    const int d = target.GetInt(TTObject::ObjectDirection);
    // -1 stands for an object without a direction, which leaves the character as it is.
    if (d != -1)
        CheckTurning(d, false);
}

// Turns the other character towards this one, not the reverse: the angle runs from its position to
// ours and is written to its data. An empty reference or the character itself is ignored.
void TGCharacter::AlignCharacter(const TBrnObjRef& other) const {
    if (other.IsEmpty() || other == object)
        return;
    const wxPoint o = other.GetPoint(TTCharacter::CharacterPosition);
    TBrnObjRef target = other;
    target.SetValue(TTCharacter::CharacterDirection,
                    GetAngle(static_cast<float>(position.x - o.x), static_cast<float>(position.y - o.y)), eSendChanged);
}

// During a model turn this is the interpolated direction, which can lie outside 0 to 359;
// otherwise it is the stored one, which already names the target while a turn is still playing.
int TGCharacter::GetDirection() const {
    if (state == eStateTurning && currentAnimation && currentAnimation->IsModelAnimation())
        return modelTurnDirection;
    return placedInt(&SFieldPlaces::direction, TTCharacter::CharacterDirection);
}

int TGCharacter::GetStandingDirection() const {
    if (directionIndex < 0 || directionIndex >= static_cast<int>(standingDirections.size()))
        return -1;
    return standingDirections[static_cast<size_t>(directionIndex)];
}

// Gives the main animation of whatever kind, not only one started as eCharacterAnim; layers are
// not considered.
TBrnObjRef TGCharacter::GetCharacterAnim() const {
    return currentAnimation ? TBrnObjRef(*currentAnimation) : TBrnObjRef();
}

// Reads the stored state rather than animationKinds, so it answers false once talk has been
// layered over a character animation.
bool TGCharacter::IsCharacterAnimRunning() const {
    return placedInt(&SFieldPlaces::animState, TTCharacter::CharacterAnimState) == eCharacterAnim;
}

bool TGCharacter::IsSpineAnimation() const { return currentAnimation && currentAnimation->IsBonesAnimation(); }

void TGCharacter::SetSpritePosition() {
    if (currentAnimation)
        currentAnimation->SetPosition(position, placedFloat(&SFieldPlaces::size, TTCharacter::CharacterSize));
}

void TGCharacter::UpdateSpriteRect() {
    if (IsOnCurrentScene())
        SetSpritePosition();
}

wxRect TGCharacter::GetCurrentSpriteRect() const {
    TGAnimation* a = currentAnimation;
    if (!a)
        return wxRect(0, 0, 0, 0);
    // The size is a percentage: a picture 200 wide at size 50 gives a rectangle 100 wide, with
    // fractions cut off. A model may replace this rectangle by its own, and a skeleton, having no
    // picture, is asked for its bounds further down.
    const float size = placedFloat(&SFieldPlaces::size, TTCharacter::CharacterSize) / 100.0f;
    if (TPictureIO* picture = a->GetCurrentSprite()) {
        const wxPoint p = a->GetCurrentSpritePosition();
        const wxRect r(p.x, p.y, static_cast<int>(static_cast<float>(picture->GetWidth()) * size),
                       static_cast<int>(static_cast<float>(picture->GetHeight()) * size));
        wxRect model;
        return ComponentServices().AnimationModelRect(a, r, &model) ? model : r;
    }
    wxRect bones;
    if (ComponentServices().AnimationBonesRect(a, &bones))
        return bones;
    return wxRect(0, 0, 0, 0);
}

// The picture's own size without the character's scaling, unlike GetCurrentSpriteRect. An invalid
// frame index or a missing picture gives 0 by 0.
wxSize TGCharacter::GetCurrentDimension() const {
    if (!currentAnimation || !currentAnimation->IsSpriteIndexValid())
        return wxSize(0, 0);
    const TPictureIO* picture = currentAnimation->GetCurrentSprite();
    return picture ? wxSize(picture->GetWidth(), picture->GetHeight()) : wxSize(0, 0);
}
