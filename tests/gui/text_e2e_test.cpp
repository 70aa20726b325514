// The text page in a real SDL window under Xvfb: SDL events through the
// translator, frames drawn by the renderer and read back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "gui/sdlinput.h"
#include "testutil/fakeclock.h"
#include "testutil/graphicsharness.h"
#include "testutil/owndisplay.h"
#include "testutil/sdlkeys.h"
#include "textpage.h"

namespace {

void pushMouse(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    }
    SDL_PushEvent(&e);
}

void pushText(const char* t) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::snprintf(e.text.text, sizeof e.text.text, "%s", t);
    SDL_PushEvent(&e);
}

void textPushWheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    SDL_PushEvent(&e);
}

void click(int x, int y) {
    pushMouse(SDL_MOUSEMOTION, x, y);
    pushMouse(SDL_MOUSEBUTTONDOWN, x, y);
    pushMouse(SDL_MOUSEBUTTONUP, x, y);
}

void control(SDL_Scancode code) {
    brntest::pushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_LCTRL);
    brntest::pushKeyEvent(SDL_KEYDOWN, code);
    brntest::pushKeyEvent(SDL_KEYUP, code);
    brntest::pushKeyEvent(SDL_KEYUP, SDL_SCANCODE_LCTRL);
}

brntest::Rgba textRgb(unsigned c) { return brntest::Rgba{int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF), 255}; }

point at(Component* c, int x, int y) {
    c->GetRealPos(x, y, false);
    return point(float(x), float(y));
}

struct Host {
    // The caret blinks on the engine's tick count: held still here, so that a
    // slow frame on a loaded machine cannot hide it.
    brntest::FakeClock clock;
    explicit Host(int rows) : harness(wxSize(640, 480), wxSize(640, 480)) {
        if (!harness.Ok())
            return;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        page = std::make_unique<TextPage>(rows);
    }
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
            last = harness.Frame([this](TGraphicsInterface&) { page->root.Render(); });
        return last;
    }
    brntest::GraphicsHarness harness;
    std::unique_ptr<TextPage> page;
    SDLEventTranslator translator;
};

}  // namespace

TEST(TextEndToEnd, TypingClipboardListAndDialog) {
    // The copy and paste go through the display's clipboard, which another
    // test program on the shared display may replace between the two keys.
    if (!brntest::OnOwnDisplay())
        return brntest::ExpectPassesOnOwnDisplay(brntest::currentTestName(), false);
    Host h(100);
    if (!h.page)
        GTEST_SKIP() << "no GL context";
    TextPage& p = *h.page;
    // A click focuses the first box: the caret shows at the text origin.
    const point f = at(p.first, 10, 10);
    click(int(f.x), int(f.y));
    h.Pump();
    ASSERT_TRUE(p.first->HasFocus());
    p.first->caretTimer.SetTime();
    brntest::Image img = h.Frames(1);
    const point caret = at(p.first, int(p.first->padding[0]), int(p.first->padding[1]) + p.first->LineHeight() / 2);
    EXPECT_TRUE(brntest::Near(img.At(int(caret.x), int(caret.y)), textRgb(0x5b92ff), 10))
        << img.At(int(caret.x), int(caret.y))[0] << "," << img.At(int(caret.x), int(caret.y))[1];
    // Past half a second it is in the hidden half of its blink.
    h.clock.Advance(600);
    img = h.Frames(1);
    EXPECT_FALSE(brntest::Near(img.At(int(caret.x), int(caret.y)), textRgb(0x5b92ff), 10));
    // Typed text appears.
    for (const char* c : {"h", "e", "l", "l", "o"})
        pushText(c);
    h.Pump();
    EXPECT_EQ(p.first->GetText(), "hello");
    img = h.Frames(1);
    int ink = 0;
    const point t0 = at(p.first, 3, 3);
    for (int y = int(t0.y); y < int(t0.y) + p.first->LineHeight(); ++y)
        for (int x = int(t0.x) + 2; x < int(t0.x) + 40; ++x)
            if (img.At(x, y)[0] > 120)
                ++ink;
    EXPECT_GT(ink, 10);
    // Ctrl+A, C; a click into the second box; Ctrl+V.
    control(SDL_SCANCODE_A);
    control(SDL_SCANCODE_C);
    const point s = at(p.second, 10, 10);
    click(int(s.x), int(s.y));
    control(SDL_SCANCODE_V);
    h.Pump();
    EXPECT_EQ(p.second->GetText(), "hello");

    // A hovered row takes its hover colour.
    const int rowH = p.list->ElementHeight();
    const point r2 = at(p.list, 150, 2 * rowH + rowH / 2);
    pushMouse(SDL_MOUSEMOTION, int(r2.x), int(r2.y));
    h.Pump();
    EXPECT_EQ(p.list->hoverIndex, 2);
    img = h.Frames(14);
    EXPECT_TRUE(brntest::Near(img.At(int(r2.x), int(r2.y)), textRgb(0x2a2d2e), 6));
    // One wheel step scrolls three rows.
    textPushWheel(-1);
    h.Pump();
    EXPECT_EQ(p.list->scrollOffset.y, -3 * rowH);
    // A click selects a row: one event 30 and the selection colour.
    const point r1 = at(p.list, 150, rowH + rowH / 2);
    click(int(r1.x), int(r1.y));
    h.Pump();
    EXPECT_EQ(p.list->GetSelection(), 4);
    EXPECT_EQ(p.selectEvents, 1);
    pushMouse(SDL_MOUSEMOTION, 2, 470);
    h.Pump();
    img = h.Frames(14);
    EXPECT_TRUE(brntest::Near(img.At(int(r1.x), int(r1.y)), textRgb(0x2f6fe0), 6));

    // The button opens a modal dialog; Escape closes it.
    const point b = at(p.button, int(p.button->position.width / 2), int(p.button->position.height / 2));
    click(int(b.x), int(b.y));
    h.Pump();
    ASSERT_TRUE(p.dialog);
    EXPECT_TRUE(p.root.HasModalOverlay());
    h.Frames(2);
    brntest::pushKeyEvent(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    brntest::pushKeyEvent(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    h.Pump();
    EXPECT_EQ(p.results, std::vector<int>{0});
    EXPECT_FALSE(p.root.HasModalOverlay());
}

// The gallery's text page as the tool ctest runs it: a replay that types,
// selects a row and opens the colour picker; the screenshot is written and
// checked from the file.
TEST(GalleryText, ReplayScreenshot) {
    Host h(200);
    if (!h.page)
        GTEST_SKIP() << "no GL context";
    TextPage& p = *h.page;
    const point f = at(p.first, 10, 10);
    click(int(f.x), int(f.y));
    for (const char* c : {"g", "a", "l"})
        pushText(c);
    const int rowH = p.list->ElementHeight();
    const point r = at(p.list, 150, 3 * rowH + rowH / 2);
    click(int(r.x), int(r.y));
    const point c = at(p.picker, 5, 5);
    click(int(c.x), int(c.y));
    h.Pump();
    pushMouse(SDL_MOUSEMOTION, 630, 470);
    h.Pump();
    ASSERT_TRUE(p.picker->popupOpen);
    const brntest::Image img = h.Frames(14);
    brntest::TempDir dir("brn_gui_gallery_text");
    const std::string shot = dir / "text.png";
    ASSERT_TRUE(WritePng(shot, img.width, img.height, [&](int x, int y) {
        const brntest::Rgba q = img.At(x, y);
        return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | 0xFF000000u;
    }));
    TPictureIO back;
    ASSERT_TRUE(back.LoadPicture(wxFileName(wxString(shot)), TPictureIO::eLoadPixelsOnly));
    const rect pop = p.picker->popup->position;
    const point edBg = at(p.editor, int(p.editor->position.width) - 6, int(p.editor->position.height) - 6);
    const point prog = at(p.progress, 4, int(p.progress->position.height / 2));
    struct Check {
        int x, y;
        unsigned colour;  // 0xRRGGBB
        const char* what;
    } checks[] = {
        {int(r.x), int(r.y), 0x2F6FE0, "the selected row"},
        {int(edBg.x), int(edBg.y), 0x102040, "the editor's scheme background"},
        {int(pop.x + pop.width - 3), int(pop.y + 3), 0xCCCCCC, "the picker popup"},
        {int(pop.x + 2), int(pop.y + 2), 0xFFFFFF, "the square's white corner"},
    };
    for (const Check& k : checks) {
        const unsigned got = back.GetPixel(wxPoint(k.x, k.y));
        const unsigned want = (k.colour >> 16 & 0xFF) | (k.colour & 0xFF00) | (k.colour & 0xFF) << 16;
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 8) << k.what;
    }
    // The progress bar's fill and the first box's typed text.
    const unsigned fill = back.GetPixel(wxPoint(int(prog.x), int(prog.y)));
    EXPECT_GT(int((fill >> 16) & 0xFF), 150) << "the progress fill is blue";
    EXPECT_EQ(p.first->GetText(), "gal");
    EXPECT_EQ(p.list->GetSelection(), 3);
}
