// Hostile Lua sources: long brackets of any level, openings without a close,
// and sources past the size limit cost an error or linear time, never the
// process.

#include <gtest/gtest.h>

#include <string>

#include "lua_test_util.h"

namespace {

using luatest::TokenString;

std::string repeat(const std::string& unit, size_t n) {
    std::string out;
    out.reserve(unit.size() * n);
    for (size_t i = 0; i < n; ++i)
        out += unit;
    return out;
}

size_t sharedLexerStates() {
    antlr4::ANTLRInputStream input("");
    LuaLexer lexer(&input);
    return lexer.getInterpreter<antlr4::atn::LexerATNSimulator>()->getDFA(0).states.size();
}

}  // namespace

// The level of a long bracket is counted, not recursed into: a level of
// 300,000 lexes as one token and leaves no state per level in the tables that
// every lexer shares.
TEST(LuaHostile, LongBracketOfAnyLevel) {
    const std::string level(300000, '=');
    const std::string text = "x = [" + level + "[a]" + std::string(1000, '=') + "]]" + level + "]";
    TLuaSyntax warmup;
    warmup.Lex("x = [=[a]=] --[==[b]==]");
    const size_t before = sharedLexerStates();
    TLuaSyntax syntax;
    EXPECT_TRUE(syntax.Parse(text));
    EXPECT_EQ(TokenString(syntax), "NAME TEQ LONGSTRING");
    EXPECT_LT(sharedLexerStates(), before + 50);
    syntax.Lex("--[" + level + "[\n]" + level + "] y");
    EXPECT_EQ(TokenString(syntax), "COMMENT(hidden) NAME");
}

struct PositionCase {
    const char* text;
    const char* tokens;
    size_t lastLine;
    size_t lastColumn;
};

// The action that takes the rest of a long bracket keeps lines and columns;
// an opening without its close is no long bracket, as before.
TEST(LuaHostile, LongBracketTokensAndPositions) {
    const PositionCase cases[] = {
        {"x = [[a\nb\n]] y", "NAME TEQ LONGSTRING NAME", 3, 3},
        {"--[==[\n]=]\n]==]z", "COMMENT(hidden) NAME", 3, 4},
        {"[=[a]]", "T9 TEQ T9 NAME T10 T10", 1, 5},
        {"a[[b]] c[=[]=]", "NAME LONGSTRING NAME LONGSTRING", 1, 8},
        {"[[x]] [[y", "LONGSTRING T9 T9 NAME", 1, 8},
        {"--[[\n--[[\nx", "T20 T20 T9 T9 T20 T20 T9 T9 NAME", 3, 0},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.text);
        TLuaSyntax syntax;
        syntax.Lex(c.text);
        EXPECT_EQ(TokenString(syntax), c.tokens);
        ASSERT_GE(syntax.Tokens().size(), 2u);
        const antlr4::Token* last = syntax.Tokens()[syntax.Tokens().size() - 2];
        EXPECT_EQ(last->getLine(), c.lastLine);
        EXPECT_EQ(last->getCharPositionInLine(), c.lastColumn);
    }
}

// Openings without a close used to be followed to the end of the input, each
// one: lexing now looks at each character a bounded number of times.
TEST(LuaHostile, UnclosedOpeningsTakeLinearTime) {
    const std::pair<const char*, std::string> cases[] = {
        {"brackets", "x = " + repeat("[", 6000)},
        {"comments", repeat("--[[\n", 3000)},
        {"levels", repeat("[=[ [==[ ", 1500)},
        {"closers of other levels", repeat("[[ ]=] ", 2000)},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        EXPECT_LT(brntest::LooksPerCharacter<LuaLexer>(text), 40.0);
    }
}

// Blocks nested through keywords count toward the nesting limit like
// brackets, so that error recovery over unclosed ones stays linear; code
// within the limit, however long, still parses.
TEST(LuaHostile, KeywordNestingCountsTowardTheLimit) {
    struct Case {
        const char* name;
        std::string text;
        bool ok;
    } cases[] = {
        {"unclosed repeats", repeat("repeat x = 1 ", 2000), false},
        {"while do without conditions", repeat("while do ", 2000), false},
        {"while without do", repeat("while ", 2000), false},
        {"unclosed ifs", repeat("if x then ", 2000), false},
        {"unclosed functions", repeat("function f() ", 2000), false},
        {"nested loops within the limit", repeat("while x do for i = 1, 2 do ", 60) + repeat("end end ", 60), true},
        {"nested repeats within the limit", repeat("repeat ", 250) + repeat("until x ", 250), true},
        {"many loops in a row", repeat("while x do end for i = 1, 2 do end repeat until x if x then end ", 2000), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TLuaSyntax syntax;
        EXPECT_EQ(syntax.Parse(c.text), c.ok);
        if (!c.ok) {
            ASSERT_EQ(syntax.Errors().size(), 1u);
            EXPECT_EQ(syntax.Errors()[0].message, "nesting too deep");
        } else {
            EXPECT_TRUE(syntax.Errors().empty()) << syntax.Errors()[0].message;
        }
    }
}

// A source beyond 16 MiB is refused before anything is lexed.
TEST(LuaHostile, SourceSizeLimit) {
    const std::string text(kMaxSourceBytes + 1, ' ');
    TLuaSyntax syntax;
    EXPECT_FALSE(syntax.Parse(text));
    ASSERT_EQ(syntax.Errors().size(), 1u);
    EXPECT_EQ(syntax.Errors()[0].message, "source text too large: 16777217 bytes (at most 16777216)");
    EXPECT_TRUE(syntax.Tokens().empty());
    syntax.Lex(text);
    ASSERT_EQ(syntax.LexicalErrors().size(), 1u);
    EXPECT_EQ(syntax.LexicalErrors()[0].message, "source text too large: 16777217 bytes (at most 16777216)");
}
