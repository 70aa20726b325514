/*
 * Gives syntax nodes their token ranges and keeps the scopes, type hints and messages used while
 * checking them. ScopeIn and ScopeOut bracket a region, and names registered in between go to the
 * innermost scope. CheckFunc passes each argument to CheckType, which calls itself for template
 * arguments. Failures are reported by a false result and, unless quiet, a logged message, so
 * checking can go on and HasErrors gives the verdict at the end.
 */
#include "zorbel/zbNode.h"

#include <cstdarg>
#include <cstdio>

#include "antlr4-runtime.h"
#include "zorbel/zbClass.h"

namespace {

// The index of the last token of the subtree that the text holds; -1 when
// it has none. Tokens the parser's recovery made up have no index.
int LastTextToken(antlr4::tree::ParseTree* node) {
    // A leaf answers for itself; an inner node asks its children from right to left and takes the
    // first index found. With children at tokens 4, 7 and a made-up one, the result is 7.
    if (auto* terminal = dynamic_cast<antlr4::tree::TerminalNode*>(node)) {
        antlr4::Token* t = terminal->getSymbol();
        return t && t->getTokenIndex() != static_cast<size_t>(-1) ? static_cast<int>(t->getTokenIndex()) : -1;
    }
    for (size_t i = node->children.size(); i-- > 0;)
        if (int last = LastTextToken(node->children[i]); last >= 0)
            return last;
    return -1;
}

}  // namespace

TokenRange::TokenRange(antlr4::ParserRuleContext* ctx) {
    antlr4::Token* start = ctx ? ctx->getStart() : nullptr;
    antlr4::Token* stop = ctx ? ctx->getStop() : nullptr;
    // A made-up token's index, the largest size_t, turns into -1 here, the same value as for a
    // missing token, so the line is set only for a start token with a real index.
    firstToken = start ? static_cast<int>(start->getTokenIndex()) : -1;
    lastToken = stop ? static_cast<int>(stop->getTokenIndex()) : -1;
    if (start && firstToken >= 0)
        line = static_cast<int>(start->getLine());
    // A context the parser closed with a made-up token (the missing ")" of a
    // call being typed) ends at its last token in the text.
    if (stop && stop->getTokenIndex() == static_cast<size_t>(-1))
        lastToken = LastTextToken(ctx);
}

TokenRange::TokenRange(antlr4::tree::TerminalNode* node) {
    antlr4::Token* t = node ? node->getSymbol() : nullptr;
    firstToken = lastToken = t ? static_cast<int>(t->getTokenIndex()) : -1;
    if (t && firstToken >= 0)
        line = static_cast<int>(t->getLine());
}

// Formats in two passes, one to measure and one to write. An empty result and a formatting error
// both give an empty string.
std::string zbFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args intact
    // for the second pass.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        // The measured length leaves out the terminating zero that vsnprintf writes. For "abc", n
        // is 3: the buffer grows to 4, then is cut back to 3.
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data(), out.size(), format, args);
        out.resize(static_cast<size_t>(n));
    }
    va_end(args);
    return out;
}

// ---------------------------------------------------------------------------
// INode

bool INode::CheckLValue(VariablesStack* stack, bool quiet) {
    // This default refuses every node; a node type that can be assigned to has to override it.
    if (!quiet && stack)
        stack->LogError(this, "node is not a reference");
    return false;
}

bpType* INode::GetType() { return &type_nil; }

// ---------------------------------------------------------------------------
// VariablesStack

VariablesStack::~VariablesStack() {
    // Scopes still open are freed here. The nodes they point to are not owned and stay alive.
    for (auto* m : variableScopes)
        delete m;
    for (auto* m : argumentScopes)
        delete m;
}

// Without a node the message is still stored, with a token range of 0 to 0.
void VariablesStack::LogError(INode* node, const std::string& message) {
    TError e{message, 1, 0, 0};
    if (node) {
        e.firstToken = node->range.firstToken;
        e.lastToken = node->range.lastToken;
    }
    messages.push_back(std::move(e));
}

void VariablesStack::LogWarning(INode* node, const std::string& message) {
    TError e{message, 0, 0, 0};
    if (node) {
        e.firstToken = node->range.firstToken;
        e.lastToken = node->range.lastToken;
    }
    messages.push_back(std::move(e));
}

// Warnings share the list with errors, so a non-empty list alone doesn't mean failure.
bool VariablesStack::HasErrors() const {
    for (const TError& e : messages)
        if (e.isError)
            return true;
    return false;
}

// A scope holds a function's parameters or a block's locals, a handful of
// names: few buckets, as start-up alone opens thousands of scopes and each
// bucket is cleared and walked again. Scopes are only looked up, never
// iterated, so the count changes no order.
constexpr int kScopeBuckets = 16;

// The three stacks grow and shrink together. ScopeOut tests only the first for emptiness and pops
// all of them, so none may be pushed alone.
void VariablesStack::ScopeIn(bool boundary) {
    variableScopes.push_back(new HashMap<short, INode*>(kScopeBuckets));
    argumentScopes.push_back(new HashMap<short, ArgEntry>(kScopeBuckets));
    boundaryFlags.push_back(boundary);
}

void VariablesStack::ScopeOut() {
    if (variableScopes.empty())
        return;
    delete variableScopes.back();
    variableScopes.pop_back();
    delete argumentScopes.back();
    argumentScopes.pop_back();
    boundaryFlags.pop_back();
}

void VariablesStack::ScopeVar(INode* def, short name) {
    if (variableScopes.empty())
        return;
    HashMap<short, INode*>& scope = *variableScopes.back();
    INode* old = nullptr;
    // Registering the same node again is harmless. A different node under a taken name is logged
    // and the first one stays. Only the innermost scope is searched, so a name from an outer scope
    // can be reused.
    if (scope.get(name, &old) && old != def) {
        LogError(def, zbFormat("%s already defined", TypeName(name)));
        return;
    }
    scope.put(name, def);
}

void VariablesStack::ArgVar(INode* where, bpType* type, int index, short name) {
    if (argumentScopes.empty())
        return;
    HashMap<short, ArgEntry>& scope = *argumentScopes.back();
    if (scope.find(name) != scope.end()) {
        LogError(where, zbFormat("%s already defined", TypeName(name)));
        return;
    }
    // The null marks an entry that belongs to no loop, unlike those made by the other overload.
    scope.put(name, ArgEntry{type, nullptr, index});
}

// Registers a name bound to a loop node. A taken name is kept without a message, unlike in the
// overload above.
void VariablesStack::ArgVar(bpType* type, INode* loop, short name) {
    if (argumentScopes.empty())
        return;
    HashMap<short, ArgEntry>& scope = *argumentScopes.back();
    if (scope.find(name) != scope.end())
        return;
    scope.put(name, ArgEntry{type, loop, 0});
}

void VariablesStack::RemoveArg(short name) {
    if (!argumentScopes.empty())
        argumentScopes.back()->remove(name);
}

// resolveHint mirrors the top of the stack: after adding A then B and popping once, it is A again,
// and null once the stack is empty.
void VariablesStack::AddResolveHint(bpType* type) {
    resolveHints.push_back(type);
    resolveHint = type;
}

void VariablesStack::PopResolveHint() {
    if (!resolveHints.empty())
        resolveHints.pop_back();
    resolveHint = resolveHints.empty() ? nullptr : resolveHints.back();
}

// ---------------------------------------------------------------------------
// Type checks

namespace {

bool IsReferenceKind(BlockParamType k) { return k == bpObject || k == bpArray || k == bpFunc || k == bpPtr; }

}  // namespace

// Tests whether a value of the actual type may be used where the expected one is wanted. The order
// matters: the special conversions come first and return before the kinds and reference flags are
// compared. A missing type fails without a message.
bool VariablesStack::CheckType(const bpType* expected, const bpType* actual, INode* node, bool quiet) {
    if (!expected || !actual)
        return false;
    auto fail = [&](const char* format) {
        if (!quiet)
            LogError(node, zbFormat(format, actual->GetName(false).c_str(), expected->GetName(false).c_str()));
        return false;
    };
    const BlockParamType ek = expected->kind, ak = actual->kind;
    if (ek == bpObject && (expected->name == pnObject || expected->name == pnPObject) &&
        (ak == bpArray || ak == bpFunc || ak == bpPtr))
        return true;
    // Null fits objects, arrays, functions and pointers, but not a plain value such as an int.
    if (actual->name == pnNull && IsReferenceKind(ek))
        return true;
    // An array fits its general array class, the base of its own class, or an Enumerable of the
    // same element type; every other object type is refused.
    if (ek == bpObject && ak == bpArray) {
        ClassDef* arr = actual->classDef;
        if (expected->classDef == &arrayClass() || (arr && arr->base && expected->classDef == arr->base))
            return true;
        // An array is the Enumerable of its element type: its table holds
        // GetEnumerator where the class has it.
        const ClassDef* ec = expected->classDef;
        const bool enumerable =
            expected->name == pnEnumerable || (ec && ec->templateOrigin && ec->templateOrigin->name == pnEnumerable);
        if (arr && enumerable && expected->templateArgs.size() == 1 &&
            expected->templateArgs[0].GetName(false) == arr->elementType.GetName(false))
            return true;
        return fail("unexpected type %s, expected %s");
    }
    if (ek == bpPtr && (ak == bpFuncPtr || ak == bpMemFuncPtr))
        return true;
    if (ek != ak) {
        // A char widens to an int, but an int is not accepted for a char, and neither is a
        // reference to one for a value of the other.
        if (ek == bpInt && ak == bpChar && expected->isRef == actual->isRef)
            return true;
        return fail("unexpected type %s, expected %s");
    }
    if (expected->isRef != actual->isRef)
        return fail("unexpected type %s, expected %s");
    switch (ek) {
    case bpFuncPtr:
    case bpMemFuncPtr:
    case bpFunc: {
        if (expected->templateArgs.size() != actual->templateArgs.size())
            return fail("unexpected type %s, expected %s");
        // Every position must fit, including the last, which CheckFunc doesn't count as a
        // parameter. The nested call has already logged the mismatch, so none is added here.
        for (size_t i = 0; i < expected->templateArgs.size(); ++i)
            if (!CheckType(&expected->templateArgs[i], &actual->templateArgs[i], node, quiet))
                return false;
        return true;
    }
    case bpObject: {
        const ClassDef* ec = expected->classDef;
        const ClassDef* ac = actual->classDef;
        bool fits = actual->name == pnNull || expected->name == actual->name || (ec && ec->CanBeAssignedFrom(ac));
        // Resolved classes that are related decide alone: a class implementing
        // IG<int> has no template arguments of its own to compare.
        const bool related = ec && ac && ec->CanBeAssignedFrom(ac);
        // Without a class relation to settle it, the template arguments are compared pairwise.
        // Differing counts are accepted only when plain Object is expected or the expected class
        // is the direct base. A failed pair logs its own message before the outer one.
        if (fits && !related) {
            const auto& ea = expected->templateArgs;
            const auto& aa = actual->templateArgs;
            bool baseOf = ec && ac && ac->base == ec;
            if (expected->name == pnObject || ea.size() == aa.size() || baseOf) {
                if (ea.size() == aa.size())
                    for (size_t i = 0; i < ea.size() && fits; ++i)
                        fits = CheckType(&ea[i], &aa[i], node, quiet);
            } else {
                fits = false;
            }
        }
        return fits ? true : fail("can't convert object %s to expected %s");
    }
    case bpArray: {
        // Elements are compared by kind alone, and an array with no recorded element type fails.
        bool same = !expected->templateArgs.empty() && !actual->templateArgs.empty() &&
                    expected->templateArgs[0].kind == actual->templateArgs[0].kind;
        return same ? true : fail("unexpected array type %s, expected %s");
    }
    // For the remaining kinds, an equal kind and reference flag are enough.
    default: return true;
    }
}

bool VariablesStack::CheckFunc(const bpType* function, const std::vector<INode*>& args, INode* node, bool quiet) {
    if (!function || (function->kind != bpFuncPtr && function->kind != bpMemFuncPtr && function->kind != bpFunc)) {
        if (!quiet)
            LogError(node, "tried call on non-function type");
        return false;
    }
    // The last template argument is not a parameter, so a function type with three of them takes
    // two call arguments. An empty list means no parameters.
    size_t expected = function->templateArgs.empty() ? 0 : function->templateArgs.size() - 1;
    if (args.size() != expected) {
        if (!quiet)
            LogError(node, zbFormat("parameter count mismatch, expected %d, got %d", static_cast<int>(expected),
                                    static_cast<int>(args.size())));
        return false;
    }
    // Stops at the first argument that doesn't fit, so one call logs no further arguments. A null
    // argument has no type and fails without a message.
    for (size_t i = 0; i < args.size(); ++i)
        if (!CheckType(&function->templateArgs[i], args[i] ? args[i]->GetType() : nullptr, args[i], quiet))
            return false;
    return true;
}
