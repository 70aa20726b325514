/*
 * Describes four tables to the database: actions, active actions, action areas and area actions.
 * For each, CreateTypeGroup makes the group and InitType declares the field rows and registers the
 * two hooks; OnCreate, where it has a body, fills in starting values. The hooks build on each
 * other: a new area action creates an action beneath itself and gives it a start type. Format
 * stands apart from this and rewrites the names of an action's parts as an indented listing, while
 * a static table puts the start condition of each execution type into words.
 */
#include "data/schema/action.h"

#include "data/schema/action_part.h"
#include "data/schema/game.h"

// The three hold the same text, so the name comes out the same whichever matching branch of
// OnCreate runs last.
const wxString TTAction::strAction = L"Action";
const wxString TTAction::strRightClickAction = L"Action";
const wxString TTAction::strStartAction = L"Action";

namespace {
// ActionFixture is not bound to one table, since the start conditions below use it for an item in
// some types and for an object in others. ActionActionParts is bound to one, and Format reads the
// parts through it.
const TFieldRow kActionFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTAction::ActionExecutionType, TYPE_INT, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTAction::ActionFixture, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTAction::ActionCommand, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTAction::ActionActionParts, TYPE_LINKS, eActionParts, 1, -1, eSaveGameNo, -1, -1},
    {TTAction::ActionDisabled, TYPE_BOOL, eAnyTable, 206, -1, eSaveGameNo, -1, -1},
};

// Each row is marked eSaveGameOnly, as is the group made in TSAction::CreateTypeGroup, so a
// further row should carry the same mark.
const TFieldRow kActiveActionFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TSAction::ActionSavedObject, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSAction::ActionActionPartStarted, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSAction::ActionActionPartIndex, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSAction::ActionContinueWaitForEndIfElse, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSAction::ActionTimerStarted, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSAction::ActionPauseTime, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSAction::ActionSavedValue, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
};

const TFieldRow kActionAreaFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTActionArea::ActionAreaPolygon, TYPE_VPOINT, eAnyTable, 120, -1, eSaveGameNo, -1, -1},
    {TTActionArea::ActionAreaActions, TYPE_LINKS, eAreaActions, 120, -1, eSaveGameNo, -1, -1},
    {TTActionArea::ActionAreaDisabled, TYPE_BOOL, eAnyTable, 206, -1, eSaveGameNo, -1, -1},
};

// TTAreaAction::OnCreate fills AreaActionAction, so the table linked here has to stay the one that
// hook creates its action in.
const TFieldRow kAreaActionFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTAreaAction::AreaActionCharacter, TYPE_LINK, eCharacters, 120, -1, eSaveGameNo, -1, -1},
    {TTAreaAction::AreaActionExecuteAlways, TYPE_BOOL, eAnyTable, 120, -1, eSaveGameNo, -1, -1},
    {TTAreaAction::AreaActionAction, TYPE_LINK, eActions, 120, -1, eSaveGameNo, -1, -1},
};

bool isBlankOrDigit(wchar_t c) { return c == L' ' || (c >= L'0' && c <= L'9'); }
}  // namespace

// ---------------------------------------------------------------------------
// TTAction

TTypeGroup* TTAction::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 158, eActions, eSaveGameNo, -1, -1, -1, -1);
}

void TTAction::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kActionFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTAction::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // The parent is known only when the caller recorded it before the hook
    // ran; an action without one keeps its initial values.
    const TBrennacObject* parent = object->GetParent();
    if (!parent)
        return;
    // The character and object cases go by the parent's table, the two game cases by the field the
    // action hangs in. The tests are independent of each other, so a later match sets the name
    // again.
    const int parentField = object->GetParentField();
    if (parent->GetId().table == eCharacters)
        object->SetName(TCharHolder(strAction));
    if (parentField == TTGame::GameRightClickAction)
        object->SetName(TCharHolder(strRightClickAction));
    if (parentField == TTGame::GameStartAction)
        object->SetName(TCharHolder(strStartAction));
    // Under other parents the start type is left to the creator, as TTAreaAction::OnCreate shows.
    if (parent->GetId().table == eObjects)
        object->SetValue(ActionExecutionType, static_cast<int>(eExecutionTypeActionCommand), eSendNever);
}

void TTAction::OnInit(TBrennacObject*) {}

// Walks the parts in order, carries the nesting depth from one to the next and swaps each name's
// old number and indentation for new ones. Numbered, the parts If, Show and Endif become " 1 If",
// " 2   Show" and " 3   Endif". Since the old prefix is cut first, a second run gives these same
// names, and a run without numbers takes the numbers away.
void TTAction::Format(bool numbered) {
    if (IsEmpty())
        return;
    TBList parts;
    GetLinks(ActionActionParts, eOrderByOrder, parts);
    int line = 1;
    int depth = 0;
    for (TBrennacObject* part : parts) {
        // Skipped parts use up no line number and leave the depth alone.
        if (!part || part->IsEmpty())
            continue;
        wxString name;
        if (numbered)
            name = wxString::Format(L"%2d ", line);
        const int command = part->GetInt(TTActionPart::ActionPartCommand);
        // An Else stands one level out, in line with its if, while depth itself is kept for the
        // branch that follows. At depth 0 this gives -1, and the loop below then adds nothing.
        const int levels = command == static_cast<int>(eCommand::Else) ? depth - 1 : depth;
        for (int i = 0; i < levels; ++i)
            name += L"  ";
        const wxString old = part->GetName().c_str();
        size_t skip = 0;
        while (skip < old.size() && isBlankOrDigit(old[skip]))
            ++skip;
        // A name made up of blanks and digits alone is kept whole, as cutting it would leave
        // nothing.
        name += skip == old.size() ? old : wxString(old.substr(skip));
        part->SetName(TCharHolder(name));
        // Depth changes after the name is set, so an if is indented like its surroundings and an
        // Endif like the body it ends.
        if (TTActionPart::IsIFActionPart(static_cast<eCommand>(command)))
            ++depth;
        else if (command == static_cast<int>(eCommand::Endif))
            --depth;
        ++line;
    }
}

namespace {
// "At once": without the current character walking to the object first;
// the others walk him there first when the game's click behaviour for the
// button sends him (GameLeftClickBehaviour and its kin).
const TTAction::ExecutionTypeMeaning kExecutionTypes[] = {
    {0, "a right click on the object, after walking there"},
    {1, "the mouse comes onto the object"},
    {2, "the mouse leaves the object"},
    {3, "a left click on the object with the item ActionFixture hanging at the mouse, after walking there"},
    {4, "nothing starts it"},
    {5, "another action (CallExitAction) or a dialog line (DialogPartAction) starts it"},
    {6, "a left click on the object with the command ActionCommand active (and ActionFixture in hand, if set), "
        "after walking there"},
    {7, "a left click on the object, at once"},
    {8, "nothing starts it"},
    {9, "nothing starts it"},
    {10, "nothing starts it (a left click with a command tests type 6)"},
    {11, "nothing starts it (a left click with a command and an item tests type 6)"},
    {12, "a left double click on the object, after walking there"},
    {13, "a left double click on the object, at once"},
    {14, "the left button let go on the object after a hold (GameHoldTime), after walking there"},
    {15, "the left button let go on the object after a hold, at once"},
    {16, "a right click on the object, at once"},
    {17, "a left click on the object with the command ActionCommand active, at once"},
    {18, "nothing starts it (a left click with a command tests type 17)"},
    {19, "nothing starts it (a left click with a command and an item tests type 17)"},
    {20, "a left click on the object with the item ActionFixture hanging at the mouse, at once"},
    {21, "a left click with the command ActionCommand and an item in hand, on the object or on the item ActionFixture "
         "(the action may belong to either), after walking there"},
    {22, "as 21, at once"},
    {23, "an action of the item in hand: a left click with the command ActionCommand on the object ActionFixture, "
         "after walking there"},
    {24, "as 23, at once"},
    {25, "a left click with an item hanging at the mouse, on the object or on the item ActionFixture (the action "
         "may belong to either), after walking there"},
    {26, "as 25, at once"},
    {27, "an action of the item hanging at the mouse: a left click with it on the object ActionFixture, after "
         "walking there"},
    {28, "as 27, at once"},
    {29, "a character enters the action area (an action of an ActionArea)"},
    {30, "a character leaves the action area"},
    {31, "the scene begins (an action of SceneActions), at once"},
    {32, "the scene ends (an action of SceneActions)"},
    {33, "a middle click on the object, after walking there"},
    {34, "a middle click on the object, at once"},
    {35, "the wheel turned up over the object"},
    {36, "the wheel turned down over the object"},
};
}  // namespace

// The entries run from 0 to 36 without gaps, so an entry's index equals its type number. The span
// views a static array; the caller owns nothing and must not free it.
std::span<const TTAction::ExecutionTypeMeaning> TTAction::ExecutionTypes() { return kExecutionTypes; }

// The cases are a list of their own, not derived from kExecutionTypes, so a new type has to be
// considered in both places. A number not listed gives false, unknown ones included.
bool TTAction::IsImmediateExecutionType(TypeActionExecution type) {
    switch (static_cast<int>(type)) {
    case 1:
    case 2:
    case 7:
    case 13:
    case 15:
    case 16:
    case 18:
    case 19:
    case 20:
    case 22:
    case 24:
    case 26:
    case 28:
    case 34:
    case 35:
    case 36: return true;
    default: return false;
    }
}

// ---------------------------------------------------------------------------
// TSAction

TTypeGroup* TSAction::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 533, eActiveActions, eSaveGameOnly, -1, -1, -1, -1);
}

void TSAction::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kActiveActionFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TSAction::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // Starts at -1, which is no list position, where 0 could be taken for the first part. The
    // saved object, the saved value and the pause time are not set here and keep their initial
    // values.
    object->SetValue(ActionActionPartIndex, -1, eSendNever);
    object->SetValue(ActionContinueWaitForEndIfElse, 0, eSendNever);
    object->SetValue(ActionTimerStarted, false, eSendNever);
    object->SetValue(ActionActionPartStarted, false, eSendNever);
}

void TSAction::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTActionArea

TTypeGroup* TTActionArea::CreateTypeGroup(TBrennac* database) {
    // The 120 matches the number in the polygon and actions rows of kActionAreaFields; the
    // disabled flag there carries 206.
    return new TTypeGroup(database, 673, eActionAreas, eSaveGameNo, 120, -1, -1, -1);
}

void TTActionArea::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kActionAreaFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTActionArea::OnCreate(TBrennacObject*) {}
void TTActionArea::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTAreaAction

TTypeGroup* TTAreaAction::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 677, eAreaActions, eSaveGameNo, 120, -1, -1, -1);
}

void TTAreaAction::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kAreaActionFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTAreaAction::OnCreate(TBrennacObject* object) {
    if (!object || !object->GetBrennac())
        return;
    // The new action hangs under this object in AreaActionAction. Its own hook gives a start type
    // only below an object of eObjects, so the type has to be set here.
    TBrnObjRef action = object->GetBrennac()->CreateObject(eActions, TBrnObjRef(object), AreaActionAction, false);
    // 29 stands for a character entering the area; an action for leaving it needs 30, to be set
    // after creation. Setting it once CreateObject has returned makes it hold over what the
    // action's hook wrote.
    action.SetValue(TTAction::ActionExecutionType, 29, eSendNever);
    object->SetLinkAnyObject(AreaActionCharacter, false);
}

void TTAreaAction::OnInit(TBrennacObject*) {}
