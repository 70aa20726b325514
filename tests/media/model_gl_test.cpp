// 3D models drawn under X: reading builds the GPU side, Update turns the
// outfit's fields into effect parameters, shaders and targets, and Draw
// renders lit, toon-shaded, shadowed and outlined pictures whose pixels are
// read back from the model's target. Files come from the tests, and from
// Debian's Assimp test models when they are installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "graphics/graphicsSubSystem.h"
#include "media/model.h"
#include "media/modelAnimation.h"
#include "media/modelAnimator.h"
#include "media/modelCamera.h"
#include "modelfixtures.h"
#include "particlefixtures.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"

using namespace modeltest;
using brntest::GraphicsHarness;
using brntest::Image;
using brntest::Rgba;

namespace {

#define HARNESS(name)                                     \
    GraphicsHarness name(wxSize(64, 48), wxSize(64, 48)); \
    ASSERT_TRUE(name.Ok()) << "no OpenGL context: run under X or xvfb-run"

Image frame(GraphicsHarness& h, Model& model, const std::function<void()>& drawing);

class ModelDrawing : public ::testing::Test {
protected:
    brntest::TempDir dir{"brn_modelgl"};
    Outfit outfit;
    void TearDown() override { ModelContainer::Destroy(); }

    // Loads and reads a model file the test writes; null (with a failure) when it does not read.
    Model* read(const std::string& name, const std::string& text) {
        writeText(dir / name, text);
        return readPath(wxString((dir / name).c_str()));
    }
    Model* readPath(const wxString& path) {
        ModelContainer* cache = ModelContainer::GetInstance();
        Model* model = cache->LoadModel(path, outfit.object, false);
        EXPECT_NE(model, nullptr);
        if (!model)
            return nullptr;
        EXPECT_TRUE(cache->ReadLoadedModel(path));
        return cache->GetModel(path);
    }
    // One frame: the model updated for the direction and drawn at the time; its target read back.
    Image draw(GraphicsHarness& h, Model& model, int direction, long ms = 0, double rate = 1000) {
        model.Update(direction);
        return frame(h, model, [&] { model.Draw(ms, rate, nullptr); });
    }
};

// One frame of drawing onto a transparent clear colour; the model's target read back.
Image frame(GraphicsHarness& h, Model& model, const std::function<void()>& drawing) {
    h.Frame([&](TGraphicsInterface&) {
        g_subSys->SetClearColor(0, 0, 0, 0);
        drawing();
    });
    std::vector<unsigned char> pixels(size_t(kModelTargetSize) * kModelTargetSize * 4);
    model.GetMainTarget()->Bind();
    model.GetMainTarget()->Read(pixels.data());
    g_subSys->BindBackbuffer();
    return Image::FromBottomUp(kModelTargetSize, kModelTargetSize, pixels);
}

bool covered(const Rgba& p) { return p[3] > 0; }

TEST_F(ModelDrawing, ReadBuildsMeshesAnimatorAndShaders) {
    HARNESS(h);
    Model* model = read("hero.gltf", gltfSkinnedQuad());
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->IsRead());
    ASSERT_EQ(model->GetMeshes().size(), 1u);
    EXPECT_EQ(model->GetMeshes()[0]->boneCount, 2);
    EXPECT_EQ(model->GetMeshes()[0]->faceCount, 2);
    EXPECT_NE(model->GetAnimator(), nullptr);
    EXPECT_TRUE(model->HasShader("3d_diffuse"));
    EXPECT_NE(model->GetCamera(), nullptr);  // Read ran the first Update
    EXPECT_FLOAT_EQ(model->GetBoundsMin()[1], 0.0f);
    EXPECT_FLOAT_EQ(model->GetBoundsMax()[1], 1.0f);
    EXPECT_FALSE(ModelContainer::GetInstance()->ReadLoadedModel(model->GetPath()));  // read once only
    EXPECT_TRUE(model->Read());
}

TEST_F(ModelDrawing, UpdateTurnsOutfitFieldsIntoParameters) {
    HARNESS(h);
    const float lo[3] = {-0.5f, 0.0f, -0.5f}, hi[3] = {0.5f, 2.0f, 0.5f};  // r of the camera rule: 2
    Model* model = read("pillar.obj", objBox(lo, hi));
    ASSERT_NE(model, nullptr);
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> fields;
        int direction;
        std::function<void(const Model&)> check;
    };
    const Case cases[] = {
        {"scale -5 draws at 1", {{718, -5}}, 0, [](const Model& m) { EXPECT_FLOAT_EQ(m.GetScale(), 1.0f); }},
        {"scale 200 doubles", {{718, 200}}, 0, [](const Model& m) { EXPECT_FLOAT_EQ(m.GetScale(), 2.0f); }},
        {"direction 0", {{718, 100}}, 0, [](const Model& m) { EXPECT_FLOAT_EQ(m.GetRotation(), float(M_PI / 2)); }},
        {"direction 270", {}, 270, [](const Model& m) { EXPECT_FLOAT_EQ(m.GetRotation(), float(2 * M_PI)); }},
        {"outline width 0",
         {{723, 1}, {725, 0}},
         0,
         [](const Model& m) {
             EXPECT_EQ(m.GetContourPasses(), 5);
             EXPECT_NEAR(m.GetEdgeThreshold(), 1.807f, 1e-5);
             EXPECT_TRUE(m.HasShader("3d_edge") && m.HasShader("3d_blur") && m.HasShader("3d_dilation"));
             EXPECT_TRUE(m.HasNormalTarget() && m.HasSceneDepthTarget() && m.HasShader("3d_normal"));
             EXPECT_FALSE(m.HasFilterTarget());
         }},
        {"outline width 10",
         {{725, 10}},
         0,
         [](const Model& m) {
             EXPECT_EQ(m.GetContourPasses(), 5);
             EXPECT_NEAR(m.GetEdgeThreshold(), 0.07f, 1e-5);
         }},
        {"outline width 11",
         {{725, 11}},
         0,
         [](const Model& m) {
             EXPECT_EQ(m.GetContourPasses(), 5);
             EXPECT_FALSE(m.HasFilterTarget());
         }},
        {"outline width 12",
         {{725, 12}},
         0,
         [](const Model& m) {
             EXPECT_EQ(m.GetContourPasses(), 6);
             EXPECT_TRUE(m.HasFilterTarget());
         }},
        {"outline width 250", {{725, 250}}, 0, [](const Model& m) { EXPECT_EQ(m.GetContourPasses(), 50); }},
        {"outline off",
         {{723, 0}},
         0,
         [](const Model& m) {
             EXPECT_FALSE(m.HasShader("3d_edge") || m.HasShader("3d_normal"));
             EXPECT_FALSE(m.HasNormalTarget() || m.HasFilterTarget() || m.HasSceneDepthTarget());
         }},
        {"occlusion 150",
         {{752, 150}},
         0,
         [](const Model& m) {
             EXPECT_TRUE(m.GetOcclusion());
             EXPECT_FLOAT_EQ(m.GetOcclusionStrength(), 500.0f);
             EXPECT_TRUE(m.HasShader("3d_ao") && m.HasShader("3d_blurhori") && m.HasShader("3d_blurvert"));
             EXPECT_TRUE(m.HasOcclusionNoise() && m.HasFilterTarget() && m.HasNormalTarget());
         }},
        {"occlusion 40", {{752, 40}}, 0, [](const Model& m) { EXPECT_FLOAT_EQ(m.GetOcclusionStrength(), 200.0f); }},
        {"occlusion 0",
         {{752, 0}},
         0,
         [](const Model& m) {
             EXPECT_FALSE(m.GetOcclusion());
             EXPECT_FALSE(m.HasShader("3d_ao") || m.HasShader("3d_blurhori") || m.HasOcclusionNoise());
         }},
        {"shadow visibility -40",
         {{750, -40}},
         0,
         [](const Model& m) { EXPECT_FLOAT_EQ(m.GetShadowVisibility(), 0.4f); }},
        {"blob shadow",
         {{751, 1}},
         0,
         [](const Model& m) {
             EXPECT_TRUE(m.HasShader("3d_blobshadow"));
             EXPECT_FALSE(m.HasShader("3d_shadowproj"));
         }},
        {"projected shadow",
         {{751, 2}},
         0,
         [](const Model& m) {
             EXPECT_FALSE(m.HasShader("3d_blobshadow"));
             EXPECT_TRUE(m.HasShader("3d_shadowproj") && m.HasShader("3d_geomonly") && m.HasSceneDepthTarget());
         }},
        {"no shadow",
         {{751, 0}},
         0,
         [](const Model& m) { EXPECT_FALSE(m.HasShader("3d_shadowproj") || m.HasSceneDepthTarget()); }},
        {"toon on", {{721, 1}}, 0, [](const Model& m) { EXPECT_TRUE(m.GetToon() && m.HasShader("3d_toon")); }},
        {"toon off", {{721, 0}}, 0, [](const Model& m) { EXPECT_FALSE(m.HasShader("3d_toon")); }},
        {"camera height 50",
         {{710, 50}},
         0,
         [](const Model& m) { EXPECT_FLOAT_EQ(m.GetCamera()->GetHeight(), -0.5f); }},
        {"light colour and position",
         {{716, 255}, {729, 0x00ff00}},
         0,
         [](const Model& m) {
             EXPECT_EQ(m.GetLight()->GetDiffuse(), glm::vec4(1, 0, 0, 1));
             EXPECT_EQ(m.GetLight()->GetAmbient(), glm::vec4(0, 1, 0, 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [field, value] : c.fields) {
            if (field == 721 || field == 723)
                outfit.Set(field, value != 0);
            else
                outfit.Set(field, value);
        }
        model->Update(c.direction);
        c.check(*model);
    }
    outfit.SetF(713, 1);
    outfit.SetF(714, 2);
    outfit.SetF(715, 3);
    model->Update(0);
    EXPECT_EQ(model->GetLight()->GetPosition(), glm::vec3(1, -2, 3));
}

TEST_F(ModelDrawing, ModelMatrixAndShadowQuad) {
    HARNESS(h);
    Model* model = read("cube.obj", objCube());
    ASSERT_NE(model, nullptr);
    model->Update(0);
    // Ry = sqrt(0.5), L = sqrt(1.5), s = 1 / L; rotation pi / 2.
    const float s = 1.0f / std::sqrt(1.5f), ry = std::sqrt(0.5f);
    const glm::mat4& m = model->GetModelMatrix();
    EXPECT_NEAR(m[0][0], 0.0f, 1e-6);  // s cos a
    EXPECT_NEAR(m[0][2], -s, 1e-6);    // -s sin a
    EXPECT_NEAR(m[1][1], -s, 1e-6);
    EXPECT_NEAR(m[2][0], s, 1e-6);
    EXPECT_NEAR(m[3][1], 0.5f * s * ry, 1e-6);
    EXPECT_NEAR(model->GetShadowHalfSize(), std::sqrt(0.5f) / 2, 1e-6);
    EXPECT_NEAR(model->GetScaleFactor(), 1.0f / std::sqrt(1.5f), 1e-5);
}

TEST_F(ModelDrawing, CameraWarningsEveryUpdate) {
    HARNESS(h);
    Model* model = read("cube.obj", objCube());
    ASSERT_NE(model, nullptr);
    outfit.Set(711, 120);
    outfit.Set(710, -150);
    CapturedLog log;
    model->Update(0);
    model->Update(0);
    const std::string text = log.Text();
    size_t angle = 0, height = 0;
    for (size_t at = 0; (at = text.find("BOutfitCameraAngle is out of", at)) != std::string::npos; ++at)
        ++angle;
    for (size_t at = 0; (at = text.find("BOutfitCameraHeight is out of", at)) != std::string::npos; ++at)
        ++height;
    EXPECT_EQ(angle, 2u);
    EXPECT_EQ(height, 2u);
}

// The colour in the middle of the left and right thirds of the covered area.
std::pair<Rgba, Rgba> leftAndRight(const Image& img) {
    const auto box = brntest::BoxOf(img, covered);
    const int y = (box.minY + box.maxY) / 2;
    const int w = box.maxX - box.minX;
    return {img.At(box.minX + w / 6, y), img.At(box.maxX - w / 6, y)};
}

TEST_F(ModelDrawing, LitCubeFacesHaveTheirShades) {
    HARNESS(h);
    Model* model = read("cube.obj", objCube());
    ASSERT_NE(model, nullptr);
    // Turned by 45 degrees: the -x face shows on the left, the +z face on the
    // right. Light along (1, 0, 1): the +z face is lit fully, -x face not at all.
    outfit.SetF(713, 1);
    outfit.SetF(715, 1);
    outfit.Set(716, 0x808080);
    outfit.Set(729, 0x404040);
    const Image img = draw(h, *model, -45);
    const auto box = brntest::BoxOf(img, covered);
    ASSERT_GT(box.count, 1000);
    const auto [left, right] = leftAndRight(img);
    const int ambient = 64, full = int(std::lround((64.0 / 255 + 128.0 / 255) * 255));  // 192
    EXPECT_TRUE(brntest::Near(left, {ambient, ambient, ambient, 255}, 3)) << left[0] << "," << left[3];
    EXPECT_TRUE(brntest::Near(right, {full, full, full, 255}, 3)) << right[0] << "," << right[3];
    // Light along +x: the +z face gets cos 45 of the diffuse light.
    outfit.SetF(715, 0);
    const auto [left2, right2] = leftAndRight(draw(h, *model, -45));
    const int partial = int((64.0 / 255 + 128.0 / 255 * std::sqrt(0.5)) * 255);
    EXPECT_NEAR(right2[0], partial, 3);
    EXPECT_NEAR(left2[0], ambient, 3);
    // Toon shading with two nuances: the lower half of the ramp is dark, the
    // rest full, so the +z face is fully lit now.
    outfit.Set(721, true);
    outfit.Set(722, 2);
    const auto [left3, right3] = leftAndRight(draw(h, *model, -45));
    EXPECT_NEAR(right3[0], full, 3);
    EXPECT_NEAR(left3[0], ambient, 3);
    EXPECT_EQ(right3[3], 255);
}

TEST_F(ModelDrawing, BlobShadowDarkensTheGroundBelowTheModel) {
    HARNESS(h);
    // A cube floating half a unit above its origin: the ground quad lies below it.
    const float lo[3] = {-0.5f, 0.5f, -0.5f}, hi[3] = {0.5f, 1.5f, 0.5f};
    Model* model = read("float.obj", objBox(lo, hi));
    ASSERT_NE(model, nullptr);
    outfit.Set(711, 30);  // from above
    const Image plain = draw(h, *model, -90);
    outfit.Set(751, 1);
    outfit.Set(750, 100);
    const Image shadowed = draw(h, *model, -90);
    int darkened = 0, changedModel = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x) {
            const Rgba a = plain.At(x, y), b = shadowed.At(x, y);
            if (a[3] == 0 && b[3] > 0) {
                ++darkened;
                EXPECT_LE(b[0], 2);
            } else if (a[3] > 0 && !brntest::Near(a, b, 2)) {
                ++changedModel;
            }
        }
    EXPECT_GT(darkened, 500);
    EXPECT_LT(changedModel, darkened / 10);  // the model itself keeps its look
}

TEST_F(ModelDrawing, OutlineDrawsTheContourColourAtTheEdges) {
    HARNESS(h);
    Model* model = read("cube.obj", objCube(0.2f, 0.2f, 0.8f));
    ASSERT_NE(model, nullptr);
    outfit.Set(729, 0xffffff);
    auto reddish = [](const Rgba& p) { return p[3] > 0 && p[0] > 120 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; };
    const Image plain = draw(h, *model, -45);
    EXPECT_EQ(brntest::BoxOf(plain, reddish).count, 0);
    outfit.Set(723, true);
    outfit.Set(724, 0x0000ff);
    outfit.Set(725, 10);
    const Image outlined = draw(h, *model, -45);
    const auto cube = brntest::BoxOf(plain, covered);
    const auto red = brntest::BoxOf(outlined, reddish);
    EXPECT_GT(red.count, 200);
    // The contour surrounds the cube's picture, within a few texels of its border.
    EXPECT_NEAR(red.minX, cube.minX, 4);
    EXPECT_NEAR(red.maxX, cube.maxX, 4);
    EXPECT_NEAR(red.minY, cube.minY, 4);
    EXPECT_NEAR(red.maxY, cube.maxY, 4);
    // Wider outlines dilate the contour outwards.
    outfit.Set(725, 30);
    const auto wide = brntest::BoxOf(draw(h, *model, -45), reddish);
    EXPECT_LT(wide.minX, red.minX);
    EXPECT_GT(wide.maxX, red.maxX);
}

TEST_F(ModelDrawing, EveryEffectTogetherDrawsAndSwitchesOff) {
    HARNESS(h);
    Model* model = read("cube.obj", objCube());
    ASSERT_NE(model, nullptr);
    const int plainPasses = (draw(h, *model, 0), model->GetLastPassCount());
    EXPECT_EQ(plainPasses, 1);
    // The occlusion noise comes from the player's own generator: the C
    // library's random sequence stays as the rest of the process left it.
    std::srand(77);
    const int expected = std::rand();
    std::srand(77);
    outfit.Set(721, true);
    outfit.Set(722, 4);
    outfit.Set(723, true);
    outfit.Set(725, 14);
    outfit.Set(751, 2);
    outfit.Set(752, 60);
    const Image all = draw(h, *model, 0);
    EXPECT_EQ(std::rand(), expected);
    EXPECT_GT(brntest::BoxOf(all, covered).count, 1000);
    // Mesh passes: geometry, normals, main; shadow quad; occlusion 3; edge, 2 dilations, blur.
    EXPECT_EQ(model->GetLastPassCount(), 3 + 1 + 3 + 4);
    for (int field : {721, 723})
        outfit.Set(field, false);
    outfit.Set(751, 0);
    outfit.Set(752, 0);
    draw(h, *model, 0);
    EXPECT_EQ(model->GetLastPassCount(), plainPasses);
}

TEST_F(ModelDrawing, SkinnedQuadFollowsItsBoneAnimation) {
    HARNESS(h);
    Model* model = read("hero.gltf", gltfSkinnedQuad());
    ASSERT_NE(model, nullptr);
    ModelAnimation* walk = ModelContainer::GetInstance()->GetModelAnimation(model->GetPath(), 0);
    ASSERT_NE(walk, nullptr);
    const double rate = walk->GetNativeTicksPerSecond();
    auto centreAt = [&](long ms) {
        walk->Update(-90);
        int tick = -1;
        const Image img = frame(h, *model, [&] { walk->Draw(ms, rate, &tick); });
        EXPECT_EQ(tick, 0);  // two keys: the search stays on the first
        const auto box = brntest::BoxOf(img, covered);
        EXPECT_GT(box.count, 1000) << ms;
        return (box.minX + box.maxX) / 2.0;
    };
    const double rest = centreAt(0);
    const double half = centreAt(200);  // "lower" a fifth of the way to x 2: the quad 0.4 units right
    const double quarter = centreAt(100);
    EXPECT_GT(half - rest, 100.0);
    EXPECT_NEAR(quarter - rest, (half - rest) / 2, 6.0);
    EXPECT_NEAR(centreAt(1000), rest, 2.0);  // one second wraps to the start
    EXPECT_EQ(walk->GetCurrentTick(), 0);
    // The outline follows the moved quad: the filters cover the animated pose, not the rest pose.
    outfit.Set(723, true);
    outfit.Set(724, 0x0000ff);
    outfit.Set(725, 16);
    walk->Update(-90);
    const Image moved = frame(h, *model, [&] { walk->Draw(400, rate); });
    auto reddish = [](const Rgba& p) { return p[3] > 0 && p[0] > 120 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; };
    const auto body = brntest::BoxOf(moved, [](const Rgba& p) { return p[3] > 0 && !(p[0] > 2 * p[1]); });
    const auto contour = brntest::BoxOf(moved, reddish);
    ASSERT_GT(contour.count, 100);
    EXPECT_GT(body.minX, 600);  // moved 0.8 units right of the middle
    EXPECT_LT(contour.minX, body.minX);
    EXPECT_GT(contour.maxX, body.maxX);
    EXPECT_LT(contour.minY, body.minY);
    EXPECT_GT(contour.maxY, body.maxY);
}

TEST_F(ModelDrawing, RectangleAndCentreOfTheRenderedModel) {
    HARNESS(h);
    // The quad faces the camera, its origin in the middle of its lower edge.
    Model* model = read("hero.gltf", gltfSkinnedQuad());
    ASSERT_NE(model, nullptr);
    const Image img = draw(h, *model, -90);
    const auto box = brntest::BoxOf(img, covered);
    ASSERT_GT(box.count, 1000);
    const wxRect r = model->GetCurrentRect(wxRect(0, 0, 1024, 1024));
    // The picture's covered area plus the 25-texel margin.
    EXPECT_NEAR(r.x, box.minX - 25, 3);
    EXPECT_NEAR(r.x + r.width, box.maxX + 25, 3);
    EXPECT_NEAR(r.y, box.minY - 25, 3);
    EXPECT_NEAR(r.y + r.height, box.maxY + 25, 3);
    const wxPoint c = model->GetAnimationCenter();
    EXPECT_EQ(c.x, 512);
    // Counted from the bottom of the target; the model's up is the picture's top row first.
    EXPECT_NEAR(c.y, 1023 - box.minY, 3);
}

TEST_F(ModelDrawing, TextureListsOfTheOutfit) {
    HARNESS(h);
    // The cube of one material: its texture replaces the vertex colour.
    const unsigned char green[4] = {0, 255, 0, 255};
    ASSERT_TRUE(mediatest::WritePng(dir / "skin.png", 4, 4, green));
    outfit.Set(729, 0xffffff);  // ambient white: the base colour as it is
    struct Case {
        const char* what;
        std::vector<std::string> paths;
        size_t textures;
        const char* message;
        Rgba colour;
    } cases[] = {
        {"one texture", {"skin.png"}, 1, nullptr, {0, 255, 0, 255}},
        {"more textures than materials",
         {"skin.png", "skin.png"},
         0,
         "The number of textures in the PKF file and the model file",
         {255, 255, 255, 255}},
        {"missing file", {"none.png"}, 0, "The texture file", {255, 255, 255, 255}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "cube" + std::to_string(n++) + ".obj";
        writeText(dir / name, objCube());
        const wxString path((dir / name).c_str());
        ModelContainer* cache = ModelContainer::GetInstance();
        Model* model = cache->LoadModel(path, outfit.object, false);
        ASSERT_NE(model, nullptr);
        std::vector<TCharHolder> paths;
        for (const std::string& p : c.paths)
            paths.emplace_back(wxString((dir / p).c_str()));
        model->SetTexturePaths(paths);
        CapturedLog log;
        ASSERT_TRUE(cache->ReadLoadedModel(path));
        EXPECT_EQ(model->GetTextures().size(), c.textures);
        if (c.message) {
            EXPECT_TRUE(log.Contains(c.message)) << log.Text();
        }
        const Image img = draw(h, *model, -90);
        const auto box = brntest::BoxOf(img, covered);
        EXPECT_TRUE(brntest::Near(img.At((box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2), c.colour, 3));
    }
    // The editor's list: every material's diffuse texture beside the model.
    Model* model = ModelContainer::GetInstance()->GetModel(wxString((dir / "cube0.obj").c_str()));
    ASSERT_NE(model, nullptr);
    const auto listed = model->GetTexturePaths();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].GetFullPath(), wxString((dir.path() + "/").c_str()));  // no texture named
}

// Models of Debian's Assimp test collection that import from one file.
TEST_F(ModelDrawing, AssimpTestModelsDraw) {
    const std::string root = "/usr/share/assimp/models/";
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "the assimp-testmodels package is not installed";
    HARNESS(h);
    const char* files[] = {
        "Collada/duck.dae",
        "Collada/box_nested_animation.dae",
        "PLY/cube.ply",
        "STL/Spider_ascii.stl",
        "OFF/Cube.off",
        "X/anim_test.x",
        "MD2/faerie.md2",
        "glTF2/BoxTextured-glTF-Embedded/BoxTextured.gltf",
        "glTF2/simple_skin/simple_skin.gltf",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const wxString path((root + file).c_str());
        if (!std::filesystem::exists(root + file)) {
            ADD_FAILURE() << "missing from the package";
            continue;
        }
        Model* model = readPath(path);
        if (!model)
            continue;
        ModelAnimation* a = ModelContainer::GetInstance()->GetModelAnimation(path, 0);
        a->Update(0);
        int tick = 0;
        h.Frame([&](TGraphicsInterface&) { a->Draw(500, 0, &tick); });
        EXPECT_GE(model->GetLastPassCount(), 1);
        ModelContainer::GetInstance()->DeleteModelAnimation(a);
        ModelContainer::GetInstance()->DeleteModel(path);
    }
}

// Broken and hostile files of the collection fail with one log line each.
TEST_F(ModelDrawing, AssimpInvalidModelsFailQuietly) {
    const std::string root = "/usr/share/assimp/models/";
    if (!std::filesystem::exists(root))
        GTEST_SKIP() << "the assimp-testmodels package is not installed";
    HARNESS(h);
    const char* files[] = {
        "invalid/empty.obj",
        "invalid/malformed.obj",
        "invalid/empty.ply",
        "invalid/empty.x",
        "glTF2/RecursiveNodes/RecursiveNodes.gltf",
        "glTF2/IndexOutOfRange/AllIndicesOutOfRange.gltf",
    };
    for (const char* file : files) {
        SCOPED_TRACE(file);
        const wxString path((root + file).c_str());
        CapturedLog log;
        ModelContainer* cache = ModelContainer::GetInstance();
        const bool usable = cache->LoadModel(path, outfit.object, false) && cache->ReadLoadedModel(path);
        EXPECT_FALSE(usable);
        const std::string text = log.Text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

}  // namespace
