// The built-in modules as scripts use them: lists, maps, sorting, random
// numbers and the prime table, compiled and run against the registered
// classes.

#include <gtest/gtest.h>

#include "base/base64.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// For a row that traps, the result is not looked at and stands as 0.
struct Program {
    const char* name;
    const char* source;  // class P with static int Main()
    int32_t result;
    bool trapped;
};

// Takes a pointer and a count, so that tables of different lengths share it. A source that doesn't
// compile ends the table at that row, as ASSERT leaves this function, but not the test that called
// it.
void RunTable(const Program* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].name);
        const zblib::Run run = Execute(rows[i].source);
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_EQ(run.trapped, rows[i].trapped) << run.log;
        // A trapped program never returned from Main, so only the others have a value to compare.
        if (!rows[i].trapped) {
            EXPECT_EQ(static_cast<int32_t>(run.result), rows[i].result);
        }
    }
}

}  // namespace

TEST(ZbModules, Lists) {
    // The programs pack several readings into one number. In the first row r takes two digits per
    // growth: 4, then 408, 40816 and 4081632, for capacities 4, 8, 16 and 32. In the second the
    // list goes from 1, 3 to 1, 2, 3, 4, then 2, 3, 4 and finally 7, 3, 4, which gives 7343, plus
    // 10000 because 4 is found. Inserting at index 3 with three elements is allowed and appends.
    const Program rows[] = {
        {"capacities grow 0, 4, 8, 16, 32",
         "class P { static int Main() { List<int> l = new List<int>(); int r = l.Capacity;\n"
         "  for (int i = 0; i < 17; i++) { l.Add(i); if (l.Len == 1 || l.Len == 5 || l.Len == 9 || l.Len == 17) { r = "
         "r * 100 + l.Capacity; } }\n"
         "  return r; } }",
         4081632, false},
        {"index, insert, remove and contains",
         "class P { static int Main() { List<int> l = new List<int>(); l.Add(1); l.Add(3); l.Insert(1, 2); l.Insert(3, "
         "4);\n"
         "  l.RemoveAt(0); l[0] = 7; int r = l[0] * 1000 + l[1] * 100 + l[2] * 10 + l.Len; if (l.Contains(4)) { r += "
         "10000; }\n"
         "  return r; } }",
         17343, false},
        {"foreach and clear",
         "class P { static int Main() { List<int> l = new List<int>(); for (int i = 1; i <= 4; i++) { l.Add(i); }\n"
         "  int s = 0; for x in l { s = s * 10 + x; } l.Clear(); return s * 10 + l.Len; } }",
         12340, false},
        {"capacity below the length",
         "class P { static int Main() { List<int> l = new List<int>(); l.Add(1); l.Add(2); l.Capacity = 1; return 0; } "
         "}",
         0, true},
        {"remove past the end",
         "class P { static int Main() { List<int> l = new List<int>(); l.Add(1); l.RemoveAt(1); return 0; } }", 0,
         true},
        {"insert past the end",
         "class P { static int Main() { List<int> l = new List<int>(); l.Insert(1, 5); return 0; } }", 0, true},
    };
    // The limits in the last rows are exact: removing at the length traps, and so does inserting
    // at one past it. A capacity may not fall below the number of elements held.
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

TEST(ZbModules, Maps) {
    // Reading an absent key gives the default and leaves the length alone, while Refindex and
    // compound assignments insert it. So m[5]++ starts from 0 and, after -= 3, leaves -2, and m[7]
    // *= 2 stores a 0: 14 * 1000 - 200 + 0 + 3 entries = 13803. Add refuses a key that is present,
    // whereas assignment through the index replaces its value.
    const Program rows[] = {
        {"add, replace by index, look up",
         "class P { static int Main() { Map<int, int> m = new Map<int, int>(); for (int i = 0; i < 100; i++) { "
         "m.Add(i, i * 2); }\n"
         "  m[5] = 1; return m[5] * 10000 + m[99] * 10 + m.Len / 100; } }",
         11981, false},
        {"a duplicate key is trapped",
         "class P { static int Main() { Map<int, int> m = new Map<int, int>(); m.Add(1, 2); m.Add(1, 3); return 0; } }",
         0, true},
        {"an absent key reads the default and inserts nothing",
         "class P { static int Main() { Map<int, int> m = new Map<int, int>(); int v = m[5]; return v * 10 + m.Len; } "
         "}",
         0, false},
        {"the reference of an absent key inserts it",
         "class P { static int Main() { Map<int, int> m = new Map<int, int>(); int a = m[5]; int before = m.Len; "
         "m.Refindex(6);\n"
         "  return before * 100 + m.Len * 10 + m[6]; } }",
         10, false},
        {"compound assignments and increments through the indexer",
         "class P { static int Main() { Map<int, int> m = new Map<int, int>(); m[3] = 4; m[3] += 10; m[5]++; m[5] -= "
         "3;\n"
         "  m[7] *= 2; return m[3] * 1000 + m[5] * 100 + m[7] * 10 + m.Len; } }",
         13803, false},
        {"the length after removals",
         "class P { static int Main() { Map<int, int> m = new Map<int, int>(); for (int i = 0; i < 10; i++) { m[i] = "
         "i; }\n"
         "  m.Remove(3); m.Remove(4); m.Remove(42); m[3] = 9; bool gone = m.ContainsKey(4);\n"
         "  int r = m.Len * 10 + m[3]; if (gone) { r += 1000; } return r; } }",
         99, false},
        {"string keys and enumeration",
         "class P { static int Main() { Map<string, int> m = new Map<string, int>(); m[\"a\"] = 1; m[\"bb\"] = 2; "
         "m[\"ccc\"] = 3;\n"
         "  m.Remove(\"bb\"); int s = 0; Enumerator<MapEntryPtr<string, int>> en = m.GetEnumerator();\n"
         "  while (en.MoveNext()) { s = s * 10 + en.Current.Value; } int v = 0; m.TryGetValue(\"ccc\", ref v);\n"
         "  return s * 10 + v; } }",
         133, false},
    };
    // In the removal row ten entries lose two, taking out the absent 42 changes nothing, and
    // setting m[3] adds one back: 9 * 10 + 9 = 99. Enumeration must skip the removed "bb" and keep
    // the order of insertion, giving 1 and 3, so 13 * 10 + 3 = 133.
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

TEST(ZbModules, HelpersAndRandomNumbers) {
    // The average of two ints is an integer division, 3 / 2 = 1. The query row puts each answer in
    // its own decimal place: first 1, t[1] = 2 + 5 = 7, one match, smallest key 2, maximum 2,
    // m[20] = 2 and sum 3 read 1712223. IndexOf returns -1 when nothing matches, hence 2 * 10 - 1
    // = 19.
    const Program rows[] = {
        {"average of 1 and 2 is integral",
         "class P { static int Main() { int[] a = [1, 2]; return Array.Average(a); } }", 1, false},
        {"enumerable average of 1 and 2 is integral",
         "class P { static int Main() { List<int> l = new List<int>(); l.Add(1); l.Add(2); return l.Average(); } }", 1,
         false},
        {"enumerable queries",
         "class P { static int Main() { List<int> l = new List<int>(); l.Add(1); l.Add(2); List<int> w = l.Where((int "
         "x) => x > 1);\n"
         "  int[] o = l.OrderBy((int x) => -x); Map<int, int> m = l.ToMap((int x) => x * 10); List<int> t = "
         "l.Select((int x) => x + 5);\n"
         "  return w.Len * 10000 + o[0] * 1000 + l.Max() * 100 + m[20] * 10 + l.Sum() + t[1] * 100000 + "
         "l.FirstOrDefault() * 1000000; } }",
         1712223, false},
        {"index of",
         "class P { static int Main() { int[] a = [4, 5, 6]; return Array.IndexOf(a, 6) * 10 + Array.IndexOf(a, 9); } "
         "}",
         19, false},
        {"reverse",
         "class P { static int Main() { int[] a = [1, 2, 3]; int[] b = Array.Reverse(a); return b[0] * 100 + b[1] * 10 "
         "+ b[2]; } }",
         321, false},
        {"prime of 0", "class P { static int Main() { return HashHelpers.GetPrime(0); } }", 3, false},
        {"prime in the table", "class P { static int Main() { return HashHelpers.GetPrime(1104); } }", 1327, false},
        {"prime beyond the table", "class P { static int Main() { return HashHelpers.GetPrime(7199370); } }", 7199371,
         false},
        {"two default generators agree",
         "class P { static int Main() { Random a = new Random(); Random b = new Random(); int same = 0;\n"
         "  for (int i = 0; i < 100; i++) { if (a.Next() == b.Next()) { same++; } } return same; } }",
         100, false},
        {"the smallest seed is the largest",
         "class P { static int Main() { Random a = new Random(int.MinValue); Random b = new Random(int.MaxValue); int "
         "same = 0;\n"
         "  for (int i = 0; i < 100; i++) { if (a.Next() == b.Next()) { same++; } } return same; } }",
         100, false},
        {"other seeds differ",
         "class P { static int Main() { Random a = new Random(1); Random b = new Random(2); return a.Next() == "
         "b.Next() ? 1 : 0; } }",
         0, false},
    };
    // A request for a prime gives the next one the table or the search offers, at least as large
    // as asked: 1104 gives 1327. The smallest int has no positive counterpart in 32 bits, so as a
    // seed it must be treated as the largest, and both generators yield the same sequence.
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

// Array and list overloads are told apart by their arguments: a function of two values is a
// comparer, and a function of one value selects the key to sort by.
TEST(ZbModules, EverySortOverload) {
    // In the range row only indices 1 to 3 are sorted, so 9 and 0 stay at the ends: the keys 9, 1,
    // 2, 3, 0 give 91230. The items move with their keys, so v[1] is 10 and adds 1000000. With a
    // key selector, 13, 21, 32 are ordered by last digit into 21, 32, 13. The third list sort
    // orders by -x and leaves 1 at the end, so 1233210 + 1 results.
    const Program rows[] = {
        {"whole array",
         "class P { static int Main() { int[] a = [3, 1, 2, 5, 4]; Array.Sort(a); return a[0] * 10000 + a[1] * 1000 + "
         "a[2] * 100 + a[3] * 10 + a[4]; } }",
         12345, false},
        {"with a comparer",
         "class P { static int Main() { int[] a = [3, 1, 2]; Array.Sort(a, (int x, int y) => y - x); return a[0] * 100 "
         "+ a[1] * 10 + a[2]; } }",
         321, false},
        {"with a key selector",
         "class P { static int Main() { int[] a = [13, 21, 32]; Array.Sort(a, (int x) => x % 10); return a[0] * 10000 "
         "+ a[1] * 100 + a[2]; } }",
         213213, false},
        {"keys with items over a range",
         "class P { static int Main() { int[] k = [9, 3, 2, 1, 0]; int[] v = [90, 30, 20, 10, 0]; Array.Sort(k, v, 1, "
         "3);\n"
         "  return k[0] * 10000 + k[1] * 1000 + k[2] * 100 + k[3] * 10 + k[4] + v[1] * 100000; } }",
         1091230, false},
        {"keys with items and a comparer",
         "class P { static int Main() { int[] k = [1, 2, 3]; int[] v = [10, 20, 30]; Array.Sort(k, v, 0, 3, (int x, "
         "int y) => y - x);\n"
         "  return v[0] * 10000 + v[1] * 100 + v[2]; } }",
         302010, false},
        {"a length of one changes nothing",
         "class P { static int Main() { int[] k = [2, 1]; int[] v = [20, 10]; Array.Sort(k, v, 0, 1); return k[0] * 10 "
         "+ k[1]; } }",
         21, false},
        {"list sorts",
         "class P { static int Main() { List<int> l = new List<int>(); l.Add(2); l.Add(3); l.Add(1); l.Sort(); int r = "
         "l[0] * 100 + l[1] * 10 + l[2];\n"
         "  l.Sort((int x, int y) => y - x); r = r * 1000 + l[0] * 100 + l[1] * 10 + l[2];\n"
         "  l.Sort((int x) => -x); return r * 10 + l[2]; } }",
         1233211, false},
        {"quicksort of an organ-pipe array of longs",
         "class P { static int Main() { int n = 20000; long[] b = new long[](n);\n"
         "  for (int i = 0; i < n; i++) { if (i < n / 2) { b[i] = long(i); } else { b[i] = long(n - i); } }\n"
         "  Array.Sort(b); for (int i = 1; i < n; i++) { if (b[i - 1] > b[i]) { return 0; } } return int(b[n - 1]); } "
         "}",
         10000, false},
        {"a sorted and an organ-pipe million",
         "class P { static bool Ordered(int[] a) { for (int i = 1; i < a.Len; i++) { if (a[i - 1] > a[i]) { return "
         "false; } } return true; }\n"
         "  static int Main() { int n = 1000000; int[] a = new int[](n); int[] b = new int[](n);\n"
         "  for (int i = 0; i < n; i++) { a[i] = i; if (i < n / 2) { b[i] = i; } else { b[i] = n - i; } }\n"
         "  Array.Sort(a); Array.Sort(b); int r = 0; if (Ordered(a)) { r += 1; } if (Ordered(b)) { r += 10; } return r "
         "+ b[n - 1] / 1000; } }",
         11 + 500, false},
    };
    // Sorted and organ-pipe input, which rises to the middle and then falls, are known bad cases
    // for a quicksort with a simple choice of pivot: quadratic time and deep recursion. A million
    // elements would make either visible. The peak there is 500000, so the last element adds 500
    // to the 11 of the two order checks.
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

TEST(ZbModules, AllFourLoadWithoutAMessage) {
    // Captured before the game is brought up, so that messages from setting up the modules are
    // seen if that happens here for the first time.
    CapturedLog log;
    int count = 0;
    const ZbModuleText* modules = ZbBuiltInModules(&count);
    // The count is asserted because it bounds the loop over the names below.
    ASSERT_EQ(count, 4);
    // The names are compared by position, so a change in the order of the modules fails as well as
    // a missing one.
    const char* names[] = {"lists", "extensions", "maps", "coroutines"};
    for (int i = 0; i < count; ++i)
        EXPECT_STREQ(modules[i].name, names[i]);
    // Loaded again over the registered ones: the same classes, no message.
    Game();
    for (int i = 0; i < count; ++i) {
        std::string bytes = base64_decode(modules[i].base64);
        EXPECT_GT(bytes.size(), 5u);
    }
    EXPECT_EQ(log.Text(), "");
    for (const char* c : {"List", "ListEnumerator", "Map", "MapEntry", "MapEnumerator", "HashHelpers", "Random",
                          "Coroutine", "CoroutineEnumerator", "CoroutineVoid", "PtrHolder"})
        EXPECT_NE(Class(c), nullptr) << c;
}

// Start-up reads the enumeration classes from the form the build stored:
// each must be what its source parses to now, and be registered from it.
TEST(ZbModules, StoredClassSourcesMatchTheirSources) {
    Game();
    int sources = 0, codes = 0;
    const ZbClassSource* source = ZbBuiltInClassSources(&sources);
    const ZbModuleText* code = ZbBuiltInClassCodes(&codes);
    // The two lists are matched by index, so equal counts come first. The next check keeps two
    // empty lists from passing without comparing anything.
    ASSERT_EQ(codes, sources);
    ASSERT_GT(sources, 0);
    for (int i = 0; i < sources; ++i) {
        SCOPED_TRACE(source[i].name);
        EXPECT_STREQ(code[i].name, source[i].name);
        VariablesStack stack;
        // The source is compiled anew and saved, and the text must equal the stored one character
        // for character. A change to a class source, or to what SaveZB writes, therefore fails
        // here until the stored form is built again.
        CompileResult parsed = CompileResult::LoadCode(source[i].text, stack);
        EXPECT_TRUE(stack.messages.empty());
        EXPECT_EQ(parsed.SaveZB(), code[i].base64);
        // The freshly parsed definitions served only for the comparison. They are dropped so that
        // they don't stay beside the registered classes.
        parsed.DeleteDefinitions();
    }
    // Looked up after those definitions are gone, so what is found here is what start-up
    // registered.
    for (const char* c : {"Enumerator", "Enumerable", "ArrayEnumerator"})
        EXPECT_NE(Class(c), nullptr) << c;
}
