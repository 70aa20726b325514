// A script builds particle systems from definition tables through the
// installed factory; emission follows the test clock; the text form reads
// back into the same system.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>
#include <vector>

#include "media/particleSystem.h"
#include "particlefixtures.h"
#include "script/particlesLua.h"
#include "testutil/capturedlog.h"

using namespace mediatest;

namespace {

// Plain pointers that own nothing: they may be read only while the script still holds the system
// in a global.
std::vector<ParticleContainer*> g_made;
// The lambda below has no captures, so it reaches the real factory through this global.
TParticleFactory g_real = nullptr;

class ParticleScript : public ::testing::Test {
protected:
    void SetUp() override {
        InstallParticleSystems();
        // SetParticleFactory returns the factory it replaces, so InstallParticleSystems must have
        // run first. The wrapper passes the call on and records the container behind the Lua
        // object.
        g_real = SetParticleFactory([]() -> TParticleSystemLua* {
            TParticleSystemLua* c = g_real();
            g_made.push_back(ParticleContainerOf(c));
            return c;
        });
        g_made.clear();
        L = luaL_newstate();
        luaL_openlibs(L);
        luaopen_Particles(L);
    }
    void TearDown() override {
        // Closing the state runs the finalizers of the systems still alive, before the factory is
        // taken away.
        lua_close(L);
        SetParticleFactory(nullptr);
    }
    // A failed ASSERT returns only from Run; the calling test goes on after it.
    void Run(const std::string& code) { ASSERT_EQ(luaL_dostring(L, code.c_str()), LUA_OK) << lua_tostring(L, -1); }

    ClockScope clock;
    lua_State* L = nullptr;
};

// In emissionDirection, -10000 ends one curve and starts the second; a particle's value lies
// between the two, here -1.5 and -1.6.
const char* kFountain = R"(
ps = particleSystem:new({
    creationRate = 100, maximum = 40, transferMode = "add", warmup = 0,
    emitter = {
        emitterType = "point", center = {10, 20}, duration = 2, loops = 0,
        life = {0, 1, 0, 1}, size = {0, 4, 0, 4}, visibility = {0, 1, 0, 1},
        velocity = {0, 2, 0, 2}, velocityOverLife = {0, 1}, visibilityOverLife = {0, 1},
        sizeOverLife = {0, 1}, numberOfEmitted = {0, 3},
        emissionDirection = {0, -1.5, -10000, 0, -1.6},
        colorOverLife = {0, 255, 1, 65280}, directionToRotation = true,
    },
})
)";

TEST_F(ParticleScript, DefinitionTableBuildsASystemThatFollowsTheClock) {
    Run(kFountain);
    ASSERT_EQ(g_made.size(), 1u);
    ParticleContainer& s = *g_made[0];
    ASSERT_NE(s.emitter, nullptr);
    EXPECT_STREQ(s.emitter->TypeName(), "point");
    EXPECT_EQ(s.creationRate, 100);
    EXPECT_EQ(s.maximum, 40);
    EXPECT_TRUE(s.additive);
    EXPECT_FLOAT_EQ(s.emitter->centerX, 10.0f);
    EXPECT_FLOAT_EQ(s.emitter->duration, 2.0f);
    EXPECT_TRUE(s.emitter->directionToRotation);

    // No time passed: nothing emitted.
    Run("ps:update()");
    EXPECT_EQ(s.alive, 0);
    // 3 per sixtieth: 50 ms are three sixtieths, nine particles.
    g_now += 50;
    Run("ps:update()");
    EXPECT_EQ(s.alive, 9);
    g_now += 50;
    Run("ps:update()");
    EXPECT_EQ(s.alive, 18);
    // Twelve updates of 50 ms make 0.6 s, less than the life of 1 s, so nothing expires: 12 x 9 =
    // 108 would be alive without the limit.
    for (int i = 0; i < 10; ++i) {
        g_now += 50;
        Run("ps:update()");
    }
    EXPECT_EQ(s.alive, 40);  // the maximum
    for (const Particle& p : s.particles) {
        EXPECT_GE(p.direction, -1.6f);
        EXPECT_LE(p.direction, -1.5f);
    }
}

TEST_F(ParticleScript, WarmupRunsSteps) {
    Run(R"(ps = particleSystem:new({creationRate = 100, maximum = 100, warmup = 3,
        emitter = {emitterType = "box", life = {0, 10, 0, 10}, numberOfEmitted = {0, 1}}}))");
    ASSERT_EQ(g_made.size(), 1u);
    // Each warm-up step is 16 ms: just under one particle per step, carried over.
    const float perStep = 0.016f / 0.01666666f;
    // 0.016 / 0.01666666 is 0.96, so three steps give 2.88 and two particles. Dropping the
    // fraction at each step would give none.
    EXPECT_EQ(g_made[0]->alive, static_cast<int>(3 * perStep));
}

TEST_F(ParticleScript, ErrorsAreLoggedAndTheRestIsRead) {
    CapturedLog log;
    Run(R"(ps = particleSystem:new({creationRate = 5, lifetime = 3,
        emitter = {emitterType = "spiral", life = {0, 1}}}))");
    ASSERT_EQ(g_made.size(), 1u);
    EXPECT_TRUE(log.Contains("no field lifetime in particle system")) << log.Text();
    EXPECT_TRUE(log.Contains("no emittertype spiral")) << log.Text();
    EXPECT_EQ(g_made[0]->creationRate, 5);
    EXPECT_EQ(g_made[0]->emitter, nullptr);

    // Curves are lists of time and value pairs, so three numbers leave one over.
    Run(R"(qs = particleSystem:new({emitter = {emitterType = "line", size = {0, 1, 2}}}))");
    EXPECT_TRUE(log.Contains("cannot be split")) << log.Text();
    // Updating a system without emitter logs and does nothing.
    g_now += 20;
    Run("ps:update() ps:update()");
    EXPECT_TRUE(log.Contains("without an emitter")) << log.Text();
}

TEST_F(ParticleScript, TextFormReadsBackTheSame) {
    Run(R"(ps = particleSystem:new({creationRate = 7, maximum = 9, transferMode = "blend", imageChoice = "rnd",
        warmup = 2, emitter = {emitterType = "circle", center = {1.5, -2}, radius = 12, innerRadius = 3,
        duration = 0.5, loops = 4, directionToRotationOffset = 0.25,
        life = {0, 1, 1, 2, -10000, 0, 3}, size = {0, 2, 0, 6}, velocityOverLife = {0, 1, 1, 0.5},
        numberOfEmitted = {0, 2}, colorOverLife = {0, 16711680, 1, 255}}}))");
    ASSERT_EQ(g_made.size(), 1u);
    std::string first;
    g_made[0]->Serialize(first);
    EXPECT_NE(first.find("transferMode=\"blend\""), std::string::npos) << first;
    EXPECT_NE(first.find("life={0.000000,1.000000,1.000000,2.000000,-10000,0.000000,3.000000}"), std::string::npos)
        << first;

    // Passed as a global so that the quotes in the text need no escaping. The text is a Lua table
    // constructor, which load turns back into a definition.
    lua_pushstring(L, first.c_str());
    lua_setglobal(L, "text");
    Run("again = particleSystem:new(load('return ' .. text)())");
    ASSERT_EQ(g_made.size(), 2u);
    std::string second;
    g_made[1]->Serialize(second);
    // Text is compared with text, since the first pass has already turned numbers such as 12 into
    // their written form.
    EXPECT_EQ(second, first);
}

TEST_F(ParticleScript, HandlesDrawWithoutARendererAndAreCollected) {
    Run(kFountain);
    g_now += 20;
    Run("ps:updateDraw(0.5) ps:draw()");
    // Lua runs an object's finalizer in one collection and frees its memory in a later one, hence
    // the two calls. The pointer in g_made is not used after this.
    Run("ps.maximum = 3 ps = nil collectgarbage() collectgarbage()");
    SUCCEED();
}

}  // namespace
