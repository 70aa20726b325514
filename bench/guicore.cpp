// The widget toolkit's frame: 1,000 skinned boxes (gradients and borders, one
// in ten a nine-slice picture) in nested sizers, laid out and drawn each
// frame while 100 of them change state (so about 100 transitions run),
// beside the baseline: the graphics interface drawing the same boxes, lines
// and picture cells from a precomputed list, what a host would otherwise do.
// Both draw the same picture (checked equal once). Counters: "ratio"
// (toolkit frame / baseline frame; goal at most 1.5), "toolkit_ms",
// "baseline_ms", "draws_per_frame" for each side. The fastest frame counts.
// Needs an X display (`make bench` runs under xvfb-run without one).
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "gui/component.h"
#include "gui/guidraw.h"
#include "gui/sizer.h"
#include "gui/skinmanager.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"
#include "guirecorder.h"

namespace {

constexpr int kColumns = 20, kRows = 50;  // 1,000 boxes
constexpr int kAnimated = 100;

class Cell : public Component, public CssSkinnedObject {
public:
    explicit Cell(const char* dom) : Component(dom) {}
    void Render() override {
        DoFill(rect(roffsetx, roffsety, position.width, position.height), true, hover, false, false);
    }
    bool hover = false;
};

using guibench::Op;

struct Bench {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    std::unique_ptr<brntest::TempDir> dir;
    std::unique_ptr<SkinManager> skin;
    std::unique_ptr<BaseContainer> root;
    std::vector<Cell*> cells;
    guibench::RecordingPainter painter;
    bool ok = false;
};

Bench& bench() {
    static Bench* b = [] {
        auto* s = new Bench;
        wxLog::SetLogLevel(0);
        s->harness = std::make_unique<brntest::GraphicsHarness>(wxSize(640, 480), wxSize(640, 480));
        if (!s->harness->Ok())
            return s;
        s->dir = std::make_unique<brntest::TempDir>("brn_bench_gui");
        // A 12 x 12 frame picture for the nine-slice boxes, written by the picture writer.
        TPictureIO pic;
        pic.SetImageSize(12, 12);
        auto* px = new unsigned char[12 * 12 * 4];
        for (int i = 0; i < 144; ++i) {
            const bool rim = i % 12 == 0 || i % 12 == 11 || i / 12 == 0 || i / 12 == 11;
            px[i * 4] = px[i * 4 + 1] = px[i * 4 + 2] = rim ? 160 : 255;
            px[i * 4 + 3] = 255;
        }
        pic.SetMemoryData(px, 12, 12, true, true, false);
        pic.SavePicture(wxFileName(wxString(*s->dir / "nine.png")), false);
        brntest::writeBytes(*s->dir / "skin.css",
                            "cell { background-image: linear-gradient(#304050, #102030); border: 1px #8090a0; }\n"
                            "cell:hover { background-image: linear-gradient(#607080, #304050); border: 1px #ffffff; }\n"
                            "pic { background-image: url(nine.png); ninerect: 3; background-color: #a0a0a0;"
                            " border-bottom: 1px #ffffff; }\n");
        s->skin = std::make_unique<SkinManager>();
        s->skin->SetFolder(s->dir->path() + "/");
        s->skin->LoadSkin();
        s->root = std::make_unique<BaseContainer>();
        auto* outer = new AlignSizer(0);
        s->root->SetSizer(outer);
        for (int c = 0; c < kColumns; ++c) {
            auto* column = new AlignSizer(1);
            outer->Add(column, -1, alignNormal);
            for (int r = 0; r < kRows; ++r) {
                Cell* cell = new Cell((c * kRows + r) % 10 == 5 ? "pic" : "cell");
                column->Add(cell, -1, alignNormal);
                s->cells.push_back(cell);
            }
        }
        s->root->Resize(640, 480);
        s->ok = true;
        return s;
    }();
    return *b;
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// One toolkit frame: the state changes, layout, drawing.
double toolkitFrame(Bench& b, int frame) {
    TGraphicsInterface& g = b.harness->G();
    const auto t0 = std::chrono::steady_clock::now();
    g.BeforeDrawScene(true, 0);
    for (int i = 0; i < kAnimated; ++i)
        b.cells[size_t(i * 10)]->hover = (frame + i) % 2 == 0;
    b.root->Resize();
    b.root->Render();
    glFinish();
    return seconds(t0);
}

void replay(const std::vector<Op>& ops) {
    for (const Op& o : ops)
        guibench::Replay(o);
}

double baselineFrame(Bench& b, const std::vector<Op>& ops) {
    TGraphicsInterface& g = b.harness->G();
    const auto t0 = std::chrono::steady_clock::now();
    g.BeforeDrawScene(true, 0);
    replay(ops);
    glFinish();
    return seconds(t0);
}

void BM_ToolkitFrame(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no OpenGL context (run under X or xvfb-run)");
        return;
    }
    GuiPainter* old = SetGuiPainter(&b.painter);
    // Settle every transition, record one still frame, check both sides draw it alike.
    for (int i = 0; i < 20; ++i)
        b.root->Render();
    b.painter.ops.clear();
    b.painter.record = true;
    const brntest::Image still = b.harness->DrawScene([&](TGraphicsInterface&) { b.root->Render(); });
    b.painter.record = false;
    const std::vector<Op> ops = b.painter.ops;
    const brntest::Image same = b.harness->DrawScene([&](TGraphicsInterface&) { replay(ops); });
    if (still.rgba != same.rgba) {
        state.SkipWithError("the baseline does not draw the toolkit's picture");
        SetGuiPainter(old);
        return;
    }
    double tk = 1e9, base = 1e9;
    int frame = 0, toolkitDraws = 0;
    for (auto _ : state) {
        b.painter.draws = 0;
        const double t = toolkitFrame(b, frame++);
        toolkitDraws = b.painter.draws;
        const double q = baselineFrame(b, ops);
        tk = std::min(tk, t);
        base = std::min(base, q);
        state.SetIterationTime(t);
    }
    SetGuiPainter(old);
    state.counters["toolkit_ms"] = 1000 * tk;
    state.counters["baseline_ms"] = 1000 * base;
    state.counters["toolkit_draws_per_frame"] = toolkitDraws;
    state.counters["baseline_draws_per_frame"] = double(ops.size());
    state.counters["ratio"] = base > 0 ? tk / base : 0;
    std::printf("guicore: toolkit frame %.3f ms (%d draws), baseline %.3f ms (%zu draws), ratio %.2f (goal <= 1.5)\n"
                "  baseline: the graphics interface drawing the same boxes, lines and picture cells from a list\n",
                1000 * tk, toolkitDraws, 1000 * base, ops.size(), base > 0 ? tk / base : 0.0);
}
BENCHMARK(BM_ToolkitFrame)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return guibench::Main(argc, argv, bench); }
