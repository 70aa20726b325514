// Running actions and the part interpreter: starting and stopping, blocks of
// IF/ELSE/ENDIF parts, hooks and plug-in parts, the loop guard, the menu
// suspension, cutscene skipping and the savegame state.
#include <lua.hpp>

#include <sstream>

#include "player/action/action_fixture.h"
#include "data/schema/character.h"
#include "data/schema/scene.h"
#include "files/brennacLoad.h"
#include "player/control/gameControl.h"
#include "player/scripting/actionLua.h"
#include "script/brnLua.h"
#include "script/luadebug.h"
#include "script/command.h"
#include "script/playercommands.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"
#include "testutil/savestate.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"

using namespace actiontest;

namespace {

constexpr int kRecord = 10;  // a test case: notes its ActionPartInt, continues
constexpr int kIf = 69;      // a test case: true when ActionPartInt is 1
constexpr int kAligned = 160;
constexpr int kWait = 30;  // a test case: waits while g_waiting
constexpr int kEnd = 16;   // a test case: ends the action
constexpr int kJump = 78;  // a test case: back to the first part

std::vector<int> g_executed;
bool g_waiting = false;
std::function<void(TGAction&)> g_onRecord;

eActionOutcome recordCase(TGAction& a, TActionRun&, const TBrnObjRef& part) {
    g_executed.push_back(part.GetInt(TTActionPart::ActionPartInt));
    if (g_onRecord)
        g_onRecord(a);
    return eActionOutcome::Continues;
}
eActionOutcome ifCase(TGAction&, TActionRun&, const TBrnObjRef& part) {
    g_executed.push_back(-100 - part.GetInt(TTActionPart::ActionPartInt));
    return part.GetInt(TTActionPart::ActionPartInt) == 1 ? eActionOutcome::ConditionTrue
                                                         : eActionOutcome::ConditionFalse;
}
eActionOutcome waitCase(TGAction&, TActionRun&, const TBrnObjRef&) {
    return g_waiting ? eActionOutcome::Waits : eActionOutcome::Continues;
}
eActionOutcome endCase(TGAction&, TActionRun&, const TBrnObjRef&) { return eActionOutcome::Ends; }
// Jumps back to the first part, as Goto does.
eActionOutcome jumpCase(TGAction& a, TActionRun& run, const TBrnObjRef&) {
    g_executed.push_back(0);
    run.pos = 0;
    run.skipped = true;
    a.SetValue(TSAction::ActionActionPartIndex, 0, eSendChanged);
    return eActionOutcome::Continues;
}

class Actions : public ActionTest {
protected:
    void SetUp() override {
        ActionTest::SetUp();
        g_executed.clear();
        g_waiting = false;
        g_onRecord = nullptr;
        TGAction::SetCommandCase(kRecord, recordCase);
        TGAction::SetCommandCase(kIf, ifCase);
        TGAction::SetCommandCase(kAligned, ifCase);
        TGAction::SetCommandCase(kWait, waitCase);
        TGAction::SetCommandCase(kEnd, endCase);
        TGAction::SetCommandCase(kJump, jumpCase);
    }
    // Parts from words: I1/I0 IF, E1/E0 else-IF, A1/A0 IF 160 marked as
    // else-IF, L Else, N Endif, R<k> record k, W wait, X end, P<n> plug-in
    // command n, C comment; a leading "d" disables the part.
    TBrnObjRef Build(const std::string& words) {
        TBrnObjRef a = NewAction("A");
        std::istringstream in(words);
        std::string w;
        while (in >> w) {
            bool disabled = false;
            if (w[0] == 'd') {
                disabled = true;
                w = w.substr(1);
            }
            const int n = w.size() > 1 ? std::stoi(w.substr(1)) : 0;
            switch (w[0]) {
            case 'I': AddPart(a, kIf, n, 0, disabled); break;
            case 'E': AddPart(a, kIf, n, 1, disabled); break;
            case 'A': AddPart(a, kAligned, n, 1, disabled); break;
            case 'L': AddPart(a, 5, 0, 0, disabled); break;
            case 'N': AddPart(a, 6, 0, 0, disabled); break;
            case 'R': AddPart(a, kRecord, n, 0, disabled); break;
            case 'W': AddPart(a, kWait, 0, 0, disabled); break;
            case 'X': AddPart(a, kEnd, 0, 0, disabled); break;
            case 'P': AddPart(a, n, 0, 0, disabled); break;
            case 'C': AddPart(a, 170, 0, 0, disabled); break;
            default: ADD_FAILURE() << w;
            }
        }
        return a;
    }
    // The records only (conditions left out).
    static std::string Records() {
        std::string out;
        for (int v : g_executed)
            if (v > -100)
                out += (out.empty() ? "" : " ") + std::to_string(v);
        return out;
    }
};

TEST_F(Actions, BlocksRunExactlyTheirTakenBranch) {
    struct Row {
        const char* parts;
        const char* records;
        int index;  // the final resume index
    } rows[] = {
        {"I1 R1 L R2 N R3", "1 3", 6},
        {"I0 R1 L R2 N R3", "2 3", 6},
        {"I0 R1 E1 R2 E1 R3 L R4 N R5", "2 5", 10},
        {"I0 R1 E0 R2 E0 R3 L R4 N R5", "4 5", 10},
        {"I1 R1 E1 R2 L R3 N R4", "1 4", 8},
        {"I0 R1 E0 R2 N R3", "3", 6},
        // Nested blocks inside a skipped range keep their Else and Endif.
        {"I0 I1 R1 L R2 N R3 L R4 N R5", "4 5", 11},
        {"I1 I0 R1 L R2 N R3 L R4 N R5", "2 3 5", 11},
        // Disabled parts count for nothing, not even for the depth.
        {"I0 R1 dN R2 N R3", "3", 6},
        {"I0 R1 dI1 R2 N R3", "3", 6},
        {"dR1 R2 dL R3", "2 3", 4},
        // 160 never acts as an else-IF, whatever ActionPartAltInt2 holds.
        {"I0 R1 A1 R2 N R3 N R4", "4", 8},
        // A false IF without its Endif skips to the end.
        {"I0 R1 R2", "", 3},
        {"", "", 0},
        {"C R1 C", "1", 3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.parts);
        g_executed.clear();
        TBrnObjRef a = Build(r.parts);
        TGAction* running = TGAction::AddRunningAction(a);
        ASSERT_NE(running, nullptr);
        running->Execute(0, false, nullptr);
        EXPECT_EQ(Records(), r.records);
        EXPECT_EQ(running->GetResumeIndex(), r.index);
        EXPECT_TRUE(running->m_finished);
        TGAction::DeleteFinishedActions();
        EXPECT_TRUE(TGAction::GetRunningActions().empty());
    }
}

TEST_F(Actions, ElseIfChainsTestEachConditionInTurnUntilOneHolds) {
    TBrnObjRef a = Build("I0 R1 E0 R2 E1 R3 E1 R4 L R5 N");
    TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
    // Conditions as -100 - value: the first false, the second false, the third true.
    EXPECT_EQ(g_executed, (std::vector<int>{-100, -100, -101, 3}));
}

TEST_F(Actions, AddStopFinishAndDelete) {
    TBrnObjRef a = Build("W R1");
    TBrnObjRef b = Build("W R2");
    g_waiting = true;
    TGAction* first = TGAction::AddRunningAction(a);
    // A second add finds the running one; one ActiveAction object only.
    EXPECT_EQ(TGAction::AddRunningAction(a), first);
    EXPECT_EQ(db.GetListSize(eActiveActions), 1);
    EXPECT_EQ(first->GetResumeIndex(), -1);
    EXPECT_TRUE(TGAction::IsActionRunning(a));
    EXPECT_EQ(TGAction::GetActiveAction(a), static_cast<TBrnObjRef&>(*first));
    TGAction* second = TGAction::AddRunningAction(b);
    TGAction::ContinueRunningActions(10, false);
    EXPECT_EQ(first->GetResumeIndex(), 0);

    // Stopping by ActiveAction object and by action both find their action.
    TGAction::DeleteRunningAction(*second, false);
    EXPECT_TRUE(second->m_finished && second->m_suspended);
    TGAction::DeleteRunningAction(a, true);
    EXPECT_TRUE(first->m_finished);
    {
        CapturedLog log;
        g_traceFlags = kTraceAction;
        TGAction::DeleteRunningAction(a, true);
        EXPECT_TRUE(log.Contains("Action was not stopped because it is not running: \"A\"")) << log.Text();
    }
    TGAction::DeleteFinishedActions();
    EXPECT_TRUE(TGAction::GetRunningActions().empty());
    EXPECT_FALSE(TGAction::IsActionRunning(a));
    EXPECT_EQ(db.GetListSize(eActiveActions), 0);

    // Added again after it was removed: afresh.
    g_waiting = false;
    TGAction* again = TGAction::AddRunningAction(a);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->GetResumeIndex(), -1);
    TGAction::ContinueRunningActions(0, false);
    EXPECT_EQ(Records(), "1");

    // Empty and disabled actions are not started.
    EXPECT_EQ(TGAction::AddRunningAction(TBrnObjRef()), nullptr);
    TBrnObjRef off = Build("R1");
    off.SetValue(TTAction::ActionDisabled, true, eSendNever);
    EXPECT_EQ(TGAction::AddRunningAction(off), nullptr);
}

// Back to the first part, and wait: the action runs all its parts every frame.
eActionOutcome restartCase(TGAction& a, TActionRun&, const TBrnObjRef&) {
    a.SetValue(TSAction::ActionActionPartIndex, 0, eSendChanged);
    return eActionOutcome::Waits;
}

// An action that starts over every frame keeps its part list from run to
// run; each change of its parts between two runs is in the next one.
TEST_F(Actions, EachRunSeesThePartsAsTheyAreAfterEveryChange) {
    constexpr int kRestart = 77;
    TGAction::SetCommandCase(kRestart, restartCase);
    TBrnObjRef a = NewAction("A");
    TBrnObjRef one = AddPart(a, kRecord, 1), two = AddPart(a, kRecord, 2);
    AddPart(a, kRestart).GetObjectPointer()->SetOrder(1000);
    ASSERT_NE(TGAction::AddRunningAction(a), nullptr);
    const auto frame = [] {
        g_executed.clear();
        TGAction::ContinueRunningActions(0, false);
        return Records();
    };
    EXPECT_EQ(frame(), "1 2");
    EXPECT_EQ(frame(), "1 2");
    TBrnObjRef three = AddPart(a, kRecord, 3);
    three.GetObjectPointer()->SetOrder(-1);
    EXPECT_EQ(frame(), "3 1 2") << "a new part, placed first";
    one.GetObjectPointer()->SetOrder(two.GetOrder() + 1);
    EXPECT_EQ(frame(), "3 2 1") << "two parts change places";
    three.SetValue(TTActionPart::ActionPartInt, 4, eSendNever);
    EXPECT_EQ(frame(), "4 2 1") << "a part's value";
    two.Remove();
    EXPECT_EQ(frame(), "4 1") << "a part removed";
    EXPECT_EQ(frame(), "4 1");
}

TEST_F(Actions, StoppedInsideItsOwnRunGoesOnToItsNextWaitAndNeverRunsAgain) {
    TBrnObjRef a = Build("R1 R2 W R3");
    g_waiting = true;
    g_onRecord = [&](TGAction& self) {
        if (g_executed.size() == 1)
            TGAction::DeleteRunningAction(self, false);
    };
    TGAction* running = TGAction::AddRunningAction(a);
    TGAction::ContinueRunningActions(0, false);
    EXPECT_EQ(Records(), "1 2");
    EXPECT_TRUE(running->m_finished);
    g_waiting = false;
    TGAction::ContinueRunningActions(0, false);
    EXPECT_EQ(Records(), "1 2");
    EXPECT_EQ(TGAction::GetRunningActions().size(), 1u);
    TGAction::DeleteFinishedActions();
    EXPECT_TRUE(TGAction::GetRunningActions().empty());
}

TEST_F(Actions, PausedSuspendedFinishedAndNestedRunsDoNothing) {
    TBrnObjRef a = Build("R1");
    TGAction* running = TGAction::AddRunningAction(a);
    running->SetPaused(true);
    running->Execute(0, false, nullptr);
    EXPECT_EQ(running->GetResumeIndex(), -1);
    running->SetPaused(false);
    running->m_suspended = true;
    running->Execute(0, false, nullptr);
    EXPECT_EQ(running->GetResumeIndex(), -1);
    running->m_suspended = false;
    // A nested run of an action already running returns at once.
    g_onRecord = [&](TGAction& self) { self.Execute(0, false, nullptr); };
    running->Execute(0, false, nullptr);
    EXPECT_EQ(Records(), "1");
    EXPECT_TRUE(running->m_finished);
    running->Execute(0, false, nullptr);
    EXPECT_EQ(Records(), "1");
}

TEST_F(Actions, MenuSuspendsAllButTheActionThatChangedTheScene) {
    g_waiting = true;
    TGAction* a = TGAction::AddRunningAction(Build("W R1"));
    TGAction* b = TGAction::AddRunningAction(Build("W R2"));
    b->m_sceneChangeStarted = true;
    CapturedLog log;
    g_traceFlags = kTraceAction;
    TGAction::StopRunningActions();
    EXPECT_TRUE(a->m_suspended);
    EXPECT_FALSE(b->m_suspended);
    g_waiting = false;
    TGAction::ContinueRunningActions(0, false);
    EXPECT_EQ(Records(), "2");
    TGAction::ContinueStoppedActions();
    EXPECT_FALSE(a->m_suspended);
    TGAction::ContinueRunningActions(0, false);
    EXPECT_EQ(Records(), "2 1");
    const std::string text = log.Text();
    for (const char* line : {"The following actions are stopped because changing from scene to a menu:",
                             "\"A\" (active id: 0, data id: 0)", "---end of stopped actions---",
                             "The following actions are continued because changing from menu to a scene:",
                             "---end of continued actions---"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST_F(Actions, ConvertToEvent) {
    const int expected[] = {0, 0, 3, 1, 1, 4, 0, 0, 2, 2, 7, 7, 8, 9, 0, 0, 0, 0, 0};
    for (int m = 0; m <= 18; ++m)
        EXPECT_EQ(TGAction::ConvertToEvent(m), expected[m]) << m;
}

TEST_F(Actions, TheLoopGuardEndsARunAfterTenThousandParts) {
    // An endless loop: the second part jumps back to the first.
    TBrnObjRef a = Build("R1 P78");
    TGAction* running = TGAction::AddRunningAction(a);
    CapturedLog log;
    running->Execute(0, false, nullptr);
    // The 10001st part still runs; its outcome step ends the action.
    EXPECT_EQ(g_executed.size(), 10001u);
    EXPECT_TRUE(running->m_finished);
    EXPECT_TRUE(log.Contains("Action \"A\" (active id: 0, data id: 0) has executed more than 10000 action parts "
                             "without a pause. Action is probably in an endless loop. Execution of action is "
                             "stopped."))
        << log.Text();
    // Disabled parts are not counted.
    g_executed.clear();
    TBrnObjRef many = NewAction("Many");
    for (int i = 0; i < 12000; ++i)
        AddPart(many, kRecord, 0, 0, true);
    AddPart(many, kRecord, 7);
    TGAction* m = TGAction::AddRunningAction(many);
    m->Execute(0, false, nullptr);
    EXPECT_EQ(Records(), "7");
}

TEST_F(Actions, PluginPartWithoutFunctionLogsAndContinues) {
    TBrnObjRef a = Build("P0 P11 P1000 P174 R1");
    CapturedLog log;
    TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
    EXPECT_EQ(Records(), "1");
    for (const char* line : {"no plugin registered action part 0", "no plugin registered action part 11",
                             "no plugin registered action part 1000", "no plugin registered action part 174"})
        EXPECT_TRUE(log.Contains(line)) << line;
}

TEST_F(Actions, RunsNestedDeeperThanTheLimitStopWithAWarning) {
    // Each action starts the next one and runs it at once.
    std::vector<TBrnObjRef> chain;
    for (int i = 0; i < 80; ++i)
        chain.push_back(Build("R" + std::to_string(i)));
    g_onRecord = [&](TGAction&) {
        const size_t next = static_cast<size_t>(g_executed.back()) + 1;
        if (next < chain.size())
            TGAction::AddRunningAction(chain[next])->Execute(0, false, nullptr);
    };
    CapturedLog log;
    TGAction::AddRunningAction(chain[0])->Execute(0, false, nullptr);
    EXPECT_EQ(g_executed.size(), static_cast<size_t>(TGAction::kMaxRunDepth));
    EXPECT_TRUE(log.Contains("is called inside more than 64 nested action runs")) << log.Text();
}

TEST_F(Actions, EachRunIsAProfilerAreaNamedAfterItsAction) {
    static std::vector<std::string> areas;
    areas.clear();
    TLuaDebugHooks& hooks = brnLuaDebugHooks();
    const TLuaDebugHooks saved = hooks;
    hooks.beginArea = [](int kind, const char* name) { areas.push_back(std::to_string(kind) + " " + name); };
    hooks.endArea = [](int kind) { areas.push_back("end " + std::to_string(kind)); };
    g_waiting = true;
    TGAction::AddRunningAction(Build("W"));
    TBrnObjRef b = Build("W");
    b.SetName(TCharHolder(wxString("B")));
    TGAction::AddRunningAction(b);
    TGAction::ContinueRunningActions(20, false);
    hooks = saved;
    EXPECT_EQ(areas, (std::vector<std::string>{"4 A", "end 4", "4 B", "end 4"}));
}

TEST_F(Actions, PrintRunningActions) {
    std::vector<wxString> lines;
    TGAction::PrintRunningActions(lines);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], wxString("No actions running"));
    g_waiting = true;
    TBrnObjRef a = Build("R1 W");
    TBList parts;
    a.GetList(TTAction::ActionActionParts, parts);
    TBrnObjRef(parts[1]).SetName(TCharHolder(wxString("Wait")));
    TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
    TGAction::AddRunningAction(Build(""));  // not started: index -1
    lines.clear();
    TGAction::PrintRunningActions(lines);
    const std::vector<wxString> expected = {
        L"Running Actions:",
        L"Action \"A\" (active id: 0, data id: 0)",
        wxString::Format(L"Current action part: \"Wait\" (id: %d, nr: 2/2)", TBrnObjRef(parts[1]).GetId().nr),
        L"",
        L"Action \"A\" (active id: 1, data id: 1)",
        L"Current action part: none (nr: 0/0)",
        L""};
    EXPECT_EQ(lines, expected);
}

// ---- hooks and plug-ins

// A typed-script function stand-in: a script object whose slot 2 is the call.
struct FakeFunction {
    void* table[4];  // the class locator (none), then the slots
    Struct header;
    static inline std::vector<std::string> calls;
    static inline int result = 1;  // 0 false, 1 true, 2 a script error
};
bool fakeCall(void*, void* wrapper) {
    FakeFunction::calls.push_back(wrapper ? "typed" : "typed(null)");
    if (FakeFunction::result == 2)
        jit_fail("hook failed");
    return FakeFunction::result == 1;
}
bool fakeCall2(void*, void*, void*) {
    FakeFunction::calls.push_back("typed plugin");
    if (FakeFunction::result == 2)
        jit_fail("plugin failed");
    return FakeFunction::result == 1;
}
bool fakeCallOther(void*, void*) {
    FakeFunction::calls.push_back("typed other");
    return true;
}
void noDestructor(void*) {}

class Hooks : public Actions {
protected:
    void SetUp() override {
        Actions::SetUp();
        const std::string dir = scratch.path();
        InitCommands(&db, wxString(dir), wxString(dir), wxString(dir));
        InitPlayerCommands();
        InitActionLua();
        FakeFunction::calls.clear();
        FakeFunction::result = 1;
        for (FakeFunction* f : {&one, &two, &other}) {
            f->table[0] = nullptr;
            f->table[1] = reinterpret_cast<void*>(&noDestructor);
            f->table[2] = reinterpret_cast<void*>(&noDestructor);
            f->header = Struct{f->table + 1, 1};
        }
        one.table[3] = reinterpret_cast<void*>(&fakeCall);
        two.table[3] = reinterpret_cast<void*>(&fakeCall2);
        other.table[3] = reinterpret_cast<void*>(&fakeCallOther);
    }
    void TearDown() override {
        TGAction::ClearHooks();
        for (auto& [id, ref] : ActionPartToLuaRef)
            luaL_unref(L, LUA_REGISTRYINDEX, ref);
        ActionPartToLuaRef.clear();
        ActionPartToZBFunc.clear();
        CloseCommands();
        Actions::TearDown();
    }
    static bool Run(const std::string& chunk) { return LuaDoString(chunk, "test"); }
    static std::string Global(const char* name) {
        lua_getglobal(L, name);
        const std::string out = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, 0);
        return out;
    }

    brntest::TempDir scratch{"brn_actions"};
    FakeFunction one, two, other;
};

TEST_F(Hooks, LuaHookResultsDecideWhetherTheCommandRuns) {
    struct Row {
        const char* body;
        const char* records;
    } rows[] = {
        {"return true", ""},
        {"return false", "1"},
        {"error('broken')", "1"},
        {"return 5", "1"},
    };
    static std::vector<std::string> names;
    names.clear();
    TLuaDebugHooks& hooks = brnLuaDebugHooks();
    const TLuaDebugHooks saved = hooks;
    hooks.debugName = [](const char* name) { names.push_back(name); };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.body);
        g_executed.clear();
        ASSERT_TRUE(Run(std::string("calls = 0 function hook(part) calls = calls + 1 ") + r.body + " end"));
        ASSERT_TRUE(Run("system.registerActionPartHook(10, 'hook')"));
        TBrnObjRef a = Build("R1 R1");
        TGAction* running = TGAction::AddRunningAction(a);
        running->Execute(0, false, nullptr);
        EXPECT_EQ(Global("calls"), "2");
        EXPECT_EQ(Records(), std::string(r.records) + (r.records[0] ? " 1" : ""));
        EXPECT_TRUE(running->m_finished);
        TGAction::DeleteFinishedActions();
    }
    hooks = saved;
    // The debugger names each call.
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "ActionHook");
    // nil and the empty name remove the hook.
    ASSERT_TRUE(Run("system.registerActionPartHook(10, nil)"));
    EXPECT_TRUE(TGAction::actionPartHook.empty());
    ASSERT_TRUE(Run("system.registerActionPartHook(10, 'hook') system.registerActionPartHook(10, '')"));
    EXPECT_TRUE(TGAction::actionPartHook.empty());
}

TEST_F(Hooks, TheHookGetsThePartAndTypedHooksComeFirst) {
    ASSERT_TRUE(Run("seen = '' function hook(part) seen = seen .. part.ActionPartInt .. ' ' return true end"));
    ASSERT_TRUE(Run("system.registerActionPartHook(10, 'hook')"));
    TGAction::RegisterActionPartHook(kRecord, &one.header);
    EXPECT_EQ(one.header.count, 2u);
    struct Row {
        int result;
        const char* records;
        const char* calls;
    } rows[] = {{1, "", "typed(null)"}, {0, "4", "typed(null)"}, {2, "4", "typed(null)"}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.result);
        g_executed.clear();
        FakeFunction::calls.clear();
        FakeFunction::result = r.result;
        TBrnObjRef a = Build("R4");
        TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
        EXPECT_EQ(Records(), r.records);
        ASSERT_EQ(FakeFunction::calls.size(), 1u);
        EXPECT_EQ(FakeFunction::calls[0], r.calls);
        TGAction::DeleteFinishedActions();
    }
    EXPECT_EQ(Global("seen"), "");
    // A second hook for the command replaces the first, which is released.
    TGAction::RegisterActionPartHook(kRecord, &other.header);
    EXPECT_EQ(one.header.count, 1u);
    EXPECT_EQ(other.header.count, 2u);
    FakeFunction::calls.clear();
    g_executed.clear();
    TGAction::AddRunningAction(Build("R4"))->Execute(0, false, nullptr);
    EXPECT_EQ(FakeFunction::calls, std::vector<std::string>{"typed other"});
    EXPECT_EQ(Records(), "");
    TGAction::DeleteFinishedActions();
    TGAction::RegisterActionPartHook(kRecord, &one.header);
    EXPECT_EQ(other.header.count, 1u);
    // Unregistered: the Lua hook is asked again, with the part.
    TGAction::RegisterActionPartHook(kRecord, static_cast<void*>(nullptr));
    EXPECT_EQ(one.header.count, 1u);
    g_executed.clear();
    TGAction::AddRunningAction(Build("R4"))->Execute(0, false, nullptr);
    EXPECT_EQ(Global("seen"), "4 ");
    EXPECT_EQ(Records(), "");
}

TEST_F(Hooks, LuaPluginPartWaitsFrameAfterFrameWhileItAnswersTrue) {
    ASSERT_TRUE(Run("left = 3 args = '' function plug(active, part) "
                    "args = tostring(active.ActionActionPartIndex) .. ' ' .. part.ActionPartInt "
                    "left = left - 1 return left >= 0 end"));
    lua_getglobal(L, "plug");
    ActionPartToLuaRef[1000] = luaL_ref(L, LUA_REGISTRYINDEX);
    TBrnObjRef a = NewAction("A");
    AddPart(a, 1000, 9);
    AddPart(a, kRecord, 1);
    TGAction* running = TGAction::AddRunningAction(a);
    for (int frame = 0; frame < 3; ++frame) {
        TGAction::ContinueRunningActions(20, false);
        EXPECT_EQ(Records(), "") << frame;
        EXPECT_EQ(running->GetResumeIndex(), 0);
    }
    EXPECT_EQ(Global("args"), "0 9");
    TGAction::ContinueRunningActions(20, false);
    EXPECT_EQ(Records(), "1");
    EXPECT_TRUE(running->m_finished);
}

TEST_F(Hooks, TypedPluginPartAndItsFailure) {
    ActionPartToZBFunc[1001] = &two.header;
    TBrnObjRef a = NewAction("A");
    AddPart(a, 1001);
    AddPart(a, kRecord, 1);
    TGAction* running = TGAction::AddRunningAction(a);
    running->Execute(0, false, nullptr);
    EXPECT_EQ(Records(), "");
    EXPECT_FALSE(running->m_finished);
    FakeFunction::result = 2;
    CapturedLog log;
    running->Execute(0, false, nullptr);
    EXPECT_EQ(Records(), "1");
    EXPECT_EQ(FakeFunction::calls, (std::vector<std::string>{"typed plugin", "typed plugin"}));
    EXPECT_TRUE(log.Contains("plugin failed")) << log.Text();
}

// ---- cutscenes

class Cutscenes : public Actions {
protected:
    void SetUp() override {
        Actions::SetUp();
        host.sound = &sound;
        host.character = db.CreateObject(eCharacters, TBrnObjRef(), -1, true);
        host.character.SetName(TCharHolder(wxString("Hero")));
        host.scene = db.CreateObject(eScenes, TBrnObjRef(), -1, true);
        host.scene.SetName(TCharHolder(wxString("Hall")));
    }
    RecordingSound sound;
};

TEST_F(Cutscenes, AnActionEndingInsideItsCutsceneShowsCursorAndInterfacesAgain) {
    TBrnObjRef a = Build("R1");
    TGAction* running = TGAction::AddRunningAction(a);
    TBrnObjRef game = GameObject();
    game.SetLink(TTGame::GameCutsceneAction, *running, false);
    game.SetValue(TTGame::GameHideCursor, true, eSendNever);
    game.SetValue(TTGame::GameHideInterfaces, true, eSendNever);
    CapturedLog log;
    running->Execute(0, false, nullptr);
    EXPECT_FALSE(game.GetBool(TTGame::GameHideCursor));
    EXPECT_FALSE(game.GetBool(TTGame::GameHideInterfaces));
    EXPECT_TRUE(game.GetLink(TTGame::GameCutsceneAction).IsEmpty());
    EXPECT_TRUE(log.Contains("A cutscene was started in action \"A\" (data id: 0) but was not terminated"))
        << log.Text();
}

TEST_F(Cutscenes, WithoutAnActiveActionTheEndOfRunTestLeavesTheGameAlone) {
    // What a savegame load inside the run leaves: a handle without object,
    // and a game without cutscene.
    TBrnObjRef a = Build("R1");
    TGAction* running = TGAction::AddRunningAction(a);
    TBrnObjRef game = GameObject();
    game.SetValue(TTGame::GameHideCursor, true, eSendNever);
    game.SetValue(TTGame::GameHideInterfaces, true, eSendNever);
    g_onRecord = [&](TGAction& self) { self = TBrnObjRef(); };
    CapturedLog log;
    running->Execute(0, false, nullptr);
    EXPECT_TRUE(game.GetBool(TTGame::GameHideCursor));
    EXPECT_TRUE(game.GetBool(TTGame::GameHideInterfaces));
    EXPECT_FALSE(log.Contains("was not terminated")) << log.Text();
}

TEST_F(Cutscenes, PrePassUndoesWhatTheSkippedPartsStarted) {
    TBrnObjRef text = db.CreateObject(eTexts, TBrnObjRef(), -1, true);
    text.SetName(TCharHolder(wxString("Line")));
    TBrnObjRef a = NewAction("A");
    AddPart(a, kRecord, 1);  // before the cutscene began: untouched
    AddPart(a, 23, 1).SetLink(TTActionPart::ActionPartLink, text, false);
    AddPart(a, 144, 0);  // the cutscene begins
    AddPart(a, 23, 1).SetLink(TTActionPart::ActionPartLink, text, false);
    AddPart(a, 23, 0).SetLink(TTActionPart::ActionPartLink, text, false);  // a blocking text: left
    AddPart(a, 71, 0, 1).SetLink(TTActionPart::ActionPartLink, text, false);
    AddPart(a, 24).SetValue(TTActionPart::ActionPartPath, wxFileName(wxString("music/a.ogg")), eSendNever);
    AddPart(a, 24).SetValue(TTActionPart::ActionPartPath, wxFileName(wxString("music/b.ogg")), eSendNever);
    TBrnObjRef shown = db.CreateObject(eAnimations, db.CreateObject(eObjects, TBrnObjRef(), -1, true), 176, true);
    shown.SetValue(TTAnimation::AnimationSprites, std::vector<TSprite>(2), eSendNever);
    AddPart(a, 19, 0).SetLink(TTActionPart::ActionPartLink, shown, false);
    AddPart(a, kWait);
    AddPart(a, kRecord, 2);
    sound.playing = {"a.ogg"};
    g_waiting = true;
    TGAction* running = TGAction::AddRunningAction(a);
    running->Execute(0, false, nullptr);
    EXPECT_EQ(running->GetResumeIndex(), 9);
    // What the show part (a case of its own) started.
    ASSERT_NE(TGAnimation::StartAnimation(shown, -1, false, 100, -1), nullptr);
    g_waiting = false;
    running->Execute(0, true, nullptr);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"clearText Line", "clearText Line"}));
    EXPECT_EQ(sound.calls, (std::vector<std::string>{"stop a.ogg"}));
    EXPECT_FALSE(TGAnimation::AnimationIsRunning(shown));
    EXPECT_EQ(Records(), "1 2");
}

TEST_F(Cutscenes, PrePassStopsACustomAnimationOnlyWhenItIsThePartsOwn) {
    TBrnObjRef character = host.character;
    TBrnObjRef outfit = db.CreateObject(eOutfits, character, TTCharacter::CharacterOutfits, true);
    TBrnObjRef mine = db.CreateObject(eAnimations, outfit, 269, true);
    TBrnObjRef other = db.CreateObject(eAnimations, outfit, 269, true);
    for (TBrnObjRef* anim : {&mine, &other}) {
        std::vector<TSprite> frames(2);
        frames[0].SetImageSize(4, 4);
        frames[1].SetImageSize(4, 4);
        anim->SetValue(TTAnimation::AnimationSprites, frames, eSendNever);
    }
    TBrnObjRef a = NewAction("A");
    AddPart(a, 61).SetLink(TTActionPart::ActionPartLink, mine, false);
    AddPart(a, kWait);
    struct Row {
        TBrnObjRef* running;
        bool stops;
    } rows[] = {{&mine, true}, {&other, false}};
    for (const Row& r : rows) {
        host.calls.clear();
        TGAnimation* playing = TGAnimation::StartAnimation(*r.running, -1, false, 100, -1);
        ASSERT_NE(playing, nullptr);
        host.characterAnimation = playing;
        g_waiting = true;
        TGAction* running = TGAction::AddRunningAction(a);
        running->Execute(0, false, nullptr);
        running->Execute(0, true, nullptr);
        EXPECT_EQ(host.calls,
                  r.stops ? std::vector<std::string>{"stopCharacterAnim Hero"} : std::vector<std::string>{});
        TGAction::DeleteRunningAction(a, true);
        TGAction::DeleteFinishedActions();
        TGAnimation::ClearAnimations();
        host.characterAnimation = nullptr;
    }
}

TEST_F(Cutscenes, ActionsCallingEachOtherAreSkippedWithoutEndlessRecursion) {
    // A calls B, B calls A and itself (CallExitAction 148 with Int 0).
    TBrnObjRef a = NewAction("A"), b = NewAction("B");
    AddPart(a, 148).SetLink(TTActionPart::ActionPartLink, b, false);
    AddPart(a, kWait);
    AddPart(b, 148).SetLink(TTActionPart::ActionPartLink, a, false);
    AddPart(b, 148).SetLink(TTActionPart::ActionPartLink, b, false);
    AddPart(b, kWait);
    AddPart(b, kRecord, 2);
    g_waiting = true;
    TGAction* ra = TGAction::AddRunningAction(a);
    TGAction* rb = TGAction::AddRunningAction(b);
    ra->Execute(0, false, nullptr);
    rb->Execute(0, false, nullptr);
    EXPECT_EQ(ra->GetResumeIndex(), 1);
    EXPECT_EQ(rb->GetResumeIndex(), 2);
    g_waiting = false;
    ra->Execute(0, true, nullptr);
    // B was skipped along through A's pre-pass; A itself finished.
    EXPECT_EQ(Records(), "2");
    EXPECT_TRUE(ra->m_finished);
    EXPECT_TRUE(rb->m_finished);
}

TEST_F(Cutscenes, SkipCutscene) {
    TBrnObjRef game = GameObject();
    // No cutscene: only the link is cleared.
    TBrnObjRef stray = db.CreateObject(eActiveActions, TBrnObjRef(), -1, true);
    game.SetLink(TTGame::GameCutsceneAction, stray, false);
    TGAction::SkipCutscene();
    EXPECT_TRUE(game.GetLink(TTGame::GameCutsceneAction).IsEmpty());
    EXPECT_TRUE(host.calls.empty());

    TBrnObjRef a = NewAction("A");
    AddPart(a, 144, 0);
    AddPart(a, kWait);
    AddPart(a, kRecord, 1);
    g_waiting = true;
    TGAction* running = TGAction::AddRunningAction(a);
    running->Execute(0, false, nullptr);
    game.SetLink(TTGame::GameCutsceneAction, *running, false);
    g_waiting = false;
    TGAction::SkipCutscene();
    EXPECT_EQ(Records(), "1");
    EXPECT_EQ(host.calls, (std::vector<std::string>{"charactersOnDestination", "scrollOnDestination", "resetState",
                                                    "changeCharacter Hero Hall", "nextScroll -1,-1"}));
    EXPECT_TRUE(game.GetLink(TTGame::GameCutsceneAction).IsEmpty());
    EXPECT_FALSE(running->m_suspended);
}

TEST_F(Cutscenes, ASkippedMusicChangeOfTheFinalSceneRestartsItsMusicOnce) {
    // A skipped part that changed the music of the scene notes it, as SetMusic does.
    static int noted = 0;
    noted = 0;
    TGAction::SetCommandCase(59, [](TGAction&, TActionRun& run, const TBrnObjRef& part) {
        if (run.skipping && run.info) {
            run.info->musicScenes.push_back(part.GetLink(TTActionPart::ActionPartLink), false);
            ++noted;
        }
        return eActionOutcome::Continues;
    });
    struct Watcher : TEventHandlerInterface {
        std::vector<std::string> music;
        TBrnObjRef scene;
        void OnEvent(int field, TBrennacObject*) override {
            if (field == TTScene::SceneBackgroundMusic)
                music.push_back(std::string(scene.GetPath(field).GetFullName().mb_str()));
        }
    } watcher;
    TBrnObjRef scene = host.scene;
    scene.SetValue(TTScene::SceneBackgroundMusic, wxFileName(wxString("theme.ogg")), eSendNever);
    watcher.scene = scene;
    scene.RegisterEventHandler(&watcher, false);
    TBrnObjRef other = db.CreateObject(eScenes, TBrnObjRef(), -1, true);
    TBrnObjRef a = NewAction("A");
    AddPart(a, 144, 0);
    AddPart(a, kWait);
    AddPart(a, 59).SetLink(TTActionPart::ActionPartLink, other, false);
    AddPart(a, 59).SetLink(TTActionPart::ActionPartLink, scene, false);
    AddPart(a, 59).SetLink(TTActionPart::ActionPartLink, scene, false);
    g_waiting = true;
    TGAction* running = TGAction::AddRunningAction(a);
    running->Execute(0, false, nullptr);
    GameObject().SetLink(TTGame::GameCutsceneAction, *running, false);
    g_waiting = false;
    TGAction::SkipCutscene();
    scene.UnRegisterEventHandler(&watcher);
    EXPECT_EQ(noted, 3);
    EXPECT_EQ(watcher.music, std::vector<std::string>{"theme.ogg"});
    EXPECT_EQ(std::string(scene.GetPath(TTScene::SceneBackgroundMusic).GetFullName().mb_str()), "theme.ogg");
}

// ---- savegames

TEST_F(Actions, SaveAndLoadThroughTheSavegameWriter) {
    brntest::TempDir dir{"brn_actions_save"};
    g_waiting = true;
    TBrnObjRef a = Build("R1 W R2");
    TBrnObjRef done = Build("R3");
    TGAction* running = TGAction::AddRunningAction(a);
    TGAction::AddRunningAction(done);
    TGAction::ContinueRunningActions(0, false);
    running->m_suspended = true;
    running->m_pauseElapsed = 345;
    running->SetValue(TSAction::ActionTimerStarted, true, eSendChanged);
    TGAction::SaveActions();
    EXPECT_EQ(running->GetInt(TSAction::ActionPauseTime), 345);
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "game.xml")), nullptr));
    ASSERT_TRUE(brntest::writeSaveState(db, dir / "state.dat"));

    TGAction::ClearActions();
    TBrennacGame loaded;
    ASSERT_TRUE(brntest::loadWithSaveState(loaded, dir / "game.xml", dir / "state.dat"));
    // The finished action was not saved.
    EXPECT_EQ(loaded.GetListSize(eActiveActions), 1);
    host.db = &loaded;
    CapturedLog log;
    g_traceFlags = kTraceAction;
    TGAction::LoadActions();
    ASSERT_EQ(TGAction::GetRunningActions().size(), 1u);
    TGAction* back = TGAction::GetRunningActions()[0];
    EXPECT_EQ(back->GetResumeIndex(), 1);
    EXPECT_EQ(back->m_pauseElapsed, 345);
    EXPECT_FALSE(back->m_suspended);
    EXPECT_TRUE(log.Contains("Action loaded: \"A\" (active id: 0, data id: 0)")) << log.Text();
    g_executed.clear();
    g_waiting = false;
    TGAction::ContinueRunningActions(0, false);
    EXPECT_EQ(Records(), "2");
    TGAction::ClearActions();
    host.db = &db;
}

TEST_F(Actions, ASavegameLoadedInsideARunReplacesTheRunningActions) {
    brntest::TempDir dir{"brn_actions_inside"};
    g_waiting = true;
    TBrnObjRef a = Build("R1 R2 W R3");
    TGAction* running = TGAction::AddRunningAction(a);
    TGAction::ContinueRunningActions(0, false);  // waits at 2
    TBrnObjRef game = GameObject();
    game.SetLink(TTGame::GameCutsceneAction, *running, false);
    game.SetValue(TTGame::GameHideCursor, true, eSendNever);
    TGAction::SaveActions();
    ASSERT_TRUE(brntest::writeSaveState(db, dir / "state.dat"));
    // Back at the start; the first part loads the savegame, as a part may.
    running->SetValue(TSAction::ActionActionPartIndex, 0, eSendChanged);
    g_executed.clear();
    g_onRecord = [&](TGAction&) {
        if (g_executed.size() != 1)
            return;
        ASSERT_TRUE(brnLoadSaveGame(db, wxFileName(wxString(dir / "state.dat")), wxString()));
        TGAction::LoadActions();
    };
    CapturedLog log;
    running->Execute(0, false, nullptr);
    EXPECT_TRUE(running->m_finished);
    // The loaded game keeps its cutscene and its hidden cursor.
    EXPECT_TRUE(game.GetBool(TTGame::GameHideCursor));
    EXPECT_FALSE(game.GetLink(TTGame::GameCutsceneAction).IsEmpty());
    EXPECT_FALSE(log.Contains("was not terminated")) << log.Text();
    TGAction::DeleteFinishedActions();
    ASSERT_EQ(TGAction::GetRunningActions().size(), 1u);
    EXPECT_EQ(TGAction::GetRunningActions()[0]->GetResumeIndex(), 2);
    g_onRecord = nullptr;
    g_waiting = false;
    g_executed.clear();
    TGAction::ContinueRunningActions(0, false);
    EXPECT_EQ(Records(), "3");
}

TEST_F(Actions, LoadActionsTakesOnlyActionsBehindTheLink) {
    TBrnObjRef a = Build("R1");
    TBrnObjRef wrong = db.CreateActiveObject(eActiveActions, a);
    wrong.SetLink(TSAction::ActionSavedObject, GameObject(), false);
    wrong.SetName(TCharHolder(wxString("Wrong")));
    TBrnObjRef none = db.CreateObject(eActiveActions, TBrnObjRef(), -1, true);
    none.SetName(TCharHolder(wxString("None")));
    TBrnObjRef right = db.CreateActiveObject(eActiveActions, a);
    CapturedLog log;
    g_traceFlags = kTraceAction;
    TGAction::LoadActions();
    ASSERT_EQ(TGAction::GetRunningActions().size(), 1u);
    EXPECT_EQ(static_cast<TBrnObjRef&>(*TGAction::GetRunningActions()[0]), right);
    for (const char* name : {"Wrong", "None"})
        EXPECT_TRUE(log.Contains(std::string("Failed to load action: \"") + name + "\"")) << log.Text();
    EXPECT_TRUE(log.Contains("Could not find original action.")) << log.Text();
}

}  // namespace
