/*
 * Turns script calls into input for the player: mouse, key and controller events go into SDL's
 * queue, while the two stick moves go straight to the game controller. Lua calls and the typed
 * scripts' hook both end in BrnCreateEvent, which fills in the event for its type and reports
 * success. The haptic functions bypass that path: each reads its Lua arguments, looks up the
 * current controller and returns its answer to the script. InitInputLua makes all of this
 * reachable, and mouse clicks also use the point conversion installed through SetGameToWindow.
 */
#include "player/scripting/inputLua.h"

#include <SDL2/SDL_events.h>

#include <lua.hpp>

#include <algorithm>

#include "base/wxlog.h"
#include "player/control/gameControl.h"
#include "player/control/gameController.h"
#include "script/brnLua.h"
#include "zorbel/runtime/ZorbelScope.h"

namespace {

// Stays null until SetGameToWindow is called; pushButton then uses game points unchanged as window
// points.
TGameToWindow g_gameToWindow = nullptr;

// SDL copies the event into its queue, so callers can pass a local. Only a negative result counts
// as failure: SDL answers 0 when an event filter drops the event, and that still returns true
// here.
bool push(SDL_Event& event) {
    if (SDL_PushEvent(&event) < 0) {
        BRN_LOG(wxLOG_Error, L"Event can't be pushed: %s", wxString(SDL_GetError()));
        return false;
    }
    return true;
}

// A click's button event, after a move of the pointer to its point. A point
// outside the game's window is refused: no real pointer gets there.
bool pushButton(Uint32 type, Uint8 button, const wxPoint& point) {
    const wxSize game = g_pGameControl ? g_pGameControl->GetGameSize() : wxSize(0, 0);
    // With no game control or a size of zero there are no bounds to test, so every point passes.
    // With a 1280 x 720 game, x = 1279 is accepted and x = 1280 is refused.
    if (game.width > 0 && game.height > 0 &&
        (point.x < 0 || point.y < 0 || point.x >= game.width || point.y >= game.height)) {
        BRN_LOG(wxLOG_Error, L"Event can't be pushed: %s",
                wxString::Format(L"the point (%d, %d) lies outside the window", point.x, point.y));
        return false;
    }
    // The bounds test above is in game coordinates, so the conversion has to come after it; both
    // events below carry the converted point.
    const wxPoint at = g_gameToWindow ? g_gameToWindow(point) : point;
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = at.x;
    motion.motion.y = at.y;
    // The move is queued ahead of the button, so a reader of the queue sees the pointer arrive
    // before the click. If the move can't be queued, the button event is not sent either.
    if (!push(motion))
        return false;
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = at.x;
    e.button.y = at.y;
    return push(e);
}

// Looked up afresh on each call, so no controller pointer is kept between calls; callers must
// handle null.
TGameController* controller() { return g_pGameControl ? g_pGameControl->GetGameController() : nullptr; }

// Adapts the plain integer of the typed-script hook to the enum. The number is not checked here:
// an unknown one falls through the switch of BrnCreateEvent and is logged there.
bool createEventHook(int32_t type, const wxPoint& point, int32_t first, int32_t second) {
    return BrnCreateEvent(static_cast<CmdCreateEvent::EventType>(type), point, first, second);
}

// A missing or nil argument gives 0; a value that can't be read as an integer raises a Lua error.
int luaInt(lua_State* state, int index) { return static_cast<int>(luaL_optinteger(state, index, 0)); }

// createEvent(type [, x, y [, first, second]]) or createEvent(type, {x=, y=} [, first, second]).
int createEvent(lua_State* state) {
    const int type = static_cast<int>(luaL_checkinteger(state, 1));
    wxPoint point;
    // Stack index of the first extra value. The table form uses one slot for the point, so the
    // extras are at 3 and 4; the number form uses two, so they are at 4 and 5. createEvent(10,
    // {x=0, y=0}, 97) thus passes first = 97 and second = 0.
    int next = 2;
    if (lua_istable(state, 2)) {
        lua_getfield(state, 2, "x");
        lua_getfield(state, 2, "y");
        // x was pushed first and so lies below y, at -2. An absent field reads as 0.
        point = wxPoint(static_cast<int>(lua_tointeger(state, -2)), static_cast<int>(lua_tointeger(state, -1)));
        lua_pop(state, 2);
        next = 3;
    } else {
        point = wxPoint(luaInt(state, 2), luaInt(state, 3));
        next = 4;
    }
    lua_pushboolean(state, BrnCreateEvent(static_cast<CmdCreateEvent::EventType>(type), point, luaInt(state, next),
                                          luaInt(state, next + 1)));
    return 1;
}

// The haptic functions answer false or -1 without a game controller manager.
int startHapticRumble(lua_State* state) {
    TGameController* c = controller();
    // Both strengths are required and are checked before the controller is tested, so a bad
    // argument raises an error even without a controller.
    const double large = luaL_checknumber(state, 1), small = luaL_checknumber(state, 2);
    const lua_Integer length = luaL_optinteger(state, 3, 0xFFFFFFFF);
    lua_pushboolean(state, c && c->HapticStartRumble(static_cast<float>(large), static_cast<float>(small),
                                                     static_cast<unsigned>(length)));
    return 1;
}

int stopHapticRumble(lua_State* state) {
    TGameController* c = controller();
    lua_pushboolean(state, c && c->HapticStopRumble());
    return 1;
}

int startHapticEffect(lua_State* state) {
    TGameController* c = controller();
    // The argument is read only when there is a controller; otherwise the script gets false
    // without any check of it.
    lua_pushboolean(state, c && c->HapticStartEffect(static_cast<int>(luaL_checkinteger(state, 1))));
    return 1;
}

int stopHapticEffect(lua_State* state) {
    TGameController* c = controller();
    lua_pushboolean(state, c && c->HapticStopEffect(static_cast<int>(luaL_checkinteger(state, 1))));
    return 1;
}

// Arguments 1..n as ints (-1 when left out: "not given").
template <size_t N>
void ints(lua_State* state, int (&out)[N]) {
    // N comes from the caller's array, so the array's size decides how many script arguments are
    // read; slot i + 1 fills out[i].
    for (size_t i = 0; i < N; ++i)
        out[i] = static_cast<int>(luaL_optinteger(state, static_cast<int>(i) + 1, -1));
}

int createHapticEffectConstant(lua_State* state) {
    // The array size and the argument list of the call below must change together, as the values
    // are passed on purely by position. The same holds for the other effect functions.
    int a[12];
    ints(state, a);
    TGameController* c = controller();
    lua_pushinteger(
        state,
        c ? c->HapticNewEffectConstant(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11]) : -1);
    return 1;
}

int createHapticEffectPeriodic(lua_State* state) {
    int a[15];
    ints(state, a);
    TGameController* c = controller();
    lua_pushinteger(state, c ? c->HapticNewEffectPeriodic(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9],
                                                          a[10], a[11], a[12], a[13], a[14])
                             : -1);
    return 1;
}

int createHapticEffectCondition(lua_State* state) {
    int a[9];
    ints(state, a);
    TGameController* c = controller();
    lua_pushinteger(state, c ? c->HapticNewEffectCondition(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]) : -1);
    return 1;
}

int createHapticEffectRamp(lua_State* state) {
    int a[13];
    ints(state, a);
    TGameController* c = controller();
    lua_pushinteger(state, c ? c->HapticNewEffectRamp(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10],
                                                      a[11], a[12])
                             : -1);
    return 1;
}

int createHapticEffectLeftRight(lua_State* state) {
    int a[4];
    ints(state, a);
    TGameController* c = controller();
    lua_pushinteger(state, c ? c->HapticNewEffectLeftRight(a[0], a[1], a[2], a[3]) : -1);
    return 1;
}

}  // namespace

// Replaces any earlier conversion; passing null goes back to using points unchanged.
void SetGameToWindow(TGameToWindow convert) { g_gameToWindow = convert; }

bool BrnCreateEvent(CmdCreateEvent::EventType type, const wxPoint& point, int first, int second) {
    using namespace CmdCreateEvent;
    SDL_Event e{};
    switch (type) {
    case LButtonDown: return pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, point);
    case LButtonUp: return pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, point);
    case MButtonDown: return pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, point);
    case MButtonUp: return pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, point);
    case RButtonDown: return pushButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, point);
    case RButtonUp: return pushButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, point);
    case WheelDown:
    case WheelUp:
        e.type = SDL_MOUSEWHEEL;
        // One notch per call, positive for up as in SDL. The point and both extra values are
        // ignored.
        e.wheel.y = type == WheelUp ? 1 : -1;
        return push(e);
    case AxisMouseMove:
        // The stick values skip SDL's queue and reach the controller within this call. The result
        // is true even when there is no controller to take them.
        if (TGameController* c = controller())
            c->ControllerAxisMouseMove(point, first, second);
        return true;
    case AxisCharacterMove:
        if (TGameController* c = controller())
            c->ControllerAxisCharacterMove(point, first);
        return true;
    case KeyboardDown:
    case KeyboardUp:
        e.type = type == KeyboardDown ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = type == KeyboardDown ? SDL_PRESSED : SDL_RELEASED;
        // The first value is an SDL keycode and the second the modifier mask, cut to 16 bits.
        e.key.keysym.sym = first;
        e.key.keysym.mod = static_cast<Uint16>(second);
        return push(e);
    case ControllerKeyDown:
    case ControllerKeyUp:
        e.type = type == ControllerKeyDown ? SDL_CONTROLLERBUTTONDOWN : SDL_CONTROLLERBUTTONUP;
        e.cbutton.button = static_cast<Uint8>(first);
        // The second value names the joystick instance the button belongs to.
        e.cbutton.which = second;
        e.cbutton.state = type == ControllerKeyDown ? SDL_PRESSED : SDL_RELEASED;
        return push(e);
    case ControllerAxis:
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(first);
        // Clamped before narrowing, because a plain cast would wrap: 40000 would become -25536, a
        // push the opposite way, while here it becomes 32767.
        e.caxis.value = static_cast<Sint16>(std::clamp(second, -32768, 32767));
        // Both extra values are taken by the axis and its position, so the joystick instance
        // travels in the point's x.
        e.caxis.which = point.x;
        return push(e);
    }
    // Every case above returns, so only a type outside the enum, such as 15, gets here.
    BRN_LOG(wxLOG_Error, L"Event can't be pushed: %s",
            wxString::Format(L"there is no event type %d", static_cast<int>(type)));
    return false;
}

void InitInputLua() {
    // Set before the test of L, so typed scripts can push events even when there is no Lua state.
    gZbCreateEvent = createEventHook;
    if (!L)
        return;
    lua_register(L, "createEvent", createEvent);
    lua_register(L, "startHapticRumble", startHapticRumble);
    lua_register(L, "stopHapticRumble", stopHapticRumble);
    lua_register(L, "startHapticEffect", startHapticEffect);
    lua_register(L, "stopHapticEffect", stopHapticEffect);
    lua_register(L, "createHapticEffectConstant", createHapticEffectConstant);
    lua_register(L, "createHapticEffectPeriodic", createHapticEffectPeriodic);
    lua_register(L, "createHapticEffectCondition", createHapticEffectCondition);
    lua_register(L, "createHapticEffectRamp", createHapticEffectRamp);
    lua_register(L, "createHapticEffectLeftRight", createHapticEffectLeftRight);
}
