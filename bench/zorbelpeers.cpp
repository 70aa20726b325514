// Typed script against the engines a game maker would otherwise pick, on the
// same four programs: recursive fib(32), a sieve over an int array of
// 5,000,000, a 3000 x 3000 loop of s += (x*y + 1) / (x + y + 1) in doubles,
// and 100,000 "${i}," pieces built into a List<string> and joined. Each runs
// as a compiled typed script, in LuaJIT (Debian's libluajit, loaded into this
// process) and as C++ built by g++ at -O2, results checked equal, the runs
// interleaved in random order and the fastest of each counting. Then a
// compiled foreach over a List<int> and over an int[] against a
// std::vector<int> loop doing the same work, and the start-up of the typed
// runtime as `brn_zorbel_check --run` on an empty Main() measures it, beside
// the Lua 5.4 interpreter's start on an empty chunk.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fastest.h"
#include "zorbelcompiled.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"

int32_t PeerFib(int32_t n);
int32_t PeerSieve(int32_t n);
double PeerFloats(int32_t n);
int32_t PeerStrings(int32_t n);
int32_t PeerVectorSum(const std::vector<int32_t>& v);

extern char** environ;

namespace {

constexpr int32_t kFib = 32, kSieve = 5000000, kFloats = 3000, kStrings = 100000;
// The foreach rows: 100,000 ints filled once, summed 100 times.
constexpr int32_t kEach = 100000, kEachRounds = 100;

const char* kScript =
    "class Peers {\n"
    "  static int Fib(int n) { if (n < 2) { return n; } return Fib(n - 1) + Fib(n - 2); }\n"
    "  static int Sieve(int n) {\n"
    "    int[] flags = new int[](n + 1);\n"
    "    int count = 0;\n"
    "    for (int i = 2; i <= n; i++) {\n"
    "      if (flags[i] == 0) { count++; for (int j = i + i; j <= n; j += i) { flags[j] = 1; } }\n"
    "    }\n"
    "    return count;\n"
    "  }\n"
    "  static double Floats(int n) {\n"
    "    double s = double(0);\n"
    "    for (int i = 0; i < n; i++) {\n"
    "      double x = double(i);\n"
    "      for (int j = 0; j < n; j++) { double y = double(j); s += (x * y + 1.0d) / (x + y + 1.0d); }\n"
    "    }\n"
    "    return s;\n"
    "  }\n"
    "  static int Strings(int n) {\n"
    "    List<string> parts = new List<string>();\n"
    "    for (int i = 0; i < n; i++) { parts.Add(\"${i},\"); }\n"
    "    string all = string.Join(\"\", parts);\n"
    "    return all.Len;\n"
    "  }\n"
    "  static int EachList(int n) {\n"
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
    "  }\n"
    "}\n";

const char* kLua =
    "function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end\n"
    "function Sieve(n) local flags = {} for i = 0, n do flags[i] = 0 end local count = 0\n"
    "  for i = 2, n do if flags[i] == 0 then count = count + 1 for j = i + i, n, i do flags[j] = 1 end end end\n"
    "  return count end\n"
    "function Floats(n) local s = 0.0 for i = 0, n - 1 do local x = i for j = 0, n - 1 do local y = j\n"
    "  s = s + (x * y + 1) / (x + y + 1) end end return s end\n"
    "function Strings(n) local parts = {} for i = 0, n - 1 do parts[#parts + 1] = i .. ',' end\n"
    "  return #table.concat(parts) end\n";

struct Script {
  int32_t (*fib)(int32_t) = nullptr;
  int32_t (*sieve)(int32_t) = nullptr;
  double (*floats)(int32_t) = nullptr;
  int32_t (*strings)(int32_t) = nullptr;
  int32_t (*eachList)(int32_t) = nullptr;
  int32_t (*eachArray)(int32_t) = nullptr;
};

Script& Compiled() {
  static Script* s = [] {
    auto* made = new Script();
    zbbench::CompileOverRuntime(kScript, [&](ClassDef*, FunctionDef* f) {
      const std::string name = TypeName(f->name);
      void* e = f->entry;
      if (name == "Fib") made->fib = reinterpret_cast<int32_t (*)(int32_t)>(e);
      if (name == "Sieve") made->sieve = reinterpret_cast<int32_t (*)(int32_t)>(e);
      if (name == "Floats") made->floats = reinterpret_cast<double (*)(int32_t)>(e);
      if (name == "Strings") made->strings = reinterpret_cast<int32_t (*)(int32_t)>(e);
      if (name == "EachList") made->eachList = reinterpret_cast<int32_t (*)(int32_t)>(e);
      if (name == "EachArray") made->eachArray = reinterpret_cast<int32_t (*)(int32_t)>(e);
    });
    return made;
  }();
  return *s;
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
    if (!lib) return;
    newstate = reinterpret_cast<State* (*)()>(dlsym(lib, "luaL_newstate"));
    openlibs = reinterpret_cast<void (*)(State*)>(dlsym(lib, "luaL_openlibs"));
    loadstring = reinterpret_cast<int (*)(State*, const char*)>(dlsym(lib, "luaL_loadstring"));
    pcall = reinterpret_cast<int (*)(State*, int, int, int)>(dlsym(lib, "lua_pcall"));
    getfield = reinterpret_cast<void (*)(State*, int, const char*)>(dlsym(lib, "lua_getfield"));
    pushinteger = reinterpret_cast<void (*)(State*, ptrdiff_t)>(dlsym(lib, "lua_pushinteger"));
    tonumber = reinterpret_cast<double (*)(State*, int)>(dlsym(lib, "lua_tonumber"));
    settop = reinterpret_cast<void (*)(State*, int)>(dlsym(lib, "lua_settop"));
    if (!newstate || !openlibs || !loadstring || !pcall || !getfield || !pushinteger || !tonumber || !settop) return;
    L = newstate();
    openlibs(L);
    if (loadstring(L, kLua) != 0 || pcall(L, 0, 0, 0) != 0) L = nullptr;
  }
  // The global function's result, or NaN when the call failed.
  double Call(const char* name, int32_t n) {
    if (!L) return std::nan("");
    getfield(L, kGlobals, name);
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

// One program's three sides. Each checks its result against the C++ one
// before it is timed.
struct Program {
  const char* name;
  double (*script)();
  const char* lua;
  int32_t arg;
  double (*cpp)();
};

double ScriptFib() { return Compiled().fib ? Compiled().fib(kFib) : std::nan(""); }
double ScriptSieve() { return Compiled().sieve ? Compiled().sieve(kSieve) : std::nan(""); }
double ScriptFloats() { return Compiled().floats ? Compiled().floats(kFloats) : std::nan(""); }
double ScriptStrings() { return Compiled().strings ? Compiled().strings(kStrings) : std::nan(""); }
double CppFib() { return PeerFib(kFib); }
double CppSieve() { return PeerSieve(kSieve); }
double CppFloats() { return PeerFloats(kFloats); }
double CppStrings() { return PeerStrings(kStrings); }

const Program kPrograms[4] = {
    {"recursive fib(32)", ScriptFib, "Fib", kFib, CppFib},
    {"sieve over 5,000,000 ints", ScriptSieve, "Sieve", kSieve, CppSieve},
    {"3000 x 3000 double loop", ScriptFloats, "Floats", kFloats, CppFloats},
    {"100,000 \"${i},\" pieces joined", ScriptStrings, "Strings", kStrings, CppStrings},
};

void BM_Script(benchmark::State& state) {
  const Program& p = kPrograms[state.range(0)];
  if (!Same(p.script(), p.cpp())) state.SkipWithError("the script computed another result");
  for (auto _ : state) benchmark::DoNotOptimize(p.script());
}

void BM_LuaJit(benchmark::State& state) {
  const Program& p = kPrograms[state.range(0)];
  if (!Same(Jit().Call(p.lua, p.arg), p.cpp())) state.SkipWithError("LuaJIT computed another result (or is missing)");
  for (auto _ : state) benchmark::DoNotOptimize(Jit().Call(p.lua, p.arg));
}

void BM_CppO2(benchmark::State& state) {
  const Program& p = kPrograms[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(p.cpp());
}

BENCHMARK(BM_Script)->DenseRange(0, 3)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_LuaJit)->DenseRange(0, 3)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_CppO2)->DenseRange(0, 3)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

// The vector side of the foreach rows: filled once, summed kEachRounds times
// (the sum wraps as the script's int does).
int32_t VectorEach(int32_t rounds) {
  std::vector<int32_t> v;
  for (int32_t i = 0; i < kEach; i++) v.push_back(i * 3);
  uint32_t s = 0;
  for (int32_t r = 0; r < rounds; r++) s += static_cast<uint32_t>(PeerVectorSum(v));
  return static_cast<int32_t>(s);
}

void BM_EachList(benchmark::State& state) {
  auto f = Compiled().eachList;
  if (!f || f(kEachRounds) != VectorEach(kEachRounds)) state.SkipWithError("the list sum differs from the vector's");
  for (auto _ : state) benchmark::DoNotOptimize(f ? f(kEachRounds) : 0);
}
void BM_EachArray(benchmark::State& state) {
  auto f = Compiled().eachArray;
  if (!f || f(kEachRounds) != VectorEach(kEachRounds)) state.SkipWithError("the array sum differs from the vector's");
  for (auto _ : state) benchmark::DoNotOptimize(f ? f(kEachRounds) : 0);
}
void BM_EachVector(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(VectorEach(kEachRounds));
}
BENCHMARK(BM_EachList)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_EachArray)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_EachVector)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

// Wall-clock milliseconds of one run of a program, or a negative value when
// it did not exit with 0.
double RunMs(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  if (rc != 0 || waitpid(pid, &status, 0) != pid) return -1;
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

double Ratio(const benchfastest::FastestReporter& r, const std::string& a, const std::string& b) {
  const auto x = r.times.find(a), y = r.times.find(b);
  return x == r.times.end() || y == r.times.end() || y->second <= 0 ? -1.0 : x->second / y->second;
}

}  // namespace

int main(int argc, char** argv) {
  benchfastest::FastestReporter reporter;
  benchfastest::RunInterleaved(argc, argv, reporter);
  std::printf("\nbaselines: the same four programs run by LuaJIT (Debian's libluajit, in this process) and built by "
              "g++ at -O2, results checked equal; CPU time, the fastest of five runs each\n");
  const double cppGoals[4] = {2, 2, 2, 3};
  for (int k = 0; k < 4; ++k) {
    const std::string i = std::to_string(k);
    std::printf("  %-32s %.2fx the time of LuaJIT (goal <= 1.0), %.2fx the time of g++ -O2 (goal <= %.0f)\n",
                kPrograms[k].name, Ratio(reporter, "BM_Script/" + i, "BM_LuaJit/" + i),
                Ratio(reporter, "BM_Script/" + i, "BM_CppO2/" + i), cppGoals[k]);
  }
  std::printf("baseline: a std::vector<int> of 100,000 filled once and summed 100 times by a range for, built at "
              "-O3; the scripts fill theirs and sum them by a compiled foreach\n");
  std::printf("  foreach over List<int>  %.2fx (goal <= 2)\n", Ratio(reporter, "BM_EachList/", "BM_EachVector/"));
  std::printf("  foreach over int[]      %.2fx (goal <= 2)\n", Ratio(reporter, "BM_EachArray/", "BM_EachVector/"));

  // Start-up: the check tool running an empty Main() against the Lua 5.4
  // interpreter on an empty chunk, alternating, wall clock, the median of 21.
  const std::string dir = std::filesystem::temp_directory_path() / ("brnpeers" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string empty = dir + "/empty.zb";
  std::ofstream(empty) << "class Start { static void Main() { } }\n";
  std::vector<double> tool, lua;
  for (int run = 0; run < 21; ++run) {
    tool.push_back(RunMs({BRN_ZORBEL_CHECK_EXE, "--run", empty}));
    lua.push_back(RunMs({"/usr/bin/lua5.4", "-e", ""}));
  }
  std::filesystem::remove_all(dir);
  std::sort(tool.begin(), tool.end());
  std::sort(lua.begin(), lua.end());
  if (tool.front() < 0 || lua.front() < 0) {
    std::printf("typed runtime start-up: a run failed\n");
  } else {
    std::printf("typed runtime start-up, brn_zorbel_check --run on an empty Main(): %.1f ms (goal <= 15 ms); "
                "baseline, lua5.4 -e '': %.1f ms; ratio %.2f (medians of 21 alternating runs, wall clock)\n",
                tool[10], lua[10], tool[10] / lua[10]);
  }
  return 0;
}
