// Self tail calls as jumps. A static function over plain values whose
// returns call itself, either as the whole value (return F(a)) or as one
// operand of an operator that is associative and commutative under the
// int/long wrap-around (return X op F(a) / return F(a) op X with op one of
// + * & | ^), runs those returns as a loop: X goes into an accumulator, the
// arguments become the parameters, and the body starts again. Every other
// return gives accumulator op value, so a return generated the ordinary way
// stays right.
//
// What the recursion showed stays as it was: each pass round the loop
// leaves a word on the stack with an address in the function's code at the
// return's line, so a failure's script stack and Debug.Stack list the frames
// the calls would have had, and the stack limit is checked on every pass, so
// an endless recursion still ends in "stack overflow".
//
// Where the body starts with a pure guard, "if (c) { return v; }" over the
// parameters, a self call tests it in place and takes v without calling when
// it holds, and so does a pass round the loop: nothing of such a call could
// show (it makes no call and cannot fail), only the stack it would have used.
// Where it does not hold, a straight body with few parameters makes the call
// in place, one level deep: its frame word at the call's line and its stack
// check first, as for a pass, then the body as a loop of its own whose self
// calls are real calls.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/mir/mir.h"
#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/gen/ZorbelGenHelpers.h"
#include "zorbel/gen/ZorbelGenTailCalls.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbOpCodes.h"

using namespace zbgen;

namespace {

// The address a pass round the loop leaves on the stack, known once the
// function's code is placed (0 until then: the stack walk passes it over).
struct TailFrameCell {
    uintptr_t address = 0;
    FunctionDef* function = nullptr;
    int line = -1;
};

// Cells live as long as code may read them: the code of a class is never
// freed while the process runs scripts. The cells of the batch under
// generation wait for its code.
TailFrameCell* NewCell() {
    static std::mutex lock;
    static auto* cells = new std::deque<TailFrameCell>();
    const std::lock_guard<std::mutex> hold(lock);
    return &cells->emplace_back();
}
std::vector<TailFrameCell*>& PendingCells() {
    static thread_local std::vector<TailFrameCell*> pending;
    return pending;
}

bool PlainKind(BlockParamType k) {
    return k == bpBool || k == bpInt || k == bpChar || k == bpFloat || k == bpDouble || k == bpLong || k == bpEnum;
}
bool PlainType(const bpType* t) { return t && !t->isRef && PlainKind(t->kind); }

// The function a call names directly (not a closure or a function value).
FunctionDef* Member(INode* callee) {
    if (!callee || callee->kind != nkIndexNode)
        return nullptr;
    auto* access = static_cast<IndexNode*>(callee);
    bpType* ct = callee->GetType();
    if (access->closure || (ct && ct->kind == bpFunc))
        return nullptr;
    return AsFunction(access->member);
}

int IntrinsicCode(const FunctionDef* fn) {
    if (!fn)
        return 0;
    const uintptr_t native = reinterpret_cast<uintptr_t>(fn->nativeEntry);
    return native >= 1 && native < 2000 ? static_cast<int>(native) : 0;
}

// An inline operator that reads its operands and nothing else, and cannot
// fail: division and remainder can (by zero), increments write.
bool PureCode(int code) {
    if (code >= MIR_NEG && code <= MIR_LDMUL)
        return true;
    if (code >= MIR_AND && code <= MIR_URSHS)
        return true;
    if (code >= MIR_EQ && code <= MIR_LDGE)
        return true;
    return code == kZbNots || code == kZbNot || code == kZbLongNot || code == kZbTrunc || code == kZbExt ||
           code == kZbAndAnd || code == kZbOrOr;
}

// The operands of an inline operator call: the receiver, then the arguments.
bool Operands(FunctionCallNode* call, INode** a, INode** b) {
    auto* access = call->callee && call->callee->kind == nkIndexNode ? static_cast<IndexNode*>(call->callee) : nullptr;
    if (!access || !access->base || call->construction)
        return false;
    bpType* bt = access->base->GetType();
    if (bt && bt->kind == bpClass)
        return false;
    *a = access->base;
    *b = call->args.size() == 1 ? call->args[0] : nullptr;
    return call->args.size() <= 1 && (call->args.empty() || call->args[0]);
}

bool PlainVariable(VarNode* v) {
    return !v->replacement && !v->globalAddress && !v->foreachNode && !v->byRefArgument && !v->refMode &&
           !v->declaredRef && !v->suspends && PlainType(v->GetType()) && (v->local || v->argumentIndex >= 0);
}

// A value the rest of the recursion cannot change and whose reading cannot
// fail or be seen: it may be computed before the recursion instead of after.
bool Pure(INode* n) {
    if (!n)
        return false;
    switch (n->kind) {
    case nkIntNode:
    case nkInt64Node:
    case nkCharNode:
    case nkBoolNode:
    case nkFloatNode:
    case nkDoubleNode: return true;
    case nkVarNode: return PlainVariable(static_cast<VarNode*>(n));
    case nkTernaryNode: {
        auto* t = static_cast<TernaryNode*>(n);
        return Pure(t->condition) && Pure(t->thenValue) && Pure(t->elseValue);
    }
    case nkFunctionCallNode: {
        auto* call = static_cast<FunctionCallNode*>(n);
        FunctionDef* fn = Member(call->callee);
        INode *a = nullptr, *b = nullptr;
        if (!PureCode(IntrinsicCode(fn)) || !PlainType(call->GetType()) || !Operands(call, &a, &b))
            return false;
        return Pure(a) && (!b || Pure(b));
    }
    default: return false;
    }
}

// The function under generation, called directly (not through a table).
bool IsSelfCall(GenInfo& g, INode* n) {
    if (!n || n->kind != nkFunctionCallNode)
        return false;
    auto* call = static_cast<FunctionCallNode*>(n);
    if (call->construction || Member(call->callee) != g.function)
        return false;
    auto* access = static_cast<IndexNode*>(call->callee);
    bpType* bt = access->base ? access->base->GetType() : nullptr;
    if (access->base && !(bt && bt->kind == bpClass))
        return false;
    if (call->args.size() != g.argRegs.size())
        return false;
    for (INode* a : call->args)
        if (!a)
            return false;
    return true;
}

// Only plain values anywhere in the body: no reference counts, no frame
// slots, nothing a jump back to the start would have to release.
bool PlainBody(INode* n) {
    if (!n)
        return true;
    switch (n->kind) {
    case nkIntNode:
    case nkInt64Node:
    case nkCharNode:
    case nkBoolNode:
    case nkFloatNode:
    case nkDoubleNode:
    case nkBreakNode:
    case nkContinueNode: return true;
    case nkVarNode: return PlainVariable(static_cast<VarNode*>(n));
    case nkBlockNode:
        for (INode* s : static_cast<BlockNode*>(n)->statements)
            if (!PlainBody(s))
                return false;
        return true;
    case nkReturnNode: {
        auto* r = static_cast<ReturnNode*>(n);
        return !r->isYield && r->value && PlainBody(r->value);
    }
    case nkVarDefNode: {
        auto* d = static_cast<VarDefNode*>(n);
        return d->referenceMode == 0 && PlainType(d->BoundType()) && PlainBody(d->initializer);
    }
    case nkAssignNode: {
        auto* a = static_cast<AssignNode*>(n);
        return !a->assignOperator && a->target && a->target->kind == nkVarNode && PlainBody(a->target) &&
               PlainBody(a->value);
    }
    case nkBranchNode: {
        auto* b = static_cast<BranchNode*>(n);
        return PlainBody(b->condition) && PlainBody(b->thenBranch) && PlainBody(b->elseBranch);
    }
    case nkWhileNode: {
        auto* w = static_cast<WhileNode*>(n);
        return w->condition && PlainBody(w->condition) && PlainBody(w->body);
    }
    case nkForNode: {
        auto* f = static_cast<ForNode*>(n);
        for (INode* i : f->initial)
            if (!PlainBody(i))
                return false;
        return PlainBody(f->condition) && PlainBody(f->step) && PlainBody(f->body);
    }
    case nkTernaryNode: {
        auto* t = static_cast<TernaryNode*>(n);
        return PlainBody(t->condition) && PlainBody(t->thenValue) && PlainBody(t->elseValue);
    }
    case nkFunctionCallNode: {
        auto* call = static_cast<FunctionCallNode*>(n);
        FunctionDef* fn = Member(call->callee);
        bpType* rt = call->GetType();
        if (!fn || call->construction || call->Suspends())
            return false;
        if (!(rt && (rt->kind == bpNil || PlainType(rt))))
            return false;
        for (INode* a : call->args)
            if (!a || !PlainBody(a))
                return false;
        auto* access = static_cast<IndexNode*>(call->callee);
        if (IntrinsicCode(fn))
            return access->base && PlainBody(access->base);
        // A static call through its class: nothing of an object on the way.
        bpType* bt = access->base ? access->base->GetType() : nullptr;
        return fn->isStatic && !fn->nativeEntry && bt && bt->kind == bpClass && fn->functionKind == fkOrdinary;
    }
    default: return false;
    }
}

// The accumulating operator of a type: an inline code whose operation is
// associative and commutative with wrap-around, and its neutral value.
bool Accumulates(const bpType& ret, int code, int64_t* neutral) {
    const bool i32 = ret.kind == bpInt, i64 = ret.kind == bpLong;
    if (ret.isRef || !(i32 || i64))
        return false;
    switch (code) {
    case MIR_ADDS:
    case MIR_ORS:
    case MIR_XORS: *neutral = 0; return i32;
    case MIR_MULS: *neutral = 1; return i32;
    case MIR_ANDS: *neutral = -1; return i32;
    case MIR_ADD:
    case MIR_OR:
    case MIR_XOR: *neutral = 0; return i64;
    case MIR_MUL: *neutral = 1; return i64;
    case MIR_AND: *neutral = -1; return i64;
    default: return false;
    }
}

// A return value of the accumulating shape: op, the self call and the other
// operand, and whether the other operand comes first (is evaluated first).
struct Shape {
    int code = 0;
    FunctionCallNode* self = nullptr;
    INode* other = nullptr;
    bool otherFirst = false;
};

bool AccumulatingShape(GenInfo& g, INode* v, Shape* out) {
    if (!v || v->kind != nkFunctionCallNode)
        return false;
    auto* call = static_cast<FunctionCallNode*>(v);
    const int code = IntrinsicCode(Member(call->callee));
    int64_t neutral = 0;
    INode *a = nullptr, *b = nullptr;
    if (!code || !Accumulates(g.returnType, code, &neutral) || !Operands(call, &a, &b) || !b)
        return false;
    bpType *ta = a->GetType(), *tb = b->GetType(), *tc = call->GetType();
    if (!ta || !tb || !tc || ta->kind != g.returnType.kind || tb->kind != g.returnType.kind ||
        tc->kind != g.returnType.kind || ta->isRef || tb->isRef)
        return false;
    out->code = code;
    if (IsSelfCall(g, b)) {
        // X op F(a): X runs first either way.
        out->self = static_cast<FunctionCallNode*>(b);
        out->other = a;
        out->otherFirst = true;
        return true;
    }
    if (IsSelfCall(g, a) && Pure(b)) {
        // F(a) op X: X would run after the recursion, so it must not matter
        // that it runs before.
        out->self = static_cast<FunctionCallNode*>(a);
        out->other = b;
        out->otherFirst = false;
        return true;
    }
    return false;
}

// The operator of the first accumulating return, searched through the
// places a return can stand.
int FindAccumulator(GenInfo& g, INode* n) {
    if (!n)
        return 0;
    switch (n->kind) {
    case nkBlockNode:
        for (INode* s : static_cast<BlockNode*>(n)->statements)
            if (int c = FindAccumulator(g, s))
                return c;
        return 0;
    case nkBranchNode: {
        auto* b = static_cast<BranchNode*>(n);
        if (int c = FindAccumulator(g, b->thenBranch))
            return c;
        return FindAccumulator(g, b->elseBranch);
    }
    case nkWhileNode: return FindAccumulator(g, static_cast<WhileNode*>(n)->body);
    case nkForNode: return FindAccumulator(g, static_cast<ForNode*>(n)->body);
    case nkReturnNode: return FindAccumulator(g, static_cast<ReturnNode*>(n)->value);
    case nkTernaryNode: {
        auto* t = static_cast<TernaryNode*>(n);
        if (int c = FindAccumulator(g, t->thenValue))
            return c;
        return FindAccumulator(g, t->elseValue);
    }
    default: {
        Shape s;
        return AccumulatingShape(g, n, &s) ? s.code : 0;
    }
    }
}

bool HasSelfTail(GenInfo& g, INode* n) {
    if (!n)
        return false;
    switch (n->kind) {
    case nkBlockNode:
        for (INode* s : static_cast<BlockNode*>(n)->statements)
            if (HasSelfTail(g, s))
                return true;
        return false;
    case nkBranchNode: {
        auto* b = static_cast<BranchNode*>(n);
        return HasSelfTail(g, b->thenBranch) || HasSelfTail(g, b->elseBranch);
    }
    case nkWhileNode: return HasSelfTail(g, static_cast<WhileNode*>(n)->body);
    case nkForNode: return HasSelfTail(g, static_cast<ForNode*>(n)->body);
    case nkReturnNode: return HasSelfTail(g, static_cast<ReturnNode*>(n)->value);
    case nkTernaryNode: {
        auto* t = static_cast<TernaryNode*>(n);
        return HasSelfTail(g, t->thenValue) || HasSelfTail(g, t->elseValue);
    }
    default: {
        Shape s;
        return IsSelfCall(g, n) || AccumulatingShape(g, n, &s);
    }
    }
}

// The leading guard of a body, or false.
bool LeadingGuard(BlockNode* body, INode** condition, INode** value) {
    if (!body || body->statements.empty() || !body->statements[0] || body->statements[0]->kind != nkBranchNode)
        return false;
    auto* b = static_cast<BranchNode*>(body->statements[0]);
    INode* then = b->thenBranch;
    if (b->elseBranch || !then)
        return false;
    if (then->kind == nkBlockNode) {
        auto* block = static_cast<BlockNode*>(then);
        if (block->statements.size() != 1)
            return false;
        then = block->statements[0];
    }
    if (!then || then->kind != nkReturnNode)
        return false;
    auto* r = static_cast<ReturnNode*>(then);
    if (r->isYield || !Pure(b->condition) || !Pure(r->value))
        return false;
    *condition = b->condition;
    *value = r->value;
    return true;
}

}  // namespace

struct ZbSelfLoop {
    MIR_insn_t head = nullptr;
    MIR_insn_t afterGuard = nullptr;  // where a pass that tested the guard goes on
    int code = 0;                     // the accumulating operator, 0 for none
    int acc = -1;                     // its register
    // The body's leading "if (condition) { return value; }" over the
    // parameters, both pure: a self call tests it in place and calls only
    // when it does not hold.
    INode* guard = nullptr;
    INode* guardValue = nullptr;
    // A call of the function generated in place (see InlineSelfCall): its
    // returns leave the value in result, give back the stack from mark on and
    // go on at done. Null for the function's own body.
    MIR_insn_t done = nullptr;
    int result = -1;
    int mark = -1;
};

namespace {

std::vector<std::unique_ptr<ZbSelfLoop>>& Loops() {
    static thread_local std::vector<std::unique_ptr<ZbSelfLoop>> loops;
    return loops;
}

MIR_op_t Combine(GenInfo& g, const ZbSelfLoop& loop, MIR_op_t v) {
    if (!loop.code)
        return v;
    const int r = g.NewFuncReg(MIR_T_I64, "tailsum");
    g.Emit(static_cast<MIR_insn_code_t>(loop.code), g.Reg(r), g.Reg(loop.acc), v);
    return g.Reg(r);
}

// A return of the loop's body: from the function, or, for a call made in
// place, to the code after it.
void Leave(GenInfo& g, const ZbSelfLoop& loop, MIR_op_t v) {
    if (!loop.done) {
        g.Return();
        g.Emit(MIR_RET, v);
        return;
    }
    g.Emit(MovCode(g.returnType), g.Reg(loop.result), v);
    g.Emit(MIR_BEND, g.Reg(loop.mark));
    g.Emit(MIR_JMP, MIR_new_label_op(g.ctx, loop.done));
}

// The frame a call would have pushed, a code address at the current line,
// and the stack check its entry would have made; on at next. The failure
// routine is named for what the frame stands for: a pass round the loop or
// a call made in place.
void FrameBlock(GenInfo& g, MIR_insn_t next, const char* overflow) {
    TailFrameCell* cell = NewCell();
    cell->function = g.function;
    cell->line = g.line;
    PendingCells().push_back(cell);
    const int block = g.NewFuncReg(MIR_T_I64, "tailframe");
    const int word = g.NewFuncReg(MIR_T_I64, "tailword");
    MIR_op_t alloca[2] = {g.Reg(block), g.Int(16)};
    g.Append(MIR_new_insn_arr(g.ctx, MIR_ALLOCA, 2, alloca));
    g.Emit(MIR_MOV, g.Reg(word), g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(&cell->address))));
    g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 0, block), g.Mem(MIR_T_I64, 0, word));
    // The block's other word could hold an old return address.
    g.Emit(MIR_MOV, g.Mem(MIR_T_I64, 8, block), g.Int(0));
    const int limit = g.NewFuncReg(MIR_T_I64, "taillimit");
    g.Emit(MIR_MOV, g.Reg(limit),
           g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(MIR_stack_limit_cell(g.ctx)))));
    g.Emit(MIR_UBGE, MIR_new_label_op(g.ctx, next), g.Reg(block), g.Mem(MIR_T_I64, 0, limit));
    MIR_op_t ops[2] = {g.GetProto(MIR_T_UNDEF, 0, nullptr, false),
                       g.GetNamedFunc(overflow, reinterpret_cast<void*>(&jit_stackoverflow_fail))};
    ++g.coldCalls;
    g.Append(MIR_new_insn_arr(g.ctx, MIR_CALL, 2, ops));
    --g.coldCalls;
    // Rare as the call before it: both lie out of the way where the check
    // branches forward.
    const bpType& r = g.returnType;
    MIR_op_t zero = r.kind == bpFloat    ? MIR_new_float_op(g.ctx, 0.0f)
                    : r.kind == bpDouble ? MIR_new_double_op(g.ctx, 0.0)
                                         : g.Int(0);
    MIR_insn_t ret = MIR_new_insn_arr(g.ctx, MIR_RET, 1, &zero);
    g.Append(ret);
    MIR_set_insn_cold(g.ctx, ret);
}

// The pass round the loop: the frame the call would have pushed, the stack
// check the call's entry would have made, then back to the start. Where the
// body's guard holds for the new parameters, the call would only have
// returned its value: that is returned at once, with no frame to show. The
// guard branches away when it holds, so that a pass runs straight through
// to its one branch back.
void LoopBack(GenInfo& g, ZbSelfLoop& loop) {
    MIR_insn_t leave = nullptr;
    if (loop.guard) {
        leave = MIR_new_label(g.ctx);
        MIR_insn_t stay = MIR_new_label(g.ctx);
        Condition(g, loop.guard, leave, stay, true);
        g.Append(stay);
    }
    FrameBlock(g, loop.afterGuard ? loop.afterGuard : loop.head, "tail_stack_overflow");
    if (leave) {
        g.Append(leave);
        const bpType ret = g.returnType;
        Leave(g, loop, Combine(g, loop, Value(g, loop.guardValue, &ret, -1)));
    }
}

// The call's arguments into registers of their own, then into the
// parameters: an argument may read a parameter that an earlier one replaces.
void NewArguments(GenInfo& g, FunctionCallNode* self, std::vector<int>& held) {
    const bpType& type = g.function->functionType;
    held.clear();
    for (size_t i = 0; i < self->args.size(); ++i) {
        const bpType& want = type.templateArgs[i];
        const MIR_op_t v = Value(g, self->args[i], &want, -1);
        if (self->args.size() == 1 && v.mode == MIR_OP_REG) {
            // Nothing comes after it to change it.
            held.push_back(static_cast<int>(v.u.reg));
            break;
        }
        const int r = g.NewFuncReg(ZbRegType(want), "tailarg");
        g.Emit(MovCode(want), g.Reg(r), v);
        held.push_back(r);
    }
}

void StoreArguments(GenInfo& g, const std::vector<int>& held) {
    const bpType& type = g.function->functionType;
    for (size_t i = 0; i < held.size(); ++i)
        g.Emit(MovCode(type.templateArgs[i]), g.Reg(g.argRegs[i]), g.Reg(held[i]));
}

bool NothingToRelease(const GenInfo& g) {
    if (!g.releases.empty())
        return false;
    for (const GenSlot& s : g.slots)
        if (s.release.mode != MIR_OP_UNDEF || s.cleanUp || s.destructor)
            return false;
    return true;
}

// A statement with neither a declaration nor a loop: a call made in place
// generates the body a second time, inside the first, and a declaration
// names one register, a loop one pair of labels.
bool Straight(INode* n) {
    if (!n)
        return true;
    switch (n->kind) {
    case nkVarDefNode:
    case nkWhileNode:
    case nkForNode: return false;
    case nkBlockNode:
        for (INode* st : static_cast<BlockNode*>(n)->statements)
            if (!Straight(st))
                return false;
        return true;
    case nkBranchNode: {
        auto* b = static_cast<BranchNode*>(n);
        return Straight(b->thenBranch) && Straight(b->elseBranch);
    }
    default: return true;
    }
}

// A self call is made in place, one level deep, where the body is straight
// and what lives across the calls inside it (the parameters and
// accumulators of both levels and the stack mark) fits the five registers
// that calls keep: the calls of the function fall by about a third for a
// sum of two calls, at the price of those registers' saves in each.
bool InlinesSelfCall(GenInfo& g, const ZbSelfLoop& loop) {
    const size_t kept = 2 * (g.argRegs.size() + (loop.code ? 1 : 0)) + 1;
    return !loop.done && kept <= 5 && Straight(g.function->body);
}

void BodyStatements(GenInfo& g, ZbSelfLoop& loop, size_t from);

// A self call made in place, its guard known not to hold: what the call
// would have shown (its frame at the call's line, the stack check of its
// entry), then the body after the guard as a loop of its own, whose self
// calls are real calls. Gives the register of its value.
int InlineSelfCall(GenInfo& g, const ZbSelfLoop& outer, const std::vector<int>& held) {
    ZbSelfLoop inner;
    inner.guard = outer.guard;
    inner.guardValue = outer.guardValue;
    inner.code = outer.code;
    inner.mark = g.NewFuncReg(MIR_T_I64, "inlinemark");
    g.Emit(MIR_BSTART, g.Reg(inner.mark));
    MIR_insn_t entered = MIR_new_label(g.ctx);
    FrameBlock(g, entered, "inline_stack_overflow");
    g.Append(entered);
    const bpType& type = g.function->functionType;
    std::vector<int> params;
    for (size_t i = 0; i < held.size(); ++i) {
        const int p = g.NewFuncReg(ZbRegType(type.templateArgs[i]), "inlinearg");
        g.Emit(MovCode(type.templateArgs[i]), g.Reg(p), g.Reg(held[i]));
        params.push_back(p);
    }
    if (inner.code) {
        int64_t neutral = 0;
        Accumulates(g.returnType, inner.code, &neutral);
        inner.acc = g.NewFuncReg(MIR_T_I64, "tailacc");
        g.Emit(MIR_MOV, g.Reg(inner.acc), g.Int(neutral));
    }
    const MIR_type_t rt = ZbRegType(g.returnType);
    inner.result = g.NewFuncReg(rt == MIR_T_UNDEF ? MIR_T_I64 : rt, "inlineret");
    inner.done = MIR_new_label(g.ctx);
    inner.head = inner.afterGuard = MIR_new_label(g.ctx);
    g.Append(inner.head);
    const std::vector<int> own(g.argRegs);
    ZbSelfLoop* const was = g.selfLoop;
    const int line = g.line;
    g.argRegs = params;
    g.selfLoop = &inner;
    BodyStatements(g, inner, 1);
    Leave(g, inner, ZeroOf(g, g.returnType));  // a body that ends without a return
    g.Append(inner.done);
    g.argRegs = own;
    g.selfLoop = was;
    g.line = line;
    return inner.result;
}

// A self call with the body's guard tested in place: each way, the value
// goes to use, the guard's value where it holds, the call's result where
// not. The arguments are last read by the call, and its result first by
// use, so neither has to outlive a call.
void GuardedSelfCall(GenInfo& g, ZbSelfLoop& loop, FunctionCallNode* call, const std::function<void(MIR_op_t)>& use) {
    std::vector<int> held;
    NewArguments(g, call, held);
    const bpType ret = g.returnType;
    MIR_insn_t leaf = MIR_new_label(g.ctx), called = MIR_new_label(g.ctx), done = MIR_new_label(g.ctx);
    // The guard and its value read the callee's parameters: the new arguments.
    const std::vector<int> own(g.argRegs);
    g.argRegs = held;
    Condition(g, loop.guard, leaf, called);
    g.Append(leaf);
    use(Value(g, loop.guardValue, &ret, -1));
    g.argRegs = own;
    g.Emit(MIR_JMP, MIR_new_label_op(g.ctx, done));
    g.Append(called);
    if (InlinesSelfCall(g, loop)) {
        use(g.Reg(InlineSelfCall(g, loop, held)));
        g.Append(done);
        return;
    }
    const MIR_type_t rt = ZbRegType(ret);
    const int r = g.NewFuncReg(rt == MIR_T_UNDEF ? MIR_T_I64 : rt, "selfret");
    zbgen::ScratchList<MIR_op_t> listed;
    std::vector<MIR_op_t>& ops = listed.list;
    ops.assign(2, Undef());
    ops[1] = g.GetFuncNode(g.function);
    ops.push_back(g.Reg(r));
    for (int h : held)
        ops.push_back(g.Reg(h));
    g.Call(g.function->functionType, ops);
    use(g.Reg(r));
    g.Append(done);
}

bool GuardedSelfCallNode(GenInfo& g, const ZbSelfLoop& loop, INode* n) {
    return loop.guard && n && n->kind == nkFunctionCallNode && IsSelfCall(g, n);
}

// One return value: a loop-back where it has a self-calling shape, else the
// value (combined with the accumulator) returned.
void GenReturnValue(GenInfo& g, ZbSelfLoop& loop, INode* value) {
    const bpType ret = g.returnType;
    if (value && value->kind == nkTernaryNode && HasSelfTail(g, value)) {
        auto* t = static_cast<TernaryNode*>(value);
        MIR_insn_t yes = MIR_new_label(g.ctx), no = MIR_new_label(g.ctx);
        Condition(g, t->condition, yes, no);
        g.Append(yes);
        GenReturnValue(g, loop, t->thenValue);
        g.Append(no);
        GenReturnValue(g, loop, t->elseValue);
        return;
    }
    std::vector<int> held;
    Shape shape;
    if (NothingToRelease(g) && IsSelfCall(g, value)) {
        NewArguments(g, static_cast<FunctionCallNode*>(value), held);
        StoreArguments(g, held);
        LoopBack(g, loop);
        return;
    }
    if (loop.code && NothingToRelease(g) && AccumulatingShape(g, value, &shape) && shape.code == loop.code) {
        const auto accumulate = [&](MIR_op_t x) {
            g.Emit(static_cast<MIR_insn_code_t>(loop.code), g.Reg(loop.acc), g.Reg(loop.acc), x);
        };
        if (shape.otherFirst && GuardedSelfCallNode(g, loop, shape.other)) {
            // Two self calls (a tree of calls): the first adds in on each way.
            GuardedSelfCall(g, loop, static_cast<FunctionCallNode*>(shape.other), accumulate);
            NewArguments(g, shape.self, held);
        } else if (shape.otherFirst) {
            accumulate(Value(g, shape.other, &ret, -1));
            NewArguments(g, shape.self, held);
        } else {
            NewArguments(g, shape.self, held);
            accumulate(Value(g, shape.other, &ret, -1));
        }
        StoreArguments(g, held);
        LoopBack(g, loop);
        return;
    }
    MIR_op_t v = Value(g, value, &ret, -1);
    Leave(g, loop, Combine(g, loop, v));
}

// The body's statements from `from` on as its block gives them, with a
// place after the guard for the passes that tested it already.
void BodyStatements(GenInfo& g, ZbSelfLoop& loop, size_t from) {
    const std::vector<INode*>& statements = g.function->body->statements;
    for (size_t k = from; k < statements.size(); ++k) {
        INode* st = statements[k];
        if (!st)
            continue;
        g.TmpScopeIn();
        g.SetLine(st);
        st->Gen2Inactive(g);
        Gen(g, st, nullptr, nullptr, nullptr, -1);
        g.TmpScopeOut();
        if (k == 0 && loop.guard) {
            loop.afterGuard = MIR_new_label(g.ctx);
            g.Append(loop.afterGuard);
        }
    }
}

}  // namespace

bool ZbSelfLoopBody(GenInfo& g, FunctionDef* f) {
    g.selfLoop = nullptr;
    if (!f || !f->body || !f->isStatic || f->functionKind != fkOrdinary || f->isCoroutine || f->stateMachine ||
        f->suspends || f->nativeEntry || !f->templateParams.empty() || g.stackRetReg >= 0 || g.hasThis)
        return false;
    if (!PlainType(&g.returnType))
        return false;
    const bpType& type = f->functionType;
    if (type.templateArgs.size() != g.argRegs.size() + 1)
        return false;
    for (size_t i = 0; i < g.argRegs.size(); ++i)
        if (!PlainType(&type.templateArgs[i]))
            return false;
    INode *guard = nullptr, *guardValue = nullptr;
    const bool guarded = LeadingGuard(f->body, &guard, &guardValue);
    if (!PlainBody(f->body) || !(HasSelfTail(g, f->body) || guarded))
        return false;
    Loops().push_back(std::make_unique<ZbSelfLoop>());
    ZbSelfLoop& loop = *Loops().back();
    loop.guard = guard;
    loop.guardValue = guardValue;
    loop.code = FindAccumulator(g, f->body);
    if (loop.code) {
        int64_t neutral = 0;
        Accumulates(g.returnType, loop.code, &neutral);
        loop.acc = g.NewFuncReg(MIR_T_I64, "tailacc");
        g.Emit(MIR_MOV, g.Reg(loop.acc), g.Int(neutral));
    }
    loop.head = MIR_new_label(g.ctx);
    g.Append(loop.head);
    g.selfLoop = &loop;
    BodyStatements(g, loop, 0);
    g.selfLoop = nullptr;
    Loops().pop_back();
    return true;
}

bool ZbSelfLoopReturn(GenInfo& g, ReturnNode* r) {
    if (!g.selfLoop || !r->value || r->isYield)
        return false;
    r->value->Gen2Inactive(g);
    GenReturnValue(g, *g.selfLoop, r->value);
    return true;
}

bool ZbSelfCallInline(GenInfo& g, FunctionCallNode* call, int dest) {
    ZbSelfLoop* loop = g.selfLoop;
    if (!loop || !loop->guard || !IsSelfCall(g, call))
        return false;
    const MIR_type_t rt = ZbRegType(g.returnType);
    const int result = dest >= 0 ? dest : g.NewFuncReg(rt == MIR_T_UNDEF ? MIR_T_I64 : rt, "selfret");
    GuardedSelfCall(g, *loop, call, [&](MIR_op_t v) {
        if (!(v.mode == MIR_OP_REG && static_cast<int>(v.u.reg) == result))
            g.Emit(MovCode(g.returnType), g.Reg(result), v);
    });
    g.result = g.Reg(result);
    g.owned = false;
    return true;
}

void ZbPlaceTailFrames() {
    for (TailFrameCell* cell : PendingCells()) {
        FunctionDef* f = cell->function;
        if (!f || !f->codeStart || !f->lineTable)
            continue;
        // The start of a stretch of the return's line, as a return address into
        // that line would show.
        for (size_t k = 0; k < f->lineCount; ++k) {
            const MIR_line& e = f->lineTable[k];
            const bool last = k + 1 == f->lineCount || f->lineTable[k + 1].offset > e.offset;
            if (e.line == cell->line && e.offset > 0 && last && static_cast<uint32_t>(e.offset) < f->codeSize) {
                cell->address = reinterpret_cast<uintptr_t>(f->codeStart) + static_cast<uintptr_t>(e.offset);
                break;
            }
        }
    }
    PendingCells().clear();
}
