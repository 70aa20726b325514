#include "base/debuglink.h"

#include <atomic>

namespace {
// Atomic so that a quick "is anything attached" look without the lock is not
// a data race; using the link still needs networkLock().
std::atomic<TDebuggerLink*> g_link{nullptr};
}  // namespace

wxCriticalSection& networkLock() {
    // Never destroyed: threads may still log or read network files while the
    // process exits.
    static wxCriticalSection* section = new wxCriticalSection;
    return *section;
}

TDebuggerLink* brnDebuggerLink() { return g_link.load(); }

void brnSetDebuggerLink(TDebuggerLink* link) {
    wxCriticalSectionLocker lock(networkLock());
    g_link.store(link);
}
