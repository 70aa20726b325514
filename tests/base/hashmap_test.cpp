/*
 * Exercises the chained hash maps and the string and integer hashes beneath them. The tests pick
 * keys that differ by multiples of the bucket count, so that they collide on purpose, then check
 * sizes, iteration order, lookups and removals. Iteration order serves as the main probe: buckets
 * are visited in ascending order and a chain keeps insertion order, so a list of keys exposes the
 * inner structure. Each test builds its own maps; the one shared piece of state is the live-object
 * counter, which its test resets first.
 */
#include "base/hashmap.h"
#include "base/wxstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

// Lists the keys in iteration order, so one comparison checks both contents and order. decltype of
// a plain member access gives the declared type of first without a reference, which a vector needs
// for its elements.
template <class Map>
std::vector<decltype(std::declval<Map>().begin()->first)> keysOf(Map& m) {
    std::vector<decltype(std::declval<Map>().begin()->first)> out;
    for (auto& node : m)
        out.push_back(node.first);
    return out;
}

// Two 32-bit ints, object number first, like the data layer's object ids.
struct TestId {
    int number;
    int table;
    // Declaring constructors leaves this type without a default one, so a map cannot create such a
    // value by itself.
    TestId(int n, int t) : number(n), table(t) {}
    TestId(const TestId& o) : number(o.number), table(o.table) {}
    TestId& operator=(const TestId& o) = default;
    bool operator==(const TestId& o) const { return number == o.number && table == o.table; }
};

// Counts the objects that exist: both constructors add one and the destructor takes one off.
// Assignment creates no object, so the defaulted operator leaves the count alone.
struct Tracked {
    static int live;
    int v = 0;
    Tracked() { ++live; }
    Tracked(const Tracked& o) : v(o.v) { ++live; }
    Tracked& operator=(const Tracked&) = default;
    ~Tracked() { --live; }
};
int Tracked::live = 0;

// Keys that compare equal without being ==: hashes the absolute value.
struct AbsKey {
    int v;
};
// The static equal replaces ==, which AbsKey does not have. Keys that are equal must hash alike,
// so both functions use the absolute value: 4 and -4 hash to 4.
struct AbsHash {
    uint64_t operator()(const AbsKey& k) const { return static_cast<uint64_t>(k.v < 0 ? -k.v : k.v); }
    static bool equal(const AbsKey& a, const AbsKey& b) { return (a.v < 0 ? -a.v : a.v) == (b.v < 0 ? -b.v : b.v); }
};

}  // namespace

TEST(StringHash, KnownValues) {
    struct Case {
        const char* bytes;
        const wchar_t* units;
        uint64_t h;
    };
    const Case cases[] = {
        {"", L"", 0},
        {"abc", L"abc", 0x006CF406B6071F5BULL},
    };
    // Narrow and wide forms of the same ASCII text must hash alike. wxStringHash is the low half
    // of the 64-bit value: 0x006CF406B6071F5B is cut to 0xB6071F5B.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(brnStringHash64(c.bytes), c.h);
        EXPECT_EQ(brnStringHash64(std::string(c.bytes)), c.h);
        EXPECT_EQ(brnStringHash64(c.units), c.h);
        EXPECT_EQ(brnStringHash64(wxString(c.units)), c.h);
        EXPECT_EQ(wxStringHash(c.bytes), static_cast<unsigned int>(c.h));
        EXPECT_EQ(wxStringHash(std::string(c.bytes)), static_cast<unsigned int>(c.h));
        EXPECT_EQ(wxStringHash(c.units), static_cast<unsigned int>(c.h));
        EXPECT_EQ(wxStringHash(std::wstring(c.units)), static_cast<unsigned int>(c.h));
    }
    EXPECT_EQ(wxStringHash("abc"), 0xB6071F5Bu);
}

TEST(StringHash, HighBytesCountAsNegativeUnits) {
    // UTF-8 of U+00E9 is C3 A9; as signed bytes these are -61 and -87, so the
    // byte hash equals the hash of the wide units -61, -87 and differs from a
    // hash of the code point or of unsigned bytes.
    const char utf8[] = "\xC3\xA9";
    // The arrays are built unit by unit, so they need their own terminating 0.
    const wchar_t negativeUnits[] = {static_cast<wchar_t>(-61), static_cast<wchar_t>(-87), 0};
    const wchar_t unsignedUnits[] = {0xC3, 0xA9, 0};
    EXPECT_EQ(brnStringHash64(utf8), brnStringHash64(negativeUnits));
    EXPECT_NE(brnStringHash64(utf8), brnStringHash64(unsignedUnits));
    EXPECT_NE(brnStringHash64(utf8), brnStringHash64(L"\u00e9"));
}

TEST(StringHash, StopsAtFirstTerminatorAndNullIsEmpty) {
    // The explicit length of 5 keeps the zero inside the string, yet the hash reads just "ab". The
    // casts below choose between the narrow and wide overloads, which a bare nullptr could not do.
    EXPECT_EQ(brnStringHash64(std::string("ab\0cd", 5)), brnStringHash64("ab"));
    EXPECT_EQ(brnStringHash64(std::wstring(L"ab\0cd", 5)), brnStringHash64(L"ab"));
    EXPECT_EQ(wxStringHash(static_cast<const char*>(nullptr)), 0u);
    EXPECT_EQ(wxStringHash(static_cast<const wchar_t*>(nullptr)), 0u);
}

TEST(StringHash, EqualityAndIntegerHelpers) {
    EXPECT_TRUE(wxStringEqual(std::wstring(L"ab"), std::wstring(L"ab")));
    // Equality looks at the full length, unlike the hash: "ab" and "ab" with a trailing zero share
    // a hash but are not equal. In the same way null and "" both hash to 0 but differ here.
    EXPECT_FALSE(wxStringEqual(std::wstring(L"ab"), std::wstring(L"ab\0", 3)));
    EXPECT_FALSE(wxStringEqual(std::wstring(L"ab"), std::wstring(L"aB")));
    EXPECT_TRUE(wxStringEqual("x", "x"));
    EXPECT_FALSE(wxStringEqual("x", "y"));
    EXPECT_TRUE(wxStringEqual(static_cast<const char*>(nullptr), nullptr));
    EXPECT_FALSE(wxStringEqual("", nullptr));
    EXPECT_EQ(wxIntegerHash(-1), 0xFFFFFFFFu);
    EXPECT_EQ(wxIntegerHash(42), 42u);
    EXPECT_TRUE(wxIntegerEqual(7, 7));
    EXPECT_FALSE(wxIntegerEqual(7, -7));
}

TEST(HashMap, BucketOfIntegerLikeKeys) {
    HashMap<int, int> ints(128);
    HashMap<short, int, IntegerHash<short>> shorts(128);
    HashMap<long long, int, IntegerHash<long long>> longs(4096);
    // The bucket is the 32-bit hash modulo the bucket count: 200 - 128 = 72.
    EXPECT_EQ(ints.bucketOf(200), 72u);
    EXPECT_EQ(ints.bucketOf(-1), 127u);  // 0xFFFFFFFF mod 128
    EXPECT_EQ(shorts.bucketOf(static_cast<short>(-1)), 127u);
    EXPECT_EQ(longs.bucketOf(0x100000005LL), 5u);  // cut to 32 bits first
    HashMap<int, int, KeyHash<int>> keyHashed(1024);
    EXPECT_EQ(keyHashed.bucketOf(1030), 6u);
}

TEST(HashMap, SubscriptInsertsZeroOnceAndKeepsReference) {
    HashMap<int, int> m(128);
    EXPECT_EQ(m.size(), 0u);
    int& a = m[42];
    EXPECT_EQ(a, 0);
    EXPECT_EQ(m.size(), 1u);
    a = 7;
    int& b = m[42];
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(m.size(), 1u);
    // Other inserts never move existing nodes.
    for (int i = 0; i < 1000; ++i)
        m[i * 128 + 42];
    // The loop's keys all fall in bucket 42, and i = 0 is key 42 itself. The first node therefore
    // sits at the head of a chain of 1,000 and must keep its address and its value.
    EXPECT_EQ(&m[42], &a);
    EXPECT_EQ(m[42], 7);
}

TEST(HashMap, IterationIsByBucketThenInsertionOrder) {
    struct Case {
        std::vector<int> inserted;
        std::vector<int> visited;
    };
    // With 128 buckets, 3 and 131 share bucket 3 and 200 falls in 72, so 200 comes last although
    // it went in first. In the fourth case -1, 127 and 255 share bucket 127 and follow 0 in the
    // order they were added.
    const Case cases[] = {
        {{200, 3, 131}, {3, 131, 200}},
        {{133, 5}, {133, 5}},
        {{5, 133}, {5, 133}},
        {{-1, 0, 127, 255}, {0, -1, 127, 255}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        HashMap<int, int> m(128);
        for (int k : c.inserted)
            m.put(k, k * 2);
        EXPECT_EQ(keysOf(m), c.visited);
        EXPECT_EQ(m.size(), c.inserted.size());
    }
}

TEST(HashMap, PutReplacesOrAppends) {
    HashMap<int, int> m(16);
    m.put(1, 10);
    m.put(17, 170);
    // 1 and 17 share bucket 1 of 16. The second put of key 1 changes the value in place, so the
    // key stays ahead of 17 and the size stays 2.
    m.put(1, 11);
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(keysOf(m), (std::vector<int>{1, 17}));
    EXPECT_EQ(m[1], 11);
    EXPECT_EQ(m[17], 170);
}

TEST(HashMap, FindGivesBucketAndNodeOrEnd) {
    HashMap<int, int> m(128);
    m.put(5, 50);
    m.put(133, 1330);
    auto it = m.find(133);
    ASSERT_NE(it, m.end());
    EXPECT_EQ(it.bucketIndex(), 5u);
    EXPECT_EQ(it->second, 1330);
    // 261 is 2 * 128 + 5, so the search walks the chain holding 5 and 133 to its end without a
    // match. The end iterator is recognisable by a bucket index equal to the bucket count and a
    // null node.
    auto missing = m.find(261);
    EXPECT_EQ(missing, m.end());
    EXPECT_EQ(missing.bucketIndex(), 128u);
    EXPECT_EQ(missing.node(), nullptr);
    const HashMap<int, int>& cm = m;
    EXPECT_EQ(cm.find(5)->second, 50);
    EXPECT_EQ(cm.find(6), cm.end());
}

TEST(HashMap, RemoveHeadMiddleTailAndAbsent) {
    struct Case {
        int removed;
        std::vector<int> left;
    };
    // 1, 129 and 257 share bucket 1 in insertion order.
    const Case cases[] = {
        {1, {129, 257, 2}}, {129, {1, 257, 2}}, {257, {1, 129, 2}}, {2, {1, 129, 257}}, {385, {1, 129, 257, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        HashMap<int, int> m(128);
        for (int k : {1, 129, 257, 2})
            m.put(k, k);
        // 385 is 3 * 128 + 1, so removing it walks the whole chain of bucket 1 and must change
        // nothing. 2 is alone in its bucket. The lookups afterwards show that the neighbours of a
        // removed node are still linked.
        m.remove(c.removed);
        EXPECT_EQ(keysOf(m), c.left);
        EXPECT_EQ(m.size(), c.left.size());
        for (int k : c.left)
            EXPECT_NE(m.find(k), m.end());
    }
}

TEST(HashMap, GetLeavesOutputAloneWhenAbsent) {
    HashMap<int, int> m(128);
    m.put(3, 30);
    // The value -99 is not in the map, so an output that was written in spite of the miss would
    // show.
    int out = -99;
    EXPECT_FALSE(m.get(4, &out));
    EXPECT_EQ(out, -99);
    EXPECT_TRUE(m.get(3, &out));
    EXPECT_EQ(out, 30);
    // Given a pointer to a pointer, get hands out the address of the stored value instead of a
    // copy, so writing through it changes the map.
    int* where = nullptr;
    EXPECT_FALSE(m.get(4, &where));
    EXPECT_EQ(where, nullptr);
    ASSERT_TRUE(m.get(3, &where));
    *where = 31;
    EXPECT_EQ(m[3], 31);
}

TEST(HashMap, PointerKeysHashByAddress) {
    int objects[4];
    HashMap<int*, int*, PointerHash<int*>> m(4096);
    for (int& o : objects)
        m.put(&o, &o);
    for (int& o : objects) {
        auto it = m.find(&o);
        ASSERT_NE(it, m.end());
        EXPECT_EQ(it.bucketIndex(), reinterpret_cast<uintptr_t>(&o) % 4096);
        EXPECT_EQ(it->second, &o);
    }
    // A const char* key in a plain HashMap is hashed by its address, not by its characters. Lookup
    // by text is what StringHashMap is for.
    HashMap<const char*, int> byDefault(64);
    const char* p = "x";
    EXPECT_EQ(byDefault.bucketOf(p), reinterpret_cast<uintptr_t>(p) % 64);
}

TEST(HashMap, IdKeysHashByNumberPlusTable) {
    HashMap<TestId, int, TIdHash> m(128);
    // 5 + 3 = 8, and -1 + -1 wraps to 0xFFFFFFFE, whose remainder by 128 is 126. Because the sum
    // ignores order, {3, 5} also lands in bucket 8 and must be told apart by ==.
    EXPECT_EQ((m.bucketOf(TestId{5, 3})), 8u);
    EXPECT_EQ((m.bucketOf(TestId{-1, -1})), 126u);  // 0xFFFFFFFE mod 128
    m[TestId{5, 3}] = 1;
    m[TestId{3, 5}] = 2;  // same bucket, different id
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ((m[TestId{5, 3}]), 1);
    EXPECT_EQ((m[TestId{3, 5}]), 2);
    // Just bucketOf is used here. Members of a class template are compiled when used, so a value
    // type without a default constructor is no obstacle.
    HashMap<TestId, TestId> byDefault(128);
    EXPECT_EQ((byDefault.bucketOf(TestId{5, 3})), 8u);
}

TEST(HashMap, FunctorEqualityIsUsedWhenGiven) {
    HashMap<AbsKey, int, AbsHash> m(16);
    m[AbsKey{4}] = 1;
    // The key -4 equals 4 under AbsHash, so this finds the existing entry and raises its value to
    // 2 instead of inserting.
    m[AbsKey{-4}] += 1;
    EXPECT_EQ(m.size(), 1u);
    EXPECT_EQ(m[AbsKey{4}], 2);
}

TEST(HashMap, DestructorAndClearFreeEveryValue) {
    // The counter is static and would carry over anything left from earlier use.
    Tracked::live = 0;
    {
        // The inner scope makes the destructor run before the last check. 20 keys in 8 buckets
        // give chains of two or three nodes, so freeing just the heads would leave a count above
        // zero.
        HashMap<int, Tracked> m(8);
        for (int i = 0; i < 20; ++i)
            m[i].v = i;
        EXPECT_EQ(Tracked::live, 20);
        m.remove(3);
        EXPECT_EQ(Tracked::live, 19);
        m.clear();
        EXPECT_EQ(Tracked::live, 0);
        EXPECT_EQ(m.size(), 0u);
        EXPECT_EQ(m.begin(), m.end());
        // This also leaves one value in the map, so that the destructor has something to free.
        m[1].v = 5;  // usable after clear
        EXPECT_EQ(keysOf(m), std::vector<int>{1});
    }
    EXPECT_EQ(Tracked::live, 0);
}

TEST(HashMap, BucketCountBelowOneStillWorks) {
    // A count below one is raised to one, so both keys share a single chain and come out in
    // insertion order.
    for (int count : {0, -5}) {
        HashMap<int, int> m(count);
        EXPECT_EQ(m.GetBucketCount(), 1);
        m.put(10, 1);
        m.put(-10, 2);
        EXPECT_EQ(keysOf(m), (std::vector<int>{10, -10}));
    }
}

// A map that never had an entry has no buckets yet: every operation still
// answers as for an empty map, and the first entry makes them.
TEST(HashMap, UntouchedMapAnswersEveryOperation) {
    HashMap<int, int> m(128);
    // The const reference views the same map, so it also sees the entry put in later.
    const auto& cm = m;
    int out = 7;
    EXPECT_EQ(m.GetBucketCount(), 128);
    EXPECT_TRUE(m.empty());
    EXPECT_TRUE(m.begin() == m.end());
    EXPECT_TRUE(cm.begin() == cm.end());
    EXPECT_TRUE(m.find(3) == m.end());
    EXPECT_FALSE(cm.get(3, &out));
    EXPECT_EQ(out, 7);
    m.remove(3);
    m.clear();
    EXPECT_EQ(m.size(), 0u);
    EXPECT_TRUE(keysOf(m).empty());
    m.put(3, 4);
    EXPECT_TRUE(cm.get(3, &out));
    EXPECT_EQ(out, 4);
    EXPECT_EQ(keysOf(m), std::vector<int>{3});

    StringHashMap<std::string, int> s(128);
    EXPECT_TRUE(s.find("abc") == s.end());
    EXPECT_FALSE(s.get("abc", &out));
    EXPECT_EQ(s["abc"], 0);
    EXPECT_TRUE(s.get("abc", &out));
}

TEST(StringHashMap, AbcFallsInBucket91ForBothKeyKinds) {
    StringHashMap<std::string, int> bytes(128);
    StringHashMap<wxString, int> wide(128);
    // The low byte of the hash of "abc" is 0x5B, and 0x006CF406B6071F5B modulo 128 is 0x5B, or 91.
    EXPECT_EQ(bytes.bucketOf("abc"), 91u);
    EXPECT_EQ(wide.bucketOf(wxString(L"abc")), 91u);
    bytes["abc"] = 1;
    wide[L"abc"] = 1;
    EXPECT_EQ(bytes.find("abc").bucketIndex(), 91u);
    EXPECT_EQ(wide.find(L"abc").bucketIndex(), 91u);
}

TEST(StringHashMap, CStringLookupComparesWholeLength) {
    StringHashMap<std::string, int> m(128);
    // The hash stops at the zero, so this key shares a bucket with "ab". The lookup compares all
    // four characters, so the two remain separate entries.
    const std::string withNul("ab\0c", 4);
    m.put(withNul, 1);  // hashes like "ab"
    EXPECT_EQ(m.find("ab"), m.end());
    m.put("ab", 2);
    EXPECT_EQ(m.size(), 2u);
    ASSERT_NE(m.find("ab"), m.end());
    EXPECT_EQ(m.find("ab")->second, 2);
    EXPECT_EQ(m.find(withNul)->second, 1);
    EXPECT_EQ(m.find("abc"), m.end());
    EXPECT_EQ(m.find("a"), m.end());
    EXPECT_EQ(m.find(static_cast<const char*>(nullptr)), m.end());
}

TEST(StringHashMap, GetByKeyOrCString) {
    StringHashMap<wxString, wxString> m(16);
    m[L"path/a.png"] = L"0001";
    // The narrow bytes are UTF-8, and the key must later be found by the same text written in wide
    // characters.
    m.put(wxString("\xC3\xA9t\xC3\xA9"), L"0002");
    wxString out = L"untouched";
    EXPECT_FALSE(m.get(L"path/b.png", &out));
    EXPECT_EQ(out, L"untouched");
    EXPECT_TRUE(m.get(L"path/a.png", &out));
    EXPECT_EQ(out, L"0001");
    EXPECT_TRUE(m.get(wxString(L"\u00e9t\u00e9"), &out));
    EXPECT_EQ(out, L"0002");
    wxString* where = nullptr;
    ASSERT_TRUE(m.get(L"path/a.png", &where));
    *where = L"0003";
    EXPECT_EQ(m[L"path/a.png"], L"0003");
    const auto& cm = m;
    EXPECT_TRUE(cm.get(L"path/a.png", &out));
    EXPECT_FALSE(cm.get(static_cast<const wchar_t*>(nullptr), &out));
}

TEST(StringHashMap, RemoveAndIterate) {
    StringHashMap<std::string, int> m(1);  // a single chain keeps insertion order
    for (const char* k : {"one", "two", "three"})
        m[k] = static_cast<int>(std::string(k).size());
    m.remove("missing");
    EXPECT_EQ(m.size(), 3u);
    m.remove("one");
    EXPECT_EQ(keysOf(m), (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(m.size(), 2u);
    int sum = 0;
    // The cast selects the const iterators. After "one" is gone the stored lengths are 3 and 5,
    // which add up to 8.
    for (const auto& node : static_cast<const StringHashMap<std::string, int>&>(m))
        sum += node.second;
    EXPECT_EQ(sum, 8);
}

TEST(StringHashMap, PointerValuesDefaultToNull) {
    StringHashMap<std::string, int (*)(int)> m(1024);
    EXPECT_EQ(m["f"], nullptr);
    EXPECT_EQ(m.size(), 1u);
    int (*fn)(int) = nullptr;
    // The result of get tells that the key exists, even though the stored pointer is null; the
    // output alone could not distinguish that from a missing key.
    EXPECT_TRUE(m.get("f", &fn));
    EXPECT_EQ(fn, nullptr);
}
