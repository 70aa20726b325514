// Links between data objects: Link fields hold one TLink, Links fields an
// ordered list. Parent links own their targets; plain links are entered in
// the database's reverse link index.
#include <algorithm>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/brennacobject.h"
#include "data/datahooks.h"
#include "data/schema/condition.h"
#include "data/schema/script.h"

namespace {

// The link lists that keep entries without target.

bool keepsEmptyEntries(int field) {
    // SetLink accepts an entry without target for these two fields only, and GetLinks passes such
    // an entry on as a null reference instead of skipping it.
    return field == TTCondition::ConditionConditions || field == TTComponent::ComponentLinks;
}

const TId kNoId;

}  // namespace

// Hands out the stored list itself, even from a const object, so what a caller changes in it
// changes the field. Null when GetValue finds no place.
TLinkList* TBrennacObject::linksOf(int field) const {
    void* place = GetValue(field, TYPE_LINKS);
    return place ? &GetRefLinks(place) : nullptr;
}

// A list field gains an entry with each accepted call, duplicates included, while a single link is
// replaced. Setting a single link to the value it has returns true without an event or a change
// mark.
bool TBrennacObject::SetLink(int field, const TId& target, bool parentLink, bool notify) {
    if (IsEmpty())
        return false;
    const TLink link(target, field, parentLink);
    const int kind = kindOf(field);
    if (kind == TYPE_LINKS) {
        if (target == kNoId && !keepsEmptyEntries(field))
            return false;
        TLinkList* list = linksOf(field);
        if (!list)
            return false;
        markChanged();
        list->push_back(link);
        // Only plain links go into the reverse index. RemoveLink, ClearLinks and TransferLink rely
        // on this and leave the index alone for parent links.
        if (!parentLink && m_owner)
            m_owner->AddLink(m_id, target, field, true);
        UnrefLuaFieldsCache(m_id, field);
        if (notify)
            NotifyEvent(field, nullptr);
        return true;
    }
    if (kind == TYPE_LINK) {
        void* place = GetValue(field, TYPE_LINK);
        if (!place)
            return false;
        TBrnObjRef keep(this);  // removing an old child may reach back here
        TLink& stored = GetRefLink(place);
        if (stored == link)
            return true;
        // Copied because the stored link is cleared or overwritten below, while the event still
        // has to name the old target.
        const TId oldTarget = stored.GetId();
        // An owned child has to leave the database along with its link, which RemoveLink sees to;
        // a plain link only leaves the index. An any link has no target and is simply overwritten.
        if (stored.IsParentLink())
            RemoveLink(field, oldTarget, notify, true);
        else if (oldTarget != kNoId && m_owner)
            m_owner->RemoveLink(m_id, oldTarget, stored.GetField());
        stored = link;
        if (m_owner)
            m_owner->SetModified(true);
        if (target != kNoId && !parentLink && m_owner)
            m_owner->AddLink(m_id, target, field, true);
        if (notify)
            NotifyEvent(field, &oldTarget);
        SetDirty();
        return true;
    }
    return false;
}

bool TBrennacObject::SetLink(int field, const TId& target, bool notify) {
    return SetLink(field, target, false, notify);
}

bool TBrennacObject::SetParentLink(int field, const TId& child, bool notify) {
    return SetLink(field, child, true, notify);
}

// Moves a link between two single-link fields of the same object and keeps its kind, so that an
// owned child survives. What the receiving field held is released first, even if the source then
// turns out to be empty; that case still returns true.
bool TBrennacObject::TransferLink(int from, int to, bool notify) {
    if (IsEmpty() || from == to || kindOf(from) != TYPE_LINK || kindOf(to) != TYPE_LINK)
        return false;
    TBrnObjRef keep(this);
    ClearLink(to, false);
    // Both places are looked up after ClearLink, since that may remove an owned child and run code
    // that reaches this object.
    void* fromPlace = GetValue(from, TYPE_LINK);
    void* toPlace = GetValue(to, TYPE_LINK);
    if (!fromPlace || !toPlace)
        return false;
    TLink& source = GetRefLink(fromPlace);
    const TId target = source.GetId();
    if (target == kNoId)
        return true;
    const bool parentLink = source.IsParentLink();
    // Index entries carry the field they come from, so the entry for the old field is taken out
    // here and one for the new field is added below.
    if (!parentLink && m_owner)
        m_owner->RemoveLink(m_id, target, from);
    // Cleared directly and not through RemoveLink, which would remove an owned child from the
    // database.
    source.Clear();
    GetRefLink(toPlace) = TLink(target, to, parentLink);
    if (m_owner) {
        if (parentLink) {
            if (TBrennacObject* child = m_owner->GetObjectById(target))
                child->SetParentField(to);
        } else {
            m_owner->AddLink(m_id, target, to, true);
        }
    }
    markChanged();
    if (notify) {
        NotifyEvent(from, &target);
        NotifyEvent(to, nullptr);
    }
    return true;
}

// Meant for single links, where an already empty one gives true without an event. A list field is
// not emptied by this: SetLink refuses the empty target, or appends a blank entry where the field
// keeps those.
bool TBrennacObject::ClearLink(int field, bool notify) { return SetLink(field, kNoId, false, notify); }

bool TBrennacObject::SetLinkAnyObject(int field, bool notify) {
    if (IsEmpty() || kindOf(field) != TYPE_LINK)
        return false;
    TBrnObjRef keep(this);
    // Lets go of the old target first, so that its index entry is dropped or its owned child
    // removed. It stays silent because the event for the final value follows below.
    SetLink(field, kNoId, false, false);
    void* place = GetValue(field, TYPE_LINK);
    if (!place)
        return false;
    TLink& stored = GetRefLink(place);
    if (!stored.IsAnyLink()) {
        stored = TLink(true);
        if (notify) {
            const TId none;
            NotifyEvent(field, &none);
        }
        markChanged();
    }
    return true;
}

// In a list the first entry with this target goes, and false means there was none. A single link
// is cleared without comparing it to the target, so callers have to pass the one it holds; the
// index entry is removed by the target passed.
bool TBrennacObject::RemoveLink(int field, const TId& target, bool notify, bool removeChild) {
    if (IsEmpty() || target == kNoId)
        return false;
    TBrnObjRef keep(this);
    TId child;
    bool haveChild = false;
    const int kind = kindOf(field);
    if (kind == TYPE_LINK) {
        void* place = GetValue(field, TYPE_LINK);
        if (!place)
            return false;
        TLink& stored = GetRefLink(place);
        // Both the event and the removal of the child need the id after the link has been cleared.
        const TId remembered = stored.GetId();
        if (stored.IsParentLink()) {
            child = remembered;
            haveChild = true;
        } else if (m_owner) {
            m_owner->RemoveLink(m_id, target, field);
        }
        stored.Clear();
        markChanged();
        if (notify)
            NotifyEvent(field, &remembered);
    } else if (kind == TYPE_LINKS) {
        TLinkList* list = linksOf(field);
        if (!list)
            return false;
        auto it = std::find_if(list->begin(), list->end(), [&](const TLink& l) { return l.GetId() == target; });
        if (it == list->end())
            return false;
        if (it->IsParentLink()) {
            child = it->GetId();
            haveChild = true;
        } else if (m_owner) {
            m_owner->RemoveLink(m_id, target, field);
        }
        list->erase(it);
        markChanged();
        UnrefLuaFieldsCache(m_id, field);
        if (notify)
            NotifyEvent(field, nullptr);
    } else {
        return false;
    }
    // The child is dealt with last, when its link is already gone, so code that runs during its
    // removal does not find it in this field any more.
    if (haveChild && m_owner)
        if (TBrennacObject* c = m_owner->GetObjectById(child))
            m_owner->RemoveObjectByParent(c, removeChild);
    return true;
}

// Sends no event, and the unnamed flag has no effect; SetValue notifies by itself once it has
// refilled the list. Owned children are removed from the database, plain links only from the
// index.
void TBrennacObject::ClearLinks(int field, bool) {
    if (IsEmpty())
        return;
    TLinkList* list = linksOf(field);
    if (!list)
        return;
    TBrnObjRef keep(this);
    markChanged();
    UnrefLuaFieldsCache(m_id, field);
    // Starts from the front on each pass instead of holding an iterator, because removing a child
    // may change this list. The link is copied since erasing moves the next one into its place.
    while (!list->empty()) {
        const TLink first = list->front();
        if (first.IsParentLink() && first.GetId() != kNoId) {
            const size_t before = list->size();
            RemoveLink(field, first.GetId(), false, true);
            // RemoveLink takes out the first entry with that target, which is
            // this one; never loop on an entry that stayed.
            if (list->size() == before && !list->empty())
                list->erase(list->begin());
        } else {
            // The index entry is removed under the field stored in the link, the one it was made
            // with in SetLink.
            if (!first.IsParentLink() && first.GetId() != kNoId && m_owner)
                m_owner->RemoveLink(m_id, first.GetId(), first.GetField());
            list->erase(list->begin());
        }
    }
}

bool TBrennacObject::SetValue(int field, const TBList& objects, bool notify) {
    if (IsEmpty() || kindOf(field) != TYPE_LINKS)
        return false;
    TBrnObjRef self(this);
    // The list may hold the only references to its objects while this
    // object's own list is emptied.
    const TBList keep(objects);
    UnrefLuaFieldsCache(m_id, field);
    ClearLinks(field);
    // The new entries are plain links, even if the old ones owned their targets. A null object
    // becomes a blank entry where the field keeps those; elsewhere SetLink refuses it and the list
    // ends up shorter than the input. The single calls are silent so that one event covers them.
    for (const TBrennacObject* o : keep)
        SetLink(field, o ? o->GetId() : kNoId, false, false);
    if (notify)
        NotifyEvent(field, nullptr);
    return true;
}

// Hangs the object under another parent without removing it from the database, which is why its
// old entry is erased directly and not through RemoveLink. An object without a parent is refused.
// No event is sent.
bool TBrennacObject::MoveToObject(const TBrennacObject* newParent, int field) {
    if (IsEmpty() || !newParent || newParent->IsEmpty())
        return false;
    TBrennacObject* oldParent = GetParent();
    if (!oldParent)
        return false;
    // The target field is checked before the object leaves its old parent,
    // so that a refused move leaves it where it was.
    TBrennacObject* target = const_cast<TBrennacObject*>(newParent);
    if (target->kindOf(field) != TYPE_LINKS)
        return false;
    TLinkList* newList = target->linksOf(field);
    if (!newList)
        return false;
    if (oldParent->m_schema) {
        // The recorded parent field is a field of the old parent, so its type comes from that
        // parent's schema.
        const TTypeData* holder = oldParent->m_schema->GetTypeDataPtr(cold().m_parentField);
        if (holder && holder->GetType() == TYPE_LINKS)
            if (void* place = oldParent->GetData(*holder)) {
                TLinkList& oldList = GetRefLinks(place);
                auto it =
                    std::find_if(oldList.begin(), oldList.end(), [&](const TLink& l) { return l.GetId() == m_id; });
                if (it != oldList.end()) {
                    it->Clear();
                    oldList.erase(it);
                    oldParent->markChanged();
                    // Needs the old parent field, so it has to run before the field is overwritten
                    // below. The same holds for the search above.
                    UnrefLuaFieldsCache(oldParent->GetId(), cold().m_parentField);
                }
            }
    }
    // If old and new list are the same, the entry has been taken out by now and this puts it back
    // at the end.
    newList->push_back(TLink(m_id, field, true));
    markChanged();
    UnrefLuaFieldsCache(target->GetId(), field);
    cold().m_parentField = static_cast<int16_t>(field);
    cold().m_parentId = target->GetId();
    // The object is already in the list here, so its own previous order counts as well: one with
    // order 9 that joins objects of orders 0 to 3 gets 10.
    cold().m_order = target->GetLinksHighestOrder(field) + 1;
    return true;
}

// ---------------------------------------------------------------------------
// reading

TBrennacObject* TBrennacObject::linkTarget(const TLink& link) const {
    if (link.IsAnyLink())
        return m_owner ? m_owner->GetAnyPointer() : nullptr;
    return findObject(link.GetId());
}

// An empty object reads as an any link, through one static value shared by all callers. For other
// objects the field must be a Link field, since its place is used directly.
const TLink& TBrennacObject::linkThroughSchema(int field) const {
    static const TLink anyLink(true);
    if (IsEmpty())
        return anyLink;
    return GetRefLink(GetValue(field, TYPE_LINK));
}

// The result tells whether anything was found, while GetList returns true for an empty list too.
// On an empty object the output keeps its old content.
bool TBrennacObject::GetLinks(int field, eTypeOrder order, TBList& out) const {
    if (IsEmpty())
        return false;
    out.clear();
    const TLinkList* list = linksOf(field);
    if (list) {
        const bool keepEmpty = keepsEmptyEntries(field);
        for (const TLink& link : *list) {
            TBrennacObject* o = findObject(link.GetId());
            // A target that cannot be found also comes out as a null reference here, so without
            // sorting the places match those in the stored list.
            if (keepEmpty)
                out.push_back(TBrnObjRef(o), true);
            else if (o)
                out.push_back(o);
        }
    }
    if (order == eOrderByOrder)
        std::sort(out.begin(), out.end(), cmpOrder);
    return !out.empty();
}

bool TBrennacObject::GetList(int field, TBList& out) const {
    if (IsEmpty())
        return false;
    out.clear();
    if (const TLinkList* list = linksOf(field))
        for (const TLink& link : *list)
            if (TBrennacObject* o = findObject(link.GetId()))
                out.push_back(o);
    std::sort(out.begin(), out.end(), cmpOrder);
    return true;
}

// The two vectors are the caller's snapshot from the last call and must have equal length. With A
// and B at orders 0 and 1, a change of B to order 5 stops the comparison at k = 1; both vectors
// are then refilled and the result is false. Old pointers are compared but not followed.
bool TBrennacObject::ListUnchanged(int field, std::vector<const TBrennacObject*>& objects,
                                   std::vector<int>& orders) const {
    const TLinkList* list = IsEmpty() ? nullptr : linksOf(field);
    size_t k = 0;
    bool same = !IsEmpty();
    if (list && same)
        for (const TLink& link : *list) {
            const TBrennacObject* o = findObject(link.GetId());
            if (!o)
                continue;
            if (k >= objects.size() || objects[k] != o || orders[k] != o->GetOrder()) {
                same = false;
                break;
            }
            ++k;
        }
    // Comparing the count catches objects gone from the end, which the loop cannot see. An empty
    // object gets false each time and cleared vectors.
    if (same && k == objects.size())
        return true;
    objects.clear();
    orders.clear();
    if (list && !IsEmpty())
        for (const TLink& link : *list)
            if (const TBrennacObject* o = findObject(link.GetId())) {
                objects.push_back(o);
                orders.push_back(o->GetOrder());
            }
    return false;
}

// Counts the stored entries, including blank ones and those whose target cannot be found, so it
// may exceed what GetList delivers.
int TBrennacObject::GetListSize(int field) const {
    if (IsEmpty())
        return 0;
    const TLinkList* list = linksOf(field);
    return list ? static_cast<int>(list->size()) : 0;
}

// Despite its name it serves the vector types as well; a scalar field, an unknown field or a
// missing place gives 0.
int TBrennacObject::GetLinksListSize(int field) const {
    if (IsEmpty() || !m_schema)
        return 0;
    const TTypeData* t = m_schema->GetTypeDataPtr(field);
    if (!t)
        return 0;
    void* place = GetData(*t);
    if (!place)
        return 0;
    switch (t->GetType()) {
    case TYPE_VRECT: return static_cast<int>(GetRefVRect(place).size());
    case TYPE_VSPRITE: return static_cast<int>(GetRefVSprite(place).size());
    case TYPE_VPOINT: return static_cast<int>(GetRefVPoint(place).size());
    case TYPE_VSTRING: return static_cast<int>(GetRefVString(place).size());
    case TYPE_VINT: return static_cast<int>(GetRefVInt(place).size());
    case TYPE_VFLOAT: return static_cast<int>(GetRefVFloat(place).size());
    case TYPE_LINKS: return static_cast<int>(GetRefLinks(place).size());
    default: return 0;
    }
}

// A list without any object that can be found gives -1, so that the next order, highest + 1,
// starts at 0.
int TBrennacObject::GetLinksHighestOrder(int field) const {
    if (IsEmpty())
        return 0;
    int highest = -1;
    bool any = false;
    if (const TLinkList* list = linksOf(field))
        for (const TLink& link : *list)
            if (const TBrennacObject* o = findObject(link.GetId())) {
                // The first order is taken as it is: orders -5 and -3 give -3, where a maximum
                // with the initial -1 would give -1.
                highest = any ? std::max(highest, o->GetOrder()) : o->GetOrder();
                any = true;
            }
    return any ? highest : -1;
}

// Returns the first match in stored order, not by GetOrder; entries whose target cannot be found
// are passed over.
TBrennacObject* TBrennacObject::linkNamed(const wxString& name, int field, bool ignoreCase) const {
    if (IsEmpty())
        return nullptr;
    const TCharHolder wanted(name);
    if (const TLinkList* list = linksOf(field))
        for (const TLink& link : *list)
            if (TBrennacObject* o = findObject(link.GetId()))
                if ((ignoreCase ? o->GetName().CmpNoCase(wanted) : o->GetName().Cmp(wanted)) == 0)
                    return o;
    return nullptr;
}

TBrennacObject* TBrennacObject::GetLinkByName(const wxString& name, int field) const {
    return linkNamed(name, field, false);
}

TBrennacObject* TBrennacObject::GetLinkByNameIgnoreCase(const wxString& name, int field) const {
    return linkNamed(name, field, true);
}

bool TBrennacObject::IsLinked(int field, const TBrennacObject* object) const {
    if (IsEmpty() || !object || object->IsEmpty() || !m_schema)
        return false;
    const TTypeData* t = m_schema->GetTypeDataPtr(field);
    if (t && t->GetType() == TYPE_LINK) {
        void* place = GetData(*t);
        return place && GetRefLink(place).GetId() == object->GetId();
    }
    if (const TLinkList* list = linksOf(field))
        for (const TLink& link : *list)
            if (link.GetId() == object->GetId())
                return true;
    return false;
}

// Finds the sources through the reverse index, into which SetLink enters plain links only. The
// fields are appended without clearing, so the vector has to come in empty for its places to match
// the objects.
void TBrennacObject::GetObjectsLinkedTo(TBList& out, std::vector<int>& fields) const {
    out.clear();
    if (IsEmpty() || !m_owner)
        return;
    std::vector<TLinkRef> refs;
    m_owner->GetObjectsLinkedTo(m_id, refs);
    for (const TLinkRef& ref : refs)
        if (TBrennacObject* source = m_owner->GetObjectById(ref.source)) {
            out.push_back(source);
            fields.push_back(ref.field);
        }
}

// Appends to the three vectors in step, one entry per field that refers to the target, and leaves
// what they already hold.
bool TBrennacObject::ContainsLinkTo(const TBrennacObject& target, std::vector<int>& fields, std::vector<bool>& inList,
                                    std::vector<bool>& parentLinks) const {
    bool added = false;
    forEachFieldPlace([&](const TTypeData& t, void* place) {
        if (t.GetType() == TYPE_LINK) {
            const TLink& link = GetRefLink(place);
            if (link.GetId() == target.GetId()) {
                fields.push_back(t.GetDescription());
                inList.push_back(false);
                parentLinks.push_back(link.IsParentLink());
                added = true;
            }
        } else if (t.GetType() == TYPE_LINKS) {
            const TLinkList& list = GetRefLinks(place);
            // The first entry decides for the whole list: one that starts with a plain link, or is
            // empty, is skipped. The return leaves only this field's turn of the walk.
            if (list.empty() || !list.front().IsParentLink())
                return;
            for (const TLink& link : list)
                if (link.GetId() == target.GetId()) {
                    fields.push_back(t.GetDescription());
                    inList.push_back(true);
                    parentLinks.push_back(link.IsParentLink());
                    added = true;
                    break;
                }
        }
    });
    return added;
}

// Adds up the linked objects, not the links themselves; an object listed twice counts twice.
size_t TBrennacObject::GetLinksSizeMemory(int field) const {
    size_t size = 0;
    if (IsEmpty())
        return 0;
    if (const TLinkList* list = linksOf(field))
        for (const TLink& link : *list)
            if (const TBrennacObject* o = findObject(link.GetId()))
                size += o->GetSizeMemory(false);
    return size;
}
