// The analysis context: scopes, parameters, resolve hints, messages and the
// type and call checks; the node base and source ranges.

#include <gtest/gtest.h>

#include "antlr4-runtime.h"
#include "zbBuilder.h"

using namespace zbtest;

namespace {

// Duplicates are judged by node, not by name alone: registering `first` twice for x is fine, while
// `second` is reported and the scope keeps `first`.
TEST(ZbStack, LocalNamesPerScope) {
    VariablesStack s;
    short x = TypeLookup("x");
    // The ranges differ so that the reported token tells which declaration is blamed: 9 is the
    // start of `second`, the later one, not 3 from `first`.
    TypedNode first(type_int, TokenRange(3, 4)), second(type_int, TokenRange(9, 9)), inner(type_int);
    s.ScopeIn(true);
    s.ScopeVar(&first, x);
    s.ScopeVar(&first, x);  // the same declaration again is accepted
    s.ScopeVar(&second, x);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].message, "x already defined");
    EXPECT_EQ(s.messages[0].firstToken, 9);
    INode* kept = nullptr;
    ASSERT_TRUE(s.variableScopes.back()->get(x, &kept));
    EXPECT_EQ(kept, &first);
    s.ScopeIn(false);
    s.ScopeVar(&inner, x);  // hides the outer one
    EXPECT_EQ(s.messages.size(), 1u);
    // One flag per open scope, outermost first, holding the value given to ScopeIn. The second
    // ScopeVar of x found no clash because names are compared within the innermost scope only.
    EXPECT_EQ(s.boundaryFlags, (std::vector<bool>{true, false}));
    s.ScopeOut();
    s.ScopeOut();
    // ScopeIn opens a variable scope and an argument scope together, so two ScopeOut calls must
    // leave both stacks empty.
    EXPECT_TRUE(s.variableScopes.empty());
    EXPECT_TRUE(s.argumentScopes.empty());
    s.ScopeOut();  // nothing open: nothing happens
}

// Parameters follow the same first-wins rule as locals: p2 reuses the name a, its error points at
// token 5, and the entry still has index 0 from p1.
TEST(ZbStack, Parameters) {
    VariablesStack s;
    short a = TypeLookup("a");
    bpType t = type_int;
    bpParam p1(a, t, TokenRange(1, 1)), p2(a, t, TokenRange(5, 6));
    s.ScopeIn(true);
    p1.Register(&s, 0);
    p2.Register(&s, 1);
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].message, "a already defined");
    EXPECT_EQ(s.messages[0].firstToken, 5);
    ArgEntry e;
    ASSERT_TRUE(s.argumentScopes.back()->get(a, &e));
    EXPECT_EQ(e.index, 0);
    // The addresses are compared, not the types: the entry points into p1 itself, so a parameter
    // has to outlive the scope it is registered in.
    EXPECT_EQ(e.type, &p1.type);
    // A loop variable of a taken name is ignored silently.
    TypedNode loop(type_int);
    s.ArgVar(&t, &loop, a);
    EXPECT_EQ(s.messages.size(), 1u);
    short item = TypeLookup("item");
    s.ArgVar(&t, &loop, item);
    ASSERT_TRUE(s.argumentScopes.back()->get(item, &e));
    EXPECT_EQ(e.foreachNode, &loop);
    // The loop variable's name can be taken out while its scope stays open; after that a lookup of
    // it fails as if it had never been added.
    s.RemoveArg(item);
    EXPECT_FALSE(s.argumentScopes.back()->get(item, &e));
    s.ScopeOut();
}

// Hints nest, last in first out. They are kept as pointers to the caller's types, so each type
// must live until its hint is popped. Popping with no hint left keeps the current hint null.
TEST(ZbStack, ResolveHints) {
    VariablesStack s;
    bpType a = type_int, b = type_string;
    s.AddResolveHint(&a);
    s.AddResolveHint(&b);
    EXPECT_EQ(s.resolveHint, &b);
    s.PopResolveHint();
    EXPECT_EQ(s.resolveHint, &a);
    s.PopResolveHint();
    EXPECT_EQ(s.resolveHint, nullptr);
    s.PopResolveHint();
    EXPECT_EQ(s.resolveHint, nullptr);
}

TEST(ZbStack, MessagesCarryRanges) {
    VariablesStack s;
    TypedNode n(type_int, TokenRange(4, 7));
    // Built without a range, so its messages carry -1, -1. That differs from a null node, whose
    // messages carry 0, 0.
    NullNode generated;
    s.LogError(&n, "e1");
    s.LogWarning(&n, "w1");
    s.LogError(nullptr, "e2");
    s.LogError(&generated, "e3");
    ASSERT_EQ(s.messages.size(), 4u);
    EXPECT_EQ(s.messages[0].isError, 1);
    EXPECT_EQ(s.messages[0].lastToken, 7);
    EXPECT_EQ(s.messages[1].isError, 0);
    EXPECT_EQ(s.messages[2].firstToken, 0);
    EXPECT_EQ(s.messages[2].lastToken, 0);
    EXPECT_EQ(s.messages[3].firstToken, -1);
    EXPECT_EQ(s.messages[3].lastToken, -1);
    EXPECT_TRUE(s.HasErrors());
}

TEST(ZbStack, CheckType) {
    Builder b;
    ClassDef* base = b.Class("CtBase");
    ClassDef* derived = b.Class("CtDerived", {Named("CtBase")});
    ClassDef* other = b.Class("CtOther");
    b.Declare(derived);
    b.Declare(other);
    auto ref = [](ClassDef* c) { return SelfType(c); };
    bpType object(pnObject, false), pobject(pnPObject, false), null(pnNull, false);
    // The rows below copy their types, so `arr` must be resolved and `arrayTarget` given its class
    // before the table is built.
    bpType arr = Array(type_int);
    arr.ResolveNames(&b.stack, nullptr);
    bpType arrayTarget = Named("ArrayTarget");
    arrayTarget.classDef = &arrayClass();
    // Conversion is one-way: int accepts char but char refuses int, and CtBase accepts CtDerived
    // but not the reverse. A ref type needs a ref, so even a plain int fails against ref int.
    // Function types are compared part by part: Func<int,int> accepts Func<int,char> because int
    // accepts char, and a string there is reported by the inner types, while a different number of
    // parts is reported with both whole types.
    struct Row {
        bpType expected, actual;
        bool ok;
        const char* message;
    } rows[] = {
        {type_int, type_char, true, ""},
        {type_char, type_int, false, "unexpected type int, expected char"},
        {type_int.Ref(), type_char, false, "unexpected type char, expected ref int"},
        {type_int.Ref(), type_int, false, "unexpected type int, expected ref int"},
        {type_float, type_float, true, ""},
        {object, Array(type_int), true, ""},
        {pobject, bpType(bpFunc, type_nil), true, ""},
        {object, type_ptr, true, ""},
        {ref(base), null, true, ""},
        {Array(type_int), null, true, ""},
        {bpType(bpFunc, type_nil), null, true, ""},
        {type_ptr, null, true, ""},
        {type_int, null, false, "unexpected type object, expected int"},
        {arrayTarget, arr, true, ""},
        {ref(base), Array(type_int), false, "unexpected type int[], expected CtBase"},
        {type_ptr, bpType(bpFuncPtr, type_nil), true, ""},
        {ref(base), ref(derived), true, ""},
        {ref(derived), ref(base), false, "can't convert object CtBase to expected CtDerived"},
        {ref(base), ref(other), false, "can't convert object CtOther to expected CtBase"},
        {Array(type_int), Array(type_float), false, "unexpected array type float[], expected int[]"},
        {Array(type_int), Array(type_int), true, ""},
        {bpType(bpFunc, type_int, type_int), bpType(bpFunc, type_int, type_char), true, ""},
        {bpType(bpFunc, type_int, type_int), bpType(bpFunc, type_int, type_string), false,
         "unexpected type string, expected int"},
        {bpType(bpFunc, type_int, type_int), bpType(bpFunc, type_int), false,
         "unexpected type Func<int>, expected Func<int,int>"},
        {bpType(bpFuncPtr, type_int), bpType(bpFuncPtr, type_int), true, ""},
        {bpType(bpRange), bpType(bpRange), true, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.expected.GetName(false) + " <- " + r.actual.GetName(false));
        // All rows share one stack, so messages left by the row before would break both the quiet
        // check and the text comparison.
        b.stack.messages.clear();
        TypedNode where(r.actual);
        EXPECT_EQ(b.stack.CheckType(&r.expected, &r.actual, &where, true), r.ok);
        EXPECT_TRUE(b.stack.messages.empty());  // quiet
        EXPECT_EQ(b.stack.CheckType(&r.expected, &r.actual, &where, false), r.ok);
        EXPECT_EQ(b.Messages(), r.message);
    }
    // A missing type on either side is a plain failure, even with no node to attach a message to.
    EXPECT_FALSE(b.stack.CheckType(nullptr, &type_int, nullptr, false));
    EXPECT_FALSE(b.stack.CheckType(&type_int, nullptr, nullptr, false));
}

TEST(ZbStack, CheckTypeOfTemplateArguments) {
    Builder b;
    ClassDef* list = b.Class("CtList");
    list->templateParams = {TypeLookup("T")};
    bpType ints = Named("CtList"), floats = Named("CtList");
    // The arguments must be set before ResolveNames, as the two types differ in nothing else.
    ints.templateArgs = {type_int};
    floats.templateArgs = {type_float};
    ASSERT_TRUE(ints.ResolveNames(&b.stack, nullptr));
    ASSERT_TRUE(floats.ResolveNames(&b.stack, nullptr));
    // Same generic name: the arguments decide, each mismatch reported.
    EXPECT_FALSE(b.stack.CheckType(&ints, &floats, nullptr, false));
    // The inner mismatch comes first, then the one for the whole type; Messages joins them with a
    // semicolon.
    EXPECT_EQ(b.Messages(),
              "unexpected type float, expected int; can't convert object CtList<float> to expected CtList<int>");
    b.stack.messages.clear();
    bpType object(pnObject, false);
    ASSERT_TRUE(object.ResolveNames(&b.stack, nullptr));
    // A template argument on the expected object type does not get in the way of accepting
    // CtList<int>.
    object.templateArgs = {type_int};
    EXPECT_TRUE(b.stack.CheckType(&object, &ints, nullptr, false));
}

TEST(ZbStack, CheckFunc) {
    VariablesStack s;
    IntNode one(1, TokenRange(11, 11));
    TypedNode str(type_string, TokenRange(12, 12));
    // The last type is the result and those before it are parameters: f2 takes two ints, f1 takes
    // one, and f0 takes none.
    bpType f2(bpFunc, type_int, type_int, type_nil);
    bpType f1(bpFuncPtr, type_int, type_nil);
    bpType f0(bpMemFuncPtr, type_nil);
    // A wrong argument is located at that argument, token 12 for `str`. A wrong count or a
    // non-function type belongs to the call node, which is null here, hence token 0.
    struct Row {
        const bpType* fn;
        std::vector<INode*> args;
        bool ok;
        const char* message;
        int firstToken;
    } rows[] = {
        {&f2, {&one}, false, "parameter count mismatch, expected 2, got 1", 0}, {&f2, {&one, &one}, true, "", 0},
        {&f1, {&str}, false, "unexpected type string, expected int", 12},       {&f0, {}, true, "", 0},
        {&type_int, {}, false, "tried call on non-function type", 0},
    };
    for (const Row& r : rows) {
        s.messages.clear();
        EXPECT_EQ(s.CheckFunc(r.fn, r.args, nullptr, true), r.ok);
        EXPECT_TRUE(s.messages.empty());
        EXPECT_EQ(s.CheckFunc(r.fn, r.args, nullptr, false), r.ok);
        // An empty text marks a row that must pass without any message.
        if (*r.message) {
            ASSERT_EQ(s.messages.size(), 1u);
            EXPECT_EQ(s.messages[0].message, r.message);
            EXPECT_EQ(s.messages[0].firstToken, r.firstToken);
        } else {
            EXPECT_TRUE(s.messages.empty());
        }
    }
}

// ---------------------------------------------------------------------------
// Node base

class PlainNode : public INode {
public:
    // Overrides nothing, so calls on it show the behaviour of INode itself.
    PlainNode() : INode(nkBreakNode) {}
};

TEST(ZbNodeBase, Defaults) {
    VariablesStack s;
    PlainNode n;
    EXPECT_EQ(n.range.firstToken, -1);
    EXPECT_EQ(n.range.lastToken, -1);
    EXPECT_FALSE(n.executable);
    EXPECT_TRUE(n.SemanticAnalysis(&s));
    EXPECT_FALSE(n.HasReturn());
    EXPECT_EQ(n.GetType(), &type_nil);
    EXPECT_EQ(n.GetAttachedNode(), nullptr);
    EXPECT_EQ(n.CloneTemplate({}, {}), nullptr);
    EXPECT_EQ(n.ToCode(4), "");
    // The second argument asks for quiet: the answer is false with no message, whereas the literal
    // below is checked with false and does report.
    EXPECT_FALSE(n.CheckLValue(&s, true));
    EXPECT_TRUE(s.messages.empty());
    IntNode literal(5, TokenRange(2, 2));
    EXPECT_FALSE(literal.CheckLValue(&s, false));
    ASSERT_EQ(s.messages.size(), 1u);
    EXPECT_EQ(s.messages[0].message, "node is not a reference");
    EXPECT_EQ(s.messages[0].firstToken, 2);
    int visits = 0;
    // The visitor receives the parent passed to Traverse unchanged, and a node without children is
    // visited exactly once.
    n.Traverse(&literal, [&](INode* node, INode* parent) {
        EXPECT_EQ(node, &n);
        EXPECT_EQ(parent, &literal);
        ++visits;
    });
    EXPECT_EQ(visits, 1);
}

TEST(ZbNodeBase, TraverseWalksChildrenDepthFirst) {
    auto* block = new BlockNode();
    block->statements.push_back(new AssignNode(new VarNode(TypeLookup("x")), new IntNode(1)));
    block->statements.push_back(new ReturnNode(new NullNode()));
    std::vector<int> kinds;
    block->Traverse(nullptr, [&](INode* node, INode*) { kinds.push_back(node->kind); });
    // A parent comes before its children, and children come in source order: the whole assignment
    // is walked before the return statement starts.
    EXPECT_EQ(kinds, (std::vector<int>{nkBlockNode, nkAssignNode, nkVarNode, nkIntNode, nkReturnNode, nkNullNode}));
    EXPECT_EQ(block->ToCode(0), "x = 1;\nreturn null;\n");
    // The caller owns the clone. With empty template lists nothing is substituted, so it must
    // print the same code as the block.
    std::unique_ptr<INode> clone(block->CloneTemplate({}, {}));
    EXPECT_EQ(clone->ToCode(0), block->ToCode(0));
    delete block;
}

TEST(ZbTokenRange, FromParserContexts) {
    // The constructor argument is the token type; ranges use the index set below, so the first row
    // with a context expects 4 and not 1.
    antlr4::CommonToken start(1), stop(2), single(3);
    start.setTokenIndex(4);
    stop.setTokenIndex(9);
    single.setTokenIndex(12);
    antlr4::ParserRuleContext full;
    full.start = &start;
    full.stop = &stop;
    antlr4::ParserRuleContext incomplete;
    incomplete.start = &start;
    antlr4::tree::TerminalNodeImpl terminal(&single);
    // A context without a stop token keeps its start and gets -1 as its end. A terminal is one
    // token, so both ends are 12. The cast gives the null context its pointer type, and the result
    // equals a default range.
    struct Row {
        TokenRange r;
        int first, last;
    } rows[] = {
        {TokenRange(), -1, -1},
        {TokenRange(&full), 4, 9},
        {TokenRange(&incomplete), 4, -1},
        {TokenRange(&terminal), 12, 12},
        {TokenRange(static_cast<antlr4::ParserRuleContext*>(nullptr)), -1, -1},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(row.r.firstToken, row.first);
        EXPECT_EQ(row.r.lastToken, row.last);
    }
}

}  // namespace
