// Running animations drawn for real under Xvfb and read back: the frame
// shown moves with the steps, sits at its position, and the console preview
// draws its box and picture.

#include "player/action/action_fixture.h"
#include "data/schema/scene.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/picturePNG.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"
#include "testutil/pngpixel.h"

using namespace actiontest;

namespace {

// The colour of a pixel as a letter: R, G, B, W (white) or ? (anything else).
char colourAt(const brntest::Image& img, int x, int y) {
    const brntest::Rgba p = img.At(x, y);
    auto on = [](int v) { return v > 220; };
    auto off = [](int v) { return v < 35; };
    if (on(p[0]) && on(p[1]) && on(p[2]))
        return 'W';
    if (on(p[0]) && off(p[1]) && off(p[2]))
        return 'R';
    if (off(p[0]) && on(p[1]) && off(p[2]))
        return 'G';
    if (off(p[0]) && off(p[1]) && on(p[2]))
        return 'B';
    return '?';
}

class AnimationDrawing : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        h = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 240), wxSize(320, 240));
        if (!h->Ok())
            GTEST_SKIP() << "no OpenGL: run under X or xvfb-run";
        h->G().SetClearColor(0xffffff);
        const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
        ASSERT_TRUE(brntest::WritePng(dir / "red.png", 20, 10, red));
        ASSERT_TRUE(brntest::WritePng(dir / "green.png", 20, 10, green));
        TBrnObjRef scene = db.CreateObject(eScenes, TBrnObjRef(), -1, true);
        TBrnObjRef object = db.CreateObject(eObjects, scene, TTScene::SceneObjects, true);
        data = db.CreateObject(eAnimations, object, 176, true);
        data.SetName(TCharHolder(wxString("Blink")));
        std::vector<TSprite> sprites(2);
        sprites[0].SetPath(TCharHolder(wxString(dir / "red.png")));
        sprites[1].SetPath(TCharHolder(wxString(dir / "green.png")));
        data.SetValue(TTAnimation::AnimationSprites, sprites, eSendNever);
        data.SetValue(TTAnimation::AnimationNumberOfLoops, 0, eSendNever);
    }
    void TearDown() override {
        TGAnimation::ClearAnimations();
        h.reset();
        ActionTest::TearDown();
    }
    brntest::Image Draw(TGAnimation* a) {
        TMatrix3 m;
        m.Identity();
        return h->DrawScene([&](TGraphicsInterface&) {
            if (AnimationEntryCanDraw(a))
                AnimationEntryDraw(a, m, 1.0f, 0xFFFFFFFFu, -1, nullptr);
        });
    }

    brntest::TempDir dir{"brn_animation_gl"};
    std::unique_ptr<brntest::GraphicsHarness> h;
    TBrnObjRef data;
};

TEST_F(AnimationDrawing, TheShownFrameIsDrawnAtTheAnimationsPosition) {
    TGAnimation* a = TGAnimation::StartAnimation(data, -1, false, 100, -1);
    ASSERT_NE(a, nullptr);
    AnimationEntrySetPosition(a, wxPoint(100, 50), -1);
    brntest::Image shown = Draw(a);
    EXPECT_EQ(colourAt(shown, 105, 55), 'R');
    EXPECT_EQ(colourAt(shown, 95, 55), 'W');
    EXPECT_EQ(colourAt(shown, 105, 62), 'W');
    TGAnimation::ContinueAnimations(20);
    shown = Draw(a);
    EXPECT_EQ(colourAt(shown, 105, 55), 'G');
    // Drawing keeps the frame's own offset.
    EXPECT_EQ(a->GetCurrentSprite()->GetPosition(), wxPoint(0, 0));
    // At twice the size the frame covers twice the area.
    AnimationEntrySetPosition(a, wxPoint(100, 50), 200);
    shown = Draw(a);
    EXPECT_EQ(colourAt(shown, 135, 65), 'G');
    EXPECT_EQ(AnimationEntrySizePercent(a), 200);
    wxPoint at;
    ASSERT_NE(AnimationEntrySprite(a, &at), nullptr);
    EXPECT_EQ(at, wxPoint(100, 50));
}

TEST_F(AnimationDrawing, ConsolePreviewDrawsItsBoxAndTheFrame) {
    TGAnimation* a = TGAnimation::StartAnimation(data, -1, false, 100, -1);
    ASSERT_NE(a, nullptr);
    std::vector<wxString> lines;
    const brntest::Image shown = h->DrawScene(
        [&](TGraphicsInterface&) { TGAnimation::DrawAnimation(0, wxPoint(10, 10), 0x00FF00, 1.0f, lines, false); });
    EXPECT_EQ(colourAt(shown, 12, 12), 'R');
    // The box behind it, one pixel larger than 256 on every side.
    EXPECT_EQ(colourAt(shown, 100, 100), 'G');
    EXPECT_EQ(colourAt(shown, 9, 100), 'G');
    EXPECT_EQ(colourAt(shown, 8, 100), 'W');
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], wxString("Animation \"Blink\" (active id: 0, data id: 0)"));
    // The frames are in graphics memory now.
    EXPECT_GT(TGAnimation::GetSizeOfAllAnimations(), 0u);
}

}  // namespace
