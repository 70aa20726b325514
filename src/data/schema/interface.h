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
    enum : int {
        InterfaceScrollStepSize = 138,
        InterfaceButtons = 140,
        InterfaceStandardCommand = 298,
        InterfaceDisplacement = 314,
        InterfaceItemsScrollPosition = 609,
        InterfaceVisible = 606,
        InterfaceVisibility = 603,
        InterfaceDestVisibility = 604,
        InterfaceTimeToDestVisibility = 605,
        InterfaceActiveCommand = 607,
        InterfaceInterfaceClass = 659,
        InterfaceMatrixId = 802,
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
    enum : int { InterfaceClassName = 660 };

    TTInterfaceClass() = default;
    TTInterfaceClass(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};

class TTButton : public TBrnObjRef {
public:
    enum : int {
        ButtonActiveSprite = 342,
        ButtonInactiveSprite = 343,
        ButtonName = 295,
        ButtonConjunction = 296,
        ButtonType = 297,
        ButtonCommandType = 612,
        ButtonUse = 336,
        ButtonCondition = 543,
        ButtonConditionNegate = 544,
        ButtonDraggable = 567,
        ButtonRotation = 796,
        ButtonRotationCenter = 797,
        ButtonShaderSet = 798,
        ButtonScale = 799,
        ButtonMatrixId = 800,
        ButtonScaleX = 814,
        ButtonScaleY = 815,
        ButtonVisibility = 888,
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
    enum : int {
        CursorActiveAnimation = 647,
        CursorInactiveAnimation = 648,
    };

    TTCursor() = default;
    TTCursor(const TBrnObjRef& object) : TBrnObjRef(object) {}

    static TTypeGroup* CreateTypeGroup(TBrennac* database);
    static void InitType(TTypeGroup& group, int loadedVersion, int currentVersion);
    static void OnCreate(TBrennacObject* object);
    static void OnInit(TBrennacObject* object);
};
