/*
 * Builds the engine's directory paths from system base directories and per-game folder names. The
 * names, editor flag, override path and compiled-game query are static, so they are shared by all
 * TStandardPaths objects and have to be set before the getters are called. Nothing is cached: a
 * later change shows in the next call. Log and config paths take the same route: base directory,
 * editor or game folders, override, then creation on disk.
 */
#include "base/standardpaths.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "base/wxlog.h"
#include "platform/os/osdirs.h"

wxStandardPaths wxGUIAppTraits::base;

std::string GetDirectory(int kind) {
    switch (kind) {
    case kDirectoryResources: return brnos::ExecutableDir();
    case kDirectoryDocuments: return brnos::DocumentsDir();
    case kDirectoryLogsRoot: return brnos::StateDir();
    case kDirectoryAppSupport: return brnos::DataDir();
    case kDirectoryTemp: return brnos::TempDir();
    default: return std::string();
    }
}

wxString wxStandardPathsBase::GetResourcesDir() const { return GetExecutablePath(); }

// The executable's folder with a trailing slash, as SDL gives it, without
// needing SDL in the program.
wxString wxStandardPathsBase::GetExecutablePath() const {
    const std::string dir = brnos::ExecutableDir();
    if (dir.empty())
        return wxString();
    // The root already ends in a slash; adding another would give "//".
    return wxString(dir == "/" ? dir : dir + "/");
}

wxString wxStandardPathsBase::GetTempDir() const {
    for (const char* var : {"TMPDIR", "TMP", "TEMP"}) {
        const char* v = std::getenv(var);
        // A variable that is unset, empty or names no existing directory is passed over for the
        // next one.
        if (v && *v && brnos::IsDirectory(v))
            return wxString(std::string(v) + "/");
    }
    if (brnos::IsDirectory("/tmp"))
        return wxString(L"/tmp/");
    return wxString(L"./");
}

void TStandardPaths::InitGameAndCompanyName(const wxString& company, const wxString& game, const wxString& project) {
    s_companyName = company;
    s_gameName = game;
    s_projectName = project;
}

std::string TStandardPaths::gameFolders() {
    std::string out;
    // The project name counts only when company and game are both empty. With just a company, the
    // result is that one folder.
    if (s_companyName.empty() && s_gameName.empty()) {
        out = "BrennacStudio/";
        std::string project = brnos::SafePathComponent(s_projectName.mb_str());
        if (!project.empty())
            out += project + "/";
        return out;
    }
    // Names are sanitised after the empty test: a name that is not empty stays non-empty.
    if (!s_companyName.empty())
        out += brnos::SafePathComponent(s_companyName.mb_str()) + "/";
    if (!s_gameName.empty())
        out += brnos::SafePathComponent(s_gameName.mb_str()) + "/";
    return out;
}

// The override replaces the whole computed path, game folders included, so logs and settings then
// share one directory.
std::string TStandardPaths::applyOverride(const std::string& computed) {
    if (s_path.empty())
        return computed;
    std::string dir = s_path.mb_str();
    if (dir.empty())
        return computed;  // a path made only of U+0000
    if (dir.back() != '/')
        dir += "/";
    return dir;
}

namespace {
std::string withSlash(std::string dir) {
    if (dir.empty() || dir.back() != '/')
        dir += "/";
    return dir;
}

// A failure is only logged; callers still return the path, so a returned directory may not exist.
void ensureDir(const std::string& dir, const wchar_t* purpose) {
    if (brnos::IsDirectory(dir))
        return;
    if (!brnos::MakeDirs(dir))
        BRN_LOG(0, wxString(L"cannot create directory (%s) for ") + purpose, dir.c_str());
}
}  // namespace

wxString TStandardPaths::GetLogFileDir() const {
    std::string dir = withSlash(GetDirectory(kDirectoryLogsRoot));
    if (s_isEditorApp)
        dir += "Brennac Editor/";
    else
        dir += gameFolders();
    dir = applyOverride(dir);
    ensureDir(dir, L"logfile");
    return wxString(dir);
}

wxString TStandardPaths::GetConfigDir() const {
    std::string dir = withSlash(GetDirectory(kDirectoryAppSupport));
    if (s_isEditorApp)
        dir += "Brennac Editor/";
    else
        dir += gameFolders();
    dir = applyOverride(dir);
    ensureDir(dir, L"config");
    return wxString(dir);
}

wxString TStandardPaths::GetSavegamePath() const {
    // Going through GetConfigDir applies the override and creates the settings directory.
    // Savegames itself isn't created here.
    wxString dir = GetConfigDir();
    dir.append(L"Savegames");
    return dir;
}

wxString TStandardPaths::GetResourcesDir(bool workingDirForUncompiled) const {
    // The query pointer is tested before the call, so with none set the game counts as not
    // compiled.
    if (workingDirForUncompiled && !s_isEditorApp && !(s_isGameCompiled && s_isGameCompiled())) {
        std::string cwd(4096, '\0');
        // getcwd fails when the path and its NUL exceed the buffer; the executable's directory is
        // then used. c_str() ends the result at the NUL, leaving out the rest of the buffer.
        if (getcwd(cwd.data(), cwd.size()))
            return wxString(cwd.c_str());
    }
    return wxString(GetDirectory(kDirectoryResources));
}

wxString TStandardPaths::GetPlayerDataDir() const {
    const std::string exe = GetDirectory(kDirectoryResources);
    if (exe.empty())
        return wxString();
    // The program's directory has no links in it (it comes from /proc), so
    // ".." can be taken away by the letters.
    const std::filesystem::path installed = (std::filesystem::path(exe) / "../share/brennac").lexically_normal();
    if (brnos::IsDirectory(installed.string()))
        return wxString(withSlash(installed.string()));
    return wxString(withSlash(exe));
}

// Unlike wxStandardPathsBase::GetTempDir, this doesn't read the environment variables itself but
// takes what brnos::TempDir gives.
wxString TStandardPaths::GetTempDir() const { return wxString(GetDirectory(kDirectoryTemp)); }
