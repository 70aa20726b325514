// The game control object and the game's start state: defaults, the order
// of destruction, characters, interfaces and key-bound actions.
#include "control_fixture.h"
#include "data/schema/game.h"
#include "data/typegroup.h"
#include "player/cursorControl.h"
#include "store/eosSDK.h"
#include "store/fakeLibrary.h"
#include "store/galaxySDK.h"
#include "store/steamSDK.h"
#include "testutil/capturedlog.h"

using namespace controltest;

namespace {

// Adds nothing to ControlTest but a suite name. A test either builds the control itself or gets it
// through Load, and one that deletes it sets the pointer to null, so that the fixture is not left
// with a dangling one.
class GameInit : public ControlTest {};

TEST_F(GameInit, AFreshGameControlHasItsDefaults) {
    control = new TGameControl();
    EXPECT_EQ(g_pGameControl, control);
    // A fatal check, as are those for the cursor control and the store object: the lines after
    // them go through these pointers or rely on them, and a null would crash the run instead of
    // failing one test.
    ASSERT_NE(control->GetGame(), nullptr);
    EXPECT_TRUE(control->GetCharacters().empty());
    EXPECT_TRUE(control->GetAllInterfaces().empty());
    EXPECT_EQ(control->GetCurrentCharacter(), nullptr);
    EXPECT_TRUE(control->AreMoviesEnabled());
    EXPECT_TRUE(control->IsScrollingEnabled());
    EXPECT_TRUE(control->IsSmoothScrolling());
    EXPECT_FALSE(control->GetQuitGame());
    EXPECT_FALSE(control->GetClearMessage());
    EXPECT_EQ(control->GetActiveSceneControl(), nullptr);
    EXPECT_EQ(control->GetQuakeOffset(), wxPoint(0, 0));
    ASSERT_NE(control->GetCursorControl(), nullptr);
    EXPECT_TRUE(control->GetCursorControl()->normalCursor);
    ASSERT_NE(control->GetClientSDK(), nullptr);
    // No store library beside the test program: all three stay inactive.
    EXPECT_FALSE(control->GetClientSDK()->steam->GetStatus());
    EXPECT_FALSE(control->GetClientSDK()->galaxy->IsActive());
    EXPECT_FALSE(control->GetClientSDK()->eos->IsActive());
    EXPECT_EQ(control->GetTweenCount(), 0u);
    EXPECT_EQ(control->GetDelayCount(), 0u);
}

TEST_F(GameInit, DestructionClearsAnimationsActionsThenCharactersThenInterfaces) {
    Project p = HeroProject();
    p.game += links("GameInterfaces", {0}, 1);
    p.tables += "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Bar\"/></Interfaces>\n";
    ASSERT_TRUE(Load(p));
    // Drops the calls made while loading. What is compared below comes from the destructor alone.
    recorder.calls.clear();
    delete control;
    control = nullptr;
    // Animations and actions are cleared while the characters and interfaces still exist, and the
    // interfaces go last. The whole list is compared, so an extra or repeated deletion fails too.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"clearAnimations", "clearActions", "delete Hero", "delete Bar"}));
}

// At the end only active integrations are destroyed, and so shut down; one
// whose library never started is left alone.
TEST_F(GameInit, OnlyActiveStoreIntegrationsAreShutDownAtTheEnd) {
    // The three libraries cover three ways a start can end: Steam loads but its start fails,
    // Galaxy starts, and the EOS library lacks an entry that the integration needs.
    FakeLibrary<FakeSteam> steam("steam_full", "libsteam_api.so");
    FakeLibrary<FakeGalaxy> galaxy("galaxy_full", "libGalaxy.so");
    FakeLibrary<FakeEos> eos("eos_no_tick", "libEOSSDK-Linux-Shipping.so");
    steam->initResult = false;  // Steam is not running
    control = new TGameControl();
    TGameClientSDK* store = control->GetClientSDK();
    // The store object holds plain pointers. The integrations made by the constructor must be
    // deleted by hand before new ones take their places, or they would leak.
    delete store->steam;
    delete store->galaxy;
    delete store->eos;
    store->steam = new TSteamSDK(steam.Dir());
    store->galaxy = new TGalaxySDK(galaxy.Dir());
    store->eos = new TEosSDK(eos.Dir());  // loaded, but without a tick: inactive
    // Drops the calls made while the libraries were started, so that the lists checked below hold
    // only what the destruction of the control does.
    steam.Take();
    galaxy.Take();
    eos.Take();
    delete control;
    control = nullptr;
    EXPECT_EQ(steam.Take(), std::vector<std::string>{});
    // Galaxy alone was active, so it alone gets a call. The two empty lists matter as much: a
    // shutdown call to a library that never started would appear there.
    EXPECT_EQ(galaxy.Take(), std::vector<std::string>{"Shutdown"});
    EXPECT_EQ(eos.Take(), std::vector<std::string>{});
}

TEST_F(GameInit, DestroyingWithoutAGameObjectStillDeletesEverything) {
    control = new TGameControl();
    delete control;
    control = nullptr;
    // No project was loaded, so there is no character or interface to delete, yet both clearing
    // calls still come, in their usual order.
    EXPECT_EQ(recorder.calls, (std::vector<std::string>{"clearAnimations", "clearActions"}));
}

TEST_F(GameInit, WithoutCharactersTheGameDoesNotStart) {
    // (A game with scenes needs its first character to load at all.)
    Project p;
    CapturedLog log;
    // An empty project has no characters table at all. Load reports this through its result, and
    // the reason stands in the log.
    EXPECT_FALSE(Load(p));
    EXPECT_TRUE(log.Contains("There must be at least one character for a valid game.")) << log.Text();
    EXPECT_TRUE(log.Contains("Failed to initialize game."));
    // The start stops at the missing character, before it gets as far as loading interfaces.
    EXPECT_FALSE(log.Contains("Interfaces loaded"));
}

TEST_F(GameInit, WithoutTheFirstCharacterTheCharactersStayButTheGameDoesNotStart) {
    Project p;
    // The character exists, but the project has no GameFirstCharacter link. The first entry of the
    // table is not taken in its place.
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/></Characters>\n";
    CapturedLog log;
    EXPECT_FALSE(Load(p));
    EXPECT_TRUE(log.Contains("An active character must be defined for a valid game.")) << log.Text();
    // The failed start does not undo what was loaded: the control still exists and still holds the
    // character.
    EXPECT_EQ(control->GetCharacters().size(), 1u);
}

TEST_F(GameInit, CharactersStandOnTheirStartObjectOrTheirStartScene) {
    Project p;
    // The first character is the second one in the table, so the checks on the current character
    // can tell the link from the mere order.
    p.game = link("GameFirstCharacter", 1, 0) + link("GameFirstScene", 0, 4);
    p.tables = "<Characters tableId=\"0\">"
               "<Character id=\"0\" name=\"Plain\">" +
               link("CharacterStartScene", 1, 4) +
               "<CharacterStartPos x=\"7\" y=\"8\"/></Character>"
               "<Character id=\"1\" name=\"AtDoor\">" +
               link("CharacterStartObject", 0, 6) +
               "</Character>"
               "<Character id=\"2\" name=\"AtWindow\">" +
               link("CharacterStartObject", 1, 6) +
               "</Character>"
               "</Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\">" +
               links("SceneObjects", {0, 1}, 6, true) +
               "</Scene><Scene id=\"1\" name=\"Garden\"/></Scenes>\n"
               "<Objects tableId=\"6\">"
               "<Object id=\"0\" name=\"Door\" ObjectDirection=\"-1\"><ObjectPosition x=\"30\" y=\"40\"/></Object>"
               "<Object id=\"1\" name=\"Window\" ObjectDirection=\"90\"><ObjectPosition x=\"50\" y=\"60\"/></Object>"
               "</Objects>\n";
    ASSERT_TRUE(Load(p));
    // Plain has no start object and keeps its own scene and position. The other two take the
    // position of their object and stand in Room, the scene that lists it. The direction is 270
    // for Plain, which has no object, and for Door with its -1; Window passes on its 90.
    struct Case {
        const char* name;
        const char* scene;
        wxPoint position;
        int direction;
    } cases[] = {
        {"Plain", "Garden", {7, 8}, 270}, {"AtDoor", "Room", {30, 40}, 270}, {"AtWindow", "Room", {50, 60}, 90}};
    // Must be fatal, because the loop reads three entries by index. It also relies on the
    // characters standing in the order of the table.
    ASSERT_EQ(control->GetCharacters().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].name);
        const TRuntimeCharacter* c = control->GetCharacters()[i];
        EXPECT_EQ(name(c->object), cases[i].name);
        EXPECT_EQ(name(c->scene), cases[i].scene);
        EXPECT_EQ(c->position, cases[i].position);
        EXPECT_EQ(c->direction, cases[i].direction);
        // The lookup must give back the very same runtime object and not an equal copy, so the
        // pointers are compared.
        EXPECT_EQ(control->FindCharacter(c->object), c);
    }
    EXPECT_EQ(name(control->GetCurrentCharacter()->object), "AtDoor");
    // The start also writes its choice into the game object: the current character, the one the
    // view follows and the scene are links there, and scripts and actions read the state from such
    // fields.
    const TBrnObjRef game = control->GetGameObject();
    EXPECT_EQ(name(game.GetLink(TTGame::GameCurrentCharacter)), "AtDoor");
    EXPECT_EQ(name(game.GetLink(TTGame::GameScrollCharacter)), "AtDoor");
    EXPECT_EQ(name(game.GetLink(TTGame::GameCurrentScene)), "Room");
    // Plain gets its interfaces too, right before AtDoor, although it is not the current
    // character. The difference of 1 means that no other call was recorded in between.
    EXPECT_EQ(recorder.at("setInterfaces Plain"), recorder.at("setInterfaces AtDoor") - 1);
}

TEST_F(GameInit, KeyCodesAndControllerButtonsBecomeGameActions) {
    Project p = HeroProject();
    // Eight actions, whose execution types cover the ways a number is split into a key and a kind:
    // 65 is a key going down, 10032 is key 32 going up, 1000003 is a controller button going down,
    // and 1010003 is the same button going up.
    p.game += links("GameActions", {0, 1, 2, 3, 4, 5, 6, 7}, 7, true);
    p.tables += "<Actions tableId=\"7\">"
                "<Action id=\"0\" name=\"SpaceUp\" ActionExecutionType=\"10032\"/>"
                "<Action id=\"1\" name=\"PadDown\" ActionExecutionType=\"1000003\"/>"
                "<Action id=\"2\" name=\"PadUp\" ActionExecutionType=\"1010003\"/>"
                "<Action id=\"3\" name=\"Letter\" ActionExecutionType=\"65\"/>"
                "<Action id=\"4\" name=\"F12Up\" ActionExecutionType=\"" +
                std::to_string(0x40000045 + 10000) +
                "\"/>"
                "<Action id=\"5\" name=\"Skip\" ActionExecutionType=\"27\">" +
                links("ActionActionParts", {0, 1}, 8, true) +
                "</Action>"
                "<Action id=\"6\" name=\"Snoop\" ActionExecutionType=\"115\">" +
                links("ActionActionParts", {2}, 8, true) +
                "</Action>"
                "<Action id=\"7\" name=\"HideSnoop\" ActionExecutionType=\"116\">" +
                links("ActionActionParts", {3}, 8, true) +
                "</Action>"
                "</Actions>\n"
                "<ActionParts tableId=\"8\">"
                "<ActionPart id=\"0\" order=\"0\" ActionPartCommand=\"45\"/>"
                "<ActionPart id=\"1\" order=\"1\" ActionPartCommand=\"107\"/>"
                "<ActionPart id=\"2\" order=\"0\" ActionPartCommand=\"153\" ActionPartInt=\"1\"/>"
                "<ActionPart id=\"3\" order=\"0\" ActionPartCommand=\"153\" ActionPartInt=\"0\"/>"
                "</ActionParts>\n";
    ASSERT_TRUE(Load(p));
    // The F12 value lies far above the controller numbers and must still be taken as a key: 10000
    // is removed and 0x40000045 remains. An action runs during dialogs depending on its parts:
    // Skip has the command 107, and Snoop the command 153 with the value 1. HideSnoop has 153 with
    // 0 and does not.
    struct Case {
        const char* name;
        int key, kind;
        bool duringDialogs;
    } cases[] = {
        {"SpaceUp", 32, eKeyUp, false},
        {"PadDown", 1000003, eControllerButtonDown, false},
        {"PadUp", 1000003, eControllerButtonUp, false},
        {"Letter", 65, eKeyDown, false},
        {"F12Up", 0x40000045, eKeyUp, false},
        {"Skip", 27, eKeyDown, true},
        {"Snoop", 115, eKeyDown, true},
        {"HideSnoop", 116, eKeyDown, false},
    };
    const std::vector<SGameAction>& actions = control->GetGameActions();
    // Fatal, since the loop uses one index for both lists.
    ASSERT_EQ(actions.size(), std::size(cases));
    for (size_t i = 0; i < actions.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(name(actions[i].action), cases[i].name);
        EXPECT_EQ(actions[i].key, cases[i].key);
        EXPECT_EQ(actions[i].messageKind, cases[i].kind);
        EXPECT_EQ(actions[i].runsDuringDialogs, cases[i].duringDialogs);
    }
    // Rebuilding gives the same records, not twice as many.
    control->InitGameActions();
    EXPECT_EQ(control->GetGameActions().size(), std::size(cases));
}

TEST_F(GameInit, ShownInterfacesFollowTheCurrentCharacter) {
    Project p;
    // The game lists the interfaces as 0, 1, 2, while the hero lists 2 and 0. The shown ones
    // follow the hero's list in its own order, so Verbs comes before Inventory, against both the
    // table and the order attribute.
    p.game = link("GameFirstCharacter", 0, 0) + links("GameInterfaces", {0, 1, 2}, 1);
    p.tables = "<Characters tableId=\"0\">"
               "<Character id=\"0\" name=\"Hero\">" +
               links("CharacterInterfaces", {2, 0}, 1) +
               "</Character>"
               "<Character id=\"1\" name=\"Friend\">" +
               links("CharacterInterfaces", {1, 2}, 1) +
               "</Character>"
               "</Characters>\n"
               "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Inventory\" order=\"0\"/>"
               "<Interface id=\"1\" name=\"Map\" order=\"1\"/><Interface id=\"2\" name=\"Verbs\" order=\"2\"/>"
               "</Interfaces>\n";
    ASSERT_TRUE(Load(p));
    ASSERT_EQ(control->GetAllInterfaces().size(), 3u);
    // Reads the list anew at each call, so the same function serves before and after the change.
    auto shown = [&] {
        std::vector<std::string> out;
        for (const TRuntimeInterface* i : control->GetShownInterfaces())
            out.push_back(name(i->object));
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"Verbs", "Inventory"}));
    EXPECT_EQ(Calls("show "), (std::vector<std::string>{"show Verbs", "show Inventory"}));

    // New interfaces for the character keep the shared one's animations.
    recorder.calls.clear();
    TBList next;
    next.push_back(Object(eInterfaces, 1), false);
    next.push_back(Object(eInterfaces, 2), false);
    // Field 585 holds the character's list of interfaces. The new list takes effect through
    // SetInterfaces, which compares it with what is shown.
    control->GetCurrentCharacter()->object.SetValue(585, next, false);
    control->SetInterfaces();
    EXPECT_EQ(shown(), (std::vector<std::string>{"Map", "Verbs"}));
    // Of the old pair, Inventory alone is stopped. Verbs is in both lists, and stopping it as well
    // would interrupt its animations.
    EXPECT_EQ(Calls("stop "), (std::vector<std::string>{"stop Inventory"}));
}

TEST_F(GameInit, TheFirstInterfaceWithACommandGivesTheActiveCommand) {
    Project p;
    // The first interface has no active command, so the search must go on to the second instead of
    // ending with an empty result.
    p.game = link("GameFirstCharacter", 0, 0) + links("GameInterfaces", {0, 1}, 1);
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
               links("CharacterInterfaces", {0, 1}, 1) +
               "</Character></Characters>\n"
               "<Interfaces tableId=\"1\"><Interface id=\"0\" name=\"Plain\"/>"
               "<Interface id=\"1\" name=\"Verbs\">" +
               link("InterfaceActiveCommand", 0, 2) +
               "</Interface>"
               "</Interfaces>\n<Buttons tableId=\"2\"><Button id=\"0\" name=\"Walk\"/></Buttons>\n";
    ASSERT_TRUE(Load(p));
    const TBrnObjRef hero = control->GetCurrentCharacter()->object;
    // Field 517 is the character's active command. Loading fills it from the interface, since the
    // hero has none of its own.
    EXPECT_EQ(name(hero.GetLink(517)), "Walk");
    // Once the character has it, the game's active command follows.
    control->SetCharacterActiveCommand();
    EXPECT_EQ(name(control->GetGameObject().GetLink(TTGame::GameActiveCommand)), "Walk");
}

TEST_F(GameInit, StartingTheGameShowsTheFirstSceneAndRunsTheStartAction) {
    Project p = HeroProject();
    p.game += link("GameStartAction", 0, 7);
    p.tables += "<Actions tableId=\"7\"><Action id=\"0\" name=\"Intro\"/></Actions>\n";
    ASSERT_TRUE(Load(p));
    recorder.calls.clear();
    // Loading alone neither begins the scene nor runs the start action. These two calls do it, and
    // the scene must come first, so that the action finds it already begun with its characters
    // set.
    control->InitAfterLoadingScreen();
    control->ExecuteStartingAction();
    // The scene set at initialisation never began; the change ends it all the same.
    EXPECT_EQ(recorder.calls,
              (std::vector<std::string>{"end Room", "begin Room", "setCharacters Room", "run Intro", "actions 0"}));
}

TEST_F(GameInit, TheStartSceneOptionPlacesTheCharacterAtTheFirstPlacedObject) {
    // The tables of HeroProject are replaced as a whole, while its links in the game part stay and
    // must still find their targets.
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/><Character id=\"1\" name=\"Tester\"/>"
               "</Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/><Scene id=\"1\" name=\"Garden\">" +
               link("SceneTestCharacter", 1, 0) + links("SceneObjects", {0, 1}, 6, true) +
               "</Scene><Scene id=\"2\" name=\"Cellar\"/></Scenes>\n"
               "<Objects tableId=\"6\">"
               "<Object id=\"0\" name=\"Edge\" ObjectDirection=\"0\"><ObjectPosition x=\"0\" y=\"40\"/></Object>"
               "<Object id=\"1\" name=\"Gate\" ObjectDirection=\"90\"><ObjectPosition x=\"50\" y=\"60\"/></Object>"
               "</Objects>\n";
    ASSERT_TRUE(Load(p));
    recorder.calls.clear();
    // Edge is passed over because its x is 0, even though its y is 40; Gate is the first object
    // that counts as placed. The character takes its position, but faces 270 and not the 90 stored
    // with the object.
    control->StartScene(wxString("Garden"));
    // The scene's test character becomes the one placed.
    EXPECT_TRUE(recorder.has("place Tester in Garden at 50,60 facing 270")) << ::testing::PrintToString(recorder.calls);
    EXPECT_TRUE(recorder.has("begin Garden"));
    EXPECT_EQ(name(control->GetCurrentCharacter()->object), "Tester");
    recorder.calls.clear();
    // Cellar has neither objects nor a test character. The scene still begins, and the character
    // is not placed anew.
    control->StartScene(wxString("Cellar"));
    EXPECT_TRUE(recorder.has("begin Cellar"));
    EXPECT_TRUE(Calls("place").empty());
    recorder.calls.clear();
    // An unknown name begins no scene and must not fail in any other way.
    control->StartScene(wxString("Nowhere"));
    EXPECT_TRUE(Calls("begin").empty());
}

TEST_F(GameInit, FixedStepsReachTheGameBehavioursInOrder) {
    // No project is loaded here. A bare control already listens for the fixed step, and with an
    // empty list of behaviours it calls none.
    control = new TGameControl();
    EE()->SendEventAll<FixedUpdate>();
    EXPECT_TRUE(Calls("fixed").empty());
    control->gameBehaviours = {reinterpret_cast<void*>(1), reinterpret_cast<void*>(2)};
    EE()->SendEventAll<FixedUpdate>();
    EXPECT_EQ(Calls("fixed"), (std::vector<std::string>{"fixed 1", "fixed 2"}));
    // The behaviours are referenced before the first of them is called. As this is the first call
    // recorded in the whole test, it also shows that the event sent with no behaviours left no
    // trace.
    EXPECT_EQ(recorder.calls.front(), "ref 1");
}

}  // namespace
