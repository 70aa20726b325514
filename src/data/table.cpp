/*
 * Keeps the objects of one database table and finds them by number or by name. The main list is
 * held in ascending object number, and an index maps each number to its position there, so
 * whatever inserts or erases in the list must also correct the index. A second list sorted by name
 * is built at the first GetByName; objects added later wait in a pending list until the next
 * GetByName merges them. New objects take memory from places announced for a load, or else from
 * the table's pool. The rest handles sibling order, the tables that exist just in savegames, and
 * writing.
 */
#include "data/table.h"

#include <algorithm>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/datahooks.h"
#include "data/objectslab.h"
#include "data/projectwriter.h"

namespace {
// A default-made id, compared against to tell whether a parent or mirrored object was given.
const TId kNoId;
}

// The table takes over the schema and deletes it in its destructor; the owner is merely referred
// to. An activeLinkField of -1 means the table has no field that links an active object to the one
// it mirrors.
TTable::TTable(TBrennac* owner, int nameId, int tableId, const wxString& enumeratorName, int gameId, TTypeGroup* schema,
               int activeLinkField, bool flag)
    : m_tableId(static_cast<eBrennacTable>(tableId)),
      m_nameId(nameId),
      m_enumeratorName(enumeratorName),
      m_schema(schema),
      m_activeLinkField(activeLinkField),
      m_flag(flag),
      m_gameId(gameId),
      m_owner(owner) {}

TTable::~TTable() {
    // The objects were made with this schema, so they must go before it is deleted.
    Clear();
    delete m_schema;
}

void TTable::Clear() {
    m_nextId = 0;
    m_versionedId = -1;
    std::vector<TBrennacObject*> objects;
    // The objects are moved to a local list and the indexes emptied before the first object is
    // removed. An object's destructor looks things up in this table, and it then meets an empty
    // table instead of entries for objects already gone.
    objects.swap(m_objects);
    m_index.clear();
    m_nameIndex.clear();
    m_pendingNames.clear();
    m_nameIndexBuilt = false;
    for (TBrennacObject* o : objects)
        o->Remove(false, true, false, true);
    // Load places and pool are closed after the loop, because the objects removed there may live
    // in their memory.
    m_loadPlaces.Close();
    closePool();
}

// ---------------------------------------------------------------------------
// a load's places

TObjectSlab* TTable::TLoadPlaces::Slab(const TTypeGroup* schema) {
    // A slab is made at the first object that needs it and holds as many announced places as fit.
    // With 100 announced and 64 per slab, the first takes 64 and leaves 36 for the next. If
    // creation fails the count drops to 0, so later objects are made without a slab instead of
    // trying again.
    if (!m_slab && m_places > 0) {
        const size_t size = TBrennacObject::AccessSize(schema);
        const size_t align = TBrennacObject::kObjectAlign;
        const size_t cold = TBrennacObject::kColdBytes;
        const size_t places = std::min(m_places, TObjectSlab::PlacesPerSlab(size, align, cold));
        m_slab = TObjectSlab::Create(size, places, align, cold, m_arena);
        m_places = m_slab ? m_places - places : 0;
    }
    return m_slab;
}

// Must follow the creation of each object. Letting go of a full slab here makes the next Slab call
// open another one, or return null when no places are left.
void TTable::TLoadPlaces::Made() {
    if (m_slab && m_slab->Full()) {
        m_slab->Close();
        m_slab = nullptr;
    }
}

// Announced places that were not used are forgotten, and objects made afterwards come from the
// pool.
void TTable::TLoadPlaces::Close() {
    if (m_slab)
        m_slab->Close();
    m_slab = nullptr;
    m_places = 0;
    m_arena = nullptr;
}

// ---------------------------------------------------------------------------
// lookup by number

bool TTable::findPosition(int number, size_t& position) const {
    // The index answers first. Its position is checked against the list size, so an entry pointing
    // past the end counts as not found.
    if (const TIdIndex::Slot* slot = m_index.find(number)) {
        if (static_cast<size_t>(slot->position) < m_objects.size()) {
            position = static_cast<size_t>(slot->position);
            return true;
        }
        return false;
    }
    if (m_objects.empty())
        return false;
    // Binary search for a number the index does not hold; it relies on the list being ascending.
    // The bounds are signed because hi reaches -1 when the number is smaller than the first one.
    long lo = 0;
    long hi = static_cast<long>(m_objects.size()) - 1;
    while (hi >= lo) {
        const long mid = lo + (hi - lo) / 2;
        const int n = m_objects[static_cast<size_t>(mid)]->GetId().nr;
        if (n < number)
            lo = mid + 1;
        else if (n == number) {
            position = static_cast<size_t>(mid);
            return true;
        } else
            hi = mid - 1;
    }
    return false;
}

TBrennacObject* TTable::objectAt(int number) const {
    size_t position = 0;
    return findPosition(number, position) ? m_objects[position] : nullptr;
}

// On a miss out keeps its former value, so callers must look at the result. The silent flag
// suppresses just the log line.
bool TTable::GetObject(const TId& id, TBrnObjRef& out, bool silent) const {
    TBrennacObject* o = GetObject(id);
    if (!o) {
        if (!silent)
            BRN_LOG(1, L"Can't find object %ld in table %s", static_cast<long>(id.nr), brnXmlName(m_nameId));
        return false;
    }
    out.Set(o);
    return true;
}

bool TTable::GetObjectPosition(const TId& id, size_t& position) const { return findPosition(id.nr, position); }

// The list is emptied first. Without byOrder it comes in ascending object number, the order of
// m_objects.
bool TTable::GetList(TBList& list, bool byOrder) const {
    list.clear();
    for (TBrennacObject* o : m_objects)
        list.push_back(o);
    if (byOrder)
        std::sort(list.begin(), list.end(), cmpOrder);
    return true;
}

// The position counts places in the list and is not an object number: with objects 0, 5 and 9,
// position 1 gives object 5.
bool TTable::GetObjectAtPosition(TBrennacObject** out, int position) const {
    if (!out || position < 0 || static_cast<size_t>(position) >= m_objects.size())
        return false;
    *out = m_objects[static_cast<size_t>(position)];
    return true;
}

// The schema is handed out as a pointer that the table still owns, so it is valid no longer than
// the table.
bool TTable::GetTypeGroup(int& nameId, const TTypeGroup** schema) const {
    nameId = m_nameId;
    if (schema)
        *schema = m_schema;
    return true;
}

// ---------------------------------------------------------------------------
// creation

TBrennacObject* TTable::makeObject(int number, int order, bool defaultName) {
    // Null when no load has announced places or all of them are used up; the pool serves the
    // object then.
    TObjectSlab* const slab = m_loadPlaces.Slab(m_schema);
    // Outside a load's slab, objects take places of the table's pool, made
    // again when the schema grew past its places.
    if (!slab) {
        const size_t size = TBrennacObject::AccessSize(m_schema);
        if (m_pool && m_pool->PlaceSize() < size)
            closePool();
        if (!m_pool)
            m_pool = TObjectPool::Create(size, TBrennacObject::kObjectAlign, TBrennacObject::kColdBytes);
    }
    TBrennacObject* object =
        TBrennacObject::CreateBrennacObject(number, order, m_tableId, m_owner, m_schema, defaultName, slab, m_pool);
    // Comes after the creation, so that a slab whose last place was just taken is closed at once.
    m_loadPlaces.Made();
    return object;
}

// Makes an object without entering it in the list or the indexes; TakeLoaded does that later. The
// places belong to the caller, so the table's own slab and pool are not touched.
TBrennacObject* TTable::MakeLoadObject(int number, int order, TLoadPlaces& places) const {
    TBrennacObject* object =
        TBrennacObject::CreateBrennacObject(number, order, m_tableId, m_owner, m_schema, false, places.Slab(m_schema));
    places.Made();
    return object;
}

bool TTable::TakeLoaded(const std::vector<TBrennacObject*>& objects, size_t more) {
    std::vector<int32_t> numbers;
    numbers.reserve(objects.size());
    for (const TBrennacObject* o : objects) {
        // A null entry or an object of another table refuses the whole batch before anything is
        // entered.
        if (!o || o->GetId().table != m_tableId)
            return false;
        numbers.push_back(o->GetId().nr);
    }
    return TakeLoaded(objects, numbers, more);
}

bool TTable::TakeLoaded(const std::vector<TBrennacObject*>& objects, const std::vector<int32_t>& numbers, size_t more) {
    if (numbers.size() != objects.size())
        return false;
    // An empty table starts from -1, so that number 0 is accepted as the first.
    int last = m_objects.empty() ? -1 : m_objects.back()->GetId().nr;
    // The whole batch is checked before the first append, so a refusal leaves the table unchanged.
    // With 7 as the last number held, 8 and 12 pass, while 7 and 9 or 12 and 12 are refused. The
    // strict order also rules out duplicates.
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i] || numbers[i] <= last)
            return false;
        last = numbers[i];
    }
    // The more argument is the number of objects still expected, this batch included. With 10
    // held, a batch of 5 and more at 100, room is made for 110, and the following batches need no
    // new allocation.
    const size_t room = m_objects.size() + std::max(objects.size(), more);
    if (m_objects.capacity() < room) {
        m_objects.reserve(room);
        m_index.reserve(room);
    }
    for (size_t i = 0; i < objects.size(); ++i)
        append(objects[i], numbers[i]);
    return true;
}

void TTable::closePool() {
    if (m_pool)
        m_pool->Close();
    m_pool = nullptr;
}

// Derives the index afresh from the list, which is the authority for both numbers and positions.
void TTable::rebuildIndex() {
    m_index.clear();
    for (size_t i = 0; i < m_objects.size(); ++i)
        m_index.put(m_objects[i]->GetId().nr, static_cast<int>(i), m_objects[i]);
}

void TTable::Reserve(size_t more, TSlabArena* arena) {
    m_objects.reserve(m_objects.size() + more);
    m_index.reserve(m_objects.size() + more);
    // A few objects gain nothing from sharing an allocation.
    if (more >= 8)
        m_loadPlaces.Announce(more, arena);
}

void TTable::shiftPositions(size_t from, int delta) { m_index.shift(static_cast<int>(from), delta); }

// The number must be larger than those already in the list, since nothing here sorts; callers with
// a smaller one use insertSorted.
void TTable::append(TBrennacObject* object, int number) {
    m_objects.push_back(object);
    m_index.put(number, static_cast<int>(m_objects.size() - 1), object);
    // The sizes differ when the number was already indexed, or when list and index had drifted
    // apart before; the index is then made again from the list.
    if (m_index.size() != m_objects.size()) {
        BRN_LOG(0, L"table %d not in sync, recreating index", static_cast<int>(m_tableId));
        rebuildIndex();
    }
    // Before the name index exists nothing is recorded, because building it copies the whole list
    // anyway.
    if (m_nameIndexBuilt)
        m_pendingNames.push_back(object);
}

void TTable::insertSorted(TBrennacObject* object) {
    const int number = object->GetId().nr;
    auto it = std::lower_bound(m_objects.begin(), m_objects.end(), number,
                               [](const TBrennacObject* o, int n) { return o->GetId().nr < n; });
    const size_t position = static_cast<size_t>(it - m_objects.begin());
    m_objects.insert(it, object);
    // Positions are shifted before the new object is indexed, as its own entry would otherwise
    // move too. Inserting 4 into 2, 6, 9 puts it at position 1, while 6 and 9 go from 1 and 2 to 2
    // and 3.
    shiftPositions(position, 1);
    m_index.put(number, static_cast<int>(position), object);
    if (m_nameIndexBuilt)
        m_pendingNames.push_back(object);
}

// Finds the lowest gap in the ascending numbers. With 0, 1 and 3, expected grows to 2, and object
// 3 lies above it, so 2 is returned. Without a gap the result is the number after the last one, or
// -1 when that exceeds the largest allowed.
int TTable::findFreeNumber() const {
    int expected = 0;
    for (const TBrennacObject* o : m_objects) {
        if (o->GetId().nr > expected)
            return expected;
        expected = o->GetId().nr + 1;
    }
    return expected <= kMaxObjectNumber ? expected : -1;
}

TBrennacObject* TTable::CreateObject(TBrennacObject* parent, int parentField, bool create, bool init) {
    // Numbers are signed 24-bit values. Past the largest one the counter does
    // not start again at 0 (which would hand out numbers still in use): the
    // first free number is taken instead, or the creation is refused.
    int number = m_nextId;
    bool reused = false;
    if (number > kMaxObjectNumber) {
        BRN_LOG(2, L"table %d index resetted", static_cast<int>(m_tableId));
        number = findFreeNumber();
        if (number < 0) {
            BRN_LOG(0, L"table %d is full: no free object number", static_cast<int>(m_tableId));
            return nullptr;
        }
        reused = true;
    }
    // The object's number serves as its order, unless it is created in a links field of a parent.
    // There it gets one more than the highest order present and so becomes the last sibling.
    int order = number;
    if (parent && parent->GetTypeGroup() && parent->GetTypeGroup()->GetType(parentField, false) == TYPE_LINKS)
        order = parent->GetLinksHighestOrder(parentField) + 1;
    TBrennacObject* object = makeObject(number, order);
    if (!object)
        return nullptr;
    // A number taken from a gap belongs somewhere inside the list, and the counter stays past the
    // limit, so the next creation searches for a gap again. A number from the counter goes to the
    // end.
    if (reused) {
        insertSorted(object);
    } else {
        ++m_nextId;
        append(object, object->GetId().nr);
    }
    // The schema's hooks run before the object is tied to its parent, OnCreate ahead of OnInit.
    // Without create both are skipped, even if init is set, but Init still runs.
    if (create && m_schema) {
        m_schema->OnCreate(object);
        if (init)
            m_schema->OnInit(object);
    }
    object->Init(parent, parentField, init);
    return object;
}

TBrennacObject* TTable::CreateObjectWithId(const TId& id, int order) {
    const int number = id.nr;
    if (number < 0 || number > kMaxObjectNumber) {
        BRN_LOG(0, L"table %d: object number %d is out of range", static_cast<int>(m_tableId), number);
        return nullptr;
    }
    size_t position = 0;
    // A number already in use gives null without a log line, so callers can use the result to
    // learn whether the number was free.
    if (findPosition(number, position))
        return nullptr;
    TBrennacObject* object = makeObject(number, order);
    if (!object)
        return nullptr;
    // With the counter at 5, id 9 is appended and the counter becomes 10, while id 3 has to be
    // sorted in and leaves the counter alone.
    if (number < m_nextId) {
        insertSorted(object);
    } else {
        m_nextId = number + 1;
        append(object, object->GetId().nr);
    }
    return object;
}

// Unlike CreateObject this runs no schema hooks and does not move the counter; NotifyNewId is what
// raises it. The order is the count of objects so far, so the third object loaded gets order 2.
TBrennacObject* TTable::CreateObjectLoad(int number, bool defaultName) {
    // Numbers come from a file: a number out of range or already present
    // would break the ordered list and the id hash.
    if (number < 0 || number > kMaxObjectNumber) {
        BRN_LOG(0, L"table %d: object number %d is out of range", static_cast<int>(m_tableId), number);
        return nullptr;
    }
    // The list is ascending: a number past its last one is new, and a file
    // that lists its numbers in order (as saving does) needs no lookup.
    const bool inOrder = m_objects.empty() || m_objects.back()->GetId().nr < number;
    size_t position = 0;
    if (!inOrder && findPosition(number, position)) {
        BRN_LOG(0, L"table %d: object number %d is present twice", static_cast<int>(m_tableId), number);
        return nullptr;
    }
    TBrennacObject* object = makeObject(number, static_cast<int>(m_objects.size()), defaultName);
    if (!object)
        return nullptr;
    if (!inOrder)
        insertSorted(object);
    else
        append(object, object->GetId().nr);
    return object;
}

// Raises the counter past a number in use and does not lower it: from 5, a call with 9 gives 10,
// and a later call with 3 leaves 10. At the largest number the counter is set just beyond the
// limit, which sends CreateObject to the search for gaps.
void TTable::NotifyNewId(int number) {
    if (number >= kMaxObjectNumber) {
        m_nextId = kMaxObjectNumber + 1;
        return;
    }
    if (m_nextId <= number)
        m_nextId = number + 1;
}

bool TTable::RemoveObject(TBrennacObject* object, bool release) {
    if (!object)
        return false;
    // The name entry goes first, while the object still exists and can be asked for its name and
    // number. An object added since the last merge is found in the pending list instead.
    size_t namePosition = 0;
    if (m_nameIndexBuilt && GetObjectPosition(object->GetName(), object->GetId(), namePosition)) {
        m_nameIndex.erase(m_nameIndex.begin() + static_cast<long>(namePosition));
    } else {
        auto it = std::find_if(m_pendingNames.begin(), m_pendingNames.end(),
                               [&](const TBrennacObject* o) { return o->GetId().nr == object->GetId().nr; });
        if (it != m_pendingNames.end())
            m_pendingNames.erase(it);
    }
    size_t position = 0;
    if (!findPosition(object->GetId().nr, position) || m_objects[position] != object)
        return false;
    // Out of every list before the reference goes: the release may delete
    // the object, and its destructor looks objects up in this table.
    m_objects.erase(m_objects.begin() + static_cast<long>(position));
    m_index.remove(object->GetId().nr);
    // The index still holds the old positions, hence the start one past the removed object.
    // Removing position 2 turns 3 and 4 into 2 and 3.
    shiftPositions(position + 1, -1);
    // Without release the object merely leaves the table, and the reference the table held passes
    // to the caller.
    if (release)
        object->Release();
    return true;
}

// ---------------------------------------------------------------------------
// name index

bool TTable::GetByName(const wxString& name, TBrnObjRef& out) {
    // The first lookup by name pays for a full sort; later ones just merge the objects that
    // arrived in between. This has to happen before the search, which looks at nothing but
    // m_nameIndex.
    if (!m_nameIndexBuilt) {
        m_nameIndex = m_objects;
        std::sort(m_nameIndex.begin(), m_nameIndex.end(), cmpName);
        m_nameIndexBuilt = true;
        m_pendingNames.clear();
    } else if (!m_pendingNames.empty()) {
        mergePendingNames();
    }
    TBrennacObject* o = GetObject(name);
    if (!o)
        return false;
    out.Set(o);
    return true;
}

// Carries lo from one call to the next: names inserted in ascending order can start the search
// where the previous one landed. With b, d, f and new names c and e, c goes to 1, and e is
// searched from 1 on and lands at 3. An object with an equal name is placed before the match
// found.
void TTable::insertIntoNameIndex(TBrennacObject* object, size_t& lo) {
    long low = static_cast<long>(lo);
    long hi = static_cast<long>(m_nameIndex.size()) - 1;
    long at = -1;
    while (low <= hi) {
        const long mid = low + (hi - low) / 2;
        const int c = object->GetName().Cmp(m_nameIndex[static_cast<size_t>(mid)]->GetName());
        if (c > 0)
            low = mid + 1;
        else if (c == 0) {
            at = mid;
            break;
        } else
            hi = mid - 1;
    }
    if (at < 0)
        at = low;
    m_nameIndex.insert(m_nameIndex.begin() + at, object);
    lo = static_cast<size_t>(at);
}

void TTable::mergePendingNames() {
    // The sort is what allows the merge to carry its lower bound forward; with unsorted names,
    // places left of it would be missed.
    std::sort(m_pendingNames.begin(), m_pendingNames.end(), cmpName);
    if (m_nameIndex.empty()) {
        m_nameIndex.swap(m_pendingNames);
    } else {
        size_t lo = 0;
        for (TBrennacObject* o : m_pendingNames)
            insertIntoNameIndex(o, lo);
    }
    m_pendingNames.clear();
}

// With duplicate names this returns whichever entry the halving meets first, not necessarily the
// first of them. A caller that needs a certain object must also compare the id.
static long searchName(const std::vector<TBrennacObject*>& index, const TCharHolder& name) {
    long lo = 0;
    long hi = static_cast<long>(index.size()) - 1;
    while (lo <= hi) {
        const long mid = lo + (hi - lo) / 2;
        const int c = name.Cmp(index[static_cast<size_t>(mid)]->GetName());
        if (c == 0)
            return mid;
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// Searches the name index as it stands and merges nothing, so objects still pending are not found
// here. GetByName brings the index up to date first.
TBrennacObject* TTable::GetObject(const wxString& name) const {
    const long at = searchName(m_nameIndex, TCharHolder(name));
    return at < 0 ? nullptr : m_nameIndex[static_cast<size_t>(at)];
}

bool TTable::GetObjectPosition(const wxString& name, const TId& id, size_t& position) const {
    return GetObjectPosition(TCharHolder(name), id, position);
}

bool TTable::GetObjectPosition(const TCharHolder& name, const TId& id, size_t& position) const {
    long at = searchName(m_nameIndex, name);
    if (at < 0)
        return false;
    // Equal names stand next to each other. Stepping back to the first of them lets the forward
    // scan meet each one, wherever the binary search landed.
    while (at > 0 && m_nameIndex[static_cast<size_t>(at - 1)]->GetName().Cmp(name) == 0)
        --at;
    for (size_t i = static_cast<size_t>(at); i < m_nameIndex.size(); ++i)
        if (m_nameIndex[i]->GetId().nr == id.nr) {
            position = i;
            return true;
        }
    return false;
}

// Expects the object to carry its new name already. Until the entry is moved the index is out of
// order at that place, so the entry is found by its old position or by id, not by name.
void TTable::ObjectNameChanged(const TBrennacObject* object, int oldPosition) {
    if (!m_nameIndexBuilt || !object)
        return;
    // A pending object needs no move, since its new name is read when the pending list is sorted.
    for (const TBrennacObject* o : m_pendingNames)
        if (o->GetId() == object->GetId())
            return;
    TBrennacObject* entry = nullptr;
    // The old position is a hint and is used only if the object still stands there; otherwise the
    // whole index is scanned.
    if (oldPosition >= 0 && static_cast<size_t>(oldPosition) < m_nameIndex.size() &&
        m_nameIndex[static_cast<size_t>(oldPosition)]->GetId() == object->GetId()) {
        entry = m_nameIndex[static_cast<size_t>(oldPosition)];
        m_nameIndex.erase(m_nameIndex.begin() + oldPosition);
    } else {
        auto it = std::find_if(m_nameIndex.begin(), m_nameIndex.end(),
                               [&](const TBrennacObject* o) { return o->GetId() == object->GetId(); });
        if (it == m_nameIndex.end())
            return;
        entry = *it;
        m_nameIndex.erase(it);
    }
    size_t lo = 0;
    insertIntoNameIndex(entry, lo);
}

// ---------------------------------------------------------------------------
// ordering of siblings

bool TTable::siblings(const TBrennacObject* object, TBList& list, int& index) const {
    if (!object)
        return false;
    TBrennacObject* parent = object->GetParent();
    if (!parent)
        return false;
    // The siblings come sorted by order, so index - 1 and index + 1 are the neighbours the move
    // functions swap with. An object without a parent has no siblings and cannot be moved.
    parent->GetLinks(object->GetParentField(), eOrderByOrder, list);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[static_cast<int>(i)] == object) {
            index = static_cast<int>(i);
            return true;
        }
    return false;
}

static void swapOrders(TBrennacObject* a, TBrennacObject* b) {
    const int o = a->GetOrder();
    a->SetOrder(b->GetOrder());
    b->SetOrder(o);
}

bool TTable::MoveOrderFirst(const TBrennacObject* object) {
    TBList list;
    int index = 0;
    if (!siblings(object, list, index) || index == 0)
        return false;
    // Neighbour swaps from the first sibling up to the object: it ends with
    // the smallest order, each sibling before it with its successor's.
    for (int i = 0; i < index; ++i)
        swapOrders(list[i], list[i + 1]);
    return true;
}

bool TTable::MoveOrderLast(const TBrennacObject* object) {
    TBList list;
    int index = 0;
    if (!siblings(object, list, index) || index == static_cast<int>(list.size()) - 1)
        return false;
    // The same swaps from the other end. Moving A last with orders 1, 4, 7 gives A 7, B 1 and C 4,
    // so B and C keep their sequence.
    for (int i = static_cast<int>(list.size()) - 1; i > index; --i)
        swapOrders(list[i - 1], list[i]);
    return true;
}

static bool moveNeighbour(TBList& list, int index, int other) {
    // The first object moving up asks for index -1 and the last one moving down for the list size;
    // both end here with false.
    if (other < 0 || other >= static_cast<int>(list.size()))
        return false;
    // Swapping two equal orders changes nothing, which is logged, and the call still returns true.
    if (list[index]->GetOrder() == list[other]->GetOrder())
        BRN_LOG(0, L"Object order is identical. Moving will not have any effect.");
    swapOrders(list[index], list[other]);
    return true;
}

bool TTable::MoveOrderUp(const TBrennacObject* object) {
    TBList list;
    int index = 0;
    return siblings(object, list, index) && moveNeighbour(list, index, index - 1);
}

bool TTable::MoveOrderDown(const TBrennacObject* object) {
    TBList list;
    int index = 0;
    return siblings(object, list, index) && moveNeighbour(list, index, index + 1);
}

// ---------------------------------------------------------------------------
// active tables

bool TTable::IsActiveTable() const { return m_schema && m_schema->GetSaveGameType() == eSaveGameOnly; }

// Just tables that exist in savegames alone are emptied; the others hold project data and are left
// as they are.
void TTable::ResetActiveData() {
    if (IsActiveTable())
        Clear();
}

TBrennacObject* TTable::CreateActiveObject(const TId& mirrored) {
    // Created without a parent, with OnCreate but not OnInit run on it.
    TBrennacObject* object = CreateObject(nullptr, -1, true, false);
    if (!object)
        return nullptr;
    // The object already exists at this point, so a table without a link field still returns it,
    // merely unlinked.
    if (m_activeLinkField == -1) {
        BRN_LOG(1, L"TTable::CreateActiveObject: table %s (id: %d) does not store active objects", brnXmlName(m_nameId),
                m_nameId);
        return object;
    }
    if (mirrored != kNoId)
        object->SetLink(m_activeLinkField, mirrored, false);
    return object;
}

TBrennacObject* TTable::GetActiveObject(const TId& mirrored) const {
    if (m_activeLinkField == -1) {
        BRN_LOG(1, L"TTable::GetActiveObject: table %s (id: %d) does not store active objects", brnXmlName(m_nameId),
                m_nameId);
        return nullptr;
    }
    // A scan in ascending number: if several active objects mirror the same id, the one with the
    // lowest number is returned.
    for (TBrennacObject* o : m_objects) {
        const TBrennacObject* linked = o->GetLink(m_activeLinkField);
        if (linked && linked->GetId() == mirrored)
            return o;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// temporary blocks, memory, writing, checks

void TTable::CreateTempData() {
    // Temporary blocks are made just for tables stored in both project and savegame.
    // RemoveTempData has no such test and asks each object.
    if (!m_schema || m_schema->GetSaveGameType() != eSaveGameBoth)
        return;
    for (TBrennacObject* o : m_objects)
        o->CreateTempData();
}

void TTable::RemoveTempData() {
    for (TBrennacObject* o : m_objects)
        o->RemoveTempData();
}

size_t TTable::GetSizeMemory() const {
    size_t size = 0;
    for (const TBrennacObject* o : m_objects)
        size += o->GetSizeMemory(false);
    return size;
}

// The object is looked up by its id in this table, and -1 tells that the table has none with that
// id.
long TTable::GetSizeMemory(const TBrennacObject& object, bool flag) const {
    const TBrennacObject* o = GetObject(object.GetId());
    return o ? static_cast<long>(o->GetSizeMemory(flag)) : -1;
}

bool TTable::Serialize(TProjectFileWriter& writer, bool saveGame, int fileVersion) {
    // A table that does not apply to this kind of file or version is left out, which counts as
    // success.
    if (!m_schema || !m_schema->AppliesToFileVersion(saveGame, fileVersion))
        return true;
    writer.StartTag(m_nameId);
    writer.AddAttribute(18, m_nextId);
    writer.AddAttribute(52, m_versionedId);
    writer.AddAttribute(19, static_cast<int>(m_tableId));
    writer.FinishAttributes(true);
    // Written in ascending number, which lets a load append the objects without looking each
    // number up. Temporary objects are skipped.
    for (TBrennacObject* o : m_objects)
        if (!o->IsTemporary())
            o->Serialize(writer);
    writer.FinishTag(m_nameId);
    return true;
}

// Reports through the log and changes nothing. An object without a parent id, with an id that
// leads nowhere, or with an empty parent is named in a line of its own.
void TTable::ValidateParentLinks() const {
    for (const TBrennacObject* o : m_objects) {
        const TBrennacObject* parent =
            (o->GetParentId() == kNoId || !m_owner) ? nullptr : m_owner->GetObjectById(o->GetParentId());
        if (!parent || parent->IsEmpty()) {
            BRN_LOG(1,
                    L"TTable::ValidateParentLinks: object '%s' (id: %d) in table %s (id: %d) does not have "
                    L"a valid parent",
                    o->GetName().c_str(), o->GetId().nr, brnXmlName(m_nameId), m_nameId);
        }
    }
}
