#include "foundation/channelformat.h"

#include "foundation/humidityformat.h"
#include "foundation/temperatureformat.h"

#include <QObject>

namespace {
constexpr int genericDecimals = 2;
}

QString channelValueText(double value, int channel)
{
    switch (channel) {
    case 1:
        return TemperatureFormat::instance().text(value);
    case 2:
        return HumidityFormat::instance().text(value);
    default:
        return QString::number(value, 'f', genericDecimals);
    }
}

QString channelDeltaText(double value, int channel)
{
    switch (channel) {
    case 1:
        return TemperatureFormat::instance().deltaText(value);
    case 2:
        return HumidityFormat::instance().deltaText(value);
    default:
        return QString::number(value, 'f', genericDecimals);
    }
}

QString channelRawText(double value, int channel)
{
    switch (channel) {
    case 1:
        return QString::number(value, 'f', TemperatureFormat::instance().decimals);
    case 2:
        return QString::number(value, 'f', HumidityFormat::instance().decimals);
    default:
        return QString::number(value, 'f', genericDecimals);
    }
}

double channelToDisplay(double value, int channel)
{
    return channel == 1 ? TemperatureFormat::instance().toDisplay(value) : value;
}

QString channelUnitText(int channel)
{
    switch (channel) {
    case 1:
        return TemperatureFormat::instance().unitText();
    case 2:
        return QStringLiteral("%");
    default:
        return QString();
    }
}

QString channelName(int channel)
{
    switch (channel) {
    case 1:
        return QObject::tr("Температура");
    case 2:
        return QObject::tr("Влажность");
    default:
        return QObject::tr("Единицы");
    }
}
