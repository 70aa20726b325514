/*
 * Lays out the fields of one table for two versions, the loaded and the current one, and answers
 * where a field's value lies. ClearTypes sets the versions that AddType judges fields by, so it
 * comes first; AddType then hands out offsets, and SetupNeededTypes picks from the resulting list.
 * The list, the owner's field-id entries and the static place cache describe the same fields, so a
 * change to a field's placement has to reach all three.
 */
#include "data/typegroup.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/datahooks.h"

// ---------------------------------------------------------------------------
// TTypeData

TTypeData::TTypeData(int id, eTypeData kind, int versionIn, int versionOut)
    : m_id(id), m_linkTable(eAnyTable), m_kind(kind), m_versionIn(versionIn), m_versionOut(versionOut) {}

TTypeData::TTypeData(int id, eTypeData kind, eBrennacTable linkTable, int versionIn, int versionOut)
    : m_id(id), m_linkTable(linkTable), m_kind(kind), m_versionIn(versionIn), m_versionOut(versionOut) {}

TTypeData::TTypeData(int id, eTypeData kind, eSaveGame saveGame, int versionIn, int versionOut, int saveGameIn,
                     int saveGameOut, eBrennacTable linkTable)
    : m_id(id),
      m_linkTable(linkTable),
      m_kind(kind),
      m_versionIn(versionIn),
      m_versionOut(versionOut),
      m_saveGameIn(saveGameIn),
      m_saveGameOut(saveGameOut),
      m_saveGame(saveGame) {}

static bool fitsSaveGame(eSaveGame kind, bool saveGame) {
    if (saveGame)
        return kind == eSaveGameOnly || kind == eSaveGameBoth;
    return kind == eSaveGameNo || kind == eSaveGameBoth;
}

bool TTypeData::IsFittingSaveGameType(bool saveGame) const { return fitsSaveGame(m_saveGame, saveGame); }

// One shared descriptor with id and kind -1. Being static, it lets GetTypeData return a reference
// even for a field that does not exist.
const TTypeData& TTypeData::Empty() {
    static const TTypeData empty;
    return empty;
}

// ---------------------------------------------------------------------------
// TTypeGroup

std::atomic<uint64_t> TTypeGroup::s_placeCache[kPlaceCacheSize];

namespace {

// Place keys are multiples of 256 (the kind goes below), handed out once
// each; 0 once they run out.
uint32_t newPlaceKey() {
    // Starting at 1 keeps 0 free as the mark for "no key". The last usable number is 2^24 - 1,
    // which still fits into 32 bits after the shift.
    static std::atomic<uint32_t> next{1};
    const uint32_t n = next.fetch_add(1, std::memory_order_relaxed);
    return n < (1u << 24) ? n << 8 : 0;
}

}  // namespace

void TTypeGroup::RememberPlace(int fieldId, eTypeData kind, int offset) const {
    // The unsigned cast turns negative ids into huge numbers, so one comparison guards both ends
    // of the array.
    if (m_placeKey == 0 || static_cast<uint32_t>(fieldId) >= kPlaceCacheSize || offset < 0)
        return;
    // With place key 512, a kind of value 1 and offset 16, the high half holds 16 and the low half
    // 512 + 2 = 514. Both halves travel in one atomic word, so a reader cannot pair one field's
    // key with another's offset.
    const uint64_t word = static_cast<uint64_t>(static_cast<uint32_t>(offset)) << 32 | (m_placeKey + PlaceKind(kind));
    s_placeCache[fieldId].store(word, std::memory_order_relaxed);
}

void TTypeGroup::ForgetPlaces(int from, int count) {
    for (int f = std::max(from, 0); f < from + count && static_cast<uint32_t>(f) < kPlaceCacheSize; ++f)
        s_placeCache[f].store(0, std::memory_order_relaxed);
}

TTypeGroup::TTypeGroup(TBrennac* owner, int nameId, eBrennacTable table, eSaveGame saveGame, int versionIn,
                       int versionOut, int saveGameIn, int saveGameOut)
    : m_table(table),
      m_saveGame(saveGame),
      m_nameId(nameId),
      m_versionIn(versionIn),
      m_versionOut(versionOut),
      m_saveGameIn(saveGameIn),
      m_saveGameOut(saveGameOut),
      m_owner(owner),
      m_placeKey(newPlaceKey()) {}

TTypeGroup::TTypeGroup(TBrennac* owner, int nameId, eBrennacTable table, int versionIn, int versionOut)
    : TTypeGroup(owner, nameId, table, eSaveGameBoth, versionIn, versionOut, -1, -1) {}

TTypeGroup::~TTypeGroup() {
    for (TTypeData* t : m_types) {
        ForgetPlaces(t->m_id, 1);
        delete t;
    }
}

void TTypeGroup::ClearTypes(int loadedVersion, int currentVersion) {
    // Entries keep naming this table, but the placements they carry die
    // with the descriptors.
    for (TTypeData* t : m_types) {
        TBrennac::TFieldIdEntry* entry = m_owner ? m_owner->GetFieldIdEntry(t->m_id) : nullptr;
        // The entry may name another table by now, whose placement has to stay.
        if (entry && entry->table == m_table)
            entry->Unplace();
        ForgetPlaces(t->m_id, 1);
        delete t;
    }
    m_types.clear();
    // The needed list points into the field list; it would dangle otherwise.
    m_needed.clear();
    m_blankBlock.clear();
    m_constructedFields.clear();
    m_sizeData = 0;
    m_sizeTemp = 0;
    m_loadedVersion = loadedVersion;
    m_currentVersion = currentVersion;
    m_scrambled = false;
}

// The start is included and the end is not, with -1 for no end: for 5 to 8, version 7 is in range
// and 8 is not.
static bool inRange(int version, int a, int b) { return version >= a && (b == -1 || version < b); }

static_assert(std::is_trivially_copyable_v<wxPoint> && std::is_trivially_copyable_v<wxRect> &&
                  std::is_trivially_copyable_v<TLink>,
              "values of the plain kinds are copied whole");

// Kinds whose created value may be copied byte for byte into a new block.
static bool isPlainKind(eTypeData kind) {
    switch (kind) {
    case TYPE_BOOL:
    case TYPE_INT:
    case TYPE_FLOAT:
    case TYPE_POINT:
    case TYPE_RECT:
    case TYPE_LINK: return true;
    // A kind without size takes no bytes in the block, so it too stays off the list of values
    // constructed for each object.
    default: return TData::GetDataSize(kind) == 0;
    }
}

void TTypeGroup::ConstructBlock(unsigned char* block) const {
    // The copy has to come first: the blank block spans the whole data size, including the room of
    // the constructed fields, and would overwrite their values if copied later.
    if (!m_blankBlock.empty())
        std::memcpy(block, m_blankBlock.data(), m_blankBlock.size());
    for (const auto& [offset, kind] : m_constructedFields)
        TData::CreateDataInstance(kind, block + offset);
}

static uint32_t alignUp(uint32_t offset, uint32_t align) {
    // An alignment of 0 or 1 needs no rounding, and leaving here also avoids a division by zero.
    // Otherwise offset 13 with alignment 8 becomes 20 / 8 * 8 = 16.
    if (align <= 1)
        return offset;
    return (offset + align - 1) / align * align;
}

// Works in three steps: merge the field's version bounds into one range a to b, claim the owner's
// entry for the id, then give the field room in the data block or the temporary block. Offsets
// follow the order of the calls, so adding the same fields in another order can give another
// layout.
void TTypeGroup::AddType(TTypeData&& field) {
    int a, b;
    switch (field.m_saveGame) {
    case eSaveGameOnly:
        a = field.m_saveGameIn;
        b = field.m_saveGameOut;
        break;
    case eSaveGameBoth:
        // A field stored in both kinds of file takes the later start and the later end: starts 10
        // and 12 give 12, ends 20 and 30 give 30. If either bound is -1 the result is -1, which
        // means no lower limit for versions from 0 up, or no end.
        a = (field.m_versionIn == -1 || field.m_saveGameIn == -1) ? -1
                                                                  : std::max(field.m_versionIn, field.m_saveGameIn);
        b = (field.m_versionOut == -1 || field.m_saveGameOut == -1) ? -1
                                                                    : std::max(field.m_versionOut, field.m_saveGameOut);
        break;
    default:
        a = field.m_versionIn;
        b = field.m_versionOut;
        break;
    }
    const bool loadedIn = inRange(m_loadedVersion, a, b);
    if (!loadedIn && !inRange(m_currentVersion, a, b))
        return;

    TBrennac::TFieldIdEntry* entry = m_owner ? m_owner->GetFieldIdEntry(field.m_id) : nullptr;
    if (!entry) {
        BRN_LOG(0, L"TTypeGroup::AddType: field id %d is outside the field-id table of table %d", field.m_id,
                static_cast<int>(m_table));
        return;
    }
    entry->table = m_table;
    // Taken before the push below, so it is the position the new descriptor will get. If the id
    // was added before, the entry now leads to the later descriptor.
    entry->index = static_cast<int>(m_types.size());
    entry->valid = true;
    ForgetPlaces(field.m_id, 1);

    const uint32_t size = static_cast<uint32_t>(TData::GetDataSize(field.m_kind));
    const uint32_t align = static_cast<uint32_t>(TData::GetDataAlign(field.m_kind));
    // The field has ended by the current version, so it can only have passed the check above
    // because the loaded version has it. With a range of 3 to 8, loaded version 5 and current
    // version 10, its value is in the file but gets room only in the temporary block.
    if (b != -1 && m_currentVersion >= b) {
        field.m_temporary = true;
        field.m_inFile = true;
        m_sizeTemp = alignUp(m_sizeTemp, align);
        field.m_offset = static_cast<int>(m_sizeTemp);
        m_sizeTemp += size;
    } else {
        field.m_temporary = false;
        // A field newer than the loaded version gets room in the data block but is not expected in
        // the file: range 7 onwards, loaded 5, current 10.
        field.m_inFile = loadedIn;
        m_sizeData = alignUp(m_sizeData, align);
        field.m_offset = static_cast<int>(m_sizeData);
        m_sizeData += size;
        // New bytes are zeroed, alignment gaps included. Growing can move the buffer, so the
        // address below is taken from data() afterwards.
        m_blankBlock.resize(m_sizeData);
        if (isPlainKind(field.m_kind))
            TData::CreateDataInstance(field.m_kind, m_blankBlock.data() + field.m_offset);
        else
            m_constructedFields.emplace_back(static_cast<uint32_t>(field.m_offset), field.m_kind);
    }
    // Each descriptor is a heap object of its own, so pointers in the needed list or held by
    // callers stay valid when this vector grows.
    m_types.push_back(new TTypeData(field));
    m_fieldIds = m_owner->GetFieldIdEntry(0);
    // The base is the key of kind 0, to which GetDataOffset adds the kind it looks for: table 14
    // gives 14 * 64 = 896, and kind 2 there has key 898.
    m_quickBounds = static_cast<uint64_t>(TFieldIdEntry::PlacedKey(m_table, 0)) << 32 |
                    static_cast<uint32_t>(m_owner->GetFieldIdTableSize());
    // Has to follow the push: the entry's index would otherwise be past the end of m_types and the
    // field would stay unplaced.
    refreshPlacement(*entry);
}

void TTypeGroup::refreshPlacement(TFieldIdEntry& entry) const {
    if (entry.table != m_table)
        return;  // another table's field
    // Cleared first, so that the early returns below leave the entry unplaced and GetDataOffset
    // answers false for it.
    entry.Unplace();
    if (!entry.valid || entry.index < 0 || static_cast<size_t>(entry.index) >= m_types.size())
        return;
    const TTypeData& t = *m_types[static_cast<size_t>(entry.index)];
    const int kind = static_cast<int>(t.m_kind);
    // A temporary field's offset counts from the start of the other block; placed here, it would
    // lead readers to unrelated bytes of the data block.
    if (t.m_temporary || t.m_offset < 0 || kind < 0 || kind >= TYPE_COUNT)
        return;
    entry.Place(m_table, kind, t.m_offset);
}

void TTypeGroup::OnCreate(TBrennacObject* object) const {
    if (m_create)
        m_create(object);
}

void TTypeGroup::OnInit(TBrennacObject* object) const {
    if (m_init)
        m_init(object);
}

bool TTypeGroup::GetNameInList(const TBrennacObject* object, wxString& out) const {
    if (!m_nameInList)
        return false;
    out = m_nameInList(object);
    return true;
}

// Rebuilds the needed list from nothing, in the order m_types has at this moment. A later
// SetScrambled does not reorder it, so the order of the two calls matters.
void TTypeGroup::SetupNeededTypes(bool saveGame, bool linksOnly, bool skipTemporary) {
    m_needed.clear();
    if (!IsFittingSaveGameType(saveGame))
        return;
    for (TTypeData* t : m_types) {
        if (linksOnly && t->m_kind != TYPE_LINK && t->m_kind != TYPE_LINKS)
            continue;
        if (!t->IsFittingSaveGameType(saveGame))
            continue;
        if (!t->m_inFile)
            continue;
        if (skipTemporary && t->m_temporary)
            continue;
        m_needed.push_back(t);
    }
}

bool TTypeGroup::IsFittingSaveGameType(bool saveGame) const { return fitsSaveGame(m_saveGame, saveGame); }

bool TTypeGroup::AppliesToFileVersion(bool saveGame, int fileVersion) const {
    if (!IsFittingSaveGameType(saveGame))
        return false;
    // Only the bounds for the file's own kind count here, unlike in AddType, which merges both
    // pairs for a field stored in both.
    const int a = saveGame ? m_saveGameIn : m_versionIn;
    const int b = saveGame ? m_saveGameOut : m_versionOut;
    return fileVersion >= a && (b == -1 || fileVersion < b);
}

const TTypeData* TTypeGroup::GetTypeDataPtr(int fieldId) const {
    const TBrennac::TFieldIdEntry* entry = m_owner ? m_owner->GetFieldIdEntry(fieldId) : nullptr;
    // The owner's field-id table serves all its tables, so an entry counts only while it names
    // this one.
    if (!entry || !entry->valid || entry->table != m_table)
        return nullptr;
    if (entry->index < 0 || static_cast<size_t>(entry->index) >= m_types.size())
        return nullptr;
    return m_types[static_cast<size_t>(entry->index)];
}

void TTypeGroup::logMissing(int fieldId) const {
    BRN_LOG(1, L"Tried to access invalid field. Field %s (id: %d) does not exist in table %s (id: %d).",
            brnXmlName(fieldId), fieldId, brnXmlName(m_nameId), m_nameId);
}

const TTypeData& TTypeGroup::GetTypeData(int fieldId) const {
    if (const TTypeData* t = GetTypeDataPtr(fieldId))
        return *t;
    logMissing(fieldId);
    return TTypeData::Empty();
}

int TTypeGroup::GetType(int fieldId, bool logMissingField) const {
    if (const TTypeData* t = GetTypeDataPtr(fieldId))
        return static_cast<int>(t->m_kind);
    if (logMissingField)
        logMissing(fieldId);
    return -1;
}

// Searches the list by id instead of using the entry. For an id listed twice it answers the first
// in the present order, while GetTypeDataPtr answers the one the entry names.
eBrennacTable TTypeGroup::GetTypeLink(int fieldId) const {
    for (const TTypeData* t : m_types)
        if (t->m_id == fieldId)
            return t->m_linkTable;
    return eAnyTable;
}

void TTypeGroup::SetScrambled(int seed) {
    // A second pass would shuffle the shuffled list again; the flag holds until ClearTypes resets
    // it.
    if (m_scrambled)
        return;
    const int n = static_cast<int>(m_types.size());
    // With a single field the divisor n - 1 below would be 0.
    if (n >= 2) {
        for (int i = 0; i < n; ++i) {
            // The partner depends only on the field's id, the seed and the count, so the same list
            // and seed give the same order again. With four fields, seed 0 and id 5 in front, r is
            // 5 % 3 = 2 and positions 0 and 3 swap. As r is at most n - 2, r + 1 stays inside the
            // list.
            const int r = (m_types[static_cast<size_t>(i)]->m_id + seed) % (n - 1);
            if (r >= i) {
                std::swap(m_types[static_cast<size_t>(i)], m_types[static_cast<size_t>(r + 1)]);
                if (m_owner) {
                    TBrennac::TFieldIdEntry* ei = m_owner->GetFieldIdEntry(m_types[static_cast<size_t>(i)]->m_id);
                    TBrennac::TFieldIdEntry* er = m_owner->GetFieldIdEntry(m_types[static_cast<size_t>(r + 1)]->m_id);
                    // The entries trade positions along with the descriptors, so that lookups by
                    // id still find their own field.
                    if (ei && er)
                        std::swap(ei->index, er->index);
                }
            }
        }
        // Offsets do not move, but a field id listed twice may now name the
        // other descriptor.
        if (m_owner)
            for (const TTypeData* t : m_types)
                if (TBrennac::TFieldIdEntry* e = m_owner->GetFieldIdEntry(t->m_id)) {
                    ForgetPlaces(t->m_id, 1);
                    refreshPlacement(*e);
                }
    }
    m_scrambled = true;
}
