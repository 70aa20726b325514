// Scalar natives and Math. A formatted ToString checks the script's format
// at run time the way the compiler checks format literals, and passes the
// value with a length modifier of its own choosing, so a script's format can
// never make printf read an argument that is not there.

#include "zorbel/runtime/library/ZbNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/wxstring.h"
#include "zorbel/runtime/ZorbelRuntime.h"

namespace {

// Converts scalars to script text and back, and supplies the arithmetic whose edge cases need
// care. Text results end in this helper, which initialises the caller's string and then fills it,
// or does nothing for a null result. A formatted ToString goes through FormatChecked:
// ZbCheckFormat writes a vetted copy of the script's format into a local buffer, snprintf runs on
// that copy alone, and a refused format ends in FailFormat. The functions share no state, so they
// may be called in whatever order.
void SetText(zb_string* result, const char* text) {
    if (!result)
        return;
    zb_string::Init(result);
    result->Set(text);
}

// The format text as the script wrote it, cut for the failure message.
[[noreturn]] void FailFormat(const zb_string* format, const char* type) {
    const std::string_view f = format ? format->View() : std::string_view();
    char text[256];
    // The view need not end in a NUL byte, so its length goes in as a precision. Cut at 180 bytes,
    // the message with its fixed words and the type name fits the 256 byte buffer.
    std::snprintf(text, sizeof text, "invalid format %.*s for type %s",
                  static_cast<int>(std::min<size_t>(f.size(), 180)), f.data() ? f.data() : "", type);
    jit_fail(text);
}

// Formats one value with a checked format. A long printed through a
// narrowing "h"/"hh" is passed as an int, the width that modifier reads.
template <class T>
void FormatChecked(zb_string* result, const zb_string* format, ZbFormatKind kind, const char* type, T value,
                   size_t bufferSize) {
    // ZbCheckFormat wants four spare bytes, so formats of up to 124 bytes pass and one of 125 is
    // refused.
    char checked[128];
    const std::string_view f = format ? format->View() : std::string_view();
    bool narrow = false;
    if (!ZbCheckFormat(f.data(), f.size(), kind, checked, sizeof checked, &narrow))
        FailFormat(format, type);
    char text[64];
    // An int value needs no such case because it already has the width "h" and "hh" read. For a
    // long of 300, "%hhd" prints 44, the low byte.
    if (kind == ZbFormatKind::Long && narrow) {
        std::snprintf(text, std::min(bufferSize, sizeof text), checked, static_cast<int>(value));
        SetText(result, text);
        return;
    }
    if (bufferSize > sizeof text)
        bufferSize = sizeof text;
    // The text is cut to bufferSize - 1 characters, which is 20 for an int, 49 for a long and 29
    // for a float.
    std::snprintf(text, bufferSize, checked, value);
    SetText(result, text);
}

}  // namespace

// Walks the format once, copying as it goes and replacing the length modifier. For Long "%5d"
// becomes "%5lld"; for Int "%5lld" becomes "%5d". On false, out may hold an unfinished copy and
// must not be used. narrow is only ever set to true, so the caller has to start it at false.
bool ZbCheckFormat(const char* format, uint64_t size, ZbFormatKind kind, char* out, uint64_t outSize, bool* narrow) {
    if (!format && size)
        return false;
    // The copy grows by at most two bytes, when "ll" is added, and needs one more for the
    // terminator.
    if (size + 4 > outSize)
        return false;
    const std::string_view f(format ? format : "", size);
    // printf would stop at an embedded NUL. The strchr tests below also depend on this check,
    // since strchr finds the terminator when asked for a zero byte.
    if (f.find('\0') != std::string_view::npos)
        return false;
    size_t o = 0;
    int conversions = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const char c = f[i];
        out[o++] = c;
        if (c != '%')
            continue;
        if (i + 1 < f.size() && f[i + 1] == '%') {
            out[o++] = '%';
            ++i;
            continue;
        }
        // Just one value is passed to snprintf, so a second conversion would read an argument that
        // does not exist.
        if (++conversions > 1)
            return false;
        ++i;
        while (i < f.size() && std::strchr("-+ #0", f[i]))
            out[o++] = f[i++];
        // A fourth digit is left over and fails the conversion test below, as does "*", which
        // would take its width from another argument.
        for (int d = 0; d < 3 && i < f.size() && f[i] >= '0' && f[i] <= '9'; ++d)
            out[o++] = f[i++];
        if (i < f.size() && f[i] == '.') {
            out[o++] = f[i++];
            for (int d = 0; d < 3 && i < f.size() && f[i] >= '0' && f[i] <= '9'; ++d)
                out[o++] = f[i++];
        }
        // The length modifier the script wrote: accepted, then replaced.
        const size_t modStart = i;
        while (i < f.size() && std::strchr("hljztL", f[i]) && i - modStart < 2)
            ++i;
        const std::string_view mod = f.substr(modStart, i - modStart);
        const bool known = mod.empty() || mod == "h" || mod == "hh" || mod == "l" || mod == "ll" || mod == "j" ||
                           mod == "z" || mod == "t" || mod == "L";
        // Mixed modifiers such as "hl" end here, and so does a format that stops before its
        // conversion letter, such as "50%".
        if (!known || i >= f.size())
            return false;
        const char conv = f[i];
        // The value goes as a double, so "l" and "L" are accepted but not copied: "%Lf" becomes
        // "%f", because "L" would make printf read a long double.
        if (kind == ZbFormatKind::Floating) {
            if (!std::strchr("fFeEgGaA", conv) || !(mod.empty() || mod == "l" || mod == "L"))
                return false;
        } else {
            if (!std::strchr("dioxXu", conv) || mod == "L")
                return false;
            // A narrowing modifier keeps its meaning; every other one becomes the
            // width the value really has.
            if (mod == "h" || mod == "hh") {
                for (char m : mod)
                    out[o++] = m;
                if (narrow)
                    *narrow = true;
            } else if (kind == ZbFormatKind::Long) {
                out[o++] = 'l';
                out[o++] = 'l';
            }
        }
        out[o++] = conv;
    }
    out[o] = 0;
    // Text without a conversion, such as "abc" or "100%%", is refused as well.
    return conversions == 1;
}

// out needs room for 21 bytes: a sign, 19 digits and the terminator.
void ZbDecimalText(int64_t v, char* out) {
    char digits[24];
    int n = 0;
    // Negating in unsigned arithmetic gives the right magnitude even for the most negative value,
    // where signed negation would overflow.
    uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    // Digits come out lowest first and are reversed below: -120 collects 0, 2, 1 and is written as
    // "-120". The body runs before the test, so 0 still gets a digit.
    do {
        digits[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m);
    size_t o = 0;
    if (v < 0)
        out[o++] = '-';
    while (n)
        out[o++] = digits[--n];
    out[o] = 0;
}

// --- char

int32_t zb_char::Init() { return 0; }
int32_t zb_char::Init_1(int32_t i) { return i; }
// Unsigned arithmetic makes overflow wrap instead of being undefined. The sum is not held to the
// Unicode range; ToString gives empty text for values outside it.
int32_t zb_char::Add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t zb_char::Sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
bool zb_char::Eq(int32_t a, int32_t b) { return a == b; }
bool zb_char::Neq(int32_t a, int32_t b) { return a != b; }
int32_t zb_char::F_Int(int32_t a) { return a; }

void zb_char::ToString(zb_string* result, int32_t a) {
    // Surrogates, 0 and values beyond Unicode have no UTF-8 form: empty text.
    char text[5] = {0};
    const uint32_t c = static_cast<uint32_t>(a);
    if (c != 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
        const wchar_t w[2] = {static_cast<wchar_t>(c), 0};
        const int n = wine_utf8_wcstombs(0, w, 1, text, 4);
        // Only one wide character is converted, without its terminator, so the end is set here; a
        // count outside 1 to 4 gives empty text.
        text[n > 0 && n <= 4 ? n : 0] = 0;
    }
    SetText(result, text);
}

// --- int, long

void zb_int_ToString_2(zb_string* result, int32_t i, const zb_string* format) {
    FormatChecked(result, format, ZbFormatKind::Int, "int", i, 21);
}

int32_t zb_int_Parse(const zb_string* s) {
    // strtol stops at a NUL byte; the string keeps one after its bytes.
    const char* text = s && s->data ? s->data : "";
    // Base 0 reads "0x1F" as 31 and "010" as 8. Values beyond 32 bits keep their low half, so
    // "4294967297" gives 1 and "0xFFFFFFFF" gives -1. Text that starts with no number gives 0.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(std::strtoll(text, nullptr, 0))));
}

void zb_long::ToString_1(zb_string* result, int64_t i) {
    char text[24];
    ZbDecimalText(i, text);
    SetText(result, text);
}

void zb_long::ToString_2(zb_string* result, int64_t i, const zb_string* format) {
    FormatChecked(result, format, ZbFormatKind::Long, "long", static_cast<long long>(i), 50);
}

// Unlike the int version, a value out of range stops at the nearest 64-bit limit.
int64_t zb_long::Parse(const zb_string* s) { return std::strtoll(s && s->data ? s->data : "", nullptr, 0); }

// --- float, double, bool

void zb_float::ToString_1(zb_string* result, float i) {
    char text[30];
    // "%g" keeps six significant digits, so 1234567 prints as 1.23457e+06 and does not parse back
    // to the same value.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(i));
    SetText(result, text);
}

void zb_float::ToString_2(zb_string* result, float i, const zb_string* format) {
    FormatChecked(result, format, ZbFormatKind::Floating, "float", static_cast<double>(i), 30);
}

float zb_float::Parse(const zb_string* s) { return static_cast<float>(std::atof(s && s->data ? s->data : "")); }

int32_t zb_float::F_Bits(float f) {
    int32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

void zb_double::ToString(zb_string* result, double d) {
    char text[40];
    std::snprintf(text, sizeof text, "%g", d);
    SetText(result, text);
}

void zb_bool::ToString(zb_string* result, bool a) { SetText(result, a ? "true" : "false"); }

// --- Math

int32_t absi(int32_t f) { return f < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(f)) : f; }
// The most negative value has no positive counterpart and comes back unchanged, still negative.
int64_t absl(int64_t f) { return f < 0 ? static_cast<int64_t>(0ull - static_cast<uint64_t>(f)) : f; }
float fabsBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    bits &= 0x7FFFFFFFu;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}
int32_t maxi(int32_t a, int32_t b) { return b < a ? a : b; }
int64_t maxl(int64_t a, int64_t b) { return b < a ? a : b; }
// A comparison with NaN is false, so the second operand is returned: maxf(NaN, 1) is 1, but
// maxf(1, NaN) is NaN. minf returns its first operand instead, so swapping operands changes
// results.
float maxf(float a, float b) { return a > b ? a : b; }
double maxd(double a, double b) { return a > b ? a : b; }
int32_t mini(int32_t a, int32_t b) { return a < b ? a : b; }
int64_t minl(int64_t a, int64_t b) { return a < b ? a : b; }
float minf(float a, float b) { return b < a ? b : a; }
double mind(double a, double b) { return b < a ? b : a; }

// True for positive values and +0, false for -0, as the sign bit decides and not a comparison with
// 0.
bool zb_MathFn::SignF(float val) { return !std::signbit(val); }
bool zb_MathFn::SignD(double val) { return !std::signbit(val); }

float zb_MathFn::LerpF(float a, float b, float f) {
    // The left product is taken in double and the right one in float, so rewriting both in one
    // type can change the last bits. f is not limited: 10 and 20 with f = 2 give 30.
    const double left = static_cast<double>(a) * (1.0 - static_cast<double>(f));
    const float right = b * f;
    return static_cast<float>(left + static_cast<double>(right));
}
double zb_MathFn::LerpD(double a, double b, double f) { return a * (1 - f) + b * f; }

float zb_MathFn::MapRangeUnclamped(float f, float start, float end, float toStart, float toEnd) {
    return (f - start) / (end - start) * (toEnd - toStart) + toStart;
}

float zb_MathFn::MapRangeClamped(float f, float start, float end, float toStart, float toEnd) {
    float t = (f - start) / (end - start);
    // Written as a negated test so that NaN is caught too: with start equal to end and f equal to
    // both, 0/0 becomes 1 and the result is the toEnd side.
    if (!(t < 1))
        t = 1;
    if (!(t > 0))
        t = 0;
    return t * (toEnd - toStart) + toStart;
}

float zb_MathFn::NormalizeToRange(float f, float start, float end) { return (f - start) / (end - start); }

// Note the order, upper before lower. The lower bound is tested first, so with crossed bounds
// ClampI(5, 3, 8) gives 8 and ClampI(9, 3, 8) gives 3. A NaN value passes through.
template <class T>
static T ClampValue(T value, T upper, T lower) {
    if (value < lower)
        return lower;
    return upper < value ? upper : value;
}
int32_t zb_MathFn::ClampI(int32_t value, int32_t upper, int32_t lower) { return ClampValue(value, upper, lower); }
float zb_MathFn::ClampF(float value, float upper, float lower) { return ClampValue(value, upper, lower); }
double zb_MathFn::ClampD(double value, double upper, double lower) { return ClampValue(value, upper, lower); }
