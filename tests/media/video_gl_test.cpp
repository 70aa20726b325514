// The video player's pictures on screen: colours of every pixel format on the
// GPU and converted on the decoder thread, pictures that change size,
// subtitles, and the black frame after a video.
#include <memory>

#include "media/videoconvert.h"
#include "testutil/graphicsharness.h"
#include "testutil/recordingbackend.h"
#include "videotestutil.h"

using namespace videotest;
using brntest::GraphicsHarness;
using brntest::Image;
using brntest::Rgba;

namespace {

#define HARNESS(name)                                     \
    GraphicsHarness name(wxSize(64, 48), wxSize(64, 48)); \
    ASSERT_TRUE(name.Ok()) << "no OpenGL context: run under X or xvfb-run"

bool near(const Rgba& a, const Rgba& b, int tolerance) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

class VideoPictures : public ::testing::Test {
protected:
    void SetUp() override {
        g_soundInterface = nullptr;
        clip("av.mkv");
    }
};

// Draws the in-scene video into fresh frames until `done` holds for the image.
bool drawUntil(GraphicsHarness& h, TMovie& movie, const std::function<bool(const Image&)>& done) {
    return until(movie, [&] {
        bool playing = true;
        const Image img = h.Frame([&](TGraphicsInterface&) { playing = movie.NowaitDraw(-1, -1, -2, -2); });
        return playing && done(img);
    });
}

TEST_F(VideoPictures, EveryPixelFormatShowsItsColours) {
    HARNESS(h);
    struct Case {
        const char* clip;
        Rgba colour;
    } cases[] = {
        {"red420.mkv", {255, 0, 0, 255}},   // planar 4:2:0, copied as it is
        {"redrgb.mkv", {255, 0, 0, 255}},   // packed RGB through the scaler
        {"blue444.mkv", {0, 0, 255, 255}},  // full-range 4:4:4 through the scaler
    };
    for (const Case& c : cases) {
        TMovie movie;
        ASSERT_TRUE(play(movie, clip(c.clip), {}, true)) << c.clip;
        Rgba seen{};
        EXPECT_TRUE(drawUntil(h, movie,
                              [&](const Image& img) {
                                  seen = img.At(32, 24);
                                  return near(seen, c.colour, 24);
                              }))
            << c.clip << ": " << seen[0] << " " << seen[1] << " " << seen[2];
        movie.Finish();
    }
}

TEST_F(VideoPictures, ANewPictureSizeGetsANewTexture) {
    HARNESS(h);
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("sizes.ts"), {}, true));
    ASSERT_TRUE(drawUntil(h, movie, [&](const Image& img) { return near(img.At(32, 24), {0, 128, 0, 255}, 30); }));
    ASSERT_NE(movie.state->frame_texture, nullptr);
    EXPECT_EQ(movie.state->frame_texture->width, 64);
    ASSERT_TRUE(drawUntil(h, movie, [&](const Image& img) { return near(img.At(32, 24), {0, 0, 255, 255}, 30); }));
    EXPECT_EQ(movie.state->frame_texture->width, 32);
    EXPECT_EQ(movie.state->frame_texture->height, 24);
    EXPECT_EQ(movie.GetWidth(), 32);
    movie.Finish();
}

TEST_F(VideoPictures, SubtitlesReachTheFontManagerWithoutMarkup) {
    HARNESS(h);
    TextRecorder fonts;
    PlayOptions o;
    o.fonts = &fonts;
    o.subtitles = L"fr";
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("av.mkv"), o, true));
    ASSERT_TRUE(drawUntil(h, movie, [&](const Image&) {
        std::lock_guard<std::mutex> lock(fonts.m);
        return !fonts.texts.empty();
    }));
    movie.Finish();
    std::lock_guard<std::mutex> lock(fonts.m);
    EXPECT_EQ(fonts.texts.front(), "Hello\nworld");
    EXPECT_EQ(fonts.points.front(), wxPoint(32, 48 - 100)) << "the default position";
}

TEST_F(VideoPictures, NoSubtitlesWithoutALanguage) {
    HARNESS(h);
    TextRecorder fonts;
    PlayOptions o;
    o.fonts = &fonts;
    TMovie movie;
    ASSERT_TRUE(play(movie, clip("av.mkv"), o, true));
    ASSERT_TRUE(drawUntil(h, movie, [&](const Image&) { return shownPts(movie) >= 0.5; }));
    movie.Finish();
    EXPECT_TRUE(fonts.texts.empty());
}

// ---- colours against the reference conversion

// A picture of white, black, a grey ramp and colour blocks, in the range the
// case asks for, as I420 planes.
std::string testPlanes(int w, int h, bool full) {
    const int lo = full ? 0 : 16, hi = full ? 255 : 235;
    std::string planes(size_t(w) * h * 3 / 2, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int band = y * 4 / h;
            const int luma = band == 0 ? hi : band == 1 ? lo : band == 2 ? lo + (hi - lo) * x / (w - 1) : 60 + x;
            planes[size_t(y) * w + x] = char(luma);
        }
    const int cw = w / 2, ch = h / 2;
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const bool colours = y * 2 * 4 / h == 3;
            const int block = x / 4;  // blocks of 8 pixels share their chroma
            planes[size_t(w) * h + size_t(y) * cw + x] = char(colours ? 40 + block * 23 : 128);
            planes[size_t(w) * h + size_t(cw) * ch + size_t(y) * cw + x] = char(colours ? 220 - block * 19 : 128);
        }
    return planes;
}

// The RGB the reference converter gives for those planes with the given
// matrix and range.
std::vector<unsigned char> referenceRgb(const std::string& planes, int w, int h, int swsTable, bool full) {
    SwsContext* sws = sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_RGB24,
                                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
    EXPECT_NE(sws, nullptr);
    std::vector<unsigned char> rgb(size_t(w) * h * 3);
    if (!sws)
        return rgb;
    const int* table = sws_getCoefficients(swsTable);
    sws_setColorspaceDetails(sws, table, full ? 1 : 0, table, 1, 0, 1 << 16, 1 << 16);
    const auto* base = reinterpret_cast<const uint8_t*>(planes.data());
    const uint8_t* src[4] = {base, base + size_t(w) * h, base + size_t(w) * h * 5 / 4, nullptr};
    const int srcStride[4] = {w, w / 2, w / 2, 0};
    uint8_t* dst[4] = {rgb.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {w * 3, 0, 0, 0};
    sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
    sws_freeContext(sws);
    return rgb;
}

// Where the pictures become colours for the length of a test; -1 again after.
struct Conversion {
    explicit Conversion(int where) { g_videoConversion = where; }
    ~Conversion() { g_videoConversion = -1; }
};

// Each case through both conversions: the GPU pass reading I420 planes and
// the decoder thread's RGBA (what a software renderer gets).
TEST(VideoColours, PicturesComeOutAsTheReferenceConvertsThem) {
    struct Case {
        const char* name;
        int width, height;
        const char* tags;  // what the stream says about its colours
        int swsTable;
        bool full;
    } cases[] = {
        {"sd.mkv", 64, 48, "", SWS_CS_ITU601, false},                      // untagged below 720 lines: BT.601
        {"hd.mkv", 64, 720, "", SWS_CS_ITU709, false},                     // untagged from 720 lines: BT.709
        {"sd709.mkv", 64, 48, "-colorspace bt709", SWS_CS_ITU709, false},  // the stream's own matrix
        {"hd601.mkv", 64, 720, "-colorspace smpte170m", SWS_CS_ITU601, false},
        {"full.mkv", 64, 48, "-color_range pc", SWS_CS_ITU601, true},  // full range as tagged
    };
    g_soundInterface = nullptr;
    for (int where : {0, 1}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (where ? " converted on the decoder thread" : " converted on the GPU"));
            const Conversion conversion(where);
            const std::string planes = testPlanes(c.width, c.height, c.full);
            const std::string raw = clipDir() / (std::string(c.name) + ".yuv");
            brntest::writeBytes(raw, planes + planes);
            // FFV1 is lossless: the decoder gives back exactly these planes.
            const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
            ASSERT_TRUE(run("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s " + size + " -r 25 -i " + raw +
                            " " + c.tags + " -c:v ffv1 " + (clipDir() / c.name)));
            GraphicsHarness h(wxSize(64, 48), wxSize(c.width, c.height));
            ASSERT_TRUE(h.Ok());
            TMovie movie;
            ASSERT_TRUE(play(movie, clipDir() / c.name, {}, true));
            Image shown;
            ASSERT_TRUE(until(movie, [&] {
                shown = h.DrawScene([&](TGraphicsInterface&) { movie.NowaitDraw(-1, -1, -2, -2); });
                return movie.state && movie.state->texture_picture != 0;
            }));
            EXPECT_EQ(movie.state->convert_rgba, where == 1);
            movie.Finish();
            const std::vector<unsigned char> want = referenceRgb(planes, c.width, c.height, c.swsTable, c.full);
            int wrong = 0;
            for (int y = 0; y < c.height && wrong < 5; ++y)
                for (int x = 0; x < c.width && wrong < 5; ++x) {
                    // Colour blocks are compared away from their edges, where chroma changes.
                    if (y * 4 / c.height == 3 && (x % 8 == 0 || x % 8 == 7))
                        continue;
                    const unsigned char* p = &want[(size_t(y) * c.width + x) * 3];
                    const Rgba expected{p[0], p[1], p[2], shown.At(x, y)[3]};
                    if (!brntest::Near(shown.At(x, y), expected, 2)) {
                        ++wrong;
                        ADD_FAILURE() << x << "," << y << ": " << shown.At(x, y)[0] << " " << shown.At(x, y)[1] << " "
                                      << shown.At(x, y)[2] << " want " << expected[0] << " " << expected[1] << " "
                                      << expected[2];
                    }
                }
        }
    }
}

// ---- the black frame after a video, through a recording backend

class VideoFrames : public ::testing::Test {
protected:
    void SetUp() override {
        clip("av.mkv");
        g_soundInterface = nullptr;
        g_subSys = &backend;
        front = std::make_unique<TGraphicsInterface>(false, 1);
        graphics = front.get();
        wxSize render(64, 48);
        wxRect viewport;
        ASSERT_TRUE(front->Init(wxSize(64, 48), render, viewport));
    }
    void TearDown() override {
        front.reset();
        graphics = nullptr;
        g_subSys = nullptr;
    }
    brntest::RecordingBackend backend;
    std::unique_ptr<TGraphicsInterface> front;
};

TEST_F(VideoFrames, CutScenesPresentTheirFramesAndABlackOneAfter) {
    for (bool black : {false, true}) {
        TMovie movie;
        PlayOptions o;
        o.blackScreen = black;
        ASSERT_TRUE(play(movie, clip("video.mkv"), o));
        backend.calls.clear();
        ASSERT_TRUE(until(movie, [&] { return movie.OneFrame() && shownPts(movie) >= 0.2; }));
        EXPECT_FALSE(backend.Calls("EndFrame").empty()) << "each picture is a presented frame";
        backend.calls.clear();
        movie.Finish();
        EXPECT_EQ(backend.Calls("EndFrame").size(), black ? 1u : 0u);
        if (black) {
            EXPECT_FALSE(backend.Calls("Clear").empty());
        }
    }
}

}  // namespace

namespace {

// ---- the decoder thread's conversion against the reference converter

// Sizes whose rows end inside a block of sixteen pixels, odd sizes (chroma
// rounded up, as decoders store it) and rows longer than the picture. Each
// pixel takes the chroma sample it lies in, as the GPU pass does: the
// reference converts the same picture with its chroma so repeated, 4:4:4.
TEST(VideoRgba, ConvertedPicturesMatchTheReferenceConverter) {
    struct Case {
        int width, height, swsTable;
        bool full;
    } cases[] = {
        {2, 2, SWS_CS_ITU601, false}, {15, 3, SWS_CS_ITU709, false},  {17, 5, SWS_CS_ITU601, true},
        {33, 9, SWS_CS_ITU709, true}, {64, 48, SWS_CS_ITU601, false},
    };
    uint32_t seed = 12345;
    auto next = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 23); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const int stride = c.width + 7, cw = (c.width + 1) / 2, ch = (c.height + 1) / 2, cstride = cw + 5;
        std::vector<uint8_t> y(size_t(stride) * c.height), cb(size_t(cstride) * ch), cr(cb.size());
        // Chroma stays within 64 of grey: the reference wraps colours far out
        // of range instead of clamping them.
        for (uint8_t& b : y)
            b = next();
        for (std::vector<uint8_t>* plane : {&cb, &cr})
            for (uint8_t& b : *plane)
                b = uint8_t(64 + next() % 129);
        TYUVColour colour;
        colour.fullRange = c.full;
        const bool bt709 = c.swsTable == SWS_CS_ITU709;
        colour.kr = bt709 ? TYUVColour::kBT709[0] : TYUVColour::kBT601[0];
        colour.kb = bt709 ? TYUVColour::kBT709[1] : TYUVColour::kBT601[1];
        const int rowBytes = c.width * 4 + 12;
        std::vector<uint8_t> rgba(size_t(rowBytes) * c.height, 7);
        yuv420_to_rgba(y.data(), stride, cb.data(), cstride, cr.data(), cstride, c.width, c.height, colour, rgba.data(),
                       rowBytes);

        std::vector<uint8_t> cb444(size_t(c.width) * c.height), cr444(cb444.size());
        for (int row = 0; row < c.height; ++row)
            for (int x = 0; x < c.width; ++x) {
                cb444[size_t(row) * c.width + x] = cb[size_t(row / 2) * cstride + x / 2];
                cr444[size_t(row) * c.width + x] = cr[size_t(row / 2) * cstride + x / 2];
            }
        SwsContext* sws = sws_getContext(c.width, c.height, AV_PIX_FMT_YUV444P, c.width, c.height, AV_PIX_FMT_RGB24,
                                         SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        ASSERT_NE(sws, nullptr);
        const int* table = sws_getCoefficients(c.swsTable);
        sws_setColorspaceDetails(sws, table, c.full ? 1 : 0, table, 1, 0, 1 << 16, 1 << 16);
        std::vector<uint8_t> want(size_t(c.width) * c.height * 3);
        const uint8_t* src[4] = {y.data(), cb444.data(), cr444.data(), nullptr};
        const int srcStride[4] = {stride, c.width, c.width, 0};
        uint8_t* dst[4] = {want.data(), nullptr, nullptr, nullptr};
        const int dstStride[4] = {c.width * 3, 0, 0, 0};
        sws_scale(sws, src, srcStride, 0, c.height, dst, dstStride);
        sws_freeContext(sws);

        int wrong = 0;
        for (int row = 0; row < c.height && wrong < 5; ++row) {
            for (int x = 0; x < c.width && wrong < 5; ++x) {
                const uint8_t* got = &rgba[size_t(row) * rowBytes + size_t(x) * 4];
                const uint8_t* ref = &want[(size_t(row) * c.width + x) * 3];
                const Rgba seen{got[0], got[1], got[2], got[3]}, expected{ref[0], ref[1], ref[2], 255};
                if (!brntest::Near(seen, expected, 1) || got[3] != 255) {
                    ++wrong;
                    ADD_FAILURE() << x << "," << row << ": " << seen[0] << " " << seen[1] << " " << seen[2] << " "
                                  << seen[3] << " want " << expected[0] << " " << expected[1] << " " << expected[2];
                }
            }
            // What lies past the row's pixels stays as it was.
            EXPECT_EQ(rgba[size_t(row) * rowBytes + size_t(c.width) * 4], 7);
        }
    }
}

TEST(VideoRgba, SoftwareRenderersAreKnownByTheirAdapterNames) {
    const struct {
        const char* adapter;
        bool software;
    } cases[] = {
        {"Mesa/X.org llvmpipe (LLVM 15.0.6, 256 bits) 4.5 (Compatibility Profile) Mesa 22.3.6 4.50", true},
        {"Mesa softpipe 3.3 (Compatibility Profile) Mesa 22.3.6 3.30", true},
        {"Google Inc. Google SwiftShader OpenGL ES 3.0 SwiftShader 4.0.0.1", true},
        {"AMD AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49) 4.6 Mesa 22.3.6 4.60", false},
        {"NVIDIA Corporation NVIDIA GeForce GTX 1060/PCIe/SSE2 4.6.0 NVIDIA 525.147.05 4.60 NVIDIA", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(software_renderer(c.adapter), c.software) << c.adapter;
}

// ---- a software renderer's cut scene: pictures resampled on the decoder thread

// A w x h RGBA picture in a frame texture of its size, filtered as given.
TAVIFrameTexture* frameTexture(TGraphicsInterface& g, const std::vector<uint8_t>& rgba, int w, int h,
                               TInterpolationEnum filter) {
    TAVIFrameTexture* set = g.CreateAVIFrameTexture(w, h, true);
    set->rgbaTexture = g_subSys->CreateTexture();
    set->rgbaTexture->Create(filter, filter, false, false, 4, w, h);
    set->rgbaTexture->Update(0, 0, w, h, reinterpret_cast<const char*>(rgba.data()));
    return set;
}

// Drawn one texel a pixel where it was fitted, the resampled picture looks
// as the whole picture stretched there by the GPU's linear filter: on noise,
// where any other weights or texels would show.
TEST(VideoRgba, ResampledPicturesLookAsTheWholePictureDrawnScaled) {
    const struct {
        int width, height;
        bool resampled;
    } cases[] = {
        {192, 108, true},  // a third: each pixel on one texel
        {128, 72, true},   // a half: between two texels
        {96, 54, true},    // two thirds: weights of a quarter and three quarters
        {144, 108, true},  // 4:3, between bars
        {64, 36, true},    // the render size itself: converted as it is, drawn unfiltered
        {32, 18, false},   // smaller: the GPU stretches it
        {99, 55, false},   // edges between pixels: the draw covers some in part
    };
    GraphicsHarness h(wxSize(64, 36), wxSize(64, 36));
    ASSERT_TRUE(h.Ok());
    TGraphicsInterface& g = h.G();
    uint32_t seed = 99;
    auto next = [&] { return uint8_t((seed = seed * 1103515245u + 12345u) >> 23); };
    TYUVColour colour;
    colour.kr = TYUVColour::kBT709[0];
    colour.kb = TYUVColour::kBT709[1];
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const int cw = (c.width + 1) / 2, ch = (c.height + 1) / 2;
        std::vector<uint8_t> y(size_t(c.width) * c.height), cb(size_t(cw) * ch), cr(cb.size());
        for (std::vector<uint8_t>* plane : {&y, &cb, &cr})
            for (uint8_t& b : *plane)
                b = next();
        int rect[4] = {};
        ASSERT_EQ(scaled_rect(c.width, c.height, 64, 36, rect), c.resampled);
        if (!c.resampled)
            continue;
        std::vector<uint8_t> whole(size_t(c.width) * c.height * 4), part(size_t(rect[2]) * rect[3] * 4);
        yuv420_to_rgba(y.data(), c.width, cb.data(), cw, cr.data(), cw, c.width, c.height, colour, whole.data(),
                       c.width * 4);
        yuv420_to_rgba_scaled(y.data(), c.width, cb.data(), cw, cr.data(), cw, c.width, c.height, colour, part.data(),
                              rect[2] * 4, rect[2], rect[3]);
        TAVIFrameTexture* stretched = frameTexture(g, whole, c.width, c.height, eInterpolationLinear);
        TAVIFrameTexture* copied = frameTexture(g, part, rect[2], rect[3], eInterpolationNearest);
        const wxColour white(255, 255, 255, 255);
        auto draw = [&](const std::function<void()>& frame) {
            return h.DrawScene([&](TGraphicsInterface&) {
                g_subSys->SetBlendMode(eBlendOne, eBlendZero, eBlendNone, eBlendNone);
                frame();
                g_subSys->SetBlendMode(eBlendOne, eBlendInvSrcAlpha, eBlendNone, eBlendNone);
            });
        };
        const Image before = draw([&] { g.DrawAVIFrame(stretched, nullptr, -1, -1, -2, -2, white); });
        const Image now = draw([&] { g.DrawAVIFrame(copied, nullptr, float(rect[0]), float(rect[1]), -1, -1, white); });
        g.ReleaseAVIFrameTexture(stretched);
        g.ReleaseAVIFrameTexture(copied);
        int wrong = 0;
        for (int py = 0; py < 36 && wrong < 5; ++py)
            for (int px = 0; px < 64 && wrong < 5; ++px)
                if (!brntest::Near(now.At(px, py), before.At(px, py), 2)) {
                    ++wrong;
                    ADD_FAILURE() << px << "," << py << ": " << now.At(px, py)[0] << " " << now.At(px, py)[1] << " "
                                  << now.At(px, py)[2] << " " << now.At(px, py)[3] << " was " << before.At(px, py)[0]
                                  << " " << before.At(px, py)[1] << " " << before.At(px, py)[2] << " "
                                  << before.At(px, py)[3];
                }
    }
}

// A cut scene's pictures on screen, the decoder thread's resampled ones and
// the GPU pass's scaled ones alike: half the size, the colours of the
// reference converter's picture averaged over each pixel's four texels. Only
// the decoder thread's conversion resamples, and only for a cut scene.
TEST(VideoColours, CutScenesShowTheirPicturesScaledEitherWay) {
    g_soundInterface = nullptr;
    const int w = 128, h = 96;
    const std::string planes = testPlanes(w, h, false);
    const std::string raw = clipDir() / "half.yuv", path = clipDir() / "half.mkv";
    std::string frames;
    for (int i = 0; i < 12; ++i)
        frames += planes;
    brntest::writeBytes(raw, frames);
    ASSERT_TRUE(run("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 128x96 -r 25 -i " + raw +
                    " -c:v ffv1 " + path));
    const std::vector<unsigned char> want = referenceRgb(planes, w, h, SWS_CS_ITU601, false);
    GraphicsHarness harness(wxSize(64, 48), wxSize(64, 48));
    ASSERT_TRUE(harness.Ok());
    for (int where : {0, 1}) {
        for (bool inScene : {false, true}) {
            SCOPED_TRACE(std::string(where ? "converted on the decoder thread" : "converted on the GPU") +
                         (inScene ? ", in a scene" : ", a cut scene"));
            const Conversion conversion(where);
            TMovie movie;
            ASSERT_TRUE(play(movie, path, {}, inScene));
            const bool resampled = where == 1 && !inScene;
            // Pictures decoded before the first frame keep their size.
            ASSERT_TRUE(until(movie, [&] {
                if (inScene)
                    harness.DrawScene([&](TGraphicsInterface&) { movie.NowaitDraw(-1, -1, -2, -2); });
                else
                    movie.OneFrame();
                return movie.state && movie.state->texture_picture != 0 &&
                       movie.state->frame_texture->width == (resampled ? 64 : 128);
            }));
            EXPECT_EQ(movie.state->texture_unfiltered, resampled);
            const Image shown = harness.Scene();
            movie.Finish();
            int wrong = 0;
            for (int y = 0; y < 48 && wrong < 5; ++y)
                for (int x = 0; x < 64 && wrong < 5; ++x) {
                    // Colour blocks are compared away from their edges, where chroma changes.
                    if (y * 4 / 48 == 3 && (x % 4 == 0 || x % 4 == 3))
                        continue;
                    Rgba expected{0, 0, 0, shown.At(x, y)[3]};
                    for (int ch = 0; ch < 3; ++ch) {
                        int sum = 0;
                        for (int k = 0; k < 4; ++k)
                            sum += want[(size_t(2 * y + k / 2) * w + size_t(2 * x + k % 2)) * 3 + size_t(ch)];
                        expected[size_t(ch)] = (sum + 2) / 4;
                    }
                    if (!brntest::Near(shown.At(x, y), expected, 2)) {
                        ++wrong;
                        ADD_FAILURE() << x << "," << y << ": " << shown.At(x, y)[0] << " " << shown.At(x, y)[1] << " "
                                      << shown.At(x, y)[2] << " want " << expected[0] << " " << expected[1] << " "
                                      << expected[2];
                    }
                }
        }
    }
}

}  // namespace
