// The dialog display drawn for real under Xvfb with a TrueType font and
// read back: the offered lines in the area, the highlighted one in the
// active font's colour, lines scrolled out of the area left out.
#include "base/textglobals.h"
#include "data/schema/dialog.h"
#include "player/action/actionGame.h"
#include "player/dialogGame.h"
#include "player/text_fixture.h"
#include "testutil/graphicsharness.h"

namespace {

using Box = brntest::PixelBox;

// Numbers of the character fields used here: SetUp links a font through the first and the last,
// and stores the text area as a rectangle under kArea.
constexpr int kActiveFont = 457, kArea = 458, kInactiveFont = 581;

struct GlGameHost : TActionHost {
    TBrennac* db = nullptr;
    TBrnObjRef character;
    TBrennac* Game() override { return db; }
    TBrnObjRef CurrentCharacter() override { return character; }
};

struct GlControl : TDialogHost {
    TFontManager* fonts = nullptr;
    TFontManager* Fonts() override { return fonts; }
    wxSize WindowSize() override { return wxSize(320, 240); }
};

// Bounds and count of the pixels in which only the given channel (0 red, 1 green, 2 blue) is above
// 150. White exceeds the limit in each channel and black in none, so neither counts. A
// half-blended glyph edge such as (255, 128, 128) still counts as red, while (255, 200, 200) does
// not.
Box colourPixels(const brntest::Image& img, int channel) {
    return brntest::BoxOf(img, [channel](const brntest::Rgba& p) {
        for (int c = 0; c < 3; ++c)
            if ((c == channel) != (p[c] > 150))
                return false;
        return true;
    });
}

class DialogDrawing : public texttest::TextTest {
protected:
    // Without OpenGL the skip leaves SetUp before fonts, hosts and hero are set, and TearDown
    // still runs after it.
    void SetUp() override {
        TextTest::SetUp();
        h = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 240), wxSize(320, 240));
        if (!h->Ok())
            GTEST_SKIP() << "no OpenGL: run under X or xvfb-run";
        // The background has to be white or black, or colourPixels would count it as text.
        h->G().SetClearColor(0xffffff);
        fontShader = 0;
        active = Bitmap();
        TrueType(font, 0x0000ff);    // red
        TrueType(active, 0x00ff00);  // green
        UseFonts();
        hero = db.CreateObject(eCharacters, TBrnObjRef(), -1, true);
        hero.SetLink(kActiveFont, active, false);
        hero.SetLink(kInactiveFont, font, false);
        hero.SetValue(kArea, wxRect(20, 100, 280, 80), eSendNever);
        hero.SetValue(TTCharacter::CharacterDialogVerticalSpace, 6, eSendNever);
        gameHost.db = &db;
        gameHost.character = hero;
        // Both hosts are members of this fixture, registered by address, which is why TearDown has
        // to take them out again.
        SetActionHost(&gameHost);
        dialogControl.fonts = &fonts;
        SetDialogHost(&dialogControl);
    }
    // The display is cleared first, while its hosts and the graphics context still exist. The
    // harness goes last of this class's own parts, before the base releases its data.
    void TearDown() override {
        display.Clear();
        SetDialogHost(nullptr);
        SetActionHost(nullptr);
        h.reset();
        TextTest::TearDown();
    }
    // Turns a font object into a TrueType font of size 20. The colour keeps red in its low byte,
    // so 0x0000ff is red. The font file has to be installed at this path.
    void TrueType(TBrnObjRef& f, int colour) {
        TBrennacObject* o = f.GetObjectPointer();
        o->SetValue(FontField::TrueType, true);
        o->SetValue(FontField::TrueTypePath, wxFileName(wxString("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
        o->SetValue(FontField::Size, 20.0f);
        o->SetValue(FontField::Color, colour);
    }
    // Appends a part to the dialog. Its line is stored under the current language, with the text
    // entry for that language made if there is none.
    TBrnObjRef NewPart(TBrnObjRef& dialog, const wxString& line) {
        TBrnObjRef p = db.CreateObject(eDialogParts, dialog, TTDialog::DialogDialogParts, true);
        TTText(p.GetLink(TTDialogPart::DialogPartText)).GetTextLanguageOrCreate(language.GetId().nr).text =
            TCharHolder(line);
        return p;
    }
    brntest::Image Draw() {
        return h->DrawScene([&](TGraphicsInterface&) { display.Draw(); });
    }

    std::unique_ptr<brntest::GraphicsHarness> h;
    TBrnObjRef hero, active;
    GlGameHost gameHost;
    GlControl dialogControl;
    TGDialog display;
};

TEST_F(DialogDrawing, LinesInTheAreaWithTheHighlightInTheActiveFont) {
    TBrnObjRef d = db.CreateObject(eDialogs, hero, 278, true);
    NewPart(d, L"Hello there");
    NewPart(d, L"Goodbye");
    NewPart(d, L"Third line");
    NewPart(d, L"Fourth line");
    display.SetDialog(d);
    ASSERT_EQ(display.GetDialogPartsCount(), 4);
    const std::vector<wxRect>& rects = display.GetLineRects();
    ASSERT_GT(rects[0].height, 10);
    // Even at 20 pixels a line, four lines with a space of 6 between them need 98 pixels, and the
    // area is 80 high.
    ASSERT_TRUE(display.IsScrollDownShown());

    const Box red = colourPixels(Draw(), 0);
    ASSERT_GT(red.count, 50);
    // Inside the area, starting at its left edge, lines below it left out.
    EXPECT_GE(red.minX, 20);
    // The slack of 10 pixels allows for the blank margin in front of the first letter.
    EXPECT_LT(red.minX, 30);
    EXPECT_GE(red.minY, 100);
    EXPECT_LE(red.maxY, 180);

    // The second part under the mouse: drawn green, the others stay red.
    display.HandleMouseMove(wxPoint(rects[1].x + 5, rects[1].y + rects[1].height / 2));
    ASSERT_EQ(display.GetCurrentDialogPart(), 1);
    const brntest::Image lit = Draw();
    const Box green = colourPixels(lit, 1);
    ASSERT_GT(green.count, 20);
    // The glyphs may reach a little out of their line's rectangle: 2 pixels above and 4 below are
    // allowed.
    EXPECT_GE(green.minY, rects[1].y - 2);
    EXPECT_LE(green.maxY, rects[1].GetBottom() + 4);
    const Box stillRed = colourPixels(lit, 0);
    // Red above the second line's top shows that the first line kept the inactive font.
    EXPECT_LT(stillRed.minY, rects[1].y);

    // Scrolled by one line: the first line leaves the area and is not drawn.
    display.SetCurrentScrollPosition(1);
    const Box scrolled = colourPixels(Draw(), 0);
    ASSERT_GT(scrolled.count, 20);
    EXPECT_GE(scrolled.minY, 100);

    // Right-aligned lines end at the area's right edge.
    db.GetGame().SetValue(TTGame::GameDialogTextAlignment, 1, eSendNever);
    // The alignment was changed without a notification, so the dialog is set again before drawing.
    display.SetDialog(d);
    const Box right = colourPixels(Draw(), 0);
    ASSERT_GT(right.count, 50);
    // The area ends at 20 + 280 = 300. A leftmost pixel beyond 150 also proves that none of the
    // drawn lines still starts at the left edge.
    EXPECT_LE(right.maxX, 300);
    EXPECT_GT(right.maxX, 290);
    EXPECT_GT(right.minX, 150);
}

}  // namespace
