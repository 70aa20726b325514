// A fake EOS SDK library: the C functions the Epic Online Services
// integration resolves, recording each call and keeping the completion
// functions so that tests can answer them inside EOS_Platform_Tick.
#include <cstring>
#include <map>
#include <string>

#include "platform/store/eos_api.h"
#include "store/fakes/fake_common.h"

namespace {
// Stands in for the EOS SDK with one global state that the exported functions write to and tests
// read or preset. Asynchronous requests only record their arguments and keep the callback and
// client data; nothing is answered until a test queues a completion and EOS_Platform_Tick runs it.
// Synchronous calls answer at once from values in the state. The Copy functions hand out heap
// objects counted in liveCopies, and the matching Release functions free them and count down, so a
// balanced integration ends at zero. Client data has a single slot shared by all requests, so the
// latest request overwrites it.
FakeEos state;

std::string S(const char* s) { return Text(s); }
// Addresses differ from run to run, so the records say only whether a pointer was given, which
// keeps the expected text stable.
std::string P(const void* p) { return p ? "ptr" : "null"; }
// The four interface handles are made-up, distinct, non-null numbers. Nothing in this library
// dereferences them, and callers must treat them as opaque too.
EOS_HAuth authHandle() { return reinterpret_cast<EOS_HAuth>(uintptr_t{0x1100}); }
EOS_HConnect connectHandle() { return reinterpret_cast<EOS_HConnect>(uintptr_t{0x1200}); }
EOS_HAchievements achievementsHandle() { return reinterpret_cast<EOS_HAchievements>(uintptr_t{0x1300}); }
EOS_HStats statsHandle() { return reinterpret_cast<EOS_HStats>(uintptr_t{0x1400}); }

EOS_EResult copyResult(uint32_t index) {
    // A negative copyFailAt turns failures off. With copyFailAt 1, index 0 copies normally and
    // index 1 gives 10; the same setting applies to definitions, player achievements and stats
    // alike. The sign is tested first because the cast would turn a negative value into a large
    // index.
    return state.copyFailAt >= 0 && index == static_cast<uint32_t>(state.copyFailAt) ? 10 : EOS_Success;
}

char* copyText(const std::string& s) {
    // The extra byte holds the terminator, so "abc" takes four bytes. The buffer comes from new[],
    // so the Release functions must free it with delete[].
    char* out = new char[s.size() + 1];
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}
}  // namespace

// Exported under a plain C name so that the test can find it with dlsym. It points at the state
// inside this loaded copy, the same one the integration's calls change.
FAKE_EXPORT FakeEos* fake_state() { return &state; }
// Assigns over the state in place, so a pointer already taken from fake_state stays valid while
// recorded calls, kept callbacks and presets go back to their defaults.
FAKE_EXPORT void fake_reset() { state = FakeEos(); }

#ifndef FAKE_NO_CREATE
// A build with FAKE_NO_CREATE lacks this symbol, which lets a test see how the integration copes
// when the lookup fails. EOS_Platform_Tick has a switch of its own for the same purpose.
FAKE_EXPORT EOS_HPlatform EOS_Platform_Create(const EOS_Platform_Options* o) {
    state.Record("EOS_Platform_Create " + std::to_string(o->ApiVersion));
    // The options are kept as text by field name, because the caller's structure and strings need
    // not outlive this call. A null string becomes "(null)", which tells it apart from an empty
    // one.
    auto& m = state.platformOptions;
    m["ProductId"] = S(o->ProductId);
    m["SandboxId"] = S(o->SandboxId);
    m["ClientId"] = S(o->ClientCredentials.ClientId);
    m["ClientSecret"] = S(o->ClientCredentials.ClientSecret);
    m["bIsServer"] = std::to_string(o->bIsServer);
    m["EncryptionKey"] = S(o->EncryptionKey);
    m["OverrideCountryCode"] = S(o->OverrideCountryCode);
    m["OverrideLocaleCode"] = S(o->OverrideLocaleCode);
    m["DeploymentId"] = S(o->DeploymentId);
    m["Flags"] = std::to_string(o->Flags);
    m["CacheDirectory"] = S(o->CacheDirectory);
    m["TickBudgetInMilliseconds"] = std::to_string(o->TickBudgetInMilliseconds);
    m["RTCOptions"] = P(o->RTCOptions);
    m["IntegratedPlatformOptionsContainerHandle"] = P(o->IntegratedPlatformOptionsContainerHandle);
    // Clearing createPlatform makes creation fail with null, after the options have been recorded.
    return state.createPlatform ? FakePlatform() : nullptr;
}
#endif

#ifndef FAKE_NO_TICK
FAKE_EXPORT void EOS_Platform_Tick(EOS_HPlatform platform) {
    // Recorded before the pending answers run, so that calls made from within a callback appear
    // after the tick in the list.
    state.Record(std::string("EOS_Platform_Tick ") + (platform == FakePlatform() ? "platform" : "other"));
    state.RunPending();
}
#endif

FAKE_EXPORT EOS_EResult EOS_Initialize(const EOS_InitializeOptions* o) {
    // The three pointer fields are expected to show as "ptr" or "null"; the version and product
    // strings are recorded in full.
    state.Record("EOS_Initialize " + std::to_string(o->ApiVersion) + " " + S(o->ProductName) + " " +
                 S(o->ProductVersion) + " " + P(o->AllocateMemoryFunction) + " " + P(o->SystemInitializeOptions) + " " +
                 P(o->OverrideThreadAffinity));
    return state.initializeResult;
}

FAKE_EXPORT EOS_EResult EOS_Logging_SetCallback(EOS_LogMessageFunc callback) {
    state.Record("EOS_Logging_SetCallback");
    // The callback is kept even when setCallbackResult reports a failure, so a test can still send
    // log messages through it.
    state.logCallback = callback;
    return state.setCallbackResult;
}

FAKE_EXPORT EOS_EResult EOS_Logging_SetLogLevel(int32_t category, int32_t level) {
    state.Record("EOS_Logging_SetLogLevel " + std::to_string(category) + " " + std::to_string(level));
    return EOS_Success;
}

FAKE_EXPORT const char* EOS_EResult_ToString(EOS_EResult code) {
    // The caller gets a bare pointer, so the text has to outlive the call. Map entries do not move
    // when others are added, so asking for another code leaves an earlier pointer valid.
    static std::map<EOS_EResult, std::string> texts;
    auto& text = texts[code];
    text = "EOS_Result_" + std::to_string(code);
    return text.c_str();
}

// Code 11 is the one result that counts as unfinished. A test that answers a request with it is
// sending an interim callback, after which another is still due.
FAKE_EXPORT EOS_Bool EOS_EResult_IsOperationComplete(EOS_EResult code) { return code != 11; }

FAKE_EXPORT EOS_EResult EOS_EpicAccountId_ToString(EOS_EpicAccountId id, char* out, int32_t* length) {
    // The number is the handle's own value in decimal, so an id made from 5 gives "account5". A
    // null id gives an empty text and is rejected below.
    const std::string text = id ? "account" + std::to_string(reinterpret_cast<uintptr_t>(id)) : "";
    // The length must cover the terminator: "account5" has eight characters and needs at least 9.
    // A null argument or a short buffer returns 2 and leaves both the buffer and the length
    // unchanged.
    if (!id || !out || !length || *length < static_cast<int32_t>(text.size() + 1))
        return 2;
    // On success the length is changed from the buffer's capacity to the bytes written, terminator
    // included.
    std::memcpy(out, text.c_str(), text.size() + 1);
    *length = static_cast<int32_t>(text.size() + 1);
    return EOS_Success;
}

FAKE_EXPORT EOS_EResult EOS_ProductUserId_ToString(EOS_ProductUserId id, char* out, int32_t* length) {
    const std::string text = id ? "product" + std::to_string(reinterpret_cast<uintptr_t>(id)) : "";
    // Follows the same contract as the account version: "product5" needs a length of 9, and a
    // failure writes nothing.
    if (!id || !out || !length || *length < static_cast<int32_t>(text.size() + 1))
        return 2;
    std::memcpy(out, text.c_str(), text.size() + 1);
    *length = static_cast<int32_t>(text.size() + 1);
    return EOS_Success;
}

FAKE_EXPORT EOS_HAuth EOS_Platform_GetAuthInterface(EOS_HPlatform) {
    state.Record("EOS_Platform_GetAuthInterface");
    return authHandle();
}

FAKE_EXPORT EOS_HConnect EOS_Platform_GetConnectInterface(EOS_HPlatform) {
    state.Record("EOS_Platform_GetConnectInterface");
    return connectHandle();
}

FAKE_EXPORT void EOS_Auth_Login(EOS_HAuth, const EOS_Auth_LoginOptions* o, void* clientData,
                                EOS_Auth_OnLoginCallback callback) {
    // Dereferenced without a check, so the caller must supply credentials.
    const EOS_Auth_Credentials* c = o->Credentials;
    state.Record("EOS_Auth_Login " + std::to_string(o->ApiVersion));
    // Kept apart from the call list, one entry per attempt, so a test can compare successive
    // sign-ins in order. The fields are the credentials' version, type, id and token, then the
    // scope flags.
    state.loginCredentials.push_back(std::to_string(c->ApiVersion) + " " + std::to_string(c->Type) + " " + S(c->Id) +
                                     " " + S(c->Token) + " " + std::to_string(o->ScopeFlags));
    // Only the latest callback is kept, so a second login before the first is answered replaces
    // it.
    state.loginCallback = callback;
    state.clientData = clientData;
}

FAKE_EXPORT int32_t EOS_Auth_GetLoggedInAccountsCount(EOS_HAuth) {
    state.Record("EOS_Auth_GetLoggedInAccountsCount");
    return state.accounts;
}

FAKE_EXPORT EOS_EpicAccountId EOS_Auth_GetLoggedInAccountByIndex(EOS_HAuth, int32_t index) {
    state.Record("EOS_Auth_GetLoggedInAccountByIndex " + std::to_string(index));
    // The handle is derived from the index, so index 1 gives 0x2001. The index is not compared
    // with the account count; the record shows which one was asked for.
    return reinterpret_cast<EOS_EpicAccountId>(uintptr_t{0x2000} + index);
}

FAKE_EXPORT int32_t EOS_Auth_GetLoginStatus(EOS_HAuth, EOS_EpicAccountId) {
    state.Record("EOS_Auth_GetLoginStatus");
    return 2;
}

FAKE_EXPORT EOS_EResult EOS_Auth_CopyUserAuthToken(EOS_HAuth, const EOS_Auth_CopyUserAuthTokenOptions* o,
                                                   EOS_EpicAccountId account, EOS_Auth_Token** out) {
    state.Record("EOS_Auth_CopyUserAuthToken " + std::to_string(o->ApiVersion) +
                 (account == FakeAccount() ? " account" : " other"));
    // A preset failure returns before anything is allocated or counted, and the output pointer
    // stays as the caller left it.
    if (state.copyTokenResult != EOS_Success)
        return state.copyTokenResult;
    // The braces zero the whole structure, so the fields not set here read as null or zero.
    auto* token = new EOS_Auth_Token{};
    token->AccessToken = copyText("access-token");
    ++state.liveCopies;
    *out = token;
    return EOS_Success;
}

FAKE_EXPORT void EOS_Auth_Token_Release(EOS_Auth_Token* token) {
    state.Record("EOS_Auth_Token_Release");
    // The text goes before the structure that holds its pointer. The token must be one handed out
    // by EOS_Auth_CopyUserAuthToken, since both blocks come from its allocations.
    delete[] token->AccessToken;
    delete token;
    --state.liveCopies;
}

FAKE_EXPORT void EOS_Connect_Login(EOS_HConnect, const EOS_Connect_LoginOptions* o, void* clientData,
                                   EOS_Connect_OnLoginCallback callback) {
    // The credentials must be non-null here as well. The token's text is part of the record, so a
    // test can check that the copied "access-token" was passed on.
    state.Record("EOS_Connect_Login " + std::to_string(o->ApiVersion) + " " +
                 std::to_string(o->Credentials->ApiVersion) + " " + std::to_string(o->Credentials->Type) + " " +
                 S(o->Credentials->Token) + " " + P(o->UserLoginInfo));
    state.connectCallback = callback;
    state.clientData = clientData;
}

FAKE_EXPORT void EOS_Connect_CreateUser(EOS_HConnect, const EOS_Connect_CreateUserOptions* o, void* clientData,
                                        EOS_Connect_OnCreateUserCallback callback) {
    // The token is compared with the one the fixture sends in its connect answer, so the record
    // shows whether the integration handed that same token back.
    state.Record("EOS_Connect_CreateUser " + std::to_string(o->ApiVersion) +
                 (o->ContinuanceToken == FakeContinuance() ? " token" : " none"));
    state.createUserCallback = callback;
    state.clientData = clientData;
}

FAKE_EXPORT EOS_HAchievements EOS_Platform_GetAchievementsInterface(EOS_HPlatform) {
    state.Record("EOS_Platform_GetAchievementsInterface");
    return achievementsHandle();
}

FAKE_EXPORT EOS_HStats EOS_Platform_GetStatsInterface(EOS_HPlatform) {
    state.Record("EOS_Platform_GetStatsInterface");
    return statsHandle();
}

FAKE_EXPORT void EOS_Achievements_QueryDefinitions(EOS_HAchievements, const EOS_Achievements_QueryDefinitionsOptions* o,
                                                   void* clientData,
                                                   EOS_Achievements_OnQueryDefinitionsCompleteCallback callback) {
    // The user is recorded by comparison with the fake product user, so " other" reveals a query
    // made with a wrong or null id.
    state.Record("EOS_Achievements_QueryDefinitions " + std::to_string(o->ApiVersion) +
                 (o->LocalUserId == FakeProductUser() ? " user" : " other"));
    state.definitionsCallback = callback;
    state.clientData = clientData;
}

FAKE_EXPORT uint32_t EOS_Achievements_GetAchievementDefinitionCount(
    EOS_HAchievements, const EOS_Achievements_GetAchievementDefinitionCountOptions*) {
    state.Record("EOS_Achievements_GetAchievementDefinitionCount");
    // Reads the list as it stands now, so a test can fill it at any time before the definitions
    // are read.
    return static_cast<uint32_t>(state.definitions.size());
}

FAKE_EXPORT EOS_EResult EOS_Achievements_CopyAchievementDefinitionV2ByIndex(
    EOS_HAchievements, const EOS_Achievements_CopyAchievementDefinitionV2ByIndexOptions* o,
    EOS_Achievements_DefinitionV2** out) {
    state.Record("EOS_Achievements_CopyAchievementDefinitionV2ByIndex " + std::to_string(o->AchievementIndex));
    // The range check protects the list access below. A preset failure and an index past the end
    // give the same code, and neither touches the output or the live count.
    if (copyResult(o->AchievementIndex) != EOS_Success || o->AchievementIndex >= state.definitions.size())
        return 10;
    auto* d = new EOS_Achievements_DefinitionV2{};
    d->AchievementId = copyText(state.definitions[o->AchievementIndex]);
    d->UnlockedDisplayName = copyText("Unlocked " + state.definitions[o->AchievementIndex]);
    d->bIsHidden = 1;
    // Shared by all definitions and static, so the copies only point at it and the release
    // function must not free it.
    static const EOS_Achievements_StatThresholds thresholds[2] = {{1, "kills", 10}, {1, "coins", 5}};
    d->StatThresholds = thresholds;
    d->StatThresholdsCount = 2;
    ++state.liveCopies;
    *out = d;
    return EOS_Success;
}

FAKE_EXPORT void EOS_Achievements_DefinitionV2_Release(EOS_Achievements_DefinitionV2* d) {
    state.Record("EOS_Achievements_DefinitionV2_Release");
    // Frees just the two strings made by copyText; the thresholds are static and the other fields
    // were not allocated.
    delete[] d->AchievementId;
    delete[] d->UnlockedDisplayName;
    delete d;
    --state.liveCopies;
}

FAKE_EXPORT void EOS_Achievements_QueryPlayerAchievements(
    EOS_HAchievements, const EOS_Achievements_QueryPlayerAchievementsOptions* o, void* clientData,
    EOS_Achievements_OnQueryPlayerAchievementsCompleteCallback callback) {
    state.Record("EOS_Achievements_QueryPlayerAchievements " + std::to_string(o->ApiVersion) +
                 (o->TargetUserId == FakeProductUser() ? " user" : " other") +
                 (o->LocalUserId == FakeProductUser() ? " user" : " other"));
    state.playerAchievementsCallback = callback;
    state.clientData = clientData;
}

FAKE_EXPORT uint32_t EOS_Achievements_GetPlayerAchievementCount(
    EOS_HAchievements, const EOS_Achievements_GetPlayerAchievementCountOptions* o) {
    state.Record(std::string("EOS_Achievements_GetPlayerAchievementCount") +
                 (o->UserId == FakeProductUser() ? " user" : " other"));
    // The count does not depend on the user given; a wrong id shows only in the record.
    return static_cast<uint32_t>(state.playerAchievements.size());
}

FAKE_EXPORT EOS_EResult EOS_Achievements_CopyPlayerAchievementByIndex(
    EOS_HAchievements, const EOS_Achievements_CopyPlayerAchievementByIndexOptions* o,
    EOS_Achievements_PlayerAchievement** out) {
    state.Record("EOS_Achievements_CopyPlayerAchievementByIndex " + std::to_string(o->ApiVersion) + " " +
                 std::to_string(o->AchievementIndex) + (o->TargetUserId == FakeProductUser() ? " user" : " other") +
                 (o->LocalUserId == FakeProductUser() ? " user" : " other"));
    if (copyResult(o->AchievementIndex) != EOS_Success || o->AchievementIndex >= state.playerAchievements.size())
        return 10;
    const FakeEosAchievement& source = state.playerAchievements[o->AchievementIndex];
    auto* a = new EOS_Achievements_PlayerAchievement{};
    a->AchievementId = copyText(source.id);
    a->Progress = source.progress;
    a->UnlockTime = source.unlockTime;
    a->StatInfoCount = static_cast<int32_t>(source.statInfo.size());
    // Points into the state instead of copying, so the achievement list must not be changed or
    // reset while a copy is in use. An empty list gives null with a count of zero.
    a->StatInfo = source.statInfo.empty() ? nullptr : source.statInfo.data();
    ++state.liveCopies;
    *out = a;
    return EOS_Success;
}

FAKE_EXPORT void EOS_Achievements_PlayerAchievement_Release(EOS_Achievements_PlayerAchievement* a) {
    state.Record("EOS_Achievements_PlayerAchievement_Release");
    // The stat info still belongs to the state, so only the id and the structure are freed.
    delete[] a->AchievementId;
    delete a;
    --state.liveCopies;
}

FAKE_EXPORT void EOS_Stats_QueryStats(EOS_HStats, const EOS_Stats_QueryStatsOptions* o, void* clientData,
                                      EOS_Stats_OnQueryStatsCompleteCallback callback) {
    // The time range is written out in full, while the name list shows only as given or null, next
    // to its count.
    state.Record("EOS_Stats_QueryStats " + std::to_string(o->ApiVersion) +
                 (o->LocalUserId == FakeProductUser() ? " user " : " other ") + std::to_string(o->StartTime) + " " +
                 std::to_string(o->EndTime) + " " + P(o->StatNames) + " " + std::to_string(o->StatNamesCount) +
                 (o->TargetUserId == FakeProductUser() ? " user" : " other"));
    state.statsCallback = callback;
    state.clientData = clientData;
}

FAKE_EXPORT uint32_t EOS_Stats_GetStatsCount(EOS_HStats, const EOS_Stats_GetStatCountOptions* o) {
    state.Record(std::string("EOS_Stats_GetStatsCount") + (o->TargetUserId == FakeProductUser() ? " user" : " other"));
    return static_cast<uint32_t>(state.stats.size());
}

FAKE_EXPORT EOS_EResult EOS_Stats_CopyStatByIndex(EOS_HStats, const EOS_Stats_CopyStatByIndexOptions* o,
                                                  EOS_Stats_Stat** out) {
    state.Record("EOS_Stats_CopyStatByIndex " + std::to_string(o->StatIndex));
    // Indexes run from 0 to one below the count. With two stats, index 2 returns 10 without
    // allocating.
    if (copyResult(o->StatIndex) != EOS_Success || o->StatIndex >= state.stats.size())
        return 10;
    auto* s = new EOS_Stats_Stat{};
    s->Name = copyText(state.stats[o->StatIndex].name);
    // Every stat carries the same fixed times; only its name and value come from the state.
    s->StartTime = 100;
    s->EndTime = 200;
    s->Value = state.stats[o->StatIndex].value;
    ++state.liveCopies;
    *out = s;
    return EOS_Success;
}

FAKE_EXPORT void EOS_Stats_Stat_Release(EOS_Stats_Stat* s) {
    state.Record("EOS_Stats_Stat_Release");
    // The name was allocated separately by copyText, so it has to be freed before the structure.
    delete[] s->Name;
    delete s;
    --state.liveCopies;
}

FAKE_EXPORT void EOS_Achievements_UnlockAchievements(EOS_HAchievements,
                                                     const EOS_Achievements_UnlockAchievementsOptions* o,
                                                     void* clientData,
                                                     EOS_Achievements_OnUnlockAchievementsCompleteCallback callback) {
    std::string ids;
    // The ids are copied into the record during the call, because the caller's array may be gone
    // before a test looks. Two ids "a" and "b" end the record with "2 a b", and a count of zero
    // adds nothing.
    for (uint32_t i = 0; i < o->AchievementsCount; ++i)
        ids += " " + S(o->AchievementIds[i]);
    state.Record("EOS_Achievements_UnlockAchievements " + std::to_string(o->ApiVersion) +
                 (o->UserId == FakeProductUser() ? " user " : " other ") + std::to_string(o->AchievementsCount) + ids);
    // The state's achievements are not changed by an unlock; a test that wants to see one as
    // unlocked sets it itself.
    state.unlockCallback = callback;
    state.clientData = clientData;
}

FAKE_EXPORT void EOS_Stats_IngestStat(EOS_HStats, const EOS_Stats_IngestStatOptions* o, void* clientData,
                                      EOS_Stats_OnIngestStatCompleteCallback callback) {
    std::string records;
    // Each stat adds its version, name and amount, so one version 1 record of 5 "kills" appears as
    // "1 kills 5" after the count.
    for (uint32_t i = 0; i < o->StatsCount; ++i)
        records += " " + std::to_string(o->Stats[i].ApiVersion) + " " + S(o->Stats[i].StatName) + " " +
                   std::to_string(o->Stats[i].IngestAmount);
    state.Record("EOS_Stats_IngestStat " + std::to_string(o->ApiVersion) +
                 (o->LocalUserId == FakeProductUser() ? " user " : " other ") + std::to_string(o->StatsCount) +
                 records + (o->TargetUserId == FakeProductUser() ? " user" : " other"));
    // The amounts are not added to state.stats, so a later copy still returns the preset values.
    state.ingestCallback = callback;
    state.clientData = clientData;
}

FAKE_EXPORT EOS_EResult EOS_Shutdown() {
    // Leaves the state as it is, so a test can still read it and check where shutdown falls among
    // the other calls.
    state.Record("EOS_Shutdown");
    return EOS_Success;
}

FAKE_EXPORT void EOS_Platform_Release(EOS_HPlatform platform) {
    // Comparing with the fake platform shows whether the handle from creation was the one given
    // back.
    state.Record(std::string("EOS_Platform_Release ") + (platform == FakePlatform() ? "platform" : "other"));
}
