// A frame of a crowded scene: game control's frame update and drawing of the
// demo's Quay with 1,000 objects, each with a picture of its own and a
// polygon, while the Skipper walks, against the same frame of the Quay with
// no objects, and against a raw GL program of ours in the same SDL2 window
// drawing the same 1,000 quads from one texture atlas with one draw call.
// Beside them, the same crowd showing one picture: its sprites share one
// texture and go to the renderer together, where pictures of their own
// each lie in a texture of their own. Medians of interleaved rounds on the
// main thread (software GL under Xvfb).
#include <benchmark/benchmark.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/brennacgame.h"
#include "graphics/graphics.h"
#include "graphics/backends/graphicsOGL.h"
#include "player/action/actionGame.h"
#include "player/character/characterEvth.h"
#include "player/control/gameControl.h"
#include "player/control/sceneControl.h"
#include "player/interface/interfaceEvth.h"
#include "player/scene/sceneGame.h"
#include "backendquads.h"
#include "demogame.h"
#include "graphics/graphicsSubSystem.h"
#include "median.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"
#include "testutil/pngpixel.h"

namespace {

constexpr int kObjects = 1000;
constexpr int kSide = 24;  // of each object's picture
constexpr int kFrameMs = 16;
constexpr int kFramesPerRound = 40;
constexpr int kRounds = 9;

std::string point(int x, int y) { return "<Point x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/>"; }

wxPoint placeOf(int i) { return wxPoint(8 + (i * 37) % 600, 40 + (i * 53) % 300); }

// The demo's project started on the Quay (benchdemo::QuayProject), with a
// third scene, "Crowd": the Quay's picture and way system with kObjects
// pictured objects.
std::string crowdProject() {
    std::string xml = benchdemo::QuayProject(BRN_DEMO_SOURCE);
    // The Quay without its three plain objects: the empty scene.
    benchdemo::Replace(
        xml,
        "<SceneObjects><Link parentLink=\"T\" id=\"3\" tableId=\"6\"/><Link parentLink=\"T\" id=\"4\" "
        "tableId=\"6\"/><Link parentLink=\"T\" id=\"5\" tableId=\"6\"/></SceneObjects><SceneWaySystems><Link "
        "parentLink=\"T\" id=\"1\" tableId=\"29\"/>",
        "<SceneWaySystems><Link parentLink=\"T\" id=\"1\" tableId=\"29\"/>");
    std::string scenes, objects, sprites;
    // Scene 2 "Crowd": each object its own picture; scene 3 "Shared": the
    // same crowd showing one picture.
    for (int scene = 2; scene <= 3; ++scene) {
        std::string links;
        for (int i = 0; i < kObjects; ++i) {
            const int id = (scene == 2 ? 100 : 2100) + i;
            const wxPoint at = placeOf(i);
            const std::string picture = scene == 2 ? std::to_string(i) : "0";
            links += "<Link parentLink=\"T\" id=\"" + std::to_string(id) + "\" tableId=\"6\"/>";
            objects += "<Object id=\"" + std::to_string(id) + "\" name=\"C" + std::to_string(id) +
                       "\"><ObjectSprite parentLink=\"T\" id=\"" + std::to_string(id) +
                       "\" tableId=\"13\"/><ObjectPolygon>" + point(at.x, at.y) + point(at.x + kSide, at.y) +
                       point(at.x + kSide, at.y + kSide) + point(at.x, at.y + kSide) + "</ObjectPolygon></Object>\n";
            sprites += "<Sprite id=\"" + std::to_string(id) + "\" name=\"P" + std::to_string(id) +
                       "\"><SpriteSprite name=\"P" + std::to_string(id) + "\" path=\"crowd/p" + picture +
                       ".png\"><position x=\"" + std::to_string(at.x) + "\" y=\"" + std::to_string(at.y) +
                       "\"/></SpriteSprite></Sprite>\n";
        }
        scenes += "    <Scene id=\"" + std::to_string(scene) + "\" name=\"" + (scene == 2 ? "Crowd" : "Shared") +
                  "\"><SceneSprite name=\"quay\" path=\"pics/quay.svg\" pause=\"0\"><position x=\"0\" "
                  "y=\"0\"/></SceneSprite><SceneObjects>" +
                  links +
                  "</SceneObjects><SceneWaySystems><Link parentLink=\"T\" id=\"1\" tableId=\"29\"/></SceneWaySystems>"
                  "<SceneCurrentWaySystem parentLink=\"F\" id=\"1\" tableId=\"29\"/></Scene>\n";
    }
    benchdemo::Replace(xml, "  </Scenes>", scenes + "  </Scenes>");
    benchdemo::Replace(xml, "  </Objects>", objects + "  </Objects>");
    benchdemo::Replace(xml, "  </Sprites>", sprites + "  </Sprites>");
    return xml;
}

struct Crowd {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    brntest::TempDir dir{"brn_bench_crowd"};
    TGameControl* control = nullptr;
    TGCharacter* skipper = nullptr;
    TBrnObjRef quay, crowd, shared;
    // The raw program's atlas, shader and buffers.
    benchquads::Baseline raw;
    std::vector<float> quads;
    uint64_t tick = 1000;
    bool ok = false;
};

TBrnObjRef sceneNamed(TGameControl* control, const char* name) {
    TBList list;
    control->GetGame()->GetList(eScenes, list, false);
    for (TBrennacObject* o : list)
        if (TBrnObjRef(o).GetName() == wxString(name))
            return TBrnObjRef(o);
    return TBrnObjRef();
}

Crowd& crowd() {
    static Crowd d;
    if (d.harness)
        return d;
    wxLog::loglevel = 0;
    d.harness = std::make_unique<brntest::GraphicsHarness>(wxSize(640, 480), wxSize(640, 480));
    if (!d.harness->Ok())
        return d;
    std::filesystem::create_directory(d.dir / "crowd");
    for (int i = 0; i < kObjects; ++i) {
        const unsigned char rgba[4] = {static_cast<unsigned char>(i * 7), static_cast<unsigned char>(i * 13),
                                       static_cast<unsigned char>(255 - i % 200), 255};
        if (!brntest::WritePng(d.dir / ("crowd/p" + std::to_string(i) + ".png"), kSide, kSide, rgba)) {
            std::printf("the pictures cannot be written\n");
            return d;
        }
    }
    d.control = benchdemo::Start(d.dir, BRN_DEMO_DIR, crowdProject());
    if (!d.control)
        return d;
    for (TRuntimeCharacter* c : d.control->GetCharacters()) {
        auto* g = dynamic_cast<TGCharacter*>(c);
        if (g && g->object.GetName() == wxString("Skipper"))
            d.skipper = g;
    }
    d.quay = sceneNamed(d.control, "Quay");
    d.crowd = sceneNamed(d.control, "Crowd");
    d.shared = sceneNamed(d.control, "Shared");
    // The raw program: a 256 x 256 atlas of 24 x 24 cells, one quad per object.
    constexpr int kAtlas = 256;
    std::vector<unsigned char> texels(kAtlas * kAtlas * 4);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<unsigned char>(i % 4 == 3 ? 255 : i * 31);
    d.raw.Create(g_subSys, 640, texels, kAtlas, kObjects);
    const float cell = float(kSide) / kAtlas;
    for (int i = 0; i < kObjects; ++i) {
        const wxPoint at = placeOf(i);
        benchquads::AppendQuad(d.quads, {float(at.x), float(at.y), float(i % 10) * cell, float(i / 10 % 10) * cell},
                               float(kSide), cell);
    }
    d.ok = d.skipper && !d.quay.IsEmpty() && !d.crowd.IsEmpty() && !d.shared.IsEmpty();
    return d;
}

void keepWalking(Crowd& d) { benchdemo::KeepWalking(d.skipper); }

double gameFrame(Crowd& d) {
    const auto start = std::chrono::steady_clock::now();
    d.tick += kFrameMs;
    d.control->UpdateAt(d.tick);
    keepWalking(d);
    d.control->DrawFrame(true, [] { glFinish(); });
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void ortho(float* m) {
    std::fill(m, m + 16, 0.0f);
    m[0] = 2.0f / 640;
    m[5] = -2.0f / 480;
    m[10] = -1;
    m[12] = -1;
    m[13] = 1;
    m[15] = 1;
}

// Our raw SDL2 + GL frame: clear, one upload, one draw, present.
double rawFrame(Crowd& d) {
    const auto start = std::chrono::steady_clock::now();
    float m[16];
    ortho(m);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, 640, 480);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    benchquads::RawDrawQuads(static_cast<GLShader*>(d.raw.shader.get())->program, m, d.raw.texture.get(),
                             d.raw.vertices.get(), d.raw.indices.get(), d.quads);
    d.harness->G().Swap();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double round(Crowd& d, const TBrnObjRef* scene) {
    if (scene) {
        d.control->GetSceneControl().ShowScene(*scene, false, false);
        for (int i = 0; i < 5; ++i)
            gameFrame(d);  // the scene's pictures reach the cache
    } else {
        rawFrame(d);
    }
    std::vector<double> times;
    for (int i = 0; i < kFramesPerRound; ++i)
        times.push_back(scene ? gameFrame(d) : rawFrame(d));
    return median(times);
}

}  // namespace

int main(int, char**) {
    Crowd& d = crowd();
    if (!d.ok) {
        std::printf("no OpenGL context or the game did not load: nothing measured\n");
        return 0;
    }
    std::vector<double> crowded, empty, raw, oneTexture;
    for (int r = 0; r < kRounds; ++r) {
        crowded.push_back(round(d, &d.crowd));
        empty.push_back(round(d, &d.quay));
        raw.push_back(round(d, nullptr));
        oneTexture.push_back(round(d, &d.shared));
    }
    const double c = median(crowded), e = median(empty), w = median(raw), o = median(oneTexture);
    std::printf("frame of the Quay with %d pictured objects: %.3f ms; with none: %.3f ms; raw GL %d quads: %.3f ms\n",
                kObjects, c, e, kObjects, w);
    std::printf("crowded / empty scene: %.2fx (goal: at most 3x); crowded / raw GL program: %.2fx (goal: at most "
                "1.5x)\n",
                e > 0 ? c / e : 0.0, w > 0 ? c / w : 0.0);
    std::printf("the same crowd showing one picture (one texture): %.3f ms, %.2fx the empty scene, %.2fx the raw GL "
                "program\n",
                o, e > 0 ? o / e : 0.0, w > 0 ? o / w : 0.0);
    std::printf("baseline: our SDL2 + GL program in the same window: %d quads of %d x %d pixels from one 256 x 256 "
                "atlas, one buffer upload and one glDrawElements, blended, then presented; medians of %d interleaved "
                "rounds of %d frames, main thread\n",
                kObjects, kSide, kSide, kRounds, kFramesPerRound);
    delete d.control;
    d.raw.Release();
    d.harness.reset();
    return 0;
}
