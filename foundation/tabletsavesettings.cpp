/*
 * Compares and streams one record; writer and reader must keep the same field order and widths, or
 * later data shifts.
 */
#include "foundation/tabletsavesettings.h"

bool TabletSaveSettings::operator==(const TabletSaveSettings &o) const
{
    return vld == o.vld && pdf == o.pdf && csv == o.csv && path == o.path;
}

QDataStream &operator<<(QDataStream &out, const TabletSaveSettings &s)
{
    out << qint32(s.vld ? 1 : 0) << qint32(s.pdf ? 1 : 0) << qint32(s.csv ? 1 : 0) << s.path;
    return out;
}

QDataStream &operator>>(QDataStream &in, TabletSaveSettings &s)
{
    qint32 vld = 0, pdf = 0, csv = 0;
    in >> vld >> pdf >> csv >> s.path;
    // Only a positive number sets a flag: -1 reads as false.
    s.vld = vld > 0;
    s.pdf = pdf > 0;
    s.csv = csv > 0;
    return in;
}
