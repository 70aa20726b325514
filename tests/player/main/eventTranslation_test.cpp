// SDL events into the game's messages: clicks, double clicks, holds, the
// one pending message of a frame, focus and pauses, and window coordinates.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <vector>

#include "player/eventTranslation.h"
#include "testutil/fakeclock.h"

namespace {

struct Recorder : TFrameTarget {
    std::vector<int> mouse;  // messages other than moves
    std::vector<int> keys;
    int pauses = 0, resumes = 0, toggles = 0;
    void ProcessMessage(TMouseMessageEnum m, const wxPoint&) override {
        if (m != eMouseMove)
            mouse.push_back(m);
    }
    void HandleKeyEvent(TKeyboardMessageEnum k, const wxString&, int, unsigned short, bool, int) override {
        keys.push_back(k);
    }
    void Pause() override { ++pauses; }
    void Resume() override { ++resumes; }
    void ToggleWindowMode() override { ++toggles; }
};

SDL_Event button(bool down, int which, int clicks) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(which);
    e.button.clicks = static_cast<Uint8>(clicks);
    return e;
}

SDL_Event windowEvent(Uint8 kind) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = kind;
    return e;
}

SDL_Event wheel(int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = y;
    return e;
}

class FrameInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        SDL_SetModState(KMOD_NONE);
        EngineUpdatePaused = MainLoopsPaused = false;
        CanLoseFocus = false;
        // The last release lies far back: no double click by time.
        input.lastClicked.AdjustTimer(-100000);
    }
    // One frame: the events, then the messages.
    void frame(std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events)
            input.HandleEvent(e, rec, map);
        input.PostMessages(rec);
    }
    // Lets ms milliseconds pass for every timer of the input.
    void pass(long ms) { clock.Advance(ms); }
    // Held still: only pass() moves the time the click timers read.
    brntest::FakeClock clock;
    TFrameInput input;
    Recorder rec;
    TScreenMapping map{{640, 480}, {640, 480}, {0, 0, 640, 480}, {320, 240}};
};

TEST_F(FrameInputTest, QuickDoubleClickWithLongHoldTime) {
    input.minDownTime = 500;
    frame({button(true, SDL_BUTTON_LEFT, 1)});
    frame({button(false, SDL_BUTTON_LEFT, 1)});
    pass(300);
    frame({button(true, SDL_BUTTON_LEFT, 2)});
    frame({button(false, SDL_BUTTON_LEFT, 2)});
    EXPECT_EQ(rec.mouse, (std::vector<int>{eMouseLeftDown, eMouseLeftUp, eMouseLeftDouble}));
}

// The click timers start with the input itself, which is no click: the
// first release right after start-up is a plain click; a second one within
// 449 ms of it makes a double click, one later than that a click again.
TEST_F(FrameInputTest, FirstReleaseSoonAfterStartIsAClick) {
    TFrameInput fresh;
    fresh.minDownTime = 500;
    auto clickFresh = [&](int clicks) {
        for (bool down : {true, false}) {
            fresh.HandleEvent(button(down, SDL_BUTTON_LEFT, clicks), rec, map);
            fresh.PostMessages(rec);
        }
    };
    clickFresh(1);
    pass(449);
    clickFresh(1);
    pass(450);
    clickFresh(1);
    EXPECT_EQ(rec.mouse, (std::vector<int>{eMouseLeftDown, eMouseLeftUp, eMouseLeftDown, eMouseLeftDouble,
                                           eMouseLeftDown, eMouseLeftUp}));
}

TEST_F(FrameInputTest, SecondReleaseAfterTheHoldTimeIsAnUpAfterHold) {
    input.minDownTime = 250;
    frame({button(true, SDL_BUTTON_LEFT, 1)});
    frame({button(false, SDL_BUTTON_LEFT, 1)});
    pass(300);
    frame({button(false, SDL_BUTTON_LEFT, 2)});
    EXPECT_EQ(rec.mouse, (std::vector<int>{eMouseLeftDown, eMouseLeftUp, eMouseLeftUpAfterHold}));
}

TEST_F(FrameInputTest, HoldGivesOneHoldMessage) {
    input.minDownTime = 500;
    frame({button(true, SDL_BUTTON_LEFT, 1)});
    frame({});
    pass(500);
    frame({});
    frame({});
    frame({button(false, SDL_BUTTON_LEFT, 1)});
    EXPECT_EQ(rec.mouse, (std::vector<int>{eMouseLeftDown, eMouseLeftHold, eMouseLeftUpAfterHold}));

    // With no hold time the press frame gives the hold before the press.
    rec.mouse.clear();
    input.minDownTime = 0;
    frame({button(true, SDL_BUTTON_LEFT, 1)});
    frame({button(false, SDL_BUTTON_LEFT, 1)});
    EXPECT_EQ(rec.mouse, (std::vector<int>{eMouseLeftHold, eMouseLeftDown, eMouseLeftUpAfterHold}));
}

TEST_F(FrameInputTest, OtherButtonsCtrlClickAndTheLastEventOfAFrame) {
    input.minDownTime = 500;
    frame({button(true, SDL_BUTTON_RIGHT, 1)});
    frame({button(false, SDL_BUTTON_RIGHT, 1)});
    frame({button(true, SDL_BUTTON_MIDDLE, 1)});
    frame({button(false, SDL_BUTTON_MIDDLE, 1)});
    SDL_SetModState(KMOD_LCTRL);
    frame({button(true, SDL_BUTTON_LEFT, 1)});
    frame({button(false, SDL_BUTTON_LEFT, 1)});
    SDL_SetModState(KMOD_NONE);
    // Only the later of two events of one frame is delivered.
    frame({button(true, SDL_BUTTON_RIGHT, 1), wheel(1)});
    frame({wheel(-2)});
    frame({wheel(0)});
    SDL_Event touch = button(true, SDL_BUTTON_RIGHT, 1);
    touch.button.which = SDL_TOUCH_MOUSEID;
    frame({touch});
    EXPECT_EQ(rec.mouse, (std::vector<int>{eMouseRightDown, eMouseRightUp, eMouseMiddleDown, eMouseMiddleUp,
                                           eMouseRightDown, eMouseRightUp, eMouseWheelUp, eMouseWheelDown}));
}

TEST_F(FrameInputTest, FocusPausesOnlyWhenScriptsAllowIt) {
    frame({windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)});
    EXPECT_TRUE(input.focused);
    EXPECT_EQ(rec.pauses, 0);
    EXPECT_FALSE(EngineUpdatePaused);
    frame({wheel(1)});
    EXPECT_EQ(rec.mouse, (std::vector<int>{eMouseWheelUp}));
    // Gaining the focus clears the switches a script had set.
    EngineUpdatePaused = MainLoopsPaused = true;
    frame({windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
    EXPECT_FALSE(EngineUpdatePaused);
    EXPECT_FALSE(MainLoopsPaused);

    CanLoseFocus = true;
    rec.mouse.clear();
    frame({windowEvent(SDL_WINDOWEVENT_FOCUS_LOST)});
    EXPECT_FALSE(input.focused);
    EXPECT_EQ(rec.pauses, 1);
    EXPECT_TRUE(EngineUpdatePaused && MainLoopsPaused);
    frame({wheel(1)});
    EXPECT_TRUE(rec.mouse.empty());
    frame({windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
    EXPECT_TRUE(input.focused);
    EXPECT_FALSE(EngineUpdatePaused);

    // Paused before the focus went: still paused when it comes back.
    EngineUpdatePaused = true;
    frame({windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED)});
    EXPECT_TRUE(EngineUpdatePaused);
    CanLoseFocus = false;
}

TEST_F(FrameInputTest, KeysTextAndAltReturn) {
    SDL_Event down{};
    down.type = SDL_KEYDOWN;
    down.key.keysym.sym = SDLK_RETURN;
    down.key.keysym.mod = KMOD_LALT;
    SDL_Event up = down;
    up.type = SDL_KEYUP;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "\xc3\xa4");
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    frame({down, up, text, quit});
    EXPECT_EQ(rec.toggles, 1);
    EXPECT_EQ(rec.keys, (std::vector<int>{eKeyDown, eKeyUp, eKeyText}));
    EXPECT_TRUE(input.quit);
}

TEST(ScreenPos, WindowPointsBecomeGamePixelsInsideTheDisplayedArea) {
    // A 640 x 480 window at twice the pixel density, the game of 320 x 200
    // letter-boxed into the drawable at y 80.
    const TScreenMapping map{{640, 480}, {1280, 960}, {0, 80, 1280, 800}, {320, 200}};
    bool clamped = true;
    wxPoint warp;
    EXPECT_EQ(ToScreenPos(map, 320, 240, &clamped, &warp), wxPoint(160, 100));
    EXPECT_FALSE(clamped);
    // Beyond the right edge: the last column, and the pointer goes back there.
    EXPECT_EQ(ToScreenPos(map, 700, 240, &clamped, &warp), wxPoint(319, 100));
    EXPECT_TRUE(clamped);
    EXPECT_EQ(warp, wxPoint(639, 240));
    // Above the game picture (in the letter box).
    EXPECT_EQ(ToScreenPos(map, 10, 5, &clamped, &warp), wxPoint(5, 0));
    EXPECT_TRUE(clamped);
}

}  // namespace
