#include "base/wxlog.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <deque>
#include <mutex>
#include <unistd.h>
#include <string>

#include "base/debuglink.h"
#include "base/wxformat.h"

// Locking. Two re-entrant locks meet here: logSection() (this file's buffer,
// standard output and the log file) and networkLock() (the debugger
// connection). The debugger's message loops hold networkLock() and then log,
// so the log must never wait for networkLock() while it holds logSection(),
// or a logging thread and the debugger loop would block each other. A line is
// therefore written to standard output and the file under logSection(), put
// on a queue in the same order, and sent as "LOGM" only after logSection() is
// left: whichever thread holds networkLock() sends everything queued, oldest
// first, so the debugger sees the lines in the order of the file.

int wxLog::loglevel = 3;

namespace {

constexpr int kBufferUnits = kLogLineMax + 1;

wchar_t* g_buffer = nullptr;      // under logSection(); kept for the process
wxLogStderr* g_active = nullptr;  // under logSection()
std::atomic<TLogClock> g_clock{nullptr};
bool g_holding = false;  // under logSection(): see brnLogHold()
std::string g_held;      // under logSection()
constexpr size_t kHeldMax = 4u << 20;

std::mutex g_pendingMutex;          // innermost lock, held only to push or pop
std::deque<std::string> g_pending;  // lines waiting for the debugger
// Set while this thread sends queued lines. A line logged meanwhile (a link
// reporting its own failed send) is not queued: it would fail the same way
// and feed itself forever.
thread_local bool t_sending = false;

// One reading of the wall clock gives the whole stamp: seconds and
// milliseconds taken from two clocks made stamps go backwards within a second.
void localClock(int& hour, int& minute, int& second, int& millis) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm parts{};
    if (localtime_r(&now.tv_sec, &parts)) {
        hour = parts.tm_hour;
        minute = parts.tm_min;
        second = parts.tm_sec;
        millis = static_cast<int>(now.tv_nsec / 1000000);
    } else {
        hour = minute = second = millis = 0;
    }
}

void sendPending() {
    wxCriticalSectionLocker net(networkLock());
    t_sending = true;
    for (;;) {
        std::string line;
        {
            std::lock_guard<std::mutex> lock(g_pendingMutex);
            if (g_pending.empty())
                break;
            line = std::move(g_pending.front());
            g_pending.pop_front();
        }
        TDebuggerLink* link = brnDebuggerLink();
        if (link && link->IsConnected())
            link->Send("LOGM", line);
    }
    t_sending = false;
}

void closeTarget(wxLogStderr* target) {
    if (!target)
        return;
    if (FILE* stream = target->GetStream())
        fclose(stream);
    delete target;
}

}  // namespace

static wxString& logPath() {
    static wxString* path = new wxString;  // as logSection(): never destroyed
    return *path;
}

wxCriticalSection& logSection() {
    // Never destroyed: threads may log while the process exits.
    static wxCriticalSection* section = new wxCriticalSection;
    return *section;
}

namespace {

// The wall clock the prefix reads.
void readClock(int& hour, int& minute, int& second, int& millis) {
    TLogClock clock = g_clock.load();
    (clock ? clock : &localClock)(hour, minute, second, millis);
}

// Builds the line (prefix and message) in the shared buffer and gives its
// UTF-8 form. Under logSection().
std::string buildLine(int hour, int minute, int second, int millis, const wchar_t* format, va_list args) {
    if (!g_buffer)
        g_buffer = new wchar_t[kBufferUnits];
    if (millis < 0 || millis > 999)
        millis = 0;
    int n = swprintf(g_buffer, kBufferUnits, L"%d:%02d:%02d.%03d: ", hour, minute, second, millis);
    if (n < 0)
        n = 0;
    g_buffer[n] = 0;
    if (format)
        _wvsnprintf(g_buffer + n, static_cast<unsigned long>(kBufferUnits - n), format, args);
    g_buffer[kBufferUnits - 1] = 0;
    std::string line;
    brnEncodeUTF8(g_buffer, kBufferUnits, line);
    return line;
}

void writeLine(FILE* f, const std::string& line) {
    fwrite(line.data(), 1, line.size(), f);
    fputc('\n', f);
}

// The line to the active log file, flushed. Under logSection().
void writeToFile(const std::string& line) {
    if (g_holding) {
        if (g_held.size() + line.size() < kHeldMax)
            g_held.append(line).push_back('\n');
        return;
    }
    if (g_active && g_active->GetStream()) {
        writeLine(g_active->GetStream(), line);
        fflush(g_active->GetStream());
    }
}

}  // namespace

void wxLog::logexpanded(int /*level*/, const wchar_t* format, ...) {
    int hour = 0, minute = 0, second = 0, millis = 0;
    readClock(hour, minute, second, millis);

    bool queued = false;
    {
        wxCriticalSectionLocker lock(logSection());
        va_list args;
        va_start(args, format);
        std::string line = buildLine(hour, minute, second, millis, format, args);
        va_end(args);

        writeLine(stdout, line);
        writeToFile(line);
        if (!t_sending && brnDebuggerLink()) {
            std::lock_guard<std::mutex> pending(g_pendingMutex);
            g_pending.push_back(std::move(line));
            queued = true;
        }
    }
    if (queued)
        sendPending();
}

void wxLog::log2(int /*level*/, const wchar_t* /*context*/, const wchar_t* format, ...) {
    int hour = 0, minute = 0, second = 0, millis = 0;
    readClock(hour, minute, second, millis);
    wxCriticalSectionLocker lock(logSection());
    va_list args;
    va_start(args, format);
    const std::string line = buildLine(hour, minute, second, millis, format, args);
    va_end(args);
    writeLine(stdout, line);  // the wide text
    writeLine(stdout, line);  // its UTF-8 form
    writeToFile(line);
}

wxLogStderr* wxLog::SetActiveTarget(wxLogStderr* target) {
    wxCriticalSectionLocker lock(logSection());
    wxLogStderr* old = g_active;
    g_active = target;
    return old;
}

void x_assert(bool condition, const char* expression, const char* file, int line) {
    if (!condition)
        BRN_LOG(3, L"assert failed: %s in %s:%d", expression, file, line);
}

bool brnLogOpenFile(const wxString& path) {
    FILE* stream = fopen(path.mb_str().c_str(), "w+");
    if (!stream) {
        int err = errno;
        BRN_LOG(0, L"cannot open log file %s: %s", path, strerror(err));
        return false;
    }
    closeTarget(wxLog::SetActiveTarget(new wxLogStderr(stream)));
    wxCriticalSectionLocker lock(logSection());
    logPath() = path;
    if (g_holding) {
        g_holding = false;
        fwrite(g_held.data(), 1, g_held.size(), stream);
        fflush(stream);
        std::string().swap(g_held);
    }
    return true;
}

bool brnLogOpenInDirectory(const wxString& dir) {
    wxString path = dir;
    if (!path.empty() && path.back() != L'/')
        path += L'/';
    path += L"messages.log";
    return brnLogOpenFile(path);
}

void brnLogHold() {
    wxCriticalSectionLocker lock(logSection());
    g_holding = true;
}

void brnLogClose() {
    closeTarget(wxLog::SetActiveTarget(nullptr));
    wxCriticalSectionLocker lock(logSection());
    logPath().clear();
    g_holding = false;
    std::string().swap(g_held);
}

bool brnLogTruncate() {
    wxCriticalSectionLocker lock(logSection());
    FILE* stream = g_active ? g_active->GetStream() : nullptr;
    if (!stream)
        return false;
    fflush(stream);
    // The stream keeps its position: without the rewind the next line would
    // land past the new end behind a run of NUL bytes.
    if (ftruncate(fileno(stream), 0) != 0)
        return false;
    rewind(stream);
    return true;
}

wxString brnLogFilePath() {
    wxCriticalSectionLocker lock(logSection());
    return g_active && g_active->GetStream() ? logPath() : wxString();
}

TLogClock brnSetLogClock(TLogClock clock) { return g_clock.exchange(clock); }
