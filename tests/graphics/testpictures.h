#pragma once
// Pictures standing in for the picture code in shader texture tests: each
// loaded picture owns a one-part sprite placed by the front end s_front.

#include <string>

#include "graphics/shadertextures.h"
#include "graphics/texture.h"

class TPictureIO {
public:
    std::string loaded;
    TSpriteHandle* sprite = nullptr;
    int drops = 0;
};

inline TGraphicsInterface* s_front = nullptr;

inline const TShaderPictureOps kTestPictureOps = {
    [] { return new TPictureIO; },
    [](TPictureIO* p) {
        if (p->sprite)
            s_front->FreeSprite(p->sprite);
        delete p;
    },
    [](TPictureIO* p) {
        ++p->drops;
        if (p->sprite)
            s_front->FreeSprite(p->sprite);
        p->sprite = nullptr;
    },
    [](TPictureIO* p, const char* path) {
        p->loaded = path;
        p->sprite = new TSpriteHandle;
        return s_front->FindSprite(4, 4, 4, p->sprite, true, nullptr);
    },
    [](TPictureIO* p, TFramebuffer* target) {
        p->loaded = "target";
        p->sprite = new TSpriteHandle;
        TSpritePartHandle part;
        part.framebuffer = target;
        p->sprite->AddSpritePart(part);
        return true;
    },
    [](TPictureIO* p) { return p->sprite; },
};
