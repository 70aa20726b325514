// The string natives called from compiled scripts: both string types run
// through one table where their rules agree, then the rules of each alone,
// and every position check.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "zorbel/runtime/ZorbelArrays.h"
#include "zorbel/runtime/ZorbelCoreNatives.h"
#include "zorbel/runtime/library/ZbStrings.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// Runs `body` (statements returning 1 when their checks hold) with `S` the
// string type and `L` making a literal of it.
zblib::Run RunWith(const char* type, const std::string& body) {
    std::string text;
    // The conversion is needed for wstring alone. For string the L is dropped and the brackets
    // around the literal stay.
    const bool wide = std::string(type) == "wstring";
    // Literals of the type: a wide literal is a plain one converted.
    for (size_t i = 0; i < body.size(); ++i) {
        // S and L count only at the start of a word, so the same letters at the end of a longer
        // name are left alone. The scan does not know script literals, so a row must not contain
        // text such as "S " or "L(" at a word start inside quotes.
        const bool wordStart = i == 0 || !std::isalnum(static_cast<unsigned char>(body[i - 1]));
        // S is a type name when a space, a dot or a bracket follows, as in "S a", "S.Join" and
        // "S[] p". Only the S is replaced; the character after it is copied in the next round.
        if (wordStart &&
            (body.compare(i, 2, "S ") == 0 || body.compare(i, 2, "S.") == 0 || body.compare(i, 2, "S[") == 0)) {
            text += type;
        } else if (wordStart && body.compare(i, 2, "L(") == 0) {
            // The replacement already contains the opening bracket, so the index skips the one in
            // the body. For wstring, S a = L("x") becomes wstring a = wstring("x").
            text += wide ? "wstring(" : "(";
            ++i;
        } else {
            text += body[i];
        }
    }
    return Execute("class P { static int Main() { " + text + " } }");
}

// The body is written with S and L when RunWith runs it for both types, and with the real type
// names when ExpectMainsReturnOne runs it as it stands.
struct StringRow {
    const char* name;
    const char* body;
};

}  // namespace

TEST(ZbStrings, BothTypesFollowTheSharedRules) {
    // Splitting "a--b" at "--" gives "a" and "-b", because the search resumes one unit after the
    // start of a separator. A count of -1 means up to the end, and a count that is too large is
    // cut: Substring(3, 10) of "hello" is "lo". In ranges ... includes the end and ..< leaves it
    // out, and negative positions count from the end, so [-2...-1] is "lo". Assigning "EL" to
    // [1...3] replaces three units by two and shortens "hello" to "hELo".
    const StringRow rows[] = {
        {"split at a comma",
         "S a = L(\"abc\"); S[] p = a.Split(L(\",\")); if (p.Len == 1 && p[0] == L(\"abc\")) { return 1; } return 0;"},
        {"split empty text", "S a = L(\"\"); if (a.Split(L(\",\")).Len == 0) { return 1; } return 0;"},
        {"split trailing separator", "S a = L(\"a,b,\"); S[] p = a.Split(L(\",\")); if (p.Len == 2 && p[0] == L(\"a\") "
                                     "&& p[1] == L(\"b\")) { return 1; } return 0;"},
        {"split leading separator", "S a = L(\",a\"); S[] p = a.Split(L(\",\")); if (p.Len == 2 && p[0] == L(\"\") && "
                                    "p[1] == L(\"a\")) { return 1; } return 0;"},
        {"split long separator", "S a = L(\"a--b\"); S[] p = a.Split(L(\"--\")); if (p.Len == 2 && p[0] == L(\"a\") && "
                                 "p[1] == L(\"-b\")) { return 1; } return 0;"},
        {"split empty separator",
         "S a = L(\"abc\"); S[] p = a.Split(L(\"\")); if (p.Len == 3 && p[2] == L(\"\")) { return 1; } return 0;"},
        {"substring", "S h = L(\"hello\"); if (h.Substring(1, 3) == L(\"ell\") && h.Substring(3, 10) == L(\"lo\") && "
                      "h.Substring(1, -1) == L(\"ello\") && h.Substring(5, 1) == L(\"\")) { return 1; } return 0;"},
        {"index of", "S a = L(\"abc\"); if (a.IndexOf(L(\"\")) == 0 && a.IndexOf(L(\"\"), 5) == -1 && "
                     "a.LastIndexOf(L(\"\")) == 3 && a.IndexOf(L(\"c\")) == 2 && a.IndexOf(L(\"a\"), 1) == -1 && "
                     "a.IndexOf(L(\"b\"), -1) == -1) { return 1; } return 0;"},
        {"last index of",
         "S a = L(\"abab\"); if (a.LastIndexOf(L(\"ab\")) == 2 && a.LastIndexOf(L(\"ab\"), 1) == 0 && "
         "a.LastIndexOf(L(\"ab\"), -1) == 2 && a.LastIndexOf(L(\"x\")) == -1) { return 1; } return 0;"},
        {"contains starts ends", "S a = L(\"hello\"); if (a.Contains(L(\"ell\")) && a.Contains(L(\"\")) && "
                                 "!a.Contains(L(\"x\")) && a.StartsWith(L(\"he\")) && a.EndsWith(L(\"lo\")) && "
                                 "a.StartsWith(L(\"\")) && !a.EndsWith(L(\"he\"))) { return 1; } return 0;"},
        {"trim", "S a = L(\"\\t x \\r\\n\"); a.Trim(); S b = L(\"   \"); if (a == L(\"x\") && b.Trimmed == L(\"\")) { "
                 "return 1; } return 0;"},
        {"replace", "S a = L(\"aaa\"); if (a.Replace(L(\"a\"), L(\"aa\")) == L(\"aaaaaa\") && a.Replace(L(\"aa\"), "
                    "L(\"b\")) == L(\"ba\") && a.Replace(L(\"\"), L(\"x\")) == L(\"aaa\")) { return 1; } return 0;"},
        {"insert remove", "S a = L(\"hd\"); a.Insert(1, L(\"ello worl\")); a.Remove(0, 1); S b = L(\"abc\"); "
                          "b.Remove(1, -1); S c = L(\"abc\"); c.Remove(1, 99); if (a == L(\"ello world\") && b == "
                          "L(\"a\") && c == L(\"a\")) { return 1; } return 0;"},
        {"insert at the end", "S a = L(\"ab\"); a.Insert(2, L(\"c\")); if (a == L(\"abc\")) { return 1; } return 0;"},
        {"ranges", "S h = L(\"hello\"); if (h[1...3] == L(\"ell\") && h[1..<3] == L(\"el\") && h[-2...-1] == L(\"lo\") "
                   "&& h[3..<3] == L(\"\")) { return 1; } return 0;"},
        {"range assignment", "S h = L(\"hello\"); h[1...3] = L(\"EL\"); if (h == L(\"hELo\")) { return 1; } return 0;"},
        {"reverse and compare",
         "S a = L(\"abc\"); if (a.Reverse() == L(\"cba\") && L(\"ab\") < L(\"abc\") && L(\"b\") > L(\"abc\") && "
         "L(\"a\") <= L(\"a\") && L(\"a\") >= L(\"a\")) { return 1; } return 0;"},
        {"join",
         "S[] p = L(\"a,b,c\").Split(L(\",\")); if (S.Join(L(\"-\"), p) == L(\"a-b-c\")) { return 1; } return 0;"},
        {"whole range", "S a = L(\"abc\"); S e = L(\"\"); range r = a.Range; range q = e.Range; if (r.start == 0 && "
                        "r.end == 2 && q.end == -1 && a[a.Range] == a) { return 1; } return 0;"},
        {"case", "S a = L(\"aBc1\"); if (a.Uppercased == L(\"ABC1\") && a.Lowercased == L(\"abc1\") && a.Len == 4) { "
                 "return 1; } return 0;"},
    };
    // The type is the outer loop and goes into the trace, so a failure names both the type and the
    // rule.
    for (const char* type : {"string", "wstring"}) {
        for (const StringRow& r : rows) {
            SCOPED_TRACE(std::string(type) + ": " + r.name);
            const zblib::Run run = RunWith(type, r.body);
            // A row that does not compile ends the whole test, while a wrong result below lets the
            // remaining rows run.
            ASSERT_TRUE(run.compiled) << run.report;
            EXPECT_FALSE(run.trapped) << run.log;
            EXPECT_EQ(run.result, 1) << run.log;
        }
    }
}

TEST(ZbStrings, PositionsOutsideTheStringFailTheRangeCheck) {
    // A start equal to the length is still valid for Substring and Insert, which is why these rows
    // use 4 on a text of three. An empty range can be read, giving an empty text, but storing into
    // one fails.
    const StringRow rows[] = {
        {"index past the end", "S a = L(\"abc\"); char c = a[3]; return 5;"},
        {"negative index", "S a = L(\"abc\"); char c = a[-1]; return 5;"},
        {"store past the end", "S a = L(\"abc\"); a[3] = char(65); return 5;"},
        {"substring start", "S a = L(\"abc\"); S b = a.Substring(4, 1); return 5;"},
        {"negative substring start", "S a = L(\"abc\"); S b = a.Substring(-1, 1); return 5;"},
        {"insert start", "S a = L(\"abc\"); a.Insert(4, L(\"x\")); return 5;"},
        {"remove start", "S a = L(\"abc\"); a.Remove(-1, 1); return 5;"},
        {"range start", "S a = L(\"abc\"); S b = a[5...6]; return 5;"},
        {"range store with an empty range", "S a = L(\"hello\"); a[3..<3] = L(\"x\"); return 5;"},
    };
    for (const char* type : {"string", "wstring"}) {
        for (const StringRow& r : rows) {
            SCOPED_TRACE(std::string(type) + ": " + r.name);
            const zblib::Run run = RunWith(type, r.body);
            ASSERT_TRUE(run.compiled) << run.report;
            EXPECT_NE(run.log.find("rangecheck fail"), std::string::npos) << run.log;
            // Each body would return 5 if it went on after the bad position, so 0 shows that the
            // script stopped there.
            EXPECT_EQ(run.result, 0);
        }
    }
}

TEST(ZbStrings, ByteStringRules) {
    // Positions and lengths count bytes, and a byte is signed: the first byte of "\xc3\xa9" is
    // 0xC3, 195, which reads as -61. A character is encoded as UTF-8 when added, so char(233)
    // takes two bytes and char(8364) three. Hex input must have upper-case digits and an even
    // length, or the result is empty. Building from characters stops at a 0: the array 233, b, 0,
    // d gives two bytes plus "b", a length of 3.
    const StringRow rows[] = {
        {"hex", "string a = \"4A\"; string b = \"4a\"; string c = \"4\"; if (a.FromHexString(a) == \"J\" && "
                "b.FromHexString(b) == \"\" && c.FromHexString(c) == \"\" && \"J\".HexString == \"4A\") { return 1; } "
                "return 0;"},
        {"sha1 and md5", "string e = \"\"; if (e.Sha1 == \"da39a3ee5e6b4b0d3255bfef95601890afd80709\" && e.MD5 == "
                         "\"d41d8cd98f00b204e9800998ecf8427e\") { return 1; } return 0;"},
        {"base64",
         "string a = \"hi?\"; if (a.Base64 == \"aGk/\" && a.FromBase64(\"aGk/\") == \"hi?\") { return 1; } return 0;"},
        {"signed bytes", "string a = \"\xc3\xa9\"; if (a[0] == char(-61) && a.Len == 2) { return 1; } return 0;"},
        {"append char 0 changes nothing",
         "string a = \"x\"; a += char(0); a += char(233); if (a.Len == 3) { return 1; } return 0;"},
        {"add char re-encodes", "string a = \"x\"; string b = a + char(8364); if (b.Len == 4) { return 1; } return 0;"},
        {"resize", "string a = \"abc\"; a.Resize(5); string b = \"abc\"; b.Resize(1); if (a.Len == 5 && a[4] == "
                   "char(0) && b == \"a\") { return 1; } return 0;"},
        {"chars round trip", "string a = \"a\xc3\xa9\"; char[] c = a.ToCharArray(); string b = string.Join(\"\", c); "
                             "if (c.Len == 2 && c[1] == char(233) && b == a) { return 1; } return 0;"},
        {"join chars",
         "char[] c = \"abc\".ToCharArray(); if (string.Join(\",\", c) == \"a,b,c\") { return 1; } return 0;"},
        {"from chars with new", "char[] c = \"abcd\".ToCharArray(); c[0] = char(233); c[2] = char(0); string s = new "
                                "string(c); string e = new string(); if (s.Len == 3 && s[0] == char(-61) && s[2] == "
                                "char(98) && e.Len == 0) { return 1; } return 0;"},
        {"no-break space stays", "string a = \"\xc2\xa0x\"; if (a.Trimmed.Len == 3) { return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
    const zblib::Run negative =
        Execute("class P { static int Main() { string a = \"abc\"; a.Resize(-1); return 5; } }");
    EXPECT_NE(negative.log.find("rangecheck fail"), std::string::npos) << negative.log;
    // string is no struct value: only wstring and structs are built by calling
    // the type; a string from characters is made with new.
    const zblib::Run called =
        Execute("class P { static int Main() { char[] c = \"hi\".ToCharArray(); string s = string(c); return 1; } }");
    // This must be refused by the compiler, so the report is checked and there is no run to look
    // at.
    EXPECT_FALSE(called.compiled);
    EXPECT_NE(called.report.find("refcount type must be instantiated with new"), std::string::npos) << called.report;
}

TEST(ZbStrings, WideStringRules) {
    // Here a unit is a whole character: "a\xc3\xa9" has length 2, and converting back to string
    // encodes it again. Appending char(0) adds a unit, whereas the byte string ignores it. Units
    // from an array are kept as they are, so one that starts with 0 still has length 2, but as
    // text it ends at once and ToString gives "".
    const StringRow rows[] = {
        {"append char 0 adds one", "wstring a = wstring(\"x\"); a += char(0); if (a.Len == 2) { return 1; } return 0;"},
        {"from and to text", "wstring a = wstring(\"a\xc3\xa9\"); if (a.Len == 2 && a[1] == char(233) && a.ToString() "
                             "== \"a\xc3\xa9\") { return 1; } return 0;"},
        {"store a character", "wstring a = wstring(\"ab\"); a[1] = char(8364); if (a.ToString() == \"a\xe2\x82\xac\") "
                              "{ return 1; } return 0;"},
        {"chars copied unchanged", "wstring a = wstring(\"ab\"); char[] c = a.ToCharArray(); c[0] = char(0); wstring b "
                                   "= wstring(c); if (b.Len == 2 && b.ToString() == \"\") { return 1; } return 0;"},
        {"add wide", "wstring a = wstring(\"ab\"); wstring b = a + wstring(\"c\") + char(100); if (b == "
                     "wstring(\"abcd\") && b != a) { return 1; } return 0;"},
    };
    ExpectMainsReturnOne(rows);
}

namespace {

// The split rule, written plainly: a piece ends at each occurrence, the
// search goes on one unit after its start, a separator at the very end
// leaves no empty last piece, and the text ends at its first 0 unit.
template <class C>
std::vector<std::basic_string<C>> SplitByRule(std::basic_string<C> t, const std::basic_string<C>& sep) {
    // The cut at the first 0 unit comes before the search, so separators behind it produce no
    // pieces.
    const size_t nul = t.find(C(0));
    if (nul != std::basic_string<C>::npos)
        t.resize(nul);
    std::vector<std::basic_string<C>> v;
    size_t pos = 0;
    // An empty text never enters the loop and gives no pieces. For "a,b," the second separator
    // moves pos to 4, the length, and the loop ends without an empty last piece.
    while (pos < t.size()) {
        const size_t at = t.find(sep, pos);
        if (at == std::basic_string<C>::npos) {
            v.push_back(t.substr(pos));
            break;
        }
        v.push_back(t.substr(pos, at - pos));
        // The step is one unit and not the length of the separator, so the rest of a longer
        // separator is searched again and can open the next piece. It also makes pos grow in each
        // round, so an empty separator ends too: "abc" gives three empty pieces.
        pos = at + 1;
    }
    return v;
}

// Byte strings keep their bytes in buffers of their own kind; wide ones in
// malloc'd buffers.
template <class S, class C>
void SetUnits(S& s, const std::basic_string<C>& text) {
    // There is no else, so the lines after this block are still compiled for zb_string although
    // they do not run for it; they must stay valid for both types.
    if constexpr (std::is_same_v<S, zb_string>) {
        s.Set(text);
        return;
    }
    // The helper is called again and again on the same string, so the buffer of the previous text
    // is released before a new one is attached.
    S::CleanUp(&s);
    // One unit more than the text, for the 0 written at the end. The size below does not count it.
    s.data = static_cast<C*>(std::malloc((text.size() + 1) * sizeof(C)));
    std::copy(text.begin(), text.end(), s.data);
    s.data[text.size()] = 0;
    s.size = text.size();
    // The capacity includes the closing 0 for one-byte units and leaves it out for wider ones.
    s.capacity = text.size() + (sizeof(C) == 1 ? 1 : 0);
}

template <class S, class C>
std::vector<std::basic_string<C>> PiecesOf(varr* a) {
    std::vector<std::basic_string<C>> v;
    if (!a)
        return v;
    auto* cells = reinterpret_cast<S*>(a->Elements());
    // The pieces are copied out, so the array can be released while the result is still in use. A
    // cell without data counts as an empty piece.
    for (int64_t i = 0; i < a->length; ++i)
        v.emplace_back(cells[i].data ? std::basic_string<C>(cells[i].data, cells[i].size) : std::basic_string<C>());
    return v;
}

// Texts whose separators fall on every position of an eight-byte word, in
// runs, at both ends, past 2040 bytes (the byte count's lanes carry over),
// with a 0 unit inside, and a separator byte above 0x7F.
template <class C>
std::vector<std::basic_string<C>> SplitTexts(C sep) {
    std::vector<std::basic_string<C>> texts;
    // Seventeen letters, none of them a separator used by the test. The length is no multiple of
    // eight, so the letters shift against the words of eight bytes.
    std::basic_string<C> cycle;
    for (const char ch : std::string("abcdefghijklmnopq"))
        cycle.push_back(C(static_cast<unsigned char>(ch)));
    // The lengths lie just below, at and above multiples of eight. 2040 is 255 * 8, the point
    // where a count kept in one byte for each of eight lanes is full.
    for (size_t len : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 2039u, 2040u, 2041u, 4100u}) {
        // With 1 the text is nothing but separators, with 8 they keep the same place in each word,
        // and with 9 they move on by one. 100000 is longer than the longest text, so there is no
        // separator in it.
        for (size_t every : {1u, 2u, 3u, 8u, 9u, 40u, 100000u}) {
            std::basic_string<C> t;
            // A separator stands at each index where i + 1 is a multiple of every: for every = 3
            // and a length of 8, that is at 2 and 5.
            for (size_t i = 0; i < len; ++i)
                t.push_back((i + 1) % every == 0 ? sep : cycle[i % cycle.size()]);
            texts.push_back(t);
            // The variants need at least one unit, because the cut below writes into the middle of
            // the text.
            if (!t.empty()) {
                texts.push_back(std::basic_string<C>(1, sep) + t);
                // Three separators at the end must leave empty pieces for the second and the
                // third, but none after the last.
                texts.push_back(t + std::basic_string<C>(3, sep));
                std::basic_string<C> cut = t;
                cut[cut.size() / 2] = C(0);
                texts.push_back(cut);
            }
        }
    }
    return texts;
}

template <class S, class C>
void ExpectSplitsByRule(varr* (*split)(const S*, const S*), C sepUnit) {
    S text{}, sep{}, sep2{};
    // The double separator can overlap itself in a run, which is where the step of one unit
    // matters.
    const std::basic_string<C> one(1, sepUnit), two(2, sepUnit);
    SetUnits(sep, one);
    SetUnits(sep2, two);
    for (const std::basic_string<C>& t : SplitTexts(sepUnit)) {
        SetUnits(text, t);
        for (const S* s : {&sep, &sep2}) {
            const std::basic_string<C>& separator = s == &sep ? one : two;
            varr* parts = split(&text, s);
            // Even an empty text must yield an array; an empty result is an array of length 0 and
            // not null.
            ASSERT_NE(parts, nullptr);
            // The extra brackets keep the comma between the template arguments from being read as
            // a separator of macro arguments.
            EXPECT_EQ((PiecesOf<S, C>(parts)), SplitByRule(t, separator))
                << "length " << t.size() << ", separator of " << separator.size();
            // Split hands over a new array on each call, and the loop runs through hundreds of
            // texts, so it is released before the next one.
            StructDeref(parts);
        }
    }
    S::CleanUp(&text);
    S::CleanUp(&sep);
    S::CleanUp(&sep2);
}

}  // namespace

TEST(ZbStrings, SplitFollowsItsRuleOnEveryLayoutOfSeparators) {
    Game();
    {
        SCOPED_TRACE("string, comma");
        ExpectSplitsByRule<zb_string, char>(&zb_stringN::Split, ',');
    }
    {
        SCOPED_TRACE("string, a byte above 0x7F");
        // The byte 0xE9 is negative where char is signed, so a comparison that widens just one
        // side would miss it.
        ExpectSplitsByRule<zb_string, char>(&zb_stringN::Split, '\xE9');
    }
    {
        SCOPED_TRACE("wstring");
        // The value does not fit in one byte, so a search that looked at the low byte alone would
        // go wrong here.
        ExpectSplitsByRule<zb_wstring, char32_t>(&zb_wstringN::Split, U'\x2014');
    }
}

namespace {

// The string starts zeroed, so that Set finds no earlier text to release. The caller owns the
// result and has to call CleanUp on it.
zb_string Made(const char* text) {
    zb_string s{};
    s.Set(text);
    return s;
}

// The count of strings sharing these bytes sits in their header, in one word with flags such as
// kStringHashKnown, so it has to be masked before comparing. The string must have bytes of its own
// or shared ones.
uint32_t Holders(const zb_string& s) { return zb_string::Head(s.data)->holders & kStringHolders; }

}  // namespace

// Copies share their bytes until one of them changes; the changed one takes
// bytes of its own and the others keep the text they had.
TEST(ZbStrings, CopiesShareBytesUntilOneChanges) {
    Game();
    zb_string a = Made("shared text");
    zb_string b{}, c{};
    zb_string::Share(&b, &a);
    // Cloning from b, itself a sharer, must join the same bytes too: one buffer with three
    // holders.
    zb_stringN::Clone(&c, &b);
    EXPECT_EQ(a.data, b.data);
    EXPECT_EQ(a.data, c.data);
    EXPECT_EQ(Holders(a), 3u);

    // The write goes through b while three strings hold the bytes, so b must move to a copy first.
    // That leaves a and c as the two holders counted below.
    zb_stringN::Newindex(&b, 0, 'S');
    EXPECT_NE(b.data, a.data);
    EXPECT_EQ(b.View(), "Shared text");
    EXPECT_EQ(a.View(), "shared text");
    EXPECT_EQ(c.View(), "shared text");
    EXPECT_EQ(Holders(a), 2u);

    // Appending is a change like any other: c leaves the shared bytes and a is the last one
    // holding them.
    zb_string::AddAssignChar(&c, "!");
    EXPECT_EQ(c.View(), "shared text!");
    EXPECT_EQ(a.View(), "shared text");
    EXPECT_EQ(Holders(a), 1u);

    // Assigning the bytes a string already shares changes nothing.
    zb_string::Assign(&b, &a);
    // The first assignment gave up b's own bytes and raised the count to 2. Repeating it must
    // neither raise the count again nor release bytes still in use.
    zb_string::Assign(&b, &a);
    EXPECT_EQ(Holders(a), 2u);
    // Cleaning up one sharer lowers the count but must leave the text readable for the other.
    zb_string::CleanUp(&b);
    EXPECT_EQ(Holders(a), 1u);
    EXPECT_EQ(a.View(), "shared text");
    zb_string::CleanUp(&a);
    zb_string::CleanUp(&c);
}

// The hash is made once per text and forgotten when the text changes in
// place; equal texts built apart compare equal, texts whose kept hashes
// differ compare unequal.
TEST(ZbStrings, HashIsKeptUntilTheTextChanges) {
    Game();
    // a and b have equal text in separate buffers, so comparing them cannot succeed on the address
    // alone. d differs in the last letter.
    zb_string a = Made("abc"), b = Made("abc"), d = Made("abd");
    const int32_t abc = a.Hash();
    // The number is fixed on purpose: a change to the hash function shows here even where hashes
    // would still agree with each other.
    EXPECT_EQ(abc, -1241047205);
    EXPECT_TRUE(zb_string::Head(a.data)->holders & kStringHashKnown);
    EXPECT_EQ(a.Hash(), abc);
    EXPECT_EQ(b.Hash(), abc);
    EXPECT_TRUE(ZbStringEq(&a, &b));
    EXPECT_NE(d.Hash(), abc);
    // Both hashes are known by now, so this covers the comparison of two texts with kept hashes
    // that differ.
    EXPECT_FALSE(ZbStringEq(&a, &d));

    // a is the sole holder, so the write happens in place and the header with its flag stays.
    // Unless the flag is cleared, the next Hash would return the value for "abc" although the text
    // is now "abd".
    zb_stringN::Newindex(&a, 2, 'd');
    EXPECT_FALSE(zb_string::Head(a.data)->holders & kStringHashKnown);
    EXPECT_EQ(a.Hash(), d.Hash());
    EXPECT_TRUE(ZbStringEq(&a, &d));
    EXPECT_FALSE(ZbStringEq(&a, &b));
    // Setting a whole new text must also not bring back the hash kept for "abd".
    a.Set("abc");
    EXPECT_EQ(a.Hash(), abc);

    zb_string empty{};
    EXPECT_EQ(empty.Hash(), 0);
    EXPECT_TRUE(ZbStringEq(&empty, &empty));
    for (zb_string* s : {&a, &b, &d})
        zb_string::CleanUp(s);
}

// Bytes whose address went out may be written through it: copies made
// afterwards get bytes of their own, so the writes reach the string alone.
TEST(ZbStrings, BytesWhoseAddressWentOutAreNotShared) {
    Game();
    zb_string a = Made("pinned");
    zb_string before{};
    zb_string::Share(&before, &a);
    // At this moment the bytes are shared with the earlier copy, so a has to take its own before
    // the address goes out. The cast removes const because the test writes through the pointer.
    char* bytes = const_cast<char*>(zb_stringN::F_IntPtr(&a));
    EXPECT_NE(bytes, before.data);  // the earlier copy keeps its own
    zb_string after{};
    // Sharing normally just adds a holder. Here it must copy, or the raw write below would change
    // this string as well.
    zb_string::Share(&after, &a);
    EXPECT_NE(after.data, a.data);
    // This write goes past the string's functions, so nothing can notice it and make a copy at
    // that point. The separation must have happened before.
    bytes[0] = 'P';
    EXPECT_EQ(a.View(), "Pinned");
    EXPECT_EQ(before.View(), "pinned");
    EXPECT_EQ(after.View(), "pinned");
    // Its hash is made from the bytes each time.
    const int32_t h = a.Hash();
    // Again a raw write that no function sees. A hash kept from the line above would now be stale,
    // so the two checks below show that it is worked out anew: it differs from h and equals that
    // of the untouched "pinned".
    bytes[0] = 'p';
    EXPECT_NE(a.Hash(), h);
    EXPECT_EQ(a.Hash(), before.Hash());
    // Each of the three holds bytes of its own by now, so each needs its own CleanUp.
    for (zb_string* s : {&a, &before, &after})
        zb_string::CleanUp(s);
}
