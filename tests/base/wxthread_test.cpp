/*
 * Checks the rules of wxCriticalSection, wxSemaphore and wxThread. Whether a section is held is
 * asked from a second thread through onOtherThread, because the holder can always enter again and
 * would learn nothing. The thread tests drive Run, Entry and Wait through two small wxThread
 * classes whose semaphores fix the moment at which Entry reports or goes on, so no test depends on
 * sleeping.
 */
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
    // The async policy forces a real thread. A deferred call would run on the caller's thread,
    // where a re-entrant lock succeeds for its holder.
    auto fut = std::async(std::launch::async, f);
    EXPECT_EQ(fut.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    return fut.get();
}

}  // namespace

TEST(CriticalSection, ReentrantForHolderAndFreeOnlyAfterEveryLeave) {
    wxCriticalSection cs;
    cs.Enter();
    cs.Enter();  // must not block
    // Two Enter calls need two Leave calls: the depth goes 2, 1, 0, and other threads get in at 0.
    EXPECT_FALSE(onOtherThread([&] { return cs.TryLock(); }));
    cs.Leave();
    EXPECT_FALSE(onOtherThread([&] { return cs.TryLock(); })) << "one Leave left it free";
    cs.Leave();
    EXPECT_TRUE(onOtherThread([&] {
        // The thread that took the section must also leave it, before it ends.
        bool got = cs.TryLock();
        if (got)
            cs.Leave();
        return got;
    }));
}

TEST(CriticalSection, TryLockByHolderSucceedsAndNeedsItsOwnLeave) {
    wxCriticalSection cs;
    cs.Enter();
    // For the holder TryLock adds a level just as Enter does, so the depth is now 2.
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
                // The nested locker checks re-entry while other threads compete.
                wxCriticalSectionLocker inner(cs);
                // Reading and writing in two steps makes a lost update likely if the section lets
                // two threads in; 4 threads of 20000 rounds must give 80000.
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
    // It does not matter whether a post comes before or after its waiter; a lost one would leave a
    // join below hanging.
    for (int i = 0; i < 3; ++i)
        sem.Post();
    for (auto& w : waiters)
        w.join();
    EXPECT_EQ(woken.load(), 3);
}

namespace {
// Posts done as the last act of Entry, so a test can learn that Entry ran without calling Wait.
class SignallingThread : public wxThread {
public:
    void Entry() override {
        ran.fetch_add(1);
        done.Post();
    }
    std::atomic<int> ran{0};
    wxSemaphore done;
};

// Holds Entry at the gate until the test posts, which keeps the thread running for as long as a
// test needs.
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
    // No race here: Entry cannot pass the gate before the post below.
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
    // Cleared so that the last check speaks for the second run. The first run used up its post, so
    // the gate is closed again.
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

TEST(BaseLayer, InitializeAndUninitialize) {
    EXPECT_TRUE(wxInitialize());
    wxUninitialize();
}
