// Typed-script sources: the sample scripts of the tools and small texts that
// reach each kind of definition, statement and expression the compiler
// analyses, valid and with the errors it reports.

#include <string>

#include "seeds.h"

// Adds script sources as plain text without compiling them here, so a source with errors is as
// good a seed as a valid one. Two sample files come first, then ten short texts named source0 to
// source9.
void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    for (const char* sample : {"walker", "broken"})
        seeds.Add(std::string("sample_") + sample,
                  TFuzzSeeds::ReadFile(std::string(BRN_SOURCE_DIR) + "/tools/samples/" + sample + ".zb"));
    // Some texts use a type before its declaration, as class T does with Animal and Dog. The last
    // two hold the errors: an assignment with no right side, and a call on an undeclared name.
    // They should stay wrong, or the error paths lose their seeds.
    const char* texts[] = {
        "interface IRun { int Speed(); }\n"
        "class Animal { virtual string Name() { return \"a\"; } }\n"
        "class Dog : Animal, IRun { override string Name() { return \"d\"; } int Speed() { return 3; } }\n",
        "struct Point { int x; int y; }\n"
        "class Geo { Point Mid(Point a, Point b) { return Point((a.x + b.x) / 2, (a.y + b.y) / 2); } }\n",
        "enum Pace { Slow, Fast = 4 }\n"
        "class P { Pace p = Pace.Fast; int F() { switch p { case Pace.Slow: return 1; default: return 2; } } }\n",
        "class T { int F(Animal a) { if (a is Dog d) { return d.Speed(); } var x = a as Dog; return x?.Speed() ?? 0; } "
        "}\n"
        "class Animal { } class Dog : Animal { int Speed() { return 1; } }\n",
        "class C { void F() { float f = 1.5; int i = int(f); double d = double(i); long l = long(i); char c = "
        "char(97); "
        "string s = $\"{i} and {d:F2}\"; } }\n",
        "class L<T> { T item; T Get() { return item; } }\n"
        "class U { int F() { var l = new L<int>(); Func<int, int> g = (x) => x + 1; return g(l.Get()); } }\n",
        "class K { int n; void F() { var o = new object { int Get() { return 1; } }; for (int i = 0; i < 3; i++) { n "
        "+= i; } "
        "for x in [1, 2, 3] { n -= x; } do { n++; } while n < 10; } }\n",
        "class S { static int count; ~S { } S(int a) : base() { } int P { get { return 1; } set { } } }\n",
        "class E { void F() { x = ; if a { } else if b { } else { } } }\n",
        "struct Bad { static int shared; }\nclass Q { void F() { int i = int(\"x\"); undefined.Call(); } }\n",
    };
    int n = 0;
    // The number is the text's place in the array, so inserting one in the middle renames the
    // seeds after it; adding at the end keeps the names.
    for (const char* t : texts)
        seeds.Add("source" + std::to_string(n++), t);
}
