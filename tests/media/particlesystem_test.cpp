// Particle systems: emission counts under a test clock, the pool, frames,
// the text form, drawing as recorded backend calls and atlas packing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/randomgen.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "media/particleSystem.h"
#include "particlefixtures.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

using namespace mediatest;

namespace {

// A point emitter living long, emitting `perSixtieth` particles per 1/60 s.
ParticleContainer& makeSystem(ParticleContainer& s, int rate, int maximum, float perSixtieth, float life = 100) {
    s.creationRate = rate;
    s.maximum = maximum;
    EXPECT_TRUE(s.SetEmitter("point", "", false));
    s.emitter->numberOfEmitted.ParseFloatArray({0, perSixtieth});
    // Both ends of the range are equal, so the draw cannot change the life. The default of 100 s
    // outlasts the tests that use it, so their particles expire only where a test sets an age by
    // hand.
    s.emitter->life.ParseFloatArray({0, life, 0, life});
    s.emitter->visibility.ParseFloatArray({0, 1, 0, 1});
    s.emitter->visibilityOverLife.ParseFloatArray({0, 1});
    return s;
}

void step(ParticleContainer& s, uint64_t ms) {
    // The clock moves first, because Update takes its time step from the clock. 17 ms is just over
    // one sixtieth of a second (16.67 ms).
    g_now += ms;
    s.Update();
}

class ParticleEmission : public ::testing::Test {
protected:
    ClockScope clock;
};

TEST_F(ParticleEmission, CreationRateZeroNeverEmits) {
    ParticleContainer s;
    makeSystem(s, 0, 100, 50);
    for (int i = 0; i < 10; ++i)
        step(s, 17);
    EXPECT_TRUE(s.particles.empty());
    EXPECT_EQ(s.alive, 0);
}

TEST_F(ParticleEmission, MaximumLimitsAndFreedSlotsAreReused) {
    ParticleContainer s;
    makeSystem(s, 100, 10, 50);
    step(s, 17);
    EXPECT_EQ(s.particles.size(), 10u);
    EXPECT_EQ(s.alive, 10);
    step(s, 17);
    EXPECT_EQ(s.particles.size(), 10u);

    // An expired particle is emitted again in its slot in the same update,
    // without being moved; the alive count stays.
    s.particles[3].age = 200;
    s.particles[3].x = 99;
    step(s, 17);
    EXPECT_EQ(s.alive, 10);
    EXPECT_EQ(s.particles.size(), 10u);
    EXPECT_FLOAT_EQ(s.particles[3].age, 0.0f);
    EXPECT_FLOAT_EQ(s.particles[3].x, 0.5f);  // the point plus half a pixel

    // Without emission expired particles become free slots.
    s.emitter->numberOfEmitted.ParseFloatArray({0, 0});
    for (Particle& p : s.particles)
        p.age = 500;
    step(s, 17);
    EXPECT_EQ(s.alive, 0);
    for (const Particle& p : s.particles)
        EXPECT_FLOAT_EQ(p.age, -1.0f);
    // A larger maximum set later takes effect on the next update; free
    // slots are reused before the pool grows.
    s.maximum = 12;
    s.emitter->numberOfEmitted.ParseFloatArray({0, 50});
    step(s, 17);
    EXPECT_EQ(s.alive, 12);
    // The ten free slots are filled and two are appended. Appending without reuse would leave 22
    // entries.
    EXPECT_EQ(s.particles.size(), 12u);
}

TEST_F(ParticleEmission, ThePoolStaysAtTheMaximumWhileParticlesExpire) {
    ParticleContainer s;
    makeSystem(s, 100, 10, 50, 0.1f);  // each lives a tenth of a second
    // 200 updates of 17 ms cover 3.4 s, so a slot expires and is refilled about thirty times; a
    // pool that grew at each refill would show it here.
    for (int i = 0; i < 200; ++i)
        step(s, 17);
    EXPECT_EQ(s.particles.size(), 10u);
    EXPECT_EQ(s.alive, 10);
}

TEST_F(ParticleEmission, FractionalRatesCarryOver) {
    ParticleContainer s;
    makeSystem(s, 100, 1000, 0.25f);
    // The three steps add up to 50 ms, three sixtieths, so 60 updates make one second and 60 x
    // 0.25 = 15 particles. One step yields about a quarter of a particle, which would come to
    // nothing if the fraction were not kept. The margin of one allows for rounding.
    const uint64_t steps[] = {17, 17, 16};
    int updatesThatEmitted = 0;
    size_t before = 0;
    for (int i = 0; i < 60; ++i) {
        step(s, steps[i % 3]);
        const size_t now = s.particles.size();
        EXPECT_LE(now - before, 1u) << "update " << i;
        updatesThatEmitted += now > before;
        before = now;
    }
    EXPECT_GE(s.particles.size(), 14u);
    EXPECT_LE(s.particles.size(), 16u);
    // No update added more than one and nothing expires within the second, so the two counts must
    // agree.
    EXPECT_EQ(updatesThatEmitted, static_cast<int>(s.particles.size()));
}

TEST_F(ParticleEmission, AStallIsCappedAtFiftyMilliseconds) {
    ParticleContainer s;
    makeSystem(s, 100, 100, 10);
    step(s, 1000);
    EXPECT_FLOAT_EQ(s.emitter->elapsed, 0.05f);
    EXPECT_EQ(s.particles.size(), 30u);  // three sixtieths
    // A clock that goes back does not step backwards.
    g_now -= 500;
    s.Update();
    EXPECT_FLOAT_EQ(s.emitter->elapsed, 0.05f);
}

TEST_F(ParticleEmission, FramesChangeWithAgeOrStayRandom) {
    ParticleContainer s;
    makeSystem(s, 1, 1, 60);
    s.frames.resize(3);
    s.frameDelay = 0.09;
    std::vector<uint64_t> seen;
    step(s, 20);  // emitted
    for (int i = 0; i < 16; ++i) {
        step(s, 20);
        seen.push_back(s.particles[0].frameIndex);
    }
    // The delay is counted from the last change and checked every 20 ms, so 90 ms are first passed
    // at 100 ms, and the next changes come at 200 and 300 ms. Dividing the age by the delay would
    // differ: at 280 ms it gives 3.1, which wraps to frame 0, while this table still has 2.
    const std::vector<uint64_t> expected = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 0, 0};
    EXPECT_EQ(seen, expected);

    ParticleContainer r;
    makeSystem(r, 50, 50, 50);
    r.frames.resize(3);
    r.randomFrame = true;
    step(r, 17);
    ASSERT_EQ(r.particles.size(), 50u);
    std::vector<uint64_t> first;
    bool varied = false;
    for (const Particle& p : r.particles) {
        first.push_back(p.frameIndex);
        EXPECT_LT(p.frameIndex, 3u);
        varied |= p.frameIndex != r.particles[0].frameIndex;
    }
    EXPECT_TRUE(varied);
    step(r, 17);
    for (size_t i = 0; i < r.particles.size(); ++i)
        EXPECT_EQ(r.particles[i].frameIndex, first[i]);
}

TEST_F(ParticleEmission, NewParticlesGetAFullySaturatedColour) {
    ParticleContainer s;
    makeSystem(s, 40, 40, 40);
    // One update only: the particles are newly emitted and not aged, so alpha is still 0 although
    // visibility is 1.
    step(s, 17);
    for (const Particle& p : s.particles) {
        const int channels[3] = {p.red, p.green, p.blue};
        int full = 0, zero = 0;
        for (int c : channels) {
            full += c == 255;
            zero += c == 0;
        }
        EXPECT_GE(full, 1);
        EXPECT_GE(zero, 1);
        EXPECT_FLOAT_EQ(p.alpha, 0.0f);
    }
}

TEST_F(ParticleEmission, ASystemWithoutEmitterIsSkippedWithALogLine) {
    CapturedLog log;
    ParticleContainer s;
    s.creationRate = 10;
    s.maximum = 10;
    EXPECT_FALSE(s.SetEmitter("spiral", "", false));
    EXPECT_TRUE(log.Contains("no emittertype spiral"));
    step(s, 17);
    step(s, 17);
    EXPECT_TRUE(s.particles.empty());
    const std::string text = log.Text();
    const size_t first = text.find("without an emitter");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("without an emitter", first + 1), std::string::npos);  // logged once
}

TEST(ParticleText, SerialisedDefinition) {
    ParticleContainer s;
    s.warmup = 2;
    s.creationRate = 5;
    s.maximum = 7;
    s.additive = false;
    s.imagePaths = {"fx/a.png", "fx/b.png"};
    s.randomFrame = true;
    ASSERT_TRUE(s.SetEmitter("box", "", false));
    std::string text;
    s.Serialize(text);
    EXPECT_EQ(text.rfind("{warmup=2,creationRate=5,maximum=7,transferMode=\"blend\",images={\"brnpath:fx/a.png\","
                         "\"brnpath:fx/b.png\",},imageChoice=\"rnd\",emitter={emitterType=\"box\",center={",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.compare(text.size() - 19, 19, ",colorOverLife={}}}"), 0) << text;

    ParticleContainer d;
    // imageChoice carries either the word rnd or the frame delay, so the two settings share one
    // field in the text.
    d.frameDelay = 0.25;
    text.clear();
    d.Serialize(text);
    // A system without an emitter still writes an empty table, and a new system is additive unless
    // told otherwise.
    EXPECT_EQ(text, "{warmup=0,creationRate=0,maximum=0,transferMode=\"add\",images={},imageChoice=0.25,emitter={}}");
}

// ---------------------------------------------------------------- drawing

class ParticleDraw : public RecordingFront {
protected:
    ClockScope clock;

    // Floats and bytes of the vertex buffer used last.
    std::vector<unsigned char> LastVertices() {
        // The cast holds because the fixture's front end runs on the recording backend. Call this
        // right after Draw: a later draw may use another buffer.
        auto* b = static_cast<brntest::RecordingBuffer*>(front->drawBuffers[front->drawBufferIndex]);
        return b->content;
    }
    static float FloatAt(const std::vector<unsigned char>& v, size_t offset) {
        float f;
        std::memcpy(&f, &v[offset], 4);
        return f;
    }
    static Particle Living(float x, float y) {
        Particle p;
        p.x = x;
        p.y = y;
        p.size = 8;
        p.alpha = 1;
        p.scale = 1.5f;
        p.rotation = 0.5f;
        p.red = 200;
        p.green = 100;
        p.blue = 50;
        p.life = 1;
        return p;
    }
};

TEST_F(ParticleDraw, OneQuadWithItsVertexLayout) {
    ParticleContainer s;
    ParticleSprite frame;
    frame.left = 0.25f;
    frame.top = 0.5f;
    frame.width = 0.5f;
    frame.height = 0.25f;
    frame.aspect = 2;  // quad width = size / 2
    frame.pivotX = 0.25f;
    s.frames.push_back(frame);
    s.particles.push_back(Living(10, 20));
    Particle gone = Living(1, 1);
    gone.age = -1;
    s.particles.push_back(gone);
    // Update has not run, so an expired particle still sits in the pool with its old age; Draw has
    // to test the life itself.
    Particle old = Living(2, 2);
    old.age = 2;  // past its life
    s.particles.push_back(old);

    s.Draw(Identity(), 1.0f);
    EXPECT_EQ(s.lastDrawCalls, 1);
    const std::vector<std::string> expected = {
        "SetupArray 0 2 36 0 4",  "SetupArray 1 2 36 8 4",  "SetupArray 2 4 36 16 1",
        "SetupArray 3 2 36 20 4", "SetupArray 3 1 36 28 4", "SetupArray 3 1 36 32 4",
    };
    EXPECT_EQ(backend.Calls("SetupArray"), expected);
    EXPECT_EQ(backend.Calls("DrawIndexedTriangles"), std::vector<std::string>{"DrawIndexedTriangles 0 6"});
    // Additive while drawing, then back to premultiplied blending.
    EXPECT_EQ(backend.Calls("SetBlendMode"),
              (std::vector<std::string>{"SetBlendMode 2 2 0 0", "SetBlendMode 2 6 0 0"}));
    // The shader is compiled on first use and then shared. The fixture's TearDown releases it, so
    // the count is 1 whichever tests ran before.
    EXPECT_EQ(backend.Calls("Shader.Compile").size(), 1u);
    EXPECT_NE(backend.Calls("Shader.Compile")[0].find("particleHaduken.bin"), std::string::npos);
    EXPECT_EQ(backend.Calls("Shader.SetInt").size(), 1u);
    EXPECT_NE(backend.Calls("Shader.SetInt")[0].find("texel 0"), std::string::npos);
    EXPECT_EQ(backend.Calls("Shader.SetMat4").size(), 1u);

    const std::vector<unsigned char> v = LastVertices();
    // One vertex is 36 bytes: position at 0, texture position at 8, four colour bytes at 16,
    // centre at 20, rotation at 28 and scale at 32. 144 bytes mean that just one of the three
    // particles was written.
    ASSERT_EQ(v.size(), 4u * 36u);
    // Corners: x0 = 10 - 0.25 * 4, x1 = 10 + 0.75 * 4, y0 = 20 - 4, y1 = 20 + 4.
    const float corners[4][4] = {
        {9, 16, 0.25f, 0.5f}, {13, 16, 0.75f, 0.5f}, {13, 24, 0.75f, 0.75f}, {9, 24, 0.25f, 0.75f}};
    // The texture corners are left 0.25 + width 0.5 = 0.75 and top 0.5 + height 0.25 = 0.75. Size
    // 8 gives a height of 8, not 12: scale and rotation are not applied to the corners but travel
    // in each vertex with the centre.
    for (int c = 0; c < 4; ++c) {
        const size_t base = size_t(c) * 36;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(FloatAt(v, base + k * 4), corners[c][k]) << "corner " << c << " value " << k;
        EXPECT_EQ(v[base + 16], 200);
        EXPECT_EQ(v[base + 17], 100);
        EXPECT_EQ(v[base + 18], 50);
        EXPECT_EQ(v[base + 19], 255);
        EXPECT_FLOAT_EQ(FloatAt(v, base + 20), 10.0f);
        EXPECT_FLOAT_EQ(FloatAt(v, base + 24), 20.0f);
        EXPECT_FLOAT_EQ(FloatAt(v, base + 28), 0.5f);
        EXPECT_FLOAT_EQ(FloatAt(v, base + 32), 1.5f);
    }
}

TEST_F(ParticleDraw, ColourTimesOpacityIsPremultipliedAndSaturates) {
    struct Case {
        float alpha, opacity;
        int red, green, alphaByte;
    };
    // Alpha times opacity is limited to 0..1 and multiplies the colour as well: 0.5 x 1 gives 200
    // x 0.5 = 100 and 255 x 0.5 = 127.5, rounded to 128. The negative row needs the lower limit,
    // which makes it 0.
    const Case cases[] = {
        {1.0f, 1.0f, 200, 100, 255}, {0.5f, 1.0f, 100, 50, 128}, {1.0f, 0.5f, 100, 50, 128},
        {1.0f, 2.0f, 200, 100, 255},  // would wrap past 255 without the limit
        {4.0f, 4.0f, 200, 100, 255}, {0.0f, 1.0f, 0, 0, 0},      {-1.0f, 1.0f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ParticleContainer s;
        s.frames.emplace_back();
        Particle p = Living(5, 5);
        p.alpha = c.alpha;
        s.particles.push_back(p);
        s.Draw(Identity(), c.opacity);
        const std::vector<unsigned char> v = LastVertices();
        ASSERT_EQ(v.size(), 144u);
        EXPECT_EQ(v[16], c.red) << c.alpha << " x " << c.opacity;
        EXPECT_EQ(v[17], c.green) << c.alpha << " x " << c.opacity;
        EXPECT_EQ(v[19], c.alphaByte) << c.alpha << " x " << c.opacity;
    }
}

TEST_F(ParticleDraw, OneDrawPerSystemAndBlendedMode) {
    ParticleContainer s;
    s.additive = false;
    s.frames.emplace_back();
    for (int i = 0; i < 2500; ++i)
        s.particles.push_back(Living(float(i % 300), float(i / 300)));
    auto child = std::make_unique<ParticleContainer>();
    child->frames.emplace_back();
    child->particles.push_back(Living(1, 1));
    s.children.push_back(std::move(child));
    s.Draw(Identity(), 1.0f);
    // Each system is one draw, however many particles it has.
    EXPECT_EQ(backend.Calls("DrawIndexedTriangles"),
              (std::vector<std::string>{"DrawIndexedTriangles 0 6", "DrawIndexedTriangles 0 15000"}));
    // Children are drawn before their parent, as the order above shows, and count towards the
    // parent's total. The parent's 2500 quads take 2500 x 6 = 15000 indices.
    EXPECT_EQ(s.lastDrawCalls, 2);
    const auto blends = backend.Calls("SetBlendMode");
    EXPECT_EQ(blends.back(), "SetBlendMode 2 6 0 0");
    // The first two calls belong to the child, which is additive by default and then switches
    // back. From there on only the parent's blended mode may appear.
    for (size_t i = 2; i + 1 < blends.size(); ++i)
        EXPECT_EQ(blends[i], "SetBlendMode 2 6 0 0");
}

TEST_F(ParticleDraw, NothingWithoutFrames) {
    ParticleContainer s;
    s.particles.push_back(Living(5, 5));
    s.Draw(Identity(), 1.0f);
    EXPECT_EQ(backend.drawCalls, 0);
    EXPECT_EQ(s.lastDrawCalls, 0);
}

TEST_F(ParticleDraw, SeveralPicturesArePackedIntoOneAtlas) {
    brntest::TempDir dir("brn_particles");
    const unsigned char red[4] = {255, 0, 0, 255};
    ASSERT_TRUE(WritePng(dir.path() + "/big.png", 100, 100, red));
    ASSERT_TRUE(WritePng(dir.path() + "/tall.png", 30, 200, red));
    CapturedLog log;
    ParticleContainer s;
    s.SetImages({dir.path() + "/big.png", dir.path() + "/missing.png", dir.path() + "/tall.png"});
    EXPECT_TRUE(log.Contains("missing.png")) << log.Text();
    EXPECT_EQ(s.imagePaths.size(), 3u);  // the path stays for the text form
    // The packed rectangles are one pixel larger than the pictures, 101 x 101 and 31 x 201. Side
    // by side they need 132 x 201, which fits 256.
    EXPECT_EQ(s.atlasSide, 256);         // 128 cannot hold the 201-high rectangle
    ASSERT_EQ(s.frames.size(), 2u);
    EXPECT_EQ(backend.Calls("Texture.Create").size(), 1u);
    EXPECT_NE(backend.Calls("Texture.Create")[0].find(" 256 256 4 "), std::string::npos);
    EXPECT_EQ(backend.Calls("Texture.UpdateRect").size(), 2u);
    // The unreadable picture gets no frame, so frame indices do not match imagePaths: the third
    // path is frame 1. Frame sizes leave out the extra pixel: 30 / 256, not 31 / 256.
    const ParticleSprite& tall = s.frames[1];
    EXPECT_FLOAT_EQ(tall.width, 30.0f / 256);
    EXPECT_FLOAT_EQ(tall.height, 200.0f / 256);
    EXPECT_FLOAT_EQ(tall.aspect, 200.0f / 30);
    EXPECT_FLOAT_EQ(s.frames[0].aspect, 1.0f);

    // The atlas is bound for drawing.
    s.particles.push_back(Living(5, 5));
    // Building the atlas may have bound textures too; clearing the list makes entry 0 the bind
    // made by Draw.
    backend.calls.clear();
    s.Draw(Identity(), 1.0f);
    ASSERT_FALSE(backend.Calls("Texture.Bind").empty());
    EXPECT_EQ(backend.Calls("Texture.Bind")[0],
              "Texture.Bind " + std::to_string(static_cast<brntest::RecordingTexture*>(s.atlas.get())->id) + " 0");
}

TEST_F(ParticleDraw, ImageEmitterReadsTheOpaquePixelsOfAPicture) {
    brntest::TempDir dir("brn_particles");
    // 3 x 2: red opaque at (2, 0), green half transparent at (0, 1), blue at (1, 1).
    std::vector<unsigned char> px(3 * 2 * 4, 0);
    const unsigned char red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 100}, blue[4] = {0, 0, 255, 200};
    std::memcpy(&px[(0 * 3 + 2) * 4], red, 4);
    std::memcpy(&px[(1 * 3 + 0) * 4], green, 4);
    std::memcpy(&px[(1 * 3 + 1) * 4], blue, 4);
    ASSERT_TRUE(WritePng(dir / "shape.png", 3, 2, red, &px));
    ParticleContainer s;
    ASSERT_TRUE(s.SetEmitter("image", dir / "shape.png", false));
    auto& e = static_cast<ImageEmitter&>(*s.emitter);
    EXPECT_EQ(e.mode, 1);
    EXPECT_EQ(e.width, 3);
    // Alpha 100 is below the limit of 128, so the green pixel is left out. The other two come in
    // row order: (2, 0), then (1, 1).
    ASSERT_EQ(e.points.size(), 2u);
    EXPECT_FLOAT_EQ(e.points[0].x, 2.0f);
    EXPECT_FLOAT_EQ(e.points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(e.points[1].x, 1.0f);
    EXPECT_FLOAT_EQ(e.points[1].y, 1.0f);
    ASSERT_EQ(e.colors.size(), 2u);
    EXPECT_EQ(e.colors[0] & 0xFFFFFFu, 0x0000FFu);  // red in the lowest byte
    EXPECT_EQ(e.colors[1] & 0xFFFFFFu, 0xC80000u);  // pictures load premultiplied: 255 x 200 / 255
    std::string text;
    e.SerializeEmmiter(text);
    EXPECT_NE(text.find("image=\"brnpath:" + dir.path() + "/shape.png\",imageType=\"color\""), std::string::npos)
        << text;
}

TEST_F(ParticleDraw, OnePictureDrawsFromItsSprite) {
    brntest::TempDir dir("brn_particles");
    const unsigned char white[4] = {255, 255, 255, 255};
    ASSERT_TRUE(WritePng(dir.path() + "/dot.png", 8, 4, white));
    ParticleContainer s;
    s.SetImages({dir.path() + "/dot.png"});
    ASSERT_EQ(s.frames.size(), 1u);
    // A single picture needs no packing: its own sprite supplies the texture, and the aspect is
    // height over width, 4 / 8 = 0.5.
    EXPECT_FALSE(s.atlas);
    ASSERT_NE(s.picture->GetSpriteHandle(), nullptr);
    EXPECT_FLOAT_EQ(s.frames[0].aspect, 0.5f);
    EXPECT_GT(s.frames[0].width, 0.0f);
    EXPECT_LE(s.frames[0].width, 1.0f);
}

}  // namespace
