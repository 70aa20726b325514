// Packs game files into the containers of a compiled game, and writes
// savegame containers: used by tests of every area and by the tool that packs
// the demo game.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxstring.h"

struct TGamePackOptions {
    wxString password;                         // the game password
    uint32_t flags = 0;                        // content flags of every entry
    std::map<wxString, uint32_t> flagsByPath;  // game path -> flags, overriding the above
    // 0 keeps every entry in the main container; n spreads the entries over n
    // named data containers beside it.
    int dataContainers = 0;
    // Game paths that stay in the main container whatever dataContainers says
    // (what a player reads before it opens the others, like "game.pkb").
    std::set<wxString> inMainContainer;
    // Told after each entry is written: how many entries, and how many of
    // their bytes (as they were before packing), are written so far.
    std::function<void(size_t entries, uint64_t bytes)> progress;
};

struct TGamePack {
    wxFileName mainFile;                      // the main container (".brn")
    std::vector<wxString> containerList;      // the game's container list: named containers, then the main one
    std::map<wxString, wxString> entryNames;  // game path -> entry name
};

class TGamePacker {
public:
    // files: game path (relative, '/' separated) -> content.
    static bool PackFiles(const std::map<wxString, std::string>& files, const wxFileName& mainFile,
                          const TGamePackOptions& options, TGamePack* result = nullptr);
    // The same with files on disk besides: game path -> the file whose
    // bytes the entry gets, copied piece by piece, so that packing takes
    // the same memory whatever the files' sizes. A path in both maps takes
    // the content from files.
    static bool PackFiles(const std::map<wxString, std::string>& files, const std::map<wxString, wxFileName>& onDisk,
                          const wxFileName& mainFile, const TGamePackOptions& options, TGamePack* result = nullptr);
    // Every regular file below dir, under its path relative to dir.
    static bool PackDirectory(const wxString& dir, const wxFileName& mainFile, const TGamePackOptions& options,
                              TGamePack* result = nullptr);
    // The files of the named data containers of a main container, in the
    // order of the game's container list.
    static std::vector<wxFileName> DataContainerFiles(const wxFileName& mainFile, int count);
    // A savegame container: entries by name and content, in this order.
    static bool WriteSavegame(const wxFileName& file, const std::vector<std::pair<wxString, std::string>>& entries,
                              const wxString& password);
};
