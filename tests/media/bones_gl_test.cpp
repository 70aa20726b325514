// Skeletons drawn under X: region and mesh attachments land at their
// pixels with their pictures (own pictures or an atlas page), the colour
// multiplies, and attachments sharing a page and a colour go in one draw.
#include <gtest/gtest.h>

#include <string>

#include "bonesfixtures.h"
#include "graphics/mathtypes.h"
#include "media/bonesSpine.h"
#include "particlefixtures.h"
#include "testutil/fsutil.h"
#include "testutil/graphicsharness.h"

using brntest::GraphicsHarness;
using brntest::Image;
using brntest::Near;
using brntest::Rgba;

namespace {

#define HARNESS(name)                                     \
    GraphicsHarness name(wxSize(64, 48), wxSize(64, 48)); \
    ASSERT_TRUE(name.Ok()) << "no OpenGL context: run under X or xvfb-run"

const unsigned char kWhite[4] = {255, 255, 255, 255};
const unsigned char kGreen[4] = {0, 255, 0, 255};

class BonesDrawing : public ::testing::Test {
protected:
    std::unique_ptr<BonesSystem_Spine> load(const std::string* atlas) {
        const std::string json = bonestest::TwoBones();
        auto s = std::make_unique<BonesSystem_Spine>();
        s->Init(wxString(dir / "hero.json"), wxString(dir.path()), json.data(), json.size(),
                atlas ? atlas->data() : nullptr, atlas ? atlas->size() : 0);
        return s;
    }
    // The skeleton's origin at (32, 24).
    Image draw(GraphicsHarness& h, BonesSystem_Spine& s, int id, float r, float g, float b) {
        return h.Frame([&](TGraphicsInterface&) {
            TMatrix3 m;
            m.Translate(32, 24);
            s.Draw(id, m, r, g, b, 1.0f);
        });
    }
    brntest::TempDir dir{"brn_bonesgl"};
};

TEST_F(BonesDrawing, OwnPicturesOfRegionAndMeshAtTheirPixelsColourMultiplied) {
    HARNESS(h);
    ASSERT_TRUE(mediatest::WritePng(dir / "box.png", 20, 10, kWhite));
    ASSERT_TRUE(mediatest::WritePng(dir / "tri.png", 4, 4, kGreen));
    auto s = load(nullptr);
    ASSERT_EQ(s->GetSkeletonCount(), 1);
    const int id = s->SetAnimation("turn", false);
    s->Update(id, 0, false);
    const Image shown = draw(h, *s, id, 1.0f, 0.5f, 0.25f);
    // The box: 20 x 10 around the origin, white times the colour.
    EXPECT_TRUE(Near(shown.At(23, 20), Rgba{255, 128, 64, 255}, 3))
        << shown.At(23, 20)[0] << " " << shown.At(23, 20)[1] << " " << shown.At(23, 20)[2];
    EXPECT_TRUE(Near(shown.At(40, 28), Rgba{255, 128, 64, 255}, 3));
    EXPECT_EQ(shown.At(21, 24), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(shown.At(32, 30), (Rgba{0, 0, 0, 255}));
    // The triangle: from the arm's end (42, 24) 4 right and 4 down; green
    // times the colour.
    EXPECT_TRUE(Near(shown.At(42, 25), Rgba{0, 128, 0, 255}, 3)) << shown.At(42, 25)[1];
    EXPECT_EQ(shown.At(45, 27), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(s->LastDrawCalls(), 2);
}

TEST_F(BonesDrawing, AtlasPageInOneDrawAndPosedByTheAnimation) {
    HARNESS(h);
    // The page: blue where the box's region lies, yellow for the triangle.
    std::vector<unsigned char> page(32 * 16 * 4, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            unsigned char* p = &page[size_t(y * 32 + x) * 4];
            if (x < 20 && y < 10)
                p[2] = p[3] = 255;
            else if (x >= 20 && x < 24 && y < 4)
                p[0] = p[1] = p[3] = 255;
        }
    ASSERT_TRUE(mediatest::WritePng(dir / "page.png", 32, 16, kWhite, &page));
    const std::string atlas = bonestest::TwoBonesAtlas();
    auto s = load(&atlas);
    ASSERT_EQ(s->GetSkeletonCount(), 1);
    const int id = s->SetAnimation("turn", false);
    s->Update(id, 0, false);
    Image shown = draw(h, *s, id, 1, 1, 1);
    EXPECT_EQ(shown.At(23, 20), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(shown.At(40, 28), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(shown.At(42, 25), (Rgba{255, 255, 0, 255}));
    EXPECT_EQ(s->LastDrawCalls(), 1);
    // A quarter turn at 1 s: the box stands upright, the arm points up.
    s->Update(id, 1.0f, false);
    shown = draw(h, *s, id, 1, 1, 1);
    EXPECT_EQ(shown.At(32, 15), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(shown.At(23, 24), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(shown.At(33, 13), (Rgba{255, 255, 0, 255}));
}

TEST_F(BonesDrawing, MissingPicturesAreSkipped) {
    HARNESS(h);
    ASSERT_TRUE(mediatest::WritePng(dir / "tri.png", 4, 4, kGreen));
    auto s = load(nullptr);
    const int id = s->SetAnimation("turn", false);
    const Image shown = draw(h, *s, id, 1, 1, 1);
    EXPECT_EQ(shown.At(23, 20), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(shown.At(42, 25), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(s->LastDrawCalls(), 1);
    s->Draw(-1, TMatrix3(), 1, 1, 1, 1);
    EXPECT_EQ(s->LastDrawCalls(), 0);
}

}  // namespace
