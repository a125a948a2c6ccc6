#pragma once

#include <QString>

// Values by channel code: 1 temperature, 2 humidity, anything else a generic quantity
// (no unit, no conversion, 2 decimals).
QString channelValueText(double value, int channel);
QString channelDeltaText(double value, int channel);
// For values already converted with channelToDisplay.
QString channelRawText(double value, int channel);
double channelToDisplay(double value, int channel);
QString channelUnitText(int channel);
QString channelName(int channel);
