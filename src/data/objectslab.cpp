/*
 * Hands out equal places for objects, from slabs that are filled once or from pools that reuse
 * places, with an optional mapped range behind the slabs. The three kinds share one lifetime rule:
 * an atomic count of users, where whoever drops the last use ends the thing. A creator calls
 * Create, then Take, then Close; objects end with Give, which may come after Close. A slab's own
 * fields lie at the start of the memory it manages, while a pool and an arena are heap objects
 * apart from theirs.
 */
#include "data/objectslab.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>

#include "base/pagewarmer.h"
#include "base/sanitizer.h"

std::atomic<size_t> TObjectSlab::s_live{0};
std::atomic<size_t> TSlabArena::s_live{0};
std::atomic<TSlabArena*> TSlabArena::s_kept{nullptr};

namespace {

bool validAlign(size_t align) { return align >= TObjectSlab::kPlaceAlign && (align & (align - 1)) == 0; }

// 100 at 64 gives (100 + 63) / 64 * 64 = 128, and 0 stays 0. The sum can wrap, so callers bound n
// first.
size_t roundTo(size_t n, size_t align) { return (n + align - 1) / align * align; }

size_t pageSize() {
    static const size_t page = [] {
        const long n = sysconf(_SC_PAGESIZE);
        return n > 0 ? static_cast<size_t>(n) : size_t{4096};
    }();
    return page;
}

// Fetches a place's lines (and its front's) for writing: the next object is
// built there while this one is filled.
void prefetchPlace(const unsigned char* place, size_t placeSize, const unsigned char* front, size_t frontSize) {
    for (size_t k = 0; k < placeSize; k += 64)
        __builtin_prefetch(place + k, 1);
    for (size_t k = 0; k < frontSize; k += 64)
        __builtin_prefetch(front + k, 1);
}

}  // namespace

TSlabArena* TSlabArena::Create(size_t bytes) {
    const size_t page = pageSize();
    if (bytes == 0 || bytes > static_cast<size_t>(-1) / 2)
        return nullptr;
    const size_t size = roundTo(bytes, page);
    // The exchange empties the slot, so only one thread gets the kept arena; acquire pairs with
    // the release in unref. One that is too small is unmapped below, and s_live stays as it is,
    // because unref already took the arena off it.
    if (TSlabArena* kept = s_kept.exchange(nullptr, std::memory_order_acquire)) {
        if (kept->m_size >= size) {
            kept->m_users.store(1, std::memory_order_relaxed);
            kept->m_used.store(0, std::memory_order_relaxed);
            s_live.fetch_add(1, std::memory_order_relaxed);
            return kept;
        }
        delete kept;
    }
    void* data = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (data == MAP_FAILED)
        return nullptr;
    TSlabArena* arena = new (std::nothrow) TSlabArena(static_cast<unsigned char*>(data), size);
    if (!arena) {
        munmap(data, size);
        return nullptr;
    }
    s_live.fetch_add(1, std::memory_order_relaxed);
    return arena;
}

TSlabArena::~TSlabArena() { munmap(m_data, m_size); }

void* TSlabArena::Take(size_t bytes, size_t align) {
    if (!validAlign(align) || bytes > m_size)
        return nullptr;
    // Reserves a range without a lock: with 100 bytes used, 200 bytes at 64 start at 128 and move
    // the mark to 328. When another thread cuts in between, the failed exchange reloads at and the
    // start is worked out again.
    size_t at = m_used.load(std::memory_order_relaxed);
    size_t start = 0;
    do {
        start = roundTo(at, align);
        if (start > m_size || bytes > m_size - start)
            return nullptr;
    } while (!m_used.compare_exchange_weak(at, start + bytes, std::memory_order_relaxed));
    m_users.fetch_add(1, std::memory_order_relaxed);
    return m_data + start;
}

void TSlabArena::Close() {
    // Pages past the last slab are no one's (the loader may have made them).
    const size_t used = roundTo(m_used.exchange(m_size, std::memory_order_relaxed), pageSize());
    if (used < m_size)
        brnReleasePages(m_data + used, m_size - used);
    unref();
}

void TSlabArena::unref() {
    if (m_users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    s_live.fetch_sub(1, std::memory_order_relaxed);
    // Only an empty slot takes the arena; when another is kept already, this one is unmapped.
    // Release makes its state visible to the Create that picks it up.
    TSlabArena* none = nullptr;
    if (m_size <= kKeepBytes && s_kept.compare_exchange_strong(none, this, std::memory_order_release))
        return;
    delete this;
}

size_t TObjectSlab::PlacesPerSlab(size_t placeSize, size_t align, size_t frontSize) {
    if (!validAlign(align) || placeSize > kBytes || frontSize > kBytes)
        return 1;
    // A place of 100 and a front of 20 at 16 come to 112 + 32 = 144; with a header of 64 bytes,
    // 32704 / 144 gives 227 places.
    const size_t both = roundUp(placeSize, align) + roundUp(frontSize, align);
    const size_t room = kBytes - headerSize(align);
    return both == 0 || both >= room ? 1 : room / both;
}

TObjectSlab* TObjectSlab::Create(size_t placeSize, size_t count, size_t align, size_t frontSize, TSlabArena* arena) {
    const size_t half = static_cast<size_t>(-1) / 4;
    if (count == 0 || placeSize == 0 || !validAlign(align) || placeSize > half || frontSize > half)
        return nullptr;
    const size_t place = roundUp(placeSize, align);
    const size_t front = roundUp(frontSize, align);
    if (count > (static_cast<size_t>(-1) - headerSize(align)) / (place + front))
        return nullptr;
    const size_t bytes = headerSize(align) + (place + front) * count;
    // A full arena is no failure: the slab falls back to a heap block, and arena is cleared so
    // that unref returns the memory the way it came.
    void* memory = arena ? arena->Take(bytes, align) : nullptr;
    if (!memory)
        arena = nullptr;
    if (!memory)
        memory = ::operator new(bytes, std::align_val_t(align), std::nothrow);
    if (!memory)
        return nullptr;
    TObjectSlab* slab = new (memory) TObjectSlab(place, front, count, align, arena);
    // Places not handed out are no one's: a stray access shows under ASan.
    BRN_POISON(slab->fronts(), (place + front) * count);
    s_live.fetch_add(1, std::memory_order_relaxed);
    return slab;
}

void* TObjectSlab::Take(void** front) {
    if (m_next >= m_count)
        return nullptr;
    unsigned char* place = places() + m_next * m_placeSize;
    unsigned char* itsFront = fronts() + m_next * m_frontSize;
    ++m_next;
    BRN_UNPOISON(place, m_placeSize);
    BRN_UNPOISON(itsFront, m_frontSize);
    if (front)
        *front = m_frontSize ? itsFront : nullptr;
    // The next place is the next object's.
    if (m_next < m_count)
        prefetchPlace(place + m_placeSize, m_placeSize, itsFront + m_frontSize, m_frontSize);
    return place;
}

// Poisons first, because unref may free the slab and this place with it.
void TObjectSlab::Give(void* place, void* front) {
    BRN_POISON(place, m_placeSize);
    if (front)
        BRN_POISON(front, m_frontSize);
    unref(1);
}

void TObjectSlab::unref(size_t uses) {
    // True for the caller that brings the count to zero. With 10 places the count starts at 11;
    // after 4 Takes, Close drops 10 - 4 + 1 = 7 and leaves 4 for the living objects.
    if (m_users.fetch_sub(uses, std::memory_order_acq_rel) != uses)
        return;
    s_live.fetch_sub(1, std::memory_order_relaxed);
    // Lifted before the memory goes back, as its next owner expects no poison. The alignment and
    // the arena are copied out because the destructor ends the slab that holds them.
    BRN_UNPOISON(fronts(), (m_placeSize + m_frontSize) * m_count);
    const size_t align = m_align;
    TSlabArena* const arena = m_arena;
    this->~TObjectSlab();
    if (arena)
        arena->Give();
    else
        ::operator delete(static_cast<void*>(this), std::align_val_t(align));
}

// ---------------------------------------------------------------------------

std::atomic<size_t> TObjectPool::s_live{0};

TObjectPool* TObjectPool::Create(size_t placeSize, size_t align, size_t frontSize) {
    if (placeSize == 0 || !validAlign(align) || placeSize > TObjectSlab::kBytes || frontSize > TObjectSlab::kBytes)
        return nullptr;
    // A place given back holds the link and its front's address.
    const size_t place = roundTo(std::max(placeSize, 2 * sizeof(void*)), align);
    TObjectPool* pool = new (std::nothrow) TObjectPool(place, roundTo(frontSize, align), align);
    if (pool)
        s_live.fetch_add(1, std::memory_order_relaxed);
    return pool;
}

TObjectPool::~TObjectPool() {
    while (m_chunks) {
        void* chunk = m_chunks;
        m_chunks = *static_cast<void**>(chunk);
        BRN_UNPOISON(chunk, chunkBytes());
        ::operator delete(chunk, std::align_val_t(m_align));
    }
}

size_t TObjectPool::chunkPlaces() const {
    // At least two, because the first place is given up for the chunk link and one must be left to
    // hand out.
    return std::max<size_t>(TObjectSlab::kBytes / (m_frontSize + m_placeSize), 2);
}

bool TObjectPool::addChunk() {
    // The first place of a chunk (its front, when places have one) keeps the
    // link to the previous chunk; the chunk's other places are handed out.
    const size_t bytes = chunkBytes();
    void* chunk = ::operator new(bytes, std::align_val_t(m_align), std::nothrow);
    if (!chunk)
        return false;
    *static_cast<void**>(chunk) = m_chunks;
    m_chunks = chunk;
    unsigned char* const base = static_cast<unsigned char*>(chunk);
    // With 227 places of 112 and fronts of 32, new fronts start at 32, new places at 227 * 32 +
    // 112 = 7376, and the end is 32688, which leaves 226 pairs.
    m_nextFront = base + m_frontSize;
    m_next = base + chunkPlaces() * m_frontSize + m_placeSize;
    m_end = base + bytes;
    const size_t linkSlot = m_frontSize ? m_frontSize : m_placeSize;
    BRN_POISON(base + linkSlot, bytes - linkSlot);
    return true;
}

void* TObjectPool::Take(void** front) {
    // The returned list is taken whole, never popped place by place: a single pop could read a
    // link that goes stale while other threads push.
    if (!m_reuse)
        m_reuse = m_returned.exchange(nullptr, std::memory_order_acquire);
    void* place = m_reuse;
    void* itsFront = nullptr;
    if (place) {
        m_reuse = static_cast<void**>(place)[0];
        itsFront = static_cast<void**>(place)[1];
    } else {
        if (m_next == m_end && !addChunk())
            return nullptr;
        place = m_next;
        itsFront = m_frontSize ? m_nextFront : nullptr;
        m_next += m_placeSize;
        m_nextFront += m_frontSize;
        // The next place is likely the next object's.
        if (m_next != m_end)
            prefetchPlace(m_next, m_placeSize, m_nextFront, m_frontSize);
    }
    BRN_UNPOISON(place, m_placeSize);
    if (itsFront)
        BRN_UNPOISON(itsFront, m_frontSize);
    if (front)
        *front = itsFront;
    m_users.fetch_add(1, std::memory_order_relaxed);
    return place;
}

void TObjectPool::Give(void* place, void* front) {
    // All but the link and the front's address, which the creator's Take
    // reads.
    void** const words = static_cast<void**>(place);
    words[1] = m_frontSize ? front : nullptr;
    BRN_POISON(static_cast<unsigned char*>(place) + 2 * sizeof(void*), m_placeSize - 2 * sizeof(void*));
    if (words[1])
        BRN_POISON(words[1], m_frontSize);
    // A failed exchange loads the newer head, so the link is written again on each try. Release
    // hands the words written here to the Take that picks up the list.
    void* head = m_returned.load(std::memory_order_relaxed);
    do {
        *static_cast<void**>(place) = head;
    } while (!m_returned.compare_exchange_weak(head, place, std::memory_order_release, std::memory_order_relaxed));
    // Comes last: it may delete the pool, and the chunk holding the place with it.
    unref();
}

void TObjectPool::unref() {
    if (m_users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    s_live.fetch_sub(1, std::memory_order_relaxed);
    delete this;
}
