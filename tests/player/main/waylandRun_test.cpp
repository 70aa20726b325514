// The player on a Wayland compositor: Weston (Debian's) runs on an X server
// of its own, so that the player may find Wayland, X11 or both. SDL is asked
// for Wayland first, X11 second, unless the user set SDL_VIDEODRIVER; the
// log names the driver it got and the screenshot shows the scene drawn.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/owndisplay.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"

namespace {

const char* kProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "<Game GameGameName=\"Wayland Run\" GameCompanyName=\"Tests\"><GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
    "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Game>\n"
    "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
    "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
    "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Blue\"><SceneSprite name=\"blue\" path=\"blue.svg\"/>"
    "</Scene></Scenes>\n"
    "</BrennacAdventure>\n";

// Starts Weston on the X display it is given (SDL 2.26 needs a compositor
// with a seat, which Weston's headless backend lacks), waits at most 30 s
// for its socket, runs the command and ends Weston.
const char* kOnWeston =
    "#!/bin/sh\n"
    "rt=\"$1\"; shift\n"
    "XDG_RUNTIME_DIR=\"$rt\" weston --backend=x11-backend.so --use-pixman --socket=brn-test --idle-time=0 "
    "--width=640 --height=480 --log=\"$rt/../weston.log\" >/dev/null 2>&1 &\n"
    "weston=$!\n"
    "i=0; while [ ! -S \"$rt/brn-test\" ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
    "\"$@\"\n"
    "status=$?\n"
    "kill $weston; wait $weston\n"
    "exit $status\n";

struct DriverCase {
    const char* name;
    const char* env;  // set (or unset) in the player's environment beside Weston's socket
    const char* driver;
};

TEST(WaylandRun, SDLIsAskedForWaylandFirstAndTheUsersChoiceWins) {
    brntest::TempDir dir{"brn_wayland"};
    std::filesystem::create_directories(dir / "game");
    brntest::writeBytes(dir / "game/game.xml", kProject);
    brntest::writeBytes(dir / "game/blue.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                                               "<rect width=\"320\" height=\"200\" fill=\"#0000ff\"/></svg>\n");
    brntest::writeBytes(dir / "onweston.sh", kOnWeston);
    ASSERT_EQ(chmod((dir / "onweston.sh").c_str(), 0755), 0);

    const DriverCase cases[] = {
        {"Wayland alone", "env -u DISPLAY -u SDL_VIDEODRIVER WAYLAND_DISPLAY=brn-test", "wayland"},
        {"Wayland beside X11", "env -u SDL_VIDEODRIVER WAYLAND_DISPLAY=brn-test", "wayland"},
        {"the user's SDL_VIDEODRIVER", "env WAYLAND_DISPLAY=brn-test SDL_VIDEODRIVER=x11", "x11"},
        {"no Wayland display", "env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER", "x11"},
    };
    int round = 0;
    for (const DriverCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each run has a Weston and an X server of its own.
        const std::string rt = dir / ("rt" + std::to_string(round++));
        std::filesystem::create_directories(rt);
        std::filesystem::permissions(rt, std::filesystem::perms::owner_all);
        std::filesystem::remove(dir / "shot.png");
        const std::string env = brntest::ownDisplayPrefix(640, "800x600x24") + " '" + (dir / "onweston.sh") + "' '" +
                                rt + "' " + c.env + " XDG_RUNTIME_DIR='" + rt + "'";
        const brntest::PlayerOutcome r =
            brntest::runPlayer(dir.path(), "-fr 3 -ss '" + (dir / "shot.png") + "' game.xml", dir / "game", env);
        ASSERT_EQ(r.status, 0) << r.log << r.err << brntest::readBytes(dir / "weston.log");
        EXPECT_NE(r.log.find(std::string("SDL video driver: ") + c.driver + "\n"), std::string::npos) << r.log;
        EXPECT_EQ(brntest::PngPixel(dir / "shot.png", 160, 100) & 0xFFFFFFu, 0xFF0000u) << r.log;
    }
}

}  // namespace
