// The Metal backend: draws through the Metal object model (here the headless
// stand-in in platform/metal). All transient data (vertices, indices, shader
// constants) goes through one 60 MiB ring buffer in 256-byte steps; a render
// pass opens at the first draw after a change of target, and every draw builds
// its pipeline state from the current shader, the blend factors and the
// target's formats. The Metal objects and the draw state are module state
// (namespace brnmetal) shared by the backend, its resources and its shaders.
#pragma once

#include <string>
#include <vector>

#include "base/hashmap.h"
#include "graphics/backends/shaderconstants.h"
#include "graphics/graphicsSubSystem.h"
#include "platform/metal/metalview.h"
#include "platform/metal/mtlpp.h"

class TFramebufferMetal;
class TTextureMetal;
class TBufferMetal;
class TShaderMetal;

class TGraphicsSubSystemMetal : public TGraphicsSubSystem {
public:
    TGraphicsSubSystemMetal();
    // The Metal objects stay for the process; only the module's pointer to
    // this backend (clear colour, window size) is dropped.
    ~TGraphicsSubSystemMetal() override;

    TFramebuffer* CreateFramebuffer() override;
    TTexture* CreateTexture() override;
    TShader* CreateShader() override;
    TBuffer* CreateBuffer(bool index, bool dynamic, int size) override;
    TFramebuffer* GetCurrentFramebuffer() override;
    int GetMaximumTextureSize() override { return 16384; }
    std::string GetLastError() override { return std::string(); }
    bool Init() override;
    void BeginFrame() override;
    void EndFrame() override;
    void SetupArray(int, int, int, int, int) override {}
    void SetupArrays(VertexArray) override {}
    void SetupArrays(VertexArray, VertexArray) override {}
    void SetupArrays(VertexArray, VertexArray, VertexArray) override {}
    void DrawArraysTriangles(int first, int count) override;
    void DrawArraysLines(int first, int count) override;
    void DrawArraysLineLoop(int, int) override {}
    void DrawIndexedTriangles(int first, int count) override;
    void DrawIndexedLines(int, int) override {}
    void BindBackbuffer() override;
    void ClearTextureSlot(int slot) override;
    void SetClearColor(float r, float g, float b, float a) override;
    void Clear(bool depth) override;
    void SetBlendMode(eBlendMode srcColor, eBlendMode dstColor, eBlendMode srcAlpha, eBlendMode dstAlpha) override;
    bool CopyScreenshot(int x, int y, int w, int h, void* dst) override;
    void Resize(int w, int h, bool fullScreen) override;
    void Scissor(int x, int y, int w, int h) override;
    void ScissorEnd() override;
    void EnableDepthTest(bool on) override;
    void EnableCulling(bool on) override;
    void Viewport(int, int, int, int) override {}
    std::string GetAdapterInfo() override;

    // Makes the scene target's colour texture readable within the frame.
    void SyncScreen();
    void SetDrawBuffer(TBuffer*) {}
    void SetIndexBuffer(TBuffer*) {}

    // The window the backend draws into (set by start-up before Init).
    static SDL_Window* window;
    // The clear colour: alpha, red, green, blue.
    unsigned char clearColor[4] = {0, 0, 0, 0};
};

class TFramebufferMetal : public TFramebuffer {
public:
    // Drops the module's references to this target (current, first, slots).
    ~TFramebufferMetal() override;
    bool Created() override { return width != -1; }
    void CreateMultisampled(bool nearest, bool depth, int w, int h) override;
    void Create(bool nearest, bool depth, bool depthStencil, int w, int h, bool integer) override;
    void Bind() override;
    void BindTexture(int slot) override;
    void BindDepthTexture(int slot) override;
    void ResolveTo(TFramebuffer* target) override;
    void GenerateMipmaps() override {}
    void Read(unsigned char*) override {}
    void Read(unsigned char*, int, int, int, int) override {}
    TTexture* DetachTexture() override;

    int width = -1;
    int height = -1;
    mtlpp::Texture colorTexture;
    mtlpp::SamplerState colorSampler;
    mtlpp::Texture depthTexture;
    mtlpp::SamplerState depthSampler;
    bool multisampled = false;
    bool hasDepth = false;
    bool pendingClear = false;

private:
    void createTextures(bool nearest, bool depth, int w, int h, bool multisample);
};

class TTextureMetal : public TTexture {
public:
    // Drops the texture slots that hold this texture.
    ~TTextureMetal() override;
    void Create(TInterpolationEnum filter, TInterpolationEnum, bool, bool, int, int w, int h) override;
    void CreateFloatTexture(int w, int h) override;
    void Bind(int slot) override;
    void Update(const char* data) override;
    void SetAddressHandling(TInterpolationEnum filter, TAddressType address, float, float, float, float) override;
    void Update(int x, int y, int w, int h, const char* data) override;
    void EnableMipmap(TInterpolationEnum) override {}
    void GenerateMipmaps() override {}
    bool IsCreated() override { return static_cast<bool>(texture); }

    int width = 0;
    int height = 0;
    mtlpp::Texture texture;
    mtlpp::SamplerState sampler;
    int linear = 1;
};

class TBufferMetal : public TBuffer {
public:
    TBufferMetal(bool index, bool dynamic, int size);
    ~TBufferMetal() override;
    void Update(int len, float* data) override;
    void Update(int len, short* data) override;
    void Update(int len, unsigned char* data) override;
    void Bind() override;

    bool index;
    int length = 0;
    unsigned char* data = nullptr;
    int offset = -1;  // ring offset in this frame; -1: not uploaded
};

class TShaderMetal : public TShaderConstantBuffer {
public:
    TShaderMetal();
    ~TShaderMetal() override;
    bool Compile(const char* name) override;
    bool CompileFromMemory(const std::string& container, const char* name) override;
    void Use() const override;
    // Both functions exist.
    bool IsCreated() const override { return static_cast<bool>(vertexFunction) && static_cast<bool>(fragmentFunction); }
    // Matrices go in the engine's element order (what the translated source
    // reads as columns), untransposed.
    void SetMat3(const char* name, float* m) const override;
    void SetMat3(const char* name, const TMatrix3& m) const override;
    void SetMat4(const char* name, float* m) const override;
    void SetMat4(const char* name, int count, float* m) const override;
    void SetMat4(const char* name, const TMatrix4& m) const override;
    void PushConstantBuffer() {}

    mtlpp::Function fragmentFunction;
    mtlpp::Function vertexFunction;
    int psOffset = 0;  // ring offsets of the blocks in this frame
    int vsOffset = 0;
};

// Translates one GLSL pair into the Metal container ("QZBIN\n", the "metal"
// pixel section, the "metal" vertex section). The built-in saturation shader
// (kSaturationShaderName) has its pixel stage replaced by the fixed text
// below. False with glslang's log in out.
bool Compile(const std::string& fragmentSource, const std::string& vertexSource, std::string& out,
             const char* name = nullptr);
extern const char* const kSaturationShaderName;
extern const char* const kSaturationFragment;

struct kern {
    short major, minor, patch;
};
void GetKernelVersion(kern* out);
int CompareKernelVersion(short major, short minor, short patch);
int NextBufferOffset(int len, const void* src);
void CheckRenderCommandEncoder();
void PreparePipeline(bool bind);
int toMEnum(eBlendMode mode);

// The module state.
namespace brnmetal {
constexpr int kRingSize = 62914560;
extern mtlpp::Device device;
extern mtlpp::MetalLayer layer;
extern mtlpp::CommandQueue commandQueue;
extern mtlpp::CommandBuffer commandBuffer;
extern mtlpp::Drawable drawable;
extern mtlpp::RenderCommandEncoder renderCommandEncoder;
extern unsigned char* bufferPtr;
extern int bufferOffset;
extern mtlpp::Buffer MainBuffer;
extern std::vector<TShaderMetal*> shaders;
extern HashMap<const void*, TBufferMetal*, PointerHash<>> bufferHash;
extern TTextureMetal* textures[8];
extern TFramebufferMetal* ftextures[8];
extern bool fdtextures[8];
extern const TShaderMetal* currentShader;
extern TFramebufferMetal* currentFramebuffer;
extern TFramebufferMetal* firstFramebuffer;
extern TBufferMetal* vertexBuffer;
extern TBufferMetal* indexBuffer;
extern bool clearTarget;
extern bool cull;
extern bool depthTest;
extern int a_source, a_target, a_alpha_src, a_alpha_dst;
extern bool syncedFrame;
extern kern kernelVersion;  // major 0: not read yet
extern TGraphicsSubSystemMetal* backend;
// Ends and drops an open render encoder.
void EndEncoder();
}  // namespace brnmetal
