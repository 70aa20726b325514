// The trap stack shared with the data model, the stack text read from the
// table of compiled functions, and reports that repeat.

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "zorbel/zbStatements.h"
#include "zorbel/runtime/zbRuntimeTest.h"

using namespace zbrt;

namespace {

// Runs callables under Trapped that nest, fail or throw, then checks the trap index, stacktop and
// the logged text. An index of -1 means that no trap is set. For the stack text, FakeCompiled
// enters a static buffer in the table of compiled functions, and WalkWith leaves an address inside
// it on the stack for stackwalk to find. The repeat test replaces the report clock with one it
// moves by hand.
int gDepth = 0;
int gDeepest = 0;
bool gRefusedInner = false;

// Opens one more trap per level, so Trapped around Nest(10) uses ten, with indexes 0 to 9. For
// Nest(11) the innermost Trapped is refused: it returns false without running its body, and the
// outer levels still finish normally.
void Nest(int wanted) {
    ++gDepth;
    gDeepest = std::max(gDeepest, executionContextIndex);
    if (gDepth < wanted) {
        const bool inner = Trapped([&] { Nest(wanted); });
        if (!inner)
            gRefusedInner = true;
    }
    --gDepth;
}

// Code "compiled" at a buffer of our own: words on the stack that point into
// it read as return addresses.
alignas(16) unsigned char gCode[0x200];

// Enters the first 0x100 bytes of gCode as one function, with pairs of code offset and line
// number. The table entry points into this object, so it must outlive the walks that use it; the
// destructor removes the entry by its start address.
struct FakeCompiled {
    ClassDef cls;
    FunctionDef fn;
    std::vector<MIR_line_t> lines;
    explicit FakeCompiled(const char* className, const char* fnName, INode* node = nullptr,
                          std::vector<MIR_line_t> l = {{0, 3}, {0x20, 7}, {0x80, 9}})
        : lines(std::move(l)) {
        cls.name = TypeLookup(className);
        fn.name = TypeLookup(fnName);
        compiled().push_back(ZbCompiledEntry{gCode, 0x100, node ? node : &fn, &cls, lines.data(), lines.size()});
        ZbSortCompiled();
    }
    ~FakeCompiled() {
        auto& t = compiled();
        t.erase(std::remove_if(t.begin(), t.end(), [](const ZbCompiledEntry& e) { return e.start == gCode; }), t.end());
    }
};

std::string WalkWith(uintptr_t word) {
    std::string text;
    Trapped([&] {
        // Volatile, so that the word is really written to the stack, where stackwalk looks for it.
        volatile uintptr_t onStack = word;
        text = stackwalk();
        (void)onStack;
    });
    return text;
}

}  // namespace

TEST(ZbTrap, SharesTheDataModelsTrapStack) {
    EXPECT_EQ(&executionContextIndex, &zbtrap::_executionContextIndex);
    EXPECT_EQ(&stacktop, &zbtrap::_stacktop);
    // The two arrays are compared by address as untyped pointers; being equal, they are one
    // storage and not two that match.
    EXPECT_EQ(static_cast<void*>(executionContext), static_cast<void*>(zbtrap::_executionContext));
    EXPECT_EQ(kZbTrapDepth, 10);
}

TEST(ZbTrap, TenNestedTrapsWorkAndTheEleventhIsRefused) {
    TrapLog log;
    gDepth = 0;
    gDeepest = -1;
    gRefusedInner = false;
    EXPECT_TRUE(Trapped([] { Nest(10); }));
    EXPECT_EQ(gDeepest, 9);
    EXPECT_FALSE(gRefusedInner);
    EXPECT_FALSE(log.Contains("refused"));

    gDepth = 0;
    EXPECT_TRUE(Trapped([] { Nest(11); }));
    EXPECT_TRUE(gRefusedInner);
    EXPECT_TRUE(log.Contains("script call refused"));
    EXPECT_EQ(executionContextIndex, -1);
}

TEST(ZbTrap, InnerFailureResumesAtTheInnerTrap) {
    TrapLog log;
    bool outerWentOn = false, innerResult = true;
    EXPECT_TRUE(Trapped([&] {
        innerResult = Trapped([] { jit_nullcheck_fail(); });
        // The inner failure gives up only its own trap, so the outer one is current again at index
        // 0.
        EXPECT_EQ(executionContextIndex, 0);
        outerWentOn = true;
    }));
    EXPECT_FALSE(innerResult);
    EXPECT_TRUE(outerWentOn);
    EXPECT_EQ(executionContextIndex, -1);
    EXPECT_TRUE(log.Contains("nullcheck fail"));
}

TEST(ZbTrap, StacktopIsRestoredOnTheWayOut) {
    void* before = stacktop;
    void* outerTop = nullptr;
    Trapped([&] {
        outerTop = stacktop;
        Trapped([] {});
        EXPECT_EQ(stacktop, outerTop);
        // The failing path jumps out of the inner call, so it must restore stacktop just as the
        // normal return above does.
        Trapped([] { jit_fail("x"); });
        EXPECT_EQ(stacktop, outerTop);
    });
    EXPECT_EQ(stacktop, before);
}

TEST(ZbTrap, StackTextByteForByte) {
    struct Row {
        const char* name;
        uintptr_t offset;
        const char* want;
    };
    // The last pair at or before the offset gives the line, and the rest is printed in hex: 0x1f
    // belongs to {0, 3} and gives 3+1f, and 0xff belongs to {0x80, 9} and gives 9+7f. An address
    // equal to the start or the end is not taken as being in the function.
    const Row rows[] = {
        {"before the second pair", 0x1f, "StCls::Go+0x1f line 3+1f\n"},
        {"on a pair", 0x20, "StCls::Go+0x20 line 7+0\n"},
        {"after the last pair", 0xff, "StCls::Go+0xff line 9+7f\n"},
        {"the start itself", 0x0, ""},
        {"the end itself", 0x100, ""},
    };
    FakeCompiled code("StCls", "Go");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(WalkWith(reinterpret_cast<uintptr_t>(gCode) + r.offset), r.want);
    }
}

TEST(ZbTrap, StackTextOfClosuresAndOffsetsBeforeTheLines) {
    {
        // The only pair starts at 0x40, after the offset 0x10, so there is no line to name and the
        // text says -1+0, the same as with no pairs at all.
        FakeCompiled code("StLate", "Go", nullptr, {{0x40, 12}});
        EXPECT_EQ(WalkWith(reinterpret_cast<uintptr_t>(gCode) + 0x10), "StLate::Go+0x10 line -1+0\n");
    }
    {
        FakeCompiled code("StNone", "Go", nullptr, {});
        EXPECT_EQ(WalkWith(reinterpret_cast<uintptr_t>(gCode) + 0x10), "StNone::Go+0x10 line -1+0\n");
    }
    {
        // A node that is not a FunctionDef has no name to print, so the frame reads <anonymous>.
        // The offset 0x30 is 0x10 past the pair {0x20, 7}.
        struct Lambda : INode {
            Lambda() : INode(nkFunctionNode) {}
        } lambda;
        FakeCompiled code("StClo", "unused", &lambda);
        EXPECT_EQ(WalkWith(reinterpret_cast<uintptr_t>(gCode) + 0x30), "StClo::<anonymous>+0x30 line 7+10\n");
    }
}

TEST(ZbTrap, FailureReportsItsLineAndTheStack) {
    FakeCompiled code("StRep", "Go");
    TrapLog log;
    Trapped([] {
        volatile uintptr_t ret = reinterpret_cast<uintptr_t>(gCode) + 0x21;
        (void)ret;
        jit_fail("broken value");
    });
    ZbFlushRepeatedReport();
    const std::string text = log.Text();
    const size_t fail = text.find("fail: broken value");
    const size_t frame = text.find("StRep::Go+0x21 line 7+1");
    ASSERT_NE(fail, std::string::npos) << text;
    ASSERT_NE(frame, std::string::npos) << text;
    EXPECT_LT(fail, frame);
}

namespace {
uint64_t gNow = 0;
uint64_t FakeClock() { return gNow; }
size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}
}  // namespace

TEST(ZbTrap, RepeatedReportsAreCountedNotWritten) {
    ZbClock saved = ZbReportClock;
    ZbReportClock = &FakeClock;
    // Ends a run left by an earlier test before the log is captured, so that its count cannot turn
    // up in this text.
    ZbFlushRepeatedReport();
    TrapLog log;
    gNow = 5000;
    // The first failure is written and the other 99 are repeats. They spread over 99 * 16 = 1584
    // ms, enough for one count on the way but not for two.
    for (int frame = 0; frame < 100; ++frame) {
        gNow += 16;  // a frame
        Trapped([] { jit_fail("same every frame"); });
    }
    // 1.6 s of frames: the report once, one count after the first second.
    std::string text = log.Text();
    EXPECT_EQ(Count(text, "fail: same every frame"), 1u) << text;
    EXPECT_EQ(Count(text, "repeated"), 1u) << text;
    // Another failure ends the run: its count is written, then the new report.
    Trapped([] { jit_rangecheck_fail(); });
    text = log.Text();
    EXPECT_EQ(Count(text, "repeated"), 2u) << text;
    EXPECT_EQ(Count(text, "rangecheck fail"), 1u);
    const size_t lastCount = text.rfind("repeated");
    EXPECT_LT(lastCount, text.find("rangecheck fail"));
    // The first count covered the repeats of the first second, the second the rest: 99 in all.
    uint64_t total = 0;
    // The searched prefix is 13 characters long, so the number starts at at + 13.
    for (size_t at = text.find("... repeated "); at != std::string::npos; at = text.find("... repeated ", at + 1))
        total += std::stoull(text.substr(at + 13));
    EXPECT_EQ(total, 99u);
    ZbFlushRepeatedReport();
    ZbReportClock = saved;
}

TEST(ZbTrapDeathTest, FailureWithoutATrapEndsTheProcess) {
    ASSERT_EQ(executionContextIndex, -1);
    EXPECT_EXIT(jit_fail("no trap"), ::testing::ExitedWithCode(255), "");
}

TEST(ZbTrap, ExceptionsOfNativesBecomeScriptErrors) {
    TrapLog log;
    int after = 0;
    EXPECT_FALSE(Trapped([&] {
        // The exception is turned into a script failure that resumes at the trap, so the increment
        // after it is not reached. Only the last of the three calls returns, which is why after
        // ends at 5.
        ZbNoThrow([] { throw std::bad_alloc(); });
        ++after;
    }));
    EXPECT_FALSE(Trapped([&] {
        const int v = ZbNoThrow([]() -> int { throw std::length_error("list too long"); });
        after += v;
    }));
    EXPECT_TRUE(Trapped([&] { after += ZbNoThrow([] { return 5; }); }));
    EXPECT_EQ(after, 5);
    EXPECT_TRUE(log.Contains("fail: out of memory"));
    EXPECT_TRUE(log.Contains("fail: list too long"));
    EXPECT_EQ(executionContextIndex, -1);
}
