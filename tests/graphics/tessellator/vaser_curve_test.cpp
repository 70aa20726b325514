/*
 * Tests curve flattening, gradients and colour conversion in the tessellator against values worked
 * out by hand. Curves are either flattened point by point through a callback or drawn by
 * polybezier into a vertex holder, whose positions and packed colour words are then read back. For
 * drawing, the options form a chain of pointers from polybezier_opt through polyline_opt to
 * polyline_output, and its collect flag keeps the triangles in the holder. Gradient and colour
 * functions are called directly, with tables of inputs and wanted results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <cmath>
#include <limits>
#include <vector>

#include "graphics/tessellator/vaser.h"

namespace {

using namespace VASEr;
using VASErin::polyline_buffer;

// Returns only the points between the ends, because recursive_bezier does not emit a and d.
// Callers that need the whole curve add the two end points themselves.
std::vector<Vec2> Flatten(Vec2 a, Vec2 b, Vec2 c, Vec2 d) {
    std::vector<Vec2> pts;
    VASErin::recursive_bezier(
        a.x, a.y, b.x, b.y, c.x, c.y, d.x, d.y, 0, 3.141592653589793 / 12, 5.0, 1.0,
        [](void* o, double x, double y) {
            // The callback captures nothing, so the vector to fill travels through the untyped
            // pointer passed as the last argument.
            static_cast<std::vector<Vec2>*>(o)->push_back({x, y});
        },
        &pts);
    return pts;
}

TEST(Bezier, PointCounts) {
    // Evenly spaced collinear control points: nothing between the ends.
    EXPECT_TRUE(Flatten({0, 0}, {10, 0}, {20, 0}, {30, 0}).empty());
    // A real curve is subdivided; a bigger one into more points.
    const size_t small = Flatten({0, 0}, {0, 50}, {50, 50}, {50, 0}).size();
    const size_t big = Flatten({0, 0}, {0, 500}, {500, 500}, {500, 0}).size();
    EXPECT_GT(small, 4u);
    EXPECT_GT(big, small);
    // Every emitted point stays within the control polygon's bounding box.
    for (const Vec2& p : Flatten({0, 0}, {0, 500}, {500, 500}, {500, 0})) {
        // A Bezier point is a weighted mean of its control points, so it cannot leave their
        // bounding box, here 0 to 500 on both axes.
        EXPECT_GE(p.x, 0);
        EXPECT_LE(p.x, 500);
        EXPECT_GE(p.y, 0);
        EXPECT_LE(p.y, 500);
    }
    std::vector<Vec2> viaDiv;
    // curve4_div takes the same three settings as recursive_bezier but in another order: 1.0 comes
    // first here and last there.
    VASErin::curve4_div(
        0, 0, 0, 50, 50, 50, 50, 0, 1.0, 3.141592653589793 / 12, 5.0,
        [](void* o, double x, double y) {
            static_cast<std::vector<Vec2>*>(o)->push_back({x, y});
        },
        &viaDiv);
    // curve4_div also emits the two end points, which accounts for the extra 2.
    EXPECT_EQ(viaDiv.size(), small + 2);
}

TEST(Bezier, HostileControlPointsEndQuickly) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Bounded work shows as a bounded output (an endless subdivision would
    // run into the test's time-out).
    const std::vector<Vec2> huge = Flatten({0, 0}, {1e300, -1e300}, {-1e300, 1e300}, {1e-300, 0});
    const std::vector<Vec2> bad = Flatten({0, 0}, {nan, 1}, {2, 2}, {3, 0});
    // The limit is 2 * 2^20 = 2097152 points, for overflowing as well as for NaN coordinates.
    EXPECT_LE(huge.size(), (1u << 20) * 2);
    EXPECT_LE(bad.size(), (1u << 20) * 2);
    // Through the public call a curve with a NaN point is left out.
    polyline_output out{};
    VASErin::vertex_array_holder h;
    out.collect = true;
    out.holder = &h;
    polyline_opt lo{};
    lo.output = &out;
    polybezier_opt opt{&lo};
    const Vec2 P[4] = {{0, 0}, {nan, 1}, {2, 2}, {3, 0}};
    // Four points make a single cubic, so leaving it out leaves the holder empty.
    polybezier(P, Color{1, 1, 1, 1}, 2.0, 4, &opt);
    EXPECT_EQ(h.count, 0);
}

TEST(Bezier, AddVertexTracksLengthsAndDropsRepeats) {
    polyline_buffer b;
    const Color red{1, 0, 0, 1};
    EXPECT_TRUE(b.addvertex({0, 0}));
    EXPECT_TRUE(b.addvertex({3, 4}, &red, 2.5));
    // A point equal to the last one is refused, and its weight 9 is not stored either. The count
    // therefore ends at 3.
    EXPECT_FALSE(b.addvertex({3, 4}, nullptr, 9));
    EXPECT_TRUE(b.addvertex({3, 10}));
    ASSERT_EQ(b.count, 3);
    // Each entry is the distance from the previous point: 0 for the first, sqrt(9 + 16) = 5 for
    // the second and 10 - 4 = 6 for the third. The total length is 11.
    EXPECT_EQ(b.lengths, (std::vector<double>{0, 5, 6}));
    EXPECT_DOUBLE_EQ(b.length, 11);
    EXPECT_EQ(b.colors[0].a, 1);
    EXPECT_EQ(b.colors[0].r, 0);  // default colour: opaque black
    EXPECT_EQ(b.colors[2].r, 1);  // copied from the previous point
    // The first point gets the default weight 1.0, and the last one, given no weight, takes over
    // the 2.5 before it.
    EXPECT_EQ(b.weights, (std::vector<double>{1.0, 2.5, 2.5}));
}

TEST(Bezier, ChainsShareTheirJoinPoint) {
    struct Capture {
        static void Run(const std::vector<Vec2>& P, polyline_buffer& out) {
            // What polybezier collects, cubic by cubic.
            for (size_t k = 0; k + 3 < P.size(); k += 3) {
                out.addvertex(P[k]);
                VASErin::recursive_bezier(P[k].x, P[k].y, P[k + 1].x, P[k + 1].y, P[k + 2].x, P[k + 2].y, P[k + 3].x,
                                          P[k + 3].y, 0, 3.141592653589793 / 12, 5.0, 1.0, &polyline_buffer::point_cb,
                                          &out);
                // The end of one cubic is added again as the start of the next. addvertex drops
                // the repeat, so the join at (40, 0) is stored once.
                out.addvertex(P[k + 3]);
            }
        }
    };
    // Two cubics take 3 * 2 + 1 = 7 points: indices 0 to 3 and 3 to 6.
    const std::vector<Vec2> seven = {{0, 0}, {0, 40}, {40, 40}, {40, 0}, {40, -40}, {80, -40}, {80, 0}};
    polyline_buffer b;
    Capture::Run(seven, b);
    int joins = 0;
    for (const Vec2& p : b.points)
        joins += (p.x == 40 && p.y == 0);
    EXPECT_EQ(joins, 1);

    // The drawn result: seven and eight control points give the same triangles.
    auto draw = [](std::vector<Vec2> P) {
        VASErin::vertex_array_holder h;
        polyline_output out{};
        out.collect = true;
        out.holder = &h;
        polyline_opt lo{};
        lo.output = &out;
        lo.joint_kind = 1;
        polybezier_opt opt{&lo};
        polybezier(P.data(), Color{0, 0, 1, 1}, 3.0, static_cast<int>(P.size()), &opt);
        return h;
    };
    std::vector<Vec2> eight = seven;
    // An eighth point is too few for a third cubic, which would need ten, so it must have no
    // effect.
    eight.push_back({500, 500});
    const auto h7 = draw(seven), h8 = draw(eight);
    EXPECT_GT(h7.count, 0);
    // This has to stop the test on a mismatch, since memcmp below reads the length of h7 from both
    // buffers.
    ASSERT_EQ(h7.data.size(), h8.data.size());
    EXPECT_EQ(std::memcmp(h7.data.data(), h8.data.data(), h7.data.size() * sizeof(float)), 0);
    // Fewer than four control points draw nothing.
    EXPECT_EQ(draw({{0, 0}, {1, 1}, {2, 2}}).count, 0);
}

TEST(Bezier, SingleColourCurveUsesFirstStopColourAndSecondStopWeight) {
    VASErin::vertex_array_holder h;
    polyline_output out{};
    out.collect = true;
    out.holder = &h;
    polyline_opt lo{};
    lo.output = &out;
    polybezier_opt opt{&lo};
    const Vec2 P[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    polybezier(P, Color{0.2f, 0.4f, 0.6f, 0.8f}, 5.0, 4, &opt);
    ASSERT_GT(h.count, 0);
    for (int i = 0; i < h.count; ++i) {
        const uint32_t w = h.get_word(i);
        // The colour times 255 gives 51, 102 and 153, with red in the lowest byte. Core vertices
        // carry alpha 0.8 * 255 = 204 and fade vertices 0.
        EXPECT_EQ(w & 0xFFFFFF, 51u | 102u << 8 | 153u << 16) << i;
        EXPECT_TRUE((w >> 24) == 204u || (w >> 24) == 0u) << i;
    }
    // Weight 5 (t = 1.9, r = 1.08): nothing lies farther out than t + r from the curve's hull.
    for (int i = 0; i < h.count; ++i) {
        // The curve itself has no y below 0, so the lowest allowed vertex is at -(1.9 + 1.08),
        // with 1.1 of slack.
        EXPECT_GE(h.get(i).y, -1.9 - 1.08 - 1.1);
    }
}

TEST(Gradient, ColourAlphaAndWeightByDistance) {
    // Kind 2 stops carry colour and kind 4 stops carry weight. Each kind is interpolated on its
    // own, so stops of both kinds may share a position.
    gradient_stop stops[4];
    stops[0].position = 0;
    stops[0].kind = 2;
    stops[0].color = Color{0, 0, 0, 1};
    stops[1].position = 0;
    stops[1].kind = 4;
    stops[1].weight = 2;
    stops[2].position = 1;
    stops[2].kind = 2;
    stops[2].color = Color{1, 1, 1, 1};
    stops[3].position = 1;
    stops[3].kind = 4;
    stops[3].weight = 6;
    // The last field is the unit: with 0 the stop positions are fractions of the path length
    // passed to gradient_apply, with 1 they are lengths.
    const gradient g{stops, 4, 0};
    // Points at 0, 25, 50, 100 along a path of length 100.
    const double L[4] = {0, 25, 25, 50};
    Color C[4] = {};
    double W[4] = {};
    // L holds the step from the previous point, the same layout as polyline_buffer::lengths, so 0,
    // 25, 25, 50 adds up to 0, 25, 50, 100.
    VASErin::gradient_apply(&g, C, W, L, 4, 100);
    const float wantC[4] = {0, 0.25f, 0.5f, 1};
    // At length 25 of 100 the weight is 2 + 0.25 * (6 - 2) = 3.
    const double wantW[4] = {2, 3, 4, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(C[i].r, wantC[i], 1e-6) << i;
        EXPECT_NEAR(C[i].b, wantC[i], 1e-6) << i;
        EXPECT_NEAR(W[i], wantW[i], 1e-9) << i;
    }

    // Alpha stops override the colour's alpha; lengths as positions (unit 1).
    gradient_stop a[3];
    a[0].position = 0;
    a[0].kind = 1;
    a[0].color = Color{1, 0, 0, 1};
    a[1].position = 10;
    a[1].kind = 3;
    a[1].color = Color{0, 0, 0, 0};
    a[2].position = 0;
    a[2].kind = 4;
    a[2].weight = 1;
    const gradient ga{a, 3, 1};
    const double La[3] = {0, 5, 10};
    Color Ca[3] = {};
    double Wa[3] = {};
    // The steps 0, 5, 10 put the points at 0, 5 and 15. The alpha is halfway down at 5, and the
    // last point, past the stop at 10, keeps that stop's alpha 0.
    VASErin::gradient_apply(&ga, Ca, Wa, La, 3, 15);
    EXPECT_NEAR(Ca[0].a, 1, 1e-6);
    EXPECT_NEAR(Ca[1].a, 0.5, 1e-6);
    EXPECT_NEAR(Ca[2].a, 0.0, 1e-6);
    // The single colour stop holds along the whole path, and the alpha stop's black does not touch
    // red.
    EXPECT_EQ(Ca[2].r, 1);

    // Fewer than two stops: nothing changes.
    Color keep[1] = {{0.3f, 0.3f, 0.3f, 0.3f}};
    double kw[1] = {7};
    const double kl[1] = {0};
    const gradient one{stops, 1, 0};
    VASErin::gradient_apply(&one, keep, kw, kl, 1, 1);
    EXPECT_EQ(keep[0].r, 0.3f);
    EXPECT_EQ(kw[0], 7);
    // One step of four from 2 to 6: 2 + (6 - 2) * 1 / 4 = 3.
    EXPECT_DOUBLE_EQ(VASErin::grad_getstep(2, 6, 1, 4), 3);
}

// Kind 1 stops carry colour and alpha together. The control points are evenly spaced on a line, so
// x / 300 is also the fraction of the path length.
TEST(Gradient, BlackToWhiteAlongADrawnCurve) {
    gradient_stop stops[3];
    stops[0].position = 0;
    stops[0].kind = 1;
    stops[0].color = Color{0, 0, 0, 1};
    stops[1].position = 1;
    stops[1].kind = 1;
    stops[1].color = Color{1, 1, 1, 1};
    stops[2].position = 0;
    stops[2].kind = 4;
    stops[2].weight = 3;
    const gradient g{stops, 3, 0};
    VASErin::vertex_array_holder h;
    polyline_output out{};
    out.collect = true;
    out.holder = &h;
    polyline_opt lo{};
    lo.output = &out;
    polybezier_opt opt{&lo};
    const Vec2 P[4] = {{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    polybezier(P, &g, 4, &opt);
    ASSERT_GT(h.count, 0);
    // Opaque vertices get brighter from left to right.
    for (int i = 0; i < h.count; ++i) {
        if ((h.get_word(i) >> 24) == 0)
            continue;
        const double x = h.get(i).x;
        const int red = static_cast<int>(h.get_word(i) & 0xFF);
        // Cap vertices can lie beyond the ends, where the end colours hold, so x / 300 is clamped.
        const double want = std::clamp(x / 300.0, 0.0, 1.0) * 255;
        EXPECT_NEAR(red, want, 3.0) << x;
    }
}

// One row serves both directions: toHsv reads r, g, b as input and h, s, v as wanted values, and
// toRgb the reverse. Hue is in degrees, with -1 standing for no hue.
struct HsvCase {
    float r, g, b, h, s, v;
};

TEST(ColourConversions, HsvTable) {
    const HsvCase toHsv[] = {
        {0, 0, 0, -1, 0, 0},
        {1, 0, 0, 0, 1, 1},
        {0, 0, 1, 240, 1, 1},
        {0, 1, 0, 120, 1, 1},
        {1, 1, 0, 60, 1, 1},
        {1, 0, 1, 300, 1, 1},
        {0.5f, 0.5f, 0.5f, -1, 0, 0.5f},  // grey: no hue, not NaN
        {1, 0.5f, 0, 30, 1, 1},
    };
    for (const HsvCase& c : toHsv) {
        float h = 0, s = 0, v = 0;
        RGBtoHSV(c.r, c.g, c.b, &h, &s, &v);
        EXPECT_NEAR(h, c.h, 1e-4) << c.r << c.g << c.b;
        EXPECT_NEAR(s, c.s, 1e-6);
        EXPECT_NEAR(v, c.v, 1e-6);
        float h2 = 0, s2 = 0, v2 = 0;
        VASErin::RGBtoHSV(c.r, c.g, c.b, &h2, &s2, &v2);
        // The public function and the one in VASErin must agree to the last bit, not just within
        // the tolerance.
        EXPECT_EQ(h, h2);
    }
    // Hues outside one turn wrap around: 720 is red and -60 is 300, magenta. With saturation 0 the
    // hue does not matter, as the row with 123 shows.
    const HsvCase toRgb[] = {
        {1, 0, 0, 0, 1, 1},
        {1, 0, 0, 360, 1, 1},  // a full turn is red again
        {1, 0, 1, 300, 1, 1},
        {0, 0, 1, 240, 1, 1},
        {0, 1, 0, 120, 1, 1},
        {1, 1, 0, 60, 1, 1},
        {1, 0, 0, 720, 1, 1},
        {1, 0, 1, -60, 1, 1},
        {0.3f, 0.3f, 0.3f, 123, 0, 0.3f},
        {0.5f, 0.25f, 0.25f, 0, 0.5f, 0.5f},
    };
    for (const HsvCase& c : toRgb) {
        float r = 0, g = 0, b = 0;
        HSVtoRGB(&r, &g, &b, c.h, c.s, c.v);
        EXPECT_NEAR(r, c.r, 1e-5) << c.h;
        EXPECT_NEAR(g, c.g, 1e-5) << c.h;
        EXPECT_NEAR(b, c.b, 1e-5) << c.h;
    }
    float r = 9, g = 9, b = 9;
    // A NaN hue must not reach the colour components.
    VASErin::HSVtoRGB(&r, &g, &b, std::numeric_limits<float>::quiet_NaN(), 1, 1);
    EXPECT_TRUE(std::isfinite(r) && std::isfinite(g) && std::isfinite(b));
}

TEST(ColourConversions, PackingAccessAndBlending) {
    // Red is packed into the lowest byte and alpha into the highest.
    const uint32_t w = RGBA_INT(255, 0, 0, 128);
    EXPECT_EQ(w & 0xFF, 255u);
    EXPECT_EQ((w >> 8) & 0xFFFF, 0u);
    EXPECT_EQ(w >> 24, 128u);
    Color c{0.1f, 0.2f, 0.3f, 0.4f};
    EXPECT_EQ(&VASErin::Color_get(c, 0), &c.r);
    EXPECT_EQ(&VASErin::Color_get(c, 1), &c.g);
    EXPECT_EQ(&VASErin::Color_get(c, 2), &c.b);
    EXPECT_EQ(&VASErin::Color_get(c, 3), &c.r);  // not alpha
    EXPECT_TRUE(VASErin::Color_valid_range(0));
    EXPECT_TRUE(VASErin::Color_valid_range(1));
    EXPECT_FALSE(VASErin::Color_valid_range(1.01f));
    EXPECT_FALSE(VASErin::Color_valid_range(-0.01f));
    const Color a{0, 0, 0, 0}, b{1, 0.5f, 0.25f, 1};
    // The position is clamped to 0..1, so 1.5 yields b and -2 yields a.
    const Color over = VASErin::Color_between(a, b, 1.5f);
    EXPECT_EQ(over.g, 0.5f);
    EXPECT_EQ(over.a, 1);
    const Color mid = VASErin::Color_between(a, b, 0.5f);
    EXPECT_FLOAT_EQ(mid.r, 0.5f);
    EXPECT_EQ(VASErin::Color_between(a, b, -2).r, 0);
    EXPECT_EQ(VASErin::color_max(0.1f, 0.7f, 0.3f), 0.7f);
    EXPECT_EQ(VASErin::color_min(0.1f, 0.7f, 0.3f), 0.1f);
}

TEST(ColourConversions, SrgbAndLinear) {
    // The exact curve is linear near black and a power above it. For 0.02 the two directions use
    // different branches: a division by 12.92 towards linear, the power towards sRGB. 0.002 is on
    // the linear branch both ways. Without exact, a plain power of 2.2 is used.
    struct Case {
        float in;
        bool exact;
        double toLinear, toSrgb;
    } cases[] = {
        {0.5f, true, std::pow((0.5 + 0.055) / 1.055, 2.4), 1.055 * std::pow(0.5, 1 / 2.4) - 0.055},
        {0.02f, true, 0.02 / 12.92, 1.055 * std::pow(0.02, 1 / 2.4) - 0.055},
        {0.002f, true, 0.002 / 12.92, 12.92 * 0.002},
        {0.5f, false, std::pow(0.5, 2.2), std::pow(0.5, 1 / 2.2)},
        {0.0f, true, 0, 0},
        {1.0f, true, 1, 1},
    };
    for (const Case& k : cases) {
        Color c{k.in, k.in, k.in, 0.25f};
        VASErin::sRGBtolinear(c, k.exact);
        EXPECT_NEAR(c.r, k.toLinear, 1e-6) << k.in << k.exact;
        EXPECT_EQ(c.r, c.b);
        EXPECT_EQ(c.a, 0.25f);
        Color d{k.in, k.in, k.in, 0.75f};
        VASErin::lineartosRGB(d, k.exact);
        EXPECT_NEAR(d.g, k.toSrgb, 1e-6) << k.in << k.exact;
        EXPECT_EQ(d.a, 0.75f);
        // d already holds the sRGB value here, so converting it back must return the input. Alpha
        // is left alone throughout.
        VASErin::sRGBtolinear(d, k.exact);
        EXPECT_NEAR(d.r, k.in, 1e-5);  // round trip
    }
}

}  // namespace
