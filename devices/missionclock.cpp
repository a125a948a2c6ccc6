/*
 * Carries a logger's last-read clock forward by elapsed real time, and turns a logger time and a
 * wanted start into the clock setting and delay staged on the device. waitClearOfMinute can let
 * seven seconds or more pass, so a time taken before it is stale for stageStart.
 */
#include "devices/missionclock.h"

#include "devices/loggerclock.h"
#include "devices/tabletdevice.h"
#include "foundation/core/clock.h"
#include "foundation/core/wallclock.h"

#include <climits>

namespace missionclock {

namespace {
qint64 floorMod(qint64 value, qint64 divisor)
{
    // The remainder takes the sign of the dividend: -1 % 1000 is -1, which becomes 999 here.
    const qint64 r = value % divisor;
    return r < 0 ? r + divisor : r;
}
} // namespace

ClockEstimate::ClockEstimate(const TabletDevice &device, qint64 nowMs)
    : m_clock(loggerclock::loggerTime(device.deviceTime()))
    , m_pcAtRead(loggerclock::loggerTime(device.readTime()))
    , m_hasReadTime(m_pcAtRead.isValid())
    , m_running(!device.hasClockControl() || !device.isClockStopped())
{
    m_readMs = m_hasReadTime ? vl::instantOfLocalWallTime(m_pcAtRead, nowMs) : 0;
}

QDateTime ClockEstimate::at(qint64 nowMs) const
{
    if (!m_running || !m_hasReadTime)
        return m_clock;
    return m_clock.addSecs((nowMs - m_readMs) / 1000);
}

QDateTime ClockEstimate::atMs(qint64 instantMs) const
{
    if (!m_running || !m_hasReadTime)
        return m_clock;
    return m_clock.addMSecs(instantMs - m_readMs);
}

qint64 ClockEstimate::shownInstant(qint64 nowMs) const
{
    qint64 shown = nowMs - floorMod(nowMs, 1000);
    // At 5400 ms the answer is 5000, or 5999 when the logger was behind.
    if (m_clock < m_pcAtRead)
        shown += 999;
    return shown;
}

qint64 startWaitMs(int second)
{
    // Both waits end past the boundary: second 55 waits 7 s and lands on second 2, second 0 waits
    // 2 s; seconds 2 to 54 need no wait.
    if (second > 54)
        return (62 - second) * 1000LL;
    if (second <= 1)
        return 2000;
    return 0;
}

int startDelaySeconds(const QDateTime &now, const QDateTime &start)
{
    // Computed in 64 bits so that a far-off start is capped instead of wrapping; a start 30 s
    // ahead gives 31.
    const qint64 seconds = now.secsTo(start) + 1;
    return int(qBound<qint64>(INT_MIN, seconds, INT_MAX));
}

bool waitClearOfMinute(const QDateTime &now)
{
    const qint64 waitMs = startWaitMs(now.time().second());
    if (waitMs <= 0)
        return false;
    vl::waitProcessingEvents(waitMs);
    return true;
}

Staged stageStart(TabletDevice *device, const QDateTime &now, const QDateTime &start)
{
    Staged staged;
    staged.clockAccepted = device->setClockSetting(now.addSecs(1));
    if (device->hasLogInfo()) {
        staged.delay = startDelaySeconds(now, start);
        staged.delayError = device->setStartDelay(staged.delay);
    }
    return staged;
}

} // namespace missionclock
