#pragma once
// Lua long brackets ("[==[ ... ]==]" and the comments "--[==[ ... ]==]")
// recognised by counting their '=' instead of by a recursive lexer rule: a
// recursive rule leaves a prediction state per level in the runtime's shared
// tables, and its search for the closing bracket scans to the end of the
// input from every opening that has none.

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "antlr4-runtime.h"

class TLongBrackets {
public:
    // Called from a predicate right after the opening "[" "="* "[" of the token
    // the lexer is matching: true when a closing bracket of the same level
    // follows. An unclosed opening is no long bracket (the lexer then takes its
    // characters one by one, as before).
    bool Closes(antlr4::Lexer& lexer);
    // Called from the action of the token: consumes everything up to and
    // including the closing bracket, keeping the lexer's line and column.
    void SkipToClose(antlr4::Lexer& lexer);

private:
    // Where the closing bracket of the opening that ends at the input's
    // position starts, or npos.
    size_t findClose(antlr4::Lexer& lexer, size_t* level);
    void build(antlr4::CharStream* input, size_t from);

    // Start positions of every "]" "="* "]" at or after m_from, by level, in
    // increasing order. Built once per input, at the first opening.
    std::unordered_map<uint32_t, std::vector<uint32_t>> m_closers;
    const antlr4::CharStream* m_input = nullptr;
    size_t m_from = 0;
};
