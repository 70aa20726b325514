// The Action table (an ordered list of action parts run on an event), the
// savegame-only ActiveAction table (the state of a running action), and the
// ActionArea and AreaAction tables (scene polygons that start actions when a
// character enters or leaves them).
#pragma once

#include "data/schema/tabletypes.h"

// What starts an action. Values without a name are produced by events that
// scripts cannot name, or by none (4, 8, 9).
enum TypeActionExecution : int {
    eExecutionTypeRightMouseClick = 0,
    eExecutionTypeMouseEntersArea = 1,
    eExecutionTypeMouseLeavesArea = 2,
    eExecutionTypeFixtureDropped = 3,
    eExecutionTypeCalledByOtherAction = 5,
    eExecutionTypeActionCommand = 6,
    eExecutionTypeLeftMouseClickIm = 7,
    eExecutionTypeLeftMouseDblClick = 12,
    eExecutionTypeLeftMouseDblClickIm = 13,
    eExecutionTypeLeftMouseHold = 14,
    eExecutionTypeLeftMouseHoldIm = 15,
    eExecutionTypeRightMouseClickIm = 16,
    eExecutionTypeActionCommandIm = 17,
    eExecutionTypeCommandMouseClickIm = 18,
    eExecutionTypeCombinedCommandMouseClickIm = 19,
    eExecutionTypeFixtureDroppedIm = 20,
    eExecutionTypeActionCommandBoth = 21,
    eExecutionTypeActionCommandImBoth = 22,
    eExecutionTypeActionCommandOther = 23,
    eExecutionTypeActionCommandImOther = 24,
    eExecutionTypeFixtureDroppedBoth = 25,
    eExecutionTypeFixtureDroppedImBoth = 26,
    eExecutionTypeFixtureDroppedOther = 27,
    eExecutionTypeFixtureDroppedImOther = 28,
    eAtBeginningOfScene = 31,
    eAtEndOfScene = 32,
};

class TTAction : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        ActionExecutionType = 159,
        ActionFixture = 160,
        ActionCommand = 161,
        ActionActionParts = 162,
        ActionDisabled = 948,
    };

    TTAction() = default;
    TTAction(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    TBrnObjRef GetCommand() const { return GetLink(ActionCommand); }
    int GetTypeAction() const { return GetInt(ActionExecutionType); }
    TBrnObjRef GetFixture() const { return GetLink(ActionFixture); }

    // Renames the parts: optional line number ("%2d "), two blanks per open
    // IF block, then the part's name without an earlier number and indent.
    void Format(bool numbered);

    // Whether an action of this type starts at once, without the character
    // walking to the object first.
    static bool IsImmediateExecutionType(TypeActionExecution type);
    // What starts an action of each execution type, as game makers read it
    // (0 to 36; the key codes of the game's key actions are apart).
    struct ExecutionTypeMeaning {
        int type;
        const char* meaning;
    };
    static std::span<const ExecutionTypeMeaning> ExecutionTypes();

    static const wxString strAction;
    static const wxString strRightClickAction;
    static const wxString strStartAction;
};

class TSAction : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        ActionSavedObject = 625,
        ActionActionPartStarted = 488,
        ActionActionPartIndex = 489,
        ActionContinueWaitForEndIfElse = 490,
        ActionTimerStarted = 491,
        ActionPauseTime = 492,
        ActionSavedValue = 842,
    };

    TSAction() = default;
    TSAction(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTActionArea : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        ActionAreaPolygon = 674,
        ActionAreaActions = 675,
        ActionAreaDisabled = 949,
    };

    TTActionArea() = default;
    TTActionArea(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTAreaAction : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum Field : int {
        AreaActionCharacter = 678,
        AreaActionExecuteAlways = 679,
        AreaActionAction = 680,
    };

    TTAreaAction() = default;
    TTAreaAction(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
