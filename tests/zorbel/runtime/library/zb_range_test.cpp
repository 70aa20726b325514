// Range natives from compiled scripts: the values a range spans, membership,
// mapping, and the spans the rulings make safe (stride below 1, an empty
// span for Random).

#include <gtest/gtest.h>

#include <string>

#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

// Runs small scripts over ranges and checks the values they span, membership, mapping and text,
// then shows that a stride of 0 stops the script with a logged range check.
TEST(ZbRange, ScriptsUseRanges) {
    struct Row {
        const char* name;
        const char* body;
    };
    // ToArray and Contains treat the end differently: 1..<3 yields three values, yet 0..<5 does
    // not contain 5. A range running downwards, 5...1, yields none. Random on 3...3 gives the
    // start, and on 0...10 it stays below 10.
    const Row rows[] = {
        {"values with a stride",
         "range r = 0...4; r.stride = 2; int[] a = r.ToArray(); if (a.Len == 3 && a[2] == 4) { return 1; } return 0;"},
        {"exclusive end reached", "range r = 1..<3; int[] a = r.ToArray(); range e = 5...1; if (a.Len == 3 && "
                                  "e.ToArray().Len == 0) { return 1; } return 0;"},
        {"shuffled one value",
         "range r = 7...7; int[] a = r.Shuffled(); if (a.Len == 1 && a[0] == 7) { return 1; } return 0;"},
        {"contains", "range a = 0...5; range b = 0..<5; range c = -5...-1; if (a.Contains(5) && !b.Contains(5) && "
                     "!c.Contains(-1) && b.Upper == 4 && a.Upper == 5) { return 1; } return 0;"},
        {"map and text", "range r = 10...20; range t = 1...10; if (r.Map(15.0) == 0.5 && t.ToString() == \"(1,10,1)\") "
                         "{ return 1; } return 0;"},
        {"random", "range r = 3...3; range s = 0...10; int v = s.Random(); if (r.Random() == 3 && v >= 0 && v < 10) { "
                   "return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
    const zblib::Run stride =
        Execute("class P { static int Main() { range r = 0...4; r.stride = 0; int[] a = r.ToArray(); return 5; } }");
    ASSERT_TRUE(stride.compiled) << stride.report;
    // A stride of 0 would never move towards the end. The result of 0 instead of 5 shows that Main
    // did not reach its return.
    EXPECT_NE(stride.log.find("rangecheck fail"), std::string::npos) << stride.log;
    EXPECT_EQ(stride.result, 0);
}
