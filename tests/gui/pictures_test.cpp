/*
 * Checks the size that bitmaps report and what bitmaps, image lists and viewports draw. The
 * fixture makes a GL context and writes small picture files to a temporary directory; the tests
 * load those files and render widgets placed in a WidgetRoot. A RecordingPainter alive during the
 * drawing turns it into lines of text, so the checks compare strings and not pixels. The viewport
 * test needs no picture and runs without the fixture.
 */
#include <gtest/gtest.h>

#include "gui/pictures.h"
#include "recordingpainter.h"
#include "testutil/capturedlog.h"
#include "testutil/graphicsharness.h"
#include "widgetfixture.h"

namespace {

class Pictures : public ::testing::Test {
protected:
    void SetUp() override {
        // The context comes first: GTEST_SKIP returns from SetUp when there is none, so no file is
        // written and the test body does not run.
        harness = std::make_unique<brntest::GraphicsHarness>(wxSize(64, 64), wxSize(64, 64));
        if (!harness->Ok())
            GTEST_SKIP() << "no GL context";
        png = dir / "pic.png";
        grey = dir / "grey.png";
        svg = dir / "pic.svg";
        ASSERT_TRUE(WritePng(png, 6, 4, [](int, int) { return 0xFF0000FFu; }));
        ASSERT_TRUE(WritePng(grey, 6, 4, [](int, int) { return 0xFF00FF00u; }));
        brntest::writeBytes(svg, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"8\">"
                                 "<rect width=\"10\" height=\"8\" fill=\"#ff0000\"/></svg>");
    }
    std::unique_ptr<brntest::GraphicsHarness> harness;
    brntest::TempDir dir{"brn_gui_pictures"};
    std::string png, grey, svg;
};

}  // namespace

TEST_F(Pictures, SizesPngVersusSvgAtDpi2) {
    WidgetRoot w("bitmap { padding: 1px; }\n", 2.0f);
    struct Case {
        std::string path;
        int width, height;
    };
    // On disk the PNG is 6x4 and the SVG declares 10x8; at a dpi of 2 both report double that.
    const Case cases[] = {{png, 12, 8}, {svg, 20, 16}};
    for (const Case& c : cases) {
        Bitmap b(c.path, "");
        EXPECT_EQ(b.GetWidth(), c.width) << c.path;
        EXPECT_EQ(b.GetHeight(), c.height) << c.path;
    }
    auto* b = w.Add(new Bitmap(png, ""), rect(0, 0, 20, 20));
    b->RefreshSize();
    // Width is 12 plus the 1px padding doubled on both sides, 12 + 2 + 2 = 16; height is 8 + 2 + 2
    // = 12.
    EXPECT_EQ(b->maxSize, guisize(16, 12));  // the padding scales too
    Bitmap empty;
    EXPECT_EQ(empty.GetWidth(), 0);
}

TEST_F(Pictures, DisabledGreyAtHalfOpacityVersusADisabledFile) {
    WidgetRoot w("bitmap { opacity: 0.8; }\n");
    auto* plain = w.Add(new Bitmap(png, ""), rect(0, 0, 6, 4));
    auto* withFile = w.Add(new Bitmap(png, grey), rect(10, 0, 6, 4));
    plain->Disable();
    withFile->Disable();
    RecordingPainter rec;
    // The widgets are rendered directly, not through the root, so the global offsets are zeroed
    // here by hand.
    roffsetx = roffsety = 0;
    plain->Render();
    withFile->Render();
    std::vector<std::string> sprites;
    for (const std::string& c : rec.calls)
        if (c.rfind("Sprite", 0) == 0)
            sprites.push_back(c);
    ASSERT_EQ(sprites.size(), 2u);
    // With no disabled file the style's opacity is halved, 0.8 x 0.5 = 0.4.
    EXPECT_NE(sprites[0].find("0.4000"), std::string::npos) << sprites[0];
    // A disabled file replaces the dimming: the style's 0.8 stays as it is and no shader is
    // passed.
    EXPECT_NE(sprites[1].find("0.8000"), std::string::npos) << sprites[1];
    EXPECT_EQ(sprites[1].find("shader"), std::string::npos);
}

TEST_F(Pictures, ClickAndSpaceAndMissingFile) {
    WidgetRoot w("");
    auto* b = w.Add(new Bitmap(png, ""), rect(0, 0, 6, 4));
    int clicks = 0;
    b->clickCallbacks += [&] { ++clicks; };
    Event up(evLeftUp), space(evKeyUp), other(evKeyUp);
    space.keyCode = keySpace;
    other.keyCode = keyA;
    EXPECT_TRUE(b->ProcessEvent(&up));
    b->ProcessEvent(&space);
    b->ProcessEvent(&other);
    // The left button release and the space key count one click each; the A key counts none.
    EXPECT_EQ(clicks, 2);
    b->Disable();
    b->ProcessEvent(&up);
    EXPECT_EQ(clicks, 2);

    CapturedLog log;
    const std::string missing = dir / "missing.png";
    brntest::writeBytes(dir / "corrupt.png", "not a picture");
    // One log serves both rounds. The path in the message tells them apart.
    for (const std::string& bad : {missing, dir / "corrupt.png"}) {
        auto* m = w.Add(new Bitmap(bad, ""), rect(0, 10, 10, 10));
        RecordingPainter rec;
        m->Render();
        m->Render();
        for (const std::string& c : rec.calls)
            EXPECT_EQ(c.rfind("Sprite", 0), std::string::npos) << c;
        const std::string text = log.Text();
        const std::string line = "couldn't load " + bad;
        // Searching again from one past the first hit shows that two renders log the failure once.
        const size_t first = text.find(line);
        EXPECT_NE(first, std::string::npos) << text;
        EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
    }
}

TEST_F(Pictures, ImageListDrawsValidIndexesOnly) {
    SkinManager skin;
    skin.SetDpi(2);
    ImageList list(16, 16, true, 1);
    list.Add(png);
    RecordingPainter rec;
    // The list holds one picture, so -1, 1 (one past the end) and 5 must draw nothing.
    for (int i : {-1, 1, 5})
        list.DrawAt(i, 3, 4);
    EXPECT_TRUE(rec.calls.empty());
    list.DrawAt(0, 3, 4);
    ASSERT_EQ(rec.calls.size(), 1u);
    // Source and target are both 12x8, the 6x4 file at dpi 2, and not the 16x16 given to the list.
    EXPECT_EQ(rec.calls[0], "Sprite 0 0 12 8 -> 3 4 12 8 1.0000 ffffff");
}

TEST(Viewport, CallsItsPainterWithTheOrigin) {
    WidgetRoot w("");
    auto* v = w.Add(new Viewport, rect(5, 6, 10, 10));
    // The callback captures nothing, so it passes its findings out through static variables.
    static float seenX = -1;
    static void* seen = nullptr;
    v->registerCallback([](void* p) {
        seen = p;
        seenX = roffsetx;
    });
    w.root.Render();
    EXPECT_EQ(seen, v);
    EXPECT_EQ(seenX, 5);
}

TEST_F(Pictures, SvgCentredInItsBoxWithoutAStyleSize) {
    WidgetRoot w("");
    auto* b = w.Add(new Bitmap(svg, ""), rect(0, 0, 40, 40));
    RecordingPainter rec;
    roffsetx = roffsety = 0;
    b->Render();
    ASSERT_EQ(rec.calls.size(), 1u);
    // The 10x8 picture sits in the middle of the 40x40 box: (40 - 10) / 2 = 15 and (40 - 8) / 2 =
    // 16.
    EXPECT_NE(rec.calls[0].find("-> 15 16 10 8"), std::string::npos) << rec.calls[0];
}
