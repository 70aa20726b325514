// The child process a model file is imported in, the socket talk between it
// and its caller, and the packed form of the scene it hands back.
#include "media/modelImport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>

#include <assimp/anim.h>
#include <assimp/cimport.h>
#include <assimp/material.h>
#include <assimp/mesh.h>
#include <assimp/scene.h>

#include "base/lazyLibrary.h"
#include "base/wxlog.h"
#include "media/modelAnimator.h"

// A death callback of the sanitizers' (a fuzzer records its input there)
// must not run in the child: its end is the caller's to judge.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace modelimport {

namespace {

// The packed form holds arrays as this build lays them out: caller and
// child are the same program.
static_assert(sizeof(aiVector3D) == 12 && sizeof(aiColor4D) == 16 && sizeof(aiMatrix4x4) == 64 &&
                  sizeof(aiVertexWeight) == 8 && sizeof(aiVectorKey) == 24 && sizeof(aiQuatKey) == 24,
              "the packed scene copies these as they are");

constexpr uint32_t kMagic = 0x534E5242;  // "BRNS"
constexpr uint32_t kVersion = 1;
// Property types of aiPropertyTypeInfo: float, double, string, integer, buffer.
constexpr uint32_t kFirstPropertyType = 1, kLastPropertyType = 5;
// A node record holds at least its name's length, its transformation and two counts.
constexpr size_t kMinNodeBytes = 4 + 64 + 4 + 4;

// ---- packing

// Counts the bytes first (out null), then writes them.
struct Writer {
    // While this is null nothing is copied and only size grows. The counting pass and the writing
    // pass therefore run the same code, and the sizes cannot drift apart.
    unsigned char* out = nullptr;
    size_t size = 0;
    void raw(const void* p, size_t n) {
        // The test of n keeps memcpy away from a null source, which an absent array with a count
        // of 0 hands in.
        if (out && n)
            std::memcpy(out + size, p, n);
        size += n;
    }
    void u32(uint32_t v) { raw(&v, sizeof v); }
    void f64(double v) { raw(&v, sizeof v); }
    void name(const aiString& s) {
        // The cut to MAXLEN - 1 matches Reader::name, which refuses a length of MAXLEN or more
        // because it needs one byte for the terminating zero.
        const uint32_t n = std::min<uint32_t>(s.length, MAXLEN - 1);
        u32(n);
        raw(s.data, n);
    }
    template <class T>
    void array(const T* p, uint32_t n) {
        raw(p, size_t(n) * sizeof(T));
    }
};

void packMaterial(Writer& w, const aiMaterial* material) {
    // The count goes ahead of the properties, so they are walked twice. The test here and the one
    // that skips in the loop below have to pick the same properties, or the reader would lose its
    // place.
    uint32_t kept = 0;
    if (material)
        for (unsigned int i = 0; i < material->mNumProperties; ++i)
            kept += material->mProperties[i] && material->mProperties[i]->mDataLength > 0;
    // A null material is written as one with no properties, not left out, so the material indices
    // held by the meshes still point at the right entries.
    w.u32(kept);
    if (!material)
        return;
    for (unsigned int i = 0; i < material->mNumProperties; ++i) {
        const aiMaterialProperty* p = material->mProperties[i];
        if (!p || p->mDataLength == 0)
            continue;
        w.name(p->mKey);
        w.u32(p->mSemantic);
        w.u32(p->mIndex);
        w.u32(static_cast<uint32_t>(p->mType));
        w.u32(p->mDataLength);
        w.raw(p->mData, p->mDataLength);
    }
}

// Writes a null mesh as an empty one, since the nodes refer to meshes by position and leaving one
// out would shift those behind it.
void packMesh(Writer& w, const aiMesh* mesh) {
    static const aiMesh kEmpty;
    const aiMesh& m = mesh ? *mesh : kEmpty;
    const uint32_t n = m.mNumVertices;
    // Bit 0 stands for positions, bit 1 for normals, bit 2 for tangents with bitangents, bits 8 to
    // 15 for texture coordinate sets and bits 16 to 23 for colour sets. A mesh with positions,
    // normals and the first texture set gets 1 + 2 + 256 = 259. Tangents without bitangents are
    // dropped, as one bit covers the pair.
    uint32_t parts = (m.mVertices ? 1u : 0u) | (m.mNormals ? 2u : 0u) | (m.mTangents && m.mBitangents ? 4u : 0u);
    // The limit of 8 keeps a texture set's bit from running into the colour bits that begin at 16.
    for (unsigned int i = 0; i < AI_MAX_NUMBER_OF_TEXTURECOORDS && i < 8; ++i)
        parts |= m.mTextureCoords[i] ? 1u << (8 + i) : 0u;
    for (unsigned int i = 0; i < AI_MAX_NUMBER_OF_COLOR_SETS && i < 8; ++i)
        parts |= m.mColors[i] ? 1u << (16 + i) : 0u;
    w.name(m.mName);
    w.u32(m.mPrimitiveTypes);
    w.u32(m.mMaterialIndex);
    w.u32(n);
    w.u32(parts);
    // The arrays carry no counts of their own: n and the bits above say what follows, and
    // unpackMesh reads them back in this same order.
    if (parts & 1u)
        w.array(m.mVertices, n);
    if (parts & 2u)
        w.array(m.mNormals, n);
    if (parts & 4u) {
        w.array(m.mTangents, n);
        w.array(m.mBitangents, n);
    }
    for (unsigned int i = 0; i < 8; ++i)
        if (parts & (1u << (8 + i))) {
            w.u32(m.mNumUVComponents[i]);
            w.array(m.mTextureCoords[i], n);
        }
    for (unsigned int i = 0; i < 8; ++i)
        if (parts & (1u << (16 + i)))
            w.array(m.mColors[i], n);
    // Here and for the other lists a null array counts as 0 whatever its count field says, so the
    // number written matches the items that follow.
    const uint32_t faces = m.mFaces ? m.mNumFaces : 0;
    w.u32(faces);
    for (uint32_t f = 0; f < faces; ++f) {
        const aiFace& face = m.mFaces[f];
        const uint32_t k = face.mIndices ? face.mNumIndices : 0;
        // Faces may differ in their number of corners, so each carries its own count. A triangle
        // takes 4 + 3 * 4 = 16 bytes.
        w.u32(k);
        w.array(face.mIndices, k);
    }
    const uint32_t bones = m.mBones ? m.mNumBones : 0;
    w.u32(bones);
    for (uint32_t b = 0; b < bones; ++b) {
        static const aiBone kNoBone;
        const aiBone& bone = m.mBones[b] ? *m.mBones[b] : kNoBone;
        w.name(bone.mName);
        w.raw(&bone.mOffsetMatrix, sizeof bone.mOffsetMatrix);
        const uint32_t weights = bone.mWeights ? bone.mNumWeights : 0;
        w.u32(weights);
        w.array(bone.mWeights, weights);
    }
}

void packAnimation(Writer& w, const aiAnimation* animation) {
    static const aiAnimation kEmpty;
    const aiAnimation& a = animation ? *animation : kEmpty;
    w.name(a.mName);
    w.f64(a.mDuration);
    w.f64(a.mTicksPerSecond);
    const uint32_t channels = a.mChannels ? a.mNumChannels : 0;
    w.u32(channels);
    // A null channel is written as an empty one and still takes 24 bytes: the name's length, two
    // behaviours and three key counts of 4 bytes each. unpackAnimation uses that figure as its
    // minimum.
    for (uint32_t c = 0; c < channels; ++c) {
        static const aiNodeAnim kNoChannel;
        const aiNodeAnim& ch = a.mChannels[c] ? *a.mChannels[c] : kNoChannel;
        w.name(ch.mNodeName);
        w.u32(static_cast<uint32_t>(ch.mPreState));
        w.u32(static_cast<uint32_t>(ch.mPostState));
        const uint32_t positions = ch.mPositionKeys ? ch.mNumPositionKeys : 0;
        w.u32(positions);
        w.array(ch.mPositionKeys, positions);
        const uint32_t rotations = ch.mRotationKeys ? ch.mNumRotationKeys : 0;
        w.u32(rotations);
        w.array(ch.mRotationKeys, rotations);
        const uint32_t scalings = ch.mScalingKeys ? ch.mNumScalingKeys : 0;
        w.u32(scalings);
        w.array(ch.mScalingKeys, scalings);
    }
}

// Parents before children, walked without recursion.
void packNodes(Writer& w, const aiNode* root) {
    // The root must not be null, which pack checks before it calls. The vector replaces the call
    // stack, so a deeply nested tree cannot exhaust it.
    std::vector<const aiNode*> open{root};
    while (!open.empty()) {
        const aiNode* node = open.back();
        open.pop_back();
        w.name(node->mName);
        w.raw(&node->mTransformation, sizeof node->mTransformation);
        const uint32_t meshes = node->mMeshes ? node->mNumMeshes : 0;
        w.u32(meshes);
        w.array(node->mMeshes, meshes);
        // Null children are left out of the count just as they are left out of the pushes below.
        // unpackNodes relies on the number to know when a node is complete.
        uint32_t children = 0;
        if (node->mChildren)
            for (unsigned int i = 0; i < node->mNumChildren; ++i)
                children += node->mChildren[i] != nullptr;
        w.u32(children);
        if (node->mChildren)
            for (unsigned int i = node->mNumChildren; i-- > 0;)
                if (node->mChildren[i])
                    open.push_back(node->mChildren[i]);
    }
}

// The order matters to unpack: materials come before meshes and meshes before nodes, because a
// mesh's material index and a node's mesh indices are checked against counts already read. An
// empty scene takes seven numbers of 4 bytes, 28 bytes in all.
void pack(Writer& w, const aiScene& scene) {
    w.u32(kMagic);
    w.u32(kVersion);
    w.u32(scene.mFlags);
    const uint32_t materials = scene.mMaterials ? scene.mNumMaterials : 0;
    w.u32(materials);
    for (uint32_t i = 0; i < materials; ++i)
        packMaterial(w, scene.mMaterials[i]);
    const uint32_t meshes = scene.mMeshes ? scene.mNumMeshes : 0;
    w.u32(meshes);
    for (uint32_t i = 0; i < meshes; ++i)
        packMesh(w, scene.mMeshes[i]);
    const uint32_t animations = scene.mAnimations ? scene.mNumAnimations : 0;
    w.u32(animations);
    for (uint32_t i = 0; i < animations; ++i)
        packAnimation(w, scene.mAnimations[i]);
    w.u32(scene.mRootNode ? 1 : 0);
    if (scene.mRootNode)
        packNodes(w, scene.mRootNode);
}

// ---- unpacking

struct Reader {
    const unsigned char* at;
    size_t left;
    // The first thing found wrong, null while nothing is. Once set, raw and array refuse to go on,
    // so later failures cannot hide the first reason.
    const char* fault = nullptr;

    bool fail(const char* why) {
        if (!fault)
            fault = why;
        // Returning false lets a caller write "return r.fail(...)" and leave in one step.
        return false;
    }
    bool raw(void* p, size_t n) {
        if (fault)
            return false;
        // Nothing is consumed when the request is larger than the rest, so at and left keep
        // describing the same unread bytes.
        if (n > left)
            return fail("it breaks off");
        if (n)
            std::memcpy(p, at, n);
        at += n;
        left -= n;
        return true;
    }
    bool u32(uint32_t& v) { return raw(&v, sizeof v); }
    bool f64(double& v) { return raw(&v, sizeof v); }
    // A count of items of at least `each` bytes that the rest can hold.
    bool count(uint32_t& n, size_t each) {
        if (!u32(n))
            return false;
        // Dividing instead of multiplying keeps a huge n from overflowing. With 40 bytes left and
        // items of at least 20, a count of 2 passes and 3 fails. An item size of 0 switches the
        // bound off.
        return each == 0 || n <= left / each || fail("a count is larger than what follows");
    }
    bool name(aiString& s) {
        uint32_t n = 0;
        if (!u32(n))
            return false;
        if (n >= MAXLEN)
            return fail("a name is too long");
        if (!raw(s.data, n))
            return false;
        // The length comes without a terminator, so the zero is added here. The check above leaves
        // room for it, as n is at most MAXLEN - 1.
        s.data[n] = '\0';
        s.length = n;
        return true;
    }
    template <class T>
    bool array(T*& p, uint32_t n) {
        if (fault)
            return false;
        // Checked before the allocation, so a false count cannot ask for more memory than the
        // input has bytes left.
        if (n > left / sizeof(T))
            return fail("an array is larger than what follows");
        if (n == 0)
            return true;  // none, as Assimp has it
        // p is a field of the scene being built, so the memory belongs to the scene from this
        // moment and is released with it if a later step fails.
        p = new T[n];
        return raw(p, size_t(n) * sizeof(T));
    }
};

// A list whose count comes first, of items of at least minBytes each, every
// one made anew and read by read.
template <class T, class Read>
bool unpackList(Reader& r, T**& list, unsigned int& count, size_t minBytes, Read read) {
    uint32_t n = 0;
    if (!r.count(n, minBytes))
        return false;
    if (n) {
        // The entries start as null and the count is set before the items exist. If reading stops
        // midway, the scene can still be destroyed, since deleting a null entry does nothing.
        list = new T*[n]();
        count = n;
    }
    for (uint32_t i = 0; i < n; ++i) {
        // The item is put into the list before it is read, so a half-read one is owned by the
        // scene too.
        list[i] = new T();
        if (!read(*list[i]))
            return false;
    }
    return true;
}

bool unpackMaterial(Reader& r, aiMaterial& material) {
    uint32_t properties = 0;
    // Five numbers of 4 bytes is the least a property takes: the key's length, semantic, index,
    // type and data length.
    if (!r.count(properties, 4 * 5))
        return false;
    std::vector<unsigned char> data;
    for (uint32_t i = 0; i < properties; ++i) {
        aiString key;
        uint32_t semantic = 0, index = 0, type = 0, length = 0;
        if (!r.name(key) || !r.u32(semantic) || !r.u32(index) || !r.u32(type) || !r.count(length, 1))
            return false;
        if (type < kFirstPropertyType || type > kLastPropertyType || length == 0)
            return r.fail("a material property has no value or a type Assimp lacks");
        data.resize(length);
        if (!r.raw(data.data(), length))
            return false;
        // Assimp's readers of a string property trust its layout: a length,
        // the text and a terminating zero, within the property.
        if (type == aiPTI_String) {
            uint32_t text = 0;
            if (length >= 5)
                std::memcpy(&text, data.data(), 4);
            // The stored length has to account for the whole property: 4 bytes of length, the
            // text, and 1 byte of zero. For "abc" that is 3 + 5 = 8. The size_t cast keeps the sum
            // from wrapping in 32 bits, and the test for length < 5 comes first because text and
            // the last byte mean nothing without it.
            if (length < 5 || text >= MAXLEN || size_t(text) + 5 != length || data[length - 1] != 0)
                return r.fail("a material's text property is malformed");
        }
        if (material.AddBinaryProperty(data.data(), length, key.C_Str(), semantic, index,
                                       static_cast<aiPropertyTypeInfo>(type)) != AI_SUCCESS)
            return r.fail("a material property cannot be kept");
    }
    return true;
}

bool unpackMesh(Reader& r, aiMesh& mesh, uint32_t materials) {
    uint32_t n = 0, parts = 0;
    // The vertex count is read with an item size of 0 and so without a bound, because which arrays
    // follow is known only after parts. Each array then checks n against its own item size.
    if (!r.name(mesh.mName) || !r.u32(mesh.mPrimitiveTypes) || !r.u32(mesh.mMaterialIndex) || !r.count(n, 0) ||
        !r.u32(parts))
        return false;
    // With no materials in the scene the index has nothing to be checked against and is kept as it
    // came.
    if (materials && mesh.mMaterialIndex >= materials)
        return r.fail("a mesh names a material the scene lacks");
    mesh.mNumVertices = n;
    if ((parts & 1u) && !r.array(mesh.mVertices, n))
        return false;
    if ((parts & 2u) && !r.array(mesh.mNormals, n))
        return false;
    if ((parts & 4u) && (!r.array(mesh.mTangents, n) || !r.array(mesh.mBitangents, n)))
        return false;
    for (unsigned int i = 0; i < 8; ++i)
        if (parts & (1u << (8 + i))) {
            // The set's index is tested before it is used on mNumUVComponents. Eight bits exist in
            // the packed form, whatever number of sets Assimp is built with.
            if (i >= AI_MAX_NUMBER_OF_TEXTURECOORDS || !r.u32(mesh.mNumUVComponents[i]))
                return r.fail("a mesh has more texture coordinate sets than Assimp holds");
            if (mesh.mNumUVComponents[i] > 3)
                return r.fail("texture coordinates have more than three components");
            if (!r.array(mesh.mTextureCoords[i], n))
                return false;
        }
    for (unsigned int i = 0; i < 8; ++i)
        if (parts & (1u << (16 + i))) {
            if (i >= AI_MAX_NUMBER_OF_COLOR_SETS)
                return r.fail("a mesh has more colour sets than Assimp holds");
            if (!r.array(mesh.mColors[i], n))
                return false;
        }
    uint32_t faces = 0;
    if (!r.count(faces, 4))
        return false;
    if (faces) {
        mesh.mFaces = new aiFace[faces];
        mesh.mNumFaces = faces;
    }
    for (uint32_t f = 0; f < faces; ++f) {
        aiFace& face = mesh.mFaces[f];
        uint32_t k = 0;
        if (!r.count(k, 4) || !r.array(face.mIndices, k))
            return false;
        // Set after the array is read, so the face does not claim indices it has not received.
        face.mNumIndices = k;
    }
    // The smallest bone is an empty name's length, the 64 bytes of the offset matrix and a weight
    // count, 72 bytes together.
    return unpackList(r, mesh.mBones, mesh.mNumBones, 4 + 64 + 4, [&r](aiBone& bone) {
        uint32_t weights = 0;
        if (!r.name(bone.mName) || !r.raw(&bone.mOffsetMatrix, sizeof bone.mOffsetMatrix) ||
            !r.count(weights, sizeof(aiVertexWeight)) || !r.array(bone.mWeights, weights))
            return false;
        bone.mNumWeights = weights;
        return true;
    });
}

bool unpackAnimation(Reader& r, aiAnimation& animation) {
    if (!r.name(animation.mName) || !r.f64(animation.mDuration) || !r.f64(animation.mTicksPerSecond))
        return false;
    return unpackList(r, animation.mChannels, animation.mNumChannels, 4 + 4 * 5, [&r](aiNodeAnim& ch) {
        uint32_t pre = 0, post = 0, keys = 0;
        if (!r.name(ch.mNodeName) || !r.u32(pre) || !r.u32(post))
            return false;
        // aiAnimBehaviour: default, constant, linear, repeat.
        if (pre > aiAnimBehaviour_REPEAT || post > aiAnimBehaviour_REPEAT)
            return r.fail("a channel's behaviour is not one Assimp has");
        ch.mPreState = static_cast<aiAnimBehaviour>(pre);
        ch.mPostState = static_cast<aiAnimBehaviour>(post);
        if (!r.count(keys, sizeof(aiVectorKey)) || !r.array(ch.mPositionKeys, keys))
            return false;
        ch.mNumPositionKeys = keys;
        if (!r.count(keys, sizeof(aiQuatKey)) || !r.array(ch.mRotationKeys, keys))
            return false;
        ch.mNumRotationKeys = keys;
        if (!r.count(keys, sizeof(aiVectorKey)) || !r.array(ch.mScalingKeys, keys))
            return false;
        ch.mNumScalingKeys = keys;
        return true;
    });
}

// One node's record; its children are only counted (null entries).
bool unpackNode(Reader& r, aiNode& node, uint32_t meshes) {
    uint32_t count = 0;
    if (!r.name(node.mName) || !r.raw(&node.mTransformation, sizeof node.mTransformation) || !r.count(count, 4) ||
        !r.array(node.mMeshes, count))
        return false;
    node.mNumMeshes = count;
    // Later code can index the scene's meshes with these numbers directly, which is why one beyond
    // the count stops the import here.
    for (uint32_t i = 0; i < count; ++i)
        if (node.mMeshes[i] >= meshes)
            return r.fail("a node names a mesh the scene lacks");
    // Each child has a record of its own still to come, so the rest must hold at least 76 bytes
    // for each one announced.
    if (!r.count(count, kMinNodeBytes))
        return false;
    if (count) {
        // The null entries are filled by unpackNodes as it reaches them. Until then they are
        // harmless to the node's destructor.
        node.mChildren = new aiNode*[count]();
        node.mNumChildren = count;
    }
    return true;
}

// The tree as packNodes wrote it, without recursion and no deeper than the
// animator walks.
bool unpackNodes(Reader& r, aiScene& scene) {
    // Hung into the scene before it is read, as the children below are hung into their parent, so
    // a failure leaves no node without an owner.
    scene.mRootNode = new aiNode();
    if (!unpackNode(r, *scene.mRootNode, scene.mNumMeshes))
        return false;
    // A node whose children are still being read, and the index of the next one to read.
    struct Open {
        aiNode* node;
        unsigned int next;
    };
    // Holds the path from the root to the node being filled, not a list of pending siblings as in
    // packNodes. Its size is therefore the nesting depth, which the limit below is tested against.
    std::vector<Open> open{{scene.mRootNode, 0}};
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next >= top.node->mNumChildren) {
            open.pop_back();
            continue;
        }
        aiNode* parent = top.node;
        auto* child = new aiNode();
        // The index moves on before a child is pushed. The push_back below may move the vector's
        // contents, and top must not be used after it.
        parent->mChildren[top.next++] = child;
        child->mParent = parent;
        if (!unpackNode(r, *child, scene.mNumMeshes))
            return false;
        // A node without children is complete as soon as its record is read, so it is never put on
        // the path.
        if (child->mNumChildren) {
            if (open.size() >= static_cast<size_t>(Animator::kMaxNodeDepth))
                return r.fail("the nodes are nested too deeply");
            open.push_back({child, 0});
        }
    }
    return true;
}

bool unpack(Reader& r, aiScene& scene) {
    uint32_t magic = 0, version = 0;
    if (!r.u32(magic) || !r.u32(version) || magic != kMagic || version != kVersion)
        return r.fail("it is not a packed scene of this player");
    if (!r.u32(scene.mFlags) ||
        !unpackList(r, scene.mMaterials, scene.mNumMaterials, 4,
                    [&r](aiMaterial& material) { return unpackMaterial(r, material); }) ||
        !unpackList(r, scene.mMeshes, scene.mNumMeshes, 4 * 8,
                    [&](aiMesh& mesh) { return unpackMesh(r, mesh, scene.mNumMaterials); }) ||
        !unpackList(r, scene.mAnimations, scene.mNumAnimations, 4 + 8 + 8 + 4,
                    [&r](aiAnimation& animation) { return unpackAnimation(r, animation); }))
        return false;
    uint32_t hasRoot = 0;
    if (!r.u32(hasRoot) || hasRoot > 1)
        return r.fail("its node tree is malformed");
    if (hasRoot && !unpackNodes(r, scene))
        return false;
    // A scene that reads well but leaves bytes over is refused too, since writer and reader then
    // disagree about the layout.
    return r.left == 0 || r.fail("bytes follow its end");
}

// ---- the child and its caller

using Clock = std::chrono::steady_clock;

// The framing of the socket: a kind, a length, the bytes.
enum : unsigned char { kFetch = 'F', kScene = 'S', kFailure = 'E', kFile = 'D', kNoFile = 'N' };
// One byte of kind and eight of length, the length in the machine's own byte order, as both ends
// run on the same machine.
constexpr size_t kHeaderBytes = 1 + 8;
// A name or a reason is short; a scene is bounded by what the caller would
// hold of it.
constexpr uint64_t kMaxTextBytes = 64 * 1024;
// The cast comes before the shift because 4 << 30 does not fit an int. The result is 4 GiB.
constexpr uint64_t kMaxSceneBytes = uint64_t(4) << 30;

void header(unsigned char* out, unsigned char kind, uint64_t length) {
    out[0] = kind;
    std::memcpy(out + 1, &length, 8);
}

// All n bytes through step (a read or a send), or false; blocking, in the
// child.
template <class Step>
bool transferAll(unsigned char* p, size_t n, Step step) {
    // A send or read on a stream may move fewer bytes than asked for, so the pointer and the rest
    // advance by what was done. A result of 0 means the other side has closed and counts as
    // failure. With n at 0 there is nothing to do and it succeeds.
    while (n) {
        const ssize_t k = step(p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return false;
        p += k;
        n -= size_t(k);
    }
    return true;
}

bool writeAll(int fd, const void* data, size_t n) {
    // The cast only satisfies transferAll, which serves reads as well; send does not write through
    // the pointer. MSG_NOSIGNAL turns a vanished caller into an error return, where SIGPIPE would
    // end the process.
    return transferAll(const_cast<unsigned char*>(static_cast<const unsigned char*>(data)), n,
                       [fd](unsigned char* p, size_t k) { return send(fd, p, k, MSG_NOSIGNAL); });
}

bool readAll(int fd, void* data, size_t n) {
    return transferAll(static_cast<unsigned char*>(data), n,
                       [fd](unsigned char* p, size_t k) { return read(fd, p, k); });
}

bool sendMessage(int fd, unsigned char kind, const void* data, size_t n) {
    unsigned char head[kHeaderBytes];
    header(head, kind, n);
    return writeAll(fd, head, sizeof head) && writeAll(fd, data, n);
}

// The address space the process has now, from /proc; 0 when unknown.
uint64_t addressSpace() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char text[64] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0)
        return 0;
    // The first number in statm is the total size in pages. 25000 pages of 4096 bytes give
    // 102400000 bytes. The zeroed array, read one byte short, ends the text for strtoull.
    return std::strtoull(text, nullptr, 10) * uint64_t(sysconf(_SC_PAGESIZE));
}

// Runs in the forked copy and never returns: it leaves through _exit, so neither the caller's exit
// handlers nor its copied output buffers are run a second time here.
[[noreturn]] void childMain(int channel, int errors, uint64_t budget, unsigned seconds, const ImportWork& work) {
    // The caller's handlers (a crash reporter, a fuzzer's) are not this
    // process's: a crash ends it, and its end is the caller's to judge.
    struct sigaction fresh {};
    fresh.sa_handler = SIG_DFL;
    // Some signals, such as SIGKILL, refuse a new action. That changes nothing here, so the result
    // is not looked at.
    for (int s = 1; s < NSIG; ++s)
        sigaction(s, &fresh, nullptr);
    sigset_t none;
    sigemptyset(&none);
    // The mask is inherited from the thread that forked. Had that thread blocked SIGALRM, the
    // alarm set below would not end this process.
    pthread_sigmask(SIG_SETMASK, &none, nullptr);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(nullptr);
    // Ends the child when the thread that forked it ends, so an import is not left running with no
    // one waiting.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // Together with the core limit of 0 below, this keeps a crash from writing the copied memory
    // of the caller to disk.
    prctl(PR_SET_DUMPABLE, 0);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (const uint64_t now = addressSpace()) {
        // The budget is added to what is mapped now, because the fork already carries the caller's
        // whole address space. With 3 GiB mapped and a budget of 1 GiB the limit is 4 GiB.
        // Allocations beyond it fail, which operator new reports as bad_alloc.
        const rlimit memory{now + budget, now + budget};
        setrlimit(RLIMIT_AS, &memory);
    }
    // SIGALRM was set back to its default above, so it ends the process. The extra second lets the
    // caller's own deadline pass first.
    alarm(seconds + 1);  // should the caller stop waiting without ending it
    // What the importer or a failing runtime prints goes into the pipe, from which the caller
    // takes a line to explain a failure.
    dup2(errors, STDERR_FILENO);
    // Other threads of the caller may hold the log's lock, and they are not here.
    wxLog::loglevel = -1000;

    const FetchFile fetch = [channel](const char* name, std::vector<unsigned char>& bytes) {
        try {
            unsigned char head[kHeaderBytes];
            uint64_t length = 0;
            // The name goes without its terminating zero, as the header gives its length. The
            // child then blocks until the reply arrives, so at most one request is open at a time.
            if (!sendMessage(channel, kFetch, name, std::strlen(name)) || !readAll(channel, head, sizeof head))
                return false;
            std::memcpy(&length, head + 1, 8);
            // A refusal has a length of 0, so nothing is left unread on the socket when this
            // returns.
            if (head[0] != kFile)
                return false;
            bytes.resize(length);
            return readAll(channel, bytes.data(), length);
        } catch (const std::bad_alloc&) {
            return false;
        }
    };
    std::string why;
    try {
        if (const aiScene* scene = work(fetch, why)) {
            // Packing allocates under the same memory limit, so it stands inside the try and
            // running out here is reported like running out during the import.
            const std::vector<unsigned char> packed = PackScene(*scene);
            sendMessage(channel, kScene, packed.data(), packed.size());
            _exit(0);
        }
    } catch (const std::bad_alloc&) {
        why = "the importer ran out of memory";
    }
    if (why.empty())
        why = "the importer gave no scene";
    sendMessage(channel, kFailure, why.data(), why.size());
    _exit(0);
}

// The first line of the child's error output that says something, made
// safe for a log line.
std::string firstLine(const std::string& text) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        // A line without a letter, such as a row of "=", is passed over. From "====" followed by
        // "ERROR: bad file" the second line is returned.
        if (std::any_of(line.begin(), line.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); })) {
            std::string safe;
            for (char c : line)
                if (c >= 0x20 && c < 0x7F && safe.size() < 240)
                    safe += c;
            return safe;
        }
        start = end + 1;
    }
    return {};
}

void closeFd(int& fd) {
    if (fd >= 0)
        close(fd);
    // The -1 marks the descriptor as gone, so a second call does nothing instead of closing a
    // number that may since have been reused.
    fd = -1;
}

// The caller's side of one import.
class Session {
public:
    Session(pid_t child, int channel, int errors, const FetchFile& serve, Clock::time_point deadline)
        : m_child(child), m_channel(channel), m_errors(errors), m_serve(serve), m_deadline(deadline) {
        // O_NONBLOCK belongs to this end alone. The child's end is a separate open file and stays
        // blocking, as transferAll needs.
        fcntl(m_channel, F_SETFL, fcntl(m_channel, F_GETFL) | O_NONBLOCK);
        fcntl(m_errors, F_SETFL, fcntl(m_errors, F_GETFL) | O_NONBLOCK);
    }
    ~Session() {
        closeFd(m_channel);
        closeFd(m_errors);
    }

    // The packed scene, or false with why.
    bool Run(std::vector<unsigned char>& scene, std::string& why, unsigned seconds) {
        const bool answered = talk();
        // Comes after talk on each path, success or not, so the child is reaped before the outcome
        // is looked at and leaves no zombie.
        const int status = end(answered);
        if (answered && m_kind == kScene) {
            scene = std::move(m_payload);
            return true;
        }
        if (answered && m_kind == kFailure) {
            why.assign(m_payload.begin(), m_payload.end());
            return false;
        }
        // The causes are tried from the most specific to the least. A time-out comes first because
        // the caller then kills the child itself, and the signal in its status would say nothing
        // about the cause.
        const std::string said = firstLine(m_errorText);
        if (m_timedOut)
            why = "the importer took longer than " + std::to_string(seconds) + " seconds";
        else if (m_malformed)
            why = "the importer's answer is malformed";
        else if (status >= 0 && WIFSIGNALED(status))
            why = "the importer stopped on signal " + std::to_string(WTERMSIG(status)) + " (" +
                  strsignal(WTERMSIG(status)) + ")";
        else if (status >= 0 && WIFEXITED(status))
            why = "the importer ended without a scene (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
        else
            why = "the importer ended without a scene";
        if (!said.empty() && !m_timedOut)
            why += ": " + said;
        return false;
    }

private:
    int remainingMs() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - Clock::now()).count();
        // A deadline already passed gives 0. A negative number would make poll wait without end.
        return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1000 * 1000));
    }

    // One read of the child's error output (a child that writes without end
    // must not hold the caller here); the first 4 KB are kept.
    void readErrors() {
        char buffer[4096];
        ssize_t n;
        while ((n = read(m_errors, buffer, sizeof buffer)) < 0 && errno == EINTR) {
        }
        // End of file closes the pipe, and the -1 left by closeFd takes it out of the later polls.
        if (n == 0)
            closeFd(m_errors);
        else if (n > 0 && m_errorText.size() < sizeof buffer)
            m_errorText.append(buffer, std::min(size_t(n), sizeof buffer - m_errorText.size()));
    }

    // One complete message read: true; false while more is to come, and
    // with closed set when no more comes.
    bool readMessage(bool& closed) {
        // Progress lives in the members, so a message may arrive over several calls. After 4 of
        // the 9 header bytes, the next read asks for the remaining 5.
        for (;;) {
            ssize_t n;
            if (m_headAt < kHeaderBytes) {
                n = read(m_channel, m_head + m_headAt, kHeaderBytes - m_headAt);
            } else {
                const size_t had = m_payload.size();
                // Tested before reading, so a message of length 0 is complete with its header and
                // no read waits for bytes that will not come.
                if (had == m_length)
                    return true;
                // The payload grows by at most 1 MiB at a time and is cut back to what arrived. A
                // message of 2.5 MiB is asked for in steps of at least three reads.
                const size_t want = static_cast<size_t>(std::min<uint64_t>(m_length - had, 1 << 20));
                m_payload.resize(had + want);
                n = read(m_channel, m_payload.data() + had, want);
                m_payload.resize(had + size_t(std::max<ssize_t>(n, 0)));
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return false;  // nothing more for now
            if (n == 0) {
                closed = true;
                return false;
            }
            // The second test also adds n to m_headAt. While the payload is being read the first
            // test fails, so those bytes are not counted as header.
            if (m_headAt < kHeaderBytes && (m_headAt += size_t(n)) == kHeaderBytes) {
                m_kind = m_head[0];
                std::memcpy(&m_length, m_head + 1, 8);
                const uint64_t most = m_kind == kScene ? kMaxSceneBytes : kMaxTextBytes;
                if ((m_kind != kScene && m_kind != kFailure && m_kind != kFetch) || m_length > most) {
                    m_malformed = closed = true;
                    return false;
                }
                m_payload.clear();
                // The reservation stops at 256 MiB, so an announced length does not by itself
                // claim more. A larger scene makes the vector grow as its bytes come in.
                m_payload.reserve(static_cast<size_t>(std::min<uint64_t>(m_length, 256 << 20)));
            }
        }
    }

    // Until the child's answer, its end or the deadline; true on an answer.
    bool talk() {
        for (;;) {
            // Checked here too: a child that writes without end to its error
            // output keeps the poll from ever timing out.
            if (remainingMs() == 0) {
                m_timedOut = true;
                return false;
            }
            // Either reads or writes, not both: while a reply is pending the child is waiting for
            // it and has nothing to say. m_out keeps its header until the whole reply is sent, so
            // it marks a pending reply even when the file is empty.
            pollfd fds[2] = {{m_channel, short(m_out.empty() ? POLLIN : POLLOUT), 0}, {m_errors, POLLIN, 0}};
            const int ready = poll(fds, m_errors >= 0 ? 2 : 1, remainingMs());
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return false;
            if (ready == 0) {
                m_timedOut = true;
                return false;
            }
            if (m_errors >= 0 && fds[1].revents)
                readErrors();
            if (!fds[0].revents)
                continue;
            if (!m_out.empty()) {
                if (!writeSome())
                    return false;
                continue;
            }
            bool closed = false;
            if (readMessage(closed)) {
                // Readies the header for the next message. m_kind and m_payload are left as they
                // are, since answerFetch or Run still needs them.
                m_headAt = 0;
                if (m_kind != kFetch)
                    return true;
                answerFetch();
                continue;
            }
            if (closed)
                return false;
        }
    }

    void answerFetch() {
        const std::string name(m_payload.begin(), m_payload.end());
        std::vector<unsigned char> bytes;
        // A name with a zero byte inside is refused, because c_str would end there and m_serve
        // would be asked for a different, shorter name.
        const bool found = name.find('\0') == std::string::npos && m_serve(name.c_str(), bytes);
        m_out.assign(kHeaderBytes, 0);
        // Takes the size before the bytes are moved into m_outBody on the next line.
        header(m_out.data(), found ? kFile : kNoFile, found ? bytes.size() : 0);
        m_outBody = found ? std::move(bytes) : std::vector<unsigned char>();
        m_outAt = 0;
    }

    bool writeSome() {
        for (;;) {
            // m_outAt runs over header and body as one stretch. With a 9-byte header and a body of
            // 100, a value of 30 means 21 body bytes are sent and 79 remain; at 109 n is 0 and the
            // reply is done.
            const bool inHead = m_outAt < m_out.size();
            const unsigned char* from = inHead ? m_out.data() + m_outAt : m_outBody.data() + (m_outAt - m_out.size());
            const size_t n = inHead ? m_out.size() - m_outAt : m_outBody.size() - (m_outAt - m_out.size());
            if (n == 0) {
                m_out.clear();
                m_outBody.clear();
                return true;
            }
            const ssize_t k = send(m_channel, from, n, MSG_NOSIGNAL);
            if (k < 0 && errno == EINTR)
                continue;
            if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            if (k <= 0)
                return false;
            m_outAt += size_t(k);
        }
    }

    // Reaps the child, ended first when it answered or ran out of time;
    // its wait status, -1 when unknown.
    int end(bool answered) {
        int status = 0;
        pid_t got = 0;
        if (answered || m_timedOut) {
            // After an answer the child has nothing left to do but exit, so it is ended at once
            // and not waited for.
            kill(m_child, SIGKILL);
        } else {
            // It closed its side, so it is ending: its error output ends with
            // it. A child that does not end by the deadline is ended.
            while (m_errors >= 0 && remainingMs() > 0) {
                pollfd fd{m_errors, POLLIN, 0};
                if (poll(&fd, 1, remainingMs()) > 0)
                    readErrors();
            }
            while ((got = waitpid(m_child, &status, WNOHANG)) == 0 && remainingMs() > 0)
                usleep(1000);
            // 0 means the child is still running at the deadline. Once waitpid has returned its
            // pid it must not be signalled, as the number may be given to another process.
            if (got == 0)
                kill(m_child, SIGKILL);
        }
        while (got == 0) {
            got = waitpid(m_child, &status, 0);
            if (got < 0 && errno == EINTR)
                got = 0;
        }
        // What was written just before the end is still in the pipe after the child is gone.
        if (m_errors >= 0)
            readErrors();
        return got == m_child ? status : -1;
    }

    pid_t m_child;
    int m_channel;
    int m_errors;
    // A reference, not a copy: the function passed in has to outlive the session.
    const FetchFile& m_serve;
    Clock::time_point m_deadline;
    unsigned char m_head[kHeaderBytes] = {};
    size_t m_headAt = 0;
    unsigned char m_kind = 0;
    uint64_t m_length = 0;
    std::vector<unsigned char> m_payload;
    std::vector<unsigned char> m_out, m_outBody;
    size_t m_outAt = 0;
    std::string m_errorText;
    bool m_timedOut = false;
    bool m_malformed = false;
};

}  // namespace

std::vector<unsigned char> PackScene(const aiScene& scene) {
    // The first pass finds the exact size and the second fills a buffer of it, so the writer needs
    // no bounds checks. The scene must not change between the two.
    Writer count;
    pack(count, scene);
    std::vector<unsigned char> packed(count.size);
    Writer fill{packed.data()};
    pack(fill, scene);
    return packed;
}

aiScene* UnpackScene(const unsigned char* bytes, size_t size, std::string& why) {
    auto* scene = new aiScene();
    Reader r{bytes, size};
    bool ok = false;
    try {
        ok = unpack(r, *scene);
    } catch (const std::bad_alloc&) {
        r.fail("there is no memory for it");
    }
    if (ok)
        return scene;
    why = std::string("the imported scene cannot be taken: ") + (r.fault ? r.fault : "it is malformed");
    // The scene may be half built here. The readers keep its counts and null entries consistent so
    // that it can be released at any point.
    aiReleaseImport(scene);
    return nullptr;
}

aiScene* ImportInChild(const ImportWork& work, const FetchFile& serve, size_t modelBytes, const Limits& limits,
                       std::string& why) {
    // The child calls into Assimp through stubs that would resolve under a
    // lock another thread may hold at the fork: all of them are bound first.
    if (!BrnLazyBindAll(brnLazyAssimp)) {
        why = "Assimp cannot be loaded";
        return nullptr;
    }
    int channel[2] = {-1, -1}, errors[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        why = std::string("no importer process could be started (") + std::strerror(errno) + ")";
        return nullptr;
    }
    if (pipe2(errors, O_CLOEXEC) != 0) {
        why = std::string("no importer process could be started (") + std::strerror(errno) + ")";
        closeFd(channel[0]);
        closeFd(channel[1]);
        return nullptr;
    }
    // Without a limit given, the budget is 1 GiB plus 16 times the model's size: a 50 MiB file
    // gets 1024 + 800 = 1824 MiB.
    const uint64_t budget = limits.memoryBytes ? limits.memoryBytes : (uint64_t(1) << 30) + 16 * uint64_t(modelBytes);
    const unsigned seconds = std::max(1u, limits.seconds);
    const pid_t child = fork();
    if (child == 0) {
        // Without this the child would hold the caller's end open itself and would not see the
        // socket close if the caller went away.
        close(channel[0]);
        close(errors[0]);
        childMain(channel[1], errors[1], budget, seconds, work);
    }
    // Kept now because the closes below may change errno.
    const int forkError = errno;
    // The caller's copies of the child's ends must go, or reads would not report an end when the
    // child dies and the session would wait until the deadline.
    closeFd(channel[1]);
    closeFd(errors[1]);
    if (child < 0) {
        closeFd(channel[0]);
        closeFd(errors[0]);
        why = std::string("no importer process could be started (") + std::strerror(forkError) + ")";
        return nullptr;
    }
    std::vector<unsigned char> packed;
    {
        // The inner block closes the socket and the pipe before the scene is unpacked. The
        // deadline counts from here, and the time spent serving files counts against it.
        Session session(child, channel[0], errors[0], serve, Clock::now() + std::chrono::seconds(seconds));
        if (!session.Run(packed, why, seconds))
            return nullptr;
    }
    return UnpackScene(packed.data(), packed.size(), why);
}

}  // namespace modelimport
