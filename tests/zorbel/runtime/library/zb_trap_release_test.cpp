// A failing script call abandons the frames between the failure and the
// trap: what those frames still held (objects, arrays, strings, collections)
// is released on the way to the trap, once, and nothing the frames had
// handed on is touched. Probe objects count their making and their end; the
// sanitizer build shows what else a frame would leave.

#include <gtest/gtest.h>

#include <string>

#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// Every row's program starts with this text. The constructor and destructor of Probe bump static
// counters, so the counts outlive the probes themselves. Keep.kept is a static slot: a probe
// stored there has an owner outside the frames and must survive a trap. Several rows also rely on
// v starting at 0, for example to index a[x.v + 1].
const char* kProbe =
    "class Probe { static int made = 0; static int gone = 0; int v; Probe() { made++; } ~Probe { gone++; } }\n"
    "class Keep { static Probe kept = null; }\n";

// One script and the counts expected once its Main has ended, by a trap or by returning. gone
// below made means a probe is still held; gone above made would mean one was released twice.
struct ReleaseRow {
    const char* name;
    const char* members;  // static members of P, with a Main that fails or not
    bool fails;
    int made;
    int gone;
};

// Runs P.Main under the trap, then P.Count, which reads the probes' counts.
struct Outcome {
    bool compiled = false;
    // Derived from the text the run logged, not from anything the call returns.
    bool trapped = false;
    // Both counts start at -1, which no counter can reach, so a run that stopped early cannot pass
    // for one that made nothing.
    int made = -1;
    int gone = -1;
    std::string log;
};

// Returns the first method with that name in a class with that name, or nullptr when there is
// none. Null entries in the class list are skipped, and overloads are not told apart.
FunctionDef* Member(CompileResult* r, const char* cls, const char* name) {
    for (ClassDef* c : r->classes)
        if (c && TypeName(c->name) == std::string(cls))
            for (FunctionDef* f : c->methods)
                if (TypeName(f->name) == std::string(name))
                    return f;
    return nullptr;
}

// Builds one program from the prelude and the row, compiles it, runs Main, then asks the program
// for its counters. Each row gets its own compilation, and its expected counts start from zero.
Outcome RunRow(const ReleaseRow& row) {
    Game();
    Outcome out;
    // The row's members land inside class P beside Made and Gone, so a row must not declare those
    // two names itself. The explicit std::string makes the + join text instead of adding pointers.
    std::string text = std::string(kProbe) +
                       "class P { static int Made() { return Probe.made; } static int Gone() { return Probe.gone; }\n" +
                       row.members + "\n}\n";
    VariablesStack stack;
    // Compiled programs are kept for the rest of the process and never deleted. The static vector
    // keeps them reachable, so a leak checker does not report them among the leaks these tests
    // look for.
    static auto* kept = new std::vector<CompileResult*>();
    auto* result = new CompileResult(CompileResult::LoadCode(text, stack));
    kept->push_back(result);
    // CompileCode runs only if loading left no messages, as && stops at the first false operand.
    out.compiled = stack.messages.empty() && result->CompileCode(text);
    for (const std::string& line : result->report)
        out.log += line + "\n";
    FunctionDef* main = Member(result, "P", "Main");
    FunctionDef* made = Member(result, "P", "Made");
    FunctionDef* gone = Member(result, "P", "Gone");
    // A missing method or a Main without an entry counts as not compiled. The early return leaves
    // the compile report in log, where the test's assertion prints it.
    if (!out.compiled || !main || !made || !gone || !main->entry) {
        out.compiled = false;
        return out;
    }
    // Has to exist before Main is called, or the trap's message would not be captured.
    CapturedLog log;
    ZBCall(main);
    // Replaces the compile report, and is read before the counter calls so that only Main's output
    // is judged.
    out.log = log.Text();
    out.trapped = out.log.find("fail") != std::string::npos;
    // The script's int comes back in ZBCall's pointer-sized result, hence the step through
    // intptr_t before narrowing. Both counters are read after Main, when its frames are gone.
    out.made = static_cast<int>(reinterpret_cast<intptr_t>(ZBCall(made)));
    out.gone = static_cast<int>(reinterpret_cast<intptr_t>(ZBCall(gone)));
    return out;
}

}  // namespace

TEST(ZbTrapRelease, AbandonedFramesLetGoOfWhatTheyHeld) {
    // In all rows but one gone equals made. The exception stores p in Keep.kept, so of two probes
    // only q ends. In the branch row p.v and q.v are 0, so the call is Fail(-1 - 0 + 1), that is
    // Fail(0), on an empty array: it traps while both probes are held, and Fail(2) is not reached.
    // In the sort rows (i * 7) % 16 gives 0, 7, 14, 5 and so on, each value from 0 to 15 once, so
    // no two keys tie.
    const ReleaseRow rows[] = {
        {"object locals of two frames, range check",
         "static int Inner(int[] a) { Probe p = new Probe(); return a[5]; }\n"
         "static int Main() { Probe q = new Probe(); int[] a = new int[](2); return Inner(a); }",
         true, 2, 2},
        {"a temporary argument made before the failing one",
         "static int Take(Probe p, int n) { return n; }\n"
         "static int Fail() { Probe z = null; return z.v; }\n"
         "static int Main() { return Take(new Probe(), Fail()); }",
         true, 1, 1},
        {"division by zero",
         "static int Div(int d) { Probe p = new Probe(); string s = \"held ${d}\"; return 10 / d; }\n"
         "static int Main() { Probe q = new Probe(); return Div(0); }",
         true, 2, 2},
        {"collections and strings in the frame, a module fails",
         "static int Main() { Probe[] ps = [new Probe(), new Probe()]; List<int> l = new List<int>(); l.Add(ps.Len);\n"
         "  string s = \"x${l.Len}\"; Map<int, string> m = new Map<int, string>(); m.Add(1, s); m.Add(1, s); return 0; "
         "}",
         true, 2, 2},
        {"inside a foreach over an array",
         "static int Main() { Probe[] ps = [new Probe()]; int[] a = new int[](0);\n"
         "  for x in ps { Probe y = new Probe(); a[x.v + 1] = 1; } return 0; }",
         true, 2, 2},
        {"inside a foreach over an enumerable, with its enumerator",
         "static void Walk(Enumerable<object> e) { int[] a = new int[](0); for x in e { a[1] = 1; } }\n"
         "static int Main() { object[] os = [new Probe() as object, new Probe() as object]; Walk(os); return 0; }",
         true, 2, 2},
        {"a value handed on stays with its new owner",
         "static int Main() { Probe p = new Probe(); Keep.kept = p; Probe q = new Probe(); int[] a = new int[](0);\n"
         "  return a[0]; }",
         true, 2, 1},
        {"a failure in a closure that module code calls",
         "static void Boom(int x) { Probe y = new Probe(); int[] a = new int[](0); a[x] = y.v; }\n"
         "static int Main() { Probe p = new Probe(); List<int> l = new List<int>(); l.Add(1); l.ForEach((int x) => "
         "P.Boom(x));\n"
         "  return 0; }",
         true, 2, 2},
        {"two calls in a row, the second failing",
         "static int Ok(int n) { return n; }\n"
         "static int Fail(int n) { int[] a = new int[](0); return a[n]; }\n"
         "static int Main() { Probe p = new Probe(); int k = Ok(1); k = Ok(k); return Fail(k); }",
         true, 1, 1},
        {"a failing call after a branch that held more",
         "static int Fail(int n) { int[] a = new int[](0); return a[n]; }\n"
         "static int Main() { Probe p = new Probe(); if (p.v == 0) { Probe q = new Probe(); Fail(-1 - q.v + 1); }\n"
         "  return Fail(2); }",
         true, 2, 2},
        {"a comparer that fails while a sort holds its pivots",
         "static int calls = 0;\n"
         "static int Cmp(Probe x, Probe y) { calls++; if (calls == 40) { int[] a = new int[](0); return a[1]; }\n"
         "  return x.v - y.v; }\n"
         "static int Main() { Probe[] ps = new Probe[](16); for (int i = 0; i < 16; i++) { ps[i] = new Probe();\n"
         "  ps[i].v = (i * 7) % 16; } Array.Sort(ps, (Probe x, Probe y) => P.Cmp(x, y)); return 0; }",
         true, 16, 16},
        {"a sort by a comparer that ends lets go of its pivots",
         "static int Main() { Probe[] ps = new Probe[](16); for (int i = 0; i < 16; i++) { ps[i] = new Probe();\n"
         "  ps[i].v = (i * 7) % 16; } Array.Sort(ps, (Probe x, Probe y) => x.v - y.v);\n"
         "  int sorted = 0; for (int i = 1; i < 16; i++) { if (ps[i - 1].v < ps[i].v) { sorted++; } } return sorted; }",
         false, 16, 16},
        {"the normal way out releases as before",
         "static int Inner() { Probe p = new Probe(); return p.v; }\n"
         "static int Main() { Probe q = new Probe(); return Inner(); }",
         false, 2, 2},
    };
    for (const ReleaseRow& row : rows) {
        // The rows share the same assertion lines, so the name is what tells them apart in a
        // failure.
        SCOPED_TRACE(row.name);
        const Outcome o = RunRow(row);
        // Ends the whole test, including later rows, because the counts mean nothing without a
        // compiled program. The checks below let the loop go on.
        ASSERT_TRUE(o.compiled) << o.log;
        EXPECT_EQ(o.trapped, row.fails) << o.log;
        EXPECT_EQ(o.made, row.made);
        EXPECT_EQ(o.gone, row.gone);
    }
}
