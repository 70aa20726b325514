// How SDL events become the game's mouse and keyboard messages: the one
// pending mouse message of a frame, clicks, double clicks and holds, window
// focus with its pauses, and window coordinates turned into game pixels.
#pragma once

#include <SDL2/SDL_events.h>

#include "base/clock.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"

enum TMouseMessageEnum : int {
    eMouseNone = 0,
    eMouseMove = 1,
    eMouseLeftDouble = 2,
    eMouseLeftDown = 3,
    eMouseLeftUp = 4,
    eMouseLeftUpAfterHold = 5,
    eMouseLeftHold = 6,
    eMouseRightDouble = 7,
    eMouseRightDown = 8,
    eMouseRightUp = 9,
    eMouseMiddleDown = 10,
    eMouseMiddleUp = 11,
    eMouseWheelUp = 12,
    eMouseWheelDown = 13,
    eMouseMultiGesture = 14,
    eMouseDollarGesture = 15,
    eMouseTouchDown = 16,
    eMouseTouchUp = 17,
    eMouseTouchMove = 18,
};

// What the frame loop posts: every mouse message with when it comes. Lua
// mouse handlers (registerEventHandler("mouseEvent", name [, messages]))
// get these numbers; the reference lists them from here.
struct TMouseMessageInfo {
    TMouseMessageEnum message;
    const char* posted;
};
inline constexpr TMouseMessageInfo kMouseMessages[] = {
    {eMouseMove, "every frame, with the mouse's place (also when it did not move)"},
    {eMouseLeftDouble, "the left button let go a second time within 450 ms (instead of 4)"},
    {eMouseLeftDown, "the left button goes down (not the second press of a double click)"},
    {eMouseLeftUp, "the left button let go before GameHoldTime ms: a click"},
    {eMouseLeftUpAfterHold, "the left button let go after GameHoldTime ms or more"},
    {eMouseLeftHold, "the left button has been down for GameHoldTime ms (once per press)"},
    {eMouseRightDouble, "never: a second right click is 8 and 9 again"},
    {eMouseRightDown, "the right button goes down (or the left one with Ctrl held)"},
    {eMouseRightUp, "the right button let go (or the left one with Ctrl held): a right click"},
    {eMouseMiddleDown, "the middle button goes down"},
    {eMouseMiddleUp, "the middle button let go: a middle click"},
    {eMouseWheelUp, "the wheel turned up, while the window has the focus"},
    {eMouseWheelDown, "the wheel turned down, while the window has the focus"},
    {eMouseMultiGesture, "never: touch gestures are not passed on"},
    {eMouseDollarGesture, "never: touch gestures are not passed on"},
    {eMouseTouchDown, "never: touches are not passed on (a touch that moves the mouse gives no message)"},
    {eMouseTouchUp, "never: touches are not passed on"},
    {eMouseTouchMove, "never: touches are not passed on"},
};

enum TKeyboardMessageEnum : int {
    eKeyDown = 1,
    eKeyUp = 2,
    eKeyText = 3,
    eControllerButtonDown = 4,
    eControllerButtonUp = 5,
    eControllerAxisMoved = 6,
    eControllerAdded = 7,
    eControllerRemoved = 8,
    eControllerRemapped = 9,
};

// The global pause switches the frame update reads.
extern bool EngineUpdatePaused;
extern bool MainLoopsPaused;
// Scripts allow losing the focus to pause the game ("pauseOnFocusLost").
extern bool CanLoseFocus;

// What the frame loop hands its messages to: game control. Every operation
// has a do-nothing default so that a game without its control layer still
// runs frames.
class TFrameTarget {
public:
    virtual ~TFrameTarget() = default;
    // The consoles and a playing movie see every event first; true consumes it.
    virtual bool ConsumeEvent(SDL_Event& /*event*/) { return false; }
    virtual void ProcessMessage(TMouseMessageEnum /*message*/, const wxPoint& /*pos*/) {}
    virtual void HandleKeyEvent(TKeyboardMessageEnum /*kind*/, const wxString& /*text*/, int /*key*/,
                                unsigned short /*modifiers*/, bool /*repeat*/, int /*unused*/) {}
    virtual void HandleControllerAxis(int /*axis*/, int /*value*/, int /*instance*/) {}
    virtual void HandleControllerButtonHit(const SDL_ControllerButtonEvent& /*event*/, int /*instance*/) {}
    virtual void HandleControllerButtonRelease(const SDL_ControllerButtonEvent& /*event*/, int /*instance*/) {}
    // Adds the controller at the device index; the number it is known by.
    virtual int AddGameController(int /*deviceIndex*/) { return -1; }
    virtual void RemoveGameController(int /*instance*/) {}
    // Game and sounds stop and go on with the window's focus.
    virtual void Pause() {}
    virtual void Resume() {}
    virtual bool GetClearMessage() { return false; }
    // The normal cursor shows and the player may interact.
    virtual bool IsNormalCursor() { return true; }
    virtual void ToggleWindowMode() {}
    virtual void Resize() {}
};

// Where the game picture sits in the window.
struct TScreenMapping {
    wxSize window;    // window size in points
    wxSize drawable;  // drawable size in pixels
    wxRect area;      // displayed area inside the drawable
    wxSize render;    // the game's resolution
};

// The game position of window point (x, y), clamped to the displayed area.
// When a coordinate was clamped, *warp (if given) receives the window point
// the system pointer is put back to and the result says so.
wxPoint ToScreenPos(const TScreenMapping& map, int x, int y, bool* clamped = nullptr, wxPoint* warp = nullptr);

// The event state the frame loop keeps between frames.
class TFrameInput {
public:
    // Window shown, mouse inside, focused.
    bool shown = true, mouseInside = true, focused = true;
    bool quit = false;  // a quit event came
    wxPoint mousePos;
    TMouseMessageEnum message = eMouseNone;
    bool leftPressed = false;
    TTimer leftClickStarted;
    TTimer lastClicked;
    // A click came before: only then does lastClicked tell when. The timers
    // start when they are made, which is no click.
    bool clickedBefore = false;
    int minDownTime = 0;  // the game's hold time in ms
    bool wasPaused = false;

    // Step 3 of a frame for one event. Mouse motion needs the mapping.
    void HandleEvent(const SDL_Event& event, TFrameTarget& target, const TScreenMapping& map);
    // Steps 7 to 9: the move, a due hold and the pending message.
    void PostMessages(TFrameTarget& target);
};

// The frame loop's event state; game control sets the game's hold time in it.
extern TFrameInput g_frameInput;
