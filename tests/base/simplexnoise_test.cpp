// Two-dimensional simplex noise: range, determinism and smoothness.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/simplexnoise.h"

namespace {

TEST(SimplexNoise, StaysInRangeAndVaries) {
    float lo = 1.0f;
    float hi = -1.0f;
    for (int i = 0; i < 200; ++i)
        for (int j = 0; j < 200; ++j) {
            const float v = SimplexNoise1234::noise(i * 0.173f - 17.0f, j * 0.131f + 5.0f);
            ASSERT_GE(v, -1.0f);
            ASSERT_LE(v, 1.0f);
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // A real field, not a constant: it uses most of its range.
    EXPECT_LT(lo, -0.5f);
    EXPECT_GT(hi, 0.5f);
}

TEST(SimplexNoise, PureFunctionAndSmooth) {
    struct Case {
        float x, y;
    } cases[] = {{0.0f, 0.0f}, {0.5f, 0.25f}, {-3.7f, 12.2f}, {1e6f, -1e6f}, {1234.5f, 0.001f}};
    for (const Case& c : cases) {
        const float a = SimplexNoise1234::noise(c.x, c.y);
        EXPECT_EQ(a, SimplexNoise1234::noise(c.x, c.y));
        EXPECT_TRUE(std::isfinite(a));
    }
    // Nearby points give nearby values.
    EXPECT_NEAR(SimplexNoise1234::noise(2.0f, 3.0f), SimplexNoise1234::noise(2.001f, 3.0f), 0.02f);
    // Lattice points are zero, as the field is made of corner waves.
    EXPECT_EQ(SimplexNoise1234::noise(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(SimplexNoise1234::noise(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0.0f);
}

}  // namespace
