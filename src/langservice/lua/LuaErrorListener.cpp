/*
 * Turns Lua syntax errors into records appended to one list, whether the ANTLR runtime reports
 * them singly or a finished parse hands them over together.
 */
#include "langservice/lua/LuaErrorListener.h"

#include <climits>

#include "langservice/lua/LuaSyntax.h"

LuaErrorListener::LuaErrorListener(std::string text) : text(std::move(text)) {}

void LuaErrorListener::Add(const std::string& message, long tokenIndex) {
    TError record;
    record.message = message;
    record.isError = 0;  // Lua syntax errors show in the warning style
    // An index beyond int, such as 3000000000, becomes -1 (no token) instead of being narrowed to
    // a wrong value.
    const int index = tokenIndex < 0 || tokenIndex > INT_MAX ? -1 : static_cast<int>(tokenIndex);
    record.firstToken = index;
    record.lastToken = index;
    errors.push_back(std::move(record));
}

void LuaErrorListener::syntaxError(antlr4::Recognizer*, antlr4::Token* offendingSymbol, size_t, size_t,
                                   const std::string& msg, std::exception_ptr) {
    long index = -1;
    if (offendingSymbol && offendingSymbol->getTokenIndex() != INVALID_INDEX)
        index = static_cast<long>(offendingSymbol->getTokenIndex());
    Add(msg, index);
}

void LuaErrorListener::Collect(const TLuaSyntax& syntax) {
    // Five tokens give 4; the empty case is tested first because size() - 1 would wrap around.
    const long eof = syntax.Tokens().empty() ? -1 : static_cast<long>(syntax.Tokens().size() - 1);
    for (const TSyntaxError& e : syntax.Errors())
        Add(e.message, e.tokenIndex >= 0 ? e.tokenIndex : eof);
}
