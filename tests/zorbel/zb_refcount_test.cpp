// Counting of script objects: strong and weak references, destruction and
// freeing, sub-object pointers, closure scopes and script strings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zorbel/zbStruct.h"

namespace {

int gDestroyed = 0;
void CountingDestructor(void*) { ++gDestroyed; }

// A destructor that takes and drops a reference to its own object.
void SelfReleasingDestructor(void* self) {
    ++gDestroyed;
    StructRef(self);
    StructDeref(self);
}

// A script class with one interface: main table, interface table at byte 24
// (header, one 8-byte field, then the interface pointer), 40-byte objects.
struct ScriptClass {
    CompleteObjectLocator mainLocator;
    CompleteObjectLocator intfLocator;
    void* mainBlock[3];
    void* intfBlock[3];

    explicit ScriptClass(void (*destructor)(void*) = &CountingDestructor, uint32_t intfOffset = 24) {
        intfLocator.subObjectOffset = intfOffset;
        intfLocator.tableIndex = 1;
        mainBlock[0] = &mainLocator;
        mainBlock[1] = reinterpret_cast<void*>(destructor);
        mainBlock[2] = nullptr;
        intfBlock[0] = &intfLocator;
        intfBlock[1] = nullptr;
        intfBlock[2] = nullptr;
    }
    void** MainTable() { return mainBlock + 1; }
    void** IntfTable() { return intfBlock + 1; }

    // A new object (count word 1) with `size` bytes and the interface pointer at `intfOffset`.
    Struct* New(size_t size = 40, size_t intfOffset = 24) {
        auto* s = static_cast<Struct*>(zbAllocObject(size));
        s->vtable = MainTable();
        s->count = 1;
        *reinterpret_cast<void***>(reinterpret_cast<char*>(s) + intfOffset) = IntfTable();
        return s;
    }
};

void* Intf(Struct* s, size_t offset = 24) { return reinterpret_cast<char*>(s) + offset; }

class ZbRefCount : public ::testing::Test {
protected:
    void SetUp() override { gDestroyed = 0; }
};

// Each row runs operations on a new object (count word 1) and, unless the
// object is gone, checks its count word; the destructor count always.
TEST_F(ZbRefCount, Transitions) {
    struct Row {
        const char*
            ops;    // r: StructRef, d: StructDeref, w: weak ref, x: weak deref; capitals through the interface pointer
        bool gone;  // memory freed at the end
        uint64_t count;
        int destroyed;
    } rows[] = {
        {"d", true, 0, 1},   {"rd", false, 1, 0},         {"rr", false, 3, 0}, {"wd", false, 0x10000, 1},
        {"wdx", true, 0, 1}, {"wwdx", false, 0x10000, 1}, {"R", false, 2, 0},  {"RD", false, 1, 0},
        {"D", true, 0, 1},   {"WD", false, 0x10000, 1},   {"WdX", true, 0, 1}, {"wr", false, 0x10002, 0},
    };
    ScriptClass cls;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.ops);
        gDestroyed = 0;
        Struct* s = cls.New();
        for (const char* op = row.ops; *op; ++op) {
            switch (*op) {
            case 'r': StructRef(s); break;
            case 'd': StructDeref(s); break;
            case 'w': StructWeakRef(s); break;
            case 'x': StructWeakDeref(s); break;
            case 'R': StructRef(Intf(s)); break;
            case 'D': StructDeref(Intf(s)); break;
            case 'W': StructWeakRef(Intf(s)); break;
            case 'X': StructWeakDeref(Intf(s)); break;
            }
        }
        EXPECT_EQ(gDestroyed, row.destroyed);
        if (!row.gone) {
            EXPECT_EQ(s->count, row.count);
            // Drop what is left so nothing leaks.
            uint64_t strong = s->count & kStrongMask, weak = s->count / kWeakUnit;
            for (uint64_t i = 0; i < strong; ++i)
                StructDeref(s);
            for (uint64_t i = 0; i < weak; ++i)
                StructWeakDeref(s);
        }
    }
}

TEST_F(ZbRefCount, DestructorReleasingItselfRunsOnce) {
    ScriptClass cls(&SelfReleasingDestructor);
    StructDeref(cls.New());
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(ZbRefCount, AssignCountsNewBeforeReleasingOld) {
    ScriptClass cls;
    Struct* a = cls.New();
    Struct* b = cls.New();
    void* slot = nullptr;
    ObjectAssign(&slot, a);
    EXPECT_EQ(a->count, 2u);
    ObjectAssign(&slot, a);  // the object already held
    EXPECT_EQ(a->count, 2u);
    ObjectAssign(&slot, Intf(b));
    EXPECT_EQ(slot, Intf(b));
    EXPECT_EQ(a->count, 1u);
    EXPECT_EQ(b->count, 2u);
    ObjectAssign(&slot, nullptr);
    EXPECT_EQ(b->count, 1u);
    StructDeref(a);
    StructDeref(b);
    EXPECT_EQ(gDestroyed, 2);
}

TEST_F(ZbRefCount, WeakAssignFreesOnlyWhenCountWordIsZero) {
    ScriptClass cls;
    Struct* a = cls.New();
    void* weak = nullptr;
    ObjectAssignWeak(&weak, a);
    EXPECT_EQ(a->count, 0x10001u);
    StructDeref(a);  // destroyed, memory kept for the weak holder
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(a->count, 0x10000u);
    ObjectAssignWeak(&weak, nullptr);  // frees
    EXPECT_EQ(weak, nullptr);
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(ZbRefCount, PlainAssignDoesNotCount) {
    ScriptClass cls;
    Struct* a = cls.New();
    void* slot = nullptr;
    PObjectAssign(&slot, a);
    EXPECT_EQ(slot, a);
    EXPECT_EQ(a->count, 1u);
    StructDeref(a);
}

// A class with many interfaces puts table pointers beyond byte 100; such a
// pointer still finds its complete object.
TEST_F(ZbRefCount, LargeSubObjectOffsetsAreHonoured) {
    ScriptClass cls(&CountingDestructor, 136);
    Struct* s = cls.New(160, 136);
    StructRef(Intf(s, 136));
    EXPECT_EQ(s->count, 2u);
    StructDeref(Intf(s, 136));
    StructDeref(Intf(s, 136));
    EXPECT_EQ(gDestroyed, 1);
}

// A native table is marked: its pointer is the complete object, whatever its
// locator's other words hold.
TEST_F(ZbRefCount, NativeTablesAreCompleteObjects) {
    CompleteObjectLocator native;
    native.signature = kNativeTableMark;
    native.nativeSlots = 1;
    native.subObjectOffset = 8;
    NativeTable<1> table{&native, {reinterpret_cast<void*>(&CountingDestructor)}};
    auto* s = static_cast<Struct*>(zbAllocObject(16));
    s->vtable = table.Table();
    s->count = 1;
    EXPECT_EQ(CompleteObject(s), s);
    StructRef(s);
    EXPECT_EQ(s->count, 2u);
    StructDeref(s);
    StructDeref(s);
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(ZbRefCount, NullIsIgnored) {
    StructRef(nullptr);
    StructDeref(nullptr);
    StructWeakRef(nullptr);
    StructWeakDeref(nullptr);
    ScopeFuncDeref(nullptr);
    void* slot = nullptr;
    ObjectAssign(&slot, nullptr);
    ObjectAssignWeak(&slot, nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(gDestroyed, 0);
}

TEST_F(ZbRefCount, ScopeObjectsUseOnePlainCount) {
    ScriptClass cls;
    auto* scope = static_cast<Struct*>(zbAllocObject(24));
    scope->vtable = cls.MainTable();
    scope->count = 2;
    ScopeFuncDeref(scope);
    EXPECT_EQ(scope->count, 1u);
    EXPECT_EQ(gDestroyed, 0);
    ScopeFuncDeref(scope);
    EXPECT_EQ(gDestroyed, 1);
}

using ZbRefCountDeathTest = ZbRefCount;

// The strong count never wraps into the weak count.
TEST_F(ZbRefCountDeathTest, StrongOverflowTraps) {
    ScriptClass cls;
    Struct* s = cls.New();
    s->count = 0xFFFF;
    EXPECT_DEATH(StructRef(s), "");
    void* slot = nullptr;
    EXPECT_DEATH(ObjectAssign(&slot, s), "");
    s->count = 1;
    StructDeref(s);
}

TEST(ZbString, AllZeroIsEmptyAndCleanUpFrees) {
    zb_string s;
    std::memset(&s, 0, sizeof s);
    EXPECT_EQ(s.View(), "");
    zb_string::CleanUp(&s);  // nothing to free
    s.Set("hello");
    EXPECT_EQ(s.View(), "hello");
    s.Set("a longer text than before");
    EXPECT_EQ(s.View(), "a longer text than before");
    zb_string::CleanUp(&s);
    EXPECT_EQ(s.View(), "");
    zb_string::CleanUp(&s);  // a second clean-up is harmless
}

}  // namespace

namespace {

bool AllZero(const void* p, size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
}

}  // namespace

// Object memory comes zeroed however often it was used before, at every
// size (small ones from the pool, larger ones from the heap), and resizing
// keeps the bytes an object had.
TEST(ZbObjectMemory, BlocksComeZeroedAndResizingKeepsTheirBytes) {
    for (size_t size : {size_t(1), size_t(16), size_t(24), size_t(33), size_t(64), size_t(65), size_t(200)}) {
        SCOPED_TRACE(size);
        std::vector<void*> used;
        for (int i = 0; i < 64; ++i) {
            void* p = zbAllocObject(size);
            ASSERT_NE(p, nullptr);
            ASSERT_TRUE(AllZero(p, std::max(size, sizeof(Struct))));
            std::memset(p, 0xA5, std::max(size, sizeof(Struct)));
            used.push_back(p);
        }
        for (void* p : used)
            zbFreeObject(p);
        void* again = zbAllocObject(size);
        EXPECT_TRUE(AllZero(again, std::max(size, sizeof(Struct))));
        size_t now = std::max(size, sizeof(Struct));
        std::memset(again, 0x3C, now);
        for (size_t to : {size_t(8), size_t(40), size_t(64), size_t(100), size_t(4096)}) {
            const size_t kept = std::min(now, std::max(to, sizeof(Struct)));
            now = std::max(to, sizeof(Struct));
            again = zbResizeObject(again, to);
            ASSERT_NE(again, nullptr);
            const auto* b = static_cast<const unsigned char*>(again);
            EXPECT_TRUE(std::all_of(b, b + kept, [](unsigned char c) { return c == 0x3C; })) << "to " << to;
            std::memset(again, 0x3C, now);
        }
        zbFreeObject(again);
    }
    // Memory from calloc, as engine code may hand over, is freed the same way.
    zbFreeObject(std::calloc(1, 32));
}
