// TrueType text: 1,000 lines of 80 characters laid out and drawn per frame
// through the OpenGL backend (time per glyph), and the layout alone against a
// plain FreeType layout with a glyph cache doing the same work: the glyph
// quads and texture coordinates of the same lines from cached advances and
// bearings, checked equal to ours (goal: at most 1.5x). Neither side kerns:
// the engine's layout applies no kerning between ordinary characters, so a
// kerning baseline would place the glyphs elsewhere. Needs an X display
// (`make bench` runs under xvfb-run without one).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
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

// ---- the baseline: FreeType's metrics behind a glyph cache (code point to
// glyph record, loaded with FT_Load_Char on first use), the pen moved by the
// advances, one quad a visible glyph.

struct CachedGlyph {
    float width = 0, height = 0, bearingX = 0, bearingY = 0, advance = 0;
    float uL = 0, uR = 0, vB = 0, vT = 0;
};

struct PlainLayout {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::unordered_map<char32_t, CachedGlyph> cache;
    TFreetypeFont* atlasOf = nullptr;  // where the glyph images were placed
    std::vector<float> vertices, texcoords;
    std::vector<unsigned char> mask;

    bool Open(const char* path, int pixels, TFreetypeFont* atlasFont) {
        atlasOf = atlasFont;
        return FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path, 0, &face) == 0 &&
               FT_Set_Char_Size(face, 0, FT_F26Dot6(pixels) * 64, 0, 0) == 0;
    }
    ~PlainLayout() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    const CachedGlyph& Glyph(char32_t c) {
        auto it = cache.find(c);
        if (it != cache.end())
            return it->second;
        CachedGlyph g;
        if (FT_Load_Char(face, c, FT_LOAD_NO_BITMAP) == 0) {
            const FT_Glyph_Metrics& m = face->glyph->metrics;
            g.bearingX = float(m.horiBearingX / 64);
            g.bearingY = float(m.horiBearingY / 64);
            g.advance = float(m.horiAdvance / 64);
        }
        // The glyph image's place in the atlas both sides draw from.
        const TFreetypeFont::Character* ch = atlasOf->GetChar(unsigned(c));
        const float texW = float(atlasOf->atlas.texWidth), texH = float(atlasOf->atlas.texHeight);
        g.width = float(ch->x1 - ch->x0);
        g.height = float(ch->y1 - ch->y0);
        g.uL = float(ch->x0) / texW;
        g.uR = float(ch->x1) / texW;
        g.vB = float(ch->y0) / texH;
        g.vT = float(ch->y1) / texH;
        return cache.emplace(c, g).first->second;
    }
    // One line of UTF-8 text at scale 1 from the pen origin.
    void Lay(const std::string& line) {
        vertices.clear();
        texcoords.clear();
        mask.clear();
        float penX = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(line.data());
        const auto* end = p + line.size();
        while (p < end) {
            char32_t c = *p++;
            if (c >= 0xC0) {  // multi-byte sequences, without validation
                const int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : 1;
                c &= 0x3F >> more;
                for (int k = 0; k < more && p < end; ++k)
                    c = (c << 6) | (*p++ & 0x3F);
            }
            const CachedGlyph& g = Glyph(c);
            if (c == U' ' || c == U'\t') {
                mask.push_back(0);
            } else {
                const float left = penX + g.bearingX, right = left + g.width;
                const float top = -g.bearingY, bottom = top + g.height;
                const float q[8] = {left, top, right, top, right, bottom, left, bottom};
                const float t[8] = {g.uL, g.vT, g.uR, g.vT, g.uR, g.vB, g.uL, g.vB};
                vertices.insert(vertices.end(), q, q + 8);
                texcoords.insert(texcoords.end(), t, t + 8);
                mask.push_back(1);
            }
            penX += g.advance;
        }
    }
};

PlainLayout& plain() {
    static PlainLayout p;
    static const bool opened = p.Open(kSans, 12, setup().font.get());
    (void)opened;
    return p;
}

// Whether both layouts give the same quads, texture coordinates and mask for
// every line.
bool sameLayouts() {
    Setup& s = setup();
    PlainLayout& p = plain();
    TGraphicsInterface* front = graphics;
    graphics = nullptr;
    bool same = true;
    for (const std::string& line : s.lines) {
        s.font->RenderString(0, 0, line, 1.0f, nullptr, true, nullptr, nullptr, 0);
        p.Lay(line);
        const TTextLayout& ours = LastTextLayout();
        const size_t floats = size_t(ours.quads) * 8;
        same = same && floats == p.vertices.size() && ours.mask == p.mask &&
               std::memcmp(ours.vertices.data(), p.vertices.data(), floats * sizeof(float)) == 0 &&
               std::memcmp(ours.texcoords.data(), p.texcoords.data(), floats * sizeof(float)) == 0;
    }
    graphics = front;
    return same;
}

void BM_PlainFreeTypeLayout(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context or font");
        return;
    }
    if (!sameLayouts()) {
        state.SkipWithError("the layouts differ");
        return;
    }
    PlainLayout& p = plain();
    for (auto _ : state)
        for (int i = 0; i < kLines; ++i) {
            p.Lay(s.lines[size_t(i)]);
            benchmark::DoNotOptimize(p.vertices.data());
        }
}

}  // namespace

BENCHMARK(BM_LayoutAndDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Layout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainFreeTypeLayout)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ratio = reporter.CpuRatio("BM_Layout", "BM_PlainFreeTypeLayout");
    const auto draw = reporter.times.find("BM_LayoutAndDraw");
    if (draw != reporter.times.end())
        std::printf("\nlayout and drawing: %.1f ns per glyph (%d lines of %d characters a frame)\n",
                    draw->second * 1e6 / (kLines * kChars), kLines, kChars);
    std::printf("baseline: FreeType metrics through a glyph cache (unordered_map, FT_Load_Char on a miss), pen\n"
                "  moved by the advances, one quad and texture rectangle a glyph; output checked equal to ours\n");
    std::printf("layout / plain FreeType layout of the same text, CPU time: %.2f (goal: at most 1.5)\n", ratio);
    return 0;
}
