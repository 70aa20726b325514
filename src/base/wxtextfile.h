// A small line-oriented text file read whole into memory. Lines end with LF or
// CR LF when read and are written with CR LF.
#pragma once

#include <vector>

#include "base/wxfile.h"
#include "base/wxstring.h"

class wxTextFile : public wxFile {
public:
    explicit wxTextFile(const wxString& name = wxString()) : m_name(name) {}

    using wxFile::Exists;
    using wxFile::Open;
    using wxFile::Write;

    bool Open() { return Open(m_name); }
    // Reads every line; false for a missing or an empty file. The path is not
    // remembered as the name.
    bool Open(const wxString& path);
    bool Exists() const { return wxFile::Exists(m_name); }
    // Opens for writing, emptying the file (an existing file is replaced when
    // the base file is closed).
    bool Create(const wxString& path);
    bool Create();

    void AddLine(const wxString& line) { m_lines.push_back(line); }
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }
    wxString GetFirstLine();
    wxString GetNextLine();
    bool Eof() const { return m_cursor < 0 || static_cast<size_t>(m_cursor) >= m_lines.size(); }
    // An index out of range gives an empty text.
    const wxString& GetLine(int index) const;
    // Writes every line followed by CR LF to the open file.
    bool Write();

private:
    int m_cursor = 0;
    std::vector<wxString> m_lines;
    wxString m_name;
};
