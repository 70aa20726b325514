// Typed script against the engines a game maker would otherwise pick, on
// seven programs: recursive fib(32), a sieve over an int array of 5,000,000,
// a 3000 x 3000 loop of s += (x*y + 1) / (x + y + 1) in doubles (x made by
// double(i) * double(0.5)), 100,000 "${i}," pieces joined, a Map<string,int>
// of 2,000 keys read-modify-written 2,000,000 times, 1,000 objects of three
// classes behind an interface called 2,000,000 times (one class makes a
// small object per call) and 200,000 objects sorted twice by a comparer
// closure. Each runs as a compiled typed script, in LuaJIT (Debian's
// libluajit; its functions are `local function`s) and as C++ built by g++
// at -O2, results checked equal.
//
// Two figures per program: warm, in this process (the code compiled once,
// the runs interleaved, the fastest of five, CPU time), and fresh, what a
// game pays: a whole process per run with the script's compile, each
// language's empty program subtracted, rounds interleaved in random order,
// medians of the CPU time over all threads. The typed script's fresh runs
// go through `brn_zorbel_check --run`; the compile and set-up of each
// program is the same program with its loops run zero times over an empty
// Main(). Then a compiled foreach over a List<int> and over an int[]
// against a std::vector<int> loop built at -O3 (and at -O2), and the
// start-up of the typed runtime beside the Lua 5.4 interpreter's.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fastest.h"
#include "median.h"
#include "zorbelcompiled.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbelpeers_ref/peers.h"

namespace {

constexpr int kPrograms = 7;
// The foreach rows: 100,000 ints filled once, summed 100 times.
constexpr int32_t kEach = 100000, kEachRounds = 100;
constexpr int kFreshRounds = 11;

// The classes of the object program and of the sort, in the typed script
// and in Lua (at the chunk's top); each fresh process compiles only its
// own program's.
const char* kShapeTypes =
    "interface IShape { int Step(int x); }\n"
    "class Pair { int a; int b; Pair(int x, int y) { a = x; b = y; } }\n"
    "class Square : IShape { int k; Square(int v) { k = v; } int Step(int x) { return (x * 3 + k) & 1023; } }\n"
    "class Ring : IShape { int k; Ring(int v) { k = v; } int Step(int x) { return (x ^ k) & 255; } }\n"
    "class Maker : IShape { Pair last; int Step(int x) { last = new Pair(x, x >> 1); return last.a - last.b; } }\n";
const char* kItemTypes = "class Item { int a; int b; Item(int x, int y) { a = x; b = y; } }\n";
const char* kLuaShapeTypes =
    "local Square = {} Square.__index = Square\n"
    "function Square.Step(self, x) return bit.band(x * 3 + self.k, 1023) end\n"
    "local Ring = {} Ring.__index = Ring\n"
    "function Ring.Step(self, x) return bit.band(bit.bxor(x, self.k), 255) end\n"
    "local Maker = {} Maker.__index = Maker\n"
    "function Maker.Step(self, x) local p = {a = x, b = bit.rshift(x, 1)} self.last = p return p.a - p.b end\n";

struct Program {
    const char* name;   // the function's name in each language
    const char* title;  // what the table prints
    int32_t arg;
    const char* script;  // a static method of class Peers
    const char* lua;     // a local function
    double (*cpp)(int32_t);
    double luaGoal, cppGoal;
    const char* cppSide;        // what the C++ baseline does
    const char* types = "";     // the script's classes it needs
    const char* luaTypes = "";  // and Lua's
};

double CppFib(int32_t n) { return PeerFib_O2(n); }
double CppSieve(int32_t n) { return PeerSieve_O2(n); }
double CppFloats(int32_t n) { return PeerFloats_O2(n); }
double CppStrings(int32_t n) { return PeerStrings_O2(n); }
double CppMap(int32_t n) { return PeerMap_O2(n); }
double CppObjects(int32_t n) { return PeerObjects_O2(n); }
double CppSort(int32_t n) { return PeerSort_O2(n); }

const Program kProgram[kPrograms] = {
    {"Fib", "recursive fib(32)", 32,
     "static int Fib(int n) { if (n < 2) { return n; } return Fib(n - 1) + Fib(n - 2); }\n",
     "local function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end\n", CppFib, 1, 2,
     "the same recursion"},
    {"Sieve", "sieve over 5,000,000 ints", 5000000,
     "static int Sieve(int n) {\n"
     "  int[] flags = new int[](n + 1);\n"
     "  int count = 0;\n"
     "  for (int i = 2; i <= n; i++) {\n"
     "    if (flags[i] == 0) { count++; for (int j = i + i; j <= n; j += i) { flags[j] = 1; } }\n"
     "  }\n"
     "  return count;\n"
     "}\n",
     "local function Sieve(n) local flags = {} for i = 0, n do flags[i] = 0 end local count = 0\n"
     "  for i = 2, n do if flags[i] == 0 then count = count + 1 for j = i + i, n, i do flags[j] = 1 end end end\n"
     "  return count end\n",
     CppSieve, 1, 2, "a std::vector<int32_t>"},
    {"Floats", "3000 x 3000 double loop", 3000,
     "static double Floats(int n) {\n"
     "  double s = double(0);\n"
     "  for (int i = 0; i < n; i++) {\n"
     "    double x = double(i) * double(0.5);\n"
     "    for (int j = 0; j < n; j++) { double y = double(j); s += (x * y + 1.0d) / (x + y + 1.0d); }\n"
     "  }\n"
     "  return s;\n"
     "}\n",
     "local function Floats(n) local s = 0.0 for i = 0, n - 1 do local x = i * 0.5 for j = 0, n - 1 do local y = j\n"
     "  s = s + (x * y + 1) / (x + y + 1) end end return s end\n",
     CppFloats, 1, 2, "the same loop"},
    {"Strings", "100,000 \"${i},\" pieces joined", 100000,
     "static int Strings(int n) {\n"
     "  List<string> parts = new List<string>();\n"
     "  for (int i = 0; i < n; i++) { parts.Add(\"${i},\"); }\n"
     "  string all = string.Join(\"\", parts);\n"
     "  return all.Len;\n"
     "}\n",
     "local function Strings(n) local parts = {} for i = 0, n - 1 do parts[#parts + 1] = i .. ',' end\n"
     "  return #table.concat(parts) end\n",
     CppStrings, 1, 3, "direct appends, s += std::to_string(i), s += ','"},
    {"Dict", "Map<string,int> 2,000 keys x 2,000,000 RMW", 2000000,
     "static int Dict(int n) {\n"
     "  string[] keys = new string[](2000);\n"
     "  for (int i = 0; i < 2000; i++) { keys[i] = \"k${i}\"; }\n"
     "  Map<string, int> m = new Map<string, int>();\n"
     "  for (int i = 0; i < 2000; i++) { m[keys[i]] = 0; }\n"
     "  for (int i = 0; i < n; i++) { string key = keys[i % 2000]; m[key] += i % 7; }\n"
     "  int s = m.Len;\n"
     "  for (int i = 0; i < 2000; i += 37) { s += m[keys[i]]; }\n"
     "  return s;\n"
     "}\n",
     "local function Dict(n) local keys = {} for i = 0, 1999 do keys[i] = 'k' .. i end\n"
     "  local m = {} for i = 0, 1999 do m[keys[i]] = 0 end\n"
     "  for i = 0, n - 1 do local key = keys[i % 2000] m[key] = m[key] + i % 7 end\n"
     "  local s = 2000 for i = 0, 1999, 37 do s = s + m[keys[i]] end return s end\n",
     CppMap, 1.5, 2, "std::unordered_map<std::string,int>"},
    {"Shapes", "1,000 objects behind an interface, 2,000,000 calls", 2000000,
     "static int Shapes(int n) {\n"
     "  IShape[] shapes = new IShape[](1000);\n"
     "  for (int i = 0; i < 1000; i++) {\n"
     "    if (i % 3 == 0) { shapes[i] = new Square(i); } else if (i % 3 == 1) { shapes[i] = new Ring(i); }\n"
     "    else { shapes[i] = new Maker(); }\n"
     "  }\n"
     "  int s = 0;\n"
     "  for (int i = 0; i < n; i++) { s = (s + shapes[i % 1000].Step(i)) & 268435455; }\n"
     "  return s;\n"
     "}\n",
     "local function Shapes(n) local shapes = {}\n"
     "  for i = 0, 999 do if i % 3 == 0 then shapes[i] = setmetatable({k = i}, Square)\n"
     "    elseif i % 3 == 1 then shapes[i] = setmetatable({k = i}, Ring) else shapes[i] = setmetatable({}, Maker) end "
     "end\n"
     "  local s = 0 for i = 0, n - 1 do s = bit.band(s + shapes[i % 1000]:Step(i), 268435455) end return s end\n",
     CppObjects, 1, 2, "virtual calls on heap objects, a std::make_unique'd pair per third call", kShapeTypes,
     kLuaShapeTypes},
    {"Sorting", "200,000 objects sorted twice by a closure", 200000,
     "static int Sorting(int n) {\n"
     "  Item[] items = new Item[](n);\n"
     "  for (int i = 0; i < n; i++) { int a = (i * 7919) % n; items[i] = new Item(a, (a * 3 + 1) % n); }\n"
     "  int dir = 1;\n"
     "  Array.Sort(items, [dir] (Item x, Item y) => (x.a - y.a) * dir);\n"
     "  int s = 0;\n"
     "  for (int i = 0; i < n; i += 1000) { s += items[i].b; }\n"
     "  dir = -1;\n"
     "  Array.Sort(items, [dir] (Item x, Item y) => (x.b - y.b) * dir);\n"
     "  for (int i = 0; i < n; i += 1000) { s += items[i].a; }\n"
     "  return s;\n"
     "}\n",
     "local function Sorting(n) local items = {}\n"
     "  for i = 0, n - 1 do local a = (i * 7919) % n items[i + 1] = {a = a, b = (a * 3 + 1) % n} end\n"
     "  local dir = 1\n"
     "  table.sort(items, function(x, y) return (x.a - y.a) * dir < 0 end)\n"
     "  local s = 0 for i = 0, n - 1, 1000 do s = s + items[i + 1].b end\n"
     "  dir = -1\n"
     "  table.sort(items, function(x, y) return (x.b - y.b) * dir < 0 end)\n"
     "  for i = 0, n - 1, 1000 do s = s + items[i + 1].a end return s end\n",
     CppSort, 0.5, 2, "std::sort of std::unique_ptr<Item>s by a capturing lambda", kItemTypes},
};

const char* kEachScript = "  static int EachList(int n) {\n"
                          "    List<int> l = new List<int>();\n"
                          "    for (int i = 0; i < 100000; i++) { l.Add(i * 3); }\n"
                          "    int s = 0;\n"
                          "    for (int r = 0; r < n; r++) { for x in l { s += x; } }\n"
                          "    return s;\n"
                          "  }\n"
                          "  static int EachArray(int n) {\n"
                          "    int[] a = new int[](100000);\n"
                          "    for (int i = 0; i < 100000; i++) { a[i] = i * 3; }\n"
                          "    int s = 0;\n"
                          "    for (int r = 0; r < n; r++) { for x in a { s += x; } }\n"
                          "    return s;\n"
                          "  }\n";

std::string WarmScript() {
    std::string s;
    for (const Program& p : kProgram)
        s += p.types;
    s += "class Peers {\n";
    for (const Program& p : kProgram)
        s += p.script;
    return s + kEachScript + "}\n";
}

// One program alone, as a file the check tool runs: its result printed.
std::string FreshScript(const Program& p, int32_t n) {
    return std::string(p.types) + "class Peers {\n" + p.script + "static int Main() { Debug.Print(\"${" + p.name + "(" +
           std::to_string(n) + ")}\"); return 0; }\n}\n";
}

std::string WarmLua() {
    std::string s;
    for (const Program& p : kProgram)
        s += std::string(p.luaTypes) + p.lua;
    s += "Peers = {";
    for (const Program& p : kProgram)
        s += std::string(p.name) + " = " + p.name + ", ";
    return s + "}\n";
}

std::string FreshLua(const Program& p, int32_t n) {
    return std::string(p.luaTypes) + p.lua + "print(string.format('%.17g', " + p.name + "(" + std::to_string(n) +
           ")))\n";
}

struct Script {
    void* entry[kPrograms] = {};
    int32_t (*eachList)(int32_t) = nullptr;
    int32_t (*eachArray)(int32_t) = nullptr;
};

Script& Compiled() {
    static Script* s = [] {
        auto* made = new Script();
        const std::string text = WarmScript();
        zbbench::CompileOverRuntime(text.c_str(), [&](ClassDef*, FunctionDef* f) {
            const std::string name = TypeName(f->name);
            for (int k = 0; k < kPrograms; ++k)
                if (name == kProgram[k].name)
                    made->entry[k] = f->entry;
            if (name == "EachList")
                made->eachList = reinterpret_cast<int32_t (*)(int32_t)>(f->entry);
            if (name == "EachArray")
                made->eachArray = reinterpret_cast<int32_t (*)(int32_t)>(f->entry);
        });
        return made;
    }();
    return *s;
}

double RunScript(int k) {
    void* e = Compiled().entry[k];
    if (!e)
        return std::nan("");
    const int32_t n = kProgram[k].arg;
    return std::string(kProgram[k].name) == "Floats" ? reinterpret_cast<double (*)(int32_t)>(e)(n)
                                                     : reinterpret_cast<int32_t (*)(int32_t)>(e)(n);
}

// LuaJIT through its C API, looked up in the library loaded with its own
// symbols first: the benchmark links Lua 5.4, whose functions have the same
// names.
struct LuaJit {
    using State = void;
    State* (*newstate)() = nullptr;
    void (*openlibs)(State*) = nullptr;
    int (*loadstring)(State*, const char*) = nullptr;
    int (*pcall)(State*, int, int, int) = nullptr;
    void (*getfield)(State*, int, const char*) = nullptr;
    void (*pushinteger)(State*, ptrdiff_t) = nullptr;
    double (*tonumber)(State*, int) = nullptr;
    void (*settop)(State*, int) = nullptr;
    State* L = nullptr;
    static constexpr int kGlobals = -10002;  // the globals' pseudo-index of the 5.1 API

    LuaJit() {
        void* lib = dlopen("libluajit-5.1.so.2", RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
        if (!lib)
            return;
        newstate = reinterpret_cast<State* (*)()>(dlsym(lib, "luaL_newstate"));
        openlibs = reinterpret_cast<void (*)(State*)>(dlsym(lib, "luaL_openlibs"));
        loadstring = reinterpret_cast<int (*)(State*, const char*)>(dlsym(lib, "luaL_loadstring"));
        pcall = reinterpret_cast<int (*)(State*, int, int, int)>(dlsym(lib, "lua_pcall"));
        getfield = reinterpret_cast<void (*)(State*, int, const char*)>(dlsym(lib, "lua_getfield"));
        pushinteger = reinterpret_cast<void (*)(State*, ptrdiff_t)>(dlsym(lib, "lua_pushinteger"));
        tonumber = reinterpret_cast<double (*)(State*, int)>(dlsym(lib, "lua_tonumber"));
        settop = reinterpret_cast<void (*)(State*, int)>(dlsym(lib, "lua_settop"));
        if (!newstate || !openlibs || !loadstring || !pcall || !getfield || !pushinteger || !tonumber || !settop)
            return;
        L = newstate();
        openlibs(L);
        const std::string chunk = WarmLua();
        if (loadstring(L, chunk.c_str()) != 0 || pcall(L, 0, 0, 0) != 0)
            L = nullptr;
    }
    // The local function's result (reached through the table the chunk
    // left), or NaN when the call failed.
    double Call(const char* name, int32_t n) {
        if (!L)
            return std::nan("");
        getfield(L, kGlobals, "Peers");
        getfield(L, -1, name);
        pushinteger(L, n);
        const double r = pcall(L, 1, 1, 0) == 0 ? tonumber(L, -1) : std::nan("");
        settop(L, 0);
        return r;
    }
};

LuaJit& Jit() {
    static LuaJit* j = new LuaJit();
    return *j;
}

bool Same(double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b)); }

void BM_Script(benchmark::State& state) {
    const int k = static_cast<int>(state.range(0));
    if (!Same(RunScript(k), kProgram[k].cpp(kProgram[k].arg)))
        state.SkipWithError("the script computed another result");
    for (auto _ : state)
        benchmark::DoNotOptimize(RunScript(k));
}

void BM_LuaJit(benchmark::State& state) {
    const Program& p = kProgram[state.range(0)];
    if (!Same(Jit().Call(p.name, p.arg), p.cpp(p.arg)))
        state.SkipWithError("LuaJIT computed another result (or is missing)");
    for (auto _ : state)
        benchmark::DoNotOptimize(Jit().Call(p.name, p.arg));
}

void BM_CppO2(benchmark::State& state) {
    const Program& p = kProgram[state.range(0)];
    for (auto _ : state)
        benchmark::DoNotOptimize(p.cpp(p.arg));
}

BENCHMARK(BM_Script)->DenseRange(0, kPrograms - 1)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_LuaJit)->DenseRange(0, kPrograms - 1)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_CppO2)->DenseRange(0, kPrograms - 1)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

// The vector side of the foreach rows: filled once, summed kEachRounds times
// (the sum wraps as the script's int does), by the -O3 or the -O2 build.
int32_t VectorEach(int32_t rounds, int32_t (*sum)(const std::vector<int32_t>&)) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < kEach; i++)
        v.push_back(i * 3);
    uint32_t s = 0;
    for (int32_t r = 0; r < rounds; r++)
        s += static_cast<uint32_t>(sum(v));
    return static_cast<int32_t>(s);
}

void BM_EachList(benchmark::State& state) {
    auto f = Compiled().eachList;
    if (!f || f(kEachRounds) != VectorEach(kEachRounds, PeerVectorSum_O3))
        state.SkipWithError("the list sum differs from the vector's");
    for (auto _ : state)
        benchmark::DoNotOptimize(f ? f(kEachRounds) : 0);
}
void BM_EachArray(benchmark::State& state) {
    auto f = Compiled().eachArray;
    if (!f || f(kEachRounds) != VectorEach(kEachRounds, PeerVectorSum_O3))
        state.SkipWithError("the array sum differs from the vector's");
    for (auto _ : state)
        benchmark::DoNotOptimize(f ? f(kEachRounds) : 0);
}
void BM_EachVectorO3(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(VectorEach(kEachRounds, PeerVectorSum_O3));
}
void BM_EachVectorO2(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(VectorEach(kEachRounds, PeerVectorSum_O2));
}
BENCHMARK(BM_EachList)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_EachArray)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_EachVectorO3)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_EachVectorO2)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

// One run of a program as a process: the CPU milliseconds of the child over
// all its threads (user and system), or negative when it did not exit with
// 0, and what it printed.
struct Fresh {
    double cpuMs = -1, wallMs = -1;
    std::string out;
};

Fresh RunProcess(const std::vector<std::string>& argv) {
    Fresh f;
    int pipeFd[2];
    if (pipe(pipeFd) != 0)
        return f;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFd[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        close(pipeFd[0]);
        close(pipeFd[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFd[1]);
    if (pid < 0) {
        close(pipeFd[0]);
        return f;
    }
    char buf[4096];
    ssize_t got;
    while ((got = read(pipeFd[0], buf, sizeof buf)) > 0)
        f.out.append(buf, static_cast<size_t>(got));
    close(pipeFd[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return f;
    f.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return f;
    f.cpuMs =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return f;
}

double Ratio(const benchfastest::FastestReporter& r, const std::string& a, const std::string& b) {
    const auto x = r.times.find(a), y = r.times.find(b);
    return x == r.times.end() || y == r.times.end() || y->second <= 0 ? -1.0 : x->second / y->second;
}

// The fresh-process runs: each job is one process; jobs of a round run in a
// random order, rounds one after another.
struct Job {
    std::vector<std::string> argv;
    std::vector<double> cpu;
    bool wrong = false;  // failed, or printed another result than the C++ side
    double want = std::nan("");
    double Median() const { return cpu.empty() ? -1 : median(cpu); }
};

void RunFresh(const std::string& dir) {
    const std::string host = BRN_ZORBEL_PEERS_HOST_EXE;
    // Per program: script, script with its loops run zero times, LuaJIT, C++.
    std::vector<Job> jobs;
    auto file = [&](const std::string& name, const std::string& text) {
        const std::string path = dir + "/" + name;
        std::ofstream(path) << text;
        return path;
    };
    const std::string emptyZb = file("empty.zb", "class Start { static int Main() { return 0; } }\n");
    const std::string emptyLua = file("empty.lua", "");
    for (const Program& p : kProgram) {
        const double want = p.cpp(p.arg);
        jobs.push_back({{BRN_ZORBEL_CHECK_EXE, "--run", file(std::string(p.name) + ".zb", FreshScript(p, p.arg))},
                        {},
                        false,
                        want});
        jobs.push_back({{BRN_ZORBEL_CHECK_EXE, "--run", file(std::string(p.name) + "0.zb", FreshScript(p, 0))},
                        {},
                        false,
                        std::nan("")});
        jobs.push_back({{host, "lua", file(std::string(p.name) + ".lua", FreshLua(p, p.arg))}, {}, false, want});
        jobs.push_back({{host, "cpp", p.name, std::to_string(p.arg)}, {}, false, want});
    }
    const size_t emptyScript = jobs.size();
    jobs.push_back({{BRN_ZORBEL_CHECK_EXE, "--run", emptyZb}, {}, false, std::nan("")});
    jobs.push_back({{host, "lua", emptyLua}, {}, false, std::nan("")});
    jobs.push_back({{host, "cpp", "empty", "0"}, {}, false, std::nan("")});
    std::mt19937 shuffle(12345);
    std::vector<size_t> order(jobs.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    for (int round = 0; round < kFreshRounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (size_t i : order) {
            Job& j = jobs[i];
            const Fresh f = RunProcess(j.argv);
            // A double shows with six digits in the script's text form.
            const double got = std::atof(f.out.c_str());
            if (f.cpuMs < 0 || (!std::isnan(j.want) && std::abs(got - j.want) > 1e-5 * std::max(1.0, std::abs(j.want))))
                j.wrong = true;
            else
                j.cpu.push_back(f.cpuMs);
        }
    }
    const double zbEmpty = jobs[emptyScript].Median(), luaEmpty = jobs[emptyScript + 1].Median(),
                 cppEmpty = jobs[emptyScript + 2].Median();
    std::printf(
        "\nfresh processes (%d interleaved rounds, medians of CPU time over all threads, each language's empty "
        "program subtracted: brn_zorbel_check --run of an empty Main() %.1f ms, LuaJIT on an empty chunk %.1f ms, "
        "an empty C++ main %.1f ms)\n",
        kFreshRounds, zbEmpty, luaEmpty, cppEmpty);
    for (int k = 0; k < kPrograms; ++k) {
        const Job* j = &jobs[static_cast<size_t>(k) * 4];
        if (j[0].wrong || j[1].wrong || j[2].wrong || j[3].wrong) {
            std::printf("  %-52s a run failed or computed another result\n", kProgram[k].title);
            continue;
        }
        const double zb = j[0].Median() - zbEmpty, compile = j[1].Median() - zbEmpty, lua = j[2].Median() - luaEmpty,
                     cpp = j[3].Median() - cppEmpty;
        std::printf(
            "  %-52s script %.1f ms: %.2fx LuaJIT (goal <= %.1f), %.2fx g++ -O2 (goal <= %.0f); compile and set-up "
            "%.1f ms (goal <= 3)\n",
            kProgram[k].title, zb, lua > 0 ? zb / lua : -1, kProgram[k].luaGoal, cpp > 0 ? zb / cpp : -1,
            kProgram[k].cppGoal, compile);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    std::printf("\nwarm, in this process: the programs compiled once, run by LuaJIT (Debian's libluajit, local "
                "functions) and built by g++ at -O2, results checked equal; CPU time, the fastest of five runs each\n");
    for (int k = 0; k < kPrograms; ++k) {
        const std::string i = std::to_string(k);
        std::printf("  %-52s %.2fx LuaJIT (goal <= %.1f), %.2fx g++ -O2 (goal <= %.0f; %s)\n", kProgram[k].title,
                    Ratio(reporter, "BM_Script/" + i, "BM_LuaJit/" + i), kProgram[k].luaGoal,
                    Ratio(reporter, "BM_Script/" + i, "BM_CppO2/" + i), kProgram[k].cppGoal, kProgram[k].cppSide);
    }
    std::printf("baseline: a std::vector<int> of 100,000 filled once and summed 100 times by a range for, built by g++ "
                "at -O3 (vectorised) and at -O2; the scripts fill theirs and sum them by a compiled foreach\n");
    std::printf("  foreach over List<int>  %.2fx -O3 (goal <= 2), %.2fx -O2\n",
                Ratio(reporter, "BM_EachList/", "BM_EachVectorO3/"),
                Ratio(reporter, "BM_EachList/", "BM_EachVectorO2/"));
    std::printf("  foreach over int[]      %.2fx -O3 (goal <= 2), %.2fx -O2\n",
                Ratio(reporter, "BM_EachArray/", "BM_EachVectorO3/"),
                Ratio(reporter, "BM_EachArray/", "BM_EachVectorO2/"));

    const std::string dir = std::filesystem::temp_directory_path() / ("brnpeers" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    RunFresh(dir);

    // Start-up: the check tool running an empty Main() against the Lua 5.4
    // interpreter on an empty chunk, alternating, CPU time, the median of 21.
    const std::string empty = dir + "/start.zb";
    std::ofstream(empty) << "class Start { static void Main() { } }\n";
    std::vector<double> tool, lua;
    bool failed = false;
    for (int run = 0; run < 21; ++run) {
        const Fresh t = RunProcess({BRN_ZORBEL_CHECK_EXE, "--run", empty});
        const Fresh l = RunProcess({"/usr/bin/lua5.4", "-e", ""});
        failed = failed || t.cpuMs < 0 || l.cpuMs < 0;
        tool.push_back(t.cpuMs);
        lua.push_back(l.cpuMs);
    }
    std::filesystem::remove_all(dir);
    if (failed) {
        std::printf("typed runtime start-up: a run failed\n");
    } else {
        std::printf("typed runtime start-up, brn_zorbel_check --run on an empty Main(): %.1f ms CPU (goal <= 15 ms); "
                    "baseline, lua5.4 -e '': %.1f ms (medians of 21 alternating runs)\n",
                    median(tool), median(lua));
    }
    return 0;
}
