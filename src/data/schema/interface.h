// The Interface, InterfaceClass, Button and Cursor tables. An interface is a
// panel of buttons with its standard and active command, its item window and
// its visibility; a button is a command, an item slot, a scroll button or
// another element of an interface; an interface class is a named category of
// interfaces; a cursor is a mouse pointer with an active and an inactive
// animation.
#pragma once

#include "data/schema/tabletypes.h"

class TTInterface : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        InterfaceScrollStepSize = 138,
        InterfaceSprite = 238,
        InterfaceButtons = 140,
        InterfaceStandardCommand = 298,
        InterfaceOffset = 302,
        InterfaceDisplacement = 314,
        InterfaceActionTextFont = 320,
        InterfaceActionTextRect = 319,
        InterfaceTextOnScreen = 389,
        InterfaceSize = 324,
        InterfaceBorder = 325,
        InterfaceLeaveAction = 388,
        InterfaceConditions = 452,
        InterfaceValues = 453,
        InterfaceItems = 608,
        InterfaceItemsScrollPosition = 609,
        InterfaceActive = 586,
        InterfaceVisible = 606,
        InterfaceVisibility = 603,
        InterfaceDestVisibility = 604,
        InterfaceTimeToDestVisibility = 605,
        InterfaceActiveCommand = 607,
        InterfaceDrawActionText = 587,
        InterfaceInterfaceClass = 659,
        InterfacePosition = 688,
        InterfaceShowAlways = 789,
        InterfaceMatrixId = 802,
        InterfaceComponents = 908,
    };

    TTInterface() = default;
    TTInterface(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    // Makes the next active command button after the current one the active
    // command, wrapping around; changes nothing when there is none.
    void SetNextCommand();
};

class TTInterfaceClass : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        InterfaceClassName = 660,
    };

    TTInterfaceClass() = default;
    TTInterfaceClass(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTButton : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        ButtonAction = 153,
        ButtonActiveSprite = 342,
        ButtonInactiveSprite = 343,
        ButtonCursor = 229,
        ButtonName = 295,
        ButtonConjunction = 296,
        ButtonType = 297,
        ButtonCommandType = 612,
        ButtonUse = 336,
        ButtonUseOnOwnCharacter = 387,
        ButtonUseOnCurrentCharacter = 613,
        ButtonPolygon = 454,
        ButtonActions = 455,
        ButtonCondition = 543,
        ButtonConditionNegate = 544,
        ButtonAnimation = 545,
        ButtonAnimations = 546,
        ButtonDraggable = 567,
        ButtonGroup = 584,
        ButtonRotation = 796,
        ButtonRotationCenter = 797,
        ButtonShaderSet = 798,
        ButtonScale = 799,
        ButtonMatrixId = 800,
        ButtonScaleX = 814,
        ButtonScaleY = 815,
        ButtonValue = 882,
        ButtonValueOperator = 883,
        ButtonValueInt = 884,
        ButtonVisibility = 888,
        ButtonComponents = 906,
        ButtonOffset = 916,
    };

    // Values of ButtonType.
    enum : int {
        ButtonTypeItem = 0,
        ButtonTypeScrollBack = 1,
        ButtonTypeScrollForward = 2,
        ButtonTypeCommand = 3,
        ButtonTypeNew = 4,
        ButtonTypeGroup = 5,
        ButtonTypeCommandGroup = 6,
    };

    TTButton() = default;
    TTButton(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);

    bool IsCommand() const;
    // Whether the button's condition holds (a missing one counts as true),
    // inverted by ButtonConditionNegate.
    bool IsActive() const;
    // Whether the button is the standard command of the interface owning it.
    bool IsStandardCommand() const;
    // The name and conjunction texts in the current language.
    wxString GetLanguageName() const;
    wxString GetLanguageConjunctionName() const;
};

class TTCursor : public TBrnObjRef {
public:
    // The fields, in the order of the rows.
    enum : int {
        CursorSpritesActive = 240,
        CursorSpritesInActive = 241,
        CursorActiveAnimation = 647,
        CursorInactiveAnimation = 648,
        CursorHotspot = 239,
    };

    TTCursor() = default;
    TTCursor(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
