/*
 * Drives the sprite texture front end against a recording backend, so texture sizes, slot reuse
 * and leaks can be checked without a graphics device. A fixture test passes raw pixels, or a null
 * pointer when only the placement matters, to FindSprite, reads the parts it appended to the
 * handle, and gives the handle back through FreeSprite. The size limit, the installed backend, the
 * list of sprites and the placement lock are globals shared by the whole process, so tests restore
 * them or compare against a value taken beforehand. The handle list and the two pixel helpers are
 * tested without the fixture.
 */
#include "graphics/graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "testutil/capturedlog.h"
#include "testutil/recordingbackend.h"

namespace {

using brntest::RecordingBackend;
using brntest::RecordingTexture;

// A front end on the recording backend with its own max texture size.
class SpriteTextures : public ::testing::Test {
protected:
    // The size limit is saved first because several tests overwrite it. The backend is installed
    // before the front end is built and removed only after the front end is gone, so the front end
    // never exists without one.
    void SetUp() override {
        m_oldMax = max_tex_size;
        g_subSys = &backend;
        front = std::make_unique<TGraphicsInterface>();
    }
    void TearDown() override {
        front.reset();
        g_subSys = nullptr;
        max_tex_size = m_oldMax;
    }

    // w x h RGBA pixels, transparent except the block [x0, x1) x [y0, y1).
    static std::vector<unsigned char> Block(int w, int h, int x0, int y0, int x1, int y1) {
        // Every byte starts at zero, so only the alpha byte, offset 3 of each texel, separates
        // block from border. An empty block such as 0, 0, 0, 0 skips the loops and leaves the
        // picture fully transparent.
        std::vector<unsigned char> p(static_cast<size_t>(w) * h * 4, 0);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                p[(static_cast<size_t>(y) * w + x) * 4 + 3] = 255;
        return p;
    }

    // Joining the four edges into one string lets a single comparison cover them and a failure
    // print them all. Right and bottom are exclusive: a block over columns 2 to 5 and rows 3 to 8
    // reads "2,3,6,9".
    static std::string Src(const TSpritePartHandle& p) {
        return std::to_string(p.srcLeft) + "," + std::to_string(p.srcTop) + "," + std::to_string(p.srcRight) + "," +
               std::to_string(p.srcBottom);
    }
    static std::string Tex(const TSpritePartHandle& p) {
        return std::to_string(p.texLeft) + "," + std::to_string(p.texTop) + "," + std::to_string(p.texRight) + "," +
               std::to_string(p.texBottom);
    }
    // Needs a part whose textureIndex names a slot that still holds a texture; -1 or a freed slot
    // must not be passed. The unchecked cast relies on the recording backend having created the
    // texture.
    RecordingTexture* TextureOf(const TSpritePartHandle& p) {
        return static_cast<RecordingTexture*>(front->textures[p.textureIndex]->texture->texture);
    }

    // Declared before the front end so that it is also destroyed after it.
    RecordingBackend backend;
    std::unique_ptr<TGraphicsInterface> front;

private:
    int m_oldMax = 0;
};

TEST_F(SpriteTextures, TrimsTheTransparentBorderIntoATextureOfItsOwn) {
    auto pixels = Block(10, 10, 2, 3, 6, 9);
    auto* sprite = new TSpriteHandle;
    ASSERT_TRUE(front->FindSprite(10, 10, 4, sprite, false, pixels.data()));
    ASSERT_EQ(sprite->parts.size(), 1u);
    const TSpritePartHandle& p = *sprite->parts[0];
    EXPECT_EQ(Src(p), "2,3,6,9");
    EXPECT_EQ(Tex(p), "0,0,4,6");
    EXPECT_EQ(p.neighbours, 0);
    EXPECT_EQ(TextureOf(p)->width, 4);
    EXPECT_EQ(TextureOf(p)->height, 6);
    // The size counts the trimmed texels and not the 10 x 10 source: 4 * 6 * 4 bytes = 96.
    EXPECT_EQ(sprite->GetMemorySize(), 96);
    const auto& used = front->textures[p.textureIndex]->packer.usedRectangles;
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0], wxRect(0, 0, 5, 7));  // one texel of gutter
    front->FreeSprite(sprite);
}

TEST_F(SpriteTextures, TrimmingDependsOnKeepEdgesAndTexelSize) {
    struct Case {
        const char* what;
        int bpt;
        bool keepEdges;
        int x0, y0, x1, y1;
        std::string src;
    };
    // The same kind of block is trimmed or kept depending on the flags. The third case has a
    // visible texel at (0, 0), so left and top cannot move and only the far edges shrink, to 3 and
    // 4. The last leaves a single texel, the smallest result that still yields a part.
    const Case cases[] = {
        {"keep edges", 4, true, 2, 3, 6, 9, "0,0,10,10"},
        {"three bytes are never trimmed", 3, false, 2, 3, 6, 9, "0,0,10,10"},
        {"visible first pixel: bottom and right only", 4, false, 0, 0, 3, 4, "0,0,3,4"},
        {"single pixel in the corner", 4, false, 9, 9, 10, 10, "9,9,10,10"},
    };
    for (const Case& c : cases) {
        auto pixels = Block(10, 10, c.x0, c.y0, c.x1, c.y1);
        std::vector<unsigned char> rgb(10 * 10 * 3, 1);
        auto* sprite = new TSpriteHandle;
        ASSERT_TRUE(front->FindSprite(10, 10, c.bpt, sprite, c.keepEdges, c.bpt == 3 ? rgb.data() : pixels.data()))
            << c.what;
        ASSERT_EQ(sprite->parts.size(), 1u) << c.what;
        EXPECT_EQ(Src(*sprite->parts[0]), c.src) << c.what;
        front->FreeSprite(sprite);
    }
}

TEST_F(SpriteTextures, FullyTransparentPictureHasNoParts) {
    auto pixels = Block(8, 8, 0, 0, 0, 0);
    auto* sprite = new TSpriteHandle;
    // Nothing visible counts as success: the call returns true, yet adds no part and creates no
    // texture. Callers therefore cannot take true to mean that parts[0] exists.
    EXPECT_TRUE(front->FindSprite(8, 8, 4, sprite, false, pixels.data()));
    EXPECT_TRUE(sprite->parts.empty());
    EXPECT_EQ(sprite->GetMemorySize(), 0);
    EXPECT_TRUE(backend.Calls("CreateTexture").empty());
    front->FreeSprite(sprite);
}

TEST_F(SpriteTextures, PicturesReachingTheMaximumAreSplitWithOverlappingSeams) {
    max_tex_size = 16384;
    struct Case {
        int w, h;
        std::vector<std::string> src, tex;
        std::vector<int> flags;
    };
    // Cuts fall every 16381 texels, and a flagged side reaches one texel past its cut. A width
    // equal to the maximum is already split: the second part starts at 16381 - 1 = 16380 and is 4
    // wide, while the first carries no flag and ends at the cut. At 16394 both sides are flagged,
    // so the parts share texels 16380 and 16381, and the second is 16394 - 16380 = 14 wide.
    const Case cases[] = {
        {16384, 10, {"0,0,16381,10", "16380,0,16384,10"}, {"0,0,16381,10", "0,0,4,10"}, {0, TSpritePartHandle::kLeft}},
        {16394,
         100,
         {"0,0,16382,100", "16380,0,16394,100"},
         {"0,0,16382,100", "0,0,14,100"},
         {TSpritePartHandle::kRight, TSpritePartHandle::kLeft}},
    };
    for (const Case& c : cases) {
        auto* sprite = new TSpriteHandle;
        ASSERT_TRUE(front->FindSprite(c.w, c.h, 4, sprite, true, nullptr));
        ASSERT_EQ(sprite->parts.size(), c.src.size());
        for (size_t i = 0; i < c.src.size(); ++i) {
            EXPECT_EQ(Src(*sprite->parts[i]), c.src[i]) << c.w << " part " << i;
            EXPECT_EQ(Tex(*sprite->parts[i]), c.tex[i]) << c.w << " part " << i;
            EXPECT_EQ(sprite->parts[i]->neighbours, c.flags[i]) << c.w << " part " << i;
        }
        front->FreeSprite(sprite);
    }
    EXPECT_EQ(backend.liveTextures, 0);
}

TEST_F(SpriteTextures, LargePictureIsCutIntoSixPartsInColumnOrder) {
    max_tex_size = 16384;
    auto* sprite = new TSpriteHandle;
    ASSERT_TRUE(front->FindSprite(40000, 20000, 4, sprite, true, nullptr));
    ASSERT_EQ(sprite->parts.size(), 6u);
    // Parts run down a column before moving to the next, so index 3 is column 1, row 1. With cuts
    // every 16381 texels, 40000 needs three columns and 20000 needs two rows.
    const int cols[] = {0, 0, 1, 1, 2, 2}, rows[] = {0, 1, 0, 1, 0, 1};
    const int colStart[] = {0, 16381, 32762}, rowStart[] = {0, 16381};
    for (int i = 0; i < 6; ++i) {
        const TSpritePartHandle& p = *sprite->parts[i];
        // A part with a left or top neighbour starts one texel early, so that texel is added back
        // before comparing with the cut: column 1 starts at 16380, and 16380 + 1 = 16381.
        const int left = (p.neighbours & TSpritePartHandle::kLeft) ? 1 : 0;
        const int top = (p.neighbours & TSpritePartHandle::kTop) ? 1 : 0;
        EXPECT_EQ(p.srcLeft + left, colStart[cols[i]]) << i;
        EXPECT_EQ(p.srcTop + top, rowStart[rows[i]]) << i;
    }
    EXPECT_EQ(Tex(*sprite->parts[0]), "0,0,16382,16382");
    EXPECT_EQ(sprite->parts[0]->neighbours, TSpritePartHandle::kRight | TSpritePartHandle::kBottom);
    EXPECT_EQ(sprite->GetMemorySize(), INT32_MAX);  // 3.2 GB of texels saturate the figure
    front->FreeSprite(sprite);
}

TEST_F(SpriteTextures, FreedSlotIsReusedWithAnEmptyPacker) {
    auto pixels = Block(10, 10, 0, 0, 10, 10);
    auto* a = new TSpriteHandle;
    auto* b = new TSpriteHandle;
    ASSERT_TRUE(front->FindSprite(10, 10, 4, a, false, pixels.data()));
    ASSERT_TRUE(front->FindSprite(10, 10, 4, b, false, pixels.data()));
    // The index is read now because the handle is not touched again once it has been freed.
    const int slotA = a->parts[0]->textureIndex;
    EXPECT_NE(slotA, b->parts[0]->textureIndex);
    front->FreeSprite(a);
    EXPECT_EQ(front->textures[slotA]->texture, nullptr);
    EXPECT_TRUE(front->textures[slotA]->packer.usedRectangles.empty());
    ASSERT_EQ(front->textures[slotA]->packer.freeRectangles.size(), 1u);
    // A freed slot goes back to one free rectangle covering the full maximum size, not just the
    // area the old picture took.
    EXPECT_EQ(front->textures[slotA]->packer.freeRectangles[0], wxRect(0, 0, max_tex_size, max_tex_size));

    auto* c = new TSpriteHandle;
    auto small = Block(4, 4, 0, 0, 4, 4);
    ASSERT_TRUE(front->FindSprite(4, 4, 4, c, false, small.data()));
    EXPECT_EQ(c->parts[0]->textureIndex, slotA);
    EXPECT_EQ(front->textures[slotA]->packer.usedRectangles.size(), 1u);
    front->FreeSprite(b);
    front->FreeSprite(c);
    EXPECT_EQ(backend.liveTextures, 0);
    // Three sprites were placed but only two slots exist, because the third took the slot the
    // first gave up.
    EXPECT_EQ(front->textures.size(), 2u);
}

TEST_F(SpriteTextures, SpritePartsWithoutPixels) {
    auto p = front->FindSpritePart(max_tex_size, max_tex_size, 4, true);
    ASSERT_GE(p.textureIndex, 0);
    EXPECT_EQ(TextureOf(p)->width, max_tex_size);
    // FindSpritePart does not split: a request above the maximum still gets one texture of the
    // full requested width. Splitting is seen only through FindSprite.
    auto big = front->FindSpritePart(max_tex_size + 8, 16, 4, true);
    ASSERT_GE(big.textureIndex, 0);
    EXPECT_EQ(TextureOf(big)->width, max_tex_size + 8);

    CapturedLog log;
    auto bad = front->FindSpritePart(8, 8, 2, true);
    EXPECT_EQ(bad.textureIndex, -1);
    EXPECT_EQ(bad.framebuffer, nullptr);
    EXPECT_NE(log.Text().find("Unsupported texture format. Bytes per texel: 2"), std::string::npos);

    auto* sprite = new TSpriteHandle;
    // Once added, the part is released along with the sprite, while big was never added and needs
    // its own FreeSpritePart. The live count at the end covers both routes.
    sprite->AddSpritePart(p);
    TSpritePartHandle none;
    sprite->AddSpritePart(none);  // index -1: touches no slot
    front->FreeSprite(sprite);
    front->FreeSpritePart(big);
    EXPECT_EQ(backend.liveTextures, 0);
}

TEST_F(SpriteTextures, PreallocatedTexturesAreLeftToTheFallback) {
    // Lowered before preallocating, since the slots take their width from the limit in force at
    // that moment.
    max_tex_size = 256;
    front->PreallocateTextures(0);
    EXPECT_FALSE(front->preallocatedTextures);
    front->PreallocateTextures(2);
    ASSERT_EQ(front->textures.size(), 2u);
    EXPECT_EQ(front->textures[0]->width, 256.0f);
    EXPECT_EQ(front->textures[0]->usedArea, 0);
    auto* sprite = new TSpriteHandle;
    ASSERT_TRUE(front->FindSprite(8, 8, 4, sprite, true, nullptr));
    EXPECT_EQ(sprite->parts[0]->textureIndex, 2);  // a slot of its own, not a preallocated one
    front->FreeSprite(sprite);

    // Capturing starts after the small sprite is done, so the message checked below comes from the
    // 300 texel request.
    CapturedLog log;
    auto big = front->FindSpritePart(300, 10, 4, true);
    EXPECT_NE(log.Text().find("Preallocated textures are used but no free texture was found."), std::string::npos);
    front->FreeSpritePart(big);
}

TEST_F(SpriteTextures, UnsupportedTexelSizeFailsWithoutParts) {
    CapturedLog log;
    std::vector<unsigned char> pixels(8 * 8 * 2, 255);
    auto* sprite = new TSpriteHandle;
    EXPECT_FALSE(front->FindSprite(8, 8, 2, sprite, false, pixels.data()));
    EXPECT_TRUE(sprite->parts.empty());
    // With the limit at 64, a picture 100 wide has to be split, so the failure is now checked on
    // that path too. The handle is the one from the first failure and must still end up without
    // parts.
    max_tex_size = 64;
    std::vector<unsigned char> large(100 * 10 * 2, 255);
    EXPECT_FALSE(front->FindSprite(100, 10, 2, sprite, false, large.data()));
    EXPECT_TRUE(sprite->parts.empty());
    EXPECT_EQ(sprite->GetMemorySize(), 0);
    front->FreeSprite(sprite);
}

TEST_F(SpriteTextures, ReferenceCountsAreAtomicAndFreeingTakesThePlacementLock) {
    auto* sprite = new TSpriteHandle;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([sprite] {
            // Each round adds two references and drops one, a net gain of one, so four threads of
            // 10000 rounds end at 40001 with the initial reference. That first reference is never
            // dropped here, so no Release can bring the count to zero.
            for (int i = 0; i < 10000; ++i) {
                sprite->AddRef();
                sprite->Release();
                sprite->AddRef();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(sprite->GetRefCount(), 1 + 4 * 10000);

    // While another thread holds the placement lock, FreeSprite waits.
    g_loadingScreenLock.Enter();
    std::atomic<bool> freed{false};
    std::thread freer([&] {
        front->FreeSprite(sprite);
        freed = true;
    });
    // The loop is bounded because freed is expected to stay false for as long as this thread holds
    // the lock.
    for (int i = 0; i < 50 && !freed; ++i)
        std::this_thread::yield();
    EXPECT_FALSE(freed);
    // The lock has to be left before the join; the other way round, both threads would wait for
    // each other forever.
    g_loadingScreenLock.Leave();
    freer.join();
    EXPECT_TRUE(freed);
}

TEST(SpriteHandles, RegisterInTheListOfAllSprites) {
    // The list is static and may hold sprites from elsewhere, so sizes are compared with this
    // starting value and not with zero.
    size_t before = TSpriteHandle::s_all.size();
    auto* a = new TSpriteHandle;
    auto* b = new TSpriteHandle;
    ASSERT_EQ(TSpriteHandle::s_all.size(), before + 2);
    EXPECT_EQ(TSpriteHandle::s_all.back(), b);
    // The older handle goes first, so its entry has to be removed from in front of b's while b
    // stays last.
    delete a;
    EXPECT_EQ(TSpriteHandle::s_all.back(), b);
    delete b;
    EXPECT_EQ(TSpriteHandle::s_all.size(), before);
}

TEST(SpriteTextureHelpers, NextPowerOfTwo) {
    // Zero stays zero, exact powers are kept, and anything between is rounded up: 1025 becomes
    // 2048.
    const unsigned in[] = {0, 1, 2, 3, 5, 1024, 1025}, out[] = {0, 1, 2, 4, 8, 1024, 2048};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(nextpot(in[i]), out[i]) << in[i];
}

TEST(SpriteTextureHelpers, TrimmingASubRectangle) {
    // 6 x 4 picture; trim the 3 x 3 rectangle at (2, 1), whose only visible
    // pixel is its centre.
    std::vector<unsigned char> p(6 * 4 * 4, 0);
    // Column 3, row 2 of the whole picture: (2 * 6 + 3) * 4 + 3 = byte 63. An alpha of 1 is enough
    // to count as visible.
    p[(2 * 6 + 3) * 4 + 3] = 1;
    int x = 0, y = 0, w = 3, h = 3;
    // The rectangle is passed in and out relative to its origin (2, 1), while 6 is the row length
    // of the whole picture. The result (1, 1) therefore means picture texel (3, 2).
    RemoveTransparentEdges(x, y, w, h, 2, 1, 6, p.data());
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
}

}  // namespace
