// The connection to a debugger front end: the player's client side, the
// listening side the front end tools use, the message codes and the payload
// conventions both sides share.
//
// Frames are four code letters, the payload length (32 bits, little-endian)
// and the payload. Text fields end with ';'; a text that may hold ';' itself
// goes length-prefixed ("%d;%s;").
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/debuglink_tcp.h"
#include "base/wxthread.h"

// A four-letter code as the number the wire carries (first letter highest).
constexpr int DebugCode(const char (&c)[5]) {
    return static_cast<int>((static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
                            (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
                            (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
                            static_cast<uint32_t>(static_cast<unsigned char>(c[3])));
}
// The letters of a code, for the transport and for printing.
std::string DebugCodeText(int code);

namespace dbg {
constexpr int INIT = DebugCode("INIT"), STRT = DebugCode("STRT"), LSET = DebugCode("LSET"), LDEL = DebugCode("LDEL"),
              LSTA = DebugCode("LSTA"), LBRK = DebugCode("LBRK"), LCON = DebugCode("LCON"), LSTP = DebugCode("LSTP"),
              LSTO = DebugCode("LSTO"), LRET = DebugCode("LRET"), LPAU = DebugCode("LPAU"), LSRC = DebugCode("LSRC"),
              LVAL = DebugCode("LVAL"), CONS = DebugCode("CONS"), EXIT = DebugCode("EXIT"), PFLU = DebugCode("PFLU"),
              PFFR = DebugCode("PFFR"), LOGM = DebugCode("LOGM"), OPEN = DebugCode("OPEN"), READ = DebugCode("READ"),
              CLOS = DebugCode("CLOS"), EXIS = DebugCode("EXIS");
}

// Payload pieces.
std::string DebugText(const std::string& text);  // "%d;%s;" with the byte count
std::string DebugInt(long long value);           // "%d;"
std::string DebugDouble(double value);           // "%f;"

// Reads the fields of a payload back: decimal fields, "%f" fields and
// length-prefixed texts. Every read checks the payload's bounds; after a
// failed read ok() stays false.
class TDebugPayloadReader {
public:
    explicit TDebugPayloadReader(std::string payload) : m_p(std::move(payload)) {}
    long long Int();
    double Double();
    std::string Text();
    bool ok() const { return m_ok; }
    bool AtEnd() const { return m_pos >= m_p.size(); }

private:
    std::string field();
    std::string m_p;
    size_t m_pos = 0;
    bool m_ok = true;
};

// The profiler clock: monotonic nanoseconds since its first use.
double orwl_gettime();
void SampleTime(double& t);
// t minus now: negative for a t in the past.
double Difference(double t);

class TCPDebuggerClient final : public TDebuggerLink {
public:
    enum ProfileArea { eAreaPicture = 1, eAreaScript = 2, eAreaDraw = 3, eAreaUpdate = 4 };

    TCPDebuggerClient();
    TCPDebuggerClient(const TCPDebuggerClient&) = delete;
    TCPDebuggerClient& operator=(const TCPDebuggerClient&) = delete;

    // Opens a new connection to host:port; waits for the system at most the
    // connect time-out.
    bool Connect(const char* host, int port);
    // Leaves the connection (shutdown); afterwards there is no socket.
    void Disconnect();
    bool HasSocket() const { return m_hasSocket; }

    // Sends a message. Without a socket nothing happens; a failed send is
    // logged (not for raw sends, which carry log lines themselves).
    void Send(int code);
    void Send(int code, const std::string& payload);
    void Send(int code, const char* bytes, unsigned long length);

    // The code of the oldest complete message with its payload, or -1. Reads
    // what the socket has first; never waits. A broken connection is
    // reconnected once, or the process ends with status 0.
    int GetNextMessage(std::string& payload);
    int WaitNextMessage(std::string& payload) { return GetNextMessage(payload); }
    void Update();

    // Start handshake (sends "INIT", takes "LSET" until "STRT"). Returns the
    // last code taken.
    int Activate();
    // Other hook installers.
    void Profile();
    void PrintPos();
    void StopAllHooks();

    // The frame profiler (nothing while it is off).
    void BeginArea(ProfileArea kind, const std::string& name, int thread);
    void EndArea(ProfileArea kind, int thread);
    void NextFrame();

    // TDebuggerLink: the logger's "LOGM" and the network files.
    bool IsConnected() const override { return m_hasSocket && m_link.IsConnected(); }
    bool Send(const char* code, const std::string& payload) override;
    bool Receive(const char* code, std::string& payload, int timeoutMs) override;
    void Abandon() override { m_link.Abandon(); }

    // The longest wait of a connect or reconnect, in milliseconds.
    static constexpr int kConnectTimeoutMs = 1000;

private:
    void handleBroken();

    TDebuggerLinkTCP m_link;
    std::string m_host;
    int m_port = 0;
    std::atomic<bool> m_hasSocket{false};  // read by every thread that logs
};

// The one client of the process.
extern TCPDebuggerClient debugger;

// Ends the process at once with the status (no shutdown of the game): when
// the front end says "EXIT" or the connection is gone for good.
[[noreturn]] void DebuggerExit(int status);
// Test programs replace the ending, so that an unexpected one is a failure
// rather than a quiet end of the program.
extern void (*g_debuggerExitHandler)(int status);

// The listening side: waits for a player to connect. Only front end tools
// create one; the player never listens.
class TCPDebuggerServer {
public:
    TCPDebuggerServer();
    ~TCPDebuggerServer();
    TCPDebuggerServer(const TCPDebuggerServer&) = delete;
    TCPDebuggerServer& operator=(const TCPDebuggerServer&) = delete;

    // Listens on host:port (backlog 32). False, with a log line, when it
    // cannot.
    bool Bind(const char* host, int port);
    int BoundPort() const { return m_port; }
    // Accepts a player (after a 300 ms pause) or reads what it sent.
    void Update();
    bool IsConnected() const { return m_connected; }
    int GetNextMessage(std::string& payload);
    void Send(int code);
    void Send(int code, const std::string& payload);
    void Send(int code, const char* bytes, unsigned long length);
    std::string GetClientIP() const;

    // Frames announcing more than this break the connection.
    static constexpr uint32_t kMaxPayload = 256u * 1024u * 1024u;

private:
    bool writeAll(const char* data, size_t size, size_t& written);
    void send(int code, const char* bytes, size_t length, bool hasPayload);

    std::string m_in;
    wxCriticalSection m_lock;
    bool m_connected = false;
    int m_listen = -1;
    int m_client = -1;
    int m_port = 0;
};
