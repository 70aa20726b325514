/*
 * Checks a hash table whose buckets hold one entry in place and chain further ones through nodes
 * from a pool. The tests pick integer keys by their remainder modulo the bucket count, 31 at
 * first, to force or avoid collisions. They then watch where entries land, when the table grows
 * and how much the pool has allocated. The last test drives the pool on its own.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/dictionary.h"

namespace {

using IntMap = Dictionary<int, int>;

std::vector<std::pair<int, int>> Entries(const IntMap& m) {
    std::vector<std::pair<int, int>> out;
    m.ForEach([&](int k, int v) { out.emplace_back(k, v); });
    return out;
}

TEST(Dictionary, KeysInEmptySlotsStayInline) {
    IntMap m;
    EXPECT_EQ(m.BucketCount(), 31u);
    for (int k = 0; k < 31; ++k)
        m.Set(k, k * 10);
    EXPECT_EQ(m.Count(), 31u);
    EXPECT_EQ(m.PoolBlockCapacity(), 0u);  // no pool was needed
    for (int k = 0; k < 31; ++k)
        EXPECT_TRUE(m.IsInline(k));
}

TEST(Dictionary, CollisionsChainFirstInsertedFirstThenNewest) {
    IntMap m;
    // 5, 36 and 67 all leave 5 modulo 31. The first stays in the bucket and each later one is
    // linked right behind it, so the visiting order is 5, 67, 36.
    m.Set(5, 1);
    m.Set(36, 2);
    m.Set(67, 3);
    EXPECT_TRUE(m.IsInline(5));
    EXPECT_FALSE(m.IsInline(36));
    EXPECT_EQ(Entries(m), (std::vector<std::pair<int, int>>{{5, 1}, {67, 3}, {36, 2}}));
    EXPECT_EQ(*m.TryGetValue(36), 2);
    // 98 falls into the same bucket, so the whole chain is searched before null is returned.
    EXPECT_EQ(m.TryGetValue(98), nullptr);
}

TEST(Dictionary, GrowsOnlyWhenANewKeyHitsAnOccupiedBucket) {
    IntMap m;
    for (int k = 0; k < 31; ++k)
        m.Set(k, k);
    m.Set(31, 0);  // bucket 0 is occupied and count == 31
    EXPECT_EQ(m.BucketCount(), 67u);
    EXPECT_EQ(m.Count(), 32u);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(*m.TryGetValue(k), k == 31 ? 0 : k);

    IntMap n;
    for (int k = 0; k < 31; ++k)
        n.Set(k * 31, k);             // all in bucket 0
    EXPECT_EQ(n.BucketCount(), 31u);  // grew only at count >= buckets
    // 961 is again bucket 0, but now 31 entries are stored, so this insertion grows the table.
    n.Set(31 * 31, 0);
    EXPECT_EQ(n.BucketCount(), 67u);
}

TEST(Dictionary, BucketCountSequence) {
    IntMap m;
    std::vector<uint64_t> seen{m.BucketCount()};
    int k = 0;
    for (; seen.size() < 10; ++k) {
        m.Set(k, k);
        if (m.BucketCount() != seen.back())
            seen.push_back(m.BucketCount());
    }
    EXPECT_EQ(seen, (std::vector<uint64_t>{31, 67, 137, 277, 557, 1117, 2237, 4481, 8963, 17929}));
    // Samples every 997th key to check that entries are still found after nine growths.
    for (int i = 0; i < k; i += 997)
        EXPECT_EQ(*m.TryGetValue(i), i);
}

TEST(Dictionary, NegativeKeyUsesItsUnsignedHash) {
    IntMap m;
    m.Set(-1, 9);
    m.Set(15, 4);  // same bucket: 2^64-1 mod 31 == 15
    EXPECT_TRUE(m.IsInline(-1));
    EXPECT_FALSE(m.IsInline(15));
    EXPECT_EQ(*m.TryGetValue(-1), 9);
    EXPECT_EQ(*m.TryGetValue(15), 4);
}

TEST(Dictionary, GetOrCreateAndSet) {
    IntMap m;
    // Reading a missing key through the brackets inserts it with the value 0.
    EXPECT_EQ(m[4], 0);
    EXPECT_EQ(m.Count(), 1u);
    m[4] = 8;
    EXPECT_EQ(m[4], 8);
    EXPECT_EQ(m.Count(), 1u);
    m.Set(4, 9);
    EXPECT_EQ(m.Count(), 1u);
    EXPECT_EQ(*m.TryGetValue(4), 9);
}

TEST(Dictionary, ClearReusesFreedNodes) {
    IntMap m;
    // All twenty keys leave 3 modulo 31, so one sits in the bucket and nineteen take pool nodes.
    for (int i = 0; i < 20; ++i)
        m.Set(3 + 31 * i, i);
    const uint64_t block = m.PoolBlockCapacity();
    m.Clear();
    EXPECT_EQ(m.Count(), 0u);
    EXPECT_EQ(m.TryGetValue(3), nullptr);
    for (int i = 0; i < 20; ++i)
        m.Set(3 + 31 * i, i);
    // Nineteen new nodes on top of the first nineteen would not fit a block of 32, so an unchanged
    // capacity shows reuse.
    EXPECT_EQ(m.PoolBlockCapacity(), block);
    EXPECT_EQ(*m.TryGetValue(3 + 31 * 19), 19);
}

TEST(Dictionary, PoolBlocksDouble) {
    struct Node {
        Node* next;
    };
    ObjectPool<Node> pool;
    std::vector<uint64_t> caps{pool.BlockCapacity()};
    // 224 nodes use up the first three blocks, and one more opens the block of 256.
    for (int i = 0; i < 32 + 64 + 128 + 1; ++i) {
        pool.Take();
        if (pool.BlockCapacity() != caps.back())
            caps.push_back(pool.BlockCapacity());
    }
    EXPECT_EQ(caps, (std::vector<uint64_t>{32, 64, 128, 256}));
    EXPECT_THROW(ObjectPool<Node>::_Node(0), std::invalid_argument);
}

}  // namespace
