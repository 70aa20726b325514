/*
 * Describes the ActionPart table to the database and turns a part's command and arguments into
 * readable text. CreateTypeGroup makes the group, then InitType gives it the field rows and the
 * callbacks. List names depend on shared state: SetString must have filled Strings before
 * GetNameInList runs, otherwise a name consists of the arguments alone. The functions that take an
 * eCommand sort commands by number and touch no object.
 */
#include "data/schema/action_part.h"

#include "base/wxfilename.h"

// The position in the vector is the command number, so entry 24 has to be the name of PlaySound.
// Numbers without a command still need an entry, or every later name moves down.
std::vector<TCharHolder> TTActionPart::Strings;

namespace {
const TFieldRow kActionPartFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTActionPart::ActionPartCommand, TYPE_INT, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTActionPart::ActionPartLink, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTActionPart::ActionPartPath, TYPE_PATH, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTActionPart::ActionPartInt, TYPE_INT, eAnyTable, 19, -1, eSaveGameNo, -1, -1},
    {TTActionPart::ActionPartAltLink, TYPE_LINK, eAnyTable, 23, -1, eSaveGameNo, -1, -1},
    {TTActionPart::ActionPartAltInt, TYPE_INT, eAnyTable, 23, -1, eSaveGameNo, -1, -1},
    {TTActionPart::ActionPartAltInt2, TYPE_INT, eAnyTable, 99, -1, eSaveGameNo, -1, -1},
    {TTActionPart::ActionPartString, TYPE_STRING, eAnyTable, 100, -1, eSaveGameNo, -1, -1},
    {TTActionPart::ActionPartDisabled, TYPE_BOOL, eAnyTable, 197, -1, eSaveGameNo, -1, -1},
};

// The name of a linked object in apostrophes behind a blank; nothing when
// the link is unset.
void appendLinkName(wxString& out, const TBrennacObject* part, int field) {
    const TBrennacObject* linked = part->GetLink(field);
    // The blank comes first even when `out` is still empty, so a part without a command name gets
    // a list name that begins with a blank.
    if (linked && !linked->IsEmpty())
        out += L" '" + linked->GetName().c_str() + L"'";
}
}  // namespace

TTypeGroup* TTActionPart::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 178, eActionParts, eSaveGameNo, -1, -1, -1, -1);
}

void TTActionPart::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kActionPartFields);
    group.SetNameInList(GetNameInList);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTActionPart::OnCreate(TBrennacObject* object) {
    if (!object)
        return;
    // Command 0 is eCommand::Empty, so a new part is neither an IF nor a script. The links, the
    // path, the string and the disabled flag get no value here.
    object->SetValue(ActionPartCommand, 0, eSendNever);
    object->SetValue(ActionPartAltInt, 0, eSendNever);
    object->SetValue(ActionPartAltInt2, 0, eSendNever);
    object->SetValue(ActionPartInt, 0, eSendNever);
}

void TTActionPart::OnInit(TBrennacObject*) {}

wxString TTActionPart::GetNameInList(const TBrennacObject* part) {
    wxString name;
    if (!part || part->IsEmpty())
        return name;
    const int command = part->GetInt(ActionPartCommand);
    // The sign is tested before the cast because a negative number would become a huge size_t. The
    // size test also covers a table that is still empty.
    if (command >= 0 && static_cast<size_t>(command) < Strings.size())
        name = Strings[static_cast<size_t>(command)].c_str();
    // The order of the arguments is fixed: command name "Play", link "Anna", no second link and
    // path "snd/hello.ogg" give Play 'Anna' 'hello.ogg'.
    appendLinkName(name, part, ActionPartLink);
    appendLinkName(name, part, ActionPartAltLink);
    const wxFileName path = part->GetPath(ActionPartPath);
    if (path.IsOk())
        name += L" '" + path.GetFullName() + L"'";
    return name;
}

void TTActionPart::SetName() {
    if (IsEmpty())
        return;
    // Stores a snapshot: a later change of the command or an argument shows in the stored name
    // only after another call.
    TBrnObjRef::SetName(TCharHolder(GetNameInList(GetObjectPointer())));
}

// Unlike the list name, the apostrophes stay when the link is unset: "Show" and "now" then give
// Show '' now. An empty `after` leaves a blank at the end.
wxString TTActionPart::MakeDescrLink(wxString before, wxString after) const {
    wxString linkedName;
    const TBrnObjRef linked = GetLink(ActionPartLink);
    if (!linked.IsEmpty())
        linkedName = linked.GetName().c_str();
    return before + L" '" + linkedName + L"' " + after;
}

wxString TTActionPart::MakeDescrPath(wxString before) const {
    return before + L" '" + GetPath(ActionPartPath).GetFullName() + L"'";
}

void TTActionPart::SetString(eCommand command, const wxString& name) {
    // Apart from this test the number is not used. Calls for 0, 1, 2 fill entries 0, 1, 2, but
    // calls for 0 and 5 would put the name of 5 at entry 1.
    if (command == eCommand::Empty)
        Strings.clear();
    Strings.emplace_back(name);
}

// Else and Endif belong to a block but open none, so they give false. A new IF command must be
// added here by hand, as the default case silently answers false.
bool TTActionPart::IsIFActionPart(eCommand command) {
    switch (command) {
    case eCommand::IfValue:
    case eCommand::IfCharacter:
    case eCommand::IfCharacterOnScene:
    case eCommand::IfLanguage:
    case eCommand::IfCommand:
    case eCommand::IfCurrentObject:
    case eCommand::IfBookmarkExists:
    case eCommand::IfSavegameExists:
    case eCommand::IfCondition:
    case eCommand::IfCharacterIsAlignedTo:
    case eCommand::IfCharacterHasItem:
    case eCommand::IfLua:
    case eCommand::IfZorbel: return true;
    default: return false;
    }
}

TTActionPart::TScript TTActionPart::ScriptOf(eCommand command) {
    struct Row {
        eCommand command;
        TScript script;
    };
    // The rows with `true` are IF commands and must also be listed in IsIFActionPart. A command
    // without a row, CallScript included, yields eLanguage::None and false.
    static const Row kScripts[] = {
        {eCommand::ExecuteScript, {eLanguage::Lua, false}},
        {eCommand::IfLua, {eLanguage::Lua, true}},
        {eCommand::IfZorbel, {eLanguage::Typed, true}},
        {eCommand::ExecZorbel, {eLanguage::Typed, false}},
    };
    for (const Row& row : kScripts)
        if (row.command == command)
            return row.script;
    return TScript();
}

// StopSound, ChangeSoundSettings and ChangeMusic also concern sound but give false.
bool TTActionPart::HasSoundControls(eCommand command) {
    switch (command) {
    case eCommand::PlaySound:
    case eCommand::SetMusic:
    case eCommand::PlayLoopedSound:
    case eCommand::FadeSound: return true;
    default: return false;
    }
}
