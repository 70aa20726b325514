#pragma once

// A game's running state written as a savegame holds it and read back onto
// a freshly loaded game, for the tests of what survives a save and a load.

#include <string>

#include "data/schema/brennacgame.h"
#include "files/brennacLoad.h"
#include "files/xmlWriter.h"
#include "testutil/fsutil.h"

namespace brntest {

// Writes the savegame state of `game` to the file `path`; false when the
// game cannot write it.
inline bool writeSaveState(TBrennacGame& game, const std::string& path) {
    TXMLStringWriter state;
    state.SetSaveGame(true);
    if (!brnSaveSaveGame(game, state))
        return false;
    const TMemoryBuffer& bytes = state.GetBuffer();
    writeBytes(path, std::string(reinterpret_cast<const char*>(bytes.GetData()), bytes.GetLen()));
    return true;
}

// Loads the whole project `project` into `game`, then the savegame state in
// `state` on top of it; false when either cannot be loaded.
inline bool loadWithSaveState(TBrennacGame& game, const std::string& project, const std::string& state) {
    return brnLoadProject(game, wxFileName(wxString(project)), wxString(), eSaveGameNo, eLoadingWhole, nullptr, nullptr,
                          nullptr) &&
           brnLoadSaveGame(game, wxFileName(wxString(state)), wxString());
}

}  // namespace brntest
