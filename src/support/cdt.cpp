// How it works: every vertex goes into a Delaunay triangulation inside a
// large enclosing triangle (incremental insertion in Hilbert order with flips);
// then each polygon edge is forced in by flipping the edges it crosses and
// restoring the Delaunay condition around it; a flood fill from the inner side
// of the outline, stopped by polygon edges, picks the triangles of the area.
// Crossing edges and points on edges are found while an edge is forced in,
// which is what makes invalid polygons fail cleanly instead of looping.
#include "support/cdt.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace brntri {

namespace {

using i64 = int64_t;
using i128 = __int128;

struct Vertex {
    i64 x;
    i64 y;
};

// Vertex indices counter-clockwise (in a y-up frame); n[i] is the neighbour
// across the edge opposite v[i], c[i] that edge's constraint kind.
struct Tri {
    int v[3];
    int n[3];
    uint8_t c[3];
    uint8_t mark;
};

enum : uint8_t { kFree = 0, kOutlineEdge = 1, kHoleEdge = 2 };

inline int next3(int i) { return i == 2 ? 0 : i + 1; }
inline int prev3(int i) { return i == 0 ? 2 : i - 1; }

int sign(i128 v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

std::string pointText(const Vertex& v) { return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ")"; }

// Position along a Hilbert curve of a point on a 65536 x 65536 grid.
uint64_t hilbertIndex(uint32_t x, uint32_t y) {
    uint64_t d = 0;
    for (uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const uint32_t rx = (x & s) ? 1 : 0;
        const uint32_t ry = (y & s) ? 1 : 0;
        d += static_cast<uint64_t>(s) * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = 0xFFFF - x;
                y = 0xFFFF - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

}  // namespace

struct CDT::Impl {
    std::vector<std::vector<Point*>> polygons;  // [0] the outline, then the holes
    std::vector<Vertex> verts;                  // the input vertices, then 3 enclosing ones
    std::vector<Point*> sources;                // input point of each vertex
    std::vector<std::vector<int>> rings;        // vertex indices of each polygon
    std::vector<Tri> tris;
    std::vector<int> vtri;  // one triangle touching each vertex
    std::vector<Triangle> out;
    std::string error;
    bool done = false;
    bool ok = false;
    size_t stepLimit = 0;
    std::vector<std::pair<int, int>> flipStack;
    std::vector<int> fillStack;
    // For each output triangle, the output triangle across each edge, or -1.
    std::vector<std::array<int, 3>> neighbours;

    bool fail(std::string message) {
        error = std::move(message);
        return false;
    }

    i64 orient(int a, int b, int c) const {
        const Vertex& A = verts[a];
        const Vertex& B = verts[b];
        const Vertex& C = verts[c];
        const i64 r = (B.x - A.x) * (C.y - A.y) - (B.y - A.y) * (C.x - A.x);
        return r > 0 ? 1 : (r < 0 ? -1 : 0);
    }

    // > 0 when d lies strictly inside the circle through the counter-clockwise a, b, c.
    // Decided in doubles where their rounding cannot change the sign (the
    // differences of whole coordinates are exact; the bound on the rest is
    // the usual one for this determinant), else in exact integers.
    int incircle(int a, int b, int c, int d) const {
        const Vertex& D = verts[d];
        {
            const double adx = static_cast<double>(verts[a].x - D.x), ady = static_cast<double>(verts[a].y - D.y);
            const double bdx = static_cast<double>(verts[b].x - D.x), bdy = static_cast<double>(verts[b].y - D.y);
            const double cdx = static_cast<double>(verts[c].x - D.x), cdy = static_cast<double>(verts[c].y - D.y);
            const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
            const double cdxady = cdx * ady, adxcdy = adx * cdy;
            const double adxbdy = adx * bdy, bdxady = bdx * ady;
            const double alift = adx * adx + ady * ady;
            const double blift = bdx * bdx + bdy * bdy;
            const double clift = cdx * cdx + cdy * cdy;
            const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
            const double permanent = (std::fabs(bdxcdy) + std::fabs(cdxbdy)) * alift +
                                     (std::fabs(cdxady) + std::fabs(adxcdy)) * blift +
                                     (std::fabs(adxbdy) + std::fabs(bdxady)) * clift;
            constexpr double kEpsilon = 1.1102230246251565e-16;  // 2^-53
            constexpr double kBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;
            if (det > kBound * permanent)
                return 1;
            if (-det > kBound * permanent)
                return -1;
        }
        const i128 adx = verts[a].x - D.x, ady = verts[a].y - D.y;
        const i128 bdx = verts[b].x - D.x, bdy = verts[b].y - D.y;
        const i128 cdx = verts[c].x - D.x, cdy = verts[c].y - D.y;
        const i128 al = adx * adx + ady * ady;
        const i128 bl = bdx * bdx + bdy * bdy;
        const i128 cl = cdx * cdx + cdy * cdy;
        return sign(adx * (bdy * cl - cdy * bl) - ady * (bdx * cl - cdx * bl) + al * (bdx * cdy - cdx * bdy));
    }

    int indexOf(int t, int v) const {
        const Tri& T = tris[t];
        return T.v[0] == v ? 0 : (T.v[1] == v ? 1 : (T.v[2] == v ? 2 : -1));
    }

    void relink(int neighbour, int from, int to) {
        if (neighbour < 0)
            return;
        Tri& N = tris[neighbour];
        for (int k = 0; k < 3; ++k)
            if (N.n[k] == from) {
                N.n[k] = to;
                return;
            }
    }

    void touch(int t) {
        for (int k = 0; k < 3; ++k)
            vtri[tris[t].v[k]] = t;
    }

    // The edge opposite v[i] of t, with its neighbour u and u's far vertex at
    // index j. False on the enclosing triangle's rim.
    bool across(int t, int i, int& u, int& j) const {
        j = 0;
        u = tris[t].n[i];
        if (u < 0)
            return false;
        for (j = 0; j < 3; ++j)
            if (tris[u].n[j] == t)
                return true;
        return false;
    }

    // Whether the quadrilateral of the edge opposite v[i] of t is strictly
    // convex, so that the edge can be flipped.
    bool flippable(int t, int i) const {
        int u, j;
        if (!across(t, i, u, j))
            return false;
        const int p = tris[t].v[i], a = tris[t].v[next3(i)], b = tris[t].v[prev3(i)];
        const int q = tris[u].v[j];
        return orient(p, q, a) * orient(p, q, b) < 0;
    }

    // Replaces the edge a-b opposite p = v[i] of t by p-q. Afterwards
    // t = (p, a, q) and u = (q, b, p); returns u.
    int flip(int t, int i) {
        int u = -1, j = 0;
        across(t, i, u, j);
        Tri& T = tris[t];
        Tri& U = tris[u];
        const int p = T.v[i], a = T.v[next3(i)], b = T.v[prev3(i)];
        const int q = U.v[j];
        const int nBP = T.n[next3(i)], nPA = T.n[prev3(i)];
        const uint8_t cBP = T.c[next3(i)], cPA = T.c[prev3(i)];
        const int nAQ = U.n[next3(j)], nQB = U.n[prev3(j)];
        const uint8_t cAQ = U.c[next3(j)], cQB = U.c[prev3(j)];
        T = Tri{{p, a, q}, {nAQ, u, nPA}, {cAQ, kFree, cPA}, T.mark};
        U = Tri{{q, b, p}, {nBP, t, nQB}, {cBP, kFree, cQB}, U.mark};
        relink(nAQ, u, t);
        relink(nBP, t, u);
        vtri[p] = t;
        vtri[a] = t;
        vtri[q] = u;
        vtri[b] = u;
        return u;
    }

    // Restores the Delaunay condition around the new vertex p.
    void legalize(std::vector<std::pair<int, int>>& stack) {
        while (!stack.empty()) {
            const auto [t, p] = stack.back();
            stack.pop_back();
            const int i = indexOf(t, p);
            if (i < 0)
                continue;
            int u, j;
            if (!across(t, i, u, j) || tris[t].c[i] != kFree)
                continue;
            if (incircle(tris[t].v[0], tris[t].v[1], tris[t].v[2], tris[u].v[j]) <= 0 || !flippable(t, i))
                continue;
            const int nu = flip(t, i);
            stack.emplace_back(t, p);
            stack.emplace_back(nu, p);
        }
    }

    int newTri() {
        tris.push_back(Tri{{-1, -1, -1}, {-1, -1, -1}, {kFree, kFree, kFree}, 0});
        return static_cast<int>(tris.size()) - 1;
    }

    // Inserts vertex p, starting the search at triangle hint; returns a
    // triangle touching p, or -1 on a failure.
    int insert(int p, int hint) {
        int t = hint;
        size_t steps = 0;
        int on = -1;
        int start = 0;
        for (;;) {
            if (++steps > stepLimit) {
                fail("the triangulation did not find the point " + pointText(verts[p]));
                return -1;
            }
            const Tri& T = tris[t];
            // The first edge tried turns with each step, so the walk cannot
            // circle; kept in step with steps % 3 without dividing.
            start = next3(start);
            int moveTo = -1;
            on = -1;
            int zeros = 0;
            for (int k = 0, i = start; k < 3; ++k, i = next3(i)) {
                const i64 o = orient(T.v[next3(i)], T.v[prev3(i)], p);
                if (o < 0) {
                    moveTo = T.n[i];
                    if (moveTo < 0) {
                        fail("the point " + pointText(verts[p]) + " lies outside the working area");
                        return -1;
                    }
                    break;
                }
                if (o == 0) {
                    on = i;
                    ++zeros;
                }
            }
            if (moveTo >= 0) {
                t = moveTo;
                continue;
            }
            if (zeros > 1) {
                fail("repeated point " + pointText(verts[p]));
                return -1;
            }
            break;
        }
        // Working memory kept between insertions: no allocation per point.
        std::vector<std::pair<int, int>>& stack = flipStack;
        stack.clear();
        if (on < 0) {
            const Tri T = tris[t];
            const int a = T.v[0], b = T.v[1], c = T.v[2];
            const int t1 = newTri(), t2 = newTri();
            tris[t] = Tri{{a, b, p}, {t1, t2, T.n[2]}, {kFree, kFree, kFree}, 0};
            tris[t1] = Tri{{b, c, p}, {t2, t, T.n[0]}, {kFree, kFree, kFree}, 0};
            tris[t2] = Tri{{c, a, p}, {t, t1, T.n[1]}, {kFree, kFree, kFree}, 0};
            relink(T.n[0], t, t1);
            relink(T.n[1], t, t2);
            touch(t);
            touch(t1);
            touch(t2);
            stack.insert(stack.end(), {{t, p}, {t1, p}, {t2, p}});
        } else {
            int u, j;
            if (!across(t, on, u, j)) {
                fail("the point " + pointText(verts[p]) + " lies outside the working area");
                return -1;
            }
            const Tri T = tris[t];
            const Tri U = tris[u];
            const int c = T.v[on], a = T.v[next3(on)], b = T.v[prev3(on)];
            const int d = U.v[j];
            const int nBC = T.n[next3(on)], nCA = T.n[prev3(on)];
            const int nAD = U.n[next3(j)], nDB = U.n[prev3(j)];
            const int t1 = newTri(), t3 = newTri();
            tris[t] = Tri{{c, a, p}, {t3, t1, nCA}, {kFree, kFree, kFree}, 0};
            tris[t1] = Tri{{c, p, b}, {u, nBC, t}, {kFree, kFree, kFree}, 0};
            tris[u] = Tri{{d, b, p}, {t1, t3, nDB}, {kFree, kFree, kFree}, 0};
            tris[t3] = Tri{{d, p, a}, {t, nAD, u}, {kFree, kFree, kFree}, 0};
            relink(nBC, t, t1);
            relink(nAD, u, t3);
            touch(t);
            touch(t1);
            touch(u);
            touch(t3);
            stack.insert(stack.end(), {{t, p}, {t1, p}, {u, p}, {t3, p}});
        }
        legalize(stack);
        return vtri[p];
    }

    // Finds the edge from a to b as the edge opposite v[i] of t with
    // v[i+1] = a and v[i+2] = b.
    bool findEdge(int a, int b, int& t, int& i) const {
        const int start = vtri[a];
        int cur = start;
        for (size_t guard = 0; guard < tris.size(); ++guard) {
            const int k = indexOf(cur, a);
            if (k < 0)
                return false;
            if (tris[cur].v[next3(k)] == b) {
                t = cur;
                i = prev3(k);
                return true;
            }
            cur = tris[cur].n[next3(k)];  // across (v[k+2], a): turning clockwise around a
            if (cur < 0 || cur == start)
                return false;
        }
        return false;
    }

    void markConstraint(int t, int i, uint8_t kind) {
        tris[t].c[i] = kind;
        int u, j;
        if (across(t, i, u, j))
            tris[u].c[j] = kind;
    }

    std::string edgeText(int a, int b) const { return pointText(verts[a]) + "-" + pointText(verts[b]); }

    // Forces the edge a-b into the triangulation.
    bool insertEdge(int a, int b, uint8_t kind) {
        int t, i;
        if (findEdge(a, b, t, i) || findEdge(b, a, t, i)) {
            if (tris[t].c[i] != kFree)
                return fail("the edge " + edgeText(a, b) + " is used twice");
            markConstraint(t, i, kind);
            return true;
        }
        // The triangle around a whose far edge the segment leaves through.
        std::vector<std::pair<int, int>> crossed;
        const int start = vtri[a];
        int cur = start;
        int first = -1;
        for (size_t guard = 0; guard <= tris.size(); ++guard) {
            const int k = indexOf(cur, a);
            if (k < 0)
                return fail("the triangulation lost the point " + pointText(verts[a]));
            const int p = tris[cur].v[next3(k)], q = tris[cur].v[prev3(k)];
            if (orient(a, b, p) == 0 && onRay(a, p, b))
                return fail("the point " + pointText(verts[p]) + " lies on the edge " + edgeText(a, b));
            if (orient(a, p, b) > 0 && orient(a, q, b) < 0) {
                first = cur;
                break;
            }
            cur = tris[cur].n[next3(k)];
            if (cur < 0 || cur == start)
                break;
        }
        if (first < 0)
            return fail("the edge " + edgeText(a, b) + " cannot be placed");
        // Walk along the segment and collect every edge it crosses.
        t = first;
        int k = indexOf(t, a);
        int p = tris[t].v[next3(k)], q = tris[t].v[prev3(k)];  // p right of a->b, q left
        i = k;
        for (size_t guard = 0;; ++guard) {
            if (guard > tris.size())
                return fail("the edge " + edgeText(a, b) + " cannot be placed");
            if (tris[t].c[i] != kFree)
                return fail("the edge " + edgeText(a, b) + " crosses the edge " + edgeText(p, q));
            crossed.emplace_back(p, q);
            int u, j;
            if (!across(t, i, u, j))
                return fail("the edge " + edgeText(a, b) + " leaves the working area");
            const int r = tris[u].v[j];
            if (r == b)
                break;
            const i64 o = orient(a, b, r);
            if (o == 0)
                return fail("the point " + pointText(verts[r]) + " lies on the edge " + edgeText(a, b));
            t = u;
            if (o < 0)
                p = r;
            else
                q = r;
            // The next crossed edge is p-q of u; its opposite vertex is the remaining one.
            const int pi = indexOf(u, p), qi = indexOf(u, q);
            i = 3 - pi - qi;
        }
        // Flip the crossed edges away.
        std::vector<std::pair<int, int>> fresh;
        size_t head = 0;
        const size_t limit = 16 * (crossed.size() + 1) * (crossed.size() + 1) + 64;
        for (size_t guard = 0; head < crossed.size(); ++guard) {
            if (guard > limit)
                return fail("the edge " + edgeText(a, b) + " cannot be placed");
            const auto [e0, e1] = crossed[head++];
            int et, ei;
            if (!findEdge(e0, e1, et, ei) && !findEdge(e1, e0, et, ei))
                return fail("the triangulation lost the edge " + edgeText(e0, e1));
            if (!flippable(et, ei)) {
                crossed.emplace_back(e0, e1);
                continue;
            }
            const int w = tris[et].v[ei];
            flip(et, ei);
            const int x = tris[et].v[2];  // et = (w, ., x)
            if (orient(a, b, w) * orient(a, b, x) < 0)
                crossed.emplace_back(w, x);
            else
                fresh.emplace_back(w, x);
            if (crossed.size() > limit)
                return fail("the edge " + edgeText(a, b) + " cannot be placed");
        }
        if (!findEdge(a, b, t, i) && !findEdge(b, a, t, i))
            return fail("the edge " + edgeText(a, b) + " cannot be placed");
        markConstraint(t, i, kind);
        // Restore the Delaunay condition on the new edges.
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (auto& e : fresh) {
                int et, ei;
                if (!findEdge(e.first, e.second, et, ei) && !findEdge(e.second, e.first, et, ei))
                    continue;
                if (tris[et].c[ei] != kFree)
                    continue;
                int u, j;
                if (!across(et, ei, u, j))
                    continue;
                if (incircle(tris[et].v[0], tris[et].v[1], tris[et].v[2], tris[u].v[j]) <= 0 || !flippable(et, ei))
                    continue;
                const int w = tris[et].v[ei];
                flip(et, ei);
                e = {w, tris[et].v[2]};
                swapped = true;
            }
        }
        return true;
    }

    // Whether p lies on the segment from a towards b, before b (a, p, b collinear).
    bool onRay(int a, int p, int b) const {
        const Vertex& A = verts[a];
        const Vertex& P = verts[p];
        const Vertex& B = verts[b];
        const i64 dot = (P.x - A.x) * (B.x - A.x) + (P.y - A.y) * (B.y - A.y);
        const i64 len = (B.x - A.x) * (B.x - A.x) + (B.y - A.y) * (B.y - A.y);
        return dot > 0 && dot < len;
    }

    // Marks with bit value `bit` every triangle reachable from the inner side
    // of the outline without crossing a constrained edge of a blocking kind.
    // The outline's vertices are the first ones, in ring order, so an edge
    // a-b of a triangle runs along the outline when b follows a there.
    void fill(uint8_t bit, bool holesBlock, bool outlineCounterClockwise) {
        std::vector<int>& stack = fillStack;
        stack.clear();
        const int ringSize = static_cast<int>(rings[0].size());
        auto follows = [ringSize](int a, int b) { return b == (a + 1 == ringSize ? 0 : a + 1); };
        for (int t = 0; t < static_cast<int>(tris.size()); ++t)
            for (int i = 0; i < 3; ++i) {
                if (tris[t].c[i] != kOutlineEdge)
                    continue;
                const int a = tris[t].v[next3(i)], b = tris[t].v[prev3(i)];
                // The triangle lies left of a->b: inside when the outline
                // runs counter-clockwise the same way.
                if ((outlineCounterClockwise ? follows(a, b) : follows(b, a)) && !(tris[t].mark & bit)) {
                    tris[t].mark |= bit;
                    stack.push_back(t);
                }
            }
        while (!stack.empty()) {
            const int t = stack.back();
            stack.pop_back();
            for (int i = 0; i < 3; ++i) {
                const uint8_t c = tris[t].c[i];
                if (c == kOutlineEdge || (c == kHoleEdge && holesBlock))
                    continue;
                const int u = tris[t].n[i];
                if (u >= 0 && !(tris[u].mark & bit)) {
                    tris[u].mark |= bit;
                    stack.push_back(u);
                }
            }
        }
    }

    // The final pass: any edge inside the area that is not Delaunay is flipped.
    void polish() {
        std::vector<std::pair<int, int>> stack;
        for (int t = 0; t < static_cast<int>(tris.size()); ++t)
            if (tris[t].mark & 2)
                for (int i = 0; i < 3; ++i)
                    if (tris[t].c[i] == kFree && tris[t].n[i] > t)
                        stack.emplace_back(t, tris[t].v[i]);
        size_t guard = 0;
        const size_t limit = 64 * tris.size() + 64;
        while (!stack.empty() && ++guard < limit) {
            const auto [t, p] = stack.back();
            stack.pop_back();
            const int i = indexOf(t, p);
            if (i < 0 || tris[t].c[i] != kFree)
                continue;
            int u, j;
            if (!across(t, i, u, j) || !(tris[u].mark & 2))
                continue;
            if (incircle(tris[t].v[0], tris[t].v[1], tris[t].v[2], tris[u].v[j]) <= 0 || !flippable(t, i))
                continue;
            flip(t, i);
            for (int k = 0; k < 3; ++k) {
                stack.emplace_back(t, tris[t].v[k]);
                stack.emplace_back(u, tris[u].v[k]);
            }
        }
    }

    bool run() {
        if (polygons.empty() || polygons[0].size() < 3)
            return fail("the outline has fewer than 3 points");
        // Vertices, with whole coordinates in range.
        size_t total = 0;
        for (const auto& poly : polygons)
            total += poly.size();
        verts.reserve(total + 3);
        sources.reserve(total);
        rings.resize(polygons.size());
        for (size_t pi = 0; pi < polygons.size(); ++pi) {
            const auto& poly = polygons[pi];
            if (poly.size() < 3)
                return fail(pi == 0 ? "the outline has fewer than 3 points" : "a hole has fewer than 3 points");
            for (Point* point : poly) {
                if (!point)
                    return fail("a polygon holds no point where one is expected");
                const double x = point->x, y = point->y;
                if (!(std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate) || x != std::trunc(x) ||
                    y != std::trunc(y))
                    return fail("the point (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is not a whole point within the allowed range");
                rings[pi].push_back(static_cast<int>(verts.size()));
                verts.push_back(Vertex{static_cast<i64>(x), static_cast<i64>(y)});
                sources.push_back(point);
            }
        }
        // A repeated point is found when it is inserted: it lands on a vertex.
        const int n = static_cast<int>(verts.size());
        // The outline's orientation; zero area means it is not a polygon.
        i128 area = 0;
        {
            const std::vector<int>& ring = rings[0];
            for (size_t k = 0; k < ring.size(); ++k) {
                const Vertex& A = verts[ring[k]];
                const Vertex& B = verts[ring[(k + 1) % ring.size()]];
                area += static_cast<i128>(A.x) * B.y - static_cast<i128>(B.x) * A.y;
            }
        }
        // The enclosing triangle.
        i64 minX = verts[0].x, maxX = minX, minY = verts[0].y, maxY = minY;
        for (const Vertex& v : verts) {
            minX = std::min(minX, v.x);
            maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y);
            maxY = std::max(maxY, v.y);
        }
        const i64 size = std::max<i64>(std::max(maxX - minX, maxY - minY), 1) + 2;
        const i64 cx = (minX + maxX) / 2, cy = (minY + maxY) / 2;
        verts.push_back(Vertex{cx - 4 * size, cy - 4 * size});
        verts.push_back(Vertex{cx + 4 * size, cy - 4 * size});
        verts.push_back(Vertex{cx, cy + 4 * size});
        vtri.assign(verts.size(), 0);
        tris.reserve(2 * static_cast<size_t>(n) + 8);
        tris.push_back(Tri{{n, n + 1, n + 2}, {-1, -1, -1}, {kFree, kFree, kFree}, 0});
        stepLimit = 4 * static_cast<size_t>(n) + 1024;
        // Insert along a Hilbert curve so that each search starts near its point.
        std::vector<std::pair<uint64_t, int>> curve(static_cast<size_t>(n));
        const double spanX = static_cast<double>(std::max<i64>(maxX - minX, 1));
        const double spanY = static_cast<double>(std::max<i64>(maxY - minY, 1));
        for (int k = 0; k < n; ++k) {
            const auto hx = static_cast<uint32_t>(static_cast<double>(verts[k].x - minX) / spanX * 65535.0);
            const auto hy = static_cast<uint32_t>(static_cast<double>(verts[k].y - minY) / spanY * 65535.0);
            curve[k] = {hilbertIndex(hx, hy), k};
        }
        std::sort(curve.begin(), curve.end());
        int hint = 0;
        for (const auto& entry : curve) {
            hint = insert(entry.second, hint);
            if (hint < 0)
                return false;
        }
        // Polygon edges.
        for (size_t pi = 0; pi < rings.size(); ++pi) {
            const std::vector<int>& ring = rings[pi];
            for (size_t k = 0; k < ring.size(); ++k)
                if (!insertEdge(ring[k], ring[(k + 1) % ring.size()], pi == 0 ? kOutlineEdge : kHoleEdge))
                    return false;
        }
        if (area == 0)
            return fail("the outline has no area");
        const bool ccw = area > 0;
        // The area: what the outline holds, stopped at the holes.
        fill(2, true, ccw);
        // Every hole must lie inside the outline. One that borders the area
        // does; for the others (outside, or inside another hole, which is
        // allowed and left out) a fill that passes the holes decides.
        std::vector<char> bordered(rings.size(), 0);
        size_t unbordered = rings.size() - 1;
        for (const Tri& T : tris)
            if (T.mark & 2)
                for (int i = 0; i < 3; ++i)
                    if (T.c[i] == kHoleEdge) {
                        // Each polygon's vertices are numbered in one run.
                        const int v = T.v[next3(i)];
                        const size_t pi = static_cast<size_t>(
                            std::upper_bound(rings.begin() + 1, rings.end(), v,
                                             [](int x, const std::vector<int>& ring) { return x < ring.front(); }) -
                            rings.begin() - 1);
                        if (!bordered[pi]) {
                            bordered[pi] = 1;
                            --unbordered;
                        }
                    }
        if (unbordered > 0) {
            fill(1, false, ccw);
            for (size_t pi = 1; pi < rings.size(); ++pi)
                if (!(tris[vtri[rings[pi][0]]].mark & 1))
                    return fail("the hole at " + pointText(verts[rings[pi][0]]) + " lies outside the outline");
        }
        polish();
        // The output, and each triangle's neighbours by output index.
        std::vector<int> place(tris.size(), -1);
        size_t count = 0;
        for (size_t t = 0; t < tris.size(); ++t)
            if (tris[t].mark & 2)
                place[t] = static_cast<int>(count++);
        out.reserve(count);
        neighbours.reserve(count);
        for (const Tri& T : tris) {
            if (!(T.mark & 2))
                continue;
            if (T.v[0] >= n || T.v[1] >= n || T.v[2] >= n)
                return fail("the outline does not close the area");
            out.emplace_back(sources[T.v[0]], sources[T.v[1]], sources[T.v[2]]);
            std::array<int, 3> across{-1, -1, -1};
            for (int i = 0; i < 3; ++i)
                if (T.n[i] >= 0)
                    across[static_cast<size_t>(i)] = place[static_cast<size_t>(T.n[i])];
            neighbours.push_back(across);
        }
        return true;
    }
};

CDT::CDT(const std::vector<Point*>& outline) : m_impl(std::make_unique<Impl>()) { m_impl->polygons.push_back(outline); }

CDT::~CDT() = default;

void CDT::AddHole(const std::vector<Point*>& hole) {
    if (!m_impl->done)
        m_impl->polygons.push_back(hole);
}

bool CDT::Triangulate() {
    if (!m_impl->done) {
        m_impl->done = true;
        m_impl->ok = m_impl->run();
        if (!m_impl->ok) {
            m_impl->out.clear();
            m_impl->neighbours.clear();
        }
        // The working data is not needed any more.
        m_impl->tris = {};
        m_impl->vtri = {};
        m_impl->verts = {};
        m_impl->rings = {};
        m_impl->fillStack = {};
        m_impl->flipStack = {};
    }
    return m_impl->ok;
}

const std::string& CDT::GetError() const { return m_impl->error; }

std::vector<Triangle*> CDT::GetTriangles() {
    std::vector<Triangle*> result;
    result.reserve(m_impl->out.size());
    for (Triangle& t : m_impl->out)
        result.push_back(&t);
    return result;
}

size_t CDT::GetTriangleCount() const { return m_impl->out.size(); }

const std::vector<std::array<int, 3>>& CDT::GetNeighbours() const { return m_impl->neighbours; }

}  // namespace brntri
