// One frame of the running game's actions and animations: 2,000 endless
// sprite animations of four frames step once each, and 200 actions pass 50
// parts that continue, then wait on a part that sends them back to their
// start. The baseline is a plain loop doing the same field reads and writes
// on the same objects; both sides end in the same frame indices and resume
// indices, which are checked equal before the timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/animation.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "fastest.h"
#include "player/action/actionGame.h"
#include "player/animation/animationGame.h"

namespace {

constexpr int kAnimations = 2000;
constexpr int kActions = 200;
// Each action gets one part more than this: indices 0 to 49 carry command 170, and index 50
// carries kRewind.
constexpr int kParts = 50;
constexpr int kFrames = 4;
// This is both the pause stored in each animation and the time passed to each engine frame, so one
// sprite step falls due per frame.
constexpr int kFrameMs = 20;
constexpr int kRewind = 30;  // the part after the 50: back to the start, and wait

// main registers this as the case for kRewind. It stores resume index 0 itself and then waits, so
// the action stays in the running list and the next frame starts again at its first part.
eActionOutcome rewind(TGAction& action, TActionRun&, const TBrnObjRef&) {
    action.SetValue(TSAction::ActionActionPartIndex, 0, eSendChanged);
    return eActionOutcome::Waits;
}

// The constructor fills animations and actions once, and both sides read those same objects. The
// two active vectors belong to the baseline alone: startBaseline fills them and stopBaseline
// empties them.
struct World {
    TBrennacGame db;
    std::vector<TBrnObjRef> animations, actions;
    std::vector<TBrnObjRef> activeAnimations, activeActions;  // the baseline's own running state

    World() {
        TBrnObjRef scene = db.CreateObject(eScenes, TBrnObjRef(), -1, true);
        TBrnObjRef object = db.CreateObject(eObjects, scene, 136, true);
        std::vector<TSprite> sprites(kFrames);
        for (TSprite& s : sprites)
            s.SetImageSize(8, 8);
        for (int i = 0; i < kAnimations; ++i) {
            TBrnObjRef a = db.CreateObject(eAnimations, object, 176, true);
            a.SetValue(TTAnimation::AnimationSprites, sprites, eSendNever);
            a.SetValue(TTAnimation::AnimationNumberOfLoops, 0, eSendNever);
            a.SetValue(TTAnimation::AnimationPause, kFrameMs, eSendNever);
            animations.push_back(a);
        }
        for (int i = 0; i < kActions; ++i) {
            TBrnObjRef a = db.CreateObject(eActions, TBrnObjRef(), -1, true);
            // The bound is inclusive to make room for the rewinding part: p = 50 is the one value
            // that fails p < kParts.
            for (int p = 0; p <= kParts; ++p) {
                TBrnObjRef part = db.CreateObject(eActionParts, a, TTAction::ActionActionParts, true);
                part.SetValue(TTActionPart::ActionPartCommand, p < kParts ? 170 : kRewind, eSendNever);
            }
            actions.push_back(a);
        }
    }
};

World* g_world = nullptr;

// Both clears come first because sameResult leaves its entries running and the benchmark then
// starts again. Without them a second set of 2,000 animations and 200 actions would be added to
// the first.
void startEngine() {
    TGAnimation::ClearAnimations();
    TGAction::ClearActions();
    for (const TBrnObjRef& a : g_world->animations)
        TGAnimation::StartAnimation(a, -1, false, 100.0f, -1);
    for (const TBrnObjRef& a : g_world->actions)
        TGAction::AddRunningAction(a);
}

// Finished actions are dropped last, after the actions have been continued. The ones here end each
// frame waiting, so the list should keep its 200 entries, which sameResult checks.
void engineFrame() {
    TGAnimation::ContinueAnimations(kFrameMs);
    TGAction::ContinueRunningActions(kFrameMs, false);
    TGAction::DeleteFinishedActions();
}

// The baseline's running state: one ActiveAnimation and one ActiveAction
// object per entry, as the engine keeps them.
void startBaseline() {
    World& w = *g_world;
    // Clearing drops only the handles. The objects behind them are removed in stopBaseline, so
    // every start is paired with a stop.
    w.activeAnimations.clear();
    w.activeActions.clear();
    for (const TBrnObjRef& a : w.animations) {
        TBrnObjRef s = w.db.CreateActiveObject(eActiveAnimations, a);
        s.SetValue(TSAnimation::AnimationCurrentSpriteIndex, 0, eSendNever);
        s.SetValue(TSAnimation::AnimationActive, true, eSendNever);
        w.activeAnimations.push_back(s);
    }
    // No resume index is set here; baselineFrame treats a negative one as the first part.
    for (const TBrnObjRef& a : w.actions)
        w.activeActions.push_back(w.db.CreateActiveObject(eActiveActions, a));
}

void stopBaseline() {
    for (TBrnObjRef& s : g_world->activeAnimations)
        s.Remove();
    for (TBrnObjRef& s : g_world->activeActions)
        s.Remove();
    g_world->activeAnimations.clear();
    g_world->activeActions.clear();
}

// The same reads and writes without the engine around them.
void baselineFrame() {
    World& w = *g_world;
    // Entry i of activeAnimations was created from entry i of animations, so the two vectors must
    // keep the same order and length.
    for (size_t i = 0; i < w.animations.size(); ++i) {
        TBrnObjRef& s = w.activeAnimations[i];
        const TBrnObjRef& data = w.animations[i];
        if (!s.GetBool(TSAnimation::AnimationActive) || data.GetBool(184))
            continue;
        const int pause = data.GetInt(TTAnimation::AnimationPause);
        const int index = s.GetInt(TSAnimation::AnimationCurrentSpriteIndex);
        const int last = kFrames;
        // A pause of 20 is not greater than the 20 ms frame, so this test lets the step through.
        // Raising the pause alone would leave the baseline standing still.
        if (pause > kFrameMs || data.GetInt(TTAnimation::AnimationReplay) != 0 ||
            s.GetBool(TSAnimation::PlayOppositeDirection))
            continue;
        // With four frames the index runs 0, 1, 2, 3 and back to 0: at index 3, 3 + 1 >= 4 selects
        // 0.
        const int next = index + 1 >= last ? 0 : index + 1;
        s.SetValue(TSAnimation::AnimationCurrentSpriteIndex, next, eSendNever);
    }
    TBList parts;
    for (size_t i = 0; i < w.actions.size(); ++i) {
        TBrnObjRef& s = w.activeActions[i];
        w.actions[i].GetList(TTAction::ActionActionParts, parts);
        int index = s.GetInt(TSAction::ActionActionPartIndex);
        if (index < 0)
            index = 0;
        // From index 0 the loop stores 1 to 50 while passing the 50 plain parts, then meets the
        // rewinding part at index 50 and stores 0. That makes 51 index writes per action and
        // frame.
        for (; index < static_cast<int>(parts.size()); ++index) {
            const TBrnObjRef part(parts[index]);
            if (part.GetBool(TTActionPart::ActionPartDisabled))
                continue;
            if (part.GetInt(TTActionPart::ActionPartCommand) == kRewind) {
                s.SetValue(TSAction::ActionActionPartIndex, 0, eSendChanged);
                break;
            }
            s.SetValue(TSAction::ActionActionPartIndex, index + 1, eSendChanged);
        }
    }
}

// Seven frames is deliberately no multiple of four: a sprite index stepping once per frame ends at
// 3, not back at 0, where a side that never moved would look right. Entries are compared by
// position, so the engine's lists have to keep the order in which startEngine added them.
bool sameResult() {
    startEngine();
    startBaseline();
    for (int f = 0; f < 7; ++f) {
        engineFrame();
        baselineFrame();
    }
    // The counts are compared first, since a false result keeps both loops below from indexing
    // into a shorter engine list.
    bool same = TGAnimation::GetAnimationCount() == kAnimations &&
                static_cast<int>(TGAction::GetRunningActions().size()) == kActions;
    for (int i = 0; same && i < kAnimations; ++i)
        same = TGAnimation::GetRunningAnimations()[static_cast<size_t>(i)]->GetCurrentSpriteIndex() ==
               g_world->activeAnimations[static_cast<size_t>(i)].GetInt(TSAnimation::AnimationCurrentSpriteIndex);
    for (int i = 0; same && i < kActions; ++i)
        same = TGAction::GetRunningActions()[static_cast<size_t>(i)]->GetResumeIndex() ==
               g_world->activeActions[static_cast<size_t>(i)].GetInt(TSAction::ActionActionPartIndex);
    stopBaseline();
    return same;
}

void BM_EngineFrame(benchmark::State& state) {
    // Starting and clearing stay outside the state loop, so the measured time covers frames only.
    startEngine();
    for (auto _ : state)
        engineFrame();
    TGAnimation::ClearAnimations();
    TGAction::ClearActions();
}

void BM_PlainLoop(benchmark::State& state) {
    startBaseline();
    for (auto _ : state)
        baselineFrame();
    stopBaseline();
}

}  // namespace

BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_PlainLoop)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

int main(int argc, char** argv) {
    wxLog::SetLogLevel(wxLOG_Error);
    World world;
    g_world = &world;
    // The case has to be in place before sameResult, because the engine reaches part 50 within its
    // first frame.
    TGAction::SetCommandCase(kRewind, rewind);
    if (!sameResult()) {
        std::fprintf(stderr, "The engine frame and the plain loop disagree\n");
        return 1;
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const double engine = reporter.times["BM_EngineFrame/"], plain = reporter.times["BM_PlainLoop/"];
    std::printf("Baseline: a plain loop over the same objects doing the same field reads and writes (frame index "
                "of each animation, resume index of each action) without the engine's interpreter.\n");
    // Both times must be positive, which also keeps the ratio from dividing by zero.
    if (engine > 0 && plain > 0)
        std::printf("A frame of %d sprite animations and %d actions of %d parts: %.3f ms, plain loop: %.3f ms, ratio "
                    "%.2fx (goal: at most 1.5x)\n",
                    kAnimations, kActions, kParts, engine, plain, engine / plain);
    // The world is a local of main, so the global pointer is reset before the object goes away.
    g_world = nullptr;
    return 0;
}
