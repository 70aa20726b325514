// The toolkit's widgets: a screen of 1,000 widgets (labels, buttons, check
// boxes, tab buttons and bitmaps) built from one declarative layout, laid
// out and drawn every frame, beside the baseline: the graphics interface
// and the fonts drawing the same boxes, pictures and glyph quads (from
// pre-filled glyph buffers) from a precomputed list, what a host would
// otherwise do. Both sides' pictures are compared once. Counters: "ratio"
// (toolkit frame / baseline frame; goal at most 2), the frame times and the
// draw calls a frame of both. The fastest frame counts. Needs an X display.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "fonts/font.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/guidraw.h"
#include "gui/layout.h"
#include "gui/pictures.h"
#include "gui/sizer.h"
#include "gui/skinmanager.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"
#include "guirecorder.h"

namespace {

// The set-up builds a widget tree from nested layout nodes and keeps the widgets in creation
// order. Before timing, the benchmark renders the whole tree for a reference picture, then renders
// each widget alone to record its drawing calls, and textOps works out where its text goes. replay
// merges the two lists into one frame, which must match the reference byte for byte. Only then
// does the loop time toolkitFrame against replay. The order of widgets, widgetEnds and the texts
// has to stay the same, as they are matched by position.
constexpr int kWidgets = 1000;

using guibench::Op;

struct Bench {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    std::unique_ptr<brntest::TempDir> dir;
    std::unique_ptr<SkinManager> skin;
    std::unique_ptr<BaseContainer> root;
    // In creation order; entry i belongs to entry i of widgetEnds.
    std::vector<Component*> widgets;
    guibench::RecordingPainter painter;
    bool ok = false;
};

// A node of at most eight children over the given items.
Layout* node(const char* name, std::vector<Layout::LayoutUnion>& items, size_t from, size_t to) {
    // The constructor takes the first item and the loop adds the rest, so the range must hold at
    // least one item. The limit of eight is kept by the callers, not checked here.
    auto* l = new Layout(name, items[from]);
    for (size_t i = from + 1; i < to; ++i)
        l->children.push_back(items[i]);
    return l;
}

Bench& bench() {
    static Bench* b = [] {
        auto* s = new Bench;
        wxLog::SetLogLevel(0);
        s->harness = std::make_unique<brntest::GraphicsHarness>(wxSize(1280, 1000), wxSize(1280, 1000));
        if (!s->harness->Ok())
            return s;
        s->dir = std::make_unique<brntest::TempDir>("brn_bench_widgets");
        TPictureIO pic;
        pic.SetImageSize(12, 12);
        auto* px = new unsigned char[12 * 12 * 4];
        for (int i = 0; i < 144; ++i) {
            // Stays within a byte for all 144 pixels: this channel runs from 40 to 183, and the
            // third from 255 down to 112.
            px[i * 4] = 40 + i;
            px[i * 4 + 1] = 200;
            px[i * 4 + 2] = 255 - i;
            px[i * 4 + 3] = 255;
        }
        pic.SetMemoryData(px, 12, 12, true, true, false);
        pic.SavePicture(wxFileName(wxString(*s->dir / "icon.png")), false);
        // The same picture under a second name: the style sheet uses this one for the tick of a
        // checked box, while the Bitmap widgets load icon.png.
        pic.SavePicture(wxFileName(wxString(*s->dir / "check.png")), false);
        brntest::writeBytes(*s->dir / "skin.css",
                            "global { font-family: DejaVu Sans; font-size: 13px; }\n"
                            "label { color: #d4d4d4; padding: 2px; }\n"
                            "button { background-image: linear-gradient(#4a4e55, #3a3d42); border: 1px #5a5d63;"
                            " color: #e0e0e0; padding: 4px; }\n"
                            "checkbox { color: #d4d4d4; padding: 2px; padding-left: 18px; }\n"
                            "checkbox glyph:checked { background-image: url(check.png); width: 12px; height: 12px;"
                            " left: 0; top: 2px; }\n"
                            "notebookButton { background-color: #2b2d31; color: #a0a0a0; padding: 4px; }\n"
                            "bitmap { padding: 1px; }\n");
        s->skin = std::make_unique<SkinManager>();
        s->skin->SetFolder(s->dir->path() + "/");
        s->skin->LoadSkin();
        s->root = std::make_unique<BaseContainer>();
        // 1,000 widgets in rows of eight, eight rows a block, blocks in columns.
        std::vector<Layout::LayoutUnion> leaves;
        for (int i = 0; i < kWidgets; ++i) {
            Component* c = nullptr;
            const std::string n = "w" + std::to_string(i);
            // Five kinds in turn, 200 widgets of each.
            switch (i % 5) {
            case 0: c = new Label(n); break;
            case 1: c = new Button(n); break;
            case 2: c = new CheckBox(n); break;
            case 3: c = new TabButton(n, "notebookButton", nullptr, 0); break;
            default: c = new Bitmap(*s->dir / "icon.png", ""); break;
            }
            // i is 2, 7, 12, 17 and so on here, so the even ones are checked: every second check
            // box, 100 in all.
            if (i % 5 == 2)
                static_cast<CheckBox*>(c)->SetValue(i % 2 == 0);
            s->widgets.push_back(c);
            leaves.emplace_back(c);
        }
        std::vector<Layout::LayoutUnion> rows, blocks, columns;
        // 1,000 widgets make 125 rows, these make 16 blocks, the last with only 5 rows, and the
        // blocks make 2 columns; std::min cuts the last group short.
        for (size_t i = 0; i < leaves.size(); i += 8)
            rows.emplace_back(node("h", leaves, i, std::min(leaves.size(), i + 8)));
        for (size_t i = 0; i < rows.size(); i += 8)
            blocks.emplace_back(node("v", rows, i, std::min(rows.size(), i + 8)));
        for (size_t i = 0; i < blocks.size(); i += 8)
            columns.emplace_back(node("v", blocks, i, std::min(blocks.size(), i + 8)));
        Layout* screen = node("h", columns, 0, columns.size());
        s->root->LayoutCreator(screen);
        // The node tree only describes the screen and is not needed once LayoutCreator has run;
        // the widgets it named stay in use.
        delete screen;
        s->root->Resize(1280, 1000);
        s->ok = true;
        return s;
    }();
    return *b;
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double toolkitFrame(Bench& b) {
    TGraphicsInterface& g = b.harness->G();
    const auto t0 = std::chrono::steady_clock::now();
    g.BeforeDrawScene(true, 0);
    // Nothing changes between frames, but the layout is run again each time so that its cost is
    // part of the frame.
    b.root->Resize();
    b.root->Render();
    glFinish();
    return seconds(t0);
}

// The text the widgets show, where they show it, with pre-filled buffers.
// `after` is the number of recorded drawing calls that come before it, as a
// widget's text covers what earlier widgets drew and is covered by later ones.
struct TextOp {
    float x, y;
    std::string text;
    int colour;
    // Held by pointer, so a TextOp can be moved but not copied. The same buffer serves this text
    // in every replay, and the comparison replay before the timed loop is the first to use it.
    std::unique_ptr<GLCharBuffer> buffer;
    size_t after = 0;
};

// Works out each widget's text from its position, padding and colour; widgetEnds must have one
// entry per widget. It measures with the global curFont, so that must be the widgets' font when
// this is called.
std::vector<TextOp> textOps(Bench& b, const std::vector<size_t>& widgetEnds) {
    std::vector<TextOp> out;
    for (size_t i = 0; i < b.widgets.size(); ++i) {
        Component* c = b.widgets[i];
        const size_t before = out.size();
        int x = 0, y = 0;
        c->GetRealPos(x, y, false);
        CssSkinnedObject* s = c->Skinned();
        const int colour = int(s->GetTextColor());
        // The first cast that succeeds decides, so a class derived from another one tested here
        // would have to come earlier. A Bitmap matches none and adds no text.
        if (auto* l = dynamic_cast<Label*>(c))
            out.push_back({x + s->padding[0], y + s->padding[1], l->label, colour, std::make_unique<GLCharBuffer>()});
        else if (auto* bt = dynamic_cast<Button*>(c))
            out.push_back({x + c->position.width * 0.5f - float(curFont.StringLength(bt->caption) / 2),
                           y + c->position.height * 0.5f - float(curFont.pixelSize / 2), bt->caption, colour,
                           std::make_unique<GLCharBuffer>()});
        else if (auto* cb = dynamic_cast<CheckBox*>(c))
            out.push_back({x + s->padding[0], y + s->padding[1], cb->label, colour, std::make_unique<GLCharBuffer>()});
        else if (auto* t = dynamic_cast<TabButton*>(c))
            out.push_back({x + s->padding[0], y + s->padding[1], t->caption, colour, std::make_unique<GLCharBuffer>()});
        // Only when this widget added a text; otherwise out.back() would be an earlier widget's
        // entry, or not exist at all.
        if (out.size() > before)
            out.back().after = widgetEnds[i];
    }
    return out;
}

void replay(const std::vector<Op>& ops, std::vector<TextOp>& texts) {
    // Moves forward only, which relies on the after values never falling from one text to the
    // next. They cannot, as they are taken from a growing list.
    size_t next = 0;
    auto textsUpTo = [&](size_t drawn) {
        for (; next < texts.size() && texts[next].after <= drawn; ++next) {
            TextOp& t = texts[next];
            // Only the colour changes between texts: the style sheet sets the font for all widgets
            // in one place.
            curFont.textColor = t.colour;
            curFont.RenderString(t.x, t.y, t.text, 1, t.buffer.get(), true, nullptr, nullptr, 0);
        }
    };
    // Texts with no recorded call before them, such as that of a first label without a background.
    textsUpTo(0);
    for (size_t i = 0; i < ops.size(); ++i) {
        guibench::Replay(ops[i]);
        // i + 1 calls have now been drawn, so a text with after = 3 follows the call at index 2.
        textsUpTo(i + 1);
    }
    textsUpTo(ops.size());
}

void BM_WidgetScreen(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no OpenGL context (run under X or xvfb-run)");
        return;
    }
    GuiPainter* old = SetGuiPainter(&b.painter);
    for (int i = 0; i < 20; ++i)
        b.root->Render();
    // Recording is still off here: this picture is the reference, and the calls are collected in a
    // second pass.
    const brntest::Image still = b.harness->DrawScene([&](TGraphicsInterface&) { b.root->Render(); });
    // Each widget again, where the whole render placed it, to learn which
    // drawing calls are its own.
    std::vector<size_t> widgetEnds;
    b.painter.ops.clear();
    b.painter.record = true;
    b.harness->DrawScene([&](TGraphicsInterface&) {
        for (Component* c : b.widgets) {
            int x = 0, y = 0;
            c->GetRealPos(x, y, false);
            // A widget draws relative to these globals, so rendering one without its parents needs
            // its absolute position put in by hand.
            roffsetx = float(x);
            roffsety = float(y);
            c->Render();
            // A running total, not a count per widget: calls of 0, 3 and 2 give 0, 3 and 5.
            widgetEnds.push_back(b.painter.ops.size());
        }
        // Back to the origin, or later renders of the whole tree would be shifted by the last
        // widget's position.
        roffsetx = roffsety = 0;
    });
    b.painter.record = false;
    // A copy, so the baseline does not depend on what happens to the painter's list later.
    const std::vector<Op> ops = b.painter.ops;
    std::vector<TextOp> texts = textOps(b, widgetEnds);
    const brntest::Image same = b.harness->DrawScene([&](TGraphicsInterface&) { replay(ops, texts); });
    // Every byte must match; a single different pixel ends the benchmark, since a ratio between
    // two different pictures would mean nothing.
    if (still.rgba != same.rgba) {
        state.SkipWithError("the baseline does not draw the toolkit's picture");
        SetGuiPainter(old);
        return;
    }
    double tk = 1e9, base = 1e9;
    int toolkitDraws = 0;
    for (auto _ : state) {
        // Cleared for each frame, so toolkitDraws ends as the count of the last frame and not a
        // sum.
        b.painter.draws = 0;
        const double t = toolkitFrame(b);
        toolkitDraws = b.painter.draws;
        TGraphicsInterface& g = b.harness->G();
        const auto t0 = std::chrono::steady_clock::now();
        g.BeforeDrawScene(true, 0);
        replay(ops, texts);
        glFinish();
        const double q = seconds(t0);
        tk = std::min(tk, t);
        base = std::min(base, q);
        // The toolkit's time alone is the iteration's time; the baseline shows only in the
        // counters.
        state.SetIterationTime(t);
    }
    SetGuiPainter(old);
    // Text does not pass through the painter's count, so one draw per text is added: 800, as four
    // of the five kinds have one.
    const double draws = double(toolkitDraws) + double(texts.size());
    const double baseDraws = double(ops.size() + texts.size());
    state.counters["toolkit_ms"] = 1000 * tk;
    state.counters["baseline_ms"] = 1000 * base;
    state.counters["toolkit_draws_per_frame"] = draws;
    state.counters["baseline_draws_per_frame"] = baseDraws;
    state.counters["ratio"] = base > 0 ? tk / base : 0;
    std::printf(
        "guiwidgets: toolkit frame %.3f ms (%.0f draws), baseline %.3f ms (%.0f draws), ratio %.2f (goal <= 2)\n"
        "  baseline: the graphics interface and the fonts drawing the same boxes, pictures and glyph quads\n"
        "  (pre-filled glyph buffers) from a precomputed list\n",
        1000 * tk, draws, 1000 * base, baseDraws, base > 0 ? tk / base : 0.0);
}
BENCHMARK(BM_WidgetScreen)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return guibench::Main(argc, argv, bench); }
