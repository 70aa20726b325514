// The runtime's array classes as the compiler meets them in source: arrays
// of basic types are shared, arrays of a script's own classes belong to its
// unit, and compiled code builds and releases them.

#include <gtest/gtest.h>

#include "zorbel/gen/zbGenTest.h"
#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbgentest;

TEST(ZbArrayClasses, SourceArraysUseTheRuntimeClasses) {
    zbrt::EnsureArrays();
    Generator gen;
    Analysed a("class AcItem { int v; }\nclass AcHolder { int[] ints; AcItem[] items; string[] texts; }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ClassDef* holder = a.Class("AcHolder");
    ClassDef* item = a.Class("AcItem");
    ClassDef* items = a.Class("AcItem[]");
    ASSERT_NE(items, nullptr) << "arrays of the unit's own classes are the unit's";
    EXPECT_TRUE(items->isArray);
    EXPECT_EQ(items->elementType.classDef, item);
    ClassDef* shared = nullptr;
    EXPECT_FALSE(bpInternalClasses().get(items->name, &shared) && shared == items);
    ASSERT_TRUE(bpInternalClasses().get(TypeLookup("int[]"), &shared));
    EXPECT_EQ(shared->vtables[0], varr_addr_int);

    // Fields of array type are released with the object that holds them.
    ASSERT_TRUE(a.Generate("AcHolder"));
    ASSERT_TRUE(a.Generate("AcItem"));
    void* o = ZBConstruct(FirstCtor(holder), 0, nullptr);
    ASSERT_NE(o, nullptr);
    const int at = Field(holder, "items")->offset;
    varr* arr = ZbNewArray(items->vtables[0], 2);
    void* element = ZBConstruct(FirstCtor(item), 0, nullptr);
    ASSERT_NE(element, nullptr);
    zbrt::At<void*>(arr, 1) = element;
    std::memcpy(static_cast<char*>(o) + at, &arr, sizeof arr);
    StructRef(element);
    StructDeref(o);
    EXPECT_EQ(AsStruct(element)->count, 1u) << "the array went with its holder and released its element";
    StructDeref(element);
}

// A script struct's cells: made by its constructor without arguments (field
// initialisers run), copied by its generated Assign, cloned into slices and
// enumerator results, and made anew when cleared. The array class was named
// by a class analysed before the struct had a size, and takes it.
TEST(ZbArrayClasses, ScriptStructElementsUseTheStructsOwnFunctions) {
    zbrt::EnsureArrays();
    Generator gen;
    Analysed a("class AsMaker { static AsPair[] Make() { AsPair[] p = new AsPair[](3); p[1].n = 7; p[1].s = \"m\"; "
               "return p; } }\n"
               "struct AsPair { int n = 5; string s = \"k\"; }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ASSERT_TRUE(a.Generate("AsMaker"));
    ASSERT_TRUE(a.Generate("AsPair"));
    ClassDef* pair = a.Class("AsPair");
    ClassDef* pairs = a.Class("AsPair[]");
    ASSERT_NE(pairs, nullptr);
    ASSERT_GT(pair->structSize, 24);
    EXPECT_EQ(pairs->elementSize, pair->structSize);
    const int size = pair->structSize, n = Field(pair, "n")->offset, s = Field(pair, "s")->offset;
    auto N = [&](varr* v, int i) { return FieldAt<int32_t>(v->Elements() + i * size, n); };
    auto S = [&](varr* v, int i) {
        return std::string(reinterpret_cast<zb_string*>(v->Elements() + i * size + s)->View());
    };
    auto* arr = static_cast<varr*>(ZBCall(Method(a.Class("AsMaker"), "Make")));
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(N(arr, 0), 5);
    EXPECT_EQ(S(arr, 0), "k");

    varr* slice = nullptr;
    Range r{1, 2, 1, 0};
    ASSERT_TRUE(zbrt::Trapped([&] { slice = ArrayRange(arr, r); }));
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(N(slice, 0), 7);
    EXPECT_EQ(S(slice, 0), "m");
    EXPECT_EQ(N(slice, 1), 5);
    EXPECT_EQ(S(slice, 1), "k");

    ASSERT_TRUE(zbrt::Trapped([&] { ArrayCopy(arr, 1, arr, 2, 1); }));
    EXPECT_EQ(N(arr, 2), 7);
    EXPECT_EQ(S(arr, 2), "m");
    ASSERT_TRUE(zbrt::Trapped([&] { ArrayClear(arr, 1, 1); }));
    EXPECT_EQ(N(arr, 1), 5);
    EXPECT_EQ(S(arr, 1), "k");
    EXPECT_EQ(S(arr, 2), "m") << "the copy holds a text of its own";
    EXPECT_EQ(S(slice, 0), "m");

    // The enumerator hands out clones: the caller's cell is its own to free.
    void* e = arrayEnumerator(arr);
    ASSERT_NE(e, nullptr);
    void** table = AsStruct(e)->vtable;
    auto moveNext = reinterpret_cast<bool (*)(void*)>(table[2]);
    auto current = reinterpret_cast<void (*)(void*, void*)>(table[4]);
    std::string seen;
    while (moveNext(e)) {
        std::vector<uint8_t> cell(size_t(size), 0xAB);
        current(cell.data(), e);
        seen += std::to_string(FieldAt<int32_t>(cell.data(), n)) +
                std::string(reinterpret_cast<zb_string*>(cell.data() + s)->View()) + ";";
        pair->structCleanup(cell.data());
    }
    EXPECT_EQ(seen, "5k;5k;7m;");
    StructDeref(e);
    StructDeref(slice);
    StructDeref(arr);
}
