// The scripts' store tables against the fake store libraries: each function
// reaches its integration with its arguments, and the Galaxy sign-in that a
// script starts completes through game control's per-frame poll.
#include <lua.hpp>

#include "control_fixture.h"
#include "player/savegame/savegameManaged.h"
#include "player/scripting/storeLua.h"
#include "store/eosSDK.h"
#include "store/fakeLibrary.h"
#include "store/galaxySDK.h"
#include "store/steamSDK.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

namespace {

using namespace controltest;
using StoreCalls = std::vector<std::string>;

// Sends one UpdateAt per tick through the global game control, in the order given, so a test
// decides how many frames pass and at what times.
void storeFrames(std::initializer_list<uint64_t> ticks) {
    for (uint64_t t : ticks)
        g_pGameControl->UpdateAt(t);
}

// Fixture with a loaded game, a Lua state and the store tables registered. The `store` pointer is
// borrowed from game control. A test that wants a fake library deletes the integration it replaces
// and assigns a new one built on the fake's directory, so the FakeLibrary has to exist before the
// SDK object.
class StoreLua : public LuaControlTest {
protected:
    void SetUp() override {
        LuaControlTest::SetUp();
        // A failed load leaves SetUp here, and GoogleTest then skips the test body, so no test
        // runs against a missing game or Lua state.
        ASSERT_TRUE(LoadWithLua(HeroProject()));
        InitStoreLua();
        store = control->GetClientSDK();
    }
    TGameClientSDK* store = nullptr;
};

TEST_F(StoreLua, EverySteamFunctionReachesTheLibraryWithItsArguments) {
    FakeLibrary<FakeSteam> steam("steam_full", "libsteam_api.so");
    delete store->steam;
    store->steam = new TSteamSDK(steam.Dir());
    // Drops the calls made while the SDK object was starting up. Otherwise the first case, which
    // expects none, would see them.
    steam.Take();
    // Stat and achievement are put straight into the fake, so they leave no recorded call. The
    // umlaut checks that a name passes from Lua to the library unchanged.
    steam->stats["Münzen"] = 5;
    steam->achievements["won"] = true;
    // `result` is the Lua value as text and `calls` is the exact sequence the library must have
    // seen. Each successful write is followed by StoreStats, while reads make a single call.
    struct Case {
        const char* call;
        const char* result;
        StoreCalls calls;
    } cases[] = {
        {"steam.getStatus()", "true", {}},
        {"steam.getStat('Münzen')", "5", {"GetStat Münzen"}},
        {"steam.getStat('unknown')", "-1", {"GetStat unknown"}},
        {"steam.setStat('Münzen', -3)", "true", {"SetStat Münzen -3", "StoreStats"}},
        {"steam.getAchievement('won')", "true", {"GetAchievement won"}},
        {"steam.clearAchievement('won')", "true", {"ClearAchievement won", "StoreStats"}},
        {"steam.setAchievement('lost')", "true", {"SetAchievement lost", "StoreStats"}},
        {"steam.resetStats(true)", "true", {"ResetAllStats true", "StoreStats"}},
        {"steam.resetStats()", "true", {"ResetAllStats false", "StoreStats"}},
        {"steam.activateGameOverlayToWebPage('https://example.org/ä')",
         "true",
         {"ActivateGameOverlayToWebPage https://example.org/ä 0"}},
        // Arguments a function cannot take are script errors; nothing is sent.
        {"select(2, pcall(steam.setStat, 'Münzen', 2^31))", "bad argument #2 to '?' (stat value out of range)", {}},
        {"pcall(steam.getStat)", "false", {}},
    };
    // The cases share one fake and run in order, so state carries over: the stat is read as 5
    // before a later case writes -3, and 'won' is read before it is cleared.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // The script itself succeeds even when the store function raises an error, because those
        // cases wrap it in pcall; select(2, ...) then keeps only the message. 2^31 is 2147483648,
        // one more than a signed 32-bit integer holds.
        ASSERT_TRUE(Run(std::string("result = ") + c.call));
        EXPECT_EQ(Global("result"), c.result);
        // Take also empties the record, so the next case starts from nothing.
        EXPECT_EQ(steam.Take(), c.calls);
    }
}

TEST_F(StoreLua, AGalaxySignInStartedByAScriptCompletesThroughTheFramePoll) {
    FakeLibrary<FakeGalaxy> galaxy("galaxy_full", "libGalaxy.so");
    delete store->galaxy;
    store->galaxy = new TGalaxySDK(galaxy.Dir());
    CapturedLog log;
    // All of this runs before any frame. The first initSDK starts the sign-in and answers true, a
    // second one meanwhile answers false, and a stat reads -1. getStatus(false) is already true
    // here, while getStatus(true) still has to wait.
    ASSERT_TRUE(Run("ok = galaxy.initSDK('cliënt', 'gal-s3cret')\n"
                    "again = galaxy.initSDK('cliënt', 'gal-s3cret')\n"
                    "early = galaxy.getStat('coins')\n"
                    "loaded, ready = galaxy.getStatus(false), galaxy.getStatus(true)"));
    EXPECT_EQ(Global("ok"), "true");
    EXPECT_EQ(Global("again"), "false");
    EXPECT_EQ(Global("early"), "-1");
    EXPECT_EQ(Global("loaded"), "true");
    EXPECT_EQ(Global("ready"), "false");
    EXPECT_EQ(galaxy->clientID, "cliënt");
    EXPECT_EQ(galaxy->clientSecret, "gal-s3cret");

    // The library answers only inside the frames' ProcessData.
    galaxy->pending.push_back([&galaxy] { galaxy->signInListener->OnAuthSuccess(); });
    // This frame delivers the sign-in answer. The statistics answer is queued only afterwards, so
    // the two arrive in separate frames, in the order sign-in, then statistics.
    storeFrames({0});
    galaxy->pending.push_back([&galaxy] {
        // The fake keeps its listeners by type under a common base, so the cast is needed to reach
        // the callback of this particular interface.
        dynamic_cast<galaxy::api::IUserStatsAndAchievementsRetrieveListener*>(
            galaxy->listeners[galaxy::api::LISTENER_USER_STATS_AND_ACHIEVEMENTS_RETRIEVE])
            ->OnUserStatsAndAchievementsRetrieveSuccess(galaxy::api::GalaxyID());
    });
    storeFrames({10});
    // Set after the statistics were retrieved, so reading 3 below shows that getStat asks the
    // library at the time of the call.
    galaxy->stats["coins"] = 3;
    galaxy.Take();
    // The order matters: the stat goes from 3 to 4 between the two reads, and the achievement is
    // unlocked and read back before it is cleared. `unlocked` is true only if both the write and
    // the read succeed.
    ASSERT_TRUE(Run("ready = galaxy.getStatus(true)\n"
                    "before = galaxy.getStat('coins')\n"
                    "set = galaxy.setStat('coins', 4)\n"
                    "after = galaxy.getStat('coins')\n"
                    "unlocked = galaxy.setAchievement('won') and galaxy.getAchievement('won')\n"
                    "cleared = galaxy.clearAchievement('won')\n"
                    "reset = galaxy.resetStatsAndAchievements()\n"
                    "overlay = galaxy.activateGameOverlayToWebPage('https://example.org')"));
    // Only the first element spells out std::pair; the list's type is deduced from it and the
    // plain braces convert to it.
    for (const auto& [name, value] : {std::pair{"ready", "true"},
                                      {"before", "3"},
                                      {"set", "true"},
                                      {"after", "4"},
                                      {"unlocked", "true"},
                                      {"cleared", "true"},
                                      {"reset", "true"},
                                      {"overlay", "true"}})
        EXPECT_EQ(Global(name), value) << name;
    EXPECT_TRUE(galaxy.Called("ShowOverlayWithWebPage https://example.org"));
    // The log has been captured since before initSDK, so neither the secret nor the client id may
    // appear at any point of the sign-in.
    EXPECT_FALSE(log.Contains("s3cret")) << log.Text();
    EXPECT_FALSE(log.Contains("cliënt")) << log.Text();
}

// Epic's initialisation and writes finish later: they answer false, and the
// script asks getStatus; the platform is still made once.
TEST_F(StoreLua, TheEosInitialisationAndWritesAnswerFalseWhileTheyAreOnTheirWay) {
    FakeLibrary<FakeEos> eos("eos_full", "libEOSSDK-Linux-Shipping.so");
    delete store->eos;
    store->eos = new TEosSDK(eos.Dir());
    CapturedLog log;
    ASSERT_TRUE(Run("ok = eos.initSDK('id', 'eos-s3cret', 'product', 'sandbox', 'deployment')\n"
                    "again = eos.initSDK('id', 'eos-s3cret', 'product', 'sandbox', 'deployment')\n"
                    "set = eos.setStat('coins', 1)\n"
                    "stat = eos.getStat('coins')\n"
                    "status, stats = eos.getStatus(false), eos.getStatus(true)\n"
                    "reset = eos.resetStatsAndAchievements()\n"
                    "overlay = eos.activateGameOverlayToWebPage('https://example.org')"));
    // Only `status` is true, since the library is loaded. The statistics are not ready, so the
    // stat reads -1 and the writes answer false.
    for (const auto& [name, value] : {std::pair{"ok", "false"},
                                      {"again", "false"},
                                      {"set", "false"},
                                      {"stat", "-1"},
                                      {"status", "true"},
                                      {"stats", "false"},
                                      {"reset", "false"},
                                      {"overlay", "false"}})
        EXPECT_EQ(Global(name), value) << name;
    EXPECT_EQ(eos->platformOptions["ClientSecret"], "eos-s3cret");
    // Two initSDK calls, one platform: the repeated call must not create a second.
    EXPECT_EQ(eos.Count("EOS_Platform_Create 12"), 1u);
    EXPECT_FALSE(log.Contains("s3cret")) << log.Text();
}

// Without libraries every function gives its neutral result.
TEST_F(StoreLua, WithoutLibrariesEveryFunctionIsNeutral) {
    // table.concat takes strings and numbers but no booleans, hence tostring around everything
    // except the getStat results.
    ASSERT_TRUE(
        Run("r = table.concat({tostring(steam.getStatus()), steam.getStat('a'), tostring(steam.setStat('a', 1)),"
            "tostring(steam.resetStats(true)), tostring(steam.getAchievement('a')),"
            "tostring(steam.setAchievement('a')), tostring(steam.clearAchievement('a')),"
            "tostring(steam.activateGameOverlayToWebPage('u')),"
            "tostring(galaxy.initSDK('i', 's')), tostring(galaxy.getStatus(false)), galaxy.getStat('a'),"
            "tostring(galaxy.setStat('a', 1)), tostring(eos.initSDK('i', 's', 'p', 's', 'd')),"
            "tostring(eos.getStatus(false)), eos.getStat('a')}, ' ')"));
    EXPECT_EQ(Global("r"), "false -1 false false false false false false false false -1 false false false -1");
}

// Deleting a savegame deletes its Steam Cloud copy first, by the slot's file
// name, and then the file; without an active Steam only the file goes.
TEST_F(StoreLua, DeletingASavegameDeletesItsSteamCloudCopyFirst) {
    brntest::TempDir saves("brn_store_saves");
    // The save path is static and outlives the test, so it is put back to empty at the end, when
    // the temporary directory goes away.
    TMSavegame::SetSaveGamePath(wxString(saves.path()));
    const std::string file = saves / "savegame03.dat";
    // Slot 3 corresponds to savegame03.dat, the number padded to two digits.
    TMSavegame slot(false, 3, 0, 0, control->GetGame());

    brntest::writeBytes(file, "x");
    EXPECT_TRUE(slot.Delete());
    EXPECT_FALSE(std::filesystem::exists(file));

    FakeLibrary<FakeSteam> steam("steam_full", "libsteam_api.so");
    delete store->steam;
    store->steam = new TSteamSDK(steam.Dir());
    steam.Take();
    // The first Delete removed the file, so it is written again for the run with Steam.
    brntest::writeBytes(file, "x");
    // The cloud refuses the deletion. That is only logged: the local file still goes and Delete
    // still returns true.
    steam->deleteResult = false;
    CapturedLog log;
    EXPECT_TRUE(slot.Delete());
    EXPECT_EQ(steam.Take(), StoreCalls{"FileDelete " + file});
    EXPECT_TRUE(log.Contains("Delete savegame from steam cloud failed"));
    EXPECT_FALSE(std::filesystem::exists(file));
    // A slot without a file: the cloud is still asked, the result is false.
    EXPECT_FALSE(slot.Delete());
    EXPECT_EQ(steam.Take(), StoreCalls{"FileDelete " + file});
    TMSavegame::SetSaveGamePath(wxString());
}

}  // namespace
