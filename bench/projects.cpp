// Loading a game of about 50,000 objects from its binary and its XML project.
// "ratio" of the binary load is the load time over one fread of the file and
// inflating its body with libdeflate, the fastest inflate a user would pick
// (goal: at most 2; the same with plain zlib is printed beside it); "ratio" of the XML
// load is the load time over one fread of the file and parsing its text with
// the faster of RapidXML and pugixml, the parsers a user would pick (goal:
// at most 2; pugixml alone printed beside). The first load of a fresh process (its
// heap still to be grown) is printed beside the warm repeat, against the
// baseline's own first run in a fresh process (the median of five of each,
// taken in turn), with the page faults each took. Every run is checked: the
// load must give the objects of the saved game, table by table, the baseline's inflated body must equal
// the body the player's reader inflates, and the parse must give the root.
// Times are wall time (the load uses several threads); the CPU time of the
// warm load's threads is printed beside.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <rapidxml/rapidxml.hpp>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/membuffer.h"
#include "files/brennacLoad.h"
#include "median.h"
#include "base/wxlog.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"
#include "data/table.h"
#include "files/binaryProjectReader.h"

namespace {

constexpr int kScenes = 500;
constexpr int kObjectsPerScene = 20;  // 10,000 objects
constexpr int kActionsPerObject = 1;  // 10,000 actions
constexpr int kPartsPerAction = 2;    // 20,000 action parts
constexpr int kObjectCount = kScenes + kScenes * kObjectsPerScene * (1 + kActionsPerObject * (1 + kPartsPerAction));
constexpr int kTexts = 50000 - kObjectCount;  // the rest are texts

// The number of objects in each table, game object included.
std::vector<size_t> objectCounts(TBrennacGame& db) {
    std::vector<size_t> counts;
    for (int t = 0; t <= eComponents; ++t) {
        TTable* table = nullptr;
        counts.push_back(db.GetTable(t, &table) && table ? table->GetCount() : 0);
    }
    return counts;
}

struct Files {
    std::string dir;
    std::string binary;
    std::string xml;
    std::vector<size_t> counts;  // of the game saved in both
};

// Bytes in memory that nothing filled first (as the reader's are).
struct Bytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
};

// The whole file in one fread, followed by a zero byte.
Bytes readAll(const std::string& path) {
    Bytes bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        if (size > 0) {
            bytes.data.reset(new char[size_t(size) + 1]);
            bytes.size = std::fread(bytes.data.get(), 1, size_t(size), f);
            bytes.data[bytes.size] = 0;
        }
        std::fclose(f);
    }
    return bytes;
}

Files& files() {
    static Files f = [] {
        Files made;
        std::string pattern = (std::filesystem::temp_directory_path() / "brnbenchprojXXXXXX").string();
        made.dir = mkdtemp(pattern.data());
        made.binary = made.dir + "/game.pkb";
        made.xml = made.dir + "/game.xml";
        TBrennacGame db;
        const TBrnObjRef game = db.GetGame();
        std::vector<TBrnObjRef> texts;
        for (int i = 0; i < kTexts; ++i) {
            TBrnObjRef t = db.CreateObject(eTexts, TBrnObjRef(), -1, true);
            t.SetName(TCharHolder(("text " + std::to_string(i)).c_str()));
            TTextLanguage line;
            line.text = TCharHolder(("Look at that, number " + std::to_string(i) + ". Nice.").c_str());
            line.speech = TCharHolder(("speech/line" + std::to_string(i) + ".ogg").c_str());
            line.language = 0;
            t.GetObjectPointer()->SetValue(TTText::TextTextLanguages, std::vector<TTextLanguage>{line});
            texts.push_back(t);
        }
        size_t nextText = 0;
        for (int s = 0; s < kScenes; ++s) {
            TBrnObjRef scene = db.CreateObject(eScenes, game, TTGame::GameSceneLinks, true);
            scene.SetName(TCharHolder(("scene " + std::to_string(s)).c_str()));
            for (int o = 0; o < kObjectsPerScene; ++o) {
                TBrnObjRef object = db.CreateObject(eObjects, scene, TTScene::SceneObjects, true);
                object.SetName(TCharHolder(("object " + std::to_string(s) + "/" + std::to_string(o)).c_str()));
                object.SetLink(TTObject::ObjectName, texts[nextText++ % texts.size()], false);
                for (int a = 0; a < kActionsPerObject; ++a) {
                    TBrnObjRef action = db.CreateObject(eActions, object, 172, true);
                    for (int p = 0; p < kPartsPerAction; ++p) {
                        TBrnObjRef part = db.CreateObject(eActionParts, action, TTAction::ActionActionParts, true);
                        part.SetLink(TTActionPart::ActionPartLink, texts[nextText++ % texts.size()], false);
                    }
                }
            }
        }
        brnSaveProject(db, wxFileName(wxString(made.binary)), nullptr);
        brnSaveProject(db, wxFileName(wxString(made.xml)), nullptr);
        made.counts = objectCounts(db);
        return made;
    }();
    return f;
}

double clockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Wall time, as a player waits for it: the binary load reads its tables on
// several threads, so the CPU time of one thread would leave work out. (A
// busy machine therefore shows in the figures: measure on a quiet one.)
double nowSeconds() { return clockSeconds(CLOCK_MONOTONIC); }

double seconds(double start) { return nowSeconds() - start; }

// The CPU time all threads of the process spent in the warm loads, printed
// beside their wall time.
double gLoadCpuSeconds = 0;

// A run whose output is not what it must be ends the program: a ratio over a
// failed load or baseline would mean nothing.
void require(bool ok, const char* what) {
    if (ok)
        return;
    std::fprintf(stderr, "bench_projects: %s\n", what);
    std::exit(1);
}

// The body as the player's reader inflates it, for the check of the
// baseline's output (made once, outside the timing).
const std::vector<unsigned char>& readerBody(const std::string& path) {
    static const std::vector<unsigned char> body = [&] {
        const Bytes image = readAll(path);
        TMemoryBuffer b;
        require(brnBinaryImageBody(reinterpret_cast<const unsigned char*>(image.data.get()), image.size, b),
                "the reader does not inflate the binary body");
        return std::vector<unsigned char>(b.GetData(), b.GetData() + b.GetLen());
    }();
    return body;
}

// Page faults this process took so far.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}
// The page faults of the last timed part.
long gTimedFaults = 0;

// What a load must give: the counts of the saved game (a first-run child is
// told them through its environment).
std::vector<size_t> gExpectedCounts;

std::string countsText(const std::vector<size_t>& counts) {
    std::string text;
    for (size_t n : counts)
        text += std::to_string(n) + ",";
    return text;
}

std::vector<size_t> countsFrom(const char* text) {
    std::vector<size_t> counts;
    for (char* p = const_cast<char*>(text); p && *p;) {
        counts.push_back(std::strtoull(p, &p, 10));
        if (*p == ',')
            ++p;
    }
    return counts;
}

double loadSeconds(const std::string& path) {
    auto db = std::make_unique<TBrennacGame>();
    const double cpu = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const long faults = minorFaults();
    const double start = nowSeconds();
    const bool ok = brnLoadProject(*db, wxFileName(wxString(path)), wxString(), eSaveGameNo, eLoadingWhole, nullptr,
                                   nullptr, nullptr);
    const double t = seconds(start);
    gTimedFaults = minorFaults() - faults;
    gLoadCpuSeconds += clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - cpu;
    require(ok && objectCounts(*db) == gExpectedCounts, "the load did not give the objects of the saved game");
    return t;
}

// The same load with its loading thread reading every table itself, printed
// beside the load with its helper threads.
double loadAloneSeconds(const std::string& path) {
    const unsigned helpers = brnBinaryLoadHelpers();
    brnSetBinaryLoadHelpers(0);
    const double t = loadSeconds(path);
    brnSetBinaryLoadHelpers(helpers);
    return t;
}

// One fread of the file and one inflate of its body, by zlib or by libdeflate
// (the body is a zlib stream).
double inflateSeconds(const std::string& path, bool withLibdeflate) {
    const long faults = minorFaults();
    const double start = nowSeconds();
    const Bytes image = readAll(path);
    uint32_t bodyLength = 0, storedLength = 0;
    bool ok = false;
    std::unique_ptr<unsigned char[]> body;
    size_t n = 0;
    if (image.size >= 16) {
        std::memcpy(&bodyLength, image.data.get() + 8, 4);
        std::memcpy(&storedLength, image.data.get() + 12, 4);
        body.reset(new unsigned char[bodyLength]);
        const unsigned char* stored = reinterpret_cast<const unsigned char*>(image.data.get() + 16);
        if (withLibdeflate) {
            libdeflate_decompressor* d = libdeflate_alloc_decompressor();
            ok = d &&
                 libdeflate_zlib_decompress(d, stored, storedLength, body.get(), bodyLength, &n) == LIBDEFLATE_SUCCESS;
            libdeflate_free_decompressor(d);
        } else {
            uLongf len = bodyLength;
            ok = uncompress(body.get(), &len, stored, storedLength) == Z_OK;
            n = len;
        }
        benchmark::DoNotOptimize(body.get());
    }
    const double t = seconds(start);
    gTimedFaults = minorFaults() - faults;
    const std::vector<unsigned char>& expected = readerBody(path);
    require(ok && n == bodyLength && n == expected.size() && std::memcmp(body.get(), expected.data(), n) == 0,
            "the baseline's body differs from the one the reader inflates");
    return t;
}
double libdeflateSeconds(const std::string& path) { return inflateSeconds(path, true); }
double zlibSeconds(const std::string& path) { return inflateSeconds(path, false); }

// One fread of the whole file, parsed in place.
double parseSeconds(const std::string& path) {
    const long faults = minorFaults();
    const double start = nowSeconds();
    Bytes text = readAll(path);
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    doc->parse<0>(text.data.get());
    benchmark::DoNotOptimize(doc->first_node());
    const double t = seconds(start);
    gTimedFaults = minorFaults() - faults;
    const rapidxml::xml_node<char>* root = doc->first_node();
    require(root && std::string(root->name(), root->name_size()) == "BrennacAdventure" && root->first_node(),
            "the baseline's parse did not give the project's root");
    return t;
}

// One fread of the whole file, parsed in place by pugixml.
double pugiSeconds(const std::string& path) {
    const long faults = minorFaults();
    const double start = nowSeconds();
    Bytes text = readAll(path);
    auto doc = std::make_unique<pugi::xml_document>();
    const pugi::xml_parse_result parsed = doc->load_buffer_inplace(text.data.get(), text.size);
    benchmark::DoNotOptimize(doc->first_child());
    const double t = seconds(start);
    gTimedFaults = minorFaults() - faults;
    require(parsed && std::string(doc->document_element().name()) == "BrennacAdventure" &&
                doc->document_element().first_child(),
            "pugixml's parse did not give the project's root");
    return t;
}

// The parser a user would pick for speed: the faster of the two on this
// file, each parse timed on its own.
double bestParseSeconds(const std::string& path) { return std::min(parseSeconds(path), pugiSeconds(path)); }

// What a first run gave: its seconds and the page faults it took (each page
// a fresh process touches first is one).
struct FirstRun {
    double seconds = 0;
    long faults = 0;
};

// The first run of a process: this program started again, told through its
// environment which run to time on which file; it prints the seconds and the
// faults.
FirstRun firstRun(const char* run, const std::string& path) {
    int out[2];
    if (pipe(out) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        setenv("BRN_BENCH_FIRST_RUN", run, 1);
        setenv("BRN_BENCH_FIRST_PATH", path.c_str(), 1);
        setenv("BRN_BENCH_FIRST_COUNTS", countsText(gExpectedCounts).c_str(), 1);
        execl("/proc/self/exe", "bench_projects", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[64];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    if (child > 0)
        waitpid(child, &status, 0);
    FirstRun result;
    if (child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        char* end = nullptr;
        result.seconds = std::strtod(text.c_str(), &end);
        result.faults = std::strtol(end, nullptr, 10);
    }
    return result;
}

// A baseline's timed run: the function, and the name a first-run child
// knows it by.
struct Baseline {
    double (*seconds)(const std::string&) = nullptr;
    const char* run = nullptr;
    const char* name = nullptr;
};

struct Summary {
    const char* name;
    const char* baseline;
    Baseline goal;              // the ratio the goal is set against
    Baseline other;             // printed beside it, where there is one
    Baseline alone;             // the load on its loading thread alone, where it has helpers
    bool firstHasGoal = false;  // whether the first load in a fresh process has one too
    double warm = 0, warmBaseline = 0, first = 0, firstBaseline = 0;
    double warmOther = 0, firstOther = 0;
    double warmCpu = 0;          // of all the load's threads
    double warmBaselineCpu = 0;  // of the baseline's (one thread)
    double warmAlone = 0, firstAlone = 0;
    long firstFaults = 0, firstBaselineFaults = 0;  // the medians of the first runs'
};
Summary gBinary{"binary",
                "one fread of the file and one inflate of its body by libdeflate (and, beside it, by zlib's "
                "uncompress) into memory not filled first, as the reader's, the body checked equal to the reader's",
                {libdeflateSeconds, "libdeflate", "libdeflate"},
                {zlibSeconds, "zlib", "zlib"},
                {loadAloneSeconds, "alone", "the loading thread alone"},
                true};
Summary gXml{"XML",
             "one fread of the file (into memory not filled first, as the reader's) and the parse of its text in "
             "place by RapidXML (parse<0>) and, apart, by pugixml (load_buffer_inplace), the root checked; the "
             "faster of the two is the goal's, pugixml alone is printed beside",
             {bestParseSeconds, "best", "the faster parser"},
             {pugiSeconds, "pugixml", "pugixml"},
             {}};

// Times the load of path against the baseline on the same file. One untimed
// round of each comes first: the first load of a process grows its heap from
// the system (a page fault for every fresh page) and the baseline, run after
// it, would inherit that heap for free. The first runs are timed apart, each
// in a fresh process of its own.
void measure(benchmark::State& state, const std::string& path, const char* loadRun, Summary& summary) {
    wxLog::loglevel = getenv("BRN_BENCH_LOG") ? 2 : 0;
    gExpectedCounts = files().counts;
    const Baseline& goal = summary.goal;
    const Baseline& other = summary.other;
    // A fresh process's first run swings with what the system hands it:
    // the median of a few, each side in turn.
    constexpr int kFirstRuns = 5;
    std::vector<double> first, firstBaseline, firstOther, firstAlone;
    std::vector<long> faults, baselineFaults;
    const Baseline& alone = summary.alone;
    for (int i = 0; i < kFirstRuns; ++i) {
        const FirstRun l = firstRun(loadRun, path), b = firstRun(goal.run, path);
        first.push_back(l.seconds);
        faults.push_back(l.faults);
        firstBaseline.push_back(b.seconds);
        baselineFaults.push_back(b.faults);
        if (other.seconds)
            firstOther.push_back(firstRun(other.run, path).seconds);
        if (alone.seconds)
            firstAlone.push_back(firstRun(alone.run, path).seconds);
    }
    summary.first = median(first);
    summary.firstBaseline = median(firstBaseline);
    summary.firstOther = median(firstOther);
    summary.firstAlone = median(firstAlone);
    summary.firstFaults = static_cast<long>(median(faults));
    summary.firstBaselineFaults = static_cast<long>(median(baselineFaults));
    loadSeconds(path);
    goal.seconds(path);
    if (other.seconds)
        other.seconds(path);
    double load = 0, baseline = 0, otherBaseline = 0, aloneLoad = 0;
    double cpu = 0, baselineCpu = 0;
    for (auto _ : state) {
        gLoadCpuSeconds = 0;
        const double l = loadSeconds(path);
        cpu += gLoadCpuSeconds;
        load += l;
        if (alone.seconds)
            aloneLoad += alone.seconds(path);
        const double baselineStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        baseline += goal.seconds(path);
        baselineCpu += clockSeconds(CLOCK_PROCESS_CPUTIME_ID) - baselineStart;
        if (other.seconds)
            otherBaseline += other.seconds(path);
        state.SetIterationTime(l);
    }
    const double n = static_cast<double>(state.iterations());
    summary.warm = load / n;
    summary.warmBaseline = baseline / n;
    summary.warmOther = otherBaseline / n;
    summary.warmCpu = cpu / n;
    summary.warmBaselineCpu = baselineCpu / n;
    summary.warmAlone = aloneLoad / n;
    state.counters["ratio"] = baseline > 0 ? load / baseline : 0;
    state.counters["load_ms"] = 1000 * summary.warm;
    state.counters["baseline_ms"] = 1000 * summary.warmBaseline;
    state.counters["first_load_ms"] = 1000 * summary.first;
    state.counters["first_baseline_ms"] = 1000 * summary.firstBaseline;
}

void BM_BinaryProjectLoad(benchmark::State& state) {
    // The body the baseline is checked against is kept from before the
    // untimed round: made after it, it would sit where the next load's
    // memory was, and that load would pay for fresh pages.
    readerBody(files().binary);
    measure(state, files().binary, "binary", gBinary);
}
void BM_XmlProjectLoad(benchmark::State& state) { measure(state, files().xml, "xml", gXml); }

BENCHMARK(BM_BinaryProjectLoad)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlProjectLoad)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void printSummary(const Summary& s) {
    if (s.warm <= 0)
        return;
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("%s load: warm repeat %.1f ms / %.1f ms = %.2f (goal: at most 2); first load in a fresh process "
                "(median of 5) %.1f ms / %.1f ms = %.2f%s\n",
                s.name, 1000 * s.warm, 1000 * s.warmBaseline, ratio(s.warm, s.warmBaseline), 1000 * s.first,
                1000 * s.firstBaseline, ratio(s.first, s.firstBaseline), s.firstHasGoal ? " (goal: at most 2)" : "");
    if (s.firstFaults > 0)
        std::printf("  page faults of the first load: %ld, of the baseline's: %ld (a fresh process takes one for "
                    "each page it touches first)\n",
                    s.firstFaults, s.firstBaselineFaults);
    if (s.other.seconds)
        std::printf("  against %s instead of %s: warm repeat %.2f, first load %.2f\n", s.other.name, s.goal.name,
                    ratio(s.warm, s.warmOther), ratio(s.first, s.firstOther));
    std::printf("  CPU time over all threads of the warm repeat: %.1f ms / the baseline's %.1f ms = %.2f%s, beside "
                "wall time %.2f\n",
                1000 * s.warmCpu, 1000 * s.warmBaselineCpu, ratio(s.warmCpu, s.warmBaselineCpu),
                s.firstHasGoal ? " (goal: at most 3)" : "", ratio(s.warm, s.warmBaseline));
    if (s.alone.seconds)
        std::printf("  the load on %s: warm repeat %.1f ms = %.2f, first load %.1f ms = %.2f\n", s.alone.name,
                    1000 * s.warmAlone, ratio(s.warmAlone, s.warmBaseline), 1000 * s.firstAlone,
                    ratio(s.firstAlone, s.firstBaseline));
    std::printf("  baseline: %s\n", s.baseline);
}

}  // namespace

int main(int argc, char** argv) {
    // As the player loads its game: without the editor's reverse link index.
    TBrennac::SetBrnPlayerMode(true);
    // A child started for one first run.
    if (const char* run = getenv("BRN_BENCH_FIRST_RUN")) {
        wxLog::loglevel = 0;
        const std::string path = getenv("BRN_BENCH_FIRST_PATH") ? getenv("BRN_BENCH_FIRST_PATH") : "";
        gExpectedCounts = countsFrom(getenv("BRN_BENCH_FIRST_COUNTS"));
        const std::string what = run;
        const double t = what == "libdeflate" ? libdeflateSeconds(path)
                         : what == "zlib"     ? zlibSeconds(path)
                         : what == "parse"    ? parseSeconds(path)
                         : what == "pugixml"  ? pugiSeconds(path)
                         : what == "best"     ? bestParseSeconds(path)
                         : what == "alone"    ? loadAloneSeconds(path)
                                              : loadSeconds(path);
        std::printf("%.9f %ld\n", t, gTimedFaults);
        return 0;
    }
    // The warm repeats keep what the heap once had: neither side pays again
    // for fresh pages because the other gave its memory back to the system
    // (a first load pays for them, timed above in a fresh process).
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    size_t objects = 0;
    for (size_t n : files().counts)
        objects += n;
    std::printf("\nproject loads of %zu objects, load / baseline in wall time:\n", objects);
    printSummary(gBinary);
    printSummary(gXml);
    std::error_code ec;
    std::filesystem::remove_all(files().dir, ec);
    return 0;
}
