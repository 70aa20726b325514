// The state commands inside whole runs of the interpreter: counting loops of
// SetValue, IfValue and Goto, pauses over frames, the skip record, waiting
// parts across a savegame, the commands' log lines, and the plain game
// control host with nothing running.
#include <climits>

#include "player/action/actionCommands_fixture.h"
#include "files/brennacLoad.h"
#include "data/schema/animation.h"
#include "data/schema/condition.h"
#include "player/action/actionCommandsFlow.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"
#include "testutil/savestate.h"

using namespace cmdtest;

namespace {

class CommandRuns : public CommandTest {
protected:
    // Parts from "command:fields" words separated by " | ".
    TBrnObjRef Script(const std::string& text) {
        TBrnObjRef a = NewAction("Script");
        size_t at = 0;
        while (at <= text.size()) {
            size_t bar = text.find(" | ", at);
            if (bar == std::string::npos)
                bar = text.size();
            const std::string item = text.substr(at, bar - at);
            const size_t colon = item.find(':');
            Part(a, std::stoi(item.substr(0, colon)), colon == std::string::npos ? "" : item.substr(colon + 1));
            at = bar + 3;
        }
        return a;
    }
    int ValueOf(const char* name) { return world.at(name).GetInt(TTValue::ValueInt); }
};

// Numbers in 0 to 174 that the Parts leave to plug-ins.
bool isPlugin(int c) {
    static const int plugins[] = {0,   1,   2,   3,   4,   7,   8,   9,   11,  15,  17,  18,  20, 21, 25,
                                  26,  27,  28,  29,  33,  34,  35,  36,  37,  38,  39,  40,  41, 42, 43,
                                  44,  57,  61,  62,  63,  64,  65,  67,  68,  74,  75,  76,  91, 93, 101,
                                  102, 104, 108, 109, 113, 118, 119, 120, 122, 128, 129, 130, 174};
    for (int p : plugins)
        if (p == c)
            return true;
    return false;
}

TEST_F(CommandRuns, EveryNumberHasACaseOrIsAPlugin) {
    // The waiting, script, call, cutscene and savegame cases are entered by
    // the action runtime beside the ones the fixture installs.
    InstallFlowCommands();
    for (int c = 0; c <= 174; ++c)
        EXPECT_EQ(TGAction::GetCommandCase(c) == nullptr, isPlugin(c)) << c;
}

TEST_F(CommandRuns, ACountingLoopRunsInOneFrame) {
    // V = 0; loop: V += 1; if V < 5 goto 2; W = V
    TBrnObjRef a = Script("70:L=V I=0 J=0 | 70:L=V I=1 J=1 | 69:L=V I=3 J=5 | 78:I=1 J=2 | 6 | 70:L=W I=0 A=V");
    TGAction::AddRunningAction(a);
    TGAction::ContinueRunningActions(0, false);
    EXPECT_EQ(ValueOf("V"), 5);
    EXPECT_EQ(ValueOf("W"), 5);
    EXPECT_TRUE(TGAction::GetRunningAction(a)->m_finished);
}

// Inside a counting loop the resume index may be held by the run; a
// handler told of a Value write must still read the part's index from the
// ActiveAction object, and the object holds the last index after the run.
TEST_F(CommandRuns, AValueHandlerReadsTheStoredResumeIndexDuringALoop) {
    // V = 0; loop: V += 1; if V < 3 goto 2; endif
    TBrnObjRef a = Script("70:L=V I=0 J=0 | 70:L=V I=1 J=1 | 69:L=V I=3 J=3 | 78:I=1 J=2 | 6");
    TGAction* action = TGAction::AddRunningAction(a);
    ASSERT_NE(action, nullptr);
    struct IndexReader : TEventHandlerInterface {
        TGAction* action = nullptr;
        std::vector<int> seen;
        void OnEvent(int, TBrennacObject*) override {
            seen.push_back(action->GetObjectPointer()->GetInt(TSAction::ActionActionPartIndex));
        }
    } reader;
    reader.action = action;
    world.at("V").RegisterEventHandler(&reader, false);
    TGAction::ContinueRunningActions(0, false);
    world.at("V").UnRegisterEventHandler(&reader);
    EXPECT_EQ(reader.seen, (std::vector<int>{0, 1, 1, 1}));
    EXPECT_EQ(ValueOf("V"), 3);
    EXPECT_TRUE(action->m_finished);
    EXPECT_EQ(action->GetObjectPointer()->GetInt(TSAction::ActionActionPartIndex), 5);
    EXPECT_TRUE(action->GetObjectPointer()->IsDirty());
}

// A Value handler that disables a part inside the loop and changes the
// step of another: the run must see the changes on its next pass, not what
// it read of the parts before.
TEST_F(CommandRuns, PartsChangedByAValueHandlerRunChangedOnTheNextPass) {
    // V = 0; loop: V += 1; W += 1; if V < 3 goto 2; endif
    TBrnObjRef a = Script("70:L=V I=0 J=0 | 70:L=V I=1 J=1 | 70:L=W I=1 J=1 | 69:L=V I=3 J=3 | 78:I=1 J=2 | 6");
    TBList parts;
    a.GetList(TTAction::ActionActionParts, parts);
    struct Disabler : TEventHandlerInterface {
        TBrnObjRef value, part, step;
        void OnEvent(int, TBrennacObject*) override {
            if (value.GetInt(TTValue::ValueInt) != 2)
                return;
            part.SetValue(TTActionPart::ActionPartDisabled, true, eSendChanged);
            step.SetValue(TTActionPart::ActionPartAltInt, 5, eSendChanged);
        }
    } disabler;
    disabler.value = world.at("V");
    disabler.part = TBrnObjRef(parts[2]);
    disabler.step = TBrnObjRef(parts[1]);
    world.at("V").RegisterEventHandler(&disabler, false);
    TGAction::AddRunningAction(a);
    TGAction::ContinueRunningActions(0, false);
    world.at("V").UnRegisterEventHandler(&disabler);
    EXPECT_EQ(ValueOf("V"), 7);
    EXPECT_EQ(ValueOf("W"), 4);
}

// The interpreter runs the counting parts in place only while the table
// holds their own cases: a case put there inside the loop (by a Value
// handler here) is called from the next pass on.
TEST_F(CommandRuns, ACaseSetForIfValueInsideALoopIsCalledOnTheNextPass) {
    // V = 0; loop: V += 1; if V < 9 goto 2; endif
    TBrnObjRef a = Script("70:L=V I=0 J=0 | 70:L=V I=1 J=1 | 69:L=V I=3 J=9 | 78:I=1 J=2 | 6");
    static int calls;
    calls = 0;
    struct CaseSetter : TEventHandlerInterface {
        TBrnObjRef value;
        void OnEvent(int, TBrennacObject*) override {
            if (value.GetInt(TTValue::ValueInt) == 3)
                TGAction::SetCommandCase(static_cast<int>(eCommand::IfValue),
                                         [](TGAction&, TActionRun&, const TBrnObjRef&) {
                                             ++calls;
                                             return eActionOutcome::ConditionFalse;
                                         });
        }
    } setter;
    setter.value = world.at("V");
    world.at("V").RegisterEventHandler(&setter, false);
    TGAction::AddRunningAction(a);
    TGAction::ContinueRunningActions(0, false);
    world.at("V").UnRegisterEventHandler(&setter);
    InstallActionCommands();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(ValueOf("V"), 3);
    EXPECT_TRUE(TGAction::GetRunningAction(a)->m_finished);
}

TEST_F(CommandRuns, GotoTargets) {
    struct Case {
        const char* script;
        int v;  // V afterwards
        bool finished;
        int index;  // resume index afterwards
    } cases[] = {
        // back to the previous part once: V counts twice
        {"70:L=V I=1 J=1 | 69:L=V I=3 J=12 | 78:J=-2 | 6", 12, true, 4},
        // to the first part (absolute 1), stopped by a pause on the second round
        {"69:L=V I=0 J=11 | 30:I=1000 | 6 | 70:L=V I=1 J=1 | 78:I=1 J=1", 11, false, 1},
        // beyond the list: the action ends, the part after it never runs
        {"78:I=1 J=9 | 70:L=V I=0 J=99", 10, true, -1},
        {"78:J=2 | 70:L=V I=0 J=99", 10, true, -1},
        {"78:J=-1 | 70:L=V I=0 J=99", 10, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        world.at("V").SetValue(TTValue::ValueInt, 10, eSendNever);
        TBrnObjRef a = Script(c.script);
        TGAction* running = TGAction::AddRunningAction(a);
        running->Execute(0, false, nullptr);
        EXPECT_EQ(ValueOf("V"), c.v);
        EXPECT_EQ(running->m_finished, c.finished);
        EXPECT_EQ(running->GetResumeIndex(), c.index);
        TGAction::ClearActions();
    }
}

TEST_F(CommandRuns, AGotoLoopWithoutPauseEndsInTheGuard) {
    TBrnObjRef a = Script("70:L=V I=1 J=1 | 78:J=-1");
    TGAction* running = TGAction::AddRunningAction(a);
    CapturedLog log;
    running->Execute(0, false, nullptr);
    EXPECT_TRUE(running->m_finished);
    EXPECT_TRUE(log.Contains("has executed more than 10000 action parts without a pause")) << log.Text();
    EXPECT_EQ(ValueOf("V"), 10 + 5001);
}

TEST_F(CommandRuns, PausesCountFrames) {
    struct Case {
        const char* part;
        std::vector<int> frames;  // frame times after the first run
        int waitingRuns;          // runs that still wait after the first
    } cases[] = {
        {"I=0", {0, 0, 16}, 2},     {"I=100", {50, 50, 1}, 2}, {"I=1 J=1", {999, 1, 1}, 2},
        {"I=1 J=2", {60000, 1}, 1}, {"L=W J=1", {3000, 1}, 1},  // W holds 3 seconds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        TBrnObjRef a = NewAction("P");
        Part(a, 30, c.part);
        TGAction* running = TGAction::AddRunningAction(a);
        running->Execute(500, false, nullptr);  // the first run's time is not counted
        EXPECT_FALSE(running->m_finished);
        int waited = 0;
        for (int ms : c.frames) {
            running->Execute(ms, false, nullptr);
            if (!running->m_finished)
                ++waited;
        }
        EXPECT_EQ(waited, c.waitingRuns);
        EXPECT_TRUE(running->m_finished);
        EXPECT_FALSE(running->GetBool(TSAction::ActionTimerStarted));
        TGAction::ClearActions();
    }
}

TEST_F(CommandRuns, ASkippedCutsceneRecordsMusicScenesOnce) {
    TBrnObjRef a = Script("59:L=Yard P=a.ogg | 59:L=Yard P=b.ogg | 59:L=Hall P=c.ogg | 59:L=Yard P=b.ogg");
    TGAction* running = TGAction::AddRunningAction(a);
    t_SkipCutsceneInfo info;
    running->Execute(0, true, &info);
    std::string scenes;
    for (TBrennacObject* s : info.musicScenes)
        scenes += nameOf(TBrnObjRef(s)) + " ";
    EXPECT_EQ(scenes, "Yard Hall ");
    EXPECT_EQ(Read("Yard.132='b.ogg"), "Yard.132='b.ogg");
    EXPECT_TRUE(sound.calls.empty());
}

TEST_F(CommandRuns, StartDialogAfterStopDialogInTheDialogsActionDoesNothing) {
    TBrnObjRef a = Script("14 | 13:L=Dlg");
    GameObject().SetLink(TTGame::GameDialogAction, a, false);
    TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
    EXPECT_EQ(Calls(), "endDialog");
}

TEST_F(CommandRuns, QuitGameLeavesTheRestUnrun) {
    TBrnObjRef a = Script("55 | 70:L=V I=0 J=1");
    TGAction* running = TGAction::AddRunningAction(a);
    running->Execute(0, false, nullptr);
    EXPECT_EQ(Calls(), "quit");
    EXPECT_EQ(ValueOf("V"), 10);
}

TEST_F(CommandRuns, AnAnimationFramesActionMovesItsAnimation) {
    TBrnObjRef anim = world.at("Anim");
    TBrnObjRef frame = db.CreateObject(eAnimationFrames, anim, 576, true);
    TBrnObjRef a = db.CreateObject(eActions, frame, 575, true);
    ASSERT_EQ(a.GetParent(), frame);
    Part(a, 152, "I=3 J=4 K=0");
    TBrnObjRef active = db.CreateActiveObject(eActiveAnimations, anim);
    TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
    EXPECT_EQ(pointText(active.GetPoint(TSAnimation::AnimationCurrentPosition)), "(3,4)");
}

// A blocking text waits across a savegame: the loaded action resumes on the
// part and goes on once the text is gone; a pause resumes its count.
TEST_F(CommandRuns, WaitingPartsSurviveASavegame) {
    brntest::TempDir dir{"brn_commands_save"};
    TBrnObjRef text = Script("23:L=T | 70:L=V I=0 J=1");
    TBrnObjRef pause = Script("30:I=1000 | 70:L=W I=0 J=1");
    fake.textActive = true;
    GameObject().SetValue(TTGame::GameTextAlignment, 0, eSendNever);
    TGAction* talking = TGAction::AddRunningAction(text);
    TGAction* pausing = TGAction::AddRunningAction(pause);
    TGAction::ContinueRunningActions(0, false);
    TGAction::ContinueRunningActions(400, false);
    EXPECT_EQ(Calls(), "text T Hero 0  (0,0)");
    EXPECT_TRUE(talking->GetBool(TSAction::ActionActionPartStarted));
    // Saving from a menu: the pause stores what it counted.
    pausing->m_suspended = true;
    TGAction::SaveActions();
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "game.xml")), nullptr));
    ASSERT_TRUE(brntest::writeSaveState(db, dir / "state.dat"));
    TGAction::ClearActions();

    TBrennacGame loaded;
    ASSERT_TRUE(brntest::loadWithSaveState(loaded, dir / "game.xml", dir / "state.dat"));
    host.db = &loaded;
    TGAction::LoadActions();
    ASSERT_EQ(TGAction::GetRunningActions().size(), 2u);
    TGAction* back = TGAction::GetRunningActions()[0];
    TGAction* paused = TGAction::GetRunningActions()[1];
    EXPECT_EQ(back->GetResumeIndex(), 0);
    EXPECT_EQ(paused->m_pauseElapsed, 400);
    Forget();
    TGAction::ContinueRunningActions(16, false);
    EXPECT_EQ(Calls(), "") << "the text is not started again";
    EXPECT_FALSE(back->m_finished);
    fake.textActive = false;
    TGAction::ContinueRunningActions(600, false);
    TBList parts;
    back->GetDataObject().GetList(TTAction::ActionActionParts, parts);
    EXPECT_EQ(TBrnObjRef(parts[1]).GetLink(TTActionPart::ActionPartLink).GetInt(TTValue::ValueInt), 1);
    paused->GetDataObject().GetList(TTAction::ActionActionParts, parts);
    EXPECT_EQ(TBrnObjRef(parts[1]).GetLink(TTActionPart::ActionPartLink).GetInt(TTValue::ValueInt), 1);
    EXPECT_TRUE(back->m_finished);
    EXPECT_TRUE(paused->m_finished);
    TGAction::ClearActions();
    host.db = &db;
}

TEST_F(CommandRuns, CommandsLogWhatTheyCouldNotDo) {
    struct Case {
        int command;
        const char* part;
        int level;
        bool trace;
        bool logged;
        const char* line;  // fragments separated by "|"
    } cases[] = {
        {70, "I=0 J=5", 1, false, true,
         "Value '' in 'Set value' action part of action 'Log' (data id: |) cannot be set because it is empty"},
        {70, "I=0 J=5", 0, false, false, "in 'Set value' action part"},
        {56, "L=Remarks I=1", 3, false, true,
         "Could not find interface with class 'Remarks' for action part SHOW_HIDE_INTERFACE in action 'Log' (data "
         "id: |). Current character is 'Hero' (id: "},
        {56, "L=Remarks I=1", 2, false, false, "SHOW_HIDE_INTERFACE"},
        {112, "L=Remarks I=1", 3, false, true,
         "Could not find interface with class 'Remarks' for action part FADE_INTERFACE in action 'Log' (data id: |). "},
        {112, "I=1", 3, false, false, "FADE_INTERFACE"},
        {155, "L=T K=5", 1, false, true,
         "Invalid alignment for text in 'Display object text' action part of action 'Log' (data id: |)."},
        {155, "L=T K=1", 1, false, true,
         "No object font set. The text in 'Display object text' action part of action 'Log' (data id: |) will not be "
         "visible."},
        {154, "L=Hero", 2, true, true,
         "'Preload/Unload character' action part of action 'Log' (data id: |) was not executed because character "
         "'Hero' (id: |) is on current scene."},
        {154, "L=Hero", 2, false, false, "Preload/Unload"},
        {154, "L=Bob", 2, true, false, "Preload/Unload"},
        {16, "", 2, true, true, "Current action stopped: \"Log\" (active id: "},
        {16, "", 2, false, false, "Current action stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.command) + " " + c.part);
        TBrnObjRef a = NewAction("Log");
        Part(a, c.command, c.part);
        wxLog::SetLogLevel(c.level);
        g_traceFlags = c.trace ? kTraceAction : 0;
        CapturedLog log;
        TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
        std::string fragments = c.line, fragment;
        std::istringstream in(fragments);
        while (std::getline(in, fragment, '|'))
            EXPECT_EQ(log.Contains(fragment), c.logged) << fragment << "\n" << log.Text();
        TGAction::ClearActions();
    }
}

// Without a running game the commands reach nothing and change nothing
// they should not.
TEST_F(CommandRuns, ThePlainHostWithoutAGameAnswersNone) {
    SetCommandHost(nullptr);
    ASSERT_EQ(g_pGameControl, nullptr);
    TBrnObjRef a = Script(
        "10:L=Door | 12:L=Bob | 13:L=Dlg | 14 | 23:L=T I=1 | 31:L=Hero A=Door | 46:L=Yard | 48:L=Door | 50:A=Door | "
        "54:L=Bob | 56:L=Cls I=2 | 58:I=3 | 71:L=T K=1 | 80 | 81:L=Hero A=Bob | 87:L=Bob | "
        "90:L=Fresh | 94:L=Cur | 99 | 100 | 105:L=Look I=1 | 107 | 112:L=Cls | 114:P=x.png | 117:L=Key | "
        "132:I=1 J=2 | 133:L=Ways | 149:L=Anim | 150:L=Key I=1 | 151:I=1 | 153:I=0 | 155:L=T | 156:L=Door | "
        "158:L=Door I=1 | 162:I=5 J=1 | 103:I=0 | 6 | 70:L=V I=0 J=77");
    TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
    EXPECT_EQ(ValueOf("V"), 77);
}

TEST(CommandArithmetic, ValuesAndVolumesStayInRange) {
    struct Case {
        int op, cur, operand;
        bool changes;
        int result;
    } cases[] = {
        {0, 1, -5, true, -5},
        {1, INT_MAX, 1, true, INT_MIN},
        {2, INT_MIN, 1, true, INT_MAX},
        {3, 65536, 65536, true, 0},
        {3, -3, 7, true, -21},
        {4, -7, 2, true, -3},
        {4, 7, -2, true, -3},
        {4, INT_MIN, -1, true, INT_MIN},
        {4, 5, 0, false, 0},
        {5, 5, 5, false, 0},
        {-1, 5, 5, false, 0},
    };
    for (const Case& c : cases) {
        int32_t r = 0;
        EXPECT_EQ(apc::ValueOperation(c.op, c.cur, c.operand, r), c.changes) << c.op << " " << c.cur;
        if (c.changes) {
            EXPECT_EQ(r, c.result) << c.op << " " << c.cur << " " << c.operand;
        }
    }
    int v = -1;
    EXPECT_TRUE(apc::VolumeAfter(1, 2, INT_MAX, 0, 50, 0, 0, 0, v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(apc::VolumeAfter(0, 1, INT_MAX, 100, 0, 0, 0, 0, v));
    EXPECT_EQ(v, 100);
    EXPECT_FALSE(apc::VolumeAfter(5, 0, 1, 0, 0, 0, 0, 0, v));
    EXPECT_FALSE(apc::VolumeAfter(-1, 0, 1, 0, 0, 0, 0, 0, v));
}

}  // namespace
