#pragma once

#include <QDate>
#include <QDateTime>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace onewire {
namespace emu {

// Time arithmetic of the emulated loggers' clocks. A BCD clock counts milliseconds from
// 2000-01-01 00:00:00 of its own fields (no time zone) and wraps after 2199-12-31.
namespace chiptime {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kDay = 86400 * kSecond;

qint64 floorDiv(qint64 a, qint64 b);
qint64 posMod(qint64 a, qint64 b);

const QDate &epochDate(); // 2000-01-01
qint64 rtcSpan();         // 2000-01-01 .. 2200-01-01 in milliseconds

int fromBcd(uint8_t v);
uint8_t toBcd(int v);

// The clock's fields as a Qt::UTC date-time, the linear time wrapped into its span.
QDateTime fieldsTime(qint64 linear);
// The fields as the clock is set to them: dates before 2000 (or invalid) give 2000-01-01,
// dates after 2199 give 2199-12-31. *date receives the date used.
qint64 linearOfFields(const QDateTime &fields, QDate *date = nullptr);

// Seconds, minutes, hours (12-hour form when asked), date, month with the century bit, year.
std::array<uint8_t, 6> bcdFields(qint64 linear, bool twelveHour);
// The time of day the seconds, minutes and hours bytes name, each field clamped into its
// range; *twelveHour receives the hours byte's 12-hour bit.
qint64 timeOfDayOfBcd(uint8_t seconds, uint8_t minutes, uint8_t hours, bool *twelveHour);
// Days since 2000-01-01 of the date, month/century and year bytes, each clamped into its range.
qint64 daysOfBcd(uint8_t date, uint8_t monthCentury, uint8_t year);

} // namespace chiptime
} // namespace emu
} // namespace onewire
