// Temporary files that are deleted together. Each one is created at once,
// empty, under an unpredictable name in a directory only this user can enter,
// so no other process can plant or read it.
#pragma once

#include <string>
#include <vector>

#include "base/wxfilename.h"
#include "base/wxstring.h"

class TTempFile {
public:
    // A new file "<prefix><random><suffix>" (joined as given, no dot added),
    // registered for DeleteTempFiles. An empty name (IsOk() false) when it
    // could not be created; that is logged.
    static wxFileName AddTempFile(const wxString& prefix, const wxString& suffix);
    // Removes every registered file in registration order, logging each failure,
    // and forgets them all.
    static void DeleteTempFiles();

    // The registered paths, UTF-8.
    static inline std::vector<std::string> TempFiles;
};
