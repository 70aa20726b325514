// Constrained Delaunay triangulation of a polygon with holes, for walkable
// areas. The vertices are whole-numbered points; the triangles use only those
// vertices (no point is added), cover exactly the outline minus its holes,
// have no zero area, and meet the Delaunay condition on every edge that is
// not a polygon edge.
//
// Invalid input (a repeated point, a crossing or self-touching outline, a hole
// that crosses or touches the outline or another hole, a hole outside the
// outline, fewer than three points, a coordinate that is not whole or too
// large) makes Triangulate fail with a readable message. A hole inside
// another hole takes no part: the area inside the outer hole stays empty.
//
// All geometric decisions are exact integer arithmetic, so the result does
// not depend on rounding.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "support/triangle.h"

namespace brntri {

// Largest accepted coordinate magnitude: every predicate stays exact in 64-
// and 128-bit integers, and every doubled triangle area exact in a double.
constexpr double kMaxCoordinate = 16777216.0;

class CDT {
public:
    // The outline, in either orientation. The points stay the caller's and
    // must outlive the triangulation, whose triangles point at them.
    explicit CDT(const std::vector<Point*>& outline);
    ~CDT();
    CDT(const CDT&) = delete;
    CDT& operator=(const CDT&) = delete;

    // A hole of the outline, in either orientation; same ownership.
    void AddHole(const std::vector<Point*>& hole);

    // Builds the triangles; false with GetError() set when the input is not
    // a valid polygon with holes. Only the first call does work.
    bool Triangulate();
    const std::string& GetError() const;

    // The triangles after a successful Triangulate, owned by this object;
    // empty otherwise.
    std::vector<Triangle*> GetTriangles();
    size_t GetTriangleCount() const;
    // For each triangle of GetTriangles, the index of the triangle across
    // the edge opposite each vertex, or -1 where the area ends there.
    const std::vector<std::array<int, 3>>& GetNeighbours() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace brntri
