#include "luaservice/LuaSyntax.h"

#include "luaservice/LuaLexer.h"
#include "luaservice/LuaParser.h"

// Far deeper than scripts that people write; shallow enough that look-ahead
// over a nest stays quick ("(" may open a variable or an expression, and the
// parser looks past the matching ")" to tell).
static constexpr size_t kMaxNesting = 256;

TLuaSyntax::TLuaSyntax() = default;

TLuaSyntax::~TLuaSyntax() { Reset(); }

void TLuaSyntax::Reset() {
  // The tree belongs to the parser, the tokens to the stream: free in that order.
  tree = nullptr;
  parser.reset();
  tokens.clear();
  stream.reset();
  lexer.reset();
  input.reset();
  lexErrors.errors.clear();
  parseErrors.errors.clear();
}

void TLuaSyntax::Prepare(const std::string& text) {
  Reset();
  std::string_view view(text);
  if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  input = std::make_unique<antlr4::ANTLRInputStream>(brnCleanUtf8(view));
  lexer = std::make_unique<LuaLexer>(input.get());
  lexer->addErrorListener(&lexErrors);
  stream = std::make_unique<antlr4::CommonTokenStream>(lexer.get());
  stream->fill();
  tokens = stream->getTokens();
}

void TLuaSyntax::Lex(const std::string& text) {
  try {
    Prepare(text);
  } catch (const std::exception& e) {
    lexErrors.AddInternal(std::string("lexer failure: ") + e.what());
  } catch (...) {
    lexErrors.AddInternal("lexer failure");
  }
}

bool TLuaSyntax::Parse(const std::string& text) {
  try {
    Prepare(text);
    if (antlr4::Token* deep = brnTooDeepNesting(tokens, {LuaLexer::T7, LuaLexer::T9, LuaLexer::T11},
                                                {LuaLexer::T8, LuaLexer::T10, LuaLexer::T12}, kMaxNesting)) {
      TSyntaxError err;
      err.message = "nesting too deep";
      err.line = deep->getLine();
      err.column = deep->getCharPositionInLine();
      err.tokenIndex = static_cast<long>(deep->getTokenIndex());
      parseErrors.errors.push_back(std::move(err));
      return false;
    }
    stream->seek(0);
    parser = std::make_unique<LuaParser>(stream.get());
    parser->getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(antlr4::atn::PredictionMode::SLL);
    parser->addErrorListener(&parseErrors);
    TRecursionGuard guard;
    parser->addParseListener(&guard);
    tree = parser->chunk();
    parser->removeParseListener(&guard);
  } catch (const TRecursionTooDeep&) {
    tree = nullptr;
    if (parser) parser->removeParseListeners();
    TSyntaxError err;
    err.message = "nesting too deep";
    if (const antlr4::Token* at = stream ? stream->LT(1) : nullptr) {
      err.line = at->getLine();
      err.column = at->getCharPositionInLine();
      err.tokenIndex = static_cast<long>(at->getTokenIndex());
    }
    parseErrors.errors.push_back(std::move(err));
  } catch (const std::exception& e) {
    tree = nullptr;
    if (parser) parser->removeParseListeners();
    parseErrors.AddInternal(std::string("parser failure: ") + e.what());
  } catch (...) {
    tree = nullptr;
    if (parser) parser->removeParseListeners();
    parseErrors.AddInternal("parser failure");
  }
  return parseErrors.errors.empty();
}
