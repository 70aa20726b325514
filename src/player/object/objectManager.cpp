// Objects under the mouse and what the player does with them.
#include "player/object/objectManager.h"

#include "data/schema/game.h"
#include "data/schema/action.h"
#include "data/schema/interface.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"
#include "player/components/components.h"
#include "script/argument.h"
#include "script/brnLua.h"
#include "script/luadebug.h"
#include "script/playercommands.h"
#include "player/components/entitySystem.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/cursorControl.h"
#include "data/schema/polygons.h"
#include "data/schema/brennacgame.h"
#include "base/wxlog.h"

#include <algorithm>
#include <cstdint>
#include "data/schema/character.h"
#include "player/interface/button.h"
#include "player/object/objectRuntime.h"

namespace {}  // namespace

// Turns mouse events on an entity into running actions, and tells the detection which shapes to
// test. MouseMove keeps currentEntity and the game's current object in step, and HandleEvent
// gathers command, item and character for ExecuteEvent. That lists the action types to try with
// GetActionsToTest and runs the first fitting action through ExecuteMatchingAction. When the
// character has to walk or turn first, the event is stored in the game object and ObjectReached
// replays it on arrival. The rest of the player calls all this through the service that
// InstallObjectManager registers.
void TGObjectManager::GetDetectInfo(TGDetectInfo& info, const TBrnObjRef& command, int characterEntity) {
    if (command.IsEmpty()) {
        info.testAreas = true;
        info.testFrames = false;
        return;
    }
    // Value 0 tests areas and frames, 1 frames only, 2 areas only. Value 2 returns early, so the
    // current character is not excluded there, and an unknown value leaves info as the caller set
    // it.
    switch (command.GetInt(TTButton::ButtonUse)) {
    case 0:
        info.testAreas = true;
        info.testFrames = true;
        break;
    case 1:
        info.testAreas = false;
        info.testFrames = true;
        break;
    case 2:
        info.testAreas = true;
        info.testFrames = false;
        return;
    default: return;
    }
    // Reached for values 0 and 1: a command that may not be used on the current character makes
    // the detection pass over that character's entity.
    if (!command.GetBool(TTButton::ButtonUseOnCurrentCharacter))
        info.excludedEntity = characterEntity;
}

// Fills in the arguments of the other overload from the running game. Without game parts an empty
// command is passed, which means areas only.
void TGObjectManager::GetDetectInfo(TGDetectInfo& info) {
    if (!GameParts()) {
        GetDetectInfo(info, TBrnObjRef(), -1);
        return;
    }
    const TBrnObjRef command = GameParts()->GetGameObject().GetLink(TTGame::GameActiveCommand);
    const TRuntimeCharacter* character = GameParts()->GetCurrentCharacter();
    GetDetectInfo(info, command, character ? character->GetEntity() : -1);
}

// ---- interactions

namespace {

constexpr int kCharacterStateTurning = 5;

// Table numbers as they appear in an object's id. They tell which schema fields may be read from
// it.
enum { eTableCharacters = 0, eTableButtons = 2, eTableObjects = 6 };

TBrnObjRef gameObject() { return GameParts() && GameParts()->GetGame() ? GameParts()->GetGameObject() : TBrnObjRef(); }

bool sceneIsMenu() {
    const TRunningScene* scene = GameParts() ? GameParts()->GetScene() : nullptr;
    return scene && scene->IsMenu();
}

// The current character when it stands on the current scene.
TRuntimeCharacter* eventCharacter() {
    if (!GameParts())
        return nullptr;
    TRuntimeCharacter* c = GameParts()->GetCurrentCharacter();
    const TRunningScene* scene = GameParts()->GetScene();
    // A character whose scene link names another scene does not take part. Callers get null and
    // must expect it.
    if (!c || !scene || scene->GetObject().IsEmpty() ||
        c->object.GetLink(TTCharacter::CharacterScene) != scene->GetObject())
        return nullptr;
    return c;
}

// The sign is tested before the cast, as -1 would otherwise become entity 4294967295.
TBrnObjRef dataOf(int entity) {
    if (entity < 0 || !EE()->IsAlive(static_cast<uint32_t>(entity)))
        return TBrnObjRef();
    TBrennacObject* o = EObj(entity);
    return o ? TBrnObjRef(o) : TBrnObjRef();
}

// There are two forms of empty: a reference without an object, and an object whose id number is
// -1.
bool isEmptyObject(const TBrnObjRef& o) { return o.IsEmpty() || o.GetId().nr == -1; }

// The runtime character standing for a character entity.
TRuntimeCharacter* characterOf(int entity) {
    if (!GameParts() || entity < 0)
        return nullptr;
    for (TRuntimeCharacter* c : GameParts()->GetCharacters())
        if (c && c->GetEntity() == entity)
            return c;
    return nullptr;
}

bool commandMatches(const TBrnObjRef& actionCommand, const TBrnObjRef& command) {
    if (actionCommand.IsEmpty() || command.IsEmpty())
        return false;
    // The very same command matches directly only for button types 3 and 6. With other types the
    // command has to be listed in the action command's group, even when both are the same button.
    const int type = actionCommand.GetInt(TTButton::ButtonType);
    if ((type == 3 || type == 6) && actionCommand == command)
        return true;
    TBList group;
    actionCommand.GetLinks(TTButton::ButtonGroup, eOrderStored, group);
    for (TBrennacObject* o : group)
        if (o == command.GetObjectPointer())
            return true;
    return false;
}

bool isImmediate(int type) { return TTAction::IsImmediateExecutionType(static_cast<TypeActionExecution>(type)); }

// Events 1, 3 and 4 count as clicks: they scroll, activate commands and pick up items in
// ExecuteEvent.
bool isClick(int event) { return event == 1 || event == 3 || event == 4; }

TCursorControl* cursor() { return GameParts() ? GameParts()->GetCursorControl() : nullptr; }

void releaseCursorItem() {
    if (TCursorControl* c = cursor())
        c->ReleaseMoveObject();
}

// The hook name whose failure was logged last (once per registered name).
std::string g_failedActionTextHook;

}  // namespace

TGObjectManager& ObjectManager() {
    static TGObjectManager manager;
    return manager;
}

// Calls the entity's object, button and character behaviours in that order. The entity is tested
// again before each kind, since a behaviour called for the kind before may have removed it.
void RunEvent(int type, int entity) {
    if (entity < 0)
        return;
    TObjectManagerService& objects = *Runtime().objects;
    TScriptCallService& scripts = *Runtime().scripts;
    for (TBehaviourKind kind : {eObjectBehaviour, eButtonBehaviour, eCharacterBehaviour}) {
        if (!EE()->IsAlive(static_cast<uint32_t>(entity)))
            return;
        std::vector<void*>* list = objects.EntityBehaviours(entity, kind);
        if (!list)
            continue;
        // A copy: a behaviour may change the list it is called from.
        const std::vector<void*> behaviours = *list;
        for (void* b : behaviours) {
            TBehaviourMouseEvent e;
            e.Type = type;
            e.Position = GameParts() ? GameParts()->GetMousePos() : wxPoint(0, 0);
            e.Button = 0;
            scripts.BehaviourMouseEvent(b, kind, e);
        }
    }
}

// Sends event 6 to the current entity but does not change currentEntity; the callers set it
// afterwards.
void TGObjectManager::leaveCurrent() {
    const TBrnObjRef old = dataOf(currentEntity);
    if (currentEntity == -1 || isEmptyObject(old))
        return;
    TGEventInfo leave(6, TBrnObjRef(), TBrnObjRef(), false, eventCharacter());
    ExecuteEvent(currentEntity, leave);
}

// Moving within the same entity does nothing. On a change the old entity gets its leave actions
// and then the mouse-out behaviours, and after that the new one gets enter actions and mouse-over.
void TGObjectManager::MouseMove(int entity) {
    if (entity == currentEntity)
        return;
    if (currentEntity != -1 && !isEmptyObject(dataOf(currentEntity))) {
        // The number is kept in a local because NotifyObjectRemoved, if called while the leave
        // actions run, sets currentEntity to -1.
        const int old = currentEntity;
        leaveCurrent();
        RunEvent(eEvtMouseOut, old);
    }
    TBrnObjRef game = gameObject();
    if (entity == -1) {
        currentEntity = -1;
        game.SetLink(TTGame::GameCurrentObject, TBrnObjRef(), true);
        return;
    }
    TGEventInfo enter(5, TBrnObjRef(), TBrnObjRef(), false, eventCharacter());
    ExecuteEvent(entity, enter);
    RunEvent(eEvtMouseOver, entity);
    // Set only after the enter actions and behaviours have run, so during those currentEntity
    // still names the entity that was left.
    currentEntity = entity;
    const TBrnObjRef data = dataOf(entity);
    game.SetLink(TTGame::GameCurrentObject, isEmptyObject(data) ? TBrnObjRef() : data, true);
}

void TGObjectManager::HandleEvent(int event) {
    const TBrnObjRef game = gameObject();
    // Command, item and character are read once here. ExecuteEvent keeps working with them even
    // when an action changes the game's fields.
    TGEventInfo info(event, game.GetLink(TTGame::GameActiveCommand), game.GetLink(TTGame::GameUsedItem),
                     game.GetBool(TTGame::GameUsedItemPicked), eventCharacter());
    if (currentEntity != -1)
        ExecuteEvent(currentEntity, info);
}

void TGObjectManager::ExecuteEvent(int entity, TGEventInfo& info) {
    TBrnObjRef object = dataOf(entity);
    if (entity == -1 || isEmptyObject(object))
        return;
    // immediately means that no walk is needed before the actions run. commandLike turns false for
    // buttons that end after their own actions, without the handling of held items, comments and
    // command reset below.
    bool immediately = false, scrolled = false, isItem = false, commandLike = true;
    const bool click = isClick(info.event);
    const int table = object.GetId().table;
    if (table == eTableButtons) {
        const int type = object.GetInt(TTButton::ButtonType);
        if (type == 1 || type == 2) {
            if (click) {
                TBrnObjRef iface = object.GetParent();
                // Computed in 64 bits and then clamped, since the sum of two ints may overflow:
                // position 2147483640 plus step 10 ends at 2147483647. Type 1 scrolls back and
                // type 2 forward.
                const int64_t step = iface.GetInt(TTInterface::InterfaceScrollStepSize);
                const int64_t pos = iface.GetInt(TTInterface::InterfaceItemsScrollPosition);
                const int64_t next = std::clamp<int64_t>(type == 1 ? pos - step : pos + step, INT32_MIN, INT32_MAX);
                iface.SetValue(TTInterface::InterfaceItemsScrollPosition, static_cast<int>(next), eSendChanged);
                scrolled = true;
            }
            // For scroll buttons only the enter and leave events go on to the button's own
            // actions; a click ends here.
            if (info.event != 5 && info.event != 6)
                return;
        }
        if (type == 3 && click)
            object.GetParent().SetLink(TTInterface::InterfaceActiveCommand, object, true);
        if (type == 4 || type == 0) {
            commandLike = false;
            immediately = true;
        }
    } else if (table == eTableObjects && object.GetBool(TTObject::ObjectIsItem)) {
        // The item's placeholder button in the first shown interface that
        // shows it runs its own interaction first.
        if (GameParts()) {
            const std::vector<TRuntimeInterface*> shown = GameParts()->GetShownInterfaces();
            for (TRuntimeInterface* iface : shown) {
                const int placeholder = iface ? iface->GetPlaceHolder(entity) : -1;
                // The test against entity itself keeps the recursion from calling itself forever
                // when the placeholder is the same entity.
                if (placeholder >= 0 && placeholder != entity) {
                    ExecuteEvent(placeholder, info);
                    break;
                }
            }
        }
        isItem = true;
        immediately = true;
    }
    TGActionInfo result;
    std::vector<int> types;
    // Must come before the matching: it sets result.reached, which decides between running,
    // waiting and skipping.
    GetActionsToTest(entity, info, types, result, immediately);

    TBrnObjRef game = gameObject();
    // Already at the object: the character turns to it first; an arrival
    // during the turn waits for its end.
    if (!immediately && info.event != 5 && info.event != 6 && info.character && IsReached(entity, info.character)) {
        AlignCharacter(object, *info.character);
        // AlignCharacter may have started a turn. In that case the event is saved and nothing runs
        // yet.
        if (info.character->GetState() == kCharacterStateTurning) {
            TRuntimeCharacter& c = *info.character;
            c.SetArrivalPending(true);
            if (table == eTableCharacters) {
                c.object.SetLink(TTCharacter::CharacterActionCharacter, object, true);
                if (!IsReached(entity, info.character)) {
                    // A destination of (-1, -1) stands for none set, and the target's own position
                    // is used instead.
                    wxPoint to = object.GetPoint(TTCharacter::CharacterActionDestPosition);
                    if (to == wxPoint(-1, -1))
                        to = object.GetPoint(TTCharacter::CharacterPosition);
                    c.object.SetValue(TTCharacter::CharacterDestination, to, eSendChanged);
                }
            } else {
                c.object.SetLink(TTCharacter::CharacterDestinationObject, object, true);
            }
            SaveEventInfo(info.event);
            return;
        }
    }

    // Remembered so that the clean-up at the end can tell whether an action chose another command
    // in the meantime.
    const TBrnObjRef commandBefore = game.GetLink(TTGame::GameActiveCommand);
    TBList actions;
    GetActionList(object, actions);
    ExecuteMatchingAction(entity, actions, types, info, result, immediately);
    // When nothing matched events 3 or 4, they are tried again as event 1. The type list is
    // cleared first because GetActionsToTest only appends. A pending action counts as a match and
    // prevents the retry.
    if (!result.executed && !result.pending && (info.event == 3 || info.event == 4)) {
        TGEventInfo retry(1, info.command, info.item, info.itemPicked, info.character);
        types.clear();
        GetActionsToTest(entity, retry, types, result, immediately);
        ExecuteMatchingAction(entity, actions, types, retry, result, immediately);
    }
    if (!result.executed && !result.pending && !info.item.IsEmpty() && !scrolled && commandLike) {
        // The held item's own actions whose fixture is the clicked object.
        std::vector<int> translated;
        // Action types are mapped to their counterparts on the item's side. With a used but not
        // picked item, event 1 lists 7, 11, 21, 19, 22: here 11 adds 23 and 21, 19 adds 24 and 22,
        // and the others add nothing.
        for (int t : types) {
            switch (t) {
            case 3: translated.insert(translated.end(), {27, 25}); break;
            case 11: translated.insert(translated.end(), {23, 21}); break;
            case 19: translated.insert(translated.end(), {24, 22}); break;
            case 20: translated.insert(translated.end(), {28, 26}); break;
            default: break;
            }
        }
        if (!translated.empty()) {
            TBList itemActions;
            info.item.GetLinks(TTObject::ObjectActions, eOrderStored, itemActions);
            // Item and object trade places: the clicked object is passed as the item, so the
            // fixture comparison in ExecuteMatchingAction tests against it.
            TGEventInfo swapped(info.event, info.command, object, info.itemPicked, info.character);
            ExecuteMatchingAction(entity, itemActions, translated, swapped, result, immediately);
        }
    }
    if (!commandLike || scrolled || sceneIsMenu())
        return;
    // A click on an item that ran nothing, with no item in use, can make it the used item. This
    // needs a command of type 1 or 2, or dragging, which both the game and the command must allow.
    // The return skips the comment and the command reset, so the command stays active for the next
    // click.
    if (isItem && !result.executed && info.item.IsEmpty() && click) {
        const bool dragged =
            game.GetBool(TTGame::GameDraggableItems) && info.command.GetBool(TTButton::ButtonDraggable);
        if (dragged)
            if (TCursorControl* c = cursor())
                c->SetMoveObject(object);
        const int commandType = info.command.GetInt(TTButton::ButtonCommandType);
        if (commandType == 1 || commandType == 2 || dragged) {
            game.SetLink(TTGame::GameUsedItem, object, true);
            game.SetValue(TTGame::GameUsedItemPicked, dragged, eSendChanged);
            return;
        }
    }
    if (table == eTableButtons)
        return;
    if (!result.executed && result.commentOnFailure) {
        // Giving is tried for a command of type 2 or when a picked item was dropped on the target.
        // If it does not come about, the character comments instead.
        const bool give = info.command.GetInt(TTButton::ButtonCommandType) == 2 || result.itemDropped;
        bool given = false;
        // An item is handed over only to another character that has an
        // inventory: giving to oneself would move the item nowhere.
        if (give && !info.item.IsEmpty() && info.character && table == eTableCharacters &&
            object != info.character->object) {
            TBList interfaces;
            object.GetLinks(TTCharacter::CharacterInterfaces, eOrderStored, interfaces);
            if (!interfaces.empty())
                given = info.character->GiveItemTo(object, info.item);
        }
        if (!given && info.character)
            info.character->ShowComment(info.command);
    } else if (!result.executed && result.sendCharacter && !result.reached && info.character) {
        // The character walks there and runs the interaction on arrival.
        if (table == eTableCharacters) {
            // For a character the event goes along with the target. For other objects it is stored
            // in the game fields that ObjectReached reads.
            if (TRuntimeCharacter* target = characterOf(entity))
                info.character->SetActionCharacter(target, info.event);
        } else {
            info.character->object.SetLink(TTCharacter::CharacterDestinationObject, object, true);
            SaveEventInfo(info.event);
        }
    }
    // An action has already chosen a new command, which the reset below would undo.
    if (game.GetLink(TTGame::GameActiveCommand) != commandBefore)
        return;
    const bool failed = !result.executed && result.commentOnFailure;
    const bool done = result.executed && result.sendCharacter;
    // Neither is true while the character is still on its way, so command and item survive until
    // the arrival. An action run from a distance has sendCharacter cleared and leaves them alone
    // too.
    if (!failed && !done)
        return;
    if (!info.itemPicked && !game.GetLink(TTGame::GameUsedItem).IsEmpty())
        game.SetLink(TTGame::GameUsedItem, TBrnObjRef(), true);
    const int behaviour = game.GetInt(TTGame::GameCommandBehaviour);
    // Behaviour 0 resets the command after success and failure, 2 only after success, and other
    // values keep it. With 0, a failure still keeps the command when an action with an any-object
    // fixture had matched.
    const bool reset =
        result.executed ? (behaviour == 0 || behaviour == 2) : (behaviour == 0 && !result.anyObjectFixture);
    if (reset && !info.command.IsEmpty()) {
        // The reset goes back to the standard command of the interface that holds the command
        // button.
        TBrnObjRef iface = info.command.GetParent();
        iface.SetLink(TTInterface::InterfaceActiveCommand, iface.GetLink(TTInterface::InterfaceStandardCommand), true);
        if (info.itemPicked)
            RemoveItem(true);
    }
}

// Appends the action types that fit the event, and sets the flags that decide what happens when no
// action runs. The caller has to pass an empty list if it wants no earlier types in it.
void TGObjectManager::GetActionsToTest(int entity, TGEventInfo& info, std::vector<int>& types, TGActionInfo& result,
                                       bool immediately) {
    result.commentOnFailure = result.itemDropped = result.sendCharacter = false;
    // Without a character reached stays false unless the call is immediate, although IsReached
    // itself answers true for null.
    if (immediately || (info.character && IsReached(entity, info.character)))
        result.reached = true;
    const TBrnObjRef game = gameObject();
    const bool menu = sceneIsMenu();
    // A behaviour setting other than 0 lets the character walk to the object first; in a menu
    // nobody walks.
    auto behaviour = [&](int field) {
        if (!menu && game.GetInt(field) != 0)
            result.sendCharacter = true;
    };
    switch (info.event) {
    case 1:
        types.push_back(7);
        if (!menu) {
            // The held item selects the candidates: none gives 7, 10, 18; one in use but not
            // picked gives 7, 11, 21, 19, 22; a picked one gives 7, 3, 25, 20, 26.
            if (info.item.IsEmpty())
                types.insert(types.end(), {10, 18});
            else if (!info.itemPicked)
                types.insert(types.end(), {11, 21, 19, 22});
            else
                types.insert(types.end(), {3, 25, 20, 26});
            behaviour(TTGame::GameLeftClickBehaviour);
            result.commentOnFailure = result.reached;
            result.itemDropped = !info.item.IsEmpty() && info.itemPicked;
        }
        break;
    case 2:
        if (!menu)
            types.push_back(0);
        types.push_back(16);
        behaviour(TTGame::GameRightClickBehaviour);
        break;
    case 3:
        if (!menu)
            types.push_back(12);
        types.push_back(13);
        behaviour(TTGame::GameLeftClickBehaviour);
        break;
    case 4:
        if (!menu)
            types.push_back(14);
        types.push_back(15);
        behaviour(TTGame::GameLeftHoldBehaviour);
        break;
    case 5: types.push_back(1); break;
    case 6: types.push_back(2); break;
    case 7:
        if (!menu)
            types.push_back(33);
        types.push_back(34);
        behaviour(TTGame::GameMiddleClickBehaviour);
        break;
    case 8: types.push_back(35); break;
    case 9: types.push_back(36); break;
    default: break;
    }
    // With the game setting off, a standard command makes no comment unless an item is held
    // outside a menu. In all other cases only a menu suppresses the comment.
    const bool standard = !info.command.IsEmpty() && TTButton(info.command).IsStandardCommand();
    if (!game.GetBool(TTGame::GameCommentWithStandardCommand) && standard) {
        if (info.item.IsEmpty() || menu)
            result.commentOnFailure = false;
    } else if (menu) {
        result.commentOnFailure = false;
    }
}

// Walks the actions in list order, and within each action the candidate types. The first match
// that counts ends the search, so the order of the object's actions decides, not the order of the
// types.
void TGObjectManager::ExecuteMatchingAction(int entity, TBList& actions, std::vector<int>& types,
                                            const TGEventInfo& info, TGActionInfo& result, bool immediately) {
    result.executed = result.pending = false;
    const TBrnObjRef game = gameObject();
    // executed and pending start anew for each search, while anyObjectFixture is only ever set
    // here and so carries over the several searches of one event.
    for (TBrennacObject* a : actions) {
        const TTAction action{TBrnObjRef(a)};
        const int t0 = action.GetTypeAction();
        const TBrnObjRef fixture = action.GetFixture();
        const bool any = fixture.IsAnyObject();
        // An empty fixture must not fit here, or it would equal an empty item and match when
        // nothing is held.
        const bool fits = any || (!fixture.IsEmpty() && fixture == info.item);
        const bool emptyFixture = fixture.IsEmpty() && !any;
        const TBrnObjRef command = action.GetCommand();
        for (int t : types) {
            bool match = false;
            // Some candidates stand for a stored type plus a condition: 10 and 11 both look for
            // stored type 6, without and with a fixture, and 18 and 19 do the same for stored type
            // 17. The rest compare the number directly, 21 to 24 with a command test added.
            switch (t) {
            case 3:
            case 20:
            case 25:
            case 26:
            case 27:
            case 28: match = t0 == t && fits; break;
            case 10: match = t0 == 6 && emptyFixture && commandMatches(command, info.command); break;
            case 11: match = t0 == 6 && fits && commandMatches(command, info.command); break;
            case 18: match = t0 == 17 && emptyFixture && commandMatches(command, info.command); break;
            case 19: match = t0 == 17 && fits && commandMatches(command, info.command); break;
            case 21:
            case 22:
            case 23:
            case 24: match = t0 == t && fits && commandMatches(command, info.command); break;
            default: match = t0 == t; break;
            }
            if (!match)
                continue;
            if (any && t >= 21 && t <= 28)
                result.anyObjectFixture = true;
            result.matchedType = t0;
            bool counted = true;
            // Four cases: at the object the action runs; an immediate type runs from afar and
            // calls off the walk; a named fixture, or none, waits for the arrival; an any-object
            // fixture is passed over so that a more specific action further down can still match.
            if (result.reached) {
                result.executed = true;
            } else if (isImmediate(t)) {
                result.executed = true;
                result.sendCharacter = false;
            } else if (!any) {
                result.pending = true;
            } else {
                counted = false;  // an any-object action waits for nobody: the next action
            }
            // Types that act at once turn the character to the object first.
            static const int kAligning[] = {13, 15, 16, 18, 19, 20, 34};
            if (info.character && !immediately && game.GetBool(TTGame::GameAlignCharacterOnImExecution) &&
                std::find(std::begin(kAligning), std::end(kAligning), t) != std::end(kAligning)) {
                // Walking is stopped before the direction is set.
                info.character->StopWalking(true);
                const EWalkPosition* walk =
                    entity >= 0 ? EE()->FGet<EWalkPosition>(static_cast<uint32_t>(entity)) : nullptr;
                const wxPoint to = walk ? walk->position : wxPoint(0, 0);
                const wxPoint from = info.character->object.GetPoint(TTCharacter::CharacterPosition);
                info.character->object.SetValue(TTCharacter::CharacterDirection, GetAngle(to.x - from.x, to.y - from.y),
                                                eSendChanged);
            }
            // Leaves only the loop over the types; the search goes on with the next action.
            if (!counted)
                break;
            // A pending match returns without running anything. It only tells ExecuteEvent that an
            // action exists, which keeps it from trying other searches.
            if (result.executed)
                Runtime().actions->AddRunningAction(action);
            return;
        }
    }
}

// Counts as reached when there is nobody to walk or nowhere to walk to: no character, no entity or
// no walk position. Otherwise the position must equal the walk position exactly; one pixel off is
// not reached. For characters the target decides itself.
bool TGObjectManager::IsReached(int entity, const TRuntimeCharacter* character) const {
    if (!character || entity < 0)
        return true;
    if (dataOf(entity).GetId().table == eTableCharacters) {
        const TRuntimeCharacter* target = characterOf(entity);
        return !target || target->IsReached(character->object, false);
    }
    const EWalkPosition* walk = EE()->FGet<EWalkPosition>(static_cast<uint32_t>(entity));
    return !walk || walk->position == character->object.GetPoint(TTCharacter::CharacterPosition);
}

// For a character the direction comes from the two positions: from (100, 50) to (140, 50) the
// difference (40, 0) goes into GetAngle. An object carries its own direction, where -1 means that
// the character keeps the one it has.
void TGObjectManager::AlignCharacter(const TBrnObjRef& target, TRuntimeCharacter& character) {
    if (target.GetId().table == eTableCharacters) {
        if (target == character.object)
            return;
        const wxPoint to = target.GetPoint(TTCharacter::CharacterPosition),
                      from = character.object.GetPoint(TTCharacter::CharacterPosition);
        character.object.SetValue(TTCharacter::CharacterDirection, GetAngle(to.x - from.x, to.y - from.y),
                                  eSendChanged);
    } else if (target.GetId().table == eTableObjects && target.GetInt(TTObject::ObjectDirection) != -1) {
        character.object.SetValue(TTCharacter::CharacterDirection, target.GetInt(TTObject::ObjectDirection),
                                  eSendChanged);
    }
}

// The list is emptied first, so an object of any other table yields no actions.
void TGObjectManager::GetActionList(const TBrnObjRef& object, TBList& list) const {
    list.clear();
    switch (object.GetId().table) {
    case eTableButtons: object.GetLinks(TTButton::ButtonActions, eOrderStored, list); break;
    case eTableCharacters: object.GetLinks(TTCharacter::CharacterActions, eOrderStored, list); break;
    case eTableObjects: object.GetLinks(TTObject::ObjectActions, eOrderStored, list); break;
    default: break;
    }
}

// Copies the active command and the used item as they are now, because the player may choose
// others while the character walks. ObjectReached(int) reads these four fields back.
void TGObjectManager::SaveEventInfo(int event) {
    TBrnObjRef game = gameObject();
    game.SetLink(TTGame::GameDestinationCommand, game.GetLink(TTGame::GameActiveCommand), true);
    game.SetLink(TTGame::GameDestinationItem, game.GetLink(TTGame::GameUsedItem), true);
    game.SetValue(TTGame::GameDestinationItemPicked, game.GetBool(TTGame::GameUsedItemPicked), eSendNever);
    game.SetValue(TTGame::GameDestinationEvent, event, eSendNever);
}

// Replays the stored event. It uses the saved command and item but looks up the character anew.
// The stored fields are checked before use, since ExecuteEvent reads button fields from the
// command and object fields from the item.
void TGObjectManager::ObjectReached(int entity) {
    if (entity == -1)
        return;
    const TBrnObjRef game = gameObject();
    const int event = game.GetInt(TTGame::GameDestinationEvent);
    TBrnObjRef command = game.GetLink(TTGame::GameDestinationCommand);
    TBrnObjRef item = game.GetLink(TTGame::GameDestinationItem);
    // A savegame may carry anything in these fields.
    if (event < 0 || event > 9) {
        BRN_LOG(wxLOG_Warning, L"The stored interaction has no mouse event (%d): nothing runs", event);
        return;
    }
    if (!command.IsEmpty() && command.GetId().table != eTableButtons) {
        BRN_LOG(wxLOG_Warning, L"The stored interaction's command %s is no button: it is left out",
                wxString::Format(L"(%d,%d)", command.GetId().table, command.GetId().nr));
        // Only the reference of the wrong kind is dropped; the event still runs without it.
        command = TBrnObjRef();
    }
    if (!item.IsEmpty() && item.GetId().table != eTableObjects) {
        BRN_LOG(wxLOG_Warning, L"The stored interaction's item %s is no object: it is left out",
                wxString::Format(L"(%d,%d)", item.GetId().table, item.GetId().nr));
        item = TBrnObjRef();
    }
    TGEventInfo info(event, command, item, game.GetBool(TTGame::GameDestinationItemPicked), eventCharacter());
    ExecuteEvent(entity, info);
}

// Arrivals of characters other than the current one are ignored, because the stored event belongs
// to the player's interaction. The data object is translated into its entity by the running scene.
void TGObjectManager::ObjectReached(TRuntimeCharacter& character, const TBrnObjRef& object) {
    TRuntimeCharacter* current = eventCharacter();
    if (!current || current != &character || !GameParts() || !GameParts()->GetScene())
        return;
    ObjectReached(GameParts()->GetScene()->GetObject(object));
}

// Forgets the current object without sending leave actions, unlike MouseMove(-1).
void TGObjectManager::ResetCurrentObject() {
    currentEntity = -1;
    gameObject().SetLink(TTGame::GameCurrentObject, TBrnObjRef(), true);
}

void TGObjectManager::ResetEventInfo() {
    TBrnObjRef game = gameObject();
    game.SetLink(TTGame::GameUsedItem, TBrnObjRef(), true);
    releaseCursorItem();
    game.SetValue(TTGame::GameUsedItemPicked, false, eSendChanged);
}

// An item counts as picked only when there is one, so SetItem with an empty item clears the flag
// even if pick is true. The cursor follows the same condition.
void TGObjectManager::SetItem(const TBrnObjRef& item, bool pick) {
    TBrnObjRef game = gameObject();
    game.SetLink(TTGame::GameUsedItem, item, true);
    game.SetValue(TTGame::GameUsedItemPicked, pick && !item.IsEmpty(), eSendChanged);
    if (TCursorControl* c = cursor()) {
        if (pick && !item.IsEmpty())
            c->SetMoveObject(item);
        else
            c->ReleaseMoveObject();
    }
}

// Does nothing unless the given item is the one in use, so removing some other item leaves the
// player's choice alone.
void TGObjectManager::RemoveItem(const TBrnObjRef& item) {
    TBrnObjRef game = gameObject();
    if (item.IsEmpty() || game.GetLink(TTGame::GameUsedItem) != item)
        return;
    game.SetLink(TTGame::GameUsedItem, TBrnObjRef(), true);
    if (game.GetBool(TTGame::GameUsedItemPicked)) {
        releaseCursorItem();
        game.SetValue(TTGame::GameUsedItemPicked, false, eSendChanged);
    }
}

// With onlyPicked, an item that is merely in use stays selected. The flag is read first because it
// also decides whether the cursor has to let go.
void TGObjectManager::RemoveItem(bool onlyPicked) {
    TBrnObjRef game = gameObject();
    const bool picked = game.GetBool(TTGame::GameUsedItemPicked);
    if (onlyPicked && !picked)
        return;
    game.SetLink(TTGame::GameUsedItem, TBrnObjRef(), true);
    if (picked) {
        releaseCursorItem();
        game.SetValue(TTGame::GameUsedItemPicked, false, eSendChanged);
    }
}

TBrnObjRef TGObjectManager::GetEventCommand() const { return gameObject().GetLink(TTGame::GameActiveCommand); }

TRuntimeCharacter* TGObjectManager::GetEventCharacter() const { return eventCharacter(); }

void TGObjectManager::NotifyObjectRemoved(int) {
    // Any removal forgets both: the entity ids could otherwise be reused by
    // a later element and name it.
    TBrnObjRef game = gameObject();
    if (savedEntity != -1) {
        savedEntity = -1;
        game.SetLink(TTGame::GameSavedObject, TBrnObjRef(), true);
    }
    if (currentEntity != -1) {
        currentEntity = -1;
        game.SetLink(TTGame::GameCurrentObject, TBrnObjRef(), true);
    }
}

// Keeps the current entity for ExecuteSavedObject, which can then act on it after the mouse has
// moved on. An entity of -1 stores an empty link.
void TGObjectManager::SaveCurrentObject() {
    savedEntity = currentEntity;
    const TBrnObjRef data = dataOf(savedEntity);
    gameObject().SetLink(TTGame::GameSavedObject, savedEntity == -1 ? TBrnObjRef() : data, false);
}

// Makes the saved entity current again and sends it event 1. The leave actions run only when
// another entity was current, and no enter actions are sent. currentEntity must be set before
// HandleEvent, which acts on that field.
void TGObjectManager::ExecuteSavedObject() {
    if (currentEntity != -1 && currentEntity != savedEntity)
        leaveCurrent();
    currentEntity = savedEntity;
    const TBrnObjRef data = dataOf(currentEntity);
    gameObject().SetLink(TTGame::GameCurrentObject, isEmptyObject(data) ? TBrnObjRef() : data, true);
    HandleEvent(1);
}

// The opposite direction of SaveCurrentObject: the entity is looked up from the game's saved link,
// and an empty link gives -1.
void TGObjectManager::SavedObjectChanged() {
    const TBrnObjRef saved = gameObject().GetLink(TTGame::GameSavedObject);
    savedEntity = saved.IsEmpty() || !GameParts() ? -1 : GameParts()->GetObject(saved);
}

// Falls back to the game's own empty object, so the result is an empty reference only when no game
// is there.
TBrnObjRef TGObjectManager::GetCurrentObject() const {
    const TBrnObjRef data = dataOf(currentEntity);
    if (!data.IsEmpty())
        return data;
    TBrennacGame* game = GameParts() ? GameParts()->GetGame() : nullptr;
    return game ? TBrnObjRef(game->GetEmptyObject()) : TBrnObjRef();
}

bool TGObjectManager::IsCurrentObjectEmpty() const {
    return currentEntity == -1 || isEmptyObject(dataOf(currentEntity));
}

bool TGObjectManager::IsCurrentObjectDetectable() const {
    const TBrnObjRef o = dataOf(currentEntity);
    if (currentEntity == -1 || o.IsEmpty())
        return false;
    // Buttons of type 0 are the one kind of existing element that does not count as detectable.
    return o.GetId().table != eTableButtons || o.GetInt(TTButton::ButtonType) != 0;
}

// Walkable means a walkable object that is no item, and only while the standard command is active
// and no item is picked. Otherwise a click is meant for the object itself.
bool TGObjectManager::IsCurrentObjectWalkable() const {
    const TBrnObjRef o = dataOf(currentEntity);
    if (o.GetId().table != eTableObjects || !o.GetBool(TTObject::ObjectIsWalkable) || o.GetBool(TTObject::ObjectIsItem))
        return false;
    const TBrnObjRef game = gameObject();
    const TBrnObjRef command = game.GetLink(TTGame::GameActiveCommand);
    return !command.IsEmpty() && TTButton(command).IsStandardCommand() && !game.GetBool(TTGame::GameUsedItemPicked);
}

// Joins command, item, conjunction and object name. With "Use", "key", "with" and "door" the steps
// give "Use ", then "Use key with ", then "Use key with door". Menus start with an empty text, but
// the hook below still runs for them.
wxString TGObjectManager::GetActionText() const {
    wxString text;
    if (!sceneIsMenu()) {
        const TBrnObjRef game = gameObject();
        const TBrnObjRef command = game.GetLink(TTGame::GameActiveCommand);
        if (!command.IsEmpty())
            text += TTButton(command).GetLanguageName();
        if (!text.empty())
            text += L" ";
        const TBrnObjRef item = game.GetLink(TTGame::GameUsedItem);
        if (!item.IsEmpty() && !command.IsEmpty()) {
            const wxString conjunction = TTButton(command).GetLanguageConjunctionName();
            // A command without a conjunction leaves the item out of the text.
            if (!conjunction.empty())
                text += TTObject(item).GetLanguageName() + L" " + conjunction + L" ";
        }
        // A saved object takes precedence, so the text keeps naming it while the mouse is over
        // something else. Buttons add no name.
        const int named = savedEntity != -1 ? savedEntity : currentEntity;
        const TBrnObjRef object = dataOf(named);
        if (object.GetId().table == eTableCharacters)
            text += TTText(object.GetLink(TTCharacter::CharacterName)).GetTextString();
        else if (object.GetId().table == eTableObjects)
            text += TTText(object.GetLink(TTObject::ObjectName)).GetTextString();
    }
    const wxString& hook = TextScriptNames().actionText;
    if (!hook.empty()) {
        LuaDebugName("GetActionTextHook");
        TArgument position, built, result;
        result.SetType(eArgString);
        position.Set(GameParts() ? GameParts()->GetMousePos() : wxPoint(0, 0));
        built.Set(text);
        std::vector<TArgument*> in{&position, &built}, out{&result};
        const std::string name = hook.mb_str();
        std::string error;
        // On success the hook's result replaces the whole text; on failure the text built above is
        // kept.
        if (LuaExecuteFunctionQuietly(name, in, out, error)) {
            text = result.GetString();
        } else if (g_failedActionTextHook != name) {
            // Drawn every frame: one line per registered name, not per frame.
            g_failedActionTextHook = name;
            BRN_LOG(wxLOG_Error, L"The action text hook '%s' failed: %s", hook, wxString(error));
        }
    }
    return text;
}

namespace {

// Passes the service calls on to the one manager. It has no state of its own, so direct and
// service calls see the same current and saved entity.
class TObjectManagerImpl : public TObjectManagerService {
public:
    bool IsCurrentObjectDetectable() override { return ObjectManager().IsCurrentObjectDetectable(); }
    wxString GetActionText() override { return ObjectManager().GetActionText(); }
    void MouseMove(int entity) override { ObjectManager().MouseMove(entity); }
    void HandleEvent(int event) override { ObjectManager().HandleEvent(event); }
    bool IsCurrentObjectEmpty() override { return ObjectManager().IsCurrentObjectEmpty(); }
    bool IsCurrentObjectWalkable() override { return ObjectManager().IsCurrentObjectWalkable(); }
    void RemoveItem(bool onlyPicked) override { ObjectManager().RemoveItem(onlyPicked); }
    void ResetCurrentObject() override { ObjectManager().ResetCurrentObject(); }
    void ResetEventInfo() override { ObjectManager().ResetEventInfo(); }
    void SavedObjectChanged() override { ObjectManager().SavedObjectChanged(); }
    void SetItem(const TBrnObjRef& item, bool picked) override { ObjectManager().SetItem(item, picked); }
    int GetCurrentEntity() override { return ObjectManager().GetCurrentEntity(); }
    void NotifyObjectRemoved(int entity) override { ObjectManager().NotifyObjectRemoved(entity); }
    // Hands out a pointer to the list itself, not a copy, and null when there is none. Callers
    // that run behaviours have to copy it first, as RunEvent does.
    std::vector<void*>* EntityBehaviours(int entity, TBehaviourKind kind) override {
        if (kind == eCharacterBehaviour) {
            TRuntimeCharacter* character = characterOf(entity);
            return character ? &character->behaviours : nullptr;
        }
        if (kind == eButtonBehaviour)
            return ButtonEntityBehaviours(entity);
        return kind == eObjectBehaviour ? ObjectEntityBehaviours(entity) : nullptr;
    }
};

TObjectManagerImpl objectService;

}  // namespace

void InstallObjectManager() {
    // The service table is copied, changed in one field and set again, so services registered
    // earlier stay in place. The pointer stays valid because objectService is a static object.
    TRuntimeServices services = Runtime();
    services.objects = &objectService;
    SetRuntimeServices(services);
}
