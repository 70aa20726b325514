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

TPageWarmer::TPageWarmer(unsigned threads) : m_threads(threads) {
    if (threads > 0)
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
    }
    // The runs of pages not made yet, as the system knows them (all of them
    // where it cannot tell).
    const size_t page = pageBytes();
    unsigned char* const start = static_cast<unsigned char*>(begin);
    unsigned char* const end = start + bytes;
    unsigned char* const first = reinterpret_cast<unsigned char*>(reinterpret_cast<uintptr_t>(start) / page * page);
    const size_t pages = (static_cast<size_t>(end - first) + page - 1) / page;
    std::vector<unsigned char> made(pages);
    std::vector<TRange> runs;
    size_t madeBefore = 0, unmade = 0;
    if (mincore(first, static_cast<size_t>(end - first), made.data()) != 0) {
        runs.push_back(TRange{start, bytes});
        unmade = pages;
    } else {
        for (size_t i = 0; i < pages;) {
            if (made[i] & 1) {
                ++madeBefore;
                ++i;
                continue;
            }
            size_t j = i;
            while (j < pages && !(made[j] & 1))
                ++j;
            unmade += j - i;
            unsigned char* const from = std::max(start, first + i * page);
            unsigned char* const to = std::min(end, first + j * page);
            runs.push_back(TRange{from, static_cast<size_t>(to - from)});
            i = j;
        }
    }
    bool startThreads = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_stop)
            return;
        m_pages += madeBefore;
        if (runs.empty())
            return;
        if (m_range == m_ranges.size())
            m_at = runs.front().begin;
        m_ranges.insert(m_ranges.end(), runs.begin(), runs.end());
        m_unmade += unmade;
        // A few pages cost less made where they are used than a thread's
        // start.
        startThreads = !m_crew && m_unmade * page >= kPieceBytes;
    }
    if (startThreads) {
        auto crew = std::make_unique<TWorkCrew>(m_threads);
        const bool runs = crew->Run([this] { warm(); });
        std::lock_guard<std::mutex> guard(m_lock);
        m_crew = std::move(crew);
        if (!runs) {
            // No thread to be had: the pages are made where they are used.
            m_stop = true;
            m_stopping.store(true, std::memory_order_relaxed);
            m_idle.notify_all();
            return;
        }
    }
    m_work.notify_all();
}

bool TPageWarmer::Started() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_crew != nullptr;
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
    m_idle.wait(guard, [&] { return m_stop || !m_crew || (m_range == m_ranges.size() && m_busy == 0); });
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
