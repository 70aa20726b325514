// The scalar natives and Math, called from compiled scripts: text forms,
// parsing, checked formats, ties and NaN, clamping and range mapping.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "zorbel/runtime/library/ZbNumbers.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// Checks the number and character natives from two sides: small scripts are compiled and run, and
// the natives are also called straight from C++. Script tables go through RunNumberRows, where a
// Main returns 1 only if its whole condition held, so a failing row does not say which clause
// broke. The direct calls take inputs that are easier to build in C++, such as a NaN or a format
// with a NUL byte inside. Some expected values pin edge behaviour rather than plain arithmetic, so
// a change in a native's comparison order or cast can fail a row.
struct NumberRow {
    const char* name;
    const char* body;  // statements of Main, returning 1 when the checks hold
};

// Each row becomes a program of its own, so rows share no script state. A row that does not
// compile ends the rest of its table, because ASSERT_TRUE returns from this helper; a trap or a
// wrong result is recorded and the next row still runs.
void RunNumberRows(const NumberRow* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].name);
        const zblib::Run run = Execute(std::string("class P { static int Main() { ") + rows[i].body + " } }");
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_FALSE(run.trapped) << run.log;
        EXPECT_EQ(run.result, 1) << run.log;
    }
}

// The native writes its text through the pointer. The bytes are copied into a std::string before
// CleanUp, so the returned text does not depend on the cleaned-up zb_string.
std::string Text(void (*f)(zb_string*, int32_t), int32_t v) {
    zb_string s;
    f(&s, v);
    std::string out(s.View());
    zb_string::CleanUp(&s);
    return out;
}

}  // namespace

TEST(ZbNumbers, TextFormsAndParsingFromScripts) {
    // Formatted text is cut at 20 characters: "%030d" of 1 would be 29 zeros and a 1, so the digit
    // itself is lost. "%hhd" keeps the low byte, and 257 is 0x101, giving 1. Parsing skips leading
    // blanks, stops at the first foreign character and reads 0x as hex and a leading 0 as octal.
    // An int parse keeps the low 32 bits (4294967297 is 2^32 + 1, giving 1), while a long parse
    // stops at the limit. Negative zero has only its sign bit set, which as an int is
    // int.MinValue.
    const NumberRow rows[] = {
        {"int zero", "int z = 0; if (z.ToString() == \"0\") { return 1; } return 0;"},
        {"long minimum",
         "long m = long.MinValue; if (m.ToString() == \"-9223372036854775808\") { return 1; } return 0;"},
        {"int format", "int v = 255; if (v.ToString(\"%08x\") == \"000000ff\") { return 1; } return 0;"},
        {"int format cut at 20",
         "int v = 1; if (v.ToString(\"%030d\") == \"00000000000000000000\") { return 1; } return 0;"},
        {"long format with modifier",
         "long v = long.Parse(\"5000000000\"); if (v.ToString(\"[%ld]\") == \"[5000000000]\") { return 1; } return 0;"},
        {"long narrowed by hh", "long v = long(257); if (v.ToString(\"%hhd\") == \"1\") { return 1; } return 0;"},
        {"percent sign kept", "int v = 7; if (v.ToString(\"%d%%\") == \"7%\") { return 1; } return 0;"},
        {"float texts", "float a = 0.1; float b = 1e20; if (a.ToString() == \"0.1\" && b.ToString() == \"1e+20\") { "
                        "return 1; } return 0;"},
        {"float format", "float a = 1.5; if (a.ToString(\"%.2f\") == \"1.50\") { return 1; } return 0;"},
        {"double text", "double d = double(1.5); if (d.ToString() == \"1.5\") { return 1; } return 0;"},
        {"bool text", "bool t = true; bool f = false; if (t.ToString() == \"true\" && f.ToString() == \"false\") { "
                      "return 1; } return 0;"},
        {"int parse", "if (int.Parse(\"  -42abc\") == -42 && int.Parse(\"\") == 0 && int.Parse(\"0x7fffffff\") == "
                      "2147483647 && int.Parse(\"4294967297\") == 1 && int.Parse(\"010\") == 8 && int.Parse(\"0x1F\") "
                      "== 31) { return 1; } return 0;"},
        {"long parse", "if (long.Parse(\"-9223372036854775808\") == long.MinValue && "
                       "long.Parse(\"99999999999999999999\") == long.MaxValue) { return 1; } return 0;"},
        {"float parse", "if (float.Parse(\"2.5e1\") == 25.0 && float.Parse(\"x\") == 0.0) { return 1; } return 0;"},
        {"float bits", "float one = 1.0; float nz = -0.0; if (one.Bits == 1065353216 && nz.Bits == int.MinValue) { "
                       "return 1; } return 0;"},
        {"char text",
         "char a = char(65); char e = char(233); if (a.ToString() == \"A\" && e.ToString() == \"\xC3\xA9\" && "
         "char(55296).ToString() == \"\" && char(0).ToString() == \"\") { return 1; } return 0;"},
        {"char operators", "char a = char(65); char b = a + char(1); if (b.Int == 66 && b - char(2) == char(64) && a "
                           "!= b) { return 1; } return 0;"},
    };
    RunNumberRows(rows, std::size(rows));
}

TEST(ZbNumbers, MathFromScripts) {
    // Clamp takes the value, then the maximum, then the minimum; with the bounds crossed, as in
    // Clamp(5, 0, 10), the minimum wins. Mapping 2.0 from 0..1 to 10..20 gives a ratio of 2, so 30
    // unclamped and 20 clamped. Round takes 2.5 up to 3, not to the even 2. Sign tells -0.0 from
    // 0.0, which a comparison with zero could not.
    const NumberRow rows[] = {
        {"abs", "if (Math.Abs(-3) == 3 && Math.Abs(int.MinValue) == int.MinValue && Math.Abs(float(-2)) == 2.0) { "
                "return 1; } return 0;"},
        {"clamp", "if (Math.Clamp(5, 10, 0) == 5 && Math.Clamp(-3, 10, 0) == 0 && Math.Clamp(12, 10, 0) == 10 && "
                  "Math.Clamp(5, 0, 10) == 10) { return 1; } return 0;"},
        {"map range", "float a = Math.MapRangeClamped(2.0, 0.0, 1.0, 10.0, 20.0); float b = Math.MapRangeClamped(-1.0, "
                      "0.0, 1.0, 10.0, 20.0); float c = Math.MapRangeUmclamped(2.0, 0.0, 1.0, 10.0, 20.0); if (a == "
                      "20.0 && b == 10.0 && c == 30.0) { return 1; } return 0;"},
        {"rounding and roots",
         "double d = double(2.5); if (Math.Round(d) == double(3) && Math.Floor(d) == double(2) && "
         "Math.Sqrt(double(16)) == double(4) && Math.Pow(float(2), float(10)) == 1024.0) { return 1; } return 0;"},
        {"min max ints", "if (Math.Max(3, 9) == 9 && Math.Min(3, 9) == 3) { return 1; } return 0;"},
        {"lerp", "if (Math.Lerp(0.0, 10.0, 0.25) == 2.5) { return 1; } return 0;"},
        {"sign", "float nz = -0.0; float pz = 0.0; if (!Math.Sign(nz) && Math.Sign(pz)) { return 1; } return 0;"},
    };
    RunNumberRows(rows, std::size(rows));
}

TEST(ZbNumbers, ScriptFormatsAreCheckedAtRunTime) {
    struct Bad {
        const char* type;
        const char* value;
        const char* format;
    };
    // A format must hold exactly one conversion that suits the value. "%s" and "%n" would take the
    // number as a pointer, "%*d" and "%d %d" would read a second argument, and plain text reads
    // none. The last row has a fitting conversion but a four-digit width.
    const Bad bad[] = {{"int", "int v = 1;", "%s"},
                       {"int", "int v = 1;", "%n"},
                       {"int", "int v = 1;", "%*d"},
                       {"int", "int v = 1;", "%d %d"},
                       {"int", "int v = 1;", "no conversion"},
                       {"int", "int v = 1;", "%f"},
                       {"long", "long v = long(1);", "%Ld"},
                       {"float", "float v = 1.0;", "%d"},
                       {"float", "float v = 1.0;", "%1234f"}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(std::string(b.type) + " " + b.format);
        // Passed through a variable, so the compiler's literal check does not see it.
        const zblib::Run run = Execute(std::string("class P { static int Main() { ") + b.value + " string f = \"" +
                                       b.format + "\"; string s = v.ToString(f); return 5; } }");
        ASSERT_TRUE(run.compiled) << run.report;
        EXPECT_TRUE(run.trapped);
        EXPECT_NE(run.log.find(std::string("invalid format ") + b.format + " for type " + b.type), std::string::npos)
            << run.log;
        // The trap leaves Main before its return, so the result is 0 and not 5.
        EXPECT_EQ(run.result, 0);
    }
}

TEST(ZbNumbers, FormatCheckRewritesTheLengthModifier) {
    struct Case {
        const char* in;
        ZbFormatKind kind;
        const char* out;  // null: refused
    };
    // The script's length modifier gives way to the one the value's kind needs: none for Int and
    // Floating, ll for Long. Only hh is seen to survive, on an Int. Flags, width, precision and
    // surrounding text are copied unchanged.
    const Case cases[] = {{"%d", ZbFormatKind::Int, "%d"},
                          {"%ld", ZbFormatKind::Int, "%d"},
                          {"%lld", ZbFormatKind::Long, "%lld"},
                          {"%d", ZbFormatKind::Long, "%lld"},
                          {"a%-5.3xb", ZbFormatKind::Long, "a%-5.3llxb"},
                          {"%Lf", ZbFormatKind::Floating, "%f"},
                          {"%hhd", ZbFormatKind::Int, "%hhd"},
                          {"%%%g", ZbFormatKind::Floating, "%%%g"},
                          {"%lf", ZbFormatKind::Int, nullptr},
                          {"%qd", ZbFormatKind::Int, nullptr},
                          {"%", ZbFormatKind::Int, nullptr},
                          {"%%", ZbFormatKind::Int, nullptr},
                          {"%lllld", ZbFormatKind::Long, nullptr},
                          {"%c", ZbFormatKind::Int, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        char out[64];
        const bool ok = ZbCheckFormat(c.in, std::strlen(c.in), c.kind, out, sizeof out);
        // Stopping here on a mismatch keeps a null expected text from reaching the string
        // comparison below.
        ASSERT_EQ(ok, c.out != nullptr);
        if (ok) {
            EXPECT_STREQ(out, c.out);
        }
    }
    // A format with a NUL byte inside is refused.
    char out[16];
    // The length is given as 4 because strlen would stop at the NUL and pass on a valid "%d".
    EXPECT_FALSE(ZbCheckFormat("%d\0x", 4, ZbFormatKind::Int, out, sizeof out));
}

TEST(ZbNumbers, CharTextAndFloatingTies) {
    // One code point for each UTF-8 length from one to four bytes, then a surrogate, a value past
    // 0x10FFFF and a negative one, which all give empty text.
    EXPECT_EQ(Text(&zb_char::ToString, 0x41), "A");
    EXPECT_EQ(Text(&zb_char::ToString, 0xE9), "\xC3\xA9");
    EXPECT_EQ(Text(&zb_char::ToString, 0x20AC), "\xE2\x82\xAC");
    EXPECT_EQ(Text(&zb_char::ToString, 0x1F600), "\xF0\x9F\x98\x80");
    EXPECT_EQ(Text(&zb_char::ToString, 0xD800), "");
    EXPECT_EQ(Text(&zb_char::ToString, 0x110000), "");
    EXPECT_EQ(Text(&zb_char::ToString, -1), "");
    const float nan = std::nanf("");
    // With a NaN the operand order matters: maxf gives its second operand in both calls, while
    // minf gives its first.
    EXPECT_TRUE(std::isnan(maxf(1.0f, nan)));
    EXPECT_EQ(maxf(nan, 1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(minf(nan, 1.0f)));
    EXPECT_TRUE(std::isnan(zb_MathFn::ClampF(nan, 1.0f, 0.0f)));
    EXPECT_FALSE(std::signbit(fabsBits(-0.0f)));
    EXPECT_TRUE(std::isnan(fabsBits(nan)));
    // The minimum has no positive counterpart in 64 bits, so it comes back unchanged.
    EXPECT_EQ(absl(INT64_MIN), INT64_MIN);
    // start == end: the ratio is NaN or infinite and lands on one end.
    EXPECT_EQ(zb_MathFn::MapRangeClamped(1.0f, 1.0f, 1.0f, 10.0f, 20.0f), 20.0f);
    // Here (0.5 - 1) / 0 is minus infinity and lands on 10; the call above divides 0 by 0, and
    // that NaN lands on 20.
    EXPECT_EQ(zb_MathFn::MapRangeClamped(0.5f, 1.0f, 1.0f, 10.0f, 20.0f), 10.0f);
    char text[24];
    ZbDecimalText(INT32_MIN, text);
    EXPECT_STREQ(text, "-2147483648");
}
