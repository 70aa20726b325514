// Vector and matrix natives over glm. Vector components and matrix columns
// are checked positions: one outside the record fails the range check.

#include "zorbel/runtime/library/ZbVectors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/matrix.hpp>

#include "base/wxgeometry.h"
#include "zorbel/runtime/ZorbelRuntime.h"

// The natives read script records directly as glm types, so these sizes must match with no
// padding. In particular vec3 must stay at 12 bytes and not be aligned up to 16.
static_assert(sizeof(glm::vec2) == 8 && sizeof(glm::vec3) == 12 && sizeof(glm::vec4) == 16, "vector records");
static_assert(sizeof(glm::mat3) == 36 && sizeof(glm::mat4) == 64, "matrix records");

namespace {

// Works component by component; with a float as b, the same number is applied to each component.
// Any operator other than the three named ones divides, so a new operator needs its own case.
template <class T, class U>
T Apply(char op, const T& a, const U& b) {
    switch (op) {
    case '*': return a * b;
    case '+': return a + b;
    case '-': return a - b;
    default: return a / b;
    }
}

}  // namespace

template <int N>
void zb_vec<N>::Init(V* out) {
    *out = V(0.0f);
}
template <int N>
void zb_vec<N>::Clone(V* out, const V* i) {
    *out = *i;
}
template <int N>
void zb_vec<N>::Assign(V* a, const V* b) {
    // Unlike memcpy, memmove allows the two records to overlap, so assigning a vector to itself or
    // to an overlapping place keeps the right bytes.
    std::memmove(a, b, sizeof(V));
}
template <int N>
float zb_vec<N>::Index(const V* m, int32_t i) {
    // The unsigned cast lets one comparison catch both ends: -1 becomes 4294967295, which is above
    // any N. The access below relies on jit_rangecheck_fail not returning.
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(N))
        jit_rangecheck_fail();
    return (*m)[i];
}
template <int N>
void zb_vec<N>::Newindex(V* m, int32_t i, float v) {
    if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(N))
        jit_rangecheck_fail();
    (*m)[i] = v;
}
template <int N>
void zb_vec<N>::Normalize(V* v) {
    // The dot product of a vector with itself is its squared length, so s is one over the length:
    // (3, 4) gives 1/5 and becomes (0.6, 0.8). The vector must not be zero, as it has no direction
    // to keep.
    const float s = 1.0f / std::sqrt(glm::dot(*v, *v));
    *v *= s;
}
template <int N>
float zb_vec<N>::Dot(const V* a, const V* b) {
    return glm::dot(*a, *b);
}
// Mirrors a at the surface whose normal is b, which must have length 1. For example (1, -1) with
// the normal (0, 1) becomes (1, 1).
template <int N>
void zb_vec<N>::Reflect(V* out, const V* a, const V* b) {
    *out = glm::reflect(*a, *b);
}
template <int N>
float zb_vec<N>::Distance(const V* a, const V* b) {
    const V d = *b - *a;
    return std::sqrt(glm::dot(d, d));
}
template <int N>
void zb_vec<N>::ToString(zb_string* out, const V* v) {
    // Enough for four components: %g prints a float in at most 12 characters, so with one leading
    // mark each they take 52, and the closing bracket and terminator bring it to 54.
    char text[56];
    size_t n = 0;
    for (int i = 0; i < N; ++i) {
        const int w = std::snprintf(text + n, sizeof text - n, "%s%g", i ? "," : "(", static_cast<double>((*v)[i]));
        // snprintf returns the length it wanted to write, which can exceed the space left. The cap
        // keeps n inside the buffer, so the remaining size never drops below 1.
        if (w > 0)
            n = std::min(sizeof text - 1, n + static_cast<size_t>(w));
    }
    std::snprintf(text + n, sizeof text - n, ")");
    zb_string::Init(out);
    out->Set(text);
}
// The number of components, not the geometric length, so the vector itself is not read.
template <int N>
float zb_vec<N>::F_Len(const V*) {
    return static_cast<float>(N);
}
template <int N>
void zb_vec<N>::F_Normalized(V* out, const V* v) {
    // Normalizing a copy leaves v untouched and also lets out and v be the same vector.
    V copy = *v;
    Normalize(&copy);
    *out = copy;
}
template <int N>
template <char Op>
void zb_vec<N>::Binary(V* out, const V* a, const V* b) {
    *out = Apply(Op, *a, *b);
}
template <int N>
template <char Op>
void zb_vec<N>::BinaryFloat(V* out, const V* a, float b) {
    *out = Apply(Op, *a, b);
}
template <int N>
template <char Op>
void zb_vec<N>::AssignOp(V* a, const V* b) {
    *a = Apply(Op, *a, *b);
}
template <int N>
template <char Op>
void zb_vec<N>::AssignFloat(V* a, float b) {
    *a = Apply(Op, *a, b);
}
// The factor is not clamped, unlike in zb_Color::Interpolate: 1.5 between 0 and 10 gives 15.
template <int N>
void zb_vec<N>::Lerp(V* out, const V* a, const V* b, float f) {
    *out = *a * (1.0f - f) + *b * f;
}

// The member bodies are in this source file, so each size used elsewhere has to be instantiated
// here.
template struct zb_vec<2>;
template struct zb_vec<3>;
template struct zb_vec<4>;
// Instantiating the class does not instantiate its member templates, so each pairing of operator
// and size is listed by this macro. An operator added to Apply needs its lines here too, or its
// callers fail to link.
#define ZB_VEC_OPS(n)                                               \
    template void zb_vec<n>::Binary<'*'>(V*, const V*, const V*);   \
    template void zb_vec<n>::Binary<'+'>(V*, const V*, const V*);   \
    template void zb_vec<n>::Binary<'-'>(V*, const V*, const V*);   \
    template void zb_vec<n>::Binary<'/'>(V*, const V*, const V*);   \
    template void zb_vec<n>::BinaryFloat<'*'>(V*, const V*, float); \
    template void zb_vec<n>::BinaryFloat<'+'>(V*, const V*, float); \
    template void zb_vec<n>::BinaryFloat<'-'>(V*, const V*, float); \
    template void zb_vec<n>::BinaryFloat<'/'>(V*, const V*, float); \
    template void zb_vec<n>::AssignOp<'*'>(V*, const V*);           \
    template void zb_vec<n>::AssignOp<'+'>(V*, const V*);           \
    template void zb_vec<n>::AssignOp<'-'>(V*, const V*);           \
    template void zb_vec<n>::AssignOp<'/'>(V*, const V*);           \
    template void zb_vec<n>::AssignFloat<'*'>(V*, float);           \
    template void zb_vec<n>::AssignFloat<'+'>(V*, float);           \
    template void zb_vec<n>::AssignFloat<'-'>(V*, float);           \
    template void zb_vec<n>::AssignFloat<'/'>(V*, float);
ZB_VEC_OPS(2)
ZB_VEC_OPS(3)
ZB_VEC_OPS(4)
#undef ZB_VEC_OPS

void zb_vec2::Init_1(glm::vec2* out, float x, float y) { *out = glm::vec2(x, y); }
// The angle is in radians, measured from the positive x axis: angle 0 with magnitude 2 gives (2,
// 0).
void zb_vec2::FromAngle(glm::vec2* out, float ang, float magn) {
    *out = glm::vec2(std::cos(ang) * magn, std::sin(ang) * magn);
}
void zb_vec2::Point(wxPoint* out, const glm::vec2* a) {
    // Truncation toward zero; values outside int saturate rather than overflow.
    auto toInt = [](float f) -> int {
        // The negated test catches NaN along with everything at or below the smallest int; f != f
        // then holds for NaN alone and gives it 0.
        if (!(f > -2147483648.0f))
            return f != f ? 0 : INT32_MIN;
        // Compares with 2147483648 because INT32_MAX has no exact float form. The largest float
        // below this bound is 2147483520, which fits an int.
        if (f >= 2147483648.0f)
            return INT32_MAX;
        return static_cast<int>(f);
    };
    *out = wxPoint(toInt(a->x), toInt(a->y));
}

void zb_vec3::Init_1(glm::vec3* out, float x, float y, float z) { *out = glm::vec3(x, y, z); }
// Order matters: swapping a and b reverses the sign. The x axis crossed with the y axis gives the
// z axis.
void zb_vec3::Cross(glm::vec3* out, const glm::vec3* a, const glm::vec3* b) { *out = glm::cross(*a, *b); }
void zb_vec4::Init_1(glm::vec4* out, float x, float y, float z, float w) { *out = glm::vec4(x, y, z, w); }

// Starts as all zeros, whereas zb_mat4::Init gives the identity, so a fresh mat3 turns every
// finite vector into zero.
void zb_mat3::Init(glm::mat3* out) { *out = glm::mat3(0.0f); }
void zb_mat3::Clone(glm::mat3* out, const glm::mat3* m) { *out = *m; }
void zb_mat3::Assign(glm::mat3* a, const glm::mat3* b) { *a = *b; }
// A 2D scale for vectors of the form (x, y, 1). The last diagonal 1 preserves the third component:
// scaling by 2 and 3 takes (4, 5, 1) to (8, 15, 1).
void zb_mat3::Scale(glm::mat3* out, float x, float y) {
    *out = glm::mat3(0.0f);
    (*out)[0][0] = x;
    (*out)[1][1] = y;
    (*out)[2][2] = 1.0f;
}
void zb_mat3::Mul(glm::vec3* out, const glm::mat3* m, const glm::vec3* v) { *out = *m * *v; }

void zb_mat4::Init(glm::mat4* out) { *out = glm::mat4(1.0f); }
void zb_mat4::Clone(glm::mat4* out, const glm::mat4* m) { *out = *m; }
void zb_mat4::Assign(glm::mat4* a, const glm::mat4* b) { *a = *b; }
// glm stores matrices by column, so a0 to a3 form the first column and not the first row. An
// offset for a translation goes in d0, d1 and d2.
void zb_mat4::Init_1(glm::mat4* out, float a0, float a1, float a2, float a3, float b0, float b1, float b2, float b3,
                     float c0, float c1, float c2, float c3, float d0, float d1, float d2, float d3) {
    *out = glm::mat4(a0, a1, a2, a3, b0, b1, b2, b3, c0, c1, c2, c3, d0, d1, d2, d3);
}
void zb_mat4::Scale(glm::mat4* out, float x, float y, float z) {
    *out = glm::scale(glm::mat4(1.0f), glm::vec3(x, y, z));
}
void zb_mat4::Translate(glm::mat4* out, float x, float y, float z) {
    *out = glm::translate(glm::mat4(1.0f), glm::vec3(x, y, z));
}
// The angle is in radians. glm normalizes the axis, so its length does not matter, but it must not
// be zero.
void zb_mat4::Rotate(glm::mat4* out, float angle, float x, float y, float z) {
    *out = glm::rotate(glm::mat4(1.0f), angle, glm::vec3(x, y, z));
}
// Right-handed view space with depth mapped to -1 to 1; fovy is in radians. The aspect must not be
// zero, and znear and zfar must differ.
void zb_mat4::Perspective(glm::mat4* out, float fovy, float aspect, float znear, float zfar) {
    *out = glm::perspectiveRH_NO(fovy, aspect, znear, zfar);
}
// The camera looks along its negative z axis. Eye and center must be different points, and up must
// not be parallel to the line between them, or no sideways axis can be formed.
void zb_mat4::LookAt(glm::mat4* out, const glm::vec3* eye, const glm::vec3* center, const glm::vec3* up) {
    *out = glm::lookAtRH(*eye, *center, *up);
}
// Yields a whole column as a copy, so changing out does not change the matrix; Newindex is the way
// to write a column back.
void zb_mat4::Index(glm::vec4* out, const glm::mat4* m, int32_t i) {
    if (static_cast<uint32_t>(i) >= 4u)
        jit_rangecheck_fail();
    *out = (*m)[i];
}
void zb_mat4::Newindex(glm::mat4* m, int32_t i, const glm::vec4* val) {
    if (static_cast<uint32_t>(i) >= 4u)
        jit_rangecheck_fail();
    (*m)[i] = *val;
}
// The vector is a column on the right. With a translation matrix, w = 1 moves a point by the
// offset, while w = 0 leaves a direction unchanged.
void zb_mat4::MulVec(glm::vec4* out, const glm::mat4* m, const glm::vec4* v) { *out = *m * *v; }

namespace {
// The product is the matrix product, not component by component: a * b applied to a vector
// performs b first, then a. Sum and difference do work by component.
glm::mat4 MatrixOp(char op, const glm::mat4& a, const glm::mat4& b) {
    switch (op) {
    case '*': return a * b;
    case '+': return a + b;
    case '-': return a - b;
    // Division multiplies by the inverse from the right, so it undoes an earlier a * b. It needs
    // an invertible b, which a scale with a zero factor is not.
    default: return a * glm::inverse(b);
    }
}
}  // namespace

template <char Op>
void zb_mat4::Binary(glm::mat4* out, const glm::mat4* a, const glm::mat4* b) {
    *out = MatrixOp(Op, *a, *b);
}
// The old value of a is the left operand, so with '*' the transform b takes effect before the one
// a held.
template <char Op>
void zb_mat4::AssignOp(glm::mat4* a, const glm::mat4* b) {
    *a = MatrixOp(Op, *a, *b);
}
// The operator bodies are templates defined in this file, so the four operators are instantiated
// here for both forms to be available to other sources.
template void zb_mat4::Binary<'*'>(glm::mat4*, const glm::mat4*, const glm::mat4*);
template void zb_mat4::Binary<'+'>(glm::mat4*, const glm::mat4*, const glm::mat4*);
template void zb_mat4::Binary<'-'>(glm::mat4*, const glm::mat4*, const glm::mat4*);
template void zb_mat4::Binary<'/'>(glm::mat4*, const glm::mat4*, const glm::mat4*);
template void zb_mat4::AssignOp<'*'>(glm::mat4*, const glm::mat4*);
template void zb_mat4::AssignOp<'+'>(glm::mat4*, const glm::mat4*);
template void zb_mat4::AssignOp<'-'>(glm::mat4*, const glm::mat4*);
template void zb_mat4::AssignOp<'/'>(glm::mat4*, const glm::mat4*);
