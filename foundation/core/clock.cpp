/*
 * Supplies time and waiting through one replaceable global clock, with the system clock standing
 * in while none is installed.
 */
#include "foundation/core/clock.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace vl {

namespace {
SystemClock g_systemClock;
// Not owned: an installed clock must outlive its use here.
Clock *g_clock = nullptr;
constexpr qint64 kWaitSliceMs = 5;
} // namespace

Clock &Clock::instance()
{
    return g_clock ? *g_clock : g_systemClock;
}

void Clock::install(Clock *clock)
{
    g_clock = clock;
}

void waitProcessingEvents(qint64 ms)
{
    Clock &clock = Clock::instance();
    const qint64 end = clock.currentMSecsSinceEpoch() + ms;
    // The remainder is read from the clock again, so time spent in event handlers counts. A 12 ms
    // virtual wait takes slices of 5, 5 and 2; zero or less returns without processing events.
    for (qint64 left = ms; left > 0; left = end - clock.currentMSecsSinceEpoch()) {
        clock.waitMs(std::min(left, kWaitSliceMs));
        QCoreApplication::processEvents();
    }
}

qint64 SystemClock::currentMSecsSinceEpoch() const
{
    return QDateTime::currentMSecsSinceEpoch();
}

void SystemClock::waitMs(qint64 ms)
{
    if (ms > 0)
        QThread::msleep(static_cast<unsigned long>(ms));
}

VirtualClock::VirtualClock(qint64 startMSecsSinceEpoch)
    : m_now(startMSecsSinceEpoch)
{
}

void VirtualClock::waitMs(qint64 ms)
{
    // Zero and negative waits are recorded too, though they do not move the time; advanceMs
    // records nothing.
    m_waits.append(ms);
    if (ms > 0)
        m_now += ms;
}

void VirtualClock::advanceMs(qint64 ms)
{
    if (ms > 0)
        m_now += ms;
}

void VirtualClock::setLocalWallTime(const QDateTime &wall)
{
    const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
    m_now = local.toMSecsSinceEpoch();
}

qint64 VirtualClock::totalWaitedMs() const
{
    qint64 total = 0;
    for (qint64 w : m_waits)
        total += w;
    return total;
}

// The previous clock is saved before the new one is installed. Nested scopes must end in reverse
// order, or an outdated pointer is restored.
ClockScope::ClockScope(Clock *clock)
    : m_previous(g_clock) // null means the real clock
{
    Clock::install(clock);
}

ClockScope::~ClockScope()
{
    Clock::install(m_previous);
}

} // namespace vl
