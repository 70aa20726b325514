// Object ids and link values: plain values without owned memory.
#pragma once

#include <cstdint>
#include <vector>

class TProjectFileWriter;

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
    static bool Serialize(TProjectFileWriter& writer, int field, const std::vector<TLink>& list);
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
