#include "zorbel/ZorbelBaseLexer.h"

#include "zorbel/RecognizerSupport.h"

namespace {

constexpr size_t kNone = static_cast<size_t>(-1);

bool isLineEnd(size_t c) { return c == antlr4::IntStream::EOF || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

}  // namespace

ZorbelBaseLexer::ZorbelBaseLexer(antlr4::CharStream* input) : antlr4::Lexer(input) {}

void ZorbelBaseLexer::setUseStrictDefault(bool value) {
    strictDefault = value;
    strictMode = value;
}

std::unique_ptr<antlr4::Token> ZorbelBaseLexer::nextToken() {
    std::unique_ptr<antlr4::Token> next = antlr4::Lexer::nextToken();
    if (next && next->getType() == antlr4::Token::EOF)
        std::vector<uint32_t>().swap(regexEnds);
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
        if (!t)
            break;
        const bool isEof = t->getType() == antlr4::Token::EOF;
        if (!isEof) {
            if (auto* writable = dynamic_cast<antlr4::WritableToken*>(t.get()))
                writable->setTokenIndex(tokens.size());
        }
        tokens.push_back(std::move(t));
        if (isEof)
            break;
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
    if (!hasLastToken)
        return;
    const std::string text = getText();
    if (text == "\"use strict\"" || text == "'use strict'") {
        if (!strictScopes.empty())
            strictScopes.pop();
        strictMode = true;
        strictScopes.push(true);
    }
}

bool ZorbelBaseLexer::IsRegexPossible() const {
    if (!hasLastToken)
        return true;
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
    case kTypeHexFloat: return false;
    default: return true;
    }
}

// One element of a body from `pos` (outside classes and escapes): the position
// after it, or kNone when the literal cannot go on there. A "/" is not an
// element: the caller stops before it.
size_t ZorbelBaseLexer::regexStep(size_t pos) {
    const size_t c = brnCharAt(_input, pos);
    if (isLineEnd(c))
        return kNone;
    if (c == '\\')
        return isLineEnd(brnCharAt(_input, pos + 1)) ? kNone : pos + 2;
    if (c != '[')
        return pos + 1;
    // A class opened inside the last class scanned ends where that one did:
    // its "[" leaves the scan in the same state as an opening would.
    if (regexInput == _input && pos > classFrom && pos < classTo)
        return classEnd;
    // A class runs to the first "]" that is not escaped; "/" stands in it freely.
    size_t at = pos + 1;
    size_t end = kNone;
    for (;;) {
        const size_t d = brnCharAt(_input, at);
        if (isLineEnd(d))
            break;
        if (d == ']') {
            end = at + 1;
            break;
        }
        if (d == '\\') {
            if (isLineEnd(brnCharAt(_input, at + 1)))
                break;
            at += 2;
        } else {
            ++at;
        }
    }
    classFrom = pos;
    classTo = at;
    classEnd = end;
    return end;
}

size_t ZorbelBaseLexer::regexBodyEnd(size_t from) {
    const size_t size = _input->size();
    const bool memo = size < UINT32_MAX - 2;
    if (memo && (regexInput != _input || regexEnds.size() != size + 1)) {
        regexEnds.assign(size + 1, 0);
        regexInput = _input;
        classFrom = classTo = 0;
    }
    // First pass: to the closing "/", a dead end, or a position already known.
    size_t pos = from;
    size_t end = kNone;
    for (;;) {
        if (memo && pos <= size && regexEnds[pos] != 0) {
            end = regexEnds[pos] == 1 ? kNone : regexEnds[pos] - 2;
            break;
        }
        if (brnCharAt(_input, pos) == '/') {
            end = pos;
            break;
        }
        pos = regexStep(pos);
        if (pos == kNone)
            break;
    }
    // Second pass: every position passed on the way ends alike.
    if (memo) {
        const uint32_t mark = end == kNone ? 1 : static_cast<uint32_t>(end + 2);
        for (size_t at = from; at != kNone && at <= size && regexEnds[at] == 0 && at != end; at = regexStep(at))
            regexEnds[at] = mark;
    }
    return end;
}

bool ZorbelBaseLexer::RegexAhead() {
    // The runtime has matched "/" and the first character of the body.
    const size_t from = _input->index() - 1;
    return regexBodyEnd(from) != kNone;
}

void ZorbelBaseLexer::SkipRegex() {
    const size_t close = regexBodyEnd(_input->index() - 1);
    if (close == kNone)
        return;
    auto* sim = getInterpreter<antlr4::atn::LexerATNSimulator>();
    while (_input->index() <= close)
        sim->consume(_input);
    switch (_input->LA(1)) {
    case 'g':
    case 'i':
    case 'm':
    case 's':
    case 'u': sim->consume(_input); break;
    default: break;
    }
}

size_t ZorbelBaseLexer::commentClose(size_t from) {
    if (closeInput == _input && from >= closeFrom && (closeAt == kNone || from <= closeAt))
        return closeAt;
    size_t at = from;
    while (true) {
        const size_t c = brnCharAt(_input, at);
        if (c == antlr4::IntStream::EOF) {
            at = kNone;
            break;
        }
        if (c == '*' && brnCharAt(_input, at + 1) == '/')
            break;
        ++at;
    }
    closeInput = _input;
    closeFrom = from;
    closeAt = at;
    return at;
}

bool ZorbelBaseLexer::CommentCloses() { return commentClose(_input->index()) != kNone; }

void ZorbelBaseLexer::SkipComment() {
    const size_t close = commentClose(_input->index());
    if (close == kNone)
        return;
    auto* sim = getInterpreter<antlr4::atn::LexerATNSimulator>();
    while (_input->index() < close + 2)
        sim->consume(_input);
}
