// A game's script reaches the stores through the "steam", "galaxy" and "eos"
// tables, played by the real player: against a fake Steam library in the
// player's own library folder, and with no library at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil/tinyproject.h"
#include "testutil/fsutil.h"
#include "testutil/playerrun.h"

namespace {

const std::string kStoreProject = brntest::oneRoomProject("Store Game");

// Reads, writes and reads again; the other two stores have no library here.
const char* kStoreScript =
    "print('steam status ' .. tostring(steam.getStatus()))\n"
    "print('kills before ' .. steam.getStat('kills'))\n"
    "print('kills set ' .. tostring(steam.setStat('kills', 7)))\n"
    "print('kills after ' .. steam.getStat('kills'))\n"
    "print('won ' .. tostring(steam.setAchievement('won')) .. ' ' .. tostring(steam.getAchievement('won')))\n"
    "print('galaxy ' .. tostring(galaxy.initSDK('id', 'gal-s3cret')) .. ' ' .. galaxy.getStat('kills'))\n"
    "print('eos ' .. tostring(eos.initSDK('id', 'eos-s3cret', 'p', 's', 'd')) .. ' ' .. "
    "tostring(eos.getStatus(false)))\n"
    "print('bad ' .. tostring(pcall(steam.setStat, 'kills', 2^40)))\n";

class StoreRun : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir / "game");
        brntest::writeBytes(dir / "game/game.xml", kStoreProject);
        brntest::writeBytes(dir / "game/controller.lua", kStoreScript);
    }
    brntest::PlayerOutcome run(const std::string& env, const std::string& exe) {
        return brntest::runPlayer(dir.path(), "-fr 2 game.xml", dir / "game", env, exe);
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    brntest::TempDir dir{"brn_store_run"};
};

TEST_F(StoreRun, AScriptReadsAndWritesAStatThroughTheSteamTable) {
    // The player as shipped with the store's library in its own folder.
    std::filesystem::create_directories(dir / "bin/lib");
    std::filesystem::copy_file(BRN_PLAYER_EXE, dir / "bin/brennac-player");
    std::filesystem::copy_file(BRN_FAKE_STEAM_LIB, dir / "bin/lib/libsteam_api.so");
    const std::string calls = dir / "calls.txt";
    const brntest::PlayerOutcome r = run("BRN_FAKE_STORE_LOG='" + calls + "'", dir / "bin/brennac-player");
    ASSERT_EQ(r.status, 0) << r.log << r.err;
    for (const char* line : {"steam status true", "kills before -1", "kills set true", "kills after 7", "won true true",
                             "galaxy false -1", "eos false false", "bad false"})
        EXPECT_TRUE(has(r.log, line)) << line << "\n" << r.log;
    const std::string made = brntest::readBytes(calls);
    EXPECT_TRUE(has(made, "GetStat kills\nSetStat kills 7\nStoreStats\nGetStat kills\n"
                          "SetAchievement won\nStoreStats\nGetAchievement won\n"))
        << made;
    // A value a stat cannot hold is refused before it reaches the library.
    EXPECT_FALSE(has(made, "SetStat kills 0")) << made;
    EXPECT_FALSE(has(r.log, "s3cret")) << r.log;
}

TEST_F(StoreRun, WithoutAnyLibraryEveryFunctionGivesItsNeutralResult) {
    const brntest::PlayerOutcome r = run("", BRN_PLAYER_EXE);
    ASSERT_EQ(r.status, 0) << r.log << r.err;
    for (const char* line : {"steam status false", "kills before -1", "kills set false", "kills after -1",
                             "won false false", "galaxy false -1", "eos false false"})
        EXPECT_TRUE(has(r.log, line)) << line << "\n" << r.log;
    EXPECT_FALSE(has(r.log, "s3cret")) << r.log;
}

// With the Epic library in the player's folder the game's "EOS" script runs
// before the window is made and creates the platform; the player then
// ticks it every frame and releases it at the end.
TEST_F(StoreRun, TheEOSScriptCreatesThePlatformBeforeTheWindowExists) {
    // The sign-in finishes later: initSDK answers false, and getStatus true
    // once the platform is made.
    const std::string script =
        "print('eos init ' .. tostring(eos.initSDK('id', 'eos-s3cret', 'p', 's', 'd')) .. ' ' .. "
        "tostring(eos.getStatus(false)))";
    const std::string project =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
        "<Game GameGameName=\"Epic Game\" GameCompanyName=\"Tests\">\n"
        "<GameWindowResolution x=\"320\" y=\"200\"/>\n"
        "<GameFirstCharacter parentLink=\"F\" id=\"0\" tableId=\"0\"/>\n"
        "<GameScriptLinks><Link parentLink=\"F\" id=\"0\" tableId=\"30\"/></GameScriptLinks></Game>\n"
        "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\"/></Characters>\n"
        "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/></Scenes>\n"
        "<Scripts tableId=\"30\"><Script id=\"0\" name=\"EOS\" ScriptScript=\"" +
        brntest::xmlText(script) + "\"/></Scripts>\n</BrennacAdventure>\n";
    brntest::writeBytes(dir / "game/game.xml", project);
    brntest::writeBytes(dir / "game/controller.lua", "");
    std::filesystem::create_directories(dir / "bin/lib");
    std::filesystem::copy_file(BRN_PLAYER_EXE, dir / "bin/brennac-player");
    std::filesystem::copy_file(std::string(BRN_FAKE_STORE_DIR) + "/eos_full/libEOSSDK-Linux-Shipping.so",
                               dir / "bin/lib/libEOSSDK-Linux-Shipping.so");
    const std::string calls = dir / "calls.txt";
    const brntest::PlayerOutcome r =
        brntest::runPlayer(dir.path(), "-fr 2 -ss '" + (dir / "shot.png") + "' game.xml", dir / "game",
                           "BRN_FAKE_STORE_LOG='" + calls + "'", dir / "bin/brennac-player");
    ASSERT_EQ(r.status, 0) << r.log << r.err;
    EXPECT_TRUE(has(r.log, "Loaded eos library.")) << r.log;
    EXPECT_TRUE(has(r.log, "eos init false true")) << r.log;
    EXPECT_TRUE(has(r.log, "[EOS SDK] Logging In with Account Portal")) << r.log;
    EXPECT_FALSE(has(r.log, "s3cret")) << r.log;
    // The window came after: the frames were drawn.
    EXPECT_EQ(brntest::readBytes(dir / "shot.png").substr(0, 4), "\x89PNG");
    const std::string made = brntest::readBytes(calls);
    EXPECT_EQ(made.rfind("EOS_Initialize", 0), 0u) << made;
    EXPECT_TRUE(has(made, "EOS_Platform_Create 12\nEOS_Platform_GetAuthInterface\nEOS_Platform_GetConnectInterface\n"
                          "EOS_Auth_Login 2\nEOS_Platform_Tick platform\n"))
        << made;
    EXPECT_TRUE(has(made, "EOS_Platform_Release platform\nEOS_Shutdown\n")) << made;
}

}  // namespace
