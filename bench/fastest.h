// What the benchmarks share for their ratio tables: each benchmark runs five
// times and the fastest run counts (what the code costs when nothing else on
// the machine interferes), in CPU time.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace benchfastest {

inline double Fastest(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }

// Keeps the fastest CPU time per iteration of each benchmark, by
// "function/args", while printing as the console reporter does; or the
// fastest wall time, for work that runs on threads other than the
// benchmark's own.
class FastestReporter : public benchmark::ConsoleReporter {
public:
    explicit FastestReporter(bool wallTime = false) : wall(wallTime) {}
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min")
                times[r.run_name.function_name + "/" + r.run_name.args] =
                    wall ? r.GetAdjustedRealTime() : r.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }

private:
    bool wall;
};

// Runs the registered benchmarks with the measured side and its baseline
// alternating run by run, so that a busy machine weighs on both alike; the
// fastest time of each is in the returned reporter.
inline void RunInterleaved(int argc, char** argv, benchmark::BenchmarkReporter& reporter) {
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.push_back(interleave);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

}  // namespace benchfastest

// Appended to a benchmark's registration: five runs, the fastest reported.
#define BENCH_FASTEST_OF_FIVE \
    ->Repetitions(5)->ReportAggregatesOnly(true)->ComputeStatistics("min", benchfastest::Fastest)
