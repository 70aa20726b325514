#pragma once

// Small file-system helpers shared by the test suites: scratch directories,
// whole-file reads and writes, directory entry counts and a file size limit.

#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <sys/resource.h>

namespace brntest {

// Creates a fresh directory <base>/<prefix>_XXXXXX and returns its path, or
// an empty string when it cannot be created.
inline std::string makeTempDir(const std::string& prefix, const std::string& base = "/tmp") {
    std::string pattern = base + "/" + prefix + "_XXXXXX";
    std::vector<char> tmpl(pattern.begin(), pattern.end());
    tmpl.push_back('\0');
    const char* made = mkdtemp(tmpl.data());
    return made ? std::string(made) : std::string();
}

// Removes `path` and everything below it; a missing path is no error.
inline void removeTree(const std::string& path) {
    if (path.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// A scratch directory that is removed, with its content, when the object goes.
class TempDir {
public:
    // In `base` (which must exist) for what is too big for a small /tmp.
    explicit TempDir(const std::string& prefix = "brn_test", const std::string& base = "/tmp")
        : m_path(makeTempDir(prefix, base)) {}
    ~TempDir() { removeTree(m_path); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The path of `name` inside the directory.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
inline std::string readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Replaces the content of a file with `bytes`.
inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// The number of entries in a directory, without "." and ".."; 0 when it
// cannot be read.
inline std::size_t entryCount(const std::string& dir) {
    std::size_t n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        ++n;
    return n;
}

// Makes writes past `bytes` fail with EFBIG for the lifetime of the object:
// a disk that fills up half way through a write. SIGXFSZ is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        m_saved = getrlimit(RLIMIT_FSIZE, &m_old) == 0;
        if (m_saved) {
            rlimit lim = m_old;
            lim.rlim_cur = bytes;
            m_limited = setrlimit(RLIMIT_FSIZE, &lim) == 0;
        }
    }
    ~FileSizeLimit() {
        if (m_saved)
            setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // Whether the limit is in force.
    bool ok() const { return m_limited; }

private:
    rlimit m_old{};
    bool m_saved = false;
    bool m_limited = false;
    void (*m_oldHandler)(int) = SIG_DFL;
};

}  // namespace brntest
