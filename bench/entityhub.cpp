// Entity hub against a plain array of structs: 100,000 entities with three
// components; one frame runs an update pass over all three and then iterates
// a two-component view. The counter "ratio" is hub time / array time per
// entity (goal: at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "player/components/entitySystem.h"
#include "fastest.h"

namespace {

constexpr int kEntities = 100000;

struct BPos {
    float x = 0, y = 0;
};
struct BVel {
    float dx = 1, dy = 0.5f;
};
struct BFade {
    float alpha = 0, target = 1, step = 0.001f;
};

struct Plain {
    BPos pos;
    BVel vel;
    BFade fade;
};

inline void Advance(BPos& p, const BVel& v, BFade& f) {
    p.x += v.dx * 0.016f;
    p.y += v.dy * 0.016f;
    if (f.alpha < f.target) f.alpha += f.step;
}

void BM_Hub(benchmark::State& state) {
    EEntityHub& hub = *EE();
    hub.Reset();
    std::vector<uint32_t> ids;
    for (int i = 0; i < kEntities; ++i) {
        const uint32_t e = hub.CreateEntity();
        hub.FAdd<BPos>(e);
        hub.FAdd<BVel>(e);
        hub.FAdd<BFade>(e);
    }
    auto& pos = hub.assure<BPos>();
    auto& vel = hub.assure<BVel>();
    auto& fade = hub.assure<BFade>();
    for (auto _ : state) {
        // Update pass: every entity with its three components.
        const auto& ents = pos.Entities();
        for (size_t i = 0; i < ents.size(); ++i) {
            const uint32_t e = ents[i];
            BVel* v = vel.TryGet(e);
            BFade* f = fade.TryGet(e);
            if (v && f) Advance(pos.At(i), *v, *f);
        }
        // Two-component view.
        float sum = 0;
        hub.View<BPos, BVel>([&](uint32_t, BPos& p, BVel& v) { sum += p.x * v.dx; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    hub.Reset();
}

void BM_ArrayOfStructs(benchmark::State& state) {
    std::vector<Plain> items(kEntities);
    for (auto _ : state) {
        for (Plain& p : items) Advance(p.pos, p.vel, p.fade);
        float sum = 0;
        for (Plain& p : items) sum += p.pos.x * p.vel.dx;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(BM_Hub)->Unit(benchmark::kMicrosecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ArrayOfStructs)->Unit(benchmark::kMicrosecond) BENCH_FASTEST_OF_FIVE;

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchfastest::FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double hub = reporter.times["BM_Hub/"], plain = reporter.times["BM_ArrayOfStructs/"];
    if (hub > 0 && plain > 0)
        std::printf("entity hub per entity: %.2f ns, array of structs: %.2f ns, ratio %.2fx (goal: at most 3x)\n",
                    hub * 1000.0 / kEntities, plain * 1000.0 / kEntities, hub / plain);
    return 0;
}
