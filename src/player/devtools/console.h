// The developer's text console over the running game: a one-line command
// editor with history and completion, and below it the output of the last
// command, an atlas texture or a running animation. The debugger front end
// switches it on and types into it; its commands inspect and change the
// running game. It also draws the scene overlays and holds the switch of the
// memory and frame diagram.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/wxgeometry.h"
#include "base/wxstring.h"

class TBrnObjRef;

// The completion state of one word position of the line.
enum TConsoleStateEnum : int {
    STATE_COMMAND = 0,
    STATE_ARGUMENT = 1,
    STATE_YES_NO = 2,
    STATE_TRUE_FALSE = 3,
    STATE_ON_OFF = 4,
    STATE_CHARACTERS = 5,
    STATE_SCENES = 6,
    STATE_OBJECTS = 7,
    STATE_SCENE_OBJECTS = 8,
    STATE_ANIMATED_OBJECTS = 9,
    STATE_CONDITIONS = 10,
    STATE_VALUES = 11,
    STATE_ANIMATIONS = 12,
    STATE_CHARACTER_ANIMATIONS = 13,
    STATE_OBJECT_ANIMATIONS = 14,
    STATE_ACTIONS = 15,
    STATE_ITEMS = 16,
    STATE_RUNNING_ACTIONS = 17,
    STATE_ACTIVE_ANIMATIONS = 18,
    STATE_OUTFITS = 20,
    STATE_TRACE_TARGETS = 21,
    STATE_CLEAR_TARGETS = 22,
    STATE_PERCENT = 23,
    STATE_COLORS = 24,
    STATE_FREE_TEXT = 25,
};

// Where the console, its overlays and the diagram draw: the renderer and the
// game's font manager. Unit tests install a recorder instead.
class TConsoleCanvas {
public:
    virtual ~TConsoleCanvas() = default;
    virtual int SurfaceWidth();
    virtual int SurfaceHeight();
    virtual void Box(const wxRect& r, unsigned colour, float alpha);
    virtual void Frame(const wxRect& r, unsigned colour, float alpha);
    virtual void Line(const wxPoint& a, const wxPoint& b, unsigned colour, float alpha);
    virtual void Triangle(const wxPoint& a, const wxPoint& b, const wxPoint& c, unsigned colour, float alpha);
    virtual void Polygon(const std::vector<wxPoint>& points, unsigned colour, float alpha);
    virtual void SetOffset(float x, float y);
    virtual void BeginBatch();
    virtual void FinishBatch();
    // Fonts of the game's font manager: selecting writes the corrected index back.
    virtual void SelectFont(int& index);
    virtual int FontCount();
    virtual int LineHeight();
    virtual int TextWidth(const wxString& text);
    virtual void Print(const wxString& text, const wxPoint& pos, float alpha);
    virtual void SplitTexts(std::vector<wxString>& lines, int width);
    // Atlas textures and running animations of the inspection views.
    virtual int TextureCount();
    virtual bool DrawTexture(int index, const wxPoint& pos, unsigned colour, float alpha, wxString& info, float scale,
                             const wxPoint& cursor);
    virtual int AnimationCount();
    virtual void DrawAnimation(int index, const wxPoint& pos, unsigned colour, float alpha,
                               std::vector<wxString>& lines);
};
TConsoleCanvas& ConsoleCanvas();
// Null restores the renderer.
void SetConsoleCanvas(TConsoleCanvas* canvas);

class TConsole {
public:
    // Command kinds.
    enum : int {
        eCmdChange = 1,
        eCmdSet,
        eCmdPrint,
        eCmdShow,
        eCmdClear,
        eCmdAdd,
        eCmdRemove,
        eCmdExec,
        eCmdHelp,
        eCmdLoad,
        eCmdSave
    };
    // Argument keywords (the same code after every command word).
    enum : int {
        eArgAnimations = 1,
        eArgCharacterAnimation,
        eArgPreloadedAnimations,
        eArgActions,
        eArgCondition,
        eArgConditions,
        eArgValue,
        eArgValues,
        eArgScenes,
        eArgCharacters,
        eArgObjectAnimation,
        eArgScene,
        eArgCharacter,
        eArgCharacterToObject,
        eArgCharacterToScene,
        eArgCharacterToSceneObject,
        eArgItem,
        eArgAction,
        eArgAnimation,
        eArgOutfit,
        eArgCache,
        eArgLog,
        eArgTrace,
        eArgConsoleAlpha,
        eArgConsoleFont,
        eArgConsoleBgColor,
        eArgConsoleBgAlpha,
        eArgConsoleCommandBgColor,
        eArgConsoleCommandBgAlpha,
        eArgConsoleTextWrap,
        eArgTextures,
        eArgAnimationDetails,
        eArgSounds
    };
    // Switch values and trace kinds.
    enum : int { eSwitchTrue = 1, eSwitchFalse, eSwitchOn, eSwitchOff };
    enum : int { eTraceAll = 1, eTracePicture, eTraceAnimation, eTraceAction };
    // Views below the command line.
    enum : int { eViewOutput = 0, eViewTexture = 1, eViewAnimation = 2 };

    // PRINT LOG shows at most this many of the last lines.
    static constexpr size_t kMaxLogLines = 10000;

    TConsole();
    ~TConsole();
    TConsole(const TConsole&) = delete;
    TConsole& operator=(const TConsole&) = delete;

    // ---- the console (console.cpp)
    void Init();
    void SetMaxOptionsVisible();
    void Clear();
    void SetActive(bool on);
    void SetDiagActive(bool on);
    bool IsActive() const { return active; }
    bool IsDiagActive() const { return diagnosticsShown; }
    // message: TKeyboardMessageEnum; true when consumed.
    bool HandleKeyEvent(int message, wxString text, int key, unsigned short modifiers);
    void Draw();
    static wxString GetTotalAnimationsSize();
    static wxString TotalAnimationsSizeLine(uint64_t bytes);

    // ---- the command line (consoleCommands.cpp)
    void ParseCommand();
    void ExecuteCommand();
    void FillStateStack();
    void FillOptions(TConsoleStateEnum state);
    void FilterOptions(const wxString& prefix);
    void GetCurrentStateInfo(int& wordIndex, int& wordStart, int& wordEnd, wxString& word, bool& inWord);

    // ---- arguments and messages
    void ParseChangeCommandArg();
    void ParseSetCommandArg();
    void ParsePrintCommandArg();
    void ParseShowCommandArg();
    void ParseClearCommandArg();
    void ParseAddCommandArg();
    void ParseRemoveCommandArg();
    void ParseObjectName(int index);
    void ParseCommandValue();
    void ParseTrueFalseValue();
    void ParseOnOffValue();
    void ParseTraceValue();
    static bool StringToColor(wxString& name, unsigned& colour);
    void PrintTooManyArguments();
    void PrintInvalidCommand();
    void PrintInvalidCommandArg();
    void PrintInvalidCommandValue();
    void PrintObjectNotFound(const wxString& name);

    // ---- actions
    void ChangeCharacter();
    void ChangeScene();
    void SetCondition();
    void SetValue();
    void SetCharacterToObject();
    void SetCharacterToScene();
    void SetCharacterToSceneObject();
    void SetOutfit();
    void SetTrace();
    void ClearTrace();
    void SetConsoleSetting();
    void ShowOverlayView();
    void ShowScene();
    void ShowCharacter();
    void ShowObjectAnimation();
    void ShowCharacterAnimation();
    void AddItem();
    void RemoveItem();
    void RemoveAction();
    void RemoveAnimation();
    void PrintAnimations();
    void PrintPreloadedAnimations();
    void PrintLog();
    void ClearLog();
    void ExecScript();
    void LoadOrSave();
    void ShowHelp();

    // ---- scene overlays (consoleOverlays.cpp)
    void DrawInScene();
    static bool bWaysystemDisplay;
    static bool bInteractionDisplay;
    static bool bActionAreaDisplay;
    // The blink of the failed-destination cross.
    static TTimer overlayBlinkTimer;
    static bool overlayBlinkStarted;

    // ---- state, in the order the console keeps it
    std::list<wxString> history;
    std::list<wxString>::iterator historyPosition;
    int32_t logPage = 0;
    std::vector<wxString> outputLines;
    bool active = false;
    bool diagnosticsShown = false;
    int32_t textureOffsetX = 0, textureOffsetY = 0;
    float textureScale = 2.5f;
    wxString commandLine;
    wxString objectName1, objectName2, objectName3;
    wxString valueText;
    bool extraArguments = false;
    int32_t caretPosition = 0;
    int32_t horizontalScroll = 0;
    TTimer caretBlinkTimer;
    bool caretVisible = true;
    bool textWrap = true;
    int32_t consoleFontIndex = 0;
    float consoleAlpha = 1.0f;
    float backgroundAlpha = 0.6f;
    float commandBackgroundAlpha = 0.7f;
    unsigned backgroundColour = 0x00FF0000u;
    unsigned commandBackgroundColour = 0x00A00000u;
    int32_t marginX = 10, marginY = 10;
    int32_t commandKind = 0, argumentKind = 0, switchValue = 0, traceKind = 0;
    int32_t overlayView = eViewOutput;
    int32_t inspectedItem = 0;
    int32_t lastWordIndex = 0;
    int32_t sceneArgumentSlot = -1;
    std::vector<TConsoleStateEnum> stateStack{STATE_COMMAND};
    std::vector<wxString> optionList;
    uint64_t visibleOptionCount = 0;
    uint64_t firstVisibleOption = 0;
    int32_t optionAnchorX = 0;
    bool anchorDirty = true;
    uint64_t selectedRow = 0;
    int64_t maximumVisibleOptions = 1;
    unsigned optionBackgroundColour = 0x00000000u;
    unsigned selectedOptionColour = 0x000000D0u;
    unsigned popupFrameColour = 0x00A0A0A0u;
    float optionBackgroundAlpha = 0.7f;
    float selectedOptionAlpha = 0.9f;

private:
    void hideOptions();
    void reparse();
    void insertCompletion();
    void executeLine();
    void historyStep(bool back);
    void takeWord(wxString& word);
    wxString& nameSlot(int index);
    void wrapOutput();
    void drawOutput(TConsoleCanvas& c, int W, int H, int h);
    void drawTexture(TConsoleCanvas& c, int h);
    void drawAnimation(TConsoleCanvas& c, int h);
    void drawPopup(TConsoleCanvas& c, int h);
    void fillObjectNames(int table, bool itemsOnly);
    void fillNames(std::vector<TBrnObjRef>& objects);
};

// The one text console of the process (game control's).
TConsole& GetTextConsole();
// Makes it game control's console service and the front end's console
// target, and gives the diagnostics to the renderer and the scripts.
void InstallDeveloperConsole();

// The process-wide trace bits (1 animation, 2 action, 4 picture).
extern unsigned g_traceFlags;
