// What the Steam integration uses of the Steamworks client library: the flat
// entry points it resolves by name, the bootstrap record of the client
// interface, and the interface calls it makes. Written from what the
// integration needs; only the calls below exist on the interfaces, in an
// order of our own.
#pragma once

#include <cstdint>

using HSteamPipe = int32_t;
using HSteamUser = int32_t;

class ISteamUserStats {
public:
    virtual bool GetStat(const char* name, int32_t* value) = 0;
    virtual bool SetStat(const char* name, int32_t value) = 0;
    virtual bool GetAchievement(const char* name, bool* achieved) = 0;
    virtual bool SetAchievement(const char* name) = 0;
    virtual bool ClearAchievement(const char* name) = 0;
    virtual bool StoreStats() = 0;
    virtual bool ResetAllStats(bool achievementsToo) = 0;
    virtual bool RequestCurrentStats() = 0;

protected:
    ~ISteamUserStats() = default;
};

class ISteamUser {
public:
    virtual bool BLoggedOn() = 0;

protected:
    ~ISteamUser() = default;
};

class ISteamRemoteStorage {
public:
    virtual bool FileDelete(const char* file) = 0;

protected:
    ~ISteamRemoteStorage() = default;
};

class ISteamFriends {
public:
    // mode 0: the overlay's default web page mode.
    virtual void ActivateGameOverlayToWebPage(const char* url, int mode) = 0;

protected:
    ~ISteamFriends() = default;
};

class ISteamInput {
public:
    virtual bool Init(bool explicitlyCallRunFrame) = 0;
    virtual void RunFrame() = 0;

protected:
    ~ISteamInput() = default;
};

// Handed to the script layer as they are; the integration calls nothing on them.
class ISteamRemotePlay;
class ISteamUtils;
class ISteamApps;

class ISteamClient {
public:
    virtual ISteamUserStats* GetISteamUserStats(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamRemoteStorage* GetISteamRemoteStorage(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamFriends* GetISteamFriends(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamUser* GetISteamUser(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamRemotePlay* GetISteamRemotePlay(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamInput* GetISteamInput(HSteamUser user, HSteamPipe pipe, const char* version) = 0;
    virtual ISteamUtils* GetISteamUtils(HSteamPipe pipe, const char* version) = 0;
    virtual ISteamApps* GetISteamApps(HSteamUser user, HSteamPipe pipe, const char* version) = 0;

protected:
    ~ISteamClient() = default;
};

// The record handed to SteamInternal_ContextInit: the init routine, then the
// library's counter and the interface slot, both zero at first. The library
// runs the routine on the slot when its counter differs from the record's
// and returns the slot's address.
struct SteamContextRecord {
    void (*init)(void* slot);
    uintptr_t counter;
    void* slot;
};

extern "C" {
using SteamAPI_Init_t = bool (*)();
using SteamAPI_Shutdown_t = void (*)();
using SteamInternal_ContextInit_t = void* (*)(void* contextRecord);
using SteamInternal_CreateInterface_t = void* (*)(const char* version);
using SteamAPI_GetHSteamPipe_t = HSteamPipe (*)();
using SteamAPI_GetHSteamUser_t = HSteamUser (*)();
using SteamAPI_RunCallbacks_t = void (*)();
}
