/*
 * Computes eased movement between two numbers. Each family rests on one plain curve, its In form,
 * from which two templates derive Out and InOut; a table then lists the resulting functions by
 * number. A tween adds up elapsed time, turns it into a fraction of the duration, passes that
 * through its curve and scales the result to its range. The curves keep no state, so the tween
 * alone carries progress from one update to the next.
 */
#include "base/tween.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr double kPi = 3.14159265358979323846;

template <double (*In)(double)>
double outOf(double x) {
    return 1.0 - In(1.0 - x);
}

template <double (*In)(double)>
double inOutOf(double x) {
    // Each half takes half the time and covers half the height. With the square curve, 0.25 gives
    // In(0.5) / 2 = 0.125, and 0.75 gives Out(0.5) / 2 + 0.5 = 0.875.
    if (x < 0.5)
        return In(2.0 * x) / 2.0;
    return outOf<In>(2.0 * x - 1.0) / 2.0 + 0.5;
}

// Four parabolas of equal steepness, shifted so that they meet at height 1. At t = 1 / 2.75 the
// first gives 1, and the second, with t shifted to -0.5 / 2.75, gives 0.25 + 0.75 = 1.
double bounceCurve(double t) {
    if (t < 1.0 / 2.75)
        return 7.5625 * t * t;
    if (t < 2.0 / 2.75) {
        t -= 1.5 / 2.75;
        return 7.5625 * t * t + 0.75;
    }
    if (t < 2.5 / 2.75) {
        t -= 2.25 / 2.75;
        return 7.5625 * t * t + 0.9375;
    }
    t -= 2.625 / 2.75;
    return 7.5625 * t * t + 0.984375;
}

double noneStep(double x) { return x == 1.0 ? 1.0 : 0.0; }

}  // namespace

namespace Easing {

// Dips below 0 before it rises: at 0.5 it gives about -0.088, so a tween's value can leave the
// range between from and to.
double easing_back_func(double x) { return x * x * (2.70158 * x - 1.70158); }
double easing_bounce_func(double x) { return 1.0 - bounceCurve(1.0 - x); }
// Beyond 1 the root would be of a negative number and the result not a number.
double easing_circ_func(double x) { return 1.0 - std::sqrt(1.0 - x * x); }
double easing_cubic_func(double x) { return x * x * x; }
// The 0.075 is a quarter of the 0.3 period, so at x = 1 the sine is -1 and the curve ends at 1.
double easing_elastic_func(double x) {
    return -std::pow(2.0, 10.0 * (x - 1.0)) * std::sin(2.0 * kPi * (x - 1.0 - 0.075) / 0.3);
}
double easing_linear_func(double x) { return x; }
double easing_quad_func(double x) { return x * x; }
double easing_quart_func(double x) { return x * x * x * x; }
double easing_quint_func(double x) { return x * x * x * x * x; }
double easing_sine_func(double x) { return 1.0 - std::cos(x * kPi / 2.0); }
// The power alone would start at 2^-10, about 0.001, instead of 0.
double easing_expo_func(double x) { return x == 0.0 ? 0.0 : std::pow(2.0, 10.0 * (x - 1.0)); }

#define BRN_EASING_FAMILY(Name, func)                     \
    double Name##In(double x) { return func(x); }         \
    double Name##Out(double x) { return outOf<func>(x); } \
    double Name##InOut(double x) { return inOutOf<func>(x); }

BRN_EASING_FAMILY(Back, easing_back_func)
BRN_EASING_FAMILY(Bounce, easing_bounce_func)
BRN_EASING_FAMILY(Circ, easing_circ_func)
BRN_EASING_FAMILY(Cubic, easing_cubic_func)
BRN_EASING_FAMILY(Elastic, easing_elastic_func)
BRN_EASING_FAMILY(Linear, easing_linear_func)
BRN_EASING_FAMILY(Quad, easing_quad_func)
BRN_EASING_FAMILY(Quart, easing_quart_func)
BRN_EASING_FAMILY(Quint, easing_quint_func)
BRN_EASING_FAMILY(Sine, easing_sine_func)

#undef BRN_EASING_FAMILY

double NoneIn(double x) { return noneStep(x); }
double NoneOut(double x) { return noneStep(x); }
double NoneInOut(double x) { return noneStep(x); }

}  // namespace Easing

// The order must match the numbering scripts use: BounceOut is family 1, variant 1, so entry 1 * 3
// + 1 = 4.
const EasingFunction EasingFunctions[EasingFunctionCount] = {
    Easing::BackIn,      Easing::BackOut,    Easing::BackInOut,   Easing::BounceIn,   Easing::BounceOut,
    Easing::BounceInOut, Easing::CircIn,     Easing::CircOut,     Easing::CircInOut,  Easing::CubicIn,
    Easing::CubicOut,    Easing::CubicInOut, Easing::ElasticIn,   Easing::ElasticOut, Easing::ElasticInOut,
    Easing::LinearIn,    Easing::LinearOut,  Easing::LinearInOut, Easing::NoneIn,     Easing::NoneOut,
    Easing::NoneInOut,   Easing::QuadIn,     Easing::QuadOut,     Easing::QuadInOut,  Easing::QuartIn,
    Easing::QuartOut,    Easing::QuartInOut, Easing::QuintIn,     Easing::QuintOut,   Easing::QuintInOut,
    Easing::SineIn,      Easing::SineOut,    Easing::SineInOut,
};

Tween::Tween(double from_, double to_, double duration_, double (*ease_)(double), bool loop_, bool pingPong_)
    : elapsed(0.0),
      duration(duration_ > 0.0 ? duration_ : 1.0),
      from(from_),
      to(to_),
      value(from_),
      loop(loop_),
      pingPong(pingPong_),
      ease(ease_) {}

void Tween::Update(float dt) {
    // Adds no more than the time left: at 0.9 of 1.0, a dt of 0.3 adds only 0.1. A negative dt
    // moves the tween back.
    elapsed += std::min(static_cast<double>(dt), duration - elapsed);
    // Without an easing function the movement is linear rather than a crash.
    double f = ease ? ease(elapsed / duration) : elapsed / duration;
    value = from + (to - from) * f;
    // Runs after value is computed, so the end value stays readable until the next update; time
    // beyond the end is not carried into the new round.
    if (elapsed >= duration && loop) {
        if (pingPong)
            std::swap(from, to);
        elapsed = 0.0;
    }
}
