/*
 * Stores numbers in one slot array that has two forms and switches between them. put fills the
 * direct form while numbers stay dense, and the first number past the bound goes through toHashed,
 * after which put and remove both walk probe runs that start at home. Those walks, like find, end
 * at the first free slot, so rehash and remove must never leave a hole inside a run.
 */
#include "data/idindex.h"

#include <utility>

void TIdIndex::rehash(size_t capacity) {
    std::vector<Slot> old;
    old.swap(m_slots);
    m_slots.assign(capacity, Slot());
    m_mask = capacity - 1;
    unsigned bits = 0;
    while ((size_t(1) << bits) < capacity)
        ++bits;
    // home keeps the top bits of a 32-bit product: capacity 16 gives 4 bits and a shift of 28, so
    // homes run from 0 to 15. The shift must be set before the entries are placed again below.
    m_shift = 32 - bits;
    for (const Slot& s : old) {
        if (s.position < 0)
            continue;
        size_t i = home(s.number);
        while (m_slots[i].position >= 0)
            i = (i + 1) & m_mask;
        m_slots[i] = s;
    }
}

void TIdIndex::toHashed() {
    m_direct = false;
    size_t capacity = 16;
    // The extra one is for the entry that forced the change and is still to be put: 40 entries
    // need 82 slots and get 128.
    while (capacity < (m_count + 1) * 2)
        capacity *= 2;
    rehash(capacity);
}

void TIdIndex::put(int number, int position, TBrennacObject* object) {
    if (m_direct) {
        // A negative number turns into a huge unsigned one, fails both bounds below and so moves
        // the table to the hashed form.
        const uint32_t n = static_cast<uint32_t>(number);
        if (n < m_slots.size()) {
            Slot& s = m_slots[n];
            if (s.position < 0)
                ++m_count;
            s = Slot{number, position, object};
            return;
        }
        // An empty table takes numbers up to 65 directly, as the bound is 1 * 2 + 64 = 66.
        if (n < directBound(m_count + 1)) {
            // The next number in turn (as a load in order brings them) goes
            // on the end; a gap is filled with free slots first.
            if (n > m_slots.size())
                m_slots.resize(n);
            m_slots.push_back(Slot{number, position, object});
            ++m_count;
            return;
        }
        toHashed();
    }
    if ((m_count + 1) * 2 > m_slots.size())
        rehash(m_slots.empty() ? 16 : m_slots.size() * 2);
    size_t i = home(number);
    while (m_slots[i].position >= 0) {
        if (m_slots[i].number == number) {
            m_slots[i].position = position;
            m_slots[i].object = object;
            return;
        }
        i = (i + 1) & m_mask;
    }
    m_slots[i] = Slot{number, position, object};
    ++m_count;
}

bool TIdIndex::remove(int number) {
    if (m_count == 0)
        return false;
    if (m_direct) {
        const uint32_t n = static_cast<uint32_t>(number);
        if (n >= m_slots.size() || m_slots[n].position < 0)
            return false;
        m_slots[n] = Slot();
        --m_count;
        return true;
    }
    size_t i = home(number);
    // The position is tested too because a free slot carries number 0 and would otherwise match a
    // removal of 0.
    while (m_slots[i].number != number || m_slots[i].position < 0) {
        if (m_slots[i].position < 0)
            return false;
        i = (i + 1) & m_mask;
    }
    // Backward shift: every later member of the probe run whose home does not
    // lie cyclically in (i, j] moves into the hole, so no run is cut short.
    size_t j = i;
    for (;;) {
        j = (j + 1) & m_mask;
        if (m_slots[j].position < 0)
            break;
        const size_t h = home(m_slots[j].number);
        // With the hole at 14 and j wrapped round to 1, an entry with home 15 stays, while one
        // with home 13 moves into slot 14.
        const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
        if (!stays) {
            m_slots[i] = m_slots[j];
            i = j;
        }
    }
    m_slots[i] = Slot();
    --m_count;
    return true;
}

void TIdIndex::shift(int from, int delta) {
    // Free slots hold -1, so from must not be negative or they would be shifted as well.
    for (Slot& s : m_slots)
        if (s.position >= from)
            s.position += delta;
}

void TIdIndex::reserve(size_t count) {
    if (m_direct) {
        // Room for the numbers a dense table would give them.
        m_slots.reserve(count + 64);
        return;
    }
    size_t capacity = m_slots.empty() ? 16 : m_slots.size();
    while (capacity < count * 2)
        capacity *= 2;
    if (capacity != m_slots.size())
        rehash(capacity);
}

void TIdIndex::clear() {
    // Swapping with a temporary gives the memory back, which vector::clear need not do.
    std::vector<Slot>().swap(m_slots);
    m_mask = 0;
    m_shift = 32;
    m_count = 0;
    m_direct = true;
}
