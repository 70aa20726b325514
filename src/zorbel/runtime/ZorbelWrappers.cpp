// Engine-object wrappers and their field natives.

#include "zorbel/runtime/ZorbelWrappers.h"

#include <cstdio>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "data/brennac.h"
#include "data/brennacobject.h"
#include "data/sprite.h"
#include "data/table.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelRuntime.h"

// Gives script code counted wrapper objects around engine object handles, and moves field values,
// lists and links between the two sides. Natives on a wrapper reach the engine through HandleOf,
// which stops on a null wrapper, while table-wide natives go through GameTable and treat a missing
// game as an empty table. Engine objects handed back to script pass through BrnObj::Construct,
// which reuses the wrapper cached in the engine object and adds a reference for the caller. List
// getters copy the engine list into a new script array, and list setters copy the cells back
// before assigning. Link lists are snapshots that write themselves back to their owner's field
// after an edit. The two hook tables and gZbGame must be filled from outside before typed wrappers
// or table access work.
void** brnobj_vftables[kZbTableCount] = {};
// The array classes matching brnobj_vftables, indexed the same way by table id + 1.
// BrnLinks::ToArray picks its result class here.
void** brnobj_varrftables[kZbTableCount] = {};
// While this is null, GameTable finds no table and BrnGetGame returns a wrapper with an empty
// handle.
ZbGameLookup gZbGame = nullptr;

namespace {

// Releases the handle but not the wrapper's memory. An empty handle is constructed in its place,
// so a second run, or a read after it, still meets a valid object.
void Destroy(void* self) {
    auto* w = static_cast<BrnObj*>(self);
    w->obj.~TBrnObjRef();
    new (&w->obj) TBrnObjRef();
}

// Picks the script class table for the object's database table. Ids are shifted by one so that -1
// lands in entry 0: id 3 reads entry 4, and the highest usable id is 43 with 45 entries. Ids
// outside that range and unfilled entries get the plain wrapper table.
void** TableFor(const TBrnObjRef& ref) {
    const int table = ref.GetId().table;
    if (table >= -1 && table + 1 < kZbTableCount && brnobj_vftables[table + 1])
        return brnobj_vftables[table + 1];
    return ZbBrnObjTable();
}

// The memory comes raw from the script allocator, so the handle is built with placement new and
// not assigned. The count starts at 1, and the caller decides who owns that reference.
BrnObj* NewWrapper(const TBrnObjRef& ref, void** table) {
    auto* w = static_cast<BrnObj*>(zbAllocObject(sizeof(BrnObj)));
    if (!w)
        jit_fail("out of memory");
    w->vtable = table;
    w->count = 1;
    new (&w->obj) TBrnObjRef(ref);
    return w;
}

// The common null check of the wrapper natives. It tests the wrapper only: the handle returned may
// still be empty, which callers that need an object must check themselves.
TBrnObjRef& HandleOf(BrnObj* self) {
    if (!self)
        jit_nullcheck_fail();
    return self->obj;
}

// `result` is uninitialised storage from the caller, so Init has to come before Set, which works
// on an existing string.
void SetText(zb_string* result, const std::string& text) {
    zb_string::Init(result);
    result->Set(text);
}

// Looks the table up afresh on each call and gives null when there is no hook, no game or no such
// table. Callers turn that into a count of 0 or a null object.
TTable* GameTable(int32_t table) {
    TBrennac* game = gZbGame ? gZbGame() : nullptr;
    TTable* t = nullptr;
    if (!game || !game->GetTable(table, &t))
        return nullptr;
    return t;
}

// Copies an engine list into a new array of a published class. The list is
// gone before a failure leaves this frame.
template <class T, class Fill>
varr* ListToArray(void** table, const std::vector<T>& values, Fill fill) {
    // This allocation reports failure as null and does not stop the script, so the caller can
    // leave the block that owns `values` before it calls ArrayFailed.
    varr* a = ZbTryNewArray(table, static_cast<int64_t>(values.size()));
    if (!a)
        return nullptr;
    for (size_t i = 0; i < values.size(); ++i)
        fill(a, i, values[i]);
    return a;
}

// Called after an array allocation gave null, to tell the two causes apart: a null table means the
// array class was not published, otherwise memory ran out.
[[noreturn]] void ArrayFailed(void** table) {
    if (!table)
        jit_fail("array class missing");
    jit_fail("out of memory");
}

// Views the array's storage as T without any check, so T must match the element layout. Bool
// arrays are read and written as int32_t cells, not as bool.
template <class T>
T* Cells(varr* a) {
    return reinterpret_cast<T*>(a->Elements());
}

// ---------------------------------------------------------------------------
// Enumerator over a whole table

struct EnumeratorGlobals : Struct {
    // The enumerator keeps the table id and not a TTable pointer, so each step finds the current
    // table again.
    int32_t table;
    // Position of the current object: -1 before the first move, and equal to the count once the
    // end is reached.
    int32_t index;
};

// The enumerator owns no references, so deleting it only frees its memory and its plain destructor
// slot has nothing to do.
void EnumGlobalsFree(void* self) { zbFreeObject(self); }
void EnumGlobalsNothing(void*) {}
// Advances first and then tests. With two objects the index goes -1, 0, 1, 2 and the results are
// true, true, false; further calls stay at 2 and keep returning false. The count is read again on
// each call, so a table that has gone counts as empty.
bool EnumGlobalsMoveNext(EnumeratorGlobals* e) {
    TTable* t = GameTable(e->table);
    const int64_t count = t ? static_cast<int64_t>(t->GetCount()) : 0;
    if (e->index < count)
        ++e->index;
    return e->index < count;
}
void EnumGlobalsReset(EnumeratorGlobals* e) { e->index = -1; }
// Gives null before the first move and wherever the table has no object at the position. Otherwise
// the caller receives its own reference from Construct.
BrnObj* EnumGlobalsCurrent(EnumeratorGlobals* e) {
    TTable* t = GameTable(e->table);
    TBrennacObject* o = nullptr;
    if (!t || e->index < 0 || !t->GetObjectAtPosition(&o, e->index) || !o)
        return nullptr;
    return BrnObj::Construct(TBrnObjRef(o));
}

// Builds the enumerator's method table once, on first use. Slot order is the contract with the
// code that calls through it: destroy, delete, move next, reset, current. The locator is static as
// well because the table keeps its address, and nativeSlots has to agree with the table's size.
void** EnumeratorGlobalsTable() {
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = 5;
        return l;
    }();
    static NativeTable<5> table{
        &locator,
        {reinterpret_cast<void*>(&EnumGlobalsNothing), reinterpret_cast<void*>(&EnumGlobalsFree),
         reinterpret_cast<void*>(&EnumGlobalsMoveNext), reinterpret_cast<void*>(&EnumGlobalsReset),
         reinterpret_cast<void*>(&EnumGlobalsCurrent)}};
    return table.Table();
}

}  // namespace

void** ZbBrnObjTable() { return NativeObjectTable<&Destroy>(); }

// For a cached object the same wrapper comes back each time, so script sees one identity per
// engine object. A first call creates it with count 1 for the cache and then adds the caller's
// reference, making 2; later calls only add one. A wrapper for an empty handle has no object to be
// cached in, so its single count goes straight to the caller.
BrnObj* BrnObj::Construct(const TBrnObjRef& ref) {
    if (ref.IsEmpty())
        return NewWrapper(ref, ZbBrnObjTable());
    TBrennacObject* object = ref.GetObjectPointer();
    BrnObj* w = object->GetZbObject();
    if (!w) {
        // This first count belongs to the engine object's cache.
        w = NewWrapper(ref, TableFor(ref));
        object->SetZbObject(w);
    }
    StructRef(w);
    return w;
}

// Without a hook or a game the result is a new wrapper with an empty handle, not null.
BrnObj* BrnGetGame() {
    TBrennac* game = gZbGame ? gZbGame() : nullptr;
    return BrnObj::Construct(game ? game->GetGame() : TBrnObjRef());
}

BrnObj* BrnPtrGetObj(TBrennacObject* object) { return BrnObj::Construct(TBrnObjRef(object)); }

// Generated code takes the object back as the constructor's result.
BrnObj* BrnObj::Constructor(BrnObj* self, BrnObj* other) {
    // Initialises memory that the caller has already allocated. The wrapper is not entered in the
    // engine object's cache, so it is a different script object from the one Construct returns,
    // though Eq finds them equal by handle. Any table stored before this call is overwritten with
    // the plain one.
    if (!self)
        jit_nullcheck_fail();
    self->vtable = ZbBrnObjTable();
    self->count = 1;
    new (&self->obj) TBrnObjRef(other ? other->obj : TBrnObjRef());
    return self;
}

// `self` must have room for an int32_t directly behind the BrnObj part, so this may only be used
// on classes larger than BrnObj itself.
BrnObj* BrnObj::ConstructorID(BrnObj* self, BrnObj* other, int32_t id) {
    Constructor(self, other);
    // The entity id follows the handle in the behaviour classes.
    *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(self) + sizeof(BrnObj)) = id;
    return self;
}

// Drops the handle only; freeing the memory stays with the caller. Null is accepted.
void BrnObj::Destructor(BrnObj* self) {
    if (self)
        Destroy(self);
}

void BrnObj::GetName(zb_string* result, BrnObj* self) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        SetText(result, r.IsEmpty() ? std::string() : std::string(r.GetName().mb_str()));
    });
}

// -1 stands for an empty handle here and in GetTableId, matching the numbers ToString prints.
int32_t BrnObj::GetId(BrnObj* self) { return HandleOf(self).IsEmpty() ? -1 : HandleOf(self).GetId().nr; }
int32_t BrnObj::GetTableId(BrnObj* self) { return HandleOf(self).IsEmpty() ? -1 : HandleOf(self).GetId().table; }
int32_t BrnObj::GetParentField(BrnObj* self) { return HandleOf(self).GetParentField(); }

// A null `other` is answered before `self` is looked at, so the null check on `self` applies only
// when there is something to compare. Equality is that of the handles, not of the wrapper
// pointers.
bool BrnObj::Eq(BrnObj* self, BrnObj* other) {
    if (!other)
        return false;
    return HandleOf(self) == other->obj;
}

bool BrnObj::Neq(BrnObj* self, BrnObj* other) { return !Eq(self, other); }

// An object named door with id 12 in table 3 gives "brnobj:door,12,3"; an empty handle gives
// "brnobj:,-1,-1".
void BrnObj::ToString(zb_string* result, BrnObj* self) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        const std::string name = r.IsEmpty() ? std::string() : std::string(r.GetName().mb_str());
        const int nr = r.IsEmpty() ? -1 : r.GetId().nr;
        const int table = r.IsEmpty() ? -1 : r.GetId().table;
        std::string text = "brnobj:" + name + "," + std::to_string(nr) + "," + std::to_string(table);
        SetText(result, text);
    });
}

BrnObj* BrnObj::GetParent(BrnObj* self) { return Construct(HandleOf(self).GetParent()); }

// The wrapper is checked before the listener, so a null wrapper stops the script even when the
// listener is null; a null listener alone is ignored.
void BrnObj::AddListener(BrnObj* self, TEventHandlerInterface* listener) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        if (listener)
            r.RegisterEventHandler(listener, true);
    });
}

void BrnObj::RemoveListener(BrnObj* self, TEventHandlerInterface* listener) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        if (listener)
            r.UnRegisterEventHandler(listener, true);
    });
}

bool BrnObj::GetBool(BrnObj* self, int32_t field) { return HandleOf(self).GetBool(field); }
void BrnObj::SetBool(BrnObj* self, bool v, int32_t field) {
    return ZbNoThrow([&] { HandleOf(self).SetValue(field, v, eSendChanged); });
}
int32_t BrnObj::GetInt(BrnObj* self, int32_t field) { return HandleOf(self).GetInt(field); }
void BrnObj::SetInt(BrnObj* self, int32_t v, int32_t field) {
    return ZbNoThrow([&] { HandleOf(self).SetValue(field, static_cast<int>(v), eSendChanged); });
}
float BrnObj::GetFloat(BrnObj* self, int32_t field) { return HandleOf(self).GetFloat(field); }
void BrnObj::SetFloat(BrnObj* self, float v, int32_t field) {
    return ZbNoThrow([&] { HandleOf(self).SetValue(field, v, eSendChanged); });
}

void BrnObj::GetString(zb_string* result, BrnObj* self, int32_t field) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        SetText(result, r.GetStr(field).mb_str());
    });
}

// The view is copied into a std::string first because toUTF takes a pointer to terminated text,
// which a view does not promise.
void BrnObj::SetString(BrnObj* self, const zb_string& v, int32_t field) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        wxString wide;
        const std::string narrow(v.View());
        toUTF(&wide, narrow.c_str());
        r.SetValue(field, wide, eSendChanged);
    });
}

BrnObj* BrnObj::GetLink(BrnObj* self, int32_t field) { return Construct(HandleOf(self).GetLink(field)); }

// A null `value` is passed on as an empty handle, so script can assign null to a link field.
void BrnObj::SetLink(BrnObj* self, BrnObj* value, int32_t field) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        r.SetLink(field, value ? value->obj : TBrnObjRef(), true);
    });
}

// The inner block ends the vector's life before ArrayFailed can leave the function; the failure
// test must therefore stay outside that block. The other list getters follow the same pattern.
varr* BrnObj::GetInts(BrnObj* self, int32_t field) {
    return ZbNoThrow([&] {
        varr* a;
        {
            std::vector<int> values;
            HandleOf(self).GetInts(field, values);
            a = ListToArray(varr_addr_int, values, [](varr* to, size_t i, int v) { Cells<int32_t>(to)[i] = v; });
        }
        if (!a)
            ArrayFailed(varr_addr_int);
        return a;
    });
}

varr* BrnObj::GetFloats(BrnObj* self, int32_t field) {
    return ZbNoThrow([&] {
        varr* a;
        {
            std::vector<float> values;
            HandleOf(self).GetFloats(field, values);
            a = ListToArray(varr_addr_float, values, [](varr* to, size_t i, float v) { Cells<float>(to)[i] = v; });
        }
        if (!a)
            ArrayFailed(varr_addr_float);
        return a;
    });
}

varr* BrnObj::GetBools(BrnObj* self, int32_t field) {
    return ZbNoThrow([&] {
        varr* a;
        {
            std::vector<bool> values;
            HandleOf(self).GetBools(field, values);
            // Bool cells are four bytes wide in the script array, so each packed vector<bool>
            // entry is widened: true, false becomes 1, 0.
            a = ZbTryNewArray(varr_addr_bool, static_cast<int64_t>(values.size()));
            if (a)
                for (size_t i = 0; i < values.size(); ++i)
                    Cells<int32_t>(a)[i] = values[i] ? 1 : 0;
        }
        if (!a)
            ArrayFailed(varr_addr_bool);
        return a;
    });
}

varr* BrnObj::GetStrings(BrnObj* self, int32_t field) {
    return ZbNoThrow([&] {
        varr* a;
        {
            std::vector<TCharHolder> values;
            HandleOf(self).GetStrings(field, values);
            // Set can be used on the cells without Init because a new array's cells start zeroed.
            a = ListToArray(varr_addr_string, values,
                            [](varr* to, size_t i, const TCharHolder& v) { Cells<zb_string>(to)[i].Set(v.mb_str()); });
        }
        if (!a)
            ArrayFailed(varr_addr_string);
        return a;
    });
}

// Null stops the script and does not count as an empty list; an array of length 0 does assign an
// empty list. The check comes before the vector is created, so nothing is pending when it fails.
void BrnObj::SetInts(BrnObj* self, varr* values, int32_t field) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        if (!values)
            jit_nullcheck_fail();
        std::vector<int> list(Cells<int32_t>(values), Cells<int32_t>(values) + values->length);
        r.SetValue(field, list, eSendChanged);
    });
}

void BrnObj::SetFloats(BrnObj* self, varr* values, int32_t field) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        if (!values)
            jit_nullcheck_fail();
        std::vector<float> list(Cells<float>(values), Cells<float>(values) + values->length);
        r.SetValue(field, list, eSendChanged);
    });
}

void BrnObj::SetBools(BrnObj* self, varr* values, int32_t field) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        if (!values)
            jit_nullcheck_fail();
        std::vector<bool> list;
        list.reserve(static_cast<size_t>(values->length));
        // Any nonzero cell counts as true, the reverse of the widening in GetBools.
        for (int64_t i = 0; i < values->length; ++i)
            list.push_back(Cells<int32_t>(values)[i] != 0);
        r.SetValue(field, list, eSendChanged);
    });
}

void BrnObj::SetStrings(BrnObj* self, varr* values, int32_t field) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        if (!values)
            jit_nullcheck_fail();
        std::vector<TCharHolder> list;
        list.reserve(static_cast<size_t>(values->length));
        for (int64_t i = 0; i < values->length; ++i) {
            // Copied for the terminating zero that c_str() supplies, since the cell's view may
            // lack one.
            const std::string text(Cells<zb_string>(values)[i].View());
            list.emplace_back(text.c_str());
        }
        r.SetValue(field, list, eSendChanged);
    });
}

// The handle is fetched, and a null wrapper rejected, before ZbNoThrow is entered. The path setter
// and the other value record natives keep that order.
void BrnObj::GetPath(zb_wstring* result, BrnObj* self, int32_t field) {
    TBrnObjRef& r = HandleOf(self);
    ZbNoThrow([&] { zb_wstring::InitChar(result, r.GetPath(field).GetFullPath().mb_str().c_str()); });
}

void BrnObj::SetPath(BrnObj* self, const zb_wstring* v, int32_t field) {
    TBrnObjRef& r = HandleOf(self);
    ZbNoThrow([&] { r.SetValue(field, wxFileName(v->ToWx()), eSendChanged); });
}

void BrnObj::_GetRect(wxRect* result, BrnObj* self, int32_t field) { *result = HandleOf(self).GetRect(field); }

void BrnObj::SetRect(BrnObj* self, const wxRect* v, int32_t field) {
    TBrnObjRef& r = HandleOf(self);
    ZbNoThrow([&] { r.SetValue(field, *v, eSendChanged); });
}

void BrnObj::_GetPoint(wxPoint* result, BrnObj* self, int32_t field) { *result = HandleOf(self).GetPoint(field); }

void BrnObj::SetPoint(BrnObj* self, const wxPoint* v, int32_t field) {
    TBrnObjRef& r = HandleOf(self);
    ZbNoThrow([&] { r.SetValue(field, *v, eSendChanged); });
}

void BrnObj::GetSprite(TSprite* result, BrnObj* self, int32_t field) {
    TBrnObjRef& r = HandleOf(self);
    // Constructed in place because `result` is raw storage: assigning would treat its bytes as an
    // existing sprite.
    ZbNoThrow([&] { new (result) TSprite(r.GetSprite(field)); });
}

void BrnObj::SetSprite(BrnObj* self, const TSprite* v, int32_t field) {
    TBrnObjRef& r = HandleOf(self);
    ZbNoThrow([&] { r.SetValue(field, *v, eSendChanged); });
}

namespace {

// An engine list of value records into a new array of their published
// class: each cell constructed as a copy (the array's cells start zeroed).
template <class T>
varr* ValueListToArray(void** table, const std::vector<T>& values) {
    // Placement new fits because a zeroed cell holds no earlier value that would need destroying.
    return ListToArray(table, values, [](varr* to, size_t i, const T& v) {
        T* cell = Cells<T>(to) + i;
        new (cell) T(v);
    });
}

// The array's cells copied in order into an engine list.
template <class T>
std::vector<T> ArrayToList(varr* values) {
    // T must be the array's real element type, as Cells does not check it. The array keeps its own
    // cells; the list receives copies.
    std::vector<T> list;
    list.reserve(static_cast<size_t>(values->length));
    for (int64_t i = 0; i < values->length; ++i)
        list.push_back(Cells<T>(values)[i]);
    return list;
}

// Shared body of the value record list getters; `get` names the engine call that fills the list.
// The list lives inside the lambda, so it is already destroyed when a null array reaches
// ArrayFailed.
template <class T, class Get>
varr* GetValueList(BrnObj* self, void** table, Get get) {
    TBrnObjRef& r = HandleOf(self);
    varr* a = ZbNoThrow([&] {
        std::vector<T> values;
        get(r, values);
        return ValueListToArray(table, values);
    });
    if (!a)
        ArrayFailed(table);
    return a;
}

// Both null checks run before the temporary list is built, so a failing check leaves no list
// behind.
template <class T>
void SetValueList(BrnObj* self, varr* values, int32_t field) {
    TBrnObjRef& r = HandleOf(self);
    if (!values)
        jit_nullcheck_fail();
    ZbNoThrow([&] { r.SetValue(field, ArrayToList<T>(values), eSendChanged); });
}

}  // namespace

varr* BrnObj::GetSprites(BrnObj* self, int32_t field) {
    return GetValueList<TSprite>(self, varr_addr_TSprite,
                                 [&](TBrnObjRef& r, std::vector<TSprite>& v) { r.GetSprites(field, v); });
}
void BrnObj::SetSprites(BrnObj* self, varr* values, int32_t field) { SetValueList<TSprite>(self, values, field); }

varr* BrnObj::GetPoints(BrnObj* self, int32_t field) {
    return GetValueList<wxPoint>(self, varr_addr_wxPoint,
                                 [&](TBrnObjRef& r, std::vector<wxPoint>& v) { r.GetPoints(field, v); });
}
void BrnObj::SetPoints(BrnObj* self, varr* values, int32_t field) { SetValueList<wxPoint>(self, values, field); }

varr* BrnObj::GetRects(BrnObj* self, int32_t field) {
    return GetValueList<wxRect>(self, varr_addr_wxRect,
                                [&](TBrnObjRef& r, std::vector<wxRect>& v) { r.GetRects(field, v); });
}
void BrnObj::SetRects(BrnObj* self, varr* values, int32_t field) { SetValueList<wxRect>(self, values, field); }

varr* BrnObj::GetTexts(BrnObj* self, int32_t field) {
    return GetValueList<TTextLanguage>(self, varr_addr_TTextLanguage,
                                       [&](TBrnObjRef& r, std::vector<TTextLanguage>& v) { r.GetTextsCopy(field, v); });
}
void BrnObj::SetTexts(BrnObj* self, varr* values, int32_t field) { SetValueList<TTextLanguage>(self, values, field); }

// A missing table counts as empty.
int32_t BrnObj::Len(int32_t table) {
    TTable* t = GameTable(table);
    return t ? static_cast<int32_t>(t->GetCount()) : 0;
}

// A negative position, a missing table and a position without an object all give null and do not
// stop the script.
BrnObj* BrnObj::IndexInt(int32_t position, int32_t table) {
    TTable* t = GameTable(table);
    TBrennacObject* o = nullptr;
    if (!t || position < 0 || !t->GetObjectAtPosition(&o, position) || !o)
        return nullptr;
    return Construct(TBrnObjRef(o));
}

// The name is converted to the engine's wide text before the lookup. No table, no match or an
// empty match gives null.
BrnObj* BrnObj::IndexString(const zb_string& name, int32_t table) {
    return ZbNoThrow([&]() -> BrnObj* {
        TTable* t = GameTable(table);
        if (!t)
            return nullptr;
        wxString wide;
        const std::string narrow(name.View());
        toUTF(&wide, narrow.c_str());
        TBrnObjRef found;
        if (!t->GetByName(wide, found) || found.IsEmpty())
            return nullptr;
        return Construct(found);
    });
}

// The caller owns the single reference. The index starts at -1, so the first object is reached
// only after a move; an unknown table id is accepted and yields no objects.
void* BrnObj::GetEnumerator(int32_t table) {
    auto* e = static_cast<EnumeratorGlobals*>(zbAllocObject(sizeof(EnumeratorGlobals)));
    if (!e)
        jit_fail("out of memory");
    e->vtable = EnumeratorGlobalsTable();
    e->count = 1;
    e->table = table;
    e->index = -1;
    return e;
}

// ---------------------------------------------------------------------------
// Link lists

namespace {

// Releases the owner handle and the list, then builds empty ones in place so the members stay
// valid if this runs again. LinksDelete adds the freeing of the memory.
void LinksDestroy(void* self) {
    auto* l = static_cast<BrnLinks*>(self);
    l->owner.~TBrnObjRef();
    new (&l->owner) TBrnObjRef();
    l->list.~TBList();
    new (&l->list) TBList();
}

void LinksDelete(void* self) {
    LinksDestroy(self);
    zbFreeObject(self);
}

// Both members need placement new as the memory is raw. The list starts empty and the caller fills
// it; a `field` of -1 makes edits stay in the list.
BrnLinks* NewLinks(const TBrnObjRef& owner, int32_t field) {
    auto* l = static_cast<BrnLinks*>(zbAllocObject(sizeof(BrnLinks)));
    if (!l)
        jit_fail("out of memory");
    l->vtable = ZbBrnLinksTable();
    l->count = 1;
    new (&l->list) TBList();
    new (&l->owner) TBrnObjRef(owner);
    l->field = field;
    return l;
}

BrnLinks& Links(BrnLinks* self) {
    if (!self)
        jit_nullcheck_fail();
    return *self;
}

// Assigns the complete list, not just the edit: adding C to a snapshot of A and B writes A, B, C
// to the field. Detached lists have no owner to write to.
void WriteBack(BrnLinks& l) {
    if (l.field != -1)
        l.owner.SetValue(l.field, l.list, true);
}

struct EnumeratorLinks : Struct {
    // A counted reference, taken in BrnLinks::GetEnumerator and released in EnumLinksDestroy, so
    // the list outlives the script's own reference to it during a loop.
    BrnLinks* links;
    int32_t index;
};

// The pointer is cleared as it is released, so a second run cannot release the list twice, and a
// move afterwards sees an empty list.
void EnumLinksDestroy(void* self) { StructDeref(std::exchange(static_cast<EnumeratorLinks*>(self)->links, nullptr)); }
void EnumLinksDelete(void* self) {
    EnumLinksDestroy(self);
    zbFreeObject(self);
}
// The size is read on each move, so an object added while the loop still stands on an element is
// visited too: at index 0 of 1, an Add makes the size 2 and the next move reaches index 1.
bool EnumLinksMoveNext(EnumeratorLinks* e) {
    const int64_t n = e->links ? static_cast<int64_t>(e->links->list.size()) : 0;
    if (e->index < n)
        ++e->index;
    return e->index < n;
}
void EnumLinksReset(EnumeratorLinks* e) { e->index = -1; }
// Checks both ends, giving null before the first move and after the last.
BrnObj* EnumLinksCurrent(EnumeratorLinks* e) {
    if (!e->links || e->index < 0 || static_cast<size_t>(e->index) >= e->links->list.size())
        return nullptr;
    return BrnObj::Construct(TBrnObjRef(e->links->list[e->index]));
}

// Same slot order as EnumeratorGlobalsTable, so both enumerators can be driven by the same calls.
void** EnumeratorLinksTable() {
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = 5;
        return l;
    }();
    static NativeTable<5> table{&locator,
                                {reinterpret_cast<void*>(&EnumLinksDestroy), reinterpret_cast<void*>(&EnumLinksDelete),
                                 reinterpret_cast<void*>(&EnumLinksMoveNext), reinterpret_cast<void*>(&EnumLinksReset),
                                 reinterpret_cast<void*>(&EnumLinksCurrent)}};
    return table.Table();
}

}  // namespace

// Slot 2 holds GetEnumerator behind the two destructor slots, which lets a loop start through the
// table without knowing the class.
void** ZbBrnLinksTable() {
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = 3;
        return l;
    }();
    static NativeTable<3> table{&locator,
                                {reinterpret_cast<void*>(&LinksDestroy), reinterpret_cast<void*>(&LinksDelete),
                                 reinterpret_cast<void*>(&BrnLinks::GetEnumerator)}};
    return table.Table();
}

// A null array gives an empty list. For the cells a, null, b the list holds a and b, so positions
// in the list can differ from those in the array.
BrnLinks* BrnLinks::Constructor(varr* objects) {
    return ZbNoThrow([&] {
        BrnLinks* l = NewLinks(TBrnObjRef(), -1);
        if (!objects)
            return l;
        for (int64_t i = 0; i < objects->length; ++i) {
            auto* w = Cells<BrnObj*>(objects)[i];
            if (w && !w->obj.IsEmpty())
                l->list.push_back(w->obj, false);
        }
        return l;
    });
}

// A null or empty object is ignored without a write-back. Otherwise the snapshot changes first,
// because WriteBack sends it as it stands.
void BrnLinks::Add(BrnLinks* self, BrnObj* o) {
    return ZbNoThrow([&] {
        BrnLinks& l = Links(self);
        if (!o || o->obj.IsEmpty())
            return;
        l.list.push_back(o->obj, false);
        WriteBack(l);
    });
}

void BrnLinks::Remove(BrnLinks* self, BrnObj* o) {
    return ZbNoThrow([&] {
        BrnLinks& l = Links(self);
        if (!o || o->obj.IsEmpty())
            return;
        // Only the first match is taken out. The loop must stop right after erase, which
        // invalidates the iterator.
        for (auto it = l.list.begin(); it != l.list.end(); ++it)
            if (o->obj == **it) {
                l.list.erase(it);
                break;
            }
        // Runs even when nothing matched, in which case the field is assigned the unchanged
        // snapshot.
        WriteBack(l);
    });
}

BrnObj* BrnLinks::IndexInt(BrnLinks* self, uint64_t i) {
    BrnLinks& l = Links(self);
    // The index is unsigned, so one test covers both ends: a script index of -1 arrives as the
    // largest 64-bit value and gives null.
    if (i >= l.list.size())
        return nullptr;
    return BrnObj::Construct(TBrnObjRef(l.list[static_cast<int>(i)]));
}

BrnObj* BrnLinks::IndexString(BrnLinks* self, const zb_string& name) {
    return ZbNoThrow([&]() -> BrnObj* {
        BrnLinks& l = Links(self);
        // A linear search that returns the first entry whose name matches byte for byte. The
        // temporary name text lives until the end of the condition, long enough for the view made
        // from it.
        for (TBrennacObject* o : l.list)
            if (o && name.View() == std::string_view(o->GetName().mb_str()))
                return BrnObj::Construct(TBrnObjRef(o));
        return nullptr;
    });
}

// The first entry alone decides the array class: table id 4 selects entry 5 of brnobj_varrftables.
// An empty list, a null first entry or an unfilled table entry falls back to the general object
// array.
varr* BrnLinks::ToArray(BrnLinks* self) {
    return ZbNoThrow([&] {
        BrnLinks& l = Links(self);
        void** table = varr_addr_zbobject;
        if (!l.list.empty() && l.list[0]) {
            const int t = l.list[0]->GetId().table;
            if (t >= -1 && t + 1 < kZbTableCount && brnobj_varrftables[t + 1])
                table = brnobj_varrftables[t + 1];
        }
        varr* a = ZbNewArray(table, static_cast<int64_t>(l.list.size()));
        // Null entries stay null cells, so positions match the list. Each wrapper's reference from
        // Construct passes to its cell.
        for (size_t i = 0; i < l.list.size(); ++i)
            Cells<BrnObj*>(a)[i] =
                l.list[static_cast<int>(i)] ? BrnObj::Construct(TBrnObjRef(l.list[static_cast<int>(i)])) : nullptr;
        return a;
    });
}

int32_t BrnLinks::Len(BrnLinks* self) { return static_cast<int32_t>(Links(self).list.size()); }

void* BrnLinks::GetEnumerator(BrnLinks* self) {
    BrnLinks& l = Links(self);
    auto* e = static_cast<EnumeratorLinks*>(zbAllocObject(sizeof(EnumeratorLinks)));
    if (!e)
        jit_fail("out of memory");
    e->vtable = EnumeratorLinksTable();
    e->count = 1;
    // Taken before the pointer is stored; EnumLinksDestroy gives this reference back.
    StructRef(&l);
    e->links = &l;
    e->index = -1;
    return e;
}

// Each call builds a new list bound to this object and field, so two calls give independent
// snapshots, and an Add on one does not show in the other. The caller owns the returned reference.
BrnLinks* BrnLinks::GetLinks(BrnObj* self, int32_t field) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        BrnLinks* l = NewLinks(r, field);
        r.GetLinks(field, eOrderByOrder, l->list);
        return l;
    });
}

// Copies the contents into this object's field but leaves the list's own owner and field alone: a
// later Add on `links` still writes to the place it was read from, or nowhere if it is detached.
void BrnLinks::SetLinks(BrnObj* self, BrnLinks* links, int32_t field) {
    return ZbNoThrow([&] {
        TBrnObjRef& r = HandleOf(self);
        if (!links)
            jit_fail("links is null");
        r.SetValue(field, links->list, true);
    });
}
