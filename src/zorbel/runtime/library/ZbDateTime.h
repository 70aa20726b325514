/*
 * Keeps a calendar breakdown and a second count side by side, with static functions that hand
 * results back through out pointers. Shifts by days or smaller units add to the seconds and
 * rebuild the parts, while month and year shifts edit the parts and let mktime derive the seconds.
 * The part readers use only parts and Diff uses only time, so whoever changes one must recompute
 * the other.
 */
#pragma once
// DateTime: a broken-down local time and its seconds since 1970, kept in
// agreement; a thin layer over the C library's local-time functions.

#include <cstdint>
#include <ctime>

#include "zorbel/zbStruct.h"

struct zb_DateTime {
    struct tm parts;
    int64_t time;

    static void Init(zb_DateTime* out);
    static void Init_1(zb_DateTime* out, int32_t y, int32_t mm, int32_t d);
    static void Init_2(zb_DateTime* out, int32_t y, int32_t mm, int32_t d, int32_t h, int32_t m, int32_t s);
    static bool IsLeapYear(int32_t year);
    static int32_t DaysInMonth(int32_t year, int32_t month);
    static void AddYears(zb_DateTime* out, const zb_DateTime* tt, int32_t years);
    // The day is cut to the new month's length: 31 January 2023 plus 1 month is 28 February, and
    // minus 13 months is 31 December 2021.
    static void AddMonths(zb_DateTime* out, const zb_DateTime* tt, int32_t months);
    static void AddDays(zb_DateTime* out, const zb_DateTime* tt, int32_t days);
    static void AddHours(zb_DateTime* out, const zb_DateTime* tt, int32_t hours);
    static void AddMinutes(zb_DateTime* out, const zb_DateTime* tt, int32_t min);
    static void AddSeconds(zb_DateTime* out, const zb_DateTime* tt, int32_t sec);
    static void ToString_1(zb_string* out, const zb_DateTime* t);
    static void ToString_2(zb_string* out, const zb_DateTime* t, const zb_string* format);
    static void Parse_1(zb_DateTime* out, const zb_string* date);
    static void Parse_2(zb_DateTime* out, const zb_string* date, const zb_string* format);
    // ref_dateTime is overwritten even when the result is false.
    static bool TryParse(const zb_string* date, const zb_string* format, zb_DateTime* ref_dateTime);
    static double Diff(const zb_DateTime* a, const zb_DateTime* b);
    static void F_Now(zb_DateTime* out);
    static int32_t F_Seconds(const zb_DateTime* t);
    static int32_t F_Minutes(const zb_DateTime* t);
    static int32_t F_Hours(const zb_DateTime* t);
    static int32_t F_Day(const zb_DateTime* t);
    static int32_t F_WeekDay(const zb_DateTime* t);
    static int32_t F_YearDay(const zb_DateTime* t);
    static int32_t F_Month(const zb_DateTime* t);
    static int32_t F_Year(const zb_DateTime* t);
    static int32_t F_CurrentMilliseconds();
};
static_assert(sizeof(zb_DateTime) == 64, "DateTime values are 64 bytes");
