// The drawing front end: construction, the backend resources, the scene
// resize with its aspect fit, buffers, atlas statistics, memory lent to
// picture loading and the wiring of the picture code.
#include "graphics/graphics.h"

#include <algorithm>
#include <cstring>
#include <thread>

#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/pictureHost.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePreloader.h"
#include "graphics/pictures/spriteCache.h"
#include "graphics/shaders/shadertextures.h"
#include "graphics/tessellator/vaser.h"
#include "graphics_internal.h"

TGraphicsDiagnostics g_graphicsDiagnostics;
TGraphicsInterface* graphics = nullptr;
bool MipmappingActivated = false;
// ResizeScene passes this to FitViewport: when true the render size is changed to match the
// surface's shape, when false the render size stays and the viewport gets bars.
bool g_unlockAspect = false;
// Init allocates this only while it is null, and the destructor frees it and zeroes both
// variables, so a later interface allocates its own.
unsigned char* tex_buf = nullptr;
long tex_buf_size = 0;
std::vector<TShader*> shader_list;
std::vector<std::vector<renderpass>> shader_renderpasses;
int shader_buffers = 0;
int shader_transition = -1;
std::vector<float> matrix1;

namespace {

// The diagnostics hooks are optional, so a missing one makes the call do nothing. Each beginRegion
// needs its endRegion once the allocations it names are done.
void beginRegion(const wchar_t* name) {
    if (g_graphicsDiagnostics.beginFixedRegion)
        g_graphicsDiagnostics.beginFixedRegion(name);
}
void endRegion() {
    if (g_graphicsDiagnostics.endFixedRegion)
        g_graphicsDiagnostics.endFixedRegion();
}

// Shaders bind pictures (files or render targets) through the picture code.
const TShaderPictureOps kShaderPictureOps = {
    [] { return new TPictureIO; },
    [](TPictureIO* p) { delete p; },
    [](TPictureIO* p) { p->RemoveSprite(); },
    [](TPictureIO* p, const char* path) { return p->LoadPicture(wxFileName(wxString(path)), TPictureIO::eLoadCached); },
    [](TPictureIO* p, TFramebuffer* target) {
        // Pass buffers and scene targets have the render size.
        const int w = graphics ? graphics->targetWidths[graphics->currentSlot] : 0;
        const int h = graphics ? graphics->targetHeights[graphics->currentSlot] : 0;
        // Both sizes are 0 while no interface exists; otherwise they are the sizes the current
        // slot's targets were really created with, not the ones last asked for.
        return p->CreateFromFramebuffer(target, w, h);
    },
    [](TPictureIO* p) { return p->GetSpriteHandle(); },
};

// Two triangles that share the diagonal from corner 0 to corner 2. Six indices of 4 bytes make the
// 24 bytes given wherever this table is uploaded.
const uint32_t kSingleQuad[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

// ---------------------------------------------------------------- picture host

// What the picture code asks of the front end.
class TGraphicsInterface::PictureHost : public TPictureHost {
public:
    // Keeps a reference to the interface that owns it, so the host must not stay registered once
    // that interface is gone; the destructor takes it out.
    explicit PictureHost(TGraphicsInterface& g) : m_g(g) {}

    bool CreateSprite(TSpriteHandle** sprite, const unsigned char* pixels, int width, int height, int bytesPerPixel,
                      int stride, bool texture) override {
        // Creation works on a local handle, and hand() writes the caller's pointer just once, with
        // either the finished sprite or null.
        TSpriteHandle* s = nullptr;
        const bool ok = m_g.CreateSprite(&s, pixels, width, height, bytesPerPixel, stride, texture);
        return hand(sprite, s, ok);
    }
    bool CreateScaledSprite(TSpriteHandle** sprite, const unsigned char* pixels, int width, int height,
                            int bytesPerPixel, int stride, float scale) override {
        TSpriteHandle* s = nullptr;
        const bool ok = m_g.CreateScaledSprite(&s, pixels, width, height, bytesPerPixel, stride, scale);
        return hand(sprite, s, ok);
    }
    void DeleteSprite(TSpriteHandle* sprite) override { m_g.DeleteSprite(sprite); }
    void ClearTextures() override { m_g.ClearTextures(); }
    void DrawSprite(TSpriteHandle* sprite, const TMatrix3& m, float x, float y, int width, float scale, float alpha,
                    bool mirror, unsigned int colour, TShader* shader, bool additive) override {
        m_g.Draw(sprite, m, x, y, static_cast<float>(width), scale, alpha, mirror, colour, shader, additive);
    }
    void DrawSpriteRect(TSpriteHandle* sprite, const wxRect& source, const wxRect& dest, float alpha, bool mirror,
                        unsigned int colour) override {
        TMatrix3 identity;
        identity.Identity();
        const FloatRect d{float(dest.x), float(dest.y), float(dest.width), float(dest.height)};
        m_g.Draw(sprite, identity, source, d, alpha, mirror, colour);
    }
    // The filter belongs to the atlas texture, not to the sprite, so every other sprite with a
    // part on the same texture changes with it.
    void SetLinearFilter(TSpriteHandle* sprite, bool linear) override {
        for (const TSpritePartHandle* part : sprite->parts) {
            // A part may carry an index outside the texture list; it is passed over so that the
            // remaining parts still get the filter.
            if (part->textureIndex < 0 || part->textureIndex >= static_cast<int>(m_g.textures.size()))
                continue;
            // A slot can outlive its texture, so the record and the backend texture inside it are
            // both checked before use.
            TTextureRecord* record = m_g.textures[part->textureIndex]->texture;
            if (record && record->texture)
                record->texture->SetAddressHandling(linear ? eInterpolationLinear : eInterpolationNearest,
                                                    eAddressClamp, 0, 0, 0, 0);
        }
    }
    TSpriteCache& GetSpriteCache() override { return *m_g.spriteCache; }
    TPictureMemBlock* GetMainMemBlock() override { return m_g.mainMemBlock; }

private:
    // The picture code wants no sprite at all when creation fails.
    bool hand(TSpriteHandle** out, TSpriteHandle* s, bool ok) {
        if (!ok) {
            m_g.DeleteSprite(s);
            s = nullptr;
        }
        *out = s;
        // Creation that reports success but yields no handle still counts as failure for the
        // picture code.
        return ok && s;
    }
    TGraphicsInterface& m_g;
};

// ---------------------------------------------------------------- construction

TGraphicsInterface::TGraphicsInterface(bool nearestNeighbour_, int preloadThreads, bool fullScreen_, bool resizeable_,
                                       bool textureCompression_, wxSize windowedSize_)
    : spriteCache(std::make_unique<TSpriteCache>()), preloadedPicManager(std::make_unique<TPreloadedPicManager>()) {
    beginRegion(L"Texture Memory");
    mainMemBlock = new TPictureMemBlock(100000);
    endRegion();
    beginRegion(L"Light Map Block");
    lightMapMemBlock = new TPictureMemBlock(4096);
    lightMapMemBlockOther = new TPictureMemBlock(4096);
    endRegion();
    // The number comes from game data: more threads than cores (at most 16)
    // only cost start-up time and memory.
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    // hardware_concurrency may return 0, hence the floor of 1 above. With 8 cores a request for 40
    // threads gives 8, and a request for 0 is raised to 1 without a warning.
    const int most = std::min(cores, kMaxPreloadThreads);
    const int threads = std::clamp(preloadThreads, 1, most);
    if (preloadThreads > most)
        BRN_LOG(wxLOG_Warning, L"GamePreloadPicThreads %d is more than this machine uses; %d picture preloaders run.",
                preloadThreads, threads);
    beginRegion(wxString::Format(L"Preloader Block %d", threads).c_str());
    preloadedPicManager->InitPicPreloaders(threads, 100000);
    endRegion();
    textureCompression = textureCompression_;
    // These seven lists run in parallel and are indexed by the same slot number, so an entry must
    // be added to all of them together. This is slot 0; its target object comes later, in Init.
    viewports.push_back(wxRect());
    surfaceSizes.push_back(wxSize());
    sceneTargets.push_back(nullptr);
    renderWidths.push_back(0);
    renderHeights.push_back(0);
    targetWidths.push_back(0);
    targetHeights.push_back(0);
    windowedSize = windowedSize_;
    nearestNeighbour = nearestNeighbour_;
    fullScreen = fullScreen_;
    resizeable = resizeable_;
    savegameSnapshot = std::make_unique<TPictureIO>();
    projection.Identity();

    m_pictureHost = std::make_unique<PictureHost>(*this);
    // The host gets its preload manager before it is published on the next line, so picture code
    // that reaches the host finds the manager already set.
    m_pictureHost->SetPreloadManager(preloadedPicManager.get());
    SetPictureHost(m_pictureHost.get());
    SetShaderPictureOps(&kShaderPictureOps);
}

TGraphicsInterface::~TGraphicsInterface() {
    // Held sprites are not drawn any more: their shader and buffers go below.
    m_run.vertices.clear();
    flushRun();
    // Preloader threads first: they still touch pictures. Pictures released
    // below must not reach the manager through the host any more, and the
    // snapshot goes while every preloader it could reach still lives.
    if (m_pictureHost)
        m_pictureHost->SetPreloadManager(nullptr);
    savegameSnapshot.reset();
    preloadedPicManager.reset();
    // Only the contents go here, while the textures and the backend still exist. The cache object
    // itself stays until the textures are released, because the host hands out a reference to it.
    spriteCache->Clear();

    for (TShader* s : shader_list)
        delete s;
    shader_list.clear();
    // This buffer is made on demand by growAndBind, not only by Init, so it is deleted outside the
    // initialised check. Deleting a null pointer does nothing.
    delete quadIndexBuffer;
    // initialised is set as the last step of Init, so inside this block all the buffers and
    // shaders it lists have been through their creation calls.
    if (initialised) {
        for (TBuffer*& b : drawBuffers)
            delete std::exchange(b, nullptr);
        for (TBuffer*& b : indexBuffers)
            delete std::exchange(b, nullptr);
        for (TShader* s : {texturedShader, spareShader1, spareShader2, colorShader, color2Shader, stippleShader,
                           particlesShader, textShader, outlineShader, spareShader3, tunnelShader, commitShiftShader})
            delete s;
        delete yuvShader;
        delete m_runShader;
        delete quadBuffer;
        delete singleQuadIndexBuffer;
    }
    delete stripIndexBuffer;
    delete m_revAAShader;
    delete m_scaleShader;
    for (ScaledSprite& s : m_scaledSprites)
        delete[] s.pixels;
    m_scaledSprites.clear();
    delete[] tex_buf;
    tex_buf = nullptr;
    tex_buf_size = 0;
    for (TFramebuffer* t : sceneTargets)
        delete t;
    // Each array entry is nulled before its target is deleted, so nothing that runs during the
    // deletion can find the old pointer in the array.
    for (TFramebuffer*& t : passTargets)
        delete std::exchange(t, nullptr);
    for (TFramebuffer* t : mipTargets)
        delete t;
    delete depthTarget;
    DeleteScreenshotMem();
    // The slot object only refers to the texture, so the texture is released through the slot's
    // own pointer first and the slot is deleted after it.
    for (TTextureHandle* slot : textures) {
        ReleaseTexture(&slot->texture);
        delete slot;
    }
    textures.clear();
    delete mainMemBlock;
    delete lightMapMemBlock;
    delete lightMapMemBlockOther;
    spriteCache.reset();

    // The global is cleared only if it still names this interface's host; a host that another
    // interface has installed since then stays in place. The checks below follow the same rule.
    if (&GetPictureHost() == m_pictureHost.get())
        SetPictureHost(nullptr);
    if (GetShaderPictureOps() == &kShaderPictureOps)
        SetShaderPictureOps(nullptr);
    if (graphics == this)
        graphics = nullptr;
    // The backend goes last, because the buffers, shaders, framebuffers and textures released
    // above were created by it.
    if (m_ownedBackend) {
        if (g_subSys == m_ownedBackend.get())
            g_subSys = nullptr;
        m_ownedBackend.reset();
    }
}

// Takes ownership: the interface deletes this backend at the end of its destructor, and a backend
// adopted earlier is deleted here. One that was only assigned to g_subSys is never deleted by the
// interface.
void TGraphicsInterface::AdoptBackend(TGraphicsSubSystem* backend) {
    m_ownedBackend.reset(backend);
    g_subSys = backend;
}

// ---------------------------------------------------------------- set-up

bool TGraphicsInterface::Init() {
    // The first shader doubles as the mark that set-up has run, so repeated calls are harmless. A
    // backend failure returns before it is set, which lets a later call try again.
    if (texturedShader)
        return true;
    if (!g_subSys || !g_subSys->Init()) {
        BRN_LOG(wxLOG_Error, L"The graphics backend could not be initialised.");
        return false;
    }
    depthTarget = g_subSys->CreateFramebuffer();
    // The framebuffers made here are only objects; ResizeScene gives them a size and storage once
    // the render size is known.
    if (!sceneTargets[0])
        sceneTargets[0] = g_subSys->CreateFramebuffer();
    for (TFramebuffer*& t : passTargets)
        if (!t)
            t = g_subSys->CreateFramebuffer();
    max_tex_size = g_subSys->GetMaximumTextureSize();
    drawBufferIndex = 0;
    for (TBuffer*& b : drawBuffers)
        b = g_subSys->CreateBuffer(false, true, kDrawBufferBytes);
    for (TBuffer*& b : indexBuffers)
        b = g_subSys->CreateBuffer(true, true, kDrawBufferBytes);
    maxTextureSize = max_tex_size;
    if (!tex_buf) {
        // Four bytes per texel of the largest square texture, capped at 4,000,000 bytes, which is
        // 1000 by 1000. A limit of 512 gives 1,048,576 bytes, and a limit of 16384 gives the cap.
        const long size = max_tex_size <= 1000 ? long(max_tex_size) * max_tex_size * 4 : 4000000;
        if (g_graphicsDiagnostics.addFixedMemory)
            g_graphicsDiagnostics.addFixedMemory(int(size), L"Texture Memory");
        tex_buf_size = size;
        tex_buf = new unsigned char[size_t(size)];
    }
    beginRegion(L"Graphics Init");
    quadBuffer = g_subSys->CreateBuffer(false, true, kDrawBufferBytes);
    singleQuadIndexBuffer = g_subSys->CreateBuffer(true, false, 24);
    singleQuadIndexBuffer->Update(24, reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(kSingleQuad)));
    // Prepares the shared index list for 9000 quads in advance: 54,000 indices or 216,000 bytes.
    // Draws up to that size then only bind the buffer; larger ones extend it.
    BindIndizesBuffer(9000);
    // The shader objects are created empty. compileBuiltinShaders loads the programs it knows
    // during the first ResizeScene that reaches it.
    for (TShader** s :
         {&texturedShader, &spareShader1, &spareShader2, &colorShader, &color2Shader, &stippleShader, &particlesShader,
          &textShader, &outlineShader, &spareShader3, &tunnelShader, &commitShiftShader})
        *s = g_subSys->CreateShader();
    m_runShader = g_subSys->CreateShader();
    initialised = true;
    return true;
}

// render and viewport are in and out parameters: ResizeScene stores the fitted viewport and, with
// the aspect unlocked, also changes the render size.
bool TGraphicsInterface::Init(const wxSize& surface, wxSize& render, wxRect& viewport) {
    if (!Init())
        return false;
    BRN_LOG(wxLOG_Info, L"Initializing graphics interface. Surface size: %dx%d, render size: %dx%d", surface.width,
            surface.height, render.width, render.height);
    SetClearColor(0);
    ResizeScene(surface, render, viewport);
    return true;
}

// Maps left..right and bottom..top to -1..1, with the translation in elements 12 and 13. For left
// 0 and right 800 the factor is 0.0025 and the offset -1, so x = 800 lands on 1. Passing a bottom
// larger than top puts y = 0 at the upper edge. Opposite edges must differ, since their distance
// is a divisor.
TMatrix4 createOrtho2D(float left, float right, float bottom, float top) {
    TMatrix4 m;
    m.m[0] = 2.0f / (right - left);
    m.m[5] = 2.0f / (top - bottom);
    m.m[10] = 1.0f;
    m.m[12] = -(left + right) / (right - left);
    m.m[13] = -(bottom + top) / (top - bottom);
    m.m[15] = 1.0f;
    return m;
}

// Compares height-to-width ratios to find the limiting side. Surface 1920x1080 and render 800x600
// give 0.5625 and 0.75, so height limits: the locked viewport is 1440x1080 at x = 240. Unlocked,
// the viewport fills the surface and the render width becomes 1066. All sizes must be positive,
// because they serve as divisors.
wxRect FitViewport(const wxSize& surface, wxSize& render, bool unlockAspect) {
    wxRect v;
    const double a = double(surface.height) / double(surface.width);
    const double b = double(render.height) / double(render.width);
    if (b > a) {
        if (unlockAspect) {
            render.width = int(render.height / a);
            v.width = surface.width;
            v.height = surface.height;
        } else {
            v.width = int(double(surface.height) / render.height * render.width);
            v.height = surface.height;
        }
    } else {
        // Here width limits. Surface 1000x1000 with render 800x600 gives a viewport of 1000x750 at
        // y = 125, or, unlocked, a render size of 800x800.
        if (unlockAspect) {
            render.height = int(a * render.width);
            v.width = surface.width;
            v.height = surface.height;
        } else {
            v.height = int(double(surface.width) / render.width * render.height);
            v.width = surface.width;
        }
    }
    // Centres the viewport. Integer division puts the spare pixel of an odd remainder on the right
    // or bottom.
    v.x = (surface.width - v.width) / 2;
    v.y = (surface.height - v.height) / 2;
    return v;
}

void TGraphicsInterface::ResizeScene(const wxSize& surface, wxSize& render, wxRect& viewport) {
    // Polygons still waiting were built for the old size and projection, so they are drawn before
    // either changes.
    FlushPolygons();
    const int slot = currentSlot;
    // This may change render, so every size check and allocation below has to use the value it
    // holds after this call.
    const wxRect v = FitViewport(surface, render, g_unlockAspect);
    // A freed slot gets a target object again.
    if (!sceneTargets[slot] && g_subSys && initialised)
        sceneTargets[slot] = g_subSys->CreateFramebuffer();
    TFramebuffer* target = sceneTargets[slot];
    const bool targetCreated = target && target->Created();
    if (surfaceSizes[slot] == surface && viewport.x == v.x && viewport.y == v.y && !targetCreated)
        return;
    if (!targetCreated) {
        if (singleQuadIndexBuffer)
            singleQuadIndexBuffer->Update(24, reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(kSingleQuad)));
        // A width of 0 cannot match a valid render size, so the comparison below fails and the
        // target is created even when the size is the same as before.
        targetWidths[slot] = 0;
    }
    viewport = v;
    viewports[slot] = v;
    // These hold the size asked for, while targetWidths and targetHeights hold the size the
    // targets really have. The two differ after a size is refused.
    renderWidths[slot] = render.width;
    renderHeights[slot] = render.height;
    surfaceSizes[slot] = surface;
    if (g_subSys) {
        g_subSys->width = surface.width;
        g_subSys->height = surface.height;
    }
    if (targetWidths[slot] != render.width || targetHeights[slot] != render.height) {
        // A size beyond the limit only logs a warning: the existing targets keep their size, and
        // the rest of the resize goes on.
        if (render.width > maxTextureSize || render.height > maxTextureSize) {
            BRN_LOG(wxLOG_Warning, L"Maximum texture size (%dx%d) is too low for widescreen support.", maxTextureSize,
                    maxTextureSize);
        } else if (render.width > 0 && render.height > 0 && target) {
            // The size is kept only once the targets have it, so a refused
            // size is tried again on the next resize.
            targetWidths[slot] = render.width;
            targetHeights[slot] = render.height;
            // There is one depth target for the interface rather than one per slot, so it takes
            // the size of the slot being resized.
            if (depthTarget)
                depthTarget->Create(nearestNeighbour, true, true, render.width, render.height, false);
            target->Create(nearestNeighbour, false, false, render.width, render.height, false);
            // The pass targets follow slot 0 alone. shader_buffers is a global count that may
            // exceed the array, hence the cap at kPassTargets.
            if (slot == 0)
                for (int i = 0; i < std::min(shader_buffers, kPassTargets); ++i)
                    if (passTargets[i])
                        passTargets[i]->Create(nearestNeighbour, false, false, render.width, render.height, false);
        }
    }

    // Three bytes per viewport pixel: 1440x1080 needs 4,665,600. The cast comes first so that the
    // product is computed in 64 bits, and an empty viewport leaves the old blocks alone.
    const int64_t bytes = int64_t(v.width) * v.height * 3;
    if (bytes > 0 && (!screenshotMemBlock || screenshotMemBlock->capacity != bytes)) {
        // The old blocks are freed before the new pair is allocated, so the two sizes are not held
        // at once. snapshotRow holds one row, 4320 bytes for a width of 1440.
        DeleteScreenshotMem();
        snapshotRow.assign(size_t(v.width) * 3, 0);
        screenshotMemBlock = new TPictureMemBlock(bytes);
        screenshotMemBlock2 = new TPictureMemBlock(bytes);
    }

    // Compiling must come before the projection is sent, because setProjectionOnShaders skips
    // shaders that are not created yet.
    compileBuiltinShaders();
    projection = createOrtho2D(float(v.x), float(v.width), float(v.height), float(v.y));
    setProjectionOnShaders(true);
}

void TGraphicsInterface::compileBuiltinShaders() {
    const std::pair<TShader*, const char*> builtins[] = {
        {texturedShader, "textured.bin"}, {colorShader, "color.bin"},         {stippleShader, "stipple.bin"},
        {color2Shader, "color2.bin"},     {particlesShader, "particles.bin"}, {textShader, "text.bin"},
        {outlineShader, "outline.bin"},   {tunnelShader, "tunnel.bin"},
    };
    // Shaders that are already compiled are skipped, which keeps this cheap on each resize; one
    // that failed is tried again at the next.
    for (const auto& [shader, name] : builtins)
        if (shader && !shader->IsCreated())
            shader->Compile(name);
    // The run shader gets its constants once, right after it compiles. setProjectionOnShaders
    // leaves it out, so a later change of m_runShaderProjection has to be sent separately.
    if (m_runShader && !m_runShader->IsCreated() && m_runShader->Compile("textured_tinted.bin")) {
        m_runShader->SetInt("texel", 0);
        m_runShader->SetFloat("depth", 0);
        m_runShader->SetMat4("mvp_mat", m_runShaderProjection);
    }
}

void TGraphicsInterface::setProjectionOnShaders(bool withTunnel) {
    for (TShader* s : {texturedShader, colorShader, color2Shader, stippleShader, textShader, outlineShader})
        if (s && s->IsCreated())
            s->SetMat4("mvp_mat", projection);
    if (withTunnel && tunnelShader && tunnelShader->IsCreated())
        tunnelShader->SetMat4("mvp_mat", projection);
    // The particle shader takes three matrices instead of one combined matrix. Only the projection
    // carries a value here; the other two are reset to identity.
    if (particlesShader && particlesShader->IsCreated()) {
        TMatrix4 identity;
        identity.Identity();
        particlesShader->SetMat4("p_mat", projection);
        particlesShader->SetMat4("mv_mat", identity);
        particlesShader->SetMat4("t_mat", identity);
    }
}

// ---------------------------------------------------------------- buffers

TBuffer* TGraphicsInterface::GetDrawBuffer() {
    // Steps before returning, so the buffer handed out last is reused only after the others in the
    // ring have had their turn.
    drawBufferIndex = (drawBufferIndex + 1) % kDrawBuffers;
    return drawBuffers[drawBufferIndex];
}

namespace {
// Appends the indices of the missing entries, uploads the list when it grew
// (or the buffer is new) and binds the buffer.
template <class Append>
void growAndBind(std::vector<uint32_t>& list, TBuffer*& buffer, size_t perEntry, unsigned long wanted, Append append) {
    // 32-bit indices: no list beyond what they can address.
    wanted = std::min<unsigned long>(wanted, 0x3FFFFFFFul / perEntry);
    // The list only ever grows. A request smaller than an earlier one appends nothing and binds
    // the longer buffer as it is.
    const unsigned long have = list.size() / perEntry;
    for (unsigned long k = have; k < wanted; ++k)
        append(list, uint32_t(k));
    if (wanted > have || !buffer) {
        if (!buffer) {
            // Without a backend the indices appended above stay in the list. The next call then
            // finds the buffer still missing and uploads the complete list, even if that call adds
            // nothing.
            if (!g_subSys)
                return;
            buffer = g_subSys->CreateBuffer(true, true, TGraphicsInterface::kDrawBufferBytes);
        }
        // The upload replaces the whole list, not just the new tail. The byte count is limited to
        // what an int can hold.
        buffer->Update(int(std::min<size_t>(list.size() * 4, 0x7FFFFFFF)),
                       reinterpret_cast<unsigned char*>(list.data()));
    }
    buffer->Bind();
}
}  // namespace

// Quad q uses vertices 4q to 4q + 3 as two triangles, so quad 1 adds 4, 5, 6, 4, 6, 7. Callers
// must store four vertices per quad in that corner order.
void TGraphicsInterface::BindIndizesBuffer(unsigned long quads) {
    growAndBind(quadIndices, quadIndexBuffer, 6, quads, [](std::vector<uint32_t>& l, uint32_t q) {
        for (uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
            l.push_back(4 * q + k);
    });
}

// Spells a strip out as separate triangles: triangle 0 uses vertices 0, 1, 2 and triangle 1 uses
// 1, 2, 3, so n triangles need n + 2 vertices. Odd triangles are not reordered, so the winding
// alternates along the strip.
void TGraphicsInterface::BindTriStripIndizesBuffer(unsigned long triangles) {
    growAndBind(stripIndices, stripIndexBuffer, 3, triangles, [](std::vector<uint32_t>& l, uint32_t k) {
        l.push_back(k);
        l.push_back(k + 1);
        l.push_back(k + 2);
    });
}

void TGraphicsInterface::SetClearColor(unsigned int colour) {
    FlushPolygons();
    // The lowest byte goes to element 0, so 0x0080FF gives 1.0, about 0.5 and 0. Bits above the
    // lowest 24 are ignored.
    clearColor[0] = float(colour & 0xFF) / 255.0f;
    clearColor[1] = float((colour >> 8) & 0xFF) / 255.0f;
    clearColor[2] = float((colour >> 16) & 0xFF) / 255.0f;
}

// ---------------------------------------------------------------- atlas statistics

void TGraphicsInterface::PrintTextures(std::vector<wxString>& lines) {
    int used = 0, unused = 0;
    long long totalSum = 0, usedSum = 0;
    for (const TTextureHandle* t : textures) {
        // Sprite parts refer to textures by their index in this list, so an emptied slot keeps its
        // place and is only counted.
        if (!t->texture) {
            ++unused;
            continue;
        }
        ++used;
        const long long total = (long long)(int(t->width)) * int(t->height) * t->bytesPerTexel;
        totalSum += total;
        const float area = t->width * t->height;
        // Scales the texture's bytes by its filled share: a 1024x1024 texture with 4 bytes per
        // texel and 524,288 texels in use adds 2 MB of its 4 MB. A zero area adds nothing and
        // avoids the division.
        usedSum += area > 0 ? (long long)(float(t->usedArea) / area * float(total)) : 0;
    }
    lines.push_back(wxString::Format(L"Total Number Of Used Textures: %d (Unused: %d)", used, unused));
    lines.push_back(wxString::Format(L"Total Needed Texture Size: %d KB", int(totalSum / 1024)));
    lines.push_back(wxString::Format(L"Total Used Texture Size: %d KB", int(usedSum / 1024)));
    // The ratio is taken from the byte sums, so a large texture weighs more than a small one; it
    // is not the mean of the separate ratios.
    lines.push_back(wxString::Format(L"Average Fill Ratio: %d %%",
                                     totalSum > 0 ? int(double(usedSum) / double(totalSum) * 100) : 0));
    lines.push_back(wxString());
}

bool TGraphicsInterface::DrawTexture(int index, const wxPoint& pos, unsigned int colour, float alpha, wxString& info,
                                     float scale, wxPoint mouse) {
    FlushPolygons();
    // Rejected calls return before info is written, so the caller's text stays unchanged. A scale
    // of 0 or less is refused because scale is a divisor below.
    if (index < 0 || index >= static_cast<int>(textures.size()) || !textures[index]->texture || scale <= 0)
        return false;
    TTextureHandle* t = textures[index];
    const int w = int(t->width), h = int(t->height);
    // A temporary sprite whose single part covers the whole texture lets the normal sprite drawing
    // show the atlas.
    TSpriteHandle view;
    TSpritePartHandle whole;
    whole.srcRight = whole.texRight = w;
    whole.srcBottom = whole.texBottom = h;
    whole.textureIndex = index;
    view.AddSpritePart(whole);
    view.width = w;
    view.height = h;
    const float sw = float(w) / scale, sh = float(h) / scale;
    // One pixel larger on each side and drawn first, so it forms a border and shows through
    // transparent texels.
    DrawBox(float(pos.x - 1), float(pos.y - 1), sw + 2, sh + 2, colour, alpha);
    TMatrix3 identity;
    identity.Identity();
    const unsigned int white = 0xFFFFFF;
    Draw(&view, identity, wxRect(0, 0, w, h), FloatRect{float(pos.x), float(pos.y), sw, sh}, 1.0f, false, white);
    // Converts texel edges to screen pixels. With scale 2 and pos.x 10, edges 100 and 164 give x =
    // 60 and width 32.
    auto toScreen = [&](int l, int tp, int r, int b) {
        return wxRect(pos.x + int(l / scale), pos.y + int(tp / scale), int((r - l) / scale), int((b - tp) / scale));
    };
    for (TSpriteHandle* s : TSpriteHandle::s_all) {
        // The temporary sprite covers the entire texture, so marking it would tint the whole
        // picture.
        if (s == &view)
            continue;
        for (const TSpritePartHandle* p : s->parts) {
            if (p->textureIndex != index)
                continue;
            const wxRect r = toScreen(p->texLeft, p->texTop, p->texRight, p->texBottom);
            // Sprites with a single reference get a plain box; those with another count get a
            // fainter box plus a frame, which tells them apart in the view.
            if (s->GetRefCount() == 1) {
                DrawBox(r, 0xCCCCCC, 0.5f);
            } else {
                DrawBox(r, 0xFF, 0.2f);
                DrawFrame(r, 0xFF00FF, 1.0f);
            }
        }
    }
    for (const wxRect& f : t->packer.freeRectangles) {
        const wxRect r = toScreen(f.x, f.y, f.x + f.width, f.y + f.height);
        // The rectangle is already in screen coordinates, so mouse must be given in the same
        // coordinates as pos. The free area under it is filled, the others are only outlined.
        if (r.Contains(mouse))
            DrawBox(r, 0xFF00FFFF, 0.4f);
        else
            DrawFrame(r, 0xFFFF, 0.6f);
    }
    const float area = t->width * t->height;
    const float ratio = area > 0 ? float(t->usedArea) / area : 0;
    const int totalKB = int((long long)t->bytesPerTexel * w * h / 1024);
    info = wxString::Format(L"Ratio: %d%%, Memory Size: %d/%d KB, Byte/Texel: %d", int(ratio * 100),
                            int(ratio * float(totalKB)), totalKB, t->bytesPerTexel);
    return true;
}

// ---------------------------------------------------------------- memory, cache

TPictureMemBlock* TGraphicsInterface::GetLightMapMemBlock(int bytes) {
    // The block grows but never shrinks. Growing deletes the old one without copying, so its
    // contents are lost and pointers from earlier calls become invalid.
    if (bytes > 0 && lightMapMemBlock->capacity < bytes) {
        delete lightMapMemBlock;
        lightMapMemBlock = new TPictureMemBlock(bytes);
    }
    return lightMapMemBlock;
}

// Only the pointers change places, so each block keeps its contents and capacity. The next
// GetLightMapMemBlock call returns the other block and checks that one's size.
void TGraphicsInterface::SwapLightMapBlocks() { std::swap(lightMapMemBlock, lightMapMemBlockOther); }

void TGraphicsInterface::GetPicsMemSettings(bool& rgbOrder, bool& bottomUp) const {
    rgbOrder = rgbPixelOrder;
    bottomUp = bottomUpRows;
}

// The cache calls from here on go to the same cache object that the picture host hands out, so
// changes made by either route are seen by both.
TSpriteHandle* TGraphicsInterface::GetSpriteFromCache(const wxString& name) { return spriteCache->GetSprite(name); }
void TGraphicsInterface::AddToCache(const wxString& name, TSpriteHandle* sprite) {
    spriteCache->AddToCache(name, sprite);
}
bool TGraphicsInterface::UpdateCache() { return spriteCache->UpdateCache(); }
bool TGraphicsInterface::RemoveFromCache(const wxString& name) { return spriteCache->RemoveFromCache(name); }
void TGraphicsInterface::PrintCacheContents(std::vector<wxString>& lines) { spriteCache->PrintCacheContents(lines); }
void TGraphicsInterface::SetCacheSize(int megabytes) { spriteCache->SetCacheSize(megabytes); }
int TGraphicsInterface::GetCacheSpriteCount() { return spriteCache->GetSpriteCount(); }
void TGraphicsInterface::ClearCache() { spriteCache->Clear(); }
