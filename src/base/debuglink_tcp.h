// A TCP client for the debugger connection. Each message on the wire is the
// four code bytes (first letter first), the payload length as a 32-bit
// little-endian number, then the payload.
#pragma once

#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "base/debuglink.h"

class TDebuggerLinkTCP : public TDebuggerLink {
public:
    // Announced payloads above maxPayload break the connection instead of
    // being buffered.
    static constexpr size_t kDefaultMaxPayload = 256u * 1024u * 1024u;

    explicit TDebuggerLinkTCP(size_t maxPayload = kDefaultMaxPayload);
    ~TDebuggerLinkTCP() override;
    TDebuggerLinkTCP(const TDebuggerLinkTCP&) = delete;
    TDebuggerLinkTCP& operator=(const TDebuggerLinkTCP&) = delete;

    // Connects to host:port, waiting at most timeoutMs. Drops an earlier connection.
    bool Connect(const std::string& host, int port, int timeoutMs);
    void Disconnect();

    bool IsConnected() const override;
    bool Send(const char* code, const std::string& payload) override;
    // Messages of other codes that arrive meanwhile are kept, in order, for
    // ReceiveAny: a front end's console line sent while the player waits for
    // a file answer is served after it.
    bool Receive(const char* code, std::string& payload, int timeoutMs) override;
    void Abandon() override;

    // Next complete message of any code (those Receive kept first), waiting
    // at most timeoutMs: its code with the first letter most significant, or
    // -1 (nothing yet, or broken).
    int ReceiveAny(std::string& payload, int timeoutMs);

    // 'OPEN' as a number, first letter most significant; -1 unless 4 letters.
    static int CodeOf(const char* code);

    // Reads what has arrived, without waiting (at most one 8192-byte piece).
    void ReadAvailable();
    // Why the connection broke: "closed" when the peer closed it, otherwise
    // the system's or the frame check's text. Empty while it stands.
    std::string LastError() const;

    // Longest wait for the peer to take outgoing bytes.
    void SetSendTimeout(int ms) { m_sendTimeoutMs = ms; }

private:
    bool takeMessage(int& code, std::string& payload);
    int receiveFromSocket(std::string& payload, int timeoutMs);  // under m_recvLock
    bool readSome(int timeoutMs);
    void markBroken(const char* why);

    int m_fd = -1;
    std::atomic<bool> m_broken{false};
    size_t m_maxPayload;
    std::atomic<int> m_sendTimeoutMs{5000};
    std::string m_in;  // bytes received and not yet taken as messages
    // Kept by Receive for ReceiveAny, under m_recvLock; bounded, as a peer
    // may send without end while the player waits.
    std::deque<std::pair<int, std::string>> m_kept;
    size_t m_keptBytes = 0;
    std::string m_lastError;  // written once per connection, before m_broken is set
    std::mutex m_sendLock;
    std::mutex m_recvLock;
    mutable std::mutex m_errorLock;  // innermost
};
