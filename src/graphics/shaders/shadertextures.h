// The pictures a shader binds to its texture uniforms, shared by the shader
// kinds. Pictures belong to the picture code, which installs the few
// operations shaders need with SetShaderPictureOps; until then texture
// uniforms stay unbound.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "graphics/graphicsSubSystem.h"

class TPictureIO;
class TSpriteHandle;

struct TShaderPictureOps {
    TPictureIO* (*create)();
    void (*destroy)(TPictureIO* picture);
    // Drops the picture's sprite so that it can be loaded again.
    void (*dropSprite)(TPictureIO* picture);
    bool (*loadFile)(TPictureIO* picture, const char* path);
    bool (*fromTarget)(TPictureIO* picture, TFramebuffer* target);
    TSpriteHandle* (*sprite)(TPictureIO* picture);
};
void SetShaderPictureOps(const TShaderPictureOps* ops);
const TShaderPictureOps* GetShaderPictureOps();

// Wrapping and border colour of one texture uniform.
struct TextureHandling {
    TextureHandling() = default;
    TextureHandling(TAddressType address_, float r_, float g_, float b_, float a_)
        : r(r_), g(g_), b(b_), a(a_), address(address_) {}
    float r = 0, g = 0, b = 0, a = 0;
    TAddressType address = eAddressBorder;
    TInterpolationEnum interpolation = eInterpolationLinear;
};

// The uniform of a texture entry ("_t_" + sampler name): a location or byte
// offset, -1 when the shader has none.
int TextureUniform(const TShader& shader, const char* name);

class TShaderTextureList {
public:
    TShaderTextureList() = default;
    ~TShaderTextureList();
    TShaderTextureList(const TShaderTextureList&) = delete;
    TShaderTextureList& operator=(const TShaderTextureList&) = delete;

    // Loads the file (path) or the target's colour texture into the picture
    // of key, reusing the key's picture when it has one.
    void Set(int key, const char* path, TFramebuffer* target);
    // Binds each picture's first sprite part on unit(i, key): a render target
    // through its colour texture, an atlas texture with the key's handling
    // (linear, transparent black border when none). Calls bound(i, key, unit)
    // after each bind.
    template <class Unit, class Bound>
    void Bind(const std::map<int, TextureHandling>& handling, Unit unit, Bound bound, bool handlingFirst) const {
        for (size_t i = 0; i < entries.size(); ++i) {
            int u = unit(static_cast<int>(i), entries[i].first);
            if (bindOne(entries[i], handling, u, handlingFirst))
                bound(entries[i].first, u);
        }
    }

    std::vector<std::pair<int, TPictureIO*>> entries;

private:
    bool bindOne(const std::pair<int, TPictureIO*>& e, const std::map<int, TextureHandling>& handling, int unit,
                 bool handlingFirst) const;
};
