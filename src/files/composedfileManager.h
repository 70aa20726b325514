// The registry through which every game path becomes bytes: the containers of
// a compiled game, the global entry table of version 5, the lookup of entry
// suffixes and name hashes, the plain-file fallback of a game run from its
// project folder, and the files that hold movies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/membuffer.h"
#include "base/wxfilename.h"
#include "base/wxstring.h"
#include "files/composedfile.h"

class TFile;
class TBrennac;

struct TComposedFileInfo {
    long index = -1;
    long number = -1;
    int32_t kind = -1;
};

// The key under which a game path is hashed: without its entry suffix, with
// slashes.
wxString ComposedLookupKey(const wxString& path);

class TComposedFileManager {
public:
    static bool InitMainContainer(const wxFileName& path, const wxString& password);
    static bool IsComposedFile(const wxFileName& path);
    // Named containers: every path but the last opens one, numbered from 1.
    static bool Init(const wxFileName& mainPath, const wxString& password, const std::vector<wxString>& containers);
    static bool Init(const wxFileName& mainPath, const wxString& password, long gameCount, const wxFileName& gamePath,
                     long sceneCount, const wxFileName& scenePath, long characterCount, const wxFileName& characterPath,
                     long interfaceCount, const wxFileName& interfacePath, long movieCount,
                     const wxFileName& moviePath);
    static bool SetSavegameFile(const wxFileName& path, const wxString& password);
    static TComposedFile* GetMainContainer() { return s_mainContainer.get(); }
    static bool IsGameCompiled() { return s_bCompiledGame; }
    // A project's asset folder: a relative name that is no file (relative
    // to the working directory, the project's folder) is looked for below
    // it, as the game builder packs the files below it. Empty for none.
    static void SetAssetFolder(const wxString& folder) { s_assetFolder = folder; }
    static const wxString& GetAssetFolder() { return s_assetFolder; }
    static bool IsSavegameContainer(const TComposedFile* container) {
        return container && container == s_savegameContainer.get();
    }

    static bool GetComposedFileInfo(const wxFileName& path, TComposedFileInfo& info);
    static TComposedFile* GetComposedFile(const TComposedFileInfo& info);
    static bool Open(TFile& file, const wxFileName& path);
    // The whole content of a game path, decoded by the entry's content flags
    // (compression, encipherment, chunks, picture header); a companion
    // appended by flag 0x40 stays in place. False, with out empty, when the
    // path cannot be found or read completely.
    static bool GetMemoryFile(TMemoryFile& out, const wxFileName& path);
    static bool GetEntryFlags(const wxFileName& path, uint32_t& flags);
    static bool FileExists(const wxFileName& path);
    static bool Export(const wxFileName& path, const wxFileName& target, wxFileName& out);
    // Releases the numbered scene, character and interface containers.
    static void CleanUp();
    // Back to the state before the first registration: every container
    // released, the global table emptied, the game no longer compiled (for
    // loading another game, and for tests).
    static void ReleaseAll();

    // ---- movies ----
    static bool GetComposedMovieFileName(const wxFileName& path, wxFileName& out);
    // Installed game files are never written: the first call makes a private
    // copy of the movie's container file with its first 300 bytes deciphered
    // and gives its path; the second call for the same movie removes the copy
    // and gives the container's own path again.
    static bool DecryptComposedFile(const wxFileName& path, wxFileName& out, const wxString& password);
    static bool EncryptComposedFile(const wxFileName& path, const wxString& password);

    // ---- extraction of a compiled game into a folder (composedExtract.cpp) ----
    // Copies every file the database names below the folder and writes the
    // database there as "game.pkf"; false when the project cannot be written.
    static bool Extract(TBrennac& database, const wxString& directory);
    // One game path; a name that would leave the folder is skipped (logged).
    // The name comes back without its entry suffix.
    static void Extract(wxFileName& name, const wxString& directory, bool atlas);
    // Extracts the files the container references of a text name; replace
    // turns references into file names, else into plain paths. Other words
    // of the text (a script's string literals) name no file of the game's.
    static void FindSharps(std::string& text, const wxString& directory, bool replace);
    // The game paths of the files a game file names in turn (a model's
    // materials, buffers and textures, a tile map's tileset pictures):
    // filled by the program that extracts, which has the readers.
    static inline std::function<std::vector<wxString>(const wxFileName&)> s_filesNamedBy;
    // Extracts the files that "brnpath:" references of a settings text name
    // and makes them plain paths.
    static void ExtractGamePaths(std::string& text, const wxString& directory);

    // Global table of a version-5 game: ascending hashes, records alongside.
    static inline std::vector<uint32_t> s_hashes;
    static inline std::vector<SEntryInfo2> s_files;

private:
    static bool openPlain(TFile& file, const wxString& path);
    static bool toggleMovieCopy(const wxFileName& path, wxFileName* out, const wxString& password);
    static TComposedFile* numbered(std::vector<std::unique_ptr<TComposedFile>>& list, long number);

    static inline std::unique_ptr<TComposedFile> s_mainContainer = std::make_unique<TComposedFile>();
    static inline std::unique_ptr<TComposedFile> s_gameContainer = std::make_unique<TComposedFile>();
    static inline std::unique_ptr<TComposedFile> s_savegameContainer = std::make_unique<TComposedFile>();
    static inline std::vector<std::unique_ptr<TComposedFile>> s_sceneContainers;
    static inline std::vector<std::unique_ptr<TComposedFile>> s_characterContainers;
    static inline std::vector<std::unique_ptr<TComposedFile>> s_interfaceContainers;
    static inline std::vector<std::unique_ptr<TComposedFile>> s_manualContainers;
    static inline wxFileName s_movieComposedFile;
    static inline bool s_bCompiledGame = false;
    static inline wxString s_assetFolder;
};
