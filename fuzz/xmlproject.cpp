// links: brn_files
// Random bytes as an XML project or savegame-state document, and as the
// clipboard's text.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "files/brennacLoad.h"
#include "files/xmlProjectReader.h"
#include "fuzzscratch.h"

namespace {

std::string scratchPath() {
    static const std::string path = brnFuzzScratchPath("xml", ".xml");
    return path;
}

TBrennacGame& database() {
    static TBrennacGame* db = new TBrennacGame();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 1)
        return 0;
    TBrennacGame& db = database();
    const int mode = data[0] % 3;
    if (mode == 2) {
        db.Clear();
        TXMLProjectReader reader(&db);
        reader.ReadXMLDoc(wxString(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        const std::string path = scratchPath();
        if (!brnFuzzWriteFile(path, data + 1, size - 1))
            return 0;
        brnLoadProject(db, wxFileName(wxString(path)), wxString(), mode == 1 ? eSaveGameOnly : eSaveGameNo,
                       eLoadingWhole, nullptr, nullptr, nullptr);
    }
    // A savegame of an older version leaves its schema; the next input
    // starts from the current one.
    if (db.GetSchemaVersion() != 207) {
        db.RemoveTempData();
        db.InitWithVersion(207);
    }
    brnSaveProjectToString(db);
    return 0;
}
