// The "curl" Lua module: libcurl's easy interface (options, blocking
// transfers with Lua callbacks, information queries) and a multi interface
// that scripts drive from their main loop.
#pragma once

struct lua_State;

// Creates the metatables "curlT", "curlmT" and "Brennac.LCURL", sets the
// global curl and pushes the module table.
int luaopen_luacurl(lua_State* state);

// Loads libcurl and sets it up on first use; false (logged) when it cannot
// be loaded. Everything that calls libcurl asks this first.
bool BrnCurlReady();
