/*
 * Does the vector and matrix arithmetic, draws pseudo-random numbers, blends packed colours and
 * clips rectangles. Matrices lie row by row in m and act on row vectors, so the left factor of a
 * product acts first and a translation sits in the last row. The methods that build a transform
 * overwrite the whole matrix; transforms are combined with operator*. The random functions share
 * RandomSeed, which each draw advances without a lock.
 */
#include "graphics/mathtypes.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>

namespace {
// Element-wise work shared by the 3x3 and 4x4 matrices.
template <typename M, typename F>
M elementwise(const M& a, F f) {
    // The matrix a only supplies the type and element count; f gets the index k and reads its
    // operands through its own captures.
    M r;
    for (size_t k = 0; k < std::size(a.m); ++k)
        r.m[k] = f(k);
    return r;
}

template <typename M>
bool sameElements(const M& a, const M& b) {
    // The negated == makes a NaN element count as different, so a matrix holding one is not even
    // equal to itself. There is no tolerance for rounding.
    for (size_t k = 0; k < std::size(a.m); ++k)
        if (!(a.m[k] == b.m[k]))
            return false;
    return true;
}
}  // namespace

// ---------------------------------------------------------------- TVector3D

float TVector3D::Length() const { return std::sqrt(x * x + y * y + z * z); }

// The length is taken once, before x changes. The vector must not be zero: 0 / 0 would leave NaN
// in its components.
void TVector3D::Unit() {
    const float l = Length();
    x /= l;
    y /= l;
    z /= l;
}

// Projects p onto this vector, which need not have unit length because the divisor is its squared
// length. With this = (2, 0, 0) and p = (3, 4, 0), f is 6 / 4 = 1.5 and the result (3, 0, 0). A
// zero vector here divides by zero.
TVector3D TVector3D::Project(const TVector3D& p) const {
    const float f = (p * *this) / (*this * *this);
    return *this * f;
}

TVector3D TVector3D::operator*(const TMatrix3& a) const { return a * *this; }

// Takes the dot product with each row, whereas operator* uses the columns. For a pure rotation
// matrix this therefore turns the opposite way to operator*.
void TVector3D::Rotate(const TMatrix3& a) {
    const float* m = a.m;
    const float nx = m[0] * x + m[1] * y + m[2] * z;
    const float ny = m[3] * x + m[4] * y + m[5] * z;
    const float nz = m[6] * x + m[7] * y + m[8] * z;
    x = nx;
    y = ny;
    z = nz;
}

// A quarter turn takes (0, 1, 0) to (0, 0, -1), while multiplying by RotationX of the same angle
// gives (0, 0, 1). RotateY also runs opposite to its matrix; RotateZ agrees with RotationZ.
void TVector3D::RotateX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    const float ny = y * c + z * s;
    const float nz = z * c - y * s;
    y = ny;
    z = nz;
}

void TVector3D::RotateY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    const float nx = x * c - z * s;
    const float nz = x * s + z * c;
    x = nx;
    z = nz;
}

void TVector3D::RotateZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    const float nx = x * c - y * s;
    const float ny = x * s + y * c;
    x = nx;
    y = ny;
}

// ---------------------------------------------------------------- TMatrix3

void TMatrix3::Identity() {
    std::fill(m, m + 9, 0.0f);
    m[0] = m[4] = m[8] = 1.0f;
}

void TMatrix3::Translate(float tx, float ty) {
    Identity();
    m[6] = tx;
    m[7] = ty;
}

void TMatrix3::Scale(float sx, float sy) {
    std::fill(m, m + 9, 0.0f);
    m[0] = sx;
    m[4] = sy;
    m[8] = 1.0f;
}

void TMatrix3::RotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    std::fill(m, m + 9, 0.0f);
    m[0] = c;
    m[1] = s;
    m[3] = -s;
    m[4] = c;
    m[8] = 1.0f;
}

void TMatrix3::RotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    std::fill(m, m + 9, 0.0f);
    m[0] = 1.0f;
    m[4] = c;
    m[5] = s;
    m[7] = -s;
    m[8] = c;
}

void TMatrix3::RotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    std::fill(m, m + 9, 0.0f);
    m[0] = c;
    m[2] = -s;
    m[4] = 1.0f;
    m[6] = s;
    m[8] = c;
}

void TMatrix3::Transpose() {
    std::swap(m[1], m[3]);
    std::swap(m[2], m[6]);
    std::swap(m[5], m[7]);
}

// Divides the transposed cofactors by the determinant, which is expanded along the first row. The
// elements are copied first because m is overwritten on the way. Scale(2, 4) has determinant 8,
// giving m[0] = 4 / 8 = 0.5 and m[4] = 2 / 8 = 0.25. A zero determinant is not caught and yields
// infinities or NaN.
void TMatrix3::Inverse() {
    const float a = m[0], b = m[1], c = m[2];
    const float d = m[3], e = m[4], f = m[5];
    const float g = m[6], h = m[7], i = m[8];
    const float A = e * i - f * h;
    const float B = -(d * i - f * g);
    const float C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    const float inv = 1.0f / det;
    m[0] = A * inv;
    m[1] = -(b * i - c * h) * inv;
    m[2] = (b * f - c * e) * inv;
    m[3] = B * inv;
    m[4] = (a * i - c * g) * inv;
    m[5] = -(a * f - c * d) * inv;
    m[6] = C * inv;
    m[7] = -(a * h - b * g) * inv;
    m[8] = (a * e - b * d) * inv;
}

// Inserts a z row and column that pass z through unchanged, moving the third row and column to the
// fourth. Translate(5, 7) thus becomes the same matrix as the 4x4 Translate(5, 7, 0).
TMatrix4 TMatrix3::ExpandTo4() const {
    TMatrix4 r;
    r.m[0] = m[0];
    r.m[1] = m[1];
    r.m[2] = 0;
    r.m[3] = m[2];
    r.m[4] = m[3];
    r.m[5] = m[4];
    r.m[6] = 0;
    r.m[7] = m[5];
    r.m[8] = 0;
    r.m[9] = 0;
    r.m[10] = 1;
    r.m[11] = 0;
    r.m[12] = m[6];
    r.m[13] = m[7];
    r.m[14] = 0;
    r.m[15] = m[8];
    return r;
}

// Order matters: Scale(2, 2) * Translate(5, 0) takes x = 1 to 2 + 5 = 7, the reverse product to (1
// + 5) * 2 = 12.
TMatrix3 TMatrix3::operator*(const TMatrix3& b) const {
    TMatrix3 r;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            r.m[row * 3 + col] = m[row * 3] * b.m[col] + m[row * 3 + 1] * b.m[3 + col] + m[row * 3 + 2] * b.m[6 + col];
    return r;
}

// The vector is treated as a row although it stands on the right. Its z weights the translation
// row: 1 moves a point, 0 leaves a direction unmoved.
TVector3D TMatrix3::operator*(const TVector3D& v) const {
    return TVector3D(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                     v.x * m[2] + v.y * m[5] + v.z * m[8]);
}

TMatrix3 TMatrix3::operator+(const TMatrix3& b) const {
    return elementwise(*this, [&](size_t k) { return m[k] + b.m[k]; });
}

TMatrix3 TMatrix3::operator-(const TMatrix3& b) const {
    return elementwise(*this, [&](size_t k) { return m[k] - b.m[k]; });
}

TMatrix3 TMatrix3::operator*(float s) const {
    return elementwise(*this, [&](size_t k) { return m[k] * s; });
}

bool TMatrix3::operator==(const TMatrix3& b) const { return sameElements(*this, b); }

// ---------------------------------------------------------------- TMatrix4

void TMatrix4::Identity() {
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

void TMatrix4::Transpose() {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[r * 4 + c], m[c * 4 + r]);
}

void TMatrix4::Translate(float x, float y, float z) {
    Identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
}

TMatrix4& TMatrix4::TranslateMatrix(float x, float y, float z) {
    Translate(x, y, z);
    return *this;
}

void TMatrix4::Scale(float x, float y, float z) {
    std::fill(m, m + 16, 0.0f);
    m[0] = x;
    m[5] = y;
    m[10] = z;
    m[15] = 1.0f;
}

void TMatrix4::RotationX(float a) {
    const float c = std::cos(a), s = std::sin(a);
    std::fill(m, m + 16, 0.0f);
    m[0] = 1;
    m[5] = c;
    m[6] = s;
    m[9] = -s;
    m[10] = c;
    m[15] = 1;
}

void TMatrix4::RotationY(float a) {
    const float c = std::cos(a), s = std::sin(a);
    std::fill(m, m + 16, 0.0f);
    m[0] = c;
    m[2] = -s;
    m[5] = 1;
    m[8] = s;
    m[10] = c;
    m[15] = 1;
}

void TMatrix4::RotationZ(float a) {
    const float c = std::cos(a), s = std::sin(a);
    std::fill(m, m + 16, 0.0f);
    m[0] = c;
    m[1] = s;
    m[4] = -s;
    m[5] = c;
    m[10] = 1;
    m[15] = 1;
}

// Here w and h are the size of the view at distance n, so x = w / 2 at z = n lands on 1 after the
// divide by w. Element m[11] copies z into w; depth then runs from 0 at n to 1 at f. With n = 1
// and f = 101, z = 101 gives 102.01 - 1.01 = 101, divided by 101. Equal n and f, or a zero size,
// divide by zero.
void TMatrix4::SetProjection(float n, float f, float w, float h) {
    std::fill(m, m + 16, 0.0f);
    m[0] = 2 * n / w;
    m[5] = 2 * n / h;
    m[10] = f / (f - n);
    m[11] = 1;
    m[14] = -n * f / (f - n);
}

void TMatrix4::SetProjection(float n, float f, float s) {
    SetProjection(n, f, 1.0f, 1.0f);
    // Replaces the scales made from the dummy size 1 x 1, keeping the depth terms. The value s is
    // half the view's extent at distance n, so this equals w = h = 2 * s.
    m[0] = m[5] = n / s;
}

// Builds a pure rotation whose columns are the right, up and view axes, with no translation. The
// direction d must have unit length, since it is not normalised here.
void TMatrix4::SetCamera(const TVector3D& /*position*/, const TVector3D& d, const TVector3D& up) {
    // Removes the part of up that lies along d: d = (0, 0, 1) and up = (0, 1, 1) leave (0, 1, 0).
    // An up parallel to d leaves nothing, and the next line would divide by zero.
    TVector3D u = up - d * (up * d);
    u /= u.Length();
    const TVector3D r = u % d;
    std::fill(m, m + 16, 0.0f);
    m[0] = r.x;
    m[4] = r.y;
    m[8] = r.z;
    m[1] = u.x;
    m[5] = u.y;
    m[9] = u.z;
    m[2] = d.x;
    m[6] = d.y;
    m[10] = d.z;
    m[15] = 1;
}

void TMatrix4::SetCamera(float a, float b, const TVector3D& up) {
    // The angle b is measured from the +z axis and a turns around it, which makes d unit length as
    // the other overload needs. At b = 0, d is (0, 0, 1) whatever a is, so up must not point along
    // z there.
    const TVector3D d(std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b));
    SetCamera(TVector3D(), d, up);
}

TMatrix4 TMatrix4::operator*(const TMatrix4& b) const {
    TMatrix4 r;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += m[row * 4 + k] * b.m[k * 4 + col];
            r.m[row * 4 + col] = s;
        }
    return r;
}

TVector4 TMatrix4::operator*(const TVector4& v) const {
    TVector4 r;
    r.x = v.x * m[0] + v.y * m[4] + v.z * m[8] + v.w * m[12];
    r.y = v.x * m[1] + v.y * m[5] + v.z * m[9] + v.w * m[13];
    r.z = v.x * m[2] + v.y * m[6] + v.z * m[10] + v.w * m[14];
    r.w = v.x * m[3] + v.y * m[7] + v.z * m[11] + v.w * m[15];
    return r;
}

TMatrix4 TMatrix4::operator+(const TMatrix4& b) const {
    return elementwise(*this, [&](size_t k) { return m[k] + b.m[k]; });
}

TMatrix4 TMatrix4::operator-(const TMatrix4& b) const {
    return elementwise(*this, [&](size_t k) { return m[k] - b.m[k]; });
}

TMatrix4 TMatrix4::operator*(float s) const {
    return elementwise(*this, [&](size_t k) { return m[k] * s; });
}

bool TMatrix4::operator==(const TMatrix4& b) const { return sameElements(*this, b); }

// ---------------------------------------------------------------- random

uint32_t RandomSeed = 305419896u;

// Only the low 32 bits of the clock are kept; where it counts seconds, two calls within one second
// restart the same sequence.
void Randomize() { RandomSeed = static_cast<uint32_t>(static_cast<uint64_t>(std::time(nullptr))); }

static unsigned RandStep() {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The result is bits 10
    // to 25 of the new seed, 0 to 65535; seed 0 gives 2531011 >> 10 = 2471.
    RandomSeed = RandomSeed * 214013u + 2531011u;
    return (RandomSeed >> 10) & 0xFFFFu;
}

int Rand0() { return static_cast<int>(RandStep()); }

// Scales a 16-bit draw to 0 ... n - 1: a draw of 32768 with n = 10 gives 327680 >> 16 = 5. With n
// = 0 the result is 0, yet the seed still advances.
int Rand(unsigned n) {
    const unsigned r = RandStep();
    // Up to this limit the product is at most 65535 * 32767, which fits in 32 bits; larger n needs
    // the 64-bit product below.
    if (n <= 32767u)
        return static_cast<int>((r * n) >> 16);
    return static_cast<int>((static_cast<uint64_t>(r) * n) >> 16);
}

// ---------------------------------------------------------------- colours and rectangles

// Truncates toward zero; values a float cannot give as an int (NaN, huge) become 0
// rather than being undefined.
static int TruncChannel(float v) {
    // Comparisons with NaN are false, so the negated range test catches it along with values too
    // large.
    if (!(v > -2147483520.0f && v < 2147483520.0f))
        return 0;
    return static_cast<int>(v);
}

// The weight t belongs to c1: 1 gives c1, 0 gives c2. Half of 0xFF0000 over 0 is 127.5 per
// channel, truncated to 0x7F0000. The top byte of both inputs is ignored.
int BlendColors(int c1, int c2, float t) {
    int out = 0;
    for (int shift = 16; shift >= 0; shift -= 8) {
        const float a = static_cast<float>((c1 >> shift) & 0xFF);
        const float b = static_cast<float>((c2 >> shift) & 0xFF);
        const int v = TruncChannel(a * t + b * (1.0f - t));
        // Channels are added unclamped, so with t outside 0 ... 1 a value beyond 0 ... 255 spills
        // into its neighbours. The unsigned casts make that wrap instead of overflowing a signed
        // int.
        out = static_cast<int>(static_cast<unsigned>(out) + (static_cast<unsigned>(v) << shift));
    }
    return out;
}

bool IntersectRect(TRect& out, const TRect& a, const TRect& b) {
    // Because a is copied before b is read, out may be the same object as a but not b.
    out = a;
    out.left = std::max(out.left, b.left);
    out.top = std::max(out.top, b.top);
    out.right = std::min(out.right, b.right);
    out.bottom = std::min(out.bottom, b.bottom);
    // Rectangles that merely touch do not count: right edge 10 against left edge 10 leaves no
    // width, and out becomes the empty marker below.
    if (out.right > out.left && out.bottom > out.top)
        return true;
    out = TRect{0, 0, -1, -1};
    return false;
}

bool SubtractRect(TRect& out, const TRect& a, const TRect& b) {
    const bool horiz = b.left <= a.left && b.right >= a.right;
    const bool vert = b.top <= a.top && b.bottom >= a.bottom;
    // Equal flags mean that b spans a in both directions or in neither; out then stays untouched.
    if (horiz == vert)
        return false;
    out = TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::max(a.bottom, b.bottom)};
    return true;
}

bool IntersectRect(wxRect& out, const wxRect& a, const wxRect& b) {
    out = a;
    out.Intersect(b);
    return a.Intersects(b);
}

bool IntersectRect(FloatRect& out, const wxRect& a, const FloatRect& b) {
    out.x = std::max(static_cast<float>(a.x), b.x);
    out.y = std::max(static_cast<float>(a.y), b.y);
    // The last covered position is x + width - 1, hence the + 1 at the end. With a from 0, width
    // 10, and b from 4.5, width 10, this is 9 - 4.5 + 1 = 5.5.
    out.width =
        std::min(static_cast<float>(a.x) + static_cast<float>(a.width) - 1.0f, b.x + b.width - 1.0f) - out.x + 1.0f;
    out.height =
        std::min(static_cast<float>(a.y) + static_cast<float>(a.height) - 1.0f, b.y + b.height - 1.0f) - out.y + 1.0f;
    // One empty direction clears both sizes, while x and y keep the values computed above.
    if (out.height <= 0 || out.width <= 0) {
        out.width = 0;
        out.height = 0;
    }
    // The returned flag is decided separately on whole numbers, with b truncated: a width of 5.9
    // counts as 5.
    const wxRect c(TruncChannel(b.x), TruncChannel(b.y), TruncChannel(b.width), TruncChannel(b.height));
    return a.Intersects(c);
}

bool SubtractRect(wxRect& out, const wxRect& a, const wxRect& b) {
    const bool horiz = b.GetLeft() <= a.GetLeft() && b.GetRight() >= a.GetRight();
    const bool vert = b.GetTop() <= a.GetTop() && b.GetBottom() >= a.GetBottom();
    if (horiz == vert)
        return false;
    // All four edges are read before out is written, so out may be a or b itself.
    const int left = std::max(a.GetLeft(), b.GetLeft());
    const int top = std::max(a.GetTop(), b.GetTop());
    const int right = std::min(a.GetRight(), b.GetRight());
    const int bottom = std::max(a.GetBottom(), b.GetBottom());
    // Left and top go first because wxRect stores a size: SetRight and SetBottom derive it from
    // the current x and y. Left 3 and right 9 give width 7.
    out.SetLeft(left);
    out.SetTop(top);
    out.SetRight(right);
    out.SetBottom(bottom);
    return true;
}
