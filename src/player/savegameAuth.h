// Savegames may carry script functions (the "_savefunctions_" tables), and a
// savegame is input from outside: players share and download them. Functions
// come back only from savegames this installation wrote. Each written
// savegame gets an authentication code, HMAC-SHA-1 over its state entry,
// under a random key made once for the user and kept in the settings folder
// ("savegame.key", readable by the user alone). The codes are kept there too,
// one file per savegame file in "SavegameCodes", so that the savegame files
// themselves stay as every reader of them expects.
#pragma once

#include <cstddef>

#include "base/wxfilename.h"
#include "base/wxstring.h"

class TSavegameAuth {
public:
    // The settings folder; empty (the start) means no key: nothing is
    // signed and no savegame counts as written here.
    static void SetFolder(const wxString& folder);
    static const wxString& GetFolder();

    // Records the code of the state just written into the savegame file;
    // false (logged) when it cannot be kept, and the savegame's functions
    // will then not come back.
    static bool Sign(const wxFileName& savegame, const void* state, size_t size);
    // Whether the state carries the code recorded for the savegame file.
    static bool IsAuthentic(const wxFileName& savegame, const void* state, size_t size);
    // The savegame file is gone: so is its code.
    static void Forget(const wxFileName& savegame);
};
