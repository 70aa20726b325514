/*
 * Gives Lua scripts their tweens and delayed calls, and starts the tweens of object fields. The
 * Lua functions check their arguments and pass a tween or a delay to game control, together with
 * what it should act on: a variable name, a piece of script text or a registry reference to a
 * function. Without game control they start nothing. InitSystemLua connects all of it and
 * registers the system flags.
 */
#include "player/scripting/systemLua.h"

#include <lua.hpp>

#include <cmath>

#include "base/tween.h"
#include "base/wxlog.h"
#include "data/datakinds.h"
#include "player/control/gameControl.h"
#include "player/eventTranslation.h"
#include "script/brnLua.h"
#include "script/objectto.h"
#include "script/playercommands.h"

namespace {

// The index into EasingFunctions used when a script names no easing.
constexpr lua_Integer kLinearIn = 15;

// The tween of arguments first..first+5: from, to, duration in ms [, easing
// [, loop [, pingPong]]]; false (logged) when a number is not finite or the
// easing is unknown.
bool readTween(lua_State* state, int first, const char* function, Tween* out) {
    // Both callers pass 2 as first, so the numbers are arguments 2 to 4, the easing 5, loop 6 and
    // pingPong 7. A missing loop or pingPong counts as false.
    const double from = luaL_checknumber(state, first);
    const double to = luaL_checknumber(state, first + 1);
    const double duration = luaL_checknumber(state, first + 2);
    const lua_Integer easing = luaL_optinteger(state, first + 3, kLinearIn);
    const bool loop = lua_toboolean(state, first + 4) != 0;
    const bool pingPong = lua_toboolean(state, first + 5) != 0;
    if (!std::isfinite(from) || !std::isfinite(to) || !std::isfinite(duration)) {
        wxLog::log(wxLOG_Error, L"%s: the numbers must be finite", wxString(function));
        return false;
    }
    // Has to come before the table lookup below, as the index is taken straight from the script.
    if (easing < 0 || easing >= static_cast<lua_Integer>(EasingFunctionCount)) {
        wxLog::log(wxLOG_Error, L"%s: there is no easing %lld", wxString(function), static_cast<long long>(easing));
        return false;
    }
    *out = Tween(from, to, duration, EasingFunctions[easing], loop, pingPong);
    return true;
}

// startTween(name, from, to, duration [, easing [, loop [, pingPong]]]):
// the Lua variable name (a global or a dotted field path) follows the tween.
int startTween(lua_State* state) {
    const char* name = luaL_checkstring(state, 1);
    // Only a value for readTween to overwrite; it is not started when the arguments are refused.
    Tween tween(0, 0, 1, EasingFunctions[kLinearIn], false, false);
    if (g_pGameControl && readTween(state, 2, "startTween", &tween))
        g_pGameControl->StartTween(tween, std::string(name));
    return 0;
}

// startCallbackTween(function, from, to, duration [, easing [, loop [,
// pingPong]]]): the function gets each value; returning false ends it.
int startCallbackTween(lua_State* state) {
    luaL_checktype(state, 1, LUA_TFUNCTION);
    Tween tween(0, 0, 1, EasingFunctions[kLinearIn], false, false);
    if (!g_pGameControl || !readTween(state, 2, "startCallbackTween", &tween))
        return 0;
    // luaL_ref pops what it stores, so it gets a copy of the argument. The reference keeps the
    // function from being collected, and it is taken after the checks so that a refused call
    // leaves no entry in the registry.
    lua_pushvalue(state, 1);
    g_pGameControl->StartTween(tween, luaL_ref(state, LUA_REGISTRYINDEX));
    return 0;
}

// setDelay(ms, chunk or function): runs it once ms have passed.
int setDelay(lua_State* state) {
    const double ms = luaL_checknumber(state, 1);
    if (!std::isfinite(ms)) {
        wxLog::log(wxLOG_Error, L"setDelay: the delay must be finite");
        return 0;
    }
    if (!g_pGameControl)
        return 0;
    if (lua_type(state, 2) == LUA_TFUNCTION) {
        lua_pushvalue(state, 2);
        g_pGameControl->SetDelay(ms, luaL_ref(state, LUA_REGISTRYINDEX));
        return 0;
    }
    // A number passes here as well, because Lua converts it to a string.
    g_pGameControl->SetDelay(ms, std::string(luaL_checkstring(state, 2)));
    return 0;
}

}  // namespace

// Tweens a field from the value it has now. Points use both inner tweens, x and y; an int or float
// uses the first, and the second stays at 0 throughout. An empty object, an easing out of range or
// another kind of field is ignored.
void StartObjectTween(const TObjectTween& t) {
    if (!g_pGameControl || t.object.IsEmpty() || t.easing < 0 || t.easing > kLastEasing)
        return;
    const EasingFunction ease = EasingFunctions[t.easing];
    const double duration = t.duration;
    double fromX = 0, fromY = 0, toX = t.value, toY = 0;
    switch (t.kind) {
    case TYPE_INT: fromX = t.object.GetInt(t.field); break;
    case TYPE_FLOAT: fromX = t.object.GetFloat(t.field); break;
    case TYPE_POINT: {
        const wxPoint p = t.object.GetPoint(t.field);
        fromX = p.x;
        fromY = p.y;
        toX = t.point.x;
        toY = t.point.y;
        break;
    }
    default: return;
    }
    g_pGameControl->StartTween(TBrnObjTween(Tween(fromX, toX, duration, ease, false, false),
                                            Tween(fromY, toY, duration, ease, false, false), t.object, t.field));
}

void InitSystemLua() {
    // The flags are handed over by address. They and the tween starter are registered before the
    // test for a Lua state, so they are set up even without one.
    RegisterSystemFlag("pauseEngineUpdate", &EngineUpdatePaused);
    RegisterSystemFlag("pauseMainLoops", &MainLoopsPaused);
    RegisterSystemFlag("pauseOnFocusLost", &CanLoseFocus);
    SetObjectTweenStarter(StartObjectTween);
    if (!L)
        return;
    lua_register(L, "startTween", startTween);
    lua_register(L, "startCallbackTween", startCallbackTween);
    lua_register(L, "setDelay", setDelay);
}
