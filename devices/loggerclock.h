#pragma once

#include <QDateTime>
#include <QtGlobal>

// The packed-BCD real-time clock of the DS1921 and DS1922/DS1923 loggers, the way the
// drivers hold logger times (a QDateTime with the Qt::UTC spec carrying the logger's own
// clock fields, so that adding seconds never crosses a daylight-saving change) and the clock
// they stage for a mission start.
namespace loggerclock {

// Hour byte: bit 6 set is the 12-hour form (bit 5 PM, bits 4..0 the hour 1..12), bit 6
// clear the 24-hour form in bits 5..0. Answers 0..23.
int hour(uchar h);

// Seconds, minutes, hours, day of month, month (bits 5..0) and year (2000 + two digits)
// in BCD; invalid for an impossible date or time.
QDateTime dateTime(uchar second, uchar minute, uchar hour, uchar day, uchar month, uchar year);

// A time with the same wall fields as a logger time; invalid stays invalid.
QDateTime loggerTime(const QDateTime &t);

// The time cut to its whole minute.
QDateTime wholeMinute(const QDateTime &t);

// The clock a driver stages for a mission start: a time to set, held as a logger time (the
// logger clock has no zone: the wall fields as given), or none, and the start sets the
// program clock's local time at its moment.
class StagedClock
{
public:
    QDateTime time() const { return m_time; }
    // True: the logger clock takes every time; an invalid one stages none.
    bool set(const QDateTime &time);
    // The time a start sets, and a planned start counts from.
    QDateTime timeAtStart() const;

private:
    QDateTime m_time;
};

} // namespace loggerclock
