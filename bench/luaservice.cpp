// Re-analysis of a 5,000-line Lua text in a script editor after one typed
// character (a letter, a blank or a line feed at 20 places), against a fresh
// service's full parse of the same edited text; reports ms and the ratio.

#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "ratioreporter.h"
#include "langservice/lua/LuaLangInterface.h"

namespace {

// A lower bound: files are taken whole, so the text usually ends some lines beyond it.
constexpr size_t kLines = 5000;

// Corpus files the Lua compiler accepts, each in "do ... end", up to kLines.
std::string MakeText() {
    // The set gives a sorted order that does not depend on how the directory is listed, and with
    // canonical paths a file reached through several links is taken once.
    std::set<std::filesystem::path> files;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/lua", ec);
         !ec && it != std::filesystem::end(it); it.increment(ec))
        if (it->path().extension() == ".lua")
            files.insert(std::filesystem::canonical(it->path(), ec));
    // This state only compiles the files to see whether they are valid; none of the chunks is run.
    lua_State* L = luaL_newstate();
    std::string text;
    size_t lines = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream buffer;
        buffer << in.rdbuf();
        std::string body = buffer.str();
        // A "#!" line is no Lua, and behind the added "do" it is no longer the first line of a
        // chunk, so it is turned into a comment.
        if (body.rfind("#!", 0) == 0)
            body = "--" + body;
        // The block ends the scope of the file's locals, so they do not pile up towards Lua's
        // limit per function, and it keeps a closing "return" legal, which must be the last
        // statement of its block. The line feed before "end" stops a final line comment from
        // swallowing it.
        const std::string wrapped = "do\n" + body + "\nend\n";
        if (luaL_loadbuffer(L, wrapped.data(), wrapped.size(), "corpus") != LUA_OK) {
            // Drops the error message; the rejected file adds neither text nor lines.
            lua_settop(L, 0);
            continue;
        }
        lua_settop(L, 0);
        for (char c : wrapped)
            lines += c == '\n';
        text += wrapped;
        if (lines >= kLines)
            break;
    }
    lua_close(L);
    return text;
}

// The corpus is read once and kept. Both benchmarks first ask for it outside their timed part.
const std::string& Text() {
    static const std::string text = MakeText();
    return text;
}

// The edited texts: one character typed at 20 places.
std::string Edited(size_t n) {
    // For n from 0 to 19 the place is 1/21 to 20/21 of the text, so typing is spread over its
    // whole length and not at the ends. n = 4, for example, puts a blank (4 % 3 = 1) at 5/21.
    static const char kTyped[] = "a \n";
    std::string text = Text();
    text.insert(text.size() * (n + 1) / 21, 1, kTyped[n % 3]);
    return text;
}

// Compares what an editor shows: the place and message of each backdrop, the place and colour of
// each region. The sizes are compared first, since the loops index b by the length of a.
bool SameLook(const ScriptEditor& a, const ScriptEditor& b) {
    if (a.regions.size() != b.regions.size() || a.backdrops.size() != b.backdrops.size())
        return false;
    for (size_t i = 0; i < a.backdrops.size(); ++i)
        if (a.backdrops[i].start != b.backdrops[i].start || a.backdrops[i].end != b.backdrops[i].end ||
            a.backdrops[i].message != b.backdrops[i].message)
            return false;
    for (size_t i = 0; i < a.regions.size(); ++i)
        if (a.regions[i].start != b.regions[i].start || a.regions[i].end != b.regions[i].end ||
            a.regions[i].colour != b.regions[i].colour)
            return false;
    return true;
}

void BM_RetypedCharacter(benchmark::State& state) {
    ScriptEditor editor;
    auto* service = new LuaLangInterface(&editor, nullptr, nullptr);
    editor.langInterface = service;
    editor.text = Text();
    service->Parse();
    size_t n = 0;
    for (auto _ : state) {
        // Untimed: back to the text before the character is typed.
        state.PauseTiming();
        // The service keeps its state between parses, so it must first parse the unedited text
        // again. Without this the timed parse would see two changes, the last character gone and a
        // new one typed elsewhere.
        editor.text = Text();
        service->Parse();
        editor.text = Edited(n++ % 20);
        state.ResumeTiming();
        service->Parse();
    }
    // After the loop the editor still holds the last edited text; a new service parses the same
    // text in full, and any difference in look or token positions makes the benchmark fail.
    ScriptEditor fresh;
    LuaLangInterface check(&fresh, nullptr, nullptr);
    fresh.text = editor.text;
    check.Parse();
    if (!SameLook(editor, fresh) || service->tokenPositions != check.tokenPositions)
        state.SkipWithError("re-analysis differs from a full parse");
}
BENCHMARK(BM_RetypedCharacter)->Unit(benchmark::kMillisecond);

void BM_FreshFullParse(benchmark::State& state) {
    size_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ScriptEditor editor;
        editor.text = Edited(n++ % 20);
        state.ResumeTiming();
        // The service is built inside the timed part because a fresh one is what the baseline
        // measures; only the editor and its text are prepared untimed.
        LuaLangInterface service(&editor, nullptr, nullptr);
        service.Parse();
    }
}
BENCHMARK(BM_FreshFullParse)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%zu bytes of Lua; re-analysis after one typed character: %.1f ms, fresh full parse: %.1f ms\n",
                Text().size(), reporter.times["BM_RetypedCharacter"], reporter.times["BM_FreshFullParse"]);
    std::printf("CPU time ratio re-analysis / full parse: %.2f (goal at most 0.20)\n",
                reporter.CpuRatio("BM_RetypedCharacter", "BM_FreshFullParse"));
    std::printf("baseline: a fresh service in a fresh editor parses, resolves and colours the same edited text\n");
    benchmark::Shutdown();
    return 0;
}
