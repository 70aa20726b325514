// Counted handles to data objects and counted lists of them. A handle never
// fails: without an object every read answers a fixed empty value and every
// change does nothing and reports false.
#pragma once

#include <vector>

#include "data/brennacobject.h"

// Owns at most one reference to a data object and mirrors the object's methods. Handles are cheap
// to pass and store, since a copy adds one reference and a move adds none. Two states count as
// empty: no pointer at all, and a pointer to an object that calls itself empty. The forwarding
// methods test only the pointer, so in the second state calls still reach the object.
class TBrnObjRef {
public:
    TBrnObjRef() = default;
    // Not explicit, so a plain pointer can be passed where a handle is expected; the temporary
    // handle takes a reference and releases it at the end. Null gives an empty handle.
    TBrnObjRef(const TBrennacObject* object);
    TBrnObjRef(const TBrennacObject& object);
    TBrnObjRef(const TBrnObjRef& other);
    // Takes over the other handle's reference without touching the count; the other must become
    // null or its destructor would release the same reference again.
    TBrnObjRef(TBrnObjRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
    ~TBrnObjRef() { Clear(); }

    TBrnObjRef& operator=(const TBrnObjRef& other);
    TBrnObjRef& operator=(TBrnObjRef&& other) noexcept;

    // The new reference is taken before the old one is released.
    void Set(TBrennacObject* object);
    void Clear();
    // Takes the object out of the database and gives up this handle's reference.
    void Remove();
    // Adds no reference: the pointer is good only while this handle or another holder keeps the
    // object alive.
    TBrennacObject* GetObjectPointer() const { return m_object; }
    // One more reference for a holder that adopts it; null without object.
    TBrennacObject* GetReference() const;

    // True for a null pointer and also for an object that is itself empty, so a handle with
    // IsEmpty set may still hold a reference to release.
    bool IsEmpty() const { return !m_object || m_object->IsEmpty(); }
    bool IsAnyObject() const { return m_object && m_object->IsAnyObject(); }
    bool operator==(const TBrnObjRef& other) const;
    bool operator!=(const TBrnObjRef& other) const { return !(*this == other); }
    bool operator==(const TBrennacObject& other) const;

    // ---- forwarded reads ----
    const TId& GetId() const { return m_object ? m_object->GetId() : noId(); }
    const TCharHolder& GetName() const;
    wxString GetNameWithParents(int depth) const;
    wxString GetStr(int field) const;
    wxFileName GetPath(int field) const;
    const TCharHolder& GetStrHolder(int field) const;
    // Returns a reference, so the answer without object is a shared static point and not a
    // temporary.
    const wxPoint& GetPoint(int field) const { return m_object ? m_object->GetPoint(field) : noPoint(); }
    const wxRect& GetRect(int field) const;
    const TSprite& GetSprite(int field) const;
    // The answer -1 without object cannot be told from a stored -1; test the handle first where
    // that matters.
    int GetInt(int field) const { return m_object ? m_object->GetInt(field) : -1; }
    float GetFloat(int field) const { return m_object ? m_object->GetFloat(field) : 0.0f; }
    bool GetBool(int field) const { return m_object ? m_object->GetBool(field) : false; }
    // Without object this is -1, so PlaceBrnObjectBefore checks both handles for IsEmpty before it
    // compares their orders.
    int GetOrder() const { return m_object ? m_object->GetOrder() : -1; }
    int GetParentField() const { return m_object ? m_object->GetParentField() : -1; }
    int GetTypeField(int field) const { return m_object ? m_object->GetTypeField(field) : -1; }
    int GetLastModified() const { return m_object ? m_object->GetLastModified() : -1; }
    // Answers -2 without object, not the -1 of the other int reads here.
    int GetTypeLink(int field) const { return m_object ? m_object->GetTypeLink(field) : -2; }
    TBrnObjRef GetParent() const;
    TBrnObjRef GetLink(int field) const;
    TBrennac* GetBrennac() const { return m_object ? m_object->GetBrennac() : nullptr; }
    bool GetLinks(int field, eTypeOrder order, TBList& out) const;
    bool GetList(int field, TBList& out) const;
    bool GetLinkByName(const wxString& name, int field, TBrnObjRef& out) const;
    bool GetLinkByNameIgnoreCase(const wxString& name, int field, TBrnObjRef& out) const;
    // Without object the result is 0 and out is left as it was, so entries from an earlier call
    // stay in it. The same holds for the other list reads below.
    int GetRects(int field, std::vector<wxRect>& out) const { return m_object ? m_object->GetRects(field, out) : 0; }
    int GetPoints(int field, std::vector<wxPoint>& out) const { return m_object ? m_object->GetPoints(field, out) : 0; }
    int GetSprites(int field, std::vector<TSprite>& out) const {
        return m_object ? m_object->GetSprites(field, out) : 0;
    }
    int GetStrings(int field, std::vector<TCharHolder>& out) const {
        return m_object ? m_object->GetStrings(field, out) : 0;
    }
    int GetPaths(int field, std::vector<TCharHolder>& out) const {
        return m_object ? m_object->GetPaths(field, out) : 0;
    }
    int GetInts(int field, std::vector<int>& out) const { return m_object ? m_object->GetInts(field, out) : 0; }
    int GetFloats(int field, std::vector<float>& out) const { return m_object ? m_object->GetFloats(field, out) : 0; }
    int GetBools(int field, std::vector<bool>& out) const { return m_object ? m_object->GetBools(field, out) : 0; }
    int GetTextsCopy(int field, std::vector<TTextLanguage>& out) const {
        return m_object ? m_object->GetTextsCopy(field, out) : 0;
    }
    // Gives access through a pointer instead of filling a vector. Without object *out is not
    // written, so set it to null beforehand or check the result before using it.
    int GetPaths(int field, std::vector<TCharHolder>** out) const {
        return m_object ? m_object->GetPaths(field, out) : 0;
    }
    int GetTexts(int field, std::vector<TTextLanguage>** out) const {
        return m_object ? m_object->GetTexts(field, out) : 0;
    }
    int GetSpritesNoCopy(int field, std::vector<TSprite>** out) const {
        return m_object ? m_object->GetSpritesNoCopy(field, out) : 0;
    }
    int GetStringsNoCopy(int field, std::vector<TCharHolder>** out) const {
        return m_object ? m_object->GetStringsNoCopy(field, out) : 0;
    }
    int GetLinksListSize(int field) const { return m_object ? m_object->GetLinksListSize(field) : 0; }
    int GetLinksHighestOrder(int field) const { return m_object ? m_object->GetLinksHighestOrder(field) : 0; }
    // The first flag has no effect; the second goes to the object.
    size_t GetSizeMemory(bool, bool flag) const { return m_object ? m_object->GetSizeMemory(flag) : 0; }
    bool IsDirty() const { return m_object && m_object->IsDirty(); }
    bool IsTemporary() const { return m_object && m_object->IsTemporary(); }

    // ---- forwarded changes ----
    bool ChangeOrder(TMoveOrderEnum how) { return m_object ? m_object->ChangeOrder(how) : false; }
    bool SetName(const TCharHolder& name) { return m_object ? m_object->SetName(name) : false; }
    bool SetTemporary(bool temporary) { return m_object ? m_object->SetTemporary(temporary) : false; }
    // Forwards a value of whatever type the object's own SetValue accepts. A call with a TBList
    // and no third argument also lands here, because the TBList overload has no default for
    // notify.
    template <class V>
    bool SetValue(int field, const V& value, TSendEventEnum mode = eSendChanged) {
        return m_object ? m_object->SetValue(field, value, mode) : false;
    }
    bool SetValue(int field, const TBList& objects, bool notify);
    bool SetPathList(int field, const std::vector<TCharHolder>& value, TSendEventEnum mode = eSendChanged) {
        return m_object ? m_object->SetPathList(field, value, mode) : false;
    }
    bool SetLink(int field, const TBrnObjRef& target, bool notify);
    // Mind the argument order: with four arguments the first flag is parentLink, while in the
    // three-argument form the flag in that place is notify.
    bool SetLink(int field, const TBrnObjRef& target, bool parentLink, bool notify);
    bool SetLinkAnyObject(int field, bool notify) {
        return m_object ? m_object->SetLinkAnyObject(field, notify) : false;
    }
    bool ClearLink(int field, bool notify) { return m_object ? m_object->ClearLink(field, notify) : false; }
    bool TransferLink(int from, int to, bool notify) {
        return m_object ? m_object->TransferLink(from, to, notify) : false;
    }
    // Removes the link, and a child held through a parent link with it.
    bool RemoveLink(int field, const TId& target, bool notify) {
        return m_object ? m_object->RemoveLink(field, target, notify, true) : false;
    }
    // Without object out is not cleared, so a list used again must be emptied by the caller, as
    // collectSubtree does before each call on the objects themselves.
    void GetChildren(TBList& out) const {
        if (m_object)
            m_object->GetChildren(out);
    }
    void GetObjectsLinkedTo(TBList& out, std::vector<int>& fields) const {
        if (m_object)
            m_object->GetObjectsLinkedTo(out, fields);
    }
    void SetTempParent(const TId& id) {
        if (m_object)
            m_object->SetTempParent(id);
    }
    void SetLastModified(long revision) {
        if (m_object)
            m_object->SetLastModified(revision);
    }
    void SetLastModified() {
        if (m_object)
            m_object->SetLastModified();
    }
    void RegisterEventHandler(TEventHandlerInterface* handler, bool protect) {
        if (m_object)
            m_object->RegisterEventHandler(handler, protect);
    }
    void UnRegisterEventHandler(TEventHandlerInterface* handler, bool unused = false) {
        if (m_object)
            m_object->UnRegisterEventHandler(handler, unused);
    }
    // The id may be null: PlaceBrnObjectBefore passes null when it reports a changed field to the
    // parent after a move.
    void NotifyEvent(int field, const TId* id) {
        if (m_object)
            m_object->NotifyEvent(field, id);
    }
    bool ContainsLinkTo(const TBrnObjRef& target, std::vector<int>& fields, std::vector<bool>& inList,
                        std::vector<bool>& parentLinks) const;
    // A null fields pointer is passed on as it is. Nothing is copied unless both handles hold an
    // object, and the caller gets no sign of it.
    void CopyContent(const TBrnObjRef& source, bool copyName, const std::vector<int>* fields = nullptr);
    bool MoveToObject(const TBrnObjRef& newParent, int field);

private:
    // The answers without object.
    static const TId& noId();
    static const wxPoint& noPoint();

    // Null, or a pointer for which this handle owes exactly one Release. Code that changes it must
    // settle the old reference, as Set and Clear do.
    TBrennacObject* m_object = nullptr;
};

// A vector of object pointers in which each non-null entry carries its own reference, so objects
// stay alive while listed. The same object may be listed more than once and then has one reference
// per entry. Null entries can occur, but only through the handle overloads with allowEmpty set or
// by copying or moving a list that has them.
class TBList {
public:
    using iterator = std::vector<TBrennacObject*>::iterator;
    using const_iterator = std::vector<TBrennacObject*>::const_iterator;
    using reverse_iterator = std::vector<TBrennacObject*>::reverse_iterator;

    TBList() = default;
    // Starts from an empty m_items, so copy has only references to take and none to release.
    TBList(const TBList& other) { copy(other); }
    TBList(TBList&& other) noexcept : m_items(std::move(other.m_items)) { other.m_items.clear(); }
    ~TBList() { clear(); }
    // Assigning a list to itself needs no test here, as copy returns at once in that case.
    TBList& operator=(const TBList& other) {
        copy(other);
        return *this;
    }
    TBList& operator=(TBList&& other) noexcept;

    void clear();
    // A null pointer is ignored.
    void push_back(TBrennacObject* object);
    // A handle without object appends null only when allowEmpty is set.
    void push_back(const TBrnObjRef& object, bool allowEmpty);
    iterator insert(iterator position, TBrennacObject& object);
    iterator insert(iterator position, const TBrnObjRef& object, bool allowEmpty);
    // Returns the same position, now holding the next element.
    iterator erase(iterator position);
    void pop_back();
    void copy(const TBList& other);

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    // Unchecked, and it adds no reference. The index must lie within the list, as a negative one
    // turns into a huge size_t; use at for an index that may be outside.
    TBrennacObject* operator[](int index) const { return m_items[static_cast<size_t>(index)]; }
    // Checked; an index outside the list logs and gives null.
    TBrennacObject* at(int index) const;
    // Like back, this needs a list that is not empty; pop_back alone tolerates an empty one.
    TBrennacObject* front() const { return m_items.front(); }
    TBrennacObject* back() const { return m_items.back(); }

    // Swapping entries through these iterators keeps the counts right, but overwriting an entry
    // does not: the old object is not released and the new one gains no reference. Use erase and
    // insert for that.
    iterator begin() { return m_items.begin(); }
    iterator end() { return m_items.end(); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    reverse_iterator rbegin() { return m_items.rbegin(); }
    reverse_iterator rend() { return m_items.rend(); }

private:
    // Each non-null entry owes one Release, which clear, erase, pop_back and copy carry out after
    // the entry has left this vector.
    std::vector<TBrennacObject*> m_items;
};
