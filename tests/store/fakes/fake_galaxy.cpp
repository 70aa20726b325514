// A fake Galaxy client library: the global functions under their mangled
// names (the declarations of the namespace give them) and the interfaces
// the Galaxy integration uses, recording each call.
#include <string>

#include "platform/store/galaxy_api.h"
#include "store/fakes/fake_common.h"

using namespace galaxy::api;

namespace {
// Stands in for the Galaxy client with one global state behind a set of stateless interface
// objects. The global functions hand out those objects, whose methods record each call and read or
// change the state. Listeners for registration and sign-in are kept for tests to call, and
// ProcessData runs the queued answers, so callbacks arrive where the real client would deliver
// them.
FakeGalaxy state;

std::string S(const char* s) { return Text(s); }
std::string Id(GalaxyID id) { return std::to_string(id.ToUint64()); }

struct Error : IError {
    // The text is read from the state at each call, so changing it also affects an error object
    // already handed out.
    const char* GetName() const override { return state.errorName.c_str(); }
    const char* GetMsg() const override { return state.errorMessage.c_str(); }
} error;

struct Registrar : IListenerRegistrar {
    void Register(ListenerType type, IGalaxyListener* listener) override {
        state.Record("Register " + std::to_string(type));
        // One listener is kept per type, so registering a second one replaces the first.
        state.listeners[type] = listener;
    }
    void Unregister(ListenerType type, IGalaxyListener* listener) override {
        // Looking up an absent type adds an empty entry, which differs from a real listener and so
        // gives the "(not registered)" mark. The erase below then removes the entry, whichever
        // listener it held.
        state.Record(std::string("Unregister ") + std::to_string(type) +
                     (state.listeners[type] == listener ? "" : " (not registered)"));
        state.listeners.erase(type);
    }
} registrar;

struct User : IUser {
    bool SignedIn() override {
        state.Record("SignedIn");
        return state.signedIn;
    }
    void SignInGalaxy(bool requireOnline, IAuthListener* listener) override {
        state.Record(std::string("SignInGalaxy ") + (requireOnline ? "true" : "false"));
        // Only kept here; signing in does not change signedIn, which a test sets itself.
        state.signInListener = listener;
    }
} user;

struct Stats : IStats {
    void RequestUserStatsAndAchievements(GalaxyID id, IUserStatsAndAchievementsRetrieveListener* listener) override {
        state.Record("RequestUserStatsAndAchievements " + Id(id) + (listener ? " listener" : " none"));
    }
    int32_t GetStatInt(const char* name, GalaxyID id) override {
        state.Record("GetStatInt " + S(name) + " " + Id(id));
        return state.stats[name];
    }
    void SetStatInt(const char* name, int32_t value) override {
        state.Record("SetStatInt " + S(name) + " " + std::to_string(value));
        state.stats[name] = value;
    }
    void GetAchievement(const char* name, bool& unlocked, uint32_t& unlockTime, GalaxyID id) override {
        // The flag's incoming value is recorded before it is overwritten, which shows whether the
        // caller cleared it first.
        state.Record("GetAchievement " + S(name) + " " + Id(id) + (unlocked ? " set" : " clear"));
        unlocked = state.achievements[name];
        // The same time is given for locked achievements too.
        unlockTime = 7;
    }
    void SetAchievement(const char* name) override {
        state.Record("SetAchievement " + S(name));
        state.achievements[name] = true;
    }
    void ClearAchievement(const char* name) override {
        state.Record("ClearAchievement " + S(name));
        state.achievements[name] = false;
    }
    void StoreStatsAndAchievements(IStatsAndAchievementsStoreListener* listener) override {
        // Setters have already changed the state, so storing only leaves a record and calls no
        // listener.
        state.Record(std::string("StoreStatsAndAchievements") + (listener ? " listener" : " none"));
    }
    void ResetStatsAndAchievements(IStatsAndAchievementsStoreListener* listener) override {
        // Only recorded: the stats and achievements keep their values.
        state.Record(std::string("ResetStatsAndAchievements") + (listener ? " listener" : " none"));
    }
} stats;

struct Utils : IUtils {
    OverlayState GetOverlayState() override {
        state.Record("GetOverlayState");
        return state.overlayState;
    }
    void ShowOverlayWithWebPage(const char* url) override { state.Record("ShowOverlayWithWebPage " + S(url)); }
} utils;

#ifndef FAKE_NO_APPS
// Its address serves as a non-null IApps pointer. There is no object behind it, so nothing may be
// called through that pointer.
char apps;
#endif
}  // namespace

FAKE_EXPORT FakeGalaxy* fake_state() { return &state; }
FAKE_EXPORT void fake_reset() { state = FakeGalaxy(); }

namespace galaxy {
namespace api {

#ifndef FAKE_NO_INIT
void Init(const InitOptions& options) {
    state.Record("Init");
    state.clientID = S(options.clientID);
    state.clientSecret = S(options.clientSecret);
    state.configFilePath = S(options.configFilePath);
    // True only when the five options not copied above are all null or zero, so one flag tells a
    // test that nothing else was set.
    state.otherOptionsDefault = !options.storagePath && !options.galaxyAllocator && !options.galaxyThreadFactory &&
                                !options.host && options.port == 0;
}
#endif

void Shutdown() { state.Record("Shutdown"); }

void ProcessData() {
    // Recorded first, so calls made by the queued answers follow it in the list.
    state.Record("ProcessData");
    state.RunPending();
}

IListenerRegistrar* ListenerRegistrar() {
    state.Record("ListenerRegistrar");
    return &registrar;
}

IUser* User() {
    state.Record("User");
    return &user;
}

IStats* Stats() {
    state.Record("Stats");
    return &stats;
}

IUtils* Utils() {
    state.Record("Utils");
    // Setting nullUtils imitates a client that offers no such interface.
    return state.nullUtils ? nullptr : &utils;
}

#ifndef FAKE_NO_APPS
IApps* Apps() {
    state.Record("Apps");
    return reinterpret_cast<IApps*>(&apps);
}
#endif

const IError* GetError() {
    state.Record("GetError");
    // Reading the error does not clear it; it is returned until the test resets the state's flag.
    return state.error ? &error : nullptr;
}

}  // namespace api
}  // namespace galaxy
