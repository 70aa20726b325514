/*
 * Turns polylines into triangles with soft edges: a core in the line's colour, flanked by fade
 * bands whose outer vertices have zero alpha. The public drawing calls lead to VASErin::polyline,
 * which cuts a line into runs of gentle and of sharp bends; gentle runs become continuous strips,
 * sharp ones are built bend by bend. Vertices gather in per-thread scratch holders and then go to
 * the caller's holder or, through vah_draw, to the installed target. Neighbouring runs meet at the
 * middle of a piece they share, and the joined flags tell both sides to stop there.
 */
#include "graphics/tessellator/vaser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace VASEr {
namespace VASErin {

namespace {

const double kPi = 3.141592653589793;

// The low 8 bits of v * 255 truncated toward zero. Values an int cannot hold
// (NaN, huge) give 0 rather than undefined behaviour.
uint32_t ColorByte(float v) {
    const double x = static_cast<double>(v) * 255.0;
    if (!(x > -2147483648.0 && x < 2147483648.0))
        return 0;
    // Values outside 0 to 1 wrap instead of being clamped: 0.5 gives 127, 1.0 gives 255, but 2.0
    // gives 510 and so 254.
    return static_cast<uint32_t>(static_cast<int32_t>(x)) & 0xFFu;
}

// Angle of (x, y) with the x component clamped for acos; an angle a stands for
// the direction (cos a, -sin a).
double ArcAngle(double x, double y) {
    x = std::clamp(x, -0.99999999999, 0.99999999999);
    // std::clamp passes NaN through, so it is caught here, before acos.
    if (std::isnan(x))
        x = 0;
    double a = std::acos(x);
    // acos covers 0 to pi, where -sin a is not positive, so a positive y needs the mirrored angle.
    // For (0, 1), acos gives pi / 2 and the result is 3 pi / 2, whose direction (cos a, -sin a) is
    // (0, 1) again.
    if (y > 0)
        a = 2 * kPi - a;
    return a;
}

Color Transparent(Color c) {
    c.a = 0;
    return c;
}

}  // namespace

// ---------------------------------------------------------------- Point

double Point::length() const { return std::sqrt(x * x + y * y); }

// Returns the length from before the division. A vector of negligible length is divided by 1, so
// it stays as it is and does not blow up.
double Point::normalize() {
    const double l = length();
    const double d = l > kNegligible ? l : 1.0;
    x /= d;
    y /= d;
    return l;
}

// Quarter turn: (x, y) becomes (-y, x), so (1, 0) turns into (0, 1). The new x is held in a
// temporary because y is overwritten first.
void Point::perpen() {
    const double nx = -y;
    y = x;
    x = nx;
}

// Mirrors components until their signs agree with z, keeping the magnitudes: (3, -2) following
// (-1, 5) becomes (-3, 2). Zero counts as not positive.
void Point::follow_signs(const Point& z) {
    if ((x > 0) != (z.x > 0))
        x = -x;
    if ((y > 0) != (z.y > 0))
        y = -y;
}

bool Point::is_zero() const { return x == 0 && y == 0; }

double Point::distance_squared(const Point& a, const Point& b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

// Solves A0 + a * u = B0 + b * v for the two lines. Returns 1 when the crossing lies within both
// segments, 3 within B alone, 4 within A alone and 5 within neither; 2 means coincident lines and
// 0 parallel ones. For A from (0, 0) to (2, 0) and B from (1, -1) to (1, 1), den is 4 and na and
// nb are 2, so u = v = 0.5 and out is (1, 0).
int Point::intersect(const Point& A0, const Point& A1, const Point& B0, const Point& B1, Point& out, double* ua,
                     double* ub) {
    const Point a = A1 - A0, b = B1 - B0, d = A0 - B0;
    const double den = b.y * a.x - b.x * a.y;
    const double na = b.x * d.y - b.y * d.x;
    const double nb = a.x * d.y - a.y * d.x;
    if (ua)
        *ua = 0;
    if (ub)
        *ub = 0;
    // Coincident lines have no single crossing, so the middle of A stands in. This test must come
    // before the one on den alone, which cannot tell them from parallel lines that lie apart.
    if (negligible(na) && negligible(nb) && negligible(den)) {
        out = mid(A0, A1);
        return 2;
    }
    if (!negligible(den)) {
        const double u = na / den, v = nb / den;
        if (ua)
            *ua = u;
        if (ub)
            *ub = v;
        out = A0 + a * u;
        const bool inA = u >= 0 && u <= 1, inB = v >= 0 && v <= 1;
        if (inA && inB)
            return 1;
        if (!inA && inB)
            return 3;
        if (inA && !inB)
            return 4;
        return 5;
    }
    out = Point(0, 0);
    return 0;
}

// ---------------------------------------------------------------- vertex_array_holder

uint32_t pack_color(const Color& c, bool transparent) {
    // Red sits in the lowest byte and alpha in the highest, so opaque red is 0xFF0000FF. A
    // transparent vertex keeps its red, green and blue, so a fade changes alpha and not hue.
    const uint32_t a = transparent ? 0u : ColorByte(c.a);
    return ColorByte(c.r) | (ColorByte(c.g) << 8) | (ColorByte(c.b) << 16) | (a << 24);
}

namespace {

// Runs of vertices mostly share one colour: the last conversion is kept per
// thread, compared by bits so that NaN and -0 convert exactly as before.
uint32_t packed_word(const Color& c, bool transparent) {
    thread_local Color last{0.0f, 0.0f, 0.0f, 0.0f};
    // The starting pair is already consistent, as the colour (0, 0, 0, 0) packs to 0.
    thread_local uint32_t lastOpaque = 0;
    if (std::memcmp(&last, &c, sizeof c) != 0) {
        last = c;
        lastOpaque = pack_color(c, false);
    }
    // The cache holds the word with its alpha. Clearing the top byte gives what pack_color(c,
    // true) would, so core and fade vertices of one colour share a conversion.
    return transparent ? (lastOpaque & 0x00FFFFFFu) : lastOpaque;
}

}  // namespace

namespace {

// The vector holds pointers so that its growth in a nested ScratchHolders does not move holders
// that outer code still refers to.
std::vector<std::unique_ptr<vertex_array_holder>>& scratchPool() {
    thread_local std::vector<std::unique_ptr<vertex_array_holder>> holders;
    return holders;
}

// Number of pool slots in use on this thread. Slots are handed out as a stack.
size_t& scratchUsed() {
    thread_local size_t n = 0;
    return n;
}

}  // namespace

// Claims the slots from m_first up to m_first + n. Uses nest: polyline_exact may hold slot 0 while
// segment_late, called below it, takes slot 1. Instances must therefore end in reverse order of
// their creation, on the thread that made them.
ScratchHolders::ScratchHolders(size_t n) : m_first(scratchUsed()), m_count(n) {
    std::vector<std::unique_ptr<vertex_array_holder>>& all = scratchPool();
    while (all.size() < m_first + n)
        all.push_back(std::make_unique<vertex_array_holder>());
    scratchUsed() = m_first + n;
    for (size_t i = 0; i < n; ++i) {
        // The state of a new holder, with its storage kept.
        vertex_array_holder& h = *all[m_first + i];
        h.clear();
        h.mode = vertex_array_holder::kTriangles;
        h.repeat_next = false;
    }
}

ScratchHolders::~ScratchHolders() {
    // Very long lines would otherwise keep their storage for the thread's life.
    constexpr size_t kKeptFloats = size_t(1) << 22;
    for (size_t i = 0; i < m_count; ++i) {
        vertex_array_holder& h = (*this)[i];
        // clear() would keep the capacity, so the storage is swapped into a temporary that frees
        // it. The limit of 4194304 floats is room for about 1.4 million vertices.
        if (h.data.capacity() > kKeptFloats)
            std::vector<float>().swap(h.data);
    }
    scratchUsed() = m_first;
}

vertex_array_holder& ScratchHolders::operator[](size_t i) { return *scratchPool()[m_first + i]; }

void vertex_array_holder::clear() {
    count = 0;
    data.clear();  // keeps the storage
}

// Appends x, y and the packed colour as three floats. The colour's bits are copied into the float
// unchanged, not converted to a number. The result is the index of this vertex, even when a
// pending jump adds a second copy after it.
int vertex_array_holder::push(const Point& p, const Color& c, bool transparent) {
    const uint32_t word = packed_word(c, transparent);
    float w;
    std::memcpy(&w, &word, sizeof w);
    const float v[3] = {static_cast<float>(p.x), static_cast<float>(p.y), w};
    data.insert(data.end(), v, v + 3);
    const int index = count++;
    if (repeat_next) {
        // Cleared before the copy, so one jump doubles exactly one vertex.
        repeat_next = false;
        repeat_last_push();
    }
    return index;
}

void vertex_array_holder::push3(const Point& p0, const Point& p1, const Point& p2, const Color& c0, const Color& c1,
                                const Color& c2, bool t0, bool t1, bool t2) {
    push(p0, c0, t0);
    push(p1, c1, t1);
    push(p2, c2, t2);
}

void vertex_array_holder::push(const vertex_array_holder& other) {
    // Inserting a vector's own range into itself is not allowed, as growth would invalidate the
    // source iterators.
    if (&other == this)
        return;
    if (mode == other.mode) {
        // Equal modes are joined as they are. For two strips this adds no break, so the end of one
        // and the start of the other form triangles unless jump() was called first.
        data.insert(data.end(), other.data.begin(), other.data.begin() + 3 * static_cast<size_t>(other.count));
        count += other.count;
    } else if (mode == kTriangles && other.mode == kStrip && other.count >= 3) {
        // A strip is unrolled into separate triangles: four vertices become (0, 1, 2) and (1, 2,
        // 3), six vertices in total. Pushing triangles into a strip has no branch here and adds
        // nothing.
        for (int i = 2; i < other.count; ++i) {
            for (int k = i - 2; k <= i; ++k) {
                const float* v = &other.data[3 * static_cast<size_t>(k)];
                data.insert(data.end(), v, v + 3);
            }
            count += 3;
        }
    }
}

// The index is not checked; i must lie in 0 to count - 1. The same holds for the other accessors
// that take an index.
Point vertex_array_holder::get(int i) const {
    return Point(data[3 * static_cast<size_t>(i)], data[3 * static_cast<size_t>(i) + 1]);
}

uint32_t vertex_array_holder::get_word(int i) const {
    uint32_t word;
    std::memcpy(&word, &data[3 * static_cast<size_t>(i) + 2], sizeof word);
    return word;
}

Color vertex_array_holder::get_color(int i) const {
    const uint32_t w = get_word(i);
    return Color{static_cast<float>(w & 0xFF) / 255.0f, static_cast<float>((w >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((w >> 16) & 0xFF) / 255.0f, static_cast<float>((w >> 24) & 0xFF) / 255.0f};
}

// Overwrites vertex a with vertex b, colour included. Vertex b stays and count does not change.
void vertex_array_holder::move(int a, int b) {
    std::copy_n(&data[3 * static_cast<size_t>(b)], 3, &data[3 * static_cast<size_t>(a)]);
}

// Packs directly, past the per-thread colour cache; false here means that the alpha of c is kept.
void vertex_array_holder::replace(int i, const Point& p, const Color& c) {
    const uint32_t word = pack_color(c, false);
    data[3 * static_cast<size_t>(i)] = static_cast<float>(p.x);
    data[3 * static_cast<size_t>(i) + 1] = static_cast<float>(p.y);
    std::memcpy(&data[3 * static_cast<size_t>(i) + 2], &word, sizeof word);
}

void vertex_array_holder::repeat_last_push() {
    if (count <= 0)
        return;
    const size_t at = 3 * static_cast<size_t>(count - 1);
    const float v[3] = {data[at], data[at + 1], data[at + 2]};
    data.insert(data.end(), v, v + 3);
    ++count;
}

// Breaks a strip without ending it. After a, b, c, a jump and then d, e the data is a, b, c, c, d,
// d, e: the triangles across the gap repeat a vertex and so have no area. Separate triangles need
// no break.
void vertex_array_holder::jump() {
    if (mode != kStrip)
        return;
    repeat_last_push();
    repeat_next = true;
}

// Counts from the end, where -1 is the last vertex. With 5 vertices, -1 gives index 4, while 0 is
// clamped to 4 and -9 to 0.
Point vertex_array_holder::get_relative_end(int k) const {
    if (count <= 0)
        return Point();
    const int i = std::clamp(count + k, 0, count - 1);
    return get(i);
}

void vertex_array_holder::swap(vertex_array_holder& other) {
    std::swap(count, other.count);
    std::swap(mode, other.mode);
    std::swap(repeat_next, other.repeat_next);
    data.swap(other.data);
}

void vertex_array_holder::draw() { backend::vah_draw(*this); }

// Outlines the triangles in half-transparent red by drawing them as lines of weight 1. No options
// are passed on, so the caller's output settings, outline_triangles among them, do not apply to
// these lines.
void vertex_array_holder::draw_triangles() {
    const Color red{1.0f, 0.0f, 0.0f, 0.5f};
    const double weight = 1.0;
    polyline_inopt in{};
    in.one_color = true;
    in.one_weight = true;
    if (mode == kTriangles) {
        for (int i = 0; i + 2 < count; i += 3) {
            // The first corner is repeated to close the outline.
            const Vec2 P[4] = {get(i), get(i + 1), get(i + 2), get(i)};
            VASErin::polyline(P, &red, &weight, 4, nullptr, &in);
        }
    } else if (mode == kStrip && count >= 3) {
        for (int i = 2; i < count; ++i) {
            // Two edges are enough after the first triangle: the one between i - 2 and i - 1 was
            // the last edge drawn for the triangle before.
            const Vec2 P[3] = {get(i - 2), get(i), get(i - 1)};
            VASErin::polyline(P, &red, &weight, 3, nullptr, &in);
        }
    }
}

// ---------------------------------------------------------------- widths

void determine_t_r(double w, double& t, double& R) {
    if (!(w >= 0))
        return;  // negative or not a number: leave as is
    const double f = w - std::floor(w);
    if (w < 1) {
        // Below width 1 the geometry stops shrinking; segment() lowers the alpha instead.
        t = 0.05;
        R = 0.768;
    } else if (w < 2) {
        t = 0.05 + f * 0.33;
        R = 0.768 + 0.312 * f;
    } else if (w < 6) {
        // From width 2 to 6 the core grows at its own rate in every unit.
        static constexpr double kBase[] = {0.38, 0.96, 1.44, 1.9};
        static constexpr double kRate[] = {0.58, 0.48, 0.46, 0.6};
        // The width is in 2 up to but not including 6 here, so the index stays within 0 to 3.
        const auto band = static_cast<size_t>(w) - 2;
        t = kBase[band] + f * kRate[band];
        R = 1.08;
    } else {
        t = 2.5 + (w - 6.0) * 0.5;
        R = 1.08;
    }
}

// Angle in radians between neighbouring points of a round end, from its outer radius s. Within a
// band a larger radius gets a finer step: s = 2 gives 0.3, s = 5 gives 0.84 and s = 10 gives 0.42.
double get_PLJ_round_dangle(float t, float r) {
    const double s = static_cast<double>(t) + r;
    if (s <= 2.52)
        return 0.6 / s;
    if (s <= 4.33)
        return 2.8 / s;
    return 4.2 / s;
}

// Computes the unit direction D and, at right angles to it, T as long as the core's half width and
// R as long as the fade. Outputs may be null. P1 and P2 are references because snapping moves
// them, so callers must go on with the moved points.
void make_T_R_C(Point& P1, Point& P2, Point* T, Point* R, Point* D, double w, const polyline_opt& opt, double* r,
                double* t, float* length, bool snap) {
    double tt = 1.0, rr = 0.0;
    determine_t_r(w, tt, rr);
    if (opt.feathered && !opt.plain_core && opt.feather_scale != 1.0) {
        rr *= opt.feather_scale;
    } else if (snap) {
        // A one-pixel horizontal or vertical line on whole coordinates becomes a
        // crisp one-pixel core on the pixel centres, without fade.
        if (negligible(P2.x - P1.x) && P1.x == std::trunc(P1.x)) {
            if (w > 0 && w <= 1) {
                // A vertical line at x = 10 moves to 10.5 and, with a half width of 0.5, covers 10
                // to 11. Setting both ends to one value also makes the line exactly vertical.
                P1.x = P2.x = std::trunc(P1.x) + 0.5;
                tt = 0.5;
                rr = 0.0;
            }
        } else if (negligible(P2.y - P1.y) && P1.y == std::trunc(P1.y)) {
            if (w > 0 && w <= 1) {
                P1.y = P2.y = std::trunc(P1.y) + 0.5;
                tt = 0.5;
                rr = 0.0;
            }
        }
    }
    if (r)
        *r = rr;
    if (t)
        *t = tt;
    // Taken after the snap, so the direction fits the moved points. If the points coincide, d
    // stays near zero and T, R and D vanish with it.
    Point d = P2 - P1;
    if (length)
        *length = static_cast<float>(d.length());
    d.normalize();
    if (D)
        *D = d;
    Point n = d;
    n.perpen();
    if (T)
        *T = n * tt;
    if (R)
        *R = n * rr;
}

// Position, colour and weight at fraction t of the piece from point i to i + 1. Weights 2 and 4 at
// t = 0.5 give 3.
void poly_point_inter(const Point* P, const Color* C, const double* W, const polyline_inopt* inopt, Point& p, Color& c,
                      double t, double& w, int i) {
    const bool oc = inopt && inopt->one_color;
    const bool ow = inopt && inopt->one_weight;
    const Color& c0 = C[oc ? 0 : i];
    const Color& c1 = C[oc ? 0 : i + 1];
    const double w0 = W[ow ? 0 : i];
    // Gives the point's own values without rounding and without reading the next weight.
    if (t == 0.0) {
        p = P[i];
        c = c0;
        w = w0;
        return;
    }
    const double w1 = W[ow ? 0 : i + 1];
    p = P[i] * (1.0 - t) + P[i + 1] * t;
    c = Color_between(c0, c1, static_cast<float>(t));
    w = w0 * (1.0 - t) + w1 * t;
}

// ---------------------------------------------------------------- arcs

void inner_arc(vertex_array_holder& holder, const Point& P, const Color& C, const Color& C2, float step, float angle1,
               float angle2, float r, float r2, bool skip_ends, const Point* fan_point) {
    // Takes the shorter way round. From 0.5 to 6.0 is more than pi, so the end becomes about -0.28
    // and the arc runs downwards through 0.
    const float pi = static_cast<float>(kPi);
    if (angle2 > angle1 && angle2 - angle1 > pi)
        angle2 -= 2 * pi;
    else if (angle1 - angle2 > pi)
        angle1 -= 2 * pi;
    const bool up = angle2 > angle1;
    // Bounds the loops when the step is zero, tiny or not a number and the end angle would not be
    // reached.
    const int kMaxPairs = 102;

    // Adds a rim vertex followed by its partner, which is either on the second radius or the fixed
    // fan point. In a strip these pairs form a ring or a fan.
    auto emit = [&](float a) {
        const Point u(std::cos(a), -std::sin(a));
        holder.push(P + u * r, C);
        if (fan_point)
            holder.push(*fan_point, C2);
        else
            holder.push(P + u * r2, C2);
    };

    if (!skip_ends) {
        float a = angle1;
        for (int n = 0; n < kMaxPairs; ++n) {
            emit(a);
            // The exact comparison works because min and max return angle2 itself once a step
            // would pass it, so the end of the arc is hit precisely.
            if (a == angle2)
                break;
            a = up ? std::min(a + step, angle2) : std::max(a - step, angle2);
        }
    } else {
        // Starts one step in and stops short of angle2, for callers that place both end vertices
        // themselves.
        float a = up ? angle1 + step : angle1 - step;
        for (int n = 0; n < kMaxPairs && (up ? a < angle2 : a > angle2); ++n) {
            emit(a);
            a = up ? a + step : a - step;
        }
    }
}

void vectors_to_arc(vertex_array_holder& holder, const Point& P, const Color& C, const Color& C2, Point A, Point B,
                    float step, float r, float r2, bool skip_ends, const Point* fan_point) {
    // A and B run from the centre to the arc's ends and are r long; ArcAngle expects unit vectors.
    // So r must not be zero.
    A *= 1.0 / r;
    B *= 1.0 / r;
    const float angle1 = static_cast<float>(ArcAngle(A.x, A.y));
    const float angle2 = static_cast<float>(ArcAngle(B.x, B.y));
    inner_arc(holder, P, C, C2, step, angle1, angle2, r, r2, skip_ends, fan_point);
}

// The round end of a piece, as a strip: a fan over the half disc and the fade
// ring around it. O is the end point, T its core vector, X its cap vector.
void round_cap(vertex_array_holder& strip, const Point& O, const Color& C, const Point& T, float t, float r, Point B,
               const Point& X) {
    const double s = static_cast<double>(t) + r;
    // T and -T are half a turn apart, which leaves open on which side the arc runs. The small
    // vector B, turned towards the cap, tilts both ends that way, so that inner_arc's shorter way
    // is the outer half.
    B.follow_signs(X);
    const float step = static_cast<float>(get_PLJ_round_dangle(t, r));
    const Point a1 = (T + B) * (1.0 / t);
    const Point a2 = (B - T) * (1.0 / t);
    const float angle1 = static_cast<float>(ArcAngle(a1.x, a1.y));
    const float angle2 = static_cast<float>(ArcAngle(a2.x, a2.y));
    const Point fan = O + T;
    inner_arc(strip, O, C, C, step, angle1, angle2, t, 0, false, &fan);
    // The arc started and ended at slightly tilted angles; the exact core corners close the gap
    // that leaves.
    strip.push(O - T, C);
    strip.push(O + T, C);
    // Separates the finished disc from the ring, which shares the strip.
    strip.jump();
    strip.push(O + T, C);
    // T is t long, so s / t stretches it to the outer radius: with t = 2 and r = 1, s is 3 and the
    // factor 1.5.
    strip.push(O + T * (s / t), C, true);
    inner_arc(strip, O, C, Transparent(C), step, angle1, angle2, t, static_cast<float>(s), false, nullptr);
    strip.push(O - T, C);
    strip.push(O - T * (s / t), C, true);
}

// ---------------------------------------------------------------- segments

void segment_late(const Point* P, const Color* C, st_polyline* lines, vertex_array_holder& holder, Point cap_start,
                  Point cap_end) {
    // The body is six triangles: two for the core and two for the fade on either side. The caps
    // follow as strips that push() unrolls into the same holder.
    holder.set_mode(vertex_array_holder::kTriangles);
    // Butt and square ends are pulled in so the cap's fade ends at the end point.
    const Point a = (lines[0].joint == 0 || lines[0].joint == 2) ? P[0] - cap_start : P[0];
    const Point b = (lines[1].joint == 0 || lines[1].joint == 2) ? P[1] - cap_end : P[1];
    const Point T0 = lines[0].core, R0 = lines[0].fade, T1 = lines[1].core, R1 = lines[1].fade;
    const Color C0 = C[0], C1 = C[1];

    holder.push3(a + T0, a - T0, b + T1, C0, C0, C1);
    holder.push3(a - T0, b + T1, b - T1, C0, C1, C1);
    holder.push3(a + T0, a + T0 + R0, b + T1, C0, C0, C1, false, true, false);
    holder.push3(a + T0 + R0, b + T1, b + T1 + R1, C0, C1, C1, true, false, true);
    holder.push3(a - T0, a - T0 - R0, b - T1, C0, C0, C1, false, true, false);
    holder.push3(a - T0 - R0, b - T1, b - T1 - R1, C0, C1, C1, true, false, true);

    for (int end = 0; end < 2; ++end) {
        const Point X = end == 0 ? cap_start : cap_end;
        // A zero cap vector means that this end has no cap, as where a piece continues into the
        // next.
        if (X.is_zero())
            continue;
        const st_polyline& L = lines[end];
        const Color& c = C[end];
        ScratchHolders scratch(1);
        vertex_array_holder& strip = scratch[0];
        strip.set_mode(vertex_array_holder::kStrip);
        if (L.joint == 1) {
            round_cap(strip, P[end], c, L.core, L.core_width, L.fade_width, L.outstep, X);
        } else {
            const Point p = end == 0 ? a : b;
            const Point& T = L.core;
            const Point& R = L.fade;
            // The corners at p - T and p + T carry full colour, and the vertices around them have
            // none, so the cap fades outwards and at both corners. With an end at x = 10 and X =
            // (1, 0), p is at 9 and the outer edge falls on 10.
            strip.push(p - T - R, c, true);
            strip.push(p - T - R + X, c, true);
            strip.push(p - T, c);
            strip.push(p + T + R + X, c, true);
            strip.push(p + T, c);
            strip.push(p + T + R, c, true);
        }
        holder.push(strip);
    }
}

// Works out the vectors and caps of one straight piece and hands them to segment_late. Snapping
// and square caps change A.points in place, while A.colors stays as given.
void segment(st_anchor& A, const polyline_opt* options, bool cap_first, bool cap_last, signed char end_cap) {
    polyline_opt opt{};
    if (options)
        opt = *options;
    Point* P = A.points;
    // Colours are adjusted on a copy so that a point shared by two segments is
    // not faded twice.
    Color C[2] = {A.colors[0], A.colors[1]};
    const double* W = A.weights;
    // Widths below 1 share one geometry, so thinness is shown by alpha: weight 0.4 leaves 40
    // percent of it.
    for (int i = 0; i < 2; ++i)
        if (W[i] >= 0 && W[i] < 1)
            C[i].a *= static_cast<float>(W[i]);

    const double fcap = (opt.feathered && !opt.plain_caps) ? opt.feather_scale : 1.0;
    Point T, R, D;
    double r = 0, t = 0;
    make_T_R_C(P[0], P[1], &T, &R, &D, W[0], opt, &r, &t, nullptr, true);

    Point cap_start, cap_end;
    if (cap_first) {
        // A square end reaches past the point by the core's half width plus the fade. This must
        // precede segment_late, which pulls the end back by the cap vector.
        if (opt.cap_kind == 2)
            P[0] -= D * (t + r);
        cap_start = -D * fcap;
    }
    st_polyline lines[2];
    lines[0].joint = opt.cap_kind;
    lines[0].core_width = static_cast<float>(t);
    lines[0].fade_width = static_cast<float>(r);
    lines[0].core = T;
    lines[0].fade = R;
    // A short step along the line, later turned outwards by round_cap to choose the side of its
    // arc.
    lines[0].outstep = D * 0.01;

    // With equal weights the vectors of the first end serve the second as well.
    if (W[1] != W[0])
        make_T_R_C(P[0], P[1], &T, &R, &D, W[1], opt, &r, &t, nullptr, true);
    // An end_cap of -1 means the same kind as at the start.
    const signed char kind = end_cap == -1 ? opt.cap_kind : end_cap;
    if (cap_last) {
        if (kind == 2)
            P[1] += D * (t + r);
        cap_end = D * fcap;
    }
    lines[1].joint = kind;
    lines[1].core_width = static_cast<float>(t);
    lines[1].fade_width = static_cast<float>(r);
    lines[1].core = T;
    lines[1].fade = R;
    lines[1].outstep = D * 0.01;

    segment_late(P, C, lines, *A.holder, cap_start, cap_end);
}

// ---------------------------------------------------------------- polylines

namespace {

// Collects the vertices when the options ask for it and give a holder; otherwise draws them at
// once. Outlines come in a second pass so that they lie over the finished shapes.
void Output(vertex_array_holder* const* holders, int n, const polyline_opt* opt) {
    const polyline_output* out = opt ? opt->output : nullptr;
    if (out && out->collect && out->holder) {
        for (int i = 0; i < n; ++i)
            out->holder->push(*holders[i]);
    } else {
        for (int i = 0; i < n; ++i)
            backend::vah_draw(*holders[i]);
    }
    if (out && out->outline_triangles)
        for (int i = 0; i < n; ++i)
            holders[i]->draw_triangles();
}

}  // namespace

// Builds a run from one anchor per inner point, reaching from the middle of one piece to the
// middle of the next. For four points the anchors are P0, P1, mid(P1, P2) and then mid(P1, P2),
// P2, P3. They share one holder, so the run is output in one go.
void polyline_exact(const Point* P, const Color* C, const double* W, int N, const polyline_opt* opt,
                    const polyline_inopt* inopt) {
    if (N < 2)
        return;
    polyline_inopt in{};
    if (inopt)
        in = *inopt;
    const bool cap_first = !in.no_first_cap;
    const bool cap_last = !in.no_last_cap;
    auto col = [&](int i) -> const Color& { return C[in.one_color ? 0 : i]; };
    auto wt = [&](int i) { return W[in.one_weight ? 0 : i]; };

    Point S;
    Color SC;
    double SW;
    // A joined run starts at the middle of its first piece, where the run before it stopped.
    poly_point_inter(P, C, W, &in, S, SC, in.joined_first ? 0.5 : 0.0, SW, 0);

    ScratchHolders scratch(1);
    vertex_array_holder& holder = scratch[0];
    holder.set_mode(vertex_array_holder::kTriangles);
    st_anchor A;
    A.holder = &holder;

    if (N == 2) {
        A.points[0] = P[0];
        A.points[1] = P[1];
        A.colors[0] = col(0);
        A.colors[1] = col(1);
        A.weights[0] = wt(0);
        A.weights[1] = wt(1);
        segment(A, opt, cap_first, cap_last, -1);
    } else {
        Point prev = S;
        Color prevC = SC;
        double prevW = SW;
        for (int k = 1; k <= N - 2; ++k) {
            Point Q;
            Color QC;
            double QW;
            // The last anchor goes through to the end point, unless another run takes over at the
            // middle of the last piece.
            if (k == N - 2 && !in.joined_last) {
                Q = P[N - 1];
                QC = col(N - 1);
                QW = wt(N - 1);
            } else {
                Q = Point::mid(P[k], P[k + 1]);
                QC = Color_between(col(k), col(k + 1), 0.5f);
                QW = (wt(k) + wt(k + 1)) * 0.5;
            }
            A.points[0] = prev;
            A.points[1] = P[k];
            A.points[2] = Q;
            A.colors[0] = prevC;
            A.colors[1] = col(k);
            A.colors[2] = QC;
            A.weights[0] = prevW;
            A.weights[1] = wt(k);
            A.weights[2] = QW;
            // Caps belong to the outer ends, so inner anchors get none.
            anchor(A, opt, cap_first && k == 1, cap_last && k == N - 2);
            // The next anchor starts from exactly these values, which leaves no gap or colour step
            // between the two.
            prev = Q;
            prevC = QC;
            prevW = QW;
        }
    }
    vertex_array_holder* hs[1] = {&holder};
    Output(hs, 1, opt);
}

// Draws gentle bends without joins: core and fades are three parallel strips with one cross
// section per inner point. They run from P[1] to the middle of the last piece; the two ends are
// added as plain segments so that they can carry caps.
void polyline_approx(const Point* P, const Color* C, const double* W, int N, const polyline_opt* options,
                     const polyline_inopt* inopt) {
    if (N < 2)
        return;
    polyline_opt opt{};
    if (options)
        opt = *options;
    polyline_inopt in{};
    if (inopt)
        in = *inopt;
    const bool cap_first = !in.no_first_cap;
    const bool cap_last = !in.no_last_cap;
    auto col = [&](int i) -> const Color& { return C[in.one_color ? 0 : i]; };
    auto wt = [&](int i) { return W[in.one_weight ? 0 : i]; };
    const double fcore = (opt.feathered && !opt.plain_core) ? opt.feather_scale : 1.0;

    ScratchHolders scratch(5);
    vertex_array_holder& core = scratch[0];
    vertex_array_holder& fade_plus = scratch[1];
    vertex_array_holder& fade_minus = scratch[2];
    core.set_mode(vertex_array_holder::kStrip);
    fade_plus.set_mode(vertex_array_holder::kStrip);
    fade_minus.set_mode(vertex_array_holder::kStrip);

    // Adds a pair of vertices to each of the three strips. The inner fade vertices repeat the
    // core's edge points, so the strips meet without a gap.
    auto cross_section = [&](const Point& p, const Point& from, const Point& to, double w, const Color& c) {
        double t = 1.0, r = 0.0;
        determine_t_r(w, t, r);
        r *= fcore;
        Point D = to - from;
        D.normalize();
        Point n = D;
        n.perpen();
        const Point T = n * t, R = n * r;
        core.push(p + T, c);
        core.push(p - T, c);
        fade_plus.push(p + T, c);
        fade_plus.push(p + T + R, c, true);
        fade_minus.push(p - T, c);
        fade_minus.push(p - T - R, c, true);
    };

    // The section stands at right angles to the piece arriving at P[k]. For the small angles
    // accepted here, the bend needs no geometry of its own.
    for (int k = 1; k <= N - 2; ++k)
        cross_section(P[k], P[k - 1], P[k], wt(k), col(k));
    const Point M = Point::mid(P[N - 2], P[N - 1]);
    const Color MC = Color_between(col(N - 2), col(N - 1), 0.5f);
    const double MW = (wt(N - 2) + wt(N - 1)) * 0.5;
    cross_section(M, P[N - 2], P[N - 1], MW, MC);

    vertex_array_holder& first_h = scratch[3];
    vertex_array_holder& last_h = scratch[4];
    st_anchor first, last;
    first.holder = &first_h;
    last.holder = &last_h;
    {
        Point S;
        Color SC;
        double SW;
        poly_point_inter(P, C, W, &in, S, SC, in.joined_first ? 0.5 : 0.0, SW, 0);
        first.points[0] = S;
        first.points[1] = P[1];
        first.colors[0] = SC;
        first.colors[1] = col(1);
        first.weights[0] = SW;
        first.weights[1] = wt(1);
        segment(first, &opt, cap_first, false, -1);
    }
    // In a joined run the strips end at M, and the following run starts from that same middle
    // point.
    if (!in.joined_last) {
        last.points[0] = M;
        last.points[1] = P[N - 1];
        last.colors[0] = MC;
        last.colors[1] = col(N - 1);
        last.weights[0] = MW;
        last.weights[1] = wt(N - 1);
        segment(last, &opt, false, cap_last, -1);
    }
    vertex_array_holder* hs[5] = {&core, &fade_plus, &fade_minus, &first_h, &last_h};
    Output(hs, 5, options);
}

namespace {

// Runs s..to of a longer polyline, with the flags of a run inside it.
void FlushRun(const Point* P, const Color* C, const double* W, const polyline_opt* opt, const polyline_inopt& in, int s,
              int to, bool approx) {
    const Point* p = P + s;
    // A single shared colour or weight is read at index 0, so its pointer must not be advanced
    // with the points.
    const Color* c = C + (in.one_color ? 0 : s);
    const double* w = W + (in.one_weight ? 0 : s);
    polyline_inopt run = in;
    // Entry k is the length of the piece that ends at point k, so the lengths shift together with
    // the points.
    if (in.lengths)
        run.lengths = in.lengths + s;
    if (approx)
        polyline_approx(p, c, w, to - s + 1, opt, &run);
    else
        polyline_exact(p, c, w, to - s + 1, opt, &run);
}

}  // namespace

// Checks the input, decodes the cap flags and splits the line into runs. At an inner point where
// the bend changes between gentle and sharp, the run so far is output and a new one begins.
void polyline(const Vec2* PP, const Color* C, const double* W, int N, const polyline_opt* options,
              const polyline_inopt* inopt) {
    if (!PP || !C || !W || N < 2)
        return;
    polyline_opt opt{};
    if (options)
        opt = *options;
    polyline_inopt in{};
    if (inopt)
        in = *inopt;
    const std::vector<Point> points(PP, PP + N);
    const Point* P = points.data();

    // The tens digit drops caps and the units digit is the kind: 12 is kind 2 without the last
    // cap, 31 is kind 1 without either cap.
    if (opt.cap_kind >= 10) {
        const int tens = opt.cap_kind / 10;
        if (tens == 1)
            in.no_last_cap = true;
        if (tens == 2)
            in.no_first_cap = true;
        if (tens == 3)
            in.no_first_cap = in.no_last_cap = true;
        opt.cap_kind = static_cast<signed char>(opt.cap_kind % 10);
    }

    // Thin lines of one weight skip the split and are built exactly throughout.
    if (in.one_weight && W[0] < 1.6) {
        polyline_exact(P, C, W, N, &opt, &in);
        return;
    }
    if (N < 3) {
        polyline_exact(P, C, W, N, &opt, &in);
        return;
    }

    const double cos15 = 0.9659258262890683, cos10 = 0.984807753012208, cos25 = 0.9063077870366499;
    bool approx = false;
    // Start points of the current sharp run (e) and the current gentle run (a).
    int e = 0, a = 0;
    auto flush = [&](int s, int to, bool asApprox, bool last) {
        polyline_inopt run = in;
        // A run that does not start at point 0 continues another one, so it begins half way along
        // its first piece and has no first cap. The last flag does the same for the far end.
        run.joined_first = s != 0;
        run.no_first_cap = in.no_first_cap || s != 0;
        run.joined_last = !last;
        if (!last)
            run.no_last_cap = true;
        FlushRun(P, C, W, &opt, run, s, to, asApprox);
    };

    for (int k = 1; k <= N - 2; ++k) {
        Point d1 = P[k] - P[k - 1], d2 = P[k + 1] - P[k];
        double L1, L2;
        if (in.lengths) {
            L1 = in.lengths[k];
            L2 = in.lengths[k + 1];
        } else {
            L1 = d1.length();
            L2 = d2.length();
        }
        // Supplied lengths are used as divisors unchanged, so they must not be zero. Computed ones
        // fall back to 1 for coinciding points.
        const double div1 = in.lengths ? L1 : (L1 > kNegligible ? L1 : 1.0);
        const double div2 = in.lengths ? L2 : (L2 > kNegligible ? L2 : 1.0);
        // Cosine of the turn at point k: 1 is straight on, 0 a right angle.
        const double c = Point::dot(d1 * (1.0 / div1), d2 * (1.0 / div2));
        const double w = W[in.one_weight ? 0 : k];
        // Gentle means a turn below 10 degrees, below 15 when the width is under 7, or below 25
        // when the width exceeds the mean length of both pieces. A 12 degree turn counts as gentle
        // at width 3, but at width 8 only between pieces that average less than 8.
        const bool smooth = (c > cos15 && w < 7.0) || c > cos10 || (w > (L1 + L2) / 2 && c > cos25);

        if (smooth && !approx) {
            approx = true;
            // At k = 1 no sharp run has gathered yet, so the gentle run simply starts at point 0.
            if (k >= 2) {
                // Starting one point early makes the runs overlap by a piece. With points 1 and 2
                // sharp and 3 and 4 gentle out of six, the first run gets points 0 to 3 and stops
                // at mid(P2, P3); the second gets 2 to 5 and starts there.
                flush(e > 0 ? e - 1 : e, k, false, false);
                a = k;
            }
        } else if (!smooth && approx) {
            flush(a > 0 ? a - 1 : a, k, true, false);
            approx = false;
            e = k;
        }
    }
    // The run still open at the end takes the rest of the line and, unless it was switched off,
    // the last cap.
    if (approx)
        flush(a > 0 ? a - 1 : a, N - 1, true, true);
    else
        flush(e > 0 ? e - 1 : e, N - 1, false, true);
}

// Outputs one run of a line that the caller has split. It starts one point before from, as the
// runs in polyline() do. With N = 10, from = 3 and to = 6 it spans mid(P2, P3) to mid(P5, P6), so
// the next run must begin at from = 6.
void polyline_range(const Point* P, const Color* C, const double* W, int N, const polyline_opt* opt,
                    const polyline_inopt* inopt, int from, int to, bool approx) {
    if (!P || !C || !W || from < 0 || to >= N || from > to)
        return;
    polyline_inopt in{};
    if (inopt)
        in = *inopt;
    const int s = from > 0 ? from - 1 : from;
    in.joined_first = s != 0;
    in.joined_last = to != N - 1;
    in.no_first_cap = in.no_first_cap || in.joined_first;
    in.no_last_cap = in.no_last_cap || in.joined_last;
    FlushRun(P, C, W, opt, in, s, to, approx);
}

}  // namespace VASErin

// ---------------------------------------------------------------- backend

namespace backend {

namespace {
// Not owned, and shared by all threads, unlike the scratch holders. While it is null, vah_draw
// does nothing.
TPolylineTarget* g_target = nullptr;
}

void set_target(TPolylineTarget* target) { g_target = target; }
TPolylineTarget* get_target() { return g_target; }

// Sends one holder to the target and leaves its contents in place, so a holder can be drawn again.
// State, shader and buffers are set up before the draw call that depends on them.
void vah_draw(vertex_array_holder& vah) {
    if (vah.count <= 0 || !g_target)
        return;
    const bool strip = vah.mode == vertex_array_holder::kStrip;
    const long n = static_cast<long>(vah.data.size() / 3);
    // A strip needs three vertices for its first triangle; fewer would ask for
    // a negative (wrapped) number of strip indices.
    if (strip && n < 3)
        return;
    TPolylineTarget& g = *g_target;
    g.SetBlendMode(5, 6, 0, 0);
    g.UseVertexColorShader();
    g.ClearTextureSlot(0);
    // A strip of n vertices has n - 2 triangles and so 3 * n - 6 indices: 5 vertices give 3
    // triangles and 9 indices.
    if (strip)
        g.BindTriStripIndizesBuffer(static_cast<unsigned long>(n - 2));
    g.UploadVertices(vah.count * 12, vah.data.data());
    const int pos = g.GetAttrib("position");
    const int col = g.GetAttrib("color");
    // A vertex is 12 bytes long: two floats for the position at offset 0, then four colour bytes
    // at offset 8. This must match the three floats that push() stores.
    g.SetupArrays(VertexArray{pos, 0, 12, 2, 4, true}, VertexArray{col, 8, 12, 4, 1, true});
    if (strip)
        g.DrawIndexedTriangles(0, static_cast<int>(3 * n - 6));
    else
        g.DrawArraysTriangles(0, vah.count);
}

void polyline(const Vec2*, Color, double, int, const polyline_opt*) {}
void swap_pixel(unsigned char*, int, int, int, int, int) {}

}  // namespace backend

// ---------------------------------------------------------------- public entry points

namespace {
VASErin::polyline_inopt Flags(bool oneColor, bool oneWeight) {
    VASErin::polyline_inopt in{};
    in.one_color = oneColor;
    in.one_weight = oneWeight;
    return in;
}
}  // namespace

void polyline(const Vec2* P, const Color* C, const double* W, int N, const polyline_opt* opt) {
    VASErin::polyline(P, C, W, N, opt, nullptr);
}

// The parameters themselves serve as arrays of one element. The flags are what keeps the code
// below from reading past them.
void polyline(const Vec2* P, Color C, double W, int N, const polyline_opt* opt) {
    const VASErin::polyline_inopt in = Flags(true, true);
    VASErin::polyline(P, &C, &W, N, opt, &in);
}

void polyline(const Vec2* P, const Color* C, double W, int N, const polyline_opt* opt) {
    const VASErin::polyline_inopt in = Flags(false, true);
    VASErin::polyline(P, C, &W, N, opt, &in);
}

void polyline(const Vec2* P, Color C, const double* W, int N, const polyline_opt* opt) {
    const VASErin::polyline_inopt in = Flags(true, false);
    VASErin::polyline(P, &C, W, N, opt, &in);
}

// Two points take the polyline path too, so encoded cap kinds work here as well.
void segment(Vec2 P1, Vec2 P2, Color C1, Color C2, double W1, double W2, const polyline_opt* opt) {
    const Vec2 P[2] = {P1, P2};
    const Color C[2] = {C1, C2};
    const double W[2] = {W1, W2};
    VASErin::polyline(P, C, W, 2, opt, nullptr);
}

void segment(Vec2 P1, Vec2 P2, Color C, double W, const polyline_opt* opt) {
    const Vec2 P[2] = {P1, P2};
    const VASErin::polyline_inopt in = Flags(true, true);
    VASErin::polyline(P, &C, &W, 2, opt, &in);
}

void segment(Vec2 P1, Vec2 P2, Color C1, Color C2, double W, const polyline_opt* opt) {
    segment(P1, P2, C1, C2, W, W, opt);
}

void segment(Vec2 P1, Vec2 P2, Color C, double W1, double W2, const polyline_opt* opt) {
    segment(P1, P2, C, C, W1, W2, opt);
}

// The caller owns the holder and releases it with delete_array_holder. The functions around it
// accept null.
vertex_array_holder* new_array_holder() { return new vertex_array_holder(); }

void clear_array_holder(vertex_array_holder* h) {
    if (h)
        h->clear();
}

void draw_array_holder(vertex_array_holder* h) {
    if (h)
        backend::vah_draw(*h);
}

int array_holder_getCount(vertex_array_holder* h) { return h ? h->count : 0; }

void delete_array_holder(vertex_array_holder* h) { delete h; }

namespace renderer {
void init() {}
void before() {}
void after() {}
Image get_image() { return Image{nullptr, 0, 0}; }
}  // namespace renderer

}  // namespace VASEr
