// End to end: a game saved in this process (snapshot, nested Lua globals
// with a game object, a main-loop and an engine-event handler, an object
// tween) is loaded by the real player with "-s"; "-dec" decodes the file;
// brn-extract-game takes a compiled game apart into an equal project.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "control_fixture.h"
#include "data/schema/game.h"
#include "files/brennacLoad.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/gamebuilder.h"
#include "graphics/graphics.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "player/savegame/savegameAuth.h"
#include "player/savegame/savegameManaged.h"
#include "testutil/playerrun.h"
#include "testutil/graphicsharness.h"

using namespace controltest;

namespace {

// Checks savegames and compiled games by crossing process borders: the test prepares state in its
// own controller, then starts the real player or extractor in the scratch folder and reads the
// files and logs they leave. The script below is run in this process and also written out as the
// game's controller.lua, so both sides define the same handlers. Its tick function prints the
// restored globals as one line, which the test looks for in the player's log. The fixture supplies
// the graphics that the snapshots are made from.
const char* kController =
    "function onEngine(name, arg) print('engine event ' .. name) end\n"
    "registerEventHandler('engineEvent', 'onEngine')\n"
    "function tick() print('restored ' .. state.name .. ' ' .. tostring(state.nested.deep.v) .. ' ' ..\n"
    "  tostring(state.lamp == getObject('(6,0)')) .. ' ' .. tostring(state.list[2]) .. ' ' ..\n"
    "  tostring(type(fns) == 'table' and type(fns.twice) == 'function' and fns.twice(21))) end\n";

// Used for the load in this process, for the file the player reads and for the compiled game, so
// ids agree everywhere: the lamp is object 0 of table 6, which the scripts call (6,0).
Project RunProject() {
    Project p = HeroProject();
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "</Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"><SceneSprite name=\"room\" path=\"pics/room.svg\"/>"
               "</Scene></Scenes>\n"
               "<Objects tableId=\"6\"><Object id=\"0\" name=\"Lamp\"/></Objects>\n";
    return p;
}

class SavegameRun : public LuaControlTest {
protected:
    void SetUp() override {
        LuaControlTest::SetUp();
        harness = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 200), wxSize(320, 200));
        // Skips on machines that cannot open a window, since the snapshots are made from a drawn
        // frame.
        if (!harness->Ok())
            GTEST_SKIP() << "no GL window";
        std::filesystem::create_directories(dir / "game/pics");
        brntest::writeBytes(dir / "game/pics/room.svg",
                            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                            "<rect width=\"320\" height=\"200\" fill=\"#3060c0\"/></svg>\n");
        brntest::writeBytes(dir / "game/controller.lua", kController);
    }
    void TearDown() override {
        // Both folders are set through static functions and would otherwise carry over into the
        // next test of the process.
        TMSavegame::SetSaveGamePath(wxString());
        TSavegameAuth::SetFolder(wxString());
        LuaControlTest::TearDown();
        // Goes last, so the graphics still exist while the controller is torn down.
        harness.reset();
    }
    // Runs a program from the scratch folder; its exit status.
    // Its output goes to out.txt.
    int run(const std::string& command) { return brntest::runIn(dir.path(), command); }
    std::unique_ptr<brntest::GraphicsHarness> harness;
};

TEST_F(SavegameRun, ASlotSavedHereIsRestoredByThePlayerAndDecoded) {
    ASSERT_TRUE(LoadWithLua(RunProject()));
    brntest::writeBytes(dir / "game/game.xml", RunProject().Text());
    ASSERT_TRUE(Run(kController));
    // Only this call registers tick for the main loop; controller.lua just defines it. The
    // "restored" line can therefore appear in the player's log only if the handler came out of the
    // savegame. The fns table carries _savefunctions_, so its function has to survive as well.
    ASSERT_TRUE(
        Run("state = {name = 'saved', nested = {deep = {v = 42}}, lamp = getObject('(6,0)'), list = {'a', 'b'}}\n"
            "fns = {_savefunctions_ = true, twice = function(x) return 2 * x end}\n"
            "registerEventHandler('mainLoop', 'tick')\nregisterEventHandler('engineEvent', 'onEngine')"));
    // The long duration keeps the tween running when the game is saved; its target, 339 and the
    // first tween's 0, 100 and 60000 turn up again in the decoded XML.
    control->StartTween(TBrnObjTween(Tween(0, 100, 60000, Easing::LinearIn, false, false),
                                     Tween(0, 50, 60000, Easing::LinearIn, false, false), Object(6, 0), 339));
    control->InitAfterLoadingScreen();
    control->GetSceneControl().ShowScene(Object(4, 0), false, false);
    control->DrawFrame(true, nullptr);
    // Needs the frame drawn just before, and has to come before SaveGame, which stores the picture
    // in the slot.
    graphics->MakeSnapshotForSavegame(false);
    ASSERT_NE(graphics->GetSnapshotForSavegame(), nullptr);
    // Where the player started with "-sp sp" keeps its savegames, and its
    // key: this savegame is one of the installation's own.
    TMSavegame::SetSaveGamePath(wxString(dir / "sp/Savegames"));
    TSavegameAuth::SetFolder(wxString(dir / "sp"));
    TMSavegame slot(false, 0, 160, 100, control->GetGame());
    ASSERT_TRUE(control->SaveGame(&slot));
    ASSERT_TRUE(std::filesystem::exists(dir / "sp/Savegames/savegame00.dat"));
    EXPECT_EQ(slot.GetSavegameNr(), 0);
    // The running game changes; the savegame does not.
    ASSERT_TRUE(Run("state = nil"));

    // The program path is quoted for the shell; the other paths are relative to the scratch folder
    // that run starts in.
    const std::string player = "'" BRN_PLAYER_EXE "' -w -lf log.txt -sp sp ";
    ASSERT_EQ(run(player + "-s 3 -fr 5 game/game.xml"), 0) << brntest::readBytes(dir / "log.txt");
    const std::string log = brntest::readBytes(dir / "log.txt");
    EXPECT_NE(log.find("engine event LoadingSavegameSuccess"), std::string::npos) << log;
    // In order: the name, the number 42 that comes back as the float 42.0, the lamp being the same
    // object as getObject returns, the second list entry b, and fns.twice(21), which gives 42.
    EXPECT_NE(log.find("restored saved 42.0 true b 42"), std::string::npos) << log;
    EXPECT_EQ(log.find("LoadingSavegameFailed"), std::string::npos) << log;

    ASSERT_EQ(run(player + "-dec sp/Savegames/savegame00.dat -fr 1 game/game.xml"), 0);
    const std::string lua = brntest::readBytes(dir / "sp/Savegames/savegame00.dat.lua");
    EXPECT_NE(lua.find("state=\n{\n"), std::string::npos) << lua;
    // The game object is stored as a reference by table and id, not as a copy of its data.
    EXPECT_NE(lua.find("  lamp=(6,0)\n"), std::string::npos) << lua;
    EXPECT_NE(lua.find("  name=\"saved\"\n"), std::string::npos) << lua;
    EXPECT_TRUE(std::filesystem::exists(dir / "sp/Savegames/savegame00.dat.bc.txt"));
    const std::string xml = brntest::readBytes(dir / "sp/Savegames/savegame00.dat.xml");
    EXPECT_NE(xml.find("objtweens:(6,0)#339#0#100#60000#15#"), std::string::npos);
    EXPECT_NE(xml.find("mainLoop:tick;"), std::string::npos);

    // A slot that does not exist: the scripts hear of it, the game plays.
    std::filesystem::rename(dir / "sp/Savegames/savegame00.dat", dir / "sp/Savegames/kept.dat");
    // A failed load still ends with exit status 0; only the engine event tells of it.
    ASSERT_EQ(run(player + "-s 4 -fr 2 game/game.xml"), 0);
    EXPECT_NE(brntest::readBytes(dir / "log.txt").find("engine event LoadingSavegameFailed"), std::string::npos);
}

// The savegame container is one registration for the process: a slot whose
// snapshot left the sprite cache reads it again from its own file.
TEST_F(SavegameRun, AnEvictedSnapshotComesBackFromItsOwnSlot) {
    ASSERT_TRUE(LoadWithLua(RunProject()));
    control->InitAfterLoadingScreen();
    control->GetSceneControl().ShowScene(Object(4, 0), false, false);
    control->DrawFrame(true, nullptr);
    graphics->MakeSnapshotForSavegame(false);
    TMSavegame::SetSaveGamePath(wxString(dir / "saves"));
    {
        // The two widths tell the slots apart: 160 can only come from slot 1 and 80 only from slot
        // 2. The block ends the writing objects, so the ones below start from the files.
        TMSavegame wide(false, 1, 160, 100, control->GetGame()), narrow(false, 2, 80, 50, control->GetGame());
        ASSERT_TRUE(control->SaveGame(&wide));
        ASSERT_TRUE(control->SaveGame(&narrow));
    }
    TMSavegame a(false, 1, 160, 100, control->GetGame()), b(false, 2, 80, 50, control->GetGame());
    a.SetActive(true);
    // Activated last, so slot 2 is the most recent one when slot 1 has to read its picture again.
    b.SetActive(true);
    EXPECT_EQ(b.GetSnapshot().GetBmpWidth(), 80);
    ASSERT_NE(a.GetSnapshot().GetSpriteHandle(), nullptr);
    EXPECT_EQ(a.GetSnapshot().GetBmpWidth(), 160);
    a.GetSnapshot().RemoveSprite();
    // Dropping the handle alone would let the next draw find the sprite in the cache; with both
    // gone, Draw has to go back to the file.
    graphics->RemoveFromCache(a.GetSnapshot().GetSpriteName());
    TMatrix3 identity;
    a.Draw(identity);
    ASSERT_NE(a.GetSnapshot().GetSpriteHandle(), nullptr);
    EXPECT_EQ(a.GetSnapshot().GetBmpWidth(), 160);
    // Caption and game file come from the slot's file, not the running game.
    EXPECT_FALSE(a.GetCaption().empty());
    a.SetActive(false);
    EXPECT_FALSE(a.IsActive());
}

TEST_F(SavegameRun, AnExtractedGameLoadsIntoAnEqualDatabase) {
    brntest::writeBytes(dir / "game/project.xml", RunProject().Text());
    TGameBuildOptions options;
    options.project = wxFileName(wxString(dir / "game/project.xml"));
    options.assetFolder = wxString(dir / "game");
    options.output = wxFileName(wxString(dir / "out/game.brn"));
    // The extractor gets no password on its command line, so the container is built with the game
    // password.
    options.password = TContainerPasswords::GetGamePassword();
    std::filesystem::create_directories(dir / "out");
    ASSERT_TRUE(brnBuildGame(options));
    ASSERT_EQ(run("'" BRN_EXTRACT_GAME_EXE "' out/game.brn extracted"), 0) << brntest::readBytes(dir / "out.txt");
    EXPECT_EQ(brntest::readBytes(dir / "extracted/pics/room.svg"), brntest::readBytes(dir / "game/pics/room.svg"));
    TBrennacGame source, extracted;
    ASSERT_TRUE(brnLoadGameData(source, options.project, wxString(), eLoadingWhole, false, nullptr, nullptr));
    ASSERT_TRUE(brnLoadGameData(extracted, wxFileName(wxString(dir / "extracted/game.pkf")), wxString(), eLoadingWhole,
                                false, nullptr, nullptr));
    // Compares both databases after saving them the same way, so differences in layout between the
    // two project files do not count.
    EXPECT_EQ(std::string(brnSaveProjectToString(source).mb_str()),
              std::string(brnSaveProjectToString(extracted).mb_str()));
}

}  // namespace
