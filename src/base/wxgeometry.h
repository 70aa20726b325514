// Small geometry and colour values passed around by value everywhere.
#pragma once

#include <cstdint>

class wxPoint {
public:
    int x = 0;
    int y = 0;

    wxPoint() = default;
    wxPoint(int px, int py) : x(px), y(py) {}
    void Set(int px, int py) {
        x = px;
        y = py;
    }
};

class wxSize {
public:
    int width = 0;
    int height = 0;

    wxSize() = default;
    wxSize(int w, int h) : width(w), height(h) {}
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    void Set(int w, int h) {
        width = w;
        height = h;
    }
};

// Edges are inclusive pixel coordinates: right = x + width - 1 and
// bottom = y + height - 1. Contains() is looser on purpose and also takes the
// column x + width and the row y + height; callers depend on that.
class wxRect {
public:
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    wxRect() = default;
    wxRect(int px, int py, int w, int h) : x(px), y(py), width(w), height(h) {}
    wxRect(const wxPoint& pos, const wxSize& size) : x(pos.x), y(pos.y), width(size.width), height(size.height) {}

    int GetX() const { return x; }
    int GetY() const { return y; }
    int GetLeft() const { return x; }
    int GetTop() const { return y; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetRight() const;
    int GetBottom() const;
    wxPoint GetTopLeft() const { return wxPoint(x, y); }
    wxPoint GetPosition() const { return wxPoint(x, y); }
    wxSize GetSize() const { return wxSize(width, height); }

    void SetLeft(int v) { x = v; }
    void SetTop(int v) { y = v; }
    void SetWidth(int v) { width = v; }
    void SetHeight(int v) { height = v; }
    void SetRight(int r);
    void SetBottom(int b);
    void SetPosition(const wxPoint& p) {
        x = p.x;
        y = p.y;
    }
    void SetSize(const wxSize& s) {
        width = s.width;
        height = s.height;
    }
    void Offset(const wxPoint& d) { Offset(d.x, d.y); }
    void Offset(int dx, int dy);

    // Empty only when all four fields are 0; a zero-size rectangle elsewhere is
    // not empty.
    bool IsEmpty() const { return x == 0 && y == 0 && width == 0 && height == 0; }
    wxPoint GetCenter() const;
    bool Contains(const wxPoint& p) const;
    bool Intersects(const wxRect& o) const;
    void Intersect(const wxRect& o);
    void Normalize();
    bool Adjacent(const wxRect& o, int tolerance) const;

    // The bounding rectangle of two adjacent rectangles. Throws a C string when
    // they are not adjacent within the tolerance, or, with strict set, when the
    // result would be wider or taller than both inputs.
    static wxRect Combine(const wxRect& a, const wxRect& b, int tolerance, bool strict);
};

class wxColour {
public:
    unsigned char red = 0;
    unsigned char green = 0;
    unsigned char blue = 0;
    unsigned char alpha = 0;

    wxColour() = default;
    wxColour(unsigned char r, unsigned char g, unsigned char b, unsigned char a)
        : red(r), green(g), blue(b), alpha(a) {}
    void Set(unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
        red = r;
        green = g;
        blue = b;
        alpha = a;
    }
};

bool operator==(const wxPoint& a, const wxPoint& b);
bool operator!=(const wxPoint& a, const wxPoint& b);
wxPoint operator+(const wxPoint& a, const wxPoint& b);
wxPoint operator-(const wxPoint& a, const wxPoint& b);
wxPoint& operator+=(wxPoint& a, const wxPoint& b);
wxPoint& operator-=(wxPoint& a, const wxPoint& b);
wxPoint operator-(const wxPoint& a);
// Each coordinate goes through a single-precision float and back, truncated
// toward zero.
wxPoint operator*(const wxPoint& a, float f);
wxPoint operator/(const wxPoint& a, float f);
wxPoint& operator*=(wxPoint& a, float f);
wxPoint& operator/=(wxPoint& a, float f);

// Plain member-wise equality, for tests and containers.
inline bool operator==(const wxSize& a, const wxSize& b) { return a.width == b.width && a.height == b.height; }
inline bool operator!=(const wxSize& a, const wxSize& b) { return !(a == b); }
inline bool operator==(const wxRect& a, const wxRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
inline bool operator!=(const wxRect& a, const wxRect& b) { return !(a == b); }
inline bool operator==(const wxColour& a, const wxColour& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue && a.alpha == b.alpha;
}
inline bool operator!=(const wxColour& a, const wxColour& b) { return !(a == b); }

// Truncates toward zero like a cast, but a value outside the int range
// saturates and a value that is not a number gives 0 instead of being
// undefined behaviour.
int brnTruncToInt(float v);
