/*
 * Checks an owning byte-text holder, the block store that can supply its bytes, and a variant-like
 * field value with its text form. A holder's size counts the terminating zero, so "abc" has size
 * 4, while an empty holder has size 0, is not OK and still shows "" through mb_str(). Many tests
 * run tables of inputs and expected results, with a trace naming the row that failed. The store
 * tests give holders pieces of shared blocks and compare the static block count with the one taken
 * at the start, as blocks live on until their last text is gone.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "data/charholder.h"

namespace {

// One row of the construction table. The size includes the terminator, and ok stands apart from
// text because a holder of one zero byte is OK with size 1 and yet shows "".
struct HolderCase {
    const char* name;
    TCharHolder holder;
    size_t size;
    bool ok;
    std::string text;  // what mb_str() shows
};

// Null or empty input gives an empty holder, not one that holds a lone terminator. Ranges get a
// zero appended when their last byte is not one: abc to abc + 3 is stored as 4 bytes, and abc to
// abc + 4, which brings its own zero, is also 4.
TEST(TCharHolderTest, ConstructionForms) {
    static const char abc[] = "abc";
    static const char zero[] = {0};
    // No terminator here, so the partial range of 'b' and 'c' can end properly only if the holder
    // adds the zero itself, giving size 3.
    static const char abcde[] = {'a', 'b', 'c', 'd', 'e'};
    // Sizes count UTF-8 bytes, not characters. The three-letter text with two accented letters
    // takes 2 + 1 + 2 bytes plus the terminator, so 6, and the single character beyond the BMP
    // takes 4 + 1 = 5.
    const HolderCase cases[] = {
        {"default", TCharHolder(), 0, false, ""},
        {"empty C text", TCharHolder(""), 0, false, ""},
        {"null C text", TCharHolder(static_cast<const char*>(nullptr)), 0, false, ""},
        {"empty wxString", TCharHolder(wxString()), 0, false, ""},
        {"empty wide text", TCharHolder(L""), 0, false, ""},
        {"empty file name", TCharHolder(wxFileName()), 0, false, ""},
        {"C text", TCharHolder("abc"), 4, true, "abc"},
        {"range without terminator", TCharHolder(abc, abc + 3), 4, true, "abc"},
        {"range with terminator", TCharHolder(abc, abc + 4), 4, true, "abc"},
        {"range of one zero byte", TCharHolder(zero, zero + 1), 1, true, ""},
        {"partial range", TCharHolder(abcde + 1, abcde + 3), 3, true, "bc"},
        {"empty range", TCharHolder(abc, abc), 0, false, ""},
        {"reversed range", TCharHolder(abc + 2, abc), 0, false, ""},
        {"null begin", TCharHolder(nullptr, abc + 2), 0, false, ""},
        {"wide text, non-ASCII", TCharHolder(L"\u00e9t\u00e9"), 6, true, "\xc3\xa9t\xc3\xa9"},
        {"wxString beyond BMP", TCharHolder(wxString("\xf0\x9f\x98\x80")), 5, true, "\xf0\x9f\x98\x80"},
        {"file name", TCharHolder(wxFileName(wxString(L"dir/a.png"))), 10, true, "dir/a.png"},
    };
    for (const HolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.holder.size(), c.size);
        EXPECT_EQ(c.holder.IsOk(), c.ok);
        // This has to stop the test on failure, because the next line builds a std::string from
        // the pointer, which is undefined for null.
        ASSERT_NE(c.holder.mb_str(), nullptr);
        EXPECT_EQ(std::string(c.holder.mb_str()), c.text);
    }
}

// Copying, by constructor or by assignment, turns the one-zero-byte holder into an empty one, so a
// copy need not have the size of its source. Moving hands over the bytes unchanged.
TEST(TCharHolderTest, CopyOfTheOneZeroByteHolderIsEmpty) {
    const char zero[] = {0};
    TCharHolder h(zero, zero + 1);
    ASSERT_TRUE(h.IsOk());
    TCharHolder copy(h);
    EXPECT_FALSE(copy.IsOk());
    EXPECT_EQ(copy.size(), 0u);
    TCharHolder assigned("x");
    assigned = h;
    EXPECT_FALSE(assigned.IsOk());
    // A move keeps it as it is.
    TCharHolder moved(std::move(h));
    EXPECT_EQ(moved.size(), 1u);
    // The moved-from holder is read on purpose: a move must leave it empty.
    EXPECT_FALSE(h.IsOk());
}

TEST(TCharHolderTest, CopyIsDeepAndSelfAssignmentKeepsText) {
    TCharHolder a("hello");
    TCharHolder b(a);
    EXPECT_NE(a.mb_str(), b.mb_str());
    EXPECT_TRUE(a == b);
    // Through the alias both sides of the assignment are the same object. An assignment that
    // released its bytes before reading the source would lose the text here.
    const TCharHolder& alias = a;
    a = alias;
    EXPECT_STREQ(a.mb_str(), "hello");
    EXPECT_EQ(a.size(), 6u);
}

// The count passed to copy() includes the terminator's place. Copying "abcdef" with 4 keeps a, b,
// c and a zero in the fourth byte, so the size is 4.
TEST(TCharHolderTest, CopyWithCount) {
    TCharHolder h;
    h.copy("abcdef", 4);
    EXPECT_EQ(h.size(), 4u);
    // The last byte of the count is the terminator, even when the caller's
    // byte there was not zero.
    EXPECT_STREQ(h.mb_str(), "abc");
    const char* cases[] = {nullptr, ""};
    for (const char* text : cases) {
        // Refilled before each case, so that the empty result has to come from the following copy
        // and not from an earlier state.
        h.copy("x", 2);
        h.copy(text, 5);
        EXPECT_FALSE(h.IsOk());
    }
    h.copy("abc", 0);
    EXPECT_FALSE(h.IsOk());
    h.copy("abc", -3);
    EXPECT_FALSE(h.IsOk());
    // Without a count the length comes from the text itself, 3 characters plus the terminator.
    h.copy("abc");
    EXPECT_EQ(h.size(), 4u);
    h = "";
    EXPECT_FALSE(h.IsOk());
}

// After exchange() the target has the source's text, the source is empty, and "old" is found in
// neither of them.
TEST(TCharHolderTest, ExchangeMovesAndDoesNotSwap) {
    TCharHolder dest("old");
    TCharHolder src("new text");
    dest.exchange(src);
    EXPECT_STREQ(dest.mb_str(), "new text");
    EXPECT_EQ(dest.size(), 9u);
    EXPECT_FALSE(src.IsOk());
    EXPECT_STREQ(src.mb_str(), "");
    // Exchanging with itself must keep the text, although the source of an exchange is otherwise
    // left empty.
    dest.exchange(dest);
    EXPECT_STREQ(dest.mb_str(), "new text");
}

TEST(TCharHolderTest, ResizeGivesFillableBytes) {
    TCharHolder h("abc");
    h.resize(0);
    EXPECT_FALSE(h.IsOk());
    // Gives 6 bytes that the caller fills, terminator included. The copy below brings the five
    // letters of "hello" and the literal's own zero.
    h.resize(6);
    EXPECT_EQ(h.size(), 6u);
    std::memcpy(h.data(), "hello", 6);
    EXPECT_STREQ(h.mb_str(), "hello");
    h.Clear();
    EXPECT_FALSE(h.IsOk());
    // data() is null for an empty holder, unlike mb_str(), which points to an empty text. Code
    // that writes through data() must therefore have a size first.
    EXPECT_EQ(h.data(), nullptr);
}

TEST(TCharHolderTest, Conversions) {
    TCharHolder h("abc");
    EXPECT_EQ(static_cast<std::string>(h), "abc");
    // The conversion leaves out the terminator: size 4 in the holder becomes length 3 in the
    // string.
    EXPECT_EQ(static_cast<std::string>(h).size(), 3u);
    EXPECT_EQ(static_cast<std::string>(TCharHolder()), "");
    EXPECT_EQ(h.c_str(), wxString(L"abc"));
    EXPECT_EQ(static_cast<wxString>(TCharHolder(L"\u00c4rger")), wxString(L"\u00c4rger"));
    EXPECT_EQ(TCharHolder("MiXeD").Lower(), wxString(L"mixed"));
    EXPECT_EQ(TCharHolder().c_str(), wxString());

    TCharHolder path("C:\\pics\\a.png");
    EXPECT_EQ(path.GetFullPath(), wxString(L"C:\\pics\\a.png"));
    // The argument 1 turns backslashes into forward slashes in the returned text, while the
    // holder's own bytes keep their backslashes.
    EXPECT_EQ(path.GetFullPath(1), wxString(L"C:/pics/a.png"));
    EXPECT_STREQ(path.mb_str(), "C:\\pics\\a.png");  // reading never writes

    EXPECT_FALSE(static_cast<wxFileName>(TCharHolder()).IsOk());
    EXPECT_EQ(static_cast<wxFileName>(TCharHolder("a/b.png")).GetFullPath(), wxString(L"a/b.png"));
}

TEST(TCharHolderTest, ToDouble) {
    double out = 42.0;
    EXPECT_FALSE(TCharHolder().ToDouble(&out));
    EXPECT_EQ(out, 42.0);
    EXPECT_TRUE(TCharHolder("2.5").ToDouble(&out));
    EXPECT_EQ(out, 2.5);
}

TEST(TCharHolderTest, EqualityWithHolders) {
    const char zero[] = {0};
    EXPECT_TRUE(TCharHolder() == TCharHolder());
    EXPECT_TRUE(TCharHolder("ab") == TCharHolder("ab"));
    EXPECT_FALSE(TCharHolder("ab") == TCharHolder("abc"));
    EXPECT_FALSE(TCharHolder("ab") == TCharHolder());
    // Both sides show "" through mb_str(), but sizes 0 and 1 make them unequal.
    EXPECT_FALSE(TCharHolder() == TCharHolder(zero, zero + 1));
    EXPECT_TRUE(TCharHolder("ab") != TCharHolder("ac"));
    EXPECT_TRUE(TCharHolder("ab").SameAs(TCharHolder("ab")));
}

// An empty holder equals a null C text but not "", an empty wxString or an empty wide text, even
// though building a holder from those gives an empty one. Comparing with a text directly is
// therefore not the same as comparing with a holder made from it.
TEST(TCharHolderTest, EqualityWithTexts) {
    const TCharHolder empty;
    const TCharHolder abc("abc");
    EXPECT_TRUE(empty == static_cast<const char*>(nullptr));
    EXPECT_FALSE(empty == "");
    EXPECT_FALSE(empty == wxString());
    EXPECT_FALSE(empty == L"");
    EXPECT_FALSE(abc == static_cast<const char*>(nullptr));
    EXPECT_TRUE(abc == "abc");
    EXPECT_FALSE(abc == "abd");
    EXPECT_TRUE(abc == wxString(L"abc"));
    // One text shorter and one longer than the holder, so a comparison that stops at the end of
    // either side would wrongly report a match.
    EXPECT_FALSE(abc == wxString(L"ab"));
    EXPECT_FALSE(abc == wxString(L"abcd"));
    EXPECT_TRUE(abc == L"abc");
    EXPECT_FALSE(abc == static_cast<const wchar_t*>(nullptr));
    EXPECT_TRUE(TCharHolder(L"\u00e9") == wxString(L"\u00e9"));
}

// A null pointer stands for an empty holder. The expected result is exactly -1, 0 or 1, not merely
// a sign, since the tests compare it for equality.
struct CmpCase {
    const char* a;
    const char* b;
    int expected;
};

// Bytes compare as signed values: 0x80 is -128 and sorts before 'A' at 65. The prefix rule needs
// its own care, because "ab" against "ab\xc3\xa9" would otherwise compare the terminator 0 with
// -61 and put the longer text first.
TEST(TCharHolderTest, CmpOrdersBySignedBytes) {
    const CmpCase cases[] = {
        {"abc", "abd", -1},       {"abd", "abc", 1},
        {"ab", "abc", -1},        {"abc", "ab", 1},
        {"abc", "abc", 0},        {nullptr, "a", -1},
        {"a", nullptr, 1},        {nullptr, nullptr, 0},
        {"\x80", "A", -1},         // non-ASCII bytes sort before ASCII
        {"ab", "ab\xc3\xa9", -1},  // a proper prefix sorts first even before a high byte
        {"Z", "a", -1},           {"zzzz", "zzzzzzzzzzzzzz", -1},
    };
    for (const CmpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.a ? c.a : "(empty)") << " vs " << (c.b ? c.b : "(empty)"));
        EXPECT_EQ(TCharHolder(c.a).Cmp(TCharHolder(c.b)), c.expected);
    }
}

// Folding letters changes the order as well as equality: "Zebra" sorts after "apple" here, whereas
// Cmp puts "Z" before "a".
TEST(TCharHolderTest, CmpNoCase) {
    const CmpCase cases[] = {
        {"ABC", "abc", 0},  {"abc", "ABD", -1},           {"Zebra", "apple", 1}, {"AB", "abc", -1},
        {nullptr, "a", -1}, {"\xc3\x89", "\xc3\xa9", -1},  // no case folding beyond ASCII: 0x89 < 0xa9 as signed bytes
    };
    for (const CmpCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.a ? c.a : "(empty)") << " vs " << (c.b ? c.b : "(empty)"));
        EXPECT_EQ(TCharHolder(c.a).CmpNoCase(TCharHolder(c.b)), c.expected);
    }
}

// Assigning an empty range or an empty wxString clears the former text instead of leaving it. A
// range that stops inside a longer text, "xy" out of "xyz", gets a terminator of its own.
TEST(TCharHolderTest, AssignFromRangeAndWide) {
    TCharHolder h("old");
    const char* text = "xyz";
    h.Assign(text, text + 2);
    EXPECT_STREQ(h.mb_str(), "xy");
    h.Assign(text, text);
    EXPECT_FALSE(h.IsOk());
    h.Assign(wxString(L"w"));
    EXPECT_STREQ(h.mb_str(), "w");
    h.Assign(wxString());
    EXPECT_FALSE(h.IsOk());
    h = wxFileName(wxString(L"p/q"));
    EXPECT_STREQ(h.mb_str(), "p/q");
}

// ---- texts in a store ----

TEST(TTextStoreTest, PiecesHoldWhatAnArrayOfTheirOwnWould) {
    static const char abc[] = "abc";
    static const char zero[] = {0};
    // The zero in the middle must not cut the text short, so sizes and bytes are compared beyond
    // it.
    static const char early[] = {'a', 0, 'b'};
    const std::string longText(3000, 'x');  // longer than a piece may be
    struct RangeCase {
        const char* name;
        const char* begin;
        const char* end;
    };
    const RangeCase cases[] = {
        {"without terminator", abc, abc + 3},
        {"with terminator", abc, abc + 4},
        {"one zero byte", zero, zero + 1},
        {"zero inside", early, early + 3},
        {"empty", abc, abc},
        {"reversed", abc + 2, abc},
        {"null begin", nullptr, abc},
        {"long", longText.data(), longText.data() + longText.size()},
    };
    TTextStore store;
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both start with text, so an empty, reversed or null range has to clear the store-backed
        // holder just as it clears the one with its own array.
        TCharHolder own("old"), piece("old");
        own.Assign(c.begin, c.end);
        piece.Assign(store, c.begin, c.end);
        EXPECT_EQ(piece.size(), own.size());
        EXPECT_EQ(piece.IsOk(), own.IsOk());
        EXPECT_EQ(piece.SameAs(own), true);
        // Compares the full stored size, terminator and bytes after an inner zero included, which
        // a C string comparison would miss.
        EXPECT_EQ(std::string(piece.mb_str(), piece.size()), std::string(own.mb_str(), own.size()));
    }
}

// Texts of a store fill several blocks, outlive the store, stay apart from
// each other, and their blocks go with the last of their texts.
TEST(TTextStoreTest, PiecesOutliveTheStoreAndTheirBlocksGoWithTheLast) {
    // The count is static and not tied to one store object, so the checks are made relative to
    // this value.
    const size_t before = TTextStore::LiveBlocks();
    // Declared outside the store's scope, so the holders still have their pieces when the store is
    // destroyed.
    std::vector<TCharHolder> texts(6000);
    {
        TTextStore store;
        for (size_t i = 0; i < texts.size(); ++i) {
            const std::string t = "text number " + std::to_string(i);
            texts[i].Assign(store, t.data(), t.data() + t.size());
        }
        // The texts with their terminators come to about 100,000 bytes, for example 17 for "text
        // number 5999", enough to fill at least three blocks.
        EXPECT_GE(TTextStore::LiveBlocks(), before + 3);
    }
    auto expected = [](size_t i) { return "text number " + std::to_string(i); };
    // Writing through one piece leaves its neighbours alone.
    texts[10].data()[0] = 'T';
    EXPECT_EQ(std::string(texts[10].mb_str()), "T" + expected(10).substr(1));
    EXPECT_EQ(std::string(texts[9].mb_str()), expected(9));
    EXPECT_EQ(std::string(texts[11].mb_str()), expected(11));
    // A piece assigned from its own bytes, copied, moved and replaced.
    {
        TTextStore second;
        // The range lies inside the very piece being replaced: bytes 5 to 10 of "text number 20"
        // are "number". They must be copied before the old piece is let go, and the result must
        // then outlive the second store.
        texts[20].Assign(second, texts[20].mb_str() + 5, texts[20].mb_str() + 11);
    }
    EXPECT_STREQ(texts[20].mb_str(), "number");
    TCharHolder copy(texts[30]);
    EXPECT_NE(copy.mb_str(), texts[30].mb_str());
    TCharHolder moved(std::move(texts[40]));
    EXPECT_EQ(std::string(moved.mb_str()), expected(40));
    texts[50] = "edited";
    EXPECT_STREQ(texts[50].mb_str(), "edited");
    for (size_t i = 0; i < texts.size(); ++i) {
        // Skips the entries that were edited, reassigned or moved from. Index 30 stays in the
        // check, since copying must not disturb its source.
        if (i == 10 || i == 20 || i == 40 || i == 50)
            continue;
        ASSERT_EQ(std::string(texts[i].mb_str()), expected(i)) << i;
        ASSERT_EQ(texts[i].size(), expected(i).size() + 1) << i;
    }
    EXPECT_EQ(std::string(copy.mb_str()), expected(30));
    // This holder took over the piece of texts[40]. Left filled, it would keep that block alive
    // and the final count could not return to its start.
    moved.Clear();
    // The first half goes: the blocks holding only those texts go with them.
    const size_t full = TTextStore::LiveBlocks();
    for (size_t i = 0; i < texts.size() / 2; ++i)
        texts[i].Clear();
    EXPECT_LT(TTextStore::LiveBlocks(), full);
    // The second half still has its texts, so some blocks must remain.
    EXPECT_GT(TTextStore::LiveBlocks(), before);
    texts.clear();
    // The deep copy made from texts[30] is still alive here, so reaching the starting count also
    // shows that it holds no block of the store.
    EXPECT_EQ(TTextStore::LiveBlocks(), before);
}

// ---- TFieldValue ----

struct FieldTextCase {
    const char* name;
    TFieldValue value;
    const wchar_t* text;
};

// Strings and paths come out escaped for markup: &, <, > and the double quote are replaced, the
// apostrophe is not. Escaping does not look for existing entities, so "&amp;" becomes "&amp;amp;".
// The wide literal row matters because a pointer converts to bool by itself, which would give "T"
// instead of "x".
TEST(TFieldValueTest, ToString) {
    const FieldTextCase cases[] = {
        {"none", TFieldValue(), L""},
        {"true", TFieldValue(true), L"T"},
        {"false", TFieldValue(false), L"F"},
        {"negative int", TFieldValue(-5L), L"-5"},
        {"plain int", TFieldValue(7), L"7"},
        {"large long", TFieldValue(4000000000L), L"4000000000"},
        {"escaped string", TFieldValue(wxString(L"a<b&c")), L"a&lt;b&amp;c"},
        {"quote and gt", TFieldValue(wxString(L"say \"hi\" > 'x'")), L"say &quot;hi&quot; &gt; 'x'"},
        {"already escaped", TFieldValue(wxString(L"&amp;")), L"&amp;amp;"},
        {"literal text is text", TFieldValue(L"x"), L"x"},
        {"path", TFieldValue(wxFileName(wxString(L"a\"b&c.png"))), L"a&quot;b&amp;c.png"},
        {"path not OK", TFieldValue(wxFileName()), L""},
        {"float", TFieldValue(1.5f), L"1.5"},
        {"negative float", TFieldValue(-0.25f), L"-0.25"},
    };
    for (const FieldTextCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.value.ToString(), wxString(c.text));
    }
    // Unlike 1.5, which has no padding zeros, this whole number must match the plain %f form.
    EXPECT_EQ(TFieldValue(2.0f).ToString(), wxString::Format(L"%f", 2.0f));
}

TEST(TFieldValueTest, Kinds) {
    EXPECT_EQ(TFieldValue().GetKind(), 0);
    EXPECT_EQ(TFieldValue(1L).GetKind(), 1);
    EXPECT_EQ(TFieldValue(wxString(L"s")).GetKind(), 2);
    EXPECT_EQ(TFieldValue(true).GetKind(), 3);
    EXPECT_EQ(TFieldValue(1.0f).GetKind(), 4);
    // The kind follows the type put in, not its content: a path that is not OK is still kind 5,
    // although its text is empty.
    EXPECT_EQ(TFieldValue(wxFileName()).GetKind(), 5);
}

TEST(TFieldValueTest, PathRelativeToBase) {
    TFieldValue rel(wxFileName(wxString(L"/games/demo/pics/a.png")), wxFileName(wxString(L"/games/demo/")));
    EXPECT_EQ(rel.ToString(), wxString(L"pics/a.png"));
    TFieldValue noBase(wxFileName(wxString(L"/games/demo/pics/a.png")), wxFileName());
    EXPECT_EQ(noBase.ToString(), wxString(L"/games/demo/pics/a.png"));
}

TEST(TFieldValueTest, FloatTextLeavesTheProcessLocaleAlone) {
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(before, nullptr);
    // Copied because a later setlocale call may overwrite the text its earlier result points to.
    const std::string saved = before;
    ASSERT_NE(std::setlocale(LC_NUMERIC, "C.UTF-8"), nullptr);
    const std::string set = std::setlocale(LC_NUMERIC, nullptr);
    EXPECT_EQ(TFieldValue(3.25f).ToString(), wxString(L"3.25"));
    EXPECT_EQ(std::string(std::setlocale(LC_NUMERIC, nullptr)), set);
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

}  // namespace
