// Reading stored compiled code: the 20,000-line source of the compile
// benchmark, stored once, then inflated and read back into definitions, as a
// ratio to lexing, parsing and building the tree of the same source (the
// baseline, same run, its definitions checked to print the same). Also the
// time of reading plus the declaration passes and analysis per 10,000 lines.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "base/base64.h"
#include "ratioreporter.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStandIn.h"
#include "zorbel/zbTreeCreator.h"
#include "zorbelsource.h"

namespace {

// Stores the compiled source once, then in each iteration builds definitions from the text, reads
// them back from the stored form and compiles the read ones. Each phase is timed by its own pair
// of clock readings, with the checks in between left out. The sums gather in gPhases, from which
// main() prints its figures, because the benchmark's own time covers the whole iteration.
constexpr int kLines = 20000;

std::string MakeSource() { return zbbench::MakeSource(kLines); }

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Joins the printed classes in order, so two lists compare equal only if their classes also come
// in the same sequence.
std::string Code(const std::vector<ClassDef*>& classes) {
    std::string out;
    for (ClassDef* c : classes)
        out += c->ToCode(0);
    return out;
}

// Sums in seconds over the runs; an iteration that breaks off early adds to none of them.
struct Phases {
    double build = 0, read = 0, analyse = 0;
    int runs = 0;
} gPhases;

void BM_ZorbelLoad(benchmark::State& state) {
    ZbRegisterStandInRuntime();
    const std::string text = MakeSource();
    std::string payload;
    {
        VariablesStack stack;
        CompileResult r = CompileResult::LoadCode(text, stack);
        // The base64 step is undone here, outside the loop, so the read phase starts from the
        // decoded payload.
        payload = base64_decode(r.SaveZB());
        r.DeleteDefinitions();
    }
    for (auto _ : state) {
        auto t0 = Clock::now();
        TZorbelSyntax syntax;
        if (!syntax.Parse(text)) {
            state.SkipWithError("syntax error in the generated text");
            break;
        }
        ZorbelTreeCreator creator;
        antlrcpp::Any built = syntax.Tree()->accept(&creator);
        CompileResult fromSource = built.as<CompileResult>();
        auto t1 = Clock::now();
        std::string body;
        int pos = 0;
        std::vector<INode*> nodes;
        std::string error;
        // The first call sets body and pos, from which the second reads the records, so the order
        // is fixed.
        if (!ZbOpenPayload(payload, body, pos) || !ZbReadRecords(body, pos, nodes, error)) {
            state.SkipWithError("the stored code does not read");
            break;
        }
        auto t2 = Clock::now();
        CompileResult loaded;
        // The cast is unchecked: each top-level record must be a ClassDef.
        for (INode* n : nodes)
            loaded.classes.push_back(static_cast<ClassDef*>(n));
        // Compared before CompileCode runs on the loaded classes, so both sides are printed as
        // built, and between t2 and t3, so printing is not timed.
        if (Code(loaded.classes) != Code(fromSource.classes))
            state.SkipWithError("the read code differs");
        auto t3 = Clock::now();
        std::string none;
        const bool ok = loaded.CompileCode(none);
        auto t4 = Clock::now();
        if (!ok)
            state.SkipWithError("the read code has messages");
        loaded.DeleteDefinitions();
        fromSource.DeleteDefinitions();
        gPhases.build += Seconds(t0, t1);
        gPhases.read += Seconds(t1, t2);
        gPhases.analyse += Seconds(t3, t4);
        ++gPhases.runs;
    }
}
BENCHMARK(BM_ZorbelLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Without a completed run the divisions below would be by zero.
    if (gPhases.runs > 0) {
        const double n = gPhases.runs;
        std::printf("\n%d lines, %d runs\n", kLines, gPhases.runs);
        std::printf("  reading the stored code: time ratio to the baseline %.3f (goal at most 0.2)\n",
                    gPhases.read / gPhases.build);
        // Seconds per run become milliseconds per 10,000 lines: 1 s in total over 5 runs is 200 ms
        // for 20,000 lines, printed as 100.0.
        std::printf("  reading, declaration passes and analysis: %.1f ms per 10,000 lines\n",
                    (gPhases.read + gPhases.analyse) / n * 1000.0 * 10000.0 / kLines);
        std::printf("baseline: lexing, parsing and building the tree of the same 20,000 lines (the definitions\n"
                    "  the stored code gives back, checked to print the same)\n");
    }
    benchmark::Shutdown();
    return 0;
}
