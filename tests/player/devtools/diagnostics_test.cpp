// Memory parts, the frame ring and the diagram of the diagnostics.
#include <gtest/gtest.h>

#include <algorithm>

#include "player/devtools/console_fixture.h"
#include "player/devtools/diagnostics.h"
#include "testutil/fakeclock.h"
#include "platform/os/osmemory.h"

using namespace consoletest;

namespace {

// Stands for the process's resident size in bytes. Tests change it to play growth and shrinking.
uint64_t g_resident = 0;
uint64_t fakeResident() { return g_resident; }

class DiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The diagnostics ask for the resident size through this pointer, so the results don't
        // depend on the real process. TearDown puts the real function back for later tests.
        TDiagnostic::residentSize = fakeResident;
        TDiagnostic::m_memfixed.clear();
        TDiagnostic::sect.clear();
        TDiagnostic::begin_s = 0;
        FramePosition = 0;
        // The ring is static and keeps its values between tests, so each slot is cleared one
        // statistic at a time.
        for (auto& slot : TDiagnostic::frames)
            for (auto& stat : slot)
                stat = 0;
        // 100 MiB, or 104857600 bytes, a round base for the shares in the diagram.
        g_resident = 100u << 20;
    }
    void TearDown() override {
        TDiagnostic::residentSize = &ProcessResidentBytes;
        TDiagnostic::m_memfixed.clear();
        TDiagnostic::sect.clear();
        FramePosition = 0;
    }
    static std::vector<std::string> Parts() {
        std::vector<std::string> out;
        for (const auto& p : TDiagnostic::m_memfixed)
            out.push_back(u8(p.second) + "=" + std::to_string(p.first));
        return out;
    }
};

TEST_F(DiagnosticsTest, RegionsBelowOneMiBLeaveNoPartButOpenTheirAfterRegion) {
    TDiagnostic::BeginFixedRegion(L"GL Window");
    // One byte less than 1 MiB (1048576), the largest growth that still leaves no part.
    g_resident += 1048575;
    TDiagnostic::EndFixedRegion();
    EXPECT_TRUE(Parts().empty());
    EXPECT_EQ(u8(TDiagnostic::sect), "After GL Window");
    // This growth lies between two regions. It is booked to "After GL Window" when the next region
    // begins: 2 x 1048576 = 2097152.
    g_resident += 2u << 20;
    TDiagnostic::BeginFixedRegion(L"Struktur");
    g_resident += 1048576;
    TDiagnostic::EndFixedRegion();
    EXPECT_EQ(Parts(), std::vector<std::string>({"After GL Window=2097152", "Struktur=1048576"}));
    // Shrinking between regions is recorded with its sign: 3 MiB less gives -3145728.
    g_resident -= 3u << 20;
    TDiagnostic::BeginFixedRegion(L"X");
    EXPECT_EQ(Parts().back(), "After Struktur=-3145728");
}

TEST_F(DiagnosticsTest, PartsAddedByName) {
    // AddFixedMemory makes a new part each time, even for a name in use. AddToPart raises the
    // first match, 10 + 5 = 15, and creates the part if there is none. RemoveFromPart creates
    // nothing, so "C" doesn't appear.
    TDiagnostic::AddFixedMemory(10, L"A");
    TDiagnostic::AddFixedMemory(20, L"A");
    TDiagnostic::AddToPart(L"A", 5);
    TDiagnostic::AddToPart(L"B", 7);
    TDiagnostic::RemoveFromPart(L"B", 2);
    TDiagnostic::RemoveFromPart(L"C", 2);
    EXPECT_EQ(Parts(), std::vector<std::string>({"A=15", "A=20", "B=5"}));
    TDiagnostic::BeginFixedRegion(L"B");
    g_resident += 100;
    // This way of ending adds to the existing part, 5 + 100 = 105, without the 1 MiB threshold,
    // and opens no "After" region.
    TDiagnostic::EndAddFixedRegion();
    EXPECT_EQ(Parts().back(), "B=105");
    EXPECT_TRUE(TDiagnostic::sect.empty());
    EXPECT_EQ(TDiagnostic::begin_s, 0);
}

TEST_F(DiagnosticsTest, TheRingKeepsTheLast300FramesWhenItWraps) {
    // Statistic 3 is the frame time and the one that moves the ring on, so 1199 calls fill slots 0
    // to 1198.
    for (int i = 0; i < 1199; ++i)
        TDiagnostic::FrameStat(3, static_cast<unsigned long>(i));
    EXPECT_EQ(FramePosition, 1199);
    // Goes into the running slot 1199 without moving on. After the wrap it has to be found in slot
    // 299, beside the frame time it belongs to.
    TDiagnostic::FrameStat(2, 77);
    // The 1200th frame time triggers the wrap: values 900 to 1199 move to slots 0 to 299, and
    // writing goes on at slot 300, which is cleared.
    TDiagnostic::FrameStat(3, 1199);
    EXPECT_EQ(FramePosition, 300);
    EXPECT_EQ(TDiagnostic::frames[0][3], 900u);
    EXPECT_EQ(TDiagnostic::frames[299][3], 1199u);
    EXPECT_EQ(TDiagnostic::frames[299][2], 77u);
    EXPECT_EQ(TDiagnostic::frames[300][3], 0u);
    TDiagnostic::FrameStat(1, 5);  // not the frame time: the ring stays
    EXPECT_EQ(FramePosition, 300);
    TDiagnostic::FrameStat(7, 5);  // no such statistic
    EXPECT_EQ(FramePosition, 300);
}

TEST_F(DiagnosticsTest, FrameTimesAveragedOverMoreThan500Milliseconds) {
    brntest::FakeClock clock;
    // The first Update takes in whatever time passed before the test, so the counters are zeroed
    // after it and not before.
    TDiagnostic::Update();
    fps = 0;
    TDiagnostic::time_elapsed = TDiagnostic::c_frames = 0;
    clock.Advance(300);
    TDiagnostic::Update();
    EXPECT_EQ(lastFrameTime, 300);
    EXPECT_EQ(fps, 0.0f);
    clock.Advance(201);
    TDiagnostic::Update();
    // At 300 ms the limit isn't reached. At 501 ms it is, and 501 ms over 2 frames gives 250.5:
    // the variable holds milliseconds per frame.
    EXPECT_FLOAT_EQ(fps, 250.5f);
    EXPECT_EQ(TDiagnostic::c_frames, 0);
}

TEST_F(DiagnosticsTest, TheDiagramHeaderPartsAndFrameGraph) {
    CanvasScope scope;
    TDiagnostic::AddFixedMemory(50 << 20, L"Big");
    TDiagnostic::AddFixedMemory(-5, L"Negative");
    // With "Big" and "Negative" this makes 16 parts, enough for the colours to start over.
    for (int i = 0; i < 14; ++i)
        TDiagnostic::AddFixedMemory(1 << 20, L"P");
    TDiagnostic::FrameStat(3, 10);
    TDiagnostic::FrameStat(3, 30);
    // The third time lands in the last slot and so isn't drawn.
    TDiagnostic::FrameStat(3, 500);
    TDiagnostic::DrawDiagram();
    const auto& calls = scope.canvas.calls;
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "box 0,0 300x30 343434 1.00");
    EXPECT_EQ(calls[1].rfind("text 5,0 1.00 ", 0), 0u);
    EXPECT_NE(calls[1].find("M 100M"), std::string::npos) << calls[1];
    // Big is half of the 100 MiB: 250 pixels of the bar.
    EXPECT_FALSE(scope.canvas.With("box 10,40 30x250 ff0000 0.80").empty());
    EXPECT_EQ(TDiagnostic::m_memfixed[1].first, 1);  // stored back as one byte
    EXPECT_EQ(TDiagnostic::m_memfixed.size(), 16u);  // the temporary parts are gone again
    // The 13th part takes the first colour again.
    int firstColour = 0;
    // The swatches beside the part names are counted. Parts 1 and 13 share the colour ff0000, as
    // it repeats after 12 parts.
    for (const std::string& swatch : scope.canvas.With("box 45,"))
        firstColour += swatch.find("15x20 ff0000") != std::string::npos ? 1 : 0;
    EXPECT_EQ(firstColour, 2);
    // Two frames are drawn (the last slot is the running frame).
    const auto begin = std::find(calls.begin(), calls.end(), "begin");
    const auto finish = std::find(calls.begin(), calls.end(), "finish");
    ASSERT_TRUE(begin != calls.end() && finish != calls.end());
    // Each of the two frames gives three calls, which is why the second frame starts at begin + 4.
    EXPECT_EQ(finish - begin - 1, 6);
    // One pixel stands for one millisecond, upwards from 960: 10 ms reach 950 and 30 ms reach 930.
    // Each frame is one pixel further right.
    EXPECT_EQ(*(begin + 1), "line 10,950 10,960 00ff00 1.00");
    EXPECT_EQ(*(begin + 4), "line 11,930 11,960 00ffff 1.00");
}

TEST_F(DiagnosticsTest, NoPartsBarWhileTheResidentSizeIsUnknown) {
    CanvasScope scope;
    // With a size of 0 there is no whole to take shares of, so the grey bar is drawn and the part
    // is left out.
    g_resident = 0;
    TDiagnostic::AddFixedMemory(5 << 20, L"A");
    TDiagnostic::DrawDiagram();
    EXPECT_TRUE(scope.canvas.With("box 45,").empty());
    EXPECT_FALSE(scope.canvas.With("box 10,40 30x500 cccccc 0.50").empty());
}

TEST(Diagnostics, CPUUsageIsZero) { EXPECT_EQ(getCPUUsage(), 0.0f); }

}  // namespace
