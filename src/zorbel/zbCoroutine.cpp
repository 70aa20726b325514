// Rewriting a coroutine's body into the numbered states of a machine class.

#include <utility>

#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

namespace {

// Turns a function that suspends or yields into a class whose method runs one numbered state at a
// time. RewriteCoroutine builds the class and calls CreateStateMachine, which takes the body apart
// statement by statement and calls itself for the bodies of suspending loops, branches and
// switches. Those calls share one StateMachine record: the states, the one being filled, and the
// variables that became fields. The finished states become the cases of a switch on __state.
// Locals would not survive the return between two states, so they are lifted to fields before the
// statements that use them are scanned.
short Lifted(short name) { return TypeLookup(std::string("__") + TypeName(name)); }

VarNode* Name(short n) { return new VarNode(n); }
VarNode* Name(const char* text) { return new VarNode(TypeLookup(text)); }

AssignNode* Assign(INode* target, INode* value) { return new AssignNode(target, value); }

AssignNode* StateAssign(int k) { return Assign(Name("__state"), new IntNode(k)); }

// The call takes over object as part of its tree, so a caller passing a node out of an old
// statement clears the old pointer before deleting that statement.
FunctionCallNode* MemberCall(INode* object, short member) {
    return new FunctionCallNode(new IndexNode(object, new StringVarNode(member), true, TokenRange()), {});
}

bool IsLoopKind(int k) { return k == nkWhileNode || k == nkForNode || k == nkForeachNode; }

// A thin wrapper over the shared record. Each CreateStateMachine call makes its own, and what
// passes between nested calls goes through the record.
struct Machine {
    FunctionDef* function;
    VariablesStack* stack;
    StateMachine* record;

    // Looked up by index on each use: Open can move the vector's storage, and the branch and
    // switch rewrites put another block into the current slot for a while.
    BlockNode* Current() { return record->states[static_cast<size_t>(record->current)]; }
    void Append(INode* n) { Current()->statements.push_back(n); }
    // Adds an empty state and returns its number without switching to it; the caller sets
    // record->current when it wants to fill it.
    int Open() {
        record->states.push_back(new BlockNode());
        return static_cast<int>(record->states.size()) - 1;
    }
    // The number the next Open will return. A jump written with it must be followed by that Open
    // before another state is opened.
    int Next() const { return static_cast<int>(record->states.size()); }
    // Stores the target and restarts the loop around the dispatch switch, which then enters state
    // k. It needs record->loop set, because RewriteCoroutine builds that loop only then.
    void Jump(int k) {
        Append(StateAssign(k));
        Append(new ContinueNode());
    }
    // if (!c) jump to exit
    void ExitTest(INode* c, int exit) {
        // With exit state 2 this builds: if (c.Not()) { __state = 2; continue; }. While c holds,
        // control runs on into what is appended to the same state next.
        auto* then = new BlockNode();
        then->statements.push_back(StateAssign(exit));
        then->statements.push_back(new ContinueNode());
        Append(new BranchNode(MemberCall(c, TypeLookup("Not")), then, nullptr));
    }
    void AddField(short name, const bpType* type) {
        auto* v = new VariableDef(Lifted(name), new bpType(type ? *type : bpType()));
        record->machine->fields.push_back(v);
    }
    // Lifts a declaration: a field, and its initial value as an assignment.
    void Lift(VarDefNode* d) {
        // int x = 5 becomes a field __x and the statement __x = 5 in the current state, so the
        // value is set again each time control passes the declaration, as in a loop body.
        AddField(d->name, d->declaredType);
        // From here on a Scan renames x to __x. The node is in no statement list any more;
        // DeleteStateMachine frees it.
        record->lifted.push_back(d);
        if (d->initializer) {
            Append(Assign(Name(Lifted(d->name)), d->initializer));
            d->initializer = nullptr;
        }
    }
};

// Runs over a statement before it is moved: renames uses of what is lifted so far and notes
// whether the statement has to be split. Declarations inside a nested body are not lifted yet at
// that point, which is why the nested CreateStateMachine call scans its statements again.
struct Scan {
    StateMachine* record;
    VariablesStack* stack;
    bool suspends = false;
    // Also set by a continue that belongs to an inner loop; that costs no more than an extra
    // state.
    bool continues = false;

    void operator()(INode* n, INode*) {
        switch (n->kind) {
        case nkVarNode: {
            auto* v = static_cast<VarNode*>(n);
            // A renamed node no longer matches the plain name, so a variable and a parameter both
            // called x do not prefix it twice.
            for (VarDefNode* d : record->lifted)
                if (d->name == v->name)
                    Rename(v);
            for (bpParam* p : record->params)
                if (p->name == v->name)
                    Rename(v);
            break;
        }
        case nkFunctionCallNode: {
            auto* c = static_cast<FunctionCallNode*>(n);
            // Its names may be renamed: the call is analysed again.
            c->analysedOk = false;
            if (c->Suspends())
                suspends = true;
            break;
        }
        // Only the yield forms force a split; a plain return can stay inside a statement that is
        // moved whole.
        case nkReturnNode: suspends = suspends || static_cast<ReturnNode*>(n)->isYield; break;
        case nkBreakNode: suspends = suspends || static_cast<BreakNode*>(n)->isYield; break;
        case nkContinueNode: continues = true; break;
        case nkFunctionNode: Closure(static_cast<FunctionNode*>(n)); break;
        default: break;
        }
    }
    void Closure(FunctionNode* f) {
        // A lowered closure is lowered again inside the machine class, with the new names.
        if (f->generatedFunction && !f->plainFunction && !f->methodWrapper)
            f->UndoLowering(stack);
        bool thisTaken = false;
        for (size_t k = 0; k < f->captures.size();) {
            bpCapture* c = f->captures[k];
            bool lifted = false;
            for (VarDefNode* d : record->lifted)
                lifted = lifted || d->name == c->name;
            if (lifted) {
                // The machine object holds the variable: capture it once, as this.
                if (thisTaken) {
                    delete c;
                    // k is not advanced here: the next capture has moved into this slot.
                    f->captures.erase(f->captures.begin() + static_cast<long>(k));
                    continue;
                }
                c->name = pnThis;
                thisTaken = true;
            } else {
                for (bpParam* p : record->params)
                    if (p->name == c->name) {
                        c->name = Lifted(c->name);
                        break;
                    }
            }
            ++k;
        }
    }
    // Drops what an earlier analysis attached to the node, so that the new name is resolved afresh
    // as a field and not through the old local.
    static void Rename(VarNode* v) {
        v->name = Lifted(v->name);
        v->generated = false;
        v->local = nullptr;
        delete v->replacement;
        v->replacement = nullptr;
    }
};

// Turns the break and continue statements of a moved statement into state
// jumps. Loops nested in it keep their own jumps; a nested switch keeps its breaks.
void RedirectJumps(INode* n, int continueState, int breakState, bool inSwitch) {
    auto redirectList = [&](std::vector<INode*>& list) {
        for (size_t i = 0; i < list.size(); ++i) {
            INode* s = list[i];
            if (!s)
                continue;
            // Below a switch a plain break leaves just that switch, so it stays; a continue still
            // belongs to the loop and is replaced there too.
            const bool brk = s->kind == nkBreakNode && !static_cast<BreakNode*>(s)->isYield && !inSwitch;
            const bool cont = s->kind == nkContinueNode;
            if (brk || cont) {
                delete s;
                // With break state 2, the list [a, break] becomes [a, __state = 2, continue]. The
                // extra step of i passes over the inserted continue, which would otherwise be
                // taken for one of the loop's own and replaced in turn.
                list[i] = StateAssign(brk ? breakState : continueState);
                list.insert(list.begin() + static_cast<long>(i) + 1, new ContinueNode());
                ++i;
                continue;
            }
            RedirectJumps(s, continueState, breakState, inSwitch);
        }
    };
    if (!n || IsLoopKind(n->kind) || n->kind == nkFunctionNode)
        return;
    switch (n->kind) {
    case nkBlockNode: redirectList(static_cast<BlockNode*>(n)->statements); break;
    case nkBranchNode: {
        auto* b = static_cast<BranchNode*>(n);
        RedirectJumps(b->thenBranch, continueState, breakState, inSwitch);
        RedirectJumps(b->elseBranch, continueState, breakState, inSwitch);
        break;
    }
    case nkSwitchNode: {
        auto* s = static_cast<SwitchNode*>(n);
        for (BlockNode* b : s->bodies)
            RedirectJumps(b, continueState, breakState, true);
        RedirectJumps(s->defaultBody, continueState, breakState, true);
        break;
    }
    default: break;
    }
}

}  // namespace

// Frees the record with the declarations it took over. The machine classes are not freed here:
// RewriteCoroutine has put them into the stack's localClasses.
void DeleteStateMachine(StateMachine* m) {
    if (!m)
        return;
    for (VarDefNode* d : m->lifted)
        delete d;
    // States not handed to a dispatch switch are still the record's.
    for (BlockNode* b : m->states)
        delete b;
    delete m;
}

// Empties this block into the record's states. exitState is only compared with -1, which marks the
// outermost call; another value marks a nested body. continueState and breakState are the targets
// for jumps of the enclosing loop or switch, -1 where there is none, and redirect asks for such
// jumps inside moved statements to be replaced as well. The result is 0 in every case.
int BlockNode::CreateStateMachine(FunctionDef* function, VariablesStack* stack, StateMachine* record, int continueState,
                                  int breakState, bool redirect, int exitState) {
    Machine mc{function, stack, record};
    size_t i = 0;
    if (exitState == -1) {
        ClassDef* made = record->enumerable ? record->enumerable : record->machine;
        // What remains of the function is the creation of this object, with each argument stored
        // in its field: for a parameter a, __a is initialised from a.
        auto* create = new NewNode(bpType(made->name, false));
        for (bpParam* p : function->params) {
            record->machine->fields.push_back(new VariableDef(Lifted(p->name), new bpType(p->type)));
            create->inits.emplace_back(Lifted(p->name), Name(p->name));
            bool known = false;
            for (bpParam* q : record->params)
                known = known || q == p;
            // For an enumerable with a type argument RewriteCoroutine has recorded the parameters
            // already, hence the test for duplicates.
            if (!known)
                record->params.push_back(p);
        }
        const short r = function->returnType.name;
        const bool returns =
            function->returnType.kind == bpObject && (r == pnCoroutineVoid || r == pnCoroutine || r == pnEnumerable);
        // With one of these return types the caller receives the object and can drive it.
        // Otherwise nobody gets it, so the function itself runs the first step.
        if (returns)
            statements.insert(statements.begin(), new ReturnNode(create));
        else
            statements.insert(statements.begin(), MemberCall(create, pnResume));
        record->current = mc.Open();
        // Statement 0 is the one just inserted and stays in the function; everything from index 1
        // on moves into states.
        i = 1;
    }
    while (statements.size() > i) {
        INode* s = statements[i];
        // Taken out before it is examined, so index i names the next statement, and the foreach
        // case can insert its replacement there to have it handled next.
        statements.erase(statements.begin() + static_cast<long>(i));
        if (!s)
            continue;
        Scan scan{record, stack};
        s->Traverse(this, [&scan](INode* n, INode* p) { scan(n, p); });
        switch (s->kind) {
        case nkVarDefNode: {
            mc.Lift(static_cast<VarDefNode*>(s));
            continue;
        }
        case nkFunctionCallNode: {
            auto* call = static_cast<FunctionCallNode*>(s);
            if (!call->Suspends())
                break;
            // The next state is stored before the call, so a resume that comes while the call is
            // still running finds it set.
            mc.Append(StateAssign(mc.Next()));
            call->contextInserted = true;
            // The machine object is the coroutine the suspending function receives.
            if (call->args.empty())
                call->args.push_back(nullptr);
            delete call->args[0];
            call->args[0] = Name(pnThis);
            mc.Append(call);
            // A nested body may sit in a branch or case that is followed by a jump in the same
            // state. Without this return that jump would overwrite the stored state and run on
            // without waiting.
            if (exitState != -1)
                mc.Append(new ReturnNode(nullptr));
            record->current = mc.Open();
            continue;
        }
        case nkReturnNode: {
            auto* ret = static_cast<ReturnNode*>(s);
            if (!ret->isYield)
                break;
            // In state 0, yield return 5 stores __state = 1, puts 5 in the current-value field and
            // returns true; the statements after it are collected in state 1.
            mc.Append(StateAssign(mc.Next()));
            if (ret->value) {
                const bool enumerable = function->returnType.name == pnEnumerable;
                mc.Append(Assign(Name(enumerable ? pnCurrentLower : pnCurrent), ret->value));
                ret->value = nullptr;
            }
            mc.Append(new ReturnNode(new BoolNode(true)));
            delete ret;
            record->current = mc.Open();
            continue;
        }
        case nkBreakNode: {
            auto* brk = static_cast<BreakNode*>(s);
            if (brk->isYield) {
                mc.Append(StateAssign(mc.Next()));
                // At the outermost level the state simply ends, and the final return false that
                // RewriteCoroutine adds gives the same answer.
                if (exitState != -1)
                    mc.Append(new ReturnNode(new BoolNode(false)));
                record->current = mc.Open();
            } else {
                mc.Jump(breakState);
            }
            delete brk;
            continue;
        }
        case nkContinueNode:
            delete s;
            mc.Jump(continueState);
            continue;
        case nkWhileNode: {
            // A loop without a suspension is moved whole into the current state and keeps its own
            // locals.
            if (!scan.suspends)
                break;
            auto* w = static_cast<WhileNode*>(s);
            record->loop = true;
            INode* c = w->condition;
            BlockNode* body = w->body;
            const bool doWhile = w->testAfterBody;
            // Condition and body live on in the states, so they are detached before the node is
            // deleted.
            w->condition = nullptr;
            w->body = nullptr;
            delete w;
            // With one state so far, the loop starts in L = 1, the code after it goes to A = 2,
            // and a continue, if there is one, to C = 3.
            const int L = mc.Next();
            mc.Jump(L);
            record->current = mc.Open();
            const int A = mc.Open();
            if (doWhile) {
                // The body runs first; the test has a state of its own.
                const int T = mc.Open();
                if (body)
                    body->CreateStateMachine(function, stack, record, T, A, true, A);
                mc.Jump(T);
                record->current = T;
                if (c)
                    mc.ExitTest(c, A);
                mc.Jump(L);
                record->current = A;
                delete body;
                continue;
            }
            if (c)
                mc.ExitTest(c, A);
            // Without a continue no jump will ask for this state, so -1 is passed on unused.
            const int C = scan.continues ? mc.Open() : -1;
            if (body)
                body->CreateStateMachine(function, stack, record, C, A, true, A);
            // The nested call has moved the statements out; only the emptied block is left to
            // free.
            delete body;
            if (C != -1) {
                // Written into whichever state the body ended in, which is a later one than L if
                // the body suspended.
                mc.Jump(C);
                record->current = C;
            }
            mc.Jump(L);
            record->current = A;
            continue;
        }
        case nkForNode: {
            if (!scan.suspends)
                break;
            auto* f = static_cast<ForNode*>(s);
            record->loop = true;
            for (INode* d : f->initial) {
                if (d && d->kind == nkVarDefNode) {
                    mc.Lift(static_cast<VarDefNode*>(d));
                } else if (d) {
                    mc.Append(d);
                }
            }
            f->initial.clear();
            // The loop variables were lifted only just now, after the first scan, so condition,
            // step and body are scanned again to pick up their field names.
            Scan again{record, stack};
            f->Traverse(this, [&again](INode* n, INode* p) { again(n, p); });
            INode* c = f->condition;
            INode* step = f->step;
            BlockNode* body = f->body;
            f->condition = f->step = nullptr;
            f->body = nullptr;
            delete f;
            const int L = mc.Next();
            mc.Jump(L);
            record->current = mc.Open();
            const int A = mc.Open();
            if (c)
                mc.ExitTest(c, A);
            const int C = scan.continues ? mc.Open() : -1;
            if (body)
                body->CreateStateMachine(function, stack, record, C, A, true, A);
            delete body;
            if (C != -1) {
                mc.Jump(C);
                // The step goes into C, so a continue still runs it before the test. Without C it
                // directly follows the end of the body.
                record->current = C;
            }
            if (step)
                mc.Append(step);
            mc.Jump(L);
            record->current = A;
            continue;
        }
        case nkBranchNode: {
            if (!scan.suspends)
                break;
            auto* b = static_cast<BranchNode*>(s);
            record->loop = true;
            const int P = record->current;
            // T and E become the two arms of the new branch inside state P. They hold the code up
            // to the first suspension; what follows it goes into states of its own.
            auto* T = new BlockNode();
            INode* e0 = b->elseBranch;
            // An else-if chain in the else slot is rewritten as a block holding that branch.
            BlockNode* E0 = nullptr;
            if (e0 && e0->kind == nkBlockNode) {
                E0 = static_cast<BlockNode*>(e0);
            } else if (e0) {
                E0 = new BlockNode();
                E0->statements.push_back(e0);
            }
            BlockNode* T0 = nullptr;
            if (b->thenBranch && b->thenBranch->kind == nkBlockNode) {
                T0 = static_cast<BlockNode*>(b->thenBranch);
            } else if (b->thenBranch) {
                T0 = new BlockNode();
                T0->statements.push_back(b->thenBranch);
            }
            BlockNode* E = E0 ? new BlockNode() : nullptr;
            mc.Append(new BranchNode(b->condition, T, E));
            b->condition = b->thenBranch = b->elseBranch = nullptr;
            delete b;
            const int J = mc.Open();
            // P's own block is set aside while the then and else parts fill T and E.
            BlockNode* pOwn = record->states[static_cast<size_t>(P)];
            record->states[static_cast<size_t>(P)] = T;
            if (T0)
                T0->CreateStateMachine(function, stack, record, continueState, breakState, redirect, J);
            // Ends T if the then part did not suspend, or else the last state it opened.
            mc.Jump(J);
            record->states[static_cast<size_t>(P)] = pOwn;
            // The then part may have moved on to another state; the else part has to start from P
            // again.
            record->current = P;
            delete T0;
            if (E0) {
                record->states[static_cast<size_t>(P)] = E;
                E0->CreateStateMachine(function, stack, record, continueState, breakState, redirect, J);
                record->states[static_cast<size_t>(P)] = pOwn;
                delete E0;
            }
            // Ends the last state of a suspending else part. Otherwise it lands in P behind the
            // branch, where a missing or non-suspending else arrives.
            mc.Jump(J);
            record->current = J;
            continue;
        }
        case nkSwitchNode: {
            if (!scan.suspends)
                break;
            auto* sw = static_cast<SwitchNode*>(s);
            record->loop = true;
            const int J = mc.Open();
            const int P = record->current;
            auto* made = new SwitchNode(sw->value);
            sw->value = nullptr;
            mc.Append(made);
            // Fills Q in place of the current state's block, as the branch rewrite does with T,
            // then restores both slot and block so that each case starts from the same state. A
            // break in the case jumps to J, the code after the switch.
            auto rewriteCase = [&](BlockNode* body) {
                auto* Q = new BlockNode();
                const int slot = record->current;
                BlockNode* own = record->states[static_cast<size_t>(slot)];
                record->states[static_cast<size_t>(slot)] = Q;
                // A continue in a case belongs to the enclosing loop.
                if (body)
                    body->CreateStateMachine(function, stack, record, continueState, J, true, J);
                mc.Jump(J);
                record->states[static_cast<size_t>(slot)] = own;
                record->current = slot;
                return Q;
            };
            for (size_t k = 0; k < sw->cases.size(); ++k) {
                made->cases.push_back(sw->cases[k]);
                // The new switch holds the case values now; clearing the list keeps them out of
                // the deletion of the old one.
                sw->cases[k].clear();
                made->bodies.push_back(rewriteCase(k < sw->bodies.size() ? sw->bodies[k] : nullptr));
            }
            if (sw->defaultBody)
                made->defaultBody = rewriteCase(sw->defaultBody);
            delete sw;
            record->current = P;
            // Stands behind the switch in P, for a value that no case takes when there is no
            // default.
            mc.Jump(J);
            record->current = J;
            continue;
        }
        case nkForeachNode: {
            if (!scan.suspends)
                break;
            auto* fe = static_cast<ForeachNode*>(s);
            // The field types below are read from these two nodes. Without them the error is
            // logged and the statement is moved as it stands.
            if (!fe->enumeratorGetter || !fe->currentMember) {
                stack->LogError(fe, "foreach cannot be used with states inside");
                break;
            }
            record->loop = true;
            // For a loop variable item the enumerator is kept in the field __item_enum and the
            // element in __item.
            const short G = TypeLookup(std::string("__") + TypeName(fe->variable) + "_enum");
            bpType* gt = fe->enumeratorGetter->GetType();
            bpType enumType = gt && !gt->templateArgs.empty() ? gt->templateArgs.back() : bpType();
            bpType* ct = fe->currentMember->GetType();
            bpType currentType = ct ? *ct : bpType();
            record->machine->fields.push_back(new VariableDef(G, new bpType(enumType)));
            mc.AddField(fe->variable, &currentType);
            // A stand-alone declaration whose only use is its name: it makes the scan of the new
            // while loop rename the loop variable in the body.
            record->lifted.push_back(new VarDefNode(fe->variable, new bpType(currentType), nullptr));
            mc.Append(Assign(Name(G), MemberCall(fe->collection, pnGetEnumerator)));
            fe->collection = nullptr;
            BlockNode* body = fe->body ? fe->body : new BlockNode();
            fe->body = nullptr;
            body->statements.insert(body->statements.begin(),
                                    Assign(Name(Lifted(fe->variable)),
                                           new IndexNode(Name(G), new StringVarNode(pnCurrent), true, TokenRange())));
            delete fe;
            // The foreach becomes a while on MoveNext whose body first fetches the element. Put
            // back at index i, it is split by the while case on the next round, so no states are
            // made here.
            statements.insert(statements.begin() + static_cast<long>(i),
                              new WhileNode(MemberCall(Name(G), pnMoveNext), body, false));
            // Drops the enumerator once the loop is left; a break arrives here too, since the code
            // after the loop starts with this statement.
            statements.insert(statements.begin() + static_cast<long>(i) + 1, Assign(Name(G), new NullNode()));
            continue;
        }
        default: break;
        }
        // Moved unchanged into the current state.
        if (redirect && (s->kind == nkBranchNode || s->kind == nkSwitchNode))
            RedirectJumps(s, continueState, breakState, s->kind == nkSwitchNode);
        mc.Append(s);
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The machine classes of a coroutine

namespace {

// An empty method of owner, with the explicit this parameter in first place as the generated
// bodies expect.
FunctionDef* Method(ClassDef* owner, short name, uint8_t mode, const bpType& ret) {
    auto* f = new FunctionDef();
    f->name = name;
    f->owner = owner;
    f->virtualMode = mode;
    f->functionType = bpType(bpMemFuncPtr);
    f->body = new BlockNode();
    f->returnType = ret;
    f->params.push_back(new bpParam(pnThis, bpType(owner->name, false)));
    return f;
}

ClassDef* NewMachineClass(const char* prefix) {
    auto* c = new ClassDef(TokenRange(0, 0));
    c->isBuiltIn = false;
    c->isStateMachine = true;
    // The number is appended in hexadecimal: 26 with the prefix zbStateMachine gives
    // zbStateMachine1a.
    c->name = TypeLookup(zbFormat("%s%x", prefix, NextGeneratedNameNumber()));
    auto* ctor = new FunctionDef(c, fkConstructor);
    ctor->body = new BlockNode();
    c->constructors = new OverloadNode(ctor, true);
    c->destructor = new FunctionDef(c, fkDestructor);
    return c;
}

}  // namespace

// Builds the machine class S and, for an enumerable with a type argument, a second class E that
// hands out enumerators. The function keeps a body that only creates the object. The order
// matters: fields and methods are added first, then the body is split, then the dispatch is built
// from the states, and only then are the classes analysed.
void FunctionDef::RewriteCoroutine(VariablesStack* stack) {
    const bpType R = returnType;
    const short r = R.kind == bpObject ? R.name : short(-1);
    const bool overriding = r == pnCoroutineVoid || r == pnCoroutine || r == pnEnumerable;
    ClassDef* S = NewMachineClass("zbStateMachine");
    FunctionDef* M = Method(S, r == pnEnumerable ? pnMoveNext : pnResume, overriding ? vmOverride : vmVirtual,
                            overriding ? type_bool : bpType());
    S->methods.push_back(M);
    if (r == pnEnumerable)
        S->methods.push_back(Method(S, pnReset, vmOverride, bpType()));
    S->fields.push_back(new VariableDef(TypeLookup("__state"), new bpType(type_int)));
    if (overriding)
        S->supers.push_back(R);
    stack->localClasses.put(S->name, S);
    delete savedBody;
    // Cloned first, because splitting the body below takes its statements away.
    savedBody = body ? static_cast<BlockNode*>(body->CloneTemplate({}, {})) : nullptr;
    auto* record = new StateMachine();
    record->machine = S;
    stateMachine = record;
    // The method M points to the same record; the function is the one marked as its owner.
    ownsStateMachine = true;
    M->stateMachine = record;
    ClassDef* E = nullptr;
    if (r == pnEnumerable && !R.templateArgs.empty()) {
        const bpType& T = R.templateArgs[0];
        S->fields.push_back(new VariableDef(pnCurrentLower, new bpType(T)));
        auto* current = new FieldDef(pnCurrent, T);
        // The property overrides the one of the enumerator type and returns the field that yield
        // return fills.
        current->isOverride = true;
        current->getter = new FunctionDef();
        current->getter->params.push_back(new bpParam(pnThis, bpType(S->name, false)));
        current->getter->returnType = T;
        current->getter->body = new BlockNode();
        current->getter->body->statements.push_back(new ReturnNode(Name(pnCurrentLower)));
        S->properties.push_back(current);
        // The machine is the enumerator, not the enumerable: the type arguments stay and only the
        // name of the base changes.
        S->supers[0].name = pnEnumerator;
        E = NewMachineClass("zbStateMachineI");
        record->enumerable = E;
        bpType enumeratorType = R;
        enumeratorType.name = pnEnumerator;
        FunctionDef* get = Method(E, pnGetEnumerator, vmOverride, enumeratorType);
        E->methods.push_back(get);
        E->supers.push_back(R);
        auto* made = new NewNode(bpType(S->name, false));
        // Arguments pass through two objects: the function stores a in E's __a, and each
        // GetEnumerator call copies that into the __a of a new S. Every enumerator thus starts
        // with the original arguments.
        for (bpParam* p : params) {
            E->fields.push_back(new VariableDef(Lifted(p->name), new bpType(p->type)));
            made->inits.emplace_back(Lifted(p->name), Name(Lifted(p->name)));
            record->params.push_back(p);
        }
        get->body->statements.insert(get->body->statements.begin(), new ReturnNode(made));
        stack->localClasses.put(E->name, E);
    }
    if (!body)
        body = new BlockNode();
    body->CreateStateMachine(this, stack, record, -1, -1, false, -1);
    auto* dispatch = new SwitchNode(Name("__state"));
    if (record->loop) {
        auto* L = new BlockNode();
        L->statements.push_back(dispatch);
        // Reached when a state ends without a jump: it leaves the endless loop and with it the
        // current step. A jump's continue skips it and dispatches again.
        L->statements.push_back(new BreakNode());
        M->body->statements.push_back(new ForNode({}, nullptr, nullptr, L));
    } else {
        M->body->statements.push_back(dispatch);
    }
    for (size_t k = 0; k < record->states.size(); ++k) {
        // The position in the list is the state's number: three states give the cases 0, 1 and 2,
        // matching the values that StateAssign stored.
        dispatch->cases.push_back({new IntNode(static_cast<int32_t>(k))});
        dispatch->bodies.push_back(record->states[k]);
    }
    record->states.clear();  // the dispatch owns them now
    // Reached when a state ends without returning, as after the body's last statement; for an
    // enumerator, false means there are no more elements.
    if (overriding)
        M->body->statements.push_back(new ReturnNode(new BoolNode(false)));
    // S goes first, as E's method creates an S. E is null unless the function is an enumerable
    // with a type argument.
    for (ClassDef* c : {S, E}) {
        if (!c)
            continue;
        c->base = nullptr;
        c->PhaseOne(stack);
        c->SemanticAnalysis(stack);
    }
    // The function's body is a new one now, so the flag is cleared to have it analysed again.
    analysed = false;
    SemanticAnalysis(stack);
}
