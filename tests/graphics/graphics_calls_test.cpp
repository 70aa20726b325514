// The drawing front end on the recording backend: sizes, buffers, batches,
// vertex positions and the calls that reach the backend, where pixels would
// be fragile or beside the point.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePreloader.h"
#include "testutil/capturedlog.h"
#include "testutil/recordingbackend.h"

namespace {

using brntest::RecordingBackend;
using brntest::RecordingBuffer;
using brntest::RecordingFramebuffer;

// Fails every read-back, as a backend without a readable surface does.
class UnreadableBackend : public RecordingBackend {
public:
    bool CopyScreenshot(int, int, int, int, void*) override { return false; }
};

// Floats of one corner of a sprite as the front end hands it to the backend:
// x, y, u, v and the premultiplied colour.
constexpr size_t kSpriteVertexFloats = 8;

// A front end initialised on a recording backend with a 640 x 480 surface
// and a 320 x 240 render size.
class FrontCalls : public ::testing::Test {
protected:
    void SetUp() override { start(backend); }
    void start(RecordingBackend& b) {
        // Saved before the front end is built and put back in TearDown, so that a limit changed
        // during a test does not reach the next one.
        m_oldMax = max_tex_size;
        // The front end takes no backend argument and works through this global, so it has to be
        // set before the constructor runs.
        g_subSys = &b;
        front = std::make_unique<TGraphicsInterface>(false, 1);
        graphics = front.get();
        wxSize render(320, 240);
        ASSERT_TRUE(front->Init(wxSize(640, 480), render, viewport));
    }
    // The front end goes first, while g_subSys still points to the live backend, because it may
    // release its buffers and textures through it. The globals that tests change are then put
    // back, as they would otherwise carry over into the next test.
    void TearDown() override {
        front.reset();
        graphics = nullptr;
        g_subSys = nullptr;
        max_tex_size = m_oldMax;
        MipmappingActivated = false;
        g_unlockAspect = false;
        shader_buffers = 0;
        shader_renderpasses.clear();
        shader_transition = -1;
    }

    // Floats of the vertex buffer used last.
    std::vector<float> LastVertices() {
        // The index names the ring buffer handed out last. A sprite that is still held has not
        // been written there yet, so tests call FlushHeldDraws before they read its vertices.
        auto* b = static_cast<RecordingBuffer*>(front->drawBuffers[front->drawBufferIndex]);
        std::vector<float> v(b->content.size() / 4);
        std::memcpy(v.data(), b->content.data(), v.size() * 4);
        return v;
    }
    // A sprite of w x h opaque white pixels.
    TSpriteHandle* Sprite(int w, int h) {
        // The size is widened before multiplying, so the product is not computed in int.
        std::vector<unsigned char> px(size_t(w) * h * 4, 255);
        TSpriteHandle* s = nullptr;
        // An EXPECT is used because the ASSERT macros return without a value, which a function
        // with a result does not allow. A caller can therefore get a null or empty sprite after a
        // failure.
        EXPECT_TRUE(front->CreateSprite(&s, px.data(), w, h, 4, w * 4, false));
        return s;
    }
    static TMatrix3 Identity() {
        TMatrix3 m;
        m.Identity();
        return m;
    }

    // Declared before the front end, so that it is destroyed after it even if TearDown has not
    // released the front end.
    RecordingBackend backend;
    std::unique_ptr<TGraphicsInterface> front;
    wxRect viewport;

private:
    int m_oldMax = 0;
};

// The draw calls recorded, in order.
std::vector<std::string> DrawsOf(const RecordingBackend& b) {
    // The test on the first four letters takes indexed triangles, plain triangles and lines alike,
    // while state calls and uploads are left out.
    std::vector<std::string> out;
    for (const std::string& c : b.calls)
        if (c.compare(0, 4, "Draw") == 0)
            out.push_back(c);
    return out;
}

// ---------------------------------------------------------------- sizes

TEST(Viewport, LetterAndPillarBoxesForSurfaceAndRenderSizes) {
    // Locked, the smaller of the two scale factors counts: 1024 x 768 on 1920 x 1080 scales by
    // 1.40625 to 1440 x 1080, which leaves 240 on each side. Unlocked, the viewport fills the
    // surface and one side of the render size grows to its aspect: 768 x 1920 / 1080 gives 1365.
    // An odd remainder is rounded down, so one spare row out of 1001 gives an offset of 0.
    struct Case {
        wxSize surface, render;
        bool unlock;
        wxRect viewport;
        wxSize renderAfter;
    } cases[] = {
        {{1920, 1080}, {1024, 768}, false, {240, 0, 1440, 1080}, {1024, 768}},
        {{1024, 1024}, {1920, 1080}, false, {0, 224, 1024, 576}, {1920, 1080}},
        {{1920, 1080}, {1024, 768}, true, {0, 0, 1920, 1080}, {1365, 768}},
        {{1024, 1024}, {1920, 1080}, true, {0, 0, 1024, 1024}, {1920, 1920}},
        {{800, 600}, {1024, 768}, false, {0, 0, 800, 600}, {1024, 768}},
        {{1280, 1024}, {640, 360}, false, {0, 152, 1280, 720}, {640, 360}},
        {{1000, 1001}, {1000, 1000}, false, {0, 0, 1000, 1000}, {1000, 1000}},
    };
    for (const Case& c : cases) {
        // FitViewport may change the render size through its argument, so each case works on a
        // copy and keeps its input for the message.
        wxSize render = c.render;
        const wxRect v = FitViewport(c.surface, render, c.unlock);
        EXPECT_EQ(v, c.viewport) << c.surface.width << "x" << c.surface.height << " " << c.render.width;
        EXPECT_EQ(render, c.renderAfter);
    }
}

TEST_F(FrontCalls, ResizeSceneStoresTheSlotAndCreatesItsTargetsOnce) {
    EXPECT_EQ(viewport, wxRect(0, 0, 640, 480));
    EXPECT_EQ(front->GetWidth(), 320);
    EXPECT_EQ(front->GetHeight(), 240);
    EXPECT_EQ(front->GetSurfaceWidth(), 640);
    EXPECT_EQ(backend.width, 640);
    EXPECT_EQ(backend.Calls("Framebuffer.Create ").size(), 2u);  // depth target and scene target
    backend.calls.clear();
    wxSize render(320, 240);
    // 320 x 240 fits 1280 x 480 at factor 2, which gives 640 x 480 with 320 free on the left.
    front->ResizeScene(wxSize(1280, 480), render, viewport);
    EXPECT_EQ(viewport, wxRect(320, 0, 640, 480));
    EXPECT_TRUE(backend.Calls("Framebuffer.Create ").empty()) << "same render size: targets stay";
    render = wxSize(400, 240);
    // 400 x 240 also fits at factor 2, now as 800 x 480 at x 240. The projection checks below
    // therefore expect x 240 to map to -1 and x 800 to map to 1.
    front->ResizeScene(wxSize(1280, 480), render, viewport);
    EXPECT_EQ(backend.Calls("Framebuffer.Create ").size(), 2u);
    // Until the first scene pass the projection runs from the viewport's x to its width.
    EXPECT_FLOAT_EQ(front->projection.m[0] * float(viewport.x) + front->projection.m[12], -1);
    EXPECT_FLOAT_EQ(front->projection.m[0] * float(viewport.width) + front->projection.m[12], 1);
}

TEST_F(FrontCalls, ARenderSizeBeyondTheMaximumTextureKeepsTheOldTargets) {
    CapturedLog log;
    backend.calls.clear();
    // One texel more than the limit is enough to refuse the size. The targets of the size before
    // must stay usable, so their width is still 320 afterwards.
    wxSize render(front->maxTextureSize + 1, 240);
    front->ResizeScene(wxSize(640, 480), render, viewport);
    EXPECT_TRUE(log.Contains("Maximum texture size (2048x2048) is too low for widescreen support."));
    EXPECT_TRUE(backend.Calls("Framebuffer.Create ").empty());
    EXPECT_EQ(front->targetWidths[0], 320);
}

TEST(FrontStart, ZeroSurfaceAtTheOriginCreatesNothingUntilARealSize) {
    RecordingBackend backend;
    g_subSys = &backend;
    {
        // The inner block destroys the front end before g_subSys is cleared and before the backend
        // goes. The other tests that build their own front end keep the same order.
        TGraphicsInterface front;
        ASSERT_TRUE(front.Init());
        backend.calls.clear();
        wxSize render(320, 240);
        wxRect viewport;
        // A surface without any area, as a window may report before it is laid out, must create
        // neither targets nor read-back memory. The next real size then has to make both.
        front.ResizeScene(wxSize(0, 0), render, viewport);
        EXPECT_TRUE(backend.Calls("Framebuffer.Create").empty());
        EXPECT_EQ(front.screenshotMemBlock, nullptr);
        front.ResizeScene(wxSize(640, 480), render, viewport);
        EXPECT_EQ(backend.Calls("Framebuffer.Create ").size(), 2u);
        ASSERT_NE(front.screenshotMemBlock, nullptr);
        // Three bytes per pixel without padding: 640 x 480 x 3 = 921600.
        EXPECT_EQ(front.screenshotMemBlock->capacity, 640 * 480 * 3);
    }
    g_subSys = nullptr;
}

TEST(FrontStart, PreloaderThreadsFromGameDataAreBoundedWithALine) {
    RecordingBackend backend;
    g_subSys = &backend;
    // hardware_concurrency may return 0, hence the lower bound of one. The case of 17 expects a
    // log line on whatever machine runs the test, so kMaxPreloadThreads has to stay below 17.
    const size_t most =
        std::min<size_t>(std::max(1u, std::thread::hardware_concurrency()), TGraphicsInterface::kMaxPreloadThreads);
    struct Case {
        // Requests below one are raised to one thread without a word in the log, while requests
        // above the bound are cut and logged with the number asked for.
        int asked;
        size_t running;
        bool logged;
    } cases[] = {{-5, 1, false}, {0, 1, false}, {1, 1, false}, {17, most, true}, {1000, most, true}};
    for (const Case& c : cases) {
        // The log capture starts before the constructor, because the line about the thread count
        // is written there.
        CapturedLog log;
        TGraphicsInterface front(false, c.asked);
        EXPECT_EQ(front.GetPreloadedPicManager()->ThreadCount(), c.running) << c.asked;
        EXPECT_EQ(log.Contains("GamePreloadPicThreads " + std::to_string(c.asked)), c.logged) << c.asked << log.Text();
    }
    g_subSys = nullptr;
}

TEST(FrontStart, ABackendThatCannotStartLeavesNothingMade) {
    RecordingBackend backend;
    // The backend refuses to start, so Init must return false before it makes a shader or any
    // other backend object.
    backend.initResult = false;
    g_subSys = &backend;
    {
        CapturedLog log;
        TGraphicsInterface front;
        wxSize render(320, 240);
        wxRect viewport;
        EXPECT_FALSE(front.Init(wxSize(640, 480), render, viewport));
        EXPECT_FALSE(front.initialised);
        EXPECT_EQ(front.texturedShader, nullptr);
        EXPECT_TRUE(backend.Calls("Create").empty());
    }
    g_subSys = nullptr;
}

TEST(Ortho, CreateOrtho2DMapsTheCornersToClipSpace) {
    const TMatrix4 p = createOrtho2D(0, 1000, 500, 0);
    // Applies the scale from the diagonal and the translation from elements 12 and 13. With a
    // width of 1000 and y growing downwards, x becomes x * 2 / 1000 - 1 and y becomes 1 - y * 2 /
    // 500, so 500 lands at -1.
    auto clip = [&](float x, float y) { return std::pair(x * p.m[0] + p.m[12], y * p.m[5] + p.m[13]); };
    EXPECT_EQ(clip(0, 0), std::pair(-1.0f, 1.0f));
    EXPECT_EQ(clip(1000, 500), std::pair(1.0f, -1.0f));
    EXPECT_EQ(p.m[10], 1.0f);
    EXPECT_EQ(p.m[15], 1.0f);
}

// ---------------------------------------------------------------- buffers

TEST_F(FrontCalls, DrawBuffersRotateThroughTheRing) {
    // The index advances before a buffer is handed out, so the first request after Init gives
    // buffer 1. The loop then walks on to the last buffer, and the request after it wraps to 0.
    EXPECT_EQ(front->GetDrawBuffer(), front->drawBuffers[1]);
    for (int i = 2; i < TGraphicsInterface::kDrawBuffers; ++i)
        front->GetDrawBuffer();
    EXPECT_EQ(front->GetDrawBuffer(), front->drawBuffers[0]);
    EXPECT_EQ(front->GetDrawBuffer(), front->drawBuffers[1]);
}

TEST_F(FrontCalls, QuadIndexListGrowsOnDemandAndOnlyThenUploads) {
    // Index data for 9000 quads is prepared up front, six indices each. The second quad uses
    // vertices 4 to 7 as the triangles 4, 5, 6 and 4, 6, 7.
    ASSERT_EQ(front->quadIndices.size(), 9000u * 6);
    EXPECT_EQ(std::vector<uint32_t>(front->quadIndices.begin() + 6, front->quadIndices.begin() + 12),
              (std::vector<uint32_t>{4, 5, 6, 4, 6, 7}));
    backend.calls.clear();
    front->BindIndizesBuffer(10);
    EXPECT_TRUE(backend.Calls("Buffer.Update").empty());
    EXPECT_EQ(backend.Calls("Buffer.Bind").size(), 1u);
    // One quad beyond the prepared 9000 extends the list to exactly 9001 and costs one upload. A
    // request within the size, like the 10 above, just binds the buffer.
    front->BindIndizesBuffer(9001);
    EXPECT_EQ(front->quadIndices.size(), 9001u * 6);
    EXPECT_EQ(backend.Calls("Buffer.Update").size(), 1u);
    // Two triangles of a strip share an edge, so triangle i uses vertices i, i + 1 and i + 2.
    front->BindTriStripIndizesBuffer(2);
    EXPECT_EQ(front->stripIndices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
}

TEST_F(FrontCalls, ClearColourTakesRedFromTheLowByteAndIgnoresTheTop) {
    // From the low byte up the word holds 00, 80, FF and AA, which gives red 0, green 128 / 255
    // and blue 1. The AA is dropped.
    front->SetClearColor(0xAAFF8000);
    EXPECT_FLOAT_EQ(front->clearColor[0], 0);
    EXPECT_FLOAT_EQ(front->clearColor[1], 128 / 255.0f);
    EXPECT_FLOAT_EQ(front->clearColor[2], 1);
}

TEST_F(FrontCalls, TexturesRoundForCompressionAndRefuseOddTexelSizes) {
    front->textureCompression = true;
    TTextureRecord* record = nullptr;
    // With compression on, both sides are rounded up to a multiple of four: 10 becomes 12 and 6
    // becomes 8.
    ASSERT_TRUE(front->CreateTexture(10, 6, 4, &record));
    EXPECT_EQ(record->width, 12);
    EXPECT_EQ(record->height, 8);
    front->ReleaseTexture(&record);
    CapturedLog log;
    // Two bytes per texel is refused with a log line, and the record must come back null so that a
    // caller cannot use a stale one.
    EXPECT_FALSE(front->CreateTexture(10, 6, 2, &record));
    EXPECT_EQ(record, nullptr);
    EXPECT_TRUE(log.Contains("Unsupported texture format. Bytes per texel: 2"));
    front->PreallocateTextures(0);
    EXPECT_FALSE(front->preallocatedTextures);
}

TEST_F(FrontCalls, LightMapBlockGrowsToExactlyWhatIsAsked) {
    // A small request still gets a block of 4096. Above that the capacity is what was asked for,
    // so 5000 stays 5000 and is not rounded to a larger step.
    TPictureMemBlock* first = front->GetLightMapMemBlock(100);
    EXPECT_EQ(first->capacity, 4096);
    TPictureMemBlock* grown = front->GetLightMapMemBlock(5000);
    EXPECT_EQ(grown->capacity, 5000);
    TPictureMemBlock* other = front->lightMapMemBlockOther;
    front->SwapLightMapBlocks();
    // Asking for 0 bytes cannot make a block grow, so this shows which of the two blocks is
    // current after the swap.
    EXPECT_EQ(front->GetLightMapMemBlock(0), other);
}

TEST_F(FrontCalls, TextureStatisticsCountUsedAndFreeSlots) {
    // 32 x 16 texels of four bytes are 2048 bytes, the 2 KB in the second line. The sprite fills
    // its texture completely, hence the ratio of 100 %.
    TSpriteHandle* s = Sprite(32, 16);
    std::vector<wxString> lines;
    front->PrintTextures(lines);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], wxString("Total Number Of Used Textures: 1 (Unused: 0)"));
    EXPECT_EQ(lines[1], wxString("Total Needed Texture Size: 2 KB"));
    EXPECT_EQ(lines[3], wxString("Average Fill Ratio: 100 %"));
    front->DeleteSprite(s);
}

TEST_F(FrontCalls, TextureDebugViewShowsUsedTexturesOnly) {
    wxString info;
    // No texture exists yet, so even index 0 is out of range and must be answered with false.
    EXPECT_FALSE(front->DrawTexture(0, wxPoint(0, 0), 0, 1, info, 1, wxPoint()));
    TSpriteHandle* s = Sprite(64, 32);
    // Reset so that the count below covers the debug view alone.
    backend.drawCalls = 0;
    ASSERT_TRUE(front->DrawTexture(0, wxPoint(10, 10), 0x808080, 1, info, 2, wxPoint(-1, -1)));
    EXPECT_EQ(info, wxString("Ratio: 100%, Memory Size: 8/8 KB, Byte/Texel: 4"));
    // Background, texture, the sprite's part (held by its creator only: grey).
    EXPECT_GE(backend.drawCalls, 3);
    EXPECT_FALSE(front->DrawTexture(5, wxPoint(0, 0), 0, 1, info, 1, wxPoint()));
    front->DeleteSprite(s);
    EXPECT_FALSE(front->DrawTexture(0, wxPoint(0, 0), 0, 1, info, 1, wxPoint())) << "released texture";
}

// ---------------------------------------------------------------- sprites

TEST_F(FrontCalls, MirroredSpriteTurnsItsPartsAroundTheImageWidth) {
    // Sprite and part are put together by hand, because the part must cover just 10 to 30 of a 100
    // pixel wide image. A part as wide as the sprite would look the same whichever width it was
    // mirrored around.
    TSpriteHandle sprite;
    sprite.width = 100;
    sprite.height = 10;
    TTextureRecord* record = nullptr;
    ASSERT_TRUE(front->CreateTexture(20, 10, 4, &record));
    front->textures.push_back(new TTextureHandle(TRect{}, 20, 10));
    front->textures.back()->texture = record;
    TSpritePartHandle part;
    part.srcLeft = 10;
    part.srcRight = 30;
    part.srcBottom = 10;
    part.texRight = 20;
    part.texBottom = 10;
    part.textureIndex = int(front->textures.size() - 1);
    sprite.AddSpritePart(part);
    const unsigned int white = 0xFFFFFF;
    // Mirroring turns source x 10 into 100 - 10 = 90 and x 30 into 70. At scale 2 from x 5 these
    // become 185 and 145, while u still runs from 0 to 1, so the texture appears reversed.
    front->Draw(&sprite, Identity(), 5, 0, 100, 2, 1, true, white);
    // The sprite is held until something else reaches the backend. Without the flush the buffer
    // read next would not contain its corners.
    FlushHeldDraws();
    std::vector<float> v = LastVertices();
    ASSERT_EQ(v.size(), 4 * kSpriteVertexFloats);
    // Corners left/top, right/top, ...: the left edge lands at 5 + 90 x 2.
    EXPECT_FLOAT_EQ(v[0], 5 + 90 * 2);
    EXPECT_FLOAT_EQ(v[kSpriteVertexFloats], 5 + 70 * 2);
    EXPECT_FLOAT_EQ(v[2], 0);  // u of the first corner: the part's left
    EXPECT_FLOAT_EQ(v[kSpriteVertexFloats + 2], 1);
    EXPECT_FLOAT_EQ(v[2 * kSpriteVertexFloats + 1], 20);  // bottom: 10 x scale 2
}

TEST_F(FrontCalls, RectangleDrawTrimsSharedBordersAndRepeats) {
    TSpriteHandle sprite;
    sprite.width = sprite.height = 20;
    TTextureRecord* record = nullptr;
    ASSERT_TRUE(front->CreateTexture(20, 20, 4, &record));
    front->textures.push_back(new TTextureHandle(TRect{}, 20, 20));
    front->textures.back()->texture = record;
    TSpritePartHandle part;
    part.srcRight = part.srcBottom = 20;
    part.texRight = part.texBottom = 20;
    part.textureIndex = int(front->textures.size() - 1);
    // Each border is marked as shared with another part, which makes the draw leave out one source
    // pixel there.
    part.neighbours =
        TSpritePartHandle::kLeft | TSpritePartHandle::kRight | TSpritePartHandle::kTop | TSpritePartHandle::kBottom;
    sprite.AddSpritePart(part);
    const unsigned int white = 0xFFFFFF;
    // The source rectangle of 20 goes onto 40, a factor of 2. Trimmed by one pixel on each side, 1
    // to 19 remains, which gives 2 to 38 on the target and u from 0.05 to 0.95.
    front->Draw(&sprite, Identity(), wxRect(0, 0, 20, 20), FloatRect{0, 0, 40, 40}, 1, false, white);
    FlushHeldDraws();
    std::vector<float> v = LastVertices();
    ASSERT_EQ(v.size(), 4 * kSpriteVertexFloats);
    const size_t bottomRight = 2 * kSpriteVertexFloats;
    EXPECT_FLOAT_EQ(v[0], 2);  // one pixel of 20 onto 40
    EXPECT_FLOAT_EQ(v[1], 2);
    EXPECT_FLOAT_EQ(v[bottomRight], 38);
    EXPECT_FLOAT_EQ(v[2], 1 / 20.0f);
    EXPECT_FLOAT_EQ(v[bottomRight + 2], 19 / 20.0f);
    // With repeatTextures a part outside the source still covers all of it.
    sprite.parts[0]->neighbours = 0;
    // The part covers 0 to 20 while the source asked for next starts at 30. Without repeating,
    // nothing of the part would overlap it.
    front->SetRepeatTextures(true);
    front->Draw(&sprite, Identity(), wxRect(30, 0, 10, 10), FloatRect{0, 0, 10, 10}, 1, false, white);
    FlushHeldDraws();
    v = LastVertices();
    EXPECT_FLOAT_EQ(v[0], 0);
    EXPECT_FLOAT_EQ(v[bottomRight], 10);
}

TEST_F(FrontCalls, AlphaComesFromTheArgumentNotTheColourWord) {
    TSpriteHandle* s = Sprite(4, 4);
    backend.calls.clear();
    const unsigned int colour = 0x00FF0080;  // top byte 0
    // The word gives red 0x80 = 128, green 0 and blue 0xFF = 255. Alpha is the argument 0.5, and
    // each colour is multiplied by it, so red arrives as about 0.251 and blue as 0.5.
    front->Draw(s, Identity(), 0, 0, 4, 1, 0.5f, false, colour);
    FlushHeldDraws();
    // Each corner carries the premultiplied colour after its x, y, u, v.
    const std::vector<float> v = LastVertices();
    ASSERT_EQ(v.size(), 4 * kSpriteVertexFloats);
    for (size_t corner = 0; corner < 4; ++corner) {
        // Skips x, y, u and v, so that c[0] to c[3] are red, green, blue and alpha of this corner.
        const float* c = &v[corner * kSpriteVertexFloats + 4];
        EXPECT_FLOAT_EQ(c[0], 128 * 0.5f / 255);
        EXPECT_FLOAT_EQ(c[1], 0);
        EXPECT_FLOAT_EQ(c[2], 255 * 0.5f / 255);
        EXPECT_FLOAT_EQ(c[3], 0.5f);
    }
    front->DeleteSprite(s);
}

TEST_F(FrontCalls, MipmappedPathOnlyStrictlyBetweenItsBounds) {
    // The switch is a global, which TearDown turns off again.
    MipmappingActivated = true;
    TSpriteHandle* s = Sprite(64, 64);
    const unsigned int white = 0xFFFFFF;
    // The bounds are exclusive and compared in double precision: 0.04f lies
    // just below 0.04.
    for (float scale : {0.5f, 0.04f, 0.02f, 1.0f}) {
        // Cleared for each scale, so that a target made for one scale cannot be blamed on another.
        backend.calls.clear();
        front->Draw(s, Identity(), 0, 0, 64, scale, 1, false, white);
        EXPECT_TRUE(backend.Calls("CreateFramebuffer").empty()) << scale;
    }
    backend.calls.clear();
    // The scale is doubled until it is no longer below one half, and each doubling costs one
    // reduced copy of the texture.
    front->Draw(s, Identity(), 0, 0, 64, 0.2f, 1, false, white);
    // 0.2 -> 0.4 -> 0.8: two halvings, 32 and 16 texels, into 64 and 32 targets.
    EXPECT_EQ(backend.Calls("Framebuffer.Create ").size(), 2u);
    EXPECT_EQ(front->mipTargets.size(), 2u);
    backend.calls.clear();
    // The same sprite size needs the same two targets, which stay in mipTargets for reuse. Without
    // that cache every frame would create them anew.
    front->Draw(s, Identity(), 0, 0, 64, 0.2f, 1, false, white);
    EXPECT_TRUE(backend.Calls("CreateFramebuffer").empty()) << "cached targets are reused";
    front->DeleteSprite(s);
}

TEST_F(FrontCalls, ScaledSpritesAreBuiltAtTheNextScenePass) {
    std::vector<unsigned char> px(8 * 4 * 4, 200);
    TSpriteHandle* s = nullptr;
    // The call only queues the sprite: 8 x 4 pixels of four bytes with a pitch of 32, to be scaled
    // by 1.5. The handle is valid at once but has no parts until the next scene pass.
    ASSERT_TRUE(front->CreateScaledSprite(&s, px.data(), 8, 4, 4, 32, 1.5f));
    EXPECT_TRUE(s->parts.empty());
    // Beginning the pass works through the queue, and 8 x 4 at 1.5 becomes 12 x 6.
    front->BeforeDrawScene(true, 0);
    ASSERT_EQ(s->parts.size(), 1u);
    EXPECT_EQ(s->width, 12);
    EXPECT_EQ(s->height, 6);
    EXPECT_EQ(backend.Calls("Shader.Compile").back().find("textured.bin") != std::string::npos, true);
    EXPECT_FALSE(backend.Calls("Framebuffer.DetachTexture").empty());
    front->DeleteSprite(s);
    // A sprite deleted while queued never gets built.
    ASSERT_TRUE(front->CreateScaledSprite(&s, px.data(), 8, 4, 4, 32, 2));
    // Deleting must also take the sprite out of the queue, since the next pass would otherwise
    // build into a handle that is gone.
    front->DeleteSprite(s);
    backend.calls.clear();
    front->CreateScaledSprites();
    EXPECT_TRUE(backend.Calls("CreateFramebuffer").empty());
}

TEST_F(FrontCalls, BadSpriteArgumentsFailWithoutPlacing) {
    CapturedLog log;
    std::vector<unsigned char> px(16, 0);
    TSpriteHandle* s = nullptr;
    // The call fails because of the negative width but still leaves a handle without parts behind,
    // so the caller has to delete the sprite after a failure as well.
    EXPECT_FALSE(front->CreateSprite(&s, px.data(), -4, 4, 4, 16, false));
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->parts.empty());
    // This form takes the address of the pointer and sets it to null, so the variable can be
    // passed to CreateSprite again.
    front->DeleteSprite(&s);
    EXPECT_EQ(s, nullptr);
    // A line of four pixels needs 16 bytes, but the pitch says 8. Copying such lines would read
    // into the following ones.
    EXPECT_FALSE(front->CreateSprite(&s, px.data(), 4, 1, 4, 8, false)) << "pitch shorter than a line";
    front->DeleteSprite(&s);
    EXPECT_TRUE(front->textures.empty());
}

// ---------------------------------------------------------------- primitives and batches

TEST_F(FrontCalls, ABatchOfQuadsIsOneDrawCall) {
    TSpriteHandle* s = Sprite(8, 8);
    const unsigned int white = 0xFFFFFF;
    backend.drawCalls = 0;
    // Between BeginBatch and FinishBatch quads are just collected. One hundred quads of six
    // indices then make a single draw of 600.
    front->BeginBatch();
    for (int i = 0; i < 100; ++i)
        front->Draw(s, Identity(), wxRect(0, 0, 8, 8), FloatRect{float(i), 0, 8, 8}, 1, false, white);
    EXPECT_EQ(backend.drawCalls, 0);
    front->FinishBatch();
    EXPECT_EQ(backend.drawCalls, 1);
    EXPECT_EQ(backend.calls.back(), "DrawIndexedTriangles 0 600");
    EXPECT_FALSE(front->batching);
    front->DeleteSprite(s);
}

// Sprites drawn one after another from one texture with one blend reach the
// backend as one upload and one draw, in their order, each corner with its
// own colour; another texture, the other blend or a shader of the caller's
// own ends the run there.
TEST_F(FrontCalls, SpritesOfOneTextureInARowAreOneDraw) {
    TSpriteHandle* a = Sprite(8, 8);
    TSpriteHandle* b = Sprite(4, 4);
    // The runs below are told apart by texture, so the test means something only if the two
    // sprites did not land in the same one.
    ASSERT_NE(a->parts[0]->textureIndex, b->parts[0]->textureIndex);
    std::unique_ptr<TShader> own(g_subSys->CreateShader());
    own->Compile("textured.bin");
    // Cleared after the sprites and the shader were made, so that their uploads and compile calls
    // do not count below.
    backend.calls.clear();
    front->Draw(a, Identity(), 0, 0, 8, 1, 1, false, 0xFFFFFF);
    front->Draw(a, Identity(), 10, 0, 8, 1, 0.5f, true, 0x0000FF);
    front->Draw(a, Identity(), wxRect(0, 0, 8, 8), FloatRect{20, 0, 16, 16}, 1, false, 0x00FF00);
    EXPECT_TRUE(DrawsOf(backend).empty()) << "held while nothing else comes";
    // The other texture ends the run of three: 3 quads x 6 indices = 18, in one upload. This
    // sprite is now held itself and not yet in a buffer, so LastVertices still shows the run
    // before it.
    front->Draw(b, Identity(), 0, 20, 4, 1, 1, false, 0xFFFFFF);
    ASSERT_EQ(DrawsOf(backend), std::vector<std::string>{"DrawIndexedTriangles 0 18"});
    EXPECT_EQ(backend.Calls("Buffer.Update").size(), 1u);
    const std::vector<float> v = LastVertices();
    // Three quads of four corners with eight floats each are 96 floats, so corner data of quad n
    // starts at n * 32.
    ASSERT_EQ(v.size(), 3 * 4 * kSpriteVertexFloats);
    const size_t quad = 4 * kSpriteVertexFloats;
    EXPECT_FLOAT_EQ(v[0], 0);
    EXPECT_FLOAT_EQ(v[quad], 18) << "the second, mirrored, starts at its right edge";
    EXPECT_FLOAT_EQ(v[2 * quad], 20);
    EXPECT_FLOAT_EQ(v[quad + 4], 0.5f) << "red times alpha";
    EXPECT_FLOAT_EQ(v[quad + 7], 0.5f);
    // The third sprite is 0x00FF00 at full alpha, so red is 0 and green is 1, although all three
    // share one draw.
    EXPECT_FLOAT_EQ(v[2 * quad + 4], 0);
    EXPECT_FLOAT_EQ(v[2 * quad + 5], 1);

    // b is held now; the same texture added on top is a run of its own.
    backend.calls.clear();
    // The last argument asks for the additive blend. A draw has one blend mode, so the sprite of
    // the same texture held before has to go out first, with the usual blend.
    front->Draw(b, Identity(), 0, 30, 4, 1, 1, false, 0xFFFFFF, nullptr, true);
    EXPECT_EQ(DrawsOf(backend), std::vector<std::string>{"DrawIndexedTriangles 0 6"});
    EXPECT_EQ(backend.Calls("SetBlendMode").back(), "SetBlendMode 2 6 0 0");
    backend.calls.clear();
    // A caller may change its own shader right after the call, so such a sprite is not held. It
    // first pushes out the additive one and then draws itself, which makes two draws.
    front->Draw(b, Identity(), 0, 40, 4, 1, 1, false, 0xFFFFFF, own.get());
    const std::vector<std::string> draws = DrawsOf(backend);
    ASSERT_EQ(draws.size(), 2u) << "the additive one, then the one with its own shader at once";
    EXPECT_EQ(backend.Calls("SetBlendMode")[0], "SetBlendMode 2 2 0 0");
    FlushHeldDraws();
    EXPECT_EQ(DrawsOf(backend).size(), 2u) << "nothing was left held";
    front->DeleteSprite(a);
    front->DeleteSprite(b);
}

// Whatever reaches the backend while sprites are held, through the front end
// or directly, meets them drawn: their draw comes first in the backend's
// calls, and they are drawn once.
TEST_F(FrontCalls, AnythingReachingTheBackendDrawsTheHeldSpritesFirst) {
    TSpriteHandle* a = Sprite(8, 8);
    TSpriteHandle* other = Sprite(2, 2);
    std::unique_ptr<TShader> own(g_subSys->CreateShader());
    own->Compile("color.bin");
    std::unique_ptr<TFramebuffer> target(g_subSys->CreateFramebuffer());
    // The target is created before the loop, so that the case that binds it records the bind and
    // not its setup.
    target->Create(false, false, false, 16, 16, false);
    struct Case {
        const char* what;
        std::function<void()> then;
    };
    // Some cases go through the front end and some call the backend or one of its objects
    // directly. The held run must come out first on both ways, or it would be drawn with state
    // that was set after it.
    const Case cases[] = {
        {"a clip", [&] { g_subSys->Scissor(0, 0, 4, 4); }},
        {"culling", [&] { g_subSys->EnableCulling(false); }},
        {"a shader of its own", [&] { own->Use(); }},
        {"a uniform of another shader", [&] { own->SetFloat4("color", 1, 1, 1, 1); }},
        {"a texture upload", [&] { front->GetTextureIndex(other)->Update(0, 0, 1, 1, "abcd"); }},
        {"another target", [&] { target->Bind(); }},
        {"a box", [&] { front->DrawBox(wxRect(0, 0, 4, 4), 0xFF, 1); }},
        {"a read-back",
         [&] {
             int w = 0, h = 0;
             front->GetSnapshot(w, h, false);
         }},
        {"the frame's end", [&] { front->Swap(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two sprites make a draw of 12 indices. The box in one of the cases draws 6, so the two
        // cannot be mistaken for each other.
        front->Draw(a, Identity(), 0, 0, 8, 1, 1, false, 0xFFFFFF);
        front->Draw(a, Identity(), 4, 4, 8, 1, 1, false, 0xFFFFFF);
        // Cleared while the sprites are still held, so the list starts with what the next call
        // sets off.
        backend.calls.clear();
        c.then();
        ASSERT_FALSE(backend.calls.empty());
        const auto draw = std::find(backend.calls.begin(), backend.calls.end(), "DrawIndexedTriangles 0 12");
        ASSERT_NE(draw, backend.calls.end());
        // The held run sets up its own state, then draws; the call that came
        // after it is recorded after the draw.
        EXPECT_EQ(backend.calls.front().compare(0, 10, "Shader.Use"), 0) << backend.calls.front();
        // A second flush must find nothing, or the count below would be two.
        FlushHeldDraws();
        EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "DrawIndexedTriangles 0 12"), 1);
    }
    // A sprite whose texture goes while it is held is drawn before it goes.
    front->Draw(other, Identity(), 0, 0, 2, 1, 1, false, 0xFFFFFF);
    backend.calls.clear();
    // The draw must be recorded before the texture is deleted, since the held quads still refer to
    // it.
    front->DeleteSprite(other);
    const auto draw = std::find(backend.calls.begin(), backend.calls.end(), "DrawIndexedTriangles 0 6");
    const auto gone = std::find_if(backend.calls.begin(), backend.calls.end(),
                                   [](const std::string& c) { return c.compare(0, 13, "DeleteTexture") == 0; });
    ASSERT_NE(draw, backend.calls.end());
    ASSERT_NE(gone, backend.calls.end());
    EXPECT_LT(draw, gone);
    front->DeleteSprite(a);
}

TEST_F(FrontCalls, LargeDrawsGoToTheBackendRightAfterwards) {
    TSpriteHandle* s = Sprite(8, 8);
    // A quad counts with its six indices and a line with its two vertices, so these are the
    // numbers that just reach the limit. One less of either must stay below it.
    const int quads = TGraphicsInterface::kSubmitBatchVertices / 6,
              lines = TGraphicsInterface::kSubmitBatchVertices / 2;
    enum Kind { kSprites, kLines, kOutlines, kHeldSprites };
    struct Case {
        const char* what;
        int count;
        Kind kind;
        bool submitted;
    };
    // An outline is some dozens of vertices.
    const Case cases[] = {
        {"quads at the limit", quads, kSprites, true},
        {"one quad fewer", quads - 1, kSprites, false},
        {"lines at the limit", lines, kLines, true},
        {"one line fewer", lines - 1, kLines, false},
        {"many outlines", 200, kOutlines, true},
        {"one outline", 1, kOutlines, false},
        {"held sprites at the limit", quads, kHeldSprites, true},
        {"one held sprite fewer", quads - 1, kHeldSprites, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        backend.calls.clear();
        // Quads and lines are collected in an explicit batch. Outlines and held sprites gather
        // without one and are ended by their own flush further down.
        if (c.kind == kSprites || c.kind == kLines)
            front->BeginBatch();
        for (int i = 0; i < c.count; ++i) {
            if (c.kind == kSprites || c.kind == kHeldSprites)
                front->Draw(s, Identity(), wxRect(0, 0, 8, 8), FloatRect{float(i % 300), 0, 8, 8}, 1, false, 0xFFFFFF);
            else if (c.kind == kLines)
                front->DrawLine(wxPoint(0, i % 200), wxPoint(10, i % 200), 0xFF, 1);
            else
                front->DrawPolygon({wxPoint(10, 10), wxPoint(50, 10), wxPoint(30, 40)}, 0xFF, 1);
        }
        if (c.kind != kHeldSprites) {
            EXPECT_TRUE(backend.Calls("Submit").empty()) << "nothing goes before the draw";
        }
        if (c.kind == kSprites || c.kind == kLines)
            front->FinishBatch();
        else if (c.kind == kOutlines)
            front->FlushPolygons();
        else
            FlushHeldDraws();
        const std::vector<std::string> draws = DrawsOf(backend);
        // Whatever the amount, the whole case is one draw. The limit decides just whether a Submit
        // follows it.
        ASSERT_EQ(draws.size(), 1u);
        if (c.submitted) {
            // The Submit has to come after the draw, since its purpose is to send that draw on.
            EXPECT_EQ(backend.calls.back(), "Submit");
            EXPECT_EQ(backend.Calls("Submit").size(), 1u);
        } else {
            EXPECT_TRUE(backend.Calls("Submit").empty());
        }
    }
    front->DeleteSprite(s);
}

TEST_F(FrontCalls, LinesBatchAndReplayFromASavedBatch) {
    front->BeginBatch();
    for (int i = 0; i < 5; ++i)
        front->DrawLine(wxPoint(0, i), wxPoint(10, i), 0xFF, 1);
    BatchData saved;
    // Saving ends the batch without drawing it and hands the vertices over in a buffer that the
    // caller owns, which is why the test deletes it at the end.
    front->SaveBatch(saved);
    EXPECT_EQ(backend.drawCalls, 0);
    // Five lines have two ends each. A vertex takes 12 bytes, for x, y and a colour word, so the
    // size is 120 / 32 = 3 in whole numbers.
    EXPECT_EQ(saved.count, 10);
    EXPECT_EQ(saved.size, 10 * 12 / 32);
    ASSERT_NE(saved.buffer, nullptr);
    front->DoBatch(saved);
    EXPECT_EQ(backend.calls.back(), "DrawArraysLines 0 10");
    // Nothing collected: the saved batch stays as it was, batching still ends.
    front->BeginBatch();
    // The copy shares the buffer pointer with the first one, so just one of them may be deleted.
    BatchData again = saved;
    front->SaveBatch(again);
    EXPECT_EQ(again.count, 10);
    EXPECT_EQ(again.buffer, saved.buffer);
    EXPECT_FALSE(front->batching);
    delete saved.buffer;
}

TEST_F(FrontCalls, FrameOutlinesRunThroughPixelCentres) {
    // The outline runs from 10 + 0.5 to 10 + 1 - 0.5, so for a single pixel all eight line ends
    // fall on its centre.
    front->DrawFrame(wxRect(10, 10, 1, 1), 0xFF, 1);
    std::vector<float> v = LastVertices();
    ASSERT_EQ(v.size(), 16u);
    for (float f : v)
        EXPECT_FLOAT_EQ(f, 10.5f);
    front->DrawFrame(wxRect(2, 3, 5, 4), 0xFF, 1);
    v = LastVertices();
    // Four separate lines with two ends each. The right side is 2 + 5 - 0.5 = 6.5 and the bottom
    // is 3 + 4 - 0.5 = 6.5, so the frame stays inside its rectangle.
    EXPECT_EQ(v, (std::vector<float>{2.5, 3.5, 6.5, 3.5, 6.5, 3.5, 6.5, 6.5, 6.5, 6.5, 2.5, 6.5, 2.5, 6.5, 2.5, 3.5}));
    EXPECT_EQ(backend.calls.back(), "DrawArraysLines 0 8");
}

TEST_F(FrontCalls, LineStripsDrawOneSegmentPerPairWithoutClosing) {
    backend.drawCalls = 0;
    // A single point has no partner to form a segment, so nothing may be drawn.
    front->DrawLineStrip({wxPoint(0, 0)}, 0xFF, 1);
    EXPECT_EQ(backend.drawCalls, 0);
    // Three points give the segments 0 to 1 and 1 to 2. A closing segment back to the first point
    // would show up as a third draw.
    front->DrawLineStrip({wxPoint(0, 0), wxPoint(5, 0), wxPoint(5, 5)}, 0xFF, 1);
    EXPECT_EQ(backend.drawCalls, 2);
}

TEST_F(FrontCalls, ConsecutivePolygonOutlinesBecomeOneDrawWithTheirOwnBlend) {
    const std::vector<wxPoint> triangle{wxPoint(20, 20), wxPoint(100, 20), wxPoint(60, 80)};
    front->DrawPolygon(triangle, 0xFF, 1);
    EXPECT_EQ(backend.drawCalls, 0) << "an outline waits for the next draw";
    front->FlushPolygons();
    ASSERT_EQ(backend.drawCalls, 1);
    const std::string one = DrawsOf(backend).back();
    ASSERT_EQ(one.compare(0, 22, "DrawArraysTriangles 0 "), 0) << one;
    // How many vertices an outline takes is up to its tessellation, so the number is read from the
    // recorded call. The later checks build on multiples of it, and it must divide by three
    // because the vertices form triangles.
    const int perOutline = std::stoi(one.substr(22));
    ASSERT_GT(perOutline, 0);
    ASSERT_EQ(perOutline % 3, 0);
    const std::vector<float> single = LastVertices();

    backend.calls.clear();
    backend.drawCalls = 0;
    for (int i = 0; i < 3; ++i)
        front->DrawPolygon(triangle, 0xFF, 1);
    // The box is what ends the run here: the three outlines have to appear as one draw before it.
    front->DrawBox(wxRect(0, 0, 4, 4), 0xFF, 1);
    EXPECT_EQ(DrawsOf(backend), (std::vector<std::string>{"DrawArraysTriangles 0 " + std::to_string(3 * perOutline),
                                                          "DrawIndexedTriangles 0 6"}));
    // The outlines blend their straight colours by alpha and hand the usual
    // premultiplied blend back before the box draws.
    std::vector<std::string> blends = backend.Calls("SetBlendMode");
    EXPECT_EQ(blends, (std::vector<std::string>{"SetBlendMode 5 6 0 0", "SetBlendMode 2 6 0 0"}));

    // The same outline three times: the one draw holds three copies of its triangles.
    backend.calls.clear();
    for (int i = 0; i < 3; ++i)
        front->DrawPolygon(triangle, 0xFF, 1);
    front->FlushPolygons();
    const std::vector<float> three = LastVertices();
    ASSERT_GE(three.size(), 3 * single.size());
    for (size_t i = 0; i < 3 * single.size(); ++i)
        EXPECT_EQ(three[i], single[i % single.size()]) << i;
    // A second flush must not repeat the outlines that were just drawn.
    front->FlushPolygons();
    EXPECT_EQ(DrawsOf(backend).size(), 1u) << "nothing left to draw twice";
}

TEST_F(FrontCalls, OutlinesDrawnAgainKeepTheirTrianglesUntilAFrameWithoutThem) {
    const std::vector<wxPoint> triangle{wxPoint(20, 20), wxPoint(100, 20), wxPoint(60, 80)};
    // Draws one outline at once and returns its vertices, so two calls can be compared to see
    // whether a reused outline has the same triangles.
    auto outline = [&](const std::vector<wxPoint>& points, unsigned int colour, float alpha) {
        front->DrawPolygon(points, colour, alpha);
        front->FlushPolygons();
        return LastVertices();
    };
    front->BeforeDrawScene(true, 0);
    const std::vector<float> first = outline(triangle, 0xFF, 1);
    EXPECT_EQ(outline(triangle, 0xFF, 1), first);
    // The words 0xFF and 0x7F0000FF differ just in the ignored top byte, so both must find the
    // same entry. The number kept therefore stays at one after three draws.
    EXPECT_EQ(outline(triangle, 0x7F0000FF, 1), first) << "the colour word's top byte is not drawn";
    EXPECT_EQ(front->OutlinesKept(), 1u);
    struct Case {
        const char* what;
        std::vector<wxPoint> points;
        unsigned int colour;
        float alpha;
    };
    // Each case changes a single property. If that property were missing from the comparison, the
    // triangles of a different outline would be drawn.
    const Case cases[] = {
        {"another colour", triangle, 0xFF00, 1},
        {"another alpha", triangle, 0xFF, 0.5f},
        {"a moved point", {wxPoint(20, 20), wxPoint(100, 20), wxPoint(60, 81)}, 0xFF, 1},
        {"one point more", {wxPoint(20, 20), wxPoint(100, 20), wxPoint(60, 80), wxPoint(20, 20)}, 0xFF, 1},
    };
    size_t kept = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<float> v = outline(c.points, c.colour, c.alpha);
        EXPECT_NE(v, first);
        EXPECT_EQ(outline(c.points, c.colour, c.alpha), v);
        // The second drawing of a case must find the entry made by the first, so each case adds
        // exactly one.
        EXPECT_EQ(front->OutlinesKept(), ++kept);
    }
    // An alpha that equals nothing, itself included, still finds its outline.
    const float nan = std::nanf("");
    front->DrawPolygon(triangle, 0xFF, nan);
    // With an ordinary comparison NaN would not match the entry just made, and each drawing would
    // add another one.
    front->DrawPolygon(triangle, 0xFF, nan);
    EXPECT_EQ(front->OutlinesKept(), kept + 1);
    // The end of a frame drops the outlines that were not drawn in it. All of these were, so the
    // number does not change.
    front->AfterDrawScene(true, true);
    EXPECT_EQ(front->OutlinesKept(), kept + 1) << "everything was drawn in the frame";

    front->BeforeDrawScene(true, 0);
    // Just one outline is drawn in this second frame, so the other entries are dropped at its end.
    EXPECT_EQ(outline(triangle, 0xFF, 1), first);
    front->AfterDrawScene(true, true);
    EXPECT_EQ(front->OutlinesKept(), 1u) << "only what the last frame drew is kept";
    front->BeforeDrawScene(true, 0);
    // A frame that ends through Swap without any outline drawn empties the store as well.
    front->Swap();
    EXPECT_EQ(front->OutlinesKept(), 0u);

    // A frame of ever new outlines keeps a bounded number.
    front->BeforeDrawScene(true, 0);
    // The start point differs each time, so no entry is found again. 4200 is more than the bound
    // of 4096, which the store must keep even within a frame.
    for (int i = 0; i < 4200; ++i)
        front->DrawPolygon({wxPoint(i, 0), wxPoint(i + 10, 0), wxPoint(i, 10)}, 0xFF, 1);
    EXPECT_LE(front->OutlinesKept(), 4096u);
    EXPECT_GT(front->OutlinesKept(), 0u);
    front->AfterDrawScene(true, true);
}

TEST_F(FrontCalls, AnythingElseDrawnOrChangedSplitsPolygonOutlinesInOrder) {
    const std::vector<wxPoint> square{wxPoint(10, 10), wxPoint(50, 10), wxPoint(50, 50), wxPoint(10, 50)};
    TSpriteHandle* s = Sprite(8, 8);
    struct Case {
        const char* what;
        std::function<void()> between;
    };
    const Case cases[] = {
        {"box", [&] { front->DrawBox(wxRect(0, 0, 4, 4), 0xFF, 1); }},
        {"line", [&] { front->DrawLine(wxPoint(0, 0), wxPoint(5, 5), 0xFF, 1); }},
        {"sprite",
         [&] {
             front->Draw(s, Identity(), wxRect(0, 0, 8, 8), FloatRect{0, 0, 8, 8}, 1, false, 0xFFFFFF);
             FlushHeldDraws();
         }},
        {"batch",
         [&] {
             // A batch without content still separates the outlines, because what was drawn before
             // it has to appear before it.
             front->BeginBatch();
             front->FinishBatch();
         }},
        {"offset", [&] { front->SetOffset(3, 4); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        front->DrawPolygon(square, 0xFF, 1);
        // The colour is stored with the vertices, so outlines of two colours can still share one
        // draw.
        front->DrawPolygon(square, 0xFF00, 1);
        backend.calls.clear();
        c.between();
        std::vector<std::string> draws = DrawsOf(backend);
        ASSERT_FALSE(draws.empty());
        EXPECT_EQ(draws[0].compare(0, 20, "DrawArraysTriangles "), 0) << "the outlines first, as one draw";
        // Counted after the call in between, because some of the cases draw something themselves.
        const size_t before = draws.size();
        front->DrawPolygon(square, 0xFF, 1);
        front->FlushPolygons();
        EXPECT_EQ(DrawsOf(backend).size(), before + 1) << "a later outline is a draw of its own";
    }
    // The end of the scene draws what is waiting before it composes.
    front->BeforeDrawScene(true, 0);
    front->DrawPolygon(square, 0xFF, 1);
    backend.calls.clear();
    // Outlines still waiting belong to the scene. If they came after it was composed, they would
    // miss the picture, so they must be the first draw, followed by at least one for composing.
    front->AfterDrawScene(true, true);
    const std::vector<std::string> draws = DrawsOf(backend);
    ASSERT_GE(draws.size(), 2u);
    EXPECT_EQ(draws[0].compare(0, 20, "DrawArraysTriangles "), 0);
    front->DeleteSprite(s);
}

TEST_F(FrontCalls, LineEndsCarryPremultipliedColourWords) {
    front->DrawLine(wxPoint(1, 2), wxPoint(3, 4), 0x0000FF, 0.5f);
    std::vector<float> v = LastVertices();
    // Two line ends with x, y and one colour word each. The word sits in the float array as raw
    // bits, so it is copied out with memcpy and not converted.
    ASSERT_EQ(v.size(), 6u);
    uint32_t word;
    std::memcpy(&word, &v[2], 4);
    // Red 255 times 0.5 is cut to 127 = 0x7F in the low byte, and alpha becomes 0x7F in the top
    // byte.
    EXPECT_EQ(word, 0x7F00007Fu);
}

TEST_F(FrontCalls, ScriptMatrixTransformsColouredDrawing) {
    // Nine elements of a 3x3 matrix, with the translation of 10 and 20 in the seventh and eighth.
    matrix1 = {1, 0, 0, 0, 1, 0, 10, 20, 1};
    backend.calls.clear();
    front->ActivateMatrix();
    const auto set = backend.Calls("Shader.SetMat4");
    ASSERT_EQ(set.size(), 1u);
    // The translation moves x by 10 render pixels: 20 / 320 in clip space.
    const TMatrix4 expected = [&] {
        // The translation moves to elements 12 and 13 of the 4x4 matrix and is applied before the
        // projection.
        TMatrix4 e;
        e.Identity();
        e.m[12] = 10;
        e.m[13] = 20;
        return e * front->projection;
    }();
    // The backend records numbers as text, so the expected value is turned into text and searched
    // for in the call.
    EXPECT_NE(set[0].find(std::to_string(expected.m[12])), std::string::npos);
    // TearDown does not reset this global, so the test has to empty it.
    matrix1.clear();
}

// ---------------------------------------------------------------- scene passes

TEST_F(FrontCalls, OffsetMovesTheProjectionByPixels) {
    wxSize render(1000, 500);
    front->ResizeScene(wxSize(1000, 500), render, viewport);
    front->SetOffset(0, 0);
    const float x = front->projection.m[12];
    front->SetOffset(10, 0);
    // One pixel of a 1000 pixel wide area is 2 / 1000 in clip space, so ten make 0.02. The
    // difference of two floats is not exact, hence the tolerance.
    EXPECT_NEAR(front->projection.m[12] - x, 0.02f, 1e-6);
}

TEST_F(FrontCalls, PassBuffersAreMadeForTheIndexAskedFor) {
    backend.calls.clear();
    // Asking for buffer 3 when there is none makes 1, 2 and 3 in one go, one target each, and
    // raises shader_buffers to match.
    front->BeforeDrawScene(false, 3);
    EXPECT_EQ(shader_buffers, 3);
    EXPECT_EQ(backend.Calls("Framebuffer.Create ").size(), 3u);
    EXPECT_TRUE(front->passTargetActive);
    front->AfterDrawScene(true, true);
    EXPECT_FALSE(front->frameBegun);
}

TEST_F(FrontCalls, PassIndicesBeyondTheBuffersFallBack) {
    // The count alone is raised here and no buffers are made, so the indices in the pass must not
    // be trusted because they are below 40.
    shader_buffers = 40;  // as a script may set it
    renderpass wild;
    wild.source = 30;
    wild.target = 20;
    shader_renderpasses = {{wild}};
    front->BeforeDrawScene(true, 0);
    backend.calls.clear();
    front->AfterDrawScene(true, true);
    // Source 30 and target 20 do not exist: the scene target goes to the back buffer.
    EXPECT_FALSE(backend.Calls("BindBackbuffer").empty());
    EXPECT_EQ(backend.drawCalls > 0, true);
    CapturedLog log;
    // A pass buffer that cannot be used is logged and leaves the scene target in place, so that
    // drawing can go on.
    front->BeforeDrawScene(true, 9);
    EXPECT_TRUE(log.Contains("There is no render pass buffer 9"));
    EXPECT_FALSE(front->passTargetActive);
    // Ends the frame that the BeforeDrawScene above has begun.
    front->Swap();
}

TEST_F(FrontCalls, DefaultPassDrawsTheSceneIntoTheViewportOnce) {
    shader_renderpasses.clear();
    // Red sits in the low byte, so this is the clear colour 1, 0, 0 that the check below looks
    // for.
    front->SetClearColor(0x0000FF);
    front->BeforeDrawScene(true, 0);
    backend.calls.clear();
    backend.drawCalls = 0;
    front->AfterDrawScene(true, true);
    EXPECT_EQ(backend.drawCalls, 1);
    EXPECT_FALSE(backend.Calls("SetClearColor 1.000000 0.000000 0.000000 0.000000").empty());
    EXPECT_FALSE(backend.Calls("SetBlendMode 5 6 0 0").empty());
    EXPECT_EQ(backend.calls.back(), "EndFrame");
    // The quad has four floats per corner, so entries 8 and 9 are the bottom right one. It must
    // match the viewport of 640 x 480 and not the render size of 320 x 240.
    std::vector<float> v = LastVertices();
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[8], 640);
    EXPECT_EQ(v[9], 480);
}

TEST_F(FrontCalls, ComposingTexelsOneToOneSamplesTheNearestForThatDrawOnly) {
    TShader* script = backend.CreateShader();
    script->Compile("script.bin");
    shader_list.push_back(script);
    struct Case {
        const char* what;
        wxSize surface, render, backBuffer;
        // 0 stands for the built-in composing, and 1 picks the first entry of shader_list.
        int shader;
        bool nearest;
    };
    const Case cases[] = {
        {"one to one", wxSize(320, 240), wxSize(320, 240), wxSize(320, 240), 0, true},
        {"scaled into the viewport", wxSize(640, 480), wxSize(320, 240), wxSize(640, 480), 0, false},
        {"back buffer of another size", wxSize(320, 240), wxSize(320, 240), wxSize(640, 480), 0, false},
        {"a script's pass shader", wxSize(320, 240), wxSize(320, 240), wxSize(320, 240), 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        wxSize render = c.render;
        wxRect vp;
        front->ResizeScene(c.surface, render, vp);
        // Set after ResizeScene, which passes the surface size on to the backend and would
        // overwrite these values.
        backend.width = c.backBuffer.width;
        backend.height = c.backBuffer.height;
        renderpass pass;
        pass.shader = c.shader;
        shader_renderpasses = {{pass}};
        front->BeforeDrawScene(true, 0);
        backend.calls.clear();
        front->AfterDrawScene(true, true);
        const int scene = static_cast<RecordingFramebuffer*>(front->sceneTargets[0])->id;
        const std::vector<std::string> toggles = backend.Calls("Framebuffer.SampleNearest");
        // If one of the conditions fails, the sampling mode must not be touched at all, so no call
        // is expected rather than a switch to the mode already set.
        if (!c.nearest) {
            EXPECT_TRUE(toggles.empty());
            continue;
        }
        const std::string on = "Framebuffer.SampleNearest " + std::to_string(scene) + " 1";
        const std::string off = "Framebuffer.SampleNearest " + std::to_string(scene) + " 0";
        // The target must be put back to smooth sampling after the draw, because later passes may
        // read it at another size.
        ASSERT_EQ(toggles, (std::vector<std::string>{on, off}));
        // Gives the position of a call in the record, so that the order of switch, draw and switch
        // back can be compared.
        const auto at = [&](const std::string& line) {
            return std::find(backend.calls.begin(), backend.calls.end(), line) - backend.calls.begin();
        };
        const auto draw = std::find_if(backend.calls.begin(), backend.calls.end(),
                                       [](const std::string& l) { return l.compare(0, 4, "Draw") == 0; }) -
                          backend.calls.begin();
        EXPECT_LT(at(on), draw);
        EXPECT_GT(at(off), draw);
    }
    // The list holds a plain pointer, so it is emptied before the shader is deleted.
    shader_list.clear();
    delete script;
}

TEST_F(FrontCalls, FadeBoxesUseTheirAlphaRule) {
    front->BeforeDrawScene(true, 0);
    backend.calls.clear();
    // When fading to black the progress is the alpha itself, limited to 1, so 1.5 gives a fully
    // black box.
    front->FadeIn(eFadeToBlack, 1.5f);
    auto colours = backend.Calls("Shader.SetFloat4");
    ASSERT_FALSE(colours.empty());
    EXPECT_NE(colours.front().find("color 0.000000 0.000000 0.000000 1.000000"), std::string::npos);
    backend.calls.clear();
    // When fading from black the alpha is what remains: 1 - 0.25 = 0.75.
    front->FadeIn(eFadeFromBlack, 0.25f);
    colours = backend.Calls("Shader.SetFloat4");
    EXPECT_NE(colours.front().find("color 0.000000 0.000000 0.000000 0.750000"), std::string::npos);
    backend.calls.clear();
    // A value outside the known fades must do nothing, not even change a state of the backend.
    front->FadeIn(TFadeEnum(3), 0.5f);
    EXPECT_TRUE(backend.calls.empty());
    front->Swap();
}

TEST_F(FrontCalls, TunnelWithoutACentreUsesTheMiddleOfTheRenderArea) {
    // Beginning passes 1 and 2 first makes their buffers exist. The last call goes back to the
    // scene target, on which the fade then runs.
    front->BeforeDrawScene(true, 1);
    front->BeforeDrawScene(true, 2);
    front->BeforeDrawScene(true, 0);
    backend.calls.clear();
    // A negative centre means that none was set. The middle of the 320 x 240 render area is 160,
    // 120.
    front->fadeCenter = wxPoint(-1, -1);
    front->FadeIn(eFadeTunnel, 0.3f);
    bool centred = false;
    // The effect may set more than one pair of floats, so it is enough if one of the calls carries
    // the centre.
    for (const std::string& c : backend.Calls("Shader.SetFloat2"))
        centred |= c.find("center 160.000000 120.000000") != std::string::npos;
    EXPECT_TRUE(centred);
    front->Swap();
}

TEST_F(FrontCalls, SlotsKeepTheirOwnSizes) {
    const int slot = front->AddSlot();
    EXPECT_EQ(slot, 1);
    front->SetCurrentSlot(slot);
    wxSize render(100, 50);
    wxRect v;
    // Resizing concerns the current slot alone, so slot 0 still reports a width of 320 when it is
    // selected again.
    front->ResizeScene(wxSize(200, 100), render, v);
    EXPECT_EQ(front->GetWidth(), 100);
    front->SetCurrentSlot(0);
    EXPECT_EQ(front->GetWidth(), 320);
    CapturedLog log;
    // An unknown slot is logged and the selection stays where it was, which keeps later size
    // queries valid.
    front->SetCurrentSlot(7);
    EXPECT_EQ(front->currentSlot, 0);
    EXPECT_TRUE(log.Contains("There is no render target slot 7."));
}

// ---------------------------------------------------------------- snapshots and video

TEST_F(FrontCalls, SavegameSnapshotIsKeptUntilForced) {
    front->MakeSnapshotForSavegame(true);
    TPictureMEM* first = front->GetSnapshotForSavegame();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetBmpWidth(), 640);
    EXPECT_TRUE(first->IsBottomUp());
    backend.calls.clear();
    // Without force an existing snapshot is kept, so the screen must not be read a second time.
    front->MakeSnapshotForSavegame(false);
    EXPECT_TRUE(backend.Calls("CopyScreenshot").empty());
    // Clearing follows the same rule: a kept snapshot goes only when forced, and the flag falls
    // with it.
    front->ClearSnapshotForSavegame(false);
    EXPECT_NE(front->GetSnapshotForSavegame(), nullptr);
    front->ClearSnapshotForSavegame(true);
    EXPECT_EQ(front->GetSnapshotForSavegame(), nullptr);
    EXPECT_FALSE(front->snapshotKept);
}

TEST_F(FrontCalls, KeptSnapshotSurvivesAResize) {
    front->MakeSnapshotForSavegame(true);
    wxSize render(320, 240);
    // The new surface size brings new read-back memory. The kept picture must hold a block of its
    // own, or a resize would change or free the pixels under it.
    front->ResizeScene(wxSize(800, 600), render, viewport);
    TPictureMEM* kept = front->GetSnapshotForSavegame();
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetBmpWidth(), 640);
    EXPECT_NE(kept->GetMemoryBlock(), front->screenshotMemBlock);
}

TEST_F(FrontCalls, SnapshotPictureHoldsTheViewportBottomUp) {
    TPictureIO picture;
    ASSERT_TRUE(front->GetSnapshot(picture));
    EXPECT_EQ(picture.GetBmpWidth(), 640);
    EXPECT_EQ(picture.GetBmpHeight(), 480);
    EXPECT_EQ(picture.GetBytesPerPixel(), 3);
    EXPECT_TRUE(picture.IsBottomUp());
    EXPECT_EQ(picture.GetMemoryBlock(), front->screenshotMemBlock2);
    // The picture points at a block that belongs to the front end. It has to let go of it before
    // it leaves scope, so that the two do not both lay claim to the block.
    picture.ClearMemData();
    picture.SetMemoryBlock(nullptr);
}

TEST(Snapshots, AFailedReadIsReportedNotAnEmptySuccess) {
    UnreadableBackend backend;
    g_subSys = &backend;
    {
        TGraphicsInterface front;
        wxSize render(64, 48);
        wxRect viewport;
        ASSERT_TRUE(front.Init(wxSize(64, 48), render, viewport));
        CapturedLog log;
        // Starts at -1, so the check can tell that a failed read leaves the sizes alone.
        int w = -1, h = -1;
        EXPECT_EQ(front.GetSnapshot(w, h, false), nullptr);
        EXPECT_EQ(w, -1);
        // Even a forced snapshot must not leave a picture or the kept flag behind when the read
        // fails, or a savegame would get an empty image.
        front.MakeSnapshotForSavegame(true);
        EXPECT_EQ(front.GetSnapshotForSavegame(), nullptr);
        EXPECT_FALSE(front.snapshotKept);
        TSpriteHandle* sprite = nullptr;
        EXPECT_FALSE(front.GetSnapshotAsSprite(&sprite));
        EXPECT_EQ(sprite, nullptr);
        EXPECT_TRUE(log.Contains("Reading the screen back failed"));
        EXPECT_TRUE(log.Contains("The savegame snapshot could not be taken."));
    }
    g_subSys = nullptr;
}

TEST(Snapshots, NoReadBackMemoryBeforeTheFirstResize) {
    RecordingBackend backend;
    g_subSys = &backend;
    {
        TGraphicsInterface front;
        // Init without sizes does not resize the scene, so there is no memory to read into. The
        // snapshot must give up before it asks the backend.
        ASSERT_TRUE(front.Init());
        int w = 0, h = 0;
        EXPECT_EQ(front.GetSnapshot(w, h, true), nullptr);
        EXPECT_TRUE(backend.Calls("CopyScreenshot").empty());
    }
    g_subSys = nullptr;
}

TEST_F(FrontCalls, OneRowSnapshotBecomesASpriteUnflipped) {
    // With a height of 1 the top row is also the bottom row, so turning the picture over has no
    // pair of rows to swap.
    wxSize render(64, 1);
    front->ResizeScene(wxSize(64, 1), render, viewport);
    TSpriteHandle* sprite = nullptr;
    ASSERT_TRUE(front->GetSnapshotAsSprite(&sprite));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->width, 64);
    EXPECT_EQ(sprite->height, 1);
    EXPECT_EQ(backend.Calls("CopyScreenshot").back(), "CopyScreenshot 0 0 64 1");
    front->DeleteSprite(sprite);
}

TEST(VideoFrames, AspectFitCentresTheFrame) {
    struct Case {
        int fw, fh, rw, rh;
        float left, top, right, bottom;
    } cases[] = {
        {1280, 720, 1024, 768, 0, 96, 1024, 672},
        {1000, 1000, 1920, 1080, 420, 0, 1500, 1080},
        {640, 480, 640, 480, 0, 0, 640, 480},
    };
    for (const Case& c : cases) {
        const FloatRect r = FitFrame(c.fw, c.fh, c.rw, c.rh);
        EXPECT_FLOAT_EQ(r.x, c.left);
        EXPECT_FLOAT_EQ(r.y, c.top);
        // The rectangle stores a size and not an edge, so the right and bottom sides are computed
        // for the comparison.
        EXPECT_FLOAT_EQ(r.x + r.width, c.right);
        EXPECT_FLOAT_EQ(r.y + r.height, c.bottom);
    }
}

TEST_F(FrontCalls, VideoFramesArePlacedAndDrawnAtThePlacement) {
    // Fitted into 320 x 240, the frame halves to 320 x 120, which leaves 60 above and ends at 180.
    TAVIFrameTexture* fitted = front->CreateAVIFrameTexture(640, 240, true);
    ASSERT_NE(fitted, nullptr);
    EXPECT_FLOAT_EQ(fitted->top, 60);
    EXPECT_FLOAT_EQ(fitted->bottom, 180);
    // Not fitted, the frame keeps its size and is centred: (320 - 100) / 2 = 110 and (240 - 50) /
    // 2 = 95.
    TAVIFrameTexture* centred = front->CreateAVIFrameTexture(100, 50, false);
    EXPECT_FLOAT_EQ(centred->left, 110);
    EXPECT_FLOAT_EQ(centred->top, 95);
    std::vector<char> data(size_t(100) * 50 * 4, 0);
    front->DrawAVIFrame(centred, data.data(), -1, 0, -2, 0, wxColour(255, 255, 255, 255));
    // The movie player's layout: width x (height / 4 x 3) texels.
    const std::string upload = backend.Calls("Texture.UpdateRect").back();
    // The height of 50 is divided in whole numbers first: 50 / 4 = 12, times 3 = 36. Multiplying
    // first would give 37.
    EXPECT_EQ(upload.substr(upload.size() - 11), " 0 0 100 36") << upload;
    std::vector<float> v = LastVertices();
    EXPECT_FLOAT_EQ(v[0], 110);
    EXPECT_FLOAT_EQ(v[1], 95);
    // The quad still covers the full placement of 100 x 50, so its far corner is at 210, 145
    // although fewer rows are uploaded.
    EXPECT_FLOAT_EQ(v[8], 210);
    EXPECT_FLOAT_EQ(v[9], 145);
    front->ReleaseAVIFrameTexture(fitted);
    front->ReleaseAVIFrameTexture(centred);
    // A null frame must be accepted, since CreateAVIFrameTexture returns null for sizes it
    // refuses.
    front->ReleaseAVIFrameTexture(nullptr);
    CapturedLog log;
    EXPECT_EQ(front->CreateAVIFrameTexture(0, 10, true), nullptr);
    EXPECT_TRUE(log.Contains("Cannot show video frames of 0x10."));
}

}  // namespace

namespace {

// What the script draw function was handed last.
std::vector<std::string> g_scriptDraws;

// The function gets four floats per corner, so v[0] and v[4] are the x of the first and the second
// corner. Recording both shows the position and the width in one short text.
void recordScriptDraw(TShader*, const float* v, int w, int h, TTexture* texture) {
    g_scriptDraws.push_back(std::to_string(int(v[0])) + "," + std::to_string(int(v[4])) + " " + std::to_string(w) +
                            "x" + std::to_string(h) + (texture ? " textured" : ""));
}

}  // namespace

TEST_F(FrontCalls, AShaderWithAScriptDrawFunctionHandsBothSpriteDrawsToIt) {
    TSpriteHandle* s = Sprite(8, 8);
    TShader* script = backend.CreateShader();
    script->Compile("script.bin");
    // The name marks the shader as one with a script draw function. The sprite is handed over only
    // if g_shaderDrawCallback is set as well.
    script->luaDrawCallback = "drawIt";
    const unsigned int white = 0xFFFFFF;
    struct Case {
        const char* what;
        std::function<void()> draw;
    };
    const Case cases[] = {
        {"at a position", [&] { front->Draw(s, Identity(), 2, 0, 8, 1, 1, false, white, script); }},
        {"into a rectangle",
         [&] {
             front->Draw(s, Identity(), wxRect(0, 0, 8, 8), FloatRect{2, 0, 8, 8}, 1, false, white, script);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set again for each case, because the second half of the loop clears it.
        g_shaderDrawCallback = &recordScriptDraw;
        g_scriptDraws.clear();
        backend.calls.clear();
        c.draw();
        // The sprite starts at x 2 and is 8 wide, so the corners are at 2 and 10. Both ways of
        // drawing must hand over the same data.
        EXPECT_EQ(g_scriptDraws, (std::vector<std::string>{"2,10 8x8 textured"}));
        // Drawing is left to the script function, so the front end must not add a quad of its own.
        // It still has to set the blend mode beforehand.
        EXPECT_TRUE(DrawsOf(backend).empty());
        EXPECT_FALSE(backend.Calls("SetBlendMode 2 6 0 0").empty());
        // Without a script draw function the shader draws the quad itself.
        g_shaderDrawCallback = nullptr;
        backend.calls.clear();
        c.draw();
        // Still the one entry from before, so the function was not called again.
        EXPECT_EQ(g_scriptDraws.size(), 1u);
        // The draw is there without a flush, because a sprite with a shader of the caller's own is
        // not held.
        EXPECT_EQ(DrawsOf(backend).size(), 1u);
    }
    delete script;
    front->DeleteSprite(s);
}
