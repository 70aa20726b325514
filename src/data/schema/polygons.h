// Polygons stored in point-list fields, and the geometry the runtime does on
// them: hit tests for the mouse, bounding boxes, vertex and edge picking,
// segment crossing and triangle tests for path finding, movement angles.
//
// A point-list field holds one or more polygons in one flat list: the points
// of each polygon in order, with the separator point (-10000, -10000) between
// two polygons. A polygon closes implicitly from its last point to its first.
// Coordinates are scene pixels with y growing downwards.
#pragma once

#include <cstddef>
#include <vector>

#include "base/wxgeometry.h"
#include "support/triangle.h"

// The point that separates two polygons in a packed point list.
constexpr int kPolygonSeparator = -10000;

// An owning, ordered list of polygons, each allocated on its own.
class TPolygonList {
public:
    using Polygon = std::vector<wxPoint>;
    using container = std::vector<Polygon*>;
    using iterator = container::iterator;
    using const_iterator = container::const_iterator;
    using reverse_iterator = container::reverse_iterator;

    TPolygonList() = default;
    TPolygonList(const TPolygonList& other);
    TPolygonList& operator=(const TPolygonList& other);
    ~TPolygonList();

    // Takes ownership; a null pointer is ignored.
    void push_back(Polygon* polygon);
    // Appends an owned copy.
    void push_back(const Polygon& polygon);
    void clear();
    // Deletes the polygon at the position; returns the position after it.
    iterator erase(iterator position);
    // Drops the last pointer without deleting the polygon: whoever took it
    // with back() owns it from now on.
    void pop_back();

    size_t size() const { return m_polygons.size(); }
    bool empty() const { return m_polygons.empty(); }
    // Unchecked.
    Polygon* operator[](size_t index) const { return m_polygons[index]; }
    // Checked: an index outside the list logs and gives null.
    Polygon* at(int index) const;
    Polygon* front() const { return m_polygons.front(); }
    Polygon* back() const { return m_polygons.back(); }

    iterator begin() { return m_polygons.begin(); }
    iterator end() { return m_polygons.end(); }
    const_iterator begin() const { return m_polygons.begin(); }
    const_iterator end() const { return m_polygons.end(); }
    reverse_iterator rbegin() { return m_polygons.rbegin(); }
    reverse_iterator rend() { return m_polygons.rend(); }

private:
    container m_polygons;
};

// A point of two floats.
class wxRealPoint {
public:
    float x = 0.0f;
    float y = 0.0f;

    wxRealPoint() = default;
    wxRealPoint(float px, float py) : x(px), y(py) {}
};

// ---- packing ----

// Splits a packed point list into polygons (the list is emptied first).
// Leading, trailing and doubled separators make no polygon. False when a
// polygon has only 1 or 2 points (it is still added); true otherwise, also
// for an empty list.
bool CreatePolygonsFromPointList(const std::vector<wxPoint>& points, TPolygonList& polygons);
// Packs the polygons; polygons without points leave no trace.
void CreatePointListFromPolygons(const TPolygonList& polygons, std::vector<wxPoint>& points);
// Index of a polygon's point in the packed list (every earlier polygon
// followed by one separator). A polygon index that is negative or past the
// end counts all polygons.
int GetAbsolutePointNr(const TPolygonList& polygons, int polygon, int point);
// The point, or (-1, -1) for any index outside its range.
wxPoint GetPointFromPolygon(const TPolygonList& polygons, int polygon, int point);

// ---- boxes and hit tests ----

// (min x, min y, max x - min x + 1, max y - min y + 1); (0, 0, 0, 0) without
// any point.
wxRect GetBoundingBox(const TPolygonList& polygons);
wxRect GetBoundingBox(const std::vector<wxPoint>& polygon);

// Inside an odd number of the polygons: an inner polygon cuts a hole.
bool IsPointInsidePolygon(const wxPoint& point, const TPolygonList& polygons);
// Scanline test; points exactly on a crossing count as outside.
bool IsPointInsidePolygon(const wxPoint& point, const std::vector<wxPoint>& polygon);

// The first vertex whose square (v.x - offset, v.y - offset, size, size)
// contains the point, both bounds included.
bool GetPointAt(const wxPoint& point, const TPolygonList& polygons, int& polygon, int& index, int size, int offset);
int GetPointAt(const wxPoint& point, const std::vector<wxPoint>& polygon, int size, int offset);

// The first edge passing within less than 2 pixels of the point, measured
// along the axis in which the edge is shorter. segment becomes the index of
// the edge's end vertex (the vertex count for the closing edge); projected
// receives the point moved onto the edge, for every edge examined.
bool GetSegmentAt(const wxPoint& point, const TPolygonList& polygons, int& polygon, int& segment, wxPoint& projected);
bool GetSegmentAt(const wxPoint& point, const std::vector<wxPoint>& polygon, int& segment, wxPoint& projected);

// ---- segments ----

// Whether from-to cuts an edge; touching an edge or a vertex counts, lying on
// the same line does not.
bool LineCuts(const wxPoint& from, const wxPoint& to, const TPolygonList& polygons);
bool LineCuts(const wxPoint& from, const wxPoint& to, const std::vector<wxPoint>& polygon);
// Number of edges from-to cuts; 0 for fewer than 3 vertices.
int GetNumCuts(const wxPoint& from, const wxPoint& to, const std::vector<wxPoint>& polygon);
// Whether segment a-b cuts segment c-d.
bool LinesCut(const wxPoint& a, const wxPoint& b, const wxPoint& c, const wxPoint& d);
// Whether the point lies in the box spanned by a and b (not whether it lies
// on the line).
bool PointOnLine(const wxPoint& a, const wxPoint& b, const wxPoint& point);
// Turn direction of a-b-c: 1, 0 or -1.
int Rotation(const wxPoint& a, const wxPoint& b, const wxPoint& c);
// The point projected onto the infinite line through a and b; a when a and b
// are the same point.
wxPoint MapPointToLine(const wxPoint& a, const wxPoint& b, const wxPoint& point);

// ---- vectors and triangles ----

// a.x * b.x + a.y * b.y in float.
double GetDotProduct(const wxRealPoint& a, const wxRealPoint& b);
// Direction of (dx, dy) in whole degrees 0..359 with y growing downwards:
// 0 right, 90 up, 180 left, 270 down.
int GetAngle(float dx, float dy);
// Whether the point lies in the triangle, its boundary included. The doubled
// area is computed on the first test and kept with the triangle.
bool PointInTriangle(const brntri::Triangle& triangle, const wxPoint& point);
// The same with every barycentric coordinate allowed down to -tolerance, so
// that points just outside count too.
bool PointInTriangle(const brntri::Triangle& triangle, const wxPoint& point, double tolerance);
// Index of the first rectangle containing the point (both bounds included),
// or -1.
int RectHit(const wxPoint& point, const std::vector<wxRect>& rects);
