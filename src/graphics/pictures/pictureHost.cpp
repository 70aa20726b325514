/*
 * Places sprites directly into the atlas textures of graphics and holds the pointer to the host in
 * use. Callers go through GetPictureHost, which yields the built-in atlas host until
 * SetPictureHost installs another. The sprite cache and the main memory block are built on first
 * use and never deleted.
 */
#include "graphics/pictures/pictureHost.h"

#include <vector>

#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/spriteCache.h"
#include "graphics/graphics.h"

namespace {
TPictureHost s_atlasHost;
TPictureHost* s_host = &s_atlasHost;

// The atlas takes tightly packed lines only.
const unsigned char* packed(const unsigned char* pixels, int width, int height, int bpp, int stride,
                            std::vector<unsigned char>& scratch) {
    // Null pixels pass through unchanged. Otherwise the result points either to the caller's
    // pixels or into scratch, so scratch must outlive its use.
    if (!pixels || stride == width * bpp)
        return pixels;
    scratch.resize(size_t(width) * size_t(height) * size_t(bpp));
    for (int y = 0; y < height; ++y)
        std::copy(pixels + size_t(y) * size_t(stride), pixels + size_t(y) * size_t(stride) + size_t(width) * bpp,
                  scratch.begin() + long(size_t(y) * size_t(width) * size_t(bpp)));
    return scratch.data();
}
}  // namespace

bool TPictureHost::CreateSprite(TSpriteHandle** sprite, const unsigned char* pixels, int width, int height,
                                int bytesPerPixel, int stride, bool texture) {
    *sprite = nullptr;
    if (!graphics || width <= 0 || height <= 0)
        return false;
    std::vector<unsigned char> scratch;
    auto* handle = new TSpriteHandle;
    // The lock covers the search for a place as well as the repacking, and is held until the
    // function returns.
    wxCriticalSectionLocker lock(g_loadingScreenLock);
    if (!graphics->FindSprite(width, height, bytesPerPixel, handle, texture,
                              packed(pixels, width, height, bytesPerPixel, stride, scratch))) {
        // A handle that found no place is given up through graphics, the same way DeleteSprite
        // does it.
        graphics->FreeSprite(handle);
        return false;
    }
    handle->width = width;
    handle->height = height;
    *sprite = handle;
    return true;
}

bool TPictureHost::CreateScaledSprite(TSpriteHandle** sprite, const unsigned char* pixels, int width, int height,
                                      int bytesPerPixel, int stride, float) {
    // The atlas host ignores the scale and places the pixels at their own size.
    return CreateSprite(sprite, pixels, width, height, bytesPerPixel, stride, false);
}

void TPictureHost::DeleteSprite(TSpriteHandle* sprite) {
    if (!sprite)
        return;
    // Without graphics there is no atlas space to give back, only the handle.
    if (graphics) {
        graphics->FreeSprite(sprite);
    } else {
        delete sprite;
    }
}

void TPictureHost::ClearTextures() {
    if (graphics)
        graphics->ClearTextures();
}

TSpriteCache& TPictureHost::GetSpriteCache() {
    static TSpriteCache* cache = new TSpriteCache;  // lives as long as the process's sprites
    return *cache;
}

TPictureMemBlock* TPictureHost::GetMainMemBlock() {
    // The size is just a start: TPictureMEM::InitMemory replaces the buffer when a picture needs
    // more.
    static TPictureMemBlock* block = new TPictureMemBlock(100000);
    return block;
}

TPictureHost& GetPictureHost() { return *s_host; }
// The host is not owned, so it must stay alive until another one or null is set. The fallback
// keeps s_host from becoming null.
void SetPictureHost(TPictureHost* host) { s_host = host ? host : &s_atlasHost; }
