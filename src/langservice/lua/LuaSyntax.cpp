#include "langservice/lua/LuaSyntax.h"

#include <algorithm>

#include "langservice/lua/LuaLexer.h"
#include "langservice/lua/LuaParser.h"

// Far deeper than scripts that people write; shallow enough that look-ahead
// over a nest stays quick ("(" may open a variable or an expression, and the
// parser looks past the matching ")" to tell).
static constexpr size_t kMaxNesting = 256;

// Tokens parsed again, in multiples of the text's tokens, before the kept
// parsers are dropped by a full parse.
static constexpr size_t kGarbageFactor = 4;

// Changes made since the last full parse before the next one is full: each
// look at an entry of a block replays them.
static constexpr size_t kMaxShifts = 4096;

namespace {

// Ends a partial parse where the rest of the old tree can be kept.
struct TStopParse {};

// True for a statement of the outermost block: a rule whose parent is the
// block of the chunk that the parse started with.
bool isUnit(const antlr4::ParserRuleContext* ctx) {
    const auto* block = dynamic_cast<const antlr4::ParserRuleContext*>(ctx->parent);
    if (!block || block->getRuleIndex() != LuaParser::RuleBlock)
        return false;
    const auto* chunk = dynamic_cast<const antlr4::ParserRuleContext*>(block->parent);
    return chunk && chunk->getRuleIndex() == LuaParser::RuleChunk && chunk->parent == nullptr;
}

// Records each statement of the outermost block as its rule ends, with how
// far the parse had read by then.
class TUnitRecorder : public antlr4::tree::ParseTreeListener {
public:
    TUnitRecorder(TTokenStream& stream, antlr4::Parser& parser, const TSyntaxErrorCollector& errors,
                  std::vector<TLuaUnit>& units, const std::function<bool(size_t)>& stopAt,
                  std::unordered_map<const antlr4::ParserRuleContext*, TLuaEntry>& blocks, size_t version)
        : stream(stream),
          parser(parser),
          errors(errors),
          units(units),
          stopAt(stopAt),
          blocks(blocks),
          version(version) {}

    void visitTerminal(antlr4::tree::TerminalNode*) override {}
    void visitErrorNode(antlr4::tree::ErrorNode*) override {}
    // A rule's end runs in a destructor of the generated code, where nothing
    // may be thrown: the stop is made when the next statement begins, if the
    // parse has read nothing and reported nothing since the last one ended.
    void enterEveryRule(antlr4::ParserRuleContext* ctx) override {
        if (!stopped && (ctx->getRuleIndex() == LuaParser::RuleBlock || ctx->getRuleIndex() == LuaParser::RuleStat))
            blocks[ctx] = TLuaEntry{stream.HighWater(), version};
        if (stopped || !pending || !isUnit(ctx))
            return;
        pending = false;
        if (stream.index() == pendingIndex && errors.errors.size() == pendingErrors) {
            stopped = true;
            throw TStopParse();
        }
    }
    void exitEveryRule(antlr4::ParserRuleContext* ctx) override {
        if (stopped || !isUnit(ctx))
            return;
        TLuaUnit unit;
        unit.ctx = ctx;
        unit.highWater = stream.HighWater();
        unit.errorsAtEnd = errors.errors.size();
        unit.recovering = parser.getErrorHandler()->inErrorRecoveryMode(&parser);
        units.push_back(unit);
        if (stopAt && !unit.recovering && stopAt(stream.index())) {
            pending = true;
            pendingIndex = stream.index();
            pendingErrors = errors.errors.size();
        }
    }

private:
    TTokenStream& stream;
    antlr4::Parser& parser;
    const TSyntaxErrorCollector& errors;
    std::vector<TLuaUnit>& units;
    const std::function<bool(size_t)>& stopAt;
    std::unordered_map<const antlr4::ParserRuleContext*, TLuaEntry>& blocks;
    size_t version;
    bool pending = false;
    bool stopped = false;
    size_t pendingIndex = 0;
    size_t pendingErrors = 0;
};

// Token fields that the runtime keeps protected: where a token reads its
// text from.
struct TTokenAccess : antlr4::CommonToken {
    static void Point(antlr4::CommonToken* t, antlr4::TokenSource* source, antlr4::CharStream* input) {
        t->*(&TTokenAccess::_source) = {source, input};
    }
};

bool sameToken(const antlr4::Token* a, const antlr4::Token* b, long charDelta) {
    return a->getType() == b->getType() && a->getChannel() == b->getChannel() &&
           long(a->getStartIndex()) + charDelta == long(b->getStartIndex()) &&
           long(a->getStopIndex()) + charDelta == long(b->getStopIndex());
}

}  // namespace

struct TLuaSyntax::Retired {
    std::unique_ptr<TTokenStream> stream;
    std::unique_ptr<LuaParser> parser;
    ~Retired() { parser.reset(); }
};

TLuaSyntax::TLuaSyntax() = default;

TLuaSyntax::~TLuaSyntax() { Reset(); }

void TLuaSyntax::Reset() {
    Clear();
    retired.clear();
    units.clear();
    blockEntries.clear();
    shifts.clear();
    incremental = false;
    reparsedTokens = 0;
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
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    OpenInput(view);
    LexInput(lexErrors);
    return true;
}

void TLuaSyntax::Lex(const std::string& text) {
    GuardLex([&] { Prepare(text); }, lexErrors);
}

// Blocks opened by keywords nest like brackets: each of "do", "repeat", "if"
// and "function" is closed by one "end" or "until"; "while" and "for" open the
// level that their "do" takes over.
static bool nestsTooDeep(const std::vector<antlr4::Token*>& tokens) {
    static const TKeywordNesting kLoops{{LuaLexer::TWHILE, LuaLexer::TFOR}, LuaLexer::TDO, {}};
    return brnTooDeepNesting(tokens,
                             {LuaLexer::T7, LuaLexer::T9, LuaLexer::T11, LuaLexer::TDO, LuaLexer::TREPEAT,
                              LuaLexer::TIF, LuaLexer::TFUNCTION},
                             {LuaLexer::T8, LuaLexer::T10, LuaLexer::T12, LuaLexer::TEND, LuaLexer::TUNTIL},
                             kMaxNesting, nullptr, &kLoops) != nullptr;
}

std::unique_ptr<LuaParser> TLuaSyntax::NewParser() {
    auto p = std::make_unique<LuaParser>(stream.get());
    p->getInterpreter<antlr4::atn::ParserATNSimulator>()->setPredictionMode(antlr4::atn::PredictionMode::SLL);
    p->removeErrorListeners();
    p->addErrorListener(&parseErrors);
    p->setErrorHandler(std::make_shared<TRecoveryStrategy>());
    return p;
}

void TLuaSyntax::ParseUnits(size_t start, const std::function<bool(size_t)>& stopAt) {
    stream->seek(start);
    stream->ResetHighWater();
    parser = NewParser();
    TRecursionGuard guard;
    TUnitRecorder recorder(*stream, *parser, parseErrors, units, stopAt, blockEntries, shifts.size());
    parser->addParseListener(&guard);
    parser->addParseListener(&recorder);
    tree = parser->chunk();
    parser->removeParseListener(&recorder);
    parser->removeParseListener(&guard);
}

bool TLuaSyntax::Parse(const std::string& text) {
    GuardParse(
        [&] {
            if (!Prepare(text)) {
                parseErrors.errors = lexErrors.errors;
                return;
            }
            static const TKeywordNesting kLoops{{LuaLexer::TWHILE, LuaLexer::TFOR}, LuaLexer::TDO, {}};
            if (NestsTooDeep({LuaLexer::T7, LuaLexer::T9, LuaLexer::T11, LuaLexer::TDO, LuaLexer::TREPEAT,
                              LuaLexer::TIF, LuaLexer::TFUNCTION},
                             {LuaLexer::T8, LuaLexer::T10, LuaLexer::T12, LuaLexer::TEND, LuaLexer::TUNTIL},
                             kMaxNesting, parseErrors, nullptr, &kLoops))
                return;
            ParseUnits(0, nullptr);
            // Operator chains ("1 + 1 + ...") parse by a loop into trees as deep
            // as the chain is long; every later walk of the tree recurses, so a
            // tree deeper than that is refused.
            if (TreeTooDeep(kLuaMaxTreeDepth, parseErrors))
                return;
            incremental = lexErrors.errors.empty() && tree;
        },
        parseErrors);
    if (!tree) {
        units.clear();
        incremental = false;
    }
    return parseErrors.errors.empty();
}

// True when a long bracket opens before `end` (a list position) without
// closing: the lexer took it apart, and a closing bracket typed later would
// make it one token from far before the change.
static bool unclosedOpeningBefore(const std::vector<std::unique_ptr<antlr4::Token>>& tokens, size_t end,
                                  antlr4::CharStream* input) {
    for (size_t i = 0; i < end && i < tokens.size(); ++i) {
        const antlr4::Token* t = tokens[i].get();
        size_t at = std::string::npos;
        if (t->getType() == LuaLexer::T9)
            at = t->getStartIndex();
        else if (t->getType() == LuaLexer::LINE_COMMENT)
            at = t->getStartIndex() + 2;
        if (at == std::string::npos || brnCharAt(input, at) != '[')
            continue;
        size_t p = at + 1;
        while (p < input->size() && brnCharAt(input, p) == '=')
            ++p;
        if (p < input->size() && brnCharAt(input, p) == '[')
            return true;
    }
    return false;
}

// How far the parse had read when the block or statement began, as a list
// position now: its entry moved by every change since; one whose beginning
// read into a change can never be kept.
size_t TLuaSyntax::EntryOf(const antlr4::ParserRuleContext* ctx) const {
    auto it = blockEntries.find(ctx);
    if (it == blockEntries.end())
        return kNeverEntered;
    size_t reached = it->second.reached;
    for (size_t v = it->second.version; v < shifts.size() && reached != kNeverEntered; ++v) {
        const TLuaShift& s = shifts[v];
        reached = reached < s.restart ? reached
                  : reached >= s.sync ? size_t(long(reached) + s.tokenDelta)
                                      : kNeverEntered;
    }
    return reached;
}

bool TLuaSyntax::ReparseBlock(size_t changeFirst, size_t changeEnd, long tokenDelta, TLuaChange& change) {
    const size_t n = ownedTokens.size();
    // Tokens the change removed carry no list position: a context that starts
    // or ends with one lies in the change.
    auto around = [&](antlr4::ParserRuleContext* ctx) {
        const antlr4::Token* a = ctx->getStart();
        const antlr4::Token* b = ctx->getStop();
        return a && b && a->getTokenIndex() < changeFirst && b->getTokenIndex() >= changeEnd &&
               b->getTokenIndex() < n && ownedTokens[b->getTokenIndex()].get() == b &&
               ownedTokens[a->getTokenIndex()].get() == a;
    };
    // The statements and blocks around the change, innermost last; the
    // statements of the outermost block are the units, parsed again as such.
    std::vector<std::pair<antlr4::ParserRuleContext*, size_t>> path;
    size_t depth = 0;
    for (antlr4::ParserRuleContext* at = tree; at;) {
        antlr4::ParserRuleContext* inner = nullptr;
        for (antlr4::tree::ParseTree* child : at->children) {
            auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(child);
            if (rule && around(rule)) {
                inner = rule;
                break;
            }
        }
        at = inner;
        ++depth;
        if (inner && ((inner->getRuleIndex() == LuaParser::RuleBlock && depth > 1) ||
                      (inner->getRuleIndex() == LuaParser::RuleStat && depth > 2)))
            path.emplace_back(inner, depth);
    }
    // One of them parsed again; null unless it ends where it did and not in
    // the middle of recovering.
    auto attempt = [&](antlr4::ParserRuleContext* block, size_t blockDepth,
                       size_t entry) -> antlr4::ParserRuleContext* {
        auto* parent = dynamic_cast<antlr4::ParserRuleContext*>(block->parent);
        if (!parent)
            return nullptr;
        const bool isStat = block->getRuleIndex() == LuaParser::RuleStat;
        const size_t childCount = parent->children.size();
        auto nested = NewParser();
        LuaParser& p = *nested;
        stream->seek(block->getStart()->getTokenIndex());
        stream->ResetHighWater(entry);
        std::vector<TLuaUnit> none;
        const std::function<bool(size_t)> noStop;
        TRecursionGuard guard;
        TUnitRecorder recorder(*stream, p, parseErrors, none, noStop, blockEntries, shifts.size());
        p.addParseListener(&guard);
        p.addParseListener(&recorder);
        p.setContext(parent);
        p.setState(size_t(block->invokingState));
        antlr4::ParserRuleContext* again = nullptr;
        try {
            again = isStat ? static_cast<antlr4::ParserRuleContext*>(p.stat()) : p.block();
        } catch (...) {
            again = nullptr;
        }
        p.removeParseListener(&recorder);
        p.removeParseListener(&guard);
        // The parse added its context to the parent's children: take it out again.
        if (parent->children.size() > childCount)
            parent->children.resize(childCount);
        // With the old parse free of errors, the parser began the block as a
        // fresh one begins it; when the block again ends on the same token and
        // not in the middle of recovering, everything after it goes as before,
        // errors in the block or not.
        const bool ok = again && again->getStop() == block->getStop() &&
                        !p.getErrorHandler()->inErrorRecoveryMode(&p) &&
                        !brnTooDeepTree(again, kLuaMaxTreeDepth > blockDepth ? kLuaMaxTreeDepth - blockDepth : 0, {});
        auto gone = std::make_unique<Retired>();
        gone->parser = std::move(nested);
        retired.push_back(std::move(gone));
        reparsedTokens += block->getStop()->getTokenIndex() - block->getStart()->getTokenIndex();
        if (!ok) {
            parseErrors.errors.clear();
            return nullptr;
        }
        return again;
    };
    // From the innermost one whose parse began before the change (no decision
    // made before it looked at what changed) outwards, until one ends where it
    // did: an error's recovery may reach past a statement, not past its block.
    antlr4::ParserRuleContext* block = nullptr;
    antlr4::ParserRuleContext* again = nullptr;
    for (auto it = path.rbegin(); it != path.rend() && !again; ++it) {
        const size_t entry = EntryOf(it->first);
        if (entry >= changeFirst)
            continue;
        block = it->first;
        again = attempt(block, it->second, entry);
    }
    if (!again)
        return false;
    auto* parent = static_cast<antlr4::ParserRuleContext*>(block->parent);
    std::replace(parent->children.begin(), parent->children.end(), static_cast<antlr4::tree::ParseTree*>(block),
                 static_cast<antlr4::tree::ParseTree*>(again));
    again->parent = parent;
    // The statement of the outermost block that holds it.
    const antlr4::tree::ParseTree* unit = again;
    while (unit->parent && unit->parent->parent && unit->parent->parent->parent)
        unit = unit->parent;
    size_t u = 0;
    while (u < units.size() && units[u].ctx != unit)
        ++u;
    if (u == units.size())
        return false;
    const size_t reached = stream->HighWater();
    for (size_t i = 0; i < units.size(); ++i) {
        TLuaUnit& unitInfo = units[i];
        if (unitInfo.highWater >= changeFirst)
            unitInfo.highWater = size_t(std::max(long(unitInfo.highWater) + tokenDelta, long(reached)));
        if (i >= u)
            unitInfo.errorsAtEnd = parseErrors.errors.size();
    }
    change.kept = u;
    change.removed = 1;
    change.added = 1;
    change.tokenDelta = tokenDelta;
    change.piece = again;
    change.pieceFirst = long(block->getStart()->getTokenIndex());
    change.pieceLast = long(block->getStop()->getTokenIndex()) - tokenDelta;
    return true;
}

bool TLuaSyntax::Reparse(const std::string& text, TLuaChange& change) {
    if (!incremental || !tree || !input || !lexer || text.size() > kMaxSourceBytes || units.empty())
        return false;
    // Statements parsed again stay in memory (in the retired parsers) until
    // the next full parse: a few times the text's own tree at most.
    if (reparsedTokens > kGarbageFactor * ownedTokens.size() + 1000 || shifts.size() >= kMaxShifts)
        return false;
    std::string_view view(text);
    if (view.size() >= 3 && view.substr(0, 3) == "\xEF\xBB\xBF")
        view.remove_prefix(3);
    auto fresh = std::make_unique<TSourceInput>(view);
    const auto& was = static_cast<TSourceInput*>(input.get())->Chars();
    const auto& now = fresh->Chars();
    // The changed characters: [prefix, was.size() - suffix) became
    // [prefix, now.size() - suffix).
    size_t prefix = 0;
    const size_t shorter = std::min(was.size(), now.size());
    while (prefix < shorter && was[prefix] == now[prefix])
        ++prefix;
    size_t suffix = 0;
    while (suffix < shorter - prefix && was[was.size() - 1 - suffix] == now[now.size() - 1 - suffix])
        ++suffix;
    const long charDelta = long(now.size()) - long(was.size());
    const size_t wasChangeEnd = was.size() - suffix;
    bool closerTyped = false;
    for (size_t i = prefix; i < wasChangeEnd; ++i)
        closerTyped = closerTyped || was[i] == ']' || was[i] == '=';
    for (size_t i = prefix; i < now.size() - suffix; ++i)
        closerTyped = closerTyped || now[i] == ']' || now[i] == '=';

    // Lex again from the token before the one that holds the change (an edit
    // may join a token with the one before it).
    std::vector<std::unique_ptr<antlr4::Token>>& old = ownedTokens;
    if (old.empty())
        return false;
    // The first token that ends at or after the character before the change
    // (tokens follow each other, so their ends ascend).
    size_t restart = size_t(
        std::partition_point(old.begin(), old.end() - 1,
                             [&](const std::unique_ptr<antlr4::Token>& t) { return t->getStopIndex() + 1 < prefix; }) -
        old.begin());
    restart = restart >= 1 ? restart - 1 : 0;
    if (old[restart]->getType() == antlr4::Token::EOF || old[restart]->getStartIndex() > prefix)
        restart = 0;
    if (closerTyped && unclosedOpeningBefore(old, restart + 1, input.get()))
        return false;
    const size_t fromChar = restart ? old[restart]->getStartIndex() : 0;

    auto freshLexer = std::make_unique<LuaLexer>(fresh.get());
    TSyntaxErrorCollector relexErrors;
    freshLexer->removeErrorListeners();
    freshLexer->addErrorListener(&relexErrors);
    if (restart) {
        fresh->seek(fromChar);
        freshLexer->setLine(old[restart]->getLine());
        freshLexer->setCharPositionInLine(old[restart]->getCharPositionInLine());
    }
    std::vector<std::unique_ptr<antlr4::Token>> relexed;
    size_t sync = old.size();  // old position of the first token kept after the change
    std::unique_ptr<antlr4::Token> joined;
    for (;;) {
        std::unique_ptr<antlr4::Token> t = freshLexer->nextToken();
        if (!t || !relexErrors.errors.empty())
            return false;
        const bool eof = t->getType() == antlr4::Token::EOF;
        if (!eof && long(t->getStartIndex()) >= long(wasChangeEnd) + charDelta && t->getStartIndex() > prefix) {
            // Past the change: from the old token that starts here on, all lexes as before.
            const size_t oldStart = size_t(long(t->getStartIndex()) - charDelta);
            auto at = std::lower_bound(
                old.begin() + long(restart), old.end() - 1, oldStart,
                [](const std::unique_ptr<antlr4::Token>& x, size_t s) { return x->getStartIndex() < s; });
            if (at != old.end() - 1 && (*at)->getStartIndex() == oldStart && sameToken(at->get(), t.get(), charDelta)) {
                sync = size_t(at - old.begin());
                joined = std::move(t);
                break;
            }
        }
        relexed.push_back(std::move(t));
        if (eof)
            break;
    }
    // A return ends its block: what follows it is no statement of the block,
    // so a parse may not begin after one (it would read the rest as
    // statements where a full parse reports the end it expected).
    size_t kept = 0;
    while (kept < units.size() && units[kept].highWater < restart && units[kept].errorsAtEnd == 0 &&
           !units[kept].recovering && units[kept].ctx->getStop() &&
           units[kept].ctx->getRuleIndex() != LuaParser::RuleRetstat)
        ++kept;
    const long tokenDelta = long(restart + relexed.size()) - long(sync);
    // Where the old units start, as list positions after the change (0 for
    // those that do not start after it).
    std::vector<TLuaUnit> oldUnits = units;
    const size_t oldErrors = parseErrors.errors.size();
    std::vector<size_t> oldStarts(oldUnits.size(), 0);
    for (size_t u = 0; u < oldUnits.size(); ++u) {
        const antlr4::Token* start = oldUnits[u].ctx->getStart();
        if (start && start->getTokenIndex() >= sync && start->getTokenIndex() < old.size())
            oldStarts[u] = size_t(long(start->getTokenIndex()) + tokenDelta);
    }
    const size_t regionStart = kept ? units[kept - 1].ctx->getStop()->getTokenIndex() + 1 : 0;

    // The new list: the old tokens before the change, the lexed ones, the old
    // ones after it; the old tree keeps pointing at the kept ones.
    std::vector<std::unique_ptr<antlr4::Token>> list;
    list.reserve(restart + relexed.size() + (old.size() - sync));
    for (size_t i = 0; i < restart; ++i)
        list.push_back(std::move(old[i]));
    for (auto& t : relexed)
        list.push_back(std::move(t));
    for (size_t i = sync; i < old.size(); ++i)
        list.push_back(std::move(old[i]));
    std::vector<antlr4::Token*> view2;
    view2.reserve(list.size());
    for (auto& t : list)
        view2.push_back(t.get());
    // Nesting can only have grown where the change brought an opening (or a
    // loop keyword) or took away a closing: only then is it counted again.
    auto opens = [](size_t type) {
        return type == LuaLexer::T7 || type == LuaLexer::T9 || type == LuaLexer::T11 || type == LuaLexer::TDO ||
               type == LuaLexer::TREPEAT || type == LuaLexer::TIF || type == LuaLexer::TFUNCTION ||
               type == LuaLexer::TWHILE || type == LuaLexer::TFOR;
    };
    auto closes = [](size_t type) {
        return type == LuaLexer::T8 || type == LuaLexer::T10 || type == LuaLexer::T12 || type == LuaLexer::TEND ||
               type == LuaLexer::TUNTIL || type == LuaLexer::TWHILE || type == LuaLexer::TFOR || type == LuaLexer::TDO;
    };
    bool deeper = false;
    for (size_t i = restart; i < restart + relexed.size() && !deeper; ++i)
        deeper = opens(list[i]->getType());
    for (size_t i = restart; i < sync && !deeper; ++i)
        deeper = old[i] && closes(old[i]->getType());
    if (list.empty() || list.back()->getType() != antlr4::Token::EOF || (deeper && nestsTooDeep(view2))) {
        // Put the old list back as it was.
        for (size_t i = 0; i < restart; ++i)
            old[i] = std::move(list[i]);
        for (size_t i = sync; i < old.size(); ++i)
            old[i] = std::move(list[restart + relexed.size() + (i - sync)]);
        return false;
    }
    // From here on the old state is given up; a failure resets everything and
    // the caller parses in full.
    if (joined) {
        const long lineDelta = long(joined->getLine()) - long(list[restart + relexed.size()]->getLine());
        const long columnDelta =
            long(joined->getCharPositionInLine()) - long(list[restart + relexed.size()]->getCharPositionInLine());
        const size_t syncLine = list[restart + relexed.size()]->getLine();
        for (size_t i = restart + relexed.size(); i < list.size(); ++i) {
            auto* token = static_cast<antlr4::CommonToken*>(list[i].get());
            if (token->getLine() == syncLine)
                token->setCharPositionInLine(size_t(long(token->getCharPositionInLine()) + columnDelta));
            token->setLine(size_t(long(token->getLine()) + lineDelta));
            token->setStartIndex(size_t(long(token->getStartIndex()) + charDelta));
            token->setStopIndex(size_t(long(token->getStopIndex()) + charDelta));
        }
    }
    for (size_t i = 0; i < list.size(); ++i) {
        auto* token = static_cast<antlr4::CommonToken*>(list[i].get());
        token->setTokenIndex(i);
        TTokenAccess::Point(token, freshLexer.get(), fresh.get());
    }
    // Keep the parts of the old state that the kept tree uses.
    auto gone = std::make_unique<Retired>();
    gone->stream = std::move(stream);
    gone->parser = std::move(parser);
    retired.push_back(std::move(gone));
    antlr4::ParserRuleContext* oldTree = tree;
    // The tokens the change removed live on to the end of this call, without a
    // list position, so that the old tree can still be looked at.
    std::vector<std::unique_ptr<antlr4::Token>> removedTokens = std::move(ownedTokens);
    for (auto& t : removedTokens)
        if (t)
            static_cast<antlr4::CommonToken*>(t.get())->setTokenIndex(SIZE_MAX / 2);
    ownedTokens = std::move(list);
    tokens = std::move(view2);
    input = std::move(fresh);
    lexer = std::move(freshLexer);
    stream = std::make_unique<TTokenStream>(lexer.get(), &ownedTokens);
    const bool wasClean = parseErrors.errors.empty();
    parseErrors.errors.clear();
    // How the positions moved, for the entries of the blocks and statements.
    shifts.push_back(TLuaShift{restart, sync, tokenDelta});
    change.firstNew = restart;
    change.afterNew = restart + relexed.size();
    change.changeEnd = now.size() - suffix;
    if (wasClean && joined && ReparseBlock(restart, restart + relexed.size(), tokenDelta, change))
        return true;
    units.resize(kept);

    // The new parse may join the old one at an old unit that starts after the
    // change, when the old parse reported no error from there on.
    const size_t firstKeptNew = restart + relexed.size();
    size_t resume = oldUnits.size();
    auto stopAt = [&](size_t next) {
        if (next < firstKeptNew || !joined)
            return false;
        auto at = std::lower_bound(oldStarts.begin() + long(kept), oldStarts.end(), next);
        if (at == oldStarts.end() || *at != next)
            return false;
        const size_t u = size_t(at - oldStarts.begin());
        if (u == 0 || oldUnits[u - 1].recovering || oldUnits[u - 1].errorsAtEnd != oldErrors)
            return false;
        resume = u;
        return true;
    };
    bool stopped = false;
    tree = nullptr;
    try {
        ParseUnits(regionStart, stopAt);
    } catch (const TStopParse&) {
        stopped = true;
    } catch (...) {
        Reset();
        return false;
    }
    const size_t added = units.size() - kept;
    reparsedTokens += (stopped ? oldStarts[resume] : ownedTokens.size()) - std::min(regionStart, ownedTokens.size());
    bool ok = !stopped || added > 0;
    for (size_t u = kept; ok && u < units.size(); ++u)
        ok = !brnTooDeepTree(units[u].ctx, kLuaMaxTreeDepth - 2, {});
    antlr4::ParserRuleContext* newBlock = nullptr;
    if (ok && stopped)
        newBlock = dynamic_cast<antlr4::ParserRuleContext*>(units.back().ctx->parent);
    if (ok && !stopped && tree && !tree->children.empty())
        newBlock = dynamic_cast<antlr4::ParserRuleContext*>(tree->children[0]);
    auto* oldBlock = oldTree && !oldTree->children.empty()
                         ? dynamic_cast<antlr4::ParserRuleContext*>(oldTree->children[0])
                         : nullptr;
    if (!ok || !newBlock || !oldBlock) {
        Reset();
        return false;
    }
    // The block's children: the kept units (with whatever stood between them),
    // the new ones, and when the parse joined the old one, the old rest.
    std::vector<antlr4::tree::ParseTree*> children;
    if (kept) {
        auto end = std::find(oldBlock->children.begin(), oldBlock->children.end(), units[kept - 1].ctx);
        if (end == oldBlock->children.end()) {
            Reset();
            return false;
        }
        children.assign(oldBlock->children.begin(), end + 1);
    }
    auto newEnd = newBlock->children.end();
    if (stopped)
        newEnd = std::find(newBlock->children.begin(), newBlock->children.end(), units.back().ctx) + 1;
    children.insert(children.end(), newBlock->children.begin(), newEnd);
    antlr4::ParserRuleContext* block = newBlock;
    if (stopped) {
        auto from = std::find(oldBlock->children.begin(), oldBlock->children.end(), oldUnits[resume].ctx);
        children.insert(children.end(), from, oldBlock->children.end());
        for (size_t u = resume; u < oldUnits.size(); ++u) {
            TLuaUnit unit = oldUnits[u];
            unit.highWater = size_t(std::max(long(unit.highWater) + tokenDelta, long(stream->HighWater())));
            unit.errorsAtEnd = parseErrors.errors.size();
            units.push_back(unit);
        }
        block = oldBlock;
        tree = oldTree;
    }
    block->children = std::move(children);
    for (antlr4::tree::ParseTree* child : block->children)
        child->parent = block;
    stream->seek(0);
    antlr4::Token* first = stream->LT(1);
    tree->start = first;
    block->start = first;
    change.kept = kept;
    change.removed = (stopped ? resume : oldUnits.size()) - kept;
    change.added = added;
    change.tokenDelta = tokenDelta;
    return true;
}
