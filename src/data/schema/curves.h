// Curve objects: a list of points and a curve type, through which scripts
// move things by a fraction of the curve's length. A Catmull-Rom spline is
// built through the points, sampled once so that positions go by length
// rather than by spline parameter, and kept in a process-wide cache.
//
// Curve types: 0 an open spline through the points (the first and the last
// point only steer), 1 a closed one, 2 a controlled spline of anchors with
// handles. Other types are built like type 2 but evaluated as plain splines.
#pragma once

#include <memory>
#include <vector>

#include <box2d/b2_math.h>

#include "base/wxgeometry.h"

class TBrnObjRef;

// A Catmull-Rom spline. Segment i of an open spline runs from point i + 1 to
// point i + 2, so n points give n - 3 segments; a closed spline wraps around
// and has n segments. The parameter t runs from 0 to 1 over all segments.
template <class T>
struct CatmullRomSpline {
    std::vector<T> points;
    bool closed = false;
    int spanCount = 0;

    CatmullRomSpline() = default;
    CatmullRomSpline(const std::vector<T>& controlPoints, bool isClosed);
    virtual ~CatmullRomSpline() = default;

    // The point and the derivative (with respect to the segment's local
    // parameter) at t. A spline without segment answers (0, 0).
    T valueAt(float t) const;
    T derivativeAt(float t) const;

protected:
    T evaluate(float t, bool derivative) const;
};

// A spline through anchors with handles, made of one four-point piece per
// anchor pair. Its own points are all given points and its segment count is
// the number of pieces.
template <class T>
struct ControlledCatmullRomSpline : CatmullRomSpline<T> {
    std::vector<CatmullRomSpline<T>> pieces;

    // Builds the pieces: anchors Q1, Q2, Q5, Q8, ...; the handles after each
    // anchor steer the curve.
    void set(const std::vector<T>& controlPoints, bool isClosed);

    // Piecewise evaluation: the piece that t falls in, at its local parameter.
    T pieceValueAt(float t) const;
    T pieceDerivativeAt(float t) const;
};

// The sampled spline of one curve object.
class TCurveCache {
public:
    // Samples at most this many parameters; longer curves are sampled more
    // coarsely instead of growing without bound.
    static constexpr size_t kMaxSamples = 1u << 18;

    explicit TCurveCache(const TBrnObjRef& curve);
    TCurveCache(const TCurveCache&) = delete;
    TCurveCache& operator=(const TCurveCache&) = delete;

    // Whether the cache was built from the curve's present points and type.
    bool IsBuiltFrom(const TBrnObjRef& curve) const;
    // Builds spline and samples anew from the curve.
    void Rebuild(const TBrnObjRef& curve);

    // Whether there is a spline to evaluate; without one (too few points)
    // every query gives a neutral value: t 0, point and derivative (0, 0),
    // direction 0.
    bool IsValid() const { return samples.size() >= 2 && spline; }

    // The spline parameter for a length fraction s (meant to lie in 0..1).
    float calcT(float s) const;
    b2Vec2 at(float s) const;
    b2Vec2 derivate(float s) const;
    // The angle of the derivative, in radians.
    float direction(float s) const;

    // Ten times the number of samples.
    float length = 0.0f;
    // Spline parameters from 0 to 1, about ten units of curve length apart.
    std::vector<float> samples;
    std::unique_ptr<CatmullRomSpline<b2Vec2>> spline;
    // Type 2: evaluated piecewise.
    bool controlled = false;

private:
    b2Vec2 pointAtT(float t) const;
    b2Vec2 derivativeAtT(float t) const;

    // What the cache was built from, to notice edits of the curve.
    int m_builtType = -1;
    std::vector<wxPoint> m_builtPoints;
};

// The cache of a curve object, built on first use and rebuilt whenever the
// curve's points or type have changed since. Caches are kept per database
// and object, so one never answers for another database's curve. An empty
// handle or an object that is no curve gets a shared cache without spline.
TCurveCache* GetCurveObject(const TBrnObjRef& curve);

// The arc tangent behind TCurveCache::direction, as (y, x). The particle code
// installs its fast approximation at start-up; null restores the standard
// one. Returns the function installed before (null for the standard one).
using TCurveAtan2 = float (*)(float y, float x);
TCurveAtan2 SetCurveAtan2(TCurveAtan2 function);
