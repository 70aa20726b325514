// The state of the fake store libraries: what tests set, and the calls the
// integration made, one text a call. Tests reach it through the library's
// "fake_state" function after opening the same file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/store/eos_api.h"
#include "platform/store/galaxy_api.h"

struct FakeCalls {
    std::vector<std::string> calls;
    // Run by the library's per-frame pump (ProcessData, EOS_Platform_Tick).
    std::vector<std::function<void()>> pending;

    void Record(const std::string& call);
    void RunPending() {
        std::vector<std::function<void()>> now;
        now.swap(pending);
        for (auto& f : now)
            f();
    }
};

struct FakeSteam : FakeCalls {
    bool initResult = true;
    bool clientPresent = true;
    int32_t pipe = 1, user = 2;
    std::string nullInterface;  // the version answered with null
    bool loggedOn = true, requestResult = true;
    bool changeResult = true, storeResult = true, deleteResult = true;
    std::map<std::string, int32_t> stats;
    std::map<std::string, bool> achievements;
};

struct FakeGalaxy : FakeCalls {
    std::string clientID, clientSecret, configFilePath;
    bool otherOptionsDefault = false;
    bool signedIn = false;
    bool nullUtils = false;
    // GetError answers with this error while `error` is set.
    bool error = false;
    std::string errorName, errorMessage;
    galaxy::api::OverlayState overlayState = galaxy::api::OVERLAY_STATE_INITIALIZED;
    std::map<int, galaxy::api::IGalaxyListener*> listeners;
    galaxy::api::IAuthListener* signInListener = nullptr;
    std::map<std::string, int32_t> stats;
    std::map<std::string, bool> achievements;
};

struct FakeEosStat {
    std::string name;
    int32_t value;
};

struct FakeEosAchievement {
    std::string id;
    double progress;
    int64_t unlockTime;
    std::vector<EOS_Achievements_PlayerStatInfo> statInfo;  // names point at static texts
};

struct FakeEos : FakeCalls {
    EOS_EResult initializeResult = EOS_Success, setCallbackResult = EOS_Success;
    EOS_LogMessageFunc logCallback = nullptr;
    bool createPlatform = true;
    // What the integration handed over.
    std::map<std::string, std::string> platformOptions;
    std::vector<std::string> loginCredentials;  // "type token scope" per EOS_Auth_Login
    EOS_Auth_OnLoginCallback loginCallback = nullptr;
    EOS_Connect_OnLoginCallback connectCallback = nullptr;
    EOS_Connect_OnCreateUserCallback createUserCallback = nullptr;
    EOS_Achievements_OnQueryDefinitionsCompleteCallback definitionsCallback = nullptr;
    EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback playerAchievementsCallback = nullptr;
    EOS_Stats_OnQueryStatsCompleteCallback statsCallback = nullptr;
    EOS_Stats_OnIngestStatCompleteCallback ingestCallback = nullptr;
    EOS_Achievements_OnUnlockAchievementsCompleteCallback unlockCallback = nullptr;
    void* clientData = nullptr;
    // The service's data.
    int32_t accounts = 1;
    EOS_EResult copyTokenResult = EOS_Success;
    std::vector<std::string> definitions;  // achievement ids
    std::vector<FakeEosAchievement> playerAchievements;
    std::vector<FakeEosStat> stats;
    int copyFailAt = -1;  // the index whose copy fails in every list
    int liveCopies = 0;   // copies handed out and not yet released
};

// The pointers the fakes hand out as handles and ids.
inline EOS_HPlatform FakePlatform() { return reinterpret_cast<EOS_HPlatform>(uintptr_t{0x1000}); }
inline EOS_EpicAccountId FakeAccount() { return reinterpret_cast<EOS_EpicAccountId>(uintptr_t{0x2000}); }
inline EOS_ProductUserId FakeProductUser() { return reinterpret_cast<EOS_ProductUserId>(uintptr_t{0x3000}); }
inline EOS_ContinuanceToken FakeContinuance() { return reinterpret_cast<EOS_ContinuanceToken>(uintptr_t{0x4000}); }
