// PNG files of the tests: one pixel of a picture the player wrote, and
// pictures of one colour for a game to load.
#pragma once

#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/tfile.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePNG.h"

namespace brntest {

// One pixel of a PNG file the player wrote (a "-ss" screenshot), as
// red | green << 8 | blue << 16 | alpha << 24; 0xFFFFFFFF when the file
// cannot be read.
// A whole PNG file read once, for tests that look at many of its pixels.
class PngImage {
public:
    explicit PngImage(const std::string& file) {
        TFile in;
        if (!in.OpenRead(wxFileName(wxString(file))))
            return;
        TPicturePNG png;
        int w = 0, h = 0;
        if (!png.ReadHeader(in, &w, &h))
            return;
        bmp.SetPremultiplied(false);
        bmp.SetImageSize(w, h);
        ok = bmp.InitMemory(true) && png.ReadData(in, bmp);
    }
    bool Ok() const { return ok; }
    // As PngPixel gives it; 0xFFFFFFFF when the file could not be read.
    unsigned Pixel(int x, int y) const { return ok ? bmp.GetPixel(wxPoint(x, y)) : 0xFFFFFFFFu; }

private:
    TPictureMEM bmp;
    bool ok = false;
};

inline unsigned PngPixel(const std::string& file, int x, int y) { return PngImage(file).Pixel(x, y); }

// How many pixels of a box of a picture have a colour (0xBBGGRR, as Pixel
// gives it), each channel within a few steps.
inline int pixelsNear(const PngImage& shot, int x0, int y0, int x1, int y1, unsigned bgr) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned p = shot.Pixel(x, y);
            bool close = true;
            for (int c = 0; c < 3; ++c)
                close = close && std::abs(int(p >> (8 * c) & 0xFF) - int(bgr >> (8 * c) & 0xFF)) <= 4;
            n += close;
        }
    return n;
}

// Writes a w x h PNG of one RGBA colour (or of the given pixels); false on failure.
inline bool WritePng(const std::string& path, int w, int h, const unsigned char rgba[4],
                     const std::vector<unsigned char>* pixels = nullptr) {
    auto* data = new unsigned char[size_t(w) * h * 4];
    for (size_t i = 0; i < size_t(w) * h; ++i)
        std::memcpy(data + i * 4, pixels ? &(*pixels)[i * 4] : rgba, 4);
    TPictureMEM bitmap;
    bitmap.SetMemoryData(data, w, h, true, true, false);
    TPicturePNG png;
    const bool ok = png.Write(wxFileName(wxString(path)), bitmap, w, h, 4, true);
    png.CleanUp();
    return ok;
}

}  // namespace brntest
