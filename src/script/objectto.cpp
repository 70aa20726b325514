/*
 * Turns a script's table of field targets into tweens and hands them to the installed starter. The
 * call first settles duration, easing and the table's position, then collects and checks the
 * targets, and only then starts them, in the order lua_next gave them. The starter is one pointer
 * shared by every Lua state.
 */
#include "script/objectto.h"

#include <lua.hpp>

#include <vector>

#include "base/wxlog.h"
#include "data/datakinds.h"
#include "script/brennacobjectLua.h"
#include "script/luaconvert.h"

namespace {

TObjectTweenStarter g_starter = nullptr;

bool readPoint(lua_State* state, int index, wxPoint& point) {
    if (lua_type(state, index) != LUA_TTABLE)
        return false;
    // Made absolute because pushing x would shift a negative index before y is read.
    index = lua_absindex(state, index);
    lua_getfield(state, index, "x");
    lua_getfield(state, index, "y");
    const bool ok = lua_type(state, -2) == LUA_TNUMBER && lua_type(state, -1) == LUA_TNUMBER;
    if (ok)
        point = wxPoint(brnLuaToInt(lua_tonumber(state, -2)), brnLuaToInt(lua_tonumber(state, -1)));
    lua_pop(state, 2);
    return ok;
}

void logBadOption() { wxLog::log(wxLOG_Error, L"BrnObjTo: An option has not the format string=integer/string=point"); }

// False with the unknown field name on top of the stack.
bool collectTweens(lua_State* state, LuaBrennacObject* h, int tableIndex, int duration, int easing,
                   std::vector<TObjectTween>& tweens) {
    lua_pushnil(state);
    while (lua_next(state, tableIndex)) {
        // The type is tested before lua_tostring, which would turn a number key into a string in
        // place and confuse lua_next.
        if (lua_type(state, -2) != LUA_TSTRING) {
            logBadOption();
            lua_pop(state, 1);
            continue;
        }
        const char* name = lua_tostring(state, -2);
        const int field = getFieldFromString(h, name);
        const int kind = field > 0 ? h->object->GetTypeField(field) : -1;
        if (kind != TYPE_INT && kind != TYPE_FLOAT && kind != TYPE_POINT) {
            lua_pop(state, 1);
            // Only the value was popped, so the key is on top for the caller's message. A field
            // that exists but has another kind ends here too.
            return false;
        }
        TObjectTween tween;
        tween.field = field;
        tween.kind = kind;
        tween.duration = duration;
        tween.easing = easing;
        bool ok = false;
        if (kind == TYPE_POINT) {
            ok = readPoint(state, -1, tween.point);
        } else if (lua_type(state, -1) == LUA_TNUMBER) {
            tween.value = lua_tonumber(state, -1);
            ok = true;
        }
        if (ok)
            tweens.push_back(tween);
        else
            logBadOption();
        lua_pop(state, 1);
    }
    return true;
}

}  // namespace

TObjectTweenStarter SetObjectTweenStarter(TObjectTweenStarter starter) {
    TObjectTweenStarter old = g_starter;
    g_starter = starter;
    return old;
}

int CmdBrnObjTo(lua_State* state) {
    LuaBrennacObject* h = CheckBrennacObject(state, 1, true);
    const int duration = static_cast<int>(luaL_checkinteger(state, 1));
    int easing = 0;
    // With the handle gone, to(500, {...}) has its table at index 2 and to(500, 3, {...}) at index
    // 3.
    int tableIndex = 2;
    if (lua_type(state, 2) == LUA_TNUMBER) {
        easing = brnLuaToInt(lua_tonumber(state, 2));
        tableIndex = 3;
        // An easing beyond the table of easings would index past it.
        if (easing < 0 || easing > kLastEasing) {
            wxLog::log(wxLOG_Error, L"BrnObjTo: easing %d out of range, linear used", easing);
            easing = 0;
        }
    }
    // Raises while no vector exists yet, since a Lua error may skip destructors.
    luaL_checktype(state, tableIndex, LUA_TTABLE);
    if (!h->object || h->object->IsEmpty())
        return luaL_error(state, "BrnObjTo: object is empty");
    // Every target is checked before the first tween starts, so a bad field
    // leaves nothing half-started. The list is gone before any error is
    // raised.
    bool ok = true;
    {
        std::vector<TObjectTween> tweens;
        ok = collectTweens(state, h, tableIndex, duration, easing, tweens);
        if (ok && g_starter)
            for (TObjectTween& tween : tweens) {
                tween.object = TBrnObjRef(h->object);
                g_starter(tween);
            }
    }
    if (!ok)
        return luaL_error(state, "BrnObjTo: field %s not found", lua_tostring(state, -1));
    return 0;
}
