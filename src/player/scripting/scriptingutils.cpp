/*
 * Copies the Lua globals into script-variable records of the game for a savegame, and writes them
 * back on a load. Saving walks the global table and makes one record per entry it can store, with
 * a nested table's entries linked below that table's record. Loading picks out the records marked
 * global, writes them into the global table and follows their links downwards. Both directions run
 * as a C function under lua_pcall, and the two walkers reach the state of the current run through
 * g_context. Slot 1 of the Lua stack is how the walkers recognise the global table, so the stack
 * has to be empty before a walk starts.
 */
#include "player/scripting/scriptingutils.h"

#include <lua.hpp>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>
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

// The state of one save or load. It lives in the frame of runProtected, outside the lua_pcall, so
// its members are destroyed normally even when a Lua error cuts the walk short.
struct Context {
    TBrennacGame* game = nullptr;
    // The top-level variable being walked, for the nesting warning.
    std::string topName;
    // Objects already written back: a hostile savegame may link one object
    // from many places (or from itself); each is applied once.
    std::unordered_set<const TBrennacObject*> applied;
    // How many nested item lists a load is inside at the moment. A save has no use for it, since
    // it reads its nesting from the height of the Lua stack.
    int depth = 0;
    // The variables a load walks. They live here, not in the body's frame:
    // a Lua error leaves the body by a long jump that runs no destructor.
    TBList all, globals;
    // The same for the handles and item lists of the walk below them.
    std::deque<TBrnObjRef> handles;
    // A deque, as for the handles, because TraverseList keeps references to its elements while
    // deeper levels append more. Appending to a deque leaves those references valid; a vector
    // could move its elements and leave them dangling.
    std::deque<TBList> itemLists;
};
// Null outside runProtected. The walkers test for that and then work with local objects, without
// the duplicate check and without the depth count of a load.
Context* g_context = nullptr;

void warnNesting(const std::string& top) {
    if (wxLog::loglevel >= 1)
        wxLog::log(1,
                   L"The whole lua table '%s' was not saved because there are more than 10 nested levels. Either fix "
                   L"possible cyclic reference or use '_temporary_' field to avoid table being stored in savegames.",
                   wxString(top));
}

// The key text of the key at index; false for keys that are not stored.
bool keyText(lua_State* s, int index, std::string& out) {
    // The type is asked first because lua_tolstring rewrites a number key in its slot as a string,
    // and lua_next could then no longer find its place in the table.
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
    // Lua turns float keys with a whole value into integers when they are stored, so the other
    // branch sees fractional or very large keys. A key of 2.7 becomes the text "2".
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
    // Raw access runs no __index metamethod, so script code cannot interfere. The pushed name has
    // already shifted the stack, so index has to be absolute, as the callers here pass it.
    lua_rawget(s, index);
    const bool set = !lua_isnil(s, -1);
    lua_pop(s, 1);
    return set;
}

// Compares the metatable by identity with the one registered under kObjectMetatable. Userdata of
// another kind, or without a metatable, gives false, and the stack is left as it was.
bool isGameObject(lua_State* s, int index) {
    if (!lua_getmetatable(s, index))
        return false;
    luaL_getmetatable(s, kObjectMetatable);
    const bool same = lua_rawequal(s, -1, -2);
    lua_pop(s, 2);
    return same;
}

// A number or string value as Lua writes it, without touching the slot.
std::string valueText(lua_State* s, int index) {
    // lua_tolstring converts a number in place, so it works on a copy and the walked value keeps
    // its type.
    lua_pushvalue(s, index);
    size_t n = 0;
    const char* text = lua_tolstring(s, -1, &n);
    std::string out = text ? std::string(text, n) : std::string();
    lua_pop(s, 1);
    return out;
}

// Reads keys and values as saved text. Text that does not start with a number gives 0, while "nan"
// and "inf" are accepted by strtod, which is why TraverseList tests its keys for NaN.
double readNumber(const std::string& text) {
    // The C locale's decimal point, whatever the user's locale says.
    static locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return c ? strtod_l(text.c_str(), nullptr, c) : std::strtod(text.c_str(), nullptr);
}

int saveBody(lua_State* s) {
    Context& ctx = *static_cast<Context*>(lua_touserdata(s, 1));
    // Drops the context pointer so that the global table lands in slot 1, the index TraverseTable
    // takes to mean the global level.
    lua_settop(s, 0);
    lua_pushglobaltable(s);
    TBrnObjRef none;
    TraverseTable(1, none, *ctx.game);
    lua_settop(s, 0);
    return 0;
}

int loadBody(lua_State* s) {
    Context& ctx = *static_cast<Context*>(lua_touserdata(s, 1));
    TBList& all = ctx.all;
    TBList& globals = ctx.globals;
    ctx.game->GetList(eScriptVariables, all, false);
    // Nested records are left out here; TraverseList reaches them through the items of their
    // parent.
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

// Runs body with a fresh Context and reports whether it got through without a Lua error. It
// empties the stack of L before and after, so the caller must keep nothing there. Nothing is
// rolled back on failure: records made or variables set before the error remain.
bool runProtected(lua_CFunction body, TBrennacGame& game, const wchar_t* what) {
    if (!L)
        return false;
    Context ctx;
    ctx.game = &game;
    Context* outer = g_context;
    g_context = &ctx;
    lua_settop(L, 0);
    lua_pushcfunction(L, body);
    lua_pushlightuserdata(L, &ctx);
    const int status = lua_pcall(L, 1, 0, 0);
    // Reached after an error too, since lua_pcall returns here either way. Without it g_context
    // would keep pointing at a Context that is about to be destroyed.
    g_context = outer;
    if (status != LUA_OK) {
        // Null when the error value is neither a string nor a number, hence the substitute text
        // below.
        const char* message = lua_tostring(L, -1);
        if (wxLog::loglevel >= wxLOG_Error)
            wxLog::log(wxLOG_Error, L"%s the Lua globals failed: %s", what,
                       wxString(message ? message : "(no message)"));
        lua_settop(L, 0);
        return false;
    }
    lua_settop(L, 0);
    return true;
}

}  // namespace

// The callback of lua_dump, which may hand over a function in several pieces, so each is appended.
// Returning 0 tells Lua to go on.
int writer(lua_State* /*state*/, const void* data, size_t size, void* buffer) {
    static_cast<std::string*>(buffer)->append(static_cast<const char*>(data), size);
    return 0;
}

// Makes a record for each storable entry of the table at index, below parent, or at the top level
// when parent is empty, and calls itself for nested tables. Index must be absolute, because the
// walk pushes keys and values above it.
void TraverseTable(int index, TBrnObjRef& parent, TBrennacGame& game) {
    lua_State* s = L;
    const bool global = index == 1;
    // Functions are kept only in a table that carries this field itself. Nested tables do not
    // inherit the setting, and the global level never has it.
    const bool keepFunctions = !global && hasRawField(s, index, "_savefunctions_");
    // Room for the key, the value and two scratch slots. Each level of the recursion asks again
    // for its own share.
    luaL_checkstack(s, 4, "savegame variables");
    lua_pushnil(s);
    // lua_next takes the previous key off the stack and pushes the next key and value, so every
    // path through the body must end with just the key left on top.
    while (lua_next(s, index) != 0) {
        const int value = lua_gettop(s);
        const int key = value - 1;
        std::string name;
        const int type = lua_type(s, value);
        bool store = keyText(s, key, name);
        if (store && global && IsInternalGlobalVar(wxString(name)))
            store = false;
        if (store)
            switch (type) {
            case LUA_TBOOLEAN:
            case LUA_TNUMBER:
            case LUA_TSTRING:
                break;
            case LUA_TFUNCTION:
                store = keepFunctions;
                break;
            case LUA_TTABLE:
                store = !hasRawField(s, value, "_temporary_");
                break;
            case LUA_TUSERDATA:
                // Only game objects and userdata without a metatable.
                if (isGameObject(s, value))
                    store = true;
                else if (lua_getmetatable(s, value)) {
                    // Takes off the metatable that lua_getmetatable pushed. Userdata without one
                    // pushes nothing and stays marked for storing, with an empty text.
                    lua_pop(s, 1);
                    store = false;
                }
                break;
            default:
                store = false;
            }
        if (!store) {
            lua_pop(s, 1);
            continue;
        }
        if (global && g_context)
            g_context->topName = name;
        // The link through the items field is what lets a load find nested records again from
        // their parent.
        TBrnObjRef object = parent.IsEmpty()
                                ? game.CreateObject(eScriptVariables, TBrnObjRef(), -1, false)
                                : game.CreateObject(eScriptVariables, parent, TTScriptVariable::ScriptVariableItems,
                                                    false);
        object.SetName(TCharHolder(name.c_str(), name.c_str() + name.size()));
        object.SetValue(TTScriptVariable::ScriptVariableKeyType,
                        lua_type(s, key) == LUA_TNUMBER ? kNumber : kString);
        object.SetValue(TTScriptVariable::ScriptVariableIsGlobalVar, global);
        std::string text;
        int kind = kString;
        switch (type) {
        case LUA_TBOOLEAN:
            kind = kBoolean;
            text = lua_toboolean(s, value) ? "true" : "false";
            break;
        case LUA_TNUMBER:
            kind = kNumber;
            text = valueText(s, value);
            break;
        case LUA_TSTRING:
            text = valueText(s, value);
            break;
        case LUA_TFUNCTION: {
            kind = kFunction;
            std::string chunk;
            lua_pushvalue(s, value);
            // lua_dump works on the function on top of the stack, hence the copy. Its output is
            // binary, and base64 turns it into text the record can hold.
            if (lua_dump(s, writer, &chunk, 0) != 0 && wxLog::loglevel >= 0)
                wxLog::log(0, L"unable to dump given function");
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
        case LUA_TTABLE:
            kind = kTable;
            break;
        }
        object.SetValue(TTScriptVariable::ScriptVariableValueType, kind);
        object.SetValue(TTScriptVariable::ScriptVariableValue, TCharHolder(text.c_str(), text.c_str() + text.size()));
        if (type == LUA_TTABLE) {
            // A table n levels below the globals sits in slot 2n + 1. If kScriptVariableLevels is
            // 10 the limit is 22, so level 10 in slot 21 is still entered and level 11 in slot 23
            // is not. The refused table keeps its own record, but its contents are left out.
            if (lua_gettop(s) < kStackLimit)
                TraverseTable(value, object, game);
            else
                warnNesting(g_context ? g_context->topName : name);
        }
        lua_pop(s, 1);
    }
}

// Writes the records of list into the table at index, which must be absolute. Tables are merged
// into what is there, other values replace it, and keys without a record are not touched.
void TraverseList(const TBList& list, int index, TBrennacGame& game) {
    lua_State* s = L;
    const bool global = index == 1;
    luaL_checkstack(s, 6, "savegame variables");
    for (TBrennacObject* raw : list) {
        if (!raw)
            continue;
        TBrnObjRef unheld;
        TBrnObjRef& object = g_context ? g_context->handles.emplace_back(raw) : (unheld = TBrnObjRef(raw));
        // The insertion fails for a record met before. This also ends a cycle, because a record
        // linked below itself is already in the set when the walk returns to it.
        if (g_context && !g_context->applied.insert(raw).second) {
            if (wxLog::loglevel >= 1)
                wxLog::log(1, L"The savegame names the script variable %s more than once; it is applied once.",
                           wxString(object.GetName().c_str()));
            continue;
        }
        const std::string name = object.GetName().mb_str();
        if (global && g_context)
            g_context->topName = name;
        const bool numberKey = object.GetInt(TTScriptVariable::ScriptVariableKeyType) == kNumber;
        const double numberName = numberKey ? readNumber(name) : 0;
        // Lua raises an error when NaN is used as a key for storing, which would abort the rest of
        // the load.
        if (numberKey && std::isnan(numberName)) {
            if (wxLog::loglevel >= 1)
                wxLog::log(1, L"The script variable key %s is no number Lua can store; it is skipped.",
                           wxString(name));
            continue;
        }
        // A number key is pushed as a float; Lua stores a whole one as an integer, so the text "3"
        // reaches the same entry as t[3].
        auto pushKey = [&] {
            if (numberKey)
                lua_pushnumber(s, numberName);
            else
                lua_pushlstring(s, name.data(), name.size());
        };
        const int kind = object.GetInt(TTScriptVariable::ScriptVariableValueType);
        const TCharHolder& holder = object.GetStrHolder(TTScriptVariable::ScriptVariableValue);
        const std::string text = holder.mb_str();
        if (kind == kTable) {
            if (global && !numberKey)
                lua_getglobal(s, name.c_str());
            else {
                pushKey();
                lua_gettable(s, index);
            }
            // A table that exists already is filled in place, so other references to it see the
            // restored values. Nil gets a new table, and a value of another type is left alone
            // together with the items of this record.
            const bool fresh = lua_isnil(s, -1);
            if (fresh) {
                lua_pop(s, 1);
                lua_newtable(s);
            }
            if (lua_istable(s, -1)) {
                TBList unheldItems;
                TBList& items = g_context ? g_context->itemLists.emplace_back() : unheldItems;
                object.GetLinks(TTScriptVariable::ScriptVariableItems, eOrderStored, items);
                if (!items.empty()) {
                    // The same reach as in a save: top-level tables are entered at depth 0, so
                    // kScriptVariableLevels levels of tables are filled.
                    if (g_context && g_context->depth >= kScriptVariableLevels) {
                        warnNesting(g_context->topName);
                    } else {
                        if (g_context)
                            ++g_context->depth;
                        TraverseList(items, lua_gettop(s), game);
                        if (g_context)
                            --g_context->depth;
                    }
                }
            }
            if (fresh) {
                // The slot is noted before the key is pushed, because the top moves. The new table
                // is attached after its contents are in.
                const int table = lua_gettop(s);
                pushKey();
                lua_pushvalue(s, table);
                lua_settable(s, index);
            }
            lua_pop(s, 1);
            continue;
        }
        // The key stays below the value until lua_rawset takes both, so each way out before that
        // has to pop it.
        pushKey();
        switch (kind) {
        case kBoolean:
            lua_pushboolean(s, text == "true");
            break;
        case kNumber:
            lua_pushnumber(s, readNumber(text));
            break;
        case kString:
            lua_pushlstring(s, text.data(), text.size());
            break;
        case kFunction: {
            // Text chunks only: a binary chunk is refused and the key keeps
            // the value it has.
            const std::string chunk = base64_decode(text);
            if (luaL_loadbufferx(s, chunk.data(), chunk.size(), "", "t") != LUA_OK) {
                if (wxLog::loglevel >= 1)
                    wxLog::log(1, L"The function of the script variable %s is not restored: %s", wxString(name),
                               wxString(lua_tostring(s, -1) ? lua_tostring(s, -1) : ""));
                // Takes off the error message and the key below it.
                lua_pop(s, 2);
                continue;
            }
            break;
        }
        case kUserdata: {
            TBrnObjRef target;
            // The text is the id that TraverseTable wrote for a game object.
            FindObjectByNameOrId(wxString(text), target, true);
            CreateBrennacObject(s, target);
            break;
        }
        default:
            lua_pop(s, 1);
            continue;
        }
        // Raw, so no __newindex metamethod runs. It pops the key and the value and leaves the
        // stack level for the next record.
        lua_rawset(s, index);
    }
}

bool SaveGlobalScriptVariables(TBrennacGame& game) { return runProtected(saveBody, game, L"Saving"); }

bool LoadGlobalScriptVariables(TBrennacGame& game) { return runProtected(loadBody, game, L"Restoring"); }
