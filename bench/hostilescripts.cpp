// Time of the script recognisers on hostile sources: for each pattern the
// time for 10 KB and for 100 KB of it, and their ratio. Linear time keeps the
// ratio near 10 (near that of the plain code measured first); the patterns
// once took quadratic time (or, for the long bracket, memory that grew with
// its level).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "langservice/lua/LuaSyntax.h"
#include "zorbel/ZorbelSyntax.h"

namespace {

// `head`, then `unit` as often as fits `bytes` with `tail`, then `tail`.
std::string repeatTo(const std::string& head, const std::string& unit, const std::string& tail, size_t bytes) {
    std::string out = head;
    while (out.size() + unit.size() + tail.size() <= bytes)
        out += unit;
    return out + tail;
}

struct Pattern {
    bool lua;
    std::string (*make)(size_t bytes);
};

// Seconds to parse the pattern filled to `bytes`.
double parseSeconds(const Pattern& p, size_t bytes) {
    const std::string text = p.make(bytes);
    const auto start = std::chrono::steady_clock::now();
    if (p.lua) {
        TLuaSyntax syntax;
        benchmark::DoNotOptimize(syntax.Parse(text));
    } else {
        TZorbelSyntax syntax;
        benchmark::DoNotOptimize(syntax.Parse(text, eZorbelEntry::BlockEof));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each size's best time over the iterations, so that a busy machine disturbs
// the ratio less.
void BM_HostileSource(benchmark::State& state, Pattern pattern) {
    double small = 1e9, large = 1e9;
    for (auto _ : state) {
        small = std::min(small, parseSeconds(pattern, 10 * 1024));
        large = std::min(large, parseSeconds(pattern, 100 * 1024));
    }
    state.counters["ms_10KB"] = small * 1e3;
    state.counters["ms_100KB"] = large * 1e3;
    // The 10 KB run is the baseline: about 10 means linear time.
    state.counters["ratio_100KB_to_10KB"] = small > 0 ? large / small : 0;
    state.SetLabel("baseline: the same pattern at 10 KB, lexed and parsed the same way");
}

// Ordinary code, for comparison: the ratio that sizes alone make on this
// machine (caches favour the smaller text).
std::string luaPlain(size_t bytes) { return repeatTo("local x = 0\n", "x = x + f(x, 2) -- note\n", "", bytes); }
std::string zorbelPlain(size_t bytes) { return repeatTo("", "x = x + f(x, 2); // note\n", "", bytes); }
std::string luaOpenBrackets(size_t bytes) { return repeatTo("x = ", "[", "", bytes); }
std::string luaOpenComments(size_t bytes) { return repeatTo("", "--[[\n", "", bytes); }
std::string luaLongBracketLevel(size_t bytes) {
    const std::string level((bytes - 8) / 2, '=');
    return "x = [" + level + "[a]" + level + "]";
}
std::string zorbelSlashBrackets(size_t bytes) { return repeatTo("x = ", "/[", "", bytes); }
std::string zorbelClassSlashes(size_t bytes) { return repeatTo("x = ", "a[/]", "", bytes); }
std::string zorbelTypeArguments(size_t bytes) {
    const size_t depth = (bytes - 6) / 6;
    std::string out;
    for (size_t i = 0; i < depth; ++i)
        out += "List<";
    return out + "int" + std::string(depth, '>') + " x;";
}
std::string zorbelBlockComments(size_t bytes) { return repeatTo("x = ", "/* ", "", bytes); }
std::string zorbelComparisons(size_t bytes) { return repeatTo("", "b = a < c; ", "", bytes); }
// Statements nested through keywords without brackets.
std::string luaOpenRepeats(size_t bytes) { return repeatTo("", "repeat x = 1 ", "", bytes); }
std::string luaWhileDo(size_t bytes) { return repeatTo("", "while do ", "", bytes); }
std::string zorbelIfWithoutBraces(size_t bytes) { return repeatTo("", "if (a) ", "", bytes); }
// Beyond the depth limit at both sizes: the parse and the walk that refuses
// the tree.
std::string zorbelLongChain(size_t bytes) { return repeatTo("x = 1", " + 1", ";", bytes); }

BENCHMARK_CAPTURE(BM_HostileSource, lua_plain_code, Pattern{true, luaPlain})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, zorbel_plain_code, Pattern{false, zorbelPlain})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, lua_open_brackets, Pattern{true, luaOpenBrackets})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, lua_open_comments, Pattern{true, luaOpenComments})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, lua_long_bracket_level, Pattern{true, luaLongBracketLevel})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, zorbel_slash_brackets, Pattern{false, zorbelSlashBrackets})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, zorbel_class_slashes, Pattern{false, zorbelClassSlashes})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, zorbel_type_arguments, Pattern{false, zorbelTypeArguments})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, zorbel_block_comments, Pattern{false, zorbelBlockComments})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, zorbel_comparisons, Pattern{false, zorbelComparisons})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, lua_open_repeats, Pattern{true, luaOpenRepeats})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, lua_while_do, Pattern{true, luaWhileDo})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, zorbel_if_without_braces, Pattern{false, zorbelIfWithoutBraces})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HostileSource, zorbel_long_chain, Pattern{false, zorbelLongChain})
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
