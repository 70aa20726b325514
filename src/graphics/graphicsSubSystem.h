// The graphics backend interface: the drawing front end talks to one backend
// object (`g_subSys`) and to the four kinds of resources it creates (render
// targets, textures, buffers, shader programs), never to a graphics API.
// Backends: OpenGL (backends/graphicsOGL.h) and Metal (backends/subsystemMetal.h).
#pragma once

#include <functional>
#include <string>

struct TMatrix3;
struct TMatrix4;

// Blend factors; four of them make one blend state. A backend maps every
// value outside 2 ... 11 to the zero factor. The enumerations below are
// int-based because values from game data and scripts may lie outside them.
enum eBlendMode : int {
    eBlendNone = 0,  // as srcAlpha of SetBlendMode: alpha uses the colour factors
    eBlendZero = 1,
    eBlendOne = 2,
    eBlendSrcColor = 3,
    eBlendInvSrcColor = 4,
    eBlendSrcAlpha = 5,
    eBlendInvSrcAlpha = 6,
    eBlendDestAlpha = 7,
    eBlendInvDestAlpha = 8,
    eBlendDestColor = 9,
    eBlendInvDestColor = 10,
    eBlendSrcAlphaSat = 11,
};

// Texture filtering; OpenGL treats every non-zero value as nearest.
enum TInterpolationEnum : int { eInterpolationLinear = 0, eInterpolationNearest = 1 };

// Texture coordinate wrapping; unknown values behave like eAddressClamp.
enum TAddressType : int { eAddressBorder = 0, eAddressClamp = 1, eAddressRepeat = 2 };

// One attribute stream of the bound vertex buffer. Values reach the shader
// unnormalised unless the shader scales them (a byte arrives as 0 ... 255).
struct VertexArray {
    int index;           // attribute location 0 ... 6
    int offset;          // byte offset of the first element
    int stride;          // bytes from one vertex to the next
    int components;      // 1 ... 4
    int componentBytes;  // 1 unsigned bytes, 4 floats
};

// Highest attribute location the backends manage (locations 0 ... 6).
constexpr int kMaxVertexArrays = 7;

class TTexture;

// A render target.
class TFramebuffer {
public:
    virtual ~TFramebuffer() = default;
    virtual bool Created() = 0;
    // 4-sample colour target (RGBA8), with a multisampled depth attachment when
    // depth; earlier GPU objects are released first.
    virtual void CreateMultisampled(bool flag, bool depth, int w, int h) = 0;
    // Colour texture RGBA8 (or four 32-bit unsigned ints per texel when
    // integer), clamped; depthStencil wins over depth.
    virtual void Create(bool nearest, bool depth, bool depthStencil, int w, int h, bool integer) = 0;
    // Becomes the backend's current target with the viewport 0, 0, w, h.
    virtual void Bind() = 0;
    virtual void BindTexture(int slot) = 0;
    virtual void BindDepthTexture(int slot) = 0;
    // While on, the colour texture samples the nearest texel whatever the
    // target was created with; off gives it its own filtering back.
    virtual void SampleNearest(bool) {}
    // Copies the colour into target over this target's size, filtered linearly.
    virtual void ResolveTo(TFramebuffer* target) = 0;
    virtual void GenerateMipmaps() = 0;
    // Both reads read the currently bound target: bind first.
    virtual void Read(unsigned char* dst) = 0;
    virtual void Read(unsigned char* dst, int x, int y, int w, int h) = 0;
    // Hands the colour texture to a new texture object owned by the caller.
    virtual TTexture* DetachTexture() = 0;
};

class TTexture {
public:
    virtual ~TTexture() = default;
    // 3 (RGB) or 4 (RGBA) bytes per pixel, clamped to the edge; a compressed
    // texture gets its storage from its first rectangle Update.
    virtual void Create(TInterpolationEnum min, TInterpolationEnum mag, bool mipmap, bool compressed, int bytesPerPixel,
                        int w, int h) = 0;
    virtual void CreateFloatTexture(int w, int h) = 0;
    virtual void Bind(int slot) = 0;
    virtual void Update(const char* data) = 0;
    virtual void SetAddressHandling(TInterpolationEnum interpolation, TAddressType address, float r, float g, float b,
                                    float a) = 0;
    // For a compressed texture data is the whole level in DXT5 and x, y are ignored.
    virtual void Update(int x, int y, int w, int h, const char* data) = 0;
    virtual void EnableMipmap(TInterpolationEnum interpolation) = 0;
    virtual void GenerateMipmaps() = 0;
    virtual bool IsCreated() = 0;
};

// A vertex or index buffer; the kind is fixed at creation.
class TBuffer {
public:
    virtual ~TBuffer() = default;
    virtual void Update(int bytes, float* data) = 0;
    virtual void Update(int bytes, short* data) = 0;
    virtual void Update(int bytes, unsigned char* data) = 0;
    virtual void Bind() = 0;
};

// A shader program. Uniforms are addressed by name; a texture uniform is named
// after its sampler.
class TShader {
public:
    virtual ~TShader() = default;
    // The built-in container of that name, else the file of that name.
    virtual bool Compile(const char* name) = 0;
    virtual bool CompileFromMemory(const std::string& container, const char* name) = 0;
    // Backends that cannot compile source text keep this: it logs and fails.
    virtual bool CompileFromCode(const char* pixelSource, const char* vertexSource, const char* geometrySource,
                                 const char** varyings);
    virtual void Use() const = 0;
    virtual void BindTextures() = 0;
    virtual bool IsCreated() const = 0;
    virtual void SetInt(int location, int value) const = 0;
    virtual void SetInt(const char* name, int value) const = 0;
    virtual void SetFloat(const char* name, float x) const = 0;
    virtual void SetFloat2(const char* name, float x, float y) const = 0;
    virtual void SetFloat3(const char* name, float x, float y, float z) const = 0;
    virtual void SetFloat4(const char* name, float x, float y, float z, float w) const = 0;
    virtual void SetFloat2(const char* name, const float* values) const = 0;
    virtual void SetFloat3(const char* name, const float* values) const = 0;
    virtual void SetFloat4(const char* name, const float* values) const = 0;
    virtual void SetMat3(const char* name, float* m) const = 0;
    virtual void SetMat3(const char* name, const TMatrix3& m) const = 0;
    virtual void SetMat4(const char* name, float* m) const = 0;
    virtual void SetMat4(const char* name, int count, float* m) const = 0;
    virtual void SetMat4(const char* name, const TMatrix4& m) const = 0;
    // Binds a picture file to the texture uniform.
    virtual void SetTexture(const char* name, const char* path) = 0;
    // Binds the colour texture of a render target to the texture uniform.
    virtual void SetTexture(const char* name, TFramebuffer* target) = 0;
    virtual void SetTextureAddressHandling(const char* name, TAddressType address, float r, float g, float b,
                                           float a) = 0;
    // Location (OpenGL) or byte offset (constant block); -1 when unknown.
    virtual int GetUniform(const char* name) const = 0;
    virtual int GetAttrib(const char* name) const = 0;

    // A script function that takes over drawing sprites with this shader.
    std::string luaDrawCallback;
    // A script function called with the drawn scene object.
    std::string luaCallback;
    // Run right after the shader was made current and prepared for a draw.
    std::function<void()> boundCallback;
};

class TGraphicsSubSystem {
public:
    virtual ~TGraphicsSubSystem() = default;
    virtual TFramebuffer* CreateFramebuffer() = 0;
    virtual TTexture* CreateTexture() = 0;
    virtual TShader* CreateShader() = 0;
    // The flag and the size are hints no backend uses.
    virtual TBuffer* CreateBuffer(bool index, bool dynamic, int size) = 0;
    // Null while the back buffer is bound.
    virtual TFramebuffer* GetCurrentFramebuffer() = 0;
    virtual int GetMaximumTextureSize() = 0;
    virtual std::string GetLastError() = 0;
    virtual bool Init() = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    // Hands the draws issued so far to the driver without waiting for them,
    // so that it works on them while later ones are prepared.
    virtual void Submit() {}
    // One attribute stream for the next triangle draw only.
    virtual void SetupArray(int index, int components, int stride, int offset, int componentBytes) = 0;
    // Locations 0 ... n - 1 on, n ... 6 off; stays in force for later draws.
    virtual void SetupArrays(VertexArray a) = 0;
    virtual void SetupArrays(VertexArray a, VertexArray b) = 0;
    virtual void SetupArrays(VertexArray a, VertexArray b, VertexArray c) = 0;
    virtual void DrawArraysTriangles(int first, int count) = 0;
    virtual void DrawArraysLines(int first, int count) = 0;
    virtual void DrawArraysLineLoop(int first, int count) = 0;
    // 32-bit indices of the bound index buffer, from index first.
    virtual void DrawIndexedTriangles(int first, int count) = 0;
    virtual void DrawIndexedLines(int first, int count) = 0;
    virtual void BindBackbuffer() = 0;
    virtual void ClearTextureSlot(int slot) = 0;
    virtual void SetClearColor(float r, float g, float b, float a) = 0;
    virtual void Clear(bool depth) = 0;
    virtual void SetBlendMode(eBlendMode srcColor, eBlendMode dstColor, eBlendMode srcAlpha, eBlendMode dstAlpha) = 0;
    // RGB bytes, rows bottom up; false when nothing can be read.
    virtual bool CopyScreenshot(int x, int y, int w, int h, void* dst) = 0;
    virtual void Resize(int w, int h, bool fullScreen) = 0;
    virtual void Scissor(int x, int y, int w, int h) = 0;
    virtual void ScissorEnd() = 0;
    virtual void EnableDepthTest(bool on) = 0;
    // Front faces are clockwise.
    virtual void EnableCulling(bool on) = 0;
    virtual void Viewport(int x, int y, int w, int h) = 0;
    // Blending stays on for the whole run on every backend; kept for callers.
    virtual void EnableBlend(bool) {}
    virtual std::string GetAdapterInfo() = 0;

    // Back buffer size in pixels.
    int width = 0;
    int height = 0;
    // Render targets need no vertical flip (Metal).
    bool renderTargetsUpright = false;
    // The 2D projection is multiplied by diag(1, -1, 1, 1).
    bool projectionFlipY = false;
    // The 2D projection moves by half a pixel (wins over projectionFlipY).
    bool projectionHalfPixel = false;
};

// The one backend of the process; owned by the graphics front end.
extern TGraphicsSubSystem* g_subSys;

// Draws the front end holds back so that consecutive ones go out together
// (sprites of one texture and draw state): set by the front end while it
// holds some. Every backend operation that changes state, draws, uploads,
// reads a target or deletes a resource calls FlushHeldDraws first, so that
// whatever reaches the backend, directly or through the front end, meets the
// held draws already drawn, in their order. Main thread only.
extern void (*g_heldDraws)();
inline void FlushHeldDraws() {
    if (void (*flush)() = g_heldDraws) {
        g_heldDraws = nullptr;
        flush();
    }
}
