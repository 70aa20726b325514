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

protected:
  std::stack<bool> strictScopes;
  bool hasLastToken = false;
  size_t lastTokenType = 0;
  bool strictDefault = false;
  bool strictMode = false;
};
