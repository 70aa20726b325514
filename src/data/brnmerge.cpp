// The database's side of merging two versions of a project (master and
// slave) and of pasting copies of objects: project type and revision, the
// walk over all tables, and the repair of ids and list orders at the end.
#include <algorithm>

#include "base/hashmap.h"
#include "data/brennac.h"
#include "data/table.h"

namespace {

// The field id the comparison uses for the name.
constexpr int kNameField = -1;

// The revision itself counts: with revision 7, an object last modified at 7 is changed and one at
// 6 is not. Null counts as unchanged.
bool changedSince(const TBrennacObject* o, int revision) { return o && o->GetLastModified() >= revision; }

}  // namespace

// ---------------------------------------------------------------------------
// project type and revision

int TBrennac::IncreaseRevision() {
    // Zero and negative revisions go to 1, so -1 gives 1 and 4 gives 5.
    m_revision = m_revision <= 0 ? 1 : m_revision + 1;
    return m_revision;
}

// A slave project is refused and keeps its type and ids; InitAsSlaveProject has no such condition.
bool TBrennac::InitAsMasterProject() {
    if (IsSlaveProject())
        return false;
    m_projectType = 0;
    InitVersionedIds();
    return true;
}

void TBrennac::InitAsSlaveProject() {
    m_projectType = 1;
    InitVersionedIds();
}

void TBrennac::InitVersionedIds() {
    for (TTable* t : m_tablesById)
        if (t)
            t->InitVersionedId();
}

// ---------------------------------------------------------------------------
// comparing with another version

bool TBrennac::tablePair(const TBrennac& other, size_t id, TTable*& mine, TTable*& theirs) const {
    // Tables are paired by id, and either side may lack one. On false the two pointers may be
    // unset or only half set, so they are for use after true alone.
    if (id >= m_tablesById.size() || id >= other.m_tablesById.size())
        return false;
    mine = m_tablesById[id];
    theirs = other.m_tablesById[id];
    return mine && theirs;
}

void TBrennac::GetNewObjects(TBList& list) const {
    for (const TTable* t : m_tablesById)
        if (t)
            t->GetNewObjects(list);
}

void TBrennac::GetDeletedObjects(const TBrennac& other, TBList& list) const {
    const size_t count = std::min(m_tablesById.size(), other.m_tablesById.size());
    for (size_t i = 0; i < count; ++i) {
        TTable* mine = nullptr;
        TTable* theirs = nullptr;
        if (tablePair(other, i, mine, theirs))
            mine->GetDeletedObjects(theirs, list);
    }
}

void TBrennac::GetChangedObjects(TBList& list) const {
    // The game object is held apart from the tables, so it is tested on its own before the walk.
    if (changedSince(m_game, m_revision))
        list.push_back(m_game);
    for (const TTable* t : m_tablesById)
        if (t)
            t->GetChangedObjects(list);
}

int TBrennac::GetConflictedObjectsCount(const TBrennac& other) const {
    int count = 0;
    // Both sides are measured against the other project's revision. With that at 7, last changes
    // at 8 here and 9 there are a conflict, while 6 here and 9 there are not.
    if (changedSince(m_game, other.m_revision) && changedSince(other.m_game, other.m_revision))
        count = 1;
    const size_t tables = std::min(m_tablesById.size(), other.m_tablesById.size());
    for (size_t i = 0; i < tables; ++i) {
        TTable* mine = nullptr;
        TTable* theirs = nullptr;
        if (tablePair(other, i, mine, theirs))
            count += mine->GetConflictedObjectsCount(theirs);
    }
    return count;
}

// ---------------------------------------------------------------------------
// merging

void TBrennac::ImportNewObjects(const TBrennac& other) {
    // Opens the paste in all tables, also those without a counterpart. It is not closed here:
    // EndMerge does that when MergeObjects has come to its end.
    BeginPaste();
    const size_t count = std::min(m_tablesById.size(), other.m_tablesById.size());
    for (size_t i = 0; i < count; ++i) {
        TTable* mine = nullptr;
        TTable* theirs = nullptr;
        if (tablePair(other, i, mine, theirs))
            mine->ImportNewObjects(other, theirs);
    }
}

// Runs in steps, with info as the memory between calls. A tableIndex of -1 starts the merge; each
// return with thisObject set hands one conflict to the caller, who calls again with the same info.
// When thisObject comes back null, all tables are done and EndMerge has run, so a further call
// would start anew.
void TBrennac::MergeObjects(const TBrennac& other, TBrnObjectCompareInfo& info) {
    info.thisObject = nullptr;
    info.differences.clear();
    size_t first = 0;
    if (info.tableIndex == -1) {
        m_merging = true;
        for (const TBrennac* database : {static_cast<const TBrennac*>(this), &other}) {
            if (TTypeGroup* g = database->m_gameSchema)
                g->SetupNeededTypes(false, false, true);
            for (const TTable* t : database->m_tablesById)
                if (t && t->GetTypeGroup())
                    t->GetTypeGroup()->SetupNeededTypes(false, false, true);
        }
        info.position = -1;
        TBrennacObject* mine = m_game;
        TBrennacObject* theirs = other.m_game;
        if (mine && theirs && changedSince(theirs, other.m_revision)) {
            // Changed on the other side only, so its content is taken over whole and there is
            // nothing to ask.
            if (!changedSince(mine, other.m_revision)) {
                mine->CopyContent(theirs, true, nullptr);
            } else {
                mine->ForEachCall(eActivityCompare, theirs, &info);
                // The game object's name is not the user's to resolve.
                info.differences.erase(std::remove_if(info.differences.begin(), info.differences.end(),
                                                      [](const TDataCompareInfo& d) { return d.field == kNameField; }),
                                       info.differences.end());
                if (!info.differences.empty()) {
                    info.thisObject = mine;
                    info.otherObject = theirs;
                    // Index 0 instead of -1 makes the next call skip the game object and go on
                    // with the first table.
                    info.tableIndex = 0;
                    info.position = -1;
                    // Equal revisions count as newer for the other side.
                    info.otherIsNewer = theirs->GetLastModified() >= mine->GetLastModified();
                    return;
                }
            }
        }
    } else if (info.tableIndex > 0) {
        first = static_cast<size_t>(info.tableIndex);
    }
    const size_t count = std::min(m_tablesById.size(), other.m_tablesById.size());
    for (size_t i = first; i < count; ++i) {
        TTable* mine = nullptr;
        TTable* theirs = nullptr;
        if (!tablePair(other, i, mine, theirs)) {
            // The position belongs to one table and must not carry over to the next.
            info.position = -1;
            continue;
        }
        mine->MergeObjects(theirs, info);
        if (info.thisObject) {
            // The same table is visited again on the next call, not the one after it, as it may
            // hold more conflicts.
            info.tableIndex = static_cast<int>(i);
            return;
        }
    }
    info.tableIndex = -1;
    info.position = -1;
    EndMerge(other);
}

void TBrennac::EndMerge(const TBrennac& other) {
    // A copy, because the mapped ids are sorted and then cleared before the order repair below
    // needs the pairs.
    const std::vector<TMappedId> recorded = m_mappedIds;
    SortMappedIds();
    for (TTable* t : m_tablesById)
        if (t)
            t->EndPaste(false);
    ClearMappedIds();

    HashMap<TId, TId> toSource(128);
    HashMap<TId, TId> fromSource(128);
    for (const TMappedId& pair : recorded) {
        // New ids are those in this database, old ids those in the other; the order repair gets
        // both directions.
        toSource.put(pair.newId, pair.oldId);
        fromSource.put(pair.oldId, pair.newId);
    }
    HashMap<TId, bool> pending(128);
    for (TTable* t : m_tablesById) {
        if (!t)
            continue;
        std::vector<TId> ids;
        t->TakeMergeList(ids);
        // As a map the ids from all tables are held once each, even if one was listed repeatedly.
        for (const TId& id : ids)
            pending.put(id, true);
    }

    for (const TMappedId& pair : recorded) {
        TBrnObjRef object(findObject(pair.newId));
        TBrennacObject* o = object.GetObjectPointer();
        // Imported objects may still carry a position where their order belongs. The flag is
        // cleared once the order is repaired, so that it is not converted again.
        if (o && o->IsOrderContainsPosition()) {
            TTable::FixOrderOfImportedObject(o, other, toSource, fromSource, pending);
            o->SetOrderContainsPosition(false);
        }
    }
    // The repair gets the map itself and may change it, so each pass takes the first entry afresh
    // and copies its id. The id is removed even when its object no longer exists, or the loop
    // would not end.
    while (!pending.empty()) {
        const TId id = pending.begin()->first;
        TBrnObjRef object(findObject(id));
        if (TBrennacObject* o = object.GetObjectPointer())
            TTable::FixOrderOfImportedObject(o, other, toSource, fromSource, pending);
        pending.remove(id);
    }
    m_merging = false;
}

// ---------------------------------------------------------------------------
// pasting

void TBrennac::BeginPaste() {
    for (TTable* t : m_tablesById)
        if (t)
            t->BeginPaste();
}

// The copy goes into the table with the source's table id; without such a table here the result is
// null.
TBrennacObject* TBrennac::PasteObject(const TBrennacObject* source, const TId& parentId, int parentField) {
    if (!source || source->IsEmpty())
        return nullptr;
    const int tableId = source->GetId().table;
    if (!inTableVector(tableId) || !m_tablesById[static_cast<size_t>(tableId)])
        return nullptr;
    TBrennacObject* copy = m_tablesById[static_cast<size_t>(tableId)]->PasteObject(source, parentId, parentField);
    // The pair of old and new id stays recorded until EndPaste, which clears it after the tables
    // have finished.
    if (copy)
        AddMappedId(source->GetId(), copy->GetId());
    return copy;
}

TBrnObjRef TBrennac::PasteObject(const TBrnObjRef& source, const TId& parentId, int parentField) {
    if (source.IsEmpty())
        return TBrnObjRef();
    return TBrnObjRef(PasteObject(source.GetObjectPointer(), parentId, parentField));
}

void TBrennac::EndPaste(bool notify) {
    // The order matters: the pairs are sorted before the tables finish their paste and cleared
    // only after the last one, so all objects that belong together must be pasted before this
    // call.
    SortMappedIds();
    for (TTable* t : m_tablesById)
        if (t)
            t->EndPaste(notify);
    ClearMappedIds();
}
