/*
 * Turns a wide printf-style format and its arguments into text. One parser, formatCore, serves two
 * engines through a sink: a wxString that grows, or a fixed buffer that also counts what it cannot
 * store. The engines differ in floating point and in 'P', which is why bufferEngine is passed down
 * besides the sink. Numbers and strings go from formatCore to an emit function, which pads them to
 * the width and hands them to the sink. For a buffer, the entry point must call terminate once the
 * output is complete.
 */
#include "base/wxformat.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

const wchar_t wxFormatDigits[37] = L"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {

// Output of the string engine: grows without limit.
class StringSink {
public:
    // The sink keeps a reference, so the string must outlive it. size() includes text that was
    // there before, so emitFloat measures by difference.
    explicit StringSink(wxString& s) : m_s(s) {}
    size_t size() const { return m_s.size(); }
    void put(wchar_t c) { m_s.push_back(c); }
    void put(const wchar_t* p, size_t n) { m_s.append(p, n); }
    void fill(size_t n, wchar_t c) { m_s.append(n, c); }
    // Inserts n fill units at a position already written.
    void insertFill(size_t at, size_t n, wchar_t c) { m_s.insert(at, n, c); }

private:
    wxString& m_s;
};

// Output of the buffer engine: counts every unit of the complete result but
// stores only what fits before the terminator.
class BufferSink {
public:
    BufferSink(wchar_t* buf, unsigned long maxlen)
        : m_buf(buf), m_cap(buf && maxlen > 0 ? maxlen - 1 : 0), m_hasRoom(buf && maxlen > 0) {}
    size_t size() const { return m_pos; }
    void put(wchar_t c) {
        // m_pos runs on past m_cap, so size() reports the full length even for a null buffer,
        // where m_cap is 0.
        if (m_pos < m_cap)
            m_buf[m_pos] = c;
        ++m_pos;
    }
    void put(const wchar_t* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            put(p[i]);
    }
    void fill(size_t n, wchar_t c) {
        if (m_pos < m_cap) {
            size_t k = m_cap - m_pos < n ? m_cap - m_pos : n;
            for (size_t i = 0; i < k; ++i)
                m_buf[m_pos + i] = c;
        }
        m_pos += n;
    }
    // Moves what was written since `at` to the right inside the room left
    // and fills the gap; units pushed past the room are lost.
    void insertFill(size_t at, size_t n, wchar_t c) {
        size_t newEnd = m_pos + n;
        if (newEnd > m_cap)
            newEnd = m_cap;
        // Copies from the end backwards, as the ranges overlap. With m_cap 5, "-2.5" and two
        // spaces inserted at 0, newEnd is 5, "-2." lands at 2 to 4, the '5' is lost and m_pos
        // becomes 6.
        for (size_t i = newEnd; i > at + n; --i)
            m_buf[i - 1] = m_buf[i - 1 - n];
        for (size_t i = at; i < at + n && i < m_cap; ++i)
            m_buf[i] = c;
        m_pos += n;
    }
    void terminate() {
        // m_cap is one less than the buffer length, so the terminator has a place even after a
        // full buffer. With maxlen 0 nothing may be written.
        if (m_hasRoom)
            m_buf[m_pos < m_cap ? m_pos : m_cap] = 0;
    }

private:
    wchar_t* m_buf;
    size_t m_cap;
    bool m_hasRoom;
    size_t m_pos = 0;
};

void lowerAscii(wchar_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (p[i] >= L'A' && p[i] <= L'Z')
            p[i] = p[i] - L'A' + L'a';
}

// Writes text right-aligned in width, '0' or ' ' in front.
template <class Sink>
void emitFilled(Sink& out, const _FormatInfo* info, const wchar_t* text, size_t len) {
    // Text longer than the width is never cut. A minus sign is already part of text, so zeros go
    // in front of it: -42 in width 5 gives "00-42".
    if (info && info->width > 0 && len < static_cast<size_t>(info->width))
        out.fill(static_cast<size_t>(info->width) - len, info->zeroFill ? L'0' : L' ');
    out.put(text, len);
}

// Digits of a magnitude in radix, '-' first when negative. The buffer holds a
// 64-bit value in radix 2 with its sign.
template <class Sink>
void emitInteger(Sink& out, const _FormatInfo* info, bool negative, unsigned long long magnitude) {
    int radix = info ? info->radix : 10;
    if (radix < 2 || radix > 36)
        radix = 10;
    wchar_t digits[66];
    size_t n = 0;
    // Digits come out lowest first: 26 in radix 16 gives 'A' then '1', turned round to "1A" below.
    // The loop runs at least once, so 0 gives "0".
    do {
        digits[n++] = wxFormatDigits[magnitude % static_cast<unsigned>(radix)];
        magnitude /= static_cast<unsigned>(radix);
    } while (magnitude != 0);
    if (negative)
        digits[n++] = L'-';
    for (size_t i = 0, j = n - 1; i < j; ++i, --j) {
        wchar_t t = digits[i];
        digits[i] = digits[j];
        digits[j] = t;
    }
    if (info && info->lowerCase)
        lowerAscii(digits, n);
    emitFilled(out, info, digits, n);
}

template <class Sink>
void emitSigned(Sink& out, const _FormatInfo* info, long long v) {
    // The magnitude of the most negative value is computed without overflow.
    unsigned long long mag = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    emitInteger(out, info, v < 0, mag);
}

// The text must end in a zero unit even if the format has a precision, since that is not applied
// to strings. A null pointer is written as "NULL".
template <class Sink>
void emitString(Sink& out, const _FormatInfo* info, const wchar_t* s) {
    if (!s)
        s = L"NULL";
    emitFilled(out, info, s, std::wcslen(s));
}

// 24 places are enough, as 64 bits need at most 20 digits. Used for the parts of a float, where
// the padding comes later.
template <class Sink>
void emitDecimal(Sink& out, unsigned long long v) {
    wchar_t digits[24];
    size_t n = 0;
    do {
        digits[n++] = static_cast<wchar_t>(L'0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0)
        out.put(digits[--n]);
}

// Floating point by the truncating digit loop of either engine.
template <class Sink>
void emitFloat(Sink& out, const _FormatInfo& info, double value, bool bufferEngine) {
    // Remembered because the length is unknown until the digits are out; the padding is then
    // inserted at this position.
    const size_t start = out.size();
    // Zero, also negative zero, is written as "0" whatever the precision is.
    if (value == 0) {
        out.put(L'0');
        if (info.alternate)
            out.put(L'.');
    } else if (std::isnan(value)) {
        out.put(L"nan", 3);
    } else {
        double mag = value;
        if (value < 0) {
            out.put(L'-');
            mag = -value;
        } else if (info.showSign) {
            out.put(L'+');
        }
        if (std::isinf(mag)) {
            out.put(L"inf", 3);
        } else {
            double f;
            // The limit is 2 to the power of 64; casting a larger double to unsigned long long is
            // undefined.
            if (mag < 18446744073709551616.0) {
                unsigned long long ip = static_cast<unsigned long long>(mag);
                emitDecimal(out, ip);
                f = mag - static_cast<double>(ip);
            } else {
                // Beyond 64 bits the value is an integer: write all its digits.
                char big[400];
                int n = std::snprintf(big, sizeof big, "%.0f", mag);
                for (int i = 0; i < n && i < static_cast<int>(sizeof big) - 1; ++i)
                    out.put(static_cast<wchar_t>(big[i]));
                f = 0;
            }
            int p;
            bool point;
            // A given precision wins in either engine. Without one, 2.5 becomes "2.500000" in the
            // buffer engine and "2.5" in the string engine, which writes one to six decimals.
            if (info.precision >= 0) {
                p = info.precision;
                point = p > 0 || info.alternate;
            } else if (bufferEngine) {
                p = 6;
                point = true;
            } else {
                // The position of the last non-zero decimal among the second
                // to sixth, found in single precision on purpose.
                float g = static_cast<float>(f) * 10.0f;
                p = 1;
                for (int k = 2; k <= 6; ++k) {
                    g = (g - std::trunc(g)) * 10.0f;
                    if (std::trunc(g) > 0)
                        p = k;
                }
                point = true;
            }
            if (point) {
                out.put(L'.');
                // The two loops pick up different rounding errors on the way, so merging them can
                // change digits. Neither rounds its result: 2.75 with precision 1 gives "2.7".
                if (bufferEngine) {
                    double m = 10;
                    for (int k = 0; k < p; ++k) {
                        double t = std::trunc(f * m);
                        // The subtraction below can leave f slightly negative, and a negative
                        // double must not be cast to an unsigned type.
                        unsigned long long d = t > 0 ? static_cast<unsigned long long>(t) : 0;
                        emitDecimal(out, d);
                        f = f - static_cast<double>(d) / m;
                        m = m * 10;
                    }
                } else {
                    for (int k = 0; k < p; ++k) {
                        f = f * 10;
                        double t = std::trunc(f);
                        unsigned long long d = t > 0 ? static_cast<unsigned long long>(t) : 0;
                        emitDecimal(out, d);
                        f = f - static_cast<double>(d);
                    }
                }
            }
        }
    }
    size_t written = out.size() - start;
    if (info.width > 0 && written < static_cast<size_t>(info.width))
        out.insertFill(start, static_cast<size_t>(info.width) - written, info.zeroFill ? L'0' : L' ');
}

bool isFormatDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Reads each '%' item in the order flags, width, precision, size, conversion, with a fresh info
// every time. The arguments must match the format in type and order, as nothing here can check
// them.
template <class Sink>
void formatCore(Sink& out, const wchar_t* fmt, va_list args, bool bufferEngine) {
    if (!fmt)
        return;
    const wchar_t* p = fmt;
    while (*p) {
        if (*p != L'%') {
            // Copy the run of ordinary units in one go.
            const wchar_t* q = p;
            while (*q && *q != L'%')
                ++q;
            out.put(p, static_cast<size_t>(q - p));
            p = q;
            continue;
        }
        ++p;
        _FormatInfo info;
        // Flags may come in any order and be repeated. Taking the zeros here means a width starts
        // with 1 to 9, so radix 0 in SDL_strtol gives decimal.
        for (bool more = true; more;) {
            switch (*p) {
            case L'#':
                info.alternate = true;
                ++p;
                break;
            case L'+':
                info.showSign = true;
                ++p;
                break;
            case L'-':
                info.leftAlign = true;
                ++p;
                break;
            case L'0':
                info.zeroFill = true;
                ++p;
                break;
            default: more = false; break;
            }
        }
        if (*p >= L'1' && *p <= L'9') {
            wchar_t* end = nullptr;
            info.width = static_cast<int>(SDL_strtol(p, &end, 0));
            p = end;
        }
        if (*p == L'.') {
            ++p;
            if (isFormatDigit(*p)) {
                wchar_t* end = nullptr;
                info.precision = static_cast<int>(SDL_strtol(p, &end, 10));
                p = end;
            } else {
                // A point without digits means precision 0: 2.5 with "%.f" gives "2".
                info.precision = 0;
            }
        }
        int size = 0;  // 0 int, 1 long, 2 long long
        // Short arguments arrive as int, so 'h' changes nothing. The integer conversions alone
        // look at size, so "%ls" is the same as "%s".
        for (bool more = true; more;) {
            switch (*p) {
            case L'h': ++p; break;
            case L'l':
                if (size < 2)
                    ++size;
                ++p;
                break;
            case L'I':
                if (p[1] == L'6' && p[2] == L'4') {
                    size = 2;
                    p += 3;
                } else {
                    ++p;
                }
                break;
            default: more = false; break;
            }
        }
        const wchar_t conv = *p;
        if (conv == 0)
            break;  // a '%' cut off by the end of the format
        ++p;
        switch (conv) {
        case L'%': out.put(L'%'); break;
        case L'c': out.put(static_cast<wchar_t>(va_arg(args, int))); break;
        case L'd':
        case L'i': {
            long long v;
            if (size == 0)
                v = va_arg(args, int);
            else if (size == 1)
                v = va_arg(args, long);
            else
                v = va_arg(args, long long);
            emitSigned(out, &info, v);
            break;
        }
        case L'u':
        case L'o':
        case L'x':
        case L'X': {
            unsigned long long v;
            if (size == 0)
                v = va_arg(args, unsigned int);
            else if (size == 1)
                v = va_arg(args, unsigned long);
            else
                v = va_arg(args, unsigned long long);
            // Unsigned values are padded with zeros even without the '0' flag: 255 with "%4x"
            // gives "00ff".
            info.zeroFill = true;
            info.radix = conv == L'u' ? 10 : conv == L'o' ? 8 : 16;
            info.lowerCase = conv == L'x';
            emitInteger(out, &info, false, v);
            break;
        }
        case L'P':
            if (!bufferEngine)
                break;  // the string engine does not know 'P'
            [[fallthrough]];
        case L'p': {
            uint64_t v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            info.zeroFill = true;
            info.radix = 16;
            info.lowerCase = conv == L'p';
            emitInteger(out, &info, false, v);
            break;
        }
        case L's': emitString(out, &info, va_arg(args, const wchar_t*)); break;
        case L'f':
        // 'g' is treated like 'f'; there is no exponent form.
        case L'g': emitFloat(out, info, va_arg(args, double), bufferEngine); break;
        default:
            // Unknown: nothing written, no argument consumed.
            break;
        }
    }
}

}  // namespace

// Appends to out, and the result counts what was in it before: "ab" plus "%d" with 7 returns 3.
unsigned _wstr_printf(wxString& out, const wchar_t* fmt, va_list args) {
    StringSink sink(out);
    formatCore(sink, fmt, args, false);
    return static_cast<unsigned>(out.size());
}

// Returns the length of the whole text without the terminator, so a result of maxlen or more means
// it was cut: maxlen 5 and 123456 store "1234" and return 6. A null buffer just measures.
int _wvsnprintf(wchar_t* buf, unsigned long maxlen, const wchar_t* fmt, va_list args) {
    BufferSink sink(buf, maxlen);
    formatCore(sink, fmt, args, true);
    sink.terminate();
    return sink.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(sink.size());
}

int _wsnprintf(wchar_t* buf, unsigned long maxlen, const wchar_t* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    int n = _wvsnprintf(buf, maxlen, fmt, ap);
    va_end(ap);
    return n;
}

// The arguments go through C varargs, so text for "%s" must be passed as a wide character pointer,
// not as a wxString.
wxString wxString::privFormat(const wchar_t* fmt, ...) {
    wxString out;
    va_list ap;
    va_start(ap, fmt);
    _wstr_printf(out, fmt, ap);
    va_end(ap);
    return out;
}

void _PrintLong(wxString& out, _FormatInfo* info, long value) {
    StringSink sink(out);
    emitSigned(sink, info, value);
}

void _PrintString(wxString& out, _FormatInfo* info, const wchar_t* text) {
    StringSink sink(out);
    emitString(sink, info, text);
}

int _PrintLong(wchar_t* buf, unsigned long maxlen, _FormatInfo* info, long value) {
    BufferSink sink(buf, maxlen);
    emitSigned(sink, info, value);
    sink.terminate();
    return static_cast<int>(sink.size());
}

int _PrintString(wchar_t* buf, unsigned long maxlen, _FormatInfo* info, const wchar_t* text) {
    BufferSink sink(buf, maxlen);
    emitString(sink, info, text);
    sink.terminate();
    return sink.size() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(sink.size());
}

// Takes an optional '-' and then digits; leading spaces and '+' are not skipped. *end gets the
// first unit not read, which is where formatCore goes on. Without digits the result is 0.
long SDL_strtol(const wchar_t* s, wchar_t** end, int radix) {
    if (!s) {
        if (end)
            *end = nullptr;
        return 0;
    }
    const wchar_t* text = s;
    bool negative = false;
    if (*s == L'-') {
        negative = true;
        ++s;
    }
    // Radix 0 picks 16 for "0x1F", which gives 1 * 16 + 15 = 31. A lone "0x" stays decimal and
    // reads as 0.
    if (radix == 0)
        radix = (text[0] == L'0' && text[1] == L'x' && text[2] != 0) ? 16 : 10;
    if (radix == 16 && s[0] == L'0' && s[1] == L'x')
        s += 2;
    // Unsigned arithmetic: an absurdly long number wraps instead of overflowing.
    unsigned long value = 0;
    for (;; ++s) {
        const wchar_t c = *s;
        unsigned long digit;
        const unsigned low = static_cast<unsigned>(c) & 0xFFu;
        if (low >= '0' && low <= '9')
            digit = static_cast<unsigned long>(c - L'0');
        else if (radix == 16 && c >= L'A' && c <= L'F')
            digit = static_cast<unsigned long>(c - L'A' + 10);
        else if (radix == 16 && c >= L'a' && c <= L'f')
            digit = static_cast<unsigned long>(c - L'a' + 10);
        else
            break;
        value = value * static_cast<unsigned long>(radix) + digit;
    }
    if (end)
        *end = const_cast<wchar_t*>(s);
    // Negating as unsigned also covers the smallest long, whose magnitude does not fit in a long.
    return negative ? static_cast<long>(0UL - value) : static_cast<long>(value);
}
