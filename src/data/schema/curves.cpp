/*
 * Turns the points of a curve object into a spline that answers position, derivative and angle at
 * a fraction of the curve's length. GetCurveObject finds or creates the cache of an object, and
 * Rebuild copies the points, builds the spline and fills the samples. A query goes through calcT,
 * which turns the length fraction into a spline parameter, and then to the plain or the piecewise
 * evaluation. Queries never look at the curve object, so an edit of it shows after the next
 * GetCurveObject call, not in a cache pointer kept from before.
 */
#include "data/schema/curves.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include "base/hashmap.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/brnobjref.h"
#include "data/schema/script.h"

namespace {

// How far the outer point of a controlled piece lies beyond its handle, in
// handle lengths (negative: on the side away from the anchor).
constexpr float kHandleFactor = -10.0f;
// Sample spacing in units of curve length.
constexpr float kSampleSpacing = 10.0f;

// Locates the segment of parameter t on a spline of segmentCount segments.
// The segment index is kept inside 0..count-1 (a negative t extends the first
// segment, t >= 1 the last); the local parameter may then leave 0..1.
void locateSegment(float t, int segmentCount, int& segment, float& local) {
    const float scaled = t * static_cast<float>(segmentCount);
    // The comparison is negated so that a NaN t takes the last segment as well; converting NaN to
    // int further down would be undefined.
    if (!(t < 1.0f))
        segment = segmentCount - 1;
    else if (!(scaled > 0.0f))
        segment = 0;
    else
        segment = static_cast<int>(scaled);
    // With 4 segments, t = 0.625 gives scaled 2.5, so segment 2 at local 0.5; t = 1 gives segment
    // 3 at local 1, the end of the curve.
    local = scaled - static_cast<float>(segment);
}

// Shared by the whole process; while it is null, curveAtan2 uses std::atan2.
TCurveAtan2 g_atan2 = nullptr;

float curveAtan2(float y, float x) { return g_atan2 ? g_atan2(y, x) : std::atan2(y, x); }

// Caches are kept per database instance (its game id, unique in the process)
// and object number: a curve of another database never shares one.
struct TCurveKey {
    int32_t gameId = 0;
    int32_t number = -1;
    bool operator==(const TCurveKey& o) const { return gameId == o.gameId && number == o.number; }
};

// Holds pointers rather than the caches themselves, so that a TCurveCache handed out by
// GetCurveObject stays in place when the vector grows.
std::vector<std::unique_ptr<TCurveCache>>& curveCache() {
    static std::vector<std::unique_ptr<TCurveCache>> caches;
    return caches;
}

// Maps a key to a position in curveCache(). This relies on caches being appended and never removed
// or reordered; otherwise a key would lead to the wrong curve.
HashMap<TCurveKey, size_t>& curveIdToObject() {
    static HashMap<TCurveKey, size_t> map(128);
    return map;
}

// Without an object or a point field the answer is a shared empty list, so callers need no null
// check. The result is a reference; Rebuild copies it, because comparing the live list with itself
// would never reveal an edit.
const std::vector<wxPoint>& storedPoints(const TBrennacObject* object) {
    static const std::vector<wxPoint> none;
    if (!object || object->IsEmpty() || object->GetTypeField(TTCurve::CurvePoints) != TYPE_VPOINT)
        return none;
    void* place = object->GetValue(TTCurve::CurvePoints, TYPE_VPOINT);
    return place ? GetRefVPoint(place) : none;
}

}  // namespace

// ---------------------------------------------------------------------------
// CatmullRomSpline

template <class T>
CatmullRomSpline<T>::CatmullRomSpline(const std::vector<T>& controlPoints, bool isClosed)
    : points(controlPoints), closed(isClosed) {
    const int n = static_cast<int>(points.size());
    // Four open points give one segment and three give none, while three closed points give three.
    spanCount = closed ? n : n - 3;
    if (spanCount < 0)
        spanCount = 0;
}

// Blends four neighbouring points, i - 1 to i + 2, with weights that depend on the local parameter
// u. Index i is the point where the segment starts.
template <class T>
T CatmullRomSpline<T>::evaluate(float t, bool derivative) const {
    const int n = static_cast<int>(points.size());
    T result(0.0f, 0.0f);
    if (spanCount <= 0 || n == 0)
        return result;
    int segment;
    float u;
    locateSegment(t, spanCount, segment, u);
    // The first point of an open spline only steers its first segment.
    const int i = closed ? segment : segment + 1;
    if (i < 0 || i >= n)
        return result;
    const float u2 = u * u;
    const float u3 = u2 * u;
    float c0, c1, c2, c3;
    // The derivative weights are those of the other branch differentiated by u. Those are 1 for
    // point i at u = 0 and 1 for point i + 1 at u = 1, so the curve passes through its points; at
    // u = 0.5 they are -1/16, 9/16, 9/16 and -1/16, which add up to 1.
    if (derivative) {
        c1 = 4.5f * u2 - 5.0f * u;
        c0 = -1.5f * u2 + 2.0f * u - 0.5f;
        c2 = -4.5f * u2 + 4.0f * u + 0.5f;
        c3 = 1.5f * u2 - u;
    } else {
        c1 = 1.5f * u3 - 2.5f * u2 + 1.0f;
        c0 = -0.5f * u3 + u2 - 0.5f * u;
        c2 = -1.5f * u3 + 2.0f * u2 + 0.5f * u;
        c3 = 0.5f * u3 - 0.5f * u2;
    }
    result = c1 * points[static_cast<size_t>(i)];
    // An open spline leaves out the terms whose points lie beyond its ends.
    if (closed || i > 0)
        result += c0 * points[static_cast<size_t>((i + n - 1) % n)];
    if (closed || i < n - 1)
        result += c2 * points[static_cast<size_t>((i + 1) % n)];
    if (closed || i < n - 2)
        result += c3 * points[static_cast<size_t>((i + 2) % n)];
    return result;
}

template <class T>
T CatmullRomSpline<T>::valueAt(float t) const {
    return evaluate(t, false);
}

template <class T>
T CatmullRomSpline<T>::derivativeAt(float t) const {
    return evaluate(t, true);
}

// ---------------------------------------------------------------------------
// ControlledCatmullRomSpline

template <class T>
void ControlledCatmullRomSpline<T>::set(const std::vector<T>& controlPoints, bool isClosed) {
    this->points = controlPoints;
    this->closed = isClosed;
    pieces.clear();
    const int n = static_cast<int>(controlPoints.size());
    // The first piece takes four points and each further one three more: 4 points give 1 piece, 7
    // give 2, and 8 still give 2 with the last point unused.
    const int count = n >= 1 ? (n - 1) / 3 : 0;
    this->spanCount = count;
    if (count <= 0)
        return;
    pieces.reserve(static_cast<size_t>(count));
    const auto& q = controlPoints;
    // Four open points make a single segment from b to c. The outer points just set the slopes: (c
    // - a) / 2 at b and (d - b) / 2 at c.
    auto piece = [&](const T& a, const T& b, const T& c, const T& d) {
        pieces.emplace_back(std::vector<T>{a, b, c, d}, false);
    };
    // With handle q[0] = (1, 0) and anchor q[1] = (0, 0), the outer point is (1, 0) - 10 * (-1, 0)
    // = (11, 0), ten handle lengths past the handle.
    piece(q[0] + kHandleFactor * (q[1] - q[0]), q[1], q[2], q[3] + kHandleFactor * (q[2] - q[3]));
    for (int j = 1; j < count; ++j) {
        // For j = 1, d is 4: the piece runs from anchor q[2] to q[5], steered by q[4] and q[6].
        // The piece before used q[3] for its end, so the curve may have a corner at q[2].
        const size_t d = static_cast<size_t>(3 * j + 1);
        piece(q[d] + kHandleFactor * (q[d - 2] - q[d]), q[d - 2], q[d + 1],
              q[d + 2] + kHandleFactor * (q[d + 1] - q[d + 2]));
    }
}

// A piece has one segment, so its own valueAt keeps u as it is, even outside 0..1.
template <class T>
T ControlledCatmullRomSpline<T>::pieceValueAt(float t) const {
    if (pieces.empty())
        return T(0.0f, 0.0f);
    int k;
    float u;
    locateSegment(t, static_cast<int>(pieces.size()), k, u);
    return pieces[static_cast<size_t>(k)].valueAt(u);
}

template <class T>
T ControlledCatmullRomSpline<T>::pieceDerivativeAt(float t) const {
    if (pieces.empty())
        return T(0.0f, 0.0f);
    int k;
    float u;
    locateSegment(t, static_cast<int>(pieces.size()), k, u);
    return pieces[static_cast<size_t>(k)].derivativeAt(u);
}

// The member templates are defined in this source file, so a further point type needs its own
// instantiation here to link.
template struct CatmullRomSpline<b2Vec2>;
template struct ControlledCatmullRomSpline<b2Vec2>;

// ---------------------------------------------------------------------------
// TCurveCache

TCurveCache::TCurveCache(const TBrnObjRef& curve) { Rebuild(curve); }

// An empty handle counts as type -1 without points, just as Rebuild records it. Order matters in
// the comparison: the same points rearranged make another curve.
bool TCurveCache::IsBuiltFrom(const TBrnObjRef& curve) const {
    const TBrennacObject* object = curve.GetObjectPointer();
    const int type = object && !object->IsEmpty() ? object->GetInt(TTCurve::CurveType) : -1;
    if (type != m_builtType)
        return false;
    const std::vector<wxPoint>& points = storedPoints(object);
    if (points.size() != m_builtPoints.size())
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i] != m_builtPoints[i])
            return false;
    return true;
}

b2Vec2 TCurveCache::pointAtT(float t) const {
    if (!spline)
        return b2Vec2(0.0f, 0.0f);
    // The cast holds because Rebuild sets controlled for type 2 alone, and that type gets a
    // ControlledCatmullRomSpline. The piecewise methods are not virtual, hence the cast.
    if (controlled)
        return static_cast<const ControlledCatmullRomSpline<b2Vec2>*>(spline.get())->pieceValueAt(t);
    return spline->valueAt(t);
}

b2Vec2 TCurveCache::derivativeAtT(float t) const {
    if (!spline)
        return b2Vec2(0.0f, 0.0f);
    if (controlled)
        return static_cast<const ControlledCatmullRomSpline<b2Vec2>*>(spline.get())->pieceDerivativeAt(t);
    return spline->derivativeAt(t);
}

void TCurveCache::Rebuild(const TBrnObjRef& curve) {
    const TBrennacObject* object = curve.GetObjectPointer();
    m_builtType = object && !object->IsEmpty() ? object->GetInt(TTCurve::CurveType) : -1;
    m_builtPoints = storedPoints(object);

    std::vector<b2Vec2> points;
    points.reserve(m_builtPoints.size());
    for (const wxPoint& p : m_builtPoints)
        points.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));

    // Reset before building, so that the early return for too few points leaves no samples or
    // length of the former curve.
    samples.clear();
    length = 0.0f;
    controlled = m_builtType == 2;
    if (m_builtType == 0 || m_builtType == 1) {
        spline = std::make_unique<CatmullRomSpline<b2Vec2>>(points, m_builtType == 1);
    } else {
        auto c = std::make_unique<ControlledCatmullRomSpline<b2Vec2>>();
        c->set(points, false);
        spline = std::move(c);
    }

    const int segments = spline->spanCount;
    if (segments <= 0) {
        // Too few points for one segment: keep no spline, so that every query
        // answers its neutral value.
        spline.reset();
        if (object && !object->IsEmpty())
            BRN_LOG(1, L"curve %d: %d points are too few for a curve of type %d", object->GetId().nr,
                    static_cast<int>(m_builtPoints.size()), m_builtType);
        return;
    }

    // One derivative per step of about ten units of length. The parameter
    // always moves forward (a step below float precision would stall it) and
    // the sample count is bounded, so huge coordinates cannot hang or exhaust
    // memory.
    float t = 0.0f;
    samples.push_back(t);
    while (true) {
        const b2Vec2 d = derivativeAtT(t);
        // The derivative refers to one segment's local parameter, so the length gained per unit of
        // t is segments times its size. With 2 segments and a derivative of length 100 the step is
        // 10 / 200 = 0.05. A zero derivative gives an infinite step, which the next test turns
        // into 1.
        const float step = kSampleSpacing / (static_cast<float>(segments) * d.Length());
        float next = t + step;
        // Also catches a NaN step. The last sample is exactly 1, even when the limit cuts the
        // sampling short, and the total never exceeds kMaxSamples.
        if (!(next < 1.0f) || samples.size() + 1 >= kMaxSamples)
            next = 1.0f;
        else if (!(next > t))
            next = std::nextafter(t, 2.0f);
        samples.push_back(next);
        t = next;
        if (t >= 1.0f)
            break;
    }
    length = kSampleSpacing * static_cast<float>(samples.size());
}

float TCurveCache::calcT(float s) const {
    if (!IsValid())
        return 0.0f;
    if (std::isnan(s))
        s = 0.0f;
    const size_t n = samples.size();
    const float scaled = length * s / kSampleSpacing;
    // Past the second-to-last sample, and for fractions far below 0, the last
    // interval is extended.
    size_t k;
    // The range is tested before the cast, since converting a float outside the range of size_t is
    // undefined. Values between -1 and 0 use the first interval, extended backwards.
    if (scaled > -1.0f && scaled < static_cast<float>(n - 1))
        k = static_cast<size_t>(scaled < 0.0f ? 0.0f : scaled);
    else
        k = n - 2;
    if (k >= n - 1)
        k = n - 2;
    // The position within interval k. With 11 samples length is 110; s = 0.25 gives scaled 2.75, k
    // = 2 and f = 0.75, so t lies three quarters of the way from samples[2] to samples[3].
    const float f = (s - kSampleSpacing * static_cast<float>(k) / length) * length / kSampleSpacing;
    return (1.0f - f) * samples[k] + f * samples[k + 1];
}

b2Vec2 TCurveCache::at(float s) const {
    if (!IsValid())
        return b2Vec2(0.0f, 0.0f);
    return pointAtT(calcT(s));
}

b2Vec2 TCurveCache::derivate(float s) const {
    if (!IsValid())
        return b2Vec2(0.0f, 0.0f);
    return derivativeAtT(calcT(s));
}

float TCurveCache::direction(float s) const {
    if (!IsValid())
        return 0.0f;
    const b2Vec2 d = derivativeAtT(calcT(s));
    return curveAtan2(d.y, d.x);
}

// ---------------------------------------------------------------------------
// the cache of curve objects

TCurveCache* GetCurveObject(const TBrnObjRef& curve) {
    const TBrennacObject* object = curve.GetObjectPointer();
    if (!object || object->IsEmpty() || object->GetId().table != eCurves) {
        // Built once from an empty handle and shared by all such calls, so callers get a usable
        // pointer instead of null.
        static TCurveCache none{TBrnObjRef()};
        if (object && !object->IsEmpty())
            BRN_LOG(1, L"GetCurveObject: object (%d,%d) is not a curve", object->GetId().table, object->GetId().nr);
        return &none;
    }
    const TBrennac* owner = object->GetBrennac();
    const TCurveKey key{owner ? owner->GetGameId() : 0, object->GetId().nr};
    auto& caches = curveCache();
    auto& index = curveIdToObject();
    size_t position = 0;
    if (index.get(key, &position) && position < caches.size()) {
        TCurveCache* cache = caches[position].get();
        // Rebuilds in place, so pointers handed out earlier stay valid and see the new curve too.
        // The check compares the whole point list on each lookup.
        if (!cache->IsBuiltFrom(curve))
            cache->Rebuild(curve);
        return cache;
    }
    caches.push_back(std::make_unique<TCurveCache>(curve));
    // Goes after the push_back, as the index of the new cache is the size minus one.
    index.put(key, caches.size() - 1);
    return caches.back().get();
}

TCurveAtan2 SetCurveAtan2(TCurveAtan2 function) {
    const TCurveAtan2 before = g_atan2;
    // Takes effect at once for existing caches too, because direction computes the angle on each
    // call and stores none.
    g_atan2 = function;
    return before;
}
