/*
 * Brings requested thresholds and intervals into a logger's limits and supplies the refusal texts.
 * A value is corrected even when it is refused, so what ends up staged is usable either way.
 */
#include "devices/staging.h"

#include <QCoreApplication>

#include <utility>

namespace staging {

AlarmTexts temperatureTexts()
{
    return AlarmTexts{
        QCoreApplication::translate("QObject", "Нижний температурный порог за пределами измерения"),
        QCoreApplication::translate("QObject", "Верхний температурный порог за пределами измерения"),
        QCoreApplication::translate("QObject", "Нижний температурный порог должен быть меньше верхнего порога"),
    };
}

AlarmTexts humidityTexts()
{
    return AlarmTexts{
        QCoreApplication::translate("QObject", "Нижний порог влажности за пределами измерения"),
        QCoreApplication::translate("QObject", "Верхний порог влажности за пределами измерения"),
        QCoreApplication::translate("QObject", "Нижний порог влажности должен быть меньше верхнего порога"),
    };
}

QString alarms(const TabletDevice::Range &range, const Alarms &raw, Alarms *staged, const AlarmTexts &texts)
{
    const int lo = range.rawMin;
    const int hi = range.rawMax;
    int a = qBound(lo, raw.low, hi);
    int b = qBound(lo, raw.high, hi);
    // Two codes beyond the same limit also meet here: in 0..100, 120 and 130 both become 100, and
    // 0..100 is staged.
    if (a == b) {
        a = lo;
        b = hi;
    }
    if (b < a)
        std::swap(a, b);
    *staged = Alarms{a, b};
    // The checks look at raw, not at the corrected pair: 60 and 40 are staged as 40 and 60 but
    // still answered with notBelow.
    if (raw.low < lo || raw.low > hi)
        return texts.lowOutside;
    if (raw.high < lo || raw.high > hi)
        return texts.highOutside;
    if (raw.low >= raw.high)
        return texts.notBelow;
    return QString();
}

int interval(int seconds, int minimum, int maximum, bool wholeMinutes)
{
    int v = qBound(minimum, seconds, maximum);
    // Rounds down: 150 seconds become 120.
    if (wholeMinutes)
        v -= v % 60;
    return v;
}

} // namespace staging
