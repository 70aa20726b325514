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
    // that reaches it within a fraction of a second, and one function a
    // input (the first byte picks it) keeps an input to one such call, or
    // a few for gmatch's steps.
    if (size < 2 || size > 256)
        return 0;
    static lua_State* L = [] {
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        luaopen_lutf8(s);
        lua_setglobal(s, "u");
        return s;
    }();
    static const char* const calls[] = {"find", "match", "gsub", "gmatch", "len", "sub", "upper", "reverse"};
    const std::string name = calls[data[0] % (sizeof calls / sizeof calls[0])];
    // The second byte splits the rest into the subject and the pattern.
    const size_t split = data[1] % (size - 1);
    const std::string subject(reinterpret_cast<const char*>(data) + 2, split);
    const std::string pattern(reinterpret_cast<const char*>(data) + 2 + split, size - 2 - split);
    lua_settop(L, 0);
    lua_getglobal(L, "u");
    lua_getfield(L, -1, name.c_str());
    lua_pushlstring(L, subject.data(), subject.size());
    if (name == "sub")
        lua_pushinteger(L, static_cast<lua_Integer>(pattern.size()) - 3);
    else
        lua_pushlstring(L, pattern.data(), pattern.size());
    if (name == "gsub")
        lua_pushliteral(L, "%0%%");
    if (lua_pcall(L, lua_gettop(L) - 2, 1, 0) == LUA_OK && name == "gmatch" && lua_type(L, -1) == LUA_TFUNCTION) {
        for (int i = 0; i < 8; ++i) {
            lua_pushvalue(L, -1);
            if (lua_pcall(L, 0, 1, 0) != LUA_OK || lua_isnil(L, -1))
                break;
            lua_pop(L, 1);
        }
    }
    lua_settop(L, 0);
    // What this input made goes now, not in a later input's collection: an
    // input whose allocations outlast it makes libFuzzer scan the heap for
    // leaks.
    lua_gc(L, LUA_GCCOLLECT);
    return 0;
}
