// The Lua side of the debugger: breakpoints, stepping, the hook, the pause
// loop that serves a stopped script, the per-frame poll and the value texts.
#pragma once

#include <string>
#include <vector>

#include "base/hashmap.h"
#include "base/wxstring.h"

struct lua_State;
struct lua_Debug;

struct DebugBreakpoint {
    int line = 0;
    std::string source;  // as Lua reports the chunk's source, compared byte for byte
};

extern std::vector<DebugBreakpoint> debugBreakpoints;
extern HashMap<int, std::vector<int>> debugBreakpointsHash;
extern std::string currentSource;
extern int debugCurLine;
extern bool debugStep, debugStepOver, debugStepReturn;
extern int debugStepDepth, debugStepLine;
extern const char* currentCaller;
extern int lastNetCheck;
extern bool profile, profileAreas, remoteConsole;

// At most this many breakpoints are kept; further ones are dropped with a log line.
constexpr size_t kMaxBreakpoints = 100000;

// The text console as the front end drives it ("CONS"). The developer
// console fills it; without one the messages only switch remoteConsole.
class TRemoteConsoleTarget {
public:
    virtual ~TRemoteConsoleTarget() = default;
    // message 1 is a key press.
    virtual bool HandleKeyEvent(int message, const wxString& text, int key, unsigned short mods) = 0;
    virtual void SetDiagActive(bool active) = 0;
    virtual void SetActive(bool active) = 0;
};
void SetRemoteConsoleTarget(TRemoteConsoleTarget* target);

// Fills the scripting core's debugger hooks (error stops, error records,
// script areas, engine caller names, the hook of each new Lua state).
void InstallDebuggerHooks();

// Breakpoints from an "LSET" / "LDEL" payload (pairs "source;line;").
void AddBreakpoints(const std::string& payload);
void RemoveBreakpoints(const std::string& payload);

void lua_debughookf(lua_State* state, lua_Debug* ar);
void lua_debughookpr(lua_State* state, lua_Debug* ar);
void LuaDebugNameSet(const char* name);

// Stops the script of `state` and serves the front end until it continues.
void debugTCPLoop(lua_State* state, lua_Debug* ar, const char* error);
// Serves the front end's messages while the game runs; never waits.
void mainloopTCPLoop();
// The poll the hook runs inside long scripts: console lines wait for the
// next frame's poll.
void mainloopTCPLoopInScript();

// The value text of the value at the top of the stack (left there). expand
// lists a table's entries.
wxString SerizalizeType(lua_State* state, int unused, bool expand);
std::string SerizalizeTypeUTF8(lua_State* state, bool expand);

// The "LSTA" payload for a stop of `state` (n: the number of stack levels).
std::string BuildStackListing(lua_State* state, lua_Debug* ar, const char* error, int& levels);
