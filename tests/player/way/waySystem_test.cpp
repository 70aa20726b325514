#include "player/way/waySystem.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/scene.h"
#include "testutil/capturedlog.h"
#include "player/way/wayGeometry.h"
#include "testutil/wayAreas.h"

namespace {

using Polygon = std::vector<wxPoint>;

// A scene with one way system built from polygons and way points.
class WayFixture : public testing::Test {
protected:
    void SetUp() override {
        m_level = wxLog::loglevel;
        scene = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
        scene.SetName(TCharHolder(wxString(L"Harbour")));
        waySystem = db.CreateObject(eWaySystems, scene, TTScene::SceneWaySystems, false);
        waySystem.SetName(TCharHolder(wxString(L"Quay")));
    }
    void TearDown() override { wxLog::loglevel = m_level; }

    void border(const std::vector<Polygon>& polygons) {
        std::vector<wxPoint> points;
        for (const Polygon& p : polygons) {
            if (!points.empty())
                points.emplace_back(kPolygonSeparator, kPolygonSeparator);
            points.insert(points.end(), p.begin(), p.end());
        }
        waySystem.SetValue(TTWaySystem::WaySystemBorder, points);
    }

    TBrnObjRef wayPoint(int x, int y, int size = -1) {
        TBrnObjRef p = db.CreateObject(ePoints, waySystem, TTWaySystem::WaySystemPoints, false);
        p.SetValue(TTPoint::PointPosition, wxPoint(x, y));
        p.SetValue(TTPoint::PointSize, size);
        return p;
    }

    static void link(TBrnObjRef& a, TBrnObjRef& b) {
        a.SetLink(TTPoint::PointRelations, b, false);
        b.SetLink(TTPoint::PointRelations, a, false);
    }

    bool build() {
        const bool ok = ways.SetWaySystem(waySystem);
        ways.SetNoLines(0);
        return ok;
    }

    // Walks the planned way in small steps; returns where the walker stood
    // at each path point and at the end.
    std::vector<wxPoint> walk(wxPoint from, float step = 7.0f) {
        wxRealPoint pos(static_cast<float>(from.x), static_cast<float>(from.y));
        std::vector<wxPoint> stops;
        int direction = -1;
        for (int frame = 0; frame < 10000; ++frame) {
            const int before = ways.GetPathIndex();
            const bool arrived = ways.GetNextPosition(pos, &direction, step);
            const wxPoint here(static_cast<int>(pos.x), static_cast<int>(pos.y));
            if (arrived) {
                stops.push_back(here);
                return stops;
            }
            // Standing exactly on a path point that is not the last one.
            if (ways.GetPathIndex() == before && before >= 0 && before < static_cast<int>(ways.GetPath().size()) &&
                here == ways.GetPath()[static_cast<size_t>(before)] && (stops.empty() || stops.back() != here))
                stops.push_back(here);
        }
        ADD_FAILURE() << "the walk never arrived";
        return stops;
    }

    TBrennacGame db;
    TBrnObjRef scene;
    TBrnObjRef waySystem;
    TGWaySystem ways;
    int m_level = 0;
};

const Polygon kSquare = {{0, 0}, {400, 0}, {400, 400}, {0, 400}};
// A U-shaped corridor: the top arm, the right leg, the bottom arm.
const Polygon kU = {{0, 0}, {500, 0}, {500, 500}, {0, 500}, {0, 400}, {400, 400}, {400, 100}, {0, 100}};

TEST_F(WayFixture, StraightWayInsideASquareAndFailureOutside) {
    border({kSquare});
    ASSERT_TRUE(build());
    EXPECT_FALSE(ways.GetTriangles().empty());
    ASSERT_TRUE(ways.CalculateWay(TBrnObjRef(), {50, 50}, {350, 300}));
    EXPECT_EQ(ways.GetPath(), (std::vector<wxPoint>{{350, 300}}));
    EXPECT_EQ(ways.GetDestination(), wxPoint(350, 300));
    EXPECT_FALSE(ways.IsWalkingToWayPoint());
    EXPECT_EQ(walk({50, 50}).back(), wxPoint(350, 300));

    // Outside the area: no way, nothing to walk.
    EXPECT_FALSE(ways.CalculateWay(TBrnObjRef(), {50, 50}, {450, 300}));
    EXPECT_TRUE(ways.GetPath().empty());
    EXPECT_EQ(ways.GetPathIndex(), -1);
    wxRealPoint pos(50, 50);
    EXPECT_FALSE(ways.GetNextPosition(pos, nullptr, 5.0f));
    EXPECT_EQ(pos.x, 50.0f);
}

TEST_F(WayFixture, WalkAroundAPillarThroughItsNearerCorners) {
    const Polygon pillar = {{150, 100}, {250, 100}, {250, 180}, {150, 180}};
    // The same scene with a plain rim (exact corner search) and a densely
    // sampled one (corners from the triangles).
    for (const Polygon& outline : {kSquare, brntest::denseSquare()}) {
        SCOPED_TRACE(outline.size());
        border({outline, pillar});
        ASSERT_TRUE(build());
        EXPECT_FALSE(PointInPolygonList(200, 150, ways.GetBorders()));
        EXPECT_FALSE(LineInPolygonSet(100, 150, 300, 150, ways.GetBorders()));
        ASSERT_TRUE(ways.CalculateWay(TBrnObjRef(), {100, 150}, {300, 150}));
        EXPECT_EQ(ways.GetPath(), (std::vector<wxPoint>{{150, 180}, {250, 180}}));
        EXPECT_EQ(ways.GetDestination(), wxPoint(300, 150));
        EXPECT_EQ(walk({100, 150}), (std::vector<wxPoint>{{150, 180}, {250, 180}, {300, 150}}));
        // Into the pillar: no way.
        EXPECT_FALSE(ways.CalculateWay(TBrnObjRef(), {100, 150}, {200, 150}));
    }
}

TEST_F(WayFixture, CornersFromTheTrianglesMatchTheExactSearch) {
    // Ways with only one way around (a comb, a U), searched both ways.
    const Polygon comb = {{0, 0},    {200, 0},  {200, 20}, {110, 20}, {110, 100}, {90, 100}, {90, 20}, {70, 25},
                          {70, 100}, {50, 100}, {50, 25},  {30, 20},  {30, 100},  {10, 100}, {10, 20}, {0, 20}};
    const struct {
        Polygon outline;
        wxPoint from, to;
        std::vector<wxPoint> corners;
    } cases[] = {
        {comb, {20, 90}, {100, 90}, {{30, 20}, {90, 20}}},
        {comb, {100, 95}, {20, 50}, {{90, 20}, {30, 20}}},
        {kU, {50, 50}, {100, 450}, {{400, 100}, {400, 400}}},
    };
    for (const auto& c : cases) {
        border({c.outline});
        ASSERT_TRUE(build());
        for (size_t limit : {size_t{1000}, size_t{0}}) {
            std::vector<wxPoint> corners;
            ASSERT_TRUE(shortestPath(c.from, c.to, ways.GetBorders(), corners, &ways.GetTriangles(),
                                     &ways.GetNeighbours(), limit))
                << "limit " << limit << " from " << c.from.x << "," << c.from.y;
            EXPECT_EQ(corners, c.corners) << "limit " << limit << " from " << c.from.x << "," << c.from.y;
        }
    }
}

TEST_F(WayFixture, WayFromToothToToothOfAComb) {
    // A bar with three teeth hanging down; the middle one joins the bar a
    // little lower so that no corner lies on the straight line between the
    // outer teeth's corners.
    const Polygon comb = {{0, 0},    {200, 0},  {200, 20}, {110, 20}, {110, 100}, {90, 100}, {90, 20}, {70, 25},
                          {70, 100}, {50, 100}, {50, 25},  {30, 20},  {30, 100},  {10, 100}, {10, 20}, {0, 20}};
    border({comb});
    ASSERT_TRUE(build());
    ASSERT_TRUE(ways.CalculateWay(TBrnObjRef(), {20, 90}, {100, 90}));
    EXPECT_EQ(ways.GetPath(), (std::vector<wxPoint>{{30, 20}, {90, 20}}));
    EXPECT_EQ(walk({20, 90}).back(), wxPoint(100, 90));
}

TEST_F(WayFixture, WayPointChainIsShortenedAtBothEnds) {
    border({kU});
    TBrnObjRef a = wayPoint(100, 50), b = wayPoint(450, 50), c = wayPoint(450, 450);
    link(a, b);
    link(b, c);
    ASSERT_TRUE(build());
    TBList visible;
    EXPECT_EQ(ways.GetAllPointsNextTo({50, 50}, visible), a);
    EXPECT_EQ(visible.size(), 2u);

    // Only C sees the destination: B, C, then the destination itself.
    ASSERT_TRUE(ways.CalculateWay(c, {50, 50}, {100, 450}));
    EXPECT_EQ(ways.GetPath(), (std::vector<wxPoint>{{450, 50}, {450, 450}}));
    EXPECT_FALSE(ways.IsWalkingToWayPoint());
    EXPECT_EQ(walk({50, 50}), (std::vector<wxPoint>{{450, 50}, {450, 450}, {100, 450}}));

    // A destination of (-1, y): the way ends at the target way point.
    ASSERT_TRUE(ways.CalculateWay(c, {50, 50}, {-1, 300}));
    EXPECT_TRUE(ways.IsWalkingToWayPoint());
    EXPECT_EQ(walk({50, 50}).back(), wxPoint(450, 450));

    // A destination that no route point sees: the walk stops at C.
    ASSERT_TRUE(ways.CalculateWay(c, {50, 50}, {50, 150}));
    EXPECT_TRUE(ways.IsWalkingToWayPoint());
    EXPECT_EQ(ways.GetDestination(), wxPoint(450, 450));
    EXPECT_EQ(walk({50, 50}).back(), wxPoint(450, 450));
}

TEST_F(WayFixture, RouteSearchKeepsTheShorterRouteEvenWhenTriedLater) {
    // A wall hides every way point but A from the start. From A, B lies
    // nearer to the target D and is tried first, but the way over C is
    // shorter.
    border({{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}, {{200, 100}, {220, 100}, {220, 900}, {200, 900}}});
    TBrnObjRef a = wayPoint(100, 950), b = wayPoint(700, 600), c = wayPoint(350, 950), d = wayPoint(600, 500);
    link(a, b);
    link(b, d);
    link(a, c);
    link(c, d);
    ASSERT_TRUE(build());
    ASSERT_TRUE(ways.CalculateWay(d, {100, 500}, {-1, -1}));
    EXPECT_EQ(ways.GetPath(), (std::vector<wxPoint>{{100, 950}, {350, 950}, {600, 500}}));

    // Without a link to the target there is no route.
    TBrnObjRef lonely = wayPoint(900, 100);
    ASSERT_TRUE(build());
    EXPECT_FALSE(ways.CalculateWay(lonely, {100, 500}, {900, 100}));
    EXPECT_TRUE(ways.GetPath().empty());
}

TEST_F(WayFixture, LongWayPointChainIsFollowedToItsEnd) {
    border({kSquare});
    std::vector<TBrnObjRef> chain;
    for (int k = 0; k < 3000; ++k) {
        chain.push_back(wayPoint(1 + k % 398, 1 + (k / 398) % 398));
        if (k > 0)
            link(chain[static_cast<size_t>(k) - 1], chain.back());
    }
    ways.SetWaySystem(waySystem);
    // Every way point is visible, so the route shrinks to its last point.
    ASSERT_TRUE(ways.CalculateWay(chain.back(), {1, 1}, {-1, -1}));
    ASSERT_FALSE(ways.GetPath().empty());
    EXPECT_EQ(ways.GetPath().back(), chain.back().GetPoint(TTPoint::PointPosition));
}

TEST_F(WayFixture, RejectedPolygonLogsOneErrorAndTheRestWorks) {
    wxLog::loglevel = 3;
    const Polygon broken = {{600, 0}, {700, 0}, {700, 100}, {700, 0}, {600, 100}};
    border({kSquare, broken});
    std::string text;
    {
        CapturedLog log;
        EXPECT_TRUE(build());
        text = log.Text();
    }
    const std::string line =
        "waysystem " + std::to_string(waySystem.GetId().nr) +
        " Quay on scene Harbour is not regular and cannot be triangulated: repeated point (700, 0)";
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find("waysystem"), text.rfind("waysystem")) << "one line only";
    EXPECT_FALSE(ways.GetTriangles().empty());
    EXPECT_EQ(ways.CheckPosition({403, 200}), wxPoint(400, 200));
    EXPECT_TRUE(ways.CalculateWay(TBrnObjRef(), {10, 10}, {300, 300}));
}

TEST_F(WayFixture, FewerThanThreeBorderPointsAndAnEmptyBorderKeepTheOldTriangles) {
    border({kSquare});
    ASSERT_TRUE(build());
    const size_t before = ways.GetTriangles().size();
    waySystem.SetValue(TTWaySystem::WaySystemBorder, std::vector<wxPoint>{});
    EXPECT_FALSE(build());
    EXPECT_EQ(ways.GetTriangles().size(), before);
    border({{{0, 0}, {10, 10}}});
    wxLog::loglevel = -1;
    EXPECT_FALSE(build());
    EXPECT_TRUE(ways.GetTriangles().empty());
}

TEST_F(WayFixture, CheckPositionSnapsOnlyWithinTenPixels) {
    border({kSquare});
    ASSERT_TRUE(build());
    EXPECT_EQ(ways.CheckPosition({200, 200}), wxPoint(200, 200));
    EXPECT_EQ(ways.CheckPosition({403, 200}), wxPoint(400, 200));
    EXPECT_EQ(ways.CheckPosition({200, -3}), wxPoint(200, 0));
    EXPECT_EQ(ways.CheckPosition({420, 200}), wxPoint(420, 200));
}

TEST_F(WayFixture, StickWalkingSlidesAlongAWallTowardsItsFirstCorner) {
    border({kSquare});
    ASSERT_TRUE(build());
    // Inside: the point itself.
    ASSERT_TRUE(ways.CalculateWayTriangles({200, 200}, {210, 230}));
    EXPECT_EQ(ways.GetPath(), (std::vector<wxPoint>{{210, 230}}));
    // Just outside but within tolerance of the start triangle: still fine.
    ASSERT_TRUE(ways.CalculateWayTriangles({200, 402}, {200, 380}));
    EXPECT_EQ(ways.GetDestination(), wxPoint(200, 380));

    // Down and right into the bottom wall, whose edge runs from (400, 400)
    // to (0, 400): the walker slides right, 2 pixels above the wall.
    ASSERT_TRUE(ways.CalculateWayTriangles({200, 390}, {230, 420}));
    ASSERT_EQ(ways.GetPath().size(), 1u);
    const wxPoint target = ways.GetPath()[0];
    EXPECT_EQ(target.y, 398);
    EXPECT_EQ(target.x, 241);
    EXPECT_FALSE(drawPoints.empty());
    wxRealPoint pos(200, 390);
    int direction = -1;
    bool arrived = false;
    for (int k = 0; k < 100 && !arrived; ++k)
        arrived = ways.GetNextPosition(pos, &direction, 5.0f);
    EXPECT_TRUE(arrived);
    EXPECT_EQ(wxPoint(static_cast<int>(pos.x), static_cast<int>(pos.y)), target);

    // Down and left: the only crossing lies to the right, too far from the
    // wanted direction; the character only turns.
    EXPECT_FALSE(ways.CalculateWayTriangles({200, 390}, {170, 420}));
    EXPECT_EQ(ways.GetPathIndex(), -1);
    // Start far outside: nothing.
    EXPECT_FALSE(ways.CalculateWayTriangles({200, 600}, {200, 650}));
}

TEST_F(WayFixture, StraightDestinationStopsExactlyWithoutOvershoot) {
    border({kSquare});
    ASSERT_TRUE(build());
    ways.SetDestination({100, 100});
    wxRealPoint pos(90, 100);
    int direction = -1;
    EXPECT_TRUE(ways.GetNextPosition(pos, &direction, 50.0f));
    EXPECT_EQ(pos.x, 100.0f);
    EXPECT_EQ(pos.y, 100.0f);
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(ways.GetDirectionToNextDestination({100, 200}), 90);

    // The direction is reported when a leg starts, not on every step.
    ways.SetDestination({100, 300});
    int reported = -1;
    EXPECT_FALSE(ways.GetNextPosition(pos, &reported, 10.0f));
    EXPECT_EQ(reported, 270);
    reported = -1;
    EXPECT_FALSE(ways.GetNextPosition(pos, &reported, 10.0f));
    EXPECT_EQ(reported, -1);
    EXPECT_FLOAT_EQ(pos.y, 120.0f);
}

TEST_F(WayFixture, SizesFollowTheWayPoints) {
    border({kSquare});
    wayPoint(10, 10);
    ASSERT_TRUE(build());
    EXPECT_EQ(ways.GetCalculatedSize({10, 300}), 100.0f);
    wayPoint(10, 100, 50);
    wayPoint(10, 300, 100);
    ASSERT_TRUE(build());
    EXPECT_FLOAT_EQ(ways.GetCalculatedSize({10, 200}), 75.0f);
    EXPECT_EQ(ways.GetPointNextTo({12, 95}).GetPoint(TTPoint::PointPosition), wxPoint(10, 100));
}

TEST(WayGeometry, AngularDistance) {
    const struct {
        int a, b, expected;
    } cases[] = {{10, 350, 20},   {350, 10, 20}, {0, 180, 180}, {90, 90, 0},
                 {-170, 170, 20}, {400, 0, 40},  {45, -45, 90}};
    for (const auto& c : cases)
        EXPECT_EQ(angleDist(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(WayGeometry, SegmentsMeetWithEndsIncluded) {
    EXPECT_TRUE(lineLineIntersection({0, 0}, {10, 10}, {0, 10}, {10, 0}));
    EXPECT_TRUE(lineLineIntersection({0, 0}, {10, 0}, {10, 0}, {10, 10}));  // touching an end
    EXPECT_FALSE(lineLineIntersection({0, 0}, {10, 0}, {0, 1}, {10, 1}));   // parallel
    EXPECT_FALSE(lineLineIntersection({0, 0}, {10, 0}, {11, -5}, {11, 5}));
}

TEST(WayGeometry, PointsOnSegmentsAndCircles) {
    const brntri::Point a(0, 0), b(10, 0);
    EXPECT_FLOAT_EQ(LinePointDistance(a, b, brntri::Point(5, 4)), 4.0f);
    EXPECT_FLOAT_EQ(LinePointDistance(a, b, brntri::Point(13, 4)), 5.0f);
    EXPECT_FLOAT_EQ(LinePointDistance(a, a, brntri::Point(3, 4)), 5.0f);
    EXPECT_EQ(LinePointPoint(a, b, brntri::Point(5, 4)), wxPoint(5, -3));
    EXPECT_EQ(LinePointPoint(a, b, brntri::Point(-5, 4)), wxPoint(0, 0));
    TVec2 u, w;
    ASSERT_TRUE(circleLineSegmentIntersection({-10, 0}, {10, 0}, {0, 0}, 5, u, w));
    EXPECT_FLOAT_EQ(u.x, -5.0f);  // both on the segment: the one nearer its start
    EXPECT_FLOAT_EQ(w.x, -5.0f);
    EXPECT_FALSE(circleLineSegmentIntersection({-10, 9}, {10, 9}, {0, 0}, 5, u, w));
    EXPECT_FALSE(circleLineSegmentIntersection({3, 3}, {3, 3}, {0, 0}, 5, u, w));
}

TEST(WayGeometry, WalkingSoundVolumeStaysInTheSoundRange) {
    const struct {
        int size, volume;
    } cases[] = {{100, 0}, {150, 0}, {50, -6}, {10, -20}, {1, -40}, {0, -100}, {-20, -100}};
    for (const auto& c : cases)
        EXPECT_EQ(WalkingSoundVolume(c.size), c.volume) << c.size;
}

TEST(WayGeometry, TolerantTriangleTestAndZeroAreaTriangles) {
    brntri::Point a(0, 0), b(100, 0), c(0, 100);
    const brntri::Triangle t(&a, &b, &c);
    EXPECT_TRUE(PointInTriangleTolerant(t, {50, -10}));
    EXPECT_FALSE(PointInTriangle(t, {50, -10}));
    EXPECT_FALSE(PointInTriangleTolerant(t, {50, -30}));
    brntri::Point d(50, 0);
    const brntri::Triangle flat(&a, &b, &d);
    EXPECT_FALSE(PointInTriangleTolerant(flat, {50, 0}));
    const wxRealPoint nearest = closesPointOnTriangle(t, {50, -10});
    EXPECT_FLOAT_EQ(nearest.x, 50.0f);
    EXPECT_FLOAT_EQ(nearest.y, 0.0f);
}

}  // namespace
