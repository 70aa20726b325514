// Running actions: starting, stopping and finishing them, the per-frame
// runs, the menu suspension, cutscene skipping, the console listing and the
// savegame state; and the interpreter that runs one action's parts.
#include "player/action/actionGame.h"

#include "player/action/actionCommandsFlow.h"
#include "player/action/actionCounting.h"
#include "player/dialogGame.h"

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/schema/action_part.h"
#include "data/schema/animation.h"
#include "data/schema/game.h"
#include "data/schema/scene.h"
#include "data/typegroup.h"
#include "player/animation/animationGame.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/components/componentServices.h"
#include "script/argument.h"
#include "script/brnLua.h"
#include "script/luadebug.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/zbStruct.h"

unsigned g_traceFlags = 0;

std::vector<TGAction*> TGAction::RunningActions;
std::unordered_map<int, int> TGAction::ActionIdToRunningAction;

namespace {

bool actionTrace(int level) { return (g_traceFlags & kTraceAction) != 0 && wxLog::loglevel >= level; }

wxString nameOf(const TBrnObjRef& o) { return wxString(o.GetName().c_str()); }

TActionHost defaultHost;
TActionHost* host = &defaultHost;

}  // namespace

// The runtime characters are the running game's parts: no game control needed.
TRuntimeCharacter* TActionHost::FindCharacter(const TBrnObjRef& character) {
    if (!GameParts() || character.IsEmpty())
        return nullptr;
    return GameParts()->FindCharacter(character);
}

TActionHost& ActionHost() { return *host; }
void SetActionHost(TActionHost* h) { host = h ? h : &defaultHost; }

// ---- one running action

TGAction::TGAction(const TBrnObjRef& activeAction, const TBrnObjRef& action) : TSAction(activeAction), m_data(action) {
    SetName(action.GetName());
}

TGAction::~TGAction() {
    // The ExecZorbel part holds its coroutine with one reference.
    if (m_scriptCoroutine)
        StructDeref(m_scriptCoroutine);
    Remove();
}

TGAction* TGAction::AddRunningAction(const TBrnObjRef& action) {
    if (action.IsEmpty()) {
        if (actionTrace(wxLOG_Warning))
            wxLog::log(wxLOG_Warning, L"Action not added because it is empty: \"%s\" (data id: %d)", nameOf(action),
                       action.GetId().nr);
        return nullptr;
    }
    if (action.GetBool(TTAction::ActionDisabled))
        return nullptr;
    if (TGAction* running = GetRunningAction(action)) {
        if (actionTrace(wxLOG_Info))
            wxLog::log(wxLOG_Info, L"Action not added because it is already running: \"%s\" (data id: %d)",
                       nameOf(action), action.GetId().nr);
        return running;
    }
    TBrennac* game = action.GetBrennac();
    if (!game)
        return nullptr;
    TBrnObjRef active = game->CreateActiveObject(eActiveActions, action);
    if (active.IsEmpty())
        return nullptr;
    if (actionTrace(wxLOG_Info))
        wxLog::log(wxLOG_Info, L"Action added: \"%s\" (active id: %d, data id: %d)", nameOf(action), active.GetId().nr,
                   action.GetId().nr);
    auto* a = new TGAction(active, action);
    RunningActions.push_back(a);
    ActionIdToRunningAction[action.GetId().nr] = static_cast<int>(RunningActions.size()) - 1;
    return a;
}

bool TGAction::IsActionRunning(const TBrnObjRef& action) {
    return !action.IsEmpty() && ActionIdToRunningAction.count(action.GetId().nr) != 0;
}

TGAction* TGAction::GetRunningAction(const TBrnObjRef& action) {
    if (action.IsEmpty())
        return nullptr;
    const auto it = ActionIdToRunningAction.find(action.GetId().nr);
    if (it == ActionIdToRunningAction.end() || it->second < 0 || it->second >= static_cast<int>(RunningActions.size()))
        return nullptr;
    return RunningActions[static_cast<size_t>(it->second)];
}

TBrnObjRef TGAction::GetActiveAction(const TBrnObjRef& action) {
    TGAction* a = GetRunningAction(action);
    return a ? TBrnObjRef(*a) : TBrnObjRef();
}

void TGAction::DeleteRunningAction(const TBrnObjRef& handle, bool byAction) {
    const TId id = handle.GetId();
    for (TGAction* a : RunningActions) {
        if (a->m_finished)
            continue;
        const TId other = byAction ? a->m_data.GetId() : a->GetId();
        if (other != id || handle.IsEmpty())
            continue;
        a->m_suspended = true;
        a->m_finished = true;
        if (actionTrace(wxLOG_Info))
            wxLog::log(wxLOG_Info, L"Action stopped: \"%s\" (active id: %d, data id: %d)", nameOf(*a), a->GetId().nr,
                       a->m_data.GetId().nr);
        return;
    }
    if (actionTrace(wxLOG_Info))
        wxLog::log(wxLOG_Info, L"Action was not stopped because it is not running: \"%s\" (data id: %d)",
                   nameOf(handle), id.nr);
}

void TGAction::rebuildMap() {
    ActionIdToRunningAction.clear();
    for (size_t i = 0; i < RunningActions.size(); ++i)
        ActionIdToRunningAction[RunningActions[i]->m_data.GetId().nr] = static_cast<int>(i);
}

void TGAction::DeleteFinishedActions() {
    std::vector<TGAction*> gone;
    size_t kept = 0;
    for (size_t i = 0; i < RunningActions.size(); ++i) {
        TGAction* a = RunningActions[i];
        if (a->m_finished && !a->m_executing && !a->m_prePassing)
            gone.push_back(a);
        else
            RunningActions[kept++] = a;
    }
    RunningActions.resize(kept);
    if (!gone.empty() || ActionIdToRunningAction.size() != RunningActions.size())
        rebuildMap();
    // Deleted after the list is consistent: removing an ActiveAction object
    // may notify handlers that look at the list.
    for (TGAction* a : gone)
        delete a;
}

void TGAction::ClearActions() {
    std::vector<TGAction*> all;
    all.swap(RunningActions);
    ActionIdToRunningAction.clear();
    for (TGAction* a : all)
        delete a;
}

void TGAction::FinishAllActions() {
    for (TGAction* a : RunningActions)
        a->m_finished = true;
}

namespace {
t_SkipCutsceneInfo& processSkipRecord() {
    static t_SkipCutsceneInfo record;
    return record;
}
}  // namespace

void TGAction::ContinueRunningActions(int elapsedMs, bool skipping) {
    TLuaDebugHooks& hooks = brnLuaDebugHooks();
    for (size_t i = 0; i < RunningActions.size(); ++i) {
        TGAction* a = RunningActions[i];
        if (hooks.beginArea)
            hooks.beginArea(4, std::string(wxString(a->GetName().c_str()).mb_str()).c_str());
        a->Execute(elapsedMs, skipping, &processSkipRecord());
        if (hooks.endArea)
            hooks.endArea(4);
    }
}

namespace {
void logActionLine(const TGAction& a) {
    wxLog::log(wxLOG_Info, L"\"%s\" (active id: %d, data id: %d)", nameOf(a), a.GetId().nr,
               a.GetDataObject().GetId().nr);
}
}  // namespace

void TGAction::StopRunningActions() {
    const bool trace = actionTrace(wxLOG_Info);
    if (trace)
        wxLog::log(wxLOG_Info, L"The following actions are stopped because changing from scene to a menu:");
    for (TGAction* a : RunningActions) {
        if (a->m_finished || a->m_sceneChangeStarted)
            continue;
        a->m_suspended = true;
        if (trace)
            logActionLine(*a);
    }
    if (trace)
        wxLog::log(wxLOG_Info, L"---end of stopped actions---");
}

void TGAction::ContinueStoppedActions() {
    const bool trace = actionTrace(wxLOG_Info);
    if (trace)
        wxLog::log(wxLOG_Info, L"The following actions are continued because changing from menu to a scene:");
    for (size_t i = 0; i < RunningActions.size(); ++i)
        RunningActions[i]->ContinueStoppedAction();
    if (trace)
        wxLog::log(wxLOG_Info, L"---end of continued actions---");
}

void TGAction::ContinueStoppedAction() {
    if (!m_suspended || m_finished)
        return;
    m_suspended = false;
    if (actionTrace(wxLOG_Info))
        logActionLine(*this);
}

void TGAction::SkipCutscene() {
    TActionHost& h = ActionHost();
    TBrennac* game = h.Game();
    if (!game)
        return;
    TBrnObjRef gameObject = game->GetGame();
    t_SkipCutsceneInfo record;
    record.character = h.CurrentCharacter();
    record.scene = h.CurrentScene();
    const TBrnObjRef cutscene = gameObject.GetLink(TTGame::GameCutsceneAction);
    TGAction* found = nullptr;
    if (!cutscene.IsEmpty())
        for (TGAction* a : RunningActions)
            if (*a == cutscene) {
                found = a;
                break;
            }
    if (found) {
        found->Execute(0, true, &record);
        h.SetAllCharactersOnDestination();
        h.SetOnScrollDestination();
        for (TBrennacObject* s : record.musicScenes) {
            if (!(TBrnObjRef(s) == record.scene))
                continue;
            TBrnObjRef scene = record.scene;
            const wxFileName music = scene.GetPath(TTScene::SceneBackgroundMusic);
            scene.SetValue(TTScene::SceneBackgroundMusic, wxFileName(), eSendNever);
            scene.SetValue(TTScene::SceneBackgroundMusic, music, eSendChanged);
            break;
        }
        h.ResetState();
        h.ChangeCharacter(record.character, false, record.scene);
        // The run may have ended and the list changed; find it again.
        for (TGAction* a : RunningActions)
            if (a == found)
                a->m_suspended = false;
        h.SetNextStartScrollPos(wxPoint(-1, -1));
    }
    gameObject.ClearLink(TTGame::GameCutsceneAction, false);
}

TBrnObjRef TGAction::GetActionByName(const wxString& name) {
    for (TGAction* a : RunningActions)
        if (nameOf(*a) == name)
            return *a;
    return TBrnObjRef();
}

TBrnObjRef TGAction::GetActionById(int id) {
    for (TGAction* a : RunningActions)
        if (a->GetId().nr == id)
            return *a;
    return TBrnObjRef();
}

void TGAction::GetActions(TBList& list) {
    list.clear();
    for (TGAction* a : RunningActions)
        list.push_back(*a, false);
}

void TGAction::PrintRunningActions(std::vector<wxString>& lines) {
    if (RunningActions.empty()) {
        lines.push_back(L"No actions running");
        return;
    }
    lines.push_back(L"Running Actions:");
    for (TGAction* a : RunningActions) {
        lines.push_back(wxString::Format(L"Action \"%s\" (active id: %d, data id: %d)", nameOf(*a), a->GetId().nr,
                                         a->m_data.GetId().nr));
        TBList parts;
        a->m_data.GetList(TTAction::ActionActionParts, parts);
        const int index = a->GetResumeIndex();
        const int count = static_cast<int>(parts.size());
        if (index >= 0 && index < count) {
            const TBrnObjRef part(parts[index]);
            lines.push_back(wxString::Format(L"Current action part: \"%s\" (id: %d, nr: %d/%d)", nameOf(part),
                                             part.GetId().nr, index + 1, count));
        } else {
            lines.push_back(wxString::Format(L"Current action part: none (nr: %d/%d)", index + 1, count));
        }
        lines.push_back(wxString());
    }
}

int TGAction::ConvertToEvent(int message) {
    static const int kEvents[] = {3, 1, 1, 4, 0, 0, 2, 2, 7, 7, 8, 9};
    if (message < 2 || message > 13)
        return 0;
    return kEvents[message - 2];
}

// ---- animations for action parts and scripts

namespace {
// The character of an outfit animation; empty for other animations.
TBrnObjRef outfitCharacter(const TBrnObjRef& animation) {
    const TBrnObjRef parent = animation.GetParent();
    if (parent.GetId().table != eOutfits)
        return TBrnObjRef();
    return parent.GetParent();
}
}  // namespace

TGAnimation* TGAction::ShowAnimation(const TBrnObjRef& animation, bool reverse) {
    if (animation.IsEmpty())
        return nullptr;
    TActionHost& h = ActionHost();
    if (animation.GetParent().GetId().table == eOutfits) {
        TRuntimeCharacter* character = h.FindCharacter(outfitCharacter(animation));
        if (!character)
            return nullptr;
        character->StartCharacterAnim(animation, reverse, -1);
        TGAnimation* running = character->GetCurrentAnimation();
        if (running)
            running->SetStartedByUser(true);
        return running;
    }
    if (TGAnimation::AnimationIsRunning(animation))
        return nullptr;
    const int entity = h.GetObject(animation.GetParent());
    TGAnimation* a = TGAnimation::StartAnimation(animation, entity, reverse, 100.0f, -1);
    if (!a)
        return nullptr;
    a->SetStartedByUser(true);
    if (entity != -1)
        TGAnimation::SendSetAnimation(entity, a);
    return a;
}

bool TGAction::WaitOnAnimation(const TBrnObjRef& handle) {
    if (handle.IsEmpty())
        return false;
    switch (handle.GetId().table) {
    case eAnimations: return TGAnimation::AnimationIsRunning(handle);
    case eCharacters: {
        const TRuntimeCharacter* character = ActionHost().FindCharacter(handle);
        return character && character->IsCharacterAnimRunning();
    }
    default: return false;
    }
}

void TGAction::HideAnimation(const TBrnObjRef& animation) {
    if (animation.IsEmpty())
        return;
    if (animation.GetParent().GetId().table == eOutfits) {
        TRuntimeCharacter* character = ActionHost().FindCharacter(outfitCharacter(animation));
        if (!character || !character->IsCharacterAnimRunning())
            return;
        TGAnimation* running = character->GetCurrentAnimation();
        if (running && running->GetLink(TSAnimation::AnimationSavedObject) == animation) {
            character->StopCharacterAnim();
            character->UpdateCharacterState();
        }
        return;
    }
    TGAnimation::HideAnimation(animation);
}

// ---- savegames

void TGAction::Save() {
    if (m_finished) {
        if (!IsEmpty())
            SetTemporary(true);
        return;
    }
    if (m_suspended && GetBool(ActionTimerStarted))
        SetValue(ActionPauseTime, m_pauseElapsed, eSendChanged);
    SetTemporary(false);
}

void TGAction::SaveActions() {
    for (TGAction* a : RunningActions)
        a->Save();
}

void TGAction::Load() {
    m_suspended = false;
    m_finished = false;
    m_pauseElapsed = GetInt(ActionPauseTime);
}

void TGAction::LoadActions() {
    for (TGAction* a : RunningActions)
        a->m_finished = true;
    TBrennac* game = ActionHost().Game();
    if (!game)
        return;
    TBList saved;
    game->GetList(eActiveActions, saved, false);
    for (TBrennacObject* o : saved) {
        const TBrnObjRef active(o);
        // The link field takes any table; only an action can run.
        const TBrnObjRef action = active.GetLink(ActionSavedObject);
        if (action.IsEmpty() || action.GetId().table != eActions) {
            if (actionTrace(wxLOG_Warning))
                wxLog::log(wxLOG_Warning,
                           L"Failed to load action: \"%s\" (active id: %d). Could not find original action.",
                           nameOf(active), active.GetId().nr);
            continue;
        }
        auto* a = new TGAction(active, action);
        RunningActions.push_back(a);
        ActionIdToRunningAction[action.GetId().nr] = static_cast<int>(RunningActions.size()) - 1;
        a->Load();
        if (actionTrace(wxLOG_Info))
            wxLog::log(wxLOG_Info, L"Action loaded: \"%s\" (active id: %d, data id: %d)", nameOf(action),
                       active.GetId().nr, action.GetId().nr);
    }
}

// ---- game control's services

namespace {

class TActionServiceImpl : public TActionService {
public:
    void AddRunningAction(const TBrnObjRef& action) override { TGAction::AddRunningAction(action); }
    void ContinueRunningActions(int ms, bool skip) override { TGAction::ContinueRunningActions(ms, skip); }
    void DeleteFinishedActions() override { TGAction::DeleteFinishedActions(); }
    void ClearActions() override {
        TGAction::ClearActions();
        TGAction::ClearHooks();
    }
    std::vector<wxString> RunningActions() override {
        std::vector<wxString> names;
        for (TGAction* a : TGAction::GetRunningActions())
            if (!a->m_finished)
                names.push_back(nameOf(*a));
        return names;
    }
    void SkipCutscene() override { TGAction::SkipCutscene(); }
    void SaveActions() override { TGAction::SaveActions(); }
    void LoadActions() override { TGAction::LoadActions(); }
    void StopRunningActions() override { TGAction::StopRunningActions(); }
    void ContinueStoppedActions() override { TGAction::ContinueStoppedActions(); }
    void PrintRunningActions(std::vector<wxString>& lines) override { TGAction::PrintRunningActions(lines); }
};

TActionServiceImpl actionService;

}  // namespace

namespace {

// System.RegisterActionPartHook of typed scripts: generated code passes the
// command and the counted function object (null removes the hook).
void RegisterActionPartHookZb(int32_t command, void* function) { TGAction::RegisterActionPartHook(command, function); }

}  // namespace

void InstallActionRuntime() {
    InstallFlowCommands();
    InstallDialogRuntime();
    TRuntimeServices services = Runtime();
    services.actions = &actionService;
    services.animations = &AnimationService();
    SetRuntimeServices(services);
    static const ZbPlayerNative kNatives[] = {
        {"System", "RegisterActionPartHook", reinterpret_cast<void*>(&RegisterActionPartHookZb)},
    };
    static bool natives = false;
    if (!natives) {
        natives = true;
        ZbAppendPlayerNatives(kNatives, 1);
    }
}

// ---- the interpreter

std::unordered_map<int, wxString> TGAction::actionPartHook;
std::unordered_map<int, void*> TGAction::actionPartHookZb;

namespace {

constexpr int kCaseCount = static_cast<int>(eCommand::MaxActionpartCommand);

eActionOutcome doNothing(TGAction&, TActionRun&, const TBrnObjRef&) { return eActionOutcome::Continues; }

// The parts whose work the interpreter does itself (the block structure) or
// that do nothing.
const TCommandCase kFrameCases[] = {
    {eCommand::Else, doNothing,
     "starts the parts that run when the IF before it was false; they end at the Endif of that IF"},
    {eCommand::Endif, doNothing, "ends the parts of an IF (and of its Else)"},
    {eCommand::CommentAp, doNothing, "does nothing: a comment in the action"},
};

struct CaseTable {
    TActionPartCase cases[kCaseCount] = {};
    const TCommandCase* info[kCaseCount] = {};
    CaseTable() {
        for (const TCommandCase& c : kFrameCases) {
            cases[static_cast<int>(c.command)] = c.fn;
            info[static_cast<int>(c.command)] = &c;
        }
    }
};
CaseTable& caseTable() {
    static CaseTable table;
    return table;
}

// How many runs of Execute are on the stack.
int runDepth = 0;
struct DepthGuard {
    DepthGuard() { ++runDepth; }
    ~DepthGuard() { --runDepth; }
};

// Commands whose cases only count, test and jump: they run no script or
// other action and read the resume index only through the action, so the
// index may stay held across them. SetValue stores it before a write that
// tells handlers.
bool keepsIndexHeld(int command) {
    switch (static_cast<eCommand>(command)) {
    case eCommand::Else:
    case eCommand::Endif:
    case eCommand::CommentAp:
    case eCommand::IfValue:
    case eCommand::SetValue:
    case eCommand::Goto: return true;
    default: return false;
    }
}

// Read per part in every run: one table lookup instead of a call.
struct IfTable {
    bool ifs[kCaseCount] = {};
    IfTable() {
        for (int c = 0; c < kCaseCount; ++c)
            ifs[c] = TTActionPart::IsIFActionPart(static_cast<eCommand>(c));
    }
};
const IfTable ifTable;

bool isIf(int command) { return command >= 0 && command < kCaseCount && ifTable.ifs[command]; }

// The kinds of part head the interpreter runs in place (Head::counted).
constexpr uint8_t kCountedIf = 1;
constexpr uint8_t kCountedSet = 2;
constexpr uint8_t kCountedGoto = 3;

// An Else, or an else-IF (an IF other than 160 marked in ActionPartAltInt2).
bool opensElse(const TBrnObjRef& part, int command) {
    if (command == static_cast<int>(eCommand::Else))
        return true;
    return command != static_cast<int>(eCommand::IfCharacterIsAlignedTo) && isIf(command) &&
           part.GetInt(TTActionPart::ActionPartAltInt2) == 1;
}

// The part's head, read once while the run keeps it.
[[gnu::noinline]] void readHead(TActionRun& run, int position) {
    TActionRun::Head& h = run.heads[static_cast<size_t>(position)];
    const TBrnObjRef& part = run.Part(position);
    h.command = part.GetInt(TTActionPart::ActionPartCommand);
    h.disabled = part.GetBool(TTActionPart::ActionPartDisabled);
    h.opensElse = opensElse(part, h.command);
    const eCommand command = static_cast<eCommand>(h.command);
    h.counting = command == eCommand::IfValue || command == eCommand::SetValue || command == eCommand::Goto;
    h.counted = 0;
    if (h.counting) {
        h.intValue = part.GetInt(TTActionPart::ActionPartInt);
        h.altInt = part.GetInt(TTActionPart::ActionPartAltInt);
        const TBrennacObject* p = part.GetObjectPointer();
        TBrennacObject* link = p ? p->GetLink(TTActionPart::ActionPartLink) : nullptr;
        TBrennacObject* altLink = p ? p->GetLink(TTActionPart::ActionPartAltLink) : nullptr;
        h.link = link && !link->IsEmpty() ? link : nullptr;
        h.altLink = altLink && !altLink->IsEmpty() ? altLink : nullptr;
        // A case set in the table since (a test's) is called through it.
        const TActionPartCase builtin = apc::CountingCase(h.command);
        if (!h.disabled && !h.opensElse && builtin && caseTable().cases[h.command] == builtin &&
            (command != eCommand::SetValue || h.link))
            h.counted = command == eCommand::IfValue    ? kCountedIf
                        : command == eCommand::SetValue ? kCountedSet
                                                        : kCountedGoto;
    }
    h.known = true;
}
inline const TActionRun::Head& headOf(TActionRun& run, int position) {
    if (run.heads.size() != run.parts.size())
        run.heads.assign(run.parts.size(), TActionRun::Head());
    const TActionRun::Head& h = run.heads[static_cast<size_t>(position)];
    if (!h.known)
        readHead(run, position);
    return h;
}
// Code outside the counting parts ran: it may have changed any part.
void forgetHeads(TActionRun& run) {
    for (TActionRun::Head& h : run.heads)
        h.known = false;
}

// A typed-script function called under the trap with one or two engine
// objects as wrappers; false after a script error.
struct TypedCall {
    void* function;
    void* first;
    void* second;
    bool two;
    bool result;
};
void runTyped(void* context) {
    auto* c = static_cast<TypedCall*>(context);
    void* slot = static_cast<Struct*>(c->function)->vtable[2];
    if (c->two)
        c->result = reinterpret_cast<bool (*)(void*, void*, void*)>(slot)(c->function, c->first, c->second);
    else
        c->result = reinterpret_cast<bool (*)(void*, void*)>(slot)(c->function, c->first);
}
bool callTyped(void* function, const TBrnObjRef* active, const TBrnObjRef& part) {
    if (!function || !static_cast<Struct*>(function)->vtable || !static_cast<Struct*>(function)->vtable[2])
        return false;
    EComponentServices& services = ComponentServices();
    void* first = active ? services.WrapObject(*active) : services.WrapObject(part);
    void* second = active ? services.WrapObject(part) : nullptr;
    TypedCall call{function, first, second, active != nullptr, false};
    // The function may unregister itself while it runs.
    StructRef(function);
    const bool done = ZbTrappedCall(&runTyped, &call) == ZbTrapResult::Done;
    StructDeref(function);
    if (first)
        services.ReleaseScriptObject(first);
    if (second)
        services.ReleaseScriptObject(second);
    return done && call.result;
}

}  // namespace

void TGAction::SetCommandCase(int command, TActionPartCase fn) {
    if (command >= 0 && command < kCaseCount)
        caseTable().cases[command] = fn;
}

void TGAction::SetCommandCases(std::span<const TCommandCase> cases) {
    for (const TCommandCase& c : cases) {
        const int command = static_cast<int>(c.command);
        SetCommandCase(command, c.fn);
        if (command >= 0 && command < kCaseCount)
            caseTable().info[command] = &c;
    }
}

TActionPartCase TGAction::GetCommandCase(int command) {
    return command >= 0 && command < kCaseCount ? caseTable().cases[command] : nullptr;
}

const TCommandCase* TGAction::GetCommandInfo(int command) {
    return command >= 0 && command < kCaseCount ? caseTable().info[command] : nullptr;
}

void TGAction::RegisterActionPartHook(int command, const wxString& luaFunction) {
    if (luaFunction.empty())
        actionPartHook.erase(command);
    else
        actionPartHook[command] = luaFunction;
}

void TGAction::RegisterActionPartHook(int command, void* function) {
    const auto it = actionPartHookZb.find(command);
    if (it != actionPartHookZb.end()) {
        void* old = it->second;
        actionPartHookZb.erase(it);
        StructDeref(old);
    }
    if (!function)
        return;
    StructRef(function);
    actionPartHookZb[command] = function;
}

void TGAction::ClearHooks() {
    actionPartHook.clear();
    std::unordered_map<int, void*> hooks;
    hooks.swap(actionPartHookZb);
    for (auto& [command, function] : hooks)
        StructDeref(function);
}

bool TGAction::runHook(int command, const TBrnObjRef& part) {
    if (actionPartHookZb.empty() && actionPartHook.empty())
        return false;
    const auto typed = actionPartHookZb.find(command);
    if (typed != actionPartHookZb.end())
        return callTyped(typed->second, nullptr, part);
    const auto lua = actionPartHook.find(command);
    if (lua == actionPartHook.end() || !L)
        return false;
    // One argument and one result list for every hook call.
    static TArgument input, output;
    static std::vector<TArgument*> inputs{&input}, outputs{&output};
    input.Set(part);
    output.SetType(eArgBool);
    const std::string name(lua->second.mb_str());
    LuaDebugName("ActionHook");
    const bool ok = LuaExecuteFunction(name, inputs, outputs);
    LuaDebugName("");
    // The kept argument holds no object between calls: it would outlive its game.
    input.Set(TBrnObjRef());
    return ok && output.GetBool();
}

eActionOutcome TGAction::runPlugin(int command, const TBrnObjRef& part) {
    const auto lua = ActionPartToLuaRef.find(command);
    if (lua != ActionPartToLuaRef.end()) {
        if (!L)
            return eActionOutcome::Continues;
        static TArgument active, input, output;
        static std::vector<TArgument*> inputs{&active, &input}, outputs{&output};
        active.Set(static_cast<const TBrnObjRef&>(*this));
        input.Set(part);
        output.SetType(eArgBool);
        const bool ok = LuaExecuteFunction(lua->second, inputs, outputs);
        active.Set(TBrnObjRef());
        input.Set(TBrnObjRef());
        return ok && output.GetBool() ? eActionOutcome::Waits : eActionOutcome::Continues;
    }
    const auto typed = ActionPartToZBFunc.find(command);
    if (typed != ActionPartToZBFunc.end()) {
        const TBrnObjRef self(*this);
        return callTyped(typed->second, &self, part) ? eActionOutcome::Waits : eActionOutcome::Continues;
    }
    BRN_LOG(wxLOG_Error, L"no plugin registered action part %d", command);
    return eActionOutcome::Continues;
}

void TGAction::FlushResumeIndex() {
    if (!m_indexHeld)
        return;
    m_indexHeld = false;
    TBrennacObject* o = GetObjectPointer();
    // A held index that moved and came back still leaves the object changed,
    // as the single writes would have.
    if (m_indexMoved && o && !o->IsEmpty())
        o->SetDirty();
    m_indexMoved = false;
    SetValue(ActionActionPartIndex, m_heldIndex, eSendChanged);
}

void TGAction::SkipToNextExecutable(TActionRun& run, bool toEndif) {
    const int count = static_cast<int>(run.parts.size());
    ++run.pos;
    setIndex(GetResumeIndex() + 1);
    run.skipped = true;
    int depth = 1;
    while (run.pos < count) {
        const TActionRun::Head& head = headOf(run, run.pos);
        if (!head.disabled) {
            const int command = head.command;
            if (head.opensElse) {
                if (depth == 1 && !toEndif) {
                    run.elseReached = true;
                    return;
                }
            } else if (isIf(command)) {
                ++depth;
            } else if (command == static_cast<int>(eCommand::Endif)) {
                if (depth == 1)
                    return;
                --depth;
            }
        }
        ++run.pos;
        setIndex(GetResumeIndex() + 1);
    }
}

void TGAction::prePass(TActionRun& run) {
    m_prePassing = true;
    TActionHost& h = ActionHost();
    const int count = static_cast<int>(run.parts.size());
    int start = 0;
    for (int i = 0; i < count; ++i) {
        const TBrnObjRef& part = run.Part(i);
        if (part.GetInt(TTActionPart::ActionPartCommand) == static_cast<int>(eCommand::BeginEndCutscene) &&
            part.GetInt(TTActionPart::ActionPartInt) == 0) {
            start = i;
            break;
        }
    }
    for (int i = start; i < count && i < GetResumeIndex(); ++i) {
        const TBrnObjRef& part = run.Part(i);
        const TBrnObjRef link = part.GetLink(TTActionPart::ActionPartLink);
        switch (static_cast<eCommand>(part.GetInt(TTActionPart::ActionPartCommand))) {
        case eCommand::ShowHideAnimation:
            if (part.GetInt(TTActionPart::ActionPartInt) == 0)
                TGAnimation::HideAnimation(link);
            break;
        case eCommand::ShowText:
            if (part.GetInt(TTActionPart::ActionPartInt) == 1)
                h.ClearText(link);
            break;
        case eCommand::ShowTextXy:
            if (part.GetInt(TTActionPart::ActionPartAltInt2) == 1)
                h.ClearText(link);
            break;
        case eCommand::PlaySound:
            if (TSoundInterface* sound = h.Sound()) {
                const wxFileName file = part.GetPath(TTActionPart::ActionPartPath);
                if (sound->IsPlaying(file))
                    sound->Stop(file);
            }
            break;
        case eCommand::ShowCharacteranimation: {
            // Only the animation this part started is stopped: the character
            // may play another custom animation by now.
            TBrnObjRef character = link.GetParent();
            if (character.GetId().table == eOutfits)
                character = character.GetParent();
            TRuntimeCharacter* runtime = h.FindCharacter(character);
            TGAnimation* running = runtime ? runtime->GetCurrentAnimation() : nullptr;
            if (running && !link.IsEmpty() && running->GetLink(TSAnimation::AnimationSavedObject) == link)
                runtime->StopCharacterAnim();
            break;
        }
        case eCommand::CallExitAction:
            if (part.GetInt(TTActionPart::ActionPartInt) == 0)
                if (TGAction* called = GetRunningAction(link))
                    called->Execute(run.elapsedMs, true, run.info);
            break;
        default: break;
        }
    }
    m_prePassing = false;
}

// The run gets the kept part list when GetList would give the same list;
// a run of this action further up the stack has it, so a nested one reads
// its own (false: nothing to take back).
bool TGAction::lendParts(TActionRun& run) {
    const TBrennacObject* data = m_data.GetObjectPointer();
    if (m_partsLent || !data) {
        m_data.GetList(TTAction::ActionActionParts, run.parts);
        return false;
    }
    if (!data->ListUnchanged(TTAction::ActionActionParts, m_partObjects, m_partOrders)) {
        m_partHandles.clear();
        m_parts.clear();
        data->GetList(TTAction::ActionActionParts, m_parts);
    }
    run.SwapParts(m_parts, m_partHandles);
    m_partsLent = true;
    return true;
}

void TGAction::takeBackParts(TActionRun& run) {
    run.SwapParts(m_parts, m_partHandles);
    m_partsLent = false;
}

void TGAction::Execute(int elapsedMs, bool skipping, t_SkipCutsceneInfo* info) {
    if (m_paused)
        return;
    // A run or pre-pass of this action further up the stack: entering it
    // again would repeat it without end.
    if (m_prePassing)
        return;
    if (runDepth >= kMaxRunDepth) {
        BRN_LOG(wxLOG_Warning,
                L"Action \"%s\" (active id: %d, data id: %d) is called inside more than %d nested action runs. "
                L"It is not run.",
                nameOf(*this), GetId().nr, m_data.GetId().nr, kMaxRunDepth);
        return;
    }
    DepthGuard depth;
    TActionRun run;
    run.elapsedMs = elapsedMs;
    run.skipping = skipping;
    run.info = info;
    struct PartsBack {
        TGAction& action;
        TActionRun& run;
        bool lent;
        ~PartsBack() {
            if (lent)
                action.takeBackParts(run);
        }
    } partsBack{*this, run, lendParts(run)};
    if (skipping && GetResumeIndex() >= 0 && !m_executing)
        prePass(run);
    if (m_suspended || m_finished || m_executing)
        return;
    m_executing = true;
    const int count = static_cast<int>(run.parts.size());
    const int index = GetResumeIndex();
    if (index < 0) {
        run.pos = 0;
        setIndex(0);
    } else {
        run.pos = index > count ? count : index;
    }
    int counter = 0;
    const CaseTable& table = caseTable();
    // Sized once: the run's part list does not change.
    run.heads.assign(run.parts.size(), TActionRun::Head());
    m_holdIndex = true;
    while (run.pos < count) {
        const TActionRun::Head& head = run.heads[static_cast<size_t>(run.pos)];
        if (!head.known)
            readHead(run, run.pos);
        eActionOutcome outcome = eActionOutcome::Continues;
        if (head.counted != 0 && actionPartHookZb.empty() && actionPartHook.empty()) {
            // What the general way below does for these parts, without the
            // part's handle and the call through the table.
            m_holdIndex = true;
            run.skipped = false;
            run.elseReached = false;
            if (head.counted == kCountedIf)
                outcome = apc::CountedIfValue(head);
            else if (head.counted == kCountedSet)
                apc::CountedSetValue(*this, head);
            else
                outcome = apc::CountedGoto(*this, run, head.intValue, head.altInt);
            // A Value write that told its handlers stored the index first.
            if (!m_indexHeld)
                forgetHeads(run);
        } else {
            const TBrnObjRef& part = run.Part(run.pos);
            const int command = head.command;
            if (head.disabled) {
                setIndex(GetResumeIndex() + 1);
                ++run.pos;
                continue;
            }
            if (!actionPartHookZb.empty() || !actionPartHook.empty()) {
                m_holdIndex = false;
                FlushResumeIndex();
                const bool handled = runHook(command, part);
                forgetHeads(run);
                if (handled) {
                    setIndex(GetResumeIndex() + 1);
                    ++run.pos;
                    continue;
                }
            }
            run.skipped = false;
            if (run.elseReached || !head.opensElse) {
                run.elseReached = false;
                const TActionPartCase fn = command >= 0 && command < kCaseCount ? table.cases[command] : nullptr;
                // Anything else may read the stored index or run code that does.
                m_holdIndex = fn && keepsIndexHeld(command);
                if (!m_holdIndex)
                    FlushResumeIndex();
                outcome = fn ? fn(*this, run, part) : runPlugin(command, part);
                // Other code may have run: a part that stored the index, or a
                // Value write that told its handlers.
                if (!m_holdIndex || !m_indexHeld)
                    forgetHeads(run);
                m_holdIndex = true;
            } else {
                // The block before this else was taken.
                SkipToNextExecutable(run, true);
            }
        }
        if (outcome == eActionOutcome::ConditionFalse)
            SkipToNextExecutable(run, false);
        if (outcome == eActionOutcome::Ends) {
            m_finished = true;
            break;
        }
        if (counter >= kMaxPartsPerRun) {
            BRN_LOG(wxLOG_Warning,
                    L"Action \"%s\" (active id: %d, data id: %d) has executed more than 10000 action parts "
                    L"without a pause. Action is probably in an endless loop. Execution of action is stopped.",
                    nameOf(*this), GetId().nr, m_data.GetId().nr);
            m_finished = true;
            break;
        }
        if (outcome == eActionOutcome::Waits)
            break;
        if (!run.skipped) {
            setIndex(GetResumeIndex() + 1);
            ++run.pos;
        }
        if (m_paused)
            break;
        ++counter;
    }
    m_holdIndex = false;
    FlushResumeIndex();
    if (run.pos >= count)
        m_finished = true;
    // After a savegame load inside the run this handle is empty: it would
    // equal an empty GameCutsceneAction of the loaded game.
    if (m_finished && !IsEmpty()) {
        TBrennac* game = GetBrennac();
        TBrnObjRef gameObject = game ? game->GetGame() : TBrnObjRef();
        if (!gameObject.IsEmpty() && gameObject.GetLink(TTGame::GameCutsceneAction) == *this) {
            gameObject.SetValue(TTGame::GameHideCursor, false, eSendChanged);
            gameObject.SetValue(TTGame::GameHideInterfaces, false, eSendChanged);
            gameObject.ClearLink(TTGame::GameCutsceneAction, false);
            const long id = m_data.GetId().nr;
            if (actionTrace(wxLOG_Warning))
                wxLog::log(wxLOG_Warning,
                           L"A cutscene was started in action \"%s\" (data id: %ld) but was not terminated",
                           m_data.GetNameWithParents(3), id);
            else
                BRN_LOG(wxLOG_Info, L"A cutscene was started in action \"%s\" (data id: %ld) but was not terminated",
                        m_data.GetNameWithParents(3), id);
        }
    }
    m_executing = false;
}
