/*
 * Exercises the entity hub: id reuse, parent records, component storage, create and destroy
 * callbacks, and the two integer sets. Each hub test builds its own EEntityHub, so indexes start
 * at 0 and a fresh id can be compared with a plain number. An id joins an index with a generation:
 * tests compare Index(id) where an index comes back and the whole id where the index is new.
 * Callbacks are plain functions that get just an entity id, so they reach the hub and their result
 * list through g_hub and g_calls, which a test must set before it creates entities.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/components/entitySystem.h"
#include "testutil/capturedlog.h"

namespace {

// Drops the generation, so an old and a new id for the same index compare equal.
uint32_t Index(uint32_t id) { return id & kEntityIndexMask; }

struct Pos {
    int x = 0, y = 0;
};
struct Tag {};

TEST(EntityHub, IdsAreReusedMostRecentlyFreedFirstWithANewGeneration) {
    EEntityHub hub;
    std::vector<uint32_t> ids;
    for (int i = 0; i < 7; ++i)
        ids.push_back(hub.CreateEntity());
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(ids[i], i);
    hub.DestroyEntity(ids[5]);
    hub.DestroyEntity(ids[3]);
    // Index 3 was freed last and comes back first, then 5. With no freed index left, the third
    // call opens index 7. The declarators run left to right, so one statement keeps the order.
    const uint32_t a = hub.CreateEntity(), b = hub.CreateEntity(), c = hub.CreateEntity();
    EXPECT_EQ(Index(a), 3u);
    EXPECT_EQ(Index(b), 5u);
    // Index 7 is new and in its first generation, so the whole id equals the index.
    EXPECT_EQ(c, 7u);
    EXPECT_NE(a, ids[3]);
    EXPECT_NE(b, ids[5]);
    EXPECT_TRUE(hub.IsAlive(a));
    EXPECT_FALSE(hub.IsAlive(ids[3]));
}

TEST(EntityHub, StaleIdNeverActsOnTheReusedEntity) {
    EEntityHub hub;
    const uint32_t old = hub.CreateEntity();
    hub.FAdd<Pos>(old, Pos{1, 2});
    hub.DestroyEntity(old);
    const uint32_t fresh = hub.CreateEntity();
    // The rest of the test proves something only if both ids share one index.
    ASSERT_EQ(Index(fresh), Index(old));
    hub.FAdd<Pos>(fresh, Pos{7, 8});

    EXPECT_EQ(hub.FGet<Pos>(old), nullptr);
    // The new entity has an EParent of its own, so null here shows that the generation is compared
    // too, not just the index.
    EXPECT_EQ(hub.FGet<EParent>(old), nullptr);
    EXPECT_FALSE(hub.FRemove<Pos>(old));
    hub.DestroyEntity(old);  // stale: no effect
    EXPECT_TRUE(hub.IsAlive(fresh));
    ASSERT_NE(hub.FGet<Pos>(fresh), nullptr);
    EXPECT_EQ(hub.FGet<Pos>(fresh)->x, 7);
    {
        CapturedLog log;
        EXPECT_EQ(hub.FAdd<Tag>(old), nullptr);
        EXPECT_TRUE(log.Contains("does not exist"));
    }
    EXPECT_FALSE(hub.Has<Tag>(fresh));
}

TEST(EntityHub, DestroyingTwiceChangesNothing) {
    EEntityHub hub;
    const uint32_t e = hub.CreateEntity();
    hub.DestroyEntity(e);
    hub.DestroyEntity(e);
    // Had the second destroy freed index 0 again, a and b would both get it.
    const uint32_t a = hub.CreateEntity(), b = hub.CreateEntity();
    EXPECT_EQ(Index(a), 0u);
    EXPECT_EQ(b, 1u);  // the index was freed once only
}

TEST(EntityHub, ParentAndDepthOfNewEntities) {
    EEntityHub hub;
    const uint32_t root = hub.CreateEntity();
    // SetParent changes hub state, not an entity: it sets the parent for entities created from now
    // on, until the next call. -1 means none.
    hub.SetParent(int(root));
    const uint32_t child = hub.CreateEntity();
    hub.SetParent(int(child));
    const uint32_t grandchild = hub.CreateEntity();
    hub.SetParent(-1);
    const uint32_t other = hub.CreateEntity();
    // ASSERT_NE returns from the lambda alone, so a failed check does not stop the later ones.
    auto check = [&](uint32_t e, int parent, int depth) {
        const EParent* p = hub.FGet<EParent>(e);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->parent, parent);
        EXPECT_EQ(p->depth, depth);
        EXPECT_EQ(p->order, -1.0f);
    };
    check(root, -1, 0);
    check(child, int(root), 1);
    check(grandchild, int(child), 2);
    check(other, -1, 0);
    // Children keep naming a destroyed parent.
    hub.DestroyEntity(root);
    check(child, int(root), 1);
}

std::vector<std::string> g_calls;
EEntityHub* g_hub = nullptr;

void PosDestroyed(uint32_t e) {
    // Every component is still there while callbacks run.
    g_calls.push_back("pos" + std::string(g_hub->Has<Tag>(e) ? "+tag" : "") +
                      std::string(g_hub->Has<Pos>(e) ? "+pos" : ""));
}
void TagDestroyed(uint32_t e) {
    g_calls.push_back("tag" + std::string(g_hub->Has<Pos>(e) ? "+pos" : ""));
    // A destroy callback that destroys its entity again does nothing twice.
    g_hub->DestroyEntity(e);
}
void PosCreated(uint32_t) { g_calls.push_back("create"); }

TEST(EntityHub, CallbacksRunBeforeRemovalHighestTypeFirst) {
    EEntityHub hub;
    g_hub = &hub;
    g_calls.clear();
    hub.OnDestroy<Pos>(PosDestroyed);
    hub.OnDestroy<Tag>(TagDestroyed);
    const uint32_t e = hub.CreateEntity();
    hub.FAdd<Pos>(e);
    hub.FAdd<Tag>(e);
    // Callbacks run from the highest type index down. Which of the two types is higher is not
    // fixed, so the test asks the hub.
    const bool posFirst = EEntityHub::TypeIndex<Pos>() > EEntityHub::TypeIndex<Tag>();
    hub.DestroyEntity(e);
    // With Tag higher, TagDestroyed runs first and still sees Pos. PosDestroyed then sees both,
    // since nothing is removed until the callbacks are done.
    std::vector<std::string> expected = {"tag+pos", "pos+tag+pos"};
    if (posFirst)
        expected = {"pos+tag+pos", "tag+pos"};
    EXPECT_EQ(g_calls, expected);
    EXPECT_FALSE(hub.Has<Pos>(e));
    EXPECT_FALSE(hub.Has<EParent>(e));
    EXPECT_TRUE(hub.IsFreeIndex(Index(e)));
    hub.OnDestroy<Tag>(nullptr);
    hub.OnDestroy<Pos>(nullptr);
}

TEST(EntityHub, AssignOrReplaceAndRemoveCallbacks) {
    EEntityHub hub;
    g_hub = &hub;
    g_calls.clear();
    hub.OnCreate<Pos>(PosCreated);
    hub.OnDestroy<Pos>(PosDestroyed);
    const uint32_t e = hub.CreateEntity();
    hub.FAssignOrReplace<Pos>(e, 1, 2);
    hub.FAssignOrReplace<Pos>(e, 3, 4);
    EXPECT_EQ(hub.FGet<Pos>(e)->x, 3);
    EXPECT_TRUE(hub.FRemove<Pos>(e));
    EXPECT_TRUE(hub.IsAlive(e));
    // The first assign creates and the second overwrites in place without a callback. The removal
    // reports "pos+pos" because Pos is still there while its callback runs, and no Tag was added.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"create", "pos+pos"}));
    {
        CapturedLog log;
        hub.FAdd<Pos>(e);
        EXPECT_EQ(hub.FAdd<Pos>(e), nullptr);
        EXPECT_TRUE(log.Contains("already has one"));
    }
    hub.OnCreate<Pos>(nullptr);
    hub.OnDestroy<Pos>(nullptr);
}

TEST(EntityHub, RemovalMovesTheLastHolderForward) {
    EEntityHub hub;
    uint32_t e[3];
    for (auto& x : e) {
        x = hub.CreateEntity();
        hub.FAdd<Pos>(x, int(x), 0);
    }
    // Removal fills the gap with the last holder: e0, e1, e2 becomes e2, e1. Reading x through
    // e[2] afterwards shows that the data moved along with the entity.
    hub.FRemove<Pos>(e[0]);
    auto& pool = hub.assure<Pos>();
    EXPECT_EQ(pool.Entities(), (std::vector<uint32_t>{e[2], e[1]}));
    EXPECT_EQ(pool.Get(e[2]).x, int(e[2]));
}

TEST(EntityHub, TypeNamesAndOwnerRecords) {
    EEntityHub hub;
    const uint32_t e = hub.CreateEntity();
    const size_t parentSlot = EEntityHub::TypeIndex<EParent>();
    // Names are in the Itanium ABI's mangled form, the length before the identifier: EParent has 7
    // letters, EComponents 11.
    EXPECT_EQ(hub.TypeName(parentSlot), "7EParent");
    EXPECT_EQ(hub.GetComponent(e, 3), nullptr);
    // The test compares this pointer and does not follow it, so no real object is needed.
    EComponent* owner = reinterpret_cast<EComponent*>(0x1000);
    EXPECT_EQ(hub.AddComponent(e, 3, owner), owner);
    EXPECT_EQ(hub.GetComponent(e, 3), owner);
    EXPECT_EQ(hub.GetComponent(e, 4), nullptr);
    EXPECT_EQ(hub.TypeName(EEntityHub::TypeIndex<EComponents>()), "11EComponents");
}

TEST(EntityHub, IdSpaceExhaustionIsRefused) {
    EEntityHub hub;
    for (uint32_t i = 0; i < kEntityIndexCount; ++i)
        ASSERT_NE(hub.CreateEntity(), kNoEntity);
    CapturedLog log;
    EXPECT_EQ(hub.CreateEntity(), kNoEntity);
    EXPECT_TRUE(log.Contains("too many entities"));
    EXPECT_FALSE(hub.IsAlive(kNoEntity));
    // A new id equals its index, so 5 names a live entity here. Freeing it shows that the refused
    // creation left the hub usable.
    hub.DestroyEntity(5);
    EXPECT_EQ(Index(hub.CreateEntity()), 5u);
}

TEST(EntityHub, IndexIsRetiredWhenItsGenerationsRunOut) {
    EEntityHub hub;
    uint32_t e = hub.CreateEntity();
    // 0x7FF rounds destroy and recreate index 0. The destroy after the loop uses up its last
    // generation, so the next entity gets index 1.
    for (int i = 0; i < 0x7FF; ++i) {
        ASSERT_EQ(Index(e), 0u);
        // Ids are held as int where -1 is none: never negative.
        ASSERT_GE(static_cast<int>(e), 0);
        hub.DestroyEntity(e);
        e = hub.CreateEntity();
    }
    hub.DestroyEntity(e);
    EXPECT_EQ(hub.CreateEntity(), 1u);
}

TEST(IntegerSets, SparseIntegerSet) {
    SparseIntegerSet s;
    // All bits set is the answer of an empty set.
    EXPECT_EQ(s.Pop(), 0xFFFFFFFFu);
    // Insert tells whether the value was there before: false for the first 7, true for the second.
    EXPECT_FALSE(s.Insert(7));
    EXPECT_EQ(s.Capacity(), 12u);
    EXPECT_TRUE(s.Insert(7));
    EXPECT_EQ(s.Count(), 1u);
    struct Case {
        uint32_t x, capacity;
    };
    // The expected capacities follow (x + 1) * 3 / 2, rounded down: 0 gives 1, 2 gives 4, 7 gives
    // 12, 9 gives 15.
    for (Case c : {Case{0, 1}, Case{2, 4}, Case{9, 15}}) {
        SparseIntegerSet t;
        t.Insert(c.x);
        EXPECT_EQ(t.Capacity(), c.capacity) << c.x;
    }
    s.Insert(3);
    s.Insert(5);
    EXPECT_TRUE(s.Delete(7));
    EXPECT_FALSE(s.Delete(7));
    // 100 lies beyond the capacity of 12 and must read as absent.
    EXPECT_FALSE(s.Delete(100));
    EXPECT_EQ(s.Pop(), 3u);  // 5 moved into 7's place
    EXPECT_EQ(s.Pop(), 5u);
    EXPECT_TRUE(s.IsEmpty());
}

TEST(IntegerSets, DenseIntegerSet) {
    DenseIntegerSet s;
    EXPECT_FALSE(s.Delete(3));
    EXPECT_FALSE(s.Insert(20));
    // The same growth as in the sparse set: 21 * 3 / 2 is 31.
    EXPECT_EQ(s.Capacity(), 31u);
    EXPECT_TRUE(s.Insert(20));
    EXPECT_FALSE(s.Contains(19));
    EXPECT_TRUE(s.Delete(20));
    EXPECT_FALSE(s.Delete(20));
}

}  // namespace
