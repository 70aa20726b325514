// Walkable areas at scale: a 10,000-corner area with 100 holes is
// triangulated by our constrained Delaunay triangulation and, as the
// baseline, by CGAL's (with the same domain marking); the counter "ratio" is
// ours / CGAL. Then 1,000 ways are planned across the area.
#include <benchmark/benchmark.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <chrono>
#include <cmath>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "player/waySystem.h"
#include "support/cdt.h"

namespace {

using Ring = std::vector<wxPoint>;

struct Area {
    Ring outline;
    std::vector<Ring> holes;
};

// Scene coordinates are positive; the area sits well inside them.
constexpr double kCentre = 120000;

// A star-shaped outline of 5,000 corners and a 10 x 10 grid of holes of 50
// corners each, all inside the outline's inner disc.
const Area& area() {
    static const Area a = [] {
        Area out;
        std::mt19937 rng(29);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        auto star = [&](double cx, double cy, double rMin, double rMax, int count) {
            std::uniform_real_distribution<double> radius(rMin, rMax);
            Ring ring;
            for (int k = 0; k < count; ++k) {
                const double angle = (k + jitter(rng)) * 2.0 * M_PI / count;
                const double r = radius(rng);
                const wxPoint p(static_cast<int>(std::lround(cx + r * std::cos(angle))),
                                static_cast<int>(std::lround(cy + r * std::sin(angle))));
                if (ring.empty() || !(ring.back() == p))
                    ring.push_back(p);
            }
            return ring;
        };
        out.outline = star(kCentre, kCentre, 100000, 104000, 5000);
        const double box = 120000, cell = box / 10;
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 10; ++j)
                out.holes.push_back(star(kCentre - box / 2 + (i + 0.5) * cell, kCentre - box / 2 + (j + 0.5) * cell,
                                         cell * 0.25, cell * 0.35, 50));
        return out;
    }();
    return a;
}

size_t ours(const Area& a) {
    std::vector<std::unique_ptr<brntri::Point>> storage;
    auto points = [&](const Ring& ring) {
        std::vector<brntri::Point*> out;
        for (const wxPoint& p : ring) {
            storage.push_back(std::make_unique<brntri::Point>(p.x, p.y));
            out.push_back(storage.back().get());
        }
        return out;
    };
    brntri::CDT cdt(points(a.outline));
    for (const Ring& hole : a.holes)
        cdt.AddHole(points(hole));
    if (!cdt.Triangulate())
        return 0;
    return cdt.GetTriangleCount();
}

struct FaceInfo {
    int nesting = -1;
    bool inDomain() const { return nesting % 2 == 1; }
};
using K = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_2<K>;
using Fbb = CGAL::Triangulation_face_base_with_info_2<FaceInfo, K>;
using Fb = CGAL::Constrained_triangulation_face_base_2<K, Fbb>;
using Tds = CGAL::Triangulation_data_structure_2<Vb, Fb>;
using CDT2 = CGAL::Constrained_Delaunay_triangulation_2<K, Tds, CGAL::Exact_predicates_tag>;

// Nesting levels by flood fill across constrained edges: odd levels are the area.
void markDomains(CDT2& cdt) {
    std::list<CDT2::Edge> border;
    auto fill = [&](CDT2::Face_handle start, int index) {
        std::list<CDT2::Face_handle> queue{start};
        while (!queue.empty()) {
            CDT2::Face_handle f = queue.front();
            queue.pop_front();
            if (f->info().nesting != -1)
                continue;
            f->info().nesting = index;
            for (int i = 0; i < 3; ++i) {
                CDT2::Edge e(f, i);
                CDT2::Face_handle n = f->neighbor(i);
                if (n->info().nesting == -1) {
                    if (cdt.is_constrained(e))
                        border.push_back(e);
                    else
                        queue.push_back(n);
                }
            }
        }
    };
    fill(cdt.infinite_face(), 0);
    while (!border.empty()) {
        CDT2::Edge e = border.front();
        border.pop_front();
        CDT2::Face_handle n = e.first->neighbor(e.second);
        if (n->info().nesting == -1)
            fill(n, e.first->info().nesting + 1);
    }
}

size_t cgal(const Area& a) {
    CDT2 cdt;
    auto add = [&](const Ring& ring) {
        std::vector<K::Point_2> pts;
        pts.reserve(ring.size());
        for (const wxPoint& p : ring)
            pts.emplace_back(p.x, p.y);
        cdt.insert_constraint(pts.begin(), pts.end(), true);
    };
    add(a.outline);
    for (const Ring& hole : a.holes)
        add(hole);
    markDomains(cdt);
    size_t count = 0;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
        if (f->info().inDomain())
            ++count;
    return count;
}

double seconds(size_t (*run)(const Area&), size_t& triangles) {
    const auto start = std::chrono::steady_clock::now();
    triangles = run(area());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_TriangulateWalkableArea(benchmark::State& state) {
    double mine = 0, theirs = 0;
    size_t ourTriangles = 0, cgalTriangles = 0;
    area();
    for (auto _ : state) {
        const double m = seconds(ours, ourTriangles);
        const double c = seconds(cgal, cgalTriangles);
        mine += m;
        theirs += c;
        state.SetIterationTime(m);
    }
    state.counters["ratio"] = theirs > 0 ? mine / theirs : 0;
    state.counters["ours_ms"] = 1000 * mine / static_cast<double>(state.iterations());
    state.counters["cgal_ms"] = 1000 * theirs / static_cast<double>(state.iterations());
    state.counters["triangles"] = static_cast<double>(ourTriangles);
    state.counters["cgal_triangles"] = static_cast<double>(cgalTriangles);
}
BENCHMARK(BM_TriangulateWalkableArea)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// 1,000 ways between random points of the area, around the holes.
void BM_FindPaths(benchmark::State& state) {
    wxLog::loglevel = 0;
    TBrennacGame db;
    TBrnObjRef scene = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef ways = db.CreateObject(eWaySystems, scene, kFieldSceneWaySystems, false);
    std::vector<wxPoint> border = area().outline;
    for (const Ring& hole : area().holes) {
        border.emplace_back(kPolygonSeparator, kPolygonSeparator);
        border.insert(border.end(), hole.begin(), hole.end());
    }
    ways.SetValue(kFieldWaySystemBorder, border);
    TGWaySystem system;
    const auto buildStart = std::chrono::steady_clock::now();
    system.SetWaySystem(ways);
    const double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count();
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> coordinate(50000, 190000);
    std::vector<std::pair<wxPoint, wxPoint>> queries;
    while (queries.size() < 1000) {
        const wxPoint a(coordinate(rng), coordinate(rng)), b(coordinate(rng), coordinate(rng));
        if (PointInPolygonList(a.x, a.y, system.GetBorders()) && PointInPolygonList(b.x, b.y, system.GetBorders()))
            queries.emplace_back(a, b);
    }
    size_t found = 0, corners = 0;
    for (auto _ : state) {
        found = corners = 0;
        for (const auto& [a, b] : queries)
            if (system.CalculateWay(TBrnObjRef(), a, b)) {
                ++found;
                corners += system.GetPath().size();
            }
    }
    state.counters["build_ms"] = 1000 * build;
    state.counters["paths_found"] = static_cast<double>(found);
    state.counters["points_per_path"] = found ? static_cast<double>(corners) / static_cast<double>(found) : 0;
}
BENCHMARK(BM_FindPaths)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
