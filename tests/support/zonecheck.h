#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QtTest>

#include <ctime>

// Checks that the instants a test's rows are written for lie where the process's time zone
// puts them: a row about a change of summer time, a local midnight or a local date fails with
// the reason in a zone where they do not, instead of passing without testing what it says.
// The zone is read from the C library, not through the program's wall clock under test.
namespace zonecheck {

// The process's offset from UTC at an instant, seconds, summer time included.
inline int offsetAt(qint64 ms)
{
    const time_t seconds = static_cast<time_t>(ms / 1000);
    tm fields{};
    localtime_r(&seconds, &fields);
    return static_cast<int>(fields.tm_gmtoff);
}

// "2026-03-29T00:40:20Z (UTC+01:00 in Europe/Berlin)", for the messages.
inline QString describe(qint64 ms)
{
    const QByteArray zone = qEnvironmentVariableIsSet("TZ") ? qgetenv("TZ") : QByteArray("the system's zone");
    const int offset = offsetAt(ms);
    const int minutes = qAbs(offset) / 60;
    return QStringLiteral("%1 (UTC%2%3:%4 in %5)")
        .arg(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate),
             offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'))
        .arg(QString::fromLocal8Bit(zone));
}

// Empty when the offset from UTC differs between the two instants (the zone changes its time
// between them), else why the test cannot hold.
inline QString changeMissing(qint64 beforeMs, qint64 afterMs)
{
    if (offsetAt(beforeMs) != offsetAt(afterMs))
        return QString();
    return QStringLiteral("the test needs a change of the zone's time between %1 and %2, and there is none")
        .arg(describe(beforeMs), describe(afterMs));
}

// Empty when the local date at the instant is not its UTC date (the instant lies between a
// local midnight and the midnight of UTC), else why the test cannot hold.
inline QString localDateIsUtc(qint64 ms)
{
    const QDate local = QDateTime::fromMSecsSinceEpoch(ms + offsetAt(ms) * 1000LL, Qt::UTC).date();
    if (local != QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).date())
        return QString();
    return QStringLiteral("the test needs a local date other than the UTC date at %1, and it is the same")
        .arg(describe(ms));
}

} // namespace zonecheck

// Fails the test with why, unless why is empty.
#define ZONECHECK_VERIFY(why)                                                                                     \
    do {                                                                                                          \
        const QString zoneCheckWhy = (why);                                                                       \
        QVERIFY2(zoneCheckWhy.isEmpty(), qPrintable(zoneCheckWhy));                                               \
    } while (false)

// Fails the test, with the zone and both offsets, unless the process's zone changes its time
// between the two instants (milliseconds since the epoch).
#define VERIFY_ZONE_CHANGES(beforeMs, afterMs) ZONECHECK_VERIFY(zonecheck::changeMissing(beforeMs, afterMs))

// Fails the test, with the zone and its offset, unless the local date at the instant differs
// from the UTC date.
#define VERIFY_LOCAL_DATE_NOT_UTC(ms) ZONECHECK_VERIFY(zonecheck::localDateIsUtc(ms))
