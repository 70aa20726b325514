/*
 * Handles values whose type is known only at run time: a kind number picks the C++ type found
 * behind an untyped pointer. TData creates, destroys, clears, compares, assigns, prints and
 * serialises such values, mostly through the GetRef accessors, which replace a null place by a
 * logged scratch value. A place has to go through CreateDataInstance before the other operations
 * use it and through DeleteDataInstance at its end. The switches have to agree on the type of each
 * kind, since nothing stored beside a value tells what it is.
 */
#include "data/datakinds.h"

#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <new>
#include <string>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/brennacobject.h"
#include "data/projectwriter.h"

namespace {

void LogNull(const wchar_t* what) { BRN_LOG(2, L"value for %s is NULL", what); }

// Scratch values handed out for a null place. Single values are reset on
// every use; the scratch texts are created once and keep what was written.
template <class T>
T& Scratch() {
    // There is one static per T, shared by all callers, so a reference obtained for one null place
    // refers to the same object as the next one of that type.
    static T value;
    return value;
}

template <class T, class List = std::vector<T>>
List& NullList() {
    // The list is emptied before it is handed out, so elements written through one null place are
    // not seen by the next caller. A reference kept from an earlier null access sees its elements
    // vanish at this point.
    LogNull(L"list");
    List& list = Scratch<List>();
    list.clear();
    return list;
}

template <class T>
T& At(const void* place) {
    // Neither the kind nor the constness is checked here: the caller must know that a live T
    // stands at place, and may write through the result only if the object itself is not const.
    return *static_cast<T*>(const_cast<void*>(place));
}

// This is a range check only. Kinds 5 and 19 lie within the range but have no type here, so the
// switches after it still need their default case.
bool ValidKind(eTypeData kind) { return kind >= 0 && kind < TYPE_COUNT; }

// A bool's byte as stored: any non-zero byte is true, whatever wrote it.
unsigned char BoolByte(const void* place) {
    if (place == nullptr)
        return GetRefBool(nullptr) ? 1 : 0;
    // The byte is copied out instead of being read as a bool, because reading a bool whose byte is
    // neither 0 nor 1 is undefined behaviour.
    unsigned char byte;
    std::memcpy(&byte, place, 1);
    return byte;
}

// Link lists compare as multisets: the order does not count, but every link
// of one list is matched to its own link of the other, so duplicates count.
bool SameLinks(const TLinkList& a, const TLinkList& b) {
    if (a.size() != b.size())
        return false;
    // Marks the links of b that are already paired. With a = {x, x} and b = {x, y}, the first x
    // takes b[0]; the second finds b[0] used and y different, so the lists differ. As the sizes
    // are equal, pairing every link of a also uses up b. The time grows with the square of the
    // length.
    std::vector<bool> used(b.size(), false);
    for (const TLink& link : a) {
        bool found = false;
        for (size_t j = 0; j < b.size(); ++j) {
            if (!used[j] && link == b[j]) {
                used[j] = true;
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// Compares the value at place with a valid value of the same kind.
int CompareWith(eTypeData kind, const void* place, const void* value) {
    // The result only says equal (0) or not equal (-1); it gives no order to sort by. A null place
    // is read as the scratch value, but value must not be null, since it is dereferenced directly.
    bool same = false;
    switch (kind) {
    case TYPE_BOOL: {
        unsigned char v;
        std::memcpy(&v, value, 1);
        same = BoolByte(place) == v;
        break;
    }
    case TYPE_INT: same = GetRefInt(place) == At<int>(value); break;
    case TYPE_FLOAT: same = GetRefFloat(place) == At<float>(value); break;
    case TYPE_STRING: same = GetRefString(place).SameAs(At<TCharHolder>(value)); break;
    case TYPE_PATH: same = GetRefPath(place).SameAs(At<TCharHolder>(value)); break;
    case TYPE_POINT: same = GetRefPoint(place) == At<wxPoint>(value); break;
    case TYPE_RECT: same = GetRefRect(place) == At<wxRect>(value); break;
    case TYPE_SPRITE: same = GetRefSprite(place) == At<TSprite>(value); break;
    case TYPE_LINK: same = GetRefLink(place) == At<TLink>(value); break;
    case TYPE_VRECT: same = SameList(GetRefVRect(place), At<std::vector<wxRect>>(value)); break;
    case TYPE_VSPRITE: same = SameList(GetRefVSprite(place), At<std::vector<TSprite>>(value)); break;
    case TYPE_VPOINT: same = SameList(GetRefVPoint(place), At<std::vector<wxPoint>>(value)); break;
    case TYPE_VSTRING: same = SameList(GetRefVString(place), At<std::vector<TCharHolder>>(value)); break;
    case TYPE_VPATH: same = SameList(GetRefVPath(place), At<std::vector<TCharHolder>>(value)); break;
    case TYPE_VINT: same = SameList(GetRefVInt(place), At<std::vector<int>>(value)); break;
    case TYPE_VFLOAT: same = SameList(GetRefVFloat(place), At<std::vector<float>>(value)); break;
    case TYPE_VBOOL: same = GetRefVBool(place) == At<std::vector<bool>>(value); break;
    case TYPE_LINKS: same = SameLinks(GetRefLinks(place), At<TLinkList>(value)); break;
    default: same = false; break;  // language texts, kinds 5 and 19, unknown numbers
    }
    return same ? 0 : -1;
}

// The separator goes in front of each element but the first, so an empty list gives empty text and
// the integers 1, 2, 3 give "1, 2, 3". Elements that themselves contain a comma are not quoted.
template <class T, class Fn>
wxString Join(const std::vector<T>& list, Fn text) {
    wxString out;
    for (size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out += L", ";
        out += text(list[i]);
    }
    return out;
}

// Empty text can mean that there is no database, that the id finds no object, or that the object
// found has an empty name; callers cannot tell these cases apart.
wxString LinkTargetName(const TLink& link, TBrennac* database) {
    if (database == nullptr)
        return wxString();
    TBrennacObject* target = database->GetObjectById(link.GetId());
    if (target == nullptr)
        return wxString();
    return target->GetName().c_str();
}

template <class T>
size_t HolderBytes(const T& list) {
    // Counts the text bytes with their terminator plus the holder object itself, which lies in the
    // list's memory. With a 16-byte holder, "abc" counts 4 + 16 = 20 bytes and an empty text 16.
    size_t bytes = 0;
    for (const TCharHolder& h : list)
        bytes += h.size() + sizeof(TCharHolder);
    return bytes;
}

}  // namespace

// ---- accessors ----

bool& GetRefBool(const void* place) {
    if (place)
        return At<bool>(place);
    LogNull(L"bool");
    // The assignment yields the static itself, so the caller gets a writable reference that has
    // just been reset. What it writes there lasts only until the next null access of this type.
    return Scratch<bool>() = false;
}

int& GetRefInt(const void* place) {
    if (place)
        return At<int>(place);
    LogNull(L"int");
    return Scratch<int>() = 0;
}

float& GetRefFloat(const void* place) {
    if (place)
        return At<float>(place);
    LogNull(L"float");
    return Scratch<float>() = 0.0f;
}

TCharHolder& GetRefString(const void* place) {
    if (place)
        return At<TCharHolder>(place);
    LogNull(L"string");
    // This static is separate from the one in GetRefPath although the type is the same, so a text
    // written through a null string place does not show up as a null path.
    static TCharHolder scratch;
    return scratch;
}

TCharHolder& GetRefPath(const void* place) {
    if (place)
        return At<TCharHolder>(place);
    LogNull(L"path");
    static TCharHolder scratch;
    return scratch;
}

wxPoint& GetRefPoint(const void* place) {
    if (place)
        return At<wxPoint>(place);
    LogNull(L"point");
    // A null point reads as (0,0), the value that CreateDataInstance gives a new point, and not as
    // the (-1,-1) that ClearDataInstance stores.
    return Scratch<wxPoint>() = wxPoint(0, 0);
}

wxRect& GetRefRect(const void* place) {
    if (place)
        return At<wxRect>(place);
    LogNull(L"rect");
    return Scratch<wxRect>() = wxRect(0, 0, 0, 0);
}

TSprite& GetRefSprite(const void* place) {
    if (place)
        return At<TSprite>(place);
    LogNull(L"sprite");
    TSprite& sprite = Scratch<TSprite>();
    sprite.Clear();
    return sprite;
}

TLink& GetRefLink(const void* place) {
    if (place)
        return At<TLink>(place);
    LogNull(L"TLink");
    TLink& link = Scratch<TLink>();
    link.Clear();
    return link;
}

std::vector<wxRect>& GetRefVRect(const void* place) {
    return place ? At<std::vector<wxRect>>(place) : NullList<wxRect>();
}
std::vector<TSprite>& GetRefVSprite(const void* place) {
    return place ? At<std::vector<TSprite>>(place) : NullList<TSprite>();
}
std::vector<wxPoint>& GetRefVPoint(const void* place) {
    return place ? At<std::vector<wxPoint>>(place) : NullList<wxPoint>();
}
std::vector<TCharHolder>& GetRefVString(const void* place) {
    return place ? At<std::vector<TCharHolder>>(place) : NullList<TCharHolder>();
}
std::vector<int>& GetRefVInt(const void* place) { return place ? At<std::vector<int>>(place) : NullList<int>(); }
std::vector<TCharHolder>& GetRefVPath(const void* place) {
    // The same list type as strings, but a scratch list of its own.
    if (place)
        return At<std::vector<TCharHolder>>(place);
    LogNull(L"list");
    static std::vector<TCharHolder> scratch;
    scratch.clear();
    return scratch;
}
std::vector<float>& GetRefVFloat(const void* place) {
    return place ? At<std::vector<float>>(place) : NullList<float>();
}
TLinkList& GetRefLinks(const void* place) { return place ? At<TLinkList>(place) : NullList<TLink, TLinkList>(); }
std::vector<TTextLanguage>& GetRefVText(const void* place) {
    return place ? At<std::vector<TTextLanguage>>(place) : NullList<TTextLanguage>();
}
std::vector<bool>& GetRefVBool(const void* place) { return place ? At<std::vector<bool>>(place) : NullList<bool>(); }

// ---- sizes ----

size_t TData::GetDataSize(eTypeData kind) {
    // Size, alignment and the type built by CreateDataInstance have to match for each kind:
    // storage reserved with these numbers is later filled by placement new. A kind without a type
    // takes 0 bytes.
    switch (kind) {
    case TYPE_BOOL: return sizeof(bool);
    case TYPE_INT: return sizeof(int);
    case TYPE_STRING:
    case TYPE_PATH: return sizeof(TCharHolder);
    case TYPE_FLOAT: return sizeof(float);
    case TYPE_VRECT: return sizeof(std::vector<wxRect>);
    case TYPE_VSPRITE: return sizeof(std::vector<TSprite>);
    case TYPE_VPOINT: return sizeof(std::vector<wxPoint>);
    case TYPE_VSTRING:
    case TYPE_VPATH: return sizeof(std::vector<TCharHolder>);
    case TYPE_VINT: return sizeof(std::vector<int>);
    case TYPE_VFLOAT: return sizeof(std::vector<float>);
    case TYPE_POINT: return sizeof(wxPoint);
    case TYPE_RECT: return sizeof(wxRect);
    case TYPE_SPRITE: return sizeof(TSprite);
    case TYPE_LINK: return sizeof(TLink);
    case TYPE_LINKS: return sizeof(TLinkList);
    case TYPE_VTEXT: return sizeof(std::vector<TTextLanguage>);
    case TYPE_VBOOL: return sizeof(std::vector<bool>);
    default: return 0;
    }
}

size_t TData::GetDataAlign(eTypeData kind) {
    switch (kind) {
    case TYPE_BOOL: return alignof(bool);
    case TYPE_INT: return alignof(int);
    case TYPE_STRING:
    case TYPE_PATH: return alignof(TCharHolder);
    case TYPE_FLOAT: return alignof(float);
    case TYPE_VRECT: return alignof(std::vector<wxRect>);
    case TYPE_VSPRITE: return alignof(std::vector<TSprite>);
    case TYPE_VPOINT: return alignof(std::vector<wxPoint>);
    case TYPE_VSTRING:
    case TYPE_VPATH: return alignof(std::vector<TCharHolder>);
    case TYPE_VINT: return alignof(std::vector<int>);
    case TYPE_VFLOAT: return alignof(std::vector<float>);
    case TYPE_POINT: return alignof(wxPoint);
    case TYPE_RECT: return alignof(wxRect);
    case TYPE_SPRITE: return alignof(TSprite);
    case TYPE_LINK: return alignof(TLink);
    case TYPE_LINKS: return alignof(TLinkList);
    case TYPE_VTEXT: return alignof(std::vector<TTextLanguage>);
    case TYPE_VBOOL: return alignof(std::vector<bool>);
    // An alignment of 1 fits any address, which suits the size of 0 that GetDataSize reports for
    // the same kinds.
    default: return 1;
    }
}

// ---- life cycle ----

void TData::CreateDataInstance(eTypeData kind, void* place) {
    // The place must be raw storage of at least GetDataSize bytes, aligned as GetDataAlign says. A
    // value already living there is overwritten without its destructor, so its memory would be
    // lost; ClearDataInstance is the way to reset a live value.
    if (place == nullptr || !ValidKind(kind))
        return;
    switch (kind) {
    case TYPE_BOOL: new (place) bool(false); break;
    // Integers and floats start at -1, not at 0. A null place reads as 0, so a fresh integer and a
    // null one compare as different.
    case TYPE_INT: new (place) int(-1); break;
    case TYPE_STRING:
    case TYPE_PATH: new (place) TCharHolder(); break;
    case TYPE_FLOAT: new (place) float(-1.0f); break;
    case TYPE_VRECT: new (place) std::vector<wxRect>(); break;
    case TYPE_VSPRITE: new (place) std::vector<TSprite>(); break;
    case TYPE_VPOINT: new (place) std::vector<wxPoint>(); break;
    case TYPE_VSTRING:
    case TYPE_VPATH: new (place) std::vector<TCharHolder>(); break;
    case TYPE_VINT: new (place) std::vector<int>(); break;
    case TYPE_VFLOAT: new (place) std::vector<float>(); break;
    case TYPE_POINT: new (place) wxPoint(0, 0); break;
    case TYPE_RECT: new (place) wxRect(0, 0, 0, 0); break;
    case TYPE_SPRITE: new (place) TSprite(); break;
    case TYPE_LINK: new (place) TLink(); break;
    case TYPE_LINKS: new (place) TLinkList(); break;
    case TYPE_VTEXT: new (place) std::vector<TTextLanguage>(); break;
    case TYPE_VBOOL: new (place) std::vector<bool>(); break;
    default: break;
    }
}

void TData::DeleteDataInstance(eTypeData kind, void* place, TBrennacObject* owner) {
    if (place == nullptr || !ValidKind(kind))
        return;
    using VRect = std::vector<wxRect>;
    using VSprite = std::vector<TSprite>;
    using VPoint = std::vector<wxPoint>;
    using VHolder = std::vector<TCharHolder>;
    using VInt = std::vector<int>;
    using VFloat = std::vector<float>;
    using VLink = TLinkList;
    using VText = std::vector<TTextLanguage>;
    using VBool = std::vector<bool>;

    // This has to come before the destructors below, since the ids and fields of the links are
    // still read here. Without an owner, or with an owner that has no database, the index is left
    // alone.
    if (kind == TYPE_LINK || kind == TYPE_LINKS) {
        // Keep the reverse link index in step, unless the whole database is
        // going away (then the index is dropped wholesale).
        TBrennac* database = owner ? owner->GetBrennac() : nullptr;
        if (database != nullptr && !database->IsClearing()) {
            const TId source = owner->GetId();
            if (kind == TYPE_LINK) {
                const TLink& link = At<TLink>(place);
                // A link without a target is passed over, as is a parent link, so RemoveLink is
                // called only for a link that names another end and is not marked as a parent
                // link.
                if (link.GetId() != TId() && !link.IsParentLink())
                    database->RemoveLink(source, link.GetId(), link.GetField());
            } else {
                // RemoveLink is called once for each non-parent link, so a target listed twice is
                // removed twice. The list itself is not changed during the loop.
                for (const TLink& link : At<VLink>(place)) {
                    if (!link.IsParentLink())
                        database->RemoveLink(source, link.GetId(), link.GetField());
                }
            }
        }
    }

    // Only the value is destroyed; the storage stays with the caller and is raw again afterwards.
    // Another call on the same place would destroy a dead object, unless CreateDataInstance has
    // run in between.
    switch (kind) {
    case TYPE_STRING:
    case TYPE_PATH: At<TCharHolder>(place).~TCharHolder(); break;
    case TYPE_VRECT: At<VRect>(place).~VRect(); break;
    case TYPE_VSPRITE: At<VSprite>(place).~VSprite(); break;
    case TYPE_VPOINT: At<VPoint>(place).~VPoint(); break;
    case TYPE_VSTRING:
    case TYPE_VPATH: At<VHolder>(place).~VHolder(); break;
    case TYPE_VINT: At<VInt>(place).~VInt(); break;
    case TYPE_VFLOAT: At<VFloat>(place).~VFloat(); break;
    case TYPE_SPRITE: At<TSprite>(place).~TSprite(); break;
    case TYPE_LINK: At<TLink>(place).~TLink(); break;
    case TYPE_LINKS: At<VLink>(place).~VLink(); break;
    case TYPE_VTEXT: At<VText>(place).~VText(); break;
    case TYPE_VBOOL: At<VBool>(place).~VBool(); break;
    default: break;  // scalars, points, rectangles, kinds 5 and 19
    }
}

void TData::ClearDataInstance(eTypeData kind, void* place) {
    // The value stays alive and can be used at once, unlike after DeleteDataInstance. A null place
    // only resets a scratch value and logs, and a kind without a type does nothing.
    switch (kind) {
    case TYPE_BOOL: GetRefBool(place) = false; break;
    case TYPE_INT: GetRefInt(place) = -1; break;
    case TYPE_STRING: GetRefString(place).Clear(); break;
    case TYPE_PATH: GetRefPath(place).Clear(); break;
    case TYPE_FLOAT: GetRefFloat(place) = -1.0f; break;
    case TYPE_VRECT: GetRefVRect(place).clear(); break;
    case TYPE_VSPRITE: GetRefVSprite(place).clear(); break;
    case TYPE_VPOINT: GetRefVPoint(place).clear(); break;
    case TYPE_VSTRING: GetRefVString(place).clear(); break;
    case TYPE_VINT: GetRefVInt(place).clear(); break;
    case TYPE_VPATH: GetRefVPath(place).clear(); break;
    case TYPE_VFLOAT: GetRefVFloat(place).clear(); break;
    // Cleared points and rectangles hold -1 in every member, whereas newly created ones hold 0, so
    // a cleared value does not compare equal to a fresh one.
    case TYPE_POINT: GetRefPoint(place) = wxPoint(-1, -1); break;
    case TYPE_RECT: GetRefRect(place) = wxRect(-1, -1, -1, -1); break;
    case TYPE_SPRITE: GetRefSprite(place).Clear(); break;
    // There is no owner at hand here, and for links and link lists this function makes no
    // RemoveLink call of its own, as DeleteDataInstance does. Code that clears an indexed link has
    // to see to the index separately.
    case TYPE_LINK: GetRefLink(place).Clear(); break;
    case TYPE_LINKS: GetRefLinks(place).clear(); break;
    case TYPE_VTEXT: GetRefVText(place).clear(); break;
    case TYPE_VBOOL: GetRefVBool(place).clear(); break;
    default: break;
    }
}

// ---- comparison and assignment ----

int TData::Compare(eTypeData kind, const void* a, const void* b) {
    // An invalid kind counts as different even when a and b are the same pointer.
    if (!ValidKind(kind))
        return -1;
    // A null second place reads like a null first one: the scratch value.
    // Copy the scalars first: both sides may be the same scratch value.
    switch (kind) {
    case TYPE_BOOL: {
        const unsigned char va = BoolByte(a);
        return va == BoolByte(b) ? 0 : -1;
    }
    case TYPE_INT: {
        // With both places null, va is a copy of 0 and the second call resets the same static to
        // 0, giving equal. A null a also equals a real b that holds 0, but not one that holds -1.
        const int va = GetRefInt(a);
        return va == GetRefInt(b) ? 0 : -1;
    }
    case TYPE_FLOAT: {
        const float va = GetRefFloat(a);
        // This is an exact comparison without tolerance, and a NaN differs from everything, itself
        // included.
        return va == GetRefFloat(b) ? 0 : -1;
    }
    default: break;
    }
    if (b == nullptr) {
        // Take a copy of the second side's scratch value so the first side's
        // accessor cannot reset it underneath us.
        switch (kind) {
        case TYPE_STRING: {
            TCharHolder v = GetRefString(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_PATH: {
            TCharHolder v = GetRefPath(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_POINT: {
            wxPoint v = GetRefPoint(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_RECT: {
            wxRect v = GetRefRect(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_SPRITE: {
            TSprite v;
            v = GetRefSprite(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_LINK: {
            TLink v = GetRefLink(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_VRECT: {
            // Here auto drops the reference that the accessor returns, so v is a list of its own,
            // and the accessor called for a null first place inside CompareWith cannot touch it.
            auto v = GetRefVRect(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_VSPRITE: {
            auto v = GetRefVSprite(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_VPOINT: {
            auto v = GetRefVPoint(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_VSTRING: {
            auto v = GetRefVString(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_VPATH: {
            auto v = GetRefVPath(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_VINT: {
            auto v = GetRefVInt(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_VFLOAT: {
            auto v = GetRefVFloat(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_VBOOL: {
            auto v = GetRefVBool(nullptr);
            return CompareWith(kind, a, &v);
        }
        case TYPE_LINKS: {
            auto v = GetRefLinks(nullptr);
            return CompareWith(kind, a, &v);
        }
        // Language texts end up here and count as different, the same answer that CompareWith
        // gives for them when both places are set.
        default: return -1;
        }
    }
    // b is a real place by now, so at most the first side has to be replaced by a scratch value
    // and no copy is needed.
    return CompareWith(kind, a, b);
}

int TData::CompareDataWithValue(eTypeData kind, const void* place, const void* value) {
    if (!ValidKind(kind))
        return -1;
    // Unlike in Compare, a null value is not read as a default but logged and reported as
    // different. A null place is still accepted: for an integer it equals a value of 0.
    if (value == nullptr) {
        BRN_LOG(2, L"CompareDataWithValue: no value given");
        return -1;
    }
    return CompareWith(kind, place, value);
}

void TData::Assign(eTypeData kind, void* place, const void* value) {
    // The value must have the type that belongs to the kind, as it is only cast. A bad kind is
    // ignored without a log entry, a null value with one. A null place sends the value to a
    // scratch object, where it does not reach any real data.
    if (!ValidKind(kind))
        return;
    if (value == nullptr) {
        BRN_LOG(2, L"Assign: no value given");
        return;
    }
    auto assignList = [](auto& target, const auto& source) {
        // Assigning a list to itself would copy nothing useful, so it is skipped by comparing
        // addresses.
        if (&target != &source)
            target = source;
    };
    switch (kind) {
    case TYPE_BOOL: {
        unsigned char v;
        std::memcpy(&v, value, 1);
        // The stored byte is normalised: a source byte of 2 becomes a proper true in the target.
        GetRefBool(place) = v != 0;
        break;
    }
    case TYPE_INT: GetRefInt(place) = At<int>(value); break;
    case TYPE_FLOAT: GetRefFloat(place) = At<float>(value); break;
    case TYPE_STRING: GetRefString(place) = At<TCharHolder>(value); break;
    case TYPE_PATH: GetRefPath(place) = At<TCharHolder>(value); break;
    case TYPE_POINT: GetRefPoint(place) = At<wxPoint>(value); break;
    case TYPE_RECT: GetRefRect(place) = At<wxRect>(value); break;
    case TYPE_SPRITE: GetRefSprite(place) = At<TSprite>(value); break;
    case TYPE_VRECT: assignList(GetRefVRect(place), At<std::vector<wxRect>>(value)); break;
    case TYPE_VSPRITE: assignList(GetRefVSprite(place), At<std::vector<TSprite>>(value)); break;
    case TYPE_VPOINT: assignList(GetRefVPoint(place), At<std::vector<wxPoint>>(value)); break;
    case TYPE_VSTRING: assignList(GetRefVString(place), At<std::vector<TCharHolder>>(value)); break;
    case TYPE_VPATH: assignList(GetRefVPath(place), At<std::vector<TCharHolder>>(value)); break;
    case TYPE_VINT: assignList(GetRefVInt(place), At<std::vector<int>>(value)); break;
    case TYPE_VFLOAT: assignList(GetRefVFloat(place), At<std::vector<float>>(value)); break;
    case TYPE_VTEXT: assignList(GetRefVText(place), At<std::vector<TTextLanguage>>(value)); break;
    case TYPE_VBOOL: assignList(GetRefVBool(place), At<std::vector<bool>>(value)); break;
    default: break;  // links change only through the link operations
    }
}

// ---- text form ----

wxString TData::ToString(eTypeData kind, void* place, TBrennac* database) {
    switch (kind) {
    case TYPE_BOOL: return BoolByte(place) ? wxString(L"true") : wxString(L"false");
    case TYPE_INT: return wxString::Format(L"%d", GetRefInt(place));
    case TYPE_STRING: return GetRefString(place).c_str();
    case TYPE_PATH: return GetRefPath(place).c_str();
    // Six decimals are printed here but only two for the elements of a float list, so 0.001 reads
    // 0.001000 alone and 0.00 in a list. The list form therefore cannot be used to get the values
    // back.
    case TYPE_FLOAT: return wxString::Format(L"%f", GetRefFloat(place));
    case TYPE_POINT: {
        const wxPoint& p = GetRefPoint(place);
        return wxString::Format(L"%d,%d", p.x, p.y);
    }
    case TYPE_RECT: {
        const wxRect& r = GetRefRect(place);
        // The text holds the left, top, right and bottom edges, not the width and height.
        return wxString::Format(L"%d,%d-%d,%d", r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom());
    }
    case TYPE_SPRITE: return GetRefSprite(place).ToLuaString();
    case TYPE_LINK: {
        const TLink& link = GetRefLink(place);
        // This test comes first, so an any-link prints as [any] whatever its id is. Only then does
        // an unset id mean [empty], and the remaining links are looked up by id.
        if (link.IsAnyLink())
            return L"[any]";
        if (link.GetId() == TId())
            return L"[empty]";
        return LinkTargetName(link, database);
    }
    case TYPE_VRECT:
        return Join(GetRefVRect(place), [](const wxRect& r) {
            return wxString::Format(L"(%d,%d)-(%d,%d)", r.GetLeft(), r.GetTop(), r.GetRight(), r.GetBottom());
        });
    case TYPE_VSPRITE: return Join(GetRefVSprite(place), [](const TSprite& s) { return s.ToLuaString(); });
    case TYPE_VPOINT:
        return Join(GetRefVPoint(place), [](const wxPoint& p) { return wxString::Format(L"(%d,%d)", p.x, p.y); });
    case TYPE_VSTRING: return Join(GetRefVString(place), [](const TCharHolder& h) { return h.c_str(); });
    case TYPE_VPATH: return Join(GetRefVPath(place), [](const TCharHolder& h) { return h.c_str(); });
    case TYPE_VINT: return Join(GetRefVInt(place), [](int v) { return wxString::Format(L"%d", v); });
    case TYPE_VFLOAT: return Join(GetRefVFloat(place), [](float v) { return wxString::Format(L"%.2f", v); });
    case TYPE_VBOOL: {
        const std::vector<bool>& list = GetRefVBool(place);
        wxString out;
        for (size_t i = 0; i < list.size(); ++i) {
            if (i > 0)
                out += L", ";
            out += list[i] ? L"true" : L"false";
        }
        return out;
    }
    case TYPE_LINKS: {
        const TLinkList& list = GetRefLinks(place);
        wxString out;
        for (size_t i = 0; i < list.size(); ++i) {
            // Link names stand one to a line, without a line break after the last. A link whose
            // target cannot be named still takes its line, so line numbers keep matching list
            // positions as long as no name contains a break.
            if (i > 0)
                out += L'\n';
            if (list[i].GetId() == TId())
                out += L"[empty]";
            else
                out += LinkTargetName(list[i], database);
        }
        return out;
    }
    default: return wxString();
    }
}

// ---- attribute reading and writing ----

namespace {

void assignText(TCharHolder& holder, TTextStore* texts, const char* begin, const char* end) {
    // The store only changes where the bytes are kept, not the text. Without one, the holder is
    // left to find memory for itself.
    if (texts)
        holder.Assign(*texts, begin, end);
    else
        holder.Assign(begin, end);
}

}  // namespace

void TData::SerializeParam(const char* begin, const char* end, eTypeData kind, void* place, TTextStore* texts) {
    // An unusable range is turned into a pair of nulls, which the cases below read as false, 0,
    // 0.0 or empty text. The target is thus overwritten even on bad input and does not keep its
    // former value.
    if (begin == nullptr || end == nullptr || end < begin)
        begin = end = nullptr;
    switch (kind) {
    case TYPE_BOOL: GetRefBool(place) = ConvertToBool(begin, end); break;
    case TYPE_INT: {
        // As dtol reads a terminated copy of the range: the number never
        // runs past end (nor past a zero byte before it), and the byte at
        // end is never read.
        const char* p = begin;
        bool negative = false;
        if (p && p < end && *p == '-') {
            negative = true;
            ++p;
        }
        uint32_t value = 0;
        // The digits are added up without sign, so "-12" first gives 12, then 4294967284 after the
        // negation, and -12 once read as a signed 32-bit number. An overlong "4294967295" ends as
        // -1. An empty range or a lone minus sign gives 0.
        for (; p && p < end && *p != 0; ++p)
            value = value * 10u + static_cast<uint32_t>(static_cast<int>(*p) - '0');
        if (negative)
            value = 0u - value;
        GetRefInt(place) = static_cast<int>(static_cast<int32_t>(value));
        break;
    }
    case TYPE_STRING: assignText(GetRefString(place), texts, begin, end); break;
    case TYPE_PATH: {
        TCharHolder& path = GetRefPath(place);
        assignText(path, texts, begin, end);
        // An empty holder has no bytes to rewrite. Otherwise the backslashes are replaced in
        // place, which keeps the byte count and the terminator that normalizepath stops at.
        // Writing into a store's block is fine, as the piece belongs to this holder alone.
        if (path.IsOk())
            normalizepath(path.data());
        break;
    }
    case TYPE_FLOAT: GetRefFloat(place) = static_cast<float>(ConvertToFloat(begin, end)); break;
    default: break;  // compound values are read element by element
    }
}

// Handles the five kinds that fit into one attribute; SerializeContent handles the others that
// have a type. Each of the two ignores the other's kinds, so calling both for a value writes it
// once.
void TData::SerializeParam(TProjectFileWriter& writer, eTypeData kind, int field, void* place) {
    switch (kind) {
    case TYPE_BOOL: writer.AddAttribute(field, BoolByte(place) != 0); break;
    case TYPE_INT: writer.AddAttribute(field, GetRefInt(place)); break;
    case TYPE_FLOAT: writer.AddAttribute(field, GetRefFloat(place)); break;
    case TYPE_STRING: writer.AddAttributeS(field, GetRefString(place)); break;
    case TYPE_PATH: writer.AddAttributeS(field, GetRefPath(place)); break;
    default: break;
    }
}

bool TData::SerializeContent(TProjectFileWriter& writer, eTypeData kind, int field, void* place) {
    switch (kind) {
    case TYPE_VRECT: writer.Serialize(field, GetRefVRect(place)); break;
    case TYPE_VSPRITE: writer.Serialize(field, GetRefVSprite(place)); break;
    case TYPE_VPOINT: writer.Serialize(field, GetRefVPoint(place)); break;
    case TYPE_VSTRING: writer.Serialize(field, GetRefVString(place)); break;
    case TYPE_VPATH: writer.Serialize(field, GetRefVPath(place)); break;
    case TYPE_VINT: writer.Serialize(field, GetRefVInt(place)); break;
    case TYPE_VFLOAT: writer.Serialize(field, GetRefVFloat(place)); break;
    case TYPE_POINT: writer.Serialize(field, GetRefPoint(place)); break;
    case TYPE_RECT: writer.Serialize(field, GetRefRect(place)); break;
    case TYPE_SPRITE: writer.Serialize(field, GetRefSprite(place)); break;
    case TYPE_LINK: GetRefLink(place).Serialize(writer, field); break;
    case TYPE_LINKS: TLink::Serialize(writer, field, GetRefLinks(place)); break;
    case TYPE_VTEXT: writer.Serialize(field, GetRefVText(place)); break;
    case TYPE_VBOOL: writer.Serialize(field, GetRefVBool(place)); break;
    default: break;
    }
    // The result is true even for a kind that wrote nothing, so it does not tell whether there was
    // any content.
    return true;
}

size_t TData::GetSizeMemory(eTypeData kind, void* place, bool, TBrennac*) {
    // Counts what a value needs beyond its own GetDataSize bytes, so integers, points and single
    // links give 0. Lists are counted by their elements in use, not by their reserved capacity.
    switch (kind) {
    case TYPE_STRING: return GetRefString(place).size();
    case TYPE_PATH: return GetRefPath(place).size();
    case TYPE_SPRITE: {
        const TSprite& s = GetRefSprite(place);
        return s.GetPathHolder().size() + s.GetNameHolder().size();
    }
    case TYPE_VRECT: return GetRefVRect(place).size() * sizeof(wxRect);
    case TYPE_VPOINT: return GetRefVPoint(place).size() * sizeof(wxPoint);
    case TYPE_VINT: return GetRefVInt(place).size() * sizeof(int);
    case TYPE_VFLOAT: return GetRefVFloat(place).size() * sizeof(float);
    case TYPE_VSPRITE: {
        size_t bytes = 0;
        // Here sizeof(TSprite) is added, unlike for a single sprite, because the elements lie in
        // the list's memory and not in the value's own place.
        for (const TSprite& s : GetRefVSprite(place))
            bytes += s.GetPathHolder().size() + s.GetNameHolder().size() + sizeof(TSprite);
        return bytes;
    }
    case TYPE_VSTRING: return HolderBytes(GetRefVString(place));
    case TYPE_VPATH: return HolderBytes(GetRefVPath(place));
    case TYPE_LINKS: return GetRefLinks(place).size() * sizeof(TLink);
    case TYPE_VTEXT: {
        const std::vector<TTextLanguage>& list = GetRefVText(place);
        size_t bytes = list.size() * sizeof(TTextLanguage);
        for (const TTextLanguage& t : list)
            bytes += t.text.size() + t.speech.size();
        return bytes;
    }
    // One byte is counted per entry, so 8 entries give 8, however tightly the vector packs them.
    case TYPE_VBOOL: return GetRefVBool(place).size();
    default: return 0;
    }
}

// ---- attribute text helpers ----

bool ConvertToBool(const char* begin, const char* end) {
    // Only a single letter counts as true: "T" and "t" do, while "true", "1" and an empty range
    // give false. The length is tested before the byte is read, so an empty range is never
    // dereferenced.
    return begin != nullptr && end == begin + 1 && (*begin == 'T' || *begin == 't');
}

double ConvertToFloat(const char* begin, const char* end) {
    if (begin == nullptr || end == nullptr || end <= begin)
        return 0.0;
    // strtod_l and atof need a terminating zero, which a range inside a larger buffer does not
    // have, hence the copy.
    const std::string text(begin, static_cast<size_t>(end - begin));
    // Numbers in project files are C-locale text whatever the user's locale.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    // If the locale could not be created, atof takes over and then follows the decimal sign of the
    // current locale. The locale object is made once and kept for later calls.
    if (cLocale == static_cast<locale_t>(0))
        return std::atof(text.c_str());
    // Conversion stops at the first character that does not belong to the number: "1.5abc" gives
    // 1.5, and text without a leading number gives 0.0.
    return strtod_l(text.c_str(), nullptr, cLocale);
}

long dtol(const char* text) {
    if (text == nullptr)
        return 0;
    bool negative = false;
    if (*text == '-') {
        negative = true;
        ++text;
    }
    // Unsigned 32-bit arithmetic: overlong or malformed numbers wrap instead
    // of overflowing.
    uint32_t value = 0;
    // Characters are not checked for being digits. For "1a" the sum is 1 * 10 + (97 - 48) = 59,
    // and blanks or a plus sign are likewise taken as digits. The loop relies on the terminating
    // zero.
    for (; *text != 0; ++text)
        value = value * 10u + static_cast<uint32_t>(static_cast<int>(*text) - '0');
    if (negative)
        value = 0u - value;
    // The step through int32_t restores the sign where long has 64 bits: for "-12" the value is
    // 4294967284, which converted directly would stay that large positive number instead of
    // becoming -12.
    return static_cast<long>(static_cast<int32_t>(value));
}

// Rewrites the text in place, so it must be writable and end with a zero byte; the length does not
// change. Working byte by byte is correct for UTF-8, where the bytes of multi-byte characters are
// all above 127 and cannot be mistaken for a backslash.
void normalizepath(char* text) {
    if (text == nullptr)
        return;
    for (; *text != 0; ++text) {
        if (*text == '\\')
            *text = '/';
    }
}
