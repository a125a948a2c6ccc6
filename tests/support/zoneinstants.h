#pragma once

#include "tests/support/testtime.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

// A zone of the tz database at one instant: the computer's offset then, and the wall time its
// clock shows.
struct ZoneInstant
{
    const char *row; // the name of a test's row
    QByteArray zone; // a TZ name, for TimeZoneScope
    QDateTime utc;   // the instant
    QDateTime wall;  // the zone's wall time at the instant, its fields as read in UTC
    int offset;      // the zone's offset from UTC at the instant, seconds
    int hours;       // what a field of whole hours shows for that offset

    qint64 instantMs() const { return utc.toMSecsSinceEpoch(); }
};

// The zones a field of whole hours cannot show exactly, in summer and in winter where the
// zone has summer time, and the zone at the top of the range; each at 12:00:20 on its clock.
inline const QVector<ZoneInstant> &zoneInstants()
{
    static const QVector<ZoneInstant> zones{
        {"Asia/Kolkata", "Asia/Kolkata", utc(2026, 6, 10, 6, 30, 20), utc(2026, 6, 10, 12, 0, 20), 19800, 5},
        {"America/St_Johns summer", "America/St_Johns", utc(2026, 6, 10, 14, 30, 20), utc(2026, 6, 10, 12, 0, 20),
         -9000, -2},
        {"America/St_Johns winter", "America/St_Johns", utc(2026, 1, 10, 15, 30, 20), utc(2026, 1, 10, 12, 0, 20),
         -12600, -3},
        {"Pacific/Kiritimati", "Pacific/Kiritimati", utc(2026, 6, 9, 22, 0, 20), utc(2026, 6, 10, 12, 0, 20),
         50400, 14},
    };
    return zones;
}
