// The engine's text type: a wide string of 32-bit units (characters above
// U+FFFF stored as UTF-16 surrogate pairs), UTF-8 at every boundary.
#pragma once

#include <cstddef>
#include <string>
#include <type_traits>
#include <vector>

// A NUL-terminated byte string, normally the UTF-8 form of a wxString.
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
    // Units up to the first U+0000; null gives the empty string.
    wxString(const wchar_t* s);
    // Decoded from UTF-8; null gives the empty string.
    wxString(const char* utf8);
    // The bytes up to the first NUL, decoded from UTF-8.
    wxString(const std::string& utf8);
    // At most n bytes (fewer at a NUL), decoded from UTF-8.
    wxString(const char* utf8, size_t n);

    // ---- size and access ----
    size_t Len() const { return size(); }
    size_t Length() const { return size(); }
    bool IsEmpty() const { return empty(); }
    void Clear() { clear(); }
    // 0 outside 0..Len()-1.
    wchar_t GetChar(int i) const;

    // ---- substrings (0-based unit indices) ----
    // A negative count takes the rest; a start outside 0..Len() gives "".
    wxString Mid(int start, int count = -1) const;
    // Same as Mid: the second argument is a count, not an end index.
    wxString SubString(int start, int count) const { return Mid(start, count); }
    // All units when n is negative or beyond the length.
    wxString Left(int n) const;
    // The last n units; "" for a negative n, everything for n beyond the length.
    wxString Right(int n) const;
    wxString AfterFirst(char c) const;
    // Units before the FIRST occurrence of c (the whole string when absent).
    wxString BeforeLast(char c) const;

    // ---- search ----
    int Find(const wxString& s) const;
    bool Contains(const wxString& s) const;
    bool StartsWith(wxString s) const;
    bool EndsWith(wxString s) const;

    // ---- editing ----
    wxString& Trim();
    wxString& MakeLower();
    size_t Replace(const wxString& oldText, const wxString& rep, bool all = true);
    size_t Replace(const wxString& oldText, const wxString& rep, int start);
    wxString ReplaceCopy(const wxString& oldText, const wxString& rep, int start) const;
    void Prepend(const wxString& s);
    wxString& Append(const wxString& s);
    wxString& Append(const wchar_t* s);
    wxString& Append(wchar_t c);
    wxString& operator+=(const wxString& s) { return Append(s); }
    wxString& operator+=(const wchar_t* s) { return Append(s); }
    wxString& operator+=(wchar_t c) { return Append(c); }
    wxString& operator<<(int v);
    wxString& operator<<(long v);
    wxString& operator<<(const wchar_t* s) { return Append(s); }

    // ---- comparison (C-string walks: stop at the first U+0000) ----
    int Cmp(const wxString& s) const;
    int CompareTo(const wxString& s) const { return Cmp(s); }
    int CmpNoCase(const wxString& s) const;

    // ---- conversion (C-string walks) ----
    std::string mb_str() const;
    std::string mbc_str() const { return mb_str(); }
    wxCharBuffer cc_str() const { return wxCharBuffer(mb_str()); }
    wxCharBuffer ToAscii() const { return cc_str(); }
    std::string ToStdString() const { return mb_str(); }
    // strtol / strtod on the UTF-8 form in the C locale; the result is 0 when
    // no number leads. Always true: callers validate the text themselves.
    bool ToLong(long* out, int base = 10) const;
    bool ToDouble(double* out) const;

    // ---- splitting ----
    // Walks up to the first U+0000; empty segments kept except a trailing one.
    std::vector<wxString> Split(wchar_t d) const;
    // Full-length search; the text after the last delimiter is always a segment.
    std::vector<wxString> Split(const wxString& d) const;

    // ---- formatting (engine format language, see base/wxformat.h) ----
    static wxString privFormat(const wchar_t* fmt, ...);
    template <typename... Args>
    static wxString Format(const wxString& fmt, const Args&... args);
    template <typename... Args>
    void Printf(const wxString& fmt, const Args&... args);
};

// ---- concatenation ----
wxString operator+(wxString a, const wxString& b);
wxString operator+(wxString a, const wchar_t* b);
wxString operator+(const wchar_t* a, const wxString& b);
wxString operator+(wchar_t a, const wxString& b);
wxString operator+(wxString a, wchar_t b);
wxString operator+(wxString a, const std::wstring& b);
wxString operator+(const std::wstring& a, const wxString& b);

// Signed unit comparisons up to the first U+0000; null is smaller than any
// non-null string, two nulls are equal.
int m_wstrcmp(const wchar_t* a, const wchar_t* b);
int m_wstrcmpi(const wchar_t* a, const wchar_t* b);

// ---- UTF-8 codec ----
// flags must be 0. Decodes srclen bytes; with dstlen 0 returns the units
// needed, else writes them and returns their number (-1 when dst is short).
int wine_utf8_mbstowcs(int flags, const char* src, int srclen, wchar_t* dst, int dstlen);
// Encodes srclen units; with dstlen 0 returns the bytes needed, else writes
// them (no NUL) and returns their number (-1 when dst is short).
int wine_utf8_wcstombs(int flags, const wchar_t* src, int srclen, char* dst, int dstlen);
// Decodes one sequence whose lead byte (>= 0x80) was already taken; *p points
// after it. Returns the value, or 0xFFFFFFFF for an invalid lead or a cut-off
// sequence (*p unmoved), a bad continuation byte (*p stops on it) or an
// overlong form (*p past it). Values above U+10FFFF are returned unchecked.
unsigned int decode_utf8_char(unsigned char lead, const char** p, const char* end);
int utf8_next_char_len(unsigned char b);

// Older names of the codec: append-style, stop at a NUL / U+0000.
void brnDecodeUTF8(const char* utf8, size_t n, std::wstring& out);
void brnEncodeUTF8(const wchar_t* text, size_t n, std::string& out);

// Replaces *s with the decoded text; null, empty or undecodable text leaves *s as it was.
// The first occurrence of find in text (both ending with a 0 character), or
// null; an empty find matches at the start. Null texts find nothing.
const wchar_t* wstrstr(const wchar_t* text, const wchar_t* find);

void toUTF(wxString* s, const char* text);
void toUTFAppend(wxString* s, const char* text);
// Replaces *out with the UTF-8 of text; null or text encoding to nothing leaves *out.
void toMB(std::string* out, const wchar_t* text);
wxString wxConvertMB2WX(const char* text);

// Splitting of C strings: out is cleared, empty input gives no segments, a
// trailing delimiter adds no empty segment.
void SplitString(std::vector<std::string>& out, const char* text, char d);
void SplitString(std::vector<wxString>& out, const char* text, char d);
void SplitString(std::vector<wxString>& out, const wchar_t* text, wchar_t d);

class wxStringTokenizer {
public:
    wxStringTokenizer(wxString text, wchar_t d);
    // Past the last token: a shared empty string.
    const wxString& GetNextToken();
    bool HasMoreTokens() const;
    int CountTokens() const { return static_cast<int>(m_tokens.size()); }

private:
    int m_cursor = -1;
    std::vector<wxString> m_tokens;
};

// ---- argument adapters for the typed formatting front ends ----
// Each turns one argument into what the wide format language reads: narrow
// text becomes wide text owned by the adapter (valid while it lives), wide
// strings give their units, numbers and pointers pass through.
template <typename T, typename Enable = void>
class Expander {
    // Anything else (a string view, a handle, a geometry value) would reach
    // the variadic formatter as raw bytes and be misread, so refuse it here.
    static_assert(std::is_arithmetic_v<T> || std::is_pointer_v<T> || std::is_null_pointer_v<T>,
                  "format arguments are numbers, pointers, narrow or wide text");

public:
    explicit Expander(const T& v) : m_v(v) {}
    T get() const { return m_v; }

private:
    T m_v;
};

template <>
class Expander<float> {
public:
    explicit Expander(float v) : m_v(v) {}
    double get() const { return m_v; }

private:
    double m_v;
};

template <typename T>
class Expander<T, std::enable_if_t<std::is_enum_v<T>>> {
public:
    explicit Expander(T v) : m_v(static_cast<std::underlying_type_t<T>>(v)) {}
    std::underlying_type_t<T> get() const { return m_v; }

private:
    std::underlying_type_t<T> m_v;
};

class wxNarrowExpander {
public:
    explicit wxNarrowExpander(const char* s) : m_text(s) {}
    const wchar_t* get() const { return m_text.c_str(); }

private:
    wxString m_text;
};

template <>
class Expander<const char*> : public wxNarrowExpander {
public:
    explicit Expander(const char* s) : wxNarrowExpander(s) {}
};
template <>
class Expander<char*> : public wxNarrowExpander {
public:
    explicit Expander(const char* s) : wxNarrowExpander(s) {}
};
template <>
class Expander<const unsigned char*> : public wxNarrowExpander {
public:
    explicit Expander(const unsigned char* s) : wxNarrowExpander(reinterpret_cast<const char*>(s)) {}
};
template <>
class Expander<unsigned char*> : public wxNarrowExpander {
public:
    explicit Expander(const unsigned char* s) : wxNarrowExpander(reinterpret_cast<const char*>(s)) {}
};
template <>
class Expander<std::string> : public wxNarrowExpander {
public:
    explicit Expander(const std::string& s) : wxNarrowExpander(s.c_str()) {}
};

// Wide arrays decay to wchar_t* when a front end takes its arguments by
// const reference.
template <>
class Expander<wchar_t*> {
public:
    explicit Expander(const wchar_t* s) : m_s(s) {}
    const wchar_t* get() const { return m_s; }

private:
    const wchar_t* m_s;
};

template <>
class Expander<wxString> {
public:
    explicit Expander(const wxString& s) : m_s(&s) {}
    const wchar_t* get() const { return m_s->c_str(); }

private:
    const wxString* m_s;
};
template <>
class Expander<std::wstring> {
public:
    explicit Expander(const std::wstring& s) : m_s(&s) {}
    const wchar_t* get() const { return m_s->c_str(); }

private:
    const std::wstring* m_s;
};

// The adapters are temporaries of the full expression, so they outlive the call.
template <typename... Args>
wxString wxString::Format(const wxString& fmt, const Args&... args) {
    return privFormat(fmt.c_str(), Expander<std::decay_t<Args>>(args).get()...);
}

template <typename... Args>
void wxString::Printf(const wxString& fmt, const Args&... args) {
    *this = Format(fmt, args...);
}

#include "base/wxformat.h"
