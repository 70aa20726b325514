// One run of an action whose built-in parts count a Value in a loop:
// V = 0; then V += 1, IF V < 3000, Goto the increment, ENDIF: about 9,000
// parts in one run, just under the interpreter's guard. The baseline is
// plain code doing the same Value reads and writes and the same resume-index
// writes through the data model; both end with the same Value and resume
// index, which are checked equal before the timing.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "base/wxlog.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "fastest.h"
#include "player/action/actionCommands.h"
#include "player/action/actionGame.h"

namespace {

constexpr int kCount = 3000;

struct World {
    TBrennacGame db;
    TBrnObjRef value, action, active;
    TGAction* running = nullptr;
    int parts = 0;

    TBrnObjRef part(int command, int i, int altInt, bool linked) {
        TBrnObjRef p = db.CreateObject(eActionParts, action, TTAction::ActionActionParts, true);
        p.SetValue(TTActionPart::ActionPartCommand, command, eSendNever);
        p.SetValue(TTActionPart::ActionPartInt, i, eSendNever);
        p.SetValue(TTActionPart::ActionPartAltInt, altInt, eSendNever);
        if (linked)
            p.SetLink(TTActionPart::ActionPartLink, value, false);
        ++parts;
        return p;
    }
    World() {
        value = db.CreateObject(eValues, TBrnObjRef(), -1, true);
        action = db.CreateObject(eActions, TBrnObjRef(), -1, true);
        part(70, 0, 0, true);       // V = 0
        part(70, 1, 1, true);       // V += 1
        part(69, 3, kCount, true);  // IF V < kCount
        part(78, 1, 2, false);      // Goto part 2 (counted from 1)
        part(6, 0, 0, false);       // ENDIF
        active = db.CreateActiveObject(eActiveActions, action);
    }
};

World* g_world = nullptr;

void engineRun() {
    TGAction& a = *g_world->running;
    a.m_finished = false;
    a.SetValue(TSAction::ActionActionPartIndex, -1, eSendChanged);
    a.Execute(0, false, nullptr);
}

// The same Value and resume-index traffic without the interpreter.
void baselineRun() {
    World& w = *g_world;
    TBrnObjRef& s = w.active;
    TBrnObjRef& v = w.value;
    s.SetValue(TSAction::ActionActionPartIndex, -1, eSendChanged);
    s.SetValue(TSAction::ActionActionPartIndex, 0, eSendChanged);
    v.SetValue(328, 0, eSendChanged);
    s.SetValue(TSAction::ActionActionPartIndex, 1, eSendChanged);
    for (;;) {
        v.SetValue(328, v.GetInt(328) + 1, eSendChanged);
        s.SetValue(TSAction::ActionActionPartIndex, 2, eSendChanged);
        if (!(v.GetInt(328) < kCount)) {
            s.SetValue(TSAction::ActionActionPartIndex, 3, eSendChanged);
            s.SetValue(TSAction::ActionActionPartIndex, 4, eSendChanged);
            s.SetValue(TSAction::ActionActionPartIndex, 5, eSendChanged);
            break;
        }
        s.SetValue(TSAction::ActionActionPartIndex, 3, eSendChanged);
        s.SetValue(TSAction::ActionActionPartIndex, 1, eSendChanged);
        s.SetValue(TSAction::ActionContinueWaitForEndIfElse, 0, eSendChanged);
    }
}

bool sameResult() {
    World& w = *g_world;
    engineRun();
    const int engineValue = w.value.GetInt(328);
    const int engineIndex = w.running->GetResumeIndex();
    const bool finished = w.running->m_finished;
    w.value.SetValue(328, -1, eSendNever);
    baselineRun();
    return finished && engineValue == kCount && w.value.GetInt(328) == kCount &&
           engineIndex == w.active.GetInt(TSAction::ActionActionPartIndex);
}

void BM_ActionRun(benchmark::State& state) {
    for (auto _ : state)
        engineRun();
}

void BM_PlainCode(benchmark::State& state) {
    for (auto _ : state)
        baselineRun();
}

}  // namespace

BENCHMARK(BM_ActionRun)->Unit(benchmark::kMicrosecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_PlainCode)->Unit(benchmark::kMicrosecond) BENCH_FASTEST_OF_FIVE;

int main(int argc, char** argv) {
    wxLog::SetLogLevel(wxLOG_Error);
    InstallActionCommands();
    World world;
    g_world = &world;
    world.running = TGAction::AddRunningAction(world.action);
    if (!world.running || !sameResult()) {
        std::fprintf(stderr, "The action run and the plain code disagree\n");
        return 1;
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const double engine = reporter.times["BM_ActionRun/"], plain = reporter.times["BM_PlainCode/"];
    std::printf("Baseline: plain code doing the same Value reads and writes and resume-index writes through the data "
                "model, without the interpreter and its command cases.\n");
    if (engine > 0 && plain > 0)
        std::printf("A run of about %d SetValue/IfValue/Goto parts: %.1f us, plain code: %.1f us, ratio %.2fx (goal: "
                    "at most 1.5x)\n",
                    3 * kCount, engine, plain, engine / plain);
    TGAction::ClearActions();
    g_world = nullptr;
    return 0;
}
