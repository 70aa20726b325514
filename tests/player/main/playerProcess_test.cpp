// The player program as a user starts it: its exit status, its log and
// settings files, and the rulings on passwords, controller.lua, the network
// files and savegame slots. Runs under Xvfb like every drawing test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "base/base64.h"
#include "data/brnobjref.h"
#include "data/typegroup.h"
#include "files/gamebuilder.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbCompile.h"

namespace {

const char* kProject =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
    "  <Game GameGameName=\"Test Game\" GameCompanyName=\"Tests\">\n"
    "    <GameWindowResolution x=\"320\" y=\"200\"/>\n"
    "    <GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
    "  </Game>\n"
    "  <Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/></Characters>\n"
    "  <Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
    "</BrennacAdventure>\n";

using Outcome = brntest::PlayerOutcome;

class PlayerProcess : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game");
        brntest::writeBytes(dir / "game/game.xml", kProject);
        build(L"BROKT8QUENS3");
    }
    // Builds game/<name>.brn from the project game/<name>.xml.
    void build(const wchar_t* password, const std::string& name = "game") {
        TGameBuildOptions options;
        options.project = wxFileName(wxString(dir / ("game/" + name + ".xml")));
        options.output = wxFileName(wxString(dir / ("game/" + name + ".brn")));
        options.password = password;
        ASSERT_TRUE(brnBuildGame(options));
    }
    // Runs the player in the game's folder; settings and log stay in the
    // scratch folder.
    Outcome run(const std::string& args, const std::string& env = "", const std::string& exe = BRN_PLAYER_EXE) {
        return brntest::runPlayer(dir.path(), args, dir / "game", env, exe);
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    brntest::TempDir dir{"brn_player"};
};

TEST_F(PlayerProcess, MissingGameExitsWith255AndSaysWhy) {
    const Outcome r = run("nothere.brn", "SDL_VIDEODRIVER=dummy");
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(has(r.log, "Loading game from file 'nothere.brn' failed!")) << r.log;
    EXPECT_TRUE(has(r.log, "Init failed, could not load game"));
    // No display shows the message box: its text reaches standard error.
    EXPECT_TRUE(has(r.err, "Init failed, could not load game.\nThere is no game file")) << r.err;
    // A failed start writes no volumes.
    EXPECT_FALSE(std::filesystem::exists(dir / "sp/config.ini"));

    // Files that are no game, or a damaged game, fail the same way.
    brntest::writeBytes(dir / "game/notes.txt", "hello world");
    std::string damaged = brntest::readBytes(dir / "game/game.brn");
    damaged.resize(damaged.size() / 2);
    brntest::writeBytes(dir / "game/damaged.brn", damaged);
    for (const char* file : {"notes.txt", "damaged.brn"}) {
        SCOPED_TRACE(file);
        const Outcome bad = run(file, "SDL_VIDEODRIVER=dummy");
        EXPECT_EQ(bad.status, 255);
        EXPECT_TRUE(has(bad.log, std::string("Loading game from file '") + file + "' failed!")) << bad.log;
    }
}

TEST_F(PlayerProcess, WithoutADisplayTheFailureGoesToStandardError) {
    const Outcome r = run("game.brn", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11");
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(has(r.log, "Unable to open SDL: ")) << r.log;
    EXPECT_TRUE(has(r.err, "SDL Init failed: Couldn't init SDL. App will quit now.")) << r.err;
}

TEST_F(PlayerProcess, RunsFramesQuitsWithStatus0AndWritesTheVolumes) {
    Outcome r = run("-fr 3 -ss '" + (dir / "shot.png") + "' game.brn");
    ASSERT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_TRUE(has(r.log, "No config.ini in " + (dir / "sp") + "/config.ini")) << r.log;
    EXPECT_TRUE(has(r.log, "Time needed for loading game:"));
    EXPECT_EQ(brntest::readBytes(dir / "sp/config.ini"),
              "MusicVolume = 100\r\nSoundVolume = 100\r\nSpeechVolume = 100\r\nMovieVolume = 100\r\nGlobalVolume = "
              "100\r\n");
    EXPECT_EQ(brntest::readBytes(dir / "shot.png").substr(0, 4), "\x89PNG");

    // The user's settings are read at the next start and the volumes kept.
    brntest::writeBytes(dir / "sp/config.ini", "Language=de\r\nMusicVolume = 40\r\nIntro=No\r\n");
    r = run("-fr 1 game.brn");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "Loading from " + (dir / "sp") + "/config.ini"));
    EXPECT_EQ(brntest::readBytes(dir / "sp/config.ini"),
              "Language=de\r\nIntro=No\r\nMusicVolume = 40\r\nSoundVolume = 100\r\nSpeechVolume = 100\r\nMovieVolume "
              "= 100\r\nGlobalVolume = 100\r\n");
}

// The names of a game's further containers come from its data: they are
// opened beside the game only, never as paths elsewhere.
TEST_F(PlayerProcess, ContainerNamesFromTheGameStayInItsFolder) {
    for (const char* name : {"../outside.brn", "/tmp/outside.brn", "sub/inner.brn", ".."}) {
        TBrennacGame db;
        ASSERT_TRUE(db.Load(wxFileName(wxString(dir / "game/game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                            nullptr, nullptr, nullptr));
        db.GetGamePointer()->SetValue(TTGame::GameContainers, std::vector<TCharHolder>{TCharHolder(name)},
                                      eSendNever);
        ASSERT_TRUE(db.SaveDataGame(wxFileName(wxString(dir / "game/listed.xml")), nullptr));
        ASSERT_NO_FATAL_FAILURE(build(L"BROKT8QUENS3", "listed"));
        const Outcome r = run("-fr 1 listed.brn", "SDL_VIDEODRIVER=dummy");
        EXPECT_EQ(r.status, 255) << name;
        EXPECT_TRUE(has(r.log, std::string("The game lists a container outside its folder: ") + name)) << r.log;
    }
}

// The compiled code of the game's block containers is read at game load; a
// damaged one is refused with its line and the game still runs.
TEST_F(PlayerProcess, BlockContainerCodeIsReadAndDamagedCodeRefused) {
    VariablesStack stack;
    CompileResult source = CompileResult::LoadCode("class Greeter { int F() { return 1; } }", stack);
    const std::string good = "#" + source.SaveZB();
    source.DeleteDefinitions();
    ASSERT_GT(good.size(), 1u);
    std::string body;
    int pos = 0;
    ASSERT_TRUE(ZbOpenPayload(base64_decode(good.substr(1)), body, pos));
    body.resize(body.size() - 3);
    const std::string cut = ZbPackBody(body);
    const std::string damaged =
        "#" + base64_encode(reinterpret_cast<const unsigned char*>(cut.data()), static_cast<unsigned>(cut.size()));

    TBrennacGame db;
    ASSERT_TRUE(db.Load(wxFileName(wxString(dir / "game/game.xml")), wxString(), eSaveGameNo, eLoadingWhole, nullptr,
                        nullptr, nullptr));
    TBrnObjRef ok = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    ok.GetObjectPointer()->SetValue(903, good.c_str(), eSendNever);
    TBrnObjRef bad = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    bad.GetObjectPointer()->SetValue(903, damaged.c_str(), eSendNever);
    ASSERT_TRUE(db.SaveDataGame(wxFileName(wxString(dir / "game/code.xml")), nullptr));
    ASSERT_NO_FATAL_FAILURE(build(L"BROKT8QUENS3", "code"));
    const Outcome r = run("-fr 2 code.brn");
    EXPECT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_TRUE(has(r.log, "compiled code of block container " + std::to_string(bad.GetId().nr) +
                               " is damaged: the data ends inside a record"))
        << r.log;
    EXPECT_FALSE(has(r.log, "block container " + std::to_string(ok.GetId().nr) + " is damaged")) << r.log;
}

TEST_F(PlayerProcess, PasswordsAreNeverLogged) {
    build(L"TopSecret77");
    Outcome r = run("-fr 1 -p TopSecret77 game.brn");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(has(r.log + r.err, "TopSecret77"));
    r = run("-fr 1 -p WrongGuess55 game.brn");
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(has(r.log, "The password of the container may be wrong")) << r.log;
    EXPECT_FALSE(has(r.log + r.err, "WrongGuess55"));
    EXPECT_FALSE(has(r.log + r.err, "TopSecret77"));
}

// The code block that follows `after` in the text (its lines without the fences).
std::string blockAfter(const std::string& text, const std::string& after, const std::string& fence) {
    size_t at = text.find(after);
    if (at == std::string::npos)
        return "";
    at = text.find(fence + "\n", at);
    if (at == std::string::npos)
        return "";
    at += fence.size() + 1;
    const size_t end = text.find("```\n", at);
    return end == std::string::npos ? "" : text.substr(at, end - at);
}

// A reader of the README builds its example game and plays it with the
// commands it shows, without any password.
TEST_F(PlayerProcess, ReadmeExampleBuildsAndPlays) {
    const std::string readme = brntest::readBytes(BRN_README);
    const std::string section = "## Making a game to play or test";
    const std::string project = blockAfter(readme, section, "```xml");
    const std::string picture = blockAfter(readme, section, "```svg");
    const std::string commands = blockAfter(readme, "the project builds and plays:", "```");
    ASSERT_FALSE(project.empty());
    ASSERT_FALSE(picture.empty());
    const std::string tool = "build/tools/brn-build-game ", player = "build/src/player/brennac-player ";
    const size_t split = commands.find('\n');
    ASSERT_NE(split, std::string::npos) << commands;
    std::string build = commands.substr(0, split), play = commands.substr(split + 1);
    if (!play.empty() && play.back() == '\n')
        play.pop_back();
    ASSERT_EQ(build.rfind(tool, 0), 0u) << build;
    ASSERT_EQ(play.rfind(player, 0), 0u) << play;
    const std::string where = dir / "readme";
    std::filesystem::create_directories(where + "/assets/pics");
    brntest::writeBytes(where + "/project.xml", project);
    brntest::writeBytes(where + "/assets/pics/hall.svg", picture);
    const std::string quiet = "ASAN_OPTIONS=detect_leaks=0 ";
    build = "cd '" + where + "' && " + quiet + "'" + BRN_BUILD_GAME_EXE + "' " + build.substr(tool.size()) + " >'" +
            (dir / "build.txt") + "' 2>&1";
    ASSERT_EQ(std::system(build.c_str()), 0) << brntest::readBytes(dir / "build.txt");
    // The test's own additions: a few frames, a screenshot, log and settings
    // in the scratch folder; then the README's arguments.
    const std::string extra = "-fr 3 -ss '" + (dir / "readme.png") + "' -lf '" + (dir / "readme.log") + "' -sp '" +
                              (dir / "sp") + "' ";
    play = "cd '" + where + "' && " + quiet + "'" + BRN_PLAYER_EXE + "' " + extra + play.substr(player.size()) +
           " >/dev/null 2>&1";
    const int raw = std::system(play.c_str());
    const std::string log = brntest::readBytes(dir / "readme.log");
    ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << log;
    EXPECT_FALSE(has(log, "could not be opened")) << log;
    EXPECT_FALSE(has(log, "Error reading")) << log;
    EXPECT_EQ(brntest::readBytes(dir / "readme.png").substr(0, 4), "\x89PNG");
}

TEST_F(PlayerProcess, ControllerLuaRunsOnlyForProjectsOrWithTheDeveloperOption) {
    brntest::writeBytes(dir / "game/controller.lua", "print('controller ran')\n");
    Outcome r = run("-fr 1 game.brn");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(has(r.log, "controller ran"));
    r = run("-fr 1 -cl game.brn");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(has(r.log, "controller ran")) << r.log;
    r = run("-fr 1 game.xml");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "controller ran")) << r.log;
}

TEST_F(PlayerProcess, SavegameOptionLoadsSlotZeroWhateverTheNumber) {
    for (const char* number : {"0", "5"}) {
        SCOPED_TRACE(number);
        const Outcome r = run(std::string("-fr 1 -s ") + number + " game.brn");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(has(r.log, "Loading savegame " + (dir / "sp") + "/Savegames/savegame00.dat")) << r.log;
        EXPECT_FALSE(has(r.log, "savegame05.dat")) << r.log;
    }
}

TEST_F(PlayerProcess, ResourcesConfigIsReadOnlyWithoutAGameFile) {
    // The player's own folder (the resources) with its config.ini.
    std::filesystem::create_directories(dir / "bin");
    std::filesystem::copy_file(BRN_PLAYER_EXE, dir / "bin/brennac-player");
    brntest::writeBytes(dir / "bin/config.ini", "File=\"" + (dir / "game/game.brn") + "\"\r\nMusicVolume=30\r\n");
    Outcome r = run("-fr 1", "", dir / "bin/brennac-player");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_TRUE(has(r.log, "Loading from " + (dir / "bin") + "/config.ini")) << r.log;
    EXPECT_TRUE(has(brntest::readBytes(dir / "sp/config.ini"), "MusicVolume = 30\r\n"));

    std::filesystem::remove(dir / "sp/config.ini");
    r = run("-fr 1 game.brn", "", dir / "bin/brennac-player");
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(has(r.log, (dir / "bin") + "/config.ini")) << r.log;
    EXPECT_TRUE(has(brntest::readBytes(dir / "sp/config.ini"), "MusicVolume = 100\r\n"));
}

TEST_F(PlayerProcess, FieldListOptionWritesTheListAndExits) {
    const Outcome r = run("-doc game.brn");
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(brntest::readBytes(dir / "sp/fields.lst").rfind("Table: -1 game", 0), 0u);
}

// A store library in the player's own "lib" folder is loaded at start-up and
// its integration polled every frame and shut down at the end; one in the
// game's folder or the working directory is never loaded.
TEST_F(PlayerProcess, AStoreLibraryIsLoadedOnlyFromThePlayersLibraryFolder) {
    const std::string calls = dir / "calls.txt";
    const std::string env = "BRN_FAKE_STORE_LOG='" + calls + "'";

    // Beside the game (where the player runs): ignored.
    std::filesystem::create_directories(dir / "game/lib");
    std::filesystem::copy_file(BRN_FAKE_STEAM_LIB, dir / "game/lib/libsteam_api.so");
    std::filesystem::copy_file(BRN_FAKE_STEAM_LIB, dir / "game/libsteam_api.so");
    Outcome r = run("-fr 2 game.brn", env);
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_FALSE(has(r.log, "steam")) << r.log;
    EXPECT_FALSE(std::filesystem::exists(calls));

    // In the player's own folder: loaded, polled each frame, shut down.
    std::filesystem::create_directories(dir / "bin/lib");
    std::filesystem::copy_file(BRN_PLAYER_EXE, dir / "bin/brennac-player");
    std::filesystem::copy_file(BRN_FAKE_STEAM_LIB, dir / "bin/lib/libsteam_api.so");
    r = run("-fr 3 game.brn", env, dir / "bin/brennac-player");
    ASSERT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_TRUE(has(r.log, "Loaded steam library.")) << r.log;
    const std::string made = brntest::readBytes(calls);
    EXPECT_EQ(made.rfind("SteamAPI_Init\n", 0), 0u) << made;
    EXPECT_TRUE(has(made, "RequestCurrentStats\nInput RunFrame\nInput RunFrame\n")) << made;
    EXPECT_EQ(made.substr(made.size() - std::string("SteamAPI_Shutdown\n").size()), "SteamAPI_Shutdown\n") << made;
}

// Without any store library nothing about the stores is written.
TEST_F(PlayerProcess, WithoutStoreLibrariesTheStoresStayQuiet) {
    const Outcome r = run("-fr 1 game.brn");
    ASSERT_EQ(r.status, 0) << r.log;
    for (const char* word : {"steam", "galaxy", "Galaxy", "eos library", "EOS", "Unable to load dll"})
        EXPECT_FALSE(has(r.log, word)) << word << "\n" << r.log;
}

}  // namespace
