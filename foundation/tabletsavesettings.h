#pragma once

#include <QDataStream>
#include <QString>

// What the automatic saving writes for a logger, and where.
class TabletSaveSettings
{
public:
    bool vld = false;
    bool pdf = false;
    bool csv = false;
    QString path;

    bool operator==(const TabletSaveSettings &other) const;
    bool operator!=(const TabletSaveSettings &other) const { return !(*this == other); }
};

// The flags travel as 4-byte ints, unlike the single-byte flags of TabletProgSettings.
QDataStream &operator<<(QDataStream &out, const TabletSaveSettings &s);
QDataStream &operator>>(QDataStream &in, TabletSaveSettings &s);
