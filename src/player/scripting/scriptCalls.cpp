#include "player/scripting/scriptCalls.h"

#include <string>

#include "player/components/componentServices.h"
#include "player/runtimeServices.h"
#include "player/texts/textServices.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelHandlers.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelScope.h"
#include "zorbel/zbStruct.h"

namespace {

int mouseSlot(TBehaviourKind kind) {
    switch (kind) {
    case eGameBehaviour: return zbslot::GameMouseEvent;
    case eSceneBehaviour: return zbslot::SceneMouseEvent;
    case eInterfaceBehaviour: return zbslot::InterfaceMouseEvent;
    case eObjectBehaviour: return zbslot::ObjectMouseEvent;
    case eButtonBehaviour: return zbslot::ButtonMouseEvent;
    case eCharacterBehaviour: return zbslot::CharacterMouseEvent;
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

// The script wrapper of a text, with one reference of its own; null when it
// could not be made (the trap reported why).
void* wrapText(const TBrnObjRef& text) { return ComponentServices().WrapObject(text); }

bool noStop() { return false; }

// Every text hook a script registered sees the new part, each call under a
// trap of its own: a failing hook ends only its call.
void callTextHooks(const TBrnObjRef& text) {
    const std::vector<void*>& hooks = TextTextHooks();
    if (hooks.empty())
        return;
    void* wrapper = wrapText(text);
    if (!wrapper)
        return;
    ZbEachHeld(hooks, noStop, [&](void* hook) { ZbCallSlot(hook, 0, wrapper); });
    ZbReleaseTrapped(wrapper);
}

struct RenderCall {
    void* hook;
    void* text;
    varr* lines;
    varr* widths;
    wxPoint* position;
    int32_t alignment;
    float alpha;
    bool drawn;
};

void runRenderHook(void* context) {
    auto* c = static_cast<RenderCall*>(context);
    auto* object = static_cast<Struct*>(c->hook);
    using Render = bool (*)(void*, void*, varr*, varr*, wxPoint*, int32_t, float);
    c->drawn = reinterpret_cast<Render>(object->vtable[0])(c->hook, c->text, c->lines, c->widths, c->position,
                                                           c->alignment, c->alpha);
}

// Every render hook a script registered may draw the text itself and move
// it; the last hook's answer says whether it was drawn.
bool callRenderHooks(const TBrnObjRef& text, const std::vector<wxString>& lines, const std::vector<int>& widths,
                     wxPoint& position, float alpha, int alignment) {
    const std::vector<void*>& hooks = TextRenderHooks();
    if (hooks.empty())
        return false;
    void* wrapper = wrapText(text);
    varr* lineArray = ZbTryNewArray(varr_addr_string, static_cast<int64_t>(lines.size()));
    varr* widthArray = ZbTryNewArray(varr_addr_int, static_cast<int64_t>(widths.size()));
    bool drawn = false;
    if (wrapper && lineArray && widthArray) {
        auto* strings = reinterpret_cast<zb_string*>(lineArray->Elements());
        for (size_t i = 0; i < lines.size(); ++i)
            strings[i].Set(std::string(lines[i].mb_str()));
        auto* ints = reinterpret_cast<int32_t*>(widthArray->Elements());
        for (size_t i = 0; i < widths.size(); ++i)
            ints[i] = widths[i];
        ZbEachHeld(hooks, noStop, [&](void* hook) {
            auto* object = static_cast<Struct*>(hook);
            if (!object->vtable || !object->vtable[0])
                return;
            RenderCall call{hook, wrapper, lineArray, widthArray, &position, alignment, alpha, false};
            drawn = ZbTrappedCall(&runRenderHook, &call) == ZbTrapResult::Done && call.drawn;
        });
    }
    for (void* held : {static_cast<void*>(lineArray), static_cast<void*>(widthArray), wrapper})
        if (held)
            ZbReleaseTrapped(held);
    return drawn;
}

}  // namespace

void InstallScriptCalls() {
    TRuntimeServices services = Runtime();
    services.scripts = &scriptCalls;
    SetRuntimeServices(services);
    TTextTypedHooks& texts = TextTypedHooks();
    texts.text.assign(1, callTextHooks);
    texts.render.assign(1, callRenderHooks);
}
