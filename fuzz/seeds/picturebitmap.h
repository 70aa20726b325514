// A small gradient bitmap for the picture seeds.
#pragma once

#include "graphics/pictures/pictureMEM.h"

inline void brnSeedBitmap(TPictureMEM& bmp, int w, int h, bool alpha) {
    bmp.SetImageSize(w, h);
    if (!bmp.InitMemory(alpha))
        return;
    bmp.SetAlpha(alpha);
    for (int y = 0; y < h; ++y) {
        unsigned char* p = bmp.GetLine(y);
        // InsertPixel returns where the next pixel goes, so `p` must be taken over each time. The
        // casts wrap: x = 18 gives 288 - 256 = 32.
        for (int x = 0; x < w; ++x)
            p = bmp.InsertPixel(p, uint8_t(x * 16), uint8_t(y * 16), uint8_t(x ^ y), uint8_t(x * y));
    }
}
