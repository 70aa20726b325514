// Sprite values as Lua handles (metatable "Brennac.TSprite"): each handle owns
// its own copy of a sprite.
#pragma once

#include "base/wxgeometry.h"
#include "data/sprite.h"

struct lua_State;

inline constexpr const char* kSpriteMetatable = "Brennac.TSprite";

// What the renderer knows of a picture: its pixel size and the place of its
// first part. The renderer installs the lookup; without one (or for a picture
// it cannot load) the lookup answers false.
struct TSpritePictureInfo {
    int width = -1;
    int height = -1;
    bool hasPart = false;
    int left = 0, top = 0, right = 0, bottom = 0;
};
using TSpritePictureLookup = bool (*)(const TSprite& sprite, TSpritePictureInfo& info);
TSpritePictureLookup SetSpritePictureLookup(TSpritePictureLookup lookup);

int luaopen_Sprite(lua_State* state);
// Pushes a new handle holding a copy of the sprite.
void CreateTSprite(lua_State* state, const TSprite& sprite);
// The sprite of the handle at index; the standard argument type error for any
// other value, and an error for a handle whose sprite was freed.
TSprite* CheckSprite(lua_State* state, int index);
