/*
 * Maps between a linear millisecond count from 2000-01-01 and the BCD register bytes of a clock
 * chip. Going out, the count is wrapped into the clock's span and then split into fields; coming
 * in, fields are clamped to real dates and times, so odd register contents still give a usable
 * count.
 */
#include "onewire/emulator/chipsupport/chiptime.h"

#include <algorithm>

namespace onewire {
namespace emu {
namespace chiptime {

qint64 floorDiv(qint64 a, qint64 b)
{
    // C++ division truncates toward zero, so an inexact quotient of operands with different signs
    // is one too high: -1 / 1000 gives 0 and is lowered to -1.
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 posMod(qint64 a, qint64 b)
{
    const qint64 r = a % b;
    return r < 0 ? r + b : r;
}

const QDate &epochDate()
{
    static const QDate date(2000, 1, 1);
    return date;
}

qint64 rtcSpan()
{
    static const qint64 span = epochDate().daysTo(QDate(2200, 1, 1)) * kDay;
    return span;
}

int fromBcd(uint8_t v)
{
    return (v >> 4) * 10 + (v & 0x0F);
}

uint8_t toBcd(int v)
{
    return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10));
}

QDateTime fieldsTime(qint64 linear)
{
    return QDateTime(epochDate(), QTime(0, 0), Qt::UTC).addMSecs(posMod(linear, rtcSpan()));
}

qint64 linearOfFields(const QDateTime &fields, QDate *date)
{
    QDate d = fields.date();
    if (!d.isValid() || d.year() < 2000)
        d = epochDate();
    if (d.year() > 2199)
        d = QDate(2199, 12, 31);
    if (date)
        *date = d;
    return epochDate().daysTo(d) * kDay + (fields.time().isValid() ? fields.time().msecsSinceStartOfDay() : 0);
}

std::array<uint8_t, 6> bcdFields(qint64 linear, bool twelveHour)
{
    const qint64 wrapped = posMod(linear, rtcSpan());
    const qint64 msOfDay = wrapped % kDay;
    const QDate date = epochDate().addDays(wrapped / kDay);
    const int hour = static_cast<int>(msOfDay / 3600000);
    uint8_t hourByte = toBcd(hour);
    if (twelveHour) {
        // Hours 0 and 12 both show as 12 and differ in the PM bit 0x20: midnight gives 0x52, noon
        // 0x72 and 13:00 gives 0x61.
        const int h12 = hour % 12 == 0 ? 12 : hour % 12;
        hourByte = static_cast<uint8_t>(0x40 | (hour >= 12 ? 0x20 : 0) | toBcd(h12));
    }
    const int century = ((date.year() - 2000) / 100) & 1;
    return {{toBcd(static_cast<int>(msOfDay / kSecond % 60)),
             toBcd(static_cast<int>(msOfDay / kMinute % 60)),
             hourByte,
             toBcd(date.day()),
             static_cast<uint8_t>(toBcd(date.month()) | (century << 7)),
             toBcd(date.year() % 100)}};
}

qint64 timeOfDayOfBcd(uint8_t seconds, uint8_t minutes, uint8_t hours, bool *twelveHour)
{
    // The clamp is needed because a nibble may exceed 9: 0x7F decodes to 7 * 10 + 15 = 85 and
    // becomes 59.
    const int second = std::clamp(fromBcd(seconds & 0x7F), 0, 59);
    const int minute = std::clamp(fromBcd(minutes & 0x7F), 0, 59);
    const bool h12 = (hours & 0x40) != 0;
    int hour = 0;
    // The % 12 turns 12 into 0 before PM adds its 12, so 0x52 is hour 0 and 0x72 is hour 12.
    if (h12)
        hour = std::clamp(fromBcd(hours & 0x1F), 1, 12) % 12 + ((hours & 0x20) ? 12 : 0);
    else
        hour = std::clamp(fromBcd(hours & 0x3F), 0, 23);
    if (twelveHour)
        *twelveHour = h12;
    return hour * 3600000LL + minute * kMinute + second * kSecond;
}

qint64 daysOfBcd(uint8_t date, uint8_t monthCentury, uint8_t year)
{
    const int month = std::clamp(fromBcd(monthCentury & 0x1F), 1, 12);
    const int y = 2000 + ((monthCentury & 0x80) ? 100 : 0) + std::clamp(fromBcd(year), 0, 99);
    // Clamped last because the limit depends on month and year: day 31 in February 2023 becomes
    // 28.
    const int day = std::clamp(fromBcd(date & 0x3F), 1, QDate(y, month, 1).daysInMonth());
    return epochDate().daysTo(QDate(y, month, day));
}

} // namespace chiptime
} // namespace emu
} // namespace onewire
