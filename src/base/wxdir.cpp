/*
 * Lists directories through the POSIX directory stream and collects files and subdirectories on
 * top of that. Open comes first, then GetFirst stores the filter and GetNext reads on until an
 * entry passes it. GetFirst does not rewind, so a fresh listing needs Open again. The recursive
 * collector handles subdirectories before a directory's own files.
 */
#include "base/wxdir.h"

#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

#include "base/wxfilename.h"

wxDir::~wxDir() { close(); }

void wxDir::close() {
    if (m_handle)
        closedir(static_cast<DIR*>(m_handle));
    m_handle = nullptr;
}

bool wxDir::Open(const wxString& path) {
    // Lets one object be opened repeatedly without leaking a stream.
    close();
    m_path = path;
    std::string utf8 = path.mb_str();
    m_handle = utf8.empty() ? nullptr : opendir(utf8.c_str());
    return m_handle != nullptr;
}

bool wxDir::Exists(const wxString& path) { return wxFileName::DirExists(path); }

bool wxDir::GetFirst(wxString* name, const wxString& pattern, wxDirFlag flags) {
    if (!m_handle)
        return false;
    m_flags = flags;
    m_pattern = pattern;
    return GetNext(name);
}

bool wxDir::GetNext(wxString* name) {
    if (!m_handle)
        return false;
    while (dirent* e = readdir(static_cast<DIR*>(m_handle))) {
        wxString entry(e->d_name);
        // Written for rejected entries too, so name counts only after a true return.
        if (name)
            *name = entry;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN && (m_flags == 1 || m_flags == 2)) {
            // Some file systems leave the type out of the listing.
            struct stat st;
            std::string full = m_path.mb_str() + "/" + e->d_name;
            // Unlike stat, lstat does not follow links, so a symbolic link passes neither the file
            // nor the directory filter.
            if (lstat(full.c_str(), &st) == 0)
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (m_flags == 1 && type != DT_REG)
            continue;
        if (m_flags == 2 && type != DT_DIR)
            continue;
        // Without this, the recursive collector would descend into the same directory or its
        // parent without end.
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (!m_pattern.empty() && !fastMatching(entry, m_pattern))
            continue;
        return true;
    }
    return false;
}

void wxDir::GetAllFiles(const wxString& dir, std::vector<wxString>& files, const wxString& base) {
    // Settled in the outermost call and handed down, so that nested paths stay relative to the
    // start: with strip at data/, the path data/a/b.txt becomes a/b.txt.
    wxString strip = base.empty() ? wxFileName(dir + L"/").GetFullPath() : base;
    std::vector<wxString> subdirs;
    GetDirectories(dir, subdirs);
    for (const wxString& sub : subdirs)
        GetAllFiles(wxFileName(dir + L"/" + sub).GetFullPath(), files, strip);
    wxDir d;
    if (!d.Open(dir))
        return;
    wxString name;
    for (bool ok = d.GetFirst(&name, L"*", wxDIR_FILES); ok; ok = d.GetNext(&name)) {
        wxString path = wxFileName(dir + L"/" + name).GetFullPath();
        size_t at = strip.empty() ? wxString::npos : path.find(strip);
        if (at != wxString::npos)
            path.erase(at, strip.size());
        files.push_back(path);
    }
}

// Appends to names without clearing it; a directory that cannot be opened adds nothing.
void wxDir::GetDirectories(const wxString& dir, std::vector<wxString>& names) {
    wxDir d;
    if (!d.Open(dir))
        return;
    wxString name;
    for (bool ok = d.GetFirst(&name, L"*", wxDIR_DIRS); ok; ok = d.GetNext(&name))
        names.push_back(name);
}

// Shows no dialog: it returns 0 and leaves the third argument untouched.
int wxDirDialog(const wxString&, const wxString&, wxString&) { return 0; }
