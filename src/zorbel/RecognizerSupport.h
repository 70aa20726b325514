#pragma once
// What the generated recognisers of both script languages share: error
// records, a listener that collects them, text checks before the runtime sees
// the text, and a guard against nesting that would exhaust the stack.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "antlr4-runtime.h"

// One lexical or syntax error, as the recognisers report it.
struct TSyntaxError {
  std::string message;  // the runtime's message text
  size_t line = 0;      // from 1
  size_t column = 0;    // in characters, from 0
  long tokenIndex = -1; // offending token's index in the token list; -1 for lexical errors
  bool lexical = false; // reported by the lexer
};

// Collects every error that the lexer or the parser reports.
class TSyntaxErrorCollector : public antlr4::BaseErrorListener {
public:
  void syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line,
                   size_t charPositionInLine, const std::string& msg, std::exception_ptr e) override;

  std::vector<TSyntaxError> errors;

  // Records a failure that has no position (the runtime gave up).
  void AddInternal(const std::string& message);
};

// The text with every byte sequence that is not well-formed UTF-8 (stray
// continuation bytes, truncated or overlong sequences, surrogates, values past
// U+10FFFF) replaced by U+FFFD, so that the runtime's decoder cannot fail.
// `replaced` receives the number of replacements.
std::string brnCleanUtf8(std::string_view text, size_t* replaced = nullptr);

// The first token at which brackets nest deeper than `limit`, or null. Deep
// nesting makes the parser's look-ahead scan the rest of the nest at every
// level, so such texts are refused before parsing. `open` and `close` list the
// bracket token types.
antlr4::Token* brnTooDeepNesting(const std::vector<antlr4::Token*>& tokens, const std::vector<size_t>& open,
                                 const std::vector<size_t>& close, size_t limit);

// Thrown by TRecursionGuard when a parse nests too deeply for the stack.
class TRecursionTooDeep : public std::exception {
public:
  const char* what() const noexcept override { return "nesting too deep"; }
};

// A parse listener that watches the stack at every rule entry and stops the
// parse (by throwing TRecursionTooDeep) before deeply nested input can exhaust
// the thread's stack. Construct it on the thread that parses, right before
// the parse.
class TRecursionGuard : public antlr4::tree::ParseTreeListener {
public:
  TRecursionGuard();

  void visitTerminal(antlr4::tree::TerminalNode*) override {}
  void visitErrorNode(antlr4::tree::ErrorNode*) override {}
  void enterEveryRule(antlr4::ParserRuleContext*) override;
  void exitEveryRule(antlr4::ParserRuleContext*) override {}

private:
  uintptr_t limit = 0;  // lowest frame address a rule may enter at
};
