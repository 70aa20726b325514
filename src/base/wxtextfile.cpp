/*
 * Loads a text file whole into a list of lines, hands them out by cursor or index, and writes them
 * back. Opening for reading replaces the held lines only once the whole file has been read and
 * split, so a failed open keeps the old ones. Creating only opens the file; the lines reach it
 * through Write.
 */
#include "base/wxtextfile.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "base/wxlog.h"

bool wxTextFile::Open(const wxString& path) {
    if (!wxFile::Open(path, "rb"))
        return false;
    long n = Length();
    if (n <= 0)
        return false;
    std::string bytes;
    if (!readUpTo(*this, static_cast<size_t>(n), bytes)) {
        BRN_LOG(0, L"text file %s is too large to read", path);
        return false;
    }
    const char* text = bytes.c_str();
    // The text ends at its first 0 byte.
    size_t len = std::strlen(text);
    std::vector<wxString> lines;
    size_t start = 0;
    while (start < len) {
        const char* nl = static_cast<const char*>(std::memchr(text + start, '\n', len - start));
        size_t end = nl ? static_cast<size_t>(nl - text) : len;
        size_t piece = end - start;
        // Only a CR directly before the line end belongs to it.
        if (piece > 0 && text[start + piece - 1] == '\r')
            --piece;
        lines.emplace_back(text + start, piece);
        // For "a\nb" the next start is 2. Without a newline end equals len, so start passes it and
        // the loop stops; a final newline adds no empty last line.
        start = end + 1;
    }
    m_lines.swap(lines);
    return true;
}

bool wxTextFile::Create(const wxString& path) {
    m_name = path;
    return Create();
}

bool wxTextFile::Create() {
    errno = 0;
    if (wxFile::Open(m_name, "wb"))
        return true;
    // Saved at once, since the conversions and logging below may change errno.
    const int err = errno;
    BRN_LOG(0, L"couldn't open the text file %s for writing: %s", m_name,
            wxString(err ? std::strerror(err) : "not a writable file"));
    return false;
}

wxString wxTextFile::GetFirstLine() {
    if (m_lines.empty())
        return wxString();
    m_cursor = 0;
    return m_lines[0];
}

wxString wxTextFile::GetNextLine() {
    if (m_cursor < 0 || static_cast<size_t>(m_cursor) >= m_lines.size())
        return wxString();
    // The cursor may come to rest one past the last line, which is what turns Eof true.
    ++m_cursor;
    if (static_cast<size_t>(m_cursor) >= m_lines.size())
        return wxString();
    return m_lines[static_cast<size_t>(m_cursor)];
}

const wxString& wxTextFile::GetLine(int index) const {
    static const wxString empty;
    if (index < 0 || static_cast<size_t>(index) >= m_lines.size())
        return empty;
    return m_lines[static_cast<size_t>(index)];
}

bool wxTextFile::Write() {
    if (!IsOpened())
        return false;
    bool ok = true;
    for (const wxString& line : m_lines) {
        std::string bytes = line.mb_str();
        // The expected count is the line's bytes plus 2 for CR LF; after a failure the remaining
        // lines are still tried.
        if (wxFile::Write(line) != bytes.size() + 2)
            ok = false;
    }
    return ok;
}
