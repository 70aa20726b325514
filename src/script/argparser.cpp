// Parsing a command's arguments.
#include "script/argparser.h"

#include <lua.hpp>

#include "base/wxlog.h"
#include "data/schema/objectpath.h"
#include "script/brennacobjectLua.h"
#include "script/brnLua.h"
#include "script/luaconvert.h"

namespace {

// Message of the last userdata mismatch. It is kept apart from the log so that a caller can fetch
// it through TakeArgumentTypeError after a conversion has returned false.
std::string pendingTypeError;

// Only logs; each caller still has to return its own failure value.
template <typename... Args>
void parseError(const wchar_t* format, const Args&... args) {
    BRN_LOG(wxLOG_Error, format, args...);
}

// A type outside the name table's range falls back to entry 0, so building an error message can't
// read past the array.
const wchar_t* typeName(TArgType type) { return strArgType[type >= 0 && type <= eArgTable ? type : 0]; }

// The value at index must be indexable, since lua_getfield raises a Lua error on a plain number or
// nil. The pop leaves the stack as it was found.
bool fieldIsNil(int index, const char* name) {
    lua_getfield(L, index, name);
    const bool nil = lua_isnil(L, -1);
    lua_pop(L, 1);
    return nil;
}

// Compares the exact type because lua_isstring would also accept numbers: {path = 5} does not
// count as a string field.
bool fieldIsString(int index, const char* name) {
    lua_getfield(L, index, name);
    const bool isString = lua_type(L, -1) == LUA_TSTRING;
    lua_pop(L, 1);
    return isString;
}

// A full userdata that is no object handle: remembers the type error.
bool rejectForeignUserdata(int index) {
    // Anything but userdata passes here, and so does a real object handle; other types are left to
    // the conversion itself.
    if (lua_type(L, index) != LUA_TUSERDATA || OptBrennacObject(L, index))
        return false;
    pendingTypeError = std::string("bad argument #") + std::to_string(index) + " (" + kObjectMetatable +
                       " expected, got " + luaL_typename(L, index) + ")";
    return true;
}

// Stops at the first foreign element, whose message is then the pending one. Each element is
// popped before the next is read, so long lists don't grow the stack.
bool listHasForeignUserdata(int table) {
    const lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, table));
    for (lua_Integer k = 1; k <= n; ++k) {
        lua_rawgeti(L, table, k);
        const bool foreign = rejectForeignUserdata(lua_gettop(L));
        lua_pop(L, 1);
        if (foreign)
            return true;
    }
    return false;
}

// Converts into a local first, so a failed conversion leaves arg untouched.
template <class T>
bool convertValue(TArgument& arg, int index) {
    T value{};
    if (!ConvertFromLua(value, index))
        return false;
    arg.Set(value);
    return true;
}

bool convertTable(TArgument& arg, TArgType kind, int index) {
    switch (kind) {
    // Any table is accepted, but nothing is stored in arg: success here says only that the
    // argument was a table.
    case eArgTable: return true;
    case eArgPoint: return convertValue<wxPoint>(arg, index);
    case eArgRect: return convertValue<wxRect>(arg, index);
    case eArgSprite: return convertValue<TSprite>(arg, index);
    case eArgText: return convertValue<TTextLanguage>(arg, index);
    case eArgIntList: return convertValue<std::vector<int>>(arg, index);
    case eArgFloatList: return convertValue<std::vector<float>>(arg, index);
    case eArgPointList: return convertValue<std::vector<wxPoint>>(arg, index);
    case eArgRectList: return convertValue<std::vector<wxRect>>(arg, index);
    case eArgStringList: return convertValue<std::vector<TCharHolder>>(arg, index);
    case eArgSpriteList: return convertValue<std::vector<TSprite>>(arg, index);
    case eArgTextList: return convertValue<std::vector<TTextLanguage>>(arg, index);
    case eArgBoolList: return convertValue<std::vector<bool>>(arg, index);
    case eArgPathList: {
        // Paths share their C++ type with the string list, so Set could not tell them apart;
        // SetPaths marks the difference.
        std::vector<TCharHolder> paths;
        if (!ConvertFromLua(paths, index))
            return false;
        arg.SetPaths(paths);
        return true;
    }
    case eArgObjectList: {
        // Runs before the conversion so that a wrong userdata leaves its specific message pending,
        // not just a bare false.
        if (listHasForeignUserdata(index))
            return false;
        TBList list;
        if (!ConvertFromLua(list, index))
            return false;
        arg.Set(list);
        return true;
    }
    default: return false;
    }
}

}  // namespace

// The swap empties the pending message, so each error is handed out once and a second call returns
// an empty string.
std::string TakeArgumentTypeError() {
    std::string error;
    error.swap(pendingTypeError);
    return error;
}

// The table test has to come first, as the field lookup would raise an error on a number. Any
// value but nil marks the table, even flags = false.
bool IsArgumentFlags(int index) { return lua_istable(L, index) && !fieldIsNil(index, "flags"); }
bool IsPointArgument(int index) { return !fieldIsNil(index, "x") && !fieldIsNil(index, "y"); }
bool IsRectArgument(int index) {
    return IsPointArgument(index) && !fieldIsNil(index, "width") && !fieldIsNil(index, "height");
}
bool IsSpriteArgument(int index) { return fieldIsString(index, "path"); }
bool IsTextArgument(int index) { return fieldIsString(index, "text"); }

// Expects a table. The order of the tests matters: {x=1, y=2, width=3, height=4} also passes the
// point test, so rectangles are tried before points. A table with none of these shapes is judged
// as a list by its first element alone; an empty one stays eArgVariant. Numbers give a float list,
// never an int list.
TArgType GetArgumentType(int index) {
    if (IsSpriteArgument(index))
        return eArgSprite;
    if (IsRectArgument(index))
        return eArgRect;
    if (IsPointArgument(index))
        return eArgPoint;
    if (IsTextArgument(index))
        return eArgText;
    lua_rawgeti(L, index, 1);
    const int element = lua_gettop(L);
    TArgType type = eArgVariant;
    switch (lua_type(L, element)) {
    case LUA_TBOOLEAN: type = eArgBoolList; break;
    case LUA_TNUMBER: type = eArgFloatList; break;
    case LUA_TSTRING: type = eArgStringList; break;
    case LUA_TUSERDATA: type = eArgObjectList; break;
    case LUA_TTABLE:
        if (IsSpriteArgument(element))
            type = eArgSpriteList;
        else if (IsRectArgument(element))
            type = eArgRectList;
        else if (IsPointArgument(element))
            type = eArgPointList;
        else if (IsTextArgument(element))
            type = eArgTextList;
        break;
    default: break;
    }
    lua_pop(L, 1);
    return type;
}

// Dispatches on the actual Lua type and does not coerce between strings and numbers: "5" is
// refused for eArgInt, and 5 for eArgString. Nil reaches the default case and fails. Logging the
// failure is left to the caller.
bool ConvertArgumentFromLua(TArgument& arg, TArgType expected, int index) {
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        if (expected != eArgBool && expected != eArgVariant)
            return false;
        arg.Set(lua_toboolean(L, index) != 0);
        return true;
    case LUA_TNUMBER:
        if (expected == eArgInt) {
            // Integers (and floats with an integral value) keep their low
            // 32 bits; a fraction gives 0.
            int exact = 0;
            const lua_Integer value = lua_tointegerx(L, index, &exact);
            // Going through unsigned types makes the narrowing wrap: 4294967297 becomes 1, and
            // 4294967295 becomes -1.
            arg.Set(static_cast<int>(static_cast<uint32_t>(static_cast<uint64_t>(value))));
            return true;
        }
        if (expected != eArgFloat && expected != eArgVariant)
            return false;
        // A variant takes every number this way, so an integer passed to it arrives as a double.
        arg.Set(static_cast<double>(lua_tonumber(L, index)));
        return true;
    case LUA_TSTRING: {
        // Up to the first zero byte, as a C string.
        const wxString text(lua_tostring(L, index));
        if (expected == eArgString || expected == eArgVariant) {
            arg.Set(text);
            return true;
        }
        if (expected == eArgPath) {
            arg.SetPath(text);
            return true;
        }
        if (expected == eArgObject) {
            TBrnObjRef handle;
            // An empty name skips the lookup and stores an empty handle as a valid argument; a
            // name that isn't found fails the conversion.
            if (!text.empty() && !FindObjectByNameOrId(text, handle, true))
                return false;
            arg.Set(handle);
            return true;
        }
        return false;
    }
    case LUA_TTABLE: {
        if (expected == eArgVariant) {
            const TArgType kind = GetArgumentType(index);
            // A table of no recognised shape, such as {}, still succeeds for a variant, with the
            // argument cleared.
            if (kind == eArgVariant) {
                arg.Clear();
                return true;
            }
            return convertTable(arg, kind, index);
        }
        return convertTable(arg, expected, index);
    }
    case LUA_TUSERDATA: {
        if (expected != eArgObject && expected != eArgVariant)
            return false;
        if (rejectForeignUserdata(index))
            return false;
        TBrnObjRef handle;
        GetObjectFromLua(handle, index);
        arg.Set(handle);
        return true;
    }
    default: return false;
    }
}

TArgParser::TArgParser() : m_flags(16) {}

TArgParser::~TArgParser() { Clear(); }

// The containers hold plain owning pointers, so the arguments are deleted before the containers
// are emptied. Pointers handed out by GetArgument or GetFlagArgument dangle afterwards.
void TArgParser::Clear() {
    for (TArgument* a : m_args)
        delete a;
    m_args.clear();
    for (auto& entry : m_flags)
        delete entry.second;
    m_flags.clear();
}

// Reads positional arguments from stack slot 1 upwards, then at most one flags table in last
// place. Only the syntax's address is kept, so it must outlive later flag lookups. After a
// failure, the arguments converted so far stay owned here until Clear.
bool TArgParser::ParseArguments(const TArgSyntax& syntax) {
    // A type error left by a conversion no one took is not this parse's.
    pendingTypeError.clear();
    m_syntax = &syntax;
    int last = lua_gettop(L);
    // Trailing nils count as omitted: (5, nil, nil) leaves last at 1. A nil before a real value is
    // kept and fails its conversion.
    while (last > 0 && lua_isnil(L, last))
        --last;
    const int mandatory = syntax.MandatoryCount();
    if (last < mandatory) {
        parseError(L"Command has too few arguments.");
        return false;
    }
    for (int b = 1; b <= last; ++b) {
        if (IsArgumentFlags(b)) {
            // The count check above includes the flags table. With two mandatory arguments, (1,
            // {flags=true}) has last = 2 and passes it, so the missing second argument is caught
            // here.
            if (b <= mandatory) {
                parseError(L"Command has too few arguments, flags found instead of Argument #%d.", b);
                return false;
            }
            if (b < last) {
                parseError(L"Flags must be last parameter.");
                return false;
            }
            return ParseFlags(b);
        }
        if (b > syntax.ArgTypes().GetCount()) {
            parseError(L"Command has more arguments than defined in command syntax.");
            return false;
        }
        const TArgType kind = syntax.ArgTypes().Item(b - 1);
        auto* arg = new TArgument;
        if (!ConvertArgumentFromLua(*arg, kind, b)) {
            delete arg;
            parseError(L"Wrong argument type for Argument #%d (expected %s)", b, typeName(kind));
            return false;
        }
        m_args.push_back(arg);
    }
    // Reached only when the call had no flags table, so a single mandatory flag is enough to fail;
    // otherwise ParseFlags makes this check.
    for (const auto& entry : syntax.FlagsByLongName()) {
        if (entry.second->mandatory) {
            parseError(L"Mandatory flag %s is missing.", entry.second->longName);
            return false;
        }
    }
    return true;
}

// Walks the flags of the syntax, not the fields of the table, so the "flags" marker itself needs
// no special case. The long name wins over the short one, and the value is stored under the long
// name either way.
bool TArgParser::ParseFlags(int index) {
    for (const auto& entry : m_syntax->FlagsByLongName()) {
        const TArgFlagSyntax* flag = entry.second;
        const std::string longName = flag->longName.mb_str();
        lua_getfield(L, index, longName.c_str());
        if (lua_isnil(L, -1)) {
            // The nil is popped before the second lookup, so exactly one value is on the stack
            // whichever name matched.
            lua_pop(L, 1);
            lua_getfield(L, index, flag->shortName.mb_str().c_str());
        }
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            if (flag->mandatory) {
                parseError(L"Mandatory flag %s is missing.", flag->longName);
                return false;
            }
            continue;
        }
        auto* arg = new TArgument;
        const bool ok = ConvertArgumentFromLua(*arg, flag->type, lua_gettop(L));
        // Popped only after the conversion, which reads the value from its stack slot, and before
        // the failure exit, so both paths leave the stack balanced.
        lua_pop(L, 1);
        if (!ok) {
            delete arg;
            parseError(L"Wrong argument type for Flag %s (expected %s)", flag->longName, typeName(flag->type));
            return false;
        }
        // The map stores plain pointers, so a value already held under this name is deleted before
        // it is replaced.
        TArgument* old = nullptr;
        if (m_flags.get(flag->longName, &old))
            delete old;
        m_flags.put(flag->longName, arg);
    }
    return true;
}

// index counts from 0, unlike Lua's argument numbers. With a null out it only tells whether the
// argument exists; the parser keeps ownership of the result.
bool TArgParser::GetArgument(unsigned long index, const TArgument** out) const {
    if (index >= m_args.size())
        return false;
    if (out)
        *out = m_args[index];
    return true;
}

// Unlike GetArgument, a null out gives false here even when the flag is present.
bool TArgParser::GetFlagArgument(const wxString& name, const TArgument** out) const {
    TArgument* arg = FindFlagArgument(name);
    if (!arg || !out)
        return false;
    *out = arg;
    return true;
}

TArgument* TArgParser::FindFlagArgument(wxString name) const {
    if (!m_syntax)
        return nullptr;
    // Names of up to three characters must be known to the syntax, or an error is logged. A longer
    // name goes straight to the map, and if absent gives null without a log entry.
    if (name.length() <= 3 && !m_syntax->GetLongFlagName(name)) {
        parseError(L"Invalid flag \"%s\".", name);
        return nullptr;
    }
    TArgument* arg = nullptr;
    return m_flags.get(name, &arg) ? arg : nullptr;
}

// Positions follow the map's iteration order. Running past the end logs an error and leaves name
// unchanged, so a loop that ends on false logs once each time.
bool TArgParser::GetFlagName(unsigned long index, wxString& name) const {
    unsigned long i = 0;
    for (const auto& entry : m_flags) {
        if (i++ == index) {
            name = entry.first;
            return true;
        }
    }
    parseError(L"Position out of range.");
    return false;
}

// "edit" is longer than three characters, so its absence is not logged. Only a boolean true
// counts; edit = 1 gives false.
bool TArgParser::IsEdit() const {
    TArgument* edit = FindFlagArgument(wxString(L"edit"));
    return edit && edit->GetType() == eArgBool && edit->GetBool();
}
