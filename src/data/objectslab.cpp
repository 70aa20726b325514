#include "data/objectslab.h"

#include <new>

#include "base/sanitizer.h"

std::atomic<size_t> TObjectSlab::s_live{0};

size_t TObjectSlab::PlacesPerSlab(size_t placeSize) {
    const size_t place = (placeSize + kPlaceAlign - 1) / kPlaceAlign * kPlaceAlign;
    const size_t room = kBytes - headerSize();
    return place == 0 || place >= room ? 1 : room / place;
}

TObjectSlab* TObjectSlab::Create(size_t placeSize, size_t count) {
    if (count == 0 || placeSize == 0)
        return nullptr;
    const size_t place = (placeSize + kPlaceAlign - 1) / kPlaceAlign * kPlaceAlign;
    if (count > (static_cast<size_t>(-1) - headerSize()) / place)
        return nullptr;
    void* memory = ::operator new(headerSize() + place * count, std::align_val_t(kPlaceAlign), std::nothrow);
    if (!memory)
        return nullptr;
    TObjectSlab* slab = new (memory) TObjectSlab(place, count);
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
    this->~TObjectSlab();
    ::operator delete(static_cast<void*>(this), std::align_val_t(kPlaceAlign));
}
