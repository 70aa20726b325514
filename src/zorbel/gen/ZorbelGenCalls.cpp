// Code of calls (members, closures, function pointers) with the inline
// operators of the basic types, and of the string, range, collection,
// conditional, null-coalescing, type-test, cast and lambda nodes.

#include <cmath>
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/gen/ZorbelGenHelpers.h"
#include "zorbel/gen/ZorbelGenNatives.h"
#include "zorbel/gen/ZorbelGenTailCalls.h"
#include "zorbel/runtime/ZorbelCoreNatives.h"
#include "zorbel/runtime/ZorbelHandlers.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbOpCodes.h"
#include "zorbel/zbStruct.h"

using namespace zbgen;

void* gZbArrayRange = nullptr;

namespace {

// A reference to a stack type fails this test: its operand is an address, while a plain stack
// value is handled as storage to construct or copy into.
bool IsStackValue(const bpType& t) { return t.IsStackType() && !t.isRef; }

MIR_op_t LabelOp(GenInfo& g, MIR_insn_t l) { return MIR_new_label_op(g.ctx, l); }

// References are addresses, so they take a 64-bit integer register whatever they point to: a float
// goes in an F register, a reference to a float in an I64 one. Narrow integers share I64 as well,
// which is why results of narrower natives are sign-extended after the call elsewhere in this
// code.
MIR_type_t RegTypeOf(const bpType& t) {
    if (t.isRef)
        return MIR_T_I64;
    if (t.kind == bpFloat)
        return MIR_T_F;
    if (t.kind == bpDouble)
        return MIR_T_D;
    return MIR_T_I64;
}

// std::fmod is overloaded, so these two functions give generated code one fixed signature and
// address to call. The remainder takes the sign of the dividend: -7 and 3 give -1.
float FloatRemainder(float a, float b) { return std::fmod(a, b); }
double DoubleRemainder(double a, double b) { return std::fmod(a, b); }

// Relies on the comparison opcodes standing next to each other in MIR's enumeration, from MIR_EQ
// to MIR_LDGE.
bool IsComparison(int code) { return code >= MIR_EQ && code <= MIR_LDGE; }

// X := X op R (or the remainder call) for the compound forms.
void ApplyInPlace(GenInfo& g, int code, MIR_op_t X, INode* right, const bpType& type) {
    // The increments return before the right side is generated, because they have no right
    // operand. The S opcodes work on 32 bits, the others on 64.
    switch (code) {
    case kZbIncs: g.Emit(MIR_ADDS, X, X, g.Int(1)); return;
    case kZbDecs: g.Emit(MIR_SUBS, X, X, g.Int(1)); return;
    case kZbInc: g.Emit(MIR_ADD, X, X, g.Int(1)); return;
    case kZbDec: g.Emit(MIR_SUB, X, X, g.Int(1)); return;
    default: break;
    }
    // The right side is wanted as a value of the operand's type, so the reference flag is cleared
    // on a copy and the caller's type stays as it was.
    bpType plain = type;
    plain.isRef = false;
    const MIR_op_t R = Value(g, right, &plain, -1);
    if (code == kZbFmod || code == kZbDmod) {
        const bool f = code == kZbFmod;
        const MIR_type_t t2[2] = {f ? MIR_T_F : MIR_T_D, f ? MIR_T_F : MIR_T_D};
        // The operand order is that of a MIR call: prototype, function, result, arguments. X
        // appears twice, as the result and as the dividend.
        std::vector<MIR_op_t> ops{
            g.GetProto(f ? MIR_T_F : MIR_T_D, 2, t2, false),
            g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(f ? reinterpret_cast<void*>(&FloatRemainder)
                                                                     : reinterpret_cast<void*>(&DoubleRemainder)))),
            X, X, R};
        CallArr(g, ops);
        return;
    }
    if (code == kZbNots) {
        g.Emit(MIR_XORS, X, X, g.Int(-1));
        return;
    }
    // Codes not handled above are MIR opcodes themselves and are emitted as they are, with X as
    // destination and left source.
    g.Emit(static_cast<MIR_insn_code_t>(code), X, X, R);
}

// GenIntrinsic uses this test to keep properties away from the change-in-place path, and
// FunctionCallNode::Gen2 uses it to find receivers that must be stored back after a call. A null
// node is accepted and gives false.
bool IsPropertyAccess(INode* n) {
    if (!n || n->kind != nkIndexNode)
        return false;
    auto* i = static_cast<IndexNode*>(n);
    return i->memberAccess && i->member && i->member->kind == nkFieldDef;
}

bool IsIndexerAccess(INode* n) {
    if (!n || n->kind != nkIndexNode)
        return false;
    auto* i = static_cast<IndexNode*>(n);
    return !i->memberAccess && i->indexGetter;
}

// The callee's nativeEntry holds a small operation code here, not an address. The result true
// means that control has already gone to T or F and there is no value to read; false leaves the
// value, if there is one, in g.result. A dest of 0 or more names the register to fill, -1 leaves
// the choice here, and -2 marks a condition whose temporary scope the caller opened: it is closed
// here when the jumps are made, and by the caller otherwise.
bool GenIntrinsic(GenInfo& g, FunctionDef* fn, std::vector<INode*>& list, MIR_insn_t T, MIR_insn_t F, int dest) {
    const int code = static_cast<int>(reinterpret_cast<uintptr_t>(fn->nativeEntry));
    const bpType& ret = ResultOf(fn->functionType);
    INode* first = list.empty() ? nullptr : list[0];
    INode* second = list.size() > 1 ? list[1] : nullptr;
    if (code == kZbAndAnd || code == kZbOrOr) {
        const bool isAnd = code == kZbAndAnd;
        // M is where the second operand starts. For && a true first operand goes to M and a false
        // one straight to F; for || a false one goes to M and a true one straight to T. The second
        // operand is thus skipped once the first has decided.
        MIR_insn_t M = MIR_new_label(g.ctx);
        const bool given = T != nullptr;
        // Without labels from the caller a value is wanted, so the operands branch to local labels
        // and the outcome is turned into 1 or 0 at the end.
        if (!given) {
            T = MIR_new_label(g.ctx);
            F = MIR_new_label(g.ctx);
        }
        g.TmpScopeIn();
        if (!Gen(g, first, &type_bool, isAnd ? M : T, isAnd ? F : M, -2)) {
            const MIR_op_t v = IsUndef(g.result) ? g.Int(0) : g.result;
            g.TmpScopeOut();
            // One conditional jump is enough, since the other outcome falls through to M, which is
            // appended next. An operand without a result counts as 0, that is false.
            g.Emit(isAnd ? MIR_BF : MIR_BT, LabelOp(g, isAnd ? F : T), v);
        }
        g.Append(M);
        g.TmpScopeIn();
        if (!Gen(g, second, &type_bool, T, F, -2)) {
            const MIR_op_t v = IsUndef(g.result) ? g.Int(0) : g.result;
            g.TmpScopeOut();
            // What follows the second operand is not its target, so both outcomes need a jump of
            // their own here.
            if (isAnd) {
                g.Emit(MIR_BT, LabelOp(g, T), v);
                g.Emit(MIR_JMP, LabelOp(g, F));
            } else {
                g.Emit(MIR_BF, LabelOp(g, F), v);
                g.Emit(MIR_JMP, LabelOp(g, T));
            }
        }
        if (!given) {
            const int r = dest >= 0 ? dest : g.GetTmpReg(MIR_T_I64, "tmpAND", false);
            MIR_insn_t E = MIR_new_label(g.ctx);
            // The jump to E keeps the true path from running into the block at F, which would
            // overwrite the 1 with 0.
            g.Append(T);
            g.Emit(MIR_MOV, g.Reg(r), g.Int(1));
            g.Emit(MIR_JMP, LabelOp(g, E));
            g.Append(F);
            g.Emit(MIR_MOV, g.Reg(r), g.Int(0));
            g.Append(E);
            g.result = g.Reg(r);
            g.owned = false;
            return false;
        }
        if (dest == -2)
            g.TmpScopeOut();
        return true;
    }
    // The operand's result is passed on as it stands and dest is not used, so a caller must take
    // the value from g.result.
    if (code == kZbExt) {
        Gen(g, first, nullptr, nullptr, nullptr, -1);
        return false;
    }
    // Negating a condition costs no instruction when the operand can branch: it gets the two
    // labels swapped. Otherwise a constant is folded now, and other values are flipped by XOR with
    // 1, which is right only because a bool is 0 or 1. A kZbNot with another result type goes on
    // to the bitwise form at the end.
    if (code == kZbNot && ret.kind == bpBool) {
        if (Gen(g, first, &type_bool, F, T, dest))
            return true;
        const MIR_op_t v = IsUndef(g.result) ? g.Int(0) : g.result;
        if (v.mode == MIR_OP_INT || v.mode == MIR_OP_UINT) {
            g.result = g.Int(v.u.i ^ 1);
            return false;
        }
        const int r = g.GetTmpReg(MIR_T_I64, "tmp", false);
        g.Emit(MIR_XOR, g.Reg(r), v, g.Int(1));
        g.result = g.Reg(r);
        g.owned = false;
        return false;
    }
    if (ret.kind == bpNil) {
        // The compound forms and increments.
        if (!first)
            return false;
        bpType* lt = first->GetType();
        bpType type = lt ? *lt : bpType(bpInt);
        auto* var = first->kind == nkVarNode ? static_cast<VarNode*>(first) : nullptr;
        // A name qualifies only when it stands for nothing but its argument register: a
        // replacement, a loop variable, a by-reference argument, a global or a class is excluded.
        // The index is checked against argRegs before it is used below.
        const bool plainParameter = var && !var->replacement && !var->local && !var->foreachNode &&
                                    !var->byRefArgument && !type.isRef && type.kind != bpNil && !var->globalAddress &&
                                    !var->classRef && var->argumentIndex >= 0 &&
                                    static_cast<size_t>(var->argumentIndex) < g.argRegs.size();
        if (var && !var->replacement && var->local && var->local->slot >= 0) {
            ApplyInPlace(g, code, g.Reg(var->local->slot), second, type);
        } else if (plainParameter) {
            // A parameter is the callee's own copy: it changes in its register.
            ApplyInPlace(g, code, g.Reg(g.argRegs[static_cast<size_t>(var->argumentIndex)]), second, type);
        } else if (type.isRef && !IsPropertyAccess(first) && !IsIndexerAccess(first)) {
            // An address to change in place: a field, an array element or what
            // "Refindex" returns. A property or an indexer stored through
            // "Newindex" has none and takes the read-and-store-back form.
            MIR_op_t address = InReg(g, Value(g, first, nullptr, -1), bpType(bpPtr), "addr");
            bpType plain = type;
            plain.isRef = false;
            const int r = g.GetTmpReg(RegTypeOf(plain), "tmp", false);
            // The old value is loaded before ApplyInPlace generates the right side. If a field
            // holds 5 and the right side is a call that sets the field to 100 and returns 2, an
            // addition stores 7.
            g.MemLoad(plain.kind, static_cast<int>(address.u.reg), 0, g.Reg(r));
            ApplyInPlace(g, code, g.Reg(r), second, plain);
            g.MemStore(plain.kind, static_cast<int>(address.u.reg), 0, g.Reg(r));
        } else {
            // Neither a register nor an address: read, compute, and store back
            // through the operand's own store.
            bpType plain = type;
            plain.isRef = false;
            // The flag is cleared on the node's own type so that reading it gives a value and not
            // an address. It must be set again before GenAssign2 runs, because the same type
            // object describes the target of the store.
            const bool wasRef = lt && lt->isRef;
            if (wasRef)
                lt->isRef = false;
            const MIR_op_t v = Value(g, first, &plain, -1);
            if (wasRef)
                lt->isRef = true;
            const int r = g.GetTmpReg(RegTypeOf(plain), "tmp", false);
            g.Emit(MovCode(plain), g.Reg(r), v);
            ApplyInPlace(g, code, g.Reg(r), second, plain);
            // GenAssign2 takes its source as a node, so the register with the new value is wrapped
            // in a local one.
            LocalNode back(plain);
            back.slot = r;
            first->GenAssign2(g, &back);
        }
        // These forms yield no value, and clearing g.result keeps a caller from picking up an
        // operand left there.
        g.result = Undef();
        g.owned = false;
        return false;
    }
    // The left operand is generated before the right one, so their side effects happen in source
    // order.
    const MIR_op_t A = Value(g, first, nullptr, -1);
    if (code == kZbFmod || code == kZbDmod) {
        const int r = g.GetTmpReg(RegTypeOf(ret), "tmp", false);
        const bool f = code == kZbFmod;
        const MIR_op_t B = Value(g, second, nullptr, -1);
        const MIR_type_t t2[2] = {f ? MIR_T_F : MIR_T_D, f ? MIR_T_F : MIR_T_D};
        std::vector<MIR_op_t> ops{
            g.GetProto(f ? MIR_T_F : MIR_T_D, 2, t2, false),
            g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(f ? reinterpret_cast<void*>(&FloatRemainder)
                                                                     : reinterpret_cast<void*>(&DoubleRemainder)))),
            g.Reg(r), A, B};
        CallArr(g, ops);
        g.result = g.Reg(r);
        g.owned = false;
        return false;
    }
    if (second) {
        const MIR_op_t B = Value(g, second, nullptr, -1);
        // A comparison used as a condition becomes a single compare-and-branch. The branch opcodes
        // follow the order of the comparisons, so the distance from MIR_EQ is also the distance
        // from MIR_BEQ: MIR_EQ itself gives MIR_BEQ, and the opcode three places on gives the
        // branch three places on. The temporary scope is closed first, because code placed after
        // the two jumps would not be reached.
        if (T && IsComparison(code)) {
            if (dest == -2)
                g.TmpScopeOut();
            const int branch = code - MIR_EQ + MIR_BEQ;
            g.Emit(static_cast<MIR_insn_code_t>(branch), LabelOp(g, T), A, B);
            g.Emit(MIR_JMP, LabelOp(g, F));
            return true;
        }
        const int r = dest >= 0 ? dest : g.GetTmpReg(RegTypeOf(ret), "tmp", false);
        g.Emit(static_cast<MIR_insn_code_t>(code), g.Reg(r), A, B);
        g.result = g.Reg(r);
        g.owned = false;
        return false;
    }
    // One operand remains. XOR with -1 flips the bits, so 5 becomes -6, and MIR_EXT32 keeps the
    // low 32 bits with their sign, so 0x100000005 becomes 5 and 0xFFFFFFFF becomes -1. Other codes
    // are MIR opcodes with one source.
    const int r = dest >= 0 ? dest : g.GetTmpReg(RegTypeOf(ret), "tmp", false);
    if (code == kZbNots)
        g.Emit(MIR_XORS, g.Reg(r), A, g.Int(-1));
    else if (code == kZbLongNot || code == kZbNot)
        g.Emit(MIR_XOR, g.Reg(r), A, g.Int(-1));
    else if (code == kZbTrunc)
        g.Emit(MIR_EXT32, g.Reg(r), A);
    else
        g.Emit(static_cast<MIR_insn_code_t>(code), g.Reg(r), A);
    g.result = g.Reg(r);
    g.owned = false;
    return false;
}

// For these natives FunctionCallNode::Gen2 leaves out the null checks of the receiver. A missing
// definition or native gives false, which keeps the checks.
bool NullAccepting(const FunctionDef* f) {
    if (!f || !f->nativeEntry)
        return false;
    const void* n = f->nativeEntry;
    return n == reinterpret_cast<void*>(&zb_object::Eq) || n == reinterpret_cast<void*>(&zb_object::Neq) ||
           n == reinterpret_cast<void*>(&zb_object::ToString);
}

// The test goes by the native's address and not by a name, so an == with an implementation of its
// own is still called.
bool IsObjectIdentity(const FunctionDef* f) {
    return f && (f->nativeEntry == reinterpret_cast<void*>(&zb_object::Eq) ||
                 f->nativeEntry == reinterpret_cast<void*>(&zb_object::Neq));
}

// Object == and != compare the two pointers, as the natives do: made in
// place, so a loop testing its elements against null makes no call.
bool GenObjectIdentity(GenInfo& g, FunctionDef* fn, std::vector<INode*>& list, const bpType& type, MIR_insn_t T,
                       MIR_insn_t F, int dest) {
    const bool eq = fn->nativeEntry == reinterpret_cast<void*>(&zb_object::Eq);
    // The callee's type lists the two operand types first and the result last.
    // FunctionCallNode::Gen2 checks that there are three entries before it comes here, so both
    // indexes exist.
    const MIR_op_t A = Value(g, list[0], &type.templateArgs[0], -1);
    const MIR_op_t B = Value(g, list[1], &type.templateArgs[1], -1);
    if (T) {
        if (dest == -2)
            g.TmpScopeOut();
        g.Emit(eq ? MIR_BEQ : MIR_BNE, LabelOp(g, T), A, B);
        g.Emit(MIR_JMP, LabelOp(g, F));
        return true;
    }
    const int r = dest >= 0 ? dest : g.GetTmpReg(MIR_T_I64, "tmp", false);
    g.Emit(eq ? MIR_EQ : MIR_NE, g.Reg(r), A, B);
    g.result = g.Reg(r);
    g.owned = false;
    return false;
}

// GenStringEquality takes over a call that passes this test. It compares sizes and data pointers
// before it falls back on the same native.
bool IsStringEquality(const FunctionDef* f) {
    return f && (f->nativeEntry == reinterpret_cast<void*>(&ZbStringEq) ||
                 f->nativeEntry == reinterpret_cast<void*>(&ZbStringNeq));
}

// A call of a native that never fails, with pointer arguments and an int result.
void CallPure(GenInfo& g, void* native, const char* name, int result, std::initializer_list<MIR_op_t> args) {
    // The prototype reads its argument types from these two entries, so this helper takes at most
    // two arguments. The result is declared as 32 bits wide, and the callers extend it to fill the
    // register.
    const MIR_type_t pp[2] = {MIR_T_P, MIR_T_P};
    std::vector<MIR_op_t> ops{g.GetProto(MIR_T_I32, static_cast<int>(args.size()), pp, false),
                              g.GetNamedFunc(name, native), g.Reg(result)};
    ops.insert(ops.end(), args.begin(), args.end());
    CallArr(g, ops);
}

// String == and !=: texts of other lengths differ and shared bytes are
// equal, both told in place; the native compares the rest.
bool GenStringEquality(GenInfo& g, FunctionDef* fn, std::vector<INode*>& list, const bpType& type, int dest) {
    const bool eq = fn->nativeEntry == reinterpret_cast<void*>(&ZbStringEq);
    // Both operands must be in registers because they serve as base addresses of the memory reads
    // below.
    const MIR_op_t A = InReg(g, Value(g, list[0], &type.templateArgs[0], -1), bpType(bpPtr), "a");
    const MIR_op_t B = InReg(g, Value(g, list[1], &type.templateArgs[1], -1), bpType(bpPtr), "b");
    const int r = dest >= 0 ? dest : g.GetTmpReg(MIR_T_I64, "tmp", false);
    const int x = g.GetTmpReg(MIR_T_I64, "x", false);
    const int y = g.GetTmpReg(MIR_T_I64, "y", false);
    const int a = static_cast<int>(A.u.reg), b = static_cast<int>(B.u.reg);
    MIR_insn_t differ = MIR_new_label(g.ctx), same = MIR_new_label(g.ctx), done = MIR_new_label(g.ctx);
    // The sizes are compared first: a text of 3 against one of 4 goes to differ, which gives 0 for
    // == and 1 for !=, without a look at the bytes.
    g.Emit(MIR_MOV, g.Reg(x), g.Mem(MIR_T_I64, offsetof(zb_string, size), a));
    g.Emit(MIR_BNE, LabelOp(g, differ), g.Reg(x), g.Mem(MIR_T_I64, offsetof(zb_string, size), b));
    g.Emit(MIR_MOV, g.Reg(x), g.Mem(MIR_T_I64, offsetof(zb_string, data), a));
    g.Emit(MIR_MOV, g.Reg(y), g.Mem(MIR_T_I64, offsetof(zb_string, data), b));
    // With equal sizes, one data pointer shared by both strings settles the matter, and two null
    // pointers match in the same way. Only different pointers lead to the call.
    g.Emit(MIR_BEQ, LabelOp(g, same), g.Reg(x), g.Reg(y));
    CallPure(g, fn->nativeEntry, eq ? "string::Eq(string,string,bool)" : "string::Neq(string,string,bool)", r, {A, B});
    // The native's answer is a bool, so only the low byte is kept and the rest of the register is
    // filled from it.
    g.Emit(MIR_EXT8, g.Reg(r), g.Reg(r));
    g.Emit(MIR_JMP, LabelOp(g, done));
    g.Append(differ);
    g.Emit(MIR_MOV, g.Reg(r), g.Int(eq ? 0 : 1));
    g.Emit(MIR_JMP, LabelOp(g, done));
    g.Append(same);
    g.Emit(MIR_MOV, g.Reg(r), g.Int(eq ? 1 : 0));
    g.Append(done);
    g.result = g.Reg(r);
    g.owned = false;
    return false;
}

// Array.GetHashCode of a string: a hash its bytes keep is read in place.
bool GenStringHash(GenInfo& g, FunctionDef* fn, std::vector<INode*>& list, const bpType& type, int dest) {
    const MIR_op_t A = InReg(g, Value(g, list[0], &type.templateArgs[0], -1), bpType(bpPtr), "s");
    const int r = dest >= 0 ? dest : g.GetTmpReg(MIR_T_I64, "tmp", false);
    const int d = g.GetTmpReg(MIR_T_I64, "bytes", false);
    const int h = g.GetTmpReg(MIR_T_I64, "head", false);
    MIR_insn_t make = MIR_new_label(g.ctx), done = MIR_new_label(g.ctx);
    g.Emit(MIR_MOV, g.Reg(d), g.Mem(MIR_T_I64, offsetof(zb_string, data), static_cast<int>(A.u.reg)));
    // Without bytes there is no head in front of them to read, so the null test must come before
    // the loads at negative offsets.
    g.Emit(MIR_BEQ, LabelOp(g, make), g.Reg(d), g.Int(0));
    // The head lies directly before the bytes, which makes the offsets negative. If it were 16
    // bytes long with a field at 4, that field would be read at the bytes' address minus 12.
    const int64_t head = -static_cast<int64_t>(sizeof(ZbStringHead));
    g.Emit(MIR_MOV, g.Reg(h), g.Mem(MIR_T_U32, head + offsetof(ZbStringHead, holders), d));
    // The flag shares its word with the holders, so it is masked out before the test. When it is
    // clear, the hash field is not used and the native is called.
    g.Emit(MIR_AND, g.Reg(h), g.Reg(h), g.Int(kStringHashKnown));
    g.Emit(MIR_BEQ, LabelOp(g, make), g.Reg(h), g.Int(0));
    // Loading as a signed 32-bit value matches the extension after the native call, so both paths
    // leave the same register contents for the same hash.
    g.Emit(MIR_MOV, g.Reg(r), g.Mem(MIR_T_I32, head + offsetof(ZbStringHead, hash), d));
    g.Emit(MIR_JMP, LabelOp(g, done));
    g.Append(make);
    CallPure(g, fn->nativeEntry, "::GetHashCode(string,int)", r, {A});
    g.Emit(MIR_EXT32, g.Reg(r), g.Reg(r));
    g.Append(done);
    g.result = g.Reg(r);
    g.owned = false;
    return false;
}

}  // namespace

// Passes the preparation on to the callee and the arguments without running the call. What it
// reaches there includes IsNode::Gen2Inactive, which makes the bound variable of a type test and
// gives it a starting value.
void FunctionCallNode::Gen2Inactive(GenInfo& g) {
    if (construction)
        return;
    if (callee)
        callee->Gen2Inactive(g);
    for (INode* a : args)
        if (a)
            a->Gen2Inactive(g);
}

// Takes the special cases first: constructions, inlined self calls, callees held in expressions
// and operators made in place. An ordinary call then goes through a fixed order: fetch a by-value
// receiver, reserve the result, generate receiver and arguments, find the function, call, and
// store the receiver back. T and F are passed on only to constructions, intrinsics and object
// identity; the other forms return false with a value in g.result.
bool FunctionCallNode::Gen2(GenInfo& g, bpType* want, MIR_insn* T, MIR_insn* F, int dest) {
    if (construction)
        return construction->Gen2(g, want, T, F, dest);
    if (!callee)
        return false;
    if (g.selfLoop && ZbSelfCallInline(g, this, dest))
        return false;
    // Room for the receiver, which a member call puts in front.
    ScratchList<INode*> listed;
    std::vector<INode*>& list = listed.list;
    list.reserve(args.size() + 1);
    list.assign(args.begin(), args.end());
    bpType* ct = callee->GetType();
    auto* access = callee->kind == nkIndexNode ? static_cast<IndexNode*>(callee) : nullptr;
    const bpType& ret = ResultOf(calleeType);
    if (!access || (ct && ct->kind == bpFunc) || access->closure) {
        // A closure or a function pointer held in an expression.
        const bool closure = calleeType.kind == bpFunc;
        MIR_op_t res = g.FunctionRetReg(ret, dest, "funcret", false, false, false);
        MIR_op_t fnValue = InReg(g, Value(g, callee, nullptr, -1), bpType(bpPtr), "fn");
        ScratchList<MIR_op_t> opsListed;
        std::vector<MIR_op_t>& ops = opsListed.list;
        ops.reserve(args.size() + 5);  // with the result, receiver and bound argument
        // The list follows the operand order of a MIR call. Entry 0, the prototype, stays
        // undefined when it is handed to g.Call together with the type, and entry 1 is the
        // function. A result operand comes next, but only if the call has one.
        ops.assign(2, Undef());
        g.NullCheck(fnValue);
        if (closure) {
            // A closure is an object: its first word leads to its table, and the word at offset
            // 16, the third entry, is the function to call. The closure itself is then passed as
            // the first argument. A plain function pointer is called directly.
            const int r = g.NewFuncReg(MIR_T_I64, "vptr");
            g.Emit(MIR_MOV, g.Reg(r), g.Mem(MIR_T_I64, 0, static_cast<int>(fnValue.u.reg)));
            g.Emit(MIR_MOV, g.Reg(r), g.Mem(MIR_T_I64, 16, r));
            ops[1] = g.Reg(r);
        } else {
            ops[1] = fnValue;
        }
        if (!IsUndef(res))
            ops.push_back(res);
        if (closure) {
            g.NullCheck(fnValue);
            ops.push_back(fnValue);
        }
        size_t pos = 0;
        for (INode* a : args) {
            // Arguments beyond the declared parameter types are generated with no wanted type.
            const bpType* w = pos < calleeType.templateArgs.size() ? &calleeType.templateArgs[pos] : nullptr;
            ops.push_back(Value(g, a, w, -1));
            ++pos;
        }
        g.Call(calleeType, ops);
        g.result = res;
        g.owned = true;
        g.InterfaceOffset(want, &ret, false);
        return false;
    }
    bpType* bt = access->base ? access->base->GetType() : nullptr;
    const bool throughClass = bt && bt->kind == bpClass;
    // The inline operators see the receiver as operand 0. Through a class name there is no object,
    // so the list is just the written arguments.
    if (!throughClass)
        list.insert(list.begin(), access->base);
    INode* member = access->member;
    FunctionDef* fn = AsFunction(member);
    if (fn) {
        const uintptr_t native = reinterpret_cast<uintptr_t>(fn->nativeEntry);
        // Values from 1 to 1999 are operation codes for GenIntrinsic. Zero means that there is no
        // native, and larger values are real addresses.
        if (native >= 1 && native < 2000)
            return GenIntrinsic(g, fn, list, T, F, dest);
        if (IsObjectIdentity(fn) && list.size() == 2 && calleeType.templateArgs.size() == 3)
            return GenObjectIdentity(g, fn, list, calleeType, T, F, dest);
        if (IsStringEquality(fn) && list.size() == 2 && calleeType.templateArgs.size() == 3)
            return GenStringEquality(g, fn, list, calleeType, dest);
        if (fn->nativeEntry == reinterpret_cast<void*>(&GetHashCodeS) && list.size() == 1 &&
            calleeType.templateArgs.size() == 2)
            return GenStringHash(g, fn, list, calleeType, dest);
    }
    const bool checkNull = !NullAccepting(fn);
    // Needs checkNull to be fixed first: for a native that accepts null the lambda does nothing,
    // and otherwise it tests only operands whose type calls for it.
    auto maybeCheck = [&](INode* node, MIR_op_t v) {
        if (checkNull && node && NeedsNullCheck(node->GetType()))
            g.NullCheck(v);
    };
    // Receivers fetched by value through a property or an indexer are written
    // back after the call.
    MIR_op_t propertyReceiver = Undef(), indexedReceiver = Undef();
    INode* front = list.empty() ? nullptr : list.front();
    if (!throughClass && front && (IsPropertyAccess(front) || IsIndexerAccess(front)) && front->GetType() &&
        front->GetType()->isRef) {
        // The reference flag is off just while the value is fetched. The method then works on this
        // register, and the store after the call is what makes its changes reach the property or
        // indexer: for o.Pos.Move(1), Pos is read, moved and stored back.
        bpType* ft = front->GetType();
        ft->isRef = false;
        MIR_op_t v = Value(g, front, nullptr, -1);
        ft->isRef = true;
        v = InReg(g, v, *ft, "recv");
        maybeCheck(front, v);
        (IsPropertyAccess(front) ? propertyReceiver : indexedReceiver) = v;
    }
    MIR_op_t res = g.FunctionRetReg(ret, dest, "funcret", false, false, false);
    ScratchList<MIR_op_t> opsListed;
    std::vector<MIR_op_t>& ops = opsListed.list;
    ops.reserve(args.size() + 5);  // with the result, receiver and bound argument
    ops.assign(2, Undef());
    if (!IsUndef(res))
        ops.push_back(res);
    const size_t n = args.size();
    // The callee's type counts the receiver and the result too, so p is the number of arguments
    // expected besides the receiver. Four entries give p = 2: with two written arguments the base
    // is passed as receiver, while with three the first argument takes its place.
    const size_t p = calleeType.templateArgs.size() >= 2 ? calleeType.templateArgs.size() - 2 : 0;
    int object = -1;
    bool passed = false;
    bool firstStandsIn = false;
    MIR_insn_t skipped = nullptr;
    if (!IsUndef(propertyReceiver)) {
        ops.push_back(propertyReceiver);
        object = static_cast<int>(propertyReceiver.u.reg);
        passed = true;
    } else if (throughClass) {
    } else if (n == p) {
        MIR_op_t v;
        if (!IsUndef(indexedReceiver)) {
            v = indexedReceiver;
        } else {
            v = Value(g, access->base, calleeType.templateArgs.empty() ? nullptr : &calleeType.templateArgs[0], -1);
            // A member function pointer needs its receiver in a register, so a constant or memory
            // operand is moved there first.
            if (v.mode != MIR_OP_REG && calleeType.kind == bpMemFuncPtr)
                v = InReg(g, v, bpType(bpPtr), "recv");
            if (access->optionalChaining && IsUndef(res) && v.mode == MIR_OP_REG &&
                NeedsNullCheck(access->base->GetType())) {
                // o?.Method(...): with o null neither the arguments nor the call
                // are evaluated (only void methods are accepted here).
                skipped = MIR_new_label(g.ctx);
                // The jump replaces the null check, since null is allowed here. Its label is
                // appended right after the call.
                g.Emit(MIR_BEQ, MIR_new_label_op(g.ctx, skipped), v, g.Int(0));
            } else {
                maybeCheck(access->base, v);
            }
        }
        ops.push_back(v);
        if (v.mode == MIR_OP_REG)
            object = static_cast<int>(v.u.reg);
        passed = true;
    } else if (member && member->kind == nkVariableDef && !static_cast<VariableDef*>(member)->isStatic) {
        // The function pointer lives in a field of this object. The object is needed to read the
        // pointer but is not passed as an argument, so passed stays false and the arguments start
        // at the first parameter type.
        MIR_op_t v = InReg(g, Value(g, access->base, nullptr, -1), bpType(bpPtr), "obj");
        maybeCheck(access->base, v);
        object = static_cast<int>(v.u.reg);
    } else {
        firstStandsIn = true;
    }
    // Once a receiver has been passed, entry 0 of the parameter types is used up and the first
    // written argument belongs to entry 1.
    size_t pos = passed ? 1 : 0;
    for (size_t i = 0; i < args.size(); ++i, ++pos) {
        INode* a = args[i];
        MIR_op_t v;
        // The receiver node was already generated above, so its register is reused and its side
        // effects do not happen twice.
        if (!IsUndef(indexedReceiver) && a == front) {
            v = indexedReceiver;
        } else {
            const bpType* w = pos < calleeType.templateArgs.size() ? &calleeType.templateArgs[pos] : nullptr;
            v = Value(g, a, w, -1);
        }
        if (i == 0 && firstStandsIn) {
            // For an interface method, or a non-static one with a slot, the function is looked up
            // through the object. The first argument is therefore put in a register, which is
            // remembered for GetFuncNode.
            const bool virtualCall =
                (member && member->kind == nkIFunctionDef) || (fn && fn->slot >= 0 && !fn->isStatic);
            if (virtualCall || calleeType.kind == bpMemFuncPtr)
                v = InReg(g, v, bpType(bpPtr), "recv");
            if (virtualCall && v.mode == MIR_OP_REG)
                object = static_cast<int>(v.u.reg);
            if (calleeType.kind == bpMemFuncPtr && a && NeedsNullCheck(a->GetType()))
                g.NullCheck(v);
        }
        ops.push_back(v);
    }
    bpType* callType = &calleeType;
    bpType parseType;
    if (throughClass && ParsesEnumName(fn, bt)) {
        // E.Index("name") as E["name"]: without the definition the native would
        // read whatever the register holds.
        parseType = calleeType;
        if (!parseType.templateArgs.empty())
            parseType.templateArgs.insert(parseType.templateArgs.end() - 1, bpType(bpPtr));
        callType = &parseType;
        ops.push_back(g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(bt->enumDef))));
    }
    // The lookup waits until the arguments are generated, because the receiver may be one of them.
    // A value of -1 means that no object register is known.
    ops[1] = g.GetFuncNode(member, passed || firstStandsIn ? object : (object >= 0 ? object : -1));
    if (IsUndef(ops[1]))
        ops[1] = g.Int(0);
    // A function pointer held in a variable is tested before the call.
    if (member && member->kind == nkVariableDef)
        g.NullCheck(ops[1]);
    g.Call(*callType, ops);
    // A skipped call has nothing to store back: the label is made only when neither kind of
    // fetched receiver is in use.
    if (skipped)
        g.Append(skipped);
    // Stores the receiver, perhaps changed by the method, through the operand's own assignment.
    // These stores generate code that may leave something else in g.result, so the call's result
    // is set only afterwards.
    for (const MIR_op_t& receiver : {indexedReceiver, propertyReceiver}) {
        if (IsUndef(receiver))
            continue;
        bpType t = *front->GetType();
        t.isRef = false;
        LocalNode back(t);
        back.slot = static_cast<int>(receiver.u.reg);
        front->GenAssign2(g, &back);
    }
    g.result = res;
    g.owned = true;
    g.InterfaceOffset(want, &ret, false);
    return false;
}

// ---------------------------------------------------------------------------
// Strings

bool StringNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int dest) {
    // The slot register holds the address of the string being built. It starts with the leading
    // text or empty, and the parts are then appended from left to right, with shorter paths for
    // literals and ints.
    const bpType& type = *GetType();
    const MIR_op_t slot = g.FunctionRetReg(type, dest, nullptr, false, false, false);
    auto fn = [&](const char* name, void* address) { return g.GetNamedFunc(name, address); };
    // The natives' names as constants: no text is built for them.
    auto named = [&](const char* narrow, const char* wider) { return wide ? wider : narrow; };
    // The address of the node's own text goes into the generated code as a constant. The node must
    // therefore live, with its text unchanged, for as long as that code can run.
    auto address = [](const std::string& t) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(t.c_str())); };
    if (!text.empty()) {
        Call2P(g,
               fn(named("string::InitChar", "wstring::InitChar"), wide ? reinterpret_cast<void*>(&zb_wstring::InitChar)
                                                                       : reinterpret_cast<void*>(&zb_string::InitChar)),
               slot, g.Int(address(this->text)));
    } else if (wide || dest >= 0) {
        // (A slot of its own was zeroed when it was made: an empty string.)
        g.CallProtoP(fn(named("string::Init", "wstring::Init"),
                        wide ? reinterpret_cast<void*>(&zb_wstring::Init) : reinterpret_cast<void*>(&zb_string::Init)),
                     slot);
    }
    for (INode* part : parts) {
        if (!part)
            continue;
        if (!wide && part->kind == nkStringNode && static_cast<StringNode*>(part)->parts.empty()) {
            // Literal text of a length known here (up to a NUL, as everywhere
            // else literals are read).
            const std::string& literal = static_cast<StringNode*>(part)->text;
            const MIR_type_t ppl[3] = {MIR_T_P, MIR_T_P, MIR_T_I64};
            MIR_op_t ops[5] = {g.GetProto(MIR_T_UNDEF, 3, ppl, false),
                               fn("string::AddAssignText", reinterpret_cast<void*>(&zb_string::AddAssignText)), slot,
                               g.Int(address(literal)), g.Int(static_cast<int64_t>(std::strlen(literal.c_str())))};
            g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 5, ops));
            continue;
        }
        if (part->kind == nkStringNode && static_cast<StringNode*>(part)->parts.empty()) {
            Call2P(g,
                   fn(named("string::AddAssignChar", "wstring::AddAssignChar"),
                      wide ? reinterpret_cast<void*>(&zb_wstring::AddAssignChar)
                           : reinterpret_cast<void*>(&zb_string::AddAssignChar)),
                   slot, g.Int(address(static_cast<StringNode*>(part)->text)));
            continue;
        }
        if (!wide) {
            // An int's text is appended as it is made: no string of its own.
            auto* call = part->kind == nkFunctionCallNode ? static_cast<FunctionCallNode*>(part) : nullptr;
            auto* access = call && call->args.empty() && call->callee && call->callee->kind == nkIndexNode
                               ? static_cast<IndexNode*>(call->callee)
                               : nullptr;
            FunctionDef* member = access && access->memberAccess ? AsFunction(access->member) : nullptr;
            bpType* bt = access && access->base ? access->base->GetType() : nullptr;
            // Only ToString without arguments on an int held by value qualifies. A reference would
            // supply an address where the native expects the 32-bit number.
            if (member && bt && bt->kind == bpInt && !bt->isRef &&
                member->nativeEntry == reinterpret_cast<void*>(&zb_int::ToString_1)) {
                const MIR_type_t pi[2] = {MIR_T_P, MIR_T_I32};
                // Value emits the operand's code while the array is being filled, so the number is
                // ready when the call is appended afterwards.
                MIR_op_t ops[4] = {g.GetProto(MIR_T_UNDEF, 2, pi, false),
                                   fn("string::AddAssignInt", reinterpret_cast<void*>(&zb_string::AddAssignInt)), slot,
                                   Value(g, access->base, nullptr, -1)};
                g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 4, ops));
                continue;
            }
        }
        const MIR_op_t v = Value(g, part, nullptr, -1);
        bpType* pt = part->GetType();
        if (wide && pt && pt->kind == bpString) {
            // The text of a value is a byte string: converted while appended.
            Call2P(g, fn("wstring::AddAssignString", reinterpret_cast<void*>(&zb_wstring::AddAssignString)), slot, v);
            continue;
        }
        Call2P(
            g,
            fn(named("string::AddAssign", "wstring::AddAssign"),
               wide ? reinterpret_cast<void*>(&zb_wstring::AddAssign) : reinterpret_cast<void*>(&zb_string::AddAssign)),
            slot, v);
    }
    g.result = slot;
    g.owned = true;
    return false;
}

namespace {

// A plain string local: not a parameter, a loop variable, a by-reference
// name or a captured one (those are rewritten, so they carry a replacement).
// An assignment's target is read for writing (refMode); nothing else may be.
VarDefNode* PlainStringLocal(INode* n, bool target) {
    if (!n || n->kind != nkVarNode)
        return nullptr;
    auto* v = static_cast<VarNode*>(n);
    if (!v->local || v->replacement || v->foreachNode || v->globalAddress || v->byRefArgument || v->declaredRef ||
        (v->refMode && !target))
        return nullptr;
    bpType* t = v->GetType();
    if (!t || t->kind != bpString || (t->isRef && !target))
        return nullptr;
    return v->local;
}

}  // namespace

namespace zbgen {

// s = "${s}..." with s a plain string local and the rest literal text or other
// plain string locals: the rest is appended to s in place. The result is the
// same text; only the copy of s into a temporary and back is left out, which
// turns a loop of appends from quadratic into linear time. Anything the rest
// could change s through (calls, nested interpolations, s itself) keeps the
// general form.
bool GenSelfAppend(GenInfo& g, INode* target, INode* value) {
    VarDefNode* local = PlainStringLocal(target, true);
    if (!local || !value || value->kind != nkStringNode)
        return false;
    auto* text = static_cast<StringNode*>(value);
    // The text must begin with s itself. In "x${s}" the old content would have to move, which an
    // append cannot do.
    if (text->wide || !text->text.empty() || text->parts.empty() || PlainStringLocal(text->parts[0], false) != local)
        return false;
    // The checks finish before anything is emitted, because a return of false sends the caller to
    // the general form and half an append must not be left behind. Part 0 was matched above, so
    // only its format is looked at.
    for (size_t i = 0; i < text->parts.size(); ++i) {
        if (i < text->formats.size() && !text->formats[i].empty())
            return false;
        if (i == 0)
            continue;
        INode* part = text->parts[i];
        if (!part)
            return false;
        if (part->kind == nkStringNode) {
            auto* literal = static_cast<StringNode*>(part);
            if (literal->wide || !literal->parts.empty())
                return false;
            continue;
        }
        VarDefNode* other = PlainStringLocal(part, false);
        if (!other || other == local)
            return false;
    }
    // The location of s is computed once and reused by the appends. For s = "${s}, ${t}" they are
    // the text ", " and then t.
    const MIR_op_t location = InReg(g, Value(g, target, nullptr, -1), bpType(bpPtr), "loc");
    for (size_t i = 1; i < text->parts.size(); ++i) {
        INode* part = text->parts[i];
        if (part->kind == nkStringNode) {
            const std::string& literal = static_cast<StringNode*>(part)->text;
            Call2P(g, g.GetNamedFunc("string::AddAssignChar", reinterpret_cast<void*>(&zb_string::AddAssignChar)),
                   location, g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(literal.c_str()))));
        } else {
            Call2P(g, g.GetNamedFunc("string::AddAssign", reinterpret_cast<void*>(&zb_string::AddAssign)), location,
                   Value(g, part, nullptr, -1));
        }
    }
    return true;
}

}  // namespace zbgen

// ---------------------------------------------------------------------------
// Ranges

bool RangeNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int dest) {
    bpType rt(bpRange);
    int r;
    if (dest >= 0) {
        r = dest;
    } else {
        r = g.GetTmpReg(MIR_T_I64, "range", false);
        // Without a destination the range lives in 16 bytes of the frame, and r gets their
        // address, the frame register plus the offset.
        const int offset = g.Alloc(16, Undef(), true);
        g.Emit(MIR_ADD, g.Reg(r), g.Reg(g.fpReg), g.Int(offset));
    }
    // The range is four 32-bit fields: start at 0, end at 4, the constant 1 at 8 and the form at
    // 12. An omitted bound is stored as INT32_MIN, so a range with only the end 5 holds INT32_MIN
    // and 5. The start is stored before the end is generated.
    const MIR_op_t from = start ? Value(g, start, &type_int, -1) : g.Int(INT32_MIN);
    g.Emit(MIR_MOV, g.Mem(MIR_T_I32, 0, r), from);
    const MIR_op_t to = end ? Value(g, end, &type_int, -1) : g.Int(INT32_MIN);
    g.Emit(MIR_MOV, g.Mem(MIR_T_I32, 4, r), to);
    g.Emit(MIR_MOV, g.Mem(MIR_T_I32, 8, r), g.Int(1));
    g.Emit(MIR_MOV, g.Mem(MIR_T_I32, 12, r), g.Int(form));
    g.result = g.Reg(r);
    g.owned = true;
    return false;
}

// ---------------------------------------------------------------------------
// Conditional and null-coalescing values

namespace {

// Moves a branch's value into the shared result register, taking its
// reference when it has none of its own.
void IntoResult(GenInfo& g, const bpType& type, MIR_op_t res) {
    // Stack values need no move here, as TernaryNode::Gen2 and OptNode::Gen2 pass the result's
    // register as the destination of the branch.
    if (type.kind == bpNil || IsStackValue(type) || IsUndef(res))
        return;
    if (IsUndef(g.result))
        g.result = g.Int(0);
    // The joined value is treated as owned whichever branch ran, so each path must bring exactly
    // one reference. An owned temporary gives up its pending release and its reference moves
    // along, while a borrowed value gets a new one. In c ? Make() : field, Make's reference moves
    // and the field's object is counted once more.
    if (!(g.result.mode == MIR_OP_REG && g.result.u.reg == res.u.reg)) {
        g.Emit(MovCode(type), res, g.result);
        if (g.owned && type.IsRefCountType())
            g.DropRelease(g.result);
    } else if (g.owned && type.IsRefCountType()) {
        return;
    }
    if (type.IsRefCountType() && !g.owned)
        g.IncRef(res, false);
}

}  // namespace

void TernaryNode::Gen2Inactive(GenInfo& g) {
    if (condition)
        condition->Gen2Inactive(g);
    if (thenValue)
        thenValue->Gen2Inactive(g);
    if (elseValue)
        elseValue->Gen2Inactive(g);
}

// The result register is reserved before the branches and outside their temporary scopes, so both
// can fill it and the value outlives them. The labels and wanted value of the caller are not used
// for branching: the outcome is always delivered as a value.
bool TernaryNode::Gen2(GenInfo& g, bpType* want, MIR_insn*, MIR_insn*, int dest) {
    const bpType type = *GetType();
    MIR_op_t res = Undef();
    if (type.kind != bpNil)
        res = g.FunctionRetReg(type, dest, "tern", false, false, false);
    MIR_insn_t end = MIR_new_label(g.ctx), yes = MIR_new_label(g.ctx), no = MIR_new_label(g.ctx);
    g.TmpScopeIn();
    // A true return means the condition has jumped to yes or no itself. Otherwise one jump for the
    // false case is enough, because the yes block follows at once.
    if (!Gen(g, condition, &type_bool, yes, no, -2)) {
        const MIR_op_t v = IsUndef(g.result) ? g.Int(0) : g.result;
        g.TmpScopeOut();
        g.Emit(MIR_BF, LabelOp(g, no), v);
    }
    const int into = res.mode == MIR_OP_REG ? static_cast<int>(res.u.reg) : -1;
    g.Append(yes);
    // Each branch has a temporary scope of its own, so its cleanup runs only on the path that made
    // the temporaries. IntoResult comes before the scope closes, so the result has its reference
    // before the branch's temporaries are released.
    g.TmpScopeIn();
    Gen(g, thenValue, &type, nullptr, nullptr, into);
    IntoResult(g, type, res);
    g.TmpScopeOut();
    g.Emit(MIR_JMP, LabelOp(g, end));
    g.Append(no);
    g.TmpScopeIn();
    Gen(g, elseValue, &type, nullptr, nullptr, into);
    IntoResult(g, type, res);
    g.TmpScopeOut();
    g.Append(end);
    if (type.kind == bpNil) {
        g.result = Undef();
        return false;
    }
    g.result = res;
    g.owned = true;
    g.InterfaceOffset(want, &type, false);
    return false;
}

// Assigns to the operand the condition selects, as in (c ? a : b) = v. The code for the value is
// generated in both branches, but a run passes through only one of them.
void TernaryNode::GenAssign2(GenInfo& g, INode* value) {
    MIR_insn_t end = MIR_new_label(g.ctx), yes = MIR_new_label(g.ctx), no = MIR_new_label(g.ctx);
    g.TmpScopeIn();
    if (!Gen(g, condition, &type_bool, yes, no, -2)) {
        const MIR_op_t v = IsUndef(g.result) ? g.Int(0) : g.result;
        g.TmpScopeOut();
        g.Emit(MIR_BF, LabelOp(g, no), v);
    }
    g.Append(yes);
    g.TmpScopeIn();
    if (thenValue)
        thenValue->GenAssign2(g, value);
    g.TmpScopeOut();
    g.Emit(MIR_JMP, LabelOp(g, end));
    g.Append(no);
    g.TmpScopeIn();
    if (elseValue)
        elseValue->GenAssign2(g, value);
    g.TmpScopeOut();
    g.Append(end);
}

bool OptNode::Gen2(GenInfo& g, bpType* want, MIR_insn*, MIR_insn*, int dest) {
    const bpType type = *GetType();
    const MIR_op_t res = g.FunctionRetReg(type, dest, "opt", false, false, false);
    if (IsUndef(res))
        return false;
    MIR_insn_t end = MIR_new_label(g.ctx);
    // Both operands aim at the same register, so the joined value needs no extra move when they
    // honour the destination.
    const int into = static_cast<int>(res.u.reg);
    g.TmpScopeIn();
    Gen(g, value, &type, nullptr, nullptr, into);
    IntoResult(g, type, res);
    g.TmpScopeOut();
    // A value other than 0 skips the fallback, which is then not evaluated. Only null is
    // overwritten, so no reference held in the register gets lost.
    g.Emit(MIR_BNE, LabelOp(g, end), res, g.Int(0));
    g.TmpScopeIn();
    Gen(g, fallback, &type, nullptr, nullptr, into);
    IntoResult(g, type, res);
    g.TmpScopeOut();
    g.Append(end);
    g.result = res;
    g.owned = true;
    g.InterfaceOffset(want, &type, false);
    return false;
}

// ---------------------------------------------------------------------------
// Collection literals

bool MapConstructor::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int dest) {
    ClassDef* c = mapType.classDef;
    if (!c)
        return false;
    std::vector<INode*> none;
    std::vector<std::pair<short, INode*>> named;
    // Builds the map with no arguments first; the pairs are then stored one by one, in order,
    // through the class's own pnNewindex member.
    c->Construct2(g, none, named, dest, false, nullptr);
    MIR_op_t map = g.result;
    if (map.mode != MIR_OP_REG)
        return false;
    FunctionDef* set = AsFunction(c->GetMember(pnNewindex, nullptr));
    // Stops at the shorter of the two lists, so a key without a value is not stored.
    for (size_t i = 0; i < keys.size() && i < values.size() && set; ++i) {
        std::vector<MIR_op_t> ops(2, Undef());
        ops.push_back(map);
        ops.push_back(Value(g, keys[i], &keyType, -1));
        ops.push_back(Value(g, values[i], &valueType, -1));
        ops[1] = g.GetFuncNode(set, static_cast<int>(map.u.reg));
        g.Call(set->functionType, ops);
    }
    // Generating the keys, values and calls has changed g.result, so the map's register is put
    // back.
    g.result = map;
    g.owned = true;
    return false;
}

bool ArrayConstructor::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int dest) {
    ClassDef* c = arrayType.classDef;
    if (!c)
        return false;
    // An element size that is not positive is taken as 8. The object has a 24-byte head, with the
    // table at 0, the reference count at 8 and the length at 16, followed by the elements. Three
    // elements of 4 bytes need 36 bytes and lie at 24, 28 and 32.
    const int size = c->elementSize > 0 ? c->elementSize : 8;
    const MIR_op_t res = g.FunctionRetReg(arrayType, dest, "array", false, false, false);
    const MIR_type_t l = MIR_T_I64;
    std::vector<MIR_op_t> alloc{g.GetProto(MIR_T_P, 1, &l, false), g.GetNamedFunc("operator new", ZbAllocateNative()),
                                res, g.Int(24 + static_cast<int64_t>(elements.size()) * size)};
    CallArr(g, alloc);
    const int a = static_cast<int>(res.u.reg);
    g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 0, a),
           g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(c->vtables.empty() ? nullptr : c->vtables[0]))));
    // This one reference belongs to the result and matches the owned flag set at the end.
    g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 8, a), g.Int(1));
    g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 16, a), g.Int(static_cast<int64_t>(elements.size())));
    const bpType& e = c->elementType;
    for (size_t i = 0; i < elements.size(); ++i) {
        const int64_t at = 24 + static_cast<int64_t>(i) * size;
        // A stack value is generated straight into its place in the array. Only when the generator
        // left it somewhere else is it copied, and that must happen before the scope releases the
        // temporaries.
        if (IsStackValue(e)) {
            const int stp = g.GetTmpReg(MIR_T_I64, "stp", false);
            g.Emit(MIR_ADD, g.Reg(stp), res, g.Int(at));
            g.TmpScopeIn();
            Gen(g, elements[i], &e, nullptr, nullptr, stp);
            if (!IsUndef(g.result) && !(g.result.mode == MIR_OP_REG && static_cast<int>(g.result.u.reg) == stp))
                g.Copy(g.Reg(stp), g.result, e);
            g.TmpScopeOut();
            continue;
        }
        const MIR_op_t v = Value(g, elements[i], &e, -1);
        // The array holds a reference to each counted element: an owned temporary hands over its
        // own, a borrowed value gets another.
        if (e.IsRefCountType()) {
            if (g.owned)
                g.DropRelease(v);
            else
                g.IncRef(v, false);
        }
        g.MemStore(e.kind, a, static_cast<int>(at), v);
    }
    g.result = res;
    g.owned = true;
    return false;
}

// ---------------------------------------------------------------------------
// Type tests and casts

namespace {

MIR_op_t DynamicCast(GenInfo& g, MIR_op_t object, ClassDef* from, ClassDef* to) {
    // The locators are generated first because the type descriptors are read further down and go
    // into the code as constants.
    if (from)
        from->GenerateCompleteObjectLocator();
    if (to)
        to->GenerateCompleteObjectLocator();
    // The generated code refers to both classes, so they are recorded as dependencies of the
    // batch.
    if (g.batch) {
        g.batch->AddDepends(from);
        g.batch->AddDepends(to);
    }
    const MIR_type_t args[4] = {MIR_T_P, MIR_T_I32, MIR_T_P, MIR_T_P};
    const int r = g.GetTmpReg(MIR_T_I64, "cast", false);
    std::vector<MIR_op_t> ops{
        g.GetProto(MIR_T_P, 4, args, false),
        g.GetNamedFunc("RTDynamicCast", reinterpret_cast<void*>(&brn__RTDynamicCast)),
        g.Reg(r),
        object,
        g.Int(0),
        g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(from ? from->typeDescriptor : nullptr))),
        g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(to ? to->typeDescriptor : nullptr)))};
    CallArr(g, ops);
    return g.Reg(r);
}

// Picks the native by the kind of register its result comes back in. Function pointers travel as
// 64-bit integers, and kinds without a case of their own come back as a 32-bit int.
void* UnboxNative(BlockParamType k, MIR_type_t* result) {
    switch (k) {
    case bpFloat: *result = MIR_T_F; return reinterpret_cast<void*>(&FUnboxCast);
    case bpDouble: *result = MIR_T_D; return reinterpret_cast<void*>(&DUnboxCast);
    case bpLong:
    case bpFuncPtr:
    case bpMemFuncPtr: *result = MIR_T_I64; return reinterpret_cast<void*>(&LUnboxCast);
    default: *result = MIR_T_I32; return reinterpret_cast<void*>(&IUnboxCast);
    }
}

// The boxed value into `into` (a register of the target's kind, or the
// storage of a stack value).
void Unbox(GenInfo& g, const bpType& target, BoxSystem* system, MIR_op_t object, MIR_op_t into) {
    const MIR_op_t descriptor = g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(system)));
    // Here the same operand is passed twice, as the call's result and as its first argument. For a
    // stack value it must already hold the address of the storage.
    if (target.IsStackType() || target.IsRefCountType()) {
        const MIR_type_t p3[3] = {MIR_T_P, MIR_T_P, MIR_T_P};
        std::vector<MIR_op_t> ops{g.GetProto(MIR_T_P, 3, p3, false),
                                  g.GetNamedFunc("PUnboxCast", reinterpret_cast<void*>(&PUnboxCast)),
                                  into,
                                  into,
                                  object,
                                  descriptor};
        CallArr(g, ops);
        return;
    }
    MIR_type_t rt = MIR_T_I32;
    void* native = UnboxNative(target.kind, &rt);
    const MIR_type_t p2[2] = {MIR_T_P, MIR_T_P};
    std::vector<MIR_op_t> ops{g.GetProto(rt, 2, p2, false),
                              g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(native))), into, object,
                              descriptor};
    CallArr(g, ops);
    // Only the low byte counts for this kind and it is sign-extended, so 200 becomes -56.
    if (target.kind == bpByte)
        g.Emit(MIR_EXT8, into, into);
}

}  // namespace

void IsNode::Gen2Inactive(GenInfo& g) {
    if (initializer)
        initializer->Gen2Inactive(g);
    if (!name || !declaredType)
        return;
    // Tells Gen2 that the variable exists, so the test fills this one and does not make a second.
    prepared = true;
    const MIR_op_t r = g.FunctionRetReg(*declaredType, -1, "cast", false, true, false);
    if (r.mode != MIR_OP_REG)
        return;
    slot = static_cast<int>(r.u.reg);
    // The name gets a defined value now, constructed or zero, which it keeps when the test fails
    // or is not reached.
    if (IsStackValue(*declaredType))
        g.Construct2(declaredType, slot);
    else
        g.Emit(MovCode(*declaredType), r, ZeroOf(g, *declaredType));
}

bool IsNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    // A statement that did not prepare the bound variable (an if condition):
    // it is made here, in the scope of the statement.
    if (name && declaredType && !prepared)
        Gen2Inactive(g);
    // Cleared for the next time this node is generated, which then needs a variable of its own.
    prepared = false;
    bpType* et = initializer ? initializer->GetType() : nullptr;
    ClassDef* from = et ? et->classDef : nullptr;
    ClassDef* to = declaredType ? declaredType->classDef : nullptr;
    g.owned = false;
    // A class name as the operand is settled now, by identity: a derived class does not count as
    // its base here.
    if (et && et->kind == bpClass) {
        g.result = g.Int(from && from == to ? 1 : 0);
        return false;
    }
    if (!unbox && to && from && to->CanBeAssignedFrom(from)) {
        if (name && slot >= 0) {
            // Decided at compile time: the bound name still holds the object.
            const MIR_op_t v = Value(g, initializer, declaredType, -1);
            g.Emit(MIR_MOV, g.Reg(slot), v);
            // The variable needs a reference of its own: an owned value hands its reference over,
            // a borrowed one is counted again.
            if (declaredType->IsRefCountType()) {
                if (g.owned)
                    g.DropRelease(v);
                else
                    g.IncRef(g.Reg(slot), false);
            }
            g.owned = false;
        }
        g.result = g.Int(1);
        return false;
    }
    if (unbox) {
        const int flag = g.GetTmpReg(MIR_T_I64, "is_B", false);
        // Kept in a register because it is used twice, by the check and by the unboxing that
        // follows it.
        const MIR_op_t object = InReg(g, Value(g, initializer, nullptr, -1), bpType(bpPtr), "obj");
        const MIR_op_t descriptor = g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(boxSystem)));
        const MIR_type_t p2[2] = {MIR_T_P, MIR_T_P};
        std::vector<MIR_op_t> ops{g.GetProto(MIR_T_I8, 2, p2, false),
                                  g.GetNamedFunc("UnboxCastCheck", reinterpret_cast<void*>(&UnboxCastCheck)),
                                  g.Reg(flag), object, descriptor};
        CallArr(g, ops);
        if (name && slot >= 0) {
            MIR_insn_t end = MIR_new_label(g.ctx);
            // When the check fails the unboxing is skipped and the name keeps the value it was
            // prepared with.
            g.Emit(MIR_BF, LabelOp(g, end), g.Reg(flag));
            if (declaredType->IsStackType()) {
                // The variable holds a value already: the box's value is assigned.
                Unbox(g, *declaredType, boxSystem, object, g.Reg(slot));
            } else {
                Unbox(g, *declaredType, boxSystem, object, g.Reg(slot));
                // The box keeps its reference to the value, so the variable must take one for
                // itself.
                if (declaredType->IsRefCountType())
                    g.IncRef(g.Reg(slot), false);
            }
            g.Append(end);
        }
        g.result = g.Reg(flag);
        g.owned = false;
        return false;
    }
    // The wanted class derives from the known one, so the object has to be examined at run time.
    // The cast gives null on a mismatch, so the flag becomes 0 and the name is set to null.
    if (to && from && from->CanBeAssignedFrom(to)) {
        const MIR_op_t object = Value(g, initializer, nullptr, -1);
        const MIR_op_t cast = DynamicCast(g, object, from, to);
        if (name && slot >= 0) {
            g.Emit(MIR_MOV, g.Reg(slot), cast);
            if (declaredType->IsRefCountType())
                g.IncRef(g.Reg(slot), false);
        }
        const int flag = g.GetTmpReg(MIR_T_I64, "is_b", false);
        g.Emit(MIR_NE, g.Reg(flag), cast, g.Int(0));
        g.result = g.Reg(flag);
        g.owned = false;
        return false;
    }
    // Neither class can be assigned from the other, so the answer is a constant.
    g.result = g.Int(0);
    return false;
}

namespace {

// x as T without a bound name.
bool GenCast(AsNode& n, GenInfo& g, bpType* want, MIR_insn* t, MIR_insn* f, int dest) {
    INode* const initializer = n.initializer;
    bpType* const declaredType = n.declaredType;
    const bool box = n.box, unbox = n.unbox;
    BoxSystem* const boxSystem = n.boxSystem;
    bpType* et = initializer ? initializer->GetType() : nullptr;
    if (!initializer || !declaredType)
        return false;
    // A null literal needs neither a box nor a check, so the node generates itself.
    if (initializer->kind == nkNullNode)
        return initializer->Gen2(g, want, t, f, dest);
    ClassDef* from = et ? et->classDef : nullptr;
    ClassDef* to = declaredType->classDef;
    // A cast to the same class or a base, or from a plain pointer to a function pointer, needs no
    // test. The initializer is generated in place of the cast and gets the caller's wanted type
    // and destination directly.
    if ((!box && !unbox && to && from && to->CanBeAssignedFrom(from) && et->kind != bpFunc) ||
        (et && et->kind == bpPtr && declaredType->kind == bpFuncPtr))
        return initializer->Gen2(g, want, t, f, dest);
    if (box && boxSystem) {
        const MIR_op_t res = g.FunctionRetReg(bpType(pnObject, false), dest, "box", false, false, false);
        const MIR_type_t l = MIR_T_I64;
        // A box has a 24-byte head, with the table at 0, the reference count at 8 and the
        // BoxSystem at 16, and the value follows at 24. A value of 12 bytes makes a box of 36.
        std::vector<MIR_op_t> alloc{g.GetProto(MIR_T_P, 1, &l, false),
                                    g.GetNamedFunc("operator new", ZbAllocateNative()), res,
                                    g.Int(24 + boxSystem->size)};
        CallArr(g, alloc);
        const int b = static_cast<int>(res.u.reg);
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 0, b),
               g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(BoxClassVfptr))));
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 8, b), g.Int(1));
        g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 16, b), g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(boxSystem))));
        if (boxSystem->counted) {
            const MIR_op_t v = InReg(g, Value(g, initializer, nullptr, -1), bpType(bpPtr), "v");
            // The null check must come before the count is raised. The new reference belongs to
            // the box and is separate from the one the initializer's owner holds.
            g.NullCheck(v);
            g.IncRef(v, false);
            g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 24, b), v);
        } else if (et && IsStackValue(*et) && et->classDef && !et->classDef->isBuiltIn && !boxSystem->clone) {
            // A script struct's copy functions are made with this batch: the box's
            // raw storage takes a copy through its Clone member.
            const int tmp = g.GetTmpReg(MIR_T_I64, "temp", false);
            g.Emit(MIR_ADD, g.Reg(tmp), res, g.Int(24));
            g.Copy(g.Reg(tmp), Value(g, initializer, nullptr, -1), *et);
        } else if (boxSystem->clone || boxSystem->assign) {
            const int tmp = g.GetTmpReg(MIR_T_I64, "temp", false);
            g.Emit(MIR_ADD, g.Reg(tmp), res, g.Int(24));
            const MIR_op_t v = Value(g, initializer, nullptr, -1);
            // The box's storage is raw: a copy is made into it.
            Call2P(g,
                   g.Int(static_cast<int64_t>(
                       reinterpret_cast<uintptr_t>(boxSystem->clone ? boxSystem->clone : boxSystem->assign))),
                   g.Reg(tmp), v);
        } else {
            const MIR_op_t v = Value(g, initializer, et, -1);
            // Function pointers are stored as long so that their full 64 bits are written.
            g.MemStore(et->kind == bpFuncPtr || et->kind == bpMemFuncPtr ? bpLong : et->kind, b, 24, v);
        }
        g.result = res;
        g.owned = true;
        return false;
    }
    if (unbox && boxSystem) {
        const MIR_op_t object = InReg(g, Value(g, initializer, nullptr, -1), bpType(bpPtr), "obj");
        MIR_op_t res = g.FunctionRetReg(*declaredType, dest, "cast", false, false, false);
        if (IsStackValue(*declaredType)) {
            // Raw storage: made empty, then assigned.
            g.Construct2(declaredType, static_cast<int>(res.u.reg));
            Unbox(g, *declaredType, boxSystem, object, res);
            g.result = res;
            g.owned = true;
        } else if (declaredType->IsRefCountType()) {
            // The box keeps its value's reference: the result is borrowed, so the
            // release made for a temporary goes. A destination given by the caller
            // (a variable being declared) keeps the release it has.
            if (dest < 0)
                g.DropRelease(res);
            Unbox(g, *declaredType, boxSystem, object, res);
            g.result = res;
            g.owned = false;
            g.InterfaceOffset(want, declaredType, false);
        } else {
            Unbox(g, *declaredType, boxSystem, object, res);
            g.result = res;
            g.owned = false;
        }
        return false;
    }
    // What remains is a cast that can fail, giving null. It creates no reference, so the result is
    // borrowed from whoever holds the object.
    const MIR_op_t object = Value(g, initializer, nullptr, -1);
    const MIR_op_t cast = DynamicCast(g, object, from, to);
    g.result = cast;
    g.owned = false;
    g.InterfaceOffset(want, declaredType, false);
    return false;
}

}  // namespace

bool AsNode::Gen2(GenInfo& g, bpType* want, MIR_insn* t, MIR_insn* f, int dest) {
    if (!name || !declaredType)
        return GenCast(*this, g, want, t, f, dest);
    // x as T name: the name is a variable of the scope that holds the cast's
    // value (null when the cast fails), with a reference of its own.
    const MIR_op_t bound = g.FunctionRetReg(*declaredType, -1, "cast", false, true, false);
    if (bound.mode != MIR_OP_REG)
        return GenCast(*this, g, want, t, f, dest);
    slot = static_cast<int>(bound.u.reg);
    // The cast is made for the declared type and not for the caller's wanted one, so the variable
    // holds a plain T. The offset for the caller is applied at the end, to the result alone.
    bpType own = *declaredType;
    GenCast(*this, g, &own, nullptr, nullptr, -1);
    const MIR_op_t value = IsUndef(g.result) ? g.Int(0) : g.result;
    if (IsStackValue(own)) {
        g.Copy(bound, value, own);
    } else {
        g.Emit(MovCode(own), bound, value);
        if (own.IsRefCountType()) {
            if (g.owned)
                g.DropRelease(value);
            else
                g.IncRef(bound, false);
        }
    }
    // The variable keeps the reference, so the expression's value is only borrowed from it.
    g.result = bound;
    g.owned = false;
    g.InterfaceOffset(want, &own, true);
    return false;
}

// ---------------------------------------------------------------------------
// Lambdas

bool FunctionNode::Gen2(GenInfo& g, bpType* want, MIR_insn*, MIR_insn*, int dest) {
    // A lambda that captures something or has a scope class needs an object to carry that state,
    // which the construction makes. Without either, the function's address is the whole value, and
    // an address has no reference to own or release.
    if (construction && (!captures.empty() || scopeClass))
        return construction->Gen2(g, want, nullptr, nullptr, dest);
    g.result = g.GetFuncNode(generatedFunction ? generatedFunction : this);
    g.owned = false;
    return false;
}
