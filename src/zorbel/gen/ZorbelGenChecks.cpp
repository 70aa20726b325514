// Run-time checks emitted into generated code (null, range, dead weak
// targets), the interface conversion of object references, the callee
// operands of members, and the natives generated code calls directly: the
// root object's comparisons and text, the string-building natives and the
// unboxing natives.

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/wxstring.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/gen/ZorbelGenNatives.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStruct.h"

namespace {

// The failure routines' calls lie on the failure's path.
void CallNoArgs(GenInfo& g, const char* name, void* address) {
    // The call carries no arguments and no result, so its operands are just a prototype and the
    // routine's address; any routine passed here must have that shape.
    MIR_op_t ops[2] = {g.GetProto(MIR_T_UNDEF, 0, nullptr, false), g.GetNamedFunc(name, address)};
    ++g.coldCalls;
    g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 2, ops));
    --g.coldCalls;
}

void NullFail() { jit_nullcheck_fail(); }
void RangeFail() { jit_rangecheck_fail(); }

}  // namespace

// Emits a compare and a jump over the failure call. Nothing branches away after that call, so the
// code behind the label relies on the failure routine not returning. A non-zero constant emits
// nothing.
void GenInfo::NullCheck(MIR_op_t value) {
    if (value.mode == MIR_OP_REG) {
        // In an instance method the first argument register holds the object itself, so its test
        // is left out. The match is by register number: a copy in another register is still
        // tested.
        if (hasThis && !argRegs.empty() && static_cast<int>(value.u.reg) == argRegs[0])
            return;
        MIR_insn_t ok = MIR_new_label(ctx);
        Emit(MIR_BNE, MIR_new_label_op(ctx, ok), value, Int(0));
        CallNoArgs(*this, "nullcheck_fail", reinterpret_cast<void*>(&NullFail));
        Append(ok);
        return;
    }
    // A constant: only null needs the failure.
    if ((value.mode == MIR_OP_INT || value.mode == MIR_OP_UINT) && value.u.i == 0)
        CallNoArgs(*this, "nullcheck_fail", reinterpret_cast<void*>(&NullFail));
}

// Needs an array reference already known to be non-null, since the length is read at offset 16
// without a test.
void GenInfo::RangeCheck(MIR_op_t index, MIR_op_t array) {
    if (array.mode != MIR_OP_REG)
        return;
    MIR_insn_t ok = MIR_new_label(ctx);
    // The unsigned compare covers both bounds at once: index -1 reads as the largest 64-bit value,
    // so it fails like an index equal to the length.
    Emit(MIR_UBLT, MIR_new_label_op(ctx, ok), index, Mem(MIR_T_I64, 16, static_cast<int>(array.u.reg)));
    CallNoArgs(*this, "rangecheck_fail", reinterpret_cast<void*>(&RangeFail));
    Append(ok);
}

// Turns a reference to a dead object into null inside the given register, so later null tests see
// it. The place the reference was loaded from is not changed.
void GenInfo::CheckWeak(MIR_op_t value) {
    if (value.mode != MIR_OP_REG)
        return;
    const int P = GetTmpReg(MIR_T_I64, "incref", false);
    const int C = GetTmpReg(MIR_T_I64, "refcount", false);
    MIR_insn_t done = MIR_new_label(ctx);
    const int x = static_cast<int>(value.u.reg);
    // A null reference leaves before the table is read through it.
    Emit(MIR_BF, MIR_new_label_op(ctx, done), value);
    Emit(MIR_MOV, Reg(P), Mem(MIR_T_I64, 0, x));
    // The word just before the table points to a record whose field at offset 12 is subtracted
    // from the reference. For a part lying 24 bytes into its object, this steps back 24 bytes to
    // the start, where the count is found.
    Emit(MIR_MOV, Reg(P), Mem(MIR_T_I64, -8, P));
    Emit(MIR_SUB, Reg(P), value, Mem(MIR_T_I64, 12, P));
    Emit(MIR_MOV, Reg(C), Mem(MIR_T_I64, 8, P));
    // The low 16 bits alone decide whether the object lives: a count word of 0x30000 masks to 0
    // and is dead, although the word is not zero.
    Emit(MIR_AND, Reg(C), Reg(C), Int(0xffff));
    Emit(MIR_BNE, MIR_new_label_op(ctx, done), Reg(C), Int(0));
    Emit(MIR_MOV, value, Int(0));
    Append(done);
}

// Works on the reference in result and leaves the converted one there. An offset of zero or less
// needs no code, as the reference can stay as it is.
void GenInfo::InterfaceOffset(const bpType* target, const bpType* source, bool copy) {
    if (!target || !source || target->kind != bpObject || source->kind != bpObject)
        return;
    ClassDef* from = source->classDef;
    ClassDef* to = target->classDef;
    if (!from || !to || from == to)
        return;
    const int offset = from->InterfaceOffset(to);
    if (offset <= 0)
        return;
    MIR_insn_t done = MIR_new_label(ctx);
    // With copy set, the source register keeps the unconverted reference for further use; an
    // operand that is no register needs a new one to be added to.
    if (copy || result.mode != MIR_OP_REG) {
        const int r = GetTmpReg(MIR_T_I64, "itfoffset", false);
        Emit(MIR_MOV, Reg(r), result);
        Emit(MIR_BEQ, MIR_new_label_op(ctx, done), Reg(r), Int(0));
        Emit(MIR_ADD, Reg(r), Reg(r), Int(offset));
        Append(done);
        result = Reg(r);
        return;
    }
    // Null must skip the addition: with an offset of 16 it would become address 16 and pass later
    // null tests. Here the source register itself is changed.
    Emit(MIR_BEQ, MIR_new_label_op(ctx, done), result, Int(0));
    Emit(MIR_ADD, result, result, Int(offset));
    Append(done);
}

// ---------------------------------------------------------------------------
// Callee operands

namespace {

// A method dispatched through the object's table.
bool Dispatched(const FunctionDef* f) {
    return f && !f->isStatic && !f->nativeEntry && f->slot >= 0 && f->owner && !f->owner->isStruct &&
           !f->owner->isBuiltIn && f->functionKind == fkOrdinary;
}

// One register serves twice, first for the table and then for the entry, so slot 3 loads from
// table offset 24. The object must be non-null before this code runs.
MIR_op_t TableEntry(GenInfo& g, int object, int slot) {
    const int r = g.NewFuncReg(MIR_T_I64, "vptr");
    g.Emit(MIR_MOV, g.Reg(r), g.Mem(MIR_T_I64, 0, object));
    g.Emit(MIR_MOV, g.Reg(r), g.Mem(MIR_T_I64, 8 * static_cast<int64_t>(slot), r));
    return g.Reg(r);
}

}  // namespace

// Gives the operand to call through, emitting loads at the current position where the address is
// known only at run time. A negative object means there is no object register.
MIR_op_t GenInfo::GetFuncNode(INode* d, int object) {
    if (!d)
        return Int(0);
    switch (d->kind) {
    case nkFunctionDef: {
        auto* f = static_cast<FunctionDef*>(d);
        // Without an object even a dispatched method resolves to its direct address, bypassing the
        // table.
        if (Dispatched(f) && object >= 0) {
            // The slot number becomes a constant in the generated code, which therefore depends on
            // the owner's table layout.
            if (batch)
                batch->AddDepends(f->owner);
            return TableEntry(*this, object, f->slot);
        }
        return GetFuncNode(f);
    }
    case nkOverloadNode: {
        auto* o = static_cast<OverloadNode*>(d);
        // Before an overload is chosen, the first of the list stands for the group; an empty group
        // gives the constant 0.
        FunctionDef* f = o->chosen ? o->chosen : (o->overloads.empty() ? nullptr : o->overloads.front());
        return f ? GetFuncNode(f, object) : Int(0);
    }
    case nkVariableDef: {
        auto* v = static_cast<VariableDef*>(d);
        const int r = NewFuncReg(MIR_T_I64, "fptr");
        const BlockParamType k = v->type ? v->type->kind : bpFuncPtr;
        if (v->isStatic) {
            const MIR_op_t a = StaticAddress(v);
            MemLoad(k, static_cast<int>(a.u.reg), 0, Reg(r));
        } else if (object >= 0) {
            MemLoad(k, object, v->offset, Reg(r));
        }
        return Reg(r);
    }
    case nkFieldDef: {
        auto* p = static_cast<FieldDef*>(d);
        // The accessor's operand comes back through result, which this call overwrites; false asks
        // for the getter.
        p->LoadPtr2(*this, object, false);
        return result;
    }
    case nkIFunctionDef:
        // An interface member has no address of its own, just a slot in some object's table, so
        // without an object the answer is 0.
        if (object < 0)
            return Int(0);
        return TableEntry(*this, object, static_cast<IFunctionDef*>(d)->slot);
    case nkIFieldDef:
        if (object < 0)
            return Int(0);
        return TableEntry(*this, object, static_cast<IFieldDef*>(d)->slot);
    default: {
        // An undefined operand tells the caller that this kind of node cannot be called, as
        // distinct from 0 for a member without an address.
        MIR_op_t none{};
        none.mode = MIR_OP_UNDEF;
        return none;
    }
    }
}

// Tries the object's table first, then a native accessor, then the script accessor, and leaves the
// operand in g.result. A missing accessor gives 0.
void FieldDef::LoadPtr2(GenInfo& g, int object, bool set) {
    if ((isVirtual || isOverride) && slot >= 0 && object >= 0) {
        // Getter and setter occupy neighbouring slots: with slot 5 the getter is read at table
        // offset 40 and the setter at 48.
        g.result = TableEntry(g, object, slot + (set ? 1 : 0));
        return;
    }
    void* native = set ? nativeSetter : nativeGetter;
    if (native) {
        std::string name;
        if (owner) {
            name = TypeName(owner->name);
        } else {
            char buffer[32];
            // Without an owner the field's own address serves as the prefix, keeping equally named
            // fields apart.
            std::snprintf(buffer, sizeof buffer, "%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
            name = buffer;
        }
        // Different prefixes keep the getter and setter of one field from sharing a function name.
        name += set ? "::FSet_" : "::F_";
        name += TypeName(this->name);
        g.result = g.GetNamedFunc(name.c_str(), native);
        return;
    }
    FunctionDef* f = set ? setter : getter;
    g.result = f ? g.GetFuncNode(f) : g.Int(0);
}

// ---------------------------------------------------------------------------
// Natives

bool zb_object::Eq(void* a, void* b) { return a == b; }
// Both comparisons look at addresses alone: two objects with equal contents differ, while two
// nulls are equal.
bool zb_object::Neq(void* a, void* b) { return a != b; }

void zb_object::ToString(zb_string* out, void* object) {
    zb_string::Init(out);
    if (!object) {
        out->Set("{object:null}");
        return;
    }
    const char* type = "object";
    void** table = *static_cast<void***>(object);
    // The entry before the table leads to the class; if the table, the record or its class is
    // absent, the text falls back to "object".
    const auto* locator = table ? static_cast<const CompleteObjectLocator*>(table[-1]) : nullptr;
    if (locator && locator->classDef && locator->subObjectOffset <= 99)
        type = TypeName(locator->classDef->name);
    char buffer[160];
    // Just the low 32 bits of the address are printed, so 0x7ff612345678 shows as 12345678. A very
    // long type name is cut to fit the buffer, still terminated.
    std::snprintf(buffer, sizeof buffer, "{%s:%x}", type, static_cast<unsigned>(reinterpret_cast<uintptr_t>(object)));
    out->Set(buffer);
}

void zb_string::InitChar(void* s, const char* text) {
    Init(s);
    // A string view must not be built from a null pointer, so null text becomes the empty string.
    static_cast<zb_string*>(s)->Set(text ? std::string_view(text) : std::string_view());
}

namespace {

// Appends in place, the buffer growing by doubling (the text may lie inside
// the string itself: it is read from the bytes the string has after growing).
void Append(zb_string* z, const char* text, size_t n) {
    // Leaving early keeps a shared buffer shared and a known hash valid when nothing is added.
    if (n == 0)
        return;
    const size_t size = static_cast<size_t>(z->size);
    const bool inside = z->data && text >= z->data && text < z->data + size;
    // An offset survives the buffer being moved, a pointer would not. Appending the last two bytes
    // of "abcd" to itself keeps offset 2, then copies from there to offset 4, giving "abcdcd".
    const size_t at = inside ? static_cast<size_t>(text - z->data) : 0;
    // Bytes of this string alone with room to spare change in place.
    if (z->data && (zb_string::Head(z->data)->holders & kStringHolders) == 1 && size + n + 1 <= z->capacity)
        zb_string::Head(z->data)->holders &= ~kStringHashKnown;
    else if (!z->Writable(size + n + 1, true))
        jit_fail("out of memory for a script string");
    // Taken after the buffer is made writable, since that step may replace it.
    char* to = z->data + size;
    const char* from = inside ? z->data + at : text;
    // The text lies before the end it is appended at, or elsewhere: a short
    // one is copied byte by byte, without a call.
    if (n <= 16) {
        for (size_t k = 0; k < n; ++k)
            to[k] = from[k];
    } else {
        std::memmove(to, from, n);
    }
    z->size = size + n;
    z->data[z->size] = 0;
}

}  // namespace

void zb_string::AddAssignChar(void* s, const char* text) {
    if (text)
        Append(static_cast<zb_string*>(s), text, std::strlen(text));
}

// Both arguments may be the same string: the view is taken before growth, and Append finds the
// text again in the new buffer.
void zb_string::AddAssign(void* s, const void* other) {
    const std::string_view o = static_cast<const zb_string*>(other)->View();
    Append(static_cast<zb_string*>(s), o.data(), o.size());
}

void zb_string::AddAssignText(void* s, const char* text, int64_t n) {
    // The sign is tested before the cast, which would turn a negative length into a huge size.
    if (text && n > 0)
        Append(static_cast<zb_string*>(s), text, static_cast<size_t>(n));
}

void zb_string::AddAssignInt(void* s, int32_t value) {
    char text[16];
    // The longest value, -2147483648, takes 11 characters. No terminator is written, so the length
    // comes from the returned end.
    const char* end = std::to_chars(text, text + sizeof text, value).ptr;
    Append(static_cast<zb_string*>(s), text, static_cast<size_t>(end - text));
}

// Wide strings keep a 24-byte record of 32-bit units.
namespace {

// Takes a separate copy of the text, so the old buffer can be freed even when the text came from
// this string.
void WideSet(zb_wstring* w, const std::u32string& text) {
    // Empty text in a new record passes the size test, yet still needs a buffer for its
    // terminator.
    if (text.size() > w->capacity || !w->data) {
        const uint64_t capacity = text.size() + 1;
        auto* data = static_cast<char32_t*>(std::malloc(capacity * sizeof(char32_t)));
        if (!data)
            jit_fail("out of memory");
        std::free(w->data);
        w->data = data;
        // Capacity leaves out the terminator: five units allocate six and record five.
        w->capacity = capacity - 1;
    }
    if (!text.empty())
        std::memcpy(w->data, text.data(), text.size() * sizeof(char32_t));
    w->data[text.size()] = 0;
    w->size = text.size();
}

std::u32string WideOf(const zb_wstring* w) { return w->data ? std::u32string(w->data, w->size) : std::u32string(); }

std::u32string FromUtf8(const char* text) {
    wxString s;
    toUTF(&s, text ? text : "");
    std::u32string out;
    out.reserve(s.length());
    // Units are carried over one by one; where wchar_t has 16 bits, a character outside the basic
    // plane stays two units, which ToWx narrows back the same way.
    for (size_t i = 0; i < s.length(); ++i)
        out.push_back(static_cast<char32_t>(s[i]));
    return out;
}

}  // namespace

// All zeros is the valid empty string. Nothing is freed, so a string that owns a buffer must go
// through CleanUp first.
void zb_wstring::Init(void* s) { std::memset(s, 0, sizeof(zb_wstring)); }

void zb_wstring::InitChar(void* s, const char* text) {
    Init(s);
    WideSet(static_cast<zb_wstring*>(s), FromUtf8(text));
}

void zb_wstring::AddAssignChar(void* s, const char* text) {
    auto* w = static_cast<zb_wstring*>(s);
    // The joined text is complete before WideSet touches the buffer.
    WideSet(w, WideOf(w) + FromUtf8(text));
}

void zb_wstring::AddAssign(void* s, const void* other) {
    auto* w = static_cast<zb_wstring*>(s);
    WideSet(w, WideOf(w) + WideOf(static_cast<const zb_wstring*>(other)));
}

void zb_wstring::AddAssignString(void* s, const void* text) {
    auto* w = static_cast<zb_wstring*>(s);
    const std::string utf8(static_cast<const zb_string*>(text)->View());
    // The text is read up to its first zero byte, as FromUtf8 takes a plain character pointer.
    WideSet(w, WideOf(w) + FromUtf8(utf8.c_str()));
}

void zb_wstring::CleanUp(void* s) {
    auto* w = static_cast<zb_wstring*>(s);
    std::free(w->data);
    w->data = nullptr;
    // The record is left as a valid empty string, so a second CleanUp is harmless and the string
    // can be filled again.
    w->size = w->capacity = 0;
}

void zb_wstring::Assign(void* to, const void* from) {
    if (to == from)
        return;
    WideSet(static_cast<zb_wstring*>(to), WideOf(static_cast<const zb_wstring*>(from)));
}

void zb_wstring::Clone(void* to, const void* from) {
    // Raw memory must be zeroed first, or WideSet would trust a stray capacity and free a stray
    // pointer. The two arguments must differ, since this would wipe the source.
    Init(to);
    Assign(to, from);
}

wxString zb_wstring::ToWx() const {
    wxString out;
    for (uint64_t i = 0; i < size && data; ++i)
        out += static_cast<wchar_t>(data[i]);
    return out;
}

namespace {

// A box that fails the check ends in the null-check failure, whatever the reason; the unboxing
// natives below all pass through here before reading the value.
BoxClass* Checked(BoxClass* box, BoxSystem* system) {
    if (!UnboxCastCheck(box, system))
        jit_nullcheck_fail();
    return box;
}

}  // namespace

int32_t IUnboxCast(BoxClass* box, BoxSystem* system) {
    int32_t v = 0;
    BoxClass* b = Checked(box, system);
    // At most four bytes are copied; a smaller value fills the low bytes on a little-endian
    // machine, and the rest stay zero from the initial value.
    std::memcpy(&v, b->Value(), system->size >= 4 ? 4 : static_cast<size_t>(system->size));
    // A one-byte value is widened with its sign: 0xFF becomes -1 instead of 255.
    if (system->size == 1)
        v = static_cast<int8_t>(v);
    return v;
}

int64_t LUnboxCast(BoxClass* box, BoxSystem* system) {
    int64_t v = 0;
    // Eight bytes are copied whatever size the type gives, so the box must hold a value of that
    // width.
    std::memcpy(&v, Checked(box, system)->Value(), sizeof v);
    return v;
}

float FUnboxCast(BoxClass* box, BoxSystem* system) {
    float v = 0;
    std::memcpy(&v, Checked(box, system)->Value(), sizeof v);
    return v;
}

double DUnboxCast(BoxClass* box, BoxSystem* system) {
    double v = 0;
    std::memcpy(&v, Checked(box, system)->Value(), sizeof v);
    return v;
}

// The result has two meanings: dest itself when the type has an assign routine that fills it,
// otherwise the pointer stored in the box, with dest left untouched.
void* PUnboxCast(void* dest, BoxClass* box, BoxSystem* system) {
    BoxClass* b = Checked(box, system);
    if (system->assign) {
        system->assign(dest, b->Value());
        return dest;
    }
    void* v = nullptr;
    // The pointer is copied as plain bits, so no reference count changes here.
    std::memcpy(&v, b->Value(), sizeof v);
    return v;
}
