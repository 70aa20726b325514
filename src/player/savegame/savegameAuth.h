// Savegames may carry script functions (the "_savefunctions_" tables), and a
// savegame is input from outside: players share and download them. Functions
// come back only from savegames this installation wrote. Each written
// savegame gets an authentication code, HMAC-SHA-1 over its state entry,
// under a random key made once for the user and kept in the settings folder
// ("savegame.key", readable by the user alone). The codes are kept there too,
// one file per savegame file in "SavegameCodes" (one code a line), so that
// the savegame files themselves stay as every reader of them expects.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "base/wxfilename.h"
#include "base/wxstring.h"

class TSavegameAuth {
public:
    // The settings folder; empty (the start) means no key: nothing is
    // signed and no savegame counts as written here.
    static void SetFolder(const wxString& folder);
    static const wxString& GetFolder();

    // A save writes the code file twice around the rename of the savegame
    // file, so that a kill at any instant leaves a code for what the file
    // holds. Before the rename: the code of the new state beside the code
    // of the state the file holds now. readCurrent hands over that state;
    // it is asked only when an earlier save was cut short between the two
    // writes (two codes are recorded). False (logged) when nothing could be
    // kept.
    static bool Prepare(const wxFileName& savegame, const void* state, size_t size,
                        const std::function<bool(std::string& state)>& readCurrent);
    // After the rename: the code of the state just written alone; false
    // (logged) when it cannot be kept, and the savegame's functions will
    // then not come back.
    static bool Sign(const wxFileName& savegame, const void* state, size_t size);
    // Whether the state carries a code recorded for the savegame file.
    static bool IsAuthentic(const wxFileName& savegame, const void* state, size_t size);
    // The savegame file is gone: so is its code.
    static void Forget(const wxFileName& savegame);
};
