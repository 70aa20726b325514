// The Lua recognisers: tokens, operator grouping, statement shapes, syntax
// errors, and the Lua files of a real library.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "lua_test_util.h"

namespace {

using luatest::ClassName;
using luatest::TokenString;

struct LexCase {
    const char* text;
    const char* tokens;
};

const LexCase kLexCases[] = {
    {"goto until Goto END", "TGOTO TUNTIL NAME NAME"},
    {"a..b", "NAME T5 NAME"},
    {"....", "T4 T6"},
    {"3. .5 1e10", "FLOAT FLOAT FLOAT"},
    {"0x1p4 0x.8", "HEX_FLOAT HEX_FLOAT"},
    {"0xA", "HEX"},
    {"0x", "INT NAME"},
    {"3e", "INT NAME"},
    {"1..2", "FLOAT FLOAT"},
    {"a<=b//c~=d", "NAME T13 NAME T24 NAME T15 NAME"},
    {"[==[a]]b]==]", "LONGSTRING"},
    {"[[a]=]b]]", "LONGSTRING"},
    {"--[[x]]", "COMMENT(hidden)"},
    {"--[==x\n", "LINE_COMMENT(hidden)"},
    {"--[\n", "LINE_COMMENT(hidden)"},
    {"--[[x", "T20 T20 T9 T9 NAME"},
    {"--", "LINE_COMMENT(hidden)"},
    {"x -- note\ny", "NAME LINE_COMMENT(hidden) NAME"},
    {"\"a\nb\"", "NORMALSTRING"},
    {"'\\256' \"\\u{48}\\x41\\z\"", "CHARSTRING NORMALSTRING"},
    {"a #!rest\nb", "NAME SHEBANG(hidden) NAME"},
    {"#a", "T30 NAME"},
    {"a\vb", "NAME NAME"},
    {"", ""},
};

TEST(LuaLexer, Tokens) {
    for (const LexCase& c : kLexCases) {
        SCOPED_TRACE(c.text);
        TLuaSyntax syntax;
        syntax.Lex(c.text);
        EXPECT_EQ(TokenString(syntax), c.tokens);
    }
}

TEST(LuaLexer, TextsAndRecognitionErrors) {
    TLuaSyntax syntax;
    syntax.Lex("--[==x\nx = \"open");
    // The runtime drops the whole unclosed string it tried to match.
    EXPECT_EQ(TokenString(syntax, true), "LINE_COMMENT(hidden):--[==x\n NAME:x TEQ:=");
    ASSERT_EQ(syntax.LexicalErrors().size(), 1u);
    EXPECT_EQ(syntax.LexicalErrors()[0].message, "token recognition error at: '\"open'");

    syntax.Lex("a $ b");
    EXPECT_EQ(TokenString(syntax), "NAME NAME");
    ASSERT_EQ(syntax.LexicalErrors().size(), 1u);
    EXPECT_EQ(syntax.LexicalErrors()[0].column, 2u);
}

// A leading byte-order mark is dropped; bytes that are not UTF-8 are replaced
// before the runtime sees them, and positions count code points.
TEST(LuaLexer, ByteOrderMarkAndBadUtf8) {
    TLuaSyntax syntax;
    EXPECT_TRUE(syntax.Parse("\xEF\xBB\xBFlocal x = 1"));
    EXPECT_TRUE(syntax.LexicalErrors().empty());
    EXPECT_EQ(syntax.Tokens()[0]->getCharPositionInLine(), 0u);

    EXPECT_TRUE(syntax.Parse("s = \"\xFF\xC0\xAF\xED\xA0\x80\" t = '\xC3\xA9' u = 1"));
    EXPECT_TRUE(syntax.LexicalErrors().empty());
    ASSERT_GE(syntax.Tokens().size(), 9u);
    EXPECT_EQ(syntax.Tokens()[5]->getText(), "'\xC3\xA9'");
    // Six replacement characters (one per maximal bad sequence) inside the string.
    EXPECT_EQ(syntax.Tokens()[6]->getCharPositionInLine(), 21u);

    // Past U+10FFFF: four replacement characters, none of which starts a token.
    EXPECT_FALSE(syntax.Parse("x = \xF4\x90\x80\x80"));
    EXPECT_EQ(syntax.LexicalErrors().size(), 4u);
}

std::string Group(const std::string& exp) {
    TLuaSyntax syntax;
    if (!syntax.Parse("x = " + exp))
        return "error: " + syntax.Errors()[0].message;
    auto* chunk = static_cast<LuaParser::ChunkContext*>(syntax.Tree());
    auto* stat = dynamic_cast<LuaParser::EAssignOrCallContext*>(chunk->block()->stat(0));
    if (!stat || !stat->explist())
        return "not an assignment";
    return luatest::Grouping(stat->explist()->exp(0));
}

TEST(LuaParser, PrecedenceAndAssociativity) {
    const std::pair<const char*, const char*> cases[] = {
        {"a or b and c", "(a or (b and c))"},
        {"a .. b .. c", "(a .. (b .. c))"},
        {"2 ^ 3 ^ 2", "(2 ^ (3 ^ 2))"},
        {"-x ^ 2", "(- (x ^ 2))"},
        {"not a == b", "((not a) == b)"},
        {"a < b < c", "((a < b) < c)"},
        {"a & b == c", "(a & (b == c))"},
        {"a | b or c", "(a | (b or c))"},
        {"a or b & c", "((a or b) & c)"},
        {"a - -b", "(a - (- b))"},
        {"a ~ b", "(a ~ b)"},
        {"~a", "(~ a)"},
        {"a - b - c", "((a - b) - c)"},
        {"a + b * c // d % e", "(a + (((b * c) // d) % e))"},
        {"a .. b + c", "(a .. (b + c))"},
        {"a == b .. c", "(a == (b .. c))"},
        {"#t + 1", "((# t) + 1)"},
        {"a << b >> c", "((a << b) >> c)"},
    };
    for (const auto& [exp, grouping] : cases) {
        SCOPED_TRACE(exp);
        EXPECT_EQ(Group(exp), grouping);
    }
}

// Class names of the statements of a chunk.
std::string Shapes(const char* text, bool* ok) {
    TLuaSyntax syntax;
    *ok = syntax.Parse(text);
    std::string out;
    auto* chunk = static_cast<LuaParser::ChunkContext*>(syntax.Tree());
    for (auto* stat : chunk->block()->stat())
        out += (out.empty() ? "" : " ") + ClassName(stat);
    if (chunk->block()->retstat())
        out += " RetstatContext";
    return out;
}

TEST(LuaParser, StatementShapes) {
    const std::pair<const char*, const char*> cases[] = {
        {";", "EColonContext"},
        {"a, b.c, d[1] = 1, 2", "EAssignOrCallContext"},
        {"f(x) o:m(1) f{1} f'text' f[[long]]", "EAssignOrCallContext EAssignOrCallContext EAssignOrCallContext "
                                               "EAssignOrCallContext EAssignOrCallContext"},
        {"(f)(x)", "EFunccallContext"},
        {"::top:: goto top", "ELabelContext EGotoContext"},
        {"while true do break end", "EWhileContext"},
        {"do end repeat until x", "EDoContext ERepeatContext"},
        {"if a then elseif b then else end", "EIfContext"},
        {"for i = 1, 10, 2 do end for k, v in pairs(t) do end", "EForContext EForInContext"},
        {"function a.b.c:m(x, ...) end local function f() end", "EDefFuncContext EDefLocalFuncContext"},
        {"local x <const>, y <close> = 1", "EDefLocalVarContext"},
        {"local t = {} return t;", "EDefLocalVarContext RetstatContext"},
        {"x = function(...) return ... end", "EAssignOrCallContext"},
        {"t = {x = 1; [2] = 3, 4,}", "EAssignOrCallContext"},
        {"(t).k = 1 (t)[1] = 2", "EAssignOrCallContext EAssignOrCallContext"},
        {"", ""},
    };
    for (const auto& [text, shapes] : cases) {
        SCOPED_TRACE(text);
        bool ok = false;
        EXPECT_EQ(Shapes(text, &ok), shapes);
        EXPECT_TRUE(ok);
    }
}

TEST(LuaParser, TreeDetails) {
    TLuaSyntax syntax;
    ASSERT_TRUE(syntax.Parse("local a <const> = 1\nlocal b\nt = {x == 1, x = 1, [k] = v}\nf = function(...) end"));
    auto* block = static_cast<LuaParser::ChunkContext*>(syntax.Tree())->block();
    auto* la = dynamic_cast<LuaParser::EDefLocalVarContext*>(block->stat(0));
    ASSERT_NE(la, nullptr);
    ASSERT_EQ(la->attnamelist()->attrib().size(), 1u);
    EXPECT_NE(la->attnamelist()->attrib(0)->NAME(), nullptr);
    auto* lb = dynamic_cast<LuaParser::EDefLocalVarContext*>(block->stat(1));
    ASSERT_NE(lb, nullptr);
    EXPECT_EQ(lb->attnamelist()->attrib(0)->children.size(), 0u);
    EXPECT_EQ(lb->explist(), nullptr);

    auto* t = dynamic_cast<LuaParser::EAssignOrCallContext*>(block->stat(2));
    auto fields = t->explist()->exp(0)->tableconstructor()->fieldlist()->field();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0]->exp().size(), 1u);
    EXPECT_EQ(fields[0]->NAME(), nullptr);
    EXPECT_NE(fields[1]->NAME(), nullptr);
    EXPECT_EQ(fields[2]->exp().size(), 2u);

    auto* f = dynamic_cast<LuaParser::EAssignOrCallContext*>(block->stat(3));
    auto* parlist = f->explist()->exp(0)->functiondef()->funcbody()->parlist();
    ASSERT_NE(parlist, nullptr);
    EXPECT_EQ(parlist->namelist(), nullptr);
    EXPECT_NE(parlist->T4(), nullptr);
}

// A call chain goes on across a line break.
TEST(LuaParser, CallChainAcrossLines) {
    bool ok = false;
    EXPECT_EQ(Shapes("x = a\n(f)(y)", &ok), "EAssignOrCallContext");
    EXPECT_TRUE(ok);
}

struct SyntaxErrorCase {
    const char* text;
    const char* message;  // first error
    size_t line, column;
    size_t count;
};

const SyntaxErrorCase kErrorCases[] = {
    {"x = = 1",
     "extraneous input '=' expecting {'function', 'nil', 'false', 'true', 'not', '...', '(', '{', '-', "
     "'#', '~', NAME, NORMALSTRING, CHARSTRING, LONGSTRING, INT, HEX, FLOAT, HEX_FLOAT}",
     1, 4, 1},
    {"return 1 x = 2", "mismatched input 'x' expecting <EOF>", 1, 9, 1},
    {"x = 1 end", "extraneous input 'end' expecting <EOF>", 1, 6, 1},
    {"if x then", "mismatched input '<EOF>' expecting {'end', 'elseif', 'else'}", 1, 9, 1},
    {"t = {,}",
     "extraneous input ',' expecting {'function', 'nil', 'false', 'true', 'not', '...', '(', '[', '{', "
     "'}', '-', '#', '~', NAME, NORMALSTRING, CHARSTRING, LONGSTRING, INT, HEX, FLOAT, HEX_FLOAT}",
     1, 5, 1},
    {"f = function(..., a) end", "mismatched input ',' expecting ')'", 1, 16, 2},
    {"local function () end", "", 1, 15, 1},
    {"x = 1 +\n\n", "", 3, 0, 1},
    {"for i = 1 do end", "", 1, 10, 1},
    {"a.b", "", 1, 3, 1},
    {"f() = 1", "", 1, 4, 1},
    {"x = 1\ny = = 2\nz = * 3", "", 2, 4, 2},
};

TEST(LuaParser, SyntaxErrors) {
    for (const SyntaxErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.text);
        TLuaSyntax syntax;
        EXPECT_FALSE(syntax.Parse(c.text));
        ASSERT_NE(syntax.Tree(), nullptr);
        ASSERT_NO_FATAL_FAILURE(
            brntest::CheckFirstSyntaxError(syntax.Errors(), syntax.Tokens(), c.message, c.line, c.column, c.count));
    }
}

// A stray "end" is dropped as extraneous: the tree still ends with EOF.
TEST(LuaParser, StrayEndKeepsEof) {
    TLuaSyntax syntax;
    EXPECT_FALSE(syntax.Parse("x = 1 end"));
    auto* chunk = static_cast<LuaParser::ChunkContext*>(syntax.Tree());
    EXPECT_NE(chunk->EOF(), nullptr);
    EXPECT_EQ(chunk->block()->stat().size(), 1u);
}

// A lexical error alone is no syntax error.
TEST(LuaParser, LexicalErrorAloneMakesNoSyntaxError) {
    TLuaSyntax syntax;
    EXPECT_TRUE(syntax.Parse("x = 1 $ y = 2"));
    EXPECT_EQ(syntax.LexicalErrors().size(), 1u);
}

// Brackets nested deeper than 256 are refused before parsing (look-ahead
// over such a nest would take quadratic time); long operator chains that
// would exhaust the stack end as an error too.
TEST(LuaParser, DeepNesting) {
    for (size_t depth : {256u, 257u, 20000u}) {
        SCOPED_TRACE(depth);
        std::string text = "x = ";
        text.append(depth, '(');
        text += "1";
        text.append(depth, ')');
        TLuaSyntax syntax;
        const bool ok = syntax.Parse(text);
        EXPECT_EQ(ok, depth <= 256);
        if (!ok) {
            EXPECT_EQ(syntax.Errors().back().message, "nesting too deep");
            EXPECT_EQ(syntax.Errors().back().column, 4u + 256u);
        }
    }
    TLuaSyntax syntax;
    std::string tables = "x = ";
    for (int i = 0; i < 20000; ++i)
        tables += "{";
    EXPECT_FALSE(syntax.Parse(tables));
    std::string unary = "x = ";
    for (int i = 0; i < 100000; ++i)
        unary += "- ";
    unary += "1";
    EXPECT_FALSE(syntax.Parse(unary));
    EXPECT_EQ(syntax.Errors().back().message, "nesting too deep");
}

// Every Lua file that the system's LuaSocket installs for Lua 5.4 parses.
TEST(LuaParser, LuaSocketSources) {
    const std::filesystem::path root = "/usr/share/lua/5.4";
    std::vector<std::filesystem::path> files;
    for (const char* name : {"socket.lua", "mime.lua", "ltn12.lua"})
        if (std::filesystem::exists(root / name))
            files.push_back(root / name);
    if (std::filesystem::is_directory(root / "socket"))
        for (const auto& entry : std::filesystem::directory_iterator(root / "socket"))
            if (entry.path().extension() == ".lua")
                files.push_back(entry.path());
    if (files.empty())
        GTEST_SKIP() << "LuaSocket's Lua files are not installed";
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        TLuaSyntax syntax;
        EXPECT_TRUE(syntax.Parse(text.str()));
        for (const TSyntaxError& e : syntax.Errors())
            ADD_FAILURE() << e.line << ":" << e.column << " " << e.message;
        EXPECT_TRUE(syntax.LexicalErrors().empty());
        EXPECT_GT(syntax.Tokens().size(), 100u);
    }
}

}  // namespace
