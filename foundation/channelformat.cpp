/*
 * Maps a channel code to number text, unit and name, handing temperature and humidity to their
 * shared format objects and printing other codes with fixed decimals. Nothing is cached here: the
 * format objects are asked on each call.
 */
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
    case ChannelTemperature:
        return TemperatureFormat::instance().text(value);
    case ChannelHumidity:
        return HumidityFormat::instance().text(value);
    default:
        return QString::number(value, 'f', genericDecimals);
    }
}

// A difference goes through deltaText and not text, so the format can treat it apart from a
// reading; generic channels print both alike.
QString channelDeltaText(double value, int channel)
{
    switch (channel) {
    case ChannelTemperature:
        return TemperatureFormat::instance().deltaText(value);
    case ChannelHumidity:
        return HumidityFormat::instance().deltaText(value);
    default:
        return QString::number(value, 'f', genericDecimals);
    }
}

// Takes just the number of decimals from the format and prints the value as it comes, because
// channelToDisplay has already converted it.
QString channelRawText(double value, int channel)
{
    switch (channel) {
    case ChannelTemperature:
        return QString::number(value, 'f', TemperatureFormat::instance().decimals);
    case ChannelHumidity:
        return QString::number(value, 'f', HumidityFormat::instance().decimals);
    default:
        return QString::number(value, 'f', genericDecimals);
    }
}

// Only temperature is converted; humidity and generic values come back unchanged.
double channelToDisplay(double value, int channel)
{
    return channel == ChannelTemperature ? TemperatureFormat::instance().toDisplay(value) : value;
}

QString channelUnitText(int channel)
{
    switch (channel) {
    case ChannelTemperature:
        return TemperatureFormat::instance().unitText();
    case ChannelHumidity:
        return QStringLiteral("%");
    default:
        return QString();
    }
}

QString channelName(int channel)
{
    switch (channel) {
    case ChannelTemperature:
        return QObject::tr("Температура");
    case ChannelHumidity:
        return QObject::tr("Влажность");
    default:
        return QObject::tr("Единицы");
    }
}
