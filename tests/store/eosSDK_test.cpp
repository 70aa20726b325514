// The Epic Online Services integration against fake EOS libraries loaded at
// run time: loading, the platform and the sign-in.
#include "store/eosSDK.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "base/wxcmdline.h"
#include "store/eosTestFixture.h"
#include "testutil/fsutil.h"

namespace {

// Takes the integration through its life against fake libraries loaded at run time. The
// constructor loads and initialises the library, InitSDK creates the platform and starts the
// sign-in, and the destructor releases the platform and shuts the library down. Answers arrive as
// callbacks: a successful login leads to a connect login, which yields the product user and starts
// the cache queries. The encryption key and the command line are static settings that a test has
// to restore, and Take both returns and clears the recorded calls.
TEST(EosSymbols, TheDecoratedNamesReduceToThePlainFunctionNames) {
    // One leading underscore goes, and everything from the first "@" on: "_a@b@c" becomes "a".
    // Without an "@" the rest stays whole, and empty input stays empty.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"_EOS_Platform_Create@4", "EOS_Platform_Create"},
        {"_EOS_Shutdown@0", "EOS_Shutdown"},
        {"_EOS_Auth_Login@16", "EOS_Auth_Login"},
        {"_NoAtSign", "NoAtSign"},
        {"_a@b@c", "a"},
        {"_", ""},
        {"", ""},
    };
    for (const auto& [stored, plain] : cases)
        EXPECT_EQ(TEosSDK::SYM(stored), plain) << stored;
    // Also ties the enum to the name table: an entry inserted in only one of them would shift
    // these lookups.
    EXPECT_EQ(TEosSDK::SYM(TEosSDK::kEntryNames[TEosSDK::eStatsIngestStat]), "EOS_Stats_IngestStat");
    EXPECT_EQ(TEosSDK::SYM(TEosSDK::kEntryNames[TEosSDK::ePlatformRelease]), "EOS_Platform_Release");
}

TEST_F(EosTest, WithoutTheLibraryNothingIsLoggedOrCalled) {
    // The directory holds no library, so loading fails and the object has to work as a silent
    // stand-by: reads give neutral values, writes return false.
    brntest::TempDir empty{"brn_eos"};
    auto sdk = std::make_unique<TEosSDK>(wxString(empty.path()));
    EXPECT_FALSE(sdk->IsActive());
    EXPECT_FALSE(sdk->InitSDK(L"c", L"s", L"p", L"sb", L"d"));
    EXPECT_FALSE(sdk->GetStatus(false));
    EXPECT_EQ(sdk->GetStat(L"s"), -1);
    EXPECT_FALSE(sdk->SetStat(L"s", 1));
    EXPECT_FALSE(sdk->GetAchievement(L"a"));
    EXPECT_FALSE(sdk->SetAchievement(L"a"));
    // Ticking and destroying have to work without a loaded library as well.
    sdk->Update();
    sdk.reset();
    EXPECT_EQ(log.Text(), "");
}

TEST_F(EosTest, LoadingInitialisesTheSdkAndRoutesItsLog) {
    auto sdk = std::make_unique<TEosSDK>(fake.Dir());
    EXPECT_TRUE(sdk->IsActive());
    EXPECT_TRUE(log.Contains("Loaded eos library."));
    // Initialisation comes first; the log callback and its level are set only after it has
    // succeeded.
    EXPECT_EQ(fake.Take(), (Calls{"EOS_Initialize 4 Brennac Engine 1.0 null null null", "EOS_Logging_SetCallback",
                                  "EOS_Logging_SetLogLevel 2147483647 300"}));
    ASSERT_NE(fake->logCallback, nullptr);
    struct Case {
        int level;
        const char* expected;  // null: nothing
    };
    // Levels 100 and 200 are logged as errors, 300 and 500 as info, and level 0 is dropped.
    for (const Case& c :
         std::vector<Case>{{0, nullptr}, {100, "Error"}, {200, "Error"}, {300, "Info"}, {500, "Info"}}) {
        SCOPED_TRACE(c.level);
        CapturedLog caught;
        const EOS_LogMessage message{"LogEOSAuth", "the message", c.level};
        fake->logCallback(&message);
        if (!c.expected) {
            EXPECT_EQ(caught.Text(), "");
            continue;
        }
        EXPECT_TRUE(caught.Contains("[EOS SDK] LogEOSAuth: the message")) << caught.Text();
        // Sets the threshold by the expected kind: an error still passes at 0, while info is
        // already held back at 1.
        wxLog::loglevel = std::string(c.expected) == "Error" ? 0 : 1;
        CapturedLog filtered;
        fake->logCallback(&message);
        EXPECT_EQ(filtered.Contains("the message"), std::string(c.expected) == "Error");
        // Lifts the threshold again, or the next row's first capture would be filtered too.
        wxLog::loglevel = 3;
    }
    // The platform is only made by InitSDK: no tick before it.
    sdk->Update();
    EXPECT_EQ(fake.Take(), Calls{});
    sdk.reset();
    // No platform was made, so there is none to release and only the shutdown is recorded.
    EXPECT_EQ(fake.Take(), Calls{"EOS_Shutdown"});
}

TEST_F(EosTest, AFailedInitialisationIsLoggedAndStillShutDown) {
    fake->initializeResult = 1;
    auto sdk = std::make_unique<TEosSDK>(fake.Dir());
    EXPECT_TRUE(log.Contains("[EOS SDK] Init Failed!"));
    // After a failed initialisation no further setup call is made, although the destructor still
    // shuts the library down.
    EXPECT_FALSE(fake.Called("EOS_Logging_SetCallback"));
    sdk.reset();
    EXPECT_TRUE(fake.Called("EOS_Shutdown"));

    // Clears the record, so that calls of the first object cannot satisfy the checks on the
    // second.
    fake.Take();
    fake->initializeResult = EOS_Success;
    // This time initialisation succeeds and the callback is refused, so the log level is not set
    // either.
    fake->setCallbackResult = 1;
    CapturedLog caught;
    TEosSDK second(fake.Dir());
    EXPECT_TRUE(caught.Contains("[EOS SDK] Set Logging Callback Failed!"));
    EXPECT_FALSE(fake.Called("EOS_Logging_SetLogLevel 2147483647 300"));
}

TEST_F(EosTest, MissingPlatformFunctionsLeaveItInactiveOrUnticked) {
    {
        // This library lacks the function that creates a platform. The object treats it as not
        // found, and not even the shutdown is called on it.
        FakeLibrary<FakeEos> noCreate("eos_no_create", "libEOSSDK-Linux-Shipping.so");
        auto sdk = std::make_unique<TEosSDK>(noCreate.Dir());
        EXPECT_FALSE(sdk->IsActive());
        EXPECT_TRUE(log.Contains("EosClient not found in: " + noCreate.dir + "/libEOSSDK-Linux-Shipping.so"));
        EXPECT_FALSE(sdk->InitSDK(L"c", L"s", L"p", L"sb", L"d"));
        sdk.reset();
        EXPECT_EQ(noCreate.Take(), Calls{});
    }
    // Here the tick function is missing. The object reports itself inactive, yet a platform is
    // still created, as the status at the end shows, and Update has to skip the tick instead of
    // calling a null function.
    FakeLibrary<FakeEos> noTick("eos_no_tick", "libEOSSDK-Linux-Shipping.so");
    TEosSDK sdk(noTick.Dir());
    EXPECT_FALSE(sdk.IsActive());
    EXPECT_FALSE(sdk.InitSDK(L"c", L"s", L"p", L"sb", L"d"));
    sdk.Update();
    EXPECT_TRUE(sdk.GetStatus(false));
}

TEST_F(EosTest, InitSdkCreatesThePlatformOnceAndSignsInWithTheStoredCredentials) {
    TEosSDK sdk(fake.Dir());
    // Drops the calls from loading, so that the list below starts with the platform.
    fake.Take();
    // False is also the answer when all goes well, since the sign-in has only been started and
    // completes later through a callback.
    EXPECT_FALSE(sdk.InitSDK(L"client-ïd", L"client-s3cret", L"product", L"sandbox", L"deployment"));
    // The fake writes null strings as "(null)" and null pointers as "null". The client id contains
    // a character beyond ASCII to check its conversion to UTF-8.
    const std::map<std::string, std::string> options = {
        {"ProductId", "product"},
        {"SandboxId", "sandbox"},
        {"ClientId", "client-ïd"},
        {"ClientSecret", "client-s3cret"},
        {"bIsServer", "0"},
        {"EncryptionKey", TEosSDK::kDefaultEncryptionKey},
        {"OverrideCountryCode", "(null)"},
        {"OverrideLocaleCode", "(null)"},
        {"DeploymentId", "deployment"},
        {"Flags", "112"},
        {"CacheDirectory", "/var/tmp"},
        {"TickBudgetInMilliseconds", "0"},
        {"RTCOptions", "null"},
        {"IntegratedPlatformOptionsContainerHandle", "null"},
    };
    // Comparing the whole map also catches an option that is missing or added.
    EXPECT_EQ(fake->platformOptions, options);
    EXPECT_EQ(fake.Take(), (Calls{"EOS_Platform_Create 12", "EOS_Platform_GetAuthInterface",
                                  "EOS_Platform_GetConnectInterface", "EOS_Auth_Login 2"}));
    EXPECT_EQ(fake->loginCredentials, Calls{"3 2 (null) (null) 7"});
    EXPECT_TRUE(log.Contains("[EOS SDK] Logging In with Account Portal"));
    // Neither the client secret nor the encryption key may appear in the log.
    EXPECT_FALSE(log.Contains("s3cret"));
    EXPECT_EQ(std::string(TEosSDK::kDefaultEncryptionKey).size(), 64u);
    EXPECT_FALSE(log.Contains(TEosSDK::kDefaultEncryptionKey));
    // Without stats the status needs only the platform; with stats it stays false until the stats
    // query has been answered.
    EXPECT_TRUE(sdk.GetStatus(false));
    EXPECT_FALSE(sdk.GetStatus(true));

    // A platform exists, so a second call changes nothing and does not sign in again, even with
    // other values.
    EXPECT_FALSE(sdk.InitSDK(L"c", L"s", L"p", L"sb", L"d"));
    EXPECT_EQ(fake.Take(), Calls{});
    // One Update makes one tick.
    sdk.Update();
    EXPECT_EQ(fake.Take(), Calls{"EOS_Platform_Tick platform"});
}

TEST_F(EosTest, TheEncryptionKeyIsASettingWithTheBuiltInDefault) {
    // Has to be set before InitSDK, which copies it into the platform options.
    TEosSDK::encryptionKey = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
    TEosSDK sdk(fake.Dir());
    EXPECT_FALSE(sdk.InitSDK(L"c", L"s", L"p", L"sb", L"d"));
    EXPECT_EQ(fake->platformOptions["EncryptionKey"], TEosSDK::encryptionKey);
    // The setting is static and would otherwise carry over into later tests.
    TEosSDK::encryptionKey = TEosSDK::kDefaultEncryptionKey;
}

TEST_F(EosTest, ThePlatformIsNotKeptWhenTheLibraryMakesNone) {
    fake->createPlatform = false;
    TEosSDK sdk(fake.Dir());
    EXPECT_FALSE(sdk.InitSDK(L"c", L"s", L"p", L"sb", L"d"));
    // No platform was returned, so the status stays false and no sign-in is attempted.
    EXPECT_FALSE(sdk.GetStatus(false));
    EXPECT_FALSE(fake.Called("EOS_Auth_Login 2"));
    // It may be tried again.
    fake->createPlatform = true;
    EXPECT_FALSE(sdk.InitSDK(L"c", L"s", L"p", L"sb", L"d"));
}

TEST_F(EosTest, TheCommandLineChoosesTheExchangeCodeOnlyWhenItSaysSoExactly) {
    struct Case {
        std::vector<std::string> args;
        const char* credentials;
        const char* line;
    };
    // Only the exact value "exchangecode" selects the exchange code; other casing, or a password
    // alone, falls back to the account portal. A missing password is passed as an empty string and
    // not as null, hence the two spaces in the second row.
    const std::vector<Case> cases = {
        {{"-AUTH_TYPE=exchangecode", "-AUTH_PASSWORD=c0de-v4lue"},
         "3 1 (null) c0de-v4lue 7",
         "[EOS SDK] Logging In with Exchange Code"},
        {{"-AUTH_TYPE=exchangecode"}, "3 1 (null)  7", "[EOS SDK] Logging In with Exchange Code"},
        {{"-AUTH_TYPE=ExchangeCode", "-AUTH_PASSWORD=c0de-v4lue"},
         "3 2 (null) (null) 7",
         "[EOS SDK] Logging In with Account Portal"},
        {{"-AUTH_PASSWORD=c0de-v4lue"}, "3 2 (null) (null) 7", "[EOS SDK] Logging In with Account Portal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.credentials);
        // The first element stands for the program name, as in a real argument list.
        std::vector<std::string> storage = {"player"};
        // The strings have to be complete before their addresses are taken below, because a
        // growing vector moves them.
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (std::string& s : storage)
            argv.push_back(s.data());
        wxCmdLineParser parser;
        parser.SetCmdLine(static_cast<int>(argv.size()), argv.data());
        parser.Parse();
        // The integration keeps only a pointer, so the parser has to stay alive through InitSDK.
        TEosSDK::commandLine = &parser;
        fake.Take();
        fake->loginCredentials.clear();
        CapturedLog caught;
        TEosSDK sdk(fake.Dir());
        EXPECT_FALSE(sdk.InitSDK(L"c", L"s", L"p", L"sb", L"d"));
        // Reset before the parser leaves its scope, or the static pointer would dangle.
        TEosSDK::commandLine = nullptr;
        EXPECT_EQ(fake->loginCredentials, Calls{c.credentials});
        EXPECT_TRUE(caught.Contains(c.line)) << caught.Text();
        // The exchange code is a credential and must not be logged, even in the row that uses it.
        EXPECT_FALSE(caught.Contains("c0de-v4lue"));
    }
}

TEST_F(EosTest, ASuccessfulSignInConnectsTheProductUserAndLoadsTheCaches) {
    auto sdk = Started();
    // Two accounts show that the listing walks through all of them; the first one supplies the
    // token.
    fake->accounts = 2;
    Login(EOS_Success);
    EXPECT_TRUE(log.Contains("[EOS SDK] Login Complete - User ID: account8192"));
    EXPECT_TRUE(log.Contains("[EOS SDK] [0] - Account ID: account8192, Status: 2"));
    EXPECT_TRUE(log.Contains("[EOS SDK] [1] - Account ID: account8193, Status: 2"));
    // The token is released only after the connect login has been given it, since the login reads
    // its text.
    EXPECT_EQ(Without(fake.Take(), "EOS_Platform_Tick platform"),
              (Calls{"EOS_Platform_GetAuthInterface", "EOS_Auth_GetLoggedInAccountsCount",
                     "EOS_Auth_GetLoggedInAccountByIndex 0", "EOS_Auth_GetLoginStatus",
                     "EOS_Auth_GetLoggedInAccountByIndex 1", "EOS_Auth_GetLoginStatus",
                     "EOS_Auth_CopyUserAuthToken 1 account", "EOS_Connect_Login 2 1 0 access-token null",
                     "EOS_Auth_Token_Release"}));
    EXPECT_EQ(fake->liveCopies, 0);
    // Signing in to the account is not enough; the product user comes with the connect answer.
    EXPECT_EQ(sdk->GetProductUser(), nullptr);

    Connect(EOS_Success);
    EXPECT_TRUE(log.Contains("[EOS SDK] Connect Login Complete - ProductUserId: product12288"));
    EXPECT_EQ(sdk->GetProductUser(), FakeProductUser());
    // The answer fetches the two interfaces and starts the three queries; their results arrive
    // later.
    EXPECT_EQ(Without(fake.Take(), "EOS_Platform_Tick platform"),
              (Calls{"EOS_Platform_GetAchievementsInterface", "EOS_Platform_GetStatsInterface",
                     "EOS_Achievements_QueryDefinitions 3 user", "EOS_Achievements_QueryPlayerAchievements 2 user user",
                     "EOS_Stats_QueryStats 3 user -1 -1 null 0 user"}));
}

TEST_F(EosTest, AMissingProductUserIsCreatedOnceAndThenLoadsTheCaches) {
    auto sdk = Started();
    Login(EOS_Success);
    // This code means that the account has no product user yet, so one is created from the token
    // supplied with the answer, and the caches wait for it.
    Connect(EOS_InvalidUser);
    EXPECT_EQ(fake.Count("EOS_Connect_CreateUser 1 token"), 1u);
    EXPECT_FALSE(fake.Called("EOS_Platform_GetAchievementsInterface"));
    fake.Take();

    // A failed creation does nothing.
    fake->pending.push_back([this] {
        const EOS_Connect_CreateUserCallbackInfo info{5, fake->clientData, nullptr};
        fake->createUserCallback(&info);
    });
    sdk->Update();
    // The failed answer causes neither a second creation nor a query.
    EXPECT_EQ(Without(fake.Take(), "EOS_Platform_Tick platform"), Calls{});

    fake->pending.push_back([this] {
        const EOS_Connect_CreateUserCallbackInfo info{EOS_Success, fake->clientData, FakeProductUser()};
        fake->createUserCallback(&info);
    });
    sdk->Update();
    EXPECT_EQ(sdk->GetProductUser(), FakeProductUser());
    // Creating the user ends where a normal connect does: the user is stored and the queries go
    // out.
    EXPECT_TRUE(fake.Called("EOS_Stats_QueryStats 3 user -1 -1 null 0 user"));
}

TEST_F(EosTest, AFailedConnectIsLoggedWithItsResultText) {
    auto sdk = Started();
    Login(EOS_Success);
    // Only the invalid user code leads to a creation; other failures are logged and leave the
    // product user null.
    Connect(17);
    EXPECT_TRUE(log.Contains("[EOS SDK] Connect Login Complete failed with EOS_Result_17"));
    EXPECT_EQ(sdk->GetProductUser(), nullptr);
    EXPECT_FALSE(fake.Called("EOS_Connect_CreateUser 1 token"));
}

TEST_F(EosTest, ATokenThatCannotBeCopiedStopsTheSignInQuietly) {
    auto sdk = Started();
    // The login itself succeeds; only the copy of its token fails, and without a token there is
    // nothing to connect with.
    fake->copyTokenResult = 9;
    CapturedLog caught;
    Login(EOS_Success);
    EXPECT_FALSE(fake.Called("EOS_Connect_Login 2 1 0 access-token null"));
    // The completion line and the one account, nothing more.
    const std::string text = caught.Text();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
}

TEST_F(EosTest, EachSignInResultHasItsReaction) {
    struct Case {
        const char* what;
        EOS_EResult code;
        // Fills in the details that belong to a result before the callback runs; rows without it
        // deliver none.
        std::function<void(EOS_Auth_LoginCallbackInfo&)> arrange;
        const char* message;  // null: none beyond the completion line
        bool portal;
    };
    // Static, so that the lambdas below can refer to them without capturing anything.
    static const EOS_Auth_PinGrantInfo pin{1, "ABCD", "https://example.org/pin", 600};
    static const EOS_Auth_AccountFeatureRestrictedInfo restricted{1, "https://example.org/verify"};
    static const EOS_Auth_AccountFeatureRestrictedInfo restrictedEmpty{1, nullptr};
    // Results that carry details come with and without them, because the pointers may be null. A
    // missing address is logged as an empty text. Code 19 counts as a finished operation and is
    // logged as an error, while code 11 does not and stays silent.
    const std::vector<Case> cases = {
        {"refused credentials", EOS_InvalidAuth, nullptr, nullptr, true},
        {"unknown external account", EOS_InvalidUser,
         [](EOS_Auth_LoginCallbackInfo& i) { i.ContinuanceToken = FakeContinuance(); },
         "[EOS SDK] Login failed, external account not found", false},
        {"no continuance token", EOS_InvalidUser, nullptr, "[EOS SDK] Continuation Token is Invalid!", false},
        {"restricted", EOS_Auth_AccountFeatureRestricted,
         [](EOS_Auth_LoginCallbackInfo& i) { i.AccountFeatureRestrictedInfo = &restricted; },
         "[EOS SDK] Login failed, account is restricted. User must visit URI: https://example.org/verify", false},
        {"restricted, no uri", EOS_Auth_AccountFeatureRestricted,
         [](EOS_Auth_LoginCallbackInfo& i) { i.AccountFeatureRestrictedInfo = &restrictedEmpty; },
         "[EOS SDK] Login failed, account is restricted. User must visit URI: \n", false},
        {"restricted, no details", EOS_Auth_AccountFeatureRestricted, nullptr,
         "[EOS SDK] Login failed, account is restricted. VerificationURI is invalid!", false},
        {"pin grant", EOS_Auth_PinGrantCode, [](EOS_Auth_LoginCallbackInfo& i) { i.PinGrantInfo = &pin; },
         "[EOS SDK] Waiting for PIN grant Code:ABCD URI:https://example.org/pin Expires:600", false},
        {"pin grant, no details", EOS_Auth_PinGrantCode, nullptr, nullptr, false},
        {"mfa", EOS_Auth_MFARequired, nullptr, "[EOS SDK] MFA Code needs to be entered before logging in", false},
        {"other, complete", 19, nullptr, "[EOS SDK] Login Failed - Error Code: EOS_Result_19", false},
        {"other, not complete", 11, nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto sdk = Started();
        // Removes the credentials of the first attempt, so that anything found later comes from
        // the reaction to the result.
        fake->loginCredentials.clear();
        CapturedLog caught;
        Login(c.code, c.arrange);
        const std::string text = caught.Text();
        // The completion line is written for failed results as well, before the code is looked at.
        EXPECT_NE(text.find("[EOS SDK] Login Complete - User ID: account8192"), std::string::npos) << text;
        if (c.message) {
            EXPECT_NE(text.find(c.message), std::string::npos) << text;
        } else if (!c.portal) {
            // The first line end after the completion text is also the last character, so no
            // further line follows.
            EXPECT_EQ(text.find("\n", text.find("Login Complete") + 1), text.size() - 1) << text;
        }
        EXPECT_FALSE(fake.Called("EOS_Connect_Login 2 1 0 access-token null"));
        if (c.portal) {
            // Refused credentials start a second sign-in with values that differ from the first
            // attempt's "3 2 (null) (null) 7". No other result signs in again.
            EXPECT_EQ(fake->loginCredentials, Calls{"3 6 (null) (null) 1"});
        } else {
            EXPECT_TRUE(fake->loginCredentials.empty());
        }
    }
}

TEST_F(EosTest, ACompletionForAnIntegrationAlreadyShutDownIsIgnored) {
    auto sdk = Started();
    // Both are saved while the object is alive, to imitate an answer that the library delivers
    // late.
    const EOS_Auth_OnLoginCallback callback = fake->loginCallback;
    void* data = fake->clientData;
    sdk.reset();
    EXPECT_EQ(Without(fake.Take(), "EOS_Platform_Tick platform"),
              (Calls{"EOS_Platform_Release platform", "EOS_Shutdown"}));
    CapturedLog caught;
    const EOS_Auth_LoginCallbackInfo info{EOS_Success, data, FakeAccount(), nullptr, nullptr, nullptr};
    // The data now belongs to a destroyed object, so the callback has to find that out without
    // reading through it. It then neither logs nor calls the library.
    callback(&info);
    EXPECT_EQ(caught.Text(), "");
    EXPECT_EQ(fake.Take(), Calls{});
}

}  // namespace
