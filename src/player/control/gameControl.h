// The game control object: the one owner of a running game's database and
// its runtime managers. It loads the game behind its loading screen, sets up
// characters, interfaces, fonts and key-bound actions, runs each frame's
// update (tweens and delays included) and draws the frame in its fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/tween.h"
#include "base/wxfilename.h"
#include "base/wxstring.h"
#include "base/wxthread.h"
#include "data/brennacobject.h"
#include "data/brnobjref.h"
#include "files/signalslot.h"
#include "player/components/entitySystem.h"
#include "player/control/loadingControl.h"
#include "player/control/paintControl.h"
#include "player/control/sceneControl.h"
#include "player/action/actionGame.h"
#include "player/gameParts.h"
#include "player/eventTranslation.h"
#include "player/object/objectTween.h"
#include "script/eventregistry.h"

class TBrennacGame;
class TMovie;
class TMSavegame;
class TPictureIO;
class THText;
class TSText;
class TGText;
class TTextSpeaker;
enum TextAlignmentEnum : int;
struct RSceneScroll;
class TCursorControl;
class TFontManager;
class TGameController;
class TextScrollPane;
class TLoadingControl;
class TRuntimeCharacter;
class TRuntimeInterface;
class TSoundInterface;
class TSteamSDK;
class TGalaxySDK;
class TEosSDK;

// The store-platform integrations, each loading its library at once or
// staying inactive. Only active ones are destroyed (and so shut down) at the
// end; the others are kept as they are for the rest of the run.
class TGameClientSDK {
public:
    TGameClientSDK();
    virtual ~TGameClientSDK();
    TGameClientSDK(const TGameClientSDK&) = delete;
    TGameClientSDK& operator=(const TGameClientSDK&) = delete;
    TSteamSDK* steam = nullptr;
    TGalaxySDK* galaxy = nullptr;
    TEosSDK* eos = nullptr;
};

// One key- or button-bound game action.
struct SGameAction {
    int key = 0;
    bool runsDuringDialogs = false;
    int messageKind = 1;  // TKeyboardMessageEnum: 1, 2, 4 or 5
    TBrnObjRef action;
};

// An engine event waiting for the frame update.
struct EngineEvent {
    std::string name;
    std::string argument;
};
extern std::vector<EngineEvent> EngineEvents;
extern wxCriticalSection EngineEventLock;

// A Lua mouse handler and the mouse messages it wants, in the given order.
struct TMouseEventHandler {
    TMouseEventHandler(const wxString& n, const std::vector<int>& m) : name(n), messages(m) {}
    wxString name;
    std::string utf8;  // the name as Lua knows it
    std::vector<int> messages;
};
struct TKeyboardEventHandler {
    explicit TKeyboardEventHandler(const wxString& n) : name(n), utf8(n.mb_str()) {}
    wxString name;
    std::string utf8;
};

class TGameControl : public EComponent,
                     public TSignalSlot,
                     public TPaintControl,
                     public TEventHandlerInterface,
                     public TFrameTarget,
                     public TGameParts {
public:
    // withSound false: no sound manager (and no audio device), for tools.
    explicit TGameControl(bool withSound = true);
    ~TGameControl() override;
    // The registries as the script commands reach them.
    class Registry;
    TGameControl(const TGameControl&) = delete;
    TGameControl& operator=(const TGameControl&) = delete;

    // ---- loading (first four bytes: "BRN5"/"BRN3" compiled, "<?xm"/"BBIN" project)
    bool PreLoad(wxString& file, wxString& password, bool loadingScreen);
    bool LoadAndInitGame(wxString& file, const wxString& password, const wxString& language, bool loadingScreen,
                         const std::function<bool()>& createGraphics);
    bool ReplaceGame(const wxFileName& file, bool start);
    void SetLoadingScreen(const SLoadingScreen& record) { m_loadingScreen = record; }
    const SLoadingScreen& GetLoadingScreen() const { return m_loadingScreen; }
    void ShowLoadingScreen();
    bool IsCompiledGame() const { return m_compiled; }

    // ---- initialisation
    bool Init();
    bool InitCharacters();
    void InitInterfaces();
    void SetCharacterInterfaces();
    void SetInterfaces() override;
    void SetCharacterActiveCommand();
    void InitFonts();
    void InitGameActions();
    void InitAfterLoadingScreen();
    void ExecuteStartingAction();
    // Shows the scene of this name (the start-scene option).
    void StartScene(const wxString& name);

    // ---- the frame
    void Update();
    // One update at the given tick (milliseconds).
    void UpdateAt(uint64_t tick);
    void Draw(bool present);
    // As a paint control: one presented frame.
    void Draw() override { Draw(true); }
    // A presented frame; beforeSwap (may be empty) runs once it is composed.
    void DrawFrame(bool present, const std::function<void()>& beforeSwap);
    void DrawInterfaces();
    void HandleCharacters(int ms);
    void SetAllCharactersOnDestination();
    void FixedUpdate();
    void Signal(const TSignalData& in, TSignalData& out) override;
    // The change handler of the game object.
    void OnEvent(int field, TBrennacObject* object) override;
    void RegisterEventHandler();

    // ---- tweens and delays
    void StartTween(const Tween& tween, const std::string& name);
    void StartTween(const Tween& tween, int luaRef);
    void StartTween(const Tween& tween, void* closure);
    void StartTween(const TBrnObjTween& tween);
    void SetDelay(double ms, const std::string& chunk);
    void SetDelay(double ms, int luaRef);
    void SetDelay(double ms, void* stateMachine);

    // ---- the lists scripts and the runtime fill
    std::vector<TEventHandlerInterface*> conditionObjects;
    std::vector<std::string> mainLoopHandlers;
    std::vector<std::string> actionAreaHandlers;
    std::vector<std::string> engineEventHandlers;
    std::vector<TMouseEventHandler> mouseEventHandlers;
    std::vector<TKeyboardEventHandler> keyboardEventHandlers;
    // The game's typed-script behaviours and plug-ins, one strong reference each.
    std::vector<void*> gameBehaviours;
    std::vector<void*> plugins;
    // The animation-started and -stopped handler names.
    wxString animStartedHandler, animStoppedHandler;

    // ---- script event handlers
    void RegisterMouseEventHandler(const wxString& name, const std::vector<int>& messages);
    bool UnregisterMouseEventHandler(const wxString& name);
    void RegisterKeyboardEventHandler(const wxString& name);
    bool UnregisterKeyboardEventHandler(const wxString& name);
    void RegisterEngineEventHandler(const wxString& name);
    bool UnregisterEngineEventHandler(const wxString& name);
    void RegisterEventHandlerMainLoop(const std::string& name);
    bool UnregisterEventHandlerMainLoop(const std::string& name);
    void RegisterEventHandlerActionArea(const std::string& name);
    bool UnregisterEventHandlerActionArea(const std::string& name);
    void RegisterLuaConditionObject(TEventHandlerInterface* object);
    void UnregisterLuaConditionObject(TEventHandlerInterface* object);
    void ActionAreaEvent(bool entered, const TBrnObjRef& area, const TBrnObjRef& character) override;

    // ---- engine events
    // Any thread: queued for the next frame update.
    void PushEngineEvent(const std::string& name, const std::string& argument);
    // Main thread: every engine-event handler at once.
    void HandleEngineEvent(const std::string& name, const std::string& argument);

    // ---- mouse input
    bool ConsumeEvent(SDL_Event& event) override;
    void ProcessMessage(TMouseMessageEnum msg, const wxPoint& pos) override;
    // Gesture messages with their values: only the Lua mouse handlers see them.
    void ProcessMessage(TMouseMessageEnum msg, const wxPoint& pos, float value1, float value2, int value3);
    void HandleMouseMove(const wxPoint& pos);
    void HandleMouseUp(const wxPoint& pos, TMouseMessageEnum msg);
    void HandleMouseHolding(const wxPoint& pos);
    const wxPoint& GetMousePos() const override { return m_mousePos; }
    bool IsVideoPlaying() const { return m_moviePlaying; }
    void SetVideoPlaying(bool playing) { m_moviePlaying = playing; }
    const std::vector<TBrnObjRef>& GetEnteredInterfaces() const { return m_enteredInterfaces; }

    // ---- keys, text and controllers
    void HandleKeyEvent(TKeyboardMessageEnum type, const wxString& text, int keyCode, unsigned short modifiers,
                        bool repeat, int axis) override;
    void StartGameAction(TKeyboardMessageEnum type, const wxString& text, int keyCode, unsigned short modifiers);
    static int ConvertControllerButtonToSymKey(const SDL_ControllerButtonEvent& event);
    static wxString ConvertControllerAxisToUnicode(int axis);
    void HandleControllerButtonHit(const SDL_ControllerButtonEvent& event, int device) override;
    void HandleControllerButtonRelease(const SDL_ControllerButtonEvent& event, int device) override;
    void HandleControllerAxis(int axis, int value, int device) override;
    int AddGameController(int deviceIndex) override;
    void RemoveGameController(int instance) override;
    TGameController* GetGameController() const { return m_gameController.get(); }

    // ---- text scroll panes (script-made; not owned)
    const std::vector<TextScrollPane*>& GetTextScrollPanes() const;

    // ---- scripts and behaviours
    void InitScripts();
    // controller.lua of a compiled game runs only with the developer option.
    void SetControllerLuaOption(bool on) { m_controllerLuaOption = on; }
    // The entity of the running engine object of a game object; -1 when none.
    int GetObject(const TBrnObjRef& object) const override;
    TRunningScene* GetScene() const override { return m_sceneControl.GetScene(); }
    TRuntimeInterface* GetInterface(const TBrnObjRef& object) const;

    // ---- parts later layers fill (empty until then)
    // The first shown interface under the cursor; none while interfaces hide.
    TRuntimeInterface* GetInterfaceAtCursor();

    // ---- cut-scene movies
    // sounds: 0 paused, 1 paused and continued after, 2 untouched, 3 stopped.
    bool PlayAVI(const wxFileName& file, bool fullScreen, int sounds);
    void SetIntroMovie() { m_intro = true; }
    bool IsIntroDue() const { return m_intro; }
    void EnableMovies(bool on) { m_moviesEnabled = on; }
    // Steps the movie; false once it has ended (its end is completed then).
    bool VideoFrame();
    // True when the playing movie consumed the event.
    bool ProcessVideoEvent(SDL_Event& event);
    void MoviePause();
    void MovieResume();
    void SkipMovie();
    // What the playing movie leaves of the input reaches the game; true when
    // that was a controller's message, which is then delivered.
    bool MovieEvent(SDL_Event& event);
    TMovie* GetMovie() const { return m_movie.get(); }
    bool HasPauseScreen() const { return m_pauseScreen != nullptr; }

    // ---- texts and the dialog
    void StartText(const TBrnObjRef& text, TTextSpeaker* speaker, TextAlignmentEnum alignment, const TBrnObjRef& font,
                   const wxPoint& position) override;
    void StartBackgroundText(const TBrnObjRef& text, TTextSpeaker* speaker, TextAlignmentEnum alignment,
                             const TBrnObjRef& font, const wxPoint& position);
    void StartObjectText(const TBrnObjRef& text, const TBrnObjRef& owner, TextAlignmentEnum alignment,
                         const TBrnObjRef& font, const wxPoint& position, bool flag) override;
    void ClearObjectText(const TBrnObjRef& owner);
    void ReattachSceneObjectTexts() override;
    void UpdateTexts(int ms);
    // True when a current text was drawn.
    bool DisplayTexts();
    // Skips the current text when the game's rules allow it.
    void SkipCurrentText(bool all);
    void ClearCurrentText();
    void ClearTexts();
    void ClearText(const TBrnObjRef& text);
    TSText* GetActiveText(const TBrnObjRef& activeText) const;
    bool IsTextActive(const TBrnObjRef& text) const;
    bool IsNoTextDisplayed() const override;
    bool IsTalking(const TBrnObjRef& character) const override;
    bool IsBackgroundTextRunning() const;
    THText* GetCurrentText() const { return m_currentText; }
    const std::vector<THText*>& GetBackgroundTexts() const { return m_backgroundTexts; }
    const std::vector<THText*>& GetObjectTexts() const { return m_objectTexts; }
    // The time since the last skip (the frame update advances it).
    int GetTextSkipTimer() const { return m_textSkipTimer; }
    void AddTextSkipTime(int ms) { m_textSkipTimer += ms; }
    void StartDialog(const TBrnObjRef& dialog) override;
    void EndDialog() override;

    // ---- scrolling of the running scene
    void MoveScene(int ms);
    void ScrollUpdate(int ms);
    bool IsScrolling() const { return m_scrolling; }
    void CenterScene() override;
    void SetOnScrollDestination();
    void CheckScrollArea();
    // Non-finite values are refused (logged); others wait for the clamps.
    void SetScrollPosition(float x, float y);
    void ScrollToCharacterIfNeeded(const TBrnObjRef& character) override;
    // The scroll component of the running scene's entity; null without one.
    RSceneScroll* GetSceneScroll() const override;
    float GetScrollTargetX() const { return m_scrollTargetX; }
    float GetScrollTargetY() const { return m_scrollTargetY; }
    float GetScrollMotionTime() const { return m_scrollTime; }

    // ---- the controlled character and its interfaces
    void ChangeCharacter(const TBrnObjRef& character, bool fade, const TBrnObjRef& scene);
    void ResetState();
    void AdjustInterfacesOnScreen(bool dragging, TRuntimeInterface* moved) override;
    // The runtime character of the object; the current one when there is none.
    TRuntimeCharacter* GetCharacterPointer(const TBrnObjRef& character) const override;
    TRuntimeCharacter* GetCharacterPointerEx(const TBrnObjRef& character) const;
    TRuntimeCharacter* GetScrollCharacter() const { return m_scrollCharacter; }
    // The object under the cursor is detected anew at the last mouse position.
    void UpdateCurrentObject() override;
    // Appends the walking sounds of the characters in the current scene.
    void GetWalkingSounds(std::vector<wxFileName>& out) const;

    // ---- savegames and bookmarks (gameSavegames.cpp); -1 is the slot
    // selected on the menu scene, other numbers are bookmarks
    bool LoadGame(int slot);
    bool LoadGame(TMSavegame* slot);
    bool SaveGame(int slot);
    // The write result; the state is restored after it either way.
    bool SaveGame(TMSavegame* slot);
    bool SavegameExists(int slot);
    bool DeleteSavegame(int slot);
    void Save();
    // With withFunctions (a savegame this installation wrote) the script
    // functions of the savegame's "_savefunctions_" tables come back too.
    void Load(bool withFunctions = false);
    void SaveEventHandlers();
    void LoadEventHandlers();
    bool IsClearingAnimations() const override { return m_clearingAnimations; }

    // ---- state
    bool GetQuitGame() const { return m_quit; }
    void QuitGame() { m_quit = true; }
    void DisableMovies(bool off) { m_moviesEnabled = !off; }
    bool MoviesDisabled() const { return !m_moviesEnabled; }
    bool AreMoviesEnabled() const override { return m_moviesEnabled; }
    void SetClearMessage(bool on) { m_clearMessage = on; }
    const wxSize& GetGameSize() const override { return m_gameSize; }
    const wxPoint& GetQuakeOffset() const { return m_quakeOffset; }
    const wxPoint& GetCursorPos() const { return m_cursorPos; }
    bool IsScrollingEnabled() const { return m_scrolling; }
    bool IsSmoothScrolling() const { return m_smoothScrolling; }
    float GetScrollSpeed() const { return m_scrollSpeed; }

    TBrennacGame* GetGame() const override { return m_game; }
    TBrnObjRef GetGameObject() const override;
    // Hands the database to the caller, who deletes it after the script
    // state that still refers to it is closed.
    TBrennacGame* ReleaseGame();
    TSoundInterface* GetSoundManager() const override { return m_sound; }
    TFontManager* GetFontManager() const override { return m_fonts; }
    TCursorControl* GetCursorControl() const override { return m_cursor; }
    TLoadingControl* GetLoadingControl() const { return m_loading; }
    TGameClientSDK* GetClientSDK() const { return m_store; }
    TSteamSDK* GetSteam() const override { return m_store ? m_store->steam : nullptr; }
    TSceneControl& GetSceneControl() { return m_sceneControl; }
    TSceneControl* GetActiveSceneControl() const { return m_activeSceneControl; }
    void ChangeScene(const TBrnObjRef& character, const TBrnObjRef& scene, bool fade, const wxPoint& position,
                     int direction) override {
        m_sceneControl.ChangeScene(character, scene, fade, position, direction);
    }
    bool FadingToNewScene() const override { return m_sceneControl.FadingToNewScene(); }
    TRunningScene* GetOldScene() const override { return m_sceneControl.GetOldScene(); }
    bool OldSceneIsMenu() const override { return m_sceneControl.OldSceneIsMenu(); }
    wxPoint TakeStartScroll(const TBrnObjRef& scene, bool menu) override {
        TSceneControl& c = m_sceneControl;
        const bool oldMenu = c.OldSceneIsMenu();
        if (!oldMenu)
            c.lastPlayableScrollPos = c.oldSceneScrollPos;
        if (menu && !oldMenu)
            c.nextStartScrollPos = c.lastPlayableScrollPos;
        if (!menu)
            c.lastPlayableScene = scene;
        const wxPoint start = c.nextStartScrollPos;
        c.nextStartScrollPos = wxPoint(-1, -1);
        return start;
    }
    const std::vector<TRuntimeCharacter*>& GetCharacters() const override { return m_characters; }
    TRuntimeCharacter* GetCurrentCharacter() const override { return m_currentCharacter; }
    TRuntimeCharacter* FindCharacter(const TBrnObjRef& character) const override;
    const std::vector<TRuntimeInterface*>& GetAllInterfaces() const override { return m_allInterfaces; }
    const std::vector<TRuntimeInterface*>& GetShownInterfaces() const override { return m_shownInterfaces; }
    const std::vector<SGameAction>& GetGameActions() const { return m_gameActions; }
    size_t GetTweenCount() const;
    size_t GetDelayCount() const;

    // The game size from the game's resolution, or the render size while the
    // aspect is unlocked.
    void UpdateAspectRatio();
    void GetWindowSize(int* width, int* height) const {
        *width = m_gameSize.width;
        *height = m_gameSize.height;
    }

    // TFrameTarget
    void Resize() override { UpdateAspectRatio(); }
    void Pause() override;
    void Resume() override;
    // Read once: the frame after a scene change drops its pending click, the
    // next ones do not.
    bool GetClearMessage() override {
        const bool clear = m_clearMessage;
        m_clearMessage = false;
        return clear;
    }
    bool IsNormalCursor() override;

    struct Lists;
    // The tweens and delays as they run (the console lists their names).
    const Lists& GetLists() const { return *m_lists; }

private:
    void updateCursorState();
    void runTweensAndDelays(float dt);
    void updateQuake(int dt);
    void compose(bool& composed);

    // Calls the behaviours of a list for one event: over a snapshot that
    // holds a reference to each, skipping those removed meanwhile.
    template <class Call>
    void callBehaviours(const std::vector<void*>& list, Call call);
    void walkTo(const wxPoint& pos);
    class TextOperation;
    void dropText(THText* text);
    bool dropped(const THText* text) const;
    THText* newText(const TBrnObjRef& text, TTextSpeaker* speaker, const TBrnObjRef& owner, TextAlignmentEnum alignment,
                    const TBrnObjRef& font, const wxPoint& position, bool background, bool timedLastPart,
                    bool scalePosition);
    void clearCurrentLink();
    void PauseSceneVideos();
    void ResumeSceneVideos();
    void publishScroll(const RSceneScroll& s);
    void resetScrollMotion();
    void endScrollTo(RSceneScroll& s);

    // Kept in the order the members are built; destruction runs backwards.
    std::vector<TBrnObjRef> m_enteredInterfaces;
    std::unique_ptr<TGameController> m_gameController;
    std::unique_ptr<Registry> m_registry;
    bool m_controllerLuaOption = false;
    int m_textSkipTimer = 0;
    wxSize m_gameSize{0, 0};
    TSceneControl* m_activeSceneControl = nullptr;
    std::vector<TRuntimeInterface*> m_allInterfaces;
    std::vector<TRuntimeInterface*> m_shownInterfaces;
    TCursorControl* m_cursor = nullptr;
    TLoadingControl* m_loading = nullptr;
    TSoundInterface* m_sound = nullptr;
    TFontManager* m_fonts = nullptr;
    TGameClientSDK* m_store = nullptr;
    SLoadingScreen m_loadingScreen;
    float m_scrollSpeed = 0;
    std::unique_ptr<TMovie> m_movie;
    std::unique_ptr<TPictureIO> m_pauseScreen;
    int m_movieSounds = 2;
    THText* m_currentText = nullptr;
    std::vector<THText*> m_backgroundTexts;
    std::vector<THText*> m_objectTexts;
    std::vector<THText*> m_droppedTexts;  // deleted when the outermost text operation ends
    int m_textDepth = 0;
    std::vector<TMovie*> m_pausedVideos;  // in-scene videos paused with the focus
    float m_scrollTime = 0, m_scrollDirX = 0, m_scrollDirY = 0;
    float m_scrollTargetX = 0, m_scrollTargetY = 0;
    bool m_smoothScrolling = true;
    bool m_intro = false;
    int m_quakeAccumulator = 0;
    wxPoint m_quakeOffset{0, 0};
    bool m_quit = false;
    bool m_clearMessage = false;
    wxPoint m_mousePos{0, 0};
    bool m_scrolling = true;
    bool m_moviesEnabled = true;
    bool m_moviePlaying = false;
    TRuntimeCharacter* m_scrollCharacter = nullptr;
    TSceneControl m_sceneControl;
    std::unique_ptr<Lists> m_lists;
    TRuntimeCharacter* m_currentCharacter = nullptr;
    std::vector<TRuntimeCharacter*> m_characters;
    std::unordered_map<int, int> m_characterIndex;
    wxPoint m_cursorPos{-1, -1};
    wxPoint m_lastMousePos{-1, -1};
    std::vector<SGameAction> m_gameActions;
    wxFileName m_gamePath;
    bool m_clearingAnimations = false;
    int m_spriteCount = 0;
    TBrennacGame* m_game = nullptr;
    bool m_compiled = false;
    bool m_clockStarted = false;
    uint64_t m_lastTick = 0;
    wxString m_password;
};

// The custom action parts of the plug-in being started (UTF-8 name to id);
// the functions plug-ins registered for them are in the actions' header.
extern std::map<std::string, int> fieldsForCurrentPlugin;
// The typed-script "RegisterActionPart": takes a strong reference to the
// function; false (logged) when the current plug-in claims no such name.
bool RegisterActionPartZB(const std::string& name, void* function);
// Releases every registered action-part function.
void ReleaseActionParts();

// The movie's sound mode applied before it starts or at its end.
void ApplyMovieSounds(TSoundInterface* sound, int mode, bool atEnd);
// The arguments of the script's "movieEvent" for one event: the kind, then
// a point (mouse, finger: in game pixels) or a controller-button code, and
// the controller's instance for controller buttons.
struct MovieEventArguments {
    std::string kind;
    bool hasPoint = false;
    wxPoint point{0, 0};
    int code = 0;
    bool hasInstance = false;
    int instance = 0;
};
MovieEventArguments MovieEventArgumentsOf(const SDL_Event& event, const wxSize& gameSize);

// Attaches a text to an entity, which then draws it.
void SetText(int entity, TGText* text);
// Game control answers the texts' questions (on) or stops answering (off).
void InstallGameTextServices(bool on);

// The running offsets of one interface layout.
struct SInterfaceLayout {
    int top = 0;
    int remaining = 0;
    int left = 0;
    int right = 0;
};
// Where an interface of the displacement (0 top to 5 relative) goes; moves
// the running offsets.
wxPoint InterfaceLayoutPosition(int displacement, int size, const wxSize& worktop, const wxPoint& offset,
                                const wxPoint& current, const wxSize& game, SInterfaceLayout& run);
// "GameScrollSpeed" as pixels per millisecond; negative values count as 0.
float ScrollSpeedFromField(int value);

// The one game control of the process; null outside a running game.
extern TGameControl* g_pGameControl;
// The status the player process ends with (255 after a failed game replacement).
extern int g_playerExitStatus;

// Where the action text of the given mode (1 next to the cursor, 2 centred
// in the rectangle) begins.
wxPoint ActionTextPosition(int mode, const wxRect& rect, const wxPoint& nextToCursor, const wxPoint& textSize,
                           const wxSize& gameSize);

// What the first four bytes of a game file make of it: the text the data
// loader reads and whether the container password goes with it. entries is
// the main container's entry count (for "BRN3").
struct TGameFileKind {
    bool compiled = false;
    bool project = false;
    wxString loaderText;
};
TGameFileKind ClassifyGameFile(const char magic[4], const wxString& file, unsigned long entries);
// The first four bytes of the file; bytes that cannot be read stay as in "EOF_".
void ReadGameFileMagic(const wxString& file, char magic[4]);
