#include "data/schema/dialog.h"

#include "data/schema/text.h"

namespace {
const TFieldRow kDialogFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {202, TYPE_LINKS, eDialogParts, 1, -1, eSaveGameNo, -1, -1},  // DialogDialogParts
    {825, TYPE_LINK, eAnyTable, 182, -1, eSaveGameNo, -1, -1},    // DialogCharacter
};

const TFieldRow kDialogPartFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {204, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},      // DialogPartCondition
    {219, TYPE_BOOL, eAnyTable, 10, 100, eSaveGameNo, -1, -1},    // DialogPartConditionValue
    {614, TYPE_BOOL, eAnyTable, 100, -1, eSaveGameNo, -1, -1},    // DialogPartConditionNegate
    {205, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},      // DialogPartText
    {206, TYPE_LINK, eActions, 1, -1, eSaveGameNo, -1, -1},       // DialogPartAction
    {655, TYPE_LINK, eActions, 104, -1, eSaveGameNo, -1, -1},     // DialogPartLinkedAction
    {286, TYPE_LINK, eAnyTable, 23, -1, eSaveGameNo, -1, -1},     // DialogPartAnswerText
    {287, TYPE_INT, eAnyTable, 23, -1, eSaveGameNo, -1, -1},      // DialogPartReturn
    {288, TYPE_BOOL, eAnyTable, 23, -1, eSaveGameNo, -1, -1},     // DialogPartRemove
    {289, TYPE_LINK, eDialogs, 23, -1, eSaveGameNo, -1, -1},      // DialogPartNextDialog
    {465, TYPE_LINK, eAnyTable, 41, -1, eSaveGameNo, -1, -1},     // DialogPartAltText
    {466, TYPE_BOOL, eAnyTable, 41, -1, eSaveGameNo, -1, -1},     // DialogPartUseAltText
    {317, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 23, -1},   // DialogPartAvailable
    {885, TYPE_LINK, eValues, 194, -1, eSaveGameNo, -1, -1},      // DialogPartValue
    {886, TYPE_INT, eAnyTable, 194, -1, eSaveGameNo, -1, -1},     // DialogPartValueOperator
    {887, TYPE_INT, eAnyTable, 194, -1, eSaveGameNo, -1, -1},     // DialogPartValueInt
    {921, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 201, -1},  // DialogPartUsed
};

const TFieldRow kCommentSetFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {264, TYPE_LINKS, eTexts, -1, 48, eSaveGameNo, -1, -1},              // CommentSetElements
    {557, TYPE_LINKS, eCommentSetEntries, 48, -1, eSaveGameNo, -1, -1},  // CommentSetEntries
};

const TFieldRow kCommentSetEntryFields[] = {
    // id   kind           link              vIn   vOut  savegame        sgIn  sgOut
    {559, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},  // CommentSetEntryText
    {560, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},  // CommentSetEntryCommand
};

// Parent chains come from game data; a corrupt one may loop.
constexpr int kMaxParentWalk = 10000;

void createText(TBrennacObject* owner, int field) {
    if (owner->GetBrennac())
        owner->GetBrennac()->CreateObject(eTexts, TBrnObjRef(owner), field, false);
}
}  // namespace

// ---------------------------------------------------------------------------
// TTDialog

TTypeGroup* TTDialog::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 201, eDialogs, eSaveGameNo, -1, -1, -1, -1);
}

void TTDialog::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kDialogFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTDialog::OnCreate(TBrennacObject*) {}
void TTDialog::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTDialogPart

TTypeGroup* TTDialogPart::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 203, eDialogParts, -1, -1);
}

void TTDialogPart::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kDialogPartFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTDialogPart::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(DialogPartReturn, 0, eSendChanged);
    object->SetValue(DialogPartValueOperator, 0, eSendChanged);
    createText(object, DialogPartText);
    createText(object, DialogPartAnswerText);
    createText(object, DialogPartAltText);
}

void TTDialogPart::OnInit(TBrennacObject* object) {
    if (object)
        object->SetValue(DialogPartAvailable, true, eSendNever);
}

wxString TTDialogPart::GenerateName() const {
    wxString name;
    if (IsEmpty())
        return name;
    TBrnObjRef current = *this;
    TBrnObjRef walk = GetParent();
    for (int steps = 0; !walk.IsEmpty() && steps < kMaxParentWalk; ++steps) {
        const int table = walk.GetId().table;
        if (table == eDialogParts) {
            current = walk;
        } else if (table == eDialogs) {
            TBList parts;
            walk.GetLinks(TTDialog::DialogDialogParts, eOrderByOrder, parts);
            int position = 1;
            for (const TBrennacObject* p : parts) {
                if (p && p->GetId() == current.GetId()) {
                    name = wxString::Format(L"%d.", position) + name;
                    break;
                }
                ++position;
            }
        } else {
            break;
        }
        walk = walk.GetParent();
    }
    name += L" ";
    const TTText text(GetLink(DialogPartText));
    if (!text.IsEmpty()) {
        const wxString line = text.GetTextString();
        name += line.size() > 80 ? line.Left(77) + L"..." : line;
    }
    return name;
}

// ---------------------------------------------------------------------------
// TTCommentSet

TTypeGroup* TTCommentSet::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 263, eCommentSets, eSaveGameNo, 23, -1, -1, -1);
}

void TTCommentSet::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kCommentSetFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTCommentSet::OnCreate(TBrennacObject*) {}
void TTCommentSet::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTCommentSetEntry

TTypeGroup* TTCommentSetEntry::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 558, eCommentSetEntries, eSaveGameNo, 48, -1, -1, -1);
}

void TTCommentSetEntry::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kCommentSetEntryFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTCommentSetEntry::OnCreate(TBrennacObject* object) {
    if (object)
        createText(object, CommentSetEntryText);
}

void TTCommentSetEntry::OnInit(TBrennacObject*) {}
