/*
 * Keeps a game database as a list of tables indexed by id and passes creation, lookup, copying,
 * ordering and removal of objects to the table their id names. CreateTables must size the list
 * before AddTable can fill it. The game object stands outside the tables and is checked
 * separately. Beside the objects lie a reverse link index, ordered by target so that it can be
 * searched by bisection, and queues of recorded parent links, which children take one by one or
 * SetupParents hands out in bulk. A clearing flag makes RemoveObject refuse while whole tables are
 * emptied.
 */
#include "data/brennac.h"

#include <algorithm>

#include "base/wxlog.h"
#include "data/datahooks.h"
#include "data/table.h"

namespace {
const TId kNoId;

// The five keys of the index order, the first difference deciding.
int compareLinkRefs(const TLinkRef& a, const TLinkRef& b) {
    // The target comes before the source, so all links to one object lie side by side;
    // GetObjectsLinkedTo depends on that.
    const int32_t ka[5] = {a.target.table, a.target.nr, a.source.table, a.source.nr, a.field};
    const int32_t kb[5] = {b.target.table, b.target.nr, b.source.table, b.source.nr, b.field};
    for (int i = 0; i < 5; ++i)
        if (ka[i] != kb[i])
            return ka[i] < kb[i] ? -1 : 1;
    return 0;
}

const std::string kGameEnumerator = "eGame";
const std::string kGameName = "Game";
}  // namespace

bool CmpLinkReferences(const TLinkRef& a, const TLinkRef& b) { return compareLinkRefs(a, b) < 0; }

// The new id takes no part in the order, so GetMappedId can search with a key that carries only
// the old id.
bool CmpMappedIds(const TMappedId& a, const TMappedId& b) {
    if (a.oldId.table != b.oldId.table)
        return a.oldId.table < b.oldId.table;
    return a.oldId.nr < b.oldId.nr;
}

int TBrennac::s_newGameId = 1;
int TBrennac::s_activeInstances = 0;
bool TBrennac::s_playerMode = false;
const std::string TBrennac::s_tableNameInvalid = "<invalid>";
// Only the editor's scrambling uses this order.
const int TBrennac::ScrambledSortOrder[37] = {14, 4,  6,  0,  7,  8,  9,  10, 11, 12, 13, 2,  1,
                                              3,  5,  15, 16, 17, 19, 20, 22, 23, 27, 28, 29, 30,
                                              31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41};

// ---------------------------------------------------------------------------
// construction and destruction

TBrennac::TBrennac(TTypeGroup* gameSchema, int dataVersion)
    : m_gameId(s_newGameId++), m_dataVersion(dataVersion), m_gameSchema(gameSchema) {
    ++s_activeInstances;
    // Both placeholder objects below are built on this schema, so it must exist first; the
    // destructor in turn deletes it after removing them.
    m_privateSchema = new TTypeGroup(this, -1, static_cast<eBrennacTable>(kPrivateSchemaTable), -1, -1);
    m_empty = TBrennacObject::CreateBrennacObject(-1, -1, -1, this, m_privateSchema);
    m_any = TBrennacObject::CreateBrennacObject(true, this, m_privateSchema);
}

TBrennac::~TBrennac() {
    --s_activeInstances;
    Clear();
    // Clear has just reset this flag to false. It is raised again so that RemoveObject refuses any
    // call made while the tables are being deleted.
    m_clearing = true;
    for (TTable* t : m_tablesById)
        delete t;
    m_tablesById.clear();
    m_registered.clear();
    for (TTableNames* n : m_tableNames)
        delete n;
    m_tableNames.clear();
    // These three objects belong to no table, so deleting the tables does not reach them. They go
    // before the schemas they were created with.
    for (TBrennacObject** o : {&m_game, &m_empty, &m_any}) {
        if (*o)
            (*o)->Remove(true, false, false, true);
        *o = nullptr;
    }
    TTypeGroup::ForgetPlaces(0, m_fieldIdCount);
    delete[] m_fieldIds;
    m_fieldIds = nullptr;
    delete m_gameSchema;
    delete m_privateSchema;
}

void TBrennac::AllocFieldIdTable(int count) {
    // The table is allocated once: a second call keeps the first one, even if it asks for more
    // entries. Without a table GetFieldIdEntry returns null for every id.
    if (m_fieldIds || count <= 0)
        return;
    m_fieldIds = new TFieldIdEntry[static_cast<size_t>(count)];
    m_fieldIdCount = count;
}

void TBrennac::InvalidateFieldIds() {
    TTypeGroup::ForgetPlaces(0, m_fieldIdCount);
    // The entries are reset in place, so pointers obtained from GetFieldIdEntry still point at
    // their entry afterwards.
    for (int i = 0; i < m_fieldIdCount; ++i) {
        m_fieldIds[i].valid = false;
        m_fieldIds[i].Unplace();
    }
}

TBrennac::TFieldIdEntry* TBrennac::GetFieldIdEntry(int fieldId) {
    if (!m_fieldIds || fieldId < 0 || fieldId >= m_fieldIdCount)
        return nullptr;
    return &m_fieldIds[fieldId];
}

const TBrennac::TFieldIdEntry* TBrennac::GetFieldIdEntry(int fieldId) const {
    return const_cast<TBrennac*>(this)->GetFieldIdEntry(fieldId);
}

// ---------------------------------------------------------------------------
// registration

void TBrennac::CreateTables(int count) {
    if (count < 0)
        count = 0;
    // A null slot marks an id in range that has no table yet. That is why most methods here test
    // the pointer as well as the range.
    m_tablesById.assign(static_cast<size_t>(count), nullptr);
    for (TTableNames* n : m_tableNames)
        delete n;
    m_tableNames.assign(static_cast<size_t>(count), nullptr);
    m_registered.reserve(static_cast<size_t>(count));
}

bool TBrennac::AddTable(int xmlId, int tableId, const wxString& enumeratorName, const wxString& singularName,
                        const wxString& pluralName, TTypeGroup* schema, int activeLinkField, bool flag) {
    if (!inTableVector(tableId)) {
        BRN_LOG(0, L"TBrennac::AddTable: table '%s' (id: %d) is outside the table list", enumeratorName, tableId);
        return false;
    }
    if (m_tablesById[static_cast<size_t>(tableId)]) {
        BRN_LOG(0, L"TBrennac::AddTable: table '%s' (id: %d) already exists", enumeratorName, tableId);
        return false;
    }
    TTable* table = new TTable(this, xmlId, tableId, enumeratorName, m_gameId, schema, activeLinkField, flag);
    // The list by id owns the table, and the destructor deletes through it. m_registered holds the
    // same pointer only for walking the tables in order, so it must not be deleted from there.
    m_tablesById[static_cast<size_t>(tableId)] = table;
    m_registered.push_back(table);
    m_byEnumerator.put(enumeratorName, tableId);
    m_bySingular.put(singularName, tableId);
    m_byPlural.put(pluralName, tableId);
    // The names are converted once here so that the name getters can return references to stored
    // strings.
    m_tableNames[static_cast<size_t>(tableId)] =
        new TTableNames{enumeratorName.mb_str(), singularName.mb_str(), pluralName.mb_str()};
    return true;
}

// ---------------------------------------------------------------------------
// lookup

bool TBrennac::GetTable(int id, TTable** out) {
    // True says only that the id is in range: for an id without a table, out receives null, so
    // callers must check it too.
    if (!inTableVector(id))
        return false;
    if (out)
        *out = m_tablesById[static_cast<size_t>(id)];
    return true;
}

bool TBrennac::GetTableConst(int id, const TTable** out) const {
    if (!inTableVector(id))
        return false;
    if (out)
        *out = m_tablesById[static_cast<size_t>(id)];
    return true;
}

TTypeGroup* TBrennac::GetTypeGroup(eBrennacTable id) {
    if (id == eGame)
        return m_gameSchema;
    if (id >= 0 && id < kTableIdLimit && inTableVector(id) && m_tablesById[static_cast<size_t>(id)])
        return m_tablesById[static_cast<size_t>(id)]->GetTypeGroup();
    // Kept for the life of the process; it has no fields, so it needs no owner.
    static TTypeGroup empty(nullptr, 0, eAnyTable, eSaveGameNo, -1, -1, -1, -1);
    return &empty;
}

TTypeGroup* TBrennac::GetTypeGroup(int id, int& xmlId) {
    // On failure xmlId keeps the value it had, so the caller must look at the returned pointer
    // before using it.
    if (!inTableVector(id) || !m_tablesById[static_cast<size_t>(id)]) {
        BRN_LOG(0, L"catastrophic error TBrennac::GetTypeGroup");
        return nullptr;
    }
    TTable* t = m_tablesById[static_cast<size_t>(id)];
    xmlId = t->GetDescription();
    return t->GetTypeGroup();
}

bool TBrennac::GetObjectById(const TId& id, TBrnObjRef& result, bool reportMissing) const {
    // The game is held by no table, so its id has to be compared before the table lookup.
    if (m_game && id == m_game->GetId()) {
        result.Set(m_game);
        return true;
    }
    if (!inTableVector(id.table))
        return false;
    const TTable* t = m_tablesById[static_cast<size_t>(id.table)];
    // The table's flag has the opposite sense to reportMissing, hence the negation.
    return t ? t->GetObject(id, result, !reportMissing) : false;
}

bool TBrennac::GetObjectByName(const wxString& name, int tableId, TBrnObjRef& result) {
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return false;
    return m_tablesById[static_cast<size_t>(tableId)]->GetByName(name, result);
}

bool TBrennac::GetList(int tableId, TBList& list, bool sortByOrder) const {
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return false;
    return m_tablesById[static_cast<size_t>(tableId)]->GetList(list, sortByOrder);
}

int TBrennac::GetListSize(int tableId) const {
    // -1 tells an unknown table apart from an empty one, which gives 0.
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return -1;
    return static_cast<int>(m_tablesById[static_cast<size_t>(tableId)]->GetCount());
}

long TBrennac::GetSizeMemory(int tableId) const {
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return -1;
    return static_cast<long>(m_tablesById[static_cast<size_t>(tableId)]->GetSizeMemory());
}

// ---------------------------------------------------------------------------
// object operations

TBrnObjRef TBrennac::CreateObject(int tableId, const TBrnObjRef& parent, int parentField, bool init) {
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return TBrnObjRef();
    // Set before the table is asked, so the database counts as modified whatever the table
    // returns. CreateObjectWithId does not touch the flag itself.
    m_modified = true;
    return TBrnObjRef(
        m_tablesById[static_cast<size_t>(tableId)]->CreateObject(parent.GetObjectPointer(), parentField, true, init));
}

TBrennacObject* TBrennac::CreateObjectWithId(int tableId, const TId& id, int order) {
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return nullptr;
    return m_tablesById[static_cast<size_t>(tableId)]->CreateObjectWithId(id, order);
}

TBrnObjRef TBrennac::CloneObject(const TBrnObjRef& source, bool linkToParent) {
    const TBrennacObject* src = source.GetObjectPointer();
    if (!src || src->IsEmpty())
        return TBrnObjRef();
    const TId id = src->GetId();
    if (!inTableVector(id.table) || !m_tablesById[static_cast<size_t>(id.table)])
        return TBrnObjRef();
    // Unlike CopyObject, a clone takes over the id and order of its source, and this method does
    // not walk the source's children.
    TBrennacObject* object = m_tablesById[static_cast<size_t>(id.table)]->CreateObjectWithId(id, src->GetOrder());
    if (!object)
        return TBrnObjRef();
    object->SetTempParent(src->GetParentId());
    object->SetParentField(src->GetParentField());
    object->CopyContentDG(*src, true, nullptr);
    // CopyContentDG assigned the name without telling the name index.
    const TCharHolder name = object->GetName();
    object->GetNameNonConst() = TCharHolder();
    object->SetName(name);
    if (linkToParent) {
        // The parent may be absent from this database. The clone then still carries the parent id
        // and field set above, but no link to it is made.
        TBrennacObject* parent = findObject(src->GetParentId());
        if (parent)
            parent->SetParentLink(src->GetParentField(), id, false);
    }
    return TBrnObjRef(object);
}

TBrnObjRef TBrennac::CopyObject(const TBrnObjRef& source, TBrnObjRef& parent, int parentField) {
    if (source.IsEmpty() || parent.IsEmpty())
        return TBrnObjRef();
    // The top copy does not take over the order of its source; copyTree passes true for the levels
    // below, so children keep theirs.
    return TBrnObjRef(CopyObject(source.GetObjectPointer(), parent.GetObjectPointer(), parentField, false));
}

TBrennacObject* TBrennac::CopyObject(const TBrennacObject* source, TBrennacObject* parent, int parentField,
                                     bool keepOrder) {
    std::vector<const TBrennacObject*> path;
    return copyTree(source, parent, parentField, keepOrder, path);
}

TBrennacObject* TBrennac::copyTree(const TBrennacObject* source, TBrennacObject* parent, int parentField,
                                   bool keepOrder, std::vector<const TBrennacObject*>& path) {
    // A child that is its own ancestor (parent links of bad data running in
    // a circle) is not copied again.
    if (!source || std::find(path.begin(), path.end(), source) != path.end())
        return nullptr;
    const int tableId = source->GetId().table;
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return nullptr;
    TBrennacObject* copy = m_tablesById[static_cast<size_t>(tableId)]->CreateObject(parent, parentField, false, false);
    if (!copy)
        return nullptr;
    if (keepOrder)
        copy->SetOrder(source->GetOrder());
    copy->CopyContent(source, true, nullptr);
    TBList children;
    source->GetChildren(children);
    // The path holds just the ancestors of the object being copied, hence the pop after its
    // children. With A holding B and B holding A, the second A is found in the path and skipped,
    // while an object reached over two separate branches is copied on both.
    path.push_back(source);
    for (TBrennacObject* child : children)
        if (child)
            copyTree(child, copy, child->GetParentField(), true, path);
    path.pop_back();
    return copy;
}

TBrnObjRef TBrennac::CreateActiveObject(int tableId, const TBrnObjRef& object) {
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return TBrnObjRef();
    // A null object is allowed and is passed to the table as the default id.
    const TId mirrored = object.GetObjectPointer() ? object.GetId() : kNoId;
    return TBrnObjRef(m_tablesById[static_cast<size_t>(tableId)]->CreateActiveObject(mirrored));
}

TBrnObjRef TBrennac::GetActiveObject(int tableId, const TId& id) {
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return TBrnObjRef();
    return TBrnObjRef(m_tablesById[static_cast<size_t>(tableId)]->GetActiveObject(id));
}

void TBrennac::ResetActiveData() {
    for (TTable* t : m_registered)
        t->ResetActiveData();
}

void TBrennac::ResetActiveData(eBrennacTable table) {
    if (inTableVector(table) && m_tablesById[static_cast<size_t>(table)])
        m_tablesById[static_cast<size_t>(table)]->ResetActiveData();
}

bool TBrennac::RemoveObject(TBrennacObject* object, bool notify, bool release) {
    // The clearing test stops removals from running through parents and children while a whole
    // table is being emptied.
    if (!object || object == m_empty || object->IsEmpty() || m_clearing)
        return false;
    m_modified = true;
    TBrennacObject* parent = object->GetParent();
    // An object under a parent is removed through the parent's link, so the parent is involved in
    // the removal. Only an object without a parent goes on to RemoveObjectByParent from here, and
    // notify has no effect on that way.
    if (parent && !parent->IsEmpty())
        return parent->RemoveLink(object->GetParentField(), object->GetId(), notify, release);
    const int tableId = object->GetId().table;
    if (tableId == -1 || !inTableVector(tableId))
        return false;
    return RemoveObjectByParent(object, release);
}

bool TBrennac::RemoveObjectWithoutChildren(TBrnObjRef& object) {
    TBrennacObject* o = object.GetObjectPointer();
    if (!o || o->IsEmpty())
        return false;
    const int tableId = o->GetId().table;
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return false;
    // Goes straight to the table, past both the walk over the children and the parent's
    // RemoveLink.
    return m_tablesById[static_cast<size_t>(tableId)]->RemoveObject(o, true);
}

bool TBrennac::RemoveObjectByParent(TBrennacObject* object, bool release) {
    if (!object)
        return false;
    // Holds a reference for the whole call, because removing a child below comes back to this
    // object through RemoveLink.
    TBrnObjRef keep(object);
    if (const TTypeGroup* schema = object->GetTypeGroupPtr()) {
        for (const TTypeData* t : schema->GetTypes()) {
            void* place = object->GetData(*t);
            if (!place)
                continue;
            if (t->GetType() == TYPE_LINK) {
                // Only parent links own their target. An ordinary link is passed over, so the
                // object it names survives.
                const TLink link = GetRefLink(place);
                if (link.IsParentLink() && link.GetId() != kNoId)
                    if (TBrennacObject* target = findObject(link.GetId()))
                        RemoveObject(target, false, true);
            } else if (t->GetType() == TYPE_LINKS) {
                TLinkList& list = GetRefLinks(place);
                size_t i = 0;
                // After a successful removal positions can no longer be relied on, so the scan
                // starts again from the front. With X, Y, Z where X is an ordinary link, removing
                // Y leads back over X and then on to Z. An entry that cannot be removed is stepped
                // over, so it does not hold up the loop.
                while (i < list.size()) {
                    const TLink link = list[i];
                    TBrennacObject* target = nullptr;
                    if (link.IsParentLink() && link.GetId() != kNoId)
                        target = findObject(link.GetId());
                    if (target && RemoveObject(target, false, true))
                        i = 0;  // the removal changed the list
                    else
                        ++i;
                }
            }
        }
    }
    // The object itself goes last, since the walk above needs its schema and its data.
    const int tableId = object->GetId().table;
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return false;
    return m_tablesById[static_cast<size_t>(tableId)]->RemoveObject(object, release);
}

bool TBrennac::RemoveParentLinkedObject(const TLink& link) {
    // Guards against deleting the target of an ordinary link: only a parent link with a real id
    // leads to a removal.
    if (!link.IsParentLink() || link.GetId() == kNoId)
        return false;
    TBrennacObject* target = findObject(link.GetId());
    return target ? RemoveObject(target, false, true) : false;
}

bool TBrennac::ChangeOrder(const TBrnObjRef& object, TMoveOrderEnum how) {
    const TBrennacObject* o = object.GetObjectPointer();
    // An object without a parent cannot be moved. The number check keeps out values cast to the
    // enum, for which the switch has no case.
    if (!o || o->IsEmpty() || !o->GetParent() || static_cast<int>(how) < 0 || static_cast<int>(how) > 3)
        return false;
    const int tableId = o->GetId().table;
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return false;
    TTable* t = m_tablesById[static_cast<size_t>(tableId)];
    bool changed = false;
    switch (how) {
    case eMoveUp: changed = t->MoveOrderUp(o); break;
    case eMoveDown: changed = t->MoveOrderDown(o); break;
    case eMoveFirst: changed = t->MoveOrderFirst(o); break;
    case eMoveLast: changed = t->MoveOrderLast(o); break;
    }
    // A move that the table reports as changing nothing leaves the database unmodified.
    if (changed)
        m_modified = true;
    return changed;
}

// ---------------------------------------------------------------------------
// table names

const TBrennac::TTableNames* TBrennac::namesOf(int id, bool warn) const {
    // Reads the name list and not the tables, so names can be looked up without touching a table.
    // Null covers both an id out of range and a slot never filled.
    if (id < 0 || static_cast<size_t>(id) >= m_tableNames.size() || !m_tableNames[static_cast<size_t>(id)]) {
        if (warn)
            BRN_LOG(1, L"Invalid identifier: %d", id);
        return nullptr;
    }
    return m_tableNames[static_cast<size_t>(id)];
}

const std::string& TBrennac::GetBrnTableName(int id, bool warn) const {
    if (id == -1)
        return kGameEnumerator;
    const TTableNames* n = namesOf(id, warn);
    // Both results outlive the call: the fallback is static, and a table's name stays until
    // CreateTables runs again or the database is destroyed.
    return n ? n->enumerator : s_tableNameInvalid;
}

const std::string& TBrennac::GetTableNameSingular(int id, bool warn) const {
    if (id == -1)
        return kGameName;
    const TTableNames* n = namesOf(id, warn);
    return n ? n->singular : s_tableNameInvalid;
}

const std::string& TBrennac::GetTableNamePlural(int id, bool warn) const {
    if (id == -1)
        return kGameName;
    const TTableNames* n = namesOf(id, warn);
    return n ? n->plural : s_tableNameInvalid;
}

int TBrennac::GetTableIdentifierByBrnName(const wxString& name, bool warn) const {
    // The game answers with -1 and an unknown name with -2, so a negative result alone does not
    // mean failure. The lookups by singular and plural name use the same two values.
    if (name == L"eGame")
        return -1;
    int id = -2;
    if (m_byEnumerator.get(name, &id))
        return id;
    if (warn)
        BRN_LOG(1, L"Invalid table name (brn): %s", name);
    return -2;
}

int TBrennac::GetTableIdentifierBySingularName(const wxString& name, bool warn) const {
    if (name == L"Game")
        return -1;
    int id = -2;
    if (m_bySingular.get(name, &id))
        return id;
    if (warn)
        BRN_LOG(1, L"Invalid table name (singular): %s", name);
    return -2;
}

int TBrennac::GetTableIdentifierByPluralName(const wxString& name, bool warn) const {
    if (name == L"Game")
        return -1;
    int id = -2;
    if (m_byPlural.get(name, &id))
        return id;
    if (warn)
        BRN_LOG(1, L"Invalid table name (plural): %s", name);
    return -2;
}

int TBrennac::GetTableIdentifierByDescription(int xmlId, bool warn) const {
    // There is no index for this number, so the tables are searched in id order and the first
    // match wins. The game has no answer here, so -1 is not returned.
    for (size_t i = 0; i < m_tablesById.size(); ++i)
        if (m_tablesById[i] && m_tablesById[i]->GetDescription() == xmlId)
            return static_cast<int>(i);
    if (warn)
        BRN_LOG(1, L"Invalid table description: %d", xmlId);
    return -2;
}

// ---------------------------------------------------------------------------
// state

bool TBrennac::HasPath() const { return !m_path.GetFullPath().empty(); }

bool TBrennac::ClearTable(int tableId) {
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return false;
    // The earlier state is put back afterwards, so a call made during a running clear does not
    // switch the flag off too soon.
    const bool wasClearing = m_clearing;
    m_clearing = true;
    m_tablesById[static_cast<size_t>(tableId)]->Clear();
    m_clearing = wasClearing;
    m_modified = true;
    return true;
}

void TBrennac::Clear() {
    m_clearing = true;
    if (m_game && m_game->GetTypeGroupPtr()) {
        m_game->GetTypeGroupPtrNonConst()->SetupNeededTypes(false, false, false);
        m_game->Clear();
    }
    // The tables stay registered and keep their schemas; only their contents go. The walk follows
    // m_registered, whose order SetScrambled may have changed.
    for (TTable* t : m_registered) {
        if (TTypeGroup* schema = t->GetTypeGroup())
            schema->SetupNeededTypes(false, false, false);
        t->Clear();
    }
    m_links.clear();
    // -1 means that the whole index counts as sorted, which holds for an empty one.
    m_sortedLinksCount = -1;
    // The children that took their parent links are gone.
    ForgetTakenParents();
    m_clearing = false;
}

void TBrennac::createGameObject() {
    if (!m_game)
        m_game = TBrennacObject::CreateBrennacObject(1, 1, -1, this, m_gameSchema);
}

bool TBrennac::NewGame() {
    // The game object is made once and then kept: a further new game has it emptied by Clear, not
    // replaced.
    createGameObject();
    Clear();
    m_path = wxFileName();
    m_modified = false;
    return true;
}

void TBrennac::CreateTempData() {
    if (m_game)
        m_game->CreateTempData();
    for (TTable* t : m_registered)
        t->CreateTempData();
}

void TBrennac::RemoveTempData() {
    if (m_game)
        m_game->RemoveTempData();
    for (TTable* t : m_registered)
        t->RemoveTempData();
}

void TBrennac::SetScrambled() {
    // The rank is a table's position in the list: table 14 gets 0 and table 4 gets 1. A table that
    // is not listed, such as 18, gets -1 and so sorts before all listed ones.
    auto rank = [](const TTable* t) {
        int last = -1;
        for (int i = 0; i < 37; ++i)
            if (ScrambledSortOrder[i] == static_cast<int>(t->GetIdentifier()))
                last = i;
        return last;
    };
    // This reorders m_registered itself, so later walks over the tables, such as Clear and
    // CreateTempData, follow the new order as well.
    std::sort(m_registered.begin(), m_registered.end(),
              [&](const TTable* a, const TTable* b) { return rank(a) < rank(b); });
    for (TTable* t : m_registered)
        if (TTypeGroup* schema = t->GetTypeGroup())
            schema->SetScrambled(t->GetDescription());
}

void TBrennac::CleanUp() {
    // The hook is optional; with none installed there is nothing to do.
    if (auto fn = brnDataHooks().xmlNamesCleanUp)
        fn();
}

// ---------------------------------------------------------------------------
// reverse link index

void TBrennac::indexLink(const TId& source, const TId& target, int field, bool sorted) {
    const TLinkRef ref{source, target, field};
    // Unsorted entries are just appended, which is cheap for many links but leaves the index unfit
    // for bisection until SortLinks has run. Duplicates are kept on this way, while the sorted way
    // below drops an exact repeat.
    if (!sorted || m_links.empty()) {
        m_links.push_back(ref);
        return;
    }
    auto it = std::lower_bound(m_links.begin(), m_links.end(), ref, CmpLinkReferences);
    if (it != m_links.end() && compareLinkRefs(*it, ref) == 0)
        return;
    m_links.insert(it, ref);
}

bool TBrennac::RemoveLink(const TId& source, const TId& target, int field) {
    // In player mode the index is left alone and the removal counts as done.
    if (s_playerMode)
        return true;
    const TLinkRef ref{source, target, field};
    size_t end = m_links.size();
    // A count of 0 or more says that only that many leading entries are sorted, so the search must
    // stop there. With 10 entries and a count of 6, a link among the last four is not found.
    if (m_sortedLinksCount >= 0)
        end = std::min(end, static_cast<size_t>(m_sortedLinksCount));
    if (end == 0)
        return false;
    auto last = m_links.begin() + static_cast<long>(end);
    auto it = std::lower_bound(m_links.begin(), last, ref, CmpLinkReferences);
    if (it == last || compareLinkRefs(*it, ref) != 0)
        return false;
    m_links.erase(it);
    // The sorted part has lost an entry and must shrink with it. At 0 or -1 the count stays as it
    // is.
    if (m_sortedLinksCount > 0)
        --m_sortedLinksCount;
    return true;
}

void TBrennac::GetObjectsLinkedTo(const TId& target, std::vector<TLinkRef>& result) const {
    if (m_links.empty())
        return;
    // Finds the first entry for the target by bisection over the whole index, so it must be sorted
    // throughout. Matches are added to result, which is not emptied first.
    auto it = std::lower_bound(m_links.begin(), m_links.end(), target, [](const TLinkRef& r, const TId& t) {
        if (r.target.table != t.table)
            return r.target.table < t.table;
        return r.target.nr < t.nr;
    });
    for (; it != m_links.end() && it->target == target; ++it)
        result.push_back(*it);
}

void TBrennac::takeParents(TBrennacObject& child) {
    const TId& id = child.GetId();
    // The game answers to its id before any table does.
    if (!inTableVector(id.table) || (m_game && id == m_game->GetId()))
        return;
    TParentQueue& q = m_parentQueues[static_cast<size_t>(id.table)];
    // Takes entries only while the front of the queue names this child. With entries for 5, 5 and
    // 7, child 5 takes two, the second overriding the first, and 7 takes the third. Should 7
    // arrive first it gets nothing, and its entry waits for SettleParents.
    for (; q.taken < q.entries.size(); ++q.taken) {
        const TLinkRef& link = m_parentLinks[q.entries[q.taken]];
        if (link.target != id)
            break;
        child.SetTempParent(link.source);
        child.SetParentField(link.field);
    }
}

void TBrennac::SettleParents(size_t queue, const TParentLinkLists& lists, int first, int end) {
    // The children lie scattered over the whole database: each is looked up
    // a few entries ahead and its parent slots fetched meanwhile, so that the
    // writes do not wait for memory one by one.
    constexpr size_t kAhead = 8;
    TBrennacObject* ahead[kAhead] = {};
    const TLinkRef* aheadLink[kAhead] = {};
    size_t issued = 0;
    // Writes the parent of an entry looked up earlier. A child that was not found left a null in
    // its slot and is skipped.
    const auto settle = [&](size_t at) {
        if (TBrennacObject* child = ahead[at % kAhead]) {
            child->SetTempParent(aheadLink[at % kAhead]->source);
            child->SetParentField(aheadLink[at % kAhead]->field);
        }
    };
    const auto give = [&](const TLinkRef& link) {
        // The range includes first and excludes end, so calls with ranges that do not overlap
        // write to different children.
        if (link.target.nr < first || link.target.nr >= end)
            return;
        // The slot about to be reused is settled first: entry 8 writes out entry 0 and then takes
        // its place. Entries are thus written in the order given, which lets the later one win for
        // the same child.
        if (issued >= kAhead)
            settle(issued - kAhead);
        TBrennacObject* child = findObject(link.target);
        if (child)
            child->PrefetchParent();
        ahead[issued % kAhead] = child;
        aheadLink[issued % kAhead] = &link;
        ++issued;
    };
    // A queue number past the end is accepted and leaves only the lists. Recorded entries go
    // before the lists, so a list entry overrides them; those already taken by takeParents are not
    // repeated.
    if (queue < m_parentQueues.size()) {
        const TParentQueue& q = m_parentQueues[queue];
        for (size_t k = q.taken; k < q.entries.size(); ++k)
            give(m_parentLinks[q.entries[k]]);
    }
    for (const std::vector<TLinkRef>* list : lists)
        if (list)
            for (const TLinkRef& link : *list)
                give(link);
    // Writes out what is still waiting, at most 8 entries: after 11 these are 3 to 10, after 5
    // they are 0 to 4.
    for (size_t at = issued > kAhead ? issued - kAhead : 0; at < issued; ++at)
        settle(at);
}

void TBrennac::AddParentLinks(const TParentLinkLists& lists) {
    // The lists are recorded in the order given and null ones are skipped, so for the same child a
    // later list overrides an earlier one.
    for (const std::vector<TLinkRef>* list : lists)
        if (list)
            for (const TLinkRef& link : *list)
                AddParentLink(link.source, link.target, link.field);
}

void TBrennac::ForgetTakenParents() {
    // Only the positions go back to the start; the entries stay, so children created anew can take
    // the same parents again.
    for (TParentQueue& q : m_parentQueues)
        q.taken = 0;
}

void TBrennac::DropPendingParentLinks(size_t count) {
    // Keeps the first count links. Queue entries are indexes into m_parentLinks and are expected
    // to rise, so trimming the back is enough: with a count of 3, a queue of 0, 2, 4 loses only
    // the 4. A count at or above the size drops nothing, but the queues are still rewound.
    if (count < m_parentLinks.size()) {
        m_parentLinks.resize(count);
        for (TParentQueue& q : m_parentQueues)
            while (!q.entries.empty() && q.entries.back() >= count)
                q.entries.pop_back();
    }
    ForgetTakenParents();
}

void TBrennac::SetupParents() {
    // They go in recording order within each child table (a later entry for
    // the same child wins; the entries of different children do not meet).
    for (size_t queue = 0; queue < m_parentQueues.size(); ++queue)
        SettleParents(queue, {});
    // The links and the queues are emptied together, since the queues hold indexes into the links.
    m_parentLinks.clear();
    m_parentQueues.clear();
}

void TBrennac::SortLinks() {
    std::sort(m_links.begin(), m_links.end(), CmpLinkReferences);
    m_sortedLinksCount = -1;
}

TId TBrennac::GetMappedId(const TId& oldId) const {
    // Without the sort a plain scan returns the first pair recorded for the old id. On either way
    // an id that was not mapped gives a default id.
    if (!m_mappedIdsSorted) {
        // Between the import of a merge and its end the pairs keep their
        // recording order, which the end of the merge needs.
        for (const TMappedId& m : m_mappedIds)
            if (m.oldId == oldId)
                return m.newId;
        return TId();
    }
    const TMappedId key{oldId, TId()};
    auto it = std::lower_bound(m_mappedIds.begin(), m_mappedIds.end(), key, CmpMappedIds);
    // The bisection returns the first pair not below the key, which may belong to a larger old id,
    // so equality is checked as well.
    if (it == m_mappedIds.end() || it->oldId != oldId)
        return TId();
    return it->newId;
}

void TBrennac::SortMappedIds() {
    std::sort(m_mappedIds.begin(), m_mappedIds.end(), CmpMappedIds);
    // Raised only after the sort, because from here on GetMappedId relies on the order.
    m_mappedIdsSorted = true;
}
