/*
 * Checks conversions between wide text and numbers, wide C string helpers and the stopwatch calls
 * t_init and t_state. The conversion tests mostly loop over tables of inputs and expected results,
 * often with an output preset to odd values so that a failed call can be seen to leave it alone.
 * The stopwatch tests share a fixture that sends the log to a temporary file and the clock to a
 * global moved by hand, then read the file back. Tick source and log level are process-wide, so
 * the fixture saves both and puts them back. Several expected values need a 64-bit long.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "base/nicefunx.h"
#include "base/wxlog.h"
#include "base/wxthread.h"

TEST(NiceFunx, NumbersFromText) {
    struct Case {
        const wchar_t* text;
        long asLong;
        int asInt;
    };
    const Case cases[] = {
        {L"42", 42, 42},
        {L"  -7x", -7, -7},
        {L"abc", 0, 0},
        {L"", 0, 0},
        {L"4294967297", 4294967297L, 1},  // strtoint keeps the low 32 bits
        {L"0x10", 0, 0},                  // base 10 only
    };
    for (const Case& c : cases) {
        // The input is streamed into the message so that a failure inside the loop names its row.
        EXPECT_EQ(strToLong(c.text), c.asLong) << c.text;
        EXPECT_EQ(strtoint(c.text), c.asInt) << c.text;
    }
    EXPECT_FLOAT_EQ(strToFloat(L"1.5"), 1.5f);
    // The exponent is part of the number and the parse stops at 'z': -0.25 times 10 is -2.5.
    EXPECT_FLOAT_EQ(strToFloat(L"-0.25e1z"), -2.5f);
    EXPECT_FLOAT_EQ(strToFloat(L"none"), 0.0f);
}

TEST(NiceFunx, ConvertStringToSize) {
    struct Case {
        const wchar_t* text;
        bool ok;
        int w, h;
    };
    const Case cases[] = {
        {L"1280x720", true, 1280, 720}, {L"0x0", true, 0, 0},        {L"007x08", true, 7, 8},
        {L"1280X720", false, 0, 0},     {L"1280x", false, 0, 0},     {L"x720", false, 0, 0},
        {L" 1280x720", false, 0, 0},    {L"1280x720 ", false, 0, 0}, {L"-5x3", false, 0, 0},
        {L"1x2x3", false, 0, 0},        {L"", false, 0, 0},          {L"x", false, 0, 0},
        {L"12\u0663x4", false, 0, 0},  // only ASCII digits
    };
    for (const Case& c : cases) {
        // No accepted text can give a negative side, so finding -1 and -2 afterwards proves that a
        // rejected text wrote neither field.
        wxSize size(-1, -2);
        EXPECT_EQ(ConvertStringToSize(c.text, size), c.ok) << c.text;
        EXPECT_EQ(size.width, c.ok ? c.w : -1) << c.text;
        EXPECT_EQ(size.height, c.ok ? c.h : -2) << c.text;
    }
}

TEST(NiceFunx, ConvertHexStringToColor) {
    struct Case {
        const wchar_t* text;
        bool ok;
        int r, g, b;
    };
    // "#ff800" is six characters long, so a length check alone would accept it; the '#' must fail
    // as a non-hex digit.
    const Case cases[] = {
        {L"ff8000", true, 255, 128, 0}, {L"FF8000", true, 255, 128, 0}, {L"0a0B0c", true, 10, 11, 12},
        {L"#ff800", false, 0, 0, 0},    {L"#ff8000", false, 0, 0, 0},   {L"ff80000", false, 0, 0, 0},
        {L"ff80g0", false, 0, 0, 0},    {L"ff800", false, 0, 0, 0},     {L"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Success must overwrite all four channels, alpha going from 4 to 0; failure must keep all
        // four.
        wxColour colour(1, 2, 3, 4);
        EXPECT_EQ(ConvertHexStringToColor(c.text, colour), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(colour.red, c.r) << c.text;
            EXPECT_EQ(colour.green, c.g) << c.text;
            EXPECT_EQ(colour.blue, c.b) << c.text;
            EXPECT_EQ(colour.alpha, 0) << c.text;
        } else {
            EXPECT_EQ(colour.red, 1) << c.text;
            EXPECT_EQ(colour.green, 2) << c.text;
            EXPECT_EQ(colour.blue, 3) << c.text;
            EXPECT_EQ(colour.alpha, 4) << c.text;
        }
    }
}

TEST(NiceFunx, BigEndianBytes) {
    struct Case {
        unsigned char bytes[4];
        long asLong;
        unsigned long asULong;
    };
    // The first byte is the most significant. FF FF FF FE is 4294967294 unsigned; the signed
    // reading takes off 2^32 and gives -2, so bit 31 has to be extended through a 64-bit long.
    const Case cases[] = {
        {{0x00, 0x00, 0x01, 0x00}, 256, 256},
        {{0xFF, 0xFF, 0xFF, 0xFE}, -2, 4294967294UL},
        {{0x80, 0x00, 0x00, 0x00}, -2147483648L, 2147483648UL},
        {{0x7F, 0xFF, 0xFF, 0xFF}, 2147483647L, 2147483647UL},
        {{0x12, 0x34, 0x56, 0x78}, 0x12345678L, 0x12345678UL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByteStreamToLong(c.bytes), c.asLong);
        EXPECT_EQ(ByteStreamToULong(c.bytes), c.asULong);
    }
}

// The arguments differ in type on purpose: 4000000000u does not fit an int and ULONG_MAX does not
// fit a long, so converting through a narrower or signed type would change the digits.
TEST(NiceFunx, NumbersToText) {
    EXPECT_EQ(std::wstring(CONVTOSTR(-5)), L"-5");
    EXPECT_EQ(std::wstring(CONVTOSTR(4000000000u)), L"4000000000");
    EXPECT_EQ(std::wstring(CONVTOSTR(-5000000000L)), L"-5000000000");
    EXPECT_EQ(std::wstring(CONVTOSTR(ULONG_MAX)), L"18446744073709551615");
    EXPECT_EQ(std::wstring(CONVTOSTR(0)), L"0");
}

TEST(NiceFunx, WideCStrings) {
    EXPECT_EQ(wstrlen(L"abc"), 3u);
    EXPECT_EQ(wxStrlen(L"ab"), 2u);
    EXPECT_EQ(wxStrlen("h\xC3\xA9"), 3u);  // bytes
    EXPECT_EQ(SDL_strlen(L""), 0u);

    const wchar_t* s = L"abca";
    EXPECT_EQ(wstrchr(s, L'c'), s + 2);
    EXPECT_EQ(wstrchr(s, L'a'), s);
    // Searching for 0 finds the terminator, at index 4 of "abca", not nullptr.
    EXPECT_EQ(wstrchr(s, 0), s + 4);
    EXPECT_EQ(wstrchr(s, L'z'), nullptr);

    // A writable array is needed because the text is changed in place and the same pointer
    // returned. The non-ASCII capital at the end must stay as it is.
    wchar_t lower[] = L"AbZ-\u00c4";
    EXPECT_EQ(SDL_strlwr(lower), lower);
    EXPECT_EQ(std::wstring(lower), L"abz-\u00c4");

    wchar_t rev[] = L"abcd";
    EXPECT_EQ(std::wstring(SDL_strrev(rev)), L"dcba");
    // An odd length has a middle character that stays put, unlike the even case above.
    wchar_t rev3[] = L"abc";
    EXPECT_EQ(std::wstring(SDL_strrev(rev3)), L"cba");
    wchar_t empty[] = L"";
    EXPECT_EQ(std::wstring(SDL_strrev(empty)), L"");

    struct Ncmp {
        const wchar_t* a;
        const wchar_t* b;
        unsigned long n;
        // The exact difference of the first unequal characters, not just its sign. "ab" against
        // "abc" compares the terminator with 'c', giving 0 - 99 = -99.
        int want;
    };
    const Ncmp ncmps[] = {
        {L"abc", L"abd", 2, 0}, {L"abc", L"abd", 3, L'c' - L'd'}, {L"ab", L"ab", 10, 0}, {L"ab", L"abc", 3, -L'c'},
        {L"x", L"y", 0, 0},
    };
    for (const Ncmp& c : ncmps)
        EXPECT_EQ(SDL_strncmp(c.a, c.b, c.n), c.want) << c.a << " " << c.b;
}

TEST(NiceFunx, Strlcpy) {
    struct Case {
        // The size of the destination including the terminator, so 3 leaves room for "he". The
        // result is then the 2 characters copied, where BSD strlcpy would return the source length
        // 5.
        unsigned long n;
        size_t result;
        const wchar_t* copied;
    };
    const Case cases[] = {
        {0, 5, L"#"},  // nothing copied, length returned
        {1, 0, L""},  {3, 2, L"he"}, {6, 5, L"hello"}, {10, 5, L"hello"},
    };
    for (const Case& c : cases) {
        wchar_t dst[12] = L"#";
        EXPECT_EQ(SDL_strlcpy(dst, L"hello", c.n), c.result) << c.n;
        EXPECT_EQ(std::wstring(dst), c.copied) << c.n;
    }
}

TEST(NiceFunx, IntegersToWideText) {
    // Base 2 needs the most room: 64 digits and a terminator for ULLONG_MAX.
    wchar_t buf[80];
    EXPECT_EQ(std::wstring(SDL_ultoa(255, buf, 16)), L"FF");
    EXPECT_EQ(SDL_ultoa(255, buf, 16), buf);
    EXPECT_EQ(std::wstring(SDL_ultoa(0, buf, 10)), L"0");
    // Negative values are written as a sign and a magnitude in other bases too, not as two's
    // complement digits.
    EXPECT_EQ(std::wstring(SDL_ltoa(-255, buf, 16)), L"-FF");
    EXPECT_EQ(std::wstring(SDL_ltoa(0, buf, 2)), L"0");
    // The magnitude 9223372036854775808 does not fit a long long, so negating the value as signed
    // would overflow.
    EXPECT_EQ(std::wstring(SDL_lltoa(LLONG_MIN, buf, 10)), L"-9223372036854775808");
    EXPECT_EQ(std::wstring(SDL_ulltoa(ULLONG_MAX, buf, 2)), std::wstring(64, L'1'));
    EXPECT_EQ(std::wstring(SDL_ulltoa(35, buf, 36)), L"Z");
    EXPECT_EQ(std::wstring(SDL_ultoa(8, buf, 8)), L"10");
    // These lie just outside the bases 2 to 36 and must give an empty string.
    for (int badRadix : {-1, 0, 1, 37})
        EXPECT_EQ(std::wstring(SDL_ltoa(5, buf, badRadix)), L"") << badRadix;
}

namespace {

int64_t g_fakeNow = 0;
int64_t fakeTicks() { return g_fakeNow; }

// Routes the log into a file of its own and the tick count to g_fakeNow.
class StopwatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time off each other's file.
        m_path = ::testing::TempDir() + "stopwatch_" + std::to_string(getpid()) + ".log";
        ASSERT_TRUE(brnLogOpenFile(wxString(m_path)));
        m_oldTicks = brnSetTickSource(&fakeTicks);
        m_oldLevel = wxLog::loglevel;
        g_fakeNow = 1000;
    }
    void TearDown() override {
        brnLogClose();
        brnSetTickSource(m_oldTicks);
        wxLog::loglevel = m_oldLevel;
        std::remove(m_path.c_str());
    }
    // The messages written so far, without their time prefix.
    std::vector<std::string> messages() const {
        // The log still has the file open here, so this sees only what has already been flushed to
        // it.
        std::ifstream in(m_path);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            // Cutting at the first ": " removes the prefix but keeps a later one in the message,
            // as in "load%d%s: 3 ms".
            const size_t at = line.find(": ");
            out.push_back(at == std::string::npos ? line : line.substr(at + 2));
        }
        return out;
    }

    std::string m_path;
    TTickSource m_oldTicks = nullptr;
    // When the ASSERT in SetUp fails, TearDown still runs and uses these initial values.
    int m_oldLevel = 3;
};

}  // namespace

TEST_F(StopwatchTest, StateLogsElapsedAndRestarts) {
    int t = 0;
    EXPECT_EQ(t_init(t), 1000);
    EXPECT_EQ(t, 1000);
    g_fakeNow = 1025;
    wxLog::loglevel = 0;  // logs whatever the global level
    // Logs 1025 - 1000 = 25 and moves t to 1025, so the next call measures from there.
    t_state(t, "took %d ms");
    EXPECT_EQ(t, 1025);
    g_fakeNow = 1025;
    t_state(t, "again %d ms");  // logs even with nothing elapsed
    EXPECT_EQ(messages(), (std::vector<std::string>{"took 25 ms", "again 0 ms"}));
}

TEST_F(StopwatchTest, TextIsNeverUsedAsAFormat) {
    int t = 0;
    t_init(t);
    g_fakeNow += 7;
    // The formatted text holds a '%': it must reach the log as it is.
    t_state(t, "100%% done %d%%s");
    g_fakeNow += 3;
    EXPECT_EQ(t_state(t, "%s: %d ms", "load%d%s"), 3);
    EXPECT_EQ(messages(), (std::vector<std::string>{"100% done 7%s", "load%d%s: 3 ms"}));
}

TEST_F(StopwatchTest, LongTextIsCutTo63Bytes) {
    int t = 0;
    t_init(t);
    g_fakeNow += 5;
    // The cut falls within the 100 letters, so the number never reaches the log.
    const std::string longFmt = std::string(100, 'x') + " %d";
    t_state(t, longFmt.c_str());
    // The call above moved t to the present tick. This form, with a text argument, stays silent at
    // zero, while the form without one logs "again 0 ms".
    EXPECT_EQ(t_state(t, "%s %d", std::string(100, 'y').c_str()), 0);  // nothing elapsed: no line
    g_fakeNow += 2;
    EXPECT_EQ(t_state(t, "%s %d", std::string(100, 'y').c_str()), 2);
    EXPECT_EQ(messages(), (std::vector<std::string>{std::string(63, 'x'), std::string(63, 'y')}));
    EXPECT_EQ(t, static_cast<int>(g_fakeNow));
}
