/*
 * Checks the registry that maps XML names to numbers and back, and then the converters that turn a
 * span of text into a value. The registry is static and filled once for the suite, so its tests
 * share one state, and those that try to register something also check that the count stays the
 * same. Numbers run without gaps from 1: internal names first, placeholders up to 99, then the
 * schema names from 100 to 952. When a name is registered twice, the lookup by name gives the
 * later number. The converter tests need no registry and so use no fixture.
 */
#include "data/xmlnames.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "base/wxlog.h"
#include "testutil/capturedlog.h"
#include "data/schema/brennacgame.h"
#include "data/datahooks.h"

namespace {

class XMLNamesTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, not before each one, so whatever a test
    // registered would stay for the tests after it.
    static void SetUpTestSuite() { TBrennacGame::InitXMLNames(); }
};

// Hands over the length without the terminator, since the lookup works on a counted span of bytes.
int nrOf(const char* name) { return TXMLNames::GetNrByUtf8Name(name, std::strlen(name)); }

TEST_F(XMLNamesTest, InternalNamesHaveTheirNumbers) {
    struct Case {
        int nr;
        const char* name;
    };
    const Case cases[] = {
        {1, "x"},
        {2, "y"},
        {7, "path"},
        {12, "name"},
        {13, "id"},
        {14, "order"},
        {15, "Link"},
        {16, "Links"},
        {17, "version"},
        {21, "parentLink"},
        {29, "sprite"},
        {33, "SaveGame"},
        {36, "LinkAny"},
        {37, "Clipboard"},
        {38, "ClipboardObjects"},
        {46, "tablecount"},
        {52, "versionedId"},
        {55, "lastModified"},
        {56, "ClipboardParentTable"},
        {57, "ClipboardParentField"},
    };
    // Each pair is checked from number to text and back by both lookups, the one for wide strings
    // and the one for UTF-8 bytes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(TXMLNames::GetStringUtf8(c.nr), c.name);
        EXPECT_EQ(TXMLNames::GetNr(wxString(c.name)), c.nr);
        EXPECT_EQ(nrOf(c.name), c.nr);
    }
    // Same name as the type group name 209, registered later: the map keeps 209.
    EXPECT_STREQ(TXMLNames::GetStringUtf8(58), "Text");
    EXPECT_EQ(TXMLNames::GetNr(wxString("Text")), 209);
}

TEST_F(XMLNamesTest, PlaceholdersFillFiftyNineToNinetyNine) {
    for (int nr = 59; nr <= 99; ++nr)
        EXPECT_STREQ(TXMLNames::GetStringUtf8(nr), "DSunused") << nr;
    // All 41 placeholders share one name, so the lookup by name gives the last of them.
    EXPECT_EQ(TXMLNames::GetNr(wxString("DSunused")), 99);
}

TEST_F(XMLNamesTest, EverySchemaNameConvertsToItsIdAndBack) {
    const auto names = brnSchemaXMLNames();
    // Numbers 100 to 952 inclusive make 853 names.
    ASSERT_EQ(names.size(), 853u);
    int expected = XML_BrennacAdventure;
    for (const TSchemaXMLName& n : names) {
        SCOPED_TRACE(n.name);
        // Stops at the first gap or swap, because after it every later number would be compared
        // with a shifted expectation.
        ASSERT_EQ(n.id, expected++);
        EXPECT_STREQ(TXMLNames::GetStringUtf8(n.id), n.name);
        EXPECT_EQ(TXMLNames::GetString(n.id), wxString(n.name));
        // This also requires the schema names to be unique: of two equal names, the earlier would
        // come back with the later one's number.
        EXPECT_EQ(TXMLNames::GetNr(wxString(n.name)), n.id);
        EXPECT_EQ(nrOf(n.name), n.id);
    }
    // With numbering from 1 and no gaps, the count equals the highest number.
    EXPECT_EQ(TXMLNames::GetCount(), XML_BrennacAdventureMax);
}

TEST_F(XMLNamesTest, SchemaNamesOfNote) {
    struct Case {
        int nr;
        const char* name;
    };
    // Literal numbers catch a shift that moves the enum and the schema list together, which the
    // loop over the whole list would not notice.
    const Case cases[] = {
        {100, "BrennacAdventure"},
        {105, "Characters"},
        {116, "Game"},
        {148, "Character"},
        {271, "CharacterName"},
        {557, "CommentSetEntries"},
        {531, "ActiveText"},
        {624, "TextSavedObject"},
        {119, "GameBagLinks"},
        {552, "CharacterInventoryAlpha"},
        {952, "BrennacAdventureMax"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(TXMLNames::GetStringUtf8(c.nr), c.name) << c.nr;
        EXPECT_EQ(TXMLNames::GetNr(wxString(c.name)), c.nr) << c.name;
    }
}

TEST_F(XMLNamesTest, NumbersWithoutANameGiveEmptyText) {
    // Covers both edges, 0 just below the first name and 953 just past the last. The result must
    // be an empty string and not a null pointer, which EXPECT_STREQ would tell apart.
    for (int nr : {0, -1, -1000, 953, 100000}) {
        EXPECT_STREQ(TXMLNames::GetStringUtf8(nr), "") << nr;
        EXPECT_TRUE(TXMLNames::GetString(nr).empty()) << nr;
    }
}

TEST_F(XMLNamesTest, UnknownNamesGiveMinusOne) {
    EXPECT_EQ(TXMLNames::GetNr(wxString("NoSuchName")), -1);
    EXPECT_EQ(TXMLNames::GetNr(wxString("")), -1);
    EXPECT_EQ(nrOf("NoSuchName"), -1);
    // The length claims four bytes, so the null pointer has to be caught before anything is read.
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name(nullptr, 4), -1);
    // Lookups are case-sensitive.
    EXPECT_EQ(nrOf("game"), -1);
}

TEST_F(XMLNamesTest, LengthBoundsTheLookedUpName) {
    // Only the first len bytes count; the rest need not be a terminator.
    const char text[] = "GameXYZ";
    // Four bytes give "Game", number 116. Five give "GameX", which must not match by its
    // beginning.
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name(text, 4), 116);
    EXPECT_EQ(TXMLNames::GetNrByUtf8Name(text, 5), -1);
}

TEST_F(XMLNamesTest, NumericNameForm) {
    struct Case {
        const char* name;
        int expected;
    };
    // From three bytes on, "T" followed by a digit is read as a number and must be digits to the
    // end, with a value from 1 to 952. So "T58" reaches 58, which a lookup of that number's own
    // name "Text" does not. 4294967413 is 2^32 + 117, and a 32-bit sum would wrongly turn it into
    // a valid number.
    const Case cases[] = {
        // Read as the number, no registration needed.
        {"T123", 123},
        {"T100", 100},
        {"T001", 1},
        {"T952", 952},
        {"T58", 58},
        // Two bytes: looked up as a name, and there is none.
        {"T1", -1},
        // A letter after "T": looked up as a name.
        {"Text", 209},
        {"TextFont", 526},
        // Outside the numbers a name can have.
        {"T000", -1},
        {"T953", -1},
        {"T99999999999999999999", -1},
        {"T4294967413", -1},  // wraps to 117 in 32 bits
        // Not a plain number.
        {"T12x", -1},
        {"T1-2", -1},
        {"T1 2", -1},
        {"T12\xc3\xa4", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nrOf(c.name), c.expected) << c.name;
}

TEST_F(XMLNamesTest, OutOfOrderRegistrationIsRefusedAndLogged) {
    const int count = TXMLNames::GetCount();
    // Only count + 1 would be accepted next: count + 2 leaves a gap, count and 1 are taken, and 0
    // and -5 lie below the first number.
    for (int nr : {count + 2, count, 1, 0, -5}) {
        CapturedLog log;
        EXPECT_FALSE(TXMLNames::AddXMLName("LateName", nr, true)) << nr;
        EXPECT_NE(log.Text().find("AddXMLName failed: LateName"), std::string::npos) << nr;
        EXPECT_EQ(TXMLNames::GetCount(), count);
        EXPECT_EQ(TXMLNames::GetNr(wxString("LateName")), -1);
    }
    // The refused attempt at number 1 must not have replaced its name.
    EXPECT_STREQ(TXMLNames::GetStringUtf8(1), "x");
}

TEST_F(XMLNamesTest, NullNameIsRefused) {
    const int count = TXMLNames::GetCount();
    CapturedLog log;
    // count + 1 is the number that would be accepted, so the refusal can only come from the null
    // name.
    EXPECT_FALSE(TXMLNames::AddXMLName(nullptr, count + 1, true));
    EXPECT_EQ(TXMLNames::GetCount(), count);
    EXPECT_NE(log.Text().find("AddXMLName failed"), std::string::npos);
}

TEST_F(XMLNamesTest, SecondRegistrationDoesNothing) {
    const int count = TXMLNames::GetCount();
    CapturedLog log;
    // The empty log matters as much as the count: names registered again from 1 would be refused
    // one by one, leaving the count alone but logging each failure.
    TXMLNames::InitXMLNamesIntern();
    TBrennacGame::InitXMLNames();
    EXPECT_EQ(TXMLNames::GetCount(), count);
    EXPECT_EQ(log.Text(), "");
}

TEST_F(XMLNamesTest, DataModelLogsFieldNamesFromTheRegistry) {
    EXPECT_EQ(brnXmlName(271), wxString("CharacterName"));
    EXPECT_TRUE(brnXmlName(5000).empty());
}

TEST(XMLAttributeConverters, ConvertToInt) {
    struct Case {
        const char* text;
        int expected;
    };
    // Leading blanks and one sign are accepted, reading stops at the first character that is no
    // digit, and text without digits gives 0. Leading zeros do not make the number octal.
    const Case cases[] = {
        {"42", 42}, {"-17", -17}, {"+8", 8}, {"  \t12", 12}, {"12abc", 12},
        {"abc", 0}, {"", 0},      {"-", 0},  {"007", 7},     {"2147483647", 2147483647},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ConvertToInt(c.text, c.text + std::strlen(c.text)), c.expected) << c.text;
    // The span ends the number even when digits follow it in memory.
    const char text[] = "12345";
    EXPECT_EQ(ConvertToInt(text, text + 2), 12);
    EXPECT_EQ(ConvertToInt(nullptr, nullptr), 0);
    // A span whose end lies before its start counts as empty.
    EXPECT_EQ(ConvertToInt(text + 3, text), 0);
}

TEST(XMLAttributeConverters, ConvertToBool) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Only the single letter "T" or "t" is true, so longer text that starts with it is false.
    const Case cases[] = {{"T", true},  {"t", true}, {"True", false}, {"1", false},
                          {"F", false}, {"", false}, {"TT", false}};
    for (const Case& c : cases)
        EXPECT_EQ(ConvertToBool(c.text, c.text + std::strlen(c.text)), c.expected) << c.text;
}

TEST(XMLAttributeConverters, ConvertToFloat) {
    const char text[] = "2.5e1xyz";
    // The exponent is read and the letters after it end the number. With a span of three bytes,
    // the next check sees only "2.5".
    EXPECT_FLOAT_EQ(static_cast<float>(ConvertToFloat(text, text + std::strlen(text))), 25.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(ConvertToFloat(text, text + 3)), 2.5f);
    const char none[] = "x";
    EXPECT_FLOAT_EQ(static_cast<float>(ConvertToFloat(none, none + 1)), 0.0f);
}

TEST(XMLAttributeConverters, ConvertToStringDecodesUtf8) {
    // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
    // would become part of \x9f.
    const char text[] = "Gr\xc3\xbc\xc3\x9f"
                        "e!";
    // The span leaves out the final "!", so its seven bytes decode to five characters.
    const wxString s = ConvertToString(text, text + std::strlen(text) - 1);
    EXPECT_EQ(s, wxString(L"Gr\u00fc\u00dfe"));
    EXPECT_TRUE(ConvertToString(text, text).empty());
}

TEST(XMLAttributeConverters, ConvertToFileNameTurnsBackslashesIntoSlashes) {
    const char text[] = "pics\\scene 1\\bg.png";
    const wxFileName name = ConvertToFileName(text, text + std::strlen(text));
    EXPECT_EQ(name.GetFullPath(), wxString("pics/scene 1/bg.png"));
    EXPECT_EQ(ConvertToFileName(text, text).GetFullPath(), wxString(""));
}

}  // namespace
