// Game control with recording neighbours for the input paths: the object
// manager, scenes and interfaces with places under the mouse, the dialog,
// the console and typed-script behaviours, each call noted in order.
#pragma once

#include <map>
#include <utility>

#include "player/cursorControl.h"
#include "player/control/gameController.h"
#include "player/scripting/inputLua.h"
#include "player/scripting/textscrollpaneLua.h"
#include "player/textscrollpane.h"
#include "control_fixture.h"

namespace controltest {

// Stands in for what the controller's input code talks to and turns each noted call into one line
// of text in the shared recorder. A test sets the plain fields of the fakes, which then answer the
// controller's questions, such as what lies under the mouse. InputTest installs the runtime as the
// service provider, LoadInput loads a project and its Lua side, and Seen hands back the recorded
// lines in call order. The services must be installed before a project is loaded, because the
// scenes and interfaces are created through them.
inline std::string num(const void* p) { return std::to_string(reinterpret_cast<intptr_t>(p)); }
inline std::string pt(const wxPoint& p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

struct InputScene : FakeScene {
    int under = -1;
    int entity = -1;
    void SelectSavegame(const wxPoint& p) override { note("selectSavegame " + pt(p)); }
    int GetObject(const wxPoint&) override { return under; }
    int GetEntity() const override { return entity; }
    // Shifts x by 1000, so (5,6) becomes (1005,6) and a recorded point shows whether it was
    // converted to scene coordinates.
    wxPoint GetRelativePoint(const wxPoint& p) override { return wxPoint(p.x + 1000, p.y); }
    using TRunningScene::GetObject;
};

struct InputInterface : FakeInterface {
    using FakeInterface::FakeInterface;
    // Starts with no width or height and so contains no point: the interface is not under the
    // mouse until a test gives it a size. The right and bottom edges lie outside.
    wxRect rect;
    int under = -1;
    int entity = -1;
    bool IsInside(const wxPoint& p) override { return rect.Contains(p); }
    int GetObject(const wxPoint&) override { return under; }
    int GetEntity() const override { return entity; }
    using TRuntimeInterface::GetObject;
};

struct InputCharacter : FakeCharacter {
    using FakeCharacter::FakeCharacter;
    void UpdateCharacter(int) override {}
};

struct InputDialog : FakeDialog {
    void HandleMouseMove(const wxPoint& p) override { note("dialogMove " + pt(p)); }
    void HandleMouseClick() override { note("dialogClick"); }
    void HandleMouseWheel(int m) override { note("dialogWheel " + std::to_string(m)); }
};

struct InputConsoles : FakeConsoles {
    bool open = false;
    // Noted whether the console is open or not; only the return value, which says if the console
    // took the key, follows the flag.
    bool HandleKeyEvent(int type, const wxString&, int key, int) override {
        note("console " + std::to_string(type) + " " + std::to_string(key));
        return open;
    }
};

struct InputRuntime : FakeRuntime {
    // The object manager.
    int currentEntity = -1;
    bool empty = true;
    bool walkable = false;
    // Leaves currentEntity as it is; a test that needs a current object sets that field itself.
    void MouseMove(int e) override { note("hover " + std::to_string(e)); }
    void HandleEvent(int ev) override { note("interact " + std::to_string(ev)); }
    bool IsCurrentObjectEmpty() override { return empty; }
    bool IsCurrentObjectWalkable() override { return walkable; }
    void RemoveItem(bool) override { note("putDown"); }
    int GetCurrentEntity() override { return currentEntity; }
    std::map<std::pair<int, int>, std::vector<void*>> entityLists;
    // An entity without a list gives null, not an empty list. Otherwise the caller gets the map's
    // own vector, so a change made from the during hook reaches a caller that is still walking
    // through it.
    std::vector<void*>* EntityBehaviours(int e, TBehaviourKind k) override {
        auto it = entityLists.find({e, int(k)});
        return it == entityLists.end() ? nullptr : &it->second;
    }
    void SkipCutscene() override { note("skipCutscene"); }

    // Typed-script behaviours: "mouse <kind> <behaviour> <type> <button>".
    std::function<void(void*)> during;
    void BehaviourMouseEvent(void* b, TBehaviourKind k, TBehaviourMouseEvent& e) override {
        note("mouse " + std::to_string(int(k)) + " " + num(b) + " " + std::to_string(e.Type) + " " +
             std::to_string(e.Button));
        // The hook runs after the note, so whatever it causes is recorded behind the event that
        // triggered it. The test is needed because calling an empty std::function throws.
        if (during)
            during(b);
    }
    void BehaviourKeyboardEvent(void* b, TBehaviourKeyEvent& e) override {
        note("key " + num(b) + " " + std::to_string(e.Type) + " " + std::to_string(e.KeyCode) + " " + e.Char + " " +
             std::to_string(e.Mod));
        if (during)
            during(b);
    }
    void BehaviourControllerEvent(void* b, TBehaviourControllerEvent& e) override {
        char value[32];
        // %g drops trailing zeros, so 0.5 is noted as 0.5 and 1.0 as 1, where std::to_string would
        // write 0.500000.
        std::snprintf(value, sizeof value, "%g", e.Value);
        note("pad " + num(b) + " " + std::to_string(e.Type) + " " + value + " " + std::to_string(e.Axis) + " " +
             std::to_string(e.Device) + " " + std::to_string(e.Button));
    }
    void BehaviourAwake(void* b, TBehaviourKind k) override { note("awake " + std::to_string(int(k)) + " " + num(b)); }
    void BehaviourOnDestroy(void* b, TBehaviourKind k) override {
        note("onDestroy " + std::to_string(int(k)) + " " + num(b));
    }
    std::unique_ptr<TRunningScene> NewScene() override { return std::make_unique<InputScene>(); }
    std::unique_ptr<TRuntimeInterface> NewInterface(const TBrnObjRef& i) override {
        return std::make_unique<InputInterface>(i);
    }
    std::unique_ptr<TRuntimeCharacter> NewCharacter(const TBrnObjRef& c) override {
        return std::make_unique<InputCharacter>(c);
    }
    // Hands out raw pointers to this object and two of its members, so it has to outlive their
    // use.
    void InstallInput() {
        SetRuntimeServices(TRuntimeServices{this, this, this, this, &inputDialog, &inputConsoles, this});
    }
    InputDialog inputDialog;
    InputConsoles inputConsoles;
};

class InputTest : public LuaControlTest {
public:
    // The cases' set-up functions reach these.
    using ControlTest::control;
    using ControlTest::Object;
    using LuaControlTest::Run;

protected:
    void SetUp() override {
        LuaControlTest::SetUp();
        input.currentEntity = -1;
        input.empty = true;
        input.walkable = false;
        input.entityLists.clear();
        input.during = nullptr;
        input.inputDialog.running = false;
        input.inputConsoles.open = false;
        // Comes after the base set-up, so that these services are the ones in place when a test
        // loads its project.
        input.InstallInput();
    }
    void TearDown() override {
        // The controller is torn down while the services still point at input; they are reset
        // before that member is destroyed.
        LuaControlTest::TearDown();
        ResetRuntimeServices();
    }
    bool LoadInput(const Project& p) {
        if (!LoadWithLua(p))
            return false;
        // Lets scripts write into the same recorder, which puts their lines in order with the
        // engine's calls. It is registered before InitScripts so that scripts find it from the
        // start.
        lua_register(L, "note", [](lua_State* s) {
            note(luaL_checkstring(s, 1));
            return 0;
        });
        InitInputLua();
        InitTextScrollPaneLua();
        control->InitScripts();
        control->InitAfterLoadingScreen();
        return true;
    }

public:
    // The unchecked cast holds because NewScene of the installed runtime creates InputScene
    // objects.
    InputScene* Scene() { return static_cast<InputScene*>(control->GetScene()); }
    InputInterface* Interface(size_t i) { return static_cast<InputInterface*>(control->GetAllInterfaces()[i]); }

protected:
    // The calls that are not references taken and given back.
    std::vector<std::string> Seen() const {
        std::vector<std::string> out;
        for (const std::string& c : recorder.calls)
            if (c.rfind("ref ", 0) != 0 && c.rfind("release ", 0) != 0)
                out.push_back(c);
        return out;
    }
    void Clear() { recorder.calls.clear(); }

public:
    InputRuntime input;
};

}  // namespace controltest
