#include "base/wxthread.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <unistd.h>

// Weak: a program that uses no more of SDL than the clock (the script tools)
// does not load it and its many libraries; see wxGetLocalTimeMillis.
extern "C" Uint64 SDL_GetTicks64(void) __attribute__((weak));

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

namespace {
std::atomic<TTickSource> g_tickSource{nullptr};

int64_t monotonicMillis() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
}  // namespace

TTickSource brnSetTickSource(TTickSource source) { return g_tickSource.exchange(source); }

int64_t wxGetLocalTimeMillis() {
    if (TTickSource source = g_tickSource.load())
        return source();
    // 64-bit ticks: a 32-bit count would wrap after about 49.7 days and make
    // every duration measured across the wrap negative.
    if (SDL_GetTicks64)
        return static_cast<int64_t>(SDL_GetTicks64());
    // Without SDL: the same monotonic count, from the first reading.
    static const int64_t start = monotonicMillis();
    return monotonicMillis() - start;
}

int64_t timeGetTime() { return wxGetLocalTimeMillis(); }

void wxMilliSleep(long ms) {
    if (ms <= 0)
        return;
    // nanosleep with the full 64-bit duration: microseconds in 32 bits would
    // overflow for sleeps above about 71 minutes.
    timespec want;
    want.tv_sec = static_cast<time_t>(ms / 1000);
    want.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    timespec rest;
    while (nanosleep(&want, &rest) != 0 && errno == EINTR)
        want = rest;
}

TTimer::TTimer() : m_start(wxGetLocalTimeMillis()) {}
int64_t TTimer::GetTime() const { return wxGetLocalTimeMillis() - m_start; }
void TTimer::SetTime() { m_start = wxGetLocalTimeMillis(); }

bool wxInitialize() { return true; }
void wxUninitialize() {}

wxString wxLongLong::ToString() const { return wxString::privFormat(L"%lld", static_cast<long long>(m_value)); }
