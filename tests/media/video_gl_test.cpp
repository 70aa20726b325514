// The video player's pictures on screen: colours of every pixel format,
// pictures that change size, subtitles, and the black frame after a video.
#include <memory>

#include "testutil/graphicsharness.h"
#include "testutil/recordingbackend.h"
#include "videotestutil.h"

using namespace videotest;
using brntest::GraphicsHarness;
using brntest::Image;
using brntest::Rgba;

namespace {

#define HARNESS(name)                                         \
    GraphicsHarness name(wxSize(64, 48), wxSize(64, 48));     \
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
    return within([&] {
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
        EXPECT_TRUE(drawUntil(h, movie, [&](const Image& img) {
            seen = img.At(32, 24);
            return near(seen, c.colour, 24);
        })) << c.clip << ": " << seen[0] << " " << seen[1] << " " << seen[2];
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
        ASSERT_TRUE(within([&] { return movie.OneFrame() && shownPts(movie) >= 0.2; }));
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
