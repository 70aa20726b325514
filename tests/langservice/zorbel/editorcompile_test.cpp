// Compiling and running source from the editor: a unit's classes compiled
// and their static constructors run under the trap, and statement blocks
// run once.

#include <gtest/gtest.h>

#include <algorithm>

#include "testutil/capturedlog.h"
#include "langservice/zorbel/ZorbelLangInterface.h"
#include "zorbel/runtime/ZorbelLifecycle.h"

namespace {

struct Runtime {
    int level = wxLog::loglevel;
    Runtime() {
        ZbStartRuntime();
        wxLog::SetLogLevel(wxLOG_Info);
    }
    ~Runtime() { wxLog::SetLogLevel(level); }
};

bool Listed(ClassDef* c) { return std::find(tocleanup().begin(), tocleanup().end(), c) != tocleanup().end(); }

}  // namespace

TEST(ZbEditorCompile, LoadRunsStaticConstructorsUnderTheTrap) {
    Runtime rt;
    CapturedLog log;
    std::vector<ClassDef*> classes = ELoad("class EdBoom { static int[] a = [1, 2]; static int x = a[5]; }\n"
                                           "class EdFine { static int y = 3; int Get() { return y; } }\n");
    ASSERT_EQ(classes.size(), 2u) << log.Text();
    for (ClassDef* c : classes) {
        EXPECT_TRUE(Listed(c));
        EXPECT_TRUE(c->staticsInitialised);
    }
    const std::string text = log.Text();
    EXPECT_NE(text.find("rangecheck fail"), std::string::npos) << text;
    EXPECT_NE(text.find("EdBoom"), std::string::npos) << text;
}

TEST(ZbEditorCompile, LoadRefusesErrors) {
    Runtime rt;
    CapturedLog log;
    const size_t listed = tocleanup().size();
    EXPECT_TRUE(ELoad("").empty());
    EXPECT_TRUE(ELoad("class EdBad { int F() { return nothere; } }").empty());
    EXPECT_TRUE(log.Contains("line 1: ")) << log.Text();
    EXPECT_TRUE(ELoad("class EdSyntax { int F( }").empty());
    EXPECT_TRUE(ELoad("\t\t\tclass EdTab { int F() { return \t\t\tnothere; } }").empty());
    EXPECT_EQ(tocleanup().size(), listed);
}

TEST(ZbEditorCompile, ExecRunsABlockOnce) {
    Runtime rt;
    CapturedLog log;
    EXPECT_EQ(EExec("return 42;"), 42);
    EXPECT_EQ(EExec("int a = 2;\nreturn a * 21 + 1;"), 43);
    EXPECT_EQ(EExec("return nothere;"), 0);
    EXPECT_EQ(EExec("return (;"), 0);
    EXPECT_EQ(EExec("int b = 1;"), 0) << "nothing returned";
    // A failing check inside the block is caught by the trap: 0 and its log
    // line. The block holds nothing to release (its own array would stay
    // unreleased when the trap abandons its frame).
    EXPECT_EQ(EExec("int[] none = null; return none[0];"), 0);
    EXPECT_TRUE(log.Contains("nullcheck fail")) << log.Text();
}
