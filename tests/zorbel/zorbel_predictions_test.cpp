// The prediction table the build learns: a parse that predicts from it
// first gives the tree that the runtime's own predictions give, without
// context and with full context, on every program of the project and on
// texts the table never saw.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "zorbel/ZorbelPredictions.h"
#include "zorbel_test_util.h"

namespace {

namespace fs = std::filesystem;
using antlr4::atn::ParserATNSimulator;
using antlr4::atn::PredictionMode;

// The tree of the text as the runtime alone predicts it, or "error".
std::string RuntimeTree(const std::string& text, PredictionMode mode) {
    TZbRuntimeParse parse(text, mode);
    TSyntaxErrorCollector errors;
    parse.Parser().addErrorListener(&errors);
    antlr4::ParserRuleContext* tree = parse.Parser().compileUnit();
    return errors.errors.empty() ? tree->toStringTree(&parse.Parser()) : "error";
}

// The tree as the compile pipeline parses the text (the table first).
std::string PipelineTree(const std::string& text) {
    TZorbelSyntax syntax;
    if (!syntax.Parse(text) || !syntax.Tree())
        return "error";
    return syntax.Tree()->toStringTree(syntax.Parser());
}

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every typed-script program of the project: the test programs, the tool's
// samples, the built-in modules and the text the table is learnt on.
std::vector<fs::path> Corpus() {
    const char* root = std::getenv("BRN_TEST_SOURCE_DIR");
    std::vector<fs::path> out;
    if (!root)
        return out;
    for (const char* dir : {"tests/zorbel/programs", "tools/samples", "src/zorbel/runtime/modules", "src/zorbel"})
        for (const auto& entry : fs::directory_iterator(fs::path(root) / dir))
            if (entry.path().extension() == ".zb")
                out.push_back(entry.path());
    std::sort(out.begin(), out.end());
    return out;
}

size_t DfaStates(ZorbelParser& parser) {
    size_t n = 0;
    for (const antlr4::dfa::DFA& dfa : parser.getInterpreter<ParserATNSimulator>()->decisionToDFA)
        n += dfa.states.size();
    return n;
}

}  // namespace

TEST(ZorbelPredictions, TheBuildLinksTheTable) {
    const TZbPredictionTable* table = ZbZorbelPredictionTable();
    ASSERT_NE(table, nullptr);
    EXPECT_GT(table->decisionCount, 0u);
}

TEST(ZorbelPredictions, EveryProgramParsesToTheRuntimesTree) {
    const std::vector<fs::path> corpus = Corpus();
    ASSERT_FALSE(corpus.empty()) << "BRN_TEST_SOURCE_DIR names no corpus";
    for (const fs::path& path : corpus) {
        SCOPED_TRACE(path.string());
        const std::string text = Read(path);
        const std::string full = RuntimeTree(text, PredictionMode::LL);
        ASSERT_NE(full, "error");
        EXPECT_EQ(PipelineTree(text), full);
        // Where context-free prediction parses at all, it agrees too.
        const std::string quick = RuntimeTree(text, PredictionMode::SLL);
        if (quick != "error") {
            EXPECT_EQ(quick, full);
        }
    }
}

// Texts with shapes the table did not learn: the walk leaves the table
// part-way and the runtime goes on from the token where it left.
TEST(ZorbelPredictions, UnlearntShapesParseToTheRuntimesTree) {
    const char* texts[] = {
        "class P { static int M(int n) { Map<string, List<int>> m = new Map<string, List<int>>();"
        " for (int i = 0; i < n * 3 + 7; i += 2) { m[\"k${i % 13}\"] = null; } return m.Len; } }",
        "class P { static int M(Item[] items, int dir) { Array.Sort(items, [dir, weak items] (Item x, Item y, int z)"
        " => ((x.a - y.a) * dir + z) << 2); return items[(dir + 1) % 2].b.c(items[0], dir); } }",
        "class P { static string M(int a, int b) { return \"${a}${-b}${f}${(a)}${[1, 2]}${a is T < b}\"; } }",
        "class P { static bool M(A a) { var x = a...b...c; var y = new A < b; return a is T t && t.k > > 2; } }",
        "interface I<T> { T Get(); } class Q<T> : I<T> { T v; T Get() { return v; } int K { get => 7; set { v = null; "
        "} } }",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const std::string full = RuntimeTree(text, PredictionMode::LL);
        ASSERT_NE(full, "error");
        EXPECT_EQ(PipelineTree(text), full);
    }
}

// A text the table was learnt on needs no prediction of the runtime's: its
// DFAs, emptied first, gain no state while the pipeline parses it; the
// runtime alone builds them.
TEST(ZorbelPredictions, ALearntTextNeedsNoPredictionOfTheRuntime) {
    const char* root = std::getenv("BRN_TEST_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    const std::string text = Read(fs::path(root) / "src/zorbel/predictions.zb");
    ASSERT_FALSE(text.empty());
    TZorbelSyntax syntax;
    ASSERT_TRUE(syntax.Parse("class Empty { }"));
    syntax.Parser()->getInterpreter<ParserATNSimulator>()->clearDFA();
    ASSERT_TRUE(syntax.Parse(text));
    EXPECT_EQ(DfaStates(*syntax.Parser()), 0u);
    ASSERT_NE(RuntimeTree(text, PredictionMode::SLL), "error");
    EXPECT_GT(DfaStates(*syntax.Parser()), 0u);
}
