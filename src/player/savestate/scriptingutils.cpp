#include "player/savestate/scriptingutils.h"

#include <lua.hpp>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <deque>
#include <unordered_set>

#include "base/base64.h"
#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "data/schema/script.h"
#include "data/typegroup.h"
#include "script/brennacobjectLua.h"
#include "script/brnLua.h"

namespace {

// Lua types as the ScriptVariables table stores them.
enum : int { kBoolean = 1, kNumber = 3, kString = 4, kTable = 5, kFunction = 6, kUserdata = 7 };

// The stack size at which a nested table is no longer entered: the global
// table's slot plus two per level.
constexpr int kStackLimit = 2 * (kScriptVariableLevels + 1);

// Lua raises errors with longjmp, which skips C++ destructors: everything
// with heap memory or a counted reference that a walk needs while it calls
// Lua lives here, outside the protected call, and goes when the call is over.
struct Context {
    TBrennacGame* game = nullptr;
    // The top-level variable being walked, for the nesting warning, and the
    // path of the table being written ("holder.inner"), for the warning on
    // an entry that would reach what the game's scripts do not own.
    std::string topName, path;
    // Scratch texts of the entry at hand (consumed before any recursion).
    std::string name, text;
    // The objects made or found, and the lists of children being walked.
    std::deque<TBrnObjRef> refs;
    std::deque<TBList> lists;
    // Objects already written back: a hostile savegame may link one object
    // from many places (or from itself); each is applied once.
    std::unordered_set<const TBrennacObject*> applied;
    int depth = 0;
    bool withFunctions = false;
};
Context* g_context = nullptr;

void warnNesting(const std::string& top) {
    BRN_LOG(1,
            L"The whole lua table '%s' was not saved because there are more than 10 nested levels. Either fix "
            L"possible cyclic reference or use '_temporary_' field to avoid table being stored in savegames.",
            wxString(top));
}

// A savegame restores only what the game's scripts own: never a global the
// engine or a Lua library defined, nor anything inside their tables.
void warnProtected(const std::string& path, const char* name) {
    BRN_LOG(wxLOG_Warning,
            L"The savegame's script variable %s is not restored: it belongs to the engine or a Lua library.",
            wxString(path.empty() ? std::string(name) : path + "." + name));
}

// The key text of the key at index; false for keys that are not stored.
bool keyText(lua_State* s, int index, std::string& out) {
    const int type = lua_type(s, index);
    if (type == LUA_TSTRING) {
        size_t n = 0;
        const char* text = lua_tolstring(s, index, &n);
        out.assign(text, n);
        return true;
    }
    if (type != LUA_TNUMBER)
        return false;
    long long whole = 0;
    if (lua_isinteger(s, index)) {
        whole = static_cast<long long>(lua_tointeger(s, index));
    } else {
        // Truncated toward zero; keys beyond the 64-bit range have no text.
        const double d = lua_tonumber(s, index);
        if (!(d > -9223372036854775808.0 && d < 9223372036854775808.0))
            return false;
        whole = static_cast<long long>(d);
    }
    out = std::to_string(whole);
    return true;
}

// Whether the table at index has a non-nil own field of that name.
bool hasRawField(lua_State* s, int index, const char* name) {
    lua_pushstring(s, name);
    lua_rawget(s, index);
    const bool set = !lua_isnil(s, -1);
    lua_pop(s, 1);
    return set;
}

bool isGameObject(lua_State* s, int index) {
    if (!lua_getmetatable(s, index))
        return false;
    luaL_getmetatable(s, kObjectMetatable);
    const bool same = lua_rawequal(s, -1, -2);
    lua_pop(s, 2);
    return same;
}

// A number or string value as Lua writes it, without touching the slot.
void valueText(lua_State* s, int index, std::string& out) {
    lua_pushvalue(s, index);
    size_t n = 0;
    const char* text = lua_tolstring(s, -1, &n);
    out.assign(text ? text : "", text ? n : 0);
    lua_pop(s, 1);
}

double readNumber(const char* text) {
    // The C locale's decimal point, whatever the user's locale says.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return c ? strtod_l(text, nullptr, c) : std::strtod(text, nullptr);
}

int saveBody(lua_State* s) {
    Context& ctx = *static_cast<Context*>(lua_touserdata(s, 1));
    lua_settop(s, 0);
    lua_pushglobaltable(s);
    TraverseTable(1, ctx.refs.emplace_back(), *ctx.game);
    lua_settop(s, 0);
    return 0;
}

int loadBody(lua_State* s) {
    Context& ctx = *static_cast<Context*>(lua_touserdata(s, 1));
    TBList& all = ctx.lists.emplace_back();
    TBList& globals = ctx.lists.emplace_back();
    ctx.game->GetList(eScriptVariables, all, false);
    for (TBrennacObject* o : all)
        if (o->GetBool(TTScriptVariable::ScriptVariableIsGlobalVar))
            globals.push_back(o);
    lua_settop(s, 0);
    if (globals.empty())
        return 0;
    lua_pushglobaltable(s);
    TraverseList(globals, 1, *ctx.game);
    lua_settop(s, 0);
    return 0;
}

bool runProtected(lua_CFunction body, TBrennacGame& game, const wchar_t* what, bool withFunctions = false) {
    if (!L)
        return false;
    Context ctx;
    ctx.game = &game;
    ctx.withFunctions = withFunctions;
    Context* outer = g_context;
    g_context = &ctx;
    lua_settop(L, 0);
    lua_pushcfunction(L, body);
    lua_pushlightuserdata(L, &ctx);
    const int status = lua_pcall(L, 1, 0, 0);
    g_context = outer;
    if (status != LUA_OK) {
        const char* message = lua_tostring(L, -1);
        BRN_LOG(wxLOG_Error, L"%s the Lua globals failed: %s", what, wxString(message ? message : "(no message)"));
        lua_settop(L, 0);
        return false;
    }
    lua_settop(L, 0);
    return true;
}

}  // namespace

int writer(lua_State* /*state*/, const void* data, size_t size, void* buffer) {
    static_cast<std::string*>(buffer)->append(static_cast<const char*>(data), size);
    return 0;
}

void TraverseTable(int index, TBrnObjRef& parent, TBrennacGame& game) {
    if (!g_context)
        return;
    Context& ctx = *g_context;
    lua_State* s = L;
    const bool global = index == 1;
    const bool keepFunctions = !global && hasRawField(s, index, "_savefunctions_");
    luaL_checkstack(s, 4, "savegame variables");
    lua_pushnil(s);
    while (lua_next(s, index) != 0) {
        const int value = lua_gettop(s);
        const int key = value - 1;
        const int type = lua_type(s, value);
        bool store = keyText(s, key, ctx.name);
        if (store && global && IsInternalGlobalVar(ctx.name))
            store = false;
        if (store)
            switch (type) {
            case LUA_TBOOLEAN:
            case LUA_TNUMBER:
            case LUA_TSTRING: break;
            case LUA_TFUNCTION: store = keepFunctions; break;
            case LUA_TTABLE:
                // The engine's and the libraries' tables are not the game's
                // state: a load would not write into them either.
                store = !hasRawField(s, value, "_temporary_") && !IsProtectedLuaValue(s, value);
                break;
            case LUA_TUSERDATA:
                // Only game objects and userdata without a metatable.
                if (isGameObject(s, value))
                    store = true;
                else if (lua_getmetatable(s, value)) {
                    lua_pop(s, 1);
                    store = false;
                }
                break;
            default: store = false;
            }
        if (!store) {
            lua_pop(s, 1);
            continue;
        }
        if (global)
            ctx.topName = ctx.name;
        TBrnObjRef& object =
            ctx.refs.emplace_back(parent.IsEmpty() ? game.CreateObject(eScriptVariables, TBrnObjRef(), -1, false)
                                                   : game.CreateObject(eScriptVariables, parent,
                                                                       TTScriptVariable::ScriptVariableItems, false));
        object.SetName(TCharHolder(ctx.name.c_str(), ctx.name.c_str() + ctx.name.size()));
        object.SetValue(TTScriptVariable::ScriptVariableKeyType, lua_type(s, key) == LUA_TNUMBER ? kNumber : kString);
        object.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, global);
        std::string& text = ctx.text;
        text.clear();
        int kind = kString;
        switch (type) {
        case LUA_TBOOLEAN:
            kind = kBoolean;
            text = lua_toboolean(s, value) ? "true" : "false";
            break;
        case LUA_TNUMBER:
            kind = kNumber;
            valueText(s, value, text);
            break;
        case LUA_TSTRING: valueText(s, value, text); break;
        case LUA_TFUNCTION: {
            kind = kFunction;
            std::string& chunk = ctx.name;
            chunk.clear();
            lua_pushvalue(s, value);
            if (lua_dump(s, writer, &chunk, 0) != 0)
                BRN_LOG(0, L"unable to dump given function");
            lua_pop(s, 1);
            text = base64_encode(reinterpret_cast<const unsigned char*>(chunk.data()),
                                 static_cast<unsigned int>(chunk.size()));
            break;
        }
        case LUA_TUSERDATA:
            kind = kUserdata;
            if (LuaBrennacObject* h = OptBrennacObject(s, value))
                text = IdStrStd(h->object->GetId());
            break;
        case LUA_TTABLE: kind = kTable; break;
        }
        object.SetValue(TTScriptVariable::ScriptVariableValueType, kind);
        object.SetValue(TTScriptVariable::ScriptVariableValue, TCharHolder(text.c_str(), text.c_str() + text.size()));
        if (type == LUA_TTABLE) {
            if (lua_gettop(s) < kStackLimit)
                TraverseTable(value, object, game);
            else
                warnNesting(ctx.topName);
        }
        lua_pop(s, 1);
    }
}

void TraverseList(const TBList& list, int index, TBrennacGame& game) {
    if (!g_context)
        return;
    Context& ctx = *g_context;
    lua_State* s = L;
    const bool global = index == 1;
    luaL_checkstack(s, 6, "savegame variables");
    for (TBrennacObject* raw : list) {
        if (!raw)
            continue;
        if (!ctx.applied.insert(raw).second) {
            // A variable met again is a cycle (or a shared child): cut as
            // the saving side cuts cyclic tables.
            warnNesting(ctx.topName);
            continue;
        }
        // The object's own texts stay put while it lives: no copies that a
        // raising Lua call would leave behind.
        const char* name = raw->GetName().mb_str();
        const size_t nameLength = std::strlen(name);
        if (global)
            ctx.topName = name;
        const bool numberKey = raw->GetInt(TTScriptVariable::ScriptVariableKeyType) == kNumber;
        if (global && !numberKey && IsInternalGlobalVar(std::string(name, nameLength))) {
            warnProtected(ctx.path, name);
            continue;
        }
        const double numberName = numberKey ? readNumber(name) : 0;
        if (numberKey && std::isnan(numberName)) {
            BRN_LOG(1, L"The script variable key %s is no number Lua can store; it is skipped.", wxString(name));
            continue;
        }
        auto pushKey = [&] {
            if (numberKey)
                lua_pushnumber(s, numberName);
            else
                lua_pushlstring(s, name, nameLength);
        };
        const int kind = raw->GetInt(TTScriptVariable::ScriptVariableValueType);
        const char* text = raw->GetStrHolder(TTScriptVariable::ScriptVariableValue).mb_str();
        if (kind == kTable) {
            if (global && !numberKey)
                lua_getglobal(s, name);
            else {
                pushKey();
                lua_gettable(s, index);
            }
            const bool fresh = lua_isnil(s, -1);
            if (fresh) {
                lua_pop(s, 1);
                lua_newtable(s);
            } else if (IsProtectedLuaValue(s, -1)) {
                // A game table may hold a library's table (or reach one
                // through its metatable): nothing is written under it.
                warnProtected(ctx.path, name);
                lua_pop(s, 1);
                continue;
            }
            if (lua_istable(s, -1)) {
                TBList& items = ctx.lists.emplace_back();
                raw->GetLinks(TTScriptVariable::ScriptVariableItems, eOrderStored, items);
                if (!items.empty()) {
                    if (ctx.depth >= kScriptVariableLevels) {
                        warnNesting(ctx.topName);
                    } else {
                        const size_t pathLength = ctx.path.size();
                        if (!ctx.path.empty())
                            ctx.path += '.';
                        ctx.path.append(name, nameLength);
                        ++ctx.depth;
                        TraverseList(items, lua_gettop(s), game);
                        --ctx.depth;
                        ctx.path.resize(pathLength);
                    }
                }
            }
            if (fresh) {
                const int table = lua_gettop(s);
                pushKey();
                lua_pushvalue(s, table);
                lua_settable(s, index);
            }
            lua_pop(s, 1);
            continue;
        }
        pushKey();
        switch (kind) {
        case kBoolean: lua_pushboolean(s, std::strcmp(text, "true") == 0); break;
        case kNumber: lua_pushnumber(s, readNumber(text)); break;
        case kString: lua_pushstring(s, text); break;
        case kFunction: {
            // The save side writes no global functions, and a function is
            // code: it comes back only from a savegame written here, as the
            // chunk lua_dump made. Anything else keeps the running value.
            if (global || !ctx.withFunctions) {
                if (global)
                    BRN_LOG(wxLOG_Warning,
                            L"The savegame's global script variable %s is a function: it is not restored.",
                            wxString(name));
                else
                    BRN_LOG(wxLOG_Warning,
                            L"The script function %s in %s is not restored: this installation did not write "
                            L"the savegame.",
                            wxString(name), wxString(ctx.topName));
                lua_pop(s, 1);
                continue;
            }
            std::string& chunk = ctx.text;
            chunk = base64_decode(text);
            if (luaL_loadbufferx(s, chunk.data(), chunk.size(), "", "b") != LUA_OK) {
                BRN_LOG(1, L"The function of the script variable %s is not restored: %s", wxString(name),
                        wxString(lua_tostring(s, -1) ? lua_tostring(s, -1) : ""));
                lua_pop(s, 2);
                continue;
            }
            break;
        }
        case kUserdata: {
            TBrnObjRef& target = ctx.refs.emplace_back();
            FindObjectByNameOrId(wxString(text), target, true);
            CreateBrennacObject(s, target);
            break;
        }
        default: lua_pop(s, 1); continue;
        }
        lua_rawset(s, index);
    }
}

bool SaveGlobalScriptVariables(TBrennacGame& game) { return runProtected(saveBody, game, L"Saving"); }

bool LoadGlobalScriptVariables(TBrennacGame& game, bool withFunctions) {
    return runProtected(loadBody, game, L"Restoring", withFunctions);
}
