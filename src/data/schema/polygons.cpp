/*
 * Keeps lists of polygons, converts them to and from one flat point list with separator points
 * between the polygons, and answers geometric questions about them. TPolygonList holds heap
 * polygons by pointer and copies them deeply. The hit and cut tests for a whole list call the test
 * for a single polygon, which treats the last vertex as joined to the first. Side tests are exact
 * in 64-bit integers, while the scanline and projection code works in float and truncates its
 * results to pixels.
 */
#include "data/schema/polygons.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/wxlog.h"

namespace {

// Both coordinates must hold the separator value; a point with just one of them is an ordinary
// vertex.
bool isSeparator(const wxPoint& p) { return p.x == kPolygonSeparator && p.y == kPolygonSeparator; }

// Truncation toward zero into an int. Values outside the int range (far
// projections of huge coordinates) stick to its ends and NaN gives 0, where a
// plain cast would be undefined.
int truncToInt(double v) {
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (v <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(v);
}

int sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The side of x relative to the segment p-q. Computed in 64 bits: the
// products of two coordinate differences leave the int range for scenes a
// few ten thousand pixels wide.
int sideOf(const wxPoint& p, const wxPoint& q, const wxPoint& x) {
    // The result is 0 on the line through p and q. For p (0,0), q (10,0) and x (5,5) the sum is 5
    // * 0 + (-5) * 10 = -50, so a point below a segment running right (y grows downwards) gives
    // -1.
    const int64_t v = (int64_t{x.x} - p.x) * (int64_t{q.y} - p.y) + (int64_t{p.y} - x.y) * (int64_t{q.x} - p.x);
    return sign(v);
}

wxRect boxOf(int64_t minX, int64_t minY, int64_t maxX, int64_t maxY) {
    // The extreme pixels belong to the box, hence the + 1: x from 2 to 5 gives width 4, and a
    // single point gives a box of 1 by 1.
    return wxRect(static_cast<int>(minX), static_cast<int>(minY), static_cast<int>(maxX - minX + 1),
                  static_cast<int>(maxY - minY + 1));
}

}  // namespace

// ---------------------------------------------------------------------------
// TPolygonList

TPolygonList::TPolygonList(const TPolygonList& other) {
    // Each polygon is cloned, because both lists delete their own polygons and shared pointers
    // would be deleted twice.
    m_polygons.reserve(other.m_polygons.size());
    for (const Polygon* p : other.m_polygons)
        m_polygons.push_back(new Polygon(*p));
}

TPolygonList& TPolygonList::operator=(const TPolygonList& other) {
    // Copying a list onto itself must not delete what it is about to copy.
    if (this == &other)
        return *this;
    clear();
    m_polygons.reserve(other.m_polygons.size());
    for (const Polygon* p : other.m_polygons)
        m_polygons.push_back(new Polygon(*p));
    return *this;
}

TPolygonList::~TPolygonList() { clear(); }

// Takes over the pointer, which must come from new since clear() deletes it. Null is dropped, so
// loops over the list can dereference the entries unchecked.
void TPolygonList::push_back(Polygon* polygon) {
    if (polygon)
        m_polygons.push_back(polygon);
}

// Stores a copy; the caller keeps its own polygon.
void TPolygonList::push_back(const Polygon& polygon) { m_polygons.push_back(new Polygon(polygon)); }

void TPolygonList::clear() {
    for (Polygon* p : m_polygons)
        delete p;
    m_polygons.clear();
}

TPolygonList::iterator TPolygonList::erase(iterator position) {
    // The polygon must go first, as erasing the slot loses its pointer. The position must refer to
    // an element, not to end(); the returned iterator refers to the one after it.
    delete *position;
    return m_polygons.erase(position);
}

void TPolygonList::pop_back() {
    if (!m_polygons.empty())
        m_polygons.pop_back();
}

TPolygonList::Polygon* TPolygonList::at(int index) const {
    // The negative test comes before the cast, which would turn -1 into a huge index. Callers have
    // to expect null.
    if (index < 0 || static_cast<size_t>(index) >= m_polygons.size()) {
        BRN_LOG(1, L"TPolygonList::at: index %d outside the list of %d polygons", index,
                static_cast<int>(m_polygons.size()));
        return nullptr;
    }
    return m_polygons[static_cast<size_t>(index)];
}

// ---------------------------------------------------------------------------
// packing

bool CreatePolygonsFromPointList(const std::vector<wxPoint>& points, TPolygonList& polygons) {
    polygons.clear();
    TPolygonList::Polygon* open = nullptr;
    for (const wxPoint& p : points) {
        if (isSeparator(p)) {
            // Only ends the current polygon; the next one is created when a vertex arrives.
            // Leading, trailing or repeated separators therefore leave no empty polygons behind.
            open = nullptr;
            continue;
        }
        if (!open) {
            open = new TPolygonList::Polygon();
            // The list owns the polygon from here on, while open still points to it for the
            // vertices that follow.
            polygons.push_back(open);
        }
        open->push_back(p);
    }
    // Polygons that are too short stay in the list and only make the result false: three points, a
    // separator and two points give polygons of 3 and 2 vertices and false. Empty input gives an
    // empty list and true.
    bool legal = true;
    for (const TPolygonList::Polygon* p : polygons)
        if (p->size() < 3)
            legal = false;
    return legal;
}

void CreatePointListFromPolygons(const TPolygonList& polygons, std::vector<wxPoint>& points) {
    points.clear();
    points.reserve(20);
    bool first = true;
    for (const TPolygonList::Polygon* p : polygons) {
        // Empty polygons are left out before the separator is written, so two separators never
        // stand side by side because of them and none leads or ends the list.
        if (p->empty())
            continue;
        if (!first)
            points.emplace_back(kPolygonSeparator, kPolygonSeparator);
        first = false;
        points.insert(points.end(), p->begin(), p->end());
    }
}

int GetAbsolutePointNr(const TPolygonList& polygons, int polygon, int point) {
    size_t count = polygons.size();
    if (polygon >= 0 && static_cast<size_t>(polygon) < count)
        count = static_cast<size_t>(polygon);
    // Each polygon before the wanted one adds its points plus one separator. With polygons of 4
    // and 3 points, point 2 of polygon 1 is 2 + 4 + 1 = 7. A polygon number outside the list
    // counts all polygons. The number matches the packed list as long as no polygon before it is
    // empty.
    int64_t index = point;
    for (size_t i = 0; i < count; ++i)
        index += static_cast<int64_t>(polygons[i]->size()) + 1;
    return static_cast<int>(index);
}

wxPoint GetPointFromPolygon(const TPolygonList& polygons, int polygon, int point) {
    // An index outside the list or the polygon gives (-1, -1), the same value a vertex at that
    // place would give.
    if (polygon < 0 || static_cast<size_t>(polygon) >= polygons.size())
        return wxPoint(-1, -1);
    const TPolygonList::Polygon& p = *polygons[static_cast<size_t>(polygon)];
    if (point < 0 || static_cast<size_t>(point) >= p.size())
        return wxPoint(-1, -1);
    return p[static_cast<size_t>(point)];
}

// ---------------------------------------------------------------------------
// boxes and hit tests

wxRect GetBoundingBox(const TPolygonList& polygons) {
    // The flag lets the first vertex found set all four limits; starting from the zeros would pull
    // the origin into every box. Polygons without points add nothing.
    bool any = false;
    int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
    for (const TPolygonList::Polygon* polygon : polygons) {
        for (const wxPoint& p : *polygon) {
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
                continue;
            }
            minX = std::min<int64_t>(minX, p.x);
            maxX = std::max<int64_t>(maxX, p.x);
            minY = std::min<int64_t>(minY, p.y);
            maxY = std::max<int64_t>(maxY, p.y);
        }
    }
    return any ? boxOf(minX, minY, maxX, maxY) : wxRect(0, 0, 0, 0);
}

wxRect GetBoundingBox(const std::vector<wxPoint>& polygon) {
    if (polygon.empty())
        return wxRect(0, 0, 0, 0);
    int64_t minX = polygon[0].x, maxX = polygon[0].x, minY = polygon[0].y, maxY = polygon[0].y;
    for (const wxPoint& p : polygon) {
        minX = std::min<int64_t>(minX, p.x);
        maxX = std::max<int64_t>(maxX, p.x);
        minY = std::min<int64_t>(minY, p.y);
        maxY = std::max<int64_t>(maxY, p.y);
    }
    return boxOf(minX, minY, maxX, maxY);
}

// Runs a horizontal scanline through the point, collects the x of each boundary crossing, sorts
// them and looks for the point between an entering and a leaving crossing.
bool IsPointInsidePolygon(const wxPoint& point, const std::vector<wxPoint>& polygon) {
    const size_t n = polygon.size();
    if (n < 3)
        return false;
    const float px = static_cast<float>(point.x);
    const float py = static_cast<float>(point.y);
    std::vector<float> crossings;
    crossings.reserve(8);
    for (size_t i = 0; i < n; ++i) {
        const wxPoint& a = polygon[i];
        const wxPoint& b = polygon[(i + 1) % n];
        const wxPoint& c = polygon[(i + 2) % n];
        const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
        const float bx = static_cast<float>(b.x), by = static_cast<float>(b.y);
        const float cy = static_cast<float>(c.y);
        const float dy = by - ay;
        // A horizontal edge would divide by zero below. It adds its start x if it lies on the
        // scanline.
        if (dy == 0.0f) {
            if (ay == py)
                crossings.push_back(ax);
            continue;
        }
        // t is the position along the edge where the scanline meets it. For the edges
        // (0,0)-(5,5)-(10,0) and y 5, the first has t 1 and turns back, so 5 is entered twice as
        // an empty span; the second has t 0 and is skipped.
        const float t = (py - ay) / dy;
        if (!(t > 0.0f && t <= 1.0f))
            continue;
        // The scanline passes through the end vertex: a vertex where the
        // boundary turns back counts twice, one it passes through once (the
        // next edge excludes its start vertex).
        if (t == 1.0f && ((py > ay && py > cy) || (py < ay && py < cy)))
            crossings.push_back((bx - ax) + ax);
        crossings.push_back(t * (bx - ax) + ax);
    }
    std::sort(crossings.begin(), crossings.end());
    // Even entries open an inside span and odd ones close it. For crossings 0 and 10, x 5 is
    // inside, but 0 and 10 themselves are not, as both comparisons shut out the boundary.
    for (size_t i = 0; i < crossings.size(); ++i) {
        if (i % 2 == 0) {
            if (crossings[i] >= px)
                return false;
        } else if (crossings[i] > px) {
            return true;
        }
    }
    return false;
}

bool IsPointInsidePolygon(const wxPoint& point, const TPolygonList& polygons) {
    // Each containing polygon flips the answer, so a polygon within another cuts a hole and a
    // third within that hole is inside again.
    bool inside = false;
    for (const TPolygonList::Polygon* p : polygons)
        if (IsPointInsidePolygon(point, *p))
            inside = !inside;
    return inside;
}

int GetPointAt(const wxPoint& point, const std::vector<wxPoint>& polygon, int size, int offset) {
    for (size_t i = 0; i < polygon.size(); ++i) {
        // The square starts offset pixels left of and above the vertex. Size 7 with offset 3
        // centres it: a vertex at x 10 is hit from 7 to 13. Where squares overlap, the lower index
        // wins.
        const wxRect square(polygon[i].x - offset, polygon[i].y - offset, size, size);
        if (square.Contains(point))
            return static_cast<int>(i);
    }
    return -1;
}

// Polygon and index are written only on a hit; otherwise they keep the caller's values.
bool GetPointAt(const wxPoint& point, const TPolygonList& polygons, int& polygon, int& index, int size, int offset) {
    for (size_t i = 0; i < polygons.size(); ++i) {
        const int hit = GetPointAt(point, *polygons[i], size, offset);
        if (hit >= 0) {
            polygon = static_cast<int>(i);
            index = hit;
            return true;
        }
    }
    return false;
}

bool GetSegmentAt(const wxPoint& point, const std::vector<wxPoint>& polygon, int& segment, wxPoint& projected) {
    const size_t n = polygon.size();
    if (n == 0)
        return false;
    const float px = static_cast<float>(point.x);
    const float py = static_cast<float>(point.y);
    for (size_t i = 0; i < n; ++i) {
        const wxPoint& a = polygon[i];
        const wxPoint& b = polygon[(i + 1) % n];
        const float ax = static_cast<float>(a.x), ay = static_cast<float>(a.y);
        const float dx = static_cast<float>(b.x) - ax;
        const float dy = static_cast<float>(b.y) - ay;
        bool hit = false;
        if (dx == 0.0f && dy == 0.0f) {
            // A zero-length edge (a repeated vertex) has no direction to
            // project along; it is never hit.
            projected = a;
        } else if (std::trunc(std::fabs(dx)) > std::trunc(std::fabs(dy))) {
            // A flat edge is projected vertically, keeping the point's x, and a steep one
            // horizontally, so the divisor is the larger difference and not zero. For the edge
            // (0,0)-(8,4) and the point (4,3), t is 0.5 and yE 2, a hit one pixel away.
            const float t = (px - ax) / dx;
            const float yE = dy * t + ay;
            projected = wxPoint(point.x, truncToInt(yE));
            // Less than two pixels away counts as a hit. Leaving out t = 1 gives the end vertex to
            // the next edge.
            hit = t >= 0.0f && t < 1.0f && std::trunc(std::fabs(py - yE)) < 2.0f;
        } else {
            const float t = (py - ay) / dy;
            const float xE = dx * t + ax;
            projected = wxPoint(truncToInt(xE), point.y);
            hit = t >= 0.0f && t < 1.0f && std::trunc(std::fabs(px - xE)) < 2.0f;
        }
        if (hit) {
            // The number is the edge's start index plus one, the place where a vertex inserted to
            // split the edge would go; the closing edge gives n. On a miss, projected still holds
            // the value from the last edge.
            segment = static_cast<int>(i + 1);
            return true;
        }
    }
    return false;
}

bool GetSegmentAt(const wxPoint& point, const TPolygonList& polygons, int& polygon, int& segment, wxPoint& projected) {
    int examined = 0;
    for (const TPolygonList::Polygon* p : polygons) {
        if (GetSegmentAt(point, *p, segment, projected)) {
            polygon = examined;
            return true;
        }
        ++examined;
    }
    // Without a hit, polygon ends up as the number of polygons, which is not a valid index.
    polygon = examined;
    return false;
}

// ---------------------------------------------------------------------------
// segments

bool LinesCut(const wxPoint& a, const wxPoint& b, const wxPoint& c, const wxPoint& d) {
    // The ends of each segment must lie on different sides of the other. Side 0 differs from 1 and
    // -1, so segments that merely touch count as cutting, whereas collinear ones have equal sides
    // and do not, even if they overlap.
    return sideOf(a, b, c) != sideOf(a, b, d) && sideOf(c, d, a) != sideOf(c, d, b);
}

bool LineCuts(const wxPoint& from, const wxPoint& to, const std::vector<wxPoint>& polygon) {
    const size_t n = polygon.size();
    if (n == 0)
        return false;
    // The closing edge is taken first, since the loop stops before it. A single vertex forms a
    // zero-length edge, which never cuts.
    if (LinesCut(from, to, polygon[n - 1], polygon[0]))
        return true;
    for (size_t i = 0; i + 1 < n; ++i)
        if (LinesCut(from, to, polygon[i], polygon[i + 1]))
            return true;
    return false;
}

bool LineCuts(const wxPoint& from, const wxPoint& to, const TPolygonList& polygons) {
    for (const TPolygonList::Polygon* p : polygons)
        if (LineCuts(from, to, *p))
            return true;
    return false;
}

int GetNumCuts(const wxPoint& from, const wxPoint& to, const std::vector<wxPoint>& polygon) {
    const size_t n = polygon.size();
    if (n < 3)
        return 0;
    int cuts = 0;
    // A line through a vertex touches both edges there and counts two cuts: from (-5,-5) to (5,5)
    // across the corner (0,0) of a square gives 2.
    for (size_t i = 0; i < n; ++i)
        if (LinesCut(from, to, polygon[i], polygon[(i + 1) % n]))
            ++cuts;
    return cuts;
}

bool PointOnLine(const wxPoint& a, const wxPoint& b, const wxPoint& point) {
    // Tests only the box spanned by a and b, borders included, so it decides for the segment only
    // if the three points are already known to be collinear.
    return std::min(a.x, b.x) <= point.x && point.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= point.y &&
           point.y <= std::max(a.y, b.y);
}

// The sign is turned so that 1 means a clockwise turn on screen, with y downwards: (0,0), (10,0),
// (5,5) gives 1. Collinear points give 0.
int Rotation(const wxPoint& a, const wxPoint& b, const wxPoint& c) { return -sideOf(a, b, c); }

wxPoint MapPointToLine(const wxPoint& a, const wxPoint& b, const wxPoint& point) {
    // Differences in 64 bits: far-apart points would overflow an int.
    const float dx = static_cast<float>(int64_t{b.x} - a.x);
    const float dy = static_cast<float>(int64_t{b.y} - a.y);
    const float len2 = dx * dx + dy * dy;
    // Without a direction there is no line; a itself is the nearest answer.
    if (len2 == 0.0f)
        return a;
    const float along =
        static_cast<float>(int64_t{point.x} - a.x) * dx + static_cast<float>(int64_t{point.y} - a.y) * dy;
    // The share of the way from a to b is not clamped, so the foot can lie beyond either end: for
    // a (0,0), b (10,0) and the point (15,4) it is 150 / 100 = 1.5, giving (15,0).
    const double s = static_cast<double>(along) / static_cast<double>(len2);
    // The offset is truncated before a is added, which rounds towards a in both directions. Adding
    // in double keeps the sum from overflowing an int.
    return wxPoint(truncToInt(static_cast<double>(a.x) + static_cast<double>(truncToInt(s * dx))),
                   truncToInt(static_cast<double>(a.y) + static_cast<double>(truncToInt(s * dy))));
}

// ---------------------------------------------------------------------------
// vectors and triangles

double GetDotProduct(const wxRealPoint& a, const wxRealPoint& b) { return a.x * b.x + a.y * b.y; }

// Gives whole degrees from 0 to 359, counterclockwise on screen with y downwards: right is 0, up
// 90, left 180, down 270.
int GetAngle(float dx, float dy) {
    // A vector with a NaN coordinate has no direction; it reads as 0.
    if (std::isnan(dx) || std::isnan(dy))
        return 0;
    // A vertical vector would divide by zero below. The zero vector also ends here and gives 270.
    if (dx == 0.0f)
        return dy < 0.0f ? 90 : 270;
    // The factor is a hair below 180/pi, so exact diagonals truncate to 44.
    const double g = std::atan(-static_cast<double>(dy) / static_cast<double>(dx)) * 57.29577950560105;
    const int whole = truncToInt(g);
    // The arctangent only spans -90 to 90, so the signs of dx and dy restore the quadrant: (1,-1)
    // stays 44, (-1,1) becomes 44 + 180 = 224, and (1,1) becomes -44 + 360 = 316.
    int angle;
    if (dy < 0.0f)
        angle = dx < 0.0f ? whole + 180 : whole;
    else
        angle = dx > 0.0f ? whole + 360 : whole + 180;
    // Turns a full 360 into 0, as for a vector pointing exactly right.
    angle %= 360;
    return angle < 0 ? angle + 360 : angle;
}

bool PointInTriangle(const brntri::Triangle& triangle, const wxPoint& point) {
    // With tolerance 0, points exactly on an edge still count as inside.
    return PointInTriangle(triangle, point, 0.0);
}

bool PointInTriangle(const brntri::Triangle& triangle, const wxPoint& point, double tolerance) {
    const brntri::Point* p0 = triangle.GetPoint(0);
    const brntri::Point* p1 = triangle.GetPoint(1);
    const brntri::Point* p2 = triangle.GetPoint(2);
    if (!p0 || !p1 || !p2)
        return false;
    // The doubled area is worked out at the first test and kept in the triangle; a value already
    // there is used as it is. It is signed, and the sign cancels in the divisions below, so either
    // winding works.
    if (!triangle.HasDoubledArea())
        triangle.SetDoubledArea(
            std::trunc(p0->x * (p1->y - p2->y) + p1->x * (p2->y - p0->y) + p2->x * (p0->y - p1->y)));
    const double d = triangle.GetDoubledArea();
    // A triangle without area (or with less than one doubled pixel) holds no
    // point.
    if (d == 0.0 || std::isnan(d))
        return false;
    const double px = point.x, py = point.y;
    const double ex = p1->x - p0->x, ey = p1->y - p0->y;
    const double fx = px - p0->x, fy = py - p0->y;
    const double gx = p2->x - p0->x, gy = p2->y - p0->y;
    // a and b are the weights of p2 and p1, and the rest to 1 is that of p0. For (0,0), (10,0),
    // (0,10) and the point (2,3), d is 100, a 0.3, b 0.2 and the rest 0.5.
    const double a = (ex * fy - ey * fx) / d;
    const double b = (fx * gy - fy * gx) / d;
    // The tolerance is a share of the triangle, not a distance in pixels: in the same triangle,
    // (2,-1) has a = -0.1 and passes with a tolerance of 0.2.
    return a >= -tolerance && b >= -tolerance && 1.0 - b - a >= -tolerance;
}

int RectHit(const wxPoint& point, const std::vector<wxRect>& rects) {
    // Where rectangles overlap, the one with the lowest index is reported.
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].Contains(point))
            return static_cast<int>(i);
    return -1;
}
