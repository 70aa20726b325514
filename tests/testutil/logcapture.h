/*
 * Makes a file-backed target the active log target on construction and reinstates the previous one
 * on destruction, so nested captures must end in reverse order.
 */
#pragma once

// Everything logged while a LogCapture lives goes to a temporary file that
// the test can read back.

#include <cstdio>
#include <string>

#include "base/wxlog.h"

namespace brntest {

class LogCapture {
public:
    LogCapture() : m_stream(std::tmpfile()), m_target(m_stream) { m_old = wxLog::SetActiveTarget(&m_target); }
    ~LogCapture() {
        // Reinstated before the close, so that nothing is logged to a closed stream.
        wxLog::SetActiveTarget(m_old);
        if (m_stream) std::fclose(m_stream);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string text() {
        if (!m_stream) return std::string();
        std::fflush(m_stream);
        std::rewind(m_stream);
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, m_stream)) > 0) out.append(buf, n);
        // The target writes through this same stream, so later log lines must continue at its end.
        std::fseek(m_stream, 0, SEEK_END);
        return out;
    }
    bool contains(const std::string& needle) { return text().find(needle) != std::string::npos; }

private:
    // Must stay declared before m_target, which is constructed from it.
    FILE* m_stream;
    wxLogStderr m_target;
    wxLogStderr* m_old = nullptr;
};

} // namespace brntest
