// The drawing front end drawing for real (Mesa under Xvfb): each test draws
// one frame through the harness and reads the pixels back.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "testutil/graphicsharness.h"

namespace {

using brntest::GraphicsHarness;
using brntest::Image;
using brntest::Near;
using brntest::Rgba;

// Expected colours are listed red, green, blue, alpha, while the draw calls take one packed number
// with red in its low byte: 0xFF draws kRed and 0xFF0000 draws kBlue.
const Rgba kBlack{0, 0, 0, 255};
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

TMatrix3 PixelsIdentity() {
    TMatrix3 m;
    m.Identity();
    return m;
}

// w x h opaque pixels whose colour encodes their position.
std::vector<unsigned char> Pattern(int w, int h) {
    std::vector<unsigned char> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(size_t(y) * w + x) * 4];
            // The colours must not wrap, because PatternAt computes the same sums without
            // narrowing them to a byte. That allows at most 41 columns (40 * 6 + 10 = 250) and 36
            // rows (35 * 7 + 10 = 255); the largest picture used here is 40 x 30.
            p[0] = static_cast<unsigned char>(x * 6 + 10);
            p[1] = static_cast<unsigned char>(y * 7 + 10);
            p[2] = 100;
            p[3] = 255;
        }
    return px;
}
Rgba PatternAt(int x, int y) { return {x * 6 + 10, y * 7 + 10, 100, 255}; }

// Keeps changes to the drawing globals from leaking into the next test. A test may change
// max_tex_size, shader_buffers and shader_renderpasses freely, since TearDown runs even after a
// failed ASSERT has left the test body early.
class FrontPixels : public ::testing::Test {
protected:
    void SetUp() override { m_oldMax = max_tex_size; }
    void TearDown() override {
        max_tex_size = m_oldMax;
        // These two go back to fixed values, not to saved ones, so SetUp has nothing to record for
        // them.
        shader_buffers = 0;
        shader_renderpasses.clear();
    }
    // Makes a sprite from tightly packed rows of w * 4 bytes. It uses EXPECT because ASSERT needs
    // a function returning void, so after a failed creation the test carries on with whatever s
    // holds. The caller gives the sprite back with DeleteSprite.
    static TSpriteHandle* Sprite(TGraphicsInterface& g, const std::vector<unsigned char>& px, int w, int h) {
        TSpriteHandle* s = nullptr;
        EXPECT_TRUE(g.CreateSprite(&s, px.data(), w, h, 4, w * 4, true));
        return s;
    }

private:
    int m_oldMax = 0;
};

// A macro and not a function, so that the harness lives in the test's own scope and a failed
// ASSERT leaves the test itself. It expands to two statements and therefore needs a braced block
// around it.
#define HARNESS(name, surface, render)     \
    GraphicsHarness name(surface, render); \
    ASSERT_TRUE(name.Ok()) << "no OpenGL context: run under X or xvfb-run"

TEST_F(FrontPixels, SpriteFromPixelsLandsInPlaceMirroredAndScaled) {
    HARNESS(h, wxSize(64, 48), wxSize(64, 48));
    const std::vector<unsigned char> px = Pattern(4, 3);
    TSpriteHandle* s = Sprite(h.G(), px, 4, 3);
    const unsigned int white = 0xFFFFFF;
    const Image img = h.Frame([&](TGraphicsInterface& g) {
        // Three copies of one 4 x 3 sprite: one to one at (10, 5), mirrored at (30, 5), and three
        // times as large at (10, 20).
        g.Draw(s, PixelsIdentity(), 10, 5, 4, 1, 1, false, white);
        g.Draw(s, PixelsIdentity(), 30, 5, 4, 1, 1, true, white);
        g.Draw(s, PixelsIdentity(), 10, 20, 4, 3, 1, false, white);
    });
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(img.At(10 + x, 5 + y), PatternAt(x, y)) << x << "," << y;
            // Mirroring swaps the columns within the same place: screen column 30 shows source
            // column 3, and column 33 shows source column 0.
            EXPECT_EQ(img.At(30 + x, 5 + y), PatternAt(3 - x, y)) << "mirrored " << x << "," << y;
            // At scale 3 each source pixel fills a 3 x 3 block and the test reads the middle of
            // it. Source pixel (2, 1) covers x 16 to 18 and y 23 to 25, so it is read at (17, 24).
            EXPECT_EQ(img.At(10 + 3 * x + 1, 20 + 3 * y + 1), PatternAt(x, y)) << "scaled " << x << "," << y;
        }
    // The pixels just left of, right of and below the first copy must keep the background, which
    // catches a quad that is one pixel too large or shifted.
    EXPECT_EQ(img.At(9, 5), kBlack);
    EXPECT_EQ(img.At(14, 5), kBlack);
    EXPECT_EQ(img.At(10, 8), kBlack);
    h.G().DeleteSprite(s);
}

TEST_F(FrontPixels, LinearTargetsComposedOneToOneKeepEveryPixel) {
    struct Case {
        wxSize surface, render;
    };
    // The same render size as the window's, then pillar-boxed without scaling.
    for (const Case& c : {Case{wxSize(64, 48), wxSize(64, 48)}, Case{wxSize(80, 48), wxSize(64, 48)}}) {
        // Built by hand because HARNESS does not pass the third argument. The harness is a loop
        // local, so each case starts with a new one.
        GraphicsHarness h(c.surface, c.render, false);
        ASSERT_TRUE(h.Ok()) << "no OpenGL context: run under X or xvfb-run";
        // The picture starts where the viewport does: at 0 when both sizes agree, and at (80 - 64)
        // / 2 = 8 when the wider window leaves bars at the sides.
        const int left = h.viewport.x;
        const std::vector<unsigned char> px = Pattern(20, 12);
        TSpriteHandle* s = Sprite(h.G(), px, 20, 12);
        const Image img =
            h.Frame([&](TGraphicsInterface& g) { g.Draw(s, PixelsIdentity(), 3, 2, 20, 1, 1, false, 0xFFFFFF); });
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(img.At(left + 3 + x, 2 + y), PatternAt(x, y)) << x << "," << y;
        // The sprite covers columns 3 to 22 and rows 2 to 13 of the scene. These two pixels touch
        // its first row on the left and its last row on the right.
        EXPECT_EQ(img.At(left + 2, 2), kBlack);
        EXPECT_EQ(img.At(left + 23, 13), kBlack);
        h.G().DeleteSprite(s);
    }
}

TEST_F(FrontPixels, SpriteSplitOverSeveralTexturesIsWholeAgain) {
    HARNESS(h, wxSize(64, 48), wxSize(64, 48));
    // Must be lowered before the sprite is created, since its parts are looked at straight
    // afterwards. With sides of at most 16, a 40 x 30 picture needs at least 3 columns and 2 rows
    // of parts, which is more than the 4 asked for below.
    max_tex_size = 16;
    const int w = 40, hh = 30;
    const std::vector<unsigned char> px = Pattern(w, hh);
    TSpriteHandle* s = Sprite(h.G(), px, w, hh);
    ASSERT_GT(s->parts.size(), 4u);
    // The parts cover the picture without gaps (shared borders excepted).
    std::vector<int> cover(size_t(w) * hh, 0);
    for (const TSpritePartHandle* p : s->parts) {
        // The source rectangle is half open and includes the border pixels shared with
        // neighbouring parts. Trimming one pixel on each side that has a neighbour leaves the area
        // the part alone accounts for. Parts spanning 0 to 16 and 14 to 30 would trim to 0 to 15
        // and 15 to 29, which meet without overlapping.
        int l = p->srcLeft, t = p->srcTop, r = p->srcRight, b = p->srcBottom;
        if (p->neighbours & TSpritePartHandle::kLeft)
            ++l;
        if (p->neighbours & TSpritePartHandle::kRight)
            --r;
        if (p->neighbours & TSpritePartHandle::kTop)
            ++t;
        if (p->neighbours & TSpritePartHandle::kBottom)
            --b;
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                ++cover[size_t(y) * w + x];
    }
    // A count of 0 would be a gap between parts and a count of 2 an overlap that trimming did not
    // remove.
    EXPECT_TRUE(std::all_of(cover.begin(), cover.end(), [](int c) { return c == 1; }));
    const unsigned int white = 0xFFFFFF;
    // The same picture is drawn through both forms of Draw, by position and width and by source
    // and target rectangle, since each has to place the parts on its own terms.
    const Image byPosition =
        h.Frame([&](TGraphicsInterface& g) { g.Draw(s, PixelsIdentity(), 2, 3, float(w), 1, 1, false, white); });
    const Image byRect = h.Frame([&](TGraphicsInterface& g) {
        g.Draw(s, PixelsIdentity(), wxRect(0, 0, w, hh), FloatRect{2, 3, float(w), float(hh)}, 1, false, white);
    });
    int wrong = 0;
    for (int y = 0; y < hh; ++y)
        for (int x = 0; x < w; ++x) {
            // Each comparison adds 0 or 1, so a pixel wrong in both pictures counts twice.
            // Counting gives one failure with a total in place of up to 2400 messages.
            wrong += byPosition.At(2 + x, 3 + y) != PatternAt(x, y);
            wrong += byRect.At(2 + x, 3 + y) != PatternAt(x, y);
        }
    EXPECT_EQ(wrong, 0);
    h.G().DeleteSprite(s);
}

TEST_F(FrontPixels, FramesRunThroughTheBorderPixelsAndNoFurther) {
    HARNESS(h, wxSize(32, 24), wxSize(32, 24));
    const Image img = h.Frame([](TGraphicsInterface& g) { g.DrawFrame(wxRect(10, 8, 6, 4), 0xFF, 1); });
    // The scan goes two pixels beyond the frame on each side, so a line drawn outside the
    // rectangle is noticed too.
    for (int y = 6; y < 14; ++y)
        for (int x = 8; x < 18; ++x) {
            // A rectangle at 10 with width 6 ends at pixel 15, and one at 8 with height 4 ends at
            // pixel 11. The frame has to run through these last pixels and not through the ones
            // after them.
            const bool inside = x >= 10 && x <= 15 && y >= 8 && y <= 11;
            const bool border = inside && (x == 10 || x == 15 || y == 8 || y == 11);
            // Corners are segment end points, which the rasteriser's end-point
            // rule may leave out.
            const bool corner = (x == 10 || x == 15) && (y == 8 || y == 11);
            if (!corner) {
                EXPECT_EQ(img.At(x, y), border ? kRed : kBlack) << x << "," << y;
            }
        }
}

TEST_F(FrontPixels, PrimitivesFillWhatTheyCover) {
    HARNESS(h, wxSize(64, 48), wxSize(64, 48));
    // DrawScene hands back the scene with its own alpha: pixels nothing was drawn on read as 0, 0,
    // 0, 0 here, whereas the pictures from Frame show opaque black there.
    const Image img = h.DrawScene([](TGraphicsInterface& g) {
        g.DrawBox(wxRect(2, 2, 6, 4), 0xFF0000, 1);          // blue
        g.DrawBox(12.0f, 2.0f, 4.0f, 4.0f, 0x00FF00, 0.5f);  // half green
        g.DrawBoxPremultiplied(20, 2, 4, 4, 0x80008000, 1);  // green premultiplied by its alpha byte
        g.DrawTriangle(wxPoint(30, 2), wxPoint(40, 2), wxPoint(30, 12), 0xFF, 1);
        g.DrawLine(wxPoint(2, 20), wxPoint(30, 20), 0xFFFFFF, 1);
        g.DrawBox(wxRect(40, 20, 4, 20), 0xFF, 0xFF0000, 1, 1);  // red to blue
    });
    EXPECT_EQ(img.At(4, 3), kBlue);
    EXPECT_EQ(img.At(8, 3), (Rgba{0, 0, 0, 0}));
    // Green at half opacity is stored multiplied by its alpha: 255 * 0.5 gives about 128 in both
    // the green and the alpha channel. The premultiplied box brings 0x80 in both bytes already and
    // must end up the same, not be multiplied a second time.
    EXPECT_TRUE(Near(img.At(13, 3), {0, 128, 0, 128})) << img.At(13, 3)[1];
    EXPECT_TRUE(Near(img.At(21, 3), {0, 128, 0, 128}));
    // The slanted side runs along x + y = 42. Pixel (31, 3) adds up to 34 and lies inside, (39,
    // 11) adds up to 50 and lies outside though still within the bounding box.
    EXPECT_EQ(img.At(31, 3), kRed);
    EXPECT_EQ(img.At(39, 11), (Rgba{0, 0, 0, 0}));
    // A horizontal line at y = 20 lies on the border between pixel rows 19 and 20, so the
    // rasteriser may light either one.
    const bool lineHit = img.At(10, 20) == Rgba{255, 255, 255, 255} || img.At(10, 19) == Rgba{255, 255, 255, 255};
    EXPECT_TRUE(lineHit);
    // The gradient box spans rows 20 to 39, and the first and last rows are read. They lie half a
    // pixel inside the ends of the blend, so the test asks for a strong colour and not for exactly
    // 255.
    const Rgba top = img.At(41, 20), bottom = img.At(41, 39);
    EXPECT_GT(top[0], 200);
    EXPECT_GT(bottom[2], 200);
}

TEST_F(FrontPixels, PolygonOutlineTakesTheGivenColour) {
    HARNESS(h, wxSize(128, 96), wxSize(128, 96));
    const Image img = h.Frame([](TGraphicsInterface& g) {
        g.DrawPolygon({wxPoint(20, 20), wxPoint(100, 20), wxPoint(60, 80)}, 0x0000FF, 1);
    });
    // The middle of the top side, far from the corners. The limits leave room for softened line
    // edges.
    const Rgba edge = img.At(60, 20);
    EXPECT_GT(edge[0], 200);
    EXPECT_LT(edge[1], 40);
    EXPECT_LT(edge[2], 40);
    EXPECT_EQ(img.At(60, 45), kBlack) << "an outline, not a filled triangle";
    EXPECT_EQ(img.At(60, 5), kBlack);
}

// A 5-pixel outline of a sharp triangle: its corners are bevelled (a mitre
// would reach 3 pixels further below the apex), and the corner where the
// closed path starts and ends gets round caps, not a notch.
TEST_F(FrontPixels, PolygonCornersAreBevelledAndTheClosingCornerRounded) {
    HARNESS(h, wxSize(128, 128), wxSize(128, 128));
    const Image img = h.Frame([](TGraphicsInterface& g) {
        g.DrawPolygon({wxPoint(20, 20), wxPoint(100, 20), wxPoint(60, 100)}, 0x0000FF, 1);
    });
    // Just above the apex the two sides run together, so the red must be full here.
    EXPECT_EQ(img.At(60, 99)[0], 255);
    // Row 103 lies beyond a bevel, which ends about one pixel below the apex at y = 100, but still
    // within the tip that a mitre would add.
    EXPECT_EQ(img.At(60, 103), kBlack) << "bevelled apex";
    // The pixel's centre is about 0.7 pixels from the corner (20, 20), well within the 2.5 pixel
    // radius of a cap, yet past the square ends of both sides meeting there. Pixel (15, 15) is
    // over 6 pixels away and stays clear.
    EXPECT_GT(img.At(19, 19)[0], 200) << "round cap at the closing corner";
    EXPECT_EQ(img.At(15, 15), kBlack);
}

TEST_F(FrontPixels, SceneIsBoxedIntoTheViewportOverTheClearColour) {
    HARNESS(h, wxSize(200, 100), wxSize(100, 100));
    // A square scene in a 200 x 100 window keeps its shape and is centred: (200 - 100) / 2 = 50
    // columns are left on each side.
    EXPECT_EQ(h.viewport, wxRect(50, 0, 100, 100));
    h.G().SetClearColor(0xFF0000);
    const Image img = h.Frame([](TGraphicsInterface& g) {
        g.DrawBox(wxRect(0, 0, 100, 100), 0xFF, 1);
        g.DrawBox(wxRect(0, 0, 10, 10), 0x00FF00, 1);
    });
    // Columns 49 and 150 are the last ones outside the viewport and must show the clear colour,
    // columns 50 and 149 are the first and last ones inside it.
    EXPECT_EQ(img.At(25, 50), kBlue);
    EXPECT_EQ(img.At(49, 50), kBlue);
    EXPECT_EQ(img.At(50, 50), kRed);
    EXPECT_EQ(img.At(149, 99), kRed);
    EXPECT_EQ(img.At(150, 50), kBlue);
    EXPECT_EQ(img.At(50, 0), (Rgba{0, 255, 0, 255})) << "the scene's top-left corner is the viewport's";
}

TEST_F(FrontPixels, FadeFromBlackAtAQuarterLeavesThreeQuartersBlack) {
    HARNESS(h, wxSize(64, 48), wxSize(64, 48));
    // The frame is driven by hand because FadeIn has to come between drawing the scene and
    // swapping.
    h.G().BeforeDrawScene(true, 0);
    h.G().DrawBox(wxRect(0, 0, 64, 48), 0xFFFFFF, 1);
    h.G().FadeIn(eFadeFromBlack, 0.25f);
    // Read before Swap, since the contents of the back buffer are undefined once the buffers have
    // been swapped.
    const Image img = h.Surface();
    h.G().Swap();
    // A quarter of white is 255 * 0.25 = 63.75, so about 64 in each colour channel.
    EXPECT_TRUE(Near(img.At(30, 20), {64, 64, 64, 255})) << img.At(30, 20)[0];
}

TEST_F(FrontPixels, CrossFadeBlendsTheSecondImageOverTheFirst) {
    HARNESS(h, wxSize(64, 48), wxSize(64, 48));
    TGraphicsInterface& g = h.G();
    // The two images go to targets 1 and 2, then target 0 is selected again before FadeIn mixes
    // them.
    g.BeforeDrawScene(true, 1);
    g.DrawBox(wxRect(0, 0, 64, 48), 0xFF, 1);
    g.BeforeDrawScene(true, 2);
    g.DrawBox(wxRect(0, 0, 64, 48), 0xFF0000, 1);
    g.BeforeDrawScene(true, 0);
    g.FadeIn(eFadeCrossBlend, 0.25f);
    const Image img = h.Surface();
    g.Swap();
    // At 0.25 the first image keeps three quarters, 255 * 0.75 = 191 of red, and the second adds
    // 255 * 0.25 = 64 of blue.
    EXPECT_TRUE(Near(img.At(30, 20), {191, 0, 64, 255})) << img.At(30, 20)[0] << " " << img.At(30, 20)[2];
}

// I420 planes of w x h whose samples encode their position, shifted by `shade`.
struct YuvFrame {
    int w, h, shade;
    // Samples have to fit a byte, because Planes cuts them to one while Want uses the full number.
    // The 20 x 4 frame comes closest without a shade: 16 + 19 * 12 + 3 * 3 = 253.
    int Y(int x, int y) const { return 16 + x * 12 + y * 3 + shade; }
    int Cb(int cx, int cy) const { return 60 + cx * 20 + cy * 5; }
    int Cr(int cx, int cy) const { return 200 - cx * 15 - cy * 7; }
    std::vector<char> Planes() const {
        // One byte of luma per pixel, followed by two chroma planes of a quarter of that size
        // each. A 16 x 8 frame takes 128 + 32 + 32 = 192 bytes. Width and height must be even for
        // this to add up.
        std::vector<char> planes(size_t(w) * h * 3 / 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                planes[size_t(y) * w + x] = char(Y(x, y));
        const size_t luma = size_t(w) * h;
        for (int cy = 0; cy < h / 2; ++cy)
            for (int cx = 0; cx < w / 2; ++cx) {
                planes[luma + size_t(cy) * (w / 2) + cx] = char(Cb(cx, cy));
                // The Cr plane starts where the Cb plane ends, at luma + luma / 4: byte 160 in a
                // 16 x 8 frame.
                planes[luma + luma / 4 + size_t(cy) * (w / 2) + cx] = char(Cr(cx, cy));
            }
        return planes;
    }
    // Limited-range BT.601, the default description of a picture.
    Rgba Want(int x, int y) const {
        auto clamp255 = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
        // Halving the coordinates gives each 2 x 2 block of pixels one chroma sample, without
        // blending between blocks. At (0, 0) with shade 0, luma 16, Cb 60 and Cr 200 give 0,
        // -0.304 and 0.321, so red is 1.402 * 0.321 * 255 = 115, while green and blue fall below 0
        // and are clamped.
        const double yy = (Y(x, y) - 16) / 219.0, cb = (Cb(x / 2, y / 2) - 128) / 224.0,
                     cr = (Cr(x / 2, y / 2) - 128) / 224.0;
        return {clamp255(yy + 1.402 * cr), clamp255(yy - 0.344136 * cb - 0.714136 * cr), clamp255(yy + 1.772 * cb),
                255};
    }
    // The pixels of img (drawn one to one) that are not this frame's colours.
    int Wrong(const Image& img) const {
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!Near(img.At(x, y), Want(x, y), 3) && ++wrong <= 3)
                    ADD_FAILURE() << x << "," << y << ": " << img.At(x, y)[0] << " " << img.At(x, y)[1] << " "
                                  << img.At(x, y)[2] << " want " << Want(x, y)[0] << " " << Want(x, y)[1] << " "
                                  << Want(x, y)[2];
        return wrong;
    }
};

TEST_F(FrontPixels, YuvTestFrameConvertsToItsRgb) {
    // Four samples share a texel: rows whose samples end inside their last
    // texel (luma of 18, chroma of 9 and 10) must not shift the samples.
    const YuvFrame frames[] = {{16, 8, 0}, {18, 6, 0}, {20, 4, 0}};
    for (const YuvFrame& f : frames) {
        SCOPED_TRACE(std::to_string(f.w) + "x" + std::to_string(f.h));
        // Inside the loop, so each frame size gets a surface of exactly that size and Wrong can
        // compare pixel for pixel.
        HARNESS(h, wxSize(f.w, f.h), wxSize(f.w, f.h));
        const std::vector<char> planes = f.Planes();
        TAVIFrameTexture* set = h.G().CreateAVIFrameTexture(f.w, f.h, true);
        ASSERT_NE(set, nullptr);
        const Image img = h.Frame([&](TGraphicsInterface& g) {
            // The planes are converted within the frame and before the draw that shows them.
            g.ConvertYUVToRGBA(set, planes.data());
            g.DrawAVIFrame(set, nullptr, -1, 0, -2, 0, wxColour(255, 255, 255, 255));
        });
        EXPECT_EQ(f.Wrong(img), 0);
        h.G().ReleaseAVIFrameTexture(set);
    }
}

TEST_F(FrontPixels, YuvPicturesInARowEachShowTheirOwnPlanes) {
    // More pictures than the frame texture keeps plane sets, each shown once
    // after its conversion and again without new planes.
    HARNESS(h, wxSize(16, 8), wxSize(16, 8));
    TAVIFrameTexture* set = h.G().CreateAVIFrameTexture(16, 8, true);
    ASSERT_NE(set, nullptr);
    // Goes round the plane sets twice and then once more, so pictures are also converted into sets
    // that earlier pictures have used.
    for (int picture = 0; picture < 2 * TAVIFrameTexture::kPlaneSets + 1; ++picture) {
        SCOPED_TRACE(picture);
        // The shade raises the luma by 2 per picture and leaves the chroma as it is, so picture 3
        // is 6 steps above picture 0.
        const YuvFrame f{16, 8, picture * 2};
        const std::vector<char> planes = f.Planes();
        const Image converted = h.Frame([&](TGraphicsInterface& g) {
            g.ConvertYUVToRGBA(set, planes.data());
            g.DrawAVIFrame(set, nullptr, -1, 0, -2, 0, wxColour(255, 255, 255, 255));
        });
        EXPECT_EQ(f.Wrong(converted), 0);
        // A second frame without a conversion must still show the picture converted last.
        const Image again = h.Frame(
            [&](TGraphicsInterface& g) { g.DrawAVIFrame(set, nullptr, -1, 0, -2, 0, wxColour(255, 255, 255, 255)); });
        EXPECT_EQ(f.Wrong(again), 0);
    }
    h.G().ReleaseAVIFrameTexture(set);
}

TEST_F(FrontPixels, SnapshotsReadTheViewportBottomRowFirst) {
    HARNESS(h, wxSize(200, 100), wxSize(100, 100));
    TGraphicsInterface& g = h.G();
    // Green is used for the bars alone, so a snapshot that took in anything outside the viewport
    // would show it.
    g.SetClearColor(0x00FF00);
    g.BeforeDrawScene(true, 0);
    g.DrawBox(wxRect(0, 0, 100, 50), 0xFF, 1);
    g.DrawBox(wxRect(0, 50, 100, 50), 0xFF0000, 1);
    g.AfterDrawScene(false, true);
    int w = 0, hh = 0;
    // Taken after the scene has been composed and before Swap. The size comes back through w and
    // hh and is that of the viewport, 100 x 100, not that of the 200 x 100 window.
    const unsigned char* rgb = g.GetSnapshot(w, hh, false);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(hh, 100);
    auto at = [&](int x, int row) {
        // Rows are packed at 3 bytes per pixel without padding. The snapshot has no alpha, so 255
        // is filled in to allow comparison with the constants.
        const unsigned char* p = rgb + (size_t(row) * w + x) * 3;
        return Rgba{p[0], p[1], p[2], 255};
    };
    EXPECT_EQ(at(0, 0), kBlue) << "first row is the bottom";
    EXPECT_EQ(at(99, 99), kRed);
    TSpriteHandle* sprite = nullptr;
    // The same frame again as a sprite, also before Swap. Here the bottom-first row order must not
    // show when the sprite is drawn.
    ASSERT_TRUE(g.GetSnapshotAsSprite(&sprite));
    g.Swap();
    const unsigned int white = 0xFFFFFF;
    const Image img =
        h.Frame([&](TGraphicsInterface& fg) { fg.Draw(sprite, PixelsIdentity(), 0, 0, 100, 1, 1, false, white); });
    // Window column 60 is scene column 10, because the viewport starts at 50. Row 10 lies in the
    // red upper half and row 90 in the blue lower one.
    EXPECT_EQ(img.At(60, 10), kRed) << "the sprite is upright";
    EXPECT_EQ(img.At(60, 90), kBlue);
    g.DeleteSprite(sprite);
}

TEST(WindowMode, FullScreenToggleWorksWithoutAWindowManager) {
    // The last argument 0 keeps a driver already chosen in the environment.
    setenv("SDL_VIDEODRIVER", "x11", 0);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("toggle", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 320, 240, 0);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    {
        TGraphicsInterface front(false, 1, false, true, false, wxSize(320, 240));
        front.SetWindow(window);
        SDL_DisplayMode mode;
        ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
        front.ToggleWindowMode();
        // Lets SDL take in the window system's answers to the change before the state, size and
        // position are read.
        SDL_PumpEvents();
        EXPECT_TRUE(front.IsFullscreenWindow());
        // Without a window manager the window must cover the display by itself.
        SDL_Rect bounds;
        ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0);
        // The position starts at -1 so that a value never filled in cannot pass for an origin at
        // 0.
        int w = 0, h = 0, x = -1, y = -1;
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowPosition(window, &x, &y);
        EXPECT_EQ(w, mode.w);
        EXPECT_EQ(h, mode.h);
        EXPECT_EQ(x, bounds.x);
        EXPECT_EQ(y, bounds.y);
        EXPECT_FALSE(front.SetWindowSize(200, 100)) << "no resizing while full screen";
        front.ToggleWindowMode();
        SDL_PumpEvents();
        EXPECT_FALSE(front.IsFullscreenWindow());
        SDL_GetWindowSize(window, &w, &h);
        SDL_GetWindowPosition(window, &x, &y);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 240);
        // On a display 1280 wide the 320 wide window has to start at (1280 - 320) / 2 = 480 from
        // the display's left edge.
        EXPECT_EQ(x, bounds.x + (bounds.w - 320) / 2) << "centred again";
        EXPECT_TRUE(front.SetWindowSize(300, 200));
        SDL_GetWindowSize(window, &w, &h);
        EXPECT_EQ(w, 300);
        // A size that was accepted is also remembered as the windowed size.
        EXPECT_EQ(front.windowedSize, wxSize(300, 200));
    }
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

namespace {

TEST_F(FrontPixels, ScriptRenderPassesChainThroughAPassBuffer) {
    HARNESS(h, wxSize(64, 48), wxSize(64, 48));
    // One extra buffer must exist for the two passes to meet in. TearDown clears both globals
    // again.
    shader_buffers = 1;
    renderpass toBuffer;
    toBuffer.target = 1;
    // One and zero replace what the buffer held, so nothing left in it mixes into the result.
    toBuffer.srcBlend = eBlendOne;
    toBuffer.dstBlend = eBlendZero;
    renderpass toScreen;
    toScreen.source = 1;
    // The order matters: the second pass reads buffer 1, which the first one has to fill.
    shader_renderpasses = {{toBuffer, toScreen}};
    const Image img = h.Frame([](TGraphicsInterface& g) { g.DrawBox(wxRect(0, 0, 32, 24), 0xFF, 1); });
    // The box covers a single quarter, so a flip in either pass shows: upside down it would cover
    // (5, 30), turned both ways (40, 30).
    EXPECT_EQ(img.At(5, 5), kRed) << "the top-left quarter stays at the top left";
    EXPECT_EQ(img.At(40, 30), kBlack);
    EXPECT_EQ(img.At(5, 30), kBlack);
}

}  // namespace

namespace {

TEST_F(FrontPixels, SpritesOfRenderTargetsDrawUpright) {
    HARNESS(h, wxSize(64, 48), wxSize(64, 48));
    TGraphicsInterface& g = h.G();
    g.BeforeDrawScene(true, 1);
    g.DrawBox(wxRect(0, 0, 64, 24), 0xFF, 1);
    // A sprite put together by hand over the target just drawn to: selecting target 1 draws into
    // passTargets[0]. Its one part covers the full 64 x 48 in both source and texture coordinates.
    TSpriteHandle sprite;
    sprite.width = 64;
    sprite.height = 48;
    TSpritePartHandle part;
    part.srcRight = part.texRight = 64;
    part.srcBottom = part.texBottom = 48;
    part.framebuffer = g.passTargets[0];
    sprite.AddSpritePart(part);
    const unsigned int white = 0xFFFFFF;
    // The scene becomes the target again before the sprite is drawn, so the buffer is not read
    // while it is being written.
    g.BeforeDrawScene(true, 0);
    g.passTargetActive = false;  // only the scene is composed
    g.Draw(&sprite, PixelsIdentity(), 0, 0, 64, 1, 1, false, white);
    g.AfterDrawScene(false, true);
    const Image img = h.Surface();
    g.Swap();
    // The red half was drawn at the top, so row 5 has to be red and row 40 black. An upside-down
    // read would swap them.
    EXPECT_EQ(img.At(10, 5), kRed);
    EXPECT_EQ(img.At(10, 40), kBlack);
}

// A turn by degrees about (cx, cy), then a move by (dx, dy), in the front
// end's row-vector form.
TMatrix3 TurnedAbout(float degrees, float cx, float cy, float dx, float dy) {
    const float a = degrees * 3.14159265f / 180, c = std::cos(a), s = std::sin(a);
    TMatrix3 m;
    m.m[0] = c;
    m.m[1] = s;
    m.m[3] = -s;
    m.m[4] = c;
    // The offset is chosen so that (cx, cy) lands on (cx + dx, cy + dy) whatever the angle. For 90
    // degrees about (6, 5) without a move it is (11, -1), which takes (7, 5) to (6, 6): the point
    // right of the centre ends up below it.
    m.m[6] = cx - cx * c + cy * s + dx;
    m.m[7] = cy - cx * s - cy * c + dy;
    m.m[8] = 1;
    return m;
}

// w x h pixels, premultiplied as pictures hand them over, whose alpha falls
// from the top row to the bottom one and whose corners are clear.
std::vector<unsigned char> FadingPattern(int w, int h, int seed) {
    std::vector<unsigned char> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &px[(size_t(y) * w + x) * 4];
            const bool corner = (x == 0 || x == w - 1) && (y == 0 || y == h - 1);
            // Alpha runs from 255 in the top row to 255 - 180 = 75 in the bottom one. The max
            // keeps a picture of one row from dividing by zero.
            const int alpha = corner ? 0 : 255 - y * 180 / std::max(1, h - 1);
            // Evaluated from left to right: the colour is reduced to a byte first and then scaled
            // by alpha, so no channel exceeds alpha, as premultiplied pixels require. With x = 2,
            // seed 5 and alpha 75 this is 51 * 75 / 255 = 15.
            p[0] = static_cast<unsigned char>((x * 23 + seed) % 256 * alpha / 255);
            p[1] = static_cast<unsigned char>((y * 37 + seed * 3) % 256 * alpha / 255);
            p[2] = static_cast<unsigned char>((x * y + seed * 7) % 256 * alpha / 255);
            p[3] = static_cast<unsigned char>(alpha);
        }
    return px;
}

// Sprites drawn one after another go to the renderer together; the picture
// must be the one they give drawn one by one. A shader of the caller's own
// (the textured shader's own program) draws each sprite at once, so the
// same scene drawn with it is the one-by-one picture: tinted, faded,
// mirrored, turned, scaled and additive sprites of two textures,
// interleaved and overlapping, with boxes and a clip between them.
TEST_F(FrontPixels, SpritesDrawnTogetherGiveThePictureDrawnOneByOne) {
    HARNESS(h, wxSize(96, 64), wxSize(96, 64));
    TGraphicsInterface& g = h.G();
    TSpriteHandle* a = Sprite(g, FadingPattern(13, 11, 5), 13, 11);
    TSpriteHandle* b = Sprite(g, FadingPattern(9, 14, 90), 9, 14);
    // The sprites have to sit in different textures, or drawing them in turn would not switch
    // textures at all.
    ASSERT_NE(g.GetTextureIndex(a), g.GetTextureIndex(b));
    std::unique_ptr<TShader> oneByOne(g_subSys->CreateShader());
    ASSERT_TRUE(oneByOne->Compile("textured.bin"));
    // Draws the same scene on each call, so the shader is the one difference between the two
    // pictures. Null leaves the choice to the front end.
    auto scene = [&](TShader* shader) {
        return h.DrawScene([&](TGraphicsInterface& f) {
            f.DrawBox(wxRect(0, 0, 96, 64), 0x403020, 1);
            f.DrawBox(wxRect(40, 0, 56, 64), 0x10C0F0, 0.6f);
            const TMatrix3 flat = PixelsIdentity();
            for (int i = 0; i < 6; ++i) {
                // Steps of 9 under a sprite 13 wide make neighbours overlap, so a change in
                // drawing order would change the picture. The tint drops by 0x203010 each time and
                // stays free of borrows between channels, down to 0x5F0FAF for the last one.
                const float x = float(4 + i * 9), y = float(3 + (i % 3) * 6);
                f.Draw(a, flat, x, y, 13, 1, 1.0f - 0.12f * float(i), i % 2 == 1, 0xFFFFFF - 0x203010 * unsigned(i),
                       shader);
                if (i % 2 == 0)
                    f.Draw(b, flat, x + 5, y + 2, 9, 1, 0.8f, false, 0xC0FFFF, shader);
            }
            for (int i = 0; i < 5; ++i)
                f.Draw(a, TurnedAbout(17.0f + 31.0f * float(i), 6, 5, float(8 + i * 15), 36), 0, 0, 13,
                       0.9f + 0.25f * float(i), 0.9f, i == 3, 0xA0E0FF, shader);
            f.DrawBox(wxRect(30, 30, 8, 8), 0x00FF00, 0.5f);
            for (int i = 0; i < 4; ++i)
                f.Draw(b, TurnedAbout(-23.0f * float(i + 1), 4, 7, float(50 + i * 11), 44), 0, 0, 9, 1.3f, 1.0f, false,
                       0xFFFFFF, shader, i % 2 == 0);
            // The clip must apply to the sprites after it and not to those drawn before, even if
            // they are still waiting to be sent. It ends within the scene so that the second run
            // starts without it.
            g_subSys->Scissor(60, 0, 30, 30);
            for (int i = 0; i < 3; ++i)
                f.Draw(a, flat, wxRect(2, 1, 9, 8), FloatRect{float(56 + i * 7), float(8 + i * 4), 18, 16}, 0.7f,
                       i == 1, 0xFFB080, shader);
            g_subSys->ScissorEnd();
        });
    };
    const Image together = scene(nullptr);
    const Image apart = scene(oneByOne.get());
    ASSERT_EQ(together.rgba.size(), apart.rgba.size());
    int differing = 0, covered = 0;
    const brntest::Rgba background = apart.At(0, 63);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 96; ++x) {
            differing += together.At(x, y) != apart.At(x, y);
            covered += together.At(x, y) != background;
        }
    // The match is exact. Two blank pictures would match as well, so the other count asks for more
    // than 96 * 64 / 4 = 1536 pixels that differ from the bottom-left one.
    EXPECT_EQ(differing, 0);
    EXPECT_GT(covered, 96 * 64 / 4) << "the sprites cover much of the scene";
    g.DeleteSprite(a);
    g.DeleteSprite(b);
}

}  // namespace
