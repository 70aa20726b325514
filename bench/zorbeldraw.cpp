// Drawing from typed scripts: one frame of 10,000 Picture.Draw (with a 3 x 3
// transform) and 10,000 Graphics.DrawLine calls made by compiled script
// code through the natives, as a ratio to the same renderer calls made
// directly in C++ (the draws reaching the backend checked equal). Goal: at
// most 1.2x.

#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "graphics/graphics.h"
#include "graphics/backends/graphicsOGL.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/picture.h"
#include "player/scripting/drawZorbel.h"
#include "fastest.h"
#include "ratioreporter.h"
#include "testutil/glwindow.h"
#include "testutil/pngpixel.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/library/ZbFiles.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbCompile.h"

namespace fs = std::filesystem;

namespace {

// Prepares one GL window, renderer, compiled script and picture in bench(), which both benchmarks
// share, then pushes frames through frame(), which brackets the draw calls with scene begin and
// end and returns how many draws the backend received. BM_Script first runs one script frame and
// one C++ frame and compares those counts, so the timing only goes ahead when both sides produce
// equal numbers of draws. main() runs the benchmarks and divides the fastest CPU times held by the
// reporter.
constexpr int kSurface = 512;
constexpr int kCalls = 10000;

// Counts at the boundary to the backend and then forwards to the base class, so the real drawing
// still takes place. Draws issued through other entry points than these three do not enter the
// count.
class CountingGL : public TGraphicsSubSystemGL {
public:
    void DrawArraysTriangles(int first, int count) override {
        ++draws;
        TGraphicsSubSystemGL::DrawArraysTriangles(first, count);
    }
    void DrawArraysLines(int first, int count) override {
        ++draws;
        TGraphicsSubSystemGL::DrawArraysLines(first, count);
    }
    void DrawIndexedTriangles(int first, int count) override {
        ++draws;
        TGraphicsSubSystemGL::DrawIndexedTriangles(first, count);
    }
    // A running total that is never reset; frame() takes the difference around one frame, so 40
    // before and 65 after means 25 draws.
    int draws = 0;
};

// Load() has to run before Frame(), which draws the static pic it sets. The modulo keeps line ends
// inside the 512-pixel surface: i = 1234 gives (234, 3) to (7, 34). cppFrame repeats these calls,
// so a change here must be made there too.
const char* kScript =
    "class DrawBench {\n"
    "  static Picture pic;\n"
    "  static int Load() { pic = Graphics.LoadFromFile(\"bench.png\"); if (pic == null) { return 0; } return 1; }\n"
    "  static int Frame(int n) {\n"
    "    mat3 m = mat3.Scale(2.0, 2.0);\n"
    "    for (int i = 0; i < n; i++) {\n"
    "      pic.Draw(m, 1.0, 16777215);\n"
    "      Graphics.DrawLine(point(i % 500, 3), point(7, i % 400), 65535, 1.0);\n"
    "    }\n"
    "    return n;\n"
    "  }\n"
    "}\n";

struct Bench {
    std::unique_ptr<brntest::GLWindow> window;
    std::unique_ptr<CountingGL> gl;
    std::unique_ptr<TGraphicsInterface> front;
    TBrennacGame* game = nullptr;
    VariablesStack stack;
    CompileResult result;
    std::string text = kScript;
    int32_t (*frame)(int32_t) = nullptr;
    TPictureIO picture;
    // Set only as the last step of bench(), so each early return leaves it false and the
    // benchmarks skip.
    bool ok = false;
};

// The pointer is stored before the set-up starts, so a failed set-up is not tried again: later
// callers get the same object with ok still false. The object is never deleted, which keeps the
// global pointers into it valid until the process ends.
Bench& bench() {
    static Bench* made = nullptr;
    if (made)
        return *made;
    auto* b = new Bench();
    made = b;
    wxLog::loglevel = 0;
    b->window = std::make_unique<brntest::GLWindow>(kSurface, kSurface);
    if (!b->window->Ok())
        return *b;
    b->gl = std::make_unique<CountingGL>();
    b->gl->SetWindow(b->window->Window());
    b->gl->Resize(kSurface, kSurface, false);
    // g_subSys and, below, graphics are raw pointers; b keeps the ownership.
    g_subSys = b->gl.get();
    b->front = std::make_unique<TGraphicsInterface>(false, 1);
    graphics = b->front.get();
    wxSize render(kSurface, kSurface);
    wxRect viewport;
    if (!b->front->Init(wxSize(kSurface, kSurface), render, viewport))
        return *b;
    // The picture lies in the game's folder, the working folder.
    const fs::path folder = fs::temp_directory_path() / "brn_zorbeldraw";
    fs::create_directories(folder);
    fs::current_path(folder);
    const unsigned char colour[4] = {200, 100, 50, 255};
    if (!brntest::WritePng((folder / "bench.png").string(), 32, 32, colour))
        return *b;
    InstallDrawNatives();
    b->game = new TBrennacGame();
    ZbStartRuntime(b->game);
    ZbSetGameFolder(folder.string());
    b->result = CompileResult::LoadCode(b->text, b->stack);
    if (!b->result.CompileCode(b->text))
        return *b;
    int32_t (*load)() = nullptr;
    for (ClassDef* c : b->result.classes)
        for (FunctionDef* f : c->methods) {
            // The casts must match the script's declarations: int Frame(int) becomes int32_t
            // (*)(int32_t). The compiler cannot check this, so a changed script signature needs a
            // changed cast.
            if (f->name == TypeLookup("Frame") && f->entry)
                b->frame = reinterpret_cast<int32_t (*)(int32_t)>(f->entry);
            if (f->name == TypeLookup("Load") && f->entry)
                load = reinterpret_cast<int32_t (*)()>(f->entry);
        }
    // load() is reached only when both entries were found; it returns 0 if the script's picture is
    // null, which ends the set-up.
    if (!b->frame || !load || load() != 1)
        return *b;
    // The C++ side loads its own picture object from the same file the script uses.
    if (!b->picture.LoadPicture(wxFileName(wxString((folder / "bench.png").string().c_str())), TPictureIO::eLoadCached))
        return *b;
    b->ok = true;
    return *b;
}

// The same calls as the script's frame, made in C++.
void cppFrame(TPictureIO& picture, int n) {
    TMatrix3 m;
    m.Scale(2.0f, 2.0f);
    for (int i = 0; i < n; ++i) {
        if (picture.RefreshSprite(false))
            picture.Draw(m, 1.0f, 16777215u, 1.0f, nullptr);
        graphics->DrawLine(wxPoint(i % 500, 3), wxPoint(7, i % 400), 65535u, 1.0f);
    }
}

// One frame; the draws that reached the backend.
template <class F>
int frame(Bench& b, F draw) {
    // The count is read before the scene begins and again after it ends, so draws issued by
    // BeforeDrawScene and AfterDrawScene are included. glFinish waits for the GL work to complete,
    // and Swap comes after the count but still inside the timed call.
    const int before = b.gl->draws;
    b.front->BeforeDrawScene(true, 0);
    draw();
    b.front->AfterDrawScene(false, true);
    glFinish();
    const int draws = b.gl->draws - before;
    b.front->Swap();
    return draws;
}

void BM_Script(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no GL window, picture or compiled script");
        return;
    }
    // These two frames run outside the timed loop. After SkipWithError the loop below runs no
    // iterations, so unequal draw counts give no timing.
    const int script = frame(b, [&] { b.frame(kCalls); });
    const int direct = frame(b, [&] { cppFrame(b.picture, kCalls); });
    if (script != direct)
        state.SkipWithError("the script reached the backend with other draws");
    for (auto _ : state)
        benchmark::DoNotOptimize(frame(b, [&] { b.frame(kCalls); }));
}

void BM_Cpp(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no GL window, picture or compiled script");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(frame(b, [&] { cppFrame(b.picture, kCalls); }));
}

// Alternating runs, the fastest of each kept: what the calls cost when the
// machine does not interfere.
BENCHMARK(BM_Cpp)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", benchfastest::Fastest);
BENCHMARK(BM_Script)->Unit(benchmark::kMillisecond)->Repetitions(5)->ComputeStatistics("min", benchfastest::Fastest);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nbaseline: the same 10,000 picture draws (mat3) and 10,000 lines per frame made directly in C++ "
                "through the renderer (draw calls checked equal)\n");
    const auto script = reporter.fastestCpu.find("BM_Script/");
    const auto direct = reporter.fastestCpu.find("BM_Cpp/");
    // Stays at -1 when a benchmark is absent, for example filtered out on the command line, or
    // when the direct time is not positive. 6 ms against 5 ms prints 1.20x.
    const double ratio =
        script != reporter.fastestCpu.end() && direct != reporter.fastestCpu.end() && direct->second > 0
            ? script->second / direct->second
            : -1.0;
    std::printf("  script natives / direct C++: %.2fx (goal <= 1.2; CPU time, the fastest of 5 runs each)\n", ratio);
    benchmark::Shutdown();
    return 0;
}
