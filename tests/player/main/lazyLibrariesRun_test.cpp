// The libraries only some games use load when a game first needs them: a
// game that needs none never loads them, and one whose library cannot be
// loaded (here a broken file found first on the library path) gets a log
// line saying why and plays on without the feature.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/lazyLibrary.h"
#include "colourRoom.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"

namespace {

std::string project() {
    return brntest::ColourRoomHead("Lazy") +
           "<SceneObjects><Link parentLink=\"T\" id=\"0\" tableId=\"6\"/></SceneObjects></Scene></Scenes>\n"
           "<Objects tableId=\"6\"><Object id=\"0\" name=\"Red\"><ObjectSprite parentLink=\"T\" id=\"0\" "
           "tableId=\"13\"/></Object></Objects>\n"
           "<Sprites tableId=\"13\">" +
           brntest::ColourSprite(0, "red.png", 120, 100) + "</Sprites>\n</BrennacAdventure>\n";
}

// At the second frame a transfer handle and a movie, then a line that shows
// the script went on.
const char* kController =
    "frames = 0\n"
    "function ended() end\n"
    "function onLoop() frames = frames + 1\n"
    "  if frames == 2 then\n"
    "    local ok, e = pcall(curl.new)\n"
    "    print('curl ' .. tostring(ok) .. ' ' .. (ok and 'handle' or tostring(e)))\n"
    "    print('movie ' .. tostring(graphics.playObjectMovie(getObject('Objects[Red]'), 'brnpath:clip.mkv', false, "
    "1, nil, ended)))\n"
    "    print('going on')\n"
    "  end\n"
    "end\n"
    "registerEventHandler('mainLoop', 'onLoop')\n";

class LazyLibrariesRun : public ::testing::Test {
protected:
    void SetUp() override {
        if (brnLazyCurl.libraryCount == 0)
            GTEST_SKIP() << "this build links the libraries directly";
        brntest::WriteColourRoom(dir);
        ASSERT_FALSE(HasFatalFailure());
        brntest::WriteYellowClip(dir / "game/clip.mkv");
        ASSERT_FALSE(HasFatalFailure());
        brntest::writeBytes(dir / "game/game.xml", project());
        brntest::writeBytes(dir / "game/controller.lua", kController);
    }
    // Runs the game with the library of `group` that loads last replaced by
    // a file that is no library (none: as installed).
    std::string play(const TLazyGroup* broken) {
        std::string env;
        if (broken) {
            std::filesystem::create_directories(dir / "libs");
            brntest::writeBytes(dir / ("libs/" + std::string(broken->libraries[broken->libraryCount - 1])),
                                "no library\n");
            env = "LD_LIBRARY_PATH='" + (dir / "libs") + "'";
        }
        const brntest::PlayerOutcome r = brntest::runPlayer(dir.path(), "-fr 6 game.xml", dir / "game", env);
        EXPECT_EQ(r.status, 0) << r.log << r.err;
        return r.log;
    }

    brntest::TempDir dir{"brn_lazy_libraries"};
};

bool has(const std::string& log, const std::string& line) { return log.find(line) != std::string::npos; }

TEST_F(LazyLibrariesRun, EachGroupLoadsWhenTheGameFirstNeedsIt) {
    const std::string log = play(nullptr);
    EXPECT_TRUE(has(log, "curl true handle")) << log;
    EXPECT_TRUE(has(log, "movie true")) << log;
    EXPECT_TRUE(has(log, "going on")) << log;
    for (const TLazyGroup* group : {&brnLazyCurl, &brnLazyFFmpeg, &brnLazySvg})
        EXPECT_TRUE(has(log, "The " + std::string(group->name) + " libraries are loaded on first use.")) << log;
    // No model in this game.
    EXPECT_FALSE(has(log, "The Assimp libraries")) << log;
}

TEST_F(LazyLibrariesRun, AGroupThatCannotBeLoadedIsLoggedAndTheGameGoesOn) {
    struct Case {
        const TLazyGroup* group;
        const char* scriptSaw;  // what the controller printed about it
    };
    const Case cases[] = {
        {&brnLazyCurl, "curl false"},
        {&brnLazyFFmpeg, "movie false"},
        // The hall is not drawn; downloads do not need the SVG libraries
        // (Debian's FFmpeg does, for its own SVG decoder).
        {&brnLazySvg, "curl true handle"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group->name);
        const std::string log = play(c.group);
        EXPECT_TRUE(has(log, "The " + std::string(c.group->name) + " libraries cannot be loaded")) << log;
        EXPECT_TRUE(has(log, std::string(c.group->purpose) + " are not available.")) << log;
        EXPECT_TRUE(has(log, c.scriptSaw)) << log;
        EXPECT_TRUE(has(log, "going on")) << log;
        std::filesystem::remove_all(dir / "libs");
    }
}

}  // namespace
