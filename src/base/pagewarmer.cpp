#include "base/pagewarmer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace {

size_t pageBytes() {
    static const size_t page = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<size_t>(n) : size_t{4096};
    }();
    return page;
}

// One write that makes the page and leaves its byte as it is, whatever
// another thread writes there meanwhile. Written as the instruction itself:
// a sanitizer would take a byte of a pool's unused (poisoned) place, or one
// the inflater is writing, for a fault of ours.
inline void touch(unsigned char* p) {
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("lock orb $0, %0" : "+m"(*p) : : "memory");
#else
    __atomic_fetch_or(p, static_cast<unsigned char>(0), __ATOMIC_RELAXED);
#endif
}

}  // namespace

void brnReleasePages(void* begin, size_t bytes) {
    const size_t page = pageBytes();
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes) / page * page;
    if (begin && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

TPageWarmer::TPageWarmer(unsigned threads) : m_crew(threads) {
    if (m_crew.Run([this] { warm(); }))
        return;
    // No thread to be had: the pages are made where they are used.
    m_stop = true;
    m_stopping.store(true, std::memory_order_relaxed);
}

// The crew, last of the members, ends first: its threads leave warm() once
// stopped.
TPageWarmer::~TPageWarmer() { Stop(); }

void TPageWarmer::Add(void* begin, size_t bytes) {
    if (!begin || bytes == 0)
        return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop)
            return;
        if (m_range == m_ranges.size())
            m_at = static_cast<unsigned char*>(begin);
        m_ranges.push_back(TRange{static_cast<unsigned char*>(begin), bytes});
    }
    m_work.notify_all();
}

void TPageWarmer::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_stopping.store(true, std::memory_order_relaxed);
    }
    m_work.notify_all();
    m_idle.notify_all();
    // A piece being warmed ends at its next step.
    std::unique_lock<std::mutex> guard(m_lock);
    m_idle.wait(guard, [&] { return m_busy == 0; });
}

void TPageWarmer::Wait() {
    std::unique_lock<std::mutex> guard(m_lock);
    m_idle.wait(guard, [&] { return m_stop || (m_range == m_ranges.size() && m_busy == 0); });
}

size_t TPageWarmer::PagesWarmed() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pages;
}

void TPageWarmer::WarmRange(unsigned char* begin, size_t bytes) {
    if (!begin || bytes == 0)
        return;
    const size_t page = pageBytes();
    const uintptr_t end = reinterpret_cast<uintptr_t>(begin) + bytes;
    // Every page the range reaches into, the first one too.
    for (uintptr_t at = reinterpret_cast<uintptr_t>(begin); at < end; at = (at / page + 1) * page)
        touch(reinterpret_cast<unsigned char*>(at));
}

bool TPageWarmer::nextPiece(unsigned char*& begin, size_t& bytes) {
    while (m_range < m_ranges.size()) {
        const TRange& r = m_ranges[m_range];
        unsigned char* const end = r.begin + r.bytes;
        if (m_at < end) {
            // Up to the end of the span m_at lies in.
            const uintptr_t at = reinterpret_cast<uintptr_t>(m_at);
            const uintptr_t spanEnd = (at / kPieceBytes + 1) * kPieceBytes;
            begin = m_at;
            bytes = std::min<uintptr_t>(spanEnd, reinterpret_cast<uintptr_t>(end)) - at;
            m_at += bytes;
            return true;
        }
        if (++m_range < m_ranges.size())
            m_at = m_ranges[m_range].begin;
    }
    return false;
}

void TPageWarmer::warm() {
    std::unique_lock<std::mutex> guard(m_lock);
    for (;;) {
        m_work.wait(guard, [&] { return m_stop || m_range < m_ranges.size(); });
        unsigned char* begin = nullptr;
        size_t bytes = 0;
        if (m_stop)
            break;
        if (!nextPiece(begin, bytes))
            continue;  // the last range is done: wait for another
        ++m_busy;
        guard.unlock();
        // A stop does not wait for a whole piece: the piece is warmed a few
        // pages at a time.
        constexpr size_t kStep = 64 * 1024;
        for (size_t done = 0; done < bytes && !m_stopping.load(std::memory_order_relaxed); done += kStep)
            WarmRange(begin + done, std::min(kStep, bytes - done));
        guard.lock();
        --m_busy;
        m_pages += (bytes + pageBytes() - 1) / pageBytes();
        m_idle.notify_all();
    }
}
