// Every script error that reaches the engine's error handler, with the call
// stack at that moment, for the graphical console's error list.
#pragma once

#include <string>
#include <vector>

struct lua_State;

struct ExceptionRecord {
    struct Call {
        std::string source;
        int line = -1;
        std::string name;
        std::vector<std::string> upvalues;  // "name value"
        std::vector<std::string> locals;    // "name value"
    };
    std::vector<Call> calls;  // innermost level first
    std::string message;
    std::string caller;
};

// Oldest first; at most 1001 records.
extern std::vector<ExceptionRecord> Exceptions;

// A record keeps this many stack levels (the innermost) and value texts up
// to this many bytes ("..." marks a cut).
constexpr size_t kExceptionMaxLevels = 256;
constexpr size_t kExceptionMaxValueText = 4096;

// Records the error on top of the stack of `state`; leaves the stack as it was.
void RecordLuaException(lua_State* state);
