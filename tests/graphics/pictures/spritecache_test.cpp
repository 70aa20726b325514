/*
 * Checks how the sprite cache counts references, bounds its size and chooses what to drop. The
 * sprites are bare handles with an invented memorySize, and the host records each deletion so that
 * a test can ask whether a sprite is gone. A sprite referenced only by the cache is unused and can
 * be trimmed by UpdateCache(); one that is also held elsewhere stays until that reference is
 * released.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "graphics/pictures/pictureHost.h"
#include "graphics/pictures/spriteCache.h"
#include "graphics/texture.h"
#include "testutil/capturedlog.h"

namespace {

// Records deletions instead of touching atlas textures.
class CacheRecordingHost : public TPictureHost {
public:
    std::vector<TSpriteHandle*> deleted;
    int clears = 0;
    void DeleteSprite(TSpriteHandle* s) override {
        deleted.push_back(s);
        delete s;
    }
    void ClearTextures() override { ++clears; }
};

class SpriteCacheTest : public ::testing::Test {
protected:
    CacheRecordingHost host;
    void SetUp() override { SetPictureHost(&host); }
    void TearDown() override { SetPictureHost(nullptr); }
    // A sprite only the cache will hold once added (the creator's reference is dropped).
    TSpriteHandle* add(TSpriteCache& cache, const char* name, int mib, bool keepUsed = false) {
        auto* s = new TSpriteHandle;
        s->memorySize = mib * 1048576;
        // The handle starts with one reference and the cache adds its own, so after the Release()
        // below the cache's is the last.
        cache.AddToCache(wxString(name), s);
        if (!keepUsed)
            s->Release();
        return s;
    }
    // Compares addresses only, since a deleted handle can no longer be read.
    bool gone(TSpriteHandle* s) const { return std::count(host.deleted.begin(), host.deleted.end(), s) > 0; }
};

TEST_F(SpriteCacheTest, SizesAreBounded) {
    struct Case {
        int asked;
        int64_t limit, target;
        const char* message;
    } cases[] = {{10, 20, 18, "minimum"}, {11, 20, 18, "minimum"}, {600, 500, 450, "maximum"}, {100, 100, 90, nullptr}};
    for (const auto& c : cases) {
        CapturedLog log;
        TSpriteCache cache;
        cache.SetCacheSize(c.asked);
        EXPECT_EQ(cache.GetSizeLimit(), c.limit * 1048576);
        EXPECT_EQ(cache.GetSizeTarget(), c.target * 1048576);
        EXPECT_EQ(log.Text().find(c.message ? c.message : "Invalid") != std::string::npos, c.message != nullptr);
    }
}

TEST_F(SpriteCacheTest, TrimsOldestUnusedDownToTarget) {
    TSpriteCache cache;
    std::vector<TSpriteHandle*> s;
    TSpriteHandle* used = add(cache, "used", 1, true);  // oldest, still drawn
    for (int i = 0; i < 41; ++i)
        s.push_back(add(cache, ("p" + std::to_string(i)).c_str(), 1));
    // 41 MiB are unused, which is over the default limit. The eleven oldest, s[0] to s[10], go and
    // leave 30; the second call then finds nothing to do.
    EXPECT_TRUE(cache.UpdateCache());
    EXPECT_FALSE(gone(used));
    EXPECT_TRUE(gone(s[0]));
    EXPECT_TRUE(gone(s[10]));
    EXPECT_FALSE(gone(s[11]));
    EXPECT_EQ(cache.GetUnusedSize(), 30u * 1048576);
    EXPECT_FALSE(cache.UpdateCache());
    used->Release();
    cache.RemoveFromCache(wxString("USED"));  // any case
    EXPECT_TRUE(gone(used));
}

TEST_F(SpriteCacheTest, UnderTheLimitOrAloneNothingGoes) {
    TSpriteCache cache;
    for (int i = 0; i < 39; ++i)
        add(cache, ("p" + std::to_string(i)).c_str(), 1);
    EXPECT_FALSE(cache.UpdateCache());
    EXPECT_TRUE(host.deleted.empty());
    TSpriteCache single;
    TSpriteHandle* big = add(single, "big", 50);
    // Returns true because 50 MiB is over the limit, although nothing could be dropped.
    EXPECT_TRUE(single.UpdateCache());
    EXPECT_FALSE(gone(big));  // the newest entry stays
}

TEST_F(SpriteCacheTest, NamesAndReferences) {
    TSpriteCache cache;
    TSpriteHandle* s = add(cache, "Pic.png_0_1.00_0", 1, true);
    cache.AddToCache(wxString("Pic.png_0_1.00_0"), s);
    // Adding a name again, even in another case, makes neither a second entry nor a second
    // reference. GetSprite() below needs the exact case, while RemoveFromCache() does not.
    cache.AddToCache(wxString("PIC.png_0_1.00_0"), s);
    EXPECT_EQ(cache.GetSpriteCount(), 1);
    EXPECT_EQ(s->GetRefCount(), 2);
    EXPECT_EQ(cache.GetSprite(wxString("pic.png_0_1.00_0")), nullptr);
    EXPECT_EQ(cache.GetSprite(wxString("Pic.png_0_1.00_0")), s);
    EXPECT_FALSE(cache.RemoveFromCache(wxString("other")));
    EXPECT_TRUE(cache.RemoveFromCache(wxString("pic.PNG_0_1.00_0")));
    EXPECT_EQ(s->GetRefCount(), 1);
    EXPECT_FALSE(gone(s));
    s->Release();
    // Release() only lowers the count, so the last holder has to delete the sprite through the
    // host.
    host.DeleteSprite(s);
}

TEST_F(SpriteCacheTest, ReportOfEmptyCache) {
    TSpriteCache cache;
    std::vector<wxString> lines;
    cache.PrintCacheContents(lines);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], wxString("Total number of sprites in cache: 0"));
    // 40960 KB is 40 MiB, the default limit.
    EXPECT_EQ(lines[3], wxString("Used: 0 KB, Free: 40960 KB"));
    EXPECT_EQ(lines[6], wxString("Used: 0 KB"));
}

TEST_F(SpriteCacheTest, ClearLeavesHeldSpritesToTheirPictures) {
    TSpriteHandle* held;
    TSpriteHandle* alone;
    {
        TSpriteCache cache;
        held = add(cache, "held", 1, true);
        alone = add(cache, "alone", 1);
        // Drops the cache's own references and deletes what nobody else holds. The host's textures
        // are cleared only when no sprite is still held, as in the second half of this test.
        cache.Clear();
        EXPECT_TRUE(gone(alone));
        EXPECT_FALSE(gone(held));
        EXPECT_EQ(held->GetRefCount(), 1);
        EXPECT_EQ(host.clears, 0);  // atlas space still in use
    }
    held->Release();
    host.DeleteSprite(held);
    TSpriteCache cache;
    add(cache, "x", 1);
    cache.Clear();
    EXPECT_EQ(host.clears, 1);
}

}  // namespace
