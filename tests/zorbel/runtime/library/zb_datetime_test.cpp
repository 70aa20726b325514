// DateTime from compiled scripts under fixed time zones: parts, parsing,
// calendar arithmetic across daylight saving, formatting limits.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "zorbel/runtime/library/ZbDateTime.h"
#include "zorbel/runtime/library/zbLibraryTest.h"

using namespace zblib;

namespace {

// Sets TZ for one scope and restores it after.
class Zone {
public:
    // The old value of TZ is taken before the new one is set, and the destructor puts it back, so
    // a test only has to keep the object alive while it uses local time. TZ belongs to the whole
    // process, so two zones may only be nested, never overlap.
    explicit Zone(const char* zone) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        // Copied into a string because setenv may overwrite or free the text getenv returned.
        if (had_)
            old_ = old;
        setenv("TZ", zone, 1);
        // The C library keeps its own decoded copy of the zone. tzset makes it read TZ again;
        // without it conversions could go on in the previous zone.
        tzset();
    }
    ~Zone() {
        // An unset TZ and an empty one are different settings, so had_ decides between restoring a
        // value and removing the variable.
        if (had_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// The body becomes the inside of a script's Main, which returns 1 when all its conditions hold and
// 0 otherwise.
struct DateRow {
    const char* name;
    const char* body;
};

// The rows run under UTC and Berlin time, so each expectation must hold in both. 29 February 2024
// is day 31 + 29 = 60 of its year and a Thursday; WeekDay 5 for it means that Sunday counts as 1.
// Month arithmetic cuts the day to the length of the target month: 31 January 2024 plus one month
// gives 29 February. In the last row 30000 days are 2592000000 seconds, more than a signed 32-bit
// product holds, and the right sum lies 82 years on, in 2106.
const DateRow kRows[] = {
    {"parse", "DateTime d = DateTime.Parse(\"2024/02/29 13:05:00\"); if (d.Year == 2024 && d.Month == 2 && d.Day == 29 "
              "&& d.Hours == 13 && d.Minutes == 5 && d.WeekDay == 5 && d.YearDay == 60) { return 1; } return 0;"},
    {"try parse refuses",
     "DateTime d = DateTime(); if (!DateTime.TryParse(\"2024-02-29\", \"%Y/%m/%d\", ref d) && "
     "DateTime.TryParse(\"2024/02/29\", \"%Y/%m/%d\", ref d) && d.Day == 29) { return 1; } return 0;"},
    {"month ends",
     "DateTime a = DateTime.AddMonths(DateTime(2024, 1, 31), 1); DateTime b = DateTime.AddMonths(DateTime(2024, 1, "
     "15), -1); DateTime c = DateTime.AddYears(DateTime(2024, 1, 15), -1); DateTime e = "
     "DateTime.AddMonths(DateTime(2000, 1, 31), 1); if (a.Month == 2 && a.Day == 29 && b.Year == 2023 && b.Month == 12 "
     "&& b.Day == 15 && c.Year == 2023 && e.Day == 29) { return 1; } return 0;"},
    {"leap february next year", "DateTime a = DateTime.AddYears(DateTime(2024, 2, 29), 1); if (a.Month == 2 && a.Day "
                                "== 28) { return 1; } return 0;"},
    {"minutes and diff", "DateTime a = DateTime(2024, 3, 1, 10, 0, 0); DateTime b = DateTime.AddMinutes(a, 2); "
                         "DateTime c = DateTime.AddDays(a, 1); if (DateTime.Diff(b, a) == double(120) && "
                         "DateTime.Diff(a, c) == double(-86400)) { return 1; } return 0;"},
    {"days in month",
     "if (DateTime.DaysInMonth(2000, 2) == 29 && DateTime.DaysInMonth(1900, 2) == 28 && DateTime.DaysInMonth(2023, 13) "
     "== 0 && !DateTime.IsLeapYear(0) && DateTime.IsLeapYear(2000)) { return 1; } return 0;"},
    {"format", "DateTime a = DateTime(2024, 7, 15, 8, 30, 0); if (a.ToString(\"%Y-%m-%d %H:%M\") == \"2024-07-15 "
               "08:30\") { return 1; } return 0;"},
    {"summer parts keep their hour",
     "DateTime a = DateTime(2024, 7, 15, 0, 30, 0); DateTime p = DateTime.Parse(\"2024/07/15 00:30:00\"); if (a.Hours "
     "== 0 && a.Day == 15 && p.Hours == 0 && p.Day == 15) { return 1; } return 0;"},
    {"months across daylight saving keep the wall clock",
     "DateTime a = DateTime.AddMonths(DateTime(2024, 7, 15, 0, 30, 0), 6); DateTime b = "
     "DateTime.AddMonths(DateTime(2024, 1, 15, 0, 30, 0), 6); if (a.Year == 2025 && a.Month == 1 && a.Day == 15 && "
     "a.Hours == 0 && b.Month == 7 && b.Hours == 0) { return 1; } return 0;"},
    {"multiplication does not wrap", "DateTime a = DateTime(2024, 1, 1); DateTime b = DateTime.AddDays(a, 30000); if "
                                     "(b.Year == 2106) { return 1; } return 0;"},
};

}  // namespace

TEST(ZbDateTime, PartsParsingAndArithmeticInUtc) {
    Zone zone("UTC");
    ExpectMainsReturnOne(kRows);
}

// The same rows as in UTC, now with a zone that has summer time, so a July time read with the
// wrong offset would show as another hour or day.
TEST(ZbDateTime, PartsParsingAndArithmeticInBerlin) {
    Zone zone("Europe/Berlin");
    ExpectMainsReturnOne(kRows);
    // Hours added across the change to summer time move the wall clock.
    const DateRow change[] = {{"hours across the change",
                               "DateTime a = DateTime(2024, 3, 31, 1, 30, 0); DateTime b = DateTime.AddHours(a, "
                               "1); if (b.Hours == 3) { return 1; } return 0;"}};
    // On 31 March 2024 Berlin clocks jump from 02:00 to 03:00. One elapsed hour after 01:30 is
    // therefore 03:30, whereas adding months keeps the clock reading.
    ExpectMainsReturnOne(change);
}

TEST(ZbDateTime, OverlongFormatsAndUnrepresentableTimesAreEmpty) {
    Zone zone("UTC");
    zb_DateTime d;
    zb_DateTime::Init_1(&d, 2024, 1, 1);
    zb_string text;
    zb_string format{};
    // The format expands to 120 + 4 = 124 characters, which is past what ToString_2 produces; the
    // result must be empty, not a cut-off text.
    format.Set(std::string(120, 'x') + "%Y");
    zb_DateTime::ToString_2(&text, &d, &format);
    EXPECT_EQ(text.View(), "");
    zb_string::CleanUp(&text);
    zb_string::CleanUp(&format);
    // A time far beyond any year an int holds cannot be broken down.
    zb_DateTime far;
    zb_DateTime start = d;
    // Half the range is about 4.6e18 seconds, or some 146 thousand million years, well past a
    // 32-bit year, and it leaves room for the added second without overflow.
    start.time = INT64_MAX / 2;
    zb_DateTime::AddSeconds(&far, &start, 1);
    // These are the readings of an all-zero broken-down time: struct tm counts years from 1900,
    // and its day of the month, which normally starts at 1, stays 0.
    EXPECT_EQ(zb_DateTime::F_Year(&far), 1900);
    EXPECT_EQ(zb_DateTime::F_Day(&far), 0);
    zb_DateTime::ToString_1(&text, &far);
    zb_string::CleanUp(&text);
}
