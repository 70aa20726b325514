// 100,000 particles per frame, updated and drawn through the OpenGL backend:
// as 100 systems of 1,000 (the usual shape of a scene) and as one system of
// 100,000. The baseline is the same effect written by hand in plain C++ (a
// flat particle array per system, the same curves, formulas and random
// draws, all quads in one upload and one draw); one frame of each from the
// same state gives the same vertices and the same picture, checked before
// the timing. Prints the time per particle, the draw calls per frame (goal:
// one per system) and the ratio to the baseline.
// Needs an X display (`make bench` runs under xvfb-run without one).
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/randomgen.h"
#include "base/wxlog.h"
#include "graphics/graphics.h"
#include "media/particleSystem.h"
#include "fastest.h"
#include "testutil/graphicsharness.h"

namespace {

constexpr int kParticles = 100000;
constexpr int kSide = 512;

uint64_t g_ticks = 1000;
std::map<std::string, int> g_drawCalls;
uint64_t benchClock() { return g_ticks; }

struct Scene {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    bool ok = false;
};

Scene& scene() {
    static Scene s;
    if (s.harness)
        return s;
    wxLog::loglevel = 0;
    SetParticleClock(benchClock);
    s.harness = std::make_unique<brntest::GraphicsHarness>(wxSize(kSide, kSide), wxSize(kSide, kSide));
    s.ok = s.harness->Ok();
    return s;
}

std::unique_ptr<ParticleContainer> makeSystem(int count, float x, float y) {
    auto s = std::make_unique<ParticleContainer>();
    s->creationRate = count;
    s->maximum = count;
    s->SetEmitter("box", "", false);
    Emitter& e = *s->emitter;
    e.centerX = x;
    e.centerY = y;
    e.sizeX = 60;
    e.sizeY = 60;
    e.duration = 2;
    e.numberOfEmitted.ParseFloatArray({0, static_cast<float>(count)});
    e.life.ParseFloatArray({0, 1000, 0, 2000});
    e.size.ParseFloatArray({0, 2, 0, 6});
    e.visibility.ParseFloatArray({0, 0.2f, 0, 0.6f});
    e.velocity.ParseFloatArray({0, 0.1f, 0, 0.3f});
    e.emissionDirection.ParseFloatArray({0, 0, 0, 6.28f});
    e.spin.ParseFloatArray({0, -0.05f, 0, 0.05f});
    e.weight.ParseFloatArray({0, 0.01f, 0, 0.02f});
    e.velocityOverLife.ParseFloatArray({0, 1, 1, 0.5f});
    e.sizeOverLife.ParseFloatArray({0, 0.5f, 1, 1});
    e.spinOverLife.ParseFloatArray({0, 1});
    e.weightOverLife.ParseFloatArray({0, 1});
    e.visibilityOverLife.ParseFloatArray({0, 0, 0.1f, 1, 1, 0});
    e.colorOverLife.ParseFloatArray({0, 0x2040FF, 1, 0xFF4020});
    s->frames.emplace_back();
    // Fill the pool.
    g_ticks += 16;
    s->Update();
    return s;
}

// The frame's systems: `systems` of kParticles / systems particles each.
std::vector<std::unique_ptr<ParticleContainer>>& systems(int count) {
    static std::vector<std::unique_ptr<ParticleContainer>> made[2];
    auto& list = made[count == 1 ? 0 : 1];
    if (list.empty())
        for (int i = 0; i < count; ++i)
            list.push_back(makeSystem(kParticles / count, float(40 + (i % 10) * 48), float(40 + (i / 10) * 48)));
    return list;
}

using SystemList = std::vector<std::unique_ptr<ParticleContainer>>;

TMatrix3 identityMatrix() {
    TMatrix3 m;
    m.Identity();
    return m;
}

// The systems of the benchmark's argument, drawn once as they are (the
// shader compiles and the index list grows outside the timing); null (the
// benchmark skipped) without an OpenGL context.
SystemList* drawnSystemsOrSkip(benchmark::State& state) {
    if (!scene().ok) {
        state.SkipWithError("no OpenGL context");
        return nullptr;
    }
    SystemList& list = systems(static_cast<int>(state.range(0)));
    graphics->BeforeDrawScene(true, 0);
    for (auto& p : list)
        p->Draw(identityMatrix(), 1.0f);
    return &list;
}

void BM_UpdateAndDraw(benchmark::State& state) {
    SystemList* drawn = drawnSystemsOrSkip(state);
    if (!drawn)
        return;
    SystemList& list = *drawn;
    const TMatrix3 identity = identityMatrix();
    int calls = 0;
    int alive = 0;
    glFinish();
    for (auto _ : state) {
        graphics->BeforeDrawScene(true, 0);
        g_ticks += 16;
        calls = 0;
        alive = 0;
        for (auto& p : list) {
            p->Update();
            p->Draw(identity, 1.0f);
            calls += p->lastDrawCalls;
            alive += p->alive;
        }
        glFinish();
    }
    state.counters["draw_calls_per_frame"] = calls;
    state.counters["particles"] = alive;
    g_drawCalls["BM_UpdateAndDraw/" + std::to_string(state.range(0))] = calls;
    state.counters["ns_per_particle"] = benchmark::Counter(double(state.iterations()) * alive,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_UpdateAndDraw)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

// ---- the baseline: the same effect written by hand in plain C++, as a game
// programmer would without a particle library: a flat array of particles per
// system, the effect's curves as key arrays, the same formulas and random
// draws in the same order, and every system's quads written into one vertex
// array drawn with the particle shader in one upload and one draw call.

// Keys (time, value): linear between the two keys around x, the first
// segment before the first key, the last value past the last.
template <class V, class Mix>
V keyed(const std::vector<float>& t, const std::vector<V>& v, float x, Mix mix) {
    const size_t n = v.size();
    if (n == 0)
        return V{};
    if (n == 1)
        return v[0];
    for (size_t i = 0; i < n; ++i) {
        if (t[i] < x)
            continue;
        const size_t a = i == 0 ? 0 : i - 1, b = i == 0 ? 1 : i;
        float d = t[b] - t[a];
        if (d == 0.0f)
            d = 1.0f;
        return mix((x - t[a]) / d, v[a], v[b]);
    }
    return v[n - 1];
}

struct PlainCurve {
    std::vector<float> t, v;
    float at(float x) const {
        return keyed(t, v, x, [](float f, float a, float b) { return a + (b - a) * f; });
    }
};

// A random value between two curves, as the effect's ranges are defined.
struct PlainRange {
    PlainCurve low, high;
    float draw(float progress) const {
        const float r = RandF(1.0f);
        return low.at(progress) * (1.0f - r) + high.at(progress) * r;
    }
};

struct PlainColour {
    std::vector<float> t;
    std::vector<uint32_t> c;
    static uint32_t mix(float f, uint32_t a, uint32_t b) {
        uint32_t out = 0;
        for (int shift = 0; shift < 24; shift += 8) {
            const float ac = float((a >> shift) & 0xFFu), bc = float((b >> shift) & 0xFFu);
            out |= (uint32_t(int64_t((bc - ac) * f + ac)) & 0xFFu) << shift;
        }
        return out;
    }
    uint32_t at(float x) const { return keyed(t, c, x, mix); }
};

struct PlainParticle {
    float x, y, scale, rotation, alpha;
    uint8_t red, green, blue;
    float age, life, spin, weight, velocity, direction, size, visibility;
};

// The effect of makeSystem: a box emitter and the curves it sets.
struct PlainSystem {
    float centerX = 0, centerY = 0, sizeX = 60, sizeY = 60, duration = 2;
    float elapsed = 0, progress = 0, remainder = 0;
    int maximum = 0, creationRate = 0, alive = 0;
    PlainCurve emitted{{0}, {0}};
    PlainRange life{{{0}, {1000}}, {{0}, {2000}}}, size{{{0}, {2}}, {{0}, {6}}},
        visibility{{{0}, {0.2f}}, {{0}, {0.6f}}}, velocity{{{0}, {0.1f}}, {{0}, {0.3f}}},
        direction{{{0}, {0}}, {{0}, {6.28f}}}, spin{{{0}, {-0.05f}}, {{0}, {0.05f}}},
        weight{{{0}, {0.01f}}, {{0}, {0.02f}}}, unused;  // angular velocity, rotation, motion randomness: none
    PlainCurve velocityOverLife{{0, 1}, {1, 0.5f}}, sizeOverLife{{0, 1}, {0.5f, 1}}, spinOverLife{{0}, {1}},
        weightOverLife{{0}, {1}}, visibilityOverLife{{0, 0.1f, 1}, {0, 1, 0}};
    PlainColour colourOverLife{{0, 1}, {0x2040FF, 0xFF4020}};
    std::vector<PlainParticle> particles;

    void emit(PlainParticle& p) {
        p.age = 0;
        p.life = life.draw(progress);
        p.visibility = visibility.draw(progress);
        p.size = size.draw(progress);
        unused.draw(progress);  // angular velocity
        p.weight = weight.draw(progress);
        p.rotation = unused.draw(progress);
        p.scale = sizeOverLife.at(0.0f);
        p.spin = spin.draw(progress);
        unused.draw(progress);  // motion randomness
        const float r1 = RandF(1.0f), r2 = RandF(1.0f);
        p.x = centerX + (r1 - 0.5f) * sizeX + 0.5f;
        p.y = centerY + (r2 - 0.5f) * sizeY + 0.5f;
        p.direction = direction.draw(progress);
        p.velocity = velocity.draw(progress);
    }
    void move(PlainParticle& p, float dt, float frames) const {
        p.age += dt;
        const float t = p.age / p.life;
        const float step = p.velocity * velocityOverLife.at(t) * frames;
        p.x += std::cos(p.direction) * step;
        p.y += std::sin(p.direction) * step;
        if (p.weight != 0.0f)
            p.y += frames * p.weight * weightOverLife.at(t);
        if (p.spin != 0.0f)
            p.rotation += p.spin * spinOverLife.at(t) * frames;
        p.scale = sizeOverLife.at(t);
        p.alpha = p.visibility * visibilityOverLife.at(t);
        const uint32_t c = colourOverLife.at(t);
        p.red = uint8_t(c);
        p.green = uint8_t(c >> 8);
        p.blue = uint8_t(c >> 16);
    }
    void update(float dt) {
        elapsed += dt;
        if (elapsed > duration)
            elapsed = 0.0f;
        progress = elapsed / duration;
        const float frames = dt / 0.01666666f;
        const float n = emitted.at(progress) * frames + remainder;
        const int count = n > 0.0f ? int(n) : 0;
        remainder = n > 0.0f ? n - float(count) : 0.0f;
        int made = 0;
        for (PlainParticle& p : particles) {
            if (p.age != -1.0f && p.age < p.life) {
                move(p, dt, frames);
            } else if (made < count && (p.age == -1.0f ? alive < maximum : alive <= maximum)) {
                if (p.age == -1.0f)
                    ++alive;
                ++made;
                emit(p);
            } else if (p.age != -1.0f) {
                p.age = -1.0f;
                --alive;
            }
        }
        while (made < creationRate && made < count && alive < maximum) {
            PlainParticle p{};
            const float h = float(double(RandF(1.0f)) * 255.0) * 1.4117647f;
            const float x = h == 360.0f ? 0.0f : h / 60.0f;
            int sector = int(std::floor(x));
            if (sector < 0 || sector > 5)
                sector = 0;
            const float f = x - float(sector), q = 1.0f - f;
            const float rgb[6][3] = {{1, f, 0}, {q, 1, 0}, {0, 1, f}, {0, q, 1}, {f, 0, 1}, {1, 0, q}};
            p.red = uint8_t(rgb[sector][0] * 255.0f);
            p.green = uint8_t(rgb[sector][1] * 255.0f);
            p.blue = uint8_t(rgb[sector][2] * 255.0f);
            emit(p);
            particles.push_back(p);
            ++made;
            ++alive;
        }
    }
    // Four vertices per living particle: corner, texture corner, colour
    // (premultiplied by alpha), centre, rotation, scale.
    unsigned char* quads(unsigned char* out, size_t& count) const {
        auto put = [&out](float v) {
            std::memcpy(out, &v, 4);
            out += 4;
        };
        for (const PlainParticle& p : particles) {
            if (p.age == -1.0f || p.age > p.life)
                continue;
            ++count;
            const float half = 0.5f * p.size;
            const float x0 = p.x - half, x1 = p.x + (1.0f - 0.5f) * p.size;
            const float y0 = p.y - half, y1 = p.y + (1.0f - 0.5f) * p.size;
            float kf = p.alpha * 256.0f;
            if (!(kf > 0.0f))
                kf = 0.0f;
            const int k = kf >= 256.0f ? 256 : int(kf);
            const unsigned char colour[4] = {uint8_t((p.red * k) >> 8), uint8_t((p.green * k) >> 8),
                                             uint8_t((p.blue * k) >> 8), uint8_t(k > 255 ? 255 : k)};
            const float corners[4][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
            for (const auto& c : corners) {
                put(c[0]);
                put(c[1]);
                put(c[2]);
                put(c[3]);
                std::memcpy(out, colour, 4);
                out += 4;
                put(p.x);
                put(p.y);
                put(p.rotation);
                put(p.scale);
            }
        }
        return out;
    }
};

// The hand-written systems, started from the state the library's systems
// are in (the same particles and emitter cycle), so that both draw the same.
std::vector<PlainSystem> plainCopy(const SystemList& list) {
    std::vector<PlainSystem> out;
    for (const auto& s : list) {
        PlainSystem p;
        const Emitter& e = *s->emitter;
        p.centerX = e.centerX;
        p.centerY = e.centerY;
        p.elapsed = e.elapsed;
        p.progress = e.progress;
        p.remainder = e.emissionRemainder;
        p.maximum = s->maximum;
        p.creationRate = s->creationRate;
        p.alive = s->alive;
        p.emitted = PlainCurve{{0}, {float(s->maximum)}};
        for (const Particle& q : s->particles)
            p.particles.push_back(PlainParticle{q.x, q.y, q.scale, q.rotation, q.alpha, q.red, q.green, q.blue, q.age,
                                                q.life, q.spin, q.weight, q.velocity, q.direction, q.size,
                                                q.visibility});
        out.push_back(std::move(p));
    }
    return out;
}

TShader* g_baselineShader = nullptr;
std::vector<unsigned char> g_plainVertices;

// One frame of the hand-written systems: step each, write all quads, one
// upload and one draw (the effect's blending adds, so one draw for all
// systems gives the same picture).
size_t plainFrame(std::vector<PlainSystem>& systems, float dt) {
    size_t particles = 0;
    for (PlainSystem& s : systems) {
        s.update(dt);
        particles += s.particles.size();
    }
    if (g_plainVertices.size() < particles * 4 * ParticleContainer::kVertexBytes)
        g_plainVertices.resize(particles * 4 * ParticleContainer::kVertexBytes);
    unsigned char* out = g_plainVertices.data();
    size_t quads = 0;
    for (const PlainSystem& s : systems)
        out = s.quads(out, quads);
    if (!g_baselineShader) {
        g_baselineShader = g_subSys->CreateShader();
        g_baselineShader->Compile("particleHaduken.bin");
    }
    TShader* shader = g_baselineShader;
    const char* names[6] = {"position", "uv", "color", "center", "rotation", "scale"};
    const int components[6] = {2, 2, 4, 2, 1, 1};
    const int offsets[6] = {0, 8, 16, 20, 28, 32};
    const int kinds[6] = {4, 4, 1, 4, 4, 4};
    shader->Use();
    shader->SetMat4("mvp_mat", identityMatrix().ExpandTo4() * graphics->projection);
    shader->SetInt("texel", 0);
    TBuffer* b = graphics->GetDrawBuffer();
    b->Update(int(out - g_plainVertices.data()), g_plainVertices.data());
    b->Bind();
    for (int a = 0; a < 6; ++a)
        g_subSys->SetupArray(shader->GetAttrib(names[a]), components[a], 36, offsets[a], kinds[a]);
    g_subSys->SetBlendMode(eBlendOne, eBlendOne, eBlendNone, eBlendNone);
    graphics->BindIndizesBuffer(static_cast<unsigned long>(quads));
    g_subSys->DrawIndexedTriangles(0, int(quads * 6));
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
    return quads;
}

std::vector<unsigned char> scenePixels() {
    TFramebuffer* target = graphics->GetFramebuffer();
    std::vector<unsigned char> pixels(size_t(kSide) * kSide * 4);
    target->Read(pixels.data());
    return pixels;
}

// The vertices every system of the list built in its last draw, one after another.
std::vector<unsigned char> drawnQuads(const SystemList& list) {
    std::vector<unsigned char> all;
    for (const auto& p : list) {
        const size_t bytes = p->lastQuads * 4 * ParticleContainer::kVertexBytes;
        all.insert(all.end(), p->DrawnVertices().begin(), p->DrawnVertices().begin() + std::ptrdiff_t(bytes));
    }
    return all;
}

// Whether one frame of each, from the same state and the same random
// numbers, gives the same vertices and the same picture.
bool g_checked = false, g_same = false;

void BM_Baseline(benchmark::State& state) {
    SystemList* drawnList = drawnSystemsOrSkip(state);
    if (!drawnList)
        return;
    SystemList& list = *drawnList;
    std::vector<PlainSystem> plain = plainCopy(list);
    const std::vector<PlainSystem> start = plain;
    generator.setSeed(85);
    graphics->BeforeDrawScene(true, 0);
    // Exactly one step of 16 ms, whatever ran before.
    for (auto& p : list)
        p->lastTicks = g_ticks;
    g_ticks += 16;
    for (auto& p : list) {
        p->Update();
        p->Draw(identityMatrix(), 1.0f);
    }
    const std::vector<unsigned char> drawn = scenePixels(), vertices = drawnQuads(list);
    generator.setSeed(85);
    graphics->BeforeDrawScene(true, 0);
    plainFrame(plain, 0.016f);
    const bool same = scenePixels() == drawn && vertices.size() == g_plainVertices.size() &&
                      std::memcmp(vertices.data(), g_plainVertices.data(), vertices.size()) == 0;
    g_same = same && (!g_checked || g_same);
    g_checked = true;
    plain = start;
    size_t quads = 0;
    for (auto _ : state) {
        graphics->BeforeDrawScene(true, 0);
        quads = plainFrame(plain, 0.016f);
        glFinish();
    }
    state.counters["draw_calls_per_frame"] = 1;
    state.counters["particles"] = double(quads);
}
BENCHMARK(BM_Baseline)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond) BENCH_FASTEST_OF_FIVE;

}  // namespace

int main(int argc, char** argv) {
    // The fastest wall time of each: the drawing runs on the renderer's
    // threads, which the CPU time of the benchmark's thread leaves out.
    benchfastest::FastestReporter reporter(true);
    benchfastest::RunInterleaved(argc, argv, reporter);
    std::printf("\nBaseline: the same effect written by hand in plain C++ (a flat particle array per system, the same "
                "curves, formulas and random draws; all quads in one upload and one draw call with the particle "
                "shader); one frame of it %s the systems' frame (vertices and picture).\n",
                g_checked ? (g_same ? "equals" : "DIFFERS FROM") : "was not compared with");
    std::printf("100,000 particles per frame, update and draw / the hand-written update and draw:\n");
    for (const char* arg : {"100", "1"}) {
        const std::string name = std::string("BM_UpdateAndDraw/") + arg;
        const double ours = reporter.times[name], plain = reporter.times[std::string("BM_Baseline/") + arg];
        const double r = plain > 0 ? ours / plain : -1;
        if (r > 0)
            std::printf(
                "  %-3s system(s) %8.2f  (%.1f ns per particle, %d draw calls per frame; goal: one per system)\n", arg,
                r, ours * 1e6 / kParticles, g_drawCalls[name]);
    }
    systems(1).clear();
    systems(100).clear();
    delete g_baselineShader;
    ReleaseParticleDrawResources();
    scene().harness.reset();
    return g_checked && !g_same ? 1 : 0;
}
