// What the Epic Online Services integration uses of the EOS SDK library: the
// handle types, the option records it fills, the records the SDK hands back
// and the C functions it resolves by name. Written from what the integration
// needs: each record holds the fields it sets or reads, API version first.
#pragma once

#include <cstdint>

extern "C" {

using EOS_EResult = int32_t;
using EOS_Bool = int32_t;

using EOS_HPlatform = struct EOS_PlatformHandle*;
using EOS_HAuth = struct EOS_AuthHandle*;
using EOS_HConnect = struct EOS_ConnectHandle*;
using EOS_HAchievements = struct EOS_AchievementsHandle*;
using EOS_HStats = struct EOS_StatsHandle*;
using EOS_EpicAccountId = struct EOS_EpicAccountIdDetails*;
using EOS_ProductUserId = struct EOS_ProductUserIdDetails*;
using EOS_ContinuanceToken = struct EOS_ContinuanceTokenDetails*;

// Result codes the integration acts on.
enum : EOS_EResult {
    // Success is the zero value, so a result has to be compared with this name; tested as a bool
    // it would read the wrong way round.
    EOS_Success = 0,
    // From a Connect login this code does not end the sign-in: the callback record then carries a
    // ContinuanceToken, which EOS_Connect_CreateUser takes to make the product user.
    EOS_InvalidUser = 3,
    EOS_InvalidAuth = 4,
    EOS_Auth_AccountFeatureRestricted = 1017,
    // An interim answer, not the end of the login: the same callback runs again once the user has
    // entered the code. Whatever ClientData points to must therefore outlive the first call;
    // EOS_EResult_IsOperationComplete tells interim results from final ones.
    EOS_Auth_PinGrantCode = 1020,
    EOS_Auth_MFARequired = 1060,
};

// Input of EOS_Initialize, which must succeed before EOS_Platform_Create is called. It acts on the
// whole process, and EOS_Shutdown is its counterpart, due after the platform has been released.
struct EOS_InitializeOptions {
    int32_t ApiVersion;  // 4
    // The three memory hooks go together: all null leaves the library on its own allocator. As
    // they are plain void pointers, the compiler does not check the signature of a function put
    // here.
    void* AllocateMemoryFunction;
    void* ReallocateMemoryFunction;
    void* ReleaseMemoryFunction;
    const char* ProductName;
    const char* ProductVersion;
    void* SystemInitializeOptions;
    void* OverrideThreadAffinity;
};

// Embedded by value in EOS_Platform_Options, so a field added here would shift every option that
// follows it there.
struct EOS_Platform_ClientCredentials {
    const char* ClientId;
    const char* ClientSecret;
};

// Input of EOS_Platform_Create, which returns null on failure. The handle it gives is the source
// of the Auth, Connect, Achievements and Stats interfaces, and their completion callbacks run from
// within EOS_Platform_Tick, so without ticking no login or query ever reports back.
struct EOS_Platform_Options {
    int32_t ApiVersion;  // 12
    const char* ProductId;
    const char* SandboxId;
    EOS_Platform_ClientCredentials ClientCredentials;
    EOS_Bool bIsServer;
    const char* EncryptionKey;
    const char* OverrideCountryCode;
    const char* OverrideLocaleCode;
    // A deployment belongs to one sandbox, so this and SandboxId have to be changed as a pair.
    const char* DeploymentId;
    uint64_t Flags;
    const char* CacheDirectory;
    // Limits the work of one EOS_Platform_Tick call: 0 sets no limit, while 5 leaves what is not
    // done after about 5 ms to later ticks.
    uint32_t TickBudgetInMilliseconds;
    const void* RTCOptions;
    void* IntegratedPlatformOptionsContainerHandle;
};

// Lent to the log callback for the length of the call; text to be kept must be copied.
struct EOS_LogMessage {
    const char* Category;
    const char* Message;
    // Larger numbers are less severe, and a log level lets through everything up to itself: set to
    // 300, it passes 200 and drops 400.
    int32_t Level;  // 0 off, 100 fatal, 200 error, 300 warning, ...
};
using EOS_LogMessageFunc = void (*)(const EOS_LogMessage* message);

// Auth: credential types 1 exchange code, 2 persistent auth, 6 account portal.
struct EOS_Auth_Credentials {
    int32_t ApiVersion;  // 3
    // Type decides which strings count: with 1 the exchange code goes into Token and Id stays
    // null, while 6 needs neither.
    const char* Id;
    const char* Token;
    int32_t Type;
    void* SystemAuthCredentialsOptions;
    // Read for external credentials only, so it has no effect with the types 1, 2 and 6.
    int32_t ExternalType;
};

struct EOS_Auth_LoginOptions {
    int32_t ApiVersion;  // 2
    const EOS_Auth_Credentials* Credentials;
    // A bit mask: all three scopes together are 1 | 2 | 4 = 7. The scopes asked for must agree
    // with those configured for the application, or the login fails.
    uint64_t ScopeFlags;  // 1 basic profile, 2 friends list, 4 presence
};

// Comes with EOS_Auth_PinGrantCode: the user enters UserCode at VerificationURI within ExpiresIn
// seconds.
struct EOS_Auth_PinGrantInfo {
    int32_t ApiVersion;
    const char* UserCode;
    const char* VerificationURI;
    int32_t ExpiresIn;
};

struct EOS_Auth_AccountFeatureRestrictedInfo {
    int32_t ApiVersion;
    const char* VerificationURI;
};

// ClientData is the pointer given to EOS_Auth_Login, handed back unchanged; a plain C callback has
// no other link to its caller's object. The two info pointers are filled only for the result they
// belong to, so check ResultCode before following them.
struct EOS_Auth_LoginCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_EpicAccountId LocalUserId;
    const EOS_Auth_PinGrantInfo* PinGrantInfo;
    EOS_ContinuanceToken ContinuanceToken;
    const EOS_Auth_AccountFeatureRestrictedInfo* AccountFeatureRestrictedInfo;
};
using EOS_Auth_OnLoginCallback = void (*)(const EOS_Auth_LoginCallbackInfo* data);

// Names no account: that is a separate argument of EOS_Auth_CopyUserAuthToken.
struct EOS_Auth_CopyUserAuthTokenOptions {
    int32_t ApiVersion;  // 1
};

// Allocated by the library and owned by the caller until EOS_Auth_Token_Release. AccessToken dies
// with it, so release only after the string has served as the Token of a Connect login.
struct EOS_Auth_Token {
    int32_t ApiVersion;
    const char* App;
    const char* ClientId;
    EOS_EpicAccountId AccountId;
    const char* AccessToken;
};

// Connect: credential type 0 is an Epic access token.
struct EOS_Connect_Credentials {
    int32_t ApiVersion;  // 1
    const char* Token;
    int32_t Type;
};

struct EOS_Connect_LoginOptions {
    int32_t ApiVersion;  // 2
    const EOS_Connect_Credentials* Credentials;
    // May stay null with credential type 0, as the Epic token already identifies the account.
    const void* UserLoginInfo;
};

// Success fills LocalUserId, the id that the achievement and stat calls take; EOS_InvalidUser
// fills ContinuanceToken instead.
struct EOS_Connect_LoginCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId LocalUserId;
    EOS_ContinuanceToken ContinuanceToken;
};
using EOS_Connect_OnLoginCallback = void (*)(const EOS_Connect_LoginCallbackInfo* data);

struct EOS_Connect_CreateUserOptions {
    int32_t ApiVersion;  // 1
    EOS_ContinuanceToken ContinuanceToken;
};

struct EOS_Connect_CreateUserCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId LocalUserId;
};
using EOS_Connect_OnCreateUserCallback = void (*)(const EOS_Connect_CreateUserCallbackInfo* data);

// Achievements.
struct EOS_Achievements_QueryDefinitionsOptions {
    int32_t ApiVersion;  // 3
    EOS_ProductUserId LocalUserId;
};

// Carries no definitions: after success they lie in the library's cache, to be read by count and
// index.
struct EOS_Achievements_OnQueryDefinitionsCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
};
using EOS_Achievements_OnQueryDefinitionsCompleteCallback =
    void (*)(const EOS_Achievements_OnQueryDefinitionsCompleteCallbackInfo* data);

struct EOS_Achievements_QueryPlayerAchievementsOptions {
    int32_t ApiVersion;  // 2
    // Target is the player whose achievements are read and Local the one asking; for a player's
    // own list both are the same id.
    EOS_ProductUserId TargetUserId;
    EOS_ProductUserId LocalUserId;
};

struct EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId TargetUserId;
    EOS_ProductUserId LocalUserId;
};
using EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback =
    void (*)(const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo* data);

struct EOS_Achievements_GetAchievementDefinitionCountOptions {
    int32_t ApiVersion;  // 1
};

struct EOS_Achievements_CopyAchievementDefinitionV2ByIndexOptions {
    int32_t ApiVersion;  // 2
    // Runs from 0 to the definition count minus 1. Each successful copy is a record of its own and
    // needs its own release call.
    uint32_t AchievementIndex;
};

struct EOS_Achievements_StatThresholds {
    int32_t ApiVersion;
    const char* Name;
    int32_t Threshold;
};

struct EOS_Achievements_DefinitionV2 {
    int32_t ApiVersion;
    const char* AchievementId;
    const char* UnlockedDisplayName;
    const char* UnlockedDescription;
    const char* LockedDisplayName;
    const char* LockedDescription;
    const char* FlavorText;
    const char* UnlockedIconURL;
    const char* LockedIconURL;
    EOS_Bool bIsHidden;
    // Length of StatThresholds; at 0 the pointer must not be followed.
    uint32_t StatThresholdsCount;
    const EOS_Achievements_StatThresholds* StatThresholds;
};

struct EOS_Achievements_GetPlayerAchievementCountOptions {
    int32_t ApiVersion;  // 1
    EOS_ProductUserId UserId;
};

struct EOS_Achievements_CopyPlayerAchievementByIndexOptions {
    int32_t ApiVersion;  // 2
    EOS_ProductUserId TargetUserId;
    uint32_t AchievementIndex;
    EOS_ProductUserId LocalUserId;
};

struct EOS_Achievements_PlayerStatInfo {
    int32_t ApiVersion;
    const char* Name;
    // Progress of a single stat: 30 here with a ThresholdValue of 100 means 70 are still to go.
    int32_t CurrentValue;
    int32_t ThresholdValue;
};

struct EOS_Achievements_PlayerAchievement {
    int32_t ApiVersion;
    const char* AchievementId;
    // A fraction from 0 to 1, so 0.25 is shown as 25 percent.
    double Progress;
    int64_t UnlockTime;  // -1: not unlocked
    int32_t StatInfoCount;
    const EOS_Achievements_PlayerStatInfo* StatInfo;
};

struct EOS_Achievements_UnlockAchievementsOptions {
    int32_t ApiVersion;  // 1
    EOS_ProductUserId UserId;
    // The array and its strings belong to the caller and must stay alive during the call;
    // AchievementsCount gives the length, as no null ends the list.
    const char** AchievementIds;
    uint32_t AchievementsCount;
};

struct EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId UserId;
    uint32_t AchievementsCount;
};
using EOS_Achievements_OnUnlockAchievementsCompleteCallback =
    void (*)(const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo* data);

// Stats.
struct EOS_Stats_QueryStatsOptions {
    int32_t ApiVersion;  // 3
    EOS_ProductUserId LocalUserId;
    // Both bounds are in seconds since 1970, UTC.
    int64_t StartTime;  // -1: no limit
    int64_t EndTime;    // -1: no limit
    const char** StatNames;
    uint32_t StatNamesCount;
    EOS_ProductUserId TargetUserId;
};

struct EOS_Stats_OnQueryStatsCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId LocalUserId;
    EOS_ProductUserId TargetUserId;
};
using EOS_Stats_OnQueryStatsCompleteCallback = void (*)(const EOS_Stats_OnQueryStatsCompleteCallbackInfo* data);

struct EOS_Stats_GetStatCountOptions {
    int32_t ApiVersion;  // 1
    EOS_ProductUserId TargetUserId;
};

struct EOS_Stats_CopyStatByIndexOptions {
    int32_t ApiVersion;  // 1
    EOS_ProductUserId TargetUserId;
    uint32_t StatIndex;
};

// A copy made by EOS_Stats_CopyStatByIndex after a finished query; give it back with
// EOS_Stats_Stat_Release.
struct EOS_Stats_Stat {
    int32_t ApiVersion;
    const char* Name;
    int64_t StartTime;
    int64_t EndTime;
    int32_t Value;
};

struct EOS_Stats_IngestData {
    int32_t ApiVersion;  // 1
    const char* StatName;
    // How the amount counts depends on the stat's configured aggregation: 5 and then 3 give 8 for
    // a sum, 5 for a maximum and 3 for a minimum or latest value.
    int32_t IngestAmount;
};

struct EOS_Stats_IngestStatOptions {
    int32_t ApiVersion;  // 3
    EOS_ProductUserId LocalUserId;
    // Records laid end to end, StatsCount of them, each with its own ApiVersion to set.
    const EOS_Stats_IngestData* Stats;
    uint32_t StatsCount;
    EOS_ProductUserId TargetUserId;
};

// Reports only that the ingest ended; the new value takes another stats query.
struct EOS_Stats_IngestStatCompleteCallbackInfo {
    EOS_EResult ResultCode;
    void* ClientData;
    EOS_ProductUserId LocalUserId;
    EOS_ProductUserId TargetUserId;
};
using EOS_Stats_OnIngestStatCompleteCallback = void (*)(const EOS_Stats_IngestStatCompleteCallbackInfo* data);

// The library's functions, resolved by name.
using EOS_Platform_Create_t = EOS_HPlatform (*)(const EOS_Platform_Options*);
using EOS_Platform_Tick_t = void (*)(EOS_HPlatform);
using EOS_Initialize_t = EOS_EResult (*)(const EOS_InitializeOptions*);
using EOS_Logging_SetCallback_t = EOS_EResult (*)(EOS_LogMessageFunc);
using EOS_Logging_SetLogLevel_t = EOS_EResult (*)(int32_t category, int32_t level);
using EOS_EResult_ToString_t = const char* (*)(EOS_EResult);
using EOS_EResult_IsOperationComplete_t = EOS_Bool (*)(EOS_EResult);
using EOS_EpicAccountId_ToString_t = EOS_EResult (*)(EOS_EpicAccountId, char* out, int32_t* inOutLength);
using EOS_ProductUserId_ToString_t = EOS_EResult (*)(EOS_ProductUserId, char* out, int32_t* inOutLength);
using EOS_Platform_GetAuthInterface_t = EOS_HAuth (*)(EOS_HPlatform);
using EOS_Platform_GetConnectInterface_t = EOS_HConnect (*)(EOS_HPlatform);
using EOS_Auth_Login_t = void (*)(EOS_HAuth, const EOS_Auth_LoginOptions*, void*, EOS_Auth_OnLoginCallback);
using EOS_Auth_GetLoggedInAccountsCount_t = int32_t (*)(EOS_HAuth);
using EOS_Auth_GetLoggedInAccountByIndex_t = EOS_EpicAccountId (*)(EOS_HAuth, int32_t);
using EOS_Auth_GetLoginStatus_t = int32_t (*)(EOS_HAuth, EOS_EpicAccountId);
using EOS_Auth_Token_Release_t = void (*)(EOS_Auth_Token*);
using EOS_Connect_Login_t = void (*)(EOS_HConnect, const EOS_Connect_LoginOptions*, void*, EOS_Connect_OnLoginCallback);
using EOS_Connect_CreateUser_t = void (*)(EOS_HConnect, const EOS_Connect_CreateUserOptions*, void*,
                                          EOS_Connect_OnCreateUserCallback);
using EOS_Achievements_DefinitionV2_Release_t = void (*)(EOS_Achievements_DefinitionV2*);
using EOS_Achievements_PlayerAchievement_Release_t = void (*)(EOS_Achievements_PlayerAchievement*);
using EOS_Stats_Stat_Release_t = void (*)(EOS_Stats_Stat*);
using EOS_Platform_GetAchievementsInterface_t = EOS_HAchievements (*)(EOS_HPlatform);
using EOS_Platform_GetStatsInterface_t = EOS_HStats (*)(EOS_HPlatform);
using EOS_Achievements_QueryDefinitions_t = void (*)(EOS_HAchievements, const EOS_Achievements_QueryDefinitionsOptions*,
                                                     void*, EOS_Achievements_OnQueryDefinitionsCompleteCallback);
using EOS_Achievements_GetAchievementDefinitionCount_t =
    uint32_t (*)(EOS_HAchievements, const EOS_Achievements_GetAchievementDefinitionCountOptions*);
using EOS_Achievements_CopyAchievementDefinitionV2ByIndex_t =
    EOS_EResult (*)(EOS_HAchievements, const EOS_Achievements_CopyAchievementDefinitionV2ByIndexOptions*,
                    EOS_Achievements_DefinitionV2** out);
using EOS_Achievements_QueryPlayerAchievements_t = void (*)(EOS_HAchievements,
                                                            const EOS_Achievements_QueryPlayerAchievementsOptions*,
                                                            void*,
                                                            EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback);
using EOS_Achievements_GetPlayerAchievementCount_t =
    uint32_t (*)(EOS_HAchievements, const EOS_Achievements_GetPlayerAchievementCountOptions*);
using EOS_Achievements_CopyPlayerAchievementByIndex_t =
    EOS_EResult (*)(EOS_HAchievements, const EOS_Achievements_CopyPlayerAchievementByIndexOptions*,
                    EOS_Achievements_PlayerAchievement** out);
using EOS_Stats_QueryStats_t = void (*)(EOS_HStats, const EOS_Stats_QueryStatsOptions*, void*,
                                        EOS_Stats_OnQueryStatsCompleteCallback);
using EOS_Stats_GetStatsCount_t = uint32_t (*)(EOS_HStats, const EOS_Stats_GetStatCountOptions*);
using EOS_Stats_CopyStatByIndex_t = EOS_EResult (*)(EOS_HStats, const EOS_Stats_CopyStatByIndexOptions*,
                                                    EOS_Stats_Stat** out);
using EOS_Auth_CopyUserAuthToken_t = EOS_EResult (*)(EOS_HAuth, const EOS_Auth_CopyUserAuthTokenOptions*,
                                                     EOS_EpicAccountId, EOS_Auth_Token** out);
using EOS_Achievements_UnlockAchievements_t = void (*)(EOS_HAchievements,
                                                       const EOS_Achievements_UnlockAchievementsOptions*, void*,
                                                       EOS_Achievements_OnUnlockAchievementsCompleteCallback);
using EOS_Stats_IngestStat_t = void (*)(EOS_HStats, const EOS_Stats_IngestStatOptions*, void*,
                                        EOS_Stats_OnIngestStatCompleteCallback);
using EOS_Shutdown_t = EOS_EResult (*)();
using EOS_Platform_Release_t = void (*)(EOS_HPlatform);

}  // extern "C"
