/*
 * Keeps reference counts balanced while handles and lists of data objects are copied, moved,
 * refilled and emptied, and forwards a handle's reads and changes to the object it holds. A
 * non-null pointer stored in a TBrnObjRef or a TBList stands for one reference which that holder
 * owes back. Replacing by copy takes the new references first, then updates the member, and
 * releases the old references last. Handles without object answer from static empty values or
 * plain defaults, so callers can chain reads without testing each step.
 */
#include "data/brnobjref.h"

#include "base/wxlog.h"
#include "data/brennac.h"

namespace {
// The id a handle without object answers with, and the one SetLink passes on for a target without
// object.
const TId kNoId;
}

// ---------------------------------------------------------------------------
// TBrnObjRef

TBrnObjRef::TBrnObjRef(const TBrennacObject* object) : m_object(object ? object->GetReference() : nullptr) {}

TBrnObjRef::TBrnObjRef(const TBrennacObject& object) : m_object(object.GetReference()) {}

TBrnObjRef::TBrnObjRef(const TBrnObjRef& other) : m_object(other.m_object ? other.m_object->GetReference() : nullptr) {}

TBrnObjRef& TBrnObjRef::operator=(const TBrnObjRef& other) {
    if (this != &other)
        Set(other.m_object);
    return *this;
}

TBrnObjRef& TBrnObjRef::operator=(TBrnObjRef&& other) noexcept {
    // Without this test a self-move would set m_object to null through other and then release the
    // reference the handle still needs.
    if (this != &other) {
        TBrennacObject* old = m_object;
        m_object = other.m_object;
        other.m_object = nullptr;
        if (old)
            old->Release();
    }
    return *this;
}

void TBrnObjRef::Set(TBrennacObject* object) {
    TBrennacObject* old = m_object;
    // Taken first, so setting the object already held cannot drop its last reference before the
    // new one exists.
    m_object = object ? object->GetReference() : nullptr;
    if (old)
        old->Release();
}

void TBrnObjRef::Clear() {
    TBrennacObject* old = m_object;
    // Null before the release, so code reached from Release finds this handle already empty.
    m_object = nullptr;
    if (old)
        old->Release();
}

void TBrnObjRef::Remove() {
    TBrennacObject* old = m_object;
    m_object = nullptr;
    // No Release follows, unlike in Clear: the last argument is true here, while
    // DeleteBrnObjectGame passes false for objects whose references its list still releases
    // itself.
    if (old)
        old->Remove(true, false, false, true);
}

TBrennacObject* TBrnObjRef::GetReference() const { return m_object ? m_object->GetReference() : nullptr; }

bool TBrnObjRef::operator==(const TBrnObjRef& other) const {
    if (this == &other)
        return true;
    if (m_object && other.m_object)
        return *m_object == *other.m_object;
    // Reached when at least one side holds null. A null handle thus differs from a handle on an
    // object whose own IsEmpty is true, although both handles report IsEmpty.
    return !m_object && !other.m_object;
}

bool TBrnObjRef::operator==(const TBrennacObject& other) const {
    // Here a null handle does equal an object that is itself empty, unlike in the comparison of
    // two handles.
    if (!m_object)
        return other.IsEmpty();
    return *m_object == other;
}

const TId& TBrnObjRef::noId() { return kNoId; }

const TCharHolder& TBrnObjRef::GetName() const {
    // Static because the result is a reference, which must outlive the call.
    static const TCharHolder empty;
    return m_object ? m_object->GetName() : empty;
}

wxString TBrnObjRef::GetNameWithParents(int depth) const {
    return m_object ? m_object->GetNameWithParents(depth) : wxString();
}

wxString TBrnObjRef::GetStr(int field) const { return m_object ? m_object->GetStr(field) : wxString(); }

wxFileName TBrnObjRef::GetPath(int field) const { return m_object ? m_object->GetPath(field) : wxFileName(); }

const TCharHolder& TBrnObjRef::GetStrHolder(int field) const {
    static const TCharHolder empty;
    return m_object ? m_object->GetStrHolder(field) : empty;
}

const wxPoint& TBrnObjRef::noPoint() {
    static const wxPoint empty(0, 0);
    return empty;
}

const wxRect& TBrnObjRef::GetRect(int field) const {
    static const wxRect empty(0, 0, 0, 0);
    return m_object ? m_object->GetRect(field) : empty;
}

const TSprite& TBrnObjRef::GetSprite(int field) const {
    static const TSprite empty;
    return m_object ? m_object->GetSprite(field) : empty;
}

TBrnObjRef TBrnObjRef::GetParent() const { return TBrnObjRef(m_object ? m_object->GetParent() : nullptr); }

TBrnObjRef TBrnObjRef::GetLink(int field) const { return TBrnObjRef(m_object ? m_object->GetLink(field) : nullptr); }

bool TBrnObjRef::GetLinks(int field, eTypeOrder order, TBList& out) const {
    return m_object ? m_object->GetLinks(field, order, out) : false;
}

bool TBrnObjRef::GetList(int field, TBList& out) const { return m_object ? m_object->GetList(field, out) : false; }

bool TBrnObjRef::GetLinkByName(const wxString& name, int field, TBrnObjRef& out) const {
    // On a miss out keeps what it held before, so callers must go by the result and not by whether
    // out is empty.
    TBrennacObject* found = m_object ? m_object->GetLinkByName(name, field) : nullptr;
    if (!found)
        return false;
    out.Set(found);
    return true;
}

bool TBrnObjRef::GetLinkByNameIgnoreCase(const wxString& name, int field, TBrnObjRef& out) const {
    TBrennacObject* found = m_object ? m_object->GetLinkByNameIgnoreCase(name, field) : nullptr;
    if (!found)
        return false;
    out.Set(found);
    return true;
}

bool TBrnObjRef::SetValue(int field, const TBList& objects, bool notify) {
    return m_object ? m_object->SetValue(field, objects, notify) : false;
}

bool TBrnObjRef::SetLink(int field, const TBrnObjRef& target, bool notify) {
    // A target without object goes on as kNoId, so the call still reaches this object instead of
    // being dropped.
    return m_object ? m_object->SetLink(field, target.m_object ? target.GetId() : kNoId, notify) : false;
}

bool TBrnObjRef::SetLink(int field, const TBrnObjRef& target, bool parentLink, bool notify) {
    return m_object ? m_object->SetLink(field, target.m_object ? target.GetId() : kNoId, parentLink, notify) : false;
}

bool TBrnObjRef::ContainsLinkTo(const TBrnObjRef& target, std::vector<int>& fields, std::vector<bool>& inList,
                                std::vector<bool>& parentLinks) const {
    if (!m_object || !target.m_object)
        return false;
    return m_object->ContainsLinkTo(*target.m_object, fields, inList, parentLinks);
}

void TBrnObjRef::CopyContent(const TBrnObjRef& source, bool copyName, const std::vector<int>* fields) {
    if (m_object && source.m_object)
        m_object->CopyContent(source.m_object, copyName, fields);
}

bool TBrnObjRef::MoveToObject(const TBrnObjRef& newParent, int field) {
    if (!m_object || !newParent.m_object)
        return false;
    return m_object->MoveToObject(newParent.m_object, field);
}

// ---------------------------------------------------------------------------
// TBList

TBList& TBList::operator=(TBList&& other) noexcept {
    if (this != &other) {
        // This list's references are released first, which leaves m_items empty; the swap then
        // hands that empty vector to other. No count changes for the moved objects.
        clear();
        m_items.swap(other.m_items);
    }
    return *this;
}

void TBList::clear() {
    std::vector<TBrennacObject*> items;
    // The list is already empty when the releases start, so nothing they trigger can see a pointer
    // that has been given up.
    items.swap(m_items);
    for (TBrennacObject* o : items)
        if (o)
            o->Release();
}

void TBList::push_back(TBrennacObject* object) {
    if (object)
        m_items.push_back(object->GetReference());
}

void TBList::push_back(const TBrnObjRef& object, bool allowEmpty) {
    TBrennacObject* ref = object.GetReference();
    if (ref || allowEmpty)
        m_items.push_back(ref);
}

TBList::iterator TBList::insert(iterator position, TBrennacObject& object) {
    return m_items.insert(position, object.GetReference());
}

TBList::iterator TBList::insert(iterator position, const TBrnObjRef& object, bool allowEmpty) {
    TBrennacObject* ref = object.GetReference();
    // Nothing is inserted, so the caller's iterator stays valid and comes back unchanged; it then
    // does not point at a new element.
    if (!ref && !allowEmpty)
        return position;
    return m_items.insert(position, ref);
}

TBList::iterator TBList::erase(iterator position) {
    // The position is read before anything else, so it must be a real element and not end().
    TBrennacObject* o = *position;
    iterator next = m_items.erase(position);
    if (o)
        o->Release();
    return next;
}

void TBList::pop_back() {
    if (m_items.empty())
        return;
    TBrennacObject* o = m_items.back();
    m_items.pop_back();
    if (o)
        o->Release();
}

void TBList::copy(const TBList& other) {
    if (this == &other)
        return;
    // References to the other list's objects are gathered before the old ones go. Copying {B, C}
    // over {A, B} gives B a second reference before its first is released, so B survives even if
    // only this list held it.
    std::vector<TBrennacObject*> items;
    items.reserve(other.m_items.size());
    for (TBrennacObject* o : other.m_items)
        items.push_back(o ? o->GetReference() : nullptr);
    items.swap(m_items);
    for (TBrennacObject* o : items)
        if (o)
            o->Release();
}

TBrennacObject* TBList::at(int index) const {
    // For a list of 3 the indexes 0 to 2 pass, while -1 and 3 are logged. A null result can also
    // be a stored null entry, which is not logged.
    if (index < 0 || static_cast<size_t>(index) >= m_items.size()) {
        BRN_LOG(0, L"TBList::at: index %d outside the list of %d", index, static_cast<int>(m_items.size()));
        return nullptr;
    }
    return m_items[static_cast<size_t>(index)];
}
