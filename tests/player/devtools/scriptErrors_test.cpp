// Script error records: what each keeps, and the bound on their number.
#include "player/devtools/devtools_fixture.h"

namespace {

// Each test fills the shared Exceptions list, through a failing chunk or a direct
// RecordLuaException call, then reads it back. The list is emptied on both sides of a test because
// the tests check exact counts and indexes.
class ScriptErrors : public devtest::DebuggerTest {
protected:
    void SetUp() override {
        DebuggerTest::SetUp();
        // No front end to stop in: the records alone.
        debugger.Disconnect();
        Exceptions.clear();
    }
    void TearDown() override {
        Exceptions.clear();
        DebuggerTest::TearDown();
    }
};

TEST_F(ScriptErrors, ARecordKeepsMessageStackAndCaller) {
    LuaDebugNameSet("KeyEventHandler");
    ASSERT_FALSE(runChunk("local up = {1, 2}\n"
                          "local function fail(a)\n"
                          "  local b = up\n"
                          "  error('broken ' .. a)\n"
                          "end\n"
                          "fail('x')\n"));
    ASSERT_EQ(Exceptions.size(), 1u);
    const ExceptionRecord& r = Exceptions[0];
    EXPECT_NE(r.message.find("broken x"), std::string::npos);
    EXPECT_EQ(r.caller, "KeyEventHandler");
    // Level 0 is the handler itself (a C function).
    ASSERT_GE(r.calls.size(), 4u);
    // The four levels are the handler, error, fail and the main chunk. A C function has no current
    // line, which Lua gives as -1.
    EXPECT_EQ(r.calls[0].source, "=[C]");
    EXPECT_EQ(r.calls[0].line, -1);
    const ExceptionRecord::Call* fail = nullptr;
    for (const ExceptionRecord::Call& c : r.calls)
        if (c.name == "fail")
            fail = &c;
    ASSERT_NE(fail, nullptr);
    EXPECT_EQ(fail->source, "main");
    EXPECT_EQ(fail->line, 4);
    // "up", and _ENV for the global "error", its long text cut.
    ASSERT_EQ(fail->upvalues.size(), 2u);
    // An entry is the name, a space and the value; numbers inside a table get six decimals, while
    // its keys do not.
    EXPECT_EQ(fail->upvalues[0], "up {1=1.000000,2=2.000000}");
    EXPECT_EQ(fail->upvalues[1].rfind("_ENV {", 0), 0u);
    EXPECT_EQ(fail->upvalues[1].back(), '}');
    ASSERT_GE(fail->locals.size(), 2u);
    EXPECT_EQ(fail->locals[0], "a x");
    EXPECT_EQ(fail->locals[1], "b {1=1.000000,2=2.000000}");
}

TEST_F(ScriptErrors, TableErrorsAndNoCaller) {
    ASSERT_FALSE(runChunk("error({code = 1})\n"));
    ASSERT_EQ(Exceptions.size(), 1u);
    EXPECT_EQ(Exceptions[0].message, "");
    // This test sets no debug name, so one left over from another test would show up here.
    EXPECT_EQ(Exceptions[0].caller, "");
    EXPECT_GE(Exceptions[0].calls.size(), 2u);
}

TEST_F(ScriptErrors, The1002ndRecordPushesOutTheOldest) {
    // i runs from 0 to 1001: with 1001 records kept, only "error 0" drops out.
    for (int i = 0; i < 1002; ++i) {
        lua_pushstring(L, ("error " + std::to_string(i)).c_str());
        RecordLuaException(L);
        // RecordLuaException leaves the message on the stack, so the caller pops it; the final
        // lua_gettop check relies on this.
        lua_pop(L, 1);
    }
    ASSERT_EQ(Exceptions.size(), 1001u);
    EXPECT_EQ(Exceptions.front().message, "error 1");
    EXPECT_EQ(Exceptions.back().message, "error 1001");
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ScriptErrors, LongValuesAndDeepStacksAreBounded) {
    // The "+ 1" prevents a tail call, so every level keeps its own stack frame and the depth
    // really exceeds the limit.
    ASSERT_FALSE(runChunk("local function deep(n, s) if n == 0 then error('bottom') end return deep(n - 1, s) + 1 end\n"
                          "deep(400, string.rep('\\u{e9}', 5000))\n"));
    ASSERT_EQ(Exceptions.size(), 1u);
    const ExceptionRecord& r = Exceptions[0];
    EXPECT_EQ(r.calls.size(), kExceptionMaxLevels);
    bool sawCut = false;
    for (const ExceptionRecord::Call& c : r.calls)
        for (const std::string& local : c.locals)
            if (local.rfind("s ", 0) == 0) {
                // The 2 is for the "s " prefix and the 3 for the dots.
                EXPECT_LE(local.size(), 2 + kExceptionMaxValueText + 3);
                EXPECT_EQ(local.substr(local.size() - 3), "...");
                // Cut between characters, never inside one.
                EXPECT_EQ(local.substr(local.size() - 5, 2), "\xC3\xA9");
                sawCut = true;
            }
    // Without this the loop would pass even if no local s had been recorded.
    EXPECT_TRUE(sawCut);
}

TEST_F(ScriptErrors, TheProviderListsMessagesAndReportsTheFirstSelectedRow) {
    for (const char* message : {"first", "second", "third"}) {
        lua_pushstring(L, message);
        RecordLuaException(L);
        lua_pop(L, 1);
    }
    ExceptionsProvider provider;
    EXPECT_EQ(provider.GetCount(), 3u);
    EXPECT_STREQ(provider.GetItemAt(1), "second");
    EXPECT_STREQ(provider.GetItemAt(7), "");
    EXPECT_FALSE(provider.OwnRenderer());
    std::vector<int> seen;
    provider.selectionHandlers.push_back([&](int row) { seen.push_back(row); });
    provider.selectionHandlers.push_back([&](int row) { seen.push_back(100 + row); });
    provider.SelectionChanged({});
    // Only the first entry counts: -1 there means no row, and the valid 1 after it is ignored.
    provider.SelectionChanged({static_cast<size_t>(-1), 1});
    EXPECT_TRUE(seen.empty());
    provider.SelectionChanged({2, 0});
    // The first entry is reported, not the lowest row, and the handlers run in the order they were
    // added: 2, then 100 + 2.
    EXPECT_EQ(seen, (std::vector<int>{2, 102}));
    // Moving and renaming change nothing.
    provider.MoveItem(0, 2);
    provider.RenameItem(0, "x");
    EXPECT_STREQ(provider.GetItemAt(0), "first");
}

}  // namespace
