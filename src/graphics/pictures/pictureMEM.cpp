/*
 * Holds a picture's pixels in memory and converts, copies, pastes, mirrors and scales them.
 * InitMemory reserves the pixels, either as an allocation of the picture's own or inside a shared
 * TPictureMemBlock, and fixes channel order and row direction from the global settings. The other
 * methods reach rows through GetLine and mostly pixels through GetPixel and InsertPixel, which
 * hide both choices. A picture without pixels has a null m_data, which makes GetLine return null.
 */
#include "graphics/pictures/pictureMEM.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "base/lazyLibrary.h"
#include "base/wxlog.h"

namespace {
constexpr int kMaxSide = 100000;
constexpr int64_t kBlockStep = 1048576;
// The limit for one picture starts at 1 GiB. It is atomic, so it can be changed while other
// threads are reserving memory.
std::atomic<int64_t> s_maxBytes{int64_t(1) << 30};
TPicsMemSettings s_settings;
}  // namespace

TPictureMemBlock::TPictureMemBlock(int64_t size) {
    if (size > 0) {
        // A failed allocation leaves data null, which InitMemory treats as a block that has to be
        // replaced.
        data = new (std::nothrow) unsigned char[size_t(size)];
        if (data)
            capacity = size;
    }
}

TPictureMemBlock::~TPictureMemBlock() { delete[] data; }

int64_t TPictureMEM::GetMaxBytes() { return s_maxBytes.load(std::memory_order_relaxed); }
void TPictureMEM::SetMaxBytes(int64_t bytes) { s_maxBytes.store(bytes, std::memory_order_relaxed); }
void TPictureMEM::SetPicsMemSettings(const TPicsMemSettings& settings) { s_settings = settings; }
TPicsMemSettings TPictureMEM::GetPicsMemSettings() { return s_settings; }

// Takes over the sprite part only; pixels come later through InitMemory or SetMemoryData.
TPictureMEM::TPictureMEM(const TSprite& sprite) : TSprite(sprite) {}

TPictureMEM::~TPictureMEM() { dropPixels(); }

// Changes the flag alone. The bytes per pixel stay as InitMemory or SetMemoryData set them.
void TPictureMEM::SetAlpha(bool alpha) {
    if (alpha)
        m_flags |= FlagAlpha;
    else
        m_flags &= uint8_t(~FlagAlpha);
}

void TPictureMEM::dropPixels() {
    // With a block, m_data points into the block's buffer, which the block frees itself.
    if (!m_block)
        delete[] m_data;
    m_data = nullptr;
}

// Zero bytes per pixel and stride make Mirror, GetAlphaAt and CreateTransparencyBitmap stop early.
void TPictureMEM::ClearMemData() {
    dropPixels();
    m_bytesPerPixel = 0;
    m_stride = 0;
}

bool TPictureMEM::InitMemory(bool alpha) { return InitMemory(alpha, GetWidth(), GetHeight()); }

// The old pixels are gone even when this fails. The new ones are not cleared, so the caller has to
// fill them.
bool TPictureMEM::InitMemory(bool alpha, int w, int h) {
    ClearMemData();
    const int bpp = alpha ? 4 : 3;
    // Computed in 64 bits: 40000 by 20000 pixels of 4 bytes are 3.2 billion bytes, more than an
    // int holds.
    const int64_t needed = int64_t(w) * h * bpp;
    // The size check holds whatever the log level; only the message depends on it.
    if (w < 0 || w > kMaxSide || h < 0 || h > kMaxSide || needed > GetMaxBytes()) {
        BRN_LOG(wxLOG_Warning, L"Image size of %s is invalid", GetPath().GetFullPath());
        return false;
    }
    m_bmpWidth = w;
    m_bmpHeight = h;
    m_bytesPerPixel = uint8_t(bpp);
    m_stride = w * bpp;
    // The picture is placed at the block's current offset, and the offset is not moved here. Until
    // somebody advances it, the next picture using the block lands on the same bytes.
    if (m_block) {
        if (m_block->offset < 0 || m_block->offset > m_block->capacity)
            m_block->offset = 0;
        // The block must hold this picture behind the ones already decoded into it.
        const int64_t end = m_block->offset + needed;
        if (m_block->capacity < end || !m_block->data) {
            // Rounded up to whole steps of 1 MiB, so that small increases do not reallocate each
            // time: an end of 1500000 gives 2097152.
            const int64_t grown = (end + kBlockStep - 1) / kBlockStep * kBlockStep;
            auto* fresh = new (std::nothrow) unsigned char[size_t(std::max<int64_t>(grown, 1))];
            // The block itself is left as it was; only this picture is marked as having no pixels.
            if (!fresh) {
                wxLog::log(wxLOG_Error, L"Could not reserve memory (%d KB) for image '%s'.", int(needed / 1024),
                           GetPath().GetFullPath());
                m_bytesPerPixel = 0;
                m_stride = 0;
                return false;
            }
            // Only the bytes before the offset belong to earlier pictures, so only they are
            // carried over.
            if (m_block->data && m_block->offset > 0)
                std::memcpy(fresh, m_block->data, size_t(m_block->offset));
            delete[] m_block->data;
            m_block->data = fresh;
            m_block->capacity = grown;
        }
        m_data = m_block->data + m_block->offset;
    } else {
        m_data = new (std::nothrow) unsigned char[size_t(std::max<int64_t>(needed, 1))];
        if (!m_data)
            wxLog::log(wxLOG_Error, L"Could not reserve memory (%d KB) for image '%s'.", int(needed / 1024),
                       GetPath().GetFullPath());
    }
    // Order and direction are stored per picture, so a later change of the settings does not
    // reinterpret pixels already held.
    const TPicsMemSettings settings = GetPicsMemSettings();
    m_rgbOrder = settings.rgbOrder;
    m_bottomUp = settings.bottomUp;
    if (!m_data) {
        m_bytesPerPixel = 0;
        m_stride = 0;
    }
    return m_data != nullptr;
}

// Adopts finished pixels with rows packed without gaps. Without a block this object becomes the
// owner and later frees them with delete[], so they must come from new unsigned char[] and must
// not be the buffer it already holds, which is freed first.
void TPictureMEM::SetMemoryData(unsigned char* data, int width, int height, bool alpha, bool rgbOrder, bool bottomUp) {
    dropPixels();
    SetImageSize(width, height);
    m_bmpWidth = width;
    m_bmpHeight = height;
    m_bytesPerPixel = uint8_t(alpha ? 4 : 3);
    // Four bytes a pixel carry alpha: without the flag the pixels would be
    // drawn and saved opaque.
    SetAlpha(alpha);
    m_stride = width * m_bytesPerPixel;
    m_data = data;
    m_rgbOrder = rgbOrder;
    m_bottomUp = bottomUp;
}

unsigned char* TPictureMEM::GetLine(int y) const {
    if (!m_data || y < 0 || y >= m_bmpHeight)
        return nullptr;
    const int line = m_bottomUp ? m_bmpHeight - 1 - y : y;
    return m_data + int64_t(line) * m_stride;
}

// Leaves a untouched for three-byte pixels, so callers set it to 255 first. Unlike InsertPixel it
// needs a valid pointer.
unsigned char* TPictureMEM::GetPixel(unsigned char* at, unsigned char& r, unsigned char& g, unsigned char& b,
                                     unsigned char& a) const {
    if (m_rgbOrder) {
        r = at[0];
        b = at[2];
    } else {
        b = at[0];
        r = at[2];
    }
    g = at[1];
    if (m_bytesPerPixel == 4)
        a = at[3];
    return at + m_bytesPerPixel;
}

// Returns the colour with red in the low byte and without alpha, or white outside the picture. A
// factor below 1 darkens, so 0.5 turns 200 into 100; from 1 upwards it has no effect.
unsigned int TPictureMEM::GetPixel(const wxPoint& p, float factor) const {
    if (p.x < 0 || p.x >= m_bmpWidth)
        return 0xFFFFFF;
    unsigned char* line = GetLine(p.y);
    if (!line)
        return 0xFFFFFF;
    unsigned char r, g, b, a = 255;
    GetPixel(line + int64_t(p.x) * m_bytesPerPixel, r, g, b, a);
    if (factor < 1.0f) {
        r = static_cast<unsigned char>(r * factor);
        g = static_cast<unsigned char>(g * factor);
        b = static_cast<unsigned char>(b * factor);
    }
    return unsigned(r) | unsigned(g) << 8 | unsigned(b) << 16;
}

// Gives 0 outside the picture and also for pixels that store no alpha. The alpha byte is the
// fourth one in either channel order.
int TPictureMEM::GetAlphaAt(const wxPoint& p) const {
    if (m_bytesPerPixel != 4 || p.x < 0 || p.x >= m_bmpWidth)
        return 0;
    unsigned char* line = GetLine(p.y);
    return line ? line[int64_t(p.x) * 4 + 3] : 0;
}

// Returns the position after the pixel so that calls can be chained along a row. Alpha is dropped
// if the bitmap has three bytes per pixel.
unsigned char* TPictureMEM::InsertPixel(unsigned char* at, unsigned char r, unsigned char g, unsigned char b,
                                        unsigned char a) const {
    if (!at)
        return nullptr;
    at[0] = m_rgbOrder ? r : b;
    at[1] = g;
    at[2] = m_rgbOrder ? b : r;
    if (m_bytesPerPixel == 4)
        at[3] = a;
    return at + m_bytesPerPixel;
}

void TPictureMEM::Mirror() {
    if (m_stride <= 0 || m_bmpWidth <= 0 || !m_data)
        return;
    // Each row is copied first, because writing in place would overwrite pixels of the other half
    // before they were read.
    std::vector<unsigned char> scratch(static_cast<size_t>(m_stride));
    const int bpp = m_bytesPerPixel;
    for (int y = 0; y < m_bmpHeight; ++y) {
        unsigned char* line = GetLine(y);
        std::memcpy(scratch.data(), line, scratch.size());
        for (int x = 0; x < m_bmpWidth; ++x)
            std::memcpy(line + int64_t(m_bmpWidth - 1 - x) * bpp, scratch.data() + int64_t(x) * bpp, size_t(bpp));
    }
}

// Builds a mask with one bit per 4 by 4 cell, judged by the cell's top left pixel alone. A width
// of 37 makes 10 cells and 2 bytes per line; the pixel at x = 36 is cell 9, so bit 1 of byte 1. On
// success the caller owns the array and must free it with delete[].
bool TPictureMEM::CreateTransparencyBitmap(unsigned char** bits, int& bytesPerLine) const {
    bytesPerLine = ((m_bmpWidth + 3) / 4 + 7) / 8;
    if (m_bytesPerPixel != 4 || !m_data || !bits)
        return false;
    const int lines = (m_bmpHeight + 3) / 4;
    auto* out = new (std::nothrow) unsigned char[size_t(std::max(1, bytesPerLine * lines))]();
    if (!out)
        return false;
    for (int y = 0; y < m_bmpHeight; y += 4) {
        const unsigned char* line = GetLine(y);
        unsigned char* row = out + int64_t(y / 4) * bytesPerLine;
        for (int x = 0; x < m_bmpWidth; x += 4) {
            const int k = x / 4;
            // A set bit means transparent, and the lowest bit is the leftmost cell. The array
            // starts zeroed, so opaque cells need no write.
            if (line[int64_t(x) * 4 + 3] < 127)
                row[k / 8] |= uint8_t(1u << (k % 8));
        }
    }
    *bits = out;
    return true;
}

// Copies a region, cut to what both pictures hold. An empty rectangle at 0, 0 or at -1, -1 means
// the whole source. Missing pixels or a negative target position return false, but a region with
// nothing left after cutting counts as success.
bool TPictureMEM::Paste(const TPictureMEM& src, const wxRect& rect, const wxPoint& pos) {
    wxRect r = rect;
    if ((r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0) ||
        (r.x == -1 && r.y == -1 && r.width == 0 && r.height == 0))
        r = wxRect(0, 0, src.GetWidth(), src.GetHeight());
    // Cutting at the left shortens the region without moving the target: x = -5 with width 20
    // copies 15 columns, still starting at pos.x.
    if (r.x < 0) {
        r.width += r.x;
        r.x = 0;
    }
    if (r.y < 0) {
        r.height += r.y;
        r.y = 0;
    }
    // The pixels actually held bound the region, whatever the image size says.
    const int srcW = std::min(src.GetWidth(), src.m_bmpWidth);
    const int srcH = std::min(src.GetHeight(), src.m_bmpHeight);
    if (r.x + r.width - 1 >= srcW)
        r.width = srcW - r.x;
    if (r.y + r.height - 1 >= srcH)
        r.height = srcH - r.y;
    if (!m_data || !src.m_data)
        return false;
    if (pos.x < 0 || pos.y < 0)
        return false;
    if (pos.x + r.width > m_bmpWidth)
        r.width = m_bmpWidth - pos.x;
    if (pos.y + r.height > m_bmpHeight)
        r.height = m_bmpHeight - pos.y;
    if (r.width <= 0 || r.height <= 0)
        return true;
    // With equal layouts whole rows can be copied as bytes. Otherwise each pixel is converted, and
    // a source without alpha arrives opaque.
    const bool same = m_rgbOrder == src.m_rgbOrder && m_bytesPerPixel == src.m_bytesPerPixel;
    for (int i = 0; i < r.height; ++i) {
        unsigned char* from = src.GetLine(r.y + i) + int64_t(r.x) * src.m_bytesPerPixel;
        unsigned char* to = GetLine(pos.y + i) + int64_t(pos.x) * m_bytesPerPixel;
        if (same) {
            std::memcpy(to, from, size_t(r.width) * m_bytesPerPixel);
            continue;
        }
        for (int x = 0; x < r.width; ++x) {
            unsigned char cr, cg, cb, ca = 255;
            from = src.GetPixel(from, cr, cg, cb, ca);
            to = InsertPixel(to, cr, cg, cb, ca);
        }
    }
    return true;
}

// The target size is this picture's own image size, not that of the source. src must be another
// object, since InitMemory drops the pixels held here before anything is copied.
bool TPictureMEM::CopyFrom(const TPictureMEM& src, const wxRect& rect) {
    if (!InitMemory(src.HasAlpha()))
        return false;
    SetAlpha(src.HasAlpha());
    Paste(src, rect, wxPoint(0, 0));
    return true;
}

bool TPictureMEM::CopyFrom(const TPictureMEM& src, const wxRect& rect, const wxSize& size, const wxPoint& pos,
                           const unsigned int& colour) {
    SetImageSize(size.width, size.height);
    if (!InitMemory(src.HasAlpha()))
        return false;
    SetAlpha(src.HasAlpha());
    // The background gets alpha 0, so it is transparent where alpha is stored and shows the colour
    // where it is not. It has to be laid down before the paste, which covers part of it.
    for (int y = 0; y < m_bmpHeight; ++y) {
        unsigned char* p = GetLine(y);
        for (int x = 0; x < m_bmpWidth; ++x)
            p = InsertPixel(p, colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF, 0);
    }
    return Paste(src, rect, pos);
}

// Scales the source into newly reserved memory; sizes below 1 are raised to 1. Rows are scaled in
// stored order and not flipped, so bottomUp has to match the source's direction for the picture to
// stay upright.
bool TPictureMEM::ResizeImage(const TPictureMEM& src, const wxPoint& size, bool, bool bottomUp) {
    const int w = std::max(1, size.x);
    const int h = std::max(1, size.y);
    SetImageSize(w, h);
    const bool alpha = src.m_bytesPerPixel == 4;
    if (!InitMemory(alpha))
        return false;
    m_bottomUp = bottomUp;
    SetAlpha(true);
    // The bytes are scaled without exchanging channels, so the source's order replaces the one
    // InitMemory took from the settings.
    m_rgbOrder = src.m_rgbOrder;
    const int bpp = m_bytesPerPixel;
    if (!src.m_data)
        return false;
    if (w == src.m_bmpWidth && h == src.m_bmpHeight && src.m_bytesPerPixel == bpp) {
        std::memcpy(m_data, src.m_data, size_t(GetMemorySize()));
        return true;
    }
    // Every stored line of the source is scaled, the last one included.
    const int sw = std::max(1, src.m_bmpWidth);
    const int sh = std::max(1, src.m_bmpHeight);
    // The same format on both sides leaves the channels in place, so it also serves pictures that
    // store blue first.
    const AVPixelFormat fmt = alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    // The scaling library is loaded on demand, so this must succeed before the first sws call.
    if (!BrnLazyLoad(brnLazyFFmpeg))
        return false;
    SwsContext* ctx = sws_getCachedContext(nullptr, sw, sh, fmt, w, h, fmt, SWS_LANCZOS, nullptr, nullptr, nullptr);
    if (!ctx)
        ctx = sws_getCachedContext(nullptr, sw, sh, fmt, w, h, fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // An empty source had its sides raised to 1 above and is turned away here. sws_freeContext
    // accepts null, so one exit serves both cases.
    if (!ctx || src.m_bmpWidth < 1 || src.m_bmpHeight < 1) {
        sws_freeContext(ctx);
        wxLog::log(wxLOG_Error, L"Cannot initialize the conversion context");
        return false;
    }
    const uint8_t* srcPlanes[4] = {src.m_data, nullptr, nullptr, nullptr};
    // Both strides assume rows without padding, which is how InitMemory and SetMemoryData lay them
    // out.
    const int srcStrides[4] = {bpp * sw, 0, 0, 0};
    uint8_t* dstPlanes[4] = {m_data, nullptr, nullptr, nullptr};
    const int dstStrides[4] = {bpp * w, 0, 0, 0};
    sws_scale(ctx, srcPlanes, srcStrides, 0, sh, dstPlanes, dstStrides);
    sws_freeContext(ctx);
    return true;
}

// Scales the three colour bytes of count four-byte pixels by alpha, rounding down: 200 at alpha
// 128 becomes 100. Channel order does not matter, as the three are treated alike. It must run only
// once per picture, since a second pass would darken again, here to 50.
void PremultiplyRGBA(unsigned char* p, int64_t count) {
    for (int64_t i = 0; i < count; ++i, p += 4) {
        const unsigned a = p[3];
        p[0] = static_cast<unsigned char>(p[0] * a / 255);
        p[1] = static_cast<unsigned char>(p[1] * a / 255);
        p[2] = static_cast<unsigned char>(p[2] * a / 255);
    }
}
