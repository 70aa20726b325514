// The GOG Galaxy integration: the Galaxy client library loaded at run time
// from the player's library folder, its global functions resolved by their
// mangled names. A game's script initialises it with the game's client id and
// secret; the user is then signed in through the Galaxy client, the stats and
// achievements are retrieved, and from then on they are read and written,
// reset, and the overlay opens on a web page. Listeners are called by the
// library inside ProcessData, that is from Update on the main thread.
#pragma once

#include "base/wxdynlib.h"
#include "base/wxstring.h"
#include "platform/store/galaxy_api.h"

// The listeners outlive their integration: at its shut-down they are retired,
// not freed, so that a call the library still makes to one finds it and is
// ignored.
class TGalaxySDKRetiring {
public:
    void Retire() { m_retired = true; }
    bool Retired() const { return m_retired; }

private:
    bool m_retired = false;
};

class TGalaxySDKUserStatsAndAchievementsRetrieveListener
    : public galaxy::api::IUserStatsAndAchievementsRetrieveListener,
      public TGalaxySDKRetiring {
public:
    void OnUserStatsAndAchievementsRetrieveSuccess(galaxy::api::GalaxyID userID) override;
    void OnUserStatsAndAchievementsRetrieveFailure(galaxy::api::GalaxyID userID, FailureReason reason) override;
    bool GetStatsAndAchievements() const { return m_retrieved; }

private:
    bool m_retrieved = false;
};

class TGalaxySDKAuthListener : public galaxy::api::IAuthListener, public TGalaxySDKRetiring {
public:
    explicit TGalaxySDKAuthListener(galaxy::api::IStats* stats) : m_stats(stats) {}
    ~TGalaxySDKAuthListener() override { m_stats = nullptr; }
    void Retire() {
        TGalaxySDKRetiring::Retire();
        m_stats = nullptr;
    }
    void OnAuthSuccess() override;
    void OnAuthFailure(FailureReason reason) override;
    void OnAuthLost() override;

private:
    galaxy::api::IStats* m_stats;
};

class TGalaxySDKOverlayInitListener : public galaxy::api::IOverlayInitializationStateChangeListener,
                                      public TGalaxySDKRetiring {
public:
    void OnOverlayStateChanged(galaxy::api::OverlayState state) override;
};

class TGalaxySDK {
public:
    // `libraryDir` empty: the player's library folder (tests name their own).
    explicit TGalaxySDK(const wxString& libraryDir = wxString());
    virtual ~TGalaxySDK();
    TGalaxySDK(const TGalaxySDK&) = delete;
    TGalaxySDK& operator=(const TGalaxySDK&) = delete;

    // Initialises the SDK once and starts the sign-in. The id and the secret
    // go to the library only; they are never logged or kept.
    bool InitSDK(const wxString& clientId, const wxString& clientSecret);
    int GetStat(const wxString& name);
    bool SetStat(const wxString& name, int value);
    bool ResetStatsAndAchievements();
    bool GetAchievement(const wxString& name);
    bool SetAchievement(const wxString& name);
    bool ClearAchievement(const wxString& name);
    // false: IsActive(); true: active and the stats were retrieved.
    bool GetStatus(bool forStats) const;
    void Update();
    bool IsActive() const { return m_init != nullptr; }
    bool ActivateGameOverlayToWebPage(const wxString& url);
    // Asked anew each time; null when the library lacks the function.
    galaxy::api::IApps* GetApps();

    const wxString& GetLibraryPath() const { return m_libraryPath; }

private:
    // True when it reported a new SDK error.
    bool CheckError();
    bool StatsReady() const;
    bool Store();

    wxDynamicLibrary m_library;
    wxString m_libraryPath;
    galaxy::api::IUser* m_user = nullptr;
    galaxy::api::IStats* m_stats = nullptr;
    galaxy::api::IUtils* m_utils = nullptr;

    galaxy::api::InitFn m_init = nullptr;
    galaxy::api::ShutdownFn m_shutdown = nullptr;
    galaxy::api::ProcessDataFn m_processData = nullptr;
    galaxy::api::ListenerRegistrarFn m_listenerRegistrar = nullptr;
    galaxy::api::UserFn m_userFn = nullptr;
    galaxy::api::StatsFn m_statsFn = nullptr;
    galaxy::api::UtilsFn m_utilsFn = nullptr;
    galaxy::api::AppsFn m_appsFn = nullptr;
    galaxy::api::GetErrorFn m_getError = nullptr;

    galaxy::api::IListenerRegistrar* m_registrar = nullptr;
    TGalaxySDKUserStatsAndAchievementsRetrieveListener* m_statsListener = nullptr;
    TGalaxySDKAuthListener* m_authListener = nullptr;
    TGalaxySDKOverlayInitListener* m_overlayListener = nullptr;
};
