#include "foundation/tabletprogsettings.h"

#include "foundation/core/clock.h"

#include <QTimeZone>

namespace {

// Reads a date-time as the Qt 5.6 stream format writes it. Done by hand so that a zone
// byte outside 0..3 from a foreign file never becomes a Qt::TimeSpec.
QDateTime readDateTime(QDataStream &in)
{
    qint64 julianDay = 0;
    quint32 msecs = 0;
    qint8 spec = 0;
    in >> julianDay >> msecs >> spec;
    const QDate date = QDate::fromJulianDay(julianDay);
    const QTime time = msecs < 86400000u ? QTime::fromMSecsSinceStartOfDay(int(msecs)) : QTime();
    switch (spec) {
    case Qt::UTC:
        return QDateTime(date, time, Qt::UTC);
    case Qt::OffsetFromUTC: {
        qint32 offset = 0;
        in >> offset;
        // Qt turns the offset into milliseconds in int arithmetic; an offset that no zone
        // has (a damaged file) would overflow there.
        if (offset < QTimeZone::MinUtcOffsetSecs || offset > QTimeZone::MaxUtcOffsetSecs)
            return QDateTime();
        return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    }
    case Qt::TimeZone: {
        QTimeZone zone;
        in >> zone;
        // A zone ID this system does not know (a file from another computer, or a damaged
        // one) reads as an invalid zone, which Qt cannot write back; a custom zone carries
        // an offset of its own, which must be one a zone can have.
        if (!zone.isValid())
            return QDateTime();
        const int offset = zone.standardTimeOffset(QDateTime(date, QTime(12, 0), Qt::UTC));
        if (offset < QTimeZone::MinUtcOffsetSecs || offset > QTimeZone::MaxUtcOffsetSecs)
            return QDateTime();
        return QDateTime(date, time, zone);
    }
    default:
        return QDateTime(date, time, Qt::LocalTime);
    }
}

} // namespace

namespace {
// Stored values up to this many are hours; beyond it, seconds.
constexpr int kLargestHourValue = 24;
} // namespace

TabletProgSettings::TabletProgSettings() = default;

vl::OffsetChoice TabletProgSettings::offsetChoice() const
{
    if (followsComputer())
        return vl::OffsetChoice();
    const qint64 zone = timeZone;
    const qint64 seconds = qAbs(zone) <= kLargestHourValue ? zone * 3600 : zone;
    return vl::OffsetChoice::fixed(
        int(qBound<qint64>(minUtcOffsetHours * 3600, seconds, maxUtcOffsetHours * 3600)));
}

void TabletProgSettings::setOffsetChoice(const vl::OffsetChoice &choice)
{
    if (choice.followsComputer()) {
        followComputer();
        return;
    }
    const int held = qBound(minUtcOffsetHours * 3600, choice.fixedSeconds(), maxUtcOffsetHours * 3600);
    // A whole hour keeps the form every earlier file has; any other offset a zone has is
    // more than kLargestHourValue seconds away from UTC.
    timeZone = held % 3600 == 0 || qAbs(held) <= kLargestHourValue ? held / 3600 : held;
}

int TabletProgSettings::utcOffsetSeconds() const
{
    return utcOffsetSeconds(vl::Clock::instance().currentMSecsSinceEpoch());
}

bool TabletProgSettings::operator==(const TabletProgSettings &o) const
{
    return progMode == o.progMode && tMode == o.tMode && tHigh == o.tHigh && tLow == o.tLow
        && hMode == o.hMode && hHigh == o.hHigh && hLow == o.hLow && interval == o.interval
        && timeZone == o.timeZone && rollover == o.rollover && syncTime == o.syncTime
        && startNow == o.startNow && start == o.start && commentMode == o.commentMode
        && comment == o.comment && name == o.name;
}

QDataStream &operator<<(QDataStream &out, const TabletProgSettings &s)
{
    out << qint32(s.progMode) << qint32(s.tMode) << s.tHigh << s.tLow << qint32(s.hMode)
        << s.hHigh << s.hLow << qint32(s.interval) << qint32(s.timeZone) << s.rollover
        << s.syncTime << s.startNow << s.start << qint32(s.commentMode) << s.comment << s.name;
    return out;
}

QDataStream &operator>>(QDataStream &in, TabletProgSettings &s)
{
    qint32 progMode = 0, tMode = 0, hMode = 0, interval = 0, timeZone = 0, commentMode = 0;
    double tHigh = 0, tLow = 0, hHigh = 0, hLow = 0;
    qint8 rollover = 0, syncTime = 0, startNow = 0;
    in >> progMode >> tMode >> tHigh >> tLow >> hMode >> hHigh >> hLow >> interval >> timeZone
        >> rollover >> syncTime >> startNow;
    s.start = readDateTime(in);
    in >> commentMode >> s.comment >> s.name;
    s.progMode = progMode;
    s.tMode = tMode;
    s.tHigh = tHigh;
    s.tLow = tLow;
    s.hMode = hMode;
    s.hHigh = hHigh;
    s.hLow = hLow;
    s.interval = interval;
    s.timeZone = timeZone;
    s.rollover = rollover != 0;
    s.syncTime = syncTime != 0;
    s.startNow = startNow != 0;
    s.commentMode = commentMode;
    return in;
}
