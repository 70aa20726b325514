// Vectors and matrices from compiled scripts: components, products, text
// forms, the operator family and the checked component and column indexes.

#include <gtest/gtest.h>

#include <string>

#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// Each row is a small script body with a label. The first two tests hand their tables to
// ExpectMainsReturnOne, and a body there returns 1 when all its comparisons hold and 0 otherwise.
// The last test wraps each body in a class with a Main itself, runs it through Execute and looks
// at the log and result, since those bodies are expected to stop halfway. The rows share no state,
// so one can be added or moved without touching the others.
struct VectorRow {
    const char* name;
    const char* body;
};

}  // namespace

TEST(ZbVectors, ScriptsComputeWithVectorsAndMatrices) {
    // Results that binary floats hold exactly are compared with ==, while 0.6, 0.8 and the result
    // of t / t get a tolerance. In the operators row, a * 2 is (2,4,6), adding ones gives (3,5,7),
    // subtracting (1,0,0) gives (2,5,7), and halving gives (1,2.5,3.5). Point() drops the fraction
    // towards zero, so 1.9 and -1.9 become 1 and -1. An empty mat4() acts as the identity, but an
    // empty mat3() maps (1,1,1) to zero.
    const VectorRow rows[] = {
        {"components and text",
         "vec2 v = vec2(0.5, -2.0); vec4 w = vec4(1.0, 2.0, 3.0, 4.0); if (v[1] == -2.0 && v.ToString() == "
         "\"(0.5,-2)\" && w.ToString() == \"(1,2,3,4)\" && w[3] == 4.0) { return 1; } return 0;"},
        {"store a component", "vec3 v = vec3(); v[2] = 5.0; if (v.z == 5.0 && v.Len == 3.0) { return 1; } return 0;"},
        {"normalized", "vec2 v = vec2(3.0, 4.0); vec2 n = v.Normalized; if (Math.Abs(n.x - 0.6) < 0.0001 && "
                       "Math.Abs(n.y - 0.8) < 0.0001 && v.x == 3.0) { return 1; } return 0;"},
        {"angle point reflect", "vec2 a = vec2.FromAngle(0.0, 2.0); point p = vec2(1.9, -1.9).Point(); vec2 r = "
                                "vec2.Reflect(vec2(1.0, -1.0), vec2(0.0, 1.0)); if (a.x == 2.0 && a.y == 0.0 && p.x == "
                                "1 && p.y == -1 && r.x == 1.0 && r.y == 1.0) { return 1; } return 0;"},
        {"operators",
         "vec3 a = vec3(1.0, 2.0, 3.0); vec3 b = a * 2.0 + vec3(1.0, 1.0, 1.0); b -= vec3(1.0, 0.0, 0.0); b /= 2.0; if "
         "(b.x == 1.0 && b.y == 2.5 && b.z == 3.5 && vec3.Dot(a, a) == 14.0) { return 1; } return 0;"},
        {"cross and distance", "vec3 c = vec3.Cross(vec3(1.0, 0.0, 0.0), vec3(0.0, 1.0, 0.0)); if (c.z == 1.0 && "
                               "vec2.Distance(vec2(0.0, 0.0), vec2(3.0, 4.0)) == 5.0) { return 1; } return 0;"},
        {"lerp", "vec2 l = Math.Lerp(vec2(0.0, 0.0), vec2(10.0, 20.0), 0.5); if (l.x == 5.0 && l.y == 10.0) { return "
                 "1; } return 0;"},
        {"matrices",
         "mat4 t = mat4.Translate(1.0, 2.0, 3.0); vec4 c = mat4.Index(t, 3); mat3 z = mat3(); vec3 zv = "
         "z.Mul(vec3(1.0, 1.0, 1.0)); mat4 i = t / t; vec4 d = i.Mul(vec4(1.0, 2.0, 3.0, 1.0)); if (c.x == 1.0 && c.y "
         "== 2.0 && c.z == 3.0 && c.w == 1.0 && zv.x == 0.0 && Math.Abs(d.y - 2.0) < 0.0001) { return 1; } return 0;"},
        {"identity and columns",
         "mat4 m = mat4(); mat4.Newindex(ref m, 1, vec4(0.0, 2.0, 0.0, 0.0)); vec4 v = m.Mul(vec4(1.0, 1.0, 1.0, "
         "1.0)); if (v.x == 1.0 && v.y == 2.0 && v.z == 1.0) { return 1; } return 0;"},
        // The column type comes from the catalogue's indexer natives and must
        // match the vec4 the script names.
        {"read a column by index",
         "mat4 t = mat4.Translate(1.0, 2.0, 3.0); vec4 c = t[3]; vec4 d = t[0]; if (c.x == 1.0 && c.y == 2.0 && c.z == "
         "3.0 && c.w == 1.0 && d.x == 1.0 && d.y == 0.0 && t[1].y == 1.0) { return 1; } return 0;"},
        {"store a column by index",
         "mat4 m = mat4(); m[1] = vec4(0.0, 2.0, 0.0, 0.0); vec4 v = m.Mul(vec4(1.0, 1.0, 1.0, 1.0)); if (v.x == 1.0 "
         "&& v.y == 2.0 && v.z == 1.0 && m[1].y == 2.0 && m[0].x == 1.0) { return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
}

// Arrays of vectors and matrices keep their values through slices, copies
// (within one array, overlapping, too) and clears.
TEST(ZbVectors, ArraysOfRecordsSliceCopyAndClear) {
    // Slices written with ... include their end and those with ..< do not, so a[1...2] has two
    // elements and a[0..<1] has one. Negative bounds count from the end: a[-1...-1] is the last
    // element alone. The overlapping row turns x values 1,2,3,4 into 1,1,2,3; a plain forward loop
    // would read cells it had already overwritten and give 1,1,1,1.
    const VectorRow rows[] = {
        {"vec2 slice", "vec2[] a = [vec2(1.0, 2.0), vec2(3.0, 4.0), vec2(5.0, 6.0)]; vec2[] b = a[1...2]; if (b.Len == "
                       "2 && b[0].x == 3.0 && b[1].y == 6.0) { return 1; } return 0;"},
        {"vec3 slice keeps the source", "vec3[] a = [vec3(1.0, 2.0, 3.0), vec3(4.0, 5.0, 6.0)]; vec3[] b = a[0..<1]; "
                                        "b[0] = vec3(); if (b.Len == 1 && a[0].z == 3.0) { return 1; } return 0;"},
        {"vec4 copy",
         "vec4[] a = [vec4(1.0, 2.0, 3.0, 4.0), vec4(5.0, 6.0, 7.0, 8.0)]; vec4[] b = new vec4[](3); Array.Copy(a, 0, "
         "b, 1, 2); if (b[0].x == 0.0 && b[1].w == 4.0 && b[2].x == 5.0) { return 1; } return 0;"},
        {"vec2 copy within one array, overlapping",
         "vec2[] a = [vec2(1.0, 0.0), vec2(2.0, 0.0), vec2(3.0, 0.0), vec2(4.0, 0.0)]; Array.Copy(a, 0, a, 1, 3); if "
         "(a[0].x == 1.0 && a[1].x == 1.0 && a[2].x == 2.0 && a[3].x == 3.0) { return 1; } return 0;"},
        {"vec2 clear", "vec2[] a = [vec2(1.0, 2.0), vec2(3.0, 4.0)]; Array.Clear(a, 1, 1); if (a[0].y == 2.0 && a[1].x "
                       "== 0.0 && a[1].y == 0.0) { return 1; } return 0;"},
        {"mat3 slice",
         "mat3[] a = [mat3.Scale(2.0, 3.0), mat3.Scale(4.0, 5.0)]; mat3[] b = a[-1...-1]; vec3 v = b[0].Mul(vec3(1.0, "
         "1.0, 1.0)); if (b.Len == 1 && v.x == 4.0 && v.y == 5.0) { return 1; } return 0;"},
        {"mat4 slice and copy", "mat4[] a = [mat4.Translate(1.0, 2.0, 3.0), mat4()]; mat4[] b = a[0...0]; mat4[] c = "
                                "new mat4[](1); Array.Copy(a, 0, c, 0, 1); if (b[0][3].y == 2.0 && c[0][3].z == 3.0 && "
                                "c[0][0].x == 1.0) { return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
}

TEST(ZbVectors, ComponentsAndColumnsOutsideTheRecordFailTheRangeCheck) {
    // The indexes lie just outside the valid range on either side: a vec2 has components 0 and 1,
    // a vec4 and the columns of a mat4 run from 0 to 3. Loads and stores are both covered, and
    // matrix columns both through the named functions and through brackets. The bodies end in
    // return 5, which must not be reached.
    const VectorRow rows[] = {
        {"vec2 index 2", "vec2 v = vec2(); float f = v[2]; return 5;"},
        {"vec2 index -1", "vec2 v = vec2(); float f = v[-1]; return 5;"},
        {"vec4 store 4", "vec4 v = vec4(); v[4] = 1.0; return 5;"},
        {"mat4 column 4", "mat4 m = mat4(); vec4 c = mat4.Index(m, 4); return 5;"},
        {"mat4 store column -1", "mat4 m = mat4(); mat4.Newindex(ref m, -1, vec4()); return 5;"},
        {"mat4 column 4 by index", "mat4 m = mat4(); vec4 c = m[4]; return 5;"},
        {"mat4 store column -1 by index", "mat4 m = mat4(); m[-1] = vec4(); return 5;"},
    };
    // Gives the number of newlines put before the script: none for the first row, three for the
    // fourth.
    size_t row = 0;
    for (const VectorRow& r : rows) {
        SCOPED_TRACE(r.name);
        // Each on a line of its own: two failures with the same text and the
        // same place (code of the same length) are reported once, the second
        // only counted.
        const zblib::Run run = Execute(std::string(row++, '\n') + "class P { static int Main() { " + r.body + " } }");
        // A script that does not compile ends the whole test here, because the log and result
        // below would say nothing about the range check.
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_NE(run.log.find("rangecheck fail"), std::string::npos) << run.log;
        // Had the access gone through, Main would have returned 5, so 0 shows that it was left
        // before its return.
        EXPECT_EQ(run.result, 0);
    }
}
