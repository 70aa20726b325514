// Pictures drawn through the front end: the front end is the pictures' host,
// so a picture file becomes a sprite of the front end and draws in place.
#include <gtest/gtest.h>

#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/pictureHost.h"
#include "graphics/pictures/spriteCache.h"
#include "graphics/picturefixtures.h"
#include "testutil/graphicsharness.h"

namespace {

class FrontPictures : public pictest::PictureFiles {};

TEST_F(FrontPictures, APictureFileDrawsThroughTheFrontEnd) {
    brntest::GraphicsHarness h(wxSize(32, 24), wxSize(32, 24));
    ASSERT_TRUE(h.Ok()) << "no OpenGL context: run under X or xvfb-run";
    // 2 x 2: red, green / blue, white.
    const std::string path =
        write("quad.gif", pictest::makeGif(2, 2, {0, 1, 2, 3}, 2, false, {}, {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
    EXPECT_EQ(GetPictureHost().GetPreloadManager(), h.G().GetPreloadedPicManager());
    {
        TPictureIO picture;
        ASSERT_TRUE(picture.LoadPicture(wxFileName(wxString(path)), TPictureIO::eLoadCached));
        ASSERT_NE(picture.GetSpriteHandle(), nullptr);
        EXPECT_EQ(h.G().GetCacheSpriteCount(), 1);
        picture.SetPosition(wxPoint(10, 4));
        TMatrix3 identity;
        identity.Identity();
        const brntest::Image img =
            h.Frame([&](TGraphicsInterface&) { picture.Draw(identity, 1.0f, 0xFFFFFF, 1.0f, nullptr); });
        EXPECT_EQ(img.At(10, 4), (brntest::Rgba{255, 0, 0, 255}));
        EXPECT_EQ(img.At(11, 4), (brntest::Rgba{0, 255, 0, 255}));
        EXPECT_EQ(img.At(10, 5), (brntest::Rgba{0, 0, 255, 255}));
        EXPECT_EQ(img.At(11, 5), (brntest::Rgba{255, 255, 255, 255}));
        EXPECT_EQ(img.At(12, 4), (brntest::Rgba{0, 0, 0, 255}));
    }
    h.G().ClearCache();
    EXPECT_EQ(h.G().GetCacheSpriteCount(), 0);
}

}  // namespace
