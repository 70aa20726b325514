// Hash map with int keys for many small maps: the first entry of a bucket
// lives in the bucket array, further entries come from pooled node blocks.
// Raises standard exceptions on allocation failure and size overflow; after
// one the map keeps its previous contents.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <utility>

struct DefaultEqualityComparer {
    // Sign-extends, so -1 becomes 2^64 - 1 and falls into bucket 15 of 31. A replacement comparer
    // must give equal keys equal hashes, since lookups compare hashes before keys.
    static uint64_t Hash(int key) { return static_cast<uint64_t>(static_cast<int64_t>(key)); }
    static bool Equal(int a, int b) { return a == b; }
};

// Reports failure by returning null; the callers here turn that into std::bad_alloc.
struct DefaultMemoryAllocator {
    static void* Allocate(size_t bytes) noexcept { return std::malloc(bytes); }
    static void Free(void* p) noexcept { std::free(p); }
};

// Hands out raw node storage from blocks that are released only with the pool, so a node keeps its
// address while the pool lives. It runs no node constructors or destructors: the owner must
// destroy the values before deleting the pool. Node needs a `next` member, which links the free
// list.
template <class Node, class Alloc = DefaultMemoryAllocator>
class ObjectPool {
public:
    // Describes one block. It has no destructor for its storage; the pool's destructor releases
    // that.
    struct _Node {
        explicit _Node(uint64_t cap) : capacity(cap) {
            if (cap == 0)
                throw std::invalid_argument("capacity must be at least 1.");
            nodes = static_cast<Node*>(Alloc::Allocate(sizeof(Node) * cap));
            if (!nodes)
                throw std::bad_alloc();
        }
        Node* nodes = nullptr;
        uint64_t capacity;
        _Node* next = nullptr;
    };

    ObjectPool() : firstBlock(32) { nodes = firstBlock.nodes; }
    ~ObjectPool() {
        // Starts after firstBlock, which is a member and must not be deleted; only its storage is
        // freed, below.
        for (_Node* b = firstBlock.next; b;) {
            _Node* next = b->next;
            Alloc::Free(b->nodes);
            delete b;
            b = next;
        }
        Alloc::Free(firstBlock.nodes);
    }
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // Raw storage for one node; the caller constructs it.
    Node* Take() {
        // Returned nodes are used up before fresh ones. `used` counts only the nodes taken from
        // the newest block, as earlier blocks are full.
        if (freeList) {
            Node* n = freeList;
            freeList = n->next;
            return n;
        }
        if (used >= blockCapacity)
            _AllocateNewNode();
        return &nodes[used++];
    }
    // The value in n must already be destroyed. This overwrites n->next, so a caller walking a
    // chain has to read it beforehand.
    void Give(Node* n) {
        n->next = freeList;
        freeList = n;
    }
    uint64_t BlockCapacity() const { return blockCapacity; }

private:
    void _AllocateNewNode() {
        uint64_t cap;
        if (used >= maxBlockCapacity) {
            cap = maxBlockCapacity;
        } else {
            if (used > UINT64_MAX / 2)
                throw std::overflow_error("size became too big.");
            // The full block had `used` nodes, so sizes run 32, 64, 128 and so on up to 524288,
            // after which each block has 1000000.
            cap = std::min<uint64_t>(2 * used, maxBlockCapacity);
        }
        // May throw, and therefore comes before any member changes; the pool then remains as it
        // was.
        _Node* block = new _Node(cap);
        lastBlock->next = block;
        lastBlock = block;
        nodes = block->nodes;
        blockCapacity = cap;
        used = 0;
    }

    Node* nodes = nullptr;
    Node* freeList = nullptr;
    uint64_t used = 0;
    // Must equal the size given to firstBlock in the constructor, or Take would run past the block
    // or waste part of it.
    uint64_t blockCapacity = 32;
    _Node firstBlock;
    _Node* lastBlock = &firstBlock;
    uint64_t maxBlockCapacity = 1000000;
};

// The `next` field of a bucket slot has three states: EmptyMark for an unused slot, null for a
// single entry, otherwise the first pooled node of its chain. In an unused slot the other fields
// are uninitialised memory and must not be read.
template <class K, class V, class Eq = DefaultEqualityComparer, class Alloc = DefaultMemoryAllocator>
class Dictionary {
    struct Node {
        Node* next;
        uint64_t hash;
        K key;
        V value;
    };
    // All bits set is not the address of a node, and null is already taken as the end of a chain.
    static Node* EmptyMark() { return reinterpret_cast<Node*>(~uintptr_t(0)); }
    using Pool = ObjectPool<Node, Alloc>;

public:
    Dictionary() { buckets = NewBuckets(bucketCount); }
    ~Dictionary() {
        DestroyValues(false);
        Alloc::Free(buckets);
        delete pool;
    }
    Dictionary(const Dictionary&) = delete;
    Dictionary& operator=(const Dictionary&) = delete;

    uint64_t Count() const { return count; }
    uint64_t BucketCount() const { return bucketCount; }
    // Bucket index of key and whether its entry sits inline (not in a pool node).
    bool IsInline(const K& key) const {
        const Node& slot = buckets[Eq::Hash(key) % bucketCount];
        return slot.next != EmptyMark() && Eq::Hash(slot.key) == Eq::Hash(key) && Eq::Equal(slot.key, key);
    }
    // Stays 0 until a first collision creates the pool.
    uint64_t PoolBlockCapacity() const { return pool ? pool->BlockCapacity() : 0; }

    // The pointer holds until the entries are cleared or an insertion grows the table, which
    // copies each value to a new place.
    V* TryGetValue(const K& key) {
        Node* n = Find(key);
        return n ? &n->value : nullptr;
    }
    template <class Factory>
    V& GetOrCreateValue(const K& key, Factory factory) {
        if (Node* n = Find(key))
            return n->value;
        // The factory runs only for a missing key, and before Insert picks a slot, so a factory
        // that adds other keys to this map does not leave Insert with an outdated slot.
        return Insert(key, factory());
    }
    V& operator[](const K& key) {
        return GetOrCreateValue(key, [] { return V(); });
    }
    void Set(const K& key, V value) {
        if (Node* n = Find(key))
            n->value = std::move(value);
        else
            Insert(key, std::move(value));
    }
    void Clear() {
        // The bucket array and the pool are kept for refilling. The count may be reset only
        // afterwards, because DestroyValues uses it to know when to stop.
        if (count)
            DestroyValues(true);
        count = 0;
    }
    // Calls f(key, value) in bucket order, each chain from its slot on.
    template <class F>
    void ForEach(F f) const {
        // Counting entries ends the walk at the last one instead of at the last bucket. f must not
        // insert: growing would free the array being walked.
        uint64_t seen = 0;
        for (uint64_t b = 0; b < bucketCount && seen < count; ++b) {
            if (buckets[b].next == EmptyMark())
                continue;
            for (const Node* n = &buckets[b]; n; n = n->next, ++seen)
                f(n->key, n->value);
        }
    }

private:
    static Node* NewBuckets(uint64_t n) {
        // Guards the multiplication below, which could otherwise wrap and allocate too little.
        if (n > SIZE_MAX / sizeof(Node))
            throw std::bad_alloc();
        Node* b = static_cast<Node*>(Alloc::Allocate(sizeof(Node) * n));
        if (!b)
            throw std::bad_alloc();
        for (uint64_t i = 0; i < n; ++i)
            b[i].next = EmptyMark();
        return b;
    }
    Node* Find(const K& key) const {
        const uint64_t h = Eq::Hash(key);
        Node* n = &buckets[h % bucketCount];
        // Must precede the walk, since the mark is not a pointer that can be followed.
        if (n->next == EmptyMark())
            return nullptr;
        for (; n; n = n->next)
            if (n->hash == h && Eq::Equal(n->key, key))
                return n;
        return nullptr;
    }
    // The key must not be present yet; callers check with Find, and a second entry would not be
    // noticed here.
    V& Insert(const K& key, V value) {
        const uint64_t h = Eq::Hash(key);
        Node* slot = &buckets[h % bucketCount];
        if (slot->next != EmptyMark()) {
            // The table grows only when a collision meets a full count. With 31 entries in 31
            // buckets, a key for a free slot is simply added, while one for an occupied slot first
            // grows the table to 67.
            if (count >= bucketCount) {
                _Resize();
                // Both the array and the modulus have changed, so the old slot is invalid.
                slot = &buckets[h % bucketCount];
            }
        }
        if (slot->next == EmptyMark()) {
            new (slot) Node{nullptr, h, key, std::move(value)};
            ++count;
            return slot->value;
        }
        Node* n = _GetPool()->Take();
        new (n) Node{slot->next, h, key, std::move(value)};
        // New nodes go directly behind the slot, so keys 1, 32 and 63, all in bucket 1 of 31, are
        // visited as 1, 63, 32.
        slot->next = n;
        ++count;
        return n->value;
    }
    Pool* _GetPool() {
        // Created on the first collision, so maps without one do not pay for a block of 32 nodes.
        if (!pool)
            pool = new Pool();
        return pool;
    }
    void _Resize() {
        const uint64_t n = bucketCount;
        uint64_t a;
        if (2 * n < 32) {
            a = 31;
        } else {
            static const int kPrimes[] = {3, 5, 7, 11, 13, 17, 19, 23, 29, 31};
            // Takes the first odd number from 2n + 1 on with no prime factor up to 31. From 31
            // buckets, 63 and 65 fail and 67 is taken. The result need not be prime: 1369 = 37 *
            // 37 would pass.
            a = 2 * n + 1;
            for (;; a += 2) {
                bool ok = true;
                for (int p : kPrimes)
                    if (a % p == 0) {
                        ok = false;
                        break;
                    }
                if (ok)
                    break;
            }
        }
        // Catches 2 * n + 1 having wrapped round to a small number.
        if (a < n)
            throw std::out_of_range("The new required capacity is not supported in this environment.");
        _ResizeAlreadyAdaptedSize(a);
    }
    // Builds the new table beside the old one from the stored hashes. Values are copied, not
    // moved, so that a failure midway leaves the old entries intact.
    void _ResizeAlreadyAdaptedSize(uint64_t a) {
        Node* fresh = NewBuckets(a);
        Pool* freshPool = nullptr;
        try {
            uint64_t moved = 0;
            for (uint64_t b = 0; b < bucketCount && moved < count; ++b) {
                if (buckets[b].next == EmptyMark())
                    continue;
                for (Node* n = &buckets[b]; n; n = n->next, ++moved) {
                    Node* slot = &fresh[n->hash % a];
                    if (slot->next == EmptyMark()) {
                        new (slot) Node{nullptr, n->hash, n->key, n->value};
                    } else {
                        if (!freshPool)
                            freshPool = new Pool();
                        Node* c = freshPool->Take();
                        new (c) Node{slot->next, n->hash, n->key, n->value};
                        slot->next = c;
                    }
                }
            }
        } catch (...) {
            Alloc::Free(fresh);
            delete freshPool;
            throw;
        }
        // Nothing is released until every entry has its copy. The old values must go first, while
        // buckets, bucketCount and pool still describe the old table.
        DestroyValues(false);
        Alloc::Free(buckets);
        delete pool;
        buckets = fresh;
        bucketCount = a;
        pool = freshPool;
    }
    // Destroys the stored values; with reuse, empties the slots and returns
    // chained nodes to the pool's free list.
    void DestroyValues(bool reuse) {
        uint64_t seen = 0;
        for (uint64_t b = 0; b < bucketCount && seen < count; ++b) {
            Node* slot = &buckets[b];
            if (slot->next == EmptyMark())
                continue;
            Node* n = slot->next;
            slot->value.~V();
            ++seen;
            while (n) {
                // Read before the node is given back, as Give reuses its next field.
                Node* next = n->next;
                n->value.~V();
                if (reuse)
                    pool->Give(n);
                n = next;
                ++seen;
            }
            if (reuse)
                slot->next = EmptyMark();
        }
    }

    Node* buckets = nullptr;
    // Counts slot entries and pooled ones together. The bucket walks stop by it, so it must match
    // the stored entries exactly.
    uint64_t count = 0;
    uint64_t bucketCount = 31;
    Pool* pool = nullptr;
};
