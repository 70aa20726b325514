/*
 * Imitates the Metal API in memory: calls are written as text lines to the device's log, and
 * textures are plain byte vectors. The handles wrap shared data, and a handle without data makes
 * its calls do nothing or return empty results. Work flows from device to queue to command buffer
 * to encoder, with the device data passed along so that every step reaches the same log. Nothing
 * is rasterised: pixels change through clears when a render pass opens, resolves when it ends, and
 * direct writes. Work is not deferred, so Commit just logs and runs the completion handlers.
 */
#include "platform/metal/mtlpp.h"

#include <algorithm>
#include <cstring>

namespace mtlpp {

// State behind every Device handle and the objects made from it. Ids start at 1 because an empty
// texture reports id 0.
struct DeviceData {
    std::vector<std::string> log;
    int nextId = 1;
    int pipelineStates = 0;
    std::vector<std::string> librarySources;
};

struct TextureData {
    // Weak, so a texture that is still held does not keep its device alive.
    std::weak_ptr<DeviceData> device;
    TextureDescriptor desc;
    int id = 0;
    std::vector<uint8_t> bytes;  // sample 0 of level 0
    int texelBytes() const {
        switch (desc.pixelFormat) {
        case PixelFormat::BGRA8Unorm:
        case PixelFormat::RGBA8Unorm:
        case PixelFormat::R32Float:
        case PixelFormat::Depth32Float: return 4;
        default: return 0;
        }
    }
};

// Wraps memory that belongs to the caller. The deallocator runs once, when the last Buffer handle
// sharing this data goes away.
struct BufferData {
    void* pointer = nullptr;
    uint32_t length = 0;
    std::function<void(void*, uint32_t)> deallocator;
    ~BufferData() {
        if (deallocator)
            deallocator(pointer, length);
    }
};

struct FunctionData {
    std::string name;
};

struct EncoderData {
    std::shared_ptr<DeviceData> device;
    // A copy of the pass, kept because the resolves happen in EndEncoding, long after the caller's
    // descriptor may be gone.
    RenderPassDescriptor pass;
    bool render = false;
    bool ended = false;
};

struct CommandBufferData {
    std::shared_ptr<DeviceData> device;
    std::vector<std::function<void(const CommandBuffer&)>> handlers;
    bool committed = false;
};

namespace {

// Consulted when a default device is asked for; Device handles already given out keep working.
bool g_displaysHaveDevice = true;

// A null device drops the line, which lets InsertDebugCaptureBoundary call this without a check of
// its own.
void logLine(const std::shared_ptr<DeviceData>& d, const std::string& line) {
    if (d)
        d->log.push_back(line);
}

std::string texName(const Texture& t) { return t ? "#" + std::to_string(t.GetId()) : "none"; }

const char* loadName(LoadAction a) {
    switch (a) {
    case LoadAction::Load: return "Load";
    case LoadAction::Clear: return "Clear";
    default: return "DontCare";
    }
}

const char* storeName(StoreAction a) {
    switch (a) {
    case StoreAction::Store: return "Store";
    case StoreAction::MultisampleResolve: return "Resolve";
    default: return "DontCare";
    }
}

const char* primitiveName(PrimitiveType p) {
    switch (p) {
    case PrimitiveType::Line: return "Line";
    case PrimitiveType::Triangle: return "Triangle";
    case PrimitiveType::Point: return "Point";
    default: return "Strip";
    }
}

// Clamps, then rounds to nearest by adding a half: 0.5 becomes 127.5 + 0.5 = 128, and 1.7 becomes
// 255.
uint8_t unorm(double v) {
    v = std::clamp(v, 0.0, 1.0);
    return static_cast<uint8_t>(v * 255.0 + 0.5);
}

// Fills the whole texture with one texel built in the format's byte order. Opaque red is 0, 0,
// 255, 255 in BGRA and 255, 0, 0, 255 in RGBA.
void clearTexture(const Texture& t, const ClearColor& c) {
    std::vector<uint8_t>* px = t.Contents();
    if (!px)
        return;
    uint8_t texel[4] = {0, 0, 0, 0};
    switch (t.GetPixelFormat()) {
    case PixelFormat::BGRA8Unorm:
        texel[0] = unorm(c.blue), texel[1] = unorm(c.green), texel[2] = unorm(c.red), texel[3] = unorm(c.alpha);
        break;
    case PixelFormat::RGBA8Unorm:
        texel[0] = unorm(c.red), texel[1] = unorm(c.green), texel[2] = unorm(c.blue), texel[3] = unorm(c.alpha);
        break;
    default: {
        // The remaining formats take the red value as one unclamped 32-bit float.
        float f = static_cast<float>(c.red);
        std::memcpy(texel, &f, 4);
    }
    }
    // The bound tests for a full texel, so no copy runs past the end of the bytes.
    for (size_t i = 0; i + 4 <= px->size(); i += 4)
        std::memcpy(px->data() + i, texel, 4);
}

void clearDepth(const Texture& t, double depth) {
    std::vector<uint8_t>* px = t.Contents();
    if (!px)
        return;
    // Stored as a raw float, the layout of a Depth32Float texel; the value is not clamped.
    float f = static_cast<float>(depth);
    for (size_t i = 0; i + 4 <= px->size(); i += 4)
        std::memcpy(px->data() + i, &f, 4);
}

// Does nothing unless the attachment asks for a resolve and names both textures. Texels are copied
// as they are, without converting between formats.
void resolve(const RenderPassAttachmentDescriptor& a) {
    if (a.storeAction != StoreAction::MultisampleResolve || !a.texture || !a.resolveTexture)
        return;
    std::vector<uint8_t>* from = a.texture.Contents();
    std::vector<uint8_t>* to = a.resolveTexture.Contents();
    // Sample 0 stands for all samples; sizes may differ, the overlap is copied.
    uint32_t w = std::min(a.texture.GetWidth(), a.resolveTexture.GetWidth());
    uint32_t h = std::min(a.texture.GetHeight(), a.resolveTexture.GetHeight());
    // Each side steps by its own width. From 8 texels wide to 4 wide, row 1 goes from byte 32 to
    // byte 16, and 16 bytes are copied.
    for (uint32_t y = 0; y < h; ++y)
        std::memcpy(to->data() + 4ull * y * a.resolveTexture.GetWidth(), from->data() + 4ull * y * a.texture.GetWidth(),
                    4ull * w);
}

}  // namespace

void SetDisplaysHaveDevice(bool have) { g_displaysHaveDevice = have; }
bool DisplaysHaveDevice() { return g_displaysHaveDevice; }

// --- textures ----------------------------------------------------------------

TextureDescriptor TextureDescriptor::Texture2DDescriptor(PixelFormat format, uint32_t width, uint32_t height,
                                                         bool mipmapped) {
    TextureDescriptor d;
    d.pixelFormat = format;
    d.width = width;
    d.height = height;
    // 2 just says that there is more than one level; it is not the length of a full chain, and
    // NewTexture stores level 0 alone.
    d.mipmapLevelCount = mipmapped ? 2 : 1;
    return d;
}

// These getters accept an empty handle, so callers can compare sizes and formats without testing
// the texture first.
uint32_t Texture::GetWidth() const { return data ? data->desc.width : 0; }
uint32_t Texture::GetHeight() const { return data ? data->desc.height : 0; }
PixelFormat Texture::GetPixelFormat() const { return data ? data->desc.pixelFormat : PixelFormat::Invalid; }
uint32_t Texture::GetSampleCount() const { return data ? data->desc.sampleCount : 0; }
StorageMode Texture::GetStorageMode() const { return data ? data->desc.storageMode : StorageMode::Shared; }
TextureType Texture::GetTextureType() const { return data ? data->desc.textureType : TextureType::Texture2D; }
int Texture::GetId() const { return data ? data->id : 0; }
// Gives direct access to the live bytes; the pointer is good as long as some handle keeps the
// texture data.
std::vector<uint8_t>* Texture::Contents() const { return data ? &data->bytes : nullptr; }

void Texture::Replace(const Region& r, uint32_t level, const void* bytes, uint32_t bytesPerRow) {
    if (!data || !bytes || level != 0)
        return;
    uint32_t w = GetWidth(), h = GetHeight();
    // The origin is tested before the subtraction below, which is unsigned and would wrap for an
    // origin outside the texture.
    if (r.x >= w || r.y >= h)
        return;
    // Clips to the texture: at width 100, a region at x = 90 that is 20 wide copies 10 texels per
    // row.
    uint32_t cw = std::min(r.width, w - r.x), ch = std::min(r.height, h - r.y);
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    // The source advances by bytesPerRow even when the row is clipped, so the caller's layout
    // stays that of the full region.
    for (uint32_t y = 0; y < ch; ++y)
        std::memcpy(data->bytes.data() + 4ull * ((r.y + y) * w + r.x), src + static_cast<size_t>(y) * bytesPerRow,
                    4ull * cw);
}

void Texture::GetBytes(void* bytes, uint32_t bytesPerRow, const Region& r, uint32_t level) const {
    if (!bytes || !data || level != 0)
        return;
    uint32_t w = GetWidth(), h = GetHeight();
    if (r.x >= w || r.y >= h || r.width == 0 || r.height == 0)
        return;
    // Clips only what is read. The output keeps the requested size, and texels outside the texture
    // stay zero, which comes out as black.
    uint32_t cw = std::min(r.width, w - r.x), ch = std::min(r.height, h - r.y);
    // The texel copy the platform's read-back makes first.
    std::vector<uint8_t> texels(static_cast<size_t>(r.width) * r.height * 4, 0);
    for (uint32_t y = 0; y < ch; ++y)
        std::memcpy(texels.data() + static_cast<size_t>(y) * r.width * 4,
                    data->bytes.data() + 4ull * ((r.y + y) * w + r.x), 4ull * cw);
    (void)bytesPerRow;
    // The image's TIFF form: header, RGB strip, then the directory.
    const uint32_t pixels = r.width * r.height;
    // An 8-byte header plus 3 bytes per pixel; the directory is appended behind it.
    std::vector<uint8_t> tiff(8 + 3ull * pixels);
    tiff[0] = 'I', tiff[1] = 'I', tiff[2] = 42, tiff[3] = 0;
    // Offset of the directory, right after the strip: 100 x 100 pixels give 8 + 30000 = 30008. The
    // II mark declares little-endian numbers, and memcpy writes them in the host's order.
    uint32_t ifd = 8 + 3 * pixels;
    std::memcpy(&tiff[4], &ifd, 4);
    bool bgra = GetPixelFormat() == PixelFormat::BGRA8Unorm;
    for (uint32_t i = 0; i < pixels; ++i) {
        const uint8_t* t = &texels[4ull * i];
        // Red comes third in a BGRA texel and first otherwise; alpha is dropped.
        tiff[8 + 3ull * i] = bgra ? t[2] : t[0];
        tiff[9 + 3ull * i] = t[1];
        tiff[10 + 3ull * i] = bgra ? t[0] : t[2];
    }
    // Appends one 12-byte directory entry. Type 3 is a 16-bit value and type 4 a 32-bit one; a
    // small 16-bit value lands in the first two bytes of the field on a little-endian host.
    auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        uint8_t e[12];
        std::memcpy(e, &tag, 2);
        std::memcpy(e + 2, &type, 2);
        std::memcpy(e + 4, &count, 4);
        std::memcpy(e + 8, &value, 4);
        tiff.insert(tiff.end(), e, e + 12);
    };
    // Must equal the number of entry calls below, which also have to stay in ascending tag order.
    uint16_t n = 7;
    tiff.insert(tiff.end(), reinterpret_cast<uint8_t*>(&n), reinterpret_cast<uint8_t*>(&n) + 2);
    entry(256, 4, 1, r.width);
    entry(257, 4, 1, r.height);
    entry(258, 3, 1, 8);
    entry(262, 3, 1, 2);  // RGB
    entry(273, 4, 1, 8);  // the strip starts at byte 8
    entry(277, 3, 1, 3);
    entry(279, 4, 1, 3 * pixels);
    // A zero offset ends the chain of directories.
    uint32_t next = 0;
    tiff.insert(tiff.end(), reinterpret_cast<uint8_t*>(&next), reinterpret_cast<uint8_t*>(&next) + 4);
    // Limits the copy to the larger of 4 bytes per pixel and header plus strip. For 100 x 100
    // pixels the limit is 40000 and the TIFF has 30008 + 90 = 30098 bytes, so it is copied whole.
    size_t cap = std::max<size_t>(4ull * pixels, 8 + 3ull * pixels);
    std::memcpy(bytes, tiff.data(), std::min(cap, tiff.size()));
}

// --- buffers, functions, libraries ----------------------------------------------

void* Buffer::GetContents() const { return data ? data->pointer : nullptr; }
uint32_t Buffer::GetLength() const { return data ? data->length : 0; }
std::string Function::GetName() const { return data ? data->name : std::string(); }

// Looks the function up in the text of the shader source. It is found when a qualifier and, later
// on the same line, a space, the name and an opening parenthesis occur: "vertex Out mainVS("
// yields mainVS. Without a match the handle is empty, and NewRenderPipelineState refuses it.
Function Library::NewFunction(const std::string& name) const {
    Function f;
    if (!source)
        return f;
    for (const char* kind : {"vertex ", "fragment ", "kernel "}) {
        size_t at = source->find(kind);
        while (at != std::string::npos) {
            size_t line = source->find('\n', at);
            size_t call = source->find(" " + name + "(", at);
            // A hit beyond the line's end belongs to another declaration; on a last line without a
            // newline any hit counts.
            if (call != std::string::npos && (line == std::string::npos || call < line)) {
                f.data = std::make_shared<FunctionData>();
                f.data->name = name;
                return f;
            }
            // Moves past this qualifier to the next one of the same kind, so several functions per
            // kind can be found.
            at = source->find(kind, at + 1);
        }
    }
    return f;
}

// --- encoders ----------------------------------------------------------------------

void RenderCommandEncoder::SetRenderPipelineState(const RenderPipelineState& state) {
    if (!data || !state)
        return;
    // Attachment 0 alone is logged, and enum values appear as numbers, so a reordered enum changes
    // the log text.
    const auto& c = state.desc->colorAttachments[0];
    logLine(data->device,
            "pipeline vs=" + state.desc->vertexFunction.GetName() + " fs=" + state.desc->fragmentFunction.GetName() +
                " format=" + std::to_string(static_cast<int>(c.pixelFormat)) +
                " blend=" + std::to_string(c.sourceRGBBlendFactor) + "," + std::to_string(c.destinationRGBBlendFactor) +
                "," + std::to_string(c.sourceAlphaBlendFactor) + "," + std::to_string(c.destinationAlphaBlendFactor) +
                " samples=" + std::to_string(state.desc->sampleCount) +
                " depth=" + std::to_string(static_cast<int>(state.desc->depthAttachmentPixelFormat)));
}

void RenderCommandEncoder::SetDepthStencilState(const DepthStencilState& state) {
    // Both flags print as 1 or 0; a comparison other than Less shows as less=0.
    if (data && state)
        logLine(data->device,
                "depthStencil less=" + std::to_string(state.desc->depthCompareFunction == CompareFunction::Less) +
                    " write=" + std::to_string(state.desc->depthWriteEnabled));
}

void RenderCommandEncoder::SetCullMode(CullMode mode) {
    if (data)
        logLine(data->device, "cull " + std::to_string(static_cast<int>(mode)));
}

void RenderCommandEncoder::SetScissorRect(const ScissorRect& r) {
    if (data)
        logLine(data->device, "scissor " + std::to_string(r.x) + " " + std::to_string(r.y) + " " +
                                  std::to_string(r.width) + " " + std::to_string(r.height));
}

// The buffer itself goes unused: its index and offset are what the log shows.
void RenderCommandEncoder::SetVertexBuffer(const Buffer&, uint32_t offset, uint32_t index) {
    if (data)
        logLine(data->device, "vertexBuffer " + std::to_string(index) + " @" + std::to_string(offset));
}

void RenderCommandEncoder::SetFragmentBuffer(const Buffer&, uint32_t offset, uint32_t index) {
    if (data)
        logLine(data->device, "fragmentBuffer " + std::to_string(index) + " @" + std::to_string(offset));
}

void RenderCommandEncoder::SetFragmentTexture(const Texture& texture, uint32_t index) {
    // Binding an empty texture is logged too, as "none".
    if (data)
        logLine(data->device, "fragmentTexture " + std::to_string(index) + " " + texName(texture));
}

void RenderCommandEncoder::SetFragmentSamplerState(const SamplerState& s, uint32_t index) {
    // The minification filter and the s address mode stand for the whole sampler.
    if (data && s)
        logLine(data->device, "fragmentSampler " + std::to_string(index) +
                                  " filter=" + std::to_string(static_cast<int>(s.desc->minFilter)) +
                                  " address=" + std::to_string(static_cast<int>(s.desc->sAddressMode)));
}

// Leaves the attachments' pixels alone; the log line is the sole effect.
void RenderCommandEncoder::Draw(PrimitiveType p, uint32_t start, uint32_t count) {
    if (data)
        logLine(data->device,
                std::string("draw ") + primitiveName(p) + " " + std::to_string(start) + " " + std::to_string(count));
}

void RenderCommandEncoder::DrawIndexed(PrimitiveType p, uint32_t count, IndexType type, const Buffer&,
                                       uint32_t offset) {
    // Gives the index count, width and byte offset, as in "drawIndexed Triangle 6 u16 @0".
    if (data)
        logLine(data->device, std::string("drawIndexed ") + primitiveName(p) + " " + std::to_string(count) +
                                  (type == IndexType::UInt32 ? " u32" : " u16") + " @" + std::to_string(offset));
}

void RenderCommandEncoder::EndEncoding() {
    if (!data || data->ended)
        return;
    // Set first, so a second call neither resolves again nor logs a second line.
    data->ended = true;
    // Resolving at the end picks up whatever was written to the attachment's bytes since the pass
    // opened.
    resolve(data->pass.colorAttachments[0]);
    resolve(data->pass.depthAttachment);
    logLine(data->device, "endEncoding");
}

// Slice and level are ignored, as the log line names the texture alone.
void BlitCommandEncoder::Synchronize(const Texture& texture, uint32_t, uint32_t) { Synchronize(texture); }

void BlitCommandEncoder::Synchronize(const Texture& texture) {
    // The bytes already live in ordinary memory, so there is nothing to copy.
    if (data)
        logLine(data->device, "synchronize " + texName(texture));
}

void BlitCommandEncoder::EndEncoding() {
    if (data && !data->ended) {
        data->ended = true;
        logLine(data->device, "endBlit");
    }
}

// --- command buffers and queues ------------------------------------------------------

RenderCommandEncoder CommandBuffer::RenderCommandEncoder(const RenderPassDescriptor& pass) {
    // The mtlpp:: prefix is needed because, inside the class, the plain name means this method and
    // not the type.
    mtlpp::RenderCommandEncoder e;
    if (!data)
        return e;
    e.data = std::make_shared<EncoderData>();
    e.data->device = data->device;
    e.data->pass = pass;
    e.data->render = true;
    const auto& c = pass.colorAttachments[0];
    std::string line = "renderPass color=" + texName(c.texture) + " load=" + loadName(c.loadAction) +
                       " store=" + storeName(c.storeAction);
    if (c.resolveTexture)
        line += " resolve=" + texName(c.resolveTexture);
    // The clear takes effect here, when the encoder is made, and not at Commit. Attachments with
    // another load action keep their bytes.
    if (c.loadAction == LoadAction::Clear) {
        char buf[64];
        // Three decimals keep the text stable, as in " clear=1.000,0.500,0.000,1.000"; snprintf
        // cuts anything beyond the buffer.
        std::snprintf(buf, sizeof buf, " clear=%.3f,%.3f,%.3f,%.3f", c.clearColor.red, c.clearColor.green,
                      c.clearColor.blue, c.clearColor.alpha);
        line += buf;
        clearTexture(c.texture, c.clearColor);
    }
    const auto& d = pass.depthAttachment;
    // The depth part is optional and appears in the line only when a depth texture is attached.
    if (d.texture) {
        line +=
            std::string(" depth=") + texName(d.texture) + " " + loadName(d.loadAction) + "/" + storeName(d.storeAction);
        if (d.resolveTexture)
            line += " resolve=" + texName(d.resolveTexture);
        if (d.loadAction == LoadAction::Clear)
            clearDepth(d.texture, d.clearDepth);
    }
    // Logged last, once the optional resolve, clear and depth parts have been added to the one
    // line.
    logLine(data->device, line);
    return e;
}

BlitCommandEncoder CommandBuffer::BlitCommandEncoder() {
    mtlpp::BlitCommandEncoder e;
    if (!data)
        return e;
    e.data = std::make_shared<EncoderData>();
    e.data->device = data->device;
    logLine(data->device, "blit");
    return e;
}

void CommandBuffer::AddCompletedHandler(std::function<void(const CommandBuffer&)> handler) {
    // Add handlers before Commit, which walks the list a single time; an empty function is not
    // stored.
    if (data && handler)
        data->handlers.push_back(std::move(handler));
}

void CommandBuffer::Present(const Drawable& drawable) {
    if (data)
        logLine(data->device, "present " + texName(drawable.GetTexture()));
}

void CommandBuffer::Commit() {
    if (!data || data->committed)
        return;
    // Set before the handlers run, so a handler that commits the same buffer again returns at
    // once.
    data->committed = true;
    logLine(data->device, "commit");
    // Handlers run in the order they were added, on the calling thread, and have finished when
    // Commit returns.
    for (auto& h : data->handlers)
        h(*this);
}

CommandBuffer CommandQueue::CommandBuffer() {
    mtlpp::CommandBuffer b;
    // A queue from an empty device gives an empty command buffer, whose calls then have no effect.
    if (!device)
        return b;
    b.data = std::make_shared<CommandBufferData>();
    b.data->device = device;
    logLine(device, "commandBuffer");
    return b;
}

void CommandQueue::InsertDebugCaptureBoundary() { logLine(device, "captureBoundary"); }

// --- the device ------------------------------------------------------------------

Device Device::CreateSystemDefaultDevice() {
    // One device for the whole process: its log, texture ids and counters carry on across calls.
    static std::shared_ptr<DeviceData> device = std::make_shared<DeviceData>();
    Device d;
    // While displays have no device the handle stays empty; switching back on returns the same
    // device with its old log.
    if (g_displaysHaveDevice)
        d.data = device;
    return d;
}

std::string Device::GetName() const { return data ? "Headless Metal Device" : std::string(); }

CommandQueue Device::NewCommandQueue() {
    CommandQueue q;
    q.device = data;
    return q;
}

Buffer Device::NewBuffer(void* pointer, uint32_t length, uint32_t, std::function<void(void*, uint32_t)> deallocator) {
    Buffer b;
    // When refused, the deallocator is never called, so the memory remains the caller's to free.
    if (!data || !pointer)
        return b;
    b.data = std::make_shared<BufferData>();
    // The bytes are not copied: the memory must stay valid until the deallocator runs.
    b.data->pointer = pointer;
    b.data->length = length;
    b.data->deallocator = std::move(deallocator);
    return b;
}

Texture Device::NewTexture(const TextureDescriptor& desc) {
    Texture t;
    // Refuses a zero side and sides above 16384 with an empty handle, and no id is used up.
    if (!data || desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384)
        return t;
    t.data = std::make_shared<TextureData>();
    t.data->device = data;
    t.data->desc = desc;
    t.data->id = data->nextId++;
    // Every format gets 4 zeroed bytes per texel, whatever its sample count. The ull factor keeps
    // the size in 64 bits: 16384 x 16384 texels take 1 GiB.
    t.data->bytes.assign(4ull * desc.width * desc.height, 0);
    return t;
}

SamplerState Device::NewSamplerState(const SamplerDescriptor& desc) {
    SamplerState s;
    if (data)
        s.desc = std::make_shared<SamplerDescriptor>(desc);
    return s;
}

Library Device::NewLibrary(const std::string& source, const CompileOptions&, Error* error) {
    Library l;
    if (!data)
        return l;
    // Recorded before the check, so a rejected source also shows up in LibrarySources.
    data->librarySources.push_back(source);
    // Stands in for compiling: each kind of bracket has to balance. Brackets inside comments and
    // string literals count as well.
    int braces = 0, parens = 0, brackets = 0;
    bool balanced = true;
    for (char c : source) {
        braces += c == '{' ? 1 : c == '}' ? -1 : 0;
        parens += c == '(' ? 1 : c == ')' ? -1 : 0;
        brackets += c == '[' ? 1 : c == ']' ? -1 : 0;
        // Catches a closer that comes before its opener: ")(" ends at zero but dips to -1 on the
        // way.
        if (braces < 0 || parens < 0 || brackets < 0)
            balanced = false;
    }
    if (source.empty() || !balanced || braces || parens || brackets) {
        if (error) {
            error->code = 3;
            error->description = source.empty() ? "empty source" : "unbalanced brackets";
        }
        // The handle stays empty, so looking up a function in it finds nothing.
        return l;
    }
    l.source = std::make_shared<std::string>(source);
    return l;
}

RenderPipelineState Device::NewRenderPipelineState(const RenderPipelineDescriptor& desc, Error* error) {
    RenderPipelineState s;
    if (!data)
        return s;
    // A function that NewFunction did not find arrives here as an empty handle and is reported as
    // missing.
    if (!desc.vertexFunction || !desc.fragmentFunction) {
        if (error) {
            error->code = 1;
            error->description = "a vertex and a fragment function are required";
        }
        return s;
    }
    // Counts successful creations alone, so a test of the caller's caching can rely on the number.
    ++data->pipelineStates;
    s.desc = std::make_shared<RenderPipelineDescriptor>(desc);
    return s;
}

DepthStencilState Device::NewDepthStencilState(const DepthStencilDescriptor& desc) {
    DepthStencilState s;
    if (data)
        s.desc = std::make_shared<DepthStencilDescriptor>(desc);
    return s;
}

std::vector<std::string>& Device::Log() const {
    // Static, because a reference is returned and needs something that outlives the call; all
    // empty devices share it.
    static std::vector<std::string> none;
    // This is the live log, so a caller can clear it between steps.
    return data ? data->log : none;
}

int Device::PipelineStatesCreated() const { return data ? data->pipelineStates : 0; }

// Returns a copy, unlike Log, so changing the result leaves the device's record alone.
std::vector<std::string> Device::LibrarySources() const {
    return data ? data->librarySources : std::vector<std::string>();
}

}  // namespace mtlpp
