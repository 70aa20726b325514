/*
 * Drives the INI store with text from memory, with files and with writes back to them. Parsing
 * turns a line into a setting whose key is section, slash and name, and whose type follows from
 * the value's text unless all values are to stay text. Typed reads look for a setting of a fitting
 * type, while a text read also converts bools, ints and floats. Write changes the store and
 * rewrites the file at once, sorted, with the previous content kept beside it as .bak. The last
 * test covers the number parsers on their own.
 */
#include "base/wxfileconfig.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

#include "base/wxfilename.h"
#include "testutil/fsutil.h"

using brntest::FileSizeLimit;
using brntest::readBytes;
using brntest::TempDir;
using brntest::writeBytes;

namespace {

// Passes the length explicitly, so text with a NUL inside reaches the parser whole and its own
// rule for the end of the text can be tested.
wxFileConfig fromText(const std::string& text, bool allText = false) {
    return wxFileConfig(text.data(), text.size(), allText);
}

}  // namespace

TEST(FileConfig, ValuesAreTypedByTheirText) {
    // Each row is a one-line document without a line end. A lone 0 or 1 is a bool that also reads
    // as an int; other plain digits are an int up to 2147483647; digits with a point are a float;
    // a sign, a leading zero as in 05, or a space makes it text. A doubled backslash reads as one
    // and a single one stays, so three in the line give two.
    struct Case {
        std::string line;
        std::string key;
        int type;
        bool boolOk;
        bool b;
        bool intOk;
        int i;
        bool floatOk;
        double d;
        std::string text;  // what the text read gives
    } cases[] = {
        {"a=1", "a", ConfigEntryBool, true, true, true, 1, false, 0, "1"},
        {"a=0", "a", ConfigEntryBool, true, false, true, 0, false, 0, "0"},
        {"a=14", "a", ConfigEntryInt, false, false, true, 14, false, 0, "14"},
        {"a=2147483647", "a", ConfigEntryInt, false, false, true, 2147483647, false, 0, "2147483647"},
        {"a=2147483648", "a", ConfigEntryText, false, false, false, 0, false, 0, "2147483648"},
        {"a=99999999999999999999", "a", ConfigEntryText, false, false, false, 0, false, 0, "99999999999999999999"},
        {"a=2.50", "a", ConfigEntryFloat, false, false, false, 0, true, 2.5, "2.5"},
        {"a=0.5", "a", ConfigEntryFloat, false, false, false, 0, true, 0.5, "0.5"},
        {"a=.5", "a", ConfigEntryFloat, false, false, false, 0, true, 0.5, "0.5"},
        {"a=1.25.3", "a", ConfigEntryFloat, false, false, false, 0, true, 1.25, "1.25"},
        {"a=.", "a", ConfigEntryFloat, false, false, false, 0, true, 0.0, "0"},
        {"a=05", "a", ConfigEntryText, false, false, false, 0, false, 0, "05"},
        {"a=007", "a", ConfigEntryText, false, false, false, 0, false, 0, "007"},
        {"a=-1", "a", ConfigEntryText, false, false, false, 0, false, 0, "-1"},
        {"a=+5", "a", ConfigEntryText, false, false, false, 0, false, 0, "+5"},
        {"a=1e3", "a", ConfigEntryText, false, false, false, 0, false, 0, "1e3"},
        {"a=0x10", "a", ConfigEntryText, false, false, false, 0, false, 0, "0x10"},
        {"a= 5", "a", ConfigEntryText, false, false, false, 0, false, 0, " 5"},
        {"a = b", "a ", ConfigEntryText, false, false, false, 0, false, 0, " b"},
        {"xy=", "xy", ConfigEntryText, false, false, false, 0, false, 0, ""},
        {"k=a=b", "k", ConfigEntryText, false, false, false, 0, false, 0, "a=b"},
        {"k=\"q\"", "k", ConfigEntryText, false, false, false, 0, false, 0, "\"q\""},
        {"k=a\\\\b", "k", ConfigEntryText, false, false, false, 0, false, 0, "a\\b"},
        {"k=a\\\\\\b", "k", ConfigEntryText, false, false, false, 0, false, 0, "a\\\\b"},
        {"=ab", "", ConfigEntryText, false, false, false, 0, false, 0, "ab"},
        {"; note = x", "; note ", ConfigEntryText, false, false, false, 0, false, 0, " x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        wxFileConfig cfg = fromText(c.line);
        wxString key(c.key);
        EXPECT_EQ(cfg.GetEntryType(key), c.type);
        bool b = false;
        // No row contains -99, so a refused read that still wrote to its output would be caught.
        int i = -99;
        double d = -99;
        wxString t;
        EXPECT_EQ(cfg.Read(key, &b), c.boolOk);
        EXPECT_EQ(b, c.boolOk && c.b);
        EXPECT_EQ(cfg.Read(key, &i), c.intOk);
        EXPECT_EQ(i, c.intOk ? c.i : -99);
        EXPECT_EQ(cfg.Read(key, &d), c.floatOk);
        EXPECT_DOUBLE_EQ(d, c.floatOk ? c.d : -99.0);
        // The key exists in each row, so the default must not appear, not even for the empty value
        // of "xy=".
        EXPECT_TRUE(cfg.Read(key, &t, L"default"));
        EXPECT_EQ(t.mb_str(), c.text);
    }
}

TEST(FileConfig, LinesThatAreNoSettings) {
    // "x=" gives nothing, while "xy=" in the table above is kept with an empty value. The two
    // comment lines are skipped for want of an equals sign; "; note = x" above does become a
    // setting.
    const char* ignored[] = {"", "x=", "ab", "[]", "comment without equals", "# a comment"};
    for (const char* line : ignored) {
        EXPECT_TRUE(fromText(line).GetSettings().empty()) << line;
    }
}

TEST(FileConfig, SectionsAndKeys) {
    // "top" stands before the first section, so its key has no prefix. A section name may itself
    // hold a slash: k under [A/B] becomes A/B/k. Lookups are case-sensitive.
    wxFileConfig cfg = fromText("top=v\r\n[Settings]\r\nFontSize=14\r\nFont=consolas.ttf\r\n[A/B]\r\nk=1\r\nk=2\r\n");
    int i = 0;
    EXPECT_TRUE(cfg.Read(L"Settings/FontSize", &i));
    EXPECT_EQ(i, 14);
    EXPECT_FALSE(cfg.Read(L"settings/fontsize", &i));
    EXPECT_EQ(cfg.GetEntryType(L"Settings/Font"), ConfigEntryText);
    EXPECT_EQ(cfg.GetEntryType(L"top"), ConfigEntryText);
    EXPECT_EQ(cfg.GetEntryType(L"Settings/top"), ConfigEntryNone);
    // Duplicates are kept; reads see the first.
    EXPECT_EQ(cfg.GetSettings().size(), 5u);
    EXPECT_TRUE(cfg.Read(L"A/B/k", &i));
    EXPECT_EQ(i, 1);
    wxString t = L"keep";
    // A null default leaves the output alone. A default text is copied to it, yet the result is
    // still false, because the key was not found.
    EXPECT_FALSE(cfg.Read(L"missing", &t, nullptr));
    EXPECT_EQ(t, wxString(L"keep"));
    EXPECT_FALSE(cfg.Read(L"missing", &t, L"dflt"));
    EXPECT_EQ(t, wxString(L"dflt"));
}

TEST(FileConfig, SearchSkipsSettingsOfOtherTypes) {
    // One key with three types: the bool read passes over "text" and takes 1, the float read goes
    // on to 2.5, and GetEntryType reports the first setting.
    wxFileConfig cfg = fromText("a=text\na=1\na=2.5\n");
    bool b = false;
    EXPECT_TRUE(cfg.Read(L"a", &b));
    EXPECT_TRUE(b);
    double d = 0;
    EXPECT_TRUE(cfg.Read(L"a", &d));
    EXPECT_DOUBLE_EQ(d, 2.5);
    EXPECT_EQ(cfg.GetEntryType(L"a"), ConfigEntryText);
}

TEST(FileConfig, AllTextKeepsEveryValueAsText) {
    // With the flag set, 1, 14 and 2.5 get no type of their own, so the bool, int and float reads
    // all fail.
    wxFileConfig cfg = fromText("a=1\nb=14\nc=2.5\n", true);
    bool b;
    int i;
    double d;
    EXPECT_FALSE(cfg.Read(L"a", &b));
    EXPECT_FALSE(cfg.Read(L"b", &i));
    EXPECT_FALSE(cfg.Read(L"c", &d));
    wxString t;
    EXPECT_TRUE(cfg.Read(L"a", &t));
    EXPECT_EQ(t, wxString(L"1"));
}

TEST(FileConfig, MemoryTextRules) {
    // A NUL ends the text; every CR is dropped; a byte-order mark is an ordinary character.
    std::string withNul("a=x\nb=y", 7);
    withNul += std::string("\0c=z\n", 5);
    EXPECT_EQ(fromText(withNul).GetSettings().size(), 2u);
    wxFileConfig cr = fromText("k=a\rb\r\n");
    wxString t;
    EXPECT_TRUE(cr.Read(L"k", &t));
    EXPECT_EQ(t, wxString(L"ab"));
    // The mark stands before the '[', so the line opens no section and k is stored without a
    // prefix.
    wxFileConfig bom = fromText("\xEF\xBB\xBF[Sec]\nk=v\n");
    EXPECT_EQ(bom.GetEntryType(L"Sec/k"), ConfigEntryNone);
    EXPECT_EQ(bom.GetEntryType(L"k"), ConfigEntryText);
    // Null text gives an empty store even when the length says 10.
    EXPECT_TRUE(wxFileConfig(nullptr, 10, false).GetSettings().empty());
}

TEST(FileConfig, ReadsFilesWithEitherLineEnd) {
    TempDir dir("brn_config");
    std::string p = dir / "config.ini";
    // Files differ from text in memory, where each CR is dropped: of the two CRs after b's value,
    // one stays in it.
    writeBytes(p, "[S]\r\na=2\nb=x\r\r\nc=\xC3\xA9t\xC3\xA9\n");
    wxFileConfig cfg(wxFileName(wxString(p)), false);
    int i = 0;
    EXPECT_TRUE(cfg.Read(L"S/a", &i));
    EXPECT_EQ(i, 2);
    wxString t;
    EXPECT_TRUE(cfg.Read(L"S/b", &t));
    EXPECT_EQ(t, wxString(L"x\r"));  // only the CR before the LF ends the line
    EXPECT_TRUE(cfg.Read(L"S/c", &t));
    EXPECT_EQ(t, wxString(L"\u00e9t\u00e9"));
    EXPECT_EQ(cfg.GetFileName(), wxString(p));

    // A file that does not exist gives an empty store rather than an error.
    wxFileConfig missing(wxFileName(wxString(dir / "none.ini")), false);
    EXPECT_TRUE(missing.GetSettings().empty());
}

TEST(FileConfig, FlushWritesSortedSectionsAndReadsBack) {
    TempDir dir("brn_config");
    std::string p = dir / "brneditor.ini";
    // The two [A] sections are merged and their keys sorted. A setting without a section has to
    // come first in the output, because after a header it would belong to that section. The slash
    // in sub/key does not turn it into a section [A/sub].
    writeBytes(p, "bare=text\n[Z]\nz=2.5\n[A]\nb=on\\\\off\na=14\n[A]\nsub/key=7\n");
    wxFileConfig cfg(wxFileName(wxString(p)), false);
    ASSERT_TRUE(cfg.Write(L"A/flag", true));
    EXPECT_EQ(readBytes(p), "bare=text\r\n"
                            "[A]\r\na=14\r\nb=on\\\\off\r\nflag=1\r\nsub/key=7\r\n"
                            "[Z]\r\nz=2.5\r\n");
    // The previous content is kept as a backup.
    EXPECT_EQ(readBytes(p + ".bak"), "bare=text\n[Z]\nz=2.5\n[A]\nb=on\\\\off\na=14\n[A]\nsub/key=7\n");

    wxFileConfig again(wxFileName(wxString(p)), false);
    // The file holds nothing but text, so types have to be found again on loading: true was
    // written as 1, which reads back as a bool.
    for (const ConfigSetting& s : cfg.GetSettings()) {
        EXPECT_EQ(again.GetEntryType(s.key), s.type) << s.key.mb_str();
        wxString a, b;
        cfg.Read(s.key, &a);
        again.Read(s.key, &b);
        EXPECT_EQ(a, b) << s.key.mb_str();
    }
    EXPECT_EQ(again.GetSettings().size(), cfg.GetSettings().size());
}

TEST(FileConfig, WritesChangeTypeAndNumbersUseThePointEverywhere) {
    TempDir dir("brn_config");
    std::string p = dir / "c.ini";
    wxFileConfig cfg(wxFileName(wxString(p)), false);
    // A locale with a decimal comma must not change what is written.
    const char* old = setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that was returned.
    std::string saved = old ? old : "C";
    // Applies where such a locale is installed; the result must be the same without it.
    for (const char* comma : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"}) {
        if (setlocale(LC_NUMERIC, comma))
            break;
    }
    ASSERT_TRUE(cfg.Write(L"S/f", 1.25));
    ASSERT_TRUE(cfg.Write(L"S/i", 42));
    ASSERT_TRUE(cfg.Write(L"S/t", wxString(L"a\\b")));
    ASSERT_TRUE(cfg.Write(L"S/w", L"wide"));
    // Put back before the file is checked, because the locale applies to the whole process.
    setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(readBytes(p), "[S]\r\nf=1.25\r\ni=42\r\nt=a\\\\b\r\nw=wide\r\n");
    // Overwrite with another type.
    ASSERT_TRUE(cfg.Write(L"S/i", wxString(L"text")));
    EXPECT_EQ(cfg.GetEntryType(L"S/i"), ConfigEntryText);
    ASSERT_TRUE(cfg.Write(L"S/t", 3));
    // The type goes with the new value: S/t was text and is now an int, and the store loaded from
    // the file below must agree.
    EXPECT_EQ(cfg.GetEntryType(L"S/t"), ConfigEntryInt);
    wxFileConfig back(wxFileName(wxString(p)), false);
    int i = 0;
    EXPECT_TRUE(back.Read(L"S/t", &i));
    EXPECT_EQ(i, 3);
    double d = 0;
    EXPECT_TRUE(back.Read(L"S/f", &d));
    EXPECT_DOUBLE_EQ(d, 1.25);
}

TEST(FileConfig, FailedFlushLeavesTheOldFileAndSaysSo) {
    TempDir dir("brn_config");
    std::string p = dir / "keep.ini";
    const std::string original = "[S]\r\nk=old\r\n";
    writeBytes(p, original);
    wxFileConfig cfg(wxFileName(wxString(p)), false);

    // Limit the size of files this process may write so the new content cannot be written.
    bool ok = true;
    {
        // The old content is 12 bytes and fits under this limit of 16; the new value of 200
        // characters does not. The result goes into a variable outside the scope, so the checks
        // and the shell command run after the limit has ended.
        FileSizeLimit small(16);
        ASSERT_TRUE(small.ok());
        ok = cfg.Write(L"S/k", wxString(std::string(200, 'x')));
    }

    EXPECT_FALSE(ok);
    EXPECT_EQ(readBytes(p), original);
    // No temporary file is left behind.
    std::string cmd = "ls -A '" + p.substr(0, p.rfind('/')) + "' | grep -v -e '^keep.ini$' -e '^keep.ini.bak$' | wc -l";
    FILE* ls = popen(cmd.c_str(), "r");
    ASSERT_NE(ls, nullptr);
    char buf[16] = {};
    ASSERT_NE(fgets(buf, sizeof buf, ls), nullptr);
    pclose(ls);
    EXPECT_EQ(std::string(buf), "0\n");

    // A store without a file cannot be written.
    wxFileConfig memory = fromText("a=b");
    EXPECT_FALSE(memory.Flush());
    // Nor can a file in a directory that does not exist.
    wxFileConfig nowhere(wxFileName(wxString(dir / "missing/dir.ini")), false);
    EXPECT_FALSE(nowhere.Write(L"S/k", 1));
}

// One table serves the three parsers. Reading stops at the first character that does not fit:
// "1.5x" gives 1.5, "1e3" gives 1 as exponents are not read, and a leading space or plus gives 0.
// The int parser cuts the fraction, so -3.25 becomes -3, and 2147483648 wraps to the smallest int.
// That value is written as a subtraction because 2147483648 itself does not fit an int.
TEST(FileConfig, NumberParsers) {
    struct Case {
        const char* text;
        double d;
        int i;
    } cases[] = {
        {"12", 12, 12},      {"-3.25", -3.25, -3}, {"1.5x", 1.5, 1}, {" 5", 0, 0},
        {"+5", 0, 0},        {"", 0, 0},           {"-", 0, 0},      {"1e3", 1, 1},
        {"0.125", 0.125, 0}, {".5", 0.5, 0},       {"7.", 7, 7},     {"2147483648", 2147483648.0, -2147483647 - 1},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(a_stod(c.text), c.d) << c.text;
        EXPECT_EQ(a_stoi(c.text), c.i) << c.text;
        wxString w(c.text);
        EXPECT_FLOAT_EQ(w_stof(w.c_str()), static_cast<float>(c.d)) << c.text;
    }
    EXPECT_EQ(a_stod(nullptr), 0.0);
    // Very long fractions neither overflow nor lose the leading digits.
    std::string longFraction = "1." + std::string(400, '5');
    // The literal is about 6e-11 below the repeating fraction, well inside the tolerance.
    EXPECT_NEAR(a_stod(longFraction.c_str()), 1.5555555555, 1e-9);

    // A lone point passes although it has no digit, so true does not promise a well-formed number.
    // A minus sign, a trailing space or empty text gives false.
    struct Maybe {
        const wchar_t* text;
        bool number;
    } maybe[] = {{L"12", true}, {L"1.2", true}, {L".", true}, {L"", false}, {L"-1", false}, {L"1 ", false}};
    for (const Maybe& m : maybe) {
        wxString s(m.text);
        EXPECT_EQ(couldBeNumber(s), m.number);
    }
}
