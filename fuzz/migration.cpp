// links: brn_files
// Random bytes as game data of any version, read and brought forward to the
// current data version, whole and in the player's two passes.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "files/brennacLoad.h"
#include "fuzzscratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 1)
        return 0;
    static const std::string path = brnFuzzScratchPath("migration", ".xml");
    if (!brnFuzzWriteFile(path, data + 1, size - 1))
        return 0;
    TBrennacGame db;
    const wxFileName file{wxString(path)};
    if (data[0] & 1) {
        brnLoadGameData(db, file, wxString(), eLoadingWhole, false, nullptr, nullptr);
    } else if (brnLoadProject(db, file, wxString(), eSaveGameNo, eLoadingPreload, nullptr, nullptr, nullptr)) {
        brnLoadGameData(db, file, wxString(), eLoadingContinue, false, nullptr, nullptr);
    }
    brnSaveProjectToString(db);
    return 0;
}
