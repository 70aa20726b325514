// The action-part commands that wait, run Lua and typed-script parts, call
// other actions, begin and end cutscenes, and save and load: one table of
// every command with what it does in one run, then their waits over frames,
// skip runs and savegames, the script parts and called actions.
#include <lua.hpp>

#include <functional>

#include "player/action/action_fixture.h"
#include "data/schema/condition.h"
#include "data/schema/script.h"
#include "files/brennacLoad.h"
#include "player/action/actionCommandsFlow.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "script/playercommands.h"
#include "testutil/capturedlog.h"
#include "testutil/fsutil.h"
#include "testutil/savestate.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbDefs.h"
#include "zorbel/zbStandIn.h"
#include "zorbel/zbStruct.h"
#include "zorbel/zbTypes.h"

using namespace actiontest;

namespace {

constexpr int kNote = 10;  // a test case: notes its ActionPartInt, continues
// The part command that closes an IF block. RunOnce puts it after the first noted part, so a false
// IF jumps past that note and lands on the second one.
constexpr int kEndif = 6;
// What the noted parts have run so far, in order. It is global because noteCase is a plain
// function with no access to the fixture; SetUp empties it, and tests that loop over rows must
// empty it again for each row.
std::vector<int> g_notes;

// Leaves a trace of a part that ran: the number in ActionPartInt goes into g_notes. It answers
// Continues, so it never changes how far the run gets.
eActionOutcome noteCase(TGAction&, TActionRun&, const TBrnObjRef& part) {
    g_notes.push_back(part.GetInt(TTActionPart::ActionPartInt));
    return eActionOutcome::Continues;
}

// Joins the noted numbers with single spaces, so that order and repetition show in one string:
// notes 1, 8 and 2 give "1 8 2", and an empty string means that no noted part ran.
std::string notes() {
    std::string out;
    for (int n : g_notes)
        out += (out.empty() ? "" : " ") + std::to_string(n);
    return out;
}

// Game control as far as these commands reach it: savegames, speech and
// narration, and what it was asked.
struct FlowHost : RecordingHost {
    // Answers that a test sets by hand: exists for SavegameExists, talking for IsTalking,
    // narration for IsBackgroundTextRunning. They keep their value until changed, so a test that
    // loops over rows has to reset them.
    bool exists = false, talking = false, narration = false;
    // Called from inside SaveGame, while the save part is still being carried out. Through it a
    // test can look at the running action, or write a state file, at the very moment of saving.
    std::function<void(int)> onSave;
    bool LoadGame(int n) override {
        calls.push_back("load " + std::to_string(n));
        return true;
    }
    bool SaveGame(int n) override {
        calls.push_back("save " + std::to_string(n));
        if (onSave)
            onSave(n);
        return true;
    }
    bool SavegameExists(int n) override {
        calls.push_back("exists " + std::to_string(n));
        return exists;
    }
    bool DeleteSavegame(int n) override {
        calls.push_back("delete " + std::to_string(n));
        return true;
    }
    // The character's name goes into the call list, so a test also sees who was asked about. A
    // wait-for-speech part without a link asks about the host's character, which gives "talking
    // Hero".
    bool IsTalking(const TBrnObjRef& c) override {
        calls.push_back("talking " + nameOf(c));
        return talking;
    }
    // Unlike the other questions this one is not recorded, which is why the narration rows of the
    // command table expect an empty call list.
    bool IsBackgroundTextRunning() override { return narration; }
};

// Base fixture for the tests here. It puts a FlowHost in place as the action host, registers the
// flow commands and the note command, and offers helpers that build parts, values and conditions
// in the test's database.
class Flow : public ActionTest {
public:
    void SetUp() override {
        ActionTest::SetUp();
        flow.db = &db;
        flow.sound = &sound;
        // Parts that wait for speech and name no character fall back on this one, so its name is
        // what shows up in the recorded calls.
        flow.character = db.CreateObject(eCharacters, TBrnObjRef(), -1, true);
        flow.character.SetName(TCharHolder(wxString("Hero")));
        // Comes after the base SetUp, so that this host is the one in force, and after its
        // database, sound and character are filled in.
        SetActionHost(&flow);
        InstallFlowCommands();
        TGAction::SetCommandCase(kNote, noteCase);
        // Games start with called actions run at once; these tests say when.
        GameObject().SetValue(TTGame::GameExecuteCalledActionImmediately, false, eSendNever);
        g_notes.clear();
    }
    void TearDown() override {
        // The callbacks capture locals of a test body by reference. Those are gone by now, also
        // when a failed ASSERT left the test before its own reset, so the callback is dropped
        // first.
        flow.onSave = nullptr;
        ActionTest::TearDown();
    }
    // Adds a part with the integer fields these commands read. AddPart takes ActionPartInt and the
    // second alternative integer; ActionPartAltInt has no place there and is written separately.
    // The returned reference lets a test go on to set links or text.
    TBrnObjRef Part(TBrnObjRef& action, int command, int i = 0, int altInt = 0, int altInt2 = 0) {
        TBrnObjRef p = AddPart(action, command, i, altInt2);
        p.SetValue(TTActionPart::ActionPartAltInt, altInt, eSendNever);
        return p;
    }
    // A value object holding v, for parts that compare a linked number.
    TBrnObjRef Value(int v) {
        TBrnObjRef o = db.CreateObject(eValues, TBrnObjRef(), -1, true);
        o.SetValue(TTValue::ValueInt, v, eSendNever);
        return o;
    }
    // A condition object whose stored ConditionValue is v, for parts that test a linked condition.
    TBrnObjRef Condition(bool v) {
        TBrnObjRef o = db.CreateObject(eConditions, TBrnObjRef(), -1, true);
        o.SetValue(TTCondition::ConditionValue, v, eSendNever);
        return o;
    }
    // The outcome of one run of an action made of the part under test (an
    // IF followed by a block) and a noted part after it.
    std::string RunOnce(TBrnObjRef& action, bool isIf, bool skipping = false) {
        // The part under test is already in the action. An IF gets note 1, the closing part and
        // then note 2, so a true IF gives "1 2" and a false one "2". Other commands are followed
        // by note 2 alone.
        if (isIf) {
            AddPart(action, kNote, 1);
            AddPart(action, kEndif);
        }
        AddPart(action, kNote, 2);
        TGAction* running = TGAction::AddRunningAction(action);
        t_SkipCutsceneInfo info;
        running->Execute(0, skipping, &info);
        const std::string n = notes();
        // Note patterns that fit neither branch come back behind a question mark, so a failing
        // comparison prints which parts ran instead of just a wrong word.
        if (isIf)
            return n == "1 2" ? "true" : n == "2" ? "false" : "? " + n;
        if (n == "2")
            return "continues";
        // Ending and waiting both leave the notes empty, so the finished flag decides and is asked
        // first: a finished action may still stand at index 0, which the resume index alone would
        // report as a wait.
        if (n.empty() && running->m_finished)
            return "ends";
        if (n.empty() && running->GetResumeIndex() == 0)
            return "waits";
        return "? " + n;
    }
    // The recorded host calls in order, separated by a comma and a space, for comparison with the
    // calls column of the table.
    std::string Calls() {
        std::string out;
        for (const std::string& c : flow.calls)
            out += (out.empty() ? "" : ", ") + c;
        return out;
    }

    FlowHost flow;
    RecordingSound sound;
};

// Every command of this share in one run: fixture, fields, outcome and what
// game control was asked.
TEST_F(Flow, EveryCommandInOneRun) {
    // One row is one command with its fields. The fixture runs after the part is made and before
    // the action starts; outcome is a word from RunOnce and calls is the text from Calls.
    struct Row {
        const char* what;
        int command, i, altInt, altInt2;
        std::function<void(Flow&, TBrnObjRef&)> fixture;
        const char* outcome;
        const char* calls;
    };
    auto none = [](Flow&, TBrnObjRef&) {};
    // Slots without a bookmark number reach the host as negative numbers: -1 selected, -2 under
    // the mouse, -3 any. Delete with ActionPartInt 0 therefore asks for -1 and ignores the 7
    // beside it. Bookmark numbers out of range never reach the host: saving 99 does, loading 100
    // and saving -1 do not, yet the load still ends the action and the save still goes on.
    const Row rows[] = {
        {"delete bookmark", 121, 1, 7, 0, none, "continues", "delete 7"},
        {"delete selected", 121, 0, 7, 0, none, "continues", "delete -1"},
        {"selected exists", 123, 0, 0, 0, [](Flow& t, TBrnObjRef&) { t.flow.exists = true; }, "true", "exists -1"},
        {"under mouse missing", 123, 1, 0, 0, none, "false", "exists -2"},
        {"any", 123, 2, 0, 0, none, "false", "exists -3"},
        {"bookmark", 123, 3, 42, 0, [](Flow& t, TBrnObjRef&) { t.flow.exists = true; }, "true", "exists 42"},
        {"no test", 123, 9, 0, 0, none, "true", ""},
        {"sound playing", 125, 0, 0, 0,
         [](Flow& t, TBrnObjRef& p) {
             // The wait looks for the part's file among the playing sounds, so the list and the
             // path have to name the same file. The next row sets only the path, and the part goes
             // on.
             t.sound.playing = {"bell.ogg"};
             p.SetValue(TTActionPart::ActionPartPath, wxFileName(L"bell.ogg"), eSendNever);
         },
         "waits", ""},
        {"sound over", 125, 0, 0, 0,
         [](Flow&, TBrnObjRef& p) { p.SetValue(TTActionPart::ActionPartPath, wxFileName(L"bell.ogg"), eSendNever); },
         "continues", ""},
        {"no script", 137, 0, 0, 0, none, "continues", ""},
        {"no Lua", 138, 0, 0, 0, none, "continues", ""},
        {"cutscene begins", 144, 0, 0, 0, none, "continues", ""},
        {"cutscene ends", 144, 1, 0, 0, none, "continues", ""},
        {"load bookmark", 145, 0, 5, 0, none, "ends", "load 5"},
        {"load bookmark 100", 145, 0, 100, 0, none, "ends", ""},
        {"save bookmark -1", 145, 1, -1, 0, none, "continues", ""},
        {"save bookmark", 145, 1, 99, 0, none, "continues", "save 99"},
        {"load selected", 146, 0, 0, 0, none, "ends", "load -1"},
        {"save selected", 146, 1, 1, 0, none, "continues", "save -1"},
        {"stop action", 148, 1, 0, 0, none, "continues", ""},
        {"call", 148, 0, 0, 0, none, "continues", ""},
        {"call and wait", 148, 0, 0, 1, none, "waits", ""},
        {"speaking", 157, 0, 0, 0, [](Flow& t, TBrnObjRef&) { t.flow.talking = true; }, "waits", "talking Hero"},
        {"silent", 157, 0, 0, 0, none, "continues", "talking Hero"},
        {"value test 1 holds", 164, 1, 3, 0,
         [](Flow& t, TBrnObjRef& p) { p.SetLink(TTActionPart::ActionPartLink, t.Value(3), false); }, "continues", ""},
        {"value test 0", 164, 0, 0, 0,
         [](Flow& t, TBrnObjRef& p) { p.SetLink(TTActionPart::ActionPartLink, t.Value(3), false); }, "waits", ""},
        {"condition test 1 true", 165, 1, 0, 0,
         [](Flow& t, TBrnObjRef& p) { p.SetLink(TTActionPart::ActionPartLink, t.Condition(true), false); }, "continues",
         ""},
        {"condition test 2 true", 165, 2, 0, 0,
         [](Flow& t, TBrnObjRef& p) { p.SetLink(TTActionPart::ActionPartLink, t.Condition(true), false); }, "waits",
         ""},
        {"no typed function", 171, 0, 0, 0, none, "true", ""},
        {"no typed function", 172, 0, 0, 0, none, "continues", ""},
        {"narration", 173, 0, 0, 0, [](Flow& t, TBrnObjRef&) { t.flow.narration = true; }, "waits", ""},
        {"no narration", 173, 0, 0, 0, none, "continues", ""},
    };
    // Shared by the rows of command 148. Its note of 7 acts as a detector: if the call ran it
    // inside the calling part, the notes would read "7 2" and RunOnce would answer with a question
    // mark instead of "continues".
    TBrnObjRef called = NewAction("Called");
    Part(called, kNote, 7);
    Part(called, 30);  // a plug-in part: the called action runs on
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.command) + " " + r.what);
        // State from the previous row must not leak into this one: recorded calls, host answers,
        // playing sounds, notes and the list of running actions all start empty.
        flow.calls.clear();
        flow.exists = flow.talking = flow.narration = false;
        sound.playing.clear();
        g_notes.clear();
        TGAction::ClearActions();
        TBrnObjRef a = NewAction("A");
        TBrnObjRef p = Part(a, r.command, r.i, r.altInt, r.altInt2);
        // The link is set here and not in a row's fixture because the called action does not exist
        // yet when the table is built.
        if (r.command == 148)
            p.SetLink(TTActionPart::ActionPartLink, called, false);
        r.fixture(*this, p);
        // These are the commands in the table that open a block; they need a closing part after
        // the first note, or a false answer would have nothing to jump to.
        const bool isIf = r.command == 123 || r.command == 171;
        CapturedLog log;
        EXPECT_EQ(RunOnce(a, isIf), r.outcome);
        EXPECT_EQ(Calls(), r.calls);
        // An action also goes on past a plug-in part, so "continues" alone does not prove that the
        // command has a case. The absence of this log message does.
        EXPECT_FALSE(log.Contains("no plugin registered action part " + std::to_string(r.command))) << log.Text();
    }
}

// Follows what parts leave behind in the game object and in the list of running actions: the
// cutscene fields set by a begin and cleared by an end, and an action that is called and then
// stopped within one run.
TEST_F(Flow, CutsceneFieldsAndTheCalledActionList) {
    TBrnObjRef game = GameObject();
    TBrnObjRef a = NewAction("A");
    Part(a, 144, 0);
    // Holds the action at this part, so the cutscene fields are read while the cutscene's action
    // is still running.
    Part(a, 157);  // waits while the hero speaks
    flow.talking = true;
    TGAction* running = TGAction::AddRunningAction(a);
    running->Execute(0, false, nullptr);
    EXPECT_TRUE(game.GetBool(TTGame::GameHideCursor));
    EXPECT_TRUE(game.GetBool(TTGame::GameHideInterfaces));
    EXPECT_TRUE(game.GetLink(TTGame::GameCutsceneAction) == *running);
    flow.talking = false;

    // B begins its own cutscene although A never reached an end part. After B's end the link is
    // empty; it does not fall back to A.
    TBrnObjRef b = NewAction("B");
    Part(b, 144, 0);
    Part(b, 144, 1);
    TGAction::AddRunningAction(b)->Execute(0, false, nullptr);
    EXPECT_FALSE(game.GetBool(TTGame::GameHideCursor));
    EXPECT_FALSE(game.GetBool(TTGame::GameHideInterfaces));
    EXPECT_TRUE(game.GetLink(TTGame::GameCutsceneAction).IsEmpty());

    // Stop and call: the list of running actions.
    TBrnObjRef called = NewAction("Called");
    Part(called, 30);
    TBrnObjRef c = NewAction("C");
    // Both parts run in the same Execute. Because called actions are not started at once here, the
    // first part only puts the action on the list and the second stops it before it has run.
    Part(c, 148, 0).SetLink(TTActionPart::ActionPartLink, called, false);
    Part(c, 148, 1).SetLink(TTActionPart::ActionPartLink, called, false);
    TGAction::AddRunningAction(c)->Execute(0, false, nullptr);
    // A stopped action can still be found by its data object: it stays on the list, marked as
    // finished, until finished actions are deleted or the list is cleared.
    TGAction* instance = TGAction::GetRunningAction(called);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->m_finished);
    EXPECT_EQ(instance->GetResumeIndex(), -1);  // added, stopped before its first run
}

// Waiting parts in a skip run never wait; out of one they wait until the
// awaited thing is over, then clear their started flag.
TEST_F(Flow, WaitsOverFramesAndInSkipRuns) {
    struct Row {
        const char* what;
        int command, i;
        // Called with true before the action starts, which also creates whatever the part links
        // to, and with false once the wait should end. It therefore has to work when called
        // repeatedly on the same part.
        std::function<void(Flow&, TBrnObjRef&, bool)> state;  // (test, part, awaited thing goes on)
    };
    const Row rows[] = {
        {"sound", 125, 0,
         [](Flow& t, TBrnObjRef& p, bool on) {
             p.SetValue(TTActionPart::ActionPartPath, wxFileName(L"a.ogg"), eSendNever);
             t.sound.playing.clear();
             if (on)
                 t.sound.playing.push_back("a.ogg");
         }},
        {"speech", 157, 0, [](Flow& t, TBrnObjRef&, bool on) { t.flow.talking = on; }},
        {"narration", 173, 0, [](Flow& t, TBrnObjRef&, bool on) { t.flow.narration = on; }},
        {"value change", 164, 0,
         [](Flow& t, TBrnObjRef& p, bool on) {
             // The value is created once and reused. The wait compares the linked object with the
             // number met on arrival, so the change has to happen to that same object.
             TBrnObjRef v = p.GetLink(TTActionPart::ActionPartLink);
             if (v.IsEmpty()) {
                 v = t.Value(1);
                 p.SetLink(TTActionPart::ActionPartLink, v, false);
             }
             // On arrival the number is 1. Writing 1 again is no change and the wait goes on;
             // writing 2 differs from the arrival number and ends it.
             v.SetValue(TTValue::ValueInt, on ? 1 : 2, eSendNever);
         }},
        {"condition change", 165, 0,
         [](Flow& t, TBrnObjRef& p, bool on) {
             TBrnObjRef c = p.GetLink(TTActionPart::ActionPartLink);
             if (c.IsEmpty()) {
                 c = t.Condition(true);
                 p.SetLink(TTActionPart::ActionPartLink, c, false);
             }
             // The condition is true on arrival, so true keeps the part waiting and false is the
             // change it waits for.
             c.SetValue(TTCondition::ConditionValue, on, eSendNever);
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        for (bool skipping : {false, true}) {
            TGAction::ClearActions();
            g_notes.clear();
            TBrnObjRef a = NewAction("A");
            TBrnObjRef p = Part(a, r.command, r.i);
            Part(a, kNote, 2);
            // Must come before the first Execute: the change waits remember what they meet on
            // arrival, and the sound, speech and narration waits need something that is still
            // going on.
            r.state(*this, p, true);
            TGAction* running = TGAction::AddRunningAction(a);
            running->Execute(20, skipping, nullptr);
            // A skip run gets past the part in its very first Execute although the awaited thing
            // goes on, so there are no frames to follow.
            if (skipping) {
                EXPECT_EQ(notes(), "2");
                EXPECT_FALSE(running->GetBool(TSAction::ActionActionPartStarted));
                continue;
            }
            // The Execute above was the first frame. Each pass checks that the action still stands
            // at part 0 with nothing noted and then runs one more frame, so the wait lasts through
            // four runs in all.
            for (int frame = 0; frame < 3; ++frame) {
                EXPECT_EQ(notes(), "");
                EXPECT_EQ(running->GetResumeIndex(), 0);
                running->Execute(20, false, nullptr);
            }
            r.state(*this, p, false);
            running->Execute(20, false, nullptr);
            EXPECT_EQ(notes(), "2");
            EXPECT_FALSE(running->GetBool(TSAction::ActionActionPartStarted));
        }
    }
}

// Checks the comparisons of the value wait, with the compared number given directly and through a
// link, and then the condition wait. Each case is a single run that either gets to note 2 or stays
// at the first part.
TEST_F(Flow, ValueAndConditionTests) {
    struct Row {
        // The test number goes into ActionPartInt, n is the linked value and c the number it is
        // compared with. In the rows below, 1 to 6 behave as equal, not equal, at most, less, at
        // least and greater. Numbers without a comparison, such as 7 and -1, let the action go on.
        int test, n, c;
        bool continues;
    };
    // n against c by test; 0 compares with the number met on arrival.
    const Row values[] = {{1, 3, 3, true},  {1, 3, 4, false}, {2, 3, 4, true},  {2, 3, 3, false}, {3, 3, 3, true},
                          {3, 4, 3, false}, {4, 2, 3, true},  {4, 3, 3, false}, {5, 3, 3, true},  {5, 2, 3, false},
                          {6, 4, 3, true},  {6, 3, 3, false}, {7, 0, 9, true},  {-1, 0, 9, true}, {0, 5, 0, false}};
    for (const Row& r : values)
        for (bool linked : {false, true}) {
            SCOPED_TRACE(std::to_string(r.test) + " " + std::to_string(r.n) + " " + std::to_string(r.c) +
                         (linked ? " linked" : ""));
            TGAction::ClearActions();
            g_notes.clear();
            TBrnObjRef a = NewAction("A");
            // With a linked number the part's own field holds a decoy. If the command read 12345
            // instead of the link, the row 1, 3, 3 would compare 3 with 12345 and wait.
            TBrnObjRef p = Part(a, 164, r.test, linked ? 12345 : r.c);
            p.SetLink(TTActionPart::ActionPartLink, Value(r.n), false);
            if (linked)
                p.SetLink(TTActionPart::ActionPartAltLink, Value(r.c), false);
            EXPECT_EQ(RunOnce(a, false), r.continues ? "continues" : "waits");
        }
    struct CRow {
        // Test 1 goes on when the condition is true and test 2 when it is false. Test 0 waits for
        // a change, which cannot happen within a single run. Test 3, outside these, goes on.
        int test;
        bool t;
        bool continues;
    };
    const CRow conditions[] = {{1, true, true},  {1, false, false}, {2, false, true},
                               {2, true, false}, {3, false, true},  {0, true, false}};
    for (const CRow& r : conditions) {
        SCOPED_TRACE("condition " + std::to_string(r.test));
        TGAction::ClearActions();
        g_notes.clear();
        TBrnObjRef a = NewAction("A");
        Part(a, 165, r.test).SetLink(TTActionPart::ActionPartLink, Condition(r.t), false);
        EXPECT_EQ(RunOnce(a, false), r.continues ? "continues" : "waits");
    }
}

// A change wait saved while it waits resumes after loading and continues
// only when the number differs from the one it met on arrival.
TEST_F(Flow, ChangeWaitSurvivesASavegame) {
    brntest::TempDir dir{"brn_flow_save"};
    TBrnObjRef value = Value(4);
    value.SetName(TCharHolder(wxString("Counter")));
    TBrnObjRef a = NewAction("A");
    Part(a, 164, 0).SetLink(TTActionPart::ActionPartLink, value, false);
    Part(a, kNote, 2);
    TGAction* running = TGAction::AddRunningAction(a);
    // The first run starts the wait and stores the number it met; the second finds the part
    // already started and the number unchanged, so it stays where it is.
    running->Execute(0, false, nullptr);
    running->Execute(0, false, nullptr);
    ASSERT_EQ(running->GetResumeIndex(), 0);
    // The arrival number is kept in a field of the action object, not just in memory of the
    // running part, and so can travel with the savegame.
    EXPECT_EQ(running->GetInt(TSAction::ActionSavedValue), 4);
    // Has to come before the state file is written, so that the file contains the running action
    // with its resume index and started flag.
    TGAction::SaveActions();
    ASSERT_TRUE(brnSaveProject(db, wxFileName(wxString(dir / "game.xml")), nullptr));
    ASSERT_TRUE(brntest::writeSaveState(db, dir / "state.dat"));
    // Empties the list, so that the single running action found after loading can only have come
    // from the file.
    TGAction::ClearActions();

    TBrennacGame loaded;
    ASSERT_TRUE(brntest::loadWithSaveState(loaded, dir / "game.xml", dir / "state.dat"));
    // The host must point at the loaded game before LoadActions, which rebuilds the running
    // actions from the objects of that game.
    flow.db = &loaded;
    TGAction::LoadActions();
    ASSERT_EQ(TGAction::GetRunningActions().size(), 1u);
    TGAction* back = TGAction::GetRunningActions()[0];
    // If this flag were lost, the part would start afresh and take the number present at that
    // moment as its arrival number, missing a change made in between.
    EXPECT_TRUE(back->GetBool(TSAction::ActionActionPartStarted));
    // The same number as on arrival: still waiting.
    TGAction::ContinueRunningActions(20, false);
    EXPECT_EQ(notes(), "");
    TBList values;
    loaded.GetList(eValues, values, true);
    ASSERT_EQ(values.size(), 1u);
    // The loaded game has its own copy of the value, so the change is made there and not on the
    // object from the first game. 5 differs from the saved 4 and ends the wait.
    TBrnObjRef(values[0]).SetValue(TTValue::ValueInt, 5, eSendNever);
    TGAction::ContinueRunningActions(20, false);
    EXPECT_EQ(notes(), "2");
    // The loaded game is a local that is destroyed when the test body ends, before TearDown.
    // Running actions must not outlive it, and the host goes back to the fixture's database.
    TGAction::ClearActions();
    flow.db = &db;
}

// Saving a bookmark or the selected slot: how the saving action itself is
// counted while the file is written, and whether it goes on afterwards.
TEST_F(Flow, SavePartsCountTheActionAsTheirFlagSays) {
    struct Row {
        const char* what;
        // The follow-up flag sits in different fields: command 145 uses altInt for the bookmark
        // number and altInt2 for the flag, while command 146 has the flag in altInt.
        int command, i, altInt, altInt2;
        bool last;               // no part after the save part
        const char* duringSave;  // finished flag and resume index while saving
        bool endedAfter;
    };
    // Without the flag the action counts as finished at index 0 during the save; with it, as
    // running at index 1, just past the save part. If the save part is the last one, index 1 is
    // the end of the list and it counts as finished. After the save, only the slot variant without
    // the flag leaves the action marked as finished.
    const Row rows[] = {
        {"bookmark without follow-up", 145, 1, 3, 0, false, "finished 0", false},
        {"bookmark with follow-up", 145, 1, 3, 1, false, "running 1", false},
        {"bookmark with follow-up, last part", 145, 1, 3, 1, true, "finished 1", true},
        {"slot without follow-up", 146, 1, 0, 0, false, "finished 0", true},
        {"slot with follow-up", 146, 1, 1, 0, false, "running 1", false},
    };
    // Makes the trailing wait part hold. The action then does not reach the end of its list, and a
    // finished flag seen afterwards comes from the save part.
    flow.talking = true;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        TGAction::ClearActions();
        g_notes.clear();
        TBrnObjRef a = NewAction("A");
        Part(a, r.command, r.i, r.altInt, r.altInt2);
        if (!r.last) {
            Part(a, kNote, 2);
            Part(a, 157);  // waits while the hero speaks
        }
        TGAction* running = TGAction::AddRunningAction(a);
        std::string seen;
        // Takes its snapshot from inside the host's SaveGame. It captures running and seen by
        // reference, both local to this pass, so the next pass replaces it and it is dropped after
        // the loop.
        flow.onSave = [&](int) {
            seen =
                std::string(running->m_finished ? "finished " : "running ") + std::to_string(running->GetResumeIndex());
        };
        running->Execute(0, false, nullptr);
        EXPECT_EQ(seen, r.duringSave);
        EXPECT_EQ(running->m_finished, r.endedAfter);
        if (!r.last) {
            // The parts after the save part ran in this run either way.
            EXPECT_EQ(notes(), "2");
            // Index 2 is the speech wait. Even the slot row that leaves the action marked as
            // finished carries on to this point in the same run.
            EXPECT_EQ(running->GetResumeIndex(), 2);
        }
    }
    flow.onSave = nullptr;
}

// The saved state: a bookmark written by a part without the follow-up flag
// holds no running action; with it, the loaded action resumes after the part.
TEST_F(Flow, ABookmarkSavedWithTheFollowUpFlagResumesAfterThePart) {
    brntest::TempDir dir{"brn_flow_bookmark"};
    // The number serves twice: as the part's follow-up flag and as the count of running actions
    // expected after loading.
    for (int followUp : {0, 1}) {
        SCOPED_TRACE(followUp);
        TGAction::ClearActions();
        g_notes.clear();
        // Each pass builds its own game, so the project and state files hold nothing from the
        // other pass. The host has to follow it.
        TBrennacGame game;
        flow.db = &game;
        TBrnObjRef a = game.CreateObject(eActions, TBrnObjRef(), -1, true);
        a.SetName(TCharHolder(wxString("Saver")));
        // Builds parts inside this pass's game; the fixture's own helpers are not used here.
        auto part = [&](int command, int i, int altInt, int altInt2) {
            TBrnObjRef p = game.CreateObject(eActionParts, a, TTAction::ActionActionParts, true);
            p.SetValue(TTActionPart::ActionPartCommand, command, eSendNever);
            p.SetValue(TTActionPart::ActionPartInt, i, eSendNever);
            p.SetValue(TTActionPart::ActionPartAltInt, altInt, eSendNever);
            p.SetValue(TTActionPart::ActionPartAltInt2, altInt2, eSendNever);
        };
        part(145, 1, 1, followUp);
        part(kNote, 2, 0, 0);
        const std::string project = dir / ("game" + std::to_string(followUp) + ".xml");
        const std::string state = dir / ("state" + std::to_string(followUp) + ".dat");
        // The project file is written before the action runs and supplies the action with its
        // parts; the state file written during the save adds what is running.
        ASSERT_TRUE(brnSaveProject(game, wxFileName(wxString(project)), nullptr));
        // Does what a real save would do at this point, in the same order as above: collect the
        // running actions, then write the state. The ASSERT only leaves this callback, not the
        // test.
        flow.onSave = [&](int) {
            TGAction::SaveActions();
            ASSERT_TRUE(brntest::writeSaveState(game, state));
        };
        TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
        flow.onSave = nullptr;
        // The action that saved goes on in the same run with either flag; the flag only decides
        // what the saved state contains.
        EXPECT_EQ(notes(), "2");
        TGAction::ClearActions();

        g_notes.clear();
        TBrennacGame loaded;
        ASSERT_TRUE(brntest::loadWithSaveState(loaded, project, state));
        flow.db = &loaded;
        TGAction::LoadActions();
        ASSERT_EQ(TGAction::GetRunningActions().size(), static_cast<size_t>(followUp));
        // With the flag the loaded action resumes at index 1 and notes 2 without passing through
        // the save part again. Without it there is nothing to continue and the notes stay empty.
        TGAction::ContinueRunningActions(0, false);
        EXPECT_EQ(notes(), followUp ? "2" : "");
        TGAction::ClearActions();
    }
    // The last pass's games are already destroyed here, so the host must not keep pointing at one
    // of them.
    flow.db = &db;
}

// The parts are begin, note 1, end, note 2 and a plug-in part, at indexes 0 to 4. The skip run
// carries out the end at index 2 and returns with index 3 as the place to resume, so note 2 comes
// only with the next ordinary run.
TEST_F(Flow, CutsceneEndInASkipRunStopsThereAndTheNextRunGoesOn) {
    TBrnObjRef a = NewAction("A");
    Part(a, 144, 0);
    Part(a, kNote, 1);
    Part(a, 144, 1);
    Part(a, kNote, 2);
    Part(a, 30);  // a plug-in part: continues
    TGAction* running = TGAction::AddRunningAction(a);
    t_SkipCutsceneInfo info;
    running->Execute(0, true, &info);
    EXPECT_EQ(notes(), "1");
    EXPECT_EQ(running->GetResumeIndex(), 3);
    EXPECT_FALSE(running->m_finished);
    // The end part did its work before the run stopped: the cutscene is closed although the action
    // itself is unfinished.
    EXPECT_TRUE(GameObject().GetLink(TTGame::GameCutsceneAction).IsEmpty());
    running->Execute(0, false, nullptr);
    EXPECT_EQ(notes(), "1 2");
    EXPECT_TRUE(running->m_finished);

    // Nothing after the end: the skip run goes on to the end of the list.
    g_notes.clear();
    TBrnObjRef b = NewAction("B");
    Part(b, 144, 0);
    Part(b, 144, 1);
    TGAction* last = TGAction::AddRunningAction(b);
    last->Execute(0, true, &info);
    EXPECT_TRUE(last->m_finished);
}

// Parts whose links are empty act on nothing and go on.
TEST_F(Flow, EmptyLinksActOnNothing) {
    struct Row {
        int command, i, altInt, altInt2;
        const char* outcome;
    } rows[] = {
        {148, 0, 0, 1, "continues"},                                // call and wait for no action
        {148, 0, 0, 0, "continues"}, {148, 1, 0, 0, "continues"},   // stop no action
        {137, 0, 0, 0, "continues"}, {164, 1, -1, 0, "continues"},  // an empty value reads -1
        {164, 0, 0, 0, "waits"},     {165, 1, 0, 0, "continues"},   // an empty condition is true
        {171, 0, 0, 0, "true"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.command);
        TGAction::ClearActions();
        g_notes.clear();
        TBrnObjRef a = NewAction("A");
        Part(a, r.command, r.i, r.altInt, r.altInt2);
        EXPECT_EQ(RunOnce(a, r.command == 171), r.outcome);
        // Only the tested action is on the list, so a call with an empty link has not added
        // anything to it.
        EXPECT_EQ(TGAction::GetRunningActions().size(), 1u);
    }
}

// ---- called actions

class Called : public Flow {
protected:
    // Note 1 stands before the call and note 2 after it, so the place of the called action's note
    // tells when it ran: "1 9 2" means before the caller went on, "1 2 9" after. A wait of 1 makes
    // the caller stay at the call until the called action has ended.
    TBrnObjRef Caller(const TBrnObjRef& called, int wait) {
        TBrnObjRef a = NewAction("Caller");
        Part(a, kNote, 1);
        Part(a, 148, 0, 0, wait).SetLink(TTActionPart::ActionPartLink, called, false);
        Part(a, kNote, 2);
        return a;
    }
    // A called action that notes one number and then ends, so it is finished after a single run.
    TBrnObjRef Callee(const char* name, int note) {
        TBrnObjRef a = NewAction(name);
        Part(a, kNote, note);
        return a;
    }
};

TEST_F(Called, WithoutWaitingTheCalledActionRunsInTheLoopOrAtOnce) {
    // Added only: its first part runs in the loop, after the caller went on.
    TBrnObjRef callee = Callee("Callee", 9);
    TGAction::AddRunningAction(Caller(callee, 0));
    // One pass is enough for both: the loop also reaches the action that was added while it was
    // running the caller.
    TGAction::ContinueRunningActions(20, false);
    EXPECT_EQ(notes(), "1 2 9");

    // With the game setting it runs inside the calling part.
    TGAction::DeleteFinishedActions();
    g_notes.clear();
    GameObject().SetValue(TTGame::GameExecuteCalledActionImmediately, true, eSendNever);
    TGAction::AddRunningAction(Caller(Callee("Second", 8), 0));
    TGAction::ContinueRunningActions(20, false);
    EXPECT_EQ(notes(), "1 8 2");
}

TEST_F(Called, WaitingForTheCalledAction) {
    TBrnObjRef callee = NewAction("Callee");
    Part(callee, kNote, 9);
    TBrnObjRef hold = Part(callee, 157);  // waits while the hero speaks
    flow.talking = true;
    TGAction* caller = TGAction::AddRunningAction(Caller(callee, 1));
    // In this pass the caller notes 1 and starts waiting at the call; then the loop runs the
    // callee, which notes 9 and is held by its speech part.
    TGAction::ContinueRunningActions(20, false);
    EXPECT_EQ(notes(), "1 9");
    EXPECT_TRUE(caller->GetBool(TSAction::ActionActionPartStarted));
    TGAction::ContinueRunningActions(20, false);
    EXPECT_EQ(notes(), "1 9");
    flow.talking = false;
    // The callee ends in this frame's loop after the caller was asked: the
    // caller sees it ended in the next frame.
    TGAction::ContinueRunningActions(20, false);
    TGAction::ContinueRunningActions(20, false);
    EXPECT_EQ(notes(), "1 9 2");
    EXPECT_FALSE(caller->GetBool(TSAction::ActionActionPartStarted));

    // Run at once and ended there: the caller goes on in the same run.
    TGAction::DeleteFinishedActions();
    g_notes.clear();
    GameObject().SetValue(TTGame::GameExecuteCalledActionImmediately, true, eSendNever);
    // Uses Execute directly and not the loop, so the called action can only have run inside the
    // calling part. It has ended by the time the part checks, and no extra frame is needed.
    TGAction::AddRunningAction(Caller(Callee("Quick", 7), 1))->Execute(20, false, nullptr);
    EXPECT_EQ(notes(), "1 7 2");
}

// Immediate calls nest runs: a long chain stops nesting at the interpreter's
// depth with a warning and the rest run from the running-action loop; two
// actions calling each other do not recurse.
TEST_F(Called, ImmediateCallsCountAgainstTheNestingDepth) {
    GameObject().SetValue(TTGame::GameExecuteCalledActionImmediately, true, eSendNever);
    // Longer than the allowed nesting, so the limit is certain to be reached and some links are
    // left for the loop.
    constexpr int kChain = TGAction::kMaxRunDepth + 20;
    std::vector<TBrnObjRef> chain;
    for (int i = 0; i < kChain; ++i)
        chain.push_back(NewAction("Link" + std::to_string(i)));
    // A second loop because each link refers to the next action, which has to exist first. The
    // last one calls nothing. The note stands after the call, so nested runs note their numbers
    // from the inside out.
    for (int i = 0; i < kChain; ++i) {
        if (i + 1 < kChain)
            Part(chain[i], 148).SetLink(TTActionPart::ActionPartLink, chain[i + 1], false);
        Part(chain[i], kNote, i);
    }
    CapturedLog log;
    TGAction::AddRunningAction(chain[0]);
    TGAction::ContinueRunningActions(20, false);
    EXPECT_TRUE(log.Contains("nested action runs")) << log.Text();
    // Each action in the chain was added once and noted once, whether it ran nested or from the
    // loop. The order of the notes is left open, since it depends on where nesting stopped.
    EXPECT_EQ(TGAction::GetRunningActions().size(), static_cast<size_t>(kChain));
    EXPECT_EQ(g_notes.size(), static_cast<size_t>(kChain));
    for (TGAction* a : TGAction::GetRunningActions())
        EXPECT_TRUE(a->m_finished) << nameOf(a->GetDataObject());

    TGAction::ClearActions();
    g_notes.clear();
    TBrnObjRef ping = NewAction("Ping"), pong = NewAction("Pong");
    Part(ping, 148).SetLink(TTActionPart::ActionPartLink, pong, false);
    Part(ping, kNote, 1);
    Part(pong, 148).SetLink(TTActionPart::ActionPartLink, ping, false);
    Part(pong, kNote, 2);
    TGAction::AddRunningAction(ping);
    TGAction::ContinueRunningActions(20, false);
    // Ping calls Pong at once, and Pong's call back finds Ping already running and does not start
    // it again. Pong notes 2 and returns, then Ping notes 1. Two entries on the list confirm that
    // neither was added twice.
    EXPECT_EQ(notes(), "2 1");
    EXPECT_EQ(TGAction::GetRunningActions().size(), 2u);
}

// ---- Lua parts

class LuaParts : public Flow {
protected:
    // The script commands need the database from the base SetUp, so they are initialised after it.
    // They get a temporary directory for each of their paths.
    void SetUp() override {
        Flow::SetUp();
        const std::string dir = scratch.path();
        InitCommands(&db, wxString(dir), wxString(dir), wxString(dir));
        InitPlayerCommands();
    }
    void TearDown() override {
        // The commands were given the fixture's database, so they are closed before the base class
        // takes its state down.
        CloseCommands();
        Flow::TearDown();
    }
    // Reads a Lua global as text; one that was never set gives "nil". luaL_tolstring pushes its
    // result on top of the value, so two entries are popped, and only after the text has been
    // copied.
    static std::string Global(const char* name) {
        lua_getglobal(L, name);
        const std::string out = luaL_tolstring(L, -1, nullptr);
        lua_pop(L, 2);
        return out;
    }
    brntest::TempDir scratch{"brn_flow_lua"};
};

// The parts stand at indexes 0 to 4: note, script object, inline Lua, failing Lua, note. The two
// working chunks store the index they see, so "1" and "2" show that currentAction is the running
// action at its present part.
TEST_F(LuaParts, ScriptsSeeTheirActionAsCurrentAction) {
    TBrnObjRef script = db.CreateObject(eScripts, TBrnObjRef(), -1, true);
    // The stored text separates its two statements with a markup line break. It has to become a
    // real one before Lua reads the text, or the chunk would not compile.
    script.SetValue(TTScript::ScriptScript,
                    wxString(L"fromScript = currentAction.ActionActionPartIndex<br/>"
                             L"scriptName = currentAction:getName()"),
                    eSendNever);
    TBrnObjRef a = NewAction("Talker");
    Part(a, kNote, 1);
    Part(a, 137).SetLink(TTActionPart::ActionPartLink, script, false);
    TBrnObjRef text = Part(a, 138);
    text.SetValue(TTActionPart::ActionPartString, wxString(L"fromString = currentAction.ActionActionPartIndex"),
                  eSendNever);
    TBrnObjRef broken = Part(a, 138);
    broken.SetValue(TTActionPart::ActionPartString, wxString(L"error('broken part')"), eSendNever);
    Part(a, kNote, 2);
    CapturedLog log;
    TGAction::AddRunningAction(a)->Execute(0, false, nullptr);
    EXPECT_EQ(Global("fromScript"), "1");
    EXPECT_EQ(Global("scriptName"), "Talker");
    EXPECT_EQ(Global("fromString"), "2");
    // A failed chunk is logged under the part's id and the action goes on.
    EXPECT_TRUE(log.Contains("broken part")) << log.Text();
    EXPECT_EQ(notes(), "1 2");
    // The last script part that ran was the failing one, so this also shows that currentAction is
    // put back to emptyObject after an error.
    ASSERT_TRUE(LuaDoString("after = currentAction == emptyObject", "test"));
    EXPECT_EQ(Global("after"), "true");
    // Neither the successful chunks nor the failed one may leave values or error messages on the
    // shared Lua stack.
    EXPECT_EQ(lua_gettop(L), 0);
}

// A boolean returned by the chunk decides the IF. With another value, with none, or with an error
// in running or compiling, the IF counts as true and the log says that a boolean is needed.
TEST_F(LuaParts, IfLuaTakesOnlyABooleanTheChunkLeft) {
    struct Row {
        const char* chunk;
        const char* outcome;
        bool error;
    } rows[] = {
        {"return currentAction:getName() == 'A'", "true", false},
        {"return false", "false", false},
        {"return 5", "true", true},
        {"local x = 1", "true", true},
        {"error('no')", "true", true},
        {"return (", "true", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.chunk);
        TGAction::ClearActions();
        g_notes.clear();
        // A stale boolean below the chunk must not decide.
        lua_pushboolean(L, 0);
        // Taken with the stale false already on the stack. A command that just read the top after
        // "local x = 1" would find that false and skip the block; the expected outcome is "true".
        // The height afterwards shows that the entry was not consumed either.
        const int height = lua_gettop(L);
        TBrnObjRef a = NewAction("A");
        Part(a, 163).SetValue(TTActionPart::ActionPartString, wxString(r.chunk), eSendNever);
        CapturedLog log;
        EXPECT_EQ(RunOnce(a, true), r.outcome);
        EXPECT_EQ(log.Contains("must return a boolean"), r.error) << log.Text();
        EXPECT_EQ(lua_gettop(L), height);
        // Drops the stale entry, so that the next row starts from an empty stack.
        lua_settop(L, 0);
    }
}

// ---- typed-script parts

// A native coroutine: Resume answers true until it has run `frames` times;
// with `fail` it raises a script error instead.
struct FakeCoroutine {
    // Stands in for the function table of a script class. The header points at the second entry,
    // so index 0 lies just before the first function and function n is at 1 + n.
    void* table[8];
    Struct header;
    int resumed = 0;
    // With 3, Resume answers true for its first two calls and false for the third.
    int frames = 3;
    bool fail = false;
};
// The native functions below take no arguments from the test, so they reach the fixture's
// coroutine through this pointer. SetUp sets it and TearDown clears it.
FakeCoroutine* g_coroutine = nullptr;
// Counts calls of the parts' native functions, not steps of the coroutine, so a test can tell
// whether a part was called again while it waits.
int g_partCalls = 0;
bool resumeCoroutine(void* self) {
    // The runtime passes the address of the header, which is not the start of the struct.
    // Subtracting the member's offset leads back to the counters.
    auto* co = reinterpret_cast<FakeCoroutine*>(static_cast<char*>(self) - offsetof(FakeCoroutine, header));
    if (co->fail)
        jit_fail("coroutine failed");
    // Counts first and compares afterwards: with frames at 3 the results are 1 < 3 true, 2 < 3
    // true and 3 < 3 false.
    return ++co->resumed < co->frames;
}
// Fills the table entries other than Resume. Calling one does nothing, so the runtime cannot free
// the coroutine, which is a member of the fixture.
void keepObject(void*) {}
int32_t partTrue() {
    ++g_partCalls;
    return 1;
}
int32_t partFalse() {
    ++g_partCalls;
    return 0;
}
int32_t partRaises() {
    ++g_partCalls;
    jit_fail("part failed");
}
// Hands the coroutine over with a reference of its own. The count rises from 1 to 2, and the
// receiver has to release that share when it is done.
void* partCoroutine() {
    ++g_partCalls;
    StructRef(&g_coroutine->header);
    return &g_coroutine->header;
}

class TypedParts : public Flow {
protected:
    void SetUp() override {
        Flow::SetUp();
        ZbRegisterStandInRuntime();
        ClassDef* parts = nullptr;
        // The class table is shared by the whole process. The class is created only if it is not
        // there, and TearDown leaves it in place, so later tests find it and add their functions
        // to it.
        if (!bpInternalClasses().get(pnActionParts, &parts) || !parts) {
            parts = new ClassDef();
            parts->name = pnActionParts;
            bpInternalClasses().put(pnActionParts, parts);
        }
        ClassDef* co = nullptr;
        ASSERT_TRUE(bpInternalClasses().get(pnCoroutineVoid, &co) && co);
        INode* resume = co->FindMember(pnResume);
        ASSERT_TRUE(resume && resume->kind == nkFunctionDef);
        // The position of Resume is looked up and not assumed, because the fake table must have
        // its function exactly where the runtime will call it.
        slot = static_cast<FunctionDef*>(resume)->slot;
        ASSERT_GE(slot, 0);
        // Keeps 1 + slot inside the eight entries of the table; the highest slot allowed, 5, lands
        // at index 6.
        ASSERT_LT(slot, 6);
        coroutine.table[0] = nullptr;
        for (int i = 1; i < 8; ++i)
            coroutine.table[i] = reinterpret_cast<void*>(&keepObject);
        // Has to follow the loop, which would otherwise overwrite it with the empty function.
        coroutine.table[1 + slot] = reinterpret_cast<void*>(&resumeCoroutine);
        // The count of 1 is the fixture's own share. Balanced releases by the runtime bring it
        // back to 1 and never to 0, which lets the tests read the count after the action has let
        // go.
        coroutine.header = Struct{coroutine.table + 1, 1};
        g_coroutine = &coroutine;
        g_partCalls = 0;
    }
    void TearDown() override {
        ClassDef* parts = nullptr;
        if (bpInternalClasses().get(pnActionParts, &parts) && parts)
            for (FunctionDef* f : added) {
                // The entry is replaced with null before the function is deleted, so the shared
                // class keeps no pointer to freed memory. The name is read from the function
                // itself, so the order matters.
                parts->members.put(f->name, nullptr);
                delete f;
            }
        g_coroutine = nullptr;
        Flow::TearDown();
    }
    // Gives the part a compiled function of that return type.
    void Compile(const TBrnObjRef& part, void* native, const bpType& returns) {
        ClassDef* parts = nullptr;
        bpInternalClasses().get(pnActionParts, &parts);
        // The part finds its function by this name: a fixed prefix followed by the number of the
        // part's id. The declared return type tells the command whether to expect a plain result
        // or a coroutine.
        const std::string name = "__ap" + std::to_string(part.GetId().nr);
        auto* f = new FunctionDef(TypeLookup(name), native, returns);
        parts->members.put(f->name, f);
        // Remembered because the class table does not clean these up here; TearDown removes and
        // deletes them.
        added.push_back(f);
    }

    FakeCoroutine coroutine;
    int slot = -1;
    std::vector<FunctionDef*> added;
};

// The function's integer result decides the IF: 1 is true and 0 is false. A function that raises
// counts as false, unlike a part with no function at all, which the command table expects to be
// true.
TEST_F(TypedParts, IfZorbelCallsThePartsFunction) {
    struct Row {
        void* native;
        const char* outcome;
    } rows[] = {{reinterpret_cast<void*>(&partTrue), "true"},
                {reinterpret_cast<void*>(&partFalse), "false"},
                {reinterpret_cast<void*>(&partRaises), "false"}};
    for (const Row& r : rows) {
        TGAction::ClearActions();
        g_notes.clear();
        TBrnObjRef a = NewAction("A");
        Compile(Part(a, 171), r.native, type_int);
        CapturedLog log;
        EXPECT_EQ(RunOnce(a, true), r.outcome);
    }
    // One call for each row, so the function is evaluated once per IF, also when it raises.
    EXPECT_EQ(g_partCalls, 3);
}

// The parts are a plain function, note 1, a coroutine and note 2. The plain function returns 0,
// which does not hold the action up. The coroutine then takes one step in each run, starting with
// the run that created it.
TEST_F(TypedParts, ExecZorbelRunsAPlainFunctionOnceAndACoroutineOverFrames) {
    TBrnObjRef a = NewAction("A");
    Compile(Part(a, 172), reinterpret_cast<void*>(&partFalse), type_int);
    Part(a, kNote, 1);
    TBrnObjRef b = Part(a, 172);
    Compile(b, reinterpret_cast<void*>(&partCoroutine), bpType(pnCoroutineVoid, false));
    Part(a, kNote, 2);
    TGAction* running = TGAction::AddRunningAction(a);
    running->Execute(20, false, nullptr);
    EXPECT_EQ(notes(), "1");
    EXPECT_EQ(coroutine.resumed, 1);
    EXPECT_EQ(running->m_scriptCoroutine, &coroutine.header);
    // One share belongs to the fixture and one to the action that is waiting. The mask picks the
    // strong references out of the count field.
    EXPECT_EQ(coroutine.header.count & kStrongMask, 2u);
    running->Execute(20, false, nullptr);
    EXPECT_EQ(notes(), "1");
    running->Execute(20, false, nullptr);
    // Finished on its third step: released, and the action goes on.
    EXPECT_EQ(coroutine.resumed, 3);
    EXPECT_EQ(notes(), "1 2");
    EXPECT_EQ(running->m_scriptCoroutine, nullptr);
    EXPECT_EQ(coroutine.header.count & kStrongMask, 1u);
    // One call of the plain function and one of the function that made the coroutine: later runs
    // resume the coroutine they hold and do not ask for a new one.
    EXPECT_EQ(g_partCalls, 2);
}

TEST_F(TypedParts, ACoroutineThatFailsIsReleasedAndThePartGoesOn) {
    TBrnObjRef a = NewAction("A");
    Compile(Part(a, 172), reinterpret_cast<void*>(&partCoroutine), bpType(pnCoroutineVoid, false));
    Part(a, kNote, 2);
    TGAction* running = TGAction::AddRunningAction(a);
    running->Execute(20, false, nullptr);
    ASSERT_EQ(running->m_scriptCoroutine, &coroutine.header);
    // Set only after a first successful step, so the error arises while the action already holds
    // the coroutine and has a reference to give back.
    coroutine.fail = true;
    CapturedLog log;
    running->Execute(20, false, nullptr);
    EXPECT_TRUE(log.Contains("coroutine failed")) << log.Text();
    EXPECT_EQ(running->m_scriptCoroutine, nullptr);
    EXPECT_EQ(coroutine.header.count & kStrongMask, 1u);
    EXPECT_EQ(notes(), "2");

    // A part function that raises before handing a coroutine over: nothing held.
    TGAction::ClearActions();
    g_notes.clear();
    TBrnObjRef b = NewAction("B");
    // Declared as returning a coroutine but raises before it returns one. The action must hold
    // nothing and go on to its next note.
    Compile(Part(b, 172), reinterpret_cast<void*>(&partRaises), bpType(pnCoroutineVoid, false));
    Part(b, kNote, 3);
    TGAction* second = TGAction::AddRunningAction(b);
    second->Execute(20, false, nullptr);
    EXPECT_EQ(second->m_scriptCoroutine, nullptr);
    EXPECT_EQ(notes(), "3");
}

// An action deleted while its coroutine waits lets go of it.
TEST_F(TypedParts, DeletingAWaitingActionReleasesItsCoroutine) {
    TBrnObjRef a = NewAction("A");
    Compile(Part(a, 172), reinterpret_cast<void*>(&partCoroutine), bpType(pnCoroutineVoid, false));
    // The first of three steps, so the coroutine is unfinished and the action still holds its
    // reference when the list is cleared.
    TGAction::AddRunningAction(a)->Execute(20, false, nullptr);
    EXPECT_EQ(coroutine.header.count & kStrongMask, 2u);
    TGAction::ClearActions();
    EXPECT_EQ(coroutine.header.count & kStrongMask, 1u);
}

}  // namespace
