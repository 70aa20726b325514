// Start-up to the first frame: the player on the demo game (-fr 1: start,
// load, one frame, quit) against a program that only opens an SDL window
// with a GL context and presents one cleared frame. Both run as processes,
// so both pay for starting and ending one. Goal: at most 3x.
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <GL/gl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ratioreporter.h"

namespace {

std::string self;
std::string scratch;

bool runQuiet(const std::string& command) {
    const int status = std::system((command + " >/dev/null 2>&1").c_str());
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

void BM_EmptyGLWindow(benchmark::State& state) {
    for (auto _ : state)
        if (!runQuiet("'" + self + "' --empty-window"))
            state.SkipWithError("no GL window");
}

void BM_PlayerFirstFrame(benchmark::State& state) {
    const std::string command = "cd '" BRN_DEMO_DIR "' && SDL_AUDIODRIVER=dummy '" BRN_PLAYER_EXE "' -w -fr 1 -sp '" +
                                scratch + "' game.brn";
    for (auto _ : state)
        if (!runQuiet(command))
            state.SkipWithError("the player did not start");
}

BENCHMARK(BM_EmptyGLWindow)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayerFirstFrame)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--empty-window") == 0)
        return emptyWindow();
    self = argv[0];
    char dir[] = "/tmp/brn_startup_XXXXXX";
    scratch = mkdtemp(dir) ? dir : "/tmp";
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nstart-up to first frame, player on the demo game / empty SDL window with GL context "
                "(goal: at most 3): %.2f\n",
                reporter.Ratio("BM_PlayerFirstFrame/iterations:5/real_time", "BM_EmptyGLWindow/iterations:5/real_time"));
    std::printf("baseline: a process (this program again) that opens an SDL window with a GL context, clears and\n"
                "  presents one frame and quits; the player runs the demo game with -fr 1\n");
    benchmark::Shutdown();
    runQuiet("rm -rf '" + scratch + "'");
    return 0;
}
