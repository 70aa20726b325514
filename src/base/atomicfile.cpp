/*
 * Replaces a file's content in one step by filling a temporary in the same directory and renaming
 * it over the target. A successful Open leaves a descriptor in m_fd and a path in m_temp; Write
 * appends through the descriptor, and Commit syncs, closes and renames. A failed write is
 * remembered in m_failed, so that a later Commit discards the temporary instead of renaming half a
 * file. The functions that create and rename the temporary can also be used without the class.
 */
#include "base/atomicfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// "a/b.txt" gives "a", "/b.txt" gives "/" and "b.txt" gives ".", so the result is never empty and
// can be handed to opendir or open as it is.
std::string dirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}
// "<base>" followed by one or more ".tmp" + six characters of mkstemp's
// alphabet: a temporary of ours for base (nested ones came from an old fault
// of the container writer).
bool isOurTemporary(const std::string& name, const std::string& base) {
    if (name.size() <= base.size() || name.compare(0, base.size(), base) != 0)
        return false;
    size_t pos = base.size();
    while (pos < name.size()) {
        // One round takes one ten-character suffix: for base "a", "a.tmpAbC123.tmpXyZ789" passes
        // in two rounds, while "a.tmp12" is too short.
        if (name.size() - pos < 10 || name.compare(pos, 4, ".tmp") != 0)
            return false;
        for (size_t i = pos + 4; i < pos + 10; ++i) {
            const char c = name[i];
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
                return false;
        }
        pos += 10;
    }
    return true;
}

void removeStaleTemporaries(const std::string& target) {
    constexpr time_t kStaleSeconds = 60;
    const std::string dir = dirOf(target);
    const size_t slash = target.rfind('/');
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    const time_t now = time(nullptr);
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        if (!isOurTemporary(name, base))
            continue;
        const std::string path = dir == "/" ? "/" + name : dir + "/" + name;
        struct stat st;
        // lstat looks at a link itself, not at its destination, so links are skipped along with
        // directories and other users' files.
        if (lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
            continue;
        // A modification time in the future gives a negative age, which also counts as fresh.
        if (now - st.st_mtime < kStaleSeconds)
            continue;
        ::unlink(path.c_str());
    }
    closedir(d);
}

}  // namespace

int brnCreateReplacement(const std::string& target, std::string& tempPath) {
    tempPath.clear();
    if (target.empty()) {
        errno = EINVAL;
        return -1;
    }
    removeStaleTemporaries(target);
    std::string tmpl = target + ".tmpXXXXXX";
    // mkostemp writes the chosen characters into its argument, so it needs a writable, terminated
    // copy of the template.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = mkostemp(buf.data(), O_CLOEXEC);
    if (fd < 0)
        return -1;
    // Keep the permissions of the file being replaced; new files get the usual 0644.
    struct stat st;
    // mkostemp creates the file readable by its owner alone; fchmod ignores the umask, so the mode
    // is set exactly as given here.
    fchmod(fd, stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    tempPath.assign(buf.data());
    return fd;
}

TAtomicFileWriter::~TAtomicFileWriter() { Abort(); }

bool TAtomicFileWriter::Open(const std::string& utf8Path) {
    // An uncommitted earlier replacement is dropped first; otherwise its descriptor would leak and
    // its temporary stay behind.
    Abort();
    m_failed = false;
    m_error.clear();
    m_target = utf8Path;
    if (utf8Path.empty()) {
        m_failed = true;
        m_error = "empty file name";
        return false;
    }
    int fd = brnCreateReplacement(utf8Path, m_temp);
    if (fd < 0) {
        m_failed = true;
        m_error = std::string("cannot create temporary file: ") + std::strerror(errno);
        return false;
    }
    m_fd = fd;
    return true;
}

bool TAtomicFileWriter::Write(const void* data, size_t n) {
    if (m_fd < 0 || m_failed)
        return false;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(m_fd, p, n);
        if (w < 0) {
            // The signal came before any byte was written, so the same range is tried again.
            if (errno == EINTR)
                continue;
            m_failed = true;
            m_error = std::string("write failed: ") + std::strerror(errno);
            return false;
        }
        // write may take fewer bytes than asked; the loop goes on with the remainder.
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool TAtomicFileWriter::Commit() {
    if (m_fd < 0)
        return false;
    if (m_failed) {
        Abort();
        return false;
    }
    // The content must reach the disk before the rename, or a power loss could leave the target's
    // name on incomplete data.
    if (fsync(m_fd) != 0) {
        m_error = std::string("flush failed: ") + std::strerror(errno);
        Abort();
        return false;
    }
    int fd = m_fd;
    // Cleared before closing, so that neither Abort nor the destructor closes the same number
    // again, by which time it may belong to another file.
    m_fd = -1;
    if (::close(fd) != 0) {
        m_error = std::string("close failed: ") + std::strerror(errno);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    const bool ok = brnRenameReplacement(m_temp, m_target, &m_error);
    // The temporary has been renamed or removed by now; a path kept here would make Abort unlink
    // it again.
    m_temp.clear();
    return ok;
}

bool brnRenameReplacement(const std::string& tempPath, const std::string& target, std::string* error) {
    if (::rename(tempPath.c_str(), target.c_str()) != 0) {
        if (error)
            *error = std::string("rename failed: ") + std::strerror(errno);
        ::unlink(tempPath.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dfd = ::open(dirOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void TAtomicFileWriter::Abort() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temp.empty()) {
        ::unlink(m_temp.c_str());
        m_temp.clear();
    }
}

bool brnWriteFileAtomic(const std::string& utf8Path, const void* data, size_t n, std::string* error) {
    TAtomicFileWriter w;
    // The chain stops at the first failure, and w's destructor removes whatever temporary is left.
    bool ok = w.Open(utf8Path) && w.Write(data, n) && w.Commit();
    if (!ok && error)
        *error = w.Error();
    return ok;
}
