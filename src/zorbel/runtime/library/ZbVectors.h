/*
 * Declares the native entry points behind the scripts' vector and matrix operations, as static
 * functions without state of their own. One template covers the vectors of any size, while the
 * structs named for a size add what depends on it, such as a cross product of three components.
 * Operators are templates over the operator's character, so each operator used is a separate
 * instance. The plain forms read their operands through const pointers and write to the storage
 * passed first; the assignment forms change their first operand instead.
 */
#pragma once
// The vector and matrix records of scripts: glm's vec2..vec4, mat3 and
// mat4. Record results go to storage passed first; records come by address.

#include <cstdint>

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "zorbel/zbStruct.h"

// A forward declaration is enough here because wxPoint appears just as a pointer; code that fills
// one needs the full wxWidgets type.
class wxPoint;

template <int N>
struct zb_vec {
    using V = glm::vec<N, float, glm::defaultp>;
    static void Init(V* out);
    static void Clone(V* out, const V* i);
    static void Assign(V* a, const V* b);
    static float Index(const V* m, int32_t i);
    // Index hands back a float by value, so changing what it returned does not reach the vector; a
    // store to a component has to come through here.
    static void Newindex(V* m, int32_t i, float v);
    static void Normalize(V* v);
    static float Dot(const V* a, const V* b);
    static void Reflect(V* out, const V* a, const V* b);
    static float Distance(const V* a, const V* b);
    static void ToString(zb_string* out, const V* v);
    static float F_Len(const V* v);
    static void F_Normalized(V* out, const V* v);
    // The operator adapters: a op b with a vector or a float right operand,
    // and the assignment forms in place.
    template <char Op>
    static void Binary(V* out, const V* a, const V* b);
    template <char Op>
    static void BinaryFloat(V* out, const V* a, float b);
    template <char Op>
    static void AssignOp(V* a, const V* b);
    template <char Op>
    static void AssignFloat(V* a, float b);
    static void Lerp(V* out, const V* a, const V* b, float f);
};

struct zb_vec2 {
    static void Init_1(glm::vec2* out, float x, float y);
    static void FromAngle(glm::vec2* out, float ang, float magn);
    static void Point(wxPoint* out, const glm::vec2* a);
};
struct zb_vec3 {
    static void Init_1(glm::vec3* out, float x, float y, float z);
    static void Cross(glm::vec3* out, const glm::vec3* a, const glm::vec3* b);
};
struct zb_vec4 {
    static void Init_1(glm::vec4* out, float x, float y, float z, float w);
};

struct zb_mat3 {
    static void Init(glm::mat3* out);
    // The record's copy entries, for arrays of matrices.
    static void Clone(glm::mat3* out, const glm::mat3* m);
    static void Assign(glm::mat3* a, const glm::mat3* b);
    static void Scale(glm::mat3* out, float x, float y);
    static void Mul(glm::vec3* out, const glm::mat3* m, const glm::vec3* v);
};

struct zb_mat4 {
    static void Init(glm::mat4* out);
    static void Clone(glm::mat4* out, const glm::mat4* m);
    static void Assign(glm::mat4* a, const glm::mat4* b);
    static void Init_1(glm::mat4* out, float a0, float a1, float a2, float a3, float b0, float b1, float b2, float b3,
                       float c0, float c1, float c2, float c3, float d0, float d1, float d2, float d3);
    static void Scale(glm::mat4* out, float x, float y, float z);
    static void Translate(glm::mat4* out, float x, float y, float z);
    static void Rotate(glm::mat4* out, float angle, float x, float y, float z);
    static void Perspective(glm::mat4* out, float fovy, float aspect, float znear, float zfar);
    static void LookAt(glm::mat4* out, const glm::vec3* eye, const glm::vec3* center, const glm::vec3* up);
    // The column goes out into separate storage, so a change to it leaves the matrix alone until
    // Newindex stores it back.
    static void Index(glm::vec4* out, const glm::mat4* m, int32_t i);
    static void Newindex(glm::mat4* m, int32_t i, const glm::vec4* val);
    // Kept apart from Binary because the right operand and the result are vectors, while Binary
    // takes and yields matrices.
    static void MulVec(glm::vec4* out, const glm::mat4* m, const glm::vec4* v);
    template <char Op>
    static void Binary(glm::mat4* out, const glm::mat4* a, const glm::mat4* b);
    template <char Op>
    static void AssignOp(glm::mat4* a, const glm::mat4* b);
};
