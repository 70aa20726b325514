/*
 * Works out where segments, circles and points meet or lie nearest to each other, along with
 * distances between points and between angles. The segment tests solve for a parameter that runs
 * from 0 at one end to 1 at the other, and a value outside that range means the hit is beyond the
 * segment. LinePointDistance and LinePointPoint share one projection and differ only in what they
 * make of it. The functions keep no state.
 */
#include "player/way/wayGeometry.h"

#include <cmath>
#include <cstdlib>

float dot(TVec2 a, TVec2 b) { return a.x * b.x + a.y * b.y; }

TVec2 toVec2(const wxPoint& p) { return TVec2(static_cast<float>(p.x), static_cast<float>(p.y)); }

TVec2 _point(const brntri::Point& p) { return TVec2(static_cast<float>(p.x), static_cast<float>(p.y)); }

bool circleLineSegmentIntersection(TVec2 e, TVec2 l, TVec2 c, float r, TVec2& out1, TVec2& out2) {
    const TVec2 d = l - e;
    const TVec2 f = e - c;
    const double a = dot(d, d);
    // An edge without length has no crossing to offer.
    if (a == 0.0)
        return false;
    // Half the usual linear coefficient of the quadratic in t, which is why no factors 4 and 2
    // appear below. For e (0,0), l (10,0), c (5,0) and r 3: a = 100, b = -50, disc = 900, so t1 =
    // 0.8 and t2 = 0.2.
    const double b = dot(d, f);
    // Negated so that NaN is turned away along with negative values; zero is a tangent, where both
    // crossings coincide.
    const double disc = b * b - (static_cast<double>(dot(f, f)) - static_cast<double>(r) * r) * a;
    if (!(disc >= 0.0))
        return false;
    const double root = std::sqrt(disc);
    const double t1 = (-b + root) / a;
    const double t2 = (-b - root) / a;
    const TVec2 p1 = e + d * static_cast<float>(t1);
    const TVec2 p2 = e + d * static_cast<float>(t2);
    const bool in1 = t1 >= 0.0 && t1 <= 1.0;
    const bool in2 = t2 >= 0.0 && t2 <= 1.0;
    if (in1 && in2) {
        out1 = p2;
        out2 = p2;
    } else if (in1) {
        out1 = p1;
        out2 = p1;
    } else if (in2) {
        out1 = p1;
        out2 = p2;
    } else {
        // Also reached when the whole segment lies inside the circle, as its outline is then not
        // crossed.
        return false;
    }
    return true;
}

bool lineLineIntersection(TVec2 p, TVec2 q, TVec2 a, TVec2 b) {
    const TVec2 r = q - p;
    const TVec2 s = b - a;
    const float denom = r.x * s.y - r.y * s.x;
    // Zero too when either segment is a single point; overlapping segments on one line count as
    // not meeting.
    if (denom == 0.0f)
        return false;
    const TVec2 ap = a - p;
    const float t = (ap.x * s.y - ap.y * s.x) / denom;
    const float u = (ap.x * r.y - ap.y * r.x) / denom;
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

int angleDist(int a, int b) {
    const int d = a - b;
    // The same difference shifted by a full turn each way, as absolute values. For 350 and 10, d
    // is 340, around 20 and back 700, so the result is 20.
    const int around = d >= 360 ? d - 360 : 360 - d;
    const int back = d < -360 ? -(d + 360) : d + 360;
    int best = std::abs(d);
    if (around < best)
        best = around;
    if (back < best)
        best = back;
    return best;
}

float Distance(const brntri::Point& a, const brntri::Point& b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return static_cast<float>(std::sqrt(dx * dx + dy * dy));
}

float Len(const brntri::Point& p) { return static_cast<float>(std::sqrt(p.x * p.x + p.y * p.y)); }

void Normalize(brntri::Point& p, float length) {
    // The length must not be zero; callers check it first.
    p.x /= length;
    p.y /= length;
}

namespace {

// Projection parameter of p on a-b; -1 for a segment without length.
double projection(const brntri::Point& a, const brntri::Point& b, const brntri::Point& p) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0.0)
        return -1.0;
    // Not clamped, so callers can tell which end p lies beyond.
    return ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2;
}

}  // namespace

float LinePointDistance(const brntri::Point& a, const brntri::Point& b, const brntri::Point& p) {
    const double t = projection(a, b, p);
    // The -1 of a segment without length lands here too, and a is then the right answer.
    if (t < 0.0)
        return Distance(a, p);
    if (t > 1.0)
        return Distance(b, p);
    const brntri::Point foot(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
    return Distance(foot, p);
}

wxPoint LinePointPoint(const brntri::Point& a, const brntri::Point& b, const brntri::Point& p) {
    const double t = projection(a, b, p);
    if (t < 0.0)
        return wxPoint(brnTruncToInt(static_cast<float>(a.x)), brnTruncToInt(static_cast<float>(a.y)));
    if (t > 1.0)
        return wxPoint(brnTruncToInt(static_cast<float>(b.x)), brnTruncToInt(static_cast<float>(b.y)));
    brntri::Point foot(a.x + t * (b.x - a.x), a.y + t * (b.y - a.y));
    // Away from p, so the point ends up clearly on the far side of the edge.
    brntri::Point away(foot.x - p.x, foot.y - p.y);
    const float len = Len(away);
    // When p lies on the segment there is no direction to move in, so the foot stays. Otherwise,
    // for a (0,0), b (10,0) and p (4,5), the foot (4,0) becomes (4,-3).
    if (len > 0.0f) {
        Normalize(away, len);
        foot.x += away.x * 3.0;
        foot.y += away.y * 3.0;
    }
    return wxPoint(brnTruncToInt(static_cast<float>(foot.x)), brnTruncToInt(static_cast<float>(foot.y)));
}
