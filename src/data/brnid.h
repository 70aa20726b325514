// Object ids and link values: plain values without owned memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <vector>

class TProjectFileWriter;
class TLinkList;

// The identity of a data object: its number within its table, then the
// table. (-1,-1) names no object.
class TId {
public:
    int32_t nr = -1;     // object number within the table
    int32_t table = -1;  // eBrennacTable

    TId() = default;
    TId(int objectNr, int tableId) : nr(objectNr), table(tableId) {}
    TId(const TId&) = default;
    TId& operator=(const TId&) = default;

    int GetNr() const { return nr; }
    int GetTable() const { return table; }

    bool operator==(const TId& o) const { return nr == o.nr && table == o.table; }
    bool operator!=(const TId& o) const { return !(*this == o); }
};

// The id as one integer: object number << 7, table in the low 7 bits (the
// table -1 as 127).
long PackId(const TId& id);
TId UnpackId(long packed);

// The value of a link field.
class TLink {
public:
    enum : uint8_t { FlagParent = 1, FlagAny = 2 };

    TLink() = default;
    explicit TLink(bool any) : m_flags(any ? FlagAny : 0) {}
    TLink(const TId& target, int field, bool parent)
        : m_target(target), m_field(static_cast<int16_t>(field)), m_flags(parent ? FlagParent : 0) {}
    TLink(const TLink&) = default;
    TLink& operator=(const TLink&) = default;

    void Clear() {
        m_target = TId();
        m_field = -1;
        m_flags = 0;
    }

    const TId& GetId() const { return m_target; }
    int GetField() const { return m_field; }
    bool IsParentLink() const { return (m_flags & FlagParent) != 0; }
    bool IsAnyLink() const { return (m_flags & FlagAny) != 0; }

    bool operator==(const TLink& o) const;
    bool operator!=(const TLink& o) const { return !(*this == o); }

    // Writes the link as one element named by the field, without content.
    bool Serialize(TProjectFileWriter& writer, int field) const;
    // Writes a link list as an element named by the field with one "Link"
    // child per entry. Always true.
    static bool Serialize(TProjectFileWriter& writer, int field, const TLinkList& list);
    // The loading setter used by the project readers.
    void Serialize(int number, int table, int field, bool parentLink, bool anyLink) {
        m_target = TId(number, table);
        m_field = static_cast<int16_t>(field);
        m_flags = static_cast<uint8_t>((parentLink ? FlagParent : 0) | (anyLink ? FlagAny : 0));
    }

private:
    TId m_target;
    int16_t m_field = -1;
    uint8_t m_flags = 0;
};

// The value of a link-list field: its links in order, with the vector
// operations the database uses. One link is held in place, more in an
// array of their own; 16 bytes, where a vector takes 24 and an array for
// its first link. Moves keep the links where they are. Aligned as a pointer,
// so that the array's address stays where a leak checker looks for pointers:
// at 4 bytes past such a place it went unseen, and every array was reported
// lost.
class alignas(void*) TLinkList {
public:
    using value_type = TLink;
    using iterator = TLink*;
    using const_iterator = const TLink*;

    TLinkList() noexcept { new (&m_one) TLink(); }
    TLinkList(std::initializer_list<TLink> links);
    TLinkList(const TLinkList& other);
    TLinkList(TLinkList&& other) noexcept;
    TLinkList& operator=(const TLinkList& other);
    TLinkList& operator=(TLinkList&& other) noexcept;
    TLinkList& operator=(std::initializer_list<TLink> links);
    ~TLinkList() { freeArray(); }

    size_t size() const { return m_count & kCountMask; }
    bool empty() const { return size() == 0; }
    // How many links fit before the links move to a larger array.
    size_t capacity() const { return onArray() ? arrayPart().capacity : 1; }

    TLink* data() { return onArray() ? arrayPart().links : &m_one; }
    const TLink* data() const { return onArray() ? arrayPart().links : &m_one; }
    iterator begin() { return data(); }
    iterator end() { return data() + size(); }
    const_iterator begin() const { return data(); }
    const_iterator end() const { return data() + size(); }
    TLink& operator[](size_t i) { return data()[i]; }
    const TLink& operator[](size_t i) const { return data()[i]; }
    TLink& front() { return data()[0]; }
    const TLink& front() const { return data()[0]; }
    TLink& back() { return data()[size() - 1]; }
    const TLink& back() const { return data()[size() - 1]; }

    void push_back(const TLink& link) {
        const TLink copy = link;  // link may lie in this list
        emplace_back() = copy;
    }
    // A blank link at the end, for the caller to fill.
    TLink& emplace_back() {
        const size_t count = size();
        if (count == capacity())
            grow(2 * count);
        TLink* place = new (data() + count) TLink();
        ++m_count;
        return *place;
    }
    iterator insert(const_iterator position, const TLink& link);
    iterator erase(const_iterator position) { return erase(position, position + 1); }
    iterator erase(const_iterator first, const_iterator last);
    // Keeps the room the links had.
    void clear() { m_count &= ~kCountMask; }
    void reserve(size_t n) {
        if (n > capacity())
            grow(n);
    }
    // New places hold blank links.
    void resize(size_t n);

    // Same links in the same order.
    bool operator==(const TLinkList& other) const;
    bool operator!=(const TLinkList& other) const { return !(*this == other); }

private:
    static constexpr uint32_t kOnArray = 1u << 31;
    static constexpr uint32_t kCountMask = kOnArray - 1;
    // Where the links are when there is more than room for one: kept in
    // the place of the one link, as 4-byte words.
    struct TArrayPart {
        TLink* links;
        uint32_t capacity;
    };
    bool onArray() const { return (m_count & kOnArray) != 0; }
    TArrayPart arrayPart() const;
    void setArray(TLink* links, uint32_t capacity);
    void freeArray();
    // Takes over the other's links (this holds none); the other is left empty.
    void take(TLinkList& other);
    // Room for at least n links, the first count kept.
    void grow(size_t n);

    union {
        TLink m_one;
        uint32_t m_words[3];
    };
    uint32_t m_count = 0;  // the links, with kOnArray when they are in an array
};
