#pragma once
// Helpers of the particle and tile-map tests: a clock the tests move, PNG
// pictures written to scratch folders, and a drawing front end on the
// recording backend.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePNG.h"
#include "media/particleSystem.h"
#include "testutil/recordingbackend.h"

namespace mediatest {

// The particle clock while a test runs.
inline uint64_t g_now = 1000000;
inline uint64_t TestClock() { return g_now; }

class ClockScope {
public:
    ClockScope() : m_old(SetParticleClock(TestClock)) { g_now = 1000000; }
    ~ClockScope() { SetParticleClock(m_old); }

private:
    TParticleClock m_old;
};

// Writes a w x h PNG of one RGBA colour (or of the given pixels); false on failure.
inline bool WritePng(const std::string& path, int w, int h, const unsigned char rgba[4],
                     const std::vector<unsigned char>* pixels = nullptr) {
    auto* data = new unsigned char[size_t(w) * h * 4];
    for (size_t i = 0; i < size_t(w) * h; ++i)
        std::memcpy(data + i * 4, pixels ? &(*pixels)[i * 4] : rgba, 4);
    TPictureMEM bitmap;
    bitmap.SetMemoryData(data, w, h, true, true, false);
    TPicturePNG png;
    const bool ok = png.Write(wxFileName(wxString(path)), bitmap, w, h, 4, true);
    png.CleanUp();
    return ok;
}

// A front end initialised on a recording backend (render 320 x 240).
class RecordingFront : public ::testing::Test {
protected:
    void SetUp() override {
        g_subSys = &backend;
        front = std::make_unique<TGraphicsInterface>(false, 1);
        graphics = front.get();
        wxSize render(320, 240);
        wxRect viewport;
        ASSERT_TRUE(front->Init(wxSize(320, 240), render, viewport));
        backend.calls.clear();
        backend.drawCalls = 0;
    }
    void TearDown() override {
        ReleaseParticleDrawResources();
        front.reset();
        graphics = nullptr;
        g_subSys = nullptr;
    }
    static TMatrix3 Identity() {
        TMatrix3 m;
        m.Identity();
        return m;
    }

    brntest::RecordingBackend backend;
    std::unique_ptr<TGraphicsInterface> front;
};

}  // namespace mediatest
