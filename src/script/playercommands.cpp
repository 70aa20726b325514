/*
 * Gives scripts two Lua tables backed by engine variables, several libraries, and three commands
 * that record which Lua functions serve texts and events. A key that "graphics" or "system" does
 * not hold itself goes through the metatable, first to the registered properties and then to the
 * built-in names. The commands either fill a name slot in TextScriptNames or hand the function to
 * the installed event registry. The registered lists, the text names and the two installed
 * pointers belong to the process, not to a Lua state; InitPlayerCommands resets only the text
 * names when it fills a state.
 */
#include "script/playercommands.h"

#include <lua.hpp>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "base/textglobals.h"
#include "base/wxlog.h"
#include "script/brnLua.h"
#include "base/wxfile.h"
#include "script/command.h"
#include "script/eventregistry.h"
#include "script/scriptEvents.h"
#include "script/consoleLua.h"
#include "script/luacurl.h"
#include "script/luaconvert.h"
#include "support/lutf8.h"

extern "C" {
// Declared by hand with C linkage, so that the names match the unmangled symbols of the libraries.
int luaopen_lfs(lua_State* L);
int luaopen_rex_pcre2(lua_State* L);
}

namespace {

// Null until the text layer installs its drawing. DrawTextObject looks at it on every call, so it
// can be exchanged without touching the Lua table.
TDrawTextObject g_drawTextObject = nullptr;

// Properties the player adds to its library tables ("graphics", "system").
struct TScriptProperty {
    std::string table, key;
    lua_CFunction read, write;
};
// A static inside the function is built on first use, so a registration made during another file's
// static initialisation still finds a constructed list.
std::vector<TScriptProperty>& scriptProperties() {
    static std::vector<TScriptProperty> properties;
    return properties;
}

// The property of that table and the string key at index 2; null when none.
const TScriptProperty* scriptProperty(lua_State* state, const char* table) {
    // Tests the type first because lua_tostring would turn a number key into a string in place,
    // and graphics[1] would then match a property named "1".
    if (lua_type(state, 2) != LUA_TSTRING)
        return nullptr;
    const char* key = lua_tostring(state, 2);
    // The result points into the vector, and adding a property may move the entries, so callers
    // use it at once and do not keep it.
    for (const TScriptProperty& p : scriptProperties())
        if (p.table == table && p.key == key)
            return &p;
    return nullptr;
}

// ---- graphics: the text entries ----

int DrawTextObject(lua_State* state) {
    if (g_drawTextObject)
        return g_drawTextObject(state);
    return 0;
}

int GraphicsIndex(lua_State* state) {
    // Registered properties come first, so one named "fontShader" hides the engine variable when
    // read. A property without a read function yields no result, which Lua turns into nil.
    if (const TScriptProperty* p = scriptProperty(state, "graphics"))
        return p->read ? p->read(state) : 0;
    const char* key = lua_tostring(state, 2);
    if (lua_type(state, 2) != LUA_TSTRING)
        return 0;
    if (std::strcmp(key, "fontShader") == 0) {
        lua_pushinteger(state, fontShader);
        return 1;
    }
    if (std::strcmp(key, "fontShaderIndizes") == 0) {
        // Builds a new table on each read. A script that changes an element changes only its copy;
        // it has to assign the whole table back to reach the engine.
        lua_createtable(state, static_cast<int>(fontShaderIndizes.size()), 0);
        lua_Integer i = 0;
        for (int v : fontShaderIndizes) {
            lua_pushinteger(state, v);
            // The increment comes before the store because Lua arrays start at 1: a vector of 4
            // and 7 becomes [1] = 4, [2] = 7.
            lua_rawseti(state, -2, ++i);
        }
        return 1;
    }
    return 0;
}

// Reads the array at index into fontShaderIndizes; false (nothing changed)
// when an entry is no number.
bool readIndices(lua_State* state, int index) {
    const lua_Unsigned n = lua_rawlen(state, index);
    for (lua_Unsigned i = 1; i <= n; ++i) {
        // Compares the real Lua type, so the string "3" is refused although Lua could convert it.
        const bool number = lua_rawgeti(state, index, static_cast<lua_Integer>(i)) == LUA_TNUMBER;
        lua_pop(state, 1);
        if (!number)
            return false;
    }
    // Cleared only after the first loop has accepted every entry, which is what keeps the old list
    // whole on a bad one. An empty table passes that loop and empties the list.
    fontShaderIndizes.clear();
    fontShaderIndizes.reserve(n);
    for (lua_Unsigned i = 1; i <= n; ++i) {
        lua_rawgeti(state, index, static_cast<lua_Integer>(i));
        fontShaderIndizes.push_back(brnLuaToInt(lua_tonumber(state, -1)));
        lua_pop(state, 1);
    }
    return true;
}

int GraphicsNewIndex(lua_State* state) {
    // Needs a write function too: a read-only property falls through to the built-in names and, if
    // none matches, to the error at the end.
    if (const TScriptProperty* p = scriptProperty(state, "graphics"); p && p->write)
        return p->write(state);
    // A key that is no string becomes "", which matches no built-in name and ends in the
    // unknown-field message.
    const char* key = lua_type(state, 2) == LUA_TSTRING ? lua_tostring(state, 2) : "";
    if (std::strcmp(key, "fontShader") == 0) {
        // Index 3 is the assigned value, as __newindex receives table, key and value.
        // luaL_checknumber raises a Lua error for anything not convertible to a number, before the
        // variable is touched.
        fontShader = brnLuaToInt(luaL_checknumber(state, 3));
        return 0;
    }
    if (std::strcmp(key, "fontShaderIndizes") == 0) {
        // A value that is no table raises a Lua error in the script, while a table with a bad
        // entry is only logged and the script runs on.
        luaL_checktype(state, 3, LUA_TTABLE);
        if (!readIndices(state, 3))
            wxLog::log(wxLOG_Error, L"graphics.fontShaderIndizes: every entry must be a number");
        return 0;
    }
    wxLog::log(wxLOG_Error, L"graphics: unknown field %s", key);
    return 0;
}

// Pushes the global table name, made when missing, whose properties the two
// functions read and write.
void openPropertyTable(lua_State* state, const char* name, lua_CFunction index, lua_CFunction newIndex) {
    lua_getglobal(state, name);
    // An existing table is kept with its fields. Lua consults __index and __newindex only for
    // absent keys, so a field already stored there never reaches the two functions.
    if (lua_type(state, -1) != LUA_TTABLE) {
        lua_pop(state, 1);
        lua_newtable(state);
        lua_pushvalue(state, -1);
        lua_setglobal(state, name);
    }
    lua_newtable(state);
    lua_pushcfunction(state, index);
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, newIndex);
    lua_setfield(state, -2, "__newindex");
    // Pops the new metatable and leaves the property table on top of the stack; the caller must
    // pop it.
    lua_setmetatable(state, -2);
}

void openGraphics(lua_State* state) {
    openPropertyTable(state, "graphics", GraphicsIndex, GraphicsNewIndex);
    lua_pushliteral(state, "drawTextObject");
    lua_pushcfunction(state, DrawTextObject);
    // A raw store is needed because the metatable is already set: a normal one would call
    // GraphicsNewIndex, which would log an unknown field and store nothing.
    lua_rawset(state, -3);
    lua_pop(state, 1);
    // Scripts read their files as the engine does, only when asked for.
    if (loadFilesFromNet)
        init_console_fopen(state);
}

// ---- system: prefixText and the engine's flags ----

struct TSystemFlag {
    std::string key;
    // Points at the engine's own variable, which must outlive its entry here, since scripts read
    // and write straight through it.
    bool* flag;
};
std::vector<TSystemFlag>& systemFlags() {
    static std::vector<TSystemFlag> flags;
    return flags;
}

bool* systemFlag(const char* key) {
    for (const TSystemFlag& f : systemFlags())
        if (f.key == key)
            return f.flag;
    return nullptr;
}

struct TSystemNumber {
    std::string key;
    // Called on each read of the key, so scripts get the current figure and not the one at
    // registration.
    double (*read)();
};
std::vector<TSystemNumber>& systemNumbers() {
    static std::vector<TSystemNumber> numbers;
    return numbers;
}

int SystemIndex(lua_State* state) {
    if (const TScriptProperty* p = scriptProperty(state, "system"))
        return p->read ? p->read(state) : 0;
    if (lua_type(state, 2) != LUA_TSTRING)
        return 0;
    const char* key = lua_tostring(state, 2);
    // Looked up here but not in SystemNewIndex, which is what makes these keys read-only.
    for (const TSystemNumber& n : systemNumbers())
        if (n.key == key) {
            lua_pushnumber(state, n.read());
            return 1;
        }
    if (std::strcmp(key, "prefixText") == 0) {
        // The converted text is a temporary that lives to the end of this statement; that is
        // enough because lua_pushstring makes its own copy.
        lua_pushstring(state, TextScriptNames().prefixText.mb_str().c_str());
        return 1;
    }
    if (bool* flag = systemFlag(key)) {
        lua_pushboolean(state, *flag);
        return 1;
    }
    return 0;
}

int SystemNewIndex(lua_State* state) {
    if (const TScriptProperty* p = scriptProperty(state, "system"); p && p->write)
        return p->write(state);
    const char* key = lua_type(state, 2) == LUA_TSTRING ? lua_tostring(state, 2) : "";
    if (std::strcmp(key, "prefixText") == 0) {
        // Numbers are accepted and converted, so assigning 5 stores "5". Nil raises a Lua error;
        // an empty string is the way to remove the prefix.
        const char* text = luaL_checkstring(state, 3);
        TextScriptNames().prefixText = wxString(text);
        return 0;
    }
    // Follows Lua's idea of truth: only false and nil clear the flag, so assigning 0 sets it to
    // true.
    if (bool* flag = systemFlag(key)) {
        *flag = lua_toboolean(state, 3) != 0;
        return 0;
    }
    wxLog::log(wxLOG_Error, L"system: unknown field %s", key);
    return 0;
}

void openSystem(lua_State* state) {
    openPropertyTable(state, "system", SystemIndex, SystemNewIndex);
    lua_pop(state, 1);
}

// ---- libraries ----

// Opens a library as package.loaded[name] and the global name, replacing a
// standard library of that name.
void requireLibrary(lua_State* state, const char* name, lua_CFunction open) {
    // luaL_requiref does not call the open function when package.loaded already holds a true value
    // under the name. Clearing the entry first forces the call, so that this "utf8" takes the
    // place of Lua's own.
    luaL_getsubtable(state, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushnil(state);
    lua_setfield(state, -2, name);
    lua_pop(state, 1);
    luaL_requiref(state, name, open, 1);
    // Drops the copy of the module that luaL_requiref leaves on the stack.
    lua_pop(state, 1);
}

void openRegex(lua_State* state) {
    requireLibrary(state, "rex_pcre2", luaopen_rex_pcre2);
    // Scripts know it by the older module name.
    lua_getglobal(state, "rex_pcre2");
    // One copy is used up by the global; the other stays for package.loaded, so that
    // require("rex_pcre") gives the same table as the global.
    lua_pushvalue(state, -1);
    lua_setglobal(state, "rex_pcre");
    luaL_getsubtable(state, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    // Swaps the two top values to put the library above the loaded table, as lua_setfield takes
    // its value from the top.
    lua_insert(state, -2);
    lua_setfield(state, -2, "rex_pcre");
    lua_pop(state, 1);
}

}  // namespace

// ---- the two commands, as far as texts use them ----

class CmdRegisterEventHandler : public TCommand {
public:
    // A first run and a repeat are the same work: registering a name depends on nothing that an
    // earlier run left behind.
    bool Do() override { return Redo(); }
    bool Redo() override;
};

// Unlike the two registering commands, this one hands a result back to the script: whether a
// handler was removed.
class CmdUnregisterEventHandler : public TCommand {
public:
    bool Do() override { return Redo(); }
    bool Redo() override;
};

class CmdRegisterHookFunction : public TCommand {
public:
    bool Do() override { return Redo(); }
    bool Redo() override;
};

namespace {

// The two string arguments of both commands.
bool nameAndFunction(TArgParser& parser, wxString& name, wxString& function) {
    // Reads positions 0 and 1, the order in which fillNameAndFunction declares them. When the
    // second is absent, name is already filled but the callers give up before using it.
    const TArgument* arg = nullptr;
    if (!parser.GetArgument(0, &arg))
        return false;
    name = arg->GetString();
    if (!parser.GetArgument(1, &arg))
        return false;
    function = arg->GetString();
    return true;
}

void fillNameAndFunction(TArgSyntax& syntax, const wchar_t* what, const wchar_t* brief) {
    syntax.AddBriefDoc(brief);
    syntax.AddArg(eArgString, true);
    syntax.AddArgDoc(what, L"The name of the event or hook.");
    syntax.AddArg(eArgString, true);
    syntax.AddArgDoc(L"function", L"The name of the Lua function to call.");
}

void CmdRegisterEventHandler_GetSyntax(TArgSyntax& syntax) {
    fillNameAndFunction(syntax, L"event", L"Registers a Lua function as the handler of an engine event.");
    // Becomes position 2, after the two shared arguments, and Redo reads it by that number.
    syntax.AddArg(eArgIntList, false);
    syntax.AddArgDoc(L"eventFlags", L"The mouse messages a mouseEvent handler wants (all when left out).");
}

void CmdUnregisterEventHandler_GetSyntax(TArgSyntax& syntax) {
    fillNameAndFunction(syntax, L"event", L"Removes a Lua function from the handlers of an engine event.");
}

void CmdRegisterHookFunction_GetSyntax(TArgSyntax& syntax) {
    fillNameAndFunction(syntax, L"hook", L"Registers a Lua function that replaces or extends an engine step.");
}

int lua_CmdRegisterEventHandler(lua_State* state) {
    return CommandEntryPoint<CmdRegisterEventHandler>(state, "registerEventHandler");
}
int lua_CmdUnregisterEventHandler(lua_State* state) {
    return CommandEntryPoint<CmdUnregisterEventHandler>(state, "unregisterEventHandler");
}
int lua_CmdRegisterHookFunction(lua_State* state) {
    return CommandEntryPoint<CmdRegisterHookFunction>(state, "registerHookFunction");
}

}  // namespace

namespace {

// Borrowed: nothing here deletes it. While it is null, text events and hooks still register, but
// the other events are silently passed over.
TScriptEventRegistry* g_eventRegistry = nullptr;

// The event of both commands' first argument; -1 for none.
int eventKind(const wxString& event) {
    // The name must match exactly, including case. An unknown one gives -1, which no enumerator
    // has, so the switches in both commands reach their default branch.
    for (const TScriptEventInfo& e : kScriptEvents)
        if (event == wxString(e.name))
            return e.event;
    return -1;
}

// The last mouse message a handler can name when it names none.
constexpr int kLastListedMouseMessage = 17;

}  // namespace

void SetScriptEventRegistry(TScriptEventRegistry* registry) { g_eventRegistry = registry; }
TScriptEventRegistry* ScriptEventRegistry() { return g_eventRegistry; }

bool CmdRegisterEventHandler::Redo() {
    wxString event;
    wxString function;
    if (!nameAndFunction(parser, event, function))
        return false;
    const int kind = eventKind(event);
    const TArgument* flags = nullptr;
    const bool hasFlags = parser.GetArgument(2, &flags) && flags && flags->GetType() == eArgIntList;
    // Runs before the event is known to exist, so an unknown event given with flags gets this
    // error and not the unknown-event warning. Nothing is registered, yet true is returned,
    // leaving the log entry as the sign.
    if (hasFlags && kind != eScriptEventMouseEvent) {
        wxLog::log(wxLOG_Error, L"The parameter \"eventFlags\" cannot be specified for the event '%s'.", event);
        return true;
    }
    TTextScriptNames& names = TextScriptNames();
    TScriptEventRegistry* r = g_eventRegistry;
    const std::string utf8 = function.mb_str();
    switch (kind) {
    case eScriptEventAnimationStarted:
    case eScriptEventAnimationStopped:
        // One registry call serves both events; its first argument is true for started and false
        // for stopped.
        if (r)
            r->RegisterEventHandlerAnim(kind == eScriptEventAnimationStarted, function);
        break;
    // Text events have a single slot and need no registry; a second registration replaces the
    // first.
    case eScriptEventTextStarted: names.textStarted = function; break;
    case eScriptEventTextStopped: names.textStopped = function; break;
    case eScriptEventMainLoop:
        if (r)
            r->RegisterEventHandlerMainLoop(utf8);
        break;
    case eScriptEventMouseEvent:
        if (r) {
            // A given list is passed on as it stands, even when empty. Without one the handler
            // gets every number from 1 to 17.
            std::vector<int> messages;
            if (hasFlags)
                messages = flags->GetIntList();
            else
                for (int m = 1; m <= kLastListedMouseMessage; ++m)
                    messages.push_back(m);
            r->RegisterMouseEventHandler(function, messages);
        }
        break;
    case eScriptEventKeyEvent:
        if (r)
            r->RegisterKeyboardEventHandler(function);
        break;
    case eScriptEventEngineEvent:
        if (r)
            r->RegisterEngineEventHandler(function);
        break;
    case eScriptEventActionArea:
        if (r)
            r->RegisterEventHandlerActionArea(utf8);
        break;
    default: wxLog::log(wxLOG_Warning, L"registerEventHandler: unknown event %s", event); break;
    }
    return true;
}

bool CmdUnregisterEventHandler::Redo() {
    wxString event;
    wxString function;
    if (!nameAndFunction(parser, event, function))
        return false;
    TTextScriptNames& names = TextScriptNames();
    TScriptEventRegistry* r = g_eventRegistry;
    const std::string utf8 = function.mb_str();
    bool removed = false;
    // Empties the slot only if it still names this function. With "a" registered, unregistering
    // "b" leaves "a" in place and reports false.
    auto clearIf = [&](wxString& slot) {
        if (slot == function) {
            slot = wxString();
            removed = true;
        }
    };
    switch (eventKind(event)) {
    case eScriptEventAnimationStarted:
    case eScriptEventAnimationStopped:
        // The animations keep one name each: unregistering clears it.
        if (r)
            r->RegisterEventHandlerAnim(eventKind(event) == eScriptEventAnimationStarted, wxString());
        // The function name is not compared for animations, so the answer is true whichever one
        // the script gave.
        removed = true;
        break;
    case eScriptEventTextStarted: clearIf(names.textStarted); break;
    case eScriptEventTextStopped: clearIf(names.textStopped); break;
    // Without a registry the test stops at the null pointer and the script gets false.
    case eScriptEventMainLoop: removed = r && r->UnregisterEventHandlerMainLoop(utf8); break;
    case eScriptEventMouseEvent: removed = r && r->UnregisterMouseEventHandler(function); break;
    case eScriptEventKeyEvent: removed = r && r->UnregisterKeyboardEventHandler(function); break;
    case eScriptEventEngineEvent: removed = r && r->UnregisterEngineEventHandler(function); break;
    case eScriptEventActionArea: removed = r && r->UnregisterEventHandlerActionArea(utf8); break;
    default: wxLog::log(wxLOG_Warning, L"unregisterEventHandler: unknown event %s", event); break;
    }
    // Reached for an unknown event as well, which reports false. Only a call lacking one of its
    // two arguments returns earlier and sets no result.
    TCommand::Result.Set(removed);
    TCommand::Result.ToLua();
    return true;
}

bool CmdRegisterHookFunction::Redo() {
    wxString hook;
    wxString function;
    if (!nameAndFunction(parser, hook, function))
        return false;
    // Each hook has one slot, so the latest registration wins. unregisterEventHandler knows only
    // the event names and cannot clear a hook.
    TTextScriptNames& names = TextScriptNames();
    if (hook == wxString("setTextPosition"))
        names.setTextPosition = function;
    else if (hook == wxString("textRender"))
        names.textRender = function;
    else if (hook == wxString("textText"))
        names.textText = function;
    else if (hook == wxString("getActionText"))
        names.actionText = function;
    else if (hook == wxString("getCharacterAnimationIndex"))
        names.characterAnimationIndex = function;
    else
        wxLog::log(wxLOG_Warning, L"registerHookFunction: unknown hook %s", hook);
    return true;
}

TTextScriptNames& TextScriptNames() {
    // The same object serves every Lua state, so references to it stay valid when
    // InitPlayerCommands assigns empty names.
    static TTextScriptNames names;
    return names;
}

void RegisterSystemFlag(const char* key, bool* flag) {
    for (TSystemFlag& f : systemFlags())
        if (f.key == key) {
            // Replaced in place, because the lookup stops at the first match and a second entry
            // with the same key would never be found.
            f.flag = flag;
            return;
        }
    systemFlags().push_back(TSystemFlag{key, flag});
}

void RegisterSystemNumber(const char* key, double (*read)()) {
    for (TSystemNumber& n : systemNumbers())
        if (n.key == key) {
            n.read = read;
            return;
        }
    systemNumbers().push_back(TSystemNumber{key, read});
}

void RegisterScriptProperty(const char* table, const char* key, lua_CFunction read, lua_CFunction write) {
    // Table and key together identify a property, so "graphics" and "system" can each have one
    // with the same key.
    for (TScriptProperty& p : scriptProperties())
        if (p.table == table && p.key == key) {
            p.read = read;
            p.write = write;
            return;
        }
    scriptProperties().push_back(TScriptProperty{table, key, read, write});
}

TDrawTextObject SetDrawTextObject(TDrawTextObject draw) {
    // Hands back the previous function so that the caller can restore it later.
    TDrawTextObject old = g_drawTextObject;
    g_drawTextObject = draw;
    return old;
}

// Can run again for a new state: the registered flags, numbers and properties are kept and serve
// the new tables without being registered anew.
void InitPlayerCommands() {
    if (!L)
        return;
    // Names registered on an earlier state name functions that are gone.
    TextScriptNames() = TTextScriptNames();
    openGraphics(L);
    requireLibrary(L, "utf8", luaopen_lutf8);
    // Called directly on L and not through requireLibrary; the pop removes the value it leaves on
    // the stack.
    luaopen_luacurl(L);
    lua_pop(L, 1);
    openRegex(L);
    requireLibrary(L, "lfs", luaopen_lfs);
    openSystem(L);
    RegisterCommandClass("registerEventHandler", lua_CmdRegisterEventHandler, CmdRegisterEventHandler_GetSyntax);
    RegisterCommandClass("unregisterEventHandler", lua_CmdUnregisterEventHandler, CmdUnregisterEventHandler_GetSyntax);
    RegisterCommandClass("registerHookFunction", lua_CmdRegisterHookFunction, CmdRegisterHookFunction_GetSyntax);
}
