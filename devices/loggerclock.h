#pragma once

#include <QDateTime>
#include <QtGlobal>

// The packed-BCD real-time clock of the DS1921 and DS1922/DS1923 loggers and the way the
// drivers hold logger times: a QDateTime with the Qt::UTC spec carrying the logger's own
// clock fields, so that adding seconds never crosses a daylight-saving change.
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

} // namespace loggerclock
