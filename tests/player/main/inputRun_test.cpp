// The real player on a game whose definition scripts register mouse, key,
// engine-event and main-loop handlers and whose main loop pushes a click and
// a key with "createEvent": the handlers log in order and the key handler's
// overlay shows in the screenshot.
#include <gtest/gtest.h>

#include <string>

#include "files/tfile.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "testutil/owndisplay.h"

namespace {

using brntest::xmlText;

const char* kHandlers = "print('definition script ran')\n"
                        "game.GameOverlayColor = 255\n"
                        "frames = 0\n"
                        "function onMouse(m, p) print('mouse ' .. m .. ' at ' .. p.x .. ',' .. p.y) end\n"
                        "function onKey(t, c, k, m, r)\n"
                        "  print('key ' .. t .. ' ' .. c .. ' ' .. k)\n"
                        "  if t == eEvtKeyDown and k == 97 then game.GameOverlayVisibility = 100 end\n"
                        "  return false\n"
                        "end\n"
                        "function onEngine(n, a) print('engine ' .. n) end\n"
                        "function onLoop()\n"
                        "  frames = frames + 1\n"
                        "  if frames == 2 then print('pushing') createEvent(10, 0, 0, 97, 0) end\n"
                        "  if frames == 50 then createEvent(0, 100, 50) end\n"
                        "  if frames == 51 then createEvent(1, {x = 100, y = 50}) end\n"
                        "end\n"
                        "registerEventHandler('mouseEvent', 'onMouse', {3, 4})\n"
                        "registerEventHandler('keyEvent', 'onKey')\n"
                        "registerEventHandler('engineEvent', 'onEngine')\n"
                        "registerEventHandler('mainLoop', 'onLoop')\n";

std::string project() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Input Run\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" "
           "GameHoldTime=\"5000\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>"
           "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/>"
           "<Link parentLink=\"F\" id=\"1\" tableId=\"30\"/></GameScriptLinks>"
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\"><SceneSprite name=\"hall\" path=\"hall.svg\"/>"
           "</Scene></Scenes>\n"
           "<Scripts tableId=\"30\">"
           "<Script id=\"0\" name=\"Broken\" order=\"0\" ScriptType=\"1\" ScriptScript=\"error('broken on purpose')\"/>"
           "<Script id=\"1\" name=\"Handlers\" order=\"1\" ScriptType=\"1\" ScriptScript=\"" +
           xmlText(kHandlers) +
           "\"/></Scripts>\n"
           "</BrennacAdventure>\n";
}

// Plays the game of the blue hall with the project given, on a display of
// its own (the controller places the pointer).
brntest::PlayerOutcome playHall(const brntest::TempDir& dir, const std::string& game, const std::string& args) {
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/hall.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                                               "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    brntest::writeBytes(dir / "game/game.xml", game);
    return brntest::runPlayer(dir.path(), args + " game/game.xml", "", brntest::pointerDisplayPrefix());
}

TEST(InputRun, CreatedEventsReachTheScriptHandlersInOrder) {
    brntest::TempDir dir{"brn_input_run"};
    const brntest::PlayerOutcome r = playHall(dir, project(), "-fr 60 -ss shot.png");
    const std::string& log = r.log;
    ASSERT_NE(r.status, -1) << log;  // it exited
    EXPECT_EQ(r.status, 0) << log;
    // The broken script is logged and the next one still runs.
    EXPECT_NE(log.find("broken on purpose"), std::string::npos) << log;
    const size_t ran = log.find("definition script ran");
    const size_t pushing = log.find("pushing");
    const size_t key = log.find("key 1 A 97");
    const size_t down = log.find("mouse 3 at 100,50");
    const size_t up = log.find("mouse 4 at 100,50");
    ASSERT_NE(ran, std::string::npos) << log;
    ASSERT_NE(pushing, std::string::npos) << log;
    ASSERT_NE(key, std::string::npos) << log;
    ASSERT_NE(down, std::string::npos) << log;
    ASSERT_NE(up, std::string::npos) << log;
    // The key is handled while the frame's events are read, the press when
    // the frame posts its mouse message, the release a frame later. It is
    // the first click: a single click, and the long hold time keeps a slow
    // frame between press and release from making it a hold.
    EXPECT_LT(ran, pushing);
    EXPECT_LT(pushing, key);
    EXPECT_LT(key, down);
    EXPECT_LT(down, up);
    // No key up was pushed: none arrives.
    EXPECT_EQ(log.find("key 2 A 97"), std::string::npos);
    // The key handler's overlay: red over the blue hall.
    const unsigned shown = brntest::PngPixel(dir / "shot.png", 160, 100);
    EXPECT_NEAR(int(shown & 0xFF), 255, 3) << std::hex << shown;
    EXPECT_NEAR(int(shown >> 16 & 0xFF), 0, 3) << std::hex << shown;
}

}  // namespace

namespace {

// The first click of a session, at once after start-up: its press and its
// release in frames of their own. Then a click whose press and release come
// in one frame, late enough (the frame cap of 100 per second puts frame 60
// at least 580 ms after frame 2) that it cannot make a double click.
const char* kFirstClicks = "frames = 0\n"
                           "function onMouse(m, p) print('mouse ' .. m) end\n"
                           "function onLoop()\n"
                           "  frames = frames + 1\n"
                           "  if frames == 1 then createEvent(0, 100, 50) end\n"
                           "  if frames == 2 then createEvent(1, 100, 50) end\n"
                           "  if frames == 4 then print('first click done') end\n"
                           "  if frames == 60 then createEvent(0, 100, 50) createEvent(1, 100, 50) end\n"
                           "  if frames == 62 then print('second click done') end\n"
                           "end\n"
                           "registerEventHandler('mouseEvent', 'onMouse', {2, 3, 4, 5, 6})\n"
                           "registerEventHandler('mainLoop', 'onLoop')\n";

std::string firstClicksProject() {
    std::string p = project();
    const size_t at = p.find("<Scripts tableId=\"30\">");
    p.replace(at, p.find("</Scripts>") - at,
              "<Scripts tableId=\"30\"><Script id=\"0\" name=\"Clicks\" order=\"0\" ScriptType=\"1\" ScriptScript=\"" +
                  xmlText(kFirstClicks) + "\"/>");
    const size_t links = p.find("<GameScriptLinks>");
    p.replace(links, p.find("</GameScriptLinks>") - links,
              "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/>");
    return p;
}

// The messages a handler got between two marks of the log.
std::string messagesBetween(const std::string& log, const std::string& from, const std::string& to) {
    const size_t begin = from.empty() ? 0 : log.find(from);
    const size_t end = log.find(to);
    if (begin == std::string::npos || end == std::string::npos || end < begin)
        return "(marks missing)";
    std::string out;
    for (size_t at = log.find("mouse ", begin); at != std::string::npos && at < end; at = log.find("mouse ", at + 1)) {
        const size_t eol = log.find('\n', at);
        out += (out.empty() ? "" : " ") + log.substr(at + 6, eol - at - 6);
    }
    return out;
}

// A click is a double click only after a click: the first one of a session,
// however soon after start-up, reaches the handler as press (3) and release
// (4). A press that shares its frame with the release is overwritten by it:
// the frame posts one message, the release.
TEST(InputRun, TheFirstClickIsAClickAndAPressInTheFrameOfItsReleaseIsNotPosted) {
    brntest::TempDir dir{"brn_input_first_click"};
    const brntest::PlayerOutcome r = playHall(dir, firstClicksProject(), "-fr 64");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(messagesBetween(r.log, "", "first click done"), "3 4") << r.log;
    EXPECT_EQ(messagesBetween(r.log, "first click done", "second click done"), "4") << r.log;
}

}  // namespace
