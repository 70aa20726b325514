// The shared random generator and the keyed curves of particles and buses:
// golden draws, evaluation, parsing, text form and the fast arc tangent.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "base/curves.h"
#include "base/randomgen.h"
#include "testutil/capturedlog.h"

namespace {

// The exact draws pin both the default state and the seeding: a change to either, or to the
// mixing, shows up as a different number.
TEST(RandomGenerator, GoldenSequences) {
    RandomGenerator fresh;
    EXPECT_EQ(fresh.rand(), 0x27620fb35a5b8e6eULL);
    EXPECT_EQ(fresh.rand(), 0x80ddf06f690f2c21ULL);
    EXPECT_EQ(fresh.rand(), 0xe66c03fbc7e32530ULL);

    RandomGenerator seeded;
    seeded.setSeed(42);
    EXPECT_EQ(seeded.rand(), 0x9fab3b494b97cc3cULL);
    EXPECT_EQ(seeded.rand(), 0xd3619aa2d3c1619aULL);
    EXPECT_EQ(seeded.rand(), 0x3815167d74952303ULL);

    // Seeding again restarts the same sequence.
    seeded.setSeed(42);
    EXPECT_EQ(seeded.rand(), 0x9fab3b494b97cc3cULL);
}

TEST(RandomGenerator, RandFScalesTheNextDrawOfTheGlobalGenerator) {
    // The generator is shared by the whole program, so its state is put back at the end and later
    // draws are not shifted by this test.
    const RandomGenerator saved = generator;
    // Drawing from a copy reveals the number RandF is about to use without advancing the global
    // generator.
    RandomGenerator copy = generator;
    const uint64_t next = copy.rand();
    // The factor is 2^-64, which brings a 64-bit draw into 0 to 1 before it is scaled by 3. The
    // product stays in double and is rounded to float once, because the comparison below is exact.
    const float expected = static_cast<float>(static_cast<double>(next) * 5.421010862427522e-20 * 3.0);
    EXPECT_EQ(RandF(3.0f), expected);
    generator = saved;
}

TEST(FloatCurve, Evaluation) {
    FloatCurveEvaluater c;
    // The array alternates time and value: 1 at time 0 and 3 at time 1. Before the first key the
    // line is extended, so t = -1 gives 1 - 2 = -1; after the last key its value holds, so t = 2
    // gives 3.
    c.ParseFloatArray({0, 1, 1, 3});
    const std::pair<float, float> cases[] = {{0.5f, 2.0f}, {-1.0f, -1.0f}, {2.0f, 3.0f}, {0.0f, 1.0f}, {1.0f, 3.0f}};
    for (const auto& [t, v] : cases)
        EXPECT_FLOAT_EQ(c.eval(t), v) << "t=" << t;

    FloatCurveEvaluater same;  // equal times: the denominator becomes 1
    same.ParseFloatArray({0.5f, 1, 0.5f, 5});
    EXPECT_FLOAT_EQ(same.eval(0.5f), 1.0f);

    FloatCurveEvaluater one, none;
    one.ParseFloatArray({3, 7});
    for (float t : {-5.0f, 0.0f, 3.0f, 100.0f})
        EXPECT_FLOAT_EQ(one.eval(t), 7.0f);
    EXPECT_FLOAT_EQ(none.eval(0.3f), 0.0f);

    FloatCurveEvaluater three;
    // 1.5 lies halfway through the second segment, which falls from 10 to 5 there and to 0 at time
    // 2.
    three.ParseFloatArray({0, 0, 1, 10, 2, 0});
    EXPECT_FLOAT_EQ(three.eval(1.5f), 5.0f);
}

TEST(ColorCurve, InterpolatesTheThreeLowBytes) {
    ColorCurveEvaluater c;
    // 16777215 is 0xFFFFFF. Halfway to 0 each byte is 127.5, cut down to 0x7F.
    c.ParseFloatArray({0, 16777215, 1, 0});
    EXPECT_EQ(c.eval(0.5f), 0x7F7F7Fu);  // fourth byte 0
    EXPECT_EQ(c.eval(5.0f), 0u);
    EXPECT_EQ(c.eval(0.0f), 0xFFFFFFu);

    ColorCurveEvaluater one;  // a single colour is returned whole
    // Floats of this size are 256 apart, so 0xFF0000FF is rounded to the nearest one, 0xFF000100.
    one.ParseFloatArray({0, static_cast<float>(0xFF0000FFu)});
    EXPECT_EQ(one.eval(0.7f), 0xFF000100u);  // the float cannot hold the word exactly
    one.ParseFloatArray({0, 255});
    EXPECT_EQ(one.eval(0.7f), 255u);

    ColorCurveEvaluater empty;
    EXPECT_EQ(empty.eval(1.0f), 0u);

    // Words no integer holds read as 0 rather than undefined.
    ColorCurveEvaluater wild;
    wild.ParseFloatArray({0, NAN, 1, 1e30f});
    EXPECT_EQ(wild.eval(-1.0f), 0u);
}

TEST(PointCurve, InterpolatesPairs) {
    PointCurveEvaluater c;
    EXPECT_FLOAT_EQ(c.eval(1).x, 0.0f);
    // Each key takes three numbers, time, x and y: (0, 10) at time 0 and (4, 30) at time 2, hence
    // (2, 20) at time 1.
    c.ParseFloatArray({0, 0, 10, 2, 4, 30});
    const TCurvePoint mid = c.eval(1.0f);
    EXPECT_FLOAT_EQ(mid.x, 2.0f);
    EXPECT_FLOAT_EQ(mid.y, 20.0f);
    EXPECT_FLOAT_EQ(c.eval(9.0f).y, 30.0f);
}

TEST(MinMaxCurve, SplitsAndDraws) {
    MinMaxFloatCurveEvaluater c;
    // -10000 separates the keys of the lower curve from those of the upper one. The second
    // argument of eval picks a point between them: 1 + 0.25 * (3 - 1) = 1.5.
    ASSERT_TRUE(c.ParseFloatArray({0, 1, -10000, 0, 3}));
    EXPECT_FLOAT_EQ(c.eval(0.4f, 0.25f), 1.5f);

    ASSERT_TRUE(c.ParseFloatArray({0, 2, 0, 4}));  // even: halves
    EXPECT_FLOAT_EQ(c.min.eval(0), 2.0f);
    EXPECT_FLOAT_EQ(c.max.eval(0), 4.0f);
    EXPECT_FLOAT_EQ(c.eval(0, 0.5f), 3.0f);
}

TEST(MinMaxCurve, OddLengthWithoutSeparatorIsRefused) {
    MinMaxFloatCurveEvaluater c;
    // A good parse comes first, so that the refused one has keys it could destroy.
    ASSERT_TRUE(c.ParseFloatArray({0, 2, 0, 4}));
    CapturedLog log;
    EXPECT_FALSE(c.ParseFloatArray({0, 1, 2}));
    EXPECT_TRUE(log.Contains("cannot be split")) << log.Text();
    // The keys it had stay.
    EXPECT_FLOAT_EQ(c.eval(0, 1.0f), 4.0f);
    EXPECT_FLOAT_EQ(c.eval(0, 0.0f), 2.0f);
}

TEST(CurveText, SerialisedForms) {
    FloatCurveEvaluater f;
    std::string text;
    EXPECT_EQ(f.Serialize(text), "{}");
    f.ParseFloatArray({0, 1, 1, 0});
    text.clear();
    EXPECT_EQ(f.Serialize(text), "{0.000000,1.000000,1.000000,0.000000}");
    // An odd array: only the pairs that exist are written.
    f.ParseFloatArray({0, 1, 2});
    // Serialize appends to the text it is given, which is why the other cases clear it first.
    text = "x=";
    EXPECT_EQ(f.Serialize(text), "x={0.000000,1.000000}");

    ColorCurveEvaluater c;
    c.ParseFloatArray({0, 16777215, 1, 255});
    text.clear();
    EXPECT_EQ(c.Serialize(text), "{0.000000,0xffffff,1.000000,0xff}");

    MinMaxFloatCurveEvaluater m;
    m.ParseFloatArray({0, 1, -10000, 0, 3});
    text.clear();
    EXPECT_EQ(m.Serialize(text), "{0.000000,1.000000,-10000,0.000000,3.000000}");
    // With the separator last, the upper curve has no keys and the text ends in a bare comma.
    m.ParseFloatArray({0, 1, -10000});
    text.clear();
    EXPECT_EQ(m.Serialize(text), "{0.000000,1.000000,-10000,}");
    MinMaxFloatCurveEvaluater empty;
    text.clear();
    EXPECT_EQ(empty.Serialize(text), "{-10000,}");
}

TEST(CurveText, RoundTripThroughTheNumbers) {
    MinMaxFloatCurveEvaluater m;
    // These values survive six decimals unchanged, so the text loses nothing.
    m.ParseFloatArray({0, 0.25f, 1, 0.5f, -10000, 0, 2, 1, 4});
    std::string text;
    m.Serialize(text);
    // Read the numbers back the way a table would give them.
    std::vector<float> numbers;
    // Drops the braces; what remains is split at the commas, separator included.
    std::string body = text.substr(1, text.size() - 2);
    size_t start = 0;
    while (start < body.size()) {
        size_t end = body.find(',', start);
        if (end == std::string::npos)
            end = body.size();
        numbers.push_back(std::stof(body.substr(start, end - start)));
        start = end + 1;
    }
    MinMaxFloatCurveEvaluater again;
    ASSERT_TRUE(again.ParseFloatArray(numbers));
    for (float t : {0.0f, 0.5f, 1.0f})
        for (float r : {0.0f, 0.3f, 1.0f})
            EXPECT_FLOAT_EQ(again.eval(t, r), m.eval(t, r));
}

TEST(ApproxAtan2, KeepsItsResults) {
    struct Case {
        float y, x, expected;
    };
    // The sign of a zero y matters: with x = -1, 0 gives pi and -0.0 gives -pi.
    const Case cases[] = {
        {1, 1, 0.78045f}, {1, -1, 2.36115f},  {2, 1, 7.39178f},    {-2, 1, -7.39178f},
        {1, 0, 7.85398f}, {-1, 0, -7.85398f}, {0, -1, 3.1415927f}, {-0.0f, -1, -3.1415927f},
        {0, 0, 0.0f},     {0, 5, 0.0f},       {-1, 2, -0.46220f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(ApproxAtan2(c.y, c.x), c.expected, 2e-5f) << c.y << "," << c.x;
}

TEST(EaseLinear, PairsAndColours) {
    const TCurvePoint p = EaseLinear(0.25f, {0, 4}, {8, 0});
    EXPECT_FLOAT_EQ(p.x, 2.0f);
    EXPECT_FLOAT_EQ(p.y, 3.0f);
    // The low three bytes are blended one by one, 0x00 to 0xFF giving 0x7F and 0x00 to 0xC8 giving
    // 0x64. The top byte comes out as 0, not as a blend of 0xFF and 0x00.
    EXPECT_EQ(EaseLinearColor(0.5f, 0xFF000000u, 0x00FF00C8u), 0x007F0064u);
}

}  // namespace
