#include "files/projectload.h"

#include "base/wxlog.h"
#include "data/brennac.h"
#include "files/entrycontent.h"
#include "files/tfile.h"

namespace {
// Forms a project file may be stored in.
constexpr uint64_t kDecodableFlags = kContentCompressed | kContentEncrypted | kContentHeaderEncrypted |
                                     kContentPictureHeader | kContentCompressedChunks | kContentMeasureLater |
                                     kContentCompanion;
}  // namespace

TPendingProjectLoad* brnPendingLoad(TBrennac& database) {
    return static_cast<TPendingProjectLoad*>(database.PendingLoad().get());
}

void brnSetPendingLoad(TBrennac& database, std::shared_ptr<TPendingProjectLoad> state) {
    database.PendingLoad() = std::move(state);
}

bool brnReadProjectContent(TPkfFile& file, const wxString& password, TMemoryFile& content) {
    content.ReleaseMemory();
    const wxString name = file.GetOriginalPath().GetFullPath().empty() ? file.GetPath().GetFullPath()
                                                                       : file.GetOriginalPath().GetFullPath();
    if (file.GetContentFlags() & ~kDecodableFlags) {
        if (wxLog::loglevel >= 0)
            wxLog::log(0, L"Project file '%s' is stored in a form this player cannot read (content flags 0x%llx)",
                       name, static_cast<unsigned long long>(file.GetContentFlags()));
        return false;
    }
    TMemoryBuffer stored;
    if (!file.Seek(0))
        return false;
    file.ReadToBuf(stored, 0);
    const wxString& key = password.empty() ? file.GetPassword() : password;
    return DecodeEntryContent(stored.GetData(), stored.GetLen(), static_cast<uint32_t>(file.GetContentFlags()), key,
                              name, content, name);
}
