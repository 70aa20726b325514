#include "zorbel/ZorbelSyntax.h"

#include "zorbel/ZorbelLexer.h"
#include "zorbel/ZorbelParser.h"
#include "zorbel/ZorbelPredictions.h"

// The lexer base decides regular expressions by these token numbers.
static_assert(ZorbelBaseLexer::kTypeDecrement == size_t{ZorbelLexer::T24});
static_assert(ZorbelBaseLexer::kTypeIncrement == size_t{ZorbelLexer::T26});
static_assert(ZorbelBaseLexer::kTypeIndexClose == size_t{ZorbelLexer::T39});
static_assert(ZorbelBaseLexer::kTypeNull == size_t{ZorbelLexer::T52});
static_assert(ZorbelBaseLexer::kTypeFalse == size_t{ZorbelLexer::T53});
static_assert(ZorbelBaseLexer::kTypeTrue == size_t{ZorbelLexer::T54});
static_assert(ZorbelBaseLexer::kTypeExpClose == size_t{ZorbelLexer::EXP_CLOSE});
static_assert(ZorbelBaseLexer::kTypeBlockClose == size_t{ZorbelLexer::BLOCK_CLOSE});
static_assert(ZorbelBaseLexer::kTypeName == size_t{ZorbelLexer::NAME});
static_assert(ZorbelBaseLexer::kTypeInt == size_t{ZorbelLexer::INT});
static_assert(ZorbelBaseLexer::kTypeHex == size_t{ZorbelLexer::HEX});
static_assert(ZorbelBaseLexer::kTypeFloat == size_t{ZorbelLexer::FLOAT});
static_assert(ZorbelBaseLexer::kTypeHexFloat == size_t{ZorbelLexer::HEX_FLOAT});

// Far deeper than code that people write; shallow enough that look-ahead over
// a nest stays quick.
static constexpr size_t kMaxNesting = 256;

TZorbelSyntax::TZorbelSyntax() = default;

TZorbelSyntax::~TZorbelSyntax() { Reset(); }

void TZorbelSyntax::Reset() {
    Clear();
    collector.errors.clear();
}

bool TZorbelSyntax::Prepare(const std::string& text) {
    Reset();
    if (text.size() > kMaxSourceBytes) {
        collector.errors.push_back(brnSourceTooLarge(text.size()));
        return false;
    }
    if (OpenInput(text) > 0) {
        // Reported like any lexical error, so that a compilation fails on it.
        TSyntaxError err;
        err.message = "invalid UTF-8 in the source text";
        err.lexical = true;
        collector.errors.push_back(std::move(err));
    }
    LexInput(collector);
    return true;
}

bool TZorbelSyntax::Lex(const std::string& text) {
    GuardLex([&] { Prepare(text); }, collector);
    return !HasErrors();
}

bool TZorbelSyntax::Parse(const std::string& text, eZorbelEntry entry) {
    GuardParse(
        [&] {
            if (!Prepare(text))
                return;
            // SLL prediction first. Where it reports an error, the text is parsed
            // again with full-context prediction: SLL alone rejects some valid texts
            // (a range after a range operand, "a...b...c"), and only a text that full
            // context rejects too is in error.
            const size_t lexical = collector.errors.size();
            // Type arguments: a name, "ref", "[]" and "," stand between them.
            static const TAngleBrackets kTypeArguments{
                ZorbelLexer::T20,
                ZorbelLexer::T21,
                {ZorbelLexer::NAME, ZorbelLexer::TREF, ZorbelLexer::TARR, ZorbelLexer::T36}};
            // Statements nest through these keywords and the block each one opens.
            static const TKeywordNesting kStatements{
                {ZorbelLexer::T47, ZorbelLexer::T44, ZorbelLexer::T50, ZorbelLexer::TSWITCH, ZorbelLexer::TDO},
                ZorbelLexer::BLOCK_OPEN,
                {ZorbelLexer::T3, ZorbelLexer::BLOCK_CLOSE}};
            if (NestsTooDeep({ZorbelLexer::EXP_OPEN, ZorbelLexer::T38, ZorbelLexer::BLOCK_OPEN},
                             {ZorbelLexer::EXP_CLOSE, ZorbelLexer::T39, ZorbelLexer::BLOCK_CLOSE}, kMaxNesting,
                             collector, &kTypeArguments, &kStatements))
                return;
            // The SLL pass stops at its first error instead of recovering: only
            // the full-context pass reports, so a text with many errors is
            // recovered over once.
            for (const auto mode : {antlr4::atn::PredictionMode::SLL, antlr4::atn::PredictionMode::LL}) {
                const bool first = mode == antlr4::atn::PredictionMode::SLL;
                collector.errors.resize(lexical);
                StartParser(mode, collector);
                if (first) {
                    // A new process predicts from what the build learnt
                    // instead of building every prediction anew.
                    ZbUsePredictionTable(*parser);
                    parser->setErrorHandler(std::make_shared<antlr4::BailErrorStrategy>());
                }
                TRecursionGuard guard;
                parser->addParseListener(&guard);
                try {
                    switch (entry) {
                    case eZorbelEntry::CompileUnit: tree = parser->compileUnit(); break;
                    case eZorbelEntry::BlockEof: tree = parser->blockEof(); break;
                    case eZorbelEntry::TypeEof: tree = parser->typeEof(); break;
                    case eZorbelEntry::Types: tree = parser->types(); break;
                    case eZorbelEntry::TypeList: tree = parser->typeList(); break;
                    case eZorbelEntry::Block: tree = parser->block(); break;
                    }
                } catch (const antlr4::ParseCancellationException&) {
                    parser->removeParseListener(&guard);
                    tree = nullptr;
                    continue;
                }
                parser->removeParseListener(&guard);
                if (parser->getNumberOfSyntaxErrors() == 0)
                    break;
            }
            // Every walk of the tree, and of the nodes made from it, recurses:
            // a tree deeper than that is refused, one with syntax errors too, so
            // that no tree a caller gets is deeper. Each "else if" nests in the
            // one before it.
            TreeTooDeep(kZorbelMaxTreeDepth, collector, {ZorbelParser::RuleElseif});
        },
        collector);
    return !HasErrors();
}

bool TZorbelSyntax::LexerEndedClean() const {
    return lexer && lexer->mode == antlr4::Lexer::DEFAULT_MODE && lexer->modeStack.empty() &&
           lexer->interpolationDepth == 0 && lexer->braceDepths.empty() && lexer->verbatimStack.empty();
}

std::vector<antlr4::Token*> TZorbelSyntax::DefaultChannelTokens() const {
    std::vector<antlr4::Token*> out;
    for (antlr4::Token* t : tokens)
        if (t->getChannel() == antlr4::Token::DEFAULT_CHANNEL)
            out.push_back(t);
    return out;
}

TZbRuntimeParse::TZbRuntimeParse(const std::string& text, antlr4::atn::PredictionMode mode)
    : input(std::make_unique<TSourceInput>(text)), lexer(std::make_unique<ZorbelLexer>(input.get())) {
    lexer->removeErrorListeners();
    tokens = lexer->getAllTokens();
    brnCompleteTokenList(*lexer, tokens);
    stream = std::make_unique<TTokenStream>(lexer.get(), &tokens);
    parser = std::make_unique<ZorbelParser>(stream.get());
    parser->getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(mode);
    parser->removeErrorListeners();
}

// The tree goes with the parser, before what it reads.
TZbRuntimeParse::~TZbRuntimeParse() { parser.reset(); }
