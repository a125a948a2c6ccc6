/*
 * Compares settings and streams them as two 32-bit flags, then lastSourceDir and outPath; both
 * stream operators must keep the same order and types.
 */
#include "foundation/processingfilesettings.h"

bool ProcessingFileSettings::operator==(const ProcessingFileSettings &o) const
{
    return pdf == o.pdf && csv == o.csv && lastSourceDir == o.lastSourceDir && outPath == o.outPath;
}

QDataStream &operator<<(QDataStream &out, const ProcessingFileSettings &s)
{
    out << qint32(s.pdf ? 1 : 0) << qint32(s.csv ? 1 : 0) << s.lastSourceDir << s.outPath;
    return out;
}

QDataStream &operator>>(QDataStream &in, ProcessingFileSettings &s)
{
    qint32 pdf = 0, csv = 0;
    in >> pdf >> csv >> s.lastSourceDir >> s.outPath;
    // Positive numbers read as true, zero and negative ones as false.
    s.pdf = pdf > 0;
    s.csv = csv > 0;
    return in;
}
