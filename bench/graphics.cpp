// One frame of the drawing front end: 2,000 sprites (batched), 200 lines
// (batched) and 50 polygon outlines (tessellated), composed into the window,
// beside the backend drawing the same 2,000 quads in one call (the backend
// benchmark's batching). Counters: "frame_ms", "draw_calls_per_frame",
// "ratio" (front end frame / backend quads; goal at most 1.5) and
// "ratio_sprites_only" (the same frame without lines and polygons). The
// fastest of the measured frames counts for each side. Needs an X display
// (`make bench` runs under xvfb-run without one).
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "backendquads.h"
#include "base/wxlog.h"
#include "graphics/backends/graphicsOGL.h"
#include "graphics/graphics.h"
#include "testutil/glwindow.h"

namespace {

// One lazily built Bench holds the window, a counting OpenGL backend, the front end on top of it
// and a fixed random scene. frontFrame and backendFrame each draw that scene's sprites and return
// the seconds up to the end of glFinish; the benchmark alternates them, so both sides meet the
// same machine conditions, and keeps the minimum of each. The globals g_subSys and graphics point
// into the Bench while it lives, which is why main takes it apart by hand in a fixed order.
constexpr int kSurface = 512;
constexpr int kSprites = 2000, kLines = 200, kPolygons = 50;
constexpr int kCell = 32;

// Counts the draw calls that reach OpenGL.
class CountingGL : public TGraphicsSubSystemGL {
public:
    // The base class is named in the forwarding call because a plain call would come back to this
    // override and recurse without end.
    void DrawArraysTriangles(int first, int count) override {
        ++draws;
        TGraphicsSubSystemGL::DrawArraysTriangles(first, count);
    }
    void DrawArraysLines(int first, int count) override {
        ++draws;
        TGraphicsSubSystemGL::DrawArraysLines(first, count);
    }
    void DrawIndexedTriangles(int first, int count) override {
        ++draws;
        TGraphicsSubSystemGL::DrawIndexedTriangles(first, count);
    }
    // Runs on for the life of the object and is not reset; a frame's count is the difference
    // between two readings.
    int draws = 0;
};

struct Bench {
    std::unique_ptr<brntest::GLWindow> window;
    std::unique_ptr<CountingGL> gl;
    std::unique_ptr<TGraphicsInterface> front;
    // A plain pointer that nothing here frees by itself: main hands it to DeleteSprite while the
    // front end still exists.
    TSpriteHandle* sprite = nullptr;
    std::vector<benchquads::Quad> sprites;
    std::vector<std::pair<wxPoint, wxPoint>> lines;
    std::vector<std::vector<wxPoint>> polygons;
    benchquads::Baseline base;
    // Set only at the very end of the set-up, so an early return leaves it false and the benchmark
    // skips.
    bool ok = false;
};

Bench& bench() {
    static Bench b;
    // The window's presence marks the set-up as tried. After a failure later calls return the same
    // half-filled Bench with ok false and do not try again.
    if (b.window)
        return b;
    wxLog::loglevel = 0;
    b.window = std::make_unique<brntest::GLWindow>(kSurface, kSurface);
    if (!b.window->Ok())
        return b;
    b.gl = std::make_unique<CountingGL>();
    b.gl->SetWindow(b.window->Window());
    b.gl->Resize(kSurface, kSurface, false);
    g_subSys = b.gl.get();
    b.front = std::make_unique<TGraphicsInterface>(false, 1);
    graphics = b.front.get();
    wxSize render(kSurface, kSurface);
    wxRect viewport;
    if (!b.front->Init(wxSize(kSurface, kSurface), render, viewport))
        return b;
    std::vector<unsigned char> px(size_t(kCell) * kCell * 4);
    // The | 3 applies after the product and sets the two low bits, so no byte is zero: i = 8 gives
    // 248 | 3 = 251, and i = 9 gives 279, which is stored as 23.
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<unsigned char>(i * 31 | 3);
    b.front->CreateSprite(&b.sprite, px.data(), kCell, kCell, 4, kCell * 4, true);

    // A fixed seed gives the same scene on every run, so results can be compared between runs.
    std::mt19937 rng(5);
    // The upper bound is 512 - 32 = 480, which keeps a whole sprite inside the surface.
    std::uniform_real_distribution<float> pos(0, kSurface - kCell);
    std::uniform_int_distribution<int> ipos(0, kSurface - 1);
    for (int i = 0; i < kSprites; ++i)
        b.sprites.push_back({pos(rng), pos(rng), 0, 0});
    for (int i = 0; i < kLines; ++i)
        b.lines.push_back({wxPoint(ipos(rng), ipos(rng)), wxPoint(ipos(rng), ipos(rng))});
    // Centres may lie anywhere on the surface, so outlines can cross its edge: a centre at x = 500
    // has its first corner at 530.
    for (int i = 0; i < kPolygons; ++i) {
        std::vector<wxPoint> p;
        const int cx = ipos(rng), cy = ipos(rng);
        // Pentagons of radius 30.
        for (int k = 0; k < 5; ++k)
            p.push_back(wxPoint(cx + int(30 * std::cos(k * 1.2566)), cy + int(30 * std::sin(k * 1.2566))));
        b.polygons.push_back(p);
    }

    // The baseline: the same quads through the backend into a target.
    b.base.Create(b.gl.get(), kSurface, px, kCell, kSprites);
    b.ok = b.sprite && !b.sprite->parts.empty();
    return b;
}

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Returns the seconds for one frame and leaves its number of draw calls in draws; with everything
// false it stops after the sprite batch.
double frontFrame(Bench& b, bool everything, int& draws) {
    TGraphicsInterface& g = *b.front;
    const unsigned int white = 0xFFFFFF;
    TMatrix3 identity;
    identity.Identity();
    const int before = b.gl->draws;
    auto start = std::chrono::steady_clock::now();
    g.BeforeDrawScene(true, 0);
    g.BeginBatch();
    for (const benchquads::Quad& s : b.sprites)
        g.Draw(b.sprite, identity, wxRect(0, 0, kCell, kCell), FloatRect{s.x, s.y, float(kCell), float(kCell)}, 1,
               false, white);
    g.FinishBatch();
    if (everything) {
        g.BeginBatch();
        for (const auto& [a, c] : b.lines)
            g.DrawLine(a, c, 0x00FFFF, 1);
        g.FinishBatch();
        for (const std::vector<wxPoint>& p : b.polygons)
            g.DrawPolygon(p, 0xFF00FF, 1);
    }
    g.AfterDrawScene(false, true);
    // Waits until OpenGL has carried out the commands; without it the clock would stop when they
    // were merely queued.
    glFinish();
    const double t = seconds(start);
    draws = b.gl->draws - before;
    // Presenting the frame comes after the clock has been read, so it is not part of the result.
    g.Swap();
    return t;
}

double backendFrame(Bench& b) {
    auto start = std::chrono::steady_clock::now();
    TMatrix4 m = createOrtho2D(0, kSurface, kSurface, 0);
    b.base.Begin(b.gl.get(), m.m);
    std::vector<float> quads;
    // Room for 2,000 x 16 = 32,000 floats at once; filling the list is part of the measured time,
    // as batching is for the front end.
    quads.reserve(size_t(kSprites) * 16);
    for (const benchquads::Quad& s : b.sprites)
        benchquads::AppendQuad(quads, s, float(kCell), 1.0f);
    benchquads::DrawQuads(b.gl.get(), b.base.vertices.get(), b.base.indices.get(), b.base.texture.get(), eBlendSrcAlpha,
                          eBlendInvSrcAlpha, quads);
    glFinish();
    const double t = seconds(start);
    // Done after the timing, so that the next front end frame does not start with the baseline's
    // target still bound.
    b.gl->BindBackbuffer();
    return t;
}

void BM_FrontEndFrame(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no OpenGL context (run under X or xvfb-run)");
        return;
    }
    int draws = 0, spriteDraws = 0;
    // Warm-up: shaders, first uploads, the tessellator's buffers.
    frontFrame(b, true, draws);
    frontFrame(b, false, spriteDraws);
    backendFrame(b);
    // Start values far above any real frame time, so the first measured frame replaces them.
    double front = 1e9, spritesOnly = 1e9, backend = 1e9, frontSum = 0;
    for (auto _ : state) {
        const double f = frontFrame(b, true, draws);
        const double s = frontFrame(b, false, spriteDraws);
        const double q = backendFrame(b);
        front = std::min(front, f);
        spritesOnly = std::min(spritesOnly, s);
        backend = std::min(backend, q);
        frontSum += f;
        // Each iteration draws three frames, but only the full front end frame is given to the
        // library as its time.
        state.SetIterationTime(f);
    }
    state.counters["frame_ms"] = 1000 * front;
    state.counters["mean_frame_ms"] = 1000 * frontSum / double(state.iterations());
    state.counters["backend_quads_ms"] = 1000 * backend;
    // The count of the last frame alone, not a sum over the iterations.
    state.counters["draw_calls_per_frame"] = draws;
    state.counters["draw_calls_sprites_only"] = spriteDraws;
    // A front end at 3 ms beside a backend at 2 ms gives 1.5; a zero backend time gives 0 instead
    // of a division by zero.
    state.counters["ratio"] = backend > 0 ? front / backend : 0;
    state.counters["ratio_sprites_only"] = backend > 0 ? spritesOnly / backend : 0;
}
BENCHMARK(BM_FrontEndFrame)->UseManualTime()->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "\n\"ratio\": front end frame / backend quads (goal: at most 1.5)\n"
        "baseline: the OpenGL backend drawing the same 2,000 sprite quads from one buffer in one draw call (the\n"
        "  backend benchmark's batching), without the front end's lines, polygons and composition\n");
    // Normally the Bench the benchmark used; if a filter kept the benchmark from running, this
    // call builds it first.
    Bench& b = bench();
    if (b.front && b.sprite)
        b.front->DeleteSprite(b.sprite);
    // OpenGL objects have to go while their context exists, so the baseline, the front end and the
    // counting backend are released before the window.
    b.base.Release();
    b.front.reset();
    graphics = nullptr;
    // The counting backend is about to be destroyed, so the global goes back to the window's own
    // one, or to null if there is no working window.
    g_subSys = b.window && b.window->Ok() ? b.window->backend.get() : nullptr;
    b.gl.reset();
    b.window.reset();
    return 0;
}
