// Making a compiled game from a project: the project file (XML or binary) is
// read into a game database, which goes as the binary "game.pkb" into the
// main container together with every file of the asset folder under its
// path relative to that folder. The tool "brn-build-game" and the tests of
// every area build their games with it.
#pragma once

#include "base/wxfilename.h"
#include "base/wxstring.h"

struct TGameBuildOptions {
    wxFileName project;    // the project file, XML or binary
    wxString assetFolder;  // files the game names by paths relative to it; may be empty
    wxFileName output;     // the main container (".brn"), or the binary project with binaryOnly
    wxString password;     // the game password of the containers
    int dataContainers = 0;  // named containers beside the main one
    bool binaryOnly = false;  // write the binary project only
};

// The game path of the database inside a compiled game.
extern const wchar_t* const kCompiledGameData;

// Builds the game; false with a log line on any failure (a file that cannot
// be read or written, a project that does not load). Lists the containers in
// the game's "GameContainers" by file name, so the game opens them from its
// own folder.
bool brnBuildGame(const TGameBuildOptions& options);
