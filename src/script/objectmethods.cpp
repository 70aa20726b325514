// The methods every object handle offers beside the field getters and
// setValue: identity, names, relative lookup, clearing links, language
// texts, making and dropping objects at run time, a description of all
// fields, curves, tweens and a stack traceback.
#include <lua.hpp>

#include "base/wxlog.h"
#include "data/brnobjgame.h"
#include "data/schema/curves.h"
#include "data/sprite.h"
#include "script/objectto.h"

#include "data/schema/brennacgame.h"
#include "data/datakinds.h"
#include "data/schema/game.h"
#include "data/schema/objectpath.h"
#include "data/schema/text.h"
#include "data/typegroup.h"
#include "data/xmlnames.h"
#include "script/brennacobjectLua.h"
#include "script/brnLua.h"
#include "script/luaconvert.h"

namespace {

// The true makes CheckBrennacObject take the handle off the stack, so in the methods that call
// this a script's first argument is at index 1, not 2: for h:setName("Door") index 1 holds "Door".
// Null means there is no object behind the handle, which the callers test for.
TBrennacObject* objectOf(lua_State* state) {
    LuaBrennacObject* handle = CheckBrennacObject(state, 1, true);
    return handle ? handle->object : nullptr;
}

int IsEmpty(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    lua_pushboolean(state, !object || object->IsEmpty());
    return 1;
}

int IsAnyObject(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    lua_pushboolean(state, object && object->IsAnyObject());
    return 1;
}

// Leaves one new table on the stack for the caller to return or store. Without an object it holds
// the numbers of a default TId.
void pushId(lua_State* state, TBrennacObject* object) {
    const TId id = object ? object->GetId() : TId();
    lua_createtable(state, 0, 2);
    lua_pushinteger(state, id.table);
    lua_setfield(state, -2, "tableId");
    lua_pushinteger(state, id.nr);
    lua_setfield(state, -2, "id");
}

int GetId(lua_State* state) {
    pushId(state, objectOf(state));
    return 1;
}

int GetParent(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    CreateBrennacObject(state, object ? object->GetParent() : nullptr);
    return 1;
}

int GetName(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    lua_pushstring(state, object ? object->GetName().mb_str() : "");
    return 1;
}

int SetName(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    // Only a real string is taken: lua_type, unlike lua_isstring, rejects a number, and the name
    // then stays as it was without an error.
    if (object && lua_type(state, 1) == LUA_TSTRING)
        object->SetName(TCharHolder(lua_tostring(state, 1)));
    return 0;
}

int GetObject(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    if (lua_type(state, 1) != LUA_TSTRING)
        return 0;
    // A missing or non-boolean second argument leaves the warning on; only an explicit false
    // silences it.
    const bool logWarning = lua_type(state, 2) == LUA_TBOOLEAN ? lua_toboolean(state, 2) != 0 : true;
    // On a failed step the object reached before it is the answer.
    TBrnObjRef ref(object);
    FindObjectByNameRelative(wxString(lua_tostring(state, 1)), ref, logWarning);
    CreateBrennacObject(state, ref);
    return 1;
}

// A link field is cleared; a link-list field is emptied and its handlers told.
int ClearLink(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    if (!object || !lua_isnumber(state, 1))
        return 0;
    const int field = brnLuaToInt(lua_tonumber(state, 1));
    if (object->GetTypeField(field) == TYPE_LINKS) {
        object->ClearLinks(field);
        object->NotifyEvent(field, nullptr);
    } else {
        object->ClearLink(field, true);
    }
    return 0;
}

int BrnObjInfo(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    TBrennacGame* game = GetLuaGame();
    lua_newtable(state);
    const int info = lua_gettop(state);
    // Without an object the table number is -1 and the type name stays "Game", as it does for
    // table 0 or when there is no game.
    const int table = object ? object->GetId().table : -1;
    const char* type = "Game";
    if (game && table > 0)
        type = game->GetTableNameSingular(table, false).c_str();
    lua_pushstring(state, type);
    lua_setfield(state, info, "_Type");
    lua_pushstring(state, object ? object->GetName().mb_str() : "");
    lua_setfield(state, info, "_Name");
    pushId(state, object);
    lua_setfield(state, info, "_Id");
    CreateBrennacObject(state, object ? object->GetParent() : nullptr);
    lua_setfield(state, info, "_Parent");
    const TTypeGroup* group = object ? object->GetTypeGroup() : nullptr;
    if (!group)
        return 1;
    for (const TTypeData* field : group->GetTypes()) {
        if (!field)
            continue;
        const char* name = TXMLNames::GetStringUtf8(field->GetDescription());
        if (!name)
            continue;
        // Every kind, string lists included, has a value here.
        if (PushFieldValue(state, object, field->GetDescription(), field->GetType()) == 1)
            lua_setfield(state, info, name);
        // lua_setfield has popped a stored value already; this drops whatever a push that did not
        // yield exactly one value left behind, so the next field starts at the same height.
        lua_settop(state, info);
    }
    return 1;
}

// ---- language texts ----

// The language of the game's standard-language link.
int standardLanguage() {
    // The result is -1 when the game, its object or the link is missing. The text search then
    // compares against -1 like any other language number.
    TBrennacGame* game = GetLuaGame();
    TBrennacObject* gameObject = game ? game->GetGamePointer() : nullptr;
    TBrennacObject* language = gameObject ? gameObject->GetLink(TTGame::GameStandardLanguage) : nullptr;
    return language ? language->GetId().nr : -1;
}

int luaToField(lua_State* state, int index) {
    return lua_isinteger(state, index) ? static_cast<int>(lua_tointeger(state, index))
                                       : brnLuaToInt(lua_tonumber(state, index));
}

// The language-text list of the object behind the text link, or null.
std::vector<TTextLanguage>* linkedTexts(TBrennacObject* object, int field) {
    TBrennacObject* text = object ? object->GetLink(field) : nullptr;
    // The type is asked before GetTexts, so an object whose field is not a text list gives null.
    // The list returned is the object's own, which is how SetTextStr can change it.
    if (!text || text->IsEmpty() || text->GetTypeField(TTText::TextTextLanguages) != TYPE_VTEXT)
        return nullptr;
    std::vector<TTextLanguage>* texts = nullptr;
    text->GetTexts(TTText::TextTextLanguages, &texts);
    return texts;
}

int GetTextStr(lua_State* state) {
    TBrennacObject* object = nullptr;
    int field = -1;
    if (!brnobj::FieldArgs(state, object, field))
        return 0;
    // The field is at index 1 and the language at 2: getTextStr(field, 3) asks for language 3,
    // getTextStr(field) for the standard one. A language without an entry gives an empty string,
    // not nil.
    const int language = lua_type(state, 2) == LUA_TNUMBER ? luaToField(state, 2) : standardLanguage();
    if (std::vector<TTextLanguage>* texts = linkedTexts(object, field))
        for (const TTextLanguage& t : *texts)
            if (t.language == language) {
                lua_pushstring(state, t.text.mb_str());
                return 1;
            }
    lua_pushstring(state, "");
    return 1;
}

// Changes the list in place: a running game's texts are no edit of the
// game data, so nobody is told and nothing is marked modified.
int SetTextStr(lua_State* state) {
    TBrennacObject* object = nullptr;
    int field = -1;
    // The text at index 2 must be a real string; the language follows at 3. An entry in that
    // language is overwritten and only a missing one is appended, so this adds no second entry for
    // a language.
    if (!brnobj::FieldArgs(state, object, field) || lua_type(state, 2) != LUA_TSTRING)
        return 0;
    const int language = lua_type(state, 3) == LUA_TNUMBER ? luaToField(state, 3) : standardLanguage();
    std::vector<TTextLanguage>* texts = linkedTexts(object, field);
    if (!texts)
        return 0;
    TTextLanguage* entry = nullptr;
    for (TTextLanguage& t : *texts)
        if (t.language == language) {
            entry = &t;
            break;
        }
    if (!entry) {
        texts->emplace_back();
        // The pointer is taken after emplace_back because growing the vector may move its
        // elements.
        entry = &texts->back();
    }
    entry->language = language;
    entry->text = TCharHolder(lua_tostring(state, 2));
    return 0;
}

// ---- objects made and dropped at run time ----

TBrennacObject* optObject(lua_State* state, int index) {
    // Testing for userdata first makes an omitted argument, nil or a value of another type mean no
    // object instead of an error.
    if (lua_type(state, index) != LUA_TUSERDATA)
        return nullptr;
    LuaBrennacObject* h = OptBrennacObject(state, index);
    return h ? h->object : nullptr;
}

// The result goes straight into a raw pointer: no destructor may be alive
// when the caller pushes it or raises.
TBrennacObject* duplicateObject(TBrennacObject* source, const char* name, TBrennacObject* parent, int parentField,
                                TBrennacObject* before) {
    TBrennacGame* game = GetLuaGame();
    if (!game || !source)
        return nullptr;
    TBrnObjRef copy = DuplicateBrnObjectGame(*game, TBrnObjRef(source), TCharHolder(name), TBrnObjRef(parent),
                                             parentField, TBrnObjRef(before));
    return copy.GetObjectPointer();
}

int Duplicate(lua_State* state) {
    // Passing false keeps the handle at index 1, so the arguments count from 2: name, parent,
    // parent field (-1 when omitted) and before.
    LuaBrennacObject* h = CheckBrennacObject(state, 1, false);
    const char* name = luaL_checkstring(state, 2);
    TBrennacObject* parent = optObject(state, 3);
    const int parentField = static_cast<int>(luaL_optinteger(state, 4, -1));
    TBrennacObject* before = optObject(state, 5);
    CreateBrennacObject(state, duplicateObject(h->object, name, parent, parentField, before));
    return 1;
}

// The table a field links into, eAnyTable when the object's table lacks it.
int linkTableOf(TBrennacObject* object, int field) {
    const TTypeGroup* group = object ? object->GetTypeGroup() : nullptr;
    if (group)
        for (const TTypeData* t : group->GetTypes())
            if (t && t->GetDescription() == field)
                return t->GetTypeLink();
    return eAnyTable;
}

TBrennacObject* createObject(TBrennacObject* parent, int table, int field, const char* name, TBrennacObject* before) {
    TBrennacGame* game = GetLuaGame();
    if (!game)
        return nullptr;
    TBrnObjRef created =
        CreateBrnObjectGame(*game, table, TBrnObjRef(parent), field, TCharHolder(name), TBrnObjRef(before));
    return created.GetObjectPointer();
}

// The handle's own object becomes the parent, and the field decides which table the new object
// belongs to. A field without a known link table raises before anything is made.
int Create(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    const int field = static_cast<int>(luaL_checkinteger(state, 1));
    const char* name = luaL_checkstring(state, 2);
    TBrennacObject* before = optObject(state, 3);
    const int table = linkTableOf(object, field);
    if (table == eAnyTable) {
        // The formatted string is a temporary that ends with this statement, and Lua keeps its own
        // copy. lua_error can then jump out with no destructor pending.
        lua_pushstring(state, wxString::Format(L"don't know which table the field %d has", field).mb_str().c_str());
        return lua_error(state);
    }
    CreateBrennacObject(state, createObject(object, table, field, name, before));
    return 1;
}

void deleteObject(TBrennacObject* object) { DeleteBrnObjectGame(TBrnObjRef(object)); }

int Remove(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    // A handle without an object raises the same error as an object that is not temporary, and
    // nothing is deleted in either case.
    if (!object || !object->IsTemporary()) {
        lua_pushstring(state, "can't remove an object which is not temporary");
        return lua_error(state);
    }
    deleteObject(object);
    return 0;
}

// ---- curves ----

enum class CurveQuery { At, Direction, Derivate };

// Holds plain numbers, so curveQuery can push results, which may raise, after the reference made
// in evaluateCurve is gone. A direction uses x alone.
struct CurveValue {
    float x = 0.0f;
    float y = 0.0f;
};

CurveValue evaluateCurve(TBrennacObject* object, float t, CurveQuery query) {
    TCurveCache* cache = GetCurveObject(TBrnObjRef(object));
    CurveValue v;
    // Without a cache the result is zero, not an error.
    if (!cache)
        return v;
    if (query == CurveQuery::Direction) {
        v.x = cache->direction(t);
        return v;
    }
    const b2Vec2 p = query == CurveQuery::At ? cache->at(t) : cache->derivate(t);
    v.x = p.x;
    v.y = p.y;
    return v;
}

// Both the number and the object's table are checked before the curve is evaluated. At gives x and
// y as integers, Derivate keeps their fractions, and Direction returns a single number instead of
// a table.
int curveQuery(lua_State* state, CurveQuery query) {
    TBrennacObject* object = objectOf(state);
    const float t = static_cast<float>(luaL_checknumber(state, 1));
    if (!object || object->GetId().table != eCurves) {
        lua_pushstring(state, "expected curve object");
        return lua_error(state);
    }
    const CurveValue v = evaluateCurve(object, t, query);
    switch (query) {
    case CurveQuery::At:
        lua_createtable(state, 0, 2);
        lua_pushinteger(state, brnLuaToInt(v.x));
        lua_setfield(state, -2, "x");
        lua_pushinteger(state, brnLuaToInt(v.y));
        lua_setfield(state, -2, "y");
        return 1;
    case CurveQuery::Direction: lua_pushnumber(state, v.x); return 1;
    case CurveQuery::Derivate:
        lua_createtable(state, 0, 2);
        lua_pushnumber(state, v.x);
        lua_setfield(state, -2, "x");
        lua_pushnumber(state, v.y);
        lua_setfield(state, -2, "y");
        return 1;
    }
    return 0;
}

int CurveAt(lua_State* state) { return curveQuery(state, CurveQuery::At); }
int CurveDirection(lua_State* state) { return curveQuery(state, CurveQuery::Direction); }
int CurveDerivate(lua_State* state) { return curveQuery(state, CurveQuery::Derivate); }

// ---- traceback ----

constexpr int kFirstPart = 12;  // frames shown before the gap
constexpr int kLastPart = 10;   // frames shown after it

// [thread,] [message [, level]]; called through the handle the handle is
// the message, which makes the concatenation fail as it should.
int DoStack(lua_State* state) {
    // base counts the optional thread, so the message is at base + 1 and the level at base + 2 in
    // either form.
    int base = 0;
    lua_State* traced = state;
    if (lua_type(state, 1) == LUA_TTHREAD) {
        traced = lua_tothread(state, 1);
        base = 1;
    }
    // Level 0 of the running thread is DoStack itself, so that trace starts at 1; another thread
    // starts at its own innermost frame, 0.
    int level = traced == state ? 1 : 0;
    if (lua_type(state, base + 2) == LUA_TNUMBER) {
        level = brnLuaToInt(lua_tonumber(state, base + 2));
        // Everything above base is joined into the result, so the level has to go.
        lua_remove(state, base + 2);
    }
    // A message gets a line break before the heading, a missing one gets nothing. Another kind of
    // value stays in place and is left to lua_concat, which raises for it unless it defines
    // __concat.
    if (lua_gettop(state) == base)
        lua_pushliteral(state, "");
    else if (lua_type(state, base + 1) == LUA_TSTRING || lua_type(state, base + 1) == LUA_TNUMBER)
        lua_pushliteral(state, "\n");
    else
        lua_pushliteral(state, "");
    lua_pushliteral(state, "stack traceback:");
    bool firstPart = true;
    lua_Debug ar;
    // A negative level skips the loop and gives the heading alone. Inside the loop level is
    // already one past the frame held in ar.
    while (level >= 0 && lua_getstack(traced, level++, &ar)) {
        // From level 1 with frames up to 29, frames 1 to 11 are printed. At frame 12 level is 13
        // and frame 23 exists, so the gap is written and level climbs to 20, where frame 30 is
        // missing; frames 20 to 29 follow. With frames up to 22 only, there is no frame 23, so
        // level steps back and frame 12 is printed after all.
        if (level > kFirstPart && firstPart) {
            if (!lua_getstack(traced, level + kLastPart, &ar)) {
                level--;
            } else {
                lua_pushliteral(state, "\n\t...");
                while (lua_getstack(traced, level + kLastPart, &ar))
                    level++;
            }
            firstPart = false;
            continue;
        }
        lua_pushliteral(state, "\n\t");
        lua_getinfo(traced, "Snl", &ar);
        lua_pushfstring(state, "%s:", ar.short_src);
        if (ar.currentline > 0)
            lua_pushfstring(state, "%d:", ar.currentline);
        if (ar.name)
            lua_pushfstring(state, " in function '%s'", ar.name);
        else if (*ar.what == 'm')
            lua_pushliteral(state, " in main chunk");
        else if (*ar.what == 'C')
            lua_pushliteral(state, " ?");
        else
            lua_pushfstring(state, " in function <%s:%d>", ar.short_src, ar.linedefined);
        // Joining after every frame keeps a single string above base, so a deep trace does not
        // fill the Lua stack.
        lua_concat(state, lua_gettop(state) - base);
    }
    lua_concat(state, lua_gettop(state) - base);
    BRN_LOG(wxLOG_Info, L"%s", lua_tostring(state, -1));
    return 1;
}

const TBrennacObjectMethod methods[] = {
    {"isEmpty", IsEmpty},
    {"isAnyObject", IsAnyObject},
    {"getId", GetId},
    {"getParent", GetParent},
    {"getObject", GetObject},
    {"getName", GetName},
    {"setName", SetName},
    {"clearLink", ClearLink},
    {"setTextStr", SetTextStr},
    {"debug", DoStack},
    {"getTextStr", GetTextStr},
    {"duplicate", Duplicate},
    {"create", Create},
    {"remove", Remove},
    {"to", CmdBrnObjTo},
    {"info", BrnObjInfo},
    {"curveAt", CurveAt},
    {"curveDirection", CurveDirection},
    {"curveDerivate", CurveDerivate},
};

}  // namespace

void RegisterObjectMethods() { RegisterBrennacObjectMethods(methods, sizeof methods / sizeof methods[0]); }
