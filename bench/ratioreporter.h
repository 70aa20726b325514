// A console reporter that keeps each benchmark's time per iteration, for the
// ratio tables the benchmark programs print after their runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;     // adjusted real time, in the benchmark's unit
    std::map<std::string, double> cpuTimes;  // CPU nanoseconds: steadier than wall time on a busy machine
    // "name/args" -> CPU time of the "min" aggregate, for benchmarks that repeat
    // and keep their fastest run (what the code costs when nothing interferes).
    std::map<std::string, double> fastestCpu;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0) {
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
                cpuTimes[r.benchmark_name()] = r.cpu_accumulated_time / static_cast<double>(r.iterations) * 1e9;
            } else if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "min") {
                fastestCpu[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedCPUTime();
            }
        ConsoleReporter::ReportRuns(runs);
    }
    // time(a) / time(b), or a negative value when either is missing.
    double Ratio(const char* a, const char* b) const {
        auto x = times.find(a);
        auto y = times.find(b);
        if (x == times.end() || y == times.end() || y->second <= 0)
            return -1.0;
        return x->second / y->second;
    }
    // The same for the fastest runs ("function/args" keys of fastestCpu).
    double FastestCpuRatio(const std::string& a, const std::string& b) const {
        auto x = fastestCpu.find(a);
        auto y = fastestCpu.find(b);
        if (x == fastestCpu.end() || y == fastestCpu.end() || y->second <= 0)
            return -1.0;
        return x->second / y->second;
    }
    // The same in CPU time, which a busy machine disturbs less.
    double CpuRatio(const char* a, const char* b) const {
        auto x = cpuTimes.find(a);
        auto y = cpuTimes.find(b);
        if (x == cpuTimes.end() || y == cpuTimes.end() || y->second <= 0)
            return -1.0;
        return x->second / y->second;
    }
};
