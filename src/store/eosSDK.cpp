// The Epic Online Services integration: loading, the platform and the sign-in.
#include "store/eosSDK.h"

#include <set>

#include "base/wxcmdline.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "store/storeLibrary.h"

// Indexed by the entry enumeration: the constructor stores the symbol for kEntryNames[e] in
// m_entry[e], and fn casts by that index. A name out of order would therefore be called with the
// wrong signature. The names are in the decorated stdcall form of 32-bit Windows, with a leading
// underscore and the argument bytes after the @; SYM reduces them to the plain export name.
const char* const TEosSDK::kEntryNames[eEntryCount] = {
    "_EOS_Platform_Create@4",
    "_EOS_Platform_Tick@4",
    "_EOS_Initialize@4",
    "_EOS_Logging_SetCallback@4",
    "_EOS_Logging_SetLogLevel@8",
    "_EOS_EResult_ToString@4",
    "_EOS_EResult_IsOperationComplete@4",
    "_EOS_EpicAccountId_ToString@12",
    "_EOS_ProductUserId_ToString@12",
    "_EOS_Platform_GetAuthInterface@4",
    "_EOS_Platform_GetConnectInterface@4",
    "_EOS_Auth_Login@16",
    "_EOS_Auth_GetLoggedInAccountsCount@4",
    "_EOS_Auth_GetLoggedInAccountByIndex@8",
    "_EOS_Auth_GetLoginStatus@8",
    "_EOS_Auth_Token_Release@4",
    "_EOS_Connect_Login@16",
    "_EOS_Connect_CreateUser@16",
    "_EOS_Achievements_DefinitionV2_Release@4",
    "_EOS_Achievements_PlayerAchievement_Release@4",
    "_EOS_Stats_Stat_Release@4",
    "_EOS_Platform_GetAchievementsInterface@4",
    "_EOS_Platform_GetStatsInterface@4",
    "_EOS_Achievements_QueryDefinitions@16",
    "_EOS_Achievements_GetAchievementDefinitionCount@8",
    "_EOS_Achievements_CopyAchievementDefinitionV2ByIndex@12",
    "_EOS_Achievements_QueryPlayerAchievements@16",
    "_EOS_Achievements_GetPlayerAchievementCount@8",
    "_EOS_Achievements_CopyPlayerAchievementByIndex@12",
    "_EOS_Stats_QueryStats@16",
    "_EOS_Stats_GetStatsCount@8",
    "_EOS_Stats_CopyStatByIndex@12",
    "_EOS_Auth_CopyUserAuthToken@16",
    "_EOS_Achievements_UnlockAchievements@16",
    "_EOS_Stats_IngestStat@16",
    "_EOS_Shutdown@0",
    "_EOS_Platform_Release@4",
};

const char* const TEosSDK::kDefaultEncryptionKey = "F248A58DFB99CC21DD786D9A9B67F26B7CBC75EEE2136223833C6CD2220F4385";
// Read when InitSDK creates the platform, so a different key has to be set before that call.
std::string TEosSDK::encryptionKey = TEosSDK::kDefaultEncryptionKey;
// Optional and not owned. It must be set before InitSDK, which looks here for an exchange code;
// null leads to the account portal login.
const wxCmdLineParser* TEosSDK::commandLine = nullptr;

namespace {
// The integrations alive: a completion whose client data is not among them
// arrived after its integration was shut down and is ignored.
std::set<const TEosSDK*>& liveIntegrations() {
    // A function-local static is built on first use, so the set exists whichever static object
    // asks for it first.
    static std::set<const TEosSDK*> live;
    return live;
}

void logAt(int level, const wchar_t* text) { BRN_LOG(level, text); }

// The SDK's own cache directory; /var/tmp is the bundle platform's
// "/private/var/tmp" under its Linux name.
const char* const kCacheDirectory = "/var/tmp";
}  // namespace

// Drops the first character and everything from the @ on: "_EOS_Platform_Tick@4" becomes
// "EOS_Platform_Tick". The first character goes unconditionally, so an undecorated name must not
// be passed. Null or empty input gives an empty string.
std::string TEosSDK::SYM(const char* stored) {
    if (!stored || !*stored)
        return std::string();
    std::string name(stored + 1);
    const size_t at = name.find('@');
    if (at != std::string::npos)
        name.resize(at);
    return name;
}

// Compares the address only and never dereferences it, so a pointer to a destroyed integration can
// be asked about. Null is not in the set and comes back as null.
TEosSDK* TEosSDK::Live(void* clientData) {
    auto* self = static_cast<TEosSDK*>(clientData);
    return liveIntegrations().count(self) ? self : nullptr;
}

// Loads the library, resolves the entry points and initialises the SDK. Failures are logged and
// not thrown: without the library or the create function the object stays inert, and InitSDK
// refuses to work. Signing in is left to InitSDK.
TEosSDK::TEosSDK(const wxString& libraryDir) {
    liveIntegrations().insert(this);
    m_libraryPath = StoreLibraryPath(libraryDir, L"EOSSDK-Win32-Shipping", L"libEOSSDK-Linux-Shipping.so");
    if (!OpenStoreLibrary(m_library, m_libraryPath, L"Loaded eos library."))
        return;
    m_entry[ePlatformCreate] = m_library.GetSymbol(wxString(SYM(kEntryNames[ePlatformCreate])));
    // The one entry that must exist; its absence means that the file is not a usable EOS library,
    // so nothing else is resolved.
    if (!m_entry[ePlatformCreate]) {
        BRN_LOG(0, L"EosClient not found in: %s", m_libraryPath);
        return;
    }
    // The others are optional: one that is missing is never called.
    for (int e = ePlatformTick; e < eEntryCount; ++e)
        m_entry[e] = m_library.GetSymbol(wxString(SYM(kEntryNames[e])));

    EOS_InitializeOptions init{};
    init.ApiVersion = 4;
    init.ProductName = "Brennac Engine";
    init.ProductVersion = "1.0";
    // EOS_Initialize has to succeed before other SDK calls, including the logging setup below.
    const auto initialize = fn<EOS_Initialize_t>(eInitialize);
    if (!initialize || initialize(&init) != EOS_Success) {
        logAt(0, L"[EOS SDK] Init Failed!");
        return;
    }
    const auto setCallback = fn<EOS_Logging_SetCallback_t>(eLoggingSetCallback);
    // The log level is raised only if the callback was accepted, since without it there is no
    // receiver for the messages.
    if (!setCallback || setCallback(EOSSDKLoggingCallback) != EOS_Success) {
        logAt(0, L"[EOS SDK] Set Logging Callback Failed!");
    } else if (const auto setLevel = fn<EOS_Logging_SetLogLevel_t>(eLoggingSetLogLevel)) {
        setLevel(0x7fffffff, 300);  // every category, from warnings up
    }
}

TEosSDK::~TEosSDK() {
    // Comes first, so that a completion delivered while the platform is being released finds no
    // live object and is dropped.
    liveIntegrations().erase(this);
    // The platform must be released before EOS_Shutdown. Both calls need the library still loaded,
    // which holds because members are destroyed only after this body.
    if (m_platform)
        if (const auto release = fn<EOS_Platform_Release_t>(ePlatformRelease))
            release(m_platform);
    m_platform = nullptr;
    if (const auto shutdown = fn<EOS_Shutdown_t>(eShutdown))
        shutdown();
    m_definitions.clear();
    m_playerAchievements.clear();
    m_unlockedAchievements.clear();
    m_statsCache.clear();
}

void TEosSDK::EOSSDKLoggingCallback(const EOS_LogMessage* message) {
    if (!message || message->Level == 0)
        return;
    // Lower numbers are more severe in the SDK. Fatal (100) and error (200) go to log level 0, the
    // rest to level 2, so a warning at 300 is logged at 2.
    const int level = (message->Level == 100 || message->Level == 200) ? 0 : 2;
    BRN_LOG(level, L"[EOS SDK] %s: %s", message->Category, message->Message);
}

// Falls back to an empty string when the function is missing or returns null, so the result can be
// put into a log line without a test.
std::string TEosSDK::ResultText(EOS_EResult code) const {
    const auto toString = fn<EOS_EResult_ToString_t>(eResultToString);
    const char* text = toString ? toString(code) : nullptr;
    return text ? text : "";
}

std::string TEosSDK::AccountText(EOS_EpicAccountId id) const {
    char buffer[33] = {};
    // Goes in as the buffer size and is overwritten with the length used. The buffer has room for
    // 32 characters and the terminator.
    int32_t length = sizeof buffer;
    const auto toString = fn<EOS_EpicAccountId_ToString_t>(eEpicAccountIdToString);
    if (!toString || toString(id, buffer, &length) != EOS_Success)
        return std::string();
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

std::string TEosSDK::ProductUserText(EOS_ProductUserId id) const {
    char buffer[33] = {};
    int32_t length = sizeof buffer;
    const auto toString = fn<EOS_ProductUserId_ToString_t>(eProductUserIdToString);
    if (!toString || toString(id, buffer, &length) != EOS_Success)
        return std::string();
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

// Creates the platform and starts the sign-in. It does nothing if the library did not load or a
// platform already exists, so a second call cannot replace a running platform. The rest follows in
// callbacks driven by Update: account login, Connect login, then LoadAchievements.
bool TEosSDK::InitSDK(const wxString& clientId, const wxString& clientSecret, const wxString& productId,
                      const wxString& sandboxId, const wxString& deploymentId) {
    if (!m_entry[ePlatformCreate] || m_platform)
        return false;
    // Named copies, because the options hold bare pointers: temporaries would be destroyed before
    // the platform is created.
    const std::string client = clientId.mb_str(), secret = clientSecret.mb_str(), product = productId.mb_str(),
                      sandbox = sandboxId.mb_str(), deployment = deploymentId.mb_str();
    EOS_Platform_Options options{};
    options.ApiVersion = 12;
    options.ProductId = product.c_str();
    options.SandboxId = sandbox.c_str();
    options.ClientCredentials.ClientId = client.c_str();
    options.ClientCredentials.ClientSecret = secret.c_str();
    options.bIsServer = 0;
    options.EncryptionKey = encryptionKey.c_str();
    options.DeploymentId = deployment.c_str();
    options.Flags = 0x70;
    options.CacheDirectory = kCacheDirectory;
    m_platform = fn<EOS_Platform_Create_t>(ePlatformCreate)(&options);
    if (!m_platform)
        return false;
    const auto authInterface = fn<EOS_Platform_GetAuthInterface_t>(ePlatformGetAuthInterface);
    const auto connectInterface = fn<EOS_Platform_GetConnectInterface_t>(ePlatformGetConnectInterface);
    m_auth = authInterface ? authInterface(m_platform) : nullptr;
    m_connect = connectInterface ? connectInterface(m_platform) : nullptr;

    EOS_Auth_Credentials credentials{};
    credentials.ApiVersion = 3;
    std::string code;
    bool exchange = false;
    if (commandLine) {
        const auto& pairs = commandLine->keyValues;
        const auto type = pairs.find("AUTH_TYPE");
        // Only AUTH_TYPE=exchangecode selects the exchange login; another type, or none, goes to
        // the account portal. If AUTH_PASSWORD is missing, the exchange login is still tried, with
        // an empty code.
        exchange = type != pairs.end() && type->second == "exchangecode";
        const auto password = pairs.find("AUTH_PASSWORD");
        if (exchange && password != pairs.end())
            code = password->second;
    }
    if (exchange) {
        // The code itself is a credential: it goes to the library only.
        logAt(2, L"[EOS SDK] Logging In with Exchange Code");
        credentials.Type = 1;
        // Points into code, which is declared outside the branch so that it still exists when
        // StartLogin reads the token.
        credentials.Token = code.c_str();
    } else {
        logAt(2, L"[EOS SDK] Logging In with Account Portal");
        credentials.Type = 2;
    }
    if (!m_entry[eAuthLogin])
        return false;
    StartLogin(credentials, 7);
    // The sign-in completes later, through the login callback: scripts ask
    // getStatus whether it did.
    return false;
}

// Shared by the first sign-in and the retry after refused credentials; both are answered in
// LoginCompleteCallbackFn. The credentials are only borrowed for the call, so callers may keep
// them on the stack.
void TEosSDK::StartLogin(const EOS_Auth_Credentials& credentials, uint64_t scope) {
    const auto login = fn<EOS_Auth_Login_t>(eAuthLogin);
    if (!login)
        return;
    EOS_Auth_LoginOptions options{};
    options.ApiVersion = 2;
    options.Credentials = &credentials;
    options.ScopeFlags = scope;
    login(m_auth, &options, this, LoginCompleteCallbackFn);
}

// The SDK delivers its completions from inside the tick, so this has to be called regularly:
// without it no login, query or write is ever reported back. The callbacks thus run on the thread
// that calls Update.
void TEosSDK::Update() {
    if (m_platform)
        if (const auto tick = fn<EOS_Platform_Tick_t>(ePlatformTick))
            tick(m_platform);
}

// Receives the result of the account login. Success leads on to the Connect login, and refused
// credentials start another attempt; the other results are only logged or ignored, so no product
// user is set and no achievements are loaded.
void TEosSDK::LoginCompleteCallbackFn(const EOS_Auth_LoginCallbackInfo* data) {
    TEosSDK* self = data ? Live(data->ClientData) : nullptr;
    if (!self)
        return;
    BRN_LOG(2, L"[EOS SDK] Login Complete - User ID: %s", self->AccountText(data->LocalUserId));
    const auto authInterface = self->fn<EOS_Platform_GetAuthInterface_t>(ePlatformGetAuthInterface);
    // Fetched again so that OnLoginSuccess and a retry work with the platform's current auth
    // handle.
    self->m_auth = authInterface ? authInterface(self->m_platform) : nullptr;
    switch (data->ResultCode) {
    case EOS_Success: self->OnLoginSuccess(data->LocalUserId); return;
    case EOS_InvalidUser:
        if (data->ContinuanceToken)
            logAt(2, L"[EOS SDK] Login failed, external account not found");
        else
            logAt(0, L"[EOS SDK] Continuation Token is Invalid!");
        return;
    case EOS_InvalidAuth: {
        // The stored credentials were refused: ask through the account portal.
        EOS_Auth_Credentials portal{};
        portal.ApiVersion = 3;
        portal.Type = 6;
        self->StartLogin(portal, 1);
        return;
    }
    case EOS_Auth_AccountFeatureRestricted:
        if (data->AccountFeatureRestrictedInfo) {
            const char* uri = data->AccountFeatureRestrictedInfo->VerificationURI;
            BRN_LOG(0, L"[EOS SDK] Login failed, account is restricted. User must visit URI: %s", uri);
        } else {
            logAt(0, L"[EOS SDK] Login failed, account is restricted. VerificationURI is invalid!");
        }
        return;
    // Not a final result: the user still has to enter the code at the given address, so the code
    // is logged and the login stays pending.
    case EOS_Auth_PinGrantCode:
        if (data->PinGrantInfo)
            BRN_LOG(2, L"[EOS SDK] Waiting for PIN grant Code:%s URI:%s Expires:%d", data->PinGrantInfo->UserCode,
                    data->PinGrantInfo->VerificationURI, static_cast<int>(data->PinGrantInfo->ExpiresIn));
        return;
    case EOS_Auth_MFARequired: logAt(2, L"[EOS SDK] MFA Code needs to be entered before logging in"); return;
    default: {
        const auto complete = self->fn<EOS_EResult_IsOperationComplete_t>(eResultIsOperationComplete);
        // An incomplete result means that the SDK will call back again, so only a finished
        // operation is logged as a failure.
        if (complete && complete(data->ResultCode))
            BRN_LOG(0, L"[EOS SDK] Login Failed - Error Code: %s", self->ResultText(data->ResultCode));
        return;
    }
    }
}

// Carries the sign-in from the Epic account to the product user that achievements and stats belong
// to. The account loop only writes log lines; the real work is copying the access token and
// passing it to the Connect login.
void TEosSDK::OnLoginSuccess(EOS_EpicAccountId account) {
    const auto count = fn<EOS_Auth_GetLoggedInAccountsCount_t>(eAuthGetLoggedInAccountsCount);
    const auto byIndex = fn<EOS_Auth_GetLoggedInAccountByIndex_t>(eAuthGetLoggedInAccountByIndex);
    const auto status = fn<EOS_Auth_GetLoginStatus_t>(eAuthGetLoginStatus);
    const int32_t accounts = count ? count(m_auth) : 0;
    for (int32_t i = 0; i < accounts; ++i) {
        const EOS_EpicAccountId indexed = byIndex ? byIndex(m_auth, i) : nullptr;
        const int loginStatus = status ? status(m_auth, account) : 0;
        BRN_LOG(2, L"[EOS SDK] [%d] - Account ID: %s, Status: %d", static_cast<int>(i), AccountText(indexed),
                loginStatus);
    }
    const auto copyToken = fn<EOS_Auth_CopyUserAuthToken_t>(eAuthCopyUserAuthToken);
    EOS_Auth_Token* token = nullptr;
    EOS_Auth_CopyUserAuthTokenOptions copyOptions{};
    copyOptions.ApiVersion = 1;
    // Without a token there is no Connect login, so the chain ends here and the achievement caches
    // stay empty.
    if (!copyToken || copyToken(m_auth, &copyOptions, account, &token) != EOS_Success || !token)
        return;
    EOS_Connect_Credentials credentials{};
    credentials.ApiVersion = 1;
    credentials.Token = token->AccessToken;
    credentials.Type = 0;
    EOS_Connect_LoginOptions options{};
    options.ApiVersion = 2;
    options.Credentials = &credentials;
    if (const auto login = fn<EOS_Connect_Login_t>(eConnectLogin))
        login(m_connect, &options, this, ConnectLoginCompleteCb);
    // Released only after the login call, because credentials.Token points into the token. The SDK
    // allocated it, so the SDK has to free it.
    if (const auto release = fn<EOS_Auth_Token_Release_t>(eAuthTokenRelease))
        release(token);
}

// The last step of the sign-in. A known product user goes straight to LoadAchievements; an unknown
// one is created first, and ConnectCreateUserCompleteCb then loads in the same way.
void TEosSDK::ConnectLoginCompleteCb(const EOS_Connect_LoginCallbackInfo* data) {
    TEosSDK* self = data ? Live(data->ClientData) : nullptr;
    if (!self)
        return;
    if (data->ResultCode == EOS_Success) {
        BRN_LOG(2, L"[EOS SDK] Connect Login Complete - ProductUserId: %s", self->ProductUserText(data->LocalUserId));
        self->LoadAchievements(data->LocalUserId);
    } else if (data->ResultCode == EOS_InvalidUser) {
        // No product user yet: create one.
        EOS_Connect_CreateUserOptions options{};
        options.ApiVersion = 1;
        // The continuance token ties the new product user to the account that has just signed in.
        options.ContinuanceToken = data->ContinuanceToken;
        if (const auto create = self->fn<EOS_Connect_CreateUser_t>(eConnectCreateUser))
            create(self->m_connect, &options, self, ConnectCreateUserCompleteCb);
    } else {
        BRN_LOG(2, L"[EOS SDK] Connect Login Complete failed with %s", self->ResultText(data->ResultCode));
    }
}

// Reaches the same point as a successful Connect login, with the user just created. A failed
// creation loads nothing and is not logged.
void TEosSDK::ConnectCreateUserCompleteCb(const EOS_Connect_CreateUserCallbackInfo* data) {
    TEosSDK* self = data ? Live(data->ClientData) : nullptr;
    if (self && data->ResultCode == EOS_Success)
        self->LoadAchievements(data->LocalUserId);
}
