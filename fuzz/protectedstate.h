#pragma once
// What a savegame may never change: the Lua globals the engine and Lua's
// libraries defined and everything their tables reach. Take copies them
// flat (each table reached from those names, the globals table only under
// those names); Unchanged tells whether all of it is still as it was, and
// ends the run with a note of the first difference otherwise.

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "script/brnLua.h"

namespace fuzzprotected {

// The registry key of the copies: the globals' protected entries under
// "globals", and a copy of each reached table keyed by the table.
inline const char kKey = 0;

inline bool protectedName(lua_State* s, int key) {
    if (lua_type(s, key) != LUA_TSTRING)
        return false;
    size_t length = 0;
    const char* name = lua_tolstring(s, key, &length);
    return IsInternalGlobalVar(std::string(name, length));
}

inline void copyTable(lua_State* s, int table, int copies, int todo, lua_Integer& pending) {
    lua_newtable(s);
    const int copy = lua_gettop(s);
    lua_pushnil(s);
    while (lua_next(s, table) != 0) {
        lua_pushvalue(s, -2);
        lua_pushvalue(s, -2);
        lua_rawset(s, copy);
        for (int at : {-2, -1})
            if (lua_istable(s, at)) {
                lua_pushvalue(s, at);
                lua_rawseti(s, todo, ++pending);
            }
        lua_pop(s, 1);
    }
    if (lua_getmetatable(s, table)) {
        lua_pushliteral(s, "\x01metatable");
        lua_insert(s, -2);
        lua_rawset(s, copy);
        lua_getmetatable(s, table);
        lua_rawseti(s, todo, ++pending);
    }
    lua_pushvalue(s, table);
    lua_insert(s, -2);
    lua_rawset(s, copies);
}

inline void Take(lua_State* s) {
    lua_newtable(s);
    const int copies = lua_gettop(s);
    lua_newtable(s);
    const int todo = lua_gettop(s);
    lua_Integer pending = 0;
    lua_newtable(s);
    const int names = lua_gettop(s);
    lua_pushglobaltable(s);
    const int globals = lua_gettop(s);
    lua_pushnil(s);
    while (lua_next(s, globals) != 0) {
        if (protectedName(s, -2)) {
            lua_pushvalue(s, -2);
            lua_pushvalue(s, -2);
            lua_rawset(s, names);
            if (lua_istable(s, -1)) {
                lua_pushvalue(s, -1);
                lua_rawseti(s, todo, ++pending);
            }
        }
        lua_pop(s, 1);
    }
    while (pending > 0) {
        lua_rawgeti(s, todo, pending);
        lua_pushnil(s);
        lua_rawseti(s, todo, pending--);
        const int table = lua_gettop(s);
        lua_pushvalue(s, table);
        const bool done = lua_rawequal(s, table, globals) || lua_rawget(s, copies) != LUA_TNIL;
        lua_settop(s, table);
        if (!done)
            copyTable(s, table, copies, todo, pending);
        lua_settop(s, globals);
    }
    lua_pushliteral(s, "globals");
    lua_pushvalue(s, names);
    lua_rawset(s, copies);
    lua_pushvalue(s, copies);
    lua_rawsetp(s, LUA_REGISTRYINDEX, &kKey);
    lua_settop(s, copies - 1);
}

inline void differs(lua_State* s, int key, const char* what) {
    lua_pushvalue(s, key);
    const char* text = luaL_tolstring(s, -1, nullptr);
    std::fprintf(stderr, "protected Lua value changed: %s %s\n", what, text ? text : "?");
}

// Whether the table at index holds exactly what copy holds (raw).
inline bool sameAs(lua_State* s, int table, int copy, bool onlyProtected) {
    lua_pushnil(s);
    while (lua_next(s, copy) != 0) {
        if (lua_type(s, -2) == LUA_TSTRING && std::string(lua_tostring(s, -2)) == "\x01metatable") {
            const bool has = lua_getmetatable(s, table) != 0;
            if (!has || !lua_rawequal(s, -1, -2)) {
                differs(s, -3, "metatable of");
                return false;
            }
            lua_pop(s, 2);
            continue;
        }
        lua_pushvalue(s, -2);
        lua_rawget(s, table);
        if (!lua_rawequal(s, -1, -2)) {
            differs(s, -3, "entry");
            return false;
        }
        lua_pop(s, 2);
    }
    lua_pushnil(s);
    while (lua_next(s, table) != 0) {
        lua_pop(s, 1);
        if (onlyProtected && !protectedName(s, -1))
            continue;
        lua_pushvalue(s, -1);
        if (lua_rawget(s, copy) == LUA_TNIL) {
            differs(s, -2, "new entry");
            return false;
        }
        lua_pop(s, 1);
    }
    return true;
}

inline bool Unchanged(lua_State* s) {
    const int top = lua_gettop(s);
    if (lua_rawgetp(s, LUA_REGISTRYINDEX, &kKey) != LUA_TTABLE) {
        lua_settop(s, top);
        return true;
    }
    const int copies = lua_gettop(s);
    bool same = true;
    lua_pushnil(s);
    while (same && lua_next(s, copies) != 0) {
        if (lua_type(s, -2) == LUA_TSTRING) {
            lua_pushglobaltable(s);
            same = sameAs(s, lua_gettop(s), lua_gettop(s) - 1, true);
        } else {
            same = sameAs(s, lua_gettop(s) - 1, lua_gettop(s), false);
        }
        lua_settop(s, copies + 1);
    }
    lua_settop(s, top);
    return same;
}

}  // namespace fuzzprotected
