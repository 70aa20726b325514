/*
 * Starts Steam in the constructor and afterwards forwards stat, cloud, overlay and input calls to
 * the interfaces it obtained. Construction goes through three stages, each needing the one before:
 * open the library, resolve the entry points, then initialise and fetch the interfaces. The
 * interface pointers are the state the other methods rely on: each tests the one it needs and
 * returns a neutral result when it is null. Changes to stats and achievements go through Store,
 * which sends them on only if they were accepted.
 */
#include "store/steamSDK.h"

#include <iterator>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "store/storeLibrary.h"

SteamInternal_CreateInterface_t g_createInterface = nullptr;

// Runs as a callback that receives nothing but the slot, which is why the factory function sits in
// a global. With no factory the slot becomes null, and Initialise then reports that the client is
// not active.
void B_SteamInternal_Init_SteamClient(ISteamClient** slot) {
    *slot = g_createInterface ? static_cast<ISteamClient*>(g_createInterface("SteamClient020")) : nullptr;
}

namespace {
void initSteamClient(void* slot) { B_SteamInternal_Init_SteamClient(static_cast<ISteamClient**>(slot)); }

void steamLogAt(int level, const wchar_t* text) { BRN_LOG(level, text); }
}  // namespace

// One record for the whole process, starting with a zero counter and an empty slot. Initialise
// treats the address returned for it as the place where the client pointer is stored.
SteamContextRecord s_CallbackCounterAndContext = {initSteamClient, 0, nullptr};

TSteamSDK::TSteamSDK(const wxString& libraryDir) {
    m_libraryPath = StoreLibraryPath(libraryDir, L"steam_api", L"libsteam_api.so");
    if (!OpenStoreLibrary(m_library, m_libraryPath, L"Loaded steam library."))
        return;
    if (!ResolveEntryPoints())
        return;
    // Initialise fills the interfaces one by one, so a failure midway leaves the earlier ones set.
    // If remote play is missing, for example, userStats is already present and GetStatus would
    // answer true. Clearing them all keeps the object either fully active or fully inactive.
    if (!Initialise()) {
        client = nullptr;
        user = nullptr;
        userStats = nullptr;
        remoteStorage = nullptr;
        friends = nullptr;
        remotePlay = nullptr;
        input = nullptr;
        utils = nullptr;
        apps = nullptr;
    }
}

// Depends only on the resolved function, not on the interfaces, so the shutdown also happens after
// Clean has dropped them.
TSteamSDK::~TSteamSDK() {
    if (m_shutdown)
        m_shutdown();
}

// Looks up the table below and hands the results to the members by position, so the order of the
// entries must match the indexes 0 to 6 used after the loop. A new entry belongs at the end, or
// the indexes must move with it.
bool TSteamSDK::ResolveEntryPoints() {
    struct Entry {
        const wchar_t* name;
        const wchar_t* missing;
        bool required;
    };
    static const Entry entries[] = {
        {L"SteamAPI_Init", L"SteamAPI_Init not found in: %s", true},
        {L"SteamAPI_Shutdown", L"SteamAPI_Shutdown not found in: %s", true},
        {L"SteamInternal_ContextInit", L"SteamInternal_ContextInit not found in: %s", true},
        {L"SteamInternal_CreateInterface", L"SteamInternal_CreateInterface not found in: %s", true},
        {L"SteamAPI_GetHSteamPipe", L"SteamAPI_GetHSteamPipe not found in: %s", true},
        {L"SteamAPI_GetHSteamUser", L"SteamAPI_GetHSteamUser not found in: %s", true},
        {L"SteamAPI_RunCallbacks", L"SteamAPI_RunCallbacks not found in: %s", false},
    };
    void* found[std::size(entries)] = {};
    bool all = true;
    // Every name is looked up, also after a miss, so that each missing one is reported.
    for (size_t i = 0; i < std::size(entries); ++i) {
        found[i] = m_library.GetSymbol(entries[i].name);
        if (found[i])
            continue;
        BRN_LOG(0, entries[i].missing, m_libraryPath);
        // Only a required name makes the result false. A library lacking just
        // SteamAPI_RunCallbacks gets a log line and is still used, with m_runCallbacks left null.
        if (entries[i].required)
            all = false;
    }
    m_init = reinterpret_cast<SteamAPI_Init_t>(found[0]);
    m_shutdown = reinterpret_cast<SteamAPI_Shutdown_t>(found[1]);
    m_contextInit = reinterpret_cast<SteamInternal_ContextInit_t>(found[2]);
    m_createInterface = reinterpret_cast<SteamInternal_CreateInterface_t>(found[3]);
    m_getPipe = reinterpret_cast<SteamAPI_GetHSteamPipe_t>(found[4]);
    m_getUser = reinterpret_cast<SteamAPI_GetHSteamUser_t>(found[5]);
    m_runCallbacks = reinterpret_cast<SteamAPI_RunCallbacks_t>(found[6]);
    return all;
}

// Needs the six required entry points, which it calls without testing them. It returns false at
// the first thing missing and leaves what it has already set to the constructor to clear.
bool TSteamSDK::Initialise() {
    if (!m_init()) {
        steamLogAt(1, L"Failed to initialize Steam API.");
        return false;
    }
    // Must come before the context call: that call can run initSteamClient, which reads this
    // global and would store a null client without it.
    g_createInterface = m_createInterface;
    void** slot = static_cast<void**>(m_contextInit(&s_CallbackCounterAndContext));
    client = slot ? static_cast<ISteamClient*>(*slot) : nullptr;
    if (!client) {
        steamLogAt(2, L"Steam client not active.");
        return false;
    }
    m_pipe = m_getPipe();
    m_user = m_getUser();
    if (m_pipe == -1 || m_user == -1) {
        steamLogAt(2, L"Steam: No connection possible");
        return false;
    }
    // These six interfaces are mandatory, and a missing one ends the start. utils and apps further
    // down are not tested, so they may be null while the integration is active.
    if (!(userStats = client->GetISteamUserStats(m_user, m_pipe, "STEAMUSERSTATS_INTERFACE_VERSION012")))
        return false;
    if (!(remoteStorage = client->GetISteamRemoteStorage(m_user, m_pipe, "STEAMREMOTESTORAGE_INTERFACE_VERSION016")))
        return false;
    if (!(friends = client->GetISteamFriends(m_user, m_pipe, "SteamFriends017")))
        return false;
    if (!(user = client->GetISteamUser(m_user, m_pipe, "SteamUser021")))
        return false;
    if (!(remotePlay = client->GetISteamRemotePlay(m_user, m_pipe, "STEAMREMOTEPLAY_INTERFACE_VERSION001")))
        return false;
    if (!(input = client->GetISteamInput(m_user, m_pipe, "SteamInput006")))
        return false;
    utils = client->GetISteamUtils(m_pipe, "SteamUtils010");
    input->Init(false);
    input->RunFrame();
    // The only place Steam callbacks are pumped: the frame update does not.
    if (m_runCallbacks)
        m_runCallbacks();
    apps = client->GetISteamApps(m_user, m_pipe, "STEAMAPPS_INTERFACE_VERSION008");
    // Refused or not logged on: still active; reads answer -1 until Steam has the stats.
    if (!user->BLoggedOn() || !userStats->RequestCurrentStats())
        steamLogAt(0, L"Steam: RequestCurrentStats failed");
    return true;
}

// The argument is evaluated first, so the change has already been tried when this runs; a refused
// one skips StoreStats. Callers test userStats beforehand, since it is used unchecked here.
bool TSteamSDK::Store(bool changed) { return changed && userStats->StoreStats(); }

// Answers -1 for an inactive integration and for a read that Steam refuses, so a stored value of
// -1 cannot be told apart from a failure.
int TSteamSDK::GetStat(const wxString& name) {
    if (!userStats)
        return -1;
    int32_t value = 0;
    if (!userStats->GetStat(name.mb_str().c_str(), &value))
        return -1;
    return value;
}

bool TSteamSDK::SetStat(const wxString& name, int value) {
    return userStats && Store(userStats->SetStat(name.mb_str().c_str(), value));
}

bool TSteamSDK::ResetStats(bool achievementsToo) {
    return userStats && Store(userStats->ResetAllStats(achievementsToo));
}

bool TSteamSDK::GetAchievement(const wxString& name) {
    if (!userStats)
        return false;
    // Starts as false so that a call which leaves it untouched reads as not achieved.
    bool achieved = false;
    // Only the flag counts; the call's own result is not needed.
    userStats->GetAchievement(name.mb_str().c_str(), &achieved);
    return achieved;
}

bool TSteamSDK::SetAchievement(const wxString& name) {
    return userStats && Store(userStats->SetAchievement(name.mb_str().c_str()));
}

bool TSteamSDK::ClearAchievement(const wxString& name) {
    return userStats && Store(userStats->ClearAchievement(name.mb_str().c_str()));
}

// Advances controller input only, and does nothing when input is null. Initialise already ran one
// frame, so the state is fresh before the first call.
void TSteamSDK::Update() {
    if (input)
        input->RunFrame();
}

void TSteamSDK::DeleteCloudSavegame(const wxString& path) {
    if (!remoteStorage)
        return;
    if (!remoteStorage->FileDelete(path.mb_str().c_str()))
        steamLogAt(1, L"Delete savegame from steam cloud failed");
}

bool TSteamSDK::ActivateGameOverlayToWebPage(const wxString& url) {
    if (!friends)
        return false;
    friends->ActivateGameOverlayToWebPage(url.mb_str().c_str(), 0);
    return true;
}

// Afterwards GetStatus is false, and stat, cloud and overlay calls return their neutral results.
// input, utils and apps stay set, so Update goes on running input frames.
void TSteamSDK::Clean() {
    client = nullptr;
    user = nullptr;
    userStats = nullptr;
    remoteStorage = nullptr;
    friends = nullptr;
    remotePlay = nullptr;
}
