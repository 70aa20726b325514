// The action-part commands that shape the flow of a running action: waiting
// for sounds, texts, values and conditions, Lua and typed-script parts,
// calling and stopping other actions, cutscenes, and savegames and
// bookmarks.
#include "player/action/actionCommandsFlow.h"

#include <lua.hpp>

#include <cstdio>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/action_part.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/objectpath.h"
#include "data/schema/script.h"
#include "player/action/actionGame.h"
#include "script/brnLua.h"
#include "script/luaconvert.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbDefs.h"
#include "zorbel/zbStruct.h"
#include "zorbel/zbTypes.h"

namespace {

using FlowPart = TTActionPart;
using FlowOutcome = eActionOutcome;

// Bookmarks a part may load or save.
constexpr int kFlowBookmarkCount = 100;

// Gives an empty reference when no game object is held, so the helpers below never follow a null
// pointer.
TBrnObjRef flowGameObject() {
    TBrennac* game = ActionHost().Game();
    return game ? game->GetGame() : TBrnObjRef();
}

// The started flag lives on the action object, not in the run, so it outlasts a single pass. A
// waiting part is entered again on later passes and tells its first arrival from those by this
// flag. A part that sets it has to clear it before letting the action go on, or the next part
// using the flag would take itself for already started.
bool partStarted(const TGAction& a) { return a.GetBool(TSAction::ActionActionPartStarted); }
void setPartStarted(TGAction& a, bool on) { a.SetValue(TSAction::ActionActionPartStarted, on, eSendChanged); }
void setResumeIndex(TGAction& a, int index) { a.SetValue(TSAction::ActionActionPartIndex, index, eSendChanged); }
int runPartCount(const TActionRun& run) { return static_cast<int>(run.parts.size()); }

// ---- savegames

FlowOutcome deleteSavegame(TGAction&, TActionRun&, const TBrnObjRef& part) {
    // The number -1 stands for the savegame selected on the menu scene, as it does in
    // loadSaveGame; a bookmark passes its own number.
    ActionHost().DeleteSavegame(part.GetInt(FlowPart::ActionPartInt) != 0 ? part.GetInt(FlowPart::ActionPartAltInt)
                                                                          : -1);
    return FlowOutcome::Continues;
}

// Turns the part's selector into the number SavegameExists expects: the negative numbers -1, -2
// and -3 name the special cases and cannot collide with bookmarks, which count from 0. For
// example, selector 1 asks for -2, while selector 3 with ActionPartAltInt 7 asks for 7.
FlowOutcome ifSavegameExists(TGAction&, TActionRun&, const TBrnObjRef& part) {
    int number;
    switch (part.GetInt(FlowPart::ActionPartInt)) {
    case 0: number = -1; break;
    case 1: number = -2; break;
    case 2: number = -3; break;
    case 3: number = part.GetInt(FlowPart::ActionPartAltInt); break;
    // An unknown selector counts as true, so the guarded parts run without any savegame being
    // looked up.
    default: return FlowOutcome::ConditionTrue;
    }
    return ActionHost().SavegameExists(number) ? FlowOutcome::ConditionTrue : FlowOutcome::ConditionFalse;
}

// Saves with the action counted as ended while the file is written, or, with
// `resume`, counted as resuming at the following part (ended when none
// follows).
void saveAround(TGAction& action, const TActionRun& run, int number, bool resume) {
    // The index must already point past this part while the file is written; otherwise the loaded
    // action would arrive at the save part again and save once more. With 5 parts and old = 2, the
    // file holds index 3. With old = 4 the next index is 5, nothing follows, and the action is
    // written as ended.
    if (resume) {
        const int old = action.GetResumeIndex();
        setResumeIndex(action, old + 1);
        if (old + 1 >= runPartCount(run))
            action.m_finished = true;
        ActionHost().SaveGame(number);
        // The live action gets its own index back, since only the saved copy should resume one
        // part later. The finished flag is left as it is; each caller decides whether it stays.
        setResumeIndex(action, old);
    } else {
        action.m_finished = true;
        ActionHost().SaveGame(number);
    }
}

FlowOutcome loadSaveBookmark(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    const int bookmark = part.GetInt(FlowPart::ActionPartAltInt);
    const bool inRange = bookmark >= 0 && bookmark < kFlowBookmarkCount;
    // The finished flag is set before the load, and a load ends the action even when the bookmark
    // number is out of range and nothing is loaded.
    if (part.GetInt(FlowPart::ActionPartInt) == 0) {
        action.m_finished = true;
        if (inRange)
            ActionHost().LoadGame(bookmark);
        return FlowOutcome::Ends;
    }
    // A save with a number outside 0 to 99 is skipped and the action goes on unchanged.
    if (!inRange)
        return FlowOutcome::Continues;
    saveAround(action, run, bookmark, part.GetInt(FlowPart::ActionPartAltInt2) != 0);
    // saveAround may have marked the action as ended for the sake of the file. The running action
    // still has parts to do, so the mark is taken back here.
    action.m_finished = false;
    return FlowOutcome::Continues;
}

FlowOutcome loadSaveGame(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    if (part.GetInt(FlowPart::ActionPartInt) == 0) {
        action.m_finished = true;
        ActionHost().LoadGame(-1);
        return FlowOutcome::Ends;
    }
    // Unlike a bookmark, the flag stays: the action ends after this run.
    saveAround(action, run, -1, part.GetInt(FlowPart::ActionPartAltInt) != 0);
    return FlowOutcome::Continues;
}

// ---- waiting

FlowOutcome waitOnSound(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    // The skip test comes first in the waiting parts, so that a skipped action is not held up by
    // something still playing or showing.
    if (run.skipping)
        return FlowOutcome::Continues;
    TSoundInterface* sound = ActionHost().Sound();
    // Without a sound interface nothing can be playing, so the part does not wait.
    return sound && sound->IsPlaying(part.GetPath(FlowPart::ActionPartPath)) ? FlowOutcome::Waits
                                                                             : FlowOutcome::Continues;
}

FlowOutcome waitOnCharacterText(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    if (run.skipping)
        return FlowOutcome::Continues;
    TBrnObjRef character = part.GetLink(FlowPart::ActionPartLink);
    // An empty link means the current character, looked up again on each pass; if that changes
    // while the part waits, the wait follows the new one.
    if (character.IsEmpty())
        character = ActionHost().CurrentCharacter();
    return ActionHost().IsTalking(character) ? FlowOutcome::Waits : FlowOutcome::Continues;
}

FlowOutcome waitOnNarrationText(TGAction&, TActionRun& run, const TBrnObjRef&) {
    if (run.skipping)
        return FlowOutcome::Continues;
    return ActionHost().IsBackgroundTextRunning() ? FlowOutcome::Waits : FlowOutcome::Continues;
}

// The shared tail of the two change waits: test 0 waits for a change of the
// number remembered on arrival; the others compare with `compare`.
FlowOutcome waitOnChange(TGAction& action, const TActionRun& run, int test, int now, int compare, int lastTest) {
    // Only the first arrival stores the number. Without the flag every pass would overwrite it
    // with the present number and a change could never be seen. On arrival with 5, the saved
    // number is 5 and the part waits; a later pass that reads 7 finds 7 != 5, clears the flag and
    // goes on.
    if (!partStarted(action) && test == 0) {
        action.SetValue(TSAction::ActionSavedValue, now, eSendChanged);
        setPartStarted(action, true);
    }
    // Skipping drops the memory as well, so a later wait of this action starts from a fresh
    // number.
    if (run.skipping) {
        setPartStarted(action, false);
        return FlowOutcome::Continues;
    }
    // A test outside the caller's range does not wait at all, rather than holding the action
    // forever.
    if (test < 0 || test > lastTest)
        return FlowOutcome::Continues;
    bool done = false;
    if (test == 0) {
        done = now != action.GetInt(TSAction::ActionSavedValue);
        if (done)
            setPartStarted(action, false);
    } else if (lastTest == 2) {
        done = test == 1 ? now != 0 : now == 0;
    } else {
        // These comparisons need no memory, so they can succeed on the very first pass. With test
        // 3 and compare 10, a value of 10 goes on at once and a value of 11 waits.
        switch (test) {
        case 1: done = now == compare; break;
        case 2: done = now != compare; break;
        case 3: done = now <= compare; break;
        case 4: done = now < compare; break;
        case 5: done = now >= compare; break;
        default: done = now > compare; break;
        }
    }
    return done ? FlowOutcome::Continues : FlowOutcome::Waits;
}

FlowOutcome waitOnValueChanged(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    const int now = part.GetLink(FlowPart::ActionPartLink).GetInt(TTValue::ValueInt);
    const TBrnObjRef other = part.GetLink(FlowPart::ActionPartAltLink);
    // A linked value is read anew on each pass, so the number compared with may move while the
    // part waits. Test 0 ignores it.
    const int compare = other.IsEmpty() ? part.GetInt(FlowPart::ActionPartAltInt) : other.GetInt(TTValue::ValueInt);
    return waitOnChange(action, run, part.GetInt(FlowPart::ActionPartInt), now, compare, 6);
}

FlowOutcome waitOnConditionChanged(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    // The condition is evaluated on each pass and mapped to 1 or 0, which lets it share the change
    // test with values.
    const bool now = TTCondition(part.GetLink(FlowPart::ActionPartLink)).IsTrue();
    return waitOnChange(action, run, part.GetInt(FlowPart::ActionPartInt), now ? 1 : 0, 0, 2);
}

// ---- called actions

bool executeCalledImmediately() { return flowGameObject().GetBool(TTGame::GameExecuteCalledActionImmediately); }

// Starts the action; true when a new running action was added (one already
// running is not started again). With `runNow` the new one runs at once in
// this run's frame: a run nested too deep refuses with a warning and leaves
// it to the running-action loop.
bool startCalled(const TBrnObjRef& action, const TActionRun& run, bool runNow) {
    // This has to be asked before AddRunningAction, because afterwards the action would be found
    // running in either case. The answer keeps an action that was already running from being
    // executed a second time within this frame.
    const bool wasRunning = TGAction::IsActionRunning(action);
    TGAction* called = TGAction::AddRunningAction(action);
    if (!called || wasRunning)
        return false;
    if (runNow)
        called->Execute(run.elapsedMs, run.skipping, run.info);
    return true;
}

// A running instance that has not ended (an ended one stays listed until
// the end of the frame's update).
bool calledStillRuns(const TBrnObjRef& action) {
    const TGAction* a = TGAction::GetRunningAction(action);
    return a && !a->m_finished;
}

FlowOutcome callExitAction(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    const TBrnObjRef called = part.GetLink(FlowPart::ActionPartLink);
    // Stopping needs no waiting state: the running action is removed and this one goes on in the
    // same pass.
    if (part.GetInt(FlowPart::ActionPartInt) != 0) {
        TGAction::DeleteRunningAction(called, true);
        return FlowOutcome::Continues;
    }
    // Here the called action is started and forgotten. During a skip it also runs at once,
    // whatever the game's setting says.
    if (part.GetInt(FlowPart::ActionPartAltInt2) == 0) {
        startCalled(called, run, run.skipping || executeCalledImmediately());
        return FlowOutcome::Continues;
    }
    // The flag makes the start happen once; without it, each waiting pass would start the called
    // action again as soon as it had ended, and the wait would not finish.
    if (!partStarted(action)) {
        startCalled(called, run, executeCalledImmediately());
        setPartStarted(action, true);
    }
    // This is tested in the same pass as the start. A called action that ran at once and already
    // finished therefore costs no waiting, and one that was running before is waited for just the
    // same.
    if (calledStillRuns(called))
        return FlowOutcome::Waits;
    setPartStarted(action, false);
    return FlowOutcome::Continues;
}

// ---- cutscenes

FlowOutcome beginEndCutscene(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    TBrnObjRef game = flowGameObject();
    if (part.GetInt(FlowPart::ActionPartInt) == 0) {
        game.SetValue(TTGame::GameHideCursor, true, eSendChanged);
        game.SetValue(TTGame::GameHideInterfaces, true, eSendChanged);
        // The game keeps a link to the action that began the cutscene; the ending branch clears it
        // again.
        game.SetLink(TTGame::GameCutsceneAction, action, false);
        return FlowOutcome::Continues;
    }
    game.SetValue(TTGame::GameHideCursor, false, eSendChanged);
    game.SetValue(TTGame::GameHideInterfaces, false, eSendChanged);
    FlowOutcome outcome = FlowOutcome::Continues;
    if (run.skipping) {
        // The skip ends here: the parts after the cutscene run in the next
        // ordinary run.
        const int next = action.GetResumeIndex() + 1;
        // Waits stops the current pass with the index already on the following part. If the end is
        // at index 3 of 6 parts, the action resumes at 4. When it is the last part there is
        // nothing to resume, so the action simply runs out.
        if (next < runPartCount(run)) {
            setResumeIndex(action, next);
            outcome = FlowOutcome::Waits;
        }
    }
    game.ClearLink(TTGame::GameCutsceneAction, false);
    return outcome;
}

// ---- Lua parts

void setCurrentAction(const TBrnObjRef& active) {
    ConvertToLua(active);
    lua_setglobal(L, "currentAction");
}

// The stored text marks line ends as <br/>. They must become real line breaks before Lua sees
// them, since a -- comment would otherwise swallow the rest of the script and error messages would
// count lines wrongly.
std::string luaText(wxString text) {
    text.Replace(L"<br/>", L"\n", true);
    return std::string(text.mb_str());
}

void runLuaPart(TGAction& action, const wxString& text, const std::string& chunkName) {
    if (!L)
        return;
    setCurrentAction(action);
    LuaDoString(luaText(text), chunkName);
    setCurrentAction(TBrnObjRef());
}

FlowOutcome callScript(TGAction& action, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef script = part.GetLink(FlowPart::ActionPartLink);
    if (!script.IsEmpty())
        runLuaPart(action, script.GetStr(TTScript::ScriptScript), ScriptChunkName(script));
    return FlowOutcome::Continues;
}

FlowOutcome executeScript(TGAction& action, TActionRun&, const TBrnObjRef& part) {
    runLuaPart(action, part.GetStr(FlowPart::ActionPartString), ActionPartChunkName(part));
    return FlowOutcome::Continues;
}

FlowOutcome ifLua(TGAction& action, TActionRun&, const TBrnObjRef& part) {
    const wxString text = part.GetStr(FlowPart::ActionPartString);
    // Without a Lua state the test counts as true, the same answer as for a chunk that returns no
    // boolean.
    if (!L)
        return FlowOutcome::ConditionTrue;
    setCurrentAction(action);
    // The stack height is taken after the global is set, so anything above it was left by the
    // chunk. With height 3 and a returned false, the top is 4 and index -1 is that boolean.
    // Comparing heights keeps a boolean that lay there before from being taken for the answer.
    const int height = lua_gettop(L);
    LuaDoStringWithReturn(luaText(text), ActionPartChunkName(part));
    // Only a value the chunk left counts; a failed chunk leaves none.
    const bool answered = lua_gettop(L) > height && lua_isboolean(L, -1);
    const bool condition = answered ? lua_toboolean(L, -1) != 0 : true;
    // Drops whatever the chunk returned, however many values, so repeated tests do not grow the
    // stack.
    lua_settop(L, height);
    if (!answered)
        BRN_LOG(wxLOG_Error, L"Action part '%s' must return a boolean", text);
    setCurrentAction(TBrnObjRef());
    return condition ? FlowOutcome::ConditionTrue : FlowOutcome::ConditionFalse;
}

// ---- typed-script parts

// The compiled function of a script part: "__ap<number>" of the built-in
// class __ActionPartsZB; null when there is none.
FunctionDef* partFunction(const TBrnObjRef& part) {
    ClassDef* parts = nullptr;
    if (!bpInternalClasses().get(pnActionParts, &parts) || !parts)
        return nullptr;
    char name[32];
    // Part number 42 looks up "__ap42". The buffer has ample room: the prefix, a full negative
    // 32-bit number and the closing zero take 16 bytes.
    std::snprintf(name, sizeof name, "__ap%d", part.GetId().nr);
    INode* member = parts->FindMember(TypeLookup(name));
    return member && member->kind == nkFunctionDef ? static_cast<FunctionDef*>(member) : nullptr;
}

// Carries the entry address in and the raw result out through the single context pointer that the
// trapped call passes on.
struct PartCall {
    void* entry;
    uint64_t result;
};
void runPartCall(void* context) {
    auto* c = static_cast<PartCall*>(context);
    c->result = reinterpret_cast<uint64_t (*)()>(c->entry)();
}

// Calls a part function without arguments under the error trap; false when
// it has no code or the trap ended it.
bool callPartFunction(FunctionDef* f, uint64_t& result) {
    // The entry address is preferred and nativeEntry serves only when it is null.
    void* entry = f->entry ? f->entry : f->nativeEntry;
    if (!entry) {
        BRN_LOG(wxLOG_Error, L"script action part function has no code");
        return false;
    }
    PartCall call{entry, 0};
    // The result is handed out only after a completed call; on failure the caller's variable keeps
    // its old content.
    if (ZbTrappedCall(&runPartCall, &call) != ZbTrapResult::Done)
        return false;
    result = call.result;
    return true;
}

// The result register holds only as many bytes as the return type has.
bool nonZero(const FunctionDef* f, uint64_t value) {
    // Bits above the return type's width are not part of the value and may hold leftovers. A bool
    // that arrives as 0xAB00 has a low byte of 0 and is false, although the whole register is not
    // zero.
    switch (f->returnType.kind) {
    case bpBool:
    case bpByte:
    case bpChar: return (value & 0xFF) != 0;
    case bpInt:
    case bpEnum: return static_cast<uint32_t>(value) != 0;
    default: return value != 0;
    }
}

FlowOutcome ifZorbel(TGAction&, TActionRun&, const TBrnObjRef& part) {
    FunctionDef* f = partFunction(part);
    // A part without a compiled function counts as true, but one whose function has no code or is
    // ended by the trap counts as false. The result is judged only after a successful call.
    if (!f)
        return FlowOutcome::ConditionTrue;
    uint64_t result = 0;
    return callPartFunction(f, result) && nonZero(f, result) ? FlowOutcome::ConditionTrue : FlowOutcome::ConditionFalse;
}

// Context of one Resume call: the object and its table slot go in, and more comes back true while
// the coroutine has further steps to run.
struct ResumeCall {
    void* coroutine;
    int slot;
    bool more;
};
void runResume(void* context) {
    auto* c = static_cast<ResumeCall*>(context);
    // The function is taken from the object's own table, so the implementation of its actual class
    // runs, with the coroutine as its only argument.
    void* fn = static_cast<Struct*>(c->coroutine)->vtable[c->slot];
    c->more = reinterpret_cast<bool (*)(void*)>(fn)(c->coroutine);
}

// The table slot of CoroutineVoid.Resume; -1 when the class is unknown.
int resumeSlot() {
    ClassDef* co = nullptr;
    if (!bpInternalClasses().get(pnCoroutineVoid, &co) || !co)
        return -1;
    INode* member = co->FindMember(pnResume);
    if (!member || member->kind != nkFunctionDef)
        return -1;
    const int slot = static_cast<FunctionDef*>(member)->slot;
    return slot >= 0 && slot != kNoSlot ? slot : -1;
}

void releaseCoroutine(TGAction& action) {
    void* co = action.m_scriptCoroutine;
    // The field is emptied before the reference is given up, so nothing reached while the object
    // is being released can find the old pointer. With nothing held, the call does nothing.
    action.m_scriptCoroutine = nullptr;
    if (co)
        StructDeref(co);
}

// One step of the held coroutine under the error trap; a failed step
// releases it like a finished one.
FlowOutcome resumeCoroutine(TGAction& action) {
    auto* co = static_cast<Struct*>(action.m_scriptCoroutine);
    const int slot = resumeSlot();
    // The caller must hold a coroutine here. If its Resume cannot be found, it is released and the
    // action goes on; keeping it would bring every later pass back to the same error.
    if (slot < 0 || !co->vtable || !co->vtable[slot]) {
        BRN_LOG(wxLOG_Error, L"script action part: the coroutine cannot be resumed");
        releaseCoroutine(action);
        return FlowOutcome::Continues;
    }
    ResumeCall call{co, slot, false};
    // The coroutine stays counted while it runs: a part it calls may drop the action's hold.
    StructRef(co);
    // The action's one reference becomes two for the step and one again after it. If the step
    // itself dropped the action's hold, the object lives until the StructDeref below, and
    // releaseCoroutine then finds an empty field.
    const bool done = ZbTrappedCall(&runResume, &call) == ZbTrapResult::Done;
    StructDeref(co);
    if (done && call.more)
        return FlowOutcome::Waits;
    releaseCoroutine(action);
    return FlowOutcome::Continues;
}

FlowOutcome execZorbel(TGAction& action, TActionRun&, const TBrnObjRef& part) {
    // A held coroutine means this part was started on an earlier pass, so it is continued. Calling
    // the function again would begin the code from the start each time.
    if (action.m_scriptCoroutine)
        return resumeCoroutine(action);
    FunctionDef* f = partFunction(part);
    if (!f)
        return FlowOutcome::Continues;
    uint64_t result = 0;
    const bool ok = callPartFunction(f, result);
    // The declared return type decides how the raw result is read: only for a CoroutineVoid object
    // is it a pointer to keep. Any other result is ignored, and a failed call or a null coroutine
    // lets the action go on.
    if (f->returnType.kind == bpObject && f->returnType.name == pnCoroutineVoid) {
        // The call hands over the coroutine with one reference.
        if (!ok || result == 0)
            return FlowOutcome::Continues;
        action.m_scriptCoroutine = reinterpret_cast<void*>(result);
        // The first step runs in the same pass as the call, so code that finishes without yielding
        // does not delay the parts after it.
        return resumeCoroutine(action);
    }
    return FlowOutcome::Continues;
}

// Shared description for the IF commands in the table. Their handlers do not read
// ActionPartAltInt2 and answer only their own condition.
constexpr const char* kElseIf = "1 makes the part an else-IF: it is asked only when the IF before it was false";

// Each row ties a command to its handler, a description and the part fields it uses. The texts
// repeat the selector numbers that the handlers test, so a changed case in a handler needs its row
// changed too.
const TCommandCase kFlowCommands[] = {
    {eCommand::DeleteSavegame,
     deleteSavegame,
     "deletes a savegame or a bookmark",
     {{FlowPart::ActionPartInt, "0 deletes the savegame selected on the menu scene; any other value the bookmark "
                                "ActionPartAltInt"},
      {FlowPart::ActionPartAltInt, "the bookmark's number, 0 to 99"}}},
    {eCommand::IfSavegameExists,
     ifSavegameExists,
     "runs the parts up to its Else or Endif only when a savegame or bookmark exists",
     {{FlowPart::ActionPartInt, "which: 0 the savegame selected on the menu scene, 1 the one under the mouse, 2 any "
                                "savegame, 3 the bookmark ActionPartAltInt"},
      {FlowPart::ActionPartAltInt, "the bookmark's number, 0 to 99"},
      {FlowPart::ActionPartAltInt2, kElseIf}}},
    {eCommand::WaitonSound,
     waitOnSound,
     "waits until a sound file no longer plays",
     {{FlowPart::ActionPartPath, "the sound file"}}},
    {eCommand::CallScript,
     callScript,
     "runs a Lua script of the game (its ScriptScript); the global currentAction is this action meanwhile",
     {{FlowPart::ActionPartLink, "the script (Scripts)"}}},
    {eCommand::ExecuteScript,
     executeScript,
     "runs Lua text; the global currentAction is this action meanwhile",
     {{FlowPart::ActionPartString, "the Lua text (a <br/> in it is a line end)"}}},
    {eCommand::BeginEndCutscene,
     beginEndCutscene,
     "begins or ends a cutscene: the cursor and the interfaces hide, and the player may skip to its end",
     {{FlowPart::ActionPartInt, "0 begins it; any other value ends it"}}},
    {eCommand::LoadSaveBookmark,
     loadSaveBookmark,
     "saves or loads a bookmark (a numbered savegame)",
     {{FlowPart::ActionPartInt, "0 loads it (and ends this action); any other value saves it"},
      {FlowPart::ActionPartAltInt, "the bookmark's number, 0 to 99"},
      {FlowPart::ActionPartAltInt2,
       "saving: 0 keeps this action out of the bookmark; any other value keeps it, to go on "
       "after this part when the bookmark is loaded"}}},
    {eCommand::LoadSaveGame,
     loadSaveGame,
     "saves or loads the savegame selected on the menu scene",
     {{FlowPart::ActionPartInt, "0 loads it (and ends this action); any other value saves it"},
      {FlowPart::ActionPartAltInt, "saving: 0 ends this action; any other value keeps it in the savegame, to go on "
                                   "after this part when it is loaded"}}},
    {eCommand::CallExitAction,
     callExitAction,
     "starts another action, or stops one that runs",
     {{FlowPart::ActionPartLink, "the action (Actions)"},
      {FlowPart::ActionPartInt, "0 starts it; any other value stops it"},
      {FlowPart::ActionPartAltInt2, "starting: 0 goes on at once; any other value waits until it has ended"}}},
    {eCommand::WaitonCharacterText,
     waitOnCharacterText,
     "waits until a character no longer speaks",
     {{FlowPart::ActionPartLink, "the character (Characters); none: the current character"}}},
    {eCommand::IfLua,
     ifLua,
     "runs the parts up to its Else or Endif only when Lua text returns true",
     {{FlowPart::ActionPartString, "the Lua text; it must return a boolean (anything else counts as true, with a log "
                                   "line)"},
      {FlowPart::ActionPartAltInt2, kElseIf}}},
    {eCommand::WaitonValueChanged,
     waitOnValueChanged,
     "waits until a value changes or compares as asked",
     {{FlowPart::ActionPartLink, "the value (Values) watched; its ValueInt"},
      {FlowPart::ActionPartAltLink, "a value (Values) to compare with; none: ActionPartAltInt"},
      {FlowPart::ActionPartAltInt, "the number to compare with when ActionPartAltLink is none"},
      {FlowPart::ActionPartInt, "until: 0 it changes, 1 equal, 2 not equal, 3 at most, 4 less, 5 at least, 6 more"}}},
    {eCommand::WaitonConditionChanged,
     waitOnConditionChanged,
     "waits until a condition changes or is as asked",
     {{FlowPart::ActionPartLink, "the condition (Conditions)"},
      {FlowPart::ActionPartInt, "until: 0 it changes, 1 it is true, 2 it is false"}}},
    {eCommand::IfZorbel,
     ifZorbel,
     "runs the parts up to its Else or Endif only when its typed-script code returns true (without code: "
     "always); the code is the function __ap and the part's object number in the game's compiled typed scripts",
     {{FlowPart::ActionPartAltInt2, kElseIf}}},
    {eCommand::ExecZorbel, execZorbel,
     "runs its typed-script code (the function __ap and the part's object number in the game's compiled typed "
     "scripts); code that waits (yield) holds the action until it has finished"},
    {eCommand::WaitonNarrationText, waitOnNarrationText, "waits until no background text is shown"},
};

}  // namespace

// Hands the table to TGAction, through which the handlers above become reachable, as they are
// local to this file.
void InstallFlowCommands() { TGAction::SetCommandCases(kFlowCommands); }
