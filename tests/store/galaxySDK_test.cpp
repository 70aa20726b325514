// The GOG Galaxy integration against fake Galaxy libraries loaded at run time.
#include "store/galaxySDK.h"

#include <gtest/gtest.h>

#include <memory>

#include "store/fakeLibrary.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

namespace {

using Calls = std::vector<std::string>;
using namespace galaxy::api;

// Drives TGalaxySDK against a fake Galaxy library and checks both the calls it makes and the lines
// it logs. Callbacks are simulated by queuing functions in the fake's pending list, which run when
// Update pumps the library, so an event takes effect only after an Update. The helpers follow the
// required order: InitSDK registers the listeners, then sign-in, then retrieval of the stats.
// Taking the recorded calls empties the list, so each comparison covers just the calls since the
// previous one.
class GalaxySDK : public ::testing::Test {
protected:
    void SetUp() override { wxLog::loglevel = 3; }

    // Initialised, signed in and with the stats retrieved.
    std::unique_ptr<TGalaxySDK> Ready() {
        // InitSDK must come before the two helpers, because they call listeners that it hands to
        // the library.
        auto sdk = std::make_unique<TGalaxySDK>(fake.Dir());
        EXPECT_TRUE(sdk->InitSDK(L"id", L"secret"));
        SignIn(*sdk);
        Retrieve(*sdk, true);
        // Drops the calls of the start-up, so a test that begins with Ready compares only what it
        // does itself.
        fake.Take();
        return sdk;
    }
    void SignIn(TGalaxySDK& sdk) {
        // The listener is looked up when the function runs inside Update, not when it is queued.
        // It is null until InitSDK has asked for the sign-in.
        fake->pending.push_back([this] { fake->signInListener->OnAuthSuccess(); });
        sdk.Update();
    }
    void Retrieve(TGalaxySDK& sdk, bool success) {
        fake->pending.push_back([this, success] {
            // The map holds base class pointers, so a cast to the retrieval interface is needed.
            // An id that was never registered would yield null here and the call below would crash
            // the test.
            auto* l = dynamic_cast<IUserStatsAndAchievementsRetrieveListener*>(
                fake->listeners[LISTENER_USER_STATS_AND_ACHIEVEMENTS_RETRIEVE]);
            if (success)
                l->OnUserStatsAndAchievementsRetrieveSuccess(GalaxyID());
            else
                l->OnUserStatsAndAchievementsRetrieveFailure(GalaxyID(), {});
        });
        sdk.Update();
    }
    // Leaves out the error checks that surround the operations, so the expected lists show only
    // the work itself. Tests that care about the checks use Take directly.
    Calls Work() { return Without(fake.Take(), "GetError"); }

    FakeLibrary<FakeGalaxy> fake{"galaxy_full", "libGalaxy.so"};
    CapturedLog log;
};

TEST_F(GalaxySDK, WithoutTheLibraryEverythingIsNeutralAndQuiet) {
    brntest::TempDir empty{"brn_galaxy"};
    auto sdk = std::make_unique<TGalaxySDK>(wxString(empty.path()));
    EXPECT_FALSE(sdk->IsActive());
    EXPECT_FALSE(sdk->GetStatus(false));
    EXPECT_FALSE(sdk->GetStatus(true));
    EXPECT_FALSE(sdk->InitSDK(L"id", L"secret"));
    // A stat that cannot be read is -1 rather than 0, so a caller can tell it from a stat that has
    // not been raised yet.
    EXPECT_EQ(sdk->GetStat(L"s"), -1);
    EXPECT_FALSE(sdk->SetStat(L"s", 1));
    EXPECT_FALSE(sdk->ResetStatsAndAchievements());
    EXPECT_FALSE(sdk->GetAchievement(L"a"));
    EXPECT_FALSE(sdk->SetAchievement(L"a"));
    EXPECT_FALSE(sdk->ClearAchievement(L"a"));
    EXPECT_FALSE(sdk->ActivateGameOverlayToWebPage(L"u"));
    EXPECT_EQ(sdk->GetApps(), nullptr);
    sdk->Update();
    sdk.reset();
    // Read after the destructor has run, so it also covers shutting down without a library. A
    // missing file is a normal situation and must leave no line in the log.
    EXPECT_EQ(log.Text(), "");
}

TEST_F(GalaxySDK, LoadedItIsActiveAndPumpsEveryFrameBeforeInitialisation) {
    TGalaxySDK sdk(fake.Dir());
    EXPECT_TRUE(log.Contains("Loaded galaxy library."));
    EXPECT_TRUE(sdk.IsActive());
    EXPECT_TRUE(sdk.GetStatus(false));
    // The argument true asks for more than a loaded library: it stays false until the stats have
    // been retrieved.
    EXPECT_FALSE(sdk.GetStatus(true));
    EXPECT_EQ(fake.Take(), Calls{});
    sdk.Update();
    sdk.Update();
    // Each frame looks for an error before it pumps, and it does so even though InitSDK has not
    // been called.
    EXPECT_EQ(fake.Take(), (Calls{"GetError", "ProcessData", "GetError", "ProcessData"}));
    EXPECT_NE(sdk.GetApps(), nullptr);
    EXPECT_EQ(fake.Take(), Calls{"Apps"});
}

TEST_F(GalaxySDK, InitSdkPassesTheOptionsRegistersTheListenersAndSignsIn) {
    TGalaxySDK sdk(fake.Dir());
    EXPECT_TRUE(sdk.InitSDK(L"cliënt", L"s3cret-value"));
    EXPECT_EQ(fake->clientID, "cliënt");
    EXPECT_EQ(fake->clientSecret, "s3cret-value");
    EXPECT_EQ(fake->configFilePath, ".");
    EXPECT_TRUE(fake->otherOptionsDefault);
    // The order matters: the interfaces are fetched first, the listeners are registered next and
    // the sign-in comes last, so its answer finds a listener in place. SignedIn is asked
    // beforehand to decide whether a sign-in is needed at all.
    EXPECT_EQ(fake.Take(), (Calls{"Init", "GetError", "User", "Stats", "Utils", "ListenerRegistrar", "Register 11",
                                  "Register 7", "Register 38", "SignedIn", "SignInGalaxy false"}));
    // The listener passed along with the sign-in is the registered one, not a second object.
    EXPECT_EQ(fake->signInListener, fake->listeners[LISTENER_AUTH]);
    // The credentials must not appear in the log, which may be passed on by players.
    EXPECT_FALSE(log.Contains("s3cret-value"));
    EXPECT_FALSE(log.Contains("cliënt"));

    // Before the stats arrived nothing reaches the library.
    EXPECT_EQ(sdk.GetStat(L"s"), -1);
    EXPECT_FALSE(sdk.SetStat(L"s", 1));
    EXPECT_FALSE(sdk.ResetStatsAndAchievements());
    EXPECT_FALSE(sdk.GetAchievement(L"a"));
    EXPECT_FALSE(sdk.SetAchievement(L"a"));
    EXPECT_FALSE(sdk.ClearAchievement(L"a"));
    EXPECT_FALSE(sdk.GetStatus(true));
    EXPECT_EQ(fake.Take(), Calls{});

    // Once only.
    EXPECT_FALSE(sdk.InitSDK(L"id", L"secret"));
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(GalaxySDK, TheSignInRequestsTheStatsAndTheirArrivalOpensTheOperations) {
    TGalaxySDK sdk(fake.Dir());
    // Asserted rather than expected, since without a successful start there is no listener for
    // SignIn to call.
    ASSERT_TRUE(sdk.InitSDK(L"id", L"secret"));
    fake.Take();
    SignIn(sdk);
    EXPECT_TRUE(log.Contains("Galaxy client: Auth successfully"));
    // The request is made from within the success callback, so it follows ProcessData in the same
    // Update. Signing in alone does not yet open the operations, as the next check shows.
    EXPECT_EQ(Work(), (Calls{"ProcessData", "RequestUserStatsAndAchievements 0 none"}));
    EXPECT_FALSE(sdk.GetStatus(true));

    Retrieve(sdk, true);
    EXPECT_TRUE(log.Contains("Galaxy client: Achievements and Stats retrieved"));
    EXPECT_TRUE(sdk.GetStatus(true));
    fake.Take();

    fake->stats["Münzen"] = 9;
    fake->achievements["won"] = true;
    EXPECT_EQ(sdk.GetStat(L"Münzen"), 9);
    EXPECT_TRUE(sdk.GetAchievement(L"won"));
    // The fake has no entry for this name, and an unknown achievement reads as not won.
    EXPECT_FALSE(sdk.GetAchievement(L"lost"));
    EXPECT_TRUE(sdk.SetStat(L"Münzen", 10));
    EXPECT_TRUE(sdk.SetAchievement(L"lost"));
    EXPECT_TRUE(sdk.ClearAchievement(L"won"));
    EXPECT_TRUE(sdk.ResetStatsAndAchievements());
    // Three reads cause one call each, four changes cause two each, giving eleven entries. Every
    // change is followed at once by its own store, so nothing waits for a later flush.
    EXPECT_EQ(Work(), (Calls{"GetStatInt Münzen 0", "GetAchievement won 0 clear", "GetAchievement lost 0 clear",
                             "SetStatInt Münzen 10", "StoreStatsAndAchievements none", "SetAchievement lost",
                             "StoreStatsAndAchievements none", "ClearAchievement won", "StoreStatsAndAchievements none",
                             "ResetStatsAndAchievements none", "StoreStatsAndAchievements none"}));

    // A later failed retrieval closes them again.
    Retrieve(sdk, false);
    EXPECT_TRUE(log.Contains("Galaxy client: Achievements and Stats not retrieved"));
    EXPECT_FALSE(sdk.GetStatus(true));
    fake.Take();
    // The fake still holds the value 9 or 10 for this stat, but the closed state answers -1
    // without asking the library.
    EXPECT_EQ(sdk.GetStat(L"Münzen"), -1);
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(GalaxySDK, AUserAlreadySignedInIsNotSignedInAgain) {
    // Set before InitSDK runs, because that is where the sign-in state is asked.
    fake->signedIn = true;
    TGalaxySDK sdk(fake.Dir());
    EXPECT_TRUE(sdk.InitSDK(L"id", L"secret"));
    EXPECT_TRUE(fake.Called("SignedIn"));
    EXPECT_FALSE(fake.Called("SignInGalaxy false"));
}

TEST_F(GalaxySDK, SignInFailuresAndALostSignInAreLoggedByReason) {
    TGalaxySDK sdk(fake.Dir());
    ASSERT_TRUE(sdk.InitSDK(L"id", L"secret"));
    // Pairs a failure reason with the text it must log. A null text, as for 4 and 9, means that no
    // line beginning with the auth prefix may appear.
    const std::vector<std::pair<int, const char*>> reasons = {
        {0, "Galaxy Client: Auth (Undefined error)"},
        {1, "Galaxy Client: Auth (Galaxy Service is not installed properly or fails to start)"},
        {2, "Galaxy Client: Auth (Galaxy Service is not signed in properly)"},
        {3, "Galaxy Client: Auth (Unable to communicate with backend services)"},
        {5, "Galaxy Client: Auth (Username or password is invalid)"},
        {4, nullptr},
        {9, nullptr},
    };
    for (const auto& [reason, text] : reasons) {
        SCOPED_TRACE(reason);
        // A fresh capture for each reason, so a line logged for an earlier one cannot satisfy or
        // spoil the check of this one.
        CapturedLog caught;
        // The reason is copied under a new name because a structured binding cannot be captured
        // directly in C++17.
        fake->pending.push_back(
            [this, r = reason] { fake->signInListener->OnAuthFailure(static_cast<IAuthListener::FailureReason>(r)); });
        sdk.Update();
        if (text)
            EXPECT_EQ(caught.Text().find(text) != std::string::npos, true) << caught.Text();
        else
            EXPECT_EQ(caught.Text().find("Galaxy Client: Auth"), std::string::npos) << caught.Text();
    }
    // The retrieval callback by itself opens the operations; no successful sign-in is needed
    // before it.
    Retrieve(sdk, true);
    ASSERT_TRUE(sdk.GetStatus(true));
    // Removes the sign-in made by InitSDK, which the last check of this test would otherwise find.
    fake.Take();
    fake->pending.push_back([this] { fake->signInListener->OnAuthLost(); });
    sdk.Update();
    EXPECT_TRUE(log.Contains("Galaxy Client: Auth (Lost)"));
    // The stats stay and no new sign-in starts.
    EXPECT_TRUE(sdk.GetStatus(true));
    EXPECT_FALSE(fake.Called("SignInGalaxy false"));
}

TEST_F(GalaxySDK, AnSdkErrorIsReportedOnceWhileItsMessageStaysTheSame) {
    auto sdk = Ready();
    fake->stats["s"] = 3;
    fake->error = true;
    fake->errorName = "InvalidStateError";
    fake->errorMessage = "stats not ready (first)";
    // The library does hold 3 for this stat, yet the pending error turns the result into -1.
    EXPECT_EQ(sdk->GetStat(L"s"), -1);
    EXPECT_TRUE(log.Contains("Galaxy client: (InvalidStateError) stats not ready (first)"));
    // The same message again counts as no error: the call succeeds.
    EXPECT_EQ(sdk->GetStat(L"s"), 3);
    EXPECT_TRUE(sdk->SetStat(L"s", 4));
    const std::string text = log.Text();
    // First and last position being equal means the text occurs once, although three operations
    // met the same error.
    EXPECT_EQ(text.find("stats not ready (first)"), text.rfind("stats not ready (first)"));

    // A new message fails the write at its first check, before storing.
    fake->errorMessage = "write refused (second)";
    fake.Take();
    EXPECT_FALSE(sdk->SetAchievement(L"a"));
    // The change itself was made, but the new error stops the method before
    // StoreStatsAndAchievements.
    EXPECT_EQ(Work(), Calls{"SetAchievement a"});
    EXPECT_TRUE(log.Contains("Galaxy client: (InvalidStateError) write refused (second)"));

    // The frame's check reports a new one too.
    fake->errorMessage = "seen by the frame (third)";
    // No operation is needed to notice an error: Update makes its own check each frame.
    sdk->Update();
    EXPECT_TRUE(log.Contains("seen by the frame (third)"));
}

TEST_F(GalaxySDK, TheOverlayOpensOnlyOnceItIsInitialised) {
    auto sdk = Ready();
    // Stands for any state other than initialised; the overlay must then be refused.
    fake->overlayState = static_cast<OverlayState>(2);
    EXPECT_FALSE(sdk->ActivateGameOverlayToWebPage(L"https://example.org/ö"));
    fake->overlayState = OVERLAY_STATE_INITIALIZED;
    EXPECT_TRUE(sdk->ActivateGameOverlayToWebPage(L"https://example.org/ö"));
    // The refused attempt asks for the state and stops, so it adds one entry, while the accepted
    // one adds two. The state is asked anew each time and not remembered.
    EXPECT_EQ(Work(), (Calls{"GetOverlayState", "GetOverlayState", "ShowOverlayWithWebPage https://example.org/ö"}));
    fake->pending.push_back([this] {
        dynamic_cast<IOverlayInitializationStateChangeListener*>(
            fake->listeners[LISTENER_OVERLAY_INITIALIZATION_STATE_CHANGE])
            ->OnOverlayStateChanged(OVERLAY_STATE_INITIALIZED);
    });
    sdk->Update();
    // The state is logged as its number, and OVERLAY_STATE_INITIALIZED is 4.
    EXPECT_TRUE(log.Contains("GalaxyOverlay state: 4"));
}

TEST_F(GalaxySDK, DestructionUnregistersTheListenersThenShutsDown) {
    auto sdk = Ready();
    sdk.reset();
    // Unregistering has to precede Shutdown, while the library can still accept the calls. The
    // listeners go in the order in which they were registered.
    EXPECT_EQ(Work(), (Calls{"Unregister 11", "Unregister 7", "Unregister 38", "Shutdown"}));

    // Loaded but never initialised: only the shut-down.
    auto loaded = std::make_unique<TGalaxySDK>(fake.Dir());
    loaded.reset();
    EXPECT_EQ(Work(), Calls{"Shutdown"});
}

// The library may still hold the listeners after the shut-down: a call to
// one of them then finds it and is ignored.
TEST_F(GalaxySDK, AListenerCalledAfterTheShutDownIsIgnored) {
    // The pointers are collected while the integration is alive. The calls below come after its
    // destruction, so the listener objects must outlive TGalaxySDK and know that it is gone.
    auto sdk = Ready();
    IAuthListener* auth = fake->signInListener;
    auto* retrieve = dynamic_cast<IUserStatsAndAchievementsRetrieveListener*>(
        fake->listeners[LISTENER_USER_STATS_AND_ACHIEVEMENTS_RETRIEVE]);
    auto* overlay = dynamic_cast<IOverlayInitializationStateChangeListener*>(
        fake->listeners[LISTENER_OVERLAY_INITIALIZATION_STATE_CHANGE]);
    ASSERT_TRUE(auth && retrieve && overlay);
    sdk.reset();
    // Clears the unregistering and the shut-down, so the final comparison sees only what the late
    // callbacks cause.
    fake.Take();
    CapturedLog caught;
    auth->OnAuthSuccess();
    auth->OnAuthFailure(IAuthListener::FailureReason(1));
    auth->OnAuthLost();
    retrieve->OnUserStatsAndAchievementsRetrieveSuccess(GalaxyID());
    retrieve->OnUserStatsAndAchievementsRetrieveFailure(GalaxyID(), {});
    overlay->OnOverlayStateChanged(OVERLAY_STATE_INITIALIZED);
    EXPECT_EQ(caught.Text(), "");
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(GalaxySDK, AMissingInitLeavesItInactiveAndAMissingAppsIsTolerated) {
    {
        // The inner block closes this library before the next variant is opened. The fixture's
        // full library stays open beside it but is not used here.
        FakeLibrary<FakeGalaxy> noInit("galaxy_no_init", "libGalaxy.so");
        auto sdk = std::make_unique<TGalaxySDK>(noInit.Dir());
        EXPECT_FALSE(sdk->IsActive());
        EXPECT_TRUE(log.Contains("GalaxyClient not found in: " + noInit.dir + "/libGalaxy.so"));
        EXPECT_FALSE(sdk->InitSDK(L"id", L"secret"));
        sdk->Update();
        sdk.reset();
        // Nothing is called over the whole life of the object, not even Shutdown in the
        // destructor.
        EXPECT_EQ(noInit.Take(), Calls{});
    }
    FakeLibrary<FakeGalaxy> noApps("galaxy_no_apps", "libGalaxy.so");
    // Declared after its library and so destroyed before it, which keeps the library open for the
    // shut-down.
    TGalaxySDK sdk(noApps.Dir());
    EXPECT_TRUE(sdk.IsActive());
    EXPECT_EQ(sdk.GetApps(), nullptr);
    EXPECT_TRUE(sdk.InitSDK(L"id", L"secret"));
}

TEST_F(GalaxySDK, AnInitWithoutUtilsFailsAndLeavesTheStatsClosed) {
    fake->nullUtils = true;
    TGalaxySDK sdk(fake.Dir());
    EXPECT_FALSE(sdk.InitSDK(L"id", L"secret"));
    // InitSDK gives up as soon as an interface is missing, before it asks for the registrar, so no
    // listener is left registered.
    EXPECT_FALSE(fake.Called("ListenerRegistrar"));
    EXPECT_EQ(sdk.GetStat(L"s"), -1);
    EXPECT_FALSE(sdk.ActivateGameOverlayToWebPage(L"u"));
    // The interfaces were taken: a second try is refused too.
    EXPECT_FALSE(sdk.InitSDK(L"id", L"secret"));
}

}  // namespace
