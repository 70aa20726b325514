// Sprite textures: a picture becomes a TSpriteHandle made of parts, each part
// lying in one texture slot (TTextureHandle) of the renderer's slot list.
// Normally every sprite gets a texture of its own from the first free slot; a
// picture reaching the maximum texture size is cut into parts. Shared
// textures (preallocated ones, max-size ones) only take parts when a part's
// own texture cannot be created.
#pragma once

#include <atomic>
#include <vector>

#include "base/wxthread.h"
#include "graphics/mathtypes.h"
#include "graphics/packing/maxrects.h"

class TTexture;
class TFramebuffer;

// What the renderer keeps of a backend texture.
struct TTextureRecord {
    TTexture* texture = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerTexel = 0;
};

// One texture slot.
class TTextureHandle {
public:
    // The rectangle is not used; the used area starts at w x h.
    TTextureHandle(const TRect& rect, int w, int h);

    TTextureRecord* texture = nullptr;  // null: the slot is free
    float width = 0;
    float height = 0;
    int usedArea = 0;
    int bytesPerTexel = 0;
    // A max x max bin whatever the texture's size.
    MaxRectsBinPack packer;

    float FillRatio() const;
};

// One part of a sprite.
struct TSpritePartHandle {
    // Neighbour flags: another part adjoins on that side, and this part holds
    // one extra column or row of the picture there.
    enum { kLeft = 1, kRight = 2, kTop = 4, kBottom = 8 };

    int32_t srcLeft = 0, srcTop = 0, srcRight = 0, srcBottom = 0;  // in the picture
    float texX = 0, texY = 0;                                      // position in the texture
    int32_t texLeft = 0, texTop = 0, texRight = 0, texBottom = 0;  // rectangle in the texture
    int32_t textureIndex = -1;                                     // slot, -1 none
    TFramebuffer* framebuffer = nullptr;                           // drawn when textureIndex is -1
    bool rowsTopDown = false;  // the framebuffer's first row is the picture's top (3D models render so)
    uint8_t neighbours = 0;
};

// A GPU sprite; created with a reference count of 1. Holders may add and
// release references on any thread; the owner deletes the sprite through
// TGraphicsInterface::FreeSprite when the count reaches zero.
class TSpriteHandle {
public:
    TSpriteHandle();
    ~TSpriteHandle();
    TSpriteHandle(const TSpriteHandle&) = delete;
    TSpriteHandle& operator=(const TSpriteHandle&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release() { refCount.fetch_sub(1, std::memory_order_acq_rel); }
    int GetRefCount() const { return refCount.load(std::memory_order_acquire); }
    int GetMemorySize() const { return memorySize; }
    void AddSpritePart(const TSpritePartHandle& part) { parts.push_back(new TSpritePartHandle(part)); }

    int32_t memorySize = 0;
    std::vector<TSpritePartHandle*> parts;
    unsigned char* transparencyBitmap = nullptr;  // owned; one bit per 4 x 4 block
    int32_t bitmapStride = 0;
    int32_t width = 0, height = 0;  // the whole picture, trimmed border included
    int32_t fillRow = 0, fillColumn = 0;
    uint32_t fillColour = 0;
    std::vector<void*> auxiliary;  // owned by the sprite's user; freed list only

    // Every live sprite in construction order (the texture debug view walks it).
    static std::vector<TSpriteHandle*> s_all;

private:
    std::atomic<int32_t> refCount{1};
};

// The largest texture side; 2048 until the graphics interface reads the backend's.
extern int max_tex_size;
// Held by sprite creation around placement and upload, and by FreeSprite.
// Re-entrant.
extern wxCriticalSection g_loadingScreenLock;

// The smallest power of two at or above n (0 for 0).
unsigned nextpot(unsigned n);

// Trims the fully transparent border of a width x height block of 4-byte
// pixels (alpha in byte 3). x and y start at 0 and return the offset of the
// trimmed rectangle, width and height its size (0 when nothing is visible).
void RemoveTransparentEdges(int& x, int& y, int& width, int& height, const unsigned char* pixels);
// The same for the rectangle at left, top of a picture of stride pixels per row.
void RemoveTransparentEdges(int& x, int& y, int& width, int& height, int left, int top, int stride,
                            const unsigned char* pixels);

// The drawing front end (placement: texture.cpp) is declared in graphics/graphics.h.
class TGraphicsInterface;
