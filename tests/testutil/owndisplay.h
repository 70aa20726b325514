#pragma once
// Runs one test of this test program again on an X server of its own. What
// belongs to the display, the clipboard and the focus, is shared by every
// test program on the one virtual display the suites run on: another
// program's copy replaces the clipboard between two steps of a test.
//
//   TEST(Box, Clipboard) {
//       BRN_ON_OWN_DISPLAY();
//       ...
//   }
//
// A program the test starts (the player) gets a server of its own through
// ownDisplayPrefix() before its command.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testutil/fsutil.h"

namespace brntest {

inline bool OnOwnDisplay() { return std::getenv("BRN_TEST_OWN_DISPLAY") != nullptr; }

// xvfb-run with a screen of the size, to put before a command. The number
// only spreads the search for a free display.
inline std::string ownDisplayPrefix(int base, const std::string& screen = "640x480x24") {
    return "xvfb-run -a -n " + std::to_string(base + getpid() % 20000) + " -s '-screen 0 " + screen + "'";
}

// For a player whose controller places the pointer with createEvent: on the
// display the suites share, a window of another program opening or closing
// over the player's sends it the real pointer's position (the middle of its
// window), which replaces the one placed before a click.
inline std::string pointerDisplayPrefix() { return ownDisplayPrefix(520); }

// The running test's full name, Suite.Name.
inline std::string currentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name();
}

// `leakCheck` false: the child's sanitizer leak check stays off, as for the
// player's runs. A child that draws ends right after Mesa's threads do, and
// there the leak checker's tracer crashes (the suite's own process, which
// ends long after, checks the rest).
inline void ExpectPassesOnOwnDisplay(const std::string& test, bool leakCheck = true) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(error) << "cannot find this test program";
    const std::string out = ::testing::TempDir() + "owndisplay_" + std::to_string(getpid()) + ".txt";
    // The child runs the one test, whatever share of the suite this run has.
    const std::string command = std::string(leakCheck ? "" : "ASAN_OPTIONS=detect_leaks=0 ") +
                                "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX BRN_TEST_OWN_DISPLAY=1 " +
                                ownDisplayPrefix(300) + " '" + self + "' --gtest_filter=" + test + " >'" + out +
                                "' 2>&1";
    const int raw = std::system(command.c_str());
    const std::string output = readBytes(out);
    std::remove(out.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace brntest

// Runs the rest of the test on a server of its own, in a child run of this
// program; here it only checks that the child passed.
#define BRN_ON_OWN_DISPLAY()                                                      \
    do {                                                                          \
        if (!brntest::OnOwnDisplay())                                             \
            return brntest::ExpectPassesOnOwnDisplay(brntest::currentTestName()); \
    } while (0)
