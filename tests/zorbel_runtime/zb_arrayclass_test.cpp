// The runtime's array classes as the compiler meets them in source: arrays
// of basic types are shared, arrays of a script's own classes belong to its
// unit, and compiled code builds and releases them.

#include <gtest/gtest.h>

#include "zorbel_gen/zbGenTest.h"
#include "zorbel_runtime/zbRuntimeTest.h"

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
