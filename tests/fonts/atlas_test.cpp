// The glyph atlas's texture when the loading-screen thread draws as well:
// the texture is made once, whichever thread asks first.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "fonts/font.h"
#include "graphics/texture.h"
#include "testutil/recordingbackend.h"

namespace {

size_t made(const brntest::RecordingBackend& b) {
    return size_t(std::count_if(b.calls.begin(), b.calls.end(),
                                [](const std::string& c) { return c.rfind("CreateTexture", 0) == 0; }));
}

}  // namespace

TEST(GlyphAtlas, ATextureAskedForWhileTheLoadingScreenDrawsIsMadeOnce) {
    brntest::RecordingBackend backend;
    g_subSys = &backend;
    {
        TSpritePartTexture atlas;
        atlas.Create(64, 64);
        std::atomic<bool> held{false}, asking{false};
        // A loading-screen frame: the lock is held while it draws with the
        // same atlas.
        std::thread loading([&] {
            wxCriticalSectionLocker lock(g_loadingScreenLock);
            held = true;
            while (!asking)
                std::this_thread::yield();
            // Gives the main thread time to reach the lock; what is checked
            // below holds whatever the timing.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            atlas.Set();
        });
        while (!held)
            std::this_thread::yield();
        asking = true;
        atlas.Set();
        loading.join();
        EXPECT_EQ(made(backend), 1u);
        EXPECT_EQ(backend.liveTextures, 1);
    }
    EXPECT_EQ(backend.liveTextures, 0);
    g_subSys = nullptr;
}
