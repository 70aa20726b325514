// One keystroke in a search field of the graphical console: the list of
// 20,000 objects is refilled through SearchDataProvider with a two-letter
// search, keeping the names that contain it ignoring case and recording where
// it occurs exactly. The baseline does the same work on plain strings: the
// same UTF-8 names held as std::string, filtered case-insensitively into a
// new vector, the ranges found with std::string::find. Both give the same
// names and ranges (checked before timing). Printed: the ratio of the two
// (goal: at most 1.5x).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "fastest.h"
#include "gui/textedit.h"
#include "player/control/gameControl.h"
#include "player/devtools/consoleProviders.h"

namespace {

constexpr int kObjects = 20000;
const char* const kSearch = "aB";

using RangeList = std::vector<std::vector<std::pair<size_t, size_t>>>;

// Ten letters from a to e in either case and the number: about a third of
// the names contain the search in some letter case.
void fillGame(TBrennacGame& db) {
    unsigned seed = 4711;
    for (int i = 0; i < kObjects; ++i) {
        std::string name;
        for (int k = 0; k < 10; ++k) {
            seed = seed * 1103515245u + 12345u;
            const char c = char('a' + (seed >> 16) % 5);
            name += (seed >> 24) & 1 ? char(std::toupper(c)) : c;
        }
        name += "_" + std::to_string(i);
        TBrnObjRef o = db.CreateObject(eObjects, TBrnObjRef(), -1, true);
        o.SetName(TCharHolder(name.c_str()));
    }
}

struct Setup {
    TGameControl control;
    TBList objects;
    std::vector<std::string> names;
    TextBox field;
    SearchableBrnObjProvider provider;
    Setup() {
        fillGame(*control.GetGame());
        control.GetGame()->GetList(eObjects, objects, false);
        for (TBrennacObject* o : objects)
            names.emplace_back(o->GetName().mb_str());
        field.SetText(kSearch);
    }
};

Setup& setup() {
    static Setup* s = new Setup;
    return *s;
}

bool sameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// The floor: the kept names and their exact ranges, from plain strings.
size_t floorFill(const std::vector<std::string>& names, const std::string& search, std::vector<std::string>& kept,
                 RangeList& ranges) {
    kept.clear();
    ranges.clear();
    kept.reserve(names.size());
    ranges.reserve(names.size());
    for (const std::string& n : names) {
        if (std::search(n.begin(), n.end(), search.begin(), search.end(), sameLetter) == n.end())
            continue;
        kept.push_back(n);
        auto& r = ranges.emplace_back();
        for (size_t p = n.find(search); p != std::string::npos; p = n.find(search, p + 1))
            r.emplace_back(p, p + search.size());
    }
    return kept.size();
}

void BM_SearchDataProvider(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        SearchDataProvider(s.objects, &s.provider, &s.field);
        benchmark::DoNotOptimize(s.provider.items.size());
    }
}

void BM_Floor(benchmark::State& state) {
    Setup& s = setup();
    std::vector<std::string> kept;
    RangeList ranges;
    for (auto _ : state)
        benchmark::DoNotOptimize(floorFill(s.names, kSearch, kept, ranges));
}

BENCHMARK(BM_SearchDataProvider)->Unit(benchmark::kMicrosecond)->Iterations(200) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_Floor)->Unit(benchmark::kMicrosecond)->Iterations(200) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    wxLog::SetLogLevel(wxLOG_Error);
    Setup& s = setup();
    SearchDataProvider(s.objects, &s.provider, &s.field);
    std::vector<std::string> names, kept;
    RangeList ranges, expected;
    for (size_t i = 0; i < s.provider.items.size(); ++i) {
        names.emplace_back(s.provider.GetItemAt(i));
        auto& r = ranges.emplace_back();
        for (const region& g : s.provider.matchRanges[i])
            r.emplace_back(g.start, g.end);
    }
    floorFill(s.names, kSearch, kept, expected);
    if (names != kept || ranges != expected || names.empty()) {
        std::fprintf(stderr, "the provider keeps %zu names, the baseline %zu\n", names.size(), kept.size());
        return 1;
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const double provider = reporter.times["BM_SearchDataProvider/"], plain = reporter.times["BM_Floor/"];
    std::printf("Baseline: the same UTF-8 names held as std::string, filtered case-insensitively into a new vector, "
                "the ranges of the exact search found with std::string::find.\n");
    if (provider > 0 && plain > 0)
        std::printf("search refill of %d objects (%zu kept): %.1f us, baseline: %.1f us, ratio %.2fx (goal: at most "
                    "1.5x)\n",
                    kObjects, names.size(), provider, plain, provider / plain);
    return 0;
}
