// Small float geometry of the way system: segments, circles and points on
// 2D vectors, used when a character is steered directly across the walkable
// triangles.
#pragma once

#include "base/wxgeometry.h"
#include "support/triangle.h"

// A 2D vector of floats.
struct TVec2 {
    float x = 0.0f;
    float y = 0.0f;

    TVec2() = default;
    TVec2(float px, float py) : x(px), y(py) {}
};

inline TVec2 operator+(TVec2 a, TVec2 b) { return TVec2(a.x + b.x, a.y + b.y); }
inline TVec2 operator-(TVec2 a, TVec2 b) { return TVec2(a.x - b.x, a.y - b.y); }
inline TVec2 operator*(TVec2 a, float f) { return TVec2(a.x * f, a.y * f); }

float dot(TVec2 a, TVec2 b);
TVec2 toVec2(const wxPoint& p);
TVec2 _point(const brntri::Point& p);

// The crossings of the segment e-l with the circle of centre c and radius r.
// True when the segment meets the circle: both crossings on the segment give
// (P2, P2), only the first (P1, P1), only the second (P1, P2), where P1 is the
// crossing farther along the segment.
bool circleLineSegmentIntersection(TVec2 e, TVec2 l, TVec2 c, float r, TVec2& out1, TVec2& out2);
// Whether the segments p-q and a-b meet, ends included; parallel ones never do.
bool lineLineIntersection(TVec2 p, TVec2 q, TVec2 a, TVec2 b);
// The angular distance of two angles in whole degrees.
int angleDist(int a, int b);

float Distance(const brntri::Point& a, const brntri::Point& b);
float Len(const brntri::Point& p);
void Normalize(brntri::Point& p, float length);
// Distance from p to the segment a-b.
float LinePointDistance(const brntri::Point& a, const brntri::Point& b, const brntri::Point& p);
// The point of the segment a-b nearest to p; when it lies inside the segment
// it is moved 3 pixels further from p. Truncated.
wxPoint LinePointPoint(const brntri::Point& a, const brntri::Point& b, const brntri::Point& p);
