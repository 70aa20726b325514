// Text drawn for real under Xvfb and read back: shadow first, one draw per
// colour run, effect batches, right-to-left text and cached layouts.
#include <gtest/gtest.h>

#include <climits>

#include "base/textglobals.h"
#include "fonts/font.h"
#include "fonts/fontgl.h"
#include "testutil/graphicsharness.h"

namespace {

const char* kTextDrawSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Colours hold red in the lowest byte and blue in the third, so red is 0x0000ff and not 0xff0000.
constexpr int kRed = 0x0000ff, kGreen = 0x00ff00;
// The shadow colour also carries a full top byte, which puts the value beyond a signed int and
// makes the cast necessary.
constexpr int kBlueShadow = int(0xffff0000u);

using Box = brntest::PixelBox;

// Pixels that are mostly the colour (r, g, b as 0/1 flags), on white.
Box find(const brntest::Image& img, int r, int g, int b) {
    // Values from 60 to 200 match neither flag, so blended edge pixels are left out. The white
    // background has all three channels high and fails as soon as one flag is 0.
    auto on = [](int v, int flag) { return flag ? v > 200 : v < 60; };
    return brntest::BoxOf(img, [&](const brntest::Rgba& p) { return on(p[0], r) && on(p[1], g) && on(p[2], b); });
}

class TextDraw : public FontGLTest {
protected:
    void SetUp() override {
        FontGLTest::SetUp();
        // fontShader is a global that selects the script's own text shader; the tests start with
        // none, whatever ran before.
        fontShader = 0;
    }
    void TearDown() override {
        // Members are destroyed after TearDown has finished, so without this the font would
        // outlive what the base fixture takes down.
        font.reset();
        FontGLTest::TearDown();
    }
    TFreetypeFont& Font(bool shadow, float size = 40) {
        // A new font replaces the previous one, so a reference from an earlier call is dead after
        // this. Tests that need two fonts finish with the first before asking for the second.
        font = std::make_unique<TFreetypeFont>();
        EXPECT_TRUE(
            font->CreateFont(wxString(kTextDrawSans), size, kRed, false, 0, 0, shadow, wxPoint(4, 4), kBlueShadow));
        return *font;
    }
    std::unique_ptr<TFreetypeFont> font;
};

}  // namespace

TEST_F(TextDraw, ShadowIsDrawnFirstAndOffset) {
    TFreetypeFont& f = Font(true);
    const brntest::Image img = h->DrawScene(
        [&](TGraphicsInterface&) { f.RenderString(20, 20, "HH", 1.0f, nullptr, false, nullptr, nullptr, 0); });
    EXPECT_EQ(g_textDrawStats.shadowPasses, 1);
    // Shadow and text each take one draw call, and the shadow pass is one of the two.
    EXPECT_EQ(g_textDrawStats.drawCalls, 2);
    const Box red = find(img, 1, 0, 0), blue = find(img, 0, 0, 1);
    ASSERT_GT(red.count, 50);
    ASSERT_GT(blue.count, 20);
    // The shadow shows below and right of the text, under it where they meet.
    EXPECT_EQ(blue.maxX - red.maxX, 4);
    // The last row differs by 4, the offset given to CreateFont. Maxima are compared because the
    // text covers the shadow's upper left part.
    EXPECT_EQ(blue.maxY - red.maxY, 4);
    EXPECT_GE(red.minY, 20);
}

TEST_F(TextDraw, OneDrawPerColourRun) {
    TFreetypeFont& f = Font(false, 30);
    // The end is exclusive: characters 3 and 4 are "cd". The run before and the run after it fall
    // back to the font's red, giving red, green, red.
    std::vector<region> regions{region{3, 5, kGreen, -1, nullptr}};
    const brntest::Image img = h->DrawScene(
        [&](TGraphicsInterface&) { f.RenderString(10, 10, "ab cd ef", 1.0f, nullptr, false, nullptr, &regions, 0); });
    EXPECT_EQ(g_textDrawStats.drawCalls, 3);
    EXPECT_EQ(g_textDrawStats.colourRuns, (std::vector<int>{kRed, kGreen, kRed}));
    const Box green = find(img, 0, 1, 0), red = find(img, 1, 0, 0);
    ASSERT_GT(green.count, 10);
    ASSERT_GT(red.count, 10);
    EXPECT_GT(green.minX, red.minX);  // "cd" lies right of "ab"
    EXPECT_LT(green.maxX, red.maxX);  // and left of "ef"
}

TEST_F(TextDraw, TransitionTagsFadeTheTextThroughTheEffectShader) {
    TFreetypeFont& f = Font(true);
    TransitionTag tag;
    tag.start = 0;
    tag.end = 2;
    tag.coveredText = L"HH";
    tag.Parse({L"t", L"Fade", L"LinearInOut"});
    // The region holds a pointer to the tag, so the later Update shows in the next frame without
    // rebuilding the regions. The tag has to stay alive while they are in use.
    std::vector<region> regions{region{0, 2, -1, -1, &tag}};
    auto frame = [&]() {
        return h->DrawScene(
            [&](TGraphicsInterface&) { f.RenderString(20, 20, "HH", 1.0f, nullptr, false, nullptr, &regions, 0); });
    };
    brntest::Image img = frame();
    EXPECT_TRUE(g_textDrawStats.effectText);
    EXPECT_EQ(find(img, 1, 0, 0).count, 0);  // not yet faded in
    // Two seconds is past the one-second default duration, so the text is fully visible.
    tag.Update(2.0f);
    img = frame();
    EXPECT_GT(find(img, 1, 0, 0).count, 50);
    EXPECT_GT(find(img, 0, 0, 1).count, 20);  // the shadow goes through the effect shader too
    EXPECT_EQ(g_textDrawStats.shadowPasses, 1);
    // Both glyphs point to record 0, since a fade without a unit treats the text as a whole.
    EXPECT_EQ(fontShaderIndizes, (std::vector<int>{0, 0}));
}

TEST_F(TextDraw, ColourTagsAndLetterWiseEffectsBatchBy40Records) {
    TFreetypeFont& f = Font(false, 12);
    std::string text(100, 'x');
    EffectTag tag;
    tag.start = 0;
    tag.end = 100;
    tag.coveredText = wxString(text);
    tag.Parse({L"f", L"rainbow"});
    std::vector<region> regions{region{0, 100, -1, -1, &tag}};
    h->DrawScene([&](TGraphicsInterface&) { f.RenderString(0, 0, text, 1.0f, nullptr, false, nullptr, &regions, 0); });
    // The rainbow gives each letter a record of its own, and a batch holds 40 of them: 100 letters
    // split into 40, 40 and 20.
    EXPECT_EQ(g_textDrawStats.effectBatches, 3);
    EXPECT_EQ(g_textDrawStats.drawCalls, 3);

    TFreetypeFont& g = Font(false, 40);
    ColorTag green;
    green.start = 0;
    green.end = 1;
    green.Parse({L"#0f0"});
    // The region starts with neither colour nor tag; Apply then writes the green into it, so the
    // drawing sees a plain coloured region.
    std::vector<region> cr{region{0, 1, -1, -1, nullptr}};
    green.Apply(cr[0]);
    const brntest::Image img =
        h->DrawScene([&](TGraphicsInterface&) { g.RenderString(20, 20, "HH", 1.0f, nullptr, false, nullptr, &cr, 0); });
    const Box gb = find(img, 0, 1, 0), rb = find(img, 1, 0, 0);
    ASSERT_GT(gb.count, 20);
    ASSERT_GT(rb.count, 20);
    EXPECT_LT(gb.maxX, rb.minX);
}

TEST_F(TextDraw, ArabicTextAndCachedLayouts) {
    TFreetypeFont& f = Font(true, 30);
    brntest::Image img = h->DrawScene([&](TGraphicsInterface&) {
        // The bytes are a four-letter Arabic word in UTF-8, followed by Latin text, so one line
        // holds runs of both directions.
        f.RenderString(20, 20, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 abc", 1.0f, nullptr, false, nullptr, nullptr, 0);
    });
    EXPECT_GT(find(img, 1, 0, 0).count, 50);

    GLCharBuffer cache;
    img = h->DrawScene(
        [&](TGraphicsInterface&) { f.RenderString(20, 20, "HH", 1.0f, &cache, false, nullptr, nullptr, 0); });
    EXPECT_FALSE(g_textDrawStats.layoutSkipped);
    // The count fits two glyphs of four corners, stored once for the shadow and once for the text.
    // The second call can thus draw both from the cache.
    EXPECT_EQ(cache.count, 16);
    const Box first = find(img, 0, 0, 1);
    img = h->DrawScene(
        [&](TGraphicsInterface&) { f.RenderString(20, 20, "HH", 1.0f, &cache, false, nullptr, nullptr, 0); });
    EXPECT_TRUE(g_textDrawStats.layoutSkipped);
    EXPECT_EQ(g_textDrawStats.shadowPasses, 1);  // the cached shadow is drawn too
    const Box second = find(img, 0, 0, 1);
    // The same number of blue pixels ending at the same column shows that the cached shadow landed
    // where the first one did.
    EXPECT_EQ(second.count, first.count);
    EXPECT_EQ(second.maxX, first.maxX);
}

TEST_F(TextDraw, UnknownScriptShaderFallsBackToTheOutlineShader) {
    TFreetypeFont& f = Font(false);
    fontShader = 99;
    const brntest::Image img = h->DrawScene(
        [&](TGraphicsInterface&) { f.RenderString(20, 20, "H", 1.0f, nullptr, false, nullptr, nullptr, 0); });
    // Put back before the checks, so the setting does not depend on how they turn out.
    fontShader = 0;
    EXPECT_GT(find(img, 1, 0, 0).count, 50);
}

TEST_F(TextDraw, LongConsoleLogsGrowTheUploadBuffers) {
    TFreetypeFont& f = Font(true, 10);
    std::string log;
    for (int i = 0; i < 1200; ++i)
        log += "console line " + std::to_string(i) + "\n";
    // Far more than the 900,000-byte scratch area of a fixed-size design.
    const brntest::Image img = h->DrawScene(
        [&](TGraphicsInterface&) { f.RenderString(2, 2, log, 1.0f, nullptr, false, nullptr, nullptr, 0); });
    // The log has about 16,900 visible characters; at 64 bytes a quad, doubled for the shadow,
    // that is over two million bytes. The buffers must grow to hold it in one piece, as the two
    // draw calls below show.
    EXPECT_GT(LastTextLayout().quads * 64 * 2, 900000);
    EXPECT_EQ(g_textDrawStats.drawCalls, 2);
    EXPECT_GT(find(img, 1, 0, 0).count, 50);
}

TEST_F(TextDraw, SubpixelTextLandsWhereItIsDrawnAndLeavesNoOffset) {
    TFreetypeFont& f = Font(false, 30);
    f.subpixel = true;
    const brntest::Image img = h->DrawScene([&](TGraphicsInterface&) {
        f.RenderString(60, 40, "HH", 1.0f, nullptr, false, nullptr, nullptr, 0);
        // Drawing twice at the same place would add up a shift that the first call failed to take
        // back.
        f.RenderString(60, 40, "HH", 1.0f, nullptr, false, nullptr, nullptr, 0);
    });
    const Box red = find(img, 1, 0, 0);
    ASSERT_GT(red.count, 50);
    EXPECT_GE(red.minX, 60);
    EXPECT_GE(red.minY, 40);
    EXPECT_LT(red.maxX, 60 + 2 * 30);
    // Subpixel text shifts the projection while it draws; the x translation has to match the plain
    // one exactly afterwards, or whatever is drawn next would be moved.
    EXPECT_TRUE(graphics->projection.m[12] == createOrtho2D(0, 1, 1, 0).m[12]);
}
