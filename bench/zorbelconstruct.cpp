// Objects of a compiled script class (an int, a string, an object reference
// and a struct of two floats) built by the generated construct wrapper and
// released by StructDeref, as a ratio to the same layout and counting in C++
// built at -O0 (the goal) and at -O2 (printed beside it); and the time to generate 1,000 functions, as a ratio to
// analysing the same classes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "fastest.h"
#include "ratioreporter.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStandIn.h"
#include "zorbel/zbStruct.h"

void* RefConstruct_O0();
void RefDeref_O0(void* o);
void* RefConstruct_O2();
void RefDeref_O2(void* o);

namespace {

constexpr int kObjects = 1000000;

struct Compiled {
    VariablesStack stack;
    CompileResult result;
    std::string text;
    FunctionDef* ctor = nullptr;
    bool ok = false;
    explicit Compiled(std::string t) : text(std::move(t)) {
        result = CompileResult::LoadCode(text, stack);
        ok = result.CompileCode(text);
    }
};

Compiled& Objects() {
    static Compiled* c = [] {
        ZbRegisterStandInRuntime();
        ZbInstallCodeGenerator();
        auto* made =
            new Compiled("struct BPt { float x; float y; }\nclass BObj { int i; string s; BObj other; BPt p; }\n");
        for (ClassDef* k : made->result.classes)
            if (k && k->name == TypeLookup("BObj") && k->constructors && !k->constructors->overloads.empty())
                made->ctor = k->constructors->overloads.front();
        return made;
    }();
    return *c;
}

void BM_Generated(benchmark::State& state) {
    Compiled& c = Objects();
    if (!c.ok || !c.ctor || !c.ctor->wrapperEntry) {
        state.SkipWithError("the class did not compile");
        return;
    }
    auto wrapper = reinterpret_cast<void* (*)()>(c.ctor->wrapperEntry);
    for (auto _ : state)
        for (int i = 0; i < kObjects; ++i) {
            void* o = wrapper();
            benchmark::DoNotOptimize(o);
            StructDeref(o);
        }
}
BENCHMARK(BM_Generated)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

void RunCpp(benchmark::State& state, void* (*construct)(), void (*deref)(void*)) {
    for (auto _ : state)
        for (int i = 0; i < kObjects; ++i) {
            void* o = construct();
            benchmark::DoNotOptimize(o);
            deref(o);
        }
}
void BM_CppO0(benchmark::State& state) { RunCpp(state, RefConstruct_O0, RefDeref_O0); }
void BM_CppO2(benchmark::State& state) { RunCpp(state, RefConstruct_O2, RefDeref_O2); }
BENCHMARK(BM_CppO0)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_CppO2)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

// Classes with a field of each kind: each gives a constructor and its
// wrapper, a destructor and a method.
std::string Classes(int count, int salt) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        const std::string n = "G" + std::to_string(salt) + "x" + std::to_string(i);
        s += "class " + n + " { int a; string b; " + n + " c; float d; void M() { } }\n";
    }
    return s;
}

constexpr int kClasses = 250;  // four functions each: 1,000
int gSalt = 0;

// Times either the analysis of the classes (the baseline) or their
// generation after it: four kit functions per class (constructor, its
// wrapper, destructor, method).
void AnalyseOrGenerate(benchmark::State& state, bool generate) {
    Objects();
    for (auto _ : state) {
        state.PauseTiming();
        std::string text = Classes(kClasses, ++gSalt);
        VariablesStack stack;
        CompileResult r = CompileResult::LoadCode(text, stack);
        gZbClassGenerator = nullptr;
        gZbStaticRunner = nullptr;
        if (generate) {
            const bool analysed = r.CompileCode(text);
            state.ResumeTiming();
            bool ok = analysed;
            for (ClassDef* c : r.classes)
                ok = ok && ZbGenerateClass(c, r.tokens.get());
            if (!ok)
                state.SkipWithError("generation failed");
            state.PauseTiming();
        } else {
            state.ResumeTiming();
            if (!r.CompileCode(text))
                state.SkipWithError("analysis failed");
            state.PauseTiming();
        }
        ZbInstallCodeGenerator();
        state.ResumeTiming();
    }
}

void BM_Generate1000(benchmark::State& state) { AnalyseOrGenerate(state, true); }
void BM_Analyse1000(benchmark::State& state) { AnalyseOrGenerate(state, false); }
BENCHMARK(BM_Generate1000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Analyse1000)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nbaseline: the same object layout (int, string, reference, two-float struct) built and released "
                "with the same counting in C++ at -O0 and at -O2\n");
    // The fastest of five runs each, in CPU time: the machine's other work left out.
    const auto fastestRatio = [&](const char* a, const char* b) {
        const auto x = reporter.fastestCpu.find(a), y = reporter.fastestCpu.find(b);
        return x != reporter.fastestCpu.end() && y != reporter.fastestCpu.end() && y->second > 0 ? x->second / y->second
                                                                                                 : -1.0;
    };
    std::printf("  generated wrapper + StructDeref, 1,000,000 objects: ratio %.2f to -O0 (goal <= 1.5), %.2f to -O2\n",
                fastestRatio("BM_Generated/", "BM_CppO0/"), fastestRatio("BM_Generated/", "BM_CppO2/"));
    const auto g = reporter.times.find("BM_Generate1000/iterations:5");
    if (g != reporter.times.end())
        std::printf("  generating 1,000 functions: %.1f ms, ratio %.2f to analysing the same classes\n", g->second,
                    reporter.Ratio("BM_Generate1000/iterations:5", "BM_Analyse1000/iterations:5"));
    benchmark::Shutdown();
    return 0;
}
