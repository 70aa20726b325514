// The real player running a game's starting action: a Lua plug-in part that
// waits three frames, a part with a number no plug-in registered, and a part
// whose command a Lua hook takes over to set the overlay colour. The scripts
// append their calls to a file; the screenshot shows the overlay.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "data/schema/action.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/composedfile.h"
#include "files/containerpasswords.h"
#include "files/xmlWriter.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

using brntest::xmlText;

// Frames count in the main loop, which runs after the actions of a frame.
const char* kDefinitions = "frame = 0\n"
                           "function onLoop() frame = frame + 1 end\n"
                           "registerEventHandler('mainLoop', 'onLoop')\n"
                           "function note(s) local f = io.open('calls.txt', 'a') f:write(s .. '\\n') f:close() end\n"
                           "function overlay(part) note('hook frame ' .. frame) game.GameOverlayColor = 65280 "
                           "game.GameOverlayVisibility = 100 return true end\n"
                           "system.registerActionPartHook(170, 'overlay')\n";

const char* kPlugin = "local calls = 0\n"
                      "registerActionPart('wait3', function(active, part) calls = calls + 1 "
                      "note('plugin frame ' .. frame .. ' call ' .. calls) return calls <= 3 end)\n";

std::string project() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Actions Run\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>"
           "<GameStartAction parentLink=\"F\" id=\"0\" tableId=\"7\"/>"
           "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks>"
           "<GamePlugins><Link parentLink=\"F\" id=\"0\" tableId=\"39\"/></GamePlugins>"
           "<GameCustomActionParts><string text=\"wait3\"/><string text=\"unclaimed\"/></GameCustomActionParts>"
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Blue\"><SceneSprite name=\"blue\" path=\"blue.svg\"/>"
           "</Scene></Scenes>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Start\"><ActionActionParts>"
           "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/><Link parentLink=\"T\" id=\"1\" tableId=\"8\"/>"
           "<Link parentLink=\"T\" id=\"2\" tableId=\"8\"/></ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\">"
           "<ActionPart id=\"0\" name=\"Wait\" order=\"0\" ActionPartCommand=\"1000\"/>"
           "<ActionPart id=\"1\" name=\"Nobody\" order=\"1\" ActionPartCommand=\"1001\"/>"
           "<ActionPart id=\"2\" name=\"Comment\" order=\"2\" ActionPartCommand=\"170\"/>"
           "</ActionParts>\n"
           "<Scripts tableId=\"30\"><Script id=\"0\" name=\"Defs\" order=\"0\" ScriptType=\"1\" ScriptScript=\"" +
           xmlText(kDefinitions) +
           "\"/></Scripts>\n"
           "<Plugins tableId=\"39\"><Plugin id=\"0\" name=\"P\" PluginActive=\"T\" PluginDirectory=\"waiter\"/>"
           "</Plugins>\n"
           "</BrennacAdventure>\n";
}

// The game, its scene picture and the plug-in in <dir>/game.
void writeGame(const brntest::TempDir& dir) {
    std::filesystem::create_directories(dir / "game/plugins/waiter");
    brntest::writeBytes(dir / "game/blue.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                                               "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    brntest::writeBytes(dir / "game/plugins/waiter/config.ini",
                        "Name=Waiter\nDescription=D\nDate=2026\nVersion=1\nAuthor=A\nActionParts=wait3\n");
    brntest::writeBytes(dir / "game/plugins/waiter/editor.lua", "");
    brntest::writeBytes(dir / "game/plugins/waiter/player.lua", kPlugin);
    brntest::writeBytes(dir / "game/game.xml", project());
}

TEST(ActionsRun, PluginPartWaitsThreeFramesThenTheHookedPartSetsTheOverlay) {
    brntest::TempDir dir{"brn_actions_run"};
    writeGame(dir);
    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 8 -ss shot.png game/game.xml");
    const std::string& log = r.log;
    ASSERT_EQ(r.status, 0) << log;
    // The start runs the action once before the first frame; each frame
    // runs it again before the main loop counts the frame.
    EXPECT_EQ(brntest::readBytes(dir / "game/calls.txt"), "plugin frame 0 call 1\n"
                                                          "plugin frame 0 call 2\n"
                                                          "plugin frame 1 call 3\n"
                                                          "plugin frame 2 call 4\n"
                                                          "hook frame 2\n")
        << log;
    EXPECT_NE(log.find("no plugin registered action part 1001"), std::string::npos) << log;
    EXPECT_EQ(brntest::PngPixel(dir / "shot.png", 160, 100) & 0xFFFFFFu, 0x00FF00u) << log;
}

}  // namespace

namespace {

// A savegame whose starting action stands on its hooked part: the player
// started with "-s 1" loads it (slot 0, whatever the number) and the
// action goes on from there.
TEST(ActionsRun, ASavegameContinuesTheRunningActionAtItsPart) {
    brntest::TempDir dir{"brn_actions_save_run"};
    writeGame(dir);
    std::filesystem::create_directories(dir / "sp/Savegames");
    {
        TBrennacGame game;
        ASSERT_TRUE(brnLoadProject(game, wxFileName(wxString(dir / "game/game.xml")), wxString(), eSaveGameNo,
                                   eLoadingWhole, nullptr, nullptr, nullptr));
        TBList actions;
        game.GetList(eActions, actions, false);
        ASSERT_EQ(actions.size(), 1u);
        TBrnObjRef active = game.CreateActiveObject(eActiveActions, TBrnObjRef(actions[0]));
        active.SetValue(TSAction::ActionActionPartIndex, 1, eSendNever);
        TXMLStringWriter state;
        state.SetSaveGame(true);
        ASSERT_TRUE(brnSaveSaveGame(game, state));
        // A savegame container holding just the state, as a slot writes it.
        TComposedFile container;
        container.InitForWrite(-1, eContainerSavegame, true);
        wxString entry;
        ASSERT_TRUE(container.AddData(const_cast<TMemoryBuffer&>(state.GetBuffer()),
                                      wxFileName(wxString(L"btp_savedata.xml")), entry, 0));
        ASSERT_TRUE(container.WriteToDisk(true, wxFileName(wxString(dir / "sp/Savegames/savegame00.dat")),
                                          TContainerPasswords::GetSavegamePassword()));
    }
    const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-s 1 -fr 4 -ss shot.png game/game.xml");
    const std::string& log = r.log;
    ASSERT_EQ(r.status, 0) << log;
    // No plug-in call: the action resumed after that part.
    EXPECT_EQ(brntest::readBytes(dir / "game/calls.txt"), "hook frame 0\n") << log;
    EXPECT_NE(log.find("no plugin registered action part 1001"), std::string::npos) << log;
    EXPECT_EQ(brntest::PngPixel(dir / "shot.png", 160, 100) & 0xFFFFFFu, 0x00FF00u) << log;
}

}  // namespace
