// The engine's text type: a wide string of 32-bit units (UTF-32, with
// characters above U+FFFF stored as surrogate pairs), UTF-8 at every boundary.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class wxCharBuffer {
public:
    wxCharBuffer() = default;
    explicit wxCharBuffer(std::string bytes) : m_bytes(std::move(bytes)) {}
    const char* data() const { return m_bytes.c_str(); }
    operator std::string() const { return m_bytes; }
    size_t length() const { return m_bytes.size(); }

private:
    std::string m_bytes;
};

class wxString : public std::wstring {
public:
    using std::wstring::wstring;
    wxString() = default;
    wxString(const std::wstring& s) : std::wstring(s) {}
    wxString(std::wstring&& s) : std::wstring(std::move(s)) {}
    wxString(const wchar_t* s);
    wxString(const char* utf8);
    wxString(const std::string& utf8);
    wxString(const char* utf8, size_t n);

    size_t Len() const { return size(); }
    size_t Length() const { return size(); }
    bool IsEmpty() const { return empty(); }
    void Clear() { clear(); }

    // UTF-8 form, up to the first U+0000.
    std::string mb_str() const;
    std::string mbc_str() const { return mb_str(); }
    wxCharBuffer cc_str() const { return wxCharBuffer(mb_str()); }
    std::string ToStdString() const { return mb_str(); }
};

// UTF-8 codec. Malformed input is dropped, never replaced.
// Decodes up to `n` bytes (stopping at a NUL) and appends the units to `out`.
void brnDecodeUTF8(const char* utf8, size_t n, std::wstring& out);
// Encodes units up to the first U+0000; surrogate pairs and single units above
// U+FFFF both become one 4-byte sequence.
void brnEncodeUTF8(const wchar_t* text, size_t n, std::string& out);

void toUTF(wxString* s, const char* text);
void toUTFAppend(wxString* s, const char* text);
void toMB(std::string* out, const wchar_t* text);
