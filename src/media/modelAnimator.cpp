/*
 * Evaluates the key frames of one animation of an Assimp scene and turns them into node transforms
 * and skinning matrices. Choosing an animation rebuilds a mirror tree of the scene's nodes, with a
 * node tied to the channel of the same name. UpdateAnimation fills m_matrices with one matrix per
 * channel, then walks the tree to refresh local and global transforms. GetBoneMatrices reads those
 * globals, so it shows the pose of the last UpdateAnimation, and it reuses m_matrices for its own
 * result.
 */
#include "media/modelAnimator.h"

#include <cmath>
#include <cstring>

#include <assimp/anim.h>
#include <assimp/scene.h>

AnimationNode::~AnimationNode() {
    for (AnimationNode* child : children)
        delete child;
}

Animator::Animator(const aiScene* scene, int index) : m_scene(scene) {
    if (scene && scene->mRootNode) {
        for (unsigned int m = 0; m < scene->mNumMeshes; ++m) {
            const aiMesh* mesh = scene->mMeshes[m];
            if (!mesh || !mesh->HasBones())
                continue;
            for (unsigned int b = 0; b < mesh->mNumBones; ++b) {
                const aiBone* bone = mesh->mBones[b];
                // The key is the address of the bone's own name buffer, not its text, so a lookup
                // needs the same aiBone object. Two meshes with a bone of the same name get two
                // entries.
                if (bone)
                    m_boneNodeMap[bone->mName.data] = scene->mRootNode->FindNode(bone->mName);
            }
        }
    }
    SetAnimationIndex(index);
}

Animator::~Animator() { delete m_root; }

// Throws away the tree, the key positions and the node map together, because they all belong to
// the old animation. Asking for the index already set changes nothing.
void Animator::SetAnimationIndex(int index) {
    if (index == m_currentAnimationIndex)
        return;
    delete m_root;
    m_root = nullptr;
    m_lastKeys.clear();
    m_nodeMap.clear();
    m_currentAnimationIndex = index;
    m_currentAnimation = nullptr;
    if (m_scene && m_scene->mNumAnimations > 0) {
        // An index out of range evaluates animation 0, but the stored index stays as asked.
        // CreateNodeTree then ties no channels, and the nodes keep the transforms of the scene.
        const bool inRange = index >= 0 && static_cast<unsigned int>(index) < m_scene->mNumAnimations;
        m_currentAnimation = m_scene->mAnimations[inRange ? index : 0];
    }
    m_lastTime = 0.0;
    // The animation has to be chosen before this, since CreateNodeTree looks up its channels while
    // it builds.
    if (m_scene && m_scene->mRootNode)
        m_root = CreateNodeTree(m_scene->mRootNode, nullptr);
    if (m_currentAnimation)
        m_lastKeys.assign(size_t(m_currentAnimation->mNumChannels) * 3, 0);
}

AnimationNode* Animator::CreateNodeTree(const aiNode* node, AnimationNode* parent) {
    auto* n = new AnimationNode(std::string(node->mName.data, node->mName.length), parent);
    n->localTransform = node->mTransformation;
    m_nodeMap[node] = n;
    // Parents are built before their children, so the ancestors' local transforms read here are
    // already set.
    CalculateGlobalTransform(n);
    if (m_currentAnimation && m_currentAnimationIndex >= 0 &&
        static_cast<unsigned int>(m_currentAnimationIndex) < m_scene->mNumAnimations) {
        for (unsigned int c = 0; c < m_currentAnimation->mNumChannels; ++c) {
            const aiNodeAnim* channel = m_currentAnimation->mChannels[c];
            if (channel && channel->mNodeName.length == node->mName.length &&
                std::memcmp(channel->mNodeName.data, node->mName.data, node->mName.length) == 0) {
                n->channelIndex = static_cast<int>(c);
                break;
            }
        }
    }
    for (unsigned int i = 0; i < node->mNumChildren; ++i)
        if (node->mChildren[i])
            n->children.push_back(CreateNodeTree(node->mChildren[i], n));
    return n;
}

// Multiplies the local transforms from the node up to the root. It reads the ancestors' locals and
// not their globals, so only the locals must be current when it runs.
void Animator::CalculateGlobalTransform(AnimationNode* node) {
    node->globalTransform = node->localTransform;
    for (const AnimationNode* p = node->parent; p; p = p->parent)
        node->globalTransform = p->localTransform * node->globalTransform;
}

namespace {

// The key at or before the time, searched on from the last one while time grows.
template <class Key>
unsigned int findKey(const Key* keys, unsigned int count, double time, unsigned int start) {
    // With keys at 0, 5 and 10, a time of 7 and a start of 0, the loop steps to key 1 and stops,
    // because 10 is still ahead. A start beyond the keys begins again at 0.
    unsigned int frame = start < count ? start : 0;
    while (frame + 1 < count && time >= keys[frame + 1].mTime)
        ++frame;
    return frame;
}

// The found key, the one after it (the first after the last) and how far the
// time lies between them; interpolate is false when no time lies between.
template <class Key>
struct KeySpan {
    const Key* key;
    const Key* next;
    float factor = 0.0f;
    bool interpolate = false;
};

template <class Key>
KeySpan<Key> findSpan(const Key* keys, unsigned int count, double time, double duration, unsigned int& last,
                      bool forward) {
    const unsigned int frame = findKey(keys, count, time, forward ? last : 0);
    last = frame;
    // After the last key the span runs on to the first. With a last key at 20, a first at 0 and a
    // duration of 24, diff is -20 + 24 = 4, so time 22 gives factor 0.5. A single key is its own
    // successor: diff is 0 and its value is held.
    KeySpan<Key> span{&keys[frame], &keys[(frame + 1) % count]};
    double diff = span.next->mTime - span.key->mTime;
    if (diff < 0.0)
        diff += duration;
    if (diff > 0.0) {
        span.interpolate = true;
        span.factor = static_cast<float>((time - span.key->mTime) / diff);
    }
    return span;
}

}  // namespace

int Animator::UpdateAnimation(long timeMs, double ticksPerSecond) {
    if (!m_currentAnimation || !(m_currentAnimation->mDuration > 0.0) || m_currentAnimationIndex < 0)
        return 0;
    const double rate = ticksPerSecond != 0.0 ? ticksPerSecond : 15.0;
    const double duration = m_currentAnimation->mDuration;
    // The animation loops: 2500 ms at 15 ticks a second is 37.5 ticks, which in a duration of 24
    // becomes 13.5.
    const double time = std::fmod(static_cast<double>(timeMs) / 1000.0 * rate, duration);
    const unsigned int channels = m_currentAnimation->mNumChannels;
    m_matrices.resize(channels);
    int reached = 0;
    for (unsigned int c = 0; c < channels; ++c) {
        const aiNodeAnim* ch = m_currentAnimation->mChannels[c];
        aiVector3D position(0, 0, 0), scaling(1, 1, 1);
        aiQuaternion rotation;
        // Once the time has wrapped round or gone back, the remembered keys lie ahead of it, so
        // the search starts at key 0.
        const bool forward = time >= m_lastTime;
        if (ch && ch->mNumPositionKeys > 0 && ch->mPositionKeys) {
            const auto span =
                findSpan(ch->mPositionKeys, ch->mNumPositionKeys, time, duration, m_lastKeys[c * 3], forward);
            reached = static_cast<int>(m_lastKeys[c * 3]);
            position = span.key->mValue;
            if (span.interpolate)
                position += (span.next->mValue - span.key->mValue) * span.factor;
        }
        if (ch && ch->mNumRotationKeys > 0 && ch->mRotationKeys) {
            const auto span =
                findSpan(ch->mRotationKeys, ch->mNumRotationKeys, time, duration, m_lastKeys[c * 3 + 1], forward);
            reached = static_cast<int>(m_lastKeys[c * 3 + 1]);
            rotation = span.key->mValue;
            if (span.interpolate)
                aiQuaternion::Interpolate(rotation, span.key->mValue, span.next->mValue, span.factor);
        }
        if (ch && ch->mNumScalingKeys > 0 && ch->mScalingKeys) {
            // Scaling keys hold until the next one.
            const auto span =
                findSpan(ch->mScalingKeys, ch->mNumScalingKeys, time, duration, m_lastKeys[c * 3 + 2], forward);
            reached = static_cast<int>(m_lastKeys[c * 3 + 2]);
            scaling = span.key->mValue;
        }
        aiMatrix4x4t<float>& m = m_matrices[c];
        m = aiMatrix4x4t<float>(rotation.GetMatrix());
        // Scaling the columns of the rotation applies the scale before the turn; the translation
        // then goes into the fourth column. A channel without keys ends up as the identity.
        m.a1 *= scaling.x;
        m.b1 *= scaling.x;
        m.c1 *= scaling.x;
        m.a2 *= scaling.y;
        m.b2 *= scaling.y;
        m.c2 *= scaling.y;
        m.a3 *= scaling.z;
        m.b3 *= scaling.z;
        m.c3 *= scaling.z;
        m.a4 = position.x;
        m.b4 = position.y;
        m.c4 = position.z;
    }
    // Stored only after the loop, because the channels compare their time with the previous
    // call's.
    m_lastTime = time;
    if (m_root)
        UpdateTransforms(m_root, m_matrices);
    return reached;
}

// Sets a node before its children, whose globals are built from its local. Nodes without a channel
// keep their local transform but still get a new global, as an ancestor may have moved.
void Animator::UpdateTransforms(AnimationNode* node, const std::vector<aiMatrix4x4t<float>>& transforms) {
    if (node->channelIndex != -1) {
        if (static_cast<size_t>(node->channelIndex) >= transforms.size())
            return;
        node->localTransform = transforms[static_cast<size_t>(node->channelIndex)];
    }
    CalculateGlobalTransform(node);
    for (AnimationNode* child : node->children)
        UpdateTransforms(child, transforms);
}

const aiMatrix4x4t<float>& Animator::GetGlobalTransform(const aiNode* node) const {
    const auto it = m_nodeMap.find(node);
    return it == m_nodeMap.end() ? m_identity : it->second->globalTransform;
}

const std::vector<aiMatrix4x4t<float>>& Animator::GetBoneMatrices(const aiNode* node, unsigned int meshIndex) {
    // Arguments that name no mesh return the list as it stands, so a caller should compare its
    // size with the mesh's bone count, as Model::RenderNode does.
    if (!node || meshIndex >= node->mNumMeshes || !m_scene || node->mMeshes[meshIndex] >= m_scene->mNumMeshes)
        return m_matrices;
    const aiMesh* mesh = m_scene->mMeshes[node->mMeshes[meshIndex]];
    for (auto& m : m_matrices)
        m = aiMatrix4x4t<float>();
    m_matrices.resize(mesh->mNumBones);
    aiMatrix4x4t<float> meshInverse = GetGlobalTransform(node);
    meshInverse.Inverse();
    for (unsigned int b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        const aiNode* boneNode = m_boneNodeMap[bone->mName.data];
        // Read from the right: the offset matrix takes a vertex from mesh space to the bone's
        // space, the bone's global to scene space, and meshInverse back to the mesh node's space.
        // A bone without a node counts as identity.
        m_matrices[b] = meshInverse * GetGlobalTransform(boneNode) * bone->mOffsetMatrix;
    }
    return m_matrices;
}
