#include "store/storeLibrary.h"

#include "base/standardpaths.h"
#include "base/wxdynlib.h"
#include "base/wxfile.h"
#include "base/wxlog.h"

wxString PlayerLibraryDir() {
    wxString dir = TStandardPaths().GetResourcesDir(false);
    while (!dir.empty() && dir.back() == L'/')
        dir.pop_back();
    return dir + L"/lib";
}

wxString StoreLibraryPath(const wxString& dir, const wchar_t* baseName, const wchar_t* linuxFile) {
    const wxString base = dir.empty() ? PlayerLibraryDir() : dir;
    wxString path = wxDynamicLibrary::CanonicalizeName(baseName);
    if (path.find(L".so") != wxString::npos)
        path = base + L"/" + linuxFile;
    return path;
}

bool OpenStoreLibrary(wxDynamicLibrary& library, const wxString& path, const wchar_t* loadedLine) {
    if (!wxFile::Exists(path))
        return false;
    if (!library.Load(path, wxDL_NOW)) {
        if (wxLog::loglevel >= 0)
            wxLog::log(0, L"Unable to load dll: %s", path);
        return false;
    }
    if (wxLog::loglevel >= 2)
        wxLog::log(2, loadedLine);
    return true;
}
