/*
 * Fixes the integer rules of the rectangle, point, size and colour types, above all which edges
 * count as inside. The far edge is treated differently from method to method: GetRight is the last
 * column covered, Contains accepts one column more, and Intersects treats the far edges as
 * exclusive. Changing one of these to match another breaks a table here. Most tests walk a table
 * of cases, and the printers at the top make failing values readable.
 */
#include "base/wxgeometry.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ostream>
#include <string>

// Has to stay in the global namespace: the test library finds it by argument-dependent lookup,
// which searches the namespace of wxRect and would not see it inside the unnamed one.
static void PrintTo(const wxRect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
static void PrintTo(const wxPoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

// The thrown text is compared in full, so a change to its wording has to be made here too.
const char kNotAdjacent[] = "combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)";
const char kNotStrict[] = "combined(a,b): strict combination not available";

// The message Combine throws, or "" when it returns.
std::string combineError(const wxRect& a, const wxRect& b, int tolerance, bool strict, wxRect* out = nullptr) {
    // Catches const char* alone; an exception of another type passes through and fails the test.
    try {
        wxRect r = wxRect::Combine(a, b, tolerance, strict);
        // Written only when Combine returns, so after a throw the caller's rectangle keeps its old
        // value.
        if (out)
            *out = r;
        return "";
    } catch (const char* msg) {
        return msg;
    }
}

}  // namespace

TEST(WxRect, EmptyOnlyWhenAllFourAreZero) {
    struct Case {
        wxRect r;
        bool empty;
    };
    // Position counts as well: a rectangle of zero size at (5, 5) is not empty. This is no test
    // for zero area.
    const Case cases[] = {
        {{0, 0, 0, 0}, true},  {{5, 5, 0, 0}, false}, {{0, 0, 0, 7}, false},
        {{0, 0, 3, 0}, false}, {{1, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.r));
        EXPECT_EQ(c.r.IsEmpty(), c.empty);
    }
}

TEST(WxRect, EdgesAndAccessors) {
    wxRect r(10, 20, 5, 5);
    // The right edge is x + width - 1, here 10 + 5 - 1 = 14.
    EXPECT_EQ(r.GetRight(), 14);
    EXPECT_EQ(r.GetBottom(), 24);
    EXPECT_EQ(r.GetLeft(), 10);
    EXPECT_EQ(r.GetTop(), 20);
    EXPECT_EQ(r.GetTopLeft(), wxPoint(10, 20));
    EXPECT_EQ(r.GetPosition(), wxPoint(10, 20));
    EXPECT_EQ(r.GetSize(), wxSize(5, 5));

    wxRect moved = r;
    moved.SetLeft(12);  // keeps the width: the right edge moves too
    EXPECT_EQ(moved.GetRight(), 16);
    moved.SetTop(0);
    // The height of 5 is kept, so the bottom moves to 0 + 5 - 1 = 4.
    EXPECT_EQ(moved.GetBottom(), 4);
    moved.SetPosition(wxPoint(-3, -4));
    moved.SetSize(wxSize(7, 8));
    EXPECT_EQ(moved, wxRect(-3, -4, 7, 8));
    moved.Offset(wxPoint(3, 4));
    EXPECT_EQ(moved, wxRect(0, 0, 7, 8));
    moved.Offset(-1, 2);
    EXPECT_EQ(moved, wxRect(-1, 2, 7, 8));
}

TEST(WxRect, SetRightAndBottom) {
    struct Case {
        int edge;
        int size;
    };
    // The size becomes edge - origin + 1 with the origin fixed at 10: 14 gives 5, 9 gives 0 and 5
    // gives -4. Negative sizes are not clamped.
    const Case cases[] = {{14, 5}, {9, 0}, {10, 1}, {5, -4}};
    for (const Case& c : cases) {
        wxRect r(10, 20, 5, 5);
        r.SetRight(c.edge);
        EXPECT_EQ(r.width, c.size) << c.edge;
        // x and y are swapped so that the same table of edges serves the vertical axis.
        wxRect v(20, 10, 5, 5);
        v.SetBottom(c.edge);
        EXPECT_EQ(v.height, c.size) << c.edge;
    }
}

TEST(WxRect, ContainsIncludesOneBeyondTheFarEdges) {
    struct Case {
        wxPoint p;
        bool inside;
    };
    // The range runs from x to x + width inclusive, so 15 is inside although GetRight would be 14.
    const wxRect r(10, 20, 5, 5);
    const Case cases[] = {
        {{10, 20}, true},  {{14, 24}, true}, {{15, 25}, true},  {{16, 25}, false},
        {{15, 26}, false}, {{9, 20}, false}, {{10, 19}, false}, {{12, 22}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.p));
        EXPECT_EQ(r.Contains(c.p), c.inside);
    }
    // A zero-size rectangle still contains its own corner.
    EXPECT_TRUE(wxRect(3, 3, 0, 0).Contains(wxPoint(3, 3)));
}

TEST(WxRect, IntersectsHasExclusiveFarEdges) {
    struct Case {
        wxRect a, b;
        bool overlap;
    };
    // Far edges are exclusive: a rectangle ending at 10 and one starting at 10 do not overlap. One
    // of zero width still overlaps when it lies strictly inside the other, as at x = 5 between 0
    // and 10.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 10, 10}, false}, {{0, 0, 10, 10}, {9, 9, 10, 10}, true},
        {{0, 0, 10, 10}, {0, 10, 10, 10}, false}, {{5, 0, 0, 10}, {0, 0, 10, 10}, true},
        {{0, 0, 10, 10}, {5, 0, 0, 10}, true},    {{0, 0, 10, 10}, {20, 20, 5, 5}, false},
        {{0, 0, 10, 10}, {2, 2, 3, 3}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " " + testing::PrintToString(c.b));
        EXPECT_EQ(c.a.Intersects(c.b), c.overlap);
    }
}

TEST(WxRect, IntersectShrinksInPlace) {
    struct Case {
        wxRect a, b, result;
    };
    // The new corner is the larger of the two left and top edges, the new far edge the smaller of
    // the two far ones. For 0..10 and 5..15 that leaves 5..10, a width of 5. Without overlap the
    // sizes become 0 but the corner keeps the larger coordinates, so a result such as {20, 30, 0,
    // 0} is not empty by IsEmpty.
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, {10, 0, 0, 0}},
        {{5, 5, 10, 10}, {0, 0, 10, 10}, {5, 5, 5, 5}},
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},
        {{0, 0, 10, 10}, {20, 30, 5, 5}, {20, 30, 0, 0}},
        // Only one axis missing still zeroes both sizes.
        {{0, 0, 10, 10}, {2, 10, 4, 5}, {2, 10, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " " + testing::PrintToString(c.b));
        wxRect r = c.a;
        r.Intersect(c.b);
        EXPECT_EQ(r, c.result);
    }
}

TEST(WxRect, CenterAndNormalize) {
    // The centre is the corner plus half the size, cut toward zero: 5 / 2 is 2 and -5 / 2 is -2.
    EXPECT_EQ(wxRect(0, 0, 5, 5).GetCenter(), wxPoint(2, 2));
    EXPECT_EQ(wxRect(0, 0, -5, -5).GetCenter(), wxPoint(-2, -2));
    EXPECT_EQ(wxRect(10, 20, 4, 7).GetCenter(), wxPoint(12, 23));

    struct Case {
        wxRect in, out;
    };
    // A negative size is made positive and the corner moves by it: x 10 with width -4 becomes x 6
    // with width 4. Each axis is handled on its own.
    const Case cases[] = {
        {{10, 10, -4, -6}, {6, 4, 4, 6}},
        {{10, 10, 4, 6}, {10, 10, 4, 6}},
        {{10, 10, -4, 6}, {6, 10, 4, 6}},
        {{0, 0, 0, -1}, {0, -1, 0, 1}},
    };
    for (const Case& c : cases) {
        wxRect r = c.in;
        r.Normalize();
        EXPECT_EQ(r, c.out) << testing::PrintToString(c.in);
    }
}

TEST(WxRect, AdjacentAndCombine) {
    struct Case {
        wxRect a, b;
        int tolerance;
        bool strict;
        bool adjacent;
        const char* error;  // "" when Combine succeeds
        wxRect combined;
    };
    // Tolerance is the largest step from the last column of one to the first column of the other.
    // Columns 0..9 and 10..19 are one apart and need 1; with a free row between them they need 2.
    // Strict has no effect on Adjacent. It makes Combine refuse pairs where neither extent holds
    // the other on some axis, as with {2, 5, 3, 10}, which reaches down past row 10.
    const Case cases[] = {
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 0, false, false, kNotAdjacent, {}},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 1, false, true, "", {0, 0, 20, 10}},
        {{0, 0, 10, 10}, {10, 0, 10, 10}, 1, true, true, kNotStrict, {}},
        {{10, 0, 10, 10}, {0, 0, 10, 10}, 1, false, true, "", {0, 0, 20, 10}},
        {{0, 0, 10, 10}, {0, 11, 10, 10}, 1, false, false, kNotAdjacent, {}},
        {{0, 0, 10, 10}, {0, 11, 10, 10}, 2, false, true, "", {0, 0, 10, 21}},
        // Overlapping rectangles are adjacent at any tolerance of 0 or more.
        {{0, 0, 10, 10}, {5, 5, 10, 10}, 0, false, true, "", {0, 0, 15, 15}},
        {{0, 0, 10, 10}, {5, 5, 10, 10}, -1, false, true, "", {0, 0, 15, 15}},
        // A negative tolerance asks for more overlap than one shared column.
        {{0, 0, 10, 10}, {9, 0, 10, 10}, -1, false, false, kNotAdjacent, {}},
        // Strict: one extent within the other on each axis.
        {{0, 0, 10, 10}, {2, 2, 3, 3}, 0, true, true, "", {0, 0, 10, 10}},
        {{0, 0, 10, 10}, {2, 5, 3, 10}, 0, true, true, kNotStrict, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " " + testing::PrintToString(c.b) + " tol " +
                     std::to_string(c.tolerance) + (c.strict ? " strict" : ""));
        EXPECT_EQ(c.a.Adjacent(c.b, c.tolerance), c.adjacent);
        // Impossible values, so a Combine that reported success without a result would be noticed.
        wxRect out(-7, -7, -7, -7);
        EXPECT_EQ(combineError(c.a, c.b, c.tolerance, c.strict, &out), c.error);
        // After an error there is no combined rectangle to compare.
        if (std::strlen(c.error) == 0) {
            EXPECT_EQ(out, c.combined);
        }
    }
}

TEST(WxPoint, Arithmetic) {
    wxPoint a(3, -4), b(10, 20);
    EXPECT_EQ(a + b, wxPoint(13, 16));
    EXPECT_EQ(a - b, wxPoint(-7, -24));
    EXPECT_EQ(-a, wxPoint(-3, 4));
    EXPECT_TRUE(a != b);
    EXPECT_FALSE(a == b);
    // Points are equal only if both coordinates agree.
    EXPECT_FALSE(wxPoint(1, 2) == wxPoint(1, 3));
    // Adding and then subtracting the same point must lead back to the start.
    wxPoint c = a;
    c += b;
    EXPECT_EQ(c, wxPoint(13, 16));
    c -= b;
    EXPECT_EQ(c, a);
    c.Set(8, 9);
    EXPECT_EQ(c, wxPoint(8, 9));
    // Coordinates wrap in 32 bits rather than being undefined.
    EXPECT_EQ(wxPoint(INT_MAX, 0) + wxPoint(1, 0), wxPoint(INT_MIN, 0));
}

TEST(WxPoint, FloatScalingTruncatesTowardZero) {
    struct Case {
        wxPoint p;
        float f;
        bool divide;
        wxPoint result;
    };
    // The fraction is cut toward zero: 7 / 2 = 3.5 gives 3, and 5 * -1.5 = -7.5 gives -7. Dividing
    // by zero gives an infinity, stored as the nearest int limit, and 0 / 0 gives 0. A bare cast
    // of such values to int would be undefined in C++, so the operators must handle them first.
    const Case cases[] = {
        {{7, -7}, 2.0f, true, {3, -3}},
        {{3, -3}, 0.5f, false, {1, -1}},
        {{10, -10}, 0.99f, false, {9, -9}},
        {{5, 5}, -1.5f, false, {-7, -7}},
        {{1, -1}, 3.0f, true, {0, 0}},
        // Out of range and undefined quotients saturate or become 0.
        {{1, -1}, 0.0f, true, {INT_MAX, INT_MIN}},
        {{0, 0}, 0.0f, true, {0, 0}},
        {{INT_MAX, INT_MIN}, 4.0f, false, {INT_MAX, INT_MIN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.p) + (c.divide ? " / " : " * ") + std::to_string(c.f));
        EXPECT_EQ(c.divide ? c.p / c.f : c.p * c.f, c.result);
        // The compound operators work on a copy and must agree with the binary ones on each row.
        wxPoint q = c.p;
        if (c.divide)
            q /= c.f;
        else
            q *= c.f;
        EXPECT_EQ(q, c.result);
    }
}

TEST(WxSizeAndColour, Setters) {
    wxSize s;
    // Negative sizes are stored as given.
    s.Set(4, -2);
    EXPECT_EQ(s.GetWidth(), 4);
    EXPECT_EQ(s.GetHeight(), -2);
    wxColour c;
    c.Set(1, 2, 3, 4);
    // Reading an object through unsigned char is allowed by the language, so this shows the real
    // memory order. Code that reads colours as raw bytes depends on red, green, blue, alpha.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&c);
    EXPECT_EQ(bytes[0], 1);  // red at the lowest address
    EXPECT_EQ(bytes[1], 2);
    EXPECT_EQ(bytes[2], 3);
    EXPECT_EQ(bytes[3], 4);
    EXPECT_EQ(c, wxColour(1, 2, 3, 4));
}
