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
  Clear();
  lexErrors.errors.clear();
  parseErrors.errors.clear();
}

bool TLuaSyntax::Prepare(const std::string& text) {
  Reset();
  if (text.size() > kMaxSourceBytes) {
    lexErrors.errors.push_back(brnSourceTooLarge(text.size()));
    return false;
  }
  std::string_view view(text);
  if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF") view.remove_prefix(3);
  OpenInput(view);
  LexInput(lexErrors);
  return true;
}

void TLuaSyntax::Lex(const std::string& text) {
  GuardLex([&] { Prepare(text); }, lexErrors);
}

bool TLuaSyntax::Parse(const std::string& text) {
  GuardParse(
      [&] {
        if (!Prepare(text)) {
          parseErrors.errors = lexErrors.errors;
          return;
        }
        // Blocks opened by keywords nest like brackets: each of "do", "repeat",
        // "if" and "function" is closed by one "end" or "until"; "while" and
        // "for" open the level that their "do" takes over.
        static const TKeywordNesting kLoops{{LuaLexer::TWHILE, LuaLexer::TFOR}, LuaLexer::TDO, {}};
        if (NestsTooDeep({LuaLexer::T7, LuaLexer::T9, LuaLexer::T11, LuaLexer::TDO, LuaLexer::TREPEAT, LuaLexer::TIF,
                          LuaLexer::TFUNCTION},
                         {LuaLexer::T8, LuaLexer::T10, LuaLexer::T12, LuaLexer::TEND, LuaLexer::TUNTIL}, kMaxNesting,
                         parseErrors, nullptr, &kLoops))
          return;
        StartParser(antlr4::atn::PredictionMode::SLL, parseErrors);
        TRecursionGuard guard;
        parser->addParseListener(&guard);
        tree = parser->chunk();
        parser->removeParseListener(&guard);
        // Operator chains ("1 + 1 + ...") parse by a loop into trees as deep
        // as the chain is long; every later walk of the tree recurses, so a
        // tree deeper than that is refused.
        TreeTooDeep(kLuaMaxTreeDepth, parseErrors);
      },
      parseErrors);
  return parseErrors.errors.empty();
}
