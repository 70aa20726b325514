// Speed of script code compiled to machine code: recursive Fibonacci, nested
// integer loops (a chain of remainders, and a 1,000,000-int array filled and
// summed), string appends and interface calls, each as a ratio to the
// same algorithm run by Lua 5.4 and built by g++ at -O0 (the goal) and at -O2
// (printed beside it); and the compile time
// of 10,000 source lines split into parsing with tree building, analysis and
// generation.

#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "fastest.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStandIn.h"

#define BRN_REF_DECLARE(level)             \
    int32_t RunFib_##level(int32_t n);     \
    int32_t RunLoops_##level(int32_t n);   \
    int32_t RunAppends_##level(int32_t n); \
    int32_t RunCalls_##level(int32_t n);   \
    int32_t RunGrid_##level(int32_t n);
BRN_REF_DECLARE(O0)
BRN_REF_DECLARE(O2)
#undef BRN_REF_DECLARE

namespace {

constexpr int32_t kFib = 30, kLoops = 1000, kAppends = 10000, kCalls = 1000000, kGrid = 1000;

const char* kScript =
    "interface IShape { int Area(); }\n"
    "class Square : IShape { int side = 3; int Area() { return side * side; } }\n"
    "class Bench {\n"
    "  static int Fib(int n) { if (n < 2) { return n; } return Fib(n - 1) + Fib(n - 2); }\n"
    "  static int Loops(int n) { int s = 0; for (int i = 0; i < n; i++) { for (int j = 0; j < n; j++) { s = (s + i * "
    "j) % 1000003; } } return s; }\n"
    "  static int Appends(int n) { string s = \"\"; for (int i = 0; i < n; i++) { s = \"${s}x\"; } return n; }\n"
    "  static int Calls(int n) { IShape shape = new Square(); int s = 0; for (int i = 0; i < n; i++) { s = (s + "
    "shape.Area()) % 1000003; } return s; }\n"
    "  static int Grid(int n) { int[] a = new int[](n * n); for (int i = 0; i < n; i++) { for (int j = 0; j < n; j++) "
    "{ a[i * n + j] = i + j; } }\n"
    "    int s = 0; for x in a { s += x; } return s; }\n"
    "}\n";

const char* kLua =
    "function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end\n"
    "function Loops(n) local s = 0 for i = 0, n - 1 do for j = 0, n - 1 do s = (s + i * j) % 1000003 end end return s "
    "end\n"
    "function Appends(n) local s = '' for i = 1, n do s = s .. 'x' end return #s end\n"
    "local Square = {} Square.__index = Square\n"
    "function Square.new() return setmetatable({side = 3}, Square) end\n"
    "function Square:Area() return self.side * self.side end\n"
    "function Calls(n) local shape = Square.new() local s = 0 for i = 1, n do s = (s + shape:Area()) % 1000003 end "
    "return s end\n"
    "function Grid(n) local a = {} for i = 0, n - 1 do for j = 0, n - 1 do a[i * n + j + 1] = i + j end end\n"
    "  local s = 0 for k = 1, n * n do s = s + a[k] end return s end\n";

struct Script {
    VariablesStack stack;
    CompileResult result;
    std::string text = kScript;
    int32_t (*fn[5])(int32_t) = {};
    bool ok = false;
    Script() {
        ZbRegisterStandInRuntime();
        ZbInstallCodeGenerator();
        ZbInstallArrayClasses();
        result = CompileResult::LoadCode(text, stack);
        ok = result.CompileCode(text);
        const char* names[5] = {"Fib", "Loops", "Appends", "Calls", "Grid"};
        for (ClassDef* c : result.classes)
            for (FunctionDef* f : c->methods)
                for (int k = 0; k < 5; ++k)
                    if (f->name == TypeLookup(names[k]) && f->entry)
                        fn[k] = reinterpret_cast<int32_t (*)(int32_t)>(f->entry);
    }
};

Script& Compiled() {
    static Script* s = new Script();
    return *s;
}

struct Lua {
    lua_State* L = luaL_newstate();
    Lua() {
        luaL_openlibs(L);
        luaL_dostring(L, kLua);
    }
    int32_t Call(const char* name, int32_t n) {
        lua_getglobal(L, name);
        lua_pushinteger(L, n);
        lua_call(L, 1, 1);
        const auto r = static_cast<int32_t>(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return r;
    }
};

Lua& State() {
    static Lua* l = new Lua();
    return *l;
}

const int32_t kArgs[5] = {kFib, kLoops, kAppends, kCalls, kGrid};
const char* kLuaNames[5] = {"Fib", "Loops", "Appends", "Calls", "Grid"};
int32_t (*const kCpp[5])(int32_t) = {RunFib_O0, RunLoops_O0, RunAppends_O0, RunCalls_O0, RunGrid_O0};
int32_t (*const kCppO2[5])(int32_t) = {RunFib_O2, RunLoops_O2, RunAppends_O2, RunCalls_O2, RunGrid_O2};

void BM_Script(benchmark::State& state) {
    Script& s = Compiled();
    const int k = static_cast<int>(state.range(0));
    if (!s.ok || !s.fn[k]) {
        state.SkipWithError("the script did not compile");
        return;
    }
    // Checked equal to the C++ result once, then timed.
    if (s.fn[k](kArgs[k]) != kCpp[k](kArgs[k]))
        state.SkipWithError("the script computed another result");
    for (auto _ : state)
        benchmark::DoNotOptimize(s.fn[k](kArgs[k]));
}

void BM_Lua(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    if (State().Call(kLuaNames[k], kArgs[k]) != kCpp[k](kArgs[k]))
        state.SkipWithError("Lua computed another result");
    for (auto _ : state)
        benchmark::DoNotOptimize(State().Call(kLuaNames[k], kArgs[k]));
}

void BM_CppO0(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(kCpp[k](kArgs[k]));
}

void BM_CppO2(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    if (kCppO2[k](kArgs[k]) != kCpp[k](kArgs[k]))
        state.SkipWithError("the -O2 build computed another result");
    for (auto _ : state)
        benchmark::DoNotOptimize(kCppO2[k](kArgs[k]));
}

BENCHMARK(BM_Script)->DenseRange(0, 4)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_Lua)->DenseRange(0, 4)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_CppO0)->DenseRange(0, 4)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_CppO2)->DenseRange(0, 4)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

// 10,000 lines: classes of ten lines each.
std::string Lines(int salt) {
    std::string s;
    for (int i = 0; i < 1000; ++i) {
        // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on the
        // chain of string additions once it is inlined.
        s += "class L";
        s += std::to_string(salt);
        s += 'x';
        s += std::to_string(i);
        s += " {\n  int a;\n  string b;\n  int Sum(int n) {\n    int s = 0;\n"
             "    for (int i = 0; i < n; i++) { s += i * a; }\n    if (s > 10) { b = \"big\"; }\n"
             "    return s;\n  }\n}\n";
    }
    return s;
}

// This thread's CPU time in milliseconds: what another process on a shared
// machine takes from it does not count.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// time(a) / time(b) of the fastest runs, or a negative value when either is
// missing.
double Ratio(const benchfastest::FastestReporter& reporter, const std::string& a, const std::string& b) {
    const auto x = reporter.times.find(a), y = reporter.times.find(b);
    if (x == reporter.times.end() || y == reporter.times.end() || y->second <= 0)
        return -1.0;
    return x->second / y->second;
}

}  // namespace

int main(int argc, char** argv) {
    // The script, Lua and g++ runs alternate in random order, five of each,
    // and each side's fastest counts: a burst of load on a shared machine
    // weighs on all alike.
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    std::printf("\nbaselines: the same five algorithms run by Lua 5.4 and built by g++ at -O0 and at -O2 (results "
                "checked equal; the C++ appends use +=; CPU time, the fastest of five runs each)\n");
    const char* labels[5] = {"fib(30)", "nested loops 1000x1000 (% chain)", "10,000 string appends",
                             "1,000,000 interface calls", "nested loops, 1,000,000-int array"};
    for (int k = 0; k < 5; ++k) {
        const std::string script = "BM_Script/" + std::to_string(k), lua = "BM_Lua/" + std::to_string(k),
                          cpp = "BM_CppO0/" + std::to_string(k), cppO2 = "BM_CppO2/" + std::to_string(k);
        const double vsLua = Ratio(reporter, lua, script);
        const double vsCpp = Ratio(reporter, script, cpp);
        const double vsCppO2 = Ratio(reporter, script, cppO2);
        std::printf("  %-34s %.2fx faster than Lua 5.4 (goal >= 3), %.2fx the time of g++ -O0 (goal <= 2), "
                    "%.2fx the time of g++ -O2\n",
                    labels[k], vsLua, vsCpp, vsCppO2);
    }
    // Compile time of 10,000 lines: parsing with tree building, analysis,
    // generation; each phase the fastest of ten runs over texts of their own.
    // The generator is set up as the script benchmarks set it up, whether
    // they ran or not.
    Compiled();
    constexpr int kRuns = 10;
    double parse = 1e300, analysis = 1e300, generation = 1e300;
    bool generated = true;
    for (int run = 1; run <= kRuns; ++run) {
        std::string text = Lines(run);
        VariablesStack stack;
        const double t0 = CpuMs();
        CompileResult r = CompileResult::LoadCode(text, stack);
        const double t1 = CpuMs();
        ZbClassGenerator saved = gZbClassGenerator;
        gZbClassGenerator = nullptr;
        const bool analysed = r.CompileCode(text);
        gZbClassGenerator = saved;
        const double t2 = CpuMs();
        bool ok = analysed;
        for (ClassDef* c : r.classes)
            ok = ok && ZbGenerateClass(c, r.tokens.get());
        const double t3 = CpuMs();
        generated = generated && ok;
        parse = std::min(parse, t1 - t0);
        analysis = std::min(analysis, t2 - t1);
        generation = std::min(generation, t3 - t2);
    }
    std::printf("  10,000 lines: parsing and tree building %.1f ms, analysis %.1f ms, generation %.1f ms%s; "
                "generation / analysis %.2f (goal <= 1; each the fastest of %d runs, thread CPU time)\n",
                parse, analysis, generation, generated ? "" : " (failed)", generation / analysis, kRuns);
    benchmark::Shutdown();
    return 0;
}
