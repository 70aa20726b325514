// Where things lie in a walkable area, found without scanning all of it: the
// border edges and the triangles are sorted into grids of cells once per
// area, and what depends only on the area (which polygon lies in which, the
// corners a way can bend at) is worked out once. Every answer equals the one
// the plain scans over every edge or triangle give.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "base/wxgeometry.h"
#include "data/schema/polygons.h"
#include "player/rectIndex.h"
#include "support/triangle.h"

// A straight line in the frame the walkable-line test measures edges in.
struct TWayLine {
    TWayLine(double fromX, double fromY, double toX, double toY);
    double x1, y1, dx, dy, dist, c, s;
};
// What the border edge p-q says about the line: 1 when it is the line
// itself, -1 when it crosses the line or overlaps it, 0 when neither.
int EdgeVerdict(const TWayLine& line, const wxPoint& p, const wxPoint& q);
// Whether the edge a-b counts for the crossing test of (x, y), whose ray
// runs to the left.
bool EdgeCrossesRay(const wxPoint& a, const wxPoint& b, int x, int y);

// Cells of equal size over a box, each listing the items that may touch it.
class TCellGrid {
public:
    // About `cells` cells over the box.
    void Reset(double minX, double minY, double maxX, double maxY, size_t cells);
    int Col(double x) const;
    int Row(double y) const;
    int Cols() const { return m_cols; }
    int Rows() const { return m_rows; }
    // Calls f(row, firstCol, lastCol) for every row of cells within margin
    // of the convex shape of n corners (2: a segment, 3: a triangle).
    template <class F>
    void ForSpans(const double* xs, const double* ys, int n, double margin, F&& f) const;
    // Calls f(col, row) for every cell within margin of the segment.
    template <class F>
    void ForCellsAlong(double x1, double y1, double x2, double y2, double margin, F&& f) const;

private:
    double m_x0 = 0, m_y0 = 0, m_w = 1, m_h = 1;
    int m_cols = 1, m_rows = 1;
};

class TWayAreaIndex {
public:
    struct Edge {
        wxPoint a, b;
        int polygon;
    };

    // The border polygons (their edges are copied); everything about the
    // edges is rebuilt.
    void SetPolygons(const TPolygonList& polygons);
    // The triangles and their neighbours (copied pointers; the triangles stay
    // owned by their triangulation).
    void SetTriangles(const std::vector<brntri::Triangle*>& triangles,
                      const std::vector<std::array<int, 3>>& neighbours);

    // PointInPolygonList over the polygons.
    bool Inside(int x, int y) const;
    // LineInPolygonSet over the polygons.
    bool LineInside(const wxPoint& a, const wxPoint& b) const;
    // LineCuts over the polygons: the line cuts or touches an edge.
    bool Cuts(const wxPoint& a, const wxPoint& b) const;
    // The polygons other than n holding n's first vertex, in order.
    const std::vector<int>& Containers(size_t n) const { return m_containers[n]; }
    // The corners that reach into the walkable area (reflex corners of outer
    // areas, convex corners of holes), in polygon and vertex order.
    const std::vector<wxPoint>& InwardCorners() const { return m_inward; }
    size_t EdgeCount() const { return m_edges.size(); }

    const std::vector<brntri::Triangle*>& Triangles() const { return m_triangles; }
    const std::vector<std::array<int, 3>>& Neighbours() const { return m_neighbours; }
    // The first triangle that holds p (PointInTriangle), or -1.
    int TriangleAt(const wxPoint& p) const;
    // The first triangle that holds p within the tolerance of 0.2, or -1.
    int TriangleNear(const wxPoint& p) const;
    // Every triangle that could hold p within the tolerance, in order.
    const int* NearBegin(const wxPoint& p) const {
        return m_triangles.empty() ? nullptr : triangleCells().begin(triangleCell(p));
    }
    const int* NearEnd(const wxPoint& p) const {
        return m_triangles.empty() ? nullptr : triangleCells().end(triangleCell(p));
    }

    // A triangle's way out across each edge: the neighbour (-1 at a border)
    // and the edge's middle, side by side for the way search. The distance
    // from the middle of edge j to that of edge i, kept under the third
    // edge's index, is what the search adds when it walks through.
    // Crossings are kept in places along a curve through the area, so that
    // neighbours lie near each other in memory.
    struct Crossing {
        int next[3];  // the neighbour's place
        // The index of the same edge in the neighbour; -1 when not found.
        int8_t back[3];
        double midX[3], midY[3];
        double across[3];
    };
    const std::vector<Crossing>& Crossings() const {
        if (!m_crossingsBuilt)
            buildCrossings();
        return m_crossings;
    }
    int PlaceOf(int triangle) const { return (Crossings(), m_place[static_cast<size_t>(triangle)]); }
    int TriangleAtPlace(int place) const { return (Crossings(), m_byPlace[static_cast<size_t>(place)]); }

    // Working memory of one way search over the triangles, kept between
    // searches: a node is valid while its stamp is the current one.
    struct Search {
        struct Node {
            double cost;
            int cameFrom;
            uint32_t stamp;
            // The edge the search came in by; -1 at the start, -2 - i when
            // it came by exit i of cameFrom that the triangle does not list.
            int8_t entry;
            bool closed;
        };
        std::vector<Node> nodes;
        // Open triangles by estimate, then by triangle index.
        struct Open {
            double estimate;
            int id, place;
        };
        std::vector<Open> open;
        uint32_t current = 0;
    };
    Search& WaySearch() const { return m_search; }

private:
    // The parts made when first asked for, from the triangles.
    void buildCrossings() const;
    void buildTriangleGrid() const;
    const TCellLists& triangleCells() const {
        if (!m_gridBuilt)
            buildTriangleGrid();
        return m_triangleCells;
    }
    size_t triangleCell(const wxPoint& p) const;
    // The verdict of the first edge in order that gives one, from the
    // edges listed; 0 when none does.
    int firstVerdict(const TWayLine& line, const int* begin, const int* end) const;

    std::vector<Edge> m_edges;
    TCellGrid m_edgeGrid;
    TCellLists m_edgeCells;
    // Per grid row, the edges whose y range meets it.
    TCellLists m_edgeRows;
    std::vector<std::vector<int>> m_containers;
    std::vector<wxPoint> m_inward;

    std::vector<brntri::Triangle*> m_triangles;
    std::vector<std::array<int, 3>> m_neighbours;
    // Made on first use (see SetTriangles); an index is used by one thread.
    mutable bool m_crossingsBuilt = true;
    mutable bool m_gridBuilt = true;
    mutable std::vector<Crossing> m_crossings;
    mutable std::vector<int> m_place, m_byPlace;
    mutable TCellGrid m_triangleGrid;
    mutable TCellLists m_triangleCells;
    mutable Search m_search;
};
