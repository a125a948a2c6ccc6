/*
 * Converts Celsius values to the display unit and back, and formats them as text. Callers of
 * instance() share one object, so a change to its unit or decimals shows in their later results.
 */
#include "foundation/temperatureformat.h"

TemperatureFormat &TemperatureFormat::instance()
{
    static TemperatureFormat format;
    return format;
}

double TemperatureFormat::toDisplay(double celsius) const
{
    switch (unit) {
    case Fahrenheit:
        return celsius * 9.0 / 5.0 + 32.0;
    case Kelvin:
        return celsius + 273.15;
    default:
        return celsius;
    }
}

double TemperatureFormat::fromDisplay(double value) const
{
    switch (unit) {
    case Fahrenheit:
        // The offset goes first, undoing toDisplay in reverse order: 212 gives 180, then 100.
        return (value - 32.0) * 5.0 / 9.0;
    case Kelvin:
        return value - 273.15;
    default:
        return value;
    }
}

QString TemperatureFormat::text(double celsius) const
{
    return QString::number(toDisplay(celsius), 'f', decimals);
}

// A difference of 10 prints as 18 in Fahrenheit, where text() would give 50.
QString TemperatureFormat::deltaText(double difference) const
{
    // A kelvin step equals a Celsius step; only Fahrenheit scales, without the offset.
    const double shown = unit == Fahrenheit ? difference * 9.0 / 5.0 : difference;
    return QString::number(shown, 'f', decimals);
}

QString TemperatureFormat::unitText() const
{
    switch (unit) {
    case Fahrenheit:
        return QStringLiteral("\u00B0F");
    case Kelvin:
        return QStringLiteral("K");
    default:
        return QStringLiteral("\u00B0C");
    }
}
