/*
 * Loads an SVG picture in two steps: ReadHeader reads and parses the whole file and reports its
 * size, and ReadData draws the parsed image into a 32-bit bitmap. ReadData fails while no parsed
 * image is held, so ReadHeader has to come first, with SetScale in between if the scale is to
 * change.
 */
#include "graphics/pictures/pictureSVG.h"

#include <cmath>

#include "base/wxlog.h"
#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"
#include "support/svgraster.h"

TPictureSVG::~TPictureSVG() { CleanUp(); }

bool TPictureSVG::CleanUp() {
    delete m_image;
    m_image = nullptr;
    std::string().swap(m_text);
    return true;
}

bool TPictureSVG::ReadHeader(TFile& file, int* width, int* height) {
    CleanUp();
    const long length = file.GetFileLength();
    if (length <= 0 || !file.Seek(0))
        return false;
    m_text.resize(size_t(length));
    if (file.ReadMem(m_text.data(), m_text.size()) != m_text.size())
        return false;
    std::string refusal;
    m_image = TSvgImage::Parse(m_text.data(), m_text.size(), &refusal);
    if (!m_image) {
        logRefusal(file, refusal);
        return false;
    }
    if (m_image->width > 100000 || m_image->height > 100000)
        return false;
    *width = int(std::ceil(m_image->width));
    *height = int(std::ceil(m_image->height));
    return true;
}

void TPictureSVG::logRefusal(const TFile& file, const std::string& refusal) {
    if (!refusal.empty())
        BRN_LOG(0, L"SVG picture '%s' refused: %s.", file.GetPath().GetFullPath(), refusal.c_str());
}

bool TPictureSVG::ReadData(TFile& file, TPictureMEM& bitmap) {
    if (!m_image || bitmap.GetBytesPerPixel() != 4 || !bitmap.GetMemoryData())
        return false;
    // The size is rounded up before scaling and the product is then cut: a width of 10.2 at scale
    // 0.5 gives 11 * 0.5 = 5.5, so 5 pixels.
    const int w = int(std::ceil(m_image->width) * m_scale);
    const int h = int(std::ceil(m_image->height) * m_scale);
    // Never more than the bitmap holds.
    if (w <= 0 || h <= 0 || w > bitmap.GetBmpWidth() || h > bitmap.GetBmpHeight())
        return false;
    // The rasteriser's colours come premultiplied already.
    std::string refusal;
    if (!m_image->Rasterize(m_scale, bitmap.GetMemoryData(), w, h, bitmap.GetStride(), &refusal)) {
        logRefusal(file, refusal);
        return false;
    }
    // Red and blue change places for a bitmap in BGR order; each line starts from the stride,
    // which may exceed w * 4.
    if (!bitmap.IsRGBOrder())
        for (int y = 0; y < h; ++y) {
            unsigned char* p = bitmap.GetMemoryData() + int64_t(y) * bitmap.GetStride();
            for (int x = 0; x < w; ++x, p += 4)
                std::swap(p[0], p[2]);
        }
    return true;
}
