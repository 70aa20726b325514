#pragma once

// Walkable areas for the way-system tests and benchmarks: a jagged
// star-shaped outline with a square grid of jagged holes inside its inner
// disc, the same for a seed on every machine (no library distributions).

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "base/wxgeometry.h"
#include "data/schema/polygons.h"
#include "support/cdt.h"

namespace brntest {

using WayRing = std::vector<wxPoint>;

struct WayArea {
    WayRing outline;
    std::vector<WayRing> holes;

    // The border point list of a way system: the rings, separated.
    std::vector<wxPoint> BorderPoints() const {
        std::vector<wxPoint> points = outline;
        for (const WayRing& hole : holes) {
            points.emplace_back(kPolygonSeparator, kPolygonSeparator);
            points.insert(points.end(), hole.begin(), hole.end());
        }
        return points;
    }
    size_t Corners() const {
        size_t n = outline.size();
        for (const WayRing& hole : holes)
            n += hole.size();
        return n;
    }
};

// A number in [0, 1) from the generator, the same everywhere.
inline double unitOf(std::mt19937& rng) { return static_cast<double>(rng()) / 4294967296.0; }

// count corners at jittered angles around (cx, cy), radii between rMin and
// rMax; repeated points are dropped.
inline WayRing jaggedRing(std::mt19937& rng, double cx, double cy, double rMin, double rMax, int count) {
    WayRing ring;
    for (int k = 0; k < count; ++k) {
        const double angle = (k + 0.6 * unitOf(rng) - 0.3) * 2.0 * M_PI / count;
        const double r = rMin + (rMax - rMin) * unitOf(rng);
        const wxPoint p(static_cast<int>(std::lround(cx + r * std::cos(angle))),
                        static_cast<int>(std::lround(cy + r * std::sin(angle))));
        if (ring.empty() || !(ring.back() == p))
            ring.push_back(p);
    }
    return ring;
}

// An outline of about `corners` corners minus the holes' ones around
// (centre, centre) with radii radius..1.04 radius, and grid x grid holes of
// holeCorners corners each inside the square of side 1.2 radius.
inline WayArea makeWayArea(unsigned seed, int corners, int grid, int holeCorners, double centre, double radius) {
    std::mt19937 rng(seed);
    WayArea area;
    const int outlineCorners = corners - grid * grid * holeCorners;
    area.outline = jaggedRing(rng, centre, centre, radius, radius * 1.04, outlineCorners);
    const double box = radius * 1.2, cell = box / grid;
    for (int i = 0; i < grid; ++i)
        for (int j = 0; j < grid; ++j)
            area.holes.push_back(jaggedRing(rng, centre - box / 2 + (i + 0.5) * cell,
                                            centre - box / 2 + (j + 0.5) * cell, cell * 0.25, cell * 0.35,
                                            holeCorners));
    return area;
}

// The square 0..400 with a corner every 4 pixels along its rim: more
// corners than the exact corner search takes, so corner paths come from the
// triangles' channel.
inline WayRing denseSquare() {
    WayRing p;
    for (int x = 0; x < 400; x += 4)
        p.emplace_back(x, 0);
    for (int y = 0; y < 400; y += 4)
        p.emplace_back(400, y);
    for (int x = 400; x > 0; x -= 4)
        p.emplace_back(x, 400);
    for (int y = 400; y > 0; y -= 4)
        p.emplace_back(0, y);
    return p;
}

// Our triangulation of an outline with holes (holes of fewer than three
// corners left out), with the vertices it refers to.
struct WayTriangulation {
    std::vector<std::unique_ptr<brntri::Point>> points;
    std::unique_ptr<brntri::CDT> cdt;
    bool ok = false;

    WayTriangulation(const WayRing& outline, const std::vector<WayRing>& holes) {
        auto pointsOf = [&](const WayRing& ring) {
            std::vector<brntri::Point*> out;
            for (const wxPoint& p : ring) {
                points.push_back(std::make_unique<brntri::Point>(p.x, p.y));
                out.push_back(points.back().get());
            }
            return out;
        };
        cdt = std::make_unique<brntri::CDT>(pointsOf(outline));
        for (const WayRing& hole : holes)
            if (hole.size() >= 3)
                cdt->AddHole(pointsOf(hole));
        ok = cdt->Triangulate();
    }
};

}  // namespace brntest
