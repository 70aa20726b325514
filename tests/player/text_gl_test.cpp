// A speaking character's text drawn for real under Xvfb and read back.
#include <climits>

#include "base/textglobals.h"
#include "player/text_fixture.h"
#include "testutil/graphicsharness.h"

using namespace texttest;

namespace {

using Box = brntest::PixelBox;

// The red pixels of the picture (the text's colour on white).
Box redPixels(const brntest::Image& img) {
    return brntest::BoxOf(img, [](const brntest::Rgba& p) { return p[0] > 150 && p[1] < 100 && p[2] < 100; });
}

class TextDrawing : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        h = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 240), wxSize(320, 240));
        if (!h->Ok())
            GTEST_SKIP() << "no OpenGL: run under X or xvfb-run";
        h->G().SetClearColor(0xffffff);
        fontShader = 0;
        TBrennacObject* o = font.GetObjectPointer();
        o->SetValue(FontField::TrueType, true);
        o->SetValue(FontField::TrueTypePath, wxFileName(wxString("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")));
        o->SetValue(FontField::Size, 24.0f);
        o->SetValue(FontField::Color, 0x0000ff);  // red
        UseFonts();
        control.scroll = TTextSceneScroll{0, 0, 320, 240, 320, 240};
    }
    void TearDown() override {
        texts.clear();
        h.reset();
        TextTest::TearDown();
    }
    std::unique_ptr<brntest::GraphicsHarness> h;
};

}  // namespace

TEST_F(TextDrawing, SpeakersTextIsDrawnAboveTheSprite) {
    FakeSpeaker* s = Speaker();
    s->sprite = wxRect(140, 150, 40, 60);
    THText* t = Start(L"Hi <#00ff00>you</#>", false, wxString(), s, eAlignCentered);
    ASSERT_EQ(t->GetLines().size(), 1u);
    TMatrix3 m;
    m.Identity();
    const brntest::Image img = h->DrawScene([&](TGraphicsInterface&) { t->Draw(m, 1.0f, false, wxPoint(-1, -1), -1); });
    const wxPoint at = t->GetPoint(TSText::TextPosition);
    const int width = t->GetLineWidths()[0];
    ASSERT_GT(width, 20);
    EXPECT_EQ(at.x, 160);  // centred over the sprite
    const Box red = redPixels(img);
    ASSERT_GT(red.count, 30);
    // Above the sprite, within the text's box around the sprite's centre.
    EXPECT_LT(red.maxY, 150);
    EXPECT_GE(red.minY, at.y - 1);
    EXPECT_GE(red.minX, at.x - width / 2 - 2);
    EXPECT_LE(red.maxX, at.x + width / 2 + 2);
    // "Hi" is red, "you" green: the red part is the left part of the line.
    EXPECT_LT(red.maxX, at.x);
}

TEST_F(TextDrawing, DirectDrawingTakesItsPosition) {
    THText* t = Start(L"Hi", false);
    TMatrix3 m;
    m.Identity();
    const brntest::Image img =
        h->DrawScene([&](TGraphicsInterface&) { t->Draw(m, 1.0f, true, wxPoint(100, 50), eAlignLeft); });
    const Box red = redPixels(img);
    ASSERT_GT(red.count, 10);
    EXPECT_GE(red.minX, 99);
    EXPECT_LT(red.minX, 110);
    EXPECT_GE(red.minY, 49);
    EXPECT_LT(red.maxY, 50 + 40);
}
