/*
 * Keeps pictures under integer keys and binds them to texture units for a shader. Pictures are
 * created, loaded, looked up and destroyed through one shared table of function pointers, s_ops,
 * which must be installed before Set has an effect. Set fills a key's picture; bindOne later goes
 * from picture to sprite, to the sprite's first part, and on to a framebuffer or an atlas texture.
 */
#include "graphics/shaders/shadertextures.h"

#include <string>

#include "graphics/graphics.h"

namespace {
const TShaderPictureOps* s_ops = nullptr;
}

void SetShaderPictureOps(const TShaderPictureOps* ops) { s_ops = ops; }
const TShaderPictureOps* GetShaderPictureOps() { return s_ops; }

int TextureUniform(const TShader& shader, const char* name) {
    return name ? shader.GetUniform(("_t_" + std::string(name)).c_str()) : -1;
}

TShaderTextureList::~TShaderTextureList() {
    // Pictures are freed through the table, so it has to stay installed until the last list is
    // gone.
    for (auto& e : entries)
        if (e.second && s_ops)
            s_ops->destroy(e.second);
}

void TShaderTextureList::Set(int key, const char* path, TFramebuffer* target) {
    if (!s_ops)
        return;
    TPictureIO* picture = nullptr;
    for (auto& e : entries) {
        if (e.first == key && e.second) {
            picture = e.second;
            // The entry is kept and its picture refilled, so the key holds its index in entries,
            // which Bind hands to unit().
            s_ops->dropSprite(picture);
            break;
        }
    }
    if (!picture) {
        picture = s_ops->create();
        if (!picture)
            return;
        entries.emplace_back(key, picture);
    }
    if (target)
        s_ops->fromTarget(picture, target);
    else if (path)
        s_ops->loadFile(picture, path);
}

bool TShaderTextureList::bindOne(const std::pair<int, TPictureIO*>& e, const std::map<int, TextureHandling>& handling,
                                 int unit, bool handlingFirst) const {
    if (!s_ops || !e.second)
        return false;
    TSpriteHandle* sprite = s_ops->sprite(e.second);
    if (!sprite || sprite->parts.empty())
        return false;
    const TSpritePartHandle* part = sprite->parts.front();
    // A negative index marks a part backed by a framebuffer; the key's handling is not applied to
    // it.
    if (part->textureIndex < 0) {
        if (!part->framebuffer)
            return false;
        part->framebuffer->BindTexture(unit);
        return true;
    }
    if (!graphics || part->textureIndex >= static_cast<int>(graphics->textures.size()))
        return false;
    TTextureRecord* record = graphics->textures[part->textureIndex]->texture;
    if (!record || !record->texture)
        return false;
    TextureHandling h;
    auto it = handling.find(e.first);
    if (it != handling.end())
        h = it->second;
    // OpenGL sets the handling on the bound texture, constant-block shaders
    // before binding.
    if (handlingFirst) {
        record->texture->SetAddressHandling(h.interpolation, h.address, h.r, h.g, h.b, h.a);
        record->texture->Bind(unit);
    } else {
        record->texture->Bind(unit);
        record->texture->SetAddressHandling(h.interpolation, h.address, h.r, h.g, h.b, h.a);
    }
    return true;
}
