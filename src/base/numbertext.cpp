/*
 * Reads integers, floats, sizes and colours from wide strings and formats integers as text. The
 * plain number readers start from 0 and pass no failure on, while the size and colour readers
 * check every character before they write their output and report the result.
 */
#include "base/numbertext.h"

#include <cstdint>

namespace {

bool isDecDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

int hexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9')
        return c - L'0';
    if (c >= L'A' && c <= L'F')
        return c - L'A' + 10;
    if (c >= L'a' && c <= L'f')
        return c - L'a' + 10;
    return -1;
}

// Goes through unsigned types so that high bits are dropped: with a 64-bit long, 4294967297
// becomes 1 and 4294967295 becomes -1.
int low32(long v) { return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long>(v))); }

}  // namespace

long strToLong(const wxString& s) {
    long v = 0;
    s.ToLong(&v, 10);
    return v;
}

int strtoint(const wxString& s) { return low32(strToLong(s)); }

float strToFloat(const wxString& s) {
    double v = 0;
    s.ToDouble(&v);
    return static_cast<float>(v);
}

bool ConvertStringToSize(const wxString& text, wxSize& size) {
    const size_t x = text.find(L'x');
    // An x in first or last place would leave one side without digits.
    if (x == wxString::npos || x == 0 || x + 1 >= text.size())
        return false;
    // Only the first x is exempt, so "640x480x2" fails at the second one, as do signs and spaces.
    for (size_t i = 0; i < text.size(); ++i)
        if (i != x && !isDecDigit(text[i]))
            return false;
    size.Set(low32(strToLong(text.substr(0, x))), low32(strToLong(text.substr(x + 1))));
    return true;
}

bool ConvertHexStringToColor(const wxString& text, wxColour& colour) {
    if (text.size() != 6)
        return false;
    int v[6];
    for (size_t i = 0; i < 6; ++i)
        if ((v[i] = hexValue(text[i])) < 0)
            return false;
    // Digits pair up high nibble first: "FF8000" gives 255, 128, 0.
    colour.Set(static_cast<unsigned char>(v[0] * 16 + v[1]), static_cast<unsigned char>(v[2] * 16 + v[3]),
               static_cast<unsigned char>(v[4] * 16 + v[5]), 0);
    return true;
}

wxString CONVTOSTR(const int& v) { return wxString::privFormat(L"%d", v); }
wxString CONVTOSTR(const unsigned int& v) { return wxString::privFormat(L"%u", v); }
wxString CONVTOSTR(const long& v) { return wxString::privFormat(L"%ld", v); }
wxString CONVTOSTR(const unsigned long& v) { return wxString::privFormat(L"%lu", v); }
