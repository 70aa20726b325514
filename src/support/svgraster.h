// SVG pictures: parsing and rasterising over librsvg, with what the picture
// code needs (the size in pixels at 96 dpi, RGBA pixels at a scale).
#pragma once

#include <cstddef>
#include <string>

class TSvgImage {
public:
    ~TSvgImage();
    TSvgImage(const TSvgImage&) = delete;
    TSvgImage& operator=(const TSvgImage&) = delete;

    // Null when the text is no SVG document with a size, or when it holds a
    // filter the library cannot take (then refusal, when given, says why).
    static TSvgImage* Parse(const char* text, size_t length, std::string* refusal = nullptr);

    double width = 0;
    double height = 0;

    // Renders the picture scaled by `scale` into w x h RGBA pixels (rows of
    // stride bytes), colours premultiplied by alpha. False on failure, and
    // when its filters would take more work at that size than one picture
    // may (then refusal, when given, says why).
    bool Rasterize(double scale, unsigned char* rgba, int w, int h, int stride, std::string* refusal = nullptr) const;

    // The filter work per pixel of the picture the document asks for: the
    // primitives of every filter it uses, weighted by their cost.
    double FilterWeight() const { return m_filterWeight; }

private:
    TSvgImage() = default;
    void* m_handle = nullptr;
    double m_filterWeight = 0;
};
