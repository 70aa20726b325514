#include "base/wxtextfile.h"

#include <cstring>
#include <new>

#include "base/wxlog.h"

bool wxTextFile::Open(const wxString& path) {
    if (!wxFile::Open(path, "rb")) return false;
    long n = Length();
    if (n <= 0) return false;
    std::unique_ptr<char[]> buf(new (std::nothrow) char[static_cast<size_t>(n) + 1]);
    if (!buf) {
        if (wxLog::loglevel >= 0) wxLog::log(0, L"text file %s is too large to read", path);
        return false;
    }
    size_t got = 0;
    while (got < static_cast<size_t>(n)) {
        size_t r = Read(buf.get() + got, static_cast<size_t>(n) - got);
        if (r == 0) break;
        got += r;
    }
    buf[got] = 0;
    // The text ends at its first 0 byte.
    size_t len = std::strlen(buf.get());
    std::vector<wxString> lines;
    size_t start = 0;
    while (start < len) {
        const char* nl = static_cast<const char*>(std::memchr(buf.get() + start, '\n', len - start));
        size_t end = nl ? static_cast<size_t>(nl - buf.get()) : len;
        size_t piece = end - start;
        // Only a CR directly before the line end belongs to it.
        if (piece > 0 && buf[start + piece - 1] == '\r') --piece;
        lines.emplace_back(buf.get() + start, piece);
        start = end + 1;
    }
    m_lines.swap(lines);
    return true;
}

bool wxTextFile::Create(const wxString& path) {
    m_name = path;
    return Create();
}

bool wxTextFile::Create() { return wxFile::Open(m_name, "wb"); }

wxString wxTextFile::GetFirstLine() {
    if (m_lines.empty()) return wxString();
    m_cursor = 0;
    return m_lines[0];
}

wxString wxTextFile::GetNextLine() {
    if (m_cursor < 0 || static_cast<size_t>(m_cursor) >= m_lines.size()) return wxString();
    ++m_cursor;
    if (static_cast<size_t>(m_cursor) >= m_lines.size()) return wxString();
    return m_lines[static_cast<size_t>(m_cursor)];
}

const wxString& wxTextFile::GetLine(int index) const {
    static const wxString empty;
    if (index < 0 || static_cast<size_t>(index) >= m_lines.size()) return empty;
    return m_lines[static_cast<size_t>(index)];
}

bool wxTextFile::Write() {
    if (!IsOpened()) return false;
    bool ok = true;
    for (const wxString& line : m_lines) {
        std::string bytes = line.mb_str();
        if (wxFile::Write(line) != bytes.size() + 2) ok = false;
    }
    return ok;
}
