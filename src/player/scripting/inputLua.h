// Scripts' synthetic input and the controllers' haptics: "createEvent"
// pushes a mouse, key or controller event into SDL's queue (or moves the
// stick values), and thin functions over the game controllers' rumble and
// force-feedback effects.
#pragma once

#include "base/wxgeometry.h"

// The synthetic event types of "createEvent" (the typed script's
// CreateEventType).
namespace CmdCreateEvent {
enum EventType : int {
    LButtonDown = 0,
    LButtonUp = 1,
    MButtonDown = 2,
    MButtonUp = 3,
    RButtonDown = 4,
    RButtonUp = 5,
    WheelDown = 6,
    WheelUp = 7,
    AxisMouseMove = 8,
    AxisCharacterMove = 9,
    KeyboardDown = 10,
    KeyboardUp = 11,
    ControllerKeyDown = 12,
    ControllerKeyUp = 13,
    ControllerAxis = 14,
};
}

// Where a game point lies in the window, for mouse events; the frame loop
// installs it (unset: the same point).
using TGameToWindow = wxPoint (*)(const wxPoint& game);
void SetGameToWindow(TGameToWindow convert);

// Pushes the event of the type at the game point with the two further
// values; false (logged "Event can't be pushed: %s") when it could not be.
bool BrnCreateEvent(CmdCreateEvent::EventType type, const wxPoint& point, int first, int second);

// Registers "createEvent" and the haptic functions on L, and the hook the
// typed-script natives push their events through.
void InitInputLua();
