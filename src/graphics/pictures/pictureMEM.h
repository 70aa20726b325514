// Pixels of one picture in main memory: decoders write into it, sprites are
// uploaded from it, snapshots are wrapped in it.
#pragma once

#include <cstdint>

#include "base/wxgeometry.h"
#include "data/sprite.h"

// A reusable allocation for pixel data. Grows in whole MiB and never shrinks.
struct TPictureMemBlock {
    TPictureMemBlock() = default;
    explicit TPictureMemBlock(int64_t size);
    ~TPictureMemBlock();
    TPictureMemBlock(const TPictureMemBlock&) = delete;
    TPictureMemBlock& operator=(const TPictureMemBlock&) = delete;

    unsigned char* data = nullptr;
    int64_t capacity = 0;
    int64_t offset = 0;
};

// Channel and line order the renderer wants pictures in.
struct TPicsMemSettings {
    bool rgbOrder = true;
    bool bottomUp = false;
};

class TPictureMEM : public TSprite {
public:
    enum : uint8_t { FlagAlpha = 1 };

    TPictureMEM() = default;
    explicit TPictureMEM(const TSprite& sprite);
    ~TPictureMEM() override;
    TPictureMEM(const TPictureMEM&) = delete;
    TPictureMEM& operator=(const TPictureMEM&) = delete;

    // Room for the picture's size, or for width x height.
    bool InitMemory(bool alpha);
    bool InitMemory(bool alpha, int width, int height);
    void ClearMemData();
    void SetMemoryBlock(TPictureMemBlock* block) { m_block = block; }
    TPictureMemBlock* GetMemoryBlock() const { return m_block; }
    // Adopts the pixels (owned unless a memory block is set).
    void SetMemoryData(unsigned char* data, int width, int height, bool alpha, bool rgbOrder, bool bottomUp);
    unsigned char* GetMemoryData() const { return m_data; }
    int64_t GetMemorySize() const { return m_data ? int64_t(m_stride) * m_bmpHeight : 0; }

    unsigned char* GetLine(int y) const;
    unsigned int GetPixel(const wxPoint& p, float factor = 1.0f) const;
    unsigned char* GetPixel(unsigned char* at, unsigned char& r, unsigned char& g, unsigned char& b,
                            unsigned char& a) const;
    int GetAlphaAt(const wxPoint& p) const;
    unsigned char* InsertPixel(unsigned char* at, unsigned char r, unsigned char g, unsigned char b,
                               unsigned char a) const;

    void Mirror();
    bool CreateTransparencyBitmap(unsigned char** bits, int& bytesPerLine) const;
    bool CopyFrom(const TPictureMEM& src, const wxRect& rect);
    bool Paste(const TPictureMEM& src, const wxRect& rect, const wxPoint& pos);
    bool CopyFrom(const TPictureMEM& src, const wxRect& rect, const wxSize& size, const wxPoint& pos,
                  const unsigned int& colour);
    bool ResizeImage(const TPictureMEM& src, const wxPoint& size, bool, bool bottomUp);

    int GetBmpWidth() const { return m_bmpWidth; }
    int GetBmpHeight() const { return m_bmpHeight; }
    int GetBytesPerPixel() const { return m_bytesPerPixel; }
    int GetStride() const { return m_stride; }
    bool HasAlpha() const { return (m_flags & FlagAlpha) != 0; }
    void SetAlpha(bool alpha);
    bool IsPremultiplied() const { return m_premultiplied; }
    void SetPremultiplied(bool on) { m_premultiplied = on; }
    bool IsBottomUp() const { return m_bottomUp; }
    void SetBottomUp(bool on) { m_bottomUp = on; }
    bool IsRGBOrder() const { return m_rgbOrder; }
    void SetRGBOrder(bool on) { m_rgbOrder = on; }

    // Largest pixel allocation a picture may ask for; pictures are untrusted,
    // so their sizes never reach the allocator unchecked.
    static int64_t GetMaxBytes();
    static void SetMaxBytes(int64_t bytes);
    // The renderer's wanted channel and line order (RGB, top-down until set).
    static void SetPicsMemSettings(const TPicsMemSettings& settings);
    static TPicsMemSettings GetPicsMemSettings();

protected:
    // Frees owned pixels, or only forgets pixels that lie in a block.
    void dropPixels();

    TPictureMemBlock* m_block = nullptr;
    unsigned char* m_data = nullptr;
    int32_t m_bmpWidth = 0;
    int32_t m_bmpHeight = 0;
    uint8_t m_bytesPerPixel = 0;
    int32_t m_stride = 0;
    bool m_premultiplied = true;
    bool m_bottomUp = false;
    bool m_rgbOrder = true;
};

// Multiplies red, green and blue of count RGBA pixels by alpha / 255.
void PremultiplyRGBA(unsigned char* pixels, int64_t count);
