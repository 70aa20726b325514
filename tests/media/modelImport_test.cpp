// The child process model files are imported in: scenes of Debian's Assimp
// test collection come back from it as Assimp made them (meshes, skins,
// animations, materials, nodes); the files it asks for come from the
// caller; a child that stops, crashes, loops or takes too much memory (also
// inside Assimp, on files the player's checks would refuse first) leaves a
// refusal that says why, and the caller goes on; packed scenes that are cut
// or altered are refused whole.
#include <gtest/gtest.h>

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/lazyLibrary.h"
#include "media/modelAnimator.h"
#include "media/modelImport.h"
#include "modelfixtures.h"
#include "testutil/fsutil.h"

using namespace modelimport;

namespace {

// The time a case that must run out of it has; a case that must end
// otherwise has time far beyond its need. Reasons of the first kind name it.
constexpr unsigned kRunsOut = 2, kEnds = 120;

const std::string kModels = "/usr/share/assimp/models/";
constexpr unsigned kFlags = aiProcessPreset_TargetRealtime_MaxQuality;

std::string text(const aiString& s) { return std::string(s.data, s.length); }

void expectSameMatrix(const aiMatrix4x4& a, const aiMatrix4x4& b) { EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0); }

template <class T>
void expectSameArray(const T* a, const T* b, unsigned n, const char* what) {
    ASSERT_EQ(a == nullptr, b == nullptr) << what;
    if (a) {
        EXPECT_EQ(std::memcmp(a, b, sizeof(T) * n), 0) << what;
    }
}

template <class Key>
void expectSameKeys(const Key* a, const Key* b, unsigned n) {
    ASSERT_EQ(a == nullptr, b == nullptr);
    for (unsigned k = 0; a && k < n; ++k) {
        EXPECT_EQ(a[k].mTime, b[k].mTime);
        EXPECT_TRUE(a[k].mValue == b[k].mValue) << "key " << k;
    }
}

void expectSameMesh(const aiMesh& a, const aiMesh& b) {
    EXPECT_EQ(text(a.mName), text(b.mName));
    EXPECT_EQ(a.mPrimitiveTypes, b.mPrimitiveTypes);
    EXPECT_EQ(a.mMaterialIndex, b.mMaterialIndex);
    ASSERT_EQ(a.mNumVertices, b.mNumVertices);
    const unsigned n = a.mNumVertices;
    expectSameArray(a.mVertices, b.mVertices, n, "positions");
    expectSameArray(a.mNormals, b.mNormals, n, "normals");
    expectSameArray(a.mTangents, b.mTangents, n, "tangents");
    expectSameArray(a.mBitangents, b.mBitangents, n, "bitangents");
    for (unsigned i = 0; i < AI_MAX_NUMBER_OF_TEXTURECOORDS; ++i) {
        expectSameArray(a.mTextureCoords[i], b.mTextureCoords[i], n, "texture coordinates");
        EXPECT_EQ(a.mNumUVComponents[i], b.mNumUVComponents[i]);
    }
    for (unsigned i = 0; i < AI_MAX_NUMBER_OF_COLOR_SETS; ++i)
        expectSameArray(a.mColors[i], b.mColors[i], n, "colours");
    ASSERT_EQ(a.mNumFaces, b.mNumFaces);
    for (unsigned f = 0; f < a.mNumFaces; ++f) {
        ASSERT_EQ(a.mFaces[f].mNumIndices, b.mFaces[f].mNumIndices);
        expectSameArray(a.mFaces[f].mIndices, b.mFaces[f].mIndices, a.mFaces[f].mNumIndices, "face");
    }
    ASSERT_EQ(a.mNumBones, b.mNumBones);
    for (unsigned k = 0; k < a.mNumBones; ++k) {
        const aiBone& x = *a.mBones[k];
        const aiBone& y = *b.mBones[k];
        EXPECT_EQ(text(x.mName), text(y.mName));
        expectSameMatrix(x.mOffsetMatrix, y.mOffsetMatrix);
        ASSERT_EQ(x.mNumWeights, y.mNumWeights);
        for (unsigned w = 0; w < x.mNumWeights; ++w) {
            EXPECT_EQ(x.mWeights[w].mVertexId, y.mWeights[w].mVertexId);
            EXPECT_EQ(x.mWeights[w].mWeight, y.mWeights[w].mWeight);
        }
    }
}

void expectSameNodes(const aiNode* a, const aiNode* b) {
    ASSERT_EQ(a == nullptr, b == nullptr);
    std::vector<std::pair<const aiNode*, const aiNode*>> open{{a, b}};
    while (!open.empty()) {
        const auto [x, y] = open.back();
        open.pop_back();
        if (!x)
            continue;
        SCOPED_TRACE(text(x->mName));
        EXPECT_EQ(text(x->mName), text(y->mName));
        expectSameMatrix(x->mTransformation, y->mTransformation);
        ASSERT_EQ(x->mNumMeshes, y->mNumMeshes);
        expectSameArray(x->mMeshes, y->mMeshes, x->mNumMeshes, "node meshes");
        ASSERT_EQ(x->mNumChildren, y->mNumChildren);
        for (unsigned i = 0; i < x->mNumChildren; ++i) {
            EXPECT_EQ(y->mChildren[i]->mParent, y);
            open.emplace_back(x->mChildren[i], y->mChildren[i]);
        }
    }
}

// Everything of a scene the player reads is the same in b as in a.
void expectSameScene(const aiScene& a, const aiScene& b) {
    EXPECT_EQ(a.mFlags, b.mFlags);
    ASSERT_EQ(a.mNumMaterials, b.mNumMaterials);
    for (unsigned m = 0; m < a.mNumMaterials; ++m) {
        const aiMaterial& x = *a.mMaterials[m];
        const aiMaterial& y = *b.mMaterials[m];
        ASSERT_EQ(x.mNumProperties, y.mNumProperties);
        for (unsigned p = 0; p < x.mNumProperties; ++p) {
            const aiMaterialProperty& u = *x.mProperties[p];
            const aiMaterialProperty& v = *y.mProperties[p];
            EXPECT_EQ(text(u.mKey), text(v.mKey));
            EXPECT_EQ(u.mSemantic, v.mSemantic);
            EXPECT_EQ(u.mIndex, v.mIndex);
            EXPECT_EQ(u.mType, v.mType);
            ASSERT_EQ(u.mDataLength, v.mDataLength);
            EXPECT_EQ(std::memcmp(u.mData, v.mData, u.mDataLength), 0) << text(u.mKey);
        }
        aiColor4D cx, cy;
        EXPECT_EQ(aiGetMaterialColor(&x, AI_MATKEY_COLOR_DIFFUSE, &cx),
                  aiGetMaterialColor(&y, AI_MATKEY_COLOR_DIFFUSE, &cy));
        aiString tx, ty;
        if (aiGetMaterialTexture(&x, aiTextureType_DIFFUSE, 0, &tx) == AI_SUCCESS) {
            ASSERT_EQ(aiGetMaterialTexture(&y, aiTextureType_DIFFUSE, 0, &ty), AI_SUCCESS);
            EXPECT_EQ(text(tx), text(ty));
        }
    }
    ASSERT_EQ(a.mNumMeshes, b.mNumMeshes);
    for (unsigned m = 0; m < a.mNumMeshes; ++m) {
        SCOPED_TRACE("mesh " + std::to_string(m));
        expectSameMesh(*a.mMeshes[m], *b.mMeshes[m]);
    }
    ASSERT_EQ(a.mNumAnimations, b.mNumAnimations);
    for (unsigned i = 0; i < a.mNumAnimations; ++i) {
        const aiAnimation& x = *a.mAnimations[i];
        const aiAnimation& y = *b.mAnimations[i];
        EXPECT_EQ(text(x.mName), text(y.mName));
        EXPECT_EQ(x.mDuration, y.mDuration);
        EXPECT_EQ(x.mTicksPerSecond, y.mTicksPerSecond);
        ASSERT_EQ(x.mNumChannels, y.mNumChannels);
        for (unsigned c = 0; c < x.mNumChannels; ++c) {
            const aiNodeAnim& u = *x.mChannels[c];
            const aiNodeAnim& v = *y.mChannels[c];
            SCOPED_TRACE(text(u.mNodeName));
            EXPECT_EQ(text(u.mNodeName), text(v.mNodeName));
            EXPECT_EQ(u.mPreState, v.mPreState);
            EXPECT_EQ(u.mPostState, v.mPostState);
            ASSERT_EQ(u.mNumPositionKeys, v.mNumPositionKeys);
            ASSERT_EQ(u.mNumRotationKeys, v.mNumRotationKeys);
            ASSERT_EQ(u.mNumScalingKeys, v.mNumScalingKeys);
            expectSameKeys(u.mPositionKeys, v.mPositionKeys, u.mNumPositionKeys);
            expectSameKeys(u.mRotationKeys, v.mRotationKeys, u.mNumRotationKeys);
            expectSameKeys(u.mScalingKeys, v.mScalingKeys, u.mNumScalingKeys);
        }
    }
    expectSameNodes(a.mRootNode, b.mRootNode);
}

// Models of the collection with skins, animations, textured materials and
// no symmetry, and one of ours.
struct Sample {
    std::string path;
    bool skinned;  // some mesh has bones
    bool animated;
};

std::vector<Sample> samples(const std::string& own) {
    return {{kModels + "glTF2/simple_skin/simple_skin.gltf", true, true},
            {kModels + "X/anim_test.x", true, true},
            {kModels + "Collada/duck.dae", false, false},
            {kModels + "Collada/box_nested_animation.dae", true, true},
            {own, false, false}};
}

class ModelImport : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kModels + "Collada/duck.dae"))
            GTEST_SKIP() << "the assimp-testmodels package is not installed";
        own = dir / "pole.obj";
        brntest::writeBytes(own, modeltest::objBaseAndPole());
    }
    // Assimp's import of a file here, in this process.
    const aiScene* importHere(const std::string& path) {
        const aiScene* scene = aiImportFile(path.c_str(), kFlags);
        EXPECT_NE(scene, nullptr) << path << ": " << aiGetErrorString();
        return scene;
    }
    brntest::TempDir dir{"brn_model_import"};
    std::string own;
};

TEST_F(ModelImport, PackedScenesComeBackAsAssimpMadeThem) {
    for (const Sample& s : samples(own)) {
        SCOPED_TRACE(s.path);
        const aiScene* scene = importHere(s.path);
        if (!scene)
            continue;
        bool hasBones = false;
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            hasBones = hasBones || scene->mMeshes[m]->mNumBones > 0;
        EXPECT_EQ(hasBones, s.skinned);
        EXPECT_EQ(scene->mNumAnimations > 0, s.animated);
        const std::vector<unsigned char> packed = PackScene(*scene);
        std::string why;
        aiScene* back = UnpackScene(packed.data(), packed.size(), why);
        ASSERT_NE(back, nullptr) << why;
        expectSameScene(*scene, *back);
        // The same scene packs to the same bytes again.
        EXPECT_EQ(PackScene(*back), packed);
        aiReleaseImport(back);
        aiReleaseImport(scene);
    }
}

TEST_F(ModelImport, AChildImportsWhatAssimpWouldHere) {
    for (const Sample& s : samples(own)) {
        SCOPED_TRACE(s.path);
        const aiScene* here = importHere(s.path);
        if (!here)
            continue;
        const ImportWork work = [&](const FetchFile&, std::string& why) -> const aiScene* {
            const aiScene* scene = aiImportFile(s.path.c_str(), kFlags);
            if (!scene)
                why = aiGetErrorString();
            return scene;
        };
        const pid_t self = getpid();
        std::string why;
        aiScene* child = ImportInChild(work, FetchFile(), 0, Limits(), why);
        ASSERT_NE(child, nullptr) << why;
        EXPECT_EQ(getpid(), self);
        expectSameScene(*here, *child);
        aiReleaseImport(child);
        aiReleaseImport(here);
    }
}

// The child has only what the caller serves: the files it asks for by name.
TEST(ModelImportFiles, TheChildGetsTheFilesItAsksForFromTheCaller) {
    const std::string obj = modeltest::objBaseAndPole();
    std::vector<std::string> asked;
    const FetchFile serve = [&](const char* name, std::vector<unsigned char>& bytes) {
        asked.push_back(name);
        if (std::string(name) != "pole.obj")
            return false;
        bytes.assign(obj.begin(), obj.end());
        return true;
    };
    const ImportWork work = [](const FetchFile& fetch, std::string& why) -> const aiScene* {
        std::vector<unsigned char> missing{1, 2, 3}, bytes;
        if (fetch("missing.mtl", missing) || !fetch("pole.obj", bytes)) {
            why = "the caller answered wrongly";
            return nullptr;
        }
        const aiScene* scene = aiImportFileFromMemory(reinterpret_cast<const char*>(bytes.data()),
                                                      static_cast<unsigned>(bytes.size()), kFlags, "obj");
        if (!scene)
            why = aiGetErrorString();
        return scene;
    };
    std::string why;
    aiScene* scene = ImportInChild(work, serve, obj.size(), Limits(), why);
    ASSERT_NE(scene, nullptr) << why;
    EXPECT_EQ(asked, (std::vector<std::string>{"missing.mtl", "pole.obj"}));
    // The base and the pole, from y 0 to 6.
    float top = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
        for (unsigned v = 0; v < scene->mMeshes[m]->mNumVertices; ++v)
            top = std::max(top, scene->mMeshes[m]->mVertices[v].y);
    EXPECT_EQ(top, 6.0f);
    aiReleaseImport(scene);
}

// The child calls Assimp through stubs that resolve their function under a
// lock on their first call; another thread of the caller may hold that lock
// at the fork, and it is not in the child to give it back. Every stub is
// bound before.
TEST(ModelImportFiles, EveryAssimpStubIsBoundBeforeAChildStarts) {
    ASSERT_TRUE(BrnLazyBindAll(brnLazyAssimp));
    for (int i = 0; i < brnLazyAssimp.symbolCount; ++i)
        EXPECT_NE(brnLazyAssimp.slots[i], nullptr) << brnLazyAssimp.symbols[i];
}

// Whatever becomes of the child, the caller gets a reason and goes on.
TEST(ModelImportFailures, AChildThatGivesNoSceneLeavesAReason) {
    struct Case {
        const char* name;
        ImportWork work;
        std::string reason;  // what the refusal holds
        unsigned seconds = kEnds;
    } cases[] = {
        {"assertion",
         [](const FetchFile&, std::string&) -> const aiScene* {
             std::fputs("ai_assert failure in Loader.cpp(12): pos < size\n", stderr);
             std::fflush(stderr);
             std::abort();
         },
         "the importer stopped on signal 6 (Aborted): ai_assert failure in Loader.cpp(12): pos < size"},
        {"crash",
         [](const FetchFile&, std::string&) -> const aiScene* {
             raise(SIGSEGV);
             return nullptr;
         },
         "the importer stopped on signal 11"},
        {"endless loop",
         [](const FetchFile&, std::string&) -> const aiScene* {
             for (;;)
                 asm volatile("");
         },
         "the importer took longer than 2 seconds", kRunsOut},
        {"endless error output",
         [](const FetchFile&, std::string&) -> const aiScene* {
             for (;;)
                 std::fputs("warning: still reading\n", stderr);
         },
         "the importer took longer than 2 seconds", kRunsOut},
        {"memory",
         [](const FetchFile&, std::string&) -> const aiScene* {
             std::vector<std::vector<char>> held;
             for (;;)
                 held.emplace_back(size_t(16) << 20, 'x');
         },
         "out of memory"},
        {"exit", [](const FetchFile&, std::string&) -> const aiScene* { _exit(3); },
         "the importer ended without a scene (exit status 3)"},
        {"refusal",
         [](const FetchFile&, std::string& why) -> const aiScene* {
             why = "the file says no";
             return nullptr;
         },
         "the file says no"},
    };
    for (const Case& c : cases) {
        Limits limits;
        limits.seconds = c.seconds;
        limits.memoryBytes = 256 << 20;
        std::string why;
        EXPECT_EQ(ImportInChild(c.work, FetchFile(), 0, limits, why), nullptr) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        EXPECT_EQ(why.find('\n'), std::string::npos) << c.name << ": " << why;
    }
}

// Files Assimp stops the process on, reads on for ever with or fills memory
// for: the player's checks refuse them before Assimp sees them; without the
// checks the child ends and the caller has the reason.
TEST(ModelImportFailures, AssimpsOwnFailuresEndOnlyTheChild) {
    const std::string weights = modeltest::fuzzFoundModel("collada-weight-index-past-its-array");
    ASSERT_FALSE(weights.empty());
    struct Case {
        const char* name;
        std::string bytes;
        const char* hint;
        std::string reason;
        unsigned seconds = kEnds;
    } cases[] = {
        {"weight index past its array", weights, "dae",
         "the importer stopped on signal 6 (Aborted): ai_assert failure in"},
        {"header without end",
         modeltest::squarePly("3 0 1 2\n3 0 2 3\n").replace(modeltest::squarePly("").find("end_header"), 3, "END"),
         "ply", "the importer took longer than 2 seconds", kRunsOut},
        // Assimp throws std::bad_alloc; a sanitizer's allocator, where one
        // runs, ends the child with a report of its own.
        {"indices that are not numbers", modeltest::colladaTriangle("0 1x 2"), "dae", "alloc"},
    };
    for (const Case& c : cases) {
        Limits limits;
        limits.seconds = c.seconds;
        limits.memoryBytes = 256 << 20;
        const ImportWork work = [&](const FetchFile&, std::string& why) -> const aiScene* {
            const aiScene* scene = aiImportFileFromMemory(c.bytes.data(), static_cast<unsigned>(c.bytes.size()),
                                                          aiProcessPreset_TargetRealtime_MaxQuality, c.hint);
            if (!scene)
                why = aiGetErrorString();
            return scene;
        };
        std::string why;
        EXPECT_EQ(ImportInChild(work, FetchFile(), c.bytes.size(), limits, why), nullptr) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
}

// A packed scene cut short or with any count or length made huge is refused
// whole; so are a node tree deeper than the animator walks and a text
// property whose length does not fit it.
TEST(ModelImportPacked, CutOrAlteredScenesAreRefused) {
    const std::string obj = modeltest::objBaseAndPole();
    const aiScene* scene = aiImportFileFromMemory(obj.data(), static_cast<unsigned>(obj.size()),
                                                  aiProcessPreset_TargetRealtime_MaxQuality, "obj");
    ASSERT_NE(scene, nullptr);
    const std::vector<unsigned char> packed = PackScene(*scene);
    aiReleaseImport(scene);
    std::string why;
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        ASSERT_EQ(UnpackScene(packed.data(), cut, why), nullptr) << cut;
        ASSERT_FALSE(why.empty());
    }
    std::vector<unsigned char> longer = packed;
    longer.push_back(0);
    EXPECT_EQ(UnpackScene(longer.data(), longer.size(), why), nullptr);
    EXPECT_NE(why.find("bytes follow its end"), std::string::npos) << why;
    // Every word set to the largest count: refused, or a scene whose arrays
    // hold what its counts say (a name's bytes may change, or a number's).
    for (size_t at = 0; at + 4 <= packed.size(); ++at) {
        std::vector<unsigned char> altered = packed;
        std::memset(&altered[at], 0xFF, 4);
        if (aiScene* s = UnpackScene(altered.data(), altered.size(), why)) {
            for (unsigned m = 0; m < s->mNumMeshes; ++m)
                for (unsigned f = 0; f < s->mMeshes[m]->mNumFaces; ++f)
                    ASSERT_TRUE(s->mMeshes[m]->mFaces[f].mNumIndices == 0 || s->mMeshes[m]->mFaces[f].mIndices);
            aiReleaseImport(s);
        }
    }

    // A chain of nodes one deeper than the animator walks.
    aiScene deep;
    deep.mRootNode = new aiNode("root");
    aiNode* last = deep.mRootNode;
    for (int depth = 0; depth <= Animator::kMaxNodeDepth; ++depth) {
        last->mNumChildren = 1;
        last->mChildren = new aiNode* [1] { new aiNode("n" + std::to_string(depth)) };
        last->mChildren[0]->mParent = last;
        last = last->mChildren[0];
    }
    std::vector<unsigned char> deepPacked = PackScene(deep);
    EXPECT_EQ(UnpackScene(deepPacked.data(), deepPacked.size(), why), nullptr);
    EXPECT_NE(why.find("the nodes are nested too deeply"), std::string::npos) << why;

    // A texture path whose stated length runs past its property.
    aiScene textured;
    textured.mNumMaterials = 1;
    textured.mMaterials = new aiMaterial* [1] { new aiMaterial() };
    const aiString file("wood.png");
    textured.mMaterials[0]->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
    std::vector<unsigned char> good = PackScene(textured);
    aiScene* back = UnpackScene(good.data(), good.size(), why);
    ASSERT_NE(back, nullptr) << why;
    aiString read;
    EXPECT_EQ(aiGetMaterialTexture(back->mMaterials[0], aiTextureType_DIFFUSE, 0, &read), AI_SUCCESS);
    EXPECT_EQ(text(read), "wood.png");
    aiReleaseImport(back);
    const std::string needle = std::string("\x08\0\0\0wood.png", 12);
    auto found = std::search(good.begin(), good.end(), needle.begin(), needle.end());
    ASSERT_NE(found, good.end());
    *found = 0x40;
    EXPECT_EQ(UnpackScene(good.data(), good.size(), why), nullptr);
    EXPECT_NE(why.find("text property is malformed"), std::string::npos) << why;
}

}  // namespace
