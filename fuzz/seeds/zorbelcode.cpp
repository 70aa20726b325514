// Stored compiled code written by the project's own writer from typed-script
// sources that reach each kind of record.

#include <string>

#include "base/base64.h"
#include "seeds.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStandIn.h"

void BrnFuzzSeeds(TFuzzSeeds& seeds) {
    ZbRegisterStandInRuntime();
    // Neighbouring literals join into one text and only a comma ends it, so a comma lost between
    // texts would merge two sources into one seed.
    const char* texts[] = {
        "enum Pace { Slow, Fast = 5 }\n"
        "interface IRun { int Speed(); int Legs { get; } }\n"
        "class Animal { virtual string Name() { return \"a\"; } }\n"
        "sealed class Dog : Animal, IRun { int legs = 4; weak Dog friend; static int count;\n"
        "  Dog(int n) : Animal(n) { legs = n; } ~Dog { } static { count = 0; }\n"
        "  int Legs { get { return legs; } } int Auto { get; set; }\n"
        "  override string Name() { return \"d\"; } int Speed() { return legs * 2; } }\n",
        "class T { void F() {\n"
        "  int a = 1; var b = 2.5; long l = 5000000000L; char c = 'x'; bool t = true; string n = null;\n"
        "  if a > 1 { a = 2; } else { a = 4; } while a < 10 { a += 1; break; } do { a -= 1; } while a > 0;\n"
        "  for (int i = 0; i < 3; i++) { a = a + i; } for x in 0...3 { a = x; }\n"
        "  switch a { case 1, 2: a = 0; default: a = 2; }\n"
        "  int[] arr = [1, 2, 3]; var m = [\"k\": 1]; var r = 0..<a; var q = a > 1 ? a : 0; var o = n ?? \"d\";\n"
        "  var g = (int y) => y + a; object w = new T(); T v = w as T; bool ok = w is T u; var d = default(int);\n"
        "} }\n",
        "extension Array<T> { int Twice() { return 2; } }\nstruct P { int x; int y; }\n"
        "class Box<T> { T item; T Get() { return item; } }\n",
    };
    int n = 0;
    for (const char* t : texts) {
        VariablesStack stack;
        CompileResult result = CompileResult::LoadCode(t, stack);
        // SaveZB returns base64 text; decoding it makes the seed the binary records themselves.
        // This has to come before DeleteDefinitions, while the result still has its definitions.
        seeds.Add("code" + std::to_string(n++), base64_decode(result.SaveZB()));
        result.DeleteDefinitions();
    }
}
