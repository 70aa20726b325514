#include "media/videoconvert.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Fixed point in 16-bit lanes, so that eight samples go through one SSE2
// instruction: colours carry 5 fraction bits; a luma sample is multiplied as
// Y * 256 (unsigned), a chroma sample as (C - 128) * 256 (signed), each
// keeping the high half of the product. The error stays below 0.15 of a
// colour step before rounding, so the result is the exact conversion rounded
// to within one step, as the GPU pass gives it.
struct Coefficients {
    int16_t y, yOffset, rCr, gCb, gCr, bCb;
};

Coefficients coefficients(const TYUVColour& colour) {
    float offset[3], r[3], g[3], b[3];
    colour.Rows(offset, r, g, b);
    auto fixed = [](float v) { return int16_t(std::lround(double(v) * 32 * 256)); };
    Coefficients c;
    c.y = int16_t(std::lround(double(r[0]) * 32 * 256));
    c.yOffset = int16_t(std::lround(double(offset[0]) * 255 * double(r[0]) * 32));
    c.rCr = fixed(r[2]);
    c.gCb = fixed(g[1]);
    c.gCr = fixed(g[2]);
    c.bCb = fixed(b[1]);
    return c;
}

// The high half of a 16 x 16 bit product, as the SIMD lanes compute it.
inline int mulhiUnsigned(int a, int b) { return int((uint32_t(a) * uint32_t(uint16_t(b))) >> 16); }
inline int mulhiSigned(int a, int b) { return (int32_t(int16_t(a)) * int32_t(b)) >> 16; }
inline uint8_t toByte(int v) { return uint8_t(std::clamp((v + 16) >> 5, 0, 255)); }

void rowScalar(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int from, int to, const Coefficients& k,
               uint8_t* out) {
    for (int x = from; x < to; ++x) {
        const int luma = mulhiUnsigned(y[x] << 8, k.y) - k.yOffset;
        const int u = (cb[x >> 1] - 128) * 256, v = (cr[x >> 1] - 128) * 256;
        uint8_t* p = out + size_t(x) * 4;
        p[0] = toByte(luma + mulhiSigned(v, k.rCr));
        p[1] = toByte(luma + mulhiSigned(u, k.gCb) + mulhiSigned(v, k.gCr));
        p[2] = toByte(luma + mulhiSigned(u, k.bCb));
        p[3] = 255;
    }
}

#if defined(__SSE2__)
// Sixteen pixels at a time; returns where the scalar rest starts.
int rowSse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, int w, const Coefficients& k, uint8_t* out) {
    const __m128i zero = _mm_setzero_si128(), bias = _mm_set1_epi8(char(0x80)), half = _mm_set1_epi16(16),
                  alpha = _mm_set1_epi8(char(0xFF));
    const __m128i ky = _mm_set1_epi16(k.y), kOffset = _mm_set1_epi16(k.yOffset), kRCr = _mm_set1_epi16(k.rCr),
                  kGCb = _mm_set1_epi16(k.gCb), kGCr = _mm_set1_epi16(k.gCr), kBCb = _mm_set1_epi16(k.bCb);
    int x = 0;
    for (; x + 16 <= w; x += 16) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x));
        const __m128i yLo = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, luma), ky), kOffset);
        const __m128i yHi = _mm_sub_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, luma), ky), kOffset);
        const __m128i u =
            _mm_unpacklo_epi8(zero, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb + x / 2)), bias));
        const __m128i v =
            _mm_unpacklo_epi8(zero, _mm_xor_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr + x / 2)), bias));
        const __m128i r = _mm_mulhi_epi16(v, kRCr);
        const __m128i g = _mm_add_epi16(_mm_mulhi_epi16(u, kGCb), _mm_mulhi_epi16(v, kGCr));
        const __m128i b = _mm_mulhi_epi16(u, kBCb);
        // Each chroma term serves two neighbouring pixels.
        auto channel = [&](__m128i term) {
            const __m128i lo = _mm_add_epi16(_mm_add_epi16(yLo, _mm_unpacklo_epi16(term, term)), half);
            const __m128i hi = _mm_add_epi16(_mm_add_epi16(yHi, _mm_unpackhi_epi16(term, term)), half);
            return _mm_packus_epi16(_mm_srai_epi16(lo, 5), _mm_srai_epi16(hi, 5));
        };
        const __m128i red = channel(r), green = channel(g), blue = channel(b);
        const __m128i rgLo = _mm_unpacklo_epi8(red, green), rgHi = _mm_unpackhi_epi8(red, green);
        const __m128i baLo = _mm_unpacklo_epi8(blue, alpha), baHi = _mm_unpackhi_epi8(blue, alpha);
        __m128i* p = reinterpret_cast<__m128i*>(out + size_t(x) * 4);
        _mm_storeu_si128(p, _mm_unpacklo_epi16(rgLo, baLo));
        _mm_storeu_si128(p + 1, _mm_unpackhi_epi16(rgLo, baLo));
        _mm_storeu_si128(p + 2, _mm_unpacklo_epi16(rgHi, baHi));
        _mm_storeu_si128(p + 3, _mm_unpackhi_epi16(rgHi, baHi));
    }
    return x;
}
#endif

}  // namespace

void yuv420_to_rgba(const uint8_t* y, int yStride, const uint8_t* cb, int cbStride, const uint8_t* cr, int crStride,
                    int w, int h, const TYUVColour& colour, uint8_t* rgba, int rgbaStride) {
    const Coefficients k = coefficients(colour);
    for (int row = 0; row < h; ++row) {
        const uint8_t* yRow = y + std::ptrdiff_t(row) * yStride;
        const uint8_t* cbRow = cb + std::ptrdiff_t(row / 2) * cbStride;
        const uint8_t* crRow = cr + std::ptrdiff_t(row / 2) * crStride;
        uint8_t* out = rgba + std::ptrdiff_t(row) * rgbaStride;
        int done = 0;
#if defined(__SSE2__)
        done = rowSse2(yRow, cbRow, crRow, w, k, out);
#endif
        rowScalar(yRow, cbRow, crRow, done, w, k, out);
    }
}

namespace {

// Where a linear filter samples for output pixel i of n over a source of
// size texels: the two texels (clamped) and the second one's weight in 1/256.
struct Tap {
    int a, b, weight;
};

Tap tap(int i, int n, int size) {
    const double at = (double(i) + 0.5) * double(size) / double(n) - 0.5;
    int first = int(std::floor(at));
    int weight = int(std::lround((at - first) * 256));
    if (weight == 256) {
        ++first;
        weight = 0;
    }
    return Tap{std::clamp(first, 0, size - 1), std::clamp(first + 1, 0, size - 1), weight};
}

}  // namespace

void yuv420_to_rgba_scaled(const uint8_t* y, int yStride, const uint8_t* cb, int cbStride, const uint8_t* cr,
                           int crStride, int w, int h, const TYUVColour& colour, uint8_t* rgba, int rgbaStride, int dw,
                           int dh) {
    if (w <= 0 || h <= 0 || dw <= 0 || dh <= 0)
        return;
    std::vector<Tap> columns(static_cast<size_t>(dw));
    for (int x = 0; x < dw; ++x)
        columns[size_t(x)] = tap(x, dw, w);
    // The two source rows converted last, kept for the next output row.
    std::vector<uint8_t> rows(size_t(w) * 8);
    int held[2] = {-1, -1};
    auto row = [&](int r) -> const uint8_t* {
        for (int k = 0; k < 2; ++k)
            if (held[k] == r)
                return &rows[size_t(k) * w * 4];
        // Replace the one the next rows will not read again (the lower index).
        const int k = held[0] < held[1] ? 0 : 1;
        held[k] = r;
        uint8_t* out = &rows[size_t(k) * w * 4];
        yuv420_to_rgba(y + std::ptrdiff_t(r) * yStride, yStride, cb + std::ptrdiff_t(r / 2) * cbStride, cbStride,
                       cr + std::ptrdiff_t(r / 2) * crStride, crStride, w, 1, colour, out, w * 4);
        return out;
    };
    for (int oy = 0; oy < dh; ++oy) {
        const Tap t = tap(oy, dh, h);
        const uint8_t* top = row(t.a);
        const uint8_t* bottom = t.weight ? row(t.b) : top;
        uint8_t* out = rgba + std::ptrdiff_t(oy) * rgbaStride;
        for (int ox = 0; ox < dw; ++ox) {
            const Tap& c = columns[size_t(ox)];
            const uint8_t *ta = top + size_t(c.a) * 4, *tb = top + size_t(c.b) * 4;
            const uint8_t *ba = bottom + size_t(c.a) * 4, *bb = bottom + size_t(c.b) * 4;
            for (int ch = 0; ch < 3; ++ch) {
                const int upper = ta[ch] * (256 - c.weight) + tb[ch] * c.weight;
                const int lower = ba[ch] * (256 - c.weight) + bb[ch] * c.weight;
                out[size_t(ox) * 4 + size_t(ch)] = uint8_t((upper * (256 - t.weight) + lower * t.weight + 32768) >> 16);
            }
            out[size_t(ox) * 4 + 3] = 255;
        }
    }
}

bool software_renderer(const std::string& adapter) {
    // Mesa's llvmpipe, softpipe and swrast, Google's SwiftShader, and what
    // other systems call theirs.
    static const char* const kNames[] = {"llvmpipe",
                                         "softpipe",
                                         "swrast",
                                         "SwiftShader",
                                         "Software Rasterizer",
                                         "Basic Render Driver",
                                         "Apple Software Renderer"};
    return std::any_of(std::begin(kNames), std::end(kNames),
                       [&](const char* name) { return adapter.find(name) != std::string::npos; });
}
