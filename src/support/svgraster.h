// SVG pictures: parsing and rasterising over librsvg, with what the picture
// code needs (the size in pixels at 96 dpi, RGBA pixels at a scale).
#pragma once

#include <cstddef>

class TSvgImage {
public:
    ~TSvgImage();
    TSvgImage(const TSvgImage&) = delete;
    TSvgImage& operator=(const TSvgImage&) = delete;

    // Null when the text is no SVG document with a size.
    static TSvgImage* Parse(const char* text, size_t length);

    double width = 0;
    double height = 0;

    // Renders the picture scaled by `scale` into w x h RGBA pixels (rows of
    // stride bytes), colours premultiplied by alpha. False on failure.
    bool Rasterize(double scale, unsigned char* rgba, int w, int h, int stride) const;

private:
    TSvgImage() = default;
    void* m_handle = nullptr;
};
