#include "data/schema/action.h"

#include "data/schema/action_part.h"

const wxString TTAction::strAction = L"Action";
const wxString TTAction::strRightClickAction = L"Action";
const wxString TTAction::strStartAction = L"Action";

namespace {
const TFieldRow kActionFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    { 159, TYPE_INT,      eAnyTable,           1,   -1, eSaveGameNo,      -1,   -1},  // ActionExecutionType
    { 160, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameNo,      -1,   -1},  // ActionFixture
    { 161, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameNo,      -1,   -1},  // ActionCommand
    { 162, TYPE_LINKS,    eActionParts,        1,   -1, eSaveGameNo,      -1,   -1},  // ActionActionParts
    { 948, TYPE_BOOL,     eAnyTable,         206,   -1, eSaveGameNo,      -1,   -1},  // ActionDisabled
};

const TFieldRow kActiveActionFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    { 625, TYPE_LINK,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // ActionSavedObject
    { 488, TYPE_BOOL,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // ActionActionPartStarted
    { 489, TYPE_INT,      eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // ActionActionPartIndex
    { 490, TYPE_INT,      eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // ActionContinueWaitForEndIfElse
    { 491, TYPE_BOOL,     eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // ActionTimerStarted
    { 492, TYPE_INT,      eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // ActionPauseTime
    { 842, TYPE_INT,      eAnyTable,           1,   -1, eSaveGameOnly,    -1,   -1},  // ActionSavedValue
};


const TFieldRow kActionAreaFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    { 674, TYPE_VPOINT,   eAnyTable,         120,   -1, eSaveGameNo,      -1,   -1},  // ActionAreaPolygon
    { 675, TYPE_LINKS,    eAreaActions,      120,   -1, eSaveGameNo,      -1,   -1},  // ActionAreaActions
    { 949, TYPE_BOOL,     eAnyTable,         206,   -1, eSaveGameNo,      -1,   -1},  // ActionAreaDisabled
};

const TFieldRow kAreaActionFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    { 678, TYPE_LINK,     eCharacters,       120,   -1, eSaveGameNo,      -1,   -1},  // AreaActionCharacter
    { 679, TYPE_BOOL,     eAnyTable,         120,   -1, eSaveGameNo,      -1,   -1},  // AreaActionExecuteAlways
    { 680, TYPE_LINK,     eActions,          120,   -1, eSaveGameNo,      -1,   -1},  // AreaActionAction
};

// Field ids of other tables that the hooks look at.
constexpr int kGameRightClickAction = 337;
constexpr int kGameStartAction = 368;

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
    const int parentField = object->GetParentField();
    if (parent->GetId().table == eCharacters)
        object->SetName(TCharHolder(strAction));
    if (parentField == kGameRightClickAction)
        object->SetName(TCharHolder(strRightClickAction));
    if (parentField == kGameStartAction)
        object->SetName(TCharHolder(strStartAction));
    if (parent->GetId().table == eObjects)
        object->SetValue(ActionExecutionType, static_cast<int>(eExecutionTypeActionCommand), eSendNever);
}

void TTAction::OnInit(TBrennacObject*) {}

void TTAction::Format(bool numbered) {
    if (IsEmpty())
        return;
    TBList parts;
    GetLinks(ActionActionParts, eOrderByOrder, parts);
    int line = 1;
    int depth = 0;
    for (TBrennacObject* part : parts) {
        if (!part || part->IsEmpty())
            continue;
        wxString name;
        if (numbered)
            name = wxString::Format(L"%2d ", line);
        const int command = part->GetInt(TTActionPart::ActionPartCommand);
        const int levels = command == static_cast<int>(eCommand::Else) ? depth - 1 : depth;
        for (int i = 0; i < levels; ++i)
            name += L"  ";
        const wxString old = part->GetName().c_str();
        size_t skip = 0;
        while (skip < old.size() && isBlankOrDigit(old[skip]))
            ++skip;
        name += skip == old.size() ? old : wxString(old.substr(skip));
        part->SetName(TCharHolder(name));
        if (TTActionPart::IsIFActionPart(static_cast<eCommand>(command)))
            ++depth;
        else if (command == static_cast<int>(eCommand::Endif))
            --depth;
        ++line;
    }
}

bool TTAction::IsImmediateExecutionType(TypeActionExecution type) {
    switch (static_cast<int>(type)) {
        case 1: case 2: case 7: case 13: case 15: case 16: case 18: case 19:
        case 20: case 22: case 24: case 26: case 28: case 34: case 35: case 36:
            return true;
        default:
            return false;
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
    object->SetValue(ActionActionPartIndex, -1, eSendNever);
    object->SetValue(ActionContinueWaitForEndIfElse, 0, eSendNever);
    object->SetValue(ActionTimerStarted, false, eSendNever);
    object->SetValue(ActionActionPartStarted, false, eSendNever);
}

void TSAction::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTActionArea

TTypeGroup* TTActionArea::CreateTypeGroup(TBrennac* database) {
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
    TBrnObjRef action = object->GetBrennac()->CreateObject(eActions, TBrnObjRef(object), AreaActionAction, false);
    action.SetValue(TTAction::ActionExecutionType, 29, eSendNever);
    object->SetLinkAnyObject(AreaActionCharacter, false);
}

void TTAreaAction::OnInit(TBrennacObject*) {}
