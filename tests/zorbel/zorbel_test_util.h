#pragma once
// Helpers of the typed-script recogniser tests: token lists as text and a
// printer that shows how expressions group.

#include <string>

#include "zorbel/ZorbelLexer.h"
#include "zorbel/ZorbelParser.h"
#include "zorbel/ZorbelSyntax.h"
#include "testutil/recognizertest.h"

namespace zbtest {

// The shared vocabulary of lexer and parser.
inline const antlr4::dfa::Vocabulary& Vocab() { return brntest::VocabularyOf<ZorbelLexer>(); }

inline std::string TypeName(size_t type) {
    if (type == antlr4::Token::EOF)
        return "EOF";
    return Vocab().getSymbolicName(type);
}

// Symbolic names of the tokens, blank-separated, EOF and white space left
// out. With `texts` each name is followed by ":" and the token's text.
inline std::string TokenString(const TZorbelSyntax& syntax, bool allChannels, bool texts = false) {
    std::string out;
    for (antlr4::Token* t : syntax.Tokens()) {
        if (t->getType() == antlr4::Token::EOF || t->getType() == ZorbelLexer::WS)
            continue;
        if (!allChannels && t->getChannel() != antlr4::Token::DEFAULT_CHANNEL)
            continue;
        if (!out.empty())
            out += ' ';
        out += TypeName(t->getType());
        if (allChannels && t->getChannel() != antlr4::Token::DEFAULT_CHANNEL)
            out += "(hidden)";
        if (texts)
            out += ":" + t->getText();
    }
    return out;
}

using brntest::ClassName;

// An expression with every operator application in parentheses: operands and
// operators separated by blanks, primaries as their text.
inline std::string Grouping(antlr4::tree::ParseTree* node) {
    auto* exp = dynamic_cast<ZorbelParser::ExpContext*>(node);
    if (!exp)
        return node->getText();
    if (exp->children.size() == 1)
        return exp->children[0]->getText();
    if (dynamic_cast<ZorbelParser::ENewContext*>(exp) || dynamic_cast<ZorbelParser::ERefFuncCallContext*>(exp))
        return exp->getText();
    std::string out = "(";
    for (size_t i = 0; i < exp->children.size(); ++i) {
        if (i)
            out += ' ';
        out += Grouping(exp->children[i]);
    }
    return out + ")";
}

}  // namespace zbtest
