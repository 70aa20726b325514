#pragma once
// Collects what the log writes while it lives.

#include <cstdio>
#include <string>

#include "base/wxlog.h"

class CapturedLog {
public:
    CapturedLog() : m_stream(std::tmpfile()), m_target(m_stream) { m_old = wxLog::SetActiveTarget(&m_target); }
    ~CapturedLog() {
        wxLog::SetActiveTarget(m_old);
        if (m_stream)
            std::fclose(m_stream);
    }
    CapturedLog(const CapturedLog&) = delete;
    CapturedLog& operator=(const CapturedLog&) = delete;

    std::string Text() {
        std::string out;
        if (!m_stream)
            return out;
        std::fflush(m_stream);
        std::rewind(m_stream);
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, m_stream)) > 0)
            out.append(buffer, n);
        // A stream that was read must be positioned before it is written again.
        std::fseek(m_stream, 0, SEEK_END);
        return out;
    }
    bool Contains(const std::string& needle) { return Text().find(needle) != std::string::npos; }

private:
    FILE* m_stream;
    wxLogStderr m_target;
    wxLogStderr* m_old = nullptr;
};

// How often a line (or any part) stands in a log's text: a warning the
// code gives once stands there once.
inline size_t CountIn(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); !part.empty() && at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}
