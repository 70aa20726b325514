// Code of the statements: blocks, loops, branches, jumps, returns, local
// declarations, assignments, foreach over every collection form and switch.

#include <climits>

#include "zorbel/gen/ZorbelGen2.h"
#include "zorbel/gen/ZorbelGenHelpers.h"
#include "zorbel/gen/ZorbelGenTailCalls.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStruct.h"
#include "zorbel/zbTypes.h"

using namespace zbgen;

namespace {

MIR_op_t LabelOp(GenInfo& g, MIR_insn_t l) { return MIR_new_label_op(g.ctx, l); }
bool IsStackValue(const bpType& t) { return t.IsStackType() && !t.isRef; }

void Body(GenInfo& g, INode* body) {
    g.ScopeIn();
    if (body)
        Gen(g, body, nullptr, nullptr, nullptr, -1);
    g.ScopeOut();
}

void Labels(GenInfo& g, JumpTargets* n) {
    n->breakLabel = MIR_new_label(g.ctx);
    n->continueLabel = MIR_new_label(g.ctx);
    n->exitScope = g.scopeLevel;
    n->exitTmp = g.tmpLevel;
}

}  // namespace

// A loop condition releases its temporaries every time it runs.
void zbgen::Condition(GenInfo& g, INode* c, MIR_insn_t yes, MIR_insn_t no, bool branchOnTrue) {
    g.TmpScopeIn();
    if (Gen(g, c, &type_bool, yes, no, -2))
        return;
    const MIR_op_t v = IsUndef(g.result) ? g.Int(0) : g.result;
    g.TmpScopeOut();
    if (branchOnTrue)
        g.Emit(MIR_BT, LabelOp(g, yes), v);
    else
        g.Emit(MIR_BF, LabelOp(g, no), v);
}

bool BlockNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    for (INode* s : statements) {
        if (!s)
            continue;
        g.TmpScopeIn();
        g.SetLine(s);
        s->Gen2Inactive(g);
        Gen(g, s, nullptr, nullptr, nullptr, -1);
        g.TmpScopeOut();
    }
    return false;
}

bool WhileNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    MIR_insn_t body = MIR_new_label(g.ctx);
    Labels(g, this);
    if (!testAfterBody) {
        g.Append(continueLabel);
        Condition(g, condition, body, breakLabel);
        g.Append(body);
        Body(g, this->body);
        g.Emit(MIR_JMP, LabelOp(g, continueLabel));
    } else {
        g.Append(body);
        Body(g, this->body);
        g.Append(continueLabel);
        Condition(g, condition, body, breakLabel, true);
    }
    g.Append(breakLabel);
    breakLabel = continueLabel = nullptr;
    return false;
}

bool BranchNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    bool outcome = false;
    // An unboxing test always runs: its outcome depends on the box.
    if (condition && condition->kind == nkIsNode && !static_cast<IsNode*>(condition)->unbox &&
        static_cast<IsNode*>(condition)->IsConst(outcome)) {
        auto* test = static_cast<IsNode*>(condition);
        g.ScopeIn();
        if (outcome && test->name) {
            // The bound name holds the tested object even when the test is decided.
            g.TmpScopeIn();
            Gen(g, test, nullptr, nullptr, nullptr, -1);
            g.TmpScopeOut();
        }
        INode* taken = outcome ? thenBranch : elseBranch;
        if (taken)
            Body(g, taken);
        g.ScopeOut();
        return false;
    }
    MIR_insn_t then = MIR_new_label(g.ctx), end = MIR_new_label(g.ctx);
    MIR_insn_t otherwise = elseBranch ? MIR_new_label(g.ctx) : end;
    g.ScopeIn();
    Condition(g, condition, then, otherwise);
    g.Append(then);
    Body(g, thenBranch);
    g.Emit(MIR_JMP, LabelOp(g, end));
    if (elseBranch) {
        g.Append(otherwise);
        Body(g, elseBranch);
    }
    g.Append(end);
    g.ScopeOut();
    return false;
}

bool ForNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    MIR_insn_t body = MIR_new_label(g.ctx), test = MIR_new_label(g.ctx);
    g.ScopeIn();
    Labels(g, this);
    for (INode* s : initial) {
        if (!s)
            continue;
        s->Gen2Inactive(g);
        Gen(g, s, nullptr, nullptr, nullptr, -1);
    }
    g.Append(test);
    if (condition)
        Condition(g, condition, body, breakLabel);
    g.Append(body);
    Body(g, this->body);
    g.Append(continueLabel);
    if (step) {
        g.TmpScopeIn();
        step->Gen2Inactive(g);
        Gen(g, step, nullptr, nullptr, nullptr, -1);
        g.TmpScopeOut();
    }
    g.Emit(MIR_JMP, LabelOp(g, test));
    g.Append(breakLabel);
    g.ScopeOut();
    breakLabel = continueLabel = nullptr;
    return false;
}

namespace {

// The jump target of a break (or continue) and the levels it leaves.
bool Target(const JumpTargets* n, bool isBreak, MIR_insn_t* label, int* scope, int* tmp) {
    *label = isBreak ? n->breakLabel : n->continueLabel;
    *scope = n->exitScope;
    *tmp = n->exitTmp;
    return *label != nullptr;
}

void Jump(GenInfo& g, INode* target, bool isBreak) {
    if (!target)
        return;
    MIR_insn_t label = nullptr;
    int scope = 0, tmp = 0;
    bool ok = false;
    switch (target->kind) {
    case nkWhileNode: ok = Target(static_cast<WhileNode*>(target), isBreak, &label, &scope, &tmp); break;
    case nkForNode: ok = Target(static_cast<ForNode*>(target), isBreak, &label, &scope, &tmp); break;
    case nkForeachNode: ok = Target(static_cast<ForeachNode*>(target), isBreak, &label, &scope, &tmp); break;
    case nkSwitchNode:
        if (isBreak)
            ok = Target(static_cast<SwitchNode*>(target), true, &label, &scope, &tmp);
        break;
    default: break;
    }
    if (!ok)
        return;
    g.ReleaseForJump(scope, tmp);
    g.Emit(MIR_JMP, LabelOp(g, label));
}

}  // namespace

bool BreakNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    Jump(g, target, true);
    return false;
}

bool ContinueNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    Jump(g, target, false);
    return false;
}

bool ReturnNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    FunctionDef* f = g.function;
    if (!value) {
        g.Return();
        if (f && f->functionKind == fkConstructor && f->owner && !f->owner->isStruct && !g.argRegs.empty())
            g.Emit(MIR_RET, g.Reg(g.argRegs[0]));  // a constructor returns its object
        else
            g.Append(MIR_new_insn_arr(g.ctx, MIR_RET, 0, nullptr));
        return false;
    }
    if (g.selfLoop && ZbSelfLoopReturn(g, this))
        return false;
    value->Gen2Inactive(g);
    const bpType ret = g.returnType;
    Gen(g, value, &ret, nullptr, nullptr, IsStackValue(ret) ? g.stackRetReg : -1);
    if (IsUndef(g.result))
        g.result = g.Int(0);
    if (IsStackValue(ret) && g.stackRetReg >= 0 &&
        !(g.result.mode == MIR_OP_REG && static_cast<int>(g.result.u.reg) == g.stackRetReg))
        g.Copy(g.Reg(g.stackRetReg), g.result, ret);
    bpType* vt = value->GetType();
    if (vt && vt->IsRefCountType() && !vt->isRef) {
        if (g.owned) {
            if (!g.DropRelease(g.result)) {
                // A fresh value whose release is not pending (a constant): nothing to do.
            }
        } else {
            g.IncRef(g.result, false);
        }
    }
    const MIR_op_t result = g.result;
    g.Return();
    if (ret.kind == bpNil || IsStackValue(ret))
        g.Append(MIR_new_insn_arr(g.ctx, MIR_RET, 0, nullptr));
    else
        g.Emit(MIR_RET, result);
    return false;
}

// ---------------------------------------------------------------------------
// Variables and assignment

bool VarDefNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    bpType* tp = BoundType();
    if (!tp || tp->kind == bpNil)
        return false;
    const bpType type = *tp;
    const MIR_op_t reg = g.FunctionRetReg(type, -1, TypeName(name), false, true, referenceMode == 2);
    if (reg.mode != MIR_OP_REG)
        return false;
    slot = static_cast<int>(reg.u.reg);
    g.result = Undef();
    g.owned = false;
    if (initializer) {
        Gen(g, initializer, &type, nullptr, nullptr, slot);
    } else {
        g.Construct2(&type, slot);
    }
    if (IsUndef(g.result))
        g.Construct2(&type, slot);
    if (IsUndef(g.result))
        return false;
    const bool inPlace = g.result.mode == MIR_OP_REG && static_cast<int>(g.result.u.reg) == slot;
    if (IsStackValue(type)) {
        if (!inPlace)
            g.Copy(reg, g.result, type);
        return false;
    }
    if (type.IsRefCountType()) {
        if (referenceMode == 2) {
            g.IncRef(g.result, true);
            if (g.owned) {
                MIR_op_t v = InReg(g, g.result, type, "weak");
                if (!inPlace) {
                    g.Emit(MIR_MOV, reg, v);
                    g.DropRelease(v);  // the new value's own release; the variable keeps its weak one
                }
                g.CallProtoP(g.GetNamedFunc("StructDeref", reinterpret_cast<void*>(&StructDeref)), v);
                return false;
            }
        } else if (g.owned) {
            if (!inPlace)
                g.DropRelease(g.result);
        } else {
            g.IncRef(g.result, false);
        }
    }
    if (!inPlace)
        g.Emit(MovCode(type), reg, g.result);
    return false;
}

namespace {

bool IsWeakTarget(INode* target) {
    if (!target)
        return false;
    if (target->kind == nkVarNode) {
        auto* v = static_cast<VarNode*>(target);
        if (v->replacement)
            return IsWeakTarget(v->replacement);
        return v->local && v->local->referenceMode == 2;
    }
    if (target->kind == nkIndexNode) {
        auto* i = static_cast<IndexNode*>(target);
        return i->memberAccess && i->member && i->member->kind == nkVariableDef &&
               static_cast<VariableDef*>(i->member)->referenceMode == 2;
    }
    return false;
}

}  // namespace

bool AssignNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    if (!target || !value)
        return false;
    FunctionDef* assign = AsFunction(assignOperator);
    bpType* tt = target->GetType();
    bool store = false;
    if (target->kind == nkIndexNode) {
        auto* i = static_cast<IndexNode*>(target);
        store =
            (!i->memberAccess && !assign) ||
            (i->member && (i->member->kind == nkFieldDef || (!i->memberAccess && i->member->kind == nkFunctionDef)));
    } else if (target->kind == nkVarNode && static_cast<VarNode*>(target)->replacement &&
               static_cast<VarNode*>(target)->replacement->kind == nkIndexNode) {
        auto* i = static_cast<IndexNode*>(static_cast<VarNode*>(target)->replacement);
        store = (!i->memberAccess && !assign) || (i->member && i->member->kind == nkFieldDef);
    }
    if (target->kind == nkTernaryNode)
        store = true;
    if (!store && (!tt || (!tt->IsStackType() && !tt->IsRefCountType())))
        store = true;
    if (!store && !assign)
        store = true;
    if (store) {
        target->GenAssign2(g, value);
        return false;
    }
    if (GenSelfAppend(g, target, value))
        return false;
    const MIR_op_t location = InReg(g, Value(g, target, nullptr, -1), bpType(bpPtr), "loc");
    bpType plain = *tt;
    plain.isRef = false;
    const MIR_op_t v = Value(g, value, &plain, -1);
    MIR_op_t fn;
    if (assign->nativeEntry == reinterpret_cast<void*>(&ObjectAssign) || plain.IsRefCountType())
        fn = IsWeakTarget(target) ? g.GetNamedFunc("ObjectAssignWeak", reinterpret_cast<void*>(&ObjectAssignWeak))
                                  : g.GetNamedFunc("ObjectAssign", reinterpret_cast<void*>(&ObjectAssign));
    else
        fn = g.GetFuncNode(assign, -1);
    MIR_op_t ops[4] = {Undef(), fn, location, v};
    // (location, value): made once, as every such assignment asks for it.
    static const bpType* const kAssignType = new bpType(bpFuncPtr, bpType(bpPtr), bpType(bpPtr), bpType());
    g.Call(*kAssignType, ops, 4);
    return false;
}

// ---------------------------------------------------------------------------
// foreach

namespace {

FieldDef* AsProperty(INode* m) { return m && m->kind == nkFieldDef ? static_cast<FieldDef*>(m) : nullptr; }

// The enumerator an array of plain values hands out for an element type,
// with the machine type of its elements; null for other types.
void** PlainArrayEnumerator(const bpType& e, MIR_type_t* load, MIR_insn_code_t* move) {
    if (e.isRef)
        return nullptr;
    switch (e.kind) {
    case bpInt:
    case bpChar:
    case bpEnum:
        *load = MIR_T_I32;
        *move = MIR_MOV;
        return ZbEnumeratorTableInt();
    case bpFloat:
        *load = MIR_T_F;
        *move = MIR_FMOV;
        return ZbEnumeratorTableFloat();
    case bpDouble:
        *load = MIR_T_D;
        *move = MIR_DMOV;
        return ZbEnumeratorTableDouble();
    case bpLong:
        *load = MIR_T_I64;
        *move = MIR_MOV;
        return ZbEnumeratorTableLong();
    // Counted elements: the loop variable takes a reference of its own, as
    // Current gives one.
    case bpObject:
    case bpArray:
        *load = MIR_T_I64;
        *move = MIR_MOV;
        return ZbEnumeratorTableObject();
    default: return nullptr;
    }
}

// Where an instance of the built-in List keeps its elements: the array and
// size fields its enumerator reads at every step.
struct ListStorage {
    const void* table = nullptr;  // the instance's own table: subclasses differ
    int arrayAt = -1, sizeAt = -1;
    BlockParamType sizeKind = bpInt;
};

// True when `c` is the built-in List over `element` laid out as its module
// declares it; `out` then says where its fields are.
bool BuiltInListStorage(ClassDef* c, const bpType& element, int elementBytes, ListStorage* out) {
    if (!c || !c->templateOrigin || c->templateArgs.size() != 1)
        return false;
    ClassDef* generic = nullptr;
    bpInternalClasses().get(TypeLookup("List"), &generic);
    if (!generic || c->templateOrigin != generic)
        return false;
    // The class's code may come later in the batch than this loop's.
    c->AllocateTables();
    if (c->vtables.empty() || !c->vtables[0])
        return false;
    const VariableDef* array = nullptr;
    const VariableDef* size = nullptr;
    const short arrayName = TypeLookup("array"), sizeName = TypeLookup("size");
    for (const VariableDef* v : c->fields) {
        if (!v || !v->type || v->offset < 0)
            continue;
        if (v->name == arrayName)
            array = v;
        if (v->name == sizeName)
            size = v;
    }
    if (!array || !size || size->type->kind != bpInt || size->type->isRef)
        return false;
    const ClassDef* a = array->type->classDef;
    if (!a || !a->isArray || array->type->isRef || a->elementSize != elementBytes ||
        a->elementType.kind != element.kind || a->elementType.isRef != element.isRef)
        return false;
    out->table = c->vtables[0];
    out->arrayAt = array->offset;
    out->sizeAt = size->offset;
    out->sizeKind = size->type->kind;
    return true;
}

bpType MemberResult(INode* member) {
    if (member && member->kind == nkFieldDef) {
        auto* p = static_cast<FieldDef*>(member);
        return p->type;
    }
    FunctionDef* f = AsFunction(member);
    return f ? ResultOf(f->functionType) : bpType();
}

// Calls a Len, Index, MoveNext or Current member on the held collection.
MIR_op_t CallCollectionMember(GenInfo& g, INode* member, int object, const bpType& objectType,
                              const std::vector<MIR_op_t>& args, int dest, bool scoped, const char* name) {
    if (FieldDef* p = AsProperty(member)) {
        bpType ft(p->isStatic ? bpFuncPtr : bpMemFuncPtr);
        if (!p->isStatic)
            ft.templateArgs.push_back(objectType);
        for (size_t i = 0; i < args.size(); ++i)
            ft.templateArgs.push_back(type_int);
        ft.templateArgs.push_back(p->type);
        const MIR_op_t res = g.FunctionRetReg(p->type, dest, name, false, scoped, false);
        p->LoadPtr2(g, p->isStatic ? -1 : object, false);
        std::vector<MIR_op_t> ops{Undef(), g.result};
        if (!IsUndef(res))
            ops.push_back(res);
        if (!p->isStatic)
            ops.push_back(g.Reg(object));
        for (const MIR_op_t& a : args)
            ops.push_back(a);
        g.Call(ft, ops);
        return res;
    }
    FunctionDef* f = AsFunction(member);
    if (!f)
        return g.Int(0);
    return CallFunction(g, f, f->isStatic ? -1 : object, !f->isStatic, args, f->functionType, dest, scoped, name);
}

}  // namespace

bool ForeachNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    bpType* ct = collection ? collection->GetType() : nullptr;
    if (!ct)
        return false;
    const bpType collType = *ct;
    MIR_insn_t head = MIR_new_label(g.ctx);
    g.ScopeIn();
    Labels(g, this);
    if (collType.kind == bpRange) {
        // 64-bit counting: an open end and the largest int both stop cleanly.
        g.TmpScopeIn();
        const int index = g.NewFuncReg(MIR_T_I64, "index");
        const int upper = g.NewFuncReg(MIR_T_I64, "upper");
        const int action = g.NewFuncReg(MIR_T_I64, "action");
        loopRegister = index;
        MIR_op_t range = InReg(g, Value(g, collection, nullptr, -1), bpType(bpPtr), "range");
        const int r = static_cast<int>(range.u.reg);
        g.Emit(MIR_MOV, g.Reg(upper), g.Mem(MIR_T_I32, 4, r));
        g.Emit(MIR_MOV, g.Reg(action), g.Mem(MIR_T_I32, 12, r));
        MIR_insn_t inclusive = MIR_new_label(g.ctx);
        g.Emit(MIR_BEQ, LabelOp(g, inclusive), g.Reg(action), g.Int(0));
        g.Emit(MIR_SUB, g.Reg(upper), g.Reg(upper), g.Int(1));
        g.Append(inclusive);
        g.Emit(MIR_MOV, g.Reg(index), g.Mem(MIR_T_I32, 0, r));
        g.Emit(MIR_BGT, LabelOp(g, breakLabel), g.Reg(index), g.Reg(upper));
        g.Append(head);
        Body(g, body);
        g.Append(continueLabel);
        g.Emit(MIR_ADD, g.Reg(index), g.Reg(index), g.Int(1));
        g.Emit(MIR_BLE, LabelOp(g, head), g.Reg(index), g.Reg(upper));
        g.Append(breakLabel);
        g.TmpScopeOut();
    } else if (enumeratorGetter) {
        FunctionDef* getEnum = AsFunction(enumeratorGetter);
        const bpType enumerableType = getEnum && !getEnum->functionType.templateArgs.empty()
                                          ? getEnum->functionType.templateArgs.front()
                                          : collType;
        // An array's own enumerator of plain values, and a built-in List of
        // them, are stepped in place: the same index, bounds and elements their
        // MoveNext and Current would give, without two calls per element. Other
        // enumerators take the calls.
        const bpType elementType = MemberResult(currentMember);
        MIR_type_t load = MIR_T_UNDEF;
        MIR_insn_code_t move = MIR_MOV;
        void** plain = PlainArrayEnumerator(elementType, &load, &move);
        const int size = load == MIR_T_I32 || load == MIR_T_F ? 4 : 8;
        ListStorage list;
        const bool listed =
            plain && getEnum && !getEnum->isStatic && BuiltInListStorage(getEnum->owner, elementType, size, &list);
        int fast = -1, value = -1, index = -1, length = -1, elements = -1;
        if (plain) {
            fast = g.NewFuncReg(MIR_T_I64, "plain");
            value = g.NewFuncReg(ZbRegType(elementType), "current");
            index = g.NewFuncReg(MIR_T_I64, "index");
            length = g.NewFuncReg(MIR_T_I64, "length");
            elements = g.NewFuncReg(MIR_T_I64, "elements");
            // Written first here, they hold nothing outside this loop: the
            // machine registers that hold them serve other values elsewhere.
            for (int r : {fast, index, length, elements})
                g.Emit(MIR_MOV, g.Reg(r), g.Int(0));
        }
        g.TmpScopeIn();
        int enumerable = -1;
        if (getEnum && !getEnum->isStatic) {
            const MIR_op_t e = g.FunctionRetReg(collType, -1, "Enumerable", false, true, false);
            enumerable = static_cast<int>(e.u.reg);
            Gen(g, collection, nullptr, nullptr, nullptr, enumerable);
            if (IsUndef(g.result))
                g.result = g.Int(0);
            const bool landed = g.result.mode == MIR_OP_REG && static_cast<int>(g.result.u.reg) == enumerable;
            if (!landed) {
                g.Emit(MIR_MOV, e, g.result);
                if (g.owned)
                    g.DropRelease(g.result);
            }
            if (!g.owned)
                g.IncRef(e, false);
            g.NullCheck(e);
        }
        (void)enumerableType;
        const bpType enumType = getEnum ? ResultOf(getEnum->functionType) : bpType();
        MIR_op_t enumerator;
        // Set to 2 once the body is known to call anything that may change the
        // list: its size and storage are then read at every step.
        MIR_insn_t steppedMode = nullptr;
        if (listed && enumerable >= 0) {
            // The List itself (not a subclass, which may enumerate otherwise) is
            // stepped through its fields and needs no enumerator: the register
            // stays null, which its release skips. The loop holds the list.
            enumerator = g.FunctionRetReg(enumType, -1, "Enumerator", false, true, false);
            g.Emit(MIR_MOV, enumerator, g.Int(0));
            steppedMode = MIR_new_insn(g.ctx, MIR_MOV, g.Reg(fast), g.Int(1));
            g.Append(steppedMode);
            g.Emit(MIR_MOV, g.Reg(index), g.Int(-1));
            const int table = g.NewFuncReg(MIR_T_I64, "table");
            MIR_insn_t made = MIR_new_label(g.ctx), ready = MIR_new_label(g.ctx), checked = MIR_new_label(g.ctx);
            g.Emit(MIR_MOV, g.Reg(table), g.Mem(MIR_T_I64, 0, enumerable));
            g.Emit(MIR_BEQ, LabelOp(g, made), g.Reg(table),
                   g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(list.table))));
            g.Emit(MIR_MOV, g.Reg(fast), g.Int(0));
            CallFunction(g, getEnum, enumerable, true, {}, getEnum->functionType, static_cast<int>(enumerator.u.reg),
                         true, "Enumerator");
            g.Emit(MIR_JMP, LabelOp(g, ready));
            g.Append(made);
            // A body that cannot change the list leaves its size and storage as
            // they are: read and checked once (storage there and as long as the
            // size), they bound every step. Otherwise, or should they not fit,
            // each step reads and checks them as the enumerator does.
            g.Emit(MIR_BNE, LabelOp(g, ready), g.Reg(fast), g.Int(1));
            g.MemLoad(list.sizeKind, enumerable, list.sizeAt, g.Reg(length));
            g.MemLoad(bpArray, enumerable, list.arrayAt, g.Reg(elements));
            g.Emit(MIR_BEQ, LabelOp(g, checked), g.Reg(elements), g.Int(0));
            g.Emit(MIR_UBLE, LabelOp(g, ready), g.Reg(length), g.Mem(MIR_T_I64, 16, elements));
            g.Append(checked);
            g.Emit(MIR_MOV, g.Reg(fast), g.Int(2));
            g.Emit(MIR_MOV, g.Reg(length), g.Int(0));
            g.Append(ready);
        } else {
            enumerator = CallFunction(g, getEnum, enumerable, enumerable >= 0, {},
                                      getEnum ? getEnum->functionType : bpType(), -1, true, "Enumerator");
        }
        g.TmpScopeOut();
        const int object = enumerator.mode == MIR_OP_REG ? static_cast<int>(enumerator.u.reg) : -1;
        if (object < 0)
            plain = nullptr;
        if (plain && !listed) {
            const int table = g.NewFuncReg(MIR_T_I64, "table");
            const ZbArrayEnumerator shape{};
            auto at = [&shape](const void* field) {
                return static_cast<int64_t>(static_cast<const char*>(field) - reinterpret_cast<const char*>(&shape));
            };
            const int64_t indexAt = at(&shape.index), lengthAt = at(&shape.length), elementsAt = at(&shape.elements);
            MIR_insn_t other = MIR_new_label(g.ctx);
            g.Emit(MIR_MOV, g.Reg(fast), g.Int(0));
            g.Emit(MIR_BF, LabelOp(g, other), g.Reg(object));
            g.Emit(MIR_MOV, g.Reg(table), g.Mem(MIR_T_I64, 0, object));
            g.Emit(MIR_BNE, LabelOp(g, other), g.Reg(table),
                   g.Int(static_cast<int64_t>(reinterpret_cast<uintptr_t>(plain))));
            g.Emit(MIR_MOV, g.Reg(fast), g.Int(1));
            // The enumerator is this loop's own and its array never changes
            // length: its position, bounds and elements are read once and the
            // position is kept here.
            g.Emit(MIR_MOV, g.Reg(index), g.Mem(MIR_T_I32, indexAt, object));
            g.Emit(MIR_MOV, g.Reg(length), g.Mem(MIR_T_I32, lengthAt, object));
            g.Emit(MIR_MOV, g.Reg(elements), g.Mem(MIR_T_I64, elementsAt, object));
            g.Append(other);
        }
        // Stepped in place, the loop's head is the step; the other ways there
        // (the list's fields read anew, the enumerator's calls) lie before it.
        MIR_insn_t other = plain ? MIR_new_label(g.ctx) : nullptr;
        if (plain) {
            g.Emit(MIR_JMP, LabelOp(g, continueLabel));
            g.Append(other);
        } else {
            g.Append(continueLabel);
        }
        MIR_insn_t stepped = plain ? MIR_new_label(g.ctx) : nullptr;
        MIR_insn_t inPlace = plain ? MIR_new_label(g.ctx) : nullptr;
        MIR_insn_t leave = plain ? MIR_new_label(g.ctx) : nullptr;
        MIR_insn_t read = plain ? MIR_new_label(g.ctx) : nullptr;
        const int64_t first = listed ? 24 : 0;
        // The element at the step's index into the loop variable, which takes
        // a reference of its own.
        auto element = [&] {
            g.Emit(move, g.Reg(value),
                   MIR_new_mem_op(g.ctx, load, first, static_cast<MIR_reg_t>(elements), static_cast<MIR_reg_t>(index),
                                  static_cast<MIR_scale_t>(size)));
            if (elementType.IsRefCountType())
                g.IncRefAny(g.Reg(value));
        };
        // The list's step that reads its fields anew: from checkedFrom to calls.
        MIR_insn_t checkedFrom = nullptr, calls = nullptr;
        if (plain) {
            if (listed) {
                calls = MIR_new_label(g.ctx);
                checkedFrom = MIR_new_insn(g.ctx, MIR_BF, LabelOp(g, calls), g.Reg(fast));
                g.Append(checkedFrom);
                // As the list's enumerator: its size and storage are read at every
                // step, so the body may add, remove or grow; the storage is checked
                // as Current's array index checks it.
                const int live = g.NewFuncReg(MIR_T_I64, "live");
                g.Emit(MIR_ADD, g.Reg(index), g.Reg(index), g.Int(1));
                g.MemLoad(list.sizeKind, enumerable, list.sizeAt, g.Reg(live));
                g.Emit(MIR_BGES, LabelOp(g, breakLabel), g.Reg(index), g.Reg(live));
                g.MemLoad(bpArray, enumerable, list.arrayAt, g.Reg(elements));
                g.NullCheck(g.Reg(elements));
                g.RangeCheck(g.Reg(index), g.Reg(elements));
                element();
                g.Emit(MIR_JMP, LabelOp(g, stepped));
                g.Append(calls);
            }
            // The enumerator's calls are the rare way here: the registers go to
            // the step in place.
            ++g.coldCalls;
        }
        g.TmpScopeIn();
        const MIR_op_t more = CallCollectionMember(g, moveNextMember, object, enumType, {}, -1, false, "more");
        g.Emit(MIR_BF, LabelOp(g, breakLabel), IsUndef(more) ? g.Int(0) : more);
        g.TmpScopeOut();
        g.ScopeIn();
        const MIR_op_t current = CallCollectionMember(g, currentMember, object, enumType, {}, value, true, "current");
        if (plain) {
            --g.coldCalls;
            if (!(current.mode == MIR_OP_REG && static_cast<int>(current.u.reg) == value) && !IsUndef(current))
                g.Emit(move, g.Reg(value), current);
            g.Emit(MIR_JMP, LabelOp(g, stepped));
            for (MIR_insn_t i = calls ? calls : other->next; i; i = i->next)
                MIR_set_insn_cold(g.ctx, i);
            // Stepped in place with the bounds read before the loop. The other
            // ways keep the length 0, so that the step's bound check sends them
            // on (the index put back) and the in-place step checks nothing else.
            g.Append(continueLabel);
            g.Append(inPlace);
            g.Emit(MIR_ADD, g.Reg(index), g.Reg(index), g.Int(1));
            g.Emit(MIR_BGES, LabelOp(g, leave), g.Reg(index), g.Reg(length));
            g.Append(read);
            element();
            g.Append(stepped);
            loopRegister = value;
            // Either way the loop variable holds a reference of its own (Current
            // gives one, the in-place step takes one): this iteration's scope
            // lets it go, also when the body fails.
            if (elementType.IsRefCountType())
                g.releases.push_back(GenRelease{g.Reg(value), g.scopeLevel, false, false});
        } else if (current.mode == MIR_OP_REG) {
            loopRegister = static_cast<int>(current.u.reg);
        }
        const size_t sitesBefore = g.sites.size();
        // A fresh reference for the loop variable: released every iteration.
        Body(g, body);
        g.ScopeOut();
        if (steppedMode) {
            // Whatever the body calls (its failures' routines aside) may change
            // the list, and so may the release of the loop variable.
            bool changes = false;
            for (size_t k = sitesBefore; k < g.sites.size(); ++k)
                changes = changes || (g.sites[k].insn->code == MIR_CALL && !g.sites[k].cold);
            if (changes)
                steppedMode->ops[1] = g.Int(2);
            // The step this loop does not take (short of a list that is not as
            // its class keeps it) weighs little when registers are given out.
            for (MIR_insn_t i = changes ? inPlace : checkedFrom->next; i && i != (changes ? stepped : calls);
                 i = i->next)
                MIR_set_insn_cold(g.ctx, i);
        }
        if (plain) {
            // The body's end steps again itself: one branch back per element.
            g.Emit(MIR_ADD, g.Reg(index), g.Reg(index), g.Int(1));
            g.Emit(MIR_BLTS, LabelOp(g, read), g.Reg(index), g.Reg(length));
        }
        g.Emit(MIR_JMP, LabelOp(g, plain ? leave : continueLabel));
        if (plain) {
            // Past the in-place bound: the end, or the step of another way.
            g.Append(leave);
            g.Emit(MIR_BEQ, LabelOp(g, breakLabel), g.Reg(fast), g.Int(1));
            g.Emit(MIR_SUB, g.Reg(index), g.Reg(index), g.Int(1));
            g.Emit(MIR_JMP, LabelOp(g, other));
            for (MIR_insn_t i = leave; i; i = i->next)
                MIR_set_insn_cold(g.ctx, i);
        }
        g.Append(breakLabel);
    } else if (collType.classDef && collType.classDef->isArray) {
        ClassDef* c = collType.classDef;
        const bpType e = c->elementType;
        const int size = c->elementSize > 0 ? c->elementSize : 8;
        const int index = g.GetTmpReg(MIR_T_I64, "index", true);
        const int upper = g.GetTmpReg(MIR_T_I64, "upper", true);
        const int idx = g.GetTmpReg(MIR_T_I64, "idx", true);
        g.Emit(MIR_MOV, g.Reg(index), g.Int(0));
        const MIR_op_t feobj = g.FunctionRetReg(collType, -1, "feobj", false, true, false);
        const int fe = static_cast<int>(feobj.u.reg);
        g.TmpScopeIn();
        Gen(g, collection, nullptr, nullptr, nullptr, fe);
        if (IsUndef(g.result))
            g.result = g.Int(0);
        if (!(g.result.mode == MIR_OP_REG && static_cast<int>(g.result.u.reg) == fe)) {
            g.Emit(MIR_MOV, feobj, g.result);
            if (!(g.owned && g.DropRelease(g.result)))
                g.IncRef(feobj, false);
        } else if (!g.owned) {
            g.IncRef(feobj, false);
        }
        g.TmpScopeOut();
        g.NullCheck(feobj);
        g.Emit(MIR_MOV, g.Reg(upper), g.Mem(MIR_T_I64, 16, fe));
        g.Emit(MIR_BGES, LabelOp(g, breakLabel), g.Reg(index), g.Reg(upper));
        g.Append(head);
        g.ScopeIn();
        const MIR_op_t lobj = g.FunctionRetReg(e, -1, "lobj", false, true, false);
        loopRegister = static_cast<int>(lobj.u.reg);
        MIR_type_t load = MIR_T_UNDEF;
        MIR_insn_code_t move = MIR_MOV;
        const bool direct = !IsStackValue(e) && PlainArrayEnumerator(e, &load, &move) && (size == 4 || size == 8);
        if (direct) {
            // A number or a reference read straight from its place.
            g.Emit(move, lobj,
                   MIR_new_mem_op(g.ctx, load, 24, static_cast<MIR_reg_t>(fe), static_cast<MIR_reg_t>(index),
                                  static_cast<MIR_scale_t>(size)));
        } else {
            g.Emit(MIR_MUL, g.Reg(idx), g.Reg(index), g.Int(size));
            g.Emit(MIR_ADD, g.Reg(idx), g.Reg(idx), g.Int(24));
            g.Emit(MIR_ADD, g.Reg(idx), g.Reg(idx), feobj);
        }
        if (IsStackValue(e)) {
            g.Copy(lobj, g.Reg(idx), e);
        } else {
            if (!direct)
                g.MemLoad(e.kind, idx, 0, lobj);
            if (e.IsRefCountType())
                g.IncRef(lobj, false);
        }
        Body(g, body);
        g.ScopeOut();
        g.Append(continueLabel);
        g.Emit(MIR_ADD, g.Reg(index), g.Reg(index), g.Int(1));
        g.Emit(MIR_BLTS, LabelOp(g, head), g.Reg(index), g.Reg(upper));
        g.Append(breakLabel);
    } else {
        // Len and Index members.
        FunctionDef* indexFn = AsFunction(indexMember);
        const bpType e = indexFn ? ResultOf(indexFn->functionType) : elementType;
        const int index = g.GetTmpReg(MIR_T_I64, "index", true);
        g.Emit(MIR_MOV, g.Reg(index), g.Int(0));
        const MIR_op_t feobj = g.FunctionRetReg(collType, -1, "feobj", false, true, false);
        const int fe = feobj.mode == MIR_OP_REG ? static_cast<int>(feobj.u.reg) : -1;
        if (indexFn && indexFn->isStatic && fe >= 0 && !IsStackValue(collType)) {
            // The collection is not evaluated: its register holds null, which its
            // release at the loop's end skips.
            g.Emit(MIR_MOV, feobj, g.Int(0));
        } else if (fe >= 0) {
            g.TmpScopeIn();
            Gen(g, collection, nullptr, nullptr, nullptr, IsStackValue(collType) ? -1 : fe);
            if (IsUndef(g.result))
                g.result = g.Int(0);
            if (IsStackValue(collType)) {
                g.Copy(feobj, g.result, collType);
            } else if (!(g.result.mode == MIR_OP_REG && static_cast<int>(g.result.u.reg) == fe)) {
                g.Emit(MIR_MOV, feobj, g.result);
                if (collType.IsRefCountType() && !(g.owned && g.DropRelease(g.result)))
                    g.IncRef(feobj, false);
            } else if (collType.IsRefCountType() && !g.owned) {
                g.IncRef(feobj, false);
            }
            g.TmpScopeOut();
        }
        // The members are called on the held collection: a null one stops here.
        if (!(indexFn && indexFn->isStatic) && fe >= 0 && NeedsNullCheck(&collType))
            g.NullCheck(feobj);
        MIR_op_t len = CallCollectionMember(g, lengthMember, fe, collType, {}, -1, true, "upper");
        len = InReg(g, IsUndef(len) ? g.Int(0) : len, type_int, "upper");
        g.Emit(MIR_BGES, LabelOp(g, breakLabel), g.Reg(index), len);
        g.Append(head);
        g.ScopeIn();
        const MIR_op_t lobj = CallCollectionMember(g, indexMember, fe, collType, {g.Reg(index)}, -1, true, "lobj");
        if (lobj.mode == MIR_OP_REG)
            loopRegister = static_cast<int>(lobj.u.reg);
        Body(g, body);
        g.ScopeOut();
        g.Append(continueLabel);
        g.Emit(MIR_ADD, g.Reg(index), g.Reg(index), g.Int(1));
        g.Emit(MIR_BLTS, LabelOp(g, head), g.Reg(index), len);
        g.Append(breakLabel);
    }
    g.ScopeOut();
    breakLabel = continueLabel = nullptr;
    loopRegister = -1;
    return false;
}

// ---------------------------------------------------------------------------
// switch

bool SwitchNode::Gen2(GenInfo& g, bpType*, MIR_insn*, MIR_insn*, int) {
    bpType* st = switchType ? switchType : (value ? value->GetType() : nullptr);
    if (!st || (st->kind != bpInt && st->kind != bpEnum && st->kind != bpString && st->kind != bpChar))
        return false;
    const bpType type = *st;
    const bool text = type.kind == bpString;
    g.ScopeIn();
    const MIR_op_t sw = g.FunctionRetReg(type, -1, "switch", false, true, false);
    const int s = static_cast<int>(sw.u.reg);
    g.TmpScopeIn();
    Gen(g, value, &type, nullptr, nullptr, s);
    if (IsUndef(g.result))
        g.result = g.Int(0);
    if (!(g.result.mode == MIR_OP_REG && static_cast<int>(g.result.u.reg) == s)) {
        if (text)
            g.Copy(sw, g.result, type);
        else
            g.Emit(MIR_MOV, sw, g.result);
    }
    g.TmpScopeOut();
    const int flag = text ? g.GetTmpReg(MIR_T_I64, "bool", true) : -1;
    MIR_insn_t next = MIR_new_label(g.ctx);
    breakLabel = MIR_new_label(g.ctx);
    continueLabel = nullptr;
    exitScope = g.scopeLevel;
    exitTmp = g.tmpLevel;
    MIR_insn_t end = breakLabel;
    const bool hasDefault = defaultBody != nullptr;
    for (size_t i = 0; i < cases.size(); ++i) {
        const bool last = i + 1 == cases.size();
        if (i > 0) {
            g.Append(next);
            if (!last || hasDefault)
                next = MIR_new_label(g.ctx);
        }
        MIR_insn_t fail = !last || hasDefault ? next : end;
        MIR_insn_t body = cases[i].size() >= 2 ? MIR_new_label(g.ctx) : nullptr;
        for (INode* v : cases[i]) {
            if (!v)
                continue;
            INode* constant = v;
            if (v->kind == nkIndexNode && static_cast<IndexNode*>(v)->member)
                constant = static_cast<IndexNode*>(v)->member;
            if (constant->kind == nkIntNode || constant->kind == nkCharNode) {
                const int64_t k = constant->kind == nkIntNode
                                      ? static_cast<IntNode*>(constant)->value
                                      : static_cast<int64_t>(static_cast<CharNode*>(constant)->value);
                if (body)
                    g.Emit(MIR_BEQS, LabelOp(g, body), sw, g.Int(k));
                else
                    g.Emit(MIR_BNES, LabelOp(g, fail), sw, g.Int(k));
            } else if (constant->kind == nkStringNode && text) {
                const MIR_type_t pp[2] = {MIR_T_P, MIR_T_P};
                std::vector<MIR_op_t> ops{
                    g.GetProto(MIR_T_I8, 2, pp, false),
                    g.GetNamedFunc("compareStr", reinterpret_cast<void*>(&compareStr)), g.Reg(flag), sw,
                    g.Int(static_cast<int64_t>(
                        reinterpret_cast<uintptr_t>(static_cast<StringNode*>(constant)->text.c_str())))};
                g.Call(bpType(bpFuncPtr), ops);
                if (body)
                    g.Emit(MIR_BT, LabelOp(g, body), g.Reg(flag));
                else
                    g.Emit(MIR_BF, LabelOp(g, fail), g.Reg(flag));
            }
        }
        if (body) {
            g.Emit(MIR_JMP, LabelOp(g, fail));
            g.Append(body);
        }
        Body(g, i < bodies.size() ? bodies[i] : nullptr);
        g.Emit(MIR_JMP, LabelOp(g, end));
    }
    if (hasDefault) {
        if (!cases.empty())
            g.Append(next);
        Body(g, defaultBody);
    }
    g.Append(end);
    g.ScopeOut();
    breakLabel = nullptr;
    return false;
}
