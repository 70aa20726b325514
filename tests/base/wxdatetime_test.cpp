/*
 * Checks that the clock reads later than September 2020 and that conversion returns the caller's
 * own struct, filled in.
 */
#include "base/wxdatetime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>

TEST(wxDateTimeTest, NowAndLocalTime) {
    int64_t now = wxDateTime::GetTimeNow();
    EXPECT_GT(now, 1600000000);
    time_t t = static_cast<time_t>(now);
    tm out{};
    EXPECT_EQ(wxDateTime::ToStruct(&t, &out), &out);
    EXPECT_GE(out.tm_year, 120);
    ASSERT_NE(wxDateTime::GetTmNow(), nullptr);
}
