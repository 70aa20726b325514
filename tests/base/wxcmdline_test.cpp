/*
 * Checks how wxCmdLineParser sorts program arguments into options, parameters and key/value pairs.
 * SetCmdLine or the constructor takes the arguments, SetDesc the table of known options, and Parse
 * does the sorting; Found, GetParam and keyValues then give the results. Most tests go through
 * parse(), which makes these calls in that order with kTable.
 */
#include "base/wxcmdline.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// A switch stands alone, while an option takes the argument after it as its value. Reading stops
// at the wxCMD_LINE_NONE row, so the row behind it is there to prove that it has no effect.
const wxCmdLineEntryDesc kTable[] = {
    {wxCMD_LINE_SWITCH, "w", "windowed", "run in a window", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, "r", "resolution", "window size", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_USAGE_TEXT, "u", "usage", "ignored row", 0, 0},
    {wxCMD_LINE_OPTION, "ll", "loglevel", "log level", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_OPTION, "s", "savegame", "savegame slot", wxCMD_LINE_VAL_NUMBER, 0},
    {wxCMD_LINE_PARAM, nullptr, nullptr, "game file", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, 0, 0},
    {wxCMD_LINE_SWITCH, "after", "after", "never read", 0, 0},
};

// Parses `args` (without the program name) with kTable.
void parse(wxCmdLineParser& p, std::vector<std::string> args) {
    // The pointers lead into prog and the by-value args, which both live until Parse has returned.
    std::vector<char*> argv;
    std::string prog = "player";
    argv.push_back(prog.data());
    for (std::string& a : args)
        argv.push_back(a.data());
    p.SetCmdLine(static_cast<int>(argv.size()), argv.data());
    p.SetDesc(kTable);
    // Parse returns 0 for unknown options and missing values too, so callers must ask Found.
    EXPECT_EQ(p.Parse(), 0);
}

struct Found {
    std::string name;
    std::string value;
};

}  // namespace

// An option takes the next argument even if it begins with a dash: "-r -w" gives r the value "-w"
// and leaves w unset. An option at the end without a value is not found, and of repeated ones the
// first counts. A dash argument with "=" becomes a pair, split at the first "=", so "-a=b=c"
// stores "b=c" under "a". An empty argument and a lone "-" are parameters.
TEST(CmdLine, ArgumentTable) {
    struct Case {
        std::vector<std::string> args;
        std::vector<Found> found;         // names that must be found, with their value
        std::vector<std::string> absent;  // names that must not be found
        std::vector<std::string> params;
        std::map<std::string, std::string> keyValues;
    } cases[] = {
        {{"-w", "-r", "640x480", "game.brn"}, {{"w", ""}, {"r", "640x480"}}, {"ll"}, {"game.brn"}, {}},
        {{"-r", "-w"}, {{"r", "-w"}}, {"w"}, {}, {}},
        {{"game.brn", "-r"}, {}, {"r", "w"}, {"game.brn"}, {}},
        {{"-AUTH_TYPE=abc", "--verbose", "-x"}, {}, {"x", "verbose", "-verbose"}, {}, {{"AUTH_TYPE", "abc"}}},
        {{"--"}, {}, {"-"}, {}, {}},
        {{"-r=800x600"}, {}, {"r"}, {}, {{"r", "800x600"}}},
        {{"-ll", "1", "-ll", "2"}, {{"ll", "1"}}, {}, {}, {}},
        {{"", "-"}, {}, {}, {"", "-"}, {}},
        {{"-W"}, {}, {"w", "W"}, {}, {}},                // case matters
        {{"--r", "x"}, {}, {"r"}, {"x"}, {}},            // long form is skipped, its value becomes a parameter
        {{"-windowed"}, {}, {"w", "windowed"}, {}, {}},  // long names are not typed after one dash
        {{"-u"}, {}, {"u"}, {}, {}},                     // usage rows are not options
        {{"-after"}, {}, {"after"}, {}, {}},             // rows after the end row are not read
        {{"-=x", "-k=", "-a=b=c", "-k=2"}, {}, {}, {}, {{"", "x"}, {"k", "2"}, {"a", "b=c"}}},
        {{"-K=\xC3\xA9t\xC3\xA9"}, {}, {}, {}, {{"K", "\xC3\xA9t\xC3\xA9"}}},
        {{"a", "b", "-w"}, {{"w", ""}}, {}, {"a", "b"}, {}},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& a : c.args)
            label += "[" + a + "]";
        SCOPED_TRACE(label);
        wxCmdLineParser p;
        parse(p, c.args);
        for (const Found& f : c.found) {
            // The preset text shows that a found switch, which has no value, overwrites it with an
            // empty string.
            wxString v = L"unset";
            EXPECT_TRUE(p.Found(wxString(f.name))) << f.name;
            EXPECT_TRUE(p.Found(wxString(f.name), &v)) << f.name;
            EXPECT_EQ(v.mb_str(), f.value) << f.name;
        }
        for (const std::string& a : c.absent) {
            // A failed query must leave the caller's variable alone, so callers can preset a
            // default.
            wxString v = L"unset";
            EXPECT_FALSE(p.Found(wxString(a), &v)) << a;
            EXPECT_EQ(v, wxString(L"unset"));
        }
        // GetParam without an index gives the first parameter, or an empty string when there is
        // none.
        ASSERT_EQ(p.GetParamCount(), static_cast<int>(c.params.size()));
        EXPECT_EQ(p.GetParam().mb_str(), c.params.empty() ? std::string() : c.params[0]);
        EXPECT_EQ(p.keyValues, c.keyValues);
    }
}

TEST(CmdLine, NumericValues) {
    wxCmdLineParser p;
    parse(p, {"-ll", "3", "-r", "wide"});
    long n = -1;
    EXPECT_TRUE(p.Found(L"ll", &n));
    EXPECT_EQ(n, 3);
    // A found option reports true even when its value is no number.
    EXPECT_TRUE(p.Found(L"r", &n));
    double d = 0;
    EXPECT_TRUE(p.Found(L"ll", &d));
    EXPECT_DOUBLE_EQ(d, 3.0);
    EXPECT_FALSE(p.Found(L"w", &n));
}

// Long names work in queries although they cannot be typed: the table links "savegame" to the "-s"
// that was parsed. An empty name finds nothing.
TEST(CmdLine, LongNameQueriesFindTheShortOption) {
    wxCmdLineParser p;
    parse(p, {"-s", "4", "-w"});
    long slot = 0;
    EXPECT_TRUE(p.Found(L"savegame", &slot));
    EXPECT_EQ(slot, 4);
    EXPECT_TRUE(p.Found(L"windowed"));
    EXPECT_FALSE(p.Found(L"resolution"));
    EXPECT_FALSE(p.Found(L""));
}

// A second Parse builds options and parameters anew from the stored arguments, so "game" is still
// counted once.
TEST(CmdLine, ParseAgainKeepsPairsButRebuildsOptions) {
    wxCmdLineParser p;
    parse(p, {"-A=1", "-w", "game"});
    EXPECT_EQ(p.Parse(), 0);
    EXPECT_EQ(p.GetParamCount(), 1);
    EXPECT_TRUE(p.Found(L"w"));
    EXPECT_EQ(p.keyValues.size(), 1u);

    // SetCmdLine appends; with argc of 1 it adds nothing.
    char prog[] = "player";
    char* only[] = {prog};
    // The first element is taken as the program name and skipped, so nothing is added.
    p.SetCmdLine(1, only);
    EXPECT_EQ(p.Parse(), 0);
    EXPECT_EQ(p.GetParamCount(), 1);
}

// A copy takes over the parsed options and parameters but starts with empty keyValues. Code that
// needs the pairs must read them from the original.
TEST(CmdLine, CopyLeavesPairsBehind) {
    wxCmdLineParser p;
    parse(p, {"-A=1", "-r", "x", "game"});
    wxCmdLineParser q(p);
    EXPECT_TRUE(q.keyValues.empty());
    wxString v;
    EXPECT_TRUE(q.Found(L"r", &v));
    EXPECT_EQ(v, wxString(L"x"));
    EXPECT_EQ(q.GetParam(), wxString(L"game"));
}

TEST(CmdLine, ConstructorFromArgv) {
    char prog[] = "player", a1[] = "file.brn";
    char* argv[] = {prog, a1};
    wxCmdLineParser p(2, argv);
    p.SetDesc(kTable);
    p.Parse();
    EXPECT_EQ(p.GetParam(), wxString(L"file.brn"));
    // Without arguments or a table, Parse still succeeds and there are no parameters.
    wxCmdLineParser empty;
    EXPECT_EQ(empty.Parse(), 0);
    EXPECT_EQ(empty.GetParamCount(), 0);
    EXPECT_EQ(empty.GetParam(), wxString());
}
