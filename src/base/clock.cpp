#include "base/clock.h"

#include <SDL.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "base/wxlog.h"

// Weak: a program that uses no more of SDL than the clock (the script tools)
// does not load it and its many libraries; see wxGetLocalTimeMillis.
extern "C" Uint64 SDL_GetTicks64(void) __attribute__((weak));

namespace {
std::atomic<TTickSource> g_tickSource{nullptr};

int64_t monotonicMillis() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

int nowTicks() { return static_cast<int>(static_cast<uint32_t>(wxGetLocalTimeMillis())); }

// Difference of two int tick values without signed overflow.
int ticksSince(int then, int now) { return static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then)); }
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

wxString wxLongLong::ToString() const { return wxString::privFormat(L"%lld", static_cast<long long>(m_value)); }

int t_init(int& t) {
    t = nowTicks();
    return t;
}

// The text is formatted with a bound and handed to the log as an argument,
// never as its format: a '%' in it must not read arguments that are not there.
void t_state(int& t, const char* fmt) {
    const int now = nowTicks();
    if (fmt) {
        char text[64];
        std::snprintf(text, sizeof text, fmt, ticksSince(t, now));
        wxLog::log(3, L"%s", text);
    }
    t = now;
}

int t_state(int& t, const char* fmt, const char* arg) {
    const int now = nowTicks();
    const int elapsed = ticksSince(t, now);
    if (fmt && elapsed != 0) {
        char text[64];
        std::snprintf(text, sizeof text, fmt, arg ? arg : "", elapsed);
        wxLog::log(3, L"%s", text);
    }
    t = now;
    return elapsed;
}
