#include "data/objectslab.h"

#include <algorithm>
#include <new>

#include "base/sanitizer.h"

std::atomic<size_t> TObjectSlab::s_live{0};

namespace {

bool validAlign(size_t align) { return align >= TObjectSlab::kPlaceAlign && (align & (align - 1)) == 0; }

}  // namespace

size_t TObjectSlab::PlacesPerSlab(size_t placeSize, size_t align) {
    if (!validAlign(align))
        return 1;
    const size_t place = roundUp(placeSize, align);
    const size_t room = kBytes - headerSize(align);
    return place == 0 || place >= room ? 1 : room / place;
}

TObjectSlab* TObjectSlab::Create(size_t placeSize, size_t count, size_t align) {
    if (count == 0 || placeSize == 0 || !validAlign(align) || placeSize > static_cast<size_t>(-1) / 2)
        return nullptr;
    const size_t place = roundUp(placeSize, align);
    if (count > (static_cast<size_t>(-1) - headerSize(align)) / place)
        return nullptr;
    void* memory = ::operator new(headerSize(align) + place * count, std::align_val_t(align), std::nothrow);
    if (!memory)
        return nullptr;
    TObjectSlab* slab = new (memory) TObjectSlab(place, count, align);
    // Places not handed out are no one's: a stray access shows under ASan.
    BRN_POISON(slab->places(), place * count);
    s_live.fetch_add(1, std::memory_order_relaxed);
    return slab;
}

void* TObjectSlab::Take() {
    if (m_next >= m_count)
        return nullptr;
    unsigned char* place = places() + m_next * m_placeSize;
    ++m_next;
    BRN_UNPOISON(place, m_placeSize);
    // The next place is the next object's: its lines are fetched for writing
    // while this one is filled.
    if (m_next < m_count)
        for (size_t k = 0; k < m_placeSize; k += 64)
            __builtin_prefetch(place + m_placeSize + k, 1);
    return place;
}

void TObjectSlab::Give(void* place) {
    BRN_POISON(place, m_placeSize);
    unref(1);
}

void TObjectSlab::unref(size_t uses) {
    if (m_users.fetch_sub(uses, std::memory_order_acq_rel) != uses)
        return;
    s_live.fetch_sub(1, std::memory_order_relaxed);
    BRN_UNPOISON(places(), m_placeSize * m_count);
    const size_t align = m_align;
    this->~TObjectSlab();
    ::operator delete(static_cast<void*>(this), std::align_val_t(align));
}

// ---------------------------------------------------------------------------

std::atomic<size_t> TObjectPool::s_live{0};

TObjectPool* TObjectPool::Create(size_t placeSize, size_t align) {
    if (placeSize == 0 || !validAlign(align) || placeSize > TObjectSlab::kBytes)
        return nullptr;
    const size_t place = (placeSize + align - 1) / align * align;
    TObjectPool* pool = new (std::nothrow) TObjectPool(place, align);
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

size_t TObjectPool::chunkBytes() const {
    return std::max<size_t>(TObjectSlab::kBytes / m_placeSize, 2) * m_placeSize;
}

bool TObjectPool::addChunk() {
    // The first place of a chunk keeps the link to the previous chunk.
    const size_t bytes = chunkBytes();
    void* chunk = ::operator new(bytes, std::align_val_t(m_align), std::nothrow);
    if (!chunk)
        return false;
    *static_cast<void**>(chunk) = m_chunks;
    m_chunks = chunk;
    m_next = static_cast<unsigned char*>(chunk) + m_placeSize;
    m_end = static_cast<unsigned char*>(chunk) + bytes;
    BRN_POISON(m_next, static_cast<size_t>(m_end - m_next));
    return true;
}

void* TObjectPool::Take() {
    if (!m_reuse)
        m_reuse = m_returned.exchange(nullptr, std::memory_order_acquire);
    void* place = m_reuse;
    if (place) {
        m_reuse = *static_cast<void**>(place);
    } else {
        if (m_next == m_end && !addChunk())
            return nullptr;
        place = m_next;
        m_next += m_placeSize;
        // The next place is likely the next object's: its lines are fetched
        // for writing while this one is filled.
        if (m_next != m_end)
            for (size_t k = 0; k < m_placeSize; k += 64)
                __builtin_prefetch(m_next + k, 1);
    }
    BRN_UNPOISON(place, m_placeSize);
    m_users.fetch_add(1, std::memory_order_relaxed);
    return place;
}

void TObjectPool::Give(void* place) {
    // All but the link word, which the creator's Take reads.
    BRN_POISON(static_cast<unsigned char*>(place) + sizeof(void*), m_placeSize - sizeof(void*));
    void* head = m_returned.load(std::memory_order_relaxed);
    do {
        *static_cast<void**>(place) = head;
    } while (!m_returned.compare_exchange_weak(head, place, std::memory_order_release, std::memory_order_relaxed));
    unref();
}

void TObjectPool::unref() {
    if (m_users.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    s_live.fetch_sub(1, std::memory_order_relaxed);
    delete this;
}
