/*
 * Resources created by the backend hold a plain pointer back to it and report to its Record, so
 * the single list `calls` keeps the order of events across textures, buffers, framebuffers and
 * shaders. Join turns an operation and its arguments into a line, and an id from one shared
 * counter tells which resource the line is about. Record flushes the held draws before it appends,
 * and the draw calls pass through Draw, which also counts them. Plain queries such as GetUniform
 * or IsCreated add no line and flush nothing. The backend must outlive its textures, because their
 * destructor still writes to it.
 */
#pragma once
// A graphics backend for unit tests: draws nothing and records every call as
// one line of text ("DrawIndexedTriangles 0 6"), resources included, so tests
// of the drawing front end can check what reached the backend. Textures keep
// their last uploaded bytes; buffers keep their content.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphicsSubSystem.h"
#include "graphics/mathtypes.h"

namespace brntest {

// The resource classes need only a pointer here. Their members that call Record are defined below
// RecordingBackend, where the type is complete, and are marked inline because the header may be
// included in several source files.
class RecordingBackend;

// Ends the overload set for an operation without arguments: the text comes back unchanged, with no
// trailing space.
inline std::string Join(const std::string& op) { return op; }
// Appends one argument and passes the longer text on as the operation of the next round, so
// Join("Scissor", 1, 2) goes through "Scissor 1" to "Scissor 1 2".
template <class T, class... Rest>
std::string Join(const std::string& op, const T& first, const Rest&... rest) {
    std::string s = op + " ";
    // Names are appended as text, everything else through std::to_string, which prints floats with
    // six decimals: 0.5f becomes "0.500000". Expected lines in tests have to be written that way.
    // The test is made at compile time, since std::to_string has no overload for strings.
    if constexpr (std::is_convertible_v<T, std::string>)
        s += std::string(first);
    else
        s += std::to_string(first);
    if constexpr (sizeof...(rest) > 0)
        return Join(s, rest...);
    else
        return s;
}

// A texture that keeps its size, format and bytes in public fields, so a test can inspect the
// result of an upload as well as the line it left.
class RecordingTexture : public TTexture {
public:
    explicit RecordingTexture(RecordingBackend* b, int id) : backend(b), id(id) {}
    ~RecordingTexture() override;
    void Create(TInterpolationEnum min, TInterpolationEnum mag, bool mipmap, bool compressed, int bpp, int w,
                int h) override;
    void CreateFloatTexture(int w, int h) override;
    void Bind(int slot) override;
    void Update(const char* data) override;
    void SetAddressHandling(TInterpolationEnum i, TAddressType a, float r, float g, float b, float al) override;
    void Update(int x, int y, int w, int h, const char* data) override;
    void EnableMipmap(TInterpolationEnum i) override;
    void GenerateMipmaps() override;
    bool IsCreated() override { return created; }

    // Not owned; the destructor uses it too.
    RecordingBackend* backend;
    int id;
    bool created = false;
    int width = 0, height = 0, bytesPerPixel = 0;
    TInterpolationEnum interpolation = eInterpolationLinear;
    TAddressType address = eAddressClamp;
    // Rows from y = 0 on, without padding, bytesPerPixel bytes for each pixel. Empty after Create
    // until the first Update gives it its full size.
    std::vector<unsigned char> pixels;
};

// Stores raw bytes whatever the element type: the three Update overloads all end in store, so a
// test has to read `content` back as the type that was uploaded.
class RecordingBuffer : public TBuffer {
public:
    RecordingBuffer(RecordingBackend* b, bool index, int id) : backend(b), isIndex(index), id(id) {}
    void Update(int bytes, float* data) override { store(bytes, data); }
    void Update(int bytes, short* data) override { store(bytes, data); }
    void Update(int bytes, unsigned char* data) override { store(bytes, data); }
    void Bind() override;

    RecordingBackend* backend;
    bool isIndex;
    int id;
    std::vector<unsigned char> content;

private:
    void store(int bytes, const void* data);
};

// Knows its size but holds no picture: both forms of Read hand out zeros, and a detached texture
// starts without bytes.
class RecordingFramebuffer : public TFramebuffer {
public:
    RecordingFramebuffer(RecordingBackend* b, int id) : backend(b), id(id) {}
    bool Created() override { return created; }
    void CreateMultisampled(bool, bool depth, int w, int h) override;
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

    RecordingBackend* backend;
    int id;
    bool created = false;
    int width = 0, height = 0;
};

// Uniforms are recorded with their values; every name is known.
class RecordingShader : public TShader {
public:
    // The setters are const as the interface asks; they can still record because they change the
    // backend behind the pointer and not the shader.
    RecordingShader(RecordingBackend* b, int id) : backend(b), id(id) {}
    bool Compile(const char* name) override;
    bool CompileFromMemory(const std::string& container, const char* name) override;
    void Use() const override;
    void BindTextures() override;
    bool IsCreated() const override { return created; }
    void SetInt(int location, int value) const override;
    void SetInt(const char* name, int value) const override;
    void SetFloat(const char* name, float x) const override;
    void SetFloat2(const char* name, float x, float y) const override;
    void SetFloat3(const char* name, float x, float y, float z) const override;
    void SetFloat4(const char* name, float x, float y, float z, float w) const override;
    // The pointer forms unpack their values and call the scalar forms, so both ways of setting a
    // uniform leave the same line and a test need not know which one was used.
    void SetFloat2(const char* name, const float* v) const override { SetFloat2(name, v[0], v[1]); }
    void SetFloat3(const char* name, const float* v) const override { SetFloat3(name, v[0], v[1], v[2]); }
    void SetFloat4(const char* name, const float* v) const override { SetFloat4(name, v[0], v[1], v[2], v[3]); }
    void SetMat3(const char* name, float* m) const override;
    // The cast only fits the float* overload, which reads the values and does not write to them.
    void SetMat3(const char* name, const TMatrix3& m) const override { SetMat3(name, const_cast<float*>(m.m)); }
    void SetMat4(const char* name, float* m) const override;
    void SetMat4(const char* name, int count, float* m) const override;
    void SetMat4(const char* name, const TMatrix4& m) const override { SetMat4(name, const_cast<float*>(m.m)); }
    void SetTexture(const char* name, const char* path) override;
    void SetTexture(const char* name, TFramebuffer* target) override;
    void SetTextureAddressHandling(const char* name, TAddressType a, float r, float g, float b, float al) override;
    int GetUniform(const char* name) const override;
    int GetAttrib(const char* name) const override;

    RecordingBackend* backend;
    int id;
    bool created = false;
    std::string name;
};

// Hands out the recording resources and owns the shared state: the list of calls, the counters and
// the current framebuffer. It keeps no list of the resources it creates. The fields are public, so
// a test can set what the backend reports, such as initResult or maxTextureSize, and empty `calls`
// between two steps.
class RecordingBackend : public TGraphicsSubSystem {
public:
    RecordingBackend() {
        // A size is in place before any Resize, so code that reads the dimensions straight after
        // construction does not meet a size of zero.
        width = 640;
        height = 480;
    }

    TFramebuffer* CreateFramebuffer() override {
        // The line is written with the id that the object then receives, and only the constructor
        // call advances the counter. All kinds of resources share it: a first texture gives
        // "CreateTexture 1", a vertex buffer after it "CreateBuffer vertex 2".
        Record(Join("CreateFramebuffer", nextId));
        return new RecordingFramebuffer(this, nextId++);
    }
    TTexture* CreateTexture() override {
        Record(Join("CreateTexture", nextId));
        // Paired with the decrement in ~RecordingTexture. Textures have to be created through this
        // method for liveTextures to stay balanced, which is why DetachTexture calls it as well.
        ++liveTextures;
        return new RecordingTexture(this, nextId++);
    }
    TShader* CreateShader() override {
        Record(Join("CreateShader", nextId));
        return new RecordingShader(this, nextId++);
    }
    TBuffer* CreateBuffer(bool index, bool, int) override {
        Record(Join("CreateBuffer", index ? "index" : "vertex", nextId));
        return new RecordingBuffer(this, index, nextId++);
    }
    TFramebuffer* GetCurrentFramebuffer() override { return currentFramebuffer; }
    int GetMaximumTextureSize() override { return maxTextureSize; }
    std::string GetLastError() override { return std::string(); }
    bool Init() override {
        Record("Init");
        // A test sets initResult to false beforehand to send its caller down the path of a failed
        // start; the call is recorded either way.
        return initResult;
    }
    void BeginFrame() override { Record("BeginFrame"); }
    void EndFrame() override { Record("EndFrame"); }
    void Submit() override { Record("Submit"); }
    void SetupArray(int index, int components, int stride, int offset, int bytes) override {
        Record(Join("SetupArray", index, components, stride, offset, bytes));
    }
    void SetupArrays(VertexArray a) override { Record(Join("SetupArrays", Arr(a))); }
    void SetupArrays(VertexArray a, VertexArray b) override { Record(Join("SetupArrays", Arr(a), Arr(b))); }
    void SetupArrays(VertexArray a, VertexArray b, VertexArray c) override {
        Record(Join("SetupArrays", Arr(a), Arr(b), Arr(c)));
    }
    void DrawArraysTriangles(int first, int count) override { Draw(Join("DrawArraysTriangles", first, count)); }
    void DrawArraysLines(int first, int count) override { Draw(Join("DrawArraysLines", first, count)); }
    void DrawArraysLineLoop(int first, int count) override { Draw(Join("DrawArraysLineLoop", first, count)); }
    void DrawIndexedTriangles(int first, int count) override { Draw(Join("DrawIndexedTriangles", first, count)); }
    void DrawIndexedLines(int first, int count) override { Draw(Join("DrawIndexedLines", first, count)); }
    void BindBackbuffer() override {
        // Null stands for the backbuffer, which is also the state before any framebuffer is bound.
        currentFramebuffer = nullptr;
        Record("BindBackbuffer");
    }
    void ClearTextureSlot(int slot) override { Record(Join("ClearTextureSlot", slot)); }
    void SetClearColor(float r, float g, float b, float a) override { Record(Join("SetClearColor", r, g, b, a)); }
    void Clear(bool depth) override { Record(Join("Clear", depth ? 1 : 0)); }
    void SetBlendMode(eBlendMode sc, eBlendMode dc, eBlendMode sa, eBlendMode da) override {
        Record(Join("SetBlendMode", int(sc), int(dc), int(sa), int(da)));
    }
    bool CopyScreenshot(int x, int y, int w, int h, void* dst) override {
        Record(Join("CopyScreenshot", x, y, w, h));
        // The picture is black, three bytes per pixel without row padding, so 640 x 480 needs a
        // buffer of 921600 bytes. With a null buffer or an empty box nothing is written, and the
        // call still reports success.
        if (dst && w > 0 && h > 0)
            std::memset(dst, 0, static_cast<size_t>(w) * h * 3);
        return true;
    }
    void Resize(int w, int h, bool) override {
        // The new size is stored before the call is recorded; the third argument is neither kept
        // nor shown in the line.
        width = w;
        height = h;
        Record(Join("Resize", w, h));
    }
    void Scissor(int x, int y, int w, int h) override { Record(Join("Scissor", x, y, w, h)); }
    void ScissorEnd() override { Record("ScissorEnd"); }
    void EnableDepthTest(bool on) override { Record(Join("EnableDepthTest", on ? 1 : 0)); }
    void EnableCulling(bool on) override { Record(Join("EnableCulling", on ? 1 : 0)); }
    void Viewport(int x, int y, int w, int h) override { Record(Join("Viewport", x, y, w, h)); }
    std::string GetAdapterInfo() override { return "recording backend"; }

    // Every call meets the draws the front end holds already drawn, as on
    // the real backends.
    void Record(const std::string& line) {
        // The flush has to come before the append: draws that it issues through this backend then
        // stand ahead of the state change or resource call that forced them out. Appending first
        // would show those draws as made under the later state.
        FlushHeldDraws();
        calls.push_back(line);
    }
    // Counts a draw when it reaches the backend, not when the front end asks for it, so several
    // requests merged into one draw raise drawCalls by one.
    void Draw(const std::string& line) {
        ++drawCalls;
        Record(line);
    }
    // The recorded lines that start with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        // A plain prefix test, so "Clear" also finds "ClearTextureSlot 0", and "Texture.Update"
        // also finds "Texture.UpdateRect" lines. A trailing space, as in "Clear ", limits it to
        // the one operation. An empty prefix returns the whole list. The result is a copy and does
        // not change with later calls.
        for (const std::string& c : calls)
            if (c.compare(0, prefix.size(), prefix) == 0)
                out.push_back(c);
        return out;
    }
    static std::string Arr(const VertexArray& a) {
        // Joining onto an empty operation leaves a space in front, which substr(1) removes;
        // otherwise the SetupArrays lines would hold double spaces. The order is index, offset,
        // stride, components, component bytes, which differs from that of a SetupArray line.
        return Join("", a.index, a.offset, a.stride, a.components, a.componentBytes).substr(1);
    }

    std::vector<std::string> calls;
    int drawCalls = 0;
    int liveTextures = 0;
    // Starts at 1 so that 0 is free to mean "no recording framebuffer" in the ResolveTo and
    // SetTextureTarget lines.
    int nextId = 1;
    int maxTextureSize = 2048;
    bool initResult = true;
    TFramebuffer* currentFramebuffer = nullptr;
};

// Deleting a texture is recorded like a call, so held draws are flushed before the "DeleteTexture"
// line and a test can check that a texture was not released ahead of the draws using it.
inline RecordingTexture::~RecordingTexture() {
    --backend->liveTextures;
    backend->Record(Join("DeleteTexture", id));
}
// Of the two filters only the first is kept, and neither appears in the line. Calling it again on
// the same texture drops the bytes of the earlier picture.
inline void RecordingTexture::Create(TInterpolationEnum min, TInterpolationEnum, bool mipmap, bool compressed, int bpp,
                                     int w, int h) {
    created = true;
    width = w;
    height = h;
    bytesPerPixel = bpp;
    interpolation = min;
    pixels.clear();  // allocated by the first upload: huge textures cost nothing
    backend->Record(Join("Texture.Create", id, w, h, bpp, mipmap ? 1 : 0, compressed ? 1 : 0));
}
inline void RecordingTexture::CreateFloatTexture(int w, int h) {
    created = true;
    width = w;
    height = h;
    // Later uploads take their size from this: a 2 x 2 float texture reads 64 bytes from the
    // caller.
    bytesPerPixel = 16;
    backend->Record(Join("Texture.CreateFloat", id, w, h));
}
inline void RecordingTexture::Bind(int slot) { backend->Record(Join("Texture.Bind", id, slot)); }
inline void RecordingTexture::Update(const char* data) {
    // The caller's data must cover the whole texture, for example 4 x 2 x 4 = 32 bytes for a 4 x 2
    // texture of four bytes per pixel. With null data, the first upload after Create leaves zeros,
    // and a later one leaves the existing bytes as they are.
    pixels.resize(static_cast<size_t>(width) * height * bytesPerPixel);
    if (data)
        std::memcpy(pixels.data(), data, pixels.size());
    backend->Record(Join("Texture.Update", id));
}
inline void RecordingTexture::SetAddressHandling(TInterpolationEnum i, TAddressType a, float r, float g, float b,
                                                 float al) {
    interpolation = i;
    address = a;
    backend->Record(Join("Texture.SetAddressHandling", id, int(i), int(a), r, g, b, al));
}
inline void RecordingTexture::Update(int x, int y, int w, int h, const char* data) {
    // A partial upload may be the first one, so the full size is allocated here too; pixels
    // outside the box then read as zero.
    pixels.resize(static_cast<size_t>(width) * height * bytesPerPixel);
    // A box that does not fit inside the texture is not copied, yet its line is still recorded.
    // The source rows are packed at the width of the box, the target rows at that of the texture:
    // with width 4, four bytes per pixel and a box at (1, 2), row 0 lands at byte (2 * 4 + 1) * 4
    // = 36.
    if (data && bytesPerPixel > 0 && x >= 0 && y >= 0 && x + w <= width && y + h <= height)
        for (int row = 0; row < h; ++row)
            std::memcpy(&pixels[(static_cast<size_t>(y + row) * width + x) * bytesPerPixel],
                        data + static_cast<size_t>(row) * w * bytesPerPixel, static_cast<size_t>(w) * bytesPerPixel);
    backend->Record(Join("Texture.UpdateRect", id, x, y, w, h));
}
inline void RecordingTexture::EnableMipmap(TInterpolationEnum i) {
    backend->Record(Join("Texture.EnableMipmap", id, int(i)));
}
inline void RecordingTexture::GenerateMipmaps() { backend->Record(Join("Texture.GenerateMipmaps", id)); }

inline void RecordingBuffer::Bind() { backend->Record(Join("Buffer.Bind", id)); }
inline void RecordingBuffer::store(int bytes, const void* data) {
    const auto* p = static_cast<const unsigned char*>(data);
    // Each upload replaces the whole content. Null data or a count of zero or less leaves it
    // empty, while the line still shows the count as it was passed. The count is in bytes, so
    // three shorts are 6.
    content.assign(p, p + (bytes > 0 && p ? bytes : 0));
    backend->Record(Join("Buffer.Update", id, bytes));
}

inline void RecordingFramebuffer::CreateMultisampled(bool, bool depth, int w, int h) {
    created = true;
    width = w;
    height = h;
    backend->Record(Join("Framebuffer.CreateMultisampled", id, depth ? 1 : 0, w, h));
}
inline void RecordingFramebuffer::Create(bool nearest, bool depth, bool depthStencil, int w, int h, bool integer) {
    created = true;
    width = w;
    height = h;
    backend->Record(
        Join("Framebuffer.Create", id, nearest ? 1 : 0, depth ? 1 : 0, depthStencil ? 1 : 0, w, h, integer ? 1 : 0));
}
inline void RecordingFramebuffer::Bind() {
    backend->currentFramebuffer = this;
    backend->Record(Join("Framebuffer.Bind", id));
}
inline void RecordingFramebuffer::BindTexture(int slot) { backend->Record(Join("Framebuffer.BindTexture", id, slot)); }
inline void RecordingFramebuffer::SampleNearest(bool on) {
    backend->Record(Join("Framebuffer.SampleNearest", id, on ? 1 : 0));
}
inline void RecordingFramebuffer::BindDepthTexture(int slot) {
    backend->Record(Join("Framebuffer.BindDepthTexture", id, slot));
}
inline void RecordingFramebuffer::ResolveTo(TFramebuffer* target) {
    // Null, or a target that is not a recording framebuffer, gives a null pointer here and is
    // recorded as 0.
    auto* t = dynamic_cast<RecordingFramebuffer*>(target);
    backend->Record(Join("Framebuffer.ResolveTo", id, t ? t->id : 0));
}
inline void RecordingFramebuffer::GenerateMipmaps() { backend->Record(Join("Framebuffer.GenerateMipmaps", id)); }
inline void RecordingFramebuffer::Read(unsigned char* dst) {
    // Four bytes per pixel here, against three in CopyScreenshot. The size is the one given at
    // creation, so before Create nothing is written.
    if (dst)
        std::memset(dst, 0, static_cast<size_t>(width) * height * 4);
    backend->Record(Join("Framebuffer.Read", id));
}
inline void RecordingFramebuffer::Read(unsigned char* dst, int x, int y, int w, int h) {
    if (dst && w > 0 && h > 0)
        std::memset(dst, 0, static_cast<size_t>(w) * h * 4);
    backend->Record(Join("Framebuffer.Read", id, x, y, w, h));
}
inline TTexture* RecordingFramebuffer::DetachTexture() {
    backend->Record(Join("Framebuffer.DetachTexture", id));
    // Going through CreateTexture gives the new texture an id and counts it, and it adds a
    // "CreateTexture" line right after the "Framebuffer.DetachTexture" one. The caller receives a
    // texture already marked as created, with the framebuffer's size, without a "Texture.Create"
    // line. The framebuffer keeps its own size and created flag.
    auto* t = static_cast<RecordingTexture*>(backend->CreateTexture());
    t->created = true;
    t->width = width;
    t->height = height;
    t->bytesPerPixel = 4;
    return t;
}

// Succeeds for every name and loads nothing; a null name is stored as empty text.
inline bool RecordingShader::Compile(const char* n) {
    name = n ? n : "";
    created = true;
    backend->Record("Shader.Compile " + std::to_string(id) + " " + name);
    return true;
}
inline bool RecordingShader::CompileFromMemory(const std::string&, const char* n) {
    name = n ? n : "";
    created = true;
    backend->Record("Shader.CompileFromMemory " + std::to_string(id) + " " + name);
    return true;
}
inline void RecordingShader::Use() const { backend->Record(Join("Shader.Use", id)); }
inline void RecordingShader::BindTextures() { backend->Record(Join("Shader.BindTextures", id)); }
inline void RecordingShader::SetInt(int location, int value) const {
    // Recorded as "SetIntAt", so that setting by location can be told from setting by name.
    backend->Record(Join("Shader.SetIntAt", id, location, value));
}
inline void RecordingShader::SetInt(const char* n, int value) const {
    backend->Record(Join("Shader.SetInt", id, n, value));
}
inline void RecordingShader::SetFloat(const char* n, float x) const {
    backend->Record(Join("Shader.SetFloat", id, n, x));
}
inline void RecordingShader::SetFloat2(const char* n, float x, float y) const {
    backend->Record(Join("Shader.SetFloat2", id, n, x, y));
}
inline void RecordingShader::SetFloat3(const char* n, float x, float y, float z) const {
    backend->Record(Join("Shader.SetFloat3", id, n, x, y, z));
}
inline void RecordingShader::SetFloat4(const char* n, float x, float y, float z, float w) const {
    backend->Record(Join("Shader.SetFloat4", id, n, x, y, z, w));
}
inline void RecordingShader::SetMat3(const char* n, float* m) const {
    std::string s = Join("Shader.SetMat3", id, n);
    // All nine values follow the name in memory order, so the array must hold at least nine
    // floats.
    for (int i = 0; i < 9; ++i)
        s += " " + std::to_string(m[i]);
    backend->Record(s);
}
inline void RecordingShader::SetMat4(const char* n, float* m) const {
    std::string s = Join("Shader.SetMat4", id, n);
    for (int i = 0; i < 16; ++i)
        s += " " + std::to_string(m[i]);
    backend->Record(s);
}
inline void RecordingShader::SetMat4(const char* n, int count, float*) const {
    // For an array of matrices only the count is recorded; a test cannot see the values.
    backend->Record(Join("Shader.SetMat4Array", id, n, count));
}
inline void RecordingShader::SetTexture(const char* n, const char* path) {
    // A null path becomes empty text, because Join builds a std::string from it and that must not
    // be given a null pointer.
    backend->Record(Join("Shader.SetTexture", id, n, path ? path : ""));
}
inline void RecordingShader::SetTexture(const char* n, TFramebuffer* target) {
    auto* t = dynamic_cast<RecordingFramebuffer*>(target);
    backend->Record(Join("Shader.SetTextureTarget", id, n, t ? t->id : 0));
}
inline void RecordingShader::SetTextureAddressHandling(const char* n, TAddressType a, float r, float g, float b,
                                                       float al) {
    backend->Record(Join("Shader.SetTextureAddressHandling", id, n, int(a), r, g, b, al));
}
inline int RecordingShader::GetUniform(const char*) const { return 0; }
// The answer depends on the name alone and not on the compiled shader, so tests can expect fixed
// indices in the SetupArray lines. A null name counts as "anything else", and several unknown
// names share the index 3.
inline int RecordingShader::GetAttrib(const char* n) const {
    // position 0, uv/texcoord 1, color 2, anything else 3.
    std::string s = n ? n : "";
    return s == "position" ? 0 : (s == "uv" || s == "texcoord") ? 1 : s == "color" ? 2 : 3;
}

}  // namespace brntest
