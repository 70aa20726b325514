// The Lua globals of a savegame: the global table of the one Lua state is
// mapped onto objects of the run-time table ScriptVariables before the game
// state is written, and mapped back after a savegame was loaded. Each key
// becomes one object; nested tables become trees of objects.
#pragma once

#include <cstddef>

struct lua_State;
class TBList;
class TBrnObjRef;
class TBrennacGame;

// Both run inside a protected call: a raising metamethod or a key Lua
// refuses ends them with a log line (false), never a panic.
bool SaveGlobalScriptVariables(TBrennacGame& game);
// Functions come back only with withFunctions (a savegame this installation
// wrote) and only inside tables; every other function entry is dropped with
// a warning and never loaded.
bool LoadGlobalScriptVariables(TBrennacGame& game, bool withFunctions = false);

// Records the table at stack position index under parent (empty: top level).
void TraverseTable(int index, TBrnObjRef& parent, TBrennacGame& game);
// Writes the listed objects into the table at stack position index.
void TraverseList(const TBList& list, int index, TBrennacGame& game);
// The lua_dump writer: appends to the std::string behind buffer.
int writer(lua_State* state, const void* data, size_t size, void* buffer);

// Nesting levels below the global table that are recorded with their
// contents; a table at the next level is recorded empty, with a warning.
inline constexpr int kScriptVariableLevels = 9;
