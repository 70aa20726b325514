// links: brn_langservice_lua
// libfuzzer: -detect_leaks=0 -max_len=512
// Debian's ANTLR runtime loses a configuration set on nearly every input
// (tests/lsan.supp), so libFuzzer would scan the whole heap for leaks after
// each one, at a hundred times the cost of the input itself: leaks are
// looked for once, when the run ends (LeakSanitizer still does that, with
// the suppressions), and any of ours fails the run there. Texts of a few
// statements reach what longer ones do, at several times the rate.
// Lua text through the language service's parser as the script editors use
// it: a full parse of the text, then one edit (its place, its length and the
// inserted bytes come from the input) parsed incrementally. Whatever the
// text, the parse ends with a tree or errors, and an incremental parse that
// says it succeeded leaves the tokens and errors a full parse of the edited
// text makes. The first five bytes: the edit's place (two), the bytes it
// removes, the bytes it inserts (taken from the input's end); then the text.
#include <antlr4-runtime.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/wxlog.h"
#include "langservice/lua/LuaSyntax.h"

namespace {

// Larger texts only repeat what small ones reach, at a higher cost per run.
constexpr size_t kMaxInput = 32 * 1024;

void check(bool ok) {
    if (!ok)
        std::abort();
}

bool sameTokens(const TLuaSyntax& a, const TLuaSyntax& b) {
    if (a.Tokens().size() != b.Tokens().size())
        return false;
    for (size_t i = 0; i < a.Tokens().size(); ++i) {
        const antlr4::Token* x = a.Tokens()[i];
        const antlr4::Token* y = b.Tokens()[i];
        if (x->getType() != y->getType() || x->getText() != y->getText() || x->getStartIndex() != y->getStartIndex() ||
            x->getTokenIndex() != y->getTokenIndex() || x->getChannel() != y->getChannel())
            return false;
    }
    return true;
}

bool sameErrors(const TLuaSyntax& a, const TLuaSyntax& b) {
    if (a.Errors().size() != b.Errors().size())
        return false;
    for (size_t i = 0; i < a.Errors().size(); ++i) {
        const TSyntaxError& x = a.Errors()[i];
        const TSyntaxError& y = b.Errors()[i];
        if (x.line != y.line || x.column != y.column || x.tokenIndex != y.tokenIndex || x.message != y.message)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 5 || size > kMaxInput)
        return 0;
    const size_t insert = std::min<size_t>(data[4], size - 5);
    const std::string text(reinterpret_cast<const char*>(data) + 5, size - 5 - insert);
    const std::string inserted(reinterpret_cast<const char*>(data) + size - insert, insert);
    const size_t at = text.empty() ? 0 : (size_t(data[0]) | size_t(data[1]) << 8) % (text.size() + 1);
    const size_t removed = std::min<size_t>(data[2], text.size() - at);
    const std::string edited = text.substr(0, at) + inserted + text.substr(at + removed);

    TLuaSyntax editor;
    const bool clean = editor.Parse(text);
    check(clean == editor.Errors().empty());
    check(!editor.Tokens().empty() || !editor.Errors().empty());
    TLuaChange change;
    if (editor.Reparse(edited, change)) {
        TLuaSyntax fresh;
        fresh.Parse(edited);
        check(sameTokens(editor, fresh));
        check(sameErrors(editor, fresh));
        check((editor.Tree() != nullptr) == (fresh.Tree() != nullptr));
    }
    return 0;
}
