// Locks, threads and the engine's clock.
#pragma once

#include <cstdint>

struct SDL_mutex;

// A re-entrant lock: the holding thread may enter again.
class wxCriticalSection {
public:
    wxCriticalSection();
    ~wxCriticalSection();
    wxCriticalSection(const wxCriticalSection&) = delete;
    wxCriticalSection& operator=(const wxCriticalSection&) = delete;
    void Enter();
    void Leave();
    bool TryLock();

private:
    SDL_mutex* m_mutex;
};

class wxCriticalSectionLocker {
public:
    explicit wxCriticalSectionLocker(wxCriticalSection& cs) : m_cs(&cs) { m_cs->Enter(); }
    ~wxCriticalSectionLocker() { m_cs->Leave(); }
    wxCriticalSectionLocker(const wxCriticalSectionLocker&) = delete;
    wxCriticalSectionLocker& operator=(const wxCriticalSectionLocker&) = delete;

private:
    wxCriticalSection* m_cs;
};
