#pragma once

#include <QString>

// How temperatures (held in degrees Celsius everywhere) are shown: unit and decimals.
// One object for the process; the application shell writes the fields.
class TemperatureFormat
{
public:
    static TemperatureFormat &instance();

    // Values of unit; anything else behaves like Celsius.
    enum Unit { Celsius = 0, Fahrenheit = 1, Kelvin = 2 };

    int unit = Celsius;
    int decimals = 2; // digits after the decimal point

    double toDisplay(double celsius) const;
    double fromDisplay(double value) const;
    QString text(double celsius) const;
    QString deltaText(double difference) const;
    QString unitText() const;
};
