#include "data/objectslab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testschema.h"

using namespace ts;

namespace {

// Every place is handed out once; the slab goes with its last user, the
// creator's use and the places' objects ending in any order.
TEST(ObjectSlab, HandsOutEachPlaceOnceAndGoesWithItsLastUser) {
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst);
        const size_t before = TObjectSlab::Live();
        TObjectSlab* slab = TObjectSlab::Create(40, 3);
        ASSERT_NE(slab, nullptr);
        EXPECT_EQ(slab->PlaceSize(), 48u);  // rounded up to the alignment
        EXPECT_EQ(TObjectSlab::Live(), before + 1);
        std::set<void*> places;
        for (int i = 0; i < 3; ++i) {
            void* p = slab->Take();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % TObjectSlab::kPlaceAlign, 0u);
            std::memset(p, 0xab, slab->PlaceSize());
            places.insert(p);
        }
        EXPECT_EQ(places.size(), 3u);
        EXPECT_TRUE(slab->Full());
        EXPECT_EQ(slab->Take(), nullptr);
        if (closeFirst)
            slab->Close();
        for (void* p : places) {
            EXPECT_EQ(TObjectSlab::Live(), before + 1);
            slab->Give(p);
        }
        if (!closeFirst) {
            EXPECT_EQ(TObjectSlab::Live(), before + 1);
            slab->Close();
        }
        EXPECT_EQ(TObjectSlab::Live(), before);
    }
    EXPECT_EQ(TObjectSlab::Create(40, 0), nullptr);
    EXPECT_EQ(TObjectSlab::Create(40, 2, 16, static_cast<size_t>(-1) / 2), nullptr);
    EXPECT_EQ(TObjectSlab::Create(static_cast<size_t>(-1) / 2, 4), nullptr);
    EXPECT_GE(TObjectSlab::PlacesPerSlab(TObjectSlab::kBytes * 2), 1u);
}

// Objects a load announced share slabs; removing some leaves the others
// whole, and an object a holder keeps outlives its database with its slab,
// which goes when the holder lets go.
TEST(ObjectSlab, LoadedObjectsShareSlabsAndMayOutliveTheirDatabase) {
    const size_t before = TObjectSlab::Live();
    TBrnObjRef kept;
    {
        auto db = std::make_unique<TTestBrennac>();
        TTable* scenes = nullptr;
        ASSERT_TRUE(db->GetTable(eScenes, &scenes));
        const size_t perSlab = TObjectSlab::PlacesPerSlab(TBrennacObject::AccessSize(scenes->GetTypeGroup()),
                                                          TBrennacObject::kObjectAlign, TBrennacObject::kColdBytes);
        const int count = static_cast<int>(perSlab) + 3;  // two slabs
        scenes->Reserve(static_cast<size_t>(count));
        std::vector<TBrennacObject*> made;
        for (int i = 0; i < count; ++i) {
            TBrennacObject* o = scenes->CreateObjectLoad(i, false);
            ASSERT_NE(o, nullptr);
            o->SetValue(SceneName, ("scene " + std::to_string(i)).c_str());
            o->SetValue(SceneInt, i);
            made.push_back(o);
        }
        EXPECT_EQ(TObjectSlab::Live(), before + 2);
        // Side by side, without their bookkeeping between them.
        const size_t place = TBrennacObject::AccessSize(scenes->GetTypeGroup());
        const size_t line = TBrennacObject::kObjectAlign;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(made[1]) - reinterpret_cast<uintptr_t>(made[0]),
                  (place + line - 1) / line * line);
        // Past the announced count objects take places of the table's pool.
        ASSERT_NE(scenes->CreateObjectLoad(count + 5, false), nullptr);
        scenes->NotifyNewId(count + 5);
        ASSERT_NE(scenes->CreateObject(nullptr, -1, true, false), nullptr);
        EXPECT_EQ(TObjectSlab::Live(), before + 2);

        for (int i = 0; i < count; i += 2)
            ASSERT_TRUE(scenes->RemoveObject(made[static_cast<size_t>(i)], true));
        for (int i = 1; i < count; i += 2) {
            const TBrennacObject* o = scenes->GetObject(TId(i, eScenes));
            ASSERT_EQ(o, made[static_cast<size_t>(i)]);
            EXPECT_EQ(o->GetInt(SceneInt), i);
            EXPECT_EQ(std::string(o->GetStrHolder(SceneName).mb_str()), "scene " + std::to_string(i));
        }
        kept = TBrnObjRef(made[1]);
    }
    // The database is gone; the kept object answers as a removed one.
    EXPECT_EQ(TObjectSlab::Live(), before + 1);
    ASSERT_NE(kept.GetObjectPointer(), nullptr);
    EXPECT_TRUE(kept.GetObjectPointer()->IsEmpty());
    kept = TBrnObjRef();
    EXPECT_EQ(TObjectSlab::Live(), before);
}

// A table cleared while it still has places left closes its slab: later
// objects take places of the table's pool, and no slab stays behind.
TEST(ObjectSlab, ClearedTableLetsItsSlabGo) {
    const size_t before = TObjectSlab::Live();
    TTestBrennac db;
    TTable* scenes = nullptr;
    ASSERT_TRUE(db.GetTable(eScenes, &scenes));
    scenes->Reserve(100);
    ASSERT_NE(scenes->CreateObjectLoad(0, false), nullptr);
    EXPECT_EQ(TObjectSlab::Live(), before + 1);
    scenes->Clear();
    EXPECT_EQ(TObjectSlab::Live(), before);
    ASSERT_NE(scenes->CreateObjectLoad(0, false), nullptr);
    EXPECT_EQ(TObjectSlab::Live(), before);
}

// Places with fronts: every place and every front is whole, aligned and
// apart from all others; the places lie side by side, and so do the
// fronts, for a slab and for a pool (whose given places come back with
// the front they had).
TEST(ObjectSlab, PlacesWithFrontsLieApartFromTheFronts) {
    const size_t before = TObjectSlab::Live();
    const size_t poolsBefore = TObjectPool::Live();
    struct Taken {
        unsigned char* place;
        unsigned char* front;
    };
    const auto checkApart = [](const std::vector<Taken>& taken, size_t placeSize, size_t frontSize) {
        std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
        for (const Taken& t : taken) {
            ASSERT_NE(t.front, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(t.place) % 64, 0u);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(t.front) % 64, 0u);
            std::memset(t.place, 0x11, placeSize);
            std::memset(t.front, 0x22, frontSize);
            ranges.emplace_back(reinterpret_cast<uintptr_t>(t.place), reinterpret_cast<uintptr_t>(t.place) + placeSize);
            ranges.emplace_back(reinterpret_cast<uintptr_t>(t.front), reinterpret_cast<uintptr_t>(t.front) + frontSize);
        }
        std::sort(ranges.begin(), ranges.end());
        for (size_t i = 1; i < ranges.size(); ++i)
            EXPECT_LE(ranges[i - 1].second, ranges[i].first) << "two parts overlap";
    };

    TObjectSlab* slab = TObjectSlab::Create(40, 5, 64, 24);
    ASSERT_NE(slab, nullptr);
    EXPECT_EQ(slab->PlaceSize(), 64u);
    EXPECT_EQ(slab->FrontSize(), 64u);
    std::vector<Taken> taken;
    for (int i = 0; i < 5; ++i) {
        void* front = nullptr;
        auto* p = static_cast<unsigned char*>(slab->Take(&front));
        ASSERT_NE(p, nullptr);
        taken.push_back({p, static_cast<unsigned char*>(front)});
        if (i > 0) {
            EXPECT_EQ(p - taken[0].place, i * 64);
            EXPECT_EQ(taken.back().front - taken[0].front, i * 64);
        }
    }
    checkApart(taken, slab->PlaceSize(), slab->FrontSize());
    EXPECT_EQ(slab->Take(), nullptr);
    slab->Close();
    for (const Taken& t : taken)
        slab->Give(t.place, t.front);
    EXPECT_EQ(TObjectSlab::Live(), before);
    EXPECT_EQ(TObjectSlab::PlacesPerSlab(64, 64, 64), TObjectSlab::PlacesPerSlab(128, 64));

    TObjectPool* pool = TObjectPool::Create(100, 64, 64);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->FrontSize(), 64u);
    taken.clear();
    std::map<unsigned char*, unsigned char*> frontOf;
    for (int i = 0; i < 600; ++i) {  // several chunks
        void* front = nullptr;
        auto* p = static_cast<unsigned char*>(pool->Take(&front));
        ASSERT_NE(p, nullptr);
        taken.push_back({p, static_cast<unsigned char*>(front)});
        frontOf[p] = taken.back().front;
    }
    checkApart(taken, pool->PlaceSize(), pool->FrontSize());
    std::thread([&] {
        for (size_t i = 0; i < taken.size(); i += 2)
            pool->Give(taken[i].place, taken[i].front);
    }).join();
    for (size_t i = 0; i < taken.size(); i += 2) {
        void* front = nullptr;
        auto* p = static_cast<unsigned char*>(pool->Take(&front));
        ASSERT_EQ(frontOf.count(p), 1u) << "a given place is handed out again";
        EXPECT_EQ(front, frontOf[p]) << "with its own front";
        taken[i] = {p, static_cast<unsigned char*>(front)};
    }
    checkApart(taken, pool->PlaceSize(), pool->FrontSize());
    pool->Close();
    for (const Taken& t : taken)
        pool->Give(t.place, t.front);
    EXPECT_EQ(TObjectPool::Live(), poolsBefore);
}

// A pool hands out line-aligned places, never one that is in use, takes
// back places in any order (from another thread too) and hands them out
// again before new ones; it goes with its last user, the creator's use and
// its places ending in any order.
TEST(ObjectPool, ReusesGivenPlacesAndGoesWithItsLastUser) {
    EXPECT_EQ(TObjectPool::Create(0, 64), nullptr);
    EXPECT_EQ(TObjectPool::Create(100, 48), nullptr);  // no power of two
    EXPECT_EQ(TObjectPool::Create(TObjectSlab::kBytes + 1, 64), nullptr);
    std::mt19937 random(3);
    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst);
        const size_t before = TObjectPool::Live();
        TObjectPool* pool = TObjectPool::Create(100, 64);
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(pool->PlaceSize(), 128u);
        EXPECT_EQ(TObjectPool::Live(), before + 1);
        std::set<void*> inUse;
        std::set<void*> everTaken;
        auto take = [&] {
            void* p = pool->Take();
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
            EXPECT_TRUE(inUse.insert(p).second) << "a place handed out twice";
            std::memset(p, 0xcd, pool->PlaceSize());
            everTaken.insert(p);
        };
        // More than a chunk holds, so that places come from several.
        for (int i = 0; i < 700; ++i)
            take();
        std::vector<void*> order(inUse.begin(), inUse.end());
        std::shuffle(order.begin(), order.end(), random);
        // Half come back from another thread, in random order.
        std::vector<void*> given(order.begin(), order.begin() + 350);
        std::thread([&] {
            for (void* p : given)
                pool->Give(p);
        }).join();
        for (void* p : given)
            inUse.erase(p);
        const size_t seen = everTaken.size();
        for (int i = 0; i < 350; ++i)
            take();
        EXPECT_EQ(everTaken.size(), seen) << "given places are handed out before new ones";
        EXPECT_EQ(TObjectPool::Live(), before + 1);
        if (closeFirst)
            pool->Close();
        order.assign(inUse.begin(), inUse.end());
        std::shuffle(order.begin(), order.end(), random);
        for (void* p : order) {
            EXPECT_EQ(TObjectPool::Live(), before + 1);
            pool->Give(p);
        }
        if (!closeFirst) {
            EXPECT_EQ(TObjectPool::Live(), before + 1);
            pool->Close();
        }
        EXPECT_EQ(TObjectPool::Live(), before);
    }
}

// Objects a table makes one by one share its pool, line-aligned like every
// object; made and removed in any order, each keeps its values, a new one
// takes a removed one's place, and one a holder keeps outlives its database
// with the pool, which goes when the holder lets go.
TEST(ObjectPool, ObjectsMadeOneByOneShareTheTablePool) {
    const size_t before = TObjectPool::Live();
    const size_t slabsBefore = TObjectSlab::Live();
    std::mt19937 random(5);
    TBrnObjRef kept;
    {
        TTestBrennac db;
        TTable* scenes = nullptr;
        ASSERT_TRUE(db.GetTable(eScenes, &scenes));
        std::vector<TBrennacObject*> live;
        std::set<const void*> freed;
        auto make = [&] {
            TBrennacObject* o = scenes->CreateObject(nullptr, -1, true, false);
            ASSERT_NE(o, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(o) % TBrennacObject::kObjectAlign, 0u);
            if (!freed.empty()) {
                EXPECT_EQ(freed.erase(o), 1u) << "a removed object's place is taken first";
            }
            o->SetValue(SceneInt, o->GetId().nr * 3);
            o->SetValue(SceneName, ("scene " + std::to_string(o->GetId().nr)).c_str());
            live.push_back(o);
        };
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < 300; ++i)
                make();
            std::shuffle(live.begin(), live.end(), random);
            for (int i = 0; i < 200; ++i) {
                freed.insert(live.back());
                ASSERT_TRUE(scenes->RemoveObject(live.back(), true));
                live.pop_back();
            }
            for (const TBrennacObject* o : live) {
                ASSERT_EQ(scenes->GetObject(o->GetId()), o);
                EXPECT_EQ(o->GetInt(SceneInt), o->GetId().nr * 3);
                EXPECT_EQ(std::string(o->GetStrHolder(SceneName).mb_str()), "scene " + std::to_string(o->GetId().nr));
            }
        }
        EXPECT_EQ(TObjectPool::Live(), before + 1);
        EXPECT_EQ(TObjectSlab::Live(), slabsBefore);
        kept = TBrnObjRef(live.front());
    }
    EXPECT_EQ(TObjectPool::Live(), before + 1);
    ASSERT_NE(kept.GetObjectPointer(), nullptr);
    EXPECT_TRUE(kept.GetObjectPointer()->IsEmpty());
    kept = TBrnObjRef();
    EXPECT_EQ(TObjectPool::Live(), before);
}

// Slabs cut from an arena: aligned, apart, from its front in turn and
// from several threads at once; past its room a slab takes a heap block.
// The arena goes with its last user, creator or slab, whatever the order,
// and the last one gone is kept for the next arena that fits in it.
TEST(SlabArena, CutsSlabsInTurnAndGoesWithItsLastUser) {
    const size_t before = TSlabArena::Live();
    const size_t slabsBefore = TObjectSlab::Live();
    TSlabArena* arena = TSlabArena::Create(256 * 1024);
    ASSERT_NE(arena, nullptr);
    EXPECT_GE(arena->Size(), 256u * 1024);
    EXPECT_EQ(TSlabArena::Live(), before + 1);
    std::vector<TObjectSlab*> slabs(64, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < 64; i += 4)
                slabs[static_cast<size_t>(i)] = TObjectSlab::Create(200, 20, 64, 64, arena);
        });
    for (std::thread& t : threads)
        t.join();
    std::vector<std::pair<uintptr_t, uintptr_t>> ranges;
    size_t inArena = 0;
    for (TObjectSlab* slab : slabs) {
        ASSERT_NE(slab, nullptr);
        const auto at = reinterpret_cast<uintptr_t>(slab);
        EXPECT_EQ(at % 64, 0u);
        const bool cut = at >= reinterpret_cast<uintptr_t>(arena->Data()) &&
                         at < reinterpret_cast<uintptr_t>(arena->Data()) + arena->Size();
        inArena += cut ? 1 : 0;
        if (cut)
            ranges.emplace_back(at, at + 20 * (256 + 64));
    }
    // Every place is its slab's own (the sanitizer sees a stray write).
    for (TObjectSlab* slab : slabs)
        for (void* p = slab->Take(); p; p = slab->Take()) {
            std::memset(p, 0x5a, slab->PlaceSize());
            slab->Give(p);
        }
    // 64 slabs of about 6.4 KB: the arena holds some, the heap the rest.
    EXPECT_GT(inArena, 30u);
    EXPECT_LT(inArena, 64u);
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
        EXPECT_LE(ranges[i - 1].second, ranges[i].first) << "two slabs overlap";
    EXPECT_LE(arena->Used(), arena->Size());

    arena->Close();
    EXPECT_EQ(arena->Used(), arena->Size()) << "a closed arena cuts no more slabs";
    TObjectSlab* fromHeap = TObjectSlab::Create(200, 20, 64, 64, arena);
    ASSERT_NE(fromHeap, nullptr);
    EXPECT_EQ(TSlabArena::Live(), before + 1) << "its slabs still use it";
    for (size_t i = 0; i < slabs.size(); ++i)
        slabs[i]->Close();
    EXPECT_EQ(TSlabArena::Live(), before);
    EXPECT_EQ(TObjectSlab::Live(), slabsBefore + 1);
    fromHeap->Close();
    EXPECT_EQ(TObjectSlab::Live(), slabsBefore);
    // The one gone is kept: an arena that fits in it is the same memory.
    TSlabArena* again = TSlabArena::Create(128 * 1024);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Data(), arena->Data());
    EXPECT_EQ(again->Used(), 0u);
    again->Close();
    EXPECT_EQ(TSlabArena::Create(0), nullptr);
}

// A load of a large game cuts its tables' slabs from one arena, which goes
// when the database does; the objects are those of a load without one.
TEST(SlabArena, TablesOfALoadCutTheirSlabsFromIt) {
    const size_t before = TSlabArena::Live();
    {
        TTestBrennac db;
        TTable* scenes = nullptr;
        ASSERT_TRUE(db.GetTable(eScenes, &scenes));
        TSlabArena* arena = TSlabArena::Create(1 << 20);
        ASSERT_NE(arena, nullptr);
        scenes->Reserve(500, arena);
        for (int i = 0; i < 500; ++i) {
            TBrennacObject* o = scenes->CreateObjectLoad(i, false);
            ASSERT_NE(o, nullptr);
            o->SetValue(SceneInt, i);
            EXPECT_TRUE(reinterpret_cast<unsigned char*>(o) >= arena->Data() &&
                        reinterpret_cast<unsigned char*>(o) < arena->Data() + arena->Size());
        }
        scenes->DropSlabArena();
        arena->Close();
        EXPECT_EQ(TSlabArena::Live(), before + 1);
        for (int i = 0; i < 500; ++i)
            EXPECT_EQ(scenes->GetObject(TId(i, eScenes))->GetInt(SceneInt), i);
    }
    EXPECT_EQ(TSlabArena::Live(), before);
}

}  // namespace
