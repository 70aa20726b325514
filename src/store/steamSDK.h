// The Steam integration: the Steamworks client library loaded at run time
// from the player's library folder, its flat entry points resolved by name,
// and integer stats, achievements, the overlay on a web page, Steam Cloud
// deletion of savegames and the per-frame Steam Input update. Without the
// library, or without a running Steam client, it stays inactive and every
// operation returns its neutral result without calling the library.
#pragma once

#include "base/wxdynlib.h"
#include "base/wxstring.h"
#include "platform/store/steam_api.h"

class TSteamSDK {
public:
    // `libraryDir` empty: the player's library folder (tests name their own).
    explicit TSteamSDK(const wxString& libraryDir = wxString());
    virtual ~TSteamSDK();
    TSteamSDK(const TSteamSDK&) = delete;
    TSteamSDK& operator=(const TSteamSDK&) = delete;

    int GetStat(const wxString& name);
    bool SetStat(const wxString& name, int value);
    bool ResetStats(bool achievementsToo);
    bool GetAchievement(const wxString& name);
    bool SetAchievement(const wxString& name);
    bool ClearAchievement(const wxString& name);
    // The user stats interface is present: the integration is active.
    bool GetStatus() const { return userStats != nullptr; }
    void Update();
    void DeleteCloudSavegame(const wxString& path);
    // True whenever the friends interface exists, whether or not the overlay opened.
    bool ActivateGameOverlayToWebPage(const wxString& url);
    // Forgets the client, user, stats, storage, friends and remote play
    // interfaces without shutting anything down.
    void Clean();

    const wxString& GetLibraryPath() const { return m_libraryPath; }

    // Read directly by the script layer; null when absent.
    ISteamInput* input = nullptr;
    ISteamUtils* utils = nullptr;
    ISteamApps* apps = nullptr;
    ISteamRemotePlay* remotePlay = nullptr;

private:
    bool ResolveEntryPoints();
    bool Initialise();
    bool Store(bool changed);

    wxDynamicLibrary m_library;
    wxString m_libraryPath;

    SteamAPI_Init_t m_init = nullptr;
    SteamAPI_Shutdown_t m_shutdown = nullptr;
    SteamInternal_ContextInit_t m_contextInit = nullptr;
    SteamInternal_CreateInterface_t m_createInterface = nullptr;
    SteamAPI_GetHSteamPipe_t m_getPipe = nullptr;
    SteamAPI_GetHSteamUser_t m_getUser = nullptr;
    SteamAPI_RunCallbacks_t m_runCallbacks = nullptr;

    ISteamClient* client = nullptr;
    ISteamUser* user = nullptr;
    ISteamUserStats* userStats = nullptr;
    ISteamRemoteStorage* remoteStorage = nullptr;
    ISteamFriends* friends = nullptr;

    HSteamPipe m_pipe = -1;
    HSteamUser m_user = -1;
};

// The bootstrap of the client interface: a copy of the resolved
// SteamInternal_CreateInterface, and the context record handed to
// SteamInternal_ContextInit, whose init routine asks it for "SteamClient020".
extern SteamInternal_CreateInterface_t g_createInterface;
extern SteamContextRecord s_CallbackCounterAndContext;
void B_SteamInternal_Init_SteamClient(ISteamClient** slot);
