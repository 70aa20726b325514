/*
 * Builds the path of a store client library and loads it from there. An unknown folder travels as
 * an empty string from the folder lookup through the path to the loader, which then returns false.
 */
#include "store/storeLibrary.h"

#include "base/standardpaths.h"
#include "base/wxdynlib.h"
#include "base/wxfile.h"
#include "base/wxlog.h"

wxString PlayerLibraryDirOf(wxString executableDir) {
    // An executable whose folder is unknown has no library folder: "/lib"
    // would be the system's.
    if (executableDir.empty())
        return wxString();
    // Stopping at one character keeps the root: "/opt/app//" gives "/opt/app/lib", "/" gives
    // "/lib" rather than "//lib".
    while (executableDir.size() > 1 && executableDir.back() == L'/')
        executableDir.pop_back();
    return executableDir == L"/" ? wxString(L"/lib") : executableDir + L"/lib";
}

wxString PlayerLibraryDir() { return PlayerLibraryDirOf(TStandardPaths().GetResourcesDir(false)); }

wxString StoreLibraryPath(const wxString& dir, const wchar_t* baseName, const wchar_t* linuxFile) {
    const wxString base = dir.empty() ? PlayerLibraryDir() : dir;
    wxString path = wxDynamicLibrary::CanonicalizeName(baseName);
    // Only a ".so" name is replaced; any other canonical name is returned without `dir`.
    if (path.find(L".so") != wxString::npos)
        path = base.empty() ? wxString() : base + L"/" + linuxFile;
    return path;
}

bool OpenStoreLibrary(wxDynamicLibrary& library, const wxString& path, const wchar_t* loadedLine) {
    if (path.empty() || !wxFile::Exists(path))
        return false;
    // wxDL_NOW resolves symbols at once, so an unresolved one fails here, not at a later call.
    if (!library.Load(path, wxDL_NOW)) {
        BRN_LOG(0, L"Unable to load dll: %s", path);
        return false;
    }
    BRN_LOG(2, loadedLine);
    return true;
}
