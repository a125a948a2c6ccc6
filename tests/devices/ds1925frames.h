#pragma once

#include "devices/ds1925/tabletdevice_ds1925.h"
#include "tests/support/bustrace.h"

#include <QMap>
#include <QPair>
#include <QString>
#include <QVector>

// The DS1925L's traffic as the bus trace shows it: extended frames, strong pull-up holds,
// scratchpad writes, clock counts.
namespace ds1925frames {

using bustrace::Exchange;
using onewire::emu::TraceEvent;

// Extended frames: 0x66, LEN, the sub-command; keyed "44", "99", "96 01", "96 00", "DD", "BB",
// "33". Other exchanges are keyed by their first byte.
inline bool isFrame(const Exchange &x)
{
    return x.sent.size() >= 3 && x.sent.at(0) == 0x66;
}

inline QString key(const Exchange &x)
{
    const QVector<int> &b = x.sent;
    if (b.isEmpty())
        return QString();
    const auto hex = [](int v) { return QStringLiteral("%1").arg(v, 2, 16, QLatin1Char('0')).toUpper(); };
    if (!isFrame(x))
        return hex(b.first());
    QString k = hex(b.at(2));
    if (b.at(2) == 0x96 && b.size() > 3)
        k += QLatin1Char(' ') + hex(b.at(3)).toLower();
    return k;
}

// The waits the driver must hold the strong pull-up for, by frame.
inline const QMap<QString, qint64> &expectedHoldMs()
{
    static const QMap<QString, qint64> map{{"44", 5},   {"96 01", 1500}, {"96 00", 15}, {"99", 600},
                                           {"DD", 515}, {"BB", 515},     {"33", 15}};
    return map;
}

// Checks every strong pull-up hold of the trace: only in frames, each right after the slot
// that follows the frame's CRC or a page, each exactly as long as its frame needs. Answers
// the frames that had holds, with their counts.
inline QMap<QString, int> checkedHolds(const QVector<TraceEvent> &trace, bool *ok)
{
    *ok = true;
    QMap<QString, int> seen;
    for (const Exchange &x : bustrace::exchanges(trace)) {
        const QString k = key(x);
        const bool known = isFrame(x) && expectedHoldMs().contains(k);
        const qint64 expected = expectedHoldMs().value(k) * 1000;
        int previous = -1;
        for (const auto &hold : x.holds) {
            const int before = hold.first;
            if (!known || before == 0 || before == previous || x.sent.at(before - 1) != 0xFF
                || hold.second != expected) {
                qWarning("hold of %lld us in exchange %s", hold.second, qPrintable(k));
                *ok = false;
            }
            previous = before;
        }
        if (!x.holds.isEmpty())
            seen[k] += x.holds.size();
    }
    return seen;
}

// Scratchpad writes as (target address, bytes written).
inline QVector<QPair<int, QVector<int>>> scratchpadWrites(const QVector<TraceEvent> &trace)
{
    QVector<QPair<int, QVector<int>>> list;
    for (const Exchange &x : bustrace::exchanges(trace)) {
        const QVector<int> b = x.sent;
        if (b.size() >= 3 && b.at(0) == 0x0F)
            list.append(qMakePair(b.at(1) | (b.at(2) << 8), b.mid(3)));
    }
    return list;
}

// The time of a count of the logger's clock.
inline QDateTime fromCount(quint32 count)
{
    uchar four[4];
    for (int i = 0; i < 4; ++i)
        four[i] = static_cast<uchar>(count >> (8 * i));
    return TabletDevice_DS1925::decodeDeviceTime(four);
}

} // namespace ds1925frames
