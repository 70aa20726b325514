#include "zorbel/ZorbelBaseLexer.h"

ZorbelBaseLexer::ZorbelBaseLexer(antlr4::CharStream* input) : antlr4::Lexer(input) {}

void ZorbelBaseLexer::setUseStrictDefault(bool value) {
  strictDefault = value;
  strictMode = value;
}

std::unique_ptr<antlr4::Token> ZorbelBaseLexer::nextToken() {
  std::unique_ptr<antlr4::Token> next = antlr4::Lexer::nextToken();
  if (next && next->getChannel() == antlr4::Token::DEFAULT_CHANNEL) {
    hasLastToken = true;
    lastTokenType = next->getType();
  }
  return next;
}

std::vector<std::unique_ptr<antlr4::Token>> ZorbelBaseLexer::getAllTokens() {
  std::vector<std::unique_ptr<antlr4::Token>> tokens;
  for (;;) {
    std::unique_ptr<antlr4::Token> t = nextToken();
    if (!t) break;
    const bool isEof = t->getType() == antlr4::Token::EOF;
    if (!isEof) {
      if (auto* writable = dynamic_cast<antlr4::WritableToken*>(t.get()))
        writable->setTokenIndex(tokens.size());
    }
    tokens.push_back(std::move(t));
    if (isEof) break;
  }
  return tokens;
}

void ZorbelBaseLexer::ProcessOpenBrace() {
  strictMode = (!strictScopes.empty() && strictScopes.top()) ? true : strictDefault;
  strictScopes.push(strictMode);
}

void ZorbelBaseLexer::ProcessCloseBrace() {
  if (!strictScopes.empty()) {
    strictMode = strictScopes.top();
    strictScopes.pop();
  } else {
    strictMode = strictDefault;
  }
}

void ZorbelBaseLexer::ProcessStringLiteral() {
  if (!hasLastToken) return;
  const std::string text = getText();
  if (text == "\"use strict\"" || text == "'use strict'") {
    if (!strictScopes.empty()) strictScopes.pop();
    strictMode = true;
    strictScopes.push(true);
  }
}

bool ZorbelBaseLexer::IsRegexPossible() const {
  if (!hasLastToken) return true;
  switch (lastTokenType) {
    // After an operand a "/" divides. A closing "]" ends an operand too
    // (an index or an array), so "a[0] / 2" is a division.
    case kTypeDecrement:
    case kTypeIncrement:
    case kTypeIndexClose:
    case kTypeNull:
    case kTypeFalse:
    case kTypeTrue:
    case kTypeExpClose:
    case kTypeBlockClose:
    case kTypeName:
    case kTypeInt:
    case kTypeHex:
    case kTypeFloat:
    case kTypeHexFloat:
      return false;
    default:
      return true;
  }
}
