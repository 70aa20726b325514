// links: brn_files
// Random bytes as the body of a binary project, loaded as game data and as a
// savegame state over loaded game data. What the load gives back later is
// waited for before the input ends.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/workcrew.h"
#include "base/wxlog.h"
#include "data/schema/brennacgame.h"
#include "data/table.h"
#include "files/brennacLoad.h"
#include "fuzzscratch.h"

namespace {

std::string scratchPath() {
    static const std::string path = brnFuzzScratchPath("binary", ".pkb");
    return path;
}

TBrennacGame& database() {
    static TBrennacGame* db = [] {
        auto* d = new TBrennacGame();
        for (int table : {eScenes, eObjects, eTexts, eActiveTexts})
            d->CreateObject(table, TBrnObjRef(), -1, true);
        return d;
    }();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    wxLog::loglevel = -1;
    if (size < 1)
        return 0;
    const bool saveGame = (data[0] & 1) != 0;
    // A header with equal lengths: the rest is the uncompressed body.
    const uint32_t length = static_cast<uint32_t>(size - 1);
    std::string image = "BBIN";
    const uint32_t words[3] = {0, length, length};
    image.append(reinterpret_cast<const char*>(words), sizeof words);
    image.append(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string path = scratchPath();
    if (!brnFuzzWriteFile(path, image.data(), image.size()))
        return 0;
    TBrennacGame& db = database();
    brnLoadProject(db, wxFileName(wxString(path)), wxString(), saveGame ? eSaveGameOnly : eSaveGameNo, eLoadingWhole,
                   nullptr, nullptr, nullptr);
    // Whatever happened, the database must still write itself.
    // A savegame of an older version leaves its schema; the next input
    // starts from the current one.
    if (db.GetSchemaVersion() != 207) {
        db.RemoveTempData();
        db.InitWithVersion(207);
    }
    brnSaveProjectToString(db);
    // A load gives its body and threads back on a thread of its own: they
    // are gone before libFuzzer counts what this input left.
    brnWaitForEndsLater();
    return 0;
}
