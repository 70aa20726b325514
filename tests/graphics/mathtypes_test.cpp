/*
 * Checks the matrix, vector, random number, colour and rectangle helpers against numbers worked
 * out by hand. Matrices are written in storage order and follow the row-vector form: the offset
 * sits in the last row, and in a product the left factor acts first. Results that floats hold
 * exactly are compared with ==, rounded ones within a tolerance. Several tests also pin down what
 * comes back for singular, zero, NaN or non-overlapping input, which callers may depend on. The
 * random test sets the global RandomSeed itself, so its numbers do not depend on what ran before.
 */
#include "graphics/mathtypes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const float kPi = 3.14159265358979f;

// Fills the matrix in storage order, row by row. The list must not hold more than nine values,
// since the index is not checked.
TMatrix3 M3(std::initializer_list<float> v) {
    TMatrix3 m;
    int i = 0;
    for (float f : v)
        m.m[i++] = f;
    return m;
}

// Compares element by element so that a failure names the position. An eps of 0 asks for equal
// values, and a NaN fails at any eps.
void ExpectNear3(const TMatrix3& a, const TMatrix3& b, float eps = 1e-5f) {
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], eps) << "element " << i;
}

TEST(Matrix3, SettersOverwriteInsteadOfAccumulating) {
    TMatrix3 a, b;
    a.Identity();
    a.Translate(3, 4);
    b.Scale(5, 6);
    // Translate has to wipe out the scale of 5 and 6 set just before, leaving the same matrix as a
    // started from the identity. The second half checks the reverse, a scale wiping out an offset.
    b.Translate(3, 4);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == M3({1, 0, 0, 0, 1, 0, 3, 4, 1}));

    TMatrix3 s;
    s.Translate(9, 9);
    s.Scale(2, 3);
    EXPECT_TRUE(s == M3({2, 0, 0, 0, 3, 0, 0, 0, 1}));
}

TEST(Matrix3, RotationElementLayouts) {
    const float a = 0.3f, c = std::cos(a), s = std::sin(a);
    struct Case {
        const char* name;
        void (TMatrix3::*set)(float);
        TMatrix3 want;
    } cases[] = {
        {"Z", &TMatrix3::RotationZ, M3({c, s, 0, -s, c, 0, 0, 0, 1})},
        {"X", &TMatrix3::RotationX, M3({1, 0, 0, 0, c, s, 0, -s, c})},
        {"Y", &TMatrix3::RotationY, M3({c, 0, -s, 0, 1, 0, s, 0, c})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Filled with sevens so that an element the setter forgets to write shows up.
        TMatrix3 m = M3({7, 7, 7, 7, 7, 7, 7, 7, 7});
        (m.*k.set)(a);
        ExpectNear3(m, k.want, 0);
    }
}

TEST(Matrix3, RotationZQuarterTurnMovesPointsClockwiseOnScreen) {
    TMatrix3 r;
    r.RotationZ(kPi / 2);
    // With y pointing down on the screen, going from (1, 0) to (0, 1) is a clockwise quarter turn.
    TVector3D p = r * TVector3D(1, 0, 1);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 1, 1e-6);
    p = r * TVector3D(0, 1, 1);
    EXPECT_NEAR(p.x, -1, 1e-6);
    EXPECT_NEAR(p.y, 0, 1e-6);
}

TEST(Matrix3, ProductAppliesLeftMatrixFirst) {
    TMatrix3 t, s, r;
    t.Translate(10, 0);
    s.Scale(2, 3);
    r.RotationZ(0.7f);
    const TVector3D p(1.5f, -2.0f, 1.0f);
    for (const auto& pair : {std::make_pair(t, s), std::make_pair(s, t), std::make_pair(r, t), std::make_pair(t, r)}) {
        // Checks (A * B) * p against B * (A * p) for pairs that do not commute, so a product taken
        // the wrong way round cannot pass.
        const TVector3D viaProduct = (pair.first * pair.second) * p;
        const TVector3D stepwise = pair.second * (pair.first * p);
        EXPECT_NEAR(viaProduct.x, stepwise.x, 1e-4);
        EXPECT_NEAR(viaProduct.y, stepwise.y, 1e-4);
        EXPECT_NEAR(viaProduct.z, stepwise.z, 1e-4);
    }
    // Scale then translate: (1,1) -> (2,3) -> (12,3); the other order gives (22,3).
    TVector3D q = (s * t) * TVector3D(1, 1, 1);
    EXPECT_FLOAT_EQ(q.x, 12);
    EXPECT_FLOAT_EQ(q.y, 3);
    q = (t * s) * TVector3D(1, 1, 1);
    EXPECT_FLOAT_EQ(q.x, 22);
    // Matrix times vector equals vector times matrix.
    const TMatrix3 m = M3({1, 2, 3, 4, 5, 6, 7, 8, 10});
    const TVector3D v(1, 2, 3);
    EXPECT_TRUE(m * v == v * m);
    // Each component is the vector times one column: 1 * 1 + 2 * 4 + 3 * 7 = 30 for the first.
    EXPECT_TRUE(m * v == TVector3D(1 + 8 + 21, 2 + 10 + 24, 3 + 12 + 30));
    TMatrix3 acc = t;
    acc *= s;
    // The factor given to *= goes on the right and so acts after what acc already holds.
    EXPECT_TRUE(acc == t * s);
}

TEST(Matrix3, PivotTransformBuiltByLeftMultiplication) {
    // Rotate a sprite by 90 degrees about its pivot (10, 0) and place it at (100, 50).
    TMatrix3 cur, f;
    cur.Identity();
    f.Translate(100, 50);
    // Each new factor goes on the left and acts before the earlier ones, so points pass through
    // the steps in reverse: (11, 0) becomes (1, 0), turns to (0, 1), moves to (10, 1) and ends at
    // (110, 51). The pivot itself becomes (0, 0), is unchanged by the turn and ends at (110, 50).
    cur = f * cur;
    f.Translate(10, 0);
    cur = f * cur;
    f.RotationZ(kPi / 2);
    cur = f * cur;
    f.Scale(1, 1);
    cur = f * cur;
    f.Translate(-10, 0);
    cur = f * cur;
    const TVector3D pivot = cur * TVector3D(10, 0, 1);
    EXPECT_NEAR(pivot.x, 110, 1e-4);
    EXPECT_NEAR(pivot.y, 50, 1e-4);
    const TVector3D right = cur * TVector3D(11, 0, 1);
    EXPECT_NEAR(right.x, 110, 1e-4);
    EXPECT_NEAR(right.y, 51, 1e-4);
}

TEST(Matrix3, TransposeInverseAndExpand) {
    TMatrix3 m = M3({1, 2, 3, 4, 5, 6, 7, 8, 9});
    m.Transpose();
    EXPECT_TRUE(m == M3({1, 4, 7, 2, 5, 8, 3, 6, 9}));

    TMatrix3 a, r, t;
    r.RotationZ(0.4f);
    t.Translate(5, -7);
    TMatrix3 s;
    s.Scale(2, 0.5f);
    a = s * r * t;
    TMatrix3 inv = a;
    inv.Inverse();
    TMatrix3 id;
    id.Identity();
    ExpectNear3(a * inv, id);
    ExpectNear3(inv * a, id);

    // The second row is twice the first, so the determinant is 0. Inverse gives no error in that
    // case, the elements just stop being finite, and a caller that may meet such a matrix has to
    // check.
    TMatrix3 sing = M3({1, 2, 0, 2, 4, 0, 0, 0, 1});
    sing.Inverse();
    bool nonFinite = false;
    for (float v : sing.m)
        nonFinite |= !std::isfinite(v);
    EXPECT_TRUE(nonFinite);

    TMatrix3 tr;
    tr.Translate(3, 4);
    // Expanding puts an identity row and column in at index 2. The offset moves from elements 6
    // and 7 to 12 and 13, and the last element from 8 to 15, as the general matrix below shows for
    // all nine values.
    const TMatrix4 e = tr.ExpandTo4();
    const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 4, 0, 1};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(e.m[i], want[i]) << i;
    const TMatrix4 g = M3({1, 2, 3, 4, 5, 6, 7, 8, 9}).ExpandTo4();
    const float wantG[16] = {1, 2, 0, 3, 4, 5, 0, 6, 0, 0, 1, 0, 7, 8, 0, 9};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g.m[i], wantG[i]) << i;
}

TEST(Matrix3, ElementwiseOperatorsAndNanEquality) {
    const TMatrix3 a = M3({1, 2, 3, 4, 5, 6, 7, 8, 9});
    const TMatrix3 b = M3({9, 8, 7, 6, 5, 4, 3, 2, 1});
    EXPECT_TRUE(a + b == M3({10, 10, 10, 10, 10, 10, 10, 10, 10}));
    EXPECT_TRUE(a - a == M3({0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(2.0f * a == a * 2.0f);
    EXPECT_TRUE(a * 2.0f == M3({2, 4, 6, 8, 10, 12, 14, 16, 18}));
    TMatrix3 n = a;
    n.m[4] = std::numeric_limits<float>::quiet_NaN();
    TMatrix3 n2 = n;
    // Equality compares the numbers, and NaN is not equal to itself, so even a plain copy counts
    // as different.
    EXPECT_FALSE(n == n2);
}

TEST(Vector3D, Operations) {
    TVector3D v(3, 4, 12);
    EXPECT_FLOAT_EQ(v.Length(), 13);
    v.Unit();
    EXPECT_NEAR(v.Length(), 1, 1e-6);
    // Between vectors % is the cross product and * the dot product: 4 + 10 + 18 = 32.
    EXPECT_TRUE(TVector3D(1, 0, 0) % TVector3D(0, 1, 0) == TVector3D(0, 0, 1));
    EXPECT_FLOAT_EQ(TVector3D(1, 2, 3) * TVector3D(4, 5, 6), 32);
    // The argument is projected onto the object, whose length drops out: 6 / 4 * (2, 0, 0) = (3,
    // 0, 0).
    const TVector3D pr = TVector3D(2, 0, 0).Project(TVector3D(3, 5, 7));
    EXPECT_TRUE(pr == TVector3D(3, 0, 0));

    // Rotate uses the transposed convention of the row-vector product.
    TMatrix3 r;
    r.RotationZ(kPi / 2);
    TVector3D p(1, 0, 0);
    p.Rotate(r);
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, -1, 1e-6);

    TVector3D q(1, 0, 0);
    q.RotateZ(kPi / 2);
    EXPECT_NEAR(q.y, 1, 1e-6);
    // RotateZ above turns the same way as multiplying by RotationZ, but RotateX and RotateY turn
    // against their matrices: multiplying (0, 1, 0) by RotationX for this angle would give z = 1,
    // not -1.
    TVector3D x(0, 1, 0);
    x.RotateX(kPi / 2);
    EXPECT_NEAR(x.y, 0, 1e-6);
    EXPECT_NEAR(x.z, -1, 1e-6);
    TVector3D y(1, 0, 0);
    y.RotateY(kPi / 2);
    EXPECT_NEAR(y.x, 0, 1e-6);
    EXPECT_NEAR(y.z, 1, 1e-6);

    TVector3D z(0, 0, 0);
    // A vector without length is divided by 0 and comes out as NaN, so callers have to rule it out
    // beforehand.
    z.Unit();
    EXPECT_FALSE(std::isfinite(z.x));
    EXPECT_TRUE(TVector3D(2, 4, 6) / 2 == TVector3D(1, 2, 3));
    EXPECT_TRUE(0.5f * TVector3D(2, 4, 6) == TVector3D(1, 2, 3));
}

TEST(Matrix4, ProjectionNumbers) {
    TMatrix4 p;
    // Starts from the identity so that the 1 in element 15 has to be overwritten with 0.
    p.Identity();
    p.SetProjection(2, 10, 3, 5);
    // For near 2, far 10 and a 3 x 5 view: 2 * 2 / 3, 2 * 2 / 5 = 0.8, then 10 / (10 - 2) = 1.25
    // for depth and -2 * 1.25 = -2.5 for its offset.
    EXPECT_FLOAT_EQ(p.m[0], 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(p.m[5], 0.8f);
    EXPECT_FLOAT_EQ(p.m[10], 1.25f);
    EXPECT_FLOAT_EQ(p.m[11], 1.0f);
    EXPECT_FLOAT_EQ(p.m[14], -2.5f);
    EXPECT_EQ(p.m[15], 0.0f);
    for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 12, 13})
        EXPECT_EQ(p.m[i], 0.0f) << i;

    p.SetProjection(2, 10, 4);
    // The short form divides near by its one value without doubling it, 2 / 4 = 0.5, and uses that
    // on both axes. The depth numbers stay the same.
    EXPECT_FLOAT_EQ(p.m[0], 0.5f);
    EXPECT_FLOAT_EQ(p.m[5], 0.5f);
    EXPECT_FLOAT_EQ(p.m[14], -2.5f);
}

TEST(Matrix4, CameraAndTransforms) {
    TMatrix4 c, id;
    id.Identity();
    // Looking along +z with y up is the identity although the position is far from the origin: the
    // position does not enter the matrix.
    c.SetCamera(TVector3D(100, -3, 7), TVector3D(0, 0, 1), TVector3D(0, 1, 0));
    EXPECT_TRUE(c == id);

    // Looking along +x with z up: x maps along r = u x d.
    c.SetCamera(TVector3D(), TVector3D(1, 0, 0), TVector3D(0, 0, 1));
    const TVector4 v = c * TVector4{0, 0, 1, 1};
    EXPECT_NEAR(v.y, 1, 1e-6);  // up becomes camera y
    const TVector4 d = c * TVector4{1, 0, 0, 1};
    EXPECT_NEAR(d.z, 1, 1e-6);  // the direction becomes camera z

    TMatrix4 angles;
    angles.SetCamera(0.0f, 0.0f, TVector3D(0, 1, 0));  // direction (0, 0, 1)
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(angles.m[i], id.m[i], 1e-6) << i;

    TMatrix4 t;
    // The setter returns the matrix itself, so calls can be chained.
    EXPECT_EQ(&t.TranslateMatrix(1, 2, 3), &t);
    EXPECT_EQ(t.m[12], 1);
    EXPECT_EQ(t.m[13], 2);
    EXPECT_EQ(t.m[14], 3);
    TMatrix4 s;
    s.Scale(2, 3, 4);
    const TVector4 p = (s * t) * TVector4{1, 1, 1, 1};
    // Scaled first and then moved: 1 * 2 + 1, 1 * 3 + 2 and 1 * 4 + 3.
    EXPECT_FLOAT_EQ(p.x, 3);
    EXPECT_FLOAT_EQ(p.y, 5);
    EXPECT_FLOAT_EQ(p.z, 7);
    EXPECT_FLOAT_EQ(p.w, 1);

    TMatrix4 rz;
    rz.RotationZ(kPi / 2);
    const TVector4 q = rz * TVector4{1, 0, 0, 1};
    EXPECT_NEAR(q.x, 0, 1e-6);
    EXPECT_NEAR(q.y, 1, 1e-6);
    TMatrix4 rx, ry;
    rx.RotationX(0.2f);
    ry.RotationY(0.2f);
    EXPECT_FLOAT_EQ(rx.m[6], std::sin(0.2f));
    EXPECT_FLOAT_EQ(rx.m[9], -std::sin(0.2f));
    EXPECT_FLOAT_EQ(ry.m[2], -std::sin(0.2f));
    EXPECT_FLOAT_EQ(ry.m[8], std::sin(0.2f));

    TMatrix4 tt = t;
    tt.Transpose();
    EXPECT_EQ(tt.m[3], 1);
    EXPECT_EQ(tt.m[7], 2);
    EXPECT_EQ(tt.m[11], 3);
    EXPECT_TRUE(t + t == 2.0f * t);
    EXPECT_TRUE((t - t) * 5.0f == id - id);
}

TEST(Random, SequenceFromKnownSeeds) {
    RandomSeed = 305419896u;
    // Rand0 steps the seed to seed * 214013 + 2531011, modulo 2 to the 32, and returns bits 10 to
    // 25 of it. From seed 0 the new seed is 2531011, and shifted right by 10 that is 2471.
    EXPECT_EQ(Rand0(), 64094);
    EXPECT_EQ(RandomSeed, 3018423131u);

    RandomSeed = 0;
    EXPECT_EQ(Rand0(), 2471);
    EXPECT_EQ(RandomSeed, 2531011u);

    // Reference sequence computed from the generator's definition.
    uint32_t s = 42;
    RandomSeed = 42;
    for (int i = 0; i < 100; ++i) {
        s = s * 214013u + 2531011u;
        const unsigned r = (s >> 10) & 0xFFFF;
        const unsigned n = (i % 2) ? 1000u : 100000u;
        // Scales a 16-bit value to the range 0 to n - 1. Up to 32767 the product fits 32 bits, but
        // 65535 * 100000 does not and needs 64. The loop alternates between both kinds of limit
        // while sharing one seed sequence.
        const unsigned want = n <= 32767 ? (r * n) >> 16 : static_cast<unsigned>((uint64_t(r) * n) >> 16);
        const int got = Rand(n);
        ASSERT_EQ(got, static_cast<int>(want)) << i;
        ASSERT_LT(got, static_cast<int>(n));
    }
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(Rand(1), 0);
    RandomSeed = 0xFFFFFFFFu;
    for (int i = 0; i < 1000; ++i) {
        // The largest limit whose results still fit an int. They must not turn negative.
        const int v = Rand(2147483647u);
        ASSERT_GE(v, 0);
    }
}

TEST(Colours, BlendColors) {
    // Half of 255 is 127.5 and is cut to 0x7F, not rounded. A factor of 1 gives the first colour
    // and 0 the second, with the top byte dropped either way.
    EXPECT_EQ(BlendColors(0xFF0000, 0x0000FF, 0.5f), 0x7F007F);
    EXPECT_EQ(BlendColors(static_cast<int>(0xAB123456), 0x00654321, 1.0f), 0x123456);
    EXPECT_EQ(BlendColors(0x00123456, static_cast<int>(0xCD654321), 0.0f), 0x654321);
    // A NaN blend factor does not make the result undefined.
    EXPECT_EQ(BlendColors(0x123456, 0x654321, std::numeric_limits<float>::quiet_NaN()), 0);
}

// One row for either rectangle test: two inputs, the return value, and what the output must hold
// after the call, also when the call returns false.
struct IntersectCase {
    TRect a, b, out;
    bool result;
};

TEST(Rects, IntersectTRect) {
    const IntersectCase cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, true},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, -1, -1}, false},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, -1, -1}, false},  // only touching
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, true},
    };
    for (const auto& c : cases) {
        // Starts from nines, since IntersectRect writes its output even without an overlap: it
        // must then be 0, 0, -1, -1.
        TRect out{9, 9, 9, 9};
        EXPECT_EQ(IntersectRect(out, c.a, c.b), c.result);
        EXPECT_TRUE(out == c.out) << out.left << "," << out.top << "," << out.right << "," << out.bottom;
    }
}

TEST(Rects, SubtractTRect) {
    // Unlike IntersectRect, SubtractRect leaves the output alone when it returns false, and these
    // sevens make that visible.
    const TRect unchanged{7, 7, 7, 7};
    const IntersectCase cases[] = {
        // b covers a horizontally only: the bottom takes the larger of the two.
        {{0, 0, 10, 10}, {-5, 6, 15, 20}, {0, 6, 10, 20}, true},
        // vertically only
        {{0, 0, 10, 10}, {4, -1, 20, 11}, {4, 0, 10, 11}, true},
        // both and neither leave out unchanged
        {{0, 0, 10, 10}, {-1, -1, 11, 11}, unchanged, false},
        {{0, 0, 10, 10}, {2, 2, 4, 4}, unchanged, false},
    };
    for (const auto& c : cases) {
        TRect out = unchanged;
        EXPECT_EQ(SubtractRect(out, c.a, c.b), c.result);
        EXPECT_TRUE(out == c.out) << out.left << "," << out.top << "," << out.right << "," << out.bottom;
    }
}

TEST(Rects, WxRectForms) {
    wxRect out;
    EXPECT_TRUE(IntersectRect(out, wxRect(0, 0, 10, 10), wxRect(5, 5, 10, 10)));
    EXPECT_EQ(out, wxRect(5, 5, 5, 5));
    EXPECT_FALSE(IntersectRect(out, wxRect(0, 0, 10, 10), wxRect(10, 0, 5, 5)));

    FloatRect fr;
    EXPECT_TRUE(IntersectRect(fr, wxRect(0, 0, 10, 10), FloatRect{2.5f, 3.0f, 20, 20}));
    EXPECT_FLOAT_EQ(fr.x, 2.5f);
    EXPECT_FLOAT_EQ(fr.y, 3.0f);
    EXPECT_FLOAT_EQ(fr.width, 7.5f);  // inclusive right edge 9
    EXPECT_FLOAT_EQ(fr.height, 7.0f);
    // Without an overlap the size becomes 0, while the position still holds the larger left and
    // top edges, here 50 and 60.
    EXPECT_FALSE(IntersectRect(fr, wxRect(0, 0, 10, 10), FloatRect{50, 60, 5, 5}));
    EXPECT_EQ(fr.width, 0);
    EXPECT_EQ(fr.height, 0);
    EXPECT_FLOAT_EQ(fr.x, 50);
    EXPECT_FLOAT_EQ(fr.y, 60);

    wxRect sub(1, 1, 1, 1);
    EXPECT_TRUE(SubtractRect(sub, wxRect(0, 0, 10, 10), wxRect(-5, 6, 20, 14)));
    EXPECT_EQ(sub, wxRect(0, 6, 10, 14));  // right 9 inclusive, bottom 19 inclusive
    wxRect keep(1, 2, 3, 4);
    // The second rectangle reaches past the first on both axes, so nothing is written and keep
    // stays as it was.
    EXPECT_FALSE(SubtractRect(keep, wxRect(0, 0, 10, 10), wxRect(-1, -1, 20, 20)));
    EXPECT_EQ(keep, wxRect(1, 2, 3, 4));
}

}  // namespace
