// The Epic Online Services achievements and stats: queries, caches, reads
// and the asynchronous writes, against the fake EOS library.
#include <gtest/gtest.h>

#include "store/eosTestFixture.h"

namespace {

// Follows achievements and stats from the queries into the caches and from the writes back to the
// service. The fake library records calls, which Take hands over and clears, and holds back
// answers until a test delivers them: AnswerQueries for the three queries, or a callback put into
// pending and run by the next Update. Reads are served from the caches, so a write becomes visible
// only after its confirmation has started new queries and these have been answered. The tests
// therefore depend on the order of write, callback, Update and AnswerQueries.
const EOS_Achievements_PlayerStatInfo kTwoOfThree[3] = {
    {1, "kills", 12, 10}, {1, "coins", 5, 5}, {1, "kills", 0, 99} /* a second "kills": the first wins */};
// The last two numbers of a row are the current value and the threshold. Here only "b" with 3 of 2
// is met, giving 1/3; above, "kills" with 12 of 10 and "coins" with 5 of 5 are met, giving 2/3.
const EOS_Achievements_PlayerStatInfo kOneOfThree[3] = {{1, "a", 1, 2}, {1, "b", 3, 2}, {1, "c", 0, 1}};

TEST_F(EosTest, BeforeTheProductUserReadsAreNeutralAndWritesSendNothing) {
    auto sdk = Started();
    // Drops the calls made while starting, so that the check at the end sees only what the reads
    // and writes caused.
    fake.Take();
    // -1 stands for a stat that is not known, since 0 is a valid value.
    EXPECT_EQ(sdk->GetStat(L"kills"), -1);
    EXPECT_FALSE(sdk->GetAchievement(L"a"));
    EXPECT_FALSE(sdk->SetStat(L"kills", 1));
    EXPECT_FALSE(sdk->SetAchievement(L"a"));
    EXPECT_FALSE(sdk->GetStatus(true));
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(EosTest, TheQueriesFillTheThreeCaches) {
    fake->definitions = {"first", "second"};
    // The third value is the unlock time, with -1 for not unlocked. "third" has a time but only
    // one of three stats met, so it shows that unlocking follows the time and not the progress.
    fake->playerAchievements = {
        {"won", 0.25, 1700000000, {kTwoOfThree, kTwoOfThree + 3}},
        {"started", 0.5, -1, {}},
        {"third", 0.9, 5, {kOneOfThree, kOneOfThree + 3}},
    };
    fake->stats = {{"kills", 12}, {"Münzen", -3}};
    auto sdk = Loaded();
    EXPECT_EQ(fake->liveCopies, 0);  // every copy was released

    ASSERT_EQ(sdk->GetDefinitions().size(), 2u);
    const FAchievementsDefinitionData& d = *sdk->GetDefinitions()[1];
    EXPECT_EQ(d.achievementId, "second");
    EXPECT_EQ(d.unlockedDisplayName, "Unlocked second");
    EXPECT_EQ(d.lockedDisplayName, "");
    EXPECT_TRUE(d.hidden);
    ASSERT_EQ(d.statThresholds.size(), 2u);
    EXPECT_EQ(d.statThresholds[0].name, "kills");
    EXPECT_EQ(d.statThresholds[0].threshold, 10);
    EXPECT_EQ(d.statThresholds[1].name, "coins");

    const auto& players = sdk->GetPlayerAchievements().at(FakeProductUser());
    ASSERT_EQ(players.size(), 3u);
    EXPECT_DOUBLE_EQ(players[0]->progress, 2.0 / 3.0);  // whatever the service said
    // Three rows make two entries, because the repeated "kills" does not replace the first. The
    // progress above still divides by three.
    EXPECT_EQ(players[0]->statProgress.size(), 2u);
    EXPECT_EQ(players[0]->statProgress.at("kills").current, 12);
    EXPECT_EQ(players[0]->statProgress.at("kills").threshold, 10);
    EXPECT_DOUBLE_EQ(players[1]->progress, 0.5);  // no stat infos: the service's progress
    EXPECT_DOUBLE_EQ(players[2]->progress, 1.0 / 3.0);
    const auto& unlocked = sdk->GetUnlockedAchievements().at(FakeProductUser());
    ASSERT_EQ(unlocked.size(), 2u);
    EXPECT_EQ(unlocked[0], players[0]);  // the same records
    EXPECT_EQ(unlocked[1], players[2]);

    EXPECT_EQ(sdk->GetStat(L"kills"), 12);
    // Stored negative values are returned as they are, and names beyond ASCII are found.
    EXPECT_EQ(sdk->GetStat(L"Münzen"), -3);
    EXPECT_EQ(sdk->GetStat(L"KILLS"), -1);  // names compare exactly
    EXPECT_EQ(sdk->GetStat(L"unknown"), -1);
    EXPECT_TRUE(sdk->GetAchievement(L"won"));
    EXPECT_TRUE(sdk->GetAchievement(L"third"));
    EXPECT_FALSE(sdk->GetAchievement(L"started"));
    EXPECT_FALSE(sdk->GetAchievement(L"WON"));
    EXPECT_TRUE(sdk->GetStatus(true));
}

TEST_F(EosTest, TheFirstStatsAnswerOpensTheStatusEvenWithoutStats) {
    auto sdk = Started();
    Login(EOS_Success);
    Connect(EOS_Success);
    // The product user is known by now, but the stats query is still unanswered, so the status
    // with stats is not yet given.
    EXPECT_FALSE(sdk->GetStatus(true));
    AnswerQueries();
    EXPECT_TRUE(sdk->GetStatus(true));
    // An empty answer still creates the user's entry; without it, at() would throw.
    EXPECT_TRUE(sdk->GetPlayerAchievements().at(FakeProductUser()).empty());
}

TEST_F(EosTest, FailedQueriesAreLoggedAndLeaveTheCachesAsTheyWere) {
    fake->stats = {{"kills", 1}};
    auto sdk = Loaded();
    // The service now holds another value, so a cache filled in spite of the failed answer would
    // show 2.
    fake->stats = {{"kills", 2}};
    // A confirmed write reloads; its three answers fail.
    EXPECT_FALSE(sdk->SetStat(L"kills", 1));
    fake->pending.push_back([this] {
        const EOS_Stats_IngestStatCompleteCallbackInfo i{EOS_Success, fake->clientData, FakeProductUser(),
                                                         FakeProductUser()};
        fake->ingestCallback(&i);
    });
    sdk->Update();
    // The codes go to the definitions, the player achievements and the stats, in this order, so
    // each log line can be matched to its query.
    AnswerQueries(21, 22, 23);
    EXPECT_TRUE(log.Contains("[EOS SDK] Achievements - Get Definitions Error: EOS_Result_21"));
    EXPECT_TRUE(log.Contains("[EOS SDK] Achievements - Get Player Achievements Error: EOS_Result_22"));
    EXPECT_TRUE(log.Contains("[EOS SDK] Achievements - Query Stats Error: EOS_Result_23"));
    // The value is still 1: the failed answer neither took over the 2 nor emptied the cache, which
    // would give -1.
    EXPECT_EQ(sdk->GetStat(L"kills"), 1);
}

TEST_F(EosTest, AFailingCopyKeepsTheRecordsBuiltBeforeIt) {
    fake->definitions = {"d0", "d1", "d2"};
    fake->playerAchievements = {{"p0", 1, 1, {}}, {"p1", 1, 1, {}}, {"p2", 1, 1, {}}};
    fake->stats = {{"s0", 0}, {"s1", 1}, {"s2", 2}};
    // The copy at index 1 fails for all three kinds. Index 0 is kept, and index 2 is not reached,
    // which is why "s2" reads -1 below.
    fake->copyFailAt = 1;
    auto sdk = Loaded();
    EXPECT_EQ(sdk->GetDefinitions().size(), 1u);
    EXPECT_EQ(sdk->GetPlayerAchievements().at(FakeProductUser()).size(), 1u);
    EXPECT_EQ(sdk->GetUnlockedAchievements().at(FakeProductUser()).size(), 1u);
    EXPECT_EQ(sdk->GetStat(L"s0"), 0);
    EXPECT_EQ(sdk->GetStat(L"s2"), -1);
    EXPECT_TRUE(log.Contains("CopyAchievementDefinitions Failure!"));
    EXPECT_TRUE(log.Contains("CopyPlayerAchievement Failure!"));
    EXPECT_TRUE(log.Contains("Copy Stat failure"));
    // Copies made before the failure have to be released too.
    EXPECT_EQ(fake->liveCopies, 0);
}

TEST_F(EosTest, WritesGoOutAsynchronouslyAndShowOnlyAfterTheConfirmedReload) {
    fake->stats = {{"kills", 1}};
    fake->playerAchievements = {{"won", 0, -1, {}}};
    auto sdk = Loaded();

    // Both go out, and both answer false: neither is done yet.
    EXPECT_FALSE(sdk->SetStat(L"kïlls", 5));
    EXPECT_FALSE(sdk->SetAchievement(L"wön"));
    // The names reach the library as UTF-8, and both requests leave at once without waiting for
    // each other.
    EXPECT_EQ(fake.Take(), (Calls{"EOS_Stats_IngestStat 3 user 1 1 kïlls 5 user",
                                  "EOS_Achievements_UnlockAchievements 1 user 1 wön"}));
    EXPECT_FALSE(sdk->GetAchievement(L"wön"));

    // A refused unlock changes nothing and reloads nothing.
    fake->pending.push_back([this] {
        const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo i{31, fake->clientData, FakeProductUser(), 1};
        fake->unlockCallback(&i);
    });
    sdk->Update();
    EXPECT_TRUE(log.Contains("[EOS SDK] Achievements - Unlock Achievements Error: EOS_Result_31"));
    // Update ticks the platform, so the ticks are filtered out; an empty rest means that no reload
    // was started.
    EXPECT_EQ(Without(fake.Take(), "EOS_Platform_Tick platform"), Calls{});

    fake->pending.push_back([this] {
        const EOS_Stats_IngestStatCompleteCallbackInfo i{32, fake->clientData, FakeProductUser(), FakeProductUser()};
        fake->ingestCallback(&i);
    });
    sdk->Update();
    EXPECT_TRUE(log.Contains("[EOS SDK] Achievements - Ingest Stats Error: EOS_Result_32"));

    // Confirmed: all three caches are asked for again, and answer new values.
    fake->stats = {{"kïlls", 5}};
    fake->playerAchievements = {{"wön", 1, 1700000000, {}}};
    fake->pending.push_back([this] {
        const EOS_Achievements_OnUnlockAchievementsCompleteCallbackInfo i{EOS_Success, fake->clientData,
                                                                          FakeProductUser(), 1};
        fake->unlockCallback(&i);
    });
    sdk->Update();
    // One confirmed unlock asks for the definitions, the player achievements and the stats again,
    // not just for the achievements.
    EXPECT_EQ(Without(fake.Take(), "EOS_Platform_Tick platform"),
              (Calls{"EOS_Platform_GetAchievementsInterface", "EOS_Platform_GetStatsInterface",
                     "EOS_Achievements_QueryDefinitions 3 user", "EOS_Achievements_QueryPlayerAchievements 2 user user",
                     "EOS_Stats_QueryStats 3 user -1 -1 null 0 user"}));
    // The queries are out but not answered, so the old cache still applies.
    EXPECT_FALSE(sdk->GetAchievement(L"wön"));
    AnswerQueries();
    EXPECT_TRUE(sdk->GetAchievement(L"wön"));
    EXPECT_EQ(sdk->GetStat(L"kïlls"), 5);
    // The reload replaces the cache and does not merge into it: "kills" is missing from the new
    // answer and is therefore gone.
    EXPECT_EQ(sdk->GetStat(L"kills"), -1);
}

TEST_F(EosTest, ResetClearAndTheOverlayAreNotOfferedAndCallNothing) {
    auto sdk = Loaded();
    EXPECT_FALSE(sdk->ResetStatsAndAchievements());
    EXPECT_FALSE(sdk->ClearAchievement(L"won"));
    EXPECT_FALSE(sdk->ActivateGameOverlayToWebPage(L"https://example.org"));
    // The refusals come from the integration itself; the library is not asked.
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(EosTest, DestructionReleasesThePlatformThenShutsDownAndDropsTheCaches) {
    fake->stats = {{"kills", 1}};
    auto sdk = Loaded();
    sdk.reset();
    // The platform has to be released before the library is shut down.
    EXPECT_EQ(fake.Take(), (Calls{"EOS_Platform_Release platform", "EOS_Shutdown"}));
}

}  // namespace
