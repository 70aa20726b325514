// Doors from the game schema to the script layer, which is built later and
// above the data model. With nothing installed a call reports "no result".
#pragma once

struct TSchemaHooks {
    // Runs code (UTF-8) as a Lua chunk with the given name. True when the run
    // left a boolean result, which goes to result; false when loading or
    // running failed (the script layer logs that) or the result was missing
    // or of another type. The script layer leaves its stack as it found it.
    bool (*luaDoStringBoolean)(const char* code, const char* chunkName, bool& result) = nullptr;
};

// The installed hooks; the script layer fills the members it serves.
TSchemaHooks& brnSchemaHooks();

// Tolerates a missing hook (false: no boolean result).
bool LuaDoStringBoolean(const char* code, const char* chunkName, bool& result);
