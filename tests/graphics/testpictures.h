#pragma once
// Pictures standing in for the picture code in shader texture tests: each
// loaded picture owns a one-part sprite placed by the front end s_front.

#include <string>

#include "graphics/shaders/shadertextures.h"
#include "graphics/graphics.h"

// The stand-in; the shader code sees it as an opaque TPictureIO.
class TTestPicture {
public:
    std::string loaded;
    TSpriteHandle* sprite = nullptr;
    int drops = 0;
};

inline TTestPicture* TestPicture(TPictureIO* p) { return reinterpret_cast<TTestPicture*>(p); }

inline TGraphicsInterface* s_front = nullptr;

inline const TShaderPictureOps kTestPictureOps = {
    [] { return reinterpret_cast<TPictureIO*>(new TTestPicture); },
    [](TPictureIO* pic) {
        TTestPicture* p = TestPicture(pic);
        if (p->sprite)
            s_front->FreeSprite(p->sprite);
        delete p;
    },
    [](TPictureIO* pic) {
        TTestPicture* p = TestPicture(pic);
        ++p->drops;
        if (p->sprite)
            s_front->FreeSprite(p->sprite);
        p->sprite = nullptr;
    },
    [](TPictureIO* pic, const char* path) {
        TTestPicture* p = TestPicture(pic);
        p->loaded = path;
        p->sprite = new TSpriteHandle;
        return s_front->FindSprite(4, 4, 4, p->sprite, true, nullptr);
    },
    [](TPictureIO* pic, TFramebuffer* target) {
        TTestPicture* p = TestPicture(pic);
        p->loaded = "target";
        p->sprite = new TSpriteHandle;
        TSpritePartHandle part;
        part.framebuffer = target;
        p->sprite->AddSpritePart(part);
        return true;
    },
    [](TPictureIO* p) { return TestPicture(p)->sprite; },
};
