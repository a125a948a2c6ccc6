/*
 * Converts between instants and wall-clock readings, holding a reading as plain fields in a
 * UTC-labelled date-time. Instant to reading is left to Qt's zone rules; the way back tries nearby
 * offsets and keeps those whose instant converts to the same fields again.
 */
#include "foundation/core/wallclock.h"

#include "foundation/core/clock.h"

#include <QVector>

#include <algorithm>

namespace vl {

namespace {
constexpr qint64 kDayMs = 24 * 3600 * 1000LL;
} // namespace

QDateTime toLocalWallTime(qint64 msecsSinceEpoch)
{
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime);
    return QDateTime(local.date(), local.time(), Qt::UTC);
}

QDateTime localNow()
{
    return toLocalWallTime(Clock::instance().currentMSecsSinceEpoch());
}

qint64 instantOfLocalWallTime(const QDateTime &wall, qint64 notAfterMs)
{
    const QDateTime fields(wall.date(), wall.time(), Qt::UTC);
    const qint64 asUtc = fields.toMSecsSinceEpoch();
    // Every offset the zone uses around that time is in force a day before or after it.
    QVector<qint64> instants;
    // With +3 h before an autumn change and +2 h after it, 02:30 gives 23:30 UTC the evening
    // before and 00:30 UTC. Both read 02:30, so notAfterMs decides.
    for (qint64 probe : {asUtc - kDayMs, asUtc + kDayMs}) {
        const int offset = QDateTime::fromMSecsSinceEpoch(probe, Qt::LocalTime).offsetFromUtc();
        const qint64 instant = asUtc - offset * 1000LL;
        if (toLocalWallTime(instant) == fields && !instants.contains(instant))
            instants.append(instant);
    }
    std::sort(instants.begin(), instants.end());
    for (int i = instants.size() - 1; i >= 0; --i) {
        if (instants.at(i) <= notAfterMs)
            return instants.at(i);
    }
    // Both readings lie after the limit, so the earlier one is the nearest to it.
    if (!instants.isEmpty())
        return instants.first();
    return QDateTime(fields.date(), fields.time(), Qt::LocalTime).toMSecsSinceEpoch();
}

int computerUtcOffsetSeconds(qint64 instantMs)
{
    return QDateTime::fromMSecsSinceEpoch(instantMs, Qt::LocalTime).offsetFromUtc();
}

QDateTime wallTimeAtOffset(qint64 instantMs, int offsetSeconds)
{
    return QDateTime::fromMSecsSinceEpoch(instantMs + offsetSeconds * 1000LL, Qt::UTC);
}

int wholeHours(int offsetSeconds)
{
    return offsetSeconds / 3600;
}

} // namespace vl
