/*
 * Loads a savegame into a local database and renders it as readable text, and writes the schema's
 * field list. Each output is built whole in memory and then goes through writeFile(). Nested
 * tables print by mutual recursion: entry() formats one variable, and for a table it calls
 * RecursiveTableA() or RecursiveTable(), whose shared dump() calls entry() again for each child,
 * one level deeper.
 */
#include "player/main/developerTools.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/atomicfile.h"
#include "base/wxlog.h"
#include "data/brnobjref.h"
#include "data/schema/brennacgame.h"
#include "data/schema/condition.h"
#include "data/schema/script.h"
#include "data/table.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/composedfileManager.h"
#include "files/containerpasswords.h"
#include "files/xmlWriter.h"
#include "player/savestate/scriptingutils.h"

namespace {

constexpr int kText = 4;
constexpr int kTable = 5;
// The dump goes as deep as a savegame records tables.
constexpr int kDeepestDump = kScriptVariableLevels + 1;

std::string nameOf(const TBrennacObject* o) { return o->GetName().mb_str(); }

void sortByName(std::vector<TBrennacObject*>& list) {
    // Names compare as bytes, so "Zoo" comes before "apple"; variables with equal names keep the
    // order they came in.
    std::stable_sort(list.begin(), list.end(), [](const TBrennacObject* a, const TBrennacObject* b) {
        return std::strcmp(a->GetName().mb_str(), b->GetName().mb_str()) < 0;
    });
}

// name=value, the value quoted for texts; a table's dump on the next lines.
std::string entry(TBrennacObject* v, int depth, bool sorted) {
    const TBrnObjRef ref(v);
    const int type = ref.GetInt(TTScriptVariable::ScriptVariableValueType);
    const std::string value = ref.GetStrHolder(TTScriptVariable::ScriptVariableValue).mb_str();
    std::string out = nameOf(v);
    out += '=';
    if (type == kText) {
        out += '"';
        out += value;
        out += '"';
    } else {
        out += value;
    }
    if (type == kTable) {
        out += '\n';
        out += sorted ? RecursiveTableA(v, depth) : RecursiveTable(v, depth);
    }
    return out;
}

// Depth 1 is the outermost table: its braces stand at column 0 and its children at 2 spaces. A
// table among them is dumped with depth 2, so braces at 2 and children at 4. A null variable or a
// depth past the limit gives an empty pair of braces, which also ends the recursion should a table
// contain itself.
std::string dump(TBrennacObject* variable, int depth, bool sorted) {
    const std::string indent(depth > 1 ? static_cast<size_t>(depth - 1) * 2 : 0, ' ');
    std::string out = indent + "{\n";
    if (variable && depth <= kDeepestDump) {
        TBList items;
        TBrnObjRef(variable).GetLinks(TTScriptVariable::ScriptVariableItems, eOrderStored, items);
        std::vector<TBrennacObject*> children(items.begin(), items.end());
        // Sorting and entry() both read each child's name through its pointer, so null links have
        // to go first.
        children.erase(std::remove(children.begin(), children.end(), nullptr), children.end());
        if (sorted)
            sortByName(children);
        for (TBrennacObject* child : children)
            out += std::string(static_cast<size_t>(depth) * 2, ' ') + entry(child, depth + 1, sorted) + "\n";
    }
    return out + indent + "}";
}

bool writeFile(const wxString& path, const std::string& bytes) {
    std::string error;
    if (brnWriteFileAtomic(std::string(path.mb_str()), bytes.data(), bytes.size(), &error))
        return true;
    BRN_LOG(wxLOG_Error, L"The file %s cannot be written: %s", path, wxString(error));
    return false;
}

}  // namespace

// entry() stands above dump() and reaches it through these two, which the header declares.
std::string RecursiveTableA(TBrennacObject* variable, int depth) { return dump(variable, depth, true); }
std::string RecursiveTable(TBrennacObject* variable, int depth) { return dump(variable, depth, false); }

int m_strncmp(const char* a, const char* b, size_t n) {
    if (!a && !b)
        return 0;
    if (!a)
        return -1;
    if (!b)
        return 1;
    for (size_t i = 0; i < n; ++i) {
        // Signed comparison puts bytes from 0x80 up before ASCII: 0xC3 counts as -61, below 'a' at
        // 97. The tests for the terminating zero must therefore come first, or "a" would sort
        // after "a\xC3" because 0 is greater than -61.
        const signed char ca = static_cast<signed char>(a[i]);
        const signed char cb = static_cast<signed char>(b[i]);
        if (ca == 0)
            return cb == 0 ? 0 : -1;
        if (cb == 0)
            return 1;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return 0;
}

bool DecodeSavegame(const wxString& path) {
    const wxString& password = TContainerPasswords::GetSavegamePassword();
    TBrennacGame database;
    bool loaded = TComposedFileManager::SetSavegameFile(wxFileName(path), password);
    if (loaded) {
        // Only the file name is replaced, the directory of path stays. The load comes after
        // SetSavegameFile() has succeeded with the same password.
        wxFileName entry(path);
        entry.SetFullName(L"btp_savedata0.xml#g#-01#00000#");
        loaded = brnLoadSaveGame(database, entry, password);
    }
    // A failed load does not return here: the outputs are still written, and the result is false
    // at the end.
    if (!loaded)
        BRN_LOG(wxLOG_Error, L"The savegame %s cannot be read; the decoded files show an empty game.", path);

    std::string text;
    TBList list;
    TTable* table = nullptr;
    if (database.GetTable(eConditions, &table) && table->GetList(list, true))
        for (TBrennacObject* c : list)
            text += nameOf(c) + "=" + (c->GetBool(TTCondition::ConditionValue) ? "true" : "false") + "\n";
    text += "\n\nValues\n\n";
    list.clear();
    if (database.GetTable(eValues, &table) && table->GetList(list, true))
        for (TBrennacObject* v : list) {
            // The integer is printed only when the string holder is not ok.
            const TCharHolder& s = v->GetStrHolder(TTValue::ValueString);
            text += nameOf(v) + "=" +
                    (s.IsOk() ? std::string(s.mb_str()) : std::to_string(v->GetInt(TTValue::ValueInt))) + "\n";
        }
    bool ok = writeFile(path + L".bc.txt", text);

    text.clear();
    list.clear();
    database.GetList(eScriptVariables, list, false);
    std::vector<TBrennacObject*> variables(list.begin(), list.end());
    sortByName(variables);
    for (TBrennacObject* v : variables)
        if (v->GetBool(TTScriptVariable::ScriptVariableIsGlobalVar))
            text += entry(v, 1, true) + "\n";
    // The write stands left of && so that an earlier failure cannot skip it; the XML below does
    // the same.
    ok = writeFile(path + L".lua", text) && ok;

    TXMLStringWriter writer;
    writer.SetSaveGame(true);
    if (brnSaveData(database, writer, nullptr, true) && writer.FinishWrite()) {
        const TMemoryBuffer& buffer = writer.GetBuffer();
        std::string xml(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLen());
        // The zero byte counts in the string's size, so it ends up in the file.
        xml.push_back('\0');
        ok = writeFile(path + L".xml", xml) && ok;
    } else {
        ok = false;
    }
    return loaded && ok;
}

bool DoGenLuaDoc(TBrennac& database, const wxString& folder) {
    // "docs" and "docs/" both give "docs/fields.lst"; an empty folder gives the relative
    // "fields.lst", not one in the root directory.
    const wxString path = folder + (folder.empty() || folder.EndsWith(L"/") ? L"" : L"/") + L"fields.lst";
    // One write of the whole text, ended by a line break as text files are.
    const std::string text = std::string(brnFieldListText(database).mb_str()) + "\r\n";
    if (!writeFile(path, text))
        return false;
    BRN_LOG(wxLOG_Info, L"Field list written to %s", path);
    return true;
}
