// Frames of the demo game's Quay while the Skipper walks to and fro: game
// control's frame update and drawing (scene, characters with their running
// animations, the interface and its buttons), against drawing the same
// pictures at the same places straight through the graphics interface, in
// the same run and the same GL window. Both frames are compared pixel by
// pixel before timing. Printed: the ratio (goal: at most 1.5x).
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "player/action/actionGame.h"
#include "player/animation/animationGame.h"
#include "player/character/characterEvth.h"
#include "player/components/basicComponents.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/control/gameControl.h"
#include "player/interface/interfaceEvth.h"
#include "player/interface/interfaceGame.h"
#include "player/scene/sceneGame.h"
#include "demogame.h"
#include "ratioreporter.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"

namespace {

// Both benchmarks step the game clock by this amount, so the Skipper walks at the same pace in
// each; the 30 warm-up frames in check cover 480 ms of game time.
constexpr int kFrameMs = 16;

// Shared by both benchmarks and main. control is an owning raw pointer that main deletes, while
// skipper and master point at characters taken from control's list and must not be used after
// that.
struct Demo {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    brntest::TempDir dir{"brn_bench_demo"};
    TGameControl* control = nullptr;
    TGCharacter* skipper = nullptr;
    TGCharacter* master = nullptr;
    // The pictures that do not move, loaded by the baseline itself.
    std::vector<std::pair<std::unique_ptr<TPictureIO>, wxPoint>> still;
    // The time handed to UpdateAt. It only grows and carries on from one benchmark to the next;
    // the first frame runs at 1016.
    uint64_t tick = 1000;
    bool ok = false;
};

// Builds the one Demo on the first call. The test is on harness, not ok, so a setup that failed
// part way is not tried again: later calls return the same object with ok still false, and the
// benchmarks skip themselves.
Demo& demo() {
    static Demo d;
    if (d.harness)
        return d;
    wxLog::loglevel = 0;
    d.harness = std::make_unique<brntest::GraphicsHarness>(wxSize(640, 480), wxSize(640, 480));
    if (!d.harness->Ok())
        return d;
    d.control = benchdemo::Start(d.dir, BRN_DEMO_DIR, benchdemo::QuayProject(BRN_DEMO_SOURCE));
    if (!d.control)
        return d;
    // Any TGCharacter not named Skipper becomes master; with several, the last one listed wins.
    for (TRuntimeCharacter* c : d.control->GetCharacters()) {
        auto* g = dynamic_cast<TGCharacter*>(c);
        if (g && g->object.GetName() == wxString("Skipper"))
            d.skipper = g;
        else if (g)
            d.master = g;
    }
    // The order is the drawing order, and directFrame relies on it: entry 0 is the background, and
    // the characters go in just before entry 1. The places must match the game's, or check counts
    // the shifted pixels as differing.
    for (const auto& [file, at] : std::vector<std::pair<const char*, wxPoint>>{{"pics/quay.svg", {0, 0}},
                                                                               {"pics/bar.svg", {0, 0}},
                                                                               {"pics/look_off.svg", {12, 8}},
                                                                               {"pics/use_on.svg", {96, 8}}}) {
        auto picture = std::make_unique<TPictureIO>();
        picture->SetPath(TCharHolder(wxString(file)));
        if (!picture->RefreshSprite(false)) {
            std::printf("%s does not load\n", file);
            return d;
        }
        d.still.emplace_back(std::move(picture), at);
    }
    d.ok = d.skipper && d.master;
    return d;
}

// From his start at x = 100 the Skipper is sent to 560; once he stands there, 560 is not below
// 300, so he is sent back to 100.
void keepWalking(Demo& d) { benchdemo::KeepWalking(d.skipper); }

void gameFrame(Demo& d, const std::function<void()>& beforeSwap = {}) {
    d.tick += kFrameMs;
    d.control->UpdateAt(d.tick);
    keepWalking(d);
    d.control->DrawFrame(true, [&] {
        if (beforeSwap)
            beforeSwap();
        // Waits until GL has carried out the frame's commands, so their cost falls into this
        // frame's time; directFrame does the same.
        glFinish();
    });
}

// The character's current frame where the game shows it.
void drawCharacter(TGCharacter* c) {
    // A character without an animation, or whose animation has no current sprite, is left out of
    // the picture.
    const RAnimation* ra = EE()->FGet<RAnimation>(c->GetEntity());
    TPictureIO* frame = ra && ra->animation ? ra->animation->GetCurrentSprite() : nullptr;
    if (!frame || !frame->RefreshSprite(false))
        return;
    const wxRect r = BasicEntity::GetCurrentSpriteRect(c->GetEntity());
    TMatrix3 m;
    m.Identity();
    graphics->Draw(frame->GetSpriteHandle(), m, float(r.x), float(r.y), float(frame->GetWidth()), 1.0f, 1.0f, false,
                   0xFFFFFF);
}

// Draws the state the last update left and does not move the game on, so the caller must call
// UpdateAt first if the characters are to change.
void directFrame(Demo& d, const std::function<void()>& beforeSwap = {}) {
    TGraphicsInterface& g = d.harness->G();
    g.BeforeDrawScene(true, 0);
    TMatrix3 m;
    m.Identity();
    for (size_t i = 0; i < d.still.size(); ++i) {
        if (i == 1) {
            // The characters stand on the scene, below the interface.
            drawCharacter(d.skipper);
            drawCharacter(d.master);
        }
        TPictureIO& p = *d.still[i].first;
        g.Draw(p.GetSpriteHandle(), m, float(d.still[i].second.x), float(d.still[i].second.y), float(p.GetWidth()),
               1.0f, 1.0f, false, 0xFFFFFF);
    }
    g.AfterDrawScene(false, true);
    // Runs before Swap, because GL leaves the back buffer's contents undefined after a swap.
    if (beforeSwap)
        beforeSwap();
    glFinish();
    g.Swap();
}

// g_same and g_differing mean something only once g_checked is set; until then main reports that
// the pictures were not compared.
bool g_checked = false, g_same = false;
double g_differing = 0;
int g_walked = 0;  // pixels the Skipper went during the checked frames

// One frame of each from the same state; the share of pixels that differ by
// more than a rasteriser's rounding.
void check(Demo& d) {
    const wxPoint from = d.skipper->object.GetPoint(TTCharacter::CharacterPosition);
    for (int i = 0; i < 30; ++i)
        gameFrame(d);
    const wxPoint to = d.skipper->object.GetPoint(TTCharacter::CharacterPosition);
    // Distance between the two end points, not the path walked: from (100, 400) to (160, 400)
    // gives 60, and a turn on the way would lower it.
    g_walked = std::abs(to.x - from.x) + std::abs(to.y - from.y);
    brntest::Image game, direct;
    // The game's frame must come first: it updates and then draws, and directFrame repeats that
    // state. The other way round, the pictures would be one tick apart.
    gameFrame(d, [&] { game = d.harness->Surface(); });
    directFrame(d, [&] { direct = d.harness->Surface(); });
    // An empty picture would also make the division below a division by zero.
    if (game.width != direct.width || game.height != direct.height || game.width == 0)
        return;
    int differing = 0;
    for (int y = 0; y < game.height; ++y)
        for (int x = 0; x < game.width; ++x)
            differing += brntest::Near(game.At(x, y), direct.At(x, y), 12) ? 0 : 1;
    g_differing = double(differing) / double(game.width * game.height);
    g_checked = true;
    // On a 640 by 480 picture, 307,200 pixels, up to 1,535 may differ.
    g_same = g_differing < 0.005;
}

void BM_DemoFrame(benchmark::State& state) {
    Demo& d = demo();
    if (!d.ok) {
        state.SkipWithError("no OpenGL context or the demo did not load");
        return;
    }
    // The library may call this function several times with growing iteration counts; the flag
    // keeps a finished comparison from running again, and it stays outside the timed loop.
    if (!g_checked)
        check(d);
    for (auto _ : state)
        gameFrame(d);
}
// MinTime becomes part of the reported name, "/min_time:2.000", which main looks up; change both
// together.
BENCHMARK(BM_DemoFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_DirectDraw(benchmark::State& state) {
    Demo& d = demo();
    if (!d.ok) {
        state.SkipWithError("no OpenGL context or the demo did not load");
        return;
    }
    // The Skipper walks on between the frames, as he does in the game's.
    for (auto _ : state) {
        // Updating the game is kept out of the measured time, so the baseline counts drawing
        // alone.
        state.PauseTiming();
        d.tick += kFrameMs;
        d.control->UpdateAt(d.tick);
        keepWalking(d);
        state.ResumeTiming();
        directFrame(d);
    }
}
BENCHMARK(BM_DirectDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nBaseline: the Quay, the interface bar, its two buttons and both characters' current frames drawn at "
                "the game's places through the graphics interface, one scene pass, then composed and presented; its "
                "picture %s the game's (%.2f%% of the pixels differ); the Skipper walked %d pixels in 30 frames.\n",
                g_checked ? (g_same ? "equals" : "DIFFERS FROM") : "was not compared with", g_differing * 100.0,
                g_walked);
    const double r = reporter.Ratio("BM_DemoFrame/min_time:2.000", "BM_DirectDraw/min_time:2.000");
    const double cpu = reporter.CpuRatio("BM_DemoFrame/min_time:2.000", "BM_DirectDraw/min_time:2.000");
    if (r > 0)
        std::printf("A frame of the Quay while the Skipper walks, updated and drawn by game control / drawn directly: "
                    "%.2f in wall time, %.2f in CPU time (goal: at most 1.5)\n",
                    r, cpu);
    benchmark::Shutdown();
    // The game and the pictures go before the harness, so the GL window still exists while they
    // are released.
    delete demo().control;
    demo().still.clear();
    demo().harness.reset();
    return 0;
}
