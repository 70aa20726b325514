// The Steam integration against fake Steamworks libraries loaded at run time.
#include "store/steamSDK.h"

#include <gtest/gtest.h>

#include <memory>

#include "store/fakeLibrary.h"
#include "store/storeLibrary.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

namespace {

using Calls = std::vector<std::string>;

// Drives TSteamSDK against fake Steamworks libraries and compares the recorded calls and the log
// with what is expected. The constructor does the whole start, so a test prepares the fake's
// results first, builds the object, then usually takes the start-up calls away before looking at
// single operations. Taking the calls empties the record. Objects made in a test body are
// destroyed before the fixture's library and log, so the shut-down still finds both.
class SteamSDK : public ::testing::Test {
protected:
    void SetUp() override { wxLog::loglevel = 3; }
    std::string Path() const { return fake.dir + "/libsteam_api.so"; }

    FakeLibrary<FakeSteam> fake{"steam_full", "libsteam_api.so"};
    CapturedLog log;
};

TEST_F(SteamSDK, WithoutTheLibraryNothingIsLoggedCalledOrActive) {
    brntest::TempDir empty{"brn_steam"};
    auto steam = std::make_unique<TSteamSDK>(wxString(empty.path()));
    // The path is worked out and kept even when no file is there.
    EXPECT_EQ(steam->GetLibraryPath(), wxString(empty / "libsteam_api.so"));
    EXPECT_FALSE(steam->GetStatus());
    // The same -1 stands for no library, an unknown stat and a failed read; callers cannot tell
    // these apart.
    EXPECT_EQ(steam->GetStat(L"kills"), -1);
    EXPECT_FALSE(steam->SetStat(L"kills", 3));
    EXPECT_FALSE(steam->ResetStats(true));
    EXPECT_FALSE(steam->GetAchievement(L"a"));
    EXPECT_FALSE(steam->SetAchievement(L"a"));
    EXPECT_FALSE(steam->ClearAchievement(L"a"));
    EXPECT_FALSE(steam->ActivateGameOverlayToWebPage(L"https://example.org"));
    steam->Update();
    steam->DeleteCloudSavegame(L"savegame01.dat");
    EXPECT_EQ(steam->input, nullptr);
    EXPECT_EQ(steam->utils, nullptr);
    EXPECT_EQ(steam->apps, nullptr);
    steam.reset();
    // Read after the destructor, so the whole life of the object is covered: playing without Steam
    // is normal and must not produce a line.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(SteamSDK, TheDefaultFolderIsTheLibFolderBesideTheExecutable) {
    TSteamSDK steam;
    const std::string path = steam.GetLibraryPath().mb_str();
    // Only the end is compared, since the folder of the test executable differs from one machine
    // to another.
    EXPECT_EQ(path.substr(path.size() - std::string("/lib/libsteam_api.so").size()), "/lib/libsteam_api.so") << path;
    EXPECT_FALSE(steam.GetStatus());
}

TEST(StoreLibraryFolder, IsTheLibFolderOfAKnownExecutableFolderOnly) {
    // Trailing slashes are dropped before the folder is added, so "/opt/game//" gives
    // "/opt/game/lib" and the root gives "/lib" rather than "//lib". An unknown folder stays empty
    // instead of becoming "/lib", which would point at a system folder.
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"/opt/game", "/opt/game/lib"},
        {L"/opt/game/", "/opt/game/lib"},
        {L"/opt/game//", "/opt/game/lib"},
        {L"/", "/lib"},
        {L"", ""},
    };
    for (const auto& [exe, lib] : cases)
        EXPECT_EQ(std::string(PlayerLibraryDirOf(exe).mb_str()), lib) << lib;
    // No folder, no file: nothing is tried.
    wxDynamicLibrary library;
    EXPECT_FALSE(OpenStoreLibrary(library, wxString(), L"loaded"));
}

TEST_F(SteamSDK, StartsInTheOrderOfTheApiAndBecomesActive) {
    auto steam = std::make_unique<TSteamSDK>(fake.Dir());
    EXPECT_TRUE(steam->GetStatus());
    // The numbers are the fake's defaults, user 2 before pipe 1, and a swap of the two would show
    // here. SteamAPI_Init has to come first, and pipe and user must be known before the interfaces
    // are requested. BLoggedOn comes before RequestCurrentStats because it decides whether that
    // request is made.
    const Calls expected = {
        "SteamAPI_Init",
        "SteamInternal_ContextInit",
        "SteamInternal_CreateInterface SteamClient020",
        "SteamAPI_GetHSteamPipe",
        "SteamAPI_GetHSteamUser",
        "GetISteamUserStats 2 1 STEAMUSERSTATS_INTERFACE_VERSION012",
        "GetISteamRemoteStorage 2 1 STEAMREMOTESTORAGE_INTERFACE_VERSION016",
        "GetISteamFriends 2 1 SteamFriends017",
        "GetISteamUser 2 1 SteamUser021",
        "GetISteamRemotePlay 2 1 STEAMREMOTEPLAY_INTERFACE_VERSION001",
        "GetISteamInput 2 1 SteamInput006",
        "GetISteamUtils 1 SteamUtils010",
        "Input Init false",
        "Input RunFrame",
        "SteamAPI_RunCallbacks",
        "GetISteamApps 2 1 STEAMAPPS_INTERFACE_VERSION008",
        "BLoggedOn",
        "RequestCurrentStats",
    };
    EXPECT_EQ(fake.Take(), expected);
    EXPECT_TRUE(log.Contains("Loaded steam library."));
    EXPECT_NE(steam->input, nullptr);
    EXPECT_NE(steam->utils, nullptr);
    EXPECT_NE(steam->apps, nullptr);
    EXPECT_NE(steam->remotePlay, nullptr);

    // Each frame runs Steam Input only: callbacks are not pumped per frame.
    steam->Update();
    steam->Update();
    EXPECT_EQ(fake.Take(), (Calls{"Input RunFrame", "Input RunFrame"}));

    // Destroyed by hand so that the shut-down can be checked while the test still runs.
    steam.reset();
    EXPECT_EQ(fake.Take(), Calls{"SteamAPI_Shutdown"});
}

TEST_F(SteamSDK, StatsAndAchievementsAreReadAndEveryChangeIsStoredAtOnce) {
    fake->stats = {{"kills", 12}, {"minus", -1}};
    fake->achievements = {{"won", true}, {"lost", false}};
    TSteamSDK steam(fake.Dir());
    // Removes the start-up calls, so the comparisons below begin with an empty record.
    fake.Take();

    EXPECT_EQ(steam.GetStat(L"kills"), 12);
    EXPECT_EQ(steam.GetStat(L"unknown"), -1);
    EXPECT_EQ(steam.GetStat(L"minus"), -1);  // indistinguishable from a failure
    EXPECT_TRUE(steam.GetAchievement(L"won"));
    EXPECT_FALSE(steam.GetAchievement(L"lost"));
    EXPECT_FALSE(steam.GetAchievement(L"unknown"));
    fake.Take();

    // One operation with the answers the fake gives to the change and to the store. The result is
    // true only when both are: a failed store gives false after two calls, while a refused change
    // gives false after one, since there is nothing to store. The functions refer to the local
    // steam object and must not outlive it.
    struct Case {
        const char* what;
        bool change, store, expected;
        std::function<bool()> call;
        Calls calls;
    };
    const std::vector<Case> cases = {
        {"set stat", true, true, true, [&] { return steam.SetStat(L"kills", 13); }, {"SetStat kills 13", "StoreStats"}},
        {"set stat, store fails",
         true,
         false,
         false,
         [&] { return steam.SetStat(L"kills", 14); },
         {"SetStat kills 14", "StoreStats"}},
        {"set stat refused", false, true, false, [&] { return steam.SetStat(L"kills", 15); }, {"SetStat kills 15"}},
        {"reset all", true, true, true, [&] { return steam.ResetStats(true); }, {"ResetAllStats true", "StoreStats"}},
        {"reset stats refused", false, true, false, [&] { return steam.ResetStats(false); }, {"ResetAllStats false"}},
        {"unlock",
         true,
         true,
         true,
         [&] { return steam.SetAchievement(L"lost"); },
         {"SetAchievement lost", "StoreStats"}},
        {"unlock, store fails",
         true,
         false,
         false,
         [&] { return steam.SetAchievement(L"x"); },
         {"SetAchievement x", "StoreStats"}},
        {"clear",
         true,
         true,
         true,
         [&] { return steam.ClearAchievement(L"won"); },
         {"ClearAchievement won", "StoreStats"}},
        {"clear refused", false, true, false, [&] { return steam.ClearAchievement(L"won"); }, {"ClearAchievement won"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the call in every round, because the state is shared and would otherwise
        // carry over from the case before.
        fake->changeResult = c.change;
        fake->storeResult = c.store;
        EXPECT_EQ(c.call(), c.expected);
        // Also empties the record for the next case, so the lists cannot run into each other.
        EXPECT_EQ(fake.Take(), c.calls);
    }
}

TEST_F(SteamSDK, NamesUrlsAndPathsReachTheLibraryAsUtf8) {
    TSteamSDK steam(fake.Dir());
    fake.Take();
    // The key is stored in UTF-8. If the wide name were converted in another encoding, the lookup
    // would miss it and GetStat would give -1.
    fake->stats["Münzen"] = 4;
    EXPECT_EQ(steam.GetStat(L"Münzen"), 4);
    EXPECT_TRUE(steam.ActivateGameOverlayToWebPage(L"https://example.org/ü?a=1&b=2"));
    steam.DeleteCloudSavegame(L"/home/ünï/Savegames/savegame01.dat");
    // The 0 at the end of the overlay text is the mode argument. The savegame path is passed on
    // whole and is not cut down to the file name.
    EXPECT_EQ(fake.Take(), (Calls{"GetStat Münzen", "ActivateGameOverlayToWebPage https://example.org/ü?a=1&b=2 0",
                                  "FileDelete /home/ünï/Savegames/savegame01.dat"}));
    EXPECT_FALSE(log.Contains("Delete savegame from steam cloud failed"));

    // DeleteCloudSavegame gives its caller no result here, so the log line is the only sign of a
    // failure.
    fake->deleteResult = false;
    steam.DeleteCloudSavegame(L"savegame02.dat");
    EXPECT_TRUE(log.Contains("Delete savegame from steam cloud failed"));
}

TEST_F(SteamSDK, CleanForgetsTheInterfacesButKeepsInputUtilsAndApps) {
    TSteamSDK steam(fake.Dir());
    // Clean is called on a running integration, and the object can still be used afterwards; its
    // operations then behave as they do without a library.
    steam.Clean();
    fake.Take();
    EXPECT_FALSE(steam.GetStatus());
    EXPECT_EQ(steam.GetStat(L"kills"), -1);
    EXPECT_FALSE(steam.ActivateGameOverlayToWebPage(L"u"));
    steam.DeleteCloudSavegame(L"f");
    EXPECT_EQ(steam.remotePlay, nullptr);
    EXPECT_NE(steam.input, nullptr);
    EXPECT_NE(steam.utils, nullptr);
    EXPECT_NE(steam.apps, nullptr);
    // The refusals above come from the forgotten interfaces alone; none of them reached the
    // library.
    EXPECT_EQ(fake.Take(), Calls{});
}

// Each way the start can fail leaves every interface null, and the
// destructor still shuts the API down.
TEST_F(SteamSDK, AFailedStartLeavesItInactiveWithItsMessage) {
    // One way for the start to fail: arrange changes a single answer of the fake, and message is
    // the text that must then be logged.
    struct Case {
        const char* what;
        std::function<void(FakeSteam&)> arrange;
        const char* message;  // null: none
        int level;
    };
    // Pipe and user share one message, as either being -1 means there is no connection. An
    // interface answered with null fails the start without a message of its own.
    const std::vector<Case> cases = {
        {"steam not running", [](FakeSteam& f) { f.initResult = false; }, "Failed to initialize Steam API.", 1},
        {"no client", [](FakeSteam& f) { f.clientPresent = false; }, "Steam client not active.", 2},
        {"no pipe", [](FakeSteam& f) { f.pipe = -1; }, "Steam: No connection possible", 2},
        {"no user", [](FakeSteam& f) { f.user = -1; }, "Steam: No connection possible", 2},
        {"no friends", [](FakeSteam& f) { f.nullInterface = "SteamFriends017"; }, nullptr, 0},
        {"no input", [](FakeSteam& f) { f.nullInterface = "SteamInput006"; }, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake.Take();
        // All answers go back to their working values, since arrange changes the shared state and
        // an earlier failure would otherwise hide the one under test.
        fake->initResult = true;
        fake->clientPresent = true;
        fake->pipe = 1;
        fake->user = 2;
        fake->nullInterface.clear();
        c.arrange(*fake.state);
        // A capture for this case alone, so messages of earlier cases do not count in the searches
        // below.
        CapturedLog caught;
        auto steam = std::make_unique<TSteamSDK>(fake.Dir());
        EXPECT_FALSE(steam->GetStatus());
        // Friends or input is missing only after other interfaces were obtained, so a null here
        // shows that a partial start is undone as a whole.
        EXPECT_EQ(steam->input, nullptr);
        EXPECT_EQ(steam->utils, nullptr);
        EXPECT_EQ(steam->apps, nullptr);
        EXPECT_EQ(steam->remotePlay, nullptr);
        EXPECT_EQ(steam->GetStat(L"kills"), -1);
        EXPECT_FALSE(steam->ActivateGameOverlayToWebPage(L"u"));
        steam->Update();
        EXPECT_FALSE(fake.Called("RequestCurrentStats"));
        // Checked after Update, so it covers both the start and the frame: with no input interface
        // kept, a frame has nothing to run.
        EXPECT_FALSE(fake.Called("Input RunFrame"));
        const std::string text = caught.Text();
        if (c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
            // Equal first and last positions mean the message was written a single time.
            EXPECT_EQ(text.find(c.message), text.rfind(c.message));  // once
        }
        // Looks for the messages of the other failures and skips the one that is expected. For
        // "Steam: No connection possible" the third text is skipped and three are checked; without
        // a message all four are.
        for (const char* other : {"Failed to initialize", "not active", "No connection", "RequestCurrentStats"}) {
            if (!c.message || std::string(c.message).find(other) == std::string::npos) {
                EXPECT_EQ(text.find(other), std::string::npos) << other;
            }
        }
        // Leaves the record empty, so the shut-down is the only call that can appear after the
        // reset.
        fake.Take();
        steam.reset();
        EXPECT_EQ(fake.Take(), Calls{"SteamAPI_Shutdown"});
    }
}

TEST_F(SteamSDK, ARefusedStatsRequestIsLoggedButTheIntegrationStaysActive) {
    for (bool loggedOn : {false, true}) {
        SCOPED_TRACE(loggedOn);
        fake->loggedOn = loggedOn;
        // Concerns only the round that is logged on; in the other one the request is never
        // reached, yet both end in the same message.
        fake->requestResult = false;
        CapturedLog caught;
        TSteamSDK steam(fake.Dir());
        EXPECT_TRUE(steam.GetStatus());
        EXPECT_TRUE(caught.Contains("Steam: RequestCurrentStats failed"));
        // The interfaces are in place here; the -1 comes from the fake having no such stat.
        EXPECT_EQ(steam.GetStat(L"kills"), -1);
        // Not logged on: the request is not even made.
        EXPECT_EQ(fake.Called("RequestCurrentStats"), loggedOn);
        // The object is destroyed after this line, so its shut-down remains in the record for the
        // next round. That does no harm, as the rounds search for one text and do not compare
        // whole lists.
        fake.Take();
    }
}

TEST_F(SteamSDK, AMissingRequiredEntryPointLeavesItInactiveAndCallsNothing) {
    // Opened beside the fixture's full library, with its own folder and its own record of calls.
    FakeLibrary<FakeSteam> noUser("steam_no_user", "libsteam_api.so");
    auto steam = std::make_unique<TSteamSDK>(noUser.Dir());
    EXPECT_FALSE(steam->GetStatus());
    EXPECT_TRUE(log.Contains("SteamAPI_GetHSteamUser not found in: " + noUser.dir + "/libsteam_api.so")) << log.Text();
    EXPECT_FALSE(log.Contains("SteamAPI_RunCallbacks not found"));
    // The entry points are looked up before the first one is used, so not even SteamAPI_Init has
    // been called.
    EXPECT_EQ(noUser.Take(), Calls{});
    // The shut-down entry point was found: the destructor calls it.
    steam.reset();
    EXPECT_EQ(noUser.Take(), Calls{"SteamAPI_Shutdown"});
}

TEST_F(SteamSDK, AMissingRunCallbacksIsReportedButTolerated) {
    FakeLibrary<FakeSteam> noCallbacks("steam_no_callbacks", "libsteam_api.so");
    TSteamSDK steam(noCallbacks.Dir());
    EXPECT_TRUE(steam.GetStatus());
    EXPECT_TRUE(log.Contains("SteamAPI_RunCallbacks not found in: " + noCallbacks.dir + "/libsteam_api.so"));
    // This request is the last step of a normal start and comes after the callbacks would have
    // run, so its presence shows that the start went on without them.
    EXPECT_TRUE(noCallbacks.Called("RequestCurrentStats"));
}

TEST_F(SteamSDK, AFileThatIsNoLibraryIsReportedAndLeftAlone) {
    brntest::TempDir dir{"brn_steam"};
    // The file exists but cannot be loaded. Unlike a missing file, which is passed over in
    // silence, this is reported.
    brntest::writeBytes(dir / "libsteam_api.so", "not a library");
    TSteamSDK steam{wxString(dir.path())};
    EXPECT_FALSE(steam.GetStatus());
    EXPECT_TRUE(log.Contains("Unable to load dll: " + (dir / "libsteam_api.so"))) << log.Text();
}

TEST_F(SteamSDK, MessagesBelowTheLogLevelAreNotWritten) {
    // Set before the object is built, because the constructor writes both messages. At level 1 the
    // failure still appears and the notice about loading is dropped.
    wxLog::loglevel = 1;
    fake->initResult = false;
    TSteamSDK steam(fake.Dir());
    EXPECT_FALSE(log.Contains("Loaded steam library."));
    EXPECT_TRUE(log.Contains("Failed to initialize Steam API."));
    // The level is static and outlives the test, so it is put back for whatever runs next in the
    // process.
    wxLog::loglevel = 3;
}

}  // namespace
