#include "base/wxstring.h"

#include <cstring>
#include <cwchar>

wxString::wxString(const wchar_t* s) : std::wstring(s ? s : L"") {}

wxString::wxString(const char* utf8) {
    if (utf8)
        brnDecodeUTF8(utf8, std::strlen(utf8), *this);
}

wxString::wxString(const std::string& utf8) {
    brnDecodeUTF8(utf8.c_str(), std::strlen(utf8.c_str()), *this);
}

wxString::wxString(const char* utf8, size_t n) {
    if (utf8)
        brnDecodeUTF8(utf8, n, *this);
}

std::string wxString::mb_str() const {
    std::string out;
    brnEncodeUTF8(c_str(), std::wcslen(c_str()), out);
    return out;
}

void brnDecodeUTF8(const char* utf8, size_t n, std::wstring& out) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8);
    size_t i = 0;
    while (i < n && p[i]) {
        unsigned c = p[i];
        unsigned cp;
        size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { ++i; continue; }
        if (i + len > n) break;
        bool ok = true;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (!ok) { ++i; continue; }
        i += len;
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
}

void brnEncodeUTF8(const wchar_t* text, size_t n, std::string& out) {
    for (size_t i = 0; i < n && text[i]; ++i) {
        unsigned cp = static_cast<unsigned>(text[i]);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n) {
            unsigned lo = static_cast<unsigned>(text[i + 1]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        if (cp < 0x80) out.push_back(static_cast<char>(cp));
        else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | ((cp >> 18) & 0x07)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
}

void toUTF(wxString* s, const char* text) {
    if (!s || !text) return;
    wxString t(text);
    if (!t.empty()) *s = t;
}

void toUTFAppend(wxString* s, const char* text) {
    if (!s || !text) return;
    brnDecodeUTF8(text, std::strlen(text), *s);
}

void toMB(std::string* out, const wchar_t* text) {
    if (!out || !text) return;
    std::string t;
    brnEncodeUTF8(text, std::wcslen(text), t);
    if (!t.empty()) *out = t;
}
