/*
 * Formats humidity in fixed-point notation through one shared instance, so changing its decimals
 * alters values and differences alike.
 */
#include "foundation/humidityformat.h"

HumidityFormat &HumidityFormat::instance()
{
    static HumidityFormat format;
    return format;
}

QString HumidityFormat::text(double value) const
{
    return QString::number(value, 'f', decimals);
}

QString HumidityFormat::deltaText(double value) const
{
    return QString::number(value, 'f', decimals);
}

QString HumidityFormat::unitText() const
{
    return QStringLiteral("%");
}
