/*
 * Checks the easing curves and the Tween that runs a value along one of them. The curve tests
 * compare the function table, end points and known values, and derive the Out and InOut forms from
 * the In form. The Tween tests call Update with time steps and read value, elapsed, from and to
 * after it. kFamilies is constant and feeds the table and derivation tests; the tests share no
 * changing state, so they can run in any order.
 */
#include "base/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// An absolute tolerance. It is far below the Elastic overshoot of 1/2048, about 0.0005, so losing
// that overshoot would be noticed.
constexpr double kEps = 1e-9;

// The three forms of one curve plus its plain function, which should equal the In form. plain is
// null for None, so it must be checked before a call.
struct Family {
    const char* name;
    EasingFunction in, out, inOut, plain;
};

// In table order: family f holds entries 3f, 3f + 1, 3f + 2.
const Family kFamilies[] = {
    {"Back", Easing::BackIn, Easing::BackOut, Easing::BackInOut, Easing::easing_back_func},
    {"Bounce", Easing::BounceIn, Easing::BounceOut, Easing::BounceInOut, Easing::easing_bounce_func},
    {"Circ", Easing::CircIn, Easing::CircOut, Easing::CircInOut, Easing::easing_circ_func},
    {"Cubic", Easing::CubicIn, Easing::CubicOut, Easing::CubicInOut, Easing::easing_cubic_func},
    {"Elastic", Easing::ElasticIn, Easing::ElasticOut, Easing::ElasticInOut, Easing::easing_elastic_func},
    {"Linear", Easing::LinearIn, Easing::LinearOut, Easing::LinearInOut, Easing::easing_linear_func},
    {"None", Easing::NoneIn, Easing::NoneOut, Easing::NoneInOut, nullptr},
    {"Quad", Easing::QuadIn, Easing::QuadOut, Easing::QuadInOut, Easing::easing_quad_func},
    {"Quart", Easing::QuartIn, Easing::QuartOut, Easing::QuartInOut, Easing::easing_quart_func},
    {"Quint", Easing::QuintIn, Easing::QuintOut, Easing::QuintInOut, Easing::easing_quint_func},
    {"Sine", Easing::SineIn, Easing::SineOut, Easing::SineInOut, Easing::easing_sine_func},
};

}  // namespace

// Eleven families with three forms make 33 entries. Cubic, for example, is family 3 and holds
// entries 9, 10 and 11. Reordering the table changes which curve an index selects.
TEST(Easing, TableOrderIsFamilyTimesThreePlusVariant) {
    // An ASSERT, because the loop below reads up to index 32.
    ASSERT_EQ(std::size(EasingFunctions), 33u);
    for (size_t f = 0; f < std::size(kFamilies); ++f) {
        SCOPED_TRACE(kFamilies[f].name);
        EXPECT_EQ(EasingFunctions[f * 3 + 0], kFamilies[f].in);
        EXPECT_EQ(EasingFunctions[f * 3 + 1], kFamilies[f].out);
        EXPECT_EQ(EasingFunctions[f * 3 + 2], kFamilies[f].inOut);
    }
    EXPECT_EQ(EasingFunctions[2], Easing::BackInOut);  // easeBackInOut
}

// The Elastic values follow from In(0) = -e. Out(1) = 1 - In(0) = 1 + e, InOut(0) = In(0) / 2 = -e
// / 2, and InOut(1) = Out(1) / 2 + 0.5 = 1 + e / 2.
TEST(Easing, EndPoints) {
    // Every form at 0 and 1; Elastic keeps its small overshoot of 1/2048.
    const double e = 1.0 / 2048.0;
    struct Case {
        EasingFunction fn;
        const char* name;
        double at0, at1;
    };
    const Case cases[] = {
        {Easing::BackIn, "BackIn", 0, 1},
        {Easing::BackOut, "BackOut", 0, 1},
        {Easing::BackInOut, "BackInOut", 0, 1},
        {Easing::BounceIn, "BounceIn", 0, 1},
        {Easing::BounceOut, "BounceOut", 0, 1},
        {Easing::BounceInOut, "BounceInOut", 0, 1},
        {Easing::CircIn, "CircIn", 0, 1},
        {Easing::CircOut, "CircOut", 0, 1},
        {Easing::CircInOut, "CircInOut", 0, 1},
        {Easing::CubicIn, "CubicIn", 0, 1},
        {Easing::CubicOut, "CubicOut", 0, 1},
        {Easing::CubicInOut, "CubicInOut", 0, 1},
        {Easing::ElasticIn, "ElasticIn", -e, 1},
        {Easing::ElasticOut, "ElasticOut", 0, 1 + e},
        {Easing::ElasticInOut, "ElasticInOut", -e / 2, 1 + e / 2},
        {Easing::LinearIn, "LinearIn", 0, 1},
        {Easing::LinearOut, "LinearOut", 0, 1},
        {Easing::LinearInOut, "LinearInOut", 0, 1},
        {Easing::NoneIn, "NoneIn", 0, 1},
        {Easing::NoneOut, "NoneOut", 0, 1},
        {Easing::NoneInOut, "NoneInOut", 0, 1},
        {Easing::QuadIn, "QuadIn", 0, 1},
        {Easing::QuadOut, "QuadOut", 0, 1},
        {Easing::QuadInOut, "QuadInOut", 0, 1},
        {Easing::QuartIn, "QuartIn", 0, 1},
        {Easing::QuartOut, "QuartOut", 0, 1},
        {Easing::QuartInOut, "QuartInOut", 0, 1},
        {Easing::QuintIn, "QuintIn", 0, 1},
        {Easing::QuintOut, "QuintOut", 0, 1},
        {Easing::QuintInOut, "QuintInOut", 0, 1},
        {Easing::SineIn, "SineIn", 0, 1},
        {Easing::SineOut, "SineOut", 0, 1},
        {Easing::SineInOut, "SineInOut", 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.fn(0.0), c.at0, kEps);
        EXPECT_NEAR(c.fn(1.0), c.at1, kEps);
    }
}

// Expected values are mostly written as formulas so that they can be checked by hand. CircIn at
// 0.6 is 1 - sqrt(1 - 0.36) = 0.2. QuadInOut at 0.75 is 1 - 2 * 0.0625 = 0.875. The BounceOut rows
// sample three of its arcs. easing_expo_func belongs to no family above, so it is tested directly;
// its result at 0 is exactly 0, where 2^(10(x - 1)) would give 1/1024.
TEST(Easing, MidpointsAndKnownValues) {
    struct Case {
        EasingFunction fn;
        const char* name;
        double x, y;
    };
    const Case cases[] = {
        {Easing::QuadIn, "QuadIn", 0.5, 0.25},
        {Easing::QuadOut, "QuadOut", 0.5, 0.75},
        {Easing::QuadInOut, "QuadInOut 0.25", 0.25, 0.125},
        {Easing::QuadInOut, "QuadInOut 0.75", 0.75, 1.0 - 2 * 0.25 * 0.25},
        {Easing::CubicIn, "CubicIn", 0.5, 0.125},
        {Easing::QuartIn, "QuartIn", 0.5, 0.0625},
        {Easing::QuintIn, "QuintIn", 0.5, 0.03125},
        {Easing::CircIn, "CircIn", 0.6, 0.2},
        {Easing::SineIn, "SineIn", 1.0 / 3.0, 1.0 - std::cos(M_PI / 6.0)},
        {Easing::SineInOut, "SineInOut", 0.3, (1.0 - std::cos(M_PI * 0.3)) / 2.0},
        {Easing::SineInOut, "SineInOut 0.8", 0.8, (1.0 - std::cos(M_PI * 0.8)) / 2.0},
        {Easing::BackIn, "BackIn", 0.5, 0.25 * (2.70158 * 0.5 - 1.70158)},
        {Easing::BounceOut, "BounceOut first arc", 0.2, 7.5625 * 0.04},
        {Easing::BounceOut, "BounceOut second arc", 0.5, 7.5625 * (0.5 - 1.5 / 2.75) * (0.5 - 1.5 / 2.75) + 0.75},
        {Easing::BounceOut, "BounceOut last arc", 0.95,
         7.5625 * (0.95 - 2.625 / 2.75) * (0.95 - 2.625 / 2.75) + 0.984375},
        {Easing::LinearOut, "LinearOut", 0.3, 0.3},
        {Easing::LinearInOut, "LinearInOut", 0.7, 0.7},
        // Not clamped outside 0..1.
        {Easing::QuadIn, "QuadIn outside", 2.0, 4.0},
        {Easing::LinearIn, "LinearIn outside", -0.5, -0.5},
        {Easing::easing_expo_func, "expo 0", 0.0, 0.0},
        {Easing::easing_expo_func, "expo 1", 1.0, 1.0},
        {Easing::easing_expo_func, "expo 0.5", 0.5, 1.0 / 32.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.fn(c.x), c.y, kEps);
    }
}

// Out is the In curve turned around: Out(x) = 1 - In(1 - x). InOut runs In at double speed over
// the first half and Out over the second, each at half height. For Quad at 0.8 that is Out(0.6) /
// 2 + 0.5 = 0.84 / 2 + 0.5 = 0.92.
TEST(Easing, FormsFollowFromTheInCurve) {
    // 0.49, 0.5 and 0.51 lie close around the point where InOut changes from one half to the
    // other.
    const double xs[] = {0.0, 0.1, 0.25, 0.49, 0.5, 0.51, 0.8, 1.0};
    for (const Family& f : kFamilies) {
        // None has no plain function to call, and its step breaks the rule as well: NoneOut(0.5)
        // is 0, while 1 - NoneIn(0.5) is 1.
        if (!f.plain)
            continue;
        for (double x : xs) {
            SCOPED_TRACE(std::string(f.name) + " at " + std::to_string(x));
            EXPECT_NEAR(f.plain(x), f.in(x), kEps);
            EXPECT_NEAR(f.out(x), 1.0 - f.in(1.0 - x), kEps);
            double inOut = x < 0.5 ? f.in(2 * x) / 2 : f.out(2 * x - 1) / 2 + 0.5;
            EXPECT_NEAR(f.inOut(x), inOut, kEps);
        }
        // Exactly 0.5 takes the second branch: Out(0) / 2 + 0.5.
        EXPECT_NEAR(f.inOut(0.5), f.out(0.0) / 2 + 0.5, kEps) << f.name;
    }
}

// BackIn first dips below 0, to about -0.1 near x = 0.42, and BackOut mirrors this by rising to
// about 1.1. The limits leave a little room because the curves are sampled in steps of 0.01.
TEST(Easing, BackDipsAndOvershoots) {
    double minIn = 1, maxOut = 0;
    for (int i = 1; i < 100; ++i) {
        minIn = std::min(minIn, Easing::BackIn(i / 100.0));
        maxOut = std::max(maxOut, Easing::BackOut(i / 100.0));
    }
    EXPECT_LT(minIn, -0.09);
    EXPECT_GT(maxOut, 1.09);
}

// The None forms give 1 for exactly 1.0 and 0 for everything else tried, values above 1 included.
// NaN equals nothing, so it gives 0 too.
TEST(Easing, NoneIsAStepAtExactlyOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (EasingFunction fn : {Easing::NoneIn, Easing::NoneOut, Easing::NoneInOut}) {
        EXPECT_EQ(fn(1.0), 1.0);
        EXPECT_EQ(fn(0.999999), 0.0);
        EXPECT_EQ(fn(0.5), 0.0);
        EXPECT_EQ(fn(1.5), 0.0);
        EXPECT_EQ(fn(nan), 0.0);
    }
}

// A duration that is not above zero is replaced by 1, which keeps elapsed / duration defined. NaN
// needs care: "duration <= 0" is false for it, so that test alone would let it through.
TEST(Tween, DurationZeroOrBelowBecomesOne) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double given, kept;
    };
    const Case cases[] = {{0, 1}, {-5, 1}, {nan, 1}, {0.25, 0.25}, {500, 500}};
    for (const Case& c : cases) {
        Tween t(0, 10, c.given, Easing::LinearIn, false, false);
        EXPECT_EQ(t.duration, c.kept) << c.given;
        EXPECT_EQ(t.elapsed, 0.0);
        EXPECT_FALSE(t.IsFinished());
        // Longer than the largest duration in the table, so a single step must finish the tween.
        t.Update(1e6f);
        EXPECT_TRUE(t.IsFinished()) << c.given;
        EXPECT_DOUBLE_EQ(t.value, 10.0);
    }
}

TEST(Tween, StepPastTheEndStopsAtTheEnd) {
    Tween t(100, 200, 1000, Easing::QuadIn, false, false);
    EXPECT_EQ(t.value, 100.0);  // before the first update
    // Half the time with QuadIn: 100 + 100 * 0.5 * 0.5 = 125.
    t.Update(500);
    EXPECT_DOUBLE_EQ(t.value, 125.0);
    EXPECT_FALSE(t.IsFinished());
    // 500 + 5000 is cut to the duration of 1000, so value lands on the end and not beyond it.
    t.Update(5000);
    EXPECT_EQ(t.elapsed, 1000.0);
    EXPECT_DOUBLE_EQ(t.value, 200.0);
    EXPECT_TRUE(t.IsFinished());
    // Further steps, a zero one included, leave a finished tween as it is.
    for (float dt : {0.0f, 16.0f, 1e9f}) {
        t.Update(dt);
        EXPECT_EQ(t.elapsed, 1000.0);
        EXPECT_DOUBLE_EQ(t.value, 200.0);
        EXPECT_TRUE(t.IsFinished());
    }
}

TEST(Tween, LoopRestartsAndPingPongRunsBack) {
    Tween loop(0, 10, 100, Easing::LinearIn, true, false);
    // Reaching the end sets elapsed back to 0 at once but keeps the end value until the next
    // update. A looping tween therefore does not report itself finished here.
    loop.Update(100);
    EXPECT_DOUBLE_EQ(loop.value, 10.0);  // the reaching update still reports the end
    EXPECT_EQ(loop.elapsed, 0.0);
    EXPECT_FALSE(loop.IsFinished());
    loop.Update(30);
    EXPECT_DOUBLE_EQ(loop.value, 3.0);

    Tween pp(0, 10, 100, Easing::LinearIn, true, true);
    // The other 50 are dropped and not carried into the way back. from and to are swapped in this
    // same update, so they already describe the next run.
    pp.Update(150);  // only the 100 left are taken
    EXPECT_DOUBLE_EQ(pp.value, 10.0);
    EXPECT_EQ(pp.from, 10.0);
    EXPECT_EQ(pp.to, 0.0);
    // A quarter of the way from 10 back to 0 gives 7.5.
    pp.Update(25);
    EXPECT_DOUBLE_EQ(pp.value, 7.5);
    // 25 + 75 reaches the duration again, which swaps the ends a second time.
    pp.Update(75);
    EXPECT_DOUBLE_EQ(pp.value, 0.0);
    EXPECT_EQ(pp.from, 0.0);
    EXPECT_EQ(pp.to, 10.0);

    // pingPong without loop changes nothing.
    Tween once(0, 10, 100, Easing::LinearIn, false, true);
    once.Update(100);
    // A step after the end shows that no run back begins.
    once.Update(10);
    EXPECT_EQ(once.from, 0.0);
    EXPECT_EQ(once.to, 10.0);
    EXPECT_DOUBLE_EQ(once.value, 10.0);
    EXPECT_TRUE(once.IsFinished());
}

// Nine steps of 11 make 99, still short of 100. The tenth would make 110 but is cut to 100, so the
// easing gets exactly 1. Without that cut it would get 1.1, for which None returns 0, and the
// value would stay at 5.
TEST(Tween, NoneEasingHoldsUntilTheEnd) {
    Tween t(5, 9, 100, Easing::NoneOut, false, false);
    for (int i = 0; i < 9; ++i) {
        t.Update(11);
        EXPECT_EQ(t.value, 5.0) << i;
    }
    t.Update(11);
    EXPECT_EQ(t.value, 9.0);
}

// A null easing counts as linear: 1 of 4 time units moves the value by a quarter of 8.
TEST(Tween, MissingEasingMovesLinearly) {
    Tween t(0, 8, 4, nullptr, false, false);
    t.Update(1);
    EXPECT_DOUBLE_EQ(t.value, 2.0);
}
