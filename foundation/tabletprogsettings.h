#pragma once

#include "foundation/core/offsetchoice.h"

#include <QDataStream>
#include <QDateTime>
#include <QString>

#include <limits>

// One set of mission-programming settings; the settings file keeps the set last applied
// and a list of named sets.
class TabletProgSettings
{
public:
    TabletProgSettings();

    // Values of progMode.
    enum ProgMode { ProgNothing = 0, ProgNewMission = 1, ProgStopMission = 2, ProgHibernation = 3 };
    // Values of commentMode.
    enum CommentMode { CommentKeep = 0, CommentFixed = 1, CommentAsk = 2 };
    // Values of tMode and hMode: the resolution measured at, or not measured.
    enum ResolutionMode { ResolutionOff = 0, ResolutionNormal = 1, ResolutionHigh = 2 };

    // Whether mode is one of ProgMode; a record with another mode (a damaged or foreign
    // file) programs nothing.
    static bool isProgMode(int mode) { return mode >= ProgNothing && mode <= ProgHibernation; }

    // The offsets from UTC a zone can have.
    static constexpr int minUtcOffsetHours = -12;
    static constexpr int maxUtcOffsetHours = 14;

    int progMode = ProgNothing;
    // The temperature's resolution. The editor writes ResolutionNormal or ResolutionHigh; a
    // record from a file may hold any number, and a task stages it so: ResolutionOff and below,
    // no temperature logged (humidity alone; automatic processing refuses a task whose tMode
    // and hMode are both ResolutionOff); ResolutionNormal, the logger's 8-bit resolution;
    // ResolutionHigh and above, its 16-bit one. The editor shows ResolutionHigh as high and
    // every other value as normal.
    int tMode = ResolutionNormal;
    double tHigh = 15.0; // degrees Celsius
    double tLow = 8.0;
    // The humidity's resolution, with the values of tMode; ResolutionOff: not logged.
    int hMode = ResolutionOff;
    double hHigh = 80.0; // percent
    double hLow = 20.0;
    int interval = 300;  // seconds
    // The offset from UTC: whole hours, or seconds for an offset that is not a whole hour
    // (those lie beyond the hours any zone has, so a stored hour reads as before), or
    // computerZone. Read and set it through offsetChoice(); a new record follows the
    // computer.
    int timeZone = computerZone;
    bool rollover = false;
    bool syncTime = true;
    bool startNow = true;
    QDateTime start;     // delayed start; invalid by default
    int commentMode = CommentKeep;
    QString comment;
    QString name;        // key of the named-set list

    // The value of timeZone no real offset takes: the record follows the computer, its
    // offset at the moment the record is used (summer time and minutes included), so a
    // logger set from it gets the computer's wall time in every season and zone.
    static constexpr int computerZone = std::numeric_limits<qint32>::min();
    bool followsComputer() const { return timeZone == computerZone; }
    void followComputer() { timeZone = computerZone; }

    // The offset timeZone stands for: the computer's at computerZone, else a fixed offset
    // held within the offsets a zone can have.
    vl::OffsetChoice offsetChoice() const;
    // Stores choice: computerZone while it follows the computer, else its fixed offset, held
    // likewise.
    void setOffsetChoice(const vl::OffsetChoice &choice);

    // The offset in seconds at an instant (the program clock's now without one).
    int utcOffsetSeconds(qint64 instantMs) const { return offsetChoice().offsetSeconds(instantMs); }
    int utcOffsetSeconds() const;
    // Sets a fixed offset.
    void setUtcOffsetSeconds(int seconds) { setOffsetChoice(vl::OffsetChoice::fixed(seconds)); }

    // Bytes a record takes at the least (null texts, an invalid start time).
    static constexpr int minStreamSize = 80;

    bool operator==(const TabletProgSettings &other) const;
    bool operator!=(const TabletProgSettings &other) const { return !(*this == other); }
};

QDataStream &operator<<(QDataStream &out, const TabletProgSettings &s);
QDataStream &operator>>(QDataStream &in, TabletProgSettings &s);
