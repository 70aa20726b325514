/*
 * Checks the millisecond tick count, the sleep, the timer and the logging stopwatch. Two fixtures
 * install a tick source that returns a variable, so time moves when a test sets it, and put the
 * previous source back afterwards. The stopwatch fixture also sends the log to a file, which the
 * tests read back as plain messages. The tests without a fixture run on real time and check bounds
 * rather than exact values.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/wxlog.h"

namespace {

// A global, because the installed tick function takes no argument through which a test could hand
// it the time.
std::atomic<int64_t> g_fakeTicks{0};
int64_t clockFakeTicks() { return g_fakeTicks.load(); }

// Installs a settable tick source for one test.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override { m_previous = brnSetTickSource(&clockFakeTicks); }
    void TearDown() override { brnSetTickSource(m_previous); }
    static void setNow(int64_t t) { g_fakeTicks = t; }

private:
    TTickSource m_previous = nullptr;
};

}  // namespace

TEST(LongLong, HandsOutTheWholeValue) {
    // 2^40 + 7 needs more than 32 bits; a cut to 32 bits would leave just 7.
    const int64_t big = (int64_t(1) << 40) + 7;
    EXPECT_EQ(wxLongLong(big).GetValue(), big);
    EXPECT_EQ(wxLongLong(-big).ToLong(), -big);
    EXPECT_EQ(wxLongLong().GetValue(), 0);
    EXPECT_EQ(wxLongLong(1234567890123LL).ToString(), wxString(L"1234567890123"));
    EXPECT_EQ(wxLongLong(-5).ToString(), wxString(L"-5"));
}

TEST(Ticks, RealSourceIsNonNegativeAndNeverGoesBack) {
    int64_t a = wxGetLocalTimeMillis();
    int64_t b = timeGetTime();
    EXPECT_GE(a, 0);
    // Equal is allowed, since both reads can fall within the same millisecond.
    EXPECT_GE(b, a);
}

TEST(Sleep, ZeroAndNegativeReturnAtOnceAndShortSleepLastsAtLeastItsTime) {
    using clock = std::chrono::steady_clock;
    auto t0 = clock::now();
    wxMilliSleep(0);
    wxMilliSleep(-5);
    // A negative time taken as unsigned would sleep for weeks: seconds tell
    // it from a return at once whatever the machine's load.
    EXPECT_LT(clock::now() - t0, std::chrono::milliseconds(5000));

    t0 = clock::now();
    wxMilliSleep(15);
    // There is no upper bound here, because a busy machine may wake the thread late.
    EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(15));
}

TEST_F(FakeClock, TickCountComesFromInstalledSourceBeyond32Bits) {
    // Cut to 32 bits, 2^33 would read as 0.
    setNow(int64_t(1) << 33);
    EXPECT_EQ(wxGetLocalTimeMillis(), int64_t(1) << 33);
    EXPECT_EQ(timeGetTime(), int64_t(1) << 33);
}

TEST_F(FakeClock, TimerMeasuresFromItsStart) {
    const int64_t wrap32 = int64_t(1) << 32;
    struct Case {
        const char* name;
        int64_t start, adjust, now, expected;
    };
    // The expected value is now - start - adjust: 1100 - 1000 - 500 = -400 for the fourth case.
    // The long run is 60 days, 5184000000 ms, which is past 2^32.
    const Case cases[] = {
        {"at once", 1000, 0, 1000, 0},
        {"elapsed", 1000, 0, 1250, 250},
        {"adjusted forward", 1000, 500, 1000, -500},
        {"adjusted then counting up", 1000, 500, 1100, -400},
        {"adjusted back", 1000, -300, 1000, 300},
        // A 32-bit tick count would wrap here and give a negative duration.
        {"across 2^32 ms", wrap32 - 100, 0, wrap32 + 50, 150},
        {"long run", 0, 0, int64_t(60) * 24 * 3600 * 1000, int64_t(60) * 24 * 3600 * 1000},
    };
    for (const Case& c : cases) {
        setNow(c.start);
        TTimer timer;
        timer.AdjustTimer(static_cast<long>(c.adjust));
        setNow(c.now);
        EXPECT_EQ(timer.GetTime(), c.expected) << c.name;
    }
}

TEST_F(FakeClock, SetTimeRestartsTheStopwatch) {
    setNow(10);
    TTimer timer;
    setNow(510);
    EXPECT_EQ(timer.GetTime(), 500);
    // The start moves to 510, so the read at 530 gives 20 and not 520.
    timer.SetTime();
    EXPECT_EQ(timer.GetTime(), 0);
    setNow(530);
    EXPECT_EQ(timer.GetTime(), 20);
}

namespace {

int64_t g_fakeNow = 0;
int64_t fakeTicks() { return g_fakeNow; }

// Routes the log into a file of its own and the tick count to g_fakeNow.
class StopwatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time from sharing one log file.
        m_path = ::testing::TempDir() + "stopwatch_" + std::to_string(getpid()) + ".log";
        ASSERT_TRUE(brnLogOpenFile(wxString(m_path)));
        m_oldTicks = brnSetTickSource(&fakeTicks);
        m_oldLevel = wxLog::loglevel;
        g_fakeNow = 1000;
    }
    void TearDown() override {
        // The log is closed before its file is removed at the end.
        brnLogClose();
        brnSetTickSource(m_oldTicks);
        wxLog::loglevel = m_oldLevel;
        std::remove(m_path.c_str());
    }
    // The messages written so far, without their time prefix.
    std::vector<std::string> messages() const {
        std::ifstream in(m_path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            // The cut is at the first ": " of the line, so a later one within the message
            // survives, as in "load%d%s: 3 ms".
            const size_t at = line.find(": ");
            out.push_back(at == std::string::npos ? line : line.substr(at + 2));
        }
        return out;
    }

    std::string m_path;
    TTickSource m_oldTicks = nullptr;
    int m_oldLevel = 3;
};

}  // namespace

TEST_F(StopwatchTest, StateLogsElapsedAndRestarts) {
    int t = 0;
    EXPECT_EQ(t_init(t), 1000);
    EXPECT_EQ(t, 1000);
    g_fakeNow = 1025;
    wxLog::loglevel = 0;  // logs whatever the global level
    t_state(t, "took %d ms");
    // t_state moves t to the current tick, so the next call measures from 1025 and reports 0 ms.
    EXPECT_EQ(t, 1025);
    g_fakeNow = 1025;
    t_state(t, "again %d ms");  // logs even with nothing elapsed
    EXPECT_EQ(messages(), (std::vector<std::string>{"took 25 ms", "again 0 ms"}));
}

TEST_F(StopwatchTest, TextIsNeverUsedAsAFormat) {
    int t = 0;
    t_init(t);
    g_fakeNow += 7;
    // The formatted text holds a '%': it must reach the log as it is.
    t_state(t, "100%% done %d%%s");
    g_fakeNow += 3;
    // Here the percent signs arrive through the text argument instead of the format. The return
    // value is the elapsed time, 1010 - 1007 = 3.
    EXPECT_EQ(t_state(t, "%s: %d ms", "load%d%s"), 3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"100% done 7%s", "load%d%s: 3 ms"}));
}

TEST_F(StopwatchTest, LongTextIsCutTo63Bytes) {
    int t = 0;
    t_init(t);
    g_fakeNow += 5;
    // The 100 letters alone overrun the limit, so the number after them does not reach the log.
    const std::string longFmt = std::string(100, 'x') + " %d";
    t_state(t, longFmt.c_str());
    // With a text argument, zero elapsed time writes nothing, whereas the form without one logs "0
    // ms" as well.
    EXPECT_EQ(t_state(t, "%s %d", std::string(100, 'y').c_str()), 0);  // nothing elapsed: no line
    g_fakeNow += 2;
    EXPECT_EQ(t_state(t, "%s %d", std::string(100, 'y').c_str()), 2);
    EXPECT_EQ(messages(), (std::vector<std::string>{std::string(63, 'x'), std::string(63, 'y')}));
    EXPECT_EQ(t, static_cast<int>(g_fakeNow));
}
