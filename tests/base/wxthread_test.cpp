#include "base/wxthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

namespace {

// Runs f on another thread and returns its result; the wait is bounded so a
// lock that blocks instead of failing fails the test instead of hanging it.
template <typename F>
auto onOtherThread(F f) {
    auto fut = std::async(std::launch::async, f);
    EXPECT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return fut.get();
}

std::atomic<int64_t> g_fakeTicks{0};
int64_t threadFakeTicks() { return g_fakeTicks.load(); }

// Installs a settable tick source for one test.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override { m_previous = brnSetTickSource(&threadFakeTicks); }
    void TearDown() override { brnSetTickSource(m_previous); }
    static void setNow(int64_t t) { g_fakeTicks = t; }

private:
    TTickSource m_previous = nullptr;
};

}  // namespace

TEST(CriticalSection, ReentrantForHolderAndFreeOnlyAfterEveryLeave) {
    wxCriticalSection cs;
    cs.Enter();
    cs.Enter();  // must not block
    EXPECT_FALSE(onOtherThread([&] { return cs.TryLock(); }));
    cs.Leave();
    EXPECT_FALSE(onOtherThread([&] { return cs.TryLock(); })) << "one Leave left it free";
    cs.Leave();
    EXPECT_TRUE(onOtherThread([&] {
        bool got = cs.TryLock();
        if (got)
            cs.Leave();
        return got;
    }));
}

TEST(CriticalSection, TryLockByHolderSucceedsAndNeedsItsOwnLeave) {
    wxCriticalSection cs;
    cs.Enter();
    ASSERT_TRUE(cs.TryLock());
    cs.Leave();
    EXPECT_FALSE(onOtherThread([&] { return cs.TryLock(); }));
    cs.Leave();
    EXPECT_TRUE(onOtherThread([&] {
        bool got = cs.TryLock();
        if (got)
            cs.Leave();
        return got;
    }));
}

TEST(CriticalSection, LockerHoldsForItsScope) {
    wxCriticalSection cs;
    {
        wxCriticalSectionLocker lock(cs);
        EXPECT_FALSE(onOtherThread([&] { return cs.TryLock(); }));
    }
    EXPECT_TRUE(onOtherThread([&] {
        bool got = cs.TryLock();
        if (got)
            cs.Leave();
        return got;
    }));
}

TEST(CriticalSection, ExcludesOtherThreads) {
    wxCriticalSection cs;
    long counter = 0;  // deliberately not atomic: the section must protect it
    const int threads = 4, rounds = 20000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < rounds; ++i) {
                wxCriticalSectionLocker outer(cs);
                wxCriticalSectionLocker inner(cs);
                long v = counter;
                counter = v + 1;
            }
        });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ(counter, long(threads) * rounds);
}

TEST(Semaphore, CountsPostsAndWakesWaiters) {
    wxSemaphore sem;
    sem.Post();
    sem.Post();
    sem.Wait();
    sem.Wait();  // both posts are counted, neither wait blocks

    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            sem.Wait();
            ++woken;
        });
    for (int i = 0; i < 3; ++i)
        sem.Post();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(woken.load(), 3);
}

namespace {
class SignallingThread : public wxThread {
public:
    void Entry() override {
        ran.fetch_add(1);
        done.Post();
    }
    std::atomic<int> ran{0};
    wxSemaphore done;
};

class GatedThread : public wxThread {
public:
    void Entry() override {
        gate.Wait();
        finished = true;
    }
    wxSemaphore gate;
    std::atomic<bool> finished{false};
};
}  // namespace

TEST(Thread, RunExecutesEntryOnceAndWaitJoins) {
    SignallingThread t;
    t.Create();
    ASSERT_TRUE(t.Run());
    t.done.Wait();
    t.Wait();  // Entry has returned already: returns at once
    EXPECT_EQ(t.ran.load(), 1);
    t.Wait();  // nothing left to wait for
}

TEST(Thread, WaitBlocksUntilEntryReturns) {
    GatedThread t;
    ASSERT_TRUE(t.Run());
    EXPECT_FALSE(t.finished.load());
    t.gate.Post();
    t.Wait();
    EXPECT_TRUE(t.finished.load());
}

TEST(Thread, SecondRunWithoutWaitIsRefusedAndRunAfterWaitStartsAgain) {
    GatedThread t;
    ASSERT_TRUE(t.Run());
    EXPECT_FALSE(t.Run());
    t.gate.Post();
    t.Wait();
    t.finished = false;
    ASSERT_TRUE(t.Run());
    t.gate.Post();
    t.Wait();
    EXPECT_TRUE(t.finished.load());
}

TEST(Thread, WaitWithoutRunReturns) {
    GatedThread t;
    t.Wait();
    EXPECT_FALSE(t.finished.load());
}

TEST(Thread, CpuCountIsPositive) { EXPECT_GE(wxThread::GetCPUCount(), 1); }

TEST(LongLong, HandsOutTheWholeValue) {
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
    EXPECT_GE(clock::now() - t0, std::chrono::milliseconds(15));
}

TEST_F(FakeClock, TickCountComesFromInstalledSourceBeyond32Bits) {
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
    timer.SetTime();
    EXPECT_EQ(timer.GetTime(), 0);
    setNow(530);
    EXPECT_EQ(timer.GetTime(), 20);
}

TEST(BaseLayer, InitializeAndUninitialize) {
    EXPECT_TRUE(wxInitialize());
    wxUninitialize();
}
