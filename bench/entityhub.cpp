// Entity hub against a plain array of structs: 100,000 entities under one
// root with three components (transform, colour, running fade); one frame
// runs the system update pass (parent sort, transforms from the parent,
// fades) and then iterates a two-component view. The array of structs does
// the same work: it sorts its elements by the same key, copies the parent's
// matrices, advances the fades and sums over two fields. The counter "ratio"
// is hub time / array time per entity (goal: at most 3).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "player/components/components.h"
#include "player/components/physicsSystem.h"
#include "player/components/renderComponents.h"
#include "fastest.h"

namespace {

constexpr int kEntities = 100000;
constexpr int kFrameMs = 16;

struct Plain {
    EParent parent;
    RTransform transform;
    RColor colour;
    RToDestAlpha fade;
};

void Fade(RToDestAlpha& f, RColor& c) {
    f.elapsed += kFrameMs;
    if (f.elapsed > f.duration)
        f.elapsed = 0;  // both sides keep fading
    c.alpha =
        static_cast<float>(f.elapsed) / static_cast<float>(f.duration) * (f.targetAlpha - f.startAlpha) + f.startAlpha;
}

void BM_Hub(benchmark::State& state) {
    EEntityHub& hub = *EE();
    hub.Reset();
    InitSystems();
    const uint32_t root = hub.CreateEntity();
    hub.FAdd<RTransform>(root)->matrix.Translate(3, 4);
    hub.SetParent(int(root));
    for (int i = 0; i < kEntities; ++i) {
        const uint32_t e = hub.CreateEntity();
        hub.FGet<EParent>(e)->order = static_cast<float>((i * 7919) % kEntities);
        hub.FAdd<RTransform>(e);
        hub.FAdd<RColor>(e);
        // Long enough that no fade ends while the benchmark runs.
        hub.FAdd<RToDestAlpha>(e, 0.0f, 1.0f, 1 << 30, 0);
    }
    hub.SetParent(-1);
    for (auto _ : state) {
        UpdateSystems(kFrameMs, wxPoint(0, 0));
        float sum = 0;
        hub.View<RTransform, RColor>([&](uint32_t, RTransform& t, RColor& c) { sum += t.matrix.m[6] * c.alpha; });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
    hub.Reset();
}

void BM_ArrayOfStructs(benchmark::State& state) {
    std::vector<Plain> items(kEntities + 1);
    items[0].transform.matrix.Translate(3, 4);
    items[0].parent = EParent{-1, 0, -1.0f};
    for (int i = 1; i <= kEntities; ++i) {
        items[i].parent = EParent{0, 1, static_cast<float>((i * 7919) % kEntities)};
        items[i].fade = RToDestAlpha{0.0f, 1.0f, 1 << 30, 0};
    }
    std::vector<uint32_t> order(items.size());
    for (auto _ : state) {
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
            const EParent &x = items[a].parent, &y = items[b].parent;
            if (x.depth != y.depth)
                return x.depth < y.depth;
            if (x.parent != y.parent)
                return x.parent < y.parent;
            return x.order < y.order;
        });
        std::vector<Plain> sorted;
        sorted.reserve(items.size());
        for (uint32_t i : order)
            sorted.push_back(items[i]);
        items.swap(sorted);
        for (Plain& p : items) {
            if (p.parent.parent < 0)
                continue;
            p.transform.matrix = items[0].transform.matrix;
            p.transform.inverse = items[0].transform.inverse;
        }
        for (size_t i = items.size(); i-- > 0;)
            Fade(items[i].fade, items[i].colour);
        float sum = 0;
        for (Plain& p : items)
            sum += p.transform.matrix.m[6] * p.colour.alpha;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntities);
}

BENCHMARK(BM_Hub)->Unit(benchmark::kMicrosecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_ArrayOfStructs)->Unit(benchmark::kMicrosecond) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchfastest::FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double hub = reporter.times["BM_Hub/"], plain = reporter.times["BM_ArrayOfStructs/"];
    if (hub > 0 && plain > 0)
        std::printf("entity hub per entity: %.2f ns, array of structs: %.2f ns, ratio %.2fx (goal: at most 3x)\n",
                    hub * 1000.0 / kEntities, plain * 1000.0 / kEntities, hub / plain);
    std::printf("baseline: a vector of structs doing the same frame: sorted by the same key, parent matrices copied,\n"
                "  fades advanced, then a sum over two fields\n");
    return 0;
}
