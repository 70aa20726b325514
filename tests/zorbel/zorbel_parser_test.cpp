// The typed-script parser: operator precedence and associativity, statement
// and declaration forms, postfix chains, lambdas, strings and syntax errors.

#include <gtest/gtest.h>

#include "zorbel_test_util.h"

namespace {

using zbtest::ClassName;
using zbtest::Grouping;

// The value expression of "x = <text>;".
std::string Group(const std::string& exp) {
    // The result is plain text, so no pointer into the tree outlives this local parser.
    TZorbelSyntax syntax;
    // The text is wrapped in an assignment because a bare expression is not a statement:
    // kStatementCases refuses "1;" and "-x;".
    if (!syntax.Parse("x = " + exp + ";", eZorbelEntry::BlockEof)) {
        std::string out = "error:";
        // The messages are joined with blanks, so a row that expects an error pins their number
        // too: a second message would lengthen the string and break the comparison.
        for (const TSyntaxError& e : syntax.Errors())
            out += " " + e.message;
        return out;
    }
    // The entry rule decides the type of the root, so BlockEof makes this cast right. The
    // statement below it may be of several kinds, hence the dynamic_cast there.
    auto* block = static_cast<ZorbelParser::BlockEofContext*>(syntax.Tree())->block();
    auto* stat = dynamic_cast<ZorbelParser::OuterfunctioncallContext*>(block->stat(0));
    // "x++" and "x()" share this context with the assignment but leave value null, as
    // StatementLabels checks.
    if (!stat || !stat->value)
        return "not an assignment";
    return Grouping(stat->value);
}

// The second field holds either the bracketed form that Grouping prints or the whole "error:"
// string that Group builds.
struct GroupCase {
    const char* exp;
    const char* grouping;
};

// Operators come out bracketed and spaced, while an operand chain comes out as its bare text
// without blanks: "(a + b) * c" gives "((a+b) * c)" and "ref a.b" gives "refa.b". To read a row,
// take "a + b * c % d": '*' and '%' share a level and group from the left, and both bind tighter
// than '+', so the result is "(a + ((b * c) % d))".
const GroupCase kGroupCases[] = {
    // The conditional is left-associative; its middle operand is a whole expression.
    {"a ? b : c ? d : e", "((a ? b : c) ? d : e)"},
    {"a ? b ? c : d : e", "(a ? (b ? c : d) : e)"},
    {"a ?? b ?? c", "((a ?? b) ?? c)"},
    {"a...b...c", "((a ... b) ... c)"},
    {"a < b < c", "((a < b) < c)"},
    {"a = b", "(a = b)"},
    {"a >> b", "(a >> b)"},
    {"a > > b", "(a >> b)"},
    {"-a.b", "(- a.b)"},
    {"-1", "(- 1)"},
    {"!a == b", "((! a) == b)"},
    {"...a + b", "((... a) + b)"},
    {"x + y is T", "(x + (y is T))"},
    {"a * b as T", "(a * (b as T))"},
    {"a is T t && b", "((a is T t) && b)"},
    {"a...", "(a ...)"},
    {"a..< + b", "((a ..<) + b)"},
    {"a - -b", "(a - (- b))"},
    {"#a + 1", "((# a) + 1)"},
    {"a + b * c % d", "(a + ((b * c) % d))"},
    {"a - b - c", "((a - b) - c)"},
    {"a << b + c", "(a << (b + c))"},
    {"a == b << c", "(a == (b << c))"},
    {"a & b == c", "(a & (b == c))"},
    {"a ^ b & c", "(a ^ (b & c))"},
    {"a | b ^ c", "(a | (b ^ c))"},
    {"a && b | c", "(a && (b | c))"},
    {"a || b && c", "(a || (b && c))"},
    {"a ?? b || c", "(a ?? (b || c))"},
    {"a ?? b ? c : d", "((a ?? b) ? c : d)"},
    {"a ? b : c ... d", "((a ? b : c) ... d)"},
    {"a ..< b ..> c", "((a ..< b) ..> c)"},
    {"(a + b) * c", "((a+b) * c)"},
    {"f(a)[i].b?.c", "f(a)[i].b?.c"},
    {"ref a.b", "refa.b"},
    {"new T(1) { x = 1 }", "newT(1){x=1}"},
    // No ">>" token, no unary plus, "--" is one token.
    {"+a", "error: extraneous input '+' expecting {REGEX, '~', '-', '!', '#', '[', 'null', 'false', 'true', '...', "
           "'..<', '..>', 'new', 'default', 'ref', '[]', '(', '{', NAME, INT, HEX, FLOAT, HEX_FLOAT, "
           "INTERPOLATED_REGULAR_WSTRING_START, INTERPOLATED_VERBATIM_WSTRING_START, "
           "INTERPOLATED_REGULAR_STRING_START, INTERPOLATED_VERBATIM_STRING_START, ONECHAR_STRING}"},
};

// A failed row does not stop the loop, so one run shows the whole effect of a grammar change on
// the precedence levels.
TEST(ZorbelParser, PrecedenceAndAssociativity) {
    for (const GroupCase& c : kGroupCases) {
        SCOPED_TRACE(c.exp);
        EXPECT_EQ(Group(c.exp), c.grouping);
    }
}

// One text and the verdict expected for it. The struct serves both statements and declarations,
// which differ in the entry rule.
struct FormCase {
    const char* text;
    // The verdict depends on the start rule as much as on the text: the empty text is valid as
    // BlockEof and as CompileUnit but not as Types, which needs at least one type.
    eZorbelEntry entry;
    bool valid;
    const char* firstClass;  // class of the first statement or definition when valid; "" to skip
};

// Many refused rows are near misses of accepted ones, so they mark where a form ends. A case needs
// a statement of its own: "case 'c': case \"s\": h();" fails, while values joined by commas pass.
// After "case 1:", "default(int).f();" must be read as a statement and not as the default label.
// "x = a--b;" fails because "--" is one token, though "a - -b" is fine in kGroupCases.
const FormCase kStatementCases[] = {
    {"return;", eZorbelEntry::BlockEof, true, "ReturnContext"},
    {"return a + 1;", eZorbelEntry::BlockEof, true, "ReturnContext"},
    {"yield return;", eZorbelEntry::BlockEof, true, "ReturnContext"},
    {"yield break;", eZorbelEntry::BlockEof, true, "BreakContext"},
    {"break;", eZorbelEntry::BlockEof, true, "BreakContext"},
    {"continue;", eZorbelEntry::BlockEof, true, "ContinueContext"},
    {"int a = 1, b, c(2);", eZorbelEntry::BlockEof, true, "VardefContext"},
    {"var a = 1, b = \"x\";", eZorbelEntry::BlockEof, true, "VardefContext"},
    {"static outlet weak Foo<Bar[]> x;", eZorbelEntry::BlockEof, true, "VardefContext"},
    {"List<List<int>> x;", eZorbelEntry::BlockEof, true, "VardefContext"},
    {"f(x);", eZorbelEntry::BlockEof, true, "OuterfunctioncallContext"},
    {"a.b = 1;", eZorbelEntry::BlockEof, true, "OuterfunctioncallContext"},
    {"a[i] += 2;", eZorbelEntry::BlockEof, true, "OuterfunctioncallContext"},
    {"x++;", eZorbelEntry::BlockEof, true, "OuterfunctioncallContext"},
    {"(a + b).c();", eZorbelEntry::BlockEof, true, "OuterfunctioncallContext"},
    {"do { x--; } while a < b;", eZorbelEntry::BlockEof, true, "DowhileContext"},
    {"while a { }", eZorbelEntry::BlockEof, true, "WhileContext"},
    {"if a = b { } else if c { } else if d { } else { f(); }", eZorbelEntry::BlockEof, true, "IfContext"},
    {"for x in xs { }", eZorbelEntry::BlockEof, true, "ForeachContext"},
    {"for (int i = 0; i < n; i++) { }", eZorbelEntry::BlockEof, true, "ForContext"},
    {"for (;;) { }", eZorbelEntry::BlockEof, true, "ForContext"},
    {"for (var i = 0; i < n; i += 2) { }", eZorbelEntry::BlockEof, true, "ForContext"},
    {"for (; a; next()) { }", eZorbelEntry::BlockEof, true, "ForContext"},
    {"switch x { case 1, 2: f(); g(); case A.B: g(); case 'c': case \"s\": h(); default: h(); }",
     eZorbelEntry::BlockEof, false, ""},
    {"switch x { case 1, 2: f(); g(); case A.B: g(); case 'c', \"s${a}\", 0x1, 1.5: h(); default: h(); }",
     eZorbelEntry::BlockEof, true, "SwitchContext"},
    {"switch x { case 1: default(int).f(); default: h(); }", eZorbelEntry::BlockEof, true, "SwitchContext"},
    {"/a/.test(s);", eZorbelEntry::BlockEof, true, "OuterfunctioncallContext"},
    {"", eZorbelEntry::BlockEof, true, ""},
    // Not statements.
    {";", eZorbelEntry::BlockEof, false, ""},
    {"{ f(); }", eZorbelEntry::BlockEof, false, ""},
    {"new A();", eZorbelEntry::BlockEof, false, ""},
    {"++x;", eZorbelEntry::BlockEof, false, ""},
    {"-x;", eZorbelEntry::BlockEof, false, ""},
    {"1;", eZorbelEntry::BlockEof, false, ""},
    {"true;", eZorbelEntry::BlockEof, false, ""},
    {"yield x;", eZorbelEntry::BlockEof, false, ""},
    {"if a f();", eZorbelEntry::BlockEof, false, ""},
    {"while a f();", eZorbelEntry::BlockEof, false, ""},
    {"if a { } else f();", eZorbelEntry::BlockEof, false, ""},
    {"for (a = 0; ;) { }", eZorbelEntry::BlockEof, false, ""},
    {"for (;; a++, b++) { }", eZorbelEntry::BlockEof, false, ""},
    {"for (x in xs) { }", eZorbelEntry::BlockEof, false, ""},
    {"switch x { case 1: }", eZorbelEntry::BlockEof, false, ""},
    {"switch x { default: f(); case 1: g(); }", eZorbelEntry::BlockEof, false, ""},
    {"switch x { default: f(); default: g(); }", eZorbelEntry::BlockEof, false, ""},
    {"switch x { case -1: f(); }", eZorbelEntry::BlockEof, false, ""},
    {"switch x { case a: f(); }", eZorbelEntry::BlockEof, false, ""},
    {"switch x { case @\"v\": f(); }", eZorbelEntry::BlockEof, false, ""},
    {"do { } while a", eZorbelEntry::BlockEof, false, ""},
    {"while a { };", eZorbelEntry::BlockEof, false, ""},
    {"x = a--b;", eZorbelEntry::BlockEof, false, ""},
    {"static unowned weak T x;", eZorbelEntry::BlockEof, false, ""},
    {"weak static T x;", eZorbelEntry::BlockEof, false, ""},
    {"int x();", eZorbelEntry::BlockEof, false, ""},
    {"var x;", eZorbelEntry::BlockEof, false, ""},
    {"var int x = 1;", eZorbelEntry::BlockEof, false, ""},
    {"f(a,);", eZorbelEntry::BlockEof, false, ""},
    {"a?.(x);", eZorbelEntry::BlockEof, false, ""},
    {"a?.[i] = 1;", eZorbelEntry::BlockEof, false, ""},
    {"x = [ ];", eZorbelEntry::BlockEof, false, ""},
    {"x = [] y => y;", eZorbelEntry::BlockEof, false, ""},
    {"x = new T { };", eZorbelEntry::BlockEof, false, ""},
    {"x = new T { x = 1, };", eZorbelEntry::BlockEof, false, ""},
    {"x = new T { x = 1, int y; };", eZorbelEntry::BlockEof, false, ""},
    {"x = \"${x|}\";", eZorbelEntry::BlockEof, false, ""},
    {"x = \"abc;", eZorbelEntry::BlockEof, false, ""},
};

// The rows for type texts at the end leave firstClass empty. They have to, because CheckForms
// takes the root of every entry but BlockEof for a compile unit when it looks up the class.
const FormCase kDeclarationCases[] = {
    {"", eZorbelEntry::CompileUnit, true, ""},
    {"enum E { A, B = 2, C = 0x10 }", eZorbelEntry::CompileUnit, true, "EnumDefContext"},
    {"struct S<T> { int a, b; T c; static outlet int d; }", eZorbelEntry::CompileUnit, true, "StructDefContext"},
    {"sealed class C<T> : Base<T>, IFace<int> {\n"
     "  int x; int P => 1; int Q { get; set; } = 3; virtual int R { get => x; set { x = value; } }\n"
     "  override int S { get { return 1; } } static int T2 { get; }\n"
     "  virtual void f(int a, ref B b) { } ref int g() { } override ref ref int h() { }\n"
     "  C(int a) : base(a), other(1, 2) { } Other() { } ~C { } static { }\n"
     "  static T g<U, V>(U u) { return u; } T k<U>() { }\n"
     "}",
     eZorbelEntry::CompileUnit, true, "ClassDefContext"},
    {"interface I<T> { int f(); T g(ref int a, T[] b); int P { get; set; } ref int Q { get; } }",
     eZorbelEntry::CompileUnit, true, "InterfaceDefContext"},
    {"extension string { int Len2() { return 1; } static T g<T>(T t) { return t; } override int h() { } }",
     eZorbelEntry::CompileUnit, true, "ExtensionDefContext"},
    {"class A { } enum E { X } struct S { } class B { }", eZorbelEntry::CompileUnit, true, "ClassDefContext"},
    {"void f() { }", eZorbelEntry::CompileUnit, false, ""},
    {"int x;", eZorbelEntry::CompileUnit, false, ""},
    {"sealed struct S { }", eZorbelEntry::CompileUnit, false, ""},
    {"sealed interface I { }", eZorbelEntry::CompileUnit, false, ""},
    {"enum E { }", eZorbelEntry::CompileUnit, false, ""},
    {"enum E { A, }", eZorbelEntry::CompileUnit, false, ""},
    {"enum E { A = -1 }", eZorbelEntry::CompileUnit, false, ""},
    {"struct S { int P => 1; }", eZorbelEntry::CompileUnit, false, ""},
    {"struct S { void f() { } }", eZorbelEntry::CompileUnit, false, ""},
    {"interface I { int P { set; get; } }", eZorbelEntry::CompileUnit, false, ""},
    {"interface I { int f() { } }", eZorbelEntry::CompileUnit, false, ""},
    {"extension E { int x; }", eZorbelEntry::CompileUnit, false, ""},
    {"class C { virtual static void f() { } }", eZorbelEntry::CompileUnit, false, ""},
    {"class C { virtual T f<T>() { } }", eZorbelEntry::CompileUnit, false, ""},
    {"class C { static T f<>() { } }", eZorbelEntry::CompileUnit, false, ""},
    {"class C { C(int a) : base() { } }", eZorbelEntry::CompileUnit, false, ""},
    {"class C { ~C() { } }", eZorbelEntry::CompileUnit, false, ""},
    {"class C { void f(int a,) { } }", eZorbelEntry::CompileUnit, false, ""},
    {"class C { int P => 1; = 2; }", eZorbelEntry::CompileUnit, false, ""},
    {"class C { int P { set; } }", eZorbelEntry::CompileUnit, false, ""},
    {"class C { virtual static int P { get; } }", eZorbelEntry::CompileUnit, false, ""},
    // Entry rules for type texts.
    {"f()", eZorbelEntry::TypeList, true, ""},
    {".f<int>(int, string[], Map<K, List<V>>)", eZorbelEntry::TypeList, true, ""},
    {"f() x", eZorbelEntry::TypeList, false, ""},
    {"Dictionary<string, List<int>>[][]", eZorbelEntry::TypeEof, true, ""},
    {"ref int", eZorbelEntry::TypeEof, true, ""},
    {"int x", eZorbelEntry::TypeEof, false, ""},
    {"int[ ]", eZorbelEntry::TypeEof, false, ""},
    {"int, string, T<U>", eZorbelEntry::Types, true, ""},
    {"", eZorbelEntry::Types, false, ""},
};

// Runs each row with a parser of its own. The ASSERT lines return from this function, so a failed
// one leaves the rows after it unchecked, while a failed EXPECT lets the loop go on.
void CheckForms(const FormCase* cases, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const FormCase& c = cases[i];
        SCOPED_TRACE(c.text);
        TZorbelSyntax syntax;
        const bool ok = syntax.Parse(c.text, c.entry);
        EXPECT_EQ(ok, c.valid);
        // The casts further down read the tree, so success without a tree must stop here.
        if (ok) {
            ASSERT_NE(syntax.Tree(), nullptr);
        }
        // The branch follows the expected verdict and not the actual one. A row that should parse
        // but does not goes on to the loop that prints its errors.
        if (!c.valid) {
            // Guards the two reads of the first error below.
            ASSERT_FALSE(syntax.Errors().empty());
            // All refused rows must fail in the parser and not in the lexer, even the unterminated
            // string "x = \"abc;".
            EXPECT_FALSE(syntax.Errors()[0].lexical);
            // The index must name a token, since SyntaxErrorsWithPositions uses it to subscript
            // Tokens().
            EXPECT_GE(syntax.Errors()[0].tokenIndex, 0);
            continue;
        }
        // A valid row should have nothing to print. If it has, the messages tell why the parse
        // failed, which the plain comparison of the two flags does not.
        for (const TSyntaxError& e : syntax.Errors())
            ADD_FAILURE() << e.message;
        // Tests for an empty string by its first character. The empty text needs this way out: it
        // is valid but has no first statement or definition to look at.
        if (!*c.firstClass)
            continue;
        if (c.entry == eZorbelEntry::BlockEof) {
            auto* block = static_cast<ZorbelParser::BlockEofContext*>(syntax.Tree())->block();
            // Without this check stat(0) would be read from an empty list.
            ASSERT_FALSE(block->stat().empty());
            EXPECT_EQ(ClassName(block->stat(0)), c.firstClass);
        } else {
            auto* unit = static_cast<ZorbelParser::CompileUnitContext*>(syntax.Tree());
            // A unit with one definition has two children, the definition and the end-of-file
            // token. EmptyUnitHoldsOnlyEof shows the same list with no definition in it.
            ASSERT_GE(unit->children.size(), 2u);
            // The raw child list keeps source order. The typed lists such as classDef() and
            // enumDef() sort definitions by kind and could not tell which came first.
            EXPECT_EQ(ClassName(unit->children[0]), c.firstClass);
        }
    }
}

// The length is taken from the array, so a new row needs no other change.
TEST(ZorbelParser, StatementForms) { CheckForms(kStatementCases, std::size(kStatementCases)); }

TEST(ZorbelParser, DeclarationForms) { CheckForms(kDeclarationCases, std::size(kDeclarationCases)); }

TEST(ZorbelParser, EmptyUnitHoldsOnlyEof) {
    TZorbelSyntax syntax;
    // With no entry given, the text is parsed as a compile unit; the cast below confirms it.
    ASSERT_TRUE(syntax.Parse(""));
    auto* unit = dynamic_cast<ZorbelParser::CompileUnitContext*>(syntax.Tree());
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->children.size(), 1u);
    EXPECT_NE(unit->EOF(), nullptr);
}

// Checks which label each token lands on. A label is null when its optional token is absent, so
// the test looks at null labels as closely as at set ones. Its ASSERT lines stand before reads
// through pointers or indexes that would otherwise be invalid.
TEST(ZorbelParser, DeclarationLabels) {
    TZorbelSyntax syntax;
    ASSERT_TRUE(syntax.Parse("enum E { A } sealed class C<T> : Base<T>, IFace<int> {\n"
                             "  static outlet weak Foo a, b; ref int g() { } ref ref int h(ref int p) { }\n"
                             "  int Q { get; set; } = 3; int R => 1;\n"
                             "}\n class D { }"));
    auto* unit = static_cast<ZorbelParser::CompileUnitContext*>(syntax.Tree());
    // The list holds classes alone: the enum written first does not shift the indexes, so C is 0
    // and D is 1.
    ASSERT_EQ(unit->classDef().size(), 2u);
    EXPECT_EQ(unit->enumDef().size(), 1u);
    EXPECT_EQ(unit->classDef(1)->name->getText(), "D");
    auto* c = unit->classDef(0);
    ASSERT_NE(c->sealedToken, nullptr);
    EXPECT_EQ(c->name->getText(), "C");
    ASSERT_NE(c->templateNames, nullptr);
    EXPECT_EQ(c->templateNames->NAME().size(), 1u);
    ASSERT_NE(c->bases, nullptr);
    EXPECT_EQ(c->bases->tplname().size(), 2u);
    EXPECT_EQ(unit->classDef(1)->sealedToken, nullptr);

    // "weak" and "unowned" exclude each other, as the refused row "static unowned weak T x;"
    // shows, so one of the two labels must stay null here.
    auto* v = c->variable(0);
    EXPECT_NE(v->staticToken, nullptr);
    EXPECT_NE(v->outletToken, nullptr);
    EXPECT_NE(v->weakToken, nullptr);
    EXPECT_EQ(v->unownedToken, nullptr);
    // "a, b" is one variable node with two declarators, so the modifiers are stored once for both
    // names.
    EXPECT_EQ(v->variableinner_type().size(), 2u);

    ASSERT_EQ(c->function().size(), 2u);
    // A type can carry a "ref" of its own ("ref int" is a valid TypeEof text), so "ref int g()"
    // could be read in two ways. The first "ref" must go to the function and leave the return type
    // without one; a second "ref", as in h, goes to the type.
    EXPECT_NE(c->function(0)->refToken, nullptr);
    EXPECT_EQ(c->function(0)->returnType->refToken, nullptr);
    EXPECT_NE(c->function(1)->refToken, nullptr);
    EXPECT_NE(c->function(1)->returnType->refToken, nullptr);
    auto* p = c->function(1)->paramlist()->param(0);
    // The same rule for parameters: the single "ref" of "ref int p" belongs to the parameter and
    // not to its type.
    EXPECT_NE(p->refToken, nullptr);
    EXPECT_EQ(p->type()->refToken, nullptr);

    // The count covers Q and R but not "a, b", which is a variable node although it stands in the
    // same class body.
    ASSERT_EQ(c->classfield().size(), 2u);
    auto* q = c->classfield(0);
    EXPECT_NE(q->setToken, nullptr);
    EXPECT_NE(q->initExp, nullptr);
    // Q has bare accessors, "get; set;", so the labels for accessor bodies are null even though
    // setToken is set. A null setBlock therefore does not mean that there is no setter.
    EXPECT_EQ(q->getArrowExp, nullptr);
    EXPECT_EQ(q->getBlock, nullptr);
    EXPECT_EQ(q->setBlock, nullptr);
    // In "int R => 1" the arrow belongs to the property itself. getArrowExp is another label, the
    // one for a getter written with an arrow.
    EXPECT_NE(c->classfield(1)->arrowExp, nullptr);
}

TEST(ZorbelParser, StatementLabels) {
    TZorbelSyntax syntax;
    ASSERT_TRUE(syntax.Parse("int a = 1, b, c(2, 3);\n"
                             "if a { } else if b { } else if c { } else { }\n"
                             "yield return;\n"
                             "switch x { case 1: f(); case E.V: g(); default: h(); }\n"
                             "x++; x = 1; x();",
                             eZorbelEntry::BlockEof));
    auto* block = static_cast<ZorbelParser::BlockEofContext*>(syntax.Tree())->block();
    // The whole else-if ladder counts as one statement, as does the switch, so the text holds
    // seven.
    ASSERT_EQ(block->stat().size(), 7u);
    auto* vardef = dynamic_cast<ZorbelParser::VardefContext*>(block->stat(0));
    ASSERT_NE(vardef, nullptr);
    auto inner = vardef->variable()->variableinner_type();
    ASSERT_EQ(inner.size(), 3u);
    // Three ways to declare a name: "a = 1" fills exp, "b" fills neither field, and "c(2, 3)"
    // fills explist with two arguments.
    EXPECT_NE(inner[0]->exp(), nullptr);
    EXPECT_EQ(inner[1]->exp(), nullptr);
    EXPECT_EQ(inner[1]->explist(), nullptr);
    ASSERT_NE(inner[2]->explist(), nullptr);
    EXPECT_EQ(inner[2]->explist()->exp().size(), 2u);

    auto* ifs = dynamic_cast<ZorbelParser::IfContext*>(block->stat(1));
    ASSERT_NE(ifs, nullptr);
    EXPECT_EQ(ifs->elseif().size(), 2u);
    // Just the first body and the final else body are direct blocks. The blocks of the two else-if
    // branches hang under their own elseif nodes, so the count is 2 and not 4.
    EXPECT_EQ(ifs->block().size(), 2u);
    EXPECT_EQ(ifs->block(0), ifs->body);
    EXPECT_EQ(ifs->block(1), ifs->elseBody);
    EXPECT_EQ(ifs->cond->getText(), "a");
    EXPECT_EQ(ifs->elseif(1)->cond->getText(), "c");

    auto* ret = dynamic_cast<ZorbelParser::ReturnContext*>(block->stat(2));
    ASSERT_NE(ret, nullptr);
    // "yield return" shares its context with a plain return, and this token is what tells them
    // apart. "yield break" gives a BreakContext instead.
    EXPECT_NE(ret->yieldToken, nullptr);
    EXPECT_EQ(ret->exp(), nullptr);

    auto* sw = dynamic_cast<ZorbelParser::SwitchContext*>(block->stat(3));
    ASSERT_NE(sw, nullptr);
    // The default branch is not in the case list: three branches are written, two are counted, and
    // lastCase points at the second.
    ASSERT_EQ(sw->t_case().size(), 2u);
    EXPECT_EQ(sw->lastCase, sw->t_case(1));
    EXPECT_NE(sw->default_case(), nullptr);
    auto* value = sw->t_case(1)->t_case_values()->t_case_value(0);
    // "E.V" is split into owner and member, so neither label includes the dot.
    ASSERT_NE(value->ownerName, nullptr);
    EXPECT_EQ(value->ownerName->getText(), "E");
    EXPECT_EQ(value->memberName->getText(), "V");

    // Increment, assignment and call share one context, and two labels tell them apart: op is set
    // for "x++", value for "x = 1", and neither for "x()". Code that handles this context has to
    // test both.
    auto* inc = dynamic_cast<ZorbelParser::OuterfunctioncallContext*>(block->stat(4));
    auto* set = dynamic_cast<ZorbelParser::OuterfunctioncallContext*>(block->stat(5));
    auto* call = dynamic_cast<ZorbelParser::OuterfunctioncallContext*>(block->stat(6));
    ASSERT_TRUE(inc && set && call);
    EXPECT_NE(inc->op, nullptr);
    EXPECT_EQ(inc->value, nullptr);
    EXPECT_EQ(set->op, nullptr);
    EXPECT_NE(set->value, nullptr);
    EXPECT_NE(set->assigntoken()->T34(), nullptr);
    EXPECT_EQ(call->op, nullptr);
    EXPECT_EQ(call->value, nullptr);
}

// The operand chain as the nesting of its labelled contexts, outermost first.
std::string ChainShape(const std::string& text) {
    // Gives "error" for a text that does not parse, the full class name for a value that is no
    // operand chain, and otherwise the links joined with blanks.
    TZorbelSyntax syntax;
    if (!syntax.Parse("x = " + text + ";", eZorbelEntry::BlockEof))
        return "error";
    auto* block = static_cast<ZorbelParser::BlockEofContext*>(syntax.Tree())->block();
    auto* stat = dynamic_cast<ZorbelParser::OuterfunctioncallContext*>(block->stat(0));
    auto* call = dynamic_cast<ZorbelParser::EFuncCallContext*>(stat->value);
    // The name keeps its "Context" ending here, unlike the links below: "x.f < y" gives
    // "ECompContext".
    if (!call)
        return ClassName(stat->value);
    std::string out;
    antlr4::tree::ParseTree* node = call->functioncallOrIndex();
    // The postfix applied last is the outermost node, and its first child is the operand it
    // applies to, so the walk reads the chain from right to left. It ends at a first child that is
    // no such context: "(a)" starts with a bracket token and gives just "Fexp".
    while (auto* f = dynamic_cast<ZorbelParser::FunctioncallOrIndexContext*>(node)) {
        if (!out.empty())
            out += ' ';
        std::string name = ClassName(f);
        // Drops the 7 letters of "Context", so "FcallContext" becomes "Fcall".
        out += name.substr(0, name.size() - 7);
        node = f->children.empty() ? nullptr : f->children[0];
    }
    return out;
}

TEST(ZorbelParser, PostfixChains) {
    // Several rows pair texts that start alike and must part later: "x.f<int>(y)" is a generic
    // call but "x.f < y" a comparison, and "[a, b]" is an array until a lambda follows and turns
    // it into a capture list. A trailing comma is allowed in arrays and tables, though "f(a,);" is
    // refused.
    const std::pair<const char*, const char*> cases[] = {
        {"a.b(c)[d]?.e", "EOptChain IndexExp Fcall IndexNameOrVar Fvar"},
        {"x.f<int>(y)", "Fcall IndexNameOrVar Fvar"},
        {"x.f < y", "ECompContext"},
        {"default", "Fdefault"},
        {"default(int)", "Fcall Fdefault"},
        {"(a)", "Fexp"},
        {"(a)(b)", "Fcall Fexp"},
        {"[]", "EArray"},
        {"[:]", "ETable"},
        {"[ : ]", "ETable"},
        {"[1, 2, 3,]", "EArray"},
        {"[1 : 10, 2 : 20,]", "ETable"},
        {"[a, b]", "EArray"},
        {"/a+/g", "ERegex"},
        {"'c'", "EOneChar"},
        {"\"s\"", "EInterpolatedString"},
        {"@\"s\"", "EInterpolatedVString"},
        {"[a, b] y => y", "EFuncDefContext"},
    };
    for (const auto& [text, shape] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ChainShape(text), shape);
    }
}

// Which of the four lambda forms a text is: 1 name => block, 2 name => exp,
// 3 (params) => exp, 4 (params)? block.
int LambdaForm(const std::string& text, size_t* captures = nullptr) {
    // Gives -1 when the text does not parse and 0 when it parses but is no lambda.
    TZorbelSyntax syntax;
    if (!syntax.Parse("x = " + text + ";", eZorbelEntry::BlockEof))
        return -1;
    auto* block = static_cast<ZorbelParser::BlockEofContext*>(syntax.Tree())->block();
    auto* stat = dynamic_cast<ZorbelParser::OuterfunctioncallContext*>(block->stat(0));
    auto* def = dynamic_cast<ZorbelParser::EFuncDefContext*>(stat->value);
    if (!def)
        return 0;
    auto* f = def->functiondef();
    // Written just for a lambda, with 0 when it has no capture list. On a result of -1, or when
    // the value is no lambda, the caller's variable keeps its old value.
    if (captures)
        *captures = f->capturelist() ? f->capturelist()->capture().size() : 0;
    // The order of the tests matters: both forms with a name return first, so the later tests deal
    // with parameter lists and bare blocks alone.
    if (f->NAME() && f->block())
        return 1;
    if (f->NAME() && f->exp())
        return 2;
    if (f->T17() && f->exp())
        return 3;
    return f->block() ? 4 : 0;
}

TEST(ZorbelParser, LambdaForms) {
    // "x => { return x; }" is form 1, with a block as its body, but "(int a) => { return a; }" is
    // form 3. That form takes an expression after the arrow, and a bare "{ ... }" is itself a
    // lambda expression, of form 4, so the result is a lambda within a lambda.
    const std::pair<const char*, int> cases[] = {
        {"x => x * 2", 2},
        {"x => { return x; }", 1},
        {"(int a, int b) => a + b", 3},
        {"() => 1", 3},
        {"(int a) { return a; }", 4},
        {"{ return 1; }", 4},
        {"(int a) => { return a; }", 3},
        {"[a, b] x => x", 2},
        {"x", 0},
    };
    for (const auto& [text, form] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(LambdaForm(text), form);
    }
    TZorbelSyntax syntax;
    // One capture of each kind, with an empty block as the smallest body.
    ASSERT_TRUE(syntax.Parse("x = [weak a, unowned b, c!, d] { };", eZorbelEntry::BlockEof));
    auto* block = static_cast<ZorbelParser::BlockEofContext*>(syntax.Tree())->block();
    auto* stat = dynamic_cast<ZorbelParser::OuterfunctioncallContext*>(block->stat(0));
    auto* def = dynamic_cast<ZorbelParser::EFuncDefContext*>(stat->value);
    ASSERT_NE(def, nullptr);
    auto caps = def->functiondef()->capturelist()->capture();
    ASSERT_EQ(caps.size(), 4u);
    EXPECT_NE(caps[0]->weakToken, nullptr);
    EXPECT_NE(caps[1]->unownedToken, nullptr);
    EXPECT_NE(caps[2]->T28(), nullptr);
    // A plain capture consists of its name alone; a modifier would add a child.
    EXPECT_EQ(caps[3]->children.size(), 1u);
}

// Expression parts of the interpolated string "x = "<text>";".
int StringParts(const std::string& text, size_t* firstExpCount = nullptr) {
    // Gives -1 when the text does not parse. The text goes between quotes as it stands, so a quote
    // in it must be inside "${ }".
    TZorbelSyntax syntax;
    if (!syntax.Parse("x = \"" + text + "\";", eZorbelEntry::BlockEof))
        return -1;
    auto* block = static_cast<ZorbelParser::BlockEofContext*>(syntax.Tree())->block();
    auto* stat = dynamic_cast<ZorbelParser::OuterfunctioncallContext*>(block->stat(0));
    auto* call = dynamic_cast<ZorbelParser::EFuncCallContext*>(stat->value);
    auto* str = dynamic_cast<ZorbelParser::EInterpolatedStringContext*>(call->functioncallOrIndex());
    int parts = 0;
    // The parts include literal text as well as expressions, and only the latter are counted. The
    // list holds direct parts, so the "${a}" of a string nested in an expression does not count
    // again: "${ \"in ${a}\" }" gives 1.
    for (auto* part : str->interpolated_regular_string()->interpolated_regular_string_part()) {
        if (auto* e = part->interpolated_string_expression()) {
            // Set at the first expression part only. With no such part, or after a failed parse,
            // the caller's value stays.
            if (parts == 0 && firstExpCount)
                *firstExpCount = e->exp().size();
            ++parts;
        }
    }
    return parts;
}

TEST(ZorbelParser, InterpolatedStrings) {
    // "${" does not open an expression in every case: before '-', '(' or '}' the rows count it as
    // no expression part. Thus "${a}${-b}" gives 1 and "${}" gives 0, without a syntax error.
    // "${a, b}" is one part that holds two expressions.
    size_t exps = 0;
    EXPECT_EQ(StringParts("${a}${b}"), 2);
    EXPECT_EQ(StringParts("${a}${-b}"), 1);
    EXPECT_EQ(StringParts("${f}${(1)}"), 1);
    EXPECT_EQ(StringParts("${}"), 0);
    EXPECT_EQ(StringParts("${a, b}", &exps), 1);
    EXPECT_EQ(exps, 2u);
    EXPECT_EQ(StringParts("${x|}"), -1);
    EXPECT_EQ(StringParts("${x | 0.00} and ${y|ab}}}"), 2);
    EXPECT_EQ(StringParts("${ \"in ${a}\" }"), 1);

    TZorbelSyntax syntax;
    ASSERT_TRUE(syntax.Parse("x = \"${v | 0.0##}\";", eZorbelEntry::BlockEof));
    auto toks = syntax.DefaultChannelTokens();
    ASSERT_GE(toks.size(), 6u);
    // The format after '|' is a single token that keeps its leading blank; it is not split into a
    // number and '#' tokens.
    EXPECT_EQ(toks[5]->getText(), " 0.0##");
}

struct ParserErrorCase {
    const char* text;
    eZorbelEntry entry;
    const char* message;  // the first error
    size_t line, column;
    size_t count;  // errors reported
};

const ParserErrorCase kParserErrorCases[] = {
    {"class {", eZorbelEntry::CompileUnit, "missing NAME at '{'", 1, 6, 2},
    {"class C {\n  int x\n}", eZorbelEntry::CompileUnit, "no viable alternative at input 'int x\\n}'", 3, 0, 1},
    {"enum E { A, }", eZorbelEntry::CompileUnit, "missing NAME at '}'", 1, 12, 1},
    {"class C { } x", eZorbelEntry::CompileUnit,
     "extraneous input 'x' expecting {<EOF>, 'enum', 'class', 'struct', 'interface', 'extension', 'sealed'}", 1, 12, 1},
    {"int x", eZorbelEntry::TypeEof, "extraneous input 'x' expecting <EOF>", 1, 4, 1},
    {"", eZorbelEntry::Types, "mismatched input '<EOF>' expecting {'ref', NAME}", 1, 0, 1},
    {"x = 1 +;", eZorbelEntry::BlockEof,
     "mismatched input ';' expecting {REGEX, '~', '-', '!', '#', '[', 'null', "
     "'false', 'true', '...', '..<', '..>', 'new', 'default', 'ref', '[]', '(', '{', NAME, INT, HEX, FLOAT, "
     "HEX_FLOAT, INTERPOLATED_REGULAR_WSTRING_START, INTERPOLATED_VERBATIM_WSTRING_START, "
     "INTERPOLATED_REGULAR_STRING_START, INTERPOLATED_VERBATIM_STRING_START, ONECHAR_STRING}",
     1, 7, 1},
    {"f(a,);", eZorbelEntry::BlockEof, "", 1, 4, 1},
    {"x = \"abc;", eZorbelEntry::BlockEof, "", 1, 9, 1},
};

TEST(ZorbelParser, SyntaxErrorsWithPositions) {
    for (const ParserErrorCase& c : kParserErrorCases) {
        SCOPED_TRACE(c.text);
        TZorbelSyntax syntax;
        EXPECT_FALSE(syntax.Parse(c.text, c.entry));
        // An ordinary syntax error still leaves a tree, because the parser recovers. The refusal
        // in DeepNesting leaves none, so a failed parse may or may not have a tree.
        ASSERT_NE(syntax.Tree(), nullptr);
        // A fatal failure inside the helper would return from the helper alone. This wrapper ends
        // the test too, before the first error is read from a list that may be empty.
        ASSERT_NO_FATAL_FAILURE(
            brntest::CheckFirstSyntaxError(syntax.Errors(), syntax.Tokens(), c.message, c.line, c.column, c.count));
        const TSyntaxError& e = syntax.Errors()[0];
        EXPECT_FALSE(e.lexical);
        // Index and column must agree on the same token.
        EXPECT_EQ(syntax.Tokens()[e.tokenIndex]->getCharPositionInLine(), c.column);
    }
}

TEST(ZorbelParser, RecoveryKeepsPartialTree) {
    TZorbelSyntax syntax;
    EXPECT_FALSE(syntax.Parse("class {"));
    auto* unit = static_cast<ZorbelParser::CompileUnitContext*>(syntax.Tree());
    ASSERT_EQ(unit->classDef().size(), 1u);
    // A missing name is not null after recovery. The parser puts in a made-up token whose text is
    // "<missing NAME>", so code that reads names has to look at the errors first.
    ASSERT_NE(unit->classDef(0)->name, nullptr);
    EXPECT_EQ(unit->classDef(0)->name->getText(), "<missing NAME>");
}

// Brackets nested deeper than 256 are refused before parsing; nesting and long
// operator chains that would exhaust the stack end as an error, not a crash.
// (Within the limit the stack decides: sanitizer builds use far more of it.)
TEST(ZorbelParser, DeepNesting) {
    // One depth well within the limit, one just past it, and one far past it.
    for (size_t depth : {100u, 257u, 20000u}) {
        SCOPED_TRACE(depth);
        std::string text = "x = ";
        text.append(depth, '(');
        text += "a";
        text.append(depth, ')');
        text += ";";
        TZorbelSyntax syntax;
        const bool ok = syntax.Parse(text, eZorbelEntry::BlockEof);
        // Of the three depths just 100 is expected to parse.
        EXPECT_EQ(ok, depth <= 100);
        if (!ok) {
            ASSERT_FALSE(syntax.Errors().empty());
            EXPECT_EQ(syntax.Errors().back().message, "nesting too deep");
            // "x = " takes columns 0 to 3, so the 257th bracket is at 4 + 256 = 260. The column is
            // the same for 257 and for 20000 brackets, since the first one over the limit is
            // reported.
            EXPECT_EQ(syntax.Errors().back().column, 4u + 256u);
            EXPECT_EQ(syntax.Tree(), nullptr);
        }
    }
    // These chains have no brackets, so the bracket limit cannot catch them, yet each operator
    // nests one level deeper.
    for (const char* op : {"!", "-"}) {
        SCOPED_TRACE(op);
        std::string unary = "x = ";
        // The blank keeps the minus signs apart; without it they would pair up into "--" tokens
        // and fail for another reason.
        for (int i = 0; i < 100000; ++i)
            (unary += op) += " ";
        unary += "a;";
        TZorbelSyntax syntax;
        EXPECT_FALSE(syntax.Parse(unary, eZorbelEntry::BlockEof));
        // No column is checked here, because the point where the stack runs short depends on the
        // build.
        EXPECT_EQ(syntax.Errors().back().message, "nesting too deep");
    }
}

// One parser object can be reused for many texts; each parse starts afresh.
TEST(ZorbelParser, ReusedForSeveralTexts) {
    // The failed parse comes first on purpose: its errors must be gone after the next one, and it
    // must not spoil later results. The last call also changes the entry rule on the same object.
    TZorbelSyntax syntax;
    EXPECT_FALSE(syntax.Parse("class {"));
    EXPECT_TRUE(syntax.Parse("class C { }"));
    EXPECT_TRUE(syntax.Errors().empty());
    EXPECT_TRUE(syntax.Parse("f();", eZorbelEntry::Block));
}

}  // namespace
