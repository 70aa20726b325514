// A headless stand-in for the Metal object model as the Metal backend uses
// it: devices, command queues and buffers, render and blit encoders, pipeline
// and depth-stencil states, textures, samplers, buffers and libraries made
// from source text. Textures and buffers live in CPU memory and can be read
// back; a render pass applies its clear and its multisample resolve to the
// texture memory, draws are recorded, not rasterised. Every call that reaches
// a command buffer or an encoder is written to the device's event log, which
// tests read. Objects are reference-counted handles; an empty handle is false.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace mtlpp {

enum class PixelFormat : uint32_t { Invalid = 0, R32Float = 55, RGBA8Unorm = 70, BGRA8Unorm = 80, Depth32Float = 252 };
enum class TextureType : uint32_t { Texture2D = 2, Texture2DMultisample = 4 };
enum TextureUsage : uint32_t { TextureUsageShaderRead = 1, TextureUsageShaderWrite = 2, TextureUsageRenderTarget = 4 };
enum class StorageMode : uint32_t { Shared = 0, Managed = 1, Private = 2 };
enum class LoadAction : uint32_t { DontCare = 0, Load = 1, Clear = 2 };
enum class StoreAction : uint32_t { DontCare = 0, Store = 1, MultisampleResolve = 2 };
enum class PrimitiveType : uint32_t { Point = 0, Line = 1, LineStrip = 2, Triangle = 3, TriangleStrip = 4 };
enum class IndexType : uint32_t { UInt16 = 0, UInt32 = 1 };
enum class BlendOperation : uint32_t { Add = 0 };
enum class SamplerMinMagFilter : uint32_t { Nearest = 0, Linear = 1 };
enum class SamplerAddressMode : uint32_t { ClampToEdge = 0, Repeat = 2, ClampToZero = 4 };
enum class CompareFunction : uint32_t { Never = 0, Less = 1, Always = 7 };
enum class CullMode : uint32_t { None = 0, Front = 1, Back = 2 };

struct Region {
    Region() = default;
    Region(uint32_t x_, uint32_t y_, uint32_t w, uint32_t h) : x(x_), y(y_), width(w), height(h) {}
    uint32_t x = 0, y = 0, z = 0;
    uint32_t width = 0, height = 0, depth = 1;
};

struct ClearColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
};

struct ScissorRect {
    uint32_t x = 0, y = 0, width = 0, height = 0;
};

struct Error {
    int code = 0;
    std::string description;
    int GetCode() const { return code; }
    std::string GetLocalizedDescription() const { return description; }
};

struct DeviceData;
struct TextureData;
struct BufferData;
struct FunctionData;
struct EncoderData;
struct CommandBufferData;

struct TextureDescriptor {
    TextureType textureType = TextureType::Texture2D;
    PixelFormat pixelFormat = PixelFormat::RGBA8Unorm;
    uint32_t width = 1, height = 1;
    uint32_t mipmapLevelCount = 1;
    uint32_t sampleCount = 1;
    uint32_t usage = TextureUsageShaderRead;
    StorageMode storageMode = StorageMode::Managed;  // the device default
    static TextureDescriptor Texture2DDescriptor(PixelFormat format, uint32_t width, uint32_t height, bool mipmapped);
};

class Texture {
public:
    Texture() = default;
    explicit operator bool() const { return data != nullptr; }
    uint32_t GetWidth() const;
    uint32_t GetHeight() const;
    PixelFormat GetPixelFormat() const;
    uint32_t GetSampleCount() const;
    StorageMode GetStorageMode() const;
    TextureType GetTextureType() const;
    // Number that names the texture in the device's event log (0 when empty).
    int GetId() const;
    void Replace(const Region& region, uint32_t level, const void* bytes, uint32_t bytesPerRow);
    // Reads the region into bytes, then replaces them with the region as an
    // uncompressed TIFF image (packed RGB rows, top row first, from byte 8;
    // BGRA textures are read blue, green, red, alpha dropped). At most
    // max(width x height x 4, 8 + width x height x 3) bytes are written.
    void GetBytes(void* bytes, uint32_t bytesPerRow, const Region& region, uint32_t level) const;
    // Raw texel memory (sample 0), for tests and the stand-in itself.
    std::vector<uint8_t>* Contents() const;
    bool operator==(const Texture& o) const { return data == o.data; }

    std::shared_ptr<TextureData> data;
};

struct SamplerDescriptor {
    SamplerMinMagFilter minFilter = SamplerMinMagFilter::Nearest;
    SamplerMinMagFilter magFilter = SamplerMinMagFilter::Nearest;
    SamplerAddressMode sAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode tAddressMode = SamplerAddressMode::ClampToEdge;
    SamplerAddressMode rAddressMode = SamplerAddressMode::ClampToEdge;
};

class SamplerState {
public:
    explicit operator bool() const { return desc != nullptr; }
    std::shared_ptr<SamplerDescriptor> desc;
};

class Buffer {
public:
    explicit operator bool() const { return data != nullptr; }
    void* GetContents() const;
    uint32_t GetLength() const;
    std::shared_ptr<BufferData> data;
};

class Function {
public:
    explicit operator bool() const { return data != nullptr; }
    std::string GetName() const;
    std::shared_ptr<FunctionData> data;
};

// A library keeps the source it was made from; its functions are the entry
// points ("vertex ..." or "fragment ...") that the source declares.
class Library {
public:
    explicit operator bool() const { return source != nullptr; }
    Function NewFunction(const std::string& name) const;
    std::string GetSource() const { return source ? *source : std::string(); }
    std::shared_ptr<std::string> source;
};

struct CompileOptions {};

struct RenderPipelineColorAttachmentDescriptor {
    PixelFormat pixelFormat = PixelFormat::Invalid;
    bool blendingEnabled = false;
    BlendOperation rgbBlendOperation = BlendOperation::Add;
    BlendOperation alphaBlendOperation = BlendOperation::Add;
    uint32_t sourceRGBBlendFactor = 1, destinationRGBBlendFactor = 0;
    uint32_t sourceAlphaBlendFactor = 1, destinationAlphaBlendFactor = 0;
};

struct RenderPipelineDescriptor {
    Function vertexFunction;
    Function fragmentFunction;
    RenderPipelineColorAttachmentDescriptor colorAttachments[1];
    uint32_t sampleCount = 1;
    PixelFormat depthAttachmentPixelFormat = PixelFormat::Invalid;
};

class RenderPipelineState {
public:
    explicit operator bool() const { return desc != nullptr; }
    std::shared_ptr<RenderPipelineDescriptor> desc;
};

struct DepthStencilDescriptor {
    CompareFunction depthCompareFunction = CompareFunction::Always;
    bool depthWriteEnabled = false;
};

class DepthStencilState {
public:
    explicit operator bool() const { return desc != nullptr; }
    std::shared_ptr<DepthStencilDescriptor> desc;
};

struct RenderPassAttachmentDescriptor {
    Texture texture;
    LoadAction loadAction = LoadAction::DontCare;
    StoreAction storeAction = StoreAction::DontCare;
    Texture resolveTexture;
};

struct RenderPassColorAttachmentDescriptor : RenderPassAttachmentDescriptor {
    ClearColor clearColor;
};

struct RenderPassDepthAttachmentDescriptor : RenderPassAttachmentDescriptor {
    double clearDepth = 1.0;
};

struct RenderPassDescriptor {
    RenderPassColorAttachmentDescriptor colorAttachments[1];
    RenderPassDepthAttachmentDescriptor depthAttachment;
    uint32_t renderTargetArrayLength = 0;
};

class RenderCommandEncoder {
public:
    explicit operator bool() const { return data != nullptr; }
    void SetRenderPipelineState(const RenderPipelineState& state);
    void SetDepthStencilState(const DepthStencilState& state);
    void SetCullMode(CullMode mode);
    void SetScissorRect(const ScissorRect& rect);
    void SetVertexBuffer(const Buffer& buffer, uint32_t offset, uint32_t index);
    void SetFragmentBuffer(const Buffer& buffer, uint32_t offset, uint32_t index);
    void SetFragmentTexture(const Texture& texture, uint32_t index);
    void SetFragmentSamplerState(const SamplerState& sampler, uint32_t index);
    void Draw(PrimitiveType primitive, uint32_t vertexStart, uint32_t vertexCount);
    void DrawIndexed(PrimitiveType primitive, uint32_t indexCount, IndexType indexType, const Buffer& indexBuffer,
                     uint32_t indexBufferOffset);
    // Ends the pass; a multisample resolve is carried out here.
    void EndEncoding();
    std::shared_ptr<EncoderData> data;
};

class BlitCommandEncoder {
public:
    explicit operator bool() const { return data != nullptr; }
    void Synchronize(const Texture& texture, uint32_t slice, uint32_t level);
    void Synchronize(const Texture& texture);
    void EndEncoding();
    std::shared_ptr<EncoderData> data;
};

class Drawable {
public:
    explicit operator bool() const { return texture != nullptr; }
    Texture GetTexture() const { return texture ? *texture : Texture(); }
    std::shared_ptr<Texture> texture;
};

class CommandBuffer {
public:
    explicit operator bool() const { return data != nullptr; }
    ::mtlpp::RenderCommandEncoder RenderCommandEncoder(const RenderPassDescriptor& pass);
    ::mtlpp::BlitCommandEncoder BlitCommandEncoder();
    void AddCompletedHandler(std::function<void(const ::mtlpp::CommandBuffer&)> handler);
    void Present(const Drawable& drawable);
    // Runs the completion handlers at once: nothing executes later.
    void Commit();
    std::shared_ptr<CommandBufferData> data;
};

class CommandQueue {
public:
    explicit operator bool() const { return device != nullptr; }
    ::mtlpp::CommandBuffer CommandBuffer();
    void InsertDebugCaptureBoundary();
    std::shared_ptr<DeviceData> device;
};

class MetalLayer;

class Device {
public:
    explicit operator bool() const { return data != nullptr; }
    // The headless device of this process (what a display without a GPU
    // lacks is switched by SetDisplaysHaveDevice).
    static Device CreateSystemDefaultDevice();
    std::string GetName() const;
    CommandQueue NewCommandQueue();
    // A buffer over caller-owned memory; deallocator runs when the buffer is freed.
    Buffer NewBuffer(void* pointer, uint32_t length, uint32_t options,
                     std::function<void(void*, uint32_t)> deallocator);
    Texture NewTexture(const TextureDescriptor& desc);
    SamplerState NewSamplerState(const SamplerDescriptor& desc);
    // Fails (empty library, error set) for empty source or unbalanced brackets.
    Library NewLibrary(const std::string& source, const CompileOptions& options, Error* error);
    // Fails without both functions.
    RenderPipelineState NewRenderPipelineState(const RenderPipelineDescriptor& desc, Error* error);
    DepthStencilState NewDepthStencilState(const DepthStencilDescriptor& desc);

    // The view additions (metalview.cpp).
    static MetalLayer CreateDeviceWithSDLWindow(SDL_Window* window);
    static Device DeviceFromLayer(MetalLayer& layer);

    // Every event so far, one line each, oldest first; and how many libraries
    // and pipeline states were made.
    std::vector<std::string>& Log() const;
    int PipelineStatesCreated() const;
    std::vector<std::string> LibrarySources() const;

    std::shared_ptr<DeviceData> data;
};

// Test switch of the stand-in: displays come with a Metal device (default) or not.
void SetDisplaysHaveDevice(bool have);
bool DisplaysHaveDevice();

}  // namespace mtlpp
