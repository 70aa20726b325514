// Loading a game of 50,000 objects from its binary and its XML project.
// "ratio" of the binary load is the load time over reading the file and
// inflating its body with plain zlib (goal: at most 2); "ratio" of the XML
// load is the load time over reading the file and parsing its text with
// RapidXML alone (goal: at most 2).
#include <benchmark/benchmark.h>
#include <rapidxml/rapidxml.hpp>
#include <stdlib.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/schema/text.h"

namespace {

constexpr int kScenes = 500;
constexpr int kObjectsPerScene = 20;   // 10,000 objects
constexpr int kActionsPerObject = 1;   // 10,000 actions
constexpr int kPartsPerAction = 2;     // 20,000 action parts
constexpr int kObjectCount = kScenes + kScenes * kObjectsPerScene * (1 + kActionsPerObject * (1 + kPartsPerAction));
constexpr int kTexts = 50000 - kObjectCount;  // the rest are texts

struct Files {
    std::string dir;
    std::string binary;
    std::string xml;
};

// The whole file in one fread, followed by a zero byte.
std::string readAll(const std::string& path) {
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        const long size = std::ftell(f);
        std::fseek(f, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(size_t(size));
            bytes.resize(std::fread(bytes.data(), 1, size_t(size), f));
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
        db.SaveDataGame(wxFileName(wxString(made.binary)), nullptr);
        db.SaveDataGame(wxFileName(wxString(made.xml)), nullptr);
        return made;
    }();
    return f;
}

// CPU time of this thread: the loads are single-threaded, and a busy machine
// must not decide the ratio.
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double seconds(double start) { return threadSeconds() - start; }

double loadSeconds(const std::string& path) {
    auto db = std::make_unique<TBrennacGame>();
    const double start = threadSeconds();
    const bool ok = db->Load(wxFileName(wxString(path)), wxString(), eSaveGameNo, eLoadingWhole, nullptr, nullptr,
                             nullptr);
    const double t = seconds(start);
    benchmark::DoNotOptimize(ok);
    return t;
}

double inflateSeconds(const std::string& path) {
    const double start = threadSeconds();
    const std::string image = readAll(path);
    uint32_t bodyLength = 0, storedLength = 0;
    std::memcpy(&bodyLength, image.data() + 8, 4);
    std::memcpy(&storedLength, image.data() + 12, 4);
    std::vector<unsigned char> body(bodyLength);
    uLongf n = bodyLength;
    uncompress(body.data(), &n, reinterpret_cast<const Bytef*>(image.data() + 16), storedLength);
    benchmark::DoNotOptimize(body.data());
    return seconds(start);
}

// One fread of the whole file, parsed in place.
double parseSeconds(const std::string& path) {
    const double start = threadSeconds();
    std::string text = readAll(path);
    auto doc = std::make_unique<rapidxml::xml_document<char>>();
    doc->parse<0>(text.data());
    benchmark::DoNotOptimize(doc->first_node());
    return seconds(start);
}

// Times the load of path against the baseline on the same file. One untimed
// round of each comes first: the first load of a process grows its heap from
// the system (a page fault for every fresh page) and the baseline, run after
// it, would inherit that heap for free. The first load's time is shown apart.
void measure(benchmark::State& state, const std::string& path, double (*baselineSeconds)(const std::string&)) {
    wxLog::loglevel = getenv("BRN_BENCH_LOG") ? 2 : 0;
    const double firstLoad = loadSeconds(path);
    baselineSeconds(path);
    double load = 0, baseline = 0;
    for (auto _ : state) {
        const double l = loadSeconds(path);
        load += l;
        baseline += baselineSeconds(path);
        state.SetIterationTime(l);
    }
    state.counters["ratio"] = baseline > 0 ? load / baseline : 0;
    state.counters["load_ms"] = 1000 * load / static_cast<double>(state.iterations());
    state.counters["baseline_ms"] = 1000 * baseline / static_cast<double>(state.iterations());
    state.counters["first_load_ms"] = 1000 * firstLoad;
}

void BM_BinaryProjectLoad(benchmark::State& state) { measure(state, files().binary, inflateSeconds); }
void BM_XmlProjectLoad(benchmark::State& state) { measure(state, files().xml, parseSeconds); }

BENCHMARK(BM_BinaryProjectLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmlProjectLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // As the player loads its game: without the editor's reverse link index.
    TBrennac::SetBrnPlayerMode(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    if (!getenv("BRN_BENCH_KEEP"))
        std::filesystem::remove_all(files().dir, ec);
    return 0;
}
