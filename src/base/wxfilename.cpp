/*
 * Cuts and rewrites path text and runs the small file operations that use it. A name is turned to
 * '/' separators when it is built or assigned; the accessors then cut it at the last separator or
 * dot as plain text. GetPath is the exception: it asks the disk whether the name is a directory,
 * so its answer can change with the file system. wxStat zeroes its result before it looks at the
 * file, and the time queries pass those zeros on for a missing one.
 */
#include "base/wxfilename.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomicfile.h"
#include "base/wxdatetime.h"
#include "base/wxfile.h"
#include "base/wxlog.h"

namespace {

template <typename... A>
void nameLog(int level, const wchar_t* fmt, const A&... args) {
    BRN_LOG(level, fmt, args...);
}

bool statDir(const std::string& utf8) {
    struct stat st;
    return !utf8.empty() && stat(utf8.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// SetName, SetExt and AppendDir store text without normalising it, so a backslash can get back
// into a name; one such character then decides for the whole path.
wchar_t separatorOf(const wxString& path) { return path.find(L'\\') != wxString::npos ? L'\\' : L'/'; }

// Split at '/': a leading '/' gives an empty first piece, a trailing '/' no
// empty last piece.
std::vector<std::string> splitSlash(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t slash = text.find('/', start);
        if (slash == std::string::npos) {
            out.push_back(text.substr(start));
            break;
        }
        out.push_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return out;
}

bool isNamedComponent(const std::wstring& c) { return !c.empty() && c != L"." && c != L".."; }
bool isNamedComponent(const std::string& c) { return !c.empty() && c != "." && c != ".."; }

}  // namespace

// ---- wxFileName ----

wxFileName::wxFileName(const wxString& path) : m_path(path) { NormalizePath(); }

// The parts are joined as they are: "a" and "b" give "ab", so the caller supplies any '/'.
wxFileName::wxFileName(const wxString& a, const wxString& b) : m_path(a + b) { NormalizePath(); }

wxFileName::wxFileName(const wxString& a, const wxString& b, const wxString& c) : m_path(a + b + c) { NormalizePath(); }

wxFileName::wxFileName(const wxString& path, int) : m_path(path) { NormalizePath(); }

void wxFileName::NormalizePath() {
    // This must come first, so that a backslash next to a '/' is seen as a double slash below.
    for (auto& c : m_path)
        if (c == L'\\')
            c = L'/';
    // One left-to-right pass: "///" becomes "//".
    for (size_t i = m_path.find(L"//"); i != wxString::npos; i = m_path.find(L"//", i + 1))
        m_path.replace(i, 2, L"/");
}

// Works on text alone, so a symbolic link before a ".." is not followed. Each pass removes the
// leftmost step that qualifies and starts over, because a removal can put another ".." behind a
// name: "a/b/c/../.." becomes "a/b/.." and then "a". Every removal shortens the text, so the loop
// ends.
wxFileName wxFileName::NormalizePath(const wxString& path) {
    wxFileName fn(path);
    wxString& s = fn.m_path;
    bool removed = true;
    while (removed) {
        removed = false;
        for (size_t pos = s.find(L".."); pos != wxString::npos; pos = s.find(L"..", pos + 1)) {
            // A parent step: "/.." followed by '/' or the end.
            if (pos < 2 || s[pos - 1] != L'/')
                continue;
            if (pos + 2 < s.size() && s[pos + 2] != L'/')
                continue;
            size_t compEnd = pos - 1;  // the '/' before the dots
            size_t prevSlash = s.rfind(L'/', compEnd - 1);
            if (prevSlash == wxString::npos)
                continue;  // first component, nothing before it
            // An empty component ("a//..") is not a name: removing it with the
            // step would point one level too high.
            if (!isNamedComponent(s.substr(prevSlash + 1, compEnd - prevSlash - 1)))
                continue;
            // In "a/b/../c" pos is 4 and prevSlash 1, so five characters go and "a/c" is left,
            // with the slash that followed the dots.
            s.erase(prevSlash, pos + 2 - prevSlash);
            removed = true;
            break;
        }
    }
    return fn;
}

wxString wxFileName::GetFullPath(int format) const {
    wxString out = m_path;
    if (format == 1)
        for (auto& c : out)
            if (c == L'\\')
                c = L'/';
    return out;
}

// A directory comes back without an added '/', while a cut path ends in one; code that uses the
// result must cope with both. A bare file name gives an empty path.
wxString wxFileName::GetPath() const {
    if (statDir(m_path.mb_str()))
        return m_path;
    size_t slash = m_path.rfind(L'/');
    if (slash == wxString::npos)
        return wxString();
    return wxString(m_path.substr(0, slash + 1));
}

wxString wxFileName::GetFullName() const {
    size_t sep = m_path.rfind(separatorOf(m_path));
    if (sep == wxString::npos)
        return m_path;
    return wxString(m_path.substr(sep + 1));
}

wxString wxFileName::GetName() const {
    wxString full = GetFullName();
    size_t dot = full.rfind(L'.');
    if (dot == wxString::npos)
        return full;
    return wxString(full.substr(0, dot));
}

wxString wxFileName::GetExt() const {
    size_t dot = m_path.rfind(L'.');
    if (dot == wxString::npos)
        return wxString();
    return wxString(m_path.substr(dot + 1));
}

// The '::' is needed: the member hides the free function, and a plain SetExt would not accept two
// arguments.
void wxFileName::SetExt(const wxString& ext) { ::SetExt(m_path, ext); }

// A dot before the last separator belongs to a directory, so "a.b/c" renamed to "x" gives "a.b/x",
// while "a/c.txt" keeps its extension and gives "a/x.txt".
void wxFileName::SetName(const wxString& name) {
    size_t sep = m_path.rfind(separatorOf(m_path));
    size_t start = sep == wxString::npos ? 0 : sep + 1;
    size_t dot = m_path.rfind(L'.');
    if (dot == wxString::npos || dot < start)
        m_path.replace(start, wxString::npos, name);
    else
        m_path.replace(start, dot - start, name);
}

void wxFileName::SetFullName(const wxString& name) {
    m_path = GetPath() + name;
    NormalizePath();
}

void wxFileName::AppendDir(const wxString& dir) {
    size_t sep = m_path.rfind(separatorOf(m_path));
    size_t at = sep == wxString::npos ? 0 : sep + 1;
    m_path.insert(at, dir + L"/");
}

void wxFileName::AssignDir(const wxString& dir) {
    m_path = dir + L"/" + GetFullName();
    NormalizePath();
}

void wxFileName::Assign(const wxString& path) {
    m_path = path;
    NormalizePath();
}

void wxFileName::Assign(const wxCharBuffer& utf8) { Assign(wxString(utf8.data(), utf8.length())); }

void wxFileName::MakeRelativeTo(const wxFileName& base) {
    wxString p = base.GetPath();
    if (p.empty() || m_path.compare(0, p.size(), p) == 0)
        m_path.erase(0, p.size());
    // An existing base directory has no trailing '/', so cutting "/a" from "/a/b" leaves "/b";
    // this step makes it "b".
    if (!m_path.empty() && m_path[0] == L'/')
        m_path.erase(0, 1);
}

void wxFileName::MakeRelativeTo() { MakeRelativeTo(wxFileName(GetCwd())); }

// The last piece counts as the file name and is dropped. "/a/f" gives "" for the root and "a", so
// GetDirCount returns 2 for it.
std::vector<std::string> wxFileName::GetDirs() {
    NormalizePath();
    std::vector<std::string> parts = splitSlash(m_path.mb_str());
    if (!parts.empty())
        parts.pop_back();
    return parts;
}

int wxFileName::GetDirCount() { return static_cast<int>(GetDirs().size()); }

bool wxFileName::FileExists() const { return wxFile::Exists(m_path); }

// When the name is not a directory itself, this tests the one that would hold it; a bare file name
// then gives false.
bool wxFileName::DirExists() const { return statDir(GetPath().mb_str()); }

bool wxFileName::DirExists(const wxString& path) { return statDir(path.mb_str()); }

// Settles the component list before creating anything, so "new/../b" creates "b" alone. The two
// int arguments are ignored. An empty list returns true with nothing made, and after a failure the
// directories already created stay.
bool wxFileName::Mkdir(const wxString& path, int, int) {
    std::vector<std::string> parts = splitSlash(NormalizePath(path).GetFullPath().mb_str());
    std::vector<std::string> walk;
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::string& c = parts[i];
        if (c == ".." && !walk.empty()) {
            if (isNamedComponent(walk.back())) {
                walk.pop_back();
                continue;
            }
            // The parent of the root is the root; "../.." and "./.." keep
            // their meaning instead of collapsing to the working directory.
            if (walk.size() == 1 && walk[0].empty())
                continue;
        } else if (c.empty() && i != 0) {
            continue;
        }
        walk.push_back(c);
    }
    std::string prefix;
    for (size_t i = 0; i < walk.size(); ++i) {
        if (i == 0)
            prefix = walk[0].empty() ? "/" : walk[0];
        else {
            if (prefix != "/")
                prefix += '/';
            prefix += walk[i];
        }
        if (statDir(prefix))
            continue;
        // Another process may create the directory after the check above, so EEXIST is accepted
        // when a directory is there; a plain file of that name still fails.
        if (::mkdir(prefix.c_str(), 0775) != 0 && !(errno == EEXIST && statDir(prefix))) {
            nameLog(0, L"Error creating directory %s", prefix);
            return false;
        }
    }
    return true;
}

wxString wxFileName::GetCwd() {
    // pathconf gives -1 when there is no limit to report. A path longer than the buffer makes
    // getcwd fail, which returns an empty text.
    long max = pathconf(".", _PC_PATH_MAX);
    if (max <= 0 || max > 65536)
        max = 4096;
    std::vector<char> buf(static_cast<size_t>(max) + 1);
    if (!getcwd(buf.data(), buf.size()))
        return wxString();
    return wxString(buf.data());
}

void wxFileName::SetCwd() const {
    std::string dir = GetPath().mb_str();
    if (!dir.empty() && chdir(dir.c_str()) != 0) {
        // The result is not reported; the working directory stays as it was.
    }
}

void wxFileName::SetCwd(const wxString& dir) { wxFileName(dir).SetCwd(); }

// The result does not tell whether the file exists: for a missing one each requested output is set
// from 0.
bool wxFileName::GetTimes(wxDateTime* access, wxDateTime* modification, wxDateTime* change) const {
    wxStructStat st;
    wxStat(*this, &st);
    if (access)
        access->Set(st.st_atime_);
    if (modification)
        modification->Set(st.st_mtime_);
    if (change)
        change->Set(st.st_ctime_);
    return true;
}

// ---- free functions ----

void wxStat(const wxFileName& name, wxStructStat* st) {
    if (!st)
        return;
    *st = wxStructStat();
    struct stat s;
    std::memset(&s, 0, sizeof(s));
    std::string utf8 = name.GetFullPath().mb_str();
    if (utf8.empty() || stat(utf8.c_str(), &s) != 0)
        return;
    st->st_dev = static_cast<uint32_t>(s.st_dev);
    st->st_ino = static_cast<uint16_t>(s.st_ino);
    st->st_mode = static_cast<uint32_t>(s.st_mode) & 0xFFFFu;
    st->st_nlink = static_cast<uint32_t>(s.st_nlink);
    st->st_uid = static_cast<uint32_t>(s.st_uid);
    st->st_gid = static_cast<uint32_t>(s.st_gid);
    st->st_rdev = static_cast<uint32_t>(s.st_rdev);
    st->st_size = static_cast<uint32_t>(s.st_size);
    st->st_blksize = static_cast<int64_t>(s.st_blksize);
    st->st_blocks = static_cast<uint64_t>(s.st_blocks);
    st->st_atime_ = static_cast<int64_t>(s.st_atim.tv_sec);
    st->st_mtime_ = static_cast<int64_t>(s.st_mtim.tv_sec);
    st->st_ctime_ = static_cast<int64_t>(s.st_ctim.tv_sec);
}

int64_t wxFileModificationTime(const wxString& path) {
    wxStructStat st;
    wxStat(wxFileName(path), &st);
    return st.st_mtime_;
}

bool wxRemoveFile(const wxString& path) {
    std::string utf8 = path.mb_str();
    if (!utf8.empty() && ::unlink(utf8.c_str()) == 0)
        return true;
    nameLog(0, L"couldn't unlink %s", path);
    return false;
}

bool wxRenameFile(const wxString& from, const wxString& to) {
    std::string a = from.mb_str(), b = to.mb_str();
    if (!a.empty() && !b.empty() && ::rename(a.c_str(), b.c_str()) == 0)
        return true;
    nameLog(0, L"couldn't rename %s to %s", from, to);
    return false;
}

bool wxCopyFile(const wxString& from, const wxString& to) {
    std::string src = from.mb_str(), dst = to.mb_str();
    if (src.empty() || dst.empty())
        return false;
    // Opened before the writer, so a missing source returns before a temporary is started, and
    // without a log line.
    FILE* in = fopen(src.c_str(), "rb");
    if (!in)
        return false;
    // The copy goes to a temporary beside the target and replaces it only when
    // complete, so a failed copy never destroys the file it was to replace.
    TAtomicFileWriter out;
    if (!out.Open(dst)) {
        fclose(in);
        nameLog(1, L"couldn't copy %s to %s: %s", from, to, out.Error());
        return false;
    }
    char buf[8192];
    bool ok = true;
    for (;;) {
        // Only a count of 0 ends the loop; it means the end or a read error, and ferror below
        // tells which.
        size_t n = fread(buf, 1, sizeof(buf), in);
        if (n == 0)
            break;
        if (!out.Write(buf, n)) {
            ok = false;
            break;
        }
    }
    if (ferror(in))
        ok = false;  // e.g. the source is a directory
    fclose(in);
    // Commit is not reached after a failed read or write. If the writer has no error text, the
    // failure came from the source, hence "read error".
    if (!ok || !out.Commit()) {
        out.Abort();
        nameLog(1, L"couldn't copy %s to %s: %s", from, to,
                out.Error().empty() ? std::string("read error") : out.Error());
        return false;
    }
    wxStructStat st;
    wxStat(wxFileName(from), &st);
    chmod(dst.c_str(), static_cast<mode_t>(st.st_mode & 07777));
    return true;
}

wxString wxGetUserId() {
    const char* v = getenv("username");
    return v ? wxString(v) : wxString();
}

void SetExt(wxString& path, const wxString& ext) {
    // ext comes without a dot: with "bak" both "a.txt" and "a" become "a.bak".
    size_t dot = path.rfind(L'.');
    if (dot == wxString::npos) {
        path += L".";
        path += ext;
    } else {
        path.replace(dot + 1, wxString::npos, ext);
    }
}

wxString CheckIfDirExists(const wxString& path) { return wxFileName::DirExists(path) ? path : wxString(); }

wxString GetFolder(int) { return wxString(); }

// Walks the name once, with p as the position in the pattern. "abc.txt" fits "*.txt": the '*'
// takes "abc", the '.' moves p to 2, and the rest is compared one by one. "a.b.txt" does not fit,
// since its first '.' ends the '*' and 'b' then meets 't'.
bool fastMatching(const wxString& name, const wxString& pattern) {
    if (pattern.empty())
        return true;
    size_t p = 0;
    for (size_t i = 0; i < name.size(); ++i) {
        if (p < pattern.size() && pattern[p] == L'*') {
            // No backtracking: the first character equal to the one after the
            // '*' ends the '*'.
            if (p + 1 < pattern.size() && pattern[p + 1] == name[i])
                p += 2;
        } else if (p >= pattern.size() || pattern[p] != name[i]) {
            return false;
        } else {
            ++p;
        }
    }
    // p never exceeds the pattern size, so the second test reads a real character. It lets "ab"
    // fit "ab*", where the '*' takes nothing.
    return p == pattern.size() || pattern[p] == L'*';
}
