/*
 * Exercises TTable through a small test database: numbering and ordering of new objects, loading,
 * lookup by number and name, removal, moving siblings, active tables and writing. The fixture
 * fetches an object table and a scene table from a fresh database for each test. Tests that change
 * the list call expectConsistent afterwards, which checks that the list is in ascending order of
 * numbers and that lookup by number agrees with it. Where a call should be refused or reported,
 * the tests look at the return value, the count or the captured log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "recordingwriter.h"
#include "testschema.h"

using namespace ts;

namespace {

struct TableFixture : ::testing::Test {
    TTestBrennac db;
    TTable* objects = nullptr;
    TTable* scenes = nullptr;
    void SetUp() override {
        db.GetTable(eObjects, &objects);
        db.GetTable(eScenes, &scenes);
    }
    // Without a parent the field is -1 and the object has no parent link, which several tests use
    // to get an orphan.
    TBrennacObject* make(TTable* t, TBrennacObject* parent = nullptr, int field = -1) {
        return t->CreateObject(parent, field, true, false);
    }
    // Every object is found by its number, at the position the list has it.
    void expectConsistent(const TTable* t) {
        // Walks the list by position and asks for each object again by number. An ASSERT in this
        // helper only leaves the helper, so the calling test goes on after a failure.
        for (int i = 0; i < static_cast<int>(t->GetCount()); ++i) {
            TBrennacObject* o = nullptr;
            ASSERT_TRUE(t->GetObjectAtPosition(&o, i));
            // A value no test table reaches, so a lookup that leaves the position unset fails the
            // comparison below.
            size_t position = 99999;
            EXPECT_TRUE(t->GetObjectPosition(o->GetId(), position));
            EXPECT_EQ(position, static_cast<size_t>(i));
            EXPECT_EQ(t->GetObject(o->GetId()), o);
            if (i > 0) {
                TBrennacObject* before = nullptr;
                t->GetObjectAtPosition(&before, i - 1);
                // Strictly ascending, so a number held by two objects is caught as well as a wrong
                // order.
                EXPECT_LT(before->GetId().nr, o->GetId().nr);
            }
        }
    }
};

TEST_F(TableFixture, NumbersAndOrdersOfNewObjects) {
    TBrennacObject* a = make(scenes);
    TBrennacObject* b = make(scenes);
    EXPECT_EQ(a->GetId(), TId(0, eScenes));
    EXPECT_EQ(a->GetOrder(), 0);
    EXPECT_EQ(b->GetId().nr, 1);
    EXPECT_EQ(b->GetOrder(), 1);

    // The next object in this list gets the highest order plus one, 7 + 1 = 8, and not the number
    // of siblings.
    for (int order : {0, 3, 7})
        make(objects, a, SceneObjects)->SetOrder(order);
    EXPECT_EQ(make(objects, a, SceneObjects)->GetOrder(), 8);
    // An object linked through SceneChild takes its own number as order and not a place in a
    // sibling list. It does not count for the SceneObjects list of the same parent either, which
    // still starts at 0 below.
    TBrennacObject* single = make(objects, b, SceneChild);
    EXPECT_EQ(single->GetOrder(), single->GetId().nr);
    TBrennacObject* first = make(objects, b, SceneObjects);
    EXPECT_EQ(first->GetOrder(), 0);  // first child of an empty list
    expectConsistent(objects);
}

TEST_F(TableFixture, CreateWithIdInsertsInTheMiddle) {
    objects->CreateObjectWithId(TId(2, eObjects), 0);
    objects->CreateObjectWithId(TId(9, eObjects), 0);
    // The counter follows the highest number given: after 9 the next one is 10, and after 12 below
    // it is 13. A lower number such as 5 is sorted in between the others.
    EXPECT_EQ(objects->GetNextId(), 10);
    TBrennacObject* five = objects->CreateObjectWithId(TId(5, eObjects), 4);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(five->GetOrder(), 4);
    for (int n : {2, 5, 9})
        EXPECT_NE(objects->GetObject(TId(n, eObjects)), nullptr) << n;
    expectConsistent(objects);
    EXPECT_NE(objects->CreateObjectWithId(TId(12, eObjects), 0), nullptr);
    EXPECT_EQ(objects->GetNextId(), 13);
    // A number already in use is refused, and so are those outside 0 to kMaxObjectNumber. The
    // count stays at the four accepted numbers 2, 5, 9 and 12.
    EXPECT_EQ(objects->CreateObjectWithId(TId(9, eObjects), 0), nullptr);
    LogCapture log;
    EXPECT_EQ(objects->CreateObjectWithId(TId(-1, eObjects), 0), nullptr);
    EXPECT_EQ(objects->CreateObjectWithId(TId(TTable::kMaxObjectNumber + 1, eObjects), 0), nullptr);
    EXPECT_EQ(objects->GetCount(), 4u);
    expectConsistent(objects);
}

TEST_F(TableFixture, LoadedObjectsAreCheckedAndKeptInOrder) {
    LogCapture log;
    // Of 3, 7, 7, -4 and 5 only 3, 7 and 5 are taken. A bad number costs its own object and does
    // not stop the ones after it from loading.
    EXPECT_NE(objects->CreateObjectLoad(3), nullptr);
    EXPECT_NE(objects->CreateObjectLoad(7), nullptr);
    EXPECT_EQ(objects->CreateObjectLoad(7), nullptr);  // present twice
    EXPECT_EQ(objects->CreateObjectLoad(-4), nullptr);
    EXPECT_NE(objects->CreateObjectLoad(5), nullptr);  // out of order, still sorted in
    EXPECT_EQ(objects->GetCount(), 3u);
    expectConsistent(objects);
    EXPECT_TRUE(log.contains("present twice")) << log.text();
}

// Objects made for a load apart from the table are taken by the numbers kept
// beside them: in ascending order above the table's last, as many numbers as
// objects, or none is taken.
TEST_F(TableFixture, LoadedObjectsAreTakenByTheirNumbers) {
    TTable::TLoadPlaces places(0, nullptr);
    // Makes objects that are not in the table yet. Their orders count up from 0 in each call, and
    // they enter the list only when TakeLoaded accepts them.
    const auto made = [&](std::initializer_list<int> numbers) {
        std::vector<TBrennacObject*> loaded;
        int order = 0;
        for (int n : numbers)
            loaded.push_back(objects->MakeLoadObject(n, order++, places));
        return loaded;
    };
    // Too few numbers, descending ones, one twice.
    const std::vector<std::vector<int32_t>> refused = {{4, 9}, {4, 3, 9}, {4, 4, 9}};
    for (const std::vector<int32_t>& numbers : refused) {
        std::vector<TBrennacObject*> loaded = made({4, 6, 9});
        EXPECT_FALSE(objects->TakeLoaded(loaded, numbers));
        // A refusal takes nothing, not even the objects before the bad number. The caller still
        // holds them and has to release them.
        EXPECT_EQ(objects->GetCount(), 0u);
        for (TBrennacObject* o : loaded)
            o->Release();
    }
    std::vector<TBrennacObject*> first = made({4, 6, 9});
    ASSERT_TRUE(objects->TakeLoaded(first, std::vector<int32_t>{4, 6, 9}, 10));
    // 7 is free, but it lies below 9, the last number taken. TakeLoaded only appends and does not
    // sort into the middle as CreateObjectLoad does.
    std::vector<TBrennacObject*> below = made({7});
    EXPECT_FALSE(objects->TakeLoaded(below, std::vector<int32_t>{7}));  // not above the last taken
    below.front()->Release();
    std::vector<TBrennacObject*> next = made({12, 30});
    ASSERT_TRUE(objects->TakeLoaded(next, std::vector<int32_t>{12, 30}));
    EXPECT_EQ(objects->GetCount(), 5u);
    expectConsistent(objects);
    EXPECT_EQ(objects->GetObject(TId(30, eObjects)), next.back());
}

TEST_F(TableFixture, NotifyNewId) {
    struct Case {
        // The counter ends at the larger of its old value and the notified number plus one: 10
        // with 41 gives 42, while 50 with 41 stays 50, so it never goes back.
        int counter, notified, expected;
    } cases[] = {{10, 41, 42}, {50, 41, 50}, {0, 0, 1}};
    for (const Case& c : cases) {
        objects->Clear();
        // Brings the counter to the starting value of the case, as notifying 9 makes the next
        // number 10. For a counter of 0 this passes -1, which leaves the cleared table at 0.
        objects->NotifyNewId(c.counter - 1);
        EXPECT_EQ(objects->GetNextId(), c.counter == 0 ? 0 : c.counter);
        objects->NotifyNewId(c.notified);
        EXPECT_EQ(objects->GetNextId(), c.expected);
    }
}

// Past the largest number the table hands out a number nobody has, never one
// in use.
TEST_F(TableFixture, CounterPastTheMaximumNeverDuplicates) {
    for (int n : {0, 1, 2, 4})
        objects->CreateObjectWithId(TId(n, eObjects), 0);
    // Moves the counter past the end of the range, so the objects made from here on can't simply
    // take the next number.
    objects->NotifyNewId(TTable::kMaxObjectNumber);
    TBrennacObject* a = make(objects);
    ASSERT_NE(a, nullptr);
    // The lowest free number is used: with 0, 1, 2 and 4 taken that is 3, then 5. After 1 is
    // removed it comes up again, although higher numbers are free too.
    EXPECT_EQ(a->GetId().nr, 3);
    TBrennacObject* b = make(objects);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetId().nr, 5);
    objects->RemoveObject(objects->GetObject(TId(1, eObjects)), true);
    EXPECT_EQ(make(objects)->GetId().nr, 1);
    expectConsistent(objects);
    std::vector<int> numbers;
    for (int i = 0; i < static_cast<int>(objects->GetCount()); ++i) {
        TBrennacObject* o = nullptr;
        objects->GetObjectAtPosition(&o, i);
        numbers.push_back(o->GetId().nr);
    }
    // Looking at neighbours is enough to find a duplicate because the list is sorted by number.
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
}

// The number index stays in step with the list under every kind of change:
// creations, creations with a given number below the counter, loads,
// removals from anywhere, pastes, and an object renumbered by the loading
// setter (then found through the binary search behind the index).
TEST_F(TableFixture, NumberIndexFollowsEveryChange) {
    // The fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(31);
    // Numbers that were removed and not given out again. Case 2 takes them from the back, so the
    // front one is still free when the loop ends.
    std::vector<int> removed;
    for (int step = 0; step < 600; ++step) {
        // Two of the five cases create an object and a third pastes one, so the table tends to
        // grow and later steps work on a longer list.
        switch (rng() % 5) {
        case 0:
        case 1: make(objects); break;
        case 2:
            // Numbers below the counter that are free again go in the middle.
            if (!removed.empty()) {
                const int n = removed.back();
                removed.pop_back();
                ASSERT_NE(objects->CreateObjectWithId(TId(n, eObjects), 0), nullptr) << n;
            }
            break;
        case 3:
            if (objects->GetCount() > 0) {
                TBrennacObject* o = nullptr;
                objects->GetObjectAtPosition(&o, static_cast<int>(rng() % objects->GetCount()));
                removed.push_back(o->GetId().nr);
                ASSERT_TRUE(objects->RemoveObject(o, true));
                EXPECT_EQ(objects->GetObject(TId(removed.back(), eObjects)), nullptr);
            }
            break;
        default: {
            // Pastes a copy of the first object into the same table. The copy has to be found by
            // its new number at once, and an empty table skips the step.
            TBrennacObject* o = nullptr;
            if (!objects->GetObjectAtPosition(&o, 0))
                break;
            db.BeginPaste();
            TBrnObjRef copy = db.PasteObject(TBrnObjRef(o), TId(), -1);
            db.EndPaste(false);
            ASSERT_FALSE(copy.IsEmpty());
            EXPECT_EQ(db.GetObjectById(copy.GetId()), copy.GetObjectPointer());
            break;
        }
        }
        // The check walks the whole table, so it runs only at every fiftieth step and once more
        // after the loop.
        if (step % 50 == 0)
            expectConsistent(objects);
    }
    expectConsistent(objects);

    // Loaded numbers out of order go in the middle too.
    TBrennacObject* loaded = objects->CreateObjectLoad(objects->GetNextId() + 10);
    ASSERT_NE(loaded, nullptr);
    ASSERT_FALSE(removed.empty());
    ASSERT_NE(objects->CreateObjectLoad(removed.front()), nullptr);
    expectConsistent(objects);

    // The last object renumbered in place (ascending order kept): found under
    // its new number through the binary search.
    const int renumbered = loaded->GetId().nr + 5;
    loaded->Serialize(renumbered, loaded->GetOrder(), loaded->GetLastModified(), loaded->GetName());
    EXPECT_EQ(objects->GetObject(TId(renumbered, eObjects)), loaded);
    size_t position = 0;
    EXPECT_TRUE(objects->GetObjectPosition(TId(renumbered, eObjects), position));
    EXPECT_EQ(position, objects->GetCount() - 1);
}

TEST_F(TableFixture, NameIndexStaysCurrent) {
    // The name attic appears twice, as names need not be unique.
    const char* names[] = {"kitchen", "attic", "cellar", "attic"};
    std::vector<TBrnObjRef> made;
    for (const char* n : names) {
        made.emplace_back(make(scenes));
        made.back().SetName(TCharHolder(n));
    }
    TBrnObjRef out;
    EXPECT_TRUE(scenes->GetByName(L"cellar", out));
    EXPECT_EQ(out.GetObjectPointer(), made[2].GetObjectPointer());
    EXPECT_FALSE(scenes->GetByName(L"garden", out));
    // Created after the index was built: found on the next lookup.
    TBrnObjRef late(make(scenes));
    late.SetName(TCharHolder("garden"));
    EXPECT_TRUE(scenes->GetByName(L"garden", out));
    EXPECT_EQ(out.GetObjectPointer(), late.GetObjectPointer());
    // Renamed: found under the new name only.
    made[0].SetName(TCharHolder("hall"));
    EXPECT_TRUE(scenes->GetByName(L"hall", out));
    EXPECT_FALSE(scenes->GetByName(L"kitchen", out));
    size_t position = 0;
    // With two attics the name alone does not settle the object, so this lookup also gets the id.
    EXPECT_TRUE(scenes->GetObjectPosition(wxString(L"attic"), made[3].GetId(), position));
    // Removed: gone from the index too.
    scenes->RemoveObject(made[2].GetObjectPointer(), true);
    EXPECT_FALSE(scenes->GetByName(L"cellar", out));
    EXPECT_TRUE(db.GetObjectByName(L"attic", eScenes, out));
    // Either attic would be a right answer, so only the name is compared.
    EXPECT_EQ(out.GetName(), "attic");
}

TEST_F(TableFixture, RemovalShiftsPositions) {
    std::vector<TBrennacObject*> made;
    for (int i = 0; i < 4; ++i)
        made.push_back(make(objects));
    // Removing the last object shifts nobody; removing the first one below moves all the rest
    // down, so made[1] goes from position 1 to 0.
    TBrnObjRef keepLast(made[3]);
    ASSERT_TRUE(objects->RemoveObject(made[3], true));
    expectConsistent(objects);
    // The reference is held across the removal because made[0] is handed to RemoveObject again
    // further down, to show that a second removal is refused.
    TBrnObjRef keepFirst(made[0]);
    ASSERT_TRUE(objects->RemoveObject(made[0], true));
    size_t position = 0;
    ASSERT_TRUE(objects->GetObjectPosition(made[1]->GetId(), position));
    EXPECT_EQ(position, 0u);
    expectConsistent(objects);
    EXPECT_FALSE(objects->RemoveObject(made[0], true));  // not there any more
    TBrennacObject* out = nullptr;
    EXPECT_FALSE(objects->GetObjectAtPosition(&out, -1));
    EXPECT_FALSE(objects->GetObjectAtPosition(&out, static_cast<int>(objects->GetCount())));
    // A failed lookup leaves the pointer as it was, both for -1 and for a position equal to the
    // count.
    EXPECT_EQ(out, nullptr);
}

TEST_F(TableFixture, MovingSiblings) {
    TBrennacObject* parent = make(scenes);
    std::vector<TBrennacObject*> kids;
    // The gap between 2 and 5 shows that moving hands the existing order values round among the
    // siblings and does not renumber them.
    for (int order : {1, 2, 5}) {
        kids.push_back(make(objects, parent, SceneObjects));
        kids.back()->SetOrder(order);
    }
    EXPECT_TRUE(objects->MoveOrderFirst(kids[2]));
    // From 1, 2, 5 the last one goes to the front with order 1 and the others take over 2 and 5.
    // MoveOrderLast below undoes exactly this.
    EXPECT_EQ(kids[2]->GetOrder(), 1);
    EXPECT_EQ(kids[0]->GetOrder(), 2);
    EXPECT_EQ(kids[1]->GetOrder(), 5);
    EXPECT_FALSE(objects->MoveOrderUp(kids[2]));  // already first
    EXPECT_FALSE(objects->MoveOrderFirst(kids[2]));
    EXPECT_TRUE(objects->MoveOrderLast(kids[2]));
    EXPECT_EQ(kids[2]->GetOrder(), 5);
    EXPECT_EQ(kids[1]->GetOrder(), 2);
    EXPECT_EQ(kids[0]->GetOrder(), 1);
    EXPECT_TRUE(objects->MoveOrderDown(kids[0]));
    // A single step down swaps orders with the next sibling only: 1 and 2 change places and the 5
    // stays.
    EXPECT_EQ(kids[0]->GetOrder(), 2);
    EXPECT_EQ(kids[1]->GetOrder(), 1);
    EXPECT_FALSE(objects->MoveOrderDown(kids[2]));
    TBrennacObject* orphan = make(objects);
    // An object without a parent has no siblings to move among, so the move is refused.
    EXPECT_FALSE(objects->MoveOrderUp(orphan));
    // Reset first, so that the flag checked afterwards can only come from ChangeOrder.
    db.SetModified(false);
    EXPECT_TRUE(db.ChangeOrder(TBrnObjRef(kids[1]), eMoveLast));
    EXPECT_TRUE(db.IsModified());
    kids[0]->SetOrder(7);
    kids[1]->SetOrder(7);
    LogCapture log;
    // With equal orders it is not settled which of the two comes first, so it is enough that one
    // of them can move up. The second call runs only if the first one fails.
    EXPECT_TRUE(objects->MoveOrderUp(kids[1]) || objects->MoveOrderUp(kids[0]));
    EXPECT_TRUE(log.contains("Object order is identical")) << log.text();
}

TEST_F(TableFixture, ActiveTables) {
    TTable* active = nullptr;
    db.GetTable(eActiveTexts, &active);
    EXPECT_TRUE(active->IsActiveTable());
    EXPECT_FALSE(scenes->IsActiveTable());
    // An empty id is allowed: the active object is still created, only its link stays empty.
    TBrennacObject* none = active->CreateActiveObject(TId());
    EXPECT_EQ(none->GetLinkId(ActiveTextLink).GetId(), TId());
    TBrennacObject* mirrored = active->CreateActiveObject(TId(3, eTexts));
    EXPECT_EQ(mirrored->GetLinkId(ActiveTextLink).GetId(), TId(3, eTexts));
    // An ordinary object, there to show that ResetActiveData empties the active table and leaves
    // the others alone.
    make(scenes);
    db.ResetActiveData();
    EXPECT_EQ(active->GetCount(), 0u);
    EXPECT_EQ(scenes->GetCount(), 1u);
    LogCapture log;
    // A table that is not active still creates the object but finds none by mirrored id; the
    // misuse is reported in the log.
    EXPECT_NE(scenes->CreateActiveObject(TId()), nullptr);
    EXPECT_EQ(scenes->GetActiveObject(TId()), nullptr);
    EXPECT_TRUE(log.contains("does not store active objects")) << log.text();
}

TEST_F(TableFixture, ActiveObjectIsFoundByTheObjectItMirrors) {
    TBrnObjRef text = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    // Links are checked against the table's field only, so any object serves.
    TBrnObjRef active = db.CreateActiveObject(eActiveTexts, text);
    ASSERT_FALSE(active.IsEmpty());
    // The lookup goes by the id of the mirrored object, not by the active object's own number, and
    // an id nobody mirrors gives an empty reference.
    EXPECT_EQ(db.GetActiveObject(eActiveTexts, text.GetId()).GetObjectPointer(), active.GetObjectPointer());
    EXPECT_TRUE(db.GetActiveObject(eActiveTexts, TId(9, eScenes)).IsEmpty());
}

TEST_F(TableFixture, SerializeWritesNonTemporaryObjectsInOrder) {
    TBrennacObject* a = make(objects);
    TBrennacObject* b = make(objects);
    // A temporary object is not written. The count of StartTag 107 at the end shows it: one for
    // the table and one for a, where b would make it three.
    b->SetTemporary(true);
    a->SetName(TCharHolder("A"));
    TRecordingWriter writer;
    objects->GetTypeGroup()->SetupNeededTypes(false, false, false);
    EXPECT_TRUE(objects->Serialize(writer, false, 207));
    ASSERT_GE(writer.calls.size(), 6u);
    EXPECT_EQ(writer.calls[0], "StartTag 107");
    EXPECT_EQ(writer.calls[1], "Int 18 2");
    EXPECT_EQ(writer.calls[2], "Int 52 -1");
    EXPECT_EQ(writer.calls[3], "Int 19 6");
    EXPECT_EQ(writer.calls[4], "Open");
    EXPECT_EQ(writer.calls[5], "StartTag 107");
    EXPECT_EQ(writer.calls[6], "Text 12 A");
    EXPECT_EQ(writer.calls[9], "Int 55 -1");
    EXPECT_EQ(writer.calls.back(), "FinishTag 107");
    EXPECT_EQ(std::count(writer.calls.begin(), writer.calls.end(), "StartTag 107"), 2);

    TTable* active = nullptr;
    db.GetTable(eActiveTexts, &active);
    TRecordingWriter none;
    // Skipping a table that does not belong in this kind of file counts as success, although
    // nothing is written.
    EXPECT_TRUE(active->Serialize(none, false, 207));  // game data holds no savegame table
    EXPECT_TRUE(none.calls.empty());
}

TEST_F(TableFixture, ValidateParentLinksReportsOrphans) {
    TBrennacObject* parent = make(scenes);
    make(objects, parent, SceneObjects);
    TBrennacObject* orphan = make(objects);
    // The name makes the orphan recognisable in the log. The linked object stays unnamed, so the
    // missing word Unnamed shows that it was not reported.
    orphan->SetName(TCharHolder("lost"));
    LogCapture log;
    objects->ValidateParentLinks();
    EXPECT_TRUE(log.contains("object 'lost'")) << log.text();
    EXPECT_EQ(log.text().find("Unnamed"), std::string::npos);
}

TEST_F(TableFixture, ListsAndMemory) {
    // The objects 0, 1 and 2 get the orders 3, 1 and 2. Sorted by order the list starts with
    // object 1, unsorted with object 0.
    for (int order : {3, 1, 2})
        make(objects)->SetOrder(order);
    TBList list;
    EXPECT_TRUE(db.GetList(eObjects, list, true));
    EXPECT_EQ(list[0]->GetOrder(), 1);
    EXPECT_TRUE(db.GetList(eObjects, list, false));
    EXPECT_EQ(list[0]->GetId().nr, 0);
    // A table id that does not exist is answered with false here, and with a size of -1 by
    // GetSizeMemory below.
    EXPECT_FALSE(db.GetList(99, list, false));
    EXPECT_GT(db.GetSizeMemory(eObjects), 0);
    EXPECT_EQ(db.GetSizeMemory(-1), -1);
    EXPECT_EQ(objects->GetSizeMemory(*db.GetEmptyPointer(), false), -1);
}

}  // namespace
