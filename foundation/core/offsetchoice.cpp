/*
 * Resolves a UTC offset at a given instant, from the computer's clock settings on each call or
 * from stored seconds; the hours and wall time both derive from that result.
 */
#include "foundation/core/offsetchoice.h"

#include "foundation/core/wallclock.h"

namespace vl {

OffsetChoice OffsetChoice::fixed(int offsetSeconds)
{
    OffsetChoice choice;
    choice.m_followsComputer = false;
    choice.m_fixedSeconds = offsetSeconds;
    return choice;
}

int OffsetChoice::offsetSeconds(qint64 instantMs) const
{
    return m_followsComputer ? computerUtcOffsetSeconds(instantMs) : m_fixedSeconds;
}

int OffsetChoice::hours(qint64 instantMs) const
{
    return wholeHours(offsetSeconds(instantMs));
}

QDateTime OffsetChoice::wallTime(qint64 instantMs) const
{
    return wallTimeAtOffset(instantMs, offsetSeconds(instantMs));
}

void OffsetChoice::setHours(int hours, qint64 instantMs)
{
    m_followsComputer = hours == wholeHours(computerUtcOffsetSeconds(instantMs));
    // Drops the minutes of an earlier fixed offset: 19800 set to 5 hours becomes 18000, unread by
    // offsetSeconds() while following.
    m_fixedSeconds = hours * 3600;
}

} // namespace vl
