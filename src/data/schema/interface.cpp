#include "data/schema/interface.h"

#include <vector>

#include "data/schema/condition.h"
#include "data/schema/text.h"

namespace {

// The game object's list of interface classes.
constexpr int kGameInterfaceClasses = 661;

// clang-format off
// Interface (1): game data from version 1, savegames from version 100.
const TFieldRow kInterfaceFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 138, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameBoth,  100,   -1},  // InterfaceScrollStepSize
    { 238, TYPE_SPRITE, eAnyTable,              18,   -1, eSaveGameNo,     -1,   -1},  // InterfaceSprite
    { 140, TYPE_LINKS,  eButtons,                1,   -1, eSaveGameNo,     -1,   -1},  // InterfaceButtons
    { 298, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},  // InterfaceStandardCommand
    { 302, TYPE_POINT,  eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},  // InterfaceOffset
    { 314, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},  // InterfaceDisplacement
    { 320, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // InterfaceActionTextFont
    { 319, TYPE_RECT,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // InterfaceActionTextRect
    { 389, TYPE_BOOL,   eAnyTable,              40,   99, eSaveGameNo,     -1,   -1},  // InterfaceTextOnScreen
    { 324, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},  // InterfaceSize
    { 325, TYPE_VPOINT, eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // InterfaceBorder
    { 388, TYPE_LINK,   eAnyTable,              40,   -1, eSaveGameNo,     -1,   -1},  // InterfaceLeaveAction
    { 452, TYPE_LINKS,  eConditions,            41,   -1, eSaveGameNo,     -1,   -1},  // InterfaceConditions
    { 453, TYPE_LINKS,  eValues,                41,   -1, eSaveGameNo,     -1,   -1},  // InterfaceValues
    { 608, TYPE_LINKS,  eAnyTable,              -1,   -1, eSaveGameOnly,  100,  114},  // InterfaceItems
    { 609, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // InterfaceItemsScrollPosition
    { 586, TYPE_BOOL,   eAnyTable,              99,  114, eSaveGameBoth,  100,  114},  // InterfaceActive
    { 606, TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // InterfaceVisible
    { 603, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // InterfaceVisibility
    { 604, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // InterfaceDestVisibility
    { 605, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},  // InterfaceTimeToDestVisibility
    { 607, TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},  // InterfaceActiveCommand
    { 587, TYPE_BOOL,   eAnyTable,              99,   -1, eSaveGameNo,     -1,   -1},  // InterfaceDrawActionText
    { 659, TYPE_LINK,   eAnyTable,             114,   -1, eSaveGameNo,     -1,   -1},  // InterfaceInterfaceClass
    { 688, TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  128,   -1},  // InterfacePosition
    { 789, TYPE_BOOL,   eAnyTable,             176,   -1, eSaveGameNo,     -1,   -1},  // InterfaceShowAlways
    { 802, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // InterfaceMatrixId
    { 908, TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1},  // InterfaceComponents
};

// InterfaceClass (31): game data from version 114.
const TFieldRow kInterfaceClassFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 660, TYPE_STRING, eAnyTable,             114,   -1, eSaveGameNo,     -1,   -1},  // InterfaceClassName
};

// Button (2): game data, all versions.
const TFieldRow kButtonFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 153, TYPE_INT,    eAnyTable,              -1,  100, eSaveGameNo,     -1,   -1},  // ButtonAction
    { 342, TYPE_LINK,   eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1},  // ButtonActiveSprite
    { 343, TYPE_LINK,   eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1},  // ButtonInactiveSprite
    { 229, TYPE_LINK,   eAnyTable,              15,   -1, eSaveGameNo,     -1,   -1},  // ButtonCursor
    { 295, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // ButtonName
    { 296, TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // ButtonConjunction
    { 297, TYPE_INT,    eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},  // ButtonType
    { 612, TYPE_INT,    eAnyTable,             100,   -1, eSaveGameNo,     -1,   -1},  // ButtonCommandType
    { 336, TYPE_INT,    eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1},  // ButtonUse
    { 387, TYPE_BOOL,   eAnyTable,              40,  100, eSaveGameNo,     -1,   -1},  // ButtonUseOnOwnCharacter
    { 613, TYPE_BOOL,   eAnyTable,             100,   -1, eSaveGameNo,     -1,   -1},  // ButtonUseOnCurrentCharacter
    { 454, TYPE_VPOINT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},  // ButtonPolygon
    { 455, TYPE_LINKS,  eActions,               41,   -1, eSaveGameNo,     -1,   -1},  // ButtonActions
    { 543, TYPE_LINK,   eAnyTable,              43,   -1, eSaveGameNo,     -1,   -1},  // ButtonCondition
    { 544, TYPE_BOOL,   eAnyTable,              43,   -1, eSaveGameNo,     -1,   -1},  // ButtonConditionNegate
    { 545, TYPE_LINK,   eAnyTable,              43,   -1, eSaveGameNo,     -1,   -1},  // ButtonAnimation
    { 546, TYPE_LINKS,  eAnimations,            43,   -1, eSaveGameNo,     -1,   -1},  // ButtonAnimations
    { 567, TYPE_BOOL,   eAnyTable,              53,   -1, eSaveGameNo,     -1,   -1},  // ButtonDraggable
    { 584, TYPE_LINKS,  eButtons,               60,   -1, eSaveGameNo,     -1,   -1},  // ButtonGroup
    { 796, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ButtonRotation
    { 797, TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ButtonRotationCenter
    { 798, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ButtonShaderSet
    { 799, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ButtonScale
    { 800, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ButtonMatrixId
    { 814, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ButtonScaleX
    { 815, TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},  // ButtonScaleY
    { 882, TYPE_LINK,   eValues,               194,   -1, eSaveGameNo,     -1,   -1},  // ButtonValue
    { 883, TYPE_INT,    eAnyTable,             194,   -1, eSaveGameNo,     -1,   -1},  // ButtonValueOperator
    { 884, TYPE_INT,    eAnyTable,             194,   -1, eSaveGameNo,     -1,   -1},  // ButtonValueInt
    { 888, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  195,   -1},  // ButtonVisibility
    { 906, TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1},  // ButtonComponents
    { 916, TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  200,   -1},  // ButtonOffset
};

// Cursor (15): game data from version 15.
const TFieldRow kCursorFields[] = {
    // id  kind         link                   vIn   vOut savegame      sgIn sgOut
    { 240, TYPE_VSPRITE, eAnyTable,              18,   99, eSaveGameNo,     -1,   -1},  // CursorSpritesActive
    { 241, TYPE_VSPRITE, eAnyTable,              18,   99, eSaveGameNo,     -1,   -1},  // CursorSpritesInActive
    { 647, TYPE_LINK,   eAnyTable,              99,   -1, eSaveGameNo,     -1,   -1},  // CursorActiveAnimation
    { 648, TYPE_LINK,   eAnyTable,              99,   -1, eSaveGameNo,     -1,   -1},  // CursorInactiveAnimation
    { 239, TYPE_POINT,  eAnyTable,              18,  100, eSaveGameNo,     -1,   -1},  // CursorHotspot
};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// TTInterface

TTypeGroup* TTInterface::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 137, eInterfaces, eSaveGameBoth, 1, -1, 100, -1);
}

void TTInterface::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kInterfaceFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTInterface::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(InterfaceDisplacement, 1, eSendNever);
    object->SetValue(InterfaceScrollStepSize, 1, eSendNever);
    object->SetValue(InterfaceVisible, true, eSendNever);
    if (!object->GetBrennac())
        return;
    TBList classes;
    object->GetBrennac()->GetGame().GetLinks(kGameInterfaceClasses, eOrderByOrder, classes);
    if (!classes.empty() && classes.front())
        object->SetLink(InterfaceInterfaceClass, classes.front()->GetId(), false);
}

void TTInterface::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(InterfaceVisible, true, eSendNever);
    object->SetValue(InterfaceVisibility, 100, eSendNever);
    object->SetValue(InterfaceDestVisibility, 100, eSendNever);
    object->SetValue(InterfaceTimeToDestVisibility, 0, eSendNever);
    object->SetValue(InterfaceItemsScrollPosition, 0, eSendNever);
    object->SetValue(InterfaceMatrixId, 1, eSendChanged);
}

void TTInterface::SetNextCommand() {
    const TBrnObjRef current = GetLink(InterfaceActiveCommand);
    TBList buttons;
    GetLinks(InterfaceButtons, eOrderByOrder, buttons);
    if (current.IsEmpty())
        return;
    const int count = static_cast<int>(buttons.size());
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (buttons[i] && buttons[i]->GetId() == current.GetId()) {
            at = i;
            break;
        }
    }
    if (at < 0)
        return;
    // After the current one to the end, then from the start up to it.
    for (int n = 1; n < count; ++n) {
        const TBrennacObject* candidate = buttons[(at + n) % count];
        if (!candidate)
            continue;
        const TTButton button(candidate);
        if (button.IsCommand() && button.IsActive()) {
            SetLink(InterfaceActiveCommand, button, true);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// TTInterfaceClass

TTypeGroup* TTInterfaceClass::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 658, eInterfaceClasses, eSaveGameNo, 114, -1, -1, -1);
}

void TTInterfaceClass::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kInterfaceClassFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTInterfaceClass::OnCreate(TBrennacObject*) {}
void TTInterfaceClass::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTButton

TTypeGroup* TTButton::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 152, eButtons, eSaveGameNo, -1, -1, -1, -1);
}

void TTButton::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kButtonFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTButton::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    TBrennac* db = object->GetBrennac();
    const TBrnObjRef self(object);
    db->CreateObject(eTexts, self, ButtonName, false);
    db->CreateObject(eTexts, self, ButtonConjunction, false);
    db->CreateObject(eSprites, self, ButtonActiveSprite, false);
    db->CreateObject(eSprites, self, ButtonInactiveSprite, false);
    object->SetValue(ButtonType, static_cast<int>(ButtonTypeNew), eSendChanged);
    object->SetValue(ButtonCommandType, 0, eSendChanged);
    object->SetValue(ButtonUse, 2, eSendChanged);
    object->SetValue(ButtonDraggable, false, eSendChanged);
}

void TTButton::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(ButtonVisibility, 100, eSendChanged);
    object->SetValue(ButtonRotation, 0.0f, eSendChanged);
    object->SetValue(ButtonRotationCenter, wxPoint(-1, -1), eSendChanged);
    object->SetValue(ButtonShaderSet, -1, eSendChanged);
    object->SetValue(ButtonScale, 1.0f, eSendChanged);
    object->SetValue(ButtonScaleX, 1.0f, eSendChanged);
    object->SetValue(ButtonScaleY, 1.0f, eSendChanged);
    object->SetValue(ButtonMatrixId, 1, eSendChanged);
    object->SetValue(ButtonOffset, wxPoint(0, 0), eSendChanged);
}

bool TTButton::IsCommand() const {
    const int type = GetInt(ButtonType);
    return type == ButtonTypeCommand || type == ButtonTypeCommandGroup;
}

bool TTButton::IsActive() const {
    const bool holds = TTCondition(GetLink(ButtonCondition)).IsTrue();
    return holds != GetBool(ButtonConditionNegate);
}

bool TTButton::IsStandardCommand() const {
    if (IsEmpty())
        return false;
    const TBrnObjRef standard = GetParent().GetLink(TTInterface::InterfaceStandardCommand);
    return !standard.IsEmpty() && standard == *this;
}

wxString TTButton::GetLanguageName() const {
    if (IsEmpty())
        return wxString();
    return TTText(GetLink(ButtonName)).GetTextString();
}

wxString TTButton::GetLanguageConjunctionName() const {
    if (IsEmpty())
        return wxString();
    return TTText(GetLink(ButtonConjunction)).GetTextString();
}

// ---------------------------------------------------------------------------
// TTCursor

TTypeGroup* TTCursor::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 226, eCursors, eSaveGameNo, 15, -1, -1, -1);
}

void TTCursor::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kCursorFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTCursor::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    TBrennac* db = object->GetBrennac();
    const TBrnObjRef self(object);
    db->CreateObject(eAnimations, self, CursorActiveAnimation, false);
    db->CreateObject(eAnimations, self, CursorInactiveAnimation, false);
}

void TTCursor::OnInit(TBrennacObject*) {}
