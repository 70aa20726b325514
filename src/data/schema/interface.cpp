/*
 * Describes four database tables, for interfaces, interface classes, buttons and cursors, and
 * gives their objects defaults and some behaviour. For each table CreateTypeGroup makes the group
 * with its version range, and InitType declares the field rows on it and registers one callback
 * for creating an object and one for initialising it. The wrapper classes hold no data of their
 * own: state lives in the database fields, which the methods read and write by field id.
 * SetNextCommand combines that state across objects, asking each button's IsCommand and IsActive
 * before it moves the interface's active command.
 */
#include "data/schema/interface.h"

#include <vector>

#include "data/schema/condition.h"
#include "data/schema/game.h"
#include "data/schema/text.h"

namespace {

// clang-format off
// Interface (1): game data from version 1, savegames from version 100.
const TFieldRow kInterfaceFields[] = {
    // id                                         kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTInterface::InterfaceScrollStepSize,       TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameBoth,  100,   -1},
    { TTInterface::InterfaceSprite,               TYPE_SPRITE, eAnyTable,              18,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceButtons,              TYPE_LINKS,  eButtons,                1,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceStandardCommand,      TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},
    { TTInterface::InterfaceOffset,               TYPE_POINT,  eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},
    { TTInterface::InterfaceDisplacement,         TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},
    { TTInterface::InterfaceActionTextFont,       TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceActionTextRect,       TYPE_RECT,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceTextOnScreen,         TYPE_BOOL,   eAnyTable,              40,   99, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceSize,                 TYPE_INT,    eAnyTable,              23,   -1, eSaveGameBoth,  100,   -1},
    { TTInterface::InterfaceBorder,               TYPE_VPOINT, eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceLeaveAction,          TYPE_LINK,   eAnyTable,              40,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceConditions,           TYPE_LINKS,  eConditions,            41,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceValues,               TYPE_LINKS,  eValues,                41,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceItems,                TYPE_LINKS,  eAnyTable,              -1,   -1, eSaveGameOnly,  100,  114},
    { TTInterface::InterfaceItemsScrollPosition,  TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTInterface::InterfaceActive,               TYPE_BOOL,   eAnyTable,              99,  114, eSaveGameBoth,  100,  114},
    { TTInterface::InterfaceVisible,              TYPE_BOOL,   eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTInterface::InterfaceVisibility,           TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTInterface::InterfaceDestVisibility,       TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTInterface::InterfaceTimeToDestVisibility, TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  100,   -1},
    { TTInterface::InterfaceActiveCommand,        TYPE_LINK,   eAnyTable,               1,   -1, eSaveGameOnly,   -1,   -1},
    { TTInterface::InterfaceDrawActionText,       TYPE_BOOL,   eAnyTable,              99,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceInterfaceClass,       TYPE_LINK,   eAnyTable,             114,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfacePosition,             TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  128,   -1},
    { TTInterface::InterfaceShowAlways,           TYPE_BOOL,   eAnyTable,             176,   -1, eSaveGameNo,     -1,   -1},
    { TTInterface::InterfaceMatrixId,             TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTInterface::InterfaceComponents,           TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1},
};

// InterfaceClass (31): game data from version 114.
const TFieldRow kInterfaceClassFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    { TTInterfaceClass::InterfaceClassName, TYPE_STRING, eAnyTable,             114,   -1, eSaveGameNo,     -1,   -1},
};

// Button (2): game data, all versions.
const TFieldRow kButtonFields[] = {
    // id                                    kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTButton::ButtonAction,                TYPE_INT,    eAnyTable,              -1,  100, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonActiveSprite,          TYPE_LINK,   eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonInactiveSprite,        TYPE_LINK,   eAnyTable,              25,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonCursor,                TYPE_LINK,   eAnyTable,              15,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonName,                  TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonConjunction,           TYPE_LINK,   eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonType,                  TYPE_INT,    eAnyTable,              23,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonCommandType,           TYPE_INT,    eAnyTable,             100,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonUse,                   TYPE_INT,    eAnyTable,              24,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonUseOnOwnCharacter,     TYPE_BOOL,   eAnyTable,              40,  100, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonUseOnCurrentCharacter, TYPE_BOOL,   eAnyTable,             100,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonPolygon,               TYPE_VPOINT, eAnyTable,              41,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonActions,               TYPE_LINKS,  eActions,               41,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonCondition,             TYPE_LINK,   eAnyTable,              43,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonConditionNegate,       TYPE_BOOL,   eAnyTable,              43,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonAnimation,             TYPE_LINK,   eAnyTable,              43,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonAnimations,            TYPE_LINKS,  eAnimations,            43,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonDraggable,             TYPE_BOOL,   eAnyTable,              53,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonGroup,                 TYPE_LINKS,  eButtons,               60,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonRotation,              TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTButton::ButtonRotationCenter,        TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTButton::ButtonShaderSet,             TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTButton::ButtonScale,                 TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTButton::ButtonMatrixId,              TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTButton::ButtonScaleX,                TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTButton::ButtonScaleY,                TYPE_FLOAT,  eAnyTable,              -1,   -1, eSaveGameOnly,  180,   -1},
    { TTButton::ButtonValue,                 TYPE_LINK,   eValues,               194,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonValueOperator,         TYPE_INT,    eAnyTable,             194,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonValueInt,              TYPE_INT,    eAnyTable,             194,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonVisibility,            TYPE_INT,    eAnyTable,              -1,   -1, eSaveGameOnly,  195,   -1},
    { TTButton::ButtonComponents,            TYPE_LINKS,  eComponents,           197,   -1, eSaveGameNo,     -1,   -1},
    { TTButton::ButtonOffset,                TYPE_POINT,  eAnyTable,              -1,   -1, eSaveGameOnly,  200,   -1},
};

// Cursor (15): game data from version 15.
const TFieldRow kCursorFields[] = {
    // id                                kind         link                   vIn   vOut savegame      sgIn sgOut
    { TTCursor::CursorSpritesActive,     TYPE_VSPRITE, eAnyTable,              18,   99, eSaveGameNo,     -1,   -1},
    { TTCursor::CursorSpritesInActive,   TYPE_VSPRITE, eAnyTable,              18,   99, eSaveGameNo,     -1,   -1},
    { TTCursor::CursorActiveAnimation,   TYPE_LINK,   eAnyTable,              99,   -1, eSaveGameNo,     -1,   -1},
    { TTCursor::CursorInactiveAnimation, TYPE_LINK,   eAnyTable,              99,   -1, eSaveGameNo,     -1,   -1},
    { TTCursor::CursorHotspot,           TYPE_POINT,  eAnyTable,              18,  100, eSaveGameNo,     -1,   -1},
};
// clang-format on

}  // namespace

// ---------------------------------------------------------------------------
// TTInterface

TTypeGroup* TTInterface::CreateTypeGroup(TBrennac* database) {
    // The last five arguments follow the order of the savegame and version columns in the field
    // rows. Here 1 is the first game data version and 100 the first savegame version, and each -1
    // leaves the upper end open. The group is allocated here and handed out as a raw pointer;
    // nothing in this function keeps or frees it.
    return new TTypeGroup(database, 137, eInterfaces, eSaveGameBoth, 1, -1, 100, -1);
}

// The row array is passed whole, so a field added to the enum takes part only once it also has a
// row in kInterfaceFields. Both version numbers go through unchanged, and the choice of rows by
// version is left to brnDeclareFields.
void TTInterface::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kInterfaceFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Sets the defaults that need only the object first, then the one that needs the database. An
// object without a database therefore still gets its displacement, scroll step and visible flag,
// but no interface class.
void TTInterface::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // Displacement and scroll step start at 1 rather than 0, and all three values are written with
    // eSendNever, unlike the defaults of a button, which use eSendChanged.
    object->SetValue(InterfaceDisplacement, 1, eSendNever);
    object->SetValue(InterfaceScrollStepSize, 1, eSendNever);
    object->SetValue(InterfaceVisible, true, eSendNever);
    // The class lookup below goes through the database to the game object, so it has to stop here
    // when the object belongs to none.
    if (!object->GetBrennac())
        return;
    TBList classes;
    // The classes are fetched in their stored order, which makes the front of the list the game's
    // first class and thus the default for a new interface.
    object->GetBrennac()->GetGame().GetLinks(TTGame::GameInterfaceClasses, eOrderByOrder, classes);
    // A game without interface classes gives an empty list, and front() on an empty list is
    // undefined, so the emptiness test must come first. In that case the class link is simply not
    // set.
    if (!classes.empty() && classes.front())
        object->SetLink(InterfaceInterfaceClass, classes.front()->GetId(), false);
}

// Resets display state held in fields whose rows are eSaveGameOnly, so these values do not come
// from game data. The link to the active command, the item list and the position are savegame
// fields too, but are left alone here.
void TTInterface::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(InterfaceVisible, true, eSendNever);
    // Current and destination visibility start equal, at 100, and the time to get there is 0, so
    // no change of visibility is pending. Changing one of the three defaults alone would break
    // that agreement.
    object->SetValue(InterfaceVisibility, 100, eSendNever);
    object->SetValue(InterfaceDestVisibility, 100, eSendNever);
    object->SetValue(InterfaceTimeToDestVisibility, 0, eSendNever);
    object->SetValue(InterfaceItemsScrollPosition, 0, eSendNever);
    // The matrix id is the one value here written with eSendChanged; the others use eSendNever.
    object->SetValue(InterfaceMatrixId, 1, eSendChanged);
}

// Works in two steps: it finds the position of the current command in the ordered button list,
// then walks the other positions once in a circle. At most one link is written, and every early
// return leaves the active command as it was.
void TTInterface::SetNextCommand() {
    const TBrnObjRef current = GetLink(InterfaceActiveCommand);
    TBList buttons;
    GetLinks(InterfaceButtons, eOrderByOrder, buttons);
    // Without a current command there is no position to go on from. The method does not fall back
    // to the first button, so a first active command has to be set elsewhere.
    if (current.IsEmpty())
        return;
    const int count = static_cast<int>(buttons.size());
    // Stays -1 when the active command is not among this interface's own buttons, for example when
    // it links a button of another interface.
    int at = -1;
    for (int i = 0; i < count; ++i) {
        // Buttons are compared by object id, and null entries are skipped before GetId is called
        // on them. The first match ends the search, so if a button were listed twice its earlier
        // position would count.
        if (buttons[i] && buttons[i]->GetId() == current.GetId()) {
            at = i;
            break;
        }
    }
    // This must return before the loop below, because at = -1 would make the walk start from a
    // position that belongs to no current button.
    if (at < 0)
        return;
    // After the current one to the end, then from the start up to it.
    for (int n = 1; n < count; ++n) {
        // The remainder wraps the index round the end of the list. With count 4 and at 2, n runs
        // through 1, 2, 3 and visits positions 3, 0, 1. The current button itself is never
        // visited, and with a single button the loop does not run at all, so the remainder is
        // never taken with a count of 0.
        const TBrennacObject* candidate = buttons[(at + n) % count];
        if (!candidate)
            continue;
        const TTButton button(candidate);
        // Both tests are needed: item slots and scroll buttons share the list with the commands,
        // and a command whose condition rules it out must be passed over.
        if (button.IsCommand() && button.IsActive()) {
            // The first candidate that qualifies wins, so list order decides which command comes
            // next.
            SetLink(InterfaceActiveCommand, button, true);
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// TTInterfaceClass

TTypeGroup* TTInterfaceClass::CreateTypeGroup(TBrennac* database) {
    // Interface classes exist in game data from version 114, the same version in which the
    // InterfaceInterfaceClass row begins. They are not part of savegames, hence eSaveGameNo and -1
    // for both savegame bounds.
    return new TTypeGroup(database, 658, eInterfaceClasses, eSaveGameNo, 114, -1, -1, -1);
}

// Registers both callbacks although they are empty, so this table is set up in the same way as the
// others.
void TTInterfaceClass::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kInterfaceClassFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// An interface class has only its name, and that gets no default.
void TTInterfaceClass::OnCreate(TBrennacObject*) {}
void TTInterfaceClass::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTButton

TTypeGroup* TTButton::CreateTypeGroup(TBrennac* database) {
    // With -1 for all four bounds buttons are not limited to a version range; the limits are set
    // field by field in kButtonFields.
    return new TTypeGroup(database, 152, eButtons, eSaveGameNo, -1, -1, -1, -1);
}

// The create and init callbacks split the fields between them: OnCreate fills game data fields,
// OnInit the fields whose rows are eSaveGameOnly. A new field's default belongs in the callback
// that matches its row.
void TTButton::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kButtonFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Gives a new button its dependent objects and its editable defaults. Unlike the interface's
// OnCreate it does nothing at all without a database, since the first step already creates objects
// in it.
void TTButton::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    TBrennac* db = object->GetBrennac();
    const TBrnObjRef self(object);
    // Each call names the table, the button as owner and the link field concerned. The tables must
    // agree with what readers expect of those fields: GetLanguageName and
    // GetLanguageConjunctionName wrap the objects behind the first two in TTText.
    db->CreateObject(eTexts, self, ButtonName, false);
    db->CreateObject(eTexts, self, ButtonConjunction, false);
    db->CreateObject(eSprites, self, ButtonActiveSprite, false);
    db->CreateObject(eSprites, self, ButtonInactiveSprite, false);
    // A new button has type 4, which IsCommand does not accept, so SetNextCommand passes over it
    // until its type is changed to a command type.
    object->SetValue(ButtonType, static_cast<int>(ButtonTypeNew), eSendChanged);
    object->SetValue(ButtonCommandType, 0, eSendChanged);
    object->SetValue(ButtonUse, 2, eSendChanged);
    object->SetValue(ButtonDraggable, false, eSendChanged);
}

// Covers every eSaveGameOnly row of kButtonFields. These values are the display state of a button,
// so a new row of that sort needs its starting value here as well.
void TTButton::OnInit(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(ButtonVisibility, 100, eSendChanged);
    // Rotation 0, the scales of 1 and the offset (0, 0) further down are neutral values: together
    // they leave a button at its own place, size and angle. A scale of 0 would instead shrink it
    // to nothing.
    object->SetValue(ButtonRotation, 0.0f, eSendChanged);
    object->SetValue(ButtonRotationCenter, wxPoint(-1, -1), eSendChanged);
    object->SetValue(ButtonShaderSet, -1, eSendChanged);
    object->SetValue(ButtonScale, 1.0f, eSendChanged);
    object->SetValue(ButtonScaleX, 1.0f, eSendChanged);
    object->SetValue(ButtonScaleY, 1.0f, eSendChanged);
    object->SetValue(ButtonMatrixId, 1, eSendChanged);
    object->SetValue(ButtonOffset, wxPoint(0, 0), eSendChanged);
}

// Accepts types 3 and 6, a single command and a command group. A plain group, type 5, is not a
// command.
bool TTButton::IsCommand() const {
    const int type = GetInt(ButtonType);
    return type == ButtonTypeCommand || type == ButtonTypeCommandGroup;
}

// The comparison of the two flags acts as an exclusive or. A condition that holds with negate off
// gives true != false, so the button is active; with negate on it gives true != true, so it is
// not. A failed condition with negate on makes it active again.
bool TTButton::IsActive() const {
    const bool holds = TTCondition(GetLink(ButtonCondition)).IsTrue();
    return holds != GetBool(ButtonConditionNegate);
}

bool TTButton::IsStandardCommand() const {
    // An empty reference has no parent to ask, so it is answered before GetParent.
    if (IsEmpty())
        return false;
    // The link is read from the button's parent, so the answer is meaningful only for a button
    // whose parent is the interface. An interface without a standard command gives an empty link,
    // which matches no button.
    const TBrnObjRef standard = GetParent().GetLink(TTInterface::InterfaceStandardCommand);
    return !standard.IsEmpty() && standard == *this;
}

// The button stores no name itself: ButtonName links a text object, and the string is taken from
// there. An empty reference gives an empty string.
wxString TTButton::GetLanguageName() const {
    if (IsEmpty())
        return wxString();
    return TTText(GetLink(ButtonName)).GetTextString();
}

// Works like GetLanguageName, but follows ButtonConjunction, so the two texts can be changed
// independently.
wxString TTButton::GetLanguageConjunctionName() const {
    if (IsEmpty())
        return wxString();
    return TTText(GetLink(ButtonConjunction)).GetTextString();
}

// ---------------------------------------------------------------------------
// TTCursor

TTypeGroup* TTCursor::CreateTypeGroup(TBrennac* database) {
    // Cursors begin with game data version 15, the version in which the ButtonCursor row starts as
    // well, and they are left out of savegames.
    return new TTypeGroup(database, 226, eCursors, eSaveGameNo, 15, -1, -1, -1);
}

// The rows cover two ways to store a cursor's look: sprite lists from version 18 that end at 99,
// and animation links that begin at 99. The loaded version decides which of them old data brings
// along.
void TTCursor::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kCursorFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// Creates an animation for each of the two cursor states and sets no plain values. Without a
// database nothing can be created, so the cursor is then left untouched.
void TTCursor::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    TBrennac* db = object->GetBrennac();
    const TBrnObjRef self(object);
    db->CreateObject(eAnimations, self, CursorActiveAnimation, false);
    db->CreateObject(eAnimations, self, CursorInactiveAnimation, false);
}

// None of the cursor rows holds savegame state, so there is nothing to reset.
void TTCursor::OnInit(TBrennacObject*) {}
