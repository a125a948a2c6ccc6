#pragma once

#include <cstdint>

// A moment broken down from seconds since 2000-01-01 00:00:00 (every fourth year a leap year,
// which holds up to 2099).
struct DateTimeFields
{
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t day = 1;     // 1..31
    uint8_t month = 1;   // 1..12
    uint8_t year = 0;    // counted from 2000
    uint8_t weekday = 5; // 0 = Monday
};

// Largest value that still has a date before 2100.
constexpr uint32_t kVtDateTimeLimit = 3155759999u;

DateTimeFields dateFromSeconds(uint32_t seconds);
int daysInMonth(const DateTimeFields &fields);
// Inverse of dateFromSeconds for fields within their ranges.
uint32_t secondsFromDate(const DateTimeFields &fields);
// "Пн" .. "Вс" in Windows-1251, index 0 = Monday.
const char *weekdayName(int weekday);
