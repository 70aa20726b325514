// 3D models without drawing: path helpers, vertex building from hand-made
// scenes (bone influences, colours, texture coordinates), the toon ramp, node
// animation against hand-computed values, animation handles and the model
// cache over glTF files the tests write, camera and light.
#include <gtest/gtest.h>

#include <assimp/anim.h>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "graphics/graphicsSubSystem.h"
#include "media/model.h"
#include "media/modelAnimation.h"
#include "media/modelAnimator.h"
#include "media/modelCamera.h"
#include "modelfixtures.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"

using namespace modeltest;

namespace {

TEST(ModelTools, FullPathsAndPathLists) {
    EXPECT_EQ(Tools::GetFullPath(L"models/hero.fbx", "skin.png"), wxString(L"models/skin.png"));
    EXPECT_EQ(Tools::GetFullPath(L"hero.fbx", "skin.png"), wxString(L"skin.png"));
    EXPECT_EQ(Tools::GetFullPath(L"a/b/hero.fbx", "t\xc3\xa4.png"), wxString(L"a/b/t\u00e4.png"));
    struct Case {
        std::vector<TCharHolder> paths;
        const wchar_t* list;
    } cases[] = {
        {{}, L""},
        {{TCharHolder("x.png"), TCharHolder("y.png")}, L"'x.png','y.png'"},
        {{TCharHolder("a\\b.png")}, L"'a\\\\b.png'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tools::GetListOfPaths(c.paths), wxString(c.list));
}

TEST(ModelToon, RampTexels) {
    struct Band {
        int from, to;
        float value;
    };
    struct Case {
        int nuances;
        std::vector<Band> bands;
    } cases[] = {
        {4, {{0, 15, 0.0f}, {16, 31, 1.0f / 3}, {32, 47, 2.0f / 3}, {48, 127, 1.0f}}},
        {3, {{0, 20, 0.0f}, {21, 41, 0.5f}, {42, 127, 1.0f}}},
        {0, {{0, 127, 1.0f}}},
        {65, {{0, 127, 1.0f}}},
        {-3, {{0, 127, 1.0f}}},
        {64, {{0, 0, 0.0f}, {63, 63, 1.0f}, {64, 127, 1.0f}}},
    };
    for (const Case& c : cases) {
        const std::vector<float> ramp = ToonRamp(c.nuances);
        ASSERT_EQ(ramp.size(), 128u);
        for (const Band& b : c.bands)
            for (int t = b.from; t <= b.to; ++t)
                EXPECT_NEAR(ramp[size_t(t)], b.value, 1e-6) << "nuances " << c.nuances << " texel " << t;
    }
}

// ---- vertex building on scenes made by hand

struct HandScene {
    std::unique_ptr<aiScene> scene = std::make_unique<aiScene>();
    aiMesh* mesh = nullptr;
    // One triangle of three vertices; `materials` materials (the first with
    // the given diffuse colour when diffuse is set).
    HandScene(int materials = 1, const aiColor4D* diffuse = nullptr) {
        mesh = new aiMesh();
        mesh->mNumVertices = 3;
        mesh->mVertices = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->mNormals = new aiVector3D[3]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->mNumFaces = 1;
        mesh->mFaces = new aiFace[1];
        mesh->mFaces[0].mNumIndices = 3;
        mesh->mFaces[0].mIndices = new unsigned int[3]{0, 1, 2};
        scene->mNumMeshes = 1;
        scene->mMeshes = new aiMesh* [1] { mesh };
        scene->mNumMaterials = static_cast<unsigned int>(materials);
        scene->mMaterials = new aiMaterial*[size_t(materials) + 1];
        for (int i = 0; i < materials; ++i) {
            scene->mMaterials[i] = new aiMaterial();
            if (i == 0 && diffuse) {
                aiColor4D c = *diffuse;
                scene->mMaterials[i]->AddProperty(&c, 1, AI_MATKEY_COLOR_DIFFUSE);
            }
        }
    }
    // Bone b influences the listed vertices with the given weight each.
    void AddBones(int count, const std::vector<std::vector<std::pair<unsigned, float>>>& weights) {
        mesh->mNumBones = static_cast<unsigned int>(count);
        mesh->mBones = new aiBone*[size_t(count)];
        for (int b = 0; b < count; ++b) {
            auto* bone = new aiBone();
            bone->mName = aiString("bone" + std::to_string(b));
            const auto& w = weights[size_t(b)];
            bone->mNumWeights = static_cast<unsigned int>(w.size());
            bone->mWeights = w.empty() ? nullptr : new aiVertexWeight[w.size()];
            for (size_t k = 0; k < w.size(); ++k)
                bone->mWeights[k] = aiVertexWeight(w[k].first, w[k].second);
            mesh->mBones[b] = bone;
        }
    }
};

struct Vertex {
    float f[18];
    unsigned char colour[4];
};

std::vector<Vertex> build(const HandScene& h, MeshVertexResult* result = nullptr) {
    std::vector<unsigned char> bytes;
    std::vector<uint32_t> indices;
    const MeshVertexResult r = BuildMeshVertices(*h.scene, *h.mesh, bytes, indices);
    if (result)
        *result = r;
    std::vector<Vertex> out;
    if (r != MeshVertexResult::ok)
        return out;
    EXPECT_EQ(indices, (std::vector<uint32_t>{0, 1, 2}));
    for (size_t i = 0; i + kModelVertexBytes <= bytes.size(); i += kModelVertexBytes) {
        Vertex v{};
        std::memcpy(v.f, &bytes[i], sizeof v.f);
        std::memcpy(v.colour, &bytes[i + kModelVertexColour], 4);
        out.push_back(v);
    }
    return out;
}

TEST(ModelVertices, LayoutOfPositionNormalAndTexCoord) {
    HandScene h;
    h.mesh->mTextureCoords[0] = new aiVector3D[3]{{0.25f, -0.25f, 0}, {1, 0.5f, 0}, {0, 1, 0}};
    h.mesh->mNumUVComponents[0] = 2;
    const auto v = build(h);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[1].f[0], 1.0f);
    EXPECT_EQ(v[1].f[3], 1.0f);
    EXPECT_EQ(v[1].f[6], 1.0f);  // normal z
    EXPECT_FLOAT_EQ(v[0].f[8], 0.25f);
    EXPECT_FLOAT_EQ(v[0].f[9], 0.75f);  // 1 - abs(-0.25)
    EXPECT_FLOAT_EQ(v[1].f[9], 0.5f);
    EXPECT_FLOAT_EQ(v[2].f[9], 0.0f);
    HandScene plain;
    const auto w = build(plain);
    EXPECT_EQ(w[1].f[8], 0.0f);
    EXPECT_EQ(w[1].f[9], 0.0f);
}

TEST(ModelVertices, ColoursFromVerticesAndMaterials) {
    const aiColor4D blue(0.2f, 0.4f, 0.6f, 0.5f);
    struct Case {
        const char* what;
        int materials;
        const aiColor4D* diffuse;
        unsigned int materialIndex;
        bool vertexColours;
        std::array<int, 4> expected;
    } cases[] = {
        {"vertex colours", 1, nullptr, 0, true, {25, 255, 127, 63}},
        {"material diffuse", 1, &blue, 0, false, {51, 102, 153, 255}},
        {"material without diffuse", 1, nullptr, 0, false, {127, 127, 127, 255}},
        {"no such material", 1, &blue, 5, false, {127, 127, 127, 255}},
    };
    for (const Case& c : cases) {
        HandScene h(c.materials, c.diffuse);
        h.mesh->mMaterialIndex = c.materialIndex;
        if (c.vertexColours)
            h.mesh->mColors[0] = new aiColor4D[3]{{0.1f, 1.0f, 0.5f, 0.25f}, {0, 0, 0, 0}, {0, 0, 0, 0}};
        const auto v = build(h);
        ASSERT_EQ(v.size(), 3u) << c.what;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(v[0].colour[k], c.expected[size_t(k)]) << c.what << " channel " << k;
    }
}

TEST(ModelVertices, BoneInfluences) {
    struct Case {
        const char* what;
        int bones;
        bool ok;
        std::array<float, 4> indices, weights;  // of vertex 0
    } cases[] = {
        {"four influences", 4, true, {0, 1, 2, 3}, {0.1f, 0.2f, 0.3f, 0.4f}},
        {"five influences", 5, false, {}, {}},
        {"bone 60 and up", 62, true, {0, 59, 0, 0}, {0.5f, 0.25f, 0.25f, 0}},
    };
    for (const Case& c : cases) {
        HandScene h;
        std::vector<std::vector<std::pair<unsigned, float>>> w(size_t(c.bones));
        if (c.bones == 62) {
            w[60] = {{0, 0.5f}};
            w[59] = {{0, 0.25f}};
            w[61] = {{0, 0.25f}};
            // List order is bone order: 59, 60, 61.
        } else {
            for (int b = 0; b < c.bones; ++b)
                w[size_t(b)] = {{0, 0.1f * float(b + 1)}};
        }
        h.AddBones(c.bones, w);
        MeshVertexResult r;
        const auto v = build(h, &r);
        EXPECT_EQ(r == MeshVertexResult::ok, c.ok) << c.what;
        if (!c.ok)
            continue;
        if (c.bones == 62) {
            EXPECT_EQ(v[0].f[10], 59.0f);
            EXPECT_EQ(v[0].f[11], 0.0f);  // bone 60 -> 0, its weight kept
            EXPECT_EQ(v[0].f[12], 0.0f);
            EXPECT_FLOAT_EQ(v[0].f[14], 0.25f);
            EXPECT_FLOAT_EQ(v[0].f[15], 0.5f);
            EXPECT_FLOAT_EQ(v[0].f[16], 0.25f);
            continue;
        }
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[0].f[10 + k], c.indices[size_t(k)]) << c.what;
            EXPECT_FLOAT_EQ(v[0].f[14 + k], c.weights[size_t(k)]) << c.what;
        }
        EXPECT_EQ(v[1].f[14], 0.0f);  // vertices without influence keep zero weights
    }
}

TEST(ModelVertices, HostileBoneDataIsRefused) {
    struct Case {
        const char* what;
        unsigned vertex;
        float weight;
    } cases[] = {
        {"vertex beyond the mesh", 3, 1.0f},
        {"vertex far beyond", 0xffffffffu, 1.0f},
        {"weight not a number", 0, std::nanf("")},
    };
    for (const Case& c : cases) {
        HandScene h;
        h.AddBones(1, {{{c.vertex, c.weight}}});
        MeshVertexResult r;
        build(h, &r);
        EXPECT_EQ(r, MeshVertexResult::invalidBoneWeights) << c.what;
    }
}

TEST(ModelVertices, WhichMeshesAreRead) {
    struct Case {
        const char* what;
        std::function<void(aiMesh&)> spoil;
        MeshCheck expected;
    };
    const Case cases[] = {
        {"a whole mesh", [](aiMesh&) {}, MeshCheck::accept},
        {"zero vertices", [](aiMesh& m) { m.mNumVertices = 0; }, MeshCheck::empty},
        {"zero faces", [](aiMesh& m) { m.mNumFaces = 0; }, MeshCheck::empty},
        {"no positions",
         [](aiMesh& m) {
             delete[] m.mVertices;
             m.mVertices = nullptr;
         },
         MeshCheck::noVertices},
        {"no normals",
         [](aiMesh& m) {
             delete[] m.mNormals;
             m.mNormals = nullptr;
         },
         MeshCheck::noNormals},
        {"no face array",
         [](aiMesh& m) {
             delete[] m.mFaces;
             m.mFaces = nullptr;
         },
         MeshCheck::noFaces},
        {"face index beyond the vertices", [](aiMesh& m) { m.mFaces[0].mIndices[2] = 3; }, MeshCheck::invalidFaces},
        {"face of two indices", [](aiMesh& m) { m.mFaces[0].mNumIndices = 2; }, MeshCheck::invalidFaces},
    };
    for (const Case& c : cases) {
        HandScene h;
        const unsigned vertices = h.mesh->mNumVertices, faces = h.mesh->mNumFaces;
        c.spoil(*h.mesh);
        EXPECT_EQ(CheckMesh(h.mesh), c.expected) << c.what;
        // The destructor frees by the counts it finds.
        h.mesh->mNumVertices = h.mesh->mVertices ? vertices : 0;
        h.mesh->mNumFaces = h.mesh->mFaces ? faces : 0;
        if (h.mesh->mFaces)
            h.mesh->mFaces[0].mNumIndices = 3;
    }
    EXPECT_EQ(CheckMesh(nullptr), MeshCheck::empty);
}

// ---- node animation

// A root (translated by (1, 0, 0)) with child "arm" that carries a mesh; one
// animation of the given duration whose channel drives "arm".
struct AnimScene {
    std::unique_ptr<aiScene> scene = std::make_unique<aiScene>();
    aiNodeAnim* channel = nullptr;
    aiNode* arm = nullptr;
    explicit AnimScene(double duration) {
        scene->mRootNode = new aiNode("root");
        scene->mRootNode->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), aiQuaternion(), aiVector3D(1, 0, 0));
        arm = new aiNode("arm");
        arm->mParent = scene->mRootNode;
        scene->mRootNode->addChildren(1, &arm);
        auto* anim = new aiAnimation();
        anim->mName = aiString("swing");
        anim->mDuration = duration;
        anim->mTicksPerSecond = 1000;
        channel = new aiNodeAnim();
        channel->mNodeName = aiString("arm");
        anim->mNumChannels = 1;
        anim->mChannels = new aiNodeAnim* [1] { channel };
        scene->mNumAnimations = 1;
        scene->mAnimations = new aiAnimation* [1] { anim };
    }
    void Positions(std::vector<std::pair<double, float>> keys) {
        channel->mNumPositionKeys = static_cast<unsigned int>(keys.size());
        channel->mPositionKeys = new aiVectorKey[keys.size()];
        for (size_t i = 0; i < keys.size(); ++i)
            channel->mPositionKeys[i] = aiVectorKey(keys[i].first, aiVector3D(keys[i].second, 0, 0));
    }
};

// The x translation of arm's global transform minus the root's offset.
float armX(Animator& a, const aiNode* arm) { return a.GetGlobalTransform(arm).a4 - 1.0f; }

TEST(ModelAnimator, PositionKeysInterpolateAndLoop) {
    AnimScene s(30);
    s.Positions({{0, 0}, {10, 10}, {20, 20}});
    Animator a(s.scene.get(), 0);
    struct Case {
        long ms;  // at 1000 ticks per second one tick is one millisecond
        float x;
    } cases[] = {
        {4, 4.0f},   {10, 10.0f},
        {15, 15.0f}, {25, 10.0f},  // from the key at 20 towards the key at 0: diff -20 + 30, factor 0.5
        {34, 4.0f},                // 34 modulo 30 restarts the search at key 0
        {2, 2.0f},
    };
    for (const Case& c : cases) {
        a.UpdateAnimation(c.ms, 1000);
        EXPECT_NEAR(armX(a, s.arm), c.x, 1e-4) << c.ms << " ms";
    }
}

TEST(ModelAnimator, RatesAndReachedKey) {
    AnimScene s(100);
    s.Positions({{0, 0}, {100, 100}});
    Animator a(s.scene.get(), 0);
    struct Case {
        long ms;
        double rate;
        float x;
    } cases[] = {
        {5000, 25, 25.0f},  // 125 ticks modulo 100
        {1000, 0, 15.0f},   // rate 0 plays at 15 ticks per second
        {2000, 10, 20.0f},
    };
    for (const Case& c : cases) {
        a.UpdateAnimation(c.ms, c.rate);
        EXPECT_NEAR(armX(a, s.arm), c.x, 1e-3) << c.ms << " ms at " << c.rate;
    }
    AnimScene k(30);
    k.Positions({{0, 0}, {10, 10}, {20, 20}});
    Animator b(k.scene.get(), 0);
    EXPECT_EQ(b.UpdateAnimation(15, 1000), 1);
    EXPECT_EQ(b.UpdateAnimation(25, 1000), 2);
    EXPECT_EQ(b.UpdateAnimation(3, 1000), 0);
}

TEST(ModelAnimator, ScalingIsNotInterpolatedRotationIsSpherical) {
    AnimScene s(10);
    s.channel->mNumScalingKeys = 2;
    s.channel->mScalingKeys =
        new aiVectorKey[2]{aiVectorKey(0, aiVector3D(1, 1, 1)), aiVectorKey(10, aiVector3D(3, 3, 3))};
    s.channel->mNumRotationKeys = 2;
    s.channel->mRotationKeys = new aiQuatKey[2]{aiQuatKey(0, aiQuaternion()),
                                                aiQuatKey(10, aiQuaternion(aiVector3D(0, 0, 1), float(M_PI / 2)))};
    Animator a(s.scene.get(), 0);
    a.UpdateAnimation(4, 1000);
    aiMatrix4x4 g = a.GetGlobalTransform(s.arm);
    aiVector3D scale, pos;
    aiQuaternion rot;
    g.Decompose(scale, rot, pos);
    EXPECT_NEAR(scale.x, 1.0f, 1e-4);  // scaling key at 0 holds until 10
    // 40 % of a quarter turn about z: 36 degrees.
    const aiVector3D x = aiMatrix3x3(rot.GetMatrix()) * aiVector3D(1, 0, 0);
    EXPECT_NEAR(std::atan2(x.y, x.x), 0.4 * M_PI / 2, 1e-4);
    a.UpdateAnimation(10, 1000);  // wraps to 0? no: 10 modulo 10 is 0
    g = a.GetGlobalTransform(s.arm);
    g.Decompose(scale, rot, pos);
    EXPECT_NEAR(scale.x, 1.0f, 1e-4);
}

TEST(ModelAnimator, OutOfRangeAnimationKeepsRestPose) {
    AnimScene s(30);
    s.Positions({{0, 5}, {10, 10}});
    Animator a(s.scene.get(), 7);  // binds no channel
    EXPECT_EQ(a.UpdateAnimation(5, 1000), 0);
    EXPECT_NEAR(armX(a, s.arm), 0.0f, 1e-6);
    a.SetAnimationIndex(0);
    a.UpdateAnimation(0, 1000);
    EXPECT_NEAR(armX(a, s.arm), 5.0f, 1e-6);
    AnimScene none(0);  // no duration: tick 0, transforms unchanged
    none.Positions({{0, 5}});
    Animator b(none.scene.get(), 0);
    EXPECT_EQ(b.UpdateAnimation(5, 1000), 0);
    EXPECT_NEAR(armX(b, none.arm), 0.0f, 1e-6);
    // Unknown nodes answer the identity.
    aiNode stranger("x");
    EXPECT_TRUE(b.GetGlobalTransform(&stranger).IsIdentity());
}

TEST(ModelAnimator, BoneMatricesOfAMesh) {
    AnimScene s(10);
    s.Positions({{0, 0}, {10, 10}});
    HandScene h;  // borrow its mesh
    aiMesh* mesh = h.mesh;
    h.scene->mMeshes[0] = nullptr;
    h.scene->mNumMeshes = 0;
    h.AddBones(1, {{{0, 1.0f}}});
    mesh->mBones[0]->mName = aiString("arm");
    s.scene->mNumMeshes = 1;
    s.scene->mMeshes = new aiMesh* [1] { mesh };
    s.scene->mRootNode->mNumMeshes = 1;
    s.scene->mRootNode->mMeshes = new unsigned int[1]{0};
    Animator a(s.scene.get(), 0);
    a.UpdateAnimation(3, 1000);
    const auto& list = a.GetBoneMatrices(s.scene->mRootNode, 0);
    ASSERT_EQ(list.size(), 1u);
    // inverse(root) x global(arm) x offset: the arm's own animated translation.
    EXPECT_NEAR(list[0].a4, 3.0f, 1e-4);
    const size_t before = list.size();
    EXPECT_EQ(a.GetBoneMatrices(s.scene->mRootNode, 1).size(), before);  // mesh index beyond the node's
}

// ---- handles and cache over files

class ModelCache : public ::testing::Test {
protected:
    brntest::TempDir dir{"brn_models"};
    Outfit outfit;
    // The cache's bookkeeping needs no graphics: without a backend models
    // import but never read.
    TGraphicsSubSystem* saved = g_subSys;
    void SetUp() override { g_subSys = nullptr; }
    void TearDown() override {
        ModelContainer::Destroy();
        g_subSys = saved;
    }
    wxString write(const std::string& name, const std::string& text) {
        writeText(dir / name, text);
        return wxString((dir / name).c_str());
    }
};

TEST_F(ModelCache, HandlesAreSharedPerAnimationIndex) {
    const wxString path = write("hero.gltf", gltfSkinnedQuad());
    ModelContainer* cache = ModelContainer::GetInstance();
    Model* model = cache->LoadModel(path, outfit.object, false);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(cache->ModelExists(path));
    EXPECT_EQ(cache->LoadModel(path, TBrnObjRef(), false), model);
    EXPECT_EQ(model->GetAnimationNames(), (std::vector<wxString>{L"walk", L"lift"}));

    ModelAnimation* a = cache->GetModelAnimation(path, 1);
    ModelAnimation* b = cache->GetModelAnimation(path, 1);
    ASSERT_EQ(a, b);
    EXPECT_EQ(a->GetReferenceCount(), 2);
    EXPECT_EQ(model->GetReferenceCount(), 2);
    EXPECT_EQ(a->GetAnimationName(), wxString(L"lift"));
    EXPECT_EQ(a->GetModelPath(), path);
    EXPECT_EQ(a->GetRenderedSprite(), model->GetRenderedFrame());
    const double rate = a->GetNativeTicksPerSecond();
    EXPECT_GT(rate, 0.0);
    EXPECT_EQ(a->GetDurationInTicks(), static_cast<int64_t>(2 * rate));  // two seconds
    EXPECT_EQ(a->GetDurationInMs(0), 2000);
    EXPECT_FALSE(a->IsAlreadyRunning());  // the model starts at animation 0
    a->Start();
    EXPECT_TRUE(a->IsAlreadyRunning());
    EXPECT_FALSE(a->IsTransparent(wxPoint(3, 3), wxRect(0, 0, 10, 10)));

    ModelAnimation* missing1 = cache->GetModelAnimation(path, 9);
    ModelAnimation* missing2 = cache->GetModelAnimation(path, 9);
    EXPECT_NE(missing1, missing2);
    EXPECT_EQ(missing1->GetAnimationIndex(), -1);
    EXPECT_EQ(missing1->GetDurationInTicks(), 0);
    EXPECT_EQ(missing1->GetNativeTicksPerSecond(), 15.0);
    EXPECT_EQ(model->GetReferenceCount(), 4);

    cache->DeleteModelAnimation(a);
    EXPECT_EQ(a->GetReferenceCount(), 1);  // still held by the other animation
    EXPECT_EQ(model->GetReferenceCount(), 3);
    cache->DeleteModelAnimation(missing1);
    cache->DeleteModelAnimation(missing2);
    cache->DeleteModelAnimation(nullptr);
    EXPECT_EQ(model->GetReferenceCount(), 1);
    EXPECT_TRUE(cache->ModelExists(path));  // handles never unregister the model
    cache->ReleaseReference(path);
    EXPECT_FALSE(cache->ModelExists(path));
    EXPECT_EQ(cache->GetModelAnimation(path, 0), nullptr);
}

TEST_F(ModelCache, ReferencesReloadAndUnknownPaths) {
    const wxString p1 = write("a.gltf", gltfSkinnedQuad());
    const wxString p2 = write("b.obj", objCube());
    ModelContainer* cache = ModelContainer::GetInstance();
    Model* first = cache->LoadModel(p1, outfit.object, false);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(cache->LoadModel(p2, outfit.object, false), nullptr);
    cache->AddReference(p1);
    cache->AddReference(p1);
    cache->AddReference(p2);
    cache->ReleaseAllReferences();
    EXPECT_TRUE(cache->ModelExists(p1));
    EXPECT_FALSE(cache->ModelExists(p2));
    Model* again = cache->LoadModel(p1, outfit.object, true);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetReferenceCount(), 0);  // a new model: the old one's count is gone
    for (const wchar_t* unknown : {L"nowhere.obj", L""}) {
        EXPECT_EQ(cache->GetModelAnimation(unknown, 0), nullptr);
        EXPECT_FALSE(cache->ReadLoadedModel(unknown));
        cache->AddReference(unknown);
        cache->ReleaseReference(unknown);
        cache->DeleteModel(unknown);
    }
    // Without a graphics backend a read fails and the model leaves the cache.
    EXPECT_FALSE(cache->ReadLoadedModel(p1));
    EXPECT_FALSE(cache->ModelExists(p1));
}

TEST_F(ModelCache, HandlesOutliveTheirModel) {
    const wxString path = write("a.gltf", gltfSkinnedQuad());
    ModelContainer* cache = ModelContainer::GetInstance();
    ASSERT_NE(cache->LoadModel(path, outfit.object, false), nullptr);
    ModelAnimation* h = cache->GetModelAnimation(path, 0);
    h->IncreaseReferenceCount();  // held elsewhere as well
    cache->DeleteModel(path);
    EXPECT_EQ(h->GetModel(), nullptr);
    int tick = 7;
    EXPECT_EQ(h->Draw(100, 10, &tick), 0);
    h->Update(0);
    h->Start();
    EXPECT_TRUE(h->IsTransparent(wxPoint(), wxRect()));
    cache->DeleteModelAnimation(h);
    EXPECT_EQ(h->DecreaseReferenceCount(), 0);
    delete h;
}

// A file refused for what it holds is imported once: every outfit's
// animation that names it asks again, and an import that runs out of its
// time would take that time each time. A reload imports it again.
TEST_F(ModelCache, ARefusedFileIsNotImportedAgainUntilAReload) {
    const wxString path = write("hero.dae", fuzzFoundModel("collada-weight-index-past-its-array"));
    ModelContainer* cache = ModelContainer::GetInstance();
    for (int attempt = 0; attempt < 3; ++attempt) {
        CapturedLog log;
        EXPECT_EQ(cache->LoadModel(path, outfit.object, false), nullptr);
        EXPECT_EQ(log.Text().find("Error loading model") != std::string::npos, attempt == 0) << log.Text();
    }
    {
        CapturedLog log;
        EXPECT_EQ(cache->LoadModel(path, outfit.object, true), nullptr);
        EXPECT_NE(log.Text().find("the importer stopped on signal 6"), std::string::npos) << log.Text();
    }
    // Mended, it loads on a reload; a file that is not there is asked for again.
    write("hero.dae", colladaSkinnedTriangle(3));
    EXPECT_EQ(cache->LoadModel(path, outfit.object, false), nullptr);
    EXPECT_NE(cache->LoadModel(path, outfit.object, true), nullptr);
    cache->DeleteModel(path);
    const wxString later = wxString((dir / "later.obj").c_str());
    EXPECT_EQ(cache->LoadModel(later, outfit.object, false), nullptr);
    write("later.obj", objCube());
    EXPECT_NE(cache->LoadModel(later, outfit.object, false), nullptr);
    cache->DeleteModel(later);
}

// The files a model names, as the game builder and extractor ask for them:
// the material library an OBJ file opens and the texture its material names;
// of a file Assimp stops the process on, nothing (the child ends, the
// caller goes on).
TEST_F(ModelCache, TheFilesAModelNames) {
    write("box.mtl", "newmtl skin\nKd 1 1 1\nmap_Kd skin.png\n");
    const wxString obj = write("box.obj", "mtllib box.mtl\nusemtl skin\n" + objCube());
    const std::vector<wxString> named = ModelFilesNamed(obj);
    for (const char* file : {"box.mtl", "skin.png"})
        EXPECT_NE(std::find(named.begin(), named.end(), wxString((dir / file).c_str())), named.end()) << file;
    EXPECT_TRUE(ModelFilesNamed(write("hero.dae", fuzzFoundModel("collada-weight-index-past-its-array"))).empty());
}

TEST_F(ModelCache, FilesThatFailLeaveOneLogLine) {
    const std::string deep = gltfSkinnedQuad(Animator::kMaxNodeDepth + 20);
    const std::string fine = gltfSkinnedQuad(Animator::kMaxNodeDepth - 5);
    // A skin may leave its bind matrices out; Assimp then reads through null.
    const std::string unbound = gltfSkinWithoutBindMatrices();
    // No mesh uses the default material: Assimp's material merging throws,
    // losing two arrays of its own on the way out (see tests/lsan.supp).
    const std::string meshless = R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{}],"nodes":[{"name":"a"}]})";
    // Assimp copies the last weights from past the end of their buffer view.
    std::string pastView = gltfSkinnedQuad();
    {
        const std::string weights = R"({"bufferView":3,"componentType":5126,"count":4,"type":"VEC4"})";
        pastView.replace(pastView.find(weights), weights.size(),
                         R"({"bufferView":3,"componentType":5126,"count":4,"type":"VEC4","byteOffset":4})");
    }
    // Assimp throws on base64 text past ASCII, losing the bytes it decodes to.
    std::string pastAscii = gltfSkinnedQuad();
    pastAscii.replace(pastAscii.find(";base64,") + 12, 1, "\xc3\xa9");
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"garbage.obj", "\x01\x02 this is no model \xff", "Error loading model"},
        {"empty.obj", "", "Error loading model"},
        {"deep.gltf", deep, "nested too deeply"},
        // Assimp reserves every stated key before reading one: 0x7b7b7b7b keys are 50 GB.
        {"keys.3ds", keyframes3ds(0x7b7b7b7b), "an animation track holds more keys than the file has bytes"},
        {"unbound.gltf", unbound, "a skin has no inverse bind matrices"},
        {"meshless.gltf", meshless, "Error loading model"},
        {"base64.gltf", pastAscii, "an embedded file's base64 text holds a character past ASCII"},
        {"pastview.gltf", pastView, "an accessor or buffer view reaches past the data that holds it"},
        // Assimp stands still on the letter and fills memory until it runs out.
        {"letters.dae", colladaTriangle("0 1x 2"), "the indices of a primitive hold something other than numbers"},
        // Assimp reads the weights of the third vertex through null.
        {"skin.dae", colladaSkinnedTriangle(2), "a skin weights fewer vertices than its mesh has"},
        // Assimp stops the process on reading a fourth weight of an array of one.
        {"accessor.dae",
         [] {
             std::string text = colladaSkinnedTriangle(3);
             text.replace(text.find(R"(source="#weights-array" count="1")"), 33,
                          R"(source="#weights-array" count="4")");
             return text;
         }(),
         "an accessor reads past the end of its array"},
        // A matrix parameter spans the accessor's stride of sixteen values.
        {"matrix.dae",
         [] {
             std::string text = colladaSkinnedTriangle(3);
             const std::string poses = R"(count="16">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1<)";
             text.replace(text.find(poses), poses.size(), R"(count="15">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0<)");
             return text;
         }(),
         "an accessor reads past the end of its array"},
        // Assimp gives up on these 3DS files after the camera; it lost the
        // camera it had made (the address sanitizer's leak check shows it).
        // Assimp stops the process on an assertion for a weight index past
        // the skin's weights; the checks do not see it, the child ends.
        {"weightindex.dae", fuzzFoundModel("collada-weight-index-past-its-array"),
         "the importer stopped on signal 6 (Aborted): ai_assert failure in"},
        {"nodepast.3ds", camera3ds(Spoilt3ds::nodeChunkPastItsParent),
         "a chunk does not fit in the chunk that holds it"},
        {"emptyend.3ds", camera3ds(Spoilt3ds::emptyChunkAtTheEnd), "a chunk does not fit in the chunk that holds it"},
        {"vertices.3ds", camera3ds(Spoilt3ds::moreVerticesThanBytes), "Error loading model"},
        {"nocorners.ply", squarePly("3 0 1 2\n0\n"), "a face has no corners"},
        {"nofaces.ply", squarePly(""), "a face has no corners"},
        {"nocorners.x", squareDirectX(" 3;0,1,2;,\n 0;;"), "a face has no corners"},
        // Assimp reads on for ever past a PLY header that does not end.
        {"noend.ply", squarePly("3 0 1 2\n3 0 2 3\n").replace(squarePly("").find("end_header"), 3, "END"),
         "the header has no end_header line"},
        {"commentend.ply", "ply\nformat ascii 1.0\ncomment end_header\n", "the header has no end_header line"},
    };
    ModelContainer* cache = ModelContainer::GetInstance();
    for (const Case& c : cases) {
        const wxString path = write(c.name, c.text);
        CapturedLog log;
        EXPECT_EQ(cache->LoadModel(path, outfit.object, false), nullptr) << c.name;
        EXPECT_FALSE(cache->ModelExists(path));
        const std::string text = log.Text();
        EXPECT_NE(text.find(c.message), std::string::npos) << c.name << ": " << text;
    }
    EXPECT_EQ(cache->LoadModel(L"/no/such/model.obj", outfit.object, false), nullptr);
    EXPECT_NE(cache->LoadModel(write("fine.gltf", fine), outfit.object, false), nullptr);
    // The same files with faces that have corners load.
    EXPECT_NE(cache->LoadModel(write("square.ply", squarePly("3 0 1 2\n3 0 2 3\n")), outfit.object, false), nullptr);
    EXPECT_NE(cache->LoadModel(write("square.x", squareDirectX(" 3;0,1,2;,\n 3;0,2,3;;")), outfit.object, false),
              nullptr);
    EXPECT_NE(cache->LoadModel(write("triangle.dae", colladaTriangle("\n  0 +1 2\n")), outfit.object, false), nullptr);
    EXPECT_NE(cache->LoadModel(write("skinned.dae", colladaSkinnedTriangle(3)), outfit.object, false), nullptr);
    std::string indented = squarePly("3 0 1 2\n3 0 2 3\n");
    indented.insert(indented.find("end_header"), " \t");
    EXPECT_NE(cache->LoadModel(write("indented.ply", indented), outfit.object, false), nullptr);
    // A track that holds what it states still loads.
    EXPECT_NE(cache->LoadModel(write("onekey.3ds", keyframes3ds(1)), outfit.object, false), nullptr);
    // The player never reads a file's cameras: a broken one loses nothing.
    for (Spoilt3ds camera : {Spoilt3ds::no, Spoilt3ds::shortCamera})
        EXPECT_NE(cache->LoadModel(write(camera == Spoilt3ds::no ? "camera.3ds" : "shortcamera.3ds", camera3ds(camera)),
                                   outfit.object, false),
                  nullptr);
    // The Collada and glTF files of Debian's Assimp test collection pass the checks.
    for (const char* folder : {"/usr/share/assimp/models/Collada", "/usr/share/assimp/models/glTF2"}) {
        if (!std::filesystem::exists(folder))
            continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            const std::string extension = entry.path().extension().string();
            if (extension != ".dae" && extension != ".gltf" && extension != ".glb")
                continue;
            const wxString path(entry.path().c_str());
            CapturedLog log;
            cache->LoadModel(path, outfit.object, false);
            cache->DeleteModel(path);
            for (const char* refusal : {"the indices of a primitive", "a skin weights fewer", "an accessor reads past",
                                        "an accessor or buffer view reaches past", "base64 text holds"})
                EXPECT_EQ(log.Text().find(refusal), std::string::npos) << entry.path() << ": " << log.Text();
        }
    }
    // The 3DS files of Debian's Assimp test collection pass the walk.
    const std::filesystem::path collection = "/usr/share/assimp/models/3DS";
    if (std::filesystem::exists(collection))
        for (const auto& entry : std::filesystem::directory_iterator(collection)) {
            std::string extension = entry.path().extension().string();
            for (char& ch : extension)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            if (extension != ".3ds")
                continue;
            const wxString path(entry.path().c_str());
            CapturedLog log;
            EXPECT_NE(cache->LoadModel(path, outfit.object, false), nullptr) << entry.path() << ": " << log.Text();
            cache->DeleteModel(path);
        }
}

TEST(ModelAnimationTimes, DurationsAndRates) {
    struct Case {
        double ticks, native, asked;
        int64_t ms;
        double validated;
    } cases[] = {
        {30, 0, 0, 2000, 15},   {25, 24, 0, 1042, 24},    {25, 0, 24, 1042, 24}, {30, 0, -5, 2000, 15},
        {30, 10, -5, 3000, 10}, {30, -10, 0, -2999, -10},  // a negative file rate is used as it is (-2999.5 towards
                                                           // zero)
    };
    for (const Case& c : cases) {
        ModelAnimation a(nullptr);
        a.SetDurationInTicks(c.ticks);
        a.SetNativeTicksPerSecond(c.native);
        EXPECT_EQ(a.GetDurationInMs(c.asked), c.ms) << c.ticks << " ticks, file " << c.native << ", asked " << c.asked;
        EXPECT_EQ(a.ValidateTicksPerSecond(c.asked), c.validated);
    }
}

// ---- camera and light

TEST(ModelCamera, EyeFromHeightAndAngle) {
    struct Case {
        float height, angle;
        glm::vec3 eye;
    } cases[] = {
        {0, 0, {0, 0, 2}},
        {0.5f, 30, {0, -0.5f, 1.7320508f}},
        {0, 120, {0, -2 * std::sin(float(89 * M_PI / 180)), 2 * std::cos(float(89 * M_PI / 180))}},
        {0, -95, {0, 2 * std::sin(float(89 * M_PI / 180)), 2 * std::cos(float(89 * M_PI / 180))}},
    };
    for (const Case& c : cases) {
        Camera cam(c.height, c.angle);
        cam.Update();
        const glm::vec3 e = cam.GetPosition();
        EXPECT_NEAR(e.x, c.eye.x, 1e-5);
        EXPECT_NEAR(e.y, c.eye.y, 1e-5) << c.angle;
        EXPECT_NEAR(e.z, c.eye.z, 1e-5) << c.angle;
    }
    Camera level(0, 0);
    level.Update();
    // Looking at the origin along -z: the origin lands in the middle of the view, in front.
    const glm::vec4 o = level.GetViewMatrix() * glm::vec4(0, 0, 0, 1);
    EXPECT_NEAR(o.x, 0, 1e-6);
    EXPECT_NEAR(o.y, 0, 1e-6);
    EXPECT_NEAR(o.z, -2, 1e-6);
    const glm::mat4 p = level.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(p[0][0], 1.7925909757614136f);
    EXPECT_FLOAT_EQ(p[1][1], 1.7925909757614136f);
    EXPECT_EQ(p[2][2], -2.0f);
    EXPECT_EQ(p[2][3], -1.0f);
    EXPECT_EQ(p[3][2], -3.0f);
    EXPECT_EQ(p[3][3], 0.0f);
    EXPECT_FLOAT_EQ(ModelProjection(true)[1][1], -1.7925909757614136f);
}

TEST(ModelCamera, ChangeFlags) {
    Camera cam(0.25f, 10);
    cam.SetHeight(0.25f);
    EXPECT_TRUE(cam.HasChanged());  // construction counts as a change
    EXPECT_FALSE(cam.HasChanged());
    cam.SetAngle(10);
    cam.SetHeight(0.25f);
    EXPECT_FALSE(cam.HasChanged());
    cam.SetAngle(11);
    EXPECT_TRUE(cam.HasChanged());
    cam.SetHeight(std::nanf(""));
    EXPECT_TRUE(cam.HasChanged());
    cam.SetHeight(std::nanf(""));
    EXPECT_TRUE(cam.HasChanged());  // NaN never equals itself
}

TEST(ModelLight, PositionKeptWithYNegated) {
    Light l(glm::vec3(1, 2, 3), glm::vec4(0.1f), glm::vec4(0.2f));
    EXPECT_EQ(l.GetPosition(), glm::vec3(1, -2, 3));
    l.SetPosition(glm::vec3(-4, -5, 6));
    EXPECT_EQ(l.GetPosition(), glm::vec3(-4, 5, 6));
    EXPECT_EQ(l.GetAmbient(), glm::vec4(0.1f));
    l.SetDiffuse(glm::vec4(1, 0, 0, 1));
    EXPECT_EQ(l.GetDiffuse(), glm::vec4(1, 0, 0, 1));
}

TEST(ModelRect, RectangleInsideTheFrame) {
    struct Case {
        wxRect frame;
        float rel[4];
        float ox;
        wxRect expected;
    } cases[] = {
        {{0, 0, 1024, 1024}, {0.375f, 0.9f, 0.625f, 0.1f}, 0.5f, {359, 77, 306, 869}},
        {{100, 50, 1024, 1024}, {0.375f, 0.9f, 0.625f, 0.1f}, 0.5f, {459, 127, 306, 869}},
        // Wider than 974 pixels of the frame: the frame's width; likewise the height.
        {{0, 0, 1024, 1024}, {0.02f, 0.99f, 0.98f, 0.01f}, 0.5f, {0, 0, 1024, 1024}},
        // Padded width beyond the frame's right edge.
        {{0, 0, 1024, 1024}, {0.0f, 0.5f, 0.9f, 0.4f}, 0.9f, {0, 487, 1024, 152}},
    };
    for (const Case& c : cases) {
        const wxRect r = ModelRectInFrame(c.frame, c.rel, c.ox);
        EXPECT_EQ(r.x, c.expected.x);
        EXPECT_EQ(r.y, c.expected.y);
        EXPECT_EQ(r.width, c.expected.width);
        EXPECT_EQ(r.height, c.expected.height);
    }
}

}  // namespace
