#include "store/storeLibrary.h"

#include "base/standardpaths.h"
#include "base/wxdynlib.h"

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
