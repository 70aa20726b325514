// Start-up to the first frame, and the peak memory on the way: the player on
// the demo game (-fr 1: start, load, one frame, quit) against a program that
// only opens an SDL window with a GL context and presents one cleared frame,
// on the same display. Both run as processes, in turn (baseline, player,
// baseline, ...), so both pay for starting and ending one and a drifting
// machine moves both. Goals: at most 2x in time and in peak memory.
//
// Then what one typed script adds to the start as the player pays it: the
// player's -fr 1 run of a tiny game with one typed-script class (its static
// constructor fills a list and a string-keyed map and prints), minus the
// same game without it, in CPU time over all threads, pairs run in turn.
// Goal: at most 10 ms.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/gamebuilder.h"
#include "median.h"
#include "processrun.h"
#include "testutil/fsutil.h"
#include "testutil/tinyproject.h"
#include "testutil/zorbelcode.h"

namespace {

std::string self;
std::string scratch;

int emptyWindow() {
    setenv("SDL_VIDEODRIVER", "x11", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0)
        return 1;
    SDL_Window* window = SDL_CreateWindow("empty", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 480,
                                          SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context)
        return 1;
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}

std::vector<double> timeRatios, memoryRatios, playerSeconds, baselineSeconds, playerPeaks, baselinePeaks;

void BM_FirstFrameVsEmptyWindow(benchmark::State& state) {
    const std::vector<std::string> baseline = {self, "--empty-window"};
    const std::vector<std::string> player = {BRN_PLAYER_EXE, "-w", "-fr", "1", "-sp", scratch, "game.brn"};
    for (auto _ : state) {
        const TRun b = runProcess(nullptr, baseline);
        const TRun p = runProcess(BRN_DEMO_DIR, player);
        if (!b.ok || !p.ok) {
            state.SkipWithError(!b.ok ? "the empty window did not open" : "the player did not show the demo");
            return;
        }
        baselineSeconds.push_back(b.seconds);
        playerSeconds.push_back(p.seconds);
        baselinePeaks.push_back(b.peakMiB);
        playerPeaks.push_back(p.peakMiB);
        timeRatios.push_back(p.seconds / b.seconds);
        memoryRatios.push_back(p.peakMiB / b.peakMiB);
    }
    state.counters["time_ratio"] = median(timeRatios);
    state.counters["memory_ratio"] = median(memoryRatios);
}

BENCHMARK(BM_FirstFrameVsEmptyWindow)->Iterations(9)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a game's first script does: a class of its own, a list, a map keyed
// by strings, interpolation and a loop, run by its static constructor.
const char* kTypedScript = "class Inventory {\n"
                           "  List<string> items = new List<string>();\n"
                           "  Map<string, int> counts = new Map<string, int>();\n"
                           "  void Add(string item) {\n"
                           "    items.Add(item);\n"
                           "    if (counts.ContainsKey(item)) { counts[item] += 1; } else { counts[item] = 1; }\n"
                           "  }\n"
                           "  static {\n"
                           "    Inventory bag = new Inventory();\n"
                           "    for (int i = 0; i < 10; i++) { bag.Add(\"item${i % 4}\"); }\n"
                           "    Debug.Print(\"items ${bag.items.Len} kinds ${bag.counts.Len}\");\n"
                           "  }\n"
                           "}\n";

std::string tinyPlain, tinyTyped;
std::vector<double> plainCpu, typedCpu, typedExtra;

// The tiny game in `dir` (game.brn), with the script's stored code or none.
bool buildTinyGame(const std::string& dir, const std::string& code) {
    std::filesystem::create_directories(dir);
    brntest::writeBytes(dir + "/game.xml", brntest::oneRoomProject());
    std::string project = dir + "/game.xml";
    if (!code.empty()) {
        if (!brntest::SaveWithCode(project, dir + "/code.xml", {{code, 0}}))
            return false;
        project = dir + "/code.xml";
    }
    TGameBuildOptions options;
    options.project = wxFileName(wxString(project));
    options.output = wxFileName(wxString(dir + "/game.brn"));
    options.password = L"BROKT8QUENS3";
    return brnBuildGame(options);
}

void BM_TypedScriptStartUp(benchmark::State& state) {
    if (tinyPlain.empty()) {
        state.SkipWithError("the tiny games could not be built");
        return;
    }
    // The script runs: its line is in the log of a first run.
    const std::string log = scratch + "/typed.log";
    runProcess(tinyTyped.c_str(),
               {BRN_PLAYER_EXE, "-w", "-ll", "info", "-lf", log, "-fr", "1", "-sp", scratch, "game.brn"});
    if (brntest::readBytes(log).find("items 10 kinds 4") == std::string::npos) {
        state.SkipWithError("the typed script did not run in the player");
        return;
    }
    const std::vector<std::string> player = {BRN_PLAYER_EXE, "-w", "-fr", "1", "-sp", scratch, "game.brn"};
    for (auto _ : state) {
        const TRun a = runProcess(tinyPlain.c_str(), player);
        const TRun b = runProcess(tinyTyped.c_str(), player);
        if (!a.ok || !b.ok) {
            state.SkipWithError("the player did not start a tiny game");
            return;
        }
        plainCpu.push_back(a.cpuSeconds * 1e3);
        typedCpu.push_back(b.cpuSeconds * 1e3);
        typedExtra.push_back((b.cpuSeconds - a.cpuSeconds) * 1e3);
    }
    state.counters["typed_extra_cpu_ms"] = median(typedExtra);
}

BENCHMARK(BM_TypedScriptStartUp)->Iterations(21)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0)
        return emptyWindow();
    self = argv[0];
    if (self.find('/') == std::string::npos || self[0] != '/') {
        char path[4096];
        const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
        if (n > 0)
            self.assign(path, size_t(n));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    char dir[] = "/tmp/brn_startup_XXXXXX";
    scratch = mkdtemp(dir) ? dir : "/tmp";
    const std::string code = brntest::StoredZorbelCode(kTypedScript);
    if (code.size() > 1 && buildTinyGame(scratch + "/plain", "") && buildTinyGame(scratch + "/typed", code)) {
        tinyPlain = scratch + "/plain";
        tinyTyped = scratch + "/typed";
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nstart-up to the first frame, player on the demo game / empty SDL window with GL context "
                "(goal: at most 2): %.2f (medians %.3f s / %.3f s)\n",
                median(timeRatios), median(playerSeconds), median(baselineSeconds));
    std::printf("peak memory, player on the demo game / empty SDL window with GL context (goal: at most 2): %.2f "
                "(medians %.1f MiB / %.1f MiB)\n",
                median(memoryRatios), median(playerPeaks), median(baselinePeaks));
    std::printf("baseline: this program again as a process that opens an SDL window with a GL context on the same "
                "display, clears and presents one frame and quits, run in turn with the player's -fr 1 run of the "
                "demo; each ratio is the median of the pairs' ratios\n");
    if (!typedExtra.empty()) {
        std::printf("\ntyped-script start-up as the player pays it (goal: at most 10 ms CPU): %.1f ms "
                    "(medians %.1f ms / %.1f ms)\n",
                    median(typedExtra), median(typedCpu), median(plainCpu));
        std::printf("baseline: the player's -fr 1 run of the same tiny game (one scene, one character) without "
                    "the typed-script class, run in turn with the game that has it; CPU time over all threads of "
                    "each process, the median of the pairs' differences\n");
    }
    benchmark::Shutdown();
    std::system(("rm -rf '" + scratch + "'").c_str());
    return 0;
}
