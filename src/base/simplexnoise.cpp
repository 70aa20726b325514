/*
 * Computes noise by skewing the point onto a square grid, where each cell splits into two
 * triangles. The three corners of the triangle around the point each get a hash from a shared
 * permutation table, which picks a gradient direction. Their fading contributions are summed,
 * scaled and clamped.
 */
#include "base/simplexnoise.h"

#include <array>
#include <cmath>
#include <cstdint>

namespace {

// A fixed permutation of 0..255, made once by a seeded shuffle so that every
// run and every platform sees the same field.
struct Permutation {
    // The 256 values are stored twice so that lookups need no wrap: the largest index noise()
    // forms is 255 + 1 + 255 = 511.
    std::array<uint8_t, 512> p{};
    Permutation() {
        std::array<uint8_t, 256> base{};
        for (int i = 0; i < 256; ++i)
            base[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
        // Must not be zero, or the xorshift below would yield only zeros. Changing it changes the
        // whole field.
        uint32_t state = 0x9E3779B9u;
        for (int i = 255; i > 0; --i) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            // j runs from 0 to i inclusive, so an entry may stay in place; swapping keeps the
            // table a permutation.
            const int j = static_cast<int>(state % static_cast<uint32_t>(i + 1));
            std::swap(base[static_cast<size_t>(i)], base[static_cast<size_t>(j)]);
        }
        for (size_t i = 0; i < 512; ++i)
            p[i] = base[i & 255];
    }
};

const Permutation& perm() {
    // Built on the first call; C++ makes that initialisation happen once even with several
    // threads.
    static const Permutation table;
    return table;
}

// Twelve gradient directions around the circle of unit length.
float gradDot(int hash, float x, float y) {
    static const float gx[12] = {1.0f,  0.8660254f,  0.5f,  0.0f, -0.5f, -0.8660254f,
                                 -1.0f, -0.8660254f, -0.5f, 0.0f, 0.5f,  0.8660254f};
    static const float gy[12] = {0.0f, 0.5f,  0.8660254f,  1.0f,  0.8660254f,  0.5f,
                                 0.0f, -0.5f, -0.8660254f, -1.0f, -0.8660254f, -0.5f};
    const int h = hash % 12;
    return gx[h] * x + gy[h] * y;
}

// The weight reaches zero at a squared distance of 0.5, so a corner fades out smoothly instead of
// cutting off.
float corner(int hash, float x, float y) {
    float t = 0.5f - x * x - y * y;
    if (t <= 0.0f)
        return 0.0f;
    t *= t;
    return t * t * gradDot(hash, x, y);
}

}  // namespace

float SimplexNoise1234::noise(float x, float y) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0.0f;
    const float F2 = 0.36602540378f;  // (sqrt(3) - 1) / 2
    const float G2 = 0.21132486540f;  // (3 - sqrt(3)) / 6
    const float s = (x + y) * F2;
    const double fi = std::floor(static_cast<double>(x + s));
    const double fj = std::floor(static_cast<double>(y + s));
    // Undoes the skew for the cell's origin, so x0 and y0 are distances in the caller's space.
    const float t = static_cast<float>(fi + fj) * G2;
    const float x0 = x - (static_cast<float>(fi) - t);
    const float y0 = y - (static_cast<float>(fj) - t);
    // Picks the triangle by the larger offset. For (0.5, 0.2) the cell is (0, 0) and x0 > y0, so
    // the middle corner is (1, 0); a tie takes (0, 1).
    const int i1 = x0 > y0 ? 1 : 0;
    const int j1 = x0 > y0 ? 0 : 1;
    const float x1 = x0 - static_cast<float>(i1) + G2;
    const float y1 = y0 - static_cast<float>(j1) + G2;
    const float x2 = x0 - 1.0f + 2.0f * G2;
    const float y2 = y0 - 1.0f + 2.0f * G2;
    // Wrapped cell numbers; fmod keeps huge coordinates in range.
    const int ii = static_cast<int>(static_cast<int64_t>(std::fmod(fi, 256.0) + 256.0) & 255);
    // Adding 256 makes negative remainders positive before the mask: cell -1 becomes 255, cell 0
    // becomes 256 and then 0.
    const int jj = static_cast<int>(static_cast<int64_t>(std::fmod(fj, 256.0) + 256.0) & 255);
    const auto& p = perm().p;
    const int h0 = p[static_cast<size_t>(ii + p[static_cast<size_t>(jj)])];
    const int h1 = p[static_cast<size_t>(ii + i1 + p[static_cast<size_t>(jj + j1)])];
    const int h2 = p[static_cast<size_t>(ii + 1 + p[static_cast<size_t>(jj + 1)])];
    const float n = 70.0f * (corner(h0, x0, y0) + corner(h1, x1, y1) + corner(h2, x2, y2));
    return n > 1.0f ? 1.0f : (n < -1.0f ? -1.0f : n);
}
