// The interface's hit test on every mouse move over it: TGInterface::GetObject
// on an interface of 60 rotated and scaled buttons with polygons (20 of them
// item placeholders showing items) in a hub that also holds 2,000 scene
// entities, at 10,000 points, against a plain loop over arrays of the same
// inverse matrices, bounds and polygons keeping the last hit (a placeholder
// hit answering with its item); both answer sums are checked equal first.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "data/schema/brennacgame.h"
#include "data/schema/interface.h"
#include "data/schema/polygons.h"
#include "data/typegroup.h"
#include "fastest.h"
#include "graphics/mathtypes.h"
#include "player/interface/button.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/components/renderComponents.h"
#include "player/interface/interfaceGame.h"
#include "player/interface/item.h"

namespace {

// The buttons fill a grid of 10 columns and 6 rows, and every third one is a placeholder, so
// kPlaceholders has to stay a third of kButtons.
constexpr int kButtons = 60;
constexpr int kPlaceholders = 20;
constexpr int kSceneEntities = 2000;
constexpr int kPoints = 10000;

// What the plain loop needs to know of one button. The matrix and the bounds are copies, but
// polygons points at the list of the button's interaction area, so a Plain is usable only while
// that list exists.
struct Plain {
    TMatrix3 inverse;
    wxRect bounds;
    const TPolygonList* polygons = nullptr;
    bool placeholder = false;
    int entity = -1;
};

// The scene, the interface and the arrays taken from it, built once in the constructor. The steps
// depend on each other: the hub is emptied, the entities and buttons are made, the items and
// transforms are updated, and only then are the arrays copied.
struct World {
    TBrennacGame game;
    std::unique_ptr<TGInterface> iface;
    std::vector<Plain> plain;  // in the hit test's walk order
    std::vector<wxPoint> points;
    std::vector<int> items;
    int scroll = 0;
    World() {
        EEntityHub& hub = *EE();
        // The hub is reached through EE() and not owned by World, so it is emptied before the
        // first entity is made.
        hub.Reset();
        // The scene's entities come first in the hub.
        const uint32_t scene = hub.CreateEntity();
        for (int i = 0; i < kSceneEntities; ++i) {
            // The parent is set just for the one CreateEntity call and put back to -1, so that
            // entities made later do not end up under the scene.
            hub.SetParent(static_cast<int>(scene));
            const uint32_t e = hub.CreateEntity();
            hub.SetParent(-1);
            hub.FAdd<RTransform>(e);
            hub.FAdd<EActive>(e);
            hub.FAdd<EInteractionArea>(e, new TPolygonList, wxRect(0, 0, 10, 10));
        }
        TBrnObjRef data = game.CreateObject(eInterfaces, TBrnObjRef(), -1, true);
        // The fixed seed gives the same rotations, scales and points in each run, which keeps
        // results comparable.
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> turn(-0.3f, 0.3f), scale(0.8f, 1.2f);
        for (int i = 0; i < kButtons; ++i) {
            TBrnObjRef b = game.CreateObject(eButtons, data, TTInterface::InterfaceButtons, true);
            // Every third button is a placeholder; a 10 x 6 grid of diamonds.
            b.SetValue(TTButton::ButtonType, i % 3 == 0 ? 0 : 5, eSendNever);
            // Button 23, for example, is in column 3 and row 2, so x = 180 and y = 80, and its
            // diamond has the corners (210, 80), (240, 100), (210, 120) and (180, 100).
            const int x = (i % 10) * 60, y = (i / 10) * 40;
            std::vector<wxPoint> corners{{x + 30, y}, {x + 60, y + 20}, {x + 30, y + 40}, {x, y + 20}};
            b.SetValue(454, corners, eSendNever);
            b.SetValue(TTButton::ButtonRotation, turn(rng), eSendNever);
            b.SetValue(TTButton::ButtonScaleX, scale(rng), eSendNever);
            b.SetValue(TTButton::ButtonScaleY, scale(rng), eSendNever);
        }
        iface = std::make_unique<TGInterface>(data);
        TBList itemObjects;
        // Five more items than placeholders, so that a scroll position of 3 still leaves an item
        // for each of the 20 placeholders: items 3 to 22 of 0 to 24.
        for (int i = 0; i < kPlaceholders + 5; ++i)
            itemObjects.push_back(game.CreateObject(eObjects, TBrnObjRef(), -1, true), false);
        data.SetValue(TTInterface::InterfaceItemsScrollPosition, 3, eSendNever);
        iface->UpdateItems(itemObjects);
        // Read back after UpdateItems, so that the plain loop works with the position that holds
        // now and not with the 3 written above.
        scroll = data.GetInt(TTInterface::InterfaceItemsScrollPosition);
        // The loop below copies each inverse matrix as it stands after this call; later changes to
        // a transform would not reach the arrays.
        UpdateTransform();
        // The walk order: ascending order key, i.e. the last button first.
        const std::vector<TButton*>& buttons = iface->GetButtons();
        // The plain loop keeps the last hit, so with this reversed order the button that comes
        // first in GetButtons wins where several overlap.
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
            const TButton* b = *it;
            const RTransform* t = hub.FGet<RTransform>(b->entity);
            const EInteractionArea* area = hub.FGet<EInteractionArea>(b->entity);
            plain.push_back(
                Plain{t->inverse, area->bounds, area->polygons, hub.Has<EPlaceholder>(b->entity), b->GetEntity()});
        }
        for (const TItem* item : iface->GetItems())
            items.push_back(item->GetEntity());
        // The unrotated grid covers 600 by 240; the margin of 20 around it adds points that hit
        // nothing, and the gaps between the diamonds add more.
        std::uniform_int_distribution<int> ax(-20, 620), ay(-20, 260);
        for (int i = 0; i < kPoints; ++i)
            points.emplace_back(ax(rng), ay(rng));
    }
};

// Built on the first call. main makes that call for its check, so the set-up is not part of a
// timed run.
World& world() {
    static World w;
    return w;
}

// Adding up the answers gives main one number to compare and makes the result depend on each
// point.
long long viaInterface() {
    World& w = world();
    long long sum = 0;
    for (const wxPoint& p : w.points)
        sum += w.iface->GetObject(p);
    return sum;
}

// The same answers from the arrays alone. k is the index of the item shown by the next placeholder
// in the walk; as the walk runs backwards, k starts at the last shown item and counts down. With
// scroll 3 and 20 active placeholders it starts at 22, and the last placeholder met gets item 3.
long long viaArrays() {
    World& w = world();
    const int count = w.iface->GetActivePlaceholderCount();
    const int n = static_cast<int>(w.items.size());
    long long sum = 0;
    for (const wxPoint& p : w.points) {
        // A point that hits nothing adds -1 to the sum.
        int best = -1;
        int k = w.scroll + count - 1;
        for (const Plain& o : w.plain) {
            const float* i = o.inverse.m;
            const float fx = static_cast<float>(p.x), fy = static_cast<float>(p.y);
            // The matrix is laid out for row vectors, with the translation in elements 6 and 7.
            // The casts cut towards zero; another rounding could move a point near an edge in or
            // out and make the two sums differ.
            const wxPoint local(static_cast<int>(fx * i[0] + fy * i[3] + i[6]),
                                static_cast<int>(fx * i[1] + fy * i[4] + i[7]));
            // The bounds include their left and top edge but not the right and bottom one. They
            // are tested first, so the dearer polygon test runs only for points inside them. A
            // later hit overwrites an earlier one; a placeholder whose k is outside the items
            // answers with its own entity.
            if (local.x >= o.bounds.x && local.y >= o.bounds.y && local.x < o.bounds.x + o.bounds.width &&
                local.y < o.bounds.y + o.bounds.height && IsPointInsidePolygon(local, *o.polygons))
                best = o.placeholder && k >= 0 && k < n ? w.items[k] : o.entity;
            // Counted down for a missed placeholder too, and only after k was used, or the
            // following placeholders would be paired with the wrong items.
            if (o.placeholder)
                --k;
        }
        sum += best;
    }
    return sum;
}

void BM_InterfaceGetObject(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(viaInterface());
    // An item is one point, not one button tested.
    state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_PlainArrays(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(viaArrays());
    state.SetItemsProcessed(state.iterations() * kPoints);
}

BENCHMARK(BM_InterfaceGetObject)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_PlainArrays)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    // These calls also build the world, so the timed runs find it ready.
    const long long a = viaInterface(), b = viaArrays();
    if (a != b) {
        std::printf("interface hit test and plain loop disagree: %lld vs %lld\n", a, b);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchfastest::FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double measured = reporter.times["BM_InterfaceGetObject/"], plain = reporter.times["BM_PlainArrays/"];
    // The times are in milliseconds for all 10,000 points, so 1 ms comes out as 1 * 1e6 / 10,000 =
    // 100 ns per point.
    if (measured > 0 && plain > 0)
        std::printf("interface hit test: %.1f ns per point over %d buttons (%d placeholders) beside %d scene "
                    "entities, plain loop %.1f ns, ratio %.2fx (goal: at most 1.5x)\n",
                    measured * 1e6 / kPoints, kButtons, kPlaceholders, kSceneEntities, plain * 1e6 / kPoints,
                    measured / plain);
    std::printf("baseline: a plain loop over arrays of the same inverse matrices, bounds and polygons in the same "
                "order,\n  keeping the last hit (a placeholder's hit answering with its item); answer sums checked "
                "equal\n");
    // Destroys the interface while main still runs instead of leaving it to the destruction of
    // statics after main. The polygon pointers in plain must not be followed after this.
    world().iface.reset();
    return 0;
}
