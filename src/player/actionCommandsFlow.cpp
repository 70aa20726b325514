// The action-part commands that shape the flow of a running action: waiting
// for sounds, texts, values and conditions, Lua and typed-script parts,
// calling and stopping other actions, cutscenes, and savegames and
// bookmarks.
#include "player/actionCommandsFlow.h"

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
#include "player/actionGame.h"
#include "player/control/gameControl.h"
#include "script/brnLua.h"
#include "script/luaconvert.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbClass.h"
#include "zorbel/zbDefs.h"
#include "zorbel/zbStruct.h"
#include "zorbel/zbTypes.h"

// ---- what the commands need of game control

bool TActionHost::LoadGame(int number) { return g_pGameControl && g_pGameControl->LoadGame(number); }
bool TActionHost::SaveGame(int number) { return g_pGameControl && g_pGameControl->SaveGame(number); }
bool TActionHost::SavegameExists(int number) { return g_pGameControl && g_pGameControl->SavegameExists(number); }
bool TActionHost::DeleteSavegame(int number) { return g_pGameControl && g_pGameControl->DeleteSavegame(number); }
bool TActionHost::IsTalking(const TBrnObjRef& character) {
    return g_pGameControl && g_pGameControl->IsTalking(character);
}
bool TActionHost::IsBackgroundTextRunning() { return g_pGameControl && g_pGameControl->IsBackgroundTextRunning(); }

namespace {

using Part = TTActionPart;
using O = eActionOutcome;

constexpr int kValueInt = TTValue::ValueInt;
// Bookmarks a part may load or save.
constexpr int kBookmarkCount = 100;

TBrnObjRef flowGameObject() {
    TBrennac* game = ActionHost().Game();
    return game ? game->GetGame() : TBrnObjRef();
}

bool started(const TGAction& a) { return a.GetBool(TSAction::ActionActionPartStarted); }
void setStarted(TGAction& a, bool on) { a.SetValue(TSAction::ActionActionPartStarted, on, eSendChanged); }
void setResumeIndex(TGAction& a, int index) { a.SetValue(TSAction::ActionActionPartIndex, index, eSendChanged); }
int partCount(const TActionRun& run) { return static_cast<int>(run.parts.size()); }

// ---- savegames

O deleteSavegame(TGAction&, TActionRun&, const TBrnObjRef& part) {
    ActionHost().DeleteSavegame(part.GetInt(Part::ActionPartInt) != 0 ? part.GetInt(Part::ActionPartAltInt) : -1);
    return O::Continues;
}

O ifSavegameExists(TGAction&, TActionRun&, const TBrnObjRef& part) {
    int number;
    switch (part.GetInt(Part::ActionPartInt)) {
    case 0: number = -1; break;
    case 1: number = -2; break;
    case 2: number = -3; break;
    case 3: number = part.GetInt(Part::ActionPartAltInt); break;
    default: return O::ConditionTrue;
    }
    return ActionHost().SavegameExists(number) ? O::ConditionTrue : O::ConditionFalse;
}

// Saves with the action counted as ended while the file is written, or, with
// `resume`, counted as resuming at the following part (ended when none
// follows).
void saveAround(TGAction& action, const TActionRun& run, int number, bool resume) {
    if (resume) {
        const int old = action.GetResumeIndex();
        setResumeIndex(action, old + 1);
        if (old + 1 >= partCount(run))
            action.m_finished = true;
        ActionHost().SaveGame(number);
        setResumeIndex(action, old);
    } else {
        action.m_finished = true;
        ActionHost().SaveGame(number);
    }
}

O loadSaveBookmark(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    const int bookmark = part.GetInt(Part::ActionPartAltInt);
    const bool inRange = bookmark >= 0 && bookmark < kBookmarkCount;
    if (part.GetInt(Part::ActionPartInt) == 0) {
        action.m_finished = true;
        if (inRange)
            ActionHost().LoadGame(bookmark);
        return O::Ends;
    }
    if (!inRange)
        return O::Continues;
    saveAround(action, run, bookmark, part.GetInt(Part::ActionPartAltInt2) != 0);
    action.m_finished = false;
    return O::Continues;
}

O loadSaveGame(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    if (part.GetInt(Part::ActionPartInt) == 0) {
        action.m_finished = true;
        ActionHost().LoadGame(-1);
        return O::Ends;
    }
    // Unlike a bookmark, the flag stays: the action ends after this run.
    saveAround(action, run, -1, part.GetInt(Part::ActionPartAltInt) != 0);
    return O::Continues;
}

// ---- waiting

O waitOnSound(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    if (run.skipping)
        return O::Continues;
    TSoundInterface* sound = ActionHost().Sound();
    return sound && sound->IsPlaying(part.GetPath(Part::ActionPartPath)) ? O::Waits : O::Continues;
}

O waitOnCharacterText(TGAction&, TActionRun& run, const TBrnObjRef& part) {
    if (run.skipping)
        return O::Continues;
    TBrnObjRef character = part.GetLink(Part::ActionPartLink);
    if (character.IsEmpty())
        character = ActionHost().CurrentCharacter();
    return ActionHost().IsTalking(character) ? O::Waits : O::Continues;
}

O waitOnNarrationText(TGAction&, TActionRun& run, const TBrnObjRef&) {
    if (run.skipping)
        return O::Continues;
    return ActionHost().IsBackgroundTextRunning() ? O::Waits : O::Continues;
}

// The shared tail of the two change waits: test 0 waits for a change of the
// number remembered on arrival; the others compare with `compare`.
O waitOnChange(TGAction& action, const TActionRun& run, int test, int now, int compare, int lastTest) {
    if (!started(action) && test == 0) {
        action.SetValue(TSAction::ActionSavedValue, now, eSendChanged);
        setStarted(action, true);
    }
    if (run.skipping) {
        setStarted(action, false);
        return O::Continues;
    }
    if (test < 0 || test > lastTest)
        return O::Continues;
    bool done = false;
    if (test == 0) {
        done = now != action.GetInt(TSAction::ActionSavedValue);
        if (done)
            setStarted(action, false);
    } else if (lastTest == 2) {
        done = test == 1 ? now != 0 : now == 0;
    } else {
        switch (test) {
        case 1: done = now == compare; break;
        case 2: done = now != compare; break;
        case 3: done = now <= compare; break;
        case 4: done = now < compare; break;
        case 5: done = now >= compare; break;
        default: done = now > compare; break;
        }
    }
    return done ? O::Continues : O::Waits;
}

O waitOnValueChanged(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    const int now = part.GetLink(Part::ActionPartLink).GetInt(kValueInt);
    const TBrnObjRef other = part.GetLink(Part::ActionPartAltLink);
    const int compare = other.IsEmpty() ? part.GetInt(Part::ActionPartAltInt) : other.GetInt(kValueInt);
    return waitOnChange(action, run, part.GetInt(Part::ActionPartInt), now, compare, 6);
}

O waitOnConditionChanged(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    const bool now = TTCondition(part.GetLink(Part::ActionPartLink)).IsTrue();
    return waitOnChange(action, run, part.GetInt(Part::ActionPartInt), now ? 1 : 0, 0, 2);
}

// ---- called actions

bool executeCalledImmediately() { return flowGameObject().GetBool(TTGame::GameExecuteCalledActionImmediately); }

// Starts the action; true when a new running action was added (one already
// running is not started again). With `runNow` the new one runs at once in
// this run's frame: a run nested too deep refuses with a warning and leaves
// it to the running-action loop.
bool startCalled(const TBrnObjRef& action, const TActionRun& run, bool runNow) {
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

O callExitAction(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    const TBrnObjRef called = part.GetLink(Part::ActionPartLink);
    if (part.GetInt(Part::ActionPartInt) != 0) {
        TGAction::DeleteRunningAction(called, true);
        return O::Continues;
    }
    if (part.GetInt(Part::ActionPartAltInt2) == 0) {
        startCalled(called, run, run.skipping || executeCalledImmediately());
        return O::Continues;
    }
    if (!started(action)) {
        startCalled(called, run, executeCalledImmediately());
        setStarted(action, true);
    }
    if (calledStillRuns(called))
        return O::Waits;
    setStarted(action, false);
    return O::Continues;
}

// ---- cutscenes

O beginEndCutscene(TGAction& action, TActionRun& run, const TBrnObjRef& part) {
    TBrnObjRef game = flowGameObject();
    if (part.GetInt(Part::ActionPartInt) == 0) {
        game.SetValue(TTGame::GameHideCursor, true, eSendChanged);
        game.SetValue(TTGame::GameHideInterfaces, true, eSendChanged);
        game.SetLink(TTGame::GameCutsceneAction, action, false);
        return O::Continues;
    }
    game.SetValue(TTGame::GameHideCursor, false, eSendChanged);
    game.SetValue(TTGame::GameHideInterfaces, false, eSendChanged);
    O outcome = O::Continues;
    if (run.skipping) {
        // The skip ends here: the parts after the cutscene run in the next
        // ordinary run.
        const int next = action.GetResumeIndex() + 1;
        if (next < partCount(run)) {
            setResumeIndex(action, next);
            outcome = O::Waits;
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

std::string luaText(wxString text) {
    text.Replace(L"<br/>", L"\n", true);
    return std::string(text.mb_str());
}

void runLuaPart(TGAction& action, const wxString& text, const TBrnObjRef& holder) {
    if (!L)
        return;
    setCurrentAction(action);
    LuaDoString(luaText(text), IdStrStd(holder.GetId()));
    setCurrentAction(TBrnObjRef());
}

O callScript(TGAction& action, TActionRun&, const TBrnObjRef& part) {
    const TBrnObjRef script = part.GetLink(Part::ActionPartLink);
    if (!script.IsEmpty())
        runLuaPart(action, script.GetStr(TTScript::ScriptScript), script);
    return O::Continues;
}

O executeScript(TGAction& action, TActionRun&, const TBrnObjRef& part) {
    runLuaPart(action, part.GetStr(Part::ActionPartString), part);
    return O::Continues;
}

O ifLua(TGAction& action, TActionRun&, const TBrnObjRef& part) {
    const wxString text = part.GetStr(Part::ActionPartString);
    if (!L)
        return O::ConditionTrue;
    setCurrentAction(action);
    const int height = lua_gettop(L);
    LuaDoStringWithReturn(luaText(text), IdStrStd(part.GetId()));
    // Only a value the chunk left counts; a failed chunk leaves none.
    const bool answered = lua_gettop(L) > height && lua_isboolean(L, -1);
    const bool condition = answered ? lua_toboolean(L, -1) != 0 : true;
    lua_settop(L, height);
    if (!answered && wxLog::loglevel >= wxLOG_Error)
        wxLog::log(wxLOG_Error, L"Action part '%s' must return a boolean", text);
    setCurrentAction(TBrnObjRef());
    return condition ? O::ConditionTrue : O::ConditionFalse;
}

// ---- typed-script parts

// The compiled function of a script part: "__ap<number>" of the built-in
// class __ActionPartsZB; null when there is none.
FunctionDef* partFunction(const TBrnObjRef& part) {
    ClassDef* parts = nullptr;
    if (!bpInternalClasses().get(pnActionParts, &parts) || !parts)
        return nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "__ap%d", part.GetId().nr);
    INode* member = parts->FindMember(TypeLookup(name));
    return member && member->kind == nkFunctionDef ? static_cast<FunctionDef*>(member) : nullptr;
}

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
    void* entry = f->entry ? f->entry : f->nativeEntry;
    if (!entry) {
        if (wxLog::loglevel >= wxLOG_Error)
            wxLog::log(wxLOG_Error, L"script action part function has no code");
        return false;
    }
    PartCall call{entry, 0};
    if (ZbTrappedCall(&runPartCall, &call) != ZbTrapResult::Done)
        return false;
    result = call.result;
    return true;
}

// The result register holds only as many bytes as the return type has.
bool nonZero(const FunctionDef* f, uint64_t value) {
    switch (f->returnType.kind) {
    case bpBool:
    case bpByte:
    case bpChar: return (value & 0xFF) != 0;
    case bpInt:
    case bpEnum: return static_cast<uint32_t>(value) != 0;
    default: return value != 0;
    }
}

O ifZorbel(TGAction&, TActionRun&, const TBrnObjRef& part) {
    FunctionDef* f = partFunction(part);
    if (!f)
        return O::ConditionTrue;
    uint64_t result = 0;
    return callPartFunction(f, result) && nonZero(f, result) ? O::ConditionTrue : O::ConditionFalse;
}

struct ResumeCall {
    void* coroutine;
    int slot;
    bool more;
};
void runResume(void* context) {
    auto* c = static_cast<ResumeCall*>(context);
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
    action.m_scriptCoroutine = nullptr;
    if (co)
        StructDeref(co);
}

// One step of the held coroutine under the error trap; a failed step
// releases it like a finished one.
O resumeCoroutine(TGAction& action) {
    auto* co = static_cast<Struct*>(action.m_scriptCoroutine);
    const int slot = resumeSlot();
    if (slot < 0 || !co->vtable || !co->vtable[slot]) {
        if (wxLog::loglevel >= wxLOG_Error)
            wxLog::log(wxLOG_Error, L"script action part: the coroutine cannot be resumed");
        releaseCoroutine(action);
        return O::Continues;
    }
    ResumeCall call{co, slot, false};
    // The coroutine stays counted while it runs: a part it calls may drop the action's hold.
    StructRef(co);
    const bool done = ZbTrappedCall(&runResume, &call) == ZbTrapResult::Done;
    StructDeref(co);
    if (done && call.more)
        return O::Waits;
    releaseCoroutine(action);
    return O::Continues;
}

O execZorbel(TGAction& action, TActionRun&, const TBrnObjRef& part) {
    if (action.m_scriptCoroutine)
        return resumeCoroutine(action);
    FunctionDef* f = partFunction(part);
    if (!f)
        return O::Continues;
    uint64_t result = 0;
    const bool ok = callPartFunction(f, result);
    if (f->returnType.kind == bpObject && f->returnType.name == pnCoroutineVoid) {
        // The call hands over the coroutine with one reference.
        if (!ok || result == 0)
            return O::Continues;
        action.m_scriptCoroutine = reinterpret_cast<void*>(result);
        return resumeCoroutine(action);
    }
    return O::Continues;
}

}  // namespace

void InstallFlowCommands() {
    static const struct {
        eCommand command;
        TActionPartCase fn;
    } kCases[] = {
        {eCommand::DeleteSavegame, deleteSavegame},
        {eCommand::IfSavegameExists, ifSavegameExists},
        {eCommand::WaitonSound, waitOnSound},
        {eCommand::CallScript, callScript},
        {eCommand::ExecuteScript, executeScript},
        {eCommand::BeginEndCutscene, beginEndCutscene},
        {eCommand::LoadSaveBookmark, loadSaveBookmark},
        {eCommand::LoadSaveGame, loadSaveGame},
        {eCommand::CallExitAction, callExitAction},
        {eCommand::WaitonCharacterText, waitOnCharacterText},
        {eCommand::IfLua, ifLua},
        {eCommand::WaitonValueChanged, waitOnValueChanged},
        {eCommand::WaitonConditionChanged, waitOnConditionChanged},
        {eCommand::IfZorbel, ifZorbel},
        {eCommand::ExecZorbel, execZorbel},
        {eCommand::WaitonNarrationText, waitOnNarrationText},
    };
    for (const auto& c : kCases)
        TGAction::SetCommandCase(static_cast<int>(c.command), c.fn);
}
