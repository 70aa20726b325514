// One data object of the game database: one row of one table. Its field
// values live in a data block directly behind the fixed part (one allocation),
// laid out by the table's field schema; fields of older data versions live in
// a separate temporary block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnid.h"
#include "data/charholder.h"
#include "data/datakinds.h"
#include "data/sprite.h"
#include "data/typegroup.h"

class TBrennac;
class TBrennacObject;
class TObjectSlab;
class TObjectPool;
class TBList;
class TBrnObjRef;
class BrnObj;
class TProjectFileWriter;
struct TBrnObjectCompareInfo;

// Told when a field of an object it registered on changes.
class TEventHandlerInterface {
public:
    virtual void OnEvent(int field, TBrennacObject* object) = 0;

protected:
    ~TEventHandlerInterface() = default;
};

// How a field write notifies.
enum TSendEventEnum : int {
    eSendAlways = 0,   // store and notify always
    eSendChanged = 1,  // store and notify only when the value changes
    eSendNever = 2,    // store only when it changes, never notify
};

// GetLinks: 1 sorts by order, anything else keeps the stored order.
enum eTypeOrder : int {
    eOrderStored = 0,
    eOrderByOrder = 1,
};

// Moves of an object among its siblings.
enum TMoveOrderEnum : int {
    eMoveUp = 0,
    eMoveDown = 1,
    eMoveFirst = 2,
    eMoveLast = 3,
};

// The work of ForEachCall.
enum eActivity : int {
    eActivityWriteContent = 1,
    eActivityWriteAttributes = 2,
    eActivityClear = 3,
    eActivityCompare = 5,
};

class TBrennacObject {
public:
    // Start of the data block behind the fixed part: enough for every value
    // type a field can hold.
    static constexpr size_t kBlockAlign = alignof(std::max_align_t);
    // The alignment of an object and of its bookkeeping part: a cache line,
    // so that the part a field access reads lies in one line (see the
    // members).
    static constexpr size_t kObjectAlign = 64;
    // The bookkeeping part's room: one line, apart from the object.
    static constexpr size_t kColdBytes = 64;

    // The factory of ordinary objects. Without defaultName the object starts
    // unnamed (a loader that sets every name skips the default's copy). With
    // a slab whose places are large enough, the object takes its next place;
    // without one (or when it has none left), a place of the pool when its
    // places are large enough, else a heap block.
    static TBrennacObject* CreateBrennacObject(int number, int order, int table, TBrennac* owner,
                                               const TTypeGroup* schema, bool defaultName = true,
                                               TObjectSlab* slab = nullptr, TObjectPool* pool = nullptr);
    // The whole allocation of an object's size with this schema, both parts.
    static size_t AllocationSize(const TTypeGroup* schema);
    // The object's part with its data block: the place size of a slab or
    // pool, whose places have fronts of kColdBytes for the bookkeeping.
    static size_t AccessSize(const TTypeGroup* schema);
    // The any factory: a special object without field values (flag 8 when any).
    static TBrennacObject* CreateBrennacObject(bool any, TBrennac* owner, const TTypeGroup* schema);

    // Both construct in memory the caller provides: the data block of the
    // schema's size must follow at DataBlockOffset(), and the bookkeeping
    // part goes at cold, kColdBytes aligned to a line, a whole number of
    // lines (at most kMaxColdLines) before the object.
    TBrennacObject(void* cold, int number, int order, int table, TBrennac* owner, const TTypeGroup* schema,
                   bool defaultName = true);
    TBrennacObject(void* cold, bool any, TBrennac* owner, const TTypeGroup* schema);
    static constexpr size_t kMaxColdLines = 0xFFFF;
    ~TBrennacObject();

    // Destroys the object and frees its whole (aligned) allocation, or
    // gives its place back to its slab or pool.
    static void operator delete(TBrennacObject* p, std::destroying_delete_t);

    static constexpr size_t DataBlockOffset() {
        return (sizeof(TBrennacObject) + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
    }

    // Values pass between objects only through CopyContent.
    TBrennacObject& operator=(const TBrennacObject&) { return *this; }
    TBrennacObject& operator=(const TBrennacObject*) { return *this; }
    TBrennacObject(const TBrennacObject&) = delete;

    void Init(TBrennacObject* parent, int field, bool notify);

    // ---- identity and bookkeeping ----
    const TId& GetId() const { return m_id; }
    bool IsEmpty() const { return m_id.nr == -1; }
    bool IsAnyObject() const { return (m_flags & FlagAny) != 0; }
    TBrennac* GetBrennac() const { return m_owner; }
    const TTypeGroup* GetTypeGroup() const { return m_schema; }
    const TTypeGroup* GetTypeGroupPtr() const { return m_schema; }
    TTypeGroup* GetTypeGroupPtrNonConst() const { return const_cast<TTypeGroup*>(m_schema); }

    void SetLuaObject(int reference) { cold().m_luaRef = reference; }
    int GetLuaObject() const { return cold().m_luaRef; }
    void SetZbObject(BrnObj* object) {
        if (object || cold().m_rare)
            rare().zbObject = object;
    }
    BrnObj* GetZbObject() const { return cold().m_rare ? cold().m_rare->zbObject : nullptr; }

    bool IsDirty() const { return (m_flags & FlagChanged) != 0; }
    void SetDirty() { m_flags |= FlagChanged; }
    bool IsTemporary() const { return (m_flags & FlagTemporary) != 0; }
    bool SetTemporary(bool temporary);
    bool IsOrderContainsPosition() const { return (m_flags & FlagOrderPosition) != 0; }
    void SetOrderContainsPosition(bool value);
    uint8_t GetFlags() const { return m_flags & static_cast<uint8_t>(~FlagHandlers); }

    // A signed 24-bit value: stored all ones reads -1.
    int GetLastModified() const;
    void SetLastModified(long revision);
    void SetLastModified();

    bool operator==(const TBrennacObject& other) const;
    bool operator!=(const TBrennacObject& other) const { return !(*this == other); }

    // ---- reference counting ----
    TBrennacObject* GetReference() const;
    void Release() const;
    int GetRefCount() const { return cold().m_refCount.load(); }

    // Flags: remove from the database, (no effect), notify, release the
    // caller's reference.
    void Remove(bool removeFromDatabase, bool unused, bool notify, bool release);

    // ---- parent and children ----
    TBrennacObject* GetParent() const;
    const TId& GetParentId() const { return cold().m_parentId; }
    int GetParentField() const { return cold().m_parentField; }
    void SetTempParent(const TId& parent) { cold().m_parentId = parent; }
    void SetParentField(int field) { cold().m_parentField = static_cast<int16_t>(field); }
    // Asks the cache for the parent's slots ahead of a write to them (found
    // through the object's own line).
    void PrefetchParent() const { __builtin_prefetch(&cold().m_parentId, 1); }
    void GetChildren(TBList& out) const;

    // ---- order ----
    int GetOrder() const { return cold().m_order; }
    void SetOrder(int order) { cold().m_order = order; }
    bool ChangeOrder(TMoveOrderEnum how);

    // ---- names ----
    const TCharHolder& GetName() const { return cold().m_name; }
    TCharHolder& GetNameNonConst() { return cold().m_name; }
    bool SetName(const TCharHolder& name);
    wxString GetNameWithParents(int depth) const;
    const wxString& GetNameInList() const;
    static void SetNameNewObject(const TCharHolder& name);
    static const TCharHolder& GetNameNewObject();

    // ---- temporary block ----
    void CreateTempData();
    void RemoveTempData();
    bool HasTempData() const { return tempBlock() != nullptr; }

    void Clear();
    size_t GetSizeMemory(bool flag) const;

    // The place of a field's value, or null.
    void* GetData(const TTypeData& field) const;
    // Where the offsets of the fields that are not temporary count from.
    unsigned char* GetDataBlock() { return dataBlock(); }

    // ---- field access ----
    // The place of a field of the kind kept in the data block; null for
    // other fields and for an empty object. The data block never moves, so
    // a frequent reader may keep the place while it holds the object.
    const void* FixedPlace(int field, eTypeData kind) const { return readPlace(field, kind); }
    // FixedPlace for a caller that learnt the field's offset before: null
    // unless the field lies there still. The place is made of the offset
    // given, so that a load from it need not wait for the schema's reads.
    const void* FixedPlaceAt(int field, eTypeData kind, int offset) const {
        int found = -1;
        if (IsEmpty() || !m_schema || !m_schema->GetDataOffset(field, kind, found) || found != offset)
            return nullptr;
        return dataBlock() + offset;
    }
    void* GetValue(int field, eTypeData kind) const;
    bool SetValue(int field, const void* value, eTypeData kind, TSendEventEnum mode);
    int GetTypeField(int field) const;
    int GetTypeLink(int field) const;

    bool GetBool(int field) const;
    int GetInt(int field) const;
    float GetFloat(int field) const;
    wxString GetStr(int field) const;
    const TCharHolder& GetStrHolder(int field) const;
    wxFileName GetPath(int field) const;
    const wxPoint& GetPoint(int field) const;
    const wxRect& GetRect(int field) const;
    const TSprite& GetSprite(int field) const;
    int GetRects(int field, std::vector<wxRect>& out) const;
    int GetSprites(int field, std::vector<TSprite>& out) const;
    int GetPoints(int field, std::vector<wxPoint>& out) const;
    int GetStrings(int field, std::vector<TCharHolder>& out) const;
    int GetInts(int field, std::vector<int>& out) const;
    int GetPaths(int field, std::vector<TCharHolder>& out) const;
    int GetFloats(int field, std::vector<float>& out) const;
    int GetTextsCopy(int field, std::vector<TTextLanguage>& out) const;
    int GetBools(int field, std::vector<bool>& out) const;
    int GetSpritesNoCopy(int field, std::vector<TSprite>** out) const;
    int GetStringsNoCopy(int field, std::vector<TCharHolder>** out) const;
    int GetPaths(int field, std::vector<TCharHolder>** out) const;
    int GetTexts(int field, std::vector<TTextLanguage>** out) const;
    bool IsFieldEmpty(int field) const;

    bool SetValue(int field, bool value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, int value, TSendEventEnum mode = eSendChanged);
    // SetValue(field, value, eSendChanged) of an int in two steps, for a
    // caller that writes in a loop: StoreIntInPlace (inline, in
    // data/brnfieldsinline.h) writes a plain data-block int and tells what
    // it did; FinishIntWrite does the rest of any other outcome.
    enum EStoreResult : int { eNotStored, eStored, eStoredToTell };
    EStoreResult StoreIntInPlace(int field, int value);
    bool FinishIntWrite(int field, int value, EStoreResult stored);
    bool SetValue(int field, float value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const TCharHolder& value, TSendEventEnum mode = eSendChanged);
    // Literal text is a string value (it would otherwise convert to bool).
    bool SetValue(int field, const char* value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const wchar_t* value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const wxString& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const wxFileName& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const wxPoint& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const wxRect& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const TSprite& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const std::vector<wxRect>& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const std::vector<TSprite>& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const std::vector<wxPoint>& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const std::vector<TCharHolder>& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const std::vector<int>& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const std::vector<float>& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const std::vector<TTextLanguage>& value, TSendEventEnum mode = eSendChanged);
    bool SetValue(int field, const std::vector<bool>& value, TSendEventEnum mode = eSendChanged);
    bool SetPathList(int field, const std::vector<TCharHolder>& value, TSendEventEnum mode = eSendChanged);

    // ---- change events ----
    void RegisterEventHandler(TEventHandlerInterface* handler, bool protect);
    void UnRegisterEventHandler(TEventHandlerInterface* handler, bool unused = false);
    void NotifyEvent(int field, const TId* id);
    size_t GetEventHandlerCount() const { return cold().m_rare ? cold().m_rare->handlers.size() : 0; }

    // ---- links ----
    bool SetLink(int field, const TId& target, bool parentLink, bool notify);
    bool SetLink(int field, const TId& target, bool notify);
    bool SetParentLink(int field, const TId& child, bool notify);
    bool ClearLink(int field, bool notify);
    bool SetLinkAnyObject(int field, bool notify);
    bool RemoveLink(int field, const TId& target, bool notify, bool removeChild);
    void ClearLinks(int field, bool unused = false);
    bool SetValue(int field, const TBList& objects, bool notify);
    bool MoveToObject(const TBrennacObject* newParent, int field);
    // Moves the link of the single-link field from into the single-link
    // field to (whose old link is dropped first); a child held through from
    // stays this object's child, now through to. False when either field is
    // not a single link of this object.
    bool TransferLink(int from, int to, bool notify);

    TBrennacObject* GetLink(int field) const;
    const TLink& GetLinkId(int field) const;
    bool GetLinks(int field, eTypeOrder order, TBList& out) const;
    bool GetList(int field, TBList& out) const;
    // What GetList(field) is made from, without a reference count: the
    // objects its links find, in stored order, with their orders. True when
    // `objects` and `orders` hold that already (GetList would give the list
    // made from them again); otherwise they are filled anew and false.
    bool ListUnchanged(int field, std::vector<const TBrennacObject*>& objects, std::vector<int>& orders) const;
    int GetListSize(int field) const;
    int GetLinksListSize(int field) const;
    int GetLinksHighestOrder(int field) const;
    TBrennacObject* GetLinkByName(const wxString& name, int field) const;
    TBrennacObject* GetLinkByNameIgnoreCase(const wxString& name, int field) const;
    bool IsLinked(int field, const TBrennacObject* object) const;
    void GetObjectsLinkedTo(TBList& out, std::vector<int>& fields) const;
    bool ContainsLinkTo(const TBrennacObject& target, std::vector<int>& fields, std::vector<bool>& inList,
                        std::vector<bool>& parentLinks) const;
    size_t GetLinksSizeMemory(int field) const;

    // ---- copying and writing ----
    void CopyContentDG(const TBrennacObject& source, bool copyParentLinks, const std::vector<int>* fields);
    void CopyContent(const TBrennacObject* source, bool copyName, const std::vector<int>* fields);
    bool ForEachCall(eActivity activity, void* first, void* second);
    bool Serialize(TProjectFileWriter& writer);
    // The loading setter: identity, order, last modified and name, nothing else.
    void Serialize(int number, int order, int lastModified, const TCharHolder& name);
    // The same taking over the name's text; name is left empty.
    void Serialize(int number, int order, int lastModified, TCharHolder&& name);
    // After a paste: link targets with a mapped id are re-targeted to it,
    // links to objects this database lacks are dropped (list entries) or
    // cleared (single links). No flags, no notification.
    void ValidateAndAdaptLinks();

    // The id that stands for the any-object in texts and scripts.
    static const TId AnyId;

private:
    // FlagHandlers: change handlers are registered (kept beside the dirty
    // flag, so that a write learns it without reading the rare parts).
    enum : uint8_t { FlagChanged = 1, FlagTemporary = 2, FlagOrderPosition = 4, FlagAny = 8, FlagHandlers = 16 };
    bool hasHandlers() const { return (m_flags & FlagHandlers) != 0; }
    // Sets FlagHandlers from the handler list, after every change of it.
    void updateHandlerFlag();

    // What few objects carry: change handlers, a block of fields of an older
    // data version, a script wrapper. Made on first use and kept until the
    // object goes, so that the fixed part of the many that carry none of
    // these stays small (more objects to a slab and to a cache line).
    struct TRareParts {
        std::vector<std::pair<TEventHandlerInterface*, bool>> handlers;
        unsigned char* tempData = nullptr;
        BrnObj* zbObject = nullptr;
    };
    TRareParts& rare() {
        if (!cold().m_rare)
            cold().m_rare = new TRareParts;
        return *cold().m_rare;
    }
    unsigned char* tempBlock() const { return cold().m_rare ? cold().m_rare->tempData : nullptr; }
    // Hands the temporary block over (null when none); the caller frees it.
    unsigned char* takeTempBlock() { return cold().m_rare ? std::exchange(cold().m_rare->tempData, nullptr) : nullptr; }

    unsigned char* dataBlock() const {
        return reinterpret_cast<unsigned char*>(const_cast<TBrennacObject*>(this)) + DataBlockOffset();
    }
    // The place of a data-block field of the kind, from the place cache
    // (whose word for the field names the place only when it matches this
    // object's key) or else the field-id table; null where the full lookup
    // must decide (and log).
    void* quickPlace(int field, eTypeData kind) const {
        if (void* place = cachedPlace(field, kind))
            return place;
        return placeThroughSchema(field, kind);
    }
    // The place the cache holds for the field of the kind in this object, or
    // null; null too for an empty object, whose key is 0 (see m_placeKey),
    // so that a found place costs one test of the object's line.
    void* cachedPlace(int field, eTypeData kind) const {
        if (static_cast<uint32_t>(field) >= TTypeGroup::kPlaceCacheSize)
            return nullptr;
        const uint64_t word = TTypeGroup::s_placeCache[field].load(std::memory_order_relaxed);
        if (static_cast<uint32_t>(word) - TTypeGroup::PlaceKind(kind) != m_placeKey)
            return nullptr;
        return dataBlock() + (word >> 32);
    }
    // quickPlace through the schema's field-id table, remembering a place
    // found in the cache.
    void* placeThroughSchema(int field, eTypeData kind) const;
    // quickPlace for the readers: null for an empty object. The cache is
    // asked first: a cold object's line is then tested once, not for the
    // emptiness and the key one after the other (each test waiting for the
    // line holds back the reads that follow).
    const void* readPlace(int field, eTypeData kind) const {
        if (const void* place = cachedPlace(field, kind)) [[likely]]
            return place;
        return IsEmpty() ? nullptr : placeThroughSchema(field, kind);
    }
    // The key m_placeKey holds: the schema's, or 0 for an empty object.
    static uint32_t placeKeyFor(int number, const TTypeGroup* schema) {
        return schema && number != -1 ? schema->GetPlaceKey() : 0;
    }
    // The in-place write of a bool, int, float or point, when the field
    // (and the mirror of a value's int or float) is found at once; nothing
    // is written otherwise, and the generic write decides.
    template <class T>
    EStoreResult storeScalar(int field, T value, eTypeData kind, TSendEventEnum mode);
    // What follows storeScalar: handlers told, or the generic write.
    template <class T>
    bool finishScalar(int field, T value, eTypeData kind, TSendEventEnum mode, EStoreResult stored);
    // The write of a bool, int, float or point: stored in place when the
    // field is found at once, otherwise through the generic write.
    template <class T>
    bool setScalar(int field, T value, eTypeData kind, TSendEventEnum mode);
    // The reads of a point and a link through the schema (logging a missing
    // field), behind the inline quick paths.
    const wxPoint& pointThroughSchema(int field) const;
    const TLink& linkThroughSchema(int field) const;
    TBrennacObject* linkTarget(const TLink& link) const;
    // After a stored write: tells the handlers, keeping this object alive
    // meanwhile, and marks the database modified. True.
    bool notifyWritten(int field);
    void markChanged();
    void removeLinksPointingHere(bool notify);
    void destroyValues(TBrennacObject* linkOwner);
    // The kind of a field as the schema has it, logging a missing one; -1 too
    // for the any-object (no schema).
    int kindOf(int field) const;
    TLinkList* linksOf(int field) const;
    TBrennacObject* findObject(const TId& id) const;
    // The first object that the links of the field point at whose name equals
    // `name` (in any case when `ignoreCase`), or null.
    TBrennacObject* linkNamed(const wxString& name, int field, bool ignoreCase) const;
    void compareWith(const TBrennacObject* other, TBrnObjectCompareInfo* info) const;
    // Calls f(type, place) for every field of the schema that has a place in
    // this object; nothing for an empty object or one without a schema.
    template <class F>
    void forEachFieldPlace(F&& f) const {
        if (IsEmpty() || !m_schema)
            return;
        for (const TTypeData* t : m_schema->GetTypes())
            if (void* place = GetData(*t))
                f(*t, place);
    }
    // The layout's promises, checked where the members are accessible.
    static void checkLayout();
    // Points a link at target, keeping its field and flags and the reverse
    // index in step.
    void retarget(TLink& link, const TId& target);

    // An object is two parts, each starting on a cache line. The object
    // itself, what a field access needs (the id, schema, owner, the
    // schema's place key and the flags, 32 bytes) with the data block right
    // behind: objects of a slab or pool lie side by side with no other
    // bytes between them, and a field in the block's first 32 bytes shares
    // the line of what its access tests. The bookkeeping line lies apart
    // (kColdBytes before the object for a heap block, with the other
    // bookkeeping lines of its slab or pool otherwise): the parent's id and
    // field (linking the children of a load touches one line per child),
    // order, name, the rare parts, the home and the count.
    struct TColdPart {
        TId m_parentId;
        int16_t m_parentField = -1;
        int32_t m_order = -1;
        int32_t m_luaRef = 0;
        int32_t m_lastModified = 0xFFFFFF;
        TCharHolder m_name;
        TRareParts* m_rare = nullptr;
        // The slab or (low bit set) pool whose place holds this object; 0
        // for a heap block.
        uintptr_t m_home = 0;
        mutable std::atomic<int32_t> m_refCount{1};
    };
    TColdPart& cold() const {
        return *reinterpret_cast<TColdPart*>(reinterpret_cast<uintptr_t>(this) -
                                             static_cast<uintptr_t>(m_coldLines) * kObjectAlign);
    }
    static uint16_t linesTo(const void* cold, const void* object) {
        return static_cast<uint16_t>((reinterpret_cast<uintptr_t>(object) - reinterpret_cast<uintptr_t>(cold)) /
                                     kObjectAlign);
    }

    TId m_id;
    const TTypeGroup* m_schema;
    TBrennac* m_owner;
    // The schema's place key (see TTypeGroup::GetPlaceKey), 0 without one
    // and while the object is empty (placeKeyFor): a field's place is found
    // from the schemas' place cache and this, with no read of the schema
    // and no test of the id.
    uint32_t m_placeKey = 0;
    uint8_t m_flags = 0;
    uint8_t m_spare = 0;
    // How many lines before the object its bookkeeping part starts.
    uint16_t m_coldLines = 0;
};

// One difference found by comparing two objects: the field (-1 for the
// name) and the text forms of both values (or both names).
struct TDataCompareInfo {
    int field = -1;
    wxString value;
    wxString otherValue;
};

// The cursor and result of one merge step: where the walk over the tables
// stands, and the conflict it stopped at (thisObject set) with the fields
// that differ.
struct TBrnObjectCompareInfo {
    int tableIndex = -1;
    int position = -1;
    TBrennacObject* thisObject = nullptr;
    TBrennacObject* otherObject = nullptr;
    std::vector<TDataCompareInfo> differences;
    bool otherIsNewer = false;
};

// The scalar reads are inline: a found field costs a table read, one test
// of the object's key and a load.
inline bool TBrennacObject::GetBool(int field) const {
    if (const void* place = readPlace(field, TYPE_BOOL))
        return *static_cast<const bool*>(place);
    return IsEmpty() ? false : GetRefBool(GetValue(field, TYPE_BOOL));
}

inline int TBrennacObject::GetInt(int field) const {
    if (const void* place = readPlace(field, TYPE_INT))
        return *static_cast<const int*>(place);
    return IsEmpty() ? -1 : GetRefInt(GetValue(field, TYPE_INT));
}

inline float TBrennacObject::GetFloat(int field) const {
    if (const void* place = readPlace(field, TYPE_FLOAT))
        return *static_cast<const float*>(place);
    return IsEmpty() ? 0.0f : GetRefFloat(GetValue(field, TYPE_FLOAT));
}

inline const wxPoint& TBrennacObject::GetPoint(int field) const {
    if (const void* place = readPlace(field, TYPE_POINT))
        return *static_cast<const wxPoint*>(place);
    return pointThroughSchema(field);
}

inline const TLink& TBrennacObject::GetLinkId(int field) const {
    if (const void* place = readPlace(field, TYPE_LINK))
        return *static_cast<const TLink*>(place);
    return linkThroughSchema(field);
}

inline TBrennacObject* TBrennacObject::GetLink(int field) const {
    if (const void* place = readPlace(field, TYPE_LINK))
        return linkTarget(*static_cast<const TLink*>(place));
    if (IsEmpty())
        return nullptr;
    const void* place = GetValue(field, TYPE_LINK);
    return place ? linkTarget(*static_cast<const TLink*>(place)) : nullptr;
}

inline void* TBrennacObject::GetData(const TTypeData& field) const {
    if (field.GetOffset() == -1)
        return nullptr;
    if (!field.IsTempType())
        return dataBlock() + field.GetOffset();
    if (unsigned char* temp = tempBlock())
        return temp + field.GetOffset();
    return nullptr;
}

// Strict less-than tests for sorting lists of objects.
bool cmpOrder(const TBrennacObject* a, const TBrennacObject* b);
bool cmpId(const TBrennacObject* a, const TBrennacObject* b);
bool cmpName(const TBrennacObject* a, const TBrennacObject* b);

#include "data/brnobjref.h"
