/*
 * Resolves the base directories from environment variables with fallbacks, cleans names for use in
 * paths, and manages one private temporary directory. The XDG getters share one route: an absolute
 * variable wins, otherwise a fixed subdirectory of the home directory is appended. These lookups
 * read the environment anew at each call and create nothing; MakeDirs does the creating. The
 * temporary-file functions share one remembered path under a mutex, so creating a file, asking for
 * the directory and removing it can come from different threads.
 */
#include "platform/os/osdirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brnos {

namespace {

// An XDG variable counts only when it holds an absolute path.
std::string absoluteEnv(const char* var) {
    const char* v = std::getenv(var);
    if (v && v[0] == '/')
        return v;
    return std::string();
}

std::string stripTrailingSlashes(std::string p) {
    // The size test keeps the root itself: "///" shrinks to "/" and not to an empty string.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

std::string underHome(const char* var, const char* fallback) {
    std::string v = absoluteEnv(var);
    if (!v.empty())
        return stripTrailingSlashes(v);
    std::string home = HomeDir();
    // With "/" as home, clearing it gives "/Documents" where plain joining would give
    // "//Documents".
    if (home == "/")
        home.clear();
    return home + "/" + fallback;
}

// Keeps file-name characters; everything that could split or end a path becomes '_'.
std::string cleanChars(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    // The bytes are taken as unsigned so that UTF-8 bytes from 0x80 up don't compare as negative
    // and fall under the 0x20 test.
    for (unsigned char c : s) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            out.push_back('_');
        else
            out.push_back(static_cast<char>(c));
    }
    return out;
}

// Cuts to at most `max` bytes without splitting a UTF-8 sequence.
std::string cutUtf8(const std::string& s, size_t max) {
    if (s.size() <= max)
        return s;
    size_t n = max;
    // s[n] is the first byte dropped; while it is a continuation byte the cut would fall inside a
    // character. With max 255 and a three-byte character at 254 to 256, n steps back to 254 and
    // the whole character goes.
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n);
}

// Guards g_privateDir. It is not recursive, so code holding it must not call PrivateTempDir().
std::mutex g_tempMutex;
std::string g_privateDir;

}  // namespace

std::string HomeDir() {
    std::string home = absoluteEnv("HOME");
    if (!home.empty())
        return stripTrailingSlashes(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, hence the fixed size.
    if (size <= 0 || size > (1 << 20))
        size = 16384;
    std::vector<char> buf(static_cast<size_t>(size));
    struct passwd pw;
    struct passwd* result = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and then leaves result null. pw_dir
    // points into buf, so it is copied out before buf goes.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] == '/')
        return stripTrailingSlashes(result->pw_dir);
    return ".";
}

std::string ExecutableDir() {
    std::vector<char> buf(4096);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return std::string();
        // readlink cuts a long target silently and adds no terminator, so a completely filled
        // buffer may hold a partial path; it is doubled and read again, up to 65536 bytes.
        if (static_cast<size_t>(n) < buf.size()) {
            std::string path(buf.data(), static_cast<size_t>(n));
            size_t slash = path.rfind('/');
            if (slash == std::string::npos)
                return std::string();
            if (slash == 0)
                return "/";
            return path.substr(0, slash);
        }
        if (buf.size() >= (1u << 16))
            return std::string();
        buf.resize(buf.size() * 2);
    }
}

std::string DocumentsDir() { return underHome("XDG_DOCUMENTS_DIR", "Documents"); }
std::string StateDir() { return underHome("XDG_STATE_HOME", ".local/state"); }
std::string DataDir() { return underHome("XDG_DATA_HOME", ".local/share"); }
std::string CacheDir() { return underHome("XDG_CACHE_HOME", ".cache"); }

std::string TempDir() {
    std::string t = absoluteEnv("TMPDIR");
    if (t.empty() || !IsDirectory(t))
        t = "/tmp";
    t = stripTrailingSlashes(t);
    if (t != "/")
        t += "/";
    return t;
}

std::string SafePathComponent(const std::string& name) {
    if (name.empty())
        return std::string();
    std::string out = cleanChars(name);
    if (out == "." || out == "..")
        out = "_" + out;
    return cutUtf8(out, 255);
}

bool IsDirectory(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirs(const std::string& path) {
    if (path.empty())
        return false;
    if (IsDirectory(path))
        return true;
    // Create each missing level from the top down.
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        std::string part = path.substr(0, pos);
        if (part.empty() || IsDirectory(part))
            continue;
        // EEXIST is accepted because another process may create the level between the check and
        // mkdir. If a plain file has that name, the final IsDirectory still reports failure.
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return IsDirectory(path);
}

std::string PrivateTempDir() {
    std::lock_guard<std::mutex> lock(g_tempMutex);
    return g_privateDir;
}

std::string CreatePrivateTempFile(const std::string& prefix, const std::string& suffix) {
    std::lock_guard<std::mutex> lock(g_tempMutex);
    struct stat st;
    // The directory is ours only while it still is a directory owned by us with
    // no access for others; otherwise make a new one.
    if (!g_privateDir.empty() && !(lstat(g_privateDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                                   st.st_uid == getuid() && (st.st_mode & 077) == 0))
        g_privateDir.clear();
    if (g_privateDir.empty()) {
        std::string tmpl = TempDir() + "brn-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data()))
            return std::string();
        g_privateDir.assign(buf.data());
    }
    std::string pre = cutUtf8(cleanChars(prefix), 100);
    std::string suf = cutUtf8(cleanChars(suffix), 100);
    std::string tmpl = g_privateDir + "/" + pre + "XXXXXX" + suf;
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    // mkostemps needs the suffix length to find the X's before it, and writes the chosen name into
    // buf. The two cuts keep the name to 206 bytes at most.
    int fd = mkostemps(buf.data(), static_cast<int>(suf.size()), O_CLOEXEC);
    if (fd < 0)
        return std::string();
    close(fd);
    return std::string(buf.data());
}

bool RemovePrivateTempDirIfEmpty() {
    std::lock_guard<std::mutex> lock(g_tempMutex);
    if (g_privateDir.empty())
        return false;
    // rmdir refuses a directory with entries; the path then stays remembered and later files still
    // go there.
    if (rmdir(g_privateDir.c_str()) != 0)
        return false;
    g_privateDir.clear();
    return true;
}

}  // namespace brnos
