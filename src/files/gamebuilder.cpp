#include "files/gamebuilder.h"

#include <unistd.h>

#include <algorithm>
#include <map>
#include <tuple>
#include <set>
#include <string>
#include <vector>

#include "base/wxdir.h"
#include "base/wxfile.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/table.h"
#include "data/typegroup.h"
#include "data/xmlnames.h"
#include "files/binaryProjectReader.h"
#include "files/brennacLoad.h"
#include "files/gamepacker.h"
#include "files/namedFiles.h"
#include "files/scriptTexts.h"
#include "files/tfile.h"
#include "files/xmlWriter.h"

const wchar_t* const kCompiledGameData = L"game.pkb";

namespace {

bool fail(const wxString& message) {
    BRN_LOG(0, L"brn-build-game: %s", message);
    return false;
}

bool readFile(const wxString& path, std::string& out) {
    wxFile file;
    if (!file.Open(path, "rb"))
        return false;
    out.resize(static_cast<size_t>(file.Length()));
    const bool ok = out.empty() || file.Read(out.data(), out.size()) == out.size();
    file.Close();
    return ok;
}

void warn(const wxString& message) { BRN_LOG(1, L"brn-build-game: %s", message); }

// A cue file is a few lines per second of speech; anything near this size is
// not one, and the entry table records sizes in 32 bits.
constexpr size_t kMaxCueFileBytes = 4u << 20;
// Lines reported one by one before the rest are only counted.
constexpr int kReportedCueLines = 5;

// One "time<tab>shape" line: a decimal time in seconds, then a mouth shape
// "A" to "H", "X" or a digit right after the tab.
bool isCueLine(const std::string& line) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos || tab == 0 || tab + 1 >= line.size())
        return false;
    bool digits = false, point = false;
    for (size_t i = 0; i < tab; ++i) {
        const char c = line[i];
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return false;
    }
    const char shape = line[tab + 1];
    return digits && ((shape >= 'A' && shape <= 'H') || shape == 'X' || (shape >= '0' && shape <= '9'));
}

// Whether the cue file may travel behind its sound: the player finds the cue
// text after the entry's last zero byte, so one inside it (or a file far too
// large to be cues) would lose the cues or feed it audio. Lines that are no
// cue are reported and left out, so that none turns into a mouth shape at
// time 0; `cueText` receives the cue lines.
bool cueTextFits(const wxString& path, const std::string& bytes, std::string& cueText) {
    if (bytes.size() > kMaxCueFileBytes) {
        warn(wxString::Format(
            L"'%s' is too large for a cue file (%lu bytes, at most %lu): its sound is packed without cues", path,
            static_cast<unsigned long>(bytes.size()), static_cast<unsigned long>(kMaxCueFileBytes)));
        return false;
    }
    if (bytes.find('\0') != std::string::npos) {
        warn(wxString::Format(L"'%s' holds a zero byte and is no cue text: its sound is packed without cues", path));
        return false;
    }
    int cues = 0, bad = 0, number = 0;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        start = end + 1;
        ++number;
        if (line.empty())
            continue;
        if (isCueLine(line)) {
            ++cues;
            cueText += line;
            cueText += '\n';
        } else if (++bad <= kReportedCueLines) {
            warn(wxString::Format(
                L"line %d of '%s' is no cue (a time in seconds, a tab, a mouth shape A-H, X or a digit)", number,
                path));
        }
    }
    if (bad > kReportedCueLines)
        warn(wxString::Format(L"'%s' has %d more lines that are no cue", path, bad - kReportedCueLines));
    if (cues == 0)
        warn(wxString::Format(L"'%s' holds no cues", path));
    return true;
}

// Where the parts of an XML project stand: the line of each object, of each
// of its field elements and of each item of a list field. The game object
// is filed under the table -1.
class TProjectLines {
public:
    void Add(int table, int nr, int field, int index, int line) { m_lines.emplace(Key{table, nr, field, index}, line); }
    // The line of the item, else of its field, else of the object; 0 when
    // none is known (a binary project).
    int Of(const TId& object, int field, int index) const {
        const int nr = object.table == -1 ? -1 : object.nr;
        for (const Key& k :
             {Key{object.table, nr, field, index}, Key{object.table, nr, field, -1}, Key{object.table, nr, -1, -1}}) {
            const auto found = m_lines.find(k);
            if (found != m_lines.end())
                return found->second;
        }
        return 0;
    }

private:
    using Key = std::tuple<int, int, int, int>;
    std::map<Key, int> m_lines;
};

// The names a project uses that the reader does not know, with their lines:
// the reader passes over an unknown attribute without a word and refuses an
// unknown element without saying where. Elements below the root are tables
// (or the game), their children objects, and an object's attributes and
// child elements its fields; deeper elements are only checked by name. On
// the way the lines of objects, fields and list items are noted.
class TProjectNameCheck {
public:
    TProjectNameCheck(TBrennac& db, const wxString& file) : m_file(file) {
        for (int tableId = 0; tableId < TBrennac::kTableIdLimit; ++tableId) {
            TTable* table = nullptr;
            if (db.GetTable(tableId, &table) && table && table->GetTypeGroup())
                m_groups[table->GetTypeGroup()->GetDescription()] = table->GetTypeGroup();
        }
        if (TTypeGroup* game = db.GetGameSchema()) {
            m_groups[game->GetDescription()] = game;
            m_gameNumber = game->GetDescription();
        }
    }

    // False when the text is no well-formed document (the reader then says
    // why): nothing is said here then.
    bool Check(const std::string& text, TProjectLines& lines) {
        m_warnings.clear();
        if (!scan(text, lines))
            return false;
        for (const wxString& w : m_warnings)
            warn(w);
        return true;
    }

private:
    bool scan(const std::string& text, TProjectLines& lines) {
        struct Open {
            std::string name;
            const TTypeGroup* group;  // the object's, for its fields
            int table, nr, field;     // where the element stands (-2: nowhere known)
            int items;                // items seen so far (of a field)
            int kind;
        };
        std::vector<Open> stack;
        int line = 1;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                continue;
            }
            if (text[i] != '<')
                continue;
            if (text.compare(i, 4, "<!--") == 0 || text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) {
                const char* close = text.compare(i, 4, "<!--") == 0 ? "-->" : ">";
                const size_t end = text.find(close, i);
                line += static_cast<int>(
                    std::count(text.begin() + static_cast<long>(i),
                               text.begin() + static_cast<long>(end == std::string::npos ? text.size() : end), '\n'));
                if (end == std::string::npos)
                    return false;
                i = end;
                continue;
            }
            if (text.compare(i, 2, "</") == 0) {
                size_t j = i + 2;
                while (j < text.size() && !isBlank(text[j]) && text[j] != '>')
                    ++j;
                // Tags that do not match are the reader's to report.
                if (stack.empty() || text.compare(i + 2, j - i - 2, stack.back().name) != 0)
                    return false;
                stack.pop_back();
                continue;
            }
            size_t j = i + 1;
            while (j < text.size() && !isBlank(text[j]) && text[j] != '>' && text[j] != '/')
                ++j;
            const std::string name = text.substr(i + 1, j - i - 1);
            const int elementLine = line;
            const int number = numberOf(name);
            const TTypeGroup* group = nullptr;
            const size_t depth = stack.size();
            const TTypeGroup* owner = depth >= 1 ? stack.back().group : nullptr;
            if (number == -1) {
                warnAt(elementLine, wxString::Format(L"unknown element <%s>", wxString(name)));
            } else if (depth == 3 && owner && !owner->GetTypeDataPtr(number)) {
                warnAt(elementLine, wxString::Format(L"<%s> is no field of %s", wxString(name),
                                                     TXMLNames::GetString(owner->GetDescription())));
            } else if (depth == 1 || depth == 2) {
                const auto found = m_groups.find(number);
                group = found == m_groups.end() ? nullptr : found->second;
            }
            // Where it stands: a table (or the game), an object, a field, an
            // item of a field or something inside an item.
            Open open{name, group, -2, -2, -1, 0, kTable};
            if (depth == 1) {
                open.table = number == m_gameNumber ? -1 : -2;  // a table's id comes with its attributes
                open.nr = -1;
            } else if (depth >= 2) {
                Open& parent = stack.back();
                open.table = parent.table;
                open.nr = parent.nr;
                open.field = parent.field;
                if (parent.kind == kTable && parent.table != -1) {
                    open.kind = kObject;
                    open.nr = -2;  // an object's id comes with its attributes
                } else if (parent.kind == kTable || parent.kind == kObject) {
                    open.kind = kField;
                    open.field = number;
                    lines.Add(open.table, open.nr, number, -1, elementLine);
                } else if (parent.kind == kField) {
                    open.kind = kItem;
                    lines.Add(open.table, open.nr, open.field, parent.items++, elementLine);
                } else {
                    open.kind = kInside;
                }
            }
            // The attributes, to the end of the tag.
            bool selfClosing = false;
            for (;;) {
                while (j < text.size() && isBlank(text[j]))
                    line += text[j++] == '\n';
                if (j >= text.size())
                    return false;
                if (text[j] == '>')
                    break;
                if (text[j] == '/') {
                    selfClosing = true;
                    ++j;
                    continue;
                }
                size_t k = j;
                while (k < text.size() && text[k] != '=' && !isBlank(text[k]) && text[k] != '>')
                    ++k;
                const std::string attribute = text.substr(j, k - j);
                j = k;
                while (j < text.size() && (text[j] == '=' || isBlank(text[j])))
                    line += text[j++] == '\n';
                std::string value;
                if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
                    const size_t end = text.find(text[j], j + 1);
                    if (end == std::string::npos)
                        return false;
                    value = text.substr(j + 1, end - j - 1);
                    line += static_cast<int>(
                        std::count(text.begin() + static_cast<long>(j), text.begin() + static_cast<long>(end), '\n'));
                    j = end + 1;
                }
                if (depth == 1 && open.table != -1 && attribute == "tableId")
                    open.table = std::atoi(value.c_str());
                if (open.kind == kObject && attribute == "id")
                    open.nr = std::atoi(value.c_str());
                checkAttribute(attribute, group, name, elementLine);
            }
            if (depth == 1 && open.table == -1)
                lines.Add(-1, -1, -1, -1, elementLine);
            if (open.kind == kObject && open.nr != -2)
                lines.Add(open.table, open.nr, -1, -1, elementLine);
            i = j;
            if (!selfClosing)
                stack.push_back(open);
        }
        return stack.empty();
    }

    enum { kTable, kObject, kField, kItem, kInside };
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static int numberOf(const std::string& name) {
        return TXMLNames::GetNrByUtf8Name(name.data(), static_cast<unsigned long>(name.size()));
    }
    void warnAt(int line, const wxString& what) {
        m_warnings.push_back(wxString::Format(L"%s:%d: %s", m_file, line, what));
    }

    void checkAttribute(const std::string& attribute, const TTypeGroup* group, const std::string& element, int line) {
        const int n = numberOf(attribute);
        if (n == -1) {
            warnAt(line, wxString::Format(L"unknown attribute %s of <%s> is passed over", wxString(attribute),
                                          wxString(element)));
            return;
        }
        if (!group || n == XML_name || n == XML_id || n == XML_order || n == XML_lastModified || n == XML_tableId)
            return;
        const TTypeData* field = group->GetTypeDataPtr(n);
        if (!field)
            warnAt(line, wxString::Format(L"%s is no field of %s: the attribute is passed over", wxString(attribute),
                                          TXMLNames::GetString(group->GetDescription())));
        else if (field->GetType() < TYPE_BOOL || field->GetType() > TYPE_FLOAT)
            warnAt(line, wxString::Format(L"%s of %s is read from an element, not an attribute: it is passed over",
                                          wxString(attribute), TXMLNames::GetString(group->GetDescription())));
    }

    std::map<int, const TTypeGroup*> m_groups;
    int m_gameNumber = -1;
    wxString m_file;
    std::vector<wxString> m_warnings;
};

// Says what the builder found, at the project file and the line of the
// object (or its field, or the field's item) it is about.
class TProjectReport {
public:
    TProjectReport(TBrennac& db, const wxString& file, const TProjectLines& lines)
        : m_db(db), m_file(file), m_lines(lines) {}

    void At(const TBrnObjRef& object, int field, int index, const wxString& what) const {
        const int line = m_lines.Of(object.GetId(), field, index);
        if (line > 0)
            warn(wxString::Format(L"%s:%d: %s", m_file, line, what));
        else
            warn(wxString::Format(L"%s: %s", m_file, what));
    }

    // "Scene 'Garden'": what the object is and its name.
    wxString Describe(const TBrnObjRef& object) const {
        const TBrennacObject* o = object.GetObjectPointer();
        const TTypeGroup* group = o ? o->GetTypeGroup() : nullptr;
        const wxString kind = group ? TXMLNames::GetString(group->GetDescription()) : wxString();
        const wxString name(object.GetName().c_str());
        return name.empty() ? kind : wxString::Format(L"%s '%s'", kind, name);
    }

    // "Fonts 5": the table and number an id names.
    wxString Table(int table) const {
        const std::string& plural = m_db.GetTableNamePlural(table, false);
        TTable* t = nullptr;
        return m_db.GetTable(table, &t) && t ? wxString(plural) : wxString::Format(L"table %d", table);
    }

private:
    TBrennac& m_db;
    wxString m_file;
    const TProjectLines& m_lines;
};

// Links the player could not follow: it would find nothing there, or an
// object of another kind than the field means.
void checkLinks(TBrennac& db, const TProjectReport& report) {
    brnVisitLinkProblems(db, [&](const TLinkProblem& p) {
        const wxString where = p.index >= 0 ? wxString::Format(L" (link %d)", p.index + 1) : wxString();
        const wxString link =
            wxString::Format(L"%s of %s%s links object %d of %s", TXMLNames::GetString(p.field),
                             report.Describe(p.object), where, p.target.nr, report.Table(p.target.table));
        if (p.missing) {
            report.At(p.object, p.field, p.index, link + L", which does not exist");
            return;
        }
        TBrnObjRef target;
        db.GetObjectById(p.target, target, false);
        report.At(p.object, p.field, p.index,
                  wxString::Format(L"%s ('%s'), but it links %s", link, wxString(target.GetName().c_str()),
                                   report.Table(p.expectedTable)));
    });
}

// Every file the data names that the assets lack: the player would only
// find out when it shows the thing, and then says less.
void checkFiles(TBrennac& db, const std::set<wxString>& assets, const TProjectReport& report) {
    std::set<wxString> reported;
    brnVisitNamedFiles(db, [&](wxFileName& path, const TBrnObjRef& object, int field) {
        // A file the player never opens may well be missing.
        if (brnPathFieldNames(field) != ePathOpened)
            return false;
        wxString name = path.GetFullPath();
        std::replace(name.begin(), name.end(), L'\\', L'/');
        while (name.StartsWith(L"./"))
            name = name.Mid(2);
        if (assets.count(name) || !reported.insert(name).second)
            return false;
        report.At(object, field, -1,
                  wxString::Format(L"'%s' (%s, %s) is not in the asset folder", name, report.Describe(object),
                                   TXMLNames::GetString(field)));
        return false;
    });
}

// What a script text is, for the builder's messages: "the Lua script
// 'Main'", "the Lua text of a part of Action 'Light'", "the Lua text of
// setting 1 of Condition 'Open'", "the typed script of BlockContainer
// 'Walker'", "the typed script of a part of Action 'Light'".
wxString describeText(const TScriptText& t, const TProjectReport& report) {
    const wxString language = t.kind == TScriptText::eKind::Lua ? L"Lua" : L"typed";
    if (t.object.GetId().table == eScripts)
        return wxString::Format(L"the Lua script '%s'", wxString(t.object.GetName().c_str()));
    const TBrnObjRef part = t.kind == TScriptText::eKind::Lua ? t.object : t.part;
    if (!part.IsEmpty() && part.GetId().table == eActionParts)
        return wxString::Format(L"the %s %s of a part of %s", language,
                                t.kind == TScriptText::eKind::Lua ? L"text" : L"script",
                                report.Describe(part.GetParent().IsEmpty() ? part : part.GetParent()));
    if (t.index >= 0)
        return wxString::Format(L"the Lua text of setting %d of %s", t.index + 1, report.Describe(t.object));
    return wxString::Format(L"the typed script of %s", report.Describe(t.object));
}

// Scripts that would fail as the player loads them: Lua texts under the
// chunk names the player gives them, typed scripts from their source (a
// module, or the block an action part runs) and from their stored code.
void checkScripts(TBrennac& db, const TGameBuildOptions& options, const TProjectReport& report) {
    brnVisitScriptTexts(db, [&](const TScriptText& t) {
        switch (t.kind) {
        case TScriptText::eKind::Lua: {
            if (!options.checkLua)
                return;
            const std::string message = options.checkLua(t.text, t.chunkName, t.lineBreaks);
            if (!message.empty())
                report.At(t.object, t.field, t.index,
                          describeText(t, report) + L" does not compile: " + wxString(message));
            return;
        }
        case TScriptText::eKind::TypedSource:
            if (!options.checkTypedSource)
                return;
            for (const std::string& message :
                 options.checkTypedSource(t.text, t.part.IsEmpty() ? -1 : t.part.GetId().nr, t.answers))
                report.At(t.object, t.field, t.index,
                          describeText(t, report) + L" does not compile: " + wxString(message));
            return;
        case TScriptText::eKind::TypedCode: {
            if (!options.checkTypedCode)
                return;
            const std::string message = options.checkTypedCode(t.text);
            if (!message.empty())
                report.At(t.object, t.field, t.index,
                          wxString::Format(L"the compiled code of %s does not load: %s", report.Describe(t.object),
                                           wxString(message)));
            return;
        }
        }
    });
}

uint64_t fileSize(const wxFileName& file) {
    wxStructStat st;
    wxStat(file, &st);
    return static_cast<uint64_t>(st.st_size);
}

}  // namespace

bool brnBuildGame(const TGameBuildOptions& options) {
    TBrennacGame db;
    const wxString projectFile = options.project.GetFullPath();
    TProjectLines lines;
    std::string projectText;
    if (readFile(projectFile, projectText)) {
        const size_t first = projectText.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
        if (first != std::string::npos && projectText[first] == '<')
            TProjectNameCheck(db, projectFile).Check(projectText, lines);
    }
    projectText = std::string();
    if (!brnLoadProject(db, options.project, wxString(), eSaveGameNo, eLoadingWhole, nullptr, nullptr, nullptr))
        return fail(wxString::Format(L"the project '%s' could not be loaded", projectFile));
    const TProjectReport report(db, projectFile, lines);
    checkLinks(db, report);
    checkScripts(db, options, report);
    if (options.binaryOnly) {
        if (!brnBinarySave(db, options.output, nullptr, false, nullptr))
            return fail(wxString::Format(L"'%s' could not be written", options.output.GetFullPath()));
        return true;
    }

    // The assets stay on disk: each is copied into its entry piece by piece.
    std::map<wxString, wxFileName> onDisk;
    std::set<wxString> assets;
    if (!options.assetFolder.empty()) {
        if (!wxFileName::DirExists(options.assetFolder))
            return fail(wxString::Format(L"the asset folder '%s' does not exist", options.assetFolder));
        std::vector<wxString> paths;
        wxDir::GetAllFiles(options.assetFolder, paths);
        for (wxString path : paths) {
            std::replace(path.begin(), path.end(), L'\\', L'/');
            if (path == wxString(kCompiledGameData))
                return fail(wxString::Format(L"the asset folder holds a file named %s", wxString(kCompiledGameData)));
            const wxFileName file(options.assetFolder + L"/" + path);
            if (::access(std::string(file.GetFullPath().mb_str()).c_str(), R_OK) != 0)
                return fail(wxString::Format(L"'%s' could not be read", path));
            onDisk[path] = file;
            assets.insert(path);
        }
        checkFiles(db, assets, report);
    }

    // What goes in from memory: the game data and the cleaned cue texts.
    std::map<wxString, std::string> files;
    TGamePackOptions pack;
    // A sound with "NAME.tsv" beside it carries its lip-sync cues in its own
    // entry (the audio, a zero byte, the cue text), which is where the player
    // looks for them in a compiled game.
    for (const auto& [path, file] : onDisk) {
        if (!path.EndsWith(L".tsv"))
            continue;
        const wxString sound = path.Left(static_cast<int>(path.size()) - 4);
        if (!onDisk.count(sound) || sound.EndsWith(L".tsv")) {
            warn(wxString::Format(L"'%s' has no sound '%s' beside it: packed as a file of its own", path, sound));
            continue;
        }
        const uint64_t size = fileSize(file);
        if (size > kMaxCueFileBytes) {
            warn(wxString::Format(
                L"'%s' is too large for a cue file (%lu bytes, at most %lu): its sound is packed without cues", path,
                static_cast<unsigned long>(size), static_cast<unsigned long>(kMaxCueFileBytes)));
            continue;
        }
        std::string bytes, cueText;
        if (!readFile(file.GetFullPath(), bytes))
            return fail(wxString::Format(L"'%s' could not be read", path));
        if (cueTextFits(path, bytes, cueText)) {
            pack.flagsByPath[sound] = kContentCompanion;
            files[path] = std::move(cueText);
        }
    }
    pack.password = options.password;
    pack.dataContainers = std::max(0, options.dataContainers);
    pack.inMainContainer.insert(kCompiledGameData);
    wxFileName mainFile = options.output;
    mainFile.SetExt(L"brn");
    if (pack.dataContainers > 0) {
        std::vector<TCharHolder> list;
        for (const wxFileName& f : TGamePacker::DataContainerFiles(mainFile, pack.dataContainers))
            list.emplace_back(f.GetFullName());
        list.emplace_back(mainFile.GetFullName());
        db.GetGamePointer()->SetValue(TTGame::GameContainers, list, eSendNever);
    }
    TXMLStringWriter image;
    if (!brnBinarySave(db, wxFileName(), nullptr, false, &image))
        return fail(L"the game database could not be written");
    const TMemoryBuffer& b = image.GetBuffer();
    files[kCompiledGameData] = std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen());
    if (options.progress) {
        // The entries as the packer makes them: a cue file goes inside its sound's.
        TGameBuildProgress total;
        for (const auto& [path, bytes] : files)
            if (!pack.flagsByPath.count(path.Left(static_cast<int>(path.size()) - 4)) || !path.EndsWith(L".tsv")) {
                ++total.totalFiles;
                total.totalBytes += bytes.size();
            }
        for (const auto& [path, file] : onDisk)
            if (!files.count(path)) {
                ++total.totalFiles;
                total.totalBytes += fileSize(file);
            }
        options.progress(total);
        pack.progress = [&options, total](size_t entries, uint64_t bytes) {
            TGameBuildProgress now = total;
            now.files = entries;
            now.bytes = bytes;
            options.progress(now);
        };
    }
    if (!TGamePacker::PackFiles(files, onDisk, mainFile, pack))
        return fail(wxString::Format(L"the containers of '%s' could not be written", mainFile.GetFullPath()));
    return true;
}
