// The wide string class beside the narrow one: its value functions, and
// arrays of it through the element handling of value types.

#include <gtest/gtest.h>

#include "base/wxstring.h"
#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbrt;

namespace {

// The first test inspects the class definition registered for the wide string and then runs its
// value functions directly; the second fills an array, where copying, slicing, clearing and
// enumerating must treat each cell as a value with its own storage. W reaches a cell in place, Set
// replaces its text and Text copies it out for comparison.
zb_wstring& W(varr* a, int64_t i) { return At<zb_wstring>(a, i); }

wxString Text(const zb_wstring& w) { return w.ToWx(); }

// The target must already hold a valid string, as CleanUp runs on it before the new text is built.
void Set(zb_wstring& w, const char* utf8) {
    zb_wstring::CleanUp(&w);
    zb_wstring::InitChar(&w, utf8);
}

}  // namespace

TEST(ZbWString, ClassHasInitAssignAndCleanUp) {
    EnsureArrays();
    ClassDef* c = nullptr;
    ASSERT_TRUE(bpInternalClasses().get(pnWString, &c));
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(type_wstring.classDef, c);
    EXPECT_TRUE(c->isStruct);
    EXPECT_EQ(c->structSize, 24);
    ASSERT_NE(c->constructors, nullptr);
    ASSERT_EQ(c->constructors->overloads.size(), 1u);
    EXPECT_EQ(std::string(TypeName(c->constructors->overloads[0]->name)), "Init");
    std::vector<std::string> names;
    for (FunctionDef* f : c->methods)
        names.emplace_back(TypeName(f->name));
    EXPECT_EQ(names, (std::vector<std::string>{"Assign", "CleanUp"}));

    zb_wstring a, b;
    zb_wstring::Init(&a);
    zb_wstring::Init(&b);
    EXPECT_TRUE(Text(a).empty());
    Set(b, "gr\u00fc\u00dfe \u20ac long enough to need its own storage");
    // In UTF-8 the same text takes 47 bytes: two for each of the two German letters and three for
    // the euro sign.
    EXPECT_EQ(b.size, 43u);  // characters, not bytes
    zb_wstring::Assign(&a, &b);
    EXPECT_EQ(Text(a), Text(b));
    EXPECT_NE(a.data, b.data);
    zb_wstring::Assign(&a, &a);  // itself: unchanged
    EXPECT_EQ(Text(a), Text(b));
    zb_wstring copy;
    // Clone fills a variable that had no Init, whereas Assign above was given an initialised
    // target.
    zb_wstring::Clone(&copy, &b);
    EXPECT_EQ(Text(copy), Text(b));
    zb_wstring::CleanUp(&a);
    EXPECT_TRUE(Text(a).empty());
    zb_wstring::CleanUp(&a);  // twice: harmless
    zb_wstring::CleanUp(&b);
    zb_wstring::CleanUp(&copy);
}

TEST(ZbWString, ArraysOfWideStrings) {
    ClassDef* c = ArrayClassOf(type_wstring);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(varr_addr_wstring, c->vtables[0]);
    EXPECT_EQ(c->elementSize, 24);
    varr* a = NewArray(c, 4);
    // New cells are empty strings, ready for use.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Text(W(a, i)).empty());
    Set(W(a, 0), "zero, a text longer than the small-string buffer");
    Set(W(a, 1), "one");
    Set(W(a, 2), "two");
    // Source and target overlap: cells 0 to 2 move to 1 to 3. A plain front-to-back copy would
    // overwrite cell 1 before reading it and spread "zero" over all of them.
    ArrayCopy(a, 0, a, 1, 3);
    EXPECT_EQ(Text(W(a, 1)), L"zero, a text longer than the small-string buffer");
    EXPECT_EQ(Text(W(a, 2)), L"one");
    EXPECT_EQ(Text(W(a, 3)), L"two");
    Range r{1, 2, 1, 0};
    varr* s = ArrayRange(a, r);
    // Clearing the source after the slice was taken shows that the slice owns copies.
    ArrayClear(a, 0, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(Text(W(a, i)).empty());
    ASSERT_EQ(s->length, 2);
    EXPECT_EQ(Text(W(s, 1)), L"one");
    void* e = arrayEnumerator(s);
    // For a value type, current writes the element to an address given by the caller, so the cell
    // is a copy with its own CleanUp.
    auto current = reinterpret_cast<void (*)(void*, void*)>(static_cast<Struct*>(e)->vtable[4]);
    auto moveNext = reinterpret_cast<bool (*)(void*)>(static_cast<Struct*>(e)->vtable[2]);
    ASSERT_TRUE(moveNext(e));
    zb_wstring cell{};
    current(&cell, e);
    EXPECT_EQ(Text(cell), L"zero, a text longer than the small-string buffer");
    zb_wstring::CleanUp(&cell);
    StructDeref(e);
    StructDeref(s);
    StructDeref(a);
}
