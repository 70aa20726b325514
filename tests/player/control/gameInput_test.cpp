// Mouse messages and keys through game control: who sees each message, in
// which order, and what the engine's own click and key handling does.
#include "input_fixture.h"

#include <mutex>
#include <thread>

#include "testutil/capturedlog.h"

#include "data/schema/character.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"

namespace controltest {
namespace {

// These numbers are cast to pointers and used as behaviours, so they must never be dereferenced.
// They come back as the second number of a recorded call: "mouse 0 11 4 0" went to the game's
// behaviour, "mouse 1 22 4 0" to the scene's.
constexpr intptr_t kGameBehaviour = 11;
constexpr intptr_t kSceneBehaviour = 22;

// A hero in a room with an interface, a few game-wide actions and a Lua
// mouse handler that notes every message it gets.
Project MouseProject() {
    Project p = HeroProject();
    const std::string hero = "name=\"Hero\">";
    // Puts the interface link into the hero's existing element by replacing the text around it. If
    // HeroProject no longer held this exact text, find would give npos and replace would throw.
    p.tables.replace(p.tables.find(hero), hero.size(), hero + links("CharacterInterfaces", {0}, 1));
    p.game += link("GameLeftClickAction", 0, 7) + link("GameRightClickAction", 1, 7) +
              link("GameMouseWheelUpAction", 2, 7) + link("GameLeftDblClickAction", 3, 7) +
              links("GameInterfaces", {0}, 1);
    p.tables += "<Actions tableId=\"7\"><Action id=\"0\" name=\"LeftClick\"/><Action id=\"1\" name=\"RightClick\"/>"
                "<Action id=\"2\" name=\"WheelUp\"/><Action id=\"3\" name=\"Double\"/>"
                "<Action id=\"4\" name=\"Leave\"/></Actions>\n"
                "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bar\">" +
                link("InterfaceLeaveAction", 4, 7) + "</Interface></Interfaces>\n";
    return p;
}

// Loads one project with a behaviour for the game, one for the scene and a Lua handler, so each
// test sees the path of a message as one list of calls. A test may call SetUp and TearDown again
// to start afresh.
class MouseInput : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        // The project comes first: the control, its scene and the current character, all used
        // below, exist only after loading.
        ASSERT_TRUE(LoadInput(MouseProject()));
        ASSERT_TRUE(Run("function onMouse(m, p) note('lua ' .. m .. ' ' .. p.x .. ',' .. p.y) end\n"
                        "registerEventHandler('mouseEvent', 'onMouse')"));
        control->gameBehaviours.push_back(reinterpret_cast<void*>(kGameBehaviour));
        Scene()->behaviours.push_back(reinterpret_cast<void*>(kSceneBehaviour));
        hero = control->GetCurrentCharacter()->object;
        hero.SetLink(TTCharacter::CharacterScene, Scene()->GetObject(), false);
        // Forgets the calls of loading, so a test's list starts with its first message.
        Clear();
    }
    void TearDown() override {
        // The control may be missing when SetUp failed early, and the scene may be missing too.
        // The numbers used as behaviours are taken out before the base class tears the control
        // down.
        if (control) {
            control->gameBehaviours.clear();
            if (Scene())
                Scene()->behaviours.clear();
        }
        // The handle must go before the database it points into.
        hero = TBrnObjRef();
        InputTest::TearDown();
    }

public:
    // Public because the setup functions of the cases reach it through a MouseInput reference from
    // inside a derived test class, where C++ does not allow access to a protected member.
    TBrnObjRef hero;
};

// One message with the state it meets and the calls it must cause. An empty setup means the plain
// state of the fixture.
struct MouseCase {
    const char* name;
    std::function<void(MouseInput&)> setup;
    TMouseMessageEnum msg;
    std::vector<std::string> expected;
    wxPoint destination{0, 0};  // where the hero was sent; (0,0) when nowhere
};

TEST_F(MouseInput, MessagesReachBehavioursHandlersAndTheEngineInOrder) {
    // Gives back a function that sets one field of the game object. It captures both values by
    // copy, as it runs long after setInt has returned.
    auto setInt = [](int field, int v) {
        return [field, v](MouseInput& t) { t.control->GetGameObject().SetValue(field, v, eSendNever); };
    };
    // The full path is game behaviours, Lua handlers, the engine's own handling, then the scene's
    // behaviours. A recorded mouse call ends with the message and the button: 1 is MouseOut, 2
    // MouseMove, 3 MouseDown and 4 MouseUp, and the last number is 1 for a right click. A click at
    // 5,6 sends the hero to 1005,6, so a destination taken straight from the mouse position would
    // not match.
    const MouseCase cases[] = {
        {"left click, click behaviour 1, nothing under the cursor: walks",
         setInt(TTGame::GameLeftClickBehaviour, 1),
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6", "run LeftClick", "interact 1", "mouse 1 22 4 0"},
         wxPoint(1005, 6)},
        {"left click, click behaviour 0: stays",
         setInt(TTGame::GameLeftClickBehaviour, 0),
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6", "run LeftClick", "interact 1", "mouse 1 22 4 0"}},
        {"walkable object: walks and hands no event over",
         [](MouseInput& t) { t.input.walkable = true; },
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6", "run LeftClick", "mouse 1 22 4 0"},
         wxPoint(1005, 6)},
        {"movie playing: only game behaviours and Lua",
         [](MouseInput& t) { t.control->SetVideoPlaying(true); },
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6"}},
        {"wait cursor: the click skips the text only",
         [](MouseInput& t) { t.control->GetCursorControl()->normalCursor = false; },
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6", "mouse 1 22 4 0"}},
        {"dialog takes the left click",
         [](MouseInput& t) { t.input.inputDialog.running = true; },
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6", "dialogClick", "mouse 1 22 4 0"}},
        {"dialog ignores the right click",
         [](MouseInput& t) { t.input.inputDialog.running = true; },
         eMouseRightUp,
         {"mouse 0 11 4 1", "lua 9 5,6", "mouse 1 22 4 1"}},
        {"dialog scrolls with the wheel",
         [](MouseInput& t) { t.input.inputDialog.running = true; },
         eMouseWheelUp,
         {"mouse 0 11 6 0", "lua 12 5,6", "dialogWheel 12", "mouse 1 22 6 0"}},
        {"interaction lock 1 lets a random animation (5) through",
         [=](MouseInput& t) {
             // The lock has grades: at 1 the random animation, state 5, still lets the click
             // through, so the action and the interaction both appear.
             setInt(TTGame::GameDisableInteractionDuringAnim, 1)(t);
             t.hero.SetValue(TTCharacter::CharacterAnimState, 5, eSendNever);
         },
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6", "run LeftClick", "interact 1", "mouse 1 22 4 0"}},
        {"interaction lock 2 stops a click during a random animation",
         [=](MouseInput& t) {
             // The same state 5 as in the case before, with the lock at 2. Now the engine's
             // handling is skipped, while game behaviours, Lua and the scene still get the click.
             setInt(TTGame::GameDisableInteractionDuringAnim, 2)(t);
             t.hero.SetValue(TTCharacter::CharacterAnimState, 5, eSendNever);
         },
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6", "mouse 1 22 4 0"}},
        {"interaction lock 1 stops a click during a character animation (4)",
         [=](MouseInput& t) {
             // Here the lock is back at 1 and the state is 4. Together the three cases show that
             // both the grade and the kind of animation decide.
             setInt(TTGame::GameDisableInteractionDuringAnim, 1)(t);
             t.hero.SetValue(TTCharacter::CharacterAnimState, 4, eSendNever);
         },
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6", "mouse 1 22 4 0"}},
        {"menu scene selects the slot and goes on",
         [](MouseInput& t) { TBrnObjRef(t.Scene()->GetObject()).SetValue(TTScene::SceneIsMenu, true, eSendNever); },
         eMouseLeftUp,
         {"mouse 0 11 4 0", "lua 4 5,6", "run LeftClick", "selectSavegame 5,6", "interact 1", "mouse 1 22 4 0"}},
        {"right click with an item puts it down and still interacts",
         [](MouseInput& t) { t.control->GetCursorControl()->SetMoveObject(t.hero); },
         eMouseRightUp,
         {"mouse 0 11 4 1", "lua 9 5,6", "putDown", "interact 2", "mouse 1 22 4 1"}},
        {"right click without an item starts the right-click action",
         nullptr,
         eMouseRightUp,
         {"mouse 0 11 4 1", "lua 9 5,6", "run RightClick", "interact 2", "mouse 1 22 4 1"}},
        {"wheel never walks nor selects a slot",
         [=](MouseInput& t) {
             // Sets both conditions under which a left click would do more, walking and choosing a
             // slot, so their absence for the wheel is a real result. The destination must stay at
             // 0,0.
             setInt(TTGame::GameLeftClickBehaviour, 1)(t);
             TBrnObjRef(t.Scene()->GetObject()).SetValue(TTScene::SceneIsMenu, true, eSendNever);
         },
         eMouseWheelUp,
         {"mouse 0 11 6 0", "lua 12 5,6", "run WheelUp", "interact 8", "mouse 1 22 6 0"}},
        {"right button down: game behaviours see MouseOut, the scene MouseDown",
         nullptr,
         eMouseRightDown,
         {"mouse 0 11 1 0", "lua 8 5,6", "mouse 1 22 3 1"}},
        {"up after a hold: MouseUp for the game, MouseMove for the scene",
         nullptr,
         eMouseLeftUpAfterHold,
         {"mouse 0 11 4 0", "lua 5 5,6", "interact 4", "mouse 1 22 2 0"}},
        {"hold: MouseOut for the game, MouseMove for the scene",
         nullptr,
         eMouseLeftHold,
         {"mouse 0 11 1 0", "lua 6 5,6", "mouse 1 22 2 0"}},
        {"double click",
         nullptr,
         eMouseLeftDouble,
         {"mouse 0 11 5 0", "lua 2 5,6", "run Double", "interact 3", "mouse 1 22 5 0"}},
    };
    for (const MouseCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new control, as flags, dialogs and the hero's destination would carry
        // over. The first round ends the SetUp made by the framework, and the framework's own
        // TearDown ends the last one, so the calls stay in pairs.
        TearDown();
        SetUp();
        if (c.setup)
            c.setup(*this);
        // The setup functions change objects and may cause calls of their own, which do not belong
        // to the message.
        Clear();
        control->ProcessMessage(c.msg, wxPoint(5, 6));
        EXPECT_EQ(Seen(), c.expected);
        // A walk leaves no entry in the recorded calls, so the hero's destination is checked
        // separately.
        EXPECT_EQ(hero.GetPoint(TTCharacter::CharacterDestination), c.destination);
    }
}

TEST_F(MouseInput, AMoveHoversTheInterfaceFirstAndLeavingStartsItsLeaveAction) {
    // The interface covers y 0 to 19 and has object 7 under the mouse, while the scene has object
    // 9. The first move, at y 10, must find 7; the second, at y 50, is outside and finds 9.
    Interface(0)->rect = wxRect(0, 0, 100, 20);
    Interface(0)->under = 7;
    Scene()->under = 9;
    control->ProcessMessage(eMouseMove, wxPoint(10, 10));
    // The hover comes after the game's behaviours and Lua, and before the scene's behaviours.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"mouse 0 11 2 0", "lua 1 10,10", "hover 7", "mouse 1 22 2 0"}));
    ASSERT_EQ(control->GetEnteredInterfaces().size(), 1u);
    Clear();
    control->ProcessMessage(eMouseMove, wxPoint(10, 50));
    EXPECT_EQ(Seen(),
              (std::vector<std::string>{"mouse 0 11 2 0", "lua 1 10,50", "hover 9", "run Leave", "mouse 1 22 2 0"}));
    EXPECT_TRUE(control->GetEnteredInterfaces().empty());
    EXPECT_EQ(control->GetMousePos(), wxPoint(10, 50));
    EXPECT_EQ(control->GetCursorPos(), wxPoint(10, 50));
    // With an interface entered, a click neither walks nor takes the scene's walkable object.
    control->GetGameObject().SetValue(TTGame::GameLeftClickBehaviour, 1, eSendNever);
    // Enters the interface again, since the move before had left it.
    control->ProcessMessage(eMouseMove, wxPoint(10, 10));
    Clear();
    // Over the bare scene a walkable object sends the hero off and suppresses the interaction, as
    // the table of the test above shows. With the interface entered, "interact 1" is back and the
    // hero has no destination.
    input.walkable = true;
    control->ProcessMessage(eMouseLeftUp, wxPoint(10, 10));
    EXPECT_EQ(Seen(), (std::vector<std::string>{"mouse 0 11 4 0", "lua 4 10,10", "run LeftClick", "interact 1",
                                                "mouse 1 22 4 0"}));
    EXPECT_EQ(hero.GetPoint(TTCharacter::CharacterDestination), wxPoint(0, 0));
}

TEST_F(MouseInput, TheClearMessageFlagDropsOnePendingClickOnly) {
    control->SetClearMessage(true);
    // Reading the flag also resets it: the first call gives true, the second false. Code that
    // needs the value twice must keep it in a variable.
    EXPECT_TRUE(control->GetClearMessage());
    EXPECT_FALSE(control->GetClearMessage());
}

TEST_F(MouseInput, AMovieKeepsTheLastMousePosition) {
    control->ProcessMessage(eMouseMove, wxPoint(3, 4));
    control->SetVideoPlaying(true);
    control->ProcessMessage(eMouseMove, wxPoint(30, 40));
    // The move to 30,40 came during the movie and was not stored, so the position is still that of
    // the last move before it.
    EXPECT_EQ(control->GetMousePos(), wxPoint(3, 4));
}

TEST_F(MouseInput, APaneThatTakesTheWheelStopsItBeforeTheClickHandlingAndTheScene) {
    // The pane is not handed to the control, yet the control's messages reach it, so it makes
    // itself known on its own. As a local object it is gone before the fixture is torn down.
    TextScrollPane pane(wxRect(0, 0, 50, 50), 0xFFFFFF);
    pane.SetText(L"1\n2\n3\n4\n5\n6\n7\n8\n9\n10");
    pane.Show();
    control->ProcessMessage(eMouseWheelDown, wxPoint(10, 10));
    // Game behaviours and Lua come before the pane and still see the wheel. The action, the
    // interaction and the scene's behaviours come after it and do not.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"mouse 0 11 7 0", "lua 13 10,10"}));
    // One turn of the wheel moves the text by one line, from 0 to 1.
    EXPECT_EQ(pane.GetFirstLine(), 1);
    // Outside the pane the wheel goes on as usual.
    Clear();
    control->ProcessMessage(eMouseWheelDown, wxPoint(100, 100));
    EXPECT_EQ(Seen().back(), "mouse 1 22 7 0");
    // A drag scrolls it and takes the moves, leaving the entered interfaces as they were.
    Interface(0)->rect = wxRect(0, 0, 300, 300);
    // Enters the interface while no drag is running, so that there is an entry which the drag must
    // leave alone.
    control->ProcessMessage(eMouseMove, wxPoint(200, 200));
    ASSERT_EQ(control->GetEnteredInterfaces().size(), 1u);
    // The press inside the pane starts the drag, at y 40. The move to y 8 then pulls the text up
    // and takes the first line from 1 to 3.
    control->ProcessMessage(eMouseLeftDown, wxPoint(10, 40));
    Clear();
    control->ProcessMessage(eMouseMove, wxPoint(10, 8));
    EXPECT_EQ(control->GetEnteredInterfaces().size(), 1u);
    // No hover at all was looked for, so the pane took the move before the engine's handling.
    EXPECT_EQ(Calls("hover"), std::vector<std::string>{});
    EXPECT_EQ(pane.GetFirstLine(), 3);
    control->ProcessMessage(eMouseLeftUp, wxPoint(10, 8));
    // The release that ends the drag is not a click: without this rule the left-click action would
    // start each time the reader lets go of the text.
    EXPECT_EQ(Calls("run"), std::vector<std::string>{});
}

TEST_F(MouseInput, ObjectButtonAndCharacterBehavioursSeeTheMessageLastWhileTheirEntityLives) {
    // The entity is a real one of the engine, because the code asks whether it is still alive.
    // Which entity lies under the mouse is set through the input object.
    const uint32_t entity = EE()->CreateEntity();
    input.currentEntity = int(entity);
    // The lists are kept by entity and kind. Numbers 31, 32 and 33 tell the object's, the button's
    // and the character's behaviour apart in the calls below.
    input.entityLists[{int(entity), eObjectBehaviour}] = {reinterpret_cast<void*>(31)};
    input.entityLists[{int(entity), eButtonBehaviour}] = {reinterpret_cast<void*>(32)};
    input.entityLists[{int(entity), eCharacterBehaviour}] = {reinterpret_cast<void*>(33)};
    control->ProcessMessage(eMouseLeftDown, wxPoint(1, 1));
    // The entity's behaviours come after the scene's, in the order object, button, character,
    // which the first number of each call shows as 3, 4 and 5.
    EXPECT_EQ(Calls("mouse"), (std::vector<std::string>{"mouse 0 11 3 0", "mouse 1 22 3 0", "mouse 3 31 3 0",
                                                        "mouse 4 32 3 0", "mouse 5 33 3 0"}));
    // A scene behaviour that destroys the entity: the id read before says it is gone.
    Clear();
    // The function runs inside each behaviour call. It acts on the scene's behaviour, the last one
    // before the entity's lists would be read.
    input.during = [&](void* b) {
        if (b == reinterpret_cast<void*>(kSceneBehaviour))
            EE()->DestroyEntity(entity);
    };
    control->ProcessMessage(eMouseLeftDown, wxPoint(1, 1));
    // The lists for this entity are still filled, so the missing calls prove that the check for a
    // living entity stops them, and not an empty list.
    EXPECT_EQ(Calls("mouse"), (std::vector<std::string>{"mouse 0 11 3 0", "mouse 1 22 3 0"}));
}

TEST_F(MouseInput, ABehaviourRemovedDuringThePassIsNotCalledAndKeptAliveUntilTheEnd) {
    control->gameBehaviours = {reinterpret_cast<void*>(41), reinterpret_cast<void*>(42), reinterpret_cast<void*>(43)};
    // The first behaviour removes the second from the live list while the pass is running, as a
    // script may do.
    input.during = [&](void* b) {
        if (b == reinterpret_cast<void*>(41))
            std::erase(control->gameBehaviours, reinterpret_cast<void*>(42));
    };
    control->ProcessMessage(eMouseLeftDown, wxPoint(1, 1));
    const std::vector<std::string> all = recorder.calls;
    // Each behaviour of the pass is referenced before the first call and released after the last.
    std::vector<std::string> expected{"ref 41",         "ref 42",     "ref 43",     "mouse 0 41 3 0",
                                      "mouse 0 43 3 0", "release 41", "release 42", "release 43"};
    // The game's pass makes three references, two calls and three releases, eight in all. The
    // scene's pass follows and is left out of the comparison.
    std::vector<std::string> gamePass(all.begin(), all.begin() + 8);
    EXPECT_EQ(gamePass, expected);
}

TEST_F(MouseInput, MouseHandlersFollowTheirListsAndSelfRemovalSkipsTheNext) {
    // The handler a takes itself off the list while it is being called. The lists given in braces
    // are the messages a handler wants, here 4 for a left click and 9 for a right one.
    ASSERT_TRUE(Run("function a(m) note('a ' .. m) unregisterEventHandler('mouseEvent', 'a') end\n"
                    "function b(m) note('b ' .. m) end\n"
                    "function c(m) note('c ' .. m) end\n"
                    "unregisterEventHandler('mouseEvent', 'onMouse')\n"
                    "registerEventHandler('mouseEvent', 'a', {4})\n"
                    "registerEventHandler('mouseEvent', 'b', {4, 4})\n"
                    "registerEventHandler('mouseEvent', 'b', {9})\n"
                    "registerEventHandler('mouseEvent', 'c', {9, 4})\n"
                    "registerEventHandler('mouseEvent', 'empty', {})"));
    // There are five registrations but four entries: the second one for b is dropped, since the
    // name is already there.
    ASSERT_EQ(control->mouseEventHandlers.size(), 4u);
    // The list of the first registration stays, with its doubled 4. The later {9} neither replaces
    // it nor is added to it.
    EXPECT_EQ(control->mouseEventHandlers[1].messages, (std::vector<int>{4, 4}));
    control->ProcessMessage(eMouseLeftUp, wxPoint(1, 1));
    // a removes itself: b moves to its place and is skipped; called once at most.
    EXPECT_EQ(Calls("a ").size() + Calls("b ").size() + Calls("c ").size(), 2u);
    EXPECT_EQ(Calls("a "), std::vector<std::string>{"a 4"});
    EXPECT_EQ(Calls("c "), std::vector<std::string>{"c 4"});
    Clear();
    control->ProcessMessage(eMouseLeftUp, wxPoint(1, 1));
    // Two facts in one: b is back in turn now that a is gone, and the doubled 4 in its list does
    // not call it twice.
    EXPECT_EQ(Calls("b "), std::vector<std::string>{"b 4"});
    EXPECT_EQ(Calls("c "), std::vector<std::string>{"c 4"});
}

// ---- keys

Project KeyProject() {
    Project p = HeroProject();
    // First and Second share key 97, so a test can see that one action at most starts. Skip holds
    // the command 107 and serves as the text action on key 115. Cut has no key and is used as the
    // running cut scene.
    p.game += links("GameActions", {0, 1, 2, 3}, 7, true);
    p.tables += "<Actions tableId=\"7\">"
                "<Action id=\"0\" name=\"First\" ActionExecutionType=\"97\"/>"
                "<Action id=\"1\" name=\"Second\" ActionExecutionType=\"97\"/>"
                "<Action id=\"2\" name=\"Skip\" ActionExecutionType=\"115\">" +
                links("ActionActionParts", {0}, 8, true) +
                "</Action>"
                "<Action id=\"3\" name=\"Cut\"/>"
                "</Actions>\n"
                "<ActionParts tableId=\"8\"><ActionPart id=\"0\" ActionPartCommand=\"107\"/></ActionParts>\n"
                "<ActiveTexts tableId=\"24\"><ActiveText id=\"0\" name=\"Said\"/></ActiveTexts>\n";
    return p;
}

// One key message with its state and the calls it must cause. The setup also gets the game object,
// as most states here are fields of it.
struct KeyCase {
    const char* name;
    std::function<void(InputTest&, TBrnObjRef&)> setup;
    TKeyboardMessageEnum type;
    int key;
    std::vector<std::string> expected;
};

TEST_F(InputTest, KeysGoToConsoleBehavioursHandlersAndGameActionsInOrder) {
    // Gives back a setup that turns on one field of the game object. The field is copied into it,
    // so it can be stored in the table or called from another setup.
    auto flag = [](int field) { return [field](InputTest&, TBrnObjRef& g) { g.SetValue(field, true, eSendNever); }; };
    // A text counts as active when two things hold: its own flag is set and the game links to it
    // as the current text. The fatal check leaves this function only, so a failure here still lets
    // the case run on.
    auto activeText = [](InputTest& t, TBrnObjRef& g) {
        TBrnObjRef text = t.Object(24, 0);
        ASSERT_FALSE(text.IsEmpty());
        text.SetValue(TSText::TextActive, true, eSendNever);
        g.SetLink(TTGame::GameCurrentText, text, false);
    };
    // A cut scene is running as long as this link is set; no action has to be started for it.
    auto inCutScene = [](InputTest& t, TBrnObjRef& g) { g.SetLink(TTGame::GameCutsceneAction, t.Object(7, 3), false); };
    // The order is console, game behaviours, Lua handlers, then the engine's key actions. An open
    // console ends the path at once, while a handler that returns true ends it before the key
    // actions. In a recorded key call the number after 11 is the kind of message: 9 for down, 10
    // for up and 19 for text.
    const KeyCase cases[] = {
        {"plain key starts the first of two bound actions",
         nullptr,
         eKeyDown,
         97,
         {"console 1 97", "key 11 9 97 A 0", "lua 1 A 97", "run First"}},
        {"console open takes the key",
         [](InputTest& t, TBrnObjRef&) { t.input.inputConsoles.open = true; },
         eKeyDown,
         97,
         {"console 1 97"}},
        {"a handler returning true consumes it",
         [](InputTest&, TBrnObjRef&) { ASSERT_TRUE(Run("consume = true")); },
         eKeyDown,
         97,
         {"console 1 97", "key 11 9 97 A 0", "lua 1 A 97"}},
        {"cursor hidden: no key action",
         flag(TTGame::GameHideCursor),
         eKeyDown,
         97,
         {"console 1 97", "key 11 9 97 A 0", "lua 1 A 97"}},
        {"cursor hidden, always skip text, active text: the text action starts",
         [&](InputTest& t, TBrnObjRef& g) {
             // With the cursor hidden a key starts nothing, as the case before shows. It takes the
             // always-skip flag and an active text together to let the text action through.
             flag(TTGame::GameHideCursor)(t, g);
             flag(TTGame::GameAlwaysAllowSkipText)(t, g);
             activeText(t, g);
         },
         eKeyDown,
         115,
         {"console 1 115", "key 11 9 115 S 0", "lua 1 S 115", "run Skip"}},
        {"cut scene: Escape up skips it",
         inCutScene,
         eKeyUp,
         27,
         {"console 2 27", "key 11 10 27 Escape 0", "lua 2 Escape 27", "skipCutscene"}},
        {"cut scene: Escape down does nothing",
         inCutScene,
         eKeyDown,
         27,
         {"console 1 27", "key 11 9 27 Escape 0", "lua 1 Escape 27"}},
        {"cut scene: the text action needs always-skip-text and an active text",
         [&](InputTest& t, TBrnObjRef& g) {
             // The same text and cut scene as in the next case but without the always-skip flag,
             // so the flag alone makes the difference between the two.
             inCutScene(t, g);
             activeText(t, g);
         },
         eKeyDown,
         115,
         {"console 1 115", "key 11 9 115 S 0", "lua 1 S 115"}},
        {"cut scene with always-skip-text and an active text: the text action starts",
         [&](InputTest& t, TBrnObjRef& g) {
             inCutScene(t, g);
             activeText(t, g);
             flag(TTGame::GameAlwaysAllowSkipText)(t, g);
         },
         eKeyDown,
         115,
         {"console 1 115", "key 11 9 115 S 0", "lua 1 S 115", "run Skip"}},
        {"dialog: a plain action waits",
         [](InputTest& t, TBrnObjRef&) { t.input.inputDialog.running = true; },
         eKeyDown,
         97,
         {"console 1 97", "key 11 9 97 A 0", "lua 1 A 97"}},
        {"dialog with actions allowed during dialogs",
         [&](InputTest& t, TBrnObjRef& g) {
             t.input.inputDialog.running = true;
             flag(TTGame::GameExecuteActionsDuringDialog)(t, g);
         },
         eKeyDown,
         97,
         {"console 1 97", "key 11 9 97 A 0", "lua 1 A 97", "run First"}},
        {"active text: a plain action never starts",
         [&](InputTest& t, TBrnObjRef& g) {
             // The flag for actions during dialogs is on, which would let the action through in a
             // dialog. It does not help here: an active text holds back plain actions regardless
             // of it.
             activeText(t, g);
             flag(TTGame::GameExecuteActionsDuringDialog)(t, g);
         },
         eKeyDown,
         97,
         {"console 1 97", "key 11 9 97 A 0", "lua 1 A 97"}},
        {"text input carries its text", nullptr, eKeyText, 0, {"console 3 0", "key 11 19 0 é 0", "lua 3 é 0"}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh control for each case, as for the mouse. The project is loaded after this,
        // inside the loop, because the plain InputTest is used here and not a fixture that loads
        // one.
        TearDown();
        SetUp();
        ASSERT_TRUE(LoadInput(KeyProject()));
        // The handler returns the global consume, so a case can make it swallow the key by setting
        // that one variable. It starts as false again in each round.
        ASSERT_TRUE(Run("consume = false\n"
                        "function onKey(t, c, k, m, r) note('lua ' .. t .. ' ' .. c .. ' ' .. k) return consume end\n"
                        "registerEventHandler('keyEvent', 'onKey')"));
        control->gameBehaviours.push_back(reinterpret_cast<void*>(kGameBehaviour));
        TBrnObjRef game = control->GetGameObject();
        if (c.setup)
            c.setup(*this, game);
        Clear();
        // The text is passed for eKeyText only. For the other kinds it is empty, so the names in
        // the expected calls, such as A for 97 or Escape for 27, are found from the key code.
        control->HandleKeyEvent(c.type, c.type == eKeyText ? wxString(L"\u00e9") : wxString(), c.key, 0, false, 0);
        EXPECT_EQ(Seen(), c.expected);
        // Takes the number used as a behaviour out again before the next round tears the control
        // down.
        control->gameBehaviours.clear();
    }
}

TEST_F(InputTest, AFadeOrAMovieStopsKeyActionsButNotTheHandlers) {
    ASSERT_TRUE(LoadInput(KeyProject()));
    ASSERT_TRUE(Run("function onKey(t, c, k) note('lua ' .. k) return false end\n"
                    "registerEventHandler('keyEvent', 'onKey')"));
    control->SetVideoPlaying(true);
    Clear();
    control->HandleKeyEvent(eKeyDown, wxString(), 97, 0, false, 0);
    // Key 97 is bound to two actions, so without the movie "run First" would follow. The console
    // and the handler still get the key.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"console 1 97", "lua 97"}));
}

TEST_F(InputTest, ControllerButtonsAndAxesBecomeKeyMessages) {
    ASSERT_TRUE(LoadInput(KeyProject()));
    ASSERT_TRUE(
        Run("function onKey(t, c, k, m) note('lua ' .. t .. ' ' .. c .. ' ' .. k .. ' ' .. m) return false end\n"
            "registerEventHandler('keyEvent', 'onKey')"));
    control->gameBehaviours.push_back(reinterpret_cast<void*>(kGameBehaviour));
    // Starts zeroed, so the fields that the test does not set have a known value.
    SDL_ControllerButtonEvent a{};
    a.button = 0;
    control->HandleControllerButtonHit(a, 3);
    EXPECT_EQ(Calls("pad"), std::vector<std::string>{"pad 11 11 10000 0 3 0"});
    // Button 0 becomes the key code 1000001, so the code is the button's number plus 1000001, and
    // 3 is the controller. The name is asked from SDL on both sides, since SDL decides how it is
    // spelled.
    EXPECT_EQ(Calls("lua"), std::vector<std::string>{"lua 4 " + std::string(SDL_GetKeyName(1000001)) + " 1000001 3"});
    // Raw axis values are turned into percent. Both ends give a full 100 although the negative
    // side reaches one further, -32768 against 32767, and 16384 gives 50.
    struct {
        int axis, value, percent;
        const char* name;
    } axes[] = {{0, -32768, -100, "LEFTX"},
                {1, 0, 0, "LEFTY"},
                {5, 32767, 100, "TRIGGERRIGHT"},
                {2, 16384, 50, "RIGHTX"},
                {6, 32767, 0, nullptr}};
    for (const auto& c : axes) {
        Clear();
        control->HandleControllerAxis(c.axis, c.value, 2);
        // A missing name marks an axis beyond the known ones. Its message must be dropped
        // entirely, before the console, the behaviours and the handlers.
        if (!c.name) {
            EXPECT_TRUE(Seen().empty()) << "axis " << c.axis;
            continue;
        }
        EXPECT_EQ(Calls("lua"),
                  std::vector<std::string>{"lua 6 " + std::string(c.name) + " " + std::to_string(c.percent) + " 2"});
    }
    // The remapped message reaches behaviours as a button down of -1000001 with no value.
    Clear();
    control->HandleKeyEvent(eControllerRemapped, wxString(), 0, 4, false, 0);
    EXPECT_EQ(Calls("pad"), std::vector<std::string>{"pad 11 11 0 0 4 -1000001"});
    control->gameBehaviours.clear();
}

// ---- registries and engine events

TEST_F(InputTest, RegistriesKeepOneEntryPerNameAndUnregisterReportsIt) {
    ASSERT_TRUE(LoadInput(HeroProject()));
    // Each of the first two events is registered twice under one name. If the second call added
    // another entry, r2 would be true, because the second unregister would still find one.
    ASSERT_TRUE(Run("registerEventHandler('keyEvent', 'k')\nregisterEventHandler('keyEvent', 'k')\n"
                    "registerEventHandler('mainLoop', 'm')\nregisterEventHandler('mainLoop', 'm')\n"
                    "registerEventHandler('actionArea', 'x')\nregisterEventHandler('engineEvent', 'e')\n"
                    "registerEventHandler('animationStarted', 'as')\n"
                    "r1 = unregisterEventHandler('keyEvent', 'k')\nr2 = unregisterEventHandler('keyEvent', 'k')\n"
                    "r3 = unregisterEventHandler('mainLoop', 'm')\nr4 = unregisterEventHandler('engineEvent', 'e')"));
    EXPECT_EQ(Global("r1"), "true");
    EXPECT_EQ(Global("r2"), "false");
    EXPECT_EQ(Global("r3"), "true");
    EXPECT_EQ(Global("r4"), "true");
    EXPECT_TRUE(control->keyboardEventHandlers.empty());
    EXPECT_TRUE(control->mainLoopHandlers.empty());
    EXPECT_EQ(control->actionAreaHandlers, std::vector<std::string>{"x"});
    // The animation handler is a single name and not a list, so it is compared as one string.
    EXPECT_EQ(control->animStartedHandler, wxString("as"));
    // An event list for any event but mouseEvent is refused.
    CapturedLog log;
    // The script goes on after the refusal: Run succeeds, the reason is logged and the handler is
    // not registered, not even without its list.
    ASSERT_TRUE(Run("registerEventHandler('keyEvent', 'k', {1, 2})"));
    EXPECT_NE(log.Text().find("The parameter \"eventFlags\" cannot be specified for the event 'keyEvent'."),
              std::string::npos)
        << log.Text();
    EXPECT_TRUE(control->keyboardEventHandlers.empty());
    // Without a list a mouse handler wants 1 to 17.
    ASSERT_TRUE(Run("registerEventHandler('mouseEvent', 'all')"));
    ASSERT_EQ(control->mouseEventHandlers.size(), 1u);
    // The default list is written out in full: 17 entries ending with 17, so an unlisted handler
    // is matched in the same way as one with a list.
    EXPECT_EQ(control->mouseEventHandlers[0].messages.size(), 17u);
    EXPECT_EQ(control->mouseEventHandlers[0].messages.back(), 17);
}

TEST_F(InputTest, KeyMainLoopAndEngineHandlersRemovingThemselvesSkipTheNextOnly) {
    ASSERT_TRUE(LoadInput(HeroProject()));
    // In each of the three groups the first handler removes itself while the list is walked. The
    // second then moves into its place, the walk steps on to the next index, and so the third is
    // the next one called.
    ASSERT_TRUE(Run("function ka() note('ka') unregisterEventHandler('keyEvent', 'ka') return false end\n"
                    "function kb() note('kb') return false end\n"
                    "function kc() note('kc') return false end\n"
                    "function ma() note('ma') unregisterEventHandler('mainLoop', 'ma') end\n"
                    "function mb() note('mb') end\n"
                    "function mc() note('mc') end\n"
                    "function ea() note('ea') unregisterEventHandler('engineEvent', 'ea') end\n"
                    "function eb() note('eb') end\n"
                    "function ec() note('ec') end\n"
                    "for _, n in ipairs({'ka', 'kb', 'kc'}) do registerEventHandler('keyEvent', n) end\n"
                    "for _, n in ipairs({'ma', 'mb', 'mc'}) do registerEventHandler('mainLoop', n) end\n"
                    "for _, n in ipairs({'ea', 'eb', 'ec'}) do registerEventHandler('engineEvent', n) end\n"));
    Clear();
    control->HandleKeyEvent(eKeyDown, wxString(), 120, 0, false, 0);
    // Hands the event straight to the handlers, without the queue. The main-loop handlers need
    // UpdateAt, which is called last, so their notes come at the end.
    control->HandleEngineEvent("E", "x");
    control->UpdateAt(100);
    std::vector<std::string> handlers;
    // Keeps the two-letter notes of the handlers and drops all other calls, such as those of the
    // console.
    for (const std::string& c : recorder.calls)
        if (c.size() == 2 && std::string("kem").find(c[0]) != std::string::npos)
            handlers.push_back(c);
    EXPECT_EQ(handlers, (std::vector<std::string>{"ka", "kc", "ea", "ec", "ma", "mc"}));
}

TEST_F(InputTest, EngineHandlersWithNamesBeyondAsciiAreFoundAgain) {
    ASSERT_TRUE(LoadInput(HeroProject()));
    control->RegisterEngineEventHandler(wxString(L"h\u00e4ndler"));
    control->RegisterEngineEventHandler(wxString(L"h\u00e4ndler"));
    // Names are stored as UTF-8, where the letter ä takes the two bytes c3 a4. Registering and
    // removing must convert in the same way, or the second call would add a double and the removal
    // would find nothing.
    ASSERT_EQ(control->engineEventHandlers, std::vector<std::string>{"h\xc3\xa4ndler"});
    EXPECT_TRUE(control->UnregisterEngineEventHandler(wxString(L"h\u00e4ndler")));
    EXPECT_TRUE(control->engineEventHandlers.empty());
}

TEST_F(InputTest, EngineEventsFromTwoThreadsArriveInPostingOrderAndAFailingHandlerStopsNoOther) {
    ASSERT_TRUE(LoadInput(HeroProject()));
    // The failing handler is registered first, so each event meets the error before it reaches the
    // good one.
    ASSERT_TRUE(Run("function bad(n, a) error('boom') end\n"
                    "function good(n, a) note(n .. '=' .. a) end\n"
                    "registerEventHandler('engineEvent', 'bad')\nregisterEventHandler('engineEvent', 'good')"));
    std::vector<std::string> posted;
    std::mutex order;
    auto poster = [&](const char* who) {
        for (int i = 0; i < 50; ++i) {
            // The lock covers both the push and the note of it. Without it the other thread could
            // push in between, and the noted order would differ from the order in the queue.
            std::lock_guard<std::mutex> lock(order);
            const std::string arg = std::string(who) + std::to_string(i);
            control->PushEngineEvent("Ev", arg);
            posted.push_back("Ev=" + arg);
        }
    };
    std::thread one(poster, "a"), two(poster, "b");
    // Both threads must have ended before posted is read without the lock, and before the queue is
    // emptied.
    one.join();
    two.join();
    Clear();
    // Events wait in the queue until an update, which runs the Lua handlers on the thread that
    // calls it and not on the posting ones.
    control->UpdateAt(1000);
    // All 100 events arrive, each in its place, although the first handler raised an error for
    // every one of them.
    EXPECT_EQ(Calls("Ev="), posted);
    // Drained: the next update hands nothing over.
    Clear();
    control->UpdateAt(1016);
    EXPECT_TRUE(Calls("Ev=").empty());
}

TEST_F(InputTest, ActionAreaHandlersGetEnterOrLeaveTheAreaAndTheCharacter) {
    ASSERT_TRUE(LoadInput(HeroProject()));
    // With no handler registered and empty references the call must simply do nothing.
    control->ActionAreaEvent(true, TBrnObjRef(), TBrnObjRef());
    ASSERT_TRUE(Run("function one(w, a, c) note('one ' .. w .. ' ' .. c:getName()) end\n"
                    "function two(w, a, c) note('two ' .. w) end\n"
                    "registerEventHandler('actionArea', 'one')\nregisterEventHandler('actionArea', 'two')"));
    const TBrnObjRef hero = control->GetCurrentCharacter()->object;
    Clear();
    control->ActionAreaEvent(false, hero, hero);
    // Both handlers are called in the order of their registration. The false becomes the word
    // LEAVE, and the character arrives as an object on which a script can call getName.
    EXPECT_EQ(Seen(), (std::vector<std::string>{"one LEAVE Hero", "two LEAVE"}));
}

}  // namespace
}  // namespace controltest
