// The graphical console's frame: SDL events become toolkit events (key table,
// modifiers, double clicks, wheel, drops), what it consumes, the Tab toggle,
// handed-back user events, the settings it trusts, the tree built once with
// its statistics bar and shortcuts, and the log following of its log views.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/standardpaths.h"
#include "base/wxfileconfig.h"
#include "gui/bars.h"
#include "gui/controls.h"
#include "gui/smallcomponents.h"
#include "gui/textedit.h"
#include "player/devtools/consoleGui.h"
#include "player/devtools/consoleGuiParts.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

namespace {

// Takes every event the root routes to it, keeps those the console made
// (not the focus, hover and capture events the root adds).
class EventSink : public Component {
public:
    EventSink() : Component("sink") {}
    using Component::ProcessEvent;
    // Both overloads end in the const one, so an event is recorded once whichever form the root
    // calls.
    bool ProcessEvent(Event* e) override { return ProcessEvent(static_cast<const Event&>(*e)); }
    bool ProcessEvent(const Event& e) override {
        switch (e.type) {
        case evFocusSet:
        case evFocusLost:
        case evEnter:
        case evLeave:
        case evCapture:
        case evFreeMouse: return true;
        default: break;
        }
        got.push_back(e);
        // The copy in got holds only the pointer, which need not outlive this call, so the
        // characters are copied here. Events without text carry null and must be skipped.
        if (e.text)
            texts.emplace_back(e.text);
        return true;
    }
    std::vector<Event> got;
    std::vector<std::u32string> texts;
};

// The time the console sees in these tests. It moves only when a test changes it, so double-click
// limits can be checked to the millisecond.
uint32_t g_fakeNow = 0;
uint32_t fakeTicks() { return g_fakeNow; }

// The rest of the event is zero, keysym.mod included. A modifier flag seen on a later event
// therefore comes from the modifier keys sent before it, not from SDL's own state.
SDL_Event key(uint32_t type, int32_t sym) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
}
// The clicks field stays 0, so a double click can only be recognised from the time and position of
// the releases, not from SDL's own counting.
SDL_Event button(uint32_t type, uint8_t b, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = b;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// Puts a small hand-made layout under the console's root instead of the real tree. In the 400x300
// window the bar fills the top 25 pixels with its label in the first 60, the empty space covers x
// 0 to 100 from y 100 down, and the sink covers x 100 to 400 from y 100 down. Tests pick a
// component by moving the pointer into its part.
class ConsoleFrame : public ::testing::Test {
protected:
    void SetUp() override {
        // Points the settings folder at a temporary one before the console is made, so the tests
        // do not touch the user's own settings.
        TStandardPaths::SetOverridePath(wxString(settingsDir.path()));
        SDL_InitSubSystem(SDL_INIT_EVENTS);
        // Events left over from earlier tests would upset the checks that count what is in the
        // queue.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        consoleGuiTicks = fakeTicks;
        g_fakeNow = 1000;
        // boxPos is global and keeps the last pointer position from the test before. The Tab test
        // relies on it starting at 0.
        boxPos[0] = boxPos[1] = 0;
        gui = std::make_unique<TConsoleGUI>();
        gui->consoleShown = true;
        gui->rootContainer->Resize(400, 300);
        // The fixture keeps plain pointers to the components it adds and does not delete them
        // itself. They may be used only while gui is alive.
        sink = new EventSink;
        sink->position = rect(100, 100, 300, 200);
        gui->rootContainer->AddChild(sink);
        // Keys go to the focused component and not to the one under the pointer, so the sink
        // receives them without a mouse move first.
        sink->SetFocus();
        space = new EmptySpace(100, 100);
        space->position = rect(0, 100, 100, 200);
        gui->rootContainer->AddChild(space);
        bar = new SimpleBar;
        bar->position = rect(0, 0, 400, 25);
        gui->rootContainer->AddChild(bar);
        barLabel = new Label("00.0ms");
        barLabel->position = rect(0, 0, 60, 25);
        bar->AddChild(barLabel);
    }
    void TearDown() override {
        // The console goes first, while the clock, SDL's event subsystem and the settings folder
        // it was made with are still in place.
        gui.reset();
        consoleGuiTicks = SDL_GetTicks;
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
        TStandardPaths::SetOverridePath(wxString());
    }
    // Takes the event by value, so a change the console makes to it is lost here. A test that
    // checks such a change has to call ProcessSDLEvent on its own variable.
    bool send(SDL_Event e) { return gui->ProcessSDLEvent(e); }
    // The pointer moves first (the root gives buttons to the component under it).
    bool moveTo(int x, int y) {
        SDL_Event motion{};
        motion.type = SDL_MOUSEMOTION;
        motion.motion.x = x;
        motion.motion.y = y;
        return send(motion);
    }
    // With nothing received this gives an event made from -99 rather than calling back() on an
    // empty vector, so a lost event shows up as a failed comparison.
    Event last() const { return sink->got.empty() ? Event(-99) : sink->got.back(); }

    brntest::TempDir settingsDir{"brn_console_frame"};
    std::unique_ptr<TConsoleGUI> gui;
    EventSink* sink = nullptr;
    EmptySpace* space = nullptr;
    SimpleBar* bar = nullptr;
    Label* barLabel = nullptr;
};

TEST_F(ConsoleFrame, KeyTable) {
    struct Case {
        int32_t sym;
        int code;
    };
    // The rows fix the ends of each run of codes. Letters count from 0 and digits from 26, so 9 is
    // 26 + 9 = 35; keypad digits count from 75, so keypad 9 is 84; function keys count from 85, so
    // F12 is 85 + 11 = 96. Keys without a code, such as F16, are still delivered, with -1.
    const Case cases[] = {
        {SDLK_a, 0},
        {SDLK_z, 25},
        {SDLK_0, 26},
        {SDLK_9, 35},
        {SDLK_ESCAPE, 36},
        {SDLK_LCTRL, 37},
        {SDLK_LSHIFT, 38},
        {SDLK_LALT, 39},
        {SDLK_RCTRL, 41},
        {SDLK_RSHIFT, 42},
        {SDLK_RALT, 43},
        {SDLK_LGUI, 104},
        {SDLK_RGUI, 105},
        {SDLK_APPLICATION, 45},
        {SDLK_LEFTBRACKET, 46},
        {SDLK_RIGHTBRACKET, 47},
        {SDLK_SEMICOLON, 48},
        {SDLK_COMMA, 49},
        {SDLK_PERIOD, 50},
        {SDLK_QUOTE, 51},
        {SDLK_SLASH, 52},
        {SDLK_BACKSLASH, 53},
        {SDLK_SPACE, 57},
        {SDLK_BACKSPACE, 59},
        {SDLK_TAB, 60},
        {SDLK_PAGEUP, 61},
        {SDLK_PAGEDOWN, 62},
        {SDLK_END, 63},
        {SDLK_HOME, 64},
        {SDLK_INSERT, 65},
        {SDLK_DELETE, 66},
        {SDLK_KP_MEMADD, 67},
        {SDLK_KP_MEMDIVIDE, 70},
        {SDLK_LEFT, 71},
        {SDLK_RIGHT, 72},
        {SDLK_UP, 73},
        {SDLK_DOWN, 74},
        {SDLK_KP_0, 75},
        {SDLK_KP_1, 76},
        {SDLK_KP_9, 84},
        {SDLK_F1, 85},
        {SDLK_F12, 96},
        {SDLK_F13, 97},
        {SDLK_F15, 99},
        {SDLK_PAUSE, 100},
        {SDLK_LESS, 101},
        {SDLK_GREATER, 102},
        {SDLK_KP_ENTER, 103},
        {SDLK_F16, -1},
        {SDLK_CAPSLOCK, -1},
    };
    for (const Case& c : cases) {
        // Key-ups: a Tab key-down would close the console.
        send(key(SDL_KEYUP, c.sym));
        EXPECT_EQ(last().type, evKeyUp) << c.sym;
        EXPECT_EQ(last().keyCode, c.code) << c.sym;
    }
    // A single key-down is enough to show that presses go through the same table as releases.
    send(key(SDL_KEYDOWN, SDLK_b));
    EXPECT_EQ(last().type, evKeyDown);
    EXPECT_EQ(last().keyCode, 1);
}

TEST_F(ConsoleFrame, ModifiersChangeAfterTheirOwnEvent) {
    struct Case {
        int32_t sym;
        bool shift, alt, control;
    };
    // The flag each key sets, seen on the next key; Ctrl sets none (the
    // command key is the toolkit's control modifier).
    const Case cases[] = {
        {SDLK_LSHIFT, true, false, false}, {SDLK_RSHIFT, true, false, false}, {SDLK_LALT, false, true, false},
        {SDLK_RALT, false, true, false},   {SDLK_LGUI, false, false, true},   {SDLK_RGUI, false, false, true},
        {SDLK_LCTRL, false, false, false}, {SDLK_RCTRL, false, false, false},
    };
    // Each round releases the key it pressed, so the next row starts with all flags clear. A flag
    // that stuck would fail the first check of the following row.
    for (const Case& c : cases) {
        send(key(SDL_KEYDOWN, c.sym));
        // The event is sent before the flags are updated, so a modifier's own press does not show
        // its flag yet.
        EXPECT_FALSE(last().shiftDown || last().altDown || last().controlDown) << c.sym;
        send(key(SDL_KEYDOWN, SDLK_x));
        EXPECT_EQ(last().shiftDown, c.shift) << c.sym;
        EXPECT_EQ(last().altDown, c.alt) << c.sym;
        EXPECT_EQ(last().controlDown, c.control) << c.sym;
        send(key(SDL_KEYUP, c.sym));
        EXPECT_EQ(last().shiftDown, c.shift) << "the release still carries it";
        // Only now is the release taken into account: the first key after it must be free of all
        // three flags.
        send(key(SDL_KEYDOWN, SDLK_x));
        EXPECT_FALSE(last().shiftDown || last().altDown || last().controlDown) << c.sym;
    }
}

// One press gives two events in a fixed order, the key and then the text, with the character code
// 13 in keyCode. The release adds only its key-up, which brings the count from 2 to 3.
TEST_F(ConsoleFrame, ReturnAlsoTypesCarriageReturn) {
    send(key(SDL_KEYDOWN, SDLK_RETURN));
    ASSERT_EQ(sink->got.size(), 2u);
    EXPECT_EQ(sink->got[0].type, evKeyDown);
    EXPECT_EQ(sink->got[0].keyCode, keyReturn);
    EXPECT_EQ(sink->got[1].type, evText);
    EXPECT_EQ(sink->got[1].keyCode, 13);
    send(key(SDL_KEYUP, SDLK_RETURN));
    EXPECT_EQ(sink->got.size(), 3u);
}

TEST_F(ConsoleFrame, DoubleClicks) {
    struct Case {
        uint32_t later;
        int dx, dy;
        bool doubleClick;
    };
    // The second release counts as a double click when less than 1000 ms have passed and the
    // pointer is at most one pixel away on each axis, in either direction. So 999 ms at 1,1 is
    // one, while 1000 ms on the same spot is not, and neither is an offset of 2 after 0 ms.
    const Case cases[] = {
        {999, 1, 1, true}, {1000, 0, 0, false}, {0, 2, 0, false}, {500, 0, -2, false}, {10, -1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.later << " ms, " << c.dx << "," << c.dy);
        // Moves well past the 1000 ms limit, so the last release of one row cannot pair with the
        // first release of the next, which lands on nearly the same spot.
        g_fakeNow += 5000;
        moveTo(200, 150);
        send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200, 150));
        send(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200, 150));
        EXPECT_EQ(last().type, evLeftUp);
        g_fakeNow += c.later;
        send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 200 + c.dx, 150 + c.dy));
        EXPECT_TRUE(last().leftDown);
        // Kept in a variable and passed directly, because send() would work on a copy and hide
        // what the console does to the type.
        SDL_Event up = button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200 + c.dx, 150 + c.dy);
        gui->ProcessSDLEvent(up);
        EXPECT_EQ(last().type, c.doubleClick ? evLeftDClick : evLeftUp);
        EXPECT_FALSE(last().leftDown);
        // The console overwrites the type of a double click's release with 0. A single click's
        // release keeps its type.
        EXPECT_EQ(up.type, c.doubleClick ? 0u : uint32_t(SDL_MOUSEBUTTONUP)) << "the game sees no release";
        if (c.doubleClick) {
            // The next release starts a new pair.
            send(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 200 + c.dx, 150 + c.dy));
            EXPECT_EQ(last().type, evLeftUp);
        }
    }
}

TEST_F(ConsoleFrame, ButtonsPositionsAndWheel) {
    struct Case {
        uint8_t button;
        int down, up;
        // A pointer to member lets each row name the flag its button must set on the press and
        // clear on the release.
        bool Event::*flag;
    };
    const Case cases[] = {
        {SDL_BUTTON_MIDDLE, evMiddleDown, evMiddleUp, &Event::middleDown},
        {SDL_BUTTON_RIGHT, evRightDown, evRightUp, &Event::rightDown},
    };
    moveTo(210, 160);
    for (const Case& c : cases) {
        send(button(SDL_MOUSEBUTTONDOWN, c.button, 210, 160));
        EXPECT_EQ(last().type, c.down);
        // The sink starts at 100,100, so window position 210,160 becomes 110,60.
        EXPECT_EQ(last().x, 110) << "in the sink's own coordinates";
        EXPECT_EQ(last().y, 60);
        EXPECT_TRUE(last().*c.flag);
        send(button(SDL_MOUSEBUTTONUP, c.button, 210, 160));
        EXPECT_EQ(last().type, c.up);
        EXPECT_FALSE(last().*c.flag);
    }
    // Other buttons: type 29, which the root hands to no child.
    int others = 0;
    // The handler sits on the root itself, since the sink never gets these events. A press and a
    // release both arrive as evOtherButton, so the two sends below count 2.
    gui->rootContainer->Bind(evOtherButton, [&others](Event*) {
        ++others;
        return false;
    });
    send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 210, 160));
    send(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_X2, 210, 160));
    EXPECT_EQ(others, 2);
    // Far left of the window: the position stays where it was.
    send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, -1000, 5));
    EXPECT_EQ(last().type, evRightDown);
    // The position is refused as a whole: y = 5 would be usable, but it is dropped together with x
    // = -1000. The event itself still goes out. One pixel further right, -999 is accepted, which
    // marks the limit.
    EXPECT_EQ(boxPos[0], 210);
    EXPECT_EQ(boxPos[1], 160);
    send(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, -999, 170));
    EXPECT_EQ(boxPos[0], -999);
    EXPECT_EQ(boxPos[1], 170);

    moveTo(250, 180);
    EXPECT_EQ(last().type, evMotion);
    EXPECT_EQ(boxPos[0], 250);
    EXPECT_EQ(last().x, 150);
    // A wheel event goes to the component under the pointer, but its coordinates arrive as 0,0 and
    // not as the 150,80 the pointer has inside the sink. The sign of wheelDelta is kept and
    // decides between up and down.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 2;
    send(wheel);
    EXPECT_EQ(last().type, evWheelUp);
    EXPECT_EQ(last().wheelDelta, 2);
    EXPECT_EQ(last().x, 0);
    EXPECT_EQ(last().y, 0);
    wheel.wheel.y = -1;
    send(wheel);
    EXPECT_EQ(last().type, evWheelDown);
    EXPECT_EQ(last().wheelDelta, -1);
}

TEST_F(ConsoleFrame, DroppedFileReachesTheRootAsText) {
    // Puts the pointer over the sink first, as the drop event sets no position of its own.
    moveTo(150, 150);
    // The two bytes C3 A4 are UTF-8 for one character, U+00E4, so the text must arrive decoded.
    // The array lives on the stack, so the console must not free drop.file.
    char path[] = "/tmp/\xC3\xA4.png";
    SDL_Event drop{};
    drop.type = SDL_DROPFILE;
    drop.drop.file = path;
    send(drop);
    ASSERT_EQ(last().type, evDropFile);
    ASSERT_EQ(sink->texts.size(), 1u);
    EXPECT_EQ(sink->texts[0], U"/tmp/\u00E4.png");
}

TEST_F(ConsoleFrame, WhatItConsumes) {
    struct Case {
        int x, y;
        bool consumed;
    };
    const Case cases[] = {
        {150, 150, true},    // the dialog stand-in
        {50, 150, false},    // the empty screen where the game shows
        {30, 10, false},     // a label of the statistics bar
        {300, 10, true},     // the bar itself between labels
        {1000, 1000, true},  // nothing at all
    };
    // The move has to come first in each round, because the key event has no position and is
    // judged by where the pointer was last.
    for (const Case& c : cases) {
        EXPECT_EQ(moveTo(c.x, c.y), c.consumed) << c.x << "," << c.y;
        EXPECT_EQ(send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, c.x, c.y)), c.consumed) << c.x << "," << c.y;
        // The sink has the focus throughout, yet the answer follows the pointer. The key is Q
        // because a Tab would close the console in the middle of the table.
        EXPECT_EQ(send(key(SDL_KEYDOWN, SDLK_q)), c.consumed) << "keys go by the mouse too";
        // What is not input of the console's always reaches the game.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        EXPECT_FALSE(send(quit)) << c.x << "," << c.y;
        SDL_Event pad{};
        pad.type = SDL_CONTROLLERBUTTONDOWN;
        EXPECT_FALSE(send(pad)) << c.x << "," << c.y;
    }
    // The same point over the sink was consumed while the console was shown, so the change in the
    // answer comes from the flag alone.
    gui->consoleShown = false;
    EXPECT_FALSE(send(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 150, 150)));
    EXPECT_FALSE(send(key(SDL_KEYDOWN, SDLK_q)));
}

TEST_F(ConsoleFrame, TabOpensAndClosesUnlessATextBoxHasTheFocus) {
    gui->consoleShown = false;
    const size_t before = sink->got.size();
    moveTo(150, 150);
    EXPECT_EQ(sink->got.size(), before) << "hidden: nothing reaches the tree";
    EXPECT_EQ(boxPos[0], 0);
    // Moves do not update boxPos while the console is hidden, and at 0,0 the pointer would lie on
    // the bar's label, where keys are not consumed.
    boxPos[0] = boxPos[1] = 150;  // where the pointer was when the console closed
    EXPECT_TRUE(send(key(SDL_KEYDOWN, SDLK_TAB))) << "the opening Tab is sent and consumed";
    EXPECT_TRUE(gui->consoleShown);
    EXPECT_EQ(last().keyCode, keyTab);
    EXPECT_FALSE(send(key(SDL_KEYDOWN, SDLK_TAB))) << "the closing Tab reaches the game";
    EXPECT_FALSE(gui->consoleShown);

    // The focus moves from the sink to the box, so last() would no longer see this key. The test
    // therefore looks only at whether the console stays open.
    auto* box = new TextBox;
    box->position = rect(100, 100, 50, 20);
    gui->rootContainer->AddChild(box);
    box->SetFocus();
    gui->consoleShown = true;
    send(key(SDL_KEYDOWN, SDLK_TAB));
    EXPECT_TRUE(gui->consoleShown) << "the Tab goes to the text";
}

// While shown, the console takes a user event out of the caller's hands and keeps it until Draw
// puts it back in SDL's queue. Pushing it back at once would make a loop that empties the queue
// run without end.
TEST_F(ConsoleFrame, UserEventsAreHandedBackAfterTheDrain) {
    SDL_Event user{};
    user.type = SDL_USEREVENT + 1;
    user.user.code = 7;
    EXPECT_TRUE(send(user));
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0)
        << "the drain would take it again at once";
    user.type = SDL_USEREVENT + 3;
    send(user);
    // Handing back happens in Draw even when the console was hidden after it took the event, so
    // closing it in between does not lose the event.
    gui->consoleShown = false;
    gui->Draw();
    SDL_Event back{};
    // SDL_GETEVENT removes the event it returns, so the count taken afterwards shows what else
    // came back. It is 0: the event of type SDL_USEREVENT + 3 is not returned to the queue.
    ASSERT_EQ(SDL_PeepEvents(&back, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 1);
    EXPECT_EQ(back.type, uint32_t(SDL_USEREVENT + 1));
    EXPECT_EQ(back.user.code, 7);
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT), 0);
    user.type = SDL_USEREVENT;
    EXPECT_FALSE(send(user)) << "a hidden console leaves them to the game";
}

// ---------------------------------------------------------------- settings

TEST(ConsoleSettings, TheEditorsFileIsNotTrusted) {
    struct Case {
        const char* ini;
        std::string font;
        int size;
        std::string colors;
        bool warned;
    };
    // Sizes from 6 to 72 are accepted with both ends included, so 5 and 73 fall back to 15. Font
    // and colour names must be bare file names; a path gives the default and a warning. An empty
    // Colors value equals its default and gives no warning.
    const Case cases[] = {
        {"", "consolas.ttf", 15, "", false},
        {"[Settings]\nFont=mono.ttf\nFontSize=6\nColors=dark.xml\n", "mono.ttf", 6, "dark.xml", false},
        {"[Settings]\nFontSize=72\n", "consolas.ttf", 72, "", false},
        {"[Settings]\nFont=../../../etc/passwd\n", "consolas.ttf", 15, "", true},
        {"[Settings]\nFont=/usr/share/fonts/x.ttf\n", "consolas.ttf", 15, "", true},
        {"[Settings]\nFontSize=5\n", "consolas.ttf", 15, "", true},
        {"[Settings]\nFontSize=73\n", "consolas.ttf", 15, "", true},
        {"[Settings]\nFontSize=-2147483648\n", "consolas.ttf", 15, "", true},
        {"[Settings]\nFontSize=huge\n", "consolas.ttf", 15, "", true},
        {"[Settings]\nColors=a/b.xml\n", "consolas.ttf", 15, "", true},
        {"[Settings]\nColors=\n", "consolas.ttf", 15, "", false},
        // Garbage around the keys is passed over; a size past int gives the
        // default with a warning.
        {"\xff\xfe\x01garbage\n[[\n=\n[Settings]\nnoequals\nFont=mono.ttf\nFontSize=15\n", "mono.ttf", 15, "", false},
        {"[Settings]\nFontSize=99999999999999999999\n", "consolas.ttf", 15, "", true},
    };
    for (const Case& c : cases) {
        // A new log for each row keeps a warning from an earlier row from counting for this one.
        CapturedLog log;
        const std::string text = c.ini;
        wxFileConfig config(text.data(), text.size(), false);
        const TConsoleGuiSettings s = ReadConsoleGuiSettings(&config);
        EXPECT_EQ(s.font, c.font) << c.ini;
        EXPECT_EQ(s.fontSize, c.size) << c.ini;
        EXPECT_EQ(s.colors, c.colors) << c.ini;
        // Compares both ways, so a warning about a good file fails just as a missing warning about
        // a bad one does.
        EXPECT_EQ(log.Text().find("brneditor.ini") != std::string::npos, c.warned) << c.ini << log.Text();
    }
    {
        // Longer than any file name may be.
        CapturedLog log;
        // 300 letters and the extension make 304 characters, above the 255 bytes that common Linux
        // file systems allow for a name.
        const std::string text = "[Settings]\nFont=" + std::string(300, 'a') + ".ttf\n";
        wxFileConfig config(text.data(), text.size(), false);
        EXPECT_EQ(ReadConsoleGuiSettings(&config).font, "consolas.ttf");
        EXPECT_TRUE(log.Contains("Settings/Font"));
    }
    // A null config is allowed and gives the defaults.
    EXPECT_EQ(ReadConsoleGuiSettings(nullptr).fontSize, 15);
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/x"})
        EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    // Only the whole names . and .. are refused. A name that merely begins with two dots is an
    // ordinary file name.
    EXPECT_TRUE(IsPlainFileName("..x.ttf"));
}

TEST(ConsoleSettings, AMissingFontFallsBackToDejaVuSansMono) {
    brntest::TempDir dir{"brn_console_font"};
    EXPECT_EQ(ConsoleFontFile(dir.path(), "consolas.ttf"), "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf");
    // One byte is enough, because the choice depends on the file being there and not on its being
    // a usable font.
    brntest::writeBytes(dir / "own.ttf", "x");
    EXPECT_EQ(ConsoleFontFile(dir.path(), "own.ttf"), dir / "own.ttf");
    EXPECT_NE(ConsoleFontFile(dir.path(), "../own.ttf"), dir.path() + "/../own.ttf");
}

TEST(ConsoleSettings, TheEditorsFolderIsLeftAloneUntilTheTreeIsBuilt) {
    brntest::TempDir data{"brn_console_data"};
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv, which may invalidate the pointer getenv returned.
    // Afterwards old serves only to tell whether the variable was set at all.
    const std::string saved = old ? old : "";
    setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    TStandardPaths::SetOverridePath(wxString());
    {
        // The inner block destroys the console before the environment is restored, so its whole
        // life falls under the temporary data folder.
        TConsoleGUI gui;
        EXPECT_EQ(gui.settings, nullptr);
        EXPECT_EQ(brntest::entryCount(data.path()), 0u) << "a player start makes no editor folder";
    }
    if (old)
        setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_DATA_HOME");
}

TEST(ConsolePaths, ResourcesAreThePlayersFolder) {
    // The /./ in the middle is dropped from the stored path, while the closing slash stays so that
    // names can be appended directly.
    SetAbsoluteResourcePath(wxString("/opt/brennac/./bin/"));
    EXPECT_EQ(GetResourcePath("skins/lua/a.xml"), "/opt/brennac/bin/skins/lua/a.xml");
    skinId = 0;
    EXPECT_EQ(GetImagesPath(), "/opt/brennac/bin/skins/0/png/");
    // Given without a closing slash, the folder is returned with one.
    SetEditorWorkingDir("/opt/brennac/bin");
    EXPECT_EQ(GetEditorWorkingDir(), "/opt/brennac/bin/");
}

// ---------------------------------------------------------------- log following

struct FakeLog {
    std::string bytes;
    int64_t extra = 0;  // pretend bytes before `bytes` (a very long log)
    int reads = 0;
    // Both functions hold a pointer to this FakeLog, so the source may be used only while the log
    // exists at the same address. They read bytes afresh on each call, which lets a test change
    // the log between steps.
    TLogSource source() {
        TLogSource s;
        s.size = [this] { return extra + static_cast<int64_t>(bytes.size()); };
        s.read = [this](int64_t from, size_t n, std::string& out) {
            ++reads;
            out.clear();
            for (size_t i = 0; i < n; ++i) {
                const int64_t at = from + static_cast<int64_t>(i);
                // Positions before extra are made up on the fly, so a log of several GiB takes no
                // memory. Each line is 63 z's and a newline: positions 63 and 127 are line ends.
                // Later positions index bytes without a check, so a read must stay within size().
                out += at < extra ? (at % 64 == 63 ? '\n' : 'z') : bytes[static_cast<size_t>(at - extra)];
            }
            return true;
        };
        return s;
    }
};

TEST(ConsoleLogFollower, FollowsGrowsRestartsAndBoundsItsReads) {
    FakeLog log;
    // logPosition is global and carries over between tests, so each test here sets its own start.
    logPosition = 0;
    std::string view;
    auto step = [&] {
        TLogStep s = LogFollowStep(log.source());
        // The view must be cleared before the text is added, because a restarting step already
        // brings text of the new log with it.
        if (s.restart)
            view.clear();
        AppendLogView(view, s.text);
        return s;
    };
    EXPECT_TRUE(step().text.empty()) << "an empty log";
    log.bytes = "one\n";
    step();
    log.bytes += "two\n";
    step();
    EXPECT_EQ(view, "one\ntwo\n");
    // Two lines of four bytes each have been read.
    EXPECT_EQ(logPosition, 8);
    // CLEAR LOG: the file is shorter than what is shown.
    log.bytes = "x\n";
    EXPECT_TRUE(step().restart);
    EXPECT_EQ(view, "x\n");
    // A big addition comes in reads of 1 MiB.
    log.bytes += std::string(2500000, 'a');
    TLogStep s = step();
    // The position starts at 2 and 2500000 bytes are new. Two full reads of 1048576 bytes bring it
    // to 2097154, and the third takes the remaining 402848, after which more is false.
    EXPECT_EQ(s.text.size(), kLogReadMax);
    EXPECT_TRUE(s.more);
    step();
    s = step();
    EXPECT_FALSE(s.more);
    EXPECT_EQ(logPosition, 2500002);
    EXPECT_EQ(view.size(), 2500002u);
}

TEST(ConsoleLogFollower, ALogPast2GiBShowsItsLastPart) {
    FakeLog log;
    // 3 GiB does not fit a signed 32-bit number. It is also a multiple of 64, so the made-up lines
    // end exactly where the real last line begins.
    log.extra = int64_t(3) << 30;
    log.bytes = "last line\n";
    logPosition = 0;
    TLogStep s = LogFollowStep(log.source());
    // Position 0 is too far behind to catch up from, so the step jumps near the end of the log and
    // asks for a fresh view.
    EXPECT_TRUE(s.restart);
    EXPECT_GT(logPosition, int64_t(2) << 30) << "64-bit positions";
    EXPECT_LE(s.text.size(), kLogReadMax);
    // A start in the middle of a line would put the first newline earlier than index 63.
    EXPECT_EQ(s.text.find('\n'), 63u) << "a whole line first";
    std::string view;
    while (s.examined && !s.text.empty()) {
        AppendLogView(view, s.text);
        if (!s.more)
            break;
        s = LogFollowStep(log.source());
    }
    // The last line is 10 bytes long, newline included.
    EXPECT_EQ(logPosition, log.extra + 10);
    EXPECT_LE(view.size(), kLogViewMax);
    EXPECT_EQ(view.substr(view.size() - 10), "last line\n");
    EXPECT_EQ(view.find_first_not_of('z'), 63u) << "starts with a whole line";
}

TEST(ConsoleLogFollower, TheViewKeepsItsLastMegabytesAtALineStart) {
    // Adding 20 bytes goes 10 over the limit. Cutting just 10 would leave the view starting in the
    // middle of a line, so the cut goes on past the newline at index 100, the only one there is,
    // and none remains.
    std::string view(kLogViewMax - 10, 'a');
    view[100] = '\n';
    AppendLogView(view, std::string(20, 'b'));
    EXPECT_LE(view.size(), kLogViewMax);
    EXPECT_EQ(view.find('\n'), std::string::npos);
    EXPECT_EQ(view.substr(view.size() - 20), std::string(20, 'b'));
    // No file: nothing examined, nothing changed.
    logPosition = 5;
    // A source with neither function set means there is no log file. The step must notice this
    // before calling them and leave logPosition alone.
    TLogSource none;
    EXPECT_FALSE(LogFollowStep(none).examined);
    EXPECT_EQ(logPosition, 5);
}

}  // namespace
