// Joints of the polyline tessellator: one three-point piece (an anchor) from
// the middle of one segment over a point to the middle of the next, its caps,
// and the knife cuts that keep a folded inner side from showing through.
#include <algorithm>
#include <cmath>

#include "graphics/tessellator/vaser.h"

namespace VASEr {
namespace VASErin {

// Builds the triangles of one bend and its optional end caps. anchor() turns three points with
// weights into offset vectors, widths, a miter point and cut points, all stored in A.lines and
// relative to the points except for the absolute cut points. anchor_cap() and anchor_late() then
// read those vectors and append triangles to A.holder, so the vectors must be complete before
// either runs. Very thin bends and exact fold-backs skip this and go to segment(). The knife
// functions work on finished triangles instead: they split them along a line and keep one side.
void round_cap(vertex_array_holder& strip, const Point& O, const Color& C, const Point& T, float t, float r, Point B,
               const Point& X);

namespace {

const double kAnchorPi = 3.141592653589793;

struct Widths {
    double t = 1.0, r = 0.0;
};

// Only the fade width is multiplied by fcore; the core half-width t stays as determine_t_r() gives
// it.
Widths WidthsOf(double w, double fcore) {
    Widths x;
    determine_t_r(w, x.t, x.r);
    x.r *= fcore;
    return x;
}

Point Normal(Point d) {
    d.perpen();
    return d;
}

// Coincident points give a vector of about zero length here rather than NaN, because normalize()
// divides by 1.0 when the length is negligible.
Point Normalized(Point d) {
    d.normalize();
    return d;
}

// z is negated unless it points away from q as seen from p.
void PointAway(Point& z, const Point& p, const Point& q) {
    // The test is written as a negated "greater than", so a vector exactly perpendicular to p - q
    // is flipped as well. On a straight path the resulting side is therefore arbitrary, and
    // anchor() realigns the sides afterwards.
    if (!(Point::dot(z, p - q) > 0))
        z = -z;
}

// Angle of z in 0..2*pi, growing towards negative y: with t = 2, (2, 0) gives about 0, (0, -2)
// gives pi/2 and (0, 2) gives 3*pi/2. The clamp keeps rounding from pushing acos out of its
// domain, and the NaN test catches 0/0 when t is zero.
double ArcAngle(const Point& z, double t) {
    double x = std::clamp(z.x / t, -0.99999999999, 0.99999999999);
    if (std::isnan(x))
        x = 0;
    double a = std::acos(x);
    if (z.y / t > 0)
        a = 2 * kAnchorPi - a;
    return a;
}

double Cross(const Point& a, const Point& b) { return a.x * b.y - a.y * b.x; }

Color AnchorTransparent(Color c) {
    c.a = 0;
    return c;
}

// Draws the anchor's second half (points 1 to 2) as one plain segment: the
// points, colours and weights move one place down, the caps take kind `k` and
// the segment ends with the cap kind that the options had.
void SecondSegment(st_anchor& A, polyline_opt& opt, signed char k, bool cap_first, bool cap_last) {
    // The old kind has to be saved before it is overwritten: from here opt.cap_kind describes the
    // end at the joint, while the far end still needs the caller's kind, which segment() receives
    // as its last argument. opt is changed for the caller too, which is harmless to users because
    // anchor() passes its own copy.
    const signed char remembered = opt.cap_kind;
    opt.cap_kind = k;
    A.points[0] = A.points[1];
    A.points[1] = A.points[2];
    A.colors[0] = A.colors[1];
    A.colors[1] = A.colors[2];
    A.weights[0] = A.weights[1];
    A.weights[1] = A.weights[2];
    segment(A, &opt, cap_first, cap_last, remembered);
}

}  // namespace

// z and ref are directions, not positions. The sign of the cross product with b - a tells the
// side, and a vector parallel to the line counts as the positive side.
void same_side_of_line(Point& z, const Point& ref, const Point& a, const Point& b) {
    const Point line = b - a;
    const bool sideZ = Cross(line, z) >= 0;
    const bool sideRef = Cross(line, ref) >= 0;
    if (sideZ != sideRef)
        z = -z;
}

// Works on A in place: square caps move the end points, weights below 1 reduce the colours' alpha,
// and SecondSegment() shifts the points down. A caller must therefore refill points, colours and
// weights before using A again. A.holder must be set, and null options mean all zero.
int anchor(st_anchor& A, const polyline_opt* options, bool cap_first, bool cap_last) {
    polyline_opt opt{};
    if (options)
        opt = *options;
    Point* P = A.points;
    Color* C = A.colors;
    double* W = A.weights;
    st_polyline* L = A.lines;
    for (int i = 0; i < 3; ++i)
        L[i] = st_polyline{};
    A.cap_start = Point();
    A.cap_end = Point();
    A.holder->set_mode(vertex_array_holder::kTriangles);

    const double fcore = (opt.feathered && !opt.plain_core) ? opt.feather_scale : 1.0;
    const double fcap = (opt.feathered && !opt.plain_caps) ? opt.feather_scale : 1.0;

    // Thin lines: two plain segments.
    if ((opt.feathered ? opt.feather_scale : 0.0) + W[1] < 1.6) {
        // A round joint is imitated by giving both segments a round cap at the shared point; other
        // joints get butt ends there. Example: weight 1.5 without feathering is below 1.6 and
        // lands here, whereas a feather scale of 2 keeps any non-negative weight out.
        const signed char k = opt.joint_kind == 2 ? 1 : 0;
        segment(A, &opt, cap_first, false, k);
        SecondSegment(A, opt, k, false, cap_last);
        return 0;
    }

    // A line thinner than one unit is shown fainter instead: weight 0.5 halves the alpha. This
    // comes after the thin-line exit, so segment() gets unreduced colours in that case.
    for (int i = 0; i < 3; ++i)
        if (W[i] >= 0 && W[i] < 1)
            C[i].a *= static_cast<float>(W[i]);
    const bool varying = W[0] != W[1] || W[2] != W[1];
    const Widths w0 = WidthsOf(W[0], fcore), w1 = WidthsOf(W[1], fcore), w2 = WidthsOf(W[2], fcore);

    // First half.
    const Point D0 = Normalized(P[1] - P[0]);
    // T2 and R2 are the core and fade offsets at the start, T31 and R31 those at the middle point.
    // They differ only in length, and only when the weights vary, which makes the half taper.
    Point T2 = Normal(D0) * w0.t, R2 = Normal(D0) * w0.r;
    Point T31 = varying ? Normal(D0) * w1.t : T2;
    Point R31 = varying ? Normal(D0) * w1.r : R2;
    // Puts the start offsets on the outer side of the bend, away from P[2]. The core vector then
    // copies the signs of the fade vector, which works because both are parallel.
    PointAway(R2, P[1], P[2]);
    T2.follow_signs(R2);
    L[0].outstep = D0;

    if (cap_first) {
        // A square cap lengthens the line by its full half-width, fade included, by moving the end
        // point itself. This must precede P_las below, which is derived from the moved point.
        if (opt.cap_kind == 2)
            P[0] -= D0 * (w0.t + w0.r);
        A.cap_start = -D0 * fcap;
    }
    L[0].joint = opt.cap_kind;
    L[0].core = T2;
    L[0].fade = R2;
    L[0].core_width = static_cast<float>(w0.t);
    L[0].fade_width = static_cast<float>(w0.r);
    L[1].in_core = T31;
    L[1].in_fade = R31;

    if (cap_last) {
        const Point D2 = Normalized(P[2] - P[1]);
        if (opt.cap_kind == 2)
            P[2] += D2 * (w2.t + w2.r);
        L[2].outstep = D2;
        A.cap_end = D2 * fcap;
    }

    Point P_las = P[0], P_nxt = P[2];
    // Butt and square caps fade out inside the end point, so the body has to stop one cap vector
    // earlier. With P[0] at (0, 0), direction (1, 0) and fcap 1, cap_start is (-1, 0) and the body
    // begins at (1, 0). Without a cap the vector is zero and nothing moves.
    if (opt.cap_kind == 0 || opt.cap_kind == 2) {
        P_las = P[0] - A.cap_start;
        P_nxt = P[2] - A.cap_end;
    }

    // Both halves at the joint.
    const Point D_in = Normalized(P[1] - P_las);
    Point T1 = Normal(D_in) * w0.t, R1 = Normal(D_in) * w0.r;
    Point T21 = varying ? Normal(D_in) * w1.t : T1;
    Point R21 = varying ? Normal(D_in) * w1.r : R1;
    const Point D_out = Normalized(P_nxt - P[1]);
    Point T2o = Normal(D_out) * w1.t, R2o = Normal(D_out) * w1.r;
    Point T31o = varying ? Normal(D_out) * w2.t : T2o;
    Point R31o = varying ? Normal(D_out) * w2.r : R2o;
    L[1].core = T2o;
    L[1].fade = R2o;
    L[1].outstep = D_out;
    L[1].core_width = static_cast<float>(w1.t);
    L[1].fade_width = static_cast<float>(w1.r);
    L[2].in_core = T31o;
    L[2].in_fade = R31o;

    const double c = -Point::dot(D_in, D_out);  // 1: turns back, -1: straight on

    // The outstep moves the outer fade corners along their segments at the joint. Here it is cut
    // to a hundredth, so those corners practically coincide with the ends of the joint's own fade.
    if ((c < 0 && opt.joint_kind == 1) || opt.joint_kind == 2 || (opt.joint_kind != 1 && opt.cap_kind == 1)) {
        L[0].outstep *= 0.01;
        L[1].outstep *= 0.01;
        L[2].outstep *= 0.01;
    }

    // Turn the offsets to the outer side of the turn.
    PointAway(T1, P[1], P_nxt);
    PointAway(T21, P[1], P_nxt);
    R1.follow_signs(T1);
    R21.follow_signs(T21);
    L[1].in_core.follow_signs(T21);
    L[1].in_fade.follow_signs(T21);
    PointAway(T2o, P[1], P_las);
    PointAway(T31o, P[1], P_las);
    R2o.follow_signs(T2o);
    R31o.follow_signs(T31o);
    L[1].core.follow_signs(T2o);
    L[1].fade.follow_signs(T2o);

    // Miter point of the two outer core edges.
    bool miterFailed = false;
    {
        Point pt;
        // Any crossing of the two infinite lines will do, since the outer edges normally meet
        // beyond the ends of both halves; only parallel edges (0) have no miter point.
        const int res = Point::intersect(P_las + T1, P[1] + T21, P_nxt + T31o, P[1] + T2o, pt);
        if (res != 0) {
            // The fade corner lies on the same diagonal, scaled by r / t: with t = 2, r = 1 and a
            // miter vector of (2, 2) the extension is (1, 1).
            L[1].miter_core = pt - P[1];
            L[1].miter_fade = L[1].miter_core * (static_cast<double>(L[1].fade_width) / L[1].core_width);
        } else {
            L[1].miter_core = L[1].core;
            L[1].miter_fade = L[1].fade;
            miterFailed = true;
        }
    }

    // Where the inner side folds over itself.
    Point R_1, R_2, Q_1, Q_2;
    // q1 and q2 are positions along the inner core edges, 0 at the far end of that half and 1 at
    // the joint. g1 and h1 test the end edge of the second half against the inner edge of the
    // first, with and without the fade; g2 and h2 do the reverse.
    double q1 = 0, q2 = 0;
    const int g1 = Point::intersect(P_nxt + T31o + R31o, P_nxt - T31o - R31o, P_las - T1 - R1, P[1] - T21 - R21, R_1);
    const int g2 = Point::intersect(P_las + T1 + R1, P_las - T1 - R1, P_nxt - T31o - R31o, P[1] - T2o - R2o, R_2);
    const int h1 = Point::intersect(P_nxt + T31o, P_nxt - T31o, P_las - T1, P[1] - T21, Q_1, nullptr, &q1);
    const int h2 = Point::intersect(P_las + T1, P_las - T1, P_nxt - T31o, P[1] - T2o, Q_2, nullptr, &q2);

    if (negligible(c - 1.0)) {
        // Folds back exactly: one straight piece.
        opt.plain_caps = true;
        const signed char k = opt.joint_kind == 2 ? 1 : 0;
        // h1 == 1 means the second half ends alongside the first, so drawing the first alone
        // covers both. Otherwise the second half is drawn alone. The fold itself gets a cap, round
        // for round joints.
        if (h1 == 1) {
            segment(A, &opt, true, cap_last, k);
        } else {
            SecondSegment(A, opt, k, true, cap_last);
        }
        return 0;
    }

    if (g1 == 1 || g2 == 1) {
        // Both ends of the second half's inner fade edge must lie strictly on one side of the
        // first half's. If they lie on opposite sides, the ordinary inner corner is used and no
        // cut is recorded.
        const Point e0 = P_las - T1 - R1, e1 = P[1] - T21 - R21;
        const double s1 = Cross(e1 - e0, (P[1] - T2o - R2o) - e0);
        const double s2 = Cross(e1 - e0, (P_nxt - T31o - R31o) - e0);
        if ((s1 > 0 && s2 > 0) || (s1 < 0 && s2 < 0)) {
            const bool roundish = opt.cap_kind == 1 || opt.cap_kind == 3;
            // Kinds 1 and 3 extend beyond the end point by the cap vector, so the overlap test
            // below has to use that outer end.
            const Point E_first = roundish ? P[0] + A.cap_start : P[0];
            const Point E_last = roundish ? P[2] + A.cap_end : P[2];
            L[1].fade_cut = true;
            L[1].cut_first = g1 == 1;
            L[1].cut_point = g1 == 1 ? Q_1 : Q_2;
            L[1].fade_cut_point = g1 == 1 ? R_1 : R_2;
            L[1].cut_param = static_cast<float>(g1 == 1 ? q1 : q2);
            // A negative position means the core itself is not reached. The small positive value
            // keeps the square root in anchor_late() valid and fails its "> 0.0001f" test, so the
            // core is drawn whole.
            if (L[1].cut_param < 0)
                L[1].cut_param = 0.0001f;
            L[1].fade_cut_inside = false;
            Point in;
            int res;
            if (g1 == 1)
                res = Point::intersect(E_first - T1 - R1, P[1] - T21 - R21, E_last + T31o + R31o, E_last - T31o, in);
            else
                res = Point::intersect(E_last - T31o - R31o, P[1] - T2o - R2o, E_first + T1 + R1, E_first - T1, in);
            // The inner fade edge runs into the other half's cap. The cut moves there, and the
            // flag makes anchor_cap() trim that cap.
            if (res == 1) {
                L[1].fade_cut_inside = true;
                L[1].fade_cut_point = in;
            }
        }
    }

    // Runs after the fade test on purpose: when the core is cut too, its point and position
    // replace the ones stored above.
    if (h1 == 1 || h2 == 1) {
        L[1].core_cut = true;
        L[1].cut_first = h1 == 1;
        L[1].cut_point = h1 == 1 ? Q_1 : Q_2;
        L[1].cut_param = static_cast<float>(h1 == 1 ? q1 : q2);
    }

    // Miter limit: c is the cosine of the angle between the two segments, so 0.979386 is about
    // 11.7 degrees, where a miter would reach roughly ten half-widths out. Sharper bends become
    // bevels.
    L[1].joint = (opt.joint_kind == 0 && c >= 0.979386) ? 1 : opt.joint_kind;
    // For turns under about 0.8 degrees the side chosen by PointAway() hangs on rounding. All
    // offsets are therefore aligned with the start's fade, and the miter point is set to the core
    // corner so that the miter triangles collapse.
    if (c < -0.9999 || miterFailed) {
        // Almost straight: no visible joint.
        same_side_of_line(R2o, L[0].fade, P[1], P_las);
        L[1].fade = R2o;
        L[1].core.follow_signs(R2o);
        L[1].in_core.follow_signs(R2o);
        L[1].in_fade.follow_signs(R2o);
        L[1].miter_core = L[1].core;
        L[1].miter_fade = L[1].fade;
        L[1].joint = 0;
    }

    {
        // The end offsets are recomputed from the final P[2] and placed on the joint's outer side;
        // otherwise the outer and inner edges of the second half would cross over.
        const Point D = Normalized(P[2] - P[1]);
        Point R = Normal(D) * w2.r;
        same_side_of_line(R, L[1].fade, P[1], P[2]);
        Point T = Normal(D) * w2.t;
        T.follow_signs(R);
        L[2].core = T;
        L[2].fade = R;
        L[2].core_width = static_cast<float>(w2.t);
        L[2].fade_width = static_cast<float>(w2.r);
        L[2].core_cut = L[2].fade_cut = L[2].cut_first = L[2].fade_cut_inside = false;
        L[2].joint = opt.cap_kind;
    }

    if (cap_first || cap_last)
        anchor_cap(P, C, L, *A.holder, A.cap_start, A.cap_end);
    anchor_late(P, C, L, *A.holder, A.cap_start, A.cap_end);
    return 1;
}

void anchor_late(const Point* P, const Color* C, st_polyline* L, vertex_array_holder& h, Point cap_start,
                 Point cap_end) {
    h.set_mode(vertex_array_holder::kTriangles);
    const Color& C0 = C[0];
    const Color& C1 = C[1];
    const Color& C2 = C[2];

    // Repeats the inward shift that anchor() applied for butt and square caps, so the body starts
    // exactly where anchor_cap() places the opaque edge of the cap.
    const Point a = (L[0].joint == 0 || L[0].joint == 2) ? P[0] - cap_start : P[0];
    const Point c = (L[2].joint == 0 || L[2].joint == 2) ? P[2] - cap_end : P[2];
    const Point Ia = a + L[0].core, Ja = a - L[0].core;
    const Point Ia2 = Ia + L[0].fade, Ja2 = Ja - L[0].fade;
    const Point Lc = c + L[2].core, Mc = c - L[2].core;
    const Point Lc2 = Lc + L[2].fade, Mc2 = Mc - L[2].fade;
    const Point H = P[1] + L[1].in_core, K = P[1] + L[1].core;
    // Outer corners carry a plus sign and inner ones a minus: H and K end the two outer core edges
    // at the joint, F is the miter tip and E its mirror image on the inner side. A trailing 2
    // marks the matching transparent fade corner.
    const Point F = P[1] + L[1].miter_core;
    Point E = P[1] - L[1].miter_core;
    const Point F2 = F + L[1].miter_fade;
    Point E2 = E - L[1].miter_fade;
    const Point H2 = H + L[1].in_fade + L[0].outstep;
    const Point K2 = K + L[1].fade - L[1].outstep;

    const st_polyline& J = L[1];
    const bool anyCut = J.core_cut || J.fade_cut;
    Point N;
    Color O = C1;
    if (anyCut) {
        N = J.cut_point;
        // Blends the colour at the cut from its position along the inner edge. A cut_param of 0.25
        // gives g = 0.5, halfway between the end colour and the joint colour. In the second half
        // the position runs from the far end, hence 1 - g.
        const double g = std::sqrt(static_cast<double>(J.cut_param));
        if (J.cut_first) {
            const float b = static_cast<float>(std::min(1.0, g));
            O = Color_between(C0, C1, b);
        } else {
            const float b = static_cast<float>(std::min(1.0, std::max(0.0, 1.0 - g)));
            O = Color_between(C1, C2, b);
        }
    }

    auto uncutCore = [&]() {
        h.push3(Ia, H, E, C0, C1, C1);
        h.push3(E, Ia, Ja, C1, C0, C0);
        h.push3(E, K, Lc, C1, C1, C2);
        h.push3(E, Lc, Mc, C1, C2, C2);
    };

    // Core.
    if (J.core_cut) {
        // The inner corner is replaced by the cut point, which lies on the end edge of the shorter
        // half. That half's inner triangle would have no area, so it is left out below.
        E = N;
        if (J.fade_cut)
            E2 = J.fade_cut_point;
        h.push3(Ia, H, E, C0, C1, C1);
        h.push3(E, K, Lc, C1, C1, C2);
        if (J.cut_first)
            h.push3(E, Ia, Ja, C1, C0, C0);
        else
            h.push3(E, Lc, Mc, C1, C2, C2);
    } else if (J.fade_cut && J.cut_param > 0.0001f) {
        // The core stays whole, but its inner edge is split at N. Core and inner fade then share a
        // vertex there with the same colour O, which avoids a colour step along the edge.
        if (J.cut_first) {
            h.push3(E, K, Lc, C1, C1, C2);
            h.push3(E, Lc, Mc, C1, C2, C2);
            h.push3(Ia, H, E, C0, C1, C1);
            h.push3(Ia, N, E, C0, O, C1);
            h.push3(Ia, N, Ja, C0, O, C0);
        } else {
            h.push3(Ia, H, E, C0, C1, C1);
            h.push3(E, Ia, Ja, C1, C0, C0);
            h.push3(K, E, Lc, C1, C1, C2);
            h.push3(E, Lc, N, C1, C2, O);
            h.push3(Mc, N, Lc, C2, O, C2);
        }
    } else {
        uncutCore();
    }

    // Joint.
    const float t = J.core_width, r = J.fade_width;
    const float step = static_cast<float>(get_PLJ_round_dangle(t, r));
    const float angle1 = static_cast<float>(ArcAngle(J.in_core, t));
    const float angle2 = static_cast<float>(ArcAngle(J.core, t));
    switch (J.joint) {
    case 0:
        // The first triangle fills the outer corner up to the miter tip, the second the wedge
        // between the two halves. A bevel needs just the wedge.
        h.push3(H, K, F, C1, C1, C1);
        h.push3(H, K, E, C1, C1, C1);
        break;
    case 1: h.push3(H, K, E, C1, C1, C1); break;
    case 2: {
        // The arc is made as a strip, so it needs a holder of its own before being appended to the
        // triangle list h.
        ScratchHolders scratch(1);
        vertex_array_holder& strip = scratch[0];
        strip.set_mode(vertex_array_holder::kStrip);
        inner_arc(strip, P[1], C1, C1, step, angle1, angle2, t, 0, false, &E);
        h.push(strip);
        break;
    }
    default: break;
    }

    // Inner fade.
    if (J.fade_cut) {
        const Point R = J.fade_cut_point;
        // Must match the colour the core used at N: with a cut core N took the role of E and was
        // drawn in C1.
        const Color Q = J.core_cut ? C1 : O;
        if (J.cut_first) {
            h.push3(N, Ja, R, Q, C0, C1, false, false, true);
            h.push3(Ja, R, Ja2, C0, C1, C0, false, true, true);
            if (!J.core_cut) {
                // Fills the remaining inner fade between E, the cut and the other half's inner
                // end, using the transparent midpoint G as the shared outer corner.
                const Point G = Point::mid(N, Mc);
                h.push3(E, N, G, C1, O, C1, false, false, true);
                h.push3(E, Mc, G, C1, C2, C1, false, false, true);
            }
        } else {
            h.push3(N, Mc, R, Q, C2, C1, false, false, true);
            h.push3(Mc, R, Mc2, C2, C1, C2, false, true, true);
            if (!J.core_cut) {
                const Point G = Point::mid(N, Ja);
                h.push3(E, N, G, C1, O, C1, false, false, true);
                h.push3(E, Ja, G, C1, C0, C1, false, false, true);
            }
        }
    } else {
        h.push3(E, Ja, E2, C1, C0, C1, false, false, true);
        h.push3(Ja, E2, Ja2, C0, C1, C0, false, true, true);
        h.push3(E, Mc, E2, C1, C2, C1, false, false, true);
        h.push3(Mc, E2, Mc2, C2, C1, C2, false, true, true);
    }

    // Outer fade.
    h.push3(H, Ia, H2, C1, C0, C1, false, false, true);
    h.push3(Ia, H2, Ia2, C0, C1, C0, false, true, true);
    h.push3(K, Lc, K2, C1, C2, C1, false, false, true);
    h.push3(Lc, K2, Lc2, C2, C1, C2, false, true, true);

    // Joint fade.
    switch (J.joint) {
    // Two quads, one on either side of the miter tip, run from the opaque core edge to the
    // transparent fade corners.
    case 0:
        h.push3(F, K, F2, C1, C1, C1, false, false, true);
        h.push3(K, F2, K2, C1, C1, C1, false, true, true);
        h.push3(F, H, F2, C1, C1, C1, false, false, true);
        h.push3(H, F2, H2, C1, C1, C1, false, true, true);
        break;
    case 1:
        h.push3(H, K, H2, C1, C1, C1, false, false, true);
        h.push3(K, H2, K2, C1, C1, C1, false, true, true);
        break;
    case 2: {
        ScratchHolders scratch(1);
        vertex_array_holder& strip = scratch[0];
        strip.set_mode(vertex_array_holder::kStrip);
        // Same centre, step, angles and inner radius as the core arc above, so the fade begins on
        // the core's rim.
        inner_arc(strip, P[1], C1, AnchorTransparent(C1), step, angle1, angle2, t, t + r, false, nullptr);
        h.push(strip);
        break;
    }
    default: break;
    }
}

void anchor_cap(const Point* P, const Color* C, st_polyline* L, vertex_array_holder& h, Point cap_start,
                Point cap_end) {
    for (int end = 0; end < 2; ++end) {
        const Point X = end == 0 ? cap_start : cap_end;
        // anchor() leaves the cap vector at zero for an end without a cap.
        if (X.is_zero())
            continue;
        const st_polyline& line = end == 0 ? L[0] : L[2];
        const Color& col = end == 0 ? C[0] : C[2];
        // The cut lies on one half because the other half's end reaches into it, so the cap to
        // trim is the one at that other end: the start cap when the cut is on the second half.
        const bool knife = L[1].fade_cut && L[1].fade_cut_inside && (end == 0 ? !L[1].cut_first : L[1].cut_first);
        Point o = end == 0 ? P[0] : P[2];
        const Point& T = line.core;
        const Point& R = line.fade;

        ScratchHolders scratchG(1);
        vertex_array_holder& G = scratchG[0];
        G.set_mode(vertex_array_holder::kTriangles);
        if (line.joint == 1) {
            ScratchHolders scratch(1);
            vertex_array_holder& strip = scratch[0];
            strip.set_mode(vertex_array_holder::kStrip);
            round_cap(strip, o, col, T, line.core_width, line.fade_width, line.outstep, X);
            G.push(strip);
            if (knife) {
                // The knife runs along the inner core edge of the half that holds the cut. The
                // third point lies beyond the cap's inner fade and marks the side to discard.
                const Point K2 = L[1].cut_first ? P[0] - L[0].core : P[2] - L[2].core;
                vah_knife_cut(G, L[1].cut_point, K2, o - T * 2.0 - R + X);
            }
        } else {
            if (line.joint == 0 || line.joint == 2)
                o -= X;
            // The four triangles form a strip in which only o + T and o - T are opaque, so colour
            // falls to alpha 0 both along the line by X and sideways by R. Kind 3 skips the shift
            // above and fades outwards from the end point.
            G.push3(o + T + R, o + T + R + X, o + T, col, col, col, true, true, false);
            G.push3(o + T + R + X, o + T, o - T - R + X, col, col, col, true, false, true);
            G.push3(o + T, o - T - R + X, o - T, col, col, col, false, true, false);
            G.push3(o - T - R + X, o - T, o - T - R, col, col, col, true, false, true);
            if (knife)
                vah_knife_cut(G, L[1].cut_point, L[1].fade_cut_point, o - T - R + X);
        }
        h.push(G);
    }
}

// ---------------------------------------------------------------- knife cuts

int triangle_knife_cut(const Point& K1, const Point& K2, const Point& Kout, const Color* KC1, const Color* KC2,
                       st_knife_cut& cut) {
    const Point k = K2 - K1;
    // Only a strictly positive value counts as one side, so points exactly on the line belong to
    // the other.
    auto side = [&](const Point& p) { return (p - K1).y * k.x - (p - K1).x * k.y > 0; };
    const bool outSide = side(Kout);
    // The input has to be copied first because cut.kept is also where the result is written.
    const Point tri[3] = {cut.kept[0], cut.kept[1], cut.kept[2]};
    const Color col[3] = {cut.kept_colors[0], cut.kept_colors[1], cut.kept_colors[2]};
    bool onCut[3];
    int m = 0;
    for (int i = 0; i < 3; ++i) {
        onCut[i] = side(tri[i]) == outSide;
        m += onCut[i] ? 1 : 0;
    }
    if (m == 0) {
        cut.kept_count = 3;
        cut.cut_count = 0;
        return 0;
    }
    if (m == 3) {
        cut.kept_count = 0;
        for (int i = 0; i < 3; ++i) {
            cut.cut[i] = tri[i];
            cut.cut_colors[i] = col[i];
        }
        cut.cut_count = 3;
        return 3;
    }

    // The corner alone on its side and the two on the other side, in order.
    int lone = 0;
    // With one corner on the cut side that corner is the lone one; with two, it is the corner that
    // is kept.
    for (int i = 0; i < 3; ++i)
        if (onCut[i] == (m == 1))
            lone = i;
    const int o1 = (lone + 1) % 3, o2 = (lone + 2) % 3;

    // K1-K2 acts as an infinite line, so crossings outside it are accepted. The knife colours
    // apply only between K1 and K2; elsewhere the colour is blended along the triangle's edge.
    // Coincident lines take the middle of the edge's colours.
    auto crossing = [&](int from, int to, Point& p, Color& c) {
        double ua = 0, ub = 0;
        const int res = Point::intersect(tri[from], tri[to], K1, K2, p, &ua, &ub);
        if (res == 0)
            ua = 0;
        if (res == 2)
            ua = 0.5;
        if (KC1 && KC2 && res != 0 && res != 2 && ub >= 0 && ub <= 1)
            c = Color_between(*KC1, *KC2, static_cast<float>(ub));
        else
            c = Color_between(col[from], col[to], static_cast<float>(std::clamp(ua, 0.0, 1.0)));
    };
    Point X1, X2;
    Color XC1, XC2;
    crossing(lone, o1, X1, XC1);
    crossing(lone, o2, X2, XC2);

    // A quadrilateral a, b, X1, X2 covers its area as (a, b, X1) and (b, X1, X2).
    if (m == 1) {
        // Example: (0,0), (4,0), (0,4) cut at x = 1 with Kout on the right. (4,0) is alone, X1 is
        // (1,3) and X2 is (1,0), so the kept corners are (0,4), (0,0), (1,3), (1,0).
        cut.kept[0] = tri[o1];
        cut.kept_colors[0] = col[o1];
        cut.kept[1] = tri[o2];
        cut.kept_colors[1] = col[o2];
        cut.kept[2] = X1;
        cut.kept_colors[2] = XC1;
        cut.kept[3] = X2;
        cut.kept_colors[3] = XC2;
        cut.kept_count = 4;
        cut.cut[0] = tri[lone];
        cut.cut_colors[0] = col[lone];
        cut.cut[1] = X1;
        cut.cut_colors[1] = XC1;
        cut.cut[2] = X2;
        cut.cut_colors[2] = XC2;
        cut.cut_count = 3;
        return 1;
    }
    cut.kept[0] = tri[lone];
    cut.kept_colors[0] = col[lone];
    cut.kept[1] = X1;
    cut.kept_colors[1] = XC1;
    cut.kept[2] = X2;
    cut.kept_colors[2] = XC2;
    cut.kept_count = 3;
    cut.cut[0] = tri[o1];
    cut.cut_colors[0] = col[o1];
    cut.cut[1] = tri[o2];
    cut.cut_colors[1] = col[o2];
    cut.cut[2] = X1;
    cut.cut_colors[2] = XC1;
    cut.cut[3] = X2;
    cut.cut_colors[3] = XC2;
    cut.cut_count = 4;
    return 2;
}

// Cuts a triangle list in place. A holder in strip mode is left untouched, because its vertices
// are shared between neighbouring triangles.
void vah_knife_cut(vertex_array_holder& h, const Point& K1, const Point& K2, const Point& Kout) {
    if (h.mode != vertex_array_holder::kTriangles)
        return;
    // Triangles appended here lie on the kept side already; only the original
    // ones are cut, which also bounds the work.
    const int original = h.count - h.count % 3;
    for (int i = 0; i < original; i += 3) {
        st_knife_cut st;
        for (int k = 0; k < 3; ++k) {
            st.kept[k] = h.get(i + k);
            st.kept_colors[k] = h.get_color(i + k);
        }
        const int res = triangle_knife_cut(K1, K2, Kout, nullptr, nullptr, st);
        if (res == 0)
            continue;
        if (res == 3) {
            // A triangle wholly on the cut side is flattened to zero area instead of being
            // removed, so the indices of the triangles after it stay valid.
            h.move(i + 1, i);
            h.move(i + 2, i);
            continue;
        }
        for (int k = 0; k < 3; ++k)
            h.replace(i + k, st.kept[k], st.kept_colors[k]);
        // One corner was cut off, leaving four corners: the first three replaced the original and
        // the second triangle goes to the end of the list.
        if (res == 1) {
            h.push3(st.kept[1], st.kept[2], st.kept[3], st.kept_colors[1], st.kept_colors[2], st.kept_colors[3]);
        }
    }
}

// Applies up to ten knives in turn and appends to out whatever at least one of them keeps; what
// lies on the cut side of all of them is dropped. Knives keeping x < 1 and y < 1 remove just the
// corner where both are larger. in is only read, out is not cleared, and null knives or N <= 0
// leave out as it was.
void vah_N_knife_cut(vertex_array_holder& in, vertex_array_holder& out, const Point* K1, const Point* K2,
                     const Point* Kout, const Color* KC1, const Color* KC2, int N) {
    if (N <= 0 || !K1 || !K2 || !Kout)
        return;
    const int K = std::min(N, 10);
    const int kMaxPieces = 10;
    struct Piece {
        Point p[3];
        Color c[3];
        bool alive;
    };
    out.set_mode(vertex_array_holder::kTriangles);
    for (int i = 0; i + 2 < in.count; i += 3) {
        Piece pieces[kMaxPieces];
        int count = 1;
        for (int k = 0; k < 3; ++k) {
            pieces[0].p[k] = in.get(i + k);
            pieces[0].c[k] = in.get_color(i + k);
        }
        pieces[0].alive = true;
        for (int j = 0; j < K; ++j) {
            // Pieces added during this pass have already been cut by knife j, so the inner loop
            // stops at the count from before the pass.
            const int existing = count;
            for (int q = 0; q < existing; ++q) {
                Piece& piece = pieces[q];
                if (!piece.alive)
                    continue;
                st_knife_cut st;
                for (int k = 0; k < 3; ++k) {
                    st.kept[k] = piece.p[k];
                    st.kept_colors[k] = piece.c[k];
                }
                const Color* c1 = (KC1 && KC2) ? &KC1[j] : nullptr;
                const Color* c2 = (KC1 && KC2) ? &KC2[j] : nullptr;
                triangle_knife_cut(K1[j], K2[j], Kout[j], c1, c2, st);
                if (st.kept_count >= 3)
                    out.push3(st.kept[0], st.kept[1], st.kept[2], st.kept_colors[0], st.kept_colors[1],
                              st.kept_colors[2]);
                if (st.kept_count == 4)
                    out.push3(st.kept[1], st.kept[2], st.kept[3], st.kept_colors[1], st.kept_colors[2],
                              st.kept_colors[3]);
                if (st.cut_count == 0) {
                    // The whole piece was kept and has been written out, so later knives must not
                    // see it or it would be emitted twice.
                    piece.alive = false;
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    // The cut part goes on to the next knife. A four-cornered one is split like
                    // the kept quadrilateral: corners 0 to 2 stay in this slot and corners 1 to 3
                    // take a new one.
                    piece.p[k] = st.cut[k];
                    piece.c[k] = st.cut_colors[k];
                }
                if (st.cut_count == 4 && count < kMaxPieces) {
                    Piece& extra = pieces[count++];
                    for (int k = 0; k < 3; ++k) {
                        extra.p[k] = st.cut[k + 1];
                        extra.c[k] = st.cut_colors[k + 1];
                    }
                    extra.alive = true;
                }
            }
        }
    }
}

}  // namespace VASErin
}  // namespace VASEr
