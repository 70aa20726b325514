/*
 * Creates, links, copies, compares, writes and ends the objects of the in-memory database. An
 * object is one block of memory: a bookkeeping part in front, then the object itself, then the
 * values its schema places by offset; temporary values live in a separate block. The field loops
 * walk the schema's types, find each value with GetData and leave the work on it to TData. Links
 * between objects are ids, resolved through the owner, and non-parent links are also entered in
 * the owner's reverse index, so code that changes one must change the other. Life ends in two
 * steps: Remove takes the object out of the game and empties it, and the last Release destroys it
 * and returns its memory to where it came from.
 */
#include "data/brennacobject.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <new>
#include <utility>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/datahooks.h"
#include "data/objectslab.h"
#include "data/projectwriter.h"
#include "data/table.h"

namespace {

// The low bit of an object's home: a pool's, not a slab's (both are
// aligned far beyond it).
constexpr uintptr_t kHomeIsPool = 1;

// One shared name, built on first use, that new and cleared objects take; SetNameNewObject changes
// it for the objects made afterwards.
TCharHolder& nameNewObject() {
    static TCharHolder name("Unnamed");
    return name;
}

const TId kNoId;

// Returns null rather than throwing when memory runs out, so callers test the result. A block
// obtained here has to go back through freeBlock, which passes the same alignment.
unsigned char* allocBlock(size_t size) {
    return static_cast<unsigned char*>(
        ::operator new(size, std::align_val_t(TBrennacObject::kBlockAlign), std::nothrow));
}

// An object's own heap block, aligned to a cache line.
void* allocObject(size_t size) {
    return ::operator new(size, std::align_val_t(TBrennacObject::kObjectAlign), std::nothrow);
}

// Null is accepted, so callers can hand over the result of takeTempBlock without knowing whether
// there was a block.
void freeBlock(unsigned char* block) {
    if (block)
        ::operator delete(block, std::align_val_t(TBrennacObject::kBlockAlign));
}

}  // namespace

const TId TBrennacObject::AnyId(-2, -2);

static_assert(TBrennacObject::kObjectAlign % TBrennacObject::kBlockAlign == 0, "a line-aligned place holds an object");

// ---------------------------------------------------------------------------
// creation and destruction

size_t TBrennacObject::AccessSize(const TTypeGroup* schema) {
    // Bytes from the object's own address to the end of its values, without the bookkeeping part
    // in front. With the data block at offset 32, a schema of 40 data bytes needs 72; no schema
    // gives 32.
    return DataBlockOffset() + (schema ? schema->GetSizeData() : 0);
}

// What an object with its own heap block takes: the bookkeeping bytes and then AccessSize.
size_t TBrennacObject::AllocationSize(const TTypeGroup* schema) { return kColdBytes + AccessSize(schema); }

namespace {

// Whether an object of size may take a place of a slab or pool of these
// measures.
bool placeFits(size_t size, size_t placeSize, size_t frontSize, size_t align) {
    return placeSize >= size && frontSize >= TBrennacObject::kColdBytes && align >= TBrennacObject::kObjectAlign;
}

// Whether the object at place can reach its bookkeeping part at front.
bool frontReachable(const void* place, const void* front) {
    // The object stores the way back to its bookkeeping as a count of alignment units, not as a
    // pointer. The front must therefore lie before the place, a whole number of units away and at
    // most kMaxColdLines of them. A front three units ahead is stored as 3; one at or behind the
    // place is refused.
    const uintptr_t p = reinterpret_cast<uintptr_t>(place);
    const uintptr_t f = reinterpret_cast<uintptr_t>(front);
    return f < p && (p - f) % TBrennacObject::kObjectAlign == 0 &&
           (p - f) / TBrennacObject::kObjectAlign <= TBrennacObject::kMaxColdLines;
}

}  // namespace

// Tries the slab, then the pool, then the heap, and returns null only when all of them fail. A
// slab or pool whose places do not suit this schema is passed over without taking a place from it.
// The caller starts with the reference count the bookkeeping part is built with.
TBrennacObject* TBrennacObject::CreateBrennacObject(int number, int order, int table, TBrennac* owner,
                                                    const TTypeGroup* schema, bool defaultName, TObjectSlab* slab,
                                                    TObjectPool* pool) {
    const size_t size = AccessSize(schema);
    void* front = nullptr;
    void* memory = nullptr;
    if (slab && placeFits(size, slab->PlaceSize(), slab->FrontSize(), slab->Align())) {
        memory = slab->Take(&front);
        // A place whose bookkeeping cannot be reached is handed back at once, and the search goes
        // on as if the slab had been full.
        if (memory && !frontReachable(memory, front)) {
            slab->Give(memory, front);
            memory = nullptr;
        }
    }
    // From here on a non-null slab means that the place came from it. The line that clears pool
    // does the same for the pool, so at most one of the two is left when the home is recorded.
    if (!memory)
        slab = nullptr;
    if (!memory && pool && placeFits(size, pool->PlaceSize(), pool->FrontSize(), pool->Align())) {
        memory = pool->Take(&front);
        if (memory && !frontReachable(memory, front)) {
            pool->Give(memory, front);
            memory = nullptr;
        }
    }
    if (!memory || slab)
        pool = nullptr;
    if (!memory) {
        // One heap block holds both parts: the bookkeeping at its start and the object kColdBytes
        // further on. The block is later freed by the address of the bookkeeping, not of the
        // object.
        front = allocObject(kColdBytes + size);
        memory = front ? static_cast<unsigned char*>(front) + kColdBytes : nullptr;
    }
    if (!memory) {
        BRN_LOG(0, L"out of memory creating object %d in table %d", number, table);
        return nullptr;
    }
    // The home is written after construction because the constructor builds the bookkeeping part
    // that holds it; a value set earlier would be overwritten.
    TBrennacObject* object = new (memory) TBrennacObject(front, number, order, table, owner, schema, defaultName);
    if (slab)
        object->cold().m_home = reinterpret_cast<uintptr_t>(slab);
    else if (pool)
        object->cold().m_home = reinterpret_cast<uintptr_t>(pool) | kHomeIsPool;
    return object;
}

// Makes the any-object, or the empty object when any is false, always from the heap. The schema
// only sizes the block here: the constructor leaves m_schema null and builds no values, so none
// are destroyed later either.
TBrennacObject* TBrennacObject::CreateBrennacObject(bool any, TBrennac* owner, const TTypeGroup* schema) {
    const size_t dataSize = schema ? schema->GetSizeData() : 0;
    void* front = allocObject(kColdBytes + DataBlockOffset() + dataSize);
    if (!front) {
        BRN_LOG(0, L"out of memory creating the any-object");
        return nullptr;
    }
    return new (static_cast<unsigned char*>(front) + kColdBytes) TBrennacObject(front, any, owner, schema);
}

// A destroying delete, so that this function decides when the destructor runs. The home and the
// address of the bookkeeping are read first, since both are reached through the object, which is
// gone after its destructor.
void TBrennacObject::operator delete(TBrennacObject* p, std::destroying_delete_t) {
    TColdPart* const cold = &p->cold();
    const uintptr_t home = cold->m_home;
    TObjectSlab* const slab = home & kHomeIsPool ? nullptr : reinterpret_cast<TObjectSlab*>(home);
    // The low bit tells a pool from a slab and must be masked off before the rest is used as a
    // pointer. A home of 0 gives null for both, and the memory then goes back to the heap.
    TObjectPool* const pool = home & kHomeIsPool ? reinterpret_cast<TObjectPool*>(home & ~kHomeIsPool) : nullptr;
    p->~TBrennacObject();
    // The bookkeeping part was built by placement new in the constructor, so it needs its own
    // destructor call. It comes after the object's, which still uses it.
    cold->~TColdPart();
    if (slab)
        slab->Give(p, cold);
    else if (pool)
        pool->Give(p, cold);
    else
        ::operator delete(static_cast<void*>(cold), std::align_val_t(kObjectAlign));
}

// m_coldLines has to be set in the initializer list, and the bookkeeping part built first in the
// body, because every call of cold() depends on both.
TBrennacObject::TBrennacObject(void* coldPlace, int number, int order, int table, TBrennac* owner,
                               const TTypeGroup* schema, bool defaultName)
    : m_id(number, table),
      m_schema(schema),
      m_owner(owner),
      m_placeKey(placeKeyFor(number, schema)),
      m_coldLines(linesTo(coldPlace, this)) {
    new (coldPlace) TColdPart();
    cold().m_order = order;
    if (defaultName && !TBrennac::IsBrnPlayerMode())
        cold().m_name = nameNewObject();
    if (schema) {
        schema->ConstructBlock(dataBlock());
        // If the temporary block cannot be allocated the object still comes into being, just
        // without temporary values; the loops that destroy values test for the block before they
        // touch them.
        if (schema->GetSizeTempData() > 0)
            if (unsigned char* temp = allocBlock(schema->GetSizeTempData())) {
                rare().tempData = temp;
                for (const TTypeData* t : schema->GetTypes())
                    if (t->IsTempType() && t->GetOffset() != -1)
                        TData::CreateDataInstance(t->GetType(), temp + t->GetOffset());
            }
    }
    // All 24 bits set, which GetLastModified reads back as -1.
    cold().m_lastModified = 0xFFFFFF;
}

TBrennacObject::TBrennacObject(void* coldPlace, bool any, TBrennac* owner, const TTypeGroup*)
    : m_id(-1, -1), m_schema(nullptr), m_owner(owner), m_coldLines(linesTo(coldPlace, this)) {
    new (coldPlace) TColdPart();
    m_flags = any ? FlagAny : 0;
}

// Runs for objects that went through Remove and for those that did not. Remove has already reset
// the id and the script reference and dropped the schema, so for a removed object the link and
// value steps below do nothing.
TBrennacObject::~TBrennacObject() {
    if (cold().m_luaRef != 0)
        LuaObjectUnref(m_id, cold().m_luaRef);
    if (BrnObj* wrapper = GetZbObject())
        StructDerefZbObject(wrapper);
    const bool identified = m_id.nr != -1 && m_id.table != -1;
    // Links that point here are cut only for an object that still has an id and whose database is
    // alive and not clearing. During a clear, looking up the holders of every object's links would
    // be wasted work, as they go too.
    if (TBrennac::GetActiveInstances() > 0 && m_owner && !m_owner->IsClearing() && identified)
        removeLinksPointingHere(false);
    if (m_id.nr != -1)
        destroyValues(identified && TBrennac::GetActiveInstances() > 0 && m_owner && !m_owner->IsClearing() ? this
                                                                                                            : nullptr);
    freeBlock(takeTempBlock());
    if (cold().m_rare) {
        // Only registrations whose flag is set hold a script reference, so only those give one
        // back.
        for (auto& h : cold().m_rare->handlers)
            if (h.second)
                StructDerefHandler(h.first);
        delete cold().m_rare;
    }
}

// linkOwner null: link values go without touching the reverse index.
void TBrennacObject::destroyValues(TBrennacObject* linkOwner) {
    if (!m_schema)
        return;
    TBrennacObject* owner = linkOwner;
    for (const TTypeData* t : m_schema->GetTypes()) {
        // Without a temporary block the temporary fields have no value to destroy.
        if (t->IsTempType() && !tempBlock())
            continue;
        if (void* place = GetData(*t))
            TData::DeleteDataInstance(t->GetType(), place, owner);
    }
}

// Records the parent on this side and then enters the child in the parent's field, so the two
// directions agree. An empty parent's id is recorded, but nothing is written into the parent
// itself. The field number is kept in 16 bits.
void TBrennacObject::Init(TBrennacObject* parent, int field, bool notify) {
    cold().m_parentField = static_cast<int16_t>(field);
    if (parent) {
        cold().m_parentId = parent->GetId();
        if (!parent->IsEmpty())
            parent->SetParentLink(field, m_id, notify);
    }
}

// ---------------------------------------------------------------------------
// bookkeeping

bool TBrennacObject::SetTemporary(bool temporary) {
    if (temporary)
        m_flags |= FlagTemporary;
    else
        m_flags &= static_cast<uint8_t>(~FlagTemporary);
    return true;
}

void TBrennacObject::SetOrderContainsPosition(bool value) {
    if (value)
        m_flags |= FlagOrderPosition;
    else
        m_flags &= static_cast<uint8_t>(~FlagOrderPosition);
}

// The revision is stored in 24 bits, and this restores its sign. Stored 0xFFFFFF becomes 0x7FFFFF
// after the exclusive or, and subtracting 0x800000 gives -1; stored 5 becomes 0x800005 and then 5
// again.
int TBrennacObject::GetLastModified() const {
    const int32_t v = cold().m_lastModified & 0xFFFFFF;
    return (v ^ 0x800000) - 0x800000;
}

void TBrennacObject::SetLastModified(long revision) {
    if (IsEmpty())
        return;
    // Only the low 24 bits are kept, so revisions from -0x800000 to 0x7FFFFF come back unchanged
    // from GetLastModified.
    cold().m_lastModified = static_cast<int32_t>(static_cast<unsigned long>(revision) & 0xFFFFFFul);
}

void TBrennacObject::SetLastModified() {
    if (IsEmpty() || !m_owner)
        return;
    SetLastModified(static_cast<long>(m_owner->GetRevision()));
}

// The any-object equals only another any-object. Objects with number -1 are equal to each other
// whatever their table, and the rest compare by number and table, so two copies with the same id
// in different databases are equal.
bool TBrennacObject::operator==(const TBrennacObject& other) const {
    if (IsAnyObject())
        return other.IsAnyObject();
    if (other.IsAnyObject())
        return false;
    if (m_id.nr == -1)
        return other.m_id.nr == -1;
    return m_id.nr == other.m_id.nr && m_id.table == other.m_id.table;
}

TBrennacObject* TBrennacObject::GetReference() const {
    // Relaxed is enough for counting up, because the caller reaches the object through a reference
    // that already keeps it alive.
    cold().m_refCount.fetch_add(1, std::memory_order_relaxed);
    return const_cast<TBrennacObject*>(this);
}

void TBrennacObject::Release() const {
    // fetch_sub returns the count before the decrement, so 1 means that the last holder let go.
    // The acquire and release order makes the other threads' earlier writes visible to the one
    // that deletes.
    if (cold().m_refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

TBrennacObject* TBrennacObject::findObject(const TId& id) const {
    if (!m_owner || id == kNoId)
        return nullptr;
    return m_owner->GetObjectById(id);
}

// ---------------------------------------------------------------------------
// removal

void TBrennacObject::removeLinksPointingHere(bool notify) {
    if (!m_owner)
        return;
    std::vector<TLinkRef> refs;
    // The references are copied out first, because each RemoveLink below may change the index they
    // come from. A source that no longer exists is skipped.
    m_owner->GetObjectsLinkedTo(m_id, refs);
    const TId self = m_id;
    for (const TLinkRef& ref : refs)
        if (TBrennacObject* source = m_owner->GetObjectById(ref.source))
            source->RemoveLink(ref.field, self, notify, true);
}

// Takes the object out of the game while others may still hold it. Everything that needs the id or
// the schema has to happen before those are reset near the end. Release then gives up one
// reference, so a caller without a reference of its own must not use the object afterwards.
void TBrennacObject::Remove(bool removeFromDatabase, bool, bool notify, bool release) {
    if (removeFromDatabase && m_owner)
        m_owner->RemoveObject(this, notify, release);
    if (cold().m_luaRef != 0) {
        LuaObjectUnref(m_id, cold().m_luaRef);
        // Zeroed so that the destructor does not give the same script reference back a second
        // time.
        cold().m_luaRef = 0;
    }
    // The cached script wrapper holds this object, which holds the wrapper:
    // out of the game, the wrapper lets go (scripts still holding it read an
    // empty object, as every reader of a removed one does), so the object's
    // last holder ends both. Kept alive here until this call is done.
    TBrnObjRef keep;
    if (BrnObj* wrapper = GetZbObject()) {
        keep = TBrnObjRef(this);
        ZbObjectLeavesGame(wrapper);
    }
    if (m_owner && !m_owner->IsClearing() && m_id.nr != -1 && m_id.table != -1) {
        removeLinksPointingHere(notify);
    }
    // A removed object answers every read with the empty values, so its own
    // values can go now, while its schema surely still exists (a holder may
    // keep the object beyond the life of its table). Link values leave the
    // reverse index with it unless the whole database is being cleared.
    const bool bookkeeping = m_owner && !m_owner->IsClearing() && m_id.nr != -1 && m_id.table != -1;
    // Must come before the temporary block is freed and the schema dropped: the schema says which
    // values there are, and the temporary ones live in that block.
    destroyValues(bookkeeping ? this : nullptr);
    freeBlock(takeTempBlock());
    m_schema = nullptr;
    // The place key was derived from the number and the schema, so it is reset together with them.
    m_placeKey = 0;
    cold().m_parentField = -1;
    m_id = TId();
    cold().m_parentId = TId();
    Release();
}

// ---------------------------------------------------------------------------
// parent, children, order, names

TBrennacObject* TBrennacObject::GetParent() const {
    if (IsEmpty())
        return nullptr;
    return findObject(cold().m_parentId);
}

// Children are found through the parent's own link fields, not by searching the tables. A list is
// judged by its first link, so a list either holds children as a whole or none. Ids that no longer
// resolve are left out.
void TBrennacObject::GetChildren(TBList& out) const {
    forEachFieldPlace([&](const TTypeData& t, void* place) {
        if (t.GetType() == TYPE_LINK) {
            const TLink& link = GetRefLink(place);
            if (link.IsParentLink() && link.GetId() != kNoId)
                if (TBrennacObject* child = findObject(link.GetId()))
                    out.push_back(child);
        } else if (t.GetType() == TYPE_LINKS) {
            const TLinkList& list = GetRefLinks(place);
            if (list.empty() || !list.front().IsParentLink())
                return;
            for (const TLink& link : list)
                if (TBrennacObject* child = findObject(link.GetId()))
                    out.push_back(child);
        }
    });
}

bool TBrennacObject::ChangeOrder(TMoveOrderEnum how) {
    if (!m_owner)
        return false;
    return m_owner->ChangeOrder(TBrnObjRef(this), how);
}

bool TBrennacObject::SetName(const TCharHolder& name) {
    if (IsEmpty())
        return false;
    TTable* table = nullptr;
    int oldPosition = -1;
    if (m_owner && m_owner->GetTable(m_id.table, &table) && table) {
        size_t position = 0;
        // The position is looked up under the old name, before the name changes, because the table
        // finds it by name and id. ObjectNameChanged gets it afterwards to move the entry; -1
        // means that it was not found.
        if (table->GetObjectPosition(cold().m_name, m_id, position))
            oldPosition = static_cast<int>(position);
    }
    // An unchanged name returns false and marks nothing as modified.
    if (name == cold().m_name)
        return false;
    cold().m_name = name;
    markChanged();
    if (table)
        table->ObjectNameChanged(this, oldPosition);
    if (m_owner)
        m_owner->SetModified(true);
    return true;
}

// Puts up to depth parents in front of the name, the outermost first. For an object C under B
// under A, depth 1 gives "B: C" and depth 2 gives "A: B: C". It stops early at a parent that
// cannot be found or has no valid id.
wxString TBrennacObject::GetNameWithParents(int depth) const {
    wxString text = cold().m_name.c_str();
    const TBrennacObject* current = this;
    for (int i = 0; i < depth && current->m_id.nr != -1; ++i) {
        const TBrennacObject* parent = m_owner ? m_owner->GetObjectById(current->cold().m_parentId) : nullptr;
        if (!parent || parent->m_id.nr == -1 || parent->m_id.table == -1)
            break;
        text = parent->cold().m_name.c_str() + wxString(L": ") + text;
        current = parent;
    }
    return text;
}

// The result refers to one buffer shared by all objects, so the next call overwrites it; copy the
// text to keep it. The schema may supply the text, and otherwise the object's name is used.
const wxString& TBrennacObject::GetNameInList() const {
    static wxString buffer;
    if (IsEmpty())
        return buffer;
    if (!m_schema || !m_schema->GetNameInList(this, buffer))
        buffer = cold().m_name.c_str();
    return buffer;
}

void TBrennacObject::SetNameNewObject(const TCharHolder& name) { nameNewObject() = name; }

const TCharHolder& TBrennacObject::GetNameNewObject() { return nameNewObject(); }

// ---------------------------------------------------------------------------
// temporary block, clearing, memory

void TBrennacObject::CreateTempData() {
    // A block that exists is destroyed first: forgetting it would leak its
    // values.
    RemoveTempData();
    if (!m_schema || m_schema->GetSizeTempData() == 0)
        return;
    unsigned char* temp = allocBlock(m_schema->GetSizeTempData());
    // Without memory the object simply stays without temporary values.
    if (!temp)
        return;
    rare().tempData = temp;
    for (const TTypeData* t : m_schema->GetTypes())
        if (t->IsTempType())
            if (void* place = GetData(*t))
                TData::CreateDataInstance(t->GetType(), place);
}

void TBrennacObject::RemoveTempData() {
    if (!tempBlock())
        return;
    if (m_schema)
        for (const TTypeData* t : m_schema->GetTypes())
            if (t->IsTempType())
                if (void* place = GetData(*t))
                    TData::DeleteDataInstance(t->GetType(), place, m_id.nr != -1 ? this : nullptr);
    freeBlock(takeTempBlock());
}

void TBrennacObject::Clear() {
    cold().m_name = nameNewObject();
    ForEachCall(eActivityClear, nullptr, nullptr);
    std::vector<std::pair<TEventHandlerInterface*, bool>> handlers;
    if (cold().m_rare)
        handlers.swap(cold().m_rare->handlers);
    updateHandlerFlag();
    // Protected registrations hold a script reference each.
    for (auto& h : handlers)
        if (h.second)
            StructDerefHandler(h.first);
}

size_t TBrennacObject::GetSizeMemory(bool flag) const {
    size_t size = kColdBytes + sizeof(TBrennacObject) + (cold().m_rare ? sizeof(TRareParts) : 0);
    if (!m_schema)
        return size;
    size += m_schema->GetSizeData();
    for (const TTypeData* t : m_schema->GetTypes())
        if (void* place = GetData(*t))
            size += TData::GetSizeMemory(t->GetType(), place, flag, m_owner);
    return size;
}

// ---------------------------------------------------------------------------
// copying and writing

void TBrennacObject::CopyContentDG(const TBrennacObject& source, bool copyParentLinks, const std::vector<int>* fields) {
    // Copies field by field, matched by field id and type, and skips fields that either side
    // lacks. The name is copied even when fields restricts the rest; CopyContent restores it for
    // that reason.
    if (!m_schema || !source.m_schema)
        return;
    cold().m_name = source.cold().m_name;
    // During a merge the source's links carry ids of the other database, so links to objects that
    // were given a new id here are redirected. An id without a recorded pair is kept as it is.
    const bool mapped = m_owner && m_owner->IsMerging();
    for (const TTypeData* t : m_schema->GetTypes()) {
        const int id = t->GetDescription();
        if (fields && std::find(fields->begin(), fields->end(), id) == fields->end())
            continue;
        // The source may belong to another database: its own schema places
        // its values.
        const TTypeData* st = source.m_schema == m_schema ? t : source.m_schema->GetTypeDataPtr(id);
        if (!st || st->GetType() != t->GetType())
            continue;
        void* to = GetData(*t);
        void* from = source.GetData(*st);
        if (!to || !from)
            continue;
        const eTypeData kind = t->GetType();
        if (kind == TYPE_LINK) {
            TLink copy = GetRefLink(from);
            if (!copyParentLinks && copy.IsParentLink())
                continue;
            if (mapped) {
                TId m = m_owner->GetMappedId(copy.GetId());
                if (m != kNoId)
                    copy = TLink(m, copy.GetField(), copy.IsParentLink());
            }
            TLink& mine = GetRefLink(to);
            // The reverse index follows the change: the old target is taken out before the new one
            // is entered. Parent links are not kept in that index, so they are left out on both
            // sides.
            if (m_owner && mine.GetId() != kNoId && !mine.IsParentLink())
                m_owner->RemoveLink(m_id, mine.GetId(), mine.GetField());
            if (m_owner && copy.GetId() != kNoId && !copy.IsParentLink())
                m_owner->AddLink(m_id, copy.GetId(), id, true);
            mine = copy;
        } else if (kind == TYPE_LINKS) {
            TLinkList copy = GetRefLinks(from);
            if (!(copyParentLinks || copy.empty() || !copy.front().IsParentLink()))
                continue;
            if (mapped)
                for (TLink& l : copy) {
                    TId m = m_owner->GetMappedId(l.GetId());
                    if (m != kNoId)
                        l = TLink(m, l.GetField(), l.IsParentLink());
                }
            // The copy is complete and translated before the old list is touched, because the old
            // targets are needed to take their entries out of the index.
            TLinkList& mine = GetRefLinks(to);
            if (m_owner && !mine.empty() && !mine.front().IsParentLink())
                for (const TLink& l : mine)
                    m_owner->RemoveLink(m_id, l.GetId(), l.GetField());
            if (m_owner && !copy.empty() && !copy.front().IsParentLink())
                for (const TLink& l : copy)
                    m_owner->AddLink(m_id, l.GetId(), id, true);
            mine = std::move(copy);
        } else {
            TData::Assign(kind, to, from);
        }
    }
    markChanged();
}

void TBrennacObject::CopyContent(const TBrennacObject* source, bool copyName, const std::vector<int>* fields) {
    if (!source || IsEmpty() || source->IsEmpty())
        return;
    // CopyContentDG overwrites the name directly, without telling the table. The old name is put
    // back first, so that SetName can find the object's old position in the table and report the
    // change properly.
    TCharHolder keep = cold().m_name;
    CopyContentDG(*source, false, fields);
    cold().m_name = keep;
    if (copyName)
        SetName(source->cold().m_name);
}

// Runs one activity over the schema's needed types. What first and second point to depends on the
// activity: for a comparison the other object and the result record, for writing the writer and
// nothing, for clearing nothing. An activity that is not handled here returns true without doing
// anything.
bool TBrennacObject::ForEachCall(eActivity activity, void* first, void* second) {
    if (!m_schema)
        return true;
    if (activity == eActivityCompare) {
        compareWith(static_cast<const TBrennacObject*>(first), static_cast<TBrnObjectCompareInfo*>(second));
        return true;
    }
    if (activity != eActivityWriteContent && activity != eActivityWriteAttributes && activity != eActivityClear)
        return true;
    for (const TTypeData* t : m_schema->GetNeededTypes()) {
        void* place = GetData(*t);
        switch (activity) {
        case eActivityWriteContent:
            if (first)
                TData::SerializeContent(*static_cast<TProjectFileWriter*>(first), t->GetType(), t->GetDescription(),
                                        place);
            break;
        case eActivityWriteAttributes:
            if (first)
                TData::SerializeParam(*static_cast<TProjectFileWriter*>(first), t->GetType(), t->GetDescription(),
                                      place);
            break;
        case eActivityClear: TData::ClearDataInstance(t->GetType(), place); break;
        default: break;
        }
    }
    return true;
}

void TBrennacObject::compareWith(const TBrennacObject* other, TBrnObjectCompareInfo* info) const {
    if (!other || !info || !other->m_schema)
        return;
    // A difference in name is recorded under field id -1, as the name is not a field of the
    // schema. In each entry this object's text comes first and the other's second.
    if (!(cold().m_name == other->cold().m_name))
        info->differences.push_back(
            TDataCompareInfo{-1, wxString(cold().m_name.c_str()), wxString(other->cold().m_name.c_str())});
    for (const TTypeData* t : m_schema->GetNeededTypes()) {
        const int id = t->GetDescription();
        // The other object may belong to another database: its own schema
        // places its values. A field it lacks cannot be compared.
        const TTypeData* ot = other->m_schema == m_schema ? t : other->m_schema->GetTypeDataPtr(id);
        if (!ot || ot->GetType() != t->GetType())
            continue;
        void* mine = GetData(*t);
        void* theirs = other->GetData(*ot);
        const eTypeData kind = t->GetType();
        // Children are compared as objects of their own, not as link lists.
        if (kind == TYPE_LINK) {
            if (GetRefLink(mine).IsParentLink() || GetRefLink(theirs).IsParentLink())
                continue;
        } else if (kind == TYPE_LINKS) {
            const TLinkList& a = GetRefLinks(mine);
            const TLinkList& b = GetRefLinks(theirs);
            // An empty list does not show whether it is meant for children, so the one with
            // content decides; two empty lists go on to the comparison.
            const TLinkList& decisive = a.empty() ? b : a;
            if (!decisive.empty() && decisive.front().IsParentLink())
                continue;
        }
        if (TData::Compare(kind, mine, theirs) != 0)
            info->differences.push_back(TDataCompareInfo{id, TData::ToString(kind, mine, m_owner),
                                                         TData::ToString(kind, theirs, other->m_owner)});
    }
}

// After a paste or merge, points links at the new ids and drops those whose target does not exist.
// The mapping is asked first because the old id may still belong to a living object, the original
// of a copy, which the link would otherwise keep pointing at.
void TBrennacObject::ValidateAndAdaptLinks() {
    forEachFieldPlace([&](const TTypeData& t, void* place) {
        if (t.GetType() == TYPE_LINKS) {
            TLinkList& list = GetRefLinks(place);
            size_t i = 0;
            while (i < list.size()) {
                TLink& link = list[i];
                const TId old = link.GetId();
                const TId mapped = m_owner ? m_owner->GetMappedId(old) : kNoId;
                if (mapped != kNoId) {
                    retarget(link, mapped);
                    ++i;
                } else if (old == kNoId || !findObject(old)) {
                    if (!link.IsParentLink() && old != kNoId && m_owner)
                        m_owner->RemoveLink(m_id, old, link.GetField());
                    // The index stays put after an erase, since the next link has moved into its
                    // place. With a mapped, a dead and a living link, the first is redirected, the
                    // second erased at 1, and the third is then also examined at 1.
                    list.erase(list.begin() + static_cast<long>(i));
                } else {
                    ++i;
                }
            }
        } else if (t.GetType() == TYPE_LINK) {
            TLink& link = GetRefLink(place);
            const TId old = link.GetId();
            if (old == kNoId)
                return;
            const TId mapped = m_owner ? m_owner->GetMappedId(old) : kNoId;
            if (mapped != kNoId) {
                retarget(link, mapped);
            } else if (!findObject(old)) {
                if (!link.IsParentLink() && m_owner)
                    m_owner->RemoveLink(m_id, old, link.GetField());
                link.Clear();
            }
        }
    });
}

// The old target is read for the reverse index before the link is rewritten; afterwards the entry
// to remove could no longer be named. Field, parent and any marks stay the same.
void TBrennacObject::retarget(TLink& link, const TId& target) {
    if (!link.IsParentLink() && m_owner) {
        m_owner->RemoveLink(m_id, link.GetId(), link.GetField());
        m_owner->AddLink(m_id, target, link.GetField(), true);
    }
    link.Serialize(target.nr, target.table, link.GetField(), link.IsParentLink(), link.IsAnyLink());
}

// Writes the object as one tag. The name, number, order and last change are attributes, followed
// by the fields that are stored as attributes; all of them must be written before
// FinishAttributes, and the content only after it.
bool TBrennacObject::Serialize(TProjectFileWriter& writer) {
    const int nameId = m_schema ? m_schema->GetDescription() : -1;
    writer.StartTag(nameId);
    writer.AddAttributeS(12, cold().m_name);
    writer.AddAttribute(13, static_cast<int>(m_id.nr));
    writer.AddAttribute(14, static_cast<int>(cold().m_order));
    // Written with its sign restored, so an object never stamped with a revision is saved as -1
    // and not as 16777215.
    writer.AddAttribute(55, GetLastModified());
    ForEachCall(eActivityWriteAttributes, &writer, nullptr);
    writer.FinishAttributes(true);
    ForEachCall(eActivityWriteContent, &writer, nullptr);
    writer.FinishTag(nameId);
    return true;
}

void TBrennacObject::Serialize(int number, int order, int lastModified, const TCharHolder& name) {
    Serialize(number, order, lastModified, TCharHolder(name));
}

// Sets the stored values directly: no table is told of the new number, order or name, and nothing
// is marked as modified. The table part of the id stays as it was.
void TBrennacObject::Serialize(int number, int order, int lastModified, TCharHolder&& name) {
    m_id.nr = number;
    // The key depends on the number, so it has to be worked out again whenever the number changes.
    m_placeKey = placeKeyFor(number, m_schema);
    cold().m_order = order;
    cold().m_lastModified = lastModified & 0xFFFFFF;
    cold().m_name = std::move(name);
}

// ---------------------------------------------------------------------------
// sort predicates (a null element sorts first)

bool cmpOrder(const TBrennacObject* a, const TBrennacObject* b) {
    // Two null elements give false, so neither sorts before the other; a predicate that said true
    // both ways would break the sort.
    if (!a || !b)
        return !a && b;
    return a->GetOrder() < b->GetOrder();
}

bool cmpId(const TBrennacObject* a, const TBrennacObject* b) {
    if (!a || !b)
        return !a && b;
    return a->GetId().nr < b->GetId().nr;
}

bool cmpName(const TBrennacObject* a, const TBrennacObject* b) {
    if (!a || !b)
        return !a && b;
    return a->GetName().Cmp(b->GetName()) < 0;
}
// Everything here is checked at compile time, so the function never needs to be called. Adding a
// field that makes the object larger than 32 bytes, or the bookkeeping larger than kColdBytes,
// stops the build.
void TBrennacObject::checkLayout() {
    static_assert(std::is_standard_layout_v<TBrennacObject>);
    // The objects of a slab or pool lie side by side: what a field access
    // tests and the data block's first bytes share one line.
    static_assert(sizeof(TBrennacObject) == 32 && DataBlockOffset() == 32);
    static_assert(alignof(TColdPart) <= kObjectAlign && sizeof(TColdPart) <= kColdBytes,
                  "the bookkeeping is one line (linking a child writes both parent slots there)");
    static_assert(kColdBytes % kObjectAlign == 0);
}
