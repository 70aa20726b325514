#include "player/scripting/actionLua.h"

#include <lua.hpp>

#include <climits>

#include "base/wxstring.h"
#include "player/action/actionGame.h"
#include "script/brnLua.h"

namespace {

// system.registerActionPartHook(command, name): the global Lua function of
// that name is asked first for every part with the command; an empty name
// or nil removes the hook.
int registerActionPartHook(lua_State* state) {
    const lua_Integer command = luaL_checkinteger(state, 1);
    if (command < INT_MIN || command > INT_MAX)
        return luaL_argerror(state, 1, "command out of range");
    const char* name = lua_isnoneornil(state, 2) ? "" : luaL_checkstring(state, 2);
    TGAction::RegisterActionPartHook(static_cast<int>(command), wxString(name));
    return 0;
}

}  // namespace

void InitActionLua() {
    if (!L)
        return;
    lua_getglobal(L, "system");
    if (lua_type(L, -1) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setglobal(L, "system");
    }
    // Raw: "system" answers unknown keys through its metatable.
    lua_pushstring(L, "registerActionPartHook");
    lua_pushcfunction(L, registerActionPartHook);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}
