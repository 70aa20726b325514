// Loading a 3D model: construction, import, the GPU side of Read, textures,
// the cache's animation handles, and the small path helpers.
#include "media/model.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <assimp/cfileio.h>
#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <rapidjson/document.h>
#include <rapidxml/rapidxml.hpp>

#include "base/lazyLibrary.h"
#include "base/membuffer.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/game.h"
#include "files/composedfileManager.h"
#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/pictures/picture.h"
#include "media/modelAnimation.h"
#include "media/modelAnimator.h"
#include "media/modelCamera.h"
#include "media/modelImport.h"
#include "media/modelShared.h"

namespace {

// The real-time maximum-quality preset without tangents, plus UV transformation.
constexpr unsigned int kImportFlags =
    aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_SplitLargeMeshes |
    aiProcess_LimitBoneWeights | aiProcess_ValidateDataStructure | aiProcess_ImproveCacheLocality |
    aiProcess_RemoveRedundantMaterials | aiProcess_SortByPType | aiProcess_FindDegenerates | aiProcess_FindInvalidData |
    aiProcess_GenUVCoords | aiProcess_TransformUVCoords | aiProcess_FindInstances | aiProcess_OptimizeMeshes;
static_assert(kImportFlags == 4169418u, "import flag word");

// Vertices and faces one mesh may have: keeps the buffer sizes within int.
constexpr unsigned int kMaxMeshVertices = 1u << 24;
constexpr unsigned int kMaxMeshFaces = 1u << 24;

}  // namespace

namespace modelshared {

float g_vVerticesTexcoords[24] = {-1, -1, 0, 1, 0, 0, 1, -1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 1, -1, 1, 0, 1, 0, 1};
uint32_t g_vIndices[6] = {1, 2, 0, 2, 3, 0};
float g_vShadowVerticesTexcoords[24] = {0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1, 0, 1};
float g_vShadowVertices[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

}  // namespace modelshared

using namespace modelshared;

Mesh::~Mesh() {
    delete indexBuffer;
    delete vertexBuffer;
}

ModelTexture::~ModelTexture() {
    delete texture;
    delete picture;
}

wxString Tools::GetFullPath(const wxString& path, const char* name) {
    const size_t slash = path.find_last_of(L'/');
    wxString full = slash == wxString::npos ? wxString() : wxString(path.substr(0, slash + 1));
    full += wxString(name ? name : "");
    return full;
}

wxString Tools::GetListOfPaths(const std::vector<TCharHolder>& paths) {
    wxString list;
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i)
            list += L",";
        list += L"'" + paths[i].GetFullPath() + L"'";
    }
    list.Replace(L"\\", L"\\\\");
    return list;
}

std::vector<float> ToonRamp(int nuances) {
    std::vector<float> ramp(128, 1.0f);
    if (nuances >= 1 && nuances <= 64) {
        const int band = 64 / nuances;
        for (int i = 0; i < nuances; ++i) {
            // A single band is fully lit.
            const float value = nuances == 1 ? 1.0f : static_cast<float>(i) / static_cast<float>(nuances - 1);
            for (int t = i * band; t < i * band + band; ++t)
                ramp[static_cast<size_t>(t)] = value;
        }
    }
    return ramp;
}

MeshVertexResult BuildMeshVertices(const aiScene& scene, const aiMesh& mesh, std::vector<unsigned char>& vertices,
                                   std::vector<uint32_t>& indices) {
    const unsigned int n = mesh.mNumVertices;
    std::vector<std::vector<std::pair<unsigned int, float>>> influences(n);
    for (unsigned int b = 0; b < mesh.mNumBones; ++b) {
        const aiBone* bone = mesh.mBones[b];
        if (!bone || (bone->mNumWeights && !bone->mWeights))
            return MeshVertexResult::invalidBoneWeights;
        for (unsigned int w = 0; w < bone->mNumWeights; ++w) {
            const aiVertexWeight& weight = bone->mWeights[w];
            if (weight.mVertexId >= n || !std::isfinite(weight.mWeight))
                return MeshVertexResult::invalidBoneWeights;
            influences[weight.mVertexId].emplace_back(b, weight.mWeight);
        }
    }
    unsigned char fallback[4] = {127, 127, 127, 255};
    if (mesh.mMaterialIndex < scene.mNumMaterials && scene.mMaterials[mesh.mMaterialIndex]) {
        aiColor4D diffuse(0.5f, 0.5f, 0.5f, 1.0f);
        if (aiGetMaterialColor(scene.mMaterials[mesh.mMaterialIndex], AI_MATKEY_COLOR_DIFFUSE, &diffuse) != AI_SUCCESS)
            diffuse = aiColor4D(0.5f, 0.5f, 0.5f, 1.0f);
        const float rgb[3] = {diffuse.r, diffuse.g, diffuse.b};
        for (int k = 0; k < 3; ++k)
            fallback[k] = static_cast<unsigned char>(std::clamp(rgb[k], 0.0f, 1.0f) * 255.0f);
        fallback[3] = 255;
    }
    vertices.assign(size_t(n) * kModelVertexBytes, 0);
    for (unsigned int i = 0; i < n; ++i) {
        unsigned char* v = &vertices[size_t(i) * kModelVertexBytes];
        float f[18] = {};
        f[0] = mesh.mVertices[i].x;
        f[1] = mesh.mVertices[i].y;
        f[2] = mesh.mVertices[i].z;
        f[3] = 1.0f;
        f[4] = mesh.mNormals[i].x;
        f[5] = mesh.mNormals[i].y;
        f[6] = mesh.mNormals[i].z;
        if (mesh.mTextureCoords[0]) {
            f[8] = mesh.mTextureCoords[0][i].x;
            f[9] = 1.0f - std::fabs(mesh.mTextureCoords[0][i].y);
        }
        if (mesh.mNumBones) {
            const auto& list = influences[i];
            if (list.size() > 4)
                return MeshVertexResult::invalidBoneWeights;
            for (size_t k = 0; k < list.size(); ++k) {
                f[10 + k] = list[k].first < static_cast<unsigned int>(kModelBoneMatrices)
                                ? static_cast<float>(list[k].first)
                                : 0.0f;
                f[14 + k] = list[k].second;
            }
        }
        std::memcpy(v, f, sizeof f);
        unsigned char* colour = v + kModelVertexColour;
        if (mesh.mColors[0]) {
            const aiColor4D& c = mesh.mColors[0][i];
            const float channels[4] = {c.r, c.g, c.b, c.a};
            for (int k = 0; k < 4; ++k)
                colour[k] = static_cast<unsigned char>(std::clamp(channels[k], 0.0f, 1.0f) * 255.0f);
        } else {
            std::memcpy(colour, fallback, 4);
        }
    }
    indices.clear();
    indices.reserve(size_t(mesh.mNumFaces) * 3);
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        for (unsigned int k = 0; k < 3; ++k)
            indices.push_back(face.mIndices[k]);
    }
    return MeshVertexResult::ok;
}

MeshCheck CheckMesh(const aiMesh* mesh) {
    if (!mesh || mesh->mNumFaces == 0 || mesh->mNumVertices == 0)
        return MeshCheck::empty;
    if (!mesh->mVertices)
        return MeshCheck::noVertices;
    if (!mesh->mNormals)
        return MeshCheck::noNormals;
    if (!mesh->mFaces)
        return MeshCheck::noFaces;
    // Counts and face indices come from the file: a face pointing outside
    // its mesh would make the GPU read beyond the vertex buffer.
    if (mesh->mNumVertices > kMaxMeshVertices || mesh->mNumFaces > kMaxMeshFaces)
        return MeshCheck::invalidFaces;
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices < 3 || !face.mIndices)
            return MeshCheck::invalidFaces;
        for (unsigned int k = 0; k < 3; ++k)
            if (face.mIndices[k] >= mesh->mNumVertices)
                return MeshCheck::invalidFaces;
    }
    return MeshCheck::accept;
}

Model::Model() {
    if (!g_subSys)
        return;
    m_shadowQuad = g_subSys->CreateBuffer(false, true, 96);
    m_screenQuad = g_subSys->CreateBuffer(false, false, 96);
    m_quadIndices = g_subSys->CreateBuffer(true, false, 24);
    if (g_subSys->renderTargetsUpright) {
        const float t[4] = {1, 1, 0, 0};
        for (int v = 0; v < 4; ++v)
            g_vVerticesTexcoords[v * 6 + 5] = t[v];
    }
    if (m_screenQuad)
        m_screenQuad->Update(96, g_vVerticesTexcoords);
    if (m_quadIndices)
        m_quadIndices->Update(24, reinterpret_cast<unsigned char*>(g_vIndices));
}

Model::~Model() {
    if (m_scene)
        aiReleaseImport(m_scene);
    if (m_properties)
        aiReleasePropertyStore(m_properties);
    delete m_animator;
    for (ModelAnimation* handle : m_animations) {
        handle->SetModel(nullptr);
        if (handle->DecreaseReferenceCount() <= 0)
            delete handle;
    }
    delete m_shadowQuad;
    delete m_screenQuad;
    delete m_quadIndices;
    delete m_light;
    delete m_camera;
    for (TShader** s :
         {&m_pDiffuseShader, &m_pToonShader, &m_pBlobShadowShader, &m_pProjectionShadowShader, &m_pGeometryOnlyShader,
          &m_pNormalShader, &m_pEdgeDetectionShader, &m_pBlurShader, &m_pHorizontalBlurShader, &m_pVerticalBlurShader,
          &m_pDilationShader, &m_pAmbientOcclusionShader})
        delete *s;
    releasePending();
    delete m_renderedFrame;
    delete m_occlusionPicture;
    delete m_occlusionNoise;
    delete m_toonRamp;
    delete m_mainTarget;
    delete m_multisampledTarget;
    delete m_sceneDepthTarget;
    delete m_filterTarget;
    delete m_normalTarget;
    for (Mesh* m : m_meshes)
        delete m;
    for (ModelTexture* t : m_textures)
        delete t;
    for (ModelTexture* t : m_secondTextures)
        delete t;
}

bool Model::CheckForExtensions() {
    m_loaded = true;
    return true;
}

namespace {

// The deepest nesting below the root, walked without recursion; -1 when a
// node names a mesh the scene lacks or has a missing child.
int sceneNesting(const aiScene& scene) {
    std::vector<std::pair<const aiNode*, int>> open{{scene.mRootNode, 0}};
    int deepest = 0;
    while (!open.empty()) {
        const auto [node, depth] = open.back();
        open.pop_back();
        deepest = std::max(deepest, depth);
        if (depth > Animator::kMaxNodeDepth)
            return depth;
        for (unsigned int i = 0; i < node->mNumMeshes; ++i)
            if (node->mMeshes[i] >= scene.mNumMeshes)
                return -1;
        for (unsigned int i = 0; i < node->mNumChildren; ++i) {
            if (!node->mChildren[i])
                return -1;
            open.emplace_back(node->mChildren[i], depth + 1);
        }
    }
    return deepest;
}

// A game path as the model file names it: "/" for "\\", without "./" steps
// or a "file://" scheme.
wxString gamePath(const char* name) {
    std::string text = name ? name : "";
    if (text.compare(0, 7, "file://") == 0)
        text.erase(0, 7);
    for (char& c : text)
        if (c == '\\')
            c = '/';
    std::string out = !text.empty() && text[0] == '/' ? "/" : "";
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('/', start), text.size());
        const std::string step = text.substr(start, end - start);
        if (!step.empty() && step != ".")
            out += (out.empty() || out == "/" ? "" : "/") + step;
        start = end + 1;
    }
    return wxString(out.c_str());
}

// Assimp opens the model and every file it names (materials, buffers,
// textures of archives) through the game's files, as every other reader of
// game files does: a compiled game's containers first, then the disk. The
// model file itself is served from the bytes already read, the others by
// fetch (in the importing child: asked of the player, which reads them).
struct GameFileSystem {
    aiFileIO io{};
    std::string mainPath;
    const TMemoryFile* mainFile = nullptr;
    const modelimport::FetchFile* fetch = nullptr;
};

struct GameFileHandle {
    aiFile file{};
    std::vector<unsigned char> owned;
    const unsigned char* bytes = nullptr;
    size_t size = 0;
    size_t position = 0;
};

GameFileHandle* handleOf(aiFile* file) { return reinterpret_cast<GameFileHandle*>(file->UserData); }

size_t gameFileRead(aiFile* file, char* buffer, size_t size, size_t count) {
    GameFileHandle* h = handleOf(file);
    if (!size || !count)
        return 0;
    const size_t items = std::min(count, (h->size - h->position) / size);
    std::memcpy(buffer, h->bytes + h->position, items * size);
    h->position += items * size;
    return items;
}

size_t gameFileWrite(aiFile*, const char*, size_t, size_t) { return 0; }
size_t gameFileTell(aiFile* file) { return handleOf(file)->position; }
size_t gameFileSize(aiFile* file) { return handleOf(file)->size; }
void gameFileFlush(aiFile*) {}

aiReturn gameFileSeek(aiFile* file, size_t offset, aiOrigin origin) {
    GameFileHandle* h = handleOf(file);
    size_t base = origin == aiOrigin_SET ? 0 : origin == aiOrigin_CUR ? h->position : h->size;
    if (origin != aiOrigin_SET && origin != aiOrigin_CUR && origin != aiOrigin_END)
        return aiReturn_FAILURE;
    if (offset > h->size - base)
        return aiReturn_FAILURE;
    h->position = base + offset;
    return aiReturn_SUCCESS;
}

aiFile* gameFileOpen(aiFileIO* io, const char* name, const char* mode) {
    auto* system = reinterpret_cast<GameFileSystem*>(io->UserData);
    if (!name || !mode || std::strchr(mode, 'w') || std::strchr(mode, 'a'))
        return nullptr;
    auto handle = std::make_unique<GameFileHandle>();
    if (name == system->mainPath && system->mainFile) {
        handle->bytes = const_cast<TMemoryFile*>(system->mainFile)->GetBuffer();
        handle->size = static_cast<size_t>(system->mainFile->GetSize());
    } else {
        if (!system->fetch || !(*system->fetch)(name, handle->owned))
            return nullptr;
        handle->bytes = handle->owned.data();
        handle->size = handle->owned.size();
    }
    handle->file.ReadProc = gameFileRead;
    handle->file.WriteProc = gameFileWrite;
    handle->file.TellProc = gameFileTell;
    handle->file.FileSizeProc = gameFileSize;
    handle->file.SeekProc = gameFileSeek;
    handle->file.FlushProc = gameFileFlush;
    handle->file.UserData = reinterpret_cast<aiUserData>(handle.get());
    return &handle.release()->file;
}

void gameFileClose(aiFileIO*, aiFile* file) {
    if (file)
        delete handleOf(file);
}

// Assimp's file system for the model at path, whose bytes file holds.
void openOver(GameFileSystem& system, const wxString& path, const TMemoryFile& file,
              const modelimport::FetchFile& fetch) {
    system.io.OpenProc = gameFileOpen;
    system.io.CloseProc = gameFileClose;
    system.io.UserData = reinterpret_cast<aiUserData>(&system);
    system.mainPath = path.mb_str();
    system.mainFile = &file;
    system.fetch = &fetch;
}

// The bytes of a file that the model at modelPath names, read through the
// game's files; logged when they cannot be had. opened, when given, gets
// every file read.
bool readNamedFile(const wxString& modelPath, const char* name, std::vector<unsigned char>& bytes,
                   std::vector<wxString>* opened) {
    const wxString path = gamePath(name);
    TMemoryFile file;
    if (path.empty() || !TComposedFileManager::GetMemoryFile(file, wxFileName(path)) || file.GetSize() < 0 ||
        file.GetSize() > Model::kMaxFileBytes) {
        BRN_LOG(wxLOG_Warning, L"The file \"%s\" that model \"%s\" names cannot be read.", path, modelPath);
        return false;
    }
    const unsigned char* data = file.GetBuffer();
    bytes.assign(data, data + file.GetSize());
    if (opened)
        opened->push_back(path);
    return true;
}

// One path a material: the diffuse texture its material names, beside the
// model as the model's other files; empty for a material without one.
std::vector<TCharHolder> materialTextures(const aiScene& scene, const wxString& modelPath) {
    std::vector<TCharHolder> paths;
    for (unsigned int i = 0; i < scene.mNumMaterials; ++i) {
        const aiMaterial* material = scene.mMaterials[i];
        aiString name;
        if (!material || aiGetMaterialTexture(material, aiTextureType_DIFFUSE, 0, &name) != AI_SUCCESS ||
            !name.length) {
            paths.emplace_back(wxString());
            continue;
        }
        std::string file = gamePath(name.C_Str()).mb_str();
        file.erase(0, file.find_first_not_of('/'));
        paths.emplace_back(Tools::GetFullPath(modelPath, file.c_str()));
    }
    return paths;
}

// ---- bytes Debian's Assimp cannot be trusted with

uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// 3DS: Debian's Assimp reads a 3DS file chunk by chunk and throws on a chunk
// that does not fit in the chunk holding it or in its own header; the
// cameras and lights it made before the throw are never freed. So the chunks
// Assimp descends into are walked here first, and a file it would give up on
// is refused before it sees it. A keyframe track states its key count, and
// Assimp reserves room for that many keys before it reads one (a count of
// 0x7b7b7b7b asks for 50 GB); each key takes at least 10 bytes (frame,
// flags, a float).
enum class Level3ds { top, main, editor, object, mesh, keyframer, node };

// The level a chunk's children are read at, and where they start; false for
// a chunk Assimp reads as a whole or skips.
bool children3ds(Level3ds level, uint16_t id, const unsigned char* bytes, size_t data, size_t stop, Level3ds& inner,
                 size_t& first) {
    first = data;
    switch (level) {
    case Level3ds::top: inner = Level3ds::main; return id == 0x4D4D;
    case Level3ds::main:
        inner = id == 0x3D3D ? Level3ds::editor : Level3ds::keyframer;
        return id == 0x3D3D || id == 0xB000;
    case Level3ds::editor:
        if (id != 0x4000)
            return false;
        inner = Level3ds::object;
        while (first < stop && bytes[first])  // the object's name
            ++first;
        ++first;
        return true;
    case Level3ds::object: inner = Level3ds::mesh; return id == 0x4100;
    case Level3ds::keyframer: inner = Level3ds::node; return id >= 0xB001 && id <= 0xB007;
    default: return false;
    }
}

enum class Broken3ds { no, chunks, keys };

// Walks the chunks from begin to end, which Assimp reads at the level given;
// the camera and light chunks of objects go to `views` (their offsets).
Broken3ds check3ds(const unsigned char* bytes, size_t begin, size_t end, Level3ds level, int depth,
                   std::vector<size_t>& views) {
    constexpr size_t kChunkHeader = 6, kTrackHead = 10, kMinKeyBytes = 10;
    size_t at = begin;
    while (at + kChunkHeader <= end) {
        const uint16_t id = le16(bytes + at);
        const uint32_t declared = le32(bytes + at + 2);
        if (declared < kChunkHeader || declared > end - at)
            return Broken3ds::chunks;
        const size_t data = at + kChunkHeader, stop = at + declared;
        if (level == Level3ds::node && id >= 0xB020 && id <= 0xB024 && data + kTrackHead + 4 <= stop) {
            const uint64_t keys = le32(bytes + data + kTrackHead);
            if (keys * kMinKeyBytes > stop - (data + kTrackHead + 4))
                return Broken3ds::keys;
        }
        if (level == Level3ds::object && (id == 0x4600 || id == 0x4700))
            views.push_back(at);
        Level3ds inner;
        size_t first;
        if (depth < 16 && children3ds(level, id, bytes, data, stop, inner, first) && first <= stop)
            if (const Broken3ds b = check3ds(bytes, first, stop, inner, depth + 1, views); b != Broken3ds::no)
                return b;
        at = stop;
    }
    return Broken3ds::no;
}

// glTF 2: a skin may leave out its inverse bind matrices (they are then the
// identity), but Assimp reads them through a null accessor.
bool gltfSkinsHaveBindMatrices(const rapidjson::Document& document) {
    const auto skins = document.FindMember("skins");
    if (skins == document.MemberEnd() || !skins->value.IsArray())
        return true;
    for (const auto& skin : skins->value.GetArray()) {
        if (!skin.IsObject())
            continue;
        const auto matrices = skin.FindMember("inverseBindMatrices");
        if (matrices == skin.MemberEnd() || !matrices->value.IsUint())
            return false;
    }
    return true;
}

// glTF: a buffer or image may hold its file in its "uri" as base64 text.
// Assimp makes room for the decoded bytes, then throws on a character past
// ASCII and loses that room; other characters it decodes as zero bits.
bool gltfBase64IsAscii(const rapidjson::Document& document) {
    for (const char* list : {"buffers", "images"}) {
        const auto found = document.FindMember(list);
        if (found == document.MemberEnd())
            continue;
        auto check = [](const rapidjson::Value& entry) {
            if (!entry.IsObject())
                return true;
            const auto uri = entry.FindMember("uri");
            if (uri == entry.MemberEnd() || !uri->value.IsString())
                return true;
            const std::string_view text(uri->value.GetString(), uri->value.GetStringLength());
            const size_t comma = text.find(',');
            if (text.substr(0, 5) != "data:" || comma == std::string_view::npos ||
                text.substr(0, comma).find(";base64") == std::string_view::npos)
                return true;
            return std::all_of(text.begin() + static_cast<long>(comma), text.end(),
                               [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        };
        // glTF 2 lists them; glTF 1 names them.
        if (found->value.IsArray()) {
            for (const auto& entry : found->value.GetArray())
                if (!check(entry))
                    return false;
        } else if (found->value.IsObject()) {
            for (const auto& entry : found->value.GetObject())
                if (!check(entry.value))
                    return false;
        }
    }
    return true;
}

// glTF 2: Assimp copies the items of an accessor it reads out of the
// accessor's buffer view without looking whether they lie inside the view
// and the view's buffer. It reads the accessors that meshes, skins and
// animations name.
bool gltfAccessorsFitTheirViews(const rapidjson::Document& document) {
    using Value = rapidjson::Value;
    auto member = [](const Value& object, const char* name) -> const Value* {
        if (!object.IsObject())
            return nullptr;
        const auto found = object.FindMember(name);
        return found != object.MemberEnd() ? &found->value : nullptr;
    };
    auto size = [&](const Value& object, const char* name, uint64_t otherwise) -> uint64_t {
        const Value* found = member(object, name);
        return found && found->IsUint64() ? found->GetUint64() : otherwise;
    };
    auto list = [&](const Value& object, const char* name) -> const Value* {
        const Value* found = member(object, name);
        return found && found->IsArray() ? found : nullptr;
    };
    const Value* buffers = list(document, "buffers");
    const Value* views = list(document, "bufferViews");
    const Value* accessors = list(document, "accessors");
    if (!views || !accessors)
        return true;
    std::vector<uint64_t> read;
    auto name = [&](const Value* index) {
        if (index && index->IsUint64())
            read.push_back(index->GetUint64());
    };
    auto nameAll = [&](const Value* attributes) {
        if (attributes && attributes->IsObject())
            for (const auto& attribute : attributes->GetObject())
                name(&attribute.value);
    };
    if (const Value* meshes = list(document, "meshes"))
        for (const auto& mesh : meshes->GetArray())
            if (const Value* primitives = list(mesh, "primitives"))
                for (const auto& primitive : primitives->GetArray()) {
                    nameAll(member(primitive, "attributes"));
                    name(member(primitive, "indices"));
                    if (const Value* targets = list(primitive, "targets"))
                        for (const auto& target : targets->GetArray())
                            nameAll(&target);
                }
    if (const Value* skins = list(document, "skins"))
        for (const auto& skin : skins->GetArray())
            name(member(skin, "inverseBindMatrices"));
    if (const Value* animations = list(document, "animations"))
        for (const auto& animation : animations->GetArray())
            if (const Value* samplers = list(animation, "samplers"))
                for (const auto& sampler : samplers->GetArray()) {
                    name(member(sampler, "input"));
                    name(member(sampler, "output"));
                }
    for (uint64_t index : read) {
        if (index >= accessors->Size())
            continue;
        const Value& accessor = (*accessors)[index];
        const uint64_t viewIndex = size(accessor, "bufferView", UINT64_MAX), count = size(accessor, "count", 0);
        if (viewIndex >= views->Size() || !(*views)[viewIndex].IsObject() || count == 0)
            continue;
        const Value& view = (*views)[viewIndex];
        uint64_t component = 0;
        switch (size(accessor, "componentType", 0)) {
        case 5120:
        case 5121: component = 1; break;
        case 5122:
        case 5123: component = 2; break;
        case 5125:
        case 5126: component = 4; break;
        default: break;
        }
        const Value* type = member(accessor, "type");
        const std::string_view kind = type && type->IsString()
                                          ? std::string_view(type->GetString(), type->GetStringLength())
                                          : std::string_view();
        const uint64_t components = kind == "SCALAR" ? 1
                                    : kind == "VEC2" ? 2
                                    : kind == "VEC3" ? 3
                                    : kind == "VEC4" ? 4
                                    : kind == "MAT2" ? 4
                                    : kind == "MAT3" ? 9
                                    : kind == "MAT4" ? 16
                                                     : 0;
        const uint64_t element = component * components;
        if (!element)
            continue;
        const uint64_t stride = std::max(size(view, "byteStride", 0), element);
        uint64_t end = 0, inBuffer = 0;
        if (__builtin_mul_overflow(stride, count - 1, &end) ||
            __builtin_add_overflow(end, size(accessor, "byteOffset", 0), &end) ||
            __builtin_add_overflow(end, element, &end) || end > size(view, "byteLength", 0) ||
            __builtin_add_overflow(end, size(view, "byteOffset", 0), &inBuffer))
            return false;
        const uint64_t buffer = size(view, "buffer", UINT64_MAX);
        if (buffers && buffer < buffers->Size() && inBuffer > size((*buffers)[buffer], "byteLength", UINT64_MAX))
            return false;
    }
    return true;
}

// Why Assimp must not see this glTF document, or nullptr.
const wchar_t* gltfProblem(const char* json, size_t size) {
    rapidjson::Document document;
    document
        .Parse<rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag | rapidjson::kParseNanAndInfFlag>(
            json, size);
    if (document.HasParseError() || !document.IsObject())
        return nullptr;  // not JSON Assimp could read either
    if (!gltfSkinsHaveBindMatrices(document))
        return L"a skin has no inverse bind matrices";
    if (!gltfBase64IsAscii(document))
        return L"an embedded file's base64 text holds a character past ASCII";
    if (!gltfAccessorsFitTheirViews(document))
        return L"an accessor or buffer view reaches past the data that holds it";
    return nullptr;
}

bool is3ds(const unsigned char* bytes, size_t size) {
    return size >= 6 && (le16(bytes) == 0x4D4D || le16(bytes) == 0x3DC2 || le16(bytes) == 0xC23D);
}

bool startsWithNoCase(const unsigned char* bytes, size_t size, const char* word) {
    const size_t n = std::strlen(word);
    if (size < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(bytes[i]) != word[i])
            return false;
    return true;
}

// Assimp takes a file for PLY when it starts with the word, whatever its name.
bool isPly(const unsigned char* bytes, size_t size) { return startsWithNoCase(bytes, size, "ply"); }

// Assimp reads a PLY header line by line until a line that is "end_header"
// (after blanks, before blanks or the line's end), and on past the end of
// the file for ever when there is none.
bool plyHeaderEnds(const unsigned char* bytes, size_t size) {
    static constexpr char kEnd[] = "end_header";
    constexpr size_t kLength = sizeof kEnd - 1;
    size_t at = 0;
    while (at < size) {
        while (at < size && (bytes[at] == ' ' || bytes[at] == '\t'))
            ++at;
        if (size - at >= kLength && std::memcmp(bytes + at, kEnd, kLength) == 0 &&
            (size - at == kLength || std::strchr(" \t\r\n", bytes[at + kLength])))
            return true;
        while (at < size && bytes[at] != '\n' && bytes[at] != '\r')
            ++at;
        ++at;
    }
    return false;
}

// A Collada document's root element comes after the XML declaration and
// whatever comments precede it.
bool isCollada(const unsigned char* bytes, size_t size) {
    static constexpr char kRoot[] = "<collada";
    const unsigned char* end = bytes + std::min<size_t>(size, 64 * 1024);
    return std::search(bytes, end, kRoot, kRoot + sizeof kRoot - 1,
                       [](unsigned char a, char b) { return std::tolower(a) == b; }) != end;
}

// Collada: Assimp reads the indices of a <p> element number after number
// until the text ends, and stands still on a character that is neither a
// digit, a sign nor a blank, filling memory with zeros until it runs out.
// The text up to the element's first child or end is what it reads.
bool colladaIndicesAreNumbers(const unsigned char* bytes, size_t size) {
    static constexpr char kOpen[] = "<p";
    const unsigned char* end = bytes + size;
    for (const unsigned char* at = bytes; (at = std::search(at, end, kOpen, kOpen + sizeof kOpen - 1)) != end; ++at) {
        const unsigned char* text = at + 2;
        if (text == end || !std::strchr(" \t\r\n>", *text) || !*text)
            continue;
        while (text != end && *text != '>')
            ++text;
        if (text == end || text[-1] == '/')
            continue;  // <p/>
        for (++text; text != end && *text != '<'; ++text)
            if (!std::isdigit(*text) && (!*text || !std::strchr("+- \t\r\n\f", *text)))
                return false;
    }
    return true;
}

// Collada, where Debian's Assimp reads past what the file holds: a skin
// states its weights for each vertex of the mesh it skins, and Assimp reads
// them for every position of that mesh, past the end of the skin's list
// (into null) when it states fewer. An accessor states how many items of
// its array it reads, and Assimp stops the process on an assertion when one
// lies beyond the array. Null, or why Assimp must not see the document.
const wchar_t* colladaProblem(const unsigned char* bytes, size_t size) {
    using Node = rapidxml::xml_node<char>;
    std::vector<char> text(bytes, bytes + size);
    text.push_back('\0');
    rapidxml::xml_document<char> document;
    try {
        document.parse<0>(text.data());
    } catch (const rapidxml::parse_error&) {
        return nullptr;  // Assimp's own parser decides
    }
    auto named = [](const Node* node, std::string_view name) {
        return node && std::string_view(node->name(), node->name_size()) == name;
    };
    std::unordered_map<std::string_view, const Node*> byId;
    std::vector<const Node*> skins, accessors;
    std::vector<const Node*> open{&document};
    while (!open.empty()) {
        const Node* node = open.back();
        open.pop_back();
        if (const auto* id = node->first_attribute("id"))
            byId.emplace(std::string_view(id->value(), id->value_size()), node);
        if (named(node, "skin"))
            skins.push_back(node);
        else if (named(node, "accessor"))
            accessors.push_back(node);
        for (const Node* child = node->first_node(); child; child = child->next_sibling())
            if (child->type() == rapidxml::node_element)
                open.push_back(child);
    }
    auto referenced = [&](const Node* node, const char* attribute) -> const Node* {
        const auto* reference = node ? node->first_attribute(attribute) : nullptr;
        if (!reference || reference->value_size() < 1 || reference->value()[0] != '#')
            return nullptr;
        const auto found = byId.find(std::string_view(reference->value() + 1, reference->value_size() - 1));
        return found != byId.end() ? found->second : nullptr;
    };
    auto number = [](const Node* node, const char* name, long long otherwise) -> long long {
        const auto* attribute = node ? node->first_attribute(name) : nullptr;
        return attribute ? std::strtoll(attribute->value(), nullptr, 10) : otherwise;
    };
    for (const Node* skin : skins) {
        const Node* geometry = referenced(skin, "source");
        const Node* mesh = named(geometry, "geometry") ? geometry->first_node("mesh") : nullptr;
        const Node* vertices = mesh ? mesh->first_node("vertices") : nullptr;
        const Node* positions = nullptr;
        for (const Node* input = vertices ? vertices->first_node("input") : nullptr; input && !positions;
             input = input->next_sibling("input"))
            if (const auto* semantic = input->first_attribute("semantic");
                semantic && std::string_view(semantic->value(), semantic->value_size()) == "POSITION")
                positions = referenced(input, "source");
        const Node* common = named(positions, "source") ? positions->first_node("technique_common") : nullptr;
        const long long stated = number(common ? common->first_node("accessor") : nullptr, "count", -1);
        const long long weighted = number(skin->first_node("vertex_weights"), "count", -1);
        if (stated >= 0 && weighted >= 0 && weighted < stated)
            return L"a skin weights fewer vertices than its mesh has";
    }
    for (const Node* accessor : accessors) {
        const long long items = number(accessor, "count", 0), stride = number(accessor, "stride", 1),
                        offset = number(accessor, "offset", 0),
                        held = number(referenced(accessor, "source"), "count", -1);
        if (held < 0 || items <= 0 || stride <= 0 || offset < 0)
            continue;
        // An item spans its stride, and more where its parameters are more
        // (a parameter of a matrix type spans the matrix).
        long long params = 0;
        for (const Node* param = accessor->first_node("param"); param; param = param->next_sibling("param"))
            ++params;
        long long end = 0;
        if (__builtin_mul_overflow(stride, items - 1, &end) || __builtin_add_overflow(end, offset, &end) ||
            __builtin_add_overflow(end, std::max(params, stride), &end) || end > held)
            return L"an accessor reads past the end of its array";
    }
    return nullptr;
}

bool isDirectX(const unsigned char* bytes, size_t size) { return size >= 4 && std::memcmp(bytes, "xof ", 4) == 0; }

// The JSON document of a glTF file, binary or text, and its size; null for
// a file that is neither.
const char* gltfJson(const unsigned char* bytes, size_t size, size_t& jsonSize) {
    if (size >= 20 && std::memcmp(bytes, "glTF", 4) == 0 && le32(bytes + 16) == 0x4E4F534A) {
        jsonSize = std::min<size_t>(le32(bytes + 12), size - 20);
        return reinterpret_cast<const char*>(bytes + 20);
    }
    size_t start = size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
    while (start < size && std::strchr(" \t\r\n", bytes[start]) && bytes[start])
        ++start;
    if (start >= size || bytes[start] != '{')
        return nullptr;
    jsonSize = size - start;
    return reinterpret_cast<const char*>(bytes + start);
}

// The model whose bytes the file system serves, imported. Assimp picks the
// reader by the file's name, and by its contents where no reader takes the
// name.
const aiScene* importModel(GameFileSystem& system, unsigned flags, const aiPropertyStore* properties) {
    return aiImportFileExWithProperties(system.mainPath.c_str(), flags, &system.io, properties);
}

// Debian's Assimp stops the process on an assertion when it triangulates a
// mesh that holds a face without corners and no face with more than three.
// Its PLY and DirectX readers make such a face of a face list that states no
// corners or that the file leaves out; its validation step looks at the
// faces only after that. Files of these formats are read once without
// processing first and refused when a mesh has such a face.
bool mayHaveFacesWithoutCorners(const unsigned char* bytes, size_t size) {
    return isPly(bytes, size) || isDirectX(bytes, size);
}

bool hasFaceWithoutCorners(const aiScene& scene) {
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh* mesh = scene.mMeshes[m];
        if (!mesh || !mesh->mFaces)
            continue;
        for (unsigned int f = 0; f < mesh->mNumFaces; ++f)
            if (mesh->mFaces[f].mNumIndices == 0)
                return true;
    }
    return false;
}

// Why Assimp must not see these bytes, or nullptr. Formats are told by their
// contents, as Assimp falls back to them whatever the file is called.
// Bytes it may see are made ready for it: a 3DS file's cameras and lights
// become chunks it skips, since Assimp loses them whenever it gives up on a
// file later on, and the player views and lights a model by its outfit's
// settings, never by the file's.
const wchar_t* prepareModelBytes(unsigned char* bytes, size_t size) {
    if (is3ds(bytes, size)) {
        std::vector<size_t> views;
        switch (check3ds(bytes, 0, size, Level3ds::top, 0, views)) {
        case Broken3ds::no: break;
        case Broken3ds::chunks: return L"a chunk does not fit in the chunk that holds it";
        case Broken3ds::keys: return L"an animation track holds more keys than the file has bytes";
        }
        constexpr uint16_t kSkipped = 0xFFFF;
        for (size_t at : views) {
            bytes[at] = kSkipped & 0xFF;
            bytes[at + 1] = kSkipped >> 8;
        }
    }
    if (isPly(bytes, size) && !plyHeaderEnds(bytes, size))
        return L"the header has no end_header line";
    if (isCollada(bytes, size) && !colladaIndicesAreNumbers(bytes, size))
        return L"the indices of a primitive hold something other than numbers";
    if (isCollada(bytes, size))
        if (const wchar_t* why = colladaProblem(bytes, size))
            return why;
    size_t jsonSize = 0;
    const char* json = gltfJson(bytes, size, jsonSize);
    return json ? gltfProblem(json, jsonSize) : nullptr;
}

// The model at path, whose prepared bytes file holds, imported with the
// flags in a child process (see media/modelImport.h); the other files it
// names are read here. With cornerCheck the file is read without processing
// first and refused when a mesh has a face without corners; with
// nestingCheck a broken or too deep node tree is refused. Null with why
// (UTF-8) when there is no scene.
aiScene* importIsolated(const wxString& path, const TMemoryFile& file, unsigned flags,
                        const aiPropertyStore* properties, bool cornerCheck, bool nestingCheck,
                        std::vector<wxString>* opened, std::string& why) {
    const modelimport::FetchFile serve = [&](const char* name, std::vector<unsigned char>& bytes) {
        return readNamedFile(path, name, bytes, opened);
    };
    const modelimport::ImportWork work = [&](const modelimport::FetchFile& fetch,
                                             std::string& refusal) -> const aiScene* {
        GameFileSystem system;
        openOver(system, path, file, fetch);
        if (cornerCheck) {
            const aiScene* read = importModel(system, 0, properties);
            if (!read) {
                refusal = aiGetErrorString();
                return nullptr;
            }
            const bool cornerless = hasFaceWithoutCorners(*read);
            aiReleaseImport(read);
            if (cornerless) {
                refusal = "a face has no corners";
                return nullptr;
            }
        }
        const aiScene* scene = importModel(system, flags, properties);
        if (!scene) {
            refusal = aiGetErrorString();
            return nullptr;
        }
        const int nesting = nestingCheck ? (scene->mRootNode ? sceneNesting(*scene) : -1) : 0;
        if (nesting < 0 || nesting > Animator::kMaxNodeDepth) {
            refusal = nesting < 0 ? "the node tree is broken" : "the nodes are nested too deeply";
            return nullptr;
        }
        return scene;
    };
    return modelimport::ImportInChild(work, serve, static_cast<size_t>(file.GetSize()), modelimport::Limits(), why);
}

}  // namespace

bool Model::Load(const wxString& path, const TBrnObjRef& outfit) {
    m_loaded = true;
    m_refused = false;
    if (graphics && graphics->CheckLastError(true))
        return false;
    m_path = path;
    m_outfit = outfit;
    if (!BrnLazyLoad(brnLazyAssimp))
        return false;
    if (!m_renderedFrame)
        m_renderedFrame = new TPictureIO();
    if (m_properties)
        aiReleasePropertyStore(m_properties);
    m_properties = aiCreatePropertyStore();
    aiSetImportPropertyInteger(m_properties, "IMPORT_TER_MAKE_UVS", 1);
    aiSetImportPropertyFloat(m_properties, "PP_GSN_MAX_SMOOTHING_ANGLE", 80.0f);
    aiSetImportPropertyInteger(m_properties, "PP_SBP_REMOVE", aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    aiSetImportPropertyInteger(m_properties, "GLOB_MEASURE_TIME", 1);
    TMemoryFile file;
    if (!TComposedFileManager::GetMemoryFile(file, wxFileName(path)))
        return false;
    if (file.GetSize() > kMaxFileBytes || file.GetSize() <= 0) {
        BRN_LOG(wxLOG_Warning, L"Error loading model \"%s\" \"%s\".", path,
                file.GetSize() <= 0 ? L"the file is empty" : L"the file is larger than the player accepts");
        m_refused = true;
        return false;
    }
    if (const wchar_t* why = prepareModelBytes(file.GetBuffer(), static_cast<size_t>(file.GetSize()))) {
        BRN_LOG(wxLOG_Warning, L"Error loading model \"%s\" \"%s\".", path, why);
        m_refused = true;
        return false;
    }
    std::string why;
    const aiScene* scene = importIsolated(
        path, file, kImportFlags, m_properties,
        mayHaveFacesWithoutCorners(file.GetBuffer(), static_cast<size_t>(file.GetSize())), true, nullptr, why);
    if (!scene) {
        BRN_LOG(wxLOG_Warning, L"Error loading model \"%s\" \"%s\".", path, wxString(why.c_str()));
        m_refused = true;
        return false;
    }
    const int nesting = scene->mRootNode ? sceneNesting(*scene) : -1;
    if (nesting < 0 || nesting > Animator::kMaxNodeDepth) {
        BRN_LOG(wxLOG_Warning, L"Error loading model \"%s\" \"%s\".", path,
                nesting < 0 ? L"the node tree is broken" : L"the nodes are nested too deeply");
        aiReleaseImport(scene);
        m_refused = true;
        return false;
    }
    if (m_scene)
        aiReleaseImport(m_scene);
    m_scene = scene;
    if (graphics && graphics->CheckLastError(true)) {
        BRN_LOG(wxLOG_Warning, L"Error retrieving OpenGL procs for model \"%s\".", path);
        return false;
    }
    return true;
}

void Model::GetBoundingBox(const aiNode* node, aiVector3t<float>* min, aiVector3t<float>* max) {
    if (!node || !m_scene)
        return;
    // Iterative: the depth was bounded at load, but a walk needs no stack either way.
    std::vector<const aiNode*> open{node};
    while (!open.empty()) {
        const aiNode* n = open.back();
        open.pop_back();
        for (unsigned int i = 0; i < n->mNumMeshes; ++i) {
            if (n->mMeshes[i] >= m_scene->mNumMeshes)
                continue;
            const aiMesh* mesh = m_scene->mMeshes[n->mMeshes[i]];
            if (!mesh || !mesh->mVertices)
                continue;
            for (unsigned int v = 0; v < mesh->mNumVertices; ++v) {
                const aiVector3D& p = mesh->mVertices[v];
                min->x = std::min(min->x, p.x);
                min->y = std::min(min->y, p.y);
                min->z = std::min(min->z, p.z);
                max->x = std::max(max->x, p.x);
                max->y = std::max(max->y, p.y);
                max->z = std::max(max->z, p.z);
            }
        }
        for (unsigned int i = 0; i < n->mNumChildren; ++i)
            if (n->mChildren[i])
                open.push_back(n->mChildren[i]);
    }
}

bool Model::SetupMainRenderingBuffer() {
    if (!m_loaded)
        return true;
    delete m_multisampledTarget;
    m_multisampledTarget = g_subSys ? g_subSys->CreateFramebuffer() : nullptr;
    if (m_multisampledTarget)
        m_multisampledTarget->CreateMultisampled(true, true, kModelTargetSize, kModelTargetSize);
    if (!m_multisampledTarget || (graphics && graphics->CheckLastError(true))) {
        BRN_LOG(wxLOG_Warning, L"Error setting up rendering targets for model \"%s\".", m_path);
        return false;
    }
    return true;
}

bool Model::Read() {
    if (m_read)
        return true;
    if (!m_loaded)
        return false;
    if (!m_scene) {
        BRN_LOG(wxLOG_Info, L"Error reading model \"%s\".", m_path);
        return false;
    }
    m_mipmaps = true;
    bool nearest = false;
    if (TBrennac* db = m_outfit.GetBrennac())
        nearest = db->GetGame().GetBool(TTGame::GameNearestNeighborInterpolation);
    delete m_mainTarget;
    m_mainTarget = g_subSys ? g_subSys->CreateFramebuffer() : nullptr;
    if (m_mainTarget) {
        m_mainTarget->Create(nearest, false, false, kModelTargetSize, kModelTargetSize, false);
        // The model matrix turns y over: the target's first row is the model's top.
        m_renderedFrame->CreateFromFramebuffer(m_mainTarget, kModelTargetSize, kModelTargetSize, true);
    }
    if (!m_mainTarget || (graphics && graphics->CheckLastError(true))) {
        BRN_LOG(wxLOG_Warning, L"Error setting up the main rendering buffer for model \"%s\".", m_path);
        return false;
    }
    aiVector3D min(1e10f, 1e10f, 1e10f), max(-1e10f, -1e10f, -1e10f);
    GetBoundingBox(m_scene->mRootNode, &min, &max);
    m_boundsMin[0] = min.x;
    m_boundsMin[1] = min.y;
    m_boundsMin[2] = min.z;
    m_boundsMax[0] = max.x;
    m_boundsMax[1] = max.y;
    m_boundsMax[2] = max.z;

    m_meshCount = static_cast<int32_t>(m_scene->mNumMeshes);
    m_meshOfSceneMesh.assign(m_scene->mNumMeshes, -1);
    std::vector<unsigned char> vertices;
    std::vector<uint32_t> indices;
    for (unsigned int m = 0; m < m_scene->mNumMeshes; ++m) {
        const aiMesh* mesh = m_scene->mMeshes[m];
        const MeshCheck check = CheckMesh(mesh);
        const wchar_t* skipped =
            check == MeshCheck::noVertices  ? L"Mesh %i of model \"%s\" has no vertices and is not loaded."
            : check == MeshCheck::noNormals ? L"Mesh %i of model \"%s\" has no normals and is not loaded."
            : check == MeshCheck::noFaces   ? L"Mesh %i of model \"%s\" has no polygon faces and is not loaded."
                                            : nullptr;
        if (skipped)
            BRN_LOG(wxLOG_Warning, skipped, int(m), m_path);
        if (check == MeshCheck::invalidFaces) {
            BRN_LOG(wxLOG_Warning, L"Model \"%s\" has invalid faces and is not loaded.", m_path);
            return false;
        }
        if (check != MeshCheck::accept)
            continue;
        if (BuildMeshVertices(*m_scene, *mesh, vertices, indices) != MeshVertexResult::ok) {
            BRN_LOG(wxLOG_Warning, L"Model \"%s\" has invalid bone weights and is not loaded.", m_path);
            return false;
        }
        auto* record = new Mesh();
        record->materialIndex = mesh->mMaterialIndex;
        record->faceCount = static_cast<int32_t>(mesh->mNumFaces);
        record->vertexCount = static_cast<int32_t>(mesh->mNumVertices);
        record->boneCount = static_cast<int32_t>(mesh->mNumBones);
        record->positions.resize(size_t(mesh->mNumVertices) * 4);
        for (int k = 0; k < 3; ++k) {
            record->boundsMin[k] = 1e30f;
            record->boundsMax[k] = -1e30f;
        }
        for (unsigned int v = 0; v < mesh->mNumVertices; ++v) {
            const float p[3] = {mesh->mVertices[v].x, mesh->mVertices[v].y, mesh->mVertices[v].z};
            for (int k = 0; k < 3; ++k) {
                record->boundsMin[k] = std::min(record->boundsMin[k], p[k]);
                record->boundsMax[k] = std::max(record->boundsMax[k], p[k]);
            }
            record->positions[v * 4] = mesh->mVertices[v].x;
            record->positions[v * 4 + 1] = mesh->mVertices[v].y;
            record->positions[v * 4 + 2] = mesh->mVertices[v].z;
            record->positions[v * 4 + 3] = 1.0f;
        }
        record->indexBuffer = g_subSys->CreateBuffer(true, false, static_cast<int>(indices.size() * 4));
        record->vertexBuffer = g_subSys->CreateBuffer(false, false, static_cast<int>(vertices.size()));
        if (record->indexBuffer)
            record->indexBuffer->Update(static_cast<int>(indices.size() * 4),
                                        reinterpret_cast<unsigned char*>(indices.data()));
        if (record->vertexBuffer)
            record->vertexBuffer->Update(static_cast<int>(vertices.size()), reinterpret_cast<float*>(vertices.data()));
        m_meshOfSceneMesh[m] = static_cast<int>(m_meshes.size());
        m_meshes.push_back(record);
    }
    std::vector<unsigned char>().swap(vertices);
    std::vector<uint32_t>().swap(indices);
    if (m_scene->mNumAnimations > 0 && !m_animator)
        m_animator = new Animator(m_scene, 0);
    if (!SetupMainRenderingBuffer())
        return false;
    GenerateTextures();
    if (!makeShader(m_pDiffuseShader, "3d_diffuse.bin", "m_pDiffuseShader"))
        return false;
    m_read = true;
    BRN_LOG(wxLOG_Info, L"Model \"%s\" loaded successfully.", m_path);
    Update(0);
    return true;
}

void Model::GenerateTextures() {
    if (!m_loaded || !m_scene || !g_subSys)
        return;
    if (m_texturePaths.size() > m_scene->mNumMaterials) {
        BRN_LOG(wxLOG_Warning, L"The number of textures in the PKF file and the model file \"%s\" differ.", m_path);
        return;
    }
    // keepSlots: a texture that cannot be had leaves an empty entry, so that
    // the entries stay at the indices of the materials.
    auto loadList = [this](const std::vector<TCharHolder>& paths, std::vector<ModelTexture*>& out, bool keepPicture,
                           bool keepSlots) {
        for (const TCharHolder& path : paths) {
            if (keepSlots && path.GetFullPath().empty()) {
                out.push_back(new ModelTexture());
                continue;
            }
            auto* picture = new TPictureIO();
            if (!picture->LoadPicture(wxFileName(path.GetFullPath()), TPictureIO::eLoadPixelsOnly) ||
                !picture->GetMemoryData() || (picture->GetBytesPerPixel() != 3 && picture->GetBytesPerPixel() != 4)) {
                BRN_LOG(wxLOG_Warning, L"The texture file \"%s\" of model \"%s\" was not found.", path.GetFullPath(),
                        m_path);
                delete picture;
                if (keepSlots)
                    out.push_back(new ModelTexture());
                continue;
            }
            const int w = picture->GetBmpWidth(), h = picture->GetBmpHeight(), bytes = picture->GetBytesPerPixel();
            TTexture* texture = g_subSys->CreateTexture();
            texture->Create(eInterpolationLinear, eInterpolationLinear, m_mipmaps, false, bytes, w, h);
            // Rows may be padded: the texture takes them packed.
            std::vector<char> packed(size_t(w) * h * bytes);
            for (int y = 0; y < h; ++y)
                std::memcpy(&packed[size_t(y) * w * bytes], picture->GetLine(y), size_t(w) * bytes);
            texture->Update(packed.data());
            if (m_mipmaps) {
                texture->EnableMipmap(eInterpolationLinear);
                texture->GenerateMipmaps();
            }
            auto* record = new ModelTexture();
            record->texture = texture;
            if (keepPicture) {
                record->picture = picture;
            } else {
                delete picture;
                record->picture = new TPictureIO();
            }
            out.push_back(record);
        }
    };
    // An outfit that lists no textures wears the ones its model's materials name.
    if (m_texturePaths.empty()) {
        loadList(materialTexturePaths(), m_textures, true, true);
        return;
    }
    loadList(m_texturePaths, m_textures, true, false);
    loadList(m_secondTexturePaths, m_secondTextures, false, false);
}

std::vector<TCharHolder> Model::materialTexturePaths() const {
    return m_scene ? materialTextures(*m_scene, m_path) : std::vector<TCharHolder>();
}

std::vector<TCharHolder> Model::GetTexturePaths() {
    m_texturePaths.clear();
    m_secondTexturePaths.clear();
    if (!m_scene)
        return {};
    for (unsigned int i = 0; i < m_scene->mNumMaterials; ++i) {
        const aiMaterial* material = m_scene->mMaterials[i];
        aiString name;
        if (!material || aiGetMaterialTexture(material, aiTextureType_DIFFUSE, 0, &name) != AI_SUCCESS)
            name = aiString();
        m_texturePaths.emplace_back(Tools::GetFullPath(m_path, name.C_Str()));
        aiString normals;
        if (material && aiGetMaterialTexture(material, aiTextureType_NORMALS, 0, &normals) == AI_SUCCESS)
            m_secondTexturePaths.emplace_back(Tools::GetFullPath(m_path, normals.C_Str()));
    }
    return m_texturePaths;
}

std::vector<wxString> Model::GetAnimationNames() const {
    std::vector<wxString> names;
    if (!m_scene)
        return names;
    for (unsigned int i = 0; i < m_scene->mNumAnimations; ++i)
        names.emplace_back(m_scene->mAnimations[i] ? wxString(m_scene->mAnimations[i]->mName.C_Str()) : wxString());
    return names;
}

ModelAnimation* Model::GetModelAnimation(int index) {
    for (ModelAnimation* handle : m_animations)
        if (handle->GetAnimationIndex() == index) {
            handle->IncreaseReferenceCount();
            ++m_referenceCount;
            return handle;
        }
    auto* handle = new ModelAnimation(this);
    if (m_scene && index >= 0 && static_cast<unsigned int>(index) < m_scene->mNumAnimations &&
        m_scene->mAnimations[index]) {
        const aiAnimation* a = m_scene->mAnimations[index];
        handle->SetAnimationIndex(index);
        handle->SetAnimationName(wxString(a->mName.C_Str()));
        handle->SetDurationInTicks(a->mDuration);
        handle->SetNativeTicksPerSecond(a->mTicksPerSecond);
        handle->SetTextureIndex(m_mainTarget);
    } else {
        handle->SetAnimationIndex(-1);
        handle->SetAnimationName(wxString());
        handle->SetDurationInTicks(0.0);
        handle->SetTextureIndex(nullptr);
    }
    handle->SetRenderedSprite(m_renderedFrame);
    handle->SetModelPath(m_path);
    m_animations.push_back(handle);
    handle->IncreaseReferenceCount();
    ++m_referenceCount;
    return handle;
}

int Model::DeleteModelAnimation(ModelAnimation* handle) {
    const auto it = std::find(m_animations.begin(), m_animations.end(), handle);
    if (it == m_animations.end())
        return m_referenceCount;
    if (handle->DecreaseReferenceCount() <= 0) {
        m_animations.erase(it);
        delete handle;
    }
    return --m_referenceCount;
}

void Model::SetAnimation(int index) {
    if (index == m_currentAnimationIndex)
        return;
    m_currentAnimationIndex = index;
    if (m_scene && index < static_cast<int>(m_scene->mNumAnimations) && m_animator)
        m_animator->SetAnimationIndex(index);
}

std::vector<wxString> ModelFilesNamed(const wxString& path) {
    std::vector<wxString> named;
    const wxString ext = wxFileName(path).GetExt();
    if (ext.empty() || !BrnLazyLoad(brnLazyAssimp) ||
        !aiIsExtensionSupported(("." + std::string(ext.mb_str())).c_str()))
        return named;
    TMemoryFile file;
    if (!TComposedFileManager::GetMemoryFile(file, wxFileName(path)) || file.GetSize() <= 0 ||
        file.GetSize() > Model::kMaxFileBytes ||
        prepareModelBytes(file.GetBuffer(), static_cast<size_t>(file.GetSize())))
        return named;
    // Reading is enough: no post-processing.
    std::string why;
    const aiScene* scene = importIsolated(path, file, 0, nullptr, false, false, &named, why);
    if (!scene)
        return named;
    for (const TCharHolder& texture : materialTextures(*scene, path))
        if (!texture.GetFullPath().empty())
            named.push_back(texture.GetFullPath());
    aiReleaseImport(scene);
    return named;
}
