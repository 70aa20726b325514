#pragma once
// Lexing and parsing of Lua text into tokens, a parse tree and syntax errors,
// with everything the tree refers to kept alive.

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
  void Reset();
  // False when the text is refused (too large).
  bool Prepare(const std::string& text);

  TSyntaxErrorCollector lexErrors;
  TSyntaxErrorCollector parseErrors;
};
