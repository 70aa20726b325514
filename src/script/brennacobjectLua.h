// Game objects as Lua values: one full userdata handle per data object
// (metatable "Brennac.TBrennacObject"), a global table handle per game table
// and object lists (metatable "Brennac.TBrennacTable"), and the cache that
// makes repeated reads of a link-list field give one and the same table.
#pragma once

#include "data/brennacobject.h"

struct lua_State;
typedef int (*lua_CFunction)(lua_State*);

inline constexpr const char* kObjectMetatable = "Brennac.TBrennacObject";
inline constexpr const char* kTableMetatable = "Brennac.TBrennacTable";

// The payload of a handle: the object and the registry reference under which
// the handle is kept (0 once released). The handle owns one counted
// reference to the object.
struct LuaBrennacObject {
    TBrennacObject* object;
    int ref;
    // The object's table when the handle was made, beside it: the field
    // metamethods find a key's entry without waiting for the object's bytes
    // (a removed object's table is no longer its own, but such an object
    // is empty, which every use of an entry tests).
    int table = -100;
};

int luaopen_BrennacObject(lua_State* state);
int luaopen_ExportTables(lua_State* state);

// Pushes the object's handle (the empty object's for null), creating and
// registering it on first use.
void CreateBrennacObject(lua_State* state, TBrennacObject* object);
void CreateBrennacObject(lua_State* state, const TBrnObjRef& object);
// The handle at index, or the standard argument type error.
LuaBrennacObject* CheckBrennacObject(lua_State* state, int index, bool remove);
// The handle at index, or null for any other value (other userdata too).
LuaBrennacObject* OptBrennacObject(lua_State* state, int index);
// Sets ref to the object of the handle at index of L; raises the standard
// argument type error when the value is no handle.
bool GetObjectFromLua(TBrnObjRef& ref, int index);
// The field a script name denotes for the handle's object; -1 as a rule when
// it names none.
int getFieldFromString(LuaBrennacObject* handle, const char* name);

int CheckLuaFieldsCache(const TId& id, int field);
void AddLuaFieldsCache(const TId& id, int field, int ref);

// The methods of handles, looked up by name before anything else.
struct TBrennacObjectMethod {
    const char* name;
    lua_CFunction function;
};
// Adds methods to the map (later entries replace earlier ones of that name).
void RegisterBrennacObjectMethods(const TBrennacObjectMethod* methods, size_t count);
lua_CFunction FindBrennacObjectMethod(const char* name);
// The methods on identity, names, relative lookup, links and info.
void RegisterObjectMethods();

// Pushes the value of the field by its kind, as the kind's getter does;
// returns the number of values pushed.
int PushFieldValue(lua_State* state, TBrennacObject* object, int field, int kind);

// The getters and the setter of fields by id, and the traceback helper.
namespace brnobj {
// Checks the handle at 1 and removes it; false when the field id (then at 1)
// is no number.
bool FieldArgs(lua_State* state, TBrennacObject*& object, int& field);
int GetInt(lua_State* state);
int GetFloat(lua_State* state);
int GetBool(lua_State* state);
int GetStr(lua_State* state);
int GetPath(lua_State* state);
int GetSprite(lua_State* state);
int GetRect(lua_State* state);
int GetPoint(lua_State* state);
int GetLink(lua_State* state);
int GetLinks(lua_State* state);
int GetPoints(lua_State* state);
int GetRects(lua_State* state);
int GetSprites(lua_State* state);
int GetBools(lua_State* state);
int GetPaths(lua_State* state);
int GetInts(lua_State* state);
int GetFloats(lua_State* state);
int GetTexts(lua_State* state);
int SetValue(lua_State* state);
}  // namespace brnobj
