#pragma once

// What a savegame carries for a script function: the base64 text of the
// binary chunk lua_dump writes for a piece of code.

#include <lua.hpp>

#include <string>

#include "base/base64.h"
#include "player/savestate/scriptingutils.h"

namespace brntest {

inline std::string dumpedChunk(const char* code) {
    lua_State* s = luaL_newstate();
    std::string chunk;
    if (luaL_loadstring(s, code) == LUA_OK)
        lua_dump(s, writer, &chunk, 0);
    lua_close(s);
    return base64_encode(reinterpret_cast<const unsigned char*>(chunk.data()), static_cast<unsigned>(chunk.size()));
}

}  // namespace brntest
