// Threads started ahead of the work they will share. Starting a thread
// costs a fresh process a tenth of a millisecond or more, and more while
// other threads fault in fresh memory: a load that starts its threads while
// its body is still being inflated finds them waiting when the reading
// begins. The threads start one another (the creator pays for one start),
// wait for a job, run each job given once each, and end with the crew. While
// they run a job they keep off the core its giver ran on when it gave it
// (where other cores are allowed): the giver goes on with the work the job
// waits for.
#pragma once

#include <sched.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class TWorkCrew {
public:
    // Starts the threads (fewer when the system gives fewer; none for 0).
    explicit TWorkCrew(unsigned threads);
    // Waits for the job being run, then ends the threads and waits for them.
    ~TWorkCrew();
    TWorkCrew(const TWorkCrew&) = delete;
    TWorkCrew& operator=(const TWorkCrew&) = delete;

    // Threads that run a job: those asked for, less those the system
    // refused so far.
    unsigned Threads() const;
    // Every thread runs job once, a thread still starting once it started;
    // the job before is waited for first. False (the job is not run) when
    // the crew has no thread.
    bool Run(std::function<void()> job);
    // Waits until every thread returned from the last job given.
    void Wait();
    // The threads asked for when the crew was made.
    unsigned Asked() const { return static_cast<unsigned>(m_threads.size()); }
    // The process that made the threads: a forked child has none of them.
    pid_t Process() const { return m_process; }

private:
    // Thread k: starts thread k + 1, then runs the jobs as they come.
    void run(unsigned k);
    // The calling thread may run on the cores the creator might, but core.
    void keepOff(int core) const;
    bool doneLocked() const { return m_generation == 0 || m_finished >= m_expected; }

    mutable std::mutex m_lock;
    std::condition_variable m_wake;  // a job came, or the crew ends
    std::condition_variable m_done;  // a thread finished a job, or one fewer will run it
    std::function<void()> m_job;
    uint64_t m_generation = 0;  // jobs given
    unsigned m_expected = 0;    // threads that run each job
    unsigned m_finished = 0;    // of those, the ones done with the last job
    bool m_end = false;
    int m_giversCore = -1;  // of the last job given; -1: not known
    cpu_set_t m_allowed;    // the creator's cores, when known
    bool m_allowedKnown = false;
    pid_t m_process;

    // Thread k + 1 belongs to thread k (the first to the crew's creator).
    std::vector<std::thread> m_threads;
};

// A crew its owner is done with, kept (idle) for the next owner that asks for
// as many threads: a repeated large load then starts no thread. One crew is
// kept at a time; keeping another ends the one kept before. The kept crew's
// threads wait for a job until the process ends.
void brnKeepCrew(std::unique_ptr<TWorkCrew> crew);
// The crew kept, when it was made in this process with threads asked for;
// null otherwise.
std::unique_ptr<TWorkCrew> brnTakeKeptCrew(unsigned threads);

// Ends given to brnEndLater that have not yet run and let go of what they
// own: one more before a thread is asked for, one fewer after.
void brnEndLaterBegun();
void brnEndLaterDone();

// Runs end on a thread of its own, so that giving back what the caller no
// longer needs (unmapping large blocks, waiting for threads to end) does not
// hold it up; when no thread can be had, what end owns goes at once with it.
template <class F>
void brnEndLater(F&& end) {
    brnEndLaterBegun();
    try {
        std::thread([end = std::forward<F>(end)]() mutable {
            {
                auto owned = std::move(end);
                owned();
            }
            brnEndLaterDone();
        }).detach();
    } catch (...) {
        // The refused thread's copy of end went, and what it owned with it.
        brnEndLaterDone();
    }
}

// Waits until every end given to brnEndLater so far has run and what it
// owned is gone: a check of all memory in use (a leak check between two
// loads) sees none of it.
void brnWaitForEndsLater();
