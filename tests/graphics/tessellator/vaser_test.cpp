/*
 * Tests the polyline tessellator from its vertex holder up to whole lines. Shapes are collected
 * into a holder instead of being drawn, then compared vertex by vertex, by triangle count, or by
 * their distance from the input line. Tests of real drawing install a recording target, which
 * turns backend calls into strings whose order and arguments can be compared. Wanted positions
 * build on two lengths derived from the line weight: t, half the width of the solid core, and r,
 * the width of the fade outside it. The closing tests cover knife cuts and line intersection,
 * which work on plain points and triangles.
 */
#include "graphics/tessellator/vaser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace VASEr;
using VASErin::Point;
using VASErin::vertex_array_holder;

// Collects the triangles of one call instead of drawing them.
struct Collector {
    vertex_array_holder h;
    polyline_output out{};
    polyline_opt opt{};
    // opt points to out and out to h, all inside this object. A copied or moved Collector would
    // still refer to the first one's members, so use it as a named local and do not return it.
    Collector(signed char joint = 0, signed char cap = 0) {
        out.collect = true;
        out.holder = &h;
        opt.output = &out;
        opt.joint_kind = joint;
        opt.cap_kind = cap;
    }
    // Alpha is the top byte of the packed colour word: 0 marks a fade vertex, anything else the
    // core.
    int alpha(int i) const { return static_cast<int>(h.get_word(i) >> 24); }
};

// Records every call the tessellator makes into the graphics backend.
class RecordingTarget : public backend::TPolylineTarget {
public:
    std::vector<std::string> calls;
    std::vector<float> uploaded;
    void SetBlendMode(int s, int d, int sa, int da) override {
        calls.push_back("blend " + std::to_string(s) + " " + std::to_string(d) + " " + std::to_string(sa) + " " +
                        std::to_string(da));
    }
    void UseVertexColorShader() override { calls.push_back("shader"); }
    int GetAttrib(const char* name) override {
        calls.push_back(std::string("attrib ") + name);
        // The two locations differ so that the recorded SetupArrays call shows which array went to
        // which attribute.
        return std::string(name) == "position" ? 3 : 7;
    }
    void ClearTextureSlot(int slot) override { calls.push_back("clear " + std::to_string(slot)); }
    void BindTriStripIndizesBuffer(unsigned long n) override { calls.push_back("strip " + std::to_string(n)); }
    void UploadVertices(int bytes, const float* data) override {
        calls.push_back("upload " + std::to_string(bytes));
        // The size arrives in bytes, and a float takes four of them.
        uploaded.assign(data, data + bytes / 4);
    }
    void SetupArrays(const backend::VertexArray& a, const backend::VertexArray& b) override {
        auto s = [](const backend::VertexArray& v) {
            // An array is written as location/offset/stride/components/type/flag. A colour array,
            // for example, reads 7/8/12/4/1/1.
            return std::to_string(v.location) + "/" + std::to_string(v.offset) + "/" + std::to_string(v.stride) + "/" +
                   std::to_string(v.components) + "/" + std::to_string(v.type) + "/" + (v.flag ? "1" : "0");
        };
        calls.push_back("arrays " + s(a) + " " + s(b));
    }
    void DrawArraysTriangles(int first, int count) override {
        calls.push_back("triangles " + std::to_string(first) + " " + std::to_string(count));
    }
    void DrawIndexedTriangles(int first, int count) override {
        calls.push_back("indexed " + std::to_string(first) + " " + std::to_string(count));
    }
};

// Installs the recorder for one scope. The destructor takes it out before the member is destroyed,
// so the backend does not keep a pointer to a dead target.
struct TargetScope {
    RecordingTarget target;
    TargetScope() { backend::set_target(&target); }
    ~TargetScope() { backend::set_target(nullptr); }
};

const Color kWhite{1, 1, 1, 1};

// Projects p onto the line through a and b and clamps the position to the segment, so that past an
// end the distance is taken to that end point. A segment of length zero uses u = 0, which avoids
// dividing by zero.
double DistToSegment(const Point& p, const Point& a, const Point& b) {
    const Point ab = b - a;
    const double l2 = Point::dot(ab, ab);
    double u = l2 > 0 ? Point::dot(p - a, ab) / l2 : 0;
    u = std::clamp(u, 0.0, 1.0);
    const Point q = a + ab * u;
    return std::sqrt(Point::distance_squared(p, q));
}

// Takes the nearest segment. With fewer than two points there is none, and the result stays at
// 1e300.
double DistToPolyline(const Point& p, const std::vector<Vec2>& P) {
    double d = 1e300;
    for (size_t i = 0; i + 1 < P.size(); ++i)
        d = std::min(d, DistToSegment(p, P[i], P[i + 1]));
    return d;
}

// The tolerance is needed because the holder stores coordinates as floats, in which a value such
// as 20.96 is not exact.
bool HasVertex(const vertex_array_holder& h, Point p, double eps = 1e-4) {
    for (int i = 0; i < h.count; ++i)
        if (std::fabs(h.get(i).x - p.x) < eps && std::fabs(h.get(i).y - p.y) < eps)
            return true;
    return false;
}

// ---------------------------------------------------------------- holder

TEST(VertexHolder, ColourWordsAndTransparency) {
    vertex_array_holder h;
    EXPECT_EQ(h.push(Point(1.5, -2.25), Color{0.5f, 0.25f, 1.0f, 1.0f}), 0);
    EXPECT_EQ(h.push(Point(3, 4), Color{0.5f, 0.25f, 1.0f, 1.0f}, true), 1);
    EXPECT_EQ(h.count, 2);
    // Components are multiplied by 255 and truncated, not rounded: 0.5 gives 127.5 and so 127, and
    // 0.25 gives 63.75 and so 63.
    EXPECT_EQ(h.get_word(0), 127u | 63u << 8 | 255u << 16 | 255u << 24);
    // The third argument of push forces alpha to 0 whatever the colour says.
    EXPECT_EQ(h.get_word(1) >> 24, 0u);
    const Color c = h.get_color(0);
    EXPECT_FLOAT_EQ(c.r, 127 / 255.0f);
    EXPECT_FLOAT_EQ(c.g, 63 / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 1.0f);
    // 1.5 and -2.25 are exact as floats, so plain equality works here.
    EXPECT_EQ(h.get(0).x, 1.5);
    EXPECT_EQ(h.get(0).y, -2.25);
    // Out-of-range and NaN components keep to the low byte rule without undefined behaviour.
    h.push(Point(), Color{1.5f, -0.5f, std::numeric_limits<float>::quiet_NaN(), 2.0f});
    // Only the low byte of each product is kept: 382 becomes 126, -127 becomes 129 and 510 becomes
    // 254. NaN is stored as 0.
    EXPECT_EQ(h.get_word(2), (382u & 0xFF) | ((static_cast<uint32_t>(-127) & 0xFF) << 8) | (0u << 16) | (254u << 24));

    // Runs of one colour share a conversion: changes of colour, of
    // transparency, and values equal only by bits still convert each time.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows include cases where comparing floats would mislead: -0 and 0 are equal but differ
    // in their bits, and NaN is not equal to itself.
    const Color colours[] = {{0.2f, 0.6f, 0.9f, 1.0f},  {0.2f, 0.6f, 0.9f, 1.0f}, {0.2f, 0.6f, 0.9f, 0.5f},
                             {-0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, {nan, 1.0f, nan, 1.0f},
                             {nan, 1.0f, nan, 1.0f},    {0.2f, 0.6f, 0.9f, 1.0f}};
    for (int k = 0; k < 16; ++k) {
        const Color& c = colours[k % 8];
        // Transparency also changes inside a run of one colour: steps 0 and 1 share a colour, but
        // only step 0 is transparent.
        const bool transparent = k % 3 == 0;
        const int at = h.push(Point(k, k), c, transparent);
        // Direct packing is the reference, so a word reused from an earlier push shows up as a
        // difference.
        EXPECT_EQ(h.get_word(at), VASErin::pack_color(c, transparent)) << k;
    }
}

TEST(VertexHolder, AppendingStripsToTriangleLists) {
    struct Case {
        // A strip of n vertices holds n - 2 triangles and so adds 3 * (n - 2) list vertices: 9 for
        // 5 vertices, none below 3.
        int stripVertices, added;
    } cases[] = {{0, 0}, {2, 0}, {3, 3}, {5, 9}};
    for (const Case& c : cases) {
        vertex_array_holder list, strip;
        strip.set_mode(vertex_array_holder::kStrip);
        for (int i = 0; i < c.stripVertices; ++i)
            strip.push(Point(i, i * i), kWhite);
        list.push(strip);
        EXPECT_EQ(list.count, c.added) << c.stripVertices;
        if (c.stripVertices == 5) {
            // Each triangle takes the next three strip vertices, advancing by one.
            const int order[] = {0, 1, 2, 1, 2, 3, 2, 3, 4};
            for (int i = 0; i < 9; ++i)
                EXPECT_EQ(list.get(i).x, order[i]);
        }
    }
    // Same mode appends everything; a list never goes into a strip.
    vertex_array_holder a, b, s;
    a.push(Point(1, 1), kWhite);
    b.push(Point(2, 2), kWhite);
    a.push(b);
    EXPECT_EQ(a.count, 2);
    s.set_mode(vertex_array_holder::kStrip);
    s.push(a);
    EXPECT_EQ(s.count, 0);
}

TEST(VertexHolder, JumpRepeatsAndOtherOperations) {
    vertex_array_holder s;
    s.set_mode(vertex_array_holder::kStrip);
    s.push(Point(0, 0), kWhite);
    s.push(Point(1, 0), kWhite);
    // A jump joins two strips in one buffer. It repeats the last vertex now and the next one when
    // it is pushed, and the triangles in between have no area. Four pushes and two repeats make 6.
    s.jump();
    s.push(Point(5, 5), kWhite);
    s.push(Point(6, 5), kWhite);
    ASSERT_EQ(s.count, 6);
    const double xs[] = {0, 1, 1, 5, 5, 6};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s.get(i).x, xs[i]) << i;

    vertex_array_holder l;  // jump does nothing outside strips
    l.push(Point(0, 0), kWhite);
    l.jump();
    l.push(Point(1, 1), kWhite);
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(l.get_relative_end(-1).x, 1);
    // Positions counted from the end are clamped: -5 in a list of two gives the first vertex, and
    // 3 gives the last.
    EXPECT_EQ(l.get_relative_end(-5).x, 0);
    EXPECT_EQ(l.get_relative_end(3).x, 1);
    // The first argument is the destination: vertex 1 is copied over vertex 0.
    l.move(0, 1);
    EXPECT_EQ(l.get(0).x, 1);
    l.replace(1, Point(9, 8), Color{0, 1, 0, 1});
    EXPECT_EQ(l.get(1).y, 8);
    // Opaque green: 255 in the alpha byte and 255 in the second lowest.
    EXPECT_EQ(l.get_word(1), 0xFF00FF00u);
    // The mode is exchanged along with the vertices, otherwise strip data would be read as a
    // triangle list.
    l.swap(s);
    EXPECT_EQ(l.count, 6);
    EXPECT_EQ(l.mode, vertex_array_holder::kStrip);
    EXPECT_EQ(s.count, 2);

    vertex_array_holder* h = new_array_holder();
    h->push(Point(), kWhite);
    EXPECT_EQ(array_holder_getCount(h), 1);
    const size_t cap = h->data.capacity();
    clear_array_holder(h);
    EXPECT_EQ(array_holder_getCount(h), 0);
    // Clearing keeps the memory, so a holder that is refilled repeatedly need not allocate again.
    EXPECT_EQ(h->data.capacity(), cap);
    delete_array_holder(h);
    delete_array_holder(nullptr);
}

// ---------------------------------------------------------------- backend calls

TEST(VertexHolderDraw, CallSequences) {
    TargetScope scope;
    vertex_array_holder empty;
    // An empty holder returns before touching any backend state, not even the blend mode.
    backend::vah_draw(empty);
    EXPECT_TRUE(scope.target.calls.empty());

    vertex_array_holder list;
    list.push3(Point(0, 0), Point(1, 0), Point(0, 1), kWhite, kWhite, kWhite);
    draw_array_holder(&list);
    // A vertex takes 12 bytes: two floats for the position and a colour word at offset 8. Three
    // vertices make 36 bytes, which is 9 floats.
    const std::vector<std::string> wantList = {"blend 5 6 0 0",
                                               "shader",
                                               "clear 0",
                                               "upload 36",
                                               "attrib position",
                                               "attrib color",
                                               "arrays 3/0/12/2/4/1 7/8/12/4/1/1",
                                               "triangles 0 3"};
    EXPECT_EQ(scope.target.calls, wantList);
    EXPECT_EQ(scope.target.uploaded.size(), 9u);

    scope.target.calls.clear();
    vertex_array_holder strip;
    strip.set_mode(vertex_array_holder::kStrip);
    for (int i = 0; i < 5; ++i)
        strip.push(Point(i, i % 2), kWhite);
    strip.draw();
    // Strips are drawn through an index buffer. Five vertices hold 3 triangles, so the buffer is
    // asked for 3 and the draw call covers 9 indices.
    const std::vector<std::string> wantStrip = {
        "blend 5 6 0 0", "shader",          "clear 0",      "strip 3",
        "upload 60",     "attrib position", "attrib color", "arrays 3/0/12/2/4/1 7/8/12/4/1/1",
        "indexed 0 9"};
    EXPECT_EQ(scope.target.calls, wantStrip);

    // A strip too short for one triangle draws nothing (instead of asking for
    // a wrapped-around index count).
    scope.target.calls.clear();
    vertex_array_holder shortStrip;
    shortStrip.set_mode(vertex_array_holder::kStrip);
    shortStrip.push(Point(), kWhite);
    shortStrip.push(Point(1, 1), kWhite);
    shortStrip.draw();
    EXPECT_TRUE(scope.target.calls.empty());
}

TEST(VertexHolderDraw, PolylineWithoutCollectDrawsAtOnce) {
    TargetScope scope;
    const Vec2 P[2] = {{0, 0}, {10, 0}};
    polyline(P, kWhite, 3.0, 2, nullptr);
    ASSERT_FALSE(scope.target.calls.empty());
    // 18 vertices for the core and its two fades, plus 12 for each butt cap, make 42.
    EXPECT_EQ(scope.target.calls.back(), "triangles 0 42");
    // Outlining draws further red polylines.
    scope.target.calls.clear();
    polyline_output out{};
    out.outline_triangles = true;
    polyline_opt opt{};
    opt.output = &out;
    polyline(P, kWhite, 3.0, 2, &opt);
    // rfind with position 0 tests whether the string starts with the word, so each direct draw
    // call is counted once.
    EXPECT_GT(std::count_if(scope.target.calls.begin(), scope.target.calls.end(),
                            [](const std::string& s) { return s.rfind("triangles", 0) == 0; }),
              1);
    // No target installed: nothing to call, nothing crashes.
    backend::set_target(nullptr);
    polyline(P, kWhite, 3.0, 2, nullptr);
}

// ---------------------------------------------------------------- widths

TEST(Tessellator, WeightTable) {
    // Up to weight 1 the values stay the same, and from there to 6 they are interpolated between
    // whole weights: 1.5 gives t = (0.05 + 0.38) / 2 = 0.215. Above 6, t grows by half the extra
    // weight, so 10 gives 2.5 + 4 * 0.5 = 4.5.
    struct Case {
        double w, t, r;
    } cases[] = {
        {0.0, 0.05, 0.768}, {0.5, 0.05, 0.768}, {1.0, 0.05, 0.768}, {1.5, 0.215, 0.924},
        {2.0, 0.38, 1.08},  {2.5, 0.67, 1.08},  {3.0, 0.96, 1.08},  {4.0, 1.44, 1.08},
        {5.0, 1.9, 1.08},   {5.5, 2.2, 1.08},   {6.0, 2.5, 1.08},   {10.0, 4.5, 1.08},
    };
    for (const Case& c : cases) {
        double t = 0, r = 0;
        VASErin::determine_t_r(c.w, t, r);
        EXPECT_NEAR(t, c.t, 1e-12) << c.w;
        EXPECT_NEAR(r, c.r, 1e-12) << c.w;
    }
    // Continuous at every step.
    for (double w = 1; w <= 6; w += 1) {
        double t1 = 0, r1 = 0, t2 = 0, r2 = 0;
        VASErin::determine_t_r(w - 1e-9, t1, r1);
        VASErin::determine_t_r(w, t2, r2);
        EXPECT_NEAR(t1, t2, 1e-6) << w;
        EXPECT_NEAR(r1, r2, 1e-6) << w;
    }
    // For a negative or NaN weight the outputs are not written, so callers have to initialise them
    // first.
    for (double bad : {-1.0, std::numeric_limits<double>::quiet_NaN()}) {
        double t = 7, r = 8;
        VASErin::determine_t_r(bad, t, r);
        EXPECT_EQ(t, 7);
        EXPECT_EQ(r, 8);
    }
    // The angle step is a length divided by the sum of the two arguments: 0.6 / 2, 2.8 / 3 and 4.2
    // / 5.
    EXPECT_NEAR(VASErin::get_PLJ_round_dangle(1.0f, 1.0f), 0.3, 1e-9);
    EXPECT_NEAR(VASErin::get_PLJ_round_dangle(2.0f, 1.0f), 2.8 / 3, 1e-9);
    EXPECT_NEAR(VASErin::get_PLJ_round_dangle(4.0f, 1.0f), 4.2 / 5, 1e-9);
}

// ---------------------------------------------------------------- segments and caps

TEST(Tessellator, ButtCappedSegmentVertexBuffer) {
    // The y values follow from t and r: the core edge is at 20 + 0.96 = 20.96 and the fade ends at
    // 20.96 + 1.08 = 22.04, mirrored to 19.04 and 17.96 below the line.
    Collector c(0, 0);
    segment(Vec2{10, 20}, Vec2{110, 20}, kWhite, 3.0, &c.opt);
    // t = 0.96, r = 1.08; butt ends are pulled in by one pixel and the cap's
    // fade reaches back to the end point.
    struct V {
        double x, y;
        int alpha;
    } want[] = {
        {11, 20.96, 255},
        {11, 19.04, 255},
        {109, 20.96, 255},  // core
        {11, 19.04, 255},
        {109, 20.96, 255},
        {109, 19.04, 255},
        {11, 20.96, 255},
        {11, 22.04, 0},
        {109, 20.96, 255},  // fade +
        {11, 22.04, 0},
        {109, 20.96, 255},
        {109, 22.04, 0},
        {11, 19.04, 255},
        {11, 17.96, 0},
        {109, 19.04, 255},  // fade -
        {11, 17.96, 0},
        {109, 19.04, 255},
        {109, 17.96, 0},
        // start cap strip (p-T-R, p-T-R+X, p-T, p+T+R+X, p+T, p+T+R) as triangles
        {11, 17.96, 0},
        {10, 17.96, 0},
        {11, 19.04, 255},
        {10, 17.96, 0},
        {11, 19.04, 255},
        {10, 22.04, 0},
        {11, 19.04, 255},
        {10, 22.04, 0},
        {11, 20.96, 255},
        {10, 22.04, 0},
        {11, 20.96, 255},
        {11, 22.04, 0},
    };
    // Core and fades take 18 vertices. Each cap is a strip of 6, which unrolls to 4 triangles or
    // 12 vertices. The table lists the first 30, and the end cap is covered by its outer corners
    // below.
    ASSERT_EQ(c.h.count, 42);
    for (int i = 0; i < 30; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(c.h.get(i).x, want[i].x, 1e-4);
        EXPECT_NEAR(c.h.get(i).y, want[i].y, 1e-4);
        EXPECT_EQ(c.alpha(i), want[i].alpha);
    }
    // The end cap mirrors the start cap.
    EXPECT_TRUE(HasVertex(c.h, Point(110, 17.96)));
    EXPECT_TRUE(HasVertex(c.h, Point(110, 22.04)));
}

// The limits start far outside any expected coordinate, so the first vertex sets both minX and
// maxX. If nothing was drawn they keep these start values.
struct Extent {
    double minX = 1e300, maxX = -1e300, maxDistOpaque = 0, maxDist = 0;
};

// Reduces a set of triangles to its reach in x and its largest distance from the line P. Opaque
// vertices are also measured apart, which separates the width of the core from the width with the
// fade.
Extent Measure(const vertex_array_holder& h, const std::vector<Vec2>& P) {
    Extent e;
    for (int i = 0; i < h.count; ++i) {
        const Point p = h.get(i);
        e.minX = std::min(e.minX, p.x);
        e.maxX = std::max(e.maxX, p.x);
        const double d = DistToPolyline(p, P);
        e.maxDist = std::max(e.maxDist, d);
        if ((h.get_word(i) >> 24) != 0)
            e.maxDistOpaque = std::max(e.maxDistOpaque, d);
    }
    return e;
}

TEST(Tessellator, CapKindsReachTheirLength) {
    const double t = 0.96, r = 1.08;
    // s = 0.96 + 1.08 = 2.04 is the distance from the line to the outer end of the fade.
    const double s = t + r;
    struct Case {
        signed char cap;
        double minX, maxX, tol, reach;
    } cases[] = {
        {0, 10, 110, 1e-4, s},                           // butt: the fade ends at the end point
        {1, 10 - s, 110 + s, 0.03, s},                   // round: a half disc of radius t + r
        {2, 10 - s, 110 + s, 1e-4, std::sqrt(2.0) * s},  // square: extended by t + r
        {3, 9, 111, 1e-4, std::sqrt(1 + s * s)},         // not drawn inwards: one pixel beyond
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.cap));
        Collector c(0, k.cap);
        const std::vector<Vec2> P = {{10, 20}, {110, 20}};
        segment(P[0], P[1], kWhite, 3.0, &c.opt);
        const Extent e = Measure(c.h, P);
        EXPECT_NEAR(e.minX, k.minX, k.tol);
        EXPECT_NEAR(e.maxX, k.maxX, k.tol);
        // The distance also bounds the sides of the line, which minX and maxX cannot see.
        EXPECT_LE(e.maxDist, k.reach + 1e-4);
        for (int i = 0; i < c.h.count; ++i)
            ASSERT_TRUE(std::isfinite(c.h.get(i).x));
    }
}

TEST(Tessellator, CapKindTensDigitSelectsEnds) {
    // The ones digit selects the shape of the cap and the tens digit the ends that get it: 1 the
    // first, 2 the last, 3 neither, 0 or 4 both.
    auto count = [](signed char cap) {
        Collector c(0, cap);
        segment(Vec2{0, 0}, Vec2{50, 0}, kWhite, 4.0, &c.opt);
        return c.h.count;
    };
    // Two triangles each for the core and the two fades, which is 6 * 3 vertices.
    const int noCaps = 18;
    EXPECT_EQ(count(31), noCaps);
    EXPECT_EQ(count(30), noCaps);
    const int both = count(1);
    EXPECT_GT(both, noCaps);
    // Both ends carry the same cap, so one end accounts for half of the added vertices.
    EXPECT_EQ(count(11) - noCaps, (both - noCaps) / 2);
    EXPECT_EQ(count(21) - noCaps, (both - noCaps) / 2);
    EXPECT_EQ(count(41), both);
    EXPECT_EQ(count(12), noCaps + 12);

    // Which end: 11 caps only the first end (the last end is flat at x = 50).
    Collector first(0, 11);
    segment(Vec2{0, 0}, Vec2{50, 0}, kWhite, 4.0, &first.opt);
    const Extent e = Measure(first.h, {{0, 0}, {50, 0}});
    EXPECT_LT(e.minX, -1);
    EXPECT_NEAR(e.maxX, 50, 1e-4);
}

TEST(Tessellator, OnePixelLineSnapsToPixelCentres) {
    Collector c(0, 0);
    segment(Vec2{10, 0}, Vec2{10, 20}, kWhite, 1.0, &c.opt);
    ASSERT_GT(c.h.count, 0);
    for (int i = 0; i < c.h.count; ++i) {
        const double x = c.h.get(i).x;
        // Every vertex lies on one of the two edges of the pixel column from 10 to 11. The line
        // then covers whole pixels and does not spread over two columns.
        EXPECT_TRUE(std::fabs(x - 10) < 1e-6 || std::fabs(x - 11) < 1e-6) << x;
    }
    // Horizontal too.
    Collector hz(0, 0);
    segment(Vec2{0, 5}, Vec2{30, 5}, kWhite, 1.0, &hz.opt);
    for (int i = 0; i < hz.h.count; ++i) {
        const double y = hz.h.get(i).y;
        EXPECT_TRUE(std::fabs(y - 5) < 1e-6 || std::fabs(y - 6) < 1e-6) << y;
    }
    // With feathering the line keeps its place and gets a wide fade.
    Collector f(0, 0);
    f.opt.feathered = true;
    f.opt.feather_scale = 2.0;
    segment(Vec2{10, 0}, Vec2{10, 20}, kWhite, 1.0, &f.opt);
    const Extent e = Measure(f.h, {{10, 0}, {10, 20}});
    // The feather scale multiplies r but not t: 10 - 0.05 - 2 * 0.768 = 8.414.
    EXPECT_NEAR(e.minX, 10 - 0.05 - 2 * 0.768, 1e-4);
    EXPECT_NEAR(e.maxX, 10 + 0.05 + 2 * 0.768, 1e-4);
    // Off-pixel lines and thick lines are not snapped.
    Collector o(0, 0);
    segment(Vec2{10.25, 0}, Vec2{10.25, 20}, kWhite, 1.0, &o.opt);
    // At x = 10.25 the plain width applies: 10.25 - 0.05 - 0.768 = 9.432.
    EXPECT_NEAR(Measure(o.h, {{10.25, 0}, {10.25, 20}}).minX, 10.25 - 0.05 - 0.768, 1e-4);
}

TEST(Tessellator, ThinLinesFadeInsteadOfThinning) {
    Collector c(0, 0);
    // The line is slanted, so snapping to pixels does not come into play.
    segment(Vec2{0, 0.5}, Vec2{40, 3.5}, Color{1, 0, 0, 1}, 0.5, &c.opt);
    ASSERT_GT(c.h.count, 0);
    for (int i = 0; i < c.h.count; ++i) {
        const int a = c.alpha(i);
        // Below weight 1 the geometry stays at its thinnest and the weight scales alpha instead:
        // 0.5 * 255, truncated, is 127.
        EXPECT_TRUE(a == 0 || a == 127) << a;
    }
}

// ---------------------------------------------------------------- joints

struct JointCase {
    signed char joint;
    // The round joint is the unfixed one, because its number of triangles depends on how many
    // steps the arc takes.
    int count;  // -1: not fixed
    bool tip;   // a vertex at the miter tip
};

TEST(Tessellator, RightAngleJointKinds) {
    const double t = 0.96, r = 1.08;
    // The path goes right and then turns towards larger y, which puts the outer corner on the side
    // of smaller y.
    const std::vector<Vec2> P = {{0, 0}, {100, 0}, {100, 100}};
    const double W[3] = {3, 3, 3};
    const Color C[3] = {kWhite, kWhite, kWhite};
    // Triangles: core 4, inner fade 4, outer fade 4, butt caps 2 x 4; a miter
    // adds 2 + 4 (joint fade), a bevel 1 + 2.
    const JointCase cases[] = {{0, 3 * (18 + 8), true}, {1, 3 * (15 + 8), false}, {2, -1, false}};
    for (const JointCase& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.joint));
        Collector c(k.joint, 0);
        polyline(P.data(), C, W, 3, &c.opt);
        if (k.count >= 0) {
            EXPECT_EQ(c.h.count, k.count);
        }
        // The outer corner of a right turn to the right lies up and to the right.
        EXPECT_EQ(HasVertex(c.h, Point(100 + t, -t)), k.tip);
        // The miter tip shows up twice, at the end of the core, (100.96, -0.96), and at the end of
        // the fade, (102.04, -2.04). Bevel and round joints must have neither.
        EXPECT_EQ(HasVertex(c.h, Point(100 + t + r, -t - r)), k.tip);
        const Extent e = Measure(c.h, P);
        // Miter tips reach sqrt(2) t (core) and sqrt(2)(t + r) (fade) from the
        // corner; everything else stays within t of the line, t + r with the fade.
        EXPECT_LE(e.maxDistOpaque, (k.tip ? std::sqrt(2.0) * t : t) + 1e-3);
        // Measured again without the ends, since the corners of the butt caps could hide how far
        // the joint itself reaches.
        double farthest = 0;
        for (int i = 0; i < c.h.count; ++i) {
            const Point p = c.h.get(i);
            if (p.x < 5 || p.y > 95)
                continue;  // leave out the butt caps
            farthest = std::max(farthest, DistToPolyline(p, P));
        }
        // A bevel at a turn of 90 degrees or more keeps its full one-pixel outstep in the fade.
        const double reach = k.joint == 0   ? std::sqrt(2.0) * (t + r)
                             : k.joint == 1 ? std::sqrt(1 + (t + r) * (t + r))
                                            : t + r;
        EXPECT_LE(farthest, reach + 1e-3);
        if (k.joint == 2) {
            // The round joint has arc points at distance t and t + r from the corner on the outer side.
            int onCore = 0, onFade = 0;
            for (int i = 0; i < c.h.count; ++i) {
                const Point p = c.h.get(i);
                // Only vertices beyond the corner on both axes are counted. The small margins
                // exclude those lying on the edges of the two segments.
                if (p.x <= 100.001 || p.y >= -0.001)
                    continue;
                const double d = std::sqrt(Point::distance_squared(p, Point(100, 0)));
                // The comparison adds 1 or 0. A vertex belongs to the core arc at distance 0.96
                // and to the fade arc at 2.04.
                onCore += std::fabs(d - t) < 1e-4;
                onFade += std::fabs(d - (t + r)) < 1e-4;
            }
            EXPECT_GE(onCore, 2);
            EXPECT_GE(onFade, 2);
        }
    }
}

TEST(Tessellator, SharpMiterBecomesBevelAndInnerSideIsCut) {
    const double t = 2.5, r = 1.08;  // weight 6
    // The second segment runs back at atan(1.5 / 12) = 7.1 degrees to the first, so half the angle
    // between them is about 3.5 degrees.
    const std::vector<Vec2> P = {{0, 0}, {100, 0}, {88, 1.5}};
    Collector c(0, 0);
    polyline(P.data(), kWhite, 6.0, 3, &c.opt);
    ASSERT_GT(c.h.count, 0);
    const Extent e = Measure(c.h, P);
    // A real miter would put its tip about t / sin(3.5 degrees) = 40 px away.
    EXPECT_LE(e.maxDist, std::sqrt(1 + (t + r) * (t + r)) + 1e-3);
    for (int i = 0; i < c.h.count; ++i)
        ASSERT_TRUE(std::isfinite(c.h.get(i).x) && std::isfinite(c.h.get(i).y));

    // The same anchor, inspected: bevel at the joint and a cut inner corner.
    vertex_array_holder h;
    // An anchor is three consecutive points with their colours and weights, and it writes its
    // triangles to the holder set here. The two flags passed to anchor say whether the first and
    // the last end get a cap.
    VASErin::st_anchor A;
    A.holder = &h;
    for (int i = 0; i < 3; ++i) {
        A.points[i] = P[i];
        A.colors[i] = kWhite;
        A.weights[i] = 6.0;
    }
    polyline_opt opt{};
    EXPECT_EQ(VASErin::anchor(A, &opt, true, true), 1);
    // Joint 1 is the bevel, which replaces the miter at this angle.
    EXPECT_EQ(A.lines[1].joint, 1);
    // The inner corner would lie about as far away as the miter tip, 40 px, but the second segment
    // is only 12 px long. The inner side therefore has to be cut.
    EXPECT_TRUE(A.lines[1].core_cut || A.lines[1].fade_cut);
}

TEST(Tessellator, StraightAndFoldedAnchors) {
    polyline_opt opt{};
    // Returns the anchor for its lines only. Its holder pointer refers to the local h, which is
    // gone after the return, so the extent is measured before that.
    auto run = [&](std::vector<Vec2> P, int& result) {
        vertex_array_holder h;
        VASErin::st_anchor A;
        A.holder = &h;
        for (int i = 0; i < 3; ++i) {
            A.points[i] = P[i];
            A.colors[i] = kWhite;
            A.weights[i] = 4.0;
        }
        result = VASErin::anchor(A, &opt, true, true);
        return std::make_pair(A, Measure(h, {P[0], P[1]}));
    };
    int res = -1;
    // Straight on: joint 0 with the miter vector equal to the core vector.
    auto [straight, e0] = run({{0, 0}, {50, 0}, {100, 0}}, res);
    // A result of 1 means that a joint was built, 0 that the anchor was drawn as plain segments.
    EXPECT_EQ(res, 1);
    EXPECT_EQ(straight.lines[1].joint, 0);
    EXPECT_EQ(straight.lines[1].miter_core, straight.lines[1].core);

    // P2 turns back between P0 and P1: drawn as the one segment P0 -> P1.
    auto [back, e1] = run({{0, 0}, {100, 0}, {40, 0}}, res);
    EXPECT_EQ(res, 0);
    // The points overlap on one line, so the drawn range must equal the longest stretch they
    // cover: 0 to 100 here, and -60 to 100 in the next case.
    EXPECT_NEAR(e1.minX, 0, 1e-3);
    EXPECT_NEAR(e1.maxX, 100, 1e-3);
    // P2 goes back beyond P0: drawn as P1 -> P2.
    auto [beyond, e2] = run({{0, 0}, {100, 0}, {-60, 0}}, res);
    EXPECT_EQ(res, 0);
    EXPECT_NEAR(e2.minX, -60, 1e-3);
    EXPECT_NEAR(e2.maxX, 100, 1e-3);
}

TEST(Tessellator, ThinAnchorsAreTwoSegments) {
    struct Case {
        double w, scale;
        bool feathered;
        // Without feathering the change from two segments to a real joint comes between weights
        // 1.5 and 1.6. Feathering with scale 0.2 lowers it to somewhere between 1.3 and 1.5.
        int result;
    } cases[] = {{1.5, 0, false, 0}, {1.3, 0.2, true, 0}, {1.5, 0.2, true, 1}, {1.6, 0, false, 1}};
    for (const Case& k : cases) {
        vertex_array_holder h;
        VASErin::st_anchor A;
        A.holder = &h;
        const Vec2 P[3] = {{0, 0}, {50, 0}, {50, 50}};
        for (int i = 0; i < 3; ++i) {
            A.points[i] = P[i];
            A.colors[i] = kWhite;
            A.weights[i] = k.w;
        }
        polyline_opt opt{};
        opt.feathered = k.feathered;
        opt.feather_scale = k.scale;
        EXPECT_EQ(VASErin::anchor(A, &opt, false, false), k.result) << k.w << " " << k.scale;
        if (k.result == 0) {
            // Two times the 18 vertices of a segment without caps.
            EXPECT_EQ(h.count, 36);  // two uncapped segments
        }
    }
}

// ---------------------------------------------------------------- runs

TEST(Tessellator, RunsSplitAtSharpCorners) {
    // Picks the overload with one weight for the whole line or the one with a weight per point.
    // The choice matters for thin lines, where a single weight below 1.6 selects the exact run.
    auto count = [](std::vector<Vec2> P, double w, bool oneWeight) {
        Collector c(0, 0);
        std::vector<double> W(P.size(), w);
        std::vector<Color> C(P.size(), kWhite);
        if (oneWeight)
            polyline(P.data(), C.data(), w, static_cast<int>(P.size()), &c.opt);
        else
            polyline(P.data(), C.data(), W.data(), static_cast<int>(P.size()), &c.opt);
        return c.h.count;
    };
    // Five points have three inner ones. Between two cross-sections lie 6 triangles, two for the
    // core and two for each fade, so 3 strips give the 18 used below.
    const std::vector<Vec2> straight = {{0, 0}, {25, 0}, {50, 0}, {75, 0}, {100, 0}};
    // One approximate run: 4 cross-sections in 3 strips (18 triangles), and two
    // capped end pieces of 6 + 4 triangles each.
    EXPECT_EQ(count(straight, 5.0, false), 3 * (18 + 10 + 10));
    // 1.6 is the first weight that goes through the approximate run, so it must give the same
    // count as 5.0.
    EXPECT_EQ(count(straight, 1.6, true), 3 * (18 + 10 + 10));
    // Weight below 1.6 with one weight: one exact run of thin anchors (two
    // 6-triangle segments each) and two 4-triangle caps.
    EXPECT_EQ(count(straight, 1.5, true), 3 * (3 * 12 + 8));

    // Approximate, exact and approximate runs meeting at segment middles, without caps there.
    const std::vector<Vec2> corner = {{0, 0}, {50, 0}, {100, 0}, {150, 0}, {150, 50}, {150, 100}, {150, 150}};
    // The right angle at (150, 0), the fourth point, is the sharp corner that splits the path into
    // three runs.
    const int firstApprox = 12 + 10;     // 3 sections, capped first piece, no last piece
    const int exact = 18;                // one uncapped miter anchor
    const int lastApprox = 12 + 6 + 10;  // 3 sections, uncapped first piece, capped last piece
    // 22 + 18 + 28 = 68 triangles, or 204 vertices. A cap drawn where two runs meet would raise
    // the count.
    EXPECT_EQ(count(corner, 3.0, false), 3 * (firstApprox + exact + lastApprox));
}

TEST(Tessellator, DegenerateInputIsHarmless) {
    Collector c(2, 1);
    const Vec2 one[1] = {{5, 5}};
    // One point, zero points and a null array must each return without adding a vertex.
    polyline(one, kWhite, 5.0, 1, &c.opt);
    polyline(one, kWhite, 5.0, 0, &c.opt);
    polyline(nullptr, kWhite, 5.0, 4, &c.opt);
    EXPECT_EQ(c.h.count, 0);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Mixes repeated points, NaN, infinity and very large coordinates in one path, so that the
    // runs have to get past each of them.
    const std::vector<Vec2> bad = {{0, 0}, {0, 0}, {nan, 3}, {10, inf}, {20, 20}, {20, 20}, {1e300, -1e300}};
    for (double w : {-3.0, nan, 0.0, 3.0, 1e9, inf}) {
        // Joint kind 7 is outside the known 0 to 2 and has to be handled as well.
        for (signed char joint : {0, 1, 2, 7}) {
            Collector k(joint, 1);
            polyline(bad.data(), kWhite, w, static_cast<int>(bad.size()), &k.opt);
            // The limit stands for bounded work. Arc steps and subdivisions must not grow with a
            // weight of 1e9 or infinity.
            EXPECT_LT(k.h.count, 10000);
        }
    }
}

TEST(Tessellator, ClosedOutlineAsThePolygonOverlayDrawsIt) {
    vertex_array_holder* h = new_array_holder();
    polyline_output out{};
    out.collect = true;
    out.holder = h;
    polyline_opt opt{};
    opt.output = &out;
    opt.joint_kind = 1;
    opt.cap_kind = 1;
    // The outline closes by repeating its first point. The line does not know that it is closed,
    // so its two ends meet there with round caps.
    const std::vector<Vec2> P = {{10, 10}, {200, 10}, {200, 120}, {10, 120}, {10, 10}};
    polyline(P.data(), Color{0.7f, 0.7f, 0.7f, 1.0f}, 5.0, static_cast<int>(P.size()), &opt);
    ASSERT_GT(array_holder_getCount(h), 0);
    EXPECT_EQ(h->mode, vertex_array_holder::kTriangles);
    // The holder is a triangle list, so its count has to be a multiple of three whatever joints
    // and caps were added.
    EXPECT_EQ(h->count % 3, 0);
    const Extent e = Measure(*h, P);
    // Weight 5 has t = 1.9, and 2.2 leaves some room above it.
    EXPECT_LE(e.maxDistOpaque, 2.2 + 1e-3);
    EXPECT_LE(e.maxDist, 2.2 + 1.08 + 1e-3);
    for (int i = 0; i < h->count; ++i) {
        const Color c = h->get_color(i);
        if (c.a > 0) {
            // 0.7 * 255 = 178.5 is truncated to 178.
            EXPECT_NEAR(c.r, 178 / 255.0f, 1e-6);
        }
    }
    // The target is installed only now. The tessellation above filled the holder, and the recorded
    // calls come from drawing it.
    TargetScope scope;
    draw_array_holder(h);
    EXPECT_EQ(scope.target.calls.back(), "triangles 0 " + std::to_string(h->count));
    delete_array_holder(h);
}

// ---------------------------------------------------------------- knife cuts

double Area(const Point& a, const Point& b, const Point& c) {
    // Half the cross product of two edges. The absolute value makes the result independent of the
    // winding, and a triangle collapsed to a point gives 0.
    return std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
}

TEST(KnifeCut, TriangleCases) {
    // Knife along x = 1 (from (1, -10) to (1, 10)); the side of (5, 0) is cut.
    const Point K1(1, -10), K2(1, 10), Kout(5, 0);
    struct Case {
        // The result code tells the cases apart: 0 for an uncut triangle, 1 and 2 for that many
        // corners on the cut side, 3 for a triangle cut away as a whole. Cutting off one corner
        // leaves four points and a cut piece of three; with two corners it is the reverse.
        Point a, b, c;
        int result, kept, cut;
        double keptArea;
    } cases[] = {
        {{-2, 0}, {0, 2}, {-1, -1}, 0, 3, 0, 2},
        {{2, 0}, {3, 2}, {4, -1}, 3, 0, 3, 0},
        {{0, 0}, {2, 0}, {0, 2}, 1, 4, 3, 2 - 0.5},  // one corner on the cut side
        {{0, 0}, {4, 0}, {4, 4}, 2, 3, 4, 0.5},      // two corners on the cut side
    };
    for (const Case& k : cases) {
        VASErin::st_knife_cut st;
        // The kept arrays are input and output at once: they start with the triangle's corners and
        // are overwritten with what remains.
        st.kept[0] = k.a;
        st.kept[1] = k.b;
        st.kept[2] = k.c;
        for (auto& col : st.kept_colors)
            col = kWhite;
        EXPECT_EQ(VASErin::triangle_knife_cut(K1, K2, Kout, nullptr, nullptr, st), k.result);
        EXPECT_EQ(st.kept_count, k.kept);
        EXPECT_EQ(st.cut_count, k.cut);
        double area = 0;
        if (st.kept_count >= 3)
            area += Area(st.kept[0], st.kept[1], st.kept[2]);
        // Four kept points are ordered like a strip, so the second triangle uses points 1, 2 and
        // 3.
        if (st.kept_count == 4)
            area += Area(st.kept[1], st.kept[2], st.kept[3]);
        EXPECT_NEAR(area, k.keptArea, 1e-9) << k.result;
        for (int i = 0; i < st.kept_count; ++i)
            EXPECT_LE(st.kept[i].x, 1 + 1e-9);
    }
}

TEST(KnifeCut, ColoursAtTheCutBlendAlongTheEdgeOrTheKnife) {
    VASErin::st_knife_cut st;
    st.kept[0] = Point(0, 0);
    st.kept[1] = Point(4, 0);
    st.kept[2] = Point(0, 4);
    st.kept_colors[0] = Color{0, 0, 0, 1};
    st.kept_colors[1] = Color{1, 1, 1, 1};
    st.kept_colors[2] = Color{0, 0, 0, 1};
    VASErin::triangle_knife_cut(Point(1, -10), Point(1, 10), Point(5, 0), nullptr, nullptr, st);
    // The edge (0,0)-(4,0) is cut at x = 1, a quarter of the way.
    bool found = false;
    for (int i = 0; i < st.kept_count; ++i)
        if (st.kept[i] == Point(1, 0)) {
            // Without knife colours, the new point blends the colours of the edge it lies on: a
            // quarter of the way from black to white is 0.25.
            EXPECT_NEAR(st.kept_colors[i].r, 0.25, 1e-6);
            found = true;
        }
    EXPECT_TRUE(found);
    const Color red{1, 0, 0, 1}, blue{0, 0, 1, 1};
    VASErin::st_knife_cut s2;
    s2.kept[0] = Point(0, 0);
    s2.kept[1] = Point(4, 0);
    s2.kept[2] = Point(0, 4);
    for (auto& col : s2.kept_colors)
        col = kWhite;
    VASErin::triangle_knife_cut(Point(1, -10), Point(1, 10), Point(5, 0), &red, &blue, s2);
    for (int i = 0; i < s2.kept_count; ++i)
        if (s2.kept[i] == Point(1, 0)) {
            // With colours given for the knife's ends, the cut point takes its colour from the
            // knife instead. (1, 0) is halfway from (1, -10) to (1, 10), so half red and half
            // blue.
            EXPECT_NEAR(s2.kept_colors[i].b, 0.5, 1e-6);  // middle of the knife
        }
}

TEST(KnifeCut, HolderCutCollapsesAndSplits) {
    vertex_array_holder h;
    h.push3(Point(2, 0), Point(3, 2), Point(4, -1), kWhite, kWhite, kWhite);  // wholly cut
    h.push3(Point(0, 0), Point(2, 0), Point(0, 2), kWhite, kWhite, kWhite);   // one corner cut
    h.push3(Point(-3, 0), Point(-2, 0), Point(-3, 1), kWhite, kWhite, kWhite);
    VASErin::vah_knife_cut(h, Point(1, -10), Point(1, 10), Point(5, 0));
    // The wholly cut triangle keeps its three places but collapses to a point, the second becomes
    // a quad of two triangles and the third stays as it was: 3 + 6 + 3 = 12 vertices.
    ASSERT_EQ(h.count, 12);
    EXPECT_EQ(h.get(1), h.get(0));
    EXPECT_EQ(h.get(2), h.get(0));
    double area = 0;
    for (int i = 3; i < h.count; i += 3)
        area += Area(h.get(i), h.get(i + 1), h.get(i + 2));
    // The quad keeps 2 - 0.5 = 1.5 and the untouched triangle has 0.5. The collapsed one is
    // skipped.
    EXPECT_NEAR(area, 1.5 + 0.5, 1e-6);
    for (int i = 3; i < h.count; ++i)
        EXPECT_LE(h.get(i).x, 1 + 1e-6);

    // Several knives: what any knife keeps survives.
    vertex_array_holder in, out;
    in.push3(Point(0, 0), Point(10, 0), Point(0, 10), kWhite, kWhite, kWhite);
    const Point K1[2] = {Point(2, -50), Point(-50, 2)};
    const Point K2[2] = {Point(2, 50), Point(50, 2)};
    const Point Ko[2] = {Point(9, 0), Point(0, 9)};
    // The second knife works on what the first one cut away. A piece kept by the first is already
    // in the output and must not be added again, or the area below would be too large.
    VASErin::vah_N_knife_cut(in, out, K1, K2, Ko, nullptr, nullptr, 2);
    double kept = 0;
    for (int i = 0; i + 2 < out.count; i += 3)
        kept += Area(out.get(i), out.get(i + 1), out.get(i + 2));
    // Kept: x < 2 (area 18), plus y < 2 among x >= 2 (area 12 + 2).
    EXPECT_NEAR(kept, 18 + 14, 1e-6);
    // With no knives nothing is kept, so the output stays empty instead of receiving a copy of the
    // input.
    vertex_array_holder none;
    VASErin::vah_N_knife_cut(in, none, K1, K2, Ko, nullptr, nullptr, 0);
    EXPECT_EQ(none.count, 0);
}

TEST(Geometry, IntersectionCodesAndSides) {
    Point p;
    EXPECT_EQ(Point::intersect(Point(0, 0), Point(2, 2), Point(0, 2), Point(2, 0), p), 1);
    EXPECT_EQ(p, Point(1, 1));
    // Code 0 means parallel lines without a common point, code 1 a crossing inside both segments.
    EXPECT_EQ(Point::intersect(Point(0, 0), Point(1, 0), Point(0, 1), Point(1, 1), p), 0);
    EXPECT_EQ(Point::intersect(Point(0, 0), Point(4, 0), Point(1, 0), Point(2, 0), p), 2);
    // For overlapping segments on one line, code 2 comes with a point from the overlap, here the
    // end (2, 0) of the second segment.
    EXPECT_EQ(p, Point(2, 0));
    // Codes 3 to 5 are for lines that cross outside a segment. Here they meet at (2, 2), beyond
    // the first segment but inside the second. Code 4 is the reverse, and with 5 the point (5, 5)
    // is outside both.
    EXPECT_EQ(Point::intersect(Point(0, 0), Point(1, 1), Point(0, 4), Point(4, 0), p), 3);
    EXPECT_EQ(Point::intersect(Point(0, 0), Point(4, 4), Point(0, 4), Point(1, 3), p), 4);
    EXPECT_EQ(Point::intersect(Point(0, 0), Point(1, 1), Point(0, 10), Point(1, 9), p), 5);

    Point z(0, 1);
    // The vector is turned around when it points away from the side on which the reference point
    // lies. (0, -3) is below the x axis, so (0, 1) becomes (0, -1).
    VASErin::same_side_of_line(z, Point(0, -3), Point(0, 0), Point(1, 0));
    EXPECT_EQ(z, Point(-0.0, -1));
    Point keep(0, 1);
    // The reference (2, 5) is on the side the vector already points to, so it stays unchanged.
    VASErin::same_side_of_line(keep, Point(2, 5), Point(0, 0), Point(1, 0));
    EXPECT_EQ(keep, Point(0, 1));
}

}  // namespace
