// links: brn_zorbel
// libfuzzer: -detect_leaks=0 -max_len=1024
// Debian's ANTLR runtime loses a configuration set on nearly every input
// (tests/lsan.supp), so libFuzzer would scan the whole heap for leaks after
// each one, at a hundred times the cost of the input itself: leaks are
// looked for once, when the run ends (LeakSanitizer still does that, with
// the suppressions), and any of ours fails the run there. Texts of a few
// declarations reach what longer ones do, at several times the rate.
// Typed-script source through the whole compile pipeline a plug-in takes:
// lexing and parsing, the tree, the declaration passes and the analysis, and
// the report quoting each message under its source line. Whatever the text,
// the pipeline ends with a result or messages, and every definition it made
// is freed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/wxlog.h"
#include "zorbel/ZorbelSyntax.h"
#include "zorbel/zbCompile.h"
#include "zorbel/zbStandIn.h"

namespace {

// Larger texts only repeat what small ones reach, at a higher cost per run.
constexpr size_t kMaxInput = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        wxLog::SetLogLevel(-1);
        ZbRegisterStandInRuntime();
        return true;
    }();
    (void)ready;
    if (size > kMaxInput)
        return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    VariablesStack stack;
    CompileResult result = CompileResult::LoadCode(text, stack);
    // A text that yields no tokens failed with an error.
    if (!result.tokens && !stack.HasErrors())
        std::abort();
    if (result.tokens) {
        // Any message, warnings too, fails the compile.
        if (result.CompileCode(text) != result.messages.empty())
            std::abort();
        // Every kept token still answers with its own text.
        for (const auto& t : *result.tokens)
            (void)t->getText().size();
    }
    result.DeleteDefinitions();
    return 0;
}
