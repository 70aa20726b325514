#include "base/wxthread.h"

#include <SDL.h>

#include <unistd.h>

// Locks are POSIX recursive mutexes, as SDL's are on Linux: taking them needs
// no SDL in the program.
wxCriticalSection::wxCriticalSection() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}
namespace {
thread_local int t_sectionsHeld = 0;
}

wxCriticalSection::~wxCriticalSection() { pthread_mutex_destroy(&m_mutex); }
void wxCriticalSection::Enter() {
    pthread_mutex_lock(&m_mutex);
    ++t_sectionsHeld;
}
void wxCriticalSection::Leave() {
    --t_sectionsHeld;
    pthread_mutex_unlock(&m_mutex);
}
bool wxCriticalSection::TryLock() {
    if (pthread_mutex_trylock(&m_mutex) != 0)
        return false;
    ++t_sectionsHeld;
    return true;
}
int wxCriticalSectionsHeld() { return t_sectionsHeld; }

wxSemaphore::wxSemaphore() : m_sem(SDL_CreateSemaphore(0)) {}
wxSemaphore::~wxSemaphore() {
    if (m_sem)
        SDL_DestroySemaphore(m_sem);
}
void wxSemaphore::Post() {
    if (m_sem)
        SDL_SemPost(m_sem);
}
void wxSemaphore::Wait() {
    if (m_sem)
        SDL_SemWait(m_sem);
}

wxThread::~wxThread() {
    // Not joined (see the class comment); detaching at least releases the
    // handle of a thread that has already ended.
    if (m_thread)
        SDL_DetachThread(m_thread);
}

int wxThread::threadMain(void* self) {
    static_cast<wxThread*>(self)->Entry();
    return 0;
}

bool wxThread::Run() {
    if (m_thread)
        return false;
    m_thread = SDL_CreateThread(&wxThread::threadMain, "wxThread", this);
    return m_thread != nullptr;
}

void wxThread::Wait() {
    if (!m_thread)
        return;
    SDL_WaitThread(m_thread, nullptr);
    m_thread = nullptr;
}

int wxThread::GetCPUCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n < 1 ? 1 : static_cast<int>(n);
}

bool wxInitialize() { return true; }
void wxUninitialize() {}
