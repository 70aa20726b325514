/*
 * Pins down the string class, its UTF-8 codec, and the splitting and searching functions around
 * it, mostly with tables of input and expected result. Text is compared as plain numbers where
 * invalid sequences matter, since such text cannot be written as a literal or printed. Many rows
 * fix edge behaviour that callers may depend on: malformed input is dropped rather than replaced,
 * some operations stop at an embedded U+0000 while others use the full length, and the splitting
 * functions differ in how they treat a last empty segment.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "base/wxstring.h"

namespace {

using Units = std::vector<unsigned>;
using CodeUnits = std::vector<unsigned>;

// Turns text into numbers, so that a failed comparison prints readable values even for surrogates.
Units unitsOf(const std::wstring& s) {
    Units u;
    for (wchar_t c : s)
        u.push_back(static_cast<unsigned>(c));
    return u;
}

std::string bytesToString(const CodeUnits& b) {
    std::string s;
    for (unsigned v : b)
        s.push_back(static_cast<char>(v));
    return s;
}

// Goes through unsigned char, because a plain char may be signed and 0xC3 would then widen to
// 0xFFFFFFC3.
CodeUnits unitsOf(const std::string& s) {
    CodeUnits b;
    for (char c : s)
        b.push_back(static_cast<unsigned char>(c));
    return b;
}

// Builds text from any unit values, including lone surrogates such as 0xD800, which a string
// literal may not contain.
std::wstring unitsToString(const Units& u) {
    std::wstring s;
    for (unsigned v : u)
        s.push_back(static_cast<wchar_t>(v));
    return s;
}

// Converts the segments to std::wstring so that they can be compared with, and printed like, the
// expected lists.
std::vector<std::wstring> plain(const std::vector<wxString>& v) { return {v.begin(), v.end()}; }

}  // namespace

// ---------------------------------------------------------------- UTF-8

TEST(WxStringUtf8, Decoding) {
    struct Case {
        const char* what;
        CodeUnits in;
        Units out;
    };
    // Bad input leaves no replacement character. After C3 28 the lead is dropped and 28 is read as
    // a character of its own; after E2 82 28 the accepted 82 is lost with its lead. U+1F600 splits
    // by subtracting 0x10000, which leaves 0xF600: the upper ten bits, 0x3D, give D83D and the
    // lower ten, 0x200, give DE00.
    const Case cases[] = {
        {"ascii", {0x61, 0x62}, {0x61, 0x62}},
        {"two bytes", {0xC3, 0xA9}, {0xE9}},
        {"three bytes", {0xE2, 0x82, 0xAC}, {0x20AC}},
        {"four bytes become a surrogate pair", {0xF0, 0x9F, 0x98, 0x80}, {0xD83D, 0xDE00}},
        {"highest code point", {0xF4, 0x8F, 0xBF, 0xBF}, {0xDBFF, 0xDFFF}},
        {"encoded surrogate passes as one unit", {0xED, 0xA0, 0x80}, {0xD800}},
        {"bad continuation: lead dropped, next byte read", {0xC3, 0x28}, {0x28}},
        {"bad continuation after an accepted one", {0xE2, 0x82, 0x28}, {0x28}},
        {"cut off at the end", {0xE2, 0x82}, {}},
        {"cut off four-byte sequence", {0x41, 0xF0, 0x9F, 0x98}, {0x41}},
        {"overlong two bytes", {0xC0, 0x80}, {}},
        {"overlong three bytes", {0xE0, 0x80, 0xAF, 0x41}, {0x41}},
        {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, {}},
        {"above U+10FFFF", {0xF4, 0x90, 0x80, 0x80, 0x42}, {0x42}},
        {"continuation byte as lead", {0x80, 0xBF, 0x43}, {0x43}},
        {"F5..FF never lead", {0xF5, 0x80, 0xFF, 0x44}, {0x44}},
        {"mixed", {0x61, 0xFF, 0xC3, 0xA9, 0x62}, {0x61, 0xE9, 0x62}},
    };
    for (const Case& c : cases) {
        const std::string in = bytesToString(c.in);
        EXPECT_EQ(unitsOf(wxString(in.c_str(), in.size())), c.out) << c.what;
        // counting and converting agree
        EXPECT_EQ(wine_utf8_mbstowcs(0, in.data(), static_cast<int>(in.size()), nullptr, 0),
                  static_cast<int>(c.out.size()))
            << c.what;
    }
}

TEST(WxStringUtf8, Encoding) {
    struct Case {
        const char* what;
        Units in;
        CodeUnits out;
    };
    // A wide character has 32 bits here, so U+1F600 can arrive as a surrogate pair or as one unit,
    // and both give the same four bytes. A surrogate without its partner is dropped by itself: in
    // D800 D83D DE00 the first goes and the other two still join.
    const Case cases[] = {
        {"ascii", {0x41}, {0x41}},
        {"two bytes", {0xE9}, {0xC3, 0xA9}},
        {"last two-byte", {0x7FF}, {0xDF, 0xBF}},
        {"first three-byte", {0x800}, {0xE0, 0xA0, 0x80}},
        {"last three-byte", {0xFFFF}, {0xEF, 0xBF, 0xBF}},
        {"surrogate pair", {0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
        {"single unit above U+FFFF", {0x1F600, 0x41}, {0xF0, 0x9F, 0x98, 0x80, 0x41}},
        {"highest single unit", {0x10FFFF}, {0xF4, 0x8F, 0xBF, 0xBF}},
        {"lone high surrogate", {0xD800, 0x41}, {0x41}},
        {"lone low surrogate", {0x41, 0xDC00}, {0x41}},
        {"high surrogate last", {0x41, 0xD83D}, {0x41}},
        {"two highs then a low", {0xD800, 0xD83D, 0xDE00}, {0xF0, 0x9F, 0x98, 0x80}},
        {"beyond Unicode dropped", {0x110000, 0x42}, {0x42}},
    };
    for (const Case& c : cases) {
        const std::wstring in = unitsToString(c.in);
        EXPECT_EQ(unitsOf(wxString(in).mb_str()), c.out) << c.what;
        EXPECT_EQ(wine_utf8_wcstombs(0, in.data(), static_cast<int>(in.size()), nullptr, 0),
                  static_cast<int>(c.out.size()))
            << c.what;
    }
}

TEST(WxStringUtf8, PairSplitByLengthIsNotJoined) {
    const wchar_t pair[] = {0xD83D, 0xDE00, 0};
    char out[8];
    // With a length of 1 the low half lies outside the input. The codec must not look at it even
    // though it follows in memory, so the high half counts as alone and yields no bytes.
    EXPECT_EQ(wine_utf8_wcstombs(0, pair, 1, out, 8), 0);
    EXPECT_EQ(wine_utf8_wcstombs(0, pair, 2, out, 8), 4);
}

TEST(WxStringUtf8, CodecDestinationSizes) {
    const char* src = "a\xC3\xA9\xF0\x9F\x98\x80";  // a, U+00E9, U+1F600
    wchar_t w[8];
    // Seven bytes become four units, since the last character needs a pair. A destination of
    // exactly four is enough: no room for a terminating zero is required.
    EXPECT_EQ(wine_utf8_mbstowcs(0, src, 7, w, 4), 4);
    EXPECT_EQ(unitsOf(std::wstring(w, 4)), (Units{0x61, 0xE9, 0xD83D, 0xDE00}));
    // One unit too few gives -1 instead of a shortened result, so a caller must check the sign
    // before using the return value as a length.
    EXPECT_EQ(wine_utf8_mbstowcs(0, src, 7, w, 3), -1);
    EXPECT_EQ(wine_utf8_mbstowcs(0, src, 0, w, 8), 0);
    // A negative source length is treated as empty input. It does not mean "up to the terminating
    // zero".
    EXPECT_EQ(wine_utf8_mbstowcs(0, src, -3, w, 8), 0);

    char b[8];
    // Encodes the four decoded units back into the original seven bytes, again with an exact fit;
    // the six-byte destination below fails.
    EXPECT_EQ(wine_utf8_wcstombs(0, w, 4, b, 7), 7);
    EXPECT_EQ(std::string(b, 7), std::string(src));
    EXPECT_EQ(wine_utf8_wcstombs(0, w, 4, b, 6), -1);
    EXPECT_EQ(wine_utf8_wcstombs(0, w, 0, b, 8), 0);
}

// The lead byte is passed by value and the pointer starts behind it, so it moves only over
// continuation bytes that were accepted. How far it moves on failure decides where a caller
// resumes reading.
TEST(WxStringUtf8, DecodeOneCharacter) {
    struct Case {
        const char* what;
        CodeUnits rest;  // the bytes after the lead
        unsigned lead;
        unsigned result;
        int advanced;
    };
    const unsigned bad = 0xFFFFFFFFu;
    // A sequence with too few bytes left is refused before any is taken, so the pointer stays put.
    // A wrong byte in second place leaves it one further, and an overlong form uses up all its
    // bytes. Values above 0x10FFFF pass here, as F4 90 80 80 gives 0x110000; the full conversion
    // is what drops them.
    const Case cases[] = {
        {"two bytes", {0xA9}, 0xC3, 0xE9, 1},
        {"invalid lead", {0x80}, 0xC1, bad, 0},
        {"cut off", {0x82}, 0xE2, bad, 0},
        {"bad second continuation", {0x82, 0x41}, 0xE2, bad, 1},
        {"bad first continuation", {0x41, 0x41}, 0xE2, bad, 0},
        {"overlong consumes the sequence", {0x80, 0x80}, 0xE0, bad, 2},
        {"no upper bound", {0x90, 0x80, 0x80}, 0xF4, 0x110000, 3},
        {"largest value without bound", {0xBF, 0xBF, 0xBF}, 0xF4, 0x13FFFF, 3},
    };
    for (const Case& c : cases) {
        const std::string rest = bytesToString(c.rest);
        const char* p = rest.data();
        EXPECT_EQ(decode_utf8_char(static_cast<unsigned char>(c.lead), &p, rest.data() + rest.size()), c.result)
            << c.what;
        // Compared after the call has returned, as the call is what moves p.
        EXPECT_EQ(p - rest.data(), c.advanced) << c.what;
    }
}

TEST(WxStringUtf8, NextCharLength) {
    // The length follows from this one byte alone. Bytes that can never lead, 80 to C1 and F5 to
    // FF, count as 1, so a loop stepping by this length always moves forward.
    const std::pair<unsigned, int> cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC0, 1},
                                              {0xC1, 1}, {0xC2, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3},
                                              {0xF0, 4}, {0xF4, 4}, {0xF5, 1}, {0xFF, 1}};
    for (auto [b, len] : cases)
        EXPECT_EQ(utf8_next_char_len(static_cast<unsigned char>(b)), len) << b;
}

TEST(WxStringUtf8, ConstructorsAndConversions) {
    // The casts choose between the narrow and wide constructors, which a bare nullptr would leave
    // ambiguous.
    EXPECT_TRUE(wxString(static_cast<const char*>(nullptr)).IsEmpty());
    EXPECT_TRUE(wxString(static_cast<const wchar_t*>(nullptr)).IsEmpty());
    // A narrow std::string is cut at its first zero byte, although it knows its full length. The
    // wide one further down keeps all three units.
    EXPECT_EQ(std::wstring(wxString(std::string("ab\0cd", 5))), L"ab");

    char src[] = "abc\0def";
    EXPECT_EQ(std::wstring(wxString(src, 2)), L"ab");
    // The length is an upper limit: the text ends at the zero after "abc" even though seven bytes
    // were allowed.
    EXPECT_EQ(std::wstring(wxString(src, 7)), L"abc");
    EXPECT_EQ(std::string(src, 7), std::string("abc\0def", 7));  // source untouched

    // conversions to UTF-8 stop at an embedded U+0000
    const wxString withNul(std::wstring(L"a\0b", 3));
    EXPECT_EQ(withNul.Len(), 3u);
    EXPECT_EQ(withNul.mb_str(), "a");
    EXPECT_EQ(withNul.ToStdString(), "a");
    EXPECT_STREQ(withNul.cc_str().data(), "a");
    EXPECT_EQ(std::string(wxString(L"\u00e9").ToAscii()), "\xC3\xA9");

    EXPECT_EQ(std::wstring(wxConvertMB2WX("x\xC3\xA9")), L"x\u00e9");
    EXPECT_TRUE(wxConvertMB2WX(nullptr).IsEmpty());

    // the older codec names append
    std::wstring w = L">";
    // Six bytes are offered, but decoding ends at the zero after the accented letter, so the "zz"
    // never arrives.
    brnDecodeUTF8("h\xC3\xA9\0zz", 6, w);
    EXPECT_EQ(w, L">h\u00e9");
    std::string b = ">";
    const wchar_t pair[] = {0xD83D, 0xDE00, 0x41, 0};
    brnEncodeUTF8(pair, 3, b);
    // The literal is split because A is a hexadecimal digit and would otherwise become part of the
    // escape before it.
    EXPECT_EQ(b, ">\xF0\x9F\x98\x80"
                 "A");
}

TEST(WxStringUtf8, ToUtfAndToMbKeepTargetOnEmptyResult) {
    struct Case {
        const char* text;
        const wchar_t* replaced;
        const wchar_t* appended;
    };
    // An empty result leaves the target as it was, whether the input was null, empty or wholly
    // invalid. toUTF therefore cannot be used to clear a string; it replaces the text only when
    // something was decoded.
    const Case cases[] = {
        {nullptr, L"old", L"old"},
        {"", L"old", L"old"},
        {"\xC0\x80", L"old", L"old"},  // decodes to nothing
        {"abc", L"abc", L"oldabc"},
    };
    for (const Case& c : cases) {
        wxString s(L"old");
        toUTF(&s, c.text);
        EXPECT_EQ(std::wstring(s), c.replaced) << (c.text ? c.text : "null");
        wxString t(L"old");
        toUTFAppend(&t, c.text);
        EXPECT_EQ(std::wstring(t), c.appended) << (c.text ? c.text : "null");
    }

    std::string out = "old";
    toMB(&out, nullptr);
    EXPECT_EQ(out, "old");
    toMB(&out, L"");
    EXPECT_EQ(out, "old");
    // A lone low surrogate encodes to no bytes, so this non-empty input also leaves the target
    // alone.
    const wchar_t lone[] = {0xDC00, 0};
    toMB(&out, lone);
    EXPECT_EQ(out, "old");
    toMB(&out, L"\u20ac");
    EXPECT_EQ(out, "\xE2\x82\xAC");
}

// ---------------------------------------------------------------- access and substrings

TEST(WxString, SubstringsAndAccess) {
    const wxString h(L"hello");
    struct Row {
        const char* what;
        wxString got;
        const wchar_t* want;
    };
    // A negative or too large count takes everything up to the end, while a start outside the text
    // gives an empty string. SubString's second number is a count, so (1,3) gives "ell". When the
    // delimiter is absent, AfterFirst returns nothing but BeforeLast returns the whole text.
    // BeforeLast cuts at the first delimiter, so "x=1=2" gives "x".
    const Row rows[] = {
        {"Mid(1,3)", h.Mid(1, 3), L"ell"},
        {"Mid(3,-1)", h.Mid(3, -1), L"lo"},
        {"Mid(3,-5)", h.Mid(3, -5), L"lo"},
        {"Mid(3,99)", h.Mid(3, 99), L"lo"},
        {"Mid(5,2)", h.Mid(5, 2), L""},
        {"Mid start beyond", h.Mid(6, 1), L""},
        {"Mid negative start", h.Mid(-1, 2), L""},
        {"SubString is a count", h.SubString(1, 3), L"ell"},
        {"Left(2)", h.Left(2), L"he"},
        {"Left(0)", h.Left(0), L""},
        {"Left beyond", h.Left(9), L"hello"},
        {"Left negative", h.Left(-1), L"hello"},
        {"Right(2)", h.Right(2), L"lo"},
        {"Right(0)", h.Right(0), L""},
        {"Right(5)", h.Right(5), L"hello"},
        {"AfterFirst found", wxString(L"a,b").AfterFirst(','), L"b"},
        {"AfterFirst first of several", wxString(L"a,b,c").AfterFirst(','), L"b,c"},
        {"AfterFirst absent", wxString(L"a;b").AfterFirst(','), L""},
        {"BeforeLast takes the first occurrence", wxString(L"x=1=2").BeforeLast('='), L"x"},
        {"BeforeLast absent", wxString(L"abc").BeforeLast('='), L"abc"},
        {"high byte never matches", wxString(L"a\u00e9b").AfterFirst('\xE9'), L""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(std::wstring(r.got), r.want) << r.what;

    EXPECT_EQ(h.GetChar(0), L'h');
    EXPECT_EQ(h.GetChar(4), L'o');
    // An index below zero or at the length reads as 0 rather than out of bounds, so scanning code
    // may look one position past the last unit.
    EXPECT_EQ(h.GetChar(-1), 0);
    EXPECT_EQ(h.GetChar(static_cast<int>(h.Len())), 0);
    EXPECT_EQ(h.Len(), 5u);
    EXPECT_EQ(h.Length(), 5u);

    // Len counts units: a character above U+FFFF takes two
    EXPECT_EQ(wxString("\xF0\x9F\x98\x80").Len(), 2u);

    wxString c(L"x");
    EXPECT_FALSE(c.IsEmpty());
    c.Clear();
    EXPECT_TRUE(c.IsEmpty());
}

TEST(WxString, Search) {
    struct Case {
        const wchar_t* text;
        const wchar_t* needle;
        int find;
        bool starts;
        bool ends;
    };
    // An empty needle is found at position 0 and counts as both prefix and suffix, even in empty
    // text. A needle longer than the text matches nowhere.
    const Case cases[] = {
        {L"abab", L"ab", 0, true, true},  {L"abab", L"ba", 1, false, false},   {L"abc", L"", 0, true, true},
        {L"", L"", 0, true, true},        {L"abc", L"abcd", -1, false, false}, {L"abc", L"c", 2, false, true},
        {L"abc", L"x", -1, false, false},
    };
    for (const Case& c : cases) {
        const wxString s(c.text);
        EXPECT_EQ(s.Find(c.needle), c.find) << c.text << " / " << c.needle;
        EXPECT_EQ(s.Contains(c.needle), c.find >= 0) << c.text << " / " << c.needle;
        EXPECT_EQ(s.StartsWith(c.needle), c.starts) << c.text << " / " << c.needle;
        EXPECT_EQ(s.EndsWith(c.needle), c.ends) << c.text << " / " << c.needle;
    }
    // search uses the full length, past an embedded U+0000
    EXPECT_EQ(wxString(std::wstring(L"a\0b", 3)).Find(L"b"), 2);
}

// ---------------------------------------------------------------- editing

TEST(WxString, TrimAndLower) {
    // Trimming works on both ends and removes just blanks, tabs, carriage returns and line feeds.
    // A no-break space stays, like the form feed.
    const std::pair<std::wstring, std::wstring> trims[] = {
        {L" \tx \r\n", L"x"}, {L"\f", L"\f"},  // form feed is not trimmed
        {L" \n\t\r ", L""},   {L"a b", L"a b"}, {L"\u00a0a\u00a0", L"\u00a0a\u00a0"}, {L"", L""},
    };
    for (const auto& [in, want] : trims) {
        wxString s(in);
        EXPECT_EQ(std::wstring(s.Trim()), want);
    }
    // Only A to Z are lowered; the accented capitals keep their case.
    wxString l(L"AbC-\u00c4\u00c9Z");
    l.MakeLower();
    EXPECT_EQ(std::wstring(l), L"abc-\u00c4\u00c9z");
}

TEST(WxString, Replace) {
    struct Case {
        const wchar_t* text;
        const wchar_t* oldText;
        const wchar_t* rep;
        bool all;
        const wchar_t* want;
        size_t count;
    };
    // The text is passed over once from left to right, and inserted text is not searched again:
    // replacing "a" by "aa" in "aaa" gives six letters from three replacements. An empty search
    // text replaces nothing and returns 0.
    const Case cases[] = {
        {L"aaa", L"a", L"aa", true, L"aaaaaa", 3}, {L"aaa", L"a", L"aa", false, L"aaaa", 1},
        {L"abc", L"x", L"y", true, L"abc", 0},     {L"abc", L"x", L"y", false, L"abc", 0},
        {L"abc", L"", L"y", true, L"abc", 0},      {L"aaaa", L"aa", L"b", true, L"bb", 2},
        {L"a.b.c", L".", L"", true, L"abc", 2},    {L"xyx", L"x", L"xx", true, L"xxyxx", 2},
    };
    for (const Case& c : cases) {
        wxString s(c.text);
        EXPECT_EQ(s.Replace(c.oldText, c.rep, c.all), c.count) << c.text;
        EXPECT_EQ(std::wstring(s), c.want) << c.text;
    }

    struct StartCase {
        const wchar_t* text;
        int start;
        const wchar_t* want;
        size_t count;
    };
    // The start is a unit index. From 1 the first letter of "a-a-a" is skipped, leaving two
    // replacements. A start at or past the end, or below zero, changes nothing.
    const StartCase starts[] = {
        {L"a-a-a", 0, L"b-b-b", 3}, {L"a-a-a", 1, L"a-b-b", 2},  {L"a-a-a", 5, L"a-a-a", 0},
        {L"a-a-a", 6, L"a-a-a", 0}, {L"a-a-a", -1, L"a-a-a", 0},
    };
    for (const StartCase& c : starts) {
        const wxString orig(c.text);
        // ReplaceCopy works on a copy, and the check below confirms that the original kept its
        // text.
        EXPECT_EQ(std::wstring(orig.ReplaceCopy(L"a", L"b", c.start)), c.want) << c.start;
        EXPECT_EQ(std::wstring(orig), c.text);
        wxString s(c.text);
        // The type of the third argument decides its meaning. An int is a start position, a bool
        // says whether to replace all: 0 replaces from the beginning, while false replaces only
        // the first match.
        EXPECT_EQ(s.Replace(L"a", L"b", c.start), c.count) << c.start;
        EXPECT_EQ(std::wstring(s), c.want) << c.start;
    }
    wxString d(L"a\\b\\c");
    EXPECT_EQ(d.Replace(L"\\", L"/"), 2u);  // all by default
    EXPECT_EQ(std::wstring(d), L"a/b/c");
}

TEST(WxString, AppendPrependAndStreaming) {
    wxString s(L"b");
    s.Prepend(L"a");
    s.Append(wxString(L"c")).Append(L"d").Append(L'e');
    s += wxString(L"f");
    s += L"g";
    s += L'h';
    EXPECT_EQ(std::wstring(s), L"abcdefgh");

    // A wide character array is read up to its first zero, so the "y" behind it is not appended.
    const wchar_t nulInside[] = {L'x', 0, L'y', 0};
    s.Append(nulInside);
    EXPECT_EQ(std::wstring(s), L"abcdefghx");

    wxString n;
    // The values cover int and long. 5000000000 does not fit in 32 bits, and LONG_MIN has no
    // positive counterpart in a long, so it would break a conversion that simply negates first.
    n << 42 << L"|" << -7 << L"|" << 5000000000L << L"|" << LONG_MIN << L"|" << 0;
    EXPECT_EQ(std::wstring(n), L"42|-7|5000000000|-9223372036854775808|0");
}

TEST(WxString, Concatenation) {
    const wxString a(L"a");
    const std::wstring w(L"w");
    EXPECT_EQ(std::wstring(a + wxString(L"b")), L"ab");
    EXPECT_EQ(std::wstring(a + L"b"), L"ab");
    EXPECT_EQ(std::wstring(L"b" + a), L"ba");
    EXPECT_EQ(std::wstring(L'c' + a), L"ca");
    EXPECT_EQ(std::wstring(a + L'c'), L"ac");
    EXPECT_EQ(std::wstring(a + w), L"aw");
    EXPECT_EQ(std::wstring(w + a), L"wa");
    const wchar_t nulInside[] = {L'x', 0, L'y', 0};
    EXPECT_EQ(std::wstring(a + nulInside), L"ax");
    // Each + must return the class itself and not std::wstring, because Len is called on the
    // result of the whole chain.
    wxString r = a + L"b" + L'c' + a;  // the result stays a wxString
    EXPECT_EQ(r.Len(), 4u);
}

// ---------------------------------------------------------------- comparison and numbers

TEST(WxString, Comparisons) {
    const wchar_t negUnit[] = {static_cast<wchar_t>(-1), 0};
    struct Case {
        // Held as std::wstring so that a row can carry an embedded zero.
        std::wstring a, b;
        int cmp, nocase;
    };
    // The results are exactly -1, 0 or 1, not merely the sign. Ignoring case folds ASCII letters
    // alone, so the capital and small accented letters still differ.
    const Case cases[] = {
        {L"abc", L"abd", -1, -1},
        {L"ab", L"abc", -1, -1},
        {L"abc", L"ab", 1, 1},
        {L"abc", L"abc", 0, 0},
        {L"ABC", L"abc", -1, 0},
        {L"\u00c4", L"\u00e4", -1, -1},
        {std::wstring(L"a\0x", 3), std::wstring(L"a\0y", 3), 0, 0},  // stops at U+0000
        {negUnit, L"a", -1, -1},                                     // signed units
        {L"", L"", 0, 0},
    };
    for (const Case& c : cases) {
        const wxString a(c.a), b(c.b);
        EXPECT_EQ(a.Cmp(b), c.cmp) << a.mb_str() << " vs " << b.mb_str();
        EXPECT_EQ(a.CompareTo(b), c.cmp);
        EXPECT_EQ(a.CmpNoCase(b), c.nocase) << a.mb_str() << " vs " << b.mb_str();
        // Swapping the two sides must flip the sign and nothing else, otherwise sorting with this
        // comparison would be inconsistent.
        EXPECT_EQ(b.Cmp(a), -c.cmp);
        EXPECT_EQ(m_wstrcmp(a.c_str(), b.c_str()), c.cmp);
        EXPECT_EQ(m_wstrcmpi(a.c_str(), b.c_str()), c.nocase);
    }
    // A null pointer equals another null and sorts before everything else, the empty string
    // included.
    EXPECT_EQ(m_wstrcmp(nullptr, nullptr), 0);
    EXPECT_EQ(m_wstrcmp(nullptr, L""), -1);
    EXPECT_EQ(m_wstrcmp(L"", nullptr), 1);
    EXPECT_EQ(m_wstrcmpi(nullptr, nullptr), 0);
    EXPECT_EQ(m_wstrcmpi(nullptr, L"a"), -1);
}

TEST(WxString, ToLongAndToDouble) {
    struct LongCase {
        const wchar_t* text;
        int base;
        long want;
    };
    // Conversion reads as far as the number goes and ignores the rest. Text without a number
    // stores 0 and still returns true, so the result cannot be used to detect bad input. Base 0
    // goes by the prefix: "0x1f" is 31 and "010" is octal 8.
    const LongCase longs[] = {
        {L"12abc", 10, 12}, {L"abc", 10, 0}, {L"  -34", 10, -34}, {L"+7", 10, 7}, {L"ff", 16, 255},
        {L"0x1f", 0, 31},   {L"010", 0, 8},  {L"", 10, 0},        {L"12", 1, 0},  // no such base
    };
    for (const LongCase& c : longs) {
        // A start value that no row expects, so an untouched variable cannot pass for a result.
        long v = -99;
        EXPECT_TRUE(wxString(c.text).ToLong(&v, c.base)) << c.text;
        EXPECT_EQ(v, c.want) << c.text;
    }
    // The comma is no decimal sign here, so "1,5" stops after the 1.
    const std::pair<const wchar_t*, double> doubles[] = {
        {L"1.5", 1.5}, {L"-2.25x", -2.25}, {L"abc", 0.0}, {L" 3e2", 300.0}, {L"1,5", 1.0}};
    for (const auto& [text, want] : doubles) {
        double v = -99;
        EXPECT_TRUE(wxString(text).ToDouble(&v)) << text;
        EXPECT_DOUBLE_EQ(v, want) << text;
    }
}

// ---------------------------------------------------------------- splitting

TEST(WxStringSplit, CharacterDelimiterKeepsInnerEmptySegments) {
    struct Case {
        std::wstring text;
        std::vector<std::wstring> segments;
    };
    // Each delimiter closes one segment, and what follows the last one is added only if it is not
    // empty. So "a," gives one segment, "," one empty segment, and empty text none.
    const Case cases[] = {
        {L"a,b", {L"a", L"b"}},
        {L"a,", {L"a"}},
        {L",a", {L"", L"a"}},
        {L"a,,b", {L"a", L"", L"b"}},
        {L"", {}},
        {L",", {L""}},
        {L",,", {L"", L""}},
        {L"abc", {L"abc"}},
        {std::wstring(L"a,b\0,c", 6), {L"a", L"b"}},  // stops at U+0000
    };
    for (const Case& c : cases) {
        const wxString s(c.text);
        EXPECT_EQ(plain(s.Split(L',')), c.segments) << s.mb_str();

        // Starts with an old entry in the list to show that the result replaces the contents
        // instead of being added to them.
        std::vector<wxString> wide{L"stale"};
        SplitString(wide, c.text.c_str(), L',');
        EXPECT_EQ(plain(wide), c.segments) << s.mb_str();

        // The narrow form already ends at the embedded zero, so the last row expects the same two
        // segments here.
        const std::string narrowText = s.mb_str();
        std::vector<wxString> decoded{L"stale"};
        SplitString(decoded, narrowText.c_str(), ',');
        EXPECT_EQ(plain(decoded), c.segments) << narrowText;

        std::vector<std::string> bytes{"stale"};
        SplitString(bytes, narrowText.c_str(), ',');
        std::vector<std::string> wantBytes;
        for (const std::wstring& p : c.segments)
            wantBytes.push_back(wxString(p).mb_str());
        EXPECT_EQ(bytes, wantBytes) << narrowText;
    }

    std::vector<std::string> path{"old", "stuff"};
    SplitString(path, "usr/local/", '/');
    EXPECT_EQ(path, (std::vector<std::string>{"usr", "local"}));

    // each narrow segment is decoded on its own
    std::vector<wxString> utf;
    SplitString(utf, "\xC3\xA9;x\xE2\x82\xAC", ';');
    EXPECT_EQ(plain(utf), (std::vector<std::wstring>{L"\u00e9", L"x\u20ac"}));

    std::vector<std::string> none{"x"};
    // Null text is treated as empty, and the old contents are cleared all the same.
    SplitString(none, static_cast<const char*>(nullptr), ',');
    EXPECT_TRUE(none.empty());
}

TEST(WxStringSplit, TextDelimiterAlwaysKeepsTheLastSegment) {
    struct Case {
        std::wstring text;
        const wchar_t* delim;
        std::vector<std::wstring> segments;
    };
    // There is always one segment more than there are delimiters, so "a,b," ends in an empty one
    // and empty text gives one empty segment, unlike the character form above. An empty delimiter
    // leaves the text whole.
    const Case cases[] = {
        {L"a,b,", L",", {L"a", L"b", L""}},
        {L"", L",", {L""}},
        {L",a", L",", {L"", L"a"}},
        {L"a::b::::c", L"::", {L"a", L"b", L"", L"c"}},
        {L"abc", L"x", {L"abc"}},
        {std::wstring(L"a\0b,c", 5), L",", {std::wstring(L"a\0b", 3), L"c"}},  // full length
        {L"abc", L"", {L"abc"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(plain(wxString(c.text).Split(wxString(c.delim))), c.segments);
}

TEST(WxStringSplit, Tokenizer) {
    wxStringTokenizer t(L"a b", L' ');
    // Counts all tokens of the text, not those left: it is still 2 after both have been taken.
    EXPECT_EQ(t.CountTokens(), 2);
    EXPECT_TRUE(t.HasMoreTokens());
    EXPECT_EQ(std::wstring(t.GetNextToken()), L"a");
    EXPECT_TRUE(t.HasMoreTokens());
    EXPECT_EQ(std::wstring(t.GetNextToken()), L"b");
    EXPECT_FALSE(t.HasMoreTokens());
    // Reading past the end is allowed and keeps giving empty strings.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(t.GetNextToken().IsEmpty());
    EXPECT_FALSE(t.HasMoreTokens());
    EXPECT_EQ(t.CountTokens(), 2);

    wxStringTokenizer tok(L",x,,y,", L',');
    std::vector<std::wstring> got;
    // An empty token looks the same as the end, so the loop has to ask HasMoreTokens. Leading and
    // inner empty tokens are returned, the one after the last comma is not.
    while (tok.HasMoreTokens())
        got.push_back(tok.GetNextToken());
    EXPECT_EQ(got, (std::vector<std::wstring>{L"", L"x", L"", L"y"}));

    wxStringTokenizer empty(L"", L',');
    EXPECT_EQ(empty.CountTokens(), 0);
    EXPECT_FALSE(empty.HasMoreTokens());
    EXPECT_TRUE(empty.GetNextToken().IsEmpty());
}

TEST(WxString, WstrstrFindsTheFirstOccurrence) {
    const wchar_t* text = L"ab<p3>cd<p>";
    const struct {
        const wchar_t* find;
        // "<p>" is not found at 2, where a 3 follows the p, so the search goes on to 8. "<p>x"
        // matches up to the end of the text and then has nothing left to compare, which counts as
        // no match.
        long at;  // -1: none
    } cases[] = {{L"<p", 2}, {L"cd<p>", 6}, {L"", 0}, {L"<p>", 8}, {L"<p>x", -1}, {L"z", -1}, {L"ab<p3>cd<p>!", -1}};
    for (const auto& c : cases) {
        const wchar_t* got = wstrstr(text, c.find);
        EXPECT_EQ(got ? got - text : -1, c.at) << std::wstring(c.find).size();
    }
    const wchar_t* empty = L"";
    // Empty text inside empty text is found at its very start, so the same pointer comes back and
    // not null.
    EXPECT_EQ(wstrstr(empty, L""), empty);
    EXPECT_EQ(wstrstr(empty, L"a"), nullptr);
    EXPECT_EQ(wstrstr(nullptr, L"a"), nullptr);
    // Whole 32-bit characters: one above 0xFFFF matches only itself.
    const wchar_t* wide = L"x\U0001F600y";
    EXPECT_EQ(wstrstr(wide, L"\U0001F600y"), wide + 1);
    EXPECT_EQ(wstrstr(wide, L"\U0001F601"), nullptr);
}
