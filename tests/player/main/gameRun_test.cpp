// A game the test writes, played by the real player under Xvfb: the loading
// screen, two scenes, a character, an overlay tweened by the game's
// controller.lua and a draw hook that prints once a frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "files/tfile.h"
#include "testutil/fsutil.h"
#include "testutil/pngpixel.h"

namespace {

std::string svg(const char* colour) {
    return std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"320\" height=\"200\">"
                       "<rect width=\"320\" height=\"200\" fill=\"") +
           colour + "\"/></svg>\n";
}

std::string project(const std::string& characters, const std::string& loadingPicture) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Run Test\" GameCompanyName=\"Tests\" "
           "GameLimitFramerate=\"100\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           std::string(characters.empty() ? "" : "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
                                                 "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>") +
           "</Game>\n" + characters +
           "<Loadings tableId=\"21\"><Loading id=\"0\" name=\"Load\">"
           "<LoadingSprite name=\"bg\" path=\"" + loadingPicture + "\"/>"
           "<LoadingStatusSprite name=\"bar\" path=\"pics/bar.svg\"><position x=\"0\" y=\"180\"/></LoadingStatusSprite>"
           "</Loading></Loadings>\n"
           "</BrennacAdventure>\n";
}

const char* kScenes =
    "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
    "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
    "<Scenes tableId=\"4\">"
    "<Scene id=\"0\" name=\"Hall\"><SceneSprite name=\"hall\" path=\"pics/hall.svg\"/></Scene>"
    "<Scene id=\"1\" name=\"Garden\"><SceneSprite name=\"garden\" path=\"pics/garden.svg\"/></Scene>"
    "</Scenes>\n";

struct Outcome {
    int status = -1;
    std::string log;
};

class GameRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game/pics");
        brntest::writeBytes(dir / "game/pics/hall.svg", svg("#0000ff"));
        brntest::writeBytes(dir / "game/pics/garden.svg", svg("#00ff00"));
        brntest::writeBytes(dir / "game/pics/bg.svg", svg("#808080"));
        brntest::writeBytes(dir / "game/pics/bar.svg", svg("#ffffff"));
        brntest::writeBytes(dir / "game/controller.lua",
                            "graphics.addDrawFunc(\"print('hook frame')\")\n"
                            "game.GameOverlayColor = 255\n"
                            "game:to(50, 15, {GameOverlayVisibility = 50})\n");
    }
    // Plays the game from the scratch folder, which keeps the log and the
    // settings: the relative paths of the options mean that folder, though
    // the player works in the game's folder.
    Outcome run(const std::string& args) {
        const std::string command = "cd '" + dir.path() + "' && ASAN_OPTIONS=detect_leaks=0 '" BRN_PLAYER_EXE
                                    "' -w -lf log.txt -sp sp " + args + " >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.log = brntest::readBytes(dir / "log.txt");
        return r;
    }
    static size_t count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    brntest::TempDir dir{"brn_run"};
};

TEST_F(GameRun, TheStartSceneShowsUnderTheTweenedOverlayAndTheHookRunsEveryFrame) {
    brntest::writeBytes(dir / "game/game.xml", project(kScenes, "pics/bg.svg"));
    const Outcome r = run("-fr 15 -ss shot.png -sc Garden game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("Interfaces loaded. Needed time:"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("Scripts loaded. Needed time:"), std::string::npos);
    // Every frame runs the hook (the frame that sees the quit event draws too).
    EXPECT_GE(count(r.log, "hook frame"), 15u) << r.log;
    EXPECT_LE(count(r.log, "hook frame"), 16u);
    const unsigned shown = brntest::PngPixel(dir / "shot.png", 160, 100);
    // Green under red at one half.
    EXPECT_NEAR(int(shown & 0xFF), 128, 3) << std::hex << shown;
    EXPECT_NEAR(int(shown >> 8 & 0xFF), 127, 3) << std::hex << shown;
    EXPECT_NEAR(int(shown >> 16 & 0xFF), 0, 3) << std::hex << shown;
}

TEST_F(GameRun, AMissingLoadingPictureIsLoggedAndTheGameRuns) {
    brntest::writeBytes(dir / "game/game.xml", project(kScenes, "pics/gone.svg"));
    const Outcome r = run("-fr 3 game/game.xml");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("The loading screen's background picture pics/gone.svg could not be loaded."),
              std::string::npos)
        << r.log;
    EXPECT_GE(count(r.log, "hook frame"), 3u);
}

TEST_F(GameRun, AGameWithoutCharactersEndsWith255) {
    brntest::writeBytes(dir / "game/game.xml", project("", "pics/bg.svg"));
    const Outcome r = run("-fr 3 game/game.xml");
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.log.find("There must be at least one character for a valid game."), std::string::npos) << r.log;
}

}  // namespace
