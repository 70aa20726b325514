// The controls page in a real SDL window under Xvfb: SDL events go through
// the translator to the root, frames are drawn by the renderer and read back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "controlspage.h"
#include "gui/sdlinput.h"
#include "testutil/graphicsharness.h"

namespace {

void push(Uint32 type, int x, int y, int key = 0) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else if (type == SDL_MOUSEBUTTONDOWN || type == SDL_MOUSEBUTTONUP) {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    } else {
        e.key.keysym.scancode = SDL_Scancode(key);
        e.key.keysym.sym = SDL_GetKeyFromScancode(SDL_Scancode(key));
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    }
    SDL_PushEvent(&e);
}

void click(point p) {
    push(SDL_MOUSEMOTION, int(p.x), int(p.y));
    push(SDL_MOUSEBUTTONDOWN, int(p.x), int(p.y));
    push(SDL_MOUSEBUTTONUP, int(p.x), int(p.y));
}

// Pixels that differ between two frames inside a box.
int changed(const brntest::Image& a, const brntest::Image& b, int x, int y, int w, int h) {
    int n = 0;
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            if (!brntest::Near(a.At(i, j), b.At(i, j), 8))
                ++n;
    return n;
}

brntest::Rgba rgb(unsigned c) { return brntest::Rgba{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF), 255}; }

class ControlsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        harness = std::make_unique<brntest::GraphicsHarness>(wxSize(400, 300), wxSize(400, 300));
        if (!harness->Ok())
            GTEST_SKIP() << "no GL context";
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        page = std::make_unique<ControlsPage>();
    }
    void TearDown() override { page.reset(); }
    void Pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            EventHandler::ProcessPendingEvents();
            for (Event& ev : translator.Translate(e, uint64_t(e.common.timestamp)))
                page->root.ProcessEvent(&ev);
        }
    }
    brntest::Image Frames(int n) {
        brntest::Image last;
        for (int i = 0; i < n; ++i)
            last = harness->Frame([this](TGraphicsInterface&) { page->root.Render(); });
        return last;
    }
    std::unique_ptr<brntest::GraphicsHarness> harness;
    std::unique_ptr<ControlsPage> page;
    SDLEventTranslator translator;
};

}  // namespace

TEST_F(ControlsEndToEnd, HoverTooltipTabsCheckBoxAndModalDialog) {
    ControlsPage& p = *page;
    ASSERT_TRUE(p.book);
    // A hovered button reaches its hover colour after 13 frames.
    const point b = ControlsPage::Centre(p.option);
    const int by = int(b.y);
    const int px = int(b.x) - int(p.option->position.width / 2) + 3;
    EXPECT_TRUE(brntest::Near(Frames(1).At(px, by), rgb(0x3a3d42), 6));
    push(SDL_MOUSEMOTION, int(b.x), int(b.y));
    Pump();
    EXPECT_FALSE(brntest::Near(Frames(5).At(px, by), rgb(0x4a4e55), 2));
    const brntest::Rgba hover = Frames(8).At(px, by);
    EXPECT_TRUE(brntest::Near(hover, rgb(0x4a4e55), 6)) << hover[0] << " " << hover[1] << " " << hover[2];

    // 31 resting frames over the label show the tooltip box.
    const point l = ControlsPage::Centre(p.label);
    push(SDL_MOUSEMOTION, int(l.x), int(l.y));
    Pump();
    Frames(30);
    EXPECT_FALSE(p.label->tooltipShown);
    brntest::Image img = Frames(1);
    ASSERT_TRUE(p.label->tooltipShown);
    const Tooltip& tip = p.label->tooltipWidget;
    EXPECT_TRUE(
        brntest::Near(img.At(int(tip.position.x) + tip.boxSize.width - 3, int(tip.position.y) + tip.boxSize.height - 3),
                      rgb(0x2b2d31), 6));

    // A click on the second tab shows its page: the red PNG bitmap.
    auto* tab2 = static_cast<TabButton*>(p.book->bar.children.at(1));
    click(ControlsPage::Centre(tab2));
    Pump();
    EXPECT_EQ(p.book->selectedIndex, 1);
    // The picture sits at the bitmap's top-left corner, inside its padding.
    int rx = 8, ry = 8;
    p.redBitmap->GetRealPos(rx, ry, false);
    img = Frames(1);
    EXPECT_TRUE(brntest::Near(img.At(rx, ry), rgb(0xFF0000), 4));
    // Back to the first tab; a click ticks its check box and draws the mark.
    auto* tab1 = static_cast<TabButton*>(p.book->bar.children.at(0));
    click(ControlsPage::Centre(tab1));
    Pump();
    EXPECT_EQ(p.book->selectedIndex, 0);
    int gx = 0, gy = 0;
    p.tabCheck->GetRealPos(gx, gy, false);
    const brntest::Image before = Frames(13);
    click(point(float(gx + 3), float(gy + 6)));
    Pump();
    EXPECT_TRUE(p.tabCheck->GetValue());
    const brntest::Image after = Frames(13);
    EXPECT_GT(changed(before, after, gx, gy, 14, int(p.tabCheck->position.height)), 10);

    // The button opens a modal message dialog: a click outside changes
    // nothing, Escape closes it with false, and the next event deletes it.
    const point m = ControlsPage::Centre(p.message);
    click(m);
    Pump();
    ASSERT_TRUE(p.dialog);
    EXPECT_TRUE(p.root.HasModalOverlay());
    const bool checked = p.check->GetValue();
    click(ControlsPage::Centre(p.check));
    Pump();
    EXPECT_EQ(p.check->GetValue(), checked);
    EXPECT_TRUE(p.results.empty());
    Frames(2);
    push(SDL_KEYDOWN, 0, 0, SDL_SCANCODE_ESCAPE);
    push(SDL_KEYUP, 0, 0, SDL_SCANCODE_ESCAPE);
    Pump();
    EXPECT_EQ(p.results, std::vector<int>{0});
    EXPECT_FALSE(p.root.HasModalOverlay());
    EXPECT_FALSE(compToDelete().empty());
    push(SDL_MOUSEMOTION, 1, 1);
    Pump();
    EXPECT_TRUE(compToDelete().empty());
}

// The gallery's controls page as the tool ctest runs it: a replay that
// switches to the pictures tab and opens the option dialog, then a
// screenshot written to disk and checked from the file.
TEST(GalleryControls, ReplayScreenshot) {
    brntest::GraphicsHarness harness(wxSize(640, 480), wxSize(640, 480));
    if (!harness.Ok())
        GTEST_SKIP() << "no GL context";
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ControlsPage p(640, 480);
    SDLEventTranslator translator;
    auto pump = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            EventHandler::ProcessPendingEvents();
            for (Event& ev : translator.Translate(e, uint64_t(e.common.timestamp)))
                p.root.ProcessEvent(&ev);
        }
    };
    auto frames = [&](int n) {
        brntest::Image last;
        for (int i = 0; i < n; ++i)
            last = harness.Frame([&](TGraphicsInterface&) { p.root.Render(); });
        return last;
    };
    ASSERT_TRUE(p.book);
    click(ControlsPage::Centre(p.book->bar.children.at(1)));
    pump();
    frames(2);
    click(ControlsPage::Centre(p.option));
    pump();
    ASSERT_TRUE(p.dialog);
    push(SDL_MOUSEMOTION, 2, 2);
    pump();
    const brntest::Image img = frames(13);
    brntest::TempDir dir("brn_gui_gallery_controls");
    const std::string shot = dir / "controls.png";
    ASSERT_TRUE(WritePng(shot, img.width, img.height, [&](int x, int y) {
        const brntest::Rgba q = img.At(x, y);
        return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | 0xFF000000u;
    }));
    TPictureIO back;
    ASSERT_TRUE(back.LoadPicture(wxFileName(wxString(shot)), TPictureIO::eLoadPixelsOnly));
    int rx = 8, ry = 8;
    p.redBitmap->GetRealPos(rx, ry, false);
    const rect d = p.dialog->position;
    struct Check {
        int x, y;
        unsigned colour;  // 0xRRGGBB
    };
    const Check checks[] = {
        {rx, ry, 0xFF0000},                                           // the pictures tab is shown
        {int(d.x + d.width / 2), int(d.y + d.height - 4), 0x2B2D31},  // the option dialog's frame
        {2, 478, 0x232428},                                           // the status bar below it
    };
    for (const Check& c : checks) {
        const unsigned got = back.GetPixel(wxPoint(c.x, c.y));
        const unsigned want = (c.colour >> 16 & 0xFF) | (c.colour & 0xFF00) | (c.colour & 0xFF) << 16;
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 4) << c.x << "," << c.y;
    }
    // The status bar's text is drawn inside the bar.
    int x0 = 0, y0 = 0;
    p.status->GetRealPos(x0, y0, false);
    int ink = 0;
    for (int y = y0; y < y0 + int(p.status->position.height); ++y)
        for (int x = x0; x < x0 + 60; ++x)
            if (((back.GetPixel(wxPoint(x, y)) >> 8) & 0xFF) > 110)
                ++ink;
    EXPECT_GT(ink, 5);
    EXPECT_TRUE(p.root.HasModalOverlay());
}
