// Makes the pages of memory about to be used, on threads of its own, while
// the thread that will use them does other work. A fresh process pays for
// each page the first time it is written (the system finds and clears it),
// and a large load writes many megabytes of fresh memory in a row: the
// inflated body first, then its objects. The warmer writes each page once
// with an atomic "or 0", which makes the page without changing a byte, so the
// memory may be in use (the body being inflated, slabs being filled) while it
// is warmed. Ranges are warmed in the order they are added, in pieces that
// each lie in one 2 MiB span (pages of one span share one page-table lock,
// which the threads would otherwise fight over). Pages made already (a
// repeated load reuses the memory of the last) are left alone: touching them
// would only pull their lines to the warmer's core, which the thread filling
// them then takes back. The threads start once the ranges hold a piece's
// worth of pages to make: fewer are made where they are used.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

#include "base/workcrew.h"

// Gives the whole pages inside [begin, begin + bytes) back to the system:
// memory read once and not again (they read as zeros until written).
void brnReleasePages(void* begin, size_t bytes);

class TPageWarmer {
public:
    // The pieces the threads take: one span of the page tables.
    static constexpr size_t kPieceBytes = size_t{2} << 20;

    // Up to threads threads, started once there are pages enough to make
    // (fewer when the system gives fewer; none for 0).
    explicit TPageWarmer(unsigned threads);
    // Stops and waits for the threads to end.
    ~TPageWarmer();
    TPageWarmer(const TPageWarmer&) = delete;
    TPageWarmer& operator=(const TPageWarmer&) = delete;

    // The pages of [begin, begin + bytes) not made yet, after the ranges
    // added before. The range must stay mapped until the warmer is stopped.
    // Called by the warmer's owner only, as Stop is.
    void Add(void* begin, size_t bytes);
    // Ends the warming and waits until no thread writes a page (the rest
    // stay as they are); the ranges added may then go. Ending the threads
    // is left to the destructor: a stop does not wait for a thread to wake.
    void Stop();
    // Waits until every range added was warmed (or the warmer stopped, or
    // started no thread); for checks.
    void Wait();

    // Pages of the ranges added that are made: written so far, or found
    // made when added. For checks.
    size_t PagesWarmed() const;
    // Whether threads were started, for checks.
    bool Started() const;

private:
    // Writes each page of [begin, begin + bytes) once without changing it.
    static void WarmRange(unsigned char* begin, size_t bytes);
    struct TRange {
        unsigned char* begin;
        size_t bytes;
    };
    // A thread's work: pieces as they come, until stopped.
    void warm();
    // Under the lock: the next piece to warm, false when none is left.
    bool nextPiece(unsigned char*& begin, size_t& bytes);

    mutable std::mutex m_lock;
    std::condition_variable m_work;  // a range came, or the warmer stops
    std::condition_variable m_idle;  // a piece was done
    std::vector<TRange> m_ranges;
    size_t m_range = 0;             // the range pieces are taken from
    unsigned char* m_at = nullptr;  // where its next piece begins
    size_t m_busy = 0;              // pieces being warmed
    size_t m_pages = 0;
    size_t m_unmade = 0;  // pages of the ranges added that were not made
    bool m_stop = false;
    std::atomic<bool> m_stopping{false};  // m_stop, read without the lock
    unsigned m_threads;
    // Its threads start one another (the creator pays for one start); made
    // by the first Add with pages to make.
    std::unique_ptr<TWorkCrew> m_crew;
};
