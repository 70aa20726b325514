/*
 * Drives the TBrennac database through the small schema of testschema.h: table lookups, creating,
 * copying, cloning and removing objects, and the links between them. Tests hold objects through
 * TBrnObjRef, which reads as empty once its object is gone, and name them by a TId of number and
 * table. Links are mirrored in a reverse index of TLinkRef records, which is either kept sorted on
 * insertion or appended to and sorted later by SortLinks. Parent links wait in a list of their own
 * until SetupParents or TakePendingParents uses them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "testschema.h"

using namespace ts;

namespace {

TEST(Database, FreshDatabase) {
    TTestBrennac a;
    TTestBrennac b;
    // Game ids count up from one database to the next, so b has to be made right after a.
    EXPECT_EQ(b.GetGameId(), a.GetGameId() + 1);
    TBrnObjRef game = a.GetGame();
    // The game object is number 1 in table -1, an id that later tests use as a parent.
    EXPECT_EQ(game.GetId(), TId(1, -1));
    EXPECT_EQ(game.GetOrder(), 1);
    ASSERT_EQ(a.GetRegisteredTables().size(), 5u);
    EXPECT_EQ(a.GetRegisteredTables()[0]->GetIdentifier(), eScenes);
    EXPECT_EQ(a.GetRegisteredTables()[4]->GetIdentifier(), eActiveTexts);
    EXPECT_FALSE(a.IsModified());
    EXPECT_EQ(a.GetEmptyObject().GetId(), TId());
    EXPECT_TRUE(a.GetAnyObject().IsAnyObject());
    EXPECT_EQ(a.GetFieldIdTableSize(), kFieldIdCount);
    EXPECT_EQ(a.initCount, 1);
    a.InitWithVersion(kDataVersion);  // same version: nothing is rebuilt
    EXPECT_EQ(a.initCount, 1);
}

TEST(Database, RegisteringAnIdTwiceKeepsTheFirstTable) {
    TTestBrennac db;
    LogCapture log;
    TTypeGroup* extra = new TTypeGroup(&db, 999, eScenes, -1, -1);
    // A refused AddTable does not take over the group, so the caller still has to delete it.
    EXPECT_FALSE(db.AddTable(999, eScenes, L"eOther", L"Other", L"Others", extra, -1, false));
    delete extra;
    EXPECT_EQ(db.GetTableIdentifierByPluralName(L"Scenes", false), eScenes);
    // The names of the refused table must not be found either; -2 is the answer for an unknown
    // name.
    EXPECT_EQ(db.GetTableIdentifierByPluralName(L"Others", false), -2);
    EXPECT_TRUE(log.contains("TBrennac::AddTable: table 'eOther' (id: 4) already exists")) << log.text();
    TTypeGroup* outside = new TTypeGroup(&db, 999, eScenes, -1, -1);
    // An id of 44 is turned down as well, and the group again stays with the caller.
    EXPECT_FALSE(db.AddTable(999, 44, L"eOut", L"Out", L"Outs", outside, -1, false));
    delete outside;
}

TEST(Database, SchemaLookups) {
    TTestBrennac db;
    EXPECT_EQ(db.GetTypeGroup(eGame), db.GetGameSchema());
    // This overload answers an unknown id such as 44 with the eAnyTable group, while the one with
    // an xml result gives nullptr for -1 and logs an error.
    EXPECT_EQ(db.GetTypeGroup(static_cast<eBrennacTable>(44))->GetTypeElement(), eAnyTable);
    EXPECT_EQ(db.GetTypeGroup(eAnyTable)->GetTypeElement(), eAnyTable);
    EXPECT_EQ(db.GetTypeGroup(eScenes)->GetDescription(), XmlScenes);
    int xml = 0;
    EXPECT_EQ(db.GetTypeGroup(eObjects, xml)->GetTypeElement(), eObjects);
    EXPECT_EQ(xml, XmlObjects);
    LogCapture log;
    EXPECT_EQ(db.GetTypeGroup(-1, xml), nullptr);
    EXPECT_TRUE(log.contains("catastrophic error TBrennac::GetTypeGroup")) << log.text();
    TTable* t = nullptr;
    EXPECT_FALSE(db.GetTable(-1, &t));
    // True means that the slot exists, not that it holds a table, so callers must check the
    // pointer as well.
    EXPECT_TRUE(db.GetTable(0, &t));
    EXPECT_EQ(t, nullptr);  // a slot nobody registered
}

TEST(Database, ObjectLookupById) {
    TTestBrennac db;
    TBrnObjRef s = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    // The hits are the game, (1, -1), and the scene just made, which is number 0. The misses are a
    // wrong number for the game, a table id of 60, a number past the last scene, the slot without
    // a table, and the empty id.
    struct Case {
        TId id;
        bool found;
    } cases[] = {{TId(1, -1), true},       {TId(5, -1), false}, {TId(3, 60), false}, {TId(0, eScenes), true},
                 {TId(1, eScenes), false}, {TId(0, 0), false},  {TId(), false}};
    LogCapture log;
    for (const Case& c : cases) {
        EXPECT_EQ(db.GetObjectById(c.id) != nullptr, c.found) << c.id.nr << "," << c.id.table;
        TBrnObjRef out;
        // Both overloads must agree. The last argument decides whether a miss is logged: with
        // false the log stays empty over all the rows, with true the miss below is reported.
        EXPECT_EQ(db.GetObjectById(c.id, out, false), c.found);
        EXPECT_EQ(out.GetObjectPointer() != nullptr, c.found);
    }
    EXPECT_EQ(log.text(), "");
    TBrnObjRef out;
    EXPECT_FALSE(db.GetObjectById(TId(8, eScenes), out, true));
    EXPECT_TRUE(log.contains("Can't find object 8")) << log.text();
}

TEST(Database, TableNames) {
    TTestBrennac db;
    // A table has three names: plural (Scenes), singular (Scene) and brn (eScenes). Each row gives
    // what the three lookups make of one text. -2 means not found and must not be mixed up with
    // -1, which is the game. Case counts, so "scenes" finds nothing.
    struct Case {
        const wchar_t* name;
        int plural, singular, brn;
    } cases[] = {
        {L"Game", -1, -1, -2},   {L"eGame", -2, -2, -1},      {L"Scenes", eScenes, -2, -2},
        {L"scenes", -2, -2, -2}, {L"Scene", -2, eScenes, -2}, {L"eObjects", -2, -2, eObjects},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(db.GetTableIdentifierByPluralName(c.name, false), c.plural);
        EXPECT_EQ(db.GetTableIdentifierBySingularName(c.name, false), c.singular);
        EXPECT_EQ(db.GetTableIdentifierByBrnName(c.name, false), c.brn);
    }
    {
        LogCapture log;
        // The result is dropped on purpose; the call is made for its log line.
        db.GetTableIdentifierByPluralName(L"scenes", true);
        EXPECT_TRUE(log.contains("Invalid table name (plural): scenes")) << log.text();
    }
    EXPECT_EQ(db.GetTableNamePlural(-1, false), "Game");
    EXPECT_EQ(db.GetBrnTableName(-1, false), "eGame");
    EXPECT_EQ(db.GetTableNameSingular(eObjects, false), "Object");
    EXPECT_EQ(db.GetBrnTableName(eScenes, false), "eScenes");
    LogCapture log;
    EXPECT_EQ(db.GetBrnTableName(44, true), "<invalid>");
    // Slot 0 exists but has no table, so it has no name either.
    EXPECT_EQ(db.GetTableNamePlural(0, false), "<invalid>");
    EXPECT_TRUE(log.contains("Invalid identifier: 44")) << log.text();
    EXPECT_EQ(db.GetTableIdentifierByDescription(XmlScenes, false), eScenes);
    // The game can be found by its names but not by its description, so this gives -2 and not -1.
    EXPECT_EQ(db.GetTableIdentifierByDescription(100, false), -2);  // the game's
}

TEST(Database, RemovalsThatChangeNothing) {
    TTestBrennac db;
    TBrnObjRef s = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    // Creating the scene marked the database as modified. The flag is cleared so that the refused
    // calls below can be seen to leave it alone.
    db.SetModified(false);
    EXPECT_FALSE(db.RemoveObject(db.GetEmptyPointer(), false, true));
    // A single scene has no place above it to move to.
    EXPECT_FALSE(db.ChangeOrder(s, eMoveUp));
    EXPECT_FALSE(db.ChangeOrder(s, static_cast<TMoveOrderEnum>(4)));
    EXPECT_FALSE(db.IsModified());
    TBrnObjRef none;
    EXPECT_FALSE(db.RemoveObjectWithoutChildren(none));
}

TEST(Database, RemoveWithoutChildrenLeavesChildren) {
    TTestBrennac db;
    TBrnObjRef s = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef kid = db.CreateObject(eObjects, s, SceneObjects, false);
    // The scene goes, while the object in its SceneObjects list stays in the table of objects.
    EXPECT_TRUE(db.RemoveObjectWithoutChildren(s));
    EXPECT_EQ(db.GetListSize(eScenes), 0);
    EXPECT_EQ(db.GetListSize(eObjects), 1);
}

TEST(Database, CopyObjectCopiesChildren) {
    TTestBrennac db;
    TBrnObjRef root = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    // A second scene as the target, so that the parent check below tells the given parent from the
    // parent of the source.
    TBrnObjRef holder = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef src = db.CreateObject(eObjects, root, SceneObjects, false);
    src.SetName(TCharHolder("chest"));
    src.SetValue(ObjInt, 17);
    // The children are made with order 6 first and 3 second, so a list sorted by order differs
    // from one in the order of creation.
    for (int order : {6, 3}) {
        TBrnObjRef kid = db.CreateObject(eObjects, src, ObjChildren, false);
        kid.GetObjectPointer()->SetOrder(order);
    }
    // An order the copy must not take over: it gets one of its own under its new parent.
    src.GetObjectPointer()->SetOrder(40);
    const int before = db.GetListSize(eObjects);
    TBrnObjRef copy = db.CopyObject(src, holder, SceneObjects);
    ASSERT_FALSE(copy.IsEmpty());
    // Three more objects: the copy itself and its two children.
    EXPECT_EQ(db.GetListSize(eObjects), before + 3);
    EXPECT_EQ(copy.GetName(), "chest");
    EXPECT_EQ(copy.GetInt(ObjInt), 17);
    EXPECT_NE(copy.GetOrder(), 40);
    EXPECT_EQ(copy.GetParent().GetObjectPointer(), holder.GetObjectPointer());
    TBList kids;
    copy.GetLinks(ObjChildren, eOrderByOrder, kids);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0]->GetOrder(), 3);
    EXPECT_EQ(kids[1]->GetOrder(), 6);
    EXPECT_NE(kids[0]->GetId(), src.GetId());
    // An empty source gives an empty result.
    EXPECT_TRUE(db.CopyObject(TBrnObjRef(), holder, SceneObjects).IsEmpty());
}

TEST(Database, CloneObjectIntoAnotherDatabase) {
    TTestBrennac from;
    TTestBrennac to;
    TBrnObjRef scene = from.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef target = from.CreateObject(eObjects, TBrnObjRef(), -1, false);
    // The second object made in this database, so its number is 1. The clone must keep that number
    // although the other database has no objects yet.
    TBrnObjRef src = from.CreateObject(eObjects, scene, SceneObjects, false);
    src.SetName(TCharHolder("lamp"));
    src.SetValue(ObjInt, 5);
    src.SetLink(ObjLink, target, false);
    // Numbers start at 0 in each database, so this scene has the same id as the parent of src. The
    // clone ends up in its SceneObjects list, as the size check below shows.
    TBrnObjRef toScene = to.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef clone = to.CloneObject(src, true);
    ASSERT_FALSE(clone.IsEmpty());
    EXPECT_EQ(clone.GetId(), src.GetId());
    EXPECT_EQ(clone.GetName(), "lamp");
    EXPECT_EQ(clone.GetInt(ObjInt), 5);
    // The target of the link does not exist in the second database, so the stored id is compared
    // and not an object.
    EXPECT_EQ(clone.GetObjectPointer()->GetLinkId(ObjLink).GetId(), target.GetId());
    EXPECT_EQ(toScene.GetObjectPointer()->GetListSize(SceneObjects), 1);
    TBrnObjRef byName;
    // The clone must also be found by name, not just by id.
    EXPECT_TRUE(to.GetObjectByName(L"lamp", eObjects, byName));
    EXPECT_TRUE(to.CloneObject(src, false).IsEmpty());  // the id is taken now
}

TEST(Database, NewGameKeepsTheGameObjectAndEmptiesTables) {
    TTestBrennac db;
    TBrennacObject* game = db.GetGamePointer();
    db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef kept = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    EXPECT_TRUE(db.IsModified());
    db.NewGame();
    // The second call runs on a database that is already empty, which must work too.
    db.NewGame();
    // The game object is emptied in place, so pointers to it stay valid across NewGame.
    EXPECT_EQ(db.GetGamePointer(), game);
    EXPECT_EQ(db.GetListSize(eScenes), 0);
    EXPECT_EQ(db.GetListSize(eObjects), 0);
    EXPECT_FALSE(db.IsModified());
    EXPECT_TRUE(kept.IsEmpty());  // a holder sees an empty object
    TBrnObjRef fresh = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    // Numbering starts again at 0 after the old scene is gone.
    EXPECT_EQ(fresh.GetId().nr, 0);
}

TEST(Database, ClearingSkipsRemovals) {
    TTestBrennac db;
    TBrnObjRef a = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    TBrnObjRef b = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    // The two objects link to each other, so whichever went first in a removal one by one would
    // still be the target of a link.
    b.SetLink(ObjLink, a, false);
    a.SetLink(ObjLink, b, false);
    db.Clear();
    EXPECT_TRUE(db.GetLinkRefs().empty());
    // The clearing state must be lowered at the end, not left on for later work.
    EXPECT_FALSE(db.IsClearing());
}

// The database has derived classes: deleting one through a base pointer runs
// the derived destructor.
TEST(Database, DeletingThroughTheBaseRunsTheDerivedDestructor) {
    // Static because a member function of a local class cannot use the automatic variables of the
    // enclosing function.
    static bool derivedGone = false;
    struct Derived : TTestBrennac {
        ~Derived() override { derivedGone = true; }
    };
    // Compared as a difference, so the test does not depend on how many other databases are alive.
    const int before = TBrennac::GetActiveInstances();
    std::unique_ptr<TBrennac> db(new Derived);
    EXPECT_EQ(TBrennac::GetActiveInstances(), before + 1);
    // Kept beyond the database on purpose. Afterwards it must read as empty, and GetStr must give
    // an empty string, not the name set below.
    TBrnObjRef survivor = db->CreateObject(eScenes, TBrnObjRef(), -1, false);
    survivor.SetValue(SceneName, wxString(L"outlives the database"));
    db.reset();
    EXPECT_TRUE(derivedGone);
    EXPECT_EQ(TBrennac::GetActiveInstances(), before);
    EXPECT_TRUE(survivor.IsEmpty());
    EXPECT_EQ(survivor.GetStr(SceneName), L"");
}

// ---------------------------------------------------------------------------
// reverse link index

TLinkRef ref(int srcNr, int srcTable, int tgtNr, int tgtTable, int field) {
    // The number comes before the table, and the source before the target: ref(5, 0, 2, 3, 300) is
    // a link from object 5 of table 0 to object 2 of table 3 through field 300.
    return TLinkRef{TId(srcNr, srcTable), TId(tgtNr, tgtTable), field};
}

TEST(LinkIndex, Order) {
    // The rows set one key against the others. In the first, source table 0 wins over 1 although
    // its number and field are larger; in the second, target table 2 wins over 3 although its
    // number is 9 against 1. The field decides when all else is equal. Two equal records give
    // false, as the sorting functions of the standard library require.
    struct Case {
        TLinkRef a, b;
        bool before;
    } cases[] = {
        {ref(5, 0, 2, 3, 300), ref(1, 1, 2, 3, 200), true},  // same target: source table decides
        {ref(0, 0, 9, 2, 0), ref(0, 0, 1, 3, 0), true},      // target table first
        {ref(0, 0, 1, 3, 0), ref(0, 0, 9, 2, 0), false},    {ref(1, 0, 1, 3, 5), ref(1, 0, 1, 3, 6), true},
        {ref(1, 0, 1, 3, 5), ref(1, 0, 1, 3, 5), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CmpLinkReferences(c.a, c.b), c.before);
    // The numbers are equal, so the table of the first id has to decide.
    EXPECT_TRUE(CmpMappedIds(TMappedId{TId(4, 1), TId()}, TMappedId{TId(4, 2), TId()}));
    EXPECT_FALSE(CmpMappedIds(TMappedId{TId(4, 2), TId()}, TMappedId{TId(4, 1), TId()}));
}

TEST(LinkIndex, SortedAndAppendedRecords) {
    TTestBrennac db;
    // With true the record goes to its sorted place and a duplicate is dropped, so two calls leave
    // one record.
    db.AddLink(TId(1, 0), TId(2, 3), 10, true);
    db.AddLink(TId(1, 0), TId(2, 3), 10, true);
    EXPECT_EQ(db.GetLinkRefs().size(), 1u);
    // With false the record is appended without a look at the others. The duplicate stays, and
    // SortLinks does not merge it.
    db.AddLink(TId(1, 0), TId(2, 3), 10, false);
    EXPECT_EQ(db.GetLinkRefs().size(), 2u);
    db.SortLinks();
    EXPECT_EQ(db.GetLinkRefs().size(), 2u);
    // One call takes out one record, so two records need two calls and the third finds nothing.
    EXPECT_TRUE(db.RemoveLink(TId(1, 0), TId(2, 3), 10));
    EXPECT_TRUE(db.RemoveLink(TId(1, 0), TId(2, 3), 10));
    EXPECT_FALSE(db.RemoveLink(TId(1, 0), TId(2, 3), 10));
}

TEST(LinkIndex, SortedInsertionKeepsOrder) {
    TTestBrennac db;
    // Seven different records in mixed order. Two of them differ in the field alone, 7 and 3, and
    // the all-zero one has to move to the front from the very end.
    const TLinkRef records[] = {ref(3, 1, 4, 2, 7), ref(1, 1, 4, 2, 7), ref(0, 0, 9, 2, 1), ref(2, 0, 0, 0, 1),
                                ref(1, 1, 4, 2, 3), ref(5, 5, 5, 5, 5), ref(0, 0, 0, 0, 0)};
    for (const TLinkRef& r : records)
        db.AddLink(r.source, r.target, r.field, true);
    ASSERT_EQ(db.GetLinkRefs().size(), 7u);
    EXPECT_TRUE(std::is_sorted(db.GetLinkRefs().begin(), db.GetLinkRefs().end(), CmpLinkReferences));
}

TEST(LinkIndex, ObjectsLinkedTo) {
    TTestBrennac db;
    db.AddLink(TId(1, 0), TId(2, 3), 1, true);
    db.AddLink(TId(5, 0), TId(2, 3), 1, true);
    // This target and those in the last two calls, (3, 3) and (2, 4), are the neighbours of (2, 3)
    // in the index and must not be picked up with it.
    db.AddLink(TId(1, 0), TId(1, 3), 1, true);
    db.AddLink(TId(1, 1), TId(2, 3), 9, true);
    db.AddLink(TId(1, 0), TId(3, 3), 1, true);
    db.AddLink(TId(1, 0), TId(2, 4), 1, true);
    // Starts with an unrelated record to show that results are appended and the vector is not
    // cleared: one old and three new make 4.
    std::vector<TLinkRef> result{ref(7, 7, 7, 7, 7)};
    db.GetObjectsLinkedTo(TId(2, 3), result);
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0].source, TId(7, 7));
    // The sources come in index order, the table before the number: (1, 0), (5, 0), then (1, 1).
    EXPECT_EQ(result[1].source, TId(1, 0));
    EXPECT_EQ(result[2].source, TId(5, 0));
    EXPECT_EQ(result[3].source, TId(1, 1));
    TTestBrennac emptyDb;
    std::vector<TLinkRef> none;
    emptyDb.GetObjectsLinkedTo(TId(2, 3), none);
    EXPECT_TRUE(none.empty());
}

TEST(LinkIndex, OnlyTheSortedPartIsSearchedWhileLoading) {
    TTestBrennac db;
    for (int i = 0; i < 10; ++i)
        db.AddLink(TId(i, 0), TId(1, 1), 1, true);
    // Notes that the first 10 records are sorted, so that records can be appended behind them
    // without sorting each time.
    db.StoreLinksCount();
    for (int i = 0; i < 5; ++i)
        db.AddLink(TId(i, 2), TId(0, 1), 1, false);
    // This record is in the list, but in the appended part, where RemoveLink does not look until
    // SortLinks has run.
    EXPECT_FALSE(db.RemoveLink(TId(0, 2), TId(0, 1), 1));
    EXPECT_EQ(db.GetLinkRefs().size(), 15u);
    EXPECT_TRUE(db.RemoveLink(TId(3, 0), TId(1, 1), 1));  // a record from before the load
    // Taking a record from the sorted part must lower the count from 10 to 9, or searches would
    // run into the unsorted records.
    EXPECT_EQ(db.GetSortedLinksCount(), 9);
    db.SortLinks();
    // -1 means that no separate sorted part is noted and the whole list can be searched again.
    EXPECT_EQ(db.GetSortedLinksCount(), -1);
    EXPECT_TRUE(db.RemoveLink(TId(0, 2), TId(0, 1), 1));
}

TEST(LinkIndex, PlayerModeKeepsNothing) {
    TTestBrennac db;
    // The mode is static and holds for all databases. It has to be switched off at the end, or
    // later tests would find their link index empty.
    TBrennac::SetBrnPlayerMode(true);
    db.AddLink(TId(1, 0), TId(2, 3), 1, true);
    db.AddLink(TId(1, 0), TId(2, 3), 1, false);
    EXPECT_TRUE(db.GetLinkRefs().empty());
    // Reports success although there is no such record, so callers need not treat this mode
    // differently.
    EXPECT_TRUE(db.RemoveLink(TId(1, 0), TId(2, 3), 1));
    db.AddParentLink(TId(1, -1), TId(0, eScenes), GameScenes);  // parent links are kept
    EXPECT_EQ(db.GetPendingParentLinks().size(), 1u);
    TBrennac::SetBrnPlayerMode(false);
}

TEST(LinkIndex, SetupParents) {
    TTestBrennac db;
    TBrnObjRef s = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef o = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    // The parent comes first, then the child, then the field of the parent that holds the child.
    db.AddParentLink(TId(1, -1), s.GetId(), GameScenes);
    db.AddParentLink(s.GetId(), TId(40, eObjects), SceneObjects);  // no such child
    db.AddParentLink(s.GetId(), TId(0, 77), SceneObjects);         // no such table
    db.AddParentLink(s.GetId(), o.GetId(), SceneObjects);
    db.SetupParents();
    // Entries without a matching child or table are skipped, and they too leave the list.
    EXPECT_TRUE(db.GetPendingParentLinks().empty());
    EXPECT_EQ(s.GetObjectPointer()->GetParentId(), TId(1, -1));
    EXPECT_EQ(s.GetParentField(), GameScenes);
    EXPECT_EQ(o.GetParent().GetObjectPointer(), s.GetObjectPointer());
    EXPECT_EQ(o.GetParentField(), SceneObjects);
}

// More entries than are looked up ahead at a time: every child gets its
// last entry, also where the entries of one child lie far apart or side by
// side, and misses among them change nothing.
TEST(LinkIndex, SetupParentsManyEntriesLastWins) {
    TTestBrennac db;
    TBrnObjRef s1 = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef s2 = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    std::vector<TBrnObjRef> objects;
    for (int i = 0; i < 30; ++i)
        objects.push_back(db.CreateObject(eObjects, TBrnObjRef(), -1, false));
    for (const TBrnObjRef& o : objects) {
        db.AddParentLink(s1.GetId(), o.GetId(), SceneObjects);
        // A miss after every hit, so that misses are spread over the whole list: 30 pairs and the
        // 3 entries below make 63.
        db.AddParentLink(s1.GetId(), TId(900, eObjects), SceneObjects);  // no such child
    }
    db.AddParentLink(s2.GetId(), objects[0].GetId(), SceneObjects);  // far behind its first entry
    db.AddParentLink(s2.GetId(), objects[29].GetId(), SceneObjects);
    // Object 29 now has three entries: s1, s2, and s1 again with GameScenes. The parent alone
    // could not tell the last from the first, but the field can.
    db.AddParentLink(s1.GetId(), objects[29].GetId(), GameScenes);  // next to the one before
    db.SetupParents();
    EXPECT_TRUE(db.GetPendingParentLinks().empty());
    for (size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        const TBrennacObject* o = objects[i].GetObjectPointer();
        // Object 0 ends with s2 from its late entry; all the others end with s1.
        EXPECT_EQ(o->GetParentId(), i == 0 ? s2.GetId() : s1.GetId());
        EXPECT_EQ(o->GetParentField(), i == 29 ? GameScenes : SceneObjects);
    }
}

// Children that take their pending parent links as they are made end with
// the parents SetupParents alone gives them: with entries recorded before
// and after a child is made, several for one child, entries for a child
// that never comes, out of order, and with a failed load's entries dropped
// (the children it made go with it; those made before keep theirs).
TEST(LinkIndex, ChildrenMadeTakeTheParentsSetupParentsWouldGive) {
    // 'e': an entry for child number a (parent scene b, field c); 'm': the
    // next object is made; 'd': the entries from the a-th on are dropped.
    struct Op {
        char what;
        // Rows leave out what they do not need: {'e', 1} is child 1 under scene 0 with the field
        // SceneObjects.
        int a = 0, b = 0, c = SceneObjects;
    };
    struct Case {
        const char* name;
        std::vector<Op> ops;
    };
    // In the second row child 0 is first given scene 0 and then scene 1 with GameScenes, and must
    // end with the latter. In the last row the drop from entry 1 on removes the entries for
    // children 1 and 2, which are then made without a parent from this list, while child 0 keeps
    // scene 0.
    const Case cases[] = {
        {"in order", {{'e', 0}, {'e', 1}, {'e', 2}, {'m'}, {'m'}, {'m'}}},
        {"two for one child", {{'e', 0}, {'e', 0, 1, GameScenes}, {'e', 1}, {'m'}, {'m'}}},
        {"one recorded after its child", {{'e', 0}, {'e', 1}, {'m'}, {'e', 0, 1}, {'m'}}},
        {"one for a child that never comes", {{'e', 0}, {'e', 7}, {'e', 1}, {'e', 2}, {'m'}, {'m'}, {'m'}}},
        {"out of order", {{'e', 1}, {'e', 0, 1}, {'e', 0}, {'m'}, {'m'}}},
        {"later ones for taken children", {{'e', 0}, {'e', 1}, {'m'}, {'m'}, {'e', 1, 1}, {'e', 0, 1, GameScenes}}},
        {"dropped after one was taken", {{'e', 0}, {'e', 1, 1}, {'e', 2}, {'m'}, {'d', 1}, {'m'}, {'m'}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both databases go through the same steps. In one, new objects take their entries at
        // once; the other leaves all to SetupParents and so gives the expected result.
        TTestBrennac taking, reference;
        std::vector<TBrnObjRef> scenes[2];
        for (int i = 0; i < 2; ++i) {
            scenes[0].push_back(taking.CreateObject(eScenes, TBrnObjRef(), -1, false));
            scenes[1].push_back(reference.CreateObject(eScenes, TBrnObjRef(), -1, false));
        }
        std::vector<TBrnObjRef> made[2];
        for (const Op& op : c.ops) {
            TTestBrennac* dbs[2] = {&taking, &reference};
            for (int k = 0; k < 2; ++k) {
                if (op.what == 'e') {
                    // Objects are numbered from 0 as they are made, so op.a is the id of a child
                    // that may not exist yet.
                    dbs[k]->AddParentLink(scenes[k][static_cast<size_t>(op.b)].GetId(), TId(op.a, eObjects), op.c);
                } else if (op.what == 'd') {
                    dbs[k]->DropPendingParentLinks(static_cast<size_t>(op.a));
                } else {
                    made[k].push_back(dbs[k]->CreateObject(eObjects, TBrnObjRef(), -1, false));
                    if (k == 0)
                        taking.TakePendingParents(*made[k].back().GetObjectPointer());
                }
            }
        }
        // Still needed here, for entries that were recorded after their child had been made.
        taking.SetupParents();
        reference.SetupParents();
        // Entries already taken and the one for child 7, which never comes, must be gone as well.
        EXPECT_TRUE(taking.GetPendingParentLinks().empty());
        for (size_t i = 0; i < made[0].size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(made[0][i].GetObjectPointer()->GetParentId(), made[1][i].GetObjectPointer()->GetParentId());
            EXPECT_EQ(made[0][i].GetParentField(), made[1][i].GetParentField());
        }
    }
}

TEST(LinkIndex, MappedIds) {
    TTestBrennac db;
    EXPECT_EQ(db.GetMappedId(TId(4, 2)), TId());
    // Added out of order, so SortMappedIds has to come before the lookups.
    db.AddMappedId(TId(4, 2), TId(10, 2));
    db.AddMappedId(TId(4, 1), TId(11, 1));
    db.AddMappedId(TId(0, 2), TId(12, 2));
    db.SortMappedIds();
    EXPECT_EQ(db.GetMappedId(TId(4, 2)), TId(10, 2));
    EXPECT_EQ(db.GetMappedId(TId(4, 1)), TId(11, 1));
    // An id without an entry gives an empty TId, not the entry of its neighbour (4, 1).
    EXPECT_EQ(db.GetMappedId(TId(5, 1)), TId());
}

// In mapped-id mode copied links point at the mapped objects.
TEST(LinkIndex, CopyContentTranslatesMappedLinks) {
    TTestBrennac db;
    TBrnObjRef a = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    TBrnObjRef b = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    TBrnObjRef mapped = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    TBrnObjRef unmapped = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    // b gets an entry in the map below and the target of ObjRefs does not, so the copy shows both
    // outcomes: a translated link and one left as it was.
    a.SetLink(ObjLink, b, false);
    a.SetLink(ObjRefs, unmapped, false);
    a.SetName(TCharHolder("source"));
    TBrnObjRef copy = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    copy.SetName(TCharHolder("copy"));
    db.AddMappedId(b.GetId(), mapped.GetId());
    db.SortMappedIds();
    // Translation takes place in this mode. It is switched off straight after the copy, so the
    // later copy runs without it.
    db.SetMerging(true);
    // With false the name is not copied, so "copy" survives; the later call with true brings
    // "source" over.
    copy.CopyContent(a, false);
    db.SetMerging(false);
    EXPECT_EQ(copy.GetName(), "copy");
    EXPECT_EQ(copy.GetLink(ObjLink).GetObjectPointer(), mapped.GetObjectPointer());
    TBList refs;
    copy.GetLinks(ObjRefs, eOrderStored, refs);
    ASSERT_EQ(refs.size(), 1u);
    EXPECT_EQ(refs[0], unmapped.GetObjectPointer());
    std::vector<TLinkRef> linked;
    // The translated link must be in the reverse index too, with the copy as its source.
    db.GetObjectsLinkedTo(mapped.GetId(), linked);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].source, copy.GetId());
    // A field vector limits the copy.
    TBrnObjRef partial = db.CreateObject(eObjects, TBrnObjRef(), -1, false);
    a.SetValue(ObjInt, 4);
    std::vector<int> only{ObjInt};
    // The vector lets just ObjInt through, so ObjLink stays empty. The name does not depend on the
    // vector and follows the flag.
    partial.CopyContent(a, true, &only);
    EXPECT_EQ(partial.GetInt(ObjInt), 4);
    EXPECT_EQ(partial.GetLink(ObjLink).GetObjectPointer(), nullptr);
    EXPECT_EQ(partial.GetName(), "source");
}

}  // namespace
