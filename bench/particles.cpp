// 100,000 particles per frame, updated and drawn through the OpenGL backend:
// as 100 systems of 1,000 (the usual shape of a scene) and as one system of
// 100,000. The baseline is a lower bound: the very quads the systems built
// (their vertex bytes, taken once) uploaded and drawn with the particle
// shader in one draw, without simulating or building vertices; its picture
// is checked equal to the systems'. Prints the time per particle, the draw
// calls per frame (goal: one per system) and the ratio to the baseline.
// Needs an X display (`make bench` runs under xvfb-run without one).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "graphics/graphics.h"
#include "media/particleSystem.h"
#include "ratioreporter.h"
#include "testutil/graphicsharness.h"

namespace {

constexpr int kParticles = 100000;
constexpr int kSide = 512;

uint64_t g_ticks = 1000;
std::map<std::string, int> g_drawCalls;
uint64_t benchClock() { return g_ticks; }

struct Scene {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    bool ok = false;
};

Scene& scene() {
    static Scene s;
    if (s.harness)
        return s;
    wxLog::loglevel = 0;
    SetParticleClock(benchClock);
    s.harness = std::make_unique<brntest::GraphicsHarness>(wxSize(kSide, kSide), wxSize(kSide, kSide));
    s.ok = s.harness->Ok();
    return s;
}

std::unique_ptr<ParticleContainer> makeSystem(int count, float x, float y) {
    auto s = std::make_unique<ParticleContainer>();
    s->creationRate = count;
    s->maximum = count;
    s->SetEmitter("box", "", false);
    Emitter& e = *s->emitter;
    e.centerX = x;
    e.centerY = y;
    e.sizeX = 60;
    e.sizeY = 60;
    e.duration = 2;
    e.numberOfEmitted.ParseFloatArray({0, static_cast<float>(count)});
    e.life.ParseFloatArray({0, 1000, 0, 2000});
    e.size.ParseFloatArray({0, 2, 0, 6});
    e.visibility.ParseFloatArray({0, 0.2f, 0, 0.6f});
    e.velocity.ParseFloatArray({0, 0.1f, 0, 0.3f});
    e.emissionDirection.ParseFloatArray({0, 0, 0, 6.28f});
    e.spin.ParseFloatArray({0, -0.05f, 0, 0.05f});
    e.weight.ParseFloatArray({0, 0.01f, 0, 0.02f});
    e.velocityOverLife.ParseFloatArray({0, 1, 1, 0.5f});
    e.sizeOverLife.ParseFloatArray({0, 0.5f, 1, 1});
    e.spinOverLife.ParseFloatArray({0, 1});
    e.weightOverLife.ParseFloatArray({0, 1});
    e.visibilityOverLife.ParseFloatArray({0, 0, 0.1f, 1, 1, 0});
    e.colorOverLife.ParseFloatArray({0, 0x2040FF, 1, 0xFF4020});
    s->frames.emplace_back();
    // Fill the pool.
    g_ticks += 16;
    s->Update();
    return s;
}

// The frame's systems: `systems` of kParticles / systems particles each.
std::vector<std::unique_ptr<ParticleContainer>>& systems(int count) {
    static std::vector<std::unique_ptr<ParticleContainer>> made[2];
    auto& list = made[count == 1 ? 0 : 1];
    if (list.empty())
        for (int i = 0; i < count; ++i)
            list.push_back(makeSystem(kParticles / count, float(40 + (i % 10) * 48), float(40 + (i / 10) * 48)));
    return list;
}

using SystemList = std::vector<std::unique_ptr<ParticleContainer>>;

TMatrix3 identityMatrix() {
    TMatrix3 m;
    m.Identity();
    return m;
}

// The systems of the benchmark's argument, drawn once as they are (the
// shader compiles and the index list grows outside the timing); null (the
// benchmark skipped) without an OpenGL context.
SystemList* drawnSystemsOrSkip(benchmark::State& state) {
    if (!scene().ok) {
        state.SkipWithError("no OpenGL context");
        return nullptr;
    }
    SystemList& list = systems(static_cast<int>(state.range(0)));
    graphics->BeforeDrawScene(true, 0);
    for (auto& p : list)
        p->Draw(identityMatrix(), 1.0f);
    return &list;
}

void BM_UpdateAndDraw(benchmark::State& state) {
    SystemList* drawn = drawnSystemsOrSkip(state);
    if (!drawn)
        return;
    SystemList& list = *drawn;
    const TMatrix3 identity = identityMatrix();
    int calls = 0;
    int alive = 0;
    glFinish();
    for (auto _ : state) {
        graphics->BeforeDrawScene(true, 0);
        g_ticks += 16;
        calls = 0;
        alive = 0;
        for (auto& p : list) {
            p->Update();
            p->Draw(identity, 1.0f);
            calls += p->lastDrawCalls;
            alive += p->alive;
        }
        glFinish();
    }
    state.counters["draw_calls_per_frame"] = calls;
    state.counters["particles"] = alive;
    g_drawCalls["BM_UpdateAndDraw/" + std::to_string(state.range(0))] = calls;
    state.counters["ns_per_particle"] =
        benchmark::Counter(double(state.iterations()) * alive, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateAndDraw)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond);

// The quads every system of the list built in its last draw, one after another.
std::vector<unsigned char> drawnQuads(const std::vector<std::unique_ptr<ParticleContainer>>& list, size_t& quads) {
    std::vector<unsigned char> all;
    quads = 0;
    for (const auto& p : list) {
        const size_t bytes = p->lastQuads * 4 * ParticleContainer::kVertexBytes;
        all.insert(all.end(), p->DrawnVertices().begin(), p->DrawnVertices().begin() + std::ptrdiff_t(bytes));
        quads += p->lastQuads;
    }
    return all;
}

TShader* g_baselineShader = nullptr;

// Ready quads in one upload and one draw, with the state the systems set.
void drawReady(const std::vector<unsigned char>& vertices, size_t quads) {
    if (!g_baselineShader) {
        g_baselineShader = g_subSys->CreateShader();
        g_baselineShader->Compile("particleHaduken.bin");
    }
    TShader* shader = g_baselineShader;
    const char* names[6] = {"position", "uv", "color", "center", "rotation", "scale"};
    const int components[6] = {2, 2, 4, 2, 1, 1};
    const int offsets[6] = {0, 8, 16, 20, 28, 32};
    const int kinds[6] = {4, 4, 1, 4, 4, 4};
    shader->Use();
    shader->SetMat4("mvp_mat", identityMatrix().ExpandTo4() * graphics->projection);
    shader->SetInt("texel", 0);
    TBuffer* b = graphics->GetDrawBuffer();
    b->Update(int(vertices.size()), const_cast<unsigned char*>(vertices.data()));
    b->Bind();
    for (int a = 0; a < 6; ++a)
        g_subSys->SetupArray(shader->GetAttrib(names[a]), components[a], 36, offsets[a], kinds[a]);
    g_subSys->SetBlendMode(eBlendOne, eBlendOne, eBlendNone, eBlendNone);
    graphics->BindIndizesBuffer(static_cast<unsigned long>(quads));
    g_subSys->DrawIndexedTriangles(0, int(quads * 6));
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
}

std::vector<unsigned char> scenePixels() {
    TFramebuffer* target = graphics->GetFramebuffer();
    std::vector<unsigned char> pixels(size_t(kSide) * kSide * 4);
    target->Read(pixels.data());
    return pixels;
}

// Whether the ready quads give the very picture the systems drew.
bool g_checked = false, g_same = false;

void BM_Baseline(benchmark::State& state) {
    SystemList* drawnList = drawnSystemsOrSkip(state);
    if (!drawnList)
        return;
    SystemList& list = *drawnList;
    const std::vector<unsigned char> drawn = scenePixels();
    size_t quads = 0;
    const std::vector<unsigned char> vertices = drawnQuads(list, quads);
    graphics->BeforeDrawScene(true, 0);
    drawReady(vertices, quads);
    g_same = scenePixels() == drawn && (!g_checked || g_same);
    g_checked = true;
    for (auto _ : state) {
        graphics->BeforeDrawScene(true, 0);
        drawReady(vertices, quads);
        glFinish();
    }
    state.counters["draw_calls_per_frame"] = 1;
    state.counters["particles"] = double(quads);
}
BENCHMARK(BM_Baseline)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nBaseline: the quads the systems built in a frame, uploaded and drawn in one draw call with the "
                "particle shader (no simulation); its picture %s the systems' picture.\n",
                g_checked ? (g_same ? "equals" : "DIFFERS FROM") : "was not compared with");
    std::printf("100,000 particles per frame, update and draw / upload and one draw of the same quads:\n");
    for (const char* arg : {"100", "1"}) {
        const std::string name = std::string("BM_UpdateAndDraw/") + arg;
        const double r = reporter.Ratio(name.c_str(), (std::string("BM_Baseline/") + arg).c_str());
        if (r > 0)
            std::printf("  %-3s system(s) %8.2f  (%.1f ns per particle, %d draw calls per frame; goal: one per system)\n",
                        arg, r, reporter.times[name] * 1e6 / kParticles, g_drawCalls[name]);
    }
    benchmark::Shutdown();
    systems(1).clear();
    systems(100).clear();
    delete g_baselineShader;
    ReleaseParticleDrawResources();
    scene().harness.reset();
    return 0;
}
