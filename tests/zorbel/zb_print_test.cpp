// Cloning, traversal and source text of definitions and literal nodes.

#include <gtest/gtest.h>

#include <memory>

#include "zbBuilder.h"

using namespace zbtest;

namespace {

// Wraps CloneTemplate, whose caller owns the result, and casts it back to the source's type. That
// relies on a clone having the same class as its source. With the default empty lists nothing is
// bound and the result is a plain copy.
template <class T>
std::unique_ptr<T> Clone(T* n, const TemplateNames& names = {}, const TemplateTypes& types = {}) {
    return std::unique_ptr<T>(static_cast<T*>(n->CloneTemplate(names, types)));
}

}  // namespace

TEST(ZbPrint, Literals) {
    struct Case {
        INode* node;
        const char* text;
        BlockParamType kind;
    };
    // Characters print as UTF-8: 0xE9 is 11101001 in binary, which splits into the two bytes
    // 11000011 and 10101001, that is C3 A9. A string variable node prints its bare name without
    // quotes, and null has the object type.
    const Case cases[] = {
        {new BoolNode(true), "true", bpBool},
        {new BoolNode(false), "false", bpBool},
        {new IntNode(-42), "-42", bpInt},
        {new Int64Node(1234567890123LL), "1234567890123", bpLong},
        {new CharNode('x'), "'x'", bpChar},
        {new CharNode(0xE9), "'\xC3\xA9'", bpChar},
        {new FloatNode(1.5f), "1.5", bpFloat},
        {new DoubleNode(0.25), "0.25", bpDouble},
        {new StringVarNode(TypeLookup("member")), "member", bpString},
        {new NullNode(TokenRange(3, 4)), "null", bpObject},
    };
    for (const Case& c : cases) {
        // Takes ownership before the first ASSERT, because a failing one leaves the function at
        // once.
        std::unique_ptr<INode> owned(c.node);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.node->ToCode(0), c.text);
        ASSERT_NE(c.node->GetType(), nullptr);
        EXPECT_EQ(c.node->GetType()->kind, c.kind);
        std::unique_ptr<INode> copy(c.node->CloneTemplate({}, {}));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->kind, c.node->kind);
        // Literal clones keep their source position, unlike the clone of an overload set further
        // down.
        EXPECT_EQ(copy->range.firstToken, c.node->range.firstToken);
        EXPECT_EQ(copy->ToCode(0), c.text);
    }
}

TEST(ZbPrint, IntegerLiteralUnderAFloatHint) {
    VariablesStack stack;
    IntNode plain(3), asFloat(3);
    bpType f = type_float, d = type_double;
    // A double hint leaves the literal an int; only the float hint below changes its type. Each
    // hint is popped before the next so that the two analyses stay apart.
    stack.AddResolveHint(&d);
    EXPECT_TRUE(plain.SemanticAnalysis(&stack));
    stack.PopResolveHint();
    stack.AddResolveHint(&f);
    EXPECT_TRUE(asFloat.SemanticAnalysis(&stack));
    stack.PopResolveHint();
    EXPECT_EQ(plain.GetType()->kind, bpInt);
    EXPECT_EQ(asFloat.GetType()->kind, bpFloat);
    // The text comes from the stored integer, so the changed type adds neither a decimal point nor
    // a suffix.
    EXPECT_EQ(asFloat.ToCode(0), "3");
    // Never cleared by a later analysis, but a clone starts over.
    EXPECT_TRUE(asFloat.SemanticAnalysis(&stack));
    EXPECT_EQ(asFloat.GetType()->kind, bpFloat);
    EXPECT_EQ(Clone(&asFloat)->GetType()->kind, bpInt);
}

TEST(ZbPrint, FunctionText) {
    Builder b;
    ClassDef* c = b.Class("PrintC");
    FunctionDef* v = b.Method(c, "Run", type_int, {type_int}, vmVirtual);
    v->body = new BlockNode();
    v->body->statements.push_back(new ReturnNode(new IntNode(1)));
    FunctionDef* o = b.Method(c, "Over", type_nil, {}, vmOverride, false);
    FunctionDef* s = b.Method(c, "Make", type_nil, {}, vmNone, true);
    // Only the address matters: it stands in for a native function. It changes from run to run, so
    // the expected text is computed from it below.
    static int entry;
    s->nativeEntry = &entry;
    FunctionDef* a = b.Method(c, "Draw", type_nil, {}, vmAbstract);
    // The declaration pass must come first, since the printed result type depends on the function
    // type it builds.
    for (FunctionDef* f : {v, o, s, a})
        f->PhaseOne(&b.stack);

    // The body block prints its own braces inside the function's.
    EXPECT_EQ(v->ToCode(2), "  virtual int Run(PrintC this, int p0)\n  {\n    return 1;\n  }\n");
    EXPECT_EQ(o->ToCode(0), "override void Over(PrintC this) {}\n");
    EXPECT_EQ(a->ToCode(0), "abstract void Draw(PrintC this) {}\n");
    char hex[32];
    // The pointer goes through uintptr_t to unsigned long long, the type that %llx requires on
    // every platform.
    std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&entry)));
    EXPECT_EQ(s->ToCode(0), std::string("static void Make() = 0x") + hex + ";\n");

    // The clone prints "void" until its declaration pass builds its type again.
    auto copy = Clone(v);
    // 18 characters reach just past the opening bracket; with "int" in place of "void" the same
    // stretch is 17, hence the second length below.
    EXPECT_EQ(copy->ToCode(0).substr(0, 18), "virtual void Run(P");
    copy->PhaseOne(&b.stack);
    EXPECT_EQ(copy->ToCode(0).substr(0, 17), "virtual int Run(P");
    EXPECT_EQ(copy->owner, v->owner);
    EXPECT_EQ(copy->range.firstToken, v->range.firstToken);
}

TEST(ZbPrint, PartialTemplateBinding) {
    Builder b;
    const short t = TypeLookup("T"), u = TypeLookup("U");
    ClassDef* c = b.Class("PartialC");
    // The result and the second parameter use U, the first uses T, so binding only T leaves a
    // function that is still generic in U.
    FunctionDef* f = b.Method(c, "Pair", bpType(u, false), {bpType(t, false), bpType(u, false)});
    f->templateParams = {t, u};
    f->body = new BlockNode();
    struct Case {
        TemplateNames names;
        TemplateTypes types;
        std::vector<short> left;
        const char* params;
    };
    // Names and types are paired by position, so {u, t} with {string, int} gives the same function
    // as {t, u} with {int, string}. Binding T alone leaves U among the template parameters and in
    // the text.
    const Case cases[] = {
        {{t}, {type_int}, {u}, "(PartialC this, int p0, U p1)"},
        {{t, u}, {type_int, type_string}, {}, "(PartialC this, int p0, string p1)"},
        {{u, t}, {type_string, type_int}, {}, "(PartialC this, int p0, string p1)"},
    };
    for (const Case& k : cases) {
        auto copy = Clone(f, k.names, k.types);
        EXPECT_EQ(copy->templateParams, k.left);
        std::string text = copy->ToCode(0);
        // Searches for the parameter list only, since the text around it contains the result type
        // and the body. No declaration pass runs on the clone, so these types come from the
        // cloning itself.
        EXPECT_NE(text.find(k.params), std::string::npos) << text;
    }
}

TEST(ZbPrint, VariablesAndInterfaceMembers) {
    const short x = TypeLookup("x");
    VariableDef typed(x, new bpType(type_int));
    typed.initialiser = new IntNode(3);
    typed.isStatic = true;
    // Neither the static flag nor the indent of 4 shows in the text, while the interface property
    // below does honour its indent.
    EXPECT_EQ(typed.ToCode(4), "int x = 3;\n");
    VariableDef inferred(x);
    EXPECT_EQ(inferred.ToCode(0), "var x;\n");
    auto copy = Clone(&typed);
    EXPECT_TRUE(copy->isStatic);
    EXPECT_EQ(copy->ToCode(0), "int x = 3;\n");
    // A clone starts at -1, the value of a variable that has not been given a place.
    EXPECT_EQ(copy->offset, -1);

    IFieldDef ro(TypeLookup("Size"), type_int, true);
    IFieldDef rw(TypeLookup("Size"), type_int, false);
    EXPECT_EQ(ro.ToCode(2), "  int Size { get; }\n");
    EXPECT_EQ(rw.ToCode(0), "int Size { get; set; }\n");
    EXPECT_EQ(Clone(&ro)->slot, kNoSlot);

    IFunctionDef m(TypeLookup("G"), type_int, type_string);
    // The constructor took only the parameter's type. The text needs a name too, so the parameter
    // is added as a node.
    m.params.push_back(new bpParam(TypeLookup("s"), type_string));
    VariablesStack stack;
    m.PhaseOne(&stack);  // the return type joins the own type
    EXPECT_EQ(m.ToCode(2), "  int G(string s);\n");
}

TEST(ZbPrint, TraversalOrder) {
    auto* f = new FunctionDef(TokenRange(1, 2));
    f->params.push_back(new bpParam(TypeLookup("a"), type_int));
    // An initialiser with one argument; the walk below reaches its literal between the parameter
    // and the body.
    f->initialisers.push_back(Initialiser{pnThis, {new IntNode(5)}});
    f->body = new BlockNode();
    f->body->statements.push_back(new ReturnNode(new IntNode(7)));
    std::unique_ptr<FunctionDef> owned(f);
    std::vector<int> kinds;
    std::vector<INode*> parents;
    f->Traverse(nullptr, [&](INode* n, INode* p) {
        kinds.push_back(n->kind);
        parents.push_back(p);
    });
    EXPECT_EQ(kinds, (std::vector<int>{nkFunctionDef, nkParam, nkIntNode, nkBlockNode, nkReturnNode, nkIntNode}));
    // The parameter and the body block both name the function as their parent, although other
    // nodes are visited between them.
    EXPECT_EQ(parents[1], f);
    EXPECT_EQ(parents[3], f);

    // A rewritten coroutine is walked as written.
    f->savedBody = new BlockNode();
    f->savedBody->statements.push_back(new BoolNode(true));
    kinds.clear();
    f->Traverse(nullptr, [&](INode* n, INode*) { kinds.push_back(n->kind); });
    EXPECT_EQ(kinds, (std::vector<int>{nkFunctionDef, nkParam, nkIntNode, nkBlockNode, nkBoolNode}));
}

TEST(ZbPrint, OverloadSetCloneIsFresh) {
    OverloadNode set(true);
    set.range = TokenRange(4, 9);
    auto* f = new FunctionDef(TokenRange(1, 2));
    f->body = new BlockNode();
    // Pushed directly instead of through Add, and with a chosen function, so that the clone has
    // state it could wrongly carry over.
    set.overloads.push_back(f);
    set.chosen = f;
    auto copy = Clone(&set);
    // The clone has no source position and no choice, so it must be analysed for its own call. Its
    // functions are cloned as well.
    EXPECT_EQ(copy->range.firstToken, -1);
    EXPECT_EQ(copy->chosen, nullptr);
    ASSERT_EQ(copy->overloads.size(), 1u);
    EXPECT_NE(copy->overloads[0], f);
    EXPECT_EQ(copy->ToCode(0), "");
}

TEST(ZbPrint, VariableAnalysisResolvesAndAnalysesItsInitialiser) {
    Builder b;
    VariableDef v(TypeLookup("v"), new bpType(Named("NoSuchVarType")), kSource);
    auto* init = new TypedNode(type_int);
    init->analysis = false;  // a failing initialiser does not fail the definition
    v.initialiser = init;
    // Two things go wrong, an unknown type and a failing initialiser, and the result is still
    // true. Callers learn of the type problem from the message only.
    EXPECT_TRUE(v.SemanticAnalysis(&b.stack));
    EXPECT_EQ(b.Messages(), "can't resolve NoSuchVarType");
}

TEST(ZbConditional, TernaryChecksAndText) {
    struct Case {
        bpType cond, thenT, elseT;
        const char* messages;
    };
    const Case cases[] = {
        {type_bool, type_int, type_int, ""},
        {type_bool, type_int, type_string, "unexpected type string, expected int"},
        {type_int, type_string, type_string, "unexpected type int, expected bool"},
    };
    for (const Case& c : cases) {
        Builder b;
        // The three parts carry separate tokens, 1, 3 and 5 to 6, so the position of a message
        // tells which part was blamed.
        auto* cond = new TypedNode(c.cond, TokenRange(1, 1));
        auto* elseV = new TypedNode(c.elseT, TokenRange(5, 6));
        TernaryNode t(cond, new TypedNode(c.thenT, TokenRange(3, 3)), elseV);
        // A mismatch is reported but does not fail the analysis. The type is taken from the first
        // branch: bool ? int : string is an int with a message at token 5.
        EXPECT_TRUE(t.SemanticAnalysis(&b.stack));
        EXPECT_EQ(b.Messages(), c.messages);
        if (!b.stack.messages.empty()) {
            const bool atElse = c.cond.kind == bpBool;
            EXPECT_EQ(b.stack.messages[0].firstToken, atElse ? 5 : 1);
        }
        EXPECT_EQ(t.GetType()->kind, c.thenT.kind);
    }
    Builder b;
    // A missing branch, unlike a wrong type, does fail the analysis.
    TernaryNode missing(new BoolNode(true), new IntNode(1), nullptr);
    EXPECT_FALSE(missing.SemanticAnalysis(&b.stack));
    TernaryNode text(new BoolNode(true), new IntNode(1), new IntNode(2));
    EXPECT_EQ(text.ToCode(0), "true ? 1 : 2");
    auto copy = Clone(&text);
    EXPECT_EQ(copy->ToCode(0), "true ? 1 : 2");
    std::vector<int> kinds;
    text.Traverse(nullptr, [&](INode* n, INode*) { kinds.push_back(n->kind); });
    // The condition is visited last, after both branches. Code that relies on visiting order must
    // not expect the order of the text.
    EXPECT_EQ(kinds, (std::vector<int>{nkTernaryNode, nkIntNode, nkIntNode, nkBoolNode}));
    // Neither branch is assignable.
    EXPECT_FALSE(text.CheckLValue(&b.stack, false));
    EXPECT_EQ(b.Messages(), "node is not a reference");
}

TEST(ZbConditional, NullFallback) {
    Builder b;
    ClassDef* c = b.Class("OptValue");
    // The operator needs this method: analysis looks it up in the class of the left operand and
    // keeps it in equality.
    FunctionDef* eq = b.Method(c, "Eq", type_bool, {Named("OptValue")});
    // The class must be declared before the nodes are analysed, because their types refer to it by
    // name.
    b.Declare(c);
    ASSERT_EQ(b.Messages(), "");

    OptNode fine(new TypedNode(SelfType(c)), new NullNode());
    EXPECT_TRUE(fine.SemanticAnalysis(&b.stack));
    EXPECT_EQ(b.Messages(), "");
    EXPECT_EQ(fine.equality, eq);
    EXPECT_EQ(fine.GetType()->name, c->name);
    EXPECT_EQ(fine.ToCode(0), " ?? null");  // the typed node prints nothing
    // The fallback must have the type of the left operand. A wrong one is reported, and the
    // analysis still succeeds.
    OptNode mismatch(new TypedNode(SelfType(c)), new TypedNode(type_int));
    EXPECT_TRUE(mismatch.SemanticAnalysis(&b.stack));
    EXPECT_EQ(b.Messages(), "unexpected type int, expected OptValue");

    b.stack.messages.clear();
    // An int has no class in which to look for the comparison, so this case fails for good; the
    // separator shows that two messages were left.
    OptNode noClass(new TypedNode(type_int), new IntNode(0));
    EXPECT_FALSE(noClass.SemanticAnalysis(&b.stack));
    EXPECT_EQ(b.Messages(), "unexpected type object, expected int; node has no class");
    OptNode text(new IntNode(1), new IntNode(2));
    EXPECT_EQ(text.ToCode(0), "1 ?? 2");
    OptNode missing(new IntNode(1), nullptr);
    EXPECT_FALSE(missing.SemanticAnalysis(&b.stack));
}

TEST(ZbRange, BoundsTypeAndText) {
    struct Case {
        int form;
        bool start, end;
        const char* text;
    };
    const Case cases[] = {
        {RangeNode::kInclusive, true, true, "1...5"},
        {RangeNode::kExclusive, false, true, "..<5"},
        {RangeNode::kDownward, true, false, "1..>"},
    };
    for (const Case& c : cases) {
        Builder b;
        // A bound left out is a null node, and each form prints and analyses without it.
        RangeNode r(c.form, c.start ? new IntNode(1) : nullptr, c.end ? new IntNode(5) : nullptr);
        EXPECT_TRUE(r.SemanticAnalysis(&b.stack));
        EXPECT_EQ(b.Messages(), "");
        EXPECT_EQ(r.GetType()->kind, bpRange);
        EXPECT_EQ(r.ToCode(0), c.text);
        auto copy = Clone(&r);
        EXPECT_EQ(copy->ToCode(0), c.text);
        EXPECT_EQ(copy->GetType()->kind, bpNil);  // analysis results are not copied
    }
    Builder b;
    // Bounds are analysed under an int hint, end first; a wrong bound is reported and the range still stands.
    std::vector<int> order;
    // Records when it is analysed and under which hint, and returns false to show that a failing
    // bound does not fail the range.
    struct Probe : TypedNode {
        std::vector<int>* order;
        int id;
        Probe(const bpType& t, std::vector<int>* o, int i) : TypedNode(t, TokenRange(i, i)), order(o), id(i) {}
        bool SemanticAnalysis(VariablesStack* s) override {
            // Compares addresses, so the hint has to be the shared type_int object itself and not
            // a copy of it.
            EXPECT_EQ(s->resolveHint, &type_int);
            order->push_back(id);
            return false;
        }
    };
    // The first bound is a string with token 1, the second an int with token 2, so both the
    // message and the order can be traced to a bound.
    RangeNode r(0, new Probe(type_string, &order, 1), new Probe(type_int, &order, 2));
    EXPECT_TRUE(r.SemanticAnalysis(&b.stack));
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(b.Messages(), "unexpected type string, expected int");
    EXPECT_EQ(b.stack.messages[0].firstToken, 1);
    // The int hint is taken off again; left behind, it would affect whatever is analysed next.
    EXPECT_EQ(b.stack.resolveHint, nullptr);
    std::vector<int> kinds;
    r.Traverse(nullptr, [&](INode* n, INode*) { kinds.push_back(n->kind); });
    EXPECT_EQ(kinds.size(), 3u);
    Range value;
    // Bounds 2 and 9 rise, and the step is 1. The form is stored as the plain number 1, which is
    // the value of kExclusive.
    RangeMakeOp(value, 2, 9, RangeNode::kExclusive);
    EXPECT_EQ(value.step, 1);
    EXPECT_EQ(value.form, 1);
    // A fifth field or a wider one would change the layout, and this stops the build when that
    // happens.
    static_assert(sizeof(Range) == 16, "four 32-bit words");
}
