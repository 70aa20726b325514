// The Metal backend driven through the backend interface, over the headless
// Metal stand-in: the command streams it records (ring offsets, scissor
// rectangles, blend factors, clears handed between targets, resolves), the
// shaders' translation and constant blocks, and screenshots read back.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "graphics/backends/subsystemMetal.h"
#include "graphics/mathtypes.h"
#include "graphics/shaders/shaderloader.h"
#include "platform/os/sysctl.h"

using namespace brnmetal;

namespace {

// Read by the lambdas given to SetSystemValueSource, which capture nothing and so need a variable
// at namespace scope. An empty string makes them return false, as if the value could not be read.
std::string g_release = "20.6.0";

// Resets the module state to that of a fresh process (the stand-in's device
// stays; its log is emptied).
void ResetModule() {
    device = mtlpp::Device();
    layer = mtlpp::MetalLayer();
    commandQueue = mtlpp::CommandQueue();
    commandBuffer = mtlpp::CommandBuffer();
    drawable = mtlpp::Drawable();
    renderCommandEncoder = mtlpp::RenderCommandEncoder();
    // The log prints ring offsets as absolute numbers, so the exact values expected by the tests,
    // such as @256 or @780, hold only when the ring starts at 0.
    bufferOffset = 0;
    for (int i = 0; i < 8; ++i) {
        textures[i] = nullptr;
        ftextures[i] = nullptr;
        fdtextures[i] = false;
    }
    currentShader = nullptr;
    currentFramebuffer = nullptr;
    firstFramebuffer = nullptr;
    vertexBuffer = indexBuffer = nullptr;
    clearTarget = cull = depthTest = syncedFrame = false;
    // Tests that never call SetBlendMode see these values in their pipeline line as blend=1,1,1,1.
    a_source = a_target = a_alpha_src = a_alpha_dst = 1;
    kernelVersion = {0, 0, 0};
    mtlpp::SetDisplaysHaveDevice(true);
    mtlpp::Device::CreateSystemDefaultDevice().Log().clear();
}

class MetalBackend : public ::testing::Test {
protected:
    // The order matters: the release source, the clean module state and the static window must all
    // be in place before Init runs. A failed ASSERT here skips the test body, but gtest still
    // calls TearDown, which therefore has to cope with a half-finished setup.
    void SetUp() override {
        // The last argument 0 leaves a video driver already chosen in the environment as it is.
        setenv("SDL_VIDEODRIVER", "x11", 0);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        window =
            SDL_CreateWindow("metal", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 100, 100, SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        g_release = "20.6.0";
        SetSystemValueSource([](const std::string& name, std::string& value) {
            if (name != "kern.osrelease" || g_release.empty())
                return false;
            value = g_release;
            return true;
        });
        ResetModule();
        savedLevel = wxLog::loglevel;
        wxLog::SetLogLevel(1);  // the translation logs its sources at level 2
        TGraphicsSubSystemMetal::window = window;
        backend = std::make_unique<TGraphicsSubSystemMetal>();
        testing::internal::CaptureStdout();  // the view's frame lines
        ASSERT_TRUE(backend->Init());
        testing::internal::GetCapturedStdout();
    }
    // The shaders, targets and buffers are locals of the test bodies, so they are gone before the
    // backend is destroyed here. The module handles are dropped only after the backend.
    void TearDown() override {
        backend.reset();
        ResetModule();
        SetSystemValueSource(nullptr);
        TGraphicsSubSystemMetal::window = nullptr;
        wxLog::SetLogLevel(savedLevel);
        if (window)
            SDL_DestroyWindow(window);
        // SDL counts subsystem initialisations, so this balances the call in SetUp and the next
        // test starts from the same count.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    // The log lines since the last call.
    std::vector<std::string> Take() {
        // The copy must be made before the clear. Each call consumes what it returns, so tests
        // also call it bare to throw away setup lines before the step they check.
        std::vector<std::string> lines = device.Log();
        device.Log().clear();
        return lines;
    }

    // A compiled built-in shader, made current.
    std::unique_ptr<TShader> Shader(const char* name) {
        // The caller must keep the returned pointer for as long as it draws, which is why tests
        // hold a shader variable they may never mention again. The check below is an EXPECT
        // because a gtest ASSERT cannot be used in a function that returns a value.
        std::unique_ptr<TShader> s(backend->CreateShader());
        EXPECT_TRUE(s->Compile(name)) << name;
        s->Use();
        return s;
    }

    SDL_Window* window = nullptr;
    // The 3 matters only when SetUp stops before it has read the real level, since TearDown
    // restores this value in any case.
    int savedLevel = 3;
    std::unique_ptr<TGraphicsSubSystemMetal> backend;
};

// Returns the first match only, so a test that looks at one pass or draw among several has to call
// Take at the right moment. The match is on the prefix: "draw" also finds "drawIndexed" lines.
std::string Find(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0)
            return l;
    // An empty result means no such line, and tests compare against "" to show that a command was
    // not recorded.
    return std::string();
}

}  // namespace

// The table brackets the lowest accepted release: 17.7.0 is refused and 18.0.0 passes. An
// unreadable or malformed release fails, and so does a good release when the displays have no
// device. It does not use the fixture, so it sets up and resets the module itself.
TEST(MetalInit, FollowsTheKernelReleaseAndTheDisplaysDevice) {
    struct Case {
        const char* release;  // null: unreadable
        bool device;
        bool ok;
    } cases[] = {
        {"17.7.0", true, false}, {"18.0.0", true, true},   {"20.6.0", true, true},
        {nullptr, true, false},  {"garbage", true, false}, {"20.6.0", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.release ? c.release : "unreadable");
        // Without a reset for each case, the device or kernel version found by an earlier success
        // could carry over into a case that should fail.
        ResetModule();
        g_release = c.release ? c.release : "";
        // Answers for whatever name is asked. It writes the value even when it returns false, so
        // the reader has to go by the return value.
        SetSystemValueSource([](const std::string&, std::string& value) {
            value = g_release;
            return !g_release.empty();
        });
        // Must follow ResetModule, which switches the displays' device back on.
        mtlpp::SetDisplaysHaveDevice(c.device);
        TGraphicsSubSystemMetal metal;
        testing::internal::CaptureStdout();
        EXPECT_EQ(metal.Init(), c.ok);
        testing::internal::GetCapturedStdout();
        if (c.ok) {
            EXPECT_TRUE(metal.Init());  // a second Init returns at once
            EXPECT_EQ(metal.GetAdapterInfo(), "Headless Metal Device");
            EXPECT_EQ(metal.GetMaximumTextureSize(), 16384);
        }
    }
    ResetModule();
    g_release = "20.6.0";
    kern k;
    GetKernelVersion(&k);
    EXPECT_EQ(k.major, 20);
    EXPECT_EQ(k.minor, 6);
    // The result has the sign of the argument minus the running release: 18.0.0 against 20.6.0 is
    // negative, and 20.8.1 gives 8 - 6 = 2, with the last component not added in.
    EXPECT_EQ(CompareKernelVersion(20, 6, 0), 0);
    EXPECT_LT(CompareKernelVersion(18, 0, 0), 0);
    EXPECT_EQ(CompareKernelVersion(20, 8, 1), 2);
    SetSystemValueSource(nullptr);
    ResetModule();
}

TEST(MetalInit, RingOffsetsAdvanceIn256ByteSteps) {
    ResetModule();
    std::vector<unsigned char> bytes(1024, 7);
    // A length is rounded up to a multiple of 256, so 257 bytes move the offset by 512, and a
    // length of 0 takes no space. A block that ends exactly at kRingSize still fits and leaves the
    // offset there; the next one starts at 0. A block that does not fit in the remaining space is
    // not split: 257 bytes at kRingSize - 256 go to 0 and the next offset is 512.
    struct Case {
        int start;
        int len;
        int offset;
        int next;
    } cases[] = {
        {512, 0, 512, 512},
        {0, 1, 0, 256},
        {0, 256, 0, 256},
        {0, 257, 0, 512},
        {kRingSize - 256, 256, kRingSize - 256, kRingSize},
        {kRingSize, 1, 0, 256},
        {kRingSize - 256, 257, 0, 512},
    };
    for (const Case& c : cases) {
        // Setting the start by hand keeps the cases independent of their order in the table.
        bufferOffset = c.start;
        EXPECT_EQ(NextBufferOffset(c.len, bytes.data()), c.offset) << c.start << " + " << c.len;
        EXPECT_EQ(bufferOffset, c.next) << c.start << " + " << c.len;
    }
    bufferOffset = 0;
    // The source bytes are all 7, so this shows that NextBufferOffset copies the data into the
    // ring as well as reserving the space.
    EXPECT_EQ(bufferPtr[0], 7);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(bufferPtr) % 4096, 0u);
}

TEST(MetalInit, BlendFactorTable) {
    // Indexed by mode + 1, so the first entry belongs to mode -1 and the last to mode 12; both
    // expect 0.
    const int expected[] = {0, 0, 0, 1, 2, 3, 4, 5, 8, 9, 6, 7, 10, 0};
    for (int mode = -1; mode <= 12; ++mode)
        EXPECT_EQ(toMEnum(static_cast<eBlendMode>(mode)), expected[mode + 1]) << mode;
}

// The whole log is compared, so an extra, missing or reordered command fails the test. The log
// shows that the render pass is opened by the first draw and not by BeginFrame.
TEST_F(MetalBackend, FrameRecordsPassPipelineRingAndPresent) {
    EXPECT_TRUE(backend->renderTargetsUpright);
    EXPECT_FALSE(backend->projectionFlipY);
    EXPECT_EQ(backend->width, 100);
    EXPECT_EQ(backend->height, 100);
    auto shader = Shader("color.bin");
    std::unique_ptr<TBuffer> vb(backend->CreateBuffer(false, true, 0));
    float quad[12] = {0};
    TBrennac::SetBrnPlayerMode(true);
    backend->BeginFrame();
    // The 48 bytes go into the ring at the next draw, not here. They take one 256-byte step at 0,
    // which puts the vertex block at 256 and the fragment block at 512.
    vb->Update(sizeof quad, quad);
    // With eBlendNone as the third argument the alpha channel takes the colour factors, and the
    // fourth argument has no effect. That is why the pipeline line reads 4,5,4,5.
    backend->SetBlendMode(eBlendSrcAlpha, eBlendInvSrcAlpha, eBlendNone, eBlendDestAlpha);
    backend->DrawArraysTriangles(0, 6);
    backend->DrawArraysLines(2, 4);
    // Only the fragment block moves, from 512 to 768, the next free step. The vertex buffer and
    // vertex block keep their offsets.
    shader->SetFloat4("color", 0.5f, 0.5f, 0.5f, 1.0f);
    backend->DrawArraysTriangles(0, 3);
    // Line loops and indexed lines record nothing in this backend: in the expected log the third
    // draw is followed directly by endEncoding.
    backend->DrawArraysLineLoop(0, 3);
    backend->DrawIndexedLines(0, 3);
    backend->EndFrame();
    // The list is built after EndFrame, so drawable must still hold this frame's drawable at that
    // point for the ids to match.
    std::vector<std::string> expected = {
        "commandBuffer",
        "renderPass color=#" + std::to_string(drawable.GetTexture().GetId()) + " load=Load store=Store",
        "pipeline vs=vs_func fs=fs_func format=80 blend=4,5,4,5 samples=1 depth=0",
        "vertexBuffer 0 @0",
        "vertexBuffer 1 @256",
        "fragmentBuffer 2 @512",
        "draw Triangle 0 6",
        // The second draw re-uploads nothing.
        "pipeline vs=vs_func fs=fs_func format=80 blend=4,5,4,5 samples=1 depth=0",
        "vertexBuffer 0 @0",
        "vertexBuffer 1 @256",
        "fragmentBuffer 2 @512",
        "draw Line 2 4",
        // A changed colour uploads the fragment block again.
        "pipeline vs=vs_func fs=fs_func format=80 blend=4,5,4,5 samples=1 depth=0",
        "vertexBuffer 0 @0",
        "vertexBuffer 1 @256",
        "fragmentBuffer 2 @768",
        "draw Triangle 0 3",
        "endEncoding",
        "blit",
        "synchronize #" + std::to_string(drawable.GetTexture().GetId()),
        "endBlit",
        "present #" + std::to_string(drawable.GetTexture().GetId()),
        "commit",
        "captureBoundary",
    };
    EXPECT_EQ(Take(), expected);
    // One state for each of the three draws, even though all three use the same settings.
    EXPECT_EQ(device.PipelineStatesCreated(), 3);
    // The next frame uploads every block and buffer again.
    backend->BeginFrame();
    backend->DrawArraysTriangles(0, 3);
    std::vector<std::string> lines = Take();
    // The ring runs on across frames. The last block of the first frame was at 768, so the
    // vertices now go to 1024, the vertex block to 1280 and the fragment block to 1536.
    EXPECT_EQ(Find(lines, "vertexBuffer 0"), "vertexBuffer 0 @1024");
    EXPECT_EQ(Find(lines, "fragmentBuffer"), "fragmentBuffer 2 @1536");
    backend->EndFrame();
    // The mode is static and outlives this test, so it has to be switched back for the ones that
    // follow.
    TBrennac::SetBrnPlayerMode(false);
}

TEST_F(MetalBackend, IndexedDrawsAndEmptyOnes) {
    auto shader = Shader("color.bin");
    std::unique_ptr<TBuffer> vb(backend->CreateBuffer(false, false, 0));
    std::unique_ptr<TBuffer> ib(backend->CreateBuffer(true, false, 0));
    float v[8] = {0};
    unsigned idx[6] = {0, 1, 2, 2, 3, 0};
    backend->BeginFrame();
    vb->Update(sizeof v, v);
    ib->Update(sizeof idx, reinterpret_cast<unsigned char*>(idx));
    Take();
    // The count keeps growing over the device's life, so only the difference across the call says
    // anything.
    int before = device.PipelineStatesCreated();
    // The arguments are the first index and the count. A count of 0 returns before anything is set
    // up: no log line, no pipeline state, and not even a render pass is opened.
    backend->DrawIndexedTriangles(3, 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(device.PipelineStatesCreated(), before);
    EXPECT_FALSE(renderCommandEncoder);
    // The start index becomes a byte offset: 768 + 3 * 4 = 780. The whole index array is still
    // uploaded, from its first element, as the comparison at 768 shows.
    backend->DrawIndexedTriangles(3, 3);
    std::vector<std::string> lines = Take();
    // vertices at 0, the two blocks at 256 and 512, the indices at 768.
    EXPECT_EQ(Find(lines, "drawIndexed"), "drawIndexed Triangle 3 u32 @780");
    EXPECT_EQ(std::memcmp(bufferPtr + 768, idx, sizeof idx), 0);
    backend->EndFrame();
}

TEST_F(MetalBackend, ScissorRectanglesOnATarget) {
    auto shader = Shader("color.bin");
    std::unique_ptr<TFramebuffer> target(backend->CreateFramebuffer());
    target->Create(false, false, false, 100, 100, false);
    backend->BeginFrame();
    backend->Scissor(10, 10, 20, 20);  // no pass open: no effect
    target->Bind();
    // Binding alone opens no pass. This draw does, which gives the Scissor calls below an encoder
    // to act on.
    backend->DrawArraysTriangles(0, 3);
    Take();
    // The input counts y from the bottom and the recorded rectangle counts it from the top, so on
    // this target of height 100 the top is 100 - y - h: for y 10 and h 20 it is 70.
    struct Case {
        int x, y, w, h;
        const char* rect;
    } cases[] = {
        {-5, 10, 50, 20, "scissor 0 70 50 20"},  {90, 95, 50, 50, "scissor 90 0 10 5"},
        {0, 0, 100, 100, "scissor 0 0 100 100"}, {200000, 20, 10, 10, "scissor 0 70 10 10"},
        {150, 20, 10, 10, "scissor 99 70 1 10"}, {20, 150, 10, 10, "scissor 20 0 10 1"},
    };
    // Metal requires the scissor rectangle to lie inside the render target, so each case is forced
    // into 100 by 100. A negative x becomes 0 without shortening the width, and x 150 becomes 99
    // with width 1, so at least one pixel remains. The huge x of 200000 is treated as 0 instead of
    // being held at the right edge.
    for (const Case& c : cases) {
        backend->Scissor(c.x, c.y, c.w, c.h);
        EXPECT_EQ(Take(), std::vector<std::string>{c.rect}) << c.x << "," << c.y;
    }
    backend->ScissorEnd();
    EXPECT_EQ(Take(), std::vector<std::string>{"scissor 0 0 100 100"});
    backend->EndFrame();
}

TEST_F(MetalBackend, ClearsWaitForTheirTargetsNextPass) {
    auto shader = Shader("color.bin");
    std::unique_ptr<TFramebuffer> a(backend->CreateFramebuffer()), b(backend->CreateFramebuffer());
    a->Create(false, true, false, 8, 8, false);
    b->Create(false, false, false, 8, 8, false);
    auto* ma = static_cast<TFramebufferMetal*>(a.get());
    auto* mb = static_cast<TFramebufferMetal*>(b.get());
    // Components are clamped to 0..1 and stored as bytes in the order alpha, red, green, blue. The
    // product is truncated, so 0.5 * 255 = 127.5 becomes 127, which the pass later reports as 127
    // / 255 = 0.498.
    backend->SetClearColor(1.5f, -0.2f, 0.5f, 1.0f);
    EXPECT_EQ(backend->clearColor[0], 255);
    EXPECT_EQ(backend->clearColor[1], 255);
    EXPECT_EQ(backend->clearColor[2], 0);
    EXPECT_EQ(backend->clearColor[3], 127);
    backend->BeginFrame();
    a->Bind();
    // Clear records no command of its own. It is kept and turned into the load action of a later
    // pass; true asks for the depth to be cleared as well.
    backend->Clear(true);
    b->Bind();  // before any draw: the clear stays with a
    backend->DrawArraysTriangles(0, 3);
    a->Bind();
    backend->DrawArraysTriangles(0, 3);
    std::vector<std::string> lines = Take();
    std::vector<std::string> passes;
    for (const auto& l : lines)
        if (l.compare(0, 10, "renderPass") == 0)
            passes.push_back(l);
    // An ASSERT, because the lines below index both entries. Two passes also means that binding a
    // target without drawing opens none.
    ASSERT_EQ(passes.size(), 2u);
    EXPECT_EQ(passes[0], "renderPass color=#" + std::to_string(mb->colorTexture.GetId()) + " load=Load store=Store");
    EXPECT_EQ(passes[1], "renderPass color=#" + std::to_string(ma->colorTexture.GetId()) +
                             " load=Clear store=Store clear=1.000,0.000,0.498,1.000 depth=#" +
                             std::to_string(ma->depthTexture.GetId()) + " Clear/Store");
    // The clear reached a's texels (BGRA).
    const std::vector<uint8_t>& px = *ma->colorTexture.Contents();
    EXPECT_EQ(px[0], 127);
    EXPECT_EQ(px[2], 255);
    EXPECT_EQ(Find(lines, "pipeline").find("depth=252"), std::string::npos);  // b has no depth
    // A clear after the last draw clears the first pass of the next frame.
    backend->Clear(false);
    backend->EndFrame();
    backend->BeginFrame();
    b->Bind();
    backend->DrawArraysTriangles(0, 3);
    EXPECT_NE(Find(Take(), "renderPass").find("load=Clear"), std::string::npos);
    backend->EndFrame();
}

TEST_F(MetalBackend, ResolveIntoATargetWithoutDepth) {
    auto shader = Shader("color.bin");
    std::unique_ptr<TFramebuffer> ms(backend->CreateFramebuffer()), plain(backend->CreateFramebuffer());
    ms->CreateMultisampled(false, true, 4, 4);
    EXPECT_TRUE(ms->Created());
    EXPECT_EQ(firstFramebuffer, nullptr);  // a multisampled target is no screenshot source
    plain->Create(false, false, false, 4, 4, false);
    EXPECT_EQ(firstFramebuffer, plain.get());
    auto* src = static_cast<TFramebufferMetal*>(ms.get());
    auto* dst = static_cast<TFramebufferMetal*>(plain.get());
    EXPECT_EQ(src->colorTexture.GetSampleCount(), 4u);
    // The CPU cannot read private storage, so the test judges the outcome by the texels of the
    // plain target after the resolve.
    EXPECT_EQ(src->colorTexture.GetStorageMode(), mtlpp::StorageMode::Private);
    backend->BeginFrame();
    ms->Bind();
    backend->SetClearColor(0, 1, 0, 1);
    backend->Clear(false);
    backend->DrawArraysTriangles(0, 3);
    Take();
    // Ends the open pass and starts one on the same multisampled texture, which loads its contents
    // and resolves them into the plain target when the pass ends.
    ms->ResolveTo(plain.get());
    backend->DrawArraysTriangles(0, 3);  // goes into the resolve pass
    // The resolve is a store action and takes place only when the pass ends. Binding another
    // target ends it, and without this the plain target would not yet hold the green.
    backend->BindBackbuffer();
    std::vector<std::string> lines = Take();
    EXPECT_EQ(lines[0], "endEncoding");
    EXPECT_EQ(lines[1], "renderPass color=#" + std::to_string(src->colorTexture.GetId()) +
                            " load=Load store=Resolve resolve=#" + std::to_string(dst->colorTexture.GetId()));
    EXPECT_EQ(Find(lines, "pipeline"), "pipeline vs=vs_func fs=fs_func format=80 blend=1,1,1,1 samples=4 depth=252");
    EXPECT_EQ(lines.back(), "endEncoding");
    // The resolve copied the cleared green into the plain target.
    EXPECT_EQ((*dst->colorTexture.Contents())[1], 255);
    backend->EndFrame();
}

// A slot has one entry in textures and one in ftextures. Binding either kind must null the other
// entry, or a draw could pick up the texture that was bound before.
TEST_F(MetalBackend, TextureSlotsHoldOneKindEach) {
    auto shader = Shader("textured.bin");
    std::unique_ptr<TFramebuffer> target(backend->CreateFramebuffer());
    target->Create(true, true, false, 4, 4, false);
    std::unique_ptr<TTexture> tex(backend->CreateTexture());
    tex->Create(eInterpolationNearest, eInterpolationNearest, false, false, 4, 2, 2);
    auto* mt = static_cast<TTextureMetal*>(tex.get());
    auto* mf = static_cast<TFramebufferMetal*>(target.get());
    backend->BeginFrame();
    tex->Bind(2);
    target->BindTexture(2);
    EXPECT_EQ(textures[2], nullptr);
    backend->DrawArraysTriangles(0, 3);
    EXPECT_EQ(Find(Take(), "fragmentTexture 2"), "fragmentTexture 2 #" + std::to_string(mf->colorTexture.GetId()));
    // The slot still refers to the same target, and only the choice between its colour and depth
    // texture changes. The id in the next draw's log tells them apart.
    target->BindDepthTexture(2);
    backend->DrawArraysTriangles(0, 3);
    EXPECT_EQ(Find(Take(), "fragmentTexture 2"), "fragmentTexture 2 #" + std::to_string(mf->depthTexture.GetId()));
    tex->Bind(2);
    EXPECT_EQ(ftextures[2], nullptr);
    backend->DrawArraysTriangles(0, 3);
    std::vector<std::string> lines = Take();
    EXPECT_EQ(Find(lines, "fragmentTexture 2"), "fragmentTexture 2 #" + std::to_string(mt->texture.GetId()));
    EXPECT_EQ(Find(lines, "fragmentSampler 2"), "fragmentSampler 2 filter=0 address=4");
    // Address handling: nearest + repeat, and any unknown type repeats too.
    tex->SetAddressHandling(eInterpolationNearest, eAddressRepeat, 0, 0, 0, 0);
    EXPECT_EQ(mt->sampler.desc->sAddressMode, mtlpp::SamplerAddressMode::Repeat);
    EXPECT_EQ(mt->linear, 0);
    tex->SetAddressHandling(eInterpolationLinear, static_cast<TAddressType>(7), 0, 0, 0, 0);
    EXPECT_EQ(mt->sampler.desc->sAddressMode, mtlpp::SamplerAddressMode::Repeat);
    EXPECT_EQ(mt->sampler.desc->minFilter, mtlpp::SamplerMinMagFilter::Linear);
    backend->ClearTextureSlot(2);
    EXPECT_EQ(textures[2], nullptr);
    // A detached texture shares the target's colour texture.
    std::unique_ptr<TTexture> detached(target->DetachTexture());
    // Compares the handles, not the texels: detaching makes no copy.
    EXPECT_TRUE(static_cast<TTextureMetal*>(detached.get())->texture == mf->colorTexture);
    EXPECT_EQ(static_cast<TTextureMetal*>(detached.get())->width, 4);
    backend->EndFrame();
}

TEST_F(MetalBackend, ScreenshotIsBottomUpRgbOfTheSceneTarget) {
    unsigned char out[4 * 3 * 3];
    // A filler value, so that the check after the failed call can show that the output was left
    // untouched.
    std::memset(out, 0xEE, sizeof out);
    EXPECT_FALSE(backend->CopyScreenshot(0, 0, 4, 3, out));
    EXPECT_EQ(out[0], 0xEE);
    auto shader = Shader("color.bin");
    std::unique_ptr<TFramebuffer> scene(backend->CreateFramebuffer());
    // This target becomes firstFramebuffer, the one CopyScreenshot reads. The first call above
    // failed because there was none yet.
    scene->Create(false, false, false, 4, 3, false);
    backend->BeginFrame();
    scene->Bind();
    backend->SetClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    backend->Clear(true);
    // The clear reaches the texture only through a render pass, so without a draw there would be
    // no orange to read back.
    backend->DrawArraysTriangles(0, 3);
    backend->EndFrame();
    ASSERT_TRUE(backend->CopyScreenshot(0, 0, 4, 3, out));
    for (int p = 0; p < 12; ++p) {
        EXPECT_EQ(out[3 * p], 255) << p;
        EXPECT_EQ(out[3 * p + 1], 127) << p;
        EXPECT_EQ(out[3 * p + 2], 0) << p;
    }
    // Rows come bottom row first: mark the top row (BGRA) blue.
    auto* ms = static_cast<TFramebufferMetal*>(scene.get());
    const unsigned char blue[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    // Region is x, y, width, height and the 16 is the bytes per row: 4 pixels of 4 bytes. The
    // screenshot has 3 bytes per pixel and no row padding, so its rows are 12 bytes apart.
    ms->colorTexture.Replace(mtlpp::Region(0, 0, 4, 1), 0, blue, 16);
    ASSERT_TRUE(backend->CopyScreenshot(0, 0, 4, 3, out));
    EXPECT_EQ(out[2 * 12 + 2], 255);  // last output row = top texture row
    EXPECT_EQ(out[2 * 12 + 0], 0);
    EXPECT_EQ(out[0], 255);  // first output row = bottom row, still orange
    // A region of one pixel (smaller than the image header) reads correctly.
    unsigned char one[3] = {0, 0, 0};
    // Here y 0 reads the blue row, so the region's y counts from the top of the texture although
    // the output rows run from the bottom up.
    ASSERT_TRUE(backend->CopyScreenshot(1, 0, 1, 1, one));
    EXPECT_EQ(one[2], 255);
    EXPECT_EQ(one[0], 0);
    // Once the scene target is gone there is nothing to read.
    scene.reset();
    EXPECT_EQ(firstFramebuffer, nullptr);
    EXPECT_FALSE(backend->CopyScreenshot(0, 0, 4, 3, out));
}

TEST_F(MetalBackend, BuffersKeepTheirMemoryAndBecomeCurrent) {
    std::unique_ptr<TBuffer> b(backend->CreateBuffer(false, false, 0));
    auto* mb = static_cast<TBufferMetal*>(b.get());
    float data[4] = {1, 2, 3, 4};
    b->Update(16, data);
    unsigned char* memory = mb->data;
    EXPECT_EQ(vertexBuffer, mb);
    // Pretends that the data already sits in the ring. Update must set the offset back to -1, or
    // the next draw would go on using the old bytes at 256.
    mb->offset = 256;
    data[0] = 9;
    b->Update(16, data);
    EXPECT_EQ(mb->data, memory);
    EXPECT_EQ(mb->offset, -1);
    // The data is held as raw bytes, so the float is copied out rather than read through a cast
    // pointer.
    float check;
    std::memcpy(&check, mb->data, 4);
    EXPECT_EQ(check, 9);
    std::unique_ptr<TBuffer> ib(backend->CreateBuffer(true, false, 0));
    ib->Bind();
    EXPECT_EQ(indexBuffer, ib.get());
    // Vertex and index buffers have separate current pointers, so binding one leaves the other
    // alone.
    EXPECT_EQ(vertexBuffer, mb);
    // Every live buffer is known to the frame start.
    int registered = 0;
    for (auto& node : bufferHash)
        registered += node.second == mb || node.second == ib.get();
    EXPECT_EQ(registered, 2);
}

TEST_F(MetalBackend, ShaderBlocksAndSetters) {
    // The uniforms are spread on purpose: shared is in both stages, mvp_mat and bones are only in
    // the vertex stage, and color, mode and m3 are only in the pixel stage. The dirty checks below
    // depend on this.
    const char* vs =
        "#version 110\nattribute vec2 position;\nuniform mat4 mvp_mat;\nuniform mat4 bones[2];\n"
        "uniform float shared;\nvarying vec2 v_uv;\n"
        "void main() { v_uv = position * shared; gl_Position = mvp_mat * bones[1] * vec4(position, 0.0, 1.0); }\n";
    const char* ps = "#version 110\nuniform vec4 color;\nuniform int mode;\nuniform float shared;\nuniform mat3 m3;\n"
                     "varying vec2 v_uv;\n"
                     "void main() { gl_FragColor = color * float(mode) * shared + vec4(m3 * vec3(v_uv, 1.0), 1.0); }\n";
    std::string container = "QZBIN\n";
    AppendShaderSection(container, "glsl", "ps", "", ps);
    AppendShaderSection(container, "glsl", "vs", "", vs);
    std::unique_ptr<TShader> s(backend->CreateShader());
    ASSERT_TRUE(s->CompileFromMemory(container, "test"));
    EXPECT_TRUE(s->IsCreated());
    auto* m = static_cast<TShaderMetal*>(s.get());
    float* color = reinterpret_cast<float*>(m->GetUniformPointerPS("color"));
    ASSERT_NE(color, nullptr);
    // No setter has run yet, so color starts as opaque white and not as zeros.
    EXPECT_EQ(color[0], 1.0f);
    EXPECT_EQ(color[3], 1.0f);
    // ps: color 0..3, mode 4, shared 5, m3 8..16 -> 17 words, a 80-byte block.
    EXPECT_EQ(m->psBlockSize, 80);
    // The flags are cleared by hand before each check, so that a set flag can only come from the
    // setter under test.
    m->vsDirty = m->psDirty = false;
    s->SetInt("mode", 0);  // already 0
    EXPECT_FALSE(m->psDirty);
    s->SetInt("mode", 2);
    EXPECT_TRUE(m->psDirty);
    EXPECT_FALSE(m->vsDirty);
    m->psDirty = false;
    s->SetFloat4("color", 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_TRUE(m->psDirty);
    EXPECT_FALSE(m->vsDirty);  // only the pixel stage has color
    m->psDirty = false;
    // A setter skips the upload when the new value equals the stored one. With NaN that comparison
    // never succeeds, so each such call marks both stages dirty again.
    s->SetFloat("shared", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(m->psDirty && m->vsDirty);
    m->vsDirty = m->psDirty = false;
    s->SetFloat("shared", std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE(m->psDirty && m->vsDirty);  // NaN never equals
    // Matrices go untransposed: the engine's element order.
    float mat3[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    s->SetMat3("m3", mat3);
    EXPECT_EQ(std::memcmp(m->GetUniformPointerPS("m3"), mat3, sizeof mat3), 0);
    float bones[32];
    for (int i = 0; i < 32; ++i)
        bones[i] = static_cast<float>(i);
    m->vsDirty = m->psDirty = false;
    // The count is in matrices: 2 * 16 = 32 floats. The setter takes the bare array name, while
    // the pointer lookup below uses the name of its first element.
    s->SetMat4("bones", 2, bones);
    EXPECT_TRUE(m->vsDirty);
    EXPECT_FALSE(m->psDirty);
    EXPECT_EQ(std::memcmp(m->GetUniformPointerVS("bones[0]"), bones, sizeof bones), 0);
    m->vsDirty = false;
    s->SetMat4("bones", 0, bones);
    // The source array holds only two matrices, so the count has to be refused before anything is
    // read from it.
    s->SetMat4("bones", 3, bones);  // beyond the block: nothing
    EXPECT_FALSE(m->vsDirty);
    TMatrix4 ident;
    ident.Identity();
    s->SetMat4("mvp_mat", ident);
    // Element 5 is the second one on the diagonal (4 + 1) whether the matrix is stored by rows or
    // by columns, so this check does not depend on the order.
    EXPECT_EQ(reinterpret_cast<float*>(m->GetUniformPointerVS("mvp_mat"))[5], 1.0f);
}

TEST_F(MetalBackend, CompileFailuresReportFalse) {
    // The same object goes through every failing attempt, which also shows that a failure does not
    // leave it marked as created.
    std::unique_ptr<TShader> s(backend->CreateShader());
    std::string onlyPixel = "QZBIN\n";
    // A container with only one stage is refused, even though that stage is valid by itself.
    AppendShaderSection(onlyPixel, "glsl", "ps", "", "#version 110\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(s->CompileFromMemory(onlyPixel, "half"));
    std::string broken = "QZBIN\n";
    AppendShaderSection(broken, "glsl", "ps", "", "#version 110\nvoid main() { gl_FragColor = nope; }\n");
    AppendShaderSection(broken, "glsl", "vs", "", "#version 110\nvoid main() { gl_Position = vec4(0.0); }\n");
    EXPECT_FALSE(s->CompileFromMemory(broken, "broken"));
    EXPECT_FALSE(s->IsCreated());
    std::string untranslatable = "QZBIN\n";
    AppendShaderSection(untranslatable, "glsl", "ps", "",
                        "#version 110\nuniform mat4 m;\nvoid main() { gl_FragColor = matrixCompMult(m, m)[0]; }\n");
    AppendShaderSection(untranslatable, "glsl", "vs", "", "#version 110\nvoid main() { gl_Position = vec4(0.0); }\n");
    EXPECT_FALSE(s->CompileFromMemory(untranslatable, "untranslatable"));
    EXPECT_FALSE(s->Compile("no/such/file.bin"));
    testing::internal::GetCapturedStdout();
    // A draw with a shader that did not build issues nothing but its pass.
    s->Use();
    backend->BeginFrame();
    Take();
    testing::internal::CaptureStdout();
    backend->DrawArraysTriangles(0, 3);
    testing::internal::GetCapturedStdout();
    std::vector<std::string> lines = Take();
    EXPECT_EQ(Find(lines, "draw"), "");
    EXPECT_NE(Find(lines, "renderPass"), "");
    backend->EndFrame();
}

// The saturation shader is chosen by its name; "0.99" in another shader's
// text changes nothing.
TEST_F(MetalBackend, SaturationShaderByName) {
    std::unique_ptr<TShader> sat(backend->CreateShader());
    ASSERT_TRUE(sat->Compile(kSaturationShaderName));
    std::vector<std::string> sources = device.LibrarySources();
    ASSERT_GE(sources.size(), 2u);
    // LibrarySources holds the sources of earlier shaders too, so only the last two belong to this
    // compile: the pixel stage first, then the vertex stage.
    EXPECT_NE(sources[sources.size() - 2].find("constants.shader_coeff"), std::string::npos);
    EXPECT_GE(static_cast<TShaderMetal*>(sat.get())->GetUniform("shader_coeff"), 0);

    std::string container = "QZBIN\n";
    AppendShaderSection(container, "glsl", "ps", "",
                        "#version 110\nuniform vec4 color;\nvoid main() { gl_FragColor = color * 0.995; }\n");
    AppendShaderSection(
        container, "glsl", "vs", "",
        "#version 110\nattribute vec2 position;\nvoid main() { gl_Position = vec4(position, 0.0, 1.0); }\n");
    std::unique_ptr<TShader> other(backend->CreateShader());
    ASSERT_TRUE(other->CompileFromMemory(container, "other.bin"));
    // The vector is a copy and has to be fetched again to include the second shader.
    sources = device.LibrarySources();
    // The literal is written out with six decimals. It contains the text "0.99", and it must stay
    // a plain number with no shader_coeff put in its place.
    EXPECT_NE(sources[sources.size() - 2].find("0.995000"), std::string::npos);
    EXPECT_EQ(sources[sources.size() - 2].find("shader_coeff"), std::string::npos);
}

// Every built-in shader compiles under Metal into both functions.
TEST_F(MetalBackend, EveryBuiltinShaderCompiles) {
    for (int i = 0; i < g_builtinShaderCount; ++i) {
        std::unique_ptr<TShader> s(backend->CreateShader());
        // An EXPECT with the name attached, so one failing shader does not hide the results of
        // those after it.
        EXPECT_TRUE(s->Compile(g_builtinShaders[i].name)) << g_builtinShaders[i].name;
        EXPECT_TRUE(s->IsCreated()) << g_builtinShaders[i].name;
    }
}
