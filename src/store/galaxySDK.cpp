/*
 * Turns the function pointers taken from the Galaxy library into stats, achievement and overlay
 * operations. The constructor only loads and resolves; InitSDK fetches the interfaces, registers
 * the listeners and starts the sign-in. The rest arrives through Update: ProcessData calls the
 * auth listener, which requests the stats, and the stats listener then raises the flag that
 * StatsReady tests. Until that flag is up, the stat and achievement calls return their neutral
 * result. SDK calls report failure through GetError rather than a result, so CheckError follows
 * them.
 */
#include "store/galaxySDK.h"

#include <memory>
#include <string>
#include <vector>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "store/storeLibrary.h"

using namespace galaxy::api;

namespace {
// The message of the last SDK error reported: while the SDK keeps returning
// the same message, it is reported once.
std::string s_lastError;

void galaxyLogAt(int level, const wchar_t* text) { BRN_LOG(level, text); }

// Keeps a retired listener for the rest of the process.
template <typename T>
void retireListener(T*& listener) {
    // The template gives each listener type its own list. The list is allocated and never deleted,
    // so its unique_ptrs never run and the listeners stay valid even during static destruction at
    // exit.
    static auto* retired = new std::vector<std::unique_ptr<galaxy::api::IGalaxyListener>>();
    if (!listener)
        return;
    // Called through the concrete type because Retire is not virtual: for the auth listener this
    // picks the version that also drops its stats pointer. Through a TGalaxySDKRetiring pointer
    // only the flag would be set.
    listener->Retire();
    retired->emplace_back(listener);
    listener = nullptr;
}
}  // namespace

void TGalaxySDKUserStatsAndAchievementsRetrieveListener::OnUserStatsAndAchievementsRetrieveSuccess(GalaxyID) {
    if (Retired())
        return;
    galaxyLogAt(2, L"Galaxy client: Achievements and Stats retrieved");
    // This flag is what lets the stat and achievement calls through; a later failure answer lowers
    // it again and they go back to neutral results.
    m_retrieved = true;
}

void TGalaxySDKUserStatsAndAchievementsRetrieveListener::OnUserStatsAndAchievementsRetrieveFailure(GalaxyID,
                                                                                                   FailureReason) {
    if (Retired())
        return;
    galaxyLogAt(1, L"Galaxy client: Achievements and Stats not retrieved");
    m_retrieved = false;
}

// Second link of the start-up chain: the sign-in has ended, so the user's stats can now be
// requested. The result comes in a later callback, not from this call.
void TGalaxySDKAuthListener::OnAuthSuccess() {
    if (Retired())
        return;
    galaxyLogAt(2, L"Galaxy client: Auth successfully");
    // No listener of its own: the answer goes to the registered stats listener.
    if (m_stats)
        m_stats->RequestUserStatsAndAchievements(GalaxyID(), nullptr);
}

void TGalaxySDKAuthListener::OnAuthFailure(FailureReason reason) {
    if (Retired())
        return;
    const wchar_t* text = nullptr;
    // Compared as plain numbers. A reason without a text, such as 4, returns from the default
    // branch, so the log call below never sees a null text.
    switch (static_cast<int>(reason)) {
    case 0: text = L"Galaxy Client: Auth (Undefined error)"; break;
    case 1: text = L"Galaxy Client: Auth (Galaxy Service is not installed properly or fails to start)"; break;
    case 2: text = L"Galaxy Client: Auth (Galaxy Service is not signed in properly)"; break;
    case 3: text = L"Galaxy Client: Auth (Unable to communicate with backend services)"; break;
    case 5: text = L"Galaxy Client: Auth (Username or password is invalid)"; break;
    default: return;
    }
    galaxyLogAt(1, text);
}

void TGalaxySDKAuthListener::OnAuthLost() {
    if (!Retired())
        galaxyLogAt(1, L"Galaxy Client: Auth (Lost)");
}

void TGalaxySDKOverlayInitListener::OnOverlayStateChanged(OverlayState state) {
    if (!Retired())
        BRN_LOG(2, L"GalaxyOverlay state: %d", static_cast<int>(state));
}

TGalaxySDK::TGalaxySDK(const wxString& libraryDir) {
    m_libraryPath = StoreLibraryPath(libraryDir, L"Galaxy", L"libGalaxy.so");
    if (!OpenStoreLibrary(m_library, m_libraryPath, L"Loaded galaxy library."))
        return;
    // Resolved first because m_init doubles as the active flag: without it IsActive stays false
    // and the remaining lookups are pointless, even though the library did load.
    m_init = reinterpret_cast<InitFn>(m_library.GetSymbol(L"_ZN6galaxy3api4InitERKNS0_11InitOptionsE"));
    if (!m_init) {
        BRN_LOG(0, L"GalaxyClient not found in: %s", m_libraryPath);
        return;
    }
    // The others are optional: one that is missing is never called.
    m_shutdown = reinterpret_cast<ShutdownFn>(m_library.GetSymbol(L"_ZN6galaxy3api8ShutdownEv"));
    m_processData = reinterpret_cast<ProcessDataFn>(m_library.GetSymbol(L"_ZN6galaxy3api11ProcessDataEv"));
    m_listenerRegistrar =
        reinterpret_cast<ListenerRegistrarFn>(m_library.GetSymbol(L"_ZN6galaxy3api17ListenerRegistrarEv"));
    m_userFn = reinterpret_cast<UserFn>(m_library.GetSymbol(L"_ZN6galaxy3api4UserEv"));
    m_statsFn = reinterpret_cast<StatsFn>(m_library.GetSymbol(L"_ZN6galaxy3api5StatsEv"));
    m_utilsFn = reinterpret_cast<UtilsFn>(m_library.GetSymbol(L"_ZN6galaxy3api5UtilsEv"));
    m_appsFn = reinterpret_cast<AppsFn>(m_library.GetSymbol(L"_ZN6galaxy3api4AppsEv"));
    m_getError = reinterpret_cast<GetErrorFn>(m_library.GetSymbol(L"_ZN6galaxy3api8GetErrorEv"));
}

// The order matters: listeners are unregistered while the registrar can still be used, then the
// library shuts down, and only then are they retired. Retiring comes last and keeps the objects
// allocated, so a callback made during the shutdown still reaches a valid object. An inactive
// object has nothing to undo.
TGalaxySDK::~TGalaxySDK() {
    if (!IsActive())
        return;
    if (m_registrar) {
        if (m_statsListener)
            m_registrar->Unregister(LISTENER_USER_STATS_AND_ACHIEVEMENTS_RETRIEVE, m_statsListener);
        if (m_authListener)
            m_registrar->Unregister(LISTENER_AUTH, m_authListener);
        if (m_overlayListener)
            m_registrar->Unregister(LISTENER_OVERLAY_INITIALIZATION_STATE_CHANGE, m_overlayListener);
    }
    if (m_shutdown)
        m_shutdown();
    retireListener(m_statsListener);
    retireListener(m_authListener);
    retireListener(m_overlayListener);
}

// Compares the current message with the last one reported in the whole process, which no
// error-free call clears. The messages A, A, B give true, false, true; A, no error, A gives true,
// false, false. A null message counts as an empty text.
bool TGalaxySDK::CheckError() {
    const IError* error = m_getError ? m_getError() : nullptr;
    if (!error)
        return false;
    const char* message = error->GetMsg();
    const std::string text = message ? message : "";
    if (text == s_lastError)
        return false;
    s_lastError = text;
    BRN_LOG(0, L"Galaxy client: (%s) %s", error->GetName(), message);
    return true;
}

bool TGalaxySDK::InitSDK(const wxString& clientId, const wxString& clientSecret) {
    // Having either interface marks the SDK as initialised, so a second call is refused. If Init
    // itself reported an error, both are still null and the script may try again.
    if (!IsActive() || m_user || m_stats)
        return false;
    // These named strings must live until Init returns, since the options hold only pointers into
    // them.
    const std::string id = clientId.mb_str(), secret = clientSecret.mb_str();
    InitOptions options;
    options.clientID = id.c_str();
    options.clientSecret = secret.c_str();
    options.configFilePath = ".";
    m_init(options);
    if (CheckError())
        return false;
    m_user = m_userFn ? m_userFn() : nullptr;
    m_stats = m_statsFn ? m_statsFn() : nullptr;
    m_utils = m_utilsFn ? m_utilsFn() : nullptr;
    if (!m_user || !m_stats || !m_utils)
        return false;
    // The listeners are registered before the sign-in starts so that no answer can arrive unheard.
    // The auth listener needs m_stats, so it is created after the interfaces are fetched.
    m_statsListener = new TGalaxySDKUserStatsAndAchievementsRetrieveListener();
    m_authListener = new TGalaxySDKAuthListener(m_stats);
    m_registrar = m_listenerRegistrar ? m_listenerRegistrar() : nullptr;
    // Without a registrar the overlay listener is not created, while the auth listener is still
    // passed to SignInGalaxy directly.
    if (m_registrar) {
        m_registrar->Register(LISTENER_USER_STATS_AND_ACHIEVEMENTS_RETRIEVE, m_statsListener);
        m_registrar->Register(LISTENER_AUTH, m_authListener);
        m_overlayListener = new TGalaxySDKOverlayInitListener();
        m_registrar->Register(LISTENER_OVERLAY_INITIALIZATION_STATE_CHANGE, m_overlayListener);
    }
    if (!m_user->SignedIn())
        m_user->SignInGalaxy(false, m_authListener);
    // True means the start went through, not that the stats can be read; GetStatus(true) tells
    // that.
    return true;
}

bool TGalaxySDK::StatsReady() const { return m_stats && m_statsListener && m_statsListener->GetStatsAndAchievements(); }

// Sends the changed values on. The caller must have passed StatsReady, as m_stats is used
// unchecked. No listener is given, so the result covers only an error visible right after the
// call.
bool TGalaxySDK::Store() {
    m_stats->StoreStatsAndAchievements(nullptr);
    return !CheckError();
}

// Returns -1 when the stats are not ready or an error was reported, so a stat whose real value is
// -1 looks the same to the caller.
int TGalaxySDK::GetStat(const wxString& name) {
    if (!StatsReady())
        return -1;
    const int value = m_stats->GetStatInt(name.mb_str().c_str(), GalaxyID());
    return CheckError() ? -1 : value;
}

bool TGalaxySDK::SetStat(const wxString& name, int value) {
    if (!StatsReady())
        return false;
    m_stats->SetStatInt(name.mb_str().c_str(), value);
    // The short circuit matters: when setting the value reports an error, nothing is stored. The
    // reset and the achievement changes below follow the same pattern.
    return !CheckError() && Store();
}

bool TGalaxySDK::ResetStatsAndAchievements() {
    if (!StatsReady())
        return false;
    m_stats->ResetStatsAndAchievements(nullptr);
    return !CheckError() && Store();
}

bool TGalaxySDK::GetAchievement(const wxString& name) {
    if (!StatsReady())
        return false;
    bool unlocked = false;
    uint32_t unlockTime = 0;
    m_stats->GetAchievement(name.mb_str().c_str(), unlocked, unlockTime, GalaxyID());
    return !CheckError() && unlocked;
}

bool TGalaxySDK::SetAchievement(const wxString& name) {
    if (!StatsReady())
        return false;
    m_stats->SetAchievement(name.mb_str().c_str());
    return !CheckError() && Store();
}

bool TGalaxySDK::ClearAchievement(const wxString& name) {
    if (!StatsReady())
        return false;
    m_stats->ClearAchievement(name.mb_str().c_str());
    return !CheckError() && Store();
}

bool TGalaxySDK::GetStatus(bool forStats) const {
    if (!forStats)
        return IsActive();
    return IsActive() && m_statsListener && m_statsListener->GetStatsAndAchievements();
}

void TGalaxySDK::Update() {
    if (!IsActive())
        return;
    // Checked before the callbacks run, so an error left behind by ProcessData is picked up by
    // whichever check comes next, at the latest in the next Update.
    CheckError();
    if (m_processData)
        m_processData();
}

// m_utils is null until InitSDK has fetched it, which makes an early call return false. True means
// the page was handed to the overlay, not that it was shown.
bool TGalaxySDK::ActivateGameOverlayToWebPage(const wxString& url) {
    if (!m_utils || m_utils->GetOverlayState() != OVERLAY_STATE_INITIALIZED)
        return false;
    m_utils->ShowOverlayWithWebPage(url.mb_str().c_str());
    return true;
}

IApps* TGalaxySDK::GetApps() { return m_appsFn ? m_appsFn() : nullptr; }
