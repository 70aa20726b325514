/*
 * Checks how a command line is cut into arguments, what running it returns and collects, and which
 * addresses the browser starter turns down. The execution tests start real programs such as sh,
 * printf and head, so these must be on the path.
 */
#include "base/wxprocess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/wxlog.h"

// A single blank outside quotes ends an argument, so two in a row leave an empty one between them.
// Quotes are removed and join their neighbours: a"b c"d gives "ab cd".
TEST(Execute, CommandSplitting) {
    struct Case {
        std::string command;
        std::vector<std::string> args;
    } cases[] = {
        {"ls", {"ls"}},
        {"ls \"my dir\"", {"ls", "my dir"}},
        {"ls  x", {"ls", "", "x"}},
        {" ls", {"", "ls"}},
        {"ls x ", {"ls", "x", ""}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"echo \"\"", {"echo", ""}},
        {"echo \"unterminated arg", {"echo", "unterminated arg"}},
        {"a\\ b", {"a\\", "b"}},  // no escape character
        {"", {""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(wxSplitCommand(c.command), c.args) << c.command;
    }
}

TEST(Execute, ReturnsZeroOnceTheChildEndedAndMinusOneWhenItCannotStart) {
    EXPECT_EQ(wxExecute(L"true"), 0);
    EXPECT_EQ(wxExecute(L"false"), 0);  // the exit status is not reported
    EXPECT_EQ(wxExecute(L"brn-no-such-program-xyz"), -1);
    // The leading blank makes the first argument empty, and that is the program name.
    EXPECT_EQ(wxExecute(L" true"), -1);  // empty program name
    std::string out = "old", err = "untouched";
    EXPECT_EQ(wxExecute(L"brn-no-such-program-xyz arg", out, err), -1);
    EXPECT_EQ(err, "untouched");
}

TEST(Execute, OutputOfBothStreamsUpToTheLimit) {
    std::string out, err = "untouched";
    ASSERT_EQ(wxExecute(L"sh -c \"printf 'my dir'; printf E >&2\"", out, err), 0);
    // Standard error is collected into out as well; err is left alone.
    EXPECT_EQ(out, "my dirE");
    EXPECT_EQ(err, "untouched");
    // The quoted argument arrives as one argument, blank included, with no shell in between.
    ASSERT_EQ(wxExecute(L"printf \"%s|\" \"a b\" $HOME ;", out, err), 0);
    EXPECT_EQ(out, "a b|$HOME|;|");
    ASSERT_EQ(wxExecute(L"head -c 100000 /dev/zero", out, err), 0);
    // The child writes 100000 bytes and still ends normally, but only 4096 are kept.
    EXPECT_EQ(out.size(), 4096u);
}

TEST(Browser, OnlyWebLinksAreHandedOn) {
    // Each entry must be refused, so a passing run opens no browser.
    const char* refused[] = {nullptr,
                             "",
                             "file:///etc/passwd",
                             "ftp://example.org",
                             "open -a Calculator",
                             "https://example.org/a b",
                             "-https://example.org"};
    for (const char* url : refused) {
        EXPECT_FALSE(startDefaultBrowser(url)) << (url ? url : "(null)");
    }
    EXPECT_FALSE(wxLaunchDefaultBrowser(L"javascript:alert(1)"));
}
