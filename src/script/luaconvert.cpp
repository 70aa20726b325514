/*
 * Turns engine values into Lua values and back on the shared state L. Structures become tables
 * with named fields and vectors become arrays, whose elements go through the single-value
 * conversions where such exist. The stack is the channel between these functions: a conversion to
 * Lua leaves one value on top, which the caller stores at once, and one from Lua pops what it
 * pushed before it returns. Reading stops at the first element that does not fit, so the target
 * may be partly filled when the result is false.
 */
#include "script/luaconvert.h"

#include <lua.hpp>

#include "data/schema/objectpath.h"
#include "script/brennacobjectLua.h"
#include "script/brnLua.h"

namespace {

// A number as Lua converts it (a numeric string too; anything else 0),
// truncated toward zero to 32 bits.
int toInt32(int index) {
    const lua_Number n = lua_tonumberx(L, index, nullptr);
    return brnLuaToInt(n);
}

void setIntField(const char* name, int value) {
    // The table to fill is expected on top of the stack; the pushed value moves it to -2.
    lua_pushinteger(L, value);
    lua_setfield(L, -2, name);
}

void setStringField(const char* name, const TCharHolder& value) {
    lua_pushstring(L, value.mb_str());
    lua_setfield(L, -2, name);
}

// Pushes an array of the elements, each pushed by push.
template <class V, class Push>
void pushArray(const V& values, Push push) {
    lua_createtable(L, static_cast<int>(values.size()), 0);
    lua_Integer k = 1;
    for (const auto& v : values) {
        // push has to leave exactly one value, because the next call takes the top as the element
        // and expects the array right below it.
        push(v);
        lua_rawseti(L, -2, k++);
    }
}

// Reads elements 1, 2, ... of the table at index until the first nil; read
// gets the element on top of the stack and appends it, or returns false.
template <class Read>
bool readList(int index, Read read) {
    for (lua_Integer k = 1;; ++k) {
        lua_pushinteger(L, k);
        // The key just pushed shifts a relative index by one, so -2 has to be read as -3, while an
        // absolute index stays valid. lua_gettable also honours an __index metamethod.
        lua_gettable(L, index < 0 ? index - 1 : index);
        // Reaching nil is the normal end and counts as success, so an empty table gives true with
        // nothing appended.
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        // The element is popped before the result is looked at, which keeps the stack balanced on
        // failure too.
        const bool ok = read();
        lua_pop(L, 1);
        if (!ok)
            return false;
    }
}

}  // namespace

int brnLuaToInt(double value) {
    // Only NaN differs from itself. It has to be caught first, since it would pass both range
    // tests and reach the cast.
    if (!(value == value))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double to int is
    // undefined. 3e9 gives 2147483647, and -7.9 reaches the cast and gives -7.
    if (value >= 2147483647.0)
        return 2147483647;
    // The smallest int is written as a subtraction because 2147483648 itself does not fit an int.
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<int>(value);
}

void ConvertToLua(const wxPoint& value) {
    lua_createtable(L, 0, 2);
    setIntField("x", value.x);
    setIntField("y", value.y);
}

void ConvertToLua(const wxRect& value) {
    lua_createtable(L, 0, 4);
    setIntField("x", value.x);
    setIntField("y", value.y);
    setIntField("width", value.width);
    setIntField("height", value.height);
}

void ConvertToLua(const TSprite& value) {
    lua_createtable(L, 0, 3);
    lua_pushstring(L, value.GetPathHolder().GetFullPath(1).mb_str().c_str());
    lua_setfield(L, -2, "path");
    // Leaves the nested x and y table on top, with the sprite's table below it, ready for the
    // lua_setfield that follows.
    ConvertToLua(value.GetPosition());
    lua_setfield(L, -2, "position");
    setIntField("pause", value.GetPause());
}

void ConvertToLua(const TTextLanguage& value) {
    lua_createtable(L, 0, 3);
    setStringField("text", value.text);
    // The member speech is called "sound" in Lua; the reading side uses the same name, so the two
    // must change together.
    setStringField("sound", value.speech);
    setIntField("language", value.language);
}

void ConvertToLua(const TBrnObjRef& value) { CreateBrennacObject(L, value); }

void ConvertToLua(const TBList& value) {
    lua_createtable(L, static_cast<int>(value.size()), 0);
    // Object lists get a metatable here, which the plain arrays made by pushArray do not.
    luaL_setmetatable(L, kTableMetatable);
    lua_Integer k = 1;
    for (TBrennacObject* o : value) {
        CreateBrennacObject(L, o);
        lua_rawseti(L, -2, k++);
    }
}

void ConvertToLua(const std::vector<bool>& value) {
    pushArray(value, [](bool b) { lua_pushboolean(L, b); });
}
void ConvertToLua(const std::vector<int>& value) {
    pushArray(value, [](int v) { lua_pushinteger(L, v); });
}
void ConvertToLua(const std::vector<float>& value) {
    pushArray(value, [](float v) { lua_pushnumber(L, static_cast<double>(v)); });
}
void ConvertToLua(const std::vector<wxPoint>& value) {
    pushArray(value, [](const wxPoint& v) { ConvertToLua(v); });
}
void ConvertToLua(const std::vector<wxRect>& value) {
    pushArray(value, [](const wxRect& v) { ConvertToLua(v); });
}
void ConvertToLua(const std::vector<TCharHolder>& value) {
    pushArray(value, [](const TCharHolder& v) { lua_pushstring(L, v.mb_str()); });
}
void ConvertToLua(const std::vector<TSprite>& value) {
    pushArray(value, [](const TSprite& v) { ConvertToLua(v); });
}
void ConvertToLua(const std::vector<TTextLanguage>& value) {
    pushArray(value, [](const TTextLanguage& v) { ConvertToLua(v); });
}

bool ConvertFromLua(wxPoint& value, int index) {
    lua_getfield(L, index, "x");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    // Stored before y is looked at: {x=5} changes value.x to 5 and still returns false.
    value.x = toInt32(-1);
    lua_pop(L, 1);
    lua_getfield(L, index, "y");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    value.y = toInt32(-1);
    lua_pop(L, 1);
    return true;
}

bool ConvertFromLua(wxRect& value, int index) {
    // The two arrays run in parallel, so entry i of one must belong to entry i of the other.
    // Members read before a missing field keep their new values.
    int* parts[] = {&value.x, &value.y, &value.width, &value.height};
    const char* names[] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        lua_getfield(L, index, names[i]);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return false;
        }
        *parts[i] = toInt32(-1);
        lua_pop(L, 1);
    }
    return true;
}

bool ConvertFromLua(TSprite& value, int index) {
    // Made absolute because the table is read again after other values were pushed and popped.
    // Only a missing path makes the sprite fail; position and pause have defaults.
    const int table = lua_absindex(L, index);
    lua_getfield(L, table, "path");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    const char* path = lua_tostring(L, -1);
    // The text is handed over before the pop, as Lua guarantees the pointer only while the string
    // is on the stack. A path of a kind without a text form, such as a table, gives an empty path.
    value.SetPath(TCharHolder(path ? path : ""));
    lua_pop(L, 1);
    wxPoint position(0, 0);
    lua_getfield(L, table, "position");
    // The result is ignored on purpose of the default: position={x=3} ends as (3,0), and a
    // position that is no table as (0,0).
    if (lua_istable(L, -1))
        ConvertFromLua(position, lua_gettop(L));
    lua_pop(L, 1);
    value.SetPosition(position);
    lua_getfield(L, table, "pause");
    value.SetPause(lua_type(L, -1) == LUA_TNUMBER ? toInt32(-1) : -1);
    lua_pop(L, 1);
    return true;
}

bool ConvertFromLua(TTextLanguage& value, int index) {
    const int table = lua_absindex(L, index);
    // Both sound and text must be present, while language falls back to -1. When only text is
    // missing, value.speech has already been replaced.
    lua_getfield(L, table, "sound");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    const char* sound = lua_tostring(L, -1);
    value.speech = TCharHolder(sound ? sound : "");
    lua_pop(L, 1);
    lua_getfield(L, table, "text");
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        return false;
    }
    const char* text = lua_tostring(L, -1);
    value.text = TCharHolder(text ? text : "");
    lua_pop(L, 1);
    lua_getfield(L, table, "language");
    value.language = lua_type(L, -1) == LUA_TNUMBER ? toInt32(-1) : -1;
    lua_pop(L, 1);
    return true;
}

bool ConvertFromLua(TBrnObjRef& value, int index) { return GetObjectFromLua(value, index); }

bool ConvertFromLua(TBList& value, int index) {
    const int table = lua_absindex(L, index);
    // Uses the raw length and skips nils instead of stopping at the first one as readList does:
    // with length 3 and a nil at 2, the elements 1 and 3 are still read.
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, table));
    for (lua_Integer k = 1; k <= n; ++k) {
        lua_rawgeti(L, table, k);
        TBrnObjRef handle;
        bool ok = true;
        // A string is looked up as a name or id, with warnings on, and a failed search ends the
        // conversion. A userdata is taken as an object handle; other kinds, numbers included, are
        // refused.
        switch (lua_type(L, -1)) {
        case LUA_TNIL: lua_pop(L, 1); continue;
        case LUA_TSTRING: ok = FindObjectByNameOrId(wxString(lua_tostring(L, -1)), handle, true); break;
        case LUA_TUSERDATA: GetObjectFromLua(handle, lua_gettop(L)); break;
        default: ok = false; break;
        }
        lua_pop(L, 1);
        if (!ok)
            return false;
        value.push_back(handle, false);
    }
    return true;
}

bool ConvertFromLua(std::vector<bool>& value, int index) {
    return readList(index, [&] {
        // Takes real booleans only: 1 or "true" ends the conversion with false.
        if (!lua_isboolean(L, -1))
            return false;
        value.push_back(lua_toboolean(L, -1) != 0);
        return true;
    });
}

bool ConvertFromLua(std::vector<int>& value, int index) {
    return readList(index, [&] {
        if (lua_type(L, -1) != LUA_TNUMBER)
            return false;
        value.push_back(toInt32(-1));
        return true;
    });
}

bool ConvertFromLua(std::vector<float>& value, int index) {
    const int table = lua_absindex(L, index);
    lua_len(L, table);
    const lua_Integer n = lua_tointegerx(L, -1, nullptr);
    lua_pop(L, 1);
    // The length only serves to reserve memory, and only below 16777216, so that an odd __len
    // result cannot ask for a huge block. The loop itself runs until the first nil.
    if (n > 0 && n < (1 << 24))
        value.reserve(value.size() + static_cast<size_t>(n));
    for (lua_Integer k = 1;; ++k) {
        lua_rawgeti(L, table, k);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return true;
        }
        if (lua_type(L, -1) != LUA_TNUMBER) {
            lua_pop(L, 1);
            return false;
        }
        value.push_back(static_cast<float>(lua_tonumber(L, -1)));
        lua_pop(L, 1);
    }
}

bool ConvertFromLua(std::vector<wxPoint>& value, int index) {
    return readList(index, [&] {
        wxPoint p;
        if (!ConvertFromLua(p, -1))
            return false;
        value.push_back(p);
        return true;
    });
}

bool ConvertFromLua(std::vector<wxRect>& value, int index) {
    return readList(index, [&] {
        wxRect r;
        if (!ConvertFromLua(r, -1))
            return false;
        value.push_back(r);
        return true;
    });
}

bool ConvertFromLua(std::vector<TCharHolder>& value, int index) {
    return readList(index, [&] {
        // A number is refused here, although lua_tostring would convert it.
        if (lua_type(L, -1) != LUA_TSTRING)
            return false;
        value.emplace_back(lua_tostring(L, -1));
        return true;
    });
}

bool ConvertFromLua(std::vector<TSprite>& value, int index) {
    return readList(index, [&] {
        // Tested first because lua_getfield raises an error on values that cannot be indexed, such
        // as numbers.
        if (!lua_istable(L, -1))
            return false;
        TSprite s;
        if (!ConvertFromLua(s, -1))
            return false;
        value.push_back(s);
        return true;
    });
}

bool ConvertFromLua(std::vector<TTextLanguage>& value, int index) {
    return readList(index, [&] {
        TTextLanguage t;
        if (!ConvertFromLua(t, -1))
            return false;
        value.push_back(t);
        return true;
    });
}
