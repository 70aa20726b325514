// A console reporter that keeps each benchmark's time per iteration, so that
// a program can print its figures as ratios to a baseline of the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                times[r.benchmark_name()] = r.GetAdjustedRealTime();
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
};
