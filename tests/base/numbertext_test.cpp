/*
 * Checks the conversions between wide text and numbers that base/numbertext.h provides, with
 * tables of inputs and expected results run through loops. Including that header first makes the
 * compiler prove that it needs no other include before it. The same cases stand in
 * nicefunx_test.cpp, so a deliberate change of behaviour has to be made in both.
 */
#include "base/numbertext.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(NumberText, NumbersFromText) {
    struct Case {
        const wchar_t* text;
        long asLong;
        int asInt;
    };
    // Leading blanks are skipped and the parse ends at the first character that does not fit:
    // "0x10" stops at 'x' with 0, the same result as text without a number.
    const Case cases[] = {
        {L"42", 42, 42},
        {L"  -7x", -7, -7},
        {L"abc", 0, 0},
        {L"", 0, 0},
        {L"4294967297", 4294967297L, 1},  // strtoint keeps the low 32 bits
        {L"0x10", 0, 0},                  // base 10 only
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strToLong(c.text), c.asLong) << c.text;
        EXPECT_EQ(strtoint(c.text), c.asInt) << c.text;
    }
    EXPECT_FLOAT_EQ(strToFloat(L"1.5"), 1.5f);
    EXPECT_FLOAT_EQ(strToFloat(L"-0.25e1z"), -2.5f);
    EXPECT_FLOAT_EQ(strToFloat(L"none"), 0.0f);
}

TEST(NumberText, ConvertStringToSize) {
    struct Case {
        const wchar_t* text;
        bool ok;
        int w, h;
    };
    // The whole text must be digits, a lower-case 'x' and digits. Leading zeros do not mean octal:
    // "007x08" is 7 by 8.
    const Case cases[] = {
        {L"1280x720", true, 1280, 720}, {L"0x0", true, 0, 0},        {L"007x08", true, 7, 8},
        {L"1280X720", false, 0, 0},     {L"1280x", false, 0, 0},     {L"x720", false, 0, 0},
        {L" 1280x720", false, 0, 0},    {L"1280x720 ", false, 0, 0}, {L"-5x3", false, 0, 0},
        {L"1x2x3", false, 0, 0},        {L"", false, 0, 0},          {L"x", false, 0, 0},
        {L"12\u0663x4", false, 0, 0},  // only ASCII digits
    };
    for (const Case& c : cases) {
        // Different negative values show that a rejected text changes neither side.
        wxSize size(-1, -2);
        EXPECT_EQ(ConvertStringToSize(c.text, size), c.ok) << c.text;
        EXPECT_EQ(size.width, c.ok ? c.w : -1) << c.text;
        EXPECT_EQ(size.height, c.ok ? c.h : -2) << c.text;
    }
}

TEST(NumberText, ConvertHexStringToColor) {
    struct Case {
        const wchar_t* text;
        bool ok;
        int r, g, b;
    };
    const Case cases[] = {
        {L"ff8000", true, 255, 128, 0}, {L"FF8000", true, 255, 128, 0}, {L"0a0B0c", true, 10, 11, 12},
        {L"#ff800", false, 0, 0, 0},    {L"#ff8000", false, 0, 0, 0},   {L"ff80000", false, 0, 0, 0},
        {L"ff80g0", false, 0, 0, 0},    {L"ff800", false, 0, 0, 0},     {L"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The preset alpha of 4 shows both outcomes: 0 after success, still 4 after failure.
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

TEST(NumberText, NumbersToText) {
    EXPECT_EQ(std::wstring(CONVTOSTR(-5)), L"-5");
    EXPECT_EQ(std::wstring(CONVTOSTR(4000000000u)), L"4000000000");
    EXPECT_EQ(std::wstring(CONVTOSTR(-5000000000L)), L"-5000000000");
    // The largest 64-bit value; passing through a signed long would print -1.
    EXPECT_EQ(std::wstring(CONVTOSTR(ULONG_MAX)), L"18446744073709551615");
    EXPECT_EQ(std::wstring(CONVTOSTR(0)), L"0");
}
