// The Epic Online Services integration: the EOS SDK library loaded at run
// time from the player's library folder, 37 functions resolved by name, the
// SDK's log routed into the engine log. A game's script creates the platform
// with its ids; the player then signs in (exchange code from the command
// line, else the stored credentials, else the account portal), logs the
// product user in through the connect interface (creating it when needed)
// and loads the achievements and stats into caches that reads answer from.
// Every completion runs inside EOS_Platform_Tick, called from Update.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/wxdynlib.h"
#include "base/wxstring.h"
#include "platform/store/eos_api.h"

class wxCmdLineParser;

struct FStatInfo {
    std::string name;
    int32_t threshold = 0;
};

struct FAchievementsDefinitionData {
    std::string achievementId;
    std::string unlockedDisplayName;
    std::string unlockedDescription;
    std::string lockedDisplayName;
    std::string lockedDescription;
    std::string flavorText;
    std::string unlockedIconURL;
    std::string lockedIconURL;
    bool hidden = false;
    std::vector<FStatInfo> statThresholds;
};

struct FStatProgress {
    int32_t current = 0;
    int32_t threshold = 0;
};

struct FPlayerAchievementData {
    std::string achievementId;
    double progress = 0.0;
    int64_t unlockTime = -1;  // seconds since 1970; -1: not unlocked
    std::map<std::string, FStatProgress> statProgress;

    void InitFromSDKData(const EOS_Achievements_PlayerAchievement& sdk);
};

struct FStatData {
    std::string name;
    int64_t startTime = 0;
    int64_t endTime = 0;
    int32_t value = 0;
};

class TEosSDK {
public:
    // The entry points in lookup order.
    enum Entry : int {
        ePlatformCreate,
        ePlatformTick,
        eInitialize,
        eLoggingSetCallback,
        eLoggingSetLogLevel,
        eResultToString,
        eResultIsOperationComplete,
        eEpicAccountIdToString,
        eProductUserIdToString,
        ePlatformGetAuthInterface,
        ePlatformGetConnectInterface,
        eAuthLogin,
        eAuthGetLoggedInAccountsCount,
        eAuthGetLoggedInAccountByIndex,
        eAuthGetLoginStatus,
        eAuthTokenRelease,
        eConnectLogin,
        eConnectCreateUser,
        eDefinitionV2Release,
        ePlayerAchievementRelease,
        eStatRelease,
        ePlatformGetAchievementsInterface,
        ePlatformGetStatsInterface,
        eQueryDefinitions,
        eGetAchievementDefinitionCount,
        eCopyAchievementDefinitionV2ByIndex,
        eQueryPlayerAchievements,
        eGetPlayerAchievementCount,
        eCopyPlayerAchievementByIndex,
        eStatsQueryStats,
        eStatsGetStatsCount,
        eStatsCopyStatByIndex,
        eAuthCopyUserAuthToken,
        eUnlockAchievements,
        eStatsIngestStat,
        eShutdown,
        ePlatformRelease,
        eEntryCount
    };
    // Each name as stored: its 32-bit Windows decorated form.
    static const char* const kEntryNames[eEntryCount];
    // The plain name of a stored one: without the first character and
    // everything from the first at sign on.
    static std::string SYM(const char* stored);

    // The key the SDK encrypts its local cache with: a setting whose default
    // is the built-in key. Never logged.
    static const char* const kDefaultEncryptionKey;
    static std::string encryptionKey;
    // The command line that "AUTH_TYPE" and "AUTH_PASSWORD" are read from;
    // set by start-up, null: none.
    static const wxCmdLineParser* commandLine;

    // `libraryDir` empty: the player's library folder (tests name their own).
    explicit TEosSDK(const wxString& libraryDir = wxString());
    virtual ~TEosSDK();
    TEosSDK(const TEosSDK&) = delete;
    TEosSDK& operator=(const TEosSDK&) = delete;

    // Creates the platform once and starts the sign-in; false always, since
    // the sign-in ends later (GetStatus tells). The ids and the secret are
    // never logged or kept.
    bool InitSDK(const wxString& clientId, const wxString& clientSecret, const wxString& productId,
                 const wxString& sandboxId, const wxString& deploymentId);
    void Update();
    bool IsActive() const { return m_entry[ePlatformTick] != nullptr; }

    int GetStat(const wxString& name);
    // Hands the ingest to the library and answers false: the value is
    // written asynchronously and the caches reload once it is confirmed.
    bool SetStat(const wxString& name, int value);
    bool ResetStatsAndAchievements();
    bool GetAchievement(const wxString& name);
    // Hands the unlock to the library and answers false (asynchronous as
    // SetStat).
    bool SetAchievement(const wxString& name);
    bool ClearAchievement(const wxString& name);
    bool GetStatus(bool forStats) const;
    bool ActivateGameOverlayToWebPage(const wxString& url);
    void LoadAchievements(EOS_ProductUserId user);

    void CacheAchievementsDefinitions();
    void CachePlayerAchievements(EOS_ProductUserId user);
    void CacheStats(EOS_ProductUserId user);

    const wxString& GetLibraryPath() const { return m_libraryPath; }
    EOS_ProductUserId GetProductUser() const { return m_productUser; }
    const std::vector<std::shared_ptr<FAchievementsDefinitionData>>& GetDefinitions() const { return m_definitions; }
    const std::map<EOS_ProductUserId, std::vector<std::shared_ptr<FPlayerAchievementData>>>& GetPlayerAchievements()
        const {
        return m_playerAchievements;
    }
    const std::map<EOS_ProductUserId, std::vector<std::shared_ptr<FPlayerAchievementData>>>& GetUnlockedAchievements()
        const {
        return m_unlockedAchievements;
    }

    // The SDK's completion functions; client data is the integration.
    static void LoginCompleteCallbackFn(const EOS_Auth_LoginCallbackInfo* data);
    static void ConnectLoginCompleteCb(const EOS_Connect_LoginCallbackInfo* data);
    static void ConnectCreateUserCompleteCb(const EOS_Connect_CreateUserCallbackInfo* data);
    static void AchievementDefinitionsReceivedCallbackFn(
        const EOS_Achievements_OnQueryDefinitionsCompleteCallbackInfo* data);
    static void PlayerAchievementsReceivedCallbackFn(
        const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo* data);
    static void StatsQueryCallbackFn(const EOS_Stats_OnQueryStatsCompleteCallbackInfo* data);
    static void StatsIngestCallbackFn(const EOS_Stats_IngestStatCompleteCallbackInfo* data);
    static void UnlockAchievementsReceivedCallbackFn(
        const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo* data);
    static void EOSSDKLoggingCallback(const EOS_LogMessage* message);

private:
    template <typename F>
    F fn(Entry e) const {
        return reinterpret_cast<F>(m_entry[e]);
    }
    // The integration a completion's client data names, or null when it has
    // been destroyed meanwhile (its completion is then ignored).
    static TEosSDK* Live(void* clientData);
    // The live integration of a completion that succeeded; null for one that
    // failed (logged with the failure's format and the result) or whose
    // integration is gone.
    template <class Info>
    static TEosSDK* Succeeded(const Info* data, const wchar_t* failure);
    std::string ResultText(EOS_EResult code) const;
    std::string AccountText(EOS_EpicAccountId id) const;
    std::string ProductUserText(EOS_ProductUserId id) const;
    void StartLogin(const EOS_Auth_Credentials& credentials, uint64_t scope);
    void OnLoginSuccess(EOS_EpicAccountId account);

    wxDynamicLibrary m_library;
    EOS_HAchievements m_achievements = nullptr;
    EOS_HStats m_stats = nullptr;
    wxString m_libraryPath;
    EOS_HPlatform m_platform = nullptr;
    EOS_HConnect m_connect = nullptr;
    EOS_HAuth m_auth = nullptr;
    EOS_ProductUserId m_productUser = nullptr;
    void* m_entry[eEntryCount] = {};

    std::vector<std::shared_ptr<FAchievementsDefinitionData>> m_definitions;
    std::map<EOS_ProductUserId, std::vector<std::shared_ptr<FPlayerAchievementData>>> m_playerAchievements;
    std::map<EOS_ProductUserId, std::vector<std::shared_ptr<FPlayerAchievementData>>> m_unlockedAchievements;
    std::map<EOS_ProductUserId, std::vector<std::shared_ptr<FStatData>>> m_statsCache;
};
