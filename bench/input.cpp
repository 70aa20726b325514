// 10,000 mouse moves through game control's ProcessMessage with 20 Lua mouse
// handlers, 10 of which listen to moves, against calling the 10 matching Lua
// functions directly with lua_pcall and the same two arguments (the message
// and the point as a table with x and y). Both leave the same sums in the
// handlers' counters (checked before timing). Printed: the ratio of the two
// (goal: at most 1.5x).
#include <benchmark/benchmark.h>

#include <lua.hpp>

#include <cstdio>
#include <string>

#include "base/wxlog.h"
#include "fastest.h"
#include "player/control/gameControl.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "script/playercommands.h"

namespace {

// The run length is shared by both ways of delivering the moves and by the expected call count in
// sameResult.
constexpr int kMoves = 10000;
constexpr int kHandlers = 20;

// Running this again sets both counters back to 0 and redefines h1 to h20, which is how sameResult
// starts each of its two runs from the same state. A handler adds the message and both
// coordinates, so a wrong argument changes sum even where the number of calls is right.
void defineHandlers() {
    std::string code = "calls = 0 sum = 0\n";
    for (int i = 1; i <= kHandlers; ++i)
        code += "function h" + std::to_string(i) + "(m, p) calls = calls + 1 sum = sum + m + p.x + p.y end\n";
    LuaDoString(code, "bench");
}

// h1 to h10 listen to message 1, the number direct() pushes as m; h11 to h20 listen to 4 and 9
// only and must stay silent on moves. main calls this before the Lua functions exist, so only
// their names are handed over here.
void registerHandlers(TGameControl& control) {
    for (int i = 1; i <= kHandlers; ++i)
        control.RegisterMouseEventHandler(wxString(("h" + std::to_string(i)).c_str()),
                                          i <= 10 ? std::vector<int>{1} : std::vector<int>{4, 9});
}

// The point for move i is (i % 320, i % 200), for example (10, 130) for move 330. direct() uses
// the same formula; change both together or the sums differ.
void throughControl(TGameControl& control) {
    for (int i = 0; i < kMoves; ++i)
        control.ProcessMessage(eMouseMove, wxPoint(i % 320, i % 200));
}

void direct() {
    for (int i = 0; i < kMoves; ++i)
        for (int h = 1; h <= 10; ++h) {
            char name[8];
            std::snprintf(name, sizeof name, "h%d", h);
            // The function has to lie below its two arguments on the stack, so it is fetched
            // first, by name for each call.
            lua_getglobal(L, name);
            lua_pushinteger(L, 1);
            lua_createtable(L, 0, 2);
            lua_pushinteger(L, i % 320);
            lua_setfield(L, -2, "x");
            lua_pushinteger(L, i % 200);
            lua_setfield(L, -2, "y");
            // A failed lua_pcall leaves one error value in place of the function and arguments;
            // popping it keeps the stack level over the 100,000 calls.
            if (lua_pcall(L, 2, 0, 0) != LUA_OK)
                lua_pop(L, 1);
        }
}

double global(const char* name) {
    lua_getglobal(L, name);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

// Benchmark functions receive only their state, so main leaves the control here before sameResult
// or a benchmark runs.
TGameControl* g_control = nullptr;

// Ten listeners on 10,000 moves must give 100,000 calls in both runs. The first run's counters are
// read before defineHandlers clears them for the second.
bool sameResult() {
    defineHandlers();
    throughControl(*g_control);
    const double calls = global("calls"), sum = global("sum");
    defineHandlers();
    direct();
    return calls == kMoves * 10 && calls == global("calls") && sum == global("sum");
}

void BM_ProcessMessage(benchmark::State& state) {
    for (auto _ : state)
        throughControl(*g_control);
    // An item is one move, not one handler call, so both benchmarks report comparable rates.
    state.SetItemsProcessed(state.iterations() * kMoves);
}

void BM_DirectPcall(benchmark::State& state) {
    for (auto _ : state)
        direct();
    state.SetItemsProcessed(state.iterations() * kMoves);
}

BENCHMARK(BM_ProcessMessage)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_DirectPcall)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(7)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);

}  // namespace

int main(int argc, char** argv) {
    wxLog::SetLogLevel(wxLOG_Error);
    TGameControl control;
    g_control = &control;
    InitCommands(control.GetGame(), wxString("/tmp"), wxString("/tmp"), wxString("/tmp"));
    InitPlayerCommands();
    registerHandlers(control);
    // Besides checking, this leaves h1 to h20 defined for the timed runs.
    if (!sameResult()) {
        std::fprintf(stderr, "ProcessMessage and the direct calls disagree\n");
        return 1;
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const double through = reporter.times["BM_ProcessMessage/"], plain = reporter.times["BM_DirectPcall/"];
    std::printf("Baseline: the 10 matching Lua functions called directly with lua_pcall, the message and the point "
                "as arguments.\n");
    if (through > 0 && plain > 0)
        std::printf("%d mouse moves with %d Lua mouse handlers: %.1f ms, direct lua_pcall: %.1f ms, ratio %.2fx (goal: "
                    "at most 1.5x)\n",
                    kMoves, kHandlers, through, plain, through / plain);
    CloseCommands();
    return 0;
}
