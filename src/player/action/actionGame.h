// Running actions: the list of actions whose parts run over the frames, the
// interpreter that runs one action's parts from its resume index, the hook
// and plug-in tables scripts fill, cutscene skipping and the savegame state
// of running actions (their ActiveAction objects).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "data/brnobjref.h"
#include "data/schema/action.h"

class TBrennac;
class TGAnimation;
class TRuntimeCharacter;
class TSoundInterface;

// The functions plug-ins registered for their custom action parts, by the
// part's command id (Lua references and typed-script functions).
extern std::map<int, int> ActionPartToLuaRef;
extern std::map<int, void*> ActionPartToZBFunc;

// The console's trace switches: 1 animation lines, 2 action lines.
extern unsigned g_traceFlags;
constexpr unsigned kTraceAnimation = 1;
constexpr unsigned kTraceAction = 2;

// What a cutscene skip hands to every run it causes.
struct t_SkipCutsceneInfo {
    TBrnObjRef character;
    TBrnObjRef scene;
    TBList musicScenes;
};

// What running actions and animations need of game control, scenes,
// characters and the sound manager. The default answers from the running
// game control; tests install a recording fake.
class TActionHost {
public:
    virtual ~TActionHost() = default;
    virtual TBrennac* Game();
    virtual TSoundInterface* Sound();
    // Savegames (-1 the selected slot, -2 the slot under the mouse, -3 any,
    // 0 or more a bookmark), and the texts waiting parts watch.
    virtual bool LoadGame(int number);
    virtual bool SaveGame(int number);
    virtual bool SavegameExists(int number);
    virtual bool DeleteSavegame(int number);
    virtual bool IsTalking(const TBrnObjRef& character);
    virtual bool IsBackgroundTextRunning();
    // The entity showing the data object; -1 when none.
    virtual int GetObject(const TBrnObjRef& object);
    virtual void ClearText(const TBrnObjRef& text);
    virtual TBrnObjRef CurrentCharacter();
    virtual TBrnObjRef CurrentScene();
    virtual void SetAllCharactersOnDestination();
    virtual void SetOnScrollDestination();
    virtual void ResetState();
    virtual void ChangeCharacter(const TBrnObjRef& character, bool fade, const TBrnObjRef& scene);
    virtual void SetNextStartScrollPos(const wxPoint& position);
    // The runtime character of the object, whose own animations actions
    // start and stop (kind eCharacterAnim); null when none.
    virtual TRuntimeCharacter* FindCharacter(const TBrnObjRef& character);
};
TActionHost& ActionHost();
// Null restores the default. The caller keeps ownership.
void SetActionHost(TActionHost* host);

class TGAction;
struct TActionRun;

// What one command does with the run: continues, waits (the resume index
// stays on it), ends the action, or, for IF commands, a condition.
enum class eActionOutcome { Continues, Waits, Ends, ConditionTrue, ConditionFalse };
using TActionPartCase = eActionOutcome (*)(TGAction& action, TActionRun& run, const TBrnObjRef& part);

enum class eCommand : int;
// A field of an action part that a command reads, with what it means to the
// game maker who sets it.
struct TCommandField {
    int field = 0;                  // TTActionPart::ActionPartLink, ActionPartInt, ...
    const char* meaning = nullptr;  // what the command takes it for, with its values
    const char* unit = nullptr;     // of a number: "ms", "degrees", ...
};
// A command and its case, as a command source lists them, with what the
// command does and what each field it reads means. The reference is written
// from these rows, and its freshness test fails when a case reads a field
// its row gives no meaning.
struct TCommandCase {
    eCommand command;
    TActionPartCase fn;
    const char* does = nullptr;
    TCommandField fields[7] = {};
};

// One run of Execute: the part list and the position in it.
struct TActionRun {
    TBList parts;
    int pos = 0;
    int elapsedMs = 0;
    bool skipping = false;
    t_SkipCutsceneInfo* info = nullptr;
    // SkipToNextExecutable moved the position during the current part.
    bool skipped = false;
    // A false condition stopped SkipToNextExecutable at an else part.
    bool elseReached = false;
    // The handle of the part at a position, taken once per run: a loop runs
    // the same few parts thousands of times, and a fresh handle for each
    // would cost two atomic reference counts. The list keeps the parts alive.
    const TBrnObjRef& Part(int position) {
        if (handles.size() != parts.size())
            handles.resize(parts.size());
        TBrnObjRef& h = handles[static_cast<size_t>(position)];
        if (!h.GetObjectPointer())
            h.Set(parts[position]);
        return h;
    }

    // What the interpreter reads of a part at every visit: its command,
    // whether it is disabled and whether it opens an else block. Kept while
    // only parts that count, test and jump have run (see TGAction::Execute).
    // For IfValue, SetValue and Goto also their numbers and linked objects
    // (null for an empty link), which the run keeps alive while it keeps the head.
    struct Head {
        int command = 0;
        bool disabled = false;
        bool opensElse = false;
        bool known = false;
        bool counting = false;
        // The interpreter runs the part in place (1 IfValue, 2 SetValue,
        // 3 Goto; 0 through the table): a counting command whose case in the
        // table is its built-in one, enabled, opening no else block, and for
        // SetValue with a Value linked.
        uint8_t counted = 0;
        int intValue = 0;
        int altInt = 0;
        TBrennacObject* link = nullptr;
        TBrennacObject* altLink = nullptr;
    };
    std::vector<Head> heads;
    // The kept head of the counting part at the position being run; null
    // when the part must be read afresh.
    const Head* CountingHead(const TBrnObjRef& part) const {
        if (pos < 0 || static_cast<size_t>(pos) >= heads.size())
            return nullptr;
        const Head& h = heads[static_cast<size_t>(pos)];
        return h.known && h.counting && parts[pos] == part.GetObjectPointer() ? &h : nullptr;
    }

    // Trades the part list and the handles taken of it for the caller's.
    void SwapParts(TBList& list, std::vector<TBrnObjRef>& taken) {
        std::swap(parts, list);
        handles.swap(taken);
    }

private:
    std::vector<TBrnObjRef> handles;
};

class TGAction : public TSAction {
public:
    TGAction() = default;
    TGAction(const TBrnObjRef& activeAction, const TBrnObjRef& action);
    virtual ~TGAction();
    TGAction(const TGAction&) = delete;
    TGAction& operator=(const TGAction&) = delete;

    // ---- the list of running actions
    static TGAction* AddRunningAction(const TBrnObjRef& action);
    static bool IsActionRunning(const TBrnObjRef& action);
    static TGAction* GetRunningAction(const TBrnObjRef& action);
    static TBrnObjRef GetActiveAction(const TBrnObjRef& action);
    static void DeleteRunningAction(const TBrnObjRef& handle, bool byAction);
    static void DeleteFinishedActions();
    static void ClearActions();
    static void FinishAllActions();
    static void ContinueRunningActions(int elapsedMs, bool skipping);
    static void StopRunningActions();
    static void ContinueStoppedActions();
    void ContinueStoppedAction();
    void SetPaused(bool paused) { m_paused = paused; }
    static void SkipCutscene();
    static TBrnObjRef GetActionByName(const wxString& name);
    static TBrnObjRef GetActionById(int id);
    static void GetActions(TBList& list);
    static const std::vector<TGAction*>& GetRunningActions() { return RunningActions; }
    static void PrintRunningActions(std::vector<wxString>& lines);
    // The object manager's mouse event (TMouseEventEnum) of a mouse message.
    static int ConvertToEvent(int mouseMessage);

    // ---- animations for action parts and scripts
    static TGAnimation* ShowAnimation(const TBrnObjRef& animation, bool reverse);
    static bool WaitOnAnimation(const TBrnObjRef& handle);
    static void HideAnimation(const TBrnObjRef& animation);

    // ---- savegames
    static void SaveActions();
    static void LoadActions();
    void Load();
    void Save();

    // ---- the interpreter
    void Execute(int elapsedMs, bool skipping, t_SkipCutsceneInfo* info);
    // Moves run.pos past the block of the IF or ELSE part at run.pos.
    void SkipToNextExecutable(TActionRun& run, bool toEndif);
    // The case of a command number 0 to 173 (null: a plug-in part).
    static void SetCommandCase(int command, TActionPartCase fn);
    // The rows stay the source's: the table keeps them for GetCommandInfo.
    static void SetCommandCases(std::span<const TCommandCase> cases);
    static TActionPartCase GetCommandCase(int command);
    // The row a command source registered; null for none.
    static const TCommandCase* GetCommandInfo(int command);

    // ---- hooks: command -> global Lua function name / typed-script function
    static void RegisterActionPartHook(int command, const wxString& luaFunction);
    // Takes a strong reference to the typed-script function; null removes.
    static void RegisterActionPartHook(int command, void* function);
    static void ClearHooks();

    const TBrnObjRef& GetDataObject() const { return m_data; }
    // Inside a run the index may be held here and written once the run
    // reaches a part that could look at it (see SetResumeIndex).
    int GetResumeIndex() const { return m_indexHeld ? m_heldIndex : GetInt(ActionActionPartIndex); }
    // During a run, between parts that only count, test and jump, the index
    // is held instead of stored when nothing watches the ActiveAction object;
    // FlushResumeIndex stores it with the same flags the writes would have left.
    void SetResumeIndex(int index) {
        const TBrennacObject* o = GetObjectPointer();
        if (m_holdIndex && o && !o->IsEmpty() && o->GetEventHandlerCount() == 0) {
            m_indexMoved = m_indexMoved || index != GetResumeIndex();
            m_heldIndex = index;
            m_indexHeld = true;
            return;
        }
        FlushResumeIndex();
        SetValue(ActionActionPartIndex, index, eSendChanged);
    }
    void FlushResumeIndex();
    bool operator==(const TBrnObjRef& active) const { return static_cast<const TBrnObjRef&>(*this) == active; }
    bool operator==(const TGAction& other) const {
        return GetResumeIndex() == other.GetResumeIndex() && static_cast<const TBrnObjRef&>(*this) == other;
    }
    TGAction& operator=(const TBrnObjRef& active) {
        TBrnObjRef::operator=(active);
        return *this;
    }

    bool m_dialogEnded = false;
    bool m_paused = false;
    bool m_suspended = false;
    bool m_finished = false;
    bool m_executing = false;
    bool m_sceneChangeStarted = false;
    int m_pauseElapsed = 0;
    void* m_scriptCoroutine = nullptr;

    static std::vector<TGAction*> RunningActions;
    static std::unordered_map<int, int> ActionIdToRunningAction;
    static std::unordered_map<int, wxString> actionPartHook;
    static std::unordered_map<int, void*> actionPartHookZb;

    // Runs nested deeper than this stop with a warning.
    static constexpr int kMaxRunDepth = 64;
    static constexpr int kMaxPartsPerRun = 10000;

private:
    void setIndex(int index) { SetResumeIndex(index); }
    void prePass(TActionRun& run);
    bool lendParts(TActionRun& run);
    void takeBackParts(TActionRun& run);
    bool runHook(int command, const TBrnObjRef& part);
    eActionOutcome runPlugin(int command, const TBrnObjRef& part);
    static void rebuildMap();

    TBrnObjRef m_data;
    // The held resume index (see SetResumeIndex).
    bool m_holdIndex = false;
    bool m_indexHeld = false;
    bool m_indexMoved = false;
    int m_heldIndex = -1;
    // The cutscene pre-pass of this action is under way.
    bool m_prePassing = false;
    // The part list of the last run and the handles it took, kept while
    // the parts stay the same: an action that waits and starts over every
    // frame does not take a reference to each of its parts every frame.
    // What GetList makes the list from tells whether they are the same.
    TBList m_parts;
    std::vector<TBrnObjRef> m_partHandles;
    std::vector<const TBrennacObject*> m_partObjects;
    std::vector<int> m_partOrders;
    bool m_partsLent = false;
};

// Installs the running actions and animations into game control's services
// and their drawing into the entity systems' services.
void InstallActionRuntime();
