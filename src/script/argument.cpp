/*
 * Implements a tagged value that stores simple kinds in plain members and strings, sprites,
 * objects, texts and lists in one owned heap object behind a void pointer. The type tag is the
 * only record of what that pointer refers to, so hold, held and visitHeld must agree on the C++
 * type of each kind. Setters and Add go through hold to create or reuse the heap value, while
 * getters fall back to a default when the kind differs. A kind can also be set without a value
 * yet, and the conversions, CopyTo and ToLua treat that state separately.
 */
#include "script/argument.h"

#include <lua.hpp>

#include <cstdio>
#include <type_traits>

#include "data/schema/brennacgame.h"
#include "data/schema/objectpath.h"
#include "script/brnLua.h"
#include "script/luaconvert.h"

// Indexed by TArgType value, so the order has to follow the enum, from eArgNone at 0 to eArgTable
// at 22.
const wchar_t* const strArgType[23] = {
    L"none",     L"bool",       L"int",           L"float",    L"point",     L"rect",      L"string",   L"path",
    L"sprite",   L"brnobject",  L"text",          L"intlist",  L"floatlist", L"pointlist", L"rectlist", L"stringlist",
    L"pathlist", L"spritelist", L"brnobjectlist", L"textlist", L"boollist",  L"variant",   L"table",
};

const wchar_t* ArgTypeLuaSyntax(int type) {
    static const wchar_t* const syntax[] = {
        L"NONE",
        L"true|false",
        L"int",
        L"float",
        L"{x=int,y=int}",
        L"{x=int,y=int,width=int,height=int}",
        L"\"string\"",
        L"\"string\" (string should contain 'brnpath:' prefix)",
        L"{x=int,y=int,path=\"string\",cutting={x=int,y=int,width=int,height=int},transparent={x=int,y=int}}",
        L"\"object path\"|\"object id\"|object",
        L"{text=\"string\",sound=\"string\",language=intlang}",
        L"{int,...}",
        L"{float,...}",
        L"{{x=int,y=int},...}",
        L"{{x=int,y=int,width=int,height=int},...}",
        L"{\"string1\",\"string2\",...}",
        L"",
        L"{{x=xval1,y=yval1,path=\"string\",cutting={x=int,y=int,width=int,height=int},transparent={x=int,y=int}},...}",
        L"{\"object path1\"|\"object id1\"|object1,...}",
        L"{{text=\"string\",sound=\"string\",language=intlang},...}",
        L"",
        L"VARIANT",
    };
    // The table stops at eArgVariant, one kind earlier than strArgType, so eArgTable yields an
    // empty text here.
    return type >= 0 && type <= eArgVariant ? syntax[type] : L"";
}

namespace {

const wchar_t kPathPrefix[] = L"brnpath:";

// 8 is the length of kPathPrefix and has to change with it: "brnpath:gfx/a" becomes "gfx/a". Only
// one prefix is removed.
wxString withoutPrefix(const wxString& text) { return text.StartsWith(kPathPrefix) ? text.Mid(8) : text; }

// Calls f with the held value cast to its type.
template <class F>
void visitHeld(TArgType type, void* p, F&& f) {
    // Each cast must name the type that hold created for the kind, because Clear deletes through
    // it. Kinds stored in plain members reach the default and f is not called.
    switch (type) {
    case eArgString:
    case eArgPath: f(static_cast<wxString*>(p)); break;
    case eArgSprite: f(static_cast<TSprite*>(p)); break;
    case eArgObject: f(static_cast<TBrnObjRef*>(p)); break;
    case eArgText: f(static_cast<TTextLanguage*>(p)); break;
    case eArgIntList: f(static_cast<std::vector<int>*>(p)); break;
    case eArgFloatList: f(static_cast<std::vector<float>*>(p)); break;
    case eArgPointList: f(static_cast<std::vector<wxPoint>*>(p)); break;
    case eArgRectList: f(static_cast<std::vector<wxRect>*>(p)); break;
    case eArgStringList:
    case eArgPathList: f(static_cast<std::vector<TCharHolder>*>(p)); break;
    case eArgSpriteList: f(static_cast<std::vector<TSprite>*>(p)); break;
    case eArgObjectList: f(static_cast<TBList*>(p)); break;
    case eArgTextList: f(static_cast<std::vector<TTextLanguage>*>(p)); break;
    case eArgBoolList: f(static_cast<std::vector<bool>*>(p)); break;
    default: break;
    }
}

template <class T>
const T& defaultOf() {
    // Getters return references, so the fallback has to outlive the call. There is one shared
    // object per C++ type, which strings and paths therefore have in common.
    static const T value{};
    return value;
}

}  // namespace

template <class T>
T& TArgument::hold(TArgType type) {
    // An existing value of the same kind is reused with its contents, which is what lets repeated
    // Add calls build up one list.
    if (m_type == type && m_ptr)
        return *static_cast<T*>(m_ptr);
    // The old value must go while m_type still describes it. If the kind matches but has no value
    // yet, as after SetType, only the allocation below is needed.
    if (m_type != type)
        Clear();
    m_type = type;
    m_ptr = new T();
    return *static_cast<T*>(m_ptr);
}

void TArgument::Clear() {
    // Deletion comes before the tag is reset, since visitHeld needs the tag to choose the
    // destructor.
    if (m_ptr)
        visitHeld(m_type, m_ptr, [](auto* p) { delete p; });
    m_ptr = nullptr;
    m_type = eArgNone;
}

// Kinds from eArgString up are left without a heap value: getters return defaults until a Set or
// Add creates one. Types outside eArgBool to eArgBoolList, such as eArgVariant, leave the argument
// at none.
void TArgument::SetType(TArgType type) {
    Clear();
    if (type < eArgBool || type > eArgBoolList)
        return;
    m_type = type;
    m_bool = false;
    m_int = 0;
    m_float = 0.0;
    m_point = wxPoint(0, 0);
    m_rect = wxRect();
}

void TArgument::Set(bool value) {
    Clear();
    m_type = eArgBool;
    m_bool = value;
}
void TArgument::Set(int value) {
    Clear();
    m_type = eArgInt;
    m_int = value;
}
void TArgument::Set(double value) {
    Clear();
    m_type = eArgFloat;
    m_float = value;
}
void TArgument::Set(const wxPoint& value) {
    Clear();
    m_type = eArgPoint;
    m_point = value;
}
void TArgument::Set(const wxRect& value) {
    Clear();
    m_type = eArgRect;
    m_rect = value;
}
void TArgument::Set(const wxString& value) {
    const wxString copy = value;  // the text may be this argument's own
    hold<wxString>(eArgString) = copy;
}
void TArgument::SetPath(const wxString& value) {
    // Copied first because value may be this argument's own string; changing the kind from string
    // to path makes hold delete it.
    const wxString copy = withoutPrefix(value);
    hold<wxString>(eArgPath) = copy;
}
void TArgument::Set(const TSprite& value) {
    const TSprite copy = value;
    hold<TSprite>(eArgSprite) = copy;
}
void TArgument::Set(const TTextLanguage& value) {
    const TTextLanguage copy = value;
    hold<TTextLanguage>(eArgText) = copy;
}
void TArgument::Set(const TBrnObjRef& value) {
    const TBrnObjRef copy = value;
    hold<TBrnObjRef>(eArgObject) = copy;
}
void TArgument::Set(TBrennacObject* value) {
    // The reference is built before Clear, so the pointer is taken over while the old value still
    // exists.
    const TBrnObjRef copy(value);
    Clear();
    hold<TBrnObjRef>(eArgObject) = copy;
}

// Setting a list to itself is a no-op. The copy covers the other overlap: passing an argument's
// own path list to Set asks for a string list, so hold would delete the source before it was read.
#define BRN_SET_LIST(TYPE, KIND, NAME)        \
    void TArgument::NAME(const TYPE& value) { \
        if (held<TYPE>(KIND) == &value)       \
            return;                           \
        const TYPE copy = value;              \
        hold<TYPE>(KIND) = copy;              \
    }
// String and path lists share one C++ type, so paths need the separate name SetPaths. It stores
// the texts as given, whereas AddPath strips the prefix.
BRN_SET_LIST(std::vector<bool>, eArgBoolList, Set)
BRN_SET_LIST(std::vector<int>, eArgIntList, Set)
BRN_SET_LIST(std::vector<float>, eArgFloatList, Set)
BRN_SET_LIST(std::vector<wxPoint>, eArgPointList, Set)
BRN_SET_LIST(std::vector<wxRect>, eArgRectList, Set)
BRN_SET_LIST(std::vector<TCharHolder>, eArgStringList, Set)
BRN_SET_LIST(std::vector<TCharHolder>, eArgPathList, SetPaths)
BRN_SET_LIST(std::vector<TSprite>, eArgSpriteList, Set)
BRN_SET_LIST(std::vector<TTextLanguage>, eArgTextList, Set)
BRN_SET_LIST(TBList, eArgObjectList, Set)
#undef BRN_SET_LIST

void TArgument::Add(bool value) { hold<std::vector<bool>>(eArgBoolList).push_back(value); }
// The Add methods append only if the argument already holds that list kind. Otherwise the old
// value is dropped: Set(5) followed by Add(7) leaves the list {7}, not {5, 7}.
void TArgument::Add(int value) { hold<std::vector<int>>(eArgIntList).push_back(value); }
void TArgument::Add(float value) { hold<std::vector<float>>(eArgFloatList).push_back(value); }
void TArgument::Add(const wxPoint& value) { hold<std::vector<wxPoint>>(eArgPointList).push_back(value); }
void TArgument::Add(const wxRect& value) { hold<std::vector<wxRect>>(eArgRectList).push_back(value); }
void TArgument::Add(const wxString& value) { hold<std::vector<TCharHolder>>(eArgStringList).emplace_back(value); }
void TArgument::AddPath(const wxString& value) {
    hold<std::vector<TCharHolder>>(eArgPathList).emplace_back(withoutPrefix(value));
}
void TArgument::Add(const TSprite& value) { hold<std::vector<TSprite>>(eArgSpriteList).push_back(value); }
void TArgument::Add(const TBrnObjRef& value) { hold<TBList>(eArgObjectList).push_back(value, false); }

bool TArgument::GetBool() const { return m_type == eArgBool && m_bool; }
// Getters do not convert: a float 2.5 read here gives 0 unless ConvertToInt was called first.
int TArgument::GetInt() const { return m_type == eArgInt ? m_int : 0; }
float TArgument::GetFloat() const { return m_type == eArgFloat ? static_cast<float>(m_float) : 0.0f; }
// A wrong kind gives (-1, -1), while a point that was only typed through SetType gives (0, 0).
wxPoint TArgument::GetPoint() const { return m_type == eArgPoint ? m_point : wxPoint(-1, -1); }
wxRect TArgument::GetRect() const { return m_type == eArgRect ? m_rect : wxRect(); }

// The reference points into the held value and is good only until the argument is changed or
// destroyed; callers that modify the argument need a copy.
#define BRN_GET(TYPE, KIND, NAME)          \
    const TYPE& TArgument::NAME() const {  \
        const TYPE* p = held<TYPE>(KIND);  \
        return p ? *p : defaultOf<TYPE>(); \
    }
BRN_GET(wxString, eArgString, GetString)
BRN_GET(wxString, eArgPath, GetPath)
BRN_GET(TSprite, eArgSprite, GetSprite)
BRN_GET(TTextLanguage, eArgText, GetText)
BRN_GET(std::vector<bool>, eArgBoolList, GetBoolList)
BRN_GET(std::vector<int>, eArgIntList, GetIntList)
BRN_GET(std::vector<float>, eArgFloatList, GetFloatList)
BRN_GET(std::vector<wxPoint>, eArgPointList, GetPointList)
BRN_GET(std::vector<wxRect>, eArgRectList, GetRectList)
BRN_GET(std::vector<TCharHolder>, eArgStringList, GetStringList)
BRN_GET(std::vector<TCharHolder>, eArgPathList, GetPathList)
BRN_GET(std::vector<TSprite>, eArgSpriteList, GetSpriteList)
BRN_GET(std::vector<TTextLanguage>, eArgTextList, GetTextList)
BRN_GET(TBList, eArgObjectList, GetObjectList)
#undef BRN_GET

TBrnObjRef TArgument::GetObject() const {
    const TBrnObjRef* p = held<TBrnObjRef>(eArgObject);
    return p ? *p : TBrnObjRef();
}

// Only a float is converted. False is also the answer for a value that is already an int, so check
// GetType() before treating it as an error.
bool TArgument::ConvertToInt() {
    if (m_type != eArgFloat)
        return false;
    Set(brnLuaToInt(m_float));
    return true;
}

bool TArgument::ConvertToIntList() {
    if (m_type == eArgNone || (m_type == eArgFloatList && !m_ptr)) {
        SetType(eArgIntList);
        // Creates a real empty list, so that ToLua has a value to push; SetType alone would leave
        // none.
        hold<std::vector<int>>(eArgIntList);
        return true;
    }
    if (m_type != eArgFloatList)
        return false;
    // Collected in a local list because GetFloatList refers to storage that Set frees.
    std::vector<int> ints;
    for (float f : GetFloatList())
        ints.push_back(brnLuaToInt(static_cast<double>(f)));
    Set(ints);
    return true;
}

bool TArgument::ConvertToObject() {
    if (m_type == eArgNone || (m_type == eArgString && !m_ptr)) {
        Set(TBrnObjRef());
        return true;
    }
    if (m_type != eArgString)
        return false;
    const wxString text = GetString();
    int table = 0, number = 0;
    char tail = 0;
    // The trailing %c detects text after the bracket: "(-2,-2)" yields 2 matches and takes this
    // branch, "(-2,-2)x" yields 3 and is looked up as a name or id.
    if (std::sscanf(text.mb_str().c_str(), "(%d,%d)%c", &table, &number, &tail) == 2 && table == -2 && number == -2) {
        TBrennacGame* game = GetLuaGame();
        // Without a game the result is an empty reference, still reported as success.
        Set(game ? game->GetAnyObject() : TBrnObjRef());
        return true;
    }
    TBrnObjRef found;
    // A failed lookup leaves the argument as the string it was, so the caller can still read the
    // text.
    if (!FindObjectByNameOrId(text, found, true))
        return false;
    Set(found);
    return true;
}

bool TArgument::ConvertToObjectList() {
    if (m_type == eArgNone || (m_type == eArgStringList && !m_ptr)) {
        Set(TBList());
        return true;
    }
    if (m_type != eArgStringList)
        return false;
    // Filled apart from the argument, so one unknown name returns false with the whole string list
    // intact; Set replaces it only after the loop has finished reading it.
    TBList list;
    for (const TCharHolder& name : GetStringList()) {
        TBrnObjRef found;
        if (!FindObjectByNameOrId(name.c_str(), found, true))
            return false;
        list.push_back(found, true);
    }
    Set(list);
    return true;
}

void TArgument::CopyTo(TArgument& dest) const {
    // Copying onto itself would clear the source before it is read.
    if (&dest == this)
        return;
    if (m_type < eArgBool || m_type > eArgBoolList) {
        dest.Clear();
        return;
    }
    // Keeps the kind of a typed argument that has no value; there is nothing for visitHeld to
    // dereference.
    if (m_type >= eArgString && !m_ptr) {
        dest.SetType(m_type);
        return;
    }
    switch (m_type) {
    case eArgBool: dest.Set(m_bool); return;
    case eArgInt: dest.Set(m_int); return;
    case eArgFloat: dest.Set(m_float); return;
    case eArgPoint: dest.Set(m_point); return;
    case eArgRect: dest.Set(m_rect); return;
    // Paths and path lists are handled by name, because the Set overload chosen below by C++ type
    // would turn them into strings and string lists.
    case eArgPath: dest.SetPath(GetPath()); return;
    case eArgPathList: dest.SetPaths(GetPathList()); return;
    default: break;
    }
    visitHeld(m_type, m_ptr, [&](auto* p) { dest.Set(*p); });
}

void TArgument::ToLua() const {
    switch (m_type) {
    case eArgBool: lua_pushboolean(L, m_bool); return;
    case eArgInt: lua_pushinteger(L, m_int); return;
    case eArgFloat: lua_pushnumber(L, m_float); return;
    case eArgPoint: ConvertToLua(m_point); return;
    case eArgRect: ConvertToLua(m_rect); return;
    default: break;
    }
    // No nil is pushed in place of the missing value, so the stack height stays the same.
    if (!m_ptr)
        return;
    if (m_type == eArgString || m_type == eArgPath) {
        // Lua copies the bytes during the call, so the temporary buffer may end with the
        // statement. The text ends at its first zero character.
        lua_pushstring(L, static_cast<wxString*>(m_ptr)->mb_str().c_str());
        return;
    }
    visitHeld(m_type, m_ptr, [](auto* p) {
        // The lambda is compiled for every type visitHeld names, including wxString. The check
        // removes that case at compile time; strings were already pushed above.
        if constexpr (!std::is_same_v<std::remove_pointer_t<decltype(p)>, wxString>)
            ConvertToLua(*p);
    });
}
