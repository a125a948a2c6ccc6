#pragma once

#include <QDateTime>
#include <QVector>
#include <QtGlobal>

namespace vl {

// The one source of time for the program, the drivers' waits and the emulated chips.
// The real clock is the default; tests install a VirtualClock that advances at once,
// so a three-hour mission runs in milliseconds and no test sleeps for real.
class Clock
{
public:
    virtual ~Clock() = default;

    // Milliseconds since 1970-01-01 00:00:00 UTC.
    virtual qint64 currentMSecsSinceEpoch() const = 0;
    // Blocks for ms milliseconds (the virtual clock just advances).
    virtual void waitMs(qint64 ms) = 0;

    // The clock in force. install(nullptr) restores the real clock; the clock is not owned.
    static Clock &instance();
    static void install(Clock *clock);
};

class SystemClock : public Clock
{
public:
    qint64 currentMSecsSinceEpoch() const override;
    void waitMs(qint64 ms) override;
};

// A clock that only moves when told to, or when somebody waits on it. Every wait is
// recorded so that tests can count retries and their lengths.
class VirtualClock : public Clock
{
public:
    explicit VirtualClock(qint64 startMSecsSinceEpoch = 1704067200000LL /* 2024-01-01 UTC */);

    qint64 currentMSecsSinceEpoch() const override { return m_now; }
    void waitMs(qint64 ms) override;

    void advanceMs(qint64 ms);
    void setMSecsSinceEpoch(qint64 ms) { m_now = ms; }
    // Sets the clock so that the local wall time reads the fields of wall (spec ignored).
    void setLocalWallTime(const QDateTime &wall);

    const QVector<qint64> &waits() const { return m_waits; }
    qint64 totalWaitedMs() const;
    void clearWaits() { m_waits.clear(); }

private:
    qint64 m_now;
    QVector<qint64> m_waits;
};

// Waits ms milliseconds on the program's clock while processing pending events: a few
// milliseconds of Clock::waitMs at a time, then one pass over the events. Under the
// virtual clock it takes no real time; on the real clock it does not keep a core busy.
void waitProcessingEvents(qint64 ms);

// Installs a clock for the lifetime of the scope and restores the previous one after.
class ClockScope
{
public:
    explicit ClockScope(Clock *clock);
    ~ClockScope();
    ClockScope(const ClockScope &) = delete;
    ClockScope &operator=(const ClockScope &) = delete;

private:
    Clock *m_previous;
};

} // namespace vl
