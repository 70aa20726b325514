// The player program as a user starts it: its exit status, its log and
// settings files, and the rulings on passwords, controller.lua, the network
// files and savegame slots. Runs under Xvfb like every drawing test.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "base/base64.h"
#include "data/brnobjref.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/gamebuilder.h"
#include "testutil/tinyproject.h"
#include "testutil/fencedblocks.h"
#include "testutil/fsutil.h"
#include "testutil/guideplay.h"
#include "testutil/playerrun.h"
#include "testutil/pngpixel.h"
#include "testutil/owndisplay.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbCompile.h"

namespace {

const std::string kProject = brntest::oneRoomProject("Test Game");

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

TEST_F(PlayerProcess, LinkedShaderProgramsAreKeptAndDamagedOnesAreMadeAgain) {
    const std::string env = "XDG_CACHE_HOME='" + (dir / "cache") + "'";
    const std::string kept = dir / "cache/brennac-player/programs";
    Outcome r = run("-fr 2 -ss '" + (dir / "first.png") + "' game.brn", env);
    ASSERT_EQ(r.status, 0) << r.log << r.err;
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kept))
        files.push_back(entry.path().string());
    ASSERT_GE(files.size(), 3u) << "the built-in programs are kept";
    std::sort(files.begin(), files.end());
    auto inodes = [&files] {
        std::vector<ino_t> out;
        for (const std::string& f : files) {
            struct stat st {};
            out.push_back(stat(f.c_str(), &st) == 0 ? st.st_ino : 0);
        }
        return out;
    };
    // The next start loads them: none is made again.
    const std::vector<ino_t> before = inodes();
    r = run("-fr 2 -ss '" + (dir / "again.png") + "' game.brn", env);
    ASSERT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_EQ(inodes(), before);
    EXPECT_EQ(brntest::readBytes(dir / "again.png"), brntest::readBytes(dir / "first.png"));

    // Cut short, one byte of the binary changed, another file's contents, nothing: each is refused and made again.
    const std::string whole = brntest::readBytes(files[0]);
    const std::string other = brntest::readBytes(files[1]);
    std::string flipped = whole;
    flipped.back() = static_cast<char>(flipped.back() ^ 0x5A);
    const std::string damaged[] = {whole.substr(0, whole.size() / 2), flipped, other, ""};
    for (const std::string& bad : damaged) {
        brntest::writeBytes(files[0], bad);
        r = run("-fr 2 -ss '" + (dir / "again.png") + "' game.brn", env);
        ASSERT_EQ(r.status, 0) << r.log << r.err;
        EXPECT_EQ(brntest::readBytes(dir / "again.png"), brntest::readBytes(dir / "first.png"));
        EXPECT_EQ(brntest::readBytes(files[0]).size(), whole.size()) << "written again";
        EXPECT_NE(brntest::readBytes(files[0]), bad);
    }
}

// The names of a game's further containers come from its data: they are
// opened beside the game only, never as paths elsewhere.
TEST_F(PlayerProcess, ContainerNamesFromTheGameStayInItsFolder) {
    for (const char* name : {"../outside.brn", "/tmp/outside.brn", "sub/inner.brn", ".."}) {
        TBrennacGame db;
        ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(dir / "game/game.xml")), wxString(), eSaveGameNo,
                                   eLoadingWhole, nullptr, nullptr, nullptr));
        db.GetGamePointer()->SetValue(TTGame::GameContainers, std::vector<TCharHolder>{TCharHolder(name)}, eSendNever);
        ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "game/listed.xml")), nullptr));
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
    ASSERT_TRUE(brnLoadProject(db, wxFileName(wxString(dir / "game/game.xml")), wxString(), eSaveGameNo, eLoadingWhole,
                               nullptr, nullptr, nullptr));
    TBrnObjRef ok = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    ok.GetObjectPointer()->SetValue(903, good.c_str(), eSendNever);
    TBrnObjRef bad = db.CreateObject(eBlockContainers, TBrnObjRef(), -1, false);
    bad.GetObjectPointer()->SetValue(903, damaged.c_str(), eSendNever);
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "game/code.xml")), nullptr));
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

// A newcomer follows "Making a game" word for word: the shell blocks run as
// written from a folder whose build/ is this build, the XML block is saved
// where the text says. The play command gets only the test's frame count,
// screenshot, log and settings folder, and -cl with a controller.lua that
// clicks as a player would and waits for what each click does.
TEST_F(PlayerProcess, ReadmeExampleGameBuildsAndPlaysAsWritten) {
    const std::string readme = brntest::readBytes(BRN_README);
    const std::vector<brntest::FencedBlock> blocks =
        brntest::fencedBlocks(brntest::sectionOf(readme, "## Making a game"));
    const std::string where = dir / "reader";
    std::filesystem::create_directories(where);
    std::string build = BRN_PLAYER_EXE;
    build = build.substr(0, build.rfind("/src/player/"));
    std::filesystem::create_directory_symlink(build, where + "/build");
    const std::string player = "build/src/player/brennac-player ";
    std::string play;
    int shells = 0;
    for (const brntest::FencedBlock& b : blocks) {
        if (b.info == "xml") {
            const size_t open = b.before.find('`'), close = b.before.rfind('`');
            ASSERT_LT(open, close) << "the line before the project names its file: " << b.before;
            const std::string file = where + "/" + b.before.substr(open + 1, close - open - 1);
            std::filesystem::create_directories(std::filesystem::path(file).parent_path());
            brntest::writeBytes(file, b.text);
            continue;
        }
        if (b.info != "sh")
            continue;
        ++shells;
        const std::string script = brntest::shellWithoutPlayer(b.text, player, play);
        brntest::writeBytes(dir / "step.sh", script);
        ASSERT_EQ(brntest::runIn(where, "sh '" + (dir / "step.sh") + "'"), 0)
            << script << brntest::readBytes(where + "/out.txt");
    }
    ASSERT_EQ(shells, 2);
    ASSERT_FALSE(play.empty()) << "the section starts the player";
    EXPECT_EQ(brntest::readBytes(where + "/out.txt").find("brn-build-game:"), std::string::npos)
        << brntest::readBytes(where + "/out.txt");

    // The clicks a player makes, from a controller.lua beside the game. The
    // last step's state holds the picture until the run's last frame, which
    // the screenshot shows; a run whose frames ended before that state came
    // is played again with more (brntest::playGuide). The first count is
    // several times what the walks and texts take, at most 60 frames a
    // second; those after the last step run unpaced.
    const auto playing = [&](const std::string& shot, const std::string& steps, int frames) {
        brntest::writeBytes(where + "/mygame/controller.lua", brntest::guideController(steps));
        const auto [status, log] = brntest::playGuide(frames, [&](int bound) {
            std::filesystem::remove(dir / "reader.log");
            const std::string extra = "-fr " + std::to_string(bound) + " -ss '" + shot + "' -lf '" +
                                      (dir / "reader.log") + "' -sp '" + (dir / "sp") + "' -cl ";
            const int ran = brntest::runIn(where, brntest::ownDisplayPrefix(560, "1024x768x24") +
                                                      " build/src/player/brennac-player " + extra + play);
            return brntest::GuideOutcome{ran, brntest::readBytes(dir / "reader.log")};
        });
        EXPECT_EQ(status, 0) << log;
        EXPECT_NE(log.find("GUIDE PASS"), std::string::npos) << log;
        for (const char* silent :
             {"not shown", "no first scene", "no language", "could not", "Invalid", "Unknown", "Error"})
            EXPECT_EQ(log.find(silent), std::string::npos) << silent << "\n" << log;
    };
    // A click on the floor walks the hero there; a right click on the lamp:
    // he says what he sees.
    playing(dir / "hall.png", R"(
      {name = 'start', ready = function() return scene() == 'Hall' and at(120, 400) end},
      {name = 'floor', act = function() click(400, 440) end, ready = function() return at(400, 440) end},
      {name = 'look', act = function() click(315, 330, true) end,
       ready = function() return shown['LampLook'] and at(400, 440) end, stay = true},)",
            400);
    {
        const brntest::PngImage hall(dir / "hall.png");
        ASSERT_TRUE(hall.Ok());
        EXPECT_GT(brntest::pixelsNear(hall, 0, 0, 640, 200, 0xb38f6b), 600 * 190) << "the hall";
        EXPECT_GT(brntest::pixelsNear(hall, 380, 350, 420, 440, 0x2b39c0), 38 * 88) << "the hero where the click was";
        EXPECT_EQ(brntest::pixelsNear(hall, 100, 310, 140, 400, 0x2b39c0), 0) << "not at his start";
        EXPECT_GT(brntest::pixelsNear(hall, 300, 300, 330, 350, 0x0fc4f1), 28 * 48) << "the lamp";
        EXPECT_GT(brntest::pixelsNear(hall, 250, 280, 550, 349, 0xffffff), 100) << "the spoken line above the hero";
    }
    // A click on the door: he walks there and enters the garden; one on the
    // gate brings him back to the hall, at the door.
    playing(dir / "back.png", R"(
      {name = 'door', act = function() click(600, 400) end,
       ready = function() return scene() == 'Garden' and at(80, 420) end},
      {name = 'lawn', act = function() click(300, 450) end, ready = function() return at(300, 450) end},
      {name = 'gate', act = function() click(30, 400) end,
       ready = function() return scene() == 'Hall' and at(580, 420) end, stay = true},)",
            900);
    const brntest::PngImage back(dir / "back.png");
    ASSERT_TRUE(back.Ok());
    EXPECT_GT(brntest::pixelsNear(back, 0, 0, 640, 200, 0xb38f6b), 600 * 190) << "the hall again";
    EXPECT_GT(brntest::pixelsNear(back, 562, 332, 598, 418, 0x2b39c0), 34 * 84) << "the hero at the door";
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
