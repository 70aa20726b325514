// Walkable areas at scale. A 10,000-corner area with 100 holes is
// triangulated by our constrained Delaunay triangulation and, as the
// baseline, by CGAL's (with the same domain marking); the counter "ratio" is
// ours / CGAL. Then ways are planned across areas of 1,000, 10,000 and
// 100,000 corners and timed per way against A* plus funnel over CGAL's
// triangulation of the same area, with the way lengths checked equal, after
// one untimed way on each side. And the set-up of a scene's way system up to
// its first way (triangulation, grids and crossings: all that is made
// before a way is planned) is timed at 1,000, 3,000 and 10,000 corners
// against CGAL's constrained Delaunay triangulation of the same polygons with
// its domain marking and its first way, in alternating runs, with the
// triangle counts and the way lengths checked equal.
#include <benchmark/benchmark.h>

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <limits>
#include <map>
#include <queue>
#include <cmath>
#include <list>
#include <memory>
#include <random>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/scene.h"
#include "player/way/waySystem.h"
#include "support/cdt.h"
#include "testutil/wayAreas.h"

namespace {

using Ring = brntest::WayRing;
using Area = brntest::WayArea;

// Scene coordinates are positive; the area sits well inside them.
constexpr double kCentre = 120000;
constexpr double kRadius = 100000;

// An area of about the given number of corners: the outline and a grid of
// holes of 50 corners, one hole for every 100 corners.
brntest::WayArea makeArea(int corners) {
    const int grid = std::max(1, static_cast<int>(std::lround(std::sqrt(corners / 100.0))));
    return brntest::makeWayArea(29, corners, grid, 50, kCentre, kRadius);
}

const Area& area() {
    static const Area a = makeArea(10000);
    return a;
}

size_t ours(const Area& a) {
    const brntest::WayTriangulation t(a.outline, a.holes);
    return t.ok ? t.cdt->GetTriangleCount() : 0;
}

struct FaceInfo {
    int nesting = -1;
    int index = -1;  // among the area's faces, for the way search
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

void triangulate(const Area& a, CDT2& cdt) {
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
}

size_t cgal(const Area& a) {
    CDT2 cdt;
    triangulate(a, cdt);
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

// The baseline of the way search: straight when the faces along the line
// all lie in the area, else A* over the faces of CGAL's triangulation (cost
// to the middle of each crossed edge, straight-line distance to the goal),
// then the funnel pulled tight over the channel.
class CgalWays {
public:
    explicit CgalWays(const Area& a) {
        triangulate(a, cdt);
        for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f)
            if (f->info().inDomain()) {
                f->info().index = static_cast<int>(faces.size());
                faces.push_back(f);
            }
        next.resize(faces.size());
        for (size_t t = 0; t < faces.size(); ++t)
            for (int i = 0; i < 3; ++i) {
                const CDT2::Face_handle n = faces[t]->neighbor(i);
                next[t][static_cast<size_t>(i)] = cdt.is_infinite(n) || !n->info().inDomain() ? -1 : n->info().index;
            }
    }

    // The corners between a and b, then b; false when either lies outside.
    bool Find(const wxPoint& a, const wxPoint& b, std::vector<K::Point_2>& way) const {
        const K::Point_2 s(a.x, a.y), g(b.x, b.y);
        const CDT2::Face_handle fa = cdt.locate(s), fb = cdt.locate(g);
        if (cdt.is_infinite(fa) || cdt.is_infinite(fb) || !fa->info().inDomain() || !fb->info().inDomain())
            return false;
        // Straight when the faces along the line up to b all lie in the area.
        if (fa == fb || Straight(s, g, fa, fb)) {
            way.assign(1, g);
            return true;
        }
        const int from = fa->info().index, to = fb->info().index;
        auto distance = [](const K::Point_2& p, const K::Point_2& q) {
            return std::sqrt(CGAL::to_double(CGAL::squared_distance(p, q)));
        };
        std::vector<double> cost(faces.size(), std::numeric_limits<double>::infinity());
        std::vector<K::Point_2> entry(faces.size());
        std::vector<int> cameFrom(faces.size(), -1);
        std::vector<char> closed(faces.size(), 0);
        using Entry = std::pair<double, int>;
        std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
        cost[static_cast<size_t>(from)] = 0;
        entry[static_cast<size_t>(from)] = s;
        open.emplace(distance(s, g), from);
        while (!open.empty()) {
            const int t = open.top().second;
            open.pop();
            if (closed[static_cast<size_t>(t)])
                continue;
            closed[static_cast<size_t>(t)] = 1;
            if (t == to)
                break;
            for (int i = 0; i < 3; ++i) {
                const int u = next[static_cast<size_t>(t)][static_cast<size_t>(i)];
                if (u < 0 || closed[static_cast<size_t>(u)])
                    continue;
                const CDT2::Face_handle f = faces[static_cast<size_t>(t)];
                const K::Point_2 mid = CGAL::midpoint(f->vertex(cdt.ccw(i))->point(), f->vertex(cdt.cw(i))->point());
                const double c = cost[static_cast<size_t>(t)] + distance(entry[static_cast<size_t>(t)], mid);
                if (c < cost[static_cast<size_t>(u)]) {
                    cost[static_cast<size_t>(u)] = c;
                    entry[static_cast<size_t>(u)] = mid;
                    cameFrom[static_cast<size_t>(u)] = t;
                    open.emplace(c + distance(mid, g), u);
                }
            }
        }
        if (!closed[static_cast<size_t>(to)])
            return false;
        // Portals (left, right) along the channel, then the funnel.
        std::vector<int> channel;
        for (int t = to; t >= 0; t = cameFrom[static_cast<size_t>(t)])
            channel.push_back(t);
        std::reverse(channel.begin(), channel.end());
        std::vector<std::pair<K::Point_2, K::Point_2>> portals = {{s, s}};
        for (size_t k = 0; k + 1 < channel.size(); ++k) {
            const CDT2::Face_handle f = faces[static_cast<size_t>(channel[k])];
            const int i = f->index(faces[static_cast<size_t>(channel[k + 1])]);
            // Faces are counterclockwise: walking out across edge i, its ccw
            // end lies on the right.
            portals.emplace_back(f->vertex(cdt.cw(i))->point(), f->vertex(cdt.ccw(i))->point());
        }
        portals.emplace_back(g, g);
        auto area2 = [](const K::Point_2& p, const K::Point_2& q, const K::Point_2& r) {
            return (q.x() - p.x()) * (r.y() - p.y()) - (q.y() - p.y()) * (r.x() - p.x());
        };
        way.clear();
        K::Point_2 apex = s, left = s, right = s;
        size_t apexIndex = 0, leftIndex = 0, rightIndex = 0;
        // The side that crossed over becomes a corner and the new apex; the
        // scan goes on from the portal where it was set.
        auto restartAt = [&](K::Point_2 corner, size_t index) {
            way.push_back(corner);
            apex = left = right = corner;
            apexIndex = leftIndex = rightIndex = index;
            return index;
        };
        for (size_t i = 1; i < portals.size(); ++i) {
            const K::Point_2& l = portals[i].first;
            const K::Point_2& r = portals[i].second;
            if (area2(apex, right, r) >= 0) {
                if (apex == right || area2(apex, left, r) < 0) {
                    right = r;
                    rightIndex = i;
                } else {
                    i = restartAt(left, leftIndex);
                    continue;
                }
            }
            if (area2(apex, left, l) <= 0) {
                if (apex == left || area2(apex, right, l) > 0) {
                    left = l;
                    leftIndex = i;
                } else {
                    i = restartAt(right, rightIndex);
                    continue;
                }
            }
        }
        way.push_back(g);
        return true;
    }

    size_t Faces() const { return faces.size(); }

private:
    bool Straight(const K::Point_2& s, const K::Point_2& g, CDT2::Face_handle fa, CDT2::Face_handle fb) const {
        CDT2::Line_face_circulator face = cdt.line_walk(s, g, fa), done = face;
        if (face == nullptr)
            return false;
        do {
            if (cdt.is_infinite(face) || !face->info().inDomain())
                return false;
            if (face == fb)
                return true;
        } while (++face != done);
        return false;
    }
    CDT2 cdt;
    std::vector<CDT2::Face_handle> faces;
    std::vector<std::array<int, 3>> next;
};

template <typename P>
double wayLength(const wxPoint& from, const std::vector<P>& way, double (*x)(const P&), double (*y)(const P&)) {
    double length = 0, px = from.x, py = from.y;
    for (const P& p : way) {
        length += std::hypot(x(p) - px, y(p) - py);
        px = x(p);
        py = y(p);
    }
    return length;
}

std::map<int, double>& ourTimes() {
    static std::map<int, double> times;
    return times;
}

// A scene of db whose way system has the area's border.
TBrnObjRef waySystemOf(TBrennacGame& db, const Area& a) {
    TBrnObjRef scene = db.CreateObject(eScenes, TBrnObjRef(), -1, false);
    TBrnObjRef ways = db.CreateObject(eWaySystems, scene, TTScene::SceneWaySystems, false);
    ways.SetValue(TTWaySystem::WaySystemBorder, a.BorderPoints());
    return ways;
}

// Random pairs of points inside the area (not in a hole), from a fixed seed.
std::vector<std::pair<wxPoint, wxPoint>> wayQueries(const TPolygonList& borders, size_t count) {
    std::mt19937 rng(7);
    const int lo = static_cast<int>(kCentre - 0.7 * kRadius), span = static_cast<int>(1.4 * kRadius);
    std::vector<std::pair<wxPoint, wxPoint>> queries;
    while (queries.size() < count) {
        const wxPoint p(lo + static_cast<int>(rng() % static_cast<unsigned>(span)),
                        lo + static_cast<int>(rng() % static_cast<unsigned>(span)));
        const wxPoint q(lo + static_cast<int>(rng() % static_cast<unsigned>(span)),
                        lo + static_cast<int>(rng() % static_cast<unsigned>(span)));
        if (PointInPolygonList(p.x, p.y, borders) && PointInPolygonList(q.x, q.y, borders))
            queries.emplace_back(p, q);
    }
    return queries;
}

double ourLength(const TGWaySystem& system, const wxPoint& p, const wxPoint& q) {
    std::vector<wxPoint> way = system.GetPath();
    if (way.empty() || way.back() != q)
        way.push_back(q);
    return wayLength<wxPoint>(
        p, way, [](const wxPoint& w) { return double(w.x); }, [](const wxPoint& w) { return double(w.y); });
}

double cgalLength(const wxPoint& p, const std::vector<K::Point_2>& way) {
    return wayLength<K::Point_2>(
        p, way, [](const K::Point_2& w) { return CGAL::to_double(w.x()); },
        [](const K::Point_2& w) { return CGAL::to_double(w.y()); });
}

bool sameLength(double mine, double theirs) { return mine >= 0 && std::abs(mine - theirs) <= 1e-6 * theirs + 1e-3; }

// The first of the pairs whose way bends (by the baseline), so that a way
// search runs.
std::pair<wxPoint, wxPoint> firstBending(const CgalWays& peer,
                                         const std::vector<std::pair<wxPoint, wxPoint>>& queries) {
    std::vector<K::Point_2> way;
    for (const auto& query : queries)
        if (peer.Find(query.first, query.second, way) && way.size() > 1)
            return query;
    return queries.front();
}

// A scene's way system made from its border, as a scene start makes it, up
// to its first way planned (which makes the triangle grid and the crossings
// that the set-up leaves for first use), against CGAL's triangulation of the
// same polygons with its domain marking and face table up to its first way;
// runs alternate so that both sides see the same machine, and the fastest of
// each counts. The first way goes around holes; the triangle counts and the
// way's lengths are checked equal.
void BM_WaySystemSetUp(benchmark::State& state) {
    wxLog::loglevel = 0;
    const int corners = static_cast<int>(state.range(0));
    const Area a = makeArea(corners);
    TBrennacGame db;
    const TBrnObjRef ways = waySystemOf(db, a);
    std::pair<wxPoint, wxPoint> first;
    {
        TGWaySystem probe;
        probe.SetWaySystem(ways);
        first = firstBending(CgalWays(a), wayQueries(probe.GetBorders(), 100));
    }
    const auto& [from, to] = first;
    double mine = std::numeric_limits<double>::max(), theirs = mine, setUpOnly = mine;
    size_t ourTriangles = 0, cgalTriangles = 0;
    bool equal = true;
    for (auto _ : state) {
        double run = 0;
        auto start = std::chrono::steady_clock::now();
        {
            TGWaySystem system;
            if (!system.SetWaySystem(ways))
                state.SkipWithError("the way system was not made");
            setUpOnly =
                std::min(setUpOnly, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            const bool found = system.CalculateWay(TBrnObjRef(), from, to);
            run = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            mine = std::min(mine, run);
            ourTriangles = system.GetTriangles().size();
            const double length = found ? ourLength(system, from, to) : -1;
            start = std::chrono::steady_clock::now();
            const CgalWays peer(a);
            std::vector<K::Point_2> way;
            const bool peerFound = peer.Find(from, to, way);
            theirs = std::min(theirs, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            cgalTriangles = peer.Faces();
            equal = equal && found && peerFound && sameLength(length, cgalLength(from, way));
        }
        state.SetIterationTime(run);
    }
    if (ourTriangles != cgalTriangles)
        state.SkipWithError("the two triangulations differ in their triangles");
    if (!equal)
        state.SkipWithError("the first ways differ in length");
    state.counters["ratio"] = theirs > 0 ? mine / theirs : 0;
    std::printf("way-system set-up to the first way, %d corners: %.2f ms (the way system from its border, %.2f ms, "
                "then one way around holes, which makes the triangle grid and the crossings); baseline, CGAL's "
                "constrained Delaunay triangulation of the same polygons with its domain marking and face table "
                "(%zu triangles, equal), then the same way by A* plus funnel (length equal): %.2f ms; ratio %.2f "
                "(goal: at most 1.5)\n",
                corners, 1000 * mine, 1000 * setUpOnly, cgalTriangles, 1000 * theirs, theirs > 0 ? mine / theirs : 0);
}
BENCHMARK(BM_WaySystemSetUp)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Ways between random points of the area, around the holes: ours (the
// character's planner on the way system) against the CGAL baseline.
void BM_FindPaths(benchmark::State& state) {
    wxLog::loglevel = 0;
    const int corners = static_cast<int>(state.range(0));
    const Area a = makeArea(corners);
    TBrennacGame db;
    const TBrnObjRef ways = waySystemOf(db, a);
    TGWaySystem system;
    const auto buildStart = std::chrono::steady_clock::now();
    system.SetWaySystem(ways);
    const double build = std::chrono::duration<double>(std::chrono::steady_clock::now() - buildStart).count();
    const auto peerStart = std::chrono::steady_clock::now();
    const CgalWays peer(a);
    const double peerBuild = std::chrono::duration<double>(std::chrono::steady_clock::now() - peerStart).count();
    const std::vector<std::pair<wxPoint, wxPoint>> queries =
        wayQueries(system.GetBorders(), corners >= 10000 ? 300 : 1000);
    // One way on each side before the timing, which pays for what the first
    // way makes (on our side the triangle grid and the crossings), so that the
    // figures measure the ways; its cost is printed beside.
    const auto [firstFrom, firstTo] = firstBending(peer, queries);
    auto start = std::chrono::steady_clock::now();
    system.CalculateWay(TBrnObjRef(), firstFrom, firstTo);
    const double firstWay = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    {
        std::vector<K::Point_2> way;
        peer.Find(firstFrom, firstTo, way);
    }
    const double peerFirstWay = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<double> ourLengths(queries.size(), -1), peerLengths(queries.size(), -1);
    // Small areas take the rounds in turns, so that both sides see the same
    // machine.
    const int rounds = corners >= 100000 ? 2 : corners >= 10000 ? 10 : 30;
    double mine = 0, theirs = 0;
    size_t found = 0, bends = 0;
    for (auto _ : state) {
        mine = theirs = 0;
        for (int round = 0; round < rounds; ++round) {
            found = bends = 0;
            start = std::chrono::steady_clock::now();
            for (size_t k = 0; k < queries.size(); ++k) {
                const auto& [p, q] = queries[k];
                if (!system.CalculateWay(TBrnObjRef(), p, q))
                    continue;
                ++found;
                bends += system.GetPath().size() - (system.GetPath().back() == q ? 1 : 0);
                ourLengths[k] = ourLength(system, p, q);
            }
            mine += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            start = std::chrono::steady_clock::now();
            std::vector<K::Point_2> way;
            for (size_t k = 0; k < queries.size(); ++k)
                if (peer.Find(queries[k].first, queries[k].second, way))
                    peerLengths[k] = cgalLength(queries[k].first, way);
            theirs += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(mine);
    }
    size_t equal = 0;
    for (size_t k = 0; k < queries.size(); ++k)
        if (sameLength(ourLengths[k], peerLengths[k]))
            ++equal;
    const double planned = static_cast<double>(queries.size()) * rounds;
    const double perMine = 1000 * mine / planned;
    const double perTheirs = 1000 * theirs / planned;
    ourTimes()[corners] = perMine;
    state.counters["ratio"] = perMine / perTheirs;
    state.counters["ours_ms"] = perMine;
    state.counters["cgal_ms"] = perTheirs;
    state.counters["build_ms"] = 1000 * build;
    state.counters["cgal_build_ms"] = 1000 * peerBuild;
    state.counters["first_way_ms"] = 1000 * firstWay;
    state.counters["cgal_first_way_ms"] = 1000 * peerFirstWay;
    state.counters["ways"] = static_cast<double>(queries.size());
    state.counters["equal"] = static_cast<double>(equal);
    state.counters["bends_per_way"] = found ? static_cast<double>(bends) / static_cast<double>(found) : 0;
    std::printf("%d corners, %zu ways: %.4f ms a way; baseline, CGAL's triangulation (%zu faces) with its point "
                "location, a straight line walked through its faces, else A* over the faces plus funnel: %.4f ms; "
                "ratio %.2f (goal: at most 2); lengths equal in %zu of %zu ways\n",
                corners, queries.size(), perMine, peer.Faces(), perTheirs, perMine / perTheirs, equal, queries.size());
    std::printf("%d corners, the untimed first way: %.3f ms (it makes the triangle grid and the crossings; set-up "
                "before it %.2f ms); baseline %.3f ms (set-up before it %.2f ms)\n",
                corners, 1000 * firstWay, 1000 * build, 1000 * peerFirstWay, 1000 * peerBuild);
    const auto small = ourTimes().find(corners / 10);
    if (small != ourTimes().end()) {
        state.counters["growth"] = perMine / small->second;
        std::printf("growth from %d to %d corners: %.1fx%s\n", corners / 10, corners, perMine / small->second,
                    corners == 100000 ? " (goal: at most 15x)" : "");
    }
}
BENCHMARK(BM_FindPaths)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
