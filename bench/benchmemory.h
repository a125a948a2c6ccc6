#pragma once

// Peak memory of a benchmarked operation: the resident set's high-water mark is reset before
// it runs, and its growth read afterwards.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <malloc.h>

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or 0.
inline qint64 statusKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Gives freed heap pages back to the system and resets the high-water mark of the resident
// set to the current size, so that the mark then grows with what the operation allocates.
// Returns the current size.
inline qint64 resetPeak()
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
    return statusKb("VmRSS:");
}

// Growth of the high-water mark since a resetPeak() that answered rssBefore.
inline double peakGrowthKb(qint64 rssBefore)
{
    return double(statusKb("VmHWM:") - rssBefore);
}
