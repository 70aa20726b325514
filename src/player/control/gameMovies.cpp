// Cut-scene movies over the game: starting one with its sound mode and
// pause screen, stepping it each presented frame, the script's control of
// it, and the events it reports back while it plays.
#include <lua.hpp>

#include "audio/soundInterface.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "fonts/cfont.h"
#include "graphics/pictures/picture.h"
#include "media/video.h"
#include "player/control/gameControl.h"
#include "player/control/gameController.h"
#include "player/runtimeServices.h"
#include "script/argument.h"
#include "script/brnLua.h"
#include "script/luadebug.h"

// Called once as a movie starts and once as it ends. Modes 0 and 1 pause the sounds at the start,
// but only 1 continues them at the end; mode 3 cleans them up for good, and other modes leave them
// alone.
void ApplyMovieSounds(TSoundInterface* sound, int mode, bool atEnd) {
    if (!sound)
        return;
    if (!atEnd) {
        if (mode == 0 || mode == 1)
            sound->PauseAll(false);
        else if (mode == 3)
            sound->CleanUp();
    } else if (mode == 1) {
        sound->ContinueAll(false);
    }
}

// Returns true once the movie is running; VideoFrame then has to be called for each frame, and it
// also does the clearing up at the end.
bool TGameControl::PlayAVI(const wxFileName& file, bool fullScreen, int sounds) {
    if (!m_moviesEnabled || !file.IsOk())
        return false;
    m_sceneControl.FinishFade();
    // The player object is made on first use and kept for later movies, so each start has to
    // initialize it again.
    if (!m_movie)
        m_movie = std::make_unique<TMovie>();
    m_movie->Initialize(false);
    TBrnObjRef game = GetGameObject();
    TBrnObjRef font = game.GetLink(TTGame::GameVideoSubtitleFont);
    // The action text font stands in for a missing subtitle font. If neither is set, -1 is passed
    // as the font number below.
    if (font.IsEmpty())
        font = game.GetLink(TTGame::GameActionTextFont);
    const wxPoint subtitlePos = game.GetPoint(TTGame::GameVideoSubtitlePosition);
    const wxString subtitleLanguage = game.GetStr(TTGame::GameVideoSubtitleLanguage);
    const wxString audioLanguage = game.GetStr(TTGame::GameVideoAudioLanguage);
    ApplyMovieSounds(m_sound, sounds, false);
    const bool encrypted = game.GetBool(TTGame::GameVideosEncrypted);
    const wxPoint resolution = game.GetPoint(TTGame::GameWindowResolution);
    m_pauseScreen.reset();
    const wxFileName pause = game.GetPath(TTGame::GameVideoPauseScreen);
    if (!pause.GetName().empty()) {
        m_pauseScreen = std::make_unique<TPictureIO>();
        wxFileName normalised = pause;
        normalised.NormalizePath();
        // A pause screen that fails to load costs a warning, not the movie, which then gets a null
        // pointer for it.
        if (!m_pauseScreen->LoadPicture(normalised, TPictureIO::eLoadKeepPixels)) {
            wxLog::log(wxLOG_Warning, L"Video pause screen %s could not be loaded", normalised.GetFullPath());
            m_pauseScreen.reset();
        }
    }
    // The movie receives a bare pointer to the pause screen while m_pauseScreen keeps ownership,
    // so the picture must stay alive until playing has ended.
    const bool started =
        m_movie->PlayCutScene(file, m_sound, m_fonts, subtitlePos, subtitleLanguage, audioLanguage, encrypted,
                              resolution, fullScreen, game.GetBool(TTGame::GameShowBlackScreenAfterVideo),
                              m_pauseScreen.get(), font.IsEmpty() ? -1 : font.GetId().nr, TBrnObjRef());
    // The sounds were already paused before the attempt, so both pausing modes are undone here,
    // although mode 0 would leave them paused after a movie that did play.
    if (!started) {
        // Nothing plays: the game goes on as before the call.
        if (sounds == 0 || sounds == 1)
            if (m_sound)
                m_sound->ContinueAll(false);
        m_pauseScreen.reset();
        return false;
    }
    m_movie->drawCallback1 = [] { Runtime().consoles->Draw(); };
    m_movie->drawCallback2 = [this] { DrawInterfaces(); };
    // The callback drops the result of MovieEvent; ProcessVideoEvent is the path that reports it
    // to the frame loop. The lambda holds this object, which must outlive their use.
    m_movie->eventCallback = [this](void* event) { MovieEvent(*static_cast<SDL_Event*>(event)); };
    m_moviePlaying = true;
    // Remembered because the matching end step runs later, in VideoFrame.
    m_movieSounds = sounds;
    return true;
}

bool TGameControl::VideoFrame() {
    if (!m_movie)
        return false;
    const bool on = m_movie->OneFrame();
    // The end of a movie is noticed here, whether it ran out or was skipped. The pause screen can
    // go now that the movie has returned from its last frame.
    if (!on) {
        m_moviePlaying = false;
        m_pauseScreen.reset();
        ApplyMovieSounds(m_sound, m_movieSounds, true);
    }
    return on;
}

// True means the event is used up and the frame loop must leave it alone.
bool TGameControl::ProcessVideoEvent(SDL_Event& event) {
    if (!m_moviePlaying || !m_movie)
        return false;
    if (m_movie->ProcessEvent(event))
        return true;
    // The video player hands what it leaves to its owner. A controller's
    // message is delivered then: the frame loop must not deliver it again.
    return MovieEvent(event);
}

void TGameControl::MoviePause() {
    if (m_moviePlaying && m_movie)
        m_movie->Pause();
}

void TGameControl::MovieResume() {
    if (m_moviePlaying && m_movie)
        m_movie->Resume();
}

void TGameControl::SkipMovie() {
    // Only asks the movie to finish. m_moviePlaying stays set until the next VideoFrame sees the
    // end and restores the sounds.
    if (m_moviePlaying && m_movie)
        m_movie->Finish();
}

// Controllers coming and going are handled fully and give true. Other events are offered to the
// script function movieEvent and give false, even when the script has seen them.
bool TGameControl::MovieEvent(SDL_Event& event) {
    switch (event.type) {
    case SDL_CONTROLLERDEVICEADDED: {
        // For an added device SDL supplies a device index, while the two cases below carry an
        // instance id. The id returned by AddGameController is therefore what the key event gets.
        const int id = AddGameController(event.cdevice.which);
        HandleKeyEvent(eControllerAdded, wxString(), 0, static_cast<unsigned short>(id), false, 0);
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
        // Reported before the controller is removed, so that the handlers run while it is still
        // registered.
        HandleKeyEvent(eControllerRemoved, wxString(), 0, static_cast<unsigned short>(event.cdevice.which), false, 0);
        RemoveGameController(event.cdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEREMAPPED:
        HandleKeyEvent(eControllerRemapped, wxString(), 0, static_cast<unsigned short>(event.cdevice.which), false, 0);
        return true;
    default: break;
    }
    if (!L)
        return false;
    lua_getglobal(L, "movieEvent");
    const bool isFunction = lua_isfunction(L, -1);
    // Popped at once, as the global was fetched only to learn whether the game defines the
    // function.
    lua_pop(L, 1);
    if (!isFunction)
        return false;
    const MovieEventArguments args = MovieEventArgumentsOf(event, m_gameSize);
    TArgument kind, second, instance;
    kind.Set(wxString(args.kind));
    if (args.hasPoint)
        second.Set(args.point);
    else
        second.Set(args.code);
    // The list holds pointers to the locals above, which therefore have to live until the call
    // returns.
    std::vector<TArgument*> in{&kind, &second}, out;
    if (args.hasInstance) {
        instance.Set(args.instance);
        in.push_back(&instance);
    }
    // Empties the whole Lua stack, so a caller must not keep values there across this function.
    lua_settop(L, 0);
    LuaDebugName("movieEvent");
    LuaExecuteFunction("movieEvent", in, out);
    return false;
}

MovieEventArguments MovieEventArgumentsOf(const SDL_Event& event, const wxSize& gameSize) {
    MovieEventArguments a;
    switch (event.type) {
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        a.kind = event.type == SDL_MOUSEBUTTONDOWN ? "mouseDown" : "mouseUp";
        a.hasPoint = true;
        a.point = wxPoint(event.button.x, event.button.y);
        return a;
    case SDL_FINGERDOWN:
    case SDL_FINGERUP:
        // The finger comes normalised; the script gets game pixels like a mouse point.
        a.kind = event.type == SDL_FINGERDOWN ? "touchDown" : "touchUp";
        a.hasPoint = true;
        // The fractions are scaled by the game size and cut to whole pixels: 0.5 and 0.25 in a
        // 1280 by 720 game give the point 640, 180.
        a.point = wxPoint(static_cast<int>(event.tfinger.x * static_cast<float>(gameSize.width)),
                          static_cast<int>(event.tfinger.y * static_cast<float>(gameSize.height)));
        return a;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
        a.kind = event.type == SDL_CONTROLLERBUTTONDOWN ? "controllerDown" : "controllerUp";
        // Button numbers are shifted by a fixed offset, so button 0 arrives as 1000001 and button
        // 3 as 1000004.
        a.code = event.cbutton.button + 1000001;
        // Makes MovieEvent add a third argument, by which the script can tell several controllers
        // apart.
        a.hasInstance = true;
        a.instance = event.cbutton.which;
        return a;
    default: a.code = event.cbutton.button + 1000001; return a;
    }
}
