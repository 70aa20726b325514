// Node animation of an imported 3D model scene: a tree mirroring the scene's
// nodes, the key frames of one animation evaluated at a time, and the bone
// matrices that skin a mesh. Matrices are Assimp's (row-major, translation
// in the fourth column).
#pragma once

#include <map>
#include <string>
#include <vector>

#include <assimp/matrix4x4.h>

struct aiScene;
struct aiNode;
struct aiAnimation;

struct AnimationNode {
    std::string name;
    AnimationNode* parent = nullptr;
    std::vector<AnimationNode*> children;  // owned
    aiMatrix4x4t<float> localTransform;
    aiMatrix4x4t<float> globalTransform;
    int channelIndex = -1;

    AnimationNode(const std::string& n, AnimationNode* p) : name(n), parent(p) {}
    ~AnimationNode();
    AnimationNode(const AnimationNode&) = delete;
    AnimationNode& operator=(const AnimationNode&) = delete;
};

class Animator {
public:
    // The scene stays the caller's and must outlive the animator.
    Animator(const aiScene* scene, int index);
    ~Animator();
    Animator(const Animator&) = delete;
    Animator& operator=(const Animator&) = delete;

    void SetAnimationIndex(int index);
    // Evaluates the current animation at the time and updates every node;
    // returns the key index the last key search reached.
    int UpdateAnimation(long timeMs, double ticksPerSecond);
    // The bone matrices of mesh number meshIndex of the node's mesh list; the
    // list is scratch space valid until the next call of either operation.
    const std::vector<aiMatrix4x4t<float>>& GetBoneMatrices(const aiNode* node, unsigned int meshIndex);
    const aiMatrix4x4t<float>& GetGlobalTransform(const aiNode* node) const;
    int GetAnimationIndex() const { return m_currentAnimationIndex; }

    // The deepest node nesting a scene may have; Load refuses deeper files, so
    // the walks over the tree recurse at most this far.
    static constexpr int kMaxNodeDepth = 256;

private:
    AnimationNode* CreateNodeTree(const aiNode* node, AnimationNode* parent);
    void CalculateGlobalTransform(AnimationNode* node);
    void UpdateTransforms(AnimationNode* node, const std::vector<aiMatrix4x4t<float>>& transforms);

    std::map<const aiNode*, AnimationNode*> m_nodeMap;
    std::map<const char*, const aiNode*> m_boneNodeMap;
    double m_lastTime = 0.0;
    std::vector<unsigned int> m_lastKeys;  // three per channel: position, rotation, scaling
    std::vector<aiMatrix4x4t<float>> m_matrices;
    aiMatrix4x4t<float> m_identity;
    const aiScene* m_scene = nullptr;
    AnimationNode* m_root = nullptr;
    int m_currentAnimationIndex = -1;
    const aiAnimation* m_currentAnimation = nullptr;
};
