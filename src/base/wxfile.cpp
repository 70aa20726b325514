/*
 * Reads and writes files either through C stdio or by requests to the debugger front end. Open
 * picks the route and m_network records it; Read, Seek, Tell and Close branch on that flag. A
 * request that expects an answer holds networkLock from Send until awaitAnswer returns, so that
 * two threads cannot take each other's answers. Rewriting an existing regular file fills a
 * temporary file that Close renames into place, so only the result of Close tells whether the new
 * content arrived.
 */
#include "base/wxfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "base/atomicfile.h"
#include "base/debuglink.h"
#include "base/wxlog.h"

bool loadFilesFromNet = false;

namespace {

// Atomic because one thread may set the time-out while another starts a wait; awaitAnswer reads it
// once per wait.
std::atomic<int> g_netTimeoutMs{30000};

template <typename... A>
void fileLog(int level, const wchar_t* fmt, const A&... args) {
    BRN_LOG(level, fmt, args...);
}

// Null both without a link and with one that is not connected, so callers test a single pointer.
// The link can drop while a caller waits for networkLock, which is why it is asked for again under
// the lock.
TDebuggerLink* connectedLink() {
    TDebuggerLink* link = brnDebuggerLink();
    return (link && link->IsConnected()) ? link : nullptr;
}

// Waits for the answer with `code`; answers with other codes are dropped.
// Gives up after the network time-out instead of waiting forever, and then
// drops the connection: the answer may still come, and the next request of
// the same kind would take it for its own.
bool awaitAnswer(TDebuggerLink* link, const char* code, std::string& payload) {
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole wait, and Receive gets only what is left of it: with 30000 ms
    // allowed and 12000 gone, the next call gets 18000. A stream of other answers therefore cannot
    // stretch the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(g_netTimeoutMs.load());
    for (;;) {
        if (!link->IsConnected())
            return false;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // The cast drops fractions, so less than one millisecond left already counts as expired.
        if (left <= 0) {
            link->Abandon();
            return false;
        }
        payload.clear();
        if (link->Receive(code, payload, static_cast<int>(left)))
            return true;
        std::this_thread::yield();
    }
}

// Strict form of one ';'-terminated decimal field: optional '-', 1 to 10
// digits, within the 32-bit range. Anything else is a malformed answer.
bool strictField(const std::string& text, size_t& pos, int32_t& value) {
    // For "7;1200;" at pos 0 the first call gives 7 and pos 2, the second 1200 and pos 7. On
    // failure value and pos keep what they had.
    size_t semi = text.find(';', pos);
    if (semi == std::string::npos)
        return false;
    size_t i = pos;
    bool neg = false;
    if (i < semi && text[i] == '-') {
        neg = true;
        ++i;
    }
    // Ten digits keep v far inside long long, so the range check below sees the true number:
    // 4294967296 gets that far and is refused there.
    if (i == semi || semi - i > 10)
        return false;
    long long v = 0;
    for (; i < semi; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        v = v * 10 + (text[i] - '0');
    }
    if (neg)
        v = -v;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = static_cast<int32_t>(v);
    pos = semi + 1;
    return true;
}

// The count is in UTF-8 bytes and goes first, so that a ';' inside the path can be told from the
// closing one: "a;b" becomes "3;a;b;".
std::string pathRequest(const std::string& utf8) { return std::to_string(utf8.size()) + ";" + utf8 + ";"; }

// stat follows symbolic links, so a link to a regular file counts and a dangling one does not.
bool isRegularFile(const std::string& utf8) {
    struct stat st;
    return !utf8.empty() && stat(utf8.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isReadOnlyMode(const std::string& mode) {
    return !mode.empty() && mode[0] == 'r' && mode.find('+') == std::string::npos;
}

// Answers of the front end to "EXIS", kept for the life of the process.
std::mutex g_existsMutex;
// The map is never deleted and so stays usable while static objects are destroyed. Callers hold
// g_existsMutex while they touch it.
std::unordered_map<std::string, bool>& existsCache() {
    static auto* cache = new std::unordered_map<std::string, bool>(1024);
    return *cache;
}

}  // namespace

// A negative value becomes 0, with which awaitAnswer gives up before its first Receive.
void wxFile::SetNetworkTimeout(int ms) { g_netTimeoutMs = ms < 0 ? 0 : ms; }
int wxFile::GetNetworkTimeout() { return g_netTimeoutMs.load(); }

wxFile::wxFile() = default;

wxFile::wxFile(const wxString& path) { Open(path, "rb"); }

// The result of Close is lost here; a caller that must know whether a rewrite succeeded calls
// Close itself.
wxFile::~wxFile() {
    m_content.reset();
    if (m_stream)
        Close();
}

bool wxFile::Open(const wxString& path, int mode) {
    if (mode == 1)
        return Open(path, "rb");
    if (mode == 2)
        return Open(path, "wb");
    return Open(path, "r+b");
}

// The network route needs the option, a reading mode such as "rb", a path without a leading '/'
// and a live link, all at once; otherwise the disk is used. Once openNetwork is chosen its failure
// is final, and the disk is not tried.
bool wxFile::Open(const wxString& path, const wxString& mode) {
    // Re-opening an open object must not leak its stream or temporary file.
    if (IsOpened())
        Close();
    std::string utf8Mode = mode.mb_str();
    // Network files are read-only: only reading opens go to the front end.
    if (loadFilesFromNet && isReadOnlyMode(utf8Mode) && (path.empty() || path[0] != L'/') && connectedLink())
        return openNetwork(path);
    return openDisk(path.mb_str(), utf8Mode);
}

bool wxFile::openDisk(const std::string& path, const std::string& mode) {
    if (path.empty() || mode.empty())
        return false;
    struct stat st;
    // A rename would replace a device such as /dev/null by a plain file, so only a regular file
    // takes this branch. A path where nothing stands yet goes on to fopen.
    if (mode[0] == 'w' && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        // Rewrite of an existing file: write beside it, rename on Close. A file
        // we may not write stays refused, as a direct open would refuse it.
        if (access(path.c_str(), W_OK) != 0)
            return false;
        std::string temp;
        int fd = brnCreateReplacement(path, temp);
        if (fd < 0) {
            fileLog(0, L"couldn't create a temporary file for %s: %s", wxString(path).c_str(),
                    wxString(std::strerror(errno)).c_str());
            return false;
        }
        FILE* f = fdopen(fd, mode.find('+') != std::string::npos ? "w+b" : "wb");
        if (!f) {
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        // From here the stream owns fd. A non-empty m_temp is what tells closeDisk to finish a
        // rewrite instead of just closing.
        m_stream = f;
        m_target = path;
        m_temp = std::move(temp);
        return true;
    }
    // Append modes, and 'w' where there is no regular file to protect: the bytes go straight to
    // the named file, not to a temporary one.
    if (mode[0] != 'r') {
        m_stream = fopen(path.c_str(), mode.c_str());
        return m_stream != nullptr;
    }
    // Only a regular file is read: the open itself never waits (a FIFO
    // without a writer would hold it for ever), and a FIFO, device, socket
    // or directory is refused once it is open, so that nothing can swap one
    // in between a check and the open.
    const int fd = ::open(
        path.c_str(), (mode.find('+') != std::string::npos ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    const bool known = fstat(fd, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        // A directory was always quietly no file here.
        if (known && !S_ISDIR(st.st_mode))
            fileLog(0, L"%s is no regular file: it is not opened", wxString(path).c_str());
        ::close(fd);
        return false;
    }
    // O_NONBLOCK was wanted for the open alone and is taken off before stdio reads. If one of the
    // three steps fails, fd is still ours to close; after a successful fdopen it belongs to the
    // stream.
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || !(m_stream = fdopen(fd, mode.c_str()))) {
        ::close(fd);
        return false;
    }
    return true;
}

// The answer is "handle;size;", with or without the whole content behind it: "5;3;abc" gives
// handle 5 and three cached bytes, "5;3;" leaves them to be fetched by READ. Members are set only
// after the checks, so a failed open leaves the object closed.
bool wxFile::openNetwork(const wxString& path) {
    wxCriticalSectionLocker lock(networkLock());
    TDebuggerLink* link = connectedLink();
    if (!link)
        return false;
    std::string utf8 = path.mb_str();
    if (!link->Send("OPEN", pathRequest(utf8)))
        return false;
    std::string answer;
    if (!awaitAnswer(link, "OPEN", answer)) {
        fileLog(0, L"no answer from the debugger when opening %s", path.c_str());
        return false;
    }
    if (answer.empty())
        return false;  // the front end could not open it
    size_t pos = 0;
    int32_t handle = 0, size = 0;
    if (!strictField(answer, pos, handle) || !strictField(answer, pos, size) || size < 0) {
        fileLog(0, L"malformed open answer from the debugger for %s", path.c_str());
        return false;
    }
    size_t rest = answer.size() - pos;
    // The content must be complete or absent. readNetwork measures by m_length, so with a shorter
    // block it would copy past the end of m_content.
    if (rest != 0 && rest != static_cast<size_t>(size)) {
        fileLog(0, L"debugger sent %d content bytes for %s, announced %d",
                static_cast<int>(rest > INT_MAX ? INT_MAX : rest), path.c_str(), size);
        return false;
    }
    std::unique_ptr<char[]> content;
    if (rest != 0) {
        // nothrow turns a lack of memory into a failed open instead of an exception.
        content.reset(new (std::nothrow) char[rest]);
        if (!content) {
            fileLog(0, L"out of memory for network file %s", path.c_str());
            return false;
        }
        std::memcpy(content.get(), answer.data() + pos, rest);
    }
    m_handle = handle;
    m_length = size;
    m_start = 0;
    m_network = true;
    m_content = std::move(content);
    return true;
}

size_t wxFile::readNetwork(void* buffer, size_t count) {
    // Positions outside the file (a Seek is not clamped) read nothing.
    int64_t pos = m_start;
    if (pos < 0 || pos >= m_length || count == 0)
        return 0;
    int64_t avail = m_length - pos;
    if (m_content) {
        // With 100 bytes and position 90, avail is 10: a read of 64 copies 10 and moves to 100,
        // and the next one returns 0.
        int64_t n = static_cast<int64_t>(count) < avail ? static_cast<int64_t>(count) : avail;
        std::memcpy(buffer, m_content.get() + pos, static_cast<size_t>(n));
        m_start = static_cast<int32_t>(pos + n);
        return static_cast<size_t>(n);
    }
    // The request carries a 32-bit count, so a larger one is capped; the caller then sees a short
    // read and can ask again.
    int32_t want = count > static_cast<size_t>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(count);
    wxCriticalSectionLocker lock(networkLock());
    TDebuggerLink* link = connectedLink();
    if (!link)
        return 0;
    // The position is kept on this side and sent each time: 64 bytes at 128 of file 5 are asked
    // for as "5;128;64;".
    std::string request = std::to_string(m_handle) + ";" + std::to_string(m_start) + ";" + std::to_string(want) + ";";
    if (!link->Send("READ", request))
        return 0;
    std::string answer;
    if (!awaitAnswer(link, "READ", answer)) {
        fileLog(0, L"no answer from the debugger when reading file %d", m_handle);
        return 0;
    }
    // Never more than was asked, nor past the announced length.
    if (static_cast<int64_t>(answer.size()) > want || static_cast<int64_t>(answer.size()) > avail) {
        fileLog(0, L"debugger answered %d bytes to a read of %d bytes at %d",
                static_cast<int>(answer.size() > INT_MAX ? INT_MAX : answer.size()), want, m_start);
        return 0;
    }
    std::memcpy(buffer, answer.data(), answer.size());
    // Moves by what arrived, not by want, so the read after a short answer continues at the right
    // byte.
    m_start = static_cast<int32_t>(pos + static_cast<int64_t>(answer.size()));
    return answer.size();
}

size_t wxFile::Read(void* buffer, size_t count) {
    if (!buffer)
        return 0;
    if (m_network)
        return readNetwork(buffer, count);
    if (!m_stream)
        return 0;
    // With an element size of 1 the result is a byte count, exact for a short read too.
    return fread(buffer, 1, count, m_stream);
}

size_t wxFile::Write(const void* data, size_t count) {
    if (m_network || !m_stream || !data)
        return 0;
    return fwrite(data, 1, count, m_stream);
}

size_t wxFile::Write(const wxString& text) {
    if (m_network || !m_stream)
        return 0;
    std::string bytes = text.mb_str();
    size_t n = bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), m_stream);
    // The line end is written for empty text as well: L"" returns 2 and L"abc" 5.
    return n + fwrite("\r\n", 1, 2, m_stream);
}

size_t wxFile::WriteStr(const wxString& text) {
    if (m_network || !m_stream)
        return 0;
    std::string bytes = text.mb_str();
    return bytes.empty() ? 0 : fwrite(bytes.data(), 1, bytes.size(), m_stream);
}

bool wxFile::Seek(unsigned long long offset, int whence) {
    if (m_network) {
        // 32-bit position arithmetic, not clamped; reads check the range.
        uint32_t pos = static_cast<uint32_t>(m_start);
        // Unsigned arithmetic wraps where int32_t would overflow: from position 10 an offset of
        // minus 20 gives -10, where reads return nothing.
        uint32_t off = static_cast<uint32_t>(offset);
        // With whence 2 the offset is subtracted here: on 100 bytes Seek(10, 2) gives 90. Another
        // whence leaves the position alone and still returns true.
        if (whence == 0)
            pos = off;
        else if (whence == 1)
            pos += off;
        else if (whence == 2)
            pos = static_cast<uint32_t>(m_length) - off;
        m_start = static_cast<int32_t>(pos);
        return true;
    }
    if (!m_stream)
        return false;
    if (whence == 0) {
        // Refuses an offset whose sum with m_start would pass the signed 64-bit range; with
        // m_start 0 that is anything above LLONG_MAX.
        if (offset >
            static_cast<unsigned long long>(LLONG_MAX) - static_cast<unsigned long long>(m_start < 0 ? 0 : m_start))
            return false;
        return fseeko(m_stream, static_cast<off_t>(offset) + m_start, SEEK_SET) == 0;
    }
    if (whence != 1 && whence != 2)
        return false;
    // Offsets are two's complement: a "negative" unsigned value moves back.
    return fseeko(m_stream, static_cast<off_t>(offset), whence == 1 ? SEEK_CUR : SEEK_END) == 0;
}

long wxFile::Tell() {
    if (m_network)
        return m_start;
    if (!m_stream)
        return -1;
    long pos = ftell(m_stream);
    // Relative to m_start, matching Seek with whence 0; a failed ftell is passed on unchanged.
    return pos < 0 ? pos : pos - m_start;
}

long wxFile::Length() {
    if (m_length >= 0)
        return static_cast<long>(m_length);
    if (!m_stream)
        return -1;
    // Measured by seeking to the end and back, so the position is kept. A successful fseek also
    // clears the end-of-file flag, so Eof can turn false after this call.
    long here = ftell(m_stream);
    if (here < 0 || fseek(m_stream, 0, SEEK_END) != 0)
        return -1;
    long end = ftell(m_stream);
    fseek(m_stream, here, SEEK_SET);
    return end < 0 ? -1 : end - m_start;
}

// The two kinds differ: a network file is at its end once the position reaches the length, a disk
// file only after a read has run into the end. An object that is not open reports false, so a loop
// must not rely on Eof alone.
bool wxFile::Eof() const {
    if (m_network)
        return m_start >= m_length;
    return m_stream ? feof(m_stream) != 0 : false;
}

void wxFile::Flush() {
    if (m_stream)
        fflush(m_stream);
}

bool wxFile::closeDisk() {
    FILE* f = m_stream;
    // Cleared first, because fclose ends the stream even when it fails and nothing may use it
    // afterwards.
    m_stream = nullptr;
    if (m_temp.empty())
        return fclose(f) == 0;
    // Finish the rewrite: everything must be on disk before the rename.
    bool ok = fflush(f) == 0 && !ferror(f);
    // ferror can report a write that failed long ago, when errno may hold 0 by now; EIO then
    // stands in.
    std::string why = ok ? "" : std::strerror(errno ? errno : EIO);
    // fflush only hands the bytes to the kernel; fsync gets them to the disk.
    if (ok && fsync(fileno(f)) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    // fclose runs in either case to release the descriptor, while why keeps the reason of the
    // first failure.
    if (fclose(f) != 0 && ok) {
        ok = false;
        why = std::strerror(errno);
    }
    if (ok && ::rename(m_temp.c_str(), m_target.c_str()) != 0) {
        ok = false;
        why = std::strerror(errno);
    }
    if (ok) {
        // Make the rename itself durable.
        size_t slash = m_target.rfind('/');
        // "a.txt" gives ".", "/a.txt" gives "/" and "d/a.txt" gives "d".
        std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : m_target.substr(0, slash);
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A failure here does not change the result, since the rename has already taken place.
        if (dfd >= 0) {
            fsync(dfd);
            ::close(dfd);
        }
    } else {
        ::unlink(m_temp.c_str());
        fileLog(0, L"couldn't write %s, the old file is kept: %s", wxString(m_target).c_str(), wxString(why).c_str());
    }
    // Cleared after a failure too; a leftover m_temp would make the next plain close attempt a
    // rename.
    m_temp.clear();
    m_target.clear();
    return ok;
}

bool wxFile::Close() {
    if (m_network) {
        wxCriticalSectionLocker lock(networkLock());
        // CLOS is sent without waiting for an answer. With the link gone nothing is sent, and the
        // close still succeeds.
        if (TDebuggerLink* link = connectedLink())
            link->Send("CLOS", std::to_string(m_handle));
        m_network = false;
        m_handle = 0;
        return true;
    }
    if (m_stream)
        return closeDisk();
    return true;
}

// Only the link decides between front end and disk; loadFilesFromNet is not consulted.
bool wxFile::Exists(const wxString& path) {
    std::string utf8 = path.mb_str();
    TDebuggerLink* link = connectedLink();
    if (link) {
        {
            // This lock ends before the request, so a slow answer does not hold up other lookups.
            // Absolute paths are not stored, so they miss here and go on to the disk test.
            std::lock_guard<std::mutex> g(g_existsMutex);
            auto it = existsCache().find(utf8);
            if (it != existsCache().end())
                return it->second;
        }
        if (utf8.empty() || utf8[0] != '/') {
            wxCriticalSectionLocker lock(networkLock());
            link = connectedLink();
            if (!link || !link->Send("EXIS", pathRequest(utf8)))
                return false;
            std::string answer;
            if (!awaitAnswer(link, "EXIS", answer)) {
                // Unknown, not "missing": nothing is remembered.
                fileLog(0, L"no answer from the debugger for the existence of %s", path.c_str());
                return false;
            }
            bool exists = !answer.empty();
            // Taken while networkLock is still held; code that needs both must keep this order or
            // risk a deadlock.
            std::lock_guard<std::mutex> g(g_existsMutex);
            existsCache()[utf8] = exists;
            return exists;
        }
    }
    return isRegularFile(utf8);
}

// Not the opposite of Exists: where nothing stands on disk, this is false too.
bool wxFile::IsNoRegularFile(const wxString& path) {
    struct stat st;
    const std::string utf8 = path.mb_str();
    return !utf8.empty() && stat(utf8.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

// From "12;-7;" at pos 0 this gives 12 and pos 3, then -7 and pos 6. Unlike strictField it accepts
// a field without digits, which reads as 0.
bool nextInt(int& value, const std::string& text, int& pos) {
    if (pos < 0 || static_cast<size_t>(pos) > text.size())
        return false;
    size_t semi = text.find(';', static_cast<size_t>(pos));
    // The upper bound keeps semi + 1 within an int.
    if (semi == std::string::npos || semi > static_cast<size_t>(INT_MAX) - 1)
        return false;
    std::string field = text.substr(static_cast<size_t>(pos), semi - static_cast<size_t>(pos));
    // strtoll saturates where atol would be undefined; the result is cut to 32 bits.
    long long v = std::strtoll(field.c_str(), nullptr, 10);
    // Only the low 32 bits stay: 4294967301 becomes 5.
    value = static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long long>(v)));
    pos = static_cast<int>(semi + 1);
    return true;
}

bool readUpTo(wxFile& file, size_t n, std::string& out) {
    constexpr size_t kStep = size_t{1} << 20;
    out.clear();
    try {
        while (out.size() < n) {
            const size_t old = out.size();
            const size_t want = std::min(kStep, n - old);
            out.resize(old + want);
            // The string is enlarged first, so want bytes are there to be filled, then cut to what
            // came. A short read goes on; only 0 ends the loop early. With full reads, 2.5 MiB is
            // fetched as 1, 1 and 0.5.
            const size_t got = file.Read(&out[old], want);
            out.resize(old + got);
            if (got == 0)
                break;
        }
    } catch (const std::exception&) {
        // The swap releases the memory, which clear need not do.
        std::string().swap(out);
        return false;
    }
    return true;
}

std::string file_get_contents(const char* path) {
    if (!path)
        return std::string();
    wxFile file;
    if (!file.Open(wxString(path), "rb"))
        return std::string();
    // The length bounds the read, so 0 or an unknown length (-1) yields an empty string.
    long size = file.Length();
    std::string out;
    if (size > 0 && !readUpTo(file, static_cast<size_t>(size), out))
        fileLog(0, L"file %s is too large to read whole", wxString(path).c_str());
    // Explicit because the destructor sends no CLOS for a network file.
    file.Close();
    return out;
}
