// The engine's clock: the 64-bit millisecond tick count, sleeping, and a
// stopwatch on the tick count.
#pragma once

#include <cstdint>

#include "base/wxstring.h"

// A 64-bit count of the clock's kind, with its text.
class wxLongLong {
public:
    wxLongLong() = default;
    wxLongLong(int64_t value) : m_value(value) {}
    int64_t GetValue() const { return m_value; }
    int64_t ToLong() const { return m_value; }
    wxString ToString() const;

private:
    int64_t m_value = 0;
};

// The engine tick count: milliseconds since SDL's timer started, from a
// 64-bit source so that it never wraps. A program without SDL (the script
// tools) counts from its first reading of the clock instead.
int64_t wxGetLocalTimeMillis();
int64_t timeGetTime();

// Where the tick count comes from. Tests install a fixed source; null
// restores the SDL clock. Returns the source that was installed before
// (null for the SDL clock).
using TTickSource = int64_t (*)();
TTickSource brnSetTickSource(TTickSource source);

// Suspends the calling thread; zero or negative returns at once.
void wxMilliSleep(long ms);

// A millisecond stopwatch on the engine tick count, running from construction.
class TTimer {
public:
    TTimer();
    // Milliseconds since the start (negative after a positive AdjustTimer).
    int64_t GetTime() const;
    // Restarts the stopwatch.
    void SetTime();
    // Moves the start: a positive delta makes less time appear elapsed.
    void AdjustTimer(long delta) { m_start += delta; }
    // Sleeps ms milliseconds, whatever the start.
    void WaitUntil(long ms) { wxMilliSleep(ms); }

private:
    int64_t m_start;
};

// A stopwatch in an int that writes to the log.
int t_init(int& t);
// Logs (level 3, whatever the global level) fmt formatted with the
// milliseconds since t, then restarts t. The text is cut to 63 bytes.
void t_state(int& t, const char* fmt);
// The same with arg and the elapsed milliseconds as the two arguments;
// logs only when time has passed. Returns the elapsed milliseconds.
int t_state(int& t, const char* fmt, const char* arg);
