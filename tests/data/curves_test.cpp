/*
 * Checks the curve splines and the caches that GetCurveObject builds from curve objects. The
 * spline tests hand points straight to the plain and the controlled spline and compare positions,
 * derivatives and segment counts. The cache tests store a type and points in a small database,
 * fetch the cache and read it by a fraction, which calcT turns into a spline parameter with the
 * help of the samples. The last group covers when a cache is kept, rebuilt in place or answered by
 * the shared neutral one. Log level and arc tangent hook outlive a test, so the fixture puts both
 * back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/curves.h"
#include "data/schema/script.h"

namespace {

constexpr float kPi = 3.14159265f;

// A database with just the curve table, and a point table for a non-curve
// object.
class CurveDb : public TBrennac {
public:
    // The field id table and the table slots are set up first, then each group is emptied, given
    // its types and added. Number and kind appear both in the group and in AddTable (142 with
    // eCurves, 105 with ePoints), so a change to one has to be made in the other.
    CurveDb() : TBrennac(new TTypeGroup(nullptr, -1, eGame, 0, -1), 207) {
        AllocFieldIdTable(1000);
        CreateTables(kTableIdLimit);
        auto* curves = new TTypeGroup(this, 142, eCurves, 0, -1);
        curves->ClearTypes(207, 207);
        curves->AddType(TTypeData(TTCurve::CurvePoints, TYPE_VPOINT, 0, -1));
        curves->AddType(TTypeData(TTCurve::CurveType, TYPE_INT, 0, -1));
        AddTable(142, eCurves, L"eCurves", L"Curve", L"Curves", curves, -1, false);
        auto* points = new TTypeGroup(this, 105, ePoints, 0, -1);
        points->ClearTypes(207, 207);
        points->AddType(TTypeData(145, TYPE_INT, 0, -1));
        AddTable(105, ePoints, L"ePoints", L"Point", L"Points", points, -1, false);
    }
    // Does nothing, so the schema stays exactly what the constructor built.
    void InitWithVersion(int) override {}

    // Makes a new object on every call, so two calls with equal points still give two distinct
    // curves. The tests below use type 0 for an open curve, 1 for a closed one and 2 for a
    // controlled one.
    TBrnObjRef curve(int type, const std::vector<wxPoint>& points) {
        TBrnObjRef c = CreateObject(eCurves, TBrnObjRef(), -1, false);
        c.SetValue(TTCurve::CurveType, type);
        c.SetValue(TTCurve::CurvePoints, points);
        return c;
    }
};

class CurveTest : public testing::Test {
protected:
    // Saved before it is changed, because the level is a static that other tests in the same
    // process read too.
    void SetUp() override {
        m_level = wxLog::loglevel;
        wxLog::loglevel = -1;  // the degenerate cases log on purpose
    }
    // Runs after a failed ASSERT as well. Passing nullptr brings back the default arc tangent, so
    // a replacement installed by one test cannot leak into the next.
    void TearDown() override {
        wxLog::loglevel = m_level;
        SetCurveAtan2(nullptr);
    }

    CurveDb db;
    int m_level = 0;
};

// The tolerance applies to each coordinate on its own, not to the distance. A tolerance of 0
// demands exact equality, which the neutral cache tests rely on.
void expectNear(const b2Vec2& v, float x, float y, float tolerance = 1e-3f) {
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
}

// As an open curve only the middle stretch from 100 to 200 is drawn; the outer two points just
// shape the tangents.
const std::vector<wxPoint> kLine{{0, 0}, {100, 0}, {200, 0}, {300, 0}};
const std::vector<wxPoint> kSquare{{0, 0}, {100, 0}, {100, 100}, {0, 100}};

// ---------------------------------------------------------------------------
// splines

TEST(CatmullRomSplineTest, OpenSplineRunsFromSecondToThirdPoint) {
    // An open spline has three segments fewer than points, so five points give 2. Parameter 0.5 is
    // then the joint between them, which is the third point.
    const std::vector<b2Vec2> pts{{0, 0}, {100, 0}, {200, 50}, {300, 0}, {400, 20}};
    const CatmullRomSpline<b2Vec2> s(pts, false);
    EXPECT_EQ(s.spanCount, 2);
    expectNear(s.valueAt(0.0f), 100, 0);
    expectNear(s.valueAt(0.5f), 200, 50);
    expectNear(s.valueAt(1.0f), 300, 0);
    // Evenly spaced points on a line give a straight, evenly paced segment.
    const std::vector<b2Vec2> line{{0, 0}, {100, 0}, {200, 0}, {300, 0}};
    const CatmullRomSpline<b2Vec2> l(line, false);
    for (float t : {0.0f, 0.25f, 0.5f, 0.9f}) {
        // The span starts at the second point and is 100 long, so t = 0.25 lands on x = 125.
        expectNear(l.valueAt(t), 100 + 100 * t, 0);
        expectNear(l.derivativeAt(t), 100, 0);
    }
}

TEST(CatmullRomSplineTest, ClosedSplineWrapsAround) {
    const std::vector<b2Vec2> pts{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    // Closed, every point starts a segment, so four points give four spans and t = k / 4 hits
    // point k.
    const CatmullRomSpline<b2Vec2> s(pts, true);
    EXPECT_EQ(s.spanCount, 4);
    expectNear(s.valueAt(0.0f), 0, 0);
    expectNear(s.valueAt(0.25f), 100, 0);
    expectNear(s.valueAt(0.5f), 100, 100);
    expectNear(s.valueAt(0.75f), 0, 100);
    expectNear(s.valueAt(1.0f), 0, 0);  // back at the first point
}

TEST(CatmullRomSplineTest, DerivativeMatchesTheCurve) {
    const std::vector<b2Vec2> pts{{0, 0}, {40, 90}, {130, 20}, {220, 160}, {300, -40}, {310, 60}};
    // Six points make 3 spans when open and 6 when closed, so the scaling by span count is tested
    // with two different factors.
    for (bool closed : {false, true}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        const CatmullRomSpline<b2Vec2> s(pts, closed);
        const float m = static_cast<float>(s.spanCount);
        for (float t : {0.05f, 0.2f, 0.37f, 0.5f, 0.66f, 0.91f}) {
            SCOPED_TRACE(t);
            const float h = 1e-3f;
            const b2Vec2 a = s.valueAt(t - h);
            const b2Vec2 b = s.valueAt(t + h);
            // The derivative is with respect to the segment's local parameter.
            const b2Vec2 d = s.derivativeAt(t);
            // The central difference is taken over the whole parameter, which runs through m
            // segments while t goes from 0 to 1. It is therefore m times the local derivative and
            // has to be divided by m before the two can be compared.
            EXPECT_NEAR((b.x - a.x) / (2 * h) / m, d.x, 0.5f);
            EXPECT_NEAR((b.y - a.y) / (2 * h) / m, d.y, 0.5f);
        }
    }
}

TEST(CatmullRomSplineTest, WithoutSegmentsAnswersZero) {
    // One point short of the four an open segment needs.
    const std::vector<b2Vec2> three{{1, 1}, {2, 2}, {3, 3}};
    const CatmullRomSpline<b2Vec2> open(three, false);
    EXPECT_EQ(open.spanCount, 0);
    expectNear(open.valueAt(0.5f), 0, 0);
    expectNear(open.derivativeAt(0.5f), 0, 0);
    const CatmullRomSpline<b2Vec2> none(std::vector<b2Vec2>{}, true);
    EXPECT_EQ(none.spanCount, 0);
    expectNear(none.valueAt(0.0f), 0, 0);
    // Closing the curve lets the neighbour lookups wrap, so a single point serves as all four
    // control points and the curve stays on it.
    const CatmullRomSpline<b2Vec2> one(std::vector<b2Vec2>{{7, 8}}, true);
    EXPECT_EQ(one.spanCount, 1);
    expectNear(one.valueAt(0.3f), 7, 8);
}

TEST(CatmullRomSplineTest, ParametersOutsideTheRangeStayInsideThePoints) {
    const std::vector<b2Vec2> pts{{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}};
    for (bool closed : {false, true}) {
        const CatmullRomSpline<b2Vec2> s(pts, closed);
        // Converting NaN, infinity or an oversized float to an integer is undefined in C++, so the
        // segment index has to be limited before it is used to read points.
        for (float t : {-50.0f, -1.0f, -0.01f, 1.5f, 80.0f, INFINITY, -INFINITY, NAN}) {
            const b2Vec2 v = s.valueAt(t);
            const b2Vec2 d = s.derivativeAt(t);
            (void)v;
            (void)d;  // the read stays in range; the values are extrapolations
        }
    }
    // Slightly past the end extends the last segment.
    const CatmullRomSpline<b2Vec2> s(pts, false);
    // Two spans of 100 units start at x = 100, so 1.25 is 2.5 spans along: 100 + 250 = 350.
    expectNear(s.valueAt(1.25f), 350, 0, 0.1f);
}

TEST(ControlledSplineTest, PassesThroughTheAnchors) {
    // Q1, Q2 and Q5 are anchors on the curve; Q0, Q3, Q4 and Q6 are handles. The second piece
    // starts at Q2 again, so it adds only three points of its own.
    const std::vector<b2Vec2> q{{0, -30}, {0, 0}, {100, 0}, {100, -30}, {130, 20}, {200, 80}, {230, 80}};
    ControlledCatmullRomSpline<b2Vec2> s;
    s.set(q, false);
    ASSERT_EQ(s.pieces.size(), 2u);
    EXPECT_EQ(s.spanCount, 2);
    EXPECT_EQ(s.points.size(), q.size());
    expectNear(s.pieceValueAt(0.0f), 0, 0);     // Q1
    expectNear(s.pieceValueAt(0.5f), 100, 0);   // Q2
    expectNear(s.pieceValueAt(1.0f), 200, 80);  // Q5
    // The outer points lie ten handle lengths beyond the handles.
    expectNear(s.pieces[0].points[0], 0, -330);
    // Handle minus ten times (anchor minus handle): for Q3 and Q2 this gives x = 100 and y = -30 -
    // 300 = -330.
    expectNear(s.pieces[0].points[3], 100 - 10 * (100 - 100), -30 - 10 * (0 + 30));
    // Here the anchor is Q2 and the handle Q4, giving 130 + 300 = 430 and 20 + 200 = 220.
    expectNear(s.pieces[1].points[0], 130 - 10 * (100 - 130), 20 - 10 * (0 - 20));
    expectNear(s.pieces[1].points[1], 100, 0);
    expectNear(s.pieces[1].points[2], 200, 80);
    expectNear(s.pieces[1].points[3], 230 - 10 * (200 - 230), 80);
}

TEST(ControlledSplineTest, PieceCounts) {
    // The first piece takes four points and each further one three, so the count is (points - 1) /
    // 3 rounded down. Leftover points are ignored: 9 points still give 2 pieces.
    struct Case {
        int points, pieces;
    } cases[] = {{0, 0}, {1, 0}, {3, 0}, {4, 1}, {6, 1}, {7, 2}, {9, 2}, {10, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        std::vector<b2Vec2> q;
        for (int i = 0; i < c.points; ++i)
            q.emplace_back(static_cast<float>(i * 10), static_cast<float>(i % 2));
        ControlledCatmullRomSpline<b2Vec2> s;
        s.set(q, false);
        EXPECT_EQ(static_cast<int>(s.pieces.size()), c.pieces);
        EXPECT_EQ(s.spanCount, c.pieces);
        if (c.pieces == 0)
            expectNear(s.pieceValueAt(0.5f), 0, 0);
    }
    ControlledCatmullRomSpline<b2Vec2> four;
    // The outer two points are handles, so the curve runs from 10 to 50.
    four.set({{0, 0}, {10, 0}, {50, 0}, {60, 0}}, false);
    expectNear(four.pieceValueAt(0.0f), 10, 0);
    expectNear(four.pieceValueAt(1.0f), 50, 0);
}

// ---------------------------------------------------------------------------
// curve caches

TEST_F(CurveTest, SamplingRunsFromZeroToOne) {
    TCurveCache* c = GetCurveObject(db.curve(0, kLine));
    ASSERT_TRUE(c->IsValid());
    EXPECT_FALSE(c->controlled);
    ASSERT_GE(c->samples.size(), 2u);
    EXPECT_EQ(c->samples.front(), 0.0f);
    EXPECT_EQ(c->samples.back(), 1.0f);
    // 100 units long: samples ten units apart.
    EXPECT_GE(c->samples.size(), 11u);
    EXPECT_LE(c->samples.size(), 12u);
    EXPECT_NEAR(c->samples[1], 0.1f, 1e-5f);
    // The length is counted in whole samples, not measured, so 11 samples on this 100 unit curve
    // give 110.
    EXPECT_EQ(c->length, 10.0f * static_cast<float>(c->samples.size()));
    for (size_t i = 1; i < c->samples.size(); ++i)
        EXPECT_GT(c->samples[i], c->samples[i - 1]);
}

TEST_F(CurveTest, OpenStraightCurve) {
    TCurveCache* c = GetCurveObject(db.curve(0, kLine));
    expectNear(c->at(0.0f), 100, 0);
    EXPECT_NEAR(c->calcT(0.0f), 0.0f, 1e-6f);
    // With 11 samples the length is 110, so half of it is 55 units and x = 155. A twelfth sample
    // moves the result to 160, which the tolerance still allows.
    expectNear(c->at(0.5f), 155, 0, 6.0f);  // within about one sample of the middle
    expectNear(c->derivate(0.3f), 100, 0, 0.01f);
    EXPECT_NEAR(c->direction(0.3f), 0.0f, 1e-4f);
    // s = 1 lies a little past the last sample, up to one step beyond the end.
    const b2Vec2 end = c->at(1.0f);
    EXPECT_GE(end.x, 200.0f);
    EXPECT_LE(end.x, 220.0f);
}

TEST_F(CurveTest, DirectionFollowsTheCurve) {
    TCurveCache* down = GetCurveObject(db.curve(0, {{0, 0}, {0, 100}, {0, 200}, {0, 300}}));
    EXPECT_NEAR(down->direction(0.5f), kPi / 2, 1e-4f);
    TCurveCache* left = GetCurveObject(db.curve(0, {{300, 5}, {200, 5}, {100, 5}, {0, 5}}));
    // An arc tangent of (0, -x) is plus or minus pi depending on the sign of the zero, so only the
    // size is compared.
    EXPECT_NEAR(std::fabs(left->direction(0.5f)), kPi, 1e-4f);
}

TEST_F(CurveTest, InstalledArcTangentIsUsed) {
    TCurveCache* c = GetCurveObject(db.curve(0, {{0, 0}, {0, 100}, {0, 200}, {0, 300}}));
    // Static because the hook is a plain function pointer: the lambda must capture nothing, and
    // statics can be used without a capture.
    static float seenY, seenX;
    SetCurveAtan2([](float y, float x) {
        seenY = y;
        seenX = x;
        return 42.0f;
    });
    EXPECT_EQ(c->direction(0.5f), 42.0f);
    // The arguments arrive as y first, then x, in the order of std::atan2.
    EXPECT_NEAR(seenY, 100.0f, 0.01f);
    EXPECT_NEAR(seenX, 0.0f, 0.01f);
    // Swapping in the default hands back a non-null function while the replacement is installed,
    // and the next direction call uses the default again.
    EXPECT_NE(SetCurveAtan2(nullptr), nullptr);
    EXPECT_NEAR(c->direction(0.5f), kPi / 2, 1e-4f);
}

TEST_F(CurveTest, ClosedCurveReturnsToItsStart) {
    TCurveCache* c = GetCurveObject(db.curve(1, kSquare));
    ASSERT_TRUE(c->IsValid());
    EXPECT_EQ(c->spline->spanCount, 4);
    EXPECT_TRUE(c->spline->closed);
    expectNear(c->at(0.0f), 0, 0);
    expectNear(c->spline->valueAt(1.0f), 0, 0);
    const b2Vec2 end = c->at(1.0f);  // one sample step past the end at most
    EXPECT_LT(std::hypot(end.x, end.y), 15.0f);
    // The curve visits every corner on its way.
    float nearest[4] = {1e9f, 1e9f, 1e9f, 1e9f};
    // The outline is at least 400 units long, so 200 steps move a little over 2 units each, fine
    // enough to come within 5 of each corner.
    for (int i = 0; i <= 200; ++i) {
        const b2Vec2 p = c->at(static_cast<float>(i) / 200.0f);
        for (int k = 0; k < 4; ++k)
            nearest[k] = std::min(
                nearest[k], std::hypot(p.x - static_cast<float>(kSquare[k].x), p.y - static_cast<float>(kSquare[k].y)));
    }
    for (float d : nearest)
        EXPECT_LT(d, 5.0f);
}

TEST_F(CurveTest, ControlledCurvePassesThroughItsAnchors) {
    const std::vector<wxPoint> q{{0, -30}, {0, 0}, {100, 0}, {100, -30}, {130, 20}, {200, 80}, {230, 80}};
    TCurveCache* c = GetCurveObject(db.curve(2, q));
    ASSERT_TRUE(c->IsValid());
    EXPECT_TRUE(c->controlled);
    EXPECT_EQ(c->spline->spanCount, 2);
    expectNear(c->at(0.0f), 0, 0);
    EXPECT_EQ(c->samples.back(), 1.0f);
    // Somewhere along the way it passes Q2 and, at the end, Q5.
    float nearQ2 = 1e9f;
    for (int i = 0; i <= 400; ++i) {
        const b2Vec2 p = c->at(static_cast<float>(i) / 400.0f);
        nearQ2 = std::min(nearQ2, std::hypot(p.x - 100.0f, p.y));
    }
    EXPECT_LT(nearQ2, 3.0f);
    // The downcast is valid because type 2 builds a controlled spline; pieceValueAt is not
    // reachable through the base pointer.
    const auto* controlled = static_cast<const ControlledCatmullRomSpline<b2Vec2>*>(c->spline.get());
    expectNear(controlled->pieceValueAt(1.0f), 200, 80);
}

TEST_F(CurveTest, OtherTypesAreBuiltControlledButEvaluatedPlain) {
    const std::vector<wxPoint> q{{0, 0}, {10, 0}, {20, 0}, {30, 5}, {40, 0}, {50, 0}, {60, 0}};
    TCurveCache* c = GetCurveObject(db.curve(3, q));
    ASSERT_TRUE(c->IsValid());
    EXPECT_FALSE(c->controlled);
    EXPECT_EQ(c->spline->spanCount, 2);  // the piece count
    EXPECT_FALSE(c->spline->closed);
    // Plain evaluation over all points with two segments: from Q1 to Q3.
    expectNear(c->spline->valueAt(0.0f), 10, 0);
    // A plain open spline over seven points would have 4 spans and end at Q5. The span count of 2
    // comes from the pieces, so t = 1 already stops at Q3.
    expectNear(c->spline->valueAt(1.0f), 30, 5);
    expectNear(c->at(0.0f), 10, 0);
}

TEST_F(CurveTest, TooFewPointsGiveNeutralValues) {
    // The smallest valid counts are 4 points for type 0, 1 for type 1 and 4 for type 2. Negative
    // and unknown types appear here only with too few points.
    struct Case {
        int type;
        std::vector<wxPoint> points;
        bool valid;
    } cases[] = {
        {0, {}, false},
        {0, {{5, 5}}, false},
        {0, {{5, 5}, {6, 6}, {7, 7}}, false},
        {0, {{5, 5}, {6, 6}, {7, 7}, {9, 9}}, true},
        {1, {}, false},
        {1, {{5, 5}}, true},
        {2, {{5, 5}, {6, 6}, {7, 7}}, false},
        {2, {{5, 5}, {6, 6}, {7, 7}, {9, 9}}, true},
        {-4, {{5, 5}}, false},
        {9, {{5, 5}, {6, 6}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.points.size() << " points");
        TCurveCache* cache = GetCurveObject(db.curve(c.type, c.points));
        ASSERT_NE(cache, nullptr);
        EXPECT_EQ(cache->IsValid(), c.valid);
        // Valid caches leave the loop early; the checks below expect an empty sample list and
        // exact zeros.
        if (c.valid) {
            EXPECT_EQ(cache->samples.back(), 1.0f);
            continue;
        }
        EXPECT_TRUE(cache->samples.empty());
        EXPECT_EQ(cache->length, 0.0f);
        for (float s : {0.0f, 0.5f, 1.0f, -3.0f}) {
            EXPECT_EQ(cache->calcT(s), 0.0f);
            expectNear(cache->at(s), 0, 0, 0.0f);
            expectNear(cache->derivate(s), 0, 0, 0.0f);
            EXPECT_EQ(cache->direction(s), 0.0f);
        }
    }
    // A closed curve of one point stays on it.
    TCurveCache* one = GetCurveObject(db.curve(1, {{5, 7}}));
    expectNear(one->at(0.4f), 5, 7);
}

TEST_F(CurveTest, FractionsOutsideTheRangeStayFinite) {
    TCurveCache* open = GetCurveObject(db.curve(0, {{0, 0}, {100, 30}, {200, -20}, {300, 10}, {350, 90}}));
    TCurveCache* closed = GetCurveObject(db.curve(1, kSquare));
    TCurveCache* controlled = GetCurveObject(db.curve(2, {{0, -30}, {0, 0}, {100, 0}, {100, -30}}));
    for (TCurveCache* c : {open, closed, controlled}) {
        // Direction is checked as well as position, since a bad derivative could yield NaN even
        // where the point itself is finite.
        for (float s : {-100.0f, -1.0f, -0.05f, 1.05f, 2.0f, 1000.0f, NAN}) {
            SCOPED_TRACE(s);
            const b2Vec2 p = c->at(s);
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
            EXPECT_TRUE(std::isfinite(c->direction(s)));
        }
        const b2Vec2 inf = c->at(INFINITY);  // may be infinite, must not crash
        (void)inf;
    }
    // NaN reads as the start.
    expectNear(open->at(NAN), open->at(0.0f).x, open->at(0.0f).y);
}

TEST_F(CurveTest, HugeCoordinatesDoNotHang) {
    // Each coordinate fits a 32-bit int, but a side of 4000000000 units does not. At ten units per
    // sample one side alone would want 400 million samples, and floats near 2000000000 are 128
    // apart, so ten-unit moves are lost in rounding. The sample cap and the strictly rising
    // parameters are what guarantee an end.
    TCurveCache* c =
        GetCurveObject(db.curve(1, {{-2000000000, -2000000000}, {2000000000, -2000000000}, {2000000000, 2000000000}}));
    ASSERT_TRUE(c->IsValid());
    EXPECT_LE(c->samples.size(), TCurveCache::kMaxSamples);
    EXPECT_EQ(c->samples.back(), 1.0f);
    for (size_t i = 1; i < c->samples.size(); ++i)
        ASSERT_GT(c->samples[i], c->samples[i - 1]);
    EXPECT_EQ(c->length, 10.0f * static_cast<float>(c->samples.size()));
}

TEST_F(CurveTest, RepeatedPointsEndSampling) {
    // No movement at the start: the first step reaches the end at once.
    TCurveCache* c = GetCurveObject(db.curve(0, {{5, 5}, {5, 5}, {5, 5}, {5, 5}}));
    ASSERT_TRUE(c->IsValid());
    EXPECT_EQ(c->samples, (std::vector<float>{0.0f, 1.0f}));
    expectNear(c->at(0.5f), 5, 5);
}

// ---------------------------------------------------------------------------
// the cache of curve objects

TEST_F(CurveTest, SameObjectSameCache) {
    TBrnObjRef curve = db.curve(0, kLine);
    TCurveCache* a = GetCurveObject(curve);
    TCurveCache* b = GetCurveObject(curve);
    EXPECT_EQ(a, b);
    // Identity goes by object, not by content: equal points in another object get their own cache.
    EXPECT_NE(GetCurveObject(db.curve(0, kLine)), a);  // another object
}

TEST_F(CurveTest, EditedCurveIsRebuilt) {
    TBrnObjRef curve = db.curve(0, kLine);
    TCurveCache* cache = GetCurveObject(curve);
    expectNear(cache->at(0.0f), 100, 0);

    // After each edit GetCurveObject is called before the old pointer is read again; that call is
    // where callers can count on a rebuilt cache.
    curve.SetValue(TTCurve::CurvePoints, std::vector<wxPoint>{{0, 0}, {0, 50}, {0, 150}, {0, 300}});
    TCurveCache* again = GetCurveObject(curve);
    EXPECT_EQ(again, cache);  // the same place, rebuilt in it
    expectNear(again->at(0.0f), 0, 50);

    curve.SetValue(TTCurve::CurveType, 1);
    GetCurveObject(curve);
    EXPECT_TRUE(cache->spline->closed);
    EXPECT_EQ(cache->spline->spanCount, 4);
    // Closing the curve moves its start from the second point, (0, 50), to the first.
    expectNear(cache->at(0.0f), 0, 0);

    // Too few points now: neutral, and valid again once points return.
    curve.SetValue(TTCurve::CurveType, 0);
    curve.SetValue(TTCurve::CurvePoints, std::vector<wxPoint>{{1, 1}});
    EXPECT_FALSE(GetCurveObject(curve)->IsValid());
    curve.SetValue(TTCurve::CurvePoints, kLine);
    EXPECT_TRUE(GetCurveObject(curve)->IsValid());
    expectNear(cache->at(0.0f), 100, 0);
}

TEST_F(CurveTest, OtherDatabaseNeverSharesACache) {
    CurveDb second;
    TBrnObjRef mine = db.curve(0, kLine);
    TBrnObjRef theirs = second.curve(0, {{0, 0}, {0, 70}, {0, 170}, {0, 300}});
    // Without equal numbers the test would prove nothing, because a lookup by number alone would
    // tell the two curves apart.
    ASSERT_EQ(mine.GetId(), theirs.GetId());  // the same object number
    TCurveCache* a = GetCurveObject(mine);
    TCurveCache* b = GetCurveObject(theirs);
    EXPECT_NE(a, b);
    expectNear(a->at(0.0f), 100, 0);
    expectNear(b->at(0.0f), 0, 70);
    // Asked again after the other database's curve, to show that the second lookup did not
    // displace the first cache.
    EXPECT_EQ(GetCurveObject(mine), a);
    expectNear(a->at(0.0f), 100, 0);
}

TEST_F(CurveTest, NoCurveGivesTheNeutralCache) {
    TCurveCache* empty = GetCurveObject(TBrnObjRef());
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(empty->IsValid());
    expectNear(empty->at(0.5f), 0, 0, 0.0f);
    // A real object of another kind is turned away by its kind and gets the very same neutral
    // cache as an empty reference, so callers need no null check.
    TBrnObjRef point = db.CreateObject(ePoints, TBrnObjRef(), -1, false);
    TCurveCache* notCurve = GetCurveObject(point);
    EXPECT_EQ(notCurve, empty);
    EXPECT_FALSE(GetCurveObject(db.GetEmptyObject())->IsValid());
}

}  // namespace
