#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QtGlobal>
#include <array>
#include <cstdint>

namespace onewire {
namespace emu {

// The BCD registers of a logger clock over its linear reading (milliseconds from 2000-01-01
// of its own fields): seconds, minutes, hours (12-hour form when set so), the day of week
// where the chip has one, date, month with the century bit, year.
class BcdClock
{
public:
    using Bytes = std::array<uint8_t, 7>; // size() of them are used

    explicit BcdClock(bool dayOfWeek) : m_dayOfWeek(dayOfWeek) {}

    int size() const { return m_dayOfWeek ? 7 : 6; }
    bool twelveHour() const { return m_hour12; }
    // The day of week (1-7) of the day a reading falls on.
    int dayOfWeek(qint64 reading) const;

    Bytes bytes(qint64 reading) const;
    // The reading of the fields (dates clamped into 2000-2199); the day of week follows the date.
    qint64 setFields(const QDateTime &fields, bool twelveHour);
    // The reading after a register write: written[i] < 0 keeps current[i]; each field is
    // clamped into its range and the hours byte sets the 12-hour mode. fraction: the
    // milliseconds of the running second that go on (0 when the seconds were written).
    qint64 write(const std::array<int, 7> &written, const Bytes &current, qint64 fraction);

    // "twelveHour", and "dowOffset" with a day of week.
    void save(QJsonObject &clock) const;
    void loadMode(const QJsonObject &clock);
    void loadDayOfWeek(const QJsonObject &clock);

private:
    bool m_dayOfWeek;
    bool m_hour12 = false;
    int m_dowOffset = 0;
};

} // namespace emu
} // namespace onewire
