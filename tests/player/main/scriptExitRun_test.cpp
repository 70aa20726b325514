// A game's script ends the player with os.exit while its music plays: the
// process ends with the status the script gave, after the same shutdown as
// closing the window (the volumes written, the sounds stopped and their
// threads joined before anything static is destroyed), and the second
// argument closes the Lua state first or leaves it open, as Lua's os.exit
// does. Under the thread sanitizer a thread still running beside the static
// destructors would be reported and end the player with 66.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/fsutil.h"
#include "testutil/playerrun.h"
#include "testutil/wavefile.h"

namespace {

bool logHas(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// One room whose music loops while the game runs.
std::string musicProject() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
           "<Game GameGameName=\"Leaving\" GameCompanyName=\"Tests\" GameLimitFramerate=\"60\">\n"
           "<GameWindowResolution x=\"320\" y=\"200\"/>\n" +
           brntest::xmlLink("GameFirstCharacter", 0, 0) + brntest::xmlLink("GameFirstScene", 0, 4) +
           "</Game>\n"
           "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" +
           brntest::xmlLink("CharacterStartScene", 0, 4) +
           "</Character></Characters>\n"
           "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\" SceneBackgroundMusic=\"music/tune.wav\" "
           "SceneMusicVolume=\"0\" SceneMusicBalance=\"0\"/></Scenes>\n"
           "<Languages tableId=\"18\"><Language id=\"0\" name=\"English\"/></Languages>\n"
           "</BrennacAdventure>\n";
}

// A square wave of two seconds, loud enough that the mixer has work.
std::string tune() {
    std::string samples;
    for (int i = 0; i < 2 * 22050; ++i) {
        const short v = (i / 50) % 2 ? 8000 : -8000;
        samples += static_cast<char>(v & 0xff);
        samples += static_cast<char>((v >> 8) & 0xff);
    }
    return brntest::waveFile(1, 1, 22050, 16, samples);
}

class ScriptExitRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game/music");
        brntest::writeBytes(dir / "game/music/tune.wav", tune());
        brntest::writeBytes(dir / "game/game.xml", musicProject());
    }

    // Plays the game with `controller` after a global whose finalizer notes
    // "finalized"; the outcome of the run.
    brntest::PlayerOutcome play(const std::string& controller) {
        brntest::writeBytes(dir / "game/controller.lua",
                            std::string(brntest::kLuaNote) +
                                "kept = setmetatable({}, {__gc = function() note('finalized') end})\n" + controller);
        return brntest::runPlayer(dir.path(), "-fr 2000 game/game.xml");
    }

    std::string volumes() const { return brntest::readBytes(dir / "sp/config.ini"); }

    brntest::TempDir dir{"brn_script_exit"};
};

TEST_F(ScriptExitRun, OsExitEndsThePlayerWithItsStatusAfterTheOrderlyShutdown) {
    struct Case {
        const char* call;
        int status;
        bool finalized;  // the second argument closed the state first
    };
    const Case cases[] = {
        {"os.exit(3)", 3, false},
        {"os.exit(3, true)", 3, true},
        {"os.exit(false)", 1, false},
        {"os.exit(true, true)", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        std::filesystem::remove_all(dir / "sp");
        const brntest::PlayerOutcome r = play("frames = 0\n"
                                              "function loop()\n"
                                              "  frames = frames + 1\n"
                                              "  if frames == 3 then\n"
                                              "    print('LEAVING')\n"
                                              "    " +
                                              std::string(c.call) +
                                              "\n"
                                              "    print('AFTER EXIT')\n"
                                              "  end\n"
                                              "end\n"
                                              "registerEventHandler('mainLoop', 'loop')\n");
        EXPECT_EQ(r.status, c.status) << r.log << r.err;
        EXPECT_TRUE(logHas(r.log, "LEAVING")) << r.log;
        EXPECT_FALSE(logHas(r.log, "AFTER EXIT")) << r.log;
        // A frame's handler holds no lock: the player ends at once.
        EXPECT_FALSE(logHas(r.log, "under a lock")) << r.log;
        EXPECT_FALSE(logHas(r.err, "ThreadSanitizer")) << r.err;
        // Written by the shutdown, as when the window closes.
        EXPECT_TRUE(logHas(volumes(), "MusicVolume = 100\r\n")) << volumes();
        EXPECT_EQ(logHas(brntest::readSeen(dir.path()), "finalized"), c.finalized) << brntest::readSeen(dir.path());
    }
}

// A draw function runs while the frame holds the lock a movie's threads
// take: the player cannot join them there, so it ends once the script has
// stopped, with the script's status and nothing more of that script run.
TEST_F(ScriptExitRun, OsExitWhileTheFrameHoldsALockEndsThePlayerAfterTheScript) {
    const brntest::PlayerOutcome r =
        play("graphics.addDrawFunc(\"print('LEAVING') os.exit(5) print('AFTER' .. ' EXIT')\")\n");
    EXPECT_EQ(r.status, 5) << r.log << r.err;
    EXPECT_TRUE(logHas(r.log, "LEAVING")) << r.log;
    EXPECT_FALSE(logHas(r.log, "AFTER EXIT")) << r.log;
    EXPECT_TRUE(logHas(r.log, "os.exit(5) in a script that runs under a lock: the player ends after it")) << r.log;
    EXPECT_FALSE(logHas(r.err, "ThreadSanitizer")) << r.err;
    EXPECT_TRUE(logHas(volumes(), "MusicVolume = 100\r\n")) << volumes();
    EXPECT_FALSE(logHas(brntest::readSeen(dir.path()), "finalized"));
}

}  // namespace
