// The connection to a remote debugger front end, as the base layer sees it.
// The debugger itself comes later; until one is attached every call is a no-op.
// Messages are a four-letter code and a byte payload.
#pragma once

#include <string>

#include "base/wxthread.h"

class TDebuggerLink {
public:
    virtual ~TDebuggerLink() = default;
    virtual bool IsConnected() const = 0;
    // Sends one message. Returns false when it could not be sent.
    virtual bool Send(const char* code, const std::string& payload) = 0;
    // Waits at most timeoutMs for the next message; its code must be `code`.
    // Returns false on timeout, on another code or when the link is gone.
    virtual bool Receive(const char* code, std::string& payload, int timeoutMs) = 0;
    // Gives the connection up because a request went unanswered in time: its
    // late answer would otherwise be taken for the answer to a later request
    // of the same kind. Afterwards IsConnected() is false.
    virtual void Abandon() = 0;
};

// The attached link, or null. Attaching and detaching take networkLock(), so
// a caller that holds networkLock() may use the link it got until it leaves.
TDebuggerLink* brnDebuggerLink();
void brnSetDebuggerLink(TDebuggerLink* link);

// Guards every exchange on the debugger connection (a request and its answer
// stay together). Re-entrant.
//
// Lock order: a thread may take networkLock() and then log (the log's own
// lock comes second), but the log never waits for networkLock() while it
// holds its own lock.
wxCriticalSection& networkLock();
