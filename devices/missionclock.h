#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

class TabletDevice;

// A new mission's clock, worked out here for the mission wizard and automatic processing
// alike: the estimate of a logger's clock from its last read, the wait that keeps the written
// clock clear of a minute boundary, and the staging of the clock and the start delay. Every
// time here is wall time without a zone (fields in a Qt::UTC date-time); the computer's wall
// time at an offset is foundation/core/wallclock.h's.
namespace missionclock {

// The logger's clock as last read, carried forward by the real time elapsed since the read,
// so that a change to or from summer time on the computer does not move it. A stopped clock
// stays as read.
class ClockEstimate
{
public:
    ClockEstimate() = default;
    // The device's last read; nowMs resolves the wall time of the read to an instant (the
    // latest one not after nowMs).
    ClockEstimate(const TabletDevice &device, qint64 nowMs);

    bool isValid() const { return m_clock.isValid(); }
    bool isRunning() const { return m_running; }
    // The clock at nowMs, moved on by the whole seconds elapsed since the read.
    QDateTime at(qint64 nowMs) const;
    // The clock at an instant, to the millisecond.
    QDateTime atMs(qint64 instantMs) const;
    // The instant a once-a-second display shows at nowMs: the start of the current second,
    // or its end when the logger clock was behind the computer's at the read, so that the
    // two whole-second readings shown side by side differ as the clocks do.
    qint64 shownInstant(qint64 nowMs) const;
    // The instant of the read; 0 when the read carried no time.
    qint64 readMs() const { return m_readMs; }

private:
    QDateTime m_clock;
    QDateTime m_pcAtRead;
    qint64 m_readMs = 0;
    bool m_hasReadTime = false;
    bool m_running = true;
};

// Milliseconds the start waits when the logger's estimated clock shows second s, so that the
// clock written is clear of a minute boundary.
qint64 startWaitMs(int second);
// The start delay passed for a start at start when the logger's clock reads now: the whole
// seconds between them plus one, held within the int range.
int startDelaySeconds(const QDateTime &now, const QDateTime &start);

// The wait of startWaitMs for a clock that reads now, with events processed meanwhile: the
// timers that are due run, the bus poll among them, but the poll skips while the wizard is
// open or automatic processing holds a logger, the two callers, so no scan deletes a logger
// during the wait. False when it did not wait.
bool waitClearOfMinute(const QDateTime &now);

// What staging a start answered.
struct Staged
{
    bool clockAccepted = false;
    int delay = 0;      // the start delay passed; 0 for a logger without a log
    QString delayError; // the driver's answer to the delay
};

// Stages the clock (now plus one second, for the write that follows) and, on a logger with a
// log, the delay of a start at start (start at once when start is now or earlier).
Staged stageStart(TabletDevice *device, const QDateTime &now, const QDateTime &start);

} // namespace missionclock
