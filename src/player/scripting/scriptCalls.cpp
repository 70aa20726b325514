#include "player/scripting/scriptCalls.h"

#include <string>

#include "player/control/runtimeServices.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbStruct.h"

namespace {

int mouseSlot(TBehaviourKind kind) {
    switch (kind) {
        case eGameBehaviour:
            return zbslot::GameMouseEvent;
        case eSceneBehaviour:
            return zbslot::SceneMouseEvent;
        case eInterfaceBehaviour:
            return zbslot::InterfaceMouseEvent;
        case eObjectBehaviour:
            return zbslot::ObjectMouseEvent;
        case eButtonBehaviour:
            return zbslot::ButtonMouseEvent;
        case eCharacterBehaviour:
            return zbslot::CharacterMouseEvent;
    }
    return -1;
}

// The key event as scripts lay it out: the text is a script string.
struct ScriptKeyEvent {
    int32_t Type;
    int32_t KeyCode;
    zb_string Char;
    int32_t Mod;
};

class TZbScriptCalls : public TScriptCallService {
public:
    void AddRef(void* object) override { StructRef(object); }
    // The last release may run script destructors.
    void Release(void* object) override {
        if (object)
            ZbReleaseTrapped(object);
    }
    void BehaviourUpdate(void* b, float seconds) override { ZbCallSlot(b, zbslot::GameUpdate, seconds); }
    void BehaviourFixedUpdate(void* b) override { ZbCallSlot(b, zbslot::GameFixedUpdate); }
    void BehaviourRender(void* b) override { ZbCallSlot(b, zbslot::GameRender); }
    void PluginUpdate(void* plugin) override { ZbCallSlot(plugin, zbslot::PluginUpdate); }
    // Closures and coroutines both run through slot 2 (invoke, Resume).
    void CallFloat(void* closure, float value) override { ZbCallSlot(closure, 2, value); }
    void Call(void* object) override { ZbCallSlot(object, 2); }
    void BehaviourMouseEvent(void* b, TBehaviourKind kind, TBehaviourMouseEvent& e) override {
        ZbCallSlot(b, mouseSlot(kind), static_cast<void*>(&e));
    }
    void BehaviourKeyboardEvent(void* b, TBehaviourKeyEvent& e) override {
        ScriptKeyEvent key{e.Type, e.KeyCode, {}, e.Mod};
        key.Char.Set(e.Char);
        ZbCallSlot(b, zbslot::GameKeyboardEvent, static_cast<void*>(&key));
        zb_string::CleanUp(&key.Char);
    }
    void BehaviourControllerEvent(void* b, TBehaviourControllerEvent& e) override {
        ZbCallSlot(b, zbslot::GameControllerEvent, static_cast<void*>(&e));
    }
    // Scene behaviours have neither: their slots 2 and 3 are BeginScene and
    // EndScene.
    void BehaviourAwake(void* b, TBehaviourKind kind) override {
        if (kind != eSceneBehaviour)
            ZbCallSlot(b, 2);
    }
    void BehaviourOnDestroy(void* b, TBehaviourKind kind) override {
        if (kind != eSceneBehaviour)
            ZbCallSlot(b, 3);
    }
    bool PluginLoad(void* plugin) override { return ZbCallLoad(plugin); }
    void LoadClasses(const TBList& containers) override {
        TBList objects = containers;
        LoadZorbelClasses(objects, std::string());
    }
};

TZbScriptCalls scriptCalls;

}  // namespace

void InstallScriptCalls() {
    TRuntimeServices services = Runtime();
    services.scripts = &scriptCalls;
    SetRuntimeServices(services);
}
