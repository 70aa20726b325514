// Function bodies and the generated special members (constructors with
// their construct wrappers, destructors, static constructors and clean-ups,
// struct copies), object construction, and the batch's compile step.

#include <algorithm>
#include <cstring>

#include "base/wxlog.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/gen/ZorbelGenHelpers.h"
#include "zorbel/gen/ZorbelGenTailCalls.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"

namespace {

// MIR_OP_UNDEF is the mark for "no value". Callers put it into g.result before a node's Gen2 and
// test it afterwards, so a node that emitted nothing is told apart from an operand left by earlier
// code. Results of GetDeallocator are tested the same way.
bool IsUndef(const MIR_op_t& op) { return op.mode == MIR_OP_UNDEF; }

// True when generated code has no base constructor or destructor to call: no base at all, the root
// object, or the native enumerable and enumerator, plain or as template instances. GenConstructor
// and GenDestructor dereference c->base only after this has answered false, so a null base has to
// count as true.
bool NativeRootedBase(const ClassDef* b) {
    auto named = [](const ClassDef* c, short n) { return c && c->name == n; };
    return !b || b->name == pnObject || named(b, pnEnumerable) || named(b, pnEnumerator) ||
           named(b->templateOrigin, pnEnumerable) || named(b->templateOrigin, pnEnumerator);
}

// The largest array generated code allocates: header and elements within 1 GiB.
constexpr int64_t kZbArrayBytesMax = int64_t(1) << 30;

void* AllocateObject(uint64_t size);

// Arrays, class objects and the construct wrappers take their memory through this one named entry,
// so AllocateObject's failure handling covers all three.
MIR_op_t OperatorNew(GenInfo& g) { return g.GetNamedFunc("operator new", reinterpret_cast<void*>(&AllocateObject)); }

// Generated code stores through the returned pointer without testing it, so a failed allocation
// has to be stopped here by jit_fail.
void* AllocateObject(uint64_t size) {
    void* p = zbAllocObject(static_cast<size_t>(size));
    if (!p)
        jit_fail("out of memory");
    return p;
}

void RangeFail() { jit_rangecheck_fail(); }

// Generates a value node; when it produced nothing (node code it does not
// have), the type's default value stands in.
void GenValue(GenInfo& g, INode* node, const bpType* type, int dest) {
    // Clearing the result first matters: an operand left by the previous node would otherwise pass
    // for this node's value and the default below would not be built.
    g.result = MIR_op_t{};
    g.result.mode = MIR_OP_UNDEF;
    g.owned = false;
    if (node) {
        g.SetLine(node);
        node->Gen2(g, const_cast<bpType*>(type), nullptr, nullptr, dest);
    }
    if (IsUndef(g.result))
        g.Construct2(type, dest);
}

// Emits the bare return instruction only. Bodies that run to their end call g.Return() first; the
// construct wrapper, which has no body, uses Ret alone.
void Ret(GenInfo& g) { g.Append(MIR_new_insn_arr(g.ctx, MIR_RET, 0, nullptr)); }
void Ret(GenInfo& g, MIR_op_t v) { g.Emit(MIR_RET, v); }

}  // namespace

// AllocateObject has internal linkage; this hands its address to code outside this unit.
void* ZbAllocateNative() { return reinterpret_cast<void*>(&AllocateObject); }

// ---------------------------------------------------------------------------
// Object construction

void ClassDef::Construct2(GenInfo& g, const std::vector<INode*>& args, std::vector<std::pair<short, INode*>>& named,
                          int dest, bool baseCall, bpType* wanted) {
    // An array is one block: its table address at offset 0, the value 1 at offset 8 (as
    // GenConstructor stores for other objects), the element count at 16 and the elements from 24
    // on. No constructor is called; everything is emitted inline.
    if (isArray) {
        const bpType arrayType = SelfType(this);
        bpType t(bpArray);
        t.classDef = this;
        t.name = arrayType.name;
        const MIR_op_t result = g.FunctionRetReg(t, dest, nullptr, false, false, false);
        // Only the first argument is used, as the element count; without one the array has length
        // 0 and consists of its header alone.
        g.result = MIR_op_t{};
        g.result.mode = MIR_OP_UNDEF;
        if (!args.empty() && args[0])
            args[0]->Gen2(g, nullptr, nullptr, nullptr, -1);
        MIR_op_t count = g.result;
        if (IsUndef(count))
            count = g.Int(0);
        // The count feeds both checks, the size, the loop bound and the header, so it is moved
        // into a register of its own.
        const int countReg = g.GetTmpReg(MIR_T_I64, "count", false);
        g.Emit(MIR_MOV, g.Reg(countReg), count);
        const int64_t elem = elementSize > 0 ? elementSize : 8;
        // A count below 0, or one whose block passes 1 GiB, stops the script
        // before anything is allocated.
        MIR_insn_t bad = MIR_new_label(g.ctx), good = MIR_new_label(g.ctx);
        g.Emit(MIR_BLT, MIR_new_label_op(g.ctx, bad), g.Reg(countReg), g.Int(0));
        // Dividing the limit, instead of multiplying the count first, keeps the later MUL from
        // overflowing. With 4-byte elements the largest count is (1073741824 - 24) / 4 =
        // 268435450, whose block is exactly 1 GiB; one more element branches to the failure call.
        g.Emit(MIR_BLE, MIR_new_label_op(g.ctx, good), g.Reg(countReg), g.Int((kZbArrayBytesMax - 24) / elem));
        g.Append(bad);
        {
            MIR_op_t ops[2] = {g.GetProto(MIR_T_UNDEF, 0, nullptr, false),
                               g.GetNamedFunc("rangecheck_fail", reinterpret_cast<void*>(&RangeFail))};
            ++g.coldCalls;
            // No jump follows this call: the next instruction is the "good" label, so the check
            // relies on RangeFail not returning.
            g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 2, ops));
            --g.coldCalls;
        }
        g.Append(good);
        const int size = g.GetTmpReg(MIR_T_I64, "size", false);
        g.Emit(MIR_MUL, g.Reg(size), g.Reg(countReg), g.Int(elem));
        g.Emit(MIR_ADD, g.Reg(size), g.Reg(size), g.Int(24));
        {
            const MIR_type_t l = MIR_T_I64;
            MIR_op_t ops[4] = {g.GetProto(MIR_T_P, 1, &l, false), OperatorNew(g), result, g.Reg(size)};
            g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 4, ops));
        }
        // Elements held by value are constructed one by one at their own address, since zero bytes
        // need not be a valid value for them. With 16-byte elements and a count of 3 the addresses
        // are 24, 40 and 56 past the start. The test stands at the top of the loop, so a count of
        // 0 constructs nothing.
        if (elementType.IsStackType() && !elementType.isRef) {
            const int index = g.GetTmpReg(MIR_T_I64, "index", false);
            const int adr = g.GetTmpReg(MIR_T_I64, "adr", false);
            MIR_insn_t loop = MIR_new_label(g.ctx), end = MIR_new_label(g.ctx);
            g.Emit(MIR_ADD, g.Reg(adr), result, g.Int(24));
            g.Emit(MIR_MOV, g.Reg(index), g.Int(0));
            g.Append(loop);
            g.Emit(MIR_BGE, MIR_new_label_op(g.ctx, end), g.Reg(index), g.Reg(countReg));
            g.Construct2(&elementType, adr);
            g.Emit(MIR_ADD, g.Reg(index), g.Reg(index), g.Int(1));
            g.Emit(MIR_ADD, g.Reg(adr), g.Reg(adr), g.Int(elem));
            g.Emit(MIR_JMP, MIR_new_label_op(g.ctx, loop));
            g.Append(end);
        } else {
            // Other elements (numbers, pointers, references) start as zero bytes. The fill covers
            // the whole block, header included, so the three header stores have to come after it.
            const MIR_type_t pil[3] = {MIR_T_P, MIR_T_I32, MIR_T_I64};
            MIR_op_t ops[5] = {g.GetProto(MIR_T_UNDEF, 3, pil, false),
                               g.GetNamedFunc("memset", reinterpret_cast<void*>(&std::memset)), result, g.Int(0),
                               g.Reg(size)};
            g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 5, ops));
        }
        const int base = static_cast<int>(result.u.reg);
        // The table's address is written into the code as a constant, so the table must stay where
        // it is for as long as the code can run.
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 0, base),
               g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(vtables.empty() ? nullptr : vtables[0]))));
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 8, base), g.Int(1));
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 16, base), g.Reg(countReg));
        g.result = result;
        g.owned = true;
        return;
    }

    // A wanted function pointer has no object behind it; its default is the null address.
    if (wanted && (wanted->kind == bpFuncPtr || wanted->kind == bpMemFuncPtr)) {
        g.result = g.Int(0);
        g.owned = true;
        return;
    }
    FunctionDef* ctor = nullptr;
    if (constructors) {
        // The lookup gets a copy of the list, so whatever it does there, args keeps the nodes that
        // are generated further down.
        std::vector<INode*> list = args;
        ctor = constructors->FindWithoutClass(&list);
        if (!ctor && args.empty() && !constructors->overloads.empty())
            ctor = constructors->overloads.front();
    }
    if (!ctor) {
        // The analysis checked the call; a class without one is a fault of the batch.
        if (g.batch)
            g.batch->failed = true;
        wxLog::log(wxLOG_Error, L"code generation: %s has no constructor for (%s)", TypeName(name), TypesOf(args));
        // A zero operand lets the caller go on emitting; the batch is already marked as failed.
        g.result = g.Int(0);
        g.owned = false;
        return;
    }
    // The last entry of templateArgs is the return type and those before it are the parameters. A
    // constructor that returns its object therefore names the object's type last, while one
    // returning nil names it through its receiver, the first entry.
    const bpType& fnType = ctor->functionType;
    bpType objType = fnType.templateArgs.empty() ? SelfType(this) : fnType.templateArgs.back();
    if (objType.kind == bpNil && !fnType.templateArgs.empty()) {
        // A struct constructor's receiver is the value's address: the value is made.
        objType = fnType.templateArgs.front();
        objType.isRef = false;
    }
    MIR_op_t result = g.FunctionRetReg(objType, dest, nullptr, false, false, false);
    // A base or delegated constructor works on the object already under construction. Its result
    // register must not stay among the releases, or leaving the scope would release an object that
    // is still being built.
    if (baseCall && result.mode == MIR_OP_REG)
        for (size_t i = 0; i < g.releases.size(); ++i)
            if (g.releases[i].op.mode == MIR_OP_REG && g.releases[i].op.u.reg == result.u.reg) {
                g.releases.erase(g.releases.begin() + static_cast<long>(i));
                break;
            }
    // A small nativeEntry is no address but a code for a single instruction, emitted in place of a
    // call. Up to 1000 it is the MIR instruction code itself, 1001 gives EXT32, and higher ones,
    // such as 1002, give a plain MOV. Zero means there is no native entry and goes on to the
    // ordinary call.
    const uintptr_t native = reinterpret_cast<uintptr_t>(ctor->nativeEntry);
    if (native >= 1 && native < kZbIntrinsicLimit) {
        g.result = MIR_op_t{};
        g.result.mode = MIR_OP_UNDEF;
        if (!args.empty() && args[0])
            args[0]->Gen2(g, nullptr, nullptr, nullptr, -1);
        if (!IsUndef(g.result)) {
            // Own codes from 1001 convert between int and long: a sign-extending
            // move keeps an int register's upper half its sign.
            const MIR_insn_code_t code = native == 1001  ? MIR_EXT32
                                         : native > 1000 ? MIR_MOV
                                                         : static_cast<MIR_insn_code_t>(native);
            g.Emit(code, result, g.result);
        }
        g.result = result;
        g.owned = true;
        return;
    }
    zbgen::ScratchList<MIR_op_t> opsListed;
    std::vector<MIR_op_t>& ops = opsListed.list;
    ops.reserve(4 + args.size());
    // Slot 0 is the prototype's place, as in the direct calls of this file, and is left undefined
    // for g.Call. For a class with two arguments the list becomes: undefined, callee, result,
    // object, a, b. The result register stands there twice, once to receive the returned object
    // and once as the receiver.
    ops.resize(1);
    ops[0].mode = MIR_OP_UNDEF;
    ops.push_back(g.GetFuncNode(ctor));
    // A built-in struct whose constructor returns nothing has no result operand. Its address is
    // pushed once, as the first argument, in the branch further down.
    const bool nativeStructInPlace =
        isStruct && isBuiltIn && (fnType.templateArgs.empty() || fnType.templateArgs.back().kind == bpNil);
    if (!nativeStructInPlace && !IsUndef(result))
        ops.push_back(result);
    if ((!objType.IsStackType() && !isBuiltIn) || ctor->allocateFirst) {
        // The caller's own receiver is passed on: its block was already allocated with the size of
        // the class being created, and base and derived parts share it.
        if (baseCall && !g.argRegs.empty()) {
            ops.push_back(g.Reg(g.argRegs[0]));
        } else {
            // Until its constructor has run, the new object is not one a failure
            // could release: it is left, unfinished.
            if (result.mode == MIR_OP_REG)
                g.untracked.push_back(static_cast<int>(result.u.reg));
            const MIR_type_t l = MIR_T_I64;
            MIR_op_t call[4] = {g.GetProto(MIR_T_P, 1, &l, false), OperatorNew(g), result, g.Int(GetSize(true))};
            g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 4, call));
            ops.push_back(result);
        }
    } else if (nativeStructInPlace && !IsUndef(result)) {
        ops.push_back(result);
    }
    // Arguments are wanted as the parameter's own type. A method's type
    // lists the receiver first, so argument n is its parameter n + 1; a
    // static constructor's (the built-in value types') lists none.
    const size_t firstParam = fnType.kind == bpMemFuncPtr ? 1 : 0;
    for (size_t n = 0; n < args.size(); ++n) {
        // The bound keeps the return type from being taken for a parameter. With a method type of
        // (receiver, int, string, result), argument 0 wants entry 1 and argument 1 wants entry 2;
        // for argument 2 the test is 4 < 4, so no type is wanted.
        const bpType* want =
            n + firstParam + 1 < fnType.templateArgs.size() ? &fnType.templateArgs[n + firstParam] : nullptr;
        g.result = MIR_op_t{};
        g.result.mode = MIR_OP_UNDEF;
        if (args[n])
            args[n]->Gen2(g, const_cast<bpType*>(want), nullptr, nullptr, -1);
        if (IsUndef(g.result))
            g.Construct2(want, -1);
        ops.push_back(IsUndef(g.result) ? g.Int(0) : g.result);
    }
    g.Call(fnType, ops);
    // The constructor has returned, so the object is complete and leaves the untracked list before
    // the named initialisers run. For base calls and in-place values nothing was added and the
    // search finds nothing.
    if (result.mode == MIR_OP_REG) {
        auto at = std::find(g.untracked.begin(), g.untracked.end(), static_cast<int>(result.u.reg));
        if (at != g.untracked.end())
            g.untracked.erase(at);
    }
    for (auto& [memberName, assign] : named) {
        (void)memberName;
        if (!assign)
            continue;
        // Named initialisers store into the new object: the node standing for it
        // names the result's register.
        if (assign->kind == nkAssignNode && result.mode == MIR_OP_REG) {
            // The form handled is "object.member = value": an index node whose base is a local.
            // The local's slot is rewritten on each generation, because the result's register
            // belongs to the function now being generated.
            INode* target = static_cast<AssignNode*>(assign)->target;
            INode* object = target && target->kind == nkIndexNode ? static_cast<IndexNode*>(target)->base : nullptr;
            if (object && object->kind == nkLocalNode)
                static_cast<LocalNode*>(object)->slot = static_cast<int>(result.u.reg);
        }
        g.TmpScopeIn();
        assign->Gen2(g, nullptr, nullptr, nullptr, -1);
        g.TmpScopeOut();
    }
    g.result = result;
    g.owned = true;
    // An interface reference points at that interface's table inside the object, not at its start.
    // The shift changes the result register itself, so it has to follow the named initialisers,
    // which address members from the start of the object.
    if (wanted && wanted->kind == bpObject && wanted->classDef && wanted->classDef->isInterface &&
        result.mode == MIR_OP_REG) {
        const int offset = InterfaceOffset(wanted->classDef);
        if (offset > 0)
            g.Emit(MIR_ADD, result, result, g.Int(offset));
    }
}

// ---------------------------------------------------------------------------
// Bodies

namespace {

// Builds the constructor that works on an already allocated receiver. The order is: explicit
// "this" or base calls, the implicit base call, table addresses, fields in declaration order with
// their initialisers, leftover initialisers, then the body. Allocation is left to Construct2 or to
// the wrapper made in GenerateFunction.
void GenConstructor(FunctionDef* f, GenInfo& g) {
    ClassDef* c = f->owner;
    const int self = g.argRegs.empty() ? 0 : g.argRegs[0];
    bool delegates = false, explicitCall = false;
    std::vector<std::pair<short, INode*>> none;
    for (Initialiser& init : f->initialisers) {
        // A call to another constructor of the same class sets up base, tables and fields there,
        // so "delegates" switches those steps off here. Running them again would overwrite fields
        // without releasing what they hold.
        if (init.name == pnThis) {
            g.TmpScopeIn();
            c->Construct2(g, init.args, none, -1, true, nullptr);
            g.TmpScopeOut();
            delegates = explicitCall = true;
        } else if (c->base && init.name == c->base->name) {
            g.TmpScopeIn();
            c->base->Construct2(g, init.args, none, -1, true, nullptr);
            g.TmpScopeOut();
            explicitCall = true;
        }
    }
    if (!explicitCall && !c->isStruct && !NativeRootedBase(c->base)) {
        std::vector<INode*> noArgs;
        g.TmpScopeIn();
        c->base->Construct2(g, noArgs, none, -1, true, nullptr);
        g.TmpScopeOut();
    }
    // The base constructor has stored its own tables in the same object, so these stores must
    // follow it for the derived class's tables to remain. The first table goes to offset 0 and
    // table i to interfaceOffsets[i - 1]: with offsets {40, 48}, table 1 lands at 40 and table 2
    // at 48.
    if (!delegates && !c->isStruct && self) {
        auto address = [&](size_t i) {
            return g.Int(
                static_cast<int64_t>(reinterpret_cast<uintptr_t>(i < c->vtables.size() ? c->vtables[i] : nullptr)));
        };
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 0, self), address(0));
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 8, self), g.Int(1));
        for (size_t i = 1; i < c->vtables.size() && i - 1 < c->interfaceOffsets.size(); ++i)
            g.Emit(MIR_MOV, g.Mem(MIR_T_I64, c->interfaceOffsets[i - 1], self), address(i));
    }
    // Names of fields whose initialiser has already been emitted right after their default value;
    // the second loop over the initialisers skips them so that none runs twice.
    std::vector<short> handled;
    if (!delegates) {
        for (VariableDef* v : c->fields) {
            if (v->isStatic || !v->type)
                continue;
            const bpType& t = *v->type;
            g.TmpScopeIn();
            g.SetLine(v);
            int addr = -1;
            // Values kept inside the object are built directly at their field's address. Others
            // arrive in g.result and are stored afterwards, since they have no address to build
            // into.
            if (t.IsStackType()) {
                addr = g.NewFuncReg(MIR_T_I64, "assign");
                g.Emit(MIR_ADD, g.Reg(addr), g.Reg(self), g.Int(v->offset));
            }
            GenValue(g, v->initialiser, &t, addr);
            if (!t.IsStackType())
                g.MemStore(t.kind, self, v->offset, g.result);
            // The field holds a count of its own. referenceMode 2 takes the other kind of count,
            // which GenDestructor gives back through StructWeakDeref; the two choices must stay in
            // step.
            if (t.IsRefCountType())
                g.IncRef(g.result, v->referenceMode == 2);
            // The initialiser is generated as a whole expression whose result is not used here, so
            // it runs over a field that already holds its default value.
            for (Initialiser& init : f->initialisers)
                if (init.name == v->name && !init.args.empty() && init.args[0]) {
                    g.SetLine(init.args[0]);
                    init.args[0]->Gen2(g, nullptr, nullptr, nullptr, -1);
                    handled.push_back(v->name);
                }
            g.TmpScopeOut();
        }
    }
    // What remains names no field handled above. After a delegating call the field loop was
    // skipped, so any other initialisers of that constructor are emitted here.
    for (Initialiser& init : f->initialisers) {
        if (init.name == pnThis || (c->base && init.name == c->base->name))
            continue;
        if (std::find(handled.begin(), handled.end(), init.name) != handled.end())
            continue;
        if (init.args.empty() || !init.args[0])
            continue;
        g.TmpScopeIn();
        init.args[0]->Gen2(g, nullptr, nullptr, nullptr, -1);
        g.TmpScopeOut();
    }
    if (f->body) {
        g.SetLine(f->body);
        f->body->Gen2(g, nullptr, nullptr, nullptr, -1);
    }
    g.Return();
    // A class constructor returns its receiver, which fills the result operand Construct2 and the
    // wrapper pass; a struct constructor works through the address it was given and returns
    // nothing.
    if (c->isStruct)
        Ret(g);
    else
        Ret(g, g.Reg(self));
}

// The body comes first, while the fields still hold their values; then the fields are released in
// declaration order, and the base destructor runs last, opposite to the constructor, which begins
// with the base. The object's memory is not freed here.
void GenDestructor(FunctionDef* f, GenInfo& g) {
    ClassDef* c = f->owner;
    const int self = g.argRegs.empty() ? 0 : g.argRegs[0];
    if (f->body)
        f->body->Gen2(g, nullptr, nullptr, nullptr, -1);
    for (VariableDef* v : c->fields) {
        if (v->isStatic || !v->type)
            continue;
        const bpType& t = *v->type;
        if (t.IsStackType()) {
            // An undefined deallocator means that the field's type has nothing to release.
            const MIR_op_t release = g.GetDeallocator(t, false, false);
            if (IsUndef(release))
                continue;
            const int r = g.GetTmpReg(MIR_T_I64, "tmp", false);
            g.Emit(MIR_ADD, g.Reg(r), g.Reg(self), g.Int(v->offset));
            g.CallProtoP(release, g.Reg(r));
        } else if (t.IsRefCountType()) {
            const int r = g.GetTmpReg(MIR_T_I64, "tmp", false);
            g.MemLoad(t.kind, self, v->offset, g.Reg(r));
            // The release has to match the count taken when the field was set: function values
            // have their own deallocator, referenceMode 2 gives back a weak count and other
            // references a strong one.
            const MIR_op_t release = t.kind == bpFunc ? g.GetDeallocator(t, true, false)
                                     : v->referenceMode == 2
                                         ? g.GetNamedFunc("StructWeakDeref", reinterpret_cast<void*>(&StructWeakDeref))
                                         : g.GetNamedFunc("StructDeref", reinterpret_cast<void*>(&StructDeref));
            // An empty field needs no call.
            MIR_insn_t skip = MIR_new_label(g.ctx);
            g.Emit(MIR_BF, MIR_new_label_op(g.ctx, skip), g.Reg(r));
            g.CallProtoP(release, g.Reg(r));
            g.Append(skip);
        }
    }
    if (!c->isStruct && !NativeRootedBase(c->base) && c->base->destructor) {
        const MIR_type_t pl[2] = {MIR_T_P, MIR_T_I64};
        MIR_op_t ops[4] = {g.GetProto(MIR_T_UNDEF, 2, pl, false), g.GetFuncNode(c->base->destructor), g.Reg(self),
                           g.Int(0)};
        g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 4, ops));
    }
    g.Return();
    Ret(g);
}

void GenStaticInit(FunctionDef* f, GenInfo& g) {
    ClassDef* c = f->owner;
    const std::string blockName = std::string(TypeName(c->name)) + "::__s";
    // The block is created before any field's address is taken. It has at least 8 bytes, even for
    // a class without static fields, and MIR starts it zeroed, so a static read before its own
    // initialiser has run shows zero bytes.
    c->staticBlock = MIR_new_bss(g.ctx, blockName.c_str(), static_cast<size_t>(std::max(c->staticSize, 8)));
    for (VariableDef* v : c->fields) {
        if (!v->isStatic || !v->type)
            continue;
        const bpType& t = *v->type;
        g.TmpScopeIn();
        const MIR_op_t addr = g.StaticAddress(v);
        const int addrReg = static_cast<int>(addr.u.reg);
        GenValue(g, v->initialiser, &t, t.IsStackType() ? addrReg : -1);
        if (!t.IsStackType()) {
            g.MemStore(t.kind, addrReg, 0, g.result);
            // Static references take a strong count whatever their referenceMode, which pairs with
            // the StructDeref in GenStaticCleanUp.
            if (t.IsRefCountType())
                g.IncRef(g.result, false);
        }
        g.TmpScopeOut();
    }
    if (f->body)
        f->body->Gen2(g, nullptr, nullptr, nullptr, -1);
    g.Return();
    Ret(g);
}

// Goes through the statics in the order GenStaticInit filled them and releases what they hold. The
// slots are not cleared, so script code must not read them once this has run.
void GenStaticCleanUp(FunctionDef* f, GenInfo& g) {
    ClassDef* c = f->owner;
    for (VariableDef* v : c->fields) {
        if (!v->isStatic || !v->type)
            continue;
        const bpType& t = *v->type;
        if (t.IsStackType()) {
            const MIR_op_t release = g.GetDeallocator(t, false, v->referenceMode == 2);
            if (!IsUndef(release))
                g.CallProtoP(release, g.StaticAddress(v));
        } else if (t.IsRefCountType()) {
            const MIR_op_t addr = g.StaticAddress(v);
            const int r = g.GetTmpReg(MIR_T_I64, "tmp", false);
            g.MemLoad(t.kind, static_cast<int>(addr.u.reg), 0, g.Reg(r));
            g.CallProtoP(t.kind == bpFunc ? g.GetDeallocator(t, true, false)
                                          : g.GetNamedFunc("StructDeref", reinterpret_cast<void*>(&StructDeref)),
                         g.Reg(r));
        }
    }
    g.Return();
    Ret(g);
}

// Copies field by field from the second argument to the first. The target counts as raw storage:
// nothing it held before is released, so a live struct has to be cleaned up before it is copied
// over.
void GenStructCopy(FunctionDef* f, GenInfo& g) {
    ClassDef* c = f->owner;
    if (g.argRegs.size() < 2) {
        Ret(g);
        return;
    }
    const int target = g.argRegs[0], source = g.argRegs[1];
    for (VariableDef* v : c->fields) {
        if (v->isStatic || !v->type)
            continue;
        const bpType& t = *v->type;
        g.TmpScopeIn();
        if (t.IsStackType()) {
            const int ta = g.GetTmpReg(MIR_T_I64, "target", false), sa = g.GetTmpReg(MIR_T_I64, "source", false);
            g.Emit(MIR_ADD, g.Reg(ta), g.Reg(target), g.Int(v->offset));
            g.Emit(MIR_ADD, g.Reg(sa), g.Reg(source), g.Int(v->offset));
            if (t.kind == bpString) {
                // A string copies through its own clone: the target storage is raw.
                const MIR_type_t pp[2] = {MIR_T_P, MIR_T_P};
                MIR_op_t ops[4] = {g.GetProto(MIR_T_UNDEF, 2, pp, true),
                                   g.GetNamedFunc("string::Clone", reinterpret_cast<void*>(&zb_string::Share)),
                                   g.Reg(ta), g.Reg(sa)};
                g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 4, ops));
            } else {
                g.Copy(g.Reg(ta), g.Reg(sa), t);
            }
        } else {
            // One register carries the value from source to target. Both structs then refer to the
            // same object, so a reference takes one more count, of the kind its field uses.
            const MIR_op_t value = g.FunctionRetReg(t, -1, "t", true, false, false);
            g.MemLoad(t.kind, source, v->offset, value);
            g.MemStore(t.kind, target, v->offset, value);
            if (t.IsRefCountType())
                g.IncRef(value, v->referenceMode == 2);
        }
        g.TmpScopeOut();
    }
    g.Return();
    Ret(g);
}

// The body of a template instance's member that does not compile for the
// instance's arguments: reached only through a table or a generic caller
// (a direct call is a compile error), it fails the script.
void UncompiledMember() { jit_fail("this member does not compile for its type arguments"); }

void GenUncompiled(GenInfo& g) {
    MIR_op_t ops[2] = {g.GetProto(MIR_T_UNDEF, 0, nullptr, false),
                       g.GetNamedFunc("uncompiled_member", reinterpret_cast<void*>(&UncompiledMember))};
    g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 2, ops));
    // MIR still requires a return that matches the function's signature, although the call above
    // does not come back. Nil and by-value results have no return operand; floats and doubles need
    // a zero of their own type, the rest an integer zero.
    const bpType& r = g.returnType;
    if (r.kind == bpNil || (r.IsStackType() && !r.isRef))
        Ret(g);
    else if (!r.isRef && r.kind == bpFloat)
        Ret(g, MIR_new_float_op(g.ctx, 0.0f));
    else if (!r.isRef && r.kind == bpDouble)
        Ret(g, MIR_new_double_op(g.ctx, 0.0));
    else
        Ret(g, g.Int(0));
}

// A capture held in a register: a plain value, or a strong reference that
// the closure's field keeps alive (read once on entry, as passing it did).
bool CapturedInRegister(const bpType& t, const IndexNode* field) {
    // Answering false costs only speed: the closure's "Call" is then generated as written, with
    // its second call.
    if (t.isRef)
        return false;
    if (t.IsRefCountType())
        return field->member && field->member->kind == nkVariableDef &&
               static_cast<const VariableDef*>(field->member)->referenceMode == 0;
    if (!t.templateArgs.empty())
        return false;
    switch (t.kind) {
    case bpBool:
    case bpInt:
    case bpChar:
    case bpEnum:
    case bpLong:
    case bpFloat:
    case bpDouble: return true;
    default: return false;
    }
}

// The "Call" of a closure's scope class is one statement, the lambda's plain
// function called with the parameters and the captured fields. Where those
// fields fit a register, the lambda's body is generated here instead: the
// fields (written only by the constructor) are read into registers that
// stand for the captures, and a call of the closure is one call, not two.
bool ClosureBodyInPlace(GenInfo& g, FunctionDef* f) {
    static const short callName = TypeLookup("Call");
    if (f->name != callName || !f->owner || f->isStatic || !f->body || f->body->statements.size() != 1)
        return false;
    // The tests below come before any instruction is emitted and before g is changed, because
    // after a false answer the caller generates the ordinary body into the same g.
    INode* s = f->body->statements[0];
    INode* v = s && s->kind == nkReturnNode ? static_cast<ReturnNode*>(s)->value : nullptr;
    auto* call = v && v->kind == nkFunctionCallNode ? static_cast<FunctionCallNode*>(v) : nullptr;
    auto* gen = call && call->callee && call->callee->kind == nkFunctionNode ? static_cast<FunctionNode*>(call->callee)
                                                                             : nullptr;
    if (!gen || !gen->plainFunction || !gen->body || !gen->captures.empty() || !g.hasThis ||
        call->args.size() != gen->params.size() || g.argRegs.size() != f->params.size() || f->params.empty())
        return false;
    // The receiver is the first of f's parameters and is not passed on. For Call(this, x, y) with
    // one captured field, passed is 2 and the lambda has 3 parameters: x, y and the capture. Its
    // type then lists 4 entries, the last being the result.
    const size_t passed = f->params.size() - 1;
    if (passed > gen->params.size() || gen->type.templateArgs.size() != gen->params.size() + 1)
        return false;
    const bpType& ret = gen->type.templateArgs.back();
    const bpType& own = g.returnType;
    // The lambda's return statements will be emitted as returns of this function, so both result
    // types have to agree; template types and by-value results are turned down.
    if (ret.kind != own.kind || ret.isRef != own.isRef || ret.name != own.name || !ret.templateArgs.empty() ||
        !own.templateArgs.empty() || ret.IsStackType() || gen->returnType.kind != f->returnType.kind)
        return false;
    for (size_t i = 0; i < call->args.size(); ++i) {
        INode* a = call->args[i];
        const bpType& t = gen->params[i]->type;
        if (i < passed) {
            // Arguments must be handed on unchanged and in order, since their registers are taken
            // over by position. Index 0 is the receiver, so lambda parameter i has to be argument
            // i + 1.
            if (a->kind != nkVarNode || static_cast<VarNode*>(a)->argumentIndex != static_cast<int>(i + 1) ||
                (t.IsStackType() && !t.isRef) || gen->type.templateArgs[i].kind != t.kind)
                return false;
        } else {
            auto* field = a->kind == nkIndexNode ? static_cast<IndexNode*>(a) : nullptr;
            if (!field || !field->memberAccess || !field->base || field->base->kind != nkVarNode ||
                static_cast<VarNode*>(field->base)->name != pnThis || !CapturedInRegister(t, field))
                return false;
        }
    }
    // Collects registers in the order of the lambda's parameters: the arguments without the
    // receiver, then the captures. The captured fields are read through "this", so they have to be
    // loaded before argRegs is replaced.
    std::vector<int> regs(g.argRegs.begin() + 1, g.argRegs.end());
    for (size_t i = passed; i < call->args.size(); ++i) {
        bpType t = gen->params[i]->type;
        call->args[i]->Gen2(g, &t, nullptr, nullptr, -1);
        const int r = g.NewFuncReg(ZbRegType(t), "capture");
        g.Emit(zbgen::MovCode(t), g.Reg(r), g.result);
        regs.push_back(r);
    }
    // From here on argument numbers mean the lambda's parameters, number 0 being its first, and
    // there is no receiver any more.
    g.argRegs = regs;
    g.hasThis = false;
    g.SetLine(gen->body);
    gen->body->Gen2(g, nullptr, nullptr, nullptr, -1);
    return true;
}

}  // namespace

void* ZorbelGen2::GenerateFunction(FunctionDef* f) {
    // Templates themselves and functions with a native entry get no code. A function already
    // generated, or still being generated, returns its existing item.
    if (!f || !f->templateParams.empty() || f->nativeEntry || f->generatedCode)
        return f ? f->generatedCode : nullptr;
    GenInfoLease lease;
    GenInfo& g = *lease;
    InitFunc(f, f->functionType, g, false);
    if (!g.func) {
        failed = true;
        return nullptr;
    }
    // Set before the body is generated, so that a request for the same function from within its
    // own body ends at the test above instead of starting over.
    f->generatedCode = g.func;
    if (!f->deferredErrors.empty()) {
        GenUncompiled(g);
    } else
        switch (f->functionKind) {
        case fkConstructor: GenConstructor(f, g); break;
        case fkDestructor: GenDestructor(f, g); break;
        case fkStaticInit: GenStaticInit(f, g); break;
        case fkStaticCleanUp: GenStaticCleanUp(f, g); break;
        case fkStructClone: GenStructCopy(f, g); break;
        default:
            if (f->body) {
                g.SetLine(f->body);
                // Each of the two special forms returns true once it has emitted the body; the
                // plain way is taken only when both decline.
                if (!ZbSelfLoopBody(g, f) && !ClosureBodyInPlace(g, f))
                    f->body->Gen2(g, nullptr, nullptr, nullptr, -1);
            }
            // A nil function may run off its end without a return statement, so one is added.
            // Where a value is returned, the body's own return nodes have to supply it.
            if (f->returnType.kind == bpNil) {
                g.Return();
                Ret(g);
            }
            break;
        }
    // The frame is completed while instructions can still be added. The function must be finished
    // before the wrapper below begins, as MIR allows one open function per context.
    g.FinishFrame();
    MIR_finish_func(g.ctx);
    // A class constructor gets a second function that takes just the constructor's arguments,
    // allocates the object, calls the constructor on it and returns it. It needs its own GenInfo
    // because the first lease is still held. The returned item stays the constructor itself.
    if (f->functionKind == fkConstructor && f->owner && !f->owner->isStruct) {
        GenInfoLease wrapperLease;
        GenInfo& w = *wrapperLease;
        InitFunc(f, f->functionType, w, true);
        if (!w.func) {
            failed = true;
            return f->generatedCode;
        }
        const MIR_op_t self = w.AddFuncReg("this");
        const MIR_type_t l = MIR_T_I64;
        MIR_op_t alloc[4] = {w.GetProto(MIR_T_P, 1, &l, false), OperatorNew(w), self, w.Int(f->owner->GetSize(true))};
        w.Append(MIR_new_insn_arr(w.ctx, MIR_CALL, 4, alloc));
        zbgen::ScratchList<MIR_op_t> opsListed;
        std::vector<MIR_op_t>& ops = opsListed.list;
        ops.reserve(4 + w.argRegs.size());
        ops.resize(1);
        ops[0].mode = MIR_OP_UNDEF;
        ops.push_back(w.GetFuncNode(f));
        // Pushed twice, as in Construct2: first as the register for the returned object, then as
        // the receiver. The wrapper's argRegs hold the remaining arguments.
        ops.push_back(self);
        ops.push_back(self);
        for (int r : w.argRegs)
            ops.push_back(w.Reg(r));
        w.Call(f->functionType, ops);
        Ret(w, self);
        w.FinishFrame();
        MIR_finish_func(w.ctx);
    }
    return f->generatedCode;
}

void ZorbelGen2::GenerateClosure(FunctionNode* f) {
    // Only functions without captures are generated here, and mirItem keeps one from being
    // generated twice.
    if (!f || !f->captures.empty() || f->mirItem)
        return;
    GenInfoLease lease;
    GenInfo& g = *lease;
    InitFunc(f, f->type, g);
    if (!g.func) {
        failed = true;
        return;
    }
    if (f->body)
        f->body->Gen2(g, nullptr, nullptr, nullptr, -1);
    if (f->returnType.kind == bpNil) {
        g.Return();
        Ret(g);
    }
    g.FinishFrame();
    MIR_finish_func(g.ctx);
}
