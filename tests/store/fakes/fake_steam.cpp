// A fake Steamworks client library: the flat entry points and the interfaces
// the Steam integration uses, recording each call.
#include <string>

#include "platform/store/steam_api.h"
#include "store/fakes/fake_common.h"

namespace {
// Plays the part of the Steam client library: API entry points and interface methods record one
// text a call in a single shared state, then answer from fields a test has set there.
// SteamAPI_Init raises a counter, SteamInternal_ContextInit uses it to decide whether a caller's
// record needs filling, and the client from SteamInternal_CreateInterface hands out the other
// interfaces. Stats and achievements live in maps of that state, so an accepted write is seen by a
// later read. Tests reach the same state through fake_state.
FakeSteam state;
// Raised by every SteamAPI_Init, as the library does; starts from a value
// of this copy of the library so that two fakes in one process differ.
uintptr_t counter = reinterpret_cast<uintptr_t>(&state);

std::string S(const char* s) { return Text(s); }

struct UserStats : ISteamUserStats {
    bool GetStat(const char* name, int32_t* value) override {
        state.Record("GetStat " + S(name));
        auto it = state.stats.find(name);
        // An unknown name fails and leaves *value untouched, so whatever the caller put there
        // beforehand survives the call.
        if (it == state.stats.end())
            return false;
        *value = it->second;
        return true;
    }
    bool SetStat(const char* name, int32_t value) override {
        state.Record("SetStat " + S(name) + " " + std::to_string(value));
        // A refused change is still recorded but does not reach the map: with changeResult false,
        // setting kills from 12 to 15 leaves 12 to be read.
        if (state.changeResult)
            state.stats[name] = value;
        return state.changeResult;
    }
    bool GetAchievement(const char* name, bool* achieved) override {
        state.Record("GetAchievement " + S(name));
        auto it = state.achievements.find(name);
        if (it == state.achievements.end())
            return false;
        *achieved = it->second;
        return true;
    }
    bool SetAchievement(const char* name) override {
        state.Record("SetAchievement " + S(name));
        if (state.changeResult)
            state.achievements[name] = true;
        return state.changeResult;
    }
    bool ClearAchievement(const char* name) override {
        state.Record("ClearAchievement " + S(name));
        if (state.changeResult)
            state.achievements[name] = false;
        return state.changeResult;
    }
    bool StoreStats() override {
        state.Record("StoreStats");
        // Independent of changeResult, so a test can accept the change and fail only the storing
        // of it.
        return state.storeResult;
    }
    bool ResetAllStats(bool achievementsToo) override {
        state.Record(std::string("ResetAllStats ") + (achievementsToo ? "true" : "false"));
        // The maps keep their contents whatever the answer; a test can see a reset only in the
        // recorded call.
        return state.changeResult;
    }
    bool RequestCurrentStats() override {
        state.Record("RequestCurrentStats");
        return state.requestResult;
    }
} userStats;

struct User : ISteamUser {
    bool BLoggedOn() override {
        state.Record("BLoggedOn");
        return state.loggedOn;
    }
} user;

struct RemoteStorage : ISteamRemoteStorage {
    bool FileDelete(const char* file) override {
        state.Record("FileDelete " + S(file));
        return state.deleteResult;
    }
} remoteStorage;

struct Friends : ISteamFriends {
    void ActivateGameOverlayToWebPage(const char* url, int mode) override {
        state.Record("ActivateGameOverlayToWebPage " + S(url) + " " + std::to_string(mode));
    }
} friends;

struct Input : ISteamInput {
    bool Init(bool explicitlyCallRunFrame) override {
        state.Record(std::string("Input Init ") + (explicitlyCallRunFrame ? "true" : "false"));
        return true;
    }
    void RunFrame() override { state.Record("Input RunFrame"); }
} input;

// Objects of our own stand for the interfaces nobody calls.
char remotePlay, utils, apps;

// Lets a test take away one interface by its version text: with nullInterface set to
// "SteamFriends017" only the request for that version gets null, the others still get their
// object.
template <typename T>
T* answer(const char* version, T* object) {
    return state.nullInterface == S(version) ? nullptr : object;
}

struct Client : ISteamClient {
    std::string args(HSteamUser u, HSteamPipe p, const char* v) {
        return std::to_string(u) + " " + std::to_string(p) + " " + S(v);
    }
    ISteamUserStats* GetISteamUserStats(HSteamUser u, HSteamPipe p, const char* v) override {
        state.Record("GetISteamUserStats " + args(u, p, v));
        return answer(v, &userStats);
    }
    ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser u, HSteamPipe p, const char* v) override {
        state.Record("GetISteamRemoteStorage " + args(u, p, v));
        return answer(v, &remoteStorage);
    }
    ISteamFriends* GetISteamFriends(HSteamUser u, HSteamPipe p, const char* v) override {
        state.Record("GetISteamFriends " + args(u, p, v));
        return answer(v, &friends);
    }
    ISteamUser* GetISteamUser(HSteamUser u, HSteamPipe p, const char* v) override {
        state.Record("GetISteamUser " + args(u, p, v));
        return answer(v, &user);
    }
    ISteamRemotePlay* GetISteamRemotePlay(HSteamUser u, HSteamPipe p, const char* v) override {
        state.Record("GetISteamRemotePlay " + args(u, p, v));
        // The address of a plain char serves as a pointer that is merely not null. Calling a
        // method through it would be undefined, so the integration may compare or keep it but not
        // use it here.
        return answer(v, reinterpret_cast<ISteamRemotePlay*>(&remotePlay));
    }
    ISteamInput* GetISteamInput(HSteamUser u, HSteamPipe p, const char* v) override {
        state.Record("GetISteamInput " + args(u, p, v));
        return answer(v, &input);
    }
    // Takes no user, unlike the other getters, so its recorded text has one number instead of two.
    ISteamUtils* GetISteamUtils(HSteamPipe p, const char* v) override {
        state.Record("GetISteamUtils " + std::to_string(p) + " " + S(v));
        return answer(v, reinterpret_cast<ISteamUtils*>(&utils));
    }
    ISteamApps* GetISteamApps(HSteamUser u, HSteamPipe p, const char* v) override {
        state.Record("GetISteamApps " + args(u, p, v));
        return answer(v, reinterpret_cast<ISteamApps*>(&apps));
    }
} client;
}  // namespace

FAKE_EXPORT FakeSteam* fake_state() { return &state; }
// Assigns over the same object, so a pointer obtained from fake_state stays valid. Recorded calls,
// pending functions, maps and results all return to their defaults; the counter lies outside the
// state and keeps its value.
FAKE_EXPORT void fake_reset() { state = FakeSteam(); }

FAKE_EXPORT bool SteamAPI_Init() {
    state.Record("SteamAPI_Init");
    // Raised even when initResult makes the call fail, so a context filled before this attempt
    // counts as out of date either way.
    ++counter;
    return state.initResult;
}

FAKE_EXPORT void SteamAPI_Shutdown() { state.Record("SteamAPI_Shutdown"); }

FAKE_EXPORT void* SteamInternal_ContextInit(void* record) {
    state.Record("SteamInternal_ContextInit");
    auto* context = static_cast<SteamContextRecord*>(record);
    // A record is filled once per SteamAPI_Init: the first call finds a different counter and runs
    // init, later calls return the slot as it is until the next SteamAPI_Init.
    if (context->counter != counter) {
        // Stored before init runs, so a nested call with the same record returns the slot instead
        // of starting init again.
        context->counter = counter;
        context->init(&context->slot);
    }
    return &context->slot;
}

FAKE_EXPORT void* SteamInternal_CreateInterface(const char* version) {
    state.Record("SteamInternal_CreateInterface " + S(version));
    // Any version text other than this one gets null, as does a test that clears clientPresent.
    // The cast to the interface type comes before the conversion to void*, so the caller can cast
    // back to ISteamClient.
    return state.clientPresent && S(version) == "SteamClient020" ? static_cast<ISteamClient*>(&client) : nullptr;
}

FAKE_EXPORT HSteamPipe SteamAPI_GetHSteamPipe() {
    state.Record("SteamAPI_GetHSteamPipe");
    return state.pipe;
}

#ifndef FAKE_NO_GETUSER
// Defining FAKE_NO_GETUSER leaves this symbol out of the library, which makes a lookup by name
// fail as a missing required entry point would.
FAKE_EXPORT HSteamUser SteamAPI_GetHSteamUser() {
    state.Record("SteamAPI_GetHSteamUser");
    return state.user;
}
#endif

#ifndef FAKE_NO_RUNCALLBACKS
FAKE_EXPORT void SteamAPI_RunCallbacks() { state.Record("SteamAPI_RunCallbacks"); }
#endif
