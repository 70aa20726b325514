/*
 * Surrounds ANTLR lexing and parsing: source text is decoded to code points, syntax errors are
 * collected as records, and recursion, bracket nesting and finished trees are measured against
 * limits. One shared UTF-8 walk serves the cleaned text, the lexer input and the character
 * offsets, so they agree on what counts as one character. brnCompleteTokenList belongs before a
 * TTokenStream reads the list, because the stream takes token indexes as list positions and a
 * closing EOF as its end. The error strategy remembers follow and recovery sets by invocation
 * chain.
 */
#include "zorbel/RecognizerSupport.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

void TSyntaxErrorCollector::syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line,
                                        size_t charPositionInLine, const std::string& msg, std::exception_ptr) {
    TSyntaxError err;
    err.message = msg;
    err.line = line;
    err.column = charPositionInLine;
    err.lexical = dynamic_cast<antlr4::Lexer*>(recognizer) != nullptr;
    if (offendingSymbol && !err.lexical) {
        const size_t index = offendingSymbol->getTokenIndex();
        err.tokenIndex = index == INVALID_INDEX ? -1 : static_cast<long>(index);
    }
    errors.push_back(std::move(err));
}

namespace {

// Walks UTF-8 text: emit(code point, first byte, length) for each well-formed
// sequence, and emit(U+FFFD, nullptr, bytes) once for each maximal ill-formed
// prefix (stray continuation bytes, truncated or overlong sequences,
// surrogates, values past U+10FFFF), as decoders commonly do. Returns the
// number of replacements.
template <class Emit>
size_t walkUtf8(std::string_view text, Emit&& emit) {
    size_t count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            emit(static_cast<char32_t>(c), p + i, size_t{1});
            ++i;
            continue;
        }
        size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0)
                lo = 0xA0;  // no overlong forms
            else if (c == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0)
                lo = 0x90;  // no overlong forms
            else if (c == 0xF4)
                hi = 0x8F;  // nothing past U+10FFFF
        }
        size_t good = 0;  // bytes of a valid (possibly truncated) prefix
        if (len > 0) {
            good = 1;
            // The prefix stops at the first byte that cannot continue it, and that byte is read
            // again as a possible start. E2 82 41 gives one replacement for two bytes and then an
            // A, while E0 80 80 gives three, as 80 is below the A0 that E0 requires.
            while (good < len && i + good < n) {
                const unsigned char b = p[i + good];
                const bool ok = good == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
                if (!ok)
                    break;
                ++good;
            }
        }
        if (len > 0 && good == len) {
            // The shift leaves the payload bits of the first byte: 0x1F, 0x0F or 0x07 for lengths
            // 2, 3 and 4. E2 82 AC goes from 0x2 through 0x82 to 0x20AC.
            char32_t cp = c & (0xFF >> (len + 1));
            for (size_t k = 1; k < len; ++k)
                cp = (cp << 6) | (p[i + k] & 0x3F);
            emit(cp, p + i, len);
            i += len;
        } else {
            const size_t skipped = std::max<size_t>(good, 1);
            emit(char32_t{0xFFFD}, static_cast<const unsigned char*>(nullptr), skipped);
            ++count;
            i += skipped;
        }
    }
    return count;
}

}  // namespace

std::string brnCleanUtf8(std::string_view text, size_t* replaced) {
    static const char kReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    const size_t count = walkUtf8(text, [&](char32_t, const unsigned char* raw, size_t len) {
        if (raw)
            out.append(reinterpret_cast<const char*>(raw), len);
        else
            out.append(kReplacement, 3);
    });
    if (replaced)
        *replaced = count;
    return out;
}

TSourceInput::TSourceInput(std::string_view text, size_t* replaced) {
    // One pass into room for a character per byte, which ASCII fills exactly;
    // a text with many multi-byte characters gives back what it did not use
    // (the runtime's own conversion keeps several times that).
    _data.resize(text.size());
    // Writing through the pointer stays in bounds because each emit covers at least one byte, so
    // units cannot pass text.size().
    auto* out = _data.data();
    size_t units = 0;
    const size_t count = walkUtf8(text, [&](char32_t cp, const unsigned char*, size_t) {
        out[units++] = static_cast<decltype(_data)::value_type>(cp);
    });
    _data.resize(units);
    // Gives memory back once less than about four fifths is used: of 1000 bytes, 800 characters
    // keep the room (800 + 200) and 799 do not (799 + 199).
    if (units + units / 4 < text.size())
        _data.shrink_to_fit();
    if (replaced)
        *replaced = count;
}

void TSourceInput::seek(size_t index) { p = std::min(index, _data.size()); }

// Hands over the byte offset and byte length of one character after another. An ill-formed
// sequence counts as one character with its original length, so the k-th call matches the k-th
// character of a TSourceInput made from the same text.
void brnSourceCharacters(std::string_view text, const std::function<void(size_t, size_t)>& each) {
    size_t offset = 0;
    walkUtf8(text, [&](char32_t, const unsigned char*, size_t len) {
        each(offset, len);
        offset += len;
    });
}

// Reads the character at an absolute position without moving the stream. LA counts 1 for the
// current character and -1 for the one before, with 0 unused: at index 10, position 10 asks for
// LA(1), 12 for LA(3) and 9 for LA(-1).
size_t brnCharAt(antlr4::CharStream* input, size_t pos) {
    const size_t here = input->index();
    const ssize_t offset = static_cast<ssize_t>(pos) - static_cast<ssize_t>(here);
    return input->LA(offset >= 0 ? offset + 1 : offset);
}

// The low end of the calling thread's stack, 0 when unknown. Reading it
// parses the process's maps for the main thread, which cost more than
// parsing a statement again: once per thread.
static uintptr_t threadStackLow() {
    thread_local uintptr_t low = 0;
    thread_local bool known = false;
    if (known)
        return low;
    // Set before the query, so that a failed one is remembered as 0 too and not tried again.
    known = true;
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void* addr = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &addr, &size) == 0)
            low = reinterpret_cast<uintptr_t>(addr);
        pthread_attr_destroy(&attr);
    }
    return low;
}

TRecursionGuard::TRecursionGuard() {
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    const uintptr_t low = threadStackLow();
    // Without the bounds, assume no more than 1 MiB is left; otherwise let the
    // parse use half of what is left, keeping at least 256 KiB free for the
    // prediction, error reporting and the caller's own walk of the tree.
    constexpr uintptr_t kReserve = 256 * 1024;
    const uintptr_t available = (low != 0 && here > low) ? here - low : 1024 * 1024;
    // With 8 MiB left the budget is 4 MiB; with 300 KiB it is 44 KiB, as the reserve then leaves
    // less than the half. At 256 KiB or less it is 0, and unknown bounds give 512 KiB.
    const uintptr_t budget = std::min(available / 2, available > kReserve ? available - kReserve : 0);
    limit = here > budget ? here - budget : here;
}

void TRecursionGuard::enterEveryRule(antlr4::ParserRuleContext*) {
    const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < limit)
        throw TRecursionTooDeep();
}

// Looks up the set for a state and the chain of invoking states above it, and calls make only on a
// miss. The whole chain is in the key because what may follow the end of a rule depends on its
// callers. The reference points into the memo and holds only until a later call clears it.
template <class Make>
const antlr4::misc::IntervalSet& TRecoveryStrategy::Remembered(Memo& memo, size_t state, antlr4::Parser* recognizer,
                                                               Make&& make) {
    std::vector<size_t> key{state};
    for (antlr4::RuleContext* ctx = recognizer->getContext(); ctx && ctx->invokingState != INVALID_INDEX;
         ctx = dynamic_cast<antlr4::RuleContext*>(ctx->parent))
        key.push_back(ctx->invokingState);
    // A hostile text could make the chains many: the memo stays small.
    constexpr size_t kMaxKept = 4096;
    // Cleared before the lookup, since clearing afterwards would leave found dangling.
    if (memo.size() >= kMaxKept)
        memo.clear();
    auto found = memo.find(key);
    if (found == memo.end())
        found = memo.emplace(std::move(key), make()).first;
    return found->second;
}

bool TRecoveryStrategy::singleTokenInsertion(antlr4::Parser* recognizer) {
    // As the runtime decides, with the follow set remembered.
    const antlr4::atn::ATN& atn = recognizer->getATN();
    // The state behind the token the parser wanted. If the current token fits there, the wanted
    // one is reported as missing and parsing can go on without consuming anything.
    antlr4::atn::ATNState* next = atn.states[recognizer->getState()]->transitions[0]->target;
    const antlr4::misc::IntervalSet& expected = Remembered(
        follows, next->stateNumber, recognizer, [&] { return atn.nextTokens(next, recognizer->getContext()); });
    if (!expected.contains(recognizer->getInputStream()->LA(1)))
        return false;
    reportMissingToken(recognizer);
    return true;
}

antlr4::misc::IntervalSet TRecoveryStrategy::getErrorRecoverySet(antlr4::Parser* recognizer) {
    // Only the invocation chain decides it.
    return Remembered(recoverySets, 0, recognizer,
                      [&] { return antlr4::DefaultErrorStrategy::getErrorRecoverySet(recognizer); });
}

// Returns the first token that takes the combined count of brackets, angle brackets and waiting
// keywords above limit, or null. Reaching the limit is allowed: with a limit of 2, the third
// opener in a row is returned. Tokens off the default channel do not count.
antlr4::Token* brnTooDeepNesting(const std::vector<antlr4::Token*>& tokens, const std::vector<size_t>& open,
                                 const std::vector<size_t>& close, size_t limit, const TAngleBrackets* angles,
                                 const TKeywordNesting* keywords) {
    auto has = [](const std::vector<size_t>& kinds, size_t type) {
        return std::find(kinds.begin(), kinds.end(), type) != kinds.end();
    };
    size_t depth = 0;
    size_t angle = 0;
    size_t pending = 0;  // keyword levels not yet taken over by their bracket
    for (antlr4::Token* t : tokens) {
        if (t->getChannel() != antlr4::Token::DEFAULT_CHANNEL)
            continue;
        const size_t type = t->getType();
        if (keywords) {
            if (has(keywords->open, type)) {
                if (++pending + depth + angle > limit)
                    return t;
                continue;
            }
            // The bracket takes over the level of its keyword. When block is also among open, the
            // total stays the same: pending goes from 1 to 0 here and depth from 0 to 1 below.
            if (type == keywords->block && pending > 0) {
                --pending;
            } else if (has(keywords->ends, type)) {
                pending = 0;
            }
        }
        if (angles) {
            if (type == angles->open) {
                if (++angle + depth + pending > limit)
                    return t;
                continue;
            }
            if (type == angles->close) {
                if (angle > 0)
                    --angle;
                continue;
            }
            // An opening angle that is never closed, such as a less-than sign, must not add up
            // over the text: a token not listed in within ends the run.
            if (!has(angles->within, type))
                angle = 0;
        }
        if (has(open, type)) {
            if (++depth + angle + pending > limit)
                return t;
        } else if (depth > 0 && has(close, type)) {
            --depth;
        }
    }
    return nullptr;
}

// Finds the first context in text order that lies deeper than limit, the root having depth 0. The
// walk keeps its own stack, so a tree too deep for recursion can still be measured.
antlr4::ParserRuleContext* brnTooDeepTree(antlr4::ParserRuleContext* root, size_t limit,
                                          const std::vector<size_t>& chained) {
    if (!root)
        return nullptr;
    std::vector<std::pair<antlr4::ParserRuleContext*, size_t>> pending{{root, 0}};
    while (!pending.empty()) {
        auto [ctx, depth] = pending.back();
        pending.pop_back();
        if (depth > limit)
            return ctx;
        // Each chained child pushes down itself and the siblings after it. Under a context at
        // depth 5, two chained children and then a plain one get depths 7, 8 and 8; without
        // chained rules they would all get 6.
        size_t step = 1;
        const size_t first = pending.size();
        for (antlr4::tree::ParseTree* child : ctx->children) {
            auto* rule = dynamic_cast<antlr4::ParserRuleContext*>(child);
            if (!rule)
                continue;
            if (std::find(chained.begin(), chained.end(), rule->getRuleIndex()) != chained.end())
                ++step;
            pending.emplace_back(rule, depth + step);
        }
        // Children in text order, so that the first deep context found is the
        // first in the text.
        std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(first), pending.end());
    }
    return nullptr;
}

void TSyntaxErrorCollector::AddInternal(const std::string& message) {
    TSyntaxError err;
    err.message = message;
    errors.push_back(std::move(err));
}

TSyntaxError brnSourceTooLarge(size_t bytes) {
    TSyntaxError err;
    err.message =
        "source text too large: " + std::to_string(bytes) + " bytes (at most " + std::to_string(kMaxSourceBytes) + ")";
    err.lexical = true;
    return err;
}

TSyntaxError brnNestingError(const antlr4::Token* at) {
    TSyntaxError err;
    err.message = "nesting too deep";
    if (at) {
        err.line = at->getLine();
        err.column = at->getCharPositionInLine();
        err.tokenIndex = static_cast<long>(at->getTokenIndex());
    }
    return err;
}

void brnCompleteTokenList(antlr4::Lexer& lexer, std::vector<std::unique_ptr<antlr4::Token>>& tokens) {
    if (tokens.empty() || tokens.back()->getType() != antlr4::Token::EOF) {
        // At the end of its input the lexer hands out EOF again.
        std::unique_ptr<antlr4::Token> eof = lexer.nextToken();
        while (eof && eof->getType() != antlr4::Token::EOF) {
            tokens.push_back(std::move(eof));
            eof = lexer.nextToken();
        }
        if (eof)
            tokens.push_back(std::move(eof));
    }
    // Token indexes have to equal list positions, since TTokenStream::getText turns the indexes of
    // two tokens into a range of the list.
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i]->getTokenIndex() != i)
            if (auto* writable = dynamic_cast<antlr4::WritableToken*>(tokens[i].get()))
                writable->setTokenIndex(i);
}

// The stream only borrows the list, which must outlive it. It starts at the first token not on
// channel 1, or at the last token, so that LT(1) works before any consume.
TTokenStream::TTokenStream(antlr4::TokenSource* source, std::vector<std::unique_ptr<antlr4::Token>>* tokens)
    : source(source), list(tokens) {
    const size_t n = list->size();
    while (current + 1 < n && (*list)[current]->getChannel() == 1)
        ++current;
}

bool TTokenStream::visible(size_t p) const {
    const antlr4::Token* t = (*list)[p].get();
    return t->getChannel() == antlr4::Token::DEFAULT_CHANNEL || t->getType() == antlr4::Token::EOF;
}

size_t TTokenStream::nextVisible(size_t p) const {
    const size_t n = list->size();
    if (n == 0)
        return 0;
    if (p >= n)
        return n - 1;
    while (p < n && !visible(p))
        ++p;
    return p < n ? p : n - 1;
}

// An EOF in last place cannot be consumed, which stops a loop that would otherwise never move on.
// A list that ends in another token just stays at its last position.
void TTokenStream::consume() {
    if (current + 1 >= list->size() && LA(1) == antlr4::Token::EOF)
        throw antlr4::IllegalStateException("cannot consume EOF");
    current = nextVisible(current + 1);
}

size_t TTokenStream::LA(ssize_t i) {
    antlr4::Token* t = LT(i);
    return t ? t->getType() : antlr4::Token::INVALID_TYPE;
}

void TTokenStream::seek(size_t i) { current = nextVisible(i); }

antlr4::Token* TTokenStream::LT(ssize_t k) {
    if (k == 0 || list->empty())
        return nullptr;
    if (k < 0)
        return LB(static_cast<size_t>(-k));
    size_t cursor = std::min<size_t>(current, list->size() - 1);
    for (ssize_t step = 1; step < k; ++step) {
        const size_t next = nextVisible(cursor + 1);
        if (next == cursor)
            break;  // the last position: every further step stays
        cursor = next;
    }
    // Records the farthest token looked at, lookahead included, and not only those consumed. LB
    // does not raise it.
    if (cursor > highWater)
        highWater = cursor;
    return (*list)[cursor].get();
}

antlr4::Token* TTokenStream::LB(size_t k) {
    if (k == 0 || k > current || list->empty())
        return nullptr;
    const size_t n = list->size();
    size_t cursor = current;
    for (size_t step = 0; step < k; ++step) {
        size_t p = cursor - 1;  // wraps below 0, which lands on the last position
        if (p >= n) {
            cursor = n - 1;
            continue;
        }
        while (p > 0 && !visible(p))
            --p;
        cursor = p;
    }
    return (*list)[cursor].get();
}

// Joins the texts of an inclusive range, hidden tokens among them, so that spaces and comments the
// lexer kept come through. EOF ends it, because its text is a marker and not source. An invalid
// bound gives an empty string, as does a start past the end.
std::string TTokenStream::getText(const antlr4::misc::Interval& interval) {
    const size_t start = static_cast<size_t>(interval.a);
    const size_t end = static_cast<size_t>(interval.b);
    if (start == INVALID_INDEX || end == INVALID_INDEX || list->empty())
        return std::string();
    const size_t stop = std::min(end, list->size() - 1);
    std::string out;
    for (size_t i = start; i <= stop; ++i) {
        const antlr4::Token* t = (*list)[i].get();
        if (t->getType() == antlr4::Token::EOF)
            break;
        out += t->getText();
    }
    return out;
}

std::string TTokenStream::getText() {
    if (list->empty())
        return std::string();
    return getText(antlr4::misc::Interval(size_t{0}, list->size() - 1));
}

std::string TTokenStream::getText(antlr4::RuleContext* ctx) { return getText(ctx->getSourceInterval()); }

std::string TTokenStream::getText(antlr4::Token* start, antlr4::Token* stop) {
    if (!start || !stop)
        return std::string();
    return getText(antlr4::misc::Interval(start->getTokenIndex(), stop->getTokenIndex()));
}

std::vector<antlr4::Token*> TTokenStream::get(size_t start, size_t stop) {
    std::vector<antlr4::Token*> out;
    if (list->empty())
        return out;
    stop = std::min(stop, list->size() - 1);
    for (size_t i = start; i <= stop; ++i) {
        antlr4::Token* t = (*list)[i].get();
        if (t->getType() == antlr4::Token::EOF)
            break;
        out.push_back(t);
    }
    return out;
}

std::vector<antlr4::Token*> TTokenStream::getTokens() {
    std::vector<antlr4::Token*> out;
    out.reserve(list->size());
    for (auto& t : *list)
        out.push_back(t.get());
    return out;
}

std::vector<antlr4::Token*> TTokenStream::getTokens(size_t start, size_t stop) {
    return getTokens(start, stop, std::vector<size_t>{});
}

// An empty types list takes every token of the inclusive range. EOF counts too, unlike in get, and
// stop is not cut to the list, so the caller keeps it below the size.
std::vector<antlr4::Token*> TTokenStream::getTokens(size_t start, size_t stop, const std::vector<size_t>& types) {
    std::vector<antlr4::Token*> out;
    if (start > stop)
        return out;
    for (size_t i = start; i <= stop; ++i) {
        antlr4::Token* t = (*list)[i].get();
        if (types.empty() || std::find(types.begin(), types.end(), t->getType()) != types.end())
            out.push_back(t);
    }
    return out;
}

std::vector<antlr4::Token*> TTokenStream::getTokens(size_t start, size_t stop, size_t type) {
    return getTokens(start, stop, std::vector<size_t>{type});
}

std::vector<antlr4::Token*> TTokenStream::filterForChannel(size_t from, size_t to, ssize_t channel) {
    std::vector<antlr4::Token*> out;
    if (to < from)
        return out;
    for (size_t i = from; i <= to; ++i) {
        antlr4::Token* t = (*list)[i].get();
        const bool take = channel == -1 ? t->getChannel() != antlr4::Token::DEFAULT_CHANNEL
                                        : t->getChannel() == static_cast<size_t>(channel);
        if (take)
            out.push_back(t);
    }
    return out;
}

std::vector<antlr4::Token*> TTokenStream::getHiddenTokensToRight(size_t i, ssize_t channel) {
    const size_t from = i + 1;
    if (from >= list->size())
        return {};
    // The range includes the visible token that ends it, which the filter drops when it is on the
    // default channel and another channel is asked for. For a, space, comment, b and i = 0,
    // positions 1 to 3 are filtered and 1 and 2 remain.
    return filterForChannel(from, nextVisible(from), channel);
}

std::vector<antlr4::Token*> TTokenStream::getHiddenTokensToRight(size_t i) { return getHiddenTokensToRight(i, -1); }

std::vector<antlr4::Token*> TTokenStream::getHiddenTokensToLeft(size_t i, ssize_t channel) {
    if (i == 0)
        return {};
    // Walks back to the visible token before i, whose successors are then filtered: for a, space,
    // comment, b and i = 3, p goes from 2 to 0 and positions 1 and 2 are taken.
    size_t p = i - 1;
    while (p > 0 && !visible(p))
        --p;
    if (p == i - 1)
        return {};
    return filterForChannel(p + 1, i - 1, channel);
}

std::vector<antlr4::Token*> TTokenStream::getHiddenTokensToLeft(size_t i) { return getHiddenTokensToLeft(i, -1); }
