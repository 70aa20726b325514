// Lua's file access in network-files mode: require, dofile, io.open,
// io.lines and io.close go through the engine's file layer, so scripts see
// the files the engine sees (served by the developer's machine). Engine
// files are handles of their own kind ("Brennac.EngineFile"), never C
// streams.
#pragma once

struct lua_State;

// Installs the searcher and the replacements on state; returns 0. Meant for
// network-files mode only (the caller checks loadFilesFromNet).
int init_console_fopen(lua_State* state);
