#pragma once
// Lexing and parsing of typed-script text into tokens, a parse tree and the
// lexical and syntax errors, with everything the tree refers to kept alive.

#include <memory>
#include <string>
#include <vector>

#include "base/sanitizer.h"
#include "zorbel/RecognizerSupport.h"

class ZorbelLexer;
class ZorbelParser;

// The entry rules that callers parse from.
enum class eZorbelEntry {
    CompileUnit,  // a whole source unit
    BlockEof,     // a bare statement block filling the text
    TypeEof,      // one type
    Types,        // a comma-separated list of types
    TypeList,     // a signature: optional ".", name, type arguments, parenthesised types
    Block,        // a statement block, without the end-of-input check
};

// The deepest parse tree a text may make, in rule levels below the entry
// rule ("else if" chains counting as nested); a deeper one fails with
// "nesting too deep". Far beyond written code, and shallow enough for every
// recursive pass over the tree and its nodes within 1 MiB of stack; the
// address sanitizer's frames are several times larger.
constexpr size_t kZorbelMaxTreeDepth = kBrnAddressSanitizer ? 1000 : 2000;

class TZorbelSyntax : private TRecognizerState<ZorbelLexer, ZorbelParser> {
public:
    TZorbelSyntax();
    ~TZorbelSyntax();
    TZorbelSyntax(const TZorbelSyntax&) = delete;
    TZorbelSyntax& operator=(const TZorbelSyntax&) = delete;

    // Lexes the UTF-8 text and parses it from the entry rule (SLL prediction,
    // and full-context prediction again where SLL finds an error). True when neither
    // the lexer nor the parser reported an error. Never throws: text that is
    // not UTF-8, nesting too deep for the stack and failures of the runtime end
    // as error records. A text beyond kMaxSourceBytes is refused with one
    // error, unlexed.
    bool Parse(const std::string& text, eZorbelEntry entry = eZorbelEntry::CompileUnit);

    // Lexes only: fills Tokens() and the lexical errors.
    bool Lex(const std::string& text);

    // All tokens of the last text, on every channel, EOF last; each token's
    // index is its position in this list.
    const std::vector<antlr4::Token*>& Tokens() const { return tokens; }
    // Only the tokens of the default channel, in order (EOF included).
    std::vector<antlr4::Token*> DefaultChannelTokens() const;
    // The tree of the last Parse, owned by the parser; null after Lex, when the
    // parse could not run or when the tree is deeper than kZorbelMaxTreeDepth.
    antlr4::ParserRuleContext* Tree() const { return tree; }
    ZorbelParser* Parser() const { return parser.get(); }
    const std::vector<TSyntaxError>& Errors() const { return collector.errors; }
    bool HasErrors() const { return !collector.errors.empty(); }
    // Whether the lexer ended its last text outside every string and
    // interpolation, as it starts one.
    bool LexerEndedClean() const;

private:
    void Reset();
    bool Prepare(const std::string& text);

    TSyntaxErrorCollector collector;
};

// A parser over a text that predicts as the runtime alone does, without the
// table: what the table is learnt from, and what it is checked against.
class TZbRuntimeParse {
public:
    TZbRuntimeParse(const std::string& text, antlr4::atn::PredictionMode mode);
    ~TZbRuntimeParse();
    ZorbelParser& Parser() { return *parser; }

private:
    std::unique_ptr<TSourceInput> input;
    std::unique_ptr<ZorbelLexer> lexer;
    std::vector<std::unique_ptr<antlr4::Token>> tokens;
    std::unique_ptr<TTokenStream> stream;
    std::unique_ptr<ZorbelParser> parser;
};
