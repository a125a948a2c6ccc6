/*
 * Translates between a linear millisecond reading and the BCD registers of a clock. The reading
 * carries no day of week, so that is kept as an offset from the day count, set anew whenever the
 * date or the registers are written.
 */
#include "onewire/emulator/chipsupport/bcdclock.h"

#include "onewire/emulator/chipsupport/chipstate.h"
#include "onewire/emulator/chipsupport/chiptime.h"

#include <QJsonValue>
#include <algorithm>

namespace onewire {
namespace emu {

using namespace chiptime;

int BcdClock::dayOfWeek(qint64 reading) const
{
    // With offset 5, day 0 gives 5 + 1 = 6, and two days later 7 mod 7 + 1 = 1.
    return static_cast<int>(posMod(floorDiv(reading, kDay) + m_dowOffset, 7)) + 1;
}

BcdClock::Bytes BcdClock::bytes(qint64 reading) const
{
    const std::array<uint8_t, 6> f = bcdFields(reading, m_hour12);
    if (!m_dayOfWeek)
        return {{f[0], f[1], f[2], f[3], f[4], f[5], 0}};
    return {{f[0], f[1], f[2], static_cast<uint8_t>(dayOfWeek(reading)), f[3], f[4], f[5]}};
}

qint64 BcdClock::setFields(const QDateTime &fields, bool twelveHour)
{
    QDate date;
    const qint64 reading = linearOfFields(fields, &date);
    m_hour12 = twelveHour;
    m_dowOffset = static_cast<int>(posMod((date.dayOfWeek() - 1) - epochDate().daysTo(date), 7));
    return reading;
}

qint64 BcdClock::write(const std::array<int, 7> &written, const Bytes &current, qint64 fraction)
{
    Bytes b{};
    for (int i = 0; i < size(); ++i)
        b[i] = written[i] >= 0 ? static_cast<uint8_t>(written[i]) : current[i];
    // The day of week sits at index 3 and pushes date, month and year back by one.
    const int date = m_dayOfWeek ? 4 : 3;
    const qint64 days = daysOfBcd(b[date], b[date + 1], b[date + 2]);
    // The written day need not fit the date; the offset is solved so that dayOfWeek() returns it.
    // Day 3 written on day count 10 gives (2 - 10) mod 7 = 6, and (10 + 6) mod 7 + 1 is 3 again.
    if (m_dayOfWeek)
        m_dowOffset = static_cast<int>(posMod((std::clamp(b[3] & 0x07, 1, 7) - 1) - days, 7));
    return days * kDay + timeOfDayOfBcd(b[0], b[1], b[2], &m_hour12) + fraction;
}

void BcdClock::save(QJsonObject &clock) const
{
    clock[QStringLiteral("twelveHour")] = m_hour12;
    if (m_dayOfWeek)
        clock[QStringLiteral("dowOffset")] = m_dowOffset;
}

void BcdClock::loadMode(const QJsonObject &clock)
{
    m_hour12 = clock.value(QStringLiteral("twelveHour")).toBool(m_hour12);
}

void BcdClock::loadDayOfWeek(const QJsonObject &clock)
{
    m_dowOffset = static_cast<int>(chipstate::jsonInt(clock, "dowOffset", 0, 0, 6));
}

} // namespace emu
} // namespace onewire
