/*
 * Keeps the engine's single Lua state, L, from its setup through the running of script texts,
 * files and functions to its closing. InitLua opens the libraries, exports field ids, table names,
 * enums and objects as globals, and then records and protects what exists, which later tells
 * built-in names and values from a script's own. Code that runs scripts remembers a stack height,
 * calls through lua_pcall, often with debugfunc as message handler, logs a failure and brings the
 * stack back to a height its caller can rely on. Calls of Lua functions carry TArgument values in
 * through pushInput and out through fillOutput, while quietError decides whether a failure is
 * logged or handed to the caller.
 */
#include "script/brnLua.h"

#include <lua.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_set>

#include "base/hashmap.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "data/datahooks.h"
#include "data/xmlnames.h"
#include "script/argument.h"
#include "script/brennacobjectLua.h"
#include "script/command.h"
#include "script/commoncommands.h"
#include "script/luaconvert.h"
#include "script/luadebug.h"
#include "script/particlesLua.h"
#include "script/spriteLua.h"

extern "C" int luaopen_socket_core(lua_State* state);
extern "C" int luaopen_mime_core(lua_State* state);
const char* brnEmbeddedLuaText(const char* name, size_t* size);

// Null before InitLua and again once CloseLua has begun to tear the state down; the functions that
// run scripts test it first and fail without a state.
lua_State* L = nullptr;

namespace {

// The registered handlers whose last call failed (see LuaExecuteHandler).
std::set<std::string> g_failingHandlers;

// Set in InitLua before the exports that read it. It may be null: SetTables then exports nothing,
// and game and emptyObject are made from an empty reference.
TBrennacGame* luaGame = nullptr;

// Used as a set: the stored 1 carries no meaning, and IsInternalGlobalVar asks just whether the
// name is present.
StringHashMap<wxString, int>& BrennacGlobalVars() {
    static StringHashMap<wxString, int> names(1024);
    return names;
}

// The same names in UTF-8, as Lua hands them over: the savegame walks ask
// for every global.
std::unordered_set<std::string>& BrennacGlobalVarsUtf8() {
    static std::unordered_set<std::string> names(1024);
    return names;
}

// The registry key of the set of protected values (ProtectLuaValue).
const char kProtectedKey = 0;

// Pushes the set of protected values and returns its index, or pushes
// nothing and returns 0 when there is none and make is false. Its keys are
// weak: a value the engine dropped is no longer kept alive by it.
int pushProtectedSet(lua_State* state, bool make) {
    // The address of kProtectedKey is the key, so no string key in the registry can collide with
    // it. The call returns the type of what it pushed: a table stays on the stack for the caller
    // to drop, and anything else, nil at first, is popped at once.
    if (lua_rawgetp(state, LUA_REGISTRYINDEX, &kProtectedKey) == LUA_TTABLE)
        return lua_gettop(state);
    lua_pop(state, 1);
    if (!make)
        return 0;
    lua_newtable(state);
    // This second table becomes the metatable of the first; its __mode of "k" is what makes the
    // keys weak.
    lua_newtable(state);
    lua_pushliteral(state, "k");
    lua_setfield(state, -2, "__mode");
    lua_setmetatable(state, -2);
    // lua_rawsetp pops the value it stores, so a copy is stored and the set itself stays on the
    // stack for the caller.
    lua_pushvalue(state, -1);
    lua_rawsetp(state, LUA_REGISTRYINDEX, &kProtectedKey);
    return lua_gettop(state);
}

// A package.preload loader of the engine's (its first upvalue): the module
// it gives is library code, protected as the libraries opened at start are.
int protectingLoader(lua_State* state) {
    const int nargs = lua_gettop(state);
    lua_pushvalue(state, lua_upvalueindex(1));
    // lua_call wants the function below its arguments: a stack of a, b becomes loader, a, b.
    lua_insert(state, 1);
    lua_call(state, nargs, 1);
    // Reached only when the loader succeeds, since its error passes straight through lua_call to
    // require. A module result that is no table, function or userdata is left alone by the walk.
    ProtectLuaValue(state, -1);
    return 1;
}

// Runs a module text under its chunk name with the arguments require passed.
int runModuleText(lua_State* state, const char* file, const char* chunkName) {
    const int nargs = lua_gettop(state);
    size_t size = 0;
    const char* text = brnEmbeddedLuaText(file, &size);
    if (!text)
        return luaL_error(state, "module text %s is missing", file);
    // On failure the message is already on top of the stack, where lua_error takes it from, so
    // require reports the syntax error itself.
    if (luaL_loadbufferx(state, text, size, chunkName, "t") != LUA_OK)
        return lua_error(state);
    // The loaded chunk moves below the arguments, which the module text then sees as its varargs.
    lua_insert(state, 1);
    lua_call(state, nargs, 1);
    return 1;
}

// Texts that come with the game's own build may be precompiled: those of
// its scripts, plug-ins, action parts and conditions, under the names that
// say where they stand (IsGameChunkName). Everything else is text only.
const char* chunkMode(const std::string& chunkName) { return IsGameChunkName(chunkName) ? "bt" : "t"; }

void logError(const wchar_t* format, const char* a) { BRN_LOG(wxLOG_Error, format, a); }

void logError2(const wchar_t* format, const char* a, const char* b) { BRN_LOG(wxLOG_Error, format, a, b); }

// lua_tostring gives null for an error value that is neither string nor number, such as a table,
// and the log then shows an empty text. The pointer belongs to the Lua value, so callers use or
// copy it before they pop that value.
const char* messageAt(int index) {
    const char* m = lua_tostring(L, index);
    return m ? m : "";
}

// Expects the error message on top of the stack and leaves it there; dropping it is up to the
// caller.
void logStringFailure(const std::string& text) {
    logError(L"Failed to run string in Lua: %s", messageAt(-1));
    logError(L"String content: %s", text.c_str());
}

// The sprite reader of the data model: a sprite text is a chunk that returns
// the sprite table.
bool spriteFromLua(const std::string& chunk, TSprite& sprite) {
    if (!L)
        return false;
    // The height is kept so that one lua_settop at the end drops whatever was left, be it the
    // sprite table or an error message. A failure is not logged here; the caller learns of it from
    // the result.
    const int top = lua_gettop(L);
    bool ok = false;
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "=sprite", "t") == LUA_OK && lua_pcall(L, 0, 1, 0) == LUA_OK &&
        lua_istable(L, -1)) {
        // The conversion works on a copy, so a table that fails to convert leaves the caller's
        // sprite untouched. Of a good one just path, position and pause are taken over.
        TSprite read(sprite);
        if (ConvertFromLua(read, lua_gettop(L))) {
            sprite.SetPath(read.GetPathHolder());
            sprite.SetPosition(read.GetPosition());
            sprite.SetPause(read.GetPause());
            ok = true;
        }
    }
    lua_settop(L, top);
    return ok;
}

// One global constant for scripts, set by SetEnums.
struct EnumValue {
    const char* name;
    int value;
};

// The numbering starts anew for each group, so 0 is eNoAnim as well as eFadeNo, and a number has
// meaning only together with the setting it belongs to. The order of the rows does not matter,
// because each row carries its own number. The modifiers without a side are the two sides
// combined: 64 + 128 gives 192 for eKeyModCtrl, and 256 + 512 gives 768 for eKeyModAlt.
const EnumValue kEnums[] = {
    {"eExecutionTypeRightMouseClick", 0},
    {"eExecutionTypeMouseEntersArea", 1},
    {"eExecutionTypeMouseLeavesArea", 2},
    {"eExecutionTypeFixtureDropped", 3},
    {"eExecutionTypeCalledByOtherAction", 5},
    {"eExecutionTypeActionCommand", 6},
    {"eExecutionTypeLeftMouseClickIm", 7},
    {"eExecutionTypeLeftMouseDblClick", 12},
    {"eExecutionTypeLeftMouseDblClickIm", 13},
    {"eExecutionTypeLeftMouseHold", 14},
    {"eExecutionTypeLeftMouseHoldIm", 15},
    {"eExecutionTypeRightMouseClickIm", 16},
    {"eExecutionTypeActionCommandIm", 17},
    {"eExecutionTypeCommandMouseClickIm", 18},
    {"eExecutionTypeCombinedCommandMouseClickIm", 19},
    {"eExecutionTypeFixtureDroppedIm", 20},
    {"eExecutionTypeActionCommandBoth", 21},
    {"eExecutionTypeActionCommandImBoth", 22},
    {"eExecutionTypeActionCommandOther", 23},
    {"eExecutionTypeActionCommandImOther", 24},
    {"eExecutionTypeFixtureDroppedBoth", 25},
    {"eExecutionTypeFixtureDroppedImBoth", 26},
    {"eExecutionTypeFixtureDroppedOther", 27},
    {"eExecutionTypeFixtureDroppedImOther", 28},
    {"eAtBeginningOfScene", 31},
    {"eAtEndOfScene", 32},
    {"eReplayNormal", 0},
    {"eReplayReverse", 1},
    {"eReplayRandom", 2},
    {"eButtonNormal", 0},
    {"eButtonCombined", 1},
    {"eButtonGive", 2},
    {"eButtonPlaceholder", 0},
    {"eButtonScrollUp", 1},
    {"eButtonScrollDown", 2},
    {"eButtonCommand", 3},
    {"eButtonActionArea", 4},
    {"eButtonCommandGroup", 5},
    {"eButtonCommandInGroup", 6},
    {"eUseOnAll", 0},
    {"eUseOnCharacters", 1},
    {"eUseOnObjects", 2},
    {"eNoAnim", 0},
    {"eWalkAnim", 1},
    {"eTalkAnim", 2},
    {"eStandingAnim", 3},
    {"eCharacterAnim", 4},
    {"eRandomAnim", 5},
    {"eTurningAnimation", 6},
    {"eDialogReturnToSame", 0},
    {"eDialogReturnToUpper", 1},
    {"eDialogReturnToEnd", 2},
    {"eLinearInterpolation", 0},
    {"eNearestNeighborInterpolation", 1},
    {"eTriLinearInterpolation", 2},
    {"eMainContainer", 0},
    {"eSingleContainer", 1},
    {"eMultipleContainers", 2},
    {"eSetStdCommandAlways", 0},
    {"eSetStdCommandNever", 1},
    {"eSetStdCommandOnSuccess", 2},
    {"eMouseActionBehaviourDoNotSendCharacter", 0},
    {"eMouseActionBehaviourSendCharacterToCursor", 1},
    {"eMouseActionBehaviourSendCharacterToObjects", 2},
    {"eTextAndSpeechOutput", 0},
    {"eOnlySpeechOutput", 1},
    {"eOnlyTextOutput", 2},
    {"eDrawNoActionText", 0},
    {"eDrawActionTextAtCurrentPos", 1},
    {"eDrawActionTextAtRect", 2},
    {"eDisableInteractionNever", 0},
    {"eDisableInteractionCharacterAnim", 1},
    {"eDisableInteractionAlways", 2},
    {"eShaderExcludeNothing", 0},
    {"eShaderExcludeInterfaces", 1},
    {"eShaderExcludeTextsAndCursor", 2},
    {"eShaderExcludeCursor", 3},
    {"eFadeNo", 0},
    {"eFadeIn", 1},
    {"eFadeOut", 2},
    {"eFadeInAndOut", 3},
    {"eFadeToNew", 4},
    {"eShiftLeft", 5},
    {"eShiftRight", 6},
    {"eShiftDown", 10},
    {"eShiftUp", 9},
    {"eTunnelEffect", 7},
    {"eTunnelEffectFadeOut", 11},
    {"eTunnelEffectFadeIn", 12},
    {"eFadeKeep", 13},
    {"eFadeShader", 8},
    {"eInterfaceDisplacementTop", 0},
    {"eInterfaceDisplacementBottom", 1},
    {"eInterfaceDisplacementLeft", 2},
    {"eInterfaceDisplacementRight", 3},
    {"eInterfaceDisplacementAbsolute", 4},
    {"eInterfaceDisplacementRelative", 5},
    {"eScriptTypeExecution", 0},
    {"eScriptTypeDefinition", 1},
    {"eAlignLeft", 0},
    {"eAlignRight", 1},
    {"eAlignCentered", 2},
    {"eAlignLeftWithCenterPos", 3},
    {"eAlignRightWithCenterPos", 4},
    {"eAlignCenteredWithLeftPos", 5},
    {"eMusicVolume", 0},
    {"eSoundVolume", 1},
    {"eSpeechVolume", 2},
    {"eMovieVolume", 3},
    {"eGlobalVolume", 4},
    {"eEvtMouseMove", 1},
    {"eEvtMouseLeftButtonDoubleClick", 2},
    {"eEvtMouseLeftButtonDown", 3},
    {"eEvtMouseLeftButtonUp", 4},
    {"eEvtMouseLeftButtonHold", 5},
    {"eEvtMouseLeftButtonHolding", 6},
    {"eEvtMouseRightButtonDoubleClick", 7},
    {"eEvtMouseRightButtonDown", 8},
    {"eEvtMouseRightButtonUp", 9},
    {"eEvtMouseMiddleButtonDown", 10},
    {"eEvtMouseMiddleButtonUp", 11},
    {"eEvtMouseWheelUp", 12},
    {"eEvtMouseWheelDown", 13},
    {"eEvtMultiGesture", 14},
    {"eEvtDollarGesture", 15},
    {"eEvtTouchDown", 16},
    {"eEvtTouchUp", 17},
    {"eEvtTouchMove", 18},
    {"eEvtKeyUp", 2},
    {"eEvtKeyDown", 1},
    {"eEvtKeyTextInput", 3},
    {"eEvtControllerKeyUp", 5},
    {"eEvtControllerKeyDown", 4},
    {"eEvtControllerAxis", 6},
    {"eMsgControllerConnected", 7},
    {"eMsgControllerDisconnected", 8},
    {"eMsgControllerRemapped", 9},
    {"eKeyModLShift", 1},
    {"eKeyModRShift", 2},
    {"eKeyModLCtrl", 64},
    {"eKeyModRCtrl", 128},
    {"eKeyModLAlt", 256},
    {"eKeyModRAlt", 512},
    {"eKeyModLGui", 1024},
    {"eKeyModRGui", 2048},
    {"eKeyModNum", 4096},
    {"eKeyModCaps", 8192},
    {"eKeyModMode", 16384},
    {"eKeyModCtrl", 192},
    {"eKeyModShift", 3},
    {"eKeyModAlt", 768},
    {"eKeyModGui", 3072},
    {"eKeyReturn", 13},
    {"eKeyEscape", 27},
    {"eKeyBackspace", 8},
    {"eKeyTab", 9},
    {"eKeySpace", 32},
};

// Pushes debugfunc and returns its index.
int pushHandler() {
    // The global is read anew for every call, so a debugfunc that has been replaced takes effect
    // at once. lua_pcall needs the returned index to stay valid, so the handler has to lie below
    // the function and its arguments, and the caller removes it afterwards.
    lua_getglobal(L, "debugfunc");
    return lua_gettop(L);
}

// Null means that os.exit ends the process directly.
TLuaExitHandler luaExitHandler = nullptr;

// os.exit as Lua's: the status from a boolean or an integer (success by
// default), the state closed first when the second argument is true; with a
// handler, the program's own end comes before the process ends.
int LuaExit(lua_State* state) {
    // An absent or nil status means success, and a value that is neither boolean nor convertible
    // to an integer raises the usual argument error before anything ends.
    int status = EXIT_SUCCESS;
    if (lua_isboolean(state, 1))
        status = lua_toboolean(state, 1) ? EXIT_SUCCESS : EXIT_FAILURE;
    else
        status = static_cast<int>(luaL_optinteger(state, 1, EXIT_SUCCESS));
    const bool closeState = lua_toboolean(state, 2);
    if (luaExitHandler) {
        // A handler is expected to return. The error raised next does not return: it unwinds the
        // running script to the nearest protected call, so no further statement of the script
        // follows its os.exit.
        luaExitHandler(status, closeState);
        return luaL_error(state, "os.exit(%d): the program ends once this script has stopped", status);
    }
    if (closeState)
        lua_close(state);
    std::exit(status);
}

}  // namespace

void SetLuaExitHandler(TLuaExitHandler handler) { luaExitHandler = handler; }
TLuaExitHandler GetLuaExitHandler() { return luaExitHandler; }

TBrennacGame* GetLuaGame() { return luaGame; }

// Replaces the print of the base library and writes one log entry per call: the arguments run
// through tostring and joined by tabs, so print(1, nil) logs 1, a tab and nil.
int LuaPrint(lua_State* state) {
    const int n = lua_gettop(state);
    luaL_Buffer b;
    lua_getglobal(state, "tostring");
    luaL_buffinit(state, &b);
    for (int i = 1; i <= n; ++i) {
        // The buffer may keep a value of its own on the stack between additions, so tostring is
        // reached by its fixed slot n + 1 and not counted from the top.
        lua_pushvalue(state, n + 1);
        lua_pushvalue(state, i);
        lua_call(state, 1, 1);
        if (!lua_isstring(state, -1))
            return luaL_error(state, "'tostring' must return a string to 'print'");
        if (i > 1)
            luaL_addchar(&b, '\t');
        // Takes the string off the stack as it adds it, which leaves the buffer's own slot on top
        // as the buffer functions require.
        luaL_addvalue(&b);
    }
    luaL_pushresult(&b);
    BRN_LOG(wxLOG_Info, L"%s", lua_tostring(state, -1));
    return 0;
}

// The first name selects the embedded text, the second is the chunk name that appears in error
// messages. They differ where a module is stored outside the socket directory, as ltn12 and mime
// are.
int luaopen_socket(lua_State* s) { return runModuleText(s, "socket", "socket.lua"); }
int luaopen_socket_ftp(lua_State* s) { return runModuleText(s, "socket/ftp", "socket/ftp.lua"); }
int luaopen_socket_http(lua_State* s) { return runModuleText(s, "socket/http", "socket/http.lua"); }
int luaopen_socket_smtp(lua_State* s) { return runModuleText(s, "socket/smtp", "socket/smtp.lua"); }
int luaopen_socket_tp(lua_State* s) { return runModuleText(s, "socket/tp", "socket/tp.lua"); }
int luaopen_socket_url(lua_State* s) { return runModuleText(s, "socket/url", "socket/url.lua"); }
int luaopen_socket_headers(lua_State* s) { return runModuleText(s, "socket/headers", "socket/headers.lua"); }
int luaopen_socket_ltn12(lua_State* s) { return runModuleText(s, "ltn12", "socket/ltn12.lua"); }
int luaopen_socket_mime(lua_State* s) { return runModuleText(s, "mime", "socket/mime.lua"); }

int luaopen_mobdebug(lua_State* s) {
    // The debugger module is not part of this build: a placeholder that does
    // not load, so that require fails.
    static const char placeholder[7] = {0, 0, 0, 0, 0, 0, 0};
    if (luaL_loadbufferx(s, placeholder, sizeof placeholder, "mobdebug.lua", "t") != LUA_OK)
        return lua_error(s);
    return 0;
}

// Exports a field id under the letter B followed by its XML name. The value is pushed as a float,
// which equals the integer of the same value both in comparisons and as a table key.
void SetField(int fieldId) {
    lua_pushnumber(L, static_cast<lua_Number>(fieldId));
    std::string name = "B";
    name += TXMLNames::GetStringUtf8(fieldId);
    lua_setglobal(L, name.c_str());
}

void SetFields() {
    // Both ends are included, which makes 851 ids.
    for (int id = 101; id <= 951; ++id)
        SetField(id);
}

void SetTables() {
    if (!luaGame)
        return;
    // Starts at -1, so that value gets a named global too, and eComponents itself is included.
    for (int id = -1; id <= eComponents; ++id) {
        lua_pushinteger(L, id);
        lua_setglobal(L, luaGame->GetBrnTableName(id, true).c_str());
    }
}

void SetEnums() {
    for (const EnumValue& e : kEnums) {
        lua_pushnumber(L, e.value);
        lua_setglobal(L, e.name);
    }
    static const char* const families[] = {"Back", "Bounce", "Circ",  "Cubic", "Elastic", "Linear",
                                           "None", "Quad",   "Quart", "Quint", "Sine"};
    static const char* const variants[] = {"In", "Out", "InOut"};
    for (int f = 0; f < 11; ++f)
        for (int v = 0; v < 3; ++v) {
            // The number follows from the positions in the two lists: easeCubicOut is 3 * 3 + 1 =
            // 10, and the range runs from easeBackIn at 0 to easeSineInOut at 32. Reordering
            // either list would change the numbers behind the names.
            lua_pushnumber(L, f * 3 + v);
            lua_setglobal(L, (std::string("ease") + families[f] + variants[v]).c_str());
        }
}

void ExportEmptyObject() {
    // ConvertToLua leaves the value on top of the stack, from where lua_setglobal takes it; the
    // next two exports work the same way.
    ConvertToLua(luaGame ? luaGame->GetEmptyObject() : TBrnObjRef());
    lua_setglobal(L, "emptyObject");
}

void ExportGameObject() {
    ConvertToLua(luaGame ? luaGame->GetGame() : TBrnObjRef());
    lua_setglobal(L, "game");
}

void ExportDividingPoint() {
    ConvertToLua(wxPoint(-10000, -10000));
    lua_setglobal(L, "DIVIDING_POINT");
}

// An empty directory sets no global, so a script reads nil for it and not an empty string.
void ExportDirs(const wxString& settingsDir, const wxString& resourcesDir, const wxString&) {
    if (!settingsDir.IsEmpty()) {
        lua_pushstring(L, settingsDir.mb_str().c_str());
        lua_setglobal(L, "localAppDir");
    }
    if (!resourcesDir.IsEmpty()) {
        lua_pushstring(L, resourcesDir.mb_str().c_str());
        lua_setglobal(L, "localResourcesDir");
    }
}

// Takes stock of the state as it stands: global names go into the two name sets, reachable values
// into the protected set. It has to run after the engine's own exports, since whatever is added
// later counts as the script's.
void StoreNamesOfInternalGlobalVars() {
    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        // Just string keys are converted. lua_tolstring would turn a number key into a string in
        // place, and lua_next could then not continue from it.
        if (lua_type(L, -2) == LUA_TSTRING) {
            size_t length = 0;
            const char* name = lua_tolstring(L, -2, &length);
            // emplace reports whether the name is new, so the wide set is touched just for names
            // it does not hold yet and both sets keep the same names.
            if (BrennacGlobalVarsUtf8().emplace(name, length).second)
                BrennacGlobalVars().put(wxString(name), 1);
        }
        // Drops the value and keeps the key, from which lua_next goes on.
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    // The registry holds the globals, the loaded modules and the bindings'
    // metatables; the basic types' metatables (the strings' one leads to
    // the string library) are reached from no table.
    ProtectLuaValue(L, LUA_REGISTRYINDEX);
    // One sample each of nil, boolean, number, string, function and thread. Values of these types
    // share one metatable per type, so a single sample is enough to reach it.
    lua_pushnil(L);
    lua_pushboolean(L, 0);
    lua_pushinteger(L, 0);
    lua_pushliteral(L, "");
    lua_pushcfunction(L, LuaPrint);
    lua_pushthread(L);
    const int last = lua_gettop(L);
    // With last at 6 the samples lie at 1 to 6. lua_getmetatable pushes nothing when there is no
    // metatable, and what it does push is popped again, so the indexes stay right during the loop.
    for (int i = last - 5; i <= last; ++i)
        if (lua_getmetatable(L, i)) {
            ProtectLuaValue(L, -1);
            lua_pop(L, 1);
        }
    lua_settop(L, last - 6);
}

// Marks the value and what can be reached from it through table keys, table values and the
// metatables of tables and userdata. The upvalues of functions are not followed. Three helpers lie
// on the stack during the walk: the weak set that lasts, the list of values still to visit, and
// the values visited in this walk.
void ProtectLuaValue(lua_State* state, int index) {
    // The pushes below would shift a relative index. A pseudo-index such as LUA_REGISTRYINDEX
    // comes back unchanged.
    index = lua_absindex(state, index);
    luaL_checkstack(state, 8, "protected values");
    const int set = pushProtectedSet(state, true);
    // The values still to visit, as a Lua array: the walk needs no C stack
    // however deep the tables go. Values protected before are walked again:
    // a library's table may have grown since (a module adds its functions
    // to the table of the C module it loaded first).
    lua_newtable(state);
    const int todo = lua_gettop(state);
    lua_newtable(state);
    const int visited = lua_gettop(state);
    lua_Integer pending = 0;
    lua_pushvalue(state, index);
    lua_rawseti(state, todo, ++pending);
    while (pending > 0) {
        // The list is used as a stack with pending as its height: the last entry is taken out and
        // its slot set to nil, so the next push can reuse it.
        lua_rawgeti(state, todo, pending);
        lua_pushnil(state);
        lua_rawseti(state, todo, pending--);
        const int value = lua_gettop(state);
        const int type = lua_type(state, value);
        // The set itself hangs in the registry and is met when that is walked. Leaving it out
        // keeps it from becoming its own key and its contents from being walked through it.
        if ((type == LUA_TTABLE || type == LUA_TFUNCTION || type == LUA_TUSERDATA) &&
            !lua_rawequal(state, value, set)) {
            lua_pushvalue(state, value);
            // Stops cycles: the table of globals holds itself as _G and is still expanded just
            // once. The lasting set cannot serve for this test, because values it already holds
            // have to be walked again.
            const bool seen = lua_rawget(state, visited) != LUA_TNIL;
            lua_pop(state, 1);
            if (!seen) {
                lua_pushvalue(state, value);
                lua_pushboolean(state, 1);
                lua_rawset(state, visited);
                lua_pushvalue(state, value);
                lua_pushboolean(state, 1);
                lua_rawset(state, set);
                if (type == LUA_TTABLE) {
                    lua_pushnil(state);
                    // lua_next reads the table without calling metamethods and needs it to stay
                    // unchanged meanwhile; the body writes to the list of pending values alone.
                    while (lua_next(state, value) != 0) {
                        // The key lies at -2 and the value at -1, and both may lead further. Each
                        // push is taken off again by lua_rawseti, so the offsets still fit in the
                        // second round.
                        for (int at : {-2, -1}) {
                            const int t = lua_type(state, at);
                            if (t == LUA_TTABLE || t == LUA_TFUNCTION || t == LUA_TUSERDATA) {
                                lua_pushvalue(state, at);
                                lua_rawseti(state, todo, ++pending);
                            }
                        }
                        lua_pop(state, 1);
                    }
                }
                // Functions are left out because they share one metatable, which
                // StoreNamesOfInternalGlobalVars covers with its sample. The metatable pushed by
                // the test is popped by lua_rawseti.
                if (type != LUA_TFUNCTION && lua_getmetatable(state, value))
                    lua_rawseti(state, todo, ++pending);
            }
        }
        lua_settop(state, visited);
    }
    // The set was pushed first, so this drops it together with the two working tables and leaves
    // the stack as it was found.
    lua_settop(state, set - 1);
}

// Values of other types, strings and numbers among them, are never protected. Asking does not
// create the set: where none exists yet the answer is false and nothing is left on the stack.
bool IsProtectedLuaValue(lua_State* state, int index) {
    const int type = lua_type(state, index);
    if (type != LUA_TTABLE && type != LUA_TFUNCTION && type != LUA_TUSERDATA)
        return false;
    index = lua_absindex(state, index);
    luaL_checkstack(state, 2, "protected values");
    const int set = pushProtectedSet(state, false);
    bool found = false;
    if (set) {
        lua_pushvalue(state, index);
        found = lua_rawget(state, set) != LUA_TNIL;
        // Drops the looked-up value and the set below it.
        lua_pop(state, 2);
    }
    return found;
}

bool IsInternalGlobalVar(const wxString& name) { return BrennacGlobalVars().find(name) != BrennacGlobalVars().end(); }

bool IsInternalGlobalVar(const std::string& utf8) { return BrennacGlobalVarsUtf8().count(utf8) != 0; }

// The order of the steps matters: the game pointer comes before the exports that read it, and the
// inventory of names and values after the last export. The debugger hook comes at the end, when
// the state is complete.
void InitLua(TBrennacGame* game, const wxString& settingsDir, const wxString& resourcesDir, const wxString& logDir) {
    // A second call replaces the state. CloseLua also removes the commands, cached references and
    // failure marks that belong to the old one.
    if (L)
        CloseLua();
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_register(L, "print", LuaPrint);
    lua_getglobal(L, "os");
    lua_pushcfunction(L, LuaExit);
    lua_setfield(L, -2, "exit");
    lua_pop(L, 1);

    lua_getglobal(L, "package");
    lua_getfield(L, -1, "preload");
    const luaL_Reg preload[] = {
        {"socket.core", luaopen_socket_core},
        {"mime.core", luaopen_mime_core},
        {"socket", luaopen_socket},
        {"socket.ftp", luaopen_socket_ftp},
        {"socket.http", luaopen_socket_http},
        {"socket.smtp", luaopen_socket_smtp},
        {"socket.tp", luaopen_socket_tp},
        {"socket.url", luaopen_socket_url},
        // socket.http of this LuaSocket needs its header table.
        {"socket.headers", luaopen_socket_headers},
        {"ltn12", luaopen_socket_ltn12},
        {"mime", luaopen_socket_mime},
        {"mobdebug", luaopen_mobdebug},
    };
    for (const luaL_Reg& r : preload) {
        lua_pushcfunction(L, r.func);
        // Takes the opener off the stack as the wrapper's upvalue. Nothing is loaded yet: the
        // opener runs on the first require of its name, and its result is then protected as well.
        lua_pushcclosure(L, protectingLoader, 1);
        lua_setfield(L, -2, r.name);
    }
    lua_pop(L, 2);

    luaGame = game;
    luaopen_BrennacObject(L);
    luaopen_Sprite(L);
    luaopen_Particles(L);
    SetFields();
    SetTables();
    SetEnums();
    ExportEmptyObject();
    ExportGameObject();
    ExportDividingPoint();
    ExportDirs(settingsDir, resourcesDir, logDir);

    lua_register(L, "debugerror", lua_debugerror);
    // The handler hands the error back, so that callers can log it.
    if (luaL_loadstring(L, "function debugfunc(err) debugerror(err) return err end") == LUA_OK)
        lua_pcall(L, 0, LUA_MULTRET, 0);
    // Clears whatever the openers and the chunk above left behind, an error message included, so
    // that the state starts with an empty stack.
    lua_settop(L, 0);
    SetSpriteLuaReader(spriteFromLua);
    InitCommonCommands();
    StoreNamesOfInternalGlobalVars();
    if (brnLuaDebugHooks().stateCreated)
        brnLuaDebugHooks().stateCreated(L);
}

// Does nothing without a state, so it can be called repeatedly. What refers to the state is
// released while it still exists, and the hook runs first, when nothing has been taken down yet.
void CloseLua() {
    if (!L)
        return;
    if (brnLuaDebugHooks().stateClosing)
        brnLuaDebugHooks().stateClosing(L);
    SetSpriteLuaReader(nullptr);
    // The syntaxes belong to this state's command globals.
    UnregisterCommands();
    // The last result may hold an object of the game that is closing.
    TCommand::Result.Clear();
    UnrefLuaFieldsCache(TId(), -1);
    // The marks speak of functions in this state; under a new one the first failure of a handler
    // is to be logged again.
    g_failingHandlers.clear();
    // lua_close runs finalizers. With L already null, functions that test it find no state instead
    // of one that is half closed.
    lua_State* closing = L;
    L = nullptr;
    lua_close(closing);
    // Runs after the finalizers that lua_close called, when the cache may have been touched once
    // more.
    UnrefLuaFieldsCache(TId(), -1);
}

// ---------------------------------------------------------------------------
// execution entry points

std::string LuaSourceFromStored(const std::string& stored) {
    static constexpr std::string_view kBreak = "<br/>";
    std::string text;
    // A mark of five characters becomes one, so the result is at most as long as the input and
    // this reservation is enough.
    text.reserve(stored.size());
    size_t from = 0;
    for (size_t at = stored.find(kBreak); at != std::string::npos; at = stored.find(kBreak, from)) {
        text.append(stored, from, at - from);
        text += '\n';
        from = at + kBreak.size();
    }
    text.append(stored, from, std::string::npos);
    return text;
}

// The two forms differ in what they leave and what they report. Without a chunk name the results
// stay on the stack, and an error while running gives false. With a chunk name results are
// dropped, and false means just that the text did not compile: a named text that raises an error
// is logged and still gives true.
bool LuaDoString(const std::string& text, const std::string& chunkName) {
    if (!L)
        return false;
    if (chunkName.empty()) {
        // Sprite texts and the like: text only, results stay on the stack.
        bool ok = luaL_loadbufferx(L, text.c_str(), std::strlen(text.c_str()), text.c_str(), "t") == LUA_OK &&
                  lua_pcall(L, 0, LUA_MULTRET, 0) == LUA_OK;
        if (!ok) {
            logStringFailure(text);
            lua_pop(L, 1);
        }
        profileClean();
        return ok;
    }
    BeginLuaArea(chunkName.c_str());
    const int h = pushHandler();
    // With a chunk name only a text that does not load fails: an error while
    // it runs is the script's, logged here and reported by the handler.
    const bool loaded =
        luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), chunkMode(chunkName)) == LUA_OK;
    // If the text did not load, the second test is skipped. Either way the message is on top,
    // where logStringFailure reads it.
    if (!loaded || lua_pcall(L, 0, 0, h) != LUA_OK)
        logStringFailure(text);
    // Removes the handler and, after a failure, the message above it.
    lua_settop(L, h - 1);
    EndLuaArea();
    profileClean();
    return loaded;
}

// Leaves the global table of that name on the stack. Any other value found there, nil or not, is
// replaced by a new empty table.
void LuaPushGlobalTable(lua_State* state, const char* name) {
    lua_getglobal(state, name);
    if (lua_type(state, -1) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_newtable(state);
        // lua_setglobal pops the copy, so the table itself remains for the caller.
        lua_pushvalue(state, -1);
        lua_setglobal(state, name);
    }
}

// Differs from the form with an empty chunk name in running under debugfunc, so an error also
// passes through that handler. The results stay on the stack here too.
bool LuaDoString(const std::string& text) {
    if (!L)
        return false;
    const int h = pushHandler();
    BeginLuaArea("");
    bool ok = luaL_loadbufferx(L, text.c_str(), std::strlen(text.c_str()), text.c_str(), "t") == LUA_OK &&
              lua_pcall(L, 0, LUA_MULTRET, h) == LUA_OK;
    if (!ok) {
        logStringFailure(text);
        // Cuts back to the handler, which is then removed in common with the successful case;
        // there the results move down by one and begin where the handler was.
        lua_settop(L, h);
    }
    lua_remove(L, h);
    profileClean();
    EndLuaArea();
    return ok;
}

// Leaves exactly one value on the stack when the text ran, nil if it returned nothing, and no
// value when it failed. Callers tell the two apart by comparing stack heights.
void LuaDoStringWithReturn(const std::string& text, const std::string& chunkName) {
    if (!L)
        return;
    BeginLuaArea(chunkName.c_str());
    const int h = pushHandler();
    if (luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), chunkMode(chunkName)) != LUA_OK) {
        logStringFailure(text);
        lua_settop(L, h - 1);
        profileClean();
        EndLuaArea();
        return;
    }
    const bool ok = lua_pcall(L, 0, 1, h) == LUA_OK;
    if (!ok)
        logStringFailure(text);
    // The handler lies below the result or the message and is taken out from under it; a message
    // is then popped.
    lua_remove(L, h);
    if (!ok)
        lua_pop(L, 1);
    EndLuaArea();
    profileClean();
}

bool LuaDoStringReturnsBoolean(const char* code, const char* chunkName, bool& result) {
    if (!L || !code)
        return false;
    const int before = lua_gettop(L);
    LuaDoStringWithReturn(code, chunkName ? chunkName : "");
    // The height is compared first because a failed text pushes nothing, and a boolean that
    // already lay on the stack would otherwise pass for its result. Numbers and nil are not taken
    // as booleans, and result then keeps its old value.
    const bool isBool = lua_gettop(L) > before && lua_isboolean(L, -1);
    if (isBool)
        result = lua_toboolean(L, -1) != 0;
    lua_settop(L, before);
    return isBool;
}

// Accepts precompiled files as well as text and drops the results.
bool LuaDoFile(const wxFileName& file) {
    if (!L)
        return false;
    const std::string path = file.GetFullPath().mb_str();
    const int h = pushHandler();
    bool ok = luaL_loadfilex(L, path.c_str(), "bt") == LUA_OK;
    if (ok)
        ok = lua_pcall(L, 0, 0, h) == LUA_OK;
    if (!ok)
        logError2(L"Failed to load and run file '%s' in Lua: %s", path.c_str(), messageAt(-1));
    lua_settop(L, h - 1);
    return ok;
}

// Runs without the message handler and leaves the results of the file on the stack; after a
// failure just the message is popped.
bool LuaDoFile(const char* path) {
    if (!L || !path)
        return false;
    // Files reached this way may come over the network: text only.
    if (luaL_loadfilex(L, path, "t") != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
        logError2(L"Failed to load and run file '%s' in Lua: %s", path, messageAt(-1));
        lua_pop(L, 1);
        return false;
    }
    return true;
}

// The caller has pushed nargs arguments, which are used up. With 5 values on the stack and nargs
// 2, base is 3: the handler goes to 4, the function to 5 and the arguments move to 6 and 7.
bool LuaDoRef(int ref, int nargs) {
    if (!L)
        return false;
    const int base = lua_gettop(L) - nargs;
    lua_getglobal(L, "debugfunc");
    lua_insert(L, base + 1);
    const int h = base + 1;
    BeginLuaArea("");
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_insert(L, h + 1);
    bool ok = lua_pcall(L, nargs, LUA_MULTRET, h) == LUA_OK;
    if (!ok) {
        logError(L"Failed to run reference in Lua: %s", messageAt(-1));
        lua_pop(L, 1);
    }
    // The results now begin at base + 1. After a failure nothing is left above base, since
    // lua_pcall consumed the function and its arguments and the message is gone.
    lua_remove(L, h);
    profileClean();
    EndLuaArea();
    // A failed run says nothing against going on: a tween whose callback
    // failed once keeps running.
    if (!ok)
        return true;
    // The last result decides; every result goes, so the stack is left as found.
    const bool verdict = lua_gettop(L) > base ? lua_toboolean(L, -1) != 0 : true;
    // The verdict has been read by now. A function that returns nothing counts as true, one whose
    // last result is nil or false as false.
    lua_settop(L, base);
    return verdict;
}

namespace {

// The kinds a value crosses as both ways: into a call and back as a result.
bool isFillable(TArgType kind) {
    // A kind listed here also needs its case in fillOutput, which refuses kinds it does not know.
    switch (kind) {
    case eArgBool:
    case eArgInt:
    case eArgFloat:
    case eArgPoint:
    case eArgRect:
    case eArgString:
    case eArgPath:
    case eArgObject: return true;
    default: return false;
    }
}

bool pushInput(const TArgument* a) {
    // Lists go into a call only.
    const TArgType kind = a->GetType();
    if (!isFillable(kind) && kind != eArgIntList && kind != eArgFloatList && kind != eArgStringList)
        return false;
    // Each input has to fill exactly one slot, as lua_pcall is told the number of inputs; the nil
    // keeps later arguments in their places.
    const int before = lua_gettop(L);
    a->ToLua();
    if (lua_gettop(L) == before)
        lua_pushnil(L);  // a kind without a value yet
    return true;
}

// Where a quiet call's failure goes instead of the log; null: logged.
std::string* quietError = nullptr;

// Checks the value at index against the output's kind and stores it.
bool fillOutput(TArgument* out, int index, const char* name, int position, size_t count) {
    // Reports a result of the wrong kind, either into the quiet caller's string, where a later
    // complaint replaces an earlier one, or into the log.
    auto complain = [&](const char* what) {
        if (quietError) {
            *quietError = std::string("must return ") + what + " as return value " + std::to_string(position);
            return;
        }
        if (wxLog::loglevel < wxLOG_Error)
            return;
        // The text gets a placeholder for the name and for the position just where they are of
        // use, and the four calls below pass the matching arguments. For a function f with two
        // outputs the second complaint reads: Function 'f' must return a number value as 2. return
        // value.
        std::string format = name ? "Function '%s' must return " : "Function must return ";
        format += what;
        if (count > 1)
            format += " as %d. return value";
        const wxString wide(format);
        if (name && count > 1)
            wxLog::log(wxLOG_Error, wide, name, position);
        else if (name)
            wxLog::log(wxLOG_Error, wide, name);
        else if (count > 1)
            wxLog::log(wxLOG_Error, wide, position);
        else
            wxLog::log(wxLOG_Error, wide);
    };
    switch (out->GetType()) {
    case eArgBool:
        // Takes real booleans alone: nil or a number is refused although Lua would treat it as a
        // truth value.
        if (!lua_isboolean(L, index)) {
            complain("a boolean value");
            return false;
        }
        out->Set(lua_toboolean(L, index) != 0);
        return true;
    case eArgInt: {
        // Strings that read as numbers pass this test too, so "12" is stored as 12.
        if (!lua_isnumber(L, index)) {
            complain("a number value");
            return false;
        }
        int isInt = 0;
        const lua_Integer v = lua_tointegerx(L, index, &isInt);
        // A float with an integer value converts, so 3.0 gives 3; a number without an exact
        // integer form, such as 2.5, is stored as 0.
        out->Set(isInt ? static_cast<int>(v) : 0);
        return true;
    }
    case eArgFloat:
        if (!lua_isnumber(L, index)) {
            complain("a number value");
            return false;
        }
        out->Set(static_cast<double>(lua_tonumber(L, index)));
        return true;
    case eArgPoint: {
        wxPoint p;
        // A value that does not fit is reported, but the call still counts as successful and the
        // output keeps what it held before. The same goes for rectangles below.
        if (lua_istable(L, index) && ConvertFromLua(p, index))
            out->Set(p);
        else
            complain("a table (with x,y values)");
        return true;
    }
    case eArgRect: {
        wxRect r;
        if (lua_istable(L, index) && ConvertFromLua(r, index))
            out->Set(r);
        else
            complain("a table (with x,y,width,height values)");
        return true;
    }
    case eArgString:
    case eArgPath: {
        const int t = lua_type(L, index);
        // Numbers are accepted and turned into their text, while nil, booleans and tables are
        // refused.
        if (t != LUA_TSTRING && t != LUA_TNUMBER) {
            complain("a string value");
            return false;
        }
        const wxString text(lua_tostring(L, index));
        if (out->GetType() == eArgPath)
            out->SetPath(text);
        else
            out->Set(text);
        return true;
    }
    case eArgObject: {
        // Answers null for a foreign value instead of raising an error, which matters because
        // lua_pcall has already returned and would not catch one here.
        LuaBrennacObject* h = OptBrennacObject(L, index);
        if (!h) {
            complain("a brennac object");
            return false;
        }
        out->Set(h->object);
        return true;
    }
    default: return false;
    }
}

// Common core of the calls by global name and by registry reference: a null name selects ref.
// Every way out after base is taken restores that height and closes the Lua area that was opened.
bool executeFunction(const char* name, int ref, std::vector<TArgument*>& inputs, std::vector<TArgument*>& outputs) {
    if (!L)
        return false;
    const int base = lua_gettop(L);
    BeginLuaArea(name ? name : "");
    const int h = pushHandler();
    if (name)
        lua_getglobal(L, name);
    else
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    for (TArgument* in : inputs)
        if (!in || !pushInput(in)) {
            // An input that cannot cross stops the call before the function runs. Nothing is
            // logged, and the handler, the function and the inputs pushed so far are dropped.
            lua_settop(L, base);
            EndLuaArea();
            return false;
        }
    const int nout = static_cast<int>(outputs.size());
    // Calls the function makes into the engine report their own failures.
    std::string* quiet = quietError;
    // The redirection is lifted for the time of the call and put back afterwards, so a nested call
    // logs its failure instead of writing into the string of this caller.
    quietError = nullptr;
    const bool quietBefore = LuaDebugQuietErrors;
    // The debug flag is set and restored in the same way, so that nested calls leave the outer
    // setting in place.
    LuaDebugQuietErrors = quiet != nullptr;
    const int status = lua_pcall(L, static_cast<int>(inputs.size()), nout, h);
    LuaDebugQuietErrors = quietBefore;
    quietError = quiet;
    if (status != LUA_OK) {
        if (quietError)
            *quietError = messageAt(-1);
        else if (name)
            logError2(L"Failed to execute hook function '%s': %s", name, messageAt(-1));
        else
            logError(L"Failed to execute ref hook function: %s", messageAt(-1));
        lua_settop(L, base);
        profileClean();
        EndLuaArea();
        return false;
    }
    profileClean();
    // A result that does not fit does not end the loop: the remaining outputs are still filled,
    // and false says that at least one failed.
    bool result = true;
    // Each output takes the value on top and pops it: the first output
    // takes the last result. An output of a kind no value fills leaves the
    // value for the next one.
    int at = lua_gettop(L);
    for (int i = 0; i < nout; ++i) {
        TArgument* out = outputs[static_cast<size_t>(i)];
        if (!out || !isFillable(out->GetType())) {
            result = false;
            continue;
        }
        // With base 0 the handler is at 1 and two results are at 2 and 3, so output 0 reads 3 and
        // output 1 reads 2.
        if (!fillOutput(out, at, name, i + 1, outputs.size()))
            result = false;
        --at;
    }
    LuaDebugName("");
    lua_settop(L, base);
    EndLuaArea();
    return result;
}

}  // namespace

bool LuaExecuteFunction(const std::string& name, std::vector<TArgument*>& inputs, std::vector<TArgument*>& outputs) {
    return executeFunction(name.c_str(), 0, inputs, outputs);
}

// Without a name the messages speak just of a function or a reference.
bool LuaExecuteFunction(int ref, std::vector<TArgument*>& inputs, std::vector<TArgument*>& outputs) {
    return executeFunction(nullptr, ref, inputs, outputs);
}

// Hands the failure text to the caller instead of logging it; error is empty after a success in
// which no result was complained about.
bool LuaExecuteFunctionQuietly(const std::string& name, std::vector<TArgument*>& inputs,
                               std::vector<TArgument*>& outputs, std::string& error) {
    error.clear();
    // The outer target is kept and restored, so quiet calls can be nested.
    std::string* outer = quietError;
    quietError = &error;
    const bool ok = executeFunction(name.c_str(), 0, inputs, outputs);
    quietError = outer;
    // Some failures bring no text of their own, such as a refused input or an output of an
    // unsupported kind; the caller still gets a reason.
    if (!ok && error.empty())
        error = L ? "the call failed" : "there is no Lua state";
    return ok;
}

// Keeps a handler that fails on every call from filling the log: its first failure is logged,
// later ones are silent, and a success makes the next failure count as a first one again.
bool LuaExecuteHandler(const std::string& name, std::vector<TArgument*>& inputs, std::vector<TArgument*>& outputs) {
    const auto failing = g_failingHandlers.find(name);
    if (failing == g_failingHandlers.end()) {
        if (LuaExecuteFunction(name, inputs, outputs))
            return true;
        // Without a state the function never ran, so the name is not marked and a later real
        // failure is still logged.
        if (L)
            g_failingHandlers.insert(name);
        return false;
    }
    std::string error;
    // The text of a repeated failure is dropped; the caller just gets false.
    if (!LuaExecuteFunctionQuietly(name, inputs, outputs, error))
        return false;
    g_failingHandlers.erase(failing);
    return true;
}

// Passes the object as the single argument and asks for no results, so false means that the call
// itself failed.
bool LuaExecuteEventHandler(const std::string& name, const TBrnObjRef& object) {
    TArgument input;
    input.Set(object);
    std::vector<TArgument*> inputs{&input};
    std::vector<TArgument*> outputs;
    return LuaExecuteFunction(name, inputs, outputs);
}

// Entry with C linkage that ignores a null text. The explicit empty chunk name selects the
// two-argument form, which runs without debugfunc, and the success is not passed on.
extern "C" void LuaDoStringJS(const char* text) {
    if (text)
        LuaDoString(std::string(text), std::string());
}
