#include "data/objectslab.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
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
        const size_t perSlab = TObjectSlab::PlacesPerSlab(TBrennacObject::AllocationSize(scenes->GetTypeGroup()));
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
        const size_t place = TBrennacObject::AllocationSize(scenes->GetTypeGroup());
        EXPECT_GE(reinterpret_cast<uintptr_t>(made[1]) - reinterpret_cast<uintptr_t>(made[0]), place);
        // Past the announced count objects take heap blocks again.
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
// objects take heap blocks, and nothing stays behind.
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

}  // namespace
