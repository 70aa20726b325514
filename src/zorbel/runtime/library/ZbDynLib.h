#pragma once
// Shared libraries for scripts: only a file inside the game's folder, opened
// by its resolved absolute path, so no library search and no path out of the
// game can pick what gets loaded.

#include "base/wxdynlib.h"
#include "zorbel/zbStruct.h"

struct zb_DynLib : Struct {
    wxDynamicLibrary library;

    // A new library object (count 1), or null with a log line.
    static void* Load(const zb_string* path);
    // The symbol's address, null when absent.
    static void* GetSymbol(zb_DynLib* self, const zb_string* name);
    static void** Table();
};
