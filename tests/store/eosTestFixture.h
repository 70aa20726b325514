// A fake EOS library and the steps of a sign-in, answered inside the tick.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "store/eosSDK.h"
#include "store/fakeLibrary.h"
#include "testutil/capturedlog.h"

using Calls = std::vector<std::string>;

// Drives a TEosSDK against the fake library and plays the service's half of the sign-in. Login,
// Connect and AnswerQueries each queue a completion on the fake's pending list and then call
// Update, so that the answer arrives from inside the tick. They work through current, which
// Started sets, so Started or Loaded has to come first.
class EosTest : public ::testing::Test {
protected:
    void SetUp() override { wxLog::loglevel = 3; }

    // Loaded, the platform made and the sign-in started.
    std::unique_ptr<TEosSDK> Started() {
        auto sdk = std::make_unique<TEosSDK>(fake.Dir());
        EXPECT_FALSE(sdk->InitSDK(L"c", L"s", L"p", L"sb", L"d"));
        // Not owned: the caller holds the returned pointer and must keep it alive for as long as
        // it calls Login, Connect or AnswerQueries.
        current = sdk.get();
        // Drops the calls made while starting, so that a test sees just its own.
        fake.Take();
        return sdk;
    }
    // Signed in, connected and with all three caches loaded.
    std::unique_ptr<TEosSDK> Loaded() {
        auto sdk = Started();
        Login(EOS_Success);
        Connect(EOS_Success);
        AnswerQueries();
        fake.Take();
        return sdk;
    }
    void Login(EOS_EResult code, const std::function<void(EOS_Auth_LoginCallbackInfo&)>& arrange = nullptr) {
        fake->pending.push_back([this, code, arrange] {
            // The client data is read when the answer runs, so it is that of the latest request.
            EOS_Auth_LoginCallbackInfo info{code, fake->clientData, FakeAccount(), nullptr, nullptr, nullptr};
            if (arrange)
                arrange(info);
            fake->loginCallback(&info);
        });
        current->Update();
    }
    void Connect(EOS_EResult code) {
        fake->pending.push_back([this, code] {
            // A failed result carries no product user, but the continuance token is passed either
            // way.
            const EOS_Connect_LoginCallbackInfo info{
                code, fake->clientData, code == EOS_Success ? FakeProductUser() : nullptr, FakeContinuance()};
            fake->connectCallback(&info);
        });
        current->Update();
    }
    // The three query completions, in the given results.
    void AnswerQueries(EOS_EResult definitions = EOS_Success, EOS_EResult players = EOS_Success,
                       EOS_EResult stats = EOS_Success) {
        // One queued step sends all three answers, so they arrive in the same tick.
        fake->pending.push_back([this, definitions, players, stats] {
            // Any order: the stats first.
            const EOS_Stats_OnQueryStatsCompleteCallbackInfo s{stats, fake->clientData, FakeProductUser(),
                                                               FakeProductUser()};
            fake->statsCallback(&s);
            const EOS_Achievements_OnQueryDefinitionsCompleteCallbackInfo d{definitions, fake->clientData};
            fake->definitionsCallback(&d);
            const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo p{
                players, fake->clientData, FakeProductUser(), FakeProductUser()};
            fake->playerAchievementsCallback(&p);
        });
        current->Update();
    }

    FakeLibrary<FakeEos> fake{"eos_full", "libEOSSDK-Linux-Shipping.so"};
    CapturedLog log;
    TEosSDK* current = nullptr;
};
