/*
 * Implements the client end of a message link over a non-blocking TCP socket, with every wait
 * bounded by a deadline. Outgoing messages are framed and written under m_sendLock. Incoming bytes
 * go through readSome into m_in, from which takeMessage cuts whole messages under m_recvLock, so
 * one thread can send while another receives. A failure in either direction goes through
 * markBroken, which records the cause and shuts the socket down but leaves closing it to
 * Disconnect. Locks are taken in the order send, receive, error.
 */
#include "base/debuglink_tcp.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Clamps to 0 because a negative timeout would make poll wait for ever. Fractions are cut off, so
// with 0.9 ms left the result is 0 and the deadline counts as reached.
int msLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// The log may itself send through this link, so the transport reports its own
// failures on standard error only.
void linkLog(const char* what, const char* detail) {
    std::fprintf(stderr, "debugger link: %s%s%s\n", what, detail && *detail ? ": " : "", detail ? detail : "");
}

}  // namespace

TDebuggerLinkTCP::TDebuggerLinkTCP(size_t maxPayload) : m_maxPayload(maxPayload) {}

TDebuggerLinkTCP::~TDebuggerLinkTCP() { Disconnect(); }

int TDebuggerLinkTCP::CodeOf(const char* code) {
    if (!code || std::strlen(code) != 4)
        return -1;
    uint32_t v = 0;
    // Shifts the letters in from the left, so "OPEN" (4F 50 45 4E) becomes 0x4F50454E. The
    // unsigned cast keeps a byte above 127 from sign-extending over the letters before it.
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | static_cast<unsigned char>(code[i]);
    return static_cast<int>(v);
}

bool TDebuggerLinkTCP::Connect(const std::string& host, int port, int timeoutMs) {
    Disconnect();
    if (port <= 0 || port > 65535)
        return false;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
        linkLog("cannot resolve host", host.c_str());
        std::lock_guard<std::mutex> e(m_errorLock);
        m_lastError = "cannot resolve host " + host;
        // With m_fd still -1 the link is unconnected either way; the flag is set because LastError
        // returns its text only while m_broken is true.
        m_broken = true;  // LastError tells why
        return false;
    }
    // One deadline covers all addresses the host resolved to: with 1000 ms, a first address that
    // fails after 700 ms leaves 300 ms for the rest.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    int fd = -1;
    int error = 0;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        // The socket stays non-blocking after connecting. Send depends on that: a full send buffer
        // must give EAGAIN, so that its own deadline applies. SOCK_CLOEXEC keeps the descriptor
        // out of programs the process starts.
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        error = rc != 0 ? errno : 0;
        // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is known once
        // the socket turns writable.
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            int err = 0;
            socklen_t len = sizeof(err);
            const int ready = ::poll(&p, 1, msLeft(deadline));
            // Writable only means that the attempt has ended. SO_ERROR tells whether it succeeded,
            // so both checks are needed before rc may become 0.
            if (ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                rc = 0;
            error = ready == 0 ? ETIMEDOUT : err;
        }
        if (rc != 0) {
            ::close(fd);
            // Back to -1 so that the loop tries the next address; it ends at the first descriptor
            // that is kept.
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        linkLog("cannot connect", host.c_str());
        std::lock_guard<std::mutex> e(m_errorLock);
        m_lastError = error ? std::strerror(error) : "cannot connect";
        m_broken = true;  // LastError tells why
        return false;
    }
    int one = 1;
    // Send writes header and payload in separate calls. Without this option the payload could be
    // held back until the peer acknowledges the header.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    // Taken only now, so resolving and connecting hold no lock. The new descriptor and the emptied
    // buffers then appear together to senders and receivers.
    std::lock_guard<std::mutex> s(m_sendLock);
    std::lock_guard<std::mutex> r(m_recvLock);
    m_fd = fd;
    m_in.clear();
    m_kept.clear();
    m_keptBytes = 0;
    {
        std::lock_guard<std::mutex> e(m_errorLock);
        m_broken = false;
        m_lastError.clear();
    }
    return true;
}

// Needs both direction locks, so it waits for a running Send or Receive to leave before it closes
// the descriptor they use. Kept messages are dropped too, and clearing m_broken makes LastError
// empty again.
void TDebuggerLinkTCP::Disconnect() {
    std::lock_guard<std::mutex> s(m_sendLock);
    std::lock_guard<std::mutex> r(m_recvLock);
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_in.clear();
    m_kept.clear();
    m_keptBytes = 0;
    m_broken = false;
}

// A broken connection keeps its descriptor until Disconnect, so m_fd alone does not tell whether
// the link is usable.
bool TDebuggerLinkTCP::IsConnected() const { return m_fd >= 0 && !m_broken; }

// Only the first failure of a connection is recorded; later ones, often just results of the
// shutdown below, leave its text alone. The cause is taken from errno, so a caller whose reason is
// not a failed system call must set errno to 0 first, or a stale error would replace `why`.
void TDebuggerLinkTCP::markBroken(const char* why) {
    std::lock_guard<std::mutex> e(m_errorLock);
    if (!m_broken.load()) {
        const int error = errno;
        // A peer that closed shows on a send as a broken pipe or a reset.
        m_lastError = error == EPIPE || error == ECONNRESET ? "closed" : error ? std::strerror(error) : why;
        m_broken = true;
        linkLog(why, error ? std::strerror(error) : "");
        // Wakes a thread waiting on the other direction; the descriptor itself
        // is closed by Disconnect.
        if (m_fd >= 0)
            ::shutdown(m_fd, SHUT_RDWR);
    }
}

// Takes neither direction lock, so it also works while another thread sits in Send or Receive; the
// shutdown in markBroken ends that thread's wait.
void TDebuggerLinkTCP::Abandon() {
    errno = 0;
    markBroken("no answer in time, connection given up");
}

bool TDebuggerLinkTCP::Send(const char* code, const std::string& payload) {
    // The length field has 32 bits; a larger payload would be announced with a cut-off length and
    // the peer would lose the message boundaries.
    if (CodeOf(code) == -1 || payload.size() > UINT32_MAX)
        return false;
    std::lock_guard<std::mutex> s(m_sendLock);
    if (!IsConnected())
        return false;
    uint32_t n = static_cast<uint32_t>(payload.size());
    char header[8];
    std::memcpy(header, code, 4);
    // Lowest byte first: a payload of 300 bytes (0x12C) is announced as 2C 01 00 00.
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<char>((n >> (8 * i)) & 0xFF);
    // One deadline for header and payload together. It is consulted only when the socket accepts
    // no more bytes, so a peer that keeps reading is not cut off.
    const auto deadline = Clock::now() + std::chrono::milliseconds(m_sendTimeoutMs.load());
    const std::string* parts[2] = {nullptr, &payload};
    // The explicit length matters, since the header usually holds zero bytes that would end a C
    // string.
    std::string head(header, 8);
    parts[0] = &head;
    for (const std::string* part : parts) {
        size_t done = 0;
        while (done < part->size()) {
            size_t piece = part->size() - done;
            if (piece > 8192)
                piece = 8192;
            // MSG_NOSIGNAL turns the SIGPIPE of a closed connection, which would by default end
            // the process, into an EPIPE error.
            ssize_t w = ::send(m_fd, part->data() + done, piece, MSG_NOSIGNAL);
            if (w > 0) {
                done += static_cast<size_t>(w);
                continue;
            }
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                int left = msLeft(deadline);
                pollfd p{m_fd, POLLOUT, 0};
                // poll also returns above 0 for an error or hang-up; the next send then reports
                // the actual cause.
                if (left > 0 && ::poll(&p, 1, left) > 0)
                    continue;
                errno = ETIMEDOUT;
            }
            // Part of the message may already be out. The peer would read the next header as the
            // rest of this payload, so the connection cannot be used further.
            markBroken("send failed");
            return false;
        }
    }
    return true;
}

// Takes one message off the front of m_in, or returns false and leaves an incomplete one there for
// later reads to finish.
bool TDebuggerLinkTCP::takeMessage(int& code, std::string& payload) {
    if (m_in.size() < 8)
        return false;
    const unsigned char* h = reinterpret_cast<const unsigned char*>(m_in.data());
    uint32_t n = static_cast<uint32_t>(h[4]) | (static_cast<uint32_t>(h[5]) << 8) |
                 (static_cast<uint32_t>(h[6]) << 16) | (static_cast<uint32_t>(h[7]) << 24);
    // Checked as soon as the header is there, before any more of the payload is gathered.
    if (n > m_maxPayload) {
        errno = 0;
        markBroken("message larger than allowed");
        // Without a usable length the start of the next message cannot be found, so the buffered
        // bytes are worthless. Dropping them also keeps later calls from parsing the same header
        // again.
        m_in.clear();
        return false;
    }
    // Subtracting is fine as at least 8 bytes are present, and unlike 8 + n it cannot overflow in
    // 32 bits.
    if (m_in.size() - 8 < n)
        return false;
    code = static_cast<int>((static_cast<uint32_t>(h[0]) << 24) | (static_cast<uint32_t>(h[1]) << 16) |
                            (static_cast<uint32_t>(h[2]) << 8) | static_cast<uint32_t>(h[3]));
    payload.assign(m_in, 8, n);
    m_in.erase(0, 8 + static_cast<size_t>(n));
    return true;
}

// Appends at most one piece to m_in. True means that looking again is worthwhile, even if nothing
// was added; false means time-out, interrupted wait or broken link, which callers tell apart with
// IsConnected.
bool TDebuggerLinkTCP::readSome(int timeoutMs) {
    pollfd p{m_fd, POLLIN, 0};
    int rc = ::poll(&p, 1, timeoutMs);
    if (rc <= 0)
        return false;
    char buf[8192];
    ssize_t got = ::recv(m_fd, buf, sizeof(buf), MSG_DONTWAIT);
    if (got > 0) {
        m_in.append(buf, static_cast<size_t>(got));
        return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return true;
    // An orderly close does not set errno; an old value there would hide the "closed" text in
    // markBroken.
    if (got == 0)
        errno = 0;
    markBroken(got == 0 ? "closed" : "receive failed");
    return false;
}

void TDebuggerLinkTCP::ReadAvailable() {
    std::lock_guard<std::mutex> r(m_recvLock);
    if (IsConnected())
        readSome(0);
}

std::string TDebuggerLinkTCP::LastError() const {
    std::lock_guard<std::mutex> e(m_errorLock);
    return m_broken.load() ? m_lastError : std::string();
}

int TDebuggerLinkTCP::receiveFromSocket(std::string& payload, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int code = -1;
        // Comes before the connection check, so complete messages that arrived before the peer
        // closed are still delivered.
        if (takeMessage(code, payload))
            return code;
        if (!IsConnected())
            return -1;
        int left = msLeft(deadline);
        // A false result with time left and the link intact means that poll was interrupted, so
        // the loop goes on with the remaining time.
        if (!readSome(left) && (left == 0 || !IsConnected()))
            return -1;
        if (msLeft(deadline) == 0) {
            // One last look at what has just arrived.
            if (takeMessage(code, payload))
                return code;
            return -1;
        }
    }
}

int TDebuggerLinkTCP::ReceiveAny(std::string& payload, int timeoutMs) {
    std::lock_guard<std::mutex> r(m_recvLock);
    // Kept messages are handed out first and without touching the socket, even if the connection
    // has since broken.
    if (!m_kept.empty()) {
        const int code = m_kept.front().first;
        payload.swap(m_kept.front().second);
        // After the swap payload holds the kept message, so its size is what Receive had added.
        m_keptBytes -= payload.size();
        m_kept.pop_front();
        return code;
    }
    return receiveFromSocket(payload, timeoutMs);
}

// Looks at the socket only, not at m_kept: a message set aside earlier is left to ReceiveAny even
// if its code matches.
bool TDebuggerLinkTCP::Receive(const char* code, std::string& payload, int timeoutMs) {
    constexpr size_t kKeptMax = 4096, kKeptBytesMax = 64u << 20;
    int want = CodeOf(code);
    if (want == -1)
        return false;
    std::lock_guard<std::mutex> r(m_recvLock);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        std::string got;
        const int c = receiveFromSocket(got, msLeft(deadline));
        if (c == -1)
            return false;  // time-out or broken link
        if (c == want) {
            payload.swap(got);
            return true;
        }
        // A message that exceeds either bound is dropped and the wait continues. With 60 MiB kept,
        // one of 4 MiB still fits and one of 5 MiB does not.
        if (m_kept.size() < kKeptMax && m_keptBytes + got.size() <= kKeptBytesMax) {
            m_keptBytes += got.size();
            m_kept.emplace_back(c, std::move(got));
        }
    }
}
