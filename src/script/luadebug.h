// What the scripting core needs of the debugger and profiler. The debugger
// itself comes later: it fills the hooks; until then the error reporter only
// logs, and the profiler calls do nothing.
#pragma once

struct lua_State;
struct lua_Debug;

struct TLuaDebugHooks {
    // Reports an error stop of the thread `state` to a connected debugger
    // and serves it (message may be null).
    void (*debugTCPLoop)(lua_State* state, lua_Debug* ar, const char* message) = nullptr;
    // Records the error and the call stack for the console's script view.
    void (*recordLuaException)(lua_State* state) = nullptr;
    // The frame profiler's named areas (kind 2: Lua runs).
    void (*beginArea)(int kind, const char* name) = nullptr;
    void (*endArea)(int kind) = nullptr;
    void (*profileClean)() = nullptr;
    void (*debugName)(const char* name) = nullptr;
    // A new Lua state was made (its hook goes in) / the state is closing.
    void (*stateCreated)(lua_State* state) = nullptr;
    void (*stateClosing)(lua_State* state) = nullptr;
};

TLuaDebugHooks& brnLuaDebugHooks();

// The global "debugerror": takes the message on top of the stack, hands it to
// the debugger, records it, and logs it with a traceback at level Info.
// While set, errors reach the debugger but are not logged here: the caller
// reports them itself (hooks that may fail in every frame log once).
extern bool LuaDebugQuietErrors;
int lua_debugerror(lua_State* state);
void LuaDebugName(const char* name);
void profileClean();
void BeginLuaArea(const char* name);
void EndLuaArea();
