// How the Y, Cb, Cr bytes of a video picture become colours: the value range
// and the matrix (given by its two luma weights).
#pragma once

struct TYUVColour {
    // Limited ("TV") range puts black at Y 16, white at 235 and the chroma
    // extremes at 16 and 240; full range uses 0-255 for all three.
    bool fullRange = false;
    float kr = 0.299f, kb = 0.114f;  // BT.601

    static constexpr float kBT601[2] = {0.299f, 0.114f};
    static constexpr float kBT709[2] = {0.2126f, 0.0722f};

    // Offsets and the three rows that turn (Y, Cb, Cr) in 0..1 into R, G, B:
    // colour = row . (yuv - offset).
    void Rows(float offset[3], float r[3], float g[3], float b[3]) const {
        const float ys = fullRange ? 1.0f : 255.0f / 219.0f;
        const float cs = fullRange ? 1.0f : 255.0f / 224.0f;
        const float kg = 1.0f - kr - kb;
        offset[0] = fullRange ? 0.0f : 16.0f / 255.0f;
        offset[1] = offset[2] = 128.0f / 255.0f;
        r[0] = ys, r[1] = 0.0f, r[2] = 2.0f * (1.0f - kr) * cs;
        g[0] = ys, g[1] = -2.0f * kb * (1.0f - kb) / kg * cs, g[2] = -2.0f * kr * (1.0f - kr) / kg * cs;
        b[0] = ys, b[1] = 2.0f * (1.0f - kb) * cs, b[2] = 0.0f;
    }
};
