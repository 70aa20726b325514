// Objects under the mouse and what the player does with them.
#include "player/objectManager.h"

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
#include "player/control/gameControl.h"
#include "player/control/runtimeServices.h"
#include "player/objectRuntime.h"

namespace {

// Turns mouse movement and input events on entities into actions, walks and changes of item or
// command. MouseMove sends leave and enter events, HandleEvent packs the game's command and held
// item into a TGEventInfo, and both end in ExecuteEvent. There GetActionsToTest maps the event to
// action types, ExecuteMatchingAction runs or postpones the first match, and the remaining steps
// pick up an item, send the character or reset the command. The entity under the mouse is kept
// both as currentEntity and as the game's GameCurrentObject link, which have to change together.
constexpr int kButtonUseOnCurrentCharacter = 613;

}  // namespace

// Writes only what the command decides, so info must arrive with usable defaults: a ButtonUse
// value without a case leaves it untouched.
void TGObjectManager::GetDetectInfo(TGDetectInfo& info, const TBrnObjRef& command, int characterEntity) {
    if (command.IsEmpty()) {
        info.testAreas = true;
        info.testFrames = false;
        return;
    }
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
        // Returns past the exclusion below, so excludedEntity keeps the caller's value.
        info.testAreas = true;
        info.testFrames = false;
        return;
    default: return;
    }
    // The overload below passes -1 when there is no current character, and that is then what gets
    // stored.
    if (!command.GetBool(kButtonUseOnCurrentCharacter))
        info.excludedEntity = characterEntity;
}

void TGObjectManager::GetDetectInfo(TGDetectInfo& info) {
    if (!g_pGameControl) {
        GetDetectInfo(info, TBrnObjRef(), -1);
        return;
    }
    const TBrnObjRef command = g_pGameControl->GetGameObject().GetLink(TTGame::GameActiveCommand);
    const TRuntimeCharacter* character = g_pGameControl->GetCurrentCharacter();
    GetDetectInfo(info, command, character ? character->GetEntity() : -1);
}

// ---- interactions

namespace {

constexpr int kCharacterScene = 503;
constexpr int kCharacterPosition = 512;
constexpr int kCharacterActions = 280;
constexpr int kCharacterName = 271;
constexpr int kCharacterDestinationObject = 515;
constexpr int kObjectActions = 172;
constexpr int kObjectIsItem = 350;
constexpr int kObjectIsWalkable = 384;
constexpr int kObjectNameText = 251;
constexpr int kButtonType = 297;
constexpr int kButtonCommandType = 612;
constexpr int kButtonDraggable = 567;
constexpr int kButtonGroup = 584;
constexpr int kButtonActions = 455;
constexpr int kInterfaceActiveCommand = 607;
constexpr int kInterfaceStandardCommand = 298;
constexpr int kInterfaceItemsScrollPosition = 609;
constexpr int kInterfaceScrollStepSize = 138;

enum { eTableCharacters = 0, eTableButtons = 2, eTableObjects = 6 };

TBrnObjRef gameObject() { return g_pGameControl ? g_pGameControl->GetGameObject() : TBrnObjRef(); }

bool sceneIsMenu() {
    const TRunningScene* scene = g_pGameControl ? g_pGameControl->GetScene() : nullptr;
    return scene && scene->IsMenu();
}

// The current character when it stands on the current scene.
TRuntimeCharacter* eventCharacter() {
    if (!g_pGameControl)
        return nullptr;
    TRuntimeCharacter* c = g_pGameControl->GetCurrentCharacter();
    const TRunningScene* scene = g_pGameControl->GetScene();
    // A character whose scene link names another scene is not passed on, so an event here can
    // neither send it walking nor count as reached by it.
    if (!c || !scene || scene->GetObject().IsEmpty() || c->object.GetLink(kCharacterScene) != scene->GetObject())
        return nullptr;
    return c;
}

// A negative entity, or one without an object, gives an empty reference, so callers may pass
// currentEntity without testing it for -1.
TBrnObjRef dataOf(int entity) {
    TBrennacObject* o = entity >= 0 ? EObj(entity) : nullptr;
    return o ? TBrnObjRef(o) : TBrnObjRef();
}

// A reference can be set and still stand for no object: an id number of -1 counts as empty too.
bool isEmptyObject(const TBrnObjRef& o) { return o.IsEmpty() || o.GetId().nr == -1; }

// Stored order matters, since the first matching action wins in ExecuteMatchingAction. An object
// of another table leaves the list empty.
void actionList(const TBrnObjRef& object, TBList& list) {
    list.clear();
    switch (object.GetId().table) {
    case eTableButtons: object.GetLinks(kButtonActions, eOrderStored, list); break;
    case eTableCharacters: object.GetLinks(kCharacterActions, eOrderStored, list); break;
    case eTableObjects: object.GetLinks(kObjectActions, eOrderStored, list); break;
    default: break;
    }
}

// An equal command is enough only when its button type is 3 or 6. With another type, say 4, the
// command has to be listed in the action command's group. An empty command on either side matches
// nothing.
bool commandMatches(const TBrnObjRef& actionCommand, const TBrnObjRef& command) {
    if (actionCommand.IsEmpty() || command.IsEmpty())
        return false;
    const int type = actionCommand.GetInt(kButtonType);
    if ((type == 3 || type == 6) && actionCommand == command)
        return true;
    TBList group;
    actionCommand.GetLinks(kButtonGroup, eOrderStored, group);
    for (TBrennacObject* o : group)
        if (o == command.GetObjectPointer())
            return true;
    return false;
}

bool isImmediate(int type) { return TTAction::IsImmediateExecutionType(static_cast<TypeActionExecution>(type)); }

}  // namespace

TGObjectManager& ObjectManager() {
    static TGObjectManager manager;
    return manager;
}

void TGObjectManager::MouseMove(int entity) {
    // Enter and leave events run once per change of entity, not once per mouse move.
    if (entity == currentEntity)
        return;
    TBrnObjRef game = gameObject();
    // The leave event runs while currentEntity still names the old entity, and before the new
    // one's enter event. An entity whose object is gone gets none.
    if (currentEntity != -1 && !dataOf(currentEntity).IsEmpty()) {
        TGEventInfo leave(6, TBrnObjRef(), TBrnObjRef(), false, eventCharacter());
        ExecuteEvent(currentEntity, leave);
    }
    if (entity == -1) {
        currentEntity = -1;
        game.SetLink(TTGame::GameCurrentObject, TBrnObjRef(), true);
        return;
    }
    TGEventInfo enter(5, TBrnObjRef(), TBrnObjRef(), false, eventCharacter());
    ExecuteEvent(entity, enter);
    // Set only after the enter event, so code reached from that event still sees the previous
    // entity.
    currentEntity = entity;
    const TBrnObjRef data = dataOf(entity);
    game.SetLink(TTGame::GameCurrentObject, isEmptyObject(data) ? TBrnObjRef() : data, true);
}

void TGObjectManager::HandleEvent(int event) {
    const TBrnObjRef game = gameObject();
    // Command, item and picked flag are read once here. ExecuteEvent goes on with this copy even
    // when an action changes the game's links.
    TGEventInfo info(event, game.GetLink(TTGame::GameActiveCommand), game.GetLink(TTGame::GameUsedItem),
                     game.GetBool(TTGame::GameUsedItemPicked), eventCharacter());
    if (currentEntity != -1)
        ExecuteEvent(currentEntity, info);
}

// Works in stages: a button's own effect, the object's actions, a retry as event 1, the held
// item's actions, then the consequences. Each search resets executed and pending, so the later
// stages judge by the last search that ran.
void TGObjectManager::ExecuteEvent(int entity, TGEventInfo& info) {
    TBrnObjRef object = dataOf(entity);
    if (entity == -1 || isEmptyObject(object))
        return;
    bool immediately = false, scrolled = false, isItem = false, commandLike = true;
    const bool click = info.event == 1 || info.event == 3 || info.event == 4;
    if (object.GetId().table == eTableButtons) {
        const int type = object.GetInt(kButtonType);
        // Types 1 and 2 scroll the parent interface: from position 4 with step 2, type 1 gives 2
        // and type 2 gives 6. Only enter and leave (5 and 6) go on to the button's actions.
        if (type == 1 || type == 2) {
            if (click) {
                TBrnObjRef iface = object.GetParent();
                const int step = iface.GetInt(kInterfaceScrollStepSize);
                const int pos = iface.GetInt(kInterfaceItemsScrollPosition);
                iface.SetValue(kInterfaceItemsScrollPosition, type == 1 ? pos - step : pos + step, eSendChanged);
                scrolled = true;
            }
            if (info.event != 5 && info.event != 6)
                return;
        }
        // Done before commandBefore is read, so that what follows from this link is not mistaken
        // for a change made by an action.
        if (type == 3 && click)
            object.GetParent().SetLink(kInterfaceActiveCommand, object, true);
        // These two types stay out of the command logic: commandLike false skips the held item's
        // actions and everything after them.
        if (type == 4 || type == 0) {
            commandLike = false;
            immediately = true;
        }
    } else if (object.GetId().table == eTableObjects && object.GetBool(kObjectIsItem)) {
        // Nobody has to walk to an item: immediately makes GetActionsToTest set reached.
        isItem = true;
        immediately = true;
    }
    TGActionInfo result;
    std::vector<int> types;
    GetActionsToTest(entity, info, types, result, immediately);

    TBrnObjRef game = gameObject();
    const TBrnObjRef commandBefore = game.GetLink(TTGame::GameActiveCommand);
    TBList actions;
    actionList(object, actions);
    ExecuteMatchingAction(entity, actions, types, info, result, immediately);
    // Events 3 and 4 that find nothing are tried again as event 1. types is emptied because
    // GetActionsToTest appends to it. That call also sets commentOnFailure and sendCharacter anew,
    // so the outcome is judged as event 1, while info.event keeps the original number for
    // SaveEventInfo.
    if (!result.executed && !result.pending && (info.event == 3 || info.event == 4)) {
        TGEventInfo retry(1, info.command, info.item, info.itemPicked, info.character);
        types.clear();
        GetActionsToTest(entity, retry, types, result, immediately);
        ExecuteMatchingAction(entity, actions, types, retry, result, immediately);
    }
    if (!result.executed && !result.pending && !info.item.IsEmpty() && !scrolled && commandLike) {
        // The held item's own actions whose fixture is the clicked object.
        std::vector<int> translated;
        // With itemPicked set, event 1 has types 7, 3, 25, 20, 26, which become 27, 25, 28, 26.
        // Without it, 7, 11, 21, 19, 22 become 23, 21, 24, 22. Types without a case add nothing,
        // so an event that has none of the four skips this search.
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
            info.item.GetLinks(kObjectActions, eOrderStored, itemActions);
            // The clicked object takes the item's place because ExecuteMatchingAction compares
            // fixtures with info.item.
            TGEventInfo swapped(info.event, info.command, object, info.itemPicked, info.character);
            ExecuteMatchingAction(entity, itemActions, translated, swapped, result, immediately);
        }
    }
    if (!commandLike || scrolled || sceneIsMenu())
        return;
    // Takes up the clicked item when no action ran and none is held. The return matters: for an
    // item that is not dragged, the code below could clear GameUsedItem again at once.
    if (isItem && !result.executed && info.item.IsEmpty() && click) {
        const bool dragged = game.GetBool(TTGame::GameDraggableItems) && info.command.GetBool(kButtonDraggable);
        const int commandType = info.command.GetInt(kButtonCommandType);
        if (commandType == 1 || commandType == 2 || dragged) {
            game.SetLink(TTGame::GameUsedItem, object, true);
            game.SetValue(TTGame::GameUsedItemPicked, dragged, eSendChanged);
            return;
        }
    }
    if (object.GetId().table == eTableButtons)
        return;
    // Covers a pending action as well as no match at all: from a distance event 1 leaves
    // commentOnFailure false, so the character is sent even if it will find nothing to do. Without
    // a character nothing is saved.
    if (!result.executed && !result.commentOnFailure && result.sendCharacter && !result.reached && info.character &&
        object.GetId().table != eTableCharacters) {
        // The character walks there and runs the interaction on arrival.
        info.character->object.SetLink(kCharacterDestinationObject, object, true);
        SaveEventInfo(info.event);
    }
    // A command that changed while the actions were handled is kept; the reset below would undo
    // the change.
    if (game.GetLink(TTGame::GameActiveCommand) != commandBefore)
        return;
    // executed alone is not enough. An immediate type run from a distance clears sendCharacter,
    // and a behaviour setting of 0 does not set it; command and held item then stay as they are.
    const bool failed = !result.executed && result.commentOnFailure;
    const bool done = result.executed && result.sendCharacter;
    if (!failed && !done)
        return;
    // An item that was not picked up is released after one finished interaction. A picked one goes
    // only with the reset below.
    if (!info.itemPicked && !game.GetLink(TTGame::GameUsedItem).IsEmpty())
        game.SetLink(TTGame::GameUsedItem, TBrnObjRef(), true);
    const int behaviour = game.GetInt(TTGame::GameCommandBehaviour);
    // Behaviour 0 resets after success and failure, 2 only after success, and other values not at
    // all. After a failure anyObjectFixture also holds the reset back.
    const bool reset = result.executed ? (behaviour == 0 || behaviour == 2) : (behaviour == 0 && !result.anyObjectFixture);
    if (reset && !info.command.IsEmpty()) {
        TBrnObjRef iface = info.command.GetParent();
        // The command's own parent supplies the standard command to return to.
        iface.SetLink(kInterfaceActiveCommand, iface.GetLink(kInterfaceStandardCommand), true);
        if (info.itemPicked) {
            game.SetLink(TTGame::GameUsedItem, TBrnObjRef(), true);
            game.SetValue(TTGame::GameUsedItemPicked, false, eSendChanged);
        }
    }
}

// Appends to types without clearing it. reached is only ever turned on here, so a second call with
// the same result keeps an earlier true, while the three flags in the first line start over.
void TGObjectManager::GetActionsToTest(int entity, TGEventInfo& info, std::vector<int>& types, TGActionInfo& result,
                                       bool immediately) {
    result.commentOnFailure = result.itemDropped = result.sendCharacter = false;
    // Without a character only an immediate target counts as reached; an action of another type is
    // then left pending or passed over instead of run.
    if (immediately || (info.character && IsReached(entity, info.character)))
        result.reached = true;
    const TBrnObjRef game = gameObject();
    const bool menu = sceneIsMenu();
    // Any nonzero setting lets the character be sent. In a menu the setting is ignored.
    auto behaviour = [&](int field) {
        if (!menu && game.GetInt(field) != 0)
            result.sendCharacter = true;
    };
    switch (info.event) {
    case 1:
        // 7 is tested whatever is held, and in a menu it is the only type. The others depend on
        // the item: 10 and 18 with none, the next four with one not picked up, the last four with
        // a picked one.
        types.push_back(7);
        if (!menu) {
            if (info.item.IsEmpty())
                types.insert(types.end(), {10, 18});
            else if (!info.itemPicked)
                types.insert(types.end(), {11, 21, 19, 22});
            else
                types.insert(types.end(), {3, 25, 20, 26});
            behaviour(TTGame::GameLeftClickBehaviour);
            // A failure is commented only on the spot. From a distance this stays false, which
            // lets ExecuteEvent send the character first.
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
    // A standard command turns failure comments off unless the game setting allows them or an item
    // is held outside a menu. With any other command only a menu turns them off.
    const bool standard = !info.command.IsEmpty() && TTButton(info.command).IsStandardCommand();
    if (!game.GetBool(TTGame::GameCommentWithStandardCommand) && standard) {
        if (info.item.IsEmpty() || menu)
            result.commentOnFailure = false;
    } else if (menu) {
        result.commentOnFailure = false;
    }
}

// Actions form the outer loop, so stored order beats the order of types: an early action matching
// the last type wins over a later action matching the first. At most one action is started per
// call.
void TGObjectManager::ExecuteMatchingAction(int, TBList& actions, std::vector<int>& types, const TGEventInfo& info,
                                            TGActionInfo& result, bool) {
    result.executed = result.pending = false;
    for (TBrennacObject* a : actions) {
        const TTAction action{TBrnObjRef(a)};
        const int t0 = action.GetTypeAction();
        const TBrnObjRef fixture = action.GetFixture();
        const bool any = fixture.IsAnyObject();
        // A fixture fits when it is the any-object mark or equals the held item. An otherwise
        // empty fixture does not fit, even when nothing is held.
        const bool fits = any || (!fixture.IsEmpty() && fixture == info.item);
        const bool emptyFixture = fixture.IsEmpty() && !any;
        const TBrnObjRef command = action.GetCommand();
        for (int t : types) {
            bool match = false;
            switch (t) {
            case 3: case 20: case 25: case 26: case 27: case 28: match = t0 == t && fits; break;
            // 10 and 11 both look for stored type 6, and 18 and 19 for stored type 17; the number
            // only says whether the fixture must be empty or must fit. With nothing held, 10
            // accepts a type 6 action that has no fixture and a matching command.
            case 10: match = t0 == 6 && emptyFixture && commandMatches(command, info.command); break;
            case 11: match = t0 == 6 && fits && commandMatches(command, info.command); break;
            case 18: match = t0 == 17 && emptyFixture && commandMatches(command, info.command); break;
            case 19: match = t0 == 17 && fits && commandMatches(command, info.command); break;
            case 21: case 22: case 23: case 24: match = t0 == t && fits && commandMatches(command, info.command); break;
            default: match = t0 == t; break;
            }
            if (!match)
                continue;
            if (any && t >= 21 && t <= 28)
                result.anyObjectFixture = true;
            result.matchedType = t0;
            // A reached target runs the action. From a distance an immediate type runs too, and
            // clearing sendCharacter keeps anyone from walking for it. Other types become pending,
            // which ends the search and stops ExecuteEvent from trying the retry or the item's
            // actions.
            if (result.reached) {
                result.executed = true;
            } else if (isImmediate(t)) {
                result.executed = true;
                result.sendCharacter = false;
            } else if (!any) {
                result.pending = true;
            } else {
                break;  // an any-object action waits for nobody: the next action
            }
            if (result.executed)
                Runtime().actions->AddRunningAction(action);
            return;
        }
    }
}

// True also when there is nowhere to walk: no character, a negative entity, or an entity without
// EWalkPosition. Otherwise the two positions must be exactly equal; being near is not enough.
bool TGObjectManager::IsReached(int entity, const TRuntimeCharacter* character) const {
    if (!character || entity < 0)
        return true;
    // Characters reaching characters belong to the characters' own walking.
    if (dataOf(entity).GetId().table == eTableCharacters)
        return true;
    const EWalkPosition* walk = EE()->FGet<EWalkPosition>(static_cast<uint32_t>(entity));
    return !walk || walk->position == character->object.GetPoint(kCharacterPosition);
}

// Copies the game's present command and item, so that later changes to either do not alter the
// interaction saved for the arrival.
void TGObjectManager::SaveEventInfo(int event) {
    TBrnObjRef game = gameObject();
    game.SetLink(TTGame::GameDestinationCommand, game.GetLink(TTGame::GameActiveCommand), true);
    game.SetLink(TTGame::GameDestinationItem, game.GetLink(TTGame::GameUsedItem), true);
    game.SetValue(TTGame::GameDestinationItemPicked, game.GetBool(TTGame::GameUsedItemPicked), eSendNever);
    game.SetValue(TTGame::GameDestinationEvent, event, eSendNever);
}

// Unlike MouseMove with -1, this sends no leave event to the old entity.
void TGObjectManager::ResetCurrentObject() {
    currentEntity = -1;
    gameObject().SetLink(TTGame::GameCurrentObject, TBrnObjRef(), true);
}

void TGObjectManager::NotifyObjectRemoved(int) {
    // Any removal forgets both: the entity may be reused by the next one.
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

// Drops the held item only; the active command stays.
void TGObjectManager::ResetEventInfo() {
    TBrnObjRef game = gameObject();
    game.SetLink(TTGame::GameUsedItem, TBrnObjRef(), true);
    game.SetValue(TTGame::GameUsedItemPicked, false, eSendChanged);
}

bool TGObjectManager::IsCurrentObjectEmpty() const { return currentEntity == -1 || isEmptyObject(dataOf(currentEntity)); }

bool TGObjectManager::IsCurrentObjectDetectable() const {
    const TBrnObjRef o = dataOf(currentEntity);
    if (currentEntity == -1 || o.IsEmpty())
        return false;
    // A button of type 0 does not count as detectable, while objects of other tables do.
    return o.GetId().table != eTableButtons || o.GetInt(kButtonType) != 0;
}

// An item is not walkable even when flagged so. The active command must be a standard one and no
// item may be picked; otherwise the object is a target for the command or item and not ground.
bool TGObjectManager::IsCurrentObjectWalkable() const {
    const TBrnObjRef o = dataOf(currentEntity);
    if (o.GetId().table != eTableObjects || !o.GetBool(kObjectIsWalkable) || o.GetBool(kObjectIsItem))
        return false;
    const TBrnObjRef game = gameObject();
    const TBrnObjRef command = game.GetLink(TTGame::GameActiveCommand);
    return !command.IsEmpty() && TTButton(command).IsStandardCommand() && !game.GetBool(TTGame::GameUsedItemPicked);
}

// Joins command, item, conjunction and object name: "Use", "key", "with" and "door" give "Use key
// with door". The item appears only if the command has a conjunction. In a menu the text stays
// empty, but the script hook is still called.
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
            if (!conjunction.empty())
                text += TTObject(item).GetLanguageName() + L" " + conjunction + L" ";
        }
        // A saved entity is named in preference to the one under the mouse.
        const int named = savedEntity != -1 ? savedEntity : currentEntity;
        const TBrnObjRef object = dataOf(named);
        if (object.GetId().table == eTableCharacters)
            text += TTText(object.GetLink(kCharacterName)).GetTextString();
        else if (object.GetId().table == eTableObjects)
            text += TTText(object.GetLink(kObjectNameText)).GetTextString();
    }
    const wxString& hook = TextScriptNames().actionText;
    if (!hook.empty()) {
        LuaDebugName("GetActionTextHook");
        TArgument position, built, result;
        result.SetType(eArgString);
        position.Set(g_pGameControl ? g_pGameControl->GetMousePos() : wxPoint(0, 0));
        built.Set(text);
        std::vector<TArgument*> in{&position, &built}, out{&result};
        // The hook's string replaces the text only when the call succeeds, even if that string is
        // empty.
        if (LuaExecuteFunction(hook.mb_str(), in, out))
            text = result.GetString();
    }
    return text;
}

namespace {

// Keeps no state of its own, so calls through the service and direct calls to ObjectManager see
// the same entity.
class TObjectManagerImpl : public TObjectManagerService {
public:
    bool IsCurrentObjectDetectable() override { return ObjectManager().IsCurrentObjectDetectable(); }
    wxString GetActionText() override { return ObjectManager().GetActionText(); }
    void MouseMove(int entity) override { ObjectManager().MouseMove(entity); }
    void HandleEvent(int event) override { ObjectManager().HandleEvent(event); }
    bool IsCurrentObjectEmpty() override { return ObjectManager().IsCurrentObjectEmpty(); }
    bool IsCurrentObjectWalkable() override { return ObjectManager().IsCurrentObjectWalkable(); }
    void ResetCurrentObject() override { ObjectManager().ResetCurrentObject(); }
    void ResetEventInfo() override { ObjectManager().ResetEventInfo(); }
    int GetCurrentEntity() override { return ObjectManager().GetCurrentEntity(); }
    std::vector<void*>* EntityBehaviours(int entity, TBehaviourKind kind) override {
        // Other kinds give null and not an empty list, so a caller has to test the result.
        return kind == eObjectBehaviour ? ObjectEntityBehaviours(entity) : nullptr;
    }
};

TObjectManagerImpl objectService;

}  // namespace

void InstallObjectManager() {
    // Starts from a copy of the installed set, because SetRuntimeServices puts a default into each
    // slot that is null. objectService has static storage, so the pointer stays valid.
    TRuntimeServices services = Runtime();
    services.objects = &objectService;
    SetRuntimeServices(services);
}
