// The ActionPart table: one numbered command of an action with its
// arguments, the command numbers, and the command-name table that editing
// tools fill for the list names of parts.
#pragma once

#include <vector>

#include "data/schema/tabletypes.h"

// The action-part commands. Numbers without a name are commands that the
// current data version no longer has, or plug-in parts.
enum class eCommand : int {
    Empty = 0,
    Else = 5,
    Endif = 6,
    ChangeScene = 10,
    ChangeMusic = 11,
    ChangeCharacter = 12,
    StartDialog = 13,
    StopDialog = 14,
    ExitAction = 16,
    ShowHideAnimation = 19,
    WaitonAnimation = 22,
    ShowText = 23,
    PlaySound = 24,
    MakePause = 30,
    CharacterGoto = 31,
    WaitonCharacter = 32,
    SetCommand = 45,
    ShowScene = 46,
    CharacterGotoXy = 47,
    ScrollScene = 48,
    ScrollSceneXy = 49,
    SetCharacterToObject = 50,
    ChangeOutfit = 51,
    ChangeCommentset = 52,
    ChangeLanguage = 53,
    ShowCharacter = 54,
    QuitGame = 55,
    ShowHideInterface = 56,
    AlignCharacter = 58,
    SetMusic = 59,
    SetScrollcharacter = 60,
    ShowCharacteranimation = 61,
    PlayVideo = 66,
    IfValue = 69,
    SetValue = 70,
    ShowTextXy = 71,
    PlayLoopedSound = 72,
    StopSound = 73,
    ChangeSoundSettings = 77,
    Goto = 78,
    IfCharacter = 79,
    RemoveAllItemsFromCharacter = 80,
    GiveAllItemsToCharacter = 81,
    SetCharacterspeed = 82,
    SetRandomValue = 83,
    IfCharacterOnScene = 84,
    FollowCharacter = 85,
    StopFollow = 86,
    StopCharacter = 87,
    ChangeWalkingsound = 88,
    ChangeFont = 89,
    ChangeInterface = 90,
    ChangeInventory = 91,
    IfLanguage = 92,
    SetCursor = 94,
    IfCommand = 95,
    CharacterGotoXyp = 96,
    CharacterGotoP = 97,
    HideCharacter = 98,
    SaveObject = 99,
    ExecSavedobject = 100,
    IfCurrentObject = 103,
    SetActiveSprite = 105,
    ClearSavedobject = 106,
    SkipCurrentText = 107,
    SetFadeEffect = 110,
    FadeObject = 111,
    FadeInterface = 112,
    SetLightmap = 114,
    SetBrightness = 115,
    FadeCharacter = 116,
    SetPickupItem = 117,
    DeleteSavegame = 121,
    IfBookmarkExists = 122,
    IfSavegameExists = 123,
    SetCharacteranimIndex = 124,
    WaitonSound = 125,
    SetHorizontalScrollableArea = 126,
    SetVerticalScrollableArea = 127,
    SetTextOutput = 131,
    SetCharacterToPosition = 132,
    ChangeWaysystem = 133,
    SetFirstAnimationFrame = 134,
    SetLastAnimationFrame = 135,
    SetTextSpeed = 136,
    CallScript = 137,
    ExecuteScript = 138,
    SetCondition = 139,
    IfCondition = 140,
    ShowHideCursor = 141,
    ShowHideInterfaces = 142,
    StartStopEarthquake = 143,
    BeginEndCutscene = 144,
    LoadSaveBookmark = 145,
    LoadSaveGame = 146,
    SetVolume = 147,
    CallExitAction = 148,
    PreloadUnloadAnimation = 149,
    AddRemoveItem = 150,
    ScrollSavegames = 151,
    SetAnimationPosition = 152,
    ShowHideSnoopAnimations = 153,
    PreloadUnloadCharacter = 154,
    ShowObjectText = 155,
    HideObjectText = 156,
    WaitonCharacterText = 157,
    MoveObject = 158,
    MoveObjectTo = 159,
    IfCharacterIsAlignedTo = 160,
    IfCharacterHasItem = 161,
    FadeToColor = 162,
    IfLua = 163,
    WaitonValueChanged = 164,
    WaitonConditionChanged = 165,
    FadeSound = 166,
    TweenValue = 167,
    SetOutputBus = 168,
    FadeBus = 169,
    CommentAp = 170,
    IfZorbel = 171,
    ExecZorbel = 172,
    WaitonNarrationText = 173,
    MaxActionpartCommand = 174,
};

class TTActionPart : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        ActionPartCommand = 179,
        ActionPartLink = 180,
        ActionPartPath = 181,
        ActionPartInt = 242,
        ActionPartAltLink = 290,
        ActionPartAltInt = 291,
        ActionPartAltInt2 = 591,
        ActionPartString = 654,
        ActionPartDisabled = 909,
    };

    TTActionPart() = default;
    TTActionPart(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // The command name, then the names of the linked objects and the file
    // name of the path argument, each in apostrophes. A command without an
    // entry in the name table contributes no text.
    static wxString GetNameInList(const TBrennacObject* part);
    // Stores GetNameInList as the object's name.
    void SetName();
    using TBrnObjRef::SetName;
    // before 'link name' after
    wxString MakeDescrLink(wxString before, wxString after) const;
    // before 'file name'
    wxString MakeDescrPath(wxString before) const;

    // Command 0 empties the table first; every call appends one name, so the
    // caller sets names in ascending command order starting with 0.
    static void SetString(eCommand command, const wxString& name);
    static bool IsIFActionPart(eCommand command);
    static bool HasSoundControls(eCommand command);
    // What a command runs as script: Lua, its ActionPartString (a <br/> in
    // it a line end), or typed script, the block of the block container the
    // part owns (the function "__ap" and the part's object number). With
    // `answers` the script gives the IF its boolean. The builder compiles
    // each of them; no other command runs a script.
    enum class eLanguage { None, Lua, Typed };
    struct TScript {
        eLanguage language = eLanguage::None;
        bool answers = false;
    };
    static TScript ScriptOf(eCommand command);
    static bool RunsTextAsLua(eCommand command) { return ScriptOf(command).language == eLanguage::Lua; }

    // The display names of the commands, by command number.
    static std::vector<TCharHolder> Strings;
};
