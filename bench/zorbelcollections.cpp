// The built-in collections as compiled scripts use them: List<int> and
// Map<int,int> filled with 100,000 elements, read in full, looked up by
// every index or key, then half of them removed, each as a ratio to
// std::vector and std::unordered_map doing the same work with the same
// checksum.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "ratioreporter.h"
#include "zorbelcompiled.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"

namespace {

// The script below has 100000 and 50000 written out, so a change here needs the same change there,
// or the checksums stop matching.
constexpr int kN = 100000;

// Each method folds its work into one int: the sum of a full walk, then an XOR of every lookup,
// then the remaining length. The C++ functions below must keep the same steps in the same order,
// since mixing + and ^ makes the result depend on it.
const char* kSource = "class W {\n"
                      "  static int Lists() {\n"
                      "    List<int> l = new List<int>();\n"
                      "    for (int i = 0; i < 100000; i++) { l.Add(i * 3); }\n"
                      "    int s = 0;\n"
                      "    for x in l { s += x; }\n"
                      "    for (int i = 0; i < 100000; i++) { s ^= l[i]; }\n"
                      "    for (int i = 0; i < 50000; i++) { l.RemoveAt(l.Len - 1); }\n"
                      "    return s + l.Len;\n"
                      "  }\n"
                      "  static int Maps() {\n"
                      "    Map<int, int> m = new Map<int, int>();\n"
                      "    for (int i = 0; i < 100000; i++) { m[i] = i * 3; }\n"
                      "    int s = 0;\n"
                      "    Enumerator<MapEntryPtr<int, int>> e = m.GetEnumerator();\n"
                      "    while (e.MoveNext()) { s += e.Current.Value; }\n"
                      "    for (int i = 0; i < 100000; i++) { s ^= m[i]; }\n"
                      "    for (int i = 0; i < 100000; i += 2) { m.Remove(i); }\n"
                      "    return s + m.Len;\n"
                      "  }\n"
                      "}\n";

// Both stay null if the script does not compile or a method is not found, which the benchmarks
// test before calling.
struct Compiled {
    FunctionDef* lists = nullptr;
    FunctionDef* maps = nullptr;
};

// Compiles on first use and keeps the result for both script benchmarks. The callback runs inside
// CompileOverRuntime, so made is filled in by the time that call returns.
Compiled& Script() {
    static Compiled* c = [] {
        auto* made = new Compiled();
        zbbench::CompileOverRuntime(kSource, [&](ClassDef* k, FunctionDef* f) {
            if (TypeName(k->name) != std::string("W"))
                return;
            if (TypeName(f->name) == std::string("Lists"))
                made->lists = f;
            if (TypeName(f->name) == std::string("Maps"))
                made->maps = f;
        });
        return made;
    }();
    return *c;
}

// ZBCall's result is pointer-sized; the method's int is taken from it by narrowing through
// intptr_t.
int32_t CallScript(FunctionDef* f) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(ZBCall(f))); }

// The counterpart of Lists. Nothing is reserved, as the script's list is also made without a size,
// so growing the storage is part of the time.
int32_t VectorWork() {
    std::vector<int32_t> l;
    for (int i = 0; i < kN; ++i)
        l.push_back(i * 3);
    int32_t s = 0;
    for (int32_t x : l)
        s += x;
    // at() tests the index on every read, so the baseline includes a bounds check.
    for (int i = 0; i < kN; ++i)
        s ^= l.at(static_cast<size_t>(i));
    // Removes from the end, as the script does with RemoveAt(l.Len - 1), so no elements have to
    // move and 50,000 remain.
    for (int i = 0; i < kN / 2; ++i)
        l.pop_back();
    return s + static_cast<int32_t>(l.size());
}

int32_t UnorderedMapWork() {
    std::unordered_map<int32_t, int32_t> m;
    for (int i = 0; i < kN; ++i)
        m[i] = i * 3;
    int32_t s = 0;
    // The walk order of a hash map is unspecified, but a sum does not depend on it, so the two
    // maps may order their entries differently and still agree.
    for (const auto& e : m)
        s += e.second;
    for (int i = 0; i < kN; ++i) {
        // Uses find because operator[] would insert a missing key and change the size that goes
        // into the checksum.
        auto it = m.find(i);
        s ^= it == m.end() ? 0 : it->second;
    }
    // Erases the even keys 0 to 99,998, which leaves the 50,000 odd ones.
    for (int i = 0; i < kN; i += 2)
        m.erase(i);
    return s + static_cast<int32_t>(m.size());
}

void BM_ScriptList(benchmark::State& state) {
    FunctionDef* f = Script().lists;
    // The tests run left to right, so the script is called only once it is known to have an entry.
    // That one untimed run has to match the C++ checksum before anything is measured.
    if (!f || !f->entry || CallScript(f) != VectorWork()) {
        state.SkipWithError("the script's list result differs from the vector's");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CallScript(f));
}

void BM_StdVector(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(VectorWork());
}

void BM_ScriptMap(benchmark::State& state) {
    FunctionDef* f = Script().maps;
    if (!f || !f->entry || CallScript(f) != UnorderedMapWork()) {
        state.SkipWithError("the script's map result differs from the unordered map's");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(CallScript(f));
}

void BM_StdUnorderedMap(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(UnorderedMapWork());
}

BENCHMARK(BM_ScriptList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\nbaseline: std::vector<int> and std::unordered_map<int,int> doing the same work (fill 100,000, read all, "
        "look up all, remove half) with the same checksum\n");
    // The names given to CpuRatio have to match the registered benchmark functions; renaming one
    // means changing it here too.
    std::printf("  List<int>     ratio %.2f (goal <= 3.0)\n", reporter.CpuRatio("BM_ScriptList", "BM_StdVector"));
    std::printf("  Map<int,int>  ratio %.2f (goal <= 3.0)\n", reporter.CpuRatio("BM_ScriptMap", "BM_StdUnorderedMap"));
    benchmark::Shutdown();
    return 0;
}
