/*
 * Measures, searches, copies, reverses and compares wide strings, and writes integers as wide
 * text. The integer converters hand a magnitude and a sign to one shared template, which writes
 * the digits backwards and has them reversed in place. The caller owns each buffer and must make
 * it large enough, since only the bounded copy is told a size. Null strings are accepted
 * throughout.
 */
#include "base/widecstring.h"

#include <cstring>
#include <cwchar>

#include "base/wxformat.h"

namespace {

template <typename U>
wchar_t* unsignedToText(U value, bool negative, wchar_t* buf, int radix) {
    if (!buf)
        return buf;
    if (radix < 2 || radix > 36) {
        buf[0] = 0;
        return buf;
    }
    size_t n = 0;
    // Digits come lowest first: 26 in radix 16 gives A, then 1, reversed at the end to 1A. The
    // body runs at least once, so 0 gives one digit. Radix 2 needs the most room: a unit per bit,
    // plus sign and terminator.
    do {
        buf[n++] = wxFormatDigits[value % static_cast<unsigned>(radix)];
        value /= static_cast<unsigned>(radix);
    } while (value != 0);
    // Appended last, so that the reversal brings it to the front.
    if (negative)
        buf[n++] = L'-';
    buf[n] = 0;
    return SDL_strrev(buf);
}

}  // namespace

size_t wstrlen(const wchar_t* s) { return s ? std::wcslen(s) : 0; }
size_t wxStrlen(const wchar_t* s) { return wstrlen(s); }
size_t wxStrlen(const char* s) { return s ? std::strlen(s) : 0; }
size_t SDL_strlen(const wchar_t* s) { return wstrlen(s); }

wchar_t* wstrchr(const wchar_t* s, int c) {
    if (!s)
        return nullptr;
    for (;; ++s) {
        // Tested before the end check, or a search for 0 would miss the terminator.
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

size_t SDL_strlcpy(wchar_t* dst, const wchar_t* src, unsigned long n) {
    const size_t len = wstrlen(src);
    if (n == 0 || !dst)
        return len;
    // One unit is kept for the terminator: with n = 4 and 10 source units, 3 are copied and index
    // 3 gets the 0.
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
    // Both ends move inwards and a middle unit stays put. Writing i + 1 < n avoids n - 1, which
    // would wrap for an empty string.
    for (size_t i = 0; i + 1 < n; ++i, --n) {
        wchar_t t = s[i];
        s[i] = s[n - 1];
        s[n - 1] = t;
    }
    return s;
}

wchar_t* SDL_ultoa(unsigned long value, wchar_t* buf, int radix) { return unsignedToText(value, false, buf, radix); }

wchar_t* SDL_ltoa(long value, wchar_t* buf, int radix) {
    // Negating as unsigned also works for the smallest long, whose magnitude does not fit a long.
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
    // Null sorts before any string, even when n is 0.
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
