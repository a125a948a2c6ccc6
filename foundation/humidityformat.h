#pragma once

#include <QString>

// How relative humidity (percent) is shown: only the number of decimals varies.
class HumidityFormat
{
public:
    static HumidityFormat &instance();

    int unit = 0;     // always 0; nothing reads it
    int decimals = 2;

    double toDisplay(double value) const { return value; }
    double fromDisplay(double value) const { return value; }
    QString text(double value) const;
    QString deltaText(double value) const;
    QString unitText() const;
};
