/*
 * Creates temporary files and keeps their paths in one shared static list until a single call
 * removes them all.
 */
#include "base/tempfile.h"

#include "base/wxlog.h"
#include "platform/os/osdirs.h"

wxFileName TTempFile::AddTempFile(const wxString& prefix, const wxString& suffix) {
    std::string path = brnos::CreatePrivateTempFile(prefix.mb_str(), suffix.mb_str());
    if (path.empty()) {
        BRN_LOG(0, L"cannot create a temporary file %s...%s", prefix, suffix);
        return wxFileName();
    }
    TempFiles.push_back(path);
    return wxFileName(wxString(path));
}

void TTempFile::DeleteTempFiles() {
    for (const std::string& path : TempFiles)
        wxRemoveFile(wxString(path));
    TempFiles.clear();
    // Comes after the removals, since the directory can only be empty once its files are gone.
    brnos::RemovePrivateTempDirIfEmpty();
}
