// Pieces of the drawing front end shared by its source files only.
#pragma once

#include <unordered_map>

#include "graphics/graphics.h"
#include "graphics/tessellator/vaser.h"

// A sprite waiting for CreateScaledSprites.
struct TGraphicsInterface::ScaledSprite {
    TSpriteHandle* sprite = nullptr;
    unsigned char* pixels = nullptr;  // owned, width x height RGBA
    int width = 0, height = 0;
    float scale = 1.0f;
};

// Triangles of DrawPolygon outlines by points, colour and alpha, so that an
// outline drawn frame after frame is tessellated once.
struct TGraphicsInterface::OutlineCache {
    struct Entry {
        std::vector<wxPoint> points;
        unsigned int colour = 0;
        uint32_t alphaBits = 0;
        std::vector<float> triangles;
        bool used = false;  // drawn since the last frame end
    };
    // Scenes that draw ever new outlines start over beyond this many.
    static constexpr size_t kMaxEntries = 4096;
    std::unordered_multimap<size_t, Entry> entries;
};

// Four (x, y) corners of a box.
inline void BoxCorners(float x0, float y0, float x1, float y1, float* v) {
    const float c[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    for (int i = 0; i < 8; ++i)
        v[i] = c[i];
}

// The point (x, y, 1) through a row-vector 3 x 3 transform.
inline void TransformPoint(const TMatrix3& m, float& x, float& y) {
    const float nx = x * m.m[0] + y * m.m[3] + m.m[6];
    const float ny = x * m.m[1] + y * m.m[4] + m.m[7];
    x = nx;
    y = ny;
}
