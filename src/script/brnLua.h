// The engine's one Lua state and the entry points through which every other
// part of the engine runs Lua code. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxstring.h"

struct lua_State;
class TBrennacGame;
class TBrnObjRef;
class TArgument;

// The one Lua state; null before InitLua and after CloseLua.
extern lua_State* L;

// ---- the state and its globals ----
void InitLua(TBrennacGame* game, const wxString& settingsDir, const wxString& resourcesDir, const wxString& logDir);
void CloseLua();
// What a script's os.exit does beyond Lua's own: the program's orderly end
// with the status Lua takes from its arguments (closeState: its second
// argument, to close the state before the process ends). It returns only
// when it cannot end at once; the script then stops with an error and the
// program ends as soon as it can. Without it, os.exit is Lua's.
using TLuaExitHandler = void (*)(int status, bool closeState);
void SetLuaExitHandler(TLuaExitHandler handler);
TLuaExitHandler GetLuaExitHandler();
TBrennacGame* GetLuaGame();
int LuaPrint(lua_State* state);
void SetField(int fieldId);
void SetFields();
void SetTables();
void SetEnums();
void ExportEmptyObject();
void ExportGameObject();
void ExportDividingPoint();
void ExportDirs(const wxString& settingsDir, const wxString& resourcesDir, const wxString& logDir);
// Records every current global name as the engine's, and every table and
// function then reachable (from the globals, the registry and the metatables
// of Lua's basic types) as a value of the engine or of Lua's libraries.
void StoreNamesOfInternalGlobalVars();
bool IsInternalGlobalVar(const wxString& name);
// The same for a name in UTF-8, without converting it.
bool IsInternalGlobalVar(const std::string& utf8);
// The values the engine and Lua's libraries own: a savegame writes into
// none of them and a handler name from a savegame never selects one.
// ProtectLuaValue adds the value at index and all it reaches.
void ProtectLuaValue(lua_State* state, int index);
bool IsProtectedLuaValue(lua_State* state, int index);

// Loaders of package.preload.
int luaopen_socket(lua_State* state);
int luaopen_socket_ftp(lua_State* state);
int luaopen_socket_http(lua_State* state);
int luaopen_socket_smtp(lua_State* state);
int luaopen_socket_tp(lua_State* state);
int luaopen_socket_url(lua_State* state);
int luaopen_socket_headers(lua_State* state);
int luaopen_socket_ltn12(lua_State* state);
int luaopen_socket_mime(lua_State* state);
int luaopen_mobdebug(lua_State* state);

// ---- execution entry points ----
// Chunks are loaded as text only, except those of the game's own build
// (script objects named by their id text "(table,number)" and the game's
// conditions), which may be precompiled.
// Pushes the global table of that name, made and stored first when the
// global is no table.
void LuaPushGlobalTable(lua_State* state, const char* name);
bool LuaDoString(const std::string& text, const std::string& chunkName);
// A script's source as the game stores it (line breaks as "<br/>") turned
// into the text Lua runs.
std::string LuaSourceFromStored(const std::string& stored);
bool LuaDoString(const std::string& text);
void LuaDoStringWithReturn(const std::string& text, const std::string& chunkName);
// Runs the code keeping one result: true when that result is a boolean,
// which goes to result. A failed run is logged; the stack is left as found.
bool LuaDoStringReturnsBoolean(const char* code, const char* chunkName, bool& result);
bool LuaDoFile(const wxFileName& file);
bool LuaDoFile(const char* path);
bool LuaDoRef(int ref, int nargs);
bool LuaExecuteFunction(const std::string& name, std::vector<TArgument*>& inputs, std::vector<TArgument*>& outputs);
bool LuaExecuteFunction(int ref, std::vector<TArgument*>& inputs, std::vector<TArgument*>& outputs);
// LuaExecuteFunction that hands a failure's message back instead of logging
// it: hooks called every frame log a failing function once, not per call.
bool LuaExecuteFunctionQuietly(const std::string& name, std::vector<TArgument*>& inputs,
                               std::vector<TArgument*>& outputs, std::string& error);
bool LuaExecuteEventHandler(const std::string& name, const TBrnObjRef& object);
// LuaExecuteFunction for the game's registered handlers, called every frame or
// event: a failing handler is logged in full once, then quietly until it
// succeeds again (a savegame may name a function the game no longer has).
bool LuaExecuteHandler(const std::string& name, std::vector<TArgument*>& inputs, std::vector<TArgument*>& outputs);
extern "C" void LuaDoStringJS(const char* text);
