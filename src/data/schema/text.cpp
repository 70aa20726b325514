/*
 * Stores the game's texts with one version per language and picks the version to show. SetLanguage
 * and SetSpeechLanguage set process-wide language ids, and the getters search the text's own
 * version list for them. A missing version yields a shared empty record rather than a failure, and
 * the lookup in the current language also logs it once per text. ReplaceValues expands value
 * placeholders in a finished string, and GetNameInList builds a list label from a text's parents.
 * The tables for languages, the older separate text versions and the texts active in a savegame
 * are declared here too.
 */
#include "data/schema/text.h"

#include <mutex>
#include <set>

#include "base/wxlog.h"
#include "data/schema/condition.h"
#include "data/schema/game.h"

// Stays -1 until SetLanguage accepts a language; reportUnshown words its warning differently for
// that case.
int TTText::languageId = -1;
// At -1 the speech follows the text language, see GetTextProperties.
int TTText::speechLanguageId = -1;
bool TTText::showIdInTextNames = true;
wxString TTText::comment = L"CommentSetEntry";

namespace {
// The two rows hand over at 167: the upper bound is exclusive, so version 166 has the links in
// TextAll, version 167 has the embedded list, and no version has both.
const TFieldRow kTextFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTText::TextAll, TYPE_LINKS, eAnyTable, 23, 167, eSaveGameNo, -1, -1},
    {TTText::TextTextLanguages, TYPE_VTEXT, eAnyTable, 167, -1, eSaveGameNo, -1, -1},
};

const TFieldRow kTextLanguageFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TTTextLanguage::TextLanguageText, TYPE_STRING, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTTextLanguage::TextLanguageSound, TYPE_PATH, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
    {TTTextLanguage::TextLanguageLanguage, TYPE_LINK, eAnyTable, 1, -1, eSaveGameNo, -1, -1},
};

// Row order fixes the positions in the savegame block, so rows of later savegames such as
// TextAlignment (from 155) go at the end.
const TFieldRow kActiveTextFields[] = {
    // id, kind, link, vIn, vOut, savegame, sgIn, sgOut
    {TSText::TextSavedObject, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextRemainingText, TYPE_STRING, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextCurrentText, TYPE_STRING, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextPosition, TYPE_POINT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextTimeToWait, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextTimeElapsed, TYPE_INT, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextFont, TYPE_LINK, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextBackground, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextSpeaker, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, -1, 124},
    {TSText::TextActive, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextWaitForAudio, TYPE_BOOL, eAnyTable, 1, -1, eSaveGameOnly, -1, -1},
    {TSText::TextOwner, TYPE_LINK, eAnyTable, -1, -1, eSaveGameOnly, 125, -1},
    {TSText::TextAlignment, TYPE_INT, eAnyTable, -1, -1, eSaveGameOnly, 155, -1},
};

// The records handed out when a text has no version to give. The modifiable
// one is emptied again each time, so a caller's write does not stick.
const TTextLanguage& emptyRecord() {
    static const TTextLanguage record;
    return record;
}
const TTextLanguage& emptyRecordForLanguage() {
    static const TTextLanguage record;
    return record;
}
TTextLanguage& emptyRecordToCreate() {
    static TTextLanguage record;
    // All callers share this record, so a reference from an earlier call is blanked by the next
    // one.
    record = TTextLanguage();
    return record;
}

// The result points into the text's own list and holds only until that list changes. With two
// entries for one language the first wins. Null covers an empty reference, a missing field, an
// empty list and a language without an entry.
const TTextLanguage* findVersion(const TBrnObjRef& text, int language) {
    std::vector<TTextLanguage>* versions = nullptr;
    if (text.IsEmpty() || text.GetTexts(TTText::TextTextLanguages, &versions) <= 0 || !versions)
        return nullptr;
    for (const TTextLanguage& v : *versions)
        if (v.language == language)
            return &v;
    return nullptr;
}

wxString nameOf(const TBrnObjRef& object) { return object.GetName().c_str(); }

// The texts already reported as not shown for want of a version in the
// current language: one line per text, not one per frame that draws it.
std::mutex g_unshownMutex;
// Holds the bare object numbers, which suffice because only texts are entered. Access it under
// g_unshownMutex.
std::set<int> g_unshownTexts;

void reportUnshown(const TBrnObjRef& text, int language) {
    std::vector<TTextLanguage>* versions = nullptr;
    // A text with no versions at all is passed over silently. The log level is tested before the
    // text is entered in the set, so a text met while warnings are off can still be reported
    // later.
    if (text.IsEmpty() || text.GetTexts(TTText::TextTextLanguages, &versions) <= 0 || !versions || versions->empty() ||
        wxLog::loglevel < wxLOG_Warning)
        return;
    {
        // The lock covers only the set and is released before the name is fetched and the line is
        // logged.
        std::lock_guard<std::mutex> lock(g_unshownMutex);
        if (!g_unshownTexts.insert(text.GetId().nr).second)
            return;
    }
    if (language == -1)
        wxLog::log(wxLOG_Warning, L"The text '%s' is not shown: the game has no language.", nameOf(text));
    else
        wxLog::log(wxLOG_Warning, L"The text '%s' is not shown: it has no version in the current language (%d).",
                   nameOf(text), language);
}

// The empty test comes first, so the id is read only from a reference that has an object.
bool isTable(const TBrnObjRef& object, int table) { return !object.IsEmpty() && object.GetId().table == table; }

// Parent chains come from game data; a corrupt one may loop.
constexpr int kMaxParentWalk = 10000;
}  // namespace

// ---------------------------------------------------------------------------
// TTText

TTypeGroup* TTText::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 209, eTexts, eSaveGameNo, -1, -1, -1, -1);
}

void TTText::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kTextFields);
    group.SetNameInList(GetNameInList);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTText::OnCreate(TBrennacObject*) {}
void TTText::OnInit(TBrennacObject*) {}

void TTText::SetLanguage(const TBrnObjRef& language) {
    // A reference that is empty or from another table is ignored and the former language stays, so
    // this call cannot return to the state without a language.
    if (isTable(language, eLanguages)) {
        languageId = language.GetId().nr;
        std::lock_guard<std::mutex> lock(g_unshownMutex);
        // A text reported for the old language may also lack the new one and has to be reported
        // again.
        g_unshownTexts.clear();
    }
}

void TTText::SetSpeechLanguage(const TBrnObjRef& language) {
    // The reported set is left alone, since speech lookups go through the overload that does not
    // report.
    if (isTable(language, eLanguages))
        speechLanguageId = language.GetId().nr;
}

// This is the lookup that warns; the overload with a language id stays silent.
const TTextLanguage& TTText::GetTextLanguage() const {
    const TTextLanguage* found = findVersion(*this, languageId);
    if (!found)
        reportUnshown(*this, languageId);
    return found ? *found : emptyRecord();
}

const TTextLanguage& TTText::GetTextLanguage(int language) const {
    const TTextLanguage* found = findVersion(*this, language);
    return found ? *found : emptyRecordForLanguage();
}

TTextLanguage& TTText::GetTextLanguageOrCreate(int language) {
    std::vector<TTextLanguage>* versions = nullptr;
    if (IsEmpty())
        return emptyRecordToCreate();
    GetTexts(TextTextLanguages, &versions);
    // Writes to the record returned here are lost, so callers cannot count on the new version
    // being stored.
    if (!versions)  // the field is missing in this data version
        return emptyRecordToCreate();
    for (TTextLanguage& v : *versions)
        if (v.language == language)
            return v;
    TTextLanguage added;
    added.language = language;
    // Growing the list may move its elements, which invalidates references and pointers to
    // versions of this text obtained earlier.
    versions->push_back(added);
    return versions->back();
}

wxString TTText::GetTextString() const { return GetTextLanguage().text.c_str(); }

void TTText::GetTextProperties(wxString& text, wxFileName& sound) const {
    const TTextLanguage& version = GetTextLanguage();
    text = version.text.c_str();
    // Text and speech may come from different versions: with text language 3 and speech language
    // 5, the text is that of 3 and the sound that of 5. If 5 has no version the sound is empty; it
    // does not fall back to 3.
    if (speechLanguageId == -1)
        sound = wxFileName(version.speech.c_str());
    else
        sound = wxFileName(GetTextLanguage(speechLanguageId).speech.c_str());
}

// Replaces <v=name> and <vi=name> by the integer of the named value and <vs=name> by its string.
// False means a malformed placeholder or a reached limit; replacements made before that point
// remain in the text.
bool TTText::ReplaceValues(wxString& text, TBrennac* database) {
    if (text.size() < 2)
        return true;
    size_t from = 0;
    for (int replacements = 0;; ++replacements) {
        const size_t start = text.find(L"<v", from);
        if (start == wxString::npos)
            return true;
        // A value's string may itself contain placeholders, even its own, and would then expand
        // without end. The test runs only once a further placeholder is found, so a text that uses
        // up the exact number of replacements still succeeds.
        if (replacements >= kMaxValueReplacements || text.size() > kMaxExpandedLength) {
            BRN_LOG(1, L"Value placeholders in a text keep expanding; stopped after %d replacements", replacements);
            return false;
        }
        const size_t end = text.find(L'>', start);
        if (end == wxString::npos)
            return false;
        bool wantString = false;
        size_t nameStart;
        // In range, because a closing bracket was found after the two characters of "<v".
        const wchar_t kind = text[start + 2];
        if (kind == L'=') {
            nameStart = start + 3;
        } else {
            // The shortest typed form is <vs=a> with six characters; the test also covers the read
            // of the fourth character below.
            if (text.size() - start < 6)
                return false;
            if (kind != L's' && kind != L'i')
                return false;
            if (text[start + 3] != L'=')
                return false;
            wantString = kind == L's';
            nameStart = start + 4;
        }
        const wxString name = text.substr(nameStart, end - nameStart);
        TBrnObjRef value;
        // An unknown or empty value, or a missing database, leaves this mark in the text and the
        // expansion goes on.
        wxString replacement = L"'?'";
        if (database && database->GetObjectByName(name, eValues, value) && !value.IsEmpty())
            replacement = wantString ? value.GetStr(TTValue::ValueString)
                                     : wxString::Format(L"%d", value.GetInt(TTValue::ValueInt));
        // In "Gold: <v=gold>!" start is 6 and end is 13, so the name is the 4 characters from 9
        // and 8 characters are replaced. With the value 12 the text becomes "Gold: 12!" and the
        // search resumes at 5, which scans the inserted text as well.
        text.replace(start, end - start + 1, replacement);
        // Everything before the placeholder held no "<v"; only its last
        // character can begin one together with the inserted text.
        from = start > 0 ? start - 1 : 0;
    }
}

wxString TTText::GetNameInList(const TBrennacObject* textObject) {
    const TBrnObjRef text(textObject);
    if (text.IsEmpty())
        return wxString();
    // The ancestors are fetched without checks in between; isTable answers false for an empty one,
    // so a short chain simply fails those tests.
    const TBrnObjRef p1 = text.GetParent();
    const TBrnObjRef p2 = p1.GetParent();
    const TBrnObjRef p3 = p2.GetParent();
    const TBrnObjRef p4 = p3.GetParent();
    const wxString sep = L": ";
    wxString name;
    // The first matching branch decides, so the order of the tests matters when several ancestors
    // match.
    if (isTable(p2, eCommentSets)) {
        name = nameOf(p2) + sep + comment + sep + TTText(text).GetTextString().Left(10) + L"..." + sep + nameOf(text);
    } else if (isTable(p3, eCharacters)) {
        name = nameOf(p3) + sep + nameOf(p2) + sep + nameOf(text);
    } else if (isTable(p1, eDialogParts)) {
        wxString dialogName;
        TBrnObjRef walk = p1;
        // The walk ends at the character, at the top of the chain or at the step limit. Each
        // dialog passed overwrites the name, so with nested dialogs the outermost one is shown.
        for (int steps = 0; !walk.IsEmpty() && !isTable(walk, eCharacters) && steps < kMaxParentWalk; ++steps) {
            if (isTable(walk, eDialogs))
                dialogName = nameOf(walk);
            walk = walk.GetParent();
        }
        if (isTable(walk, eCharacters))
            name = nameOf(walk) + sep + dialogName + sep;
        const wxString line = TTText(text).GetTextString();
        // A line of 13 characters is shown whole; one of 14 is cut to 10 plus the dots and so
        // never gets longer than 13.
        name += line.size() < 14 ? line : line.Left(10) + L"...";
    } else if (isTable(p3, eObjects)) {
        if (isTable(p4, eScenes))
            name = nameOf(p4) + sep + nameOf(p3) + sep + nameOf(p2);
        else
            name = nameOf(p3) + sep + nameOf(p2);
    } else if (isTable(p1, eObjects) && p1.GetParentField() == TTGame::GameItems) {
        // The item's own name is enough here, without the name of its parent.
        name = nameOf(p1);
    } else {
        name = nameOf(p2) + sep + nameOf(p1);
    }
    // Puts the number in front, as in "Id: 12 - Door: Look"; names alone need not be unique.
    if (showIdInTextNames)
        name = wxString::Format(L"Id: %d - %s", text.GetId().nr, name);
    return name;
}

// ---------------------------------------------------------------------------
// TTLanguage

TTypeGroup* TTLanguage::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 261, eLanguages, eSaveGameNo, 23, -1, -1, -1);
}

void TTLanguage::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    // A language has no fields of its own, so the types are cleared directly, without a row list.
    group.ClearTypes(loadedVersion, currentVersion);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTLanguage::OnCreate(TBrennacObject*) {}
void TTLanguage::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TTTextLanguage

TTypeGroup* TTTextLanguage::CreateTypeGroup(TBrennac* database) {
    // This table serves the older layout; the lookups above read only the list embedded in the
    // text and never these objects.
    return new TTypeGroup(database, 255, eTextLanguages, eSaveGameNo, 23, 165, -1, -1);
}

void TTTextLanguage::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kTextLanguageFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TTTextLanguage::OnCreate(TBrennacObject*) {}
void TTTextLanguage::OnInit(TBrennacObject*) {}

// ---------------------------------------------------------------------------
// TSText

TTypeGroup* TSText::CreateTypeGroup(TBrennac* database) {
    return new TTypeGroup(database, 531, eActiveTexts, eSaveGameOnly, -1, -1, -1, -1);
}

void TSText::InitType(TTypeGroup& group, int loadedVersion, int currentVersion) {
    brnDeclareFields(group, loadedVersion, currentVersion, kActiveTextFields);
    group.SetCreate(OnCreate);
    group.SetInit(OnInit);
}

void TSText::OnCreate(TBrennacObject* object) {
    if (object)
        object->SetValue(TextActive, false, eSendNever);
}

void TSText::OnInit(TBrennacObject*) {}
