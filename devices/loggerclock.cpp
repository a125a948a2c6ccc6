/*
 * Decodes BCD clock registers into date-times that carry wall fields under a UTC spec, and
 * supplies the clock a mission start writes: the staged time, or the local time when none is
 * staged.
 */
#include "devices/loggerclock.h"

#include "foundation/bytes.h"
#include "foundation/core/wallclock.h"

namespace loggerclock {

int hour(uchar h)
{
    if (!testBit(h, 6))
        return bcdToBin(static_cast<uchar>(h & 0x3F));
    int hour = bcdToBin(static_cast<uchar>(h & 0x1F));
    if (testBit(h, 5))
        hour += 12;
    // Twelve o'clock is mapped after the PM offset: 0x52 (12 AM) gives 12 and becomes 0, 0x72 (12
    // PM) gives 24 and becomes 12.
    if (hour == 12)
        hour = 0;
    else if (hour == 24)
        hour = 12;
    return hour;
}

QDateTime dateTime(uchar second, uchar minute, uchar hourByte, uchar day, uchar month, uchar year)
{
    const QDate date(2000 + bcdToBin(year), bcdToBin(static_cast<uchar>(month & 0x3F)), bcdToBin(day));
    const QTime time(hour(hourByte), bcdToBin(minute), bcdToBin(second));
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, Qt::UTC);
}

QDateTime loggerTime(const QDateTime &t)
{
    if (!t.isValid())
        return QDateTime();
    return QDateTime(t.date(), t.time(), Qt::UTC);
}

QDateTime wholeMinute(const QDateTime &t)
{
    if (!t.isValid())
        return QDateTime();
    const QTime time = t.time();
    return QDateTime(t.date(), QTime(time.hour(), time.minute(), 0), Qt::UTC);
}

bool StagedClock::set(const QDateTime &time)
{
    m_time = loggerTime(time);
    return true;
}

QDateTime StagedClock::timeAtStart() const
{
    // With no time staged, each call reads the program clock anew, so two calls can differ.
    return m_time.isValid() ? m_time : vl::localNow();
}

} // namespace loggerclock
