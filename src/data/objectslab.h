// Places for the objects a load creates in one table: one allocation cut
// into equal places, handed out in turn, instead of one heap block per
// object. A slab counts its users (the table while it still hands places
// out, and every object living in it) and frees itself with the last one:
// objects may outlive their table and database, as holders keep them.
// A freed place is not handed out again; its memory goes with the slab.
// Slabs stay small (kBytes), so a table takes several for a large load and
// the memory of removed objects goes back slab by slab.
// A place may come with a front: a second part of its own, kept with the
// other places' fronts apart from the places, so that the places (what is
// read often) lie densely and the fronts (what is read seldom) stay out of
// their cache lines.
#pragma once

#include <atomic>
#include <cstddef>

// Memory for the slabs of one large load, mapped at once: a fresh process
// pays for every page it touches first, and a load touches most of its pages
// in its slabs, so the loader has this range's pages made ahead of use (see
// TPageWarmer) while it is busy with other work. Slabs are cut from the front
// in turn (from any thread). The arena counts its users (its creator and
// every slab cut from it) and goes with the last one; the memory of a slab
// that goes earlier stays until then. As the C heap keeps freed blocks for
// the next ones, the last arena to go (when not larger than kKeepBytes) is
// kept, its pages made, for the next load.
class TSlabArena {
public:
    // Room for bytes (rounded up to whole pages); the creator holds the
    // first use. Null when the system gives no mapping.
    static TSlabArena* Create(size_t bytes);
    static constexpr size_t kKeepBytes = size_t{64} << 20;

    // bytes of the arena, aligned to align (a power of two), as one more
    // use; null when the rest of the arena is too small.
    void* Take(size_t bytes, size_t align);
    // The creator's use ends: no slab is cut any more, and the pages past
    // the last slab cut go back to the system.
    void Close();
    // A slab cut from the arena is gone.
    void Give() { unref(); }

    unsigned char* Data() const { return m_data; }
    size_t Size() const { return m_size; }
    // Bytes cut for slabs so far.
    size_t Used() const { return m_used.load(std::memory_order_relaxed); }
    // Arenas in use, for checks (the one kept is not counted).
    static size_t Live() { return s_live.load(std::memory_order_relaxed); }

    TSlabArena(const TSlabArena&) = delete;
    TSlabArena& operator=(const TSlabArena&) = delete;

private:
    TSlabArena(unsigned char* data, size_t size) : m_data(data), m_size(size) {}
    ~TSlabArena();
    void unref();

    std::atomic<size_t> m_users{1};
    std::atomic<size_t> m_used{0};
    unsigned char* const m_data;
    const size_t m_size;
    static std::atomic<size_t> s_live;
    // The last arena gone, kept for the next (see above).
    static std::atomic<TSlabArena*> s_kept;
};

class TObjectSlab {
public:
    // The least alignment of a place (a slab may align them further).
    static constexpr size_t kPlaceAlign = alignof(std::max_align_t);
    // The size a slab aims at: below what the C heap hands to mmap, so its
    // memory is reused like that of ordinary blocks.
    static constexpr size_t kBytes = 32 * 1024;

    // How many places of placeSize, with fronts of frontSize, (each aligned
    // to align, a power of two of at least kPlaceAlign) a slab of kBytes
    // holds (at least one).
    static size_t PlacesPerSlab(size_t placeSize, size_t align = kPlaceAlign, size_t frontSize = 0);

    // Room for count places of at least placeSize bytes, each with a front
    // of at least frontSize bytes (none for 0), each aligned to align; the
    // creator holds the first use. Null when count is 0, align is no power
    // of two of at least kPlaceAlign or the memory is not there.
    // With an arena, the slab is cut from it while it has room.
    static TObjectSlab* Create(size_t placeSize, size_t count, size_t align = kPlaceAlign, size_t frontSize = 0,
                               TSlabArena* arena = nullptr);

    // The next unused place (and its front in *front, when asked), or null
    // when every place was handed out. Only the holder of the creator's use
    // takes places.
    void* Take(void** front = nullptr);
    // The creator's use ends: no place is taken any more.
    void Close() { unref(m_count - m_next + 1); }
    // The object in place (taken from this slab, with that front) is gone.
    void Give(void* place, void* front = nullptr);

    size_t PlaceSize() const { return m_placeSize; }
    size_t FrontSize() const { return m_frontSize; }
    size_t Align() const { return m_align; }
    // Whether every place was handed out.
    bool Full() const { return m_next >= m_count; }
    // Slabs in existence, for checks.
    static size_t Live() { return s_live.load(std::memory_order_relaxed); }

    TObjectSlab(const TObjectSlab&) = delete;
    TObjectSlab& operator=(const TObjectSlab&) = delete;

private:
    TObjectSlab(size_t placeSize, size_t frontSize, size_t count, size_t align, TSlabArena* arena)
        : m_users(count + 1),
          m_placeSize(placeSize),
          m_frontSize(frontSize),
          m_count(count),
          m_align(align),
          m_arena(arena) {}
    ~TObjectSlab() = default;
    static size_t roundUp(size_t n, size_t align) { return (n + align - 1) / align * align; }
    static size_t headerSize(size_t align) { return roundUp(sizeof(TObjectSlab), align); }
    // The fronts, then the places.
    unsigned char* fronts() { return reinterpret_cast<unsigned char*>(this) + headerSize(m_align); }
    unsigned char* places() { return fronts() + m_frontSize * m_count; }
    void unref(size_t uses);

    // The creator's use and one for every place, handed out or not: a place
    // taken costs no count, a place never taken leaves with the creator.
    std::atomic<size_t> m_users;
    size_t m_placeSize;
    size_t m_frontSize;
    size_t m_count;
    size_t m_align;
    // The arena the slab was cut from, or null for a heap block.
    TSlabArena* m_arena;
    size_t m_next = 0;
    static std::atomic<size_t> s_live;
};

// Places for the objects a table creates one by one (outside a load): one
// size, cut from chunks of about TObjectSlab::kBytes, so that such objects
// lie side by side as a load's do instead of among the heap's other blocks.
// A place given back is handed out again. The pool counts its users (its
// creator, the table, and every object living in it) and goes with the
// last one, chunks and all: objects may outlive their table. Places come
// back from any thread; only the holder of the creator's use takes them.
// Places may have fronts, as a slab's.
class TObjectPool {
public:
    // A pool of places of at least placeSize bytes, each with a front of at
    // least frontSize bytes (none for 0), each aligned to align (a power of
    // two of at least TObjectSlab::kPlaceAlign); the creator holds the first
    // use. Null for a size or alignment out of range or when the memory is
    // not there.
    static TObjectPool* Create(size_t placeSize, size_t align, size_t frontSize = 0);

    // A place given back, else a new one (and its front in *front, when
    // asked); null when the memory is not there.
    void* Take(void** front = nullptr);
    // The creator's use ends: no place is taken any more.
    void Close() { unref(); }
    // The object in place (taken from this pool, with that front) is gone.
    void Give(void* place, void* front = nullptr);

    size_t PlaceSize() const { return m_placeSize; }
    size_t FrontSize() const { return m_frontSize; }
    size_t Align() const { return m_align; }
    // Pools in existence, for checks.
    static size_t Live() { return s_live.load(std::memory_order_relaxed); }

    TObjectPool(const TObjectPool&) = delete;
    TObjectPool& operator=(const TObjectPool&) = delete;

private:
    TObjectPool(size_t placeSize, size_t frontSize, size_t align)
        : m_placeSize(placeSize), m_frontSize(frontSize), m_align(align) {}
    ~TObjectPool();
    // Places in a chunk: its fronts come first, then its places.
    size_t chunkPlaces() const;
    size_t chunkBytes() const { return chunkPlaces() * (m_frontSize + m_placeSize); }
    bool addChunk();
    void unref();

    // The creator's use and one for every place handed out and not given.
    std::atomic<size_t> m_users{1};
    // Places given back, linked through their first word (the second holds
    // the front): pushed by any thread, taken whole by the creator (so no
    // place is taken twice).
    std::atomic<void*> m_returned{nullptr};
    // The creator's own list of given places, taken from m_returned.
    void* m_reuse = nullptr;
    size_t m_placeSize;
    size_t m_frontSize;
    size_t m_align;
    // The chunk's next new place and its front.
    unsigned char* m_next = nullptr;
    unsigned char* m_nextFront = nullptr;
    unsigned char* m_end = nullptr;
    // Every chunk, freed with the pool; each begins with the previous one's
    // address (in the first place's front, or the place without fronts).
    void* m_chunks = nullptr;
    static std::atomic<size_t> s_live;
};
