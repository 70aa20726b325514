// The wide string class beside the narrow one: its value functions, and
// arrays of it through the element handling of value types.

#include <gtest/gtest.h>

#include "base/wxstring.h"
#include "zorbel_runtime/zbRuntimeTest.h"

using namespace zbrt;

namespace {

// Exercises wide strings as values that live in raw cells rather than as counted objects. The
// first test calls Init, Assign and CleanUp directly on byte buffers; the second reaches the same
// kind of cell through array creation, copy, range, clear and enumeration. Texts longer than the
// small-string buffer are used so that copies involve heap storage.
wxString& W(varr* a, int64_t i) { return At<wxString>(a, i); }

}  // namespace

TEST(ZbWString, ClassHasInitAssignAndCleanUp) {
  EnsureArrays();
  ClassDef* c = nullptr;
  ASSERT_TRUE(bpInternalClasses().get(pnWString, &c));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(type_wstring.classDef, c);
  EXPECT_TRUE(c->isStruct);
  EXPECT_EQ(c->structSize, static_cast<int>(sizeof(wxString)));
  ASSERT_NE(c->constructors, nullptr);
  ASSERT_EQ(c->constructors->overloads.size(), 1u);
  EXPECT_EQ(std::string(TypeName(c->constructors->overloads[0]->name)), "Init");
  std::vector<std::string> names;
  for (FunctionDef* f : c->methods) names.emplace_back(TypeName(f->name));
  EXPECT_EQ(names, (std::vector<std::string>{"Assign", "CleanUp"}));

  // Plain bytes with no constructor run, so Init has to come before the first assignment, and the
  // destructors are called by hand at the end.
  alignas(wxString) unsigned char a[sizeof(wxString)], b[sizeof(wxString)];
  zb_wstring::Init(a);
  zb_wstring::Init(b);
  *reinterpret_cast<wxString*>(b) = L"gr\u00fc\u00dfe \U0001F600 long enough to leave the small buffer";
  zb_wstring::Assign(a, b);
  EXPECT_EQ(*reinterpret_cast<wxString*>(a), *reinterpret_cast<wxString*>(b));
  zb_wstring::Assign(a, a);  // itself: unchanged
  EXPECT_EQ(*reinterpret_cast<wxString*>(a), *reinterpret_cast<wxString*>(b));
  // Leaves a live, empty string, which is why it can be read, cleaned again and destroyed
  // afterwards.
  zb_wstring::CleanUp(a);
  EXPECT_TRUE(reinterpret_cast<wxString*>(a)->empty());
  zb_wstring::CleanUp(a);  // twice: harmless
  zb_wstring::CleanUp(a);
  zb_wstring::CleanUp(b);
  zb_wstring::CleanUp(b);
  reinterpret_cast<wxString*>(a)->~wxString();
  reinterpret_cast<wxString*>(b)->~wxString();
}

TEST(ZbWString, ArraysOfWideStrings) {
  ClassDef* c = ArrayClassOf(type_wstring);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(varr_addr_wstring, c->vtables[0]);
  EXPECT_EQ(c->elementSize, static_cast<int>(sizeof(wxString)));
  varr* a = NewArray(c, 4);
  // New cells are empty strings, ready for use.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(W(a, i).empty());
  W(a, 0) = L"zero, a text longer than the small-string buffer";
  W(a, 1) = L"one";
  W(a, 2) = L"two";
  // Source cells 0 to 2 overlap target cells 1 to 3; copying upwards one by one would spread cell
  // 0 over them all.
  ArrayCopy(a, 0, a, 1, 3);
  EXPECT_EQ(W(a, 1), L"zero, a text longer than the small-string buffer");
  EXPECT_EQ(W(a, 2), L"one");
  EXPECT_EQ(W(a, 3), L"two");
  // Takes cells 1 and 2. Clearing the source afterwards shows that the range holds its own copies.
  Range r{1, 2, 1, 0};
  varr* s = ArrayRange(a, r);
  ArrayClear(a, 0, 4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(W(a, i).empty());
  ASSERT_EQ(s->length, 2);
  EXPECT_EQ(W(s, 1), L"one");
  void* e = arrayEnumerator(s);
  auto current = reinterpret_cast<void (*)(void*, void*)>(static_cast<Struct*>(e)->vtable[4]);
  auto moveNext = reinterpret_cast<bool (*)(void*)>(static_cast<Struct*>(e)->vtable[2]);
  ASSERT_TRUE(moveNext(e));
  // Raw storage again: current leaves a string in it that the test must destroy.
  alignas(wxString) unsigned char cell[sizeof(wxString)];
  current(e, cell);
  EXPECT_EQ(*reinterpret_cast<wxString*>(cell), L"zero, a text longer than the small-string buffer");
  reinterpret_cast<wxString*>(cell)->~wxString();
  StructDeref(e);
  StructDeref(s);
  StructDeref(a);
}
