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

// The same conversion resampled to dw x dh (at most w x h) as a GPU's linear
// filter samples the w x h picture stretched over dw x dh pixels: at each
// pixel's centre, texels clamped at the edges, weights in 1/256. Drawn one
// texel a pixel, unfiltered, it looks as the whole picture drawn scaled,
// with a ninth of the bytes to upload and sample at a third of the size.
// Only the rows the filter reads are converted.
void yuv420_to_rgba_scaled(const uint8_t* y, int yStride, const uint8_t* cb, int cbStride, const uint8_t* cr,
                           int crStride, int w, int h, const TYUVColour& colour, uint8_t* rgba, int rgbaStride, int dw,
                           int dh);

// True for a renderer that draws on the CPU, by its adapter description
// (vendor, renderer, version).
bool software_renderer(const std::string& adapter);
