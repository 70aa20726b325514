#pragma once
// Lexing and parsing of Lua text into tokens, a parse tree and syntax errors,
// with everything the tree refers to kept alive.

#include <functional>
#include <unordered_map>
#include <memory>
#include <string>
#include <vector>

#include "zorbel/RecognizerSupport.h"

// The deepest parse tree a text may make, in rule levels below the chunk; a
// deeper one fails with "nesting too deep" and leaves no tree. Room for the
// 256 levels of brackets and blocks that the parser takes (each costs up to
// four rule levels), and shallow enough for the recursive walks of the tree.
constexpr size_t kLuaMaxTreeDepth = 1500;

class LuaLexer;
class LuaParser;

// One statement of the text's outermost block, as the last parse left it.
struct TLuaUnit {
    antlr4::ParserRuleContext* ctx = nullptr;
    size_t highWater = 0;     // furthest token the parse had read when it was done
    size_t errorsAtEnd = 0;   // syntax errors reported up to its end
    bool recovering = false;  // the parser was recovering from an error at its end
};

// What an incremental parse changed in the outermost block: units [0, kept)
// stay, `removed` units after them gave way to `added` new ones, and every
// token index in the units after those moved by `tokenDelta`.
struct TLuaChange {
    size_t kept = 0;
    size_t removed = 0;
    size_t added = 0;
    long tokenDelta = 0;
    // The tokens lexed again: list positions [firstNew, afterNew) of the new
    // list; every token after them is an old one moved by tokenDelta.
    size_t firstNew = 0;
    size_t afterNew = 0;
    // The lexer's index of the first character after the changed ones.
    size_t changeEnd = 0;
    // Set when only one statement or block inside the changed unit was parsed
    // again: its new context, and the first and last token of the old one as
    // list positions before the change.
    antlr4::ParserRuleContext* piece = nullptr;
    long pieceFirst = -1;
    long pieceLast = -1;
};

// Where the parse had read to when a block or statement began, and how many
// changes had been made by then.
struct TLuaEntry {
    size_t reached = 0;
    size_t version = 0;
};

// How one change moved the list positions: those before `restart` stay,
// those from `sync` on move by `tokenDelta`, those between are gone.
struct TLuaShift {
    size_t restart = 0;
    size_t sync = 0;
    long tokenDelta = 0;
};

class TLuaSyntax : private TRecognizerState<LuaLexer, LuaParser> {
public:
    TLuaSyntax();
    ~TLuaSyntax();
    TLuaSyntax(const TLuaSyntax&) = delete;
    TLuaSyntax& operator=(const TLuaSyntax&) = delete;

    // Lexes the UTF-8 text (a leading byte-order mark dropped) and parses it from
    // `chunk` in SLL mode. True when the parser reported no syntax error. Never
    // throws: text that is not UTF-8 has its bad bytes replaced, and nesting too
    // deep for the stack or a failure of the runtime ends as an error record.
    // A text beyond kMaxSourceBytes is refused with one error, unlexed.
    bool Parse(const std::string& text);

    // Lexes only.
    void Lex(const std::string& text);

    // Parses `text`, which replaces the text of the last Parse or Reparse,
    // lexing again only from the change until the tokens agree again and
    // parsing again only the statements of the outermost block that the change
    // reached; the tokens, the tree, the errors and the units come out as a
    // full Parse of `text` would make them. False when that cannot be assured
    // (then nothing was changed and the caller parses in full).
    bool Reparse(const std::string& text, TLuaChange& change);

    // The statements of the outermost block, in text order.
    const std::vector<TLuaUnit>& Units() const { return units; }

    // All tokens of the last text: hidden ones included, skipped white space
    // excluded, EOF last; each token's index is its position in this list.
    const std::vector<antlr4::Token*>& Tokens() const { return tokens; }
    antlr4::ParserRuleContext* Tree() const { return tree; }
    LuaParser* Parser() const { return parser.get(); }
    // Syntax errors of the parser, in report order.
    const std::vector<TSyntaxError>& Errors() const { return parseErrors.errors; }
    // Token-recognition errors of the lexer; the lexer drops the character and
    // goes on, so these make no syntax-error mark of their own.
    const std::vector<TSyntaxError>& LexicalErrors() const { return lexErrors.errors; }

private:
    struct Retired;
    void Reset();
    // The chunk's parse with the units recorded; from `start` (a list
    // position) when it is not 0, stopping where `stopAt` says so.
    void ParseUnits(size_t start, const std::function<bool(size_t next)>& stopAt);
    // A new parser over `stream`, set up as every parse sets it up.
    std::unique_ptr<LuaParser> NewParser();
    // Parses again only the innermost statement or block around the change
    // (list positions [changeFirst, changeEnd) are new) whose parse began before
    // the change, when the last parse was free of errors and the new one ends
    // where the old one did. True when done; nothing is changed otherwise.
    bool ReparseBlock(size_t changeFirst, size_t changeEnd, long tokenDelta, TLuaChange& change);
    // False when the text is refused (too large).
    bool Prepare(const std::string& text);

    TSyntaxErrorCollector lexErrors;
    TSyntaxErrorCollector parseErrors;
    std::vector<TLuaUnit> units;
    // Parsers (with their streams) of earlier parses whose trees still hold
    // units of the current one; dropped at the next full parse.
    std::vector<std::unique_ptr<Retired>> retired;
    // Every block and statement of the tree with how far the parse had read
    // when it began, and the changes since the last full parse; an entry is
    // brought up to date only when it is looked at (EntryOf).
    std::unordered_map<const antlr4::ParserRuleContext*, TLuaEntry> blockEntries;
    std::vector<TLuaShift> shifts;
    static constexpr size_t kNeverEntered = SIZE_MAX / 2;
    size_t EntryOf(const antlr4::ParserRuleContext* ctx) const;
    size_t reparsedTokens = 0;  // tokens parsed again since the last full parse
    bool incremental = false;   // the last parse left what Reparse needs
};
