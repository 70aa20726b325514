// How SDL events become the game's mouse and keyboard messages: the one
// pending mouse message of a frame, clicks, double clicks and holds, window
// focus with its pauses, and window coordinates turned into game pixels.
#pragma once

#include <SDL2/SDL_events.h>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "base/wxthread.h"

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
