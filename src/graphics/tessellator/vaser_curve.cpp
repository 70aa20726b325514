// Cubic Bezier chains for the polyline tessellator: adaptive flattening into
// a point buffer, gradients along the path, and drawing as one polyline whose
// segment lengths are known.
#include <cmath>

#include "graphics/tessellator/vaser.h"

namespace VASEr {
namespace VASErin {

// Turns a chain of cubic curves into one polyline and draws it. Each finite cubic is halved until
// its pieces are flat enough, and the chosen points go through a callback into a buffer that keeps
// positions, colours and weights in step and sums the segment lengths. A gradient, if given, then
// rewrites colours and weights by distance travelled, so it must run after the flattening and
// before the drawing. The subdivision reports interior points only; its callers add the end
// points.
const Color default_color = {0, 0, 0, 1};

namespace {

const double kCurvePi = 3.141592653589793;
const double kSignificant = 1e-30;
// Below this tolerance, in radians, the turn angle is ignored and flatness alone ends the
// subdivision.
const double kAngleEpsilon = 0.01;
const unsigned kMaxLevel = 32;
// The depth limit alone still allows 2^33 subdivisions for curves that never
// flatten (huge coordinates); this caps the work of one cubic.
const unsigned long kMaxSubdivisions = 1ul << 20;

double AngleDiff(double a, double b) {
    double d = std::fabs(a - b);
    // Two atan2 results can lie almost a full turn apart: 170 and -170 degrees differ by 340 but
    // turn by only 20.
    if (d >= kCurvePi)
        d = 2 * kCurvePi - d;
    return d;
}

struct Flattener {
    double angle_tolerance, cusp_limit, dts;
    bezier_callback cb;
    void* obj;
    // Shared by both halves of the recursion, so it limits the total number of calls, not the
    // depth. recursive_bezier starts each cubic with a full budget.
    unsigned long budget;

    void emit(double x, double y) { cb(obj, x, y); }

    void run(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4, unsigned level) {
        // A piece cut off here emits nothing, so the polyline joins the points on either side of
        // it directly.
        if (level > kMaxLevel || budget == 0)
            return;
        --budget;
        const double x12 = (x1 + x2) / 2, y12 = (y1 + y2) / 2;
        const double x23 = (x2 + x3) / 2, y23 = (y2 + y3) / 2;
        const double x34 = (x3 + x4) / 2, y34 = (y3 + y4) / 2;
        const double x123 = (x12 + x23) / 2, y123 = (y12 + y23) / 2;
        const double x234 = (x23 + x34) / 2, y234 = (y23 + y34) / 2;
        const double x1234 = (x123 + x234) / 2, y1234 = (y123 + y234) / 2;

        const double dx = x4 - x1, dy = y4 - y1;
        // These cross products are a control point's distance from the chord times the chord
        // length, which is the form the squared comparisons below expect. Case 0 reuses d2 and d3,
        // first for positions along the chord and then for squared distances.
        double d2 = std::fabs((x2 - x4) * dy - (y2 - y4) * dx);
        double d3 = std::fabs((x3 - x4) * dy - (y3 - y4) * dx);
        const int sig = ((d2 > kSignificant) ? 2 : 0) + ((d3 > kSignificant) ? 1 : 0);
        switch (sig) {
        case 0: {
            // All points on one line, or p1 = p4.
            double k = dx * dx + dy * dy;
            if (k == 0) {
                d2 = calc_sq_distance(x1, y1, x2, y2);
                d3 = calc_sq_distance(x4, y4, x3, y3);
            } else {
                k = 1 / k;
                // Positions along the chord, 0 at p1 and 1 at p4. With both strictly inside, the
                // chord already covers the curve and no point is needed. Otherwise each becomes
                // the squared distance from the control point to the nearest point of the chord.
                d2 = k * ((x2 - x1) * dx + (y2 - y1) * dy);
                d3 = k * ((x3 - x1) * dx + (y3 - y1) * dy);
                if (d2 > 0 && d2 < 1 && d3 > 0 && d3 < 1)
                    return;  // 1---2---3---4
                if (d2 <= 0)
                    d2 = calc_sq_distance(x2, y2, x1, y1);
                else if (d2 >= 1)
                    d2 = calc_sq_distance(x2, y2, x4, y4);
                else
                    d2 = calc_sq_distance(x2, y2, x1 + d2 * dx, y1 + d2 * dy);
                if (d3 <= 0)
                    d3 = calc_sq_distance(x3, y3, x1, y1);
                else if (d3 >= 1)
                    d3 = calc_sq_distance(x3, y3, x4, y4);
                else
                    d3 = calc_sq_distance(x3, y3, x1 + d3 * dx, y1 + d3 * dy);
            }
            if (d2 > d3) {
                if (d2 < dts) {
                    emit(x2, y2);
                    return;
                }
            } else if (d3 < dts) {
                emit(x3, y3);
                return;
            }
            break;
        }
        case 1:
            // p1, p2, p4 collinear; p3 significant.
            if (d3 * d3 <= dts * (dx * dx + dy * dy)) {
                if (angle_tolerance < kAngleEpsilon) {
                    emit(x23, y23);
                    return;
                }
                const double a = AngleDiff(std::atan2(y4 - y3, x4 - x3), std::atan2(y3 - y2, x3 - x2));
                if (a < angle_tolerance) {
                    emit(x2, y2);
                    emit(x3, y3);
                    return;
                }
                // AngleDiff of two atan2 results is at most pi, so only a limit below that can
                // trigger this branch, and 0 switches it off. A sharper corner keeps just its
                // control point instead of splitting further.
                if (cusp_limit != 0.0 && a > cusp_limit) {
                    emit(x3, y3);
                    return;
                }
            }
            break;
        case 2:
            // p1, p3, p4 collinear; p2 significant.
            if (d2 * d2 <= dts * (dx * dx + dy * dy)) {
                if (angle_tolerance < kAngleEpsilon) {
                    emit(x23, y23);
                    return;
                }
                const double a = AngleDiff(std::atan2(y3 - y2, x3 - x2), std::atan2(y2 - y1, x2 - x1));
                if (a < angle_tolerance) {
                    emit(x2, y2);
                    emit(x3, y3);
                    return;
                }
                if (cusp_limit != 0.0 && a > cusp_limit) {
                    emit(x2, y2);
                    return;
                }
            }
            break;
        case 3:
            // Squaring both sides avoids a root and a division by the chord length. With a chord
            // of 10 and both control points 0.4 away, d2 + d3 is 8, and 64 <= 1 * 100 passes for a
            // squared tolerance of 1.
            if ((d2 + d3) * (d2 + d3) <= dts * (dx * dx + dy * dy)) {
                if (angle_tolerance < kAngleEpsilon) {
                    emit(x23, y23);
                    return;
                }
                const double k = std::atan2(y3 - y2, x3 - x2);
                const double a1 = AngleDiff(k, std::atan2(y2 - y1, x2 - x1));
                const double a2 = AngleDiff(std::atan2(y4 - y3, x4 - x3), k);
                if (a1 + a2 < angle_tolerance) {
                    emit(x23, y23);
                    return;
                }
                if (cusp_limit != 0.0) {
                    if (a1 > cusp_limit) {
                        emit(x2, y2);
                        return;
                    }
                    if (a2 > cusp_limit) {
                        emit(x3, y3);
                        return;
                    }
                }
            }
            break;
        }
        // The first half runs first so that points arrive in path order. Neither half emits the
        // split point they share.
        run(x1, y1, x12, y12, x123, y123, x1234, y1234, level + 1);
        run(x1234, y1234, x234, y234, x34, y34, x4, y4, level + 1);
    }
};

bool Finite(const Vec2& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

double calc_sq_distance(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1, dy = y2 - y1;
    return dx * dx + dy * dy;
}

void recursive_bezier(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                      unsigned level, double angle_tolerance, double cusp_limit, double distance_tolerance_square,
                      bezier_callback callback, void* object) {
    if (!callback)
        return;
    Flattener f{angle_tolerance, cusp_limit, distance_tolerance_square, callback, object, kMaxSubdivisions};
    f.run(x1, y1, x2, y2, x3, y3, x4, y4, level);
}

void curve4_div(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                double approximation_scale, double angle_tolerance, double cusp_limit, bezier_callback callback,
                void* object) {
    if (!callback)
        return;
    // Half a unit at the given scale, squared for the comparison: scale 2 gives 0.25, passed on as
    // 0.0625.
    const double d = 0.5 / approximation_scale;
    callback(object, x1, y1);
    recursive_bezier(x1, y1, x2, y2, x3, y3, x4, y4, 0, angle_tolerance, cusp_limit, d * d, callback, object);
    callback(object, x4, y4);
}

// Refuses a point equal to the last one, along with its colour and weight, and returns false.
// Consecutive cubics share an end point, so this keeps their joint from becoming a zero-length
// segment.
bool polyline_buffer::addvertex(const Vec2& p, const Color* c, double w) {
    if (count > 0) {
        const Vec2& last = points.back();
        if (last.x == p.x && last.y == p.y)
            return false;
    }
    if (count > 0) {
        const Vec2& last = points.back();
        const double d = std::sqrt(calc_sq_distance(last.x, last.y, p.x, p.y));
        lengths.push_back(d);
        length += d;
    }
    points.push_back(p);
    // A null colour or a zero weight means carry on from the previous vertex, so a weight of zero
    // cannot be stored. The first vertex falls back to opaque black and weight 1.
    if (c)
        colors.push_back(*c);
    else
        colors.push_back(count == 0 ? default_color : colors.back());
    if (w != 0.0)
        weights.push_back(w);
    else
        weights.push_back(count == 0 ? 1.0 : weights.back());
    ++count;
    return true;
}

// The object must be a polyline_buffer, which polybezier passes alongside this callback.
void polyline_buffer::point_cb(void* obj, double x, double y) {
    static_cast<polyline_buffer*>(obj)->addvertex(Vec2{x, y}, nullptr, 0.0);
}

double grad_getstep(double a, double b, double t, double d) { return (a * (d - t) + b * t) / d; }

// Walks the vertices once with separate stop indexes for weight, colour and alpha. The search for
// the next stop resumes where the last one ended, so positions must ascend. L must hold n entries,
// since L[i] is added before vertex i is evaluated. With fewer than two stops or a null array, C
// and W stay as they were.
void gradient_apply(const gradient* g, Color* C, double* W, const double* L, int n, double total) {
    if (!g || !g->stops || g->stop_count < 2 || !C || !W || !L)
        return;
    const gradient_stop* st = g->stops;
    const int count = g->stop_count;
    auto isWeight = [](char k) { return k == 4; };
    // Kind 1 counts as both colour and alpha, 2 as colour alone, 3 as alpha alone and 4 as weight.
    auto isColour = [](char k) { return k == 1 || k == 2; };
    auto isAlpha = [](char k) { return k == 1 || k == 3; };
    auto next = [&](int from, double t, auto pred) {
        for (int j = from; j < count; ++j)
            if (pred(st[j].kind) && t <= st[j].position)
                return j;
        return from;
    };
    auto prev = [&](int from, int current, double t, auto pred) {
        for (int j = from; j >= 0; --j)
            if (pred(st[j].kind) && t >= st[j].position)
                return j;
        return current;
    };

    double s = 0;
    int jw = 0, jc = 0, ja = 0, pw = 0, pc = 0, pa = 0;
    for (int i = 0; i < n; ++i) {
        s += L[i];
        // Unit 0 measures stops as fractions of the path, so 30 of 120 is 0.25; other units use
        // the plain distance.
        const double t = g->unit == 0 ? s / total : s;
        const int nw = next(jw, t, isWeight);
        const int nc = next(jc, t, isColour);
        const int na = next(ja, t, isAlpha);
        pw = prev(nw, pw, t, isWeight);
        pc = prev(nc, pc, t, isColour);
        pa = prev(na, pa, t, isAlpha);

        if (nc == pc) {
            C[i] = st[nc].color;
        } else {
            float u = static_cast<float>((t - st[pc].position) / (st[nc].position - st[pc].position));
            // The negated test also turns a NaN from zero divided by zero into 0. In the normal
            // case, stops at 0.2 and 0.6 with t = 0.3 give u = 0.25.
            if (!(u >= 0.0f))
                u = 0.0f;
            if (u > 1.0f)
                u = 1.0f;
            const Color& a = st[pc].color;
            const Color& b = st[nc].color;
            C[i] = Color{a.r * (1 - u) + b.r * u, a.g * (1 - u) + b.g * u, a.b * (1 - u) + b.b * u,
                         a.a * (1 - u) + b.a * u};
        }
        if (nw == pw) {
            W[i] = st[nw].weight;
        } else {
            const double d = st[nw].position - st[pw].position;
            const double e = t - st[pw].position;
            W[i] = ((d - e) * st[pw].weight + e * st[nw].weight) / d;
        }
        // This must follow the colour step, which writes all four channels and would otherwise
        // overwrite the alpha taken from its own stops.
        if (na == pa) {
            C[i].a = st[na].color.a;
        } else {
            const double d = st[na].position - st[pa].position;
            const double e = t - st[pa].position;
            C[i].a = static_cast<float>((e * st[na].color.a + (d - e) * st[pa].color.a) / d);
        }
        jw = nw;
        jc = nc;
        ja = na;
    }
}

void polybezier(const Vec2* P, const gradient* g, int N, const polybezier_opt* opt, const polybezier_inopt* inopt) {
    polyline_opt line{};
    line.joint_kind = 1;
    if (opt && opt->line_options)
        line = *opt->line_options;

    polyline_buffer B;
    if (inopt && inopt->target)
        B = *inopt->target;

    if (P && N >= 4) {
        // Neighbouring cubics share a point, so N = 7 gives two curves; leftover points that do
        // not complete a curve are ignored.
        for (int k = 0; k + 3 < N; k += 3) {
            // A curve with a non-finite control point never flattens; leave it out.
            if (!Finite(P[k]) || !Finite(P[k + 1]) || !Finite(P[k + 2]) || !Finite(P[k + 3]))
                continue;
            B.addvertex(P[k]);
            recursive_bezier(P[k].x, P[k].y, P[k + 1].x, P[k + 1].y, P[k + 2].x, P[k + 2].y, P[k + 3].x, P[k + 3].y, 0,
                             kCurvePi / 12, 5.0, 1.0, &polyline_buffer::point_cb, &B);
            B.addvertex(P[k + 3]);
        }
    }
    if (g)
        gradient_apply(g, B.colors.data(), B.weights.data(), B.lengths.data(), B.count, B.length);
    if ((!inopt || !inopt->evaluate_only) && B.count > 0) {
        polyline_inopt flags{};
        flags.lengths = B.lengths.data();
        polyline(B.points.data(), B.colors.data(), B.weights.data(), B.count, &line, &flags);
    }
}

}  // namespace VASErin

void polybezier(const Vec2* P, const gradient* g, int N, const polybezier_opt* opt) {
    VASErin::polybezier(P, g, N, opt, nullptr);
}

void polybezier(const Vec2* P, Color C, double W, int N, const polybezier_opt* opt) {
    // One stop carries colour and alpha, the other weight, which just meets the two-stop minimum
    // of gradient_apply. The array is local and needs to live only until the call below returns.
    gradient_stop stops[2];
    stops[0].position = 0;
    stops[0].kind = 1;
    stops[0].color = C;
    stops[1].position = 0;
    stops[1].kind = 4;
    stops[1].weight = W;
    const gradient g{stops, 2, 0};
    VASErin::polybezier(P, &g, N, opt, nullptr);
}

}  // namespace VASEr
