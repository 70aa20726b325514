// The real player with its text console: a debugger front end switches the
// console on and types two lines (a value is set, a script prints it), and a
// game's own main loop presses Home to show the memory and frame diagram,
// which a compiled game does not show. Runs under Xvfb.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/gamebuilder.h"
#include "testutil/fakepeer.h"
#include "testutil/fsutil.h"
#include "testutil/ownnetwork.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

using testutil::encodeFrame;
using testutil::FakePeer;
using testutil::Frame;

const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string consoleRunProject(const std::string& script) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Console Run\" GameCompanyName=\"Tests\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>"
           "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks>"
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\"/></Scenes>\n"
           "<Fonts tableId=\"3\"><Font id=\"0\" name=\"Sans\" FontTrueTypeFont=\"T\" FontSize=\"12\" "
           "FontTrueTypeFontPath=\"DejaVuSans.ttf\"/></Fonts>\n"
           "<Values tableId=\"20\"><Value id=\"0\" name=\"Score\" ValueInt=\"0\"/></Values>\n"
           "<Scripts tableId=\"30\"><Script id=\"0\" name=\"Loop\" order=\"0\" ScriptType=\"1\" ScriptScript=\"" +
           brntest::xmlText(script) +
           "\"/></Scripts>\n"
           "</BrennacAdventure>\n";
}

// The front end's messages that type a line and press Return.
std::string typedLine(const std::string& line) {
    std::string out;
    for (char c : line)
        out += encodeFrame("CONS", std::string("Char;") + c + ";");
    return out + encodeFrame("CONS", "Down;13;0;");
}

int blueOf(unsigned pixel) { return static_cast<int>((pixel >> 16) & 0xFF); }
int redOf(unsigned pixel) { return static_cast<int>(pixel & 0xFF); }

class ConsoleRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game");
        std::filesystem::copy_file(kFontFile, dir / "game/DejaVuSans.ttf");
    }
    brntest::TempDir dir{"brn_console_run"};
};

TEST_F(ConsoleRun, TheFrontEndTypesIntoTheConsole) {
    // The player connects to the fixed debugger port: on a network of this
    // program's own, no other test run holds it.
    ASSERT_TRUE(brntest::OwnNetworkOrFreePort(40001)) << "another program holds 127.0.0.1:40001";
    // The front end answers from a thread of its own while the frames run:
    // the game holds each frame a little until the last typed line has run, so
    // the outcome does not rest on how fast that thread wakes.
    brntest::writeBytes(dir / "game/game.xml", consoleRunProject("held = 0\n"
                                                                 "function hold()\n"
                                                                 "  if not typed and held < 500 then\n"
                                                                 "    held = held + 1 os.execute('sleep 0.01')\n"
                                                                 "  end\n"
                                                                 "end\n"
                                                                 "registerEventHandler('mainLoop', 'hold')\n"));
    FakePeer peer(
        [&](FakePeer& p, const Frame& f) {
            if (f.code == "INIT")
                p.SendRaw(encodeFrame("STRT", ""));
            // Once the game is loaded (while it loads, waits for file answers
            // drop other messages).
            if (f.code == "LOGM" && f.payload.find("Time needed for loading game") != std::string::npos)
                p.SendRaw(encodeFrame("CONS", "Console;1;") + typedLine("SET VALUE Score 7") +
                          typedLine("EXEC print('score ' .. Values.Score.Int) typed = true"));
        },
        40001);
    peer.AnswerExists(dir / "game");
    ASSERT_TRUE(peer.bound()) << "another program holds 127.0.0.1:40001";
    const brntest::PlayerOutcome r =
        brntest::runPlayer(dir.path(), "-deb 127.0.0.1: -fr 5 -ss shot.png game.xml", dir / "game");
    ASSERT_EQ(r.status, 0) << r.log;
    // What the player sent before it ended has all been read.
    ASSERT_TRUE(peer.WaitUntilRead());
    bool printed = false;
    for (const Frame& f : peer.Requests())
        printed = printed || (f.code == "LOGM" && f.payload.find(": score 7") != std::string::npos);
    EXPECT_TRUE(printed) << r.log;
    // The command bar (dark blue at 0.7) and the output below it (blue at
    // 0.6) at the right edge, where no text is; the scene is black.
    const std::string shot = dir / "game/shot.png";
    const unsigned bar = brntest::PngPixel(shot, 317, 10);
    ASSERT_NE(bar, 0xFFFFFFFFu);
    EXPECT_NEAR(blueOf(bar), 112, 6) << std::hex << bar;
    EXPECT_LE(redOf(bar), 6);
    EXPECT_EQ(brntest::PngPixel(shot, 317, 9) & 0xFFFFFFu, 0u);
    // Below the bar (one line high) the output's background, one line too.
    int y = 10;
    while (y < 60 && std::abs(blueOf(brntest::PngPixel(shot, 317, y)) - 112) <= 6)
        ++y;
    const int lineHeight = y - 10;
    EXPECT_GT(lineHeight, 5);
    EXPECT_NEAR(blueOf(brntest::PngPixel(shot, 317, y + lineHeight / 2)), 153, 6) << "line height " << lineHeight;
    EXPECT_LE(blueOf(brntest::PngPixel(shot, 317, 10 + 3 * lineHeight)), 6);
}

const char* kPressHome = "frames = 0\n"
                         "function onLoop()\n"
                         "  frames = frames + 1\n"
                         "  if frames == 2 then createEvent(10, 0, 0, 1073741898, 0) end\n"
                         "end\n"
                         "registerEventHandler('mainLoop', 'onLoop')\n";

TEST_F(ConsoleRun, HomeShowsTheDiagramOnlyInAProject) {
    brntest::writeBytes(dir / "game/game.xml", consoleRunProject(kPressHome));
    brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 6 -ss project.png game.xml", dir / "game");
    ASSERT_EQ(r.status, 0) << r.log;
    const unsigned header = brntest::PngPixel(dir / "game/project.png", 295, 25);
    EXPECT_EQ(header & 0xFFFFFFu, 0x343434u) << std::hex << header;

    TGameBuildOptions options;
    options.project = wxFileName(wxString(dir / "game/game.xml"));
    options.output = wxFileName(wxString(dir / "game/game.brn"));
    options.password = L"BROKT8QUENS3";
    ASSERT_TRUE(brnBuildGame(options));
    r = brntest::runPlayer(dir.path(), "-fr 6 -ss compiled.png game.brn", dir / "game");
    ASSERT_EQ(r.status, 0) << r.log;
    const unsigned compiled = brntest::PngPixel(dir / "game/compiled.png", 295, 25);
    EXPECT_EQ(compiled & 0xFFFFFFu, 0u) << std::hex << compiled;
}

}  // namespace
