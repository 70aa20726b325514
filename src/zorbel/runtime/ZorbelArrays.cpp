// Script arrays and their enumerators.

#include "zorbel/runtime/ZorbelArrays.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/runtime/ZorbelFrames.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/library/ZbStrings.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbDefs.h"

void** varr_addr_int = nullptr;
void** varr_addr_char_int = nullptr;
void** varr_addr_byte = nullptr;
void** varr_addr_string = nullptr;
void** varr_addr_wstring = nullptr;
void** varr_addr_float = nullptr;
void** varr_addr_bool = nullptr;
void** varr_addr_TSprite = nullptr;
void** varr_addr_wxPoint = nullptr;
void** varr_addr_TTextLanguage = nullptr;
void** varr_addr_wxRect = nullptr;
void** varr_addr_wxFileName = nullptr;
void** varr_addr_zbobject = nullptr;

namespace {

void RangeAssign(void* to, const void* from) { std::memmove(to, from, sizeof(Range)); }

// A native value class made by a constructor that takes only the storage
// (the wide string's Init): cells are made with it. A script struct's cells
// are made by its compiled constructor without arguments, as the generated
// array constructor makes them (field initialisers run, strings are empty).
void (*NativeInit(const ClassDef* c))(void*) {
    if (!c->constructors || c->constructors->overloads.empty())
        return nullptr;
    if (!c->isBuiltIn) {
        for (const FunctionDef* f : c->constructors->overloads) {
            bool bare = true;
            for (const bpParam* p : f->params)
                bare = bare && p->name == pnThis;
            if (bare && f->entry && !f->nativeEntry)
                return reinterpret_cast<void (*)(void*)>(f->entry);
        }
        return nullptr;
    }
    const FunctionDef* f = c->constructors->overloads.front();
    if (reinterpret_cast<uintptr_t>(f->nativeEntry) < 4096 || f->params.size() != 1)
        return nullptr;
    return reinterpret_cast<void (*)(void*)>(f->nativeEntry);
}

ZbElementOps OpsOf(const bpType& t, int size) {
    ZbElementOps ops;
    ops.size = size;
    if (t.isRef)
        return ops;
    switch (t.kind) {
    case bpObject:
    case bpArray: ops.kind = ZbElementKind::Counted; break;
    case bpFunc: ops.kind = ZbElementKind::Closure; break;
    case bpString:
        ops.kind = ZbElementKind::Value;
        ops.cleanUp = &zb_string::CleanUp;
        ops.init = &zb_string::Init;
        ops.assign = &zb_string::Assign;
        ops.clone = &zb_string::Share;
        break;
    case bpRange:
        // A range holds nothing: it is copied as it is.
        ops.kind = ZbElementKind::Value;
        ops.assign = &RangeAssign;
        ops.clone = &RangeAssign;
        break;
    case bpStruct:
        ops.kind = ZbElementKind::Value;
        if (const ClassDef* c = t.classDef) {
            ops.cleanUp = c->structCleanup;
            ops.assign = c->structAssign;
            ops.clone = c->structClone;
            ops.init = NativeInit(c);
        }
        break;
    default: break;
    }
    return ops;
}

// Adds one reference for a counted element; a closure's count is its whole
// count word, as ScopeFuncDeref releases it.
// Objects of the common case (the complete object, a strong count with room
// and not about to reach zero) are counted here; the rest goes through the
// object model's own routines.
inline Struct* Whole(void* p) {
    auto* s = static_cast<Struct*>(p);
    const auto* loc = s->vtable ? static_cast<const CompleteObjectLocator*>(s->vtable[-1]) : nullptr;
    if (!loc || loc->signature == kNativeTableMark || loc->subObjectOffset == 0)
        return s;
    return CompleteObject(p);
}

inline void RefElement(ZbElementKind k, void* p) {
    if (!p)
        return;
    if (k == ZbElementKind::Closure) {
        static_cast<Struct*>(p)->count += 1;
        return;
    }
    Struct* s = Whole(p);
    if ((s->count & kStrongMask) != kStrongMask)
        s->count += 1;
    else
        StructRef(p);  // reports the overflow
}

inline void DerefElement(ZbElementKind k, void* p) {
    if (!p)
        return;
    if (k == ZbElementKind::Closure) {
        ScopeFuncDeref(p);
        return;
    }
    Struct* s = Whole(p);
    if ((s->count & kStrongMask) > 1)
        s->count -= 1;
    else
        StructDeref(p);
}

bool OutOfRange(int64_t start, int64_t n, int64_t length) { return start < 0 || n < 0 || start + n > length; }

}  // namespace

ClassDef* ZbArrayClass(const varr* a) {
    if (!a || !a->vtable)
        return nullptr;
    auto* loc = static_cast<const CompleteObjectLocator*>(a->vtable[-1]);
    return loc ? loc->classDef : nullptr;
}

ZbElementOps ZbArrayElementOps(const varr* a) {
    const ClassDef* c = ZbArrayClass(a);
    if (!c)
        return ZbElementOps{};
    return OpsOf(c->elementType, c->elementSize);
}

namespace {

bool LengthFits(int64_t n, int64_t size) {
    return n >= 0 && (size <= 0 || n <= (kZbArrayBytesLimit - int64_t(sizeof(varr))) / size);
}

int64_t ElementSizeOf(void** table) {
    const auto* loc = table ? static_cast<const CompleteObjectLocator*>(table[-1]) : nullptr;
    return loc && loc->classDef ? loc->classDef->elementSize : 0;
}

}  // namespace

varr* ZbNewArray(void** table, int64_t n) {
    if (!LengthFits(n, ElementSizeOf(table)))
        jit_rangecheck_fail();
    varr* a = ZbTryNewArray(table, n);
    if (!a)
        jit_fail(table ? "out of memory" : "array class missing");
    return a;
}

varr* ZbTryNewArray(void** table, int64_t n) {
    if (!table)
        return nullptr;
    const auto* loc = static_cast<const CompleteObjectLocator*>(table[-1]);
    const int64_t size = ElementSizeOf(table);
    if (!LengthFits(n, size))
        return nullptr;
    void* block = zbAllocObject(sizeof(varr) + static_cast<size_t>(n * size));
    if (!block)
        return nullptr;
    auto* a = static_cast<varr*>(block);
    a->vtable = table;
    a->count = 1;
    a->length = n;
    // A value type whose all-zero form is not its empty value is made empty.
    if (size > 0 && loc && loc->classDef) {
        const ZbElementOps ops = OpsOf(loc->classDef->elementType, static_cast<int>(size));
        // The block is zeroed: strings are empty already.
        if (ops.kind == ZbElementKind::Value && ops.init && ops.init != &zb_string::Init)
            for (int64_t i = 0; i < n; ++i)
                ops.init(a->Elements() + i * size);
    }
    return a;
}

extern "C" {

void ArrayClear(varr* a, int start, int n) {
    if (!a)
        jit_nullcheck_fail();
    if (OutOfRange(start, n, a->length))
        jit_rangecheck_fail();
    const ZbElementOps ops = ZbArrayElementOps(a);
    uint8_t* at = a->Elements() + int64_t(start) * ops.size;
    switch (ops.kind) {
    case ZbElementKind::Value:
        if (!ops.cleanUp) {
            if (!ops.assign)
                break;  // a record without clean-up holds nothing
            std::memset(at, 0, size_t(n) * size_t(ops.size));
            break;
        }
        for (int i = 0; i < n; ++i) {
            ops.cleanUp(at + int64_t(i) * ops.size);
            if (ops.init)
                ops.init(at + int64_t(i) * ops.size);
        }
        break;
    case ZbElementKind::Counted:
    case ZbElementKind::Closure:
        // Each cell is emptied before its object goes: a destructor that
        // reads the array sees no released object.
        for (int i = 0; i < n; ++i) {
            void** cell = reinterpret_cast<void**>(at) + i;
            DerefElement(ops.kind, std::exchange(*cell, nullptr));
        }
        break;
    case ZbElementKind::Plain: std::memset(at, 0, size_t(n) * size_t(ops.size)); break;
    }
}

void ArrayCopy(varr* src, int srcStart, varr* dst, int dstStart, int n) {
    if (!src || !dst)
        jit_nullcheck_fail();
    if (src->vtable != dst->vtable)
        return;
    if (OutOfRange(srcStart, n, src->length) || OutOfRange(dstStart, n, dst->length))
        jit_rangecheck_fail();
    if (n == 0)
        return;
    const ZbElementOps ops = ZbArrayElementOps(src);
    const int64_t size = ops.size;
    uint8_t* from = src->Elements() + srcStart * size;
    uint8_t* to = dst->Elements() + dstStart * size;
    if (from == to)
        return;
    // Within one array a later destination is written from the end, so each
    // source element is read before it is overwritten.
    const bool backwards = src == dst && dstStart > srcStart;
    switch (ops.kind) {
    case ZbElementKind::Value:
        if (!ops.assign)
            break;
        for (int i = 0; i < n; ++i) {
            const int64_t k = backwards ? n - 1 - i : i;
            ops.assign(to + k * size, from + k * size);
        }
        break;
    case ZbElementKind::Counted:
    case ZbElementKind::Closure: {
        auto** f = reinterpret_cast<void**>(from);
        auto** t = reinterpret_cast<void**>(to);
        // The copy is an assignment: the element it replaces is released.
        auto assign = [&](int k) {
            void* value = f[k];
            RefElement(ops.kind, value);
            DerefElement(ops.kind, std::exchange(t[k], value));
        };
        if (backwards)
            for (int k = n - 1; k >= 0; --k)
                assign(k);
        else
            for (int k = 0; k < n; ++k)
                assign(k);
        break;
    }
    case ZbElementKind::Plain: std::memmove(to, from, size_t(n) * size_t(size)); break;
    }
}

varr* ArrayRange(varr* a, Range& r) {
    if (!a)
        jit_nullcheck_fail();
    const int64_t length = a->length;
    const bool openStart = r.start == kRangeOpen, openEnd = r.end == kRangeOpen;
    int64_t end = r.end;
    if (r.form == 0 && r.end >= 0)
        end = int64_t(r.end) + 1;
    if (r.form == 1 && end < 0 && !openEnd)
        end -= 1;
    int64_t start = r.start;
    if (r.start < 0 && !openStart)
        start = int64_t(r.start) - 1;
    if (!openStart && start < 0)
        start += length + 1;
    if (!openEnd && end < 0)
        end += length + 1;
    if (openStart)
        start = 0;
    if (openEnd)
        end = length;
    if (end <= start)
        return ZbNewArray(a->vtable, 0);
    // Checked before the slice is made, so a failing slice leaves nothing behind.
    if (start < 0 || end > length)
        jit_rangecheck_fail();
    const ZbElementOps ops = ZbArrayElementOps(a);
    const int64_t n = end - start;
    if (!LengthFits(n, ops.size))
        jit_rangecheck_fail();
    // The new cells are written once, from the source: no zeroing first, and
    // nothing old to release.
    auto* result = static_cast<varr*>(std::malloc(sizeof(varr) + static_cast<size_t>(n * ops.size)));
    if (!result)
        jit_fail("out of memory");
    result->vtable = a->vtable;
    result->count = 1;
    result->length = n;
    const uint8_t* from = a->Elements() + start * ops.size;
    uint8_t* to = result->Elements();
    switch (ops.kind) {
    case ZbElementKind::Value:
        for (int64_t i = 0; i < n; ++i) {
            if (ops.clone)
                ops.clone(to + i * ops.size, from + i * ops.size);
            else if (ops.init)
                ops.init(to + i * ops.size);
            else
                std::memset(to + i * ops.size, 0, size_t(ops.size));
        }
        break;
    case ZbElementKind::Counted:
    case ZbElementKind::Closure:
        std::memcpy(to, from, size_t(n) * size_t(ops.size));
        for (int64_t i = 0; i < n; ++i)
            RefElement(ops.kind, reinterpret_cast<void**>(to)[i]);
        break;
    case ZbElementKind::Plain: std::memcpy(to, from, size_t(n) * size_t(ops.size)); break;
    }
    return result;
}

void DestructArray(varr* a) {
    if (!a)
        return;
    const ZbElementOps ops = ZbArrayElementOps(a);
    uint8_t* at = a->Elements();
    switch (ops.kind) {
    case ZbElementKind::Value:
        if (ops.cleanUp)
            for (int64_t i = 0; i < a->length; ++i)
                ops.cleanUp(at + i * ops.size);
        break;
    case ZbElementKind::Counted:
    case ZbElementKind::Closure:
        for (int64_t i = 0; i < a->length; ++i)
            DerefElement(ops.kind, std::exchange(reinterpret_cast<void**>(at)[i], nullptr));
        break;
    case ZbElementKind::Plain: break;
    }
}

}  // extern "C"

namespace {

void DeleteArray(varr* a) {
    DestructArray(a);
    zbFreeObject(a);
}

// ---------------------------------------------------------------------------
// Enumerators

using E = ZbArrayEnumerator;

void EnumDestroy(E* e) {
    e->length = 0;
    StructDeref(std::exchange(e->array, nullptr));
}
void EnumDelete(E* e) {
    EnumDestroy(e);
    zbFreeObject(e);
}
// The index stops one past the end: MoveNext after the end stays false.
// Each call reads what the one before stored, so the step from the loaded
// index to the stored one is kept to one add: the end is a branch beside it.
bool EnumMoveNext(E* e) {
    const int32_t at = e->index;
    if (__builtin_expect(at >= e->length, 0))
        return false;
    e->index = at + 1;
    return at + 1 < e->length;
}
void EnumReset(E* e) { e->index = -1; }

// Before the first MoveNext (index -1) and after the end, Current is a range
// error, never a read outside the array.
template <class T>
T* CurrentCell(E* e) {
    const auto at = static_cast<uint32_t>(e->index);
    if (__builtin_expect(at >= static_cast<uint32_t>(e->length), 0))
        jit_rangecheck_fail();
    return reinterpret_cast<T*>(e->elements) + at;
}

template <class T>
T EnumCurrent(E* e) {
    T v;
    std::memcpy(&v, CurrentCell<T>(e), sizeof v);
    return v;
}

// The elements of an array mostly share one table: once an element with it
// proved to be its complete object, the next ones skip the locator.
void* EnumCurrentObject(E* e) {
    void* o = *CurrentCell<void*>(e);
    if (!o)
        return o;
    auto* s = static_cast<Struct*>(o);
    void** table = s->vtable;
    if (table != e->wholeTable || !table) {
        RefElement(ZbElementKind::Counted, o);
        if (Whole(o) == s)
            e->wholeTable = table;
        return o;
    }
    if ((s->count & kStrongMask) != kStrongMask)
        s->count += 1;
    else
        StructRef(o);  // reports the overflow
    return o;
}

void* EnumCurrentClosure(E* e) {
    void* o = *CurrentCell<void*>(e);
    if (o)
        static_cast<Struct*>(o)->count += 1;
    return o;
}

// As every member returning a value record: the caller's result cell first,
// then the enumerator.
void EnumCurrentStackStruct(void* result, E* e) {
    const auto at = static_cast<uint32_t>(e->index);
    if (at >= static_cast<uint32_t>(e->length))
        jit_rangecheck_fail();
    const uint8_t* cell = e->elements + int64_t(at) * e->elementSize;
    if (e->clone)
        e->clone(result, cell);
    else
        std::memcpy(result, cell, size_t(e->elementSize));
}

const CompleteObjectLocator* EnumLocator() {
    static CompleteObjectLocator locator = [] {
        CompleteObjectLocator l;
        l.signature = kNativeTableMark;
        l.nativeSlots = 5;
        return l;
    }();
    return &locator;
}

template <auto current>
void** EnumTable() {
    // One table per Current function.
    static NativeTable<5> table{const_cast<CompleteObjectLocator*>(EnumLocator()),
                                {reinterpret_cast<void*>(&EnumDestroy), reinterpret_cast<void*>(&EnumDelete),
                                 reinterpret_cast<void*>(&EnumMoveNext), reinterpret_cast<void*>(&EnumReset),
                                 reinterpret_cast<void*>(current)}};
    return table.Table();
}

E* NewEnumerator(void** table, varr* a) {
    auto* e = static_cast<E*>(zbAllocObject(sizeof(E)));
    if (!e)
        jit_fail("out of memory");
    e->vtable = table;
    e->count = 1;
    e->index = -1;
    StructRef(a);
    e->array = a;
    e->elements = a->Elements();
    e->length = a->length > 0 ? static_cast<int32_t>(std::min<int64_t>(a->length, INT32_MAX)) : 0;
    e->elementSize = 0;
    e->clone = nullptr;
    e->wholeTable = nullptr;
    return e;
}

}  // namespace

void** ZbEnumeratorTableInt() { return EnumTable<&EnumCurrent<int32_t>>(); }
void** ZbEnumeratorTableFloat() { return EnumTable<&EnumCurrent<float>>(); }
void** ZbEnumeratorTableDouble() { return EnumTable<&EnumCurrent<double>>(); }
void** ZbEnumeratorTableLong() { return EnumTable<&EnumCurrent<int64_t>>(); }
void** ZbEnumeratorTablePointer() { return EnumTable<&EnumCurrent<void*>>(); }
void** ZbEnumeratorTableByte() { return EnumTable<&EnumCurrent<uint8_t>>(); }
void** ZbEnumeratorTableObject() { return EnumTable<&EnumCurrentObject>(); }
void** ZbEnumeratorTableStackStruct() { return EnumTable<&EnumCurrentStackStruct>(); }

namespace {
void** ZbEnumeratorTableClosure() { return EnumTable<&EnumCurrentClosure>(); }
}  // namespace

extern "C" void* arrayEnumerator(varr* a) {
    if (!a)
        jit_nullcheck_fail();
    const ClassDef* c = ZbArrayClass(a);
    const BlockParamType kind = c ? c->elementType.kind : bpNil;
    void** table = nullptr;
    switch (kind) {
    case bpBool:
    case bpInt:
    case bpChar:
    case bpEnum: table = ZbEnumeratorTableInt(); break;
    case bpFloat: table = ZbEnumeratorTableFloat(); break;
    case bpDouble: table = ZbEnumeratorTableDouble(); break;
    case bpLong: table = ZbEnumeratorTableLong(); break;
    case bpString:
    case bpStruct:
    case bpRange: table = ZbEnumeratorTableStackStruct(); break;
    case bpObject:
    case bpArray: table = ZbEnumeratorTableObject(); break;
    case bpFunc: table = ZbEnumeratorTableClosure(); break;
    case bpFuncPtr:
    case bpMemFuncPtr:
    case bpPtr: table = ZbEnumeratorTablePointer(); break;
    case bpByte: table = ZbEnumeratorTableByte(); break;
    default: return nullptr;
    }
    E* e = NewEnumerator(table, a);
    if (table == ZbEnumeratorTableStackStruct()) {
        const ZbElementOps ops = OpsOf(c->elementType, c->elementSize);
        e->elementSize = ops.size;
        e->clone = ops.clone;
    }
    return e;
}

// ---------------------------------------------------------------------------
// Array classes

namespace {

ClassDef* Find(HashMap<short, ClassDef*>& map, short name) {
    ClassDef* c = nullptr;
    return map.get(name, &c) ? c : nullptr;
}

void Publish(ClassDef* c) {
    void** table = c->vtables.empty() ? nullptr : c->vtables[0];
    const bpType& e = c->elementType;
    void*** slot = nullptr;
    switch (e.kind) {
    case bpInt: slot = &varr_addr_int; break;
    case bpChar: slot = &varr_addr_char_int; break;
    case bpString: slot = &varr_addr_string; break;
    case bpByte: slot = &varr_addr_byte; break;
    case bpFloat: slot = &varr_addr_float; break;
    case bpBool: slot = &varr_addr_bool; break;
    case bpStruct:
        switch (e.name) {
        case pnWString: slot = &varr_addr_wstring; break;
        case pnSprite: slot = &varr_addr_TSprite; break;
        case pnPoint: slot = &varr_addr_wxPoint; break;
        case pnText: slot = &varr_addr_TTextLanguage; break;
        case pnRect: slot = &varr_addr_wxRect; break;
        case pnPath: slot = &varr_addr_wxFileName; break;
        default: break;
        }
        break;
    case bpObject:
        if (e.name == pnObject)
            slot = &varr_addr_zbobject;
        break;
    default: break;
    }
    if (slot && !*slot)
        *slot = table;
}

bool Resolved(const bpType& t) {
    switch (t.kind) {
    case bpObject:
    case bpStruct: return t.classDef != nullptr;
    case bpNil:
    case bpNoValue:
    case bpFlowIn:
    case bpFlowOut: return false;
    default: return true;
    }
}

}  // namespace

ClassDef* ZbInstantiateArrayType(const bpType& element, VariablesStack* scope) {
    const short name = TypeLookup(element.GetName(true) + "[]");
    if (name < 0)
        return nullptr;
    bpType copy = element;
    ClassDef* c = Find(bpInternalClasses(), name);
    if (!c && scope)
        c = Find(scope->localClasses, name);
    if (c)
        return c;
    if (!Resolved(element))
        return nullptr;
    // Arrays of a script's own classes and structs belong to its unit (they go
    // with it); the rest are shared by every unit.
    const bool local = scope && !scope->builtinMode && (element.kind == bpObject || element.kind == bpStruct) &&
                       !(element.classDef && element.classDef->isBuiltIn);
    c = new ClassDef();
    c->name = name;
    c->isArray = true;
    c->elementType = copy;
    if (element.kind == bpStruct && element.classDef && !element.classDef->phaseOneDone &&
        element.classDef->isBuiltIn && scope)
        element.classDef->PhaseOne(scope);
    c->elementSize = copy.GetSize();
    if (c->elementSize <= 0)
        c->elementSize = 8;
    if (local)
        scope->localClasses.put(name, c);
    else
        bpInternalClasses().put(name, c);

    bpType self(bpArray, copy);
    self.classDef = c;
    c->destructor = new FunctionDef(c, fkDestructor);
    c->destructor->nativeEntry = reinterpret_cast<void*>(&DestructArray);
    auto* get =
        new FunctionDef(pnGetEnumerator, reinterpret_cast<void*>(&arrayEnumerator), bpType(pnObject, false), self);
    get->functionKind = fkNativeMethod;
    get->virtualMode = vmVirtual;
    get->params.push_back(new bpParam(pnThis, self));
    c->methods.push_back(get);
    // Arrays are counted objects: assigning one stores a reference.
    auto* assign = new FunctionDef(pnAssign, reinterpret_cast<void*>(&ObjectAssign), type_nil, self, self);
    assign->functionKind = fkNativeMethod;
    assign->params.push_back(new bpParam(pnThis, self));
    assign->params.push_back(new bpParam(TypeLookup("other"), self));
    c->methods.push_back(assign);
    for (const char* op : {"Eq", "Neq"}) {
        auto* f = new FunctionDef(
            TypeLookup(op),
            op[0] == 'E' ? reinterpret_cast<void*>(&zb_object::Eq) : reinterpret_cast<void*>(&zb_object::Neq),
            type_bool, self, self);
        f->functionKind = fkNativeMethod;
        f->params.push_back(new bpParam(pnThis, self));
        f->params.push_back(new bpParam(TypeLookup("other"), self));
        c->methods.push_back(f);
    }

    // The table: destructor, deleting destructor, GetEnumerator. Made before
    // the declaration pass, which then keeps it.
    auto** block = static_cast<void**>(std::calloc(3 + 1, sizeof(void*)));
    if (!block)
        return c;
    void** table = block + 1;
    c->vtables.push_back(table);
    VariablesStack own;
    c->PhaseOne(scope ? scope : &own);
    c->phaseTwoDone = true;
    c->isAnalysed = true;
    c->codeStarted = true;
    c->phaseTwoCodeDone = true;
    c->vtableFunctions = {c->destructor, nullptr, get};
    c->GenerateCompleteObjectLocator();
    if (c->typeDescriptor)
        c->typeDescriptor->table = table;
    c->GenerateVtable();
    table[1] = reinterpret_cast<void*>(&DeleteArray);
    Publish(c);
    return c;
}

void ZbInstallArrayClasses() {
    gArrayClassMaker = &ZbInstantiateArrayType;
    // Generated slices call the runtime's checked slice.
    gZbArrayRange = reinterpret_cast<void*>(&ArrayRange);
}

// ---------------------------------------------------------------------------
// List storage

void ZbArrayRegrow(varr** slot, int64_t length, int64_t used) {
    varr* a = *slot;
    if (!a)
        jit_nullcheck_fail();
    const ZbElementOps ops = ZbArrayElementOps(a);
    if (!LengthFits(length, ops.size) || used < 0 || used > a->length || used > length)
        jit_rangecheck_fail();
    // Moved only out of an array no one else holds (no weak holder either),
    // and only cells whose bytes are the whole value: strings, references,
    // closures and plain numbers. Records are copied with their own routines.
    bool movable =
        a->count == 1 && ops.size > 0 && (ops.kind != ZbElementKind::Value || ops.assign == &zb_string::Assign);
    // References past the used cells would be let go with the old storage
    // still in the slot, where what their destructors run could see it: those
    // go the copying way, which releases them after the slot has changed.
    if (movable && (ops.kind == ZbElementKind::Counted || ops.kind == ZbElementKind::Closure)) {
        auto** cells = reinterpret_cast<void**>(a->Elements());
        for (int64_t i = used; i < a->length && movable; ++i)
            movable = cells[i] == nullptr;
    }
    if (!movable) {
        varr* grown = ZbNewArray(a->vtable, length);
        if (used > 0)
            ArrayCopy(a, 0, grown, 0, static_cast<int>(used));
        *slot = grown;
        StructDeref(a);
        return;
    }
    // Strings past the used cells are freed; the used ones go along with the
    // block.
    if (used < a->length && ops.kind == ZbElementKind::Value)
        ArrayClear(a, static_cast<int>(used), static_cast<int>(a->length - used));
    const int64_t before = std::min(a->length, length);
    auto* b = static_cast<varr*>(zbResizeObject(a, sizeof(varr) + static_cast<size_t>(length * ops.size)));
    if (!b)
        jit_fail("out of memory");
    if (length > before)
        std::memset(b->Elements() + before * ops.size, 0, static_cast<size_t>((length - before) * ops.size));
    b->length = length;
    *slot = b;
}

namespace {

ClassDef* ListClass() {
    ClassDef* generic = nullptr;
    bpInternalClasses().get(TypeLookup("List"), &generic);
    return generic;
}

// The storage fields of a list object: its array and its size, found on the
// List class it is (or is made from) by their names, as the module declares
// them.
struct ListFields {
    varr** array = nullptr;
    int32_t* size = nullptr;
};

// The List class an object is, or is made from, with whether a class on
// the way there overrides GetEnumerator; null for anything else. The
// pointer is the object's List part (or the Enumerable part at its start),
// which the List's field offsets count from.
const ClassDef* FindList(const ClassDef* c, const ClassDef* generic, bool* own, int depth) {
    if (!c || depth > 64)
        return nullptr;
    if (c->templateOrigin == generic)
        return c;
    static const short getEnumerator = TypeLookup("GetEnumerator");
    for (const bpType& super : c->supers)
        if (const ClassDef* found = FindList(super.classDef, generic, own, depth + 1)) {
            for (const FunctionDef* f : c->methods)
                *own = *own && !(f && f->name == getEnumerator);
            return found;
        }
    return nullptr;
}

const ClassDef* ListClassOf(void* list, bool* ownEnumeration) {
    auto* s = static_cast<Struct*>(list);
    const auto* loc = s->vtable ? static_cast<const CompleteObjectLocator*>(s->vtable[-1]) : nullptr;
    const ClassDef* generic = ListClass();
    if (!loc || loc->signature == kNativeTableMark || !generic)
        return nullptr;
    bool own = true;
    const ClassDef* c = FindList(loc->classDef, generic, &own, 0);
    if (ownEnumeration)
        *ownEnumeration = own;
    return c;
}

ListFields FieldsIn(void* list, const ClassDef* c) {
    ListFields f;
    if (!c)
        return f;
    static const short arrayName = TypeLookup("array"), sizeName = TypeLookup("size");
    for (const VariableDef* v : c->fields) {
        if (!v || !v->type || v->offset < 0 || v->isStatic)
            continue;
        if (v->name == arrayName && v->type->kind == bpArray)
            f.array = reinterpret_cast<varr**>(static_cast<char*>(list) + v->offset);
        if (v->name == sizeName && v->type->kind == bpInt)
            f.size = reinterpret_cast<int32_t*>(static_cast<char*>(list) + v->offset);
    }
    return f;
}

ListFields FieldsOf(void* list) {
    if (!list)
        jit_nullcheck_fail();
    const ListFields f = FieldsIn(list, ListClassOf(list, nullptr));
    if (!f.array || !f.size)
        jit_fail("list storage missing");
    return f;
}

}  // namespace

int32_t ZbListCapacity(void* list) {
    const ListFields f = FieldsOf(list);
    if (!*f.array)
        jit_nullcheck_fail();
    return static_cast<int32_t>((*f.array)->length);
}

void ZbListSetCapacity(void* list, int32_t capacity) {
    const ListFields f = FieldsOf(list);
    if (capacity < *f.size)
        jit_rangecheck_fail();
    varr* a = *f.array;
    if (!a)
        jit_nullcheck_fail();
    if (capacity == a->length)
        return;
    ZbArrayRegrow(f.array, capacity, *f.size);
}

bool ZbListStorage(void* object, varr** array, int32_t* size) {
    bool own = false;
    const ClassDef* c = object ? ListClassOf(object, &own) : nullptr;
    if (!c || !own)
        return false;
    const ListFields f = FieldsIn(object, c);
    if (!f.array || !f.size)
        return false;
    *array = *f.array;
    *size = *f.size;
    return true;
}

namespace {

using Comparer = int32_t (*)(void* closure, void* x, void* y);

// A cell of an array of references, range-checked as generated code checks.
void*& RefCell(varr* a, int64_t i) {
    if (static_cast<uint64_t>(i) >= static_cast<uint64_t>(a->length))
        jit_rangecheck_fail();
    return reinterpret_cast<void**>(a->Elements())[i];
}

// One sort. The pivots it holds, one per level of recursion (the smaller
// part is the one sorted by recursion, so the levels stay below 32), sit in
// a frame record as compiled frames keep theirs: a failing comparer
// abandons this frame, and the unwinding lets go of them.
struct SortRun {
    static constexpr int kMostHeld = 40;
    ZbFrameRecord record{};
    void* held[kMostHeld] = {};
    int heldCount = 0;
    varr* keys = nullptr;
    void* closure = nullptr;
    Comparer compare = nullptr;
};

// The module's QuickSortBy, step for step (the same compares in the same
// order, the same swaps): the middle key is the pivot, the smaller part is
// sorted by recursion and the larger by looping. The pivot holds a
// reference while the comparer runs, as the script's local does.
void QuickSortRefs(SortRun& run, int32_t low0, int32_t high0) {
    int32_t lo = low0;
    int32_t hi = high0;
    while (lo < hi) {
        void* pivot = RefCell(run.keys, lo + (hi - lo) / 2);
        if (run.heldCount == SortRun::kMostHeld)
            jit_fail("sort nested too deep");
        StructRef(pivot);
        const int level = run.heldCount++;
        run.held[level] = pivot;
        int32_t i = lo;
        int32_t j = hi;
        while (i <= j) {
            while (run.compare(run.closure, RefCell(run.keys, i), pivot) < 0)
                i++;
            while (run.compare(run.closure, pivot, RefCell(run.keys, j)) < 0)
                j--;
            if (i <= j) {
                std::swap(RefCell(run.keys, i), RefCell(run.keys, j));
                i++;
                j--;
            }
        }
        if (j - lo < hi - i) {
            QuickSortRefs(run, lo, j);
            lo = i;
        } else {
            QuickSortRefs(run, i, hi);
            hi = j;
        }
        run.held[level] = nullptr;
        run.heldCount = level;
        StructDeref(pivot);
    }
}

// Array.SortByComparer: a closure is called through slot 2 of its table
// with itself and the two keys, as compiled calls of a Func do.
bool SortByComparer(varr* keys, void* comparer) {
    if (!keys || !comparer || ZbArrayElementOps(keys).kind != ZbElementKind::Counted)
        return false;
    void** table = *static_cast<void***>(comparer);
    if (!table || !table[2])
        return false;
    if (keys->length <= 1)
        return true;
    SortRun run;
    run.keys = keys;
    run.closure = comparer;
    run.compare = reinterpret_cast<Comparer>(table[2]);
    {
        // Gone before the comparer runs: a failure abandons this frame.
        std::vector<ZbFrameCell> cells(SortRun::kMostHeld);
        for (int i = 0; i < SortRun::kMostHeld; ++i)
            cells[static_cast<size_t>(i)].offset =
                static_cast<int32_t>(offsetof(SortRun, held) + sizeof(void*) * static_cast<size_t>(i));
        run.record.site = ZbFrameSite(cells);
    }
    run.record.prev = gZbFrameHead;
    gZbFrameHead = &run.record;
    QuickSortRefs(run, 0, static_cast<int32_t>(keys->length - 1));
    gZbFrameHead = run.record.prev;
    return true;
}

}  // namespace

void ZbBindLibraryNatives() {
    // Sorting an array of references by a comparer: the loop of compares and
    // swaps runs natively, the comparer is the only call per compare.
    ClassDef* array = nullptr;
    if (bpInternalClasses().get(TypeLookup("Array"), &array) && array) {
        INode* sorts = nullptr;
        array->members.get(TypeLookup("SortByComparer"), &sorts);
        if (sorts && sorts->kind == nkFunctionDef) {
            auto* f = static_cast<FunctionDef*>(sorts);
            if (!f->nativeEntry && f->isStatic && f->params.size() == 2)
                f->nativeEntry = reinterpret_cast<void*>(&SortByComparer);
        }
    }
    // string.Join over an enumerable: the script version reads each text out
    // through Current, a copy apiece; the native reads a list's or array's
    // cells where they lie.
    if (ClassDef* text = type_string.classDef) {
        INode* joins = nullptr;
        text->members.get(TypeLookup("Join"), &joins);
        std::vector<FunctionDef*> candidates;
        if (joins && joins->kind == nkOverloadNode)
            candidates = static_cast<OverloadNode*>(joins)->overloads;
        if (joins && joins->kind == nkFunctionDef)
            candidates.push_back(static_cast<FunctionDef*>(joins));
        for (FunctionDef* f : candidates) {
            if (!f || f->nativeEntry || !f->isStatic || f->params.size() != 2)
                continue;
            const bpType& over = f->params[1]->type;
            if (f->params[0]->type.kind == bpString && over.GetName(false) == "Enumerable<string>")
                f->nativeEntry = reinterpret_cast<void*>(&zb_stringN::JoinEnumerable);
        }
    }
    ClassDef* generic = ListClass();
    if (!generic)
        return;
    const short name = TypeLookup("Capacity");
    auto bind = [&](ClassDef* c) {
        for (FieldDef* p : c->properties)
            if (p && p->name == name && !p->isStatic && p->getter && p->setter) {
                p->nativeGetter = reinterpret_cast<void*>(&ZbListCapacity);
                p->nativeSetter = reinterpret_cast<void*>(&ZbListSetCapacity);
            }
    };
    bind(generic);
    for (auto& e : bpInternalClasses())
        if (e.second && e.second->templateOrigin == generic)
            bind(e.second);
}
