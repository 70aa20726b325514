// Small single-precision value types shared by the renderer and every drawing
// caller: vectors, the 2D draw transform, the 4x4 projection/camera matrix,
// rectangles, the engine's random generator and a colour blend.
//
// Conventions: points are row vectors multiplied from the left, so A * B
// applies A first and then B; the translation of a TMatrix3 sits in m[6], m[7]
// and that of a TMatrix4 in m[12], m[13], m[14]. Read column by column, a
// TMatrix4 is the usual column-vector OpenGL matrix and goes to the GPU as is.
#pragma once

#include <cstdint>

#include "base/wxgeometry.h"

struct TMatrix3;

struct TVector3D {
    float x = 0, y = 0, z = 0;

    TVector3D() = default;
    TVector3D(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    float Length() const;
    // No guard against a zero length: callers avoid it.
    void Unit();
    // The projection of p onto this vector.
    TVector3D Project(const TVector3D& p) const;

    float operator*(const TVector3D& b) const { return x * b.x + y * b.y + z * b.z; }
    // Cross product.
    TVector3D operator%(const TVector3D& b) const {
        return TVector3D(y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x);
    }
    TVector3D operator*(const TMatrix3& m) const;
    // In place with the transposed convention of operator*(TMatrix3).
    void Rotate(const TMatrix3& m);
    void RotateX(float a);
    void RotateY(float a);
    void RotateZ(float a);

    TVector3D operator+(const TVector3D& b) const { return TVector3D(x + b.x, y + b.y, z + b.z); }
    TVector3D operator-(const TVector3D& b) const { return TVector3D(x - b.x, y - b.y, z - b.z); }
    TVector3D& operator+=(const TVector3D& b) {
        x += b.x;
        y += b.y;
        z += b.z;
        return *this;
    }
    TVector3D& operator-=(const TVector3D& b) {
        x -= b.x;
        y -= b.y;
        z -= b.z;
        return *this;
    }
    TVector3D operator*(float s) const { return TVector3D(x * s, y * s, z * s); }
    TVector3D& operator*=(float s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    TVector3D operator/(float s) const { return TVector3D(x / s, y / s, z / s); }
    TVector3D& operator/=(float s) {
        x /= s;
        y /= s;
        z /= s;
        return *this;
    }
    bool operator==(const TVector3D& b) const { return x == b.x && y == b.y && z == b.z; }
};
inline TVector3D operator*(float s, const TVector3D& v) { return v * s; }

struct TVector4 {
    float x = 0, y = 0, z = 0, w = 0;
};

struct TMatrix4;

struct TMatrix3 {
    // Rows (m0 m1 m2), (m3 m4 m5), (m6 m7 m8).
    float m[9] = {};

    // The setters overwrite every element; none of them accumulates.
    void Identity();
    void Translate(float tx, float ty);
    void Scale(float sx, float sy);
    void RotationX(float a);
    void RotationY(float a);
    void RotationZ(float a);
    void Transpose();
    // General inverse; a singular matrix gives non-finite elements.
    void Inverse();
    TMatrix4 ExpandTo4() const;

    TMatrix3 operator*(const TMatrix3& b) const;
    TMatrix3& operator*=(const TMatrix3& b) {
        *this = *this * b;
        return *this;
    }
    TVector3D operator*(const TVector3D& v) const;
    TMatrix3 operator+(const TMatrix3& b) const;
    TMatrix3 operator-(const TMatrix3& b) const;
    TMatrix3& operator+=(const TMatrix3& b) {
        *this = *this + b;
        return *this;
    }
    TMatrix3& operator-=(const TMatrix3& b) {
        *this = *this - b;
        return *this;
    }
    TMatrix3 operator*(float s) const;
    TMatrix3& operator*=(float s) {
        *this = *this * s;
        return *this;
    }
    bool operator==(const TMatrix3& b) const;
};
inline TMatrix3 operator*(float s, const TMatrix3& a) { return a * s; }

struct TMatrix4 {
    // Rows (m0..m3), (m4..m7), (m8..m11), (m12..m15).
    float m[16] = {};

    void Identity();
    void Transpose();
    void Translate(float x, float y, float z);
    TMatrix4& TranslateMatrix(float x, float y, float z);
    void Scale(float x, float y, float z);
    void RotationX(float a);
    void RotationY(float a);
    void RotationZ(float a);
    // Perspective projection; note m15 is 0.
    void SetProjection(float n, float f, float w, float h);
    void SetProjection(float n, float f, float s);
    // View rotation only: the position is not used.
    void SetCamera(const TVector3D& position, const TVector3D& direction, const TVector3D& up);
    void SetCamera(float a, float b, const TVector3D& up);

    TMatrix4 operator*(const TMatrix4& b) const;
    TMatrix4& operator*=(const TMatrix4& b) {
        *this = *this * b;
        return *this;
    }
    TVector4 operator*(const TVector4& v) const;
    TMatrix4 operator+(const TMatrix4& b) const;
    TMatrix4 operator-(const TMatrix4& b) const;
    TMatrix4& operator+=(const TMatrix4& b) {
        *this = *this + b;
        return *this;
    }
    TMatrix4& operator-=(const TMatrix4& b) {
        *this = *this - b;
        return *this;
    }
    TMatrix4 operator*(float s) const;
    TMatrix4& operator*=(float s) {
        *this = *this * s;
        return *this;
    }
    bool operator==(const TMatrix4& b) const;
};
inline TMatrix4 operator*(float s, const TMatrix4& a) { return a * s; }

struct FloatRect {
    float x = 0, y = 0, width = 0, height = 0;
};

// Integer edges; right and bottom are exclusive. (0, 0, -1, -1) is the empty value.
struct TRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const TRect& b) const {
        return left == b.left && top == b.top && right == b.right && bottom == b.bottom;
    }
};

// The state of the engine's linear congruential generator.
extern uint32_t RandomSeed;
void Randomize();
// 0 .. 65535.
int Rand0();
// 0 .. n - 1 for n below 2^31.
int Rand(unsigned n);

// Per-channel mix of two 0xRRGGBB colours: t = 1 gives c1, t = 0 gives c2.
int BlendColors(int c1, int c2, float t);

bool IntersectRect(TRect& out, const TRect& a, const TRect& b);
bool SubtractRect(TRect& out, const TRect& a, const TRect& b);

// out = a clipped to b; the result is whether a and b overlap.
bool IntersectRect(wxRect& out, const wxRect& a, const wxRect& b);
// Inclusive right and bottom edges, as a wxRect has them.
bool IntersectRect(FloatRect& out, const wxRect& a, const FloatRect& b);
bool SubtractRect(wxRect& out, const wxRect& a, const wxRect& b);
