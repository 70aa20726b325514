// Merging a slave copy of a project back into its master: project type and
// revision, new, deleted, changed and conflicting objects, the merge steps
// and the repair of list orders at the end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testschema.h"

using namespace ts;

namespace {

// A null entry becomes "<null>" in the result, so a hole in a list shows up as a readable mismatch
// instead of a crash in GetName.
std::vector<std::string> namesOf(const TBList& list) {
    std::vector<std::string> out;
    for (TBrennacObject* o : list)
        out.push_back(o ? o->GetName().mb_str() : "<null>");
    return out;
}

// The check is not fatal: when the name is not found the test goes on with the reference as it is,
// so callers that depend on the object assert it themselves. Names must be unique within a table
// for the result to be definite.
TBrnObjRef named(TBrennac& db, int table, const char* name) {
    TBrnObjRef o;
    EXPECT_TRUE(db.GetObjectByName(wxString(name), table, o)) << name;
    return o;
}

// Reads the links sorted by their order numbers, not as stored. The merge tests use it to see
// where an imported object ended up among its siblings.
std::vector<std::string> childNames(const TBrnObjRef& parent, int field) {
    TBList list;
    parent.GetLinks(field, eOrderByOrder, list);
    return namesOf(list);
}

TEST(ProjectTypeTest, RevisionAndProjectType) {
    struct Case {
        int revision;
        int expected;
    };
    // A revision of -1 counts like 0, so both step to 1; from then on it is a plain increment, 5
    // to 6.
    for (const Case& c : {Case{-1, 1}, Case{0, 1}, Case{5, 6}}) {
        TTestBrennac db;
        db.SetRevision(c.revision);
        EXPECT_EQ(db.IncreaseRevision(), c.expected);
        EXPECT_EQ(db.GetRevision(), c.expected);
    }

    TTestBrennac db;
    // Two scenes take the numbers 0 and 1. Becoming a master records the highest number in use, so
    // the scene table's versioned id must be 1 afterwards.
    db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    EXPECT_EQ(db.GetProjectType(), -1);
    EXPECT_TRUE(db.InitAsMasterProject());
    EXPECT_TRUE(db.IsMasterProject());
    TTable* scenes = nullptr;
    ASSERT_TRUE(db.GetTable(eScenes, &scenes));
    EXPECT_EQ(scenes->GetVersionedId(), 1);

    TTestBrennac slave;
    slave.InitAsSlaveProject();
    EXPECT_TRUE(slave.IsSlaveProject());
    // A slave cannot be promoted: the call returns false and the project type stays 1.
    EXPECT_FALSE(slave.InitAsMasterProject());
    EXPECT_EQ(slave.GetProjectType(), 1);
}

// New and changed exclude each other. The second scene has a modification stamp, but its number
// lies above the versioned id, so it belongs in the list of new objects alone.
TEST(ChangeAnalysisTest, NewObjectIsNotAChangedObject) {
    TTestBrennac db;
    db.SetRevision(1);
    db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    // This has to stand between the two creations: it draws the line after number 0, so that
    // number 1 counts as new.
    db.InitVersionedIds();
    TBrnObjRef fresh = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    fresh.SetLastModified();
    TBList news;
    TBList changed;
    db.GetNewObjects(news);
    db.GetChangedObjects(changed);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0], fresh.GetObjectPointer());
    EXPECT_TRUE(changed.empty());
}

// Works on the object tables directly, with chosen numbers, so that each rule of the analysis can
// be seen on single objects without running a merge.
TEST(ChangeAnalysisTest, NewRootsDeletedAndConflicted) {
    TTestBrennac db;
    TTestBrennac other;
    TTable* mine = nullptr;
    TTable* theirs = nullptr;
    ASSERT_TRUE(db.GetTable(eObjects, &mine));
    ASSERT_TRUE(other.GetTable(eObjects, &theirs));
    // Number 7 is left out here and created on the other side below, which makes it look deleted.
    for (int i = 0; i <= 13; ++i)
        if (i != 7)
            mine->CreateObjectWithId(TId(i, eObjects), i);
    for (int i : {7, 8, 15})
        theirs->CreateObjectWithId(TId(i, eObjects), i);
    // Numbers up to 10 are now old, and 11, 12 and 13 are new.
    mine->SetVersionedId(10);
    // Only the root of a new subtree is reported. 12 has the new 11 as parent and is skipped; 13
    // has the old 4 and is reported; 11 hangs below scene 0, which is itself new because 0 is
    // above the scene table's -1.
    mine->GetObject(TId(12, eObjects))->SetTempParent(TId(11, eObjects));
    mine->GetObject(TId(13, eObjects))->SetTempParent(TId(4, eObjects));
    mine->GetObject(TId(11, eObjects))->SetTempParent(TId(0, eScenes));  // scenes: versioned id -1

    TBList list;
    mine->GetNewObjects(list);
    std::vector<int> numbers;
    for (TBrennacObject* o : list)
        numbers.push_back(o->GetId().nr);
    EXPECT_EQ(numbers, (std::vector<int>{13})) << "12 hangs below new 11; 11 below a new scene";

    list.clear();
    // 7 exists only on the other side and is not above 10, so it was deleted here. 15 is missing
    // here as well, but it lies above 10 and therefore was never part of the common state. 8
    // exists on both sides.
    mine->GetDeletedObjects(theirs, list);
    numbers.clear();
    for (TBrennacObject* o : list)
        numbers.push_back(o->GetId().nr);
    EXPECT_EQ(numbers, (std::vector<int>{7}));

    // Changed on both sides, measured against the other side's revision.
    other.SetRevision(3);
    theirs->SetVersionedId(10);
    // Object 8 conflicts because both stamps, 3 and 4, reach the other side's revision 3. A stamp
    // equal to the revision already counts as changed.
    mine->GetObject(TId(8, eObjects))->SetLastModified(3);
    theirs->GetObject(TId(8, eObjects))->SetLastModified(4);
    mine->GetObject(TId(7 + 2, eObjects))->SetLastModified(5);  // 9: the other side lacks it
    EXPECT_EQ(mine->GetConflictedObjectsCount(theirs), 1);
    // With 2 the other copy falls below revision 3, so 8 is changed on one side only and the
    // conflict is gone.
    theirs->GetObject(TId(8, eObjects))->SetLastModified(2);
    EXPECT_EQ(mine->GetConflictedObjectsCount(theirs), 0);
}

// A master and a slave copy of the same small project:
//   Room (scene 0): A, B, C in SceneObjects; Hall (scene 1).
struct MergeFixture : ::testing::Test {
    // Both projects come from the same calls in the same order, so the same object has the same
    // number in each. The merge relies on this to pair old objects.
    TTestBrennac master;
    TTestBrennac slave;

    static void build(TTestBrennac& db) {
        TBrnObjRef room = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
        room.SetName(TCharHolder("Room"));
        TBrnObjRef hall = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
        hall.SetName(TCharHolder("Hall"));
        for (const char* name : {"A", "B", "C"}) {
            TBrnObjRef o = db.CreateObject(eObjects, room, SceneObjects, false);
            o.SetName(TCharHolder(name));
        }
        // Revision 1 is the value that touch() stamps, so a touched object counts as changed while
        // an untouched one does not.
        db.SetRevision(1);
    }
    // The content must exist before the projects are given their types, since that fixes the
    // versioned ids. Whatever a test creates later counts as new.
    MergeFixture() {
        build(master);
        build(slave);
        EXPECT_TRUE(master.InitAsMasterProject());
        slave.InitAsSlaveProject();
    }
    // A change made in one version after versioning.
    static void touch(TBrnObjRef o) { o.SetLastModified(1); }
};

// Runs a whole merge in the order callers must keep: import the new objects, call MergeObjects
// until it stops at a conflict, resolve it, and call again with the same info until no object is
// reported.
TEST_F(MergeFixture, FullMergeWithNewDeletedChangedAndConflictingObjects) {
    // Slave: a new object N directly after A, a new child below N, Hall
    // changed, B deleted, Room changed.
    TBrnObjRef sRoom = named(slave, eScenes, "Room");
    TBrnObjRef sA = named(slave, eObjects, "A");
    TBrnObjRef n = slave.CreateObject(eObjects, sRoom, SceneObjects, false);
    n.SetName(TCharHolder("N"));
    // Slave order: A N B C.
    const char* slaveOrder[] = {"A", "N", "B", "C"};
    // CreateObject put N behind C. Rewriting the orders as 0 to 3 places it directly after A, the
    // position the merge has to reproduce.
    for (int i = 0; i < 4; ++i)
        named(slave, eObjects, slaveOrder[i]).GetObjectPointer()->SetOrder(i);
    TBrnObjRef nChild = slave.CreateObject(eObjects, n, ObjChildren, false);
    nChild.SetName(TCharHolder("NChild"));
    // The links cover the cases that need different translation: from a new object to an old one,
    // from a new one to another new one, and further down from a changed old object to a new one.
    n.SetLink(ObjLink, sA, false);
    nChild.SetLink(ObjLink, n, false);
    TBrnObjRef sHall = named(slave, eScenes, "Hall");
    sHall.SetValue(SceneInt, 5);
    sHall.SetLink(SceneLink, n, false);  // a changed object linking a new one
    touch(sHall);
    named(slave, eObjects, "B").Remove();
    sRoom.SetValue(SceneInt, 4);
    touch(sRoom);
    // Master: Room changed as well, and a new object of its own, so that the
    // imported objects get numbers other than in the slave.
    TBrnObjRef mRoom = named(master, eScenes, "Room");
    // M is the fourth object of the master just as N is the fourth of the slave, so both carry the
    // same number. A link copied without translation would silently point to M.
    TBrnObjRef mOwn = master.CreateObject(eObjects, named(master, eScenes, "Hall"), SceneObjects, false);
    mOwn.SetName(TCharHolder("M"));
    mRoom.SetValue(SceneInt, 3);
    touch(mRoom);

    TBList list;
    slave.GetNewObjects(list);
    // NChild is not listed, because it comes along with its new parent N.
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"N"}));
    list.clear();
    slave.GetDeletedObjects(master, list);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"B"}));
    list.clear();
    slave.GetChangedObjects(list);
    EXPECT_EQ(namesOf(list), (std::vector<std::string>{"Room", "Hall"}));
    // Only Room was touched on both sides; Hall was touched in the slave alone.
    EXPECT_EQ(master.GetConflictedObjectsCount(slave), 1);

    // The import must come first: it records which number each new object got in the master, and
    // MergeObjects needs that to translate Hall's link to N.
    master.ImportNewObjects(slave);
    TBrnObjectCompareInfo info;
    // The walk stops at the first conflict and leaves its place, table and position, in info. The
    // caller has to hand the same info back to continue.
    master.MergeObjects(slave, info);
    EXPECT_TRUE(master.IsMerging());
    ASSERT_EQ(info.thisObject, mRoom.GetObjectPointer());
    EXPECT_EQ(info.otherObject, sRoom.GetObjectPointer());
    EXPECT_EQ(info.tableIndex, static_cast<int>(eScenes));
    EXPECT_EQ(info.position, 0);
    // Both Rooms were stamped 1, and with equal stamps the flag is still true.
    EXPECT_TRUE(info.otherIsNewer);
    // Language-text lists always count as different.
    ASSERT_EQ(info.differences.size(), 2u);
    EXPECT_EQ(info.differences[1].field, SceneTexts);
    EXPECT_EQ(info.differences[0].field, SceneInt);
    // Values are handed over as text, the master's under value and the slave's under otherValue.
    EXPECT_EQ(info.differences[0].value, wxString(L"3"));
    EXPECT_EQ(info.differences[0].otherValue, wxString(L"4"));
    // The conflict is not resolved yet: Hall waits.
    TBrnObjRef mHall = named(master, eScenes, "Hall");
    EXPECT_NE(mHall.GetInt(SceneInt), 5);

    // The user takes the slave's value; the walk resumes after Room.
    mRoom.SetValue(SceneInt, 4);
    // Room's text lists would still count as different, so a walk that began at Room again would
    // stop there a second time. Getting past it shows that the walk continues behind the stored
    // position.
    master.MergeObjects(slave, info);
    EXPECT_EQ(info.thisObject, nullptr);
    // A finished walk is reported by a null object together with -1 for both table and position.
    EXPECT_EQ(info.tableIndex, -1);
    EXPECT_EQ(info.position, -1);
    EXPECT_FALSE(master.IsMerging());

    EXPECT_EQ(mHall.GetInt(SceneInt), 5);
    TBrnObjRef mN = named(master, eObjects, "N");
    TBrnObjRef mNChild = named(master, eObjects, "NChild");
    ASSERT_FALSE(mN.IsEmpty());
    EXPECT_NE(mN.GetId(), n.GetId()) << "imported under a new number";
    EXPECT_EQ(mN.GetParent(), mRoom);
    EXPECT_EQ(mNChild.GetParent(), mN);
    EXPECT_EQ(childNames(mN, ObjChildren), (std::vector<std::string>{"NChild"}));
    EXPECT_EQ(mNChild.GetLink(ObjLink), mN) << "not the master's own object with the slave's number";
    EXPECT_EQ(mN.GetLink(ObjLink), named(master, eObjects, "A"));
    EXPECT_EQ(mHall.GetLink(SceneLink), mN) << "a changed link is translated to the imported object";
    // N sits directly after A, as in the slave; deletions are not merged.
    EXPECT_EQ(childNames(mRoom, SceneObjects), (std::vector<std::string>{"A", "N", "B", "C"}));
    // The order of an imported object must be a real order number again by now, and the number map
    // must be empty, so that nothing is carried over into a later merge.
    EXPECT_FALSE(mN.GetObjectPointer()->IsOrderContainsPosition());
    EXPECT_TRUE(master.GetMappedIds().empty());
}

// The game object is in no table and is handled apart from the walk through them. Changed on one
// side only, it is copied without a stop, its name included.
TEST_F(MergeFixture, GameObjectChangedOnlyInTheSlaveIsCopied) {
    slave.GetGame().SetValue(GameInt, 9);
    slave.GetGame().SetName(TCharHolder("Slave game"));
    slave.GetGame().SetLastModified(1);
    TBrnObjectCompareInfo info;
    master.ImportNewObjects(slave);
    master.MergeObjects(slave, info);
    EXPECT_EQ(info.thisObject, nullptr);
    EXPECT_EQ(info.tableIndex, -1);
    EXPECT_EQ(master.GetGame().GetInt(GameInt), 9);
    EXPECT_EQ(master.GetGame().GetName(), TCharHolder("Slave game"));
}

TEST_F(MergeFixture, GameObjectChangedOnBothSides) {
    struct Case {
        int masterValue;
        bool conflict;
    };
    // The slave's value is 9 in both rounds: a master with 9 has nothing to resolve, a master with
    // 8 has.
    for (const Case& c : {Case{9, false}, Case{8, true}}) {
        SCOPED_TRACE(c.masterValue);
        // Every round builds its own pair, so the state of the first merge cannot reach the
        // second. The fixture's own projects stay unused here.
        TTestBrennac m;
        TTestBrennac s;
        build(m);
        build(s);
        m.InitAsMasterProject();
        s.InitAsSlaveProject();
        s.GetGame().SetValue(GameInt, 9);
        s.GetGame().SetName(TCharHolder("Other name"));  // names never conflict
        s.GetGame().SetLastModified(1);
        m.GetGame().SetValue(GameInt, c.masterValue);
        m.GetGame().SetLastModified(2);
        // The count looks at the stamps alone, so it is 1 even when the values agree. Values are
        // compared later, by MergeObjects.
        EXPECT_EQ(m.GetConflictedObjectsCount(s), 1);
        TBrnObjectCompareInfo info;
        m.ImportNewObjects(s);
        m.MergeObjects(s, info);
        if (c.conflict) {
            EXPECT_EQ(info.thisObject, m.GetGamePointer());
            EXPECT_EQ(info.otherObject, s.GetGamePointer());
            EXPECT_EQ(info.tableIndex, 0);
            // Table 0 with position -1 stands before the first object of the first table, which
            // tells a stop at the game object from a finished walk, where the table is -1 too.
            EXPECT_EQ(info.position, -1);
            EXPECT_FALSE(info.otherIsNewer);
            ASSERT_EQ(info.differences.size(), 1u);
            EXPECT_EQ(info.differences[0].field, GameInt);
            // Calling again without changing anything means keeping the master's value: the walk
            // goes past the game object and 8 stays.
            m.MergeObjects(s, info);
        }
        EXPECT_EQ(info.thisObject, nullptr);
        EXPECT_EQ(info.tableIndex, -1);
        EXPECT_EQ(m.GetGame().GetInt(GameInt), c.masterValue) << "a game object changed here is never overwritten";
        EXPECT_FALSE(m.IsMerging());
    }
}

TEST_F(MergeFixture, ChangedObjectsTakeOverValuesAndStopAtEachConflict) {
    // Three scenes changed in the slave; the first and third in the master too.
    for (TTestBrennac* db : {&master, &slave})
        for (const char* name : {"X", "Y"}) {
            TBrnObjRef s = db->CreateObject(eScenes, TBrnObjRef(), -1, false);
            s.SetName(TCharHolder(name));
        }
    // X and Y were created after the fixture fixed the versioned ids. Without moving the line they
    // would count as new and be imported as further scenes instead of being compared.
    master.InitVersionedIds();
    slave.InitVersionedIds();
    for (const char* name : {"Room", "Hall", "X", "Y"}) {
        TBrnObjRef s = named(slave, eScenes, name);
        s.SetValue(SceneInt, 100);
        touch(s);
    }
    for (const char* name : {"Room", "X"}) {
        TBrnObjRef m = named(master, eScenes, name);
        m.SetValue(SceneInt, 200);
        touch(m);
    }
    TBrnObjectCompareInfo info;
    master.ImportNewObjects(slave);
    std::vector<std::string> conflicts;
    // Three calls are expected: a stop at Room, a stop at X, and the end. The bound of 10 turns a
    // walk that does not advance into a failure instead of an endless loop.
    for (int step = 0; step < 10; ++step) {
        master.MergeObjects(slave, info);
        if (!info.thisObject)
            break;
        conflicts.push_back(info.thisObject->GetName().mb_str());
    }
    EXPECT_EQ(conflicts, (std::vector<std::string>{"Room", "X"}));
    EXPECT_EQ(info.tableIndex, -1);
    for (const char* name : {"Hall", "Y"})
        EXPECT_EQ(named(master, eScenes, name).GetInt(SceneInt), 100) << name;
    // The loop resolves neither conflict, so the master's 200 must survive in both, while Hall and
    // Y above took over 100.
    for (const char* name : {"Room", "X"})
        EXPECT_EQ(named(master, eScenes, name).GetInt(SceneInt), 200) << name;
}

// Both copies are stamped, but the values agree, so the comparison finds no difference and the
// walk does not stop. A scene would not do for this, as its text lists count as different even
// when equal.
TEST_F(MergeFixture, EqualChangesOnBothSidesAreNoConflict) {
    for (TTestBrennac* db : {&master, &slave}) {
        TBrnObjRef a = named(*db, eObjects, "A");
        a.SetValue(ObjInt, 7);
        touch(a);
    }
    TBrnObjectCompareInfo info;
    master.ImportNewObjects(slave);
    master.MergeObjects(slave, info);
    EXPECT_EQ(info.thisObject, nullptr);
    EXPECT_EQ(info.tableIndex, -1);
}

TEST_F(MergeFixture, ImportedSiblingFollowsItsSourcePredecessor) {
    // In the slave, new objects P and Q go after B and after C.
    TBrnObjRef sRoom = named(slave, eScenes, "Room");
    for (const char* name : {"P", "Q"}) {
        TBrnObjRef o = slave.CreateObject(eObjects, sRoom, SceneObjects, false);
        o.SetName(TCharHolder(name));
    }
    // Slave order: A B P C Q.
    const char* slaveOrder[] = {"A", "B", "P", "C", "Q"};
    // Both objects were appended at the end, so the orders are rewritten to place P between B and
    // C.
    for (int i = 0; i < 5; ++i)
        named(slave, eObjects, slaveOrder[i]).GetObjectPointer()->SetOrder(i);
    ASSERT_EQ(childNames(sRoom, SceneObjects), (std::vector<std::string>{"A", "B", "P", "C", "Q"}));
    // The master added its own object at the end meanwhile.
    TBrnObjRef mRoom = named(master, eScenes, "Room");
    // In the master M now follows C directly. Q, whose predecessor in the slave is C, therefore
    // has to be put between the two and not at the end.
    TBrnObjRef own = master.CreateObject(eObjects, mRoom, SceneObjects, false);
    own.SetName(TCharHolder("M"));

    TBrnObjectCompareInfo info;
    master.ImportNewObjects(slave);
    // There is no conflict, so a single call runs through to the end, where the list orders are
    // repaired.
    master.MergeObjects(slave, info);
    ASSERT_EQ(info.tableIndex, -1);
    EXPECT_EQ(childNames(mRoom, SceneObjects), (std::vector<std::string>{"A", "B", "P", "C", "Q", "M"}));
    TBList list;
    mRoom.GetLinks(SceneObjects, eOrderByOrder, list);
    std::vector<int> orders;
    for (TBrennacObject* o : list)
        orders.push_back(o->GetOrder());
    // The master's own object keeps its place after the renumbered ones.
    EXPECT_EQ(orders, (std::vector<int>{0, 1, 2, 3, 4, 6}));
}

}  // namespace
