// Every way the planner gives on a table of hand-made and generated areas,
// compared line by line with the answers recorded in
// tests/fixtures/waysystem/recorded_ways.txt: planning may get faster, but
// no path, straight-walk decision, stick step or snapped position may change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/scene.h"
#include "player/way/waySystem.h"
#include "testutil/wayAreas.h"

namespace {

using Ring = std::vector<wxPoint>;

// One area to plan on. The name is more than a label: its length goes into the random seed in
// answers(), so renaming a case to a different length changes its queries.
struct AreaCase {
    std::string name;
    // Outlines and holes in one list, not marked as either. Their order decides the order of the
    // border points and of the random draws in probes().
    std::vector<Ring> rings;
    // Way points as a chain, linked in order; empty for none.
    std::vector<wxPoint> chain;
};

// The ring is left open: the edge from the last corner back to the first is implied, as in the
// other rings here.
Ring box(int x0, int y0, int x1, int y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// Gives 7 hand-made cases and 3 x 4 generated ones. Their order must stay as it is, because the
// recorded lines are matched by position.
std::vector<AreaCase> areas() {
    std::vector<AreaCase> out;
    const Ring comb = {{0, 0},    {200, 0},  {200, 20}, {110, 20}, {110, 100}, {90, 100}, {90, 20}, {70, 25},
                       {70, 100}, {50, 100}, {50, 25},  {30, 20},  {30, 100},  {10, 100}, {10, 20}, {0, 20}};
    const Ring u = {{0, 0}, {500, 0}, {500, 500}, {0, 500}, {0, 400}, {400, 400}, {400, 100}, {0, 100}};
    out.push_back({"pillar", {box(0, 0, 400, 400), box(150, 100, 250, 180)}, {}});
    out.push_back({"u", {u}, {}});
    out.push_back({"comb", {comb}, {}});
    // Same hole as in "pillar", but the rim has many more corners, which leads the planner to take
    // its corners from the triangles instead of the exact search.
    out.push_back({"dense pillar", {brntest::denseSquare(), box(150, 100, 250, 180)}, {}});
    // Two areas side by side; the second has a hole with an island in it,
    // which is not walkable.
    out.push_back({"islands",
                   {box(0, 0, 300, 300), box(400, 0, 800, 400), box(500, 100, 700, 300), box(560, 160, 640, 240)},
                   {}});
    // Corners on straight edges and a hole touching nothing but sharing
    // coordinates with the outline's corners.
    out.push_back({"collinear",
                   {{{0, 0}, {100, 0}, {200, 0}, {300, 0}, {300, 150}, {300, 300}, {150, 300}, {0, 300}, {0, 150}},
                    {{100, 100}, {200, 100}, {200, 200}, {100, 200}}},
                   {}});
    // The hole covers x 420 to 480 of the right leg, which spans 400 to 500. It cuts the straight
    // line between the last two way points at x 450 and leaves a gap of 20 on either side.
    out.push_back({"way points", {u, box(420, 200, 480, 260)}, {{100, 50}, {450, 50}, {450, 150}, {450, 450}}});
    for (unsigned seed = 1; seed <= 3; ++seed) {
        const struct {
            const char* name;
            int corners, grid, holeCorners;
            double centre, radius;
        } sizes[] = {{"small", 40, 1, 8, 500, 300},
                     {"medium", 200, 2, 12, 1500, 900},
                     {"large", 700, 3, 25, 5000, 3000},
                     {"huge", 2500, 5, 40, 20000, 12000}};
        for (const auto& s : sizes) {
            const brntest::WayArea a = brntest::makeWayArea(seed, s.corners, s.grid, s.holeCorners, s.centre, s.radius);
            AreaCase c{std::string(s.name) + " " + std::to_string(seed), {a.outline}, {}};
            c.rings.insert(c.rings.end(), a.holes.begin(), a.holes.end());
            out.push_back(std::move(c));
        }
    }
    return out;
}

// Points worth asking about: corners, points next to them, edge middles and
// free points around the area.
std::vector<wxPoint> probes(const std::vector<Ring>& rings, std::mt19937& rng) {
    std::vector<wxPoint> out;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const Ring& r : rings)
        for (size_t i = 0; i < r.size(); ++i) {
            const wxPoint& p = r[i];
            const wxPoint& q = r[(i + 1) % r.size()];
            if (first || p.x < minX)
                minX = p.x;
            if (first || p.y < minY)
                minY = p.y;
            if (first || p.x > maxX)
                maxX = p.x;
            if (first || p.y > maxY)
                maxY = p.y;
            first = false;
            // Keeps about one corner in four, and each kept corner yields three points. The draw
            // is made for skipped corners too, so adding or moving a corner shifts the draws that
            // follow.
            if (rng() % 4 != 0)
                continue;
            out.push_back(p);
            // y is drawn before x: the recorded answers were made so (the
            // order in which GCC evaluates two arguments).
            const int dy = static_cast<int>(rng() % 5) - 2;
            // Offsets run from -2 to 2. The cast comes before the subtraction because an unsigned
            // remainder of 0 or 1 would wrap around.
            const int dx = static_cast<int>(rng() % 5) - 2;
            out.emplace_back(p.x + dx, p.y + dy);
            // Integer division can put the middle slightly off a slanted edge: (90,20) to (70,25)
            // gives (80,22), not (80,22.5).
            out.emplace_back((p.x + q.x) / 2, (p.y + q.y) / 2);
        }
    // The added 1 keeps both extents positive, so the remainders below never divide by zero.
    const int w = maxX - minX + 1, h = maxY - minY + 1;
    for (int k = 0; k < 60; ++k) {
        // Reaches about a twentieth beyond the area on each side. For y from 0 to 400, h is 401
        // and the result lies between -20 and 420, so some queries start or end outside.
        const int y = minY - h / 20 + static_cast<int>(rng() % static_cast<unsigned>(h + h / 10));
        const int x = minX - w / 20 + static_cast<int>(rng() % static_cast<unsigned>(w + w / 10));
        out.emplace_back(x, y);
    }
    return out;
}

// An empty list writes nothing, so a failed query shows as a bare colon in its line.
void put(std::ostringstream& s, const std::vector<wxPoint>& points) {
    for (const wxPoint& p : points)
        s << ' ' << p.x << ',' << p.y;
}

// One line per query: the way planned, the stick step, the position check
// and the corner path from the triangles' channel.
std::vector<std::string> answers() {
    std::vector<std::string> lines;
    const int level = wxLog::loglevel;
    // The level is global to the test program, so it is put back after the loop for the tests that
    // run later.
    wxLog::loglevel = -1;
    for (const AreaCase& area : areas()) {
        TBrennacGame db;
        TBrnObjRef scene = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
        TBrnObjRef ways = db.CreateObject(eWaySystems, scene, TTScene::SceneWaySystems, false);
        std::vector<wxPoint> border;
        for (const Ring& r : area.rings) {
            // A separator pair stands between rings, not before the first one. The pairs count
            // towards border.size() and so towards the seed.
            if (!border.empty())
                border.emplace_back(kPolygonSeparator, kPolygonSeparator);
            border.insert(border.end(), r.begin(), r.end());
        }
        ways.SetValue(TTWaySystem::WaySystemBorder, border);
        std::vector<TBrnObjRef> chain;
        for (const wxPoint& p : area.chain) {
            chain.push_back(db.CreateObject(ePoints, ways, TTWaySystem::WaySystemPoints, false));
            chain.back().SetValue(TTPoint::PointPosition, p);
            chain.back().SetValue(TTPoint::PointSize, -1);
            // Links are set in both directions, so a route can run along the chain either way.
            if (chain.size() > 1) {
                chain[chain.size() - 2].SetLink(TTPoint::PointRelations, chain.back(), false);
                chain.back().SetLink(TTPoint::PointRelations, chain[chain.size() - 2], false);
            }
        }
        TGWaySystem system;
        // Comes after the border, points and links are in place. The one system then serves the
        // area's 80 queries.
        system.SetWaySystem(ways);
        // For "pillar" this is 6 * 7919 + 9 = 47523, the 9 being two rings of four and one
        // separator. The standard fixes the output of mt19937, and plain remainders avoid the
        // library's distributions, whose results differ between implementations.
        std::mt19937 rng(static_cast<unsigned>(area.name.size() * 7919 + border.size()));
        const std::vector<wxPoint> points = probes(area.rings, rng);
        // The header also records the triangle count, so a changed triangulation fails even where
        // the ways stay the same.
        lines.push_back("# " + area.name + " " + std::to_string(system.GetTriangles().size()));
        for (int q = 0; q < 80; ++q) {
            const wxPoint a = points[rng() % points.size()];
            const wxPoint b = points[rng() % points.size()];
            // Draws a number just when there is a chain; an extra draw in the other areas would
            // change their later queries.
            const TBrnObjRef target = chain.empty() ? TBrnObjRef() : chain[rng() % chain.size()];
            std::ostringstream s;
            // The getters report the way planned earlier in this same expression, which relies on
            // C++17 evaluating the operands of << from left to right.
            s << a.x << ',' << a.y << ' ' << b.x << ',' << b.y << " |W" << system.CalculateWay(target, a, b) << ' '
              << system.GetPathIndex() << ' ' << system.IsWalkingToWayPoint() << ' ' << system.GetDestination().x << ','
              << system.GetDestination().y << ':';
            put(s, system.GetPath());
            // Replaces the path of CalculateWay, which therefore has to be written out first.
            s << " |T" << system.CalculateWayTriangles(a, b) << ':';
            put(s, system.GetPath());
            const wxPoint checked = system.CheckPosition(a);
            s << " |C " << checked.x << ',' << checked.y;
            std::vector<wxPoint> corners;
            // The limit of 0 makes the search use the triangles even for outlines with few
            // corners. The corners are written in a separate statement, once the call has filled
            // them.
            s << " |S"
              << shortestPath(a, b, system.GetBorders(), corners, &system.GetTriangles(), &system.GetNeighbours(), 0)
              << ':';
            put(s, corners);
            lines.push_back(s.str());
        }
    }
    wxLog::loglevel = level;
    return lines;
}

std::string recordPath() {
    // Without the variable the path is relative, so the test must then be started from the source
    // root.
    const char* root = std::getenv("BRN_TEST_SOURCE_DIR");
    return std::string(root ? root : ".") + "/tests/fixtures/waysystem/recorded_ways.txt";
}

TEST(WayRecorded, AnswersMatchTheRecordedOnes) {
    std::ifstream in(recordPath());
    ASSERT_TRUE(in) << recordPath();
    std::vector<std::string> recorded;
    for (std::string line; std::getline(in, line);)
        recorded.push_back(line);
    const std::vector<std::string> now = answers();
    // Stops here on a different count, which keeps recorded[i] below within range.
    ASSERT_EQ(now.size(), recorded.size());
    // Ten differences are reported at most, since one change in planning can alter hundreds of
    // lines.
    int shown = 0;
    std::string area;
    for (size_t i = 0; i < now.size() && shown < 10; ++i) {
        // Remembers the latest header, so that a failure names the area its query belongs to.
        if (recorded[i].rfind("# ", 0) == 0)
            area = recorded[i];
        if (now[i] != recorded[i]) {
            ADD_FAILURE() << area << "\n  recorded: " << recorded[i] << "\n  now:      " << now[i];
            ++shown;
        }
    }
}

}  // namespace
