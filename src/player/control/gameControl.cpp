// The game control object: construction, destruction, signals and the
// store-platform wrapper.
#include "player/control/gameControl.h"

#include "audio/soundFFMPEG.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "files/composedfile.h"
#include "files/composedfileManager.h"
#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "graphics/pictures/picture.h"
#include "media/video.h"
#include "player/components/renderComponents.h"
#include "player/cursorControl.h"
#include "player/control/gameController.h"
#include "player/control/gameRegistry.h"
#include "player/control/gameControlLists.h"
#include "player/runtimeServices.h"
#include "player/textscrollpane.h"
#include "script/scriptEvents.h"
#include "store/eosSDK.h"
#include "store/galaxySDK.h"
#include "store/steamSDK.h"

// Builds and tears down the game control, and routes a few coded signals to it. The constructor
// makes the managers and the database, then publishes the object through g_pGameControl; the
// destructor releases them in dependency order and withdraws that pointer. Raw pointer members are
// owned here and deleted by hand, except a database already handed out through ReleaseGame. Engine
// events wait in a global queue under their own lock.
TGameControl* g_pGameControl = nullptr;

// Null until a constructor has published its object, and again once that object is destroyed.
TGameParts* GameParts() { return g_pGameControl; }
int g_playerExitStatus = 0;
// Hold EngineEventLock around access: the container error callback below appends under it.
std::vector<EngineEvent> EngineEvents;
wxCriticalSection EngineEventLock;

TGameClientSDK::TGameClientSDK() : steam(new TSteamSDK()), galaxy(new TGalaxySDK()), eos(new TEosSDK()) {}

namespace {
// Inactive integrations outlive their holder untouched (their destructors
// would call into a library that never started); kept reachable here.
template <typename T>
void keep(T* integration) {
    // The vector is deliberately never deleted: a plain static would destroy its elements at
    // process exit and so run the very destructors being avoided. Each integration type gets its
    // own vector.
    static auto* kept = new std::vector<std::unique_ptr<T>>();
    if (integration)
        kept->emplace_back(integration);
}
}  // namespace

TGameClientSDK::~TGameClientSDK() {
    if (steam && steam->GetStatus())
        delete steam;
    else
        keep(steam);
    steam = nullptr;
    if (galaxy && galaxy->IsActive())
        delete galaxy;
    else
        keep(galaxy);
    galaxy = nullptr;
    if (eos && eos->IsActive())
        delete eos;
    else
        keep(eos);
    eos = nullptr;
}

TGameControl::TGameControl(bool withSound) : m_lists(std::make_unique<Lists>()) {
    m_gameController = std::make_unique<TGameController>();
    // The destructor hands m_registry back to RemoveControlRegistry, and switches the text
    // services off again.
    InstallControlRegistry(*this, m_registry);
    InstallGameTextServices(true);
    const uint64_t id = ClassId<TGameControl>();
    EE()->RegisterEvent(id, EEntityHub::EventId<::FixedUpdate>(), EHandler<&TGameControl::FixedUpdate>::Call);
    AddEvents(id);
    m_cursor = new TCursorControl();
    m_loading = new TLoadingControl();
    m_moviesEnabled = true;
    // Stays null without sound, so users of m_sound must test it, as Pause and Resume do.
    m_sound = withSound ? new TSoundFFMPEG() : nullptr;
    m_fonts = new TFontManager();
    m_store = new TGameClientSDK();
    m_scrolling = true;
    m_moviePlaying = false;
    m_smoothScrolling = true;
    InitSystems();
    m_game = new TBrennacGame();
    // Published only now: during InitSystems and the database's construction, this object cannot
    // yet be reached through GameParts().
    g_pGameControl = this;
    m_clearingAnimations = false;
    m_spriteCount = 0;
    // A container that cannot be read reaches the scripts as an engine event.
    TComposedFile::onError = [](TComposedFile* file, const std::string& message) {
        // Path and message are joined by a semicolon: "/g/a.bin" and "bad header" give
        // "/g/a.bin;bad header". Without a file the argument starts with the semicolon.
        std::string argument = file ? std::string(file->GetFileName().GetFullPath().mb_str()) : std::string();
        argument += ";";
        argument += message;
        // Taken after the text is built, so the queue is locked only for the append.
        wxCriticalSectionLocker lock(EngineEventLock);
        EngineEvents.push_back(EngineEvent{EngineEventName(eEngineEventComposedFileMissing), std::move(argument)});
    };
}

TGameControl::~TGameControl() {
    // Skipped when ReleaseGame has already given the database away.
    if (m_game && m_game->GetGamePointer())
        GetGameObject().UnRegisterEventHandler(this);
    delete m_loading;
    // Signal tests this pointer, so a progress signal arriving during the teardown draws nothing.
    m_loading = nullptr;
    // Set before the clearing starts, so code that runs because of it can ask
    // IsClearingAnimations.
    m_clearingAnimations = true;
    Runtime().animations->ClearAnimations();
    Runtime().actions->ClearActions();
    Runtime().dialog->Clear();
    Runtime().factory->ClearActionAreas();
    ClearTexts();
    for (TRuntimeCharacter* c : m_characters)
        delete c;
    m_characters.clear();
    m_characterIndex.clear();
    m_gameActions.clear();
    TComposedFileManager::CleanUp();
    for (TRuntimeInterface* i : m_allInterfaces)
        delete i;
    m_allInterfaces.clear();
    m_shownInterfaces.clear();
    delete m_cursor;
    m_cursor = nullptr;
    delete m_fonts;
    m_fonts = nullptr;
    // Videos still on a scene feed their sound through the manager.
    ReleaseMovieSoundInterface(m_sound);
    delete m_sound;
    m_sound = nullptr;
    delete m_store;
    m_store = nullptr;
    // Behaviours, plug-ins and action parts hold script references.
    for (void* b : gameBehaviours)
        Runtime().scripts->Release(b);
    gameBehaviours.clear();
    for (void* p : plugins)
        Runtime().scripts->Release(p);
    plugins.clear();
    ReleaseActionParts();
    // Panes made by scripts outlive game control: they forget it.
    TextScrollPane::Shown().clear();
    RemoveControlRegistry(m_registry);
    InstallGameTextServices(false);
    // Tweens and delays still hold script references.
    for (TLuaRefTween& t : m_lists->luaRefTweens.items)
        luaUnrefIfOpen(t.ref);
    for (TLuaRefDelay& d : m_lists->luaRefDelays.items)
        luaUnrefIfOpen(d.ref);
    for (TScriptTween& t : m_lists->scriptTweens.items)
        Runtime().scripts->Release(t.closure);
    for (TScriptDelay& d : m_lists->scriptDelays.items)
        Runtime().scripts->Release(d.machine);
    // The callback is static and would outlive this object, still queueing events.
    if (TComposedFile::onError)
        TComposedFile::onError = nullptr;
    RemoveEvents();
    EE()->DestroyEntity(entity);
    // Shutdown takes the database first (ReleaseGame); one still held here
    // belongs to nobody else. The running scenes hold its objects, so they
    // go before it.
    if (m_game)
        m_sceneControl.ClearScenes();
    // As a member, m_sceneControl is destroyed only after this body, too late for the database,
    // hence the explicit clearing above. After ReleaseGame this deletes null, which does nothing.
    delete m_game;
    // Script objects that outlive game control (panes) must not reach it.
    if (g_pGameControl == this)
        g_pGameControl = nullptr;
}

// Ownership passes to the caller. Afterwards GetGameObject wraps null, and a second call returns
// null.
TBrennacGame* TGameControl::ReleaseGame() {
    TBrennacGame* game = m_game;
    m_game = nullptr;
    return game;
}

TBrnObjRef TGameControl::GetGameObject() const { return TBrnObjRef(m_game ? m_game->GetGamePointer() : nullptr); }

void TGameControl::RegisterEventHandler() { GetGameObject().RegisterEventHandler(this, false); }

// The index maps an object id to a position in m_characters. A position outside the list counts as
// not found: with two characters, position 2 gives null.
TRuntimeCharacter* TGameControl::FindCharacter(const TBrnObjRef& character) const {
    const auto it = m_characterIndex.find(character.GetId().nr);
    if (it == m_characterIndex.end() || it->second < 0 || static_cast<size_t>(it->second) >= m_characters.size())
        return nullptr;
    return m_characters[static_cast<size_t>(it->second)];
}

size_t TGameControl::GetTweenCount() const {
    return m_lists->luaNameTweens.items.size() + m_lists->luaRefTweens.items.size() +
           m_lists->scriptTweens.items.size() + m_lists->objectTweens.items.size();
}

size_t TGameControl::GetDelayCount() const {
    return m_lists->luaCodeDelays.items.size() + m_lists->scriptDelays.items.size() +
           m_lists->luaRefDelays.items.size();
}

void TGameControl::FixedUpdate() {
    TScriptCallService& scripts = *Runtime().scripts;
    // The size is read anew each round because a script may change the list; a behaviour appended
    // meanwhile still runs in this pass.
    for (size_t i = 0; i < gameBehaviours.size(); ++i) {
        void* behaviour = gameBehaviours[i];
        // The extra reference keeps the behaviour alive if its own call removes it from the list.
        scripts.AddRef(behaviour);
        scripts.BehaviourFixedUpdate(behaviour);
        scripts.Release(behaviour);
    }
}

void TGameControl::Signal(const TSignalData& in, TSignalData& out) {
    // The reply code is zero for every signal, including unknown ones, which are otherwise
    // ignored.
    out.code = 0;
    switch (in.code) {
    case 8194: Draw(false); break;
    case 4113: Update(); break;
    case 256:
        if (!graphics || !m_loading)
            break;
        // Updated first, so the frame drawn next already shows the new progress.
        m_loading->UpdateStatus(in.values[0], in.values[1]);
        graphics->BeforeDrawScene(true, 0);
        m_loading->Draw();
        graphics->AfterDrawScene(true, true);
        break;
    default: break;
    }
}

bool TGameControl::IsNormalCursor() { return m_cursor && m_cursor->normalCursor; }

// Scene videos are paused separately, so this also works without a sound manager; Resume mirrors
// it.
void TGameControl::Pause() {
    if (m_sound)
        m_sound->PauseAll(false);
    PauseSceneVideos();
}

void TGameControl::Resume() {
    if (m_sound)
        m_sound->ContinueAll(false);
    ResumeSceneVideos();
}
