#include "foundation/temperatureformat.h"

TemperatureFormat &TemperatureFormat::instance()
{
    static TemperatureFormat format;
    return format;
}

double TemperatureFormat::toDisplay(double celsius) const
{
    switch (unit) {
    case 1:
        return celsius * 9.0 / 5.0 + 32.0;
    case 2:
        return celsius + 273.15;
    default:
        return celsius;
    }
}

double TemperatureFormat::fromDisplay(double value) const
{
    switch (unit) {
    case 1:
        return (value - 32.0) * 5.0 / 9.0;
    case 2:
        return value - 273.15;
    default:
        return value;
    }
}

QString TemperatureFormat::text(double celsius) const
{
    return QString::number(toDisplay(celsius), 'f', decimals);
}

QString TemperatureFormat::deltaText(double difference) const
{
    // A kelvin step equals a Celsius step; only Fahrenheit scales, without the offset.
    const double shown = unit == 1 ? difference * 9.0 / 5.0 : difference;
    return QString::number(shown, 'f', decimals);
}

QString TemperatureFormat::unitText() const
{
    switch (unit) {
    case 1:
        return QStringLiteral("\u00B0F");
    case 2:
        return QStringLiteral("K");
    default:
        return QStringLiteral("\u00B0C");
    }
}
