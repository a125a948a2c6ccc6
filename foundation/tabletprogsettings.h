#pragma once

#include <QDataStream>
#include <QDateTime>
#include <QString>

// One set of mission-programming settings; the settings file keeps the set last applied
// and a list of named sets.
class TabletProgSettings
{
public:
    TabletProgSettings();

    int progMode = 0;    // 0 nothing, 1 new mission, 2 stop the mission, 3 stop the clock
    int tMode = 1;       // temperature resolution: 1 normal, 2 high
    double tHigh = 15.0; // degrees Celsius
    double tLow = 8.0;
    int hMode = 0;       // humidity: 0 not measured, 1 normal, 2 high resolution
    double hHigh = 80.0; // percent
    double hLow = 20.0;
    int interval = 300;  // seconds
    int timeZone = 0;    // whole hours from UTC; the constructor takes the computer's
    bool rollover = false;
    bool syncTime = true;
    bool startNow = true;
    QDateTime start;     // delayed start; invalid by default
    int commentMode = 0; // 0 keep, 1 write comment, 2 ask at mission start
    QString comment;
    QString name;        // key of the named-set list

    // Bytes a record takes at the least (null texts, an invalid start time).
    static constexpr int minStreamSize = 80;

    bool operator==(const TabletProgSettings &other) const;
    bool operator!=(const TabletProgSettings &other) const { return !(*this == other); }
};

QDataStream &operator<<(QDataStream &out, const TabletProgSettings &s);
QDataStream &operator>>(QDataStream &in, TabletProgSettings &s);
