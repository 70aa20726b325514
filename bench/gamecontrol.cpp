// Game control's frame update with 20,000 object tweens on int, float and
// point fields of 6,667 objects, half of them finishing in the frame,
// against a plain loop that does Tween::Update and SetValue on the same
// fields and drops the finished entries in one pass. Both start from the
// same tweens and leave the same field values and the same tweens behind
// (checked before timing). Printed: the ratio of the two (goal: at most 1.3x).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "base/wxlog.h"
#include "data/datakinds.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "fastest.h"
#include "player/components/entitySystem.h"
#include "player/control/gameControl.h"

namespace {

constexpr int kTweens = 20000;
constexpr int kFrameMs = 16;
constexpr int kFields[3] = {222, 786, 339};  // ObjectDirection (int), ObjectScale (float), ObjectPosition (point)

struct Spec {
    TBrnObjRef object;
    int field;
    int kind;
    bool finishing;
};

std::vector<Spec> makeSpecs(TBrennacGame& db) {
    std::vector<Spec> specs;
    TBrnObjRef object;
    for (int i = 0; i < kTweens; ++i) {
        if (i % 3 == 0)
            object = db.CreateObject(eObjects, TBrnObjRef(), -1, true);
        const int k = i % 3;
        specs.push_back(Spec{object, kFields[k],
                             k == 0   ? TYPE_INT
                             : k == 1 ? TYPE_FLOAT
                                      : TYPE_POINT,
                             (i / 3) % 2 == 0});
    }
    return specs;
}

TBrnObjTween tweenOf(const Spec& s) {
    const double duration = s.finishing ? 10.0 : 1e12;
    return TBrnObjTween(Tween(0, 100, duration, Easing::QuadInOut, false, false),
                        Tween(0, 50, duration, Easing::QuadInOut, false, false), s.object, s.field);
}

// The plain loop a user would write.
struct PlainEntry {
    TBrnObjTween t;
    int kind;
};

void plainFrame(std::vector<PlainEntry>& items, float dt) {
    size_t w = 0;
    for (size_t r = 0; r < items.size(); ++r) {
        PlainEntry& e = items[r];
        e.t.x.Update(dt);
        e.t.y.Update(dt);
        switch (e.kind) {
        case TYPE_INT: e.t.object.SetValue(e.t.field, static_cast<int>(e.t.x.value), eSendAlways); break;
        case TYPE_FLOAT: e.t.object.SetValue(e.t.field, static_cast<float>(e.t.x.value), eSendAlways); break;
        default:
            e.t.object.SetValue(e.t.field, wxPoint(static_cast<int>(e.t.x.value), static_cast<int>(e.t.y.value)),
                                eSendAlways);
        }
        if (!(e.t.x.IsFinished() && e.t.y.IsFinished())) {
            if (w != r)
                items[w] = std::move(e);
            ++w;
        }
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(w), items.end());
}

void addPlain(std::vector<PlainEntry>& items, const std::vector<Spec>& specs, bool finishing) {
    for (const Spec& s : specs)
        if (s.finishing == finishing)
            items.push_back(PlainEntry{tweenOf(s), s.kind});
}

void addControl(TGameControl& control, const std::vector<Spec>& specs, bool finishing) {
    for (const Spec& s : specs)
        if (s.finishing == finishing)
            control.StartTween(tweenOf(s));
}

// One frame of each on its own objects gives the same values and leftovers.
bool sameResult() {
    TGameControl control;
    TBrennacGame& db = *control.GetGame();
    const std::vector<Spec> a = makeSpecs(db), b = makeSpecs(db);
    addControl(control, a, false);
    addControl(control, a, true);
    control.UpdateAt(0);
    control.UpdateAt(kFrameMs);
    std::vector<PlainEntry> plain;
    addPlain(plain, b, false);
    addPlain(plain, b, true);
    plainFrame(plain, 0.0f);
    plainFrame(plain, kFrameMs);
    if (control.GetTweenCount() != plain.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const TBrnObjRef &x = a[i].object, &y = b[i].object;
        if (x.GetInt(222) != y.GetInt(222) || x.GetFloat(786) != y.GetFloat(786) || x.GetPoint(339) != y.GetPoint(339))
            return false;
    }
    return true;
}

void BM_GameControlUpdate(benchmark::State& state) {
    TGameControl control;
    const std::vector<Spec> specs = makeSpecs(*control.GetGame());
    addControl(control, specs, false);
    uint64_t tick = 0;
    control.UpdateAt(tick);
    for (auto _ : state) {
        state.PauseTiming();
        addControl(control, specs, true);
        state.ResumeTiming();
        tick += kFrameMs;
        control.UpdateAt(tick);
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}

void BM_PlainLoop(benchmark::State& state) {
    // The same process around it: game control's sound thread runs in both.
    TGameControl control;
    const std::vector<Spec> specs = makeSpecs(*control.GetGame());
    std::vector<PlainEntry> items;
    addPlain(items, specs, false);
    for (auto _ : state) {
        state.PauseTiming();
        addPlain(items, specs, true);
        state.ResumeTiming();
        plainFrame(items, kFrameMs);
    }
    state.SetItemsProcessed(state.iterations() * kTweens);
}

BENCHMARK(BM_GameControlUpdate)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_PlainLoop)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->ComputeStatistics("min", benchfastest::Fastest);

}  // namespace

int main(int argc, char** argv) {
    wxLog::SetLogLevel(wxLOG_Error);
    if (!sameResult()) {
        std::fprintf(stderr, "game control and the plain loop disagree\n");
        return 1;
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const double update = reporter.times["BM_GameControlUpdate/"], plain = reporter.times["BM_PlainLoop/"];
    std::printf("Baseline: a plain loop that updates each tween, writes its field with SetValue and drops the "
                "finished ones in one pass.\n");
    if (update > 0 && plain > 0)
        std::printf("game control update of %d object tweens: %.0f us, plain loop: %.0f us, ratio %.2fx (goal: at "
                    "most 1.3x)\n",
                    kTweens, update, plain, update / plain);
    return 0;
}
