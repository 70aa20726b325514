// A recording stand-in for the runtime's neighbours of game control and a
// scratch folder with a small project the tests write as XML.
#pragma once

#include <gtest/gtest.h>

#include <lua.hpp>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "player/components/entitySystem.h"
#include "player/control/gameControl.h"
#include "player/runtimeServices.h"
#include "player/eventTranslation.h"
#include "testutil/fsutil.h"
#include "player/scripting/drawLua.h"
#include "player/scripting/systemLua.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "script/playercommands.h"

namespace controltest {

// Every call of the neighbours, in order, as short texts.
struct Recorder {
    // Kept in call order, so tests can compare the whole vector and check the sequence as well as
    // the content.
    std::vector<std::string> calls;
    void note(const std::string& s) { calls.push_back(s); }
    // Matches the whole text: has("draw") does not find "draw Room".
    bool has(const std::string& s) const {
        for (const std::string& c : calls)
            if (c == s)
                return true;
        return false;
    }
    // The position of the first call with this text; -1 when none.
    int at(const std::string& s) const {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i] == s)
                return static_cast<int>(i);
        // -1 is smaller than any real position, so a test that checks order with at(a) < at(b)
        // should also check that a was found.
        return -1;
    }
};

// The fakes report through this pointer and so need no recorder of their own. SetUp points it at
// the fixture's member and TearDown clears it; while it is null, note records nothing.
inline Recorder* g_recorder = nullptr;
// Drawing tests draw something for the calls they care about.
inline std::function<void(const std::string&)> g_onNote;
// Records first and then runs the hook, so the hook already finds its own call in the recorder. A
// hook that calls note itself is entered again.
inline void note(const std::string& s) {
    if (g_recorder)
        g_recorder->note(s);
    if (g_onNote)
        g_onNote(s);
}
// Reads the name at the moment of the call, so an object renamed during loading is recorded under
// its new name, as with the cursor animations that become "Arrow (active)".
inline std::string name(const TBrnObjRef& o) { return std::string(wxString(o.GetName().c_str()).mb_str()); }

struct FakeScene : TRunningScene {
    void BeginScene() override { note("begin " + name(m_scene)); }
    void EndScene() override { note("end " + name(m_scene)); }
    void Draw() override { note("draw " + name(m_scene)); }
    void DrawOld() override { note("drawOld " + name(m_scene)); }
    void SetCharacters() override { note("setCharacters " + name(m_scene)); }
    // Hero placed in Room at (10, 20) with direction 2 is recorded as "place Hero in Room at 10,20
    // facing 2".
    void InitialiseCharacter(const TBrnObjRef& c, const wxPoint& p, int d) override {
        note("place " + name(c) + " in " + name(m_scene) + " at " + std::to_string(p.x) + "," + std::to_string(p.y) +
             " facing " + std::to_string(d));
    }
    // The alpha value is left out of the text; only the fact and position of the call can be
    // checked.
    void UpdateSnoopAnimAlpha(int) override { note("snoop"); }
};

struct FakeCharacter : TRuntimeCharacter {
    using TRuntimeCharacter::TRuntimeCharacter;
    // The destructor reports too, which lets tests check when a character is dropped. The name is
    // still readable here because the base class and its object are destroyed after this body.
    ~FakeCharacter() override { note("delete " + name(object)); }
    void UpdateCharacter(int ms) override { note("character " + name(object) + " " + std::to_string(ms)); }
    void SetOnDestination() override { note("onDestination " + name(object)); }
    void SetInterfaces() override { note("setInterfaces " + name(object)); }
    void Save() override { note("saveCharacter " + name(object)); }
    void Load() override { note("loadCharacter " + name(object)); }
    // Returns what a test has put into the field below, -1 until then.
    int GetEntity() const override { return entity; }
    int entity = -1;
};

struct FakeInterface : TRuntimeInterface {
    using TRuntimeInterface::TRuntimeInterface;
    ~FakeInterface() override { note("delete " + name(object)); }
    void Draw() override { note("interface " + name(object)); }
    void RemoveSpritesAndAnimations() override { note("stop " + name(object)); }
    // The flag is not recorded: hiding gives the same "show" text as showing.
    void SetObjectsActive(bool) override { note("show " + name(object)); }
    void RemoveAllItems() override { note("removeItems " + name(object)); }
    void Load() override { note("loadInterface " + name(object)); }
};

struct FakeDialog : TDialogService {
    // One switch answers both questions below, so a running dialog here always has an active part
    // as well.
    bool running = false;
    bool IsRunning() override { return running; }
    bool IsActiveDialogPart() override { return running; }
    void Draw() override { note("dialog"); }
};

// Drawing inside the scene and the separate drawing have different texts, so a test can tell which
// one ran and where it falls among the other calls.
struct FakeConsoles : TConsoleService {
    void Init() override { note("consoleInit"); }
    void DrawInScene() override { note("consoleInScene"); }
    void Draw() override { note("console"); }
};

// One object plays five of the runtime's neighbours, so a test has a single place to set their
// answers and a single source of handles.
struct FakeRuntime : TRuntimeFactory, TObjectManagerService, TActionService, TAnimationService, TScriptCallService {
    // The caller owns the new object. When it lets go of a character or interface made below, the
    // "delete" text appears in the record.
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<FakeScene>(); }
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& c) override {
        return std::make_unique<FakeCharacter>(c);
    }
    std::unique_ptr<TRuntimeInterface> NewInterface(const TBrnObjRef& i) override {
        return std::make_unique<FakeInterface>(i);
    }
    // Tests set the field to decide whether something usable lies under the mouse.
    bool IsCurrentObjectDetectable() override { return detectable; }
    wxString GetActionText() override { return actionText; }
    void AddRunningAction(const TBrnObjRef& a) override { note("run " + name(a)); }
    void ContinueRunningActions(int ms, bool) override { note("actions " + std::to_string(ms)); }
    void DeleteFinishedActions() override { note("deleteActions"); }
    void ClearActions() override { note("clearActions"); }
    void SaveActions() override { note("saveActions"); }
    void LoadActions() override { note("loadActions"); }
    void SaveAnimations() override { note("saveAnimations"); }
    // A start of "Walk" is recorded as "animStarted Walk", its end as "animStopped Walk".
    void RegisterEventHandlerAnim(bool started, const wxString& n) override {
        note(std::string(started ? "animStarted " : "animStopped ") + std::string(n.mb_str()));
    }
    void LoadAnimations() override { note("loadAnimations"); }
    void SavedObjectChanged() override { note("savedObjectChanged"); }
    void ContinueAnimations(int ms) override { note("animations " + std::to_string(ms)); }
    void ClearAnimations() override { note("clearAnimations"); }
    // The result is a counter value dressed as a pointer and must never be dereferenced. The first
    // one is 1001, which later shows up in texts such as "hide 1001". An empty object is still
    // recorded but yields null and uses up no number.
    TGAnimation* StartAnimation(const TBrnObjRef& a, int) override {
        note("start " + name(a));
        return a.IsEmpty() ? nullptr : reinterpret_cast<TGAnimation*>(++lastAnimation);
    }
    // Prints the handle as a number, so a text can be matched with the StartAnimation call that
    // returned it; null appears as 0.
    void HideAnimation(TGAnimation* a, int) override { note("hide " + std::to_string(reinterpret_cast<intptr_t>(a))); }
    void DrawAnimation(TGAnimation* a, const wxPoint& p) override {
        note("drawAnimation " + std::to_string(reinterpret_cast<intptr_t>(a)) + " at " + std::to_string(p.x) + "," +
             std::to_string(p.y));
    }
    bool HasData(TGAnimation*) override { return true; }
    // Draws from the same counter as animations, so an item and an animation never share a number.
    // Unlike StartAnimation it returns a handle for an empty object too.
    TItem* NewItem(const TBrnObjRef& i) override {
        note("item " + name(i));
        return reinterpret_cast<TItem*>(++lastAnimation);
    }
    // Deleting null leaves no trace, so tests need not expect a text when there was no item.
    void DeleteItem(TItem* i) override {
        if (i)
            note("deleteItem");
    }
    void DrawItem(TItem*, const wxPoint& p) override {
        note("drawItem at " + std::to_string(p.x) + "," + std::to_string(p.y));
    }
    // A fixed point that tests recognise when it is passed on unchanged.
    wxPoint PositionNextToItem(TItem*) override { return wxPoint(77, 88); }
    // The pointer is only printed as a number, here and in the calls below, so a test may pass any
    // made-up value.
    void AddRef(void* o) override { note("ref " + std::to_string(reinterpret_cast<intptr_t>(o))); }
    void Release(void* o) override { note("release " + std::to_string(reinterpret_cast<intptr_t>(o))); }
    // Seconds are recorded as whole milliseconds with the rest cut off: 0.25 becomes 250.
    void BehaviourUpdate(void* b, float s) override {
        note("behaviour " + std::to_string(reinterpret_cast<intptr_t>(b)) + " " + std::to_string(int(s * 1000)));
    }
    void BehaviourFixedUpdate(void* b) override { note("fixed " + std::to_string(reinterpret_cast<intptr_t>(b))); }
    void BehaviourRender(void* b) override { note("render " + std::to_string(reinterpret_cast<intptr_t>(b))); }
    void PluginUpdate(void* p) override { note("plugin " + std::to_string(reinterpret_cast<intptr_t>(p))); }
    // The value loses its fraction in the text: 2.9 is recorded as 2. The hook runs after the
    // note, so whatever the closure triggers stands behind its own call in the record.
    void CallFloat(void* c, float v) override {
        note("tween " + std::to_string(reinterpret_cast<intptr_t>(c)) + " " + std::to_string(int(v)));
        if (onCall)
            onCall(c);
    }
    void Call(void* c) override {
        note("call " + std::to_string(reinterpret_cast<intptr_t>(c)));
        // Calling an empty std::function throws, hence the test before the call.
        if (onCall)
            onCall(c);
    }
    // Runs inside a script call (a closure that starts tweens or delays).
    std::function<void(void*)> onCall;

    // The order must match the fields of TRuntimeServices. The services hold plain pointers into
    // this object, so they have to be reset before it is destroyed; ControlTest::TearDown does
    // that.
    void Install() { SetRuntimeServices(TRuntimeServices{this, this, this, this, &dialog, &consoles, this}); }

    FakeDialog dialog;
    FakeConsoles consoles;
    bool detectable = false;
    wxString actionText;
    // Raised before each use, so handles begin at 1001 and are never null.
    intptr_t lastAnimation = 1000;
};

// The parts of a project: the game element's content and the tables.
struct Project {
    std::string game;  // children of <Game>
    std::string gameAttributes;
    std::string tables;  // the table elements
    // The attributes land inside the Game tag and the tables follow after its end. All parts are
    // inserted as they are, so special characters must already be escaped. The 320 by 200
    // resolution is fixed here, and tests of window borders depend on it.
    std::string Text() const {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<BrennacAdventure projectType=\"0\" revision=\"1\" version=\"207\">\n"
               "<Game GameGameName=\"Control Test\" GameCompanyName=\"Tests\" " +
               gameAttributes + ">\n<GameWindowResolution x=\"320\" y=\"200\"/>\n" + game + "</Game>\n" + tables +
               "</BrennacAdventure>\n";
    }
};

// link("GameFirstScene", 0, 4) gives <GameFirstScene parentLink="F" id="0" tableId="4"/>.
inline std::string link(const char* field, int id, int table, bool parent = false) {
    return std::string("<") + field + " parentLink=\"" + (parent ? "T" : "F") + "\" id=\"" + std::to_string(id) +
           "\" tableId=\"" + std::to_string(table) + "\"/>";
}
// Wraps one Link element per id in the field's element; without ids the element stays empty.
inline std::string links(const char* field, const std::vector<int>& ids, int table, bool parent = false) {
    std::string out = std::string("<") + field + ">";
    for (int id : ids)
        out += link("Link", id, table, parent);
    return out + "</" + field + ">";
}

// A hero on a room, the usual start.
inline Project HeroProject() {
    Project p;
    p.game = link("GameFirstCharacter", 0, 0) + link("GameFirstScene", 0, 4);
    // The ids have to agree with the links above: character 0 of table 0 starts in scene 0 of
    // table 4. No link leads to Garden; it is there for tests that need a second scene.
    p.tables = "<Characters tableId=\"0\"><Character id=\"0\" name=\"Hero\">" + link("CharacterStartScene", 0, 4) +
               "<CharacterStartPos x=\"10\" y=\"20\"/></Character></Characters>\n"
               "<Scenes tableId=\"4\"><Scene id=\"0\" name=\"Room\"/><Scene id=\"1\" name=\"Garden\"/></Scenes>\n";
    return p;
}

// Owns the game control and the fakes around it. Much of the state involved is global, so SetUp
// and TearDown both put it back to a known start and no test depends on the one before.
class ControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        EE()->Reset();
        recorder = Recorder();
        g_recorder = &recorder;
        runtime.Install();
        char cwd[4096];
        // If the directory can't be read, oldCwd stays empty and TearDown does not try to change
        // back.
        if (getcwd(cwd, sizeof cwd))
            oldCwd = cwd;
        EngineUpdatePaused = MainLoopsPaused = false;
        wxLog::SetLogLevel(wxLOG_Info);
    }
    // The control goes first, while services and recorder are still in place, because destroying
    // it can reach the fakes' destructors and their notes. A hook in g_onNote can still run then,
    // after the test body has ended, so it must not use the body's locals.
    void TearDown() override {
        delete control;
        control = nullptr;
        g_pGameControl = nullptr;
        ResetRuntimeServices();
        g_recorder = nullptr;
        g_onNote = nullptr;
        EE()->Reset();
        // Reported as a failure because later tests would otherwise run in the wrong directory.
        if (!oldCwd.empty() && chdir(oldCwd.c_str()) != 0)
            ADD_FAILURE() << "cwd";
        EngineUpdatePaused = MainLoopsPaused = false;
        SetControlTicks(nullptr);
        wxLog::SetLogLevel(wxLOG_Max);
    }
    // Writes the project and loads it into a new game control without
    // graphics; false when loading fails.
    bool Load(const Project& project, const std::string& file = "game.xml") {
        brntest::writeBytes(dir / file, project.Text());
        // Stored in the member before loading, so TearDown deletes it even when loading fails. A
        // test that loads a second time has to delete the first control itself.
        control = new TGameControl();
        wxString name = wxString(dir / file);
        wxString password;
        if (!control->PreLoad(name, password, true))
            return false;
        return control->LoadAndInitGame(name, password, wxString(), true, [] { return true; });
    }
    // Searches the table for the id and returns an empty reference when nothing matches. With
    // HeroProject, Object(4, 1) is Garden. Needs a loaded game.
    TBrnObjRef Object(int table, int id) {
        TBList list;
        control->GetGame()->GetList(table, list, false);
        for (TBrennacObject* o : list)
            if (TBrnObjRef(o).GetId().nr == id)
                return TBrnObjRef(o);
        return TBrnObjRef();
    }
    // Tests only the start of each text: "draw" also returns "drawOld Room" and "drawItem at
    // 50,60", while "draw " with its space does not.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : recorder.calls)
            if (c.rfind(prefix, 0) == 0)
                out.push_back(c);
        return out;
    }

    brntest::TempDir dir{"brn_control"};
    Recorder recorder;
    FakeRuntime runtime;
    TGameControl* control = nullptr;
    std::string oldCwd;
};

// A loaded game with the player's Lua state and libraries.
class LuaControlTest : public ControlTest {
protected:
    void SetUp() override { ControlTest::SetUp(); }
    // The game has to be loaded first, since InitCommands takes it. The result is false when
    // loading fails or no Lua state exists afterwards.
    bool LoadWithLua(const Project& project) {
        if (!Load(project))
            return false;
        InitCommands(control->GetGame(), wxString(dir.path()), wxString(dir.path()), wxString(dir.path()));
        InitPlayerCommands();
        InitDrawLua();
        InitSystemLua();
        // As the player does before the game's first script.
        if (L)
            StoreNamesOfInternalGlobalVars();
        return L != nullptr;
    }
    // The game is deleted while the Lua state is still open, and only then is the state closed.
    // The delete in the base class then meets a null pointer and does nothing.
    void TearDown() override {
        delete control;
        control = nullptr;
        CloseCommands();
        ControlTest::TearDown();
    }
    // The global as text (tostring), "nil" when unset.
    static std::string Global(const char* name) {
        // The value and its text both sit on the stack until settop clears it, so the text is
        // copied before. Clearing removes everything, so this must not be called from inside a
        // running Lua function. A global holding the string "nil" looks the same as an unset one.
        lua_getglobal(L, name);
        const std::string out = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, 0);
        return out;
    }
    // Scripts hand their results back through globals, which the tests then read with Global.
    static bool Run(const std::string& chunk) { return LuaDoString(chunk, "test"); }
};

}  // namespace controltest
