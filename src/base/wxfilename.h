// File names and the small file operations of the engine.
// Paths are held with '/' as separator; their UTF-8 form goes to the system.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "base/wxstring.h"

class wxDateTime;

class wxFileName {
public:
    wxFileName() = default;
    wxFileName(const wxString& path);
    wxFileName(const wxString& a, const wxString& b);
    wxFileName(const wxString& a, const wxString& b, const wxString& c);
    wxFileName(const wxString& path, int unused);

    const wxString& GetFullPath() const { return m_path; }
    wxString GetFullPath(int format) const;
    bool IsOk() const { return !m_path.empty(); }
    bool IsAbsolute() const { return !m_path.empty() && m_path[0] == L'/'; }

    // An existing directory gives the whole path; otherwise the text up to and
    // including the last '/'.
    wxString GetPath() const;
    wxString GetFullName() const;
    wxString GetName() const;
    wxString GetExt() const;
    void SetExt(const wxString& ext);
    void SetName(const wxString& name);
    void SetFullName(const wxString& name);
    void AppendDir(const wxString& dir);
    void AssignDir(const wxString& dir);
    void Assign(const wxString& path);
    void Assign(const wxCharBuffer& utf8);
    void Clear() { m_path.clear(); }
    void MakeAbsolute() {}
    void MakeRelativeTo(const wxFileName& base);
    void MakeRelativeTo();
    bool SameAs(const wxFileName& other) const { return m_path == other.m_path; }
    bool operator==(const wxFileName& other) const { return m_path == other.m_path; }

    // UTF-8 directory components (normalises the path first).
    std::vector<std::string> GetDirs();
    int GetDirCount();

    // Backslashes become '/', then "//" becomes "/" in one pass.
    void NormalizePath();
    // The same, then "name/.." steps are removed.
    static wxFileName NormalizePath(const wxString& path);

    bool FileExists() const;
    bool Exists() const { return FileExists(); }
    bool DirExists() const;
    static bool DirExists(const wxString& path);
    // Creates every missing directory along path with mode 0775.
    static bool Mkdir(const wxString& path, int perm = 0777, int flags = 0);
    bool Mkdir() const { return Mkdir(GetPath()); }
    static wxString GetCwd();
    void SetCwd() const;
    static void SetCwd(const wxString& dir);
    bool GetTimes(wxDateTime* access, wxDateTime* modification, wxDateTime* change) const;

private:
    wxString m_path;
};

struct wxStructStat {
    uint32_t st_dev = 0;
    uint16_t st_ino = 0;
    uint32_t st_mode = 0;
    uint32_t st_nlink = 0;
    uint32_t st_uid = 0;
    uint32_t st_gid = 0;
    uint32_t st_rdev = 0;
    uint32_t st_size = 0;
    int64_t st_blksize = 0;
    uint64_t st_blocks = 0;
    int64_t st_atime_ = 0;
    int64_t st_mtime_ = 0;
    int64_t st_ctime_ = 0;
};

// A missing file leaves *st all zero.
void wxStat(const wxFileName& name, wxStructStat* st);
int64_t wxFileModificationTime(const wxString& path);
bool wxRemoveFile(const wxString& path);
bool wxRenameFile(const wxString& from, const wxString& to);
// Replaces `to` only once the whole copy is on disk; false on any failure.
bool wxCopyFile(const wxString& from, const wxString& to);
wxString wxGetUserId();
void SetExt(wxString& path, const wxString& ext);
wxString CheckIfDirExists(const wxString& path);
wxString GetFolder(int kind);
// The engine's '*' wildcard: case-sensitive, no backtracking, no '?'.
bool fastMatching(const wxString& name, const wxString& pattern);
