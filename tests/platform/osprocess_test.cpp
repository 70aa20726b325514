/*
 * Checks how brnos starts other programs, using real child processes. RunProcess waits for the
 * child and reports its exit code and output, while OpenUrl starts an opener that runs on by
 * itself, so that test has to wait for a result file. In both, arguments must reach the program
 * unchanged, with no shell reading them.
 */
#include "platform/os/osprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "testutil/fsutil.h"

TEST(RunProcess, ReportsExitCodeOfAStartedChild) {
    int status = -1;
    EXPECT_TRUE(brnos::RunProcess({"true"}, nullptr, 0, &status));
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(brnos::RunProcess({"sh", "-c", "exit 3"}, nullptr, 0, &status));
    EXPECT_EQ(status, 3);
}

TEST(RunProcess, AProgramThatCannotStartIsAFailure) {
    struct Case {
        std::vector<std::string> argv;
    } cases[] = {
        {{"brn-no-such-program-xyz"}},
        {{"/nonexistent/dir/prog"}},
        {{"/tmp"}},  // a directory is not executable
        {{""}},
        {{}},
    };
    for (const Case& c : cases) {
        std::string err;
        // An unlikely value, so the check below shows that a failed start leaves the status
        // untouched.
        int status = 12345;
        EXPECT_FALSE(brnos::RunProcess(c.argv, nullptr, 0, &status, &err)) << (c.argv.empty() ? "" : c.argv[0]);
        EXPECT_FALSE(err.empty());
        EXPECT_EQ(status, 12345);
    }
}

TEST(RunProcess, CollectsOutputAndErrorsUpToTheLimit) {
    std::string out;
    ASSERT_TRUE(brnos::RunProcess({"sh", "-c", "printf out; printf err >&2"}, &out, 4096, nullptr));
    // Standard output and standard error end up in the same string.
    EXPECT_EQ(out, "outerr");

    // Far more than a pipe holds: the child must not block, only the first bytes are kept.
    std::string big;
    int status = -1;
    ASSERT_TRUE(brnos::RunProcess({"sh", "-c", "head -c 300000 /dev/zero | tr '\\0' x"}, &big, 4096, &status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(big, std::string(4096, 'x'));
}

TEST(RunProcess, ArgumentsAreNotInterpretedByAShell) {
    std::string out;
    ASSERT_TRUE(brnos::RunProcess({"printf", "%s|", "a b", "$(echo no)", ";x"}, &out, 4096, nullptr));
    // printf reuses its format for each argument, so every "|" closes one argument exactly as the
    // child received it.
    EXPECT_EQ(out, "a b|$(echo no)|;x|");
}

// The scheme is matched without regard to case and something must follow the "//". Blanks and line
// breaks are refused anywhere in the URL.
TEST(WebUrl, OnlyHttpAndHttpsAreOpened) {
    struct Case {
        const char* url;
        bool ok;
    } cases[] = {
        {"http://example.org", true},
        {"https://example.org/a?b=c&d=e#f", true},
        {"HTTPS://EXAMPLE.ORG", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://example.org", false},
        {"-h", false},
        {"", false},
        {"https://exa mple.org", false},
        {"https://example.org/\nrm", false},
        {"httpx://example.org", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(brnos::IsWebUrl(c.url), c.ok) << c.url;
    }
}

TEST(OpenUrl, TheOpenerGetsTheUrlAsItsOnlyArgument) {
    brntest::TempDir dir("brn_opener");
    ASSERT_FALSE(dir.path().empty());
    std::string script = dir / "opener";
    std::string result = dir / "args";
    {
        // The block closes the script before it is run; Linux refuses to execute a file that is
        // still open for writing.
        std::ofstream f(script);
        // The script writes its argument count and arguments to a .part file and then renames it,
        // so once the result exists it is complete.
        f << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > " << result << ".part && mv " << result << ".part " << result
          << "\n";
    }
    chmod(script.c_str(), 0700);

    const std::string url = "https://example.org/a b;$(touch x)";
    EXPECT_FALSE(brnos::OpenUrl(url, script.c_str()));  // blank: no valid URL
    const std::string good = "https://example.org/?q=$(touch%20x);ls&x='y'";
    ASSERT_TRUE(brnos::OpenUrl(good, script.c_str()));
    // The opener runs detached; give it a bounded time to write its arguments.
    for (int i = 0; i < 1000 && access(result.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The leading 1 is the argument count: the URL arrived whole, with its $( ), semicolon and
    // quotes unexpanded.
    EXPECT_EQ(brntest::readBytes(result), "1|" + good + "|");

    EXPECT_FALSE(brnos::OpenUrl("file:///etc/passwd", script.c_str()));
    EXPECT_FALSE(brnos::OpenUrl("https://example.org", "/nonexistent/opener"));
}
