// Dates in local time. Parts given by a script (constructors, parsing,
// month arithmetic) let mktime decide daylight saving, so a summer date is
// not put an hour off; a time the C library cannot break down, or a text
// strftime cannot fit, gives zero parts or empty text.

#include "zorbel/runtime/library/ZbDateTime.h"

#include <cstring>
#include <string>

#include "base/clock.h"

namespace {

const int kDaysBefore[2][13] = {{0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
                                {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366}};

// The millisecond counter's start: when the program started.
const TTimer gStarted;

// The parts from a time; a time localtime cannot break down leaves them zero.
void FromTime(zb_DateTime* d, int64_t time) {
    std::memset(&d->parts, 0, sizeof d->parts);
    d->time = time;
    const time_t t = static_cast<time_t>(time);
    if (!localtime_r(&t, &d->parts))
        std::memset(&d->parts, 0, sizeof d->parts);
}

// The time from the parts, which mktime normalises.
void FromParts(zb_DateTime* d) {
    d->parts.tm_isdst = -1;
    d->time = static_cast<int64_t>(mktime(&d->parts));
}

void FromValues(zb_DateTime* out, int32_t y, int32_t mm, int32_t d, int32_t h, int32_t m, int32_t s) {
    std::memset(out, 0, sizeof *out);
    out->parts.tm_year = y - 1900;
    out->parts.tm_mon = mm - 1;
    out->parts.tm_mday = d;
    out->parts.tm_hour = h;
    out->parts.tm_min = m;
    out->parts.tm_sec = s;
    FromParts(out);
}

void AddSecondsScaled(zb_DateTime* out, const zb_DateTime* tt, int32_t n, int64_t unit) {
    FromTime(out, tt->time + static_cast<int64_t>(n) * unit);
}

// strptime needs NUL-terminated text: the strings keep a NUL after their bytes.
const char* Text(const zb_string* s) { return s && s->data ? s->data : ""; }

// Parses into raw storage; true when the whole format matched.
bool ParseInto(zb_DateTime* out, const char* date, const char* format) {
    std::memset(out, 0, sizeof *out);
    const char* end = strptime(date, format, &out->parts);
    FromParts(out);
    return end != nullptr;
}

void Format(zb_string* out, const zb_DateTime* t, const char* format) {
    char text[100];
    const size_t n = *format ? strftime(text, sizeof text, format, &t->parts) : 0;
    text[n < sizeof text ? n : 0] = 0;
    zb_string::Init(out);
    out->Set(text);
}

}  // namespace

void zb_DateTime::Init(zb_DateTime* out) {
    std::memset(out, 0, sizeof *out);
    out->time = static_cast<int64_t>(mktime(&out->parts));
}

void zb_DateTime::Init_1(zb_DateTime* out, int32_t y, int32_t mm, int32_t d) { FromValues(out, y, mm, d, 0, 0, 0); }

void zb_DateTime::Init_2(zb_DateTime* out, int32_t y, int32_t mm, int32_t d, int32_t h, int32_t m, int32_t s) {
    FromValues(out, y, mm, d, h, m, s);
}

bool zb_DateTime::IsLeapYear(int32_t year) {
    if (year < 1 || year > 9999)
        return false;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t zb_DateTime::DaysInMonth(int32_t year, int32_t month) {
    if (month < 1 || month > 12)
        return 0;
    const int* days = kDaysBefore[IsLeapYear(year) ? 1 : 0];
    return days[month] - days[month - 1];
}

namespace {

void AddMonthsWide(zb_DateTime* out, const zb_DateTime* tt, int64_t months) {
    zb_DateTime d = *tt;
    const int64_t total = static_cast<int64_t>(d.parts.tm_mon) + months;
    int64_t yearMove = total / 12, month = total % 12;
    if (month < 0)
        month += 12, yearMove -= 1;
    d.parts.tm_year = static_cast<int>(d.parts.tm_year + yearMove);
    d.parts.tm_mon = static_cast<int>(month);
    const int32_t length = zb_DateTime::DaysInMonth(d.parts.tm_year + 1900, d.parts.tm_mon + 1);
    if (d.parts.tm_mday > length)
        d.parts.tm_mday = length;
    FromParts(&d);
    FromTime(out, d.time);
}

}  // namespace

void zb_DateTime::AddYears(zb_DateTime* out, const zb_DateTime* tt, int32_t years) {
    AddMonthsWide(out, tt, static_cast<int64_t>(years) * 12);
}

void zb_DateTime::AddMonths(zb_DateTime* out, const zb_DateTime* tt, int32_t months) { AddMonthsWide(out, tt, months); }

void zb_DateTime::AddDays(zb_DateTime* out, const zb_DateTime* tt, int32_t days) {
    AddSecondsScaled(out, tt, days, 86400);
}
void zb_DateTime::AddHours(zb_DateTime* out, const zb_DateTime* tt, int32_t hours) {
    AddSecondsScaled(out, tt, hours, 3600);
}
void zb_DateTime::AddMinutes(zb_DateTime* out, const zb_DateTime* tt, int32_t min) {
    AddSecondsScaled(out, tt, min, 60);
}
void zb_DateTime::AddSeconds(zb_DateTime* out, const zb_DateTime* tt, int32_t sec) {
    AddSecondsScaled(out, tt, sec, 1);
}

void zb_DateTime::ToString_1(zb_string* out, const zb_DateTime* t) { Format(out, t, "%c"); }

void zb_DateTime::ToString_2(zb_string* out, const zb_DateTime* t, const zb_string* format) {
    // A format with a NUL inside ends there, as strftime reads it.
    Format(out, t, Text(format));
}

void zb_DateTime::Parse_1(zb_DateTime* out, const zb_string* date) { ParseInto(out, Text(date), "%Y/%m/%d %H:%M:%S"); }

void zb_DateTime::Parse_2(zb_DateTime* out, const zb_string* date, const zb_string* format) {
    ParseInto(out, Text(date), Text(format));
}

bool zb_DateTime::TryParse(const zb_string* date, const zb_string* format, zb_DateTime* ref_dateTime) {
    return ParseInto(ref_dateTime, Text(date), Text(format));
}

double zb_DateTime::Diff(const zb_DateTime* a, const zb_DateTime* b) {
    return difftime(static_cast<time_t>(a->time), static_cast<time_t>(b->time));
}

void zb_DateTime::F_Now(zb_DateTime* out) { FromTime(out, static_cast<int64_t>(std::time(nullptr))); }

int32_t zb_DateTime::F_Seconds(const zb_DateTime* t) { return t->parts.tm_sec; }
int32_t zb_DateTime::F_Minutes(const zb_DateTime* t) { return t->parts.tm_min; }
int32_t zb_DateTime::F_Hours(const zb_DateTime* t) { return t->parts.tm_hour; }
int32_t zb_DateTime::F_Day(const zb_DateTime* t) { return t->parts.tm_mday; }
int32_t zb_DateTime::F_WeekDay(const zb_DateTime* t) { return t->parts.tm_wday + 1; }
int32_t zb_DateTime::F_YearDay(const zb_DateTime* t) { return t->parts.tm_yday + 1; }
int32_t zb_DateTime::F_Month(const zb_DateTime* t) { return t->parts.tm_mon + 1; }
int32_t zb_DateTime::F_Year(const zb_DateTime* t) { return t->parts.tm_year + 1900; }
int32_t zb_DateTime::F_CurrentMilliseconds() { return static_cast<int32_t>(gStarted.GetTime()); }
