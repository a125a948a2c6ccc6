/*
 * Converts between a count of seconds and calendar fields by integer arithmetic alone. Both
 * directions rest on the same fourth-year leap rule and the same count of earlier leap days, so a
 * change in one must be matched in the other.
 */
#include "foundation/vt/datetimefields.h"

namespace {
const uint8_t kLeapMonths[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const uint8_t kCommonMonths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// Пн Вт Ср Чт Пт Сб Вс
const char *const kWeekdays[7] = {"\xCF\xED", "\xC2\xF2", "\xD1\xF0", "\xD7\xF2",
                                  "\xCF\xF2", "\xD1\xE1", "\xC2\xF1"};
} // namespace

DateTimeFields dateFromSeconds(uint32_t v)
{
    DateTimeFields f;
    const uint32_t days = v / 86400;
    f.second = uint8_t(v % 60);
    f.minute = uint8_t((v / 60) % 60);
    f.hour = uint8_t(v / 3600 - 24 * days);
    // Four years have 1461 days. Day 365 gives 1460 / 1461 = 0, still in leap year 0, and day 366
    // gives 1464 / 1461 = 1.
    const uint32_t year = (4 * uint64_t(days)) / 1461;
    // Takes off the days before this year and counts from 1: for day 366, (1461 + 3) / 4 = 366, so
    // the result is 1.
    uint32_t dayOfYear = days - uint32_t((1461 * uint64_t(year) + 3) / 4) + 1;
    const uint8_t *lengths = (year % 4 == 0) ? kLeapMonths : kCommonMonths;
    int month = 0;
    while (month < 11 && dayOfYear > lengths[month]) {
        dayOfYear -= lengths[month];
        ++month;
    }
    f.year = uint8_t(year);
    f.month = uint8_t(month + 1);
    f.day = uint8_t(dayOfYear);
    // Day 0 was a Saturday, index 5.
    f.weekday = uint8_t((days + 5) % 7);
    return f;
}

int daysInMonth(const DateTimeFields &f)
{
    // A month outside 1..12 is treated as January, which keeps the table index valid.
    const int m = (f.month >= 1 && f.month <= 12) ? f.month - 1 : 0;
    return (f.year % 4 == 0) ? kLeapMonths[m] : kCommonMonths[m];
}

uint32_t secondsFromDate(const DateTimeFields &f)
{
    uint64_t days = 365u * uint64_t(f.year) + (uint64_t(f.year) + 3) / 4;
    for (int m = 1; m < f.month && m <= 12; ++m)
        days += kCommonMonths[m - 1];
    if (f.year % 4 == 0 && f.month >= 3)
        days += 1;
    days += uint64_t(f.day) - 1;
    return uint32_t(days * 86400 + f.hour * 3600u + f.minute * 60u + f.second);
}

const char *weekdayName(int weekday)
{
    return (weekday >= 0 && weekday < 7) ? kWeekdays[weekday] : "";
}
