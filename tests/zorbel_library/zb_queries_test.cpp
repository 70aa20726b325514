// The type-testing queries of the built-in modules: Cast and OfType over any
// enumerable, Join over any enumerable of strings; template members that do
// not compile for their arguments; arrays walked as enumerables.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "zorbel_library/zbLibraryTest.h"

using namespace zblib;

namespace {

// Runs small script programs and judges them by three outcomes: whether they compile, whether the
// run traps, and what Main returns. Success is a result of 1, so bodies either test a condition or
// subtract a constant that brings the right answer to 1. Rows that need classes are wrapped by
// WithAnimals; the enumerable rows get a class with helper functions instead. The report explains
// a failed compile and the log a failed run, so each check prints the one that fits.
struct Body {
  const char* name;
  const char* body;
};

// The leg counts differ, 4, 2 and 0, so a body can tell from legs alone which class an element
// has.
const char* kAnimals =
    "class Animal { int legs = 4; }\n"
    "class Bird : Animal { Bird() { legs = 2; } }\n"
    "class Fish : Animal { Fish() { legs = 0; } }\n";

// The body becomes the whole of Main, so it has to return an int itself.
std::string WithAnimals(const char* body) {
  return std::string(kAnimals) + "class P { static int Main() { " + body + " } }";
}

}  // namespace

TEST(ZbQueries, CastAndOfType) {
  // The subtractions aim at 1: OfType<Animal> keeps 2 elements and 2 - 1 is 1; the empty array
  // gives 1 - 0; unboxing 7 and 8 gives 7 * 10 + 8 - 77. The two filters differ on a mismatch:
  // OfType drops the element, Cast keeps its place with null, so that list still has length 2.
  const Body rows[] = {
      {"OfType keeps the elements of the class, in order",
       "List<Animal> l = new List<Animal>(); l.Add(new Bird()); l.Add(new Fish()); l.Add(new Bird()); l.Add(new Animal());\n"
       "List<Bird> b = l.OfType<Bird>(); if (b.Len == 2 && b[0].legs == 2 && b[1].legs == 2) { return 1; } return 0;"},
      {"OfType of the element class itself keeps everything",
       "Animal[] a = [new Bird(), new Fish()]; List<Animal> all = a.OfType<Animal>(); return all.Len - 1;"},
      {"OfType over an empty array is empty",
       "Animal[] a = new Animal[](0); return 1 - a.OfType<Fish>().Len;"},
      {"OfType picks boxed ints out of objects",
       "object[] o = [3 as object, new Bird() as object, 5 as object]; List<int> i = o.OfType<int>();\n"
       "if (i.Len == 2 && i[0] == 3 && i[1] == 5) { return 1; } return 0;"},
      {"Cast converts each element; another class gives null",
       "List<Animal> l = new List<Animal>(); l.Add(new Fish()); l.Add(new Bird());\n"
       "List<Fish> f = l.Cast<Fish>(); if (f.Len == 2 && f[0] != null && f[0].legs == 0 && f[1] == null) { return 1; } return 0;"},
      {"Cast unboxes objects",
       "object[] o = [7 as object, 8 as object]; List<int> i = o.Cast<int>(); return i[0] * 10 + i[1] - 77;"},
  };
  for (const Body& r : rows) {
    SCOPED_TRACE(r.name);
    const zblib::Run run = Execute(WithAnimals(r.body));
    // Ends the whole test, later rows included, as a program that did not compile has no result to
    // judge; the checks after it let the loop go on.
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_EQ(run.result, 1) << run.log;
  }
}

// A class mismatch gave null in the rows above; a boxed value of another type stops the run
// instead. The program must still compile, as the mismatch shows at run time.
TEST(ZbQueries, CastOfAnotherBoxedTypeFails) {
  const zblib::Run run = Execute(WithAnimals("object[] o = [1.5 as object]; List<int> i = o.Cast<int>(); return i.Len;"));
  ASSERT_TRUE(run.compiled) << run.report;
  EXPECT_TRUE(run.trapped) << run.log;
  // Pins the cause, so that a trap for some other reason does not pass.
  EXPECT_NE(run.log.find("nullcheck fail"), std::string::npos) << run.log;
}

TEST(ZbQueries, JoinOverEnumerables) {
  // Separators go between elements, empty ones included: "a", "bc", "" and "d" give "a, bc, , d"
  // with two separators around the gap.
  const Body rows[] = {
      {"a list", "List<string> l = new List<string>(); l.Add(\"a\"); l.Add(\"bc\"); l.Add(\"\"); l.Add(\"d\");\n"
                 "if (string.Join(\", \", l) == \"a, bc, , d\") { return 1; } return 0;"},
      {"one element has no separator",
       "List<string> l = new List<string>(); l.Add(\"only\"); if (string.Join(\"-\", l) == \"only\") { return 1; } return 0;"},
      {"nothing gives the empty text",
       "List<string> l = new List<string>(); if (string.Join(\"-\", l) == \"\") { return 1; } return 0;"},
      {"a query's result", "string[] a = [\"x\", \"yy\", \"z\"]; List<string> w = a.Where((string s) => s.Len == 1);\n"
                           "if (string.Join(\"+\", w) == \"x+z\") { return 1; } return 0;"},
      {"an array still takes the native", "string[] a = [\"p\", \"q\"]; if (string.Join(\"/\", a) == \"p/q\") { return 1; } return 0;"},
  };
  ExpectMainsReturnOne(rows);
}

// A List of a class without an order compiles: only the members that need
// the order (Sort) do not, and they say so where a script calls them.
TEST(ZbQueries, ListsOfClassesWithoutAnOrder) {
  // The inserted Animal adds 4 legs, the Bird 2 and the Fish 0: 6 - 5 is 1.
  const zblib::Run usable = Execute(WithAnimals(
      "List<Animal> l = new List<Animal>(); l.Add(new Bird()); l.Add(new Fish()); l.Insert(0, new Animal());\n"
      "int legs = 0; for a in l { legs += a.legs; } return legs - 5;"));
  ASSERT_TRUE(usable.compiled) << usable.report;
  EXPECT_EQ(usable.result, 1) << usable.log;
  const zblib::Run sorted = Execute(WithAnimals("List<Animal> l = new List<Animal>(); l.Sort(); return 1;"));
  EXPECT_FALSE(sorted.compiled);
  EXPECT_NE(sorted.report.find("Sort can't be used here"), std::string::npos) << sorted.report;
}

// Arrays walked as Enumerables: an array's own enumerator of plain values is
// stepped in place, others through their table; break and continue keep
// their meaning on both ways.
TEST(ZbQueries, ForeachOverArraysAsEnumerables) {
  // The parameters are Enumerables, so the loops do not see an array type. Sum over 1, 2, 3, 50, 4
  // takes 1, skips 2, makes 13 with 3 and leaves at 50; 13 - 12 is 1. Count ignores the null in
  // cell 0, and Empty stays 1 unless its loop body runs.
  const char* helpers =
      "  static int Sum(Enumerable<int> e) { int s = 0; for x in e { if (x == 2) { continue; } if (x > 40) { break; } s = s * 10 + x; } return s; }\n"
      "  static float Half(Enumerable<float> e) { float s = 0.0; for x in e { s += x / 2.0; } return s; }\n"
      "  static string Glue(Enumerable<string> e) { string s = \"\"; for t in e { s += t; } return s; }\n"
      "  static int Count(Enumerable<object> e) { int n = 0; for o in e { if (o != null) { n++; } } return n; }\n"
      "  static int Empty(Enumerable<int> e) { int n = 1; for x in e { n = 0; } return n; }\n";
  const Body rows[] = {
      {"ints, with continue and break", "int[] a = [1, 2, 3, 50, 4]; return Sum(a) - 12;"},
      {"floats", "float[] d = [1.0, 3.0]; if (Half(d) == 2.0) { return 1; } return 0;"},
      {"strings through the table", "string[] s = [\"ab\", \"\", \"c\"]; if (Glue(s) == \"abc\") { return 1; } return 0;"},
      {"objects through the table",
       "object[] o = new object[](3); o[1] = 1 as object; o[2] = \"x\" as object; return Count(o) - 1;"},
      {"an empty array", "int[] a = new int[](0); return Empty(a);"},
      {"a list still takes its own enumerator",
       "List<int> l = new List<int>(); l.Add(1); l.Add(2); l.Add(3); return Sum(l) - 12;"},
  };
  for (const Body& r : rows) {
    SCOPED_TRACE(r.name);
    const zblib::Run run = Execute(std::string("class P {\n") + helpers + "  static int Main() { " + r.body + " } }");
    ASSERT_TRUE(run.compiled) << run.report;
    EXPECT_FALSE(run.trapped) << run.log;
    EXPECT_EQ(run.result, 1) << run.log;
  }
}
