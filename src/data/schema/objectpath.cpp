/*
 * Translates between data objects and the texts that name them, in both directions, against one
 * game database that has to be registered through InitObjectAccess before a lookup can succeed.
 * Paths are read left to right: the table part picks a root object, then the field steps move one
 * handle from link to link. CreateObjectPath walks up the parents to write such a path. Chunk
 * names for Lua are a second, stricter text form with their own writers and reader, which have to
 * change together. Lookups report failure by returning false, and mistakes in a path also go to
 * the log.
 */
#include "data/schema/objectpath.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

#include "base/wxlog.h"
#include "data/schema/action.h"
#include "data/schema/action_part.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"
#include "data/schema/script.h"
#include "data/xmlnames.h"

namespace {

// Not owned: the raw pointer is kept until InitObjectAccess is called again, so null has to be
// registered before the database is destroyed. The lookups by text test it and fail while it is
// null; CreateObjectPath can do without it by asking the object for its own database.
TBrennacGame* s_pGame = nullptr;

constexpr int kRingSize = 8;

const wchar_t* const kMissingTableIndex =
    L"Table is missing \"index\". You must give an object-name or a number in square-brackets.";
const wchar_t* const kMissingFieldIndex =
    L"Field is missing \"index\". You must give an object-name or a number in square-brackets.";
const wchar_t* const kMissingBracket = L"Missing closing bracket.";

void logError(const wchar_t* message) { BRN_LOG(0, message); }

// Reads one "%d" the way the C scanner does: white space, an optional sign,
// digits. A number that does not fit counts as not read.
bool readInt(const wxString& text, size_t& pos, int& out) {
    // Works on a copy of the position, so a failed read leaves both pos and out as they were;
    // readIdText relies on that to keep its -1.
    size_t p = pos;
    while (p < text.size() && std::iswspace(static_cast<wint_t>(text[p])))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == L'-' || text[p] == L'+')) {
        negative = text[p] == L'-';
        ++p;
    }
    const size_t digits = p;
    long long value = 0;
    while (p < text.size() && text[p] >= L'0' && text[p] <= L'9') {
        value = value * 10 + (text[p] - L'0');
        // Stops before long long can overflow on a long run of digits. The limit is one above
        // INT_MAX because the sign is applied later: 2147483648 passes here, becomes INT_MIN after
        // a minus, and without one is refused by the range test below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            return false;
        ++p;
    }
    if (p == digits)
        return false;
    if (negative)
        value = -value;
    if (value > INT_MAX || value < INT_MIN)
        return false;
    out = static_cast<int>(value);
    pos = p;
    return true;
}

// "(%d,%d)": each number stays -1 where the reading stops.
void readIdText(const wxString& text, int& table, int& number) {
    // "(3,7)" gives 3 and 7, "(3)" gives 3 and -1, "()" gives -1 and -1. Blanks may stand before a
    // number but not before the comma: "(3 ,7)" stops with number at -1. What follows the second
    // number is not looked at.
    table = -1;
    number = -1;
    size_t pos = 1;  // past "("
    if (!readInt(text, pos, table))
        return;
    if (pos >= text.size() || text[pos] != L',')
        return;
    ++pos;
    readInt(text, pos, number);
}

// Field names are registered as 8-bit text: each character counts with its
// low byte only.
int fieldIdOf(const wxString& name) {
    // U+0141, for instance, is looked up as 0x41, the letter A.
    wxString narrow;
    narrow.reserve(name.size());
    for (wchar_t c : name)
        narrow.push_back(static_cast<wchar_t>(static_cast<unsigned int>(c) & 0xFFu));
    return TXMLNames::GetNr(narrow);
}

// The sign is tested first, so the -1 of an unregistered name does not reach the schema. A name
// registered for some other table's field is refused because this schema has no entry for it.
bool isField(const TTypeGroup* schema, int id) { return id >= 0 && schema && schema->GetTypeDataPtr(id); }

}  // namespace

void InitObjectAccess(TBrennacGame* game) { s_pGame = game; }

const wchar_t* IdStr(const TId& id) {
    static wxString ring[kRingSize];
    static int next = 0;
    wchar_t buffer[32];
    // The longest result, (-2147483648,-2147483648), has 25 characters and a terminator, so 32
    // places are enough.
    std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"(%d,%d)", id.table, id.nr);
    wxString& slot = ring[next];
    next = (next + 1) % kRingSize;
    // Assigned in place: the slot keeps its memory, so a result stays
    // readable until the slot comes round again.
    static_cast<std::wstring&>(slot).assign(buffer);
    return slot.c_str();
}

const wchar_t* IdStr(const TBrennacObject& object) {
    // The object overloads draw on the same ring as the id overload, so one log call can print
    // eight ids in any mix of the three.
    return IdStr(object.IsAnyObject() ? TBrennacObject::AnyId : object.GetId());
}

const wchar_t* IdStr(const TBrnObjRef& object) {
    return IdStr(object.IsAnyObject() ? TBrennacObject::AnyId : object.GetId());
}

const std::string& IdStrStd(const TId& id) {
    // Has its own slots and counter, so calls of IdStr do not shorten the life of a result from
    // here. A caller that wants to keep the text has to copy the string, not the reference.
    static std::string ring[kRingSize];
    static int next = 0;
    std::string& slot = ring[next];
    next = (next + 1) % kRingSize;
    char text[32];
    std::snprintf(text, sizeof text, "(%d,%d)", id.table, id.nr);
    slot.assign(text);
    return slot;
}

namespace {

// "Table[name]" when the object's name finds it in its table, else its id
// text. A name the path syntax would read otherwise, or one that an earlier
// object of the table carries, does not find it.
std::string chunkBase(const TBrennacObject* o) {
    const TId id = o->GetId();
    TBrennac* database = o->GetBrennac();
    const std::string name = o->GetName().mb_str();
    // readChunkName ends a name at the first "]", so a bracket inside would cut it short. The test
    // c >= 0 lets the bytes of non-ASCII characters through, which are negative where char is
    // signed.
    const bool pathName = !name.empty() && name.find_first_of(".[]") == std::string::npos &&
                          std::none_of(name.begin(), name.end(), [](char c) { return c >= 0 && c < 32; });
    TBrnObjRef found;
    if (!database || !pathName || !database->GetObjectByName(wxString(name), id.table, found) ||
        found.GetObjectPointer() != o)
        return IdStrStd(id);
    // The false given here pairs with the false in FindChunkSource's way back from name to table;
    // CreateObjectPath and FindObjectByName pair on true in the same manner. Change such a flag on
    // both sides or not at all.
    return database->GetTableNamePlural(id.table, false) + "[" + name + "]";
}

// The blanks at both ends belong to the format. Writers append these constants and readChunkName
// matches them, so both sides change together.
const char* const kPartStep = " part ";
const char* const kSettingStep = " setting ";

// A chunk name taken apart: its object ("(table,number)" or "Table[name]")
// and the step behind it, if any (the number counts from 1).
struct TChunkName {
    std::string base;
    // An empty tableName marks the id form: readChunkName refuses a bracket with nothing before
    // it, so the two forms cannot be confused.
    std::string tableName, name;  // of "Table[name]"
    int table = -1, number = -1;  // of "(table,number)"
    bool part = false, setting = false;
    size_t step = 0;
};

bool readCount(const std::string& text, size_t& out) {
    // Nine digits at most keep the value below what unsigned long holds, so stoul cannot throw.
    // Refusing a leading zero rules out step 0, which lets callers subtract 1 without wrapping,
    // and leaves one spelling per step.
    if (text.empty() || text.size() > 9 || text[0] == '0' ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    out = static_cast<size_t>(std::stoul(text));
    return true;
}

bool readChunkName(const std::string& text, TChunkName& out) {
    out = TChunkName();
    size_t end = std::string::npos;
    if (!text.empty() && text[0] == '(') {
        end = text.find(')');
        if (end == std::string::npos)
            return false;
        int table = 0, number = 0;
        char tail = 0;
        const std::string id = text.substr(0, end + 1);
        if (std::sscanf(id.c_str(), "(%d,%d)%c", &table, &number, &tail) != 2)
            return false;
        out.table = table;
        out.number = number;
    } else {
        const size_t open = text.find('[');
        end = open == std::string::npos ? std::string::npos : text.find(']', open);
        if (open == 0 || end == std::string::npos || end == open + 1)
            return false;
        out.tableName = text.substr(0, open);
        out.name = text.substr(open + 1, end - open - 1);
        // Letters alone are let through, which keeps out foreign Lua chunk names: "=[C]" has a
        // bracketed name, but "=" is no letter.
        if (!std::all_of(out.tableName.begin(), out.tableName.end(),
                         [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }))
            return false;
    }
    // In both forms end is the closing character, so the rest begins with the step's leading
    // blank. For "Actions[Open door] part 2" it is " part 2", and readCount is handed "2".
    out.base = text.substr(0, end + 1);
    const std::string rest = text.substr(end + 1);
    if (rest.empty())
        return true;
    for (const char* step : {kPartStep, kSettingStep})
        if (rest.rfind(step, 0) == 0 && readCount(rest.substr(std::strlen(step)), out.step)) {
            // Compares pointers, not text; this works because the loop runs over copies of these
            // very pointers.
            out.part = step == kPartStep;
            out.setting = step == kSettingStep;
            return true;
        }
    return false;
}

}  // namespace

std::string ScriptChunkName(const TBrnObjRef& object) {
    TBrennacObject* o = object.GetObjectPointer();
    if (!o || object.IsEmpty())
        return std::string();
    const TId id = o->GetId();
    // Other tables get no name in words here because IsGameChunkName accepts a bare "Table[name]"
    // for scripts and plug-ins alone.
    if (id.table != eScripts && id.table != ePlugins)
        return IdStrStd(id);
    return chunkBase(o);
}

std::string ActionPartChunkName(const TBrnObjRef& part) {
    if (part.IsEmpty())
        return std::string();
    const TBrnObjRef action = part.GetParent();
    if (action.IsEmpty() || action.GetId().table != eActions)
        return IdStrStd(part.GetId());
    // The place is counted afresh from the ordered list at each call, so moving a part within its
    // action changes its chunk name. The part at index 1 becomes "part 2".
    TBList parts;
    action.GetLinks(TTAction::ActionActionParts, eOrderByOrder, parts);
    const auto at = std::find(parts.begin(), parts.end(), part.GetObjectPointer());
    if (at == parts.end())
        return IdStrStd(part.GetId());
    return chunkBase(action.GetObjectPointer()) + kPartStep + std::to_string(at - parts.begin() + 1);
}

std::string ConditionChunkName(const TBrnObjRef& condition, size_t setting) {
    if (condition.IsEmpty())
        return std::string();
    return chunkBase(condition.GetObjectPointer()) + kSettingStep + std::to_string(setting + 1);
}

bool IsGameChunkName(const std::string& chunkName) {
    TChunkName read;
    if (!readChunkName(chunkName, read))
        return false;
    // An id text passes whatever its table and step; FindChunkSource checks the table once it has
    // the object. The names compared below have to equal the plural names chunkBase writes.
    if (read.tableName.empty())
        return true;
    if (read.part)
        return read.tableName == "Actions";
    if (read.setting)
        return read.tableName == "Conditions";
    return read.tableName == "Scripts" || read.tableName == "Plugins";
}

bool FindChunkSource(const std::string& chunkName, TBrnObjRef& object, std::string& stored) {
    TChunkName read;
    // Both outputs are written only on the way to a true result, so a caller's object and text
    // survive a failed search.
    if (!s_pGame || !IsGameChunkName(chunkName) || !readChunkName(chunkName, read))
        return false;
    TBrnObjRef found;
    // TId takes the number first, while the text has the table first: "(3,7)" becomes TId(7, 3).
    const bool exists =
        read.tableName.empty()
            ? s_pGame->GetObjectById(TId(read.number, read.table), found, false)
            : s_pGame->GetObjectByName(wxString(read.name),
                                       s_pGame->GetTableIdentifierByPluralName(wxString(read.tableName), false), found);
    if (!exists || found.IsEmpty())
        return false;
    const int table = found.GetId().table;
    if (read.part) {
        if (table != eActions)
            return false;
        TBList parts;
        found.GetLinks(TTAction::ActionActionParts, eOrderByOrder, parts);
        // The step is at least 1, so the subtraction is in range; a step beyond the list is an
        // ordinary miss, as when parts were removed after the name was made.
        if (read.step > parts.size() || !parts[static_cast<int>(read.step - 1)])
            return false;
        object = TBrnObjRef(parts[static_cast<int>(read.step - 1)]);
        stored = object.GetStr(TTActionPart::ActionPartString).mb_str();
        return true;
    }
    if (read.setting) {
        if (table != eConditions)
            return false;
        std::vector<TCharHolder> settings;
        found.GetStrings(TTCondition::ConditionSettings, settings);
        if (read.step > settings.size())
            return false;
        object = found;
        // A setting that holds no string still counts as found and gives an empty text. The object
        // returned is the condition, since a setting is no object of its own.
        stored = settings[read.step - 1].IsOk() ? settings[read.step - 1].mb_str() : "";
        return true;
    }
    // Names without a step end here. An action part is reachable this way by its id text, the form
    // ActionPartChunkName falls back to; an action or condition without a step has no text to
    // give.
    int field = -1;
    switch (table) {
    case eActionParts: field = TTActionPart::ActionPartString; break;
    case eScripts: field = TTScript::ScriptScript; break;
    case ePlugins: field = TTPlugin::PluginData; break;
    default: return false;
    }
    object = found;
    stored = object.GetStr(field).mb_str();
    return true;
}

bool FindObjectByNameOrId(const wxString& text, TBrnObjRef& result, bool reportMissing) {
    if (text.empty())
        return false;
    if (!s_pGame) {
        BRN_LOG(0, L"FindObjectByNameOrId: no game database registered");
        result.Clear();
        return false;
    }
    if (text.front() == L'(' && text.back() == L')') {
        int table = -1;
        int number = -1;
        readIdText(text, table, number);
        // When neither number could be read, or both are -1, the call succeeds and result keeps
        // what it held, so a reused handle should be cleared by the caller first.
        if (table == -1 && number == -1)
            return true;
        // Table -1 stands for the game itself, so the number does not matter: "(-1,5)" gives the
        // game object.
        if (table == -1) {
            result = s_pGame->GetGame();
            return true;
        }
        if (!s_pGame->GetObjectById(TId(number, table), result, reportMissing)) {
            result.Clear();
            return false;
        }
        return true;
    }
    if (!FindObjectByName(text, result, reportMissing)) {
        result.Clear();
        return false;
    }
    return true;
}

bool FindObjectByName(const wxString& path, TBrnObjRef& result, bool reportMissing) {
    if (!s_pGame) {
        BRN_LOG(0, L"FindObjectByName: no game database registered");
        return false;
    }
    // For "Scenes[Room].SceneObjects[Door]" end is 6 and close is 11, which gives table "Scenes",
    // object "Room" and the steps ".SceneObjects[Door]". Without "." or "[" the whole text is the
    // table name.
    const size_t end = path.find_first_of(L".[");
    const wxString tableName = path.substr(0, end);
    const int tableId = s_pGame->GetTableIdentifierByPluralName(tableName, true);
    const bool indexed = end != wxString::npos && path[end] == L'[';
    // -1 is the game's table, a valid root; the other negative results mean an unknown name and
    // are caught further down.
    if (tableId == -1) {
        if (indexed) {
            logError(L"Table \"Game\" must not be indexed. There is only one game-object.");
            return false;
        }
        result = s_pGame->GetGame();
        return FindObjectByNameRelative(end == wxString::npos ? wxString() : wxString(path.substr(end)), result,
                                        reportMissing);
    }
    if (tableId < 0) {
        logError(L"Path must start with a valid table-name.");
        return false;
    }
    if (!indexed) {
        logError(kMissingTableIndex);
        return false;
    }
    const size_t close = path.find(L']', end + 1);
    if (close == wxString::npos) {
        logError(kMissingBracket);
        return false;
    }
    const wxString objectName = path.substr(end + 1, close - end - 1);
    TBrnObjRef found;
    // Looked up into a local handle, so a miss leaves result as it was. reportMissing silences
    // just such misses; errors in the path's form are logged regardless.
    if (!s_pGame->GetObjectByName(objectName, tableId, found)) {
        if (reportMissing)
            BRN_LOG(1, L"Can't find object \"%s\" in table \"%s\".", objectName, tableName);
        return false;
    }
    result = found;
    return FindObjectByNameRelative(path.substr(close + 1), result, reportMissing);
}

bool FindObjectByNameRelative(const wxString& steps, TBrnObjRef& object, bool reportMissing) {
    size_t pos = 0;
    const size_t n = steps.size();
    while (pos < n) {
        if (!s_pGame) {
            BRN_LOG(0, L"FindObjectByNameRelative: no game database registered");
            return false;
        }
        const TBrennacObject* current = object.GetObjectPointer();
        const int table = object.GetId().table;
        // Fetched anew for each step, because the handle has moved on and may now be in another
        // table.
        const TTypeGroup* schema = s_pGame->GetTypeGroup(static_cast<eBrennacTable>(table));
        if (steps[pos] != L'.') {
            logError(L"Expecting '.' before next field-name in path.");
            return false;
        }
        ++pos;
        size_t end = steps.find_first_of(L".[", pos);
        if (end == wxString::npos)
            end = n;
        wxString name = steps.substr(pos, end - pos);
        // "BSceneObjects" names SceneObjects.
        if (name.size() >= 2 && name[0] == L'B' && name[1] >= L'A' && name[1] <= L'Z')
            name.erase(0, 1);
        const TBrennac* database = current && current->GetBrennac() ? current->GetBrennac() : s_pGame;
        const wxString singular(database->GetTableNameSingular(table, false));
        // The name with the table's singular name in front goes first, so a step may leave that
        // prefix out. In a table called "Scene", ".SceneObjects" is tried as SceneSceneObjects,
        // then as SceneObjects.
        int field = fieldIdOf(singular + name);
        if (!isField(schema, field))
            field = fieldIdOf(name);
        if (!isField(schema, field)) {
            BRN_LOG(0, L"Unknown data-field \"%s\".", name);
            return false;
        }
        const int kind = schema->GetType(field, false);
        const bool indexed = end < n && steps[end] == L'[';
        if (kind == TYPE_LINKS) {
            if (!indexed) {
                logError(kMissingFieldIndex);
                return false;
            }
            const size_t close = steps.find(L']', end + 1);
            if (close == wxString::npos) {
                logError(kMissingBracket);
                return false;
            }
            const wxString objectName = steps.substr(end + 1, close - end - 1);
            TBrennacObject* found = current ? current->GetLinkByName(objectName, field) : nullptr;
            if (!found) {
                if (reportMissing)
                    BRN_LOG(1, L"Can't find object \"%s\" in field \"%s\".", objectName, name);
                return false;
            }
            object.Set(found);
            // Continues behind the bracket, where the next round accepts nothing but a "." or the
            // end of the text.
            pos = close + 1;
        } else if (kind == TYPE_LINK) {
            if (indexed) {
                BRN_LOG(0, L"Field \"%s\" must not be indexed.", name);
                return false;
            }
            // An empty link leaves an empty handle; the path still succeeds.
            TBrnObjRef next(current ? current->GetLink(field) : nullptr);
            object = next;
            pos = end;
        } else {
            BRN_LOG(0, L"Field \"%s\" is not a link-field.", name);
            return false;
        }
    }
    return true;
}

wxString CreateObjectPath(const TBrnObjRef& object, bool fullPath) {
    TBrennacObject* o = object.GetObjectPointer();
    if (!o || object.IsEmpty())
        return wxString();
    // Runs from the object upwards: chain[0] is the object itself and the last entry the root.
    std::vector<TBrennacObject*> chain;
    TBrennacObject* current = o;
    if (fullPath) {
        while (current && !current->IsEmpty() && current->GetId().table >= 0) {
            // Parent ids come from files: a chain that runs in a circle ends
            // where it repeats.
            if (std::find(chain.begin(), chain.end(), current) != chain.end()) {
                BRN_LOG(0, L"CreateObjectPath: the parents of %s form a loop", IdStr(*o));
                // With current cleared no game root is added, so the path of a looped object
                // starts at the last parent met before the repeat.
                current = nullptr;
                break;
            }
            chain.push_back(current);
            current = current->GetParent();
        }
    } else if (o->GetId().table >= 0) {
        chain.push_back(o);
        current = nullptr;
    }
    // Adds the game as root of a full path, or as the whole path when the object is the game
    // itself. An object of another negative table leaves the chain empty and gives an empty path.
    if (current && !current->IsEmpty() && current->GetId().table == -1 && (fullPath || chain.empty()))
        chain.push_back(current);
    if (chain.empty())
        return wxString();

    const TBrennac* database = s_pGame ? static_cast<const TBrennac*>(s_pGame) : o->GetBrennac();
    const TBrennacObject* root = chain.back();
    const int rootTable = root->GetId().table;
    wxString text = database ? wxString(database->GetTableNamePlural(rootTable, true)) : wxString(L"Game");
    if (rootTable != -1)
        text += L"[" + wxString(root->GetName().c_str()) + L"]";
    // Starts one below the root and counts down to the object. For Door in Room the chain has two
    // entries, i becomes 0 at once, and the single step written is Door's.
    for (size_t i = chain.size() - 1; i-- > 0;) {
        const TBrennacObject* child = chain[i];
        const TBrennacObject* parent = chain[i + 1];
        const int field = child->GetParentField();
        text += L"." + TXMLNames::GetString(field);
        const TTypeGroup* schema = parent->GetTypeGroup();
        // A name in brackets follows list fields alone, the same rule by which
        // FindObjectByNameRelative demands or refuses an index.
        if (schema && schema->GetType(field, false) == TYPE_LINKS)
            text += L"[" + wxString(child->GetName().c_str()) + L"]";
    }
    return text;
}

// Drops the first character without testing that it is a dot; a name passed without one loses its
// first letter.
int GetFieldId(const wxString& text) { return TXMLNames::GetNr(text.empty() ? wxString() : wxString(text.substr(1))); }
