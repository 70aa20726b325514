// Interactions with scene objects: which action a mouse event starts, in
// which order, and what waits for the character.
#include "player/control/control_fixture.h"
#include "data/schema/action.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "player/object/objectManager.h"
#include "player/scene/sceneEvth.h"
#include "player/scene/sceneGame.h"
#include "script/playercommands.h"
#include "testutil/capturedlog.h"
#include "player/components/components.h"

using namespace controltest;

namespace {

// The fake runtime's scene is replaced by a real THScene, so that scene objects get entities that
// the mouse calls can be given. Build relies on this when it casts the shown scene to TGScene.
struct SceneRuntime : FakeRuntime {
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<THScene>(); }
};

// The type becomes ActionExecutionType, the number that GetActionsToTest lists for a mouse event,
// and the name comes back in the recorder as "run " plus the name. Child elements go in extra:
// link("ActionFixture", 2, 6) makes object 2 of table 6 the fixture.
std::string Act(int id, const std::string& name, int type, const std::string& extra = "") {
    return "<Action id=\"" + std::to_string(id) + "\" name=\"" + name + "\" ActionExecutionType=\"" +
           std::to_string(type) + "\">" + extra + "</Action>";
}

class Interaction : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        sceneRuntime.Install();
        // ObjectManager() hands out one shared manager that outlives a test. Assigning a fresh one
        // drops the current and saved entity numbers, which would mean nothing in the next test's
        // scene.
        ObjectManager() = TGObjectManager();
    }
    void TearDown() override {
        ObjectManager() = TGObjectManager();
        ControlTest::TearDown();
    }
    // Objects 0 (Door), 1 (Box), 2 (Key, an item) on one scene; their
    // action lists and the actions are given.
    void Build(const std::vector<int>& door, const std::vector<int>& box, const std::vector<int>& key,
               const std::string& actions) {
        // The hero starts in scene 1 (Away) while scene 0 (Room) is the one shown, so no hero
        // stands where the clicks happen. The key is not linked to the room: it can be held as an
        // item but has no place in the scene, so tests ask for the entities of objects 0 and 1
        // only.
        Project p = HeroProject();
        p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 1, 4) +
                   "</Character></Characters>\n"
                   "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
                   links("SceneObjects", {0, 1}, 6, true) +
                   "</Scene><Scene id=\"1\" name=\"Away\"/></Scenes>\n"
                   "<Buttons tableId=\"2\"><Button id=\"0\" name=\"Use\" ButtonType=\"3\"/></Buttons>\n"
                   "<Objects tableId=\"6\">"
                   "<Object id=\"0\" order=\"0\" name=\"Door\">" +
                   links("ObjectActions", door, 7) +
                   "</Object>"
                   "<Object id=\"1\" order=\"1\" name=\"Box\">" +
                   links("ObjectActions", box, 7) +
                   "</Object>"
                   "<Object id=\"2\" order=\"2\" name=\"Key\" ObjectIsItem=\"T\">" +
                   links("ObjectActions", key, 7) + "</Object></Objects>\n<Actions tableId=\"7\">" + actions +
                   "</Actions>\n";
        ASSERT_TRUE(Load(p));
        control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
        scene = dynamic_cast<TGScene*>(control->GetScene());
        ASSERT_NE(scene, nullptr);
        // Loading and showing the scene may leave calls in the recorder; they are cleared so that
        // a test sees only what its own mouse events caused.
        recorder.calls.clear();
    }
    int Entity(int object) { return scene->GetObject(Object(eObjects, object)); }
    std::vector<std::string> Runs() const { return Calls("run "); }
    // Borrowed from the control, which holds the running scene. It is valid for the scene that
    // Build showed and has to be fetched again if another one is shown.
    TGScene* scene = nullptr;
    SceneRuntime sceneRuntime;
};

TEST_F(Interaction, ListOrderDecidesFirstAndOnlyImmediateActionsStartWithoutACharacter) {
    // Door: a double click action, a left click after walking, two immediate
    // left clicks. Box: a right click after walking.
    Build({0, 1, 2, 3}, {4}, {},
          Act(0, "Double", 12) + Act(1, "Walk", 15) + Act(2, "First", 7) + Act(3, "Second", 7) + Act(4, "Right", 0));
    // A left click without an item tests the types 7, 10 and 18, so Double (12) and Walk (15) drop
    // out. First and Second both have type 7; the list's order picks First, and the search ends
    // there, so Second does not run.
    ObjectManager().MouseMove(Entity(0));
    ObjectManager().HandleEvent(1);
    EXPECT_EQ(Runs(), std::vector<std::string>{"run First"});
    // A right click on the box matches an action that waits for the walk.
    recorder.calls.clear();
    ObjectManager().MouseMove(Entity(1));
    // The two steps are called by hand here, because the result they fill in is what tells a
    // waiting action from one that has run, and the recorder alone cannot show that.
    TGEventInfo info(2, TBrnObjRef(), TBrnObjRef(), false, nullptr);
    TGActionInfo result;
    std::vector<int> types;
    ObjectManager().GetActionsToTest(Entity(1), info, types, result, false);
    EXPECT_EQ(types, (std::vector<int>{0, 16}));
    TBList actions;
    Object(eObjects, 1).GetLinks(172, eOrderStored, actions);
    ObjectManager().ExecuteMatchingAction(Entity(1), actions, types, info, result, false);
    // The action has type 0, the first of the two tested. It matches but has to wait for the walk,
    // so it is marked pending and not executed, and nothing reaches the recorder.
    EXPECT_TRUE(result.pending);
    EXPECT_FALSE(result.executed);
    EXPECT_EQ(Runs(), std::vector<std::string>{});
}

// Entity -1 stands for nothing under the cursor, so the last move only leaves the box. The four
// runs show that each leave comes before the next enter, and that reporting the same entity twice
// starts nothing.
TEST_F(Interaction, LeaveRunsBeforeEnterAndTheCurrentObjectFollows) {
    Build({0, 1}, {2, 3}, {},
          Act(0, "EnterDoor", 1) + Act(1, "LeaveDoor", 2) + Act(2, "EnterBox", 1) + Act(3, "LeaveBox", 2));
    ObjectManager().MouseMove(Entity(0));
    ObjectManager().MouseMove(Entity(0));  // reported again: nothing
    ObjectManager().MouseMove(Entity(1));
    ObjectManager().MouseMove(-1);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"run EnterDoor", "run LeaveDoor", "run EnterBox", "run LeaveBox"}));
    EXPECT_TRUE(control->GetGameObject().GetLink(TTGame::GameCurrentObject).IsEmpty());
    EXPECT_TRUE(ObjectManager().IsCurrentObjectEmpty());
}

// A click with a picked item tests 25 and 20 among others. AnyDrop (25) comes first in the door's
// list and fits any item, yet it is passed over without ending the search, and KeyDrop (20), whose
// fixture is the held key, runs.
TEST_F(Interaction, AnAnyObjectActionAfterWalkingGivesWayToTheNextAction) {
    // With a picked item: the any-object drop action (after walking) does not
    // count, the immediate drop of this very item does.
    Build({0, 1}, {}, {}, Act(0, "AnyDrop", 25) + Act(1, "KeyDrop", 20, link("ActionFixture", 2, 6)));
    TBrnObjRef any = Object(eActions, 0);
    ASSERT_TRUE(any.SetLinkAnyObject(TTAction::ActionFixture, false));
    TBrnObjRef game = control->GetGameObject();
    game.SetLink(TTGame::GameUsedItem, Object(eObjects, 2), false);
    // The picked flag selects the drop types: with the item set but the flag off, a left click
    // would test 7, 11, 21, 19 and 22, and neither 25 nor 20 is among them.
    game.SetValue(TTGame::GameUsedItemPicked, true, eSendNever);
    ObjectManager().MouseMove(Entity(0));
    ObjectManager().HandleEvent(1);
    EXPECT_EQ(Runs(), std::vector<std::string>{"run KeyDrop"});
}

// The door's own list is empty, so the run can only come from the key's list. There the roles are
// swapped: the action belongs to the held item and its fixture must be the clicked object, which
// is why the same click on the box starts nothing.
TEST_F(Interaction, TheHeldItemsOwnActionMatchesWhenTheObjectHasNone) {
    // Use (command) key with door: the door has no action, the key's own
    // immediate combined action with the door as fixture runs.
    Build({}, {}, {0}, Act(0, "KeyOnDoor", 24, link("ActionFixture", 0, 6) + link("ActionCommand", 0, 2)));
    TBrnObjRef game = control->GetGameObject();
    game.SetLink(TTGame::GameActiveCommand, Object(eButtons, 0), false);
    game.SetLink(TTGame::GameUsedItem, Object(eObjects, 2), false);
    ObjectManager().MouseMove(Entity(0));
    ObjectManager().HandleEvent(1);
    EXPECT_EQ(Runs(), std::vector<std::string>{"run KeyOnDoor"});
    // Another object as fixture: nothing.
    recorder.calls.clear();
    ObjectManager().MouseMove(Entity(1));
    ObjectManager().HandleEvent(1);
    EXPECT_EQ(Runs(), std::vector<std::string>{});
}

// The vectors are compared as a whole, so the order of the types counts as well as their presence.
// With a left click the item changes the list and the picked flag changes it again. Event 0 gives
// an empty list.
TEST_F(Interaction, TypesToTestPerEventAndMenu) {
    Build({}, {}, {}, "");
    const TBrnObjRef item = Object(eObjects, 2);
    struct Case {
        int event;
        bool withItem, picked;
        std::vector<int> types;
    } cases[] = {
        {1, false, false, {7, 10, 18}},
        {1, true, false, {7, 11, 21, 19, 22}},
        {1, true, true, {7, 3, 25, 20, 26}},
        {2, false, false, {0, 16}},
        {3, false, false, {12, 13}},
        {4, false, false, {14, 15}},
        {5, false, false, {1}},
        {6, false, false, {2}},
        {7, false, false, {33, 34}},
        {8, false, false, {35}},
        {9, false, false, {36}},
        {0, false, false, {}},
    };
    for (const Case& c : cases) {
        TGEventInfo info(c.event, TBrnObjRef(), c.withItem ? item : TBrnObjRef(), c.picked, nullptr);
        TGActionInfo result;
        std::vector<int> types;
        ObjectManager().GetActionsToTest(Entity(0), info, types, result, false);
        EXPECT_EQ(types, c.types) << c.event << " " << c.withItem << c.picked;
        // Only a left click with a picked item counts as a drop.
        EXPECT_EQ(result.itemDropped, c.event == 1 && c.picked);
    }
    // On a menu only the immediate types are tested.
    Object(eScenes, 0).SetValue(292, true, eSendNever);
    // The types that need a walk fall away on a menu: a right click tests 0 and 16 elsewhere but
    // only 16 here. The left click keeps just 7 although an item is held, where the scene outside
    // a menu would add four more types.
    const std::pair<int, std::vector<int>> menu[] = {{1, {7}}, {2, {16}}, {3, {13}}, {4, {15}}, {7, {34}}, {5, {1}}};
    for (const auto& [event, expected] : menu) {
        TGEventInfo info(event, TBrnObjRef(), item, false, nullptr);
        TGActionInfo result;
        std::vector<int> types;
        ObjectManager().GetActionsToTest(Entity(0), info, types, result, false);
        EXPECT_EQ(types, expected) << "menu " << event;
        EXPECT_FALSE(result.sendCharacter);
    }
}

class ActionTextHook : public LuaControlTest {
protected:
    void SetUp() override {
        LuaControlTest::SetUp();
        sceneRuntime.Install();
        ObjectManager() = TGObjectManager();
    }
    void TearDown() override {
        // The registered name is kept outside the Lua state. Left in place, it would send the
        // action text of a later test to a function which that test's state does not have.
        TextScriptNames().actionText.clear();
        LuaControlTest::TearDown();
    }
    SceneRuntime sceneRuntime;
};

TEST_F(ActionTextHook, TheRegisteredLuaFunctionReplacesTheText) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    EXPECT_EQ(std::string(ObjectManager().GetActionText().mb_str()), "");
    // The chunk puts broken on its second line, which is why its error is looked for below as ":2:
    // no". Both functions are defined at once, so the later call only has to change the registered
    // name.
    ASSERT_TRUE(Run("function hook(pos, text) return 'at ' .. pos.x .. ',' .. pos.y .. ' [' .. text .. ']' end\n"
                    "function broken(pos, text) error('no') end\n"
                    "registerHookFunction('getActionText', 'hook')"));
    const wxPoint mouse = control->GetMousePos();
    EXPECT_EQ(std::string(ObjectManager().GetActionText().mb_str()),
              "at " + std::to_string(mouse.x) + "," + std::to_string(mouse.y) + " []");
    // A failing hook leaves the built text; drawn every frame, it is logged
    // once.
    ASSERT_TRUE(Run("registerHookFunction('getActionText', 'broken')"));
    CapturedLog log;
    for (int frame = 0; frame < 3; ++frame)
        EXPECT_EQ(std::string(ObjectManager().GetActionText().mb_str()), "");
    const std::string text = log.Text();
    const size_t first = text.find("action text hook 'broken' failed");
    EXPECT_NE(first, std::string::npos) << text;
    // The first and the last occurrence being the same position means the message stands in the
    // log once, although the text was asked for three times.
    EXPECT_EQ(first, text.rfind("action text hook 'broken' failed")) << text;
    EXPECT_EQ(text.find(":2: no"), text.rfind(":2: no")) << text;
}

}  // namespace

namespace {

// Stored interactions come from savegames: fields that name no event, no
// button or no object are logged and left out, never followed.
TEST_F(Interaction, AHostileStoredInteractionIsLoggedAndDropped) {
    // The door has a left click action, so a wrong event number that was taken for a click would
    // show up as "run Knock". Neither 77 nor -3 may start it.
    Build({0}, {}, {}, Act(0, "Knock", 7));
    TBrnObjRef game = control->GetGameObject();
    for (int event : {77, -3}) {
        CapturedLog log;
        game.SetValue(TTGame::GameDestinationEvent, event, eSendNever);
        ObjectManager().ObjectReached(Entity(0));
        EXPECT_TRUE(log.Contains("has no mouse event (" + std::to_string(event) + ")")) << log.Text();
    }
    EXPECT_EQ(Runs(), std::vector<std::string>{});
    // A command that is no button and an item that is no object are dropped;
    // the left click itself still runs.
    game.SetValue(TTGame::GameDestinationEvent, 1, eSendNever);
    // The message gives the table first and then the id: object 1 of table 6 appears as (6,1), and
    // scene 1 of table 4 as (4,1). Both links exist in the project, so it is their kind that is
    // refused and not a missing target.
    game.SetLink(TTGame::GameDestinationCommand, Object(eObjects, 1), false);
    game.SetLink(TTGame::GameDestinationItem, Object(eScenes, 1), false);
    CapturedLog log;
    ObjectManager().ObjectReached(Entity(0));
    ObjectManager().ObjectReached(-1);  // no entity: nothing
    EXPECT_TRUE(log.Contains("command (6,1) is no button")) << log.Text();
    EXPECT_TRUE(log.Contains("item (4,1) is no object")) << log.Text();
    EXPECT_EQ(Runs(), std::vector<std::string>{"run Knock"});
}

// EnterDoor is in the door's list but is not expected when the saved object is clicked: the door
// becomes the current object and gets its click without an enter action. Only leaving the box and
// the click itself run.
TEST_F(Interaction, TheSavedObjectIsClickedWhereverTheCursorIsAndRemovalForgetsBoth) {
    Build({0, 1, 2}, {3, 4}, {},
          Act(0, "EnterDoor", 1) + Act(1, "LeaveDoor", 2) + Act(2, "ClickDoor", 7) + Act(3, "EnterBox", 1) +
              Act(4, "LeaveBox", 2));
    TBrnObjRef game = control->GetGameObject();
    ObjectManager().MouseMove(Entity(0));
    ObjectManager().SaveCurrentObject();
    EXPECT_EQ(game.GetLink(TTGame::GameSavedObject), Object(eObjects, 0));
    ObjectManager().MouseMove(Entity(1));
    recorder.calls.clear();
    ObjectManager().ExecuteSavedObject();
    // The box is left first, then the door gets the left click.
    EXPECT_EQ(Runs(), (std::vector<std::string>{"run LeaveBox", "run ClickDoor"}));
    EXPECT_EQ(game.GetLink(TTGame::GameCurrentObject), Object(eObjects, 0));
    EXPECT_EQ(ObjectManager().GetCurrentEntity(), Entity(0));
    // Any removed element forgets both, whichever it was.
    ObjectManager().NotifyObjectRemoved(12345);
    EXPECT_EQ(ObjectManager().GetCurrentEntity(), -1);
    EXPECT_EQ(ObjectManager().savedEntity, -1);
    EXPECT_TRUE(game.GetLink(TTGame::GameSavedObject).IsEmpty());
    EXPECT_TRUE(game.GetLink(TTGame::GameCurrentObject).IsEmpty());
    // With no saved object the click does nothing.
    recorder.calls.clear();
    ObjectManager().ExecuteSavedObject();
    EXPECT_EQ(Runs(), std::vector<std::string>{});
    // The saved object follows its game field (savegames, scripts).
    game.SetLink(TTGame::GameSavedObject, Object(eObjects, 1), false);
    // Writing the game field is not the whole change: SavedObjectChanged is called after it so
    // that the manager looks up the entity belonging to the new object. Here the link to object 1
    // becomes the box's entity.
    ObjectManager().SavedObjectChanged();
    EXPECT_EQ(ObjectManager().savedEntity, Entity(1));
}

// RemoveItem comes in two forms. Given an object, it lets go only if that object is the held one;
// given a flag, true restricts it to a picked item and false removes the item either way. Removing
// the item also clears the picked flag.
TEST_F(Interaction, TheHeldItemFollowsSetAndRemove) {
    Build({}, {}, {}, "");
    TBrnObjRef game = control->GetGameObject();
    const TBrnObjRef key = Object(eObjects, 2);
    ObjectManager().SetItem(key, true);
    EXPECT_EQ(game.GetLink(TTGame::GameUsedItem), key);
    EXPECT_TRUE(game.GetBool(TTGame::GameUsedItemPicked));
    ObjectManager().RemoveItem(Object(eObjects, 1));  // not the held one
    EXPECT_EQ(game.GetLink(TTGame::GameUsedItem), key);
    ObjectManager().RemoveItem(key);
    EXPECT_TRUE(game.GetLink(TTGame::GameUsedItem).IsEmpty());
    EXPECT_FALSE(game.GetBool(TTGame::GameUsedItemPicked));
    ObjectManager().SetItem(key, false);
    ObjectManager().RemoveItem(true);  // only a picked one
    EXPECT_EQ(game.GetLink(TTGame::GameUsedItem), key);
    ObjectManager().RemoveItem(false);
    EXPECT_TRUE(game.GetLink(TTGame::GameUsedItem).IsEmpty());
}

// Characters that record what the object manager asks of them.
struct GivingCharacter : FakeCharacter {
    using FakeCharacter::FakeCharacter;
    bool GiveItemTo(const TBrnObjRef& target, const TBrnObjRef& item) override {
        note("give " + name(item) + " to " + name(target));
        return true;
    }
    // The comment is noted under the speaker's name and not the target's, so "comment Hero" means
    // that the hero spoke, whichever character was clicked.
    void ShowComment(const TBrnObjRef&) override { note("comment " + name(object)); }
};

struct GivingRuntime : FakeRuntime {
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<THScene>(); }
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& c) override {
        auto out = std::make_unique<GivingCharacter>(c);
        out->entity = static_cast<int>(EE()->CreateEntity());
        // The character's entity gets a pointer to its game object as a component, the link from
        // an entity number back to the character that a mouse event on it needs.
        EE()->FAdd<TBrennacObject*>(static_cast<uint32_t>(out->entity), c.GetObjectPointer());
        return out;
    }
};

class Giving : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        givingRuntime.Install();
        ObjectManager() = TGObjectManager();
    }
    void TearDown() override {
        ObjectManager() = TGObjectManager();
        ControlTest::TearDown();
    }
    GivingRuntime givingRuntime;
};

// The hero and the friend each have the Bag interface, the stranger has none. A click with the
// Give command therefore reaches GiveItemTo for character 1 only; for the hero himself and for the
// stranger the hero comments instead.
TEST_F(Giving, GiveGoesOnlyToAnotherCharacterWithAnInventory) {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\">"
               "<Character id=\"0\" name=\"Hero\">" +
               link("CharacterStartScene", 0, 4) + links("CharacterInterfaces", {0}, 1) +
               "</Character><Character id=\"1\" name=\"Friend\">" + link("CharacterStartScene", 0, 4) +
               links("CharacterInterfaces", {0}, 1) + "</Character><Character id=\"2\" name=\"Stranger\">" +
               link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bag\"/></Interfaces>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
               "<Buttons tableId=\"2\"><Button id=\"0\" name=\"Give\" ButtonType=\"3\" ButtonCommandType=\"2\"/>"
               "</Buttons>\n<Objects tableId=\"6\"><Object id=\"0\" name=\"Key\" ObjectIsItem=\"T\"/></Objects>\n";
    ASSERT_TRUE(Load(p));
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    TBrnObjRef game = control->GetGameObject();
    for (int c = 0; c < 3; ++c)
        Object(eCharacters, c).SetLink(503, Object(eScenes, 0), false);
    game.SetLink(TTGame::GameActiveCommand, Object(eButtons, 0), false);
    game.SetLink(TTGame::GameUsedItem, Object(eObjects, 0), false);
    auto entityOf = [&](int c) {
        const TRuntimeCharacter* rc = control->FindCharacter(Object(eCharacters, c));
        // A character without a runtime counterpart gives -1, which MouseMove would take for an
        // empty place. The assertion in the loop catches that before the click.
        return rc ? rc->GetEntity() : -1;
    };
    struct Case {
        int target;
        std::string expected;
    } cases[] = {
        {1, "give Key to Friend"},
        {0, "comment Hero"},  // oneself: the item would go nowhere
        {2, "comment Hero"},  // no inventory
    };
    for (const Case& c : cases) {
        ASSERT_GE(entityOf(c.target), 0);
        // The key is put back in hand for each target, so a case does not depend on what the click
        // before it did with the item.
        game.SetLink(TTGame::GameUsedItem, Object(eObjects, 0), false);
        ObjectManager().MouseMove(entityOf(c.target));
        recorder.calls.clear();
        ObjectManager().HandleEvent(1);
        std::vector<std::string> seen;
        for (const std::string& call : recorder.calls)
            if (call.rfind("give", 0) == 0 || call.rfind("comment", 0) == 0)
                seen.push_back(call);
        EXPECT_EQ(seen, std::vector<std::string>{c.expected}) << c.target;
        ObjectManager().MouseMove(-1);
    }
}

}  // namespace

namespace {

// The text is placed in the XML as it stands, so it must not contain quotes or markup characters.
// The id also gives the name, as in T2 for "door".
std::string Txt(int id, const std::string& text) {
    return "<Text id=\"" + std::to_string(id) + "\" name=\"T" + std::to_string(id) +
           "\"><TextTextLanguages><text Text=\"" + text + "\" path=\"\" int=\"0\"/></TextTextLanguages></Text>";
}

// A verb interface (Walk the standard command, Use active), the hero on the
// room at the door's walk position, names for the action text.
class Commands : public Interaction {
protected:
    // Door actions arrive as finished XML and may be empty, which leaves the door with nothing but
    // its name. The texts 0 to 3 are the button's name, its conjunction, the door and the key; the
    // action text is put together from these.
    void BuildVerbs(const std::string& gameAttributes, const std::string& doorActions, const std::string& actions) {
        Project p = HeroProject();
        p.gameAttributes = gameAttributes;
        p.game += "<GameLanguages><Link parentLink=\"T\" id=\"0\" tableId=\"18\"/></GameLanguages>";
        p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
                   "</Character></Characters>\n"
                   "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Verbs\">" +
                   links("InterfaceButtons", {0, 1}, 2, true) + link("InterfaceStandardCommand", 0, 2) +
                   link("InterfaceActiveCommand", 1, 2) +
                   "</Interface></Interfaces>\n"
                   "<Buttons tableId=\"2\"><Button id=\"0\" name=\"Walk\" ButtonType=\"3\"/>"
                   "<Button id=\"1\" name=\"Use\" ButtonType=\"3\">" +
                   link("ButtonName", 0, 14) + link("ButtonConjunction", 1, 14) +
                   "</Button></Buttons>\n"
                   "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
                   links("SceneObjects", {0}, 6, true) +
                   "</Scene></Scenes>\n"
                   "<Objects tableId=\"6\"><Object id=\"0\" name=\"Door\">" +
                   link("ObjectName", 2, 14) + doorActions +
                   "</Object><Object id=\"1\" name=\"Key\" ObjectIsItem=\"T\">" + link("ObjectName", 3, 14) +
                   "</Object></Objects>\n<Actions tableId=\"7\">" + actions +
                   "</Actions>\n"
                   "<Texts tableId=\"14\">" +
                   Txt(0, "Use") + Txt(1, "with") + Txt(2, "door") + Txt(3, "key") +
                   "</Texts>\n<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n";
        ASSERT_TRUE(Load(p));
        control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
        scene = dynamic_cast<TGScene*>(control->GetScene());
        ASSERT_NE(scene, nullptr);
        TBrnObjRef hero = Object(eCharacters, 0);
        hero.SetLink(503, Object(eScenes, 0), false);
        // The hero is put on the door's walk position so that an action which waits for the walk
        // can run within the click. If the door had no such component, he would keep the position
        // he has.
        if (const EWalkPosition* w = EE()->FGet<EWalkPosition>(uint32_t(Entity(0))))
            hero.SetValue(512, w->position, eSendNever);
        control->GetGameObject().SetLink(TTGame::GameActiveCommand, Object(eButtons, 1), false);
        recorder.calls.clear();
    }
    TBrnObjRef ActiveOfInterface() { return Object(eInterfaces, 0).GetLink(607); }
};

// Behaviour 0 returns to the standard command in both situations, 1 in neither, and 2 only after
// an action ran, not after the comment. Button 0 (Walk) is the standard command and button 1 (Use)
// the active one at the start.
TEST_F(Commands, TheStandardCommandReturnsByTheGamesCommandBehaviour) {
    struct Case {
        int behaviour;
        bool withAction;
        bool reset;
    } cases[] = {
        {0, true, true},  {1, true, false},  {2, true, true},    // after an action ran
        {0, false, true}, {1, false, false}, {2, false, false},  // after the comment
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.behaviour) + (c.withAction ? " action" : " comment"));
        // Every case gets a fresh fixture. The first TearDown closes the set-up the framework
        // made, and the last SetUp is closed by the framework, so the calls stay paired.
        TearDown();
        SetUp();
        BuildVerbs("GameCommandBehaviour=\"" + std::to_string(c.behaviour) + "\" GameLeftClickBehaviour=\"1\"",
                   c.withAction ? links("ObjectActions", {0}, 7) : "",
                   Act(0, "UseDoor", 6, link("ActionCommand", 1, 2)));
        // Checked before the click, because if Walk were already active the cases that expect a
        // return to it would pass without anything happening.
        ASSERT_EQ(ActiveOfInterface(), Object(eButtons, 1));
        ObjectManager().MouseMove(Entity(0));
        ObjectManager().HandleEvent(1);
        EXPECT_EQ(Runs(), c.withAction ? std::vector<std::string>{"run UseDoor"} : std::vector<std::string>{});
        EXPECT_EQ(ActiveOfInterface(), c.reset ? Object(eButtons, 0) : Object(eButtons, 1));
    }
}

// The full sentence is command, item, conjunction, object: "Use key with door". Without an item
// the conjunction goes too, giving "Use door", and with nothing under the cursor the command keeps
// its trailing space. The text is built anew at each request, so setting the game's links is
// enough to change it.
TEST_F(Commands, TheActionTextNamesCommandItemAndObject) {
    BuildVerbs("", "", "");
    TBrnObjRef game = control->GetGameObject();
    auto text = [] { return std::string(ObjectManager().GetActionText().mb_str()); };
    EXPECT_EQ(text(), "Use ");  // a named command and nothing under the cursor
    ObjectManager().MouseMove(Entity(0));
    EXPECT_EQ(text(), "Use door");
    game.SetLink(TTGame::GameUsedItem, Object(eObjects, 1), false);
    EXPECT_EQ(text(), "Use key with door");
    game.SetLink(TTGame::GameUsedItem, TBrnObjRef(), false);
    game.SetLink(TTGame::GameActiveCommand, TBrnObjRef(), false);
    EXPECT_EQ(text(), "door");  // no command, no item: the object's name alone
    // On a menu only a hook could give a text.
    Object(eScenes, 0).SetValue(292, true, eSendNever);
    EXPECT_EQ(text(), "");
}

}  // namespace
