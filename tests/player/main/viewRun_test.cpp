// The real player scrolling a scene twice the window's width after a main
// loop handler writes "GameScrollPosition": the screenshot shows the right
// half.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "files/tfile.h"
#include "testutil/fsutil.h"
#include "testutil/owndisplay.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

using brntest::xmlText;

std::string project(const std::string& script, const std::string& gameExtra) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"View Run\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\" " +
           gameExtra +
           ">\n<GameWindowResolution x=\"320\" y=\"200\"/>\n"
           "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
           "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>"
           "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks>"
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Wide\"><SceneSprite name=\"wide\" path=\"wide.svg\"/>"
           "</Scene><Scene id=\"1\" name=\"Blue\"><SceneSprite name=\"blue\" path=\"blue.svg\"/></Scene></Scenes>\n"
           "<Scripts tableId=\"30\">"
           "<Script id=\"0\" name=\"Loop\" order=\"0\" ScriptType=\"1\" ScriptScript=\"" +
           xmlText(script) +
           "\"/></Scripts>\n"
           "</BrennacAdventure>\n";
}

// Runs the player on the game for the frames; the screenshot's middle pixel.
unsigned run(const std::string& script, int frames, std::string& log, const std::string& options = "",
             const std::string& gameExtra = "", const std::function<void(const brntest::TempDir&)>& prepare = {},
             const std::string& env = "", const std::function<void(const brntest::TempDir&)>& inspect = {}) {
    brntest::TempDir dir{"brn_view_run"};
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/wide.svg",
                        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640\" height=\"200\">"
                        "<rect width=\"320\" height=\"200\" fill=\"#ff0000\"/>"
                        "<rect x=\"320\" width=\"320\" height=\"200\" fill=\"#00ff00\"/></svg>\n");
    brntest::writeBytes(dir / "game/blue.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                                               "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    if (prepare)
        prepare(dir);
    brntest::writeBytes(dir / "game/game.xml", project(script, gameExtra));
    const brntest::PlayerOutcome r = brntest::runPlayer(
        dir.path(), "-fr " + std::to_string(frames) + " -ss shot.png " + options + " game/game.xml", "", env);
    log = r.log;
    EXPECT_EQ(r.status, 0) << log;
    if (inspect)
        inspect(dir);
    return brntest::PngPixel(dir / "shot.png", 160, 100) & 0xFFFFFFu;
}

// A cut scene pauses while its window lacks the focus. On an X server without
// a window manager each new window takes the focus and leaves it to none when
// it closes, so another test's window opening on the shared display during the
// intro would keep the clip paused for good. Intro runs get a server of their
// own.
std::string ownDisplay() { return brntest::ownDisplayPrefix(200, "320x200x24"); }

unsigned runWith(int frames, std::string& log, const std::string& options, const std::string& gameAttributes,
                 const std::function<void(const brntest::TempDir&)>& prepare) {
    return run("", frames, log, options, gameAttributes, prepare, ownDisplay());
}

constexpr unsigned kRed = 0x0000FFu, kGreen = 0x00FF00u, kBlue = 0xFF0000u;

TEST(ViewRun, ScriptScrollsTheWideScene) {
    std::string log;
    const char* still = "";
    EXPECT_EQ(run(still, 6, log), kRed) << log;
    const char* scroll = "frames = 0\n"
                         "function onLoop() frames = frames + 1\n"
                         "  if frames == 2 then game.GameScrollPosition = {x = 320, y = 0} end\n"
                         "end\n"
                         "registerEventHandler('mainLoop', 'onLoop')\n";
    EXPECT_EQ(run(scroll, 6, log), kGreen) << log;
}

TEST(ViewRun, ScriptChangesTheScene) {
    std::string log;
    const char* change = "frames = 0\n"
                         "function onLoop() frames = frames + 1\n"
                         "  if frames == 2 then game.GameCurrentScene = getObject('Scenes[Blue]') end\n"
                         "end\n"
                         "registerEventHandler('mainLoop', 'onLoop')\n";
    EXPECT_EQ(run(change, 8, log), kBlue) << log;
}

// A yellow clip as the intro: of one second, or of ten minutes, which no
// load makes the first frames outlast.
void makeIntroOf(const brntest::TempDir& dir, const char* rateAndFrames) {
    const std::string command =
        "ffmpeg -nostdin -v error -y -f lavfi -i color=c=yellow:size=64x48:" + std::string(rateAndFrames) +
        " -c:v mpeg4 -g 1 '" + (dir / "game/intro.mkv") + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
}
void makeIntro(const brntest::TempDir& dir) { makeIntroOf(dir, "rate=10 -frames:v 10"); }
void makeLongIntro(const brntest::TempDir& dir) { makeIntroOf(dir, "rate=1 -frames:v 600"); }

constexpr unsigned kYellow = 0x00FFFFu;

// The video is decoded with some loss: colours compare loosely.
bool nearColour(unsigned a, unsigned b) {
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
        if (d > 40 || d < -40)
            return false;
    }
    return true;
}

TEST(ViewRun, IntroPlaysBeforeTheScene) {
    std::string log;
    const std::string intro = "GameIntro=\"intro.mkv\" ";
    struct Case {
        const char* what;
        int frames;
        std::string options;
        unsigned colour;
        void (*make)(const brntest::TempDir&);
    } cases[] = {
        // The frames count wall time only from below (the frame limit), and
        // the clip's pictures come from a decoder thread: on an idle machine
        // a long clip shows at the eighth frame and a short one has ended
        // before the 250th. A starved one may take longer, so a run that
        // does not show it yet is played again with four times the frames
        // (the long clip lasts ten minutes).
        {"early: the clip", 8, "", kYellow, makeLongIntro},
        {"later: the scene", 250, "", kRed, makeIntro},
        {"without videos: the scene at once", 8, "-nv", kRed, makeLongIntro},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        unsigned got = 0;
        for (int frames = c.frames, attempt = 0; attempt < 3; frames *= 4, ++attempt) {
            got = runWith(frames, log, c.options, intro, c.make);
            if (nearColour(got, c.colour))
                break;
        }
        EXPECT_TRUE(nearColour(got, c.colour)) << std::hex << got << " " << log;
    }
}

// An intro with sound larger than the window, yellow on the left half and
// blue on the right: it fills the window, each half in its place (on a
// software renderer the decoder thread brings it to the window's size).
TEST(ViewRun, ALargeIntroWithSoundFillsTheWindow) {
    std::string log;
    auto make = [](const brntest::TempDir& dir) {
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i color=c=yellow:size=320x400:rate=2 -f lavfi -i "
            "color=c=blue:size=320x400:rate=2 -f lavfi -i sine=frequency=440:duration=300 -filter_complex "
            "'[0:v][1:v]hstack,format=yuv420p[v]' -map '[v]' -map 2:a -frames:v 600 -c:v mpeg4 -g 1 -c:a aac "
            "-shortest '" +
            (dir / "game/intro.mkv") + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
    };
    unsigned left = 0, right = 0, leftEdge = 0, rightEdge = 0;
    // The decoder thread's first picture: at the eighth frame on an idle
    // machine; a starved one gets four times the frames again (the clip
    // lasts five minutes).
    for (int frames = 8, attempt = 0; attempt < 3; frames *= 4, ++attempt) {
        run("", frames, log, "", "GameIntro=\"intro.mkv\" ", make, ownDisplay(), [&](const brntest::TempDir& dir) {
            left = brntest::PngPixel(dir / "shot.png", 80, 100) & 0xFFFFFFu;
            right = brntest::PngPixel(dir / "shot.png", 240, 100) & 0xFFFFFFu;
            leftEdge = brntest::PngPixel(dir / "shot.png", 2, 2) & 0xFFFFFFu;
            rightEdge = brntest::PngPixel(dir / "shot.png", 317, 197) & 0xFFFFFFu;
        });
        if (nearColour(left, kYellow) && nearColour(right, kBlue))
            break;
    }
    EXPECT_TRUE(nearColour(left, kYellow)) << std::hex << left << " " << log;
    EXPECT_TRUE(nearColour(leftEdge, kYellow)) << std::hex << leftEdge << " " << log;
    EXPECT_TRUE(nearColour(right, kBlue)) << std::hex << right << " " << log;
    EXPECT_TRUE(nearColour(rightEdge, kBlue)) << std::hex << rightEdge << " " << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
}

}  // namespace
