// What the debugger's profilers and its per-frame poll cost.
//  1. A Lua-heavy frame (5,000 records of arithmetic and string work, 10,000
//     Lua calls) with the call profiler's hook on, against the same frame
//     without a hook. Both return the same sum (checked), and the profile
//     tree is checked to list the frame function with its two callees.
//  2. The same kind of work as 200 script runs with a frame-profiler area
//     around each, against the profiler off; the frame's "PFFR" listing is
//     checked to hold the 200 areas.
//  3. One mainloopTCPLoop plus NextFrame without a front end, against one
//     empty game-control frame (update and draw) under Xvfb.
// Printed: the three ratios (goals: at most 1.3x, 1.3x, and below 0.01).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <cstring>
#include <vector>
#include <memory>
#include <string>

#include "base/wxlog.h"
#include "fastest.h"
#include "graphics/graphics.h"
#include "player/control/gameControl.h"
#include "player/devtools/debugger.h"
#include "player/devtools/debuggerLua.h"
#include "player/devtools/profiler.h"
#include "script/brnLua.h"
#include "testutil/graphicsharness.h"

namespace {

const char* kScript = "local function label(i, s)\n"
                      "  local t = 'rec' .. (i % 1000) .. '_' .. s\n"
                      "  t = t .. '/' .. (i * 7 % 13) .. ':' .. (s % 97)\n"
                      "  return #t + i % 11\n"
                      "end\n"
                      "local function record(i)\n"
                      "  local s = 0\n"
                      "  for k = 1, 60 do s = s + (i * k) % 7 + k // 3 - (s % 5) end\n"
                      "  local parts = ''\n"
                      "  for k = 1, 4 do parts = parts .. (i + k) .. ',' end\n"
                      "  return s + label(i, s) + #parts\n"
                      "end\n"
                      "function frame(n)\n"
                      "  local total = 0\n"
                      "  for i = 1, n do total = total + record(i) end\n"
                      "  return total\n"
                      "end\n";

double runFrame(int records) {
    lua_getglobal(L, "frame");
    lua_pushinteger(L, records);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        lua_pop(L, 1);
        return -1;
    }
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    profileCleanNow();
    return v;
}

void setUpLua() {
    L = luaL_newstate();
    luaL_openlibs(L);
    luaL_loadbuffer(L, kScript, std::strlen(kScript), "bench");
    lua_pcall(L, 0, 0, 0);
}

void BM_FrameNoHook(benchmark::State& state) {
    debugger.StopAllHooks();
    profile = false;
    for (auto _ : state)
        benchmark::DoNotOptimize(runFrame(5000));
}

void BM_FrameCallProfiler(benchmark::State& state) {
    profile = true;
    debugger.Profile();
    for (auto _ : state)
        benchmark::DoNotOptimize(runFrame(5000));
    debugger.StopAllHooks();
    profile = false;
}

// 200 script runs of 25 records each, as the engine runs them.
void scriptRuns() {
    for (int i = 0; i < 200; ++i)
        LuaDoString("frame(25)", "run");
}

void BM_RunsProfilerOff(benchmark::State& state) {
    profileAreas = false;
    for (auto _ : state)
        scriptRuns();
}

void BM_RunsFrameProfiler(benchmark::State& state) {
    profileAreas = true;
    for (auto _ : state) {
        scriptRuns();
        benchmark::DoNotOptimize(BuildFrameProfile());
    }
    profileAreas = false;
}

std::unique_ptr<brntest::GraphicsHarness> g_harness;
std::unique_ptr<TGameControl> g_control;

void BM_EmptyGameControlFrame(benchmark::State& state) {
    for (auto _ : state) {
        g_control->Update();
        g_control->Draw(true);
    }
}

void BM_PollAndNextFrame(benchmark::State& state) {
    for (auto _ : state) {
        mainloopTCPLoop();
        debugger.NextFrame();
    }
}

BENCHMARK(BM_FrameNoHook)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_FrameCallProfiler)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_RunsProfilerOff)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_RunsFrameProfiler)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_EmptyGameControlFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_PollAndNextFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);

// The same sum with and without the hook, and the Part's tree.
bool checked() {
    const double plain = runFrame(5000);
    ResetCallProfile();
    profile = true;
    debugger.Profile();
    const double profiled = runFrame(5000);
    debugger.StopAllHooks();
    profile = false;
    const std::string tree = BuildCallProfile();
    ResetCallProfile();
    if (plain < 0 || plain != profiled) {
        std::fprintf(stderr, "the frame's sums differ: %f and %f\n", plain, profiled);
        return false;
    }
    for (const char* node : {";bench:0;", ";bench:15:record;", ";bench:11:label;"})
        if (tree.find(node) == std::string::npos) {
            std::fprintf(stderr, "the call tree lacks %s\n", node);
            return false;
        }
    profileAreas = true;
    scriptRuns();
    const std::string areas = BuildFrameProfile();
    profileAreas = false;
    if (areas.find(";200;2;") == std::string::npos) {
        std::fprintf(stderr, "the frame listing lacks the 200 script areas\n");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    wxLog::SetLogLevel(wxLOG_Error);
    InstallDebuggerHooks();
    setUpLua();
    if (!checked())
        return 1;
    g_harness = std::make_unique<brntest::GraphicsHarness>(wxSize(640, 480), wxSize(640, 480));
    if (!g_harness->Ok()) {
        std::fprintf(stderr, "no GL window\n");
        return 1;
    }
    g_control = std::make_unique<TGameControl>();
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    auto ratio = [&](const char* a, const char* b) {
        const double x = reporter.times[a], y = reporter.times[b];
        return y > 0 ? x / y : -1.0;
    };
    std::printf("Baselines: the same Lua frame without a hook; the same 200 script runs with the frame profiler off; "
                "one empty game-control frame (update and draw of a game with nothing loaded) under Xvfb.\n");
    std::printf("call profiler on / no hook: %.2fx (goal: at most 1.3x)\n",
                ratio("BM_FrameCallProfiler/", "BM_FrameNoHook/"));
    std::printf("frame profiler on / off: %.2fx (goal: at most 1.3x)\n",
                ratio("BM_RunsFrameProfiler/", "BM_RunsProfilerOff/"));
    std::printf("poll and NextFrame without a front end / empty game-control frame: %.5f (goal: below 0.01)\n",
                ratio("BM_PollAndNextFrame/", "BM_EmptyGameControlFrame/"));
    g_control.reset();
    g_harness.reset();
    lua_close(L);
    L = nullptr;
    return 0;
}
