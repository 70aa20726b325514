// Pictures turned into colours on the CPU: 4:2:0 planes to RGBA with the
// picture's range and matrix, for renderers where the GPU's conversion pass
// costs more than the decoding (software renderers run it on the CPU, one
// pixel at a time). Not for other areas.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/yuvcolour.h"

// 4:2:0 planes (chroma at half width and height, nearest sample, as the GPU
// pass reads them) to w x h RGBA rows, top row first, alpha 255. Chroma
// planes hold (w + 1) / 2 samples a row and (h + 1) / 2 rows.
void yuv420_to_rgba(const uint8_t* y, int yStride, const uint8_t* cb, int cbStride, const uint8_t* cr, int crStride,
                    int w, int h, const TYUVColour& colour, uint8_t* rgba, int rgbaStride);

// True for a renderer that draws on the CPU, by its adapter description
// (vendor, renderer, version).
bool software_renderer(const std::string& adapter);
