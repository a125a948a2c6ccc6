#include "foundation/durationtext.h"

#include <QObject>

namespace {
QString twoDigits(qint64 n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}
} // namespace

QString durationText(int seconds)
{
    // 64-bit, so that the magnitude of the most negative int is representable.
    const qint64 a = seconds < 0 ? -qint64(seconds) : qint64(seconds);
    const qint64 days = a / 86400;
    const qint64 hours = (a / 3600) % 24;
    const qint64 minutes = (a / 60) % 60;
    const qint64 secs = a % 60;

    QString text;
    if (days != 0)
        text += QObject::tr("%1д ").arg(days);
    if (days != 0 || hours != 0)
        text += QObject::tr("%1ч ").arg(twoDigits(hours));
    if (days != 0 || hours != 0 || minutes != 0)
        text += QObject::tr("%1м ").arg(twoDigits(minutes));
    text += QObject::tr("%1с").arg(twoDigits(secs));
    return text;
}
