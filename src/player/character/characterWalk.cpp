// Character walking: the per-frame update, planning a walk to a point, the
// walking step scaled by size, reach tests, following, action areas and the
// panned walking sound.
#include <algorithm>
#include <cmath>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/schema/action.h"
#include "data/schema/animation.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/polygons.h"
#include "data/schema/scene.h"
#include "player/animation/animationGame.h"
#include "player/character/characterGame.h"
#include "player/components/components.h"
#include "player/gameParts.h"
#include "player/object/objectManager.h"
#include "player/scene/sceneActionarea.h"
#include "player/scene/sceneGame.h"

namespace {

// A movement number that moves something: finite and not negative.
bool usable(float v) { return std::isfinite(v) && v >= 0.0f; }

// Gives null without game parts, for an empty reference, and when the running character is missing
// or not a TGCharacter. Callers have to test the result.
TGCharacter* runtimeOf(const TBrnObjRef& character) {
    if (!GameParts() || character.IsEmpty())
        return nullptr;
    return dynamic_cast<TGCharacter*>(GameParts()->FindCharacter(character));
}

}  // namespace

// Turns walking into standing but leaves a turn in progress alone, so that TurnProgress can still
// finish it. The values go out with eSendNever because the data-change handler answers State and
// Destination by stopping or planning a walk again.
void TGCharacter::stopWalkingState() {
    if (state == eStateWalking) {
        state = eStateStanding;
        object.SetValue(TTCharacter::CharacterState, int(eStateStanding), eSendNever);
    }
    object.SetValue(TTCharacter::CharacterDestination, object.GetPoint(TTCharacter::CharacterPosition), eSendNever);
    // While an arrival waits for its turn to finish, both links stay, since they still name what
    // was reached.
    if (!arrivalPending) {
        object.SetLink(TTCharacter::CharacterDestinationObject, TBrnObjRef(), false);
        object.SetLink(TTCharacter::CharacterActionCharacter, TBrnObjRef(), false);
    }
}

void TGCharacter::StopWalking(bool) { stopWalkingState(); }

// Runs one frame in a fixed order: refresh the cached scene, settle the sound, advance the timers,
// update the state, walk, then look at the characters acted on or followed. The target check comes
// last so that it sees the position after this frame's step.
void TGCharacter::UpdateCharacter(int ms) {
    const TId* own = &linkId(TTCharacter::CharacterScene);
    if (!(scene.GetId() == *own)) {
        scene = object.GetLink(TTCharacter::CharacterScene);
        own = &linkId(TTCharacter::CharacterScene);
    }
    // One scene check serves the sound, the timers and the state: nothing
    // between them moves the character, unless a random animation starts
    // (its hooks and scripts may).
    const bool onScene = isOnCurrentScene(*own);
    // Most characters have no walking sound: nothing to start or stop.
    if (walkingSoundPlaying || (walkingSoundValid && state == eStateWalking))
        checkWalkingSound(onScene);
    if (onScene) {
        // The timers advance only on the current scene, so a character elsewhere does not save up
        // time and leap when it is shown again.
        followTimer += ms;
        walkTimer += ms;
        randomTimer += ms;
        modelTurnTimer += ms;
        if (walkingSoundPlaying)
            UpdateWalkingSound();
        const bool started = CheckRandomTimer();
        // When no random animation started, the scene check from above still holds and the second
        // lookup is saved.
        updateCharacterState(!started || IsOnCurrentScene());
        WalkWay();
    } else if (currentAnimation) {
        hideOffScene();
    }
    // Most characters neither act on nor follow another.
    if (linkId(TTCharacter::CharacterActionCharacter).nr != -1 ||
        linkId(TTCharacter::CharacterFollowCharacter).nr != -1)
        updateTargets();
}

// A character of the old scene keeps its picture while the game fades to the new one; otherwise it
// would vanish before the fade is done.
void TGCharacter::hideOffScene() {
    const TGameParts* parts = GameParts();
    const bool keptByFade =
        parts && parts->FadingToNewScene() && parts->GetOldScene() && parts->GetOldScene()->GetObject() == scene;
    if (!keptByFade) {
        hideCurrent();
        removeRAnimation();
    }
}

// Handles two separate links: the character to act on, and the character to follow. Either may end
// the walk.
void TGCharacter::updateTargets() {
    TBrennacObject* target = linkId(TTCharacter::CharacterActionCharacter).nr != -1
                                 ? rawLink(TTCharacter::CharacterActionCharacter)
                                 : nullptr;
    // (-1, -1) means the target has no fixed spot to be approached from, so nearness is tested
    // each frame. With a fixed spot, WalkWay makes the test on arrival instead.
    if (target && target->GetPoint(TTCharacter::CharacterActionDestPosition) == wxPoint(-1, -1)) {
        TGCharacter* other = runtimeOf(TBrnObjRef(target));
        // The target is asked, so its position and sprite width set the limit.
        if (other && other->IsReached(*this, false)) {
            ObjectManager().ObjectReached(other->GetEntity());
            if (state != eStateTurning)
                StopWalking(false);
        }
    }
    TBrennacObject* followedRaw = linkId(TTCharacter::CharacterFollowCharacter).nr != -1
                                      ? rawLink(TTCharacter::CharacterFollowCharacter)
                                      : nullptr;
    if (followedRaw && followedRaw->GetLink(TTCharacter::CharacterScene) ==
                           object.GetObjectPointer()->GetLink(TTCharacter::CharacterScene)) {
        const TBrnObjRef followed(followedRaw);
        TGCharacter* other = runtimeOf(followed);
        // Here this character is asked, because its own follow distance decides how close is close
        // enough.
        if (other && IsReached(*other, true)) {
            StopWalking(false);
            const TBrnObjRef action = object.GetLink(TTCharacter::CharacterFollowAction);
            if (!action.IsEmpty())
                Runtime().actions->AddRunningAction(action);
            // The next chase begins at least 1000 ms after the followed character was last within
            // reach.
            followTimer = 0;
        } else if (followTimer >= 1000) {
            // The followed character may keep moving, so the goal is renewed about once a second
            // instead of planning a way each frame. eSendChanged lets the Destination handler do
            // the planning.
            object.SetValue(TTCharacter::CharacterDestination, followed.GetPoint(TTCharacter::CharacterPosition),
                            eSendChanged);
            followTimer = 0;
        }
    }
}

// The flag is set here because the longer overload clears it for walks that are not direct and
// leaves it alone for direct ones.
void TGCharacter::SetFreeDestination(const wxPoint& target) {
    controllerWalk = true;
    SetFreeDestination(target, false, true, true);
}

// Plans a walk and starts it. A direct walk goes through the way triangles; otherwise the straight
// line is taken if it crosses no border, and a route over way points if it does. When no way is
// found, the character stops where it is.
void TGCharacter::SetFreeDestination(const wxPoint& target, bool keepDestinationObject, bool straightOnly,
                                     bool direct) {
    wxPoint dest = target;
    if (!direct)
        controllerWalk = false;
    if (!keepDestinationObject)
        object.SetLink(TTCharacter::CharacterDestinationObject, TBrnObjRef(), false);
    // Without a valid way system the character can only go to way points, so the goal is moved to
    // the nearest one and the data is corrected to match.
    if (!waySystemValid) {
        const TBrnObjRef nearest = waySystem.GetPointNextTo(dest);
        if (nearest.IsEmpty()) {
            // No border and no way point: nothing to walk on.
            failedPoint = dest;
            StopWalking(false);
            return;
        }
        dest = nearest.GetPoint(TTPoint::PointPosition);
        object.SetValue(TTCharacter::CharacterDestination, dest, eSendNever);
    }
    if (position == dest) {
        StopWalking(false);
        return;
    }
    // A new walk cancels an arrival still waiting for an earlier turn; left set, it would keep
    // stopWalkingState from clearing the links.
    arrivalPending = false;
    if (direct) {
        if (waySystem.CalculateWayTriangles(position, dest)) {
            // The planned end may differ from the requested point, so the data takes over the way
            // system's destination.
            object.SetValue(TTCharacter::CharacterDestination, waySystem.GetDestination(), eSendNever);
            CheckTurning(waySystem.GetDirectionToNextDestination(position), false);
        } else {
            // No direct way: the character turns its direction towards the point but stays where
            // it is.
            const int a = GetAngle(static_cast<float>(dest.x - position.x), static_cast<float>(dest.y - position.y));
            directionIndex = GetDirectionIndex(a, eNoAnim);
            object.SetValue(TTCharacter::CharacterDirection, a, eSendNever);
            StopWalking(false);
            return;
        }
    } else {
        if (waySystem.CheckCrossBorders(position, dest)) {
            const TBrnObjRef wp = waySystem.GetPointNextTo(dest);
            // The order matters: the route is worked out only if a way point was found and detours
            // are allowed. On failure the wish is kept in failedPoint and Destination goes back to
            // the current position.
            if (wp.IsEmpty() || straightOnly || !waySystem.CalculateWay(wp, position, dest)) {
                failedPoint = dest;
                object.SetValue(TTCharacter::CharacterDestination, position, eSendNever);
                StopWalking(false);
                return;
            }
            object.SetValue(TTCharacter::CharacterDestination, waySystem.GetDestination(), eSendNever);
        } else {
            waySystem.SetDestination(dest);
        }
        const int d = waySystem.GetDirectionToNextDestination(position);
        directionIndex = GetDirectionIndex(d, eNoAnim);
        CheckTurning(d, false);
    }
    // CheckTurning may have begun a turn. Setting the walking state over it would cut the turn
    // off.
    if (state != eStateTurning)
        state = eStateWalking;
    UpdateCharacterState();
}

// Ends a walk at once by putting the character on the way's end point. A character that is not
// walking keeps its place, but still takes the direction of its destination object unless an
// arrival is pending.
void TGCharacter::SetOnDestination() {
    if (state == eStateWalking) {
        const wxPoint d = waySystem.GetDestination();
        object.SetValue(TTCharacter::CharacterPosition, d, eSendNever);
        placeAt(d, true);
    }
    const TBrnObjRef target = object.GetLink(TTCharacter::CharacterDestinationObject);
    if (!target.IsEmpty() && !arrivalPending) {
        const int dir = target.GetInt(TTObject::ObjectDirection);
        if (dir != -1)
            CheckTurning(dir, false);
        object.SetLink(TTCharacter::CharacterDestinationObject, TBrnObjRef(), true);
    }
    StopWalking(false);
}

// Moves the character by one step and handles the arrival. The distance comes from the outfit
// speed or from the animation's walk steps, is scaled by the character's size and, where it is a
// speed, by the time passed.
void TGCharacter::WalkWay() {
    // TurnProgress comes before the state test, so a turn that ends in walking can move the
    // character in the same frame.
    if (state == eStateTurning)
        TurnProgress();
    if (state != eStateWalking)
        return;
    float g = static_cast<float>(outfitSpeed());
    bool timeScaled = true;
    if (currentAnimation) {
        std::vector<float> steps;
        currentAnimation->GetDataObject().GetFloats(TTAnimation::AnimationWalkSteps, steps);
        const int f = currentAnimation->GetCurrentSpriteIndexOrTick();
        // A sliding outfit moves on every call, using the step of the frame now shown as a speed.
        // Other outfits move only when the animation frame changes.
        if (currentOutfit.GetBool(TTOutfit::OutfitSlideWalkAnimation)) {
            if (f >= 0 && f < static_cast<int>(steps.size()))
                g = steps[static_cast<size_t>(f)];
            lastWalkFrame = f;
        } else {
            // walkTimer is not reset on this return, so the time adds up until the frame changes
            // and no distance is lost.
            if (f == lastWalkFrame)
                return;
            // With walk steps the value is a distance for a whole frame and must not be scaled by
            // time; without them it is still a speed per second.
            timeScaled = steps.empty();
            // The step belongs to the frame that has just ended, hence the index of the last frame
            // and not of the current one.
            if (lastWalkFrame >= 0 && lastWalkFrame < static_cast<int>(steps.size()))
                g = steps[static_cast<size_t>(lastWalkFrame)];
            lastWalkFrame = f;
            if (g == 0.0f)
                return;
        }
    }
    const float size = placedFloat(&SFieldPlaces::size, TTCharacter::CharacterSize);
    // A NaN or infinity let through here would end up in exactPosition and spoil the later
    // positions too.
    if (!usable(g) || !usable(size)) {
        // A broken speed, step or size moves nothing (the walk waits).
        walkTimer = 0;
        return;
    }
    // Size is a percentage. Size 50 with a speed of 200 gives 100 per second; with 40 ms on
    // walkTimer the step is 100 / 1000 * 40 = 4.
    float step = size / 100.0f * g;
    if (timeScaled)
        step = step / 1000.0f * static_cast<float>(walkTimer);
    walkTimer = 0;
    // Tested again because multiplying two finite floats can still overflow to infinity.
    if (!usable(step))
        return;
    int dir = -1;
    // Works on the floating-point position. Steps of 0.4 taken on whole pixels would be cut off
    // each time, and a small or slow character would stay put.
    const bool arrived = waySystem.GetNextPosition(exactPosition, &dir, step);
    placeAt(wxPoint(static_cast<int>(exactPosition.x), static_cast<int>(exactPosition.y)), false);
    object.SetValue(TTCharacter::CharacterPosition, position, eSendNever);
    if (!arrived) {
        if (dir != -1)
            CheckTurning(dir, true);
    } else {
        const TBrnObjRef target = object.GetLink(TTCharacter::CharacterDestinationObject);
        if (target.IsEmpty()) {
            // Without a destination object the walk may have led to the fixed spot of a character
            // to act on. IsReached then demands that exact point.
            const TBrnObjRef actionCharacter = object.GetLink(TTCharacter::CharacterActionCharacter);
            if (!actionCharacter.IsEmpty() &&
                actionCharacter.GetPoint(TTCharacter::CharacterActionDestPosition) != wxPoint(-1, -1)) {
                TGCharacter* other = runtimeOf(actionCharacter);
                if (other && other->IsReached(*this, false))
                    ObjectManager().ObjectReached(other->GetEntity());
            }
            // Stopping clears the link to the action character, so it has to follow the test
            // above.
            StopWalking(false);
        } else {
            const int dir = target.GetInt(TTObject::ObjectDirection);
            if (dir != -1)
                CheckTurning(dir, false);
            // If CheckTurning began a turn, the state is no longer walking and this is skipped.
            // The arrival is then marked as pending instead of being reported now.
            if (state == eStateWalking) {
                state = eStateStanding;
                object.SetValue(TTCharacter::CharacterState, int(eStateStanding), eSendNever);
            }
            if (state == eStateTurning)
                arrivalPending = true;
            object.SetValue(TTCharacter::CharacterDestination, object.GetPoint(TTCharacter::CharacterPosition),
                            eSendNever);
            if (!arrivalPending)
                object.SetLink(TTCharacter::CharacterActionCharacter, TBrnObjRef(), false);
            if (state == eStateStanding) {
                // The arrival is reported before the link is cleared, while the data still names
                // the object.
                ObjectManager().ObjectReached(*this, target);
                object.SetLink(TTCharacter::CharacterDestinationObject, TBrnObjRef(), true);
            }
        }
    }
    UpdateActionAreas();
}

// Tells whether the other character is close to this one on the same scene. Distance is the sum of
// the horizontal and vertical gaps, so 30 across and 20 down counts as 50.
bool TGCharacter::IsReached(const TGCharacter& other, bool follow) const {
    if (object.GetLink(TTCharacter::CharacterScene).IsEmpty() ||
        object.GetLink(TTCharacter::CharacterScene) != other.object.GetLink(TTCharacter::CharacterScene))
        return false;
    const wxPoint otherPos = other.object.GetPoint(TTCharacter::CharacterPosition);
    const int dx = std::abs(position.x - otherPos.x), dy = std::abs(position.y - otherPos.y);
    int limit = 50;
    if (follow) {
        // The follow distance is scaled by the average size of the two. Sizes 100 and 50 with a
        // distance of 80 give 150 * 80 / 200 = 60.
        const float sum = placedFloat(&SFieldPlaces::size, TTCharacter::CharacterSize) +
                          other.object.GetFloat(TTCharacter::CharacterSize);
        const float l = sum * static_cast<float>(object.GetInt(TTCharacter::CharacterFollowReachDistance)) / 200.0f;
        // Converting a float outside the range of int is undefined, hence the clamp first. A value
        // that is not finite gives 0, which leaves only the same point.
        limit = std::isfinite(l) ? static_cast<int>(std::clamp(l, -1.0e9f, 1.0e9f)) : 0;
    } else {
        const wxPoint dest = object.GetPoint(TTCharacter::CharacterActionDestPosition);
        // A fixed action position has to be met exactly; being near it is not enough.
        if (dest != wxPoint(-1, -1))
            return otherPos == dest;
        // A valid sprite replaces the limit of 50 by one and a half times its width: 60 wide gives
        // 90.
        if (currentAnimation && currentAnimation->IsSpriteIndexValid())
            limit = static_cast<int>(static_cast<float>(GetCurrentDimension().width) * 1.5f);
    }
    return dx + dy <= limit && !waySystem.CheckCrossBorders(position, position);
}

// Acting on a character and following one exclude each other, so the follow link is emptied. On
// another scene the link is set but no walk begins.
void TGCharacter::SetActionCharacter(const TBrnObjRef& target, int mouseEvent) {
    object.SetLink(TTCharacter::CharacterActionCharacter, target, false);
    object.SetLink(TTCharacter::CharacterFollowCharacter, TBrnObjRef(), true);
    if (!target.IsEmpty() &&
        target.GetLink(TTCharacter::CharacterScene) == object.GetLink(TTCharacter::CharacterScene)) {
        wxPoint dest = target.GetPoint(TTCharacter::CharacterActionDestPosition);
        if (dest == wxPoint(-1, -1))
            dest = target.GetPoint(TTCharacter::CharacterPosition);
        object.SetValue(TTCharacter::CharacterDestination, dest, eSendChanged);
        ObjectManager().SaveEventInfo(mouseEvent);
    }
    followTimer = 0;
}

void TGCharacter::CheckCharacterPosition() { placeAt(waySystem.CheckPosition(position), true); }

// A character in eStateNone counts as standing at whatever point is asked for.
bool TGCharacter::StandingAt(const wxPoint& point) const {
    if (state == eStateNone)
        return true;
    return state == eStateStanding && position == point;
}

void TGCharacter::UpdateActionAreas() {
    const TId& own = linkId(TTCharacter::CharacterScene);
    if (own.nr == -1)
        return;
    // The scene's list is looked up again only when the character changed
    // scenes or the areas were built anew.
    if (own.nr != m_areaListScene || m_areaListGeneration != TGScene::ActionAreasGeneration()) {
        m_areaList = TGScene::FindActionAreas(own.nr);
        m_areaListScene = own.nr;
        m_areaListGeneration = TGScene::ActionAreasGeneration();
        // An empty rectangle contains no point, which forces a new BoxAt lookup for the new list.
        m_areaBox = TRectIndex::Rect{0, 0, 0, 0};
    }
    if (!m_areaList)
        return;
    // In no area before and still where no area's bounds reach: nothing to
    // test, nothing happens. Still where the same areas' bounds reach: only
    // their polygons are tested.
    const TRectIndex::Rect& box = m_areaBox;
    const bool inBox =
        position.x >= box.left && position.y >= box.top && position.x < box.right && position.y < box.bottom;
    // actionAreas must be empty too: if the character was in an area before, leaving it still has
    // to be noticed.
    if (inBox && m_areaBoxHolders.empty() && actionAreas.empty())
        return;
    testActionAreas(own, inBox);
}

// BoxAt fills in a rectangle around the point along with the areas whose bounds reach it. While
// the character stays inside that rectangle the holders remain valid and the lookup is saved.
void TGCharacter::testActionAreas(const TId& own, bool inBox) {
    if (!inBox)
        m_areaList->Bounds().BoxAt(position.x, position.y, m_areaBox, m_areaBoxHolders);
    // A member is reused so that the vector keeps its memory from frame to frame.
    std::vector<TSceneActionArea*>& now = m_areasNow;
    now.clear();
    // The bounds first (as IsInside would test them): only the areas whose
    // bounds hold the point get the polygon test.
    const auto& areas = m_areaList->Areas();
    for (const int j : m_areaBoxHolders) {
        TSceneActionArea* a = areas[static_cast<size_t>(j)].get();
        if (IsPointInsidePolygon(position, a->polygons) && a->CanTrigger(own))
            now.push_back(a);
    }
    if (now.empty() && actionAreas.empty())
        return;
    // Still in the same areas (and the same area objects): nothing happens.
    // One pass over the few areas, without a call to compare the lists.
    if (now.size() == actionAreas.size() && m_actionAreaIds.size() == now.size()) {
        bool same = true;
        for (size_t i = 0; same && i < now.size(); ++i)
            same = now[i] == actionAreas[i] && now[i]->area.GetId() == m_actionAreaIds[i];
        if (same)
            return;
    }
    changeActionAreas();
}

// Works out which areas were left and which were entered, stores the new set, then sends the
// events. Areas left come before areas entered.
void TGCharacter::changeActionAreas() {
    std::vector<TSceneActionArea*>& now = m_areasNow;
    const auto& areas = m_areaList->Areas();
    std::vector<std::pair<bool, TSceneActionArea*>> changes;
    const auto listed = [&](const TSceneActionArea* a) {
        for (const auto& area : areas)
            if (area.get() == a)
                return true;
        return false;
    };
    // Areas no longer in the scene's list (rebuilt when a game starts) are
    // dropped without an event: nothing of them may be read.
    std::vector<TSceneActionArea*> before;
    for (size_t i = 0; i < actionAreas.size(); ++i) {
        TSceneActionArea* a = actionAreas[i];
        // listed compares addresses without reading the area, so it must stand before the id test,
        // which does read it.
        if (i < m_actionAreaIds.size() && listed(a) && a->area.GetId() == m_actionAreaIds[i])
            before.push_back(a);
    }
    for (TSceneActionArea* a : before)
        if (std::find(now.begin(), now.end(), a) == now.end())
            changes.emplace_back(false, a);
    for (TSceneActionArea* a : now)
        if (std::find(before.begin(), before.end(), a) == before.end())
            changes.emplace_back(true, a);
    // The new set first: a handler that moves the character starts from it.
    m_actionAreaIds.clear();
    for (TSceneActionArea* a : now)
        m_actionAreaIds.push_back(a->area.GetId());
    // After the swap, now holds the old set. The loop below therefore works from changes, which
    // has its own copies of the pointers.
    actionAreas.swap(now);
    const TBrnObjRef self = object;
    for (const auto& [entered, area] : changes) {
        const TBrnObjRef areaObject = area->area;
        if (GameParts())
            GameParts()->ActionAreaEvent(entered, areaObject, self);
        TBList entries;
        areaObject.GetLinks(TTActionArea::ActionAreaActions, eOrderStored, entries);
        for (TBrennacObject* raw : entries) {
            const TBrnObjRef entry(raw);
            const TBrnObjRef who = entry.GetLink(TTAreaAction::AreaActionCharacter);
            // An area action without a character, or with the "any" object, applies to whoever
            // walks in.
            if (!(who.IsAnyObject() || who.IsEmpty() || who == self))
                continue;
            const TBrnObjRef action = entry.GetLink(TTAreaAction::AreaActionAction);
            const int type = action.GetInt(TTAction::ActionExecutionType);
            // Execution type 29 runs on entering and 30 on leaving; other types listed for the
            // area are ignored.
            if ((entered && type == 29) || (!entered && type == 30))
                Runtime().actions->AddRunningAction(action);
        }
    }
}

// Maps a screen position to -100 (left) up to 100 (right). With a width of 800, x = 0 gives -100,
// 400 gives 0 and 800 gives 100. Positions off the screen are held at the edge, and a width of
// zero or less gives the centre.
int TGCharacter::WalkingSoundBalance(int x, int w) {
    if (w <= 0)
        return 0;
    const int cx = std::clamp(x, 0, w);
    return static_cast<int>(static_cast<double>(cx) / (w * 0.5) * 100.0 - 100.0);
}

int TGCharacter::walkingSoundVolume() const {
    const float s = placedFloat(&SFieldPlaces::size, TTCharacter::CharacterSize);
    return WalkingSoundVolume(std::isfinite(s) ? static_cast<int>(std::clamp(s, 0.0f, 100.0f)) : 0);
}

int TGCharacter::walkingSoundBalance() const {
    int scroll = 0, w = 0;
    if (GameParts()) {
        // The scroll is subtracted so that the sound follows the place on the screen and not the
        // place in the scene.
        if (const RSceneScroll* s = GameParts()->GetSceneScroll())
            scroll = static_cast<int>(s->scroll.x);
        w = GameParts()->GetGameSize().width;
    }
    return WalkingSoundBalance(position.x - scroll, w);
}

void TGCharacter::CheckWalkingSound() {
    checkWalkingSound(state == eStateWalking && walkingSoundValid && IsOnCurrentScene());
}

// Brings the sound in line with the state: it starts once when the conditions hold, and any
// missing condition, a lost sound manager included, ends in StopWalkingSound.
void TGCharacter::checkWalkingSound(bool onScene) {
    // Most characters have no walking sound: the sound manager is asked
    // for only when one would play.
    TSoundInterface* sound = state == eStateWalking && walkingSoundValid && onScene && GameParts()
                                 ? GameParts()->GetSoundManager()
                                 : nullptr;
    if (sound) {
        if (!walkingSoundPlaying) {
            sound->Play(walkingSound, TBrnObjRef(), walkingSoundVolume(), walkingSoundBalance(), true, eSoundWalk, 0,
                        0);
            walkingSoundPlaying = true;
        }
        return;
    }
    if (walkingSoundPlaying)
        StopWalkingSound();
}

void TGCharacter::UpdateWalkingSound() {
    TSoundInterface* sound = GameParts() ? GameParts()->GetSoundManager() : nullptr;
    if (sound)
        sound->SetStats(GetWalkingSound(), walkingSoundVolume(), walkingSoundBalance(), eSoundWalk, true, 0);
}

void TGCharacter::SetCurrentWalkingSound(const wxFileName& file) {
    // The old sound is stopped before the file is replaced, because Stop is given walkingSound to
    // find what to end.
    StopWalkingSound();
    walkingSound = file;
    walkingSoundValid = file.IsOk();
    CheckWalkingSound();
}

void TGCharacter::StopWalkingSound() {
    if (!walkingSoundPlaying)
        return;
    if (TSoundInterface* sound = GameParts() ? GameParts()->GetSoundManager() : nullptr)
        sound->Stop(walkingSound);
    // The flag is cleared even without a sound manager, so that a later walk can start the sound
    // again.
    walkingSoundPlaying = false;
}

// Swaps the roles: the other character is asked whether this one is near it. With exact set, the
// other's follow distance is the one that counts.
bool TGCharacter::IsReached(const TBrnObjRef& character, bool exact) const {
    const auto* other = GameParts() ? dynamic_cast<TGCharacter*>(GameParts()->FindCharacter(character)) : nullptr;
    return other && other->IsReached(*this, exact);
}
