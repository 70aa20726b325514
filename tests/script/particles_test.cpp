// The particle binding against a container that records what it is told.
#include <sstream>

#include "script/particlesLua.h"
#include "script_fixture.h"

using namespace scripttest;

namespace {

// Runs Lua chunks against the particle binding and compares, as text, the calls that reach the
// container behind each handle. The fixture installs a factory that makes a FakeContainer, whose
// overrides add one entry per call to g_calls. A test runs a chunk, then takes the entries joined
// and emptied through calls(), so each comparison covers only what happened since the last one.
// Mistakes in a definition are checked through the captured log instead.
std::vector<std::string> g_calls;
// Containers now alive. It is not reset between tests, so compare differences and not the absolute
// number.
int g_alive = 0;

class FakeContainer : public TParticleSystemLua {
public:
    FakeContainer() { ++g_alive; }
    ~FakeContainer() override { --g_alive; }
    void Update() override { note("update"); }
    void Advance(int ms) override { note("advance " + std::to_string(ms)); }
    void Draw(float opacity) override { note("draw " + num(opacity)); }
    void SetCreationRate(int v) override { note("creationRate " + std::to_string(v)); }
    void SetMaximum(int v) override { note("maximum " + std::to_string(v)); }
    // Stored without an entry, so a warm-up shows only through the steps it causes: {warmup = 3}
    // gives three "advance 16".
    void SetWarmup(int v) override { warmup = v; }
    int GetWarmup() const override { return warmup; }
    void SetAdditive(bool v) override { note(v ? "additive" : "blended"); }
    void SetImageChoice(double c, bool random) override { note("imageChoice " + num(c) + (random ? " random" : "")); }
    void SetImages(const std::vector<std::string>& paths) override {
        images = static_cast<int>(paths.size());
        std::string all = "images";
        for (const std::string& p : paths)
            all += " " + p;
        note(all);
    }
    int GetImageCount() const override { return images; }
    void SetImageCenter(int i, float x, float y) override {
        note("center " + std::to_string(i) + " " + num(x) + "," + num(y));
    }
    void CreateEmitter(const std::string& type, const std::string& image, bool alpha) override {
        // The fake accepts every type and logs nothing, so the complaint about 'spiral' has to
        // come from the binding.
        emitter = true;
        note("emitter " + type + (image.empty() ? "" : " " + image) + (alpha ? " alpha" : ""));
    }
    bool HasEmitter() const override { return emitter; }
    void SetDirectionToRotation(bool on) override { note(on ? "rotation on" : "rotation off"); }
    void SetEmitterValue(const std::string& name, float v) override { note(name + " " + num(v)); }
    void SetLoops(int loops) override { note("loops " + std::to_string(loops)); }
    void SetEmitterCenter(float x, float y) override { note("emitterCenter " + num(x) + "," + num(y)); }
    void SetMinMaxCurve(const std::string& name, const std::vector<float>& v) override {
        note("minmax " + name + list(v));
    }
    void SetCurve(const std::string& name, const std::vector<float>& v) override { note("curve " + name + list(v)); }
    void SetColorCurve(const std::vector<float>& v) override { note("color" + list(v)); }

private:
    static void note(const std::string& s) { g_calls.push_back(s); }
    // Default stream formatting keeps six significant digits and drops trailing zeros, so a float
    // 0.2 widened to double still prints "0.2", and 1.0 prints "1". The expected strings rely on
    // this.
    static std::string num(double v) {
        std::ostringstream o;
        o << v;
        return o.str();
    }
    // Each number brings its own leading space, so callers append the result straight to a name:
    // life with {1, 2, 3} becomes "minmax life 1 2 3".
    static std::string list(const std::vector<float>& v) {
        std::string out;
        for (float f : v)
            out += " " + num(f);
        return out;
    }
    int warmup = 0;
    int images = 0;
    bool emitter = false;
};

class ParticlesTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        // Nothing here deletes the container: it belongs to the binding, which must free it along
        // with its handle.
        old = SetParticleFactory([]() -> TParticleSystemLua* { return new FakeContainer; });
        g_calls.clear();
    }
    void TearDown() override {
        ScriptTest::TearDown();
        // Puts the earlier factory back whatever the test left installed, such as the nullptr set
        // at the end of HandlesUpdateDrawAndGoAway.
        SetParticleFactory(old);
    }
    std::string calls() {
        std::string out;
        for (const std::string& c : g_calls)
            out += (out.empty() ? "" : "; ") + c;
        g_calls.clear();
        return out;
    }
    TParticleFactory old = nullptr;
};

// Lua walks table keys in no fixed order, so the cases with several keys require the binding to
// set images before their centers and to create the emitter before its values. They also pin how
// odd input is treated: creationRate 2.5 arrives as 0 but loops 2.5 as 2, and a center with one
// number, or one beyond the last image, is dropped.
TEST_F(ParticlesTest, Definitions) {
    struct Case {
        const char* definition;
        const char* calls;  // in the order the container saw them (single entries keep walk order out)
    } cases[] = {
        {"{warmup = 3}", "advance 16; advance 16; advance 16"},
        {"{creationRate = 2.5}", "creationRate 0"},
        {"{maximum = 40}", "maximum 40"},
        {"{transferMode = 'blend'}", "blended"},
        {"{transferMode = 'add'}", "additive"},
        {"{imageChoice = 'rnd'}", "imageChoice 0 random"},
        {"{imageChoice = 2}", "imageChoice 2"},
        {"{images = {'brnpath:a.png', 'b.png'}, imageCenter = {{0.2, 0.8}, {0.5}}}",
         "images a.png b.png; center 0 0.2,0.8"},
        {"{images = {'a.png'}, imageCenter = {{0.1, 0.1}, {0.3, 0.3}}}", "images a.png; center 0 0.1,0.1"},
        {"{emitter = {emitterType = 'circle', loops = 2.5}}", "emitter circle; loops 2"},
        {"{emitter = {emitterType = 'image', image = 'brnpath:m.png', imageType = 'alpha'}}",
         "emitter image m.png alpha"},
        {"{emitter = {emitterType = 'image', image = 'm.png'}}", "emitter image m.png"},
        {"{emitter = {emitterType = 'point', center = {1, 2}}}", "emitter point; emitterCenter 1,2"},
        {"{emitter = {emitterType = 'point', life = {1, 2, 3}}}", "emitter point; minmax life 1 2 3"},
        {"{emitter = {emitterType = 'box', sizeOverLife = {0, 1}}}", "emitter box; curve sizeOverLife 0 1"},
        {"{emitter = {emitterType = 'line', colorOverLife = {1, 0, 0, 1}}}", "emitter line; color 1 0 0 1"},
        {"{emitter = {emitterType = 'basic', directionToRotation = true}}", "emitter basic; rotation on"},
        {"{emitter = {emitterType = 'basic', length = 0.5}}", "emitter basic; length 0.5"},
        // Without an emitter, emitter values are unknown and tables are ignored.
        {"{loops = 2, life = {1}}", ""},
        {"{flag = true, f = print}", ""},
        {"{}", ""},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_EQ(run(std::string("local p = particleSystem:new(") + c.definition + ") return type(p)"), "userdata")
            << c.definition;
        EXPECT_EQ(calls(), c.calls) << c.definition;
    }
    // With a dot the table lands in the place of self, so the definition goes unread and no
    // warm-up step runs.
    EXPECT_EQ(run("local p = particleSystem.new({warmup = 2}) return type(p)"), "userdata");  // not the method syntax
    EXPECT_EQ(calls(), "");
}

TEST_F(ParticlesTest, LoggedMistakesAndLimits) {
    CapturedLog log;
    // The refused type leaves no emitter, so length has nowhere to go and the one definition logs
    // two messages.
    run("particleSystem:new({emitter = {emitterType = 'spiral', length = 3}})");
    EXPECT_TRUE(log.Contains("no emittertype spiral")) << log.Text();
    EXPECT_TRUE(log.Contains("no field length in particle system")) << log.Text();
    run("particleSystem:new({emitter = {length = 3}})");
    EXPECT_TRUE(log.Contains("no emittertype \n") || log.Contains("no emittertype ")) << log.Text();
    run("local p = particleSystem:new({emitter = {emitterType = 'point'}}) p.center = {1} p.bogus = 1 p.name = 'x'");
    EXPECT_TRUE(log.Contains("no field center in particle system")) << log.Text();
    EXPECT_TRUE(log.Contains("no field bogus in particle system")) << log.Text();
    EXPECT_TRUE(log.Contains("no field name in particle system")) << log.Text();
    // Drops the entries of the systems made above, so that the size below counts warm-up steps
    // alone.
    g_calls.clear();
    run("particleSystem:new({warmup = 5000})");
    EXPECT_EQ(g_calls.size(), static_cast<size_t>(kMaxWarmupSteps));
    // The limit is spelled out in this text, so a new kMaxWarmupSteps needs a new string here.
    EXPECT_TRUE(log.Contains("5000 warm-up steps, only 1000 run")) << log.Text();
}

TEST_F(ParticlesTest, HandlesUpdateDrawAndGoAway) {
    // Fields can be written but read back as nil, while methods are found by name. A draw without
    // an argument uses opacity 1, and updateDraw updates before it draws.
    EXPECT_EQ(run("p = particleSystem:new({}) p:update() p:draw() p:draw(0.5) p:updateDraw(0.25) "
                  "p.maximum = 7 return p.maximum, type(p.update), type(particleSystem.new), p[1]"),
              "nil|function|function|nil");
    EXPECT_EQ(calls(), "update; draw 1; draw 0.5; update; draw 0.25; maximum 7");
    EXPECT_NE(run("particleSystem.update({})").find("Brennac.TParticles expected"), std::string::npos);
    // Reading p[1] above quietly gave nil, but writing through a key that is no string raises an
    // error.
    EXPECT_NE(run("p[1] = 2").find("string expected"), std::string::npos);
    // A name comes back instead of a table, so scripts cannot reach the metatable through
    // getmetatable.
    EXPECT_EQ(run("return getmetatable(p)"), "Brennac.TParticles");
    const int alive = g_alive;
    // The global p holds the only handle to this system, so clearing it lets the collector
    // finalise the handle and delete the container.
    run("p = nil collectgarbage() collectgarbage()");
    EXPECT_EQ(g_alive, alive - 1);
    // Without the particle code a system has no container and does nothing.
    SetParticleFactory(nullptr);
    EXPECT_EQ(run("local q = particleSystem:new({warmup = 3}) q:updateDraw() q.maximum = 1 return type(q)"),
              "userdata");
    EXPECT_EQ(calls(), "");
}

}  // namespace
