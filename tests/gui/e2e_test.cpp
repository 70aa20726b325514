// The toolkit in a real SDL window under Xvfb: SDL events pushed into SDL's
// queue go through the translator to the root, frames are drawn through the
// renderer and their pixels read back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "graphics/pictures/picture.h"
#include "gui/scrollpane.h"
#include "gui/sdlinput.h"
#include "gui/sizer.h"
#include "skinfixture.h"
#include "testutil/graphicsharness.h"

namespace {

// Each widget and state has its own flat colour, so a single pixel tells what was drawn. The rows
// alternate, so scrolling by one row swaps red and cyan.
const char* const kE2eSheet = "button { background-color: #808080; }\n"
                              "button:hover { background-color: #0000ff; }\n"
                              "button:down { background-color: #00ff00; }\n"
                              "dialog { background-color: #ff00ff; }\n"
                              "row { background-color: #ff0000; }\n"
                              "row2 { background-color: #00ffff; }\n"
                              "scrollbar { background-color: #202020; }\n"
                              "scrollbarglyph { background-color: #c0c0c0; }\n";

// The gallery: a button, a scroll pane over four 50-pixel rows, and room
// for a modal dialog.
struct Gallery {
    Gallery() : skin(kE2eSheet) {
        GuiInit();
        skin.Load();
        root.Resize(320, 240);
        button = new SkinnedBox("button", rect(10, 10, 60, 30));
        root.AddChild(button);
        content = new Container("content");
        auto* sizer = new AlignSizer(1);
        content->SetSizer(sizer);
        // Four rows of 50 make 200 pixels of content in a pane 100 high: two rows are visible and
        // the vertical bar is needed.
        for (int i = 0; i < 4; ++i) {
            auto* row = new SkinnedBox(i % 2 ? "row2" : "row");
            row->maxSize = guisize(kUnbounded, 50);
            sizer->Add(row, -1, alignNormal);
        }
        pane = new ScrollPane(content);
        pane->position = rect(100, 10, 100, 100);
        root.AddChild(pane);
        root.Resize();
        pane->Resize();
    }

    // Delivers what SDL has queued, as a host does.
    void Pump() {
        SDL_Event e;
        // One SDL event can turn into several toolkit events, which go to the root in order.
        // Pending events are handled before each translation.
        while (SDL_PollEvent(&e)) {
            EventHandler::ProcessPendingEvents();
            for (Event& ev : translator.Translate(e, uint64_t(e.common.timestamp)))
                root.ProcessEvent(&ev);
        }
    }

    // The skin is declared before the root and so outlives it and its widgets.
    SkinFolder skin;
    BaseContainer root;
    SDLEventTranslator translator;
    SkinnedBox* button = nullptr;
    Container* content = nullptr;
    ScrollPane* pane = nullptr;
};

void pushMotion(int x, int y) {
    // The braces zero the fields that are not set here. SDL copies the event into its queue, so a
    // local variable is enough.
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    SDL_PushEvent(&e);
}
void pushButton(bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
}
// The event carries no mouse position, so a motion over the target has to be sent first. A
// negative y scrolls down.
void pushWheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    SDL_PushEvent(&e);
}

const brntest::Rgba kGrey{128, 128, 128, 255}, kBlue{0, 0, 255, 255}, kGreen{0, 255, 0, 255}, kRed{255, 0, 0, 255},
    kCyan{0, 255, 255, 255}, kMagenta{255, 0, 255, 255}, kBlack{0, 0, 0, 255};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        harness = std::make_unique<brntest::GraphicsHarness>(wxSize(320, 240), wxSize(320, 240));
        if (!harness->Ok())
            GTEST_SKIP() << "no GL context";
        // Creating the window can leave events in the queue; without this the first Pump would
        // deliver them too.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        g = std::make_unique<Gallery>();
    }
    // The widgets go while the harness, and with it the GL context, still exists. After a skipped
    // SetUp g is null and the reset does nothing.
    void TearDown() override { g.reset(); }
    brntest::Image Frame() {
        return harness->Frame([this](TGraphicsInterface&) { g->root.Render(); });
    }
    // Fades advance by rendered frames and not by time, so waiting means drawing n frames; the
    // last one is returned.
    brntest::Image Frames(int n) {
        brntest::Image last;
        for (int i = 0; i < n; ++i)
            last = Frame();
        return last;
    }
    std::unique_ptr<brntest::GraphicsHarness> harness;
    std::unique_ptr<Gallery> g;
};

}  // namespace

TEST_F(EndToEnd, HoverFadesInOverThirteenFrames) {
    EXPECT_TRUE(brntest::Near(Frame().At(40, 25), kGrey));
    pushMotion(40, 25);
    g->Pump();
    const brntest::Rgba first = Frame().At(40, 25);
    // The first hovered frame is about two thirteenths of the way from grey to blue: 128 - 128 * 2
    // / 13 is about 108 and 128 + 127 * 2 / 13 about 147.
    EXPECT_TRUE(brntest::Near(first, {108, 108, 147, 255})) << first[0] << " " << first[1] << " " << first[2];
    EXPECT_FALSE(brntest::Near(Frames(5).At(40, 25), kBlue));
    // With the first frame and the five above, these seven make thirteen, and the fade is
    // complete.
    EXPECT_TRUE(brntest::Near(Frames(7).At(40, 25), kBlue));
    pushButton(true, 40, 25);
    g->Pump();
    EXPECT_TRUE(brntest::Near(Frames(13).At(40, 25), kGreen));
    pushButton(false, 40, 25);
    g->Pump();
    EXPECT_EQ(g->button->clicks, 1);
}

TEST_F(EndToEnd, ModalOverlaySwallowsTheClick) {
    auto* dialog = new SkinnedBox("dialog", rect(200, 150, 100, 80));
    g->root.AddModalOverlay(dialog);
    dialog->Resize();
    // The point lies on the button and outside the dialog, so without the modal overlay this would
    // be a full click.
    pushMotion(40, 25);
    pushButton(true, 40, 25);
    pushButton(false, 40, 25);
    g->Pump();
    EXPECT_EQ(g->button->clicks, 0);
    // Thirteen frames would complete a hover fade, so grey here means that none had started.
    const brntest::Image img = Frames(13);
    EXPECT_TRUE(brntest::Near(img.At(40, 25), kGrey));  // no hover either
    EXPECT_TRUE(brntest::Near(img.At(250, 190), kMagenta));
    // The test deletes the dialog itself, so the root must let go of it first.
    g->root.RemoveOverlay(dialog);
    delete dialog;
}

TEST_F(EndToEnd, WheelScrollsFiftyPixelsAndClips) {
    // The pane covers y from 10 to 110. At the start the first row fills 10 to 60 and the second
    // 60 to 110; unclipped, the third would show in red at 130.
    brntest::Image img = Frame();
    EXPECT_TRUE(brntest::Near(img.At(130, 20), kRed));
    EXPECT_TRUE(brntest::Near(img.At(130, 70), kCyan));
    // The content goes on below the pane, but nothing is drawn outside it.
    EXPECT_TRUE(brntest::Near(img.At(130, 130), kBlack));
    EXPECT_TRUE(brntest::Near(img.At(130, 111), kBlack));
    EXPECT_TRUE(g->pane->vBarShown);
    pushMotion(130, 50);
    pushWheel(-1);
    g->Pump();
    // One wheel step moves the content up by 50, exactly one row. The first row now spans -40 to
    // 10, so y = 5 would be red if the pane did not clip at its top.
    EXPECT_EQ(g->content->scrollOffset.y, -50);
    img = Frame();
    EXPECT_TRUE(brntest::Near(img.At(130, 20), kCyan));
    EXPECT_TRUE(brntest::Near(img.At(130, 70), kRed));
    EXPECT_TRUE(brntest::Near(img.At(130, 5), kBlack));
    EXPECT_TRUE(brntest::Near(img.At(130, 130), kBlack));
}

// The gallery host as the tool ctest runs it: a replay of SDL events, then a
// screenshot written to disk and checked from the file.
TEST(Gallery, ReplayScreenshot) {
    brntest::GraphicsHarness harness(wxSize(320, 240), wxSize(320, 240));
    if (!harness.Ok())
        GTEST_SKIP() << "no GL context";
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    Gallery gallery;
    auto* dialog = new SkinnedBox("dialog", rect(200, 150, 100, 80));
    struct Step {
        int kind;  // 0 motion, 1 down, 2 up, 3 wheel, 4 modal dialog, 5 frames
        int a, b;
    };
    // The first five steps hover the button, move to the pane and scroll it. The last four open
    // the dialog, click where the button is, and draw enough frames for any fade to finish.
    const Step replay[] = {{0, 40, 25}, {5, 13, 0},  {0, 130, 50}, {3, -1, 0}, {5, 1, 0},
                           {4, 0, 0},   {1, 40, 25}, {2, 40, 25},  {5, 13, 0}};
    for (const Step& s : replay) {
        // Input steps just queue their event; it is delivered by the Pump of the next frames step.
        // The dialog step acts at once, so events meant to come before the dialog need a frames
        // step ahead of it.
        switch (s.kind) {
        case 0: pushMotion(s.a, s.b); break;
        case 1: pushButton(true, s.a, s.b); break;
        case 2: pushButton(false, s.a, s.b); break;
        case 3: pushWheel(s.a); break;
        case 4:
            gallery.root.AddModalOverlay(dialog);
            dialog->Resize();
            break;
        case 5:
            gallery.Pump();
            for (int i = 0; i < s.a; ++i)
                harness.Frame([&](TGraphicsInterface&) { gallery.root.Render(); });
            break;
        }
    }
    gallery.Pump();
    brntest::TempDir dir("brn_gui_gallery");
    const std::string shot = dir / "gallery.png";
    const brntest::Image img = harness.Frame([&](TGraphicsInterface&) { gallery.root.Render(); });
    // Packs the pixel with red in the low byte and forces the alpha to opaque, so the file does
    // not depend on the frame's alpha.
    ASSERT_TRUE(WritePng(shot, img.width, img.height, [&](int x, int y) {
        const brntest::Rgba p = img.At(x, y);
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
    }));
    TPictureIO back;
    ASSERT_TRUE(back.LoadPicture(wxFileName(wxString(shot)), TPictureIO::eLoadPixelsOnly));
    struct Check {
        int x, y;
        unsigned colour;
    };
    // These colours also have red in the low byte, so 0xFFFF00 is cyan.
    const Check checks[] = {
        {40, 25, 0x808080},    // the mouse left the button, and the dialog swallowed the press
        {130, 20, 0xFFFF00},   // second row scrolled up by one wheel step
        {130, 130, 0x000000},  // clipped
        {250, 190, 0xFF00FF},  // the modal dialog
    };
    for (const Check& c : checks) {
        const unsigned got = back.GetPixel(wxPoint(c.x, c.y));
        // Compares red, green and blue one by one with a tolerance of 2; the top byte is ignored.
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(int((got >> shift) & 0xFF), int((c.colour >> shift) & 0xFF), 2) << c.x << "," << c.y;
    }
    EXPECT_EQ(gallery.button->clicks, 0);
    gallery.root.RemoveOverlay(dialog);
    delete dialog;
}
