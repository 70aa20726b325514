/*
 * Implements both ends of a TCP debugger connection, together with the payload text format and the
 * profiler clock. Messages carry a four-letter code and a payload, whose fields each end in a
 * semicolon; the Debug functions write such fields and TDebugPayloadReader takes them apart in the
 * same order. The client leaves framing to its link object, tries one reconnect when the
 * connection breaks, and ends the process if that fails. The server does its own framing and works
 * by polling: after Bind, each GetNextMessage call runs one Update, which accepts a client or
 * reads once, and then returns at most one complete message.
 */
#include "player/devtools/debugger.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/wxlog.h"

TCPDebuggerClient debugger;

void (*g_debuggerExitHandler)(int) = nullptr;

// Does not return. The handler runs first, while the process is still whole, because _Exit skips
// destructors and atexit functions.
void DebuggerExit(int status) {
    if (g_debuggerExitHandler)
        g_debuggerExitHandler(status);
    // _Exit need not write out buffered stdio output, so it is flushed here.
    std::fflush(nullptr);
    std::_Exit(status);
}

// Puts the highest byte first: 0x41424344 becomes "ABCD". The server's GetNextMessage does the
// reverse.
std::string DebugCodeText(int code) {
    const uint32_t v = static_cast<uint32_t>(code);
    std::string s(4, ' ');
    for (int i = 0; i < 4; ++i)
        s[static_cast<size_t>(i)] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
    return s;
}

// The byte count in front lets the text itself contain semicolons: "a;b" becomes "3;a;b;".
std::string DebugText(const std::string& text) { return std::to_string(text.size()) + ";" + text + ";"; }

std::string DebugInt(long long value) { return std::to_string(value) + ";"; }

std::string DebugDouble(double value) {
    // Large enough for any double: the greatest has 309 digits before the point, and sign, point,
    // six decimals and semicolon add nine.
    char buf[512];
    std::snprintf(buf, sizeof(buf), "%f;", value);
    return buf;
}

// Returns the bytes up to the next semicolon and moves past it: in "12;3;" the first call gives
// "12" and leaves m_pos at 3. A missing semicolon clears m_ok, after which every read gives an
// empty or zero result, so a caller can read all fields and check once at the end.
std::string TDebugPayloadReader::field() {
    if (!m_ok)
        return std::string();
    const size_t semi = m_p.find(';', m_pos);
    if (semi == std::string::npos) {
        m_ok = false;
        return std::string();
    }
    std::string f = m_p.substr(m_pos, semi - m_pos);
    m_pos = semi + 1;
    return f;
}

long long TDebugPayloadReader::Int() {
    const std::string f = field();
    if (!m_ok)
        return 0;
    char* end = nullptr;
    // strtoll reports overflow through errno and does not reset it on success, so an old value
    // would look like a failure.
    errno = 0;
    const long long v = std::strtoll(f.c_str(), &end, 10);
    // The whole field must be a number: "12x" fails at *end. An empty field converts to 0 without
    // an error and so needs its own test.
    if (f.empty() || *end || errno)
        m_ok = false;
    return m_ok ? v : 0;
}

double TDebugPayloadReader::Double() {
    const std::string f = field();
    if (!m_ok)
        return 0;
    char* end = nullptr;
    const double v = std::strtod(f.c_str(), &end);
    if (f.empty() || *end)
        m_ok = false;
    return m_ok ? v : 0;
}

std::string TDebugPayloadReader::Text() {
    const long long n = Int();
    // The length is compared with the bytes left before it is added to m_pos, so the sum cannot
    // overflow. The text must also be followed by a semicolon. For "3;a;b;" Int leaves m_pos at 2,
    // the byte at 5 is the semicolon, and the result is "a;b".
    if (!m_ok || n < 0 || static_cast<unsigned long long>(n) > m_p.size() - m_pos ||
        m_pos + static_cast<size_t>(n) >= m_p.size() || m_p[m_pos + static_cast<size_t>(n)] != ';') {
        m_ok = false;
        return std::string();
    }
    std::string t = m_p.substr(m_pos, static_cast<size_t>(n));
    m_pos += static_cast<size_t>(n) + 1;
    return t;
}

// ---------------------------------------------------------------------------
// the profiler clock

double orwl_gettime() {
    // Set once, by the first call, so times are nanoseconds since then. Small values matter
    // because a double holds whole nanoseconds exactly only up to 2^53, about 104 days.
    static const int64_t start = [] {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }();
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec - start);
}

void SampleTime(double& t) { t = orwl_gettime(); }

// Negative for a time in the past: with t = 1000 and the clock at 5000 the result is -4000.
double Difference(double t) { return t - orwl_gettime(); }

// ---------------------------------------------------------------------------
// the client

namespace {

template <typename... A>
void dbgLog(int level, const wchar_t* format, const A&... args) {
    BRN_LOG(level, format, args...);
}

}  // namespace

// Initialised with a constant, so it is already 0 when the constructor of the global debugger,
// defined further up, stores the start time in it.
double g_frameStartTime = 0;  // the frame profiler's (profiler.cpp)

TCPDebuggerClient::TCPDebuggerClient() {
    // A peer that goes away must not kill the process with SIGPIPE; sends use
    // MSG_NOSIGNAL, this covers everything else writing to the socket.
    std::signal(SIGPIPE, SIG_IGN);
    SampleTime(g_frameStartTime);
}

bool TCPDebuggerClient::Connect(const char* host, int port) {
    // Stored before the attempt, because handleBroken connects again with the same host and port.
    m_host = host ? host : "";
    m_port = port;
    if (m_link.Connect(m_host, port, kConnectTimeoutMs)) {
        m_hasSocket = true;
        return true;
    }
    m_hasSocket = false;
    dbgLog(wxLOG_Info, L"%s", m_link.LastError().empty() ? "connect failed" : m_link.LastError().c_str());
    return false;
}

void TCPDebuggerClient::Disconnect() {
    m_link.Disconnect();
    // From here on the other methods return early, so a wanted disconnect never reaches
    // handleBroken and does not end the process.
    m_hasSocket = false;
}

bool TCPDebuggerClient::Send(const char* code, const std::string& payload) {
    if (!m_hasSocket)
        return false;
    return m_link.Send(code, payload);
}

bool TCPDebuggerClient::Receive(const char* code, std::string& payload, int timeoutMs) {
    if (!m_hasSocket)
        return false;
    return m_link.Receive(code, payload, timeoutMs);
}

void TCPDebuggerClient::Send(int code) { Send(code, std::string()); }

void TCPDebuggerClient::Send(int code, const std::string& payload) {
    if (!m_hasSocket)
        return;
    // A failed send is logged and no more; a lost connection is dealt with by the next Update or
    // GetNextMessage.
    if (!m_link.Send(DebugCodeText(code).c_str(), payload))
        dbgLog(wxLOG_Error, L"%s", m_link.LastError().empty() ? "send failed" : m_link.LastError().c_str());
}

void TCPDebuggerClient::Send(int code, const char* bytes, unsigned long length) {
    if (!m_hasSocket)
        return;
    // Null bytes send an empty payload, whatever length says.
    m_link.Send(DebugCodeText(code).c_str(), std::string(bytes ? bytes : "", bytes ? length : 0));
}

void TCPDebuggerClient::handleBroken() {
    // One new connection; the breakpoints stay, no new handshake.
    const std::string why = m_link.LastError();
    if (m_link.Connect(m_host, m_port, kConnectTimeoutMs))
        return;
    dbgLog(wxLOG_Info, L"%s", why.empty() ? "closed" : why.c_str());
    DebuggerExit(0);
}

void TCPDebuggerClient::Update() {
    if (!m_hasSocket)
        return;
    m_link.ReadAvailable();
    if (!m_link.IsConnected())
        handleBroken();
}

// Returns -1 when no message is there and leaves payload untouched in that case.
int TCPDebuggerClient::GetNextMessage(std::string& payload) {
    if (!m_hasSocket)
        return -1;
    std::string got;
    const int code = m_link.ReceiveAny(got, 0);
    // A message that was received is handed out before the connection is checked, so one that
    // arrived just ahead of a break is still delivered.
    if (code != -1) {
        payload.swap(got);
        return code;
    }
    if (!m_link.IsConnected())
        handleBroken();
    return -1;
}

// ---------------------------------------------------------------------------
// the listening side

namespace {

// Shared by every server of the process: how often in a row a partial frame
// of the same size was seen.
size_t g_stallSize = 0;
int g_stallCount = 0;

}  // namespace

TCPDebuggerServer::TCPDebuggerServer() { std::signal(SIGPIPE, SIG_IGN); }

TCPDebuggerServer::~TCPDebuggerServer() {
    if (m_client >= 0)
        ::close(m_client);
    if (m_listen >= 0)
        ::close(m_listen);
}

bool TCPDebuggerServer::Bind(const char* host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // With a null host this makes getaddrinfo return the wildcard address, so the server listens
    // on all interfaces.
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (port < 0 || port > 65535 || getaddrinfo(host, service.c_str(), &hints, &found) != 0 || !found) {
        dbgLog(wxLOG_Error, L"Cannot listen on %s:%d: unknown address", host ? host : "", port);
        return false;
    }
    int fd = -1;
    int error = 0;
    // Tries the addresses in turn and stops at the first that can be both bound and listened on.
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 32) != 0) {
            // Saved at once, because close may overwrite errno before the message below is logged.
            error = errno;
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    if (fd < 0) {
        dbgLog(wxLOG_Error, L"Cannot listen on %s:%d: %s", host ? host : "", port, std::strerror(error));
        return false;
    }
    sockaddr_storage addr{};
    socklen_t len = sizeof(addr);
    // Port 0 lets the system choose a port, so the real one is read back from the socket.
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    m_port = addr.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port)
                                        : ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
    // The old listener is closed after the new one works, so a failed Bind leaves it in service.
    if (m_listen >= 0)
        ::close(m_listen);
    m_listen = fd;
    return true;
}

void TCPDebuggerServer::Update() {
    if (m_listen < 0)
        return;
    if (!m_connected) {
        // Blocks the caller for 0.3 seconds on each call without a client, which keeps a tight
        // polling loop from spinning.
        usleep(300 * 1000);
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
        // A disconnect clears just m_connected, so the former client's socket can still be open
        // here.
        if (m_client >= 0)
            ::close(m_client);
        m_client = fd;
        // A leftover partial frame would otherwise be read as the start of the new client's first
        // header.
        m_in.clear();
        m_connected = true;
        return;
    }
    char buf[8192];
    // One read of at most 8192 bytes per call, so a frame of 20000 bytes needs at least three
    // calls.
    const ssize_t got = ::recv(m_client, buf, sizeof(buf), MSG_DONTWAIT);
    if (got > 0) {
        m_in.append(buf, static_cast<size_t>(got));
        return;
    }
    // Nothing to read, or an interrupted call, is no disconnect. A result of 0, the peer's orderly
    // close, and other errors fall through.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    dbgLog(wxLOG_Info, L"disconnected");
    m_connected = false;
}

int TCPDebuggerServer::GetNextMessage(std::string& payload) {
    Update();
    if (m_in.size() < 8)
        return -1;
    const unsigned char* h = reinterpret_cast<const unsigned char*>(m_in.data());
    // The length has its lowest byte first, unlike the code: bytes 5, 1, 0, 0 mean 261.
    const uint32_t n = static_cast<uint32_t>(h[4]) | (static_cast<uint32_t>(h[5]) << 8) |
                       (static_cast<uint32_t>(h[6]) << 16) | (static_cast<uint32_t>(h[7]) << 24);
    // Checked before the payload is collected, so m_in is not filled up to a size the peer picked
    // freely.
    if (n > kMaxPayload) {
        dbgLog(wxLOG_Error, L"The player announced a message of %u bytes; the connection is dropped.", n);
        ::close(m_client);
        m_client = -1;
        m_connected = false;
        m_in.clear();
        return -1;
    }
    if (m_in.size() - 8 < n) {
        // A frame that never completes would block every later one.
        if (m_in.size() == g_stallSize) {
            // Counts calls, not time: the hundredth call in a row that finds the same size empties
            // the buffer. Any growth starts the count again at 1.
            if (++g_stallCount >= 100) {
                m_in.clear();
                g_stallCount = 0;
                g_stallSize = 0;
            }
        } else {
            g_stallSize = m_in.size();
            g_stallCount = 1;
        }
        return -1;
    }
    g_stallSize = 0;
    g_stallCount = 0;
    // Worked out before m_in is changed, since h points into its storage. The bytes are widened to
    // unsigned so that the top one can be shifted into the sign bit.
    const int code = static_cast<int>((static_cast<uint32_t>(h[0]) << 24) | (static_cast<uint32_t>(h[1]) << 16) |
                                      (static_cast<uint32_t>(h[2]) << 8) | static_cast<uint32_t>(h[3]));
    payload.assign(m_in, 8, n);
    // Removes this frame alone; further frames in the buffer wait for later calls.
    m_in.erase(0, 8 + static_cast<size_t>(n));
    return code;
}

// Sends in pieces until all is out, and leaves in written the bytes that went out even when it
// fails.
bool TCPDebuggerServer::writeAll(const char* data, size_t size, size_t& written) {
    written = 0;
    while (written < size) {
        size_t piece = size - written;
        if (piece > 8192)
            piece = 8192;
        const ssize_t w = ::send(m_client, data + written, piece, MSG_NOSIGNAL);
        if (w > 0) {
            written += static_cast<size_t>(w);
            continue;
        }
        if (w < 0 && errno == EINTR)
            continue;
        // The client socket is non-blocking, so a full send buffer shows up as this error. Each
        // wait for room lasts up to five seconds; a timeout gives up.
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{m_client, POLLOUT, 0};
            if (::poll(&p, 1, 5000) > 0)
                continue;
        }
        return false;
    }
    return true;
}

void TCPDebuggerServer::send(int code, const char* bytes, size_t length, bool hasPayload) {
    // The length has to fit the header's four-byte field.
    if (!m_connected || length > 0xFFFFFFFFu)
        return;
    // Held for the whole frame, so the parts of messages sent from different threads cannot mix.
    wxCriticalSectionLocker lock(m_lock);
    char header[8];
    const std::string letters = DebugCodeText(code);
    std::memcpy(header, letters.data(), 4);
    for (int i = 0; i < 4; ++i)
        header[4 + i] = static_cast<char>((length >> (8 * i)) & 0xFF);
    size_t headDone = 0, lengthDone = 0, payloadDone = 0;
    bool ok = writeAll(header, 4, headDone);
    ok = writeAll(header + 4, 4, lengthDone) && ok;
    if (length)
        ok = writeAll(bytes, length, payloadDone) && ok;
    (void)headDone;
    if (!ok)
        dbgLog(wxLOG_Error, L"%s", std::strerror(errno));
    // Logs the frame size and the bytes written of its last part: a payload of 10 gives "18 10", a
    // message without one "8 4".
    dbgLog(wxLOG_Info, L"%d %d", static_cast<int>(8 + length), static_cast<int>(hasPayload ? payloadDone : lengthDone));
}

void TCPDebuggerServer::Send(int code) { send(code, nullptr, 0, false); }

void TCPDebuggerServer::Send(int code, const std::string& payload) { send(code, payload.data(), payload.size(), true); }

void TCPDebuggerServer::Send(int code, const char* bytes, unsigned long length) {
    send(code, bytes, bytes ? length : 0, true);
}

std::string TCPDebuggerServer::GetClientIP() const {
    sockaddr_in addr{};
    socklen_t len = sizeof(addr);
    // Just IPv4 peers are shown as address and port; without a client, or for another address
    // family, the caller gets the failure text.
    if (m_client < 0 || getpeername(m_client, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sin_family != AF_INET)
        return "getpeername failed";
    char ip[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof(ip));
    return std::string(ip) + ":" + std::to_string(ntohs(addr.sin_port));
}
