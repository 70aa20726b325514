// Printing with game fonts under Xvfb: the packed letter texture of a bitmap
// font, alignment, keep-on-screen, the full-size queue and its font cache.
#include <gtest/gtest.h>

#include "base/wxfilename.h"
#include "data/brennac.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "fonts/cfont.h"
#include "fonts/fontgl.h"
#include "graphics/pictures/picture.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"

namespace {

// The tests with TrueType text need the font installed at this path; the path is also the first
// part of the cache key checked below.
const wchar_t* kPrintingSans = L"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class Printing : public FontGLTest {
protected:
    // The flags, the queue and the font cache are statics or globals that outlive the fixture.
    // Left as they are, a queued record or a cached font would reach the next test and upset its
    // counts.
    void TearDown() override {
        TCFont::RenderTextAtFullSize = false;
        TCFont::fullSizeDrawList.clear();
        TCFont::fullSizeFonts.clear();
        TBrennac::SetBrnPlayerMode(false);
        matricesActive = false;
        textMatrix.clear();
        FontGLTest::TearDown();
    }

    // A 40 x 12 letter picture: "a" is a red 6 x 8 block at (2, 3) inside its
    // 10 x 12 cell, "b" a green cell; "c" reaches past the right edge and
    // "d" lies outside the picture.
    TBrnObjRef LetterFont() {
        const int w = 40, hgt = 12;
        // The trailing () zeroes the buffer, so pixels that no branch below sets stay fully
        // transparent. The trimming of "a" depends on that empty margin.
        auto* px = new unsigned char[w * hgt * 4]();
        for (int y = 0; y < hgt; ++y)
            for (int x = 0; x < w; ++x) {
                unsigned char* p = &px[(y * w + x) * 4];
                if (x >= 2 && x < 8 && y >= 3 && y < 11) {
                    p[0] = 255;
                    p[3] = 255;
                } else if (x >= 10 && x < 20) {
                    p[1] = 255;
                    p[3] = 255;
                } else if (x >= 20) {
                    p[2] = 255;
                    p[3] = 255;
                }
            }
        TPictureIO pic;
        pic.SetMemoryData(px, w, hgt, true, true, false);
        pic.SetAlpha(true);  // SetMemoryData leaves the alpha flag as it was
        const std::string path = dir / "letters.png";
        EXPECT_TRUE(pic.SavePicture(wxFileName(wxString(path)), false));
        TBrnObjRef f = db.CreateObject(eFonts, TBrnObjRef(), -1, true);
        TBrennacObject* o = f.GetObjectPointer();
        // The rectangles pair up with the characters of Alphabet by position. The third runs from
        // x = 20 to 50 in a picture 40 wide, which leaves 20 columns of it, and the fourth starts
        // at x = 100.
        o->SetValue(FontField::Letters,
                    std::vector<wxRect>{{0, 0, 10, 12}, {10, 0, 10, 12}, {20, 0, 30, 12}, {100, 0, 10, 12}});
        o->SetValue(FontField::Alphabet, wxString(L"abcd"));
        o->SetValue(FontField::Sprite, TSprite(wxFileName(wxString(path))));
        o->SetValue(FontField::SpaceWidth, 10);
        o->SetValue(FontField::LetterSpacing, 0);
        o->SetValue(FontField::VerticalLetterSpacing, 0);
        return f;
    }
    TBrnObjRef TrueType() {
        TBrnObjRef f = db.CreateObject(eFonts, TBrnObjRef(), -1, true);
        TBrennacObject* o = f.GetObjectPointer();
        o->SetValue(FontField::TrueType, true);
        o->SetValue(FontField::TrueTypePath, wxFileName(wxString(kPrintingSans)));
        o->SetValue(FontField::Size, 12.0f);
        o->SetValue(FontField::Border, false);
        o->SetValue(FontField::BorderSize, 2.0f);
        // Colours are stored with red in the lowest byte, so 0x0000ff is red, the colour firstRed
        // looks for.
        o->SetValue(FontField::Color, 0x0000ff);
        o->SetValue(FontField::VerticalLetterSpacing, 0);
        return f;
    }

    // Declared before db and so destroyed after it: the directory with the letter picture outlasts
    // the font objects that refer to it.
    brntest::TempDir dir;
    TBrennacGame db;
    TMatrix3 identity = [] {
        TMatrix3 m;
        m.Identity();
        return m;
    }();
};

// The left-most column of pixels that are mostly red, in rows y0..y1.
int firstRed(const brntest::Image& img, int y0, int y1) {
    // Going column by column makes the first hit the left-most one, whatever its row. Without a
    // hit the result is -1, which no expected position equals.
    for (int x = 0; x < img.width; ++x)
        for (int y = y0; y <= y1; ++y) {
            const brntest::Rgba p = img.At(x, y);
            if (p[0] > 200 && p[1] < 60 && p[2] < 60)
                return x;
        }
    return -1;
}

}  // namespace

TEST_F(Printing, BitmapLettersArePackedTrimmedAndClipped) {
    TFontManager fm;
    TCFont f(LetterFont(), &fm);
    // Loading builds the packed texture and the trimmed rectangles, so it comes before GetLetter
    // and the checks of the picture.
    f.EnsureSpriteLoaded();
    ASSERT_NE(f.Picture()->GetSpriteHandle(), nullptr);
    EXPECT_EQ(f.Picture()->GetBmpWidth(), 512);
    EXPECT_GT(f.TextureHeight(), 0);
    const TLetter a = f.GetLetter(L'a');
    EXPECT_EQ(a.rect.width, 6);
    EXPECT_EQ(a.rect.height, 8);
    EXPECT_EQ(a.xOffset, 2);
    EXPECT_EQ(a.yOffset, 3);
    EXPECT_EQ(a.advance, 10);                     // trimming keeps the advance
    EXPECT_EQ(f.GetLetter(L'c').rect.width, 20);  // clipped to the picture
    EXPECT_EQ(f.GetLetter(L'd').rect.width, 0);   // outside: skipped

    const brntest::Image img = h->DrawScene(
        [&](TGraphicsInterface&) { f.PrintText(identity, L"ab", eAlignLeft, wxPoint(50, 20), 1.0f, -1, false); });
    // The pen starts at 50 and the trimmed block is put back by its x offset: 50 + 2 = 52.
    // Likewise its top row is 20 + 3 = 23, so y = 24 is red below and y = 21 is background.
    EXPECT_EQ(firstRed(img, 20, 40), 52);
    EXPECT_TRUE(brntest::Near(img.At(53, 24), brntest::Rgba{255, 0, 0, 255}, 8));
    EXPECT_TRUE(brntest::Near(img.At(61, 25), brntest::Rgba{0, 255, 0, 255}, 8));
    const brntest::Rgba above = img.At(53, 21);  // trimmed away: background
    // Alpha is set to 0 on both sides so that the comparison covers the colours alone.
    EXPECT_TRUE(brntest::Near({above[0], above[1], above[2], 0}, brntest::Rgba{255, 255, 255, 0}, 8));
}

TEST_F(Printing, BitmapAlignmentPerLine) {
    TFontManager fm;
    TCFont f(LetterFont(), &fm);
    // Centred at 100: "a" starts at 95, "aba" at 85, one line height lower.
    const brntest::Image img = h->DrawScene([&](TGraphicsInterface&) {
        f.PrintText(identity, L"a\naba", eAlignCentered, wxPoint(100, 20), 1.0f, -1, false);
    });
    // Lines are 12 high, so the first fills rows 20 to 31 and the second 32 to 43. Each is centred
    // by its own width: 100 - 10 / 2 = 95 and 100 - 30 / 2 = 85, plus the 2 columns trimmed from
    // "a".
    EXPECT_EQ(firstRed(img, 20, 31), 95 + 2);
    EXPECT_EQ(firstRed(img, 32, 43), 85 + 2);
    // Block-centred lines all start at anchor - block width / 2.
    const brntest::Image left = h->DrawScene([&](TGraphicsInterface&) {
        f.PrintTextLines(identity, {L"a", L"aba"}, {10, 30}, eAlignLeftWithCenterPos, wxPoint(100, 20), 1.0f, -1, false,
                         false, nullptr, nullptr, -1);
    });
    // The caller passes the widths 10 and 30; the block is as wide as the longer one, so both
    // lines start at 100 - 30 / 2 = 85.
    EXPECT_EQ(firstRed(left, 20, 31), 85 + 2);
    EXPECT_EQ(firstRed(left, 32, 43), 85 + 2);
}

TEST_F(Printing, KeepOnScreenAndTheFullSizeQueue) {
    TFontManager fm;
    TBrnObjRef o = TrueType();
    TCFont f(o, &fm);
    // Text goes to the full-size queue with this flag, player mode and an active text matrix all
    // set up. The calls below therefore need no scene: they add records that DrawFullSizeText
    // draws later.
    TCFont::RenderTextAtFullSize = true;
    TBrennac::SetBrnPlayerMode(true);
    textMatrix.assign(9, 0.0f);
    matricesActive = true;
    f.PrintTextLines(identity, {L"x"}, {50}, eAlignRight, wxPoint(30, 20), 1.0f, -1, true, false, nullptr, nullptr, -1);
    ASSERT_EQ(TCFont::fullSizeDrawList.size(), 1u);
    EXPECT_FLOAT_EQ(TCFont::fullSizeDrawList[0].positions[0].first, 0.0f);  // spans 0 .. 50
    f.PrintTextLines(identity, {L"x"}, {10}, eAlignLeft, wxPoint(10, 1000), 1.0f, -1, true, false, nullptr, nullptr,
                     -1);
    // The anchor at y = 1000 lies below the screen, which is 160 high, so the line is moved up
    // until its bottom edge meets 160.
    EXPECT_FLOAT_EQ(TCFont::fullSizeDrawList[1].positions[0].second, float(160 - f.GetLineHeight()));

    // Only line 2 is drawn, at the anchor's y; the record keeps its own lines.
    {
        std::vector<wxString> lines{L"a", L"b", L"c", L"d"};
        f.PrintTextLines(identity, lines, {5, 5, 5, 5}, eAlignLeft, wxPoint(10, 40), 1.0f, 0x00ff00, false, false,
                         nullptr, nullptr, 2);
    }
    // This refers to an element of the queue, so it must not be used once DrawFullSizeText has
    // emptied the queue further down.
    const SFontDraw& rec = TCFont::fullSizeDrawList[2];
    EXPECT_EQ(rec.lines.size(), 4u);
    EXPECT_FLOAT_EQ(rec.positions[2].second, 40.0f);
    // The green passed to the last call applied to that call alone.
    EXPECT_EQ(f.GetFreetypeFont()->textColor, 0x0000ff);  // the font's own colour again

    h->DrawScene([&](TGraphicsInterface&) { TCFont::DrawFullSizeText(); });
    EXPECT_TRUE(TCFont::fullSizeDrawList.empty());
    // The three records used the same font settings, so drawing them made one cached font, whose
    // key joins path, size and border settings.
    ASSERT_EQ(TCFont::fullSizeFonts.size(), 1u);
    EXPECT_EQ(TCFont::fullSizeFonts[0].key, wxString(wxString(kPrintingSans) + L"_12_n_2").mb_str());
    EXPECT_EQ(TCFont::fullSizeFonts[0].age, 1);
    // The age grows by one with each call that does not use the font: 1 + 498 = 499 still keeps
    // it, and the next call, reaching 500, drops it.
    for (int i = 0; i < 498; ++i)
        TCFont::DrawFullSizeText();
    EXPECT_EQ(TCFont::fullSizeFonts.size(), 1u);
    TCFont::DrawFullSizeText();
    EXPECT_TRUE(TCFont::fullSizeFonts.empty());
}

TEST_F(Printing, TrueTypeTextThroughTheManager) {
    TFontManager fm;
    TBList list;
    TBrnObjRef o = TrueType();
    list.push_back(o.GetObjectPointer());
    // The manager has to know the font objects before one of them can be made current.
    fm.Initialize(list);
    fm.SetCurrentFont(o, false);
    const brntest::Image img = h->DrawScene(
        [&](TGraphicsInterface&) { fm.PrintText(identity, L"HHH", eAlignLeft, wxPoint(20, 20), 1.0f, false); });
    // The text is anchored at 20, so the first red column may not lie left of it; the upper bound
    // leaves room for the blank margin of the "H" and for soft edges.
    EXPECT_GT(firstRed(img, 20, 40), 19);
    EXPECT_LT(firstRed(img, 20, 40), 30);
}
