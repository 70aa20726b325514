// The engine's one logger.
//
// Callers log through BRN_LOG, which tests the level first and builds
// nothing when it excludes them:
//     BRN_LOG(wxLOG_Info, L"loaded %s", name);
// Each line is "H:MM:SS.mmm: " (local time; the milliseconds are the engine
// tick count modulo 1000) followed by the message. It goes to standard
// output, to "messages.log" once start-up has installed it, and as one "LOGM"
// message to a connected debugger.
#pragma once

#include <cstdio>
#include <type_traits>

#include "base/wxstring.h"
#include "base/wxthread.h"

enum wxLogLevel { wxLOG_Error = 0, wxLOG_Warning = 1, wxLOG_Info = 2, wxLOG_Max = 3 };

// A log target: the C stream of the open log file (null: no file). Its
// creator owns it and the stream; the log only writes and flushes.
class wxLogStderr {
public:
    explicit wxLogStderr(FILE* stream = nullptr) : m_stream(stream) {}
    FILE* GetStream() const { return m_stream; }

private:
    FILE* m_stream;
};

// Longest line in wide units, the terminator not counted; longer messages
// are cut.
constexpr int kLogLineMax = 10023;

class wxLog {
public:
    // 3 (Max) until start-up sets it. Read without a lock by every caller;
    // written only during start-up.
    static int loglevel;

    // Writes one line; does not test the level (the caller does).
    static void logexpanded(int level, const wchar_t* format, ...);

    // The same line as logexpanded, built and written under the same lock,
    // but written to standard output twice (as the wide text, then as its
    // UTF-8 form; both are UTF-8 on this platform's byte-oriented output)
    // and to the log file, never to a debugger. context is ignored.
    static void log2(int level, const wchar_t* context, const wchar_t* format, ...);

    // Typed front end: narrow text arguments reach the format as wide text
    // decoded from UTF-8 (null gives empty text), wxStrings as their units,
    // numbers as they are. Does not test the level either.
    template <typename... Args>
    static void log(int level, const wxString& format, const Args&... args) {
        logexpanded(level, format.c_str(), Expander<std::decay_t<Args>>(args).get()...);
    }

    static void SetLogLevel(int level) { loglevel = level; }
    static void SetLogLevel(wxLogLevel level) { loglevel = static_cast<int>(level); }
    static void SetVerbose(bool) {}

    // Installs target (null: no file output from now on) and returns the one
    // installed before, which the caller then owns. Waits for a line being
    // written to finish, so the old target's stream may be closed at once.
    static wxLogStderr* SetActiveTarget(wxLogStderr* target);
};

// Logs through wxLog::log when the level allows it. A macro, not a function,
// so that with the level off the arguments are not even evaluated: a line that
// is not written costs one comparison, however much text its arguments build.
// level is evaluated twice and should have no side effects.
#define BRN_LOG(level, ...)                   \
    do {                                      \
        if (wxLog::loglevel >= (level))       \
            wxLog::log((level), __VA_ARGS__); \
    } while (0)

// The log's lock: held while a line is built and written to standard output
// and the log file. Readers of the log file hold it too. Re-entrant. A thread
// may hold networkLock() and then log; the log never takes networkLock()
// while it holds this one.
wxCriticalSection& logSection();

// Logs "assert failed: EXPR in FILE:LINE" at level 3 when condition is false
// and the level allows it; execution goes on either way.
void x_assert(bool condition, const char* expression, const char* file, int line);

// ---- start-up and shutdown ----
// Opens path with mode "w+" (a fresh file every run) and installs it as the
// active target; the target installed before is removed, deleted and its
// stream closed. When the file cannot be opened the old target stays, the
// failure is logged and the result is false.
bool brnLogOpenFile(const wxString& path);
// The same for "messages.log" in dir.
bool brnLogOpenInDirectory(const wxString& dir);
// Until the next log file opens, lines are kept in memory (the first 4 MiB)
// besides going to standard output and the debugger; the file that opens
// next gets them first. For the time before the log's folder is known.
void brnLogHold();
// Removes the active target, deletes it and closes its stream.
void brnLogClose();
// Empties the open log file and rewinds its stream, under logSection(), so
// the next line lands at its start; false when no log file is open.
bool brnLogTruncate();
// The path of the open log file; empty when none is open.
wxString brnLogFilePath();

// ---- test seams ----
// The local wall clock the prefix reads, all four parts from one reading.
// Null restores the real clock. Returns the clock installed before (null for
// the real one).
using TLogClock = void (*)(int& hour, int& minute, int& second, int& millis);
TLogClock brnSetLogClock(TLogClock clock);
