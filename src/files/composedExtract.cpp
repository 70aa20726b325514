// Extraction of a compiled game into a folder: every file the game data
// names is copied out of the containers (picture headers deciphered, the
// atlas text of models beside them), with the files those files name in
// turn (and no others: a script's string literals name none); container
// references in scripts and settings texts and the
// "brnpath:" references of component settings become plain paths, and the
// data is written as a project file. Names come from game data, so nothing is written outside the
// target folder.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "base/wxlog.h"
#include "data/brennac.h"
#include "data/brnobjref.h"
#include "data/schema/action_part.h"
#include "data/schema/particles.h"
#include "data/schema/scene.h"
#include "data/schema/script.h"
#include "data/table.h"
#include "data/typegroup.h"
#include "files/brennacLoad.h"
#include "files/composedfileManager.h"
#include "files/namedFiles.h"
#include "files/tfile.h"

namespace {

// The suffix "#k#nnn#nnnnn#" a container entry name carries.
constexpr size_t kEntrySuffix = 13;

bool isReferenceCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
           c == '/' || c == '#' || c == '\\' || c == '_';
}

// The game path as a relative path with "/"; empty for a name that would
// leave the target folder (absolute, a drive, a ".." step).
std::string safeRelative(const wxString& name) {
    std::string path = name.mb_str();
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.empty() || path[0] == '/' || (path.size() >= 2 && path[1] == ':'))
        return std::string();
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return std::string();
        start = end + 1;
    }
    return path;
}

// The name with its extension cut before the first "#".
wxFileName withoutSuffix(const wxFileName& name) {
    wxFileName out = name;
    const wxString ext = name.GetExt();
    const size_t sharp = ext.find(L'#');
    if (sharp != wxString::npos)
        out.SetExt(ext.substr(0, sharp));
    return out;
}

bool writeBytes(const std::string& path, const char* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    out.close();
    if (out.fail()) {
        BRN_LOG(wxLOG_Error, L"Extract: %s cannot be written.", wxString(path));
        return false;
    }
    return true;
}

}  // namespace

void TComposedFileManager::Extract(wxFileName& name, const wxString& directory, bool atlas) {
    if (!name.IsOk() || name.GetFullPath().empty())
        return;
    const wxFileName entry = name;
    name = withoutSuffix(name);
    const std::string relative = safeRelative(name.GetFullPath());
    if (relative.empty()) {
        BRN_LOG(wxLOG_Warning, L"Extract: %s is skipped, it would leave the target folder.", name.GetFullPath());
        return;
    }
    const std::filesystem::path target = std::filesystem::path(std::string(directory.mb_str())) / relative;
    std::error_code ec;
    if (std::filesystem::exists(target, ec))
        return;
    wxFileName movie;
    if (GetComposedMovieFileName(name, movie) || GetComposedMovieFileName(entry, movie)) {
        std::filesystem::create_directories(target.parent_path(), ec);
        std::filesystem::copy_file(std::string(movie.GetFullPath().mb_str()), target, ec);
        if (ec)
            BRN_LOG(wxLOG_Error, L"Extract: the movie %s cannot be copied.", name.GetFullPath());
        return;
    }
    // The whole entry, decoded (the picture header deciphered with the
    // entry's own key); an entry that cannot be read is skipped.
    TMemoryFile content;
    if (!GetMemoryFile(content, name) && !GetMemoryFile(content, entry))
        return;
    std::filesystem::create_directories(target.parent_path(), ec);
    const char* bytes = reinterpret_cast<const char*>(content.GetSize() > 0 ? content.GetBuffer() : nullptr);
    const size_t size = static_cast<size_t>(content.GetSize());
    const void* split = atlas && bytes ? std::memchr(bytes, 1, size) : nullptr;
    if (!split) {
        if (!writeBytes(target.string(), bytes ? bytes : "", size))
            return;
        // What the file names comes out beside it; a file already written
        // ends the walk, so names that name each other cannot loop.
        if (s_filesNamedBy)
            for (const wxString& named : s_filesNamedBy(name)) {
                wxFileName file(named);
                Extract(file, directory, false);
            }
        return;
    }
    const size_t at = static_cast<size_t>(static_cast<const char*>(split) - bytes);
    writeBytes(target.string(), bytes, at);
    std::string text(bytes + at + 1, size - at - 1);
    FindSharps(text, directory, true);
    std::filesystem::path atlasFile = target;
    atlasFile.replace_extension("atlas");
    writeBytes(atlasFile.string(), text.data(), text.size());
}

void TComposedFileManager::ExtractGamePaths(std::string& text, const wxString& directory) {
    static const std::string prefix = "brnpath:";
    size_t at = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        // The path runs to the quote that closes the JSON string.
        const size_t begin = at + prefix.size();
        const size_t end = text.find_first_of("'\"", begin);
        if (end == std::string::npos)
            break;
        wxFileName name(wxString(text.substr(begin, end - begin)));
        Extract(name, directory, false);
        text.erase(at, prefix.size());
    }
}

void TComposedFileManager::FindSharps(std::string& text, const wxString& directory, bool replace) {
    if (text.empty())
        return;
    // Container references "path#k#nnn#nnnnn#".
    size_t i = 0;
    while ((i = text.find('#', i)) != std::string::npos) {
        if (i + kEntrySuffix > text.size() || text[i + 2] != '#' || text[i + 6] != '#' ||
            text[i + kEntrySuffix - 1] != '#') {
            ++i;
            continue;
        }
        size_t begin = i;
        while (begin > 0 && isReferenceCharacter(text[begin - 1]))
            --begin;
        const size_t end = i + kEntrySuffix;
        if (begin == 0) {
            // Reaching back to the very start, it is left alone.
            i = end;
            continue;
        }
        wxFileName reference(wxString(text.substr(begin, end - begin)));
        wxFileName copy = reference;
        Extract(copy, directory, false);
        if (replace) {
            const std::string fileName = reference.GetFullName().mb_str();
            const std::string plain = fileName.substr(0, fileName.size() - kEntrySuffix);
            text.replace(begin, end - begin, plain);
            i = begin + plain.size();
        } else {
            text.erase(i, kEntrySuffix);
        }
    }
}

bool TComposedFileManager::Extract(TBrennac& database, const wxString& directory) {
    brnVisitFields(database, [&](TBrnObjRef& ref, const TTypeData& type) {
        const int field = type.GetDescription();
        if (type.GetType() != TYPE_STRING ||
            (field != TTScript::ScriptScript && field != TTActionPart::ActionPartString &&
             field != TTParticleContainer::ParticleContainerSettings && field != TTAudioBus::AudioBusSettings &&
             field != TTComponent::ComponentData))
            return;
        std::string text = ref.GetStrHolder(field).mb_str();
        if (text.empty())
            return;
        // A script's string literals are no file names of the game's (only
        // its container references are); component settings name theirs
        // by "brnpath:" values.
        FindSharps(text, directory, false);
        if (field == TTComponent::ComponentData)
            ExtractGamePaths(text, directory);
        ref.SetValue(field, TCharHolder(text.c_str(), text.c_str() + text.size()), eSendNever);
    });
    brnVisitNamedFiles(database, [&](wxFileName& path, const TBrnObjRef&, int field) {
        Extract(path, directory, field == TTObject::ObjectModel);
        return true;
    });
    const wxString project = directory + (directory.EndsWith(L"/") ? L"" : L"/") + L"game.pkf";
    return brnSaveProject(database, wxFileName(project), nullptr);
}
