/*
 * Exercises loading, hit testing, saving and background preloading of pictures against a host that
 * hands out plain sprite handles instead of GPU textures. The fixtures write small image files to
 * a test directory, a TPictureIO loads them through the installed host, and the tests then read
 * the host's counters, its sprite cache and the picture's own state. The preloading tests add a
 * manager to the host: requests wait in its queue until Continue(), worker threads load them, and
 * the main thread turns the finished ones into sprites with CreateSprite().
 */
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <memory>

#include "files/tfile.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/pictureHost.h"
#include "graphics/pictures/picturePNG.h"
#include "graphics/pictures/picturePreloader.h"
#include "graphics/pictures/spriteCache.h"
#include "graphics/texture.h"
#include "graphics/picturefixtures.h"
#include "base/clock.h"
#include "testutil/capturedlog.h"

using namespace pictest;
using namespace brntest;

namespace {

// Sprites without a GPU: each records how it was made.
class RecordingHost : public TPictureHost {
public:
    // A scaled sprite raises both counters, because CreateScaledSprite() forwards to
    // CreateSprite(); one scaled load gives created 1 and scaled 1.
    int created = 0, scaled = 0;
    std::vector<std::pair<int, int>> sizes;
    TSpriteCache cache;
    TPictureMemBlock block{100000};
    // Null unless a test makes a manager, so the plain loading tests run with GetPreloadManager()
    // returning null.
    std::unique_ptr<TPreloadedPicManager> manager;

    // Ignores the pixels and keeps only the dimensions. memorySize is w * h * bpp, so an 8 x 8
    // sprite with a bpp of 4 counts as 256 bytes.
    bool CreateSprite(TSpriteHandle** sprite, const unsigned char*, int w, int h, int bpp, int, bool) override {
        ++created;
        sizes.emplace_back(w, h);
        *sprite = new TSpriteHandle;
        (*sprite)->width = w;
        (*sprite)->height = h;
        (*sprite)->memorySize = w * h * bpp;
        return true;
    }
    bool CreateScaledSprite(TSpriteHandle** sprite, const unsigned char* p, int w, int h, int bpp, int stride,
                            float) override {
        ++scaled;
        // The scale factor is dropped here, so sizes records w and h exactly as the caller passed
        // them.
        return CreateSprite(sprite, p, w, h, bpp, stride, false);
    }
    void DeleteSprite(TSpriteHandle* s) override { delete s; }
    void ClearTextures() override {}
    TSpriteCache& GetSpriteCache() override { return cache; }
    TPictureMemBlock* GetMainMemBlock() override { return &block; }
    TPreloadedPicManager* GetPreloadManager() override { return manager.get(); }
};

class Pictures : public PictureFiles {
protected:
    RecordingHost host;
    void SetUp() override { SetPictureHost(&host); }
    // The order matters. The manager goes first, while the host and the cache it works with still
    // exist; the cache is emptied next, because it deletes sprites through the installed host;
    // only then is the host pointer cleared.
    void TearDown() override {
        host.manager.reset();
        host.cache.Clear();
        SetPictureHost(nullptr);
    }
    // Writes a GIF whose colour indices repeat 0, 1, 2, 3 in reading order, so pixel 5 has index
    // 1, and returns what write() gives for use as the path.
    std::string gif(const std::string& name, int w = 8, int h = 8) {
        std::vector<uint8_t> idx(size_t(w * h));
        for (size_t i = 0; i < idx.size(); ++i)
            idx[i] = uint8_t(i % 4);
        return write(name, makeGif(w, h, idx));
    }
    static wxFileName fn(const std::string& p) { return wxFileName(wxString(p)); }
};

// The content decides before the name does: PNG bytes in a.jpg are PNG, and the WebP header wins
// over .png. JPEG start bytes do not count, since b.jpeg yields no format, while i.Jpg is
// recognised by its extension in any case.
TEST_F(Pictures, FormatComesFromMagicThenExtension) {
    const std::string pngMagic = "\x89PNG\r\n\x1a\n";
    struct Case {
        const char* name;
        std::string bytes;
        int format;
    } cases[] = {
        {"a.jpg", pngMagic + "xxxx", TPictureFormat::kPNG},
        {"b.jpeg", "\xFF\xD8\xFF\xE0xxxxxx", TPictureFormat::kNone},
        {"c.png", "RIFFxxxxWEBP", TPictureFormat::kWebP},
        {"d.webp", "zzzzzz", TPictureFormat::kWebP},
        {"e.WEBP", "zzzzzz", TPictureFormat::kWebP},
        {"f.gif", "RIF", TPictureFormat::kGIF},  // 4 bytes or fewer: extension only
        {"g.pcx", "zzzzzz", TPictureFormat::kPCX},
        {"h.svg", "zzzzzz", TPictureFormat::kSVG},
        {"i.Jpg", "zzzzzz", TPictureFormat::kJPG},
        {"j.bmp", "zzzzzz", TPictureFormat::kNone},
    };
    for (const auto& c : cases) {
        TFile file;
        ASSERT_TRUE(file.OpenRead(fn(write(c.name, c.bytes))));
        TPictureIO pic;
        TPictureFormat* format = nullptr;
        const bool found = pic.GetFormat(file, &format, fn(dir / c.name).GetExt());
        // GetFormat() hands over an object that the caller must delete; the unique_ptr frees it at
        // the end of each round, and holds null when no format was found.
        std::unique_ptr<TPictureFormat> owned(format);
        EXPECT_EQ(found, c.format != TPictureFormat::kNone) << c.name;
        // A null format is compared as 0, so the rows expecting kNone rely on that constant being
        // 0.
        EXPECT_EQ(format ? format->GetFormat() : 0, c.format) << c.name;
    }
}

TEST_F(Pictures, SecondLoadComesFromTheCache) {
    const std::string path = gif("a.gif");
    TPictureIO a, b;
    ASSERT_TRUE(a.LoadPicture(fn(path), TPictureIO::eLoadCached));
    EXPECT_EQ(a.GetMemoryData(), nullptr);  // pixels freed after upload
    std::remove(path.c_str());              // the second load reads no file
    ASSERT_TRUE(b.LoadPicture(fn(path), TPictureIO::eLoadCached));
    EXPECT_EQ(host.created, 1);
    EXPECT_EQ(a.GetSpriteHandle(), b.GetSpriteHandle());
    EXPECT_EQ(b.GetWidth(), 8);
    // One reference each for a, b and the cache.
    EXPECT_EQ(a.GetSpriteHandle()->GetRefCount(), 3);
}

// The sprite name doubles as the cache key, so it carries all that makes two sprites of one path
// differ: the scale with two decimals and a last digit that is 1 for a picture constructed with
// true.
TEST_F(Pictures, SpriteNamesAndScaledSprites) {
    const std::string path = gif("s.gif", 8, 4);
    TPictureIO pic;
    pic.SetScaleFactor(0.5f);
    ASSERT_TRUE(pic.LoadPicture(fn(path), TPictureIO::eLoadCached));
    EXPECT_EQ(pic.GetSpriteName(), wxString(path + "_0_0.50_0"));
    EXPECT_EQ(host.scaled, 1);
    TPictureIO transparent(TSprite(), true);
    EXPECT_EQ(transparent.GetSpriteName(), wxString("_0_1.00_1"));

    const std::string svg = write("v.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20'/>");
    TPictureIO vector;
    // A vector image is rendered at its final size instead of being scaled afterwards: 40 x 20 at
    // 0.5 arrives at the host as 20 x 10, and scaled keeps the 1 left by the GIF above.
    vector.SetScaleFactor(0.5f);
    ASSERT_TRUE(vector.LoadPicture(fn(svg), TPictureIO::eLoadCached));
    EXPECT_EQ(host.scaled, 1);  // a normal sprite at the scaled size
    EXPECT_EQ(host.sizes.back(), std::make_pair(20, 10));
}

TEST_F(Pictures, FailedLoadWaitsForRetry) {
    const std::string path = dir / "late.gif";
    TPictureIO pic;
    CapturedLog log;
    EXPECT_FALSE(pic.LoadPicture(fn(path), TPictureIO::eLoadCached));
    EXPECT_NE(log.Text().find("Error reading header from image late.gif"), std::string::npos);
    EXPECT_TRUE(pic.HasLoadFailed());
    // The file exists from here on, yet the next load still fails: a failure is remembered until
    // RetryFailedPicturesLoad() is called, so a missing file is not tried again on each request.
    gif("late.gif");
    EXPECT_FALSE(pic.LoadPicture(fn(path), TPictureIO::eLoadCached));
    TPictureIO::RetryFailedPicturesLoad();
    EXPECT_TRUE(pic.LoadPicture(fn(path), TPictureIO::eLoadCached));
}

TEST_F(Pictures, BrokenPicturesBecomeEmpty) {
    std::vector<uint8_t> idx(64, 1);
    std::string good = makeGif(8, 8, idx);
    // The three inputs are a GIF cut off after 20 bytes, a PNG signature followed by junk, and an
    // empty file. The explicit length 15 is the 8 signature bytes plus the 7 of "garbage".
    for (const std::string& bytes : {good.substr(0, 20), std::string("\x89PNG\r\n\x1a\ngarbage", 15), std::string()}) {
        const std::string path = write("broken.gif", bytes);
        TPictureIO pic;
        // The result is deliberately not checked; what counts is that drawing and hit testing
        // still work on a picture without usable pixels.
        pic.LoadPicture(fn(path), TPictureIO::eLoadCached);
        pic.Draw(TMatrix3(), 1, 0xFFFFFF, 1, nullptr);
        EXPECT_FALSE(pic.IsTransparent(wxPoint(0, 0)));
    }
}

TEST_F(Pictures, TransparencyHitTest) {
    // 64 x 8, the right-most column transparent, the rest opaque.
    TPictureMEM bmp;
    bmp.SetImageSize(64, 8);
    ASSERT_TRUE(bmp.InitMemory(true));
    for (int y = 0; y < 8; ++y) {
        unsigned char* p = bmp.GetLine(y);
        // Columns 60 to 63 get alpha 0. CreateTransparencyBitmap() samples only at multiples of 4,
        // so clearing column 63 alone would leave it no transparent sample to find.
        for (int x = 0; x < 64; ++x)
            p = bmp.InsertPixel(p, 1, 2, 3, x >= 60 ? 0 : 255);
    }
    const std::string path = dir / "t.png";
    TPicturePNG png;
    ASSERT_TRUE(png.Write(fn(path), bmp, 64, 8, 4, true));
    TSprite s;
    s.SetPath(TCharHolder(wxString(path)));
    TPictureIO pic(s, true);
    ASSERT_TRUE(pic.LoadPicture(fn(path), TPictureIO::eLoadCached));
    EXPECT_FALSE(pic.IsTransparent(wxPoint(0, 0)));
    EXPECT_TRUE(pic.IsTransparent(wxPoint(63, 0)));
    pic.SetMirrored(true);
    EXPECT_TRUE(pic.IsTransparent(wxPoint(0, 0)));  // samples column 63
    // Points outside the picture count as not transparent. 64 and 8 are the first column and row
    // past the edges, and the large negative value would index far outside any mask.
    for (wxPoint outside : {wxPoint(-1, 0), wxPoint(64, 0), wxPoint(0, 8), wxPoint(0, -100000)})
        EXPECT_FALSE(pic.IsTransparent(outside));
}

TEST_F(Pictures, SaveAsWebPWhateverTheName) {
    TPictureIO pic;
    pic.SetImageSize(4, 4);
    ASSERT_TRUE(pic.InitMemory(true));
    std::fill(pic.GetMemoryData(), pic.GetMemoryData() + pic.GetMemorySize(), 90);
    // The second argument, not the extension, picks the format: true writes WebP even into a .png
    // file, false writes PNG.
    ASSERT_TRUE(pic.SavePicture(fn(dir / "snap.png"), true));
    EXPECT_EQ(readBytes(dir / "snap.png").substr(0, 4), "RIFF");
    ASSERT_TRUE(pic.SavePicture(fn(dir / "snap2.png"), false));
    // Skips the signature's first byte, 0x89, which is not text.
    EXPECT_EQ(readBytes(dir / "snap2.png").substr(1, 3), "PNG");
}

// ---- preloading ----

class Preloading : public Pictures {
protected:
    // Owns the pictures through pointers, so the raw pointers given to tests and the manager stay
    // valid when the vector grows. They are destroyed with the fixture, after TearDown() has ended
    // the manager.
    std::vector<std::unique_ptr<TPictureIO>> pics;
    // Only sets the path and priority; nothing is loaded until the manager or the test asks for
    // it.
    TPictureIO* picture(const std::string& path, int priority = -1) {
        TSprite s;
        s.SetPath(TCharHolder(wxString(path)));
        pics.push_back(std::make_unique<TPictureIO>(s, false));
        pics.back()->SetPreloadPriority(priority);
        return pics.back().get();
    }
    // Creates the sprites of finished pictures until `done` holds.
    template <class Done>
    void pump(Done done) {
        // At most 20000 rounds with a 1 ms sleep each, so a picture that never finishes fails the
        // test instead of hanging it.
        for (int i = 0; i < 20000 && !done(); ++i) {
            for (TPictureIO* p : host.manager->GetPreloadedPictures())
                p->CreateSprite(false);
            wxMilliSleep(1);
        }
        ASSERT_TRUE(done());
    }
};

// 5 is served before 999, and of two equal priorities the one queued first wins. -2 comes before
// 999, but of -1 and -2 the earlier -1 is chosen, so a smaller negative number does not win.
TEST_F(Preloading, PriorityOrder) {
    struct Case {
        std::vector<int> priorities;
        size_t first;
    } cases[] = {{{999, 999, -2}, 2}, {{999, 5, 5}, 1}, {{-1, -2}, 0}, {{3, 9999999}, 0}};
    for (const auto& c : cases) {
        // A fresh manager for each case keeps earlier requests out of the queue.
        // InitPicPreloaders() is not called, so no worker competes with the test for the next
        // picture.
        host.manager = std::make_unique<TPreloadedPicManager>();
        host.manager->Continue();
        std::vector<TPictureIO*> queued;
        for (int p : c.priorities) {
            queued.push_back(picture(dir / "none.gif", p));
            host.manager->PreloadPicture(queued.back());
        }
        EXPECT_EQ(host.manager->GetPictureToPreload(), queued[c.first]);
    }
}

// The wake-ups for the six requests are spent before Continue(), so the workers have to find the
// waiting pictures in the queue itself; relying on one wake-up per request would leave some of
// them unloaded.
TEST_F(Preloading, RequestsWhilePausedAreAllServedAfterContinue) {
    host.manager = std::make_unique<TPreloadedPicManager>();
    host.manager->InitPicPreloaders(2, 100000);
    std::vector<TPictureIO*> all;
    for (int i = 0; i < 6; ++i) {
        all.push_back(picture(gif("p" + std::to_string(i) + ".gif", 40 + i, 30)));
        host.manager->PreloadPicture(all.back());
    }
    wxMilliSleep(20);  // the workers consume their wake-ups while paused
    EXPECT_EQ(host.manager->QueuedCount(), 6u);
    host.manager->Continue();
    pump([&] {
        return std::all_of(all.begin(), all.end(), [](TPictureIO* p) { return p->GetSpriteHandle() != nullptr; });
    });
    // Picture i is 40 + i wide, so 43 shows that picture 3 got the sprite of its own file.
    EXPECT_EQ(all[3]->GetSpriteHandle()->width, 43);
    for (TPictureIO* p : all)
        EXPECT_EQ(p->GetPreloadingStatus(), TPictureIO::eReleased);
}

// Preloader threads load many pictures while the main thread reads what a
// frame reads of them (path, size, sprite name), moves and mirrors them,
// asks for all of them again and needs some of them at once. Under the
// thread sanitizer every field both sides touch is checked.
TEST_F(Preloading, TheMainThreadReadsPicturesWhileThreadsLoadThem) {
    host.manager = std::make_unique<TPreloadedPicManager>();
    host.manager->InitPicPreloaders(3, 1 << 20);
    std::vector<TPictureIO*> all;
    // The sizes tell the pictures apart, so results that got mixed up would show: picture 9 is 29
    // x 12, from 20 + 9 and 10 + 9 % 7.
    for (int i = 0; i < 48; ++i)
        all.push_back(picture(gif("many" + std::to_string(i) + ".gif", 20 + i, 10 + i % 7)));
    host.manager->Continue();
    host.manager->PreloadPictures(all);
    // Asked again while they wait or load: each is loaded once.
    host.manager->PreloadPictures(all);
    size_t needed = 0;
    // Summing what is read gives the reads a use; the total itself is only checked to be above 0.
    long seen = 0;
    auto done = [&] {
        return std::all_of(all.begin(), all.end(), [](TPictureIO* p) { return p->GetSpriteHandle() != nullptr; });
    };
    for (int frame = 0; frame < 20000 && !done(); ++frame) {
        for (TPictureIO* p : all) {
            seen += long(p->GetPath().GetFullPath().length()) + p->GetWidth() + p->GetHeight();
            seen += long(p->GetSpriteName().length());
            p->SetPosition(wxPoint(frame % 7, frame % 5));
            p->SetMirrored(frame % 2 == 0);
        }
        // Every third frame one more picture is demanded at once. It may be waiting, loading or
        // finished by then, and RefreshSprite() has to succeed in each of these states.
        if (frame % 3 == 0 && needed < all.size()) {
            EXPECT_TRUE(all[needed++]->RefreshSprite(false));
        }
        for (TPictureIO* p : host.manager->GetPreloadedPictures())
            p->CreateSprite(false);
        wxMilliSleep(1);
    }
    ASSERT_TRUE(done());
    EXPECT_GT(seen, 0);
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i]->GetSpriteHandle()->width, int(20 + i));
        EXPECT_EQ(all[i]->GetWidth(), int(20 + i));
        EXPECT_EQ(all[i]->GetHeight(), int(10 + i % 7));
        // Done by a preloader, or by the main thread that needed it first.
        const TPictureIO::ePreloadingStatus status = all[i]->GetPreloadingStatus();
        EXPECT_TRUE(status == TPictureIO::eReleased || status == TPictureIO::eNotPreloading) << status;
    }
    EXPECT_EQ(host.manager->QueuedCount(), 0u);
}

TEST_F(Preloading, CachedPictureIsNotQueued) {
    const std::string path = gif("c.gif");
    TPictureIO first;
    ASSERT_TRUE(first.LoadPicture(fn(path), TPictureIO::eLoadCached));
    host.manager = std::make_unique<TPreloadedPicManager>();
    host.manager->InitPicPreloaders(1, 100000);
    TPictureIO* p = picture(path);
    // The sprite is taken from the cache during this call. With the manager paused, a picture that
    // had been queued would still have no sprite below.
    host.manager->PreloadPicture(p);
    EXPECT_EQ(host.manager->QueuedCount(), 0u);
    EXPECT_EQ(p->GetSpriteHandle(), first.GetSpriteHandle());
}

TEST_F(Preloading, NeededPictureIsTakenFromTheQueue) {
    host.manager = std::make_unique<TPreloadedPicManager>();
    host.manager->InitPicPreloaders(1, 100000);  // paused: nothing is taken
    TPictureIO* p = picture(gif("n.gif"));
    host.manager->PreloadPicture(p);
    // Loads on the calling thread and withdraws the waiting request, so a worker cannot load the
    // picture a second time; created stays at 1.
    ASSERT_TRUE(p->RefreshSprite(false));
    EXPECT_EQ(host.manager->QueuedCount(), 0u);
    EXPECT_EQ(host.created, 1);
}

TEST_F(Preloading, AbandonedAndCancelledPictures) {
    host.manager = std::make_unique<TPreloadedPicManager>();
    host.manager->InitPicPreloaders(1, 100000);  // stays paused; the test acts as the worker
    TPictureIO* held = picture(gif("h.gif"));
    TPictureIO* queued = picture(gif("q.gif"));
    host.manager->PreloadPicture(held);
    host.manager->PreloadPicture(queued);
    // Taken the way a worker takes it (the real worker stays paused).
    ASSERT_TRUE(host.manager->TryDequeue(held));
    held->SetPreloadingStatus(TPictureIO::eLoading);
    std::vector<TPictureIO*> animation{held, queued};
    pics[0].release();  // the manager deletes it now
    // Pictures are treated by state. held is already loading, so it is removed from the vector and
    // left to the manager; queued has not been started, so it is withdrawn, marked eReleased and
    // stays in the vector for its owner.
    host.manager->StopPreloading(animation);
    EXPECT_EQ(animation, std::vector<TPictureIO*>{queued});
    EXPECT_EQ(queued->GetPreloadingStatus(), TPictureIO::eReleased);
    // Reports the load as a worker would. An abandoned picture must not show up among the finished
    // ones, and the test does not touch held after this.
    host.manager->PicturePreloaded(held);
    EXPECT_TRUE(host.manager->GetPreloadedPictures().empty());

    // A finished picture that is dropped leaves the done queue.
    TPictureIO* done = picture(gif("d.gif"));
    host.manager->PreloadPicture(done);
    ASSERT_TRUE(host.manager->TryDequeue(done));
    done->SetPreloadingStatus(TPictureIO::eLoading);
    host.manager->PicturePreloaded(done);
    // Dropping a finished picture also takes it off the manager's list, so the main thread is not
    // handed one that nobody wants any more.
    done->RemoveSprite();
    EXPECT_EQ(done->GetPreloadingStatus(), TPictureIO::eNotPreloading);
    EXPECT_TRUE(host.manager->GetPreloadedPictures().empty());
}

}  // namespace
