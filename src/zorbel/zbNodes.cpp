/*
 * Gives expression and statement nodes of the syntax tree their ownership, cloning, printing,
 * walking and part of their analysis. A node owns its children: destructors delete them,
 * CloneTemplate copies them with template names replaced by types, and Traverse shows a node to
 * the visitor before its children. Absent children are tolerated in these three through delete,
 * CloneNode and TraverseChild. The analysis methods analyse children first and only then read
 * their GetType, sharing one VariablesStack for messages and the current type hint. Clones do not
 * inherit looked-up members or replacement nodes, so they need an analysis of their own.
 */
#include "zorbel/zbNodes.h"

#include "zorbel/zbClass.h"
#include "zorbel/zbStatements.h"

#include "base/wxstring.h"

// A null result has two sources: the child was absent, or its kind keeps INode's default
// CloneTemplate, as LocalNode does.
INode* CloneNode(INode* node, const TemplateNames& names, const TemplateTypes& types) {
    return node ? node->CloneTemplate(names, types) : nullptr;
}

static void TraverseChild(INode* child, INode* parent, const NodeVisitor& visit) {
    if (child)
        child->Traverse(parent, visit);
}

static std::string CodeOf(INode* n) { return n ? n->ToCode(0) : std::string(); }

// ---------------------------------------------------------------------------
// Literals

bool IntNode::SemanticAnalysis(VariablesStack* stack) {
    // Once a float, always: the literal was written where a float goes.
    if (stack->resolveHint && stack->resolveHint->kind == bpFloat)
        asFloat = true;
    // The flag switches GetType from int to float. CloneTemplate does not copy it, so a clone
    // decides again from the hint in force when it is analysed.
    return true;
}

std::string CharNode::ToCode(int) {
    // The code point as UTF-8 between single quotes.
    const wchar_t code = static_cast<wchar_t>(value);
    std::string c;
    brnEncodeUTF8(&code, 1, c);
    return "'" + c + "'";
}

// ---------------------------------------------------------------------------

IndexNode::~IndexNode() {
    delete closure;
    delete base;
    delete index;
}

INode* IndexNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    // memberAccess is passed on explicitly; the shorter constructor would derive it from the kind
    // of the cloned index. The resolved member, indexGetter and closure start out null in the
    // clone.
    auto* c = new IndexNode(CloneNode(base, n, t), CloneNode(index, n, t), memberAccess, range);
    c->refMode = refMode;
    c->declaredRef = declaredRef;
    c->optionalChaining = optionalChaining;
    return c;
}

std::string IndexNode::ToCode(int) {
    if (!memberAccess)
        return CodeOf(base) + "[" + CodeOf(index) + "]";
    // A LocalNode base prints as nothing, so member x of the object under construction comes out
    // as ".x".
    std::string out = base && base->kind == nkLocalNode ? std::string() : CodeOf(base);
    out += "." + CodeOf(index);
    if (!templateArgs.empty()) {
        out += "<";
        for (size_t i = 0; i < templateArgs.size(); ++i)
            out += (i ? "," : "") + templateArgs[i].GetName(true);
        out += ">";
    }
    return out;
}

// The bound closure is owned but not walked. An index is skipped only on an exact match of a real
// range: node 5 to 7 with index 5 to 7 is skipped, while two made-up nodes at -1 are still walked.
void IndexNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    TraverseChild(base, this, visit);
    // A generated member name that shares the node's whole range is not walked.
    if (index && !(index->range.firstToken == range.firstToken && index->range.lastToken == range.lastToken &&
                   range.firstToken != -1))
        TraverseChild(index, this, visit);
}

AssignNode::~AssignNode() {
    delete value;
    delete target;
}

INode* AssignNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* a = new AssignNode(CloneNode(target, n, t), CloneNode(value, n, t), range);
    a->op = op;
    return a;
}

std::string AssignNode::ToCode(int) {
    return (target ? CodeOf(target) : std::string("<null>")) + " = " + CodeOf(value);
}

void AssignNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    TraverseChild(target, this, visit);
    TraverseChild(value, this, visit);
}

ReturnNode::~ReturnNode() { delete value; }

INode* ReturnNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* r = new ReturnNode(CloneNode(value, n, t), range);
    r->isYield = isYield;
    return r;
}

void ReturnNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    TraverseChild(value, this, visit);
}

BlockNode::~BlockNode() {
    for (INode* s : statements)
        delete s;
}

INode* BlockNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    auto* b = new BlockNode(range);
    b->statements.reserve(statements.size());
    // The clone keeps one entry per statement, null where a statement has no clone, so positions
    // match the source block.
    for (INode* s : statements)
        b->statements.push_back(CloneNode(s, n, t));
    return b;
}

void BlockNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    // The bounds are read first: a visitor may append statements.
    size_t n = statements.size();
    // Indexing instead of iterators survives a reallocation when the visitor appends. With 3
    // statements and a fourth added on the way, the walk still ends after the third; if the list
    // shrinks to 1, the second test ends it there.
    for (size_t i = 0; i < n && i < statements.size(); ++i)
        TraverseChild(statements[i], this, visit);
}

// ---------------------------------------------------------------------------
// Ranges

RangeNode::~RangeNode() {
    delete end;
    delete start;
}

// The int hint has to cover the analysis of both bounds and be popped exactly once, or it would
// leak into the expressions that follow. It also keeps an IntNode bound from turning into a float
// under an outer float hint.
bool RangeNode::SemanticAnalysis(VariablesStack* stack) {
    // Bounds are ints; failed bounds do not stop the range.
    stack->AddResolveHint(&type_int);
    if (end)
        end->SemanticAnalysis(stack);
    if (start)
        start->SemanticAnalysis(stack);
    stack->PopResolveHint();
    // Bound types are read only now because a type may still be null before its node's analysis.
    // The check's result is ignored: a mismatch does not make the range fail.
    if (start)
        stack->CheckType(&type_int, start->GetType(), start, false);
    if (end)
        stack->CheckType(&type_int, end->GetType(), end, false);
    type = bpType(bpRange);
    type.ResolveNames(stack, this);
    return true;
}

INode* RangeNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new RangeNode(form, CloneNode(start, n, t), CloneNode(end, n, t), range);
}

std::string RangeNode::ToCode(int indent) {
    static const char* const kOperators[] = {"...", "..<", "..>"};
    // A form outside 0 to 2 prints as "...". Form 1 with bounds 0 and 10 gives "0..<10".
    const char* op = form >= 0 && form <= 2 ? kOperators[form] : "...";
    return (start ? start->ToCode(indent) : std::string()) + op + (end ? end->ToCode(indent) : std::string());
}

void RangeNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    TraverseChild(start, this, visit);
    TraverseChild(end, this, visit);
}

// The step is 1 for a downward range too, the direction being held by form alone: 10..>0 is stored
// as start 10, end 0, step 1, form 2. Bounds are stored as given, so the caller supplies the
// marker for a missing one.
void RangeMakeOp(Range& r, int start, int end, int form) {
    r.start = start;
    r.end = end;
    r.step = 1;
    r.form = form;
}

// ---------------------------------------------------------------------------
// Conditional and fallback

TernaryNode::~TernaryNode() {
    delete thenValue;
    delete elseValue;
    delete condition;
}

bool TernaryNode::SemanticAnalysis(VariablesStack* stack) {
    if (!condition || !thenValue || !elseValue)
        return false;
    if (!condition->SemanticAnalysis(stack) || !thenValue->SemanticAnalysis(stack) ||
        !elseValue->SemanticAnalysis(stack))
        return false;
    stack->CheckType(&type_bool, condition->GetType(), condition, false);
    // The then value sets the expected type because GetType reports it as the type of the whole
    // expression. A mismatch here still returns true; only a missing or failing part returns
    // false.
    stack->CheckType(thenValue->GetType(), elseValue->GetType(), elseValue, false);
    return true;
}

bool TernaryNode::CheckLValue(VariablesStack* stack, bool quiet) {
    // Either branch may become the target, so both have to be assignable; the condition plays no
    // part.
    return thenValue && elseValue && thenValue->CheckLValue(stack, quiet) && elseValue->CheckLValue(stack, quiet);
}

INode* TernaryNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new TernaryNode(CloneNode(condition, n, t), CloneNode(thenValue, n, t), CloneNode(elseValue, n, t), range);
}

std::string TernaryNode::ToCode(int indent) {
    return (condition ? condition->ToCode(indent) : std::string()) + " ? " +
           (thenValue ? thenValue->ToCode(indent) : std::string()) + " : " +
           (elseValue ? elseValue->ToCode(indent) : std::string());
}

void TernaryNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    // The order differs from the source: a ? b : c is visited as b, c, a after the node itself.
    TraverseChild(thenValue, this, visit);
    TraverseChild(elseValue, this, visit);
    TraverseChild(condition, this, visit);
}

OptNode::~OptNode() {
    delete value;
    delete fallback;
}

bool OptNode::SemanticAnalysis(VariablesStack* stack) {
    if (!value || !fallback)
        return false;
    if (!value->SemanticAnalysis(stack) || !fallback->SemanticAnalysis(stack))
        return false;
    bpType* t = value->GetType();
    // Only a value that can be null has a fallback.
    stack->CheckType(t, &type_nil_struct, fallback, false);
    if (!t || !t->classDef) {
        stack->LogError(this, "node has no class");
        return false;
    }
    // The lookup needs the class of the analysed value, which is why OptNode's clone does not copy
    // equality: a clone may have another value type.
    equality = t->classDef->FindMember(pnEq);
    stack->CheckType(t, fallback->GetType(), fallback, false);
    return true;
}

INode* OptNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    return new OptNode(CloneNode(value, n, t), CloneNode(fallback, n, t), range);
}

std::string OptNode::ToCode(int indent) {
    return (value ? value->ToCode(indent) : std::string()) + " ?? " +
           (fallback ? fallback->ToCode(indent) : std::string());
}

void OptNode::Traverse(INode* parent, const NodeVisitor& visit) {
    visit(this, parent);
    TraverseChild(value, this, visit);
    TraverseChild(fallback, this, visit);
}

// ---------------------------------------------------------------------------
// default(T)

DefaultNode::~DefaultNode() { delete replacement; }

INode* DefaultNode::CloneTemplate(const TemplateNames& n, const TemplateTypes& t) {
    // Only the type is cloned, since the replacement depends on it: T as int yields an IntNode, T
    // as string a NewNode.
    return new DefaultNode(type.CloneTemplate(n, t), range);
}

bool DefaultNode::SemanticAnalysis(VariablesStack* stack) {
    // Names are resolved first because the switch below relies on the final type.kind.
    if (!type.ResolveNames(stack, this))
        return false;
    INode* made = nullptr;
    switch (type.kind) {
    case bpBool: made = new BoolNode(false, range); break;
    // Enums and bytes share the int constant 0, whether or not the enum declares a value 0.
    // GetType still reports the written type, not the int of this node.
    case bpInt:
    case bpEnum:
    case bpByte: made = new IntNode(0, range); break;
    case bpChar: made = new CharNode(0, range); break;
    case bpFloat: made = new FloatNode(0, range); break;
    case bpDouble: made = new DoubleNode(0, range); break;
    case bpLong: made = new Int64Node(0, range); break;
    // These kinds are built as a NewNode without arguments or initialisers, whereas the
    // reference-like kinds below become null.
    case bpString:
    case bpStruct:
    case bpRange: made = new NewNode(type, range); break;
    case bpObject:
    case bpArray:
    case bpFuncPtr:
    case bpMemFuncPtr:
    case bpFunc:
    case bpPtr: made = new NullNode(range); break;
    default: break;
    }
    if (!made) {
        stack->LogError(this, zbFormat("can't use default with type %s", type.GetName(false).c_str()));
        return false;
    }
    // The node owns its replacement; an earlier one is dropped.
    delete replacement;
    replacement = made;
    // The new node has not been analysed yet, and its result becomes that of the whole default
    // expression.
    return replacement->SemanticAnalysis(stack);
}
