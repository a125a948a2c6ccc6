#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

// Time units in milliseconds, the unit of the virtual clock and of QDateTime arithmetic.
constexpr qint64 kSecondMs = 1000;
constexpr qint64 kMinuteMs = 60 * kSecondMs;
constexpr qint64 kHourMs = 60 * kMinuteMs;
constexpr qint64 kDayMs = 24 * kHourMs;

// A time given by its fields as read in UTC: a logger's clock, a stamp, a wall time that no
// zone or daylight saving may shift.
inline QDateTime utc(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
}

// The same time as milliseconds since 1970-01-01 00:00:00 UTC.
inline qint64 utcMs(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0)
{
    return utc(y, mo, d, h, mi, s, ms).toMSecsSinceEpoch();
}
