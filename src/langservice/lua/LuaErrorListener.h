#pragma once
// Syntax errors of a Lua parse as records that name the offending token; the
// editing service marks those tokens in the script editor.

#include <string>
#include <vector>

#include "antlr4-runtime.h"
#include "zorbel/zbNode.h"

class TLuaSyntax;

class LuaErrorListener : public antlr4::BaseErrorListener {
public:
    explicit LuaErrorListener(std::string text);

    // One warning record at the offending token (its index alone places the
    // mark; line and column are not used).
    void syntaxError(antlr4::Recognizer* recognizer, antlr4::Token* offendingSymbol, size_t line,
                     size_t charPositionInLine, const std::string& msg, std::exception_ptr e) override;

    // Records every syntax error of a finished parse, in report order. Errors
    // that the runtime did not place (nesting too deep before parsing, a text
    // too large, a failure of the runtime) fall on the end-of-text token, or
    // on no token (-1) when the text was not lexed.
    void Collect(const TLuaSyntax& syntax);

    std::string text;
    std::vector<TError> errors;

private:
    void Add(const std::string& message, long tokenIndex);
};
