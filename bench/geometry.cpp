// Throughput of the polyline tessellator and fill rate of the rectangle
// packer; the packer's time is also printed as a ratio to the previous
// packing algorithm's on the same rectangles.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "../tests/graphics/packing/maxrects_reference.h"
#include "fastest.h"
#include "graphics/packing/maxrects.h"
#include "graphics/tessellator/vaser.h"

namespace {

// A long wavy line: joints of every angle, so both exact and approximate runs occur.
std::vector<VASEr::Vec2> WavyLine(int n) {
    // The fixed seed gives the same line in each run. Points are 4 apart in x, and y stays within
    // 300 plus or minus 123: 120 from the sine and 3 from the jitter.
    std::vector<VASEr::Vec2> P;
    P.reserve(n);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> jitter(-3.0, 3.0);
    for (int i = 0; i < n; ++i) {
        const double x = i * 4.0;
        P.push_back({x, 300 + 120 * std::sin(i * 0.05) + jitter(rng)});
    }
    return P;
}

void BM_PolylineRoundJoints(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<VASEr::Vec2> P = WavyLine(n);
    // The options point to the output and the output points to the holder, so all three live
    // outside the loop and outlast each call.
    VASEr::VASErin::vertex_array_holder holder;
    VASEr::polyline_output out{};
    out.collect = true;
    out.holder = &holder;
    VASEr::polyline_opt opt{};
    opt.output = &out;
    opt.joint_kind = 2;
    opt.cap_kind = 1;
    long long vertices = 0;
    for (auto _ : state) {
        // Emptied on each pass so that holder.count is the result of one call; the sum over all
        // calls goes into vertices for the rate.
        holder.clear();
        VASEr::polyline(P.data(), VASEr::Color{0.2f, 0.6f, 0.9f, 1.0f}, 6.0, n, &opt);
        vertices += holder.count;
        benchmark::DoNotOptimize(holder.data.data());
    }
    state.counters["vertices_per_call"] = static_cast<double>(holder.count);
    state.counters["vertices_per_second"] =
        benchmark::Counter(static_cast<double>(vertices), benchmark::Counter::kIsRate);
}
// Registered without the "min" statistic, so its time is printed but never enters the reporter's
// map or the speed-up table.
BENCHMARK(BM_PolylineRoundJoints)->Arg(10000)->Unit(benchmark::kMillisecond);

std::vector<std::pair<int, int>> RandomSizes(int n) {
    // The fixed seed hands both packers the same rectangles in the same order, without which their
    // times could not be compared.
    std::mt19937 rng(99);
    std::uniform_int_distribution<int> side(4, 64);
    std::vector<std::pair<int, int>> sizes;
    for (int i = 0; i < n; ++i)
        sizes.emplace_back(side(rng), side(rng));
    return sizes;
}

void BM_PackRandomRectangles(benchmark::State& state) {
    const auto sizes = RandomSizes(static_cast<int>(state.range(0)));
    const auto heuristic = static_cast<FreeRectChoiceHeuristic>(state.range(1));
    float occupancy = 0;
    int placed = 0;
    for (auto _ : state) {
        // A new, empty bin for each pass, so its construction is timed too. The 10,000 rectangles
        // average about 34 x 34, some 11.6 million units of area against 4.2 million in the bin,
        // so many cannot be placed; those come back with height 0 and are not counted.
        MaxRectsBinPack pack(2048, 2048, false);
        placed = 0;
        for (const auto& s : sizes)
            if (pack.Insert(s.first, s.second, heuristic).height != 0)
                ++placed;
        occupancy = pack.Occupancy();
        benchmark::DoNotOptimize(occupancy);
    }
    state.counters["occupancy"] = occupancy;
    state.counters["placed"] = placed;
}

void BM_PackRandomRectanglesPrevious(benchmark::State& state) {
    const auto sizes = RandomSizes(static_cast<int>(state.range(0)));
    const auto heuristic = static_cast<FreeRectChoiceHeuristic>(state.range(1));
    int placed = 0;
    for (auto _ : state) {
        // Same bin size, rectangles and heuristic as in BM_PackRandomRectangles, so the two placed
        // counters can be compared as well as the times.
        maxrects_reference::PreviousPacker pack(2048, 2048, false);
        placed = 0;
        for (const auto& s : sizes)
            if (pack.Insert(s.first, s.second, heuristic).height != 0)
                ++placed;
        benchmark::DoNotOptimize(placed);
    }
    state.counters["placed"] = placed;
}

// Shared by both registrations because main pairs them by their arguments: a case added to one
// alone would have no partner and drop out of the table.
#define PACK_ARGS                        \
    ->Args({10000, BestShortSideFit})    \
        ->Args({10000, BestLongSideFit}) \
        ->Args({10000, BestAreaFit})     \
        ->Args({10000, BottomLeft})      \
        ->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE
BENCHMARK(BM_PackRandomRectangles) PACK_ARGS;
BENCHMARK(BM_PackRandomRectanglesPrevious) PACK_ARGS;

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchfastest::FastestReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nspeed-up of the packer over the previous algorithm (same placements):\n");
    for (const auto& [name, time] : reporter.times) {
        // The slash at the end matters: without it the names starting with
        // BM_PackRandomRectanglesPrevious would match too. Searching with rfind from position 0
        // tests only the start of the name.
        const std::string prefix = "BM_PackRandomRectangles/";
        if (name.rfind(prefix, 0) != 0)
            continue;
        // Swaps the function name and keeps the arguments, so 10000 with a given heuristic meets
        // the same pair of the previous packer.
        auto prev = reporter.times.find("BM_PackRandomRectanglesPrevious/" + name.substr(prefix.size()));
        // Previous time over current time, so above 1 means the current packer is faster: 30 ms
        // against 10 ms prints 3.00x. A case whose partner did not run is skipped.
        if (prev != reporter.times.end() && time > 0)
            std::printf("  %-34s %6.2fx\n", name.c_str(), prev->second / time);
    }
    std::printf(
        "baseline: the previous MaxRects packer (its reference copy from the tests) inserting the same\n"
        "  rectangles with the same heuristic into the same 2048 x 2048 bin; the tessellator has no baseline\n");
    benchmark::Shutdown();
    return 0;
}
