// The video player: intro movies and cut scenes (OneFrame each game frame)
// and videos drawn into a rectangle of a scene or a script (NowaitDraw).
// FFmpeg reads and decodes on threads of their own; the picture to show is
// chosen on the main thread against the clocks; the sound plays through the
// software mixer on the movie mixer of the video's object.
//
// Every TMovie operation runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"
#include "base/wxthread.h"
#include "data/brnobjref.h"

union SDL_Event;
class TSignalSlot;
class TPictureIO;
struct VideoState;

class TMovie {
public:
    TMovie();
    // Finishes a video still open and leaves openMovies.
    ~TMovie();
    TMovie(const TMovie&) = delete;
    TMovie& operator=(const TMovie&) = delete;

    // After every frame the player presents itself: drawCallback2, then drawCallback1.
    std::function<void()> drawCallback1;
    std::function<void()> drawCallback2;
    std::function<void(void*)> eventCallback;  // kept for the owner, never called here
    void* owner = nullptr;
    int ownerInt = -1;
    wxString callStack;  // the script call stack that opened the video
    bool pausedByGame = false;
    bool inScene = false;
    bool blackScreenAfter = false;
    bool headerDeciphered = false;  // the file's first 300 bytes are read deciphered
    wxString openedPath;
    wxFileName requestedName;
    VideoState* state = nullptr;

    // A fresh state for the next PlayCutScene; always true.
    bool Initialize(bool inScene);
    // Opens the video and starts its threads; false (logged, the state gone)
    // when it cannot be opened or has neither a picture nor a sound.
    bool PlayCutScene(const wxFileName& file, TSignalSlot* soundInterface, TSignalSlot* fontManager,
                      wxPoint subtitlePosition, wxString subtitleLanguage, wxString audioLanguage, bool encrypted,
                      wxPoint resolution, bool flag, bool blackScreenAfter, TPictureIO* pauseScreen, int subtitleFont,
                      const TBrnObjRef& object);
    // Cut-scene step: presents a new picture when one is due; false once the
    // video has ended (it is finished then).
    bool OneFrame();
    // In-scene step: draws the current picture into the rectangle (-1, -1, -2,
    // -2: the fitted screen rectangle); false once the video has ended.
    bool NowaitDraw(float x, float y, float w, float h);
    void Finish();
    void Pause();
    void Resume();
    bool IsPaused() const;
    void Seek(float seconds);
    // The audio clock in seconds; NaN while it is not valid (no sound).
    float GetTime() const;
    float GetDuration() const;
    int GetWidth() const;
    int GetHeight() const;
    void SetLoop(bool loop);
    bool GetLoop() const;
    void SetBlend(int blend);
    bool GetBlend() const;
    void SetColour(const wxColour& colour);
    wxColour GetColour() const;
    bool ProcessEvent(SDL_Event& event);
    void SetInScene() {}
    void SetScissor(const wxRect& rect);
    float GetCompletition() const;

private:
    void releaseState();
};

// The sound manager the videos' sound follows (mixers, mute). Release ends
// the sound of every open video before the manager is destroyed and forgets
// it when it is the one set.
void SetMovieSoundInterface(TSignalSlot* soundInterface);
void ReleaseMovieSoundInterface(TSignalSlot* soundInterface);

// Every player object from its construction until its destruction.
extern std::vector<TMovie*> openMovies;
extern TSignalSlot* g_soundInterface;
extern TSignalSlot* g_FontManager;
extern int g_fontID;
extern TPictureIO* g_pauseScreen;
extern wxString g_subtitleLanguage;
extern wxString g_audioLanguage;
extern wxPoint g_subtitlePosition;
extern wxPoint g_videoResolution;
extern bool g_bMoviePauseAllowed;
// SDL tick count at the end of the last presented frame (the frame limiter reads it).
extern uint32_t lastFrameEnd;

// Signal code of the font manager that draws a text (subtitles).
constexpr int kFontSignalDrawText = 0x2004;
