#include "player/scripting/objectLua.h"

#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "base/wxlog.h"
#include "graphics/graphics.h"
#include "media/particleSystem.h"
#include "player/components/components.h"
#include "player/components/entitySystem.h"
#include "player/gameParts.h"
#include "player/runtimeServices.h"
#include "player/object/objectRuntime.h"
#include "player/scene/sceneGame.h"
#include "script/brennacobjectLua.h"
#include "script/brnLua.h"
#include "script/luaconvert.h"
#include "script/objectto.h"
#include "script/particlesLua.h"
#include "script/playercommands.h"

namespace {

// The Lua end callback of each movie that has one.
std::unordered_map<TMovie*, int>& movieCallbacks() {
    static std::unordered_map<TMovie*, int> map;
    return map;
}

// The live entity of the scene object of the handle at index; -1 when the
// object is not in the running scene. Raises for a value that is no handle.
int sceneEntity(lua_State* state, int index) {
    LuaBrennacObject* h = CheckBrennacObject(state, index, false);
    if (!h->object || !GameParts())
        return -1;
    const int entity = GameParts()->GetObject(TBrnObjRef(h->object));
    return entity >= 0 && EE()->IsAlive(static_cast<uint32_t>(entity)) ? entity : -1;
}

// getParticles(object): the scene object's particle system, the same handle
// on every call; nothing when it shows none or is no scene object.
int getParticles(lua_State* state) {
    const int entity = sceneEntity(state, 1);
    LuaBrennacObject* h = CheckBrennacObject(state, 1, false);
    if (entity < 0 || h->object->GetId().table != eObjects)
        return 0;
    const uint32_t e = static_cast<uint32_t>(entity);
    RParticles* particles = EE()->FGet<RParticles>(e);
    if (!particles || !particles->container)
        return 0;
    if (RParticlesLuaIndex* index = EE()->FGet<RParticlesLuaIndex>(e); index && index->luaRef != -1) {
        lua_rawgeti(state, LUA_REGISTRYINDEX, index->luaRef);
        return 1;
    }
    PushBorrowedParticleSystem(state, BorrowParticleContainer(particles->container));
    lua_pushvalue(state, -1);
    const int ref = luaL_ref(state, LUA_REGISTRYINDEX);
    EE()->FAssignOrReplace<RParticlesLuaIndex>(e, RParticlesLuaIndex{ref});
    return 1;
}

// playObjectMovie(object, file [, blend [, size [, offset [, onEnd [, loop]]]]]):
// plays the file into the scene object; onEnd runs once when it has ended.
// True when the movie started.
int playObjectMovie(lua_State* state) {
    CheckBrennacObject(state, 1, false);
    const char* path = luaL_checkstring(state, 2);
    const bool blend = lua_toboolean(state, 3) != 0;
    const double size = luaL_optnumber(state, 4, 1.0);
    double x = 0, y = 0;
    if (lua_istable(state, 5)) {
        lua_getfield(state, 5, "x");
        lua_getfield(state, 5, "y");
        x = luaL_optnumber(state, -2, 0);
        y = luaL_optnumber(state, -1, 0);
        lua_pop(state, 2);
    }
    const bool hasCallback = lua_type(state, 6) == LUA_TFUNCTION;
    if (!hasCallback && !lua_isnoneornil(state, 6))
        return luaL_argerror(state, 6, "function expected");
    const bool loop = lua_toboolean(state, 7) != 0;
    if (!std::isfinite(size) || !std::isfinite(x) || !std::isfinite(y)) {
        wxLog::log(wxLOG_Error, L"graphics.playObjectMovie: the numbers must be finite");
        lua_pushboolean(state, 0);
        return 1;
    }
    const int entity = sceneEntity(state, 1);
    LuaBrennacObject* h = CheckBrennacObject(state, 1, false);
    TMovie* movie = nullptr;
    if (entity >= 0) {
        wxString file(path);
        if (file.StartsWith(L"brnpath:"))
            file = file.Mid(8);
        movie = StartObjectMovie(TBrnObjRef(h->object), wxFileName(file), blend, static_cast<float>(size),
                                 wxPoint(brnLuaToInt(x), brnLuaToInt(y)), loop);
    } else {
        wxLog::log(wxLOG_Error, L"graphics.playObjectMovie: the object is not in the running scene");
    }
    if (movie && hasCallback) {
        lua_pushvalue(state, 6);
        movieCallbacks()[movie] = luaL_ref(state, LUA_REGISTRYINDEX);
    }
    lua_pushboolean(state, movie != nullptr);
    return 1;
}

// graphics.matrix1: the 3 x 3 transform applied to the scene, nine numbers
// row by row; any other count leaves the scene untransformed.
int readMatrix1(lua_State* state) {
    lua_createtable(state, static_cast<int>(matrix1.size()), 0);
    for (size_t i = 0; i < matrix1.size(); ++i) {
        lua_pushnumber(state, matrix1[i]);
        lua_rawseti(state, -2, static_cast<lua_Integer>(i) + 1);
    }
    return 1;
}

int writeMatrix1(lua_State* state) {
    if (lua_isnil(state, 3)) {
        matrix1.clear();
        return 0;
    }
    luaL_checktype(state, 3, LUA_TTABLE);
    const lua_Unsigned n = lua_rawlen(state, 3);
    std::vector<float> values;
    for (lua_Unsigned i = 1; i <= n; ++i) {
        const bool number = lua_rawgeti(state, 3, static_cast<lua_Integer>(i)) == LUA_TNUMBER;
        const double v = lua_tonumber(state, -1);
        lua_pop(state, 1);
        if (!number || !std::isfinite(v)) {
            wxLog::log(wxLOG_Error, L"graphics.matrix1: entry %d is no finite number", static_cast<int>(i));
            return 0;
        }
        values.push_back(static_cast<float>(v));
    }
    matrix1 = std::move(values);
    return 0;
}

TGScene* runningScene() { return GameParts() ? dynamic_cast<TGScene*>(GameParts()->GetScene()) : nullptr; }

// system.selectedSavegame: the savegame the menu scene has selected (-1
// none); assigning selects another.
int readSelectedSavegame(lua_State* state) {
    TGScene* scene = runningScene();
    lua_pushinteger(state, scene ? scene->slots.selectedSavegame : -1);
    return 1;
}

int writeSelectedSavegame(lua_State* state) {
    const lua_Integer index = luaL_checkinteger(state, 3);
    if (index < -1 || index > INT32_MAX)
        return luaL_argerror(state, 3, "savegame index out of range");
    if (TGScene* scene = runningScene())
        scene->SetSelectedSavegame(static_cast<int>(index));
    return 0;
}

// system.skipCutscene(): skips the running cutscene, as its key does.
int skipCutscene(lua_State*) {
    if (GameParts())
        Runtime().actions->SkipCutscene();
    return 0;
}

void addFunction(lua_State* state, const char* table, const char* name, lua_CFunction f) {
    LuaPushGlobalTable(state, table);
    // Raw: both tables answer unknown keys through their metatables.
    lua_pushstring(state, name);
    lua_pushcfunction(state, f);
    lua_rawset(state, -3);
    lua_pop(state, 1);
}

}  // namespace

int TakeMovieLuaCallback(TMovie* movie) {
    auto it = movieCallbacks().find(movie);
    if (it == movieCallbacks().end())
        return -1;
    const int ref = it->second;
    movieCallbacks().erase(it);
    return ref;
}

void InitObjectLua() {
    // References of an earlier state name nothing in this one.
    movieCallbacks().clear();
    RegisterScriptProperty("graphics", "matrix1", readMatrix1, writeMatrix1);
    RegisterScriptProperty("system", "selectedSavegame", readSelectedSavegame, writeSelectedSavegame);
    if (!L)
        return;
    addFunction(L, "graphics", "getParticles", getParticles);
    addFunction(L, "graphics", "playObjectMovie", playObjectMovie);
    addFunction(L, "system", "skipCutscene", skipCutscene);
    // startObjectTween(object, duration [, easing], {field = target, ...}):
    // the object method "to" as a function.
    lua_register(L, "startObjectTween", CmdBrnObjTo);
}
