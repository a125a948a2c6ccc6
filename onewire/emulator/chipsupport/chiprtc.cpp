/*
 * Stores the reading as a pair, a base and the host time it held at, so nothing ticks and at()
 * works it out on demand. Starting and stopping re-anchor the pair; a saved running clock keeps
 * only its offset from host time, so after loading it has gone on meanwhile.
 */
#include "onewire/emulator/chipsupport/chiprtc.h"

#include "onewire/emulator/chipsupport/chipstate.h"

#include <QJsonValue>

namespace onewire {
namespace emu {

void ChipRtc::set(qint64 rtc, qint64 host)
{
    m_base = rtc;
    m_hostRef = host;
}

bool ChipRtc::setRunning(bool on, qint64 host)
{
    if (on == m_running)
        return false;
    // Taken before m_running changes, since at() depends on it: base 1000 anchored at host 500 and
    // stopped at 800 freezes at 1300.
    m_base = at(host);
    m_hostRef = host;
    m_running = on;
    return true;
}

void ChipRtc::save(QJsonObject &clock) const
{
    clock[QStringLiteral("running")] = m_running;
    if (m_running)
        clock[QStringLiteral("offsetMs")] = double(m_base - m_hostRef);
    else
        clock[QStringLiteral("frozenMs")] = double(m_base);
}

bool ChipRtc::load(const QJsonObject &clock, qint64 host)
{
    using chipstate::jsonInt;
    using chipstate::kJsonLimit;
    m_running = clock.value(QStringLiteral("running")).toBool(true);
    m_hostRef = host;
    const char *key = m_running ? "offsetMs" : "frozenMs";
    if (!clock.contains(QLatin1String(key)))
        return false;
    const qint64 value = jsonInt(clock, key, 0, -kJsonLimit, kJsonLimit);
    m_base = m_running ? host + value : value;
    return true;
}

} // namespace emu
} // namespace onewire
