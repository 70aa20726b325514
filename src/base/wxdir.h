// Directory listings.
#pragma once

#include <vector>

#include "base/wxstring.h"

// 1 lists regular files, 2 directories, anything else every entry.
typedef int wxDirFlag;
enum { wxDIR_FILES = 1, wxDIR_DIRS = 2 };

class wxDir {
public:
    wxDir() = default;
    ~wxDir();
    wxDir(const wxDir&) = delete;
    wxDir& operator=(const wxDir&) = delete;

    bool Open(const wxString& path);
    bool IsOpened() const { return m_handle != nullptr; }
    static bool Exists(const wxString& path);
    bool GetFirst(wxString* name, const wxString& pattern, wxDirFlag flags);
    bool GetNext(wxString* name);

    // Regular files below dir at any depth, relative to the top of the walk.
    static void GetAllFiles(const wxString& dir, std::vector<wxString>& files, const wxString& base = wxString());
    // Bare names of the subdirectories of dir.
    static void GetDirectories(const wxString& dir, std::vector<wxString>& names);

private:
    void close();

    void* m_handle = nullptr;  // DIR*
    wxString m_pattern;
    wxString m_path;
    wxDirFlag m_flags = 0;
};

// Shows nothing; leaves `path` alone and returns 0.
int wxDirDialog(const wxString& title, const wxString& start, wxString& path);
