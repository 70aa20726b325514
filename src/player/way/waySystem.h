// The walkable area of one character on its scene and the planner and
// stepper of its walks: border polygons (outer areas and holes) triangulated
// for the point tests and direct steering, the way-point network with its
// size system, and the current way as a list of points.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "base/wxgeometry.h"
#include "data/brnobjref.h"
#include "data/schema/pointsize.h"
#include "data/schema/polygons.h"
#include "support/cdt.h"

class TWayAreaIndex;

// Points the developer console marks in the scene; direct walking leaves its
// candidate points here.
extern std::vector<wxPoint> drawPoints;

class TGWaySystem {
public:
    TGWaySystem();
    ~TGWaySystem();
    TGWaySystem(const TGWaySystem&) = delete;
    TGWaySystem& operator=(const TGWaySystem&) = delete;

    // Borders, way points and triangulation from a way-system object; true
    // when its border list holds more than two points.
    bool SetWaySystem(const TBrnObjRef& waySystem);
    void UpdateSizeSystem();
    void SetNoLines(int);
    int GetNoLines() const { return 0; }
    float GetCalculatedSize(const wxPoint& point) const;

    TBrnObjRef GetPointNextTo(const wxPoint& point) const;
    // The nearest way point seen from the point without touching a border;
    // every such way point is appended to visible.
    TBrnObjRef GetAllPointsNextTo(const wxPoint& point, TBList& visible) const;
    bool CheckCrossBorders(const wxPoint& a, const wxPoint& b) const;

    // Plans a way from start towards dest over the way points, straight, or
    // around the borders; a dest with a coordinate of -1 means the target
    // way point itself.
    bool CalculateWay(const TBrnObjRef& target, const wxPoint& start, const wxPoint& dest);
    // Plans one short step for direct steering.
    bool CalculateWayTriangles(const wxPoint& start, const wxPoint& dest);
    // The point when walkable, else a walkable point less than 10 pixels away,
    // else the point.
    wxPoint CheckPosition(const wxPoint& point) const;

    void SetDestination(const wxPoint& point);
    const wxPoint& GetDestination() const { return destination; }
    int GetDirectionToNextDestination(const wxPoint& from) const;
    // One frame's move of step pixels; *direction is written when a leg
    // starts. True on arrival.
    bool GetNextPosition(wxRealPoint& position, int* direction, float step);
    bool IsWalkingToWayPoint() const { return walkingToWayPoint; }

    // What tools and tests look at.
    const TPolygonList& GetBorders() const { return borders; }
    const std::vector<brntri::Triangle*>& GetTriangles() const { return triangles; }
    const std::vector<wxPoint>& GetPath() const { return path; }
    int GetPathIndex() const { return pathIndex; }
    const TBList& GetWayPoints() const { return wayPoints; }
    const std::vector<std::array<int, 3>>& GetNeighbours() const { return neighbours; }

private:
    bool IsConnected(TBrennacObject* from, TBrennacObject* to) const;
    bool SearchWay(TBrennacObject* start);
    static bool ClosestPoint(const TBrennacObject* a, const TBrennacObject* b);
    void BuildTriangulation(const TBrnObjRef& waySystem);
    void ResetWay();

    // What every frame's step reads first, side by side.
    std::vector<wxPoint> path;
    int pathIndex = -1;
    bool legDirectionSet = false;
    bool finalLeg = false;
    bool walkingToWayPoint = true;
    wxPoint destination;
    TPointSize sizeSystem;
    TPolygonList borders;
    TBList wayPoints;
    int bestLength = -1;
    int runningLength = -1;
    TBrnObjRef targetWayPoint;
    TBList searchStack;
    std::vector<std::unique_ptr<brntri::CDT>> cdts;
    std::vector<brntri::Triangle*> triangles;
    std::vector<std::vector<std::unique_ptr<brntri::Point>>> triangulationPoints;
    // For each triangle, the neighbour across the edge opposite each vertex
    // (-1 at a border): the corner search on large borders walks it.
    std::vector<std::array<int, 3>> neighbours;
    // Cells and corners of the area for fast planning, rebuilt with it.
    std::unique_ptr<TWayAreaIndex> areaIndex;

    // The target's position while a route is searched.
    static wxPoint destinationForCmp;
};

// ---- geometry of the walkable area ----

// Crossing-number test over all polygons: a point in a hole is outside.
bool PointInPolygonList(int x, int y, const TPolygonList& polygons);
bool PointInPolygon(int x, int y, const std::vector<wxPoint>& vertices);
// Whether the segment stays within the walkable area.
bool LineInPolygonSet(double x1, double y1, double x2, double y2, const TPolygonList& polygons);
float calcDist(float x1, float y1, float x2, float y2);
// Up to this many inward corners, corner paths come from the exact search
// over every pair of corners; beyond, from the triangles' channel.
constexpr size_t kExactCornerSearchLimit = 256;

// The border corners of the shortest way from start to dest inside the
// polygons (just dest when the straight line is free); false when there is
// none. With more than exactLimit inward corners (or, at the default limit,
// when the exact search would test too many corner pairs against too many
// edges) and the triangles given, the way follows the channel of triangles
// found nearest-first instead: fast, and the shortest within that channel.
bool shortestPath(const wxPoint& start, const wxPoint& dest, const TPolygonList& polygons, std::vector<wxPoint>& out,
                  const std::vector<brntri::Triangle*>* triangles = nullptr,
                  const std::vector<std::array<int, 3>>* neighbours = nullptr,
                  size_t exactLimit = kExactCornerSearchLimit);
// Barycentric test with a tolerance of 0.2; triangles without area hold nothing.
bool PointInTriangleTolerant(const brntri::Triangle& triangle, const wxPoint& point);
// The point of the triangle (interior or edge) nearest to p.
wxRealPoint closesPointOnTriangle(const brntri::Triangle& triangle, const wxPoint& p);

// The walking sound's volume in decibels for a character size in percent:
// 20·log10(size / 100), with size clamped to 0..100 and the result to the
// sound layer's range -100..0 (size 0 is the quietest, not minus infinity).
int WalkingSoundVolume(int size);
