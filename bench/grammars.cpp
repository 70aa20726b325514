// Lexing and parsing speed of the two script grammars on generated texts of
// 10,000 lines each; reports lines per second.

#include <benchmark/benchmark.h>

#include <string>

#include "langservice/lua/LuaSyntax.h"
#include "zorbel/ZorbelSyntax.h"

namespace {

// Two generators build a repetitive source text, one per grammar, and four benchmarks time a full
// parse and a bare lexing pass over it. The text is made once, ahead of the timed loop, so
// generating it does not count; each iteration then runs a fresh syntax object over the same
// string. This constant ties the halves together: it ends the generators' loops and is the line
// count from which the rates are worked out.
constexpr int kLines = 10000;

// A typed-script unit of about kLines lines: classes with fields, properties,
// methods and the usual statements and expressions.
std::string MakeZorbel() {
    std::string s;
    int lines = 0;
    // Whole classes only: each adds 17 lines, so the loop stops after 589 of them at 10,013 lines,
    // the first multiple of 17 that reaches kLines.
    for (int c = 0; lines < kLines; ++c) {
        const std::string n = std::to_string(c);
        s += "class Item" + n + " : Base, IThing<int> {\n";
        s += "  int count = " + n + ";\n";
        s += "  string Name { get; set; } = \"item" + n + "\";\n";
        s += "  List<float> values;\n";
        s += "  int Twice => count * 2;\n";
        s += "  Item" + n + "(int c) : base(c) { count = c; }\n";
        s += "  void Update(float dt, ref int total) {\n";
        s += "    for (int i = 0; i < count; i++) {\n";
        s += "      total += i * 2 + (count - i) % 3;\n";
        s += "      if total > 100 && dt < 0.5 { total = total / 2; } else if total = 0 { break; }\n";
        s += "    }\n";
        s += "    for v in values { Log(\"value ${v | 0.00} of ${Name}\"); }\n";
        s += "    var f = x => x * count + 1;\n";
        s += "    switch count { case 1, 2: Log(\"few\"); default: Log(\"many\"); }\n";
        s += "    values[0] = values.Count > 0 ? values[0] / 2.0 : 1.5;\n";
        s += "  }\n";
        s += "}\n";
        // Must equal the number of newlines appended above, or the real size of the text drifts
        // away from kLines.
        lines += 17;
    }
    return s;
}

// A Lua script of about kLines lines.
std::string MakeLua() {
    std::string s;
    int lines = 0;
    for (int c = 0; lines < kLines; ++c) {
        const std::string n = std::to_string(c);
        s += "local M" + n + " = { name = \"m" + n + "\", [1] = 10, 20; }\n";
        s += "function M" + n + ".update(self, dt, ...)\n";
        s += "  local total <const> = 0\n";
        s += "  for i = 1, #self.items, 2 do\n";
        s += "    total = total + self.items[i] * dt // 2 % 7 .. ''\n";
        s += "    if total > 100 and not self.paused then break elseif total == 0 then total = 1 end\n";
        s += "  end\n";
        s += "  for k, v in pairs(self) do print(k, v) end -- trace\n";
        s += "  local f = function(a, b) return a & b | ~a << 2 end\n";
        s += "  self:notify{ kind = 'update', value = f(total, 3) }\n";
        s += "  return total, [[done]]\n";
        s += "end\n";
        // Twelve lines a unit, so 834 units make 10,008 lines.
        lines += 12;
    }
    return s;
}

void BM_ZorbelParse(benchmark::State& state) {
    const std::string text = MakeZorbel();
    for (auto _ : state) {
        // Built anew inside the loop, so its construction and destruction are timed too and no
        // iteration starts from the tokens or tree of the one before.
        TZorbelSyntax syntax;
        if (!syntax.Parse(text))
            state.SkipWithError("syntax error in the generated text");
        benchmark::DoNotOptimize(syntax.Tree());
    }
    // kIsRate divides the value by the elapsed time: 10,000 lines x 50 iterations in 2 seconds
    // reports 250,000.
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZorbelParse)->Unit(benchmark::kMillisecond);

void BM_ZorbelLex(benchmark::State& state) {
    const std::string text = MakeZorbel();
    for (auto _ : state) {
        TZorbelSyntax syntax;
        syntax.Lex(text);
        // Handing the token count to DoNotOptimize gives the lexing a used result, so the compiler
        // cannot drop it.
        benchmark::DoNotOptimize(syntax.Tokens().size());
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ZorbelLex)->Unit(benchmark::kMillisecond);

void BM_LuaParse(benchmark::State& state) {
    const std::string text = MakeLua();
    for (auto _ : state) {
        TLuaSyntax syntax;
        // A rejected text marks the run as an error, so no speed is reported for a script that did
        // not parse.
        if (!syntax.Parse(text))
            state.SkipWithError("syntax error in the generated text");
        benchmark::DoNotOptimize(syntax.Tree());
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LuaParse)->Unit(benchmark::kMillisecond);

void BM_LuaLex(benchmark::State& state) {
    const std::string text = MakeLua();
    for (auto _ : state) {
        TLuaSyntax syntax;
        syntax.Lex(text);
        benchmark::DoNotOptimize(syntax.Tokens().size());
    }
    state.counters["lines_per_second"] =
        benchmark::Counter(static_cast<double>(kLines) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LuaLex)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
