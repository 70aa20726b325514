// The tree creator: source snippets become the expected definitions and nodes.

#include <gtest/gtest.h>

#include <cstring>

#include "zbSource.h"
#include "zorbel/zbTreeCreator.h"

using namespace zbtest;

namespace {

// Checks a node's kind and downcasts it. The cast is a static_cast, so nothing but the kind
// constant backs it: the constant passed must belong to T, or a matching kind would still yield a
// pointer of the wrong type.
template <class T>
T* As(INode* n, int kind) {
    EXPECT_NE(n, nullptr);
    // EXPECT_NE records the failure and carries on, so the null case must leave here, before kind
    // is read.
    if (!n)
        return nullptr;
    EXPECT_EQ(n->kind, kind);
    return n->kind == kind ? static_cast<T*>(n) : nullptr;
}

// Returning a std::string makes EXPECT_EQ compare characters, and lets StringLiterals build "$" +
// TreeName(...).
std::string TreeName(short id) { return TypeName(id); }

}  // namespace

// Statements and expressions printed back: operators are calls, nothing is folded.
TEST(ZbTree, StatementsAndExpressionsPrintBack) {
    // Each row pairs a snippet with its printed form. The method names are easy to misread: <
    // prints as Le and <= as Leq, > as Ge and >= as Geq. A bare name or access followed by a
    // parenthesized statement is joined into one call, so "foo; (x);" prints foo(x), while "x = 1;
    // (y);" stays two statements because an assignment comes first.
    struct Row {
        const char* source;
        const char* code;
    } rows[] = {
        {"x = 1 + 2 * 3;", "x = 1.Add(2.Mul(3));\n"},
        {"x = a - b / c % d;", "x = a.Sub(b.Div(c).Mod(d));\n"},
        {"x = a >> 2; y = a << 2;", "x = a.Shr(2);\ny = a.Shl(2);\n"},
        {"if a = b { }", "if (a.Eq(b))\n{\n}\n"},
        {"x = a < b; y = a >= b; z = a != b; w = a > b; v = a <= b;",
         "x = a.Le(b);\ny = a.Geq(b);\nz = a.Neq(b);\nw = a.Ge(b);\nv = a.Leq(b);\n"},
        {"x = a && b || c;", "x = a.And(b).Or(c);\n"},
        {"x = a & b ^ c | d;", "x = a.Band(b).Xor(c).Bor(d);\n"},
        {"x += y; x -= y; x *= y; x /= y; x %= y;",
         "x.AddAssign(y);\nx.SubAssign(y);\nx.MulAssign(y);\nx.DivAssign(y);\nx.ModAssign(y);\n"},
        {"x <<= y; x >>= y; x &= y; x ^= y; x |= y;",
         "x.ShlAssign(y);\nx.ShrAssign(y);\nx.BandAssign(y);\nx.XorAssign(y);\nx.BorAssign(y);\n"},
        {"i++; c.n--;", "i.Inc();\nc.n.Dec();\n"},
        {"return -x;", "return x.Neg();\n"},
        {"x = ~a; y = !b; z = #c;", "x = a.Bnot();\ny = b.Not();\nz = c.Len;\n"},
        {"var a = 1, b = 2;", "var a = 1;\nvar b = 2;\n"},
        {"Foo f(1, 2);", "Foo f = new Foo(1, 2);\n"},
        {"Foo a = x, b;", "Foo a = x;\nFoo b;\n"},
        {"for (int i = 0; i < n; i++) { }", "for (int i = 0; i.Le(n); i.Inc())\n{\n\n}\n"},
        {"for x in list { f(x); }", "for x in list\n{\n  f(x);\n\n}\n"},
        {"while c { x(); }", "while (c)\n{\n  x();\n}\n"},
        {"foo; (x);", "foo(x);\n"},
        {"a.b; (x).c;", "a.b(x).c;\n"},
        {"x = 1; (y);", "x = 1;\ny;\n"},
        {"x = a ?? b; y = c ? d : e;", "x = a ?? b;\ny = c ? d : e;\n"},
        {"d = default(int); e = default(Foo);", "d = default(int);\ne = default(Foo);\n"},
        {"m = [a: x, b: y];", "m = [a : x, b : y];\n"},
        {"n = new Foo { a = 1, b = x };", "n = new Foo(){ a = 1, b = x};\n"},
        {"k = x is Foo f;", "k = (x is Foo f);\n"},
        {"c = 'x';", "c = 'x';\n"},
    };
    for (const Row& row : rows) {
        Body b(row.source);
        // Checked apart from the printed code, so that a snippet the grammar refuses shows up as a
        // syntax problem and not merely as a text mismatch.
        EXPECT_TRUE(b.src.parseStack.messages.empty()) << row.source;
        EXPECT_EQ(b.Code(), row.code) << row.source;
    }
}

TEST(ZbTree, OperatorCallShapeAndRanges) {
    // The statement becomes the call x.AddAssign(y): a FunctionCallNode whose callee is an
    // IndexNode on x, with y as the single argument.
    Body b("x += y;");
    auto* call = As<FunctionCallNode>(b.Stat(), nkFunctionCallNode);
    ASSERT_NE(call, nullptr);
    auto* access = As<IndexNode>(call->callee, nkIndexNode);
    ASSERT_NE(access, nullptr);
    EXPECT_TRUE(access->memberAccess);
    EXPECT_EQ(access->index->range.firstToken, -1);  // the method name is made up
    // The access covers x, the call the whole statement.
    EXPECT_EQ(access->range.firstToken, access->range.lastToken);
    // The call starts on the same token as the access but runs on to y, so a message about the
    // call marks the whole operation and one about the access marks x alone.
    EXPECT_EQ(call->range.firstToken, access->range.firstToken);
    EXPECT_GT(call->range.lastToken, access->range.lastToken);
    ASSERT_EQ(call->args.size(), 1u);
    EXPECT_EQ(call->args[0]->kind, nkVarNode);
}

TEST(ZbTree, MemberAccessChainNestsToTheLeft) {
    // The last access in the text is the outermost node, so the walk goes from right to left: ?.e,
    // then [d], then the call (c), then .b, and finally the variable a.
    Body b("z = a.b(c)[d]?.e;");
    auto* assign = As<AssignNode>(b.Stat(), nkAssignNode);
    ASSERT_NE(assign, nullptr);
    auto* opt = As<IndexNode>(assign->value, nkIndexNode);
    ASSERT_NE(opt, nullptr);
    EXPECT_TRUE(opt->optionalChaining);
    // A member name sits in index as a StringVarNode holding a name id.
    EXPECT_EQ(TreeName(static_cast<StringVarNode*>(opt->index)->name), "e");
    auto* index = As<IndexNode>(opt->base, nkIndexNode);
    ASSERT_NE(index, nullptr);
    // Subscripts and member accesses share IndexNode; memberAccess tells them apart, here false
    // for [d] and true further in for .b.
    EXPECT_FALSE(index->memberAccess);
    auto* call = As<FunctionCallNode>(index->base, nkFunctionCallNode);
    ASSERT_NE(call, nullptr);
    auto* member = As<IndexNode>(call->callee, nkIndexNode);
    ASSERT_NE(member, nullptr);
    EXPECT_TRUE(member->memberAccess);
    EXPECT_EQ(member->base->kind, nkVarNode);
}

TEST(ZbTree, TypeArgumentsRefAndDefault) {
    Body b("x = obj.Get<int, Foo>(); y = ref a.b; z = ref f(); w = default; v = default(a.b);");
    // The type arguments hang on the callee, the IndexNode for obj.Get, and not on the call node.
    // A builtin such as int is told by its kind alone, while Foo gets the kind bpObject plus a
    // name id.
    auto* get = static_cast<FunctionCallNode*>(static_cast<AssignNode*>(b.Stat(0))->value);
    auto* callee = static_cast<IndexNode*>(get->callee);
    ASSERT_EQ(callee->templateArgs.size(), 2u);
    EXPECT_EQ(callee->templateArgs[0].kind, bpInt);
    EXPECT_EQ(callee->templateArgs[1].kind, bpObject);
    EXPECT_EQ(TreeName(callee->templateArgs[1].name), "Foo");
    auto* refAccess = As<IndexNode>(static_cast<AssignNode*>(b.Stat(1))->value, nkIndexNode);
    // For a member access, ref is a flag on the IndexNode. In front of a call it adds no wrapper
    // either, so ref f() is still a plain FunctionCallNode.
    EXPECT_TRUE(refAccess->declaredRef);
    EXPECT_EQ(static_cast<AssignNode*>(b.Stat(2))->value->kind, nkFunctionCallNode);
    auto* bare = As<VarNode>(static_cast<AssignNode*>(b.Stat(3))->value, nkVarNode);
    // A bare default is a variable with the reserved name pnDefault, while default(a.b) is parsed
    // as a function call.
    EXPECT_EQ(bare->name, pnDefault);
    EXPECT_EQ(static_cast<AssignNode*>(b.Stat(4))->value->kind, nkFunctionCallNode);
}

TEST(ZbTree, RangesAndTypeTests) {
    Body b("a = ...n; c = n..>; d = x..<y; e = x as Foo;");
    // The kind column is the expected RangeNode form, not a node kind: 0 for ...n, 2 for n..> and
    // 1 for x..<y. The two flags say which bounds the text gives; a bound that is left out must be
    // a null pointer.
    struct Want {
        int kind;
        bool from, to;
    } want[] = {{0, false, true}, {2, true, false}, {1, true, true}};
    for (int i = 0; i < 3; ++i) {
        auto* r = As<RangeNode>(static_cast<AssignNode*>(b.Stat(i))->value, nkRangeNode);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->form, want[i].kind) << i;
        EXPECT_EQ(r->start != nullptr, want[i].from) << i;
        EXPECT_EQ(r->end != nullptr, want[i].to) << i;
    }
    auto* as = As<AsNode>(static_cast<AssignNode*>(b.Stat(3))->value, nkAsNode);
    // A name id of 0 means that the conversion binds no variable.
    EXPECT_EQ(as->name, 0);
    EXPECT_EQ(TreeName(as->declaredType->name), "Foo");
}

TEST(ZbTree, IfChainLoopsAndJumps) {
    Body b("if a {} else if b {} else if c {} else {} do { x(); } while c; while c { x(); } "
           "yield return r; yield break; return; for (;;) {}");
    // There is no flat list of conditions: each else if is another BranchNode in the elseBranch of
    // the one before. The final else holds a BlockNode, which ends the chain.
    auto* root = As<BranchNode>(b.Stat(0), nkBranchNode);
    auto* second = As<BranchNode>(root->elseBranch, nkBranchNode);
    auto* third = As<BranchNode>(second->elseBranch, nkBranchNode);
    EXPECT_EQ(third->elseBranch->kind, nkBlockNode);
    // Both loop forms give a WhileNode, and testAfterBody is what separates do-while from while.
    EXPECT_TRUE(As<WhileNode>(b.Stat(1), nkWhileNode)->testAfterBody);
    EXPECT_FALSE(As<WhileNode>(b.Stat(2), nkWhileNode)->testAfterBody);
    // yield return and yield break reuse the ordinary return and break nodes with isYield set, so
    // code that handles those kinds has to look at the flag.
    EXPECT_TRUE(As<ReturnNode>(b.Stat(3), nkReturnNode)->isYield);
    EXPECT_TRUE(As<BreakNode>(b.Stat(4), nkBreakNode)->isYield);
    auto* plain = As<ReturnNode>(b.Stat(5), nkReturnNode);
    EXPECT_FALSE(plain->isYield);
    EXPECT_EQ(plain->value, nullptr);
    auto* loop = As<ForNode>(b.Stat(6), nkForNode);
    // Omitted parts of a for loop show up in two ways: the initial list is empty, while condition
    // and step are null. The body is still present as a block without statements.
    EXPECT_TRUE(loop->initial.empty());
    EXPECT_EQ(loop->condition, nullptr);
    EXPECT_EQ(loop->step, nullptr);
    ASSERT_NE(loop->body, nullptr);
    EXPECT_TRUE(loop->body->statements.empty());
}

TEST(ZbTree, LocalDeclarations) {
    Body b("weak Foo f; unowned var g = h; static int n = 0; Foo k(a);");
    auto* f = As<VarDefNode>(b.Stat(0), nkVarDefNode);
    // referenceMode is 2 for weak, 1 for unowned and 0 for a plain declaration; static does not
    // change it.
    EXPECT_EQ(f->referenceMode, 2);
    EXPECT_EQ(f->initializer, nullptr);
    auto* g = As<VarDefNode>(b.Stat(1), nkVarDefNode);
    EXPECT_EQ(g->referenceMode, 1);
    // A declaration with var carries no type node, so code that reads declaredType must expect
    // null.
    EXPECT_EQ(g->declaredType, nullptr);
    EXPECT_EQ(As<VarDefNode>(b.Stat(2), nkVarDefNode)->referenceMode, 0);
    auto* k = As<VarDefNode>(b.Stat(3), nkVarDefNode);
    // "Foo k(a)" is stored as a variable whose initializer is a NewNode, the same shape that
    // prints as "Foo f = new Foo(1, 2)" above.
    auto* made = As<NewNode>(k->initializer, nkNewNode);
    ASSERT_EQ(made->args.size(), 1u);
    // The construction's range is the argument list only.
    EXPECT_EQ(made->range.firstToken, made->args[0]->range.firstToken);
    EXPECT_EQ(made->range.lastToken, made->args[0]->range.lastToken);
}

TEST(ZbTree, SwitchTree) {
    Body b("switch x { case 1, 2, 3: y(); z(); case Mode.Fast: q(); case 'x': var t = 1, u = 2; "
           "case \"a$$b\", \"a${q}b\": foo; (x); default: w(); } switch y { }");
    auto* s = As<SwitchNode>(b.Stat(0), nkSwitchNode);
    // cases and bodies run in parallel: cases[i] lists the values that lead to bodies[i], so "case
    // 1, 2, 3" is one entry with three values. The default branch is kept in defaultBody and is
    // not counted among the four.
    ASSERT_EQ(s->cases.size(), 4u);
    ASSERT_EQ(s->cases[0].size(), 3u);
    EXPECT_EQ(s->cases[0][2]->kind, nkIntNode);
    EXPECT_EQ(s->bodies[0]->statements.size(), 2u);
    auto* mode = As<IndexNode>(s->cases[1][0], nkIndexNode);
    EXPECT_EQ(mode->base->kind, nkVarNode);
    // The access starts at the token of its base, so its range takes in Mode as well as Fast.
    EXPECT_EQ(mode->range.firstToken, mode->base->range.firstToken);
    EXPECT_EQ(s->bodies[1]->statements.size(), 1u);
    EXPECT_EQ(As<CharNode>(s->cases[2][0], nkCharNode)->value, uint32_t{'x'});
    // "var t = 1, u = 2" counts as two statements, one for each variable.
    EXPECT_EQ(s->bodies[2]->statements.size(), 2u);
    EXPECT_EQ(As<StringNode>(s->cases[3][0], nkStringNode)->text, "a$b");
    // In a case label the interpolation drops out and the literal pieces around it are joined,
    // giving "ab". An ordinary string would keep "a" as its text and put the rest in parts, as
    // StringLiterals shows.
    EXPECT_EQ(As<StringNode>(s->cases[3][1], nkStringNode)->text, "ab");
    // No call joining inside a case.
    EXPECT_EQ(s->bodies[3]->statements.size(), 2u);
    ASSERT_NE(s->defaultBody, nullptr);
    auto* empty = As<SwitchNode>(b.Stat(1), nkSwitchNode);
    EXPECT_TRUE(empty->cases.empty());
    EXPECT_EQ(empty->defaultBody, nullptr);
}

TEST(ZbTree, LambdasAndCaptures) {
    Body b("f = x => x * 2; g = (int x) => x; h = () => 1; k = { y(); }; "
           "c = [weak a, unowned b, c!, d] () => 0;");
    // Fetches the function assigned by statement i, so the indexes below follow the order of f, g,
    // h, k and c in the snippet.
    auto lambda = [&](size_t i) {
        return As<FunctionNode>(static_cast<AssignNode*>(b.Stat(i))->value, nkFunctionNode);
    };
    FunctionNode* f = lambda(0);
    ASSERT_EQ(f->params.size(), 1u);
    // A parameter written without a type gets the kind bpNil, unlike the (int x) of the next
    // lambda.
    EXPECT_EQ(f->params[0]->type.kind, bpNil);
    // An expression body is wrapped in a ReturnNode, while a body in braces stays a BlockNode.
    // Code that walks lambdas has to accept both.
    EXPECT_EQ(f->body->kind, nkReturnNode);
    EXPECT_EQ(lambda(1)->params[0]->type.kind, bpInt);
    EXPECT_TRUE(lambda(2)->params.empty());
    EXPECT_EQ(lambda(3)->body->kind, nkBlockNode);
    EXPECT_TRUE(lambda(3)->params.empty());
    FunctionNode* c = lambda(4);
    ASSERT_EQ(c->captures.size(), 4u);
    // The numbers match referenceMode: 2 for weak, 1 for unowned, 0 otherwise. Both c! and d have
    // mode 0, so prefixed is what distinguishes them.
    int modes[] = {2, 1, 0, 0};
    bool marked[] = {true, true, true, false};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->captures[i]->captureMode, modes[i]) << i;
        EXPECT_EQ(c->captures[i]->prefixed, marked[i]) << i;
    }
}

TEST(ZbTree, CollectionsAndCreation) {
    Body b("a = [:]; b = []; c = [1, 2,]; d = new Foo; e = new(1, 2); "
           "f = new Base(5) { var n = 1; int Get() { return n; } static int S() { return 1; } }; "
           "g = new Base { int H() { return 2; } };");
    auto value = [&](size_t i) { return static_cast<AssignNode*>(b.Stat(i))->value; };
    // The colon alone separates an empty map, [:], from an empty array, []. In the array after
    // that, the trailing comma adds no third element.
    EXPECT_TRUE(As<MapConstructor>(value(0), nkMapConstructor)->keys.empty());
    EXPECT_TRUE(As<ArrayConstructor>(value(1), nkArrayConstructor)->elements.empty());
    EXPECT_EQ(As<ArrayConstructor>(value(2), nkArrayConstructor)->elements.size(), 2u);
    auto* d = As<NewNode>(value(3), nkNewNode);
    EXPECT_EQ(TreeName(d->type.name), "Foo");
    EXPECT_TRUE(d->args.empty());
    auto* e = As<NewNode>(value(4), nkNewNode);
    // new(1, 2) names no type, so its type kind is bpAny.
    EXPECT_EQ(e->type.kind, bpAny);
    EXPECT_EQ(e->args.size(), 2u);
    auto* f = As<NewClassNode>(value(5), nkNewClassNode);
    ClassDef* anon = f->anonymousClass;
    // The 5 in new Base(5) stays with the creating node, whereas the members in braces go into the
    // ClassDef.
    EXPECT_EQ(f->args.size(), 1u);
    EXPECT_EQ(anon->fields.size(), 1u);
    ASSERT_EQ(anon->methods.size(), 2u);
    // A non-static method gets pnThis as its first parameter, typed with the anonymous class
    // itself. The static method gets none, so parameter positions differ between the two.
    EXPECT_EQ(anon->methods[0]->params[0]->name, pnThis);
    EXPECT_EQ(anon->methods[0]->params[0]->type.name, anon->name);
    EXPECT_TRUE(anon->methods[1]->params.empty());
    ASSERT_EQ(anon->supers.size(), 1u);
    EXPECT_EQ(TreeName(anon->supers[0].name), "Base");
    auto* g = As<NewClassNode>(value(6), nkNewClassNode);
    // Two bodies over the same Base are still two classes and must not share a name.
    EXPECT_NE(g->anonymousClass->name, anon->name);
}

// Anonymous classes are numbered in text order: the same text always gets
// the same names, whatever the addresses of this run.
TEST(ZbTree, AnonymousClassNamesFollowTheText) {
    const std::string text = "f = new Base { int H() { return 1; } }; g = new Base { int H() { return 2; } };";
    // The second pass parses the same text in the same process and expects Class0 and Class1
    // again. A counter that ran on from one parse to the next would give Class2 and Class3 here.
    for (int run = 0; run < 2; ++run) {
        Body b(text);
        std::vector<std::string> names;
        for (size_t i = 0; i < 2; ++i)
            names.push_back(TreeName(
                As<NewClassNode>(static_cast<AssignNode*>(b.Stat(i))->value, nkNewClassNode)->anonymousClass->name));
        EXPECT_EQ(names, (std::vector<std::string>{"Class0", "Class1"})) << run;
    }
}

// Literals: number forms, escapes and keywords.
TEST(ZbTree, NumberLiterals) {
    // Without a suffix the value keeps its low 32 bits as a signed number: 4294967295 becomes -1
    // and 2147483648 becomes INT32_MIN. With L or l it has 64 bits, so 0xFFFFFFFFl stays
    // 4294967295 and 9223372036854775808L wraps to INT64_MIN. A leading zero does not mean octal:
    // 0755 is 755.
    struct Row {
        const char* text;
        int kind;
        int64_t value;
    } ints[] = {
        {"0", nkIntNode, 0},
        {"0L", nkInt64Node, 0},
        {"0x7fffffff", nkIntNode, 2147483647},
        {"0xFFFFFFFF", nkIntNode, -1},
        {"0xFFFFFFFFl", nkInt64Node, 4294967295LL},
        {"4294967295", nkIntNode, -1},
        {"2147483648", nkIntNode, INT32_MIN},
        {"9223372036854775808L", nkInt64Node, INT64_MIN},
        {"0755", nkIntNode, 755},
    };
    for (const Row& r : ints) {
        Body b(std::string("x = ") + r.text + ";");
        ASSERT_NE(b.Stat(), nullptr) << r.text;
        INode* v = static_cast<AssignNode*>(b.Stat())->value;
        ASSERT_EQ(v->kind, r.kind) << r.text;
        // Widening the 32-bit value keeps its sign, so one int64_t column serves both node kinds.
        int64_t got = v->kind == nkIntNode ? static_cast<IntNode*>(v)->value : static_cast<Int64Node*>(v)->value;
        EXPECT_EQ(got, r.value) << r.text;
    }
    // A real literal is a float unless it ends in d. The value 2.0 is exact in both types, so
    // comparing with == is sound.
    struct Real {
        const char* text;
        int kind;
        double value;
    } reals[] = {{"2.0", nkFloatNode, 2.0}, {"2.0d", nkDoubleNode, 2.0}};
    for (const Real& r : reals) {
        Body b(std::string("x = ") + r.text + ";");
        ASSERT_NE(b.Stat(), nullptr) << r.text;
        INode* v = static_cast<AssignNode*>(b.Stat())->value;
        ASSERT_EQ(v->kind, r.kind) << r.text;
        double got = v->kind == nkFloatNode ? static_cast<FloatNode*>(v)->value : static_cast<DoubleNode*>(v)->value;
        EXPECT_EQ(got, r.value) << r.text;
    }
    Body k("a = true; b = false; c = null;");
    EXPECT_TRUE(As<BoolNode>(static_cast<AssignNode*>(k.Stat(0))->value, nkBoolNode)->value);
    EXPECT_FALSE(As<BoolNode>(static_cast<AssignNode*>(k.Stat(1))->value, nkBoolNode)->value);
    EXPECT_EQ(static_cast<AssignNode*>(k.Stat(2))->value->kind, nkNullNode);
}

TEST(ZbTree, IntegerTextRules) {
    EXPECT_EQ(dftol("0x1F"), 31);
    EXPECT_EQ(dftol("0XFF"), 255);
    EXPECT_EQ(dftol("0xffffffff"), -1);
    // 4294967296 is 2 to the power 32, whose low 32 bits are all zero.
    EXPECT_EQ(dftol("4294967296"), 0);
    EXPECT_EQ(dftol("10"), 10);
    EXPECT_EQ(dftol(""), 0);
    // A prefix without digits gives 0 and is no error.
    EXPECT_EQ(dftol("0x"), 0);
    EXPECT_EQ(dftol64("0x10"), 16);
}

TEST(ZbTree, EscapeSequences) {
    struct Row {
        const char* seq;
        const char* bytes;
    } rows[] = {
        {"\\n", "\n"},
        {"\\r", "\r"},
        {"\\t", "\t"},
        {"\\a", "\a"},
        {"\\b", "\b"},
        {"\\f", "\f"},
        {"\\v", "\v"},
        {"\\\"", "\""},
        {"\\'", "'"},
        {"\\\\", "\\"},
        {"\\z", "z"},
        {"\\x41", "A"},
        {"\\x4142", "B"},
        {"\\65", "A"},
        {"\\321", "A"},
        {"\\u{E9}", "\xC3\xA9"},
        {"\\u00E9", "\xC3\xA9"},
        {"\\u{1F600}", "\xF0\x9F\x98\x80"},
    };
    for (const Row& r : rows) {
        std::string out;
        parseEscapeSeq(out, r.seq);
        EXPECT_EQ(out, r.bytes) << r.seq;
    }
    std::string v;
    parseVEscapeSeq(v, "\"\"");
    // Both calls share one output. The doubled quote adds a single quote, and text that is not an
    // escape adds nothing and leaves what is there.
    parseVEscapeSeq(v, "ab");
    EXPECT_EQ(v, "\"");
}

TEST(ZbTree, CharacterLiterals) {
    // The value is a code point, not a byte: the two UTF-8 bytes C3 A9 give 233, which is U+00E9.
    // Escapes follow the rules above, with \65 decimal and \z a plain z, 122.
    struct Row {
        const char* literal;
        uint32_t value;
    } rows[] = {{"'\\n'", 10}, {"'\\x41'", 65}, {"'\\z'", 122}, {"'\\65'", 65}, {"'\xC3\xA9'", 233}};
    for (const Row& r : rows) {
        Body b(std::string("c = ") + r.literal + ";");
        auto* assign = static_cast<AssignNode*>(b.Stat());
        ASSERT_NE(assign, nullptr) << r.literal;
        EXPECT_EQ(As<CharNode>(assign->value, nkCharNode)->value, r.value) << r.literal;
    }
}

TEST(ZbTree, StringLiterals) {
    // lead is the text before the first interpolation, and parts holds what follows in order.
    // formats has one entry for each part, literal parts included, so in "${x|.2f} and ${y}" the
    // .2f belongs to index 0 of three. "${a, b}" keeps just the a, "$$" is one dollar sign, and in
    // an @ string a backslash is ordinary text.
    struct Row {
        const char* literal;
        const char* lead;
        std::vector<std::string> parts;  // "$name", "{expr}" or literal text
        std::vector<std::string> formats;
    } rows[] = {
        {"\"abc\"", "abc", {}, {}},
        {"\"\"", "", {}, {}},
        {"\"a$x b\"", "a", {"$x", " b"}, {"", ""}},
        {"\"${x}\"", "", {"{x}"}, {""}},
        {"\"${x|.2f} and ${y}\"", "", {"{x}", " and ", "{y}"}, {".2f", "", ""}},
        {"\"${a, b}\"", "", {"{a}"}, {""}},
        {"\"$$5\"", "$5", {}, {}},
        {"\"a\\tb\"", "a\tb", {}, {}},
        {"@\"say \"\"hi\"\" \\n\"", "say \"hi\" \\n", {}, {}},
    };
    for (const Row& r : rows) {
        Body b(std::string("s = ") + r.literal + ";");
        auto* assign = static_cast<AssignNode*>(b.Stat());
        ASSERT_NE(assign, nullptr) << r.literal;
        auto* s = As<StringNode>(assign->value, nkStringNode);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->text, r.lead) << r.literal;
        // Has to stop the test on a mismatch, because the loop below indexes s->parts by the
        // expected count.
        ASSERT_EQ(s->parts.size(), r.parts.size()) << r.literal;
        EXPECT_EQ(s->formats, r.formats) << r.literal;
        for (size_t i = 0; i < r.parts.size(); ++i) {
            INode* p = s->parts[i];
            std::string got = p->kind == nkStringNode ? static_cast<StringNode*>(p)->text
                              : p->kind == nkVarNode  ? "$" + TreeName(static_cast<VarNode*>(p)->name)
                                                      : "?";
            // An interpolation in braces can be any expression, so it is compared by its printed
            // code. Without this step a variable from ${x} would read "$x" and not match the
            // expected "{x}".
            if (r.parts[i][0] == '{')
                got = "{" + p->ToCode(0) + "}";
            EXPECT_EQ(got, r.parts[i]) << r.literal << " part " << i;
        }
    }
}

TEST(ZbTree, WideStringsAndRegex) {
    // A slash escaped in the pattern stays in it, escape and all.
    Body b("s = L\"a${x}b\"; r = /abc/; q = /a.c/g; e = /a\\/b/; f = /\\//m;");
    ASSERT_EQ(b.src.parseStack.messages.size(), 0u);
    auto* s = As<StringNode>(static_cast<AssignNode*>(b.Stat(0))->value, nkStringNode);
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->wide);
    ASSERT_EQ(s->parts.size(), 2u);
    // The L prefix marks the leading StringNode; the literal piece after the interpolation is a
    // node of its own and stays unmarked.
    EXPECT_FALSE(static_cast<StringNode*>(s->parts[1])->wide);
    struct Want {
        const char* pattern;
        const char* flags;
    } want[] = {{"abc", ""}, {"a.c", "g"}, {"a\\/b", ""}, {"\\/", "m"}};
    for (int i = 0; i < 4; ++i) {
        // Statement 0 is the wide string, so pattern i sits in statement 1 + i.
        auto* n = As<NewNode>(static_cast<AssignNode*>(b.Stat(1 + i))->value, nkNewNode);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->type.name, pnRegex);
        // A regex literal is a construction of pnRegex with the pattern and the flags as two
        // strings. The second argument is there even when the literal has no flags.
        ASSERT_EQ(n->args.size(), 2u);
        EXPECT_EQ(static_cast<StringNode*>(n->args[0])->text, want[i].pattern);
        EXPECT_EQ(static_cast<StringNode*>(n->args[1])->text, want[i].flags);
    }
}
