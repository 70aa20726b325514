// Places for the objects a load creates in one table: one allocation cut
// into equal places, handed out in turn, instead of one heap block per
// object. A slab counts its users (the table while it still hands places
// out, and every object living in it) and frees itself with the last one:
// objects may outlive their table and database, as holders keep them.
// A freed place is not handed out again; its memory goes with the slab.
// Slabs stay small (kBytes), so a table takes several for a large load and
// the memory of removed objects goes back slab by slab.
#pragma once

#include <atomic>
#include <cstddef>

class TObjectSlab {
public:
    // Alignment of every place (that of an object's whole allocation).
    static constexpr size_t kPlaceAlign = alignof(std::max_align_t);
    // The size a slab aims at: below what the C heap hands to mmap, so its
    // memory is reused like that of ordinary blocks.
    static constexpr size_t kBytes = 32 * 1024;

    // How many places of placeSize a slab of kBytes holds (at least one).
    static size_t PlacesPerSlab(size_t placeSize);

    // Room for count places of at least placeSize bytes; the creator holds
    // the first use. Null when count is 0 or the memory is not there.
    static TObjectSlab* Create(size_t placeSize, size_t count);

    // The next unused place, or null when every place was handed out. Only
    // the holder of the creator's use takes places.
    void* Take();
    // The creator's use ends: no place is taken any more.
    void Close() { unref(m_count - m_next + 1); }
    // The object in place (taken from this slab) is gone.
    void Give(void* place);

    size_t PlaceSize() const { return m_placeSize; }
    // Whether every place was handed out.
    bool Full() const { return m_next >= m_count; }
    // Slabs in existence, for checks.
    static size_t Live() { return s_live.load(std::memory_order_relaxed); }

    TObjectSlab(const TObjectSlab&) = delete;
    TObjectSlab& operator=(const TObjectSlab&) = delete;

private:
    TObjectSlab(size_t placeSize, size_t count) : m_users(count + 1), m_placeSize(placeSize), m_count(count) {}
    ~TObjectSlab() = default;
    static size_t headerSize() { return (sizeof(TObjectSlab) + kPlaceAlign - 1) / kPlaceAlign * kPlaceAlign; }
    unsigned char* places() { return reinterpret_cast<unsigned char*>(this) + headerSize(); }
    void unref(size_t uses);

    // The creator's use and one for every place, handed out or not: a place
    // taken costs no count, a place never taken leaves with the creator.
    std::atomic<size_t> m_users;
    size_t m_placeSize;
    size_t m_count;
    size_t m_next = 0;
    static std::atomic<size_t> s_live;
};
