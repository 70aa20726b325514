// A game the test writes, played by the real player under Xvfb: the loading
// screen, two scenes, a character, an overlay tweened by the game's
// controller.lua and a draw hook that prints once a frame.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/membuffer.h"
#include "data/schema/scene.h"
#include "files/binaryProjectReader.h"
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
           std::string(characters.empty() ? ""
                                          : "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>"
                                            "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>") +
           "</Game>\n" + characters +
           "<Loadings tableId=\"21\"><Loading id=\"0\" name=\"Load\">"
           "<LoadingSprite name=\"bg\" path=\"" +
           loadingPicture +
           "\"/>"
           "<LoadingStatusSprite name=\"bar\" path=\"pics/bar.svg\"><position x=\"0\" y=\"180\"/></LoadingStatusSprite>"
           "</Loading></Loadings>\n"
           "</BrennacAdventure>\n";
}

const char* kScenes = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
                      "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
                      "<Scenes tableId=\"4\">"
                      "<Scene id=\"0\" name=\"Hall\"><SceneSprite name=\"hall\" path=\"pics/hall.svg\"/></Scene>"
                      "<Scene id=\"1\" name=\"Garden\"><SceneSprite name=\"garden\" path=\"pics/garden.svg\"/></Scene>"
                      "</Scenes>\n";

// A one-room game whose room greets the player with a spoken text at once;
// its first scene and its language can be left out, as a hand-written
// project may.
std::string greetingProject(bool firstScene, bool language) {
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
                       "<Game GameGameName=\"Run Test\" GameCompanyName=\"Tests\" GameLimitFramerate=\"100\">"
                       "<GameWindowResolution x=\"320\" y=\"200\"/>"
                       "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>") +
           (firstScene ? "<GameFirstScene parentLink=\"F\" id=\"0\" tableId=\"4\"/>" : "") +
           (language ? "<GameLanguages><Link parentLink=\"T\" id=\"0\" tableId=\"18\"/></GameLanguages>" : "") +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">"
           "<CharacterStartScene parentLink=\"F\" id=\"0\" tableId=\"4\"/></Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Hall\"><SceneSprite name=\"hall\" path=\"pics/hall.svg\"/>"
           "<SceneActions><Link parentLink=\"T\" id=\"0\" tableId=\"7\"/></SceneActions></Scene></Scenes>\n"
           "<Actions tableId=\"7\"><Action id=\"0\" name=\"Greet\" ActionExecutionType=\"31\"><ActionActionParts>"
           "<Link parentLink=\"T\" id=\"0\" tableId=\"8\"/></ActionActionParts></Action></Actions>\n"
           "<ActionParts tableId=\"8\"><ActionPart id=\"0\" name=\"Say\" order=\"0\" ActionPartCommand=\"23\" "
           "ActionPartInt=\"0\"><ActionPartLink parentLink=\"F\" id=\"0\" tableId=\"14\"/>"
           "<ActionPartAltLink parentLink=\"F\" id=\"0\" tableId=\"0\"/></ActionPart></ActionParts>\n"
           "<Texts tableId=\"14\"><Text id=\"0\" name=\"Greeting\"><TextTextLanguages>"
           "<text Text=\"Welcome to the hall.\" path=\"\" int=\"0\"/></TextTextLanguages></Text></Texts>\n" +
           (language ? "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n" : "") +
           "</BrennacAdventure>\n";
}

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
        brntest::writeBytes(dir / "game/controller.lua", "graphics.addDrawFunc(\"print('hook frame')\")\n"
                                                         "game.GameOverlayColor = 255\n"
                                                         "game:to(50, 15, {GameOverlayVisibility = 50})\n");
    }
    // Plays the game from the scratch folder, which keeps the log and the
    // settings: the relative paths of the options mean that folder, though
    // the player works in the game's folder.
    Outcome run(const std::string& args) {
        const std::string command = "cd '" + dir.path() +
                                    "' && ASAN_OPTIONS=detect_leaks=0 '" BRN_PLAYER_EXE "' -w -lf log.txt -sp sp " +
                                    args + " >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        Outcome r;
        r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        r.log = brntest::readBytes(dir / "log.txt");
        return r;
    }
    // Runs the game builder from the scratch folder; its output goes to
    // build.txt.
    int build(const std::string& args) {
        const std::string command = "cd '" + dir.path() + "' && ASAN_OPTIONS=detect_leaks=0 '" BRN_BUILD_GAME_EXE "' " +
                                    args + " >build.txt 2>&1";
        return std::system(command.c_str());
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

TEST_F(GameRun, AGameThatCannotShowWhatItHoldsSaysWhyOnce) {
    struct Case {
        bool firstScene, language;
        bool sceneWarning, languageWarning;
    };
    const Case cases[] = {
        {true, true, false, false},
        {false, true, true, false},
        {true, false, false, true},
    };
    const std::string noScene = "The game names no first scene (GameFirstScene): no scene is shown";
    const std::string noLanguage =
        "The game has no language (a Language in its Languages table): its texts are not shown.";
    const std::string unshown = "The text 'Greeting' is not shown: the game has no language.";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.firstScene) + std::to_string(c.language));
        brntest::writeBytes(dir / "game/game.xml", greetingProject(c.firstScene, c.language));
        const Outcome r = run("-fr 10 game/game.xml");
        ASSERT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(count(r.log, noScene), c.sceneWarning ? 1u : 0u) << r.log;
        EXPECT_EQ(count(r.log, noLanguage), c.languageWarning ? 1u : 0u) << r.log;
        // The text is drawn every frame it stands: it is named once.
        EXPECT_EQ(count(r.log, unshown), c.languageWarning ? 1u : 0u) << r.log;
    }
}

TEST_F(GameRun, AHandlerThatNoLongerExistsIsLoggedOnceNotEveryFrame) {
    brntest::writeBytes(dir / "game/controller.lua",
                        "registerEventHandler('mainLoop', 'gone')\n"
                        "calls = 0\n"
                        "function flaky() calls = calls + 1 if calls % 2 == 0 then error('even call') end end\n"
                        "registerEventHandler('mainLoop', 'flaky')\n");
    brntest::writeBytes(dir / "game/game.xml", project(kScenes, "pics/bg.svg"));
    const Outcome r = run("-fr 12 game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(count(r.log, "Failed to execute hook function 'gone'"), 1u) << r.log;
    // A handler that recovers and fails again is reported again.
    EXPECT_GE(count(r.log, "Failed to execute hook function 'flaky'"), 5u) << r.log;
}

// The game's data through the binary reader, whose tables are read on
// several threads: the project, its binary project and the compiled game
// show the same room, with nothing missing; a binary project damaged
// inside its tables is refused with its reason, and the player ends with
// 255, not a crash.
TEST_F(GameRun, AGameLoadsAlikeFromItsProjectItsBinaryAndCompiledAndADamagedBinaryIsRefused) {
    brntest::writeBytes(dir / "game/controller.lua", "");
    brntest::writeBytes(dir / "game/game.xml", greetingProject(true, true));
    // The binary project plays beside the pictures, which it names.
    std::filesystem::create_directories(dir / "binary");
    std::filesystem::create_directory_symlink(dir / "game/pics", dir / "binary/pics");
    ASSERT_EQ(build("--binary game/game.xml binary/game.pkb"), 0) << brntest::readBytes(dir / "build.txt");
    ASSERT_EQ(build("game/game.xml game compiled.brn"), 0) << brntest::readBytes(dir / "build.txt");
    unsigned firstShown = 0;
    for (const char* game : {"game/game.xml", "binary/game.pkb", "compiled.brn"}) {
        SCOPED_TRACE(game);
        const Outcome r = run(std::string("-fr 10 -ss shot.png ") + game);
        ASSERT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(r.log.find("corrupt"), std::string::npos) << r.log;
        EXPECT_EQ(r.log.find("not shown"), std::string::npos) << r.log;
        const unsigned shown = brntest::PngPixel(dir / "shot.png", 10, 10) & 0xFFFFFFu;
        // The hall is blue.
        EXPECT_EQ(shown & 0xFF, 0u) << std::hex << shown;
        EXPECT_GT(shown >> 16 & 0xFF, 200u) << std::hex << shown;
        if (!firstShown)
            firstShown = shown;
        EXPECT_EQ(shown, firstShown);
    }

    // The same binary project cut short inside its last tables, stored
    // uncompressed as the format allows.
    const std::string image = brntest::readBytes(dir / "binary/game.pkb");
    TMemoryBuffer body;
    ASSERT_TRUE(brnBinaryImageBody(reinterpret_cast<const unsigned char*>(image.data()), image.size(), body));
    const std::string cut(reinterpret_cast<const char*>(body.GetData()), body.GetLen() * 2 / 3);
    const auto le32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    brntest::writeBytes(dir / "binary/game.pkb", image.substr(0, 8) + le32(static_cast<uint32_t>(cut.size())) +
                                                     le32(static_cast<uint32_t>(cut.size())) + cut);
    const Outcome damaged = run("-fr 10 binary/game.pkb");
    EXPECT_EQ(damaged.status, 255) << damaged.log;
    EXPECT_NE(damaged.log.find("Binary project is corrupt: "), std::string::npos) << damaged.log;
    EXPECT_NE(damaged.log.find("could not load game"), std::string::npos) << damaged.log;
}

// A game large enough that its binary load reads tables on several threads
// in chunks, with its objects' memory made ahead: 6000 objects in the hall
// and 6000 texts. Played from its project, its binary and its compiled file,
// the first frame is the same, and the game's script finds the objects with
// their parents and the texts.
TEST_F(GameRun, ALargeGamePlaysAlikeFromItsProjectItsBinaryAndCompiled) {
    const std::string controller =
        "local thing = getObject('Objects[Thing 3000]')\n"
        "local last = getObject('Objects[Thing 6000]')\n"
        "print('PARENTS ' .. thing.parent.name .. ' ' .. last.parent.name .. ' ' .. last.parentField .. "
        "' ' .. getObject('ActionParts[Say]').parent.name)\n"
        "print('TEXTS ' .. getObject('Texts[Filler 4321]').id .. ' ' .. getObject('Texts[Filler 6000]').id)\n";
    // Beside each form of the game: the project's folder, the binary's, and
    // the compiled game's (which runs it when told to).
    std::filesystem::create_directories(dir / "binary");
    for (const char* where : {"game/controller.lua", "binary/controller.lua", "controller.lua"})
        brntest::writeBytes(dir / where, controller);
    std::string xml = greetingProject(true, true);
    std::string texts, objects, links;
    for (int i = 1; i <= 6000; ++i) {
        const std::string n = std::to_string(i);
        texts += "<Text id=\"" + n + "\" name=\"Filler " + n + "\"><TextTextLanguages><text Text=\"Line " + n +
                 "\" path=\"\" int=\"0\"/></TextTextLanguages></Text>";
        objects += "<Object id=\"" + n + "\" name=\"Thing " + n + "\"/>";
        links += "<Link parentLink=\"T\" id=\"" + n + "\" tableId=\"6\"/>";
    }
    const auto insertAt = [&](const std::string& before, const std::string& what) {
        const size_t at = xml.find(before);
        ASSERT_NE(at, std::string::npos) << before;
        xml.insert(at, what);
    };
    insertAt("</Texts>", texts);
    insertAt("<SceneActions>", "<SceneObjects>" + links + "</SceneObjects>");
    insertAt("<Actions tableId", "<Objects tableId=\"6\">" + objects + "</Objects>\n");
    brntest::writeBytes(dir / "game/game.xml", xml);
    std::filesystem::create_directory_symlink(dir / "game/pics", dir / "binary/pics");
    ASSERT_EQ(build("--binary game/game.xml binary/game.pkb"), 0) << brntest::readBytes(dir / "build.txt");
    ASSERT_EQ(build("game/game.xml game compiled.brn"), 0) << brntest::readBytes(dir / "build.txt");
    std::vector<unsigned> first;
    for (const char* game : {"game/game.xml", "binary/game.pkb", "compiled.brn"}) {
        SCOPED_TRACE(game);
        const bool compiled = std::string(game) == "compiled.brn";
        const Outcome r = run(std::string(compiled ? "-cl " : "") + "-fr 10 -ss shot.png " + game);
        ASSERT_EQ(r.status, 0) << r.log;
        EXPECT_EQ(r.log.find("corrupt"), std::string::npos) << r.log;
        EXPECT_EQ(count(r.log, "PARENTS Hall Hall " + std::to_string(TTScene::SceneObjects) + " Greet"), 1u) << r.log;
        EXPECT_EQ(count(r.log, "TEXTS 4321 6000"), 1u) << r.log;
        const brntest::PngImage shot(dir / "shot.png");
        ASSERT_TRUE(shot.Ok());
        std::vector<unsigned> pixels;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                pixels.push_back(shot.Pixel(x, y) & 0xFFFFFFu);
        // The hall is blue.
        EXPECT_EQ(pixels[10 * 320 + 10], 0xFF0000u) << std::hex << pixels[10 * 320 + 10];
        if (first.empty())
            first = pixels;
        EXPECT_TRUE(pixels == first) << "the frame differs from the project's";
    }
}

// Without -lf the log goes to the game's own folder, found from its names,
// with the lines from before the names were read; a failed start names the
// file it wrote.
TEST_F(GameRun, TheLogLandsInTheGamesFolderAndAFailedStartSaysWhere) {
    brntest::writeBytes(dir / "game/game.xml", project(kScenes, "pics/bg.svg"));
    const std::string env = "XDG_STATE_HOME='" + dir.path() + "/state' XDG_DATA_HOME='" + dir.path() + "/data' ";
    const auto play = [&](const std::string& game) {
        const std::string command = "cd '" + dir.path() + "' && ASAN_OPTIONS=detect_leaks=0 " + env +
                                    "'" BRN_PLAYER_EXE "' -w -fr 3 " + game + " >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    ASSERT_EQ(play("game/game.xml"), 0) << brntest::readBytes(dir / "err.txt");
    const std::string log = brntest::readBytes(dir / "state/Tests/Run Test/messages.log");
    EXPECT_NE(log.find("Engine Version:"), std::string::npos) << log;
    EXPECT_NE(log.find("Interfaces loaded."), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir / "state/BrennacStudio")) << "a log before the game's names were known";

    EXPECT_EQ(play("game/missing.xml"), 255);
    const std::string failed = dir.path() + "/state/BrennacStudio/messages.log";
    EXPECT_NE(brntest::readBytes(dir / "err.txt").find("For more info view " + failed + "."), std::string::npos)
        << brntest::readBytes(dir / "err.txt");
    EXPECT_NE(brntest::readBytes(failed).find("Init failed, could not load game"), std::string::npos);
}

// "-ll Error" keeps the information lines out of the game's messages.log and
// lets its errors in; by default both are written.
TEST_F(GameRun, TheLogLevelOptionKeepsInformationLinesOutOfTheLog) {
    brntest::writeBytes(dir / "game/game.xml", project(kScenes, "pics/gone.svg"));
    struct Case {
        const char* options;
        bool information;
    };
    const Case cases[] = {{"", true}, {"-ll Error ", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::filesystem::remove_all(dir / "state");
        const std::string command = "cd '" + dir.path() + "' && ASAN_OPTIONS=detect_leaks=0 XDG_STATE_HOME='" +
                                    dir.path() + "/state' XDG_DATA_HOME='" + dir.path() +
                                    "/data' '" BRN_PLAYER_EXE "' -w -fr 3 " + c.options +
                                    "game/game.xml >out.txt 2>err.txt";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << brntest::readBytes(dir / "err.txt");
        const std::string log = brntest::readBytes(dir / "state/Tests/Run Test/messages.log");
        EXPECT_NE(log.find("The loading screen's background picture pics/gone.svg could not be loaded."),
                  std::string::npos)
            << log;
        for (const char* line : {"Engine Version:", "Time needed for preloading game:", "Interfaces loaded."})
            EXPECT_EQ(log.find(line) != std::string::npos, c.information) << line << "\n" << log;
    }
}

}  // namespace

// A main-loop handler that switches the engine's pause on keeps the game
// still: the greeting the hall speaks at once stays while it is paused
// (frames come at most 100 a second, so the 300 paused frames outlast the
// greeting's two seconds) and ends once the handler lets the game go on.
TEST_F(GameRun, APauseAMainLoopHandlerSwitchesOnHoldsUntilItSwitchesItOff) {
    brntest::writeBytes(dir / "game/controller.lua",
                        "frames = 0\n"
                        "function stopped(t) print('stopped ' .. t:getName() .. ' at ' .. frames) end\n"
                        "registerEventHandler('textStopped', 'stopped')\n"
                        "function loop()\n"
                        "  frames = frames + 1\n"
                        "  if frames == 2 then system.pauseEngineUpdate = true end\n"
                        "  if frames == 300 then print('paused still: ' .. tostring(system.pauseEngineUpdate)) end\n"
                        "  if frames == 302 then system.pauseEngineUpdate = false print('going on') end\n"
                        "end\n"
                        "registerEventHandler('mainLoop', 'loop')\n");
    brntest::writeBytes(dir / "game/game.xml", greetingProject(true, true));
    const Outcome r = run("-fr 800 game/game.xml");
    ASSERT_EQ(r.status, 0) << r.log;
    const size_t goingOn = r.log.find("going on");
    const size_t stopped = r.log.find("stopped Greeting at ");
    ASSERT_NE(goingOn, std::string::npos) << r.log;
    EXPECT_NE(r.log.find("paused still: true"), std::string::npos) << r.log;
    ASSERT_NE(stopped, std::string::npos) << "the greeting ends once the game goes on\n" << r.log;
    EXPECT_GT(stopped, goingOn) << r.log;
}
