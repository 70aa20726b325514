// The "utf8" Lua module scripts use: the standard functions counted in
// characters where scripts expect it, case mapping, and Lua patterns that
// match whole characters.
#pragma once

struct lua_State;

// Pushes the module table.
int luaopen_lutf8(lua_State* state);
