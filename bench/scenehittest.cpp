// The scene's hit test on every mouse move: TGScene::GetObject over 2,000
// objects with interaction areas, at 10,000 points, against a plain loop over
// arrays (inverse matrix, bounds, polygon, key) doing the same tests; both
// answer sums are checked equal before timing. The same test over 100 and
// 5,000 objects, on the same 2,000 x 2,000 scene and on scenes whose side
// grows with the root of the count (the same crowd per pixel), shows how
// it grows.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <random>
#include <vector>

#include "data/schema/polygons.h"
#include "fastest.h"
#include "graphics/mathtypes.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/scene/sceneGame.h"

namespace {

// Builds random diamond-shaped objects twice over, as entities under a scene and as flat records,
// and times picking the topmost one under a point both ways. The World constructor fills both
// forms from the same values, and world() hands out the one built for a given count. viaScene and
// viaArrays walk the same stored points and add up the entity ids they find. The main function
// resets the hub before the first world is made, compares the two sums for every world, and only
// then runs the benchmarks and prints ratios from the collected times.
constexpr int kObjects = 2000;
constexpr int kPoints = 10000;

// A scene whose entity is made here instead of by a game's scene change.
struct BenchScene : TGScene {
    void Adopt(int entity) { m_entity = entity; }
};

// One object as the plain loop sees it. The bounds and polygons are in the object's own space, so
// a point has to go through the inverse first. The polygon list is the same pointer the entity's
// interaction area was given; this record does not own it.
struct Plain {
    TMatrix3 inverse;
    wxRect bounds;
    TPolygonList* polygons = nullptr;
    float key = 0;
};

// Index i means the same object in plain and in entities, so both must be appended together. The
// generator has a fixed seed, which gives the same layout on every run.
struct World {
    BenchScene scene;
    std::vector<Plain> plain;
    std::vector<wxPoint> points;
    std::vector<int> entities;
    // Each world is a scene of its own in the one hub.
    explicit World(int objects, int side = 2000) {
        EEntityHub& hub = *EE();
        const int sceneEntity = static_cast<int>(hub.CreateEntity());
        scene.Adopt(sceneEntity);
        std::mt19937 rng(7);
        // The side must be at least 100 for the range to hold. A diamond may reach past the side
        // by up to 20: with side 2000, a corner at 1900 plus size 120 ends at 2020.
        std::uniform_int_distribution<int> pos(0, side - 100), size(20, 120);
        for (int i = 0; i < objects; ++i) {
            const int x = pos(rng), y = pos(rng), s = size(rng);
            // A diamond: the polygon test decides inside its bounds.
            std::vector<wxPoint> corners{{x + s / 2, y}, {x + s, y + s / 2}, {x + s / 2, y + s}, {x, y + s / 2}};
            auto* polygons = new TPolygonList;
            CreatePolygonsFromPointList(corners, *polygons);
            const wxRect bounds = GetBoundingBox(*polygons);
            TMatrix3 matrix;
            matrix.Identity();
            // Small whole shifts keep the inverses from all being the identity. Object 8 moves by
            // (1, 3), so scene point (101, 53) becomes (100, 50) in its own space.
            matrix.Translate(static_cast<float>(i % 7), static_cast<float>(i % 5));
            TMatrix3 inverse = matrix;
            inverse.Inverse();
            // The parent is set only around the creation and put back to -1 after it. The new
            // entity needs its EParent, because the order is written through it without a null
            // check.
            hub.SetParent(sceneEntity);
            const uint32_t e = hub.CreateEntity();
            hub.SetParent(-1);
            // 7919 shares no factor with 100, 2000 or 5000, so every object gets a different order
            // from 0 to objects - 1 and no ties arise. With 2000 objects, object 1 gets 1919 and
            // object 2 gets 1838.
            hub.FGet<EParent>(e)->order = static_cast<float>((i * 7919) % objects);
            hub.FAdd<RTransform>(e, matrix, inverse, false);
            hub.FAdd<EActive>(e);
            hub.FAdd<EInteractable>(e);
            hub.FAdd<EInteractionArea>(e, polygons, bounds);
            entities.push_back(static_cast<int>(e));
            plain.push_back(Plain{inverse, bounds, polygons, hub.FGet<EParent>(e)->order});
        }
        std::uniform_int_distribution<int> at(0, side);
        for (int i = 0; i < kPoints; ++i)
            points.emplace_back(at(rng), at(rng));
    }
};

// 100 and 5000: on the 2000 x 2000 scene; -100 and -5000: on the scene of
// the same crowd per pixel as 2000 objects on it.
World& world(int objects = kObjects) {
    // The first call builds all five worlds, whichever is asked for, so the hub holds 12,200
    // objects during every measurement. The check in main makes that call, which keeps the
    // building out of the timings.
    static World w(kObjects);
    static World few(100);
    static World many(5000);
    // The side comes to 447 for 100 objects and 3162 for 5000, both close to one object per 2000
    // square pixels.
    static World fewSpread(100, static_cast<int>(2000 * std::sqrt(100.0 / kObjects)));
    static World manySpread(5000, static_cast<int>(2000 * std::sqrt(5000.0 / kObjects)));
    switch (objects) {
    case 100: return few;
    case 5000: return many;
    case -100: return fewSpread;
    case -5000: return manySpread;
    default: return w;
    }
}

long long viaScene(int objects = kObjects) {
    World& w = world(objects);
    long long sum = 0;
    for (const wxPoint& p : w.points)
        sum += w.scene.GetObject(p);
    return sum;
}

long long viaArrays(int objects = kObjects) {
    World& w = world(objects);
    long long sum = 0;
    for (const wxPoint& p : w.points) {
        int best = -1;
        // Lies below the smallest order, 0, so the first object hit can win.
        float bestKey = -10000.0f;
        for (size_t i = 0; i < w.plain.size(); ++i) {
            const Plain& o = w.plain[i];
            // The cheapest test comes first: an object that cannot beat the current best skips the
            // matrix and polygon work.
            if (!(o.key > bestKey))
                continue;
            // The third component is 1 so that the matrix's translation applies to the point.
            const TVector3D v = TVector3D(static_cast<float>(p.x), static_cast<float>(p.y), 1.0f) * o.inverse;
            const wxPoint local(static_cast<int>(v.x), static_cast<int>(v.y));
            // Right and bottom edges are outside: x 100 with width 40 accepts 100 to 139.
            if (local.x < o.bounds.x || local.y < o.bounds.y || local.x >= o.bounds.x + o.bounds.width ||
                local.y >= o.bounds.y + o.bounds.height)
                continue;
            if (!IsPointInsidePolygon(local, *o.polygons))
                continue;
            best = w.entities[i];
            bestKey = o.key;
        }
        // A point that hits nothing adds -1, so misses count in the comparison too.
        sum += best;
    }
    return sum;
}

void BM_SceneGetObject(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(viaScene());
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PlainArrays(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(viaArrays());
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_SceneGetObjectAt(benchmark::State& state) {
    // The second argument picks the spread scene by turning the count negative: {100, 1} asks
    // world() for -100.
    const int objects = static_cast<int>(state.range(0)) * (state.range(1) ? -1 : 1);
    for (auto _ : state)
        benchmark::DoNotOptimize(viaScene(objects));
    state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK(BM_SceneGetObject)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_SceneGetObjectAt)
    ->Args({100, 0})
    ->Args({5000, 0})
    ->Args({100, 1})
    ->Args({5000, 1})
    ->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_PlainArrays)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    EE()->Reset();
    for (int objects : {kObjects, 100, 5000, -100, -5000}) {
        const long long a = viaScene(objects), b = viaArrays(objects);
        if (a != b) {
            std::printf("scene hit test and plain loop disagree over %d objects: %lld vs %lld\n", std::abs(objects), a,
                        b);
            return 1;
        }
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const double scene = reporter.times["BM_SceneGetObject/"], plain = reporter.times["BM_PlainArrays/"];
    // Times are in milliseconds per pass over all points, so 25 ms prints as 2500 ns per point.
    // The test also keeps a zero time out of the division.
    if (scene > 0 && plain > 0)
        std::printf("scene hit test: %.1f ns per point over %d objects, plain loop %.1f ns, ratio %.2fx (goal: at "
                    "most 1.5x)\n",
                    scene * 1e6 / kPoints, kObjects, plain * 1e6 / kPoints, scene / plain);
    for (int spread = 0; spread < 2; ++spread) {
        const std::string tail = spread ? "/1" : "/0";
        const double few = reporter.times["BM_SceneGetObjectAt/100" + tail];
        const double many = reporter.times["BM_SceneGetObjectAt/5000" + tail];
        if (few > 0 && many > 0)
            std::printf(
                "scene hit test at 5000 objects: %.1f ns per point, at 100 objects %.1f ns, ratio %.2fx (goal: "
                "at most 2x), %s\n",
                many * 1e6 / kPoints, few * 1e6 / kPoints, many / few,
                spread ? "the scene's side growing with the root of the count" : "both on the same 2000 x 2000 scene");
    }
    std::printf("baseline: a plain loop over arrays of inverse matrix, bounds, polygon list and order key doing the "
                "same tests\n  (bounds, then polygon, the strictly greatest key wins), answer sums checked equal\n");
    return 0;
}
