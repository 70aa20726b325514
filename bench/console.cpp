// One keystroke of the text console on a game of 20,000 objects: the space
// after "SET CHARACTERTOOBJECT Hero" parses the line again and fills the
// option list with every object's name, sorted; the letter after it narrows
// the offered run. The baseline does the same work by hand: it copies the
// same UTF-8 names into a std::vector<std::string>, sorts them by bytes and
// finds the case-insensitive prefix run. Both offer the same names (checked
// before timing). Printed: the ratio of the two (goal: at most 2x).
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
#include "player/control/gameControl.h"
#include "player/devtools/console.h"

namespace {

constexpr int kObjects = 20000;
const char* const kLine = "SET CHARACTERTOOBJECT Hero";

// Names in no particular order, a tenth of them lower case.
void fillGame(TBrennacGame& db) {
    unsigned seed = 12345;
    for (int i = 0; i < kObjects; ++i) {
        seed = seed * 1103515245u + 12345u;
        char name[32];
        std::snprintf(name, sizeof name, "%s%05u_%d", (seed >> 8) % 10 == 0 ? "object" : "Object", (seed >> 12) % 99991,
                      i);
        TBrnObjRef o = db.CreateObject(eObjects, TBrnObjRef(), -1, true);
        o.SetName(TCharHolder(name));
    }
}

// The keystroke pair: a space, then "O"; the number of names offered.
uint64_t consoleKeystrokes(TConsole& c) {
    c.Clear();
    c.commandLine = wxString(kLine);
    c.caretPosition = static_cast<int>(c.commandLine.size());
    c.HandleKeyEvent(3, wxString(L" "), 0, 0);
    c.HandleKeyEvent(3, wxString(L"O"), 0, 0);
    return c.visibleOptionCount;
}

std::vector<std::string> consoleKeys(TConsole& c) {
    consoleKeystrokes(c);
    std::vector<std::string> out;
    for (uint64_t i = 0; i < c.visibleOptionCount; ++i)
        out.push_back(c.optionList[c.firstVisibleOption + i].mb_str());
    return out;
}

// The offered run as first and last position in the sorted names.
std::pair<size_t, size_t> floorRun(TBrennacGame& db, std::vector<std::string>& names) {
    TBList list;
    db.GetList(eObjects, list, false);
    names.clear();
    names.reserve(list.size());
    for (TBrennacObject* o : list)
        names.emplace_back(o->GetName().mb_str());
    std::sort(names.begin(), names.end());
    const auto starts = [](const std::string& s) {
        return !s.empty() && std::toupper(static_cast<unsigned char>(s[0])) == 'O';
    };
    const auto first = std::find_if(names.begin(), names.end(), starts);
    const auto last = std::find_if_not(first, names.end(), starts);
    return {static_cast<size_t>(first - names.begin()), static_cast<size_t>(last - names.begin())};
}

std::vector<std::string> floorKeys(TBrennacGame& db) {
    std::vector<std::string> names;
    const std::pair<size_t, size_t> run = floorRun(db, names);
    return std::vector<std::string>(names.begin() + static_cast<long>(run.first),
                                    names.begin() + static_cast<long>(run.second));
}

struct Setup {
    TGameControl control;
    TConsole console;
    Setup() {
        fillGame(*control.GetGame());
        console.SetActive(true);
    }
};

Setup& setup() {
    static Setup* s = new Setup;
    return *s;
}

void BM_ConsoleKeystroke(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state)
        benchmark::DoNotOptimize(consoleKeystrokes(s.console));
}

void BM_Floor(benchmark::State& state) {
    Setup& s = setup();
    std::vector<std::string> names;
    for (auto _ : state)
        benchmark::DoNotOptimize(floorRun(*s.control.GetGame(), names).second);
}

BENCHMARK(BM_ConsoleKeystroke)->Unit(benchmark::kMillisecond)->Iterations(20) BENCH_FASTEST_OF_FIVE;
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond)->Iterations(20) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    wxLog::SetLogLevel(wxLOG_Error);
    Setup& s = setup();
    const std::vector<std::string> offered = consoleKeys(s.console), expected = floorKeys(*s.control.GetGame());
    if (offered != expected || offered.empty()) {
        std::fprintf(stderr, "the console offers %zu names, the baseline %zu\n", offered.size(), expected.size());
        return 1;
    }
    benchfastest::FastestReporter reporter;
    benchfastest::RunInterleaved(argc, argv, reporter);
    const double console = reporter.times["BM_ConsoleKeystroke/"], plain = reporter.times["BM_Floor/"];
    std::printf("Baseline: the same UTF-8 names copied into a std::vector<std::string>, sorted by bytes, and the "
                "case-insensitive prefix run found.\n");
    if (console > 0 && plain > 0)
        std::printf("console keystroke over %d objects: %.2f ms, baseline: %.2f ms, ratio %.2fx (goal: at most 2x)\n",
                    kObjects, console, plain, console / plain);
    return 0;
}
