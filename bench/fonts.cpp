// TrueType text: 1,000 lines of 80 characters laid out and drawn per frame
// through the OpenGL backend (time per glyph), and the layout alone against
// HarfBuzz shaping the same lines (goal: layout at most 2x shaping). Needs an
// X display (`make bench` runs under xvfb-run without one).
#include <benchmark/benchmark.h>
#include <hb-ft.h>
#include <hb.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "fonts/font.h"
#include "ratioreporter.h"
#include "testutil/graphicsharness.h"

namespace {

constexpr int kLines = 1000;
constexpr int kChars = 80;
const char* kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct Setup {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    std::unique_ptr<TFreetypeFont> font;
    std::vector<std::string> lines;
    bool ok = false;
};

Setup& setup() {
    static Setup s;
    if (s.font)
        return s;
    wxLog::loglevel = 0;
    s.harness = std::make_unique<brntest::GraphicsHarness>(wxSize(640, 480), wxSize(640, 480));
    s.font = std::make_unique<TFreetypeFont>();
    s.ok = s.harness->Ok() && s.font->CreateFont(wxString(kSans), 12, 0xffffff, false, 0, 0, false, wxPoint(), 0);
    const std::string words = "The quick brown fox jumps over the lazy dog, 0123456789 times! ";
    for (int i = 0; i < kLines; ++i) {
        std::string line;
        while (line.size() < size_t(kChars))
            line += words[size_t(i + int(line.size())) % words.size()];
        s.lines.push_back(line);
    }
    return s;
}

void BM_LayoutAndDraw(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context or font");
        return;
    }
    for (auto _ : state) {
        s.harness->Frame([&](TGraphicsInterface&) {
            for (int i = 0; i < kLines; ++i)
                s.font->RenderString(0, float(i % 40) * 12, s.lines[size_t(i)], 1.0f, nullptr, true, nullptr, nullptr,
                                     0);
        });
    }
    state.counters["ns_per_glyph"] = benchmark::Counter(double(state.iterations()) * kLines * kChars,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Layout(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context or font");
        return;
    }
    // Without the front end the font lays out and does not draw.
    TGraphicsInterface* front = graphics;
    graphics = nullptr;
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i)
            s.font->RenderString(0, 0, s.lines[size_t(i)], 1.0f, nullptr, true, nullptr, nullptr, 0);
    graphics = front;
}

void BM_HarfBuzzShaping(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no font");
        return;
    }
    hb_font_t* font = hb_ft_font_create(s.font->ftFace, nullptr);
    hb_buffer_t* buf = hb_buffer_create();
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i) {
            hb_buffer_clear_contents(buf);
            hb_buffer_add_utf8(buf, s.lines[size_t(i)].data(), int(s.lines[size_t(i)].size()), 0, -1);
            hb_buffer_guess_segment_properties(buf);
            hb_shape(font, buf, nullptr, 0);
            benchmark::DoNotOptimize(hb_buffer_get_glyph_positions(buf, nullptr));
        }
    hb_buffer_destroy(buf);
    hb_font_destroy(font);
}

}  // namespace

BENCHMARK(BM_LayoutAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HarfBuzzShaping)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio = reporter.Ratio("BM_Layout", "BM_HarfBuzzShaping");
    const auto draw = reporter.times.find("BM_LayoutAndDraw");
    if (draw != reporter.times.end())
        std::printf("\nlayout and drawing: %.1f ns per glyph (%d lines of %d characters a frame)\n",
                    draw->second * 1e6 / (kLines * kChars), kLines, kChars);
    std::printf("layout / HarfBuzz shaping of the same text: %.2f (goal: at most 2)\n", ratio);
    return 0;
}
