#include "base/debuglink.h"

namespace {
TDebuggerLink* g_link = nullptr;
}

wxCriticalSection& networkLock() {
    static wxCriticalSection section;
    return section;
}

TDebuggerLink* brnDebuggerLink() { return g_link; }

void brnSetDebuggerLink(TDebuggerLink* link) {
    wxCriticalSectionLocker lock(networkLock());
    g_link = link;
}
