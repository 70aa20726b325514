// Interactions with scene objects: which action a mouse event starts, in
// which order, and what waits for the character.
#include "control/control_fixture.h"
#include "data/schema/action.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "player/objectManager.h"
#include "player/sceneEvth.h"
#include "player/sceneGame.h"
#include "script/playercommands.h"

using namespace controltest;

namespace {

// Drives the object manager through a scene built from a small project written as XML text. A test
// reports the object under the mouse with MouseMove and then sends an event with HandleEvent,
// which takes no entity and works on what was reported last. What started is read from the
// recorder's "run" calls, so the recorder is cleared before each new expectation. Further tests
// ask directly for the action types an event looks for, and for the action text a Lua hook may
// replace.
struct SceneRuntime : FakeRuntime {
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<THScene>(); }
};

// The extra text goes inside the element unescaped, so it must be complete XML, such as a link to
// a fixture object.
std::string Act(int id, const std::string& name, int type, const std::string& extra = "") {
    return "<Action id=\"" + std::to_string(id) + "\" name=\"" + name + "\" ActionExecutionType=\"" +
           std::to_string(type) + "\">" + extra + "</Action>";
}

class Interaction : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        sceneRuntime.Install();
        // The manager is shared between tests; a current object left by an earlier one would make
        // the first MouseMove look like a change from it.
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
        // The hero starts in scene 1 while scene 0 is shown, so no character is there to walk. The
        // key is in no scene's object list and serves purely as the held item.
        Project p = HeroProject();
        p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 1, 4) +
                   "</Character></Characters>\n"
                   "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
                   links("SceneObjects", {0, 1}, 6, true) +
                   "</Scene><Scene id=\"1\" name=\"Away\"/></Scenes>\n"
                   "<Buttons tableId=\"2\"><Button id=\"0\" name=\"Use\" ButtonType=\"3\"/></Buttons>\n"
                   "<Objects tableId=\"6\">"
                   "<Object id=\"0\" order=\"0\" name=\"Door\">" + links("ObjectActions", door, 7) + "</Object>"
                   "<Object id=\"1\" order=\"1\" name=\"Box\">" + links("ObjectActions", box, 7) + "</Object>"
                   "<Object id=\"2\" order=\"2\" name=\"Key\" ObjectIsItem=\"T\">" + links("ObjectActions", key, 7) +
                   "</Object></Objects>\n<Actions tableId=\"7\">" + actions + "</Actions>\n";
        ASSERT_TRUE(Load(p));
        control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
        scene = dynamic_cast<TGScene*>(control->GetScene());
        ASSERT_NE(scene, nullptr);
        // Loading and showing the scene may record calls of their own; a test should see just what
        // it causes.
        recorder.calls.clear();
    }
    int Entity(int object) { return scene->GetObject(Object(eObjects, object)); }
    std::vector<std::string> Runs() const { return Calls("run "); }
    // Set by Build, so Entity() must not be called before it.
    TGScene* scene = nullptr;
    SceneRuntime sceneRuntime;
};

TEST_F(Interaction, ListOrderDecidesFirstAndOnlyImmediateActionsStartWithoutACharacter) {
    // Door: a double click action, a left click after walking, two immediate
    // left clicks. Box: a right click after walking.
    Build({0, 1, 2, 3}, {4}, {},
          Act(0, "Double", 12) + Act(1, "Walk", 15) + Act(2, "First", 7) + Act(3, "Second", 7) + Act(4, "Right", 0));
    ObjectManager().MouseMove(Entity(0));
    // Event 1 without an item looks for types 7, 10 and 18. Of the door's list 12, 15, 7, 7 the
    // third entry is the first match; the fourth has the same type but does not run as well.
    ObjectManager().HandleEvent(1);
    EXPECT_EQ(Runs(), std::vector<std::string>{"run First"});
    // A right click on the box matches an action that waits for the walk.
    recorder.calls.clear();
    ObjectManager().MouseMove(Entity(1));
    TGEventInfo info(2, TBrnObjRef(), TBrnObjRef(), false, nullptr);
    TGActionInfo result;
    std::vector<int> types;
    // The steps of an event are called one by one here, because HandleEvent does not hand out the
    // result that tells a waiting action from a started one.
    ObjectManager().GetActionsToTest(Entity(1), info, types, result, false);
    EXPECT_EQ(types, (std::vector<int>{0, 16}));
    TBList actions;
    Object(eObjects, 1).GetLinks(172, eOrderStored, actions);
    // Type 0 matches but has to wait, so the result is pending and nothing is run. Type 16, the
    // immediate one for event 2, is not in the box's list.
    ObjectManager().ExecuteMatchingAction(Entity(1), actions, types, info, result, false);
    EXPECT_TRUE(result.pending);
    EXPECT_FALSE(result.executed);
    EXPECT_EQ(Runs(), std::vector<std::string>{});
}

TEST_F(Interaction, LeaveRunsBeforeEnterAndTheCurrentObjectFollows) {
    Build({0, 1}, {2, 3}, {}, Act(0, "EnterDoor", 1) + Act(1, "LeaveDoor", 2) + Act(2, "EnterBox", 1) +
                                  Act(3, "LeaveBox", 2));
    ObjectManager().MouseMove(Entity(0));
    ObjectManager().MouseMove(Entity(0));  // reported again: nothing
    ObjectManager().MouseMove(Entity(1));
    // An entity of -1 means that no object is under the mouse: the box is left and nothing is
    // entered.
    ObjectManager().MouseMove(-1);
    EXPECT_EQ(Runs(), (std::vector<std::string>{"run EnterDoor", "run LeaveDoor", "run EnterBox", "run LeaveBox"}));
    EXPECT_TRUE(control->GetGameObject().GetLink(TTGame::GameCurrentObject).IsEmpty());
    EXPECT_TRUE(ObjectManager().IsCurrentObjectEmpty());
}

TEST_F(Interaction, AnAnyObjectActionAfterWalkingGivesWayToTheNextAction) {
    // With a picked item: the any-object drop action (after walking) does not
    // count, the immediate drop of this very item does.
    Build({0, 1}, {}, {}, Act(0, "AnyDrop", 25) + Act(1, "KeyDrop", 20, link("ActionFixture", 2, 6)));
    TBrnObjRef any = Object(eActions, 0);
    ASSERT_TRUE(any.SetLinkAnyObject(TTAction::ActionFixture, false));
    TBrnObjRef game = control->GetGameObject();
    game.SetLink(TTGame::GameUsedItem, Object(eObjects, 2), false);
    // With a picked item event 1 looks for 7, 3, 25, 20, 26. Both actions match by type, and
    // AnyDrop (25) stands first in the door's list as well as in the types, so order alone would
    // have chosen it.
    game.SetValue(TTGame::GameUsedItemPicked, true, eSendNever);
    ObjectManager().MouseMove(Entity(0));
    ObjectManager().HandleEvent(1);
    EXPECT_EQ(Runs(), std::vector<std::string>{"run KeyDrop"});
}

TEST_F(Interaction, TheHeldItemsOwnActionMatchesWhenTheObjectHasNone) {
    // Use (command) key with door: the door has no action, the key's own
    // immediate combined action with the door as fixture runs.
    Build({}, {}, {0}, Act(0, "KeyOnDoor", 24, link("ActionFixture", 0, 6) + link("ActionCommand", 0, 2)));
    TBrnObjRef game = control->GetGameObject();
    // KeyOnDoor links button 0 as its command and the door as its fixture, so command, held item
    // and object under the mouse must agree before it runs.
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

TEST_F(Interaction, TypesToTestPerEventAndMenu) {
    // No actions are needed: the types follow from the event, the item and the scene, before any
    // action list is looked at.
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
        EXPECT_EQ(result.itemDropped, c.event == 1 && c.picked);
    }
    // On a menu only the immediate types are tested.
    Object(eScenes, 0).SetValue(292, true, eSendNever);
    // The item is passed but not picked. Outside a menu event 1 would then give 7, 11, 21, 19, 22;
    // here 7 alone remains, and no character is sent.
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
        // The hook's name is kept outside the fixture, so it would still be set for later tests.
        TextScriptNames().actionText.clear();
        LuaControlTest::TearDown();
    }
    SceneRuntime sceneRuntime;
};

TEST_F(ActionTextHook, TheRegisteredLuaFunctionReplacesTheText) {
    ASSERT_TRUE(LoadWithLua(HeroProject()));
    control->GetSceneControl().ShowScene(Object(eScenes, 0), false, false);
    EXPECT_EQ(std::string(ObjectManager().GetActionText().mb_str()), "");
    // The hook receives the text built so far, which is empty here, hence the empty brackets
    // expected below.
    ASSERT_TRUE(Run("function hook(pos, text) return 'at ' .. pos.x .. ',' .. pos.y .. ' [' .. text .. ']' end\n"
                    "function broken(pos, text) error('no') end\n"
                    "registerHookFunction('getActionText', 'hook')"));
    const wxPoint mouse = control->GetMousePos();
    EXPECT_EQ(std::string(ObjectManager().GetActionText().mb_str()),
              "at " + std::to_string(mouse.x) + "," + std::to_string(mouse.y) + " []");
    // A failing hook leaves the built text.
    ASSERT_TRUE(Run("registerHookFunction('getActionText', 'broken')"));
    EXPECT_EQ(std::string(ObjectManager().GetActionText().mb_str()), "");
}

}  // namespace
