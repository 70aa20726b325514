// Typing into the script editor: one character typed into a 10,000-line Lua
// text in a script editor (auto-wrap off, as the console uses it) inside a
// scroll pane, with the reformatting and the drawing of the visible screen,
// beside the floor: inserting the byte into a string, splitting its lines
// with memchr and drawing the same visible lines with RenderString_i. Both
// sides' texts and line tables are checked equal. Counters: "ratio" (editor /
// floor; goal at most 2), the times and the draw calls a frame. The fastest
// keystroke counts. Needs an X display.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/wxlog.h"
#include "fonts/font.h"
#include "graphics/graphics.h"
#include "gui/guidraw.h"
#include "gui/scripteditor.h"
#include "gui/scrollpane.h"
#include "gui/skinmanager.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"
#include "guirecorder.h"

namespace {

// Each iteration types one character twice: editorKey sends it through the real editor and
// renders, then floorKey makes the same insertion in a plain string, rebuilds a line table and
// draws the lines in view. The floor borrows the editor's caret, scroll offset, gutter and height,
// so it must run after the editor within the iteration. Both texts grow in step, and comparing
// them once after the loop shows that the two sides did the same work. The set-up lives in a
// static Bench that guibench::Main takes down.
constexpr int kLines = 10000;

// Counts the boxes and frames that the editor draws through the painter; text is not seen here and
// is added to the count afterwards.
class Painter : public GuiPainter {
public:
    void Box(const wxRect& r, unsigned c, float a) override {
        ++draws;
        GuiPainter::Box(r, c, a);
    }
    void Frame(const wxRect& r, unsigned c, float a) override {
        ++draws;
        GuiPainter::Frame(r, c, a);
    }
    int draws = 0;
};

std::string luaText() {
    std::string t;
    // Four lines make one function, so 10,000 lines hold 2,500 of them. The last line ends in a
    // newline, which gives the line table one more, empty entry.
    for (int i = 0; i < kLines; ++i) {
        switch (i % 4) {
        case 0: t += "function obj" + std::to_string(i) + ":update(dt, x)\n"; break;
        case 1: t += "  local v = self.value * dt + " + std::to_string(i) + " -- step\n"; break;
        case 2: t += "  return v, \"done\"\n"; break;
        default: t += "end\n"; break;
        }
    }
    return t;
}

struct Bench {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    std::unique_ptr<brntest::TempDir> dir;
    std::unique_ptr<SkinManager> skin;
    std::unique_ptr<BaseContainer> root;
    ScriptEditor* editor = nullptr;
    ScrollPane* pane = nullptr;
    Painter painter;
    bool ok = false;
};

Bench& bench() {
    // Allocated once and never deleted, so no destructor runs at program exit after the window has
    // gone; guibench::Main resets the parts that need an order.
    static Bench* b = [] {
        auto* s = new Bench;
        wxLog::SetLogLevel(0);
        s->harness = std::make_unique<brntest::GraphicsHarness>(wxSize(1000, 800), wxSize(1000, 800));
        if (!s->harness->Ok())
            return s;
        s->dir = std::make_unique<brntest::TempDir>("brn_bench_guitext");
        brntest::writeBytes(*s->dir / "skin.css",
                            "global { font-family: DejaVu Sans; font-size: 13px; }\n"
                            "script { background: #1e1f22; foreground: #d4d4d4; caret: #ffffff; }\n");
        s->skin = std::make_unique<SkinManager>();
        s->skin->SetFolder(s->dir->path() + "/");
        s->skin->LoadSkin();
        // The floor draws with this same global font, so both sides pay for the same glyphs.
        scriptFontName = GetSystemFontFile("DejaVu Sans Mono");
        scriptFont.CreateFont(wxString(scriptFontName), 14, 0xFFFFFF, false, 0, 0, false, wxPoint(0, 0), 0);
        s->root = std::make_unique<BaseContainer>();
        s->root->Resize(1000, 800);
        s->editor = new ScriptEditor;
        // With wrapping on, one text line could take several entries in renderLines, and the
        // comparison with the floor's table would fail.
        s->editor->autowrap = false;
        s->pane = new ScrollPane(s->editor);
        s->root->AddChild(s->pane);
        s->pane->position = rect(0, 0, 1000, 800);
        s->pane->Resize();
        s->editor->SetText(luaText());
        s->editor->WantsFocus();
        // The first line is 28 bytes long with its newline, so offset 40 is column 12 of the
        // second line, just before "self". All three values are equal, so nothing is selected and
        // typing only inserts.
        s->editor->selections[0] = TextBox::Selection(40, 40, 40);
        s->ok = true;
        return s;
    }();
    return *b;
}

double seconds(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The floor's state: the same text and the line table memchr gives.
struct Floor {
    std::string text;
    // Start offset and length of each line, the length including its newline.
    std::vector<std::pair<size_t, size_t>> lines;
    // Rebuilds the whole table on each call. "a\nbc" gives (0,2) and (2,2); "a\n" gives (0,2) and
    // the empty line (2,0).
    void split() {
        lines.clear();
        const char* s = text.data();
        const size_t n = text.size();
        size_t start = 0;
        while (start < n) {
            // Searches only the rest of the text; a null result means the last line has no newline
            // and runs to the end.
            const void* nl = std::memchr(s + start, '\n', n - start);
            const size_t end = nl ? size_t(static_cast<const char*>(nl) - s) + 1 : n;
            lines.emplace_back(start, end - start);
            start = end;
        }
        // An empty text still has one empty line; testing n first keeps s[n - 1] from reading
        // before the start.
        if (n == 0 || s[n - 1] == '\n')
            lines.emplace_back(n, 0);
    }
};

// Times the whole keystroke: handling the event, rendering the tree and waiting for OpenGL to
// finish.
double editorKey(Bench& b) {
    TGraphicsInterface& g = b.harness->G();
    const auto t0 = std::chrono::steady_clock::now();
    g.BeforeDrawScene(true, 0);
    Event e(evText);
    e.keyCode = 'x';
    b.editor->ProcessEvent(&e);
    b.root->Render();
    glFinish();
    return seconds(t0);
}

double floorKey(Bench& b, Floor& f, size_t at, int& draws) {
    TGraphicsInterface& g = b.harness->G();
    const auto t0 = std::chrono::steady_clock::now();
    g.BeforeDrawScene(true, 0);
    f.text.insert(at, 1, 'x');
    f.split();
    const int h = scriptFont.pixelSize;
    const int gutter = b.editor->gutterWidth;
    const long first = std::max<long>(0, long(-(b.editor->scrollOffset.y + 2)) / h - 1);
    draws = 0;
    for (size_t i = size_t(first); i < f.lines.size(); ++i) {
        const long y = long(b.editor->scrollOffset.y) + 2 + long(i) * h;
        if (y <= -h)
            continue;
        if (y >= long(b.editor->position.height))
            break;
        // Taken after the insertion, which may have moved the string's storage.
        const char* s = f.text.data() + f.lines[i].first;
        scriptFont.RenderString_i(float(gutter), float(y), s, s + f.lines[i].second, 1, nullptr, 0, nullptr, true,
                                  nullptr);
        ++draws;
    }
    glFinish();
    return seconds(t0);
}

void BM_TypeIntoScriptEditor(benchmark::State& state) {
    Bench& b = bench();
    if (!b.ok) {
        state.SkipWithError("no OpenGL context (run under X or xvfb-run)");
        return;
    }
    GuiPainter* old = SetGuiPainter(&b.painter);
    Floor f;
    // Copied from the editor and not from luaText(), since on a repeated run the editor already
    // holds the characters typed before.
    f.text = b.editor->GetText();
    f.split();
    double ed = 1e9, fl = 1e9;
    int edDraws = 0, flDraws = 0;
    for (auto _ : state) {
        // Read before the editor handles the key, because typing moves the caret and the floor has
        // to insert at the old place.
        const size_t at = b.editor->selections[0].caret;
        b.painter.draws = 0;
        const double t = editorKey(b);
        edDraws = b.painter.draws;
        const double q = floorKey(b, f, at, flDraws);
        ed = std::min(ed, t);
        fl = std::min(fl, q);
        state.SetIterationTime(t);
    }
    SetGuiPainter(old);
    // Same text, same lines.
    bool same = f.text == b.editor->GetText() && f.lines.size() == b.editor->renderLines.size();
    for (size_t i = 0; same && i < f.lines.size(); ++i)
        same =
            f.lines[i].first == b.editor->renderLines[i].start && f.lines[i].second == b.editor->renderLines[i].length;
    if (!same) {
        state.SkipWithError("the floor's text or lines differ from the editor's");
        return;
    }
    // Text draws: the visible code lines and their numbers.
    const int visible = flDraws;
    // The painter's count plus two texts for each visible line: 50 lines and 3 boxes make 103.
    const double draws = double(edDraws) + 2.0 * visible;
    state.counters["editor_ms"] = 1000 * ed;
    state.counters["floor_ms"] = 1000 * fl;
    state.counters["editor_draws_per_frame"] = draws;
    state.counters["floor_draws_per_frame"] = visible;
    state.counters["ratio"] = fl > 0 ? ed / fl : 0;
    std::printf("guitext: editor keystroke %.3f ms (%.0f draws), floor %.3f ms (%d draws), ratio %.2f (goal <= 2)\n"
                "  floor: inserting the byte into a string, splitting its lines with memchr and drawing the same\n"
                "  visible lines with RenderString_i\n",
                1000 * ed, draws, 1000 * fl, visible, fl > 0 ? ed / fl : 0.0);
}
// The fixed count means each run types 60 characters, so the text stays almost the same size
// throughout.
BENCHMARK(BM_TypeIntoScriptEditor)->UseManualTime()->Iterations(60)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return guibench::Main(argc, argv, bench); }
