#pragma once

#include <QString>

// The channel codes; any other code is a generic quantity (no unit, no conversion, 2
// decimals).
enum ChannelKind { ChannelTemperature = 1, ChannelHumidity = 2 };

// Values by channel code.
QString channelValueText(double value, int channel);
QString channelDeltaText(double value, int channel);
// For values already converted with channelToDisplay.
QString channelRawText(double value, int channel);
double channelToDisplay(double value, int channel);
QString channelUnitText(int channel);
QString channelName(int channel);
