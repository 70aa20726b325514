// Static constructors that fail as a game's would: compiled code calling
// compiled code, the failure two calls deep, reported with the stack of
// class, function and line, innermost first; the next class's static
// constructor runs and reports its own failure.

#include <gtest/gtest.h>

#include "zorbel/gen/zbGenTest.h"
#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbgentest;

namespace {

// Gives two classes static initialisers that fail in compiled code, then checks the logged text.
// SfA's initialiser calls F, F calls G, and G calls a native that fails a null check; SfB's calls
// a native that fails a range check. ZBCall returns null for both and the trap index ends at -1,
// so the first failure does not keep the second initialiser from running.
void NullFail() { jit_nullcheck_fail(); }
void RangeFail() { jit_rangecheck_fail(); }

// Globals, so that the body lambdas can name the functions without a capture; both are set before
// the bodies that use them.
FunctionDef* gF = nullptr;
FunctionDef* gG = nullptr;

void CallImport(GenInfo& g, const char* name, void (*fn)()) {
    g.CallProtoP(g.GetNamedFunc(name, reinterpret_cast<void*>(fn)), g.Int(0));
}

}  // namespace

TEST(ZbStaticFailure, NullCheckTwoCallsDeepThenTheNextClass) {
    Generator gen;
    Analysed a("class SfA {\n"
               "  static int x;\n"
               "  static void F() { }\n"
               "  static void G() { }\n"
               "}\n"
               "class SfB { static int y; }\n");
    ASSERT_TRUE(a.ok) << a.src.Report();
    ClassDef* A = a.Class("SfA");
    ClassDef* B = a.Class("SfB");
    // Neither class writes a static constructor; having a static field is enough to get an
    // initialiser.
    ASSERT_NE(A->staticInitialiser, nullptr);
    ASSERT_NE(B->staticInitialiser, nullptr);
    gF = Method(A, "F");
    gG = Method(A, "G");
    SetBody(gG, [](GenInfo& g) { CallImport(g, "nullcheck_fail", &NullFail); });
    SetBody(gF, [](GenInfo& g) { g.CallProtoP(g.GetFuncNode(gG), g.Int(0)); });
    SetBody(A->staticInitialiser, [](GenInfo& g) { g.CallProtoP(g.GetFuncNode(gF), g.Int(0)); });
    SetBody(B->staticInitialiser, [](GenInfo& g) { CallImport(g, "rangecheck_fail", &RangeFail); });
    ASSERT_TRUE(a.Generate("SfA"));
    ASSERT_TRUE(a.Generate("SfB"));

    zbrt::TrapLog log;
    EXPECT_EQ(ZBCall(A->staticInitialiser), nullptr);
    EXPECT_EQ(ZBCall(B->staticInitialiser), nullptr);
    EXPECT_EQ(executionContextIndex, -1);
    const std::string text = log.Text();
    const size_t nullFail = text.find("nullcheck fail");
    const size_t g = text.find("SfA::G+0x");
    const size_t f = text.find("SfA::F+0x");
    // The initialiser has no name of its own, so nothing stands between the colons and the offset.
    const size_t init = text.find("SfA::+0x");
    const size_t rangeFail = text.find("rangecheck fail");
    const size_t b = text.find("SfB::+0x");
    ASSERT_NE(nullFail, std::string::npos) << text;
    ASSERT_NE(g, std::string::npos) << text;
    ASSERT_NE(f, std::string::npos) << text;
    ASSERT_NE(init, std::string::npos) << text;
    ASSERT_NE(rangeFail, std::string::npos) << text;
    ASSERT_NE(b, std::string::npos) << text;
    // Innermost first, each report before the next.
    EXPECT_LT(nullFail, g);
    EXPECT_LT(g, f);
    EXPECT_LT(f, init);
    EXPECT_LT(init, rangeFail);
    EXPECT_LT(rangeFail, b);
    // Searched from G's frame onwards, so that the match is in a stack line and not in the text
    // before it.
    EXPECT_NE(text.find(" line ", g), std::string::npos);
}
