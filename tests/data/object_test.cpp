/*
 * Checks how objects of a test database are made, hold their values and are given up. A fresh
 * TTestBrennac per test creates scenes and objects, and the tests work on them through
 * reference-counted TBrnObjRef handles or the raw pointer behind a handle. A second database made
 * with 150 brings in an older field, which lives in a temporary block apart from the normal data.
 * Several tests look at memory itself: alignment, distance between neighbours, and whether writes
 * to one object reach another. Hooks, the player mode and the name for new objects outlast a
 * single database, so whoever changes them has to put them back.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/datahooks.h"
#include "testschema.h"

using namespace ts;

namespace {

// Locals of a test body are destroyed before the fixture's members, so handles made in a test let
// go of their objects while db still exists.
struct ObjectFixture : ::testing::Test {
    TTestBrennac db;
    // An empty parent with field -1 makes a scene that hangs under nothing. The first scene of a
    // test gets number 0.
    TBrnObjRef scene() { return db.CreateObject(eScenes, TBrnObjRef(), -1, false); }
    // The player mode is set through a static call and would carry over into the next test. Doing
    // it here also covers a test that stops early at an ASSERT.
    void TearDown() override { TBrennac::SetBrnPlayerMode(false); }
};

TEST_F(ObjectFixture, NewObjectDefaults) {
    TBrnObjRef s = scene();
    TBrennacObject* o = s.GetObjectPointer();
    EXPECT_EQ(o->GetRefCount(), 2);  // the table's and this handle's
    EXPECT_EQ(o->GetLastModified(), -1);
    // The lowest bit is masked out, so either value of it passes; the other flag bits have to be
    // zero on a new object.
    EXPECT_EQ(o->GetFlags() & ~1, 0);
    EXPECT_EQ(o->GetInt(SceneInt), -1);
    EXPECT_FLOAT_EQ(o->GetFloat(SceneFloat), -1.0f);
    EXPECT_FALSE(o->GetBool(SceneBool));
    EXPECT_EQ(o->GetPoint(ScenePoint).x, 0);
    EXPECT_EQ(o->GetRect(SceneRect).width, 0);
    EXPECT_EQ(o->GetStr(SceneName), L"");
    EXPECT_EQ(o->GetName(), "Unnamed");
    EXPECT_EQ(o->GetInt(SceneNew), 42);  // the create hook ran
    EXPECT_EQ(o->GetParentField(), -1);
    EXPECT_EQ(o->GetLuaObject(), 0);
    EXPECT_EQ(o->GetZbObject(), nullptr);
}

TEST_F(ObjectFixture, NameOfNewObjects) {
    // The name is set for the class, not for one object or database, and it applies to objects
    // created afterwards.
    TBrennacObject::SetNameNewObject(TCharHolder("Room"));
    EXPECT_EQ(scene().GetName(), "Room");
    // TearDown does not restore this name, so the test does it itself; otherwise NewObjectDefaults
    // and others would see "Room".
    TBrennacObject::SetNameNewObject(TCharHolder("Unnamed"));
    TBrennac::SetBrnPlayerMode(true);
    // In player mode a new object gets no usable name, although "Unnamed" is still the name set
    // for new objects.
    EXPECT_FALSE(scene().GetName().IsOk());
}

// Every value is constructed at a place aligned for its type, in the data
// block as in the temporary block.
TEST_F(ObjectFixture, ValuePlacesAreAligned) {
    // A database made with 150 has a field in the temporary block, so the loop below covers both
    // kinds of place. The current one has none there.
    TTestBrennac old(150);
    for (TBrennac* d : {static_cast<TBrennac*>(&db), static_cast<TBrennac*>(&old)}) {
        TBrnObjRef s = d->CreateObject(eScenes, TBrnObjRef(), -1, false);
        // For the older database this replaces the block that came with the object.
        s.GetObjectPointer()->CreateTempData();
        const TTypeGroup* g = s.GetObjectPointer()->GetTypeGroupPtr();
        for (const TTypeData* t : g->GetTypes()) {
            void* place = s.GetObjectPointer()->GetData(*t);
            // The null check has to come first: address 0 is a multiple of every alignment and
            // would pass the next test.
            ASSERT_NE(place, nullptr) << t->GetDescription();
            EXPECT_EQ(reinterpret_cast<uintptr_t>(place) % TData::GetDataAlign(t->GetType()), 0u)
                << t->GetDescription();
        }
    }
}

TEST_F(ObjectFixture, VersionRuleForDataAndTemporaryBlocks) {
    TTestBrennac old(150);
    const TTypeGroup* g = old.GetTypeGroup(eScenes);
    // An ASSERT, because the following lines dereference this pointer.
    ASSERT_NE(g->GetTypeDataPtr(SceneOld), nullptr);
    EXPECT_TRUE(g->GetTypeDataPtr(SceneOld)->IsTempType());
    EXPECT_FALSE(g->GetTypeDataPtr(SceneNew)->IsInFile());
    EXPECT_GT(g->GetSizeTempData(), 0u);
    // The current version has no such field at all.
    EXPECT_EQ(db.GetTypeGroup(eScenes)->GetTypeDataPtr(SceneOld), nullptr);
    EXPECT_EQ(db.GetTypeGroup(eScenes)->GetSizeTempData(), 0u);

    TBrnObjRef s = old.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrennacObject* o = s.GetObjectPointer();
    EXPECT_TRUE(o->HasTempData());  // allocated with the object
    EXPECT_TRUE(o->SetValue(SceneOld, wxString(L"legacy")));
    EXPECT_EQ(o->GetStr(SceneOld), L"legacy");
    o->CreateTempData();  // a second block replaces the first without leaking it
    // The new block starts from default values. Nothing is copied from the one it replaces, so
    // "legacy" is gone.
    EXPECT_EQ(o->GetStr(SceneOld), L"");
    o->RemoveTempData();
    EXPECT_FALSE(o->HasTempData());
    // The schema still knows the field, but without a temporary block there is no place for its
    // value. GetData answers null instead of an address.
    EXPECT_EQ(o->GetData(*g->GetTypeDataPtr(SceneOld)), nullptr);
    LogCapture log;
    // With no block the write is refused and the read falls back to an empty text. The capture
    // starts just before these two calls, so the expected message can only stem from them.
    EXPECT_FALSE(o->SetValue(SceneOld, wxString(L"nowhere")));
    EXPECT_EQ(o->GetStr(SceneOld), L"");
    EXPECT_TRUE(log.contains("TDataGroup::GetValue: empty field")) << log.text();
}

TEST_F(ObjectFixture, SetNameToTheSameNameChangesNothing) {
    TBrnObjRef s = scene();
    EXPECT_TRUE(s.SetName(TCharHolder("Hall")));
    // Creating the scene and naming it count as changes too. Clearing the flag here lets the next
    // check see the effect of the repeated name alone.
    db.SetModified(false);
    // The return value tells whether the name changed, not whether the object now carries it.
    EXPECT_FALSE(s.SetName(TCharHolder("Hall")));
    EXPECT_FALSE(db.IsModified());
    EXPECT_TRUE(s.SetName(TCharHolder("Tower")));
    EXPECT_TRUE(db.IsModified());
    EXPECT_TRUE(s.IsDirty());
}

TEST_F(ObjectFixture, Equality) {
    TBrnObjRef a = scene();
    TBrnObjRef b = scene();
    TBrnObjRef obj = db.CreateObject(eObjects, TBrnObjRef(), -1, false);  // number 0 in another table
    TBrennacObject* any = db.GetAnyPointer();
    TBrennacObject* empty = db.GetEmptyPointer();
    // The special any and empty objects equal themselves and not each other. The last two pairs
    // differ in number within one table, and in table with the same number.
    struct Case {
        const TBrennacObject* x;
        const TBrennacObject* y;
        bool equal;
    } cases[] = {
        {any, any, true},
        {any, empty, false},
        {empty, any, false},
        {empty, empty, true},
        {a.GetObjectPointer(), a.GetObjectPointer(), true},
        {a.GetObjectPointer(), b.GetObjectPointer(), false},
        {a.GetObjectPointer(), obj.GetObjectPointer(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(*c.x == *c.y, c.equal);
    // Makes sure that the last pair above really shares number 0. If obj had another number, the
    // expected value would become the empty id, which differs from a's, and the test would fail.
    EXPECT_EQ(a.GetId(), obj.GetId().nr == 0 ? TId(0, eScenes) : TId());
    EXPECT_TRUE(any->IsEmpty());
    EXPECT_TRUE(any->IsAnyObject());
    EXPECT_FALSE(empty->IsAnyObject());
}

TEST_F(ObjectFixture, LastModifiedIsA24BitSignedValue) {
    TBrnObjRef s = scene();
    TBrennacObject* o = s.GetObjectPointer();
    // The low 24 bits are kept and bit 23 is the sign. (1 << 24) + 5 loses its top bit and reads
    // 5; 1 << 23 has only the sign bit and reads -8388608; 0xFFFFFF has all 24 bits set and reads
    // -1.
    struct Case {
        long stored;
        int read;
    } cases[] = {{(1L << 24) + 5, 5}, {1L << 23, -8388608}, {0xFFFFFF, -1}, {12, 12}};
    for (const Case& c : cases) {
        o->SetLastModified(c.stored);
        EXPECT_EQ(o->GetLastModified(), c.read) << c.stored;
    }
    db.SetRevision(77);
    // Without an argument the database's current revision is stored.
    o->SetLastModified();
    EXPECT_EQ(o->GetLastModified(), 77);
    // The empty object ignores the write and stays at -1; it stands for "no object" throughout the
    // database, so a stored value would show up everywhere.
    db.GetEmptyPointer()->SetLastModified(3);
    EXPECT_EQ(db.GetEmptyPointer()->GetLastModified(), -1);
}

TEST_F(ObjectFixture, NameWithParents) {
    TBrnObjRef castle = scene();
    castle.SetName(TCharHolder("Castle"));
    // Builds a chain of two parents: Door hangs under Hall through ObjChildren, and Hall under
    // Castle through SceneObjects.
    TBrnObjRef hall = db.CreateObject(eObjects, castle, SceneObjects, false);
    hall.SetName(TCharHolder("Hall"));
    TBrnObjRef door = db.CreateObject(eObjects, hall, ObjChildren, false);
    door.SetName(TCharHolder("Door"));
    // The argument is the largest number of parents put before the name. Door has two, so 2 and 5
    // give the same text, 1 stops after Hall and 0 gives the bare name.
    EXPECT_EQ(door.GetNameWithParents(2), L"Castle: Hall: Door");
    EXPECT_EQ(door.GetNameWithParents(5), L"Castle: Hall: Door");
    EXPECT_EQ(door.GetNameWithParents(1), L"Hall: Door");
    EXPECT_EQ(door.GetNameWithParents(0), L"Door");
    // An ancestor that cannot be found ends the walk.
    hall.GetObjectPointer()->SetTempParent(TId(99, eScenes));
    EXPECT_EQ(door.GetNameWithParents(2), L"Hall: Door");
}

TEST_F(ObjectFixture, RemoveResetsIdentityWhileAHolderKeepsIt) {
    TBrnObjRef s = scene();
    TBrnObjRef child = db.CreateObject(eObjects, s, SceneObjects, false);
    // This copy holds a reference of its own, so the object outlives its removal and can be looked
    // at afterwards.
    TBrnObjRef keep = child;
    child.Remove();
    // Remove empties the handle it is called on; other handles go on pointing to the object.
    EXPECT_EQ(child.GetObjectPointer(), nullptr);
    TBrennacObject* o = keep.GetObjectPointer();
    EXPECT_EQ(o->GetId(), TId());
    EXPECT_EQ(o->GetParentId(), TId());
    EXPECT_EQ(o->GetParentField(), -1);
    // The table's reference and that of child are gone, and keep holds the last one.
    EXPECT_EQ(o->GetRefCount(), 1);
    EXPECT_EQ(keep.GetInt(ObjInt), -1);
    // A removed object refuses writes, so a holder can't change data that no longer belongs to the
    // game.
    EXPECT_FALSE(keep.SetValue(ObjInt, 3));
    // Removal also takes the object out of its parent's list and out of the table; otherwise
    // either would still lead to it.
    EXPECT_EQ(s.GetObjectPointer()->GetListSize(SceneObjects), 0);
    EXPECT_EQ(db.GetListSize(eObjects), 0);
}

TEST_F(ObjectFixture, GetChildrenAppends) {
    TBrnObjRef s = scene();
    TBrnObjRef other = scene();
    TBrnObjRef a = db.CreateObject(eObjects, s, SceneObjects, false);
    TBrnObjRef b = db.CreateObject(eObjects, s, SceneObjects, false);
    TBrnObjRef c = db.CreateObject(eObjects, s, SceneChild, false);
    TBrnObjRef plain = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    s.SetLink(SceneLink, plain, false);  // a plain link is no child
    TBList list;
    // An entry already in the list has to survive, because GetChildren adds to the list and
    // doesn't clear it.
    list.push_back(other.GetObjectPointer());
    s.GetChildren(list);
    // One entry from before, two from the SceneObjects list and one from the single link
    // SceneChild make four; plain is left out. The ASSERT protects the indexing below.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], other.GetObjectPointer());
    EXPECT_EQ(list[1], a.GetObjectPointer());
    EXPECT_EQ(list[2], b.GetObjectPointer());
    EXPECT_EQ(list[3], c.GetObjectPointer());
}

TEST_F(ObjectFixture, ClearResetsNameAndNeededFields) {
    TBrennacObject* game = db.GetGamePointer();
    game->SetValue(GameInt, 9);
    game->SetName(TCharHolder("My game"));
    ts::TRecordingHandler h;
    // The handler is a local and is destroyed before db. Clear drops the registration, so the game
    // object keeps no pointer to it.
    game->RegisterEventHandler(&h, false);
    db.GetGameSchema()->SetupNeededTypes(false, false, false);
    game->Clear();
    EXPECT_EQ(game->GetInt(GameInt), -1);
    EXPECT_EQ(game->GetName(), "Unnamed");
    EXPECT_EQ(game->GetEventHandlerCount(), 0u);
}

// Every object starts on a cache line, however it is made: a field access
// reads the line that holds its id, schema and flags with the data block's
// start, and linking a child writes both parent slots in its first line.
TEST_F(ObjectFixture, EveryObjectStartsOnACacheLine) {
    TTable* objects = nullptr;
    ASSERT_TRUE(db.GetTable(eObjects, &objects));
    // Reserve comes before CreateObjectLoad so that the loaded objects have their slab. Three of
    // the ten places are used.
    objects->Reserve(10);
    std::vector<const TBrennacObject*> made = {db.GetGamePointer(), db.GetEmptyPointer(), db.GetAnyPointer()};
    for (int i = 0; i < 3; ++i) {
        made.push_back(objects->CreateObjectLoad(i, false));                                   // a load's slab
        made.push_back(db.CreateObject(eScenes, TBrnObjRef(), -1, false).GetObjectPointer());  // the pool
    }
    for (const TBrennacObject* o : made) {
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(o) % TBrennacObject::kObjectAlign, 0u) << o->GetId().nr;
    }
}

// Objects of a load's slab and of a table's pool lie side by side, their
// bookkeeping (name, order, parent, counts, script reference) elsewhere:
// each object keeps its own, whatever its neighbours write.
TEST_F(ObjectFixture, ObjectsLieSideBySideWithTheirBookkeepingApart) {
    TBrnObjRef parent = scene();
    TTable* objects = nullptr;
    ASSERT_TRUE(db.GetTable(eObjects, &objects));
    const size_t line = TBrennacObject::kObjectAlign;
    // AccessSize rounded up to whole cache lines, the distance between two neighbours. With a line
    // of 64 and a size of 100 it would be (100 + 63) / 64 * 64 = 128.
    const size_t stride = (TBrennacObject::AccessSize(objects->GetTypeGroup()) + line - 1) / line * line;
    for (const bool load : {true, false}) {
        SCOPED_TRACE(load);
        const int base = load ? 0 : 100;
        if (load)
            objects->Reserve(8);
        std::vector<TBrennacObject*> made;
        for (int i = 0; i < 8; ++i) {
            TBrennacObject* o = load ? objects->CreateObjectLoad(base + i, false)
                                     : db.CreateObject(eObjects, parent, SceneObjects, false).GetObjectPointer();
            ASSERT_NE(o, nullptr);
            made.push_back(o);
        }
        // Eight objects have seven gaps. Six must equal the stride, which leaves room for one
        // break. The subtraction is unsigned, so a neighbour at a lower address gives a huge value
        // and simply does not count.
        int sideBySide = 0;
        for (size_t i = 1; i < made.size(); ++i)
            sideBySide += reinterpret_cast<uintptr_t>(made[i]) - reinterpret_cast<uintptr_t>(made[i - 1]) == stride;
        EXPECT_GE(sideBySide, 6);  // a pool's chunk may end among them
        // All objects are written before the first is read back, so a write that spills into a
        // neighbour on either side shows up. Each field has its own range (10, 20, 30 and so on),
        // which tells a misplaced value apart: object 3 has order 13 and ObjInt 63.
        for (size_t i = 0; i < made.size(); ++i) {
            TBrennacObject* o = made[i];
            const int n = static_cast<int>(i);
            // The number is passed back unchanged; order, last modification and name are the
            // values that change.
            o->Serialize(o->GetId().nr, 10 + n, 20 + n, TCharHolder(("o" + std::to_string(n)).c_str()));
            o->SetTempParent(TId(30 + n, eScenes));
            o->SetParentField(40 + n);
            o->SetLuaObject(50 + n);
            // Raises the count by one; the Release in the last loop balances it.
            o->GetReference();
            ASSERT_TRUE(o->SetValue(ObjInt, 60 + n));
        }
        for (size_t i = 0; i < made.size(); ++i) {
            const TBrennacObject* o = made[i];
            const int n = static_cast<int>(i);
            EXPECT_EQ(o->GetOrder(), 10 + n);
            EXPECT_EQ(o->GetLastModified(), 20 + n);
            EXPECT_EQ(std::string(o->GetName().mb_str()), "o" + std::to_string(n));
            EXPECT_EQ(o->GetParentId(), TId(30 + n, eScenes));
            EXPECT_EQ(o->GetParentField(), 40 + n);
            EXPECT_EQ(o->GetLuaObject(), 50 + n);
            EXPECT_EQ(o->GetInt(ObjInt), 60 + n);
            EXPECT_EQ(o->GetId().table, eObjects);
        }
        for (TBrennacObject* o : made) {
            // The script references are made-up numbers. They are set back to 0 before the objects
            // end, so that none is handed on for release.
            o->SetLuaObject(0);
            o->Release();
        }
    }
}

// Parent links set up after a load land in the children's parent slots and
// leave their neighbours (the name, the order and the fields) alone, for
// children in a load's slab and in the table's pool alike.
TEST_F(ObjectFixture, ParentLinksLeaveTheRestOfTheChildAlone) {
    TBrnObjRef parent = scene();
    TTable* objects = nullptr;
    ASSERT_TRUE(db.GetTable(eObjects, &objects));
    std::vector<TBrennacObject*> children;
    objects->Reserve(20);
    for (int i = 0; i < 20; ++i)
        children.push_back(objects->CreateObjectLoad(i, false));
    // The loaded objects have the numbers 0 to 19, chosen by the caller. The table is told the
    // highest one before it gives out numbers itself for the next twenty.
    objects->NotifyNewId(19);
    for (int i = 0; i < 20; ++i)
        children.push_back(objects->CreateObject(nullptr, -1, true, false));
    for (TBrennacObject* c : children) {
        ASSERT_NE(c, nullptr);
        // All values follow from the number, so the second loop can work them out again. Object 7
        // gets order 107, the name "child 7", ObjInt 49 and, being odd, the field SceneObjects.
        c->SetOrder(c->GetId().nr + 100);
        c->SetName(TCharHolder(("child " + std::to_string(c->GetId().nr)).c_str()));
        c->SetValue(ObjInt, c->GetId().nr * 7);
        db.AddParentLink(parent.GetId(), c->GetId(), c->GetId().nr % 2 ? SceneObjects : SceneChild);
    }
    // The links are handed over one by one above and set up together here, after names, orders and
    // fields have been written, so any damage to those would be seen below.
    db.SetupParents();
    for (const TBrennacObject* c : children) {
        SCOPED_TRACE(c->GetId().nr);
        EXPECT_EQ(c->GetParent(), parent.GetObjectPointer());
        EXPECT_EQ(c->GetParentField(), c->GetId().nr % 2 ? SceneObjects : SceneChild);
        EXPECT_EQ(c->GetOrder(), c->GetId().nr + 100);
        EXPECT_EQ(c->GetName(), ("child " + std::to_string(c->GetId().nr)).c_str());
        EXPECT_EQ(c->GetInt(ObjInt), c->GetId().nr * 7);
        EXPECT_EQ(c->GetId().table, eObjects);
        EXPECT_EQ(c->GetTypeGroup(), objects->GetTypeGroup());
    }
}

TEST_F(ObjectFixture, NameInListUsesTheHookOrTheName) {
    TBrnObjRef s = scene();
    s.SetName(TCharHolder("Cellar"));
    EXPECT_EQ(s.GetObjectPointer()->GetNameInList(), L"Cellar");
    // The hook sits on the type group and thus serves every scene of this database. Setting it to
    // null brings back the plain name.
    db.GetTypeGroup(eScenes)->SetNameInList(
        [](const TBrennacObject* o) { return wxString(L"#") + wxString(o->GetName().c_str()); });
    EXPECT_EQ(s.GetObjectPointer()->GetNameInList(), L"#Cellar");
    db.GetTypeGroup(eScenes)->SetNameInList(nullptr);
}

TEST_F(ObjectFixture, SizeMemoryCountsHeldText) {
    TBrnObjRef s = scene();
    const size_t before = s.GetObjectPointer()->GetSizeMemory(false);
    EXPECT_GE(before, sizeof(TBrennacObject) + db.GetTypeGroup(eScenes)->GetSizeData());
    s.SetValue(SceneName, wxString(L"abcdefgh"));
    // The text adds one byte for each of its 8 characters and one for the end, 8 + 1 = 9, not the
    // size of the wide characters passed in.
    EXPECT_EQ(s.GetObjectPointer()->GetSizeMemory(false), before + 9);
}

TEST_F(ObjectFixture, LuaReferenceAndScriptObjectAreGivenUp) {
    // Static, so that the lambdas can reach the counters without a capture. Static values survive
    // a repeated run of the test, hence the reset below.
    static int unrefs = 0;
    static int derefs = 0;
    static int letGo = 0;
    unrefs = derefs = letGo = 0;
    brnDataHooks().luaObjectUnref = [](const TId&, int) { ++unrefs; };
    brnDataHooks().structDerefZbObject = [](BrnObj*) { ++derefs; };
    // Out of the game, the wrapper lets go of the object; the object keeps
    // its reference to the wrapper until its end.
    brnDataHooks().zbObjectLeavesGame = [](BrnObj*) { ++letGo; };
    {
        TBrnObjRef s = scene();
        s.GetObjectPointer()->SetLuaObject(5);
        // The address is a mere marker; the hooks installed here count calls and do not look at
        // what it points to.
        s.GetObjectPointer()->SetZbObject(reinterpret_cast<BrnObj*>(0x10));
        // Keeps the object alive past Remove, which separates what happens on removal from what
        // happens at the object's end.
        TBrnObjRef keep = s;
        s.Remove();
        EXPECT_EQ(unrefs, 1);
        EXPECT_EQ(keep.GetObjectPointer()->GetLuaObject(), 0);
        EXPECT_EQ(letGo, 1);
        EXPECT_EQ(derefs, 0);
    }
    // The block's end released the last handle. The wrapper's reference is given up only now,
    // while the Lua reference is not given up a second time.
    EXPECT_EQ(unrefs, 1);
    EXPECT_EQ(letGo, 1);
    EXPECT_EQ(derefs, 1);
    // The hooks are global, so leaving them set would let later tests run into these counters.
    brnDataHooks().luaObjectUnref = nullptr;
    brnDataHooks().structDerefZbObject = nullptr;
    brnDataHooks().zbObjectLeavesGame = nullptr;
}

// The change handlers, the temporary block and the script wrapper are kept
// in one part made on first use: each is there exactly while it is given,
// whatever happens to the others, and each is given up with the object.
TEST_F(ObjectFixture, RarelyCarriedPartsStandApart) {
    // One bit per part, so that a case can name a set of them: All is 1 + 2 + 4 = 7.
    enum : unsigned { Handler = 1, Temp = 2, Wrapper = 4, All = 7 };
    static int derefs = 0;
    brnDataHooks().structDerefZbObject = [](BrnObj*) { ++derefs; };
    TTestBrennac old(150);
    const TTypeData& oldField = *old.GetTypeGroup(eScenes)->GetTypeDataPtr(SceneOld);
    // Each case gives some parts, then takes back those of `dropped`.
    const struct {
        unsigned given;
        unsigned dropped;
    } cases[] = {
        {0, 0},
        {Handler, 0},
        {Temp, 0},
        {Wrapper, 0},
        {All, 0},
        {All, Handler},
        {All, Temp},
        {All, Wrapper},
        {Handler | Temp, Handler},
        {Temp | Wrapper, Temp},
        {All, All},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "given " << c.given << " dropped " << c.dropped);
        derefs = 0;
        // Declared outside the inner block because the object may still have the handler
        // registered when it ends.
        ts::TRecordingHandler h;
        {
            TBrnObjRef s = old.CreateObject(eScenes, TBrnObjRef(), -1, false);
            TBrennacObject* o = s.GetObjectPointer();
            o->RemoveTempData();  // an object of an older version comes with one
            if (c.given & Handler)
                o->RegisterEventHandler(&h, false);
            if (c.given & Temp) {
                o->CreateTempData();
                ASSERT_TRUE(o->SetValue(SceneOld, wxString(L"legacy")));
            }
            if (c.given & Wrapper)
                o->SetZbObject(reinterpret_cast<BrnObj*>(0x10));
            if (c.dropped & Handler)
                o->UnRegisterEventHandler(&h);
            if (c.dropped & Temp)
                o->RemoveTempData();
            if (c.dropped & Wrapper)
                o->SetZbObject(nullptr);
            // What was given and not taken back. All without Temp is 7 & ~2 = 5, so handler and
            // wrapper should remain.
            const unsigned kept = c.given & ~c.dropped;
            EXPECT_EQ(o->GetEventHandlerCount(), (kept & Handler) ? 1u : 0u);
            EXPECT_EQ(o->HasTempData(), (kept & Temp) != 0);
            EXPECT_EQ(o->GetData(oldField) != nullptr, (kept & Temp) != 0);
            if (kept & Temp) {
                EXPECT_EQ(o->GetStr(SceneOld), L"legacy");
            }
            EXPECT_EQ(o->GetZbObject(), (kept & Wrapper) ? reinterpret_cast<BrnObj*>(0x10) : nullptr);
            // Writing SceneOld above may already have called the handler. From here on, the single
            // change of SceneInt has to be reported exactly once.
            h.calls = 0;
            EXPECT_TRUE(o->SetValue(SceneInt, 7));
            EXPECT_EQ(h.calls, (kept & Handler) ? 1 : 0);
            // s is the only handle, so removal also ends the object, and the count below sees what
            // its end gave up.
            s.Remove();
        }
        // Only a wrapper still set at the end is handed to the hook. Taking it back with
        // SetZbObject(nullptr) does not call it, so those cases expect 0.
        EXPECT_EQ(derefs, ((c.given & ~c.dropped) & Wrapper) ? 1 : 0);
    }
    brnDataHooks().structDerefZbObject = nullptr;
}

}  // namespace
