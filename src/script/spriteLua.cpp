/*
 * Gives Lua scripts a sprite type: each handle is a userdata box around a heap-allocated TSprite
 * copy. CreateTSprite builds a handle, and the script methods reach the sprite through
 * CheckSprite, which rejects foreign values and emptied boxes. Lua's collector frees the copy
 * through the metatable that luaopen_Sprite sets up, so that function has to run before a handle
 * is made. Picture sizes come from a lookup shared by all Lua states and installed separately; the
 * size and rectangle queries cope with its absence.
 */
#include "script/spriteLua.h"

#include <lua.hpp>

#include "base/wxfilename.h"
#include "script/brnLua.h"
#include "script/luaconvert.h"

namespace {

TSpritePictureLookup g_lookup = nullptr;

struct SpriteBox {
    TSprite* sprite;
};

// False both when no lookup is installed and when the lookup itself fails, so callers need one
// test only.
bool pictureInfo(const TSprite& sprite, TSpritePictureInfo& info) { return g_lookup && g_lookup(sprite, info); }

void pushPoint(lua_State* state, int x, int y) {
    lua_createtable(state, 0, 2);
    lua_pushinteger(state, x);
    lua_setfield(state, -2, "x");
    lua_pushinteger(state, y);
    lua_setfield(state, -2, "y");
}

int CreateSprite(lua_State* state) {
    const char* path = luaL_checkstring(state, 1);
    CreateTSprite(state, TSprite(wxFileName(wxString(path))));
    return 1;
}

// Runs as __gc. Clearing the pointer makes a second run harmless, because deleting null does
// nothing, and lets CheckSprite recognise a freed handle.
int DeleteSprite(lua_State* state) {
    auto* box = static_cast<SpriteBox*>(luaL_checkudata(state, 1, kSpriteMetatable));
    delete box->sprite;
    box->sprite = nullptr;
    return 0;
}

int PrintSprite(lua_State* state) {
    const TSprite* s = CheckSprite(state, 1);
    if (s->IsEmpty()) {
        lua_pushstring(state, "Sprite: Empty");
        return 1;
    }
    lua_pushfstring(state, "Sprite: path %s, width %d, height %d, pos (%d,%d)",
                    s->GetPathHolder().GetFullPath(1).mb_str().c_str(), s->GetWidth(), s->GetHeight(),
                    s->GetPosition().x, s->GetPosition().y);
    return 1;
}

int SetPath(lua_State* state) {
    TSprite* s = CheckSprite(state, 1);
    // The type test keeps numbers out, which lua_tostring would otherwise convert; a non-string
    // argument leaves the path unchanged.
    if (lua_type(state, 2) == LUA_TSTRING)
        s->SetPath(TCharHolder(wxFileName(wxString(lua_tostring(state, 2))).GetFullPath()));
    return 0;
}

int GetPath(lua_State* state) {
    const TSprite* s = CheckSprite(state, 1);
    lua_pushstring(state, s->GetPathHolder().GetFullPath(1).mb_str().c_str());
    return 1;
}

int GetSize(lua_State* state) {
    const TSprite* s = CheckSprite(state, 1);
    TSpritePictureInfo info;
    // A failed lookup may have filled info partly, so it is reset and the script gets x = -1, y =
    // -1.
    if (!pictureInfo(*s, info))
        info = TSpritePictureInfo();
    pushPoint(state, info.width, info.height);
    return 1;
}

int GetInnerRect(lua_State* state) {
    const TSprite* s = CheckSprite(state, 1);
    TSpritePictureInfo info;
    if (!pictureInfo(*s, info) || !info.hasPart)
        return 0;
    // ConvertToLua pushes onto the global L, which is pointed at the calling state, possibly a
    // coroutine, and then put back. Edges 10 and 42 give a width of 32.
    lua_State* saved = L;
    L = state;
    ConvertToLua(wxRect(info.left, info.top, info.right - info.left, info.bottom - info.top));
    L = saved;
    return 1;
}

int SetPosition(lua_State* state) {
    TSprite* s = CheckSprite(state, 1);
    if (!lua_istable(state, 2))
        return 0;
    // A missing or non-numeric field reads as 0, so {x = 5} moves the sprite to (5, 0).
    lua_getfield(state, 2, "x");
    const int x = brnLuaToInt(lua_tonumberx(state, -1, nullptr));
    lua_getfield(state, 2, "y");
    const int y = brnLuaToInt(lua_tonumberx(state, -1, nullptr));
    lua_pop(state, 2);
    s->SetPosition(wxPoint(x, y));
    return 0;
}

int GetPosition(lua_State* state) {
    const TSprite* s = CheckSprite(state, 1);
    pushPoint(state, s->GetPosition().x, s->GetPosition().y);
    return 1;
}

// Only the methods: collection and construction stay out of scripts' reach.
const luaL_Reg kSpriteMethods[] = {
    {"setPath", SetPath},         {"getPath", GetPath},         {"getSize", GetSize}, {"getInnerRect", GetInnerRect},
    {"setPosition", SetPosition}, {"getPosition", GetPosition}, {nullptr, nullptr},
};

}  // namespace

// Returns the previous lookup so that a caller can reinstate it; nullptr uninstalls.
TSpritePictureLookup SetSpritePictureLookup(TSpritePictureLookup lookup) {
    TSpritePictureLookup before = g_lookup;
    g_lookup = lookup;
    return before;
}

int luaopen_Sprite(lua_State* state) {
    luaL_newmetatable(state, kSpriteMetatable);
    luaL_newlib(state, kSpriteMethods);
    // The method table serves twice: as __index, and as __metatable, so getmetatable shows scripts
    // the methods instead of the real metatable with its __gc.
    lua_pushvalue(state, -1);
    lua_setfield(state, -3, "__metatable");
    lua_setfield(state, -2, "__index");
    lua_pushcfunction(state, PrintSprite);
    lua_setfield(state, -2, "__tostring");
    lua_pushcfunction(state, DeleteSprite);
    lua_setfield(state, -2, "__gc");
    lua_pop(state, 1);
    lua_pushcfunction(state, CreateSprite);
    lua_setglobal(state, "createSprite");
    return 0;
}

void CreateTSprite(lua_State* state, const TSprite& sprite) {
    auto* box = static_cast<SpriteBox*>(lua_newuserdatauv(state, sizeof(SpriteBox), 1));
    // Null before the metatable is attached: if the copy then throws, __gc finds an empty box
    // rather than a wild pointer.
    box->sprite = nullptr;
    luaL_setmetatable(state, kSpriteMetatable);
    box->sprite = new TSprite(sprite);
}

TSprite* CheckSprite(lua_State* state, int index) {
    auto* box = static_cast<SpriteBox*>(luaL_checkudata(state, index, kSpriteMetatable));
    // luaL_argerror does not return, so callers receive a non-null sprite.
    if (!box->sprite)
        luaL_argerror(state, index, "sprite already freed");
    return box->sprite;
}
