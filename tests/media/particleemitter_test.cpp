// Particle emitters: cycles, placements of each kind as golden tables drawn
// from a seeded generator, movement over life and the text form.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/randomgen.h"
#include "media/particleEmitter.h"

namespace {

// Seeds the global generator for a test and puts it back afterwards.
class SeededTest : public ::testing::Test {
protected:
    // The whole generator is copied before it is seeded, so TearDown restores its exact place in
    // the sequence and later tests see no trace of the draws made here.
    void SetUp() override {
        m_saved = generator;
        generator.setSeed(1234);
    }
    void TearDown() override { generator = m_saved; }

private:
    RandomGenerator m_saved;
};

using EmitterCycle = SeededTest;
using EmitterPlacement = SeededTest;
using EmitterMotion = SeededTest;

TEST_F(EmitterCycle, ProgressOverCycles) {
    struct Case {
        float duration;
        int loops;
        std::vector<float> steps;
        std::vector<float> progress;
        int finished;
    };
    // Landing exactly on the end is not an overrun: with duration 2, two steps of 1 give progress
    // 1 and only the third wraps. A wrap drops the excess, so 1.5 into a duration of 1 gives 0,
    // not 0.5. With loops at 0 the finished count stays 0, and a negative duration acts like zero.
    const Case cases[] = {
        // Endless: restarts at 0 once it passes the end.
        {2.0f, 0, {1.0f, 1.0f, 1.0f}, {0.5f, 1.0f, 0.0f}, 0},
        // Two loops: the first overrun restarts, the second stays at the end.
        {1.0f, 2, {1.5f, 1.5f, 1.5f}, {0.0f, 1.0f, 1.0f}, 2},
        {1.0f, 1, {0.25f, 1.0f, 5.0f}, {0.25f, 1.0f, 1.0f}, 1},
        // No duration: every update is one finished cycle, at its end.
        {0.0f, 3, {0.1f, 0.1f}, {1.0f, 1.0f}, 2},
        {0.0f, 0, {0.1f}, {1.0f}, 0},
        {-1.0f, 1, {0.1f, 0.1f}, {1.0f, 1.0f}, 1},
    };
    for (const Case& c : cases) {
        Emitter e;
        e.duration = c.duration;
        e.loops = c.loops;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            e.UpdateEmitter(c.steps[i]);
            EXPECT_FLOAT_EQ(e.progress, c.progress[i]) << "duration " << c.duration << " step " << i;
            EXPECT_TRUE(std::isfinite(e.progress));
        }
        EXPECT_EQ(e.finishedCycles, c.finished) << "duration " << c.duration;
    }
}

void configure(Emitter& e) {
    e.centerX = 100;
    e.centerY = 50;
    e.length = 50;
    e.sizeX = 20;
    e.sizeY = 10;
    e.radius = 10;
    e.innerRadius = 4;
    // Two keys at the same time 0 are the ends of a range, and one draw picks between them: 1 +
    // 0.4558390 x 2 = 1.911678 for the life. Velocity has equal ends, so its draw cannot change
    // the 2.
    e.life.ParseFloatArray({0, 1, 0, 3});
    e.velocity.ParseFloatArray({0, 2, 0, 2});
    e.emissionDirection.ParseFloatArray({0, 0, 0, 6.28f});
    e.sizeOverLife.ParseFloatArray({0, 0.5f, 1, 1});
    e.UpdateEmitter(0.0f);
}

TEST_F(EmitterPlacement, GoldenTable) {
    struct Case {
        const char* type;
        float x, y, direction;
    };
    // Draws of seed 1234: 0.4558390 0.3433930 0.5868927 0.3633683 0.1337526
    // 0.1149878 0.7300135 0.0444783 (the basic values), then 0.2387272,
    // 0.6323063, 0.9346644: placement first, then the direction.
    const Case cases[] = {
        {"basic", 0.0f, 0.0f, 1.4992069f},
        {"point", 100.0f, 50.0f, 1.4992069f},
        {"line", 73.872721f, 50.0f, 3.9708834f},
        {"box", 94.774544f, 51.323063f, 5.8696926f},
        {"circle", 95.318416f, 55.111714f, 5.8696926f},
        {"square", 92.864727f, 55.587675f, 5.8696926f},
    };
    for (const Case& c : cases) {
        // Reseeding gives each row the same draws; otherwise a row's numbers would depend on how
        // many draws the rows before it took.
        generator.setSeed(1234);
        auto e = CreateEmitter(c.type);
        ASSERT_NE(e, nullptr) << c.type;
        EXPECT_STREQ(e->TypeName(), c.type);
        configure(*e);
        Particle p;
        e->Emit(p);
        // A line spreads both ways from its centre: 100 + (2 x 0.2387272 - 1) x 50 = 73.8727. The
        // box uses its full size: 100 + (0.2387272 - 0.5) x 20 = 94.7745. The square keeps the
        // sign and adds the inner radius: 100 - (4 + 0.5225456 x 6) = 92.8647.
        EXPECT_NEAR(p.x, c.x, 1e-3) << c.type;
        EXPECT_NEAR(p.y, c.y, 1e-3) << c.type;
        // The direction is 6.28 times the first draw left after placement. A point takes none:
        // 6.28 x 0.2387272 = 1.499207. A line takes one: 6.28 x 0.6323063 = 3.970884. Box, circle
        // and square take two.
        EXPECT_NEAR(p.direction, c.direction, 1e-4) << c.type;
        EXPECT_NEAR(p.life, 1.9116780f, 1e-5) << c.type;
        EXPECT_FLOAT_EQ(p.velocity, 2.0f);
        EXPECT_FLOAT_EQ(p.scale, 0.5f);  // size over life at 0
        EXPECT_FLOAT_EQ(p.age, 0.0f);
    }
    EXPECT_EQ(CreateEmitter("spiral"), nullptr);
}

TEST_F(EmitterPlacement, ShapesKeepTheirBounds) {
    CircleEmitter ring;
    ring.radius = 10;
    ring.innerRadius = 10;
    SquareEmitter square;
    square.radius = 10;
    square.innerRadius = 4;
    LineEmitter line;
    line.length = 50;
    line.UpdateEmitter(0);
    for (int i = 0; i < 200; ++i) {
        Particle p;
        ring.Emit(p);
        EXPECT_NEAR(std::hypot(p.x, p.y), 10.0f, 1e-3);
        square.Emit(p);
        // Both coordinates must clear the inner radius, not just the larger one, so particles land
        // in the four corner areas around the centre.
        EXPECT_GE(std::fabs(p.x), 4.0f);
        EXPECT_GE(std::fabs(p.y), 4.0f);
        EXPECT_LE(std::fabs(p.x), 10.0f);
        // The same particle has just left the square with |y| of at least 4, so a y of 0 shows
        // that Emit sets the position and does not add to it.
        line.Emit(p);
        EXPECT_FLOAT_EQ(p.y, 0.0f);
        EXPECT_LE(std::fabs(p.x), 50.0f);
    }
}

TEST_F(EmitterPlacement, ImagePointsAndColours) {
    // 4 x 2 picture: opaque pixels at (1, 0) red and (3, 1) blue; (2, 0) at
    // alpha 127 does not count.
    std::vector<unsigned char> px(4 * 2 * 4, 0);
    auto set = [&](int x, int y, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
        unsigned char* p = &px[(y * 4 + x) * 4];
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    };
    set(1, 0, 255, 0, 0, 255);
    set(2, 0, 0, 255, 0, 127);
    set(3, 1, 0, 0, 255, 128);
    ImageEmitter e;
    e.mode = 1;
    e.centerX = 10;
    e.centerY = 20;
    e.SetPixels(px.data(), 4, 2, 16);
    ASSERT_EQ(e.points.size(), 2u);
    EXPECT_FLOAT_EQ(e.points[1].x, 3.0f);
    EXPECT_FLOAT_EQ(e.points[1].y, 1.0f);
    bool sawRed = false, sawBlue = false;
    for (int i = 0; i < 50; ++i) {
        Particle p;
        e.Emit(p);
        // centre + point - (width / 2, height / 2)
        if (p.red == 255) {
            sawRed = true;
            // The red pixel gives 10 + 1 - 4 / 2 = 9 and 20 + 0 - 2 / 2 = 19; the blue one gives
            // 10 + 3 - 2 = 11 and 20 + 1 - 1 = 20.
            EXPECT_FLOAT_EQ(p.x, 9.0f);
            EXPECT_FLOAT_EQ(p.y, 19.0f);
        } else {
            ASSERT_EQ(p.blue, 255);
            sawBlue = true;
            EXPECT_FLOAT_EQ(p.x, 11.0f);
            EXPECT_FLOAT_EQ(p.y, 20.0f);
        }
    }
    EXPECT_TRUE(sawRed && sawBlue);

    // A transparent picture has no points: positions stay.
    std::vector<unsigned char> clear(16, 0);
    ImageEmitter none;
    none.SetPixels(clear.data(), 2, 2, 8);
    EXPECT_TRUE(none.points.empty());
    Particle p;
    p.x = 7;
    none.Emit(p);
    EXPECT_FLOAT_EQ(p.x, 7.0f);

    // A picture that cannot be read leaves no points either.
    ImageEmitter missing;
    missing.CreateWithImage("no/such/picture.png", 0);
    EXPECT_TRUE(missing.points.empty());
}

TEST_F(EmitterMotion, MovesAlongCurves) {
    Emitter e;
    Particle p;
    p.life = 10;
    p.velocity = 2;
    // Update takes the elapsed time twice: in seconds for ageing and in sixtieths of a second for
    // movement. Once the curve has a value, one sixtieth moves the particle by 2 x 1 x 1 = 2 along
    // direction 0.
    e.Update(p, 1.0f / 60, 1.0f);
    EXPECT_FLOAT_EQ(p.x, 0.0f);  // empty velocity curve: no movement
    e.velocityOverLife.ParseFloatArray({0, 1});
    e.Update(p, 1.0f / 60, 1.0f);
    EXPECT_FLOAT_EQ(p.x, 2.0f);

    Particle w;
    w.life = 10;
    w.weight = 1;
    e.weightOverLife.ParseFloatArray({0, 1});
    e.Update(w, 0.05f, 3.0f);
    EXPECT_FLOAT_EQ(w.y, 3.0f);  // drift per frame, not acceleration
    EXPECT_FLOAT_EQ(w.age, 0.05f);

    Particle s;
    s.life = 1;
    s.visibility = 0.5f;
    s.spin = 0.1f;
    e.spinOverLife.ParseFloatArray({0, 2});
    e.visibilityOverLife.ParseFloatArray({0, 1, 1, 0});
    e.sizeOverLife.ParseFloatArray({0, 1, 1, 3});
    e.colorOverLife.ParseFloatArray({0, 255, 1, 65280});
    // The age advances before the curves are read, so they are taken at half of life: rotation 0.1
    // x 2 x 30 = 6, alpha 0.5 x 0.5 = 0.25, size midway between 1 and 3. Colours are blended per
    // channel: from 255 to 65280 red and green both reach 127.5, cut to 127. Blending the packed
    // numbers would leave red at 255.
    e.Update(s, 0.5f, 30.0f);
    EXPECT_FLOAT_EQ(s.rotation, 6.0f);
    EXPECT_FLOAT_EQ(s.alpha, 0.25f);
    EXPECT_FLOAT_EQ(s.scale, 2.0f);
    EXPECT_EQ(s.red, 127);
    EXPECT_EQ(s.green, 127);
}

TEST_F(EmitterMotion, RandomTurnAtMostOncePerUpdate) {
    Emitter e;
    e.motionRandomnessOverLife.ParseFloatArray({0, 1});
    Particle p;
    p.life = 100;
    p.motionRandomness = 1;
    RandomGenerator copy = generator;
    e.Update(p, 1.0f, 60.0f);  // a long update turns once
    // The factor is 2 to the power -64 and maps a 64-bit draw to 0..1; 2 * r - 1 then turns by at
    // most one radian either way.
    const float r = static_cast<float>(static_cast<double>(copy.rand()) * 5.421010862427522e-20);
    EXPECT_NEAR(p.direction, 2 * r - 1, 1e-6);
    EXPECT_EQ(generator.rand(), copy.rand());  // exactly one draw was taken
}

TEST_F(EmitterMotion, DirectionToRotation) {
    Emitter e;
    e.directionToRotation = true;
    e.directionToRotationOffset = 1;
    e.velocityOverLife.ParseFloatArray({0, 1});
    Particle p;
    p.life = 10;
    p.velocity = 1;
    p.direction = 3.14159265f / 2;  // downwards
    e.Update(p, 1.0f / 60, 1.0f);
    // |dx| < |dy|: the arc tangent's offset branch (2 pi + pi / 2).
    EXPECT_NEAR(p.rotation, 1 - 7.85398f, 1e-3);
}

TEST(EmitterText, DefaultsAndImage) {
    PointEmitter point;
    std::string text;
    point.SerializeEmmiter(text);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("{emitterType=\"point\",center={0.000000,0.000000},length=0.000000,angle=0.000000,", 0), 0u)
        << text;
    EXPECT_NE(text.find(",duration=1.000000,loops=0,directionToRotation=false,"), std::string::npos);
    EXPECT_TRUE(text.size() > 18 && text.compare(text.size() - 18, 18, ",colorOverLife={}}") == 0) << text;

    ImageEmitter image;
    image.path = "fx/a\"b.png";
    image.mode = 1;
    text.clear();
    image.SerializeEmmiter(text);
    EXPECT_EQ(text.rfind("{emitterType=\"image\",image=\"brnpath:fx/a\\\"b.png\",imageType=\"color\",center={", 0), 0u)
        << text;
}

}  // namespace
