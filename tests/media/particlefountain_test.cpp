// Particles drawn for real (OpenGL under Xvfb) and read back: additive
// quads add up, blended ones cover each other.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "media/particleSystem.h"
#include "particlefixtures.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"

using namespace mediatest;

namespace {

// Two particles in one spot, red 100, full visibility, not moving.
void fountain(ParticleContainer& s, bool additive) {
    s.creationRate = 2;
    s.maximum = 2;
    s.additive = additive;
    ASSERT_TRUE(s.SetEmitter("point", "", false));
    Emitter& e = *s.emitter;
    e.centerX = 80;
    e.centerY = 60;
    e.numberOfEmitted.ParseFloatArray({0, 120});
    e.life.ParseFloatArray({0, 10, 0, 10});
    e.size.ParseFloatArray({0, 8, 0, 8});
    e.visibility.ParseFloatArray({0, 1, 0, 1});
    e.visibilityOverLife.ParseFloatArray({0, 1});
    e.sizeOverLife.ParseFloatArray({0, 1});
    e.colorOverLife.ParseFloatArray({0, 100});
}

TEST(ParticleFountain, AdditiveQuadsAddUpOnScreen) {
    ClockScope clock;
    brntest::GraphicsHarness h(wxSize(160, 120), wxSize(160, 120));
    ASSERT_TRUE(h.Ok()) << "no OpenGL context: run under X or xvfb-run";
    // The shared particle shader belongs to this backend: dropped before it goes.
    struct Release {
        ~Release() { ReleaseParticleDrawResources(); }
    } release;
    brntest::TempDir dir("brn_fountain");
    const unsigned char white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(WritePng(dir.path() + "/spark.png", 4, 4, white));

    for (bool additive : {true, false}) {
        ParticleContainer s;
        fountain(s, additive);
        s.SetImages({dir.path() + "/spark.png"});
        ASSERT_EQ(s.frames.size(), 1u);
        g_now += 20;
        s.Update();  // emitted
        g_now += 20;
        s.Update();  // aged: visible and coloured
        ASSERT_EQ(s.alive, 2);
        TMatrix3 identity;
        identity.Identity();
        const brntest::Image scene = h.DrawScene([&](TGraphicsInterface&) { s.Draw(identity, 1.0f); });
        EXPECT_EQ(s.lastDrawCalls, 1);
        const brntest::Rgba centre = scene.At(80, 60);
        if (additive)
            EXPECT_TRUE(brntest::Near(centre, {200, 0, 0, centre[3]}, 3)) << centre[0] << "," << centre[1];
        else
            EXPECT_TRUE(brntest::Near(centre, {100, 0, 0, centre[3]}, 3)) << centre[0] << "," << centre[1];
        const brntest::Rgba outside = scene.At(20, 20);
        EXPECT_TRUE(brntest::Near(outside, {0, 0, 0, outside[3]}, 1));
        // The quad is 8 pixels high and wide around 80.5, 60.5.
        EXPECT_GT(scene.At(78, 58)[0], 50);
        EXPECT_EQ(scene.At(70, 60)[0], 0);
    }
}

}  // namespace
