// The engine's directories on Linux:
//   resources            the directory of the executable
//   settings, savegames  ${XDG_DATA_HOME:-$HOME/.local/share}/<company>/<game>/ (Savegames below it)
//   logs                 ${XDG_STATE_HOME:-$HOME/.local/state}/<company>/<game>/
//   temporary files      a private directory under ${TMPDIR:-/tmp}
// Company, game and project names come from game data and are made into safe
// single path components before they become part of a path.
#pragma once

#include <string>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxstring.h"

enum TDirectoryEnum {
    kDirectoryResources = 0,
    kDirectoryDocuments = 1,
    kDirectoryLogsRoot = 2,    // where per-game log folders live
    kDirectoryAppSupport = 3,  // where per-game settings folders live
    kDirectoryTemp = 4,        // ends with '/'
};

// The system directory of that kind as UTF-8; "" for a kind outside 0..4.
std::string GetDirectory(int kind);

// The generic layer.
class wxStandardPathsBase {
public:
    virtual ~wxStandardPathsBase() = default;
    // The directory SDL reports for the application (ends with '/'); "" when unknown.
    virtual wxString GetResourcesDir() const;
    virtual wxString GetExecutablePath() const;
    virtual wxString GetDocumentsDir() const { return wxString(); }
    virtual wxString GetUserDataDir() const { return wxString(); }
    virtual wxString GetUserLocalDataDir() const { return wxString(); }
    // First of TMPDIR, TMP, TEMP naming an existing directory, else "/tmp", else
    // "."; always followed by '/'.
    virtual wxString GetTempDir() const;
};

class wxStandardPaths : public wxStandardPathsBase {};

struct wxGUIAppTraits {
    static wxStandardPaths base;
};

class TStandardPaths {
public:
    TStandardPaths() : m_base(&wxGUIAppTraits::base) {}
    virtual ~TStandardPaths() = default;

    static void SetEditor(bool editor) { s_isEditorApp = editor; }
    static void SetUseLocalDir(bool useLocal) { s_useLocalDir = useLocal; }
    static void InitGameAndCompanyName(const wxString& company, const wxString& game, const wxString& project);
    static void SetOverridePath(const wxString& dir) { s_path = dir; }

    // Whether the open game is a compiled game container; filled in by the game
    // files layer. Without it the game counts as not compiled.
    using IsGameCompiledFn = bool (*)();
    static void SetIsGameCompiledQuery(IsGameCompiledFn fn) { s_isGameCompiled = fn; }

    // Each ends with '/' and is created when missing.
    wxString GetLogFileDir() const;
    wxString GetConfigDir() const;
    // GetConfigDir() followed by "Savegames" (no '/').
    wxString GetSavegamePath() const;
    // The executable's directory (no trailing '/'); with true, for a game that is
    // not compiled and outside the editor layout, the working directory.
    wxString GetResourcesDir(bool workingDirForUncompiled) const;
    // The player's own data (the console's skin), ending with '/': in an
    // installed tree <prefix>/share/brennac beside the program's <prefix>/bin,
    // else (a build tree, a folder shipped with a game) the program's directory.
    wxString GetPlayerDataDir() const;
    wxString GetTempDir() const;
    wxString GetExecutablePath() const { return m_base->GetExecutablePath(); }
    wxString GetUserDataDir() const { return m_base->GetUserDataDir(); }

private:
    // The per-game folders below a base directory ("" in the editor layout).
    static std::string gameFolders();
    static std::string applyOverride(const std::string& computed);

    wxStandardPathsBase* m_base;

    static inline wxString s_companyName;
    static inline wxString s_gameName;
    static inline wxString s_projectName;
    static inline wxString s_path;
    static inline bool s_isEditorApp = false;
    static inline bool s_useLocalDir = true;
    static inline IsGameCompiledFn s_isGameCompiled = nullptr;
};
