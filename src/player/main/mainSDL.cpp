// Start-up, window, frame loop and shutdown of the player.
#include "player/main/mainSDL.h"
#include "brnVersion.h"

#include <SDL2/SDL.h>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "audio/ffmpegLog.h"
#include "audio/soundFFMPEG.h"
#include "audio/soundInterface.h"
#include "base/atomicfile.h"
#include "base/clock.h"
#include "base/sanitizer.h"
#include "base/standardpaths.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "base/wxthread.h"
#include "data/schema/brennacgame.h"
#include "data/schema/character.h"
#include "data/schema/game.h"
#include "files/composedfile.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "fonts/cfont.h"
#include "graphics/graphics.h"
#include "graphics/backends/graphicsOGL.h"
#include "graphics/pictures/picture.h"
#include "graphics/pictures/picturePreloader.h"
#include "media/bones.h"
#include "platform/os/osdirs.h"
#include "player/control/behaviourNatives.h"
#include "player/display.h"
#include "player/eventTranslation.h"
#include "player/scripting/matrixZorbel.h"
#include "player/scripting/physicsZorbel.h"
#include "player/scripting/curlUpdate.h"
#include "player/scripting/drawZorbel.h"
#include "player/scripting/movieZorbel.h"
#include "player/scripting/scriptCalls.h"
#include "player/scripting/systemZorbel.h"
#include "media/modelAnimation.h"
#include "media/particleSystem.h"
#include "player/control/gameControl.h"
#include "player/control/gameController.h"
#include "player/runtimeServices.h"
#include "player/devtools/console.h"
#include "player/devtools/debugger.h"
#include "player/devtools/debuggerLua.h"
#include "player/devtools/profiler.h"
#include "player/action/actionGame.h"
#include "player/action/actionCommands.h"
#include "player/character/characterGame.h"
#include "player/interface/interfaceEvth.h"
#include "player/scene/sceneGame.h"
#include "player/scripting/actionLua.h"
#include "player/scripting/drawLua.h"
#include "player/scripting/inputLua.h"
#include "player/scripting/systemLua.h"
#include "player/scripting/viewLua.h"
#include "player/scripting/storeLua.h"
#include "player/main/configfile.h"
#include "player/main/developerTools.h"
#include "player/main/scriptInstall.h"
#include "player/main/windowIcon.h"
#include "player/savegame/savegameManaged.h"
#include "script/brnLua.h"
#include "script/command.h"
#include "script/playercommands.h"
#include "store/eosSDK.h"
#include "zorbel/gen/zbCodeGenerator.h"
#include "zorbel/runtime/ZorbelLifecycle.h"
#include "zorbel/runtime/ZorbelLoad.h"
#include "zorbel/runtime/ZorbelWrappers.h"

bool isProgramLooping = true;
TStartupSettings g_settings;

namespace {

const char* const kEngineVersion = BRN_VERSION_STRING;
constexpr int kBuildNumber = 1;

SDL_GLContext glContext = nullptr;
wxString windowTitle = L"Brennac Player";
Uint32 windowFlags = 0;
wxCmdLineParser cmdLineParser;
int64_t lastUpdateTime = 0;
long framesShown = 0;
bool cleanedUp = false;
// Set by PlayerMain, whose process ends with the frame loop. Shutdown then
// leaves to the operating system what it takes back anyway: memory, the GPU's
// objects, the typed runtime's code, the X connection, the threads that load
// pictures. What others see still happens: the settings, the stores, sound
// and downloads stopped, the log, the debugger's connection, the window (and
// its gamma). The address sanitizer's leak check wants everything freed, and
// the thread sanitizer's exit status comes from the normal exit.
bool processEndsWithLoop = false;
#if defined(__SANITIZE_THREAD__)
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

bool leaveToProcessEnd() { return processEndsWithLoop && !kBrnAddressSanitizer && !kThreadSanitizer; }

// A script's os.exit: the status it asked for, and whether the Lua state
// stays as Lua leaves it without its second argument (open: no finalizer of
// the game's runs on the way out).
bool scriptEnded = false;
bool keepScriptState = false;
SDL_threadID mainThread = 0;

int64_t nowMs() { return static_cast<int64_t>(SDL_GetTicks64()); }

void makeAbsolute(wxString& path) {
    if (path.empty() || path[0] == L'/')
        return;
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(std::string(path.mb_str()), error);
    if (!error)
        path = wxString(absolute.string());
}

bool headless() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0))
        return true;
    return g_settings.frames > 0 || (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"));
}

// A developer may start the player before the debugger: it waits as long as
// it takes, trying every 200 ms.
void connectDebugger() {
    while (!debugger.Connect(g_settings.debuggerHost.c_str(), kDebuggerPort))
        wxMilliSleep(200);
    brnSetDebuggerLink(&debugger);
}

// The game object's size field as a size.
wxSize gameSize(int field) {
    const wxPoint p = g_pGameControl->GetGame()->GetGamePointer()->GetPoint(field);
    return wxSize(p.x > 0 ? p.x : 640, p.y > 0 ? p.y : 480);
}

TScreenMapping screenMapping();

// A game point as a window point: the inverse of ToScreenPos.
wxPoint gameToWindow(const wxPoint& game) {
    const TScreenMapping map = screenMapping();
    const double rw = map.render.width > 0 ? map.render.width : 1, rh = map.render.height > 0 ? map.render.height : 1;
    const double dw = map.drawable.width > 0 ? map.drawable.width : 1,
                 dh = map.drawable.height > 0 ? map.drawable.height : 1;
    const double px = map.area.x + game.x * map.area.width / rw, py = map.area.y + game.y * map.area.height / rh;
    return wxPoint(static_cast<int>(px * map.window.width / dw + 0.5),
                   static_cast<int>(py * map.window.height / dh + 0.5));
}

// Steps 5 and 6 of a frame: the pointer and the character from the sticks.
void moveFromSticks() {
    g_frameInput.mousePos.x = std::clamp(g_frameInput.mousePos.x + movex, 0, Display().renderSize.width);
    g_frameInput.mousePos.y = std::clamp(g_frameInput.mousePos.y + movey, 0, Display().renderSize.height);
    const TBrnObjRef game = g_pGameControl->GetGameObject();
    if (!game.GetLink(TTGame::GameCutsceneAction).IsEmpty() || (charmovex == 0 && charmovey == 0 && !stopped_char))
        return;
    TRuntimeCharacter* character = g_pGameControl->GetCurrentCharacter();
    const TBrnObjRef c = character ? character->object : TBrnObjRef();
    const wxPoint step =
        CharacterStickStep(c.GetFloat(TTCharacter::CharacterSize),
                           c.GetLink(TTCharacter::CharacterCurrentOutfit).GetInt(TTOutfit::OutfitCharacterSpeed));
    if (character) {
        const wxPoint position = c.GetPoint(TTCharacter::CharacterPosition);
        character->SetFreeDestination(wxPoint(position.x + step.x, position.y + step.y));
    }
}

TScreenMapping screenMapping() {
    TScreenMapping map;
    if (Display().window)
        SDL_GetWindowSize(Display().window, &map.window.width, &map.window.height);
    map.drawable = Display().surfaceSize;
    if (g_subSys)
        map.drawable = wxSize(g_subSys->width, g_subSys->height);
    map.area = Display().displayedArea;
    map.render = Display().renderSize;
    return map;
}

// What the frame loop needs beyond game control's own operations.
class TShellTarget : public TFrameTarget {
public:
    explicit TShellTarget(TFrameTarget& game) : m_game(game) {}
    bool ConsumeEvent(SDL_Event& e) override { return m_game.ConsumeEvent(e); }
    void ProcessMessage(TMouseMessageEnum m, const wxPoint& p) override { m_game.ProcessMessage(m, p); }
    void HandleKeyEvent(TKeyboardMessageEnum k, const wxString& t, int key, unsigned short mod, bool r,
                        int x) override {
        m_game.HandleKeyEvent(k, t, key, mod, r, x);
    }
    void HandleControllerAxis(int a, int v, int i) override { m_game.HandleControllerAxis(a, v, i); }
    void HandleControllerButtonHit(const SDL_ControllerButtonEvent& e, int i) override {
        m_game.HandleControllerButtonHit(e, i);
    }
    void HandleControllerButtonRelease(const SDL_ControllerButtonEvent& e, int i) override {
        m_game.HandleControllerButtonRelease(e, i);
    }
    int AddGameController(int d) override { return m_game.AddGameController(d); }
    void RemoveGameController(int i) override { m_game.RemoveGameController(i); }
    void Pause() override { m_game.Pause(); }
    void Resume() override { m_game.Resume(); }
    bool GetClearMessage() override { return m_game.GetClearMessage(); }
    bool IsNormalCursor() override { return m_game.IsNormalCursor(); }
    void ToggleWindowMode() override {
        if (graphics)
            graphics->ToggleWindowMode();
    }
    void Resize() override {
        if (!Display().window || !g_subSys || !graphics)
            return;
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(Display().window, &w, &h);
        const bool full = (SDL_GetWindowFlags(Display().window) & SDL_WINDOW_FULLSCREEN) != 0;
        g_subSys->Resize(w, h, full);
        Display().renderSize = gameSize(TTGame::GameWindowResolution);
        graphics->ResizeScene(wxSize(w, h), Display().renderSize, Display().displayedArea);
        m_game.Resize();
    }

private:
    TFrameTarget& m_game;
};

void saveScreenshot() {
    std::unique_ptr<TPictureIO> picture = std::make_unique<TPictureIO>();
    if (graphics->GetSnapshot(*picture) && picture->SavePicture(wxFileName(g_settings.screenshot), false)) {
        BRN_LOG(wxLOG_Info, L"Screenshot written to %s", g_settings.screenshot);
    } else {
        BRN_LOG(wxLOG_Error, L"The screenshot %s could not be written.", g_settings.screenshot);
    }
}

}  // namespace

bool ShouldRunControllerLua(bool compiledGame, bool developerOption) { return !compiledGame || developerOption; }

void ShowMessageBox(const wxString& title, const wxString& message) {
    BRN_LOG(wxLOG_Error, L"%s: %s", title, message);
    std::fprintf(stderr, "%s: %s\n", title.mb_str().c_str(), message.mb_str().c_str());
    if (headless())
        return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.mb_str().c_str(), message.mb_str().c_str(), nullptr);
}

void PushEngineEvent(const wxString& name, const wxString& argument) {
    if (g_pGameControl)
        g_pGameControl->PushEngineEvent(std::string(name.mb_str()), std::string(argument.mb_str()));
}

void HandleEngineEvent(const wxString& name, const wxString& argument) {
    if (g_pGameControl)
        g_pGameControl->HandleEngineEvent(std::string(name.mb_str()), std::string(argument.mb_str()));
}

void TerminateApplication() {
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    if (SDL_PushEvent(&quit) < 0) {
        BRN_LOG(wxLOG_Error, L"SDL_QUIT event can't be pushed: %s\n", SDL_GetError());
        std::exit(1);
    }
}

bool CreateWindowGL(wxSize& surface, wxSize& render, long brightness) {
    if (g_graphicsDiagnostics.beginFixedRegion)
        g_graphicsDiagnostics.beginFixedRegion(L"GL Window");
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    // This platform draws through OpenGL: the window is made for it at once.
    Display().window = SDL_CreateWindow(windowTitle.mb_str().c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                        surface.width, surface.height, windowFlags | SDL_WINDOW_OPENGL);
    if (!Display().window) {
        BRN_LOG(wxLOG_Error,
                L"problem with SDL_SetVideoMode (%d, %d): %s. Make sure your screen color depth is set to 32 "
                L"bit.",
                surface.width, surface.height, SDL_GetError());
        return false;
    }
    glContext = SDL_GL_CreateContext(Display().window);
    if (glContext) {
        SDL_GL_MakeCurrent(Display().window, glContext);
        if constexpr (kBrnAddressSanitizer)
            brnKeepGLDriverLoaded();
    }
    int w = 0, h = 0, ww = 0, wh = 0;
    SDL_GL_GetDrawableSize(Display().window, &w, &h);
    SDL_GetWindowSize(Display().window, &ww, &wh);
    surface = wxSize(w, h);
    Display().macdpi = ww > 0 ? static_cast<float>(w) / ww : 1.0f;

    auto* backend = new TGraphicsSubSystemGL();
    backend->SetWindow(Display().window);
    backend->Resize(w, h, (windowFlags & SDL_WINDOW_FULLSCREEN) != 0);
    graphics->AdoptBackend(backend);
    graphics->SetWindow(Display().window);
    if (!glContext || !graphics->Init(surface, render, Display().displayedArea)) {
        BRN_LOG(wxLOG_Error, L"problem with initialization of graphics interface: %s", SDL_GetError());
        BRN_LOG(wxLOG_Error, L"Make sure graphics driver is up-to-date.");
        return false;
    }
    SDL_GL_SetSwapInterval(1);
    if (g_graphicsDiagnostics.endFixedRegion)
        g_graphicsDiagnostics.endFixedRegion();
    if (brightness != 100 && SDL_SetWindowBrightness(Display().window, brightness / 100.0f) != 0)
        BRN_LOG(wxLOG_Error, L"Unable to set brightness: %s", SDL_GetError());
    return true;
}

bool Init(wxSize& surface, wxSize& render, const wxCmdLineParser& /*parser: read by PlayerMain*/) {
    TStartupSettings& s = g_settings;
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);
    windowFlags = SDL_WINDOW_SHOWN | SDL_WINDOW_ALLOW_HIGHDPI;
    wxLog::SetLogLevel(wxLOG_Info);

    TStandardPaths::SetUseLocalDir(false);
    TStandardPaths::SetIsGameCompiledQuery(&TComposedFileManager::IsGameCompiled);
    TStandardPaths paths;

    if (!s.debuggerHost.empty())
        connectDebugger();
    profile = s.profileLua && debugger.HasSocket();
    profileAreas = s.profileFrame && debugger.HasSocket();
    if (s.network)
        BRN_LOG(wxLOG_Info, L"Reading the game's files from the debugger at %s.", s.debuggerHost);
    loadFilesFromNet = s.network;

    if (!s.decode.empty())
        DecodeSavegame(s.decode);
    if (s.gameFile.empty())
        ApplyConfigFile(paths.GetResourcesDir(false) + L"/config.ini", s, true);

    wxLog::SetLogLevel(s.logLevel);
    // The Epic sign-in reads its exchange code from the command line.
    TEosSDK::commandLine = &cmdLineParser;
    g_pGameControl = new TGameControl();
    TBrennac::SetBrnPlayerMode(true);
    TTimer stopwatch;

    if (s.network)
        s.gameFile = L"<brn>";
    wxString gameFile = s.gameFile;
    wxString password = s.password;
    if (!g_pGameControl->PreLoad(gameFile, password, true)) {
        BRN_LOG(wxLOG_Error, L"Loading game from file '%s' failed!", s.gameFile);
        return false;
    }

    const long preloadTime = static_cast<long>(stopwatch.GetTime());
    stopwatch.SetTime();
    TBrennacObject* gameObject = g_pGameControl->GetGame()->GetGamePointer();
    const wxString company = gameObject->GetStr(TTGame::GameCompanyName);
    const wxString gameName = gameObject->GetStr(TTGame::GameGameName);
    const wxString fileName = wxFileName(s.gameFile).GetName();
    windowTitle = gameName.empty() ? fileName : gameName;
    TStandardPaths::InitGameAndCompanyName(company, gameName, fileName);
    TMSavegame::InitSaveGamePath();

    // The log's folder is known now: the lines held since start-up go first.
    if (s.logFile.empty())
        brnLogOpenInDirectory(paths.GetLogFileDir());
    BRN_LOG(wxLOG_Info, L"Engine Version: %s (Build %d from Build date: %s)", kEngineVersion, kBuildNumber, __DATE__);
    BRN_LOG(wxLOG_Info, L"Time needed for preloading game: %ld msec", preloadTime);

    ApplyConfigFile(paths.GetConfigDir() + L"config.ini", s, false);
    wxLog::SetLogLevel(s.logLevel);
    if (!s.eosEncryptionKey.empty())
        TEosSDK::encryptionKey = s.eosEncryptionKey.mb_str();
    if (!s.savegamePassword.empty())
        TContainerPasswords::SetSavegamePassword(s.savegamePassword);
    if (s.fullScreen == false && s.given.resolution && s.resolution != eResolutionSize)
        BRN_LOG(wxLOG_Warning,
                L"The command line parameter 'resolution' can only be used in fullscreen mode. Parameter is "
                L"ignored.");
    s.device = eGraphicsMetal;

    InstallScriptingAndRuntime(g_pGameControl->GetGame(), paths.GetConfigDir(), paths.GetResourcesDir(true),
                               paths.GetLogFileDir());
    SetGameToWindow(gameToWindow);

    const int preloadThreads = gameObject->GetInt(TTGame::GamePreloadPicThreads);
    const bool nearest = gameObject->GetBool(TTGame::GameNearestNeighborInterpolation);
    const wxSize windowed = surface;
    // With Epic Online Services the game's "EOS" scripts create its platform
    // before the window exists: the graphics come with the game's loading.
    const TGameClientSDK* stores = g_pGameControl->GetClientSDK();
    const bool storeFirst = stores && stores->eos && stores->eos->IsActive();
    if (!storeFirst)
        graphics =
            new TGraphicsInterface(nearest, preloadThreads, s.fullScreen, s.resizable, s.textureCompression, windowed);

    TSoundInterface* sound = g_pGameControl->GetSoundManager();
    sound->SetVolume(s.musicVolume, s.soundVolume, s.speechVolume, s.movieVolume, s.globalVolume);
    sound->DisableSounds(s.noSounds);
    g_pGameControl->DisableMovies(s.noVideos);
    // The front end sets its breakpoints and says when the game may start.
    if (debugger.HasSocket())
        debugger.Activate();

    render = gameSize(TTGame::GameWindowResolution);
    Display().displayedArea = wxRect(0, 0, render.width, render.height);
    if (s.resolution != eResolutionSize)
        surface = render;
    g_frameInput.minDownTime = gameObject->GetInt(TTGame::GameHoldTime);

    if (s.fullScreen) {
        windowFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        SDL_DisplayMode desktop;
        if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.h > 0 &&
            (s.resolution == eResolutionDesktop ||
             (s.resolution == eResolutionAuto && static_cast<double>(desktop.w) / desktop.h > 1.5)))
            surface = wxSize(desktop.w, desktop.h);
    }
    if (s.resizable)
        windowFlags |= SDL_WINDOW_RESIZABLE;

    // Linked shader programs from an earlier start load instead of compiling.
    brnSetProgramCacheDir(brnos::CacheDir() + "/brennac-player/programs");
    const auto openWindow = [&surface, &render, gameObject] {
        if (!CreateWindowGL(surface, render, s.brightness)) {
            BRN_LOG(wxLOG_Error, L"Unable to open screen surface.");
            return false;
        }
        SetGameWindowIcon(Display().window, TBrnObjRef(gameObject));
        if (s.lockCursor)
            SDL_SetRelativeMouseMode(SDL_TRUE);
        SDL_DisableScreenSaver();
        SDL_ShowCursor(SDL_DISABLE);
        return true;
    };
    if (!storeFirst && !openWindow())
        return false;
    std::function<bool()> lateGraphics;
    if (storeFirst)
        lateGraphics = [&, nearest, preloadThreads, windowed] {
            graphics = new TGraphicsInterface(nearest, preloadThreads, s.fullScreen, s.resizable, s.textureCompression,
                                              windowed);
            return openWindow();
        };

    // controller.lua runs with the game's other scripts, once.
    g_pGameControl->SetControllerLuaOption(s.controllerLua);
    if (!g_pGameControl->LoadAndInitGame(gameFile, password, s.language, true, lateGraphics) || !graphics)
        return false;
    if (TPreloadedPicManager* preloader = graphics->GetPreloadedPicManager())
        preloader->Continue();
    sound->LoadMixers(g_pGameControl->GetGame());
    BRN_LOG(wxLOG_Info, L"Time needed for loading game: %ld msec", static_cast<long>(stopwatch.GetTime()));
    g_pGameControl->RegisterEventHandler();

    const wxFileName intro = TBrnObjRef(gameObject).GetPath(TTGame::GameIntro);
    if (s.intro && intro.IsOk() && g_pGameControl->PlayAVI(intro, gameObject->GetBool(TTGame::GameFullScreenIntro), 3))
        g_pGameControl->SetIntroMovie();

    if (s.savegame >= 0) {
        // The option resumes the game from slot 0, whatever number it carries.
        TMSavegame slot(false, 0, -1, -1, g_pGameControl->GetGame());
        slot.CheckBrnPaths();
        g_pGameControl->LoadGame(&slot);
    } else {
        g_pGameControl->InitAfterLoadingScreen();
        g_pGameControl->ExecuteStartingAction();
    }
    if (!s.firstScene.empty())
        g_pGameControl->StartScene(s.firstScene);
    return true;
}

void CleanUp(bool writeVolumes) {
    if (cleanedUp)
        return;
    cleanedUp = true;
    collectProfileData();
    if (g_pGameControl) {
        TSoundInterface* sound = g_pGameControl->GetSoundManager();
        if (sound && writeVolumes)
            WriteVolume(sound->GetMusicVolume(), sound->GetSoundVolume(), sound->GetSpeechVolume(),
                        sound->GetMovieVolume(), sound->GetGlobalVolume());
        TBrennacGame* game = g_pGameControl->ReleaseGame();
        delete g_pGameControl;
        g_pGameControl = nullptr;
        if (!keepScriptState)
            CloseCommands();
        TBrennac::CleanUp();
        ZbReleaseGameGlobal();
        delete game;
    } else {
        if (!keepScriptState)
            CloseCommands();
        TBrennac::CleanUp();
    }
    if (graphics && !leaveToProcessEnd()) {
        // The particles' shared shader and the models' GPU resources belong
        // to the backend that goes next.
        ReleaseParticleDrawResources();
        ModelContainer::Destroy();
        BonesContainer::Destroy();
        graphics->ClearCache();
        delete graphics;
        graphics = nullptr;
    }
    TComposedFileManager::ReleaseAll();
    ReleasePhysicsScripts();
    ReleaseDownloads();
    ReleaseDrawFunctions();
    // Nothing runs script code any more: the runtime's objects, definitions,
    // the kit, its code and the thunks go.
    if (!leaveToProcessEnd()) {
        CleanUpZorbel();
        gZbGame = nullptr;
    }
    brnSetDebuggerLink(nullptr);
    debugger.Disconnect();
    brnLogClose();
    if (glContext && !leaveToProcessEnd()) {
        SDL_GL_DeleteContext(glContext);
        glContext = nullptr;
    }
    if (Display().window) {
        SDL_DestroyWindow(Display().window);
        Display().window = nullptr;
    }
    wxUninitialize();
}

namespace {
// The player's end, as the frame loop's end makes it.
void endPlayer() {
    CleanUp(true);
    // A changed brightness goes back with SDL's own shutdown, which sends the
    // X server what is still queued.
    if (!leaveToProcessEnd() || g_settings.brightness != 100)
        SDL_Quit();
}

[[noreturn]] void leaveProcess(int status) {
    std::fflush(nullptr);
    // Global destructors would only free what the process gives back.
    if (leaveToProcessEnd())
        std::_Exit(status);
    std::exit(status);
}

// A script's os.exit ends the player as closing the window does: the volumes
// written, the sounds stopped and every thread of the player joined before
// the process ends, so that nothing runs beside the static destructors.
void endFromScript(int status, bool closeState) {
    if (scriptEnded)
        return;  // a finalizer run by the end itself
    scriptEnded = true;
    g_playerExitStatus = status;
    keepScriptState = !closeState;
    // A thread joined while this one holds a lock it waits for would never
    // end (a draw hook runs under the loading screen's lock, which a movie's
    // threads take): then the player ends once the script has stopped.
    if (SDL_ThreadID() != mainThread || wxCriticalSectionsHeld() > 0) {
        BRN_LOG(wxLOG_Info, L"os.exit(%d) in a script that runs under a lock: the player ends after it", status);
        return;
    }
    endPlayer();
    leaveProcess(status);
}
}  // namespace

void ShowFrame(void*) {
    if (lastUpdateTime == 0)
        lastUpdateTime = nowMs();
    if (!isProgramLooping)
        return;
    if (L)
        lua_settop(L, 0);
    mainloopTCPLoop();
    // A full glyph atlas starts over here: else every glyph made later draws as nothing.
    if (TFontManager* fonts = g_pGameControl->GetFontManager())
        fonts->CheckFonts();
    SDL_ShowCursor(SDL_DISABLE);

    TShellTarget target(*g_pGameControl);
    const TScreenMapping map = screenMapping();
    SDL_PumpEvents();
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        g_frameInput.HandleEvent(event, target, map);
        // SDL hands a dropped file's or text's copy over to its receiver.
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
            SDL_free(event.drop.file);
        if (event.type == SDL_MOUSEMOTION && g_frameInput.focused && Display().window) {
            bool clamped = false;
            wxPoint warp;
            ToScreenPos(map, event.motion.x, event.motion.y, &clamped, &warp);
            if (clamped)
                SDL_WarpMouseInWindow(Display().window, warp.x, warp.y);
        }
    }
    if (g_frameInput.quit)
        isProgramLooping = false;

    if (g_frameInput.shown) {
        moveFromSticks();
        const bool normalCursor = g_pGameControl->IsNormalCursor();
        g_frameInput.PostMessages(target);
        const bool keptPause = EngineUpdatePaused;
        const bool duringFrame = EngineUpdatePaused || !g_frameInput.focused;
        EngineUpdatePaused = duringFrame;
        debugger.BeginArea(TCPDebuggerClient::eAreaUpdate, std::string(), -1);
        g_pGameControl->Update();
        debugger.EndArea(TCPDebuggerClient::eAreaUpdate, -1);
        if (!normalCursor && g_pGameControl->IsNormalCursor())
            g_pGameControl->ProcessMessage(eMouseMove, g_frameInput.mousePos);
        ++framesShown;
        const bool lastScripted = g_settings.frames > 0 && framesShown == g_settings.frames;
        debugger.BeginArea(TCPDebuggerClient::eAreaDraw, std::string(), -1);
        if (lastScripted && !g_settings.screenshot.empty() && graphics)
            g_pGameControl->DrawFrame(true, saveScreenshot);
        else
            g_pGameControl->Draw(true);
        debugger.EndArea(TCPDebuggerClient::eAreaDraw, -1);
        // Only the pause of a window without the focus is taken back: one a
        // script switched during the update (a main-loop handler) stays.
        if (EngineUpdatePaused == duringFrame)
            EngineUpdatePaused = keptPause;
        if (lastScripted)
            TerminateApplication();

        if (TSoundInterface* sound = g_pGameControl->GetSoundManager())
            sound->BusValuesUpdate();
        AudioBusGeneratorUpdate();
        debugger.NextFrame();
        if (g_pGameControl->GetQuitGame())
            isProgramLooping = false;
        const int fps = g_pGameControl->GetGame()->GetGamePointer()->GetInt(TTGame::GameLimitFramerate);
        // The cap paces the next frame; the last one has none to wait for.
        if (fps > 0 && isProgramLooping) {
            const int64_t wait = lastUpdateTime + 1000 / fps - nowMs();
            if (wait > 0)
                wxMilliSleep(static_cast<unsigned long>(wait));
            lastUpdateTime = nowMs();
        }
    } else {
        SDL_WaitEventTimeout(nullptr, 100);
    }

    if (!isProgramLooping)
        endPlayer();
}

namespace {
// A start that fails before the game's names are read still leaves its log:
// in the folder of a game without names.
void settleLog(TStandardPaths& paths) {
    if (g_settings.logFile.empty() && brnLogFilePath().empty())
        brnLogOpenInDirectory(paths.GetLogFileDir());
}
}  // namespace

bool PlayerStart(int argc, char** argv, int& status) {
    TComposedFile::onRetryLoad = [] { TPictureIO::RetryFailedPicturesLoad(); };
    wxInitialize();
    wxLog::SetLogLevel(wxLOG_Info);
    TStandardPaths paths;
    // Typed scripts compile to machine code from the first game load on.
    ZbInstallCodeGenerator();
    InstallDebuggerHooks();
    mainThread = SDL_ThreadID();
    SetLuaExitHandler(endFromScript);

    if (SetUpCommandLine(argc, argv, cmdLineParser))
        ReadCommandLineOptions(cmdLineParser, g_settings);
    // Loading the game moves into its folder: the options' paths keep
    // meaning what they meant where the player was started.
    for (wxString* path : {&g_settings.logFile, &g_settings.screenshot, &g_settings.savePath, &g_settings.decode})
        makeAbsolute(*path);
    if (!g_settings.savePath.empty())
        TStandardPaths::SetOverridePath(g_settings.savePath);
    // The log's folder depends on the game's names: until they are read the
    // lines wait in memory, so that no log lands in a folder of no game.
    if (!g_settings.logFile.empty())
        brnLogOpenFile(g_settings.logFile);
    else
        brnLogHold();
    InstallFFmpegLog();

    // Wayland first, X11 second: the GL entry points are found through EGL
    // and GLX alike. A SDL_VIDEODRIVER the user set wins over this hint.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
    if (SDL_Init(SDL_INIT_TIMER | SDL_INIT_AUDIO | SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_HAPTIC |
                 SDL_INIT_GAMECONTROLLER) != 0) {
        BRN_LOG(wxLOG_Error, L"Unable to open SDL: %s", SDL_GetError());
        settleLog(paths);
        ShowMessageBox(L"SDL Init failed", L"Couldn't init SDL. App will quit now.");
        brnLogClose();
        status = -1;
        return false;
    }
    BRN_LOG(wxLOG_Info, L"SDL video driver: %s", SDL_GetCurrentVideoDriver());
    SDL_ShowCursor(SDL_DISABLE);
    SDL_EventState(SDL_TEXTINPUT, SDL_ENABLE);

    if (!Init(Display().surfaceSize, Display().renderSize, cmdLineParser)) {
        BRN_LOG(wxLOG_Error, L"Init failed, could not load game");
        settleLog(paths);
        const wxString logFile = brnLogFilePath();
        ShowMessageBox(L"Init failed", L"Init failed, could not load game.\nThere is no game file or the game file is "
                                       L"corrupted.\nFor more info view " +
                                           (logFile.empty() ? wxString(L"messages.log") : logFile) + L".");
        CleanUp(false);
        SDL_Quit();
        status = -1;
        return false;
    }

    if (g_settings.genDoc) {
        // The field list of the game's schema, for script writers.
        DoGenLuaDoc(*g_pGameControl->GetGame(), paths.GetLogFileDir());
        CleanUp(false);
        SDL_Quit();
        status = 0;
        return false;
    }
    g_frameInput.shown = g_frameInput.mouseInside = g_frameInput.focused = true;
    g_frameInput.message = eMouseNone;
    isProgramLooping = true;
    const wxString mappings = paths.GetConfigDir() + L"gamecontrollerdb.txt";
    if (wxFile::Exists(mappings) &&
        SDL_GameControllerAddMappingsFromRW(SDL_RWFromFile(mappings.mb_str().c_str(), "rb"), 1) >= 0)
        BRN_LOG(wxLOG_Info, L"Added Controller mappings from File %s", mappings);
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        g_pGameControl->AddGameController(i);

    status = 0;
    return true;
}

int PlayerLoop() {
    while (isProgramLooping && !scriptEnded)
        ShowFrame(nullptr);
    // A movie still playing ends with the loop.
    if (g_pGameControl)
        g_pGameControl->SkipMovie();
    // A script's os.exit that could not end the player at once.
    if (scriptEnded)
        endPlayer();
    return g_playerExitStatus;
}

int PlayerMain(int argc, char** argv) {
    int status = 0;
    if (!PlayerStart(argc, argv, status))
        return status;
    processEndsWithLoop = true;
    status = PlayerLoop();
    if (leaveToProcessEnd())
        leaveProcess(status);
    return status;
}
