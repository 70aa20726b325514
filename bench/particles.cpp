// 100,000 particles per frame, updated and drawn through the OpenGL backend:
// as 100 systems of 1,000 (the usual shape of a scene) and as one system of
// 100,000. The baseline uploads the same number of ready-made quads and draws
// them with the particle shader in the same batches, without simulating or
// building vertices. Prints the time per particle, the draw calls per frame
// (goal: one per system of up to 1,000 particles) and the ratio to the
// baseline. Needs an X display (`make bench` runs under xvfb-run without one).
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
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

void BM_UpdateAndDraw(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    auto& list = systems(static_cast<int>(state.range(0)));
    TMatrix3 identity;
    identity.Identity();
    int calls = 0;
    int alive = 0;
    // One frame first: the shader compiles and the index list grows outside the timing.
    graphics->BeforeDrawScene(true, 0);
    for (auto& p : list)
        p->Draw(identity, 1.0f);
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
    state.counters["ns_per_particle"] =
        benchmark::Counter(double(state.iterations()) * alive, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateAndDraw)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond);

// The same quads, prepared once, uploaded and drawn in batches of 1,000.
void BM_Baseline(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    TShader* shader = g_subSys->CreateShader();
    shader->Compile("particleHaduken.bin");
    // Quads of the same sizes in the same places as the systems' particles.
    std::vector<float> vertices(size_t(kParticles) * 4 * 9);
    uint32_t seed = 7;
    auto rnd = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < kParticles; ++i) {
        const int system = i / 1000;
        const float cx = float(40 + (system % 10) * 48) + (rnd() - 0.5f) * 60;
        const float cy = float(40 + (system / 10) * 48) + (rnd() - 0.5f) * 60;
        const float half = 1 + rnd() * 2;
        const float corners[4][4] = {{cx - half, cy - half, 0, 0}, {cx + half, cy - half, 1, 0},
                                     {cx + half, cy + half, 1, 1}, {cx - half, cy + half, 0, 1}};
        for (int c = 0; c < 4; ++c) {
            float* v = &vertices[(size_t(i) * 4 + size_t(c)) * 9];
            std::memcpy(v, corners[c], 16);
            std::memset(&v[4], 0x60, 4);  // the colour bytes
            v[5] = cx;
            v[6] = cy;
            v[7] = 0;
            v[8] = 1;
        }
    }
    TMatrix3 identity;
    identity.Identity();
    const char* names[6] = {"position", "uv", "color", "center", "rotation", "scale"};
    const int components[6] = {2, 2, 4, 2, 1, 1};
    const int offsets[6] = {0, 8, 16, 20, 28, 32};
    const int kinds[6] = {4, 4, 1, 4, 4, 4};
    for (auto _ : state) {
        graphics->BeforeDrawScene(true, 0);
        shader->Use();
        shader->SetMat4("mvp_mat", identity.ExpandTo4() * graphics->projection);
        shader->SetInt("texel", 0);
        for (int first = 0; first < kParticles; first += ParticleContainer::kQuadsPerBatch) {
            TBuffer* b = graphics->GetDrawBuffer();
            b->Update(ParticleContainer::kQuadsPerBatch * 4 * 36, &vertices[size_t(first) * 4 * 9]);
            b->Bind();
            for (int a = 0; a < 6; ++a)
                g_subSys->SetupArray(shader->GetAttrib(names[a]), components[a], 36, offsets[a], kinds[a]);
            g_subSys->SetBlendMode(eBlendOne, eBlendOne, eBlendNone, eBlendNone);
            graphics->BindIndizesBuffer(ParticleContainer::kQuadsPerBatch);
            g_subSys->DrawIndexedTriangles(0, ParticleContainer::kQuadsPerBatch * 6);
        }
        glFinish();
    }
    delete shader;
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n100,000 particles per frame, update and draw / upload and draw of ready quads:\n");
    for (const char* name : {"BM_UpdateAndDraw/100", "BM_UpdateAndDraw/1"}) {
        const double r = reporter.Ratio(name, "BM_Baseline");
        if (r > 0)
            std::printf("  %-22s %8.2f  (%.1f ns per particle)\n", name, r,
                        reporter.times[name] * 1e6 / kParticles);
    }
    benchmark::Shutdown();
    systems(1).clear();
    systems(100).clear();
    ReleaseParticleDrawResources();
    scene().harness.reset();
    return 0;
}
