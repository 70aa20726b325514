// Files and directories for scripts over the platform layer's file services.
// Every path a script passes goes through ZbResolveScriptPath first, so no
// "../", absolute path or symbolic link leads a script out of the game's
// folders; a refused path fails as the native fails otherwise.

#include "zorbel/runtime/library/ZbFiles.h"

#include <algorithm>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "base/standardpaths.h"
#include "base/wxdatetime.h"
#include "base/wxdir.h"
#include "base/wxfilename.h"
#include "base/wxlog.h"
#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelRuntime.h"
#include "zorbel/runtime/library/ZbDateTime.h"
#include "zorbel/runtime/library/ZbStrings.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPathPrefix = "brnpath:";

// Removes one prefix at most, so "brnpath:a.txt" becomes "a.txt" and a second prefix would stay as
// part of the name.
std::string_view DropPrefix(std::string_view given) {
    if (given.substr(0, kPathPrefix.size()) == kPathPrefix)
        given.remove_prefix(kPathPrefix.size());
    return given;
}

// Absolute, normal, and resolved through every symbolic link that exists;
// empty when the path cannot be resolved.
std::string Resolve(std::string_view text) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(std::string(text)), ec);
    if (ec)
        return std::string();
    // The text is folded before links are read, so "link/../b" becomes "b" whatever the link
    // points to. Callers must therefore open the returned string and not the one they were given.
    p = fs::weakly_canonical(p.lexically_normal(), ec);
    if (ec)
        return std::string();
    std::string s = p.lexically_normal().string();
    // Trailing slashes go so that Inside can compare paths and roots as plain text; the size test
    // keeps "/" itself.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// Both arguments must come from Resolve. The slash test after the prefix keeps neighbours out:
// with root "/game", "/game/a" passes but "/gamedata" fails, as its character at index 5 is "d".
// Root "/" needs its own case because the character after it is not a slash.
bool Inside(const std::string& path, const std::string& root) {
    if (root.empty())
        return false;
    if (root == "/")
        return true;
    return path == root ||
           (path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

// A link that is still there after resolving points nowhere yet; opening it
// for writing would create its target wherever it points.
bool HasDanglingLink(const std::string& path) {
    fs::path prefix;
    for (const fs::path& part : fs::path(path)) {
        prefix /= part;
        std::error_code ec;
        // symlink_status looks at the link itself; following it would only report that the target
        // is missing.
        if (fs::is_symlink(fs::symlink_status(prefix, ec)))
            return true;
    }
    return false;
}

std::string Text(const zb_string* s) { return s ? std::string(s->View()) : std::string(); }

zb_File* NewFile() {
    auto* object = static_cast<zb_File*>(zbAllocObject(sizeof(zb_File)));
    if (!object)
        jit_fail("out of memory");
    object->vtable = zb_File::Table();
    object->count = 1;
    // The wxFile is constructed in place in the allocated block, and Destroy is the matching
    // destructor call.
    new (&object->file) wxFile();
    return object;
}

void Destroy(void* self) { static_cast<zb_File*>(self)->file.~wxFile(); }

// The object comes back even when the path is refused or the open fails, so the result is not null
// in those cases and a script has to ask F_IsOpened.
zb_File* Open(const zb_string* name, const char* mode, bool forRead) {
    zb_File* object = NewFile();
    std::string path;
    if (ZbResolveScriptPath(Text(name), forRead, path))
        object->file.Open(wxString(path.c_str()), mode);
    return object;
}

bool WriteWhole(const zb_string* name, const zb_string* text, const char* mode) {
    std::string path;
    if (!ZbResolveScriptPath(Text(name), false, path))
        return false;
    wxFile file;
    if (!file.Open(wxString(path.c_str()), mode))
        return false;
    const std::string_view bytes = text ? text->View() : std::string_view();
    // Null text counts as empty. The write is then skipped and opening alone has the effect: "wb"
    // leaves an empty file, "a" leaves the contents as they were.
    if (!bytes.empty())
        file.Write(bytes.data(), bytes.size());
    return file.Close();
}

// 0 access, 1 modification, 2 creation (the status change time here).
void FileTime(zb_DateTime* out, const zb_string* name, int which) {
    std::string path;
    // A refused path keeps this 0, so the caller gets the start of 1970 in local time and no
    // error.
    int64_t seconds = 0;
    if (ZbResolveScriptPath(Text(name), true, path)) {
        wxDateTime times[3];
        wxFileName(wxString(path.c_str())).GetTimes(&times[0], &times[1], &times[2]);
        seconds = times[which].GetTicks();
    }
    std::memset(out, 0, sizeof *out);
    // Both halves are filled from the same seconds, because DateTime readers use the parts while
    // Diff uses time.
    out->time = seconds;
    const time_t t = static_cast<time_t>(seconds);
    if (!localtime_r(&t, &out->parts))
        std::memset(&out->parts, 0, sizeof out->parts);
}

varr* Strings(const std::vector<std::string>& names) {
    varr* array = ZbNewArray(varr_addr_string, static_cast<int64_t>(names.size()));
    auto* cells = reinterpret_cast<zb_string*>(array->Elements());
    for (size_t i = 0; i < names.size(); ++i) {
        // Each cell must be a valid empty string before Set may work on it.
        zb_string::Init(&cells[i]);
        cells[i].Set(names[i]);
    }
    return array;
}

// Subdirectories first, each with its own subdirectories first, then the
// files directly inside; symbolic links are neither followed nor listed.
void Walk(const fs::path& dir, const std::string& relative, std::vector<std::string>& files) {
    std::vector<std::string> subdirs, here;
    std::error_code ec;
    // A folder that cannot be opened adds nothing, and an error midway ends the loop but keeps the
    // names found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        const fs::file_status st = it->symlink_status(sec);
        if (sec)
            continue;
        if (fs::is_directory(st))
            subdirs.push_back(it->path().filename().string());
        else if (fs::is_regular_file(st))
            here.push_back(it->path().filename().string());
    }
    // Directory iteration has no defined order, so sorting makes the result repeatable. A folder
    // holding b.txt and a/c.txt gives "a/c.txt", then "b.txt".
    std::sort(subdirs.begin(), subdirs.end());
    std::sort(here.begin(), here.end());
    for (const std::string& sub : subdirs)
        Walk(dir / sub, relative + sub + "/", files);
    for (const std::string& name : here)
        files.push_back(relative + name);
}

}  // namespace

namespace {
std::string& GameFolder() {
    // Created on first use and not destroyed, so it can be used during static initialisation and
    // at exit.
    static auto* folder = new std::string();
    return *folder;
}
}  // namespace

void ZbSetGameFolder(const std::string& folder) { GameFolder() = folder; }

// The folder set by ZbSetGameFolder wins, otherwise the resources directory is taken. It is
// resolved anew on each call, so a relative folder follows the current working directory. An empty
// result means there is no root.
std::string ZbGameFolderRoot() {
    const std::string text = GameFolder().empty() ? TStandardPaths().GetResourcesDir(true).mb_str() : GameFolder();
    return text.empty() ? std::string() : Resolve(text);
}

// Roots pass through the same Resolve as script paths, because Inside compares text: a temp folder
// reached through a link would otherwise not match its own files. A root that fails to resolve is
// empty, and Inside matches nothing against it.
std::vector<std::string> ZbScriptPathRoots() {
    TStandardPaths paths;
    std::vector<std::string> roots;
    if (std::string game = ZbGameFolderRoot(); !game.empty())
        roots.push_back(game);
    for (const wxString& dir : {paths.GetConfigDir(), paths.GetTempDir()}) {
        const std::string text = dir.mb_str();
        if (!text.empty())
            roots.push_back(Resolve(text));
    }
    return roots;
}

// On false, out is empty; on true, it holds the resolved absolute path. The roots must be resolved
// already, and given must not view the contents of out, which is cleared first. A relative path is
// taken from the working directory, not from a root.
bool ZbResolvePathIn(std::string_view given, const std::vector<std::string>& roots, std::string& out) {
    out.clear();
    given = DropPrefix(given);
    // A path with a NUL in it would name another file in the C library.
    if (given.empty() || given.find('\0') != std::string_view::npos)
        return false;
    const std::string resolved = Resolve(given);
    if (resolved.empty() || HasDanglingLink(resolved))
        return false;
    for (const std::string& root : roots)
        if (Inside(resolved, root)) {
            out = resolved;
            return true;
        }
    return false;
}

bool ZbResolveScriptPath(std::string_view given, bool forRead, std::string& out) {
    const std::string_view bare = DropPrefix(given);
    // With loadFilesFromNet set, a relative name for reading is handed on as text without its
    // prefix, so callers may receive a relative name here. Writes and absolute paths still go
    // through the roots.
    if (forRead && loadFilesFromNet && !bare.empty() && bare.front() != '/' &&
        bare.find('\0') == std::string_view::npos) {
        out.assign(bare);
        return true;
    }
    // This passes given and not bare, since ZbResolvePathIn drops the prefix itself and a second
    // removal would change the name.
    if (ZbResolvePathIn(given, ZbScriptPathRoots(), out))
        return true;
    BRN_LOG(wxLOG_Warning, L"script path refused: %s",
            std::string(given.substr(0, std::min<size_t>(given.size(), strnlen(given.data(), given.size())))));
    return false;
}

void** zb_File::Table() { return NativeObjectTable<&Destroy>(); }

void* zb_File::OpenRead(const zb_string* file) { return Open(file, "rb", true); }
void* zb_File::OpenWrite(const zb_string* file) { return Open(file, "wb", false); }
void* zb_File::OpenAppend(const zb_string* file) { return Open(file, "a", false); }

void zb_File::ReadAllText(zb_string* out, const zb_string* file) {
    // Done before any return, so a refused path still leaves the caller a valid empty string.
    zb_string::Init(out);
    std::string path;
    if (!ZbResolveScriptPath(Text(file), true, path))
        return;
    std::string bytes;
    try {
        bytes = file_get_contents(path.c_str());
    } catch (const std::bad_alloc&) {
        // Running out of memory on a huge file becomes a script failure here, so the exception
        // does not escape to the caller.
        jit_fail("out of memory");
    }
    out->Set(bytes);
}

void zb_File::WriteAllText(const zb_string* file, const zb_string* text) { WriteWhole(file, text, "wb"); }
void zb_File::AppendAllText(const zb_string* file, const zb_string* text) { WriteWhole(file, text, "a"); }

bool zb_File::Exists(const zb_string* file) {
    std::string path;
    return ZbResolveScriptPath(Text(file), true, path) && wxFile::Exists(wxString(path.c_str()));
}

// Asks for write access, so the path is checked against the roots even when loadFilesFromNet is
// set. The path is already resolved, so naming a link acts on its target.
bool zb_File::Delete(const zb_string* file) {
    std::string path;
    return ZbResolveScriptPath(Text(file), false, path) && wxRemoveFile(wxString(path.c_str()));
}

bool zb_File::Rename(const zb_string* file, const zb_string* newName) {
    std::string from, to;
    // Both names must be accepted before anything is moved.
    if (!ZbResolveScriptPath(Text(file), false, from) || !ZbResolveScriptPath(Text(newName), false, to))
        return false;
    return wxRenameFile(wxString(from.c_str()), wxString(to.c_str()));
}

void zb_File::GetCreationTime(zb_DateTime* out, const zb_string* file) { FileTime(out, file, 2); }
void zb_File::GetLastAccessTime(zb_DateTime* out, const zb_string* file) { FileTime(out, file, 0); }
void zb_File::GetLastWriteTime(zb_DateTime* out, const zb_string* file) { FileTime(out, file, 1); }

void zb_File::Close(zb_File* self) {
    if (self)
        self->file.Close();
}

int32_t zb_File::Write(zb_File* self, const zb_string* data) {
    if (!self || !data || data->View().empty())
        return 0;
    return static_cast<int32_t>(self->file.Write(data->data, data->size));
}

// Reads over the front of data, which grows to len if shorter but is not cut. With data "abcdef"
// and len 4, reading "WXYZ" gives "WXYZef" and returns 4. With empty data and only "hi" left in
// the file, data becomes "hi" and two NULs and the result is 2, so a script needs the count to
// know which bytes are new.
int32_t zb_File::Read(zb_File* self, zb_string* data, int32_t len) {
    if (!self || !data || len <= 0)
        return 0;
    std::string buffer;
    try {
        // Works on a copy, so data stays unchanged until Set.
        buffer.assign(data->View());
        if (buffer.size() < static_cast<size_t>(len))
            buffer.resize(static_cast<size_t>(len), '\0');
    } catch (const std::bad_alloc&) {
        jit_fail("out of memory");
    }
    const size_t n = self->file.Read(buffer.data(), static_cast<size_t>(len));
    data->Set(buffer);
    return static_cast<int32_t>(n);
}

bool zb_File::Seek(zb_File* self, int32_t pos) { return Seek_1(self, pos, 0); }

bool zb_File::Seek_1(zb_File* self, int32_t pos, int32_t from) {
    if (!self || from < 0 || from > 2)
        return false;
    // A negative pos keeps its sign when widened: -10 arrives as 2^64 - 10, the bit pattern of a
    // 64-bit -10.
    return self->file.Seek(static_cast<unsigned long long>(static_cast<int64_t>(pos)), from);
}

int64_t zb_File::F_Length(zb_File* self) { return self ? self->file.Length() : 0; }
int64_t zb_File::F_Position(zb_File* self) { return self ? self->file.Tell() : 0; }
bool zb_File::F_IsOpened(zb_File* self) { return self && self->file.IsOpened(); }

bool zb_Directory::Create(const zb_string* dir) {
    std::string path;
    return ZbResolveScriptPath(Text(dir), false, path) && wxFileName::Mkdir(wxString(path.c_str()));
}

varr* zb_Directory::GetFiles(const zb_string* dir) {
    std::string path;
    std::vector<std::string> files;
    const std::string given = Text(dir);
    if (ZbResolveScriptPath(given, true, path)) {
        std::error_code ec;
        if (fs::is_directory(fs::symlink_status(path, ec)))
            Walk(path, std::string(), files);
        // Files directly inside keep a leading slash unless the text ends with one.
        if (!given.empty() && given.back() != '/')
            for (std::string& f : files)
                if (f.find('/') == std::string::npos)
                    f.insert(0, "/");
    }
    return Strings(files);
}

// Lists one level of bare names, sorted. Links to folders are left out because symlink_status does
// not follow them. A refused or unreadable path gives an array without elements.
varr* zb_Directory::GetDirectories(const zb_string* dir) {
    std::string path;
    std::vector<std::string> names;
    if (ZbResolveScriptPath(Text(dir), true, path)) {
        std::error_code ec;
        for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code sec;
            if (fs::is_directory(it->symlink_status(sec)) && !sec)
                names.push_back(it->path().filename().string());
        }
        std::sort(names.begin(), names.end());
    }
    return Strings(names);
}

bool zb_Directory::Exists(const zb_string* dir) {
    std::string path;
    return ZbResolveScriptPath(Text(dir), true, path) && wxDir::Exists(wxString(path.c_str()));
}

bool zb_Directory::Delete(const zb_string* dir) { return zb_File::Delete(dir); }
bool zb_Directory::Rename(const zb_string* file, const zb_string* newName) { return zb_File::Rename(file, newName); }

namespace {

// Backslashes become slashes and runs of slashes one slash.
void NormalizePath(zb_wstring* p) {
    if (!p || !p->data)
        return;
    // Compacts in place: w does not pass r, so no character is overwritten before it is read. The
    // six characters a\\b/c become a/b/c, because the second backslash finds a slash already
    // written at w - 1. A single leading slash stays.
    uint64_t w = 0;
    for (uint64_t r = 0; r < p->size; ++r) {
        const char32_t c = p->data[r] == U'\\' ? U'/' : p->data[r];
        if (c == U'/' && w > 0 && p->data[w - 1] == U'/')
            continue;
        p->data[w++] = c;
    }
    p->size = w;
}

}  // namespace

void zb_path::CleanUp(zb_wstring* s) { zb_wstring::CleanUp(s); }
void zb_path::Init(zb_wstring* out) { zb_wstring::Init(out); }

void zb_path::Init_1(zb_wstring* out, const zb_string* path) {
    zb_wstringN::InitString(out, path);
    NormalizePath(out);
}

// The copy is normalised, not the source, so i may still hold backslashes.
void zb_path::Clone(zb_wstring* to, const zb_wstring* i) {
    zb_wstring::Clone(to, i);
    NormalizePath(to);
}

// Nothing is normalised here: a has single forward slashes only if b already had them.
void zb_path::Assign(zb_wstring* a, const zb_wstring* b) { zb_wstring::Assign(a, b); }
void zb_path::ToString(zb_string* out, const zb_wstring* i) { zb_wstringN::ToString(out, i); }
