// links: brn_support
// The utf8 module's pattern functions over any subject and pattern: they
// either answer or raise a Lua error, never crash or read outside.
#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "support/lutf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A pattern that backtracks without end stops at the matcher's budget
    // of steps, which grows with the subject: short inputs keep each call
    // that reaches it within a fraction of a second.
    if (size < 1 || size > 256)
        return 0;
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        luaopen_lutf8(s);
        lua_setglobal(s, "u");
        return s;
    }();
    const size_t split = data[0] % size;
    const std::string subject(reinterpret_cast<const char*>(data) + 1, split > 0 ? split - 1 : 0);
    const std::string pattern(reinterpret_cast<const char*>(data) + (split > 0 ? split : 1),
                              size - (split > 0 ? split : 1));
    static const char* const calls[] = {"find", "match", "gsub", "gmatch", "len", "sub", "upper", "reverse"};
    for (const char* name : calls) {
        lua_settop(L, 0);
        lua_getglobal(L, "u");
        lua_getfield(L, -1, name);
        lua_pushlstring(L, subject.data(), subject.size());
        if (std::string(name) == "sub")
            lua_pushinteger(L, static_cast<lua_Integer>(pattern.size()) - 3);
        else
            lua_pushlstring(L, pattern.data(), pattern.size());
        if (std::string(name) == "gsub")
            lua_pushliteral(L, "%0%%");
        if (lua_pcall(L, lua_gettop(L) - 2, 1, 0) == LUA_OK && std::string(name) == "gmatch" &&
            lua_type(L, -1) == LUA_TFUNCTION) {
            for (int i = 0; i < 8; ++i) {
                lua_pushvalue(L, -1);
                if (lua_pcall(L, 0, 1, 0) != LUA_OK || lua_isnil(L, -1))
                    break;
                lua_pop(L, 1);
            }
        }
    }
    lua_settop(L, 0);
    return 0;
}
