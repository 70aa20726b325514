// Where the store client libraries are looked for: the player's own library
// folder, the "lib" folder beside the executable. Never the game's folder,
// the working directory or a path from game data, so that a game cannot make
// the player load code.
#pragma once

#include "base/wxstring.h"

class wxDynamicLibrary;

wxString PlayerLibraryDir();
// The library folder of an executable in `executableDir`; empty when that
// folder is unknown (then no store library is loaded).
wxString PlayerLibraryDirOf(wxString executableDir);

// The file an integration loads: the platform's name for `baseName` decides
// the form, as on the bundle platform where ".dylib" names lead to the
// Frameworks folder; here every name ends in ".so" and the file is
// `dir` + "/" + `linuxFile`. `dir` empty: the player's library folder;
// empty when there is none.
wxString StoreLibraryPath(const wxString& dir, const wchar_t* baseName, const wchar_t* linuxFile);

// Opens an integration's library at `path`. False when the file is absent
// (the normal case for a game not sold through that store) or cannot be
// loaded (logged); `loadedLine` is logged at level 2 on success.
bool OpenStoreLibrary(wxDynamicLibrary& library, const wxString& path, const wchar_t* loadedLine);
