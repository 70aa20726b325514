// The table's side of merging two versions of a project and of pasting
// copies of objects: which objects are new, deleted, changed or changed on
// both sides, taking over the other version's work, appending copies and
// linking them in afterwards.
#include <algorithm>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/table.h"

namespace {

const TId kNoId;

// The table ids of the texts and of their language versions: their order is
// their number, whatever the siblings say.
constexpr int kTableTexts = 14;
constexpr int kTableTextLanguages = 19;

// An object is old when it existed at versioning time.
bool isOld(const TBrennacObject* o, int versionedId) { return o->GetId().nr <= versionedId; }

// Changed since the revision at which the project was versioned.
bool isChanged(const TBrennacObject* o, int revision) { return o->GetLastModified() >= revision; }

int revisionOf(const TTable* table) {
    const TBrennac* owner = table->GetOwner();
    return owner ? owner->GetRevision() : -1;
}

// The kind of a parent's field that holds a child, looked up with logging.
int childFieldKind(const TBrennacObject* parent, int field) {
    const TTypeGroup* schema = parent ? parent->GetTypeGroup() : nullptr;
    return schema ? schema->GetType(field, true) : -1;
}

TId mappedOr(HashMap<TId, TId>& map, const TId& id) {
    TId out;
    return map.get(id, &out) ? out : id;
}

}  // namespace

// ---------------------------------------------------------------------------
// change analysis

void TTable::GetNewObjects(TBList& list) const {
    for (TBrennacObject* o : m_objects) {
        if (isOld(o, m_versionedId))
            continue;
        const TId parent = o->GetParentId();
        if (parent.table == -1) {
            list.push_back(o);
            continue;
        }
        const TTable* parentTable = nullptr;
        if (m_owner && m_owner->GetTableConst(parent.table, &parentTable) && parentTable &&
            parentTable->GetVersionedId() >= parent.nr)
            list.push_back(o);
    }
}

void TTable::GetDeletedObjects(const TTable* other, TBList& list) const {
    if (!other)
        return;
    for (TBrennacObject* q : other->m_objects)
        if (isOld(q, m_versionedId) && !GetObject(q->GetId()))
            list.push_back(q);
}

void TTable::GetChangedObjects(TBList& list) const {
    const int revision = revisionOf(this);
    for (TBrennacObject* o : m_objects)
        if (isOld(o, m_versionedId) && isChanged(o, revision))
            list.push_back(o);
}

int TTable::GetConflictedObjectsCount(const TTable* other) const {
    if (!other)
        return 0;
    const int revision = revisionOf(other);
    int count = 0;
    for (const TBrennacObject* o : m_objects) {
        if (!isOld(o, other->m_versionedId) || !isChanged(o, revision))
            continue;
        const TBrennacObject* counterpart = other->GetObject(o->GetId());
        if (counterpart && isChanged(counterpart, revision))
            ++count;
    }
    return count;
}

// ---------------------------------------------------------------------------
// merging

void TTable::ImportNewObjects(const TBrennac&, TTable* sourceTable) {
    if (!sourceTable || !m_owner)
        return;
    // A snapshot: pasting into the very table being read must not feed the
    // walk with its own copies.
    TBList sources;
    for (TBrennacObject* q : sourceTable->m_objects)
        if (!isOld(q, sourceTable->m_versionedId))
            sources.push_back(q);
    for (TBrennacObject* q : sources) {
        TId parent = q->GetParentId();
        int parentField = q->GetParentField();
        const TTable* parentTable = nullptr;
        if (m_owner->GetTableConst(parent.table, &parentTable) && parentTable &&
            parent.nr > parentTable->GetVersionedId()) {
            // The parent is new as well: it is imported too, and the copy's
            // parent is translated when the paste ends.
            parent = kNoId;
            parentField = -1;
        }
        TBrennacObject* copy = m_owner->PasteObject(q, parent, parentField);
        if (!copy || parent == kNoId)
            continue;
        const TBrennacObject* sourceParent = q->GetParent();
        if (!sourceParent)
            continue;
        const int field = q->GetParentField();
        if (childFieldKind(sourceParent, field) == TYPE_LINKS) {
            TBList siblings;
            sourceParent->GetLinks(field, eOrderByOrder, siblings);
            for (size_t i = 0; i < siblings.size(); ++i)
                if (siblings[static_cast<int>(i)] == q) {
                    copy->SetOrder(static_cast<int>(i));
                    copy->SetOrderContainsPosition(true);
                    break;
                }
        } else {
            copy->SetOrder(copy->GetId().nr);
        }
    }
}

void TTable::MergeObjects(const TTable* other, TBrnObjectCompareInfo& info) {
    if (!other) {
        info.position = -1;
        return;
    }
    const int revision = revisionOf(other);
    const size_t start = info.position < 0 ? 0 : static_cast<size_t>(info.position) + 1;
    for (size_t i = start; i < other->m_objects.size(); ++i) {
        TBrennacObject* q = other->m_objects[i];
        if (!isOld(q, other->m_versionedId) || !isChanged(q, revision))
            continue;
        TBrennacObject* m = GetObject(q->GetId());
        if (!m)
            continue;
        m_mergeList.push_back(m->GetId());
        if (!isChanged(m, revision)) {
            m->CopyContent(q, true, nullptr);
            continue;
        }
        m->ForEachCall(eActivityCompare, q, &info);
        if (!info.differences.empty()) {
            info.thisObject = m;
            info.otherObject = q;
            info.position = static_cast<int>(i);
            info.otherIsNewer = q->GetLastModified() >= m->GetLastModified();
            return;
        }
    }
    info.position = -1;
}

void TTable::TakeMergeList(std::vector<TId>& out) {
    out.insert(out.end(), m_mergeList.begin(), m_mergeList.end());
    m_mergeList.clear();
}

void TTable::FixOrderOfImportedObject(TBrennacObject* object, const TBrennac& source, HashMap<TId, TId>& toSource,
                                      HashMap<TId, TId>& fromSource, HashMap<TId, bool>& pending) {
    if (!object || object->IsEmpty())
        return;
    TBrennac* database = object->GetBrennac();
    if (!database)
        return;
    if (database->GetMappedId(object->GetParentId()) != kNoId)
        return;
    TBrennacObject* parent = object->GetParent();
    const int field = object->GetParentField();
    if (!parent || parent->IsEmpty() || childFieldKind(parent, field) != TYPE_LINKS)
        return;
    const int table = object->GetId().table;
    if (table == kTableTexts || table == kTableTextLanguages) {
        object->SetOrder(object->GetId().nr);
        return;
    }

    TBList sourceSiblings;
    TBrnObjRef counterpart;
    if (source.GetObjectById(mappedOr(toSource, object->GetId()), counterpart, true)) {
        if (const TBrennacObject* sourceParent = counterpart.GetObjectPointer()->GetParent())
            sourceParent->GetLinks(field, eOrderByOrder, sourceSiblings);
    }

    TBList siblings;
    parent->GetLinks(field, eOrderByOrder, siblings);
    // Renumber densely; the objects whose place must be found again go to
    // the end for now.
    TBList moved;
    int k = 0;
    for (TBrennacObject* s : siblings) {
        s->SetOrder(k++);
        const bool wasPending = pending.find(s->GetId()) != pending.end();
        if (wasPending)
            pending.remove(s->GetId());
        if (s->IsOrderContainsPosition() || wasPending)
            moved.push_back(s);
    }
    for (TBrennacObject* m : moved)
        m->SetOrder(k++);

    parent->GetLinks(field, eOrderByOrder, siblings);
    for (TBrennacObject* m : moved) {
        const TId counterpartId = mappedOr(toSource, m->GetId());
        const TBrennacObject* predecessor = nullptr;
        for (size_t i = 0; i < sourceSiblings.size(); ++i)
            if (sourceSiblings[static_cast<int>(i)]->GetId() == counterpartId) {
                if (i > 0)
                    predecessor = sourceSiblings[static_cast<int>(i - 1)];
                break;
            }
        if (predecessor) {
            TId here;
            const bool translated = fromSource.get(predecessor->GetId(), &here);
            for (TBrennacObject* s : siblings)
                if (s->GetId() == (translated ? here : predecessor->GetId())) {
                    predecessor = s;
                    break;
                }
        }
        const int order = predecessor ? predecessor->GetOrder() + 1 : 0;
        for (TBrennacObject* s : siblings)
            if (s != m && s->GetOrder() >= order)
                s->SetOrder(s->GetOrder() + 1);
        m->SetOrder(order);
        parent->GetLinks(field, eOrderByOrder, siblings);
    }
    for (TBrennacObject* s : siblings)
        s->SetOrderContainsPosition(false);
}

// ---------------------------------------------------------------------------
// pasting

TBrennacObject* TTable::PasteObject(const TBrennacObject* source, const TId& parent, int parentField) {
    if (!source || source->IsEmpty())
        return nullptr;
    // Pasted objects must be the last ones of the list until the paste ends:
    // a counter that ran out cannot hand out a number at the end.
    if (m_nextId > kMaxObjectNumber) {
        BRN_LOG(0, L"table %d is full: no object number left for a pasted object", static_cast<int>(m_tableId));
        return nullptr;
    }
    TBrennacObject* object = makeObject(m_nextId, source->GetOrder());
    if (!object)
        return nullptr;
    ++m_nextId;
    object->CopyContentDG(*source, true, nullptr);
    if (parent == kNoId) {
        object->SetTempParent(source->GetParentId());
        object->SetParentField(source->GetParentField());
    } else {
        object->SetTempParent(parent);
        object->SetParentField(parentField);
        object->SetOrder(-1);
    }
    append(object, object->GetId().nr);
    return object;
}

void TTable::EndPaste(bool notify) {
    const int start = m_pasteStart;
    m_pasteStart = -1;
    if (start < 0 || static_cast<size_t>(start) >= m_objects.size() || !m_owner)
        return;
    // Hold the pasted objects: linking a parent may remove an object that
    // the parent's single-child field held before.
    TBList pasted;
    for (size_t i = static_cast<size_t>(start); i < m_objects.size(); ++i)
        pasted.push_back(m_objects[i]);
    for (TBrennacObject* p : pasted) {
        if (p->IsEmpty())
            continue;
        const TId mapped = m_owner->GetMappedId(p->GetParentId());
        if (mapped == kNoId) {
            TBrennacObject* parent = m_owner->GetObjectById(p->GetParentId());
            if (parent && !parent->IsEmpty()) {
                const int field = p->GetParentField();
                if (childFieldKind(parent, field) == TYPE_LINKS && p->GetOrder() == -1)
                    p->SetOrder(parent->GetLinksHighestOrder(field) + 1);
                parent->SetParentLink(field, p->GetId(), notify);
            }
        } else {
            p->SetTempParent(mapped);
        }
        p->ValidateAndAdaptLinks();
    }
}
