// Code of the value nodes: literals, names, member and element access,
// calls with the inline operators of the basic types, strings, ranges,
// collection literals, the conditional and null-coalescing operators, and
// type tests and casts.

#include <cmath>
#include <cstring>

#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/gen/ZorbelGenHelpers.h"
#include "zorbel/gen/ZorbelGenNatives.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbOpCodes.h"
#include "zorbel/zbStruct.h"

using namespace zbgen;

namespace zbgen {

// Stands for "no operand" in generated results and in call lists. The lists passed to g.Call start
// with one in slot 0, where a MIR call has its prototype.
MIR_op_t Undef() {
    MIR_op_t op{};
    op.mode = MIR_OP_UNDEF;
    return op;
}

// Clears result and ownership before the node runs, so a node that returns without setting
// anything reads as "no value, not owned" instead of passing on what the previous node left. A
// null node gives the same state. The result may be an immediate, or a register other than dest,
// so callers that need it in dest have to check.
bool Gen(GenInfo& g, INode* node, const bpType* want, MIR_insn_t t, MIR_insn_t f, int dest) {
    g.result = Undef();
    g.owned = false;
    if (!node)
        return false;
    return node->Gen2(g, const_cast<bpType*>(want), t, f, dest);
}

// Passes no branch labels, so the node has to produce a value. A node that produced none counts as
// integer 0, which lets callers put the operand straight into an instruction. g.owned stays as the
// node left it, and callers that store references must read it before they generate anything else.
MIR_op_t Value(GenInfo& g, INode* node, const bpType* want, int dest) {
    Gen(g, node, want, nullptr, nullptr, dest);
    if (IsUndef(g.result))
        g.result = g.Int(0);
    return g.result;
}

// A reference is an address, so it moves as an integer even when it refers to a float or double.
MIR_insn_code_t MovCode(const bpType& t) {
    if (t.isRef)
        return MIR_MOV;
    if (t.kind == bpFloat)
        return MIR_FMOV;
    if (t.kind == bpDouble)
        return MIR_DMOV;
    return MIR_MOV;
}

// The immediate has to match the move MovCode picks for the same type: an integer 0 cannot be the
// source of MIR_FMOV or MIR_DMOV.
MIR_op_t ZeroOf(GenInfo& g, const bpType& t) {
    if (!t.isRef && t.kind == bpFloat)
        return MIR_new_float_op(g.ctx, 0);
    if (!t.isRef && t.kind == bpDouble)
        return MIR_new_double_op(g.ctx, 0);
    return g.Int(0);
}

// True for a native function reached through an enum's class name. Such a call takes the EnumDef
// as one more pointer argument, which the indexer branch of IndexNode::Gen2 adds.
bool ParsesEnumName(const FunctionDef* fn, const bpType* through) {
    return fn && fn->nativeEntry && through && through->kind == bpClass && through->enumDef;
}

// A value already in a register comes back as that same register, not as a copy. It may be a
// variable's own, so callers must not write to it.
MIR_op_t InReg(GenInfo& g, MIR_op_t v, const bpType& t, const char* name) {
    if (v.mode == MIR_OP_REG)
        return v;
    // A number literal keeps its own kind whatever register the caller
    // expected (a float literal as the receiver of its ToString).
    if (v.mode == MIR_OP_FLOAT || v.mode == MIR_OP_DOUBLE) {
        const bool f = v.mode == MIR_OP_FLOAT;
        const int r = g.GetTmpReg(f ? MIR_T_F : MIR_T_D, name, false);
        g.Emit(f ? MIR_FMOV : MIR_DMOV, g.Reg(r), v);
        return g.Reg(r);
    }
    // Types without a register class of their own are held as 64-bit integers.
    const MIR_type_t rt = ZbRegType(t) == MIR_T_UNDEF ? MIR_T_I64 : ZbRegType(t);
    const int r = g.GetTmpReg(rt, name, false);
    g.Emit(MovCode(t), g.Reg(r), v);
    return g.Reg(r);
}

// By-reference types are left out, since their value is the address of a variable and not the
// object that may be null.
bool NeedsNullCheck(const bpType* t) { return t && !t->isRef && (t->IsRefCountType() || t->kind == bpPtr); }

// The operands must already be in MIR's call order: prototype, function, result if there is one,
// then arguments.
void CallArr(GenInfo& g, std::vector<MIR_op_t>& ops) {
    g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, ops.size(), ops.data()));
}

// A call with two pointer arguments and no result, so the list has no result operand between the
// function and a.
void Call2P(GenInfo& g, MIR_op_t fn, MIR_op_t a, MIR_op_t b) {
    const MIR_type_t pp[2] = {MIR_T_P, MIR_T_P};
    MIR_op_t ops[4] = {g.GetProto(MIR_T_UNDEF, 2, pp, false), fn, a, b};
    g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 4, ops));
}

// An overload set gives the chosen overload, or its first when none was chosen, and null when it
// is empty. Other kinds of node, interface functions included, give null, so callers must test the
// result.
FunctionDef* AsFunction(INode* m) {
    if (!m)
        return nullptr;
    if (m->kind == nkFunctionDef)
        return static_cast<FunctionDef*>(m);
    if (m->kind == nkOverloadNode) {
        auto* o = static_cast<OverloadNode*>(m);
        return o->chosen ? o->chosen : (o->overloads.empty() ? nullptr : o->overloads.front());
    }
    return nullptr;
}

// Returned by reference where a type is missing, so it has to outlive each use; its default state
// describes no type.
const bpType kNoType;

// A function type lists its parameters first and its result last: (int, float) giving bool is
// stored as int, float, bool. The reference points into the argument, so it is good only as long
// as that type is alive and unchanged.
const bpType& ResultOf(const bpType& functionType) {
    return functionType.templateArgs.empty() ? kNoType : functionType.templateArgs.back();
}

MIR_op_t CallFunction(GenInfo& g, INode* member, int object, bool passObject, const std::vector<MIR_op_t>& args,
                      const bpType& type, int dest, bool scoped, const char* name) {
    // The arguments must be operands already, as nothing is evaluated here. The result operand
    // goes before the object and the arguments, and is left out altogether when the function
    // returns nothing, because an undefined operand there would shift the meaning of those after
    // it. An object of -1 means there is none.
    const bpType& ret = ResultOf(type);
    MIR_op_t res = g.FunctionRetReg(ret, dest, name, false, scoped, false);
    std::vector<MIR_op_t> ops(1, Undef());
    ops.push_back(g.GetFuncNode(member, object));
    if (!IsUndef(res))
        ops.push_back(res);
    if (passObject && object >= 0)
        ops.push_back(g.Reg(object));
    for (const MIR_op_t& a : args)
        ops.push_back(a);
    g.Call(type, ops);
    return res;
}

}  // namespace zbgen

namespace {

bool IsStackValue(const bpType& t) { return t.IsStackType() && !t.isRef; }

// A node for a value already computed into a register.
struct RegisterNode {
    LocalNode node;
    RegisterNode(const bpType& t, MIR_op_t reg) : node(t) {
        // An operand that is not a register gives slot -1, which LocalNode::Gen2 turns into 0, so
        // the value has to be put in a register first.
        node.slot = reg.mode == MIR_OP_REG ? static_cast<int>(reg.u.reg) : -1;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Literals

bool IntNode::Gen2(GenInfo& g, bpType* want, MIR_insn*, MIR_insn*, int dest) {
    // The literal takes the kind the context expects, so 3 where a float is wanted becomes 3.0f
    // with no conversion at run time. Only the integer form is written to dest; the float and
    // double forms stay immediates that the caller has to move.
    if (asFloat || (want && !want->isRef && want->kind == bpFloat)) {
        g.result = MIR_new_float_op(g.ctx, static_cast<float>(value));
    } else if (want && !want->isRef && want->kind == bpDouble) {
        g.result = MIR_new_double_op(g.ctx, static_cast<double>(value));
    } else {
        g.result = g.Int(value);
        if (dest >= 0) {
            g.Emit(MIR_MOV, g.Reg(dest), g.result);
            g.result = g.Reg(dest);
        }
    }
    g.owned = false;
    return false;
}

bool Int64Node::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    g.result = g.Int(value);
    return false;
}
bool BoolNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    g.result = g.Int(value ? 1 : 0);
    return false;
}
bool CharNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    g.result = g.Int(static_cast<int64_t>(value));
    return false;
}
bool FloatNode::Gen2(GenInfo& g, bpType* want, MIR_insn*, MIR_insn*, int) {
    // Where a double is expected the literal is made a double at once, which saves widening it at
    // run time.
    g.result = want && want->kind == bpDouble ? MIR_new_double_op(g.ctx, value) : MIR_new_float_op(g.ctx, value);
    return false;
}
bool DoubleNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    g.result = MIR_new_double_op(g.ctx, value);
    return false;
}
bool NullNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    g.result = g.Int(0);
    // Null counts as owned, so a store into an array element takes it over as it is instead of
    // adding a reference to it.
    g.owned = true;
    return false;
}
bool DefaultNode::Gen2(GenInfo& g, bpType* want, MIR_insn* t, MIR_insn* f, int dest) {
    if (replacement)
        return replacement->Gen2(g, want, t, f, dest);
    g.Construct2(&type, dest);
    return false;
}
// Hands out the variable's own register and ignores dest. The value is not owned, since the
// variable keeps its reference.
bool LocalNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    g.result = slot >= 0 ? g.Reg(slot) : g.Int(0);
    g.owned = false;
    return false;
}
bool OverloadNode::Gen2(GenInfo& g, bpType* want, MIR_insn* t, MIR_insn* f, int dest) {
    // The same choice as in AsFunction; the two have to agree, or a call and a use of the name as
    // a value would reach different functions.
    FunctionDef* c = chosen ? chosen : (overloads.empty() ? nullptr : overloads.front());
    return c ? c->Gen2(g, want, t, f, dest) : false;
}

// ---------------------------------------------------------------------------
// Names

bool VarNode::Gen2(GenInfo& g, bpType* want, MIR_insn* t, MIR_insn* f, int dest) {
    // The sources are tried in a fixed order: replacement, global address, loop register, local
    // slot, class, argument register. A name that fits none of them leaves the result undefined,
    // which Value turns into 0.
    if (replacement)
        return replacement->Gen2(g, want, t, f, dest);
    bpType* my = GetType();
    if (globalAddress) {
        // The address is built into the code as a constant, so the global must stay where it is
        // for as long as the code can run.
        g.result = g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(globalAddress)));
        g.owned = false;
        return false;
    }
    // Set when the result is the variable's own register. Only then does a struct have to be
    // copied to dest further down.
    bool held = false;
    if (foreachNode && foreachNode->kind == nkForeachNode &&
        static_cast<ForeachNode*>(foreachNode)->loopRegister >= 0) {
        g.result = g.Reg(static_cast<ForeachNode*>(foreachNode)->loopRegister);
        held = true;
    } else if (local) {
        g.result = local->slot >= 0 ? g.Reg(local->slot) : g.Int(0);
        held = true;
    } else if (classRef || (my && my->kind == bpClass)) {
        ClassDef* c = classRef ? classRef : my->classDef;
        g.result = g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(c)));
        g.owned = false;
        return false;
    } else if (my && my->kind != bpNil && argumentIndex >= 0 && static_cast<size_t>(argumentIndex) < g.argRegs.size()) {
        g.result = g.Reg(g.argRegs[static_cast<size_t>(argumentIndex)]);
        held = true;
    } else {
        return false;
    }
    g.owned = false;
    const bpType& type = my ? *my : kNoType;
    if (local && type.isRef && !type.IsStackType()) {
        // Handed to a by-reference parameter: the value goes to a frame slot
        // whose address is passed, and returns to the register after the call.
        const int offset = g.Alloc(8, Undef(), true);
        // Keeps the variable's register before g.result is replaced by the slot's address, because
        // RefCall needs both.
        const MIR_op_t var = g.result;
        bpType plain = type;
        plain.isRef = false;
        g.MemStore(plain.kind, g.fpReg, offset, var);
        const int addr = g.GetTmpReg(MIR_T_I64, "stack", false);
        g.Emit(MIR_ADD, g.Reg(addr), g.Reg(g.fpReg), g.Int(offset));
        g.RefCall(plain.kind, static_cast<int>(var.u.reg), offset, addr);
        g.result = g.Reg(addr);
        return false;
    }
    // The argument register holds the address of the caller's variable, so reading the name means
    // loading through it.
    if (byRefArgument && !type.IsStackType()) {
        const MIR_op_t address = g.result;
        const int r =
            dest >= 0 ? dest : g.GetTmpReg(ZbRegType(type) == MIR_T_UNDEF ? MIR_T_I64 : ZbRegType(type), "ref", false);
        g.MemLoad(type.kind, static_cast<int>(address.u.reg), 0, g.Reg(r));
        g.result = g.Reg(r);
    }
    if (local && local->referenceMode == 2 && !type.isRef && type.IsRefCountType()) {
        // A weak variable reads as null once its target has died; the variable
        // itself keeps its weak reference for the release at scope end.
        const int r = g.GetTmpReg(MIR_T_I64, "weak", false);
        g.Emit(MIR_MOV, g.Reg(r), g.result);
        g.result = g.Reg(r);
        g.CheckWeak(g.result);
    }
    g.InterfaceOffset(want, &type, true);
    // Only structs are copied to dest here; other values stay in their register and the caller
    // moves them. For a struct, dest holds the address of the target, and the copy is owned
    // because it no longer depends on the variable. The register comparison keeps a struct from
    // being copied onto itself.
    if (held && dest >= 0 && IsStackValue(type) && g.result.mode == MIR_OP_REG &&
        static_cast<int>(g.result.u.reg) != dest) {
        g.Copy(g.Reg(dest), g.result, type);
        g.result = g.Reg(dest);
        g.owned = true;
    }
    return false;
}

void VarNode::GenAssign2(GenInfo& g, INode* value) {
    if (replacement) {
        replacement->GenAssign2(g, value);
        return;
    }
    bpType* my = GetType();
    const bpType& type = my ? *my : kNoType;
    bpType plain = type;
    plain.isRef = false;
    if (local) {
        if (local->slot < 0)
            return;
        // The slot is offered as dest so that the value can be built in place, and a move follows
        // only if it ended up elsewhere. For x = 5 with an int x, IntNode writes the slot itself
        // and no move is added; for a float x it returns the immediate 5.0f, which the MIR_FMOV
        // then stores.
        Gen(g, value, &plain, nullptr, nullptr, local->slot);
        if (!IsUndef(g.result) && !(g.result.mode == MIR_OP_REG && static_cast<int>(g.result.u.reg) == local->slot))
            g.Emit(MovCode(plain), g.Reg(local->slot), g.result);
        return;
    }
    // Loop variables and names without an argument register are left alone, and the value is then
    // not evaluated either.
    if (foreachNode || argumentIndex < 0 || static_cast<size_t>(argumentIndex) >= g.argRegs.size())
        return;
    const int reg = g.argRegs[static_cast<size_t>(argumentIndex)];
    const MIR_op_t v = Value(g, value, &plain, -1);
    // For a by-reference argument the register is an address and the store goes through it, so the
    // caller sees the change. Otherwise the register is the variable.
    if (type.isRef || byRefArgument)
        g.MemStore(plain.kind, reg, 0, v);
    else if (!IsStackValue(plain))
        g.Emit(MovCode(plain), g.Reg(reg), v);  // the callee's own copy
}

// ---------------------------------------------------------------------------
// Member and element access

namespace {

// The array class itself as the member marks access built into the generator. An array expression
// whose member is anything else, such as a function, takes the general path.
bool IsArrayAccess(IndexNode* n) {
    bpType* bt = n->base ? n->base->GetType() : nullptr;
    ClassDef* c = bt ? bt->classDef : nullptr;
    return c && c->isArray && n->member == c;
}

ClassDef* ArrayClassOf(IndexNode* n) { return n->base->GetType()->classDef; }

// The width read must equal the element's size in the array. Bool, char and enum elements take 4
// bytes like int. A byte is loaded with its sign, so the bits of 200 read back as -56, which
// agrees with the conversion to byte below.
MIR_type_t ElementLoadType(BlockParamType k) {
    switch (k) {
    case bpBool:
    case bpInt:
    case bpChar:
    case bpEnum: return MIR_T_I32;
    case bpFloat: return MIR_T_F;
    case bpDouble: return MIR_T_D;
    case bpByte: return MIR_T_I8;
    default: return MIR_T_I64;
    }
}

// Elements start 24 bytes into the array object, so the operand addresses array + 24 + index *
// size: for 4-byte elements, index 3 lies at offset 36. The size must pass Scalable.
MIR_op_t ElementMem(GenInfo& g, BlockParamType k, int array, int index, int size) {
    return MIR_new_mem_op(g.ctx, ElementLoadType(k), 24, static_cast<MIR_reg_t>(array), static_cast<MIR_reg_t>(index),
                          static_cast<MIR_scale_t>(size));
}

// The array and the index, both in registers, the index checked.
std::pair<int, int> ArrayAndIndex(GenInfo& g, IndexNode* n) {
    // The array is evaluated and tested for null before the index, so a null array fails before
    // the index expression has any effect. Both results may be variables' own registers and must
    // not be written to.
    MIR_op_t array = Value(g, n->base, nullptr, -1);
    array = InReg(g, array, bpType(bpArray), "arr");
    g.NullCheck(array);
    MIR_op_t index = Value(g, n->index, &type_int, -1);
    // A literal index such as a[0] arrives as an immediate, but the memory operand takes its index
    // from a register.
    if (index.mode != MIR_OP_REG) {
        const int r = g.GetTmpReg(MIR_T_I64, "idx", false);
        g.Emit(MIR_MOV, g.Reg(r), index);
        index = g.Reg(r);
    }
    g.RangeCheck(index, array);
    return {static_cast<int>(array.u.reg), static_cast<int>(index.u.reg)};
}

// Whether element sizes fit the memory operand's scale.
bool Scalable(int size) { return size == 1 || size == 2 || size == 4 || size == 8; }

// Serves element sizes the memory operand cannot scale, and callers that need the address itself.
// With size 12 and index 2 the result is 2 * 12 + 24 = 48 bytes past the array's start. The sum is
// built in a new register, so the index and array registers keep their values.
int ElementAddress(GenInfo& g, int array, int index, int size, const char* name) {
    const int r = g.GetTmpReg(MIR_T_I64, name, false);
    g.Emit(MIR_MUL, g.Reg(r), g.Reg(index), g.Int(size));
    g.Emit(MIR_ADD, g.Reg(r), g.Reg(r), g.Int(24));
    g.Emit(MIR_ADD, g.Reg(r), g.Reg(r), g.Reg(array));
    return r;
}

// The object of a member access in a register, tested when it may be null.
int ObjectRegister(GenInfo& g, INode* base) {
    // The base's type is read only to decide on the null test: a by-reference struct, for example,
    // gets none.
    bpType* bt = base ? base->GetType() : nullptr;
    MIR_op_t o = Value(g, base, nullptr, -1);
    o = InReg(g, o, bpType(bpObject), "obj");
    if (NeedsNullCheck(bt))
        g.NullCheck(o);
    return static_cast<int>(o.u.reg);
}

}  // namespace

void IndexNode::Gen2Inactive(GenInfo& g) {
    if (base)
        base->Gen2Inactive(g);
    if (index)
        index->Gen2Inactive(g);
}

// Reads by kind of target: a bound closure first, then built-in array access, then whatever the
// member is. The result starts as not owned, and the branches that copy a struct or call a
// function mark it owned. With refMode, variables and array elements give their address instead of
// their value, so a caller can change them in place.
bool IndexNode::Gen2(GenInfo& g, bpType* want, MIR_insn* t, MIR_insn* f, int dest) {
    if (closure)
        return closure->Gen2(g, want, t, f, dest);
    g.owned = false;
    if (IsArrayAccess(this)) {
        ClassDef* c = ArrayClassOf(this);
        if (memberAccess) {
            MIR_op_t a = InReg(g, Value(g, base, nullptr, -1), bpType(bpArray), "arr");
            g.NullCheck(a);
            const int r = g.GetTmpReg(MIR_T_I64, "arridx", false);
            // The pointer member is computed, not loaded: it is the address of the first element,
            // 24 bytes in. Any other member handled here reads the 64-bit value at offset 16.
            if (type.kind == bpPtr)
                g.Emit(MIR_ADD, g.Reg(r), a, g.Int(24));
            else
                g.Emit(MIR_MOV, g.Reg(r), g.Mem(MIR_T_I64, 16, static_cast<int>(a.u.reg)));
            g.result = g.Reg(r);
            g.owned = true;
            return false;
        }
        bpType* it = index ? index->GetType() : nullptr;
        // A range as the index is handed to the runtime with the array, with no range check
        // generated here. The result register is made for the plain array type, as a by-reference
        // base would otherwise ask for a reference.
        if (it && it->kind == bpRange) {
            MIR_op_t a = InReg(g, Value(g, base, nullptr, -1), bpType(bpArray), "arr");
            g.NullCheck(a);
            const MIR_op_t range = Value(g, index, nullptr, -1);
            bpType at = *base->GetType();
            at.isRef = false;
            const MIR_op_t res = g.FunctionRetReg(at, dest, "range", false, false, false);
            const MIR_type_t pp[2] = {MIR_T_P, MIR_T_P};
            std::vector<MIR_op_t> ops{g.GetProto(MIR_T_P, 2, pp, false),
                                      g.GetNamedFunc("ArrayRange", ZbArrayRangeNative()), res, a, range};
            CallArr(g, ops);
            g.result = res;
            g.owned = true;
            return false;
        }
        const bpType& e = c->elementType;
        // A size that was never set counts as 8, the size of a pointer.
        const int size = c->elementSize > 0 ? c->elementSize : 8;
        auto [array, idx] = ArrayAndIndex(g, this);
        // Without dest the result is the address inside the array, so later changes to the element
        // show through it. With dest the struct is copied out and becomes independent of the
        // array.
        if (IsStackValue(e)) {
            const int stp = ElementAddress(g, array, idx, size, "stp");
            if (dest >= 0 && !refMode) {
                g.Copy(g.Reg(dest), g.Reg(stp), e);
                g.result = g.Reg(dest);
                g.owned = true;
            } else {
                g.result = g.Reg(stp);
            }
            return false;
        }
        if (refMode) {
            g.result = g.Reg(ElementAddress(g, array, idx, size, "arridx"));
            return false;
        }
        const MIR_type_t rt = ZbRegType(e) == MIR_T_UNDEF ? MIR_T_I64 : ZbRegType(e);
        const int r = dest >= 0 ? dest : g.GetTmpReg(rt, "arridx", false);
        // One load with a scaled index covers sizes 1, 2, 4 and 8; other sizes need the address
        // worked out first.
        if (Scalable(size)) {
            g.Emit(MovCode(e), g.Reg(r), ElementMem(g, e.kind, array, idx, size));
        } else {
            const int a = ElementAddress(g, array, idx, size, "arridx");
            g.MemLoad(e.kind, a, 0, g.Reg(r));
        }
        g.result = g.Reg(r);
        return false;
    }
    if (!member) {
        g.result = g.Int(0);
        return false;
    }
    switch (member->kind) {
    case nkFunctionDef:
    case nkIFunctionDef:
    case nkOverloadNode: {
        if (memberAccess) {
            // A function named as a value: its address (a function pointer).
            FunctionDef* named = AsFunction(member);
            // A native entry from 1 up to the limit is the number of an intrinsic, not an address,
            // so no pointer can be made from it and the member generates itself. Zero means there
            // is no native entry, and GetFuncNode supplies the function.
            const uintptr_t native = named ? reinterpret_cast<uintptr_t>(named->nativeEntry) : 0;
            if (!named || (native >= 1 && native < kZbIntrinsicLimit))
                return member->Gen2(g, want, t, f, dest);
            const int r = dest >= 0 ? dest : g.GetTmpReg(MIR_T_I64, "fptr", false);
            g.Emit(MIR_MOV, g.Reg(r), g.GetFuncNode(named));
            g.result = g.Reg(r);
            return false;
        }
        // An indexer: a[i] through "Index" (or "Refindex").
        FunctionDef* fn = indexGetter ? indexGetter : AsFunction(member);
        if (!fn)
            return false;
        // A copy, because the enum case adds a parameter and the function's own type must stay as
        // it is for other calls.
        bpType ft = fn->functionType;
        const bpType ret = ResultOf(ft);
        bpType* bt = base ? base->GetType() : nullptr;
        const bool throughClass = bt && bt->kind == bpClass;
        const bool parse = ParsesEnumName(fn, bt);
        // The extra pointer goes in just before the result, which is last: string, int becomes
        // string, pointer, int. This matches the EnumDef being pushed after the index below.
        if (parse && ft.templateArgs.size() >= 1)
            ft.templateArgs.insert(ft.templateArgs.end() - 1, bpType(bpPtr));
        MIR_op_t res = g.FunctionRetReg(ret, dest, "fret", false, false, false);
        int object = -1;
        std::vector<MIR_op_t> ops(1, Undef());
        // Slot 1 is kept for the function and filled in once the object and the index are
        // generated, since GetFuncNode needs the object's register. Through a class name there is
        // no object and it gets -1.
        ops.push_back(Undef());
        if (!IsUndef(res))
            ops.push_back(res);
        if (!throughClass) {
            object = ObjectRegister(g, base);
            ops.push_back(g.Reg(object));
        }
        ops.push_back(Value(g, index, nullptr, -1));
        if (parse) {
            EnumDef* e = bt ? bt->enumDef : nullptr;
            ops.push_back(g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(e))));
        }
        ops[1] = g.GetFuncNode(fn, object);
        g.Call(ft, ops);
        g.result = res;
        g.owned = true;
        g.InterfaceOffset(want, &ret, false);
        return false;
    }
    case nkVariableDef: {
        if (!memberAccess)
            return false;
        auto* v = static_cast<VariableDef*>(member);
        bpType vt = v->type ? *v->type : bpType();
        if (v->isStatic) {
            const MIR_op_t addr = g.StaticAddress(v);
            const int a = static_cast<int>(addr.u.reg);
            // The address is moved to another register, so the caller gets one it asked for rather
            // than the one StaticAddress returned.
            if (refMode) {
                const int r = dest >= 0 ? dest : g.GetTmpReg(MIR_T_I64, "objvar", false);
                g.Emit(MIR_MOV, g.Reg(r), addr);
                g.result = g.Reg(r);
            } else if (IsStackValue(vt)) {
                if (dest >= 0) {
                    g.Copy(g.Reg(dest), addr, vt);
                    g.result = g.Reg(dest);
                    g.owned = true;
                } else {
                    g.result = addr;
                }
            } else {
                const MIR_type_t rt = ZbRegType(vt) == MIR_T_UNDEF ? MIR_T_I64 : ZbRegType(vt);
                const int r = dest >= 0 ? dest : g.GetTmpReg(rt, "objvar", false);
                g.MemLoad(vt.kind, a, 0, g.Reg(r));
                g.result = g.Reg(r);
            }
        } else if (optionalChaining && !refMode && !IsStackValue(vt) && base && NeedsNullCheck(base->GetType())) {
            // o?.field: a null object reads as the field type's zero value
            // instead of failing the script.
            MIR_op_t o = InReg(g, Value(g, base, nullptr, -1), bpType(bpObject), "obj");
            const int object = static_cast<int>(o.u.reg);
            const MIR_type_t rt = ZbRegType(vt) == MIR_T_UNDEF ? MIR_T_I64 : ZbRegType(vt);
            const int r = dest >= 0 ? dest : g.GetTmpReg(rt, "objvar", false);
            // Both branches write the same register, so the value is there at the common label
            // whichever way was taken. No null test that fails is generated on this path.
            // By-reference access, struct fields and bases that cannot be null do not come here
            // and use the ordinary read below.
            MIR_insn_t none = MIR_new_label(g.ctx), done = MIR_new_label(g.ctx);
            g.Emit(MIR_BEQ, MIR_new_label_op(g.ctx, none), o, g.Int(0));
            g.MemLoad(vt.kind, object, v->offset, g.Reg(r));
            g.Emit(MIR_JMP, MIR_new_label_op(g.ctx, done));
            g.Append(none);
            g.Emit(MovCode(vt), g.Reg(r), ZeroOf(g, vt));
            g.Append(done);
            g.result = g.Reg(r);
        } else {
            const int object = ObjectRegister(g, base);
            if (IsStackValue(vt)) {
                // The field's address needs a register of its own when copying, as dest already
                // holds the address the copy writes to.
                const int r = g.GetTmpReg(MIR_T_I64, dest >= 0 && !refMode ? "tmp" : "objvar", false);
                g.Emit(MIR_ADD, g.Reg(r), g.Reg(object), g.Int(v->offset));
                if (dest >= 0 && !refMode) {
                    g.Copy(g.Reg(dest), g.Reg(r), vt);
                    g.result = g.Reg(dest);
                    g.owned = true;
                } else {
                    g.result = g.Reg(r);
                }
            } else if (refMode) {
                const int r = dest >= 0 ? dest : g.GetTmpReg(MIR_T_I64, "objvar", false);
                g.Emit(MIR_ADD, g.Reg(r), g.Reg(object), g.Int(v->offset));
                g.result = g.Reg(r);
            } else {
                const MIR_type_t rt = ZbRegType(vt) == MIR_T_UNDEF ? MIR_T_I64 : ZbRegType(vt);
                const int r = dest >= 0 ? dest : g.GetTmpReg(rt, "objvar", false);
                g.MemLoad(vt.kind, object, v->offset, g.Reg(r));
                g.result = g.Reg(r);
            }
        }
        // With refMode the result is the address of the variable, and a weak test or interface
        // adjustment would act on that address as if it were the object. Unlike VarNode, no copy
        // is needed before the weak test, because the value was just loaded into its own register.
        if (!refMode) {
            if (v->referenceMode == 2 && vt.IsRefCountType())
                g.CheckWeak(g.result);
            g.InterfaceOffset(want, &vt, false);
        }
        return false;
    }
    case nkFieldDef: {
        if (!memberAccess)
            return false;
        auto* p = static_cast<FieldDef*>(member);
        bpType at = type;
        at.isRef = false;
        const MIR_op_t res = g.FunctionRetReg(at, dest, "ret", false, false, false);
        // The function type is built to match the operands pushed below: object if any, bound
        // argument if any, result last. A getter on an object with bound argument 2 gets the
        // object and then 2. Changing one order means changing the other.
        bpType ft(p->isStatic ? bpFuncPtr : bpMemFuncPtr);
        int object = 0;
        bpType* bt = base ? base->GetType() : nullptr;
        const bool instance = !p->isStatic && !(bt && bt->kind == bpClass);
        if (instance) {
            ft.templateArgs.push_back(bt ? *bt : bpType(bpObject));
            object = ObjectRegister(g, base);
        }
        if (p->hasBoundArg)
            ft.templateArgs.push_back(type_int);
        ft.templateArgs.push_back(at);
        // Leaves the getter in g.result, false asking for the getter and true, in GenAssign2, for
        // the setter. It has to be picked up before any other node is generated, since that would
        // overwrite it.
        p->LoadPtr2(g, instance ? object : -1, false);
        std::vector<MIR_op_t> ops{Undef(), g.result};
        if (!IsUndef(res))
            ops.push_back(res);
        if (instance)
            ops.push_back(g.Reg(object));
        if (p->hasBoundArg)
            ops.push_back(g.Int(p->boundArg));
        g.Call(ft, ops);
        g.result = res;
        g.owned = true;
        g.InterfaceOffset(want, &p->type, false);
        return false;
    }
    case nkIFieldDef: {
        // A property read through an interface: its getter sits in the
        // interface's table at the property's slot.
        if (!memberAccess || !base)
            return false;
        auto* p = static_cast<IFieldDef*>(member);
        bpType at = type;
        at.isRef = false;
        const MIR_op_t res = g.FunctionRetReg(at, dest, "ret", false, false, false);
        bpType* bt = base->GetType();
        bpType ft(bpMemFuncPtr);
        ft.templateArgs.push_back(bt ? *bt : bpType(bpObject));
        ft.templateArgs.push_back(at);
        const int object = ObjectRegister(g, base);
        // The object has to be in its register, already tested for null, before its getter can be
        // looked up.
        std::vector<MIR_op_t> ops{Undef(), g.GetFuncNode(member, object)};
        if (!IsUndef(res))
            ops.push_back(res);
        ops.push_back(g.Reg(object));
        g.Call(ft, ops);
        g.result = res;
        g.owned = true;
        g.InterfaceOffset(want, &p->type, false);
        return false;
    }
    // A member that is a constant gives its literal, and the base is not evaluated.
    case nkIntNode: return member->Gen2(g, want, t, f, dest);
    default: return false;
    }
}

// Stores to an array element, a variable, a property or an indexer, in that order of tests. The
// target's object is generated before the value, and no result is promised to the caller.
void IndexNode::GenAssign2(GenInfo& g, INode* value) {
    if (IsArrayAccess(this) && !memberAccess) {
        ClassDef* c = ArrayClassOf(this);
        const bpType& e = c->elementType;
        if (IsStackValue(e))
            return;
        const int size = c->elementSize > 0 ? c->elementSize : 8;
        // The array and the index are checked before the value is generated, so a bad index fails
        // before the value expression has any effect.
        auto [array, idx] = ArrayAndIndex(g, this);
        MIR_op_t v = Value(g, value, &e, -1);
        if (e.IsRefCountType()) {
            // An owned value hands its reference to the element, while a borrowed one needs a new
            // reference for it. The flag still belongs to the value only because nothing was
            // generated since Value.
            if (g.owned)
                g.DropRelease(v);
            else
                g.IncRef(v, false);
            // The element's old reference goes.
            const int old = g.GetTmpReg(MIR_T_I64, "old", false);
            // The old reference is saved before the store overwrites it and released last. By then
            // the new value has its own reference, so a[i] = a[i] cannot destroy the object
            // halfway, and anything the release runs finds the new element in place.
            g.Emit(MIR_MOV, g.Reg(old), ElementMem(g, e.kind, array, idx, size));
            g.Emit(MIR_MOV, ElementMem(g, e.kind, array, idx, size), v);
            // An element that held null has nothing to release, so the call is jumped over.
            MIR_insn_t skip = MIR_new_label(g.ctx);
            g.Emit(MIR_BF, MIR_new_label_op(g.ctx, skip), g.Reg(old));
            g.CallProtoP(g.GetDeallocator(e, true, false), g.Reg(old));
            g.Append(skip);
            return;
        }
        if (Scalable(size)) {
            g.Emit(MovCode(e), ElementMem(g, e.kind, array, idx, size), v);
        } else {
            const int a = ElementAddress(g, array, idx, size, "arridx");
            g.MemStore(e.kind, a, 0, v);
        }
        return;
    }
    if (!member)
        return;
    if (member->kind == nkVariableDef && memberAccess) {
        auto* v = static_cast<VariableDef*>(member);
        const bpType vt = v->type ? *v->type : bpType();
        if (v->isStatic) {
            const MIR_op_t addr = g.StaticAddress(v);
            const MIR_op_t val = Value(g, value, &vt, -1);
            g.MemStore(vt.kind, static_cast<int>(addr.u.reg), 0, val);
            return;
        }
        // Applies only when the base is itself a property access; other bases give the address of
        // real storage, and a plain store is enough.
        IndexNode* viaProperty = base && base->kind == nkIndexNode ? static_cast<IndexNode*>(base) : nullptr;
        if (viaProperty && (!viaProperty->member || viaProperty->member->kind != nkFieldDef))
            viaProperty = nullptr;
        if (viaProperty) {
            // A field of a struct fetched through a property: change the copy,
            // then hand it back to the setter.
            const bool wasRef = viaProperty->type.isRef;
            // Changed only for this one read and restored at once, because the node is used again
            // for the setter and keeps its type afterwards.
            viaProperty->type.isRef = false;
            MIR_op_t tmp = Value(g, viaProperty, nullptr, -1);
            viaProperty->type.isRef = wasRef;
            tmp = InReg(g, tmp, bpType(bpPtr), "tmp");
            if (NeedsNullCheck(&viaProperty->type))
                g.NullCheck(tmp);
            const MIR_op_t val = Value(g, value, &vt, -1);
            g.MemStore(vt.kind, static_cast<int>(tmp.u.reg), v->offset, val);
            bpType pt = viaProperty->type;
            pt.isRef = false;
            // For a.pos.x = 5, the getter of pos fills tmp, 5 is stored at x's offset in tmp, and
            // the setter of pos then receives tmp through this node. Passing the original
            // expression instead would call the getter again and lose the change.
            RegisterNode back(pt, tmp);
            viaProperty->GenAssign2(g, &back.node);
            return;
        }
        const int object = ObjectRegister(g, base);
        const MIR_op_t val = Value(g, value, &vt, -1);
        g.MemStore(vt.kind, object, v->offset, val);
        return;
    }
    if (member->kind == nkFieldDef && memberAccess) {
        auto* p = static_cast<FieldDef*>(member);
        bpType* bt = base ? base->GetType() : nullptr;
        const bool instance = !p->isStatic && !(bt && bt->kind == bpClass);
        int object = -1;
        bpType ft(p->isStatic ? bpFuncPtr : bpMemFuncPtr);
        if (instance) {
            object = ObjectRegister(g, base);
            ft.templateArgs.push_back(bt ? *bt : bpType(bpObject));
        }
        bpType pt = p->type;
        pt.isRef = false;
        // The value must come before LoadPtr2, which leaves the setter in g.result, where
        // generating the value would overwrite it. The setter takes the value ahead of the bound
        // argument, and its function type is built in that same order.
        const MIR_op_t val = Value(g, value, &pt, -1);
        ft.templateArgs.push_back(pt);
        if (p->hasBoundArg)
            ft.templateArgs.push_back(type_int);
        ft.templateArgs.push_back(bpType());
        p->LoadPtr2(g, object, true);
        std::vector<MIR_op_t> ops{Undef(), g.result};
        if (instance)
            ops.push_back(g.Reg(object));
        ops.push_back(val);
        if (p->hasBoundArg)
            ops.push_back(g.Int(p->boundArg));
        g.Call(ft, ops);
        return;
    }
    FunctionDef* set = AsFunction(member);
    if (set && !memberAccess) {
        // a[i] = v through "Newindex".
        bpType* bt = base ? base->GetType() : nullptr;
        const bool throughClass = bt && bt->kind == bpClass;
        int object = -1;
        std::vector<MIR_op_t> ops(2, Undef());
        if (!throughClass) {
            object = ObjectRegister(g, base);
            ops.push_back(g.Reg(object));
        }
        const bpType& ft = set->functionType;
        // With an object, its type takes position 0 of the function type, so index and value are
        // at 1 and 2; through a class name they are at 0 and 1. The types let literals take the
        // parameter's kind, and a missing one just leaves the value without an expected type.
        const size_t first = throughClass ? 0 : 1;
        ops.push_back(Value(g, index, first < ft.templateArgs.size() ? &ft.templateArgs[first] : nullptr, -1));
        ops.push_back(Value(g, value, first + 1 < ft.templateArgs.size() ? &ft.templateArgs[first + 1] : nullptr, -1));
        ops[1] = g.GetFuncNode(set, object);
        g.Call(ft, ops);
    }
}

// ---------------------------------------------------------------------------
// Construction

namespace {

// Groups the kinds by the machine conversion they need: integers of up to 32 bits, 64-bit
// integers, float and double. None marks a type that is not a number.
enum class NumberClass { Integer, Long, Float, Double, None };

NumberClass ClassOfKind(BlockParamType k) {
    switch (k) {
    case bpInt:
    case bpChar:
    case bpByte:
    case bpBool:
    case bpEnum: return NumberClass::Integer;
    case bpLong: return NumberClass::Long;
    case bpFloat: return NumberClass::Float;
    case bpDouble: return NumberClass::Double;
    default: return NumberClass::None;
    }
}

// The conversion of a literal, made here instead of at run time (a
// double(0.5) in a loop would convert on every pass): the same value the
// run-time conversion below makes. A float or double out of the int range
// is left to the run time, whose result for it is the machine's.
bool FoldNumberConversion(GenInfo& g, const bpType& to, NumberClass into, INode* arg, int dest) {
    // Tells which variable holds the literal: fraction when true, whole when false. Each false
    // return comes before any code is emitted, so the caller can still generate the conversion at
    // run time.
    bool real = false;
    int64_t whole = 0;
    double fraction = 0;
    switch (arg->kind) {
    case nkIntNode:
        if (static_cast<IntNode*>(arg)->asFloat) {
            real = true;
            // Rounded to float first, as IntNode does when it emits such a literal: 16777217
            // becomes 16777216, and the folded result has to start from that.
            fraction = static_cast<float>(static_cast<IntNode*>(arg)->value);
        } else {
            whole = static_cast<IntNode*>(arg)->value;
        }
        break;
    case nkInt64Node: whole = static_cast<Int64Node*>(arg)->value; break;
    case nkCharNode: whole = static_cast<int64_t>(static_cast<CharNode*>(arg)->value); break;
    case nkFloatNode:
        real = true;
        fraction = static_cast<FloatNode*>(arg)->value;
        break;
    case nkDoubleNode:
        real = true;
        fraction = static_cast<DoubleNode*>(arg)->value;
        break;
    default: return false;
    }
    const bool fromFloat = arg->kind == nkFloatNode || (arg->kind == nkIntNode && real);
    switch (into) {
    case NumberClass::Integer:
    case NumberClass::Long: {
        if (real) {
            // Written as a negated "inside" test so that NaN, which fails both comparisons, is
            // also left to the run time. The limits hold for long as well, so long(3e9) is not
            // folded. The cast below drops the fraction: 2.9 gives 2 and -2.9 gives -2.
            if (!(fraction > -2147483648.0 && fraction < 2147483648.0))
                return false;
            whole = static_cast<int64_t>(fraction);
        }
        if (into == NumberClass::Integer) {
            // Keeps the low 32 bits and extends their sign: int of 4294967301 gives 5. A byte then
            // keeps its low 8 bits, so 300 gives 44 and 200 gives -56. The run-time path does the
            // same with MIR_EXT32 and MIR_EXT8.
            whole = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
            if (to.kind == bpByte)
                whole = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint64_t>(whole)));
        }
        g.result = g.Int(whole);
        // Only integer results are written to dest. Float and double ones stay immediates for the
        // caller to move.
        if (dest >= 0) {
            g.Emit(MIR_MOV, g.Reg(dest), g.result);
            g.result = g.Reg(dest);
        }
        break;
    }
    case NumberClass::Float:
        g.result = MIR_new_float_op(g.ctx, real ? static_cast<float>(fraction) : static_cast<float>(whole));
        break;
    case NumberClass::Double:
        // A float literal is narrowed to float before it is widened, as it would be at run time.
        // The double made from 0.1f therefore keeps float's rounding error and differs from the
        // double 0.1.
        g.result =
            MIR_new_double_op(g.ctx, real ? (fromFloat ? static_cast<double>(static_cast<float>(fraction)) : fraction)
                                          : static_cast<double>(whole));
        break;
    case NumberClass::None: return false;
    }
    g.owned = false;
    return true;
}

// int(x), long(x), float(x), double(x), char(x) and byte(x) on one number,
// bool or enum: the analysis took these as conversions whatever overloads
// the target's class declares, so the conversion is made here by kind (a
// lookup of the class's Init would miss int(int), float(long) and others).
bool GenNumberConversion(GenInfo& g, const bpType& to, const std::vector<INode*>& args, int dest) {
    // Other argument counts are left to ordinary construction. So is a by-reference argument, as
    // its register may hold an address and not the number.
    if (args.size() != 1 || !args[0])
        return false;
    const bpType* ft = args[0]->GetType();
    const NumberClass from = ft ? ClassOfKind(ft->kind) : NumberClass::None;
    // Bool and enum can be converted from but not to, so bool(x) goes on to construction.
    const NumberClass into = to.kind == bpBool || to.kind == bpEnum ? NumberClass::None : ClassOfKind(to.kind);
    if (from == NumberClass::None || into == NumberClass::None || (ft && ft->isRef))
        return false;
    if (FoldNumberConversion(g, to, into, args[0], dest))
        return true;
    const MIR_op_t v = Value(g, args[0], nullptr, -1);
    const MIR_op_t r = g.FunctionRetReg(to, dest, "conv", false, false, false);
    MIR_insn_code_t code = MIR_MOV;
    switch (into) {
    case NumberClass::Integer:
    case NumberClass::Long:
        // Sign extension serves both directions between int and long: int to long widens, and long
        // to int cuts 4294967301 down to 5. Only long to long is a plain move.
        code = from == NumberClass::Float    ? MIR_F2I
               : from == NumberClass::Double ? MIR_D2I
               // Integers keep their register sign-extended from 32 bits.
               : into == NumberClass::Integer || from == NumberClass::Integer ? MIR_EXT32
                                                                              : MIR_MOV;
        break;
    case NumberClass::Float:
        code = from == NumberClass::Float ? MIR_FMOV : from == NumberClass::Double ? MIR_D2F : MIR_I2F;
        break;
    case NumberClass::Double:
        code = from == NumberClass::Double ? MIR_DMOV : from == NumberClass::Float ? MIR_F2D : MIR_I2D;
        break;
    case NumberClass::None: return false;
    }
    g.Emit(code, r, v);
    // MIR_F2I and MIR_D2I give 64-bit integers, so an int target still has to be cut to 32 bits:
    // 3000000000.0 becomes -1294967296. For a byte the 8-bit extension comes first, and the 32-bit
    // one then leaves its value unchanged. A long target keeps all 64 bits.
    if (into == NumberClass::Integer) {
        if (to.kind == bpByte)
            g.Emit(MIR_EXT8, r, r);
        if (code == MIR_F2I || code == MIR_D2I)
            g.Emit(MIR_EXT32, r, r);
    }
    g.result = r;
    g.owned = false;
    return true;
}

}  // namespace

// The number conversion is tried first, because a number type that also has a class would
// otherwise go to its constructors. A type without a class is built by its type alone, and its
// arguments are not evaluated on that path. With a class, the arguments and initializers go to
// Construct2, which gets dest so that the object can be made in place.
bool NewNode::Gen2(GenInfo& g, bpType* want, MIR_insn*, MIR_insn*, int dest) {
    if (GenNumberConversion(g, type, args, dest))
        return false;
    ClassDef* c = type.classDef;
    if (!c) {
        g.Construct2(&type, dest);
        return false;
    }
    c->Construct2(g, args, inits, dest, false, want);
    return false;
}

// Builds the object as NewNode does for a class, but with an empty initializer list. Without an
// anonymous class nothing is generated and the result stays undefined, which Value reads as 0.
bool NewClassNode::Gen2(GenInfo& g, bpType* want, MIR_insn*, MIR_insn*, int dest) {
    if (!anonymousClass)
        return false;
    std::vector<std::pair<short, INode*>> none;
    anonymousClass->Construct2(g, args, none, dest, false, want);
    return false;
}
