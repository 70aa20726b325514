// The "steam", "galaxy" and "eos" tables: stats, achievements, the status,
// the overlay on a web page and, for the two stores that need the game's
// ids, the initialisation. Ids and secrets go to the integration only.
#include "player/scripting/storeLua.h"

#include <lua.hpp>

#include <cstdint>

#include "player/control/gameControl.h"
#include "script/brnLua.h"
#include "store/eosSDK.h"
#include "store/galaxySDK.h"
#include "store/steamSDK.h"

namespace {

TGameClientSDK* storeHolder() { return g_pGameControl ? g_pGameControl->GetClientSDK() : nullptr; }
TSteamSDK* steamOf() { return storeHolder() ? storeHolder()->steam : nullptr; }
TGalaxySDK* galaxyOf() { return storeHolder() ? storeHolder()->galaxy : nullptr; }
TEosSDK* eosOf() { return storeHolder() ? storeHolder()->eos : nullptr; }

// Only as the first check of a function: a Lua error jumps past destructors,
// so no C++ object may exist yet when an argument is refused.
wxString textArg(lua_State* state, int index) { return wxString(luaL_checkstring(state, index)); }

int pushBool(lua_State* state, bool value) {
    lua_pushboolean(state, value);
    return 1;
}

// The functions the three stores share, over the integration `Of` returns.
template <typename T, T* (*Of)()>
struct StoreFunctions {
    static int getStat(lua_State* state) {
        const wxString name = textArg(state, 1);
        T* store = Of();
        lua_pushinteger(state, store ? store->GetStat(name) : -1);
        return 1;
    }
    static int setStat(lua_State* state) {
        // Every argument is checked before a C++ object exists: a Lua error
        // jumps past destructors.
        const char* raw = luaL_checkstring(state, 1);
        const lua_Integer wide = luaL_checkinteger(state, 2);
        // Stats are 32-bit: a value beyond that is refused, not cut down.
        luaL_argcheck(state, wide >= INT32_MIN && wide <= INT32_MAX, 2, "stat value out of range");
        const int value = static_cast<int>(wide);
        const wxString name(raw);
        T* store = Of();
        return pushBool(state, store && store->SetStat(name, value));
    }
    static int getAchievement(lua_State* state) {
        const wxString name = textArg(state, 1);
        T* store = Of();
        return pushBool(state, store && store->GetAchievement(name));
    }
    static int setAchievement(lua_State* state) {
        const wxString name = textArg(state, 1);
        T* store = Of();
        return pushBool(state, store && store->SetAchievement(name));
    }
    static int clearAchievement(lua_State* state) {
        const wxString name = textArg(state, 1);
        T* store = Of();
        return pushBool(state, store && store->ClearAchievement(name));
    }
    static int activateGameOverlayToWebPage(lua_State* state) {
        const wxString url = textArg(state, 1);
        T* store = Of();
        return pushBool(state, store && store->ActivateGameOverlayToWebPage(url));
    }
    static void Register(lua_State* state) {
        static const luaL_Reg functions[] = {
            {"getStat", getStat},
            {"setStat", setStat},
            {"getAchievement", getAchievement},
            {"setAchievement", setAchievement},
            {"clearAchievement", clearAchievement},
            {"activateGameOverlayToWebPage", activateGameOverlayToWebPage},
            {nullptr, nullptr},
        };
        luaL_setfuncs(state, functions, 0);
    }
};

// The status of Galaxy and EOS: with a true argument, whether the stats are
// there too.
template <typename T, T* (*Of)()>
int storeGetStatus(lua_State* state) {
    const bool forStats = lua_toboolean(state, 1);
    T* store = Of();
    return pushBool(state, store && store->GetStatus(forStats));
}

template <typename T, T* (*Of)()>
int storeResetStatsAndAchievements(lua_State* state) {
    T* store = Of();
    return pushBool(state, store && store->ResetStatsAndAchievements());
}

int steamGetStatus(lua_State* state) {
    TSteamSDK* steam = steamOf();
    return pushBool(state, steam && steam->GetStatus());
}

// resetStats(achievementsToo)
int steamResetStats(lua_State* state) {
    const bool achievementsToo = lua_toboolean(state, 1);
    TSteamSDK* steam = steamOf();
    return pushBool(state, steam && steam->ResetStats(achievementsToo));
}

// initSDK(clientId, clientSecret)
int galaxyInitSDK(lua_State* state) {
    const char* rawId = luaL_checkstring(state, 1);
    const char* rawSecret = luaL_checkstring(state, 2);
    const wxString id(rawId), secret(rawSecret);
    TGalaxySDK* galaxy = galaxyOf();
    return pushBool(state, galaxy && galaxy->InitSDK(id, secret));
}

// initSDK(clientId, clientSecret, productId, sandboxId, deploymentId)
int eosInitSDK(lua_State* state) {
    const char* raw[5];
    for (int i = 0; i < 5; ++i)
        raw[i] = luaL_checkstring(state, i + 1);
    const wxString id(raw[0]), secret(raw[1]), product(raw[2]), sandbox(raw[3]), deployment(raw[4]);
    TEosSDK* eos = eosOf();
    return pushBool(state, eos && eos->InitSDK(id, secret, product, sandbox, deployment));
}

void addFunction(lua_State* state, const char* name, lua_CFunction f) {
    lua_pushcfunction(state, f);
    lua_setfield(state, -2, name);
}

}  // namespace

void InitStoreLua() {
    if (!L)
        return;
    LuaPushGlobalTable(L, "steam");
    StoreFunctions<TSteamSDK, steamOf>::Register(L);
    addFunction(L, "getStatus", steamGetStatus);
    addFunction(L, "resetStats", steamResetStats);
    lua_pop(L, 1);

    LuaPushGlobalTable(L, "galaxy");
    StoreFunctions<TGalaxySDK, galaxyOf>::Register(L);
    addFunction(L, "getStatus", storeGetStatus<TGalaxySDK, galaxyOf>);
    addFunction(L, "resetStatsAndAchievements", storeResetStatsAndAchievements<TGalaxySDK, galaxyOf>);
    addFunction(L, "initSDK", galaxyInitSDK);
    lua_pop(L, 1);

    LuaPushGlobalTable(L, "eos");
    StoreFunctions<TEosSDK, eosOf>::Register(L);
    addFunction(L, "getStatus", storeGetStatus<TEosSDK, eosOf>);
    addFunction(L, "resetStatsAndAchievements", storeResetStatsAndAchievements<TEosSDK, eosOf>);
    addFunction(L, "initSDK", eosInitSDK);
    lua_pop(L, 1);
}
