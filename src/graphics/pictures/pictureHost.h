// What pictures and the sprite cache need of the drawing front end: sprite
// creation and deletion on the main thread. The front end installs itself;
// until then sprites are placed straight into the atlas textures of
// `graphics`.
#pragma once

#include "base/wxgeometry.h"

struct TMatrix3;
class TShader;
class TSpriteHandle;
class TSpriteCache;
class TPreloadedPicManager;
struct TPictureMemBlock;

class TPictureHost {
public:
    virtual ~TPictureHost() = default;
    // A new sprite (reference count 1) in *sprite from pixels of the stride;
    // false (and no sprite) when it cannot be placed.
    virtual bool CreateSprite(TSpriteHandle** sprite, const unsigned char* pixels, int width, int height,
                              int bytesPerPixel, int stride, bool texture);
    // The same drawn at `scale`.
    virtual bool CreateScaledSprite(TSpriteHandle** sprite, const unsigned char* pixels, int width, int height,
                                    int bytesPerPixel, int stride, float scale);
    // Frees the sprite's atlas space and the sprite.
    virtual void DeleteSprite(TSpriteHandle* sprite);
    // Marks every atlas texture free again.
    virtual void ClearTextures();

    // Drawing belongs to the front end; without one nothing is drawn.
    virtual void DrawSprite(TSpriteHandle*, const TMatrix3&, float, float, int, float, float, bool, unsigned int,
                            TShader*, bool) {}
    virtual void DrawSpriteRect(TSpriteHandle*, const wxRect&, const wxRect&, float, bool, unsigned int) {}
    virtual void SetLinearFilter(TSpriteHandle*, bool) {}

    // The one sprite cache, the main thread's memory block, the preloading
    // manager (null while there is none).
    virtual TSpriteCache& GetSpriteCache();
    virtual TPictureMemBlock* GetMainMemBlock();
    virtual TPreloadedPicManager* GetPreloadManager() { return m_preloader; }
    void SetPreloadManager(TPreloadedPicManager* manager) { m_preloader = manager; }

private:
    TPreloadedPicManager* m_preloader = nullptr;
};

TPictureHost& GetPictureHost();
// Null restores the atlas placement of `graphics`.
void SetPictureHost(TPictureHost* host);
