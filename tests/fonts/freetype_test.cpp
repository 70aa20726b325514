// TrueType faces, the shared file cache, the glyph cache and atlas packing,
// measuring and caret positions, and the layout of strings (no drawing: the
// tests run without a graphics backend).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "data/brennac.h"
#include "files/composedfileManager.h"
#include "files/gamepacker.h"
#include "fonts/font.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

namespace {

const char* kFreetypeSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

bool make(TFreetypeFont& f, const char* path = kFreetypeSans, float size = 20, bool border = false,
          float borderSize = 0, bool shadow = false) {
    return f.CreateFont(wxString(path), size, 0xffffff, border, borderSize, 0xff0000, shadow, wxPoint(2, 3),
                        int(0xff000000u));
}

}  // namespace

TEST(TrueTypeFaces, SharedFileReferenceCounts) {
    ASSERT_EQ(TFreetypeFont::SharedFileCount(), 0u);
    {
        TFreetypeFont a, b;
        ASSERT_TRUE(make(a));
        ASSERT_TRUE(make(b, kFreetypeSans, 30));
        EXPECT_EQ(TFreetypeFont::SharedFileUsers(kFreetypeSans), 2);
        {
            TFreetypeFont c;
            ASSERT_TRUE(make(c, kMono));
            EXPECT_EQ(TFreetypeFont::SharedFileCount(), 2u);
        }
        EXPECT_EQ(TFreetypeFont::SharedFileUsers(kMono), 0);
        // Re-creating closes the old face before its bytes go.
        ASSERT_TRUE(make(a, kMono));
        EXPECT_EQ(TFreetypeFont::SharedFileUsers(kFreetypeSans), 1);
        EXPECT_GT(a.GetChar('A')->advance, 0);
    }
    EXPECT_EQ(TFreetypeFont::SharedFileCount(), 0u);

    TFreetypeFont missing;
    EXPECT_FALSE(make(missing, "/no/such/font.ttf"));
    EXPECT_FALSE(missing.IsLoaded());
    EXPECT_EQ(TFreetypeFont::SharedFileCount(), 0u);
    EXPECT_EQ(missing.GetChar('A')->glyphId, -1);
    EXPECT_EQ(missing.StringLength(std::string("abc")), 0);
}

TEST(TrueTypeFaces, LoadsFromAGameContainer) {
    brntest::TempDir dir;
    std::ifstream in(kFreetypeSans, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    TGamePackOptions options;
    options.password = L"pw";
    TGamePack pack;
    TComposedFileManager::ReleaseAll();
    ASSERT_TRUE(
        TGamePacker::PackFiles({{L"fonts/sans.ttf", bytes}}, wxFileName(wxString(dir / "game.brn")), options, &pack));
    ASSERT_TRUE(TComposedFileManager::InitMainContainer(pack.mainFile, L"pw"));
    {
        TFreetypeFont f;
        ASSERT_TRUE(make(f, "fonts/sans.ttf"));
        TFreetypeFont plain;
        ASSERT_TRUE(make(plain));
        EXPECT_EQ(f.GetChar('W')->advance, plain.GetChar('W')->advance);
    }
    TComposedFileManager::ReleaseAll();
}

TEST(TrueTypeFaces, AFileThatIsNotAFontIsLoggedWithItsName) {
    brntest::TempDir dir;
    const std::string path = dir / "notes.ttf";
    std::ofstream(path, std::ios::binary) << "These are notes, not the tables of a font.";
    CapturedLog log;
    TFreetypeFont f;
    EXPECT_FALSE(make(f, path.c_str()));
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(TFreetypeFont::SharedFileCount(), 0u);
    EXPECT_TRUE(log.Contains("'" + path + "' is not a font")) << log.Text();
}

TEST(GlyphCache, BlanksAndLineBreaks) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 30));
    for (unsigned c : {10u, 13u}) {
        EXPECT_EQ(f.GetChar(c)->glyphId, -1);
        EXPECT_EQ(f.GetChar(c)->advance, 0);
    }
    const int space = f.GetChar(32)->advance;
    EXPECT_GT(space, 0);
    f.letterSpacing = 3;
    // The tab has no glyph of its own: twice the space plus the spacing.
    EXPECT_EQ(f.GetChar(9)->advance, 2 * space + 3);
    EXPECT_EQ(f.GetChar(9)->x1, 0);
}

TEST(GlyphCache, FrozenMetricsAndPlayerModeFallback) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 20));
    f.GetChar('a');
    const int h = f.lineHeight, asc = f.maxAscent;
    f.frozenMetrics = true;
    f.GetChar(0x222B);  // a tall integral sign
    EXPECT_EQ(f.lineHeight, h);
    EXPECT_EQ(f.maxAscent, asc);

    // In player mode a glyph the face lacks never opens the fallback face.
    const bool was = TBrennac::IsBrnPlayerMode();
    TBrennac::SetBrnPlayerMode(true);
    EXPECT_EQ(f.GetChar(0xE123)->glyphId, -1);
    EXPECT_EQ(f.fallback, nullptr);
    TBrennac::SetBrnPlayerMode(was);
}

TEST(GlyphCache, OutlinePixelChannels) {
    TFreetypeFont plain, outlined;
    ASSERT_TRUE(make(plain, kFreetypeSans, 40));
    ASSERT_TRUE(make(outlined, kFreetypeSans, 40, true, 2.0f));
    const unsigned gi = unsigned(plain.GetChar('O')->glyphId);
    std::vector<unsigned char> px;
    int w = 0, h = 0, l = 0, t = 0;
    ASSERT_TRUE(plain.RasterizeGlyph(gi, px, w, h, l, t));
    ASSERT_GT(w * h, 0);
    int filled = 0;
    for (size_t i = 0; i < px.size(); i += 4) {
        EXPECT_EQ(px[i + 1], 0);  // no outline: green stays 0
        EXPECT_EQ(px[i + 2], 0);
        if (px[i])
            ++filled;
    }
    EXPECT_GT(filled, 0);

    ASSERT_TRUE(outlined.RasterizeGlyph(gi, px, w, h, l, t));
    int outlineOnly = 0;
    for (size_t i = 0; i < px.size(); i += 4)
        if (px[i] == 0 && px[i + 1] > 0) {
            EXPECT_EQ(px[i + 3], px[i + 1]);  // outline only: alpha = outline coverage
            ++outlineOnly;
        }
    EXPECT_GT(outlineOnly, 0);
}

TEST(GlyphAtlas, Placement) {
    TSpritePartTexture atlas;
    atlas.Create(64, 64);
    std::vector<char> pixels(10 * 20 * 4, 1);
    FloatRect r = atlas.AddSprite(10, 20, pixels.data());
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(r.width, 10);
    EXPECT_EQ(atlas.usedArea, 231);
    r = atlas.AddSprite(100, 10, pixels.data());  // no room
    EXPECT_EQ(r.width, 0);
    EXPECT_EQ(atlas.usedArea, 231);
    r = atlas.AddSprite(10, 20, pixels.data());
    EXPECT_EQ(r.x, 11);  // one-pixel gap
    atlas.Clear();
    r = atlas.AddSprite(5, 5, pixels.data());
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.y, 0);
    EXPECT_EQ(atlas.usedArea, 36);
}

TEST(GlyphAtlas, FillResetClearsSubFontsToo) {
    TFreetypeFont f;
    f.atlasWidth = f.atlasHeight = 128;
    ASSERT_TRUE(make(f, kFreetypeSans, 24));
    auto* sub = new TFreetypeFont();
    ASSERT_TRUE(make(*sub, kMono, 24));
    f.AddSubtype(sub);
    f.GetSubtypeChar('x', 0);
    EXPECT_EQ(sub->CachedChars(), 1u);
    f.CheckFillRate();  // nearly empty: nothing happens
    EXPECT_EQ(sub->CachedChars(), 1u);
    EXPECT_GT(f.atlas.usedArea, 0);  // the sub-font's image is in this atlas
    for (wchar_t c = L'A'; c <= L'Z' && f.atlas.usedArea <= 128 * 128 * 9 / 10 && !f.atlasFull; ++c)
        f.GetChar(c);
    for (wchar_t c = L'a'; c <= L'z' && f.atlas.usedArea <= 128 * 128 * 9 / 10 && !f.atlasFull; ++c)
        f.GetChar(c);
    ASSERT_TRUE(f.atlas.usedArea > 128 * 128 * 9 / 10 || f.atlasFull);
    f.CheckFillRate();
    EXPECT_EQ(f.CachedGlyphs(), 0u);
    EXPECT_EQ(f.CachedChars(), 0u);
    EXPECT_EQ(sub->CachedChars(), 0u);
    EXPECT_EQ(f.atlas.usedArea, 0);
    EXPECT_FALSE(f.atlasFull);
    // Lookups create glyphs again, from the atlas corner.
    const TFreetypeFont::Character* a = f.GetChar('A');
    EXPECT_EQ(a->x0, 0);
    EXPECT_EQ(a->y0, 0);
}

// Records found once are remembered per font; a font made anew at another
// size must not hand out the old ones.
TEST(GlyphAtlas, RemadeFontLooksItsGlyphsUpAgain) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 20));
    const int small = f.GetChar('W')->advance;
    EXPECT_EQ(f.GetChar('W'), f.GetChar('W'));
    ASSERT_TRUE(make(f, kFreetypeSans, 60));
    EXPECT_GT(f.GetChar('W')->advance, 2 * small);
    EXPECT_EQ(f.CachedChars(), 1u);
}

TEST(Measuring, WidthsAndCarets) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 20));
    const int a = f.GetChar('a')->advance, b = f.GetChar('b')->advance, c = f.GetChar('c')->advance;
    EXPECT_EQ(f.StringLength(std::string("ab")), a + b);
    EXPECT_EQ(f.StringLength(std::string("ab\nc")), a + b);
    EXPECT_EQ(f.StringLength(std::string("a\nabc")), a + b + c);
    f.letterSpacing = 2;
    EXPECT_EQ(f.StringLength(std::string("ab\nc")), std::max(a + b + 4, 2 + c + 2));
    // Shaped width adds the lines up.
    EXPECT_EQ(f.StringLengthShaped("ab\nc", nullptr), 0);
    const std::string two = "ab\nc";
    EXPECT_EQ(f.StringLengthShaped(two.data(), two.data() + two.size()), a + b + c + 4 * 2);
    f.letterSpacing = 0;

    const std::string line = "abc";
    EXPECT_EQ(f.GetCharAtPixel(line, 0, 3, 0), 0u);
    EXPECT_EQ(f.GetCharAtPixel(line, 0, 3, -5), 0u);
    EXPECT_EQ(f.GetCharAtPixel(line, 0, 3, 1000), 3u);
    EXPECT_EQ(f.GetCharAtPixel(line, 0, 3, a), 1u);  // the first character's right edge is the second's
    const std::string lf = "ab\n";
    EXPECT_EQ(f.GetCharAtPixel(lf, 0, 3, 1000), 2u);
    EXPECT_EQ(f.GetPixelAtChar(line, 0, 3, 0, nullptr), 0u);
    EXPECT_EQ(f.GetPixelAtChar(line, 0, 3, 3, nullptr), size_t(a + b + c));
    // The caret's line reaches one byte further than the hit test's: with the
    // line "abc" given as offset 0 and length 2 the caret after 'c' counts it.
    EXPECT_EQ(f.GetPixelAtChar(line, 0, 2, 3, nullptr), size_t(a + b + c));
    const std::string second = "xy\nabc";
    EXPECT_EQ(f.GetPixelAtChar(second, 3, 2, 6, nullptr), size_t(a + b + c));
    EXPECT_EQ(f.GetPixelAtChar(second, 3, 2, 5, nullptr), size_t(a + b));
    EXPECT_EQ(f.GetPixelAtChar(second, 7, 5, 7, nullptr), 0u);  // an empty line at the text's end
    // Round trip: the caret before each character maps back to it.
    for (int i = 0; i < 3; ++i) {
        const int x = int(f.GetPixelAtChar(line, 0, 3, i, nullptr));
        EXPECT_EQ(f.GetCharAtPixel(line, 0, 3, x + 1), size_t(i)) << i;
    }
}

TEST(Measuring, MixedArabicCaretsAndEdges) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 20));
    const std::string text = "ab \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85";  // "ab " and an Arabic word
    const int shaped = f.StringLengthShaped(text.data(), text.data() + text.size());
    EXPECT_GT(shaped, f.GetChar('a')->advance + f.GetChar('b')->advance);
    std::vector<int> edges;
    f.GetPixelAtChar(text, 0, text.size(), int(text.size()), &edges);
    ASSERT_GE(edges.size(), 4u);
    EXPECT_EQ(edges[0], 0);
    // Given one byte short, the line still ends with the Arabic word's last letter.
    std::vector<int> shortEdges;
    f.GetPixelAtChar(text, 0, text.size() - 1, int(text.size()), &shortEdges);
    EXPECT_EQ(shortEdges, edges);
    // The right-to-left run's edges: its right (logical start) first.
    EXPECT_GE(edges[2], edges[3]);
    EXPECT_LE(f.GetCharAtPixel(text, 0, text.size(), shaped - 1), text.size());
}

TEST(Layout, QuadsMaskAndLines) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 20, false, 0, true));
    f.RenderString(10, 10, "AB", 1.0f, nullptr, false, nullptr, nullptr, 0);
    const TTextLayout& L = LastTextLayout();
    ASSERT_EQ(L.quads, 2);
    const TFreetypeFont::Character* A = f.GetChar('A');
    const TFreetypeFont::Character* B = f.GetChar('B');
    EXPECT_FLOAT_EQ(L.vertices[8], float(A->advance + B->bearingX));
    EXPECT_FLOAT_EQ(L.svertices[8], L.vertices[8] + 2);  // shadow offset
    EXPECT_FLOAT_EQ(L.svertices[9], L.vertices[9] + 3);

    f.RenderString(0, 0, "A B", 1.0f, nullptr, false, nullptr, nullptr, 0);
    EXPECT_EQ(L.mask, (std::vector<uint8_t>{1, 0, 1}));

    f.RenderString(0, 0, "A\nB", 1.0f, nullptr, false, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(L.vertices[8], float(B->bearingX));
    EXPECT_FLOAT_EQ(L.vertices[9], float(f.lineHeight - B->bearingY));
    f.RenderString(0, 0, "A\r\nB", 1.0f, nullptr, false, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(L.vertices[9], float(f.lineHeight - B->bearingY));  // one break, not two
    f.RenderString(0, 0, "A\nB", 1.0f, nullptr, true, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(L.vertices[8], float(A->advance + B->bearingX));

    f.RenderString(0, 0, "AB", 2.0f, nullptr, false, nullptr, nullptr, 0);
    EXPECT_FLOAT_EQ(L.vertices[8], float(2 * (A->advance + B->bearingX)));
}

TEST(Layout, SubFontRegionsAndArabicMarks) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 20));
    auto* sub = new TFreetypeFont();
    ASSERT_TRUE(make(*sub, kMono, 40));
    f.AddSubtype(sub);
    std::vector<region> regions{region{3, 5, -1, 0, nullptr}};
    f.RenderString(0, 0, "ab cd ef", 1.0f, nullptr, false, nullptr, &regions, 0);
    const TTextLayout& L = LastTextLayout();
    ASSERT_EQ(L.quads, 6);
    // Glyph 2 ("c") comes from the 40-pixel sub-font, glyph 4 ("e") does not.
    const float wc = L.vertices[2 * 8 + 2] - L.vertices[2 * 8];
    const float we = L.vertices[4 * 8 + 2] - L.vertices[4 * 8];
    EXPECT_GT(wc, we * 1.5f);
    EXPECT_EQ(sub->CachedChars(), 2u);
    // The same string drawn from character 10 on meets a region [10, 12).
    std::vector<region> later{region{10, 12, -1, 0, nullptr}};
    f.RenderString(0, 0, "ce", 1.0f, nullptr, false, nullptr, &later, 10);
    EXPECT_GT(L.vertices[8 + 2] - L.vertices[8], we * 1.5f);

    f.RenderString(0, 0, "ab \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", 1.0f, nullptr, false, nullptr, nullptr, 0);
    ASSERT_EQ(L.shapedMarks.size(), 2u);
    EXPECT_EQ(L.shapedMarks[0], 2);
    EXPECT_GT(L.shapedMarks[1], 2);
}

TEST(Layout, LongTextsAndLargeShapedOutput) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 12));
    std::string log;
    for (int i = 0; i < 3000; ++i)
        log += "console line " + std::to_string(i) + "\n";
    f.RenderString(0, 0, log, 1.0f, nullptr, false, nullptr, nullptr, 0);
    EXPECT_GT(LastTextLayout().quads, 3000 * 12);
    EXPECT_EQ(LastTextLayout().vertices.size(), size_t(LastTextLayout().quads) * 8);
}

TEST(Layout, RightToLeftRunsTurnTheirEffectRecordsAround) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 20));
    const wxString word = L"\x0643\x062A\x0628";  // three letters, no ligature
    TransitionTag tag;
    tag.start = 0;
    tag.end = 3;
    tag.coveredText = word;
    tag.Parse({L"t", L"Fade", L"lw", L"s=0.1", L"d=1", L"LinearInOut"});
    tag.elapsed = 0.35f;
    std::vector<region> regions{region{0, 3, -1, -1, &tag}};
    f.RenderString(0, 0, word.mb_str(), 1.0f, nullptr, false, nullptr, &regions, 0);
    const TTextLayout& L = LastTextLayout();
    ASSERT_EQ(L.quads, 3);
    ASSERT_EQ(L.tempIndizes.size(), 3u);
    // The leftmost glyph is the word's last letter: it gets the last record's
    // progress (ordinal 2: 0.35 - 0.2), the rightmost the first's.
    EXPECT_NEAR(L.options[0].color[3], 0.15f, 1e-5);
    EXPECT_NEAR(L.options[2].color[3], 0.35f, 1e-5);
}

TEST(Layout, LinesOfArabicTextBreak) {
    TFreetypeFont f;
    ASSERT_TRUE(make(f, kFreetypeSans, 20));
    // The line feed's run carries the right-to-left direction of the word
    // before it; it still starts a new line.
    f.RenderString(0, 0, "\xD9\x83\xD8\xAA\xD8\xA8\n\xD9\x83\xD8\xAA\xD8\xA8", 1.0f, nullptr, false, nullptr, nullptr,
                   0);
    const TTextLayout& L = LastTextLayout();
    ASSERT_EQ(L.quads, 6);
    EXPECT_FLOAT_EQ(L.vertices[3 * 8 + 1] - L.vertices[1], float(f.lineHeight));
    EXPECT_FLOAT_EQ(L.vertices[3 * 8], L.vertices[0]);
}
