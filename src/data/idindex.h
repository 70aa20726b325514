// The number index of an object table: object number to the object and its
// position in the table's list. Open addressing with linear probing over a
// power-of-two slot array kept at most half full; numbers are spread by a
// multiplicative hash, so runs of numbers and scattered ones probe alike. A
// lookup reads one slot, which holds the object itself: no chain is followed
// and the list is not read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class TBrennacObject;

class TIdIndex {
public:
    struct Slot {
        int32_t number = 0;
        int32_t position = -1;  // -1: the slot is free
        TBrennacObject* object = nullptr;
    };

    // The slot of the number, or null.
    const Slot* find(int number) const {
        if (m_count == 0)
            return nullptr;
        for (size_t i = home(number);; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.position < 0)
                return nullptr;
            if (s.number == number)
                return &s;
        }
    }

    // Enters the number, or gives an entered one its new position and object.
    void put(int number, int position, TBrennacObject* object);
    // False when the number is not entered.
    bool remove(int number);
    // Adds delta to every position at or after from (a list insertion or
    // removal moved them).
    void shift(int from, int delta);
    // Makes room for count numbers in all, so that entering them rehashes
    // no more.
    void reserve(size_t count);
    void clear();
    size_t size() const { return m_count; }

private:
    size_t home(int number) const {
        return static_cast<size_t>((static_cast<uint32_t>(number) * 2654435769u) >> m_shift);
    }
    void rehash(size_t capacity);

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    unsigned m_shift = 32;
    size_t m_count = 0;
};
