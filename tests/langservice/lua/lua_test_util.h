#pragma once
// Helpers of the Lua recogniser tests.

#include <string>

#include "langservice/lua/LuaLexer.h"
#include "langservice/lua/LuaParser.h"
#include "langservice/lua/LuaSyntax.h"
#include "testutil/recognizertest.h"

namespace luatest {

inline const antlr4::dfa::Vocabulary& Vocab() { return brntest::VocabularyOf<LuaLexer>(); }

using brntest::ClassName;

// Symbolic names of all tokens (hidden ones marked), EOF left out.
inline std::string TokenString(const TLuaSyntax& syntax, bool texts = false) {
    std::string out;
    for (antlr4::Token* t : syntax.Tokens()) {
        if (t->getType() == antlr4::Token::EOF)
            continue;
        if (!out.empty())
            out += ' ';
        out += Vocab().getSymbolicName(t->getType());
        if (t->getChannel() != antlr4::Token::DEFAULT_CHANNEL)
            out += "(hidden)";
        if (texts)
            out += ":" + t->getText();
    }
    return out;
}

// An expression with every operator application in parentheses.
inline std::string Grouping(antlr4::tree::ParseTree* node) {
    auto* exp = dynamic_cast<LuaParser::ExpContext*>(node);
    if (!exp)
        return node->getText();
    if (exp->children.size() == 1)
        return exp->children[0]->getText();
    std::string out = "(";
    for (size_t i = 0; i < exp->children.size(); ++i) {
        if (i)
            out += ' ';
        out += Grouping(exp->children[i]);
    }
    return out + ")";
}

}  // namespace luatest
