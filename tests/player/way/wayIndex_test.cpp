// The area index must answer exactly like the plain scans over every edge
// and triangle it replaces, on generated areas and on the awkward cases:
// points on corners and edges, lines along edges or equal to one, polygons
// of one or two points, and polygons that overlap.
#include "player/way/wayIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/scene.h"
#include "player/way/waySystem.h"
#include "testutil/wayAreas.h"

namespace {

using Ring = std::vector<wxPoint>;

// The polygons with their triangulation, as the way system builds them:
// the first ring is the outline, the others its holes; rings that cross each
// other are left untriangulated.
struct Area {
    TPolygonList polygons;
    std::unique_ptr<brntest::WayTriangulation> triangulation;
    std::vector<brntri::Triangle*> triangles;

    explicit Area(const std::vector<Ring>& rings, bool triangulate = true) {
        for (const Ring& r : rings)
            polygons.push_back(r);
        if (!triangulate || rings.empty() || rings[0].size() < 3)
            return;
        triangulation =
            std::make_unique<brntest::WayTriangulation>(rings[0], std::vector<Ring>(rings.begin() + 1, rings.end()));
        if (triangulation->ok)
            triangles = triangulation->cdt->GetTriangles();
    }
};

Ring box(int x0, int y0, int x1, int y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

std::vector<std::pair<std::string, std::vector<Ring>>> cases() {
    std::vector<std::pair<std::string, std::vector<Ring>>> out = {
        {"pillar", {box(0, 0, 400, 400), box(150, 100, 250, 180)}},
        {"collinear corners",
         {{{0, 0}, {100, 0}, {200, 0}, {300, 0}, {300, 150}, {300, 300}, {150, 300}, {0, 300}, {0, 150}},
          {{100, 100}, {200, 100}, {200, 200}, {100, 200}}}},
        {"island in a hole", {box(0, 0, 400, 400), box(100, 100, 300, 300), box(150, 150, 250, 250)}},
        {"short polygons", {box(0, 0, 400, 400), {{50, 50}}, {{60, 60}, {90, 60}}, {{70, 20}, {70, 380}}}},
        {"overlapping", {box(0, 0, 100, 100), box(50, 50, 150, 150)}},
        {"repeated point", {{{0, 0}, {100, 0}, {100, 0}, {100, 100}, {0, 100}}}},
        {"thin box", {box(0, 0, 1000, 1)}},
    };
    // A sun of long thin rays: its edges and triangles cross many cells of
    // a fine grid.
    Ring sun;
    for (int k = 0; k < 6000; ++k) {
        const double angle = k * M_PI / 3000, r = k % 2 ? 20000 : 20;
        sun.emplace_back(30000 + static_cast<int>(std::lround(r * std::cos(angle))),
                         30000 + static_cast<int>(std::lround(r * std::sin(angle))));
    }
    out.emplace_back("sun", std::vector<Ring>{sun});
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const brntest::WayArea a =
            brntest::makeWayArea(seed, 300 * static_cast<int>(seed), static_cast<int>(seed), 20, 3000, 2000);
        std::vector<Ring> rings = {a.outline};
        rings.insert(rings.end(), a.holes.begin(), a.holes.end());
        out.emplace_back("generated " + std::to_string(seed), rings);
    }
    return out;
}

// Points on and next to corners and edges, and free points in and around
// the area.
std::vector<wxPoint> probes(const std::vector<Ring>& rings, std::mt19937& rng) {
    std::vector<wxPoint> out = {{-20000, -20000}, {5000000, 3}};
    size_t corners = 0;
    for (const Ring& r : rings)
        corners += r.size();
    const size_t stride = corners / 800 + 1;
    for (const Ring& r : rings)
        for (size_t i = 0; i < r.size(); i += stride) {
            const wxPoint& p = r[i];
            const wxPoint& q = r[(i + 1) % r.size()];
            out.push_back(p);
            out.emplace_back(p.x + 1, p.y);
            out.emplace_back(p.x, p.y - 1);
            out.emplace_back((p.x + q.x) / 2, (p.y + q.y) / 2);
        }
    const size_t fixed = out.size();
    for (size_t k = 0; k < fixed; ++k)
        out.emplace_back(out[k].x + static_cast<int>(rng() % 41) - 20, out[k].y + static_cast<int>(rng() % 41) - 20);
    return out;
}

TEST(WayAreaIndex, AnswersEqualThePlainScans) {
    for (const auto& [name, rings] : cases()) {
        SCOPED_TRACE(name);
        const Area area(rings, name != "overlapping");
        std::vector<std::array<int, 3>> noNeighbours(area.triangles.size(), {-1, -1, -1});
        TWayAreaIndex index;
        index.SetPolygons(area.polygons);
        index.SetTriangles(area.triangles, noNeighbours);
        std::mt19937 rng(static_cast<unsigned>(name.size()));
        const std::vector<wxPoint> points = probes(rings, rng);

        for (size_t n = 0; n < area.polygons.size(); ++n) {
            std::vector<int> holders;
            for (size_t m = 0; m < area.polygons.size(); ++m)
                if (m != n && !area.polygons[n]->empty() &&
                    PointInPolygon(area.polygons[n]->front().x, area.polygons[n]->front().y, *area.polygons[m]))
                    holders.push_back(static_cast<int>(m));
            EXPECT_EQ(index.Containers(n), holders) << "polygon " << n;
        }
        int mismatches = 0;
        for (const wxPoint& p : points) {
            if (index.Inside(p.x, p.y) != PointInPolygonList(p.x, p.y, area.polygons))
                ADD_FAILURE() << "inside " << p.x << "," << p.y << (++mismatches, "");
            int first = -1, near = -1;
            for (size_t t = 0; t < area.triangles.size() && first < 0; ++t)
                if (PointInTriangle(*area.triangles[t], p))
                    first = static_cast<int>(t);
            for (size_t t = 0; t < area.triangles.size() && near < 0; ++t)
                if (PointInTriangleTolerant(*area.triangles[t], p))
                    near = static_cast<int>(t);
            EXPECT_EQ(index.TriangleAt(p), first) << p.x << "," << p.y;
            EXPECT_EQ(index.TriangleNear(p), near) << p.x << "," << p.y;
        }
        // Lines between probes, every edge both ways round, and lines from a
        // point to itself.
        std::vector<std::pair<wxPoint, wxPoint>> lines;
        for (int k = 0; k < 3000; ++k)
            lines.emplace_back(points[rng() % points.size()], points[rng() % points.size()]);
        for (const Ring& r : rings)
            for (size_t i = 0; i < r.size(); i += r.size() / 400 + 1) {
                lines.emplace_back(r[i], r[(i + 1) % r.size()]);
                lines.emplace_back(r[(i + 1) % r.size()], r[i]);
                lines.emplace_back(r[i], r[i]);
            }
        for (const auto& [a, b] : lines) {
            if (index.LineInside(a, b) != LineInPolygonSet(a.x, a.y, b.x, b.y, area.polygons) && ++mismatches < 10)
                ADD_FAILURE() << "line " << a.x << "," << a.y << " - " << b.x << "," << b.y;
            if (index.Cuts(a, b) != LineCuts(a, b, area.polygons) && ++mismatches < 10)
                ADD_FAILURE() << "cut " << a.x << "," << a.y << " - " << b.x << "," << b.y;
        }
    }
}

// Neighbours across shared edges as a map of open edges finds them: an edge
// met again closes with the side that opened it.
std::vector<std::array<int, 3>> neighboursByMap(const std::vector<brntri::Triangle*>& triangles) {
    std::vector<std::array<int, 3>> out(triangles.size(), {-1, -1, -1});
    std::map<std::pair<const brntri::Point*, const brntri::Point*>, std::pair<int, int>> open;
    for (size_t t = 0; t < triangles.size(); ++t)
        for (int i = 0; i < 3; ++i) {
            const brntri::Point* a = triangles[t]->GetPoint((i + 1) % 3);
            const brntri::Point* b = triangles[t]->GetPoint((i + 2) % 3);
            const auto key = std::less<const brntri::Point*>()(a, b) ? std::make_pair(a, b) : std::make_pair(b, a);
            const auto found = open.find(key);
            if (found == open.end()) {
                open.emplace(key, std::make_pair(static_cast<int>(t), i));
            } else {
                out[t][static_cast<size_t>(i)] = found->second.first;
                out[static_cast<size_t>(found->second.first)][static_cast<size_t>(found->second.second)] =
                    static_cast<int>(t);
                open.erase(found);
            }
        }
    return out;
}

// Everything the index answers about its triangles and edges, asked in the
// given order: the way-search crossings first, or the point and line
// queries first.
struct IndexAnswers {
    std::vector<int> places, byPlace, at, near;
    std::vector<std::vector<int>> nearLists;
    std::vector<std::array<double, 15>> crossings;
    std::vector<bool> lines;
    bool operator==(const IndexAnswers&) const = default;
};

IndexAnswers answers(const TWayAreaIndex& index, const std::vector<wxPoint>& points,
                     const std::vector<std::pair<wxPoint, wxPoint>>& lines, bool crossingsFirst) {
    IndexAnswers out;
    auto crossings = [&] {
        for (const TWayAreaIndex::Crossing& c : index.Crossings()) {
            std::array<double, 15> row{};
            for (int i = 0; i < 3; ++i) {
                row[static_cast<size_t>(i)] = c.next[i];
                row[static_cast<size_t>(3 + i)] = c.back[i];
                row[static_cast<size_t>(6 + i)] = c.midX[i];
                row[static_cast<size_t>(9 + i)] = c.midY[i];
                row[static_cast<size_t>(12 + i)] = c.across[i];
            }
            out.crossings.push_back(row);
        }
        for (size_t t = 0; t < index.Crossings().size(); ++t) {
            out.places.push_back(index.PlaceOf(static_cast<int>(t)));
            out.byPlace.push_back(index.TriangleAtPlace(static_cast<int>(t)));
        }
    };
    auto queries = [&] {
        for (const wxPoint& p : points) {
            out.at.push_back(index.TriangleAt(p));
            out.near.push_back(index.TriangleNear(p));
            out.nearLists.emplace_back(index.NearBegin(p), index.NearEnd(p));
        }
        for (const auto& [a, b] : lines)
            out.lines.push_back(index.LineInside(a, b));
    };
    if (crossingsFirst) {
        crossings();
        queries();
    } else {
        queries();
        crossings();
    }
    return out;
}

// The crossings and the triangle grid are made when first asked for. Asked
// for in either order, and on an index that answered for another area
// before, they give the same answers; the cases include areas left
// untriangulated, short and repeated corners, a neighbour list that does not
// match the triangles, and no triangles at all.
TEST(WayAreaIndex, PartsMadeOnFirstUseAnswerAlikeInAnyOrder) {
    auto all = cases();
    all.emplace_back("no triangles", std::vector<Ring>{});
    const Area other(all.front().second);
    for (const auto& [name, rings] : all) {
        const bool triangulate = name != "overlapping";
        const Area area(rings, triangulate);
        for (const bool matching : {true, false}) {
            SCOPED_TRACE(name + (matching ? "" : ", neighbour list too short"));
            std::vector<std::array<int, 3>> neighbours = neighboursByMap(area.triangles);
            if (!matching) {
                if (neighbours.empty())
                    continue;
                neighbours.pop_back();
            }
            std::mt19937 rng(static_cast<unsigned>(name.size()));
            const std::vector<wxPoint> points = probes(rings.empty() ? std::vector<Ring>{box(0, 0, 9, 9)} : rings, rng);
            std::vector<std::pair<wxPoint, wxPoint>> lines;
            for (int k = 0; k < 300; ++k)
                lines.emplace_back(points[rng() % points.size()], points[rng() % points.size()]);
            for (const Ring& r : rings)
                for (size_t i = 0; i < r.size(); i += r.size() / 50 + 1)
                    lines.emplace_back(r[i], r[(i + 1) % r.size()]);

            TWayAreaIndex first, second, reused;
            for (TWayAreaIndex* index : {&first, &second}) {
                index->SetPolygons(area.polygons);
                index->SetTriangles(area.triangles, neighbours);
            }
            // The reused index answered everything for another area first.
            reused.SetPolygons(other.polygons);
            reused.SetTriangles(other.triangles, neighboursByMap(other.triangles));
            answers(reused, points, lines, true);
            reused.SetPolygons(area.polygons);
            reused.SetTriangles(area.triangles, neighbours);

            const IndexAnswers a = answers(first, points, lines, true);
            EXPECT_TRUE(a == answers(second, points, lines, false));
            EXPECT_TRUE(a == answers(reused, points, lines, false));
            EXPECT_EQ(a.crossings.size(), matching ? area.triangles.size() : 0u);
        }
    }
}

// The way system pairs the triangles across their shared edges as the map
// of open edges does.
TEST(WaySystem, NeighboursAreThoseAMapOfOpenEdgesFinds) {
    const int level = wxLog::loglevel;
    wxLog::loglevel = -1;
    TBrennacGame db;
    TBrnObjRef scene = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    for (unsigned seed : {3u, 8u, 11u}) {
        SCOPED_TRACE(seed);
        const brntest::WayArea a =
            brntest::makeWayArea(seed, 400 * static_cast<int>(seed), static_cast<int>(seed) % 4, 20, 3000, 2000);
        TBrnObjRef ways = db.CreateObject(eWaySystems, scene, TTScene::SceneWaySystems, false);
        // Two areas side by side: their triangles share no points.
        std::vector<wxPoint> border = a.BorderPoints();
        border.emplace_back(kPolygonSeparator, kPolygonSeparator);
        for (const wxPoint& p : a.outline)
            border.emplace_back(p.x + 20000, p.y);
        ways.SetValue(TTWaySystem::WaySystemBorder, border);
        TGWaySystem system;
        ASSERT_TRUE(system.SetWaySystem(ways));
        ASSERT_FALSE(system.GetTriangles().empty());
        EXPECT_EQ(system.GetNeighbours(), neighboursByMap(system.GetTriangles()));
    }
    wxLog::loglevel = level;
}

TEST(WayAreaIndex, LineEqualToAnEdgeIsDecidedByTheFirstEdgeThatSpeaks) {
    // The line (50,50)-(150,50) is an edge of the second box and crosses the
    // first box's right edge: whichever polygon comes first decides.
    const struct {
        std::vector<Ring> rings;
        bool inside;
    } table[] = {
        {{box(0, 0, 100, 100), box(50, 50, 150, 150)}, false},
        {{box(50, 50, 150, 150), box(0, 0, 100, 100)}, true},
    };
    for (const auto& c : table) {
        const Area area(c.rings, false);
        TWayAreaIndex index;
        index.SetPolygons(area.polygons);
        EXPECT_EQ(LineInPolygonSet(50, 50, 150, 50, area.polygons), c.inside);
        EXPECT_EQ(index.LineInside({50, 50}, {150, 50}), c.inside);
    }
}

TEST(WayAreaIndex, EmptyAreaHoldsNothing) {
    TWayAreaIndex index;
    index.SetPolygons(TPolygonList());
    index.SetTriangles({}, {});
    EXPECT_FALSE(index.Inside(0, 0));
    EXPECT_FALSE(index.LineInside({0, 0}, {10, 10}));
    EXPECT_FALSE(index.LineInside({3, 3}, {3, 3}));
    EXPECT_FALSE(index.Cuts({0, 0}, {10, 10}));
    EXPECT_EQ(index.TriangleAt({0, 0}), -1);
    EXPECT_EQ(index.TriangleNear({0, 0}), -1);
    EXPECT_TRUE(index.InwardCorners().empty());
}

// A way system given a new area answers like one built on it from the start;
// an empty border keeps the old triangles (and what they answer) but walks
// nowhere.
TEST(WayAreaIndex, NewAreaReplacesEveryAnswer) {
    const int level = wxLog::loglevel;
    wxLog::loglevel = -1;
    TBrennacGame db;
    TBrnObjRef scene = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef first = db.CreateObject(eWaySystems, scene, TTScene::SceneWaySystems, false);
    TBrnObjRef second = db.CreateObject(eWaySystems, scene, TTScene::SceneWaySystems, false);
    const brntest::WayArea a = brntest::makeWayArea(5, 600, 2, 20, 3000, 2000);
    const brntest::WayArea b = brntest::makeWayArea(6, 900, 3, 20, 3200, 2000);
    first.SetValue(TTWaySystem::WaySystemBorder, a.BorderPoints());
    second.SetValue(TTWaySystem::WaySystemBorder, b.BorderPoints());
    TGWaySystem reused, fresh;
    reused.SetWaySystem(first);
    fresh.SetWaySystem(second);
    std::mt19937 rng(3);
    auto point = [&] { return wxPoint(1000 + static_cast<int>(rng() % 4400), 1000 + static_cast<int>(rng() % 4400)); };
    std::vector<std::pair<wxPoint, wxPoint>> queries;
    for (int k = 0; k < 200; ++k)
        queries.emplace_back(point(), point());
    // Plan on the first area so that everything it keeps is in use.
    for (const auto& [p, q] : queries)
        reused.CalculateWay(TBrnObjRef(), p, q);
    reused.SetWaySystem(second);
    int planned = 0;
    for (const auto& [p, q] : queries) {
        const bool ok = reused.CalculateWay(TBrnObjRef(), p, q);
        ASSERT_EQ(ok, fresh.CalculateWay(TBrnObjRef(), p, q)) << p.x << "," << p.y << " " << q.x << "," << q.y;
        EXPECT_EQ(reused.GetPath(), fresh.GetPath());
        planned += ok && reused.GetPath().size() > 1;
        EXPECT_EQ(reused.CheckPosition(p), fresh.CheckPosition(p));
        EXPECT_EQ(reused.CalculateWayTriangles(p, q), fresh.CalculateWayTriangles(p, q));
        EXPECT_EQ(reused.GetPath(), fresh.GetPath());
    }
    EXPECT_GT(planned, 10) << "ways around holes";

    std::vector<wxPoint> checked;
    for (const auto& [p, q] : queries)
        checked.push_back(reused.CheckPosition(p + wxPoint(0, 3)));
    second.SetValue(TTWaySystem::WaySystemBorder, std::vector<wxPoint>{});
    EXPECT_FALSE(reused.SetWaySystem(second));
    for (size_t k = 0; k < queries.size(); ++k) {
        EXPECT_FALSE(reused.CalculateWay(TBrnObjRef(), queries[k].first, queries[k].second));
        EXPECT_EQ(reused.CheckPosition(queries[k].first + wxPoint(0, 3)), checked[k]);
    }
    wxLog::loglevel = level;
}

}  // namespace

namespace {

// Which rectangles hold the point, by testing every one.
std::vector<size_t> rectsHolding(const std::vector<TRectIndex::Rect>& rects, int x, int y) {
    std::vector<size_t> out;
    for (size_t i = 0; i < rects.size(); ++i) {
        const TRectIndex::Rect& r = rects[i];
        if (x >= r.left && y >= r.top && x < r.right && y < r.bottom)
            out.push_back(i);
    }
    return out;
}

}  // namespace

// The cells must find exactly the rectangles a scan over all of them finds,
// in order: on their corners and edges, beyond the grid, for empty and
// inverted rectangles, for rectangles at the ends of the int range, and for
// many small ones that make a fine grid. The box around the point lies in
// the rectangles that hold it and meets no other.
TEST(RectIndex, FindsWhatTheScanFinds) {
    using R = TRectIndex::Rect;
    constexpr int kMin = INT32_MIN, kMax = INT32_MAX;
    std::vector<std::pair<std::string, std::vector<R>>> sets = {
        {"none", {}},
        {"one", {{10, 20, 110, 70}}},
        {"overlapping", {{0, 0, 100, 100}, {50, 50, 150, 150}, {0, 0, 100, 100}}},
        {"empty and inverted", {{5, 5, 5, 50}, {5, 5, 50, 5}, {60, 60, 10, 10}, {0, 0, 30, 30}}},
        {"one pixel", {{7, 9, 8, 10}}},
        {"int range", {{kMin, kMin, kMax, kMax}, {kMax - 2, 0, kMax, 3}, {kMin, -5, kMin + 2, 5}}},
        {"thin and long", {{0, 0, 1, 100000}, {0, 0, 100000, 1}, {500, 500, 700, 700}}},
    };
    std::vector<R> grid;
    for (int i = 0; i < 400; ++i)
        grid.push_back({(i % 20) * 50, (i / 20) * 50, (i % 20) * 50 + 60, (i / 20) * 50 + 35});
    sets.emplace_back("fine grid", grid);
    std::mt19937 rng(5);
    for (const auto& [name, rects] : sets) {
        TRectIndex index;
        index.Set(rects);
        std::vector<wxPoint> points = {{kMin, kMin}, {kMax, kMax}, {kMin, kMax}, {0, 0}, {-1, -1}};
        for (const R& r : rects)
            for (int dx : {-1, 0, 1})
                for (int dy : {-1, 0, 1})
                    for (const auto& [x, y] :
                         {std::pair{r.left, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.right, r.top}})
                        points.emplace_back(static_cast<int>(std::clamp<int64_t>(int64_t{x} + dx, kMin, kMax)),
                                            static_cast<int>(std::clamp<int64_t>(int64_t{y} + dy, kMin, kMax)));
        std::uniform_int_distribution<int> near(-200, 1200);
        for (int k = 0; k < 2000; ++k)
            points.emplace_back(near(rng), near(rng));
        for (const wxPoint& p : points) {
            std::vector<size_t> found;
            index.ForEachAt(p.x, p.y, [&](size_t i) { found.push_back(i); });
            EXPECT_EQ(found, rectsHolding(rects, p.x, p.y)) << name << " at " << p.x << "," << p.y;
            // The box around the point: the same rectangles hold it, and
            // it lies inside each of them and meets no other.
            R box{1, 2, 3, 4};
            std::vector<int> holders = {99};
            index.BoxAt(p.x, p.y, box, holders);
            EXPECT_EQ(std::vector<size_t>(holders.begin(), holders.end()), found)
                << name << " at " << p.x << "," << p.y;
            EXPECT_TRUE(p.x >= box.left && p.y >= box.top && (p.x < box.right || p.x == kMax) &&
                        (p.y < box.bottom || p.y == kMax))
                << name << " at " << p.x << "," << p.y;
            for (size_t i = 0; i < rects.size(); ++i) {
                const R& r = rects[i];
                if (r.right <= r.left || r.bottom <= r.top)
                    continue;
                if (std::find(found.begin(), found.end(), i) != found.end())
                    EXPECT_TRUE(box.left >= r.left && box.top >= r.top && box.right <= r.right &&
                                box.bottom <= r.bottom)
                        << name << " at " << p.x << "," << p.y << ": not all in " << i;
                else
                    EXPECT_TRUE(box.right <= r.left || r.right <= box.left || box.bottom <= r.top ||
                                r.bottom <= box.top)
                        << name << " at " << p.x << "," << p.y << ": meets " << i;
            }
        }
    }
}
