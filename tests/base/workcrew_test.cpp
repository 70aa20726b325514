#include "base/workcrew.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

// The threads that ran one job, each once.
struct Runs {
    std::mutex lock;
    std::vector<std::thread::id> ids;
    void add() {
        std::lock_guard<std::mutex> guard(lock);
        ids.push_back(std::this_thread::get_id());
    }
};

// Each job given is run once by every thread of the crew and by no other
// thread, those still starting included (the first job comes at once), and
// Wait returns only when all of them are done with it.
TEST(WorkCrew, EveryThreadRunsEachJobOnce) {
    for (unsigned threads : {1u, 3u, 7u}) {
        TWorkCrew crew(threads);
        ASSERT_EQ(crew.Threads(), threads);
        std::set<std::thread::id> crewIds;
        for (int job = 0; job < 3; ++job) {
            Runs runs;
            ASSERT_TRUE(crew.Run([&] { runs.add(); }));
            crew.Wait();
            std::lock_guard<std::mutex> guard(runs.lock);
            ASSERT_EQ(runs.ids.size(), threads) << threads << " threads, job " << job;
            const std::set<std::thread::id> ids(runs.ids.begin(), runs.ids.end());
            EXPECT_EQ(ids.size(), threads);
            EXPECT_EQ(ids.count(std::this_thread::get_id()), 0u);
            if (job == 0)
                crewIds = ids;
            EXPECT_EQ(ids, crewIds);  // the same threads run every job
        }
    }
}

// A job given while the one before still runs waits for it; the crew's end
// waits for the job it runs.
TEST(WorkCrew, AJobAndTheCrewsEndWaitForTheJobBefore) {
    auto crew = std::make_unique<TWorkCrew>(4);
    std::atomic<int> first{0}, second{0}, secondSawFirst{0};
    std::atomic<bool> release{false};
    ASSERT_TRUE(crew->Run([&] {
        while (!release.load())
            std::this_thread::yield();
        ++first;
    }));
    std::thread giver([&] {
        crew->Run([&] {
            secondSawFirst += first.load() == 4;
            ++second;
        });
    });
    release = true;
    giver.join();
    crew.reset();
    EXPECT_EQ(first.load(), 4);
    EXPECT_EQ(second.load(), 4);
    EXPECT_EQ(secondSawFirst.load(), 4);
}

// While they run a job, the threads keep off the core its giver ran on when
// it gave it (the giver goes on with the work the job waits for): each may
// run on the cores the crew's creator might, but that one, and a job given
// from another core moves them off that one instead. Where the creator may
// use one core only, they share it.
TEST(WorkCrew, TheThreadsKeepOffTheCoreOfTheJobsGiver) {
    cpu_set_t creator;
    ASSERT_EQ(sched_getaffinity(0, sizeof creator, &creator), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
        if (CPU_ISSET(c, &creator))
            cores.push_back(c);
    if (cores.size() < 2)
        cores.push_back(cores.front());  // one core: the giver is on it both times
    TWorkCrew crew(3);
    for (int core : cores) {
        SCOPED_TRACE(core);
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the giver runs on core
        std::mutex lock;
        std::vector<cpu_set_t> masks;
        ASSERT_TRUE(crew.Run([&] {
            cpu_set_t mine;
            sched_getaffinity(0, sizeof mine, &mine);
            std::lock_guard<std::mutex> guard(lock);
            masks.push_back(mine);
        }));
        crew.Wait();
        ASSERT_EQ(sched_setaffinity(0, sizeof creator, &creator), 0);
        cpu_set_t expected = creator;
        if (CPU_COUNT(&creator) > 1)
            CPU_CLR(core, &expected);
        ASSERT_EQ(masks.size(), 3u);
        for (const cpu_set_t& m : masks)
            EXPECT_TRUE(CPU_EQUAL(&m, &expected));
    }
}

// Without threads nothing runs and nothing waits; a crew given no job ends.
TEST(WorkCrew, ACrewWithoutThreadsRunsNothing) {
    TWorkCrew none(0);
    EXPECT_EQ(none.Threads(), 0u);
    bool ran = false;
    EXPECT_FALSE(none.Run([&] { ran = true; }));
    none.Wait();
    EXPECT_FALSE(ran);
    { TWorkCrew idle(3); }
}

// A crew kept goes to the next owner that asks for as many threads, with the
// same threads, once; keeping another puts that one in its place; a forked
// child, which has none of the threads, is given none.
TEST(WorkCrew, AKeptCrewGoesToTheNextOwnerOfItsSize) {
    const auto idsOf = [](TWorkCrew& crew) {
        Runs runs;
        EXPECT_TRUE(crew.Run([&] { runs.add(); }));
        crew.Wait();
        std::lock_guard<std::mutex> guard(runs.lock);
        return std::set<std::thread::id>(runs.ids.begin(), runs.ids.end());
    };
    auto first = std::make_unique<TWorkCrew>(3);
    const std::set<std::thread::id> firstIds = idsOf(*first);
    // A job still running is waited for.
    std::atomic<int> ran{0};
    ASSERT_TRUE(first->Run([&] { ++ran; }));
    TWorkCrew* const kept = first.get();
    brnKeepCrew(std::move(first));
    EXPECT_EQ(ran.load(), 3);
    EXPECT_EQ(brnTakeKeptCrew(2), nullptr);
    EXPECT_EQ(brnTakeKeptCrew(4), nullptr);

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(brnTakeKeptCrew(3) == nullptr ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    std::unique_ptr<TWorkCrew> again = brnTakeKeptCrew(3);
    ASSERT_EQ(again.get(), kept);
    EXPECT_EQ(brnTakeKeptCrew(3), nullptr);
    EXPECT_EQ(idsOf(*again), firstIds);

    brnKeepCrew(std::move(again));
    auto second = std::make_unique<TWorkCrew>(3);
    TWorkCrew* const secondKept = second.get();
    brnKeepCrew(std::move(second));  // the first ends
    std::unique_ptr<TWorkCrew> last = brnTakeKeptCrew(3);
    EXPECT_EQ(last.get(), secondKept);
    EXPECT_EQ(brnTakeKeptCrew(3), nullptr);
    // A crew without threads is not kept.
    brnKeepCrew(std::make_unique<TWorkCrew>(0));
    EXPECT_EQ(brnTakeKeptCrew(0), nullptr);
}

// What the end owns goes once it ran, on another thread.
TEST(WorkCrew, EndLaterRunsOnAThreadOfItsOwn) {
    std::atomic<bool> done{false};
    std::thread::id ranOn;
    auto owned = std::make_shared<int>(5);
    std::weak_ptr<int> watch = owned;
    brnEndLater([&, owned = std::move(owned)]() mutable {
        ranOn = std::this_thread::get_id();
        owned.reset();
        done = true;
    });
    while (!done.load())
        std::this_thread::yield();
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_TRUE(watch.expired());
}

// A wait for the ends returns once each of them ran and let go of what it
// owned, however long they take.
TEST(WorkCrew, WaitingForEndsLaterSeesWhatTheyOwnedGone) {
    std::vector<std::weak_ptr<int>> watched;
    std::atomic<int> ran{0};
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate);
    for (int i = 0; i < 4; ++i) {
        auto owned = std::make_shared<int>(i);
        watched.push_back(owned);
        brnEndLater([&, owned = std::move(owned)] {
            std::lock_guard<std::mutex> wait(gate);  // until the test lets them go
            ++ran;
            (void)owned;
        });
    }
    EXPECT_EQ(ran.load(), 0);
    held.unlock();
    brnWaitForEndsLater();
    EXPECT_EQ(ran.load(), 4);
    for (const auto& w : watched)
        EXPECT_TRUE(w.expired());
    brnWaitForEndsLater();  // none pending: at once
}

}  // namespace
