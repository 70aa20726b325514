// Arrays: classes per element type, clear, copy and slice by element kind,
// bounds, reference counts and enumerators.

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbrt;

namespace {

// Calls the runtime's array functions directly, without compiling a script. The builders make an
// array from the class of its element type and fill the cells in place; Ints and Strings read them
// back for comparison. A builder returns an array with one reference, which the test gives back
// with StructDeref. Reference counting is watched through probes, whose destruction goes into one
// counter shared by the tests, so a test sets it to zero before relying on it. Calls that must
// fail run under Trapped, and enumerators are driven through the slots of their tables.
varr* IntArray(std::initializer_list<int> values) {
    varr* a = NewArray(ArrayClassOf(type_int), static_cast<int64_t>(values.size()));
    int i = 0;
    for (int v : values)
        At<int32_t>(a, i++) = v;
    return a;
}

// Takes the count from the array itself, so comparing with an expected vector checks the length as
// well as the values.
std::vector<int> Ints(varr* a) {
    std::vector<int> out;
    for (int64_t i = 0; i < a->length; ++i)
        out.push_back(At<int32_t>(a, i));
    return out;
}

varr* StringArray(std::initializer_list<const char*> values) {
    varr* a = NewArray(ArrayClassOf(type_string), static_cast<int64_t>(values.size()));
    int i = 0;
    for (const char* v : values)
        At<zb_string>(a, i++).Set(v);
    return a;
}

// The texts are copied into std::string, so the result stays valid after the array is released.
std::vector<std::string> Strings(varr* a) {
    std::vector<std::string> out;
    for (int64_t i = 0; i < a->length; ++i)
        out.emplace_back(At<zb_string>(a, i).View());
    return out;
}

// An object[] holding one new probe per id (the array owns the only reference).
varr* ProbeArray(std::vector<Probe*>& probes, int n) {
    // Ids run from 0 to n - 1. The pointers added to `probes` are borrowed and dangle once the
    // last reference to a probe has gone. They are appended, so index and id agree only if the
    // vector came in empty.
    varr* a = NewArray(ArrayClassOf(ObjectType()), n);
    for (int i = 0; i < n; ++i) {
        probes.push_back(Probe::Make(i));
        // The reference from Make moves into the cell without a StructRef, which leaves the count
        // at one.
        At<void*>(a, i) = probes.back();
    }
    return a;
}

using Call = void* (*)(void*);
// Neither the slot number nor the signature the caller casts to is checked, so both must fit the
// object's table.
void* Slot(void* object, int slot) { return static_cast<Struct*>(object)->vtable[slot]; }
// Slot 2 is MoveNext only on an enumerator; in an array's own table the same slot holds
// arrayEnumerator.
bool MoveNext(void* e) { return reinterpret_cast<bool (*)(void*)>(Slot(e, 2))(e); }
void Reset(void* e) { reinterpret_cast<void (*)(void*)>(Slot(e, 3))(e); }

}  // namespace

TEST(ZbArrays, ClassesArePublishedPerElementType) {
    struct Row {
        bpType element;
        void*** published;
        int size;
    };
    // `published` is the address of the global that holds the class's table. Char and bool cells
    // take 4 bytes like int, only byte is packed to 1, a string cell is 24 bytes and an object
    // cell is one pointer.
    const Row rows[] = {
        {type_int, &varr_addr_int, 4},          {type_char, &varr_addr_char_int, 4}, {type_byte, &varr_addr_byte, 1},
        {type_string, &varr_addr_string, 24},   {type_float, &varr_addr_float, 4},   {type_bool, &varr_addr_bool, 4},
        {ObjectType(), &varr_addr_zbobject, 8},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.element.GetName(true));
        ClassDef* c = ArrayClassOf(r.element);
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isArray);
        EXPECT_EQ(c->elementSize, r.size);
        EXPECT_EQ(std::string(TypeName(c->name)), r.element.GetName(true) + "[]");
        ASSERT_FALSE(c->vtables.empty());
        EXPECT_EQ(*r.published, c->vtables[0]);
        // Made once: the second request finds the same class.
        EXPECT_EQ(ArrayClassOf(r.element), c);
        void** t = c->vtables[0];
        // The locator pointer lies in the word just before slot 0, hence the index -1.
        auto* loc = static_cast<CompleteObjectLocator*>(t[-1]);
        ASSERT_NE(loc, nullptr);
        EXPECT_EQ(loc->classDef, c);
        EXPECT_EQ(t[0], reinterpret_cast<void*>(&DestructArray));
        EXPECT_NE(t[1], nullptr) << "slot 1 is the deleting destructor";
        EXPECT_EQ(t[2], reinterpret_cast<void*>(&arrayEnumerator));
    }
    EXPECT_EQ(ArrayClassOf(type_double)->elementSize, 8);
}

TEST(ZbArrays, NewArrayRefusesBadLengthsBeforeAllocating) {
    EnsureArrays();
    TrapLog log;
    // INT_MAX is refused although it is positive. The last value, 2 to the power 40, has 32 zero
    // low bits, so a length cut to 32 bits would look like an empty array and be accepted.
    const int64_t rows[] = {-1, INT_MAX, int64_t(1) << 40};
    for (int64_t n : rows) {
        SCOPED_TRACE(n);
        // The odd start value shows that the assignment never ran; starting from null could not be
        // told apart from a call that returned null.
        varr* made = reinterpret_cast<varr*>(1);
        EXPECT_FALSE(Trapped([&] { made = NewArray(ArrayClassOf(type_int), n); }));
        EXPECT_EQ(made, reinterpret_cast<varr*>(1));
    }
    EXPECT_TRUE(log.Contains("rangecheck fail"));
    // Back at -1, the index shows that the trapped failures left no execution context behind.
    EXPECT_EQ(executionContextIndex, -1);
    // Zero is a valid length and gives a real array with one reference, not null.
    varr* empty = NewArray(ArrayClassOf(type_string), 0);
    EXPECT_EQ(empty->length, 0);
    EXPECT_EQ(empty->count, 1u);
    StructDeref(empty);
}

TEST(ZbArrays, ClearByElementKind) {
    varr* ints = IntArray({1, 2, 3, 4, 5});
    // The arguments are start and count, so 1 and 3 clear indexes 1 to 3 and leave both ends
    // alone.
    ArrayClear(ints, 1, 3);
    EXPECT_EQ(Ints(ints), (std::vector<int>{1, 0, 0, 0, 5}));
    StructDeref(ints);

    varr* strings = StringArray({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    ArrayClear(strings, 2, 3);
    EXPECT_EQ(Strings(strings), (std::vector<std::string>{"a", "b", "", "", "", "f", "g", "h", "i", "j"}));
    StructDeref(strings);

    std::vector<Probe*> probes;
    Probe::Destroyed() = 0;
    varr* objects = ProbeArray(probes, 4);
    ArrayClear(objects, 0, 4);
    // The cells held the only references, so the probes go during the clear itself, before the
    // array is released.
    EXPECT_EQ(Probe::Destroyed(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(At<void*>(objects, i), nullptr);
    StructDeref(objects);
}

TEST(ZbArrays, ClearAndCopyBoundsAreCheckedIn64Bits) {
    TrapLog log;
    varr* a = IntArray({1, 2, 3});
    varr* b = IntArray({4, 5, 6});
    struct Row {
        const char* name;
        std::function<void()> call;
    };
    // Both arrays have three elements. Clearing 3 from index 1 would end at 4. In the wrapping
    // rows, 2 + INT_MAX is 2147483649 in 64 bits, but in 32 bits it would turn negative and slip
    // under a comparison with the length.
    const Row rows[] = {
        {"clear past end", [&] { ArrayClear(a, 1, 3); }},
        {"clear negative start", [&] { ArrayClear(a, -1, 1); }},
        {"clear negative count", [&] { ArrayClear(a, 0, -1); }},
        {"clear wrapping sum", [&] { ArrayClear(a, 2, INT_MAX); }},
        {"copy one past source end", [&] { ArrayCopy(a, 1, b, 0, 3); }},
        {"copy one past target end", [&] { ArrayCopy(a, 0, b, 1, 3); }},
        {"copy wrapping sum", [&] { ArrayCopy(a, 1, b, 1, INT_MAX); }},
        {"copy negative", [&] { ArrayCopy(a, 0, b, 0, -2); }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(Trapped(r.call));
        // Comparing both arrays after each failure shows that the bounds are checked before the
        // first cell is written.
        EXPECT_EQ(Ints(a), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(Ints(b), (std::vector<int>{4, 5, 6}));
    }
    EXPECT_TRUE(log.Contains("rangecheck fail"));
    // A start equal to the length is accepted when the count is zero, since 3 + 0 does not pass
    // the end.
    EXPECT_TRUE(Trapped([&] { ArrayClear(a, 3, 0); }));
    StructDeref(a);
    StructDeref(b);
}

TEST(ZbArrays, CopyBetweenDifferentClassesDoesNothing) {
    varr* ints = IntArray({1, 2});
    varr* floats = NewArray(ArrayClassOf(type_float), 2);
    // Int and float cells are both 4 bytes wide, so a check of element size alone would let the
    // bits through. The call is not under a trap: a mismatch is passed over quietly and is no
    // failure.
    ArrayCopy(ints, 0, floats, 0, 2);
    EXPECT_EQ(At<float>(floats, 0), 0.0f);
    EXPECT_EQ(At<float>(floats, 1), 0.0f);
    StructDeref(ints);
    StructDeref(floats);
}

TEST(ZbArrays, OverlappingCopyWithinOneArray) {
    struct Row {
        int src, dst, n;
        std::vector<int> ints;
    };
    // The first row moves cells up, the second down, so no single copy direction suits both.
    // Copying 0,1,2,3,4 up by one with a forward loop would give five zeros instead of 0,0,1,2,3.
    // In the third row the source and target ranges only touch.
    const Row rows[] = {
        {0, 1, 4, {0, 0, 1, 2, 3}},
        {1, 0, 4, {1, 2, 3, 4, 4}},
        {0, 2, 2, {0, 1, 0, 1, 4}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.dst);
        varr* a = IntArray({0, 1, 2, 3, 4});
        ArrayCopy(a, r.src, a, r.dst, r.n);
        EXPECT_EQ(Ints(a), r.ints);
        StructDeref(a);

        // Strings go through the same moves, and the expected texts are the integer results
        // written as digits.
        varr* s = StringArray({"0", "1", "2", "3", "4"});
        ArrayCopy(s, r.src, s, r.dst, r.n);
        std::vector<std::string> want;
        for (int v : r.ints)
            want.push_back(std::to_string(v));
        EXPECT_EQ(Strings(s), want);
        StructDeref(s);

        // Objects: each cell holds one reference per array slot naming it; a
        // probe no cell names any more is destroyed.
        std::vector<Probe*> probes;
        Probe::Destroyed() = 0;
        varr* o = ProbeArray(probes, 5);
        for (Probe* p : probes)
            StructRef(p);  // the test's own references
        ArrayCopy(o, r.src, o, r.dst, r.n);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(static_cast<Probe*>(At<void*>(o, i))->id, r.ints[i]) << i;
        for (Probe* p : probes) {
            // Counts the cells that name this probe; the extra one below is the test's own
            // reference. After the first row probe 0 is in two cells and has a count of 3, while
            // probe 4 is in none and has 1. Without the test's references, probe 4 would already
            // be destroyed and could not be read here.
            uint64_t cells = 0;
            for (int i = 0; i < 5; ++i)
                cells += At<void*>(o, i) == p;
            EXPECT_EQ(p->Strong(), cells + 1) << p->id;
        }
        StructDeref(o);
        // Releasing the array gives back only the references of its cells, so the probes live
        // until the loop below.
        EXPECT_EQ(Probe::Destroyed(), 0);
        for (Probe* p : probes)
            StructDeref(p);
        EXPECT_EQ(Probe::Destroyed(), 5);
    }
}

TEST(ZbArrays, CopyAssignsCountedElements) {
    std::vector<Probe*> ps, qs;
    Probe::Destroyed() = 0;
    varr* a = ProbeArray(ps, 2);
    varr* b = ProbeArray(qs, 2);
    ArrayCopy(a, 0, b, 0, 2);
    // b's own probes were released by the assignment.
    EXPECT_EQ(Probe::Destroyed(), 2);
    // One reference belongs to the cell in a and one to the cell in b, so the copy added its own.
    EXPECT_EQ(ps[0]->Strong(), 2u);
    StructDeref(b);
    EXPECT_EQ(ps[0]->Strong(), 1u);
    StructDeref(a);
    // Two of these are b's first probes, dropped during the copy, and two are a's, which went with
    // the last array.
    EXPECT_EQ(Probe::Destroyed(), 4);
}

TEST(ZbArrays, RangeSelectsSlices) {
    const int32_t open = kRangeOpen;
    struct Row {
        const char* name;
        Range r;
        std::vector<int> want;
    };
    // The numbers are start, end, step and a flag that is 1 for an exclusive end. With six
    // elements a start of -2 means index 4, and an end of -1 means index 5, which the inclusive
    // form keeps and the exclusive form drops. An end before the start gives an empty array and is
    // no failure.
    const Row rows[] = {
        {"inclusive 1..3", {1, 3, 1, 0}, {1, 2, 3}},
        {"exclusive 1..3", {1, 3, 1, 1}, {1, 2}},
        {"from 2 open", {2, open, 1, 0}, {2, 3, 4, 5}},
        {"last two", {-2, open, 1, 0}, {4, 5}},
        {"open start to 1", {open, 1, 1, 0}, {0, 1}},
        {"whole", {open, open, 1, 0}, {0, 1, 2, 3, 4, 5}},
        {"end before start", {4, 2, 1, 0}, {}},
        {"inclusive to -1", {0, -1, 1, 0}, {0, 1, 2, 3, 4, 5}},
        {"exclusive to -1", {0, -1, 1, 1}, {0, 1, 2, 3, 4}},
        {"step is ignored", {0, 2, 5, 0}, {0, 1, 2}},
    };
    varr* a = IntArray({0, 1, 2, 3, 4, 5});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Range range = r.r;
        varr* s = ArrayRange(a, range);
        // The slice has the class of its source and comes with one reference, which the caller
        // must release.
        EXPECT_EQ(s->vtable, a->vtable);
        EXPECT_EQ(s->count, 1u);
        EXPECT_EQ(Ints(s), r.want);
        StructDeref(s);
    }
    TrapLog log;
    // With six elements, 9 lies past the end, -20 is still negative after adding the length (-14),
    // and an inclusive end of 6 would take in index 6, one past the last.
    const Range bad[] = {{2, 9, 1, 0}, {-20, open, 1, 0}, {0, 6, 1, 0}};
    for (Range r : bad) {
        SCOPED_TRACE(r.end);
        varr* s = nullptr;
        EXPECT_FALSE(Trapped([&] { s = ArrayRange(a, r); }));
        EXPECT_EQ(s, nullptr);
    }
    EXPECT_TRUE(log.Contains("rangecheck fail"));
    StructDeref(a);
}

TEST(ZbArrays, RangeOfCountedAndValueElementsCounts) {
    std::vector<Probe*> probes;
    Probe::Destroyed() = 0;
    varr* o = ProbeArray(probes, 4);
    Range r{1, 2, 1, 0};
    varr* s = ArrayRange(o, r);
    ASSERT_EQ(s->length, 2);
    EXPECT_EQ(At<void*>(s, 0), probes[1]);
    // The slice added a reference of its own; probe 0 lies outside it and stays at one.
    EXPECT_EQ(probes[1]->Strong(), 2u);
    EXPECT_EQ(probes[0]->Strong(), 1u);
    StructDeref(o);
    // Only probes 0 and 3 go with the source, since the slice still holds 1 and 2.
    EXPECT_EQ(Probe::Destroyed(), 2);
    StructDeref(s);
    EXPECT_EQ(Probe::Destroyed(), 4);

    varr* strings = StringArray({"x", "y", "z"});
    Range tail{1, kRangeOpen, 1, 0};
    varr* t = ArrayRange(strings, tail);
    // The source goes before the slice is read, so the slice's texts must not depend on it.
    StructDeref(strings);
    EXPECT_EQ(Strings(t), (std::vector<std::string>{"y", "z"}));
    StructDeref(t);
}

TEST(ZbArrays, EnumeratorKindPerElementKind) {
    struct Row {
        bpType element;
        void** (*table)();
    };
    bpType fn(bpFuncPtr);
    // The table follows how a cell is stored: int, char and bool share one, whereas byte has its
    // own because its cells are narrower.
    const Row rows[] = {
        {type_int, &ZbEnumeratorTableInt},
        {type_char, &ZbEnumeratorTableInt},
        {type_bool, &ZbEnumeratorTableInt},
        {type_float, &ZbEnumeratorTableFloat},
        {type_double, &ZbEnumeratorTableDouble},
        {type_long, &ZbEnumeratorTableLong},
        {type_string, &ZbEnumeratorTableStackStruct},
        {ObjectType(), &ZbEnumeratorTableObject},
        {type_byte, &ZbEnumeratorTableByte},
        {type_ptr, &ZbEnumeratorTablePointer},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.element.GetName(true));
        varr* a = NewArray(ArrayClassOf(r.element), 2);
        void* e = arrayEnumerator(a);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(static_cast<Struct*>(e)->vtable, r.table());
        EXPECT_EQ(a->count, 2u) << "the enumerator holds its array";
        StructDeref(e);
        EXPECT_EQ(a->count, 1u);
        StructDeref(a);
    }
}

TEST(ZbArrays, EnumeratorsWalkTheElements) {
    varr* ints = IntArray({7, 8});
    void* e = arrayEnumerator(ints);
    // The array may go while the enumerator walks it.
    StructDeref(ints);
    // Slot 4 is Current. Its signature depends on the element kind: an int comes back as the
    // return value.
    auto current = reinterpret_cast<int32_t (*)(void*)>(Slot(e, 4));
    std::vector<int> seen;
    while (MoveNext(e))
        seen.push_back(current(e));
    EXPECT_EQ(seen, (std::vector<int>{7, 8}));
    EXPECT_FALSE(MoveNext(e));
    // Reset puts the enumerator before the first element again, so MoveNext has to come before the
    // next Current.
    Reset(e);
    ASSERT_TRUE(MoveNext(e));
    EXPECT_EQ(current(e), 7);
    StructDeref(e);

    varr* strings = StringArray({"p", "q"});
    void* se = arrayEnumerator(strings);
    // For strings Current writes into a cell of the caller's, passed first, with the enumerator
    // second.
    auto scurrent = reinterpret_cast<void (*)(void*, void*)>(Slot(se, 4));
    std::vector<std::string> texts;
    while (MoveNext(se)) {
        zb_string cell{};
        scurrent(&cell, se);
        texts.emplace_back(cell.View());
        // The text in the cell belongs to the caller and has to be freed on each pass.
        zb_string::CleanUp(&cell);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"p", "q"}));
    StructDeref(se);
    StructDeref(strings);

    varr* none = NewArray(ArrayClassOf(type_string), 0);
    void* ne = arrayEnumerator(none);
    EXPECT_FALSE(MoveNext(ne));
    StructDeref(ne);
    StructDeref(none);

    std::vector<Probe*> probes;
    varr* objects = ProbeArray(probes, 2);
    // The cell is set to null before its probe is released, so the array does not release it a
    // second time.
    StructDeref(std::exchange(At<void*>(objects, 1), nullptr));
    void* oe = arrayEnumerator(objects);
    auto ocurrent = reinterpret_cast<void* (*)(void*)>(Slot(oe, 4));
    ASSERT_TRUE(MoveNext(oe));
    void* first = ocurrent(oe);
    EXPECT_EQ(first, probes[0]);
    EXPECT_EQ(probes[0]->Strong(), 2u) << "Current gives the caller a reference";
    // Gives back the reference that Current added.
    StructDeref(first);
    ASSERT_TRUE(MoveNext(oe));
    // A null cell still counts as an element: MoveNext stops at it and Current returns null.
    EXPECT_EQ(ocurrent(oe), nullptr);
    StructDeref(oe);
    StructDeref(objects);
}

// Current counts each element on its complete object, whatever table the
// element before had: a run of one table, an interface pointer into an
// object, null, and the first table again.
TEST(ZbArrays, ObjectEnumeratorsCountMixedTablesOnTheCompleteObject) {
    CompleteObjectLocator mainLocator, intfLocator;
    // The interface part starts 24 bytes into the object, and this offset is what leads from an
    // interface pointer back to the start.
    intfLocator.subObjectOffset = 24;
    intfLocator.tableIndex = 1;
    // The first word is the locator, and the table proper begins one word further on. The slots
    // may be null because the holder's count never falls to zero in this test.
    void* mainBlock[3] = {&mainLocator, nullptr, nullptr};
    void* intfBlock[3] = {&intfLocator, nullptr, nullptr};
    auto* holder = static_cast<Struct*>(zbAllocObject(40));
    holder->vtable = mainBlock + 1;
    holder->count = 1;
    *reinterpret_cast<void***>(reinterpret_cast<char*>(holder) + 24) = intfBlock + 1;
    void* intf = reinterpret_cast<char*>(holder) + 24;

    std::vector<Probe*> probes;
    varr* objects = ProbeArray(probes, 2);
    // Pays for the first cell of the second array, which releases that cell as its own at the end.
    StructRef(probes[0]);
    const std::vector<void*> cells = {probes[0], probes[1], intf, nullptr, intf, probes[0]};
    varr* a = NewArray(ArrayClassOf(ObjectType()), static_cast<int64_t>(cells.size()));
    for (size_t i = 0; i < cells.size(); ++i)
        At<void*>(a, static_cast<int64_t>(i)) = cells[i];
    void* e = arrayEnumerator(a);
    auto current = reinterpret_cast<void* (*)(void*)>(Slot(e, 4));
    std::vector<void*> taken;
    while (MoveNext(e))
        taken.push_back(current(e));
    // The same pointers come back in the same order, the interface pointers included; only the
    // counting looks up the complete object.
    EXPECT_EQ(taken, cells);
    EXPECT_EQ(probes[0]->Strong(), 4u) << "the first array's, this array's and two from Current";
    EXPECT_EQ(probes[1]->Strong(), 2u);
    EXPECT_EQ(holder->count & kStrongMask, 3u) << "counted on the complete object, not at the interface";
    EXPECT_EQ(*reinterpret_cast<void***>(intf), intfBlock + 1) << "the interface pointer itself is left as it was";
    // The list holds a null and two interface pointers, so StructDeref has to cope with both.
    for (void* o : taken)
        StructDeref(o);
    EXPECT_EQ(probes[0]->Strong(), 2u);
    EXPECT_EQ(holder->count & kStrongMask, 1u);
    StructDeref(e);
    // Only the first cell is this array's own reference; the others are
    // borrowed and go before it does.
    for (int64_t i = 1; i < a->length; ++i)
        At<void*>(a, i) = nullptr;
    StructDeref(a);
    EXPECT_EQ(probes[0]->Strong(), 1u);
    StructDeref(objects);
    // Freed directly, since the holder's table has no destructor for a last StructDeref to call.
    zbFreeObject(holder);
}

TEST(ZbArrays, CurrentBeforeMoveNextIsARangeError) {
    TrapLog log;
    varr* a = IntArray({1});
    void* e = arrayEnumerator(a);
    auto current = reinterpret_cast<int32_t (*)(void*)>(Slot(e, 4));
    // A new enumerator stands before the first element, so there is no current one to read.
    EXPECT_FALSE(Trapped([&] { current(e); }));
    EXPECT_TRUE(log.Contains("rangecheck fail"));
    // Past the end (MoveNext said false, also when asked again) Current reads
    // nothing either.
    ASSERT_TRUE(MoveNext(e));
    EXPECT_EQ(current(e), 1);
    EXPECT_FALSE(MoveNext(e));
    EXPECT_FALSE(MoveNext(e));
    EXPECT_FALSE(Trapped([&] { current(e); }));
    // The enumerator survives the trapped failures and still holds its array, so both are released
    // as usual.
    StructDeref(e);
    StructDeref(a);
    varr* empty = NewArray(ArrayClassOf(type_int), 0);
    void* ee = arrayEnumerator(empty);
    EXPECT_FALSE(MoveNext(ee));
    EXPECT_FALSE(Trapped([&] { reinterpret_cast<int32_t (*)(void*)>(Slot(ee, 4))(ee); }));
    StructDeref(ee);
    StructDeref(empty);
}

TEST(ZbArrays, DeletingDestructorReleasesElements) {
    std::vector<Probe*> probes;
    Probe::Destroyed() = 0;
    varr* o = ProbeArray(probes, 3);
    // Slot 1 disposes of the array itself as well, so no StructDeref may follow.
    reinterpret_cast<void (*)(void*)>(Slot(o, 1))(o);
    EXPECT_EQ(Probe::Destroyed(), 3);
}
