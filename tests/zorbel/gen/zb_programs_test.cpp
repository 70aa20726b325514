// Whole programs compiled by the pipeline with the generator and run: each
// row's static Main() runs under the trap; its result and what it printed
// are compared. The natives the programs use (output, number text) are
// registered here.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "zorbel/gen/ZorbelGenNatives.h"
#include "zorbel/zbClass.h"
#include "zorbel/gen/zbGenTest.h"

using namespace zbgentest;

namespace {

// Everything a running script prints collects here, each piece closed by ";", so that an expected
// text such as "hello;b;" shows the order of the calls and where one ends. The print natives write
// to it directly; Execute empties it just before Main and copies it straight after, which keeps
// the output of two programs apart.
std::string gOut;
void Print(zb_string* s) {
    gOut += s->View();
    gOut += ";";
}
void WidePrint(zb_wstring* s) {
    const wxString w = s->ToWx();
    std::string utf8;
    for (wchar_t c : w)
        utf8 += c < 128 ? static_cast<char>(c) : '?';
    gOut += "w:" + utf8 + "(" + std::to_string(w.length()) + ");";
}
// A native with a string result gets the place for it as its first parameter and starts that
// string itself. Init therefore comes before Set here and in the other text natives below.
void IntText(zb_string* out, int32_t v) {
    zb_string::Init(out);
    out->Set(std::to_string(v));
}
void IntFormat(zb_string* out, int32_t v, zb_string* format) {
    zb_string::Init(out);
    char buffer[64];
    // Copying the view into a std::string gives snprintf the zero-terminated text it needs. For
    // "${n|04d}" with 42 the result is "0042".
    std::snprintf(buffer, sizeof buffer, std::string(format->View()).c_str(), v);
    out->Set(buffer);
}
void FloatText(zb_string* out, float v) {
    zb_string::Init(out);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(v));
    out->Set(buffer);
}
void DoubleText(zb_string* out, double v) {
    zb_string::Init(out);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    out->Set(buffer);
}
void LongText(zb_string* out, int64_t v) {
    zb_string::Init(out);
    out->Set(std::to_string(v));
}
// The lowest bit alone decides, whatever the other bits of the argument hold: 1 gives "true", 256
// gives "false".
void BoolText(zb_string* out, int32_t v) {
    zb_string::Init(out);
    out->Set(v & 1 ? "true" : "false");
}

// Gives the built-in type kind a native ToString, or with format set the one that also takes a
// format text. A type without a class is left alone, and so is one that already has a ToString of
// the same shape. The shape is told by the number of types in the signature: result and receiver
// make 2, the format makes 3.
void AddToString(BlockParamType kind, void* entry, bool format = false) {
    ClassDef* c = nullptr;
    if (!bpInternalTypes().get(kind, &c) || !c)
        return;
    const short name = TypeLookup("ToString");
    for (FunctionDef* f : c->methods)
        if (f->name == name && f->functionType.templateArgs.size() == (format ? 3u : 2u))
            return;
    const bpType self(kind);
    auto* f = format ? new FunctionDef(name, entry, type_string, self, type_string)
                     : new FunctionDef(name, entry, type_string, self);
    f->functionKind = fkNativeMethod;
    // The named parameters repeat the types handed to the constructor above, in the same order and
    // with the receiver first, so the two have to be changed together.
    f->params.push_back(new bpParam(pnThis, self));
    if (format)
        f->params.push_back(new bpParam(TypeLookup("format"), type_string));
    f->owner = c;
    c->methods.push_back(f);
    // The methods vector takes every overload, but members holds a single node per name, which
    // leaves three cases: an overload set grows, a lone function is replaced by a set of both, and
    // a free name takes the function itself. If int starts without a ToString, IntText goes in
    // alone and IntFormat then turns the entry into a set of two.
    INode* have = nullptr;
    if (c->members.get(name, &have) && have) {
        if (have->kind == nkOverloadNode) {
            static_cast<OverloadNode*>(have)->overloads.push_back(f);
        } else {
            auto* set = new OverloadNode(false);
            // Any node that is not an overload set is taken to be a function here, so the cast
            // relies on ToString not being a field or property of the type.
            set->overloads.push_back(static_cast<FunctionDef*>(have));
            set->overloads.push_back(f);
            c->members.put(name, set);
        }
    } else {
        c->members.put(name, f);
    }
}

void RegisterNatives() {
    // The tables of types and globals outlive a single test, and Execute comes through here for
    // each program. Hanging the work on the initialiser of a static local makes it happen once per
    // process, at the first call.
    static bool done = [] {
        ZbRegisterStandInRuntime();
        auto* printType = new bpType(bpFuncPtr);
        // The type of a function pointer lists the parameter types and then the result, so print
        // takes a string and the empty bpType() at the end stands for no result. A function
        // without parameters has just the result, as Byte200 further down does.
        printType->templateArgs = {type_string, bpType()};
        bpGlobals().put(TypeLookup("print"), new GlobalRef{printType, reinterpret_cast<void*>(&Print), false});
        auto* widePrintType = new bpType(bpFuncPtr);
        widePrintType->templateArgs = {type_wstring, bpType()};
        bpGlobals().put(TypeLookup("wprint"), new GlobalRef{widePrintType, reinterpret_cast<void*>(&WidePrint), false});
        AddToString(bpInt, reinterpret_cast<void*>(&IntText));
        AddToString(bpInt, reinterpret_cast<void*>(&IntFormat), true);
        AddToString(bpFloat, reinterpret_cast<void*>(&FloatText));
        AddToString(bpDouble, reinterpret_cast<void*>(&DoubleText));
        AddToString(bpLong, reinterpret_cast<void*>(&LongText));
        AddToString(bpBool, reinterpret_cast<void*>(&BoolText));
        return true;
    }();
    (void)done;
}

// What one program left behind. A program that compiles but has no Main to run also counts as not
// compiled, with the reason added to report, so a caller needs to test compiled alone before it
// looks at result and out.
struct RunResult {
    std::string report;
    bool compiled = false;
    int64_t result = 0;
    std::string out;
};

// Compiles source with a generator in place, then calls the static Main of its class P. The order
// of the locals matters: the generator has to exist before Compile runs so that methods get
// machine code, and because locals are destroyed in reverse order it is still there when src goes.
RunResult Execute(const std::string& source) {
    RegisterNatives();
    Generator gen;
    RunResult run;
    zbtest::Source src(source);
    run.compiled = src.Compile();
    run.report = src.Report();
    if (!run.compiled)
        return run;
    ClassDef* p = ClassNamed(src, "P");
    FunctionDef* main = p ? Method(p, "Main") : nullptr;
    // Three things can be missing: the class, the method, or the machine code of the method.
    // Calling through an empty entry is ruled out here, and the caller sees an ordinary failed run
    // with a report.
    if (!main || !main->entry) {
        run.compiled = false;
        run.report += "\nno Main";
        return run;
    }
    gOut.clear();
    // The call hands back a value as wide as a pointer, which goes through intptr_t to keep its
    // bits. A run stopped by a fault gives 0 here, which the fault tests below check together with
    // the log.
    run.result = static_cast<int64_t>(reinterpret_cast<intptr_t>(ZBCall(main)));
    run.out = gOut;
    return run;
}

// One row of a table. By the time RunTable gets it, out has to point to a text, since it is
// compared with a std::string; SelfAppends starts with a null in one row and fills it in first.
struct Program {
    const char* name;
    const char* source;  // the class P with static Main
    int64_t result;
    const char* out;
};

// Runs each row through Execute, so that no row shares a generator or a source with another. A row
// that does not compile ends this table, because ASSERT_TRUE returns from the function, while a
// wrong result or text is reported and the next row still runs. The trace names the row in either
// message.
void RunTable(const Program* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const Program& r = rows[i];
        SCOPED_TRACE(r.name);
        const RunResult run = Execute(r.source);
        ASSERT_TRUE(run.compiled) << run.report;
        // Main returns int, so the comparison takes the low 32 bits on both sides and leaves the
        // upper half of the 64-bit result out of it.
        EXPECT_EQ(static_cast<int32_t>(run.result), static_cast<int32_t>(r.result));
        EXPECT_EQ(run.out, r.out);
    }
}

}  // namespace

TEST(ZbGenPrograms, Operators) {
    // Each expected number combines several operators so that one wrong part shows. For 17 and 5,
    // a % b gives 2, a / b * 10 gives 30 and - -a adds 17, together 49. The short circuit row
    // counts the calls of Hit: f && Hit() and t || Hit() leave it out, n becomes 10, and f ||
    // Hit() makes it 11. The long row reaches 10000000000, beyond 32 bits, before it divides back
    // to 10.
    const Program rows[] = {
        {"int arithmetic", "class P { static int Main() { int a = 17; int b = 5; return a % b + a / b * 10 - -a; } }",
         49, ""},
        {"shifts and bits",
         "class P { static int Main() { int a = 6; return (a << 3) + (a >> 1) + (a & 3) + (a | 1) + (a ^ 5) + ~a; } }",
         48 + 3 + 2 + 7 + 3 - 7, ""},
        {"long",
         "class P { static int Main() { long a = 5000000000L; long b = a * 2L; return int(b / 1000000000L); } }", 10,
         ""},
        {"float", "class P { static int Main() { float f = 7.5; float g = f % 2.0; return int(g * 10.0); } }", 15, ""},
        {"double",
         "class P { static int Main() { double d = double(3); d = d * d + double(1); d /= double(4); return int(d * "
         "double(4)); } }",
         10, ""},
        {"bool and short circuit",
         "class P { static int n; static bool Hit() { n = n + 1; return true; }\n"
         "  static int Main() { bool f = false; bool t = true; if (f && Hit()) { return 100; } if (t || Hit()) { n = n "
         "+ 10; }\n"
         "    bool v = f || Hit(); bool w = !v; if (w) { return 200; } return n; } }",
         11, ""},
        {"increments",
         "class P { static int Main() { int i = 5; i++; i++; i--; i++; i += 2; i -= 1; i *= 3; return i; } }", 24, ""},
        {"compare as value",
         "class P { static int Main() { int a = 3; bool b = a < 4; bool c = a >= 4; if (b && !c) { return 1; } return "
         "0; } }",
         1, ""},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

TEST(ZbGenPrograms, Statements) {
    // A switch case ends where the next label starts, without a break. In the row with the loop, 0
    // and 5 take the default and add 1000 each, 1 adds 10, 4 adds 100 without running on into the
    // default, and 2 and 3 continue the outer loop. They skip the s += 1 after the switch, which
    // therefore runs four times: 2114 in all. In the nested row four outer passes of three steps
    // each give 12.
    const Program rows[] = {
        {"if else chain",
         "class P { static int F(int x) { if (x < 0) { return -1; } else if (x == 0) { return 0; } else { return 1; } "
         "}\n"
         "  static int Main() { return F(-5) * 100 + F(0) * 10 + F(7); } }",
         -99, ""},
        {"while and do",
         "class P { static int Main() { int i = 0; int s = 0; while (i < 10) { s += i; i++; } do { s += 100; } while "
         "(false); return s; } }",
         145, ""},
        {"for with empty parts",
         "class P { static int Main() { int i = 0; for (;;) { i++; if (i == 7) { break; } } return i; } }", 7, ""},
        {"nested break continue",
         "class P { static int Main() { int s = 0; for (int i = 0; i < 5; i++) { if (i == 1) { continue; }\n"
         "  for (int j = 0; j < 5; j++) { if (j == 3) { break; } s += 1; } } return s; } }",
         12, ""},
        {"switch in loop",
         "class P { static int Main() { int s = 0; for (int i = 0; i < 6; i++) { switch (i) { case 1: s += 10; break; "
         "case 2, 3: continue;\n"
         "  case 4: s += 100; default: s += 1000; } s += 1; } return s; } }",
         2000 + 10 + 100 + 4, ""},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

TEST(ZbGenPrograms, StringsAndObjects) {
    // Digits keep the parts of a result apart. The string switch tries "ab", "abc" and "a", where
    // one text is the start of another, and gets 1, 2 and 3. The virtual row calls through the
    // base class and through both interfaces of one class: 2 + 30 + 400. In the range row 1...3
    // includes its end and 1..<3 does not, which makes 12312, and 3...1 runs no pass at all. The
    // weak local is null at once, because nothing else holds the new object.
    const Program rows[] = {
        {"print",
         "class P { static int Main() { print(\"hello\"); string s = \"a\"; s = \"b\"; print(s); return 1; } }", 1,
         "hello;b;"},
        {"interpolation",
         "class P { static int Main() { int n = 42; print(\"n=${n}!\"); print(\"x${n|04d}\"); return 0; } }", 0,
         "n=42!;x0042;"},
        {"string switch",
         "class P { static int K(string s) { int r = 0; switch (s) { case \"ab\": r = 1; case \"abc\", \"x\": r = 2; "
         "default: r = 3; } return r; }\n"
         "  static int Main() { return K(\"ab\") * 100 + K(\"abc\") * 10 + K(\"a\"); } }",
         123, ""},
        {"string return",
         "class P { static string Name(int i) { if (i > 0) { return \"pos\"; } return \"neg\"; }\n"
         "  static int Main() { print(Name(1)); print(Name(-1)); return 0; } }",
         0, "pos;neg;"},
        {"fields and methods",
         "class C { int v; C(int x) { v = x; } int Get() { return v; } void Add(int d) { v += d; } }\n"
         "class P { static int Main() { C c = new C(5); c.Add(3); c.v++; return c.Get(); } }",
         9, ""},
        {"virtual and interfaces",
         "interface IA { int A(); } interface IB { int B(); }\n"
         "class Base { virtual int V() { return 1; } }\n"
         "class D : Base, IA, IB { override int V() { return 2; } int A() { return 30; } int B() { return 400; } }\n"
         "class P { static int Main() { Base b = new D(); IA a = new D(); IB x = new D(); return b.V() + a.A() + "
         "x.B(); } }",
         432, ""},
        {"properties",
         "class C { int hidden; int Prop { get { return hidden * 2; } set { hidden = newValue; } } static int S { get; "
         "set; } }\n"
         "class P { static int Main() { C c = new C(); c.Prop = 4; C.S = 5; C.S += 1; return c.Prop + C.S; } }",
         14, ""},
        {"ternary and coalesce",
         "class C { int v; C(int x) { v = x; } }\n"
         "class P { static int Main() { C a = null; C b = new C(7); C c = a ?? b; int t = c.v > 5 ? 1 : 2; return c.v "
         "* 10 + t; } }",
         71, ""},
        {"is and as",
         "class A { } class B : A { int k; } class Z { }\n"
         "class P { static int Main() { A a = new B(); A plain = new A(); int r = 0; if (a is B) { r += 1; } if (plain "
         "is B) { r += 10; }\n"
         "  B b = a as B; if (b != null) { r += 100; } B n = plain as B; if (n == null) { r += 1000; } return r; } }",
         1101, ""},
        {"boxing", "class P { static int Main() { object o = 42 as object; int v = o as int; return v + 1; } }", 43,
         ""},
        {"boxing test",
         "class P { static int Main() { object o = 42 as object; if (o is int) { return 2; } return 0; } }", 2, ""},
        {"bound boxing test",
         "class P { static int Main() { object o = 42 as object; if (o is int k) { return k; } return 0; } }", 42, ""},
        {"failed boxing test",
         "class P { static int Main() { object o = 42 as object; if (o is float k) { return 1; } return 5; } }", 5, ""},
        {"foreach range",
         "class P { static int Main() { int s = 0; for i in 1...3 { s = s * 10 + i; } for i in 1..<3 { s = s * 10 + i; "
         "}\n"
         "  for i in 3...1 { s = 0; } return s; } }",
         12312, ""},
        {"weak local",
         "class C { } class P { static int Main() { weak C w = new C(); if (w == null) { return 1; } return 0; } }", 1,
         ""},
        {"object identity as branch and value",
         "class C { } class P { static int Main() { C a = new C(); C b = a; C c = new C(); C n = null; int r = 0;\n"
         "  if (a == b) { r += 1; } if (a != c) { r += 10; } if (n == null) { r += 100; } if (c != null) { r += 1000; "
         "}\n"
         "  bool same = a == c; bool differ = b != a; if (!same && !differ) { r += 10000; } return r; } }",
         11111, ""},
        {"coalesce strings",
         "class P { static int Main() { string a = \"x\"; string b = true ? a : \"y\"; print(b); return 0; } }", 0,
         "x;"},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

namespace {

// The kit's text of a compiled function.
std::string Dump(FunctionDef* f) {
    // A function that is absent or has no item from the generator gives an empty text, as does a
    // stream that can't be opened.
    char* text = nullptr;
    size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out)
        return {};
    if (f && f->mirItem)
        MIR_output_item(ZbGenContext(), out, f->mirItem);
    // The stream has to be closed before text and size are read, since open_memstream brings them
    // up to date on a flush or close. The buffer then belongs to the caller, which is why it is
    // copied and freed.
    std::fclose(out);
    std::string s(text, size);
    std::free(text);
    return s;
}

}  // namespace

// Looks at the instructions instead of the results: the programs here would return the same values
// with slower code, so only the text of the compiled functions can tell. Each method of P or Q is
// a small shape with one fact to check, and Main is not run. The streamed text shows the whole
// function when a count is off.
TEST(ZbGenPrograms, InstructionFacts) {
    RegisterNatives();
    Generator gen;
    zbtest::Source src("class Q { int v; int Get() { return v; } int Twice() { return Get() + Get(); } }\n"
                       "class P {\n"
                       "  static int Branch(int a, int b) { if (a < b) { return 1; } return 2; }\n"
                       "  static bool Value(int a, int b) { bool c = a < b; return c; }\n"
                       "  static int Step(int i) { i += 2; return i; }\n"
                       "  static int Local(int i) { int j = i; return j; }\n"
                       "  static int Other(Q q) { return q.Get(); }\n"
                       "  static int Closure(Func<int, int> f) { return f(1); }\n"
                       "  static int Main() { return 0; }\n"
                       "}\n");
    ASSERT_TRUE(src.Compile()) << src.Report();
    ClassDef* p = ClassNamed(src, "P");
    const std::string branch = Dump(Method(p, "Branch"));
    // The spaces are part of the search: " lts " does not match inside " blts ", so the branching
    // and the storing form of the comparison are counted apart.
    EXPECT_EQ(Count(branch, " blts "), 1u) << branch;
    // The condition is the compare-and-branch and one jump to the else part.
    const size_t at = branch.find(" blts ");
    ASSERT_NE(at, std::string::npos) << branch;
    // The text after the next line break has to start with a jump; compare returns 0 for equal.
    EXPECT_EQ(branch.compare(branch.find('\n', at) + 1, 6, "  jmp "), 0) << branch;
    EXPECT_EQ(Count(branch, " lts "), 0u) << branch;
    const std::string value = Dump(Method(p, "Value"));
    // The same a < b as in Branch, but its result is kept in a variable, so it has to become a
    // value and not a branch.
    EXPECT_EQ(Count(value, " lts "), 1u) << value;
    EXPECT_EQ(Count(value, " blts "), 0u) << value;
    const std::string step = Dump(Method(p, "Step"));
    // The addition works on the parameter in place, and the return uses it from there, so neither
    // step needs a move.
    EXPECT_EQ(Count(step, " adds "), 1u) << step;
    EXPECT_EQ(Count(step, " mov "), 0u) << step;
    // A method called on its own receiver tests nothing; on a parameter it does.
    const std::string twice = Dump(Method(ClassNamed(src, "Q"), "Twice"));
    EXPECT_EQ(Count(twice, "nullcheck_fail"), 0u) << twice;
    const std::string other = Dump(Method(p, "Other"));
    EXPECT_EQ(Count(other, "nullcheck_fail"), 1u) << other;
    // A closure is tested before its table is read and before it is passed.
    const std::string closure = Dump(Method(p, "Closure"));
    EXPECT_EQ(Count(closure, "nullcheck_fail"), 2u) << closure;
    // Reading a local takes no instruction: the copy into j is the one move.
    const std::string local = Dump(Method(p, "Local"));
    EXPECT_EQ(Count(local, " mov "), 1u) << local;
}

// s = "${s}..." appends to s in place when nothing in the rest can see or
// change s; every other shape builds the text first. Both give the same text.
TEST(ZbGenPrograms, SelfAppends) {
    // The rows set the appending shape against those where it would change the text. In the row
    // with Bump, s is read as "a" before the call sets it to "a!", so the result is "ab";
    // appending to the changed s would give "a!b". With s used twice, "ab" becomes "ab-ab" and
    // then "ab-abab-ab". In the parameter row q starts as a copy of p, and the caller's "xy" has
    // to stay as it was while q grows.
    const Program rows[] = {
        {"literal and other local",
         "class P { static int Main() { string s = \"a\"; string t = \"bc\"; for (int i = 0; i < 3; i++) { s = "
         "\"${s}x${t}\"; } print(s); print(t); return 0; } }",
         0, "axbcxbcxbc;bc;"},
        {"grows from empty",
         "class P { static int Main() { string s = \"\"; for (int i = 0; i < 40; i++) { s = \"${s}0123456789\"; } "
         "string c = \"\"; c = \"${c}${s}\"; print(c); return 0; } }",
         0, nullptr},
        {"only itself", "class P { static int Main() { string s = \"q\"; s = \"${s}\"; print(s); return 0; } }", 0,
         "q;"},
        {"itself twice",
         "class P { static int Main() { string s = \"ab\"; s = \"${s}-${s}\"; s = \"${s}${s}\"; print(s); return 0; } "
         "}",
         0, "ab-abab-ab;"},
        {"with a number",
         "class P { static int Main() { string s = \"n\"; for (int i = 0; i < 3; i++) { s = \"${s}${i}\"; } print(s); "
         "return 0; } }",
         0, "n012;"},
        {"with a format",
         "class P { static int Main() { string s = \"n\"; int k = 7; s = \"${s}${k|03d}\"; print(s); return 0; } }", 0,
         "n007;"},
        {"a call that changes it",
         "class P { static string s; static string Bump() { s = \"${s}!\"; return \"b\"; }\n"
         "  static int Main() { s = \"a\"; s = \"${s}${Bump()}\"; print(s); return 0; } }",
         0, "ab;"},
        {"parameter",
         "class P { static string Twice(string p) { string q = p; q = \"${q}${p}\"; q = \"${q}.\"; return q; }\n"
         "  static int Main() { string s = \"xy\"; print(Twice(s)); print(s); return 0; } }",
         0, "xyxy.;xy;"},
        {"prefix before itself",
         "class P { static int Main() { string s = \"b\"; s = \"a${s}c\"; print(s); return 0; } }", 0, "abc;"},
    };
    // The expected text of the row that grows from empty: 40 times ten digits, 400 characters, and
    // the ";" that Print adds. It is built here and has to outlive the loop below, since the row
    // keeps just a pointer to it.
    std::string grown;
    for (int i = 0; i < 40; ++i)
        grown += "0123456789";
    grown += ";";
    // The loop takes a copy of each row so that the missing text can be filled in while the table
    // itself stays const. Each copy then goes to RunTable as a table of one.
    for (Program r : rows) {
        if (!r.out)
            r.out = grown.c_str();
        RunTable(&r, 1);
    }
    // The in-place form copies nothing into a temporary.
    RegisterNatives();
    // Execute makes a generator of its own for each program, so this one is made after the rows
    // are through and the two don't overlap.
    Generator gen;
    zbtest::Source src("class P {\n"
                       "  static int Grow(int n) { string s = \"\"; string t = \"x\"; for (int i = 0; i < n; i++) { s "
                       "= \"${s}-${t}\"; } return n; }\n"
                       "  static int Copy(int n) { string s = \"\"; s = \"${s}${s}\"; return n; }\n"
                       "  static int Main() { return 0; }\n"
                       "}\n");
    ASSERT_TRUE(src.Compile()) << src.Report();
    const std::string grow = Dump(Method(ClassNamed(src, "P"), "Grow"));
    // Grow appends "-" as a single character and t as a string, which is one call of each kind
    // inside the loop. The search for "string::Assign" does not match "string::AddAssign", because
    // the colons have to stand right before "Assign".
    EXPECT_EQ(Count(grow, "string::Assign"), 0u) << grow;
    EXPECT_EQ(Count(grow, "string::AddAssignChar"), 1u) << grow;
    // The comma ends the name, so that AddAssignChar is not counted a second time here.
    EXPECT_EQ(Count(grow, "string::AddAssign,"), 1u) << grow;
    const std::string copy = Dump(Method(ClassNamed(src, "P"), "Copy"));
    // Here s appears twice in its own new value, so the text is built apart and then assigned
    // once.
    EXPECT_EQ(Count(copy, "string::Assign"), 1u) << copy;
}

// Endless recursion among them, also through returns that call the function
// itself (which run as a loop) and self calls made in place: it stops at the
// stack limit, and the stack text lists the calls, as many as it shows.
TEST(ZbGenPrograms, RunTimeFaultsStopOnlyTheScript) {
    // failure is a part of the log text to look for. A null frame means that no frames are
    // counted, as in the rows that don't recurse.
    struct Row {
        const char* source;
        const char* failure;
        const char* frame;  // counted in the stack text when set
    };
    // The first four rows each stop on one fault: a field of a null object, a method on a null
    // object, a division by zero, and a boxed 1.5 taken out as an int. The others recurse without
    // end in shapes that may be compiled differently: with an addition left to do, as a plain
    // return of the call, with long and double values, with two self calls, and with a
    // subtraction. Whatever code a shape gets, the fault and the stack text have to look the same.
    const Row rows[] = {
        {"class N { int v; N next; } class P { static N keep; static int Main() { keep = new N(); return keep.next.v; "
         "} }",
         "fail", nullptr},
        {"class N { int v; int Get() { return v; } } class P { static int Main() { N n = null; return n.Get(); } }",
         "fail", nullptr},
        {"class P { static int Main() { int a = 7; int b = 0; return a / b; } }", "fail", nullptr},
        {"class P { static object keep; static int Main() { keep = 1.5 as object; int v = keep as int; return v; } }",
         "fail", nullptr},
        {"class P { static int Deep(int n) { return Deep(n + 1) + 1; } static int Main() { return Deep(0); } }",
         "fail: stack overflow", "P::Deep+"},
        {"class P { static int Deep(int n) { return Deep(n + 1); } static int Main() { return Deep(0); } }",
         "fail: stack overflow", "P::Deep+"},
        {"class P { static int Deep(int n) { return 2 + Deep(n + 1); } static int Main() { return Deep(0); } }",
         "fail: stack overflow", "P::Deep+"},
        {"class P { static long Deep(long n) { if (n < 0L) { return n; } return Deep(n + 1L) * n; }"
         " static int Main() { Deep(0L); return 1; } }",
         "fail: stack overflow", "P::Deep+"},
        {"class P { static double Deep(double x, int n) { if (n < 0) { return x; } return Deep(x * 0.5d, n + 1); }"
         " static int Main() { Deep(1.0d, 0); return 1; } }",
         "fail: stack overflow", "P::Deep+"},
        // Self calls made in place one level deep.
        {"class P { static int Deep(int n) { if (n < 0) { return n; } return Deep(n + 1) + Deep(n + 2); }"
         " static int Main() { Deep(0); return 1; } }",
         "fail: stack overflow", "P::Deep+"},
        {"class P { static int Deep(int n) { if (n < 0) { return n; } return n - Deep(n + 1); }"
         " static int Main() { Deep(0); return 1; } }",
         "fail: stack overflow", "P::Deep+"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.source);
        // The log is captured from before the compile until the end of the pass, so it also covers
        // the second program. The failure is looked for before that one runs.
        CapturedLog log;
        const RunResult run = Execute(r.source);
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_EQ(run.result, 0);
        EXPECT_TRUE(log.Contains(r.failure)) << log.Text().substr(0, 500);
        if (r.frame) {
            // Each listed call of Deep shows as its name followed by "+". More than 100 of them
            // means that passes round a loop are listed as calls too, and the upper bound is the
            // number of frames the text is limited to.
            const size_t frames = Count(log.Text(), r.frame);
            EXPECT_GT(frames, 100u);
            EXPECT_LE(frames, kZbStackTextFrames);
        }
        // The next call works.
        const RunResult again = Execute("class P { static int Main() { return 5; } }");
        EXPECT_EQ(again.result, 5);
    }
}

TEST(ZbGenPrograms, PlacesAndCalls) {
    // Compound forms read and write one place. With all three indexer members, the plain store
    // x[1] = 5 goes through Newindex and counts one store, while x[1] -= 2 and x[0]++ write
    // through the reference from Refindex and count none: 100 + 30 + 1 = 131. With Index and
    // Newindex alone, x[1] goes 2, 9, 27 and x[0] becomes 1, which gives 271. In the struct row w
    // is a copy, so w.x = 10 leaves v.x at 3: 3 + 60 + 1000. Of two equal cases the first one
    // wins.
    const Program rows[] = {
        {"compound forms on fields statics and properties",
         "class C { int f; static int s; int p { get; set; } static int sp { get; set; } }\n"
         "class P { static int Main() { C c = new C(); c.f += 3; c.f *= 2; C.s += 5; C.s++; c.p = 1; c.p += 9; C.sp = "
         "2; C.sp -= 1;\n"
         "  return c.f * 1000 + C.s * 100 + c.p + C.sp * 10000; } }",
         10000 + 6000 + 600 + 10, ""},
        {"compound forms through Refindex",
         "class B { int a; int b; ref int Refindex(int k) { if (k == 0) { return ref a; } return ref b; }\n"
         "  int Index(int k) { if (k == 0) { return a; } return b; } }\n"
         "class P { static int Main() { B x = new B(); x[1] += 7; x[0]++; x[1] *= 3; x[0]--; x[0]++; return x.b * 10 + "
         "x.a; } }",
         211, ""},
        {"compound forms through Index and Newindex",
         "class B { int a; int b; int Index(int k) { if (k == 0) { return a; } return b; }\n"
         "  void Newindex(int k, int v) { if (k == 0) { a = v; } else { b = v; } } }\n"
         "class P { static int Main() { B x = new B(); x[1] = 2; x[1] += 7; x[0]++; x[1] *= 3; return x.b * 10 + x.a; "
         "} }",
         271, ""},
        {"store and compound forms with all three indexer members",
         "class B { int a; int b; int stores; ref int Refindex(int k) { if (k == 0) { return ref a; } return ref b; }\n"
         "  int Index(int k) { if (k == 0) { return a; } return b; }\n"
         "  void Newindex(int k, int v) { stores++; if (k == 0) { a = v; } else { b = v; } } }\n"
         "class P { static int Main() { B x = new B(); x[1] = 5; x[1] -= 2; x[0]++; return x.stores * 100 + x.b * 10 + "
         "x[0]; } }",
         131, ""},
        {"ref parameters",
         "class P { static void Bump(ref int x) { x += 1; x++; } static int Main() { int a = 5; Bump(ref a); Bump(ref "
         "a); return a; } }",
         9, ""},
        {"function pointer and closure",
         "class P { static int Twice(int x) { return x * 2; }\n"
         "  static int Main() { FuncPtr<int, int> f = Twice; int base = 10; Func<int, int> add = [base](int y) => y + "
         "base; return f(4) + add(1); } }",
         19, ""},
        {"anonymous class",
         "interface IV { int V(); }\n"
         "class P { static int Main() { IV v = new IV() { int V() { return 77; } }; return v.V(); } }",
         77, ""},
        {"ternary as target",
         "class P { static int a; static int b; static int Main() { bool c = true; (c ? a : b) = 4; c = false; (c ? a "
         ": b) = 5; return a * 10 + b; } }",
         45, ""},
        {"decided test binds",
         "class A { int v; } class P { static int Main() { A a = new A(); a.v = 6; if (a is A b) { return b.v; } "
         "return 0; } }",
         6, ""},
        {"function pointer field",
         "class H { FuncPtr<int, int> f; } class P { static int Inc(int x) { return x + 1; }\n"
         "  static int Main() { H h = new H(); h.f = Inc; return h.f(41); } }",
         42, ""},
        {"float remainder into a field",
         "class C { static float f; } class P { static int Main() { C.f = 7.5; C.f %= 2.0; return int(C.f * 10.0); } }",
         15, ""},
        {"unowned local",
         "class C { int v; } class P { static int Main() { C c = new C(); c.v = 2; unowned C u = c; return u.v; } }", 2,
         ""},
        {"default values",
         "class C { } class P { static int Main() { int i = default(int); C c = default(C); if (c == null) { return i "
         "+ 3; } return 0; } }",
         3, ""},
        {"char switch",
         "class P { static int K(int c) { int r = 0; switch (c) { case 'a': r = 1; case 'b': r = 2; } return r; }\n"
         "  static int Main() { return K(97) * 10 + K(98); } }",
         12, ""},
        {"enum switch",
         "enum Col { Red, Green, Blue }\n"
         "class P { static int K(Col c) { int r = 0; switch (c) { case Col.Red: r = 1; case Col.Blue: r = 3; default: "
         "r = 9; } return r; }\n"
         "  static int Main() { return K(Col.Red) * 100 + K(Col.Green) * 10 + K(Col.Blue); } }",
         193, ""},
        {"default only switch", "class P { static int Main() { int r = 0; switch (3) { default: r = 8; } return r; } }",
         8, ""},
        {"duplicate cases",
         "class P { static int Main() { int r = 0; switch (2) { case 2: r = 1; case 2: r = 2; } return r; } }", 1, ""},
        {"long bits",
         "class P { static int Main() { long a = 6L; long b = ~a; int n = ~6; if (b == -7L && n == -7) { return 1; } "
         "return 0; } }",
         1, ""},
        {"struct values",
         "struct V { int x; int y; }\n"
         "class P { static V Make(int a) { V v = new V(); v.x = a; v.y = a * 2; return v; }\n"
         "  static int Main() { V v = Make(3); V w = v; w.x = 10; return v.x + v.y * 10 + w.x * 100; } }",
         1063, ""},
        {"object returns and counts",
         "class C { int v; }\n"
         "class P { static C keep; static C Make() { C c = new C(); c.v = 4; return c; } static C Field() { return "
         "keep; }\n"
         "  static int Main() { keep = Make(); C a = Field(); C b = Field(); return a.v + b.v; } }",
         8, ""},
        {"string statics and fields",
         "class C { string name; static string label; }\n"
         "class P { static int Main() { C c = new C(); c.name = \"n\"; C.label = \"l\"; print(c.name); print(C.label); "
         "return 0; } }",
         0, "n;l;"},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
    // Read through "Index" alone, the changed value has nowhere to go.
    zbtest::QuietLog quiet;
    const RunResult readOnly = Execute("class B { int b; int Index(int k) { return b; } }\n"
                                       "class P { static int Main() { B x = new B(); x[1] += 7; return x.b; } }");
    // The program has to be refused by the compiler, with a message that names the type and the
    // member it lacks. The test doesn't get as far as running it.
    EXPECT_FALSE(readOnly.compiled);
    EXPECT_NE(readOnly.report.find("type B has no Newindex function"), std::string::npos) << readOnly.report;
}

TEST(ZbGenPrograms, ForeachForms) {
    // 1..>3 leaves out its end as 1..<3 does, so the passes 1 and 2 and then the single 5 give
    // 125. The range up to 2147483647 has to stop after two passes, although its last value can't
    // be increased within an int. A range with an open end runs no pass. The enumerator yields 10,
    // 20 and 30, of which 20 is skipped. The class with Len and Index yields 0, 1 and 4, and
    // breaks at 9.
    const Program rows[] = {
        {"range forms",
         "class P { static int Main() { int s = 0; for i in 1..>3 { s = s * 10 + i; } for i in 5...5 { s = s * 10 + i; "
         "} return s; } }",
         125, ""},
        {"range to the largest int",
         "class P { static int Main() { int n = 0; for i in 2147483646...2147483647 { n++; } return n; } }", 2, ""},
        {"open range end", "class P { static int Main() { int n = 0; for i in 1..< { n++; } return n; } }", 0, ""},
        {"enumerator class",
         "class It { int i; int n; It(int count) { n = count; } bool MoveNext() { i++; return i <= n; } int Current { "
         "get { return i * 10; } } }\n"
         "class Bag { int n; Bag(int count) { n = count; } It GetEnumerator() { return new It(n); } }\n"
         "class P { static int Main() { int s = 0; for x in new Bag(3) { if (x == 20) { continue; } s += x; } return "
         "s; } }",
         40, ""},
        {"len and index class",
         "class Sq { int Len { get { return 4; } } int Index(int i) { return i * i; } }\n"
         "class P { static int Main() { int s = 0; for x in new Sq() { if (x > 4) { break; } s += x; } return s; } }",
         5, ""},
        {"static index class",
         "class Nums { int Len { get { return 3; } } static int Index(int i) { return i + 1; } }\n"
         "class P { static int made; static Nums Make() { made++; return new Nums(); }\n"
         "  static int Main() { int s = 0; for x in Make() { s = s * 10 + x; } return s * 10 + made; } }",
         1230, ""},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

// Jumps out of blocks release what the blocks hold: every object made in
// the loops is destroyed, and (under the sanitizer) no string text is lost.
TEST(ZbGenPrograms, BreakAndContinueReleaseTheirScopes) {
    // The result is live * 1000000 + n, and n stays below a million, so each object left over
    // would add a whole million. In the first row the even i continue early; of the odd ones those
    // with i % 3 == 1 take the break out of the switch while e is alive, and the rest add one:
    // 333333 for a million passes. In the second the odd numbers below 500 count, which makes 250.
    const Program rows[] = {
        {"loop exits",
         "class C { static int live; C() { live++; } ~C { live--; } }\n"
         "class P { static int Main() { int n = 0;\n"
         "  for (int i = 0; i < 1000000; i++) { C a = new C(); string s = \"a text long enough for the heap ${i}\";\n"
         "    if (i % 2 == 0) { C b = new C(); continue; }\n"
         "    while (true) { C d = new C(); string t = \"another heap text of some length\"; if (n >= 0) { break; } }\n"
         "    switch (i % 3) { case 1: C e = new C(); break; default: n++; } }\n"
         "  return C.live * 1000000 + n; } }",
         333333, ""},
        {"foreach exits",
         "class C { static int live; C() { live++; } ~C { live--; } }\n"
         "class P { static int Main() { int n = 0;\n"
         "  for i in 0..<1000 { C a = new C(); if (i == 500) { break; } if (i % 2 == 0) { continue; } n++; }\n"
         "  return C.live * 1000000 + n; } }",
         250, ""},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

TEST(ZbGenPrograms, CoroutinesAndWeakFields) {
    // Each Resume runs the coroutine to its next yield, so three of them add the digits 1, 2 and
    // 3. The wide literal is split after \x9f because a hex escape takes in all hex digits that
    // follow, and the "e" of the word is one. ToString on a null object gives a text and doesn't
    // stop the script. In the weak row the test adds 1 while c holds the object and 10 once c is
    // null, since neither weak nor unowned fields keep it alive.
    const Program rows[] = {
        {"coroutine stepped three times",
         "class W { int steps; CoroutineVoid Walk() { int i = 0; while i < 3 { i += 1; steps = steps * 10 + i; yield "
         "return; } } }\n"
         "class P { static int Main() { W w = new W(); CoroutineVoid c = w.Walk(); c.Resume(); c.Resume(); c.Resume(); "
         "return w.steps; } }",
         123, ""},
        {"new with initialisers",
         "class C { int a; string s; C next; }\n"
         "class P { static int Main() { C c = new C() { a = 4, s = \"init\", next = new C() { a = 3 } }; print(c.s); "
         "return c.a * 10 + c.next.a; } }",
         43, "init;"},
        {"wide strings",
         "class P { static int Main() { int n = 7; wprint(L\"gr\xc3\xbc\xc3\x9f"
         "e ${n}\"); return 0; } }",
         0, "w:gr??e 7(7);"},
        {"object text", "class Cat { } class P { static int Main() { Cat c = null; print(c.ToString()); return 0; } }",
         0, "{object:null};"},
        {"weak field",
         "class C { } class H { weak C w; unowned C u; }\n"
         "class P { static int Main() { H h = new H(); C c = new C(); h.w = c; int r = 0; if (h.w != null) { r += 1; "
         "}\n"
         "  c = null; if (h.w == null) { r += 10; } return r; } }",
         11, ""},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
}

// Hostile sources: deep nesting and long chains compile and run, or are
// refused with a message; nothing overflows the generator's stack.
TEST(ZbGenPrograms, HostileShapes) {
    // One expression with 5000 additions, which is deep when it is parsed to one side. If it runs,
    // the first a and 5000 more make 5001.
    std::string chain = "class P { static int Main() { int a = 1; return a";
    for (int i = 0; i < 5000; ++i)
        chain += " + a";
    chain += "; } }";
    // 200 blocks, each inside the one before and each adding one to n. The second loop closes them
    // again before the return, which stands in the outermost block where n is declared.
    std::string nested = "class P { static int Main() { int n = 0; ";
    for (int i = 0; i < 200; ++i)
        nested += "{ n++; ";
    for (int i = 0; i < 200; ++i)
        nested += "} ";
    nested += "return n; } }";
    zbtest::QuietLog quiet;
    for (const auto& [source, expected] : {std::pair<std::string, int>{chain, 5001}, {nested, 200}}) {
        const RunResult run = Execute(source);
        // Both outcomes pass: a program that compiles has to give the right number, and one that
        // is refused has to say why. A crash on the way would end the test process.
        if (run.compiled)
            EXPECT_EQ(static_cast<int32_t>(run.result), expected);
        else
            EXPECT_FALSE(run.report.empty());
    }
}

namespace {

// Array classes for the tests: a table whose destructor releases counted
// elements (the runtime library's array classes stand here).
struct FakeArrayTable {
    // The class is given the address of slots, not of the struct, so the locator lies in the word
    // just before the table. The order of the two fields is therefore fixed.
    void* locator;
    // The first slot takes the release function chosen for the element type; the second stays
    // null.
    void* slots[2];
};
CompleteObjectLocator gArrayLocator;

// Releases the references an array holds, not the array's own memory. As these helpers read it, an
// array has the address of its table at 0, another word at 8, the number of elements at 16 and the
// elements from 24 on. Here each element is a pointer of 8 bytes, and null ones are passed over,
// since an array may have places that were not filled.
void ReleaseCountedElements(void* self) {
    auto* a = static_cast<char*>(self);
    int64_t count = 0;
    std::memcpy(&count, a + 16, sizeof count);
    for (int64_t i = 0; i < count; ++i) {
        void* e = nullptr;
        std::memcpy(&e, a + 24 + i * 8, sizeof e);
        if (e)
            StructDeref(e);
    }
}
void ReleaseNothing(void*) {}
// The strings lie in the array itself, 24 bytes each, so the second one starts at 48. Each is
// cleaned up in place.
void ReleaseStrings(void* self) {
    auto* a = static_cast<char*>(self);
    int64_t count = 0;
    std::memcpy(&count, a + 16, sizeof count);
    for (int64_t i = 0; i < count; ++i)
        zb_string::CleanUp(a + 24 + i * 24);
}

// Stands in for the maker of array classes while a test has gArrayClassMaker set to it. It can be
// called again for the same element: the class is found by its name, and the table and the
// assignment are added just where they are missing.
ClassDef* MakeTestArrayClass(const bpType& element, VariablesStack*) {
    const short name = TypeLookup(element.GetName(true) + "[]");
    ClassDef* c = nullptr;
    // A new class goes into the table of internal classes at once, so later calls for this element
    // type get the same ClassDef.
    if (!bpInternalClasses().get(name, &c) || !c) {
        c = new ClassDef();
        c->name = name;
        c->isArray = true;
        c->elementType = element;
        c->elementSize = element.GetSize();
        bpInternalClasses().put(name, c);
    }
    // A class made earlier without a table (by the compiler's own maker) gets one.
    if (c->vtables.empty() || !c->vtables[0]) {
        // The table is chosen by element type: counted objects are released, strings cleaned up,
        // and for others such as int there is nothing to do. It is not freed here, because the
        // class goes on pointing into it.
        auto* table = new FakeArrayTable{&gArrayLocator,
                                         {element.IsRefCountType()   ? reinterpret_cast<void*>(&ReleaseCountedElements)
                                          : element.kind == bpString ? reinterpret_cast<void*>(&ReleaseStrings)
                                                                     : reinterpret_cast<void*>(&ReleaseNothing),
                                          nullptr}};
        c->vtables.assign(1, table->slots);
    }
    INode* have = nullptr;
    if (!c->members.get(pnAssign, &have) || !have) {
        // Assignment stores references, as for objects.
        bpType self(bpArray, element);
        self.classDef = c;
        // The receiver is a reference to the array variable, not the array, because assigning
        // changes what the variable points to. The value on the right comes as a plain array.
        auto* assign = new FunctionDef(pnAssign, reinterpret_cast<void*>(&ObjectAssign), type_nil, self.Ref(), self);
        assign->functionKind = fkNativeMethod;
        assign->owner = c;
        assign->params.push_back(new bpParam(pnThis, self.Ref()));
        assign->params.push_back(new bpParam(TypeLookup("other"), self));
        c->methods.push_back(assign);
        c->members.put(pnAssign, assign);
    }
    return c;
}

// A slice: a new array of the elements of an int array in the range.
void* SliceInts(void* array, Range* r) {
    int64_t count = 0;
    std::memcpy(&count, static_cast<char*>(array) + 16, sizeof count);
    // INT32_MIN marks a bound that was left out: the start then becomes 0 and the end the number
    // of elements. Both are held in 64 bits, so adding one to the largest int below does not
    // overflow.
    int64_t from = r->start == INT32_MIN ? 0 : r->start, to = r->end == INT32_MIN ? count : r->end;
    // Form 0 includes its end, so the end moves one further to become exclusive. For a[1...2] that
    // gives from 1 and to 3, two elements. An open end is already the count and stays.
    if (r->form == 0 && r->end != INT32_MIN)
        ++to;
    if (from < 0)
        from = 0;
    if (to > count)
        to = count;
    // After both bounds are cut to the array, a range that is reversed or lies wholly outside
    // gives an empty array and not a negative size.
    const int64_t n = to > from ? to - from : 0;
    auto* out = static_cast<char*>(zbAllocObject(static_cast<size_t>(24 + n * 4)));
    // The first word is taken from the source array, so the slice has the same table and is
    // released in the same way.
    std::memcpy(out, array, 8);
    // The word at 8 starts at 1 for the one reference that the caller receives, and the word at 16
    // holds the new length.
    const uint64_t one = 1;
    std::memcpy(out + 8, &one, 8);
    std::memcpy(out + 16, &n, 8);
    if (n)
        std::memcpy(out + 24, static_cast<char*>(array) + 24 + from * 4, static_cast<size_t>(n * 4));
    return out;
}

}  // namespace

TEST(ZbGenPrograms, Arrays) {
    // Both hooks are globals that the compile and the running code depend on, so they are set
    // before the first program and the earlier values are kept to be put back at the end.
    ArrayClassMaker saved = gArrayClassMaker;
    gArrayClassMaker = MakeTestArrayClass;
    void* savedRange = gZbArrayRange;
    gZbArrayRange = reinterpret_cast<void*>(&SliceInts);
    // The first row sums 3 + 40 + 6 and appends the length, 493. In the object row a[0] is
    // replaced and then the array goes out of scope; live is back at 0 afterwards, so both the
    // replaced element and the remaining ones were released: 7 * 10 + 0. The loop over a keeps to
    // the array it started with, although the body assigns a new one: 1 + 2 + 3 and then 100 from
    // the new a[0].
    const Program rows[] = {
        {"literal, index, Len and store",
         "class P { static int Main() { int[] a = [3, 4, 5]; a[1] = 40; a[2] += 1; int s = 0; for x in a { s += x; } "
         "return s * 10 + a.Len; } }",
         493, ""},
        {"objects in arrays",
         "class C { static int live; int v; C(int x) { v = x; live++; } ~C { live--; } }\n"
         "class P { static int Sum() { C[] a = [new C(1), new C(2)]; a[0] = new C(5); return a[0].v + a[1].v; }\n"
         "  static int Main() { int s = Sum(); return s * 10 + C.live; } }",
         70, ""},
        {"reassigned inside foreach",
         "class P { static int Main() { int[] a = [1, 2, 3]; int s = 0; for x in a { a = [100]; s += x; } return s + "
         "a[0]; } }",
         106, ""},
        {"strings in arrays",
         "class P { static int Main() { string[] a = [\"x\", \"yy\"]; for s in a { print(s); } return 0; } }", 0,
         "x;yy;"},
        {"slice",
         "class P { static int Main() { int[] a = [1, 2, 3, 4]; int[] b = a[1...2]; return b.Len * 100 + b[0] * 10 + "
         "b[1]; } }",
         223, ""},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
    // An index below zero, a read at the length, a store at the length, the length of a null
    // array, and a call through a function pointer that was not set. Each of these compiles and
    // has to stop in a check at run time, with 0 as the result.
    for (const char* bad : {"class P { static int[] a; static int Main() { a = [1, 2]; return a[-1]; } }",
                            "class P { static int[] a; static int Main() { a = [1, 2]; return a[a.Len]; } }",
                            "class P { static int[] a; static int Main() { a = [1, 2]; a[2] = 5; return 0; } }",
                            "class P { static int Main() { int[] a = null; return a.Len; } }",
                            "class H { FuncPtr<int, int> f; } class P { static H h; static int Main() { h = new H(); "
                            "return h.f(1); } }"}) {
        SCOPED_TRACE(bad);
        CapturedLog log;
        const RunResult run = Execute(bad);
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_EQ(run.result, 0);
        EXPECT_NE(log.Text().find("check fail"), std::string::npos) << log.Text();
    }
    gArrayClassMaker = saved;
    gZbArrayRange = savedRange;
}

namespace {

size_t gParsedValues = 0;  // how many members the enum handed over had
// The "Index" of enum types: the value of the named member.
int32_t TestEnumParse(zb_string* name, EnumDef* e) {
    if (!e)
        return -1;
    // Kept for the test, which compares it with the number of members in its enum to see that the
    // right definition arrived.
    gParsedValues = e->values.size();
    for (const EnumValue& v : e->values)
        if (v.name == name->View())
            return v.value;
    return -1;
}

}  // namespace

TEST(ZbGenPrograms, EnumIndexReceivesTheEnum) {
    RegisterNatives();
    ClassDef* c = nullptr;
    // An enum type that already has a class keeps it. Otherwise a class is made here whose one
    // member is the static Index.
    if (!bpInternalTypes().get(bpEnum, &c) || !c) {
        c = new ClassDef();
        c->name = TypeLookup("enum");
        // The declared signature has the name as its single parameter, but TestEnumParse takes the
        // EnumDef as a second one. The generated call has to add it, and this is what the test is
        // about.
        auto* parse = new FunctionDef(pnIndex, reinterpret_cast<void*>(&TestEnumParse), type_enum, type_string);
        parse->isStatic = true;
        parse->owner = c;
        parse->params.push_back(new bpParam(TypeLookup("name"), type_string));
        c->methods.push_back(parse);
        c->members.put(pnIndex, parse);
        bpInternalTypes().put(bpEnum, c);
        // The shared type value gets the class as well as the table, so code that starts from
        // either one finds it.
        type_enum.classDef = c;
    }
    const Program rows[] = {
        {"enum by name",
         "enum Col { Red, Green, Blue }\n"
         "class P { static int Main() { int r = 0; switch (Col[\"Blue\"]) { case Col.Blue: r = 3; default: r = 9; } "
         "return r; } }",
         3, ""},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
    // Red, Green and Blue: the native was handed the definition of Col itself.
    EXPECT_EQ(gParsedValues, 3u);
}

namespace {

// A native handing out the byte 200, as natives that read bytes do.
int8_t Byte200() { return static_cast<int8_t>(200); }

}  // namespace

// A byte holds its 8 bits signed: the byte 200 reads -56, in a local, in an
// array element and through a box. IntPtr values compare as addresses: one
// array's data address twice is equal, another array's differs.
TEST(ZbGenPrograms, BytesAndPointers) {
    RegisterNatives();
    static bool registered = [] {
        // One entry in the list is the result, so the function takes no parameters.
        auto* type = new bpType(bpFuncPtr);
        type->templateArgs = {type_byte};
        bpGlobals().put(TypeLookup("Byte200"), new GlobalRef{type, reinterpret_cast<void*>(&Byte200), false});
        return true;
    }();
    (void)registered;
    ArrayClassMaker saved = gArrayClassMaker;
    gArrayClassMaker = MakeTestArrayClass;
    // As a signed byte 200 is 200 - 256 = -56, and the text has to show that after boxing and from
    // an array element. A new array starts with zeros, so a[0] prints 0. In the pointer row equal
    // addresses add 1 and different ones 10. The last row sends a function pointer through IntPtr
    // and back and then calls it: 21 * 2 = 42.
    const Program rows[] = {
        {"byte boxed and unboxed",
         "class P { static int Main() { byte b = Byte200(); object o = b as object; byte c = o as byte; "
         "print(b.ToString());\n"
         "  if (b == c) { return 1; } return 0; } }",
         1, "-56;"},
        {"byte elements",
         "class P { static int Main() { byte b = Byte200(); byte[] a = new byte[](3); a[2] = b;\n"
         "  print(a[2].ToString()); print(a[0].ToString()); if (a[0] != a[2] && a[2] == b) { return a.Len; } return 0; "
         "} }",
         3, "-56;0;"},
        {"IntPtr of arrays",
         "class P { static int Main() { int[] a = [1, 2]; int[] b = [1]; IntPtr p = a.IntPtr; IntPtr q = a.IntPtr; int "
         "r = 0;\n"
         "  if (p == q) { r += 1; } if (p != b.IntPtr) { r += 10; } return r; } }",
         11, ""},
        {"IntPtr to FuncPtr and back",
         "class P { static int Twice(int v) { return v * 2; }\n"
         "  static int Main() { FuncPtr<int, int> f = Twice; IntPtr p = f as IntPtr; FuncPtr<int, int> g = p as "
         "FuncPtr<int, int>;\n"
         "  return g(21); } }",
         42, ""},
    };
    RunTable(rows, sizeof rows / sizeof rows[0]);
    gArrayClassMaker = saved;
}

// Returns that call the function itself become passes round a loop (each
// with its stack check, through the failure routine "tail_stack_overflow")
// only where the order of what runs and the result stay: the other shapes
// keep their calls. A self call of a body that starts with a pure guard is
// made in place one level deep (its stack check through
// "inline_stack_overflow"), its own self calls real ones, where the body
// has neither a declaration nor a loop and one parameter (with an
// accumulator) or two (without) leave room for what lives across the calls.
TEST(ZbGenPrograms, SelfRecursionFacts) {
    RegisterNatives();
    Generator gen;
    zbtest::Source src(
        "class N { virtual int Depth(int n) { if (n == 0) { return 0; } return Depth(n - 1) + 1; } }\n"
        "class P {\n"
        "  static int calls;\n"
        "  static int Fib(int n) { if (n < 2) { return n; } return Fib(n - 1) + Fib(n - 2); }\n"
        "  static int Fact(int n) { return n <= 1 ? 1 : n * Fact(n - 1); }\n"
        "  static int Gcd(int a, int b) { if (b == 0) { return a; } return Gcd(b, a % b); }\n"
        "  static int Alt(int n) { if (n == 0) { return 0; } return n - Alt(n - 1); }\n"
        "  static double Big(int n) { if (n == 0) { return 1.0d; } return Big(n - 1) + 1.0d; }\n"
        "  static int Counted(int n) { calls = calls + 1; if (n == 0) { return 0; } return Counted(n - 1) + calls; }\n"
        "  static int Note(int n) { print(\"n\"); return n; }\n"
        "  static int After(int n) { if (n == 0) { return 0; } return After(n - 1) + Note(n); }\n"
        "  static int Divided(int n) { if (n == 0) { return 0; } return Divided(n - 1) + 100 / n; }\n"
        "  static int Split(int n, int d) { if (n < 2) { return n; } return Split(n - 1, d) + Split(n - 2, d); }\n"
        "  static int Local(int n) { if (n < 2) { return n; } int m = n - 1; return Local(m) + Local(n - 2); }\n"
        "  static int Looped(int n) { if (n < 2) { return n; } while (n > 90) { return n; } return Looped(n - 1) + "
        "Looped(n - 2); }\n"
        "  static int Twice(int n, int k) { if (n < 2) { return n; } return Twice(n - 1, k) - Twice(n - 2, k); }\n"
        "  static int Main() { return 0; }\n"
        "}\n");
    ASSERT_TRUE(src.Compile()) << src.Report();
    // What the code of one method has to contain. The three counts are read from its text, so a
    // change in how self calls are compiled shows here even when the results stay the same.
    struct Row {
        const char* cls;
        const char* name;
        size_t loops;    // passes round the loop, the function's and those of a call made in place
        size_t inlined;  // self calls made in place
        size_t calls;    // calls left, its own and others
    };
    // In Fib one self call becomes the loop and the other is made in place, where it brings a loop
    // and one real call of its own: 2, 1, 1. Alt subtracts and Big adds doubles, where regrouping
    // could change the result, so they get no loop. After must call Note after the recursion,
    // which leaves its call, the one in the copy and the inner self call: 3. Twice has two calls
    // made in place, each with two real ones inside: 4.
    const Row rows[] = {
        {"P", "Fib", 2, 1, 1},   {"P", "Fact", 1, 0, 0},    {"P", "Gcd", 1, 0, 0},    {"P", "Alt", 0, 1, 1},
        {"P", "Big", 0, 1, 1},   {"P", "Counted", 0, 0, 1}, {"P", "After", 0, 1, 3},  {"P", "Divided", 0, 1, 1},
        {"P", "Split", 1, 0, 1}, {"P", "Local", 1, 0, 1},   {"P", "Looped", 1, 0, 1}, {"P", "Twice", 0, 2, 4},
        {"N", "Depth", 0, 0, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string code = Dump(Method(ClassNamed(src, r.cls), r.name));
        // The names of the two failure routines serve as markers: each loop has one call of the
        // first, and each self call made in place has one of the second.
        const size_t loops = Count(code, "tail_stack_overflow"), inlined = Count(code, "inline_stack_overflow");
        EXPECT_EQ(loops, r.loops) << code;
        EXPECT_EQ(inlined, r.inlined) << code;
        // Those failure calls are calls in the text as well, so they are taken off first. For Fib
        // the text has four calls, of which two belong to loops and one to the copy, and one real
        // call is left.
        EXPECT_EQ(Count(code, " call ") - loops - inlined, r.calls) << code;
    }
}
