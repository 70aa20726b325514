#pragma once
// Helpers of the particle and tile-map tests: a clock the tests move, PNG
// pictures written to scratch folders, and a drawing front end on the
// recording backend.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphics.h"
#include "graphics/pictures/pictureMEM.h"
#include "graphics/pictures/picturePNG.h"
#include "media/particleSystem.h"
#include "testutil/pngpixel.h"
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

using brntest::WritePng;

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
