#include "player/scripting/drawLua.h"

#include "player/animation/animationGame.h"
#include "player/scene/sceneGame.h"
#include "player/scene/sceneLightmap.h"
#include "player/character/characterGame.h"
#include "player/scripting/movieZorbel.h"
#include "player/scripting/objectLua.h"
#include "player/scriptFrameHooks.h"
#include "player/textscrollpane.h"

#include <lua.hpp>

#include <cmath>

#include "base/wxlog.h"
#include "graphics/graphics.h"
#include "graphics/graphicsSubSystem.h"
#include "media/tilemap.h"
#include "data/brennacobject.h"
#include "player/components/componentServices.h"
#include "player/runtimeServices.h"
#include "player/object/objectRuntime.h"
#include "script/brnLua.h"
#include "script/luadebug.h"
#include "script/luaconvert.h"
#include "player/interface/interfaceEvth.h"
#include "zorbel/runtime/ZorbelBehaviours.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/ZorbelWrappers.h"

std::vector<std::string> luaDrawBeforeScene;
std::vector<std::string> luaDrawAfterScene;
std::vector<std::string> luaDrawAfterInterfaces;
std::vector<void*> luaDrawBeforeSceneZb;
std::vector<void*> luaDrawAfterSceneZb;
std::vector<void*> luaDrawAfterInterfacesZb;
void* curZbDraw = nullptr;

void RunDrawHooks(std::vector<std::string>& chunks, std::vector<void*>& closures) {
    for (size_t i = 0; i < chunks.size(); ++i) {
        const std::string chunk = chunks[i];
        LuaDoString(chunk, chunk);
    }
    for (size_t i = 0; i < closures.size(); ++i) {
        void* function = closures[i];
        curZbDraw = function;
        // The function may remove itself while it runs.
        static_cast<Struct*>(function)->count += 1;
        ZbCallSlot(function, 2);
        ZbTrappedCall([](void* f) { ScopeFuncDeref(f); }, function);
    }
    // Not left pointing at a function that may be gone before the next walk.
    curZbDraw = nullptr;
}

void ClearDrawHooks() {
    luaDrawBeforeScene.clear();
    luaDrawAfterScene.clear();
    luaDrawAfterInterfaces.clear();
}

namespace {

// graphics.addDrawFunc(chunk [, place]): place 0 before the scene, 1 (the
// default) after the scene, 2 after the interfaces.
int addDrawFunc(lua_State* state) {
    const char* chunk = luaL_checkstring(state, 1);
    const lua_Integer place = luaL_optinteger(state, 2, 1);
    std::vector<std::string>* lists[3] = {&luaDrawBeforeScene, &luaDrawAfterScene, &luaDrawAfterInterfaces};
    if (place < 0 || place > 2) {
        wxLog::log(wxLOG_Error, L"graphics.addDrawFunc: place %d is none of 0, 1 and 2", static_cast<int>(place));
        return 0;
    }
    lists[place]->push_back(chunk);
    return 0;
}

// The script shader of a 1-based index; null (logged) outside the list.
TShader* scriptShader(lua_State* state, const char* function) {
    const lua_Integer index = luaL_checkinteger(state, 1);
    if (index < 1 || static_cast<size_t>(index) > shader_list.size() || !shader_list[index - 1]) {
        wxLog::log(wxLOG_Error, L"graphics.%s: there is no shader %lld", wxString(function),
                   static_cast<long long>(index));
        return nullptr;
    }
    return shader_list[index - 1];
}

// graphics.shaderDrawCallback(index, functionName): the named function
// draws the shader's sprites instead of the renderer.
int shaderDrawCallback(lua_State* state) {
    const char* name = luaL_checkstring(state, 2);
    if (TShader* shader = scriptShader(state, "shaderDrawCallback"))
        shader->luaDrawCallback = name;
    return 0;
}

// graphics.shaderCallback(index, functionName): the named function is
// called before the shader draws a data object.
int shaderCallback(lua_State* state) {
    const char* name = luaL_checkstring(state, 2);
    if (TShader* shader = scriptShader(state, "shaderCallback"))
        shader->luaCallback = name;
    return 0;
}

int lockAspectRatio(lua_State*) {
    g_unlockAspect = false;
    return 0;
}

int unlockAspectRatio(lua_State*) {
    g_unlockAspect = true;
    return 0;
}

// Calls the global function name with the arguments pushed by push.
template <class Push>
void callNamed(const std::string& name, const char* caller, Push push) {
    if (!L || name.empty())
        return;
    lua_getglobal(L, name.c_str());
    if (lua_type(L, -1) != LUA_TFUNCTION) {
        lua_pop(L, 1);
        wxLog::log(wxLOG_Error, L"The shader callback %s is no Lua function.", wxString(name));
        return;
    }
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    LuaDebugName(caller);
    const int n = push();
    LuaDoRef(ref, n);
    LuaDebugName("");
    luaL_unref(L, LUA_REGISTRYINDEX, ref);
}

// The renderer's callback: (vertices, width, height) with the 16 floats x,
// y, u, v of the four corners in one table.
void drawCallback(TShader* shader, const float* vertices, int width, int height, TTexture*) {
    callNamed(shader->luaDrawCallback, "ShaderDrawCallback", [&] {
        lua_createtable(L, 16, 0);
        for (int i = 0; i < 16; ++i) {
            lua_pushnumber(L, vertices[i]);
            lua_rawseti(L, -2, i + 1);
        }
        lua_pushinteger(L, width);
        lua_pushinteger(L, height);
        return 3;
    });
}

void addFunction(lua_State* state, const char* name, lua_CFunction f) {
    lua_pushstring(state, name);
    lua_pushcfunction(state, f);
    lua_rawset(state, -3);
}

}  // namespace

// The hub's shader callback: the drawn data object (nil for none).
void ShaderCallbackLua(TShader* shader, TBrennacObject* object) {
    if (!shader)
        return;
    callNamed(shader->luaCallback, "ShaderCallback", [&] {
        ConvertToLua(TBrnObjRef(object));
        return 1;
    });
}

namespace {

// The hub reaches the shaders' script callbacks through its services.
class TScriptComponentServices : public EComponentServices {
public:
    void ShaderCallback(TShader* shader, TBrennacObject* object) override { ShaderCallbackLua(shader, object); }
    void ScrollPaneRender(TextScrollPane* pane) override { pane->Render(); }
    bool CallTrapped(void (*fn)(void*), void* context) override {
        return ZbTrappedCall(fn, context) == ZbTrapResult::Done;
    }
    // A callback object is a closure: slot 2 invokes it.
    void CallScriptCallback(void* closure) override {
        if (closure)
            ZbCallSlot(closure, 2);
    }
    void ReleaseScriptObject(void* object) override { StructDeref(object); }
    // Under the trap: a wrapper that cannot be made is a null result here.
    void* WrapObject(const TBrnObjRef& ref) override {
        struct Call {
            const TBrnObjRef* ref;
            void* wrapper;
        } call{&ref, nullptr};
        ZbTrappedCall(
            [](void* c) {
                auto* w = static_cast<Call*>(c);
                w->wrapper = BrnObj::Construct(*w->ref);
            },
            &call);
        return call.wrapper;
    }
    void* ConstructScriptObject(FunctionDef* ctor, unsigned long count, MIR_val_t* args) override {
        return ZBConstruct(ctor, count, args);
    }
    // Entities show their running animations through these.
    bool AnimationCanDraw(TGAnimation* a) override { return AnimationEntryCanDraw(a); }
    void AnimationDraw(TGAnimation* a, const TMatrix3& m, float alpha, unsigned colour, int direction,
                       TShader* shader) override {
        AnimationEntryDraw(a, m, alpha, RendererColour(colour), direction, shader);
    }
    // The running scene's tint and savegame slots.
    unsigned SceneGetTint(TGScene* scene, TBrennacObject* object, const wxPoint& point) override {
        return scene ? scene->GetTint(TBrnObjRef(object), point) : 0xFFFFFF;
    }
    void SceneDrawSaveGames(TGScene* scene) override {
        if (scene)
            scene->DrawSaveGames();
    }
    void SceneDrawSaveGameNames(TGScene* scene) override {
        if (scene)
            scene->DrawSaveGameNames();
    }
    bool AnimationHasData(TGAnimation* a) override { return AnimationEntryHasData(a); }
    void AnimationSetPosition(TGAnimation* a, const wxPoint& p, float size) override {
        AnimationEntrySetPosition(a, p, size);
    }
    void AnimationHide(TGAnimation* a, int entity) override { AnimationEntryHide(a, entity); }
    const TSprite* AnimationCurrentSprite(TGAnimation* a, wxPoint* p) override { return AnimationEntrySprite(a, p); }
    int AnimationSizePercent(TGAnimation* a) override { return AnimationEntrySizePercent(a); }
    bool AnimationModelRect(TGAnimation* a, const wxRect& r, wxRect* out) override {
        return AnimationEntryModelRect(a, r, out);
    }
    bool AnimationBonesRect(TGAnimation* a, wxRect* out) override { return AnimationEntryBonesRect(a, out); }
    // Scene objects: their behaviours' Render, particles and movies.
    void RenderObjectBehaviours(TObject* o) override { RenderTObjectBehaviours(o); }
    void RenderButtonBehaviours(TButton* b) override { ::RenderButtonBehaviours(b); }
    void RenderInterfaceBehaviours(TGInterface* i) override { ::RenderInterfaceBehaviours(i); }
    void ParticlesUpdate(ParticleContainer* c) override { UpdateParticleContainer(c); }
    void ParticlesDraw(ParticleContainer* c, const TMatrix3& m, float alpha) override {
        DrawParticleContainer(c, m, alpha);
    }
    void ParticlesDelete(ParticleContainer* c) override { DeleteParticleContainer(c); }
    wxSize MovieSize(TMovie* m) override { return SceneMovieSize(m); }
    bool MovieNowaitDraw(TMovie* m, float x, float y, float w, float h) override {
        return SceneMovieDraw(m, x, y, w, h);
    }
    void MovieFinishAndDelete(TMovie* m) override { FinishAndDeleteMovie(m); }
    EMovieEndCallbacks MovieTakeEndCallbacks(TMovie* m) override {
        EMovieEndCallbacks callbacks;
        callbacks.scriptCallback = TakeMovieScriptCallback(m);
        callbacks.luaRef = TakeMovieLuaCallback(m);
        return callbacks;
    }
    // Tile maps of scene objects: drawn under the entity's transform, owned by
    // the entity.
    void TileMapRender(TMXRenderer* map, const TMatrix3& transform) override { map->Render(transform); }
    void TileMapDelete(TMXRenderer* map) override { delete map; }
    // Characters: the direction they are drawn in, their placement after
    // scaling, and the size the way system gives their position.
    int CharacterGetDirection(TGCharacter* c) override { return c->GetDirection(); }
    void CharacterUpdateSpriteRect(TGCharacter* c) override { c->UpdateSpriteRect(); }
    float WayCalculatedSize(TGWaySystem* w, const wxPoint& p) override { return w->GetCalculatedSize(p); }
};
TScriptComponentServices scriptComponentServices;

void drawPlace(TScriptDrawPlace place) {
    switch (place) {
    case eDrawBeforeScene: RunDrawHooks(luaDrawBeforeScene, luaDrawBeforeSceneZb); break;
    case eDrawAfterScene: RunDrawHooks(luaDrawAfterScene, luaDrawAfterSceneZb); break;
    case eDrawAfterInterfaces: RunDrawHooks(luaDrawAfterInterfaces, luaDrawAfterInterfacesZb); break;
    }
}

}  // namespace

void InitDrawLua() {
    ClearDrawHooks();
    g_shaderDrawCallback = drawCallback;
    SetComponentServices(&scriptComponentServices);
    ScriptFrameHooks().draw = drawPlace;
    if (!L)
        return;
    LuaPushGlobalTable(L, "graphics");
    addFunction(L, "addDrawFunc", addDrawFunc);
    addFunction(L, "shaderDrawCallback", shaderDrawCallback);
    addFunction(L, "shaderCallback", shaderCallback);
    addFunction(L, "lockAspectRatio", lockAspectRatio);
    addFunction(L, "unlockAspectRatio", unlockAspectRatio);
    lua_pop(L, 1);
    InitLightmapLua();
}
