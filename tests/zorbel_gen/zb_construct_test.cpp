// Classes compiled to machine code: objects built through the construct
// wrapper, their headers, defaults, base construction and release.

#include <gtest/gtest.h>

#include "zorbel_gen/zbGenTest.h"

using namespace zbgentest;

TEST(ZbGenConstruct, ObjectHasTableCountAndDefaults) {
  Generator gen;
  zbtest::Source src(
      "class CtPlain { int a; float f; double d; long l; bool b; string s; CtPlain next; }\n");
  ASSERT_TRUE(src.Compile()) << src.Report();
  ClassDef* c = ClassNamed(src, "CtPlain");
  ASSERT_NE(c, nullptr);
  FunctionDef* ctor = FirstCtor(c);
  ASSERT_NE(ctor, nullptr);
  ASSERT_NE(ctor->entry, nullptr);
  ASSERT_NE(ctor->wrapperEntry, nullptr);
  void* o = ZBConstruct(ctor, 0, nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(AsStruct(o)->vtable, c->vtables[0]);
  EXPECT_EQ(AsStruct(o)->count, 1u);
  EXPECT_EQ(FieldAt<int32_t>(o, Field(c, "a")->offset), 0);
  EXPECT_EQ(FieldAt<void*>(o, Field(c, "next")->offset), nullptr);
  StructDeref(o);
}
