// Statements: returns, blocks, loops, branches, switch, collection literals,
// and the analysis of function bodies.

#include <cstring>

#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"
#include "zorbel/zbStruct.h"

namespace {

// The clamp matters because a negative count cast to size_t becomes an enormous length: Pad(-1)
// gives an empty string, Pad(2) gives two spaces.
std::string Pad(int n) { return std::string(static_cast<size_t>(n > 0 ? n : 0), ' '); }
// A null node prints as nothing, so the ToCode methods can pass optional children without testing
// them first.
std::string CodeOf(INode* n, int indent = 0) { return n ? n->ToCode(indent) : std::string(); }

void Visit(INode* child, INode* parent, const NodeVisitor& visit) {
    if (child)
        child->Traverse(parent, visit);
}

// A switch is deliberately not counted: break may end one but continue passes through it, so the
// searches below name nkSwitchNode separately where it applies.
bool IsLoop(int kind) { return kind == nkWhileNode || kind == nkForeachNode || kind == nkForNode; }

// Analyses a statement or block inside its own scope; its result is not used.
void InScope(INode* n, VariablesStack* stack) {
    // Null is accepted, so callers pass an absent else branch, default body or loop body as it is.
    if (!n)
        return;
    // Nothing can return between ScopeIn and ScopeOut, so the scopes stay balanced even when the
    // analysis of n fails.
    stack->ScopeIn(false);
    n->SemanticAnalysis(stack);
    stack->ScopeOut();
}

// A missing block becomes an empty one, so clones made through here end up with a real body.
// WhileNode does not use this and keeps a null body null.
BlockNode* CloneBlock(BlockNode* b, const TemplateNames& n, const TemplateTypes& t) {
    return b ? static_cast<BlockNode*>(b->CloneTemplate(n, t)) : new BlockNode(TokenRange());
}

// flowNodes is the chain of enclosing functions, loops and switches, innermost last. Each push
// needs its PopFlow on every way out, or later break, continue and return statements would find a
// construct they are not inside.
void PushFlow(VariablesStack* stack, INode* n) { stack->flowNodes.push_back(n); }
void PopFlow(VariablesStack* stack) {
    if (!stack->flowNodes.empty())
        stack->flowNodes.pop_back();
}

}  // namespace

// ---------------------------------------------------------------------------
// Flow searches

FunctionDef* VariablesStack::CurrentFunction() const {
    // The index is tested before it is lowered, so the unsigned counter never wraps: with three
    // entries it visits 2, 1, 0 and stops. Entries of kind nkFunctionNode are stepped over, unlike
    // in CheckReturn, so the result is the nearest FunctionDef and may lie further out than the
    // function a return belongs to.
    for (size_t i = flowNodes.size(); i-- > 0;)
        if (flowNodes[i] && flowNodes[i]->kind == nkFunctionDef)
            return static_cast<FunctionDef*>(flowNodes[i]);
    return nullptr;
}

// Hands the type to the innermost enclosing function, stepping over null entries, loops and
// switches, since a return leaves all of them. A null type counts as nil.
void VariablesStack::CheckReturn(INode* node, bpType* type) {
    for (size_t i = flowNodes.size(); i-- > 0;) {
        INode* f = flowNodes[i];
        if (!f || IsLoop(f->kind) || f->kind == nkSwitchNode)
            continue;
        if (f->kind == nkFunctionDef) {
            static_cast<FunctionDef*>(f)->SetReturnType(type ? *type : type_nil, this, node);
            return;
        }
        if (f->kind == nkFunctionNode) {
            static_cast<FunctionNode*>(f)->SetReturnType(type ? type : &type_nil, this, node);
            return;
        }
        // An entry of some other kind ends the search, and the return is reported as misplaced.
        break;
    }
    LogError(node, "Can't return anything");
}

// Finds the innermost loop or switch. A function entry ends the search, so a break inside a
// function body can't reach a loop around that function; a null entry ends it as well. After the
// error the result is null, which the caller stores as its target.
INode* VariablesStack::CheckBreak(INode* node) {
    for (size_t i = flowNodes.size(); i-- > 0;) {
        INode* f = flowNodes[i];
        if (!f || f->kind == nkFunctionNode || f->kind == nkFunctionDef)
            break;
        if (IsLoop(f->kind) || f->kind == nkSwitchNode)
            return f;
    }
    LogError(node, "Can't break anything");
    return nullptr;
}

// Works as CheckBreak does but passes over switches. With a while entry followed by a switch entry
// on top, continue yields the while and break yields the switch.
INode* VariablesStack::CheckContinue(INode* node) {
    for (size_t i = flowNodes.size(); i-- > 0;) {
        INode* f = flowNodes[i];
        if (!f || f->kind == nkFunctionNode || f->kind == nkFunctionDef)
            break;
        if (IsLoop(f->kind))
            return f;
    }
    LogError(node, "Can't continue anything");
    return nullptr;
}

// ---------------------------------------------------------------------------
// Return and block

bool ReturnNode::SemanticAnalysis(VariablesStack* stack) {
    // A return without a value is valid and counts as nil below.
    if (value && !value->SemanticAnalysis(stack))
        return false;
    // The flag is set while the body is analysed; FunctionDef::SemanticAnalysis reads it after the
    // body to adjust the return type and to start the coroutine rewrite.
    if (isYield)
        if (FunctionDef* f = stack->CurrentFunction())
            f->isCoroutine = true;
    stack->CheckReturn(this, value ? value->GetType() : &type_nil);
    return true;
}

std::string ReturnNode::ToCode(int indent) { return "return " + CodeOf(value, indent); }

// A failing statement ends the block, so the statements after it are not analysed. One that is
// merely not executable gets a message and the analysis goes on.
bool BlockNode::SemanticAnalysis(VariablesStack* stack) {
    // By index: analysis may add statements.
    for (size_t i = 0; i < statements.size(); ++i) {
        INode* s = statements[i];
        if (!s)
            continue;
        if (!s->SemanticAnalysis(stack))
            return false;
        if (!s->executable)
            stack->LogError(s, "statement is not executable");
    }
    return true;
}

// One returning statement is enough, wherever it stands in the block. Nested statements answer for
// themselves: a block holding only "if (a) return 1" has no return, while the same with an else
// that returns has one.
bool BlockNode::HasReturn() {
    for (INode* s : statements)
        if (s && (s->kind == nkReturnNode || s->HasReturn()))
            return true;
    return false;
}

std::string BlockNode::ToCode(int indent) {
    std::string out;
    for (INode* s : statements) {
        if (!s)
            continue;
        out += Pad(indent) + s->ToCode(indent);
        // These kinds print their own closing brace and newline, so they get no semicolon.
        const int k = s->kind;
        if (k != nkSwitchNode && k != nkWhileNode && k != nkBranchNode && k != nkForeachNode && k != nkForNode)
            out += ";\n";
    }
    return out;
}

// ---------------------------------------------------------------------------
// break, continue

bool BreakNode::SemanticAnalysis(VariablesStack* stack) {
    // A yielding break ends the coroutine rather than a loop, so it needs no enclosing loop or
    // switch and its target is left alone.
    if (isYield) {
        if (FunctionDef* f = stack->CurrentFunction())
            f->isCoroutine = true;
        return true;
    }
    // The target may be null after a reported error; the result is still true so that the rest of
    // the block gets analysed.
    target = stack->CheckBreak(this);
    return true;
}

// The target is not copied, because it points into the tree being cloned. The copy finds its own
// loop or switch when it is analysed.
INode* BreakNode::CloneTemplate(const TemplateNames&, const TemplateTypes&) {
    auto* b = new BreakNode(range);
    b->isYield = isYield;
    return b;
}

bool ContinueNode::SemanticAnalysis(VariablesStack* stack) {
    target = stack->CheckContinue(this);
    return true;
}

// ---------------------------------------------------------------------------
// while

WhileNode::~WhileNode() {
    // The node owns its children, which is why CloneTemplate has to copy them deeply: a shared
    // child would be deleted twice.
    delete condition;
    delete body;
}

bool WhileNode::SemanticAnalysis(VariablesStack* stack) {
    if (!condition)
        return false;
    // The loop must be on the flow stack before the body is analysed, or a break or continue in it
    // would find no target or an outer one.
    PushFlow(stack, this);
    condition->SemanticAnalysis(stack);
    InScope(body, stack);
    PopFlow(stack);
    return true;
}

INode* WhileNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new WhileNode(CloneNode(condition, n, t),
                         body ? static_cast<BlockNode*>(body->CloneTemplate(n, t)) : nullptr, testAfterBody, range);
}

std::string WhileNode::ToCode(int indent) {
    return "while (" + CodeOf(condition) + ")\n" + Pad(indent) + "{\n" + CodeOf(body, indent + 2) + Pad(indent) + "}\n";
}

// Pre-order walk: the node itself with its parent, then the children with this node as their
// parent. Null children are skipped by Visit.
void WhileNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    Visit(condition, this, visit);
    Visit(body, this, visit);
}

// ---------------------------------------------------------------------------
// if

BranchNode::~BranchNode() {
    delete condition;
    delete thenBranch;
    delete elseBranch;
}

bool BranchNode::SemanticAnalysis(VariablesStack* stack) {
    if (!condition)
        return false;
    condition->SemanticAnalysis(stack);
    bool outcome = false;
    // When an "is" test is already decided, only the branch that will be taken is analysed. The
    // other may hold code that does not fit the actual types, as can happen in a template
    // instance, and gives no messages.
    if (condition->kind == nkIsNode && static_cast<IsNode*>(condition)->IsConst(outcome)) {
        InScope(outcome ? thenBranch : elseBranch, stack);
        return true;
    }
    InScope(thenBranch, stack);
    InScope(elseBranch, stack);
    stack->CheckType(&type_bool, condition->GetType(), condition, false);
    return true;
}

// An if counts as returning only when both branches exist and both return; without an else,
// control can fall past it.
bool BranchNode::HasReturn() { return elseBranch && thenBranch && thenBranch->HasReturn() && elseBranch->HasReturn(); }

INode* BranchNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new BranchNode(CloneNode(condition, n, t), CloneNode(thenBranch, n, t), CloneNode(elseBranch, n, t), range);
}

std::string BranchNode::ToCode(int indent) {
    std::string out =
        "if (" + CodeOf(condition) + ")\n" + Pad(indent) + "{\n" + CodeOf(thenBranch, indent + 2) + Pad(indent) + "}\n";
    if (elseBranch) {
        // An else-if prints as a statement of its own inside the else braces.
        std::string inner = elseBranch->kind == nkBlockNode ? CodeOf(elseBranch, indent + 2)
                                                            : Pad(indent + 2) + CodeOf(elseBranch, indent + 2);
        out += Pad(indent) + "else\n" + Pad(indent) + "{\n" + inner + Pad(indent) + "}\n";
    }
    return out;
}

void BranchNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    Visit(condition, this, visit);
    Visit(thenBranch, this, visit);
    Visit(elseBranch, this, visit);
}

// ---------------------------------------------------------------------------
// foreach

ForeachNode::~ForeachNode() {
    delete collection;
    delete body;
}

// The scope entry is given the address of the declaredType member, not of the argument, so callers
// may pass a local such as the array element type. The entry relies on this node staying alive and
// on declaredType not being reused while the loop is in scope.
void ForeachNode::Declare(VariablesStack* stack, bpType* type) {
    declaredType = type ? *type : bpType();
    if (!stack->argumentScopes.empty())
        stack->argumentScopes.back()->put(variable, ArgEntry{&declaredType, this, 0});
}

bool ForeachNode::SemanticAnalysis(VariablesStack* stack) {
    // Analysed before the loop is pushed, so leaving here needs no unwinding. After the push there
    // is no early return; each path runs down to the PopFlow at the end.
    if (!collection || !collection->SemanticAnalysis(stack))
        return false;
    PushFlow(stack, this);
    // The loop variable shadows a same-named parameter only for the loop.
    ArgEntry outer;
    const bool hadOuter = !stack->argumentScopes.empty() && stack->argumentScopes.back()->get(variable, &outer);
    bpType* ct = collection->GetType();
    elementType = ct ? *ct : bpType();
    // Cleared first so that a repeated analysis keeps nothing from an earlier one. Afterwards
    // either the three enumerator members are set, or the length and index members were looked up
    // instead, or all stay null, as for arrays and ranges.
    lengthMember = indexMember = enumeratorGetter = moveNextMember = currentMember = nullptr;
    const BlockParamType k = ct ? ct->kind : bpNil;
    ClassDef* cls = ct ? ct->classDef : nullptr;
    if (k == bpString || k == bpObject || k == bpClass) {
        INode* getter = cls ? cls->GetMember(pnGetEnumerator, stack) : nullptr;
        // The last template argument of a function's type is its return type, so the class found
        // here is that of the enumerator the getter returns.
        bpType* gt = getter ? getter->GetType() : nullptr;
        ClassDef* enumerator = gt && !gt->templateArgs.empty() ? gt->templateArgs.back().classDef : nullptr;
        INode* moveNext = enumerator ? enumerator->GetMember(pnMoveNext, stack) : nullptr;
        INode* current = enumerator ? enumerator->GetMember(pnCurrent, stack) : nullptr;
        // The enumerator way is taken only if both members exist; otherwise the loop falls back to
        // a length and an index member.
        if (moveNext && current) {
            enumeratorGetter = getter;
            moveNextMember = moveNext;
            currentMember = current;
            if (current->kind == nkFieldDef) {
                elementType = static_cast<FieldDef*>(current)->type;
                Declare(stack, &elementType);
            }
        } else {
            lengthMember = cls ? cls->GetMember(pnLen, stack) : nullptr;
            indexMember = cls ? cls->GetMember(pnIndex, stack) : nullptr;
            // An overloaded index is settled by looking for the overload that accepts an integer.
            // The probe argument is a temporary used only for the match. An instance overload also
            // gets the collection as its first argument, so the list is {collection, 0}, or just
            // {0} when the first overload is static.
            if (indexMember && indexMember->kind == nkOverloadNode) {
                auto* set = static_cast<OverloadNode*>(indexMember);
                IntNode probe(0);
                std::vector<INode*> list;
                if (set->overloads.empty() || !set->overloads[0]->isStatic)
                    list.push_back(collection);
                list.push_back(&probe);
                indexMember = set->Find(&list);
            }
            if (!lengthMember || !indexMember) {
                stack->LogError(collection, "can't enumerate: no Len or no IndexInt member");
            } else {
                bpType* it = indexMember->GetType();
                // As with the getter, the last template argument is the return type, here the type
                // of one element.
                elementType = it && !it->templateArgs.empty() ? it->templateArgs.back() : bpType();
                Declare(stack, &elementType);
            }
        }
    } else if (k == bpArray) {
        // The element type comes from the resolved array class if there is one, else from the
        // first template argument, else it is the empty type.
        bpType element = cls ? cls->elementType : (ct->templateArgs.empty() ? bpType() : ct->templateArgs[0]);
        Declare(stack, &element);
    } else if (k == bpRange) {
        elementType = type_int;
        Declare(stack, &type_int);
    } else {
        // The body is still analysed after this error, so its own mistakes are reported too.
        stack->LogError(collection, "can't enumerate");
    }
    InScope(body, stack);
    // Undoes Declare: a parameter hidden by the loop variable is put back, otherwise the name is
    // removed so that code after the loop can't see it.
    if (!stack->argumentScopes.empty()) {
        if (hadOuter)
            stack->argumentScopes.back()->put(variable, outer);
        else
            stack->RemoveArg(variable);
    }
    PopFlow(stack);
    return true;
}

// The types and members found by analysis are not copied. They depend on the actual template
// types, so the clone has to be analysed itself.
INode* ForeachNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new ForeachNode(variable, CloneNode(collection, n, t), CloneBlock(body, n, t), range);
}

std::string ForeachNode::ToCode(int indent) {
    return std::string("for ") + TypeName(variable) + " in " + CodeOf(collection) + "\n" + Pad(indent) + "{\n" +
           CodeOf(body, indent + 2) + "\n" + Pad(indent) + "}\n";
}

void ForeachNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    Visit(collection, this, visit);
    Visit(body, this, visit);
}

// ---------------------------------------------------------------------------
// for

ForNode::~ForNode() {
    for (INode* i : initial)
        delete i;
    delete condition;
    delete step;
    delete body;
}

// The scope opens before the initialisers, so what they declare is visible to the condition, step
// and body and is gone after the loop. The first failure skips the remaining parts through ok, but
// control still reaches ScopeOut and PopFlow.
bool ForNode::SemanticAnalysis(VariablesStack* stack) {
    PushFlow(stack, this);
    stack->ScopeIn(false);
    bool ok = true;
    for (size_t i = 0; i < initial.size() && ok; ++i)
        ok = !initial[i] || initial[i]->SemanticAnalysis(stack);
    if (ok && condition)
        ok = condition->SemanticAnalysis(stack);
    if (ok && step)
        ok = step->SemanticAnalysis(stack);
    if (ok) {
        if (condition)
            stack->CheckType(&type_bool, condition->GetType(), condition, false);
        // Analysed directly rather than through InScope, so the body shares the scope of the
        // initialisers. Its result does not affect that of the loop.
        if (body)
            body->SemanticAnalysis(stack);
    }
    stack->ScopeOut();
    PopFlow(stack);
    return ok;
}

// Null initialisers are dropped, and a missing body becomes an empty block.
INode* ForNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    std::vector<INode*> init;
    for (INode* i : initial)
        if (i)
            init.push_back(i->CloneTemplate(n, t));
    return new ForNode(std::move(init), CloneNode(condition, n, t), CloneNode(step, n, t), CloneBlock(body, n, t),
                       range);
}

std::string ForNode::ToCode(int indent) {
    std::string out = "for (";
    for (INode* i : initial)
        out += CodeOf(i);
    return out + "; " + CodeOf(condition) + "; " + CodeOf(step) + ")\n" + Pad(indent) + "{\n" +
           CodeOf(body, indent + 2) + "\n" + Pad(indent) + "}\n";
}

void ForNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    for (size_t i = 0; i < initial.size(); ++i)
        Visit(initial[i], this, visit);
    Visit(condition, this, visit);
    Visit(step, this, visit);
    Visit(body, this, visit);
}

// ---------------------------------------------------------------------------
// switch

SwitchNode::~SwitchNode() {
    // cases[i] holds the values that select bodies[i]; the two lists run in parallel, and the node
    // owns everything in them.
    delete value;
    for (auto& c : cases)
        for (INode* v : c)
            delete v;
    for (BlockNode* b : bodies)
        delete b;
    delete defaultBody;
}

bool SwitchNode::SemanticAnalysis(VariablesStack* stack) {
    PushFlow(stack, this);
    // Pops the flow entry on every return below; this method has several early exits.
    struct Pop {
        VariablesStack* s;
        ~Pop() { PopFlow(s); }
    } pop{stack};
    if (!value) {
        stack->LogError(this, "requires a value");
        return false;
    }
    if (!value->SemanticAnalysis(stack))
        return false;
    // This is the pointer the value node returned, not a copy, so it is good only as long as that
    // type object is.
    switchType = value->GetType();
    const BlockParamType k = switchType ? switchType->kind : bpNil;
    // The analysis goes on after this error. For an unsupported kind the constant check below
    // stays true, so the case values are not reported for that as well.
    if (k != bpInt && k != bpEnum && k != bpString)
        stack->LogError(value,
                        zbFormat("can't switch on type %s", switchType ? switchType->GetName(false).c_str() : "void"));
    for (auto& c : cases) {
        if (c.empty())
            stack->LogError(this, "case requires a value");
        for (INode* v : c) {
            if (!v) {
                stack->LogError(this, "case requires a value");
                continue;
            }
            if (!v->SemanticAnalysis(stack))
                return false;
            stack->CheckType(switchType, v->GetType(), v, false);
            // What counts as constant depends on the switch type: a string literal without parts,
            // an enum member that resolved to an integer node, or an integer or character literal.
            // In a switch on int, 'a' and 3 pass, while a variable is reported.
            bool constant = true;
            if (k == bpString)
                constant = v->kind == nkStringNode && static_cast<StringNode*>(v)->parts.empty();
            else if (k == bpEnum)
                constant = v->kind == nkIndexNode && static_cast<IndexNode*>(v)->member &&
                           static_cast<IndexNode*>(v)->member->kind == nkIntNode;
            else if (k == bpInt)
                constant = v->kind == nkIntNode || v->kind == nkCharNode;
            if (!constant)
                stack->LogError(v, "switch value must not be calculated");
        }
    }
    // Each body gets a scope of its own, so names declared in one case are unknown in the next.
    for (BlockNode* b : bodies)
        InScope(b, stack);
    InScope(defaultBody, stack);
    return true;
}

// Keeps cases and bodies the same length: a case without a body gets an empty one. Null case
// values are dropped, and an absent default stays absent.
INode* SwitchNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* s = new SwitchNode(CloneNode(value, n, t), range);
    for (size_t i = 0; i < cases.size(); ++i) {
        std::vector<INode*> vs;
        for (INode* v : cases[i])
            if (v)
                vs.push_back(v->CloneTemplate(n, t));
        s->cases.push_back(std::move(vs));
        s->bodies.push_back(i < bodies.size() ? CloneBlock(bodies[i], n, t) : new BlockNode());
    }
    if (defaultBody)
        s->defaultBody = CloneBlock(defaultBody, n, t);
    return s;
}

std::string SwitchNode::ToCode(int indent) {
    std::string out = "switch (" + CodeOf(value) + ")\n" + Pad(indent) + "{\n";
    for (size_t i = 0; i < cases.size(); ++i) {
        out += Pad(indent) + "case ";
        bool first = true;
        for (INode* v : cases[i]) {
            if (!v)
                continue;
            out += (first ? "" : ", ") + v->ToCode(0);
            first = false;
        }
        out += ":\n" + (i < bodies.size() ? CodeOf(bodies[i], indent + 2) : std::string());
    }
    return out + Pad(indent) + "}\n";
}

// The order differs from the other statements: bodies come first, then the case values, the
// default body, and the switch value last.
void SwitchNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    for (size_t i = 0; i < bodies.size(); ++i)
        Visit(bodies[i], this, visit);
    for (size_t i = 0; i < cases.size(); ++i)
        for (size_t j = 0; j < cases[i].size(); ++j)
            Visit(cases[i][j], this, visit);
    Visit(defaultBody, this, visit);
    Visit(value, this, visit);
}

// Returns 1 for equal and 0 for different, the reverse of strcmp. Null text equals nothing, not
// even an empty value. Lengths are compared first, so a value with an embedded zero byte never
// equals its own prefix: "a\0b" has size 3, while "a" has 1. With n zero memcmp is skipped, as an
// empty view may have a null data pointer.
int compareStr(const zb_string& value, const char* text) {
    if (!text)
        return 0;
    const size_t n = std::strlen(text);
    const std::string_view v = value.View();
    return v.size() == n && (n == 0 || std::memcmp(v.data(), text, n) == 0) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Map and array literals

MapConstructor::~MapConstructor() {
    for (INode* k : keys)
        delete k;
    for (INode* v : values)
        delete v;
}

bool MapConstructor::SemanticAnalysis(VariablesStack* stack) {
    bpType* hint = stack->resolveHint;
    // The expected type helps only if it is a map with both a key and a value type. An empty
    // literal has no other source for its types.
    const bool usable = hint && hint->kind == bpObject && hint->name == pnMap && hint->templateArgs.size() == 2;
    if (keys.empty()) {
        if (!usable) {
            stack->LogError(this, "can't infer type of empty map");
            return false;
        }
        keyType = hint->templateArgs[0];
        valueType = hint->templateArgs[1];
        mapType = bpType(pnMap, false);
        mapType.templateArgs = {keyType, valueType};
        mapType.ResolveNames(stack, this);
        return true;
    }
    for (INode* k : keys)
        if (k && !k->SemanticAnalysis(stack))
            return false;
    for (INode* v : values)
        if (v && !v->SemanticAnalysis(stack))
            return false;
    // A usable hint overrides the literal's own types; otherwise the first key and first value
    // decide. For [1 : "a", 2 : 3] without a hint the types are int and string, and the 3 is then
    // checked against string.
    if (usable) {
        keyType = hint->templateArgs[0];
        valueType = hint->templateArgs[1];
    } else {
        bpType* kt = keys[0] ? keys[0]->GetType() : nullptr;
        bpType* vt = !values.empty() && values[0] ? values[0]->GetType() : nullptr;
        keyType = kt ? *kt : bpType();
        valueType = vt ? *vt : bpType();
    }
    keyType.ResolveNames(stack, this);
    valueType.ResolveNames(stack, this);
    mapType = bpType(pnMap, false);
    mapType.templateArgs = {keyType, valueType};
    mapType.ResolveNames(stack, this);
    // Without a resolved class the literal can't be used, so the checks of the entries are
    // skipped.
    if (!mapType.classDef)
        return false;
    for (INode* k : keys)
        if (k)
            stack->CheckType(&keyType, k->GetType(), k, false);
    for (INode* v : values)
        if (v)
            stack->CheckType(&valueType, v->GetType(), v, false);
    return true;
}

// Entries are copied one for one without dropping nulls, so that keys[i] still belongs to
// values[i]. ArrayConstructor can drop nulls because its elements have no partner.
INode* MapConstructor::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* m = new MapConstructor(range);
    for (INode* k : keys)
        m->keys.push_back(CloneNode(k, n, t));
    for (INode* v : values)
        m->values.push_back(CloneNode(v, n, t));
    return m;
}

std::string MapConstructor::ToCode(int) {
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i)
        out += (i ? ", " : "") + CodeOf(keys[i]) + " : " + (i < values.size() ? CodeOf(values[i]) : std::string());
    return out + "]";
}

void MapConstructor::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    for (size_t i = 0; i < keys.size(); ++i)
        Visit(keys[i], this, visit);
    for (size_t i = 0; i < values.size(); ++i)
        Visit(values[i], this, visit);
}

ArrayConstructor::~ArrayConstructor() {
    for (INode* e : elements)
        delete e;
}

// The order of arguments matters: c is the candidate and k the type it should fit. Null on either
// side gives false.
bool ClassIsOrDerives(const ClassDef* c, const ClassDef* k) { return c && k && k->CanBeAssignedFrom(c); }

// The element type comes from the hint for an empty literal and otherwise from the first element,
// widened to the hinted class where that fits. All elements are then checked against this one
// type.
bool ArrayConstructor::SemanticAnalysis(VariablesStack* stack) {
    bpType* hint = stack->resolveHint;
    const bool usable = hint && hint->kind == bpArray && hint->templateArgs.size() == 1;
    if (elements.empty()) {
        if (!usable) {
            stack->LogError(this, "can't infer type of empty array");
            return false;
        }
        elementType = hint->templateArgs[0];
        arrayType = bpType(bpArray, elementType);
        arrayType.ResolveNames(stack, this);
        return true;
    }
    bpType expected = usable ? hint->templateArgs[0] : bpType();
    int pushed = 0;
    if (usable) {
        stack->AddResolveHint(&expected);
        ++pushed;
    }
    // Removes as many hints as this call has pushed, from none to two. Each exit after a push must
    // run it, or the element hint would stay in force for the code that follows the literal.
    auto unwind = [&] {
        while (pushed-- > 0)
            stack->PopResolveHint();
    };
    INode* first = elements[0];
    if (!first || !first->SemanticAnalysis(stack)) {
        unwind();
        return false;
    }
    bpType* ft = first->GetType();
    elementType = ft ? *ft : type_nil;
    // If the first element's class fits the hinted class, the hinted class becomes the element
    // type. With a hint of Array of Base and a first element of class Derived, the array holds
    // Base, so a later Base element is accepted.
    bpType* current = stack->resolveHint;
    if (current && current->classDef && ClassIsOrDerives(elementType.classDef, current->classDef))
        elementType = *current;
    // The first element is analysed again under the element type, unless that
    // is the hint it was just analysed under: repeating the same analysis at
    // every level made nested literals cost time exponential in their depth.
    const bool again = !(current && *current == elementType);
    // The remaining elements are analysed with the settled type as their hint, which lets an empty
    // nested literal take its type from the first element.
    stack->AddResolveHint(&elementType);
    ++pushed;
    for (size_t i = again ? 0 : 1; i < elements.size(); ++i)
        if (elements[i] && !elements[i]->SemanticAnalysis(stack)) {
            unwind();
            return false;
        }
    unwind();
    // The checks wait until all elements are analysed and the hints are gone. An element without a
    // type is treated as nil.
    for (INode* e : elements)
        if (e)
            stack->CheckType(&elementType, e->GetType() ? e->GetType() : &type_nil, e, false);
    arrayType = bpType(bpArray, elementType);
    arrayType.ResolveNames(stack, this);
    return true;
}

INode* ArrayConstructor::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* a = new ArrayConstructor(range);
    for (INode* e : elements)
        if (e)
            a->elements.push_back(e->CloneTemplate(n, t));
    return a;
}

std::string ArrayConstructor::ToCode(int) {
    std::string out = "[";
    bool firstOut = true;
    for (INode* e : elements) {
        if (!e)
            continue;
        out += (firstOut ? "" : ", ") + e->ToCode(0);
        firstOut = false;
    }
    return out + "]";
}

void ArrayConstructor::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    for (size_t i = 0; i < elements.size(); ++i)
        Visit(elements[i], this, visit);
}

// ---------------------------------------------------------------------------
// Function bodies

bool FunctionDef::SemanticAnalysis(VariablesStack* stack) {
    // Templates are analysed only as instances, and native functions have no body to look at. The
    // flag is set before any work, so reaching the same function again from within its own body
    // returns at once instead of recursing.
    if (!templateParams.empty() || nativeEntry || analysed)
        return true;
    analysed = true;
    // The value right after the increment identifies this run. It is compared with the counter at
    // the end to see whether other functions were analysed in between.
    const long runsBefore = ++ZbAnalysisRuns();
    const size_t classesBefore = stack->localClasses.size() + bpInternalClasses().size();
    // Together with messageTo this marks the messages logged during this analysis: from
    // messageFrom up to but not including messageTo.
    messageFrom = static_cast<int>(stack->messages.size());
    stack->flowNodes.push_back(this);
    stack->ScopeIn(true);
    // In a constructor, "this" is an ordinary local of the owner's type, placed in the function's
    // own scope. The function owns the node and frees the previous one before replacing it.
    if (functionKind == fkConstructor && owner) {
        auto* self = new VarDefNode(pnThis, new bpType(owner->name, false), nullptr, range);
        delete thisLocal;
        thisLocal = self;
        self->declaredType->ResolveNames(stack, this);
        stack->variableScopes.back()->put(pnThis, self);
    }
    // Each type is resolved before the parameter is registered under its position i, so the body
    // sees finished types.
    for (size_t i = 0; i < params.size(); ++i) {
        params[i]->type.ResolveNames(stack, params[i]);
        stack->ArgVar(params[i], &params[i]->type, static_cast<int>(i), params[i]->name);
    }
    bool superSeen = false;
    // An initialiser names a member to set, or "this" or the base class to call a constructor;
    // other names are errors. One without arguments is skipped, so an empty call of the base
    // leaves superSeen false and is handled by the implicit check after the loop.
    for (Initialiser& init : initialisers) {
        if (init.args.empty())
            continue;
        INode* m = owner ? owner->GetMember(init.name, stack) : nullptr;
        if (m && (m->kind == nkVariableDef || m->kind == nkFieldDef)) {
            // Several arguments for a member mean constructing its value: p(1, 2) becomes p(new
            // P(1, 2)), with P the member's type. The argument nodes pass to the new node, and the
            // list is replaced so that it no longer holds them too.
            if (init.args.size() >= 2) {
                INode* first = init.args[0];
                auto* made = new NewNode(bpType(TypeLookup(m->GetType() ? m->GetType()->GetName(false) : ""), false),
                                         first ? first->range : range);
                made->args = init.args;
                init.args = {made};
            }
            // The single value is rewritten as an assignment to the member, so x(5) becomes this.x
            // = 5 and gets the usual assignment checks. Testing the kind keeps an argument that
            // already is an assignment from being wrapped again.
            if (init.args[0] && init.args[0]->kind != nkAssignNode) {
                INode* value = init.args[0];
                const TokenRange r = value ? value->range : range;
                init.args[0] = new AssignNode(
                    new IndexNode(new VarNode(pnThis, r), new StringVarNode(init.name, r), true, r), value, r);
            }
            if (init.args[0])
                init.args[0]->SemanticAnalysis(stack);
        } else if (init.name == pnThis || (owner && owner->base && init.name == owner->base->name)) {
            // A second constructor call is reported, yet its arguments are still analysed and
            // checked.
            if (superSeen)
                stack->LogError(init.args[0], "already has a superconstructor");
            for (INode* a : init.args)
                if (a)
                    a->SemanticAnalysis(stack);
            std::vector<std::pair<short, INode*>> none;
            ClassDef* target = init.name == pnThis ? owner : owner->base;
            target->ConstructorCheck(stack, init.args, none, this);
            superSeen = true;
        } else {
            stack->LogError(this, zbFormat("can't resolve %s", TypeName(init.name)));
        }
    }
    // With no explicit constructor call, the base must accept one without arguments. Object and
    // the two enumeration types are exempt, as are instances of their templates, recognised
    // through templateOrigin.
    if (functionKind == fkConstructor && !superSeen && owner && owner->base) {
        ClassDef* b = owner->base;
        auto named = [](const ClassDef* c, short n) { return c && c->name == n; };
        const bool skip = b->name == pnObject || named(b, pnEnumerable) || named(b, pnEnumerator) ||
                          named(b->templateOrigin, pnEnumerable) || named(b->templateOrigin, pnEnumerator);
        if (!skip) {
            std::vector<INode*> none;
            std::vector<std::pair<short, INode*>> noInits;
            b->ConstructorCheck(stack, none, noInits, this);
        }
    }
    // The result is ignored so that the steps below, above all closing the scope and the flow
    // entry, run after a failed body too.
    if (body)
        body->SemanticAnalysis(stack);
    const char* text = TypeName(name);
    // This has to follow the body, since isCoroutine is set by the yields found in it. The return
    // type is also the last argument of functionType, so both are changed together.
    if (isCoroutine && std::strncmp(text, "__ap", 4) == 0) {
        returnType = bpType(pnCoroutineVoid, false);
        returnType.ResolveNames(stack, this);
        if (!functionType.templateArgs.empty())
            functionType.templateArgs.back() = returnType;
    }
    // Only ordinary functions with a body and a non-nil return type need a return. Coroutine and
    // enumerable types are exempt, as their bodies may only yield. An int function whose sole
    // return sits in an if without else is reported.
    if (functionKind == fkOrdinary && body && returnType.kind != bpNil && !body->HasReturn() &&
        !(returnType.kind == bpObject &&
          (returnType.name == pnCoroutineVoid || returnType.name == pnCoroutine || returnType.name == pnEnumerable)))
        stack->LogError(this, "must return something");
    // Closed before the rewrite, so that it does not run inside this function's scope or flow
    // entry.
    stack->ScopeOut();
    stack->flowNodes.pop_back();
    // The rewrite is skipped if a state machine already exists or the owner is one itself;
    // otherwise the generated methods would be turned into coroutines again.
    if (isCoroutine && !stateMachine && !(owner && owner->isStateMachine))
        RewriteCoroutine(stack);
    messageTo = static_cast<int>(stack->messages.size());
    // If this run was number 8 and another function was analysed meanwhile, the counter now reads
    // 9, so first is 8, last is 9 and the function was not analysed alone. Alone also requires
    // that it is no coroutine and that the number of local and internal classes has not changed.
    analysisFirst = runsBefore;
    analysisLast = ZbAnalysisRuns();
    analysedAlone = ZbAnalysisRuns() == runsBefore && !isCoroutine &&
                    stack->localClasses.size() + bpInternalClasses().size() == classesBefore;
    return true;
}

// One counter for the whole program, returned by reference so that the analysis can raise it.
// Functions that return early as templates, natives or already analysed do not count.
long& ZbAnalysisRuns() {
    static long runs = 0;
    return runs;
}
