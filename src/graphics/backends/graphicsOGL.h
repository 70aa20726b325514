// The OpenGL 2.0 backend (with the framebuffer-object, multisample, blit,
// separate-blend and transform-feedback entry points, found through libepoxy).
// Every texture bind, buffer bind and program switch goes through
// process-wide binding caches, so repeated binds never reach the driver.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "base/hashmap.h"
#include "graphics/graphicsSubSystem.h"
#include "graphics/shaders/shadertextures.h"

struct SDL_Window;

// Binding caches (main thread only).
extern int gl_active_texture;             // unit last selected, as an offset from GL_TEXTURE0
extern unsigned gl_current_texture;       // texture last bound while unit 0 was active
extern unsigned gl_current_buffer;        // GL_ARRAY_BUFFER
extern unsigned gl_current_index_buffer;  // GL_ELEMENT_ARRAY_BUFFER

// Binds a 2D texture on unit through the caches.
void glBindTextureCached(int unit, unsigned texture);

class TGraphicsSubSystemGL : public TGraphicsSubSystem {
public:
    TGraphicsSubSystemGL();

    TFramebuffer* CreateFramebuffer() override;
    TTexture* CreateTexture() override;
    TShader* CreateShader() override;
    TBuffer* CreateBuffer(bool index, bool dynamic, int size) override;
    TFramebuffer* GetCurrentFramebuffer() override { return boundFramebuffer; }
    int GetMaximumTextureSize() override;
    std::string GetLastError() override { return std::string(); }
    bool Init() override;
    void BeginFrame() override {}
    void EndFrame() override;
    void Submit() override;
    void SetupArray(int index, int components, int stride, int offset, int componentBytes) override;
    void SetupArrays(VertexArray a) override;
    void SetupArrays(VertexArray a, VertexArray b) override;
    void SetupArrays(VertexArray a, VertexArray b, VertexArray c) override;
    void DrawArraysTriangles(int first, int count) override;
    void DrawArraysLines(int first, int count) override;
    void DrawArraysLineLoop(int first, int count) override;
    void DrawIndexedTriangles(int first, int count) override;
    void DrawIndexedLines(int first, int count) override;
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
    void Viewport(int x, int y, int w, int h) override;
    std::string GetAdapterInfo() override;

    virtual void SetDrawBuffer(TBuffer* buffer);
    virtual void SetIndexBuffer(TBuffer* buffer);
    virtual void DrawArraysTriangleFan(int first, int count);

    // The window EndFrame presents; set by whoever made the window.
    void SetWindow(SDL_Window* window) { m_window = window; }

    struct PendingArray {
        VertexArray array{};
        bool enabled = false;
    };
    TFramebuffer* boundFramebuffer = nullptr;
    bool blendOff = false;  // blending is disabled for a one-zero blend (Init enables it)
    bool arraysPending = false;
    unsigned enabledArrays = 0;  // bit i: attribute array i enabled
    PendingArray pendingArrays[kMaxVertexArrays];

private:
    void enableArrays(unsigned wanted);
    void setupArrays(const VertexArray* arrays, int n);
    void applyPending();
    void clearPending();

    SDL_Window* m_window = nullptr;
};

// The GL enum of a blend factor; values outside 2 ... 11 give GL_ZERO.
unsigned toGLEnum(eBlendMode mode);

class TBufferGL : public TBuffer {
public:
    explicit TBufferGL(bool index);
    ~TBufferGL() override;
    void Update(int bytes, float* data) override { upload(bytes, data); }
    void Update(int bytes, short* data) override { upload(bytes, data); }
    void Update(int bytes, unsigned char* data) override { upload(bytes, data); }
    void Bind() override;

    bool isIndex;
    unsigned name = 0;

private:
    void upload(int bytes, const void* data);
};

class TTextureGL : public TTexture {
public:
    TTextureGL() = default;
    ~TTextureGL() override;
    void Create(TInterpolationEnum min, TInterpolationEnum mag, bool mipmap, bool compressed, int bytesPerPixel, int w,
                int h) override;
    void CreateFloatTexture(int w, int h) override;
    void Bind(int slot) override;
    void Update(const char* data) override;
    void SetAddressHandling(TInterpolationEnum interpolation, TAddressType address, float r, float g, float b,
                            float a) override;
    void Update(int x, int y, int w, int h, const char* data) override;
    void EnableMipmap(TInterpolationEnum interpolation) override;
    void GenerateMipmaps() override;
    bool IsCreated() override { return name != kNone; }

    static constexpr unsigned kNone = ~0u;
    int width = 0, height = 0;
    unsigned name = kNone;
    int bytesPerPixel = 4;
    bool isFloat = false;
    bool isCompressed = false;
};

class TFramebufferGL : public TFramebuffer {
public:
    explicit TFramebufferGL(TGraphicsSubSystemGL* backend) : m_backend(backend) {}
    ~TFramebufferGL() override;
    bool Created() override { return fbo != kNone; }
    void CreateMultisampled(bool flag, bool depth, int w, int h) override;
    void Create(bool nearest, bool depth, bool depthStencil, int w, int h, bool integer) override;
    void Bind() override;
    void BindTexture(int slot) override;
    void BindDepthTexture(int slot) override;
    void SampleNearest(bool on) override;
    void ResolveTo(TFramebuffer* target) override;
    void GenerateMipmaps() override;
    void Read(unsigned char* dst) override;
    void Read(unsigned char* dst, int x, int y, int w, int h) override;
    TTexture* DetachTexture() override;

    static constexpr unsigned kNone = ~0u;
    int width = 0, height = 0;
    unsigned fbo = kNone, colorTexture = kNone, depthTexture = kNone, depthStencilTexture = kNone;
    bool isInteger = false;

private:
    void release();
    TGraphicsSubSystemGL* m_backend;
    bool m_nearest = false;         // as created
    bool m_sampledNearest = false;  // the texture's filters now
};

class GLShader : public TShader {
public:
    GLShader() = default;
    ~GLShader() override;
    bool Compile(const char* name) override;
    bool CompileFromMemory(const std::string& container, const char* name) override;
    bool CompileFromCode(const char* pixelSource, const char* vertexSource, const char* geometrySource,
                         const char** varyings) override;
    void Use() const override;
    void BindTextures() override;
    bool IsCreated() const override { return program != kNone; }
    void SetInt(int location, int value) const override;
    void SetInt(const char* name, int value) const override;
    void SetFloat(const char* name, float x) const override;
    void SetFloat2(const char* name, float x, float y) const override;
    void SetFloat3(const char* name, float x, float y, float z) const override;
    void SetFloat4(const char* name, float x, float y, float z, float w) const override;
    void SetFloat2(const char* name, const float* values) const override;
    void SetFloat3(const char* name, const float* values) const override;
    void SetFloat4(const char* name, const float* values) const override;
    void SetMat3(const char* name, float* m) const override;
    void SetMat3(const char* name, const TMatrix3& m) const override;
    void SetMat4(const char* name, float* m) const override;
    void SetMat4(const char* name, int count, float* m) const override;
    void SetMat4(const char* name, const TMatrix4& m) const override;
    void SetTexture(const char* name, const char* path) override;
    void SetTexture(const char* name, TFramebuffer* target) override;
    void SetTextureAddressHandling(const char* name, TAddressType address, float r, float g, float b, float a) override;
    // Looked up once per name; a missing name logs one Info line.
    int GetUniform(const char* name) const override;
    int GetAttrib(const char* name) const override;

    static constexpr unsigned kNone = ~0u;
    // The program last made current (kNone: none).
    static unsigned current;

    unsigned program = kNone, fragmentShader = kNone, vertexShader = kNone, geometryShader = kNone;
    mutable StringHashMap<std::string, int> uniformCache{512};
    mutable StringHashMap<std::string, int> attribCache{32};
    TShaderTextureList shaderTextures;               // (location, picture)
    std::map<int, TextureHandling> addressHandling;  // by location

private:
    void releaseObjects();
    // Vertex inputs of the container in its order: bound to locations 0, 1, ...
    // before linking, so that the front end's SetupArrays (which enables
    // locations 0 ... n - 1) meets them.
    std::vector<std::string> m_inputOrder;
};

// Mesa unloads its DRI driver with the last context while blocks its globals
// point to stay allocated; the leak checker would then report them as lost,
// with no library to name. Called with a context current, this keeps the
// driver mapped for the rest of the process, so they stay reachable. Only
// sanitizer builds and tests want it.
void brnKeepGLDriverLoaded();

// The folder where linked shader programs are kept between runs, so that a
// later start loads them instead of compiling (empty: nothing is kept). Each
// file names the driver and the sources it was made from; one that does not
// match or does not load is made again. Set by the player at start-up.
void brnSetProgramCacheDir(const std::string& utf8Dir);
