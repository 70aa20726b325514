/*
 * Checks how objects are linked: single links, link lists, parent links that own their children,
 * and the reverse index that lets the database find every holder of a link to an object. Links are
 * set through handles or straight on the object, and the results are read back from the object,
 * from the index and from a handler that counts notifications. Parent links carry ownership, so
 * replacing or removing one takes the child out of the database, whereas plain links are just
 * dropped when their target goes.
 */
#include <gtest/gtest.h>

#include "data/datahooks.h"
#include "testschema.h"

using namespace ts;

namespace {

// The members depend on their order: db must exist before s is created in it, and o is a plain
// pointer that is valid only while s or the database holds the scene.
struct LinkFixture : ::testing::Test {
    TTestBrennac db;
    TBrnObjRef s = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrennacObject* o = s.GetObjectPointer();
    TBrnObjRef object() { return db.CreateObject(eObjects, TBrnObjRef(), -1, false); }
    // Creating an object with a parent and a field also enters it in that field of the parent, so
    // no SetLink is needed.
    TBrnObjRef child(const TBrnObjRef& parent, int field) { return db.CreateObject(eObjects, parent, field, false); }
    // Looks for an exact entry of the reverse index by a linear scan: source, target and field
    // must all match.
    bool indexed(const TId& source, const TId& target, int field) const {
        for (const TLinkRef& r : db.GetLinkRefs())
            if (r.source == source && r.target == target && r.field == field)
                return true;
        return false;
    }
};

TEST_F(LinkFixture, SettingTheSameLinkAgainTellsNobody) {
    TBrnObjRef a = object();
    ASSERT_TRUE(s.SetLink(SceneLink, a, true));
    TRecordingHandler h;
    o->RegisterEventHandler(&h, false);
    // Setting an equal link counts as success but does no work, so no event is sent although one
    // is asked for, and the index keeps its single entry.
    EXPECT_TRUE(s.SetLink(SceneLink, a, true));
    EXPECT_EQ(h.calls, 0);
    EXPECT_EQ(s.GetLink(SceneLink).GetObjectPointer(), a.GetObjectPointer());
    EXPECT_TRUE(indexed(o->GetId(), a.GetId(), SceneLink));
    EXPECT_EQ(db.GetLinkRefs().size(), 1u);
}

TEST_F(LinkFixture, LinkListsRefuseEntriesWithoutTargetExceptTwoFields) {
    // An ordinary list refuses an entry without a target. ClearLink on a list is refused too,
    // because it would add such an entry rather than empty the list.
    EXPECT_FALSE(o->SetLink(SceneRefs, TId(), false));
    EXPECT_FALSE(o->ClearLink(SceneRefs, false));
    EXPECT_EQ(o->GetListSize(SceneRefs), 0);

    TBrnObjRef cond = db.CreateObject(eConditions, TBrnObjRef(), -1, false);
    TBrnObjRef a = db.CreateObject(eConditions, TBrnObjRef(), -1, false);
    ASSERT_TRUE(cond.SetLink(ConditionConditions, a, false));
    // This field accepts entries without a target, so ClearLink appends one and the size goes from
    // 1 to 2.
    EXPECT_TRUE(cond.GetObjectPointer()->ClearLink(ConditionConditions, false));
    EXPECT_EQ(cond.GetObjectPointer()->GetListSize(ConditionConditions), 2);
    TBList list;
    EXPECT_TRUE(cond.GetLinks(ConditionConditions, eOrderStored, list));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], a.GetObjectPointer());
    EXPECT_EQ(list[1], nullptr);  // positions match the stored list
}

TEST_F(LinkFixture, ReplacingAParentLinkRemovesTheOldChild) {
    TBrnObjRef first = child(s, SceneChild);
    EXPECT_EQ(first.GetParent().GetObjectPointer(), o);
    TBrnObjRef grandchild = child(first, ObjChildren);
    TBrnObjRef second = object();
    // The scene's child field holds one link. Putting second there makes first lose its parent,
    // and an owned child does not stay behind in the database, even though the handle still holds
    // it.
    ASSERT_TRUE(o->SetLink(SceneChild, second.GetId(), true, false));
    EXPECT_EQ(db.GetObjectById(first.GetId()), nullptr);
    EXPECT_EQ(db.GetObjectById(grandchild.GetId()), nullptr);  // and its own children
    EXPECT_NE(db.GetObjectById(second.GetId()), nullptr);
    EXPECT_EQ(o->GetLink(SceneChild), second.GetObjectPointer());
}

TEST_F(LinkFixture, RemoveLinkTakesOnlyTheFirstMatchingEntry) {
    TBrnObjRef a = object();
    TBrnObjRef b = object();
    for (const TBrnObjRef* t : {&a, &b, &a})
        ASSERT_TRUE(s.SetLink(SceneRefs, *t, false));
    // The list a, b, a becomes b, a: the first match goes and the later one stays.
    EXPECT_TRUE(s.RemoveLink(SceneRefs, a.GetId(), false));
    ASSERT_EQ(o->GetListSize(SceneRefs), 2);
    TBList list;
    o->GetLinks(SceneRefs, eOrderStored, list);
    EXPECT_EQ(list[0], b.GetObjectPointer());
    EXPECT_EQ(list[1], a.GetObjectPointer());
    // Neither an id without a target nor an id that is not in the list removes anything, and both
    // report failure.
    EXPECT_FALSE(s.RemoveLink(SceneRefs, TId(), false));
    EXPECT_FALSE(s.RemoveLink(SceneRefs, TId(77, eObjects), false));
}

TEST_F(LinkFixture, ListWriteStoresLinksAndNotifiesOnce) {
    TBrnObjRef a = object();
    TBrnObjRef b = object();
    TBList objects;
    objects.push_back(a, false);
    // The object list keeps this null element, but the write skips it, so three elements give two
    // links.
    objects.push_back(TBrnObjRef(), true);
    objects.push_back(b, false);
    TRecordingHandler h;
    o->RegisterEventHandler(&h, false);
    ASSERT_TRUE(o->SetValue(SceneRefs, objects, true));
    EXPECT_EQ(o->GetListSize(SceneRefs), 2);
    // One event is sent for the whole list and not one for each link.
    EXPECT_EQ(h.calls, 1);
    EXPECT_TRUE(indexed(o->GetId(), a.GetId(), SceneRefs));
    // Writing again replaces the list and its index entries.
    TBList onlyB;
    onlyB.push_back(b, false);
    // The old links leave the index before the new ones enter. Otherwise the entry for a would
    // remain although the scene no longer links to it.
    ASSERT_TRUE(o->SetValue(SceneRefs, onlyB, false));
    EXPECT_EQ(o->GetListSize(SceneRefs), 1);
    EXPECT_FALSE(indexed(o->GetId(), a.GetId(), SceneRefs));
    EXPECT_TRUE(indexed(o->GetId(), b.GetId(), SceneRefs));
    EXPECT_FALSE(o->SetValue(SceneInt, objects, false));  // not a link list
}

TEST_F(LinkFixture, OrderedAndStoredLists) {
    for (int order : {5, 2, 9})
        child(s, SceneObjects).GetObjectPointer()->SetOrder(order);
    TBList list;
    ASSERT_TRUE(o->GetLinks(SceneObjects, eOrderByOrder, list));
    EXPECT_EQ(list[0]->GetOrder(), 2);
    EXPECT_EQ(list[1]->GetOrder(), 5);
    EXPECT_EQ(list[2]->GetOrder(), 9);
    // The same list is passed again and must be refilled, not appended to: index 0 now holds order
    // 5, the first one stored, where it held 2 before.
    ASSERT_TRUE(o->GetLinks(SceneObjects, eOrderStored, list));
    EXPECT_EQ(list[0]->GetOrder(), 5);
    EXPECT_EQ(list[2]->GetOrder(), 9);
    EXPECT_EQ(o->GetLinksHighestOrder(SceneObjects), 9);
    // A list without entries answers -1, so that a highest order of 0 can be told apart from no
    // entry.
    EXPECT_EQ(o->GetLinksHighestOrder(SceneRefs), -1);
    // GetList without an order argument sorts by order, so 2 comes first again.
    EXPECT_TRUE(o->GetList(SceneObjects, list));
    EXPECT_EQ(list[0]->GetOrder(), 2);
    EXPECT_EQ(o->GetLinksListSize(SceneObjects), 3);
    EXPECT_EQ(o->GetLinksListSize(SceneInt), 0);
}

TEST_F(LinkFixture, MissingTargetsAreCountedButNotReturned) {
    // A link may be stored before its target exists; no object with number 50 is ever created
    // here.
    ASSERT_TRUE(o->SetLink(SceneRefs, TId(50, eObjects), false));
    TBrnObjRef a = object();
    ASSERT_TRUE(s.SetLink(SceneRefs, a, false));
    EXPECT_EQ(o->GetListSize(SceneRefs), 2);
    TBList list;
    EXPECT_TRUE(o->GetLinks(SceneRefs, eOrderStored, list));
    // The missing target is left out of the result, unlike a stored entry without a target, which
    // comes back as null and keeps its position.
    EXPECT_EQ(list.size(), 1u);
}

TEST_F(LinkFixture, EmptyObjectReadsLinksAsEmpty) {
    TBrennacObject* empty = db.GetEmptyPointer();
    EXPECT_TRUE(empty->GetLinkId(SceneLink).IsAnyLink());
    EXPECT_EQ(empty->GetLink(SceneLink), nullptr);
    TBList list;
    list.push_back(o);
    // The read is refused and the caller's list keeps the element it had.
    EXPECT_FALSE(empty->GetLinks(SceneRefs, eOrderStored, list));
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(empty->GetLinksHighestOrder(SceneRefs), 0);
    EXPECT_FALSE(empty->SetLink(SceneLink, o->GetId(), false));
}

TEST_F(LinkFixture, MoveToObjectJoinsTheNewList) {
    TBrnObjRef other = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    for (int order : {4, 1})
        child(other, SceneObjects).GetObjectPointer()->SetOrder(order);
    TBrnObjRef moving = child(s, SceneObjects);
    ASSERT_TRUE(moving.MoveToObject(other, SceneObjects));
    EXPECT_EQ(o->GetListSize(SceneObjects), 0);
    EXPECT_EQ(other.GetObjectPointer()->GetListSize(SceneObjects), 3);
    // The object joins at the end: the highest order in the new list is 4, so it gets 5, whatever
    // its order was before.
    EXPECT_EQ(moving.GetOrder(), 5);
    EXPECT_EQ(moving.GetObjectPointer()->GetParentId(), other.GetId());
    EXPECT_EQ(moving.GetParentField(), SceneObjects);
    EXPECT_TRUE(o->IsDirty());
}

// A move to a field that cannot take the object leaves it where it was.
TEST_F(LinkFixture, RefusedMoveOrphansNothing) {
    TBrnObjRef other = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef moving = child(s, SceneObjects);
    struct Case {
        int field;
    } cases[] = {{SceneLink}, {SceneInt}, {9999}};
    // None of these fields can own the object: the first holds a plain link, the second a number,
    // and the last is not a field of the scene. The check must come before the object leaves its
    // old list, or a refusal would leave it without a parent.
    for (const Case& c : cases) {
        EXPECT_FALSE(moving.MoveToObject(other, c.field)) << c.field;
        EXPECT_EQ(o->GetListSize(SceneObjects), 1);
        EXPECT_EQ(moving.GetParent().GetObjectPointer(), o);
    }
    // A target handle without an object and one that holds the empty object are refused alike.
    EXPECT_FALSE(moving.MoveToObject(TBrnObjRef(), SceneObjects));
    EXPECT_FALSE(moving.MoveToObject(db.GetEmptyObject(), SceneObjects));
    TBrnObjRef orphan = object();
    // An object without a parent has no list to leave, and the move is refused for it too.
    EXPECT_FALSE(orphan.MoveToObject(other, SceneObjects));
}

TEST_F(LinkFixture, RemovingAParentRemovesItsChildrenRecursively) {
    TBrnObjRef a = child(s, SceneObjects);
    TBrnObjRef b = child(s, SceneObjects);
    TBrnObjRef aa = child(a, ObjChildren);
    TBrnObjRef single = child(s, SceneChild);
    EXPECT_EQ(db.GetListSize(eObjects), 4);
    // Remove leaves s without an object, so this second handle is what keeps the scene alive
    // afterwards.
    TBrnObjRef gone = s;
    s.Remove();
    EXPECT_EQ(db.GetListSize(eObjects), 0);
    EXPECT_EQ(db.GetListSize(eScenes), 0);
    // Holders keep the objects, but they are out of the database.
    EXPECT_EQ(db.GetObjectById(aa.GetId()), nullptr);
    // The table has given up its reference, so only the handle aa is left.
    EXPECT_EQ(aa.GetObjectPointer()->GetRefCount(), 1);
}

TEST_F(LinkFixture, RemovingAChildTakesItOutOfItsParentsList) {
    TBrnObjRef a = child(s, SceneObjects);
    TBrnObjRef b = child(s, SceneObjects);
    TRecordingHandler h;
    o->RegisterEventHandler(&h, false);
    // Removing through the database with both flags set tells the parent once, naming the list
    // that lost the child.
    ASSERT_TRUE(db.RemoveObject(a.GetObjectPointer(), true, true));
    EXPECT_EQ(o->GetListSize(SceneObjects), 1);
    EXPECT_EQ(h.calls, 1);
    EXPECT_EQ(h.lastField, SceneObjects);
}

TEST_F(LinkFixture, ReverseIndexFollowsRemovals) {
    TBrnObjRef target = object();
    TBrnObjRef other = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    ASSERT_TRUE(s.SetLink(SceneLink, target, false));
    ASSERT_TRUE(s.SetLink(SceneRefs, target, false));
    ASSERT_TRUE(other.SetLink(SceneRefs, target, false));
    ASSERT_TRUE(other.SetLink(SceneRefs, s, false));
    EXPECT_EQ(db.GetLinkRefs().size(), 4u);

    TBList sources;
    std::vector<int> fields{-5};
    target.GetObjectsLinkedTo(sources, fields);
    // There is one source for each link and not for each object: the scene appears twice, for its
    // single link and for its list.
    EXPECT_EQ(sources.size(), 3u);
    EXPECT_EQ(fields.size(), 4u);  // appended after what it held

    // Removing the target takes every link to it out, in the holders too.
    TRecordingHandler h;
    o->RegisterEventHandler(&h, false);
    target.Remove();
    EXPECT_EQ(o->GetLink(SceneLink), nullptr);
    EXPECT_EQ(o->GetListSize(SceneRefs), 0);
    EXPECT_EQ(other.GetObjectPointer()->GetListSize(SceneRefs), 1);
    EXPECT_EQ(h.calls, 0);  // a handle's Remove does not notify
    // The entry left is the link from other to s, which had nothing to do with the target.
    ASSERT_EQ(db.GetLinkRefs().size(), 1u);

    // Removing a source takes its own entries out of the index as well.
    other.Remove();
    EXPECT_TRUE(db.GetLinkRefs().empty());
}

TEST_F(LinkFixture, DeletingASourceDropsItsEntries) {
    TBrnObjRef target = object();
    TBrnObjRef src = object();
    ASSERT_TRUE(src.SetLink(ObjLink, target, false));
    ASSERT_TRUE(src.SetLink(ObjRefs, target, false));
    EXPECT_EQ(db.GetLinkRefs().size(), 2u);
    // The table lets go while src still holds the object, so its values live on until the handle
    // is cleared.
    ASSERT_TRUE(db.RemoveObject(src.GetObjectPointer(), false, true));
    src.Clear();  // the last reference: the values and their entries go
    EXPECT_TRUE(db.GetLinkRefs().empty());
}

TEST_F(LinkFixture, PlayerModeKeepsNoIndex) {
    // The mode is static and applies to every database, so it has to be switched back at the end.
    // Keep to EXPECT in this test: a failing ASSERT would return early and leave the mode on for
    // the tests that follow.
    TBrennac::SetBrnPlayerMode(true);
    TBrnObjRef a = object();
    EXPECT_TRUE(s.SetLink(SceneLink, a, false));
    EXPECT_TRUE(db.GetLinkRefs().empty());
    a.Remove();
    // Without the index the link stays; reading it skips the missing target.
    EXPECT_EQ(o->GetLink(SceneLink), nullptr);
    TBrennac::SetBrnPlayerMode(false);
}

TEST_F(LinkFixture, LookupByNameAndLinkQueries) {
    TBrnObjRef door = child(s, SceneObjects);
    door.SetName(TCharHolder("Door"));
    TBrnObjRef key = object();
    key.SetName(TCharHolder("Key"));
    ASSERT_TRUE(s.SetLink(SceneRefs, key, false));
    EXPECT_EQ(o->GetLinkByName(L"Door", SceneObjects), door.GetObjectPointer());
    // The plain lookup respects upper and lower case.
    EXPECT_EQ(o->GetLinkByName(L"door", SceneObjects), nullptr);
    EXPECT_EQ(o->GetLinkByNameIgnoreCase(L"dOOR", SceneObjects), door.GetObjectPointer());
    TBrnObjRef found;
    EXPECT_TRUE(s.GetLinkByName(L"Key", SceneRefs, found));
    EXPECT_EQ(found.GetObjectPointer(), key.GetObjectPointer());
    EXPECT_TRUE(o->IsLinked(SceneRefs, key.GetObjectPointer()));
    EXPECT_FALSE(o->IsLinked(SceneRefs, door.GetObjectPointer()));
    ASSERT_TRUE(s.SetLink(SceneLink, key, false));
    EXPECT_TRUE(o->IsLinked(SceneLink, key.GetObjectPointer()));
    // A comparison with the empty object is no match, even for a field that holds a link.
    EXPECT_FALSE(o->IsLinked(SceneLink, db.GetEmptyPointer()));

    std::vector<int> fields;
    std::vector<bool> inList, parent;
    // The three vectors run in parallel: for each field found they tell which one it is, whether
    // it is a list and whether it is a parent link.
    EXPECT_TRUE(o->ContainsLinkTo(*door.GetObjectPointer(), fields, inList, parent));
    EXPECT_EQ(fields, (std::vector<int>{SceneObjects}));
    EXPECT_EQ(inList, (std::vector<bool>{true}));
    EXPECT_EQ(parent, (std::vector<bool>{true}));
    // Emptied so that the comparison below sees the answers of the second call alone.
    fields.clear();
    inList.clear();
    parent.clear();
    // The Link field counts; the plain list of references does not.
    EXPECT_TRUE(o->ContainsLinkTo(*key.GetObjectPointer(), fields, inList, parent));
    EXPECT_EQ(fields, (std::vector<int>{SceneLink}));
    // The memory of the linked door is part of the sum, so it exceeds the size of a bare object.
    EXPECT_GT(o->GetLinksSizeMemory(SceneObjects), sizeof(TBrennacObject));
}

TEST_F(LinkFixture, ClearLinksRemovesChildrenSilently) {
    TBrnObjRef a = child(s, SceneObjects);
    TBrnObjRef b = child(s, SceneObjects);
    TRecordingHandler h;
    o->RegisterEventHandler(&h, false);
    // The list owns its entries, so clearing it also takes both children out of the database, and
    // the handler hears nothing of it.
    o->ClearLinks(SceneObjects);
    EXPECT_EQ(o->GetListSize(SceneObjects), 0);
    EXPECT_EQ(db.GetListSize(eObjects), 0);
    EXPECT_EQ(h.calls, 0);
}

TEST_F(LinkFixture, AppendingToAListDropsTheScriptCache) {
    // Static, so that the lambda can use it without a capture. It outlives the test body and is
    // therefore emptied first.
    static std::vector<int> dropped;
    dropped.clear();
    brnDataHooks().unrefLuaFieldsCache = [](const TId&, int field) { dropped.push_back(field); };
    TBrnObjRef a = object();
    s.SetLink(SceneRefs, a, false);
    // The hook is global and has to be removed before the fixture or a later test changes a list.
    brnDataHooks().unrefLuaFieldsCache = nullptr;
    EXPECT_EQ(dropped, (std::vector<int>{SceneRefs}));
}

}  // namespace
