/*
 * Holds the part of the logger interface that does not depend on a driver: conversion between raw
 * codes and values, mode codes from plain numbers, the base answers for optional features, and the
 * ROM code's text and check. The base answers form a consistent "not there": presence queries say
 * false, counts are 0, dates are invalid, lists are empty and pointers are null. Callers therefore
 * ask the presence query first, because a neutral value such as 0.0 cannot be told from a real
 * reading. A driver overrides a feature's query together with its getters and setters.
 */
#include "devices/tabletdevice.h"

#include "devices/accessprimitives.h"
#include "foundation/core/crc.h"
#include "foundation/settings.h"

#include <QDebug>

#include <cmath>
#include <limits>

// The base range getters hand out references to this object, so it has to outlive every device.
// With shift 0 a threshold code equals the sample code, and without clamping the converter's
// result passes through unchanged.
const TabletDevice::Range TabletDevice::defaultRange(0.0, 100.0, 1.0, 0, 100, 0, false,
                                                     intToDouble, doubleToInt);
// Shared so that the list getters can return a reference without referring to a temporary.
const QStringList TabletDevice::emptyList;

// ---------------------------------------------------------------------------------------
// Range

TabletDevice::Range::Range(double min, double max, double resolution, int rawMin, int rawMax,
                           int shift, bool clamp, ConvertFunc func_convert,
                           InverseFunc func_inverse)
    : func_convert(func_convert)
    , func_inverse(func_inverse)
    , min(min)
    , max(max)
    , resolution(resolution)
    , clamp(clamp)
    , rawMin(rawMin)
    , rawMax(rawMax)
    , shift(shift)
{
    // A missing converter is only reported. The range is still built, and the conversions below
    // test their pointer and fall back to 0.
    if (!func_convert || !func_inverse)
        qWarning("ProgError: TabletDevice::Range: func_convert is nullptr");
}

double TabletDevice::Range::sampleValue(int raw) const
{
    if (!func_convert)
        return 0.0;
    double v = func_convert(raw);
    // Holds codes that convert to a value outside min..max at the nearer end. thresholdValue()
    // ends here too, so thresholds are held the same way.
    if (clamp) {
        if (v < min)
            v = min;
        else if (v > max)
            v = max;
    }
    return v;
}

double TabletDevice::Range::thresholdValue(int raw8) const
{
    // A shift of a negative code is undefined in C++17; multiply in 64 bits and clamp.
    const int s = shift < 0 ? 0 : (shift > 31 ? 31 : shift);
    // With shift 8, code 100 becomes 25600 and code -2 becomes -512. Even the largest int times
    // 2^31 fits in 64 bits, so the product cannot overflow before it is held within int.
    qint64 code = static_cast<qint64>(raw8) * (qint64(1) << s);
    if (code > std::numeric_limits<int>::max())
        code = std::numeric_limits<int>::max();
    else if (code < std::numeric_limits<int>::min())
        code = std::numeric_limits<int>::min();
    return sampleValue(static_cast<int>(code));
}

int TabletDevice::Range::rawCode(double value) const
{
    return func_inverse ? func_inverse(value) : 0;
}

int TabletDevice::Range::thresholdCode(double value) const
{
    // Floor division, so that a negative code shifts as an arithmetic shift would.
    const int s = shift < 0 ? 0 : (shift > 30 ? 30 : shift);
    // With shift 8, raw code 25855 gives 100 (100.99 floored) and -300 gives -2, where integer
    // division would give -1. The shift stops at 30 because 1 << 31 does not fit in an int. The
    // low bits are lost, so converting back gives the value of code 25600, not 25855.
    return int(std::floor(double(rawCode(value)) / double(1 << s)));
}

// ---------------------------------------------------------------------------------------
// Mode codes

TabletDevice::LoggingMode TabletDevice::loggingModeAt(int index)
{
    // Naming the cases avoids casting an unknown number to the enum: -1, which a Qt combo box
    // gives when nothing is selected, becomes LoggingBoth.
    switch (index) {
    case LoggingTemperatureOnly:
        return LoggingTemperatureOnly;
    case LoggingHumidityOnly:
        return LoggingHumidityOnly;
    default:
        return LoggingBoth;
    }
}

TabletDevice::Resolution TabletDevice::resolutionAt(int index)
{
    // Numbers below 1, -1 included, give 8 bits.
    return index >= Resolution16Bit ? Resolution16Bit : Resolution8Bit;
}

// ---------------------------------------------------------------------------------------
// Construction and base answers

TabletDevice::TabletDevice(const QVector<short> &rom, TabletSession *session)
    : rom(rom)
    , session(session)
    , readOpen(false)
{
}

// session is a raw pointer that is not deleted here, so whoever supplied it keeps responsibility
// for its lifetime.
TabletDevice::~TabletDevice() = default;

bool TabletDevice::isDevice() const { return false; }
bool TabletDevice::identify() { return false; }
void TabletDevice::clearData() {}
bool TabletDevice::readNext(bool *complete, int *percent)
{
    // Neither output is written, so a caller must set both before the call and look at the result
    // first.
    Q_UNUSED(complete);
    Q_UNUSED(percent);
    return false;
}
bool TabletDevice::readStatus() { return false; }
void TabletDevice::decode() {}
bool TabletDevice::isReadComplete() const { return false; }
QDateTime TabletDevice::readTime() const { return QDateTime(); }
bool TabletDevice::useSessionPassword() { return false; }

const QStringList &TabletDevice::samplingModes() const { return emptyList; }
TabletDevice::SamplingMode TabletDevice::samplingMode() const
{
    // A mode code must be returned even though samplingModes() is empty here, so it is no index
    // into that list.
    return SamplingMinutes;
}
void TabletDevice::setSamplingMode(SamplingMode mode)
{
    Q_UNUSED(mode);
}

bool TabletDevice::hasTemperature() const { return false; }
bool TabletDevice::temperatureInSettings() const { return false; }
const QStringList &TabletDevice::temperatureResolutions() const { return emptyList; }
TabletDevice::Resolution TabletDevice::temperatureResolution() const
{
    return Resolution8Bit;
}
void TabletDevice::setTemperatureResolution(Resolution resolution)
{
    Q_UNUSED(resolution);
}
const TabletDevice::Range &TabletDevice::temperatureRange() const { return defaultRange; }
const TabletDevice::Range &TabletDevice::temperatureRangeForSettings() const { return defaultRange; }
double TabletDevice::currentTemperature() const { return 0.0; }
bool TabletDevice::temperatureHighAlarmOccurred() const { return false; }
bool TabletDevice::temperatureLowAlarmOccurred() const { return false; }
Alarms TabletDevice::temperatureAlarms() const { return Alarms(); }
Alarms TabletDevice::temperatureAlarmsSetting() const { return Alarms(); }
QString TabletDevice::setTemperatureAlarms(const Alarms &raw)
{
    // The null text means success although nothing was stored. Callers that need to know whether
    // thresholds apply ask temperatureInSettings() first, as missiontask::stageTask does.
    Q_UNUSED(raw);
    return QString();
}

bool TabletDevice::hasHumidity() const { return false; }
bool TabletDevice::humidityInSettings() const { return false; }
const QStringList &TabletDevice::humidityResolutions() const { return emptyList; }
TabletDevice::Resolution TabletDevice::humidityResolution() const
{
    return Resolution8Bit;
}
void TabletDevice::setHumidityResolution(Resolution resolution)
{
    Q_UNUSED(resolution);
}
const TabletDevice::Range &TabletDevice::humidityRange() const { return defaultRange; }
const TabletDevice::Range &TabletDevice::humidityRangeForSettings() const { return defaultRange; }
double TabletDevice::currentHumidity() const { return 0.0; }
bool TabletDevice::humidityHighAlarmOccurred() const { return false; }
bool TabletDevice::humidityLowAlarmOccurred() const { return false; }
Alarms TabletDevice::humidityAlarms() const { return Alarms(); }
Alarms TabletDevice::humidityAlarmsSetting() const { return Alarms(); }
QString TabletDevice::setHumidityAlarms(const Alarms &raw)
{
    // As for temperature, the pair is dropped and reported as accepted; humidityInSettings() tells
    // whether it counts.
    Q_UNUSED(raw);
    return QString();
}

bool TabletDevice::hasLogInfo() const { return false; }
const QStringList &TabletDevice::loggingModes() const { return emptyList; }
TabletDevice::LoggingMode TabletDevice::loggingMode() const
{
    return LoggingBoth;
}
void TabletDevice::setLoggingMode(LoggingMode mode)
{
    Q_UNUSED(mode);
}
bool TabletDevice::isOverflow() const { return false; }
int TabletDevice::capacity() const { return 0; }
int TabletDevice::capacityForSettings() const { return 0; }
int TabletDevice::missionSampleCount() const { return 0; }
int TabletDevice::logSampleCount() const
{
    // The mission counter can run past what the memory holds: 5000 samples counted with a capacity
    // of 2048 give 2048. Both calls are virtual, so a driver that overrides them gets the right
    // count without overriding this method.
    return qMin(missionSampleCount(), capacity());
}
int TabletDevice::totalSampleCount() const { return 0; }
int TabletDevice::interval() const { return 0; }
// With a limit of 0 any positive interval exceeds it, which makes stageTask fall back to minutes
// sampling.
int TabletDevice::maxInterval() const { return 0; }
int TabletDevice::intervalSetting() const { return 0; }
QString TabletDevice::setInterval(int seconds)
{
    Q_UNUSED(seconds);
    return QString();
}
int TabletDevice::startDelay() const { return 0; }
int TabletDevice::maxStartDelay() const { return 0; }
int TabletDevice::startDelaySetting() const { return 0; }
QString TabletDevice::setStartDelay(int seconds)
{
    Q_UNUSED(seconds);
    return QString();
}
bool TabletDevice::isRollover() const { return false; }
bool TabletDevice::rolloverSetting() const { return false; }
bool TabletDevice::setRollover(bool on)
{
    // Unlike the setters that answer a text, false here means the setting was not taken.
    Q_UNUSED(on);
    return false;
}
// A default QDateTime is invalid, so callers can test isValid() before doing arithmetic with it.
QDateTime TabletDevice::measurementStart() const { return QDateTime(); }
QDateTime TabletDevice::measurementEnd() const { return QDateTime(); }
QDateTime TabletDevice::plannedStart() const { return QDateTime(); }
QDateTime TabletDevice::plannedBufferFull() const { return QDateTime(); }

bool TabletDevice::hasClockControl() const { return false; }
bool TabletDevice::isClockStopped() const { return false; }
bool TabletDevice::setHibernation(bool on)
{
    Q_UNUSED(on);
    return false;
}

bool TabletDevice::hasCharts() const { return false; }
QDateTime TabletDevice::chartStart() const { return QDateTime(); }
int TabletDevice::chartInterval() const { return 0; }
int TabletDevice::chartCount() const { return 0; }
const ChartData *TabletDevice::chart(int index) const
{
    // Null for any index, in line with chartCount() being 0; a caller must not dereference the
    // answer unchecked.
    Q_UNUSED(index);
    return nullptr;
}
bool TabletDevice::hasHistogram() const { return false; }
QString TabletDevice::histogramName() const { return QString(); }
int TabletDevice::histogramKind() const { return 0; }
// Null rather than an empty vector, so hasHistogram() or the pointer has to be checked before use.
const QVector<double> *TabletDevice::histogramBins() const { return nullptr; }
const QVector<QPair<double, double>> *TabletDevice::histogramRanges() const { return nullptr; }
bool TabletDevice::hasAlarmLog() const { return false; }
const QVector<QVector<QString>> *TabletDevice::alarmLog() const { return nullptr; }

bool TabletDevice::hasComment() const { return false; }
int TabletDevice::commentMaxLength() const { return 0; }
QString TabletDevice::comment() const { return QString(); }
QString TabletDevice::setComment(const QString &text)
{
    Q_UNUSED(text);
    return QString();
}
bool TabletDevice::hasPassword() const { return false; }
bool TabletDevice::isPasswordEnabled() const { return false; }
bool TabletDevice::isReadProtected() const { return false; }
void TabletDevice::setPasswords(const QString &readPassword, const QString &fullPassword)
{
    Q_UNUSED(readPassword);
    Q_UNUSED(fullPassword);
}
bool TabletDevice::hasBatteryVoltage() const { return false; }
double TabletDevice::batteryVoltage(QString *error)
{
    // The error text is left untouched, so 0.0 with no error does not mean a measured voltage;
    // hasBatteryVoltage() decides that.
    Q_UNUSED(error);
    return 0.0;
}
bool TabletDevice::isSnapshot() const { return false; }

// ---------------------------------------------------------------------------------------
// ROM code

QString TabletDevice::romString() const
{
    // The setting is read on each call, so text made before a change of sensorFamily can differ in
    // byte order from text made after it. Compare ROM codes by their bytes rather than by stored
    // text.
    return access::romText(rom, Settings::instance().sensorFamily > 0 ? access::RomOrder::CrcFirst
                                                                       : access::RomOrder::FamilyFirst);
}

bool TabletDevice::romIsValid(const QVector<short> &rom)
{
    // The size is checked first because the loop below reads exactly eight entries.
    if (rom.size() != 8)
        return false;
    uint8_t bytes[8];
    bool allZero = true;
    for (int i = 0; i < 8; ++i) {
        bytes[i] = static_cast<uint8_t>(rom.at(i) & 0xFF);
        if (rom.at(i) != 0)
            allZero = false;
    }
    // Eight zero bytes would pass the check below, since their CRC-8 is 0 as well, so they have to
    // be rejected separately.
    if (allZero)
        return false;
    // A CRC taken over data followed by its own CRC byte comes out as 0. This relies on rom
    // holding the family code first and the CRC last, whatever order romString() shows.
    return crc::crc8Maxim(bytes, 8) == 0;
}
