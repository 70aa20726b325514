/*
 * Converts between text, numbers, colours and big-endian bytes, offers wide-string routines that
 * mostly accept null, and times intervals for the log. The parsers check the whole text before
 * they touch the output argument. The integer-to-text functions reduce their value to a magnitude
 * and a sign and share one digit writer. The stopwatch has no state of its own: the caller keeps
 * the int that t_init sets and t_state restarts.
 */
#include "base/nicefunx.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>

#include "base/wxlog.h"
#include "base/wxthread.h"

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

// Keeps the low 32 bits and reads them as signed: 4294967295 in a 64-bit long becomes -1.
int low32(long v) { return static_cast<int>(static_cast<uint32_t>(static_cast<unsigned long>(v))); }

// Digits come out lowest first, the sign goes last, and the reversal puts both right: -26 in radix
// 16 is built as "A1-" and returned as "-1A". The do loop makes 0 print as "0". The buffer's size
// is not checked; a 64-bit value in radix 2 can need 66 units with sign and terminator.
template <typename U>
wchar_t* unsignedToText(U value, bool negative, wchar_t* buf, int radix) {
    if (!buf)
        return buf;
    if (radix < 2 || radix > 36) {
        buf[0] = 0;
        return buf;
    }
    size_t n = 0;
    do {
        buf[n++] = wxFormatDigits[value % static_cast<unsigned>(radix)];
        value /= static_cast<unsigned>(radix);
    } while (value != 0);
    if (negative)
        buf[n++] = L'-';
    buf[n] = 0;
    return SDL_strrev(buf);
}

int nowTicks() { return static_cast<int>(static_cast<uint32_t>(wxGetLocalTimeMillis())); }

// Difference of two int tick values without signed overflow.
int ticksSince(int then, int now) { return static_cast<int>(static_cast<uint32_t>(now) - static_cast<uint32_t>(then)); }

}  // namespace

long strToLong(const wxString& s) {
    // The success result of ToLong is ignored, so the preset 0 is what remains if it stores
    // nothing.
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
    if (x == wxString::npos || x == 0 || x + 1 >= text.size())
        return false;
    // Only the first 'x' is exempt, so "1x2x3" fails at the second one; signs and spaces fail too.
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
    // Each pair of digits makes one channel: "FF8000" gives 255, 128, 0.
    colour.Set(static_cast<unsigned char>(v[0] * 16 + v[1]), static_cast<unsigned char>(v[2] * 16 + v[3]),
               static_cast<unsigned char>(v[4] * 16 + v[5]), 0);
    return true;
}

long ByteStreamToLong(const unsigned char* p) {
    if (!p)
        return 0;
    const uint32_t u = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    // Going through int32_t carries the sign into a wider long: FF FF FF FE gives -2, where
    // ByteStreamToULong gives 4294967294.
    return static_cast<int32_t>(u);
}

unsigned long ByteStreamToULong(const unsigned char* p) {
    if (!p)
        return 0;
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | static_cast<unsigned long>(p[3]);
}

wxString CONVTOSTR(const int& v) { return wxString::privFormat(L"%d", v); }
wxString CONVTOSTR(const unsigned int& v) { return wxString::privFormat(L"%u", v); }
wxString CONVTOSTR(const long& v) { return wxString::privFormat(L"%ld", v); }
wxString CONVTOSTR(const unsigned long& v) { return wxString::privFormat(L"%lu", v); }

size_t wstrlen(const wchar_t* s) { return s ? std::wcslen(s) : 0; }
size_t wxStrlen(const wchar_t* s) { return wstrlen(s); }
size_t wxStrlen(const char* s) { return s ? std::strlen(s) : 0; }
size_t SDL_strlen(const wchar_t* s) { return wstrlen(s); }

wchar_t* wstrchr(const wchar_t* s, int c) {
    if (!s)
        return nullptr;
    for (;; ++s) {
        // Tested before the end check so that searching for 0 finds the terminator.
        if (*s == static_cast<wchar_t>(c))
            return const_cast<wchar_t*>(s);
        if (*s == 0)
            return nullptr;
    }
}

wchar_t* SDL_strlwr(wchar_t* s) {
    if (!s)
        return s;
    for (wchar_t* p = s; *p; ++p)
        if (*p >= L'A' && *p <= L'Z')
            *p = *p - L'A' + L'a';
    return s;
}

// A null src counts as empty text. Copying "hello" with n = 4 stores "hel" and returns 3, so the
// result alone does not reveal that the text was cut.
size_t SDL_strlcpy(wchar_t* dst, const wchar_t* src, unsigned long n) {
    const size_t len = wstrlen(src);
    if (n == 0 || !dst)
        return len;
    const size_t k = len < n - 1 ? len : n - 1;
    if (k > 0)
        std::memcpy(dst, src, k * sizeof(wchar_t));
    dst[k] = 0;
    return k;
}

wchar_t* SDL_strrev(wchar_t* s) {
    if (!s)
        return s;
    size_t n = std::wcslen(s);
    // One index rises while n falls until they meet; writing i + 1 < n avoids n - 1 wrapping on an
    // empty string.
    for (size_t i = 0; i + 1 < n; ++i, --n) {
        wchar_t t = s[i];
        s[i] = s[n - 1];
        s[n - 1] = t;
    }
    return s;
}

wchar_t* SDL_ultoa(unsigned long value, wchar_t* buf, int radix) { return unsignedToText(value, false, buf, radix); }

wchar_t* SDL_ltoa(long value, wchar_t* buf, int radix) {
    // Negating in unsigned arithmetic also handles the smallest long, whose positive counterpart
    // does not fit in a long.
    const unsigned long mag = value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    return unsignedToText(mag, value < 0, buf, radix);
}

wchar_t* SDL_lltoa(long long value, wchar_t* buf, int radix) {
    const unsigned long long mag =
        value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    return unsignedToText(mag, value < 0, buf, radix);
}

wchar_t* SDL_ulltoa(unsigned long long value, wchar_t* buf, int radix) {
    return unsignedToText(value, false, buf, radix);
}

int SDL_strncmp(const wchar_t* a, const wchar_t* b, unsigned long n) {
    // Null sorts before any string and equals only null; this holds even when n is 0.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (unsigned long i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return static_cast<int>(a[i] - b[i]);
        if (a[i] == 0)
            return 0;
    }
    return 0;
}

int t_init(int& t) {
    t = nowTicks();
    return t;
}

// The text is formatted with a bound and handed to the log as an argument,
// never as its format: a '%' in it must not read arguments that are not there.
void t_state(int& t, const char* fmt) {
    const int now = nowTicks();
    if (fmt) {
        char text[64];
        std::snprintf(text, sizeof text, fmt, ticksSince(t, now));
        wxLog::log(3, L"%s", text);
    }
    t = now;
}

int t_state(int& t, const char* fmt, const char* arg) {
    const int now = nowTicks();
    const int elapsed = ticksSince(t, now);
    if (fmt && elapsed != 0) {
        char text[64];
        // fmt takes the string first and the int second, as in "%s: %d". A null arg becomes ""
        // because %s must not receive a null pointer.
        std::snprintf(text, sizeof text, fmt, arg ? arg : "", elapsed);
        wxLog::log(3, L"%s", text);
    }
    // Restarts the interval even when nothing was logged.
    t = now;
    return elapsed;
}
