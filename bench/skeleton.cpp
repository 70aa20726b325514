// 100 instances of a 50-bone skeleton (a region attachment on every bone,
// one atlas page, an IK and a transform constraint) posed and drawn each
// frame through the OpenGL backend.
// The baseline is the backend drawing the very same triangles directly: the
// vertices and indices each instance's draw produced (taken once) uploaded
// and drawn with the textured shader and the same state, one draw per
// instance; its picture is checked equal to the skeletons'. Prints the ratio
// (goal: at most 1.5) and the draw calls per instance (goal: one per atlas
// page and blend state). Needs an X display (`make bench` runs under
// xvfb-run without one).
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/mathtypes.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePNG.h"
#include "media/bonesSpine.h"
#include "ratioreporter.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"

namespace {

constexpr int kSide = 512;
constexpr int kBones = 50;
constexpr int kInstances = 100;

// Root plus 49 bones in a 7 x 7 grid, each turning and moving over 2 s.
std::string skeletonJson() {
    // Appended piece by piece (GCC 12 warns wrongly about literal + temporary string).
    std::string bones = R"({"name":"root"})", slots, skins, timelines;
    for (int i = 1; i < kBones; ++i) {
        const std::string number = std::to_string(i);
        const std::string name = std::string("b").append(number), slot = std::string("s").append(number);
        const std::string x = std::to_string((i % 7) * 9 - 27), y = std::to_string((i / 7) * 9 - 27);
        const char* comma = i > 1 ? "," : "";
        bones.append(R"(,{"name":")").append(name).append(R"(","parent":"root","x":)").append(x);
        bones.append(R"(,"y":)").append(y).append("}");
        slots.append(comma).append(R"({"name":")").append(slot).append(R"(","bone":")").append(name);
        slots.append(R"(","attachment":"r"})");
        skins.append(comma).append("\"").append(slot).append(R"(":{"r":{"width":8,"height":8}})");
        timelines.append(comma).append("\"").append(name);
        timelines.append(R"(":{"rotate":[{"time":0,"value":0},{"time":2,"value":360}],)");
        timelines.append(R"("translate":[{"time":0,"curve":[0.5,0,1.5,3]},{"time":2,"x":3,"y":3}]})");
    }
    std::string json = R"({"skeleton":{"spine":"4.1"},"bones":[)";
    json.append(bones).append(R"(],"slots":[)").append(slots);
    json.append(R"(],"skins":[{"name":"default","attachments":{)").append(skins);
    // b1 aims at b2; b3 turns half way to b4's rotation and follows it.
    json.append(R"(}}],"ik":[{"name":"aim","bones":["b1"],"target":"b2"}],)");
    json.append(R"("transform":[{"name":"follow","bones":["b3"],"target":"b4","mixRotate":0.5,"mixX":0.5,)");
    json.append(R"("mixScaleX":0,"mixShearY":0}],"animations":{"spin":{"bones":{)").append(timelines).append("}}}}");
    return json;
}

struct Scene {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    brntest::TempDir dir{"brn_bench_skeleton"};
    std::unique_ptr<BonesSystem_Spine> system;
    std::vector<int> ids;
    bool ok = false;
};

Scene& scene() {
    static Scene s;
    if (s.harness)
        return s;
    wxLog::loglevel = 0;
    s.harness = std::make_unique<brntest::GraphicsHarness>(wxSize(kSide, kSide), wxSize(kSide, kSide));
    if (!s.harness->Ok())
        return s;
    // The page: an 8 x 8 region of four colours.
    auto* pixels = new unsigned char[8 * 8 * 4];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            unsigned char* p = pixels + (y * 8 + x) * 4;
            p[0] = x < 4 ? 255 : 40, p[1] = y < 4 ? 200 : 60, p[2] = 90, p[3] = 255;
        }
    TPictureMEM bitmap;
    bitmap.SetMemoryData(pixels, 8, 8, true, true, false);
    TPicturePNG png;
    png.Write(wxFileName(wxString(s.dir / "page.png")), bitmap, 8, 8, 4, true);
    png.CleanUp();
    const std::string json = skeletonJson();
    const std::string atlas = "\npage.png\nsize: 8, 8\nfilter: Nearest, Nearest\nr\n  bounds: 0, 0, 8, 8\n";
    s.system = std::make_unique<BonesSystem_Spine>();
    s.system->Init(wxString(s.dir / "spin.json"), wxString(s.dir.path()), json.data(), json.size(), atlas.data(),
                   atlas.size());
    if (s.system->GetSkeletonCount() != 1)
        return s;
    for (int i = 0; i < kInstances; ++i)
        s.ids.push_back(s.system->SetAnimation("spin", true));
    s.ok = true;
    return s;
}

TMatrix3 identity() {
    TMatrix3 m;
    m.Identity();
    return m;
}

float g_time = 0;
int g_callsPerInstance = 0;

// One frame: every instance posed at its own time and drawn at its place.
void skeletonFrame(Scene& s, std::vector<std::vector<float>>* vertices = nullptr,
                   std::vector<std::vector<uint32_t>>* indices = nullptr) {
    const TMatrix3 m = identity();
    int calls = 0;
    for (int i = 0; i < kInstances; ++i) {
        const int id = s.ids[size_t(i)];
        s.system->SetPosition(id, float(40 + (i % 10) * 48), float(40 + (i / 10) * 48));
        s.system->Update(id, g_time + float(i) * 0.013f, false);
        s.system->Draw(id, m, 1, 1, 1, 1);
        calls += s.system->LastDrawCalls();
        if (vertices) {
            vertices->push_back(BonesSystem_Spine::LastRunVertices());
            indices->push_back(BonesSystem_Spine::LastRunIndices());
        }
    }
    g_callsPerInstance = calls / kInstances;
}

std::vector<unsigned char> scenePixels() {
    std::vector<unsigned char> pixels(size_t(kSide) * kSide * 4);
    graphics->GetFramebuffer()->Read(pixels.data());
    return pixels;
}

void BM_Skeletons(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context or the skeleton did not load");
        return;
    }
    graphics->BeforeDrawScene(true, 0);
    skeletonFrame(s);
    glFinish();
    for (auto _ : state) {
        graphics->BeforeDrawScene(true, 0);
        g_time += 0.016f;
        skeletonFrame(s);
        glFinish();
    }
    state.counters["draw_calls_per_instance"] = g_callsPerInstance;
}
BENCHMARK(BM_Skeletons)->Unit(benchmark::kMillisecond);

bool g_checked = false, g_same = false;

// The captured triangles, one upload and one draw per instance, with the
// state the skeleton draw sets.
void drawReady(const std::vector<std::vector<float>>& vertices, const std::vector<std::vector<uint32_t>>& indices,
               GLuint texture, std::vector<std::pair<TBuffer*, TBuffer*>>& buffers) {
    TShader* shader = graphics->texturedShader;
    g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendOne, eBlendOne);
    shader->Use();
    shader->SetMat4("mvp_mat", identity().ExpandTo4() * graphics->projection);
    shader->SetInt("texel", 0);
    const int position = shader->GetAttrib("position"), uv = shader->GetAttrib("uv");
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    shader->SetFloat4("color", 1, 1, 1, 1);
    for (size_t i = 0; i < vertices.size(); ++i) {
        TBuffer* vb = buffers[i].first;
        TBuffer* ib = buffers[i].second;
        vb->Update(int(vertices[i].size() * sizeof(float)), const_cast<float*>(vertices[i].data()));
        vb->Bind();
        g_subSys->SetupArray(position, 2, 16, 0, 4);
        g_subSys->SetupArray(uv, 2, 16, 8, 4);
        ib->Update(int(indices[i].size() * 4),
                   reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(indices[i].data())));
        ib->Bind();
        g_subSys->DrawIndexedTriangles(0, int(indices[i].size()));
    }
    shader->SetMat4("mvp_mat", graphics->projection);
}

void BM_Baseline(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context or the skeleton did not load");
        return;
    }
    std::vector<std::vector<float>> vertices;
    std::vector<std::vector<uint32_t>> indices;
    graphics->BeforeDrawScene(true, 0);
    skeletonFrame(s, &vertices, &indices);
    const std::vector<unsigned char> drawn = scenePixels();
    // The page's texture, as the skeleton draw bound it.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    const GLuint texture = GLuint(bound);
    std::vector<std::pair<TBuffer*, TBuffer*>> buffers;
    for (size_t i = 0; i < vertices.size(); ++i)
        buffers.emplace_back(g_subSys->CreateBuffer(false, true, 1024), g_subSys->CreateBuffer(true, true, 1024));
    graphics->BeforeDrawScene(true, 0);
    drawReady(vertices, indices, texture, buffers);
    g_same = scenePixels() == drawn;
    g_checked = true;
    for (auto _ : state) {
        graphics->BeforeDrawScene(true, 0);
        drawReady(vertices, indices, texture, buffers);
        glFinish();
    }
    for (auto& b : buffers) {
        delete b.first;
        delete b.second;
    }
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nBaseline: the triangles every instance's draw produced, uploaded and drawn by the backend with the "
                "textured shader, one draw per instance (no posing); its picture %s the skeletons' picture.\n",
                g_checked ? (g_same ? "equals" : "DIFFERS FROM") : "was not compared with");
    const double r = reporter.Ratio("BM_Skeletons", "BM_Baseline");
    if (r > 0)
        std::printf("100 instances of a 50-bone skeleton, posed and drawn / drawn directly: %.2f (goal: at most 1.5); "
                    "%d draw call(s) per instance (goal: one per atlas page and blend state)\n",
                    r, g_callsPerInstance);
    benchmark::Shutdown();
    scene().system.reset();
    scene().harness.reset();
    return 0;
}
