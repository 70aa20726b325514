// The object method "to": tweens of int, float and point fields of one
// object. The script side checks and collects the targets; game control
// runs the tweens through the starter it installs.
#pragma once

#include "base/wxgeometry.h"
#include "data/brnobjref.h"

struct lua_State;

struct TObjectTween {
    TBrnObjRef object;
    int field = -1;
    int kind = 0;  // TYPE_INT, TYPE_FLOAT or TYPE_POINT
    double value = 0.0;
    wxPoint point;
    int duration = 0;  // milliseconds
    int easing = 0;    // 0 to kLastEasing
};

inline constexpr int kLastEasing = 32;

using TObjectTweenStarter = void (*)(const TObjectTween& tween);
// Installs the starter (null: tweens are checked but not run); returns the
// one installed before.
TObjectTweenStarter SetObjectTweenStarter(TObjectTweenStarter starter);

// (handle, duration [, easing], {field = target, ...}); the handle is
// removed. Raises "BrnObjTo: object is empty" and "BrnObjTo: field %s not
// found"; entries of another form are logged and skipped.
int CmdBrnObjTo(lua_State* state);
