/*
 * Checks the wide-character text functions: length, search, lower case, reversal, comparison,
 * bounded copy and numbers to text. Functions that write do so in the caller's buffer, so the
 * tests use local arrays.
 */
#include "base/widecstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(WideCString, WideCStrings) {
    EXPECT_EQ(wstrlen(L"abc"), 3u);
    EXPECT_EQ(wxStrlen(L"ab"), 2u);
    EXPECT_EQ(wxStrlen("h\xC3\xA9"), 3u);  // bytes
    EXPECT_EQ(SDL_strlen(L""), 0u);

    const wchar_t* s = L"abca";
    EXPECT_EQ(wstrchr(s, L'c'), s + 2);
    EXPECT_EQ(wstrchr(s, L'a'), s);
    // Searching for the terminator finds it, at the end of the string.
    EXPECT_EQ(wstrchr(s, 0), s + 4);
    EXPECT_EQ(wstrchr(s, L'z'), nullptr);

    // The letter outside ASCII must stay in upper case.
    wchar_t lower[] = L"AbZ-\u00c4";
    EXPECT_EQ(SDL_strlwr(lower), lower);
    EXPECT_EQ(std::wstring(lower), L"abz-\u00c4");

    wchar_t rev[] = L"abcd";
    EXPECT_EQ(std::wstring(SDL_strrev(rev)), L"dcba");
    wchar_t rev3[] = L"abc";
    EXPECT_EQ(std::wstring(SDL_strrev(rev3)), L"cba");
    wchar_t empty[] = L"";
    EXPECT_EQ(std::wstring(SDL_strrev(empty)), L"");

    struct Ncmp {
        const wchar_t* a;
        const wchar_t* b;
        unsigned long n;
        int want;
    };
    // The result is the difference of the first unequal characters, with the terminator counting
    // as 0. Comparison ends at n or at a common terminator.
    const Ncmp ncmps[] = {
        {L"abc", L"abd", 2, 0}, {L"abc", L"abd", 3, L'c' - L'd'}, {L"ab", L"ab", 10, 0}, {L"ab", L"abc", 3, -L'c'},
        {L"x", L"y", 0, 0},
    };
    for (const Ncmp& c : ncmps)
        EXPECT_EQ(SDL_strncmp(c.a, c.b, c.n), c.want) << c.a << " " << c.b;
}

// The result is the number of characters copied, not the source length as in the usual strlcpy: n
// = 3 gives "he" and 2. With n = 0 the buffer keeps its "#".
TEST(WideCString, Strlcpy) {
    struct Case {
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

TEST(WideCString, IntegersToWideText) {
    // Base 2 needs up to 64 digits plus the terminator.
    wchar_t buf[80];
    EXPECT_EQ(std::wstring(SDL_ultoa(255, buf, 16)), L"FF");
    EXPECT_EQ(SDL_ultoa(255, buf, 16), buf);
    EXPECT_EQ(std::wstring(SDL_ultoa(0, buf, 10)), L"0");
    EXPECT_EQ(std::wstring(SDL_ltoa(-255, buf, 16)), L"-FF");
    EXPECT_EQ(std::wstring(SDL_ltoa(0, buf, 2)), L"0");
    // Its magnitude does not fit in a long long, so plain negation would overflow.
    EXPECT_EQ(std::wstring(SDL_lltoa(LLONG_MIN, buf, 10)), L"-9223372036854775808");
    EXPECT_EQ(std::wstring(SDL_ulltoa(ULLONG_MAX, buf, 2)), std::wstring(64, L'1'));
    EXPECT_EQ(std::wstring(SDL_ulltoa(35, buf, 36)), L"Z");
    EXPECT_EQ(std::wstring(SDL_ultoa(8, buf, 8)), L"10");
    for (int badRadix : {-1, 0, 1, 37})
        EXPECT_EQ(std::wstring(SDL_ltoa(5, buf, badRadix)), L"") << badRadix;
}
