#pragma once
// Hand-written base of the generated typed-script lexer: it remembers the last
// token of the default channel, from which it decides whether a "/" may open a
// regular-expression literal, and it carries the strict-mode scopes.

#include <cstddef>
#include <memory>
#include <stack>
#include <vector>

#include "antlr4-runtime.h"

class ZorbelBaseLexer : public antlr4::Lexer {
public:
    // Token types that the regular-expression decision tests. They are fixed by
    // the order of the lexer rules; ZorbelSyntax.cpp checks them against the
    // generated lexer at compile time.
    static constexpr size_t kTypeDecrement = 29;   // "--"
    static constexpr size_t kTypeIncrement = 31;   // "++"
    static constexpr size_t kTypeIndexClose = 44;  // "]"
    static constexpr size_t kTypeNull = 58;
    static constexpr size_t kTypeFalse = 59;
    static constexpr size_t kTypeTrue = 60;
    static constexpr size_t kTypeExpClose = 91;    // ")"
    static constexpr size_t kTypeBlockClose = 92;  // "}"
    static constexpr size_t kTypeName = 93;
    static constexpr size_t kTypeInt = 94;
    static constexpr size_t kTypeHex = 95;
    static constexpr size_t kTypeFloat = 96;
    static constexpr size_t kTypeHexFloat = 97;

    explicit ZorbelBaseLexer(antlr4::CharStream* input);

    bool getStrictDefault() const { return strictDefault; }
    void setUseStrictDefault(bool value);
    bool IsStrictMode() const { return strictMode; }

    std::unique_ptr<antlr4::Token> nextToken() override;

    // Every token of the input on all channels, each with its index set to its
    // position in the list, and the EOF token last.
    std::vector<std::unique_ptr<antlr4::Token>> getAllTokens() override;

    void ProcessOpenBrace();
    void ProcessCloseBrace();
    void ProcessStringLiteral();

    bool IsRegexPossible() const;
    // From the predicate of a regular-expression literal, right after its "/"
    // and first character: true when the rest of a literal follows.
    bool RegexAhead();
    // From its action: consumes the rest of the literal (body, "/", flag).
    void SkipRegex();
    // From the predicate of a block comment, right after its "/*": true when a
    // "*/" follows. Its action consumes the rest of the comment.
    bool CommentCloses();
    void SkipComment();

protected:
    // Where the body that starts at `from` ends: the position of its closing
    // "/", or npos when the line (or the input) ends first.
    size_t regexBodyEnd(size_t from);
    size_t regexStep(size_t pos);
    // Where the first "*/" at or after `from` starts, or npos.
    size_t commentClose(size_t from);

    std::stack<bool> strictScopes;
    // For every position that a body scan passed outside escapes and classes:
    // 0 not scanned yet, 1 no literal ends from there, 2 + the position of the
    // closing "/". A scan from any of these positions ends alike, so each
    // position is scanned once however many "/" start a try.
    std::vector<uint32_t> regexEnds;
    const antlr4::CharStream* regexInput = nullptr;
    // The last character class scanned: its "[", where the scan stopped (its
    // "]" or the line end) and the position after it (npos when unclosed).
    size_t classFrom = 0;
    size_t classTo = 0;
    size_t classEnd = 0;
    // The last search for "*/": from where, and what it found (npos: none up
    // to the end). A later search from within that stretch finds the same.
    const antlr4::CharStream* closeInput = nullptr;
    size_t closeFrom = 0;
    size_t closeAt = 0;
    bool hasLastToken = false;
    size_t lastTokenType = 0;
    bool strictDefault = false;
    bool strictMode = false;
};
