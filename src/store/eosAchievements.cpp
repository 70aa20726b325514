// The Epic Online Services integration: achievements and stats, queried into
// caches that reads answer from; writes go out asynchronously and every
// confirmed write reloads the caches.
#include "base/wxlog.h"
#include "store/eosSDK.h"

namespace {
// The SDK may leave optional strings null, and building a std::string from null is undefined, so
// null becomes the empty string.
std::string text(const char* s) { return s ? s : ""; }

void logError(const wchar_t* text) { BRN_LOG(0, text); }
}  // namespace

// Fills a fresh record from the SDK's copy. Strings are duplicated, so the record stays valid
// after the caller releases that copy.
void FPlayerAchievementData::InitFromSDKData(const EOS_Achievements_PlayerAchievement& sdk) {
    achievementId = text(sdk.AchievementId);
    unlockTime = sdk.UnlockTime;
    // An achievement without stats has nothing to count, so the SDK's own progress figure is
    // taken; this also keeps the division below away from zero.
    if (sdk.StatInfoCount <= 0 || !sdk.StatInfo) {
        progress = sdk.Progress;
        return;
    }
    // The fraction of the achievement's stats that reached their thresholds.
    int reached = 0;
    for (int32_t i = 0; i < sdk.StatInfoCount; ++i) {
        const EOS_Achievements_PlayerStatInfo& info = sdk.StatInfo[i];
        // emplace keeps the first entry if a name comes twice, while the count of reached
        // thresholds still goes by entries.
        statProgress.emplace(text(info.Name), FStatProgress{info.CurrentValue, info.ThresholdValue});
        if (info.CurrentValue >= info.ThresholdValue)
            ++reached;
    }
    // Whole stats count, not partial ones: with three stats at 10/10, 4/5 and 7/7, two are reached
    // and progress is about 0.67, however close the second one is.
    progress = 1.0 / sdk.StatInfoCount * reached;
}

// Starts the full reload: definitions, player achievements and stats. It runs after a product user
// has signed in or been created, and again after each confirmed write. It only sends queries; the
// caches change when the callbacks run, so until then reads answer from the old contents.
void TEosSDK::LoadAchievements(EOS_ProductUserId user) {
    // Kept because the writes and the reloads after them act for this user, and
    // CachePlayerAchievements passes it as the local user.
    m_productUser = user;
    const auto achievementsInterface = fn<EOS_Platform_GetAchievementsInterface_t>(ePlatformGetAchievementsInterface);
    const auto statsInterface = fn<EOS_Platform_GetStatsInterface_t>(ePlatformGetStatsInterface);
    // A missing entry point leaves the handle null. That skips the queries below and makes the
    // later reads and writes that test the handle give up early.
    m_achievements = achievementsInterface ? achievementsInterface(m_platform) : nullptr;
    m_stats = statsInterface ? statsInterface(m_platform) : nullptr;

    // Issued together; the three answers come back in any order in later ticks.
    if (m_achievements) {
        if (const auto query = fn<EOS_Achievements_QueryDefinitions_t>(eQueryDefinitions)) {
            EOS_Achievements_QueryDefinitionsOptions options{};
            options.ApiVersion = 3;
            options.LocalUserId = user;
            // The client data is this object; the callback checks it with Live before use, since
            // the object may be gone when the answer arrives.
            query(m_achievements, &options, this, AchievementDefinitionsReceivedCallbackFn);
        }
        if (const auto query = fn<EOS_Achievements_QueryPlayerAchievements_t>(eQueryPlayerAchievements)) {
            EOS_Achievements_QueryPlayerAchievementsOptions options{};
            options.ApiVersion = 2;
            options.TargetUserId = user;
            options.LocalUserId = user;
            query(m_achievements, &options, this, PlayerAchievementsReceivedCallbackFn);
        }
    }
    if (m_stats)
        if (const auto query = fn<EOS_Stats_QueryStats_t>(eStatsQueryStats)) {
            EOS_Stats_QueryStatsOptions options{};
            options.ApiVersion = 3;
            options.LocalUserId = user;
            options.StartTime = -1;
            options.EndTime = -1;
            options.TargetUserId = user;
            query(m_stats, &options, this, StatsQueryCallbackFn);
        }
}

// Common gate of the completion callbacks: yields the integration if it is still alive and the
// call succeeded, otherwise null. A failure is logged through the given format, which must hold
// exactly one %s for the result text. It fits callback infos that have ClientData and ResultCode.
template <class Info>
TEosSDK* TEosSDK::Succeeded(const Info* data, const wchar_t* failure) {
    TEosSDK* self = data ? Live(data->ClientData) : nullptr;
    // Both cases return self: null for a missing or dead integration, which is dropped without a
    // log line, or the live object on success.
    if (!self || data->ResultCode == EOS_Success)
        return self;
    BRN_LOG(0, failure, self->ResultText(data->ResultCode));
    return nullptr;
}

// The query only fills the SDK's internal cache; the definitions are copied out of it here, once
// that cache is known to be complete.
void TEosSDK::AchievementDefinitionsReceivedCallbackFn(
    const EOS_Achievements_OnQueryDefinitionsCompleteCallbackInfo* data) {
    if (TEosSDK* self = Succeeded(data, L"[EOS SDK] Achievements - Get Definitions Error: %s"))
        self->CacheAchievementsDefinitions();
}

void TEosSDK::PlayerAchievementsReceivedCallbackFn(
    const EOS_Achievements_OnQueryPlayerAchievementsCompleteCallbackInfo* data) {
    if (TEosSDK* self = Succeeded(data, L"[EOS SDK] Achievements - Get Player Achievements Error: %s"))
        self->CachePlayerAchievements(data->TargetUserId);
}

void TEosSDK::StatsQueryCallbackFn(const EOS_Stats_OnQueryStatsCompleteCallbackInfo* data) {
    if (TEosSDK* self = Succeeded(data, L"[EOS SDK] Achievements - Query Stats Error: %s"))
        self->CacheStats(data->TargetUserId);
}

// A confirmed ingest does not carry the new total, so everything is queried again. GetStat shows
// the new value after that stats query has been answered too, which is two round trips after
// SetStat.
void TEosSDK::StatsIngestCallbackFn(const EOS_Stats_IngestStatCompleteCallbackInfo* data) {
    if (TEosSDK* self = Succeeded(data, L"[EOS SDK] Achievements - Ingest Stats Error: %s"))
        self->LoadAchievements(self->m_productUser);
}

void TEosSDK::UnlockAchievementsReceivedCallbackFn(
    const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo* data) {
    if (TEosSDK* self = Succeeded(data, L"[EOS SDK] Achievements - Unlock Achievements Error: %s"))
        self->LoadAchievements(self->m_productUser);
}

// Rebuilds m_definitions from the SDK's cache. The old list is dropped first, so with a missing
// count function, or a count of 0, the result is an empty list.
void TEosSDK::CacheAchievementsDefinitions() {
    const auto achievementsInterface = fn<EOS_Platform_GetAchievementsInterface_t>(ePlatformGetAchievementsInterface);
    const EOS_HAchievements handle = achievementsInterface ? achievementsInterface(m_platform) : nullptr;
    const auto getCount = fn<EOS_Achievements_GetAchievementDefinitionCount_t>(eGetAchievementDefinitionCount);
    EOS_Achievements_GetAchievementDefinitionCountOptions countOptions{};
    countOptions.ApiVersion = 1;
    const uint32_t count = getCount ? getCount(handle, &countOptions) : 0;
    m_definitions.clear();
    const auto copy = fn<EOS_Achievements_CopyAchievementDefinitionV2ByIndex_t>(eCopyAchievementDefinitionV2ByIndex);
    const auto release = fn<EOS_Achievements_DefinitionV2_Release_t>(eDefinitionV2Release);
    for (uint32_t i = 0; i < count; ++i) {
        EOS_Achievements_CopyAchievementDefinitionV2ByIndexOptions options{};
        options.ApiVersion = 2;
        options.AchievementIndex = i;
        EOS_Achievements_DefinitionV2* definition = nullptr;
        // A failed copy ends the loop but keeps the records made so far: if index 3 of 5 fails,
        // the list holds the first three.
        if (!copy || copy(handle, &options, &definition) != EOS_Success || !definition) {
            logError(L"CopyAchievementDefinitions Failure!");
            break;
        }
        auto record = std::make_shared<FAchievementsDefinitionData>();
        record->achievementId = text(definition->AchievementId);
        record->unlockedDisplayName = text(definition->UnlockedDisplayName);
        record->unlockedDescription = text(definition->UnlockedDescription);
        record->lockedDisplayName = text(definition->LockedDisplayName);
        record->lockedDescription = text(definition->LockedDescription);
        record->flavorText = text(definition->FlavorText);
        record->unlockedIconURL = text(definition->UnlockedIconURL);
        record->lockedIconURL = text(definition->LockedIconURL);
        record->hidden = definition->bIsHidden != 0;
        if (definition->StatThresholds)
            for (uint32_t t = 0; t < definition->StatThresholdsCount; ++t)
                record->statThresholds.push_back(
                    FStatInfo{text(definition->StatThresholds[t].Name), definition->StatThresholds[t].Threshold});
        m_definitions.push_back(std::move(record));
        // The SDK allocated this copy, so it goes back through the SDK's own release function, and
        // only after the strings and thresholds have been duplicated into the record.
        if (release)
            release(definition);
    }
}

// Rebuilds two lists for one user: all achievements, and the unlocked ones that GetAchievement
// searches. Both hold the same shared records, so a record changed through one list is changed in
// the other. Other users' entries are untouched.
void TEosSDK::CachePlayerAchievements(EOS_ProductUserId user) {
    const auto achievementsInterface = fn<EOS_Platform_GetAchievementsInterface_t>(ePlatformGetAchievementsInterface);
    const EOS_HAchievements handle = achievementsInterface ? achievementsInterface(m_platform) : nullptr;
    const auto getCount = fn<EOS_Achievements_GetPlayerAchievementCount_t>(eGetPlayerAchievementCount);
    EOS_Achievements_GetPlayerAchievementCountOptions countOptions{};
    countOptions.ApiVersion = 1;
    countOptions.UserId = user;
    const uint32_t count = getCount ? getCount(handle, &countOptions) : 0;
    m_playerAchievements.erase(user);
    m_unlockedAchievements.erase(user);
    std::vector<std::shared_ptr<FPlayerAchievementData>> all, unlocked;
    const auto copy = fn<EOS_Achievements_CopyPlayerAchievementByIndex_t>(eCopyPlayerAchievementByIndex);
    const auto release = fn<EOS_Achievements_PlayerAchievement_Release_t>(ePlayerAchievementRelease);
    for (uint32_t i = 0; i < count; ++i) {
        EOS_Achievements_CopyPlayerAchievementByIndexOptions options{};
        options.ApiVersion = 2;
        options.TargetUserId = user;
        options.AchievementIndex = i;
        options.LocalUserId = m_productUser;
        EOS_Achievements_PlayerAchievement* achievement = nullptr;
        if (!copy || copy(handle, &options, &achievement) != EOS_Success || !achievement) {
            logError(L"CopyPlayerAchievement Failure!");
            break;
        }
        auto record = std::make_shared<FPlayerAchievementData>();
        record->InitFromSDKData(*achievement);
        all.push_back(record);
        // An unlock time of -1 marks an achievement that is still locked. With times -1,
        // 1700000000 and -1, the full list gets three records and the unlocked list one.
        if (record->unlockTime != -1)
            unlocked.push_back(record);
        if (release)
            release(achievement);
    }
    m_playerAchievements[user] = std::move(all);
    m_unlockedAchievements[user] = std::move(unlocked);
}

// Replaces the cached stats of one user with copies from the SDK's cache, which must have been
// filled by a finished stats query.
void TEosSDK::CacheStats(EOS_ProductUserId user) {
    const auto statsInterface = fn<EOS_Platform_GetStatsInterface_t>(ePlatformGetStatsInterface);
    const EOS_HStats handle = statsInterface ? statsInterface(m_platform) : nullptr;
    const auto getCount = fn<EOS_Stats_GetStatsCount_t>(eStatsGetStatsCount);
    EOS_Stats_GetStatCountOptions countOptions{};
    countOptions.ApiVersion = 1;
    countOptions.TargetUserId = user;
    const uint32_t count = getCount ? getCount(handle, &countOptions) : 0;
    m_statsCache.erase(user);
    std::vector<std::shared_ptr<FStatData>> stats;
    const auto copy = fn<EOS_Stats_CopyStatByIndex_t>(eStatsCopyStatByIndex);
    const auto release = fn<EOS_Stats_Stat_Release_t>(eStatRelease);
    for (uint32_t i = 0; i < count; ++i) {
        EOS_Stats_CopyStatByIndexOptions options{};
        options.ApiVersion = 1;
        options.TargetUserId = user;
        options.StatIndex = i;
        EOS_Stats_Stat* stat = nullptr;
        if (!copy || copy(handle, &options, &stat) != EOS_Success || !stat) {
            logError(L"Copy Stat failure");
            break;
        }
        stats.push_back(
            std::make_shared<FStatData>(FStatData{text(stat->Name), stat->StartTime, stat->EndTime, stat->Value}));
        if (release)
            release(stat);
    }
    // Stored even when the list is empty: the user's key alone makes m_statsCache non-empty, which
    // GetStatus reads as the stats having arrived.
    m_statsCache[user] = std::move(stats);
}

// Answers from the cache without asking the service. The result is -1 when there is no stats
// interface, when the stats have not arrived yet and when the name is unknown, so callers cannot
// tell these apart. The first match among the cached users wins.
int TEosSDK::GetStat(const wxString& name) {
    if (!m_stats)
        return -1;
    const std::string wanted = name.mb_str();
    for (const auto& [user, stats] : m_statsCache)
        for (const auto& stat : stats)
            if (stat->name == wanted)
                return stat->value;
    return -1;
}

// Sends one stat for the signed-in product user. The amount is ingested, not simply assigned: the
// service combines it with the stored value by the aggregation set up for that stat. For a summed
// stat at 10, sending 5 gives 15.
bool TEosSDK::SetStat(const wxString& name, int value) {
    const auto ingest = fn<EOS_Stats_IngestStat_t>(eStatsIngestStat);
    if (!m_stats || !ingest)
        return false;
    // A named string, because the record only points into it and it has to live until the ingest
    // call returns.
    const std::string statName = name.mb_str();
    EOS_Stats_IngestData record{};
    record.ApiVersion = 1;
    record.StatName = statName.c_str();
    record.IngestAmount = value;
    EOS_Stats_IngestStatOptions options{};
    options.ApiVersion = 3;
    options.LocalUserId = m_productUser;
    options.Stats = &record;
    options.StatsCount = 1;
    options.TargetUserId = m_productUser;
    ingest(m_stats, &options, this, StatsIngestCallbackFn);
    // Ingested later: the value shows once the reload after the confirmation
    // is done.
    return false;
}

// Not offered with this store.
bool TEosSDK::ResetStatsAndAchievements() { return false; }

// Looks only in the unlocked lists, so false can mean locked, unknown or not loaded yet. Without a
// stats interface the answer is false even if achievements are cached.
bool TEosSDK::GetAchievement(const wxString& name) {
    if (!m_stats)
        return false;
    const std::string wanted = name.mb_str();
    for (const auto& [user, achievements] : m_unlockedAchievements)
        for (const auto& achievement : achievements)
            if (achievement->achievementId == wanted)
                return true;
    return false;
}

// Requests the unlock of a single achievement by its id. The caches are not touched here, so
// GetAchievement keeps answering false until the confirmation has triggered a reload and that has
// been answered.
bool TEosSDK::SetAchievement(const wxString& name) {
    const auto unlock = fn<EOS_Achievements_UnlockAchievements_t>(eUnlockAchievements);
    if (!m_stats || !m_achievements || !unlock)
        return false;
    const std::string id = name.mb_str();
    // The SDK takes an array of ids; this one has a single element pointing into id, so both must
    // outlive the call.
    const char* ids[1] = {id.c_str()};
    EOS_Achievements_UnlockAchievementsOptions options{};
    options.ApiVersion = 1;
    options.UserId = m_productUser;
    options.AchievementIds = ids;
    options.AchievementsCount = 1;
    unlock(m_achievements, &options, this, UnlockAchievementsReceivedCallbackFn);
    // Unlocked later, like the stats.
    return false;
}

// Not offered with this store.
bool TEosSDK::ClearAchievement(const wxString&) { return false; }

// Without forStats, true means that the platform exists, which says nothing about the sign-in.
// With forStats, a stats answer must also have been cached, and that happens only after both
// sign-in steps have succeeded.
bool TEosSDK::GetStatus(bool forStats) const {
    if (!m_platform)
        return false;
    return !forStats || !m_statsCache.empty();
}

// Not offered with this store.
bool TEosSDK::ActivateGameOverlayToWebPage(const wxString&) { return false; }
