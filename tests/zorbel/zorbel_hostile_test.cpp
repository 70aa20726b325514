// Hostile typed-script sources: lines full of "/" and "[", type arguments
// nested without end, and sources past the size limit cost an error or linear
// time, never the process.

#include <gtest/gtest.h>

#include <string>

#include "zorbel_test_util.h"

namespace {

using zbtest::TokenString;

std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

}  // namespace

// Regular-expression literals whose body the lexer base scans: what a literal
// takes, and what is left to division and brackets when none fits.
TEST(ZorbelHostile, RegexLiterals) {
    const std::pair<const char*, const char*> cases[] = {
        {"x = /=a/;", "NAME T34 REGEX:/=a/ T3"},
        {"x = /[/x/", "NAME T34 T22 T38 REGEX:/x/"},
        {"x = /[\\]/]/g;", "NAME T34 REGEX:/[\\]/]/g T3"},
        {"x = /a/gi", "NAME T34 REGEX:/a/g NAME"},
        {"x = /a\\", "NAME T34 T22 NAME"},
        {"x = /a\n/", "NAME T34 T22 NAME T22"},
        {"x = /\\/[/]/\ny", "NAME T34 REGEX:/\\/[/]/ NAME"},
        {"a /= 2 /3", "NAME T32 INT T22 INT"},
    };
    for (const auto& [text, tokens] : cases) {
        SCOPED_TRACE(text);
        TZorbelSyntax syntax;
        syntax.Lex(text);
        std::string got;
        for (antlr4::Token* t : syntax.DefaultChannelTokens()) {
            if (t->getType() == antlr4::Token::EOF)
                continue;
            if (!got.empty())
                got += ' ';
            got += zbtest::TypeName(t->getType());
            if (t->getType() == ZorbelLexer::REGEX)
                got += ":" + t->getText();
        }
        EXPECT_EQ(got, tokens);
    }
    // A literal keeps the positions of what follows it.
    TZorbelSyntax syntax;
    syntax.Lex("x = /a[/]b/ y");
    const antlr4::Token* y = syntax.DefaultChannelTokens()[3];
    EXPECT_EQ(y->getText(), "y");
    EXPECT_EQ(y->getCharPositionInLine(), 12u);
}

// Openings of literals and classes that never close used to be followed to
// the end of the line, each one: lexing now looks at each character a
// bounded number of times.
TEST(ZorbelHostile, UnclosedLiteralsTakeLinearTime) {
    const std::pair<const char*, std::string> cases[] = {
        {"slash bracket", repeat("/[", 5000)},   {"bracket slash bracket", "x = " + repeat("a[/]", 3000)},
        {"escapes", repeat("/\\[", 4000)},       {"literal after literal", repeat("/[a]", 4000)},
        {"block comments", repeat("/* ", 5000)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_LT(brntest::LooksPerCharacter<ZorbelLexer>(text), 40.0);
    }
}

// Block comments end at their first "*/"; one without it is no comment, and
// the comment's action keeps the positions of what follows.
TEST(ZorbelHostile, BlockComments) {
    const std::pair<const char*, const char*> cases[] = {
        {"a /* b */ c", "NAME COMMENT(hidden) NAME"},     {"a /*/ b */ c", "NAME COMMENT(hidden) NAME"},
        {"a /**/ c", "NAME COMMENT(hidden) NAME"},        {"a /*/ c", "NAME T22 T27 T22 NAME"},
        {"/* x */ /* y", "COMMENT(hidden) T22 T27 NAME"},
    };
    for (const auto& [text, tokens] : cases) {
        SCOPED_TRACE(text);
        TZorbelSyntax syntax;
        syntax.Lex(text);
        EXPECT_EQ(TokenString(syntax, true), tokens);
    }
    TZorbelSyntax syntax;
    syntax.Lex("/* one\ntwo\n */ x");
    const antlr4::Token* x = syntax.DefaultChannelTokens()[0];
    EXPECT_EQ(x->getLine(), 3u);
    EXPECT_EQ(x->getCharPositionInLine(), 4u);
}

// Type arguments nest like brackets and fall under the same limit; "<" and
// ">" between expressions are comparisons and do not add up.
TEST(ZorbelHostile, TypeArgumentNesting) {
    for (size_t depth : {100u, 257u, 5000u}) {
        SCOPED_TRACE(depth);
        const std::string text = repeat("List<", depth) + "int" + std::string(depth, '>') + " x;";
        TZorbelSyntax syntax;
        const bool ok = syntax.Parse(text, eZorbelEntry::BlockEof);
        EXPECT_EQ(ok, depth <= 256);
        if (!ok) {
            ASSERT_FALSE(syntax.Errors().empty());
            EXPECT_EQ(syntax.Errors().back().message, "nesting too deep");
            EXPECT_EQ(syntax.Errors().back().column, 5u * 256u + 4u);
        }
    }
    // Within parentheses the sum counts.
    const std::string mixed = "x = " + std::string(200, '(') + "f<" + repeat("List<", 60) + "int" +
                              std::string(61, '>') + "()" + std::string(200, ')') + ";";
    TZorbelSyntax syntax;
    EXPECT_FALSE(syntax.Parse(mixed, eZorbelEntry::BlockEof));
    EXPECT_EQ(syntax.Errors().back().message, "nesting too deep");
    // Comparisons, many on a line.
    EXPECT_TRUE(syntax.Parse(repeat("b = a < c; ", 600) + repeat("if a < b && c > d { }", 300), eZorbelEntry::BlockEof))
        << (syntax.Errors().empty() ? "" : syntax.Errors()[0].message);
}

// Statements nested through keywords count toward the nesting limit, each
// with the block it opens, so that error recovery over keywords without
// their braces stays linear; code within the limit still parses.
TEST(ZorbelHostile, KeywordNestingCountsTowardTheLimit) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"ifs without braces", repeat("if (a) ", 2000), false},
        {"whiles without braces", repeat("while a ", 2000), false},
        {"fors without braces", repeat("for x in y ", 2000), false},
        {"nested ifs within the limit", repeat("if (a) { ", 250) + repeat("} ", 250), true},
        {"nested loops within the limit", repeat("while a { for (int i = 0; i < 2; i++) { ", 120) + repeat("} } ", 120),
         true},
        {"many statements in a row",
         repeat("if (a) { } else if (b) { } else { } do { } while a; switch a { case 1: x = 1; } for x in y { } ", 500),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZorbelSyntax syntax;
        EXPECT_EQ(syntax.Parse(c.text, eZorbelEntry::BlockEof), c.ok);
        if (!c.ok) {
            ASSERT_EQ(syntax.Errors().size(), 1u);
            EXPECT_EQ(syntax.Errors()[0].message, "nesting too deep");
        } else {
            EXPECT_TRUE(syntax.Errors().empty()) << syntax.Errors()[0].message;
        }
    }
}

namespace {

// The syntax errors of a full-context parse of the text as a statement block,
// recovered from by the runtime's own strategy or by the remembering one.
std::vector<std::string> RecoveredErrors(const std::string& text, bool remembering) {
    antlr4::ANTLRInputStream input(text);
    ZorbelLexer lexer(&input);
    lexer.removeErrorListeners();
    antlr4::CommonTokenStream tokens(&lexer);
    tokens.fill();
    ZorbelParser parser(&tokens);
    parser.getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(antlr4::atn::PredictionMode::LL);
    parser.removeErrorListeners();
    TSyntaxErrorCollector errors;
    parser.addErrorListener(&errors);
    if (remembering)
        parser.setErrorHandler(std::make_shared<TRecoveryStrategy>());
    parser.blockEof();
    std::vector<std::string> out;
    for (const TSyntaxError& e : errors.errors)
        out.push_back(std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.message);
    return out;
}

}  // namespace

// Error recovery that remembers its follow sets, and the parse that gives up
// at the first error of its quick pass, report exactly what the runtime's
// recovery reports.
TEST(ZorbelHostile, RememberingRecoveryReportsWhatTheRuntimeDoes) {
    const std::string texts[] = {
        "x = " + repeat("a[/]", 300),        repeat("x = ; y = f(; ", 100),
        "if a { x = 1 } else { y = }",       repeat("while a { b[", 30) + repeat("] }", 30),
        repeat("int = 3; var ; a.b.; ", 50),
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.substr(0, 40));
        const std::vector<std::string> runtime = RecoveredErrors(text, false);
        ASSERT_FALSE(runtime.empty());
        EXPECT_EQ(RecoveredErrors(text, true), runtime);
        TZorbelSyntax syntax;
        EXPECT_FALSE(syntax.Parse(text, eZorbelEntry::BlockEof));
        std::vector<std::string> reported;
        for (const TSyntaxError& e : syntax.Errors())
            reported.push_back(std::to_string(e.line) + ":" + std::to_string(e.column) + " " + e.message);
        EXPECT_EQ(reported, runtime);
    }
}

// A source beyond 16 MiB is refused before anything is lexed.
TEST(ZorbelHostile, SourceSizeLimit) {
    const std::string text(kMaxSourceBytes + 1, ' ');
    TZorbelSyntax syntax;
    for (bool parse : {true, false}) {
        EXPECT_FALSE(parse ? syntax.Parse(text) : syntax.Lex(text));
        ASSERT_EQ(syntax.Errors().size(), 1u);
        EXPECT_EQ(syntax.Errors()[0].message, "source text too large: 16777217 bytes (at most 16777216)");
        EXPECT_TRUE(syntax.Tokens().empty());
    }
}

// Operator chains parse without recursion into trees as deep as they are
// long; past the depth limit the parse fails at the chain's first token and
// leaves no tree, with or without other syntax errors. An "else if" counts
// as nested in the one before it.
TEST(ZorbelHostile, TreeDepthLimit) {
    const size_t n = kZorbelMaxTreeDepth;
    struct Case {
        const char* name;
        std::string text;
        bool ok;
        size_t line, column;  // of the nesting error
    } cases[] = {
        {"short chain", "x = 0;\n  y = 1" + repeat(" + 1", n / 2) + ";", true, 0, 0},
        {"long chain", "x = 0;\n  y = 1" + repeat(" + 1", n) + ";", false, 2, 6},
        {"long chain, syntax error", "x = 0;\n  y = 1" + repeat(" + 1", n) + " 2;", false, 2, 6},
        {"members", "x = a" + repeat(".b", n) + ";", false, 1, 4},
        {"else if chain", "if a { }" + repeat(" else if a { }", n / 2), true, 0, 0},
        {"long else if chain", "if a { }" + repeat(" else if a { }", n), false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TZorbelSyntax syntax;
        EXPECT_EQ(syntax.Parse(c.text, eZorbelEntry::BlockEof), c.ok);
        EXPECT_EQ(syntax.Tree() != nullptr, c.ok);
        if (c.ok)
            continue;
        ASSERT_FALSE(syntax.Errors().empty());
        const TSyntaxError& e = syntax.Errors().back();
        EXPECT_EQ(e.message, "nesting too deep");
        if (c.line == 0)
            continue;
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.column, c.column);
    }
}
