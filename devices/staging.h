#pragma once

#include "devices/alarms.h"
#include "devices/tabletdevice.h"

#include <QString>

// What every driver's setters of staged mission values share: the staged value is always
// the one the start will write, brought into the logger's limits first.
namespace staging {

// The texts of a refused threshold pair, in the order the faults are looked for.
struct AlarmTexts
{
    QString lowOutside;
    QString highOutside;
    QString notBelow;
};

// The temperature and humidity threshold texts every driver answers.
AlarmTexts temperatureTexts();
AlarmTexts humidityTexts();

// Stages a raw threshold pair in range: each code held within rawMin..rawMax, an equal pair
// becoming the full range, a reversed pair swapped. Answers a null text, or the text of the
// first fault found in raw (low outside, high outside, low not below high).
QString alarms(const TabletDevice::Range &range, const Alarms &raw, Alarms *staged, const AlarmTexts &texts);

// The interval that will be written for a request of seconds: held within
// minimum..maximum, then cut to whole minutes where the logger counts minutes.
int interval(int seconds, int minimum, int maximum, bool wholeMinutes);

} // namespace staging
