#include "base/workcrew.h"

#include <sched.h>
#include <unistd.h>

namespace {

// The count of ends still running, never destroyed: a detached end may still
// be finishing while the process exits and runs its static destructors.
struct TEndsPending {
    std::mutex lock;
    std::condition_variable done;
    unsigned long pending = 0;
};

TEndsPending& endsPending() {
    static TEndsPending* const ends = new TEndsPending;
    return *ends;
}

// The crew kept for the next owner, never destroyed at exit: its threads may
// still be waiting for a job then.
struct TKeptCrew {
    std::mutex lock;
    std::unique_ptr<TWorkCrew> crew;
};

TKeptCrew& keptCrew() {
    static TKeptCrew* const kept = new TKeptCrew;
    return *kept;
}

}  // namespace

void brnKeepCrew(std::unique_ptr<TWorkCrew> crew) {
    if (!crew)
        return;
    crew->Wait();
    if (crew->Threads() == 0)
        return;
    TKeptCrew& kept = keptCrew();
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        std::swap(kept.crew, crew);
    }
    // The one kept before, if any, ends here, outside the lock. In a forked
    // child its threads do not exist: it is let go without waiting for them.
    if (crew && crew->Process() != getpid())
        (void)crew.release();
}

std::unique_ptr<TWorkCrew> brnTakeKeptCrew(unsigned threads) {
    TKeptCrew& kept = keptCrew();
    std::unique_ptr<TWorkCrew> crew;
    {
        std::lock_guard<std::mutex> guard(kept.lock);
        if (!kept.crew)
            return nullptr;
        if (kept.crew->Process() != getpid()) {
            (void)kept.crew.release();  // see brnKeepCrew
            return nullptr;
        }
        if (kept.crew->Asked() != threads || kept.crew->Threads() != threads)
            return nullptr;
        crew = std::move(kept.crew);
    }
    return crew;
}

void brnEndLaterBegun() {
    TEndsPending& ends = endsPending();
    std::lock_guard<std::mutex> guard(ends.lock);
    ++ends.pending;
}

void brnEndLaterDone() {
    TEndsPending& ends = endsPending();
    std::lock_guard<std::mutex> guard(ends.lock);
    if (--ends.pending == 0)
        ends.done.notify_all();
}

void brnWaitForEndsLater() {
    TEndsPending& ends = endsPending();
    std::unique_lock<std::mutex> lock(ends.lock);
    ends.done.wait(lock, [&ends] { return ends.pending == 0; });
}

TWorkCrew::TWorkCrew(unsigned threads) : m_expected(threads), m_process(getpid()), m_threads(threads) {
    if (threads == 0)
        return;
    m_allowedKnown = sched_getaffinity(0, sizeof m_allowed, &m_allowed) == 0;
    try {
        m_threads[0] = std::thread([this] { run(0); });
    } catch (...) {
        // No thread to be had: the work is done where it is given.
        m_expected = 0;
    }
}

TWorkCrew::~TWorkCrew() {
    Wait();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_end = true;
    }
    m_wake.notify_all();
    if (!m_threads.empty() && m_threads[0].joinable())
        m_threads[0].join();
}

unsigned TWorkCrew::Threads() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_expected;
}

void TWorkCrew::keepOff(int core) const {
    // On a busy machine the system may well put a woken thread on the core
    // of the thread that woke it, and the two then share it: the work every
    // job waits for (an inflate, a pass over a body) would go at half speed.
    if (!m_allowedKnown || core < 0 || core >= CPU_SETSIZE)
        return;
    cpu_set_t allowed = m_allowed;
    CPU_CLR(core, &allowed);
    sched_setaffinity(0, sizeof allowed, CPU_COUNT(&allowed) > 0 ? &allowed : &m_allowed);
}

bool TWorkCrew::Run(std::function<void()> job) {
    std::unique_lock<std::mutex> guard(m_lock);
    m_done.wait(guard, [&] { return doneLocked(); });
    if (m_expected == 0)
        return false;
    m_job = std::move(job);
    m_giversCore = sched_getcpu();
    m_finished = 0;
    ++m_generation;
    guard.unlock();
    m_wake.notify_all();
    return true;
}

void TWorkCrew::Wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_done.wait(guard, [&] { return doneLocked(); });
}

void TWorkCrew::run(unsigned k) {
    const unsigned wanted = static_cast<unsigned>(m_threads.size());
    if (k + 1 < wanted) {
        try {
            m_threads[k + 1] = std::thread([this, k] { run(k + 1); });
        } catch (...) {
            // Fewer threads run the jobs: those after this one never start.
            std::lock_guard<std::mutex> guard(m_lock);
            m_expected -= wanted - (k + 1);
            m_done.notify_all();
        }
    }
    std::unique_lock<std::mutex> guard(m_lock);
    uint64_t seen = 0;
    int keptOff = -1;
    for (;;) {
        m_wake.wait(guard, [&] { return m_end || m_generation != seen; });
        if (m_generation == seen)
            break;  // the crew ends (it waited for the last job first)
        seen = m_generation;
        const int core = m_giversCore;
        guard.unlock();
        if (core != keptOff) {
            keepOff(core);
            keptOff = core;
        }
        m_job();
        guard.lock();
        ++m_finished;
        m_done.notify_all();
    }
    guard.unlock();
    if (k + 1 < wanted && m_threads[k + 1].joinable())
        m_threads[k + 1].join();
}
