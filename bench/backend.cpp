// 10,000 textured sprites from one atlas per frame through the OpenGL backend
// (batched by texture and blend state the way the drawing front end does),
// against the same quads issued with raw GL as one glDrawElements call.
// Counters: "draw_calls_per_frame" (goal: one per texture and blend state)
// and "ratio", backend frame time / raw frame time. Needs an X display
// (`make bench` runs under xvfb-run without one).
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "base/wxlog.h"
#include "graphics/backends/graphicsOGL.h"
#include "backendquads.h"
#include "testutil/glwindow.h"

namespace {

constexpr int kSprites = 10000;
constexpr int kTarget = 512;
// The atlas holds 8 by 8 cells of 32 pixels.
constexpr int kAtlas = 256, kCell = 32;

using Sprite = benchquads::Quad;

// The window owns the GL context in which base's objects live, so base must be released before the
// window is reset. ok becomes true only after the whole setup has succeeded.
struct Scene {
    std::unique_ptr<brntest::GLWindow> window;
    benchquads::Baseline base;
    std::vector<Sprite> sprites;
    bool ok = false;
};

// Built on the first call. A failed window is kept as well, so later calls return the same scene
// without trying again, and callers have to test ok.
Scene& scene() {
    static Scene s;
    if (s.window)
        return s;
    wxLog::loglevel = 0;
    s.window = std::make_unique<brntest::GLWindow>(kTarget, kTarget);
    if (!s.window->Ok())
        return s;
    TGraphicsSubSystemGL* gl = s.window->backend.get();
    std::vector<unsigned char> texels(kAtlas * kAtlas * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<unsigned char>(i * 31);
    s.base.Create(gl, kTarget, texels, kAtlas, kSprites);
    s.base.target->Bind();
    // The fixed seed gives the same sprite list on every run.
    std::mt19937 rng(5);
    // The upper bound of 480 keeps a 32 pixel sprite inside the 512 pixel target.
    std::uniform_real_distribution<float> pos(0, kTarget - kCell);
    std::uniform_int_distribution<int> cell(0, kAtlas / kCell - 1);
    // Cell indices become texture coordinates: cell 3 gives 3 * 32 / 256 = 0.375.
    for (int i = 0; i < kSprites; ++i)
        s.sprites.push_back({pos(rng), pos(rng), cell(rng) * float(kCell) / kAtlas, cell(rng) * float(kCell) / kAtlas});
    s.ok = true;
    return s;
}

// Writes a column-major matrix that maps pixels to clip space with y pointing down: (0, 0) goes to
// (-1, 1), (256, 256) to (0, 0) and (512, 512) to (1, -1).
void ortho(float* m) {
    for (int i = 0; i < 16; ++i)
        m[i] = 0;
    m[0] = 2.0f / kTarget;
    m[5] = -2.0f / kTarget;
    m[10] = 1;
    m[12] = -1;
    m[13] = 1;
    m[15] = 1;
}

void appendQuad(std::vector<float>& v, const Sprite& s) {
    benchquads::AppendQuad(v, s, float(kCell), float(kCell) / kAtlas);
}

// What the front end does per sprite: collect while texture and blend state
// stay the same, draw when they change or the frame ends.
class SpriteBatch {
public:
    SpriteBatch(Scene& s) : m_scene(s), m_gl(s.window->backend.get()) { m_vertices.reserve(kSprites * 16); }
    // The flush must come before the new state is stored, because Flush draws the collected quads
    // with the stored texture and blend modes. For the first sprite the state differs too, but the
    // batch is still empty and nothing is drawn.
    void Add(const Sprite& sprite, TTexture* texture, eBlendMode src, eBlendMode dst) {
        if (texture != m_texture || src != m_src || dst != m_dst)
            Flush();
        m_texture = texture;
        m_src = src;
        m_dst = dst;
        appendQuad(m_vertices, sprite);
    }
    // An empty batch returns early and is not counted, so draws holds real draw calls only.
    void Flush() {
        if (m_vertices.empty())
            return;
        benchquads::DrawQuads(m_gl, m_scene.base.vertices.get(), m_scene.base.indices.get(), m_texture, m_src, m_dst,
                              m_vertices);
        ++draws;
        m_vertices.clear();
    }
    int draws = 0;

private:
    Scene& m_scene;
    TGraphicsSubSystemGL* m_gl;
    std::vector<float> m_vertices;
    TTexture* m_texture = nullptr;
    eBlendMode m_src = eBlendNone, m_dst = eBlendNone;
};

// Returns the frame's seconds and passes the draw count out through draws. Collecting the vertices
// is part of the measured time.
double backendFrame(Scene& s, int& draws) {
    auto start = std::chrono::steady_clock::now();
    float m[16];
    ortho(m);
    s.base.Begin(s.window->backend.get(), m);
    SpriteBatch batch(s);
    for (const Sprite& sprite : s.sprites)
        batch.Add(sprite, s.base.texture.get(), eBlendSrcAlpha, eBlendInvSrcAlpha);
    // The last batch has no state change after it, so it is drawn only by this call.
    batch.Flush();
    // Waits until the GPU is done, so the time includes the drawing and not just handing over the
    // commands.
    glFinish();
    draws = batch.draws;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The vertices arrive ready built, so assembling them is not in this time.
double rawFrame(Scene& s, const std::vector<float>& vertices) {
    auto start = std::chrono::steady_clock::now();
    float m[16];
    ortho(m);
    // The casts reach the raw GL ids behind the backend's objects, so both paths use the same
    // target, shader, texture and buffers.
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<TFramebufferGL*>(s.base.target.get())->fbo);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    benchquads::RawDrawQuads(static_cast<GLShader*>(s.base.shader.get())->program, m, s.base.texture.get(),
                             s.base.vertices.get(), s.base.indices.get(), vertices);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TexturedSpritesFromOneAtlas(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context (run under X or xvfb-run)");
        return;
    }
    std::vector<float> vertices;
    for (const Sprite& sprite : s.sprites)
        appendQuad(vertices, sprite);
    double backend = 0, raw = 0;
    int draws = 0;
    // Warm both paths up once (shader compile, first upload).
    backendFrame(s, draws);
    rawFrame(s, vertices);
    for (auto _ : state) {
        double b = backendFrame(s, draws);
        double r = rawFrame(s, vertices);
        backend += b;
        raw += r;
        // Only the backend frame is reported as the iteration time, which needs UseManualTime
        // below; the raw frame shows up in the counters.
        state.SetIterationTime(b);
    }
    state.counters["draw_calls_per_frame"] = draws;
    // The ratio is taken over the summed times, so longer frames weigh more than in a mean of
    // per-frame ratios.
    state.counters["ratio"] = raw > 0 ? backend / raw : 0;
    state.counters["backend_ms"] = 1000 * backend / static_cast<double>(state.iterations());
    state.counters["raw_ms"] = 1000 * raw / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TexturedSpritesFromOneAtlas)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf(
        "\n\"ratio\": backend frame time / raw GL frame time; \"draw_calls_per_frame\" (goal: one per texture\n"
        "  and blend state)\n"
        "baseline: the same 10,000 quads uploaded into one buffer and drawn with raw GL in one glDrawElements\n");
    // If the benchmark was filtered out, this call builds the scene first. The GL objects are
    // released while the window's context still exists, which static destruction after main would
    // come too late to arrange.
    Scene& s = scene();
    s.base.Release();
    s.window.reset();
    return 0;
}
