// A skinned 3D model of 5,000 triangles (a 50 x 50 grid bent by two bones
// with a node animation) rendered into its 1024 x 1024 target each frame with
// every effect on: toon shading, projected shadow, outline with two dilation
// steps, ambient occlusion. The baseline draws the same triangles from the
// same buffers once with the diffuse shader into a multisampled 1024 x 1024
// target and resolves it, which is what one plain lit draw of the model
// costs; before timing its picture is checked equal to the model drawn with
// every effect off. Prints the ratio and the passes per frame (goal: at most
// 4x; the effects add four to six passes). Needs an X display.
#include <epoxy/gl.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <glm/gtc/type_ptr.hpp>

#include "base/base64.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/typegroup.h"
#include "graphics/graphics.h"
#include "media/model.h"
#include "media/modelAnimation.h"
#include "media/modelCamera.h"
#include "ratioreporter.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"

namespace {

// The grid has 51 x 51 = 2,601 vertices and 15,000 indices. The mesh check in setup() follows this
// constant, but the triangle count in the text main prints is written out by hand.
constexpr int kGrid = 50;  // 50 x 50 quads: 5,000 triangles
// Carries the pass count out of BM_ModelAllEffects to main, which prints it after the run.
int g_effectPasses = 0;

// A glTF grid in the xy plane (y 0..2) bent by bone "upper" (weights rising
// with y), swinging over one second.
std::string gridModel() {
    std::vector<float> pos, nrm, weights;
    std::vector<uint16_t> joints;
    std::vector<uint32_t> idx;
    for (int j = 0; j <= kGrid; ++j)
        for (int i = 0; i <= kGrid; ++i) {
            // x runs from -0.5 to 0.5 and y from 0 to 2. Row 25 lies at y = 1, the height of the
            // "upper" node, where both bones weigh 0.5.
            const float x = float(i) / kGrid - 0.5f, y = 2.0f * float(j) / kGrid;
            // The ripple in z stays within 0.1 either way. The min and max of the POSITION
            // accessor below are written by hand, so they must change with this formula.
            pos.insert(pos.end(), {x, y, 0.1f * std::sin(x * 6.0f)});
            nrm.insert(nrm.end(), {0, 0, 1});
            const float w = float(j) / kGrid;
            // These number the skin's joint list, not the nodes: 0 is "lower" (node 1), 1 is
            // "upper" (node 2). The two spare slots have weight 0, and the used weights add up to
            // 1.
            joints.insert(joints.end(), {0, 1, 0, 0});
            weights.insert(weights.end(), {1 - w, w, 0, 0});
        }
    for (int j = 0; j < kGrid; ++j)
        for (int i = 0; i < kGrid; ++i) {
            // A row holds kGrid + 1 vertices, so c is the vertex above a. For j = 1, i = 0 this
            // gives a = 51, b = 52, c = 102, d = 103. Both triangles run counterclockwise seen
            // from +z, which matters because the plain draw turns culling on.
            const uint32_t a = uint32_t(j * (kGrid + 1) + i), b = a + 1, c = a + kGrid + 1, d = c + 1;
            idx.insert(idx.end(), {a, b, d, a, d, c});
        }
    // Column-major, one matrix per joint. The second moves by -1 in y and so cancels the "upper"
    // node's translation of +1: at rest both bones leave the grid where it is.
    const float ibm[32] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                           1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1};
    const float times[2] = {0, 1};
    // Two quaternions in x, y, z, w order: no turn at time 0 and 45 degrees about z at time 1 (sin
    // 22.5° = 0.3827, cos 22.5° = 0.9239).
    const float rot[8] = {0, 0, 0, 1, 0, 0, 0.3826834f, 0.9238795f};
    std::vector<unsigned char> bin;
    std::vector<std::pair<size_t, size_t>> views;
    // Appends one block and notes its offset and unpadded length; the zeros after it keep the next
    // block on a 4-byte boundary.
    auto put = [&](const void* p, size_t n) {
        views.emplace_back(bin.size(), n);
        const auto* b = static_cast<const unsigned char*>(p);
        bin.insert(bin.end(), b, b + n);
        while (bin.size() % 4)
            bin.push_back(0);
    };
    // The order of these calls numbers the buffer views 0 to 7, and the JSON below refers to them
    // by those numbers. A new block belongs at the end, or the references must be renumbered.
    put(pos.data(), pos.size() * 4);
    put(nrm.data(), nrm.size() * 4);
    put(joints.data(), joints.size() * 2);
    put(weights.data(), weights.size() * 4);
    put(idx.data(), idx.size() * 4);
    put(ibm, sizeof ibm);
    put(times, sizeof times);
    put(rot, sizeof rot);
    std::string v;
    for (size_t i = 0; i < views.size(); ++i)
        v += std::string(i ? "," : "") + "{\"buffer\":0,\"byteOffset\":" + std::to_string(views[i].first) +
             ",\"byteLength\":" + std::to_string(views[i].second) + "}";
    const std::string n = std::to_string((kGrid + 1) * (kGrid + 1));
    // Node 0 holds "lower" (1) and the mesh (3), and "upper" (2) hangs under "lower". Each
    // accessor uses the view of its own number, and its component type must match the element type
    // of the vector put there: 16-bit joints, 32-bit indices, floats elsewhere.
    return std::string(R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],)") +
           R"("nodes":[{"name":"root","children":[1,3]},{"name":"lower","children":[2]},)" +
           R"({"name":"upper","translation":[0,1,0]},{"name":"body","mesh":0,"skin":0}],)" +
           R"("skins":[{"joints":[1,2],"inverseBindMatrices":5}],)" +
           R"("meshes":[{"primitives":[{"attributes":{"POSITION":0,"NORMAL":1,"JOINTS_0":2,"WEIGHTS_0":3},"indices":4}]}],)" +
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":)" + n +
           R"(,"type":"VEC3","min":[-0.5,0,-0.1],"max":[0.5,2,0.1]},)" +
           R"({"bufferView":1,"componentType":5126,"count":)" + n + R"(,"type":"VEC3"},)" +
           R"({"bufferView":2,"componentType":5123,"count":)" + n + R"(,"type":"VEC4"},)" +
           R"({"bufferView":3,"componentType":5126,"count":)" + n + R"(,"type":"VEC4"},)" +
           R"({"bufferView":4,"componentType":5125,"count":)" + std::to_string(idx.size()) + R"(,"type":"SCALAR"},)" +
           R"({"bufferView":5,"componentType":5126,"count":2,"type":"MAT4"},)" +
           R"({"bufferView":6,"componentType":5126,"count":2,"type":"SCALAR","min":[0],"max":[1]},)" +
           R"({"bufferView":7,"componentType":5126,"count":2,"type":"VEC4"}],)" +
           R"("animations":[{"name":"swing","channels":[{"sampler":0,"target":{"node":2,"path":"rotation"}}],"samplers":[{"input":6,"output":7}]}],)" +
           R"("bufferViews":[)" + v + R"(],"buffers":[{"byteLength":)" + std::to_string(bin.size()) +
           R"(,"uri":"data:application/octet-stream;base64,)" +
           base64_encode(bin.data(), static_cast<unsigned int>(bin.size())) + "\"}]}";
}

// State shared by both benchmarks. Members are destroyed in reverse order, so the outfit reference
// goes before its database, and the harness goes last. The model and animation pointers come from
// ModelContainer and are not deleted here.
struct Setup {
    std::unique_ptr<brntest::GraphicsHarness> harness;
    std::unique_ptr<brntest::TempDir> dir;
    std::unique_ptr<TBrennacGame> db;
    TBrnObjRef outfit;
    Model* model = nullptr;
    ModelAnimation* animation = nullptr;
    bool ok = false;
    void Set(int field, int value) { outfit.GetObjectPointer()->SetValue(field, value); }
    // Needs a loaded model, so call it only once ok is true. Each benchmark calls it for itself,
    // so neither depends on what the other left behind. Fields 722 and 725 keep their values
    // either way; the other four follow the switch.
    void Effects(bool on) {
        outfit.GetObjectPointer()->SetValue(721, on);
        outfit.GetObjectPointer()->SetValue(723, on);
        Set(722, 4);
        Set(725, 14);  // two dilation steps
        Set(751, on ? 2 : 0);
        Set(752, on ? 60 : 0);
        model->Update(0);
    }
};

Setup& setup() {
    static Setup s;
    // Tests the harness rather than ok, so a setup that failed is not tried again: later calls get
    // the same object with ok still false.
    if (s.harness)
        return s;
    wxLog::loglevel = 0;
    s.harness = std::make_unique<brntest::GraphicsHarness>(wxSize(64, 64), wxSize(64, 64));
    if (!s.harness->Ok())
        return s;
    s.dir = std::make_unique<brntest::TempDir>("brn_bench_models");
    const std::string path = *s.dir / "grid.gltf";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        const std::string text = gridModel();
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    s.db = std::make_unique<TBrennacGame>();
    s.outfit = s.db->CreateObject(eOutfits, TBrnObjRef(), -1, false);
    // None of these fields is touched by Effects, so they are the same with the effects on and
    // off.
    for (auto [field, value] :
         {std::pair{718, 100}, {710, 0}, {711, 20}, {716, 0xc0c0c0}, {729, 0x404040}, {724, 0x0000ff}, {750, 80}})
        s.Set(field, value);
    // Written directly because Set takes an int and the value would not stay a float.
    for (int field : {713, 714, 715})
        s.outfit.GetObjectPointer()->SetValue(field, field == 714 ? -1.0f : 1.0f);
    ModelContainer* cache = ModelContainer::GetInstance();
    const wxString wpath(path.c_str());
    if (!cache->LoadModel(wpath, s.outfit, false) || !cache->ReadLoadedModel(wpath))
        return s;
    s.model = cache->GetModel(wpath);
    s.animation = cache->GetModelAnimation(wpath, 0);
    // Plain::Draw draws only the first mesh, so a model split into several would make the baseline
    // too cheap. The face count must be 2 * 50 * 50 = 5,000.
    s.ok = s.model && s.model->GetMeshes().size() == 1 && s.model->GetMeshes()[0]->faceCount == 2 * kGrid * kGrid;
    return s;
}

// The plain draw: the model's buffers, the diffuse shader, one multisampled
// target resolved into a plain one.
struct Plain {
    // Owned by this object and deleted in the destructor, so a copy would delete them twice.
    TShader* shader = nullptr;
    TFramebuffer* multisampled = nullptr;
    TFramebuffer* target = nullptr;
    explicit Plain(Setup& s) {
        shader = g_subSys->CreateShader();
        shader->Compile("3d_diffuse.bin");
        multisampled = g_subSys->CreateFramebuffer();
        multisampled->CreateMultisampled(true, true, kModelTargetSize, kModelTargetSize);
        target = g_subSys->CreateFramebuffer();
        target->Create(false, false, false, kModelTargetSize, kModelTargetSize, false);
    }
    ~Plain() {
        delete shader;
        delete multisampled;
        delete target;
    }
    void Draw(Setup& s) {
        const Mesh& mesh = *s.model->GetMeshes()[0];
        TGraphicsSubSystem& gs = *g_subSys;
        gs.EnableCulling(true);
        gs.EnableDepthTest(true);
        glm::mat4 m = s.model->GetModelMatrix();
        glm::mat4 mvp = s.model->GetCamera()->GetProjectionMatrix() * s.model->GetCamera()->GetViewMatrix() * m;
        float bones[kModelBoneMatrices * 16] = {};
        // Elements 0, 5, 10 and 15 are the diagonal of the first matrix, which becomes the
        // identity; the remaining matrices stay zero.
        for (int k = 0; k < 4; ++k)
            bones[k * 5] = 1.0f;
        const glm::vec3 lp = s.model->GetLight()->GetPosition();
        const glm::vec4 a = s.model->GetLight()->GetAmbient(), d = s.model->GetLight()->GetDiffuse();
        shader->Use();
        shader->SetMat4("modelMatrix", glm::value_ptr(m));
        shader->SetMat4("modelViewProjectionMatrix", glm::value_ptr(mvp));
        shader->SetMat4("boneMatrices", kModelBoneMatrices, bones);
        shader->SetFloat3("lightPosition", lp.x, lp.y, lp.z);
        shader->SetFloat4("lightAmbientColor", a.x, a.y, a.z, a.w);
        shader->SetFloat4("lightDiffuseColor", d.x, d.y, d.z, d.w);
        shader->SetInt("useTexture", 0);
        shader->SetInt("useTexture2", 0);
        // The target is cleared first because the triangles go into whichever framebuffer was
        // bound last, the multisampled one.
        target->Bind();
        gs.Clear(false);
        multisampled->Bind();
        gs.Clear(true);
        mesh.vertexBuffer->Bind();
        const char* names[5] = {"inPosition", "inNormal", "inBoneIndices", "inBoneWeights", "inColor"};
        // These three tables are read in parallel by index, and index 4 is the colour, the one
        // array set up with 1 as its last argument. They must match the model's own vertex layout.
        const int offsets[5] = {0, 16, kModelVertexBones, kModelVertexWeights, kModelVertexColour};
        const int components[5] = {4, 3, 4, 4, 4};
        for (int i = 0; i < 5; ++i)
            gs.SetupArray(shader->GetAttrib(names[i]), components[i], kModelVertexBytes, offsets[i], i == 4 ? 1 : 4);
        mesh.indexBuffer->Bind();
        gs.DrawIndexedTriangles(0, mesh.faceCount * 3);
        // The mipmaps are built from the resolved picture, so the resolve has to come first.
        multisampled->ResolveTo(target);
        gs.BindBackbuffer();
        target->GenerateMipmaps();
        gs.EnableCulling(false);
        gs.EnableDepthTest(false);
    }
};

// Returns four bytes per pixel and leaves the backbuffer bound, so that later drawing does not
// land in t.
std::vector<unsigned char> pixelsOf(TFramebuffer* t) {
    std::vector<unsigned char> px(size_t(kModelTargetSize) * kModelTargetSize * 4);
    t->Bind();
    t->Read(px.data());
    g_subSys->BindBackbuffer();
    return px;
}

void BM_ModelAllEffects(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context or the model did not read");
        return;
    }
    s.Effects(true);
    long ms = 0;
    int tick = 0;
    // One frame first: the effects' shaders and targets are made outside the timing.
    s.animation->Update(0);
    s.animation->Draw(ms, 0, &tick);
    // Waits for the warm-up frame, which would otherwise be finished inside the first timed one.
    glFinish();
    for (auto _ : state) {
        graphics->BeforeDrawScene(true, 0);
        g_subSys->SetClearColor(0, 0, 0, 0);
        s.animation->Update(0);
        // Time moves on 16 ms per frame, so the timed frames show the swing in motion and not one
        // repeated pose.
        s.animation->Draw(ms += 16, 0, &tick);
        // Holds the loop until the GPU is done; without it the time would cover little more than
        // issuing the commands.
        glFinish();
    }
    state.counters["passes"] = g_effectPasses = s.model->GetLastPassCount();
}
BENCHMARK(BM_ModelAllEffects)->Unit(benchmark::kMillisecond);

void BM_Baseline(benchmark::State& state) {
    Setup& s = setup();
    if (!s.ok) {
        state.SkipWithError("no OpenGL context or the model did not read");
        return;
    }
    Plain plain(s);
    // The plain draw is the model's own frame without effects (at its rest pose).
    s.Effects(false);
    g_subSys->SetClearColor(0, 0, 0, 0);
    s.model->Draw(0, 0, nullptr);  // the animator at time 0: the rest pose
    const auto expected = pixelsOf(s.model->GetMainTarget());
    g_subSys->SetClearColor(0, 0, 0, 0);
    plain.Draw(s);
    const auto seen = pixelsOf(plain.target);
    size_t differing = 0;
    // Counts colour bytes, not pixels, that are more than 2 steps apart, which lets rounding
    // differences through.
    for (size_t i = 0; i < seen.size(); ++i)
        differing += std::abs(int(seen[i]) - int(expected[i])) > 2;
    // At most one byte in a thousand may differ: 4,194 of the 4,194,304 in a 1024 x 1024 picture.
    if (differing > seen.size() / 1000) {
        state.SkipWithError("the plain draw differs from the model's effect-free frame");
        return;
    }
    for (auto _ : state) {
        // The same frame preparation as in BM_ModelAllEffects, so both sides of the ratio carry
        // its cost.
        graphics->BeforeDrawScene(true, 0);
        g_subSys->SetClearColor(0, 0, 0, 0);
        plain.Draw(s);
        glFinish();
    }
    state.counters["passes"] = 1;
}
BENCHMARK(BM_Baseline)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The names must match the benchmark functions registered above.
    const double r = reporter.Ratio("BM_ModelAllEffects", "BM_Baseline");
    std::printf("\n5,000-triangle skinned model, every effect / one plain diffuse draw of the same triangles "
                "(baseline: the mesh buffers drawn once with 3d_diffuse into a multisampled target, resolved):\n");
    if (r > 0)
        std::printf("  ratio %.2f (goal at most 4), %d passes per frame against 1\n", r, g_effectPasses);
    benchmark::Shutdown();
    // Runs before the static Setup is destroyed at exit, so the cached models go while the harness
    // still exists. The model pointers in Setup must not be used after this.
    ModelContainer::Destroy();
    return 0;
}
