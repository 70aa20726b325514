/*
 * Checks the counted handle TBrnObjRef and the object list TBList: what they answer without an
 * object, how they share ownership and how they treat null elements. The expected counts follow
 * one rule: the database table holds one reference and each handle or list element holds another,
 * so a fresh scene in one handle counts 2. Tests that watch for the end of an object give it a Lua
 * reference first, because g_deleted is raised through the hook that releases that reference.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "data/datahooks.h"
#include "testschema.h"

using namespace ts;

namespace {

struct HandleFixture : ::testing::Test {
    TTestBrennac db;
    TBrnObjRef scene() { return db.CreateObject(eScenes, TBrnObjRef(), -1, false); }
};

// Counts deletions through the Lua-reference release of the destructor.
int g_deleted = 0;
void countDelete(const TId&, int) { ++g_deleted; }

// Declare it before the handles in a test body. Locals are destroyed in reverse order, so the
// handles are released while the hook still counts, and the hook is gone before the fixture tears
// down its database.
struct DeletionWatch {
    DeletionWatch() {
        g_deleted = 0;
        brnDataHooks().luaObjectUnref = countDelete;
    }
    ~DeletionWatch() { brnDataHooks().luaObjectUnref = nullptr; }
};

TEST(Handle, WithoutObjectAnswersEmptyValues) {
    TBrnObjRef h;
    EXPECT_TRUE(h.IsEmpty());
    EXPECT_FALSE(h.IsAnyObject());
    EXPECT_EQ(h.GetId(), TId());
    EXPECT_EQ(h.GetInt(1), -1);
    EXPECT_FLOAT_EQ(h.GetFloat(1), 0.0f);
    EXPECT_FALSE(h.GetBool(1));
    EXPECT_FALSE(h.GetName().IsOk());
    EXPECT_EQ(h.GetStr(1), L"");
    EXPECT_EQ(h.GetPoint(1).x, 0);
    EXPECT_EQ(h.GetRect(1).height, 0);
    EXPECT_TRUE(h.GetSprite(1).IsEmpty());
    EXPECT_EQ(h.GetOrder(), -1);
    EXPECT_EQ(h.GetParentField(), -1);
    EXPECT_EQ(h.GetTypeField(1), -1);
    // This is the one getter here that answers -2; the others for fields and orders answer -1.
    EXPECT_EQ(h.GetTypeLink(1), -2);
    EXPECT_EQ(h.GetLastModified(), -1);
    EXPECT_EQ(h.GetBrennac(), nullptr);
    EXPECT_EQ(h.GetParent().GetObjectPointer(), nullptr);
    EXPECT_EQ(h.GetLink(1).GetObjectPointer(), nullptr);
    EXPECT_FALSE(h.SetValue(1, 5));
    EXPECT_FALSE(h.SetName(TCharHolder("x")));
    EXPECT_FALSE(h.SetLinkAnyObject(1, false));
    EXPECT_FALSE(h.ChangeOrder(eMoveUp));
    // Without an object the answer is 0, while a real object with an empty list answers -1.
    EXPECT_EQ(h.GetLinksHighestOrder(1), 0);
    EXPECT_EQ(h.GetSizeMemory(true, false), 0u);
    TBList list;
    list.push_back(TBrnObjRef(), true);
    // A refused read leaves the caller's list as it was, so the null element put in above must
    // still be there.
    EXPECT_FALSE(h.GetLinks(1, eOrderByOrder, list));
    EXPECT_EQ(list.size(), 1u);  // untouched
    std::vector<int> ints{7};
    EXPECT_EQ(h.GetInts(1, ints), 0);
    EXPECT_EQ(ints.size(), 1u);
    std::vector<TTextLanguage>* texts = nullptr;
    EXPECT_EQ(h.GetTexts(1, &texts), 0);
    EXPECT_EQ(texts, nullptr);
    TBrnObjRef out;
    EXPECT_FALSE(h.GetLinkByName(L"a", 1, out));
    h.Remove();  // nothing to do
    EXPECT_EQ(h.GetReference(), nullptr);
}

TEST_F(HandleFixture, EmptyObjectHandleIsEmptyButNotEqualToDefault) {
    TBrnObjRef toEmpty = db.GetEmptyObject();
    TBrnObjRef none;
    TBrnObjRef none2;
    EXPECT_TRUE(toEmpty.IsEmpty());
    EXPECT_FALSE(toEmpty == none);
    EXPECT_TRUE(none == none2);
    // A handle without object equals the empty object itself, yet above it differs from a handle
    // that holds the empty object.
    EXPECT_TRUE(none == *db.GetEmptyPointer());
    EXPECT_FALSE(toEmpty == *db.GetAnyPointer());
    EXPECT_TRUE(db.GetAnyObject().IsAnyObject());
}

TEST_F(HandleFixture, CountsFollowCopiesAndTheLastReleaseDeletes) {
    DeletionWatch watch;
    TBrnObjRef s = scene();
    TBrennacObject* o = s.GetObjectPointer();
    o->SetLuaObject(1);
    EXPECT_EQ(o->GetRefCount(), 2);
    {
        TBrnObjRef copy(s);
        EXPECT_EQ(o->GetRefCount(), 3);
        TBrnObjRef assigned;
        assigned = copy;
        EXPECT_EQ(o->GetRefCount(), 4);
        TBrnObjRef& same = assigned;
        assigned = same;  // self-assignment keeps the count
        EXPECT_EQ(o->GetRefCount(), 4);
        // A move hands over the reference, so the count stays at 4. At the end of the block moved
        // and copy release theirs, which brings it back to 2.
        TBrnObjRef moved(std::move(assigned));
        EXPECT_EQ(o->GetRefCount(), 4);
    }
    EXPECT_EQ(o->GetRefCount(), 2);
    s.Set(o);  // setting the held object again keeps it alive
    EXPECT_EQ(o->GetRefCount(), 2);
    // GetReference adds a reference that belongs to the caller, who has to give it back with
    // Release.
    TBrennacObject* adopted = s.GetReference();
    EXPECT_EQ(o->GetRefCount(), 3);
    adopted->Release();
    // With keep the count is 3: table, s and keep. It falls to 2 when the table lets go and to 1
    // after s.Clear(), and the hook runs when keep is cleared.
    TBrnObjRef keep = s;
    db.RemoveObject(o, false, true);  // the table gives up its reference
    EXPECT_EQ(g_deleted, 0);
    s.Clear();
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(o->GetRefCount(), 1);
    keep.Clear();
    EXPECT_EQ(g_deleted, 1);
}

TEST_F(HandleFixture, RemoveThroughHandleLeavesItWithoutObject) {
    DeletionWatch watch;
    TBrnObjRef s = scene();
    s.GetObjectPointer()->SetLuaObject(1);
    s.Remove();
    EXPECT_EQ(s.GetObjectPointer(), nullptr);
    EXPECT_EQ(db.GetListSize(eScenes), 0);
    EXPECT_EQ(g_deleted, 1);  // the Lua reference went with the removal
}

TEST_F(HandleFixture, ListWithEmptyElements) {
    TBrnObjRef a = scene();
    TBrnObjRef b = scene();
    TBrennacObject* ao = a.GetObjectPointer();
    TBList list;
    list.push_back(TBrnObjRef(), false);
    EXPECT_EQ(list.size(), 0u);
    list.push_back(static_cast<TBrennacObject*>(nullptr));
    EXPECT_EQ(list.size(), 0u);
    list.push_back(TBrnObjRef(), true);
    list.push_back(a, false);
    list.push_back(b.GetObjectPointer());
    list.insert(list.begin(), TBrnObjRef(), true);
    // The list now reads null, a, null, a, b. Object a counts 4: the table, the handle and two
    // elements.
    list.insert(list.begin() + 1, *ao);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(ao->GetRefCount(), 4);
    {
        TBList copy;
        // Assigning copies the null elements too and adds one reference for each of the two
        // elements that hold a, so 4 becomes 6.
        copy = list;
        EXPECT_EQ(copy.size(), 5u);
        EXPECT_EQ(copy[0], nullptr);
        EXPECT_EQ(ao->GetRefCount(), 6);
        TBList& same = copy;
        copy = same;
        EXPECT_EQ(copy.size(), 5u);
        EXPECT_EQ(ao->GetRefCount(), 6);
    }
    EXPECT_EQ(ao->GetRefCount(), 4);
    auto it = list.erase(list.begin());  // a null element
    EXPECT_EQ(*it, ao);
    it = list.erase(it);
    EXPECT_EQ(ao->GetRefCount(), 3);
    EXPECT_EQ(*it, nullptr);
    // Drops b from null, a, b, which leaves a at index 1 for the checks below.
    list.pop_back();
    EXPECT_EQ(list.size(), 2u);
    // Positions outside the list, negative ones included, answer null.
    EXPECT_EQ(list.at(5), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
    EXPECT_EQ(list.at(1), ao);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(ao->GetRefCount(), 2);
    TBList none;
    none.pop_back();  // harmless on an empty list
}

TEST_F(HandleFixture, ListKeepsObjectsAliveAfterTheTableLetsGo) {
    DeletionWatch watch;
    TBList list;
    {
        TBrnObjRef s = scene();
        s.GetObjectPointer()->SetLuaObject(1);
        list.push_back(s, false);
        s.Remove();
    }
    EXPECT_EQ(g_deleted, 1);  // Remove released the Lua side at once
    ASSERT_EQ(list.size(), 1u);
    // The element still points to a live object, but one that reports itself as empty after the
    // removal.
    EXPECT_TRUE(list[0]->IsEmpty());
    list.clear();
}

TEST_F(HandleFixture, SortPredicates) {
    std::vector<int> orders{5, 2, 9};
    std::vector<const char*> names{"b", "c", "a"};
    TBList list;
    for (size_t i = 0; i < orders.size(); ++i) {
        TBrnObjRef s = scene();
        s.GetObjectPointer()->SetOrder(orders[i]);
        s.SetName(TCharHolder(names[i]));
        list.push_back(s, false);
    }
    std::sort(list.begin(), list.end(), cmpOrder);
    EXPECT_EQ(list[0]->GetOrder(), 2);
    EXPECT_EQ(list[2]->GetOrder(), 9);
    std::sort(list.begin(), list.end(), cmpName);
    EXPECT_EQ(list[0]->GetName(), "a");
    // Numbers are given out from 0 in order of creation, so sorting by id restores the order in
    // which the scenes were made.
    std::sort(list.begin(), list.end(), cmpId);
    EXPECT_EQ(list[0]->GetId().nr, 0);
    EXPECT_EQ(list[2]->GetId().nr, 2);
    // A null element sorts first instead of being dereferenced.
    list.push_back(TBrnObjRef(), true);
    std::sort(list.begin(), list.end(), cmpOrder);
    EXPECT_EQ(list[0], nullptr);
}

TEST_F(HandleFixture, CopiesOnManyThreads) {
    TBrnObjRef s = scene();
    TBrennacObject* o = s.GetObjectPointer();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([o] {
            // Each round takes and releases two references, 160000 over the four threads. A lost
            // update in the counter would leave it off 2 at the end, or delete the object early; s
            // holds it throughout, so the captured raw pointer stays valid.
            for (int i = 0; i < 20000; ++i) {
                TBrnObjRef h(o);
                TBrnObjRef copy = h;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(o->GetRefCount(), 2);
}

}  // namespace
