#pragma once

#include "devices/alarms.h"
#include "devices/tabletdevice.h"

class QTextStream;

// Cells of the CSV export, appended to the current line; channel 1 temperature, 2 humidity.
// "0.5 °C": the range's resolution as a difference, and the unit.
QTextStream &writeCsvResolution(QTextStream &out, const TabletDevice::Range &range, int channel);
// "-40.00 / 85.00 °C": the range's ends.
QTextStream &writeCsvRange(QTextStream &out, const TabletDevice::Range &range, int channel);
// "10.00 / 30.00 °C": the values of the low and the high raw threshold code.
QTextStream &writeCsvThresholds(QTextStream &out, const Alarms &alarms, const TabletDevice::Range &range,
                                int channel);
