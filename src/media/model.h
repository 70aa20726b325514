// A 3D model of an outfit: the file imported through Assimp (Load, CPU only),
// turned into GPU buffers, targets, textures and shaders (Read), refreshed
// from the outfit's fields and drawn with its node animation into a
// 1024 x 1024 target whose picture is the character's sprite (Update, Draw).
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include <glm/mat4x4.hpp>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"
#include "data/charholder.h"

struct aiScene;
struct aiNode;
struct aiMesh;
struct aiPropertyStore;
template <typename T>
class aiVector3t;
class TBuffer;
class TFramebuffer;
class TPictureIO;
class TShader;
class TTexture;
class Animator;
class Camera;
class Light;
class ModelAnimation;

struct Mesh {
    std::vector<float> positions;  // x, y, z, 1 per vertex (rest pose, for the rectangle)
    uint32_t materialIndex = 0;
    int32_t faceCount = 0;
    int32_t vertexCount = 0;
    int32_t boneCount = 0;
    TBuffer* indexBuffer = nullptr;
    TBuffer* vertexBuffer = nullptr;
    int32_t textureIndex = -1;
    bool hasSecondTexture = false;
    float boundsMin[3] = {0, 0, 0}, boundsMax[3] = {0, 0, 0};  // of the rest positions
    ~Mesh();
};

struct ModelTexture {
    TPictureIO* picture = nullptr;
    TTexture* texture = nullptr;
    ~ModelTexture();
};

namespace Tools {
// The directory of path (up to its last slash) followed by name (UTF-8).
wxString GetFullPath(const wxString& path, const char* name);
// 'a','b': every entry's full path quoted, backslashes doubled.
wxString GetListOfPaths(const std::vector<TCharHolder>& paths);
}  // namespace Tools

// The bytes of one vertex of the mesh buffers and the offsets of its parts.
constexpr int kModelVertexBytes = 72;
constexpr int kModelVertexColour = 28;
constexpr int kModelVertexTexCoord = 32;
constexpr int kModelVertexBones = 40;
constexpr int kModelVertexWeights = 56;
// Bone matrices the shaders take per mesh.
constexpr int kModelBoneMatrices = 60;
// Side of every model target.
constexpr int kModelTargetSize = 1024;

enum class MeshVertexResult { ok, invalidBoneWeights };

// What Read does with a mesh of the file: takes it, leaves it out silently
// (nothing to draw) or with a warning, or refuses the model (face indices
// outside the vertices, counts beyond what a buffer holds).
enum class MeshCheck { accept, empty, noVertices, noNormals, noFaces, invalidFaces };
MeshCheck CheckMesh(const aiMesh* mesh);

// The interleaved vertices (kModelVertexBytes each) and the face indices of
// one mesh. The mesh must have positions, normals and faces.
MeshVertexResult BuildMeshVertices(const aiScene& scene, const aiMesh& mesh, std::vector<unsigned char>& vertices,
                                   std::vector<uint32_t>& indices);
// The on-screen rectangle of a rendered model inside the frame that shows
// its whole target: rel is (minimum x, maximum y, maximum x, minimum y) as
// fractions of the target, ox the model origin's x fraction; 25 pixels of
// margin around, the frame's own extent where the model would not fit.
wxRect ModelRectInFrame(const wxRect& frame, const float rel[4], float ox);
// The toon ramp: 128 values, k bands of 64 / k texels from 0 up to 1, then 1.
std::vector<float> ToonRamp(int nuances);

class Model {
public:
    Model();
    ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    bool Load(const wxString& path, const TBrnObjRef& outfit);
    bool Read();
    bool IsRead() const { return m_read; }
    bool IsLoaded() const { return m_loaded; }
    // Load refused the file for what it holds (and said why).
    bool IsRefused() const { return m_refused; }
    bool CheckForExtensions();
    void GetBoundingBox(const aiNode* node, aiVector3t<float>* min, aiVector3t<float>* max);
    bool SetupMainRenderingBuffer();
    void GenerateTextures();
    void SetTexturePaths(const std::vector<TCharHolder>& paths) { m_texturePaths = paths; }
    std::vector<TCharHolder> GetTexturePaths();
    std::vector<wxString> GetAnimationNames() const;

    // ---- drawing
    void Update(int direction);
    void Draw(long timeMs, double ticksPerSecond, int* outTick);
    void RenderNode(const aiNode* node);
    void DrawMesh(unsigned int meshIndex, int pass);
    void ApplyFilter(TShader* shader, TTexture* texture);
    void ApplyFilter(TShader* shader, TFramebuffer* source);
    void ApplyFilterDepth(TShader* shader, TFramebuffer* source);
    void SetupToonShading(int nuances);
    void SetupAmbientOcclusion();
    void CalculateRelativeRect();
    wxRect GetCurrentRect(const wxRect& frame);
    wxPoint GetAnimationCenter() const;
    float GetScaleFactor() const;
    void SetScale(float scale) { m_scale = scale < 0.0f ? 1.0f : scale; }
    void SetContourWidth(int width);
    void SetAmbientOcclusionVisibility(int value);

    // ---- animations and the cache's counting
    ModelAnimation* GetModelAnimation(int index);
    int DeleteModelAnimation(ModelAnimation* handle);
    int IncreaseReferenceCount() { return ++m_referenceCount; }
    int DecreaseReferenceCount() { return --m_referenceCount; }
    int GetReferenceCount() const { return m_referenceCount; }
    void SetAnimation(int index);
    bool IsRunning(int index) const { return index == m_currentAnimationIndex; }
    bool IsTransparent(const wxPoint&, const wxRect&) const { return !m_loaded; }

    // ---- state the tests and the cache read
    const aiScene* GetScene() const { return m_scene; }
    const wxString& GetPath() const { return m_path; }
    TPictureIO* GetRenderedFrame() const { return m_renderedFrame; }
    TFramebuffer* GetMainTarget() const { return m_mainTarget; }
    const std::vector<Mesh*>& GetMeshes() const { return m_meshes; }
    const std::vector<ModelTexture*>& GetTextures() const { return m_textures; }
    Animator* GetAnimator() const { return m_animator; }
    Camera* GetCamera() const { return m_camera; }
    Light* GetLight() const { return m_light; }
    const glm::mat4& GetModelMatrix() const { return m_modelMatrix; }
    float GetScale() const { return m_scale; }
    float GetRotation() const { return m_rotation; }
    float GetShadowHalfSize() const { return m_shadowHalfSize; }
    int GetShadowMode() const { return m_shadowMode; }
    float GetShadowVisibility() const { return m_shadowVisibility; }
    bool GetToon() const { return m_toon; }
    bool GetOutline() const { return m_outline; }
    int GetContourPasses() const { return m_contourPasses; }
    float GetEdgeThreshold() const { return m_edgeThreshold; }
    bool GetOcclusion() const { return m_occlusion; }
    float GetOcclusionStrength() const { return m_occlusionStrength; }
    const float* GetRelativeRect() const { return m_relativeRect; }
    void SetRelativeRect(float minX, float maxY, float maxX, float minY);
    const float* GetBoundsMin() const { return m_boundsMin; }
    const float* GetBoundsMax() const { return m_boundsMax; }
    // Which optional resources exist now (shaders by their file stem).
    bool HasShader(const char* stem) const;
    bool HasSceneDepthTarget() const { return m_sceneDepthTarget; }
    bool HasFilterTarget() const { return m_filterTarget; }
    bool HasNormalTarget() const { return m_normalTarget; }
    bool HasOcclusionNoise() const { return m_occlusionNoise; }
    // Passes the last Draw rendered (mesh passes per mesh and filter passes).
    int GetLastPassCount() const { return m_lastPasses; }

    // The largest model file the player imports.
    static constexpr long kMaxFileBytes = 256L << 20;

private:
    // One path a material: the diffuse texture its material names; empty
    // for a material without one.
    std::vector<TCharHolder> materialTexturePaths() const;
    // Loaded and read; a loaded model not yet read says so for the operation.
    bool readyFor(const wchar_t* operation) const;
    bool makeShader(TShader*& slot, const char* file, const char* name);
    void releaseShader(TShader*& slot);
    void setupCameraAndLight();
    glm::mat4 projection() const;
    glm::mat4 view() const;
    void bindMeshInputs(TShader* shader);
    void releaseAfterFrame(TFramebuffer*& slot);
    void releasePending();
    void widenFilterArea(const Mesh& mesh, const glm::mat4& mvp, const float* bones, size_t boneCount);

    bool m_loaded = false;
    bool m_read = false;
    bool m_refused = false;
    int32_t m_referenceCount = 0;
    TFramebuffer* m_mainTarget = nullptr;
    TFramebuffer* m_multisampledTarget = nullptr;
    TFramebuffer* m_sceneDepthTarget = nullptr;
    TFramebuffer* m_filterTarget = nullptr;
    TFramebuffer* m_normalTarget = nullptr;
    TPictureIO* m_renderedFrame = nullptr;
    TPictureIO* m_occlusionPicture = nullptr;
    TTexture* m_occlusionNoise = nullptr;
    TTexture* m_toonRamp = nullptr;
    std::vector<TCharHolder> m_texturePaths;
    std::vector<ModelTexture*> m_textures;
    std::vector<TCharHolder> m_secondTexturePaths;
    std::vector<ModelTexture*> m_secondTextures;
    bool m_mipmaps = true;
    TShader* m_pDiffuseShader = nullptr;
    TShader* m_pToonShader = nullptr;
    TShader* m_pBlobShadowShader = nullptr;
    TShader* m_pProjectionShadowShader = nullptr;
    TShader* m_pGeometryOnlyShader = nullptr;
    TShader* m_pNormalShader = nullptr;
    TShader* m_pEdgeDetectionShader = nullptr;
    TShader* m_pBlurShader = nullptr;
    TShader* m_pHorizontalBlurShader = nullptr;
    TShader* m_pVerticalBlurShader = nullptr;
    TShader* m_pDilationShader = nullptr;
    TShader* m_pAmbientOcclusionShader = nullptr;
    TBuffer* m_shadowQuad = nullptr;
    TBuffer* m_screenQuad = nullptr;
    TBuffer* m_quadIndices = nullptr;
    Light* m_light = nullptr;
    Camera* m_camera = nullptr;
    int32_t m_currentAnimationIndex = 0;
    Animator* m_animator = nullptr;
    std::vector<ModelAnimation*> m_animations;
    const aiScene* m_scene = nullptr;
    aiPropertyStore* m_properties = nullptr;
    float m_boundsMin[3] = {0, 0, 0};
    float m_boundsMax[3] = {0, 0, 0};
    TBrnObjRef m_outfit;
    wxString m_path;
    float m_scale = 1.0f;
    float m_rotation = 0.0f;
    glm::mat4 m_modelMatrix{1.0f};
    int32_t m_meshCount = 0;
    std::vector<Mesh*> m_meshes;
    std::vector<int> m_meshOfSceneMesh;  // accepted mesh of every file mesh, -1 when left out
    float m_shadowHalfSize = 0.0f;
    float m_relativeRect[4] = {1, 0, 0, 1};
    int32_t m_shadowMode = 0;
    float m_shadowVisibility = 0.0f;
    bool m_toon = false;
    int32_t m_toonNuances = 0;
    bool m_outline = false;
    float m_contourColour[4] = {0, 0, 0, 1};
    int32_t m_contourPasses = 5;
    float m_edgeThreshold = 0.0f;
    bool m_occlusion = false;
    float m_occlusionStrength = 0.0f;
    // Drawing state of one frame.
    TShader* m_mainShader = nullptr;
    std::vector<TShader*> m_pendingShaders;
    std::vector<TFramebuffer*> m_pendingTargets;
    int m_lastPasses = 0;
    // Target pixels (x0, y0, x1, y1, bottom row 0) the meshes of the frame
    // cover; the full-screen filters leave everything outside unchanged, so
    // they run on this area only. Empty: x0 > x1.
    int m_filterArea[4] = {0, 0, -1, -1};
    bool m_filterAreaKnown = false;
};

// The game paths of the files a model file names: the files its importer
// opens besides it (materials, buffers) and its materials' textures. Empty
// for a file that is no model.
std::vector<wxString> ModelFilesNamed(const wxString& path);
