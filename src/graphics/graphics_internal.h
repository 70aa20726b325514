// Pieces of the drawing front end shared by its source files only.
#pragma once

#include "graphics/graphics.h"
#include "graphics/vaser.h"

// A sprite waiting for CreateScaledSprites.
struct TGraphicsInterface::ScaledSprite {
    TSpriteHandle* sprite = nullptr;
    unsigned char* pixels = nullptr;  // owned, width x height RGBA
    int width = 0, height = 0;
    float scale = 1.0f;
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
