// A number moving from a start to an end value over a duration, and the
// easing curves that shape the movement.
#pragma once

#include <cstddef>

using EasingFunction = double (*)(double);

// Each easing maps a fraction of the duration (not clamped) to an eased
// fraction. Out(x) = 1 - In(1 - x); InOut runs In over the first half and Out
// over the second.
namespace Easing {

double BackIn(double x);
double BackOut(double x);
double BackInOut(double x);
double BounceIn(double x);
double BounceOut(double x);
double BounceInOut(double x);
double CircIn(double x);
double CircOut(double x);
double CircInOut(double x);
double CubicIn(double x);
double CubicOut(double x);
double CubicInOut(double x);
double ElasticIn(double x);
double ElasticOut(double x);
double ElasticInOut(double x);
double LinearIn(double x);
double LinearOut(double x);
double LinearInOut(double x);
// A step: 1 only when x is exactly 1.
double NoneIn(double x);
double NoneOut(double x);
double NoneInOut(double x);
double QuadIn(double x);
double QuadOut(double x);
double QuadInOut(double x);
double QuartIn(double x);
double QuartOut(double x);
double QuartInOut(double x);
double QuintIn(double x);
double QuintOut(double x);
double QuintInOut(double x);
double SineIn(double x);
double SineOut(double x);
double SineInOut(double x);

// The plain curves; each equals the In form of its family.
double easing_back_func(double x);
double easing_bounce_func(double x);
double easing_circ_func(double x);
double easing_cubic_func(double x);
double easing_elastic_func(double x);
double easing_linear_func(double x);
double easing_quad_func(double x);
double easing_quart_func(double x);
double easing_quint_func(double x);
double easing_sine_func(double x);
// 0 at 0, else 2^(10(x - 1)); it has no In/Out forms and no table entry.
double easing_expo_func(double x);

}  // namespace Easing

// Scripts choose an easing by number: family * 3 + variant (0 In, 1 Out,
// 2 InOut), families Back, Bounce, Circ, Cubic, Elastic, Linear, None, Quad,
// Quart, Quint, Sine.
constexpr size_t EasingFunctionCount = 33;
extern const EasingFunction EasingFunctions[EasingFunctionCount];

class Tween {
public:
    // A duration of 0 or below, or one that is not a number, becomes 1.
    Tween(double from, double to, double duration, double (*ease)(double), bool loop, bool pingPong);

    // Advances by dt (never past the end) and computes value. A looping tween
    // starts over at the update that reaches the end; with pingPong it then
    // runs back.
    void Update(float dt);
    bool IsFinished() const { return elapsed >= duration; }

    double elapsed;
    double duration;
    double from;
    double to;
    // Starts at from, so a tween read before its first update is at its start.
    double value;
    bool loop;
    bool pingPong;
    double (*ease)(double);
};
