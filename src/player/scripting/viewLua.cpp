// The script functions over texts, cut-scene movies and scrolling:
// system.skipText, system.pauseVideo, system.resumeVideo, system.skipVideo
// and graphics.setScrollPosition.
#include "player/scripting/viewLua.h"

#include <lua.hpp>

#include "player/control/gameControl.h"
#include "script/brnLua.h"

namespace {

// Like the three movie functions below, it does nothing while there is no game control, and it
// returns no values to the script.
int skipText(lua_State*) {
    if (g_pGameControl)
        g_pGameControl->SkipCurrentText(false);
    return 0;
}
int pauseVideo(lua_State*) {
    if (g_pGameControl)
        g_pGameControl->MoviePause();
    return 0;
}
int resumeVideo(lua_State*) {
    if (g_pGameControl)
        g_pGameControl->MovieResume();
    return 0;
}
int skipVideo(lua_State*) {
    if (g_pGameControl)
        g_pGameControl->SkipMovie();
    return 0;
}
// setScrollPosition(x, y) or setScrollPosition({x = .., y = ..}).
int setScrollPosition(lua_State* state) {
    double x = 0, y = 0;
    if (lua_istable(state, 1)) {
        lua_getfield(state, 1, "x");
        lua_getfield(state, 1, "y");
        // x was pushed first and so lies below y. A missing field arrives as nil and raises a Lua
        // error rather than counting as 0.
        x = luaL_checknumber(state, -2);
        y = luaL_checknumber(state, -1);
        lua_pop(state, 2);
    } else {
        x = luaL_checknumber(state, 1);
        y = luaL_checknumber(state, 2);
    }
    if (g_pGameControl)
        g_pGameControl->SetScrollPosition(static_cast<float>(x), static_cast<float>(y));
    return 0;
}

// Puts f into the global table under name. If the global is missing or holds something other than
// a table, a new table takes its place; the extra copy pushed for lua_setglobal is consumed by it,
// so the table is on top of the stack either way.
void addTo(lua_State* state, const char* table, const char* name, lua_CFunction f) {
    lua_getglobal(state, table);
    if (lua_type(state, -1) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setglobal(state, table);
    }
    // Raw: "system" answers unknown keys through its metatable.
    lua_pushstring(state, name);
    lua_pushcfunction(state, f);
    // The table lies at -3, below the key and the function, and the raw set pops those two.
    lua_rawset(state, -3);
    lua_pop(state, 1);
}

}  // namespace

// Does nothing without a Lua state. Existing tables are extended in place, so their other entries
// survive.
void InitViewLua() {
    if (!L)
        return;
    addTo(L, "system", "skipText", skipText);
    addTo(L, "system", "pauseVideo", pauseVideo);
    addTo(L, "system", "resumeVideo", resumeVideo);
    addTo(L, "system", "skipVideo", skipVideo);
    addTo(L, "graphics", "setScrollPosition", setScrollPosition);
}
