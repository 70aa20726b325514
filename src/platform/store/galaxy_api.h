// What the GOG Galaxy integration uses of the Galaxy client library: its
// global functions (resolved by their mangled names, which declarations in
// this namespace produce), the init options, the interfaces and the three
// listener interfaces. Written from what the integration needs; only the
// calls below exist on the interfaces, in an order of our own.
#pragma once

#include <cstdint>

namespace galaxy {
namespace api {

class GalaxyID {
public:
    GalaxyID() = default;
    explicit GalaxyID(uint64_t id) : m_id(id) {}
    uint64_t ToUint64() const { return m_id; }

private:
    uint64_t m_id = 0;  // 0: the current user
};

struct InitOptions {
    const char* clientID = nullptr;
    const char* clientSecret = nullptr;
    const char* configFilePath = nullptr;
    const char* storagePath = nullptr;
    void* galaxyAllocator = nullptr;
    void* galaxyThreadFactory = nullptr;
    const char* host = nullptr;
    uint16_t port = 0;
};

// The listener type numbers the integration registers under.
enum ListenerType : int {
    LISTENER_AUTH = 7,
    LISTENER_USER_STATS_AND_ACHIEVEMENTS_RETRIEVE = 11,
    LISTENER_OVERLAY_INITIALIZATION_STATE_CHANGE = 38,
};

// 4: the overlay is initialised and can show pages.
enum OverlayState : int { OVERLAY_STATE_INITIALIZED = 4 };

class IGalaxyListener {
public:
    virtual ~IGalaxyListener() = default;
};

template <ListenerType type>
class GalaxyTypeAwareListener : public IGalaxyListener {
public:
    static ListenerType GetListenerType() { return type; }
};

class IAuthListener : public GalaxyTypeAwareListener<LISTENER_AUTH> {
public:
    enum FailureReason : int {};
    virtual void OnAuthSuccess() = 0;
    virtual void OnAuthFailure(FailureReason reason) = 0;
    virtual void OnAuthLost() = 0;
};

class IUserStatsAndAchievementsRetrieveListener
    : public GalaxyTypeAwareListener<LISTENER_USER_STATS_AND_ACHIEVEMENTS_RETRIEVE> {
public:
    enum FailureReason : int {};
    virtual void OnUserStatsAndAchievementsRetrieveSuccess(GalaxyID userID) = 0;
    virtual void OnUserStatsAndAchievementsRetrieveFailure(GalaxyID userID, FailureReason reason) = 0;
};

class IOverlayInitializationStateChangeListener
    : public GalaxyTypeAwareListener<LISTENER_OVERLAY_INITIALIZATION_STATE_CHANGE> {
public:
    virtual void OnOverlayStateChanged(OverlayState state) = 0;
};

class IStatsAndAchievementsStoreListener;

class IError {
public:
    virtual ~IError() = default;
    virtual const char* GetName() const = 0;
    virtual const char* GetMsg() const = 0;
};

class IListenerRegistrar {
public:
    virtual ~IListenerRegistrar() = default;
    virtual void Register(ListenerType type, IGalaxyListener* listener) = 0;
    virtual void Unregister(ListenerType type, IGalaxyListener* listener) = 0;
};

class IUser {
public:
    virtual ~IUser() = default;
    virtual bool SignedIn() = 0;
    virtual void SignInGalaxy(bool requireOnline, IAuthListener* listener) = 0;
};

class IStats {
public:
    virtual ~IStats() = default;
    virtual void RequestUserStatsAndAchievements(GalaxyID userID,
                                                 IUserStatsAndAchievementsRetrieveListener* listener) = 0;
    virtual int32_t GetStatInt(const char* name, GalaxyID userID) = 0;
    virtual void SetStatInt(const char* name, int32_t value) = 0;
    virtual void GetAchievement(const char* name, bool& unlocked, uint32_t& unlockTime, GalaxyID userID) = 0;
    virtual void SetAchievement(const char* name) = 0;
    virtual void ClearAchievement(const char* name) = 0;
    virtual void StoreStatsAndAchievements(IStatsAndAchievementsStoreListener* listener) = 0;
    virtual void ResetStatsAndAchievements(IStatsAndAchievementsStoreListener* listener) = 0;
};

class IUtils {
public:
    virtual ~IUtils() = default;
    virtual OverlayState GetOverlayState() = 0;
    virtual void ShowOverlayWithWebPage(const char* url) = 0;
};

// Handed to the script layer (the game language); the integration calls nothing on it.
class IApps;

// The library's global functions. The integration never calls these
// declarations directly: it resolves them by their mangled names at run time.
void Init(const InitOptions& options);
void Shutdown();
void ProcessData();
IListenerRegistrar* ListenerRegistrar();
IUser* User();
IStats* Stats();
IUtils* Utils();
IApps* Apps();
const IError* GetError();

using InitFn = void (*)(const InitOptions&);
using ShutdownFn = void (*)();
using ProcessDataFn = void (*)();
using ListenerRegistrarFn = IListenerRegistrar* (*)();
using UserFn = IUser* (*)();
using StatsFn = IStats* (*)();
using UtilsFn = IUtils* (*)();
using AppsFn = IApps* (*)();
using GetErrorFn = const IError* (*)();

}  // namespace api
}  // namespace galaxy
