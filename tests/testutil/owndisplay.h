#pragma once
// Runs one test of this test program again on an X server of its own. What
// belongs to the display, the clipboard and the focus, is shared by every
// test program on the one virtual display the suites run on: another
// program's copy replaces the clipboard between two steps of a test.
//
//   TEST(Box, Clipboard) {
//       if (!brntest::OnOwnDisplay())
//           return brntest::ExpectPassesOnOwnDisplay("Box.Clipboard");
//       ...
//   }

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testutil/fsutil.h"

namespace brntest {

inline bool OnOwnDisplay() { return std::getenv("BRN_TEST_OWN_DISPLAY") != nullptr; }

inline void ExpectPassesOnOwnDisplay(const std::string& test) {
    std::error_code error;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe", error).string();
    ASSERT_FALSE(error) << "cannot find this test program";
    const std::string out = ::testing::TempDir() + "owndisplay_" + std::to_string(getpid()) + ".txt";
    // The number only spreads the search for a free display.
    const std::string command = "BRN_TEST_OWN_DISPLAY=1 xvfb-run -a -n " + std::to_string(300 + getpid() % 20000) +
                                " -s '-screen 0 640x480x24' '" + self + "' --gtest_filter=" + test + " >'" + out +
                                "' 2>&1";
    const int raw = std::system(command.c_str());
    const std::string output = readBytes(out);
    std::remove(out.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << output;
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

}  // namespace brntest
