// String literals, calls and object creation.

#include <cstdio>
#include <cstring>

#include "zorbel/runtime/library/ZbNumbers.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

namespace {

// The separator depends on whether something was written, not on the index, so null entries leave
// no stray separator: null, a, b gives "a, b".
std::string Join(const std::vector<INode*>& nodes, const char* sep) {
    std::string out;
    bool first = true;
    for (INode* n : nodes) {
        if (!n)
            continue;
        if (!first)
            out += sep;
        out += n->ToCode(0);
        first = false;
    }
    return out;
}

// Null entries are dropped, so the copy can be shorter than the source and later positions move
// down.
void CloneList(const std::vector<INode*>& from, std::vector<INode*>& to, const TemplateNames& n,
               const TemplateTypes& t) {
    for (INode* a : from)
        if (a)
            to.push_back(a->CloneTemplate(n, t));
}

// The kinds a number keyword called like a function converts to: int(f), char(97).
bool IsNumberKind(BlockParamType k) {
    return k == bpInt || k == bpChar || k == bpFloat || k == bpDouble || k == bpLong || k == bpByte;
}

// What such a conversion takes: one number, bool or enum value.
bool IsConvertibleKind(BlockParamType k) { return IsNumberKind(k) || k == bpBool || k == bpEnum; }

// x[k] += v and x[k]++ on a value read through a class's indexer: the
// built-in operator changes the value where it lives, so the element must be
// reached for writing ("Refindex", or "Index" and then "Newindex"); read
// through "Index" alone there is nowhere to put the result.
bool ChangesIndexedValue(INode* callee, INode* receiver) {
    if (!callee || callee->kind != nkIndexNode || !receiver || receiver->kind != nkIndexNode)
        return false;
    auto* index = static_cast<IndexNode*>(receiver);
    // Only elements reached through an indexer function count; plain member access and built-in
    // indexing are left out.
    if (index->memberAccess || !index->member || index->member->kind != nkFunctionDef)
        return false;
    INode* m = static_cast<IndexNode*>(callee)->member;
    if (!m || m->kind != nkFunctionDef)
        return false;
    auto* f = static_cast<FunctionDef*>(m);
    const uintptr_t code = reinterpret_cast<uintptr_t>(f->nativeEntry);
    // For a built-in operator nativeEntry holds a small code from 1 to 1999 instead of an address.
    const bool builtInOperator = code >= 1 && code < 2000;
    // The last template argument is the result type. An operator that yields nothing can only work
    // by changing its receiver, while one that returns a value leaves the element alone.
    return builtInOperator && !f->functionType.templateArgs.empty() &&
           f->functionType.templateArgs.back().kind == bpNil;
}

}  // namespace

// ---------------------------------------------------------------------------
// Format texts

bool IsValidToStringFormat(const std::string& format, BlockParamType kind) {
    // The formatted ToString of int, long and float checks its format at run
    // time: a literal one is held to the same rule, length modifiers included.
    if (kind == bpInt || kind == bpLong || kind == bpFloat) {
        // Only a buffer for the checker's output; the verdict is all that is used here.
        char checked[128];
        const ZbFormatKind k = kind == bpInt    ? ZbFormatKind::Int
                               : kind == bpLong ? ZbFormatKind::Long
                                                : ZbFormatKind::Floating;
        return ZbCheckFormat(format.data(), format.size(), k, checked, sizeof checked);
    }
    // "%", flags, width, precision, one conversion letter; nothing before or after.
    size_t i = 0;
    if (format.size() < 2 || format[i++] != '%')
        return false;
    while (i < format.size() && std::strchr("-+ #0", format[i]))
        ++i;
    size_t digits = 0;
    // At most three digits are taken. In "%1234s" the 4 is left over, so the length test below
    // refuses the format.
    while (i < format.size() && format[i] >= '0' && format[i] <= '9' && digits < 3)
        ++i, ++digits;
    if (i < format.size() && format[i] == '.') {
        ++i;
        digits = 0;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9' && digits < 3)
            ++i, ++digits;
    }
    // Exactly one character must remain. "%5.2f" leaves just the f and passes; "%5.2lf" leaves two
    // and fails.
    if (i + 1 != format.size())
        return false;
    const char c = format[i];
    switch (kind) {
    case bpEnum:
    case bpByte:
    case bpBool: return std::strchr("dixXuo", c) != nullptr;
    case bpChar: return c == 'c' || std::strchr("dixXu", c) != nullptr;
    case bpDouble: return std::strchr("fFeEgGaA", c) != nullptr;
    case bpString: return c == 's';
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// StringNode

StringNode::~StringNode() {
    // A converted part is a call that holds the original part as its receiver, so deleting the
    // entries here frees both.
    for (INode* p : parts)
        delete p;
}

// Turns each part that is not yet text into a ToString call. It can run again on the same node,
// and the converted flags keep a part from being wrapped twice.
bool StringNode::SemanticAnalysis(VariablesStack* stack) {
    const bool first = !analysed;
    analysed = true;
    if (first)
        converted.assign(parts.size(), false);
    for (size_t i = 0; i < parts.size(); ++i) {
        INode* part = parts[i];
        if (!part)
            continue;
        part->SemanticAnalysis(stack);
        if (!first && i < converted.size() && converted[i])
            continue;  // already a ToString call
        bpType* t = part->GetType();
        const std::string format = i < formats.size() ? formats[i] : std::string();
        // Parts that stay as they are: literal text, strings without a format, and wide strings
        // inside a wide literal.
        const bool keep = (wide && t && t->kind == bpStruct && t->name == pnWString) ||
                          (t && t->kind == bpString && format.empty()) || part->kind == nkStringNode;
        if (keep)
            continue;
        std::vector<INode*> args;
        if (!format.empty()) {
            // Formats are stored without the percent sign: "5d" becomes "%5d".
            const std::string text = "%" + format;
            // A format the value's built-in ToString would misread is refused here.
            const BlockParamType k = t ? t->kind : bpNil;
            const bool plain = k == bpInt || k == bpEnum || k == bpByte || k == bpLong || k == bpBool || k == bpChar ||
                               k == bpFloat || k == bpDouble || k == bpString;
            // Other types, such as structs, get the format passed to their own ToString without a
            // check here. A refused format is reported, but the call is still built.
            if (plain && !IsValidToStringFormat(text, k))
                stack->LogError(part,
                                zbFormat("invalid format %s for type %s", text.c_str(), t->GetName(false).c_str()));
            args.push_back(new StringNode(text, part->range));
        }
        // A part x with format "5d" becomes x.ToString("%5d"). The call takes over the old part,
        // so the entry must be replaced with it.
        auto* call = new FunctionCallNode(new IndexNode(part, new StringVarNode(pnToString), true, part->range),
                                          std::move(args), part->range);
        parts[i] = call;
        if (first && i < converted.size())
            converted[i] = true;
        // Analysed at once so that the new call has a resolved callee and a type when this pass
        // ends.
        call->SemanticAnalysis(stack);
    }
    return true;
}

INode* StringNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* s = new StringNode(text, range);
    s->wide = wide;
    s->formats = formats;
    CloneList(parts, s->parts, n, t);
    return s;
}

std::string StringNode::ToCode(int indent) {
    std::string out = "\"" + text;
    for (INode* p : parts) {
        if (!p)
            continue;
        if (p->kind == nkStringNode)
            out += static_cast<StringNode*>(p)->text;
        else
            out += "${" + p->ToCode(indent) + "}";
    }
    return out + "\"";
}

void StringNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    // The size is read again each round, so the loop stays valid if a visitor changes the list.
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i])
            parts[i]->Traverse(this, visit);
}

// ---------------------------------------------------------------------------
// FunctionCallNode

FunctionCallNode::~FunctionCallNode() {
    // When SemanticAnalysis swapped a name for its replacement, object holds the old VarNode and
    // callee the new node. The link between them was cleared there, so this node deletes each on
    // its own.
    delete callee;
    delete object;
    if (construction) {
        construction->args.clear();  // the call owns the argument nodes
        delete construction;
    }
    for (INode* a : args)
        delete a;
}

// A function type lists its parameters and then its result: for {int, string, bool} the call has
// type bool. Before analysis the list is empty and the type is nil.
bpType* FunctionCallNode::GetType() {
    if (construction)
        return construction->GetType();
    if (calleeType.templateArgs.empty())
        return &type_nil;
    return &calleeType.templateArgs.back();
}

INode* FunctionCallNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    std::vector<INode*> a;
    CloneList(args, a, n, t);
    auto* c = new FunctionCallNode(CloneNode(callee, n, t), std::move(a), range);
    // The placeholder for the coroutine state is among the cloned arguments. Without the flag the
    // clone would insert a second one and shift every argument.
    c->contextInserted = contextInserted;
    return c;
}

// Knows only callees that are a plain name or a member bound to a function definition. The answer
// for a member is valid only after the callee was analysed.
bool FunctionCallNode::Suspends() const {
    if (!callee)
        return false;
    if (callee->kind == nkVarNode)
        return static_cast<VarNode*>(callee)->suspends;
    if (callee->kind != nkIndexNode)
        return false;
    INode* m = static_cast<IndexNode*>(callee)->member;
    return m && m->kind == nkFunctionDef && static_cast<FunctionDef*>(m)->suspends;
}

std::string FunctionCallNode::ToCode(int) {
    return (callee ? callee->ToCode(0) : std::string()) + "(" + Join(args, ", ") + ")";
}

void FunctionCallNode::Traverse(INode* parent, const NodeVisitor& visit) {
    if (!callee)
        return;
    visit(this, parent);
    callee->Traverse(this, visit);
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i])
            args[i]->Traverse(this, visit);
}

// Works out a parameter type for a function literal passed to a template method before the
// template is bound. The content of out counts only when the result is true, since it may be half
// filled on failure.
bool FunctionCallNode::LiteralHint(FunctionDef* m, size_t p, INode* arg, size_t i, size_t r, bpType* out) {
    if (!m || m->templateParams.empty() || p >= m->params.size() || !arg || arg->kind != nkFunctionNode)
        return false;
    auto* literal = static_cast<FunctionNode*>(arg);
    // Only a literal with a single parameter and no written type needs the hint.
    if (literal->params.size() != 1 || literal->params[0]->type.kind != bpNil ||
        !literal->params[0]->type.templateArgs.empty())
        return false;
    const bpType& F = m->params[p]->type;
    if (F.kind != bpFunc || F.templateArgs.empty())
        return false;
    *out = F;
    // The result type is left open, so the literal's body decides it.
    out->templateArgs.back() = bpType();
    // A first parameter that is not the template's T is already concrete, and the declared type
    // can serve as the hint.
    if (F.templateArgs[0].name != m->templateParams[0])
        return true;
    // T is bound from the value passed for the first parameter: the receiver of a
    // call through an object, else the first argument (never the literal itself).
    INode* source = r == 1 ? static_cast<IndexNode*>(callee)->base : (i > 0 ? args[0] : nullptr);
    // An offset of 1 comes only from receiverOffset, which reports it just for an IndexNode
    // callee, so the cast above relies on that.
    bpType* st = source ? source->GetType() : nullptr;
    if (!st)
        return false;
    // P and S run in step: a declared type and the actual type found at the same place. With F
    // taking T and returning bool, and a source whose one template argument is int, the first
    // round queues the pair T and int; the second finds T and puts int in the hint.
    std::vector<const bpType*> P{&F}, S{st};
    // The cap of 256 pairs bounds the walk through deeply nested types.
    for (size_t k = 0; k < P.size() && k < 256; ++k) {
        if (P[k]->name == m->templateParams[0] && P[k]->kind == bpObject) {
            out->templateArgs[0] = *S[k];
            return true;
        }
        for (size_t a = 0; a < P[k]->templateArgs.size() && a < S[k]->templateArgs.size(); ++a) {
            P.push_back(&P[k]->templateArgs[a]);
            S.push_back(&S[k]->templateArgs[a]);
        }
    }
    return false;
}

// A number keyword called like a function converts its one argument; the
// construction only carries the type (no constructor runs).
bool FunctionCallNode::AnalyseConversion(const bpType& to, VariablesStack* stack) {
    if (args.size() != 1) {
        stack->LogError(this,
                        zbFormat("parameter count mismatch, expected %d, got %d", 1, static_cast<int>(args.size())));
        return false;
    }
    if (!args[0] || !args[0]->SemanticAnalysis(stack))
        return false;
    bpType* from = args[0]->GetType();
    if (!from || !IsConvertibleKind(from->kind)) {
        stack->LogError(this, zbFormat("unexpected type %s, expected %s", from ? from->GetName(false).c_str() : "void",
                                       to.GetName(false).c_str()));
        return false;
    }
    // GetType asks the construction first, so char(97) has type char from here on. The argument
    // pointers are shared with it, which is why the destructor empties its list before deleting
    // it.
    construction = new NewNode(to, range);
    construction->args = args;
    analysedOk = true;
    return true;
}

bool FunctionCallNode::SemanticAnalysis(VariablesStack* stack) {
    if (!callee)
        return false;
    // A call inside an operand is analysed once by the overload pre-pass and
    // again by its caller's member lookup: without this, chains of operators
    // took time exponential in their length.
    if (analysedOk)
        return true;
    // A call that reported an error reports it once; its caller's retries fail at once.
    const size_t messagesBefore = stack->messages.size();
    if (failedWithMessage)
        return false;
    // Runs on every return below. A failure that logged nothing is not marked, so a later attempt,
    // perhaps with a better hint, may still succeed.
    struct FailureMark {
        FunctionCallNode* node;
        VariablesStack* stack;
        size_t before;
        ~FailureMark() {
            if (!node->analysedOk && stack->messages.size() > before)
                node->failedWithMessage = true;
        }
    } mark{this, stack, messagesBefore};
    // A suspending callee takes the calling coroutine first: its state object
    // goes in front of the arguments and code generation fills it in. Called
    // once the callee is known, before the arguments are matched against it.
    auto enterCoroutine = [&]() {
        // Analysis can run again after a failed attempt; the flag keeps the placeholder from being
        // inserted twice.
        if (!contextInserted) {
            args.insert(args.begin(), new NullNode());
            contextInserted = true;
        }
        // Waiting on a suspending callee makes the function that contains this call a coroutine as
        // well.
        if (FunctionDef* f = stack->CurrentFunction())
            f->isCoroutine = true;
    };
    if (callee->kind == nkVarNode) {
        auto* v = static_cast<VarNode*>(callee);
        v->deferReplacement = true;
        bool ok = v->SemanticAnalysis(stack);
        v->deferReplacement = false;
        if (!ok)
            return false;
        if (v->replacement) {
            // The name stood for something else, so the call adopts the replacement as its callee
            // and goes on with the general path below. The old node is kept in object, and
            // clearing the pointer leaves a single owner.
            object = v;
            callee = v->replacement;
            v->replacement = nullptr;
        } else {
            if (v->suspends)
                enterCoroutine();
            bpType* ct = v->GetType();
            if (ct && ct->kind == bpClass) {
                // The struct path below does not set analysedOk, so a repeated analysis comes back
                // here and must not build a second construction.
                if (construction)
                    return true;
                BlockParamType keyword = bpNil;
                // A keyword such as int is turned into a type by its kind, any other class name by
                // lookup.
                const bool isKeyword = bpTypeNames().get(ct->name, &keyword);
                bpType made = isKeyword ? bpType(keyword) : bpType(ct->name, false);
                if (!made.ResolveNames(stack, this))
                    return false;
                if (isKeyword && IsNumberKind(made.kind))
                    return AnalyseConversion(made, stack);
                // Calling a type name makes a value, which only structs allow; types on the heap
                // go through new.
                if (made.kind != bpStruct) {
                    stack->LogError(this, "refcount type must be instantiated with new");
                    return false;
                }
                construction = new NewNode(made, range);
                construction->args = args;
                return construction->SemanticAnalysis(stack);
            }
        }
    }
    // Tells by how many places arguments are shifted in the callee's type. For obj.f(a, b) with
    // type {Obj, A, B, R}, b is argument 1 and its type is in slot 2. When the base is a class
    // name there is no receiver and no shift.
    auto receiverOffset = [&]() -> size_t {
        if (callee->kind != nkIndexNode)
            return 0;
        INode* b = static_cast<IndexNode*>(callee)->base;
        bpType* bt = b ? b->GetType() : nullptr;
        return bt && bt->kind != bpClass ? 1 : 0;
    };
    // Two orders are possible. If the callee can be settled without argument types, it goes first
    // and its parameter types become hints for the arguments. Otherwise the arguments go first, so
    // that their types can pick the overload.
    bool argumentsFirst = true;
    FunctionDef* templateMethod = nullptr;
    if (callee->kind == nkIndexNode &&
        !static_cast<IndexNode*>(callee)->WantsOverloadInfo(stack, args, &templateMethod)) {
        argumentsFirst = false;
        // The null hint hides the one meant for the call's result, which must not steer the lookup
        // of the callee.
        stack->AddResolveHint(nullptr);
        bool ok = callee->SemanticAnalysis(stack);
        stack->PopResolveHint();
        if (!ok)
            return false;
        // Must come before the loop: the placeholder then takes the first argument slot, and the
        // real arguments line up with their parameter types.
        if (Suspends())
            enterCoroutine();
        bpType* t = callee->GetType();
        const size_t r = receiverOffset();
        for (size_t i = 0; i < args.size(); ++i) {
            if (!args[i])
                return false;
            const size_t p = i + r;
            stack->AddResolveHint(t && p < t->templateArgs.size() ? &t->templateArgs[p] : nullptr);
            ok = args[i]->SemanticAnalysis(stack);
            stack->PopResolveHint();
            if (!ok)
                return false;
        }
    }
    if (argumentsFirst) {
        const size_t r = receiverOffset();
        for (size_t i = 0; i < args.size(); ++i) {
            INode* a = args[i];
            if (!a)
                return false;
            // Declared inside the loop because the hint stack holds its address; it is popped
            // before the variable goes.
            bpType hint;
            if (LiteralHint(templateMethod, i + r, a, i, r, &hint)) {
                stack->AddResolveHint(&hint);
                const bool ok = a->SemanticAnalysis(stack);
                stack->PopResolveHint();
                if (!ok)
                    return false;
            } else if (!a->SemanticAnalysis(stack)) {
                return false;
            }
        }
        // The overload lookup sees the receiver as the first argument. The stack holds a pointer
        // to this local list, so it has to be popped on both outcomes before the function returns.
        std::vector<INode*> list = args;
        if (receiverOffset() == 1)
            list.insert(list.begin(), static_cast<IndexNode*>(callee)->base);
        stack->AddResolveHint(nullptr);
        stack->callArgLists.push_back(&list);
        bool ok = callee->SemanticAnalysis(stack);
        stack->callArgLists.pop_back();
        stack->PopResolveHint();
        if (!ok)
            return false;
        // On this path the overload, and so whether it suspends, is known only now. The other
        // arguments were analysed above, so only a newly inserted placeholder still needs it.
        if (callee->kind == nkIndexNode && Suspends()) {
            const bool fresh = !contextInserted;
            enterCoroutine();
            if (fresh && !args.front()->SemanticAnalysis(stack))
                return false;
        }
    }
    bpType* t = callee->GetType();
    INode* receiver = callee->GetAttachedNode();
    if (!t || (t->kind != bpFuncPtr && t->kind != bpMemFuncPtr && t->kind != bpFunc) || t->templateArgs.empty()) {
        stack->LogError(this, "can't call on left node");
        return false;
    }
    std::vector<INode*> list = args;
    bpType* rt = receiver ? receiver->GetType() : nullptr;
    // The type must have room for the receiver, the arguments and the result: s.f(1) with {S, int,
    // R} has three entries for one argument, so s is put in front. With {int, R} nothing is added.
    if (receiver && rt && rt->kind != bpClass && t->kind != bpFunc && t->templateArgs.size() == args.size() + 2) {
        const bool addressable =
            receiver->kind == nkIndexNode || receiver->kind == nkVarNode || receiver->kind == nkLocalNode;
        // A callee that takes its receiver by reference needs a place it can write to. Only nodes
        // that name such a place are converted; other receivers are passed as they are.
        if (t->templateArgs[0].isRef && !rt->isRef && addressable && !MakeWritable(receiver, stack))
            return false;
        list.insert(list.begin(), receiver);
    }
    stack->CheckFunc(t, list, this, false);
    // After the check: the operator takes the value, the element is changed in place.
    if (rt && !rt->isRef && list.size() > args.size() && ChangesIndexedValue(callee, receiver) &&
        !MakeWritable(receiver, stack))
        return false;
    // Kept as a copy because GetType returns the address of its last entry, which has to live as
    // long as this node.
    calleeType = *t;
    calleeType.ResolveNames(stack, this);
    analysedOk = true;
    return true;
}

// ---------------------------------------------------------------------------
// NewClassNode

NewClassNode::~NewClassNode() {
    // While the type is nil, no analysis has named the class and this node still owns it.
    // Afterwards types and localClasses may point at the definition, so it is left alone.
    if (type.kind == bpNil)
        delete anonymousClass;
    for (INode* a : args)
        delete a;
}

bool NewClassNode::SemanticAnalysis(VariablesStack* stack) {
    if (!anonymousClass)
        return false;
    // Comes first because the constructor lookup below matches on the argument types.
    for (INode* a : args)
        if (a && !a->SemanticAnalysis(stack))
            return false;
    ClassDef* known = nullptr;
    // A class not known globally is entered under its name before the phases run, so that lookups
    // during them can find it.
    if (!bpBlocksClasses().get(anonymousClass->name, &known)) {
        type = bpType(anonymousClass->name, false);
        type.classDef = anonymousClass;
        stack->localClasses.put(anonymousClass->name, anonymousClass);
    }
    anonymousClass->PhaseOne(stack);
    anonymousClass->PhaseTwo(stack);
    anonymousClass->SemanticAnalysis(stack);
    // A class without constructors skips this check, whatever arguments were given.
    if (anonymousClass->constructors && !anonymousClass->constructors->FindWithoutClass(&args))
        stack->LogError(this, "no overloaded constructor found");
    type = bpType(anonymousClass->name, false);
    type.classDef = anonymousClass;
    return true;
}

INode* NewClassNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    std::vector<INode*> a;
    CloneList(args, a, n, t);
    return new NewClassNode(anonymousClass ? static_cast<ClassDef*>(anonymousClass->CloneTemplate(n, t)) : nullptr,
                            std::move(a), range);
}

std::string NewClassNode::ToCode(int indent) {
    std::string out = "new " + type.GetName(true) + "(" + Join(args, ", ") + ")";
    if (anonymousClass) {
        for (VariableDef* v : anonymousClass->fields)
            out += v->ToCode(indent + 2);
        for (FunctionDef* f : anonymousClass->methods)
            out += f->ToCode(indent + 2);
    }
    return out;
}

void NewClassNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    if (anonymousClass)
        anonymousClass->Traverse(this, visit);
}

// ---------------------------------------------------------------------------
// NewNode and constructor checks

NewNode::~NewNode() {
    // Also runs for the construction inside a FunctionCallNode, which empties the list beforehand
    // because the call owns those nodes.
    for (INode* a : args)
        delete a;
    for (auto& i : inits)
        delete i.second;
}

bool NewNode::SemanticAnalysis(VariablesStack* stack) {
    // A new without a written type takes the type expected at that place. Without a hint it stays
    // as it is and has to pass the checks below.
    if (type.kind == bpAny && stack->resolveHint)
        type = *stack->resolveHint;
    if (!type.ResolveNames(stack, this))
        return false;
    for (auto& init : inits) {
        // An initialiser that is already an assignment was wrapped by ConstructorCheck in an
        // earlier pass.
        if (!init.second || init.second->kind == nkAssignNode || !type.classDef)
            continue;
        INode* m = type.classDef->GetMember(init.first, stack);
        // An unknown field is passed over silently here, as ConstructorCheck reports it.
        if (!m || m->kind != nkVariableDef)
            continue;
        // The field's type is the hint, so a value whose own type is open can take its type from
        // the field.
        stack->AddResolveHint(static_cast<VariableDef*>(m)->type);
        bool ok = init.second->SemanticAnalysis(stack);
        stack->PopResolveHint();
        if (!ok)
            return false;
    }
    for (INode* a : args)
        if (a && !a->SemanticAnalysis(stack))
            return false;
    // Function pointer types have no class to look up constructors in, so they are accepted before
    // the class test.
    if (type.kind == bpFuncPtr || type.kind == bpMemFuncPtr)
        return true;
    if (!type.classDef) {
        stack->LogError(this, "Type has no class and can't be newed");
        return false;
    }
    type.classDef->ConstructorCheck(stack, args, inits, this);
    return true;
}

INode* NewNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* c = new NewNode(type.CloneTemplate(n, t), range);
    for (INode* a : args)
        c->args.push_back(CloneNode(a, n, t));
    // An initialiser already wrapped in an assignment is cloned in that form, and the kind test in
    // ConstructorCheck keeps it from being wrapped again.
    for (auto& i : inits)
        c->inits.emplace_back(i.first, CloneNode(i.second, n, t));
    return c;
}

std::string NewNode::ToCode(int indent) {
    std::string out = "new " + type.GetName(true) + "(" + Join(args, ", ") + ")";
    if (!inits.empty()) {
        out += "{ ";
        for (size_t i = 0; i < inits.size(); ++i) {
            if (i)
                out += ", ";
            INode* v = inits[i].second;
            // After the constructor check the value sits in an assignment to the field.
            if (v && v->kind == nkAssignNode)
                v = static_cast<AssignNode*>(v)->value;
            out += std::string(TypeName(inits[i].first)) + " = " + (v ? v->ToCode(indent + 2) : "");
        }
        out += "}";
    }
    return out;
}

void NewNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    for (size_t i = 0; i < args.size(); ++i)
        if (args[i])
            args[i]->Traverse(this, visit);
    for (size_t i = 0; i < inits.size(); ++i)
        if (inits[i].second)
            inits[i].second->Traverse(this, visit);
}

// Checks the arguments of a new against this class and rewrites each named initialiser as an
// assignment. A name that cannot be resolved is reported, but the remaining ones are still handled
// and the result stays true.
bool ClassDef::ConstructorCheck(VariablesStack* stack, std::vector<INode*>& args,
                                std::vector<std::pair<short, INode*>>& namedInits, INode* node, bool) {
    if (isArray) {
        if (!namedInits.empty())
            stack->LogError(node, "array can't have values, use [ ... , ... ]");
        // An array takes one argument, its size, which is checked against int.
        if (args.size() == 1)
            return args[0] ? stack->CheckType(&type_int, args[0]->GetType(), node, false) : false;
        stack->LogError(node, "can only take size as argument");
        return false;
    }
    if (!constructors) {
        stack->LogError(node, "no constructor found");
        return false;
    }
    // The arguments are matched without a receiver, since the object does not exist yet.
    if (!constructors->FindWithoutClass(&args)) {
        stack->LogError(node, "no overloaded constructor found\ngot " + TypesOf(args) + "\ncandidates are:\n" +
                                  TypesOf(constructors->overloads));
        return false;
    }
    for (auto& init : namedInits) {
        INode* value = init.second;
        INode* m = GetMember(init.first, stack);
        if (!m || m->kind != nkVariableDef) {
            stack->LogError(value, "can't resolve name");
            continue;
        }
        if (!value || value->kind == nkAssignNode)
            continue;
        const TokenRange r = value->range;
        // A value 3 for field x becomes an assignment of 3 to member x of a LocalNode with this
        // class's type, which stands for the new object. It uses the value's token range, so
        // messages point at the initialiser.
        auto* assign = new AssignNode(
            new IndexNode(new LocalNode(bpType(name, false)), new StringVarNode(init.first, r), true, r), value, r);
        // The assignment now holds the value, so it must take the value's place in the list;
        // otherwise the NewNode destructor would not reach it.
        init.second = assign;
        // The same hint as in NewNode::SemanticAnalysis is set again, because analysing the
        // assignment visits the value once more.
        stack->AddResolveHint(static_cast<VariableDef*>(m)->type);
        assign->SemanticAnalysis(stack);
        stack->PopResolveHint();
    }
    return true;
}
