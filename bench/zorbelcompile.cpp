// Checking a generated typed-script file of 20,000 lines through the source
// compile pipeline: lines per second for parsing, tree building and analysis,
// each also as a ratio to lexing the same text (the baseline of this run).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "ratioreporter.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStandIn.h"
#include "zorbel/zbTreeCreator.h"
#include "zorbelsource.h"

namespace {

// Sets the size of the generated text and also scales the rates, so both follow a change here.
constexpr int kLines = 20000;

std::string MakeSource() { return zbbench::MakeSource(kLines); }

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Totals in seconds over all completed passes. BM_ZorbelCheck adds to them and main reads them
// after the benchmarks have run.
struct Phases {
    double lex = 0, parse = 0, tree = 0, analysis = 0;
    int runs = 0;
} gPhases;

void BM_ZorbelCheck(benchmark::State& state) {
    // Done once before the loop, as is generating the text, so neither counts towards a phase.
    ZbRegisterStandInRuntime();
    std::string text = MakeSource();
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            // The block ends before t1 is read, so destroying the lexer and its tokens counts as
            // lexing time. Parse below starts again from the raw text and does not reuse these
            // tokens.
            TZorbelSyntax lexOnly;
            lexOnly.Lex(text);
            benchmark::DoNotOptimize(lexOnly.Tokens().size());
        }
        auto t1 = Clock::now();
        TZorbelSyntax syntax;
        if (!syntax.Parse(text)) {
            state.SkipWithError("syntax error in the generated text");
            // Leaves before the totals are updated, so a failed parse adds neither time nor a run.
            break;
        }
        auto t2 = Clock::now();
        ZorbelTreeCreator creator;
        antlrcpp::Any built = syntax.Tree()->accept(&creator);
        auto t3 = Clock::now();
        // Taking the result out of the Any happens after t3 and is therefore counted as analysis.
        CompileResult result = built.as<CompileResult>();
        bool ok = result.CompileCode(text);
        auto t4 = Clock::now();
        if (!ok)
            state.SkipWithError("the generated text has messages");
        // Comes after t4, so the clean-up stays out of the four phases, though it is still inside
        // the time that the benchmark library measures.
        result.DeleteDefinitions();
        gPhases.lex += Seconds(t0, t1);
        gPhases.parse += Seconds(t1, t2);
        gPhases.tree += Seconds(t2, t3);
        gPhases.analysis += Seconds(t3, t4);
        ++gPhases.runs;
    }
    // The library divides this by its own measured time: 5 iterations give 100,000 lines over
    // everything in the loop, lexing pass and clean-up included.
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
// Few runs: each analysis interns a few generated names, and the name table
// is process-wide.
BENCHMARK(BM_ZorbelCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // With no completed pass there is nothing to average, so the table is left out.
    if (gPhases.runs > 0) {
        const double n = gPhases.runs;
        // The phase times are totals, so the lines are multiplied by the runs: 5 runs taking 0.5
        // seconds together give 20,000 * 5 / 0.5 = 200,000 lines per second. A zero time yields 0.
        auto rate = [&](double seconds) { return seconds > 0 ? kLines * n / seconds : 0.0; };
        auto ratio = [&](double seconds) { return gPhases.lex > 0 ? seconds / gPhases.lex : 0.0; };
        std::printf("\n%d lines, %d runs\n", kLines, gPhases.runs);
        std::printf("  %-10s %12.0f lines/s  (ratio to lexing 1.00)\n", "lexing", rate(gPhases.lex));
        std::printf("  %-10s %12.0f lines/s  (time ratio to lexing %.2f)\n", "parsing", rate(gPhases.parse),
                    ratio(gPhases.parse));
        std::printf("  %-10s %12.0f lines/s  (time ratio to lexing %.2f)\n", "tree", rate(gPhases.tree),
                    ratio(gPhases.tree));
        std::printf("  %-10s %12.0f lines/s  (time ratio to lexing %.2f)\n", "analysis", rate(gPhases.analysis),
                    ratio(gPhases.analysis));
        // Leaves out the separate lexing pass, which serves as the baseline and is not a step of
        // the compile.
        const double all = gPhases.parse + gPhases.tree + gPhases.analysis;
        std::printf("  %-10s %12.0f lines/s  (time ratio to lexing %.2f)\n", "whole", rate(all), ratio(all));
        std::printf("baseline: the pipeline's own lexer turning the same 20,000 lines into tokens (the least any\n"
                    "  compile of the text must do)\n");
    }
    benchmark::Shutdown();
    return 0;
}
