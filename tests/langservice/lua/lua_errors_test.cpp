// Syntax errors of a Lua parse as warning records on their offending tokens,
// and trees too deep for the walks that follow the parse.

#include <gtest/gtest.h>

#include <string>

#include "langservice/lua/LuaErrorListener.h"
#include "lua_test_util.h"

namespace {

struct ErrorCase {
    const char* text;
    std::vector<std::string> tokens;  // offending token texts, in report order
};

std::vector<TError> Records(const std::string& text, TLuaSyntax& syntax) {
    syntax.Parse(text);
    LuaErrorListener listener(text);
    listener.Collect(syntax);
    EXPECT_EQ(listener.text, text);
    return listener.errors;
}

TEST(LuaErrors, OneWarningRecordPerReportOnItsToken) {
    const ErrorCase cases[] = {
        {"x = 1\nprint(x)", {}},
        // a stray character that starts no token is dropped by the lexer alone
        {"x = 1 $ y = 2", {}},
        {"x = = 1\ny = = 2", {"=", "="}},
        {"if x then y = 1", {"<EOF>"}},
        {"function f() return", {"<EOF>"}},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.text);
        TLuaSyntax syntax;
        const std::vector<TError> records = Records(c.text, syntax);
        ASSERT_EQ(records.size(), c.tokens.size());
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].isError, 0);
            EXPECT_EQ(records[i].firstToken, records[i].lastToken);
            ASSERT_GE(records[i].firstToken, 0);
            ASSERT_LT(size_t(records[i].firstToken), syntax.Tokens().size());
            EXPECT_EQ(syntax.Tokens()[records[i].firstToken]->getText(), c.tokens[i]);
            EXPECT_EQ(records[i].message, syntax.Errors()[i].message);
        }
    }
}

TEST(LuaErrors, TheEndOfTextTokenIsTheLastOfTheList) {
    TLuaSyntax syntax;
    const std::vector<TError> records = Records("while true do", syntax);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(size_t(records[0].firstToken), syntax.Tokens().size() - 1);
    EXPECT_EQ(syntax.Tokens().back()->getType(), antlr4::Token::EOF);
}

TEST(LuaErrors, RefusedTextsHaveRecordsToo) {
    TLuaSyntax syntax;
    std::vector<TError> records = Records(std::string(kMaxSourceBytes + 1, ' '), syntax);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].firstToken, -1);
    std::string nest = "x = ";
    nest.append(300, '(');
    records = Records(nest, syntax);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "nesting too deep");
    EXPECT_EQ(syntax.Tokens()[records[0].firstToken]->getText(), "(");
}

// An operator chain parses by a loop, but its tree is as deep as the chain is
// long: it is dropped with an error instead of being walked.
TEST(LuaErrors, DeepOperatorChainsAreRefused) {
    const struct {
        const char* name;
        std::string unit;
        size_t count;
        bool ok;
    } cases[] = {
        {"100,000 sums", " + 1", 100000, false},
        {"100,000 concatenations", " .. 1", 100000, false},
        {"300 sums", " + 1", 300, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "x = 1";
        text.reserve(c.unit.size() * c.count + 8);
        for (size_t i = 0; i < c.count; ++i)
            text += c.unit;
        TLuaSyntax syntax;
        EXPECT_EQ(syntax.Parse(text), c.ok);
        if (c.ok) {
            EXPECT_NE(syntax.Tree(), nullptr);
        } else {
            EXPECT_EQ(syntax.Tree(), nullptr);
            ASSERT_EQ(syntax.Errors().size(), 1u);
            EXPECT_EQ(syntax.Errors()[0].message, "nesting too deep");
        }
    }
    // a 100,000-link index chain is flat
    std::string chain = "x = a";
    for (int i = 0; i < 100000; ++i)
        chain += ".b";
    TLuaSyntax syntax;
    EXPECT_TRUE(syntax.Parse(chain));
}

}  // namespace
