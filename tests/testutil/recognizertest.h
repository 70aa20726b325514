#pragma once
// Helpers of the tests of both script recognisers: token vocabularies, class
// names of parse-tree nodes and the check of a first syntax error.

#include <cxxabi.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "zorbel/RecognizerSupport.h"

namespace brntest {

// The vocabulary that the lexer shares with its parser.
template <class Lexer>
const antlr4::dfa::Vocabulary& VocabularyOf() {
    static antlr4::ANTLRInputStream input("");
    static Lexer lexer(&input);
    return lexer.getVocabulary();
}

// Unqualified class name of a parse-tree node ("ReturnContext").
inline std::string ClassName(const antlr4::tree::ParseTree* node) {
    if (!node)
        return "null";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(*node).name(), nullptr, nullptr, &status),
                                                std::free);
    std::string s = status == 0 && name ? name.get() : typeid(*node).name();
    const auto colon = s.rfind("::");
    return colon == std::string::npos ? s : s.substr(colon + 2);
}

// The first of `errors` has the message (unless that is empty) and the
// position, and names a token on that line; there are `count` errors in all.
// Call it through ASSERT_NO_FATAL_FAILURE.
inline void CheckFirstSyntaxError(const std::vector<TSyntaxError>& errors, const std::vector<antlr4::Token*>& tokens,
                                  const char* message, size_t line, size_t column, size_t count) {
    ASSERT_FALSE(errors.empty());
    const TSyntaxError& e = errors[0];
    if (*message) {
        EXPECT_EQ(e.message, message);
    }
    EXPECT_EQ(e.line, line);
    EXPECT_EQ(e.column, column);
    ASSERT_GE(e.tokenIndex, 0);
    ASSERT_LT(static_cast<size_t>(e.tokenIndex), tokens.size());
    EXPECT_EQ(tokens[e.tokenIndex]->getLine(), line);
    EXPECT_EQ(errors.size(), count);
}

// An input stream that counts how often the lexer looks at a character: the
// looks per character show whether lexing takes linear time, without timing.
class TCountingInput : public antlr4::ANTLRInputStream {
public:
    using antlr4::ANTLRInputStream::ANTLRInputStream;
    size_t LA(ssize_t i) override {
        ++looks;
        return antlr4::ANTLRInputStream::LA(i);
    }
    size_t looks = 0;
};

// How often, on average, lexing the text looked at each of its characters.
template <class Lexer>
double LooksPerCharacter(const std::string& text) {
    TCountingInput input(text);
    Lexer lexer(&input);
    lexer.removeErrorListeners();
    antlr4::CommonTokenStream stream(&lexer);
    stream.fill();
    return static_cast<double>(input.looks) / static_cast<double>(text.size() ? text.size() : 1);
}

}  // namespace brntest
