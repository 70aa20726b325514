// Locks and threads.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "base/wxstring.h"

struct SDL_semaphore;
struct SDL_Thread;

// A re-entrant lock: the holding thread may enter again, and the section is
// free once every Enter has been matched by a Leave.
class wxCriticalSection {
public:
    wxCriticalSection();
    ~wxCriticalSection();
    wxCriticalSection(const wxCriticalSection&) = delete;
    wxCriticalSection& operator=(const wxCriticalSection&) = delete;
    void Enter();
    void Leave();
    // Takes the section when it is free or already ours; false at once when
    // another thread holds it. A true result must be matched by a Leave.
    bool TryLock();

private:
    pthread_mutex_t m_mutex;
};

// How many entries of critical sections the calling thread holds (each Enter
// and each successful TryLock until its Leave). A thread that holds none
// cannot be what another thread waits for when it is joined.
int wxCriticalSectionsHeld();

class wxCriticalSectionLocker {
public:
    explicit wxCriticalSectionLocker(wxCriticalSection& cs) : m_cs(&cs) { m_cs->Enter(); }
    ~wxCriticalSectionLocker() { m_cs->Leave(); }
    wxCriticalSectionLocker(const wxCriticalSectionLocker&) = delete;
    wxCriticalSectionLocker& operator=(const wxCriticalSectionLocker&) = delete;

private:
    wxCriticalSection* m_cs;
};

// A counting semaphore whose count starts at 0.
class wxSemaphore {
public:
    wxSemaphore();
    ~wxSemaphore();
    wxSemaphore(const wxSemaphore&) = delete;
    wxSemaphore& operator=(const wxSemaphore&) = delete;
    // Raises the count by one and wakes one waiter.
    void Post();
    // Blocks until the count is positive, then lowers it by one.
    void Wait();

private:
    SDL_semaphore* m_sem;
};

// Base of a thread: derive, implement Entry, then Create and Run. The
// destructor does not join: an owner whose thread was started must call
// Wait() and let it return before destroying the object.
class wxThread {
public:
    wxThread() = default;
    virtual ~wxThread();
    wxThread(const wxThread&) = delete;
    wxThread& operator=(const wxThread&) = delete;

    // The thread's work.
    virtual void Entry() = 0;

    void Create() {}
    // Starts a thread named "wxThread" that runs Entry(). False when the
    // thread could not be started or this object's thread was started
    // already and not waited for.
    bool Run();
    // Blocks until the thread has ended and releases it; at once when there
    // is no started thread.
    void Wait();

    static unsigned long GetCurrentId() { return 0; }
    // Processors online, at least 1.
    static int GetCPUCount();

private:
    static int threadMain(void* self);
    SDL_Thread* m_thread = nullptr;
};

// Start and end hooks of the base layer; start-up calls the first before it
// uses anything else of the base layer and shutdown calls the second last.
bool wxInitialize();
void wxUninitialize();
