// links: brn_media
// 3D model files as a game names them: imported through the model cache the
// player loads with (its import flags, its size and nesting limits), then what
// reading the model does before it touches the GPU: the bounding box, each
// mesh's check and its interleaved vertices with the bone weights, and every
// animation posed at a few times with the bone matrices of each mesh. The
// first byte picks the file's extension; the rest is the file.
#include <assimp/scene.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "fuzzscratch.h"
#include "media/model.h"
#include "media/modelAnimation.h"
#include "media/modelAnimator.h"

namespace {

void check(bool ok) {
    if (!ok)
        std::abort();
}

// The depth of the node tree, walked without recursion; -1 past the limit.
int depth(const aiNode* root) {
    struct Open {
        const aiNode* node;
        int level;
    };
    std::vector<Open> open{{root, 0}};
    int deepest = 0;
    while (!open.empty()) {
        const Open o = open.back();
        open.pop_back();
        if (o.level > Animator::kMaxNodeDepth)
            return -1;
        deepest = std::max(deepest, o.level);
        for (unsigned int i = 0; i < o.node->mNumChildren; ++i)
            if (o.node->mChildren[i])
                open.push_back({o.node->mChildren[i], o.level + 1});
    }
    return deepest;
}

void pose(const aiScene& scene, Animator& animator) {
    std::vector<const aiNode*> open{scene.mRootNode};
    for (long t : {0L, 17L, 1000L, 123456789L}) {
        animator.UpdateAnimation(t, 0.0);
        open.assign(1, scene.mRootNode);
        while (!open.empty()) {
            const aiNode* n = open.back();
            open.pop_back();
            (void)animator.GetGlobalTransform(n);
            for (unsigned int m = 0; m < n->mNumMeshes; ++m)
                (void)animator.GetBoneMatrices(n, m);
            for (unsigned int i = 0; i < n->mNumChildren; ++i)
                if (n->mChildren[i])
                    open.push_back(n->mChildren[i]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 2)
        return 0;
    static const char* const extensions[] = {".obj", ".dae", ".gltf", ".glb", ".ply", ".stl",
                                             ".off", ".x",   ".md2",  ".fbx", ".3ds", ".ms3d"};
    static std::vector<std::string> paths;
    if (paths.empty())
        for (const char* e : extensions)
            paths.push_back(brnFuzzScratchPath("model", e));
    const std::string& path = paths[data[0] % paths.size()];
    if (!brnFuzzWriteFile(path, data + 1, size - 1))
        return 0;
    const wxString name(path.c_str());
    ModelContainer* cache = ModelContainer::GetInstance();
    Model* model = cache->LoadModel(name, TBrnObjRef(), true);
    if (model) {
        const aiScene* scene = model->GetScene();
        check(scene && scene->mRootNode && depth(scene->mRootNode) >= 0);
        aiVector3D min(1e10f, 1e10f, 1e10f), max(-1e10f, -1e10f, -1e10f);
        model->GetBoundingBox(scene->mRootNode, &min, &max);
        std::vector<unsigned char> vertices;
        std::vector<uint32_t> indices;
        bool refused = false;
        for (unsigned int m = 0; m < scene->mNumMeshes && !refused; ++m) {
            const MeshCheck c = CheckMesh(scene->mMeshes[m]);
            refused = c == MeshCheck::invalidFaces;
            if (c != MeshCheck::accept)
                continue;
            if (BuildMeshVertices(*scene, *scene->mMeshes[m], vertices, indices) != MeshVertexResult::ok)
                refused = true;
            else
                for (uint32_t i : indices)
                    check(i < scene->mMeshes[m]->mNumVertices);
        }
        (void)model->GetAnimationNames();
        if (!refused)
            for (unsigned int a = 0; a < scene->mNumAnimations && a < 4; ++a) {
                Animator animator(scene, static_cast<int>(a));
                pose(*scene, animator);
            }
        cache->DeleteModel(name);
    }
    return 0;
}
