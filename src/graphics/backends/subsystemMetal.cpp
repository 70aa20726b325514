/*
 * Turns graphics calls into Metal work through module-wide state: setters mostly record the
 * shader, textures, buffers, blending and target, and a draw turns that record into a pipeline
 * state and encoder commands. A render pass opens at the first draw that needs it and ends when
 * the target changes, a blit is needed or the frame ends. Vertex, index and constant data are
 * copied into one block of memory that Metal reads as MainBuffer, at offsets kept by each buffer
 * and shader. Init must succeed first, and drawing belongs between BeginFrame, which makes the
 * command buffer and fetches the drawable, and EndFrame, which commits them. Shaders go from GLSL
 * through a translator to Metal source, which is compiled at run time.
 */
#include "graphics/backends/subsystemMetal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/wxlog.h"
#include "base/wxstring.h"
#include "data/brennac.h"
#include "graphics/mathtypes.h"
#include "graphics/shaders/hlslOutput.h"
#include "graphics/shaders/shaderloader.h"
#include "graphics/shaders/shaderTranslate.h"
#include "platform/os/sysctl.h"

namespace brnmetal {
// Stays empty until Init succeeds; Init takes a filled device as the sign that its work is done.
mtlpp::Device device;
mtlpp::MetalLayer layer;
mtlpp::CommandQueue commandQueue;
mtlpp::CommandBuffer commandBuffer;
mtlpp::Drawable drawable;
// Empty between passes. CheckRenderCommandEncoder fills it and EndEncoder empties it, so testing
// it tells whether a pass is open.
mtlpp::RenderCommandEncoder renderCommandEncoder;
// CPU address of the ring. MainBuffer is made over this same memory, so bytes copied here are the
// bytes a draw reads.
unsigned char* bufferPtr = nullptr;
// Next free byte of the ring. It starts at 0 and grows in steps of 256, so each offset handed out
// is a multiple of 256.
int bufferOffset = 0;
mtlpp::Buffer MainBuffer;
std::vector<TShaderMetal*> shaders;
// The live buffers, keyed by their own address, so that BeginFrame can reach each one and forget
// its ring offset.
HashMap<const void*, TBufferMetal*, PointerHash<>> bufferHash(4096);
// A slot has an entry here or in ftextures, not both: each bind method fills one array and nulls
// the other. fdtextures then chooses between the depth and color texture of the framebuffer.
TTextureMetal* textures[8] = {};
TFramebufferMetal* ftextures[8] = {};
bool fdtextures[8] = {};
const TShaderMetal* currentShader = nullptr;
// Null stands for the window's drawable.
TFramebufferMetal* currentFramebuffer = nullptr;
TFramebufferMetal* firstFramebuffer = nullptr;
TBufferMetal* vertexBuffer = nullptr;
TBufferMetal* indexBuffer = nullptr;
// A clear waiting for the next pass to open. Metal clears through the load action of a pass, so
// the request has to be kept until then.
bool clearTarget = false;
bool cull = false;
bool depthTest = false;
// Already converted by toMEnum; makePipeline passes these straight to the pipeline descriptor.
int a_source = 1, a_target = 1, a_alpha_src = 1, a_alpha_dst = 1;
bool syncedFrame = false;
// A major of 0 means not read yet, and -1 means that reading failed.
kern kernelVersion = {0, 0, 0};
TGraphicsSubSystemMetal* backend = nullptr;

// Metal allows one open encoder per command buffer, so this must run before a blit or a pass on
// another target. It does nothing when no pass is open.
void EndEncoder() {
    if (renderCommandEncoder) {
        renderCommandEncoder.EndEncoding();
        renderCommandEncoder = mtlpp::RenderCommandEncoder();
    }
}
}  // namespace brnmetal

using namespace brnmetal;

SDL_Window* TGraphicsSubSystemMetal::window = nullptr;

namespace {

void readKernelVersion() {
    if (kernelVersion.major != 0)
        return;
    // Set before the read so that a failure is not retried on each call. Parts the text lacks also
    // stay -1: "18.7" gives 18, 7, -1.
    kernelVersion = {-1, -1, -1};
    char release[256];
    if (SystemValue("kern.osrelease", release, sizeof release))
        std::sscanf(release, "%hd.%hd.%hd", &kernelVersion.major, &kernelVersion.minor, &kernelVersion.patch);
}

// Allocates on the first success only; later calls find the pointer set and return true. The
// memory is kept for the life of the program.
bool allocateRing() {
    if (!bufferPtr) {
        bufferPtr = static_cast<unsigned char*>(std::aligned_alloc(4096, kRingSize));
        if (!bufferPtr) {
            BRN_LOG(0, L"Metal: cannot allocate the %d byte vertex ring", kRingSize);
            return false;
        }
    }
    return true;
}

// Width and height of the current target.
void targetSize(int& w, int& h) {
    if (currentFramebuffer) {
        w = currentFramebuffer->width;
        h = currentFramebuffer->height;
    } else if (backend) {
        w = backend->width;
        h = backend->height;
    } else {
        w = h = 0;
    }
}

// One filter serves both shrinking and enlarging, and one address mode serves all three axes.
mtlpp::SamplerState makeSampler(bool nearest, mtlpp::SamplerAddressMode address) {
    mtlpp::SamplerDescriptor d;
    d.minFilter = d.magFilter = nearest ? mtlpp::SamplerMinMagFilter::Nearest : mtlpp::SamplerMinMagFilter::Linear;
    d.sAddressMode = d.tAddressMode = d.rAddressMode = address;
    return device.NewSamplerState(d);
}

// A negative offset means the current data is not in the ring yet. A buffer used by several draws
// of a frame is therefore copied once, until Update or BeginFrame resets the offset.
void uploadBuffer(TBufferMetal* b) {
    if (b && b->offset < 0)
        b->offset = NextBufferOffset(b->length, b->data);
}

}  // namespace

// --- free functions ---------------------------------------------------------------

void GetKernelVersion(kern* out) {
    readKernelVersion();
    if (out)
        *out = kernelVersion;
}

// The sign is that of the given version minus the running one: positive when the argument is
// newer. On kernel 18.7.0, (19, 0, 0) gives 1 and (18, 2, 0) gives 2 - 7 = -5. The first part that
// differs decides.
int CompareKernelVersion(short major, short minor, short patch) {
    readKernelVersion();
    if (major != kernelVersion.major)
        return major - kernelVersion.major;
    if (minor != kernelVersion.minor)
        return minor - kernelVersion.minor;
    return patch - kernelVersion.patch;
}

// Reserves len bytes in the ring, copies src there if given, and returns the offset. A block is
// never split: one that does not fit in the rest starts again at 0. A negative or oversized len
// returns 0 and copies nothing, so 0 alone does not tell success from failure.
int NextBufferOffset(int len, const void* src) {
    if (!allocateRing() || len < 0 || len > kRingSize)
        return 0;
    if (bufferOffset + len > kRingSize)
        bufferOffset = 0;
    int at = bufferOffset;
    if (len > 0 && src)
        std::memcpy(bufferPtr + at, src, len);
    // Rounds the step up to a multiple of 256, which meets Metal's offset alignment for constant
    // buffers: len 1 and 256 both advance by 256, len 257 by 512.
    if (len > 0)
        bufferOffset += ((len - 1) & ~255) + 256;
    return at;
}

// Mostly the mode minus one, so 5 gives 4, but two pairs trade places: 7 and 8 give 8 and 9, while
// 9 and 10 give 6 and 7. Values outside 2 to 11 give 0.
int toMEnum(eBlendMode mode) {
    switch (static_cast<int>(mode)) {
    case 2: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    case 6: return 5;
    case 7: return 8;
    case 8: return 9;
    case 9: return 6;
    case 10: return 7;
    case 11: return 10;
    default: return 0;
    }
}

// Opens a pass on the current target unless one is open, so changing currentFramebuffer has no
// effect on drawing until EndEncoder has run. It needs the command buffer made by BeginFrame.
void CheckRenderCommandEncoder() {
    if (renderCommandEncoder)
        return;
    mtlpp::RenderPassDescriptor pass;
    auto& color = pass.colorAttachments[0];
    color.texture = currentFramebuffer ? currentFramebuffer->colorTexture : drawable.GetTexture();
    // Load keeps what earlier passes drew, since a target may be left and taken up again within a
    // frame.
    color.loadAction = clearTarget ? mtlpp::LoadAction::Clear : mtlpp::LoadAction::Load;
    color.storeAction = mtlpp::StoreAction::Store;
    if (currentFramebuffer && currentFramebuffer->depthTexture) {
        pass.depthAttachment.texture = currentFramebuffer->depthTexture;
        // Depth follows color: one clear request resets both, depth to the far value 1.0.
        pass.depthAttachment.loadAction = color.loadAction;
        pass.depthAttachment.storeAction = mtlpp::StoreAction::Store;
        pass.depthAttachment.clearDepth = 1.0;
    }
    if (clearTarget && backend) {
        const unsigned char* c = backend->clearColor;  // alpha, red, green, blue
        color.clearColor = {c[1] / 255.0, c[2] / 255.0, c[3] / 255.0, c[0] / 255.0};
    }
    // The request is used up here; otherwise the next pass on this target would wipe what this one
    // draws.
    clearTarget = false;
    pass.renderTargetArrayLength = 1;
    renderCommandEncoder = commandBuffer.RenderCommandEncoder(pass);
}

namespace {

// Steps 1 and 2 of a draw: the pipeline state, or an empty one (logged).
mtlpp::RenderPipelineState makePipeline() {
    // Built afresh from the module state for each draw, so the setters have no cached pipeline to
    // invalidate.
    mtlpp::RenderPipelineDescriptor d;
    if (currentShader) {
        d.vertexFunction = currentShader->vertexFunction;
        d.fragmentFunction = currentShader->fragmentFunction;
    }
    auto& c = d.colorAttachments[0];
    // Must equal the format of the color attachment; createTextures makes its color textures in
    // this format too.
    c.pixelFormat = mtlpp::PixelFormat::BGRA8Unorm;
    c.blendingEnabled = true;
    c.sourceRGBBlendFactor = a_source;
    c.destinationRGBBlendFactor = a_target;
    c.sourceAlphaBlendFactor = a_alpha_src;
    c.destinationAlphaBlendFactor = a_alpha_dst;
    // Sample count and depth format must also agree with the pass, or Metal rejects the pairing.
    // The 4 here matches the sampleCount set in createTextures.
    if (currentFramebuffer) {
        if (currentFramebuffer->multisampled)
            d.sampleCount = 4;
        if (currentFramebuffer->hasDepth)
            d.depthAttachmentPixelFormat = mtlpp::PixelFormat::Depth32Float;
    }
    mtlpp::Error error;
    mtlpp::RenderPipelineState state = device.NewRenderPipelineState(d, &error);
    if (error.GetCode() != 0)
        BRN_LOG(2, L"%d %s", error.GetCode(), error.GetLocalizedDescription().c_str());
    return state;
}

// A draw without a pipeline state (no shader, or one that did not build) is
// skipped; the pass still opens so that a pending clear happens.
bool prepare() {
    mtlpp::RenderPipelineState state = makePipeline();
    CheckRenderCommandEncoder();
    if (!state)
        return false;
    // A new encoder starts with nothing bound, so the occupied slots are set again before each
    // draw.
    for (int i = 0; i < 8; ++i) {
        if (textures[i] && textures[i]->texture) {
            renderCommandEncoder.SetFragmentTexture(textures[i]->texture, i);
            renderCommandEncoder.SetFragmentSamplerState(textures[i]->sampler, i);
        }
        if (TFramebufferMetal* f = ftextures[i]) {
            if (fdtextures[i]) {
                renderCommandEncoder.SetFragmentTexture(f->depthTexture, i);
                renderCommandEncoder.SetFragmentSamplerState(f->depthSampler, i);
            } else {
                renderCommandEncoder.SetFragmentTexture(f->colorTexture, i);
                renderCommandEncoder.SetFragmentSamplerState(f->colorSampler, i);
            }
        }
    }
    if (cull)
        renderCommandEncoder.SetCullMode(mtlpp::CullMode::None);
    // Smaller depth wins and equal depth fails, so a fragment at exactly 1.0 does not pass against
    // a freshly cleared target.
    if (depthTest) {
        mtlpp::DepthStencilDescriptor ds;
        ds.depthWriteEnabled = true;
        ds.depthCompareFunction = mtlpp::CompareFunction::Less;
        renderCommandEncoder.SetDepthStencilState(device.NewDepthStencilState(ds));
    }
    renderCommandEncoder.SetRenderPipelineState(state);
    // Buffer index 0 carries vertices, 1 the vertex constants and 2 the pixel constants. The
    // translated shaders have to declare their buffers at the same indices.
    if (vertexBuffer) {
        uploadBuffer(vertexBuffer);
        renderCommandEncoder.SetVertexBuffer(MainBuffer, vertexBuffer->offset, 0);
    }
    // Not null at this point, as without a shader there would be no pipeline state. The cast is
    // needed because Use keeps a const pointer while the ring offsets are stored in the shader.
    TShaderMetal* shader = const_cast<TShaderMetal*>(currentShader);
    // A changed block goes to a new place in the ring instead of over its old copy. Draws already
    // encoded run later and still refer to the old offset, so two draws with different uniforms
    // each see their own values.
    if (shader->vsDirty) {
        shader->vsOffset = NextBufferOffset(shader->vsBlockSize, shader->vsBlock);
        shader->vsDirty = false;
    }
    renderCommandEncoder.SetVertexBuffer(MainBuffer, shader->vsOffset, 1);
    if (shader->psDirty) {
        shader->psOffset = NextBufferOffset(shader->psBlockSize, shader->psBlock);
        shader->psDirty = false;
    }
    renderCommandEncoder.SetFragmentBuffer(MainBuffer, shader->psOffset, 2);
    return true;
}

}  // namespace

// With bind false the pipeline state is built and dropped, and only the pass is opened. With bind
// true everything a draw needs is set, but nothing is drawn.
void PreparePipeline(bool bind) {
    if (!bind) {
        makePipeline();
        CheckRenderCommandEncoder();
        return;
    }
    prepare();
}

// --- the backend --------------------------------------------------------------------

TGraphicsSubSystemMetal::TGraphicsSubSystemMetal() {
    renderTargetsUpright = true;
    projectionFlipY = false;
    projectionHalfPixel = false;
    // The free functions reach the window size and clear color through this pointer.
    backend = this;
}

TGraphicsSubSystemMetal::~TGraphicsSubSystemMetal() {
    // A newer instance may have taken over the pointer, which must then stay as it is.
    if (backend == this)
        backend = nullptr;
    // Init handed out the addresses of width and height, which end with this object.
    mtlpp::MetalView::SetSizeReceiver(nullptr, nullptr);
}

TFramebuffer* TGraphicsSubSystemMetal::CreateFramebuffer() { return new TFramebufferMetal(); }
TTexture* TGraphicsSubSystemMetal::CreateTexture() { return new TTextureMetal(); }
TShader* TGraphicsSubSystemMetal::CreateShader() { return new TShaderMetal(); }
TBuffer* TGraphicsSubSystemMetal::CreateBuffer(bool index, bool dynamic, int size) {
    return new TBufferMetal(index, dynamic, size);
}
TFramebuffer* TGraphicsSubSystemMetal::GetCurrentFramebuffer() { return currentFramebuffer; }

// Can be called again: after success it returns at once, after failure it tries anew. The static
// window has to be set beforehand, since the layer is created from it.
bool TGraphicsSubSystemMetal::Init() {
    if (device)
        return true;
    readKernelVersion();
    // An unreadable kernel version has major -1 and is refused here as well.
    if (kernelVersion.major < 18)
        return false;
    backend = this;
    mtlpp::MetalView::SetSizeReceiver(&width, &height);
    layer = mtlpp::Device::CreateDeviceWithSDLWindow(window);
    device = mtlpp::Device::DeviceFromLayer(layer);
    if (!device)
        return false;
    commandQueue = device.NewCommandQueue();
    if (!allocateRing()) {
        // Emptied again so that a later Init does not mistake this failure for a finished setup.
        device = mtlpp::Device();
        return false;
    }
    if (bufferOffset > kRingSize)
        bufferOffset = 0;
    // Wraps the ring without copying it. The deallocator is empty because bufferPtr stays owned by
    // this module and outlives the Metal buffer.
    MainBuffer = device.NewBuffer(bufferPtr, kRingSize, 0, [](void*, uint32_t) {});
    return true;
}

void TGraphicsSubSystemMetal::BeginFrame() {
    FlushHeldDraws();
    syncedFrame = false;
    // Ring offsets do not carry over between frames, since newer data may have replaced what they
    // point to. Marking everything here makes the first use in the frame copy it again.
    for (TShaderMetal* s : shaders)
        s->vsDirty = s->psDirty = true;
    for (auto& node : bufferHash)
        node.second->offset = -1;
    commandBuffer = commandQueue.CommandBuffer();
    if (TBrennac::IsBrnPlayerMode())
        commandBuffer.AddCompletedHandler([](const mtlpp::CommandBuffer&) {});
    drawable = layer.NextDrawable();
    // Each frame starts on the drawable, so a framebuffer has to be bound again. Ending the
    // encoder makes the next draw open its pass on the new command buffer.
    currentFramebuffer = nullptr;
    EndEncoder();
}

void TGraphicsSubSystemMetal::EndFrame() {
    FlushHeldDraws();
    EndEncoder();
    mtlpp::BlitCommandEncoder blit = commandBuffer.BlitCommandEncoder();
    // Synchronize brings the CPU-side copy of a texture up to date with what the GPU drew, which
    // GetBytes relies on.
    blit.Synchronize(drawable.GetTexture(), 0, 0);
    // Skipped when SyncScreen has already encoded this copy during the frame.
    if (firstFramebuffer && !syncedFrame)
        blit.Synchronize(firstFramebuffer->colorTexture);
    blit.EndEncoding();
    commandBuffer.Present(drawable);
    // Nothing more can be encoded after the commit, so the blit and the present must come before
    // it.
    commandBuffer.Commit();
    commandQueue.InsertDebugCaptureBoundary();
    // Outside player mode the drawable is let go at once; in player mode it is held until
    // BeginFrame replaces it.
    if (!TBrennac::IsBrnPlayerMode())
        drawable = mtlpp::Drawable();
}

// Encodes the copy of the first framebuffer at this point of the frame. EndFrame then leaves it
// out, so later drawing is not part of the CPU copy. The copy itself runs after the command buffer
// is committed.
void TGraphicsSubSystemMetal::SyncScreen() {
    FlushHeldDraws();
    if (!firstFramebuffer)
        return;
    EndEncoder();
    mtlpp::BlitCommandEncoder blit = commandBuffer.BlitCommandEncoder();
    blit.Synchronize(firstFramebuffer->colorTexture);
    blit.EndEncoding();
    syncedFrame = true;
}

void TGraphicsSubSystemMetal::DrawArraysTriangles(int first, int count) {
    FlushHeldDraws();
    if (prepare())
        renderCommandEncoder.Draw(mtlpp::PrimitiveType::Triangle, first, count);
}

void TGraphicsSubSystemMetal::DrawArraysLines(int first, int count) {
    FlushHeldDraws();
    if (prepare())
        renderCommandEncoder.Draw(mtlpp::PrimitiveType::Line, first, count);
}

void TGraphicsSubSystemMetal::DrawIndexedTriangles(int first, int count) {
    FlushHeldDraws();
    // Returns before prepare, so an empty draw opens no pass and a waiting clear goes on waiting.
    if (count == 0)
        return;
    if (!prepare() || !indexBuffer)
        return;
    uploadBuffer(indexBuffer);
    // Indices are 32 bits wide and first counts indices, so it is scaled to bytes: first 6 starts
    // 24 bytes into the buffer's data.
    renderCommandEncoder.DrawIndexed(mtlpp::PrimitiveType::Triangle, count, mtlpp::IndexType::UInt32, MainBuffer,
                                     indexBuffer->offset + 4 * first);
}

void TGraphicsSubSystemMetal::BindBackbuffer() {
    FlushHeldDraws();
    // Already on the drawable: returning early keeps the open pass instead of splitting it.
    if (!currentFramebuffer)
        return;
    currentFramebuffer = nullptr;
    EndEncoder();
}

void TGraphicsSubSystemMetal::ClearTextureSlot(int slot) {
    FlushHeldDraws();
    if (slot < 0 || slot >= 8)
        return;
    textures[slot] = nullptr;
    ftextures[slot] = nullptr;
    fdtextures[slot] = false;
}

void TGraphicsSubSystemMetal::SetClearColor(float r, float g, float b, float a) {
    FlushHeldDraws();
    // Clamps to 0..255 and cuts the fraction: 0.5 becomes 127.5 and then 127, and 2.0 becomes 255.
    auto byte = [](float v) {
        float s = v * 255.0f;
        if (!(s > 0))  // NaN and negatives
            return static_cast<unsigned char>(0);
        return static_cast<unsigned char>(s >= 255 ? 255 : static_cast<int>(s));
    };
    clearColor[0] = byte(a);
    clearColor[1] = byte(r);
    clearColor[2] = byte(g);
    clearColor[3] = byte(b);
}

// Records the request only. The next pass to open does the clearing, and a pass that is already
// open goes on unchanged.
void TGraphicsSubSystemMetal::Clear(bool) {
    FlushHeldDraws();
    clearTarget = true;
}

void TGraphicsSubSystemMetal::SetBlendMode(eBlendMode srcColor, eBlendMode dstColor, eBlendMode srcAlpha,
                                           eBlendMode dstAlpha) {
    FlushHeldDraws();
    a_source = toMEnum(srcColor);
    a_target = toMEnum(dstColor);
    // A zero source alpha mode means that alpha blends with the color factors; dstAlpha is then
    // ignored.
    if (srcAlpha == 0) {
        a_alpha_src = a_source;
        a_alpha_dst = a_target;
    } else {
        a_alpha_src = toMEnum(srcAlpha);
        a_alpha_dst = toMEnum(dstAlpha);
    }
}

// Reads the first framebuffer, not the current target, and from its CPU-side copy. The caller's
// dst must hold 3 * w * h bytes.
bool TGraphicsSubSystemMetal::CopyScreenshot(int x, int y, int w, int h, void* dst) {
    FlushHeldDraws();
    if (!firstFramebuffer || !dst || w <= 0 || h <= 0 || x < 0 || y < 0)
        return false;
    // The image form holds an 8-byte header before its RGB rows: a region of
    // fewer than 8 pixels needs more than 4 bytes per pixel.
    size_t pixels = static_cast<size_t>(w) * h;
    std::vector<unsigned char> tmp(std::max(pixels * 4, 8 + pixels * 3) + 256);
    firstFramebuffer->colorTexture.GetBytes(tmp.data(), w * 4, mtlpp::Region(x, y, w, h), 0);
    unsigned char* out = static_cast<unsigned char*>(dst);
    // Reverses the row order: with h = 3, source row 0 lands in output row 2. Output rows are
    // packed at 3 bytes per pixel without padding.
    for (int i = 0; i < h; ++i)
        std::memcpy(out + 3 * static_cast<size_t>(w) * (h - 1 - i), tmp.data() + 8 + 3 * static_cast<size_t>(w) * i,
                    3 * static_cast<size_t>(w));
    return true;
}

void TGraphicsSubSystemMetal::Resize(int w, int h, bool) {
    FlushHeldDraws();
    width = w;
    height = h;
}

void TGraphicsSubSystemMetal::Scissor(int x, int y, int w, int h) {
    FlushHeldDraws();
    // An origin below 0 or above 100000 is replaced by 0, not clamped to the nearer limit.
    int xs = (x >= 0 && x <= 100000) ? x : 0;
    int ys = (y >= 0 && y <= 100000) ? y : 0;
    int W, H;
    targetSize(W, H);
    // Cut at the right edge of the target but kept at least 1: with W = 800, x = 700 and w = 200
    // the width is 100.
    int ws = std::max(1, std::min(W - xs, w));
    int hs = std::max(1, std::min(H - ys, h));
    // The caller's y counts from the bottom edge and Metal's from the top: with H = 600, y = 100
    // and h = 200 the rectangle starts at row 300.
    int top = H - (ys + hs);
    // The rectangle is set on the open pass only and is not remembered; a pass opened later starts
    // with the whole target.
    if (!renderCommandEncoder)
        return;
    // Metal refuses a rectangle outside the target: clip what lies beyond it.
    if (xs >= W) {
        xs = std::max(0, W - 1);
        ws = 1;
    }
    // Happens when y lies beyond the target: H = 600 and y = 700 give height 1 and top -101, which
    // ends as one row at 0.
    if (top < 0) {
        hs = std::max(1, hs + top);
        top = 0;
    }
    renderCommandEncoder.SetScissorRect(
        {static_cast<uint32_t>(xs), static_cast<uint32_t>(top), static_cast<uint32_t>(ws), static_cast<uint32_t>(hs)});
}

void TGraphicsSubSystemMetal::ScissorEnd() {
    FlushHeldDraws();
    int W, H;
    targetSize(W, H);
    if (renderCommandEncoder)
        renderCommandEncoder.SetScissorRect(
            {0, 0, static_cast<uint32_t>(std::max(0, W)), static_cast<uint32_t>(std::max(0, H))});
}

void TGraphicsSubSystemMetal::EnableDepthTest(bool on) {
    FlushHeldDraws();
    depthTest = on;
}
void TGraphicsSubSystemMetal::EnableCulling(bool on) {
    FlushHeldDraws();
    cull = on;
}
std::string TGraphicsSubSystemMetal::GetAdapterInfo() { return device.GetName(); }

// --- render targets -------------------------------------------------------------------

// The module would otherwise keep pointers to a freed object; a screenshot or
// a draw through them would read freed memory.
TFramebufferMetal::~TFramebufferMetal() {
    FlushHeldDraws();
    // The open pass draws into this object's textures, so it is closed along with dropping the
    // pointer.
    if (currentFramebuffer == this) {
        currentFramebuffer = nullptr;
        EndEncoder();
    }
    if (firstFramebuffer == this)
        firstFramebuffer = nullptr;
    for (int i = 0; i < 8; ++i)
        if (ftextures[i] == this) {
            ftextures[i] = nullptr;
            fdtextures[i] = false;
        }
}

// Can run again on the same object, replacing its textures and samplers. Negative sizes are passed
// to Metal as 0.
void TFramebufferMetal::createTextures(bool nearest, bool depth, int w, int h, bool multisample) {
    FlushHeldDraws();
    width = w;
    height = h;
    hasDepth = depth;
    multisampled = multisample;
    auto desc = mtlpp::TextureDescriptor::Texture2DDescriptor(mtlpp::PixelFormat::BGRA8Unorm, std::max(0, w),
                                                              std::max(0, h), false);
    // Both uses are needed: the texture is drawn into as a target and sampled later through
    // BindTexture.
    desc.usage = mtlpp::TextureUsageShaderRead | mtlpp::TextureUsageRenderTarget;
    if (multisample) {
        desc.storageMode = mtlpp::StorageMode::Private;
        desc.sampleCount = 4;
        desc.textureType = mtlpp::TextureType::Texture2DMultisample;
    }
    colorTexture = device.NewTexture(desc);
    colorSampler = makeSampler(nearest, mtlpp::SamplerAddressMode::ClampToZero);
    // Emptied first, because CheckRenderCommandEncoder attaches depth whenever this texture
    // exists. A leftover from an earlier creation would not match hasDepth.
    depthTexture = mtlpp::Texture();
    depthSampler = mtlpp::SamplerState();
    if (depth) {
        // Reusing the descriptor keeps size and sample count equal to those of the color texture,
        // as attachments of one pass require.
        desc.pixelFormat = mtlpp::PixelFormat::Depth32Float;
        desc.storageMode = mtlpp::StorageMode::Private;
        depthTexture = device.NewTexture(desc);
        depthSampler = makeSampler(true, mtlpp::SamplerAddressMode::ClampToZero);
    }
}

void TFramebufferMetal::Create(bool nearest, bool depth, bool, int w, int h, bool) {
    // The first framebuffer made this way becomes the source for screenshots and SyncScreen.
    // CreateMultisampled leaves the pointer alone.
    if (!firstFramebuffer)
        firstFramebuffer = this;
    createTextures(nearest, depth, w, h, false);
}

void TFramebufferMetal::CreateMultisampled(bool nearest, bool depth, int w, int h) {
    createTextures(nearest, depth, w, h, true);
}

void TFramebufferMetal::Bind() {
    FlushHeldDraws();
    // A clear asked for on the old target but not yet carried out is parked there. After clearing
    // A, binding B and then binding A again, the clear still falls on A and not on B.
    if (clearTarget && currentFramebuffer) {
        currentFramebuffer->pendingClear = true;
        clearTarget = false;
    }
    currentFramebuffer = this;
    EndEncoder();
    if (pendingClear) {
        pendingClear = false;
        clearTarget = true;
    }
}

void TFramebufferMetal::BindTexture(int slot) {
    FlushHeldDraws();
    if (slot < 0 || slot >= 8)
        return;
    ftextures[slot] = this;
    fdtextures[slot] = false;
    textures[slot] = nullptr;
}

void TFramebufferMetal::BindDepthTexture(int slot) {
    FlushHeldDraws();
    if (slot < 0 || slot >= 8)
        return;
    ftextures[slot] = this;
    fdtextures[slot] = true;
    textures[slot] = nullptr;
}

// Opens a pass that loads the multisampled content and resolves it into the target when the pass
// ends, which takes no draw. This framebuffer stays current, so draws that follow join the same
// pass and are resolved too. A null or foreign target is ignored.
void TFramebufferMetal::ResolveTo(TFramebuffer* target) {
    FlushHeldDraws();
    TFramebufferMetal* to = dynamic_cast<TFramebufferMetal*>(target);
    if (!to)
        return;
    currentFramebuffer = this;
    EndEncoder();
    mtlpp::RenderPassDescriptor pass;
    auto& c = pass.colorAttachments[0];
    c.texture = colorTexture;
    c.loadAction = mtlpp::LoadAction::Load;
    c.storeAction = mtlpp::StoreAction::MultisampleResolve;
    c.resolveTexture = to->colorTexture;
    // Depth is resolved only when both sides have it, since a resolve needs a texture at each end.
    if (hasDepth && to->hasDepth) {
        pass.depthAttachment.texture = depthTexture;
        pass.depthAttachment.loadAction = mtlpp::LoadAction::Load;
        pass.depthAttachment.storeAction = mtlpp::StoreAction::MultisampleResolve;
        pass.depthAttachment.resolveTexture = to->depthTexture;
    }
    pass.renderTargetArrayLength = 1;
    renderCommandEncoder = commandBuffer.RenderCommandEncoder(pass);
}

// Returns a new object that shares this framebuffer's color texture instead of copying pixels, so
// later drawing into the framebuffer shows in it. The caller receives the object and has to delete
// it.
TTexture* TFramebufferMetal::DetachTexture() {
    FlushHeldDraws();
    TTextureMetal* t = new TTextureMetal();
    t->texture = colorTexture;
    t->sampler = colorSampler;
    t->width = width;
    t->height = height;
    return t;
}

// --- textures ---------------------------------------------------------------------------

TTextureMetal::~TTextureMetal() {
    FlushHeldDraws();
    // Iterates by reference so that the slot itself is emptied; prepare would otherwise read
    // through a dangling pointer.
    for (auto*& t : textures)
        if (t == this)
            t = nullptr;
}

// Of the two filters only the first is used, and anything other than nearest becomes linear.
void TTextureMetal::Create(TInterpolationEnum filter, TInterpolationEnum, bool, bool, int, int w, int h) {
    FlushHeldDraws();
    width = w;
    height = h;
    auto desc = mtlpp::TextureDescriptor::Texture2DDescriptor(mtlpp::PixelFormat::RGBA8Unorm, std::max(0, w),
                                                              std::max(0, h), false);
    desc.usage = mtlpp::TextureUsageShaderRead | mtlpp::TextureUsageRenderTarget;
    texture = device.NewTexture(desc);
    bool nearest = filter == eInterpolationNearest;
    sampler = makeSampler(nearest, mtlpp::SamplerAddressMode::ClampToZero);
    linear = nearest ? 0 : 1;
}

// One 32-bit float per pixel in a single channel, with linear filtering.
void TTextureMetal::CreateFloatTexture(int w, int h) {
    FlushHeldDraws();
    width = w;
    height = h;
    auto desc = mtlpp::TextureDescriptor::Texture2DDescriptor(mtlpp::PixelFormat::R32Float, std::max(0, w),
                                                              std::max(0, h), false);
    desc.usage = mtlpp::TextureUsageShaderRead | mtlpp::TextureUsageRenderTarget;
    texture = device.NewTexture(desc);
    sampler = makeSampler(false, mtlpp::SamplerAddressMode::ClampToZero);
    linear = 1;
}

void TTextureMetal::Bind(int slot) {
    FlushHeldDraws();
    if (slot < 0 || slot >= 8)
        return;
    textures[slot] = this;
    ftextures[slot] = nullptr;
    fdtextures[slot] = false;
}

void TTextureMetal::Update(const char* data) { Update(0, 0, width, height, data); }

void TTextureMetal::Update(int x, int y, int w, int h, const char* data) {
    FlushHeldDraws();
    if (!texture || !data || x < 0 || y < 0 || w <= 0 || h <= 0)
        return;
    // Source rows are packed to the width of the region, not of the texture: w = 64 means 256
    // bytes per row. Four bytes per pixel hold for both formats created here, RGBA8 and R32Float.
    texture.Replace(mtlpp::Region(x, y, w, h), 0, data, w * 4);
}

// Builds a new sampler, as a Metal sampler state cannot be changed. The border color arguments are
// not used; the border mode reads as zero outside the texture.
void TTextureMetal::SetAddressHandling(TInterpolationEnum filter, TAddressType address, float, float, float, float) {
    FlushHeldDraws();
    bool nearest = filter == eInterpolationNearest;
    linear = nearest ? 0 : 1;
    mtlpp::SamplerAddressMode mode = address == eAddressBorder  ? mtlpp::SamplerAddressMode::ClampToZero
                                     : address == eAddressClamp ? mtlpp::SamplerAddressMode::ClampToEdge
                                                                : mtlpp::SamplerAddressMode::Repeat;
    sampler = makeSampler(nearest, mode);
}

// --- buffers ------------------------------------------------------------------------------

TBufferMetal::TBufferMetal(bool idx, bool, int) : index(idx) { bufferHash.put(this, this); }

TBufferMetal::~TBufferMetal() {
    FlushHeldDraws();
    // BeginFrame writes to each buffer in this table, so the entry must go before the object does.
    bufferHash.remove(this);
    if (vertexBuffer == this)
        vertexBuffer = nullptr;
    if (indexBuffer == this)
        indexBuffer = nullptr;
    delete[] data;
}

// len is in bytes, whatever the pointer type. The buffer becomes the bound one even if the data is
// then rejected.
void TBufferMetal::Update(int len, float* src) {
    FlushHeldDraws();
    Bind();
    if (len < 0 || (len > 0 && !src))
        return;
    // Storage is replaced only when the size changes. If the allocation fails, data is null and
    // length 0, so the copy below is skipped.
    if (len != length) {
        delete[] data;
        data = len > 0 ? new (std::nothrow) unsigned char[len] : nullptr;
        length = data ? len : 0;
    }
    if (length > 0)
        std::memcpy(data, src, length);
    // Makes the next draw copy the new data to another place in the ring, while draws already
    // encoded keep the old copy.
    offset = -1;
}

// Only the pointer type changes, not the length: 6 shorts are passed as 12 bytes.
void TBufferMetal::Update(int len, short* src) { Update(len, reinterpret_cast<float*>(src)); }
void TBufferMetal::Update(int len, unsigned char* src) { Update(len, reinterpret_cast<float*>(src)); }

void TBufferMetal::Bind() {
    FlushHeldDraws();
    if (index)
        indexBuffer = this;
    else
        vertexBuffer = this;
}

// --- shaders -------------------------------------------------------------------------------

const char* const kSaturationShaderName = "sht_color.bin";
// Takes the place of the fragment source of the shader named above. The vertex source still comes
// from the container, so it has to supply the varying texcoord.
const char* const kSaturationFragment =
    "uniform sampler2D composite; uniform int renderpass; uniform float noise; uniform float noiseFactor; uniform "
    "float iTime; uniform vec2 weights; uniform vec4 shader_coeff; varying vec2 texcoord; vec4 identity(vec2 uv) { "
    "return texture2D(composite, uv.xy); } float rand(vec2 co) { return fract((sin(dot(co.xy, vec2(12.989800, "
    "78.233000))) * 43758.545300)); } vec3 rgb2hsv(vec3 c) { vec4 K = vec4(0.000000, -0.333333, 0.666667, "
    "-1.000000); vec4 p = c.g < c.b ? vec4(c.bg, K.wz) : vec4(c.gb, K.xy); vec4 q = c.r < p.x ? vec4(p.xyw, c.r) : "
    "vec4(c.r, p.yzx); float d = (q.x - min(q.w, q.y)); float e = 0.000000; return vec3(abs(q.z + (q.w - q.y) / "
    "max(6.0 * d + e, 0.001)), (d / (q.x + e)), q.x); } vec3 hsv2rgb(vec3 c) { vec4 K = vec4(1.000000, 0.666667, "
    "0.333333, 3.000000); vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www); return (c.z * mix(K.xxx, clamp((p - "
    "K.xxx), 0.000000, 1.000000), c.y)); } vec4 sat(vec2 uv) { vec4 textureColor = texture2D(composite, uv.xy); "
    "vec3 fragRGB = textureColor.xyz; vec3 fragHSV = rgb2hsv(fragRGB); fragHSV.x = mod(fragHSV.x + "
    "shader_coeff.x,1.0); fragHSV.y *= shader_coeff.y; fragHSV.z = clamp(((((fragHSV.z - 0.500000) * "
    "shader_coeff.z) + 0.500000) + shader_coeff.w), 0.000000, 1.000000); fragRGB = hsv2rgb(fragHSV); return "
    "vec4(fragRGB, 1.0); fragHSV.x = weights.y; vec3 fragRGBC = hsv2rgb(fragHSV); vec4 color = "
    "vec4(mix(fragRGB, fragRGBC, weights.x), textureColor.w); if(noise == 1.000000) { color += (noiseFactor * "
    "rand((uv.xy + vec2((iTime * 2.000000), 0.000000)))); } return color; } void main() { gl_FragColor = "
    "sat(texcoord); }";

// On success out holds the translated container; on failure it holds text that is logged.
bool Compile(const std::string& fragmentSource, const std::string& vertexSource, std::string& out, const char* name) {
    std::string fragment = fragmentSource;
    if (name && std::strcmp(name, kSaturationShaderName) == 0)
        fragment = kSaturationFragment;
    BRN_LOG(2, L"%s %s", fragment.c_str(), vertexSource.c_str());
    if (!TranslateShader(fragment, vertexSource, eTargetMetal, out)) {
        BRN_LOG(2, L"%s", out.c_str());
        return false;
    }
    return true;
}

// Listed so that BeginFrame can mark its constant blocks for upload; the destructor takes it off
// again.
TShaderMetal::TShaderMetal() { shaders.push_back(this); }

TShaderMetal::~TShaderMetal() {
    FlushHeldDraws();
    shaders.erase(std::remove(shaders.begin(), shaders.end(), this), shaders.end());
    if (currentShader == this)
        currentShader = nullptr;
}

bool TShaderMetal::Compile(const char* name) {
    std::string container;
    return ReadShaderContainer(name, container) && CompileFromMemory(container, name);
}

// Takes the GLSL sections out of the container, translates both together, and reads the Metal
// sections from the result with the same loader. A missing section or a failed translation returns
// before anything in this object has changed.
bool TShaderMetal::CompileFromMemory(const std::string& container, const char* name) {
    InitShaderTranslation();
    ShaderInfo ps, vs;
    if (!LoadShader(container, name, "glsl", "ps", &ps) || !LoadShader(container, name, "glsl", "vs", &vs))
        return false;
    std::string out;
    if (!::Compile(ps.code, vs.code, out, name))
        return false;
    ShaderInfo mps, mvs;
    if (!LoadShader(out, name, "metal", "ps", &mps) || !LoadShader(out, name, "metal", "vs", &mvs))
        return false;
    mtlpp::Error psError, vsError;
    mtlpp::Library psLibrary = device.NewLibrary(mps.code, mtlpp::CompileOptions(), &psError);
    mtlpp::Library vsLibrary = device.NewLibrary(mvs.code, mtlpp::CompileOptions(), &vsError);
    // The entry point names must be those the translator writes. A library that did not build
    // gives an empty function, which is caught below.
    fragmentFunction = psLibrary ? psLibrary.NewFunction("fs_func") : mtlpp::Function();
    vertexFunction = vsLibrary ? vsLibrary.NewFunction("vs_func") : mtlpp::Function();
    // Offsets come from the translated sections, as their code is what reads the blocks. The
    // vertex section goes first.
    SetupBlocks(mvs, mps);
    // Judged by the functions and not by the error codes, because Metal can report warnings
    // through the error object of a library that did build.
    if (!fragmentFunction || !vertexFunction) {
        BRN_LOG(0, L"Shader %s: the Metal library did not build: %s", name ? name : "",
                (psError.GetCode() ? psError : vsError).GetLocalizedDescription().c_str());
        return false;
    }
    return true;
}

// Only the pointer is kept; functions and constants are picked up at the next draw, so uniforms
// set after Use still count.
void TShaderMetal::Use() const {
    FlushHeldDraws();
    currentShader = this;
}

// Nine consecutive floats in the caller's order, neither transposed nor padded to four per row.
void TShaderMetal::SetMat3(const char* name, float* m) const { writeFloats(name, m, 9); }

// The cast only satisfies the pointer overload, which goes on to writeFloats and its const
// parameter.
void TShaderMetal::SetMat3(const char* name, const TMatrix3& m) const { SetMat3(name, const_cast<float*>(m.m)); }

void TShaderMetal::SetMat4(const char* name, float* m) const { writeFloats(name, m, 16); }

// Writes count matrices in one run of 16 floats each, so 4 matrices are 64 floats. Only the vertex
// block is addressed, and a count of 0 or less writes nothing.
void TShaderMetal::SetMat4(const char* name, int count, float* m) const {
    // Whole arrays only, as the block holds them from the first element.
    if (count > 0)
        writeVertexArray(name, m, 16 * count);
}

void TShaderMetal::SetMat4(const char* name, const TMatrix4& m) const { SetMat4(name, const_cast<float*>(m.m)); }
