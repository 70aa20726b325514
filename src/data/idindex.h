// The number index of an object table: object number to the object and its
// position in the table's list. A lookup reads one slot, which holds the
// object itself: no chain is followed and the list is not read.
//
// Tables mostly number their objects 0, 1, 2, ... with few gaps: while every
// number stays below twice the count (plus a margin), a number's slot is the
// number itself, so a load in ascending order writes the slots one after the
// other. The first number that would leave the array that sparse turns it,
// for good (until cleared), into open addressing with linear probing over a
// power-of-two slot array kept at most half full; numbers are spread there by
// a multiplicative hash, so runs of numbers and scattered ones probe alike.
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
        if (m_direct) {
            if (static_cast<uint32_t>(number) >= m_slots.size())
                return nullptr;
            const Slot& s = m_slots[static_cast<uint32_t>(number)];
            return s.position < 0 ? nullptr : &s;
        }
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
    // Whether numbers are their own slots (the dense form).
    bool IsDirect() const { return m_direct; }

private:
    // The dense form takes numbers below this bound for count entries.
    static size_t directBound(size_t count) { return count * 2 + 64; }
    void toHashed();
    size_t home(int number) const {
        return static_cast<size_t>((static_cast<uint32_t>(number) * 2654435769u) >> m_shift);
    }
    void rehash(size_t capacity);

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    unsigned m_shift = 32;
    size_t m_count = 0;
    bool m_direct = true;
};
