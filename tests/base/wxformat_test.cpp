/*
 * Pins down the output of two printf-like engines that deliberately differ from the C library in
 * padding, float digits and unknown conversions. The string engine sits behind wxString::Format,
 * Printf and _wstr_printf; the buffer engine sits behind _wsnprintf and _wvsnprintf and writes
 * into a caller's array with a limit. Tables run the same kinds of conversion through each engine,
 * and their float results are not interchangeable. The last tests call the number and text
 * printers and the SDL_strtol parser directly.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "base/wxformat.h"
#include "base/wxstring.h"

namespace {

// The buffer engine into a roomy buffer.
wxString bufFormat(const wchar_t* fmt, ...) {
    wchar_t buf[256];
    va_list ap;
    va_start(ap, fmt);
    // The array must end up terminated, because wxString reads it up to the zero. Texts of up to
    // 255 units fit.
    _wvsnprintf(buf, 256, fmt, ap);
    va_end(ap);
    return wxString(buf);
}

// got is already formatted when the table is built, so a crash inside the formatter happens before
// any row is compared.
struct Row {
    const char* what;
    wxString got;
    std::wstring want;
};

// Uses EXPECT, so one wrong row does not hide the rows after it. The label in what is printed with
// the failure.
void checkRows(const std::vector<Row>& rows) {
    for (const Row& r : rows)
        EXPECT_EQ(std::wstring(r.got), r.want) << r.what;
}

// A made-up address with known hex digits. It is formatted and never dereferenced.
const void* kPtr = reinterpret_cast<const void*>(uintptr_t{0x1a2b});

}  // namespace

TEST(WxFormat, IntegersAndFill) {
    // Padding goes in front of the finished text, sign included: -42 with %05d is three units, so
    // two zeros come first and give "00-42". Hex, unsigned and pointer values are filled with
    // zeros even without the 0 flag. The h modifier does not narrow, so 70000 is printed in full.
    // Without an l the value is read as 32 bits, so -1 in hex has eight digits. LLONG_MIN matters
    // because its magnitude does not fit the signed type.
    checkRows({
        {"widths and flags", wxString::Format(L"%5d|%-5d|%05d", 42, 42, 42), L"   42|   42|00042"},
        {"hex lower", wxString::Format(L"%x", 255), L"ff"},
        {"hex upper", wxString::Format(L"%X", 255), L"FF"},
        {"hex always zero filled", wxString::Format(L"%4x", 255), L"00ff"},
        {"unsigned always zero filled", wxString::Format(L"%4u", 7u), L"0007"},
        {"octal", wxString::Format(L"%o", 8), L"10"},
        {"pointer", wxString::Format(L"%p", kPtr), L"1a2b"},
        {"pointer zero filled", wxString::Format(L"%8p", kPtr), L"00001a2b"},
        {"negative right aligned", wxString::Format(L"%5d", -42), L"  -42"},
        {"zero fill before the sign", wxString::Format(L"%05d", -42), L"00-42"},
        {"plus ignored for integers", wxString::Format(L"%+d", 5), L"5"},
        {"precision ignored for integers", wxString::Format(L"%.5d", 5), L"5"},
        {"alternate ignored for hex", wxString::Format(L"%#x", 255), L"ff"},
        {"zero", wxString::Format(L"%d|%x|%3u", 0, 0u, 0u), L"0|0|000"},
        {"long", wxString::Format(L"%ld", 5000000000L), L"5000000000"},
        {"long long", wxString::Format(L"%lld", -5000000000LL), L"-5000000000"},
        {"extra l keeps long long", wxString::Format(L"%llld", 5000000000LL), L"5000000000"},
        {"I64", wxString::Format(L"%I64d", 5000000000LL), L"5000000000"},
        {"lone I ignored", wxString::Format(L"%Id", 5), L"5"},
        {"h ignored", wxString::Format(L"%hd", 70000), L"70000"},
        {"most negative", wxString::Format(L"%lld", LLONG_MIN), L"-9223372036854775808"},
        {"largest unsigned", wxString::Format(L"%llu", ULLONG_MAX), L"18446744073709551615"},
        {"largest octal", wxString::Format(L"%llo", ULLONG_MAX), L"1777777777777777777777"},
        {"int-sized hex of -1", wxString::Format(L"%x", -1), L"ffffffff"},
        {"long hex", wxString::Format(L"%lX", 0xABCDEF012345L), L"ABCDEF012345"},
        {"char", wxString::Format(L"[%c]", 'A'), L"[A]"},
        {"width not applied to char", wxString::Format(L"[%5c]", 'A'), L"[A]"},
    });
}

TEST(WxFormat, Strings) {
    // A typed variable picks the wide-pointer path, which prints "NULL". A null narrow pointer
    // goes through decoding instead and prints nothing.
    const wchar_t* nullText = nullptr;
    // Text follows the same fill rule as numbers, so %05s of "ab" gives "000ab". The '-' flag does
    // not move the padding to the right for text, though it does for integers. Narrow arguments
    // are decoded as UTF-8, and their converted copies must stay alive until the whole call has
    // been formatted.
    checkRows({
        {"null pointer", wxString::Format(L"%s", nullText), L"NULL"},
        {"width", wxString::Format(L"%8s", L"ab"), L"      ab"},
        {"zero fill applies to text", wxString::Format(L"%05s", L"ab"), L"000ab"},
        {"left flag does not left-align", wxString::Format(L"%-4s|", L"ab"), L"  ab|"},
        {"precision ignored", wxString::Format(L"%.1s", L"abc"), L"abc"},
        {"l allowed", wxString::Format(L"%ls", L"abc"), L"abc"},
        {"wxString argument", wxString::Format(L"<%s>", wxString(L"w")), L"<w>"},
        {"std::wstring argument", wxString::Format(L"<%s>", std::wstring(L"w")), L"<w>"},
        {"narrow literal decoded", wxString::Format(L"%s", "h\xC3\xA9"), L"h\u00e9"},
        {"std::string decoded", wxString::Format(L"%s", std::string("\xE2\x82\xAC")), L"\u20ac"},
        {"null narrow text is empty", wxString::Format(L"[%s]", static_cast<const char*>(nullptr)), L"[]"},
        {"unsigned char text", wxString::Format(L"%s", reinterpret_cast<const unsigned char*>("ok")), L"ok"},
        {"several adapters live together", wxString::Format(L"%s-%s-%d", "a", std::string("b"), 3), L"a-b-3"},
    });
}

TEST(WxFormat, UnknownConversionsAreSkippedWithoutConsuming) {
    // An unknown character ends the conversion, prints nothing and leaves the argument list where
    // it was. In "%zu%d" with 5 and 6, 'z' ends the first conversion, 'u' is copied as text and %d
    // reads the 5. A '*' behaves the same way, so no width is taken from the arguments. Text that
    // breaks off inside a conversion prints nothing for it.
    checkRows({
        {"z skipped, u copied, 5 read by %d", wxString::Format(L"%zu%d", 5, 6), L"u5"},
        {"e prints nothing", wxString::Format(L"%e|%d", 7), L"|7"},
        {"E F G n S skipped", wxString::Format(L"%E%F%G%n%S|%d", 7), L"|7"},
        {"star is not a width", wxString::Format(L"%*d|%d", 7), L"d|7"},
        {"dot star", wxString::Format(L"%.*d|%d", 7), L"d|7"},
        {"string engine knows no P", wxString::Format(L"%P|%d", 7), L"|7"},
        {"percent", wxString::Format(L"100%%"), L"100%"},
        {"lone percent at the end", wxString::Format(L"abc%"), L"abc"},
        {"cut-off conversion at the end", wxString::Format(L"abc%-05.2ll"), L"abc"},
        {"plain text", wxString::Format(L"no conversions"), L"no conversions"},
    });
}

TEST(WxFormat, StringEngineFloats) {
    // Without a precision up to six decimals are produced and trailing zeros dropped, but one
    // decimal stays: 2.0 gives "2.0". An explicit precision keeps its digits, as in "1.00". Digits
    // are cut, not rounded, so %.0f of 2.7 is "2". Zero is a case of its own and prints "0" even
    // with %.2f; '#' adds the point. Fill again comes before the sign: -1.5 with %06.1f gives
    // "00-1.5".
    checkRows({
        {"2.0", wxString::Format(L"%f", 2.0), L"2.0"},
        {"0.0", wxString::Format(L"%f", 0.0), L"0"},
        {"-0.0", wxString::Format(L"%f", -0.0), L"0"},
        {"3.25", wxString::Format(L"%f", 3.25), L"3.25"},
        {"1.1", wxString::Format(L"%f", 1.1), L"1.1"},
        {"-0.5", wxString::Format(L"%f", -0.5), L"-0.5"},
        {"2.675 truncates", wxString::Format(L"%f", 2.675), L"2.674"},
        {"1/3", wxString::Format(L"%f", 1.0 / 3), L"0.333333"},
        {"g is f", wxString::Format(L"%g", 3.25), L"3.25"},
        {"float argument", wxString::Format(L"%f", 1.5f), L"1.5"},
        {"large integer part", wxString::Format(L"%f", 123456789012.5), L"123456789012.5"},
        {".2f of 1.0", wxString::Format(L"%.2f", 1.0), L"1.00"},
        {".2f of 0.0", wxString::Format(L"%.2f", 0.0), L"0"},
        {".2f of 2.675", wxString::Format(L"%.2f", 2.675), L"2.67"},
        {".0f", wxString::Format(L"%.0f", 2.7), L"2"},
        {"#.0f", wxString::Format(L"%#.0f", 2.7), L"2."},
        {"#f of zero", wxString::Format(L"%#f", 0.0), L"0."},
        {"dot without digits is precision 0", wxString::Format(L"%.f", 2.7), L"2"},
        {"width", wxString::Format(L"%6.1f", -1.5), L"  -1.5"},
        {"zero fill before the sign", wxString::Format(L"%06.1f", -1.5), L"00-1.5"},
        {"plus sign keeps earlier text", wxString::Format(L"ab%+.1f", 1.5), L"ab+1.5"},
        {"zero fill keeps earlier text", wxString::Format(L"ab%05.1f|", 1.5), L"ab001.5|"},
        {"zero with width", wxString::Format(L"%3f", 0.0), L"  0"},
    });
}

TEST(WxFormat, BufferEngine) {
    // This engine keeps all six decimals where the string engine shortens them. 3.25 is exact in
    // binary, so the expected "3.249999" comes from the way the digits are produced. %P works here
    // but is skipped by the string engine. The null text needs its cast, since a variadic call
    // cannot tell the pointer type by itself.
    checkRows({
        {"2.0", bufFormat(L"%f", 2.0), L"2.000000"},
        {"3.25", bufFormat(L"%f", 3.25), L"3.249999"},
        {"0.0", bufFormat(L"%f", 0.0), L"0"},
        {"-0.5", bufFormat(L"%f", -0.5), L"-0.500000"},
        {".2f", bufFormat(L"%.2f", 1.0), L"1.00"},
        {"g is f", bufFormat(L"%g", 2.0), L"2.000000"},
        {"zero filled float", bufFormat(L"%010.2f", -1.5), L"00000-1.50"},
        {"P upper case", bufFormat(L"%P", kPtr), L"1A2B"},
        {"p lower case", bufFormat(L"%p", kPtr), L"1a2b"},
        {"integers as in the string engine", bufFormat(L"%5d|%05d|%4x", 42, -42, 255), L"   42|00-42|00ff"},
        {"strings", bufFormat(L"%s|%3s", static_cast<const wchar_t*>(nullptr), L"a"), L"NULL|  a"},
        {"unknown skipped", bufFormat(L"%zu%d", 5), L"u5"},
    });
}

TEST(WxFormat, BufferBoundsAndResult) {
    struct Case {
        unsigned long maxlen;
        const wchar_t* fmt;
        double value;
        const wchar_t* stored;
        int result;
    };
    // maxlen counts the terminator, so 4 leaves room for three units. The result is the length of
    // the full text without the terminator, cut or not. For "ab%06.1f" the full text "ab00-1.5"
    // has 8 units, and a maxlen of 6 stores the first five, "ab00-".
    const Case cases[] = {
        {4, L"abcdef", 0, L"abc", 6},
        {7, L"abcdef", 0, L"abcdef", 6},
        {1, L"abcdef", 0, L"", 6},
        // zero fill moves the number right inside the room that is left
        {6, L"ab%06.1f", -1.5, L"ab00-", 8},
        {5, L"%08.2f", 1.5, L"0000", 8},
        {4, L"%.3f", 2.5, L"2.5", 5},
    };
    for (const Case& c : cases) {
        wchar_t buf[16];
        // The marker fills the whole array, so a write beyond maxlen shows up in the loop at the
        // end.
        for (wchar_t& u : buf)
            u = L'#';
        // The value is passed for formats without a conversion too; surplus variadic arguments are
        // simply not read.
        int n = _wsnprintf(buf, c.maxlen, c.fmt, c.value);
        EXPECT_EQ(n, c.result) << c.fmt << " maxlen " << c.maxlen;
        EXPECT_EQ(std::wstring(buf), c.stored) << c.fmt << " maxlen " << c.maxlen;
        // nothing is written past maxlen
        for (size_t i = c.maxlen; i < 16; ++i)
            EXPECT_EQ(buf[i], L'#') << c.fmt;
    }
}

TEST(WxFormat, BufferEngineReturnsLengthAndTerminates) {
    wchar_t buf[16];
    EXPECT_EQ(_wsnprintf(buf, 16, L"%d:%02d", 7, 5), 4);
    EXPECT_EQ(std::wstring(buf), L"7:05");

    wchar_t untouched[2] = {L'#', L'#'};
    // With maxlen 0 not even a terminator is written, yet the full length is returned.
    EXPECT_EQ(_wsnprintf(untouched, 0, L"abc"), 3);
    EXPECT_EQ(untouched[0], L'#');
    // A null buffer is allowed with maxlen 0, which lets a caller measure first and allocate
    // afterwards.
    EXPECT_EQ(_wsnprintf(nullptr, 0, L"%d", 12345), 5);
}

TEST(WxFormat, PrintfReplacesAndStrPrintfAppends) {
    wxString s(L"old text");
    s.Printf(L"%d-%s", 3, "x");
    EXPECT_EQ(std::wstring(s), L"3-x");

    // Printf may take the string's own content as an argument.
    s.Printf(L"[%s]", s);
    EXPECT_EQ(std::wstring(s), L"[3-x]");

    // _wstr_printf takes a va_list, so this wrapper collects the arguments the way a real caller
    // would.
    struct Appender {
        static unsigned run(wxString& out, const wchar_t* fmt, ...) {
            va_list ap;
            va_start(ap, fmt);
            unsigned n = _wstr_printf(out, fmt, ap);
            va_end(ap);
            return n;
        }
    };
    wxString out(L"ab");
    // The result is the total length, 5 for "ab123", not the 3 units that were appended.
    EXPECT_EQ(Appender::run(out, L"%d", 123), 5u);
    EXPECT_EQ(std::wstring(out), L"ab123");
}

TEST(WxFormat, PrintHelpers) {
    // One set of options serves both printers: radix 16 matters for numbers, width and zero fill
    // for numbers and text alike.
    _FormatInfo info;
    info.width = 5;
    info.zeroFill = true;
    info.radix = 16;

    wxString s;
    // Null options mean decimal without padding. Each call appends, so the string grows from step
    // to step.
    _PrintLong(s, nullptr, -1234);
    _PrintLong(s, &info, 255);
    _PrintString(s, nullptr, L"|");
    _PrintString(s, &info, L"ab");
    EXPECT_EQ(std::wstring(s), L"-1234000FF|000ab");

    wchar_t buf[4];
    // Returns the full length of 6 while storing three units and the terminator.
    EXPECT_EQ(_PrintLong(buf, 4, nullptr, 123456), 6);
    EXPECT_EQ(std::wstring(buf), L"123");
    // A null text prints as "NULL", filled to "0NULL" for width 5 and then cut to the three units
    // that fit.
    EXPECT_EQ(_PrintString(buf, 4, &info, nullptr), 5);
    EXPECT_EQ(std::wstring(buf), L"0NU");
}

TEST(WxFormat, StrtolForWidths) {
    struct Case {
        const wchar_t* text;
        int radix;
        long value;
        size_t consumed;
    };
    // Radix 0 picks hex after a "0x" prefix and decimal otherwise. A bare "0x" is read as the
    // decimal 0 and stops at the 'x', so one unit is consumed. For "-0x10" the text does not begin
    // with the prefix, so "-0" is read and two units are consumed. The last row gives 0x131 - 0x30
    // = 257: the low byte decides whether a unit is a digit, but the full unit goes into the
    // value.
    const Case cases[] = {
        {L"123abc", 10, 123, 3}, {L"-42", 10, -42, 3},
        {L"0x1F", 0, 31, 4},     {L"0x1f", 16, 31, 4},
        {L"ff", 16, 255, 2},     {L"0x", 0, 0, 1},                  // too short for the hex prefix
        {L"-0x10", 0, 0, 2},                                        // the prefix is looked for before the sign
        {L"+5", 10, 0, 0},                                          // no '+'
        {L" 5", 10, 0, 0},                                          // no white space
        {L"12", 0, 12, 2},       {L"\u0131", 10, 0x131 - L'0', 1},  // a unit whose low byte is a digit counts as one
    };
    for (const Case& c : cases) {
        wchar_t* end = nullptr;
        EXPECT_EQ(SDL_strtol(c.text, &end, c.radix), c.value) << c.text;
        // An end pointer still at the start tells the caller that no number was found, as with
        // "+5" and " 5".
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
    // The end pointer is optional.
    EXPECT_EQ(SDL_strtol(L"77", nullptr, 10), 77);
}
