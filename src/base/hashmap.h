// The engine's chained hash maps.
//
// The bucket count is fixed when a map is made and there is no rehash: each
// owner picks a count that suits its expected size, and iteration order (bucket
// index ascending, then insertion order within a bucket) depends only on the
// keys and that count. Nodes never move, so references into a map stay valid
// until their entry is removed or the map is destroyed.
//
// A hash functor returns a 64-bit unsigned value that the map reduces modulo
// its bucket count. Keys compare with ==, unless the functor has a static
// `equal(const Key&, const Key&)`, which is then used instead (for key types
// whose equality is not operator==).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>

// ---------------------------------------------------------------------------
// String hash

namespace brnhash_detail {

inline uint64_t mixUnit(uint64_t h, int64_t c) {
    h += static_cast<uint64_t>(c);
    h += h << 10;
    h ^= h >> 6;
    return h;
}

inline uint64_t finish(uint64_t h) {
    h += h << 3;
    h ^= h >> 11;
    h += h << 15;
    return h;
}

}  // namespace brnhash_detail

// Bytes count as signed 8-bit values, so non-ASCII UTF-8 adds negative units;
// stored hashes and bucket choices depend on that.
inline uint64_t brnStringHash64(const char* s) {
    if (!s)
        return 0;
    uint64_t h = 0;
    for (; *s; ++s)
        h = brnhash_detail::mixUnit(h, static_cast<int64_t>(static_cast<signed char>(*s)));
    return brnhash_detail::finish(h);
}

inline uint64_t brnStringHash64(const wchar_t* s) {
    if (!s)
        return 0;
    uint64_t h = 0;
    for (; *s; ++s)
        h = brnhash_detail::mixUnit(h, static_cast<int64_t>(static_cast<int32_t>(*s)));
    return brnhash_detail::finish(h);
}

// The hash runs up to the first terminator, even for strings holding a NUL.
inline uint64_t brnStringHash64(const std::string& s) { return brnStringHash64(s.c_str()); }
inline uint64_t brnStringHash64(const std::wstring& s) { return brnStringHash64(s.c_str()); }

inline unsigned int wxStringHash(const wchar_t* s) { return static_cast<unsigned int>(brnStringHash64(s)); }
inline unsigned int wxStringHash(const std::wstring& s) { return static_cast<unsigned int>(brnStringHash64(s)); }
inline unsigned int wxStringHash(const char* s) { return static_cast<unsigned int>(brnStringHash64(s)); }
inline unsigned int wxStringHash(const std::string& s) { return static_cast<unsigned int>(brnStringHash64(s)); }

inline bool wxStringEqual(const std::wstring& a, const std::wstring& b) {
    return a.size() == b.size() && a.compare(b) == 0;
}

// A null pointer equals only another null pointer.
inline bool wxStringEqual(const char* a, const char* b) {
    if (!a || !b)
        return a == b;
    return std::strcmp(a, b) == 0;
}

inline unsigned int wxIntegerHash(int v) { return static_cast<unsigned int>(v); }
inline bool wxIntegerEqual(int a, int b) { return a == b; }

// ---------------------------------------------------------------------------
// Hash functors

// Integer-like keys (int, short, enums, long long): the key as a 32-bit int
// (sign-extended or cut), taken as unsigned.
template <class T = int>
struct IntegerHash {
    template <class K>
    uint64_t operator()(const K& key) const {
        return static_cast<uint64_t>(static_cast<unsigned int>(static_cast<int>(key)));
    }
};

// Pointer keys: the address itself.
template <class T = void>
struct PointerHash {
    uint64_t operator()(const void* p) const { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }
};

// Object ids: two 32-bit ints (object number, table); the hash is their
// 32-bit unsigned sum. Read through memcpy so that any two-int id type fits
// without this layer knowing the data model.
struct TIdHash {
    template <class Id>
    uint64_t operator()(const Id& id) const {
        static_assert(std::is_standard_layout_v<Id> && sizeof(Id) == 2 * sizeof(int32_t),
                      "TIdHash expects an id of two 32-bit ints");
        int32_t parts[2];
        std::memcpy(parts, &id, sizeof parts);
        return static_cast<uint64_t>(static_cast<uint32_t>(parts[0]) + static_cast<uint32_t>(parts[1]));
    }
};

template <class CharPtr>
struct StringHash;

template <>
struct StringHash<char const*> {
    uint64_t operator()(const char* s) const { return brnStringHash64(s); }
    uint64_t operator()(const std::string& s) const { return brnStringHash64(s); }
};

template <>
struct StringHash<wchar_t const*> {
    uint64_t operator()(const wchar_t* s) const { return brnStringHash64(s); }
    uint64_t operator()(const std::wstring& s) const { return brnStringHash64(s); }
};

namespace brnhash_detail {

template <class K>
concept TwoIntId = std::is_class_v<K> && std::is_standard_layout_v<K> && sizeof(K) == 2 * sizeof(int32_t) &&
                   requires(const K& a, const K& b) {
    { a == b } -> std::convertible_to<bool>;
};

template <class K>
struct DefaultHash {
    static_assert(sizeof(K) == 0, "no default hash for this key type: pass a hash functor");
};
template <class K>
requires std::is_integral_v<K> || std::is_enum_v<K>
struct DefaultHash<K> {
    using type = IntegerHash<K>;
};
template <class K>
requires std::is_pointer_v<K>
struct DefaultHash<K> {
    using type = PointerHash<K>;
};
template <class K>
requires TwoIntId<K>
struct DefaultHash<K> {
    using type = TIdHash;
};

}  // namespace brnhash_detail

// The hash a HashMap uses when none is named: integers and enums hash as
// IntegerHash, pointers as PointerHash, two-int ids as TIdHash.
template <class K>
struct KeyHash : brnhash_detail::DefaultHash<K>::type {};

// ---------------------------------------------------------------------------
// The chained map shared by HashMap and StringHashMap

namespace brnhash_detail {

template <class Hash, class Key>
concept HasEqual = requires(const Key& a, const Key& b) {
    { Hash::equal(a, b) } -> std::convertible_to<bool>;
};

template <class Key, class Value, class Hash>
class ChainedMap {
public:
    struct Node {
        Key first;
        Value second;
        Node* next;
    };

    template <bool Const>
    class Iter {
        using MapPtr = std::conditional_t<Const, const ChainedMap*, ChainedMap*>;
        using NodePtr = std::conditional_t<Const, const Node*, Node*>;

    public:
        using value_type = Node;
        using reference = std::conditional_t<Const, const Node&, Node&>;
        using pointer = NodePtr;

        Iter() = default;
        Iter(unsigned int bucket, NodePtr node, MapPtr map) : m_bucket(bucket), m_node(node), m_map(map) {}
        // A mutable iterator converts to a const one.
        template <bool C = Const>
        requires C Iter(const Iter<false>& o) : m_bucket(o.bucketIndex()), m_node(o.node()), m_map(o.map()) {}

        reference operator*() const { return *m_node; }
        pointer operator->() const { return m_node; }

        Iter& operator++() {
            if (!m_node)
                return *this;
            if (m_node->next) {
                m_node = m_node->next;
                return *this;
            }
            *this = m_map->firstFrom(m_bucket + 1);
            return *this;
        }
        Iter operator++(int) {
            Iter old = *this;
            ++*this;
            return old;
        }

        bool operator==(const Iter& o) const { return m_node == o.m_node && m_bucket == o.m_bucket; }
        bool operator!=(const Iter& o) const { return !(*this == o); }

        unsigned int bucketIndex() const { return m_bucket; }
        NodePtr node() const { return m_node; }
        MapPtr map() const { return m_map; }

    private:
        friend class ChainedMap;
        unsigned int m_bucket = 0;
        NodePtr m_node = nullptr;
        MapPtr m_map = nullptr;
    };

    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    // A count below 1 would leave no bucket to hash into; such a map gets one.
    // The buckets are made by the first entry: many maps (a class's members,
    // a scope's names) stay empty, and each would zero its whole table.
    explicit ChainedMap(int buckets) : m_buckets(nullptr), m_count(0), m_bucketCount(buckets < 1 ? 1 : buckets) {}

    ~ChainedMap() {
        freeNodes();
        delete[] m_buckets;
    }

    ChainedMap(const ChainedMap&) = delete;
    ChainedMap& operator=(const ChainedMap&) = delete;

    size_t size() const { return m_count; }
    bool empty() const { return m_count == 0; }
    int GetBucketCount() const { return m_bucketCount; }

    // The bucket a key falls into.
    unsigned int bucketOf(const Key& key) const { return reduce(Hash()(key)); }

    Value& operator[](const Key& key) {
        unsigned int b = bucketOf(key);
        Node** link = &madeBuckets()[b];
        for (; *link; link = &(*link)->next)
            if (keysEqual((*link)->first, key))
                return (*link)->second;
        *link = new Node{key, Value(), nullptr};
        ++m_count;
        return (*link)->second;
    }

    void put(const Key& key, const Value& value) {
        unsigned int b = bucketOf(key);
        Node** link = &madeBuckets()[b];
        for (; *link; link = &(*link)->next) {
            if (keysEqual((*link)->first, key)) {
                (*link)->second = value;
                return;
            }
        }
        *link = new Node{key, value, nullptr};
        ++m_count;
    }

    iterator find(const Key& key) {
        if (!m_buckets)
            return end();
        unsigned int b = bucketOf(key);
        for (Node* n = m_buckets[b]; n; n = n->next)
            if (keysEqual(n->first, key))
                return iterator(b, n, this);
        return end();
    }
    const_iterator find(const Key& key) const { return const_cast<ChainedMap*>(this)->find(key); }

    bool get(const Key& key, Value* out) const {
        const_iterator it = find(key);
        if (it == end())
            return false;
        if (out)
            *out = it->second;
        return true;
    }

    bool get(const Key& key, Value** out) {
        iterator it = find(key);
        if (it == end())
            return false;
        if (out)
            *out = &it->second;
        return true;
    }

    bool get(const Key& key, const Value** out) const {
        const_iterator it = find(key);
        if (it == end())
            return false;
        if (out)
            *out = &it->second;
        return true;
    }

    void remove(const Key& key) {
        if (!m_buckets)
            return;
        Node** link = &m_buckets[bucketOf(key)];
        for (; *link; link = &(*link)->next) {
            if (keysEqual((*link)->first, key)) {
                Node* dead = *link;
                *link = dead->next;
                delete dead;
                --m_count;
                return;
            }
        }
    }

    // Frees every entry; the buckets stay.
    void clear() {
        freeNodes();
        m_count = 0;
    }

    iterator begin() { return firstFrom(0); }
    iterator end() { return iterator(static_cast<unsigned int>(m_bucketCount), nullptr, this); }
    const_iterator begin() const { return firstFrom(0); }
    const_iterator end() const { return const_cast<ChainedMap*>(this)->end(); }

protected:
    unsigned int reduce(uint64_t h) const {
        return static_cast<unsigned int>(h % static_cast<uint64_t>(m_bucketCount));
    }

    static bool keysEqual(const Key& a, const Key& b) {
        if constexpr (HasEqual<Hash, Key>)
            return Hash::equal(a, b);
        else
            return a == b;
    }

    Node* chain(unsigned int bucket) const { return m_buckets ? m_buckets[bucket] : nullptr; }

    iterator firstFrom(unsigned int bucket) {
        if (!m_buckets)
            return end();
        for (unsigned int b = bucket; b < static_cast<unsigned int>(m_bucketCount); ++b)
            if (m_buckets[b])
                return iterator(b, m_buckets[b], this);
        return end();
    }
    const_iterator firstFrom(unsigned int bucket) const { return const_cast<ChainedMap*>(this)->firstFrom(bucket); }

private:
    Node** madeBuckets() {
        if (!m_buckets)
            m_buckets = new Node*[static_cast<size_t>(m_bucketCount)]();
        return m_buckets;
    }

    void freeNodes() {
        if (!m_buckets)
            return;
        for (int b = 0; b < m_bucketCount; ++b) {
            Node* n = m_buckets[b];
            while (n) {
                Node* next = n->next;
                delete n;
                n = next;
            }
            m_buckets[b] = nullptr;
        }
    }

    Node** m_buckets;
    size_t m_count;
    int m_bucketCount;
};

template <class Key>
struct StringKeyTraits;
template <>
struct StringKeyTraits<std::string> {
    using CharPtr = const char*;
};
template <class Key>
requires std::derived_from<Key, std::wstring>
struct StringKeyTraits<Key> {
    using CharPtr = const wchar_t*;
};

}  // namespace brnhash_detail

// A map whose keys are hashed by a functor.
template <class Key, class Value, class Hash = KeyHash<Key>>
class HashMap : public brnhash_detail::ChainedMap<Key, Value, Hash> {
public:
    explicit HashMap(int buckets) : brnhash_detail::ChainedMap<Key, Value, Hash>(buckets) {}
};

// A map keyed by text (std::string or wxString) that can also be looked up by
// a C string without building a key. Keys compare over their whole stored
// length; the hash stops at the first terminator.
template <class Key, class Value, class CharPtr = typename brnhash_detail::StringKeyTraits<Key>::CharPtr,
          class Hash = StringHash<CharPtr>>
class StringHashMap : public brnhash_detail::ChainedMap<Key, Value, Hash> {
    using Base = brnhash_detail::ChainedMap<Key, Value, Hash>;
    using Unit = std::remove_cv_t<std::remove_pointer_t<CharPtr>>;

public:
    using Base::find;
    using Base::get;
    using typename Base::const_iterator;
    using typename Base::iterator;

    explicit StringHashMap(int buckets) : Base(buckets) {}

    iterator find(CharPtr s) {
        if (!s)
            return this->end();
        size_t len = std::char_traits<Unit>::length(s);
        unsigned int b = this->reduce(Hash()(s));
        for (auto* n = this->chain(b); n; n = n->next)
            if (n->first.size() == len && std::char_traits<Unit>::compare(n->first.data(), s, len) == 0)
                return iterator(b, n, this);
        return this->end();
    }
    const_iterator find(CharPtr s) const { return const_cast<StringHashMap*>(this)->find(s); }

    bool get(CharPtr s, Value* out) const {
        const_iterator it = find(s);
        if (it == this->end())
            return false;
        if (out)
            *out = it->second;
        return true;
    }

    bool get(CharPtr s, Value** out) {
        iterator it = find(s);
        if (it == this->end())
            return false;
        if (out)
            *out = &it->second;
        return true;
    }
};
