#include "base/atomicfile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string dirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}
}  // namespace

TAtomicFileWriter::~TAtomicFileWriter() { Abort(); }

bool TAtomicFileWriter::Open(const std::string& utf8Path) {
    Abort();
    m_failed = false;
    m_error.clear();
    m_target = utf8Path;
    if (utf8Path.empty()) {
        m_failed = true;
        m_error = "empty file name";
        return false;
    }
    std::string tmpl = utf8Path + ".tmpXXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    int fd = mkstemp(buf.data());
    if (fd < 0) {
        m_failed = true;
        m_error = std::string("cannot create temporary file: ") + std::strerror(errno);
        return false;
    }
    // Keep the permissions of the file being replaced; new files get the usual 0644.
    struct stat st;
    mode_t mode = 0644;
    if (stat(utf8Path.c_str(), &st) == 0) mode = st.st_mode & 07777;
    fchmod(fd, mode);
    m_fd = fd;
    m_temp.assign(buf.data());
    return true;
}

bool TAtomicFileWriter::Write(const void* data, size_t n) {
    if (m_fd < 0 || m_failed) return false;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        ssize_t w = ::write(m_fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            m_failed = true;
            m_error = std::string("write failed: ") + std::strerror(errno);
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

bool TAtomicFileWriter::Commit() {
    if (m_fd < 0) return false;
    if (m_failed) {
        Abort();
        return false;
    }
    if (fsync(m_fd) != 0) {
        m_error = std::string("flush failed: ") + std::strerror(errno);
        Abort();
        return false;
    }
    int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        m_error = std::string("close failed: ") + std::strerror(errno);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    if (::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        m_error = std::string("rename failed: ") + std::strerror(errno);
        ::unlink(m_temp.c_str());
        m_temp.clear();
        return false;
    }
    m_temp.clear();
    // Make the rename itself durable.
    int dfd = ::open(dirOf(m_target).c_str(), O_RDONLY | O_DIRECTORY);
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
    bool ok = w.Open(utf8Path) && w.Write(data, n) && w.Commit();
    if (!ok && error) *error = w.Error();
    return ok;
}
