/*
 * Declares the fields of dialogs, dialog parts, comment sets and comment set entries, and gives
 * new objects their defaults. For each type, CreateTypeGroup makes a group, and InitType adds the
 * field rows and the OnCreate and OnInit hooks to the group it is handed. Dialogs link to parts
 * and a part can link to a next dialog; GenerateName climbs this nesting through the parents to
 * build a numbered name.
 */
#include "data/schema/dialog.h"

#include "data/schema/text.h"

namespace {
// The order of the links in DialogDialogParts matters: GenerateName takes a part's number from its
// place in that list.
const TFieldRow kDialogFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTDialog::DialogDialogParts, TYPE_LINKS, eDialogParts, 1, -1, eSaveGameNo, -1, -1},
    {TTDialog::DialogCharacter, TYPE_LINK, eAnyTable, 182, -1, eSaveGameNo, -1, -1},
};

// DialogPartConditionValue has 100 as vOut, the number DialogPartConditionNegate has as vIn.
// DialogPartAvailable and DialogPartUsed are the eSaveGameOnly rows: they have -1 as vIn and their
// number under sgIn instead.
const TFieldRow kDialogPartFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTDialogPart::DialogPartCondition, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartConditionValue, TYPE_BOOL, eAnyTable, 10, 100, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartConditionNegate, TYPE_BOOL, eAnyTable, 100, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartText, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartAction, TYPE_LINK, eActions, 1, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartLinkedAction, TYPE_LINK, eActions, 104, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartAnswerText, TYPE_LINK, eAnyTable, 23, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartReturn, TYPE_INT, eAnyTable, 23, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartRemove, TYPE_BOOL, eAnyTable, 23, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartNextDialog, TYPE_LINK, eDialogs, 23, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartAltText, TYPE_LINK, eAnyTable, 41, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartUseAltText, TYPE_BOOL, eAnyTable, 41, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartAvailable, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 23, -1},
    {TTDialogPart::DialogPartValue, TYPE_LINK, eValues, 194, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartValueOperator, TYPE_INT, eAnyTable, 194, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartValueInt, TYPE_INT, eAnyTable, 194, -1, eSaveGameNo, -1, -1},
    {TTDialogPart::DialogPartUsed, TYPE_BOOL, eAnyTable, -1, -1, eSaveGameOnly, 201, -1},
};

// The number 48 is vOut of the first row and vIn of the second: there the direct links to texts
// give way to links to entries, which hold a text and a command.
const TFieldRow kCommentSetFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTCommentSet::CommentSetElements, TYPE_LINKS, eTexts, -1, 48, eSaveGameNo, -1, -1},
    {TTCommentSet::CommentSetEntries, TYPE_LINKS, eCommentSetEntries, 48, -1, eSaveGameNo, -1, -1},
};

const TFieldRow kCommentSetEntryFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTCommentSetEntry::CommentSetEntryText, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTCommentSetEntry::CommentSetEntryCommand, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
};

// Parent chains come from game data; a corrupt one may loop.
constexpr int kMaxParentWalk = 10000;

// The owner must not be null, which both callers check first. An owner without a database gets no
// text.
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

// Passes both versions on with the full table; no row is picked here, so a new field needs just a
// row of its own.
void TTDialog::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kDialogFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

// A dialog has no defaults to set, but InitType registers both hooks, so they must exist.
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

// Sets the two integer fields to 0 and requests a text object for each of the three text fields.
// Conditions, actions and the next dialog are left untouched.
void TTDialogPart::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    object->SetValue(DialogPartReturn, 0, eSendChanged);
    object->SetValue(DialogPartValueOperator, 0, eSendChanged);
    createText(object, DialogPartText);
    createText(object, DialogPartAnswerText);
    createText(object, DialogPartAltText);
}

// Makes the part available from the start. The field is an eSaveGameOnly row, so its first value
// is set here in code.
void TTDialogPart::OnInit(TBrennacObject* object) {
    if (object)
        object->SetValue(DialogPartAvailable, true, eSendNever);
}

// Builds the name from the inside out: each dialog met on the way up puts a number in front. The
// third part of a dialog whose parent is the second part of an outer dialog is named "2.3. "
// followed by its text.
wxString TTDialogPart::GenerateName() const {
    wxString name;
    if (IsEmpty())
        return name;
    TBrnObjRef current = *this;
    TBrnObjRef walk = GetParent();
    for (int steps = 0; !walk.IsEmpty() && steps < kMaxParentWalk; ++steps) {
        const int table = walk.GetId().table;
        if (table == eDialogParts) {
            // Remembers the nearest part below the next dialog up, because that is the one to look
            // for in the dialog's list.
            current = walk;
        } else if (table == eDialogs) {
            TBList parts;
            walk.GetLinks(TTDialog::DialogDialogParts, eOrderByOrder, parts);
            int position = 1;
            for (const TBrennacObject* p : parts) {
                // Compared by id. A null entry still counts as a position, and a part that is not
                // in the list adds no number.
                if (p && p->GetId() == current.GetId()) {
                    name = wxString::Format(L"%d.", position) + name;
                    break;
                }
                ++position;
            }
        } else {
            // A parent of another table ends the numbering; the numbers found so far are kept.
            break;
        }
        walk = walk.GetParent();
    }
    // Added even without a number, so a part that has none gets a name starting with a space.
    name += L" ";
    const TTText text(GetLink(DialogPartText));
    if (!text.IsEmpty()) {
        const wxString line = text.GetTextString();
        // A text of 80 characters stays whole; one of 81 is cut to 77 plus three dots, 80 again.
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

// Nothing to prepare for the set itself; its texts come with the entries, in
// TTCommentSetEntry::OnCreate.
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

// Requests just the text; CommentSetEntryCommand is not touched.
void TTCommentSetEntry::OnCreate(TBrennacObject* object) {
    if (object)
        createText(object, CommentSetEntryText);
}

void TTCommentSetEntry::OnInit(TBrennacObject*) {}
