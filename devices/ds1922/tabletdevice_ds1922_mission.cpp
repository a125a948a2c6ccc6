// DS1922/DS1923 mission programming: staged settings, passwords, mission start and stop,
// hibernation and the comment.

#include "devices/ds1922/tabletdevice_ds1922.h"

#include "devices/loggerclock.h"
#include "devices/staging.h"
#include "foundation/settings.h"

#include <algorithm>

namespace {

// Settings are staged in the object first, and the setters send nothing to the logger.
// startMission later turns the staged values into register bytes. Each register writer passes its
// bytes to writeMemoryRetry, which reads them back, and then updates the object's copy of that
// register. Those copies, such as rtcControl and generalStatus, also decide which steps are
// skipped, so they must reflect a recent read of the logger before a start, stop or hibernation.
// Intervals and delays are held in seconds and become minutes only when written.
uchar lowByte(int v) { return static_cast<uchar>(v & 0xFF); }

} // namespace

// ---------------------------------------------------------------------------------------
// Staged values

TabletDevice::SamplingMode TabletDevice_DS1922::samplingMode() const
{
    return secondsSetting ? SamplingSeconds : SamplingMinutes;
}

// Switching the unit re-fits the staged interval to the new step and limit, so minute mode never
// inherits an interval from second mode unchecked.
void TabletDevice_DS1922::setSamplingMode(SamplingMode mode)
{
    const bool seconds = mode == SamplingSeconds;
    if (seconds == secondsSetting)
        return;
    // Must be set before the next line, because maxInterval() picks its limit from this flag.
    secondsSetting = seconds;
    intervalToSet = staging::interval(intervalToSet, seconds ? 1 : 60, maxInterval(), !seconds);
}

// Both limits are in seconds, in minute mode too.
int TabletDevice_DS1922::maxInterval() const
{
    return secondsSetting ? kMaxSecondsInterval : kMaxMinutesInterval;
}

int TabletDevice_DS1922::intervalSetting() const { return intervalToSet; }

// The interval is staged even when an error text is returned; an empty string means the request
// was accepted as given. In minute mode 90 passes the range test but leaves 30 after division by
// 60, so it is reported.
QString TabletDevice_DS1922::setInterval(int seconds)
{
    intervalToSet = staging::interval(seconds, secondsSetting ? 1 : 60, maxInterval(), !secondsSetting);
    if (secondsSetting) {
        if (seconds < 1 || seconds > kMaxSecondsInterval)
            return tr("Интервал измерений должен быть в промежутке [1..%1] секунд").arg(kMaxSecondsInterval);
        return QString();
    }
    if (seconds < 60 || seconds > kMaxMinutesInterval)
        return tr("Интервал измерений должен быть в промежутке [1..%1] минут").arg(kMaxSecondsInterval);
    if (seconds % 60 != 0)
        return tr("Интервал измерений не должен содержать секунды");
    return QString();
}

int TabletDevice_DS1922::maxStartDelay() const { return kMaxStartDelayMinutes * 60; }
int TabletDevice_DS1922::startDelaySetting() const { return startDelayToSet; }

// Stages whole minutes plus one: 0 gives 60 s and 600 gives 660 s. Out-of-range input is staged at
// the nearest end and also reported. A value such as -30 divides to minute 0, so the sign is
// tested on the seconds.
QString TabletDevice_DS1922::setStartDelay(int seconds)
{
    const int minutes = seconds / 60;
    if (minutes < 0)
        startDelayToSet = 60;
    else if (minutes <= kMaxStartDelayMinutes)
        startDelayToSet = (minutes + 1) * 60;
    else
        startDelayToSet = (kMaxStartDelayMinutes + 1) * 60;
    if (seconds < 0 || seconds > kMaxStartDelayMinutes * 60)
        return tr("Задержка запуска миссии должна быть в промежутке [0..%1] минут").arg(kMaxStartDelayMinutes);
    return QString();
}

QString TabletDevice_DS1922::setTemperatureAlarms(const Alarms &raw)
{
    return staging::alarms(temperatureRangeForSettings(), raw, &temperatureAlarmsToSet,
                           staging::temperatureTexts());
}

QString TabletDevice_DS1922::setHumidityAlarms(const Alarms &raw)
{
    return staging::alarms(humidityRangeForSettings(), raw, &humidityAlarmsToSet, staging::humidityTexts());
}

// Ignored on a device that offers no logging mode names, leaving the current mode in place.
void TabletDevice_DS1922::setLoggingMode(LoggingMode mode)
{
    if (loggingModeNames.isEmpty())
        return;
    loggingModeSetting = mode;
}

void TabletDevice_DS1922::setTemperatureResolution(Resolution resolution)
{
    temperature16Setting = resolution == Resolution16Bit;
}
void TabletDevice_DS1922::setHumidityResolution(Resolution resolution)
{
    humidity16Setting = resolution == Resolution16Bit;
}

bool TabletDevice_DS1922::rolloverSetting() const { return rolloverToSet; }

bool TabletDevice_DS1922::setRollover(bool on)
{
    rolloverToSet = on;
    return true;
}

void TabletDevice_DS1922::setPasswords(const QString &readPassword, const QString &fullPassword)
{
    newReadPassword = passwordBytes(readPassword);
    newFullPassword = passwordBytes(fullPassword);
}

// Replaces the full-access password alone; reads go on with the read password already in use. The
// member is a pointer, so the bytes it points to must outlive its use.
bool TabletDevice_DS1922::useSessionPassword()
{
    fullPasswordInUse = Settings::instance().password;
    return true;
}

int TabletDevice_DS1922::capacityForSettings() const
{
    return capacity(loggingModeSetting, temperature16Setting, humidity16Setting);
}

QDateTime TabletDevice_DS1922::plannedStart() const
{
    const QDateTime base = clockToSet.timeAtStart();
    return base.addSecs(startDelayToSet);
}

// The product is widened to 64 bits: 8192 samples 300000 s apart make 2457600000 s, more than an
// int holds.
QDateTime TabletDevice_DS1922::plannedBufferFull() const
{
    return plannedStart().addSecs(qint64(capacityForSettings()) * intervalToSet);
}

// ---------------------------------------------------------------------------------------
// Register writers: each record of the object changes only once its write is confirmed.

bool TabletDevice_DS1922::writeClock(const QDateTime &t)
{
    // The six bytes must go out as one write from the start of the register page, since
    // memoryHolds judges the clock only then and allows it to have run on by up to 2 s. Values are
    // BCD, so 45 seconds is sent as 0x45. The year keeps two digits, and the added 100 keeps the
    // remainder from going negative.
    const QDate d = t.date();
    const QTime tm = t.time();
    const ByteVector bytes{
        lowByte(binToBcd(tm.second())),
        lowByte(binToBcd(tm.minute())),
        lowByte(binToBcd(tm.hour())),
        lowByte(binToBcd(d.day())),
        lowByte(binToBcd(d.month())),
        lowByte(binToBcd(((d.year() % 100) + 100) % 100)),
    };
    if (!writeMemoryRetry(kRegisterPage, bytes))
        return false;
    clock = loggerclock::loggerTime(t);
    return true;
}

// The thresholds are raw register values, low byte first at 0x208 and high at 0x209.
bool TabletDevice_DS1922::writeTemperatureAlarms(const Alarms &a)
{
    if (!writeMemoryRetry(0x208, ByteVector{lowByte(a.low), lowByte(a.high)}))
        return false;
    temperatureAlarmsRead = a;
    return true;
}

bool TabletDevice_DS1922::writeHumidityAlarms(const Alarms &a)
{
    if (!writeMemoryRetry(0x20A, ByteVector{lowByte(a.low), lowByte(a.high)}))
        return false;
    humidityAlarmsRead = a;
    return true;
}

bool TabletDevice_DS1922::writeTemperatureAlarmEnable(const TemperatureAlarmEnableReg &reg)
{
    if (!writeMemoryRetry(0x210, ByteVector{reg.toByte()}))
        return false;
    temperatureAlarmEnable = reg;
    return true;
}

// toByte() sets the upper six bits as well, so both alarms on gives 0xFF, and the read-back
// compares the whole byte.
bool TabletDevice_DS1922::writeHumidityAlarmEnable(const HumidityAlarmEnableReg &reg)
{
    if (!writeMemoryRetry(0x211, ByteVector{reg.toByte()}))
        return false;
    humidityAlarmEnable = reg;
    return true;
}

bool TabletDevice_DS1922::writeRtcControl(const RtcControlReg &reg)
{
    if (!writeMemoryRetry(0x212, ByteVector{reg.toByte()}))
        return false;
    rtcControl = reg;
    return true;
}

// With rollover, 16-bit temperature and temperature logging set, the byte is 0xC0 + 0x10 + 0x04 +
// 0x01 = 0xD5.
bool TabletDevice_DS1922::writeMissionControl(const MissionControlReg &reg)
{
    if (!writeMemoryRetry(0x213, ByteVector{reg.toByte()}))
        return false;
    missionControl = reg;
    return true;
}

// The unit must match the sampling bit written by writeRtcControl. 600 s in minute mode is stored
// as 10 (0x0A, 0x00); 300 s in second mode is 0x012C, stored as 0x2C, 0x01.
bool TabletDevice_DS1922::writeInterval(int seconds, bool secondsSampling)
{
    const int value = secondsSampling ? seconds : seconds / 60;
    if (!writeMemoryRetry(0x206, ByteVector{lowByte(value), lowByte(value >> 8)}))
        return false;
    intervalRead = seconds;
    return true;
}

// The delay is a 24-bit count of minutes, low byte first: 660 s becomes 0x0B, 0x00, 0x00.
bool TabletDevice_DS1922::writeStartDelay(int seconds)
{
    const int minutes = seconds / 60;
    if (!writeMemoryRetry(0x216, ByteVector{lowByte(minutes), lowByte(minutes >> 8),
                                            lowByte(minutes >> 16)}))
        return false;
    startDelayRead = seconds;
    return true;
}

bool TabletDevice_DS1922::passwordsStaged() const
{
    return loggerpasswords::staged(newReadPassword, newFullPassword);
}

// The control byte and both passwords go in one write, as the logger requires; the
// read-back uses the new read password, the one the logger then asks for.
bool TabletDevice_DS1922::writePasswords()
{
    const ByteVector bytes = loggerpasswords::block(newReadPassword, newFullPassword);
    const bool ok = writeConfirmed(kPasswordControlAddress, bytes,
                                   loggerpasswords::stagedOrBlank(newReadPassword));
    // Done after a failed write too, so the passwords do not stay in the scratchpad.
    wipeScratchpad();
    if (ok)
        passwordEnabled = bytes.at(0) == 0xAA;
    return ok;
}

// Hands over the addresses of both in-use pointers so that they can be changed; call it after the
// last exchange that needs the new passwords.
void TabletDevice_DS1922::passwordsAfterStart()
{
    loggerpasswords::afterStart(newReadPassword, newFullPassword, &readPasswordInUse,
                                &fullPasswordInUse);
}

// ---------------------------------------------------------------------------------------
// Acting on the logger

bool TabletDevice_DS1922::startMission()
{
    // A failure at any later step returns at once without undoing earlier writes, but the object's
    // records still match the registers confirmed so far.
    if (!selectRetry())
        return false;
    // A running mission is ended first, because the logger does not accept new settings while it
    // records.
    if (generalStatus.missionRunning && !stopMissionRetry())
        return false;
    if (!rtcControl.oscillatorOn) {
        // Starts from the record as read, so the sampling unit stays unchanged here; the staged
        // unit is written further down.
        RtcControlReg on = rtcControl;
        on.oscillatorOn = true;
        if (!writeRtcControl(on))
            return false;
    }
    if (!generalStatus.memoryCleared && !clearMemory())
        return false;

    MissionControlReg control;
    control.startOnAlarm = false;
    control.rollover = rolloverToSet;
    control.temperature16 = temperature16Setting;
    control.humidity16 = humidity16Setting;

    // Taken right before the write, so that the time sent is as fresh as possible.
    const QDateTime t = clockToSet.timeAtStart();
    if (!writeClock(t))
        return false;
    // Only channels that will be logged get thresholds and enabled alarms; the registers of the
    // other channel keep their contents.
    switch (loggingModeSetting) {
    case LoggingBoth:
        control.logTemperature = control.logHumidity = true;
        if (!writeTemperatureAlarms(temperatureAlarmsToSet)
            || !writeHumidityAlarms(humidityAlarmsToSet))
            return false;
        break;
    case LoggingHumidityOnly:
        control.logHumidity = true;
        if (!writeHumidityAlarms(humidityAlarmsToSet))
            return false;
        break;
    default:
        control.logTemperature = true;
        if (!writeTemperatureAlarms(temperatureAlarmsToSet))
            return false;
        break;
    }
    if (control.logTemperature) {
        TemperatureAlarmEnableReg enable;
        enable.high = enable.low = true;
        if (!writeTemperatureAlarmEnable(enable))
            return false;
    }
    if (control.logHumidity) {
        HumidityAlarmEnableReg enable;
        enable.high = enable.low = true;
        if (!writeHumidityAlarmEnable(enable))
            return false;
    }
    RtcControlReg rtc;
    rtc.oscillatorOn = true;
    rtc.secondsSampling = secondsSetting;
    // The sampling unit goes before the interval, whose stored number depends on it.
    if (!writeRtcControl(rtc) || !writeMissionControl(control)
        || !writeInterval(intervalToSet, secondsSetting) || !writeStartDelay(startDelayToSet))
        return false;

    // Without staged passwords the logger keeps its protection and the object its passwords.
    const bool newPasswords = passwordsStaged();
    if (newPasswords) {
        if (!writePasswords())
            return false;
        // The logger now expects the new passwords, so they must be in use before the start
        // command and the re-read. If writePasswords fails, the old ones stay in use.
        readPasswordInUse = loggerpasswords::stagedOrBlank(newReadPassword);
        fullPasswordInUse = loggerpasswords::stagedOrBlank(newFullPassword);
    }
    // Sent once, without a retry; the re-read below decides whether it took.
    const bool sent = sendStartMission();
    // The logger answers nothing: the start counts when it shows a mission running on
    // memory no longer cleared.
    const bool started = sent && rereadRegisters() && generalStatus.missionRunning
                         && !generalStatus.memoryCleared;
    // Runs whether or not the start succeeded, and after the re-read, which still needs the read
    // password set above.
    if (newPasswords)
        passwordsAfterStart();
    return started;
}

bool TabletDevice_DS1922::stopMission()
{
    // Decided from the last known status, without contacting the logger.
    if (!generalStatus.missionRunning)
        return true;
    if (!selectRetry() || !stopMissionRetry() || !rereadRegisters())
        return false;
    return !generalStatus.missionRunning;
}

// Hibernation means the oscillator is off. Past the first test oscillatorOn equals on, so
// inverting it gives the wanted state in both directions.
bool TabletDevice_DS1922::setHibernation(bool on)
{
    if (rtcControl.oscillatorOn == !on)
        return true;
    if (!selectRetry())
        return false;
    if (on && rtcControl.oscillatorOn && generalStatus.missionRunning && !stopMissionRetry())
        return false;
    RtcControlReg reg = rtcControl;
    reg.oscillatorOn = !rtcControl.oscillatorOn;
    return writeRtcControl(reg);
}

QString TabletDevice_DS1922::setComment(const QString &text)
{
    if (text.size() > kCommentMaxLength)
        return tr("Слишком длинный комментарий. Максимальный размер %1 символов").arg(kCommentMaxLength);
    ByteVector bytes = toCp1251Bytes(text);
    // An empty comment is written as a single zero byte, since an empty write would succeed
    // without sending anything.
    if (bytes.isEmpty())
        bytes = ByteVector{0x00};
    // Compared as the logger would give it back, so characters changed by the conversion to CP1251
    // do not cause a needless write.
    const QString shown = textFromDevice(bytes);
    if (shown == commentText)
        return QString();
    if (!selectRetry() || !writeMemoryRetry(kCommentAddress, bytes)) {
        if (passwordEnabled)
            return tr("Ошибка: Возможно, защищено паролем");
        return tr("Ошибка записи комментария");
    }
    // Set once the write is confirmed, so it holds even if the image check below returns an error.
    commentText = shown;
    if (!isReadComplete())
        return tr("Программная ошибка");
    // Keeps the image in step with the logger without another read.
    copyInto(image, bytes, kCommentAddress);
    return QString();
}
