// Making a compiled game from a project: the project file (XML or binary) is
// read into a game database, which goes as the binary "game.pkb" into the
// main container together with every file of the asset folder under its
// path relative to that folder. The tool "brn-build-game" and the tests of
// every area build their games with it.
//
// On the way it says what the player would stumble on, each with the
// project file and the line (of an XML project): names the reader does not
// know, links to objects that do not exist or to another table than their
// field's, files the data names that the assets lack, and scripts that do
// not compile (through the checks the caller gives, which need the script
// layers). Those are warnings; a project that does not load, an asset
// folder that does not exist and a file that cannot be read or written are
// errors.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxstring.h"

// How far packing has come: entries and their bytes (before packing).
struct TGameBuildProgress {
    size_t files = 0, totalFiles = 0;
    uint64_t bytes = 0, totalBytes = 0;
};

struct TGameBuildOptions {
    wxFileName project;       // the project file, XML or binary
    wxString assetFolder;     // files the game names by paths relative to it; may be empty
    wxFileName output;        // the main container (".brn"), or the binary project with binaryOnly
    wxString password;        // the game password of the containers
    int dataContainers = 0;   // named containers beside the main one
    bool binaryOnly = false;  // write the binary project only

    // Loads a Lua text as the player gives it to Lua (with lineBreaks each
    // stored <br/> a line end) under its chunk name without running it:
    // empty when it compiles, else Lua's message.
    std::function<std::string(const std::string& stored, const std::string& chunkName, bool lineBreaks)> checkLua;
    // Compiles a typed script's source, a module or (actionPart >= 0) the
    // block that action part runs, giving a boolean when it answers: its
    // messages, each "line N: ...".
    std::function<std::vector<std::string>(const std::string& source, int actionPart, bool answers)> checkTypedSource;
    // Reads a typed script's stored code back as the player loads it: empty
    // when it reads, else what is wrong.
    std::function<std::string(const std::string& code)> checkTypedCode;
    // Told before the first entry is packed and after each one.
    std::function<void(const TGameBuildProgress&)> progress;
};

// The game path of the database inside a compiled game.
extern const wchar_t* const kCompiledGameData;

// Builds the game; false with a log line on any failure (a file that cannot
// be read or written, a project that does not load, an asset folder that
// does not exist). Lists the containers in the game's "GameContainers" by
// file name, so the game opens them from its own folder.
bool brnBuildGame(const TGameBuildOptions& options);
