// The methods every object handle offers beside the field getters and
// setValue: identity, names, relative lookup, clearing links and a
// description of all fields.
#include <lua.hpp>

#include "data/schema/brennacgame.h"
#include "data/datakinds.h"
#include "data/schema/objectpath.h"
#include "data/typegroup.h"
#include "data/xmlnames.h"
#include "script/brennacobjectLua.h"
#include "script/brnLua.h"
#include "script/luaconvert.h"

namespace {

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
    if (object && lua_type(state, 1) == LUA_TSTRING)
        object->SetName(TCharHolder(lua_tostring(state, 1)));
    return 0;
}

int GetObject(lua_State* state) {
    TBrennacObject* object = objectOf(state);
    if (lua_type(state, 1) != LUA_TSTRING)
        return 0;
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
        lua_settop(state, info);
    }
    return 1;
}

const TBrennacObjectMethod methods[] = {
    {"isEmpty", IsEmpty}, {"isAnyObject", IsAnyObject}, {"getId", GetId},         {"getParent", GetParent},
    {"getObject", GetObject}, {"getName", GetName},     {"setName", SetName},     {"clearLink", ClearLink},
    {"info", BrnObjInfo},
};

}  // namespace

void RegisterObjectMethods() { RegisterBrennacObjectMethods(methods, sizeof methods / sizeof methods[0]); }
