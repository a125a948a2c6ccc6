/*
 * Splits a count of seconds into units by division and remainder and joins them as translatable
 * text; the int overload only widens its argument.
 */
#include "foundation/durationtext.h"

#include <QObject>

namespace {
QString twoDigits(quint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

QString durationText(int seconds)
{
    return durationText(qint64(seconds));
}

QString durationText(qint64 seconds)
{
    // The magnitude in unsigned 64 bits, so that the most negative count is representable.
    const quint64 a = seconds < 0 ? quint64(0) - quint64(seconds) : quint64(seconds);
    const quint64 days = a / 86400;
    const quint64 hours = (a / 3600) % 24;
    const quint64 minutes = (a / 60) % 60;
    const quint64 secs = a % 60;

    QString text;
    if (days != 0)
        text += QObject::tr("%1д ").arg(days);
    // A larger unit forces the smaller ones, zero or not: 86400 gives "1д 00ч 00м 00с", while 59
    // gives just "59с".
    if (days != 0 || hours != 0)
        text += QObject::tr("%1ч ").arg(twoDigits(hours));
    if (days != 0 || hours != 0 || minutes != 0)
        text += QObject::tr("%1м ").arg(twoDigits(minutes));
    text += QObject::tr("%1с").arg(twoDigits(secs));
    return text;
}
