// Field access by field id and change events of data objects.
#include <algorithm>
#include <cmath>
#include <climits>

#include "base/wxlog.h"
#include "base/wxgeometry.h"
#include "data/brennac.h"
#include "data/brennacobject.h"
#include "data/brnfieldsinline.h"
#include "data/datahooks.h"
#include "data/schema/condition.h"

namespace {

// A string and a path field accept each other's values, because the setters for both hand over a
// TCharHolder. No other pair of kinds is interchangeable, so an int is refused by a float field.
bool textKinds(int a, int b) { return (a == TYPE_STRING && b == TYPE_PATH) || (a == TYPE_PATH && b == TYPE_STRING); }

// Replaces the caller's list with the stored one and returns the stored size. Nothing is appended:
// with 3 stored entries and 5 already in out, out ends with 3 and the result is 3.
template <class T>
int copyList(const std::vector<T>& stored, std::vector<T>& out) {
    if (&stored != &out)
        out = stored;
    return static_cast<int>(stored.size());
}

}  // namespace

// Here, beside the writes, so that they can inline it.
void TBrennacObject::markChanged() {
    // An object without an owner is still marked dirty itself; only the owner's modified mark is
    // skipped.
    if (m_owner)
        m_owner->SetModified(true);
    SetDirty();
}

// Asks the schema for the field's offset in the data block and records it, so that later quick
// accesses can skip the lookup. Returns null without recording anything when there is no schema or
// it gives no data offset for this field and kind.
void* TBrennacObject::placeThroughSchema(int field, eTypeData kind) const {
    int offset = 0;
    if (!m_schema || !m_schema->GetDataOffset(field, kind, offset))
        return nullptr;
    m_schema->RememberPlace(field, kind, offset);
    return dataBlock() + offset;
}

// Tries the quick place first and falls back to the schema. On the schema path the kind must match
// exactly: asking for TYPE_STRING on a TYPE_PATH field logs and gives null, although SetValue
// accepts that pair. The result points into the object's own storage, so it must not be used after
// the object is gone.
void* TBrennacObject::GetValue(int field, eTypeData kind) const {
    if (void* place = quickPlace(field, kind))
        return place;
    const TTypeData* t = nullptr;
    if (m_schema) {
        const TTypeData& found = m_schema->GetTypeData(field);
        // An unknown id yields the shared Empty() entry rather than null, so it is recognised by
        // its address.
        if (&found != &TTypeData::Empty())
            t = &found;
    }
    if (t && t->GetType() == kind && t->GetOffset() != -1) {
        // The offset of a temporary field counts from the temporary block, not from the data
        // block, and that block may be absent.
        if (!t->IsTempType())
            return dataBlock() + t->GetOffset();
        if (unsigned char* temp = tempBlock())
            return temp + t->GetOffset();
        BRN_LOG(1, L"TDataGroup::GetValue: empty field");
        return nullptr;
    }
    BRN_LOG(1, L"TDataGroup::GetValue: Cannot find field in object: %s", brnXmlName(field));
    return nullptr;
}

int TBrennacObject::kindOf(int field) const { return m_schema ? m_schema->GetType(field, true) : -1; }

int TBrennacObject::GetTypeField(int field) const {
    if (IsEmpty())
        return -1;
    return kindOf(field);
}

// The result without an answer is -2 here, while GetTypeField uses -1; callers must not test both
// with the same value.
int TBrennacObject::GetTypeLink(int field) const {
    if (IsEmpty() || !m_schema)
        return -2;
    return m_schema->GetTypeLink(field);
}

// The general write that the typed setters reach directly or as a fallback. The value must point
// to data of the given kind, since it is read through an untyped pointer. False means nothing was
// stored; true also covers a value that was already equal.
bool TBrennacObject::SetValue(int field, const void* value, eTypeData kind, TSendEventEnum mode) {
    if (IsEmpty() || !m_schema || !value)
        return false;
    const TTypeData& t = m_schema->GetTypeData(field);
    if (&t == &TTypeData::Empty())
        return false;
    const eTypeData fieldKind = t.GetType();
    if (fieldKind != kind && !textKinds(fieldKind, kind))
        return false;
    // The quick writes find a data-block field's place (and a value's
    // mirror) in the cache from now on.
    placeThroughSchema(field, fieldKind);
    // ValueInt and ValueFloat are kept as two views of one value, so writing either one needs the
    // places of both.
    if (field == TTValue::ValueInt || field == TTValue::ValueFloat)
        placeThroughSchema(field == TTValue::ValueInt ? TTValue::ValueFloat : TTValue::ValueInt,
                           field == TTValue::ValueInt ? TYPE_FLOAT : TYPE_INT);
    void* place = GetData(t);
    if (!place) {
        // A temporary field without temporary block: there is nowhere to store.
        BRN_LOG(1, L"TDataGroup::GetValue: empty field");
        return false;
    }
    // Keeps the twin field in step before any handler runs, so a handler reading either view sees
    // matching values. The twin is written only if the schema has it with the expected type and it
    // has storage, and it sends no event of its own.
    if (field == TTValue::ValueFloat && fieldKind == TYPE_FLOAT) {
        if (const TTypeData* mirror = m_schema->GetTypeDataPtr(TTValue::ValueInt))
            if (mirror->GetType() == TYPE_INT)
                if (void* m = GetData(*mirror)) {
                    const int v = brnTruncToInt(*static_cast<const float*>(value));
                    TData::Assign(TYPE_INT, m, &v);
                }
    } else if (field == TTValue::ValueInt && fieldKind == TYPE_INT) {
        if (const TTypeData* mirror = m_schema->GetTypeDataPtr(TTValue::ValueFloat))
            if (mirror->GetType() == TYPE_FLOAT)
                if (void* m = GetData(*mirror)) {
                    // A float holds 24 significant bits, so large ints are rounded in the mirror:
                    // 16777217 becomes 16777216, while the int field keeps the exact number.
                    const float v = static_cast<float>(*static_cast<const int*>(value));
                    TData::Assign(TYPE_FLOAT, m, &v);
                }
    }
    TBrnObjRef keep;  // a handler may drop the last reference to this object
    // With eSendAlways an equal value is written and announced again. In the other modes an equal
    // value is neither written nor announced, and eSendNever stores a differing value silently.
    if (mode == eSendAlways || TData::CompareDataWithValue(fieldKind, place, value) != 0) {
        // The extra reference is taken only if handlers will really run, which spares the common
        // write without listeners that cost.
        if (mode != eSendNever && hasHandlers())
            keep.Set(this);
        markChanged();
        TData::Assign(fieldKind, place, value);
        if (mode != eSendNever)
            NotifyEvent(field, nullptr);
    }
    // Reached for equal values too, so the owner is marked modified even when the field kept its
    // content.
    if (m_owner)
        m_owner->SetModified(true);
    return true;
}

namespace {

// The generic write of a scalar, kept out of the quick path so that the
// value's address is taken only here.
template <class T>
[[gnu::noinline]] bool setThroughSchema(TBrennacObject* object, int field, T value, eTypeData kind,
                                        TSendEventEnum mode) {
    return object->SetValue(field, static_cast<const void*>(&value), kind, mode);
}

}  // namespace

// Completes a write according to what the quick attempt reported: eStored needs nothing more,
// eStoredToTell means the value is in place but handlers must still hear of it, and any other
// result sends the value through the schema.
template <class T>
bool TBrennacObject::finishScalar(int field, T value, eTypeData kind, TSendEventEnum mode, EStoreResult stored) {
    if (stored == eStored)
        return true;
    return stored == eStoredToTell ? notifyWritten(field) : setThroughSchema(this, field, value, kind, mode);
}

template <class T>
bool TBrennacObject::setScalar(int field, T value, eTypeData kind, TSendEventEnum mode) {
    return finishScalar(field, value, kind, mode, storeScalar(field, value, kind, mode));
}

// For callers that have made the quick attempt themselves and pass on its result. The mode is
// fixed to eSendChanged, so the attempt should have been made with that mode as well.
bool TBrennacObject::FinishIntWrite(int field, int value, EStoreResult stored) {
    return finishScalar(field, value, TYPE_INT, eSendChanged, stored);
}

// Must be called after the value is in place, because handlers may read the field during the
// event.
bool TBrennacObject::notifyWritten(int field) {
    TBrnObjRef keep(this);  // a handler may drop the last reference to this object
    NotifyEvent(field, nullptr);
    if (m_owner)
        m_owner->SetModified(true);
    return true;
}

wxString TBrennacObject::GetStr(int field) const {
    if (IsEmpty())
        return wxString();
    return GetRefString(GetValue(field, TYPE_STRING)).c_str();
}

const TCharHolder& TBrennacObject::GetStrHolder(int field) const {
    static const TCharHolder empty;
    if (IsEmpty())
        return empty;
    // GetValue wants the exact kind, so the field's own kind is looked up first; this lets one
    // getter serve both strings and paths. Any other kind skips GetValue and its log message.
    const int kind = kindOf(field);
    if (kind == TYPE_STRING || kind == TYPE_PATH)
        return GetRefString(GetValue(field, static_cast<eTypeData>(kind)));
    return GetRefString(nullptr);
}

wxFileName TBrennacObject::GetPath(int field) const {
    if (IsEmpty())
        return wxFileName();
    return static_cast<wxFileName>(GetRefPath(GetValue(field, TYPE_PATH)));
}

// An empty object gives a shared constant point at (0, 0), so the returned reference is valid in
// that case too.
const wxPoint& TBrennacObject::pointThroughSchema(int field) const {
    static const wxPoint empty(0, 0);
    if (IsEmpty())
        return empty;
    return GetRefPoint(GetValue(field, TYPE_POINT));
}

const wxRect& TBrennacObject::GetRect(int field) const {
    static const wxRect empty(0, 0, 0, 0);
    if (IsEmpty())
        return empty;
    return GetRefRect(GetValue(field, TYPE_RECT));
}

const TSprite& TBrennacObject::GetSprite(int field) const {
    static const TSprite empty;
    if (IsEmpty())
        return empty;
    return GetRefSprite(GetValue(field, TYPE_SPRITE));
}

// In this getter and the copying ones below, an empty object returns 0 and leaves out as it was.
// Old entries in the caller's list then survive, so go by the returned count.
int TBrennacObject::GetRects(int field, std::vector<wxRect>& out) const {
    return IsEmpty() ? 0 : copyList(GetRefVRect(GetValue(field, TYPE_VRECT)), out);
}
int TBrennacObject::GetSprites(int field, std::vector<TSprite>& out) const {
    return IsEmpty() ? 0 : copyList(GetRefVSprite(GetValue(field, TYPE_VSPRITE)), out);
}
int TBrennacObject::GetPoints(int field, std::vector<wxPoint>& out) const {
    return IsEmpty() ? 0 : copyList(GetRefVPoint(GetValue(field, TYPE_VPOINT)), out);
}
int TBrennacObject::GetStrings(int field, std::vector<TCharHolder>& out) const {
    return IsEmpty() ? 0 : copyList(GetRefVString(GetValue(field, TYPE_VSTRING)), out);
}
int TBrennacObject::GetInts(int field, std::vector<int>& out) const {
    return IsEmpty() ? 0 : copyList(GetRefVInt(GetValue(field, TYPE_VINT)), out);
}
int TBrennacObject::GetPaths(int field, std::vector<TCharHolder>& out) const {
    return IsEmpty() ? 0 : copyList(GetRefVPath(GetValue(field, TYPE_VPATH)), out);
}
int TBrennacObject::GetFloats(int field, std::vector<float>& out) const {
    return IsEmpty() ? 0 : copyList(GetRefVFloat(GetValue(field, TYPE_VFLOAT)), out);
}
int TBrennacObject::GetTextsCopy(int field, std::vector<TTextLanguage>& out) const {
    return IsEmpty() ? 0 : copyList(GetRefVText(GetValue(field, TYPE_VTEXT)), out);
}
int TBrennacObject::GetBools(int field, std::vector<bool>& out) const {
    return IsEmpty() ? 0 : copyList(GetRefVBool(GetValue(field, TYPE_VBOOL)), out);
}

// Hands out the stored list itself. Changes made through it bypass markChanged and the events. For
// an empty object the pointer is not set, so the caller must initialise it or check for a result
// of 0 first.
int TBrennacObject::GetSpritesNoCopy(int field, std::vector<TSprite>** out) const {
    if (IsEmpty())
        return 0;
    std::vector<TSprite>& list = GetRefVSprite(GetValue(field, TYPE_VSPRITE));
    if (out)
        *out = &list;
    return static_cast<int>(list.size());
}

int TBrennacObject::GetStringsNoCopy(int field, std::vector<TCharHolder>** out) const {
    if (IsEmpty())
        return 0;
    std::vector<TCharHolder>& list = GetRefVString(GetValue(field, TYPE_VSTRING));
    if (out)
        *out = &list;
    return static_cast<int>(list.size());
}

int TBrennacObject::GetPaths(int field, std::vector<TCharHolder>** out) const {
    if (IsEmpty())
        return 0;
    std::vector<TCharHolder>& list = GetRefVPath(GetValue(field, TYPE_VPATH));
    if (out)
        *out = &list;
    return static_cast<int>(list.size());
}

int TBrennacObject::GetTexts(int field, std::vector<TTextLanguage>** out) const {
    // Shared by all calls and not const, so an earlier caller may have added entries to it. It is
    // cleared before each use; unlike the other no-copy getters, this one sets the pointer for an
    // empty object too.
    static std::vector<TTextLanguage> empty;
    if (IsEmpty()) {
        empty.clear();
        if (out)
            *out = &empty;
        return 0;
    }
    std::vector<TTextLanguage>& list = GetRefVText(GetValue(field, TYPE_VTEXT));
    if (out)
        *out = &list;
    return static_cast<int>(list.size());
}

bool TBrennacObject::IsFieldEmpty(int field) const { return GetRefVPoint(GetValue(field, TYPE_VPOINT)).empty(); }

// ---------------------------------------------------------------------------
// typed setters

bool TBrennacObject::SetValue(int field, bool value, TSendEventEnum mode) {
    return setScalar(field, value, TYPE_BOOL, mode);
}
bool TBrennacObject::SetValue(int field, int value, TSendEventEnum mode) {
    return setScalar(field, value, TYPE_INT, mode);
}
bool TBrennacObject::SetValue(int field, float value, TSendEventEnum mode) {
    return setScalar(field, value, TYPE_FLOAT, mode);
}
bool TBrennacObject::SetValue(int field, const TCharHolder& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_STRING, mode);
}
// Without the overloads for character pointers, a literal would pick the bool setter, since C++
// prefers the built-in pointer-to-bool conversion over building a class object.
bool TBrennacObject::SetValue(int field, const char* value, TSendEventEnum mode) {
    return SetValue(field, TCharHolder(value), mode);
}
bool TBrennacObject::SetValue(int field, const wchar_t* value, TSendEventEnum mode) {
    return SetValue(field, TCharHolder(value), mode);
}
bool TBrennacObject::SetValue(int field, const wxString& value, TSendEventEnum mode) {
    return SetValue(field, TCharHolder(value), mode);
}
bool TBrennacObject::SetValue(int field, const wxFileName& value, TSendEventEnum mode) {
    // The holder is a local that lives until SetValue returns, which keeps the address passed on
    // valid during the write.
    const TCharHolder holder(value);
    return SetValue(field, static_cast<const void*>(&holder), TYPE_PATH, mode);
}
bool TBrennacObject::SetValue(int field, const wxPoint& value, TSendEventEnum mode) {
    return setScalar(field, value, TYPE_POINT, mode);
}
bool TBrennacObject::SetValue(int field, const wxRect& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_RECT, mode);
}
bool TBrennacObject::SetValue(int field, const TSprite& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_SPRITE, mode);
}
bool TBrennacObject::SetValue(int field, const std::vector<wxRect>& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_VRECT, mode);
}
bool TBrennacObject::SetValue(int field, const std::vector<TSprite>& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_VSPRITE, mode);
}
bool TBrennacObject::SetValue(int field, const std::vector<wxPoint>& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_VPOINT, mode);
}
bool TBrennacObject::SetValue(int field, const std::vector<TCharHolder>& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_VSTRING, mode);
}
bool TBrennacObject::SetValue(int field, const std::vector<int>& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_VINT, mode);
}
bool TBrennacObject::SetValue(int field, const std::vector<float>& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_VFLOAT, mode);
}
bool TBrennacObject::SetValue(int field, const std::vector<TTextLanguage>& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_VTEXT, mode);
}
bool TBrennacObject::SetValue(int field, const std::vector<bool>& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_VBOOL, mode);
}
// Has its own name because path lists and string lists share one C++ type, and overloading could
// not tell them apart. The two list kinds do not replace each other: the string list setter is
// refused by a TYPE_VPATH field.
bool TBrennacObject::SetPathList(int field, const std::vector<TCharHolder>& value, TSendEventEnum mode) {
    return SetValue(field, static_cast<const void*>(&value), TYPE_VPATH, mode);
}

// ---------------------------------------------------------------------------
// change events

void TBrennacObject::RegisterEventHandler(TEventHandlerInterface* handler, bool protect) {
    if (!handler)
        return;
    // The new script reference is taken before an old one is dropped, so that
    // registering a script listener again cannot free it in between.
    if (protect)
        StructRefHandler(handler);
    auto& handlers = rare().handlers;
    auto it = std::find_if(handlers.begin(), handlers.end(), [&](const auto& h) { return h.first == handler; });
    if (it != handlers.end()) {
        // The flag is copied out first because erase invalidates the iterator.
        const bool wasProtected = it->second;
        handlers.erase(it);
        if (wasProtected)
            StructDerefHandler(handler);
    }
    handlers.emplace_back(handler, protect);
    updateHandlerFlag();
}

// The second argument is ignored. Whether a script reference is released depends on the flag
// stored at registration, so the references stay balanced whatever the caller passes. An unknown
// handler is ignored.
void TBrennacObject::UnRegisterEventHandler(TEventHandlerInterface* handler, bool) {
    if (!cold().m_rare)
        return;
    auto& handlers = cold().m_rare->handlers;
    auto it = std::find_if(handlers.begin(), handlers.end(), [&](const auto& h) { return h.first == handler; });
    if (it == handlers.end())
        return;
    const bool wasProtected = it->second;
    handlers.erase(it);
    // List and flag are brought up to date before the reference is dropped, since that may free
    // the handler.
    updateHandlerFlag();
    if (wasProtected)
        StructDerefHandler(handler);
}

// Must follow every change of the list: NotifyEvent relies on hasHandlers() alone before it goes
// through m_rare.
void TBrennacObject::updateHandlerFlag() {
    if (cold().m_rare && !cold().m_rare->handlers.empty())
        m_flags |= FlagHandlers;
    else
        m_flags &= static_cast<uint8_t>(~FlagHandlers);
}

// Tells the handlers, in registration order, that a field changed. The optional id names a second
// object, looked up in the owner and passed to unprotected handlers; protected ones receive this
// object instead.
void TBrennacObject::NotifyEvent(int field, const TId* id) {
    if (!hasHandlers())
        return;
    // Holds the second object for the whole walk, so a handler cannot free it before the next one
    // is told.
    TBrnObjRef other;
    if (id && *id != TId() && m_owner)
        other.Set(m_owner->GetObjectById(*id));
    // Handlers may register and unregister (on this object too) while they
    // are told: walk a copy, and skip an entry that an earlier handler has
    // unregistered. Keep this object alive until the last one returns (and
    // with it the list, which lives as long as the object).
    const auto& handlers = cold().m_rare->handlers;
    const std::vector<std::pair<TEventHandlerInterface*, bool>> snapshot = handlers;
    TBrnObjRef self(this);
    for (const auto& entry : snapshot) {
        // The whole pair is compared, against the live list. If A unregisters B while both are in
        // the copy, B is skipped; so is a handler registered again with the other protect flag.
        // Handlers added during the walk are first told at the next event.
        const bool stillThere = std::find(handlers.begin(), handlers.end(), entry) != handlers.end();
        if (!stillThere)
            continue;
        if (entry.second)
            brnProtectedOnEvent(entry.first, field, this);
        else
            entry.first->OnEvent(field, other.GetObjectPointer());
    }
}
