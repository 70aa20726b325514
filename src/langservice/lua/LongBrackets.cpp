/*
 * Finds where a Lua long bracket ends, so that a lexer can test for a closer and jump past it. One
 * forward scan records the closers by level, the number of "=" signs, and later lookups search
 * that index until the stream changes or an earlier position is asked for. Closes and SkipToClose
 * both expect the input to stand just past the opening bracket.
 */
#include "langservice/lua/LongBrackets.h"

#include <algorithm>

#include "zorbel/RecognizerSupport.h"

void TLongBrackets::build(antlr4::CharStream* input, size_t from) {
    m_closers.clear();
    m_input = input;
    m_from = from;
    const size_t n = input->size();
    for (size_t i = from; i < n; ++i) {
        if (brnCharAt(input, i) != ']')
            continue;
        size_t j = i + 1;
        while (j < n && brnCharAt(input, j) == '=')
            ++j;
        if (j < n && brnCharAt(input, j) == ']')
            m_closers[static_cast<uint32_t>(j - i - 1)].push_back(static_cast<uint32_t>(i));
        // The "=" run cannot start another closer; its last "]" can.
        i = j - 1;
    }
}

size_t TLongBrackets::findClose(antlr4::Lexer& lexer, size_t* level) {
    antlr4::CharStream* input = lexer._input;
    if (!input)
        return std::string::npos;
    const size_t end = input->index();  // just past the opening's second "["
    // Counts backwards from the second "[": for "[==[" at 0, end is 4 and the signs at 2 and 1
    // give level 2.
    size_t k = 0;
    while (end >= k + 2 && brnCharAt(input, end - 2 - k) == '=')
        ++k;
    *level = k;
    if (input->size() > UINT32_MAX)
        return std::string::npos;  // sources are far smaller
    if (input != m_input || end < m_from)
        build(input, lexer.tokenStartCharIndex);
    auto found = m_closers.find(static_cast<uint32_t>(k));
    if (found == m_closers.end())
        return std::string::npos;
    const std::vector<uint32_t>& at = found->second;
    auto it = std::lower_bound(at.begin(), at.end(), static_cast<uint32_t>(end));
    return it == at.end() ? std::string::npos : *it;
}

bool TLongBrackets::Closes(antlr4::Lexer& lexer) {
    size_t level = 0;
    return findClose(lexer, &level) != std::string::npos;
}

void TLongBrackets::SkipToClose(antlr4::Lexer& lexer) {
    size_t level = 0;
    const size_t close = findClose(lexer, &level);
    if (close == std::string::npos)
        return;
    antlr4::CharStream* input = lexer._input;
    auto* sim = lexer.getInterpreter<antlr4::atn::LexerATNSimulator>();
    // A level 2 closer at 7 is four characters long, so stop is 11. Consuming through the
    // simulator keeps its line and column counts right.
    const size_t stop = close + level + 2;
    while (input->index() < stop)
        sim->consume(input);
}
