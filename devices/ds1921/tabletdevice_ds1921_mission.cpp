// DS1921 mission programming: staged settings, mission start and stop, hibernation and
// the comment.

#include "devices/ds1921/tabletdevice_ds1921.h"

#include "devices/loggerclock.h"
#include "devices/staging.h"
#include "foundation/core/wallclock.h"

namespace {

constexpr int kOscillatorStartMs = 1100;
constexpr int kMaxIntervalMinutes = 255;
constexpr int kMaxStartDelayMinutes = 65533;

} // namespace

// ---------------------------------------------------------------------------------------
// Staged values

Alarms TabletDevice_DS1921::temperatureAlarmsSetting() const { return thresholdsToSet; }

QString TabletDevice_DS1921::setTemperatureAlarms(const Alarms &raw)
{
    return staging::alarms(range, raw, &thresholdsToSet, staging::temperatureTexts());
}

int TabletDevice_DS1921::maxInterval() const { return kMaxIntervalSeconds; }
int TabletDevice_DS1921::intervalSetting() const { return intervalToSet; }

QString TabletDevice_DS1921::setInterval(int seconds)
{
    intervalToSet = staging::interval(seconds, 60, kMaxIntervalSeconds, true);

    if (seconds < 60 || seconds > kMaxIntervalSeconds)
        return tr("Интервал измерений должен быть в промежутке [1..%1] минут").arg(kMaxIntervalMinutes);
    if (seconds % 60 != 0)
        return tr("Интервал измерений не должен содержать секунды");
    return QString();
}

int TabletDevice_DS1921::maxStartDelay() const { return kMaxStartDelaySeconds; }
int TabletDevice_DS1921::startDelaySetting() const { return delayToSet; }

QString TabletDevice_DS1921::setStartDelay(int seconds)
{
    const int m = seconds / 60;
    if (m < 0)
        delayToSet = 0;
    else if (m < kMaxStartDelayMinutes + 1)
        delayToSet = m * 60;
    else
        delayToSet = kMaxStartDelaySeconds;

    if (seconds < 0 || seconds > kMaxStartDelaySeconds)
        return tr("Задержка запуска миссии должна быть в промежутке [0..%1] минут").arg(kMaxStartDelayMinutes);
    return QString();
}

bool TabletDevice_DS1921::rolloverSetting() const { return rolloverToSet; }

bool TabletDevice_DS1921::setRollover(bool on)
{
    rolloverToSet = on;
    return true;
}

QDateTime TabletDevice_DS1921::plannedStart() const
{
    const QDateTime base = clockToSet.timeAtStart();
    return base.addSecs(qint64(delayToSet) + 60);
}

QDateTime TabletDevice_DS1921::plannedBufferFull() const
{
    return plannedStart().addSecs(qint64(intervalToSet) * kLogSize);
}

// ---------------------------------------------------------------------------------------
// Register writers
//
// The clock, alarm, rate and delay writers serve the start alone: they set the record before
// they write, and the start reads every register back once it has written them. Control and
// status serve the stop and the hibernation too, which read nothing back: those two change
// the record only once the logger has taken the write.

bool TabletDevice_DS1921::writeClock(const QDateTime &t)
{
    clock = loggerclock::loggerTime(t);
    const QDate d = t.date();
    const QTime tm = t.time();
    const ByteVector bytes{
        static_cast<uchar>(binToBcd(tm.second())),
        static_cast<uchar>(binToBcd(tm.minute())),
        static_cast<uchar>(binToBcd(tm.hour())),
        static_cast<uchar>(binToBcd(d.dayOfWeek())),
        static_cast<uchar>(binToBcd(d.day())),
        static_cast<uchar>(binToBcd(d.month())),
        static_cast<uchar>(binToBcd(((d.year() % 100) + 100) % 100)),
    };
    return writeMemoryRetry(0x200, bytes);
}

bool TabletDevice_DS1921::writeAlarms(const Alarms &a)
{
    thresholds = a;
    return writeMemoryRetry(0x20B, ByteVector{static_cast<uchar>(a.low & 0xFF),
                                              static_cast<uchar>(a.high & 0xFF)});
}

bool TabletDevice_DS1921::writeInterval(int seconds)
{
    intervalRead = seconds;
    return writeMemoryRetry(0x20D, ByteVector{static_cast<uchar>((seconds / 60) & 0xFF)});
}

bool TabletDevice_DS1921::writeStartDelay(int seconds)
{
    delayRead = seconds;
    const int m = seconds / 60;
    return writeMemoryRetry(0x212, ByteVector{static_cast<uchar>(m & 0xFF),
                                              static_cast<uchar>((m >> 8) & 0xFF)});
}

bool TabletDevice_DS1921::writeControl(const ControlReg &flags)
{
    if (!writeMemoryRetry(0x20E, ByteVector{flags.toByte()}))
        return false;
    control = flags;
    return true;
}

bool TabletDevice_DS1921::writeStatus(const StatusReg &flags)
{
    if (!writeMemoryRetry(0x214, ByteVector{flags.toByte()}))
        return false;
    status = flags;
    return true;
}

bool TabletDevice_DS1921::haltMission()
{
    StatusReg halted = status;
    halted.missionInProgress = false;
    ControlReg disabled = control;
    disabled.missionDisable = true;
    if (!writeStatus(halted) || !writeControl(disabled))
        return false;
    stateText = tr("Миссия остановлена");
    return true;
}

// ---------------------------------------------------------------------------------------
// Acting on the logger

// The rate write gives no sign of whether the mission started (the logger refuses a start
// silently), so the registers are read back and decoded, also for an object that was never
// read: its image is sized as a status read sizes it, and the comment page read with it.
bool TabletDevice_DS1921::readRegistersBack()
{
    ByteVector page;
    if (!isReadComplete()) {
        image.resize(kImageSize);
        if (!readMemoryRetry(kCommentAddress, kPageSize, &page))
            return false;
        copyInto(image, page, kCommentAddress);
    }
    readStamp = vl::localNow();
    if (!readMemoryRetry(kRegisterPage, kPageSize, &page))
        return false;
    copyInto(image, page, kRegisterPage);
    decode();
    return true;
}

// The new mission's flags go into the record before they are written: a start that fails
// part-way leaves the record ahead of the logger (its callers then drop what was read), one
// that succeeds reads the registers back.
bool TabletDevice_DS1921::startMission()
{
    if (!selectRetry())
        return false;
    if (status.missionInProgress && !haltMission())
        return false;
    if (!control.oscillatorOn) {
        control.oscillatorOn = true;
        if (!writeControl(control))
            return false;
        delayMs(kOscillatorStartMs);
    }
    if (!status.memoryCleared && !clearMemory())
        return false;

    status.lowAlarm = false;
    status.highAlarm = false;
    status.bit0 = false;
    control.missionDisable = false;
    control.rollover = rolloverToSet;

    const QDateTime t = clockToSet.timeAtStart();
    if (!writeClock(t))
        return false;
    if (!writeAlarms(thresholdsToSet))
        return false;
    if (!writeStartDelay(delayToSet))
        return false;
    if (!writeStatus(status))
        return false;
    if (!writeControl(control))
        return false;
    // A non-zero rate starts the mission, so it goes last.
    if (!writeInterval(intervalToSet))
        return false;

    if (!readRegistersBack())
        return false;
    return status.missionInProgress;
}

bool TabletDevice_DS1921::stopMission()
{
    if (!selectRetry())
        return false;
    if (!status.missionInProgress)
        return true;
    return haltMission();
}

bool TabletDevice_DS1921::setHibernation(bool on)
{
    if (control.oscillatorOn != on)
        return true;
    if (!selectRetry())
        return false;
    if (on && status.missionInProgress && !haltMission())
        return false;
    ControlReg clock = control;
    clock.oscillatorOn = !on;
    return writeControl(clock);
}

QString TabletDevice_DS1921::setComment(const QString &text)
{
    if (text.size() > kCommentMaxLength)
        return tr("Слишком длинный комментарий. Максимальный размер %1 символов").arg(kCommentMaxLength);
    ByteVector bytes = toCp1251Bytes(text);
    if (bytes.isEmpty())
        bytes = ByteVector{0x00};
    const QString normalised = textFromDevice(bytes);
    if (normalised == commentText)
        return QString();
    if (!selectRetry() || !writeMemoryRetry(kCommentAddress, bytes))
        return tr("Ошибка записи комментария");
    commentText = normalised;
    if (isReadComplete()) {
        copyInto(image, bytes, kCommentAddress);
        return QString();
    }
    return tr("Программная ошибка");
}
