/*
 * Tests the program's event objects, the queue that delivers them later, the callback registry and
 * the translation of SDL input. A queued event is copied when it is added, waits in a queue shared
 * by the whole process, and reaches its handler's ProcessEvent when ProcessPendingEvents runs.
 * Translator cases feed hand-built SDL events and a time in milliseconds to Translate. A
 * translator keeps modifier, button and click state between calls, so the order of calls within a
 * test matters.
 */
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "base/membuffer.h"
#include "files/composedfile.h"
#include "files/loadprogress.h"
#include "gui/gui.h"
#include "gui/sdlinput.h"
#include "testutil/fsutil.h"

namespace {

struct Recorder : EventHandler {
    std::vector<int> seen;
    std::function<void(Event*)> onEvent;
    bool ProcessEvent(Event* e) override {
        seen.push_back(e->keyCode);
        if (onEvent)
            onEvent(e);
        return true;
    }
};

}  // namespace

TEST(Events, Predicates) {
    struct Case {
        int type;
        bool mouse, button, keyboard, down, up;
    };
    // After the type come the expected mouse, button, keyboard, down and up flags. Type 12, a
    // double click, is a button event that is neither down nor up.
    const Case cases[] = {
        {2, false, false, true, false, false},     {3, false, false, true, false, false},
        {4, false, false, true, false, false},     {22, false, false, true, false, false},
        {5, true, true, false, true, false},       {6, true, true, false, false, true},
        {7, true, true, false, true, false},       {10, true, true, false, false, true},
        {12, true, true, false, false, false},     {13, true, false, false, false, false},
        {17, true, false, false, false, false},    {18, false, false, false, false, false},
        {4 + 0, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        Event e(c.type);
        EXPECT_EQ(e.IsMouse(), c.mouse) << c.type;
        EXPECT_EQ(e.IsButton(), c.button) << c.type;
        EXPECT_EQ(e.IsKeyboard(), c.keyboard) << c.type;
        EXPECT_EQ(e.ButtonDown(), c.down) << c.type;
        EXPECT_EQ(e.ButtonUp(), c.up) << c.type;
    }
    Event m(13);
    EXPECT_FALSE(m.Dragging());
    m.middleDown = true;
    EXPECT_TRUE(m.Dragging());
    EXPECT_TRUE(Event(12).LeftDClick());
    EXPECT_TRUE(Event(11).RightDClick());
    EXPECT_TRUE(Event(15).Leaving());
}

TEST(Events, CloneKeepsTypeAndFields) {
    LoadSaveProgressEvent p;
    p.messageKey = L"ProgressLoad%s";
    p.tableId = 7;
    p.perTable = true;
    // Clone hands back a new object through the base class, owned by the caller. The cast proves
    // the derived class survived, since a sliced copy would give null.
    std::unique_ptr<Event> c(p.Clone());
    auto* q = dynamic_cast<LoadSaveProgressEvent*>(c.get());
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(q->type, 38);
    EXPECT_EQ(q->messageKey, wxString(L"ProgressLoad%s"));
    EXPECT_EQ(q->tableId, 7);
    EXPECT_TRUE(q->perTable);
    BuildProgressEvent b;
    b.entryIndex = 4;
    std::unique_ptr<Event> d(b.Clone());
    ASSERT_NE(dynamic_cast<BuildProgressEvent*>(d.get()), nullptr);
    EXPECT_EQ(static_cast<BuildProgressEvent*>(d.get())->entryIndex, 4);
    EXPECT_EQ(d->type, 29);
}

TEST(Geometry, RectAndPoints) {
    rect r(10, 10, 5, 5);
    // Edges belong to the rectangle: 10 + 5 = 15 is still inside, 15.5 is not.
    EXPECT_TRUE(r.Inside(point(15, 15)));
    EXPECT_TRUE(r.Inside(point(10, 10)));
    EXPECT_FALSE(r.Inside(point(15.5f, 12)));
    rect i = r;
    i.Include(2, 20);
    EXPECT_EQ(i, rect(2, 10, 5, 10));
    rect s = r;
    // All four edges move in by 1, so the width is 5 - 2 = 3. Expand then starts from that result:
    // 11 - 2 = 9 and 3 + 4 = 7.
    s.Shrink(1);
    EXPECT_EQ(s, rect(11, 11, 3, 3));
    s.Expand(2);
    EXPECT_EQ(s, rect(9, 9, 7, 7));
    const point p = point(1, 2) + point(3, 4) - point(1, 1);
    EXPECT_EQ(p.x, 3);
    EXPECT_EQ(p.y, 5);
    // The first number decides and the second counts only on a tie, so {1, 5} comes before {2, 0}.
    EXPECT_TRUE((textpos{1, 5} <= textpos{2, 0}));
    EXPECT_TRUE((textpos{1, 5} <= textpos{1, 5}));
    EXPECT_FALSE((textpos{1, 6} <= textpos{1, 5}));
}

TEST(PendingEvents, OrderAndDeadHandlers) {
    // Events left by an earlier test would spoil the count below, so the shared queue is emptied
    // first.
    EventHandler::ProcessPendingEvents();
    Recorder a;
    auto* dead = new Recorder;
    Event e(2);
    e.keyCode = 1;
    // The same object is queued again below with another key code. Seeing 1 and then 2 at the end
    // proves that each call stored its own copy.
    a.AddPendingEvent(&e);
    dead->AddPendingEvent(&e);
    e.keyCode = 2;
    a.AddPendingEvent(&e);
    // Destroying a handler takes its waiting events out of the queue: of the three added, the two
    // for the living handler remain.
    delete dead;
    EXPECT_EQ(EventHandler::PendingCount(), 2u);
    EventHandler::ProcessPendingEvents();
    EXPECT_EQ(a.seen, (std::vector<int>{1, 2}));
    EventHandler::ProcessPendingEvents();  // empty: nothing
    EXPECT_EQ(a.seen.size(), 2u);
}

TEST(PendingEvents, HandlerDestroyedMidPassGetsNothingMore) {
    Recorder first;
    auto* victim = new Recorder;
    // Deletes the second handler while its event is already part of the running pass. Delivery has
    // to notice this, or it would call into freed memory.
    first.onEvent = [&](Event*) {
        delete victim;
        victim = nullptr;
    };
    Event e(2);
    first.AddPendingEvent(&e);
    victim->AddPendingEvent(&e);
    EventHandler::ProcessPendingEvents();
    EXPECT_EQ(victim, nullptr);
    EXPECT_EQ(first.seen.size(), 1u);
}

TEST(PendingEvents, QueuedDuringPassWaitsForNextRound) {
    Recorder r;
    int rounds = 0;
    r.onEvent = [&](Event* e) {
        // Queues again on the first delivery only. A pass that ran until the queue was empty would
        // show 2 deliveries at the first check instead of 1.
        if (rounds++ == 0)
            r.AddPendingEvent(e);
    };
    Event e(2);
    r.AddPendingEvent(&e);
    EventHandler::ProcessPendingEvents();
    EXPECT_EQ(r.seen.size(), 1u);
    EventHandler::ProcessPendingEvents();
    EXPECT_EQ(r.seen.size(), 2u);
}

TEST(PendingEvents, OtherThreadsQueue) {
    Recorder r;
    std::thread t([&] {
        for (int i = 0; i < 100; ++i) {
            // Lives for one turn of the loop, so the queue must hold copies by the time the events
            // are delivered.
            Event e(2);
            e.keyCode = i;
            r.AddPendingEvent(&e);
        }
    });
    t.join();
    EventHandler::ProcessPendingEvents();
    ASSERT_EQ(r.seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(r.seen[size_t(i)], i);
}

TEST(PendingEvents, GuiInitPostsLoadProgressAndBuildProgress) {
    GuiInit();
    struct Keeper : EventHandler {
        std::vector<std::unique_ptr<Event>> got;
        bool ProcessEvent(Event* e) override {
            got.emplace_back(e->Clone());
            return true;
        }
    } k;
    PostLoadSaveProgress(&k, L"ProgressLoad", -1, false);
    // A null handler posts nothing, which is why two events arrive below and not three.
    PostLoadSaveProgress(nullptr, L"ProgressLoad", -1, false);
    auto cb = MakeBuildProgress(&k);
    ASSERT_TRUE(bool(cb));
    cb(5);
    // Without a handler the function object is empty, so a caller has to test it before calling.
    EXPECT_FALSE(bool(MakeBuildProgress(nullptr)));
    EventHandler::ProcessPendingEvents();
    ASSERT_EQ(k.got.size(), 2u);
    auto* l = dynamic_cast<LoadSaveProgressEvent*>(k.got[0].get());
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->messageKey, wxString(L"ProgressLoad"));
    auto* b = dynamic_cast<BuildProgressEvent*>(k.got[1].get());
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->entryIndex, 5);
    EXPECT_EQ(b->value, 3);
    SetLoadSaveProgressPoster(nullptr);
}

TEST(EventRegisterer, OrderCopiesAndAddedDuringCall) {
    EventRegisterer<int> reg;
    std::vector<int> log;
    // Registers another callback from inside the call. The call in progress must not run it, so 3
    // gives 3 and 6; the next call with 1 gives 1, 2 and then 101 from the added one.
    reg.Add([&](int v) {
        log.push_back(v);
        reg.Add([&](int w) { log.push_back(100 + w); });
    });
    reg.Add([&](int v) { log.push_back(v * 2); });
    reg(3);
    EXPECT_EQ(log, (std::vector<int>{3, 6}));
    log.clear();
    reg(1);
    EXPECT_EQ(log, (std::vector<int>{1, 2, 101}));
    EventRegisterer<> empty;
    empty();
}

namespace {
SDL_Event key(uint32_t type, SDL_Keycode sym) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = sym;
    return e;
}
SDL_Event button(uint32_t type, int b, int x, int y) {
    SDL_Event e{};
    e.type = type;
    e.button.button = uint8_t(b);
    e.button.x = x;
    e.button.y = y;
    return e;
}
}  // namespace

TEST(Translator, KeyTable) {
    // Letters take 0 to 25 and digits 26 to 35. Keypad digits run from 0 at 75 to 9 at 84,
    // although SDL places keypad 0 after 9, so a plain offset from SDL's values would not fit. A
    // key without a code gives -1.
    const std::pair<SDL_Keycode, int> table[] = {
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
        {SDLK_RETURN, 58},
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
        {SDLK_KP_PLUS, -1},
        {SDLK_KP_DIVIDE, -1},
        {SDLK_LEFT, 71},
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
        {SDLK_LGUI, 104},
        {SDLK_RGUI, 105},
        {SDLK_CAPSLOCK, -1},
    };
    for (const auto& [sym, code] : table)
        EXPECT_EQ(SDLEventTranslator::KeyCode(sym), code) << sym;
}

TEST(Translator, ModifiersAreThoseBeforeTheEvent) {
    SDLEventTranslator t;
    // Translate stamps the event with the modifiers held so far and updates them afterwards. The
    // Shift press therefore carries no Shift, while its release still does.
    auto down = t.Translate(key(SDL_KEYDOWN, SDLK_LSHIFT), 0);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_FALSE(down[0].shiftDown);
    auto a = t.Translate(key(SDL_KEYDOWN, SDLK_a), 0);
    EXPECT_TRUE(a[0].shiftDown);
    auto up = t.Translate(key(SDL_KEYUP, SDLK_LSHIFT), 0);
    EXPECT_TRUE(up[0].shiftDown);
    EXPECT_EQ(up[0].type, 4);
    EXPECT_FALSE(t.Translate(key(SDL_KEYDOWN, SDLK_a), 0)[0].shiftDown);
    // The Control keys are the shortcut modifier as well as the GUI keys.
    t.Translate(key(SDL_KEYDOWN, SDLK_LCTRL), 0);
    EXPECT_TRUE(t.Translate(key(SDL_KEYDOWN, SDLK_c), 0)[0].controlDown);
    t.Translate(key(SDL_KEYUP, SDLK_LCTRL), 0);
    // Left Control has been released by now, so the flag on the next key can come only from the
    // GUI key.
    t.Translate(key(SDL_KEYDOWN, SDLK_RGUI), 0);
    EXPECT_TRUE(t.Translate(key(SDL_KEYDOWN, SDLK_c), 0)[0].controlDown);
    t.Translate(key(SDL_KEYDOWN, SDLK_RALT), 0);
    EXPECT_TRUE(t.Translate(key(SDL_KEYDOWN, SDLK_c), 0)[0].altDown);
    EXPECT_EQ(t.Translate(key(SDL_KEYDOWN, SDLK_CAPSLOCK), 0)[0].keyCode, -1);
}

TEST(Translator, ReturnThenText13AndTextInput) {
    SDLEventTranslator t;
    // SDL sends no text input for Return, so the translator adds a text event with character 13
    // after the key press. The release gets no such companion.
    auto r = t.Translate(key(SDL_KEYDOWN, SDLK_RETURN), 0);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].type, 2);
    EXPECT_EQ(r[0].keyCode, 58);
    EXPECT_EQ(r[1].type, 22);
    EXPECT_EQ(r[1].keyCode, 13);
    EXPECT_EQ(t.Translate(key(SDL_KEYUP, SDLK_RETURN), 0).size(), 1u);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // The bytes C3 A4 are one UTF-8 character, 0xE4. One event comes back for the whole string,
    // carrying its first character.
    std::strcpy(text.text.text, "\xC3\xA4x");
    auto x = t.Translate(text, 0);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(x[0].type, 22);
    EXPECT_EQ(x[0].keyCode, 0xE4);
}

TEST(Translator, MouseDisplayFactorWheelAndDrop) {
    SDLEventTranslator t;
    t.displayFactor = 1.5f;
    SDL_Event m{};
    m.type = SDL_MOUSEMOTION;
    m.motion.x = 11;
    m.motion.y = 3;
    // Coordinates are multiplied by the factor and cut off, not rounded: 11 * 1.5 = 16.5 gives 16
    // and 3 * 1.5 = 4.5 gives 4.
    auto mv = t.Translate(m, 0);
    EXPECT_EQ(mv[0].type, 13);
    EXPECT_EQ(mv[0].x, 16);
    EXPECT_EQ(mv[0].y, 4);
    auto rd = t.Translate(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 2, 2), 0);
    EXPECT_EQ(rd[0].type, 9);
    EXPECT_FALSE(rd[0].rightDown);  // the flags are those before the event
    EXPECT_TRUE(t.Translate(m, 0)[0].rightDown);
    EXPECT_EQ(t.Translate(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1, 2, 2), 0)[0].type, 29);
    SDL_Event w{};
    w.type = SDL_MOUSEWHEEL;
    w.wheel.y = 2;
    auto wu = t.Translate(w, 0);
    EXPECT_EQ(wu[0].type, 16);
    EXPECT_EQ(wu[0].wheelDelta, 2);
    EXPECT_EQ(wu[0].x, 0);
    w.wheel.y = -1;
    EXPECT_EQ(t.Translate(w, 0)[0].type, 17);
    // An array on the stack, so Translate may read the path but must not free it.
    char path[] = "/tmp/d\xC3\xA4.txt";
    SDL_Event d{};
    d.type = SDL_DROPFILE;
    d.drop.file = path;
    auto dr = t.Translate(d, 0);
    ASSERT_EQ(dr.size(), 1u);
    EXPECT_EQ(dr[0].type, 28);
    EXPECT_EQ(std::u32string(dr[0].text), U"/tmp/d\u00E4.txt");
}

TEST(Translator, DoubleClickTiming) {
    struct Step {
        uint64_t ms;
        int x;
        int expect;
    };
    const Step steps[] = {
        {0, 10, 6},                     // first up
        {500, 11, 12},                  // second within 999 ms and 1 px: double click
        {600, 11, 6},                   // third starts a new pair
        {1600, 11, 6},                  // 1000 ms later: too late, counts anew
        {2599, 11, 12},                 // 999 ms: still a pair
        {3000, 10, 6},  {3100, 13, 6},  // 3 px away: no pair
    };
    SDLEventTranslator t;
    // A double click uses up both of its clicks: the one at 600 comes 100 ms after the one at 500,
    // yet starts afresh. A click that comes too late becomes the new first one, so 2599 - 1600 =
    // 999 pairs up. Time 0 counts as a real click, not as a sign that none happened.
    for (const Step& s : steps) {
        t.Translate(button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, s.x, 5), s.ms);
        auto up = t.Translate(button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, s.x, 5), s.ms);
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].type, s.expect) << s.ms;
        // The release still reports the button as held, while the translator's own flag is already
        // cleared.
        EXPECT_TRUE(up[0].leftDown);
        EXPECT_FALSE(t.leftDown);
    }
}

TEST(PendingEvents, ContainerWriterProgressQueuesBuildEvents) {
    struct Keeper : EventHandler {
        std::vector<int> entries;
        bool ProcessEvent(Event* e) override {
            if (auto* b = dynamic_cast<BuildProgressEvent*>(e))
                entries.push_back(b->entryIndex);
            return true;
        }
    } k;
    brntest::TempDir dir("brn_gui_progress");
    TComposedFile f;
    f.InitForWrite(1, wxFileName(wxString(dir / "data.dat")), true, false);
    // The container reads its buffers when it writes.
    TMemoryBuffer bufs[2];
    const char* names[2] = {"a.txt", "b.txt"};
    for (int i = 0; i < 2; ++i) {
        bufs[i].AppendData("DATA", 4);
        wxString name;
        f.AddData(bufs[i], wxFileName(wxString(names[i])), name, 0);
    }
    // Writing queues one progress event per entry through the callback. Nothing reaches k until
    // the pending events are processed, after the write has returned.
    ASSERT_TRUE(f.WriteToDisk(true, wxFileName(wxString(dir / "data.dat")), L"pw", nullptr, MakeBuildProgress(&k)));
    EventHandler::ProcessPendingEvents();
    EXPECT_EQ(k.entries, (std::vector<int>{0, 1}));
}
