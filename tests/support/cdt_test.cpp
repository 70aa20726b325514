#include "support/cdt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using brntri::CDT;
using brntri::Point;
using Ring = std::vector<std::pair<int64_t, int64_t>>;

// Polygons as whole-numbered rings, turned into owned points for the
// triangulation.
struct Input {
    Ring outline;
    std::vector<Ring> holes;
    // Holes that lie inside another hole: they leave no mark on the area.
    std::vector<bool> nested;

    std::vector<std::vector<std::unique_ptr<Point>>> storage;

    std::vector<Point*> points(const Ring& ring) {
        storage.emplace_back();
        std::vector<Point*> out;
        for (const auto& [x, y] : ring) {
            storage.back().push_back(std::make_unique<Point>(static_cast<double>(x), static_cast<double>(y)));
            out.push_back(storage.back().back().get());
        }
        return out;
    }
};

int64_t doubledArea(const Ring& ring) {
    int64_t a = 0;
    for (size_t k = 0; k < ring.size(); ++k) {
        const auto& p = ring[k];
        const auto& q = ring[(k + 1) % ring.size()];
        a += p.first * q.second - q.first * p.second;
    }
    return a;
}

int64_t orient(const Point& a, const Point& b, const Point& c) {
    return static_cast<int64_t>((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x));
}

// Sign of d against the circle through a, b, c taken counter-clockwise.
int inCircle(const Point& a, const Point& b, const Point& c, const Point& d) {
    using i128 = __int128;
    const i128 adx = static_cast<int64_t>(a.x - d.x), ady = static_cast<int64_t>(a.y - d.y);
    const i128 bdx = static_cast<int64_t>(b.x - d.x), bdy = static_cast<int64_t>(b.y - d.y);
    const i128 cdx = static_cast<int64_t>(c.x - d.x), cdy = static_cast<int64_t>(c.y - d.y);
    const i128 det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) -
                     (bdx * bdx + bdy * bdy) * (adx * cdy - cdx * ady) +
                     (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return det > 0 ? 1 : (det < 0 ? -1 : 0);
}

struct Outcome {
    bool ok = false;
    std::string error;
    std::vector<std::vector<const Point*>> triangles;  // each turned counter-clockwise
};

Outcome triangulate(Input& in) {
    CDT cdt(in.points(in.outline));
    for (const Ring& hole : in.holes)
        cdt.AddHole(in.points(hole));
    Outcome out;
    out.ok = cdt.Triangulate();
    out.error = cdt.GetError();
    for (brntri::Triangle* t : cdt.GetTriangles()) {
        std::vector<const Point*> v = {t->GetPoint(0), t->GetPoint(1), t->GetPoint(2)};
        if (orient(*v[0], *v[1], *v[2]) < 0)
            std::swap(v[1], v[2]);
        out.triangles.push_back(v);
    }
    return out;
}

// Checks everything a correct result promises; returns the first fault.
std::string verify(Input& in, const Outcome& out) {
    if (!out.ok)
        return "rejected: " + out.error;
    std::set<const Point*> inputs;
    for (const auto& ring : in.storage)
        for (const auto& p : ring)
            inputs.insert(p.get());
    // Edges that bound the area: the outline and the holes not inside a hole.
    std::set<std::pair<const Point*, const Point*>> boundary;
    auto addRing = [&](size_t index) {
        const auto& ring = in.storage[index];
        for (size_t k = 0; k < ring.size(); ++k) {
            const Point* a = ring[k].get();
            const Point* b = ring[(k + 1) % ring.size()].get();
            boundary.insert(a < b ? std::make_pair(a, b) : std::make_pair(b, a));
        }
    };
    addRing(0);
    int64_t expected = std::llabs(doubledArea(in.outline));
    for (size_t h = 0; h < in.holes.size(); ++h)
        if (!in.nested[h]) {
            addRing(h + 1);
            expected -= std::llabs(doubledArea(in.holes[h]));
        }
    int64_t sum = 0;
    std::map<std::pair<const Point*, const Point*>, std::pair<int, const Point*>> directed;
    for (const auto& t : out.triangles) {
        for (const Point* p : t)
            if (!inputs.count(p))
                return "a triangle uses a point that is not an input vertex";
        const int64_t a = orient(*t[0], *t[1], *t[2]);
        if (a <= 0)
            return "a triangle has no area";
        sum += a;
        for (int k = 0; k < 3; ++k) {
            auto& slot = directed[{t[k], t[(k + 1) % 3]}];
            if (++slot.first > 1)
                return "two triangles share an edge in the same direction (overlap)";
            slot.second = t[(k + 2) % 3];
        }
    }
    if (sum != expected)
        return "area " + std::to_string(sum) + " instead of " + std::to_string(expected);
    for (const auto& [edge, info] : directed) {
        const auto back = directed.find({edge.second, edge.first});
        const auto key = edge.first < edge.second ? edge : std::make_pair(edge.second, edge.first);
        if (back == directed.end()) {
            if (!boundary.count(key))
                return "an open edge that is not a polygon edge";
            continue;
        }
        if (boundary.count(key))
            return "a polygon edge inside the area";
        // Delaunay: the far vertex across the edge is not inside the circle.
        const Point* third = info.second;
        if (inCircle(*edge.first, *edge.second, *third, *back->second.second) > 0)
            return "an edge that is not Delaunay";
    }
    for (const auto& key : boundary) {
        if (!directed.count(key) && !directed.count({key.second, key.first}))
            return "a polygon edge missing from the triangles";
    }
    return "";
}

// A star-shaped ring around (cx, cy) with radii in [rMin, rMax]; the angle
// steps keep the disc of radius rMin / 2 inside it.
Ring star(std::mt19937& rng, double cx, double cy, double rMin, double rMax, int count, bool clockwise) {
    std::uniform_real_distribution<double> jitter(-0.4, 0.4), radius(rMin, rMax);
    Ring ring;
    for (int k = 0; k < count; ++k) {
        const double angle = (k + jitter(rng)) * 2.0 * M_PI / count;
        const double r = radius(rng);
        std::pair<int64_t, int64_t> p{std::llround(cx + r * std::cos(angle)), std::llround(cy + r * std::sin(angle))};
        if (!ring.empty() && ring.back() == p)
            continue;
        ring.push_back(p);
    }
    if (clockwise)
        std::reverse(ring.begin(), ring.end());
    return ring;
}

bool simple(const Ring& ring) {
    // Star rings built from rounded points can still touch themselves when
    // the radius is tiny; such samples are skipped.
    const size_t n = ring.size();
    if (n < 3)
        return false;
    auto cross = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    std::set<std::pair<int64_t, int64_t>> seen(ring.begin(), ring.end());
    if (seen.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const auto a = ring[i], b = ring[(i + 1) % n], c = ring[j], d = ring[(j + 1) % n];
            const bool adjacent = (i + 1) % n == j || (j + 1) % n == i;
            const int64_t d1 = cross(a, b, c), d2 = cross(a, b, d), d3 = cross(c, d, a), d4 = cross(c, d, b);
            if (adjacent) {
                // Adjacent edges fold back onto each other only when collinear and overlapping.
                const auto shared = (i + 1) % n == j ? b : a;
                const auto x = (i + 1) % n == j ? a : b;
                const auto y = (i + 1) % n == j ? d : c;
                if (cross(shared, x, y) == 0 && (x.first - shared.first) * (y.first - shared.first) +
                                                        (x.second - shared.second) * (y.second - shared.second) >
                                                    0)
                    return false;
                continue;
            }
            if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
                return false;
            auto onSeg = [&](auto p, auto q, auto r) {
                return cross(p, q, r) == 0 && std::min(p.first, q.first) <= r.first &&
                       r.first <= std::max(p.first, q.first) && std::min(p.second, q.second) <= r.second &&
                       r.second <= std::max(p.second, q.second);
            };
            if (onSeg(a, b, c) || onSeg(a, b, d) || onSeg(c, d, a) || onSeg(c, d, b))
                return false;
        }
    return true;
}

// A random valid polygon with holes: a star outline, holes in separate
// cells of a grid inside its inner disc, now and then an island in a hole.
// Holes have at least 6 corners so that the island's disc stays inside.
Input randomInput(std::mt19937& rng, double scale) {
    std::uniform_int_distribution<int> coin(0, 1), count(8, 40), holeCount(0, 3), holeVerts(6, 9), islandVerts(3, 9);
    Input in;
    const double rMin = 100.0 * scale, rMax = 180.0 * scale;
    do {
        in.outline = star(rng, 0, 0, rMin, rMax, count(rng), coin(rng));
    } while (!simple(in.outline));
    const int cells = holeCount(rng);  // cells per side
    const double box = rMin * 0.7;     // the square [-box/2, box/2]² stays inside the inner disc
    for (int cxI = 0; cxI < cells; ++cxI)
        for (int cyI = 0; cyI < cells; ++cyI) {
            if (coin(rng) == 0)
                continue;
            const double cell = box / cells;
            const double cx = -box / 2 + (cxI + 0.5) * cell, cy = -box / 2 + (cyI + 0.5) * cell;
            const double r = cell * 0.4;
            if (r < 4)
                continue;  // rounding would squash it
            Ring hole = star(rng, cx, cy, r * 0.6, r, holeVerts(rng), coin(rng));
            if (!simple(hole))
                continue;
            in.holes.push_back(hole);
            in.nested.push_back(false);
            if (coin(rng) && r * 0.2 > 3) {
                Ring island = star(rng, cx, cy, r * 0.1, r * 0.2, islandVerts(rng), coin(rng));
                if (simple(island)) {
                    in.holes.push_back(island);
                    in.nested.push_back(true);
                }
            }
        }
    return in;
}

TEST(ConstrainedTriangulation, RandomPolygonsWithHolesAreTriangulatedExactly) {
    std::mt19937 rng(2901);
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        // Small scales give many collinear and cocircular points.
        const double scale = round % 3 == 0 ? 0.1 : (round % 3 == 1 ? 1.0 : 50.0);
        Input in = randomInput(rng, scale);
        const Outcome out = triangulate(in);
        const std::string fault = verify(in, out);
        ASSERT_EQ(fault, "") << "round " << round;
        ++checked;
    }
    EXPECT_EQ(checked, 3000);
}

TEST(ConstrainedTriangulation, GridOfCollinearAndCocircularPoints) {
    // A square with every whole point on its rim and a square hole: all four
    // points of many cells are cocircular.
    Input in;
    for (int x = 0; x < 10; ++x)
        in.outline.push_back({x, 0});
    for (int y = 0; y < 10; ++y)
        in.outline.push_back({10, y});
    for (int x = 10; x > 0; --x)
        in.outline.push_back({x, 10});
    for (int y = 10; y > 0; --y)
        in.outline.push_back({0, y});
    in.holes.push_back({{4, 4}, {4, 6}, {6, 6}, {6, 4}});
    in.nested.push_back(false);
    const Outcome out = triangulate(in);
    EXPECT_EQ(verify(in, out), "");
}

// Far out, where the circle test's products no longer fit a double: cells
// of a coarse grid whose four corners are exactly cocircular, and corners
// of a large circle moved by one, so that many tests lie within rounding of
// zero. Every edge must still be Delaunay by the exact test.
TEST(ConstrainedTriangulation, NearlyCocircularPointsFarOutAreDecidedExactly) {
    const int64_t far = static_cast<int64_t>(brntri::kMaxCoordinate) - 8;
    struct Case {
        const char* what;
        Input in;
    };
    std::vector<Case> cases;
    {
        // Rim of a square of 8 x 8 cells of 2^20, ending at the largest coordinate.
        Input in;
        const int64_t step = int64_t{1} << 20, x0 = far - 8 * step, y0 = far - 8 * step;
        for (int k = 0; k < 8; ++k)
            in.outline.push_back({x0 + k * step, y0});
        for (int k = 0; k < 8; ++k)
            in.outline.push_back({x0 + 8 * step, y0 + k * step});
        for (int k = 8; k > 0; --k)
            in.outline.push_back({x0 + k * step, y0 + 8 * step});
        for (int k = 8; k > 0; --k)
            in.outline.push_back({x0, y0 + k * step});
        in.holes.push_back({{x0 + 3 * step, y0 + 3 * step},
                            {x0 + 3 * step, y0 + 5 * step},
                            {x0 + 5 * step, y0 + 5 * step},
                            {x0 + 5 * step, y0 + 3 * step}});
        in.nested.push_back(false);
        cases.push_back({"grid far out", std::move(in)});
    }
    for (int wobble : {0, 1}) {
        // Corners of a circle of radius 2^23 around the middle of the range,
        // every other one pushed out by the wobble.
        Input in;
        const double centre = far / 2.0, radius = static_cast<double>(int64_t{1} << 23);
        for (int k = 0; k < 400; ++k) {
            const double angle = 2 * M_PI * k / 400;
            const double r = radius + (k % 2 ? wobble : 0);
            in.outline.push_back({static_cast<int64_t>(std::lround(centre + r * std::cos(angle))),
                                  static_cast<int64_t>(std::lround(centre + r * std::sin(angle)))});
        }
        cases.push_back({wobble ? "circle with a wobble" : "circle", std::move(in)});
    }
    for (Case& c : cases) {
        const Outcome out = triangulate(c.in);
        EXPECT_TRUE(out.ok) << c.what << ": " << out.error;
        EXPECT_EQ(verify(c.in, out), "") << c.what;
    }
}

TEST(ConstrainedTriangulation, CombOfNarrowTeeth) {
    Input in;
    in.outline.push_back({0, 0});
    for (int k = 0; k < 20; ++k) {
        in.outline.push_back({k * 10 + 2, 0});
        in.outline.push_back({k * 10 + 2, -100});
        in.outline.push_back({k * 10 + 8, -100});
        in.outline.push_back({k * 10 + 8, 0});
    }
    in.outline.push_back({200, 0});
    in.outline.push_back({200, 20});
    in.outline.push_back({0, 20});
    const Outcome out = triangulate(in);
    EXPECT_EQ(verify(in, out), "");
}

struct BadCase {
    const char* name;
    Ring outline;
    std::vector<Ring> holes;
    const char* message;  // a part of the expected message
};

TEST(ConstrainedTriangulation, InvalidInputIsRejectedWithAReason) {
    const Ring square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    const BadCase cases[] = {
        {"repeated point", {{0, 0}, {100, 0}, {100, 100}, {100, 0}, {0, 100}}, {}, "repeated point (100, 0)"},
        {"self-crossing outline", {{0, 0}, {100, 100}, {100, 0}, {0, 100}}, {}, "crosses"},
        {"two points", {{0, 0}, {100, 0}}, {}, "fewer than 3"},
        {"collinear outline", {{0, 0}, {50, 0}, {100, 0}}, {}, "lies on the edge"},
        {"hole crossing the outline", square, {{{50, 50}, {150, 50}, {150, 60}, {50, 60}}}, "crosses"},
        {"holes crossing each other",
         square,
         {{{10, 10}, {60, 10}, {60, 20}, {10, 20}}, {{30, 5}, {40, 5}, {40, 30}, {30, 30}}},
         "crosses"},
        {"hole sharing a corner with the outline",
         square,
         {{{100, 100}, {90, 80}, {80, 90}}},
         "repeated point (100, 100)"},
        {"hole vertex on an outline edge", square, {{{50, 100}, {40, 90}, {60, 90}}}, "lies on the edge"},
        {"hole outside", square, {{{200, 200}, {210, 200}, {210, 210}}}, "outside the outline"},
        // The first hole borders the area; the second does not.
        {"hole outside beside one inside",
         square,
         {{{10, 10}, {20, 10}, {20, 20}}, {{200, 200}, {210, 200}, {210, 210}}},
         "outside the outline"},
        {"holes sharing a corner",
         square,
         {{{10, 10}, {20, 10}, {20, 20}}, {{20, 20}, {30, 20}, {30, 30}}},
         "repeated point (20, 20)"},
        {"hole with two points", square, {{{10, 10}, {20, 20}}}, "fewer than 3"},
        {"no points", {}, {}, "fewer than 3"},
    };
    for (const BadCase& c : cases) {
        Input in;
        in.outline = c.outline;
        in.holes = c.holes;
        const Outcome out = triangulate(in);
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_NE(out.error.find(c.message), std::string::npos) << c.name << ": " << out.error;
        EXPECT_TRUE(out.triangles.empty()) << c.name;
    }
}

TEST(ConstrainedTriangulation, PointsThatAreNotWholeOrTooLargeAreRejected) {
    for (const Point bad : {Point(0.5, 0.0), Point(0.0, 3.0e7), Point(NAN, 1.0), Point(-INFINITY, 0.0)}) {
        Point a(0, 0), b(100, 0), c = bad, d(0, 100);
        CDT cdt({&a, &b, &c, &d});
        EXPECT_FALSE(cdt.Triangulate());
        EXPECT_NE(cdt.GetError().find("not a whole point"), std::string::npos) << cdt.GetError();
    }
    CDT withNull({nullptr, nullptr, nullptr});
    EXPECT_FALSE(withNull.Triangulate());
}

TEST(ConstrainedTriangulation, IslandInsideAHoleIsLeftOut) {
    Input in;
    in.outline = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    in.holes = {{{20, 20}, {80, 20}, {80, 80}, {20, 80}}, {{40, 40}, {60, 40}, {60, 60}, {40, 60}}};
    in.nested = {false, true};
    const Outcome out = triangulate(in);
    EXPECT_EQ(verify(in, out), "");
}

}  // namespace
