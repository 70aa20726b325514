/*
 * Passes Lua errors and profiling marks on to whatever hooks are installed, and a hook that is not
 * set is skipped. The error reporter hands the message on the stack to the debugger first, then
 * records it, and logs it last unless the quiet flag is set.
 */
#include "script/luadebug.h"

#include <lua.hpp>

#include "base/wxlog.h"

TLuaDebugHooks& brnLuaDebugHooks() {
    static TLuaDebugHooks hooks;
    return hooks;
}

bool LuaDebugQuietErrors = false;

int lua_debugerror(lua_State* state) {
    TLuaDebugHooks& hooks = brnLuaDebugHooks();
    const char* message = lua_tostring(state, -1);
    if (hooks.debugTCPLoop) {
        lua_Debug ar{};
        hooks.debugTCPLoop(state, &ar, message);
    }
    if (hooks.recordLuaException)
        hooks.recordLuaException(state);
    if (!LuaDebugQuietErrors && wxLog::loglevel >= wxLOG_Info) {
        wxLog::log(wxLOG_Info, L"%s", message ? message : "");
        const int top = lua_gettop(state);
        lua_getglobal(state, "debug");
        if (lua_istable(state, -1)) {
            lua_getfield(state, -1, "traceback");
            if (lua_pcall(state, 0, 1, 0) == LUA_OK && lua_isstring(state, -1))
                wxLog::log(wxLOG_Info, L"%s", lua_tostring(state, -1));
        }
        // Drops the debug table and whatever the call left, a traceback or its own error, so the
        // message is on top again.
        lua_settop(state, top);
    }
    return 0;
}

void LuaDebugName(const char* name) {
    if (brnLuaDebugHooks().debugName)
        brnLuaDebugHooks().debugName(name);
}

void profileClean() {
    if (brnLuaDebugHooks().profileClean)
        brnLuaDebugHooks().profileClean();
}

void BeginLuaArea(const char* name) {
    if (brnLuaDebugHooks().beginArea)
        brnLuaDebugHooks().beginArea(2, name);
}

void EndLuaArea() {
    if (brnLuaDebugHooks().endArea)
        brnLuaDebugHooks().endArea(2);
}
