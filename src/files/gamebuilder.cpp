#include "files/gamebuilder.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/wxfile.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/schema/game.h"
#include "data/table.h"
#include "data/typegroup.h"
#include "data/xmlnames.h"
#include "files/gamepacker.h"
#include "files/namedFiles.h"
#include "files/tfile.h"
#include "files/xmlWriter.h"

const wchar_t* const kCompiledGameData = L"game.pkb";

namespace {

bool fail(const wxString& message) {
    if (wxLog::loglevel >= 0)
        wxLog::log(0, L"brn-build-game: %s", message);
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

void warn(const wxString& message) {
    if (wxLog::loglevel >= 1)
        wxLog::log(1, L"brn-build-game: %s", message);
}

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
        warn(wxString::Format(L"'%s' is too large for a cue file (%lu bytes, at most %lu): its sound is packed without cues",
                              path, static_cast<unsigned long>(bytes.size()), static_cast<unsigned long>(kMaxCueFileBytes)));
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
            warn(wxString::Format(L"line %d of '%s' is no cue (a time in seconds, a tab, a mouth shape A-H, X or a digit)",
                                  number, path));
        }
    }
    if (bad > kReportedCueLines)
        warn(wxString::Format(L"'%s' has %d more lines that are no cue", path, bad - kReportedCueLines));
    if (cues == 0)
        warn(wxString::Format(L"'%s' holds no cues", path));
    return true;
}

// The names a project uses that the reader does not know, with their lines:
// the reader passes over an unknown attribute without a word and refuses an
// unknown element without saying where. Elements below the root are tables
// (or the game), their children objects, and an object's attributes and
// child elements its fields; deeper elements are only checked by name.
class TProjectNameCheck {
public:
    explicit TProjectNameCheck(TBrennac& db) {
        for (int tableId = 0; tableId < TBrennac::kTableIdLimit; ++tableId) {
            TTable* table = nullptr;
            if (db.GetTable(tableId, &table) && table && table->GetTypeGroup())
                m_groups[table->GetTypeGroup()->GetDescription()] = table->GetTypeGroup();
        }
        if (TTypeGroup* game = db.GetGameSchema())
            m_groups[game->GetDescription()] = game;
    }

    void Check(const std::string& text) {
        struct Open {
            std::string name;
            const TTypeGroup* group;  // the object's, for its fields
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
                line += static_cast<int>(std::count(text.begin() + static_cast<long>(i),
                                                    text.begin() + static_cast<long>(end == std::string::npos ? text.size() : end), '\n'));
                if (end == std::string::npos)
                    return;
                i = end;
                continue;
            }
            if (text.compare(i, 2, "</") == 0) {
                if (!stack.empty())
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
            // The attributes, to the end of the tag.
            bool selfClosing = false;
            for (;;) {
                while (j < text.size() && isBlank(text[j]))
                    line += text[j++] == '\n';
                if (j >= text.size())
                    return;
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
                if (j < text.size() && (text[j] == '"' || text[j] == '\'')) {
                    const size_t end = text.find(text[j], j + 1);
                    if (end == std::string::npos)
                        return;
                    line += static_cast<int>(std::count(text.begin() + static_cast<long>(j), text.begin() + static_cast<long>(end), '\n'));
                    j = end + 1;
                }
                checkAttribute(attribute, group, name, elementLine);
            }
            i = j;
            if (!selfClosing)
                stack.push_back(Open{name, group});
        }
    }

private:
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static int numberOf(const std::string& name) {
        return TXMLNames::GetNrByUtf8Name(name.data(), static_cast<unsigned long>(name.size()));
    }
    static void warnAt(int line, const wxString& what) { warn(wxString::Format(L"line %d: %s", line, what)); }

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
};

// Every file the data names that the assets lack: the player would only
// find out when it shows the thing, and then says less.
void warnMissingFiles(TBrennac& db, const std::map<wxString, std::string>& files) {
    std::set<wxString> reported;
    brnVisitNamedFiles(db, [&](wxFileName& path, const TBrnObjRef& object, int field) {
        wxString name = path.GetFullPath();
        std::replace(name.begin(), name.end(), L'\\', L'/');
        while (name.StartsWith(L"./"))
            name = name.Mid(2);
        if (files.count(name) || !reported.insert(name).second)
            return false;
        TTable* table = nullptr;
        db.GetTable(object.GetId().table, &table);
        warn(wxString::Format(L"'%s' (%s '%s', %s) is not in the asset folder", name,
                              table && table->GetTypeGroup() ? TXMLNames::GetString(table->GetTypeGroup()->GetDescription())
                                                             : wxString(),
                              wxString(object.GetName().c_str()), TXMLNames::GetString(field)));
        return false;
    });
}

}  // namespace

bool brnBuildGame(const TGameBuildOptions& options) {
    TBrennacGame db;
    std::string projectText;
    if (readFile(options.project.GetFullPath(), projectText)) {
        const size_t first = projectText.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
        if (first != std::string::npos && projectText[first] == '<')
            TProjectNameCheck(db).Check(projectText);
    }
    if (!db.Load(options.project, wxString(), eSaveGameNo, eLoadingWhole, nullptr, nullptr, nullptr))
        return fail(wxString::Format(L"the project '%s' could not be loaded", options.project.GetFullPath()));
    if (options.binaryOnly) {
        if (!db.BinarySave(options.output, nullptr, false, nullptr))
            return fail(wxString::Format(L"'%s' could not be written", options.output.GetFullPath()));
        return true;
    }

    std::map<wxString, std::string> files;
    if (!options.assetFolder.empty()) {
        std::vector<wxString> paths;
        wxDir::GetAllFiles(options.assetFolder, paths);
        for (wxString path : paths) {
            std::replace(path.begin(), path.end(), L'\\', L'/');
            if (path == wxString(kCompiledGameData))
                return fail(wxString::Format(L"the asset folder holds a file named %s", wxString(kCompiledGameData)));
            if (!readFile(options.assetFolder + L"/" + path, files[path]))
                return fail(wxString::Format(L"'%s' could not be read", path));
        }
    }

    if (!options.assetFolder.empty())
        warnMissingFiles(db, files);

    TGamePackOptions pack;
    // A sound with "NAME.tsv" beside it carries its lip-sync cues in its own
    // entry (the audio, a zero byte, the cue text), which is where the player
    // looks for them in a compiled game.
    std::map<wxString, std::string> cueFiles;
    for (const auto& [path, bytes] : files) {
        if (!path.EndsWith(L".tsv"))
            continue;
        const wxString sound = path.Left(static_cast<int>(path.size()) - 4);
        if (!files.count(sound) || sound.EndsWith(L".tsv")) {
            warn(wxString::Format(L"'%s' has no sound '%s' beside it: packed as a file of its own", path, sound));
            continue;
        }
        std::string cueText;
        if (cueTextFits(path, bytes, cueText)) {
            pack.flagsByPath[sound] = kContentCompanion;
            cueFiles[path] = std::move(cueText);
        }
    }
    for (auto& [path, cueText] : cueFiles)
        files[path] = std::move(cueText);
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
    if (!db.BinarySave(wxFileName(), nullptr, false, &image))
        return fail(L"the game database could not be written");
    const TMemoryBuffer& b = image.GetBuffer();
    files[kCompiledGameData] = std::string(reinterpret_cast<const char*>(b.GetData()), b.GetLen());
    if (!TGamePacker::PackFiles(files, mainFile, pack))
        return fail(wxString::Format(L"the containers of '%s' could not be written", mainFile.GetFullPath()));
    return true;
}
