// The typed-script lexer: token kinds, regular-expression literals, the three
// modes of interpolated strings, lexical errors and the token list.

#include <gtest/gtest.h>

#include "zorbel_test_util.h"

namespace {

using zbtest::TokenString;

// One row of the default-channel table. Each text must lex without an error, because the test that
// walks the table expects Lex to return true; texts that fail belong in kErrorCases.
struct LexCase {
    const char* text;
    const char* tokens;  // default-channel tokens, EOF left out
};

// The operator and number rows fix where one token stops and the next begins. ">>" comes as two
// T21 tokens, so a run of ">" can close nested type arguments one at a time, while ">>=" is a
// single TASR and "<<" a single T7. A dot joins a number when the whole form fits: "1.5" is FLOAT,
// but "1." is INT T37, and "0x1.8" without an exponent falls apart into HEX T37 INT.
const LexCase kTokenCases[] = {
    {"a>>b", "NAME T21 T21 NAME"},
    {"a>>=b", "NAME TASR NAME"},
    {"a<<=b <<c", "NAME TASL NAME T7 NAME"},
    {"1.", "INT T37"},
    {"1.5 1e5 1.5e-3d", "FLOAT FLOAT FLOAT"},
    {"0x1p4 0x.8p1", "HEX_FLOAT HEX_FLOAT"},
    {"0x1.8", "HEX T37 INT"},
    {"10L 0xFFl", "INT HEX"},
    {"1...5", "INT TRANGE INT"},
    {"a..<b ..>c", "NAME TRANGEL NAME TRANGER NAME"},
    {"#a", "T29 NAME"},
    {"a #! rest of line\nb", "NAME NAME"},
    {"/* a /* b */ c */", "NAME T27 T22"},
    {"x // comment\ny", "NAME NAME"},
    {"try catch repeat until function", "T40 T41 T45 T46 T51"},
    {"tryx Class iff", "NAME NAME NAME"},
    {"a?.b ?? c ? d : e", "NAME TQIndex NAME T13 NAME T14 NAME T35 NAME"},
    {"x => [] [ ]", "NAME T17 TARR T38 T39"},
    {"a--b a++b", "NAME T24 NAME NAME T26 NAME"},
    {"'a' '\\n' '\\x41'", "ONECHAR_STRING ONECHAR_STRING ONECHAR_STRING"},
    {"L\"x\"", "INTERPOLATED_REGULAR_WSTRING_START REGULAR_STRING_INSIDE DOUBLE_QUOTE_INSIDE"},
    {"L \"x\"", "NAME INTERPOLATED_REGULAR_STRING_START REGULAR_STRING_INSIDE DOUBLE_QUOTE_INSIDE"},
    {"@L\"x\" @\"y\"", "INTERPOLATED_VERBATIM_WSTRING_START VERBATIM_INSIDE_STRING DOUBLE_QUOTE_INSIDE "
                       "INTERPOLATED_VERBATIM_STRING_START VERBATIM_INSIDE_STRING DOUBLE_QUOTE_INSIDE"},
    // Regular expressions at the start and after operators, division after operands.
    {"/ab+c/g", "REGEX"},
    {"a / b / c", "NAME T22 NAME T22 NAME"},
    {"x = /a[/]b/i;", "NAME T34 REGEX T3"},
    {"f(/a/, /b/)", "NAME EXP_OPEN REGEX T36 REGEX EXP_CLOSE"},
    {"return /a\\/b/;", "T56 REGEX T3"},
    {"f() / 2 / 3", "NAME EXP_OPEN EXP_CLOSE T22 INT T22 INT"},
    {"x++ / 2 / 3", "NAME T26 T22 INT T22 INT"},
    {"null / 2 / 3", "T52 T22 INT T22 INT"},
    {"1.5 / 2 / 3", "FLOAT T22 INT T22 INT"},
    {"a /= 2", "NAME T32 INT"},
    // A "]" ends an operand: what follows is a division.
    {"x = a[0] / 2 / 3;", "NAME T34 NAME T38 INT T39 T22 INT T22 INT T3"},
    {"x = [1] / 2 / 3;", "NAME T34 T38 INT T39 T22 INT T22 INT T3"},
    // Hidden tokens do not count as the last token.
    {"a /* c */ / b / c", "NAME T22 NAME T22 NAME"},
    // Interpolated strings.
    {"\"a${b}c\"",
     "INTERPOLATED_REGULAR_STRING_START REGULAR_STRING_INSIDE NAME REGULAR_STRING_INSIDE DOUBLE_QUOTE_INSIDE"},
    {"\"${x | 0.00}\"", "INTERPOLATED_REGULAR_STRING_START NAME T5 FORMAT_STRING DOUBLE_QUOTE_INSIDE"},
    {"\"${f(a | b)}\"", "INTERPOLATED_REGULAR_STRING_START NAME EXP_OPEN NAME T5 NAME EXP_CLOSE DOUBLE_QUOTE_INSIDE"},
    {"\"${a | b | c}\"", "INTERPOLATED_REGULAR_STRING_START NAME T5 NAME T5 FORMAT_STRING DOUBLE_QUOTE_INSIDE"},
    {"\"${ g(x => { return x; }) }\"",
     "INTERPOLATED_REGULAR_STRING_START NAME EXP_OPEN NAME T17 BLOCK_OPEN T56 NAME T3 BLOCK_CLOSE EXP_CLOSE "
     "DOUBLE_QUOTE_INSIDE"},
    {"\"${x|ab}}}\"", "INTERPOLATED_REGULAR_STRING_START NAME T5 FORMAT_STRING FORMAT_STRING DOUBLE_QUOTE_INSIDE"},
    {"\"$name and $$\"",
     "INTERPOLATED_REGULAR_STRING_START SIMPLE_NAME REGULAR_STRING_INSIDE DOUBLE_DOLLAR DOUBLE_QUOTE_INSIDE"},
    {"\"${}\"", "INTERPOLATED_REGULAR_STRING_START DOUBLE_QUOTE_INSIDE"},
    {"\"a\\n\\u{41}\"",
     "INTERPOLATED_REGULAR_STRING_START REGULAR_STRING_INSIDE REGULAR_CHAR_INSIDE REGULAR_CHAR_INSIDE "
     "DOUBLE_QUOTE_INSIDE"},
    {"@\"C:\\dir\"\"x\"",
     "INTERPOLATED_VERBATIM_STRING_START VERBATIM_INSIDE_STRING VERBATIM_DOUBLE_QUOTE_INSIDE VERBATIM_INSIDE_STRING "
     "DOUBLE_QUOTE_INSIDE"},
    {"\"a\"\"b\"", "INTERPOLATED_REGULAR_STRING_START REGULAR_STRING_INSIDE DOUBLE_QUOTE_INSIDE "
                   "INTERPOLATED_REGULAR_STRING_START REGULAR_STRING_INSIDE DOUBLE_QUOTE_INSIDE"},
    // Nested strings keep their own verbatim flags and brace depths.
    {"\"${ @\"v\\${w}\" }x\"",
     "INTERPOLATED_REGULAR_STRING_START INTERPOLATED_VERBATIM_STRING_START VERBATIM_INSIDE_STRING NAME "
     "DOUBLE_QUOTE_INSIDE REGULAR_STRING_INSIDE DOUBLE_QUOTE_INSIDE"},
    {"\"${ a | x }\" | b", "INTERPOLATED_REGULAR_STRING_START NAME T5 FORMAT_STRING DOUBLE_QUOTE_INSIDE T5 NAME"},
    // Outside interpolations "{" and "}" are plain tokens and "|" never switches modes.
    {"{ a | b }", "BLOCK_OPEN NAME T5 NAME BLOCK_CLOSE"},
};

TEST(ZorbelLexer, DefaultChannelTokens) {
    for (const LexCase& c : kTokenCases) {
        SCOPED_TRACE(c.text);
        // A fresh object for each row keeps string modes, brace depths and the last token seen
        // from carrying over into the next text.
        TZorbelSyntax syntax;
        EXPECT_TRUE(syntax.Lex(c.text));
        EXPECT_EQ(TokenString(syntax, false), c.tokens);
        // Lex returns only a bool, so each collected message is added as a failure of its own to
        // show why a row was refused.
        for (const TSyntaxError& e : syntax.Errors())
            ADD_FAILURE() << e.message;
    }
}

// One row of the table that also shows hidden tokens, written as TYPE(hidden):text. Blanks and
// line feeds are tokens too, but the expected strings leave them out, as they do EOF.
struct TextCase {
    const char* text;
    const char* tokens;  // all channels, with texts
};

// These rows show what the default channel hides. The "}" that ends an interpolation is a hidden
// BLOCK_CLOSE after a plain expression, but a hidden CLOSE_BRACE_INSIDE after a format. Within a
// format "}}" is text: in "ab}}}" the first two braces form a FORMAT_STRING and the third closes.
const TextCase kTextCases[] = {
    {"\"a${b}c\"", "INTERPOLATED_REGULAR_STRING_START:\" REGULAR_STRING_INSIDE:a OPEN_BRACE_INSIDE(hidden):${ NAME:b "
                   "BLOCK_CLOSE(hidden):} REGULAR_STRING_INSIDE:c DOUBLE_QUOTE_INSIDE:\""},
    {"\"${x | 0.00}\"",
     "INTERPOLATED_REGULAR_STRING_START:\" OPEN_BRACE_INSIDE(hidden):${ NAME:x T5:| FORMAT_STRING: 0.00 "
     "CLOSE_BRACE_INSIDE(hidden):} DOUBLE_QUOTE_INSIDE:\""},
    {"\"${x|ab}}}\"", "INTERPOLATED_REGULAR_STRING_START:\" OPEN_BRACE_INSIDE(hidden):${ NAME:x T5:| FORMAT_STRING:ab "
                      "FORMAT_STRING:}} CLOSE_BRACE_INSIDE(hidden):} DOUBLE_QUOTE_INSIDE:\""},
    {"\"${ g(x => { return x; }) }\"",
     "INTERPOLATED_REGULAR_STRING_START:\" OPEN_BRACE_INSIDE(hidden):${ NAME:g EXP_OPEN:( NAME:x T17:=> "
     "BLOCK_OPEN:{ T56:return NAME:x T3:; BLOCK_CLOSE:} EXP_CLOSE:) BLOCK_CLOSE(hidden):} DOUBLE_QUOTE_INSIDE:\""},
    {"/* a /* b */ c */", "COMMENT(hidden):/* a /* b */ NAME:c T27:* T22:/"},
    {"#!x y\n#z", "SHEBANG(hidden):#!x y T29:# NAME:z"},
    {"x = a[0] / 2 / 3;", "NAME:x T34:= NAME:a T38:[ INT:0 T39:] T22:/ INT:2 T22:/ INT:3 T3:;"},
    // A regular expression is not in the set of operands, so a "/" after it opens another.
    {"/ab+c/g /x/", "REGEX:/ab+c/g REGEX:/x/"},
};

TEST(ZorbelLexer, AllChannelsWithTexts) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.text);
        TZorbelSyntax syntax;
        EXPECT_TRUE(syntax.Lex(c.text));
        // The first flag adds the tokens of hidden channels, the second appends the text of each
        // token after a colon.
        EXPECT_EQ(TokenString(syntax, true, true), c.tokens);
    }
}

// One row for a text that must fail. Only the first error is compared, so a text may cause further
// ones without failing its row.
struct ErrorCase {
    const char* text;
    const char* tokens;   // default-channel tokens after the errors
    const char* message;  // the first error
    size_t line, column;
};

const ErrorCase kErrorCases[] = {
    {"a \xC3\xA9 b", "NAME NAME", "token recognition error at: '\xC3\xA9'", 1, 2},
    {"a\vb", "NAME NAME", "token recognition error at: '\v'", 1, 1},
    // The runtime drops what it tried to match: here the whole of 'ab'.
    {"x\n  'ab'", "NAME", "token recognition error at: ''ab'", 2, 2},
    {"\"\\d\"", "INTERPOLATED_REGULAR_STRING_START DOUBLE_QUOTE_INSIDE", "token recognition error at: '\\d'", 1, 1},
    {"\"$ x\"", "INTERPOLATED_REGULAR_STRING_START REGULAR_STRING_INSIDE DOUBLE_QUOTE_INSIDE",
     "token recognition error at: '$ '", 1, 1},
    // An interpolation left open after a "|": the look-ahead stops at the end.
    {"\"${a |", "INTERPOLATED_REGULAR_STRING_START NAME T5", "unterminated interpolation at: '|'", 1, 5},
    {"\"${a | b", "INTERPOLATED_REGULAR_STRING_START NAME T5 NAME", "unterminated interpolation at: '|'", 1, 5},
    // Bytes that are not UTF-8 are reported and replaced before the runtime sees them.
    {"a \xFF b", "NAME NAME", "invalid UTF-8 in the source text", 0, 0},
    {"\"\xC0\xAF\"", "INTERPOLATED_REGULAR_STRING_START REGULAR_STRING_INSIDE DOUBLE_QUOTE_INSIDE",
     "invalid UTF-8 in the source text", 0, 0},
};

TEST(ZorbelLexer, LexicalErrorsAreReported) {
    for (const ErrorCase& c : kErrorCases) {
        SCOPED_TRACE(c.text);
        TZorbelSyntax syntax;
        EXPECT_FALSE(syntax.Lex(c.text));
        // Lexing goes on after an error, so the tokens on both sides of the bad text must still be
        // there.
        EXPECT_EQ(TokenString(syntax, false), c.tokens);
        // This has to be an ASSERT: front() on an empty list is undefined behaviour.
        ASSERT_FALSE(syntax.Errors().empty());
        const TSyntaxError& e = syntax.Errors().front();
        EXPECT_EQ(e.message, c.message);
        EXPECT_TRUE(e.lexical);
        EXPECT_EQ(e.line, c.line);
        EXPECT_EQ(e.column, c.column);
        // No token is made from text the lexer rejects, so a lexical error carries -1 in place of
        // an index into the token list.
        EXPECT_EQ(e.tokenIndex, -1);
    }
}

// A lexical error fails a compilation even where the parser finds nothing wrong.
TEST(ZorbelLexer, LexicalErrorFailsTheParse) {
    TZorbelSyntax syntax;
    // "\d" is no known escape and is dropped, which leaves a well-formed string for the parser.
    // The single error below is therefore the lexer's, and it alone makes Parse return false.
    EXPECT_FALSE(syntax.Parse("x = \"a\\db\";", eZorbelEntry::BlockEof));
    ASSERT_EQ(syntax.Errors().size(), 1u);
    EXPECT_TRUE(syntax.Errors()[0].lexical);
    // A false result does not mean there is no tree: callers have to look at the result or the
    // errors, not at the tree, to learn whether the source was accepted.
    ASSERT_NE(syntax.Tree(), nullptr);
}

TEST(ZorbelLexer, UnterminatedFormatEndsWithoutHang) {
    TZorbelSyntax syntax;
    std::string text = "class C { void f() { x = \"${a |";
    // The long run of blanks gives the look-ahead from "|" a great deal to cross before it meets
    // the end of the text instead of a closing brace.
    text.append(100000, ' ');
    EXPECT_FALSE(syntax.Parse(text));
    ASSERT_FALSE(syntax.Errors().empty());
    EXPECT_EQ(syntax.Errors()[0].message, "unterminated interpolation at: '|'");
    // EOF as the last token shows that lexing reached the end of the source and did not stop at
    // the open interpolation.
    EXPECT_EQ(syntax.Tokens().back()->getType(), antlr4::Token::EOF);
}

TEST(ZorbelLexer, PositionsCountCodePoints) {
    TZorbelSyntax syntax;
    // The string holds a two-byte and a three-byte character. Counted in code points, the quotes
    // are at 0 and 3, the blank at 4 and "x" at 5; counted in bytes, "x" would be at 8.
    ASSERT_TRUE(syntax.Lex("\"\xC3\xA9\xE2\x82\xAC\" x"));
    const auto toks = syntax.DefaultChannelTokens();
    // The five are the opening quote, the string's text, the closing quote, "x" and EOF.
    ASSERT_EQ(toks.size(), 5u);
    // Positions count code points, but getText gives back the UTF-8 bytes of the source.
    EXPECT_EQ(toks[1]->getText(), "\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(toks[3]->getText(), "x");
    EXPECT_EQ(toks[3]->getCharPositionInLine(), 5u);
    EXPECT_EQ(toks[3]->getStartIndex(), 5u);
}

TEST(ZorbelLexer, TokenListIndexesAndEof) {
    TZorbelSyntax syntax;
    ASSERT_TRUE(syntax.Lex("a /* c */ b\n// d\n"));
    const auto& toks = syntax.Tokens();
    ASSERT_EQ(toks.size(), 9u);  // a, blank, comment, blank, b, line feed, comment, line feed, EOF
    // The index of a token is its place in the full list, hidden tokens included, so "b" has index
    // 4 although it is second on the default channel.
    for (size_t i = 0; i < toks.size(); ++i)
        EXPECT_EQ(toks[i]->getTokenIndex(), i);
    EXPECT_EQ(toks.back()->getType(), antlr4::Token::EOF);
    // "a", "b" and EOF: the EOF token is on the default channel, so code that walks this list has
    // to expect it at the end.
    EXPECT_EQ(syntax.DefaultChannelTokens().size(), 3u);
}

// The lexer's own token list: every channel, indexes from 0, EOF last.
TEST(ZorbelLexer, GetAllTokensEndsWithEof) {
    // The empty text must yield EOF alone, and the unclosed string must still end with it.
    for (const char* text : {"", "a /* c */ \"x${y}\" 1", "\"open"}) {
        SCOPED_TRACE(text);
        antlr4::ANTLRInputStream input(text);
        ZorbelLexer lexer(&input);
        // The runtime attaches a listener that prints to the console; without it, errors from the
        // unclosed string stay out of the test output.
        lexer.removeErrorListeners();
        // The runtime's own getAllTokens stops before EOF, and indexes are normally given out by a
        // token stream. No stream is used here, so the lexer itself has to provide both.
        auto toks = lexer.getAllTokens();
        ASSERT_FALSE(toks.empty());
        EXPECT_EQ(toks.back()->getType(), antlr4::Token::EOF);
        // The bound leaves out the last token, which is the EOF checked above. Written as i + 1,
        // it cannot wrap around as size() - 1 would on an empty list.
        for (size_t i = 0; i + 1 < toks.size(); ++i) {
            EXPECT_EQ(toks[i]->getTokenIndex(), i);
            EXPECT_NE(toks[i]->getType(), antlr4::Token::EOF);
        }
    }
    antlr4::ANTLRInputStream input("a /* c */ \"x${y}\" 1");
    ZorbelLexer lexer(&input);
    auto toks = lexer.getAllTokens();
    EXPECT_EQ(toks.size(), 13u);  // a, blank, comment, blank, start, x, ${, y, }, end, blank, 1, EOF
}

// The last default-channel token decides the regular-expression question.
TEST(ZorbelLexer, RegexDecisionFollowsDefaultChannel) {
    // Each text is followed by " /x/ 1". After "a" this gives NAME T22 NAME T22 INT, two
    // divisions; after "(" it gives EXP_OPEN REGEX INT. The line feed in the last row ends the
    // comment, which would otherwise swallow the slashes.
    struct Case {
        const char* text;
        bool possibleAfter;
    } cases[] = {
        {"", true},       {"a", false},   {"1", false},         {")", false},       {"]", false},
        {"}", false},     {"++", false},  {"--", false},        {"true", false},    {"null", false},
        {"0x1", false},   {"1.5", false}, {"(", true},          {"=", true},        {",", true},
        {"return", true}, {"[", true},    {"a /* x */", false}, {"+ // x\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TZorbelSyntax syntax;
        syntax.Lex(std::string(c.text) + " /x/ 1");
        // Searching for the bare name is enough, since no other token kind these texts produce
        // contains "REGEX".
        EXPECT_EQ(TokenString(syntax, false).find("REGEX") != std::string::npos, c.possibleAfter);
    }
}

TEST(ZorbelLexer, StrictScopes) {
    // The text is empty because the brace methods are called directly, so the scopes change
    // without any token being read.
    antlr4::ANTLRInputStream input("");
    ZorbelLexer lexer(&input);
    EXPECT_FALSE(lexer.IsStrictMode());
    lexer.setUseStrictDefault(true);
    EXPECT_TRUE(lexer.getStrictDefault());
    // With no scope open, the current mode follows the default as soon as it is set.
    EXPECT_TRUE(lexer.IsStrictMode());
    lexer.ProcessOpenBrace();
    EXPECT_TRUE(lexer.IsStrictMode());
    // Changing the default leaves scopes that are already open alone: the one opened above stays
    // strict, and the next one copies it rather than the new default.
    lexer.setUseStrictDefault(false);
    lexer.ProcessOpenBrace();  // inherits the enclosing scope's flag
    EXPECT_TRUE(lexer.IsStrictMode());
    // Two scopes are open here. The first two closes remove them, and the third finds none left
    // and must not fail; the mode then comes from the default, which is false by now.
    lexer.ProcessCloseBrace();
    lexer.ProcessCloseBrace();
    lexer.ProcessCloseBrace();  // more closes than opens fall back to the default
    EXPECT_FALSE(lexer.IsStrictMode());
}

}  // namespace
