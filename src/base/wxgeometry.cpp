/*
 * Computes rectangle edges, overlaps and unions, and scales points by floats. A rectangle stores
 * only its corner and size, so the edge getters derive right and bottom on demand, and Intersect,
 * Adjacent and Combine build on them. Contains and Intersects compare in 64 bits instead of using
 * the wrapping helpers, while scaled coordinates return to int through brnTruncToInt.
 */
#include "base/wxgeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <type_traits>

// The position and the size of a rectangle are copied as whole points and sizes.
static_assert(std::is_standard_layout_v<wxRect> && std::is_standard_layout_v<wxPoint> &&
              std::is_standard_layout_v<wxSize>);
static_assert(offsetof(wxRect, x) == offsetof(wxPoint, x) && offsetof(wxRect, y) == offsetof(wxPoint, y));
static_assert(offsetof(wxRect, width) == sizeof(wxPoint) + offsetof(wxSize, width) &&
              offsetof(wxRect, height) == sizeof(wxPoint) + offsetof(wxSize, height));
static_assert(sizeof(wxColour) == 4 && offsetof(wxColour, red) == 0 && offsetof(wxColour, alpha) == 3);

namespace {

// 32-bit two's complement arithmetic: coordinates are not checked for
// overflow, and wrapping keeps that defined.
int add(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) + static_cast<unsigned>(b)); }
int sub(int a, int b) { return static_cast<int>(static_cast<unsigned>(a) - static_cast<unsigned>(b)); }

}  // namespace

// x = 10 with width 5 gives 14; width 0 gives x - 1, one left of the rectangle.
int wxRect::GetRight() const { return sub(add(x, width), 1); }
int wxRect::GetBottom() const { return sub(add(y, height), 1); }
// Moves the edge by changing the width while x stays; r = x - 1 gives width 0, and a smaller r a
// negative width.
void wxRect::SetRight(int r) { width = add(sub(r, x), 1); }
void wxRect::SetBottom(int b) { height = add(sub(b, y), 1); }

void wxRect::Offset(int dx, int dy) {
    x = add(x, dx);
    y = add(y, dy);
}

wxPoint wxRect::GetCenter() const { return wxPoint(add(x, width / 2), add(y, height / 2)); }

bool wxRect::Contains(const wxPoint& p) const {
    long long px = p.x, py = p.y;
    return x <= px && px <= static_cast<long long>(x) + width && y <= py && py <= static_cast<long long>(y) + height;
}

// Strict comparisons: rectangles that merely touch, such as x 0 width 10 and x 10, do not
// intersect.
bool wxRect::Intersects(const wxRect& o) const {
    long long ox = o.x, oy = o.y;
    return x < ox + o.width && ox < static_cast<long long>(x) + width && y < oy + o.height &&
           oy < static_cast<long long>(y) + height;
}

void wxRect::Intersect(const wxRect& o) {
    // Both far edges must be read before x and y move, since they are derived from them.
    int right = GetRight();
    int bottom = GetBottom();
    if (x < o.x)
        x = o.x;
    if (y < o.y)
        y = o.y;
    right = std::min(right, o.GetRight());
    bottom = std::min(bottom, o.GetBottom());
    width = add(sub(right, x), 1);
    height = add(sub(bottom, y), 1);
    // Without overlap both sizes become 0, but x and y keep their moved values, so IsEmpty() can
    // still be false.
    if (width < 1 || height < 1) {
        width = 0;
        height = 0;
    }
}

void wxRect::Normalize() {
    if (height < 0) {
        // The corner moves while the height is still negative: y = 10, height = -4 becomes y = 6,
        // height = 4.
        y = add(y, height);
        height = sub(0, height);
    }
    if (width < 0) {
        x = add(x, width);
        width = sub(0, width);
    }
}

// Direct neighbours have a distance of 1 (right 9, next x 10), so tolerance 0 demands a shared row
// and column; overlap gives 0 or less.
bool wxRect::Adjacent(const wxRect& o, int tolerance) const {
    return sub(o.x, GetRight()) <= tolerance && sub(x, o.GetRight()) <= tolerance &&
           sub(o.y, GetBottom()) <= tolerance && sub(y, o.GetBottom()) <= tolerance;
}

wxRect wxRect::Combine(const wxRect& a, const wxRect& b, int tolerance, bool strict) {
    if (!a.Adjacent(b, tolerance))
        throw "combined(a,b): a and b don't satisfy adjacency requirements (are the coords normalized?)";
    wxRect r;
    r.x = std::min(a.x, b.x);
    r.y = std::min(a.y, b.y);
    r.width = add(sub(std::max(a.GetRight(), b.GetRight()), r.x), 1);
    r.height = add(sub(std::max(a.GetBottom(), b.GetBottom()), r.y), 1);
    // Two 10x10 squares side by side unite to width 20, which strict rejects because 20 > 10.
    if (strict && (r.height > std::max(a.height, b.height) || r.width > std::max(a.width, b.width)))
        throw "combined(a,b): strict combination not available";
    return r;
}

bool operator==(const wxPoint& a, const wxPoint& b) { return a.x == b.x && a.y == b.y; }
bool operator!=(const wxPoint& a, const wxPoint& b) { return !(a == b); }
wxPoint operator+(const wxPoint& a, const wxPoint& b) { return wxPoint(add(a.x, b.x), add(a.y, b.y)); }
wxPoint operator-(const wxPoint& a, const wxPoint& b) { return wxPoint(sub(a.x, b.x), sub(a.y, b.y)); }
wxPoint& operator+=(wxPoint& a, const wxPoint& b) { return a = a + b; }
wxPoint& operator-=(wxPoint& a, const wxPoint& b) { return a = a - b; }
wxPoint operator-(const wxPoint& a) { return wxPoint(sub(0, a.x), sub(0, a.y)); }

wxPoint operator*(const wxPoint& a, float f) {
    return wxPoint(brnTruncToInt(static_cast<float>(a.x) * f), brnTruncToInt(static_cast<float>(a.y) * f));
}
// A zero divisor yields infinity or NaN under IEEE arithmetic, which brnTruncToInt maps to an int
// limit or 0.
wxPoint operator/(const wxPoint& a, float f) {
    return wxPoint(brnTruncToInt(static_cast<float>(a.x) / f), brnTruncToInt(static_cast<float>(a.y) / f));
}
wxPoint& operator*=(wxPoint& a, float f) { return a = a * f; }
wxPoint& operator/=(wxPoint& a, float f) { return a = a / f; }

int brnTruncToInt(float v) {
    // NaN fails both range comparisons below, so it must be caught before the cast.
    if (std::isnan(v))
        return 0;
    // INT_MAX has no exact float; 2147483648 is the first float past the range, hence >=.
    if (v >= 2147483648.0f)
        return INT_MAX;
    if (v <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(v);
}
