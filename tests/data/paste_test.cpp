// Pasting copies of objects into a database: from the same database (the
// running game duplicating objects) and from another one (the clipboard).
#include <gtest/gtest.h>

#include <vector>

#include "testschema.h"

using namespace ts;

namespace {

// gtest builds a new fixture object for each test, so every test starts with its own database, and
// ids, link index and mapped ids never carry over from one test to the next.
struct PasteFixture : ::testing::Test {
    TTestBrennac db;

    TBrnObjRef make(int table, const char* name, const TBrnObjRef& parent = TBrnObjRef(), int field = -1) {
        return NamedObject(db, table, name, parent, field);
    }
    bool indexed(const TId& source, const TId& target, int field) const {
        return HasLinkRef(db, source, target, field);
    }
    // Reduces the child list to ids in sort order, so that one comparison with a vector catches a
    // wrong count, a wrong order and a wrong child alike.
    std::vector<TId> children(const TBrnObjRef& parent, int field) const {
        TBList list;
        parent.GetLinks(field, eOrderByOrder, list);
        std::vector<TId> ids;
        for (TBrennacObject* o : list)
            ids.push_back(o->GetId());
        return ids;
    }
};

TEST_F(PasteFixture, ParentAndChildAreCopiedWithLinksRetargeted) {
    TBrnObjRef outside = make(eObjects, "Outside");
    TBrnObjRef room = make(eScenes, "Room");
    TBrnObjRef door = make(eObjects, "Door", room, SceneObjects);
    room.SetValue(SceneInt, 11);
    room.SetLink(SceneLink, door, false);   // to its own child
    door.SetLink(ObjLink, room, false);     // back to its parent
    door.SetLink(ObjRefs, outside, false);  // to an object that is not pasted
    // Counted once the three source links are set, so that the difference checked later is only
    // what the paste adds.
    const size_t linksBefore = db.GetLinkRefs().size();

    db.BeginPaste();
    // An empty id with field -1 names no new parent, so each copy starts with the parent its
    // source has, and EndPaste sorts out the rest.
    TBrnObjRef roomCopy = db.PasteObject(room, TId(), -1);
    // The child keeps its old parent id until the paste ends.
    TBrnObjRef doorCopy = db.PasteObject(door, TId(), -1);
    ASSERT_FALSE(roomCopy.IsEmpty());
    ASSERT_FALSE(doorCopy.IsEmpty());
    // One entry for each pasted source. EndPaste needs them all to retarget links and parents,
    // which is why both objects are pasted before it runs, and it leaves the map empty.
    EXPECT_EQ(db.GetMappedIds().size(), 2u);
    db.EndPaste(false);

    EXPECT_TRUE(db.GetMappedIds().empty());
    EXPECT_NE(roomCopy.GetId(), room.GetId());
    EXPECT_EQ(roomCopy.GetName(), TCharHolder("Room"));
    EXPECT_EQ(roomCopy.GetInt(SceneInt), 11);
    EXPECT_EQ(doorCopy.GetParent(), roomCopy);
    EXPECT_EQ(children(roomCopy, SceneObjects), std::vector<TId>{doorCopy.GetId()});
    // The door's copy has to move to the room's copy, not be listed under both: the old room still
    // has just its own door.
    EXPECT_EQ(children(room, SceneObjects), std::vector<TId>{door.GetId()});
    EXPECT_EQ(roomCopy.GetLink(SceneLink), doorCopy);
    EXPECT_EQ(doorCopy.GetLink(ObjLink), roomCopy);
    TBList refs;
    doorCopy.GetLinks(ObjRefs, eOrderStored, refs);
    ASSERT_EQ(refs.size(), 1u);
    // The target was not pasted but exists in this database, so the copy keeps pointing at the
    // same object as the source does.
    EXPECT_EQ(refs[0], outside.GetObjectPointer());

    EXPECT_TRUE(indexed(roomCopy.GetId(), doorCopy.GetId(), SceneLink));
    EXPECT_TRUE(indexed(doorCopy.GetId(), roomCopy.GetId(), ObjLink));
    EXPECT_TRUE(indexed(doorCopy.GetId(), outside.GetId(), ObjRefs));
    EXPECT_FALSE(indexed(roomCopy.GetId(), door.GetId(), SceneLink));
    EXPECT_FALSE(indexed(doorCopy.GetId(), room.GetId(), ObjLink));
    // One entry for each link of the copies: SceneLink, ObjLink and ObjRefs. An entry left from a
    // copy to an original would make it more, and the tie of parent and child adds none.
    EXPECT_EQ(db.GetLinkRefs().size(), linksBefore + 3);
    // The originals are untouched.
    EXPECT_EQ(room.GetLink(SceneLink), door);
    EXPECT_EQ(door.GetLink(ObjLink), room);

    // Removing the copy takes only the copied child with it.
    const TId doorCopyId = doorCopy.GetId();
    // The child's id is read before this call, since the child goes with its parent and the lookup
    // below needs the id.
    roomCopy.Remove();
    EXPECT_EQ(db.GetObjectById(doorCopyId), nullptr);
    EXPECT_EQ(db.GetObjectById(door.GetId()), door.GetObjectPointer());
    EXPECT_EQ(room.GetLink(SceneLink), door);
}

TEST_F(PasteFixture, CopyUnderAGivenParentIsAppendedAfterTheLastChild) {
    for (bool notify : {false, true}) {
        SCOPED_TRACE(notify);
        TBrnObjRef room = make(eScenes, "Room");
        for (int i = 0; i < 5; ++i)
            make(eObjects, "Child", room, SceneObjects);
        TBrnObjRef source = make(eObjects, "Source");
        source.SetValue(ObjInt, 4);
        TRecordingHandler handler;
        // Registered after the five children are made, so their creation cannot count as calls and
        // the number seen belongs to the paste.
        room.RegisterEventHandler(&handler, false);

        db.BeginPaste();
        TBrnObjRef copy = db.PasteObject(source, room.GetId(), SceneObjects);
        ASSERT_FALSE(copy.IsEmpty());
        // The copy has no place among the children until EndPaste, which numbers it after the last
        // one: with five children there, it gets order 5.
        EXPECT_EQ(copy.GetOrder(), -1);
        db.EndPaste(notify);

        EXPECT_EQ(copy.GetOrder(), 5);
        EXPECT_EQ(copy.GetParent(), room);
        EXPECT_EQ(copy.GetParentField(), SceneObjects);
        EXPECT_EQ(copy.GetInt(ObjInt), 4);
        EXPECT_EQ(children(room, SceneObjects).back(), copy.GetId());
        EXPECT_EQ(handler.calls, notify ? 1 : 0);
        // The handler is a local of this round, while the room's object stays in the database, so
        // it is taken off before it goes out of scope.
        room.UnRegisterEventHandler(&handler);
    }
}

TEST_F(PasteFixture, CopyWithoutParentKeepsSourceParentFieldAndOrder) {
    TBrnObjRef room = make(eScenes, "Room");
    TBrnObjRef door = make(eObjects, "Door", room, SceneObjects);
    // An order the only child would not get by counting. The copy must keep 3 too, where appending
    // it would have given another number, so both children end with order 3.
    door.GetObjectPointer()->SetOrder(3);
    db.BeginPaste();
    TBrnObjRef copy = db.PasteObject(door, TId(), -1);
    EXPECT_EQ(copy.GetOrder(), 3);
    db.EndPaste(false);
    // The parent was not pasted: it receives the copy as another child.
    EXPECT_EQ(copy.GetParent(), room);
    EXPECT_EQ(copy.GetParentField(), SceneObjects);
    EXPECT_EQ(copy.GetOrder(), 3);
    EXPECT_EQ(room.GetLinksListSize(SceneObjects), 2);
    // The copy is found by name like any other object.
    TBrnObjRef byName;
    // Source and copy now share a name. The lookup only has to succeed; which of the two it
    // returns is left open.
    ASSERT_TRUE(db.GetObjectByName(L"Door", eObjects, byName));
    TBrnObjRef second;
    EXPECT_TRUE(db.GetObjectByName(L"Door", eObjects, second));
}

TEST_F(PasteFixture, NothingIsPastedFromEmptySourcesOrUnknownTables) {
    TTable* objects = nullptr;
    ASSERT_TRUE(db.GetTable(eObjects, &objects));
    // Read before the refused pastes, so that one which returned null but still used up an id
    // would show. No refused source may leave a mapped id either.
    const int next = objects->GetNextId();
    db.BeginPaste();
    EXPECT_EQ(db.PasteObject(static_cast<const TBrennacObject*>(nullptr), TId(), -1), nullptr);
    EXPECT_EQ(db.PasteObject(db.GetEmptyPointer(), TId(), -1), nullptr);
    EXPECT_TRUE(db.PasteObject(TBrnObjRef(), TId(), -1).IsEmpty());
    EXPECT_EQ(db.PasteObject(db.GetGamePointer(), TId(), -1), nullptr);
    EXPECT_EQ(objects->PasteObject(db.GetEmptyPointer(), TId(), -1), nullptr);
    EXPECT_EQ(objects->GetNextId(), next);
    EXPECT_TRUE(db.GetMappedIds().empty());
    db.EndPaste(true);
}

TEST_F(PasteFixture, EndPasteWithoutBeginPasteChangesNothing) {
    TBrnObjRef room = make(eScenes, "Room");
    TBrnObjRef loose = make(eObjects, "Loose");
    // Parent id and field are written straight into the object, while the room does not list it.
    // This is the state a pasted copy is in before EndPaste, so an EndPaste acting without a
    // started paste would attach the object and the list would no longer be empty.
    loose.SetTempParent(room.GetId());
    loose.GetObjectPointer()->SetParentField(SceneObjects);
    TTable* objects = nullptr;
    ASSERT_TRUE(db.GetTable(eObjects, &objects));
    // -1 says that no paste is running in this table; EndPaste has to bring it back to that.
    EXPECT_EQ(objects->GetPasteStart(), -1);
    objects->EndPaste(true);
    db.EndPaste(true);
    EXPECT_EQ(room.GetLinksListSize(SceneObjects), 0);

    // A finished paste cannot be finished twice.
    db.BeginPaste();
    TBrnObjRef copy = db.PasteObject(loose, TId(), -1);
    db.EndPaste(false);
    EXPECT_EQ(room.GetLinksListSize(SceneObjects), 1);
    // If the first EndPaste had left its start behind, this call would take the copy for a new one
    // and list it under the room again.
    db.EndPaste(false);
    EXPECT_EQ(room.GetLinksListSize(SceneObjects), 1);
    EXPECT_EQ(objects->GetPasteStart(), -1);
}

TEST_F(PasteFixture, ClipboardPasteDropsLinksToObjectsThisDatabaseLacks) {
    TTestBrennac clipboard;
    // Numbers the clipboard has and this database does not.
    for (int i = 0; i < 6; ++i)
        clipboard.CreateObject(eObjects, TBrnObjRef(), -1, false);
    // Were this the clipboard's first object, its number could equal the one the child's copy gets
    // here, and a link to it would seem to have a valid target.
    TBrnObjRef far = clipboard.CreateObject(eObjects, TBrnObjRef(), -1, false);
    TBrnObjRef scene = clipboard.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef child = clipboard.CreateObject(eObjects, scene, SceneObjects, false);
    scene.SetName(TCharHolder("Pasted"));
    scene.SetLink(SceneLink, far, false);
    scene.SetLink(SceneRefs, far, false);
    child.SetLink(ObjLink, scene, false);

    db.BeginPaste();
    TBrnObjRef sceneCopy = db.PasteObject(scene, TId(), -1);
    TBrnObjRef childCopy = db.PasteObject(child, TId(), -1);
    db.EndPaste(false);

    ASSERT_FALSE(sceneCopy.IsEmpty());
    EXPECT_EQ(sceneCopy.GetName(), TCharHolder("Pasted"));
    // The target is neither pasted nor present here, so the single link becomes empty and the link
    // list loses its entry. The link to the scene below survives, because the scene was pasted and
    // has a mapped id.
    EXPECT_TRUE(sceneCopy.GetLink(SceneLink).IsEmpty());
    EXPECT_EQ(sceneCopy.GetLinksListSize(SceneRefs), 0);
    EXPECT_EQ(childCopy.GetParent(), sceneCopy);
    EXPECT_EQ(childCopy.GetLink(ObjLink), sceneCopy);
    EXPECT_EQ(children(sceneCopy, SceneObjects), std::vector<TId>{childCopy.GetId()});
    // The fixture's database held no objects before the paste, so every entry looked at here comes
    // from it.
    for (const TLinkRef& r : db.GetLinkRefs())
        EXPECT_NE(r.target, far.GetId()) << "no index entry may point at a missing object";
}

}  // namespace
