// The toolkit's value types and events: geometry values, the event record and
// its codes, event handlers with the thread-safe pending-event queue, and the
// callback lists widgets announce changes through.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/wxstring.h"

class Component;

struct point {
    float x = 0, y = 0;
    point() = default;
    point(float x_, float y_) : x(x_), y(y_) {}
    point operator+(const point& o) const { return point(x + o.x, y + o.y); }
    point operator-(const point& o) const { return point(x - o.x, y - o.y); }
};

struct rect {
    float x = 0, y = 0, width = 0, height = 0;
    rect() = default;
    rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    bool Inside(point p) const { return x <= p.x && p.x <= x + width && y <= p.y && p.y <= y + height; }
    void Shrink(int n) {
        x += n;
        y += n;
        width -= 2 * n;
        height -= 2 * n;
    }
    void Expand(int n) {
        x -= n;
        y -= n;
        width += 2 * n;
        height += 2 * n;
    }
    void Include(int px, int py);
    bool operator==(const rect& o) const = default;
};

// The double-precision rectangle some widgets draw with.
struct rectD {
    double x = 0, y = 0, width = 0, height = 0;
};

// 10000 in a member means unbounded.
struct guisize {
    float width = 0, height = 0;
    guisize() = default;
    guisize(float w, float h) : width(w), height(h) {}
    bool operator==(const guisize& o) const = default;
};
constexpr float kUnbounded = 10000.0f;

struct textpos {
    int32_t line = 0, column = 0;
    bool operator==(const textpos& o) const { return line == o.line && column == o.column; }
    bool operator<=(const textpos& o) const { return line < o.line || (line == o.line && column <= o.column); }
};

// Event codes; the numbers are fixed, the names ours.
enum EventType : int32_t {
    evFocusSet = 0,
    evFocusLost = 1,
    evKeyDown = 2,
    evKeyOther = 3,
    evKeyUp = 4,
    evLeftDown = 5,
    evLeftUp = 6,
    evMiddleDown = 7,
    evMiddleUp = 8,
    evRightDown = 9,
    evRightUp = 10,
    evRightDClick = 11,
    evLeftDClick = 12,
    evMotion = 13,
    evEnter = 14,
    evLeave = 15,
    evWheelUp = 16,
    evWheelDown = 17,
    evSize = 18,
    evText = 22,
    evCapture = 23,
    evFreeMouse = 24,
    evOther25 = 25,
    evOther26 = 26,
    evDropFile = 28,
    evOtherButton = 29,
    evListSelect = 30,
    evLoadSaveProgress = 38,
};

// Key codes of key events (-1: a key without a code).
enum GuiKey : int32_t {
    keyA = 0,
    keyZ = 25,
    key0 = 26,
    key9 = 35,
    keyEscape = 36,
    keyLControl = 37,
    keyLShift = 38,
    keyLAlt = 39,
    keyRControl = 41,
    keyRShift = 42,
    keyRAlt = 43,
    keyMenu = 45,
    keyLBracket = 46,
    keyRBracket = 47,
    keySemicolon = 48,
    keyComma = 49,
    keyPeriod = 50,
    keyQuote = 51,
    keySlash = 52,
    keyBackslash = 53,
    keySpace = 57,
    keyReturn = 58,
    keyBack = 59,
    keyTab = 60,
    keyPageUp = 61,
    keyPageDown = 62,
    keyEnd = 63,
    keyHome = 64,
    keyInsert = 65,
    keyDelete = 66,
    keyPadMemAdd = 67,
    keyPadMemSub = 68,
    keyPadMemMul = 69,
    keyPadMemDiv = 70,
    keyLeft = 71,
    keyRight = 72,
    keyUp = 73,
    keyDown = 74,
    keyPad0 = 75,
    keyPad1 = 76,
    keyPad9 = 84,
    keyF1 = 85,
    keyF15 = 99,
    keyPause = 100,
    keyLess = 101,
    keyGreater = 102,
    keyPadEnter = 103,
    keyLCommand = 104,
    keyRCommand = 105,
};

class Event {
public:
    Event() = default;
    explicit Event(int32_t t) : type(t) {}
    virtual ~Event() = default;
    virtual Event* Clone() const { return new Event(*this); }

    static Event FocusEvent(int32_t t, Component* c) {
        Event e(t);
        e.target = c;
        return e;
    }

    bool IsMouse() const { return type >= 5 && type <= 17; }
    bool IsButton() const { return type >= 5 && type <= 12; }
    bool IsKeyboard() const { return type == 2 || type == 3 || type == 4 || type == 22; }
    bool KeyDown() const { return type == 2; }
    bool ButtonDown() const { return type == 5 || type == 7 || type == 9; }
    bool ButtonUp() const { return type == 6 || type == 8 || type == 10; }
    bool LeftDown() const { return type == 5; }
    bool LeftUp() const { return type == 6; }
    bool RightDown() const { return type == 9; }
    bool ButtonDClick() const { return type == 12; }
    bool LeftDClick() const { return type == 12; }
    bool RightDClick() const { return type == 11; }
    bool Moving() const { return type == 13; }
    bool Dragging() const { return type == 13 && (leftDown || rightDown || middleDown); }
    bool MouseOver() const { return type == 14; }
    bool MouseOut() const { return type == 15; }
    bool Leaving() const { return type == 15; }
    point GetPosition() const { return point(float(x), float(y)); }
    int32_t GetWheelDelta() const { return wheelDelta; }
    int32_t GetWheelRotation() const { return wheelDelta; }

    int32_t type = 0;
    bool controlDown = false;
    bool shiftDown = false;
    bool altDown = false;
    int32_t x = 0, y = 0;
    int32_t wheelDelta = 0;
    bool leftDown = false, middleDown = false, rightDown = false;
    int32_t keyCode = 0;
    Component* target = nullptr;
    const char32_t* text = nullptr;  // the sender's, valid during the call
};

// Progress of a project load or save (code 38).
class LoadSaveProgressEvent : public Event {
public:
    LoadSaveProgressEvent() : Event(evLoadSaveProgress) {}
    Event* Clone() const override { return new LoadSaveProgressEvent(*this); }
    int32_t value = 0;
    wxString messageKey;
    int32_t tableId = -1;
    bool perTable = false;
};

// Progress of a container write (code 29).
class BuildProgressEvent : public Event {
public:
    BuildProgressEvent() : Event(evOtherButton) {}
    Event* Clone() const override { return new BuildProgressEvent(*this); }
    int32_t value = 3;
    wxString text;
    int32_t entryIndex = 0;
};

class EventHandler {
public:
    EventHandler() = default;
    // Drops every queued event addressed to this handler.
    virtual ~EventHandler();
    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;
    virtual bool ProcessEvent(Event* e) = 0;

    // Any thread: queues a copy for this handler.
    void AddPendingEvent(Event* e);
    // Main thread: delivers what was queued before the call, in queue order.
    // Events queued while delivering wait for the next call.
    static void ProcessPendingEvents();
    static size_t PendingCount();
};

// An ordered callback list; callbacks added while it runs wait for the next call.
template <class... Args>
class EventRegisterer {
public:
    using Callback = std::function<void(Args...)>;
    void Add(Callback c) { callbacks.push_back(std::move(c)); }
    EventRegisterer& operator+=(Callback c) {
        Add(std::move(c));
        return *this;
    }
    void operator()(Args... args) const {
        const size_t n = callbacks.size();
        for (size_t i = 0; i < n; ++i) {
            Callback copy = callbacks[i];
            copy(args...);
        }
    }
    bool empty() const { return callbacks.empty(); }
    std::vector<Callback> callbacks;
};

// Called by every host before it uses the toolkit: installs the poster that
// turns project load and save progress into queued LoadSaveProgressEvents.
void GuiInit();
// A container writer's progress callback that queues BuildProgressEvents
// for handler (nothing without one).
std::function<void(int)> MakeBuildProgress(EventHandler* handler);
