// DS1925 mission programming: staged settings, mission start and stop, hibernation, the
// comment, the passwords and the battery.

#include "devices/ds1925/tabletdevice_ds1925.h"

#include "devices/accessprimitives.h"
#include "devices/loggerclock.h"
#include "devices/loggerpasswords.h"
#include "devices/staging.h"
#include "foundation/core/crc.h"
#include "foundation/settings.h"

namespace {

constexpr int kMinInterval = 180;
constexpr int kMaxSecondsInterval = 16383;
constexpr int kMaxMinutesInterval = 16383 * 60; // 982980 s
constexpr int kMaxStartDelayMinutes = 16777214;
constexpr int kMaxStartDelaySeconds = kMaxStartDelayMinutes * 60; // 1006632840
constexpr int kBatteryWaitMs = 15;
constexpr uchar kSubBattery = 0x33;
constexpr int kPasswordControlAddress = 0x227;
constexpr int kRtcControlAddress = 0x212;

} // namespace

// ---------------------------------------------------------------------------------------
// Staged values

void TabletDevice_DS1925::setSamplingMode(SamplingMode mode)
{
    const bool seconds = mode == SamplingSeconds;
    if (seconds == secondsSetting)
        return;
    secondsSetting = seconds;
    // The switch raises a short interval to 60 s only (setInterval asks for kMinInterval);
    // in minutes sampling the staged interval is the whole minutes the start writes.
    intervalToSet = staging::interval(intervalToSet, seconds ? 1 : 60, maxInterval(), !seconds);
}

void TabletDevice_DS1925::setTemperatureResolution(Resolution resolution)
{
    highResolutionSetting = resolution == Resolution16Bit;
}

QString TabletDevice_DS1925::setTemperatureAlarms(const Alarms &raw)
{
    return staging::alarms(temperatureRangeForSettings(), raw, &alarmsSetting, staging::temperatureTexts());
}

int TabletDevice_DS1925::maxInterval() const
{
    return secondsSetting ? kMaxSecondsInterval : kMaxMinutesInterval;
}

int TabletDevice_DS1925::intervalSetting() const { return intervalToSet; }

QString TabletDevice_DS1925::setInterval(int seconds)
{
    const int top = maxInterval();
    intervalToSet = staging::interval(seconds, kMinInterval, top, !secondsSetting);

    const bool inside = seconds >= kMinInterval && seconds <= top;
    if (secondsSetting) {
        if (!inside)
            return tr("Интервал измерений должен быть в промежутке [%1..%2] секунд")
                .arg(kMinInterval)
                .arg(kMaxSecondsInterval);
        return QString();
    }
    if (!inside)
        return tr("Интервал измерений должен быть в промежутке [%1..%2] минут")
            .arg(kMinInterval / 60)
            .arg(kMaxMinutesInterval / 60);
    if (seconds % 60 != 0)
        return tr("Интервал измерений не должен содержать секунды");
    return QString();
}

int TabletDevice_DS1925::maxStartDelay() const { return kMaxStartDelaySeconds; }
int TabletDevice_DS1925::startDelaySetting() const { return startDelayToSet; }

QString TabletDevice_DS1925::setStartDelay(int seconds)
{
    // The logger takes its first sample the delay's minutes after the start command itself,
    // not at a minute boundary, so the minutes are rounded up: the first sample never comes
    // before the time asked for.
    const qint64 m = seconds <= 0 ? 0 : (qint64(seconds) + 59) / 60;
    if (m <= kMaxStartDelayMinutes)
        startDelayToSet = int(m * 60);
    else
        startDelayToSet = kMaxStartDelaySeconds;
    if (seconds < 0 || seconds > kMaxStartDelaySeconds)
        return tr("Задержка запуска миссии должна быть в промежутке [0..%1] минут").arg(kMaxStartDelayMinutes);
    return QString();
}

bool TabletDevice_DS1925::setRollover(bool on)
{
    return !on;
}

void TabletDevice_DS1925::setPasswords(const QString &readPassword, const QString &fullPassword)
{
    newReadPassword = TabletDevice::passwordBytes(readPassword);
    newFullPassword = TabletDevice::passwordBytes(fullPassword);
}

QDateTime TabletDevice_DS1925::plannedStart() const
{
    const QDateTime base = clockToSet.timeAtStart();
    return base.addSecs(startDelayToSet);
}

QDateTime TabletDevice_DS1925::plannedBufferFull() const
{
    return plannedStart().addSecs(qint64(capacityForSettings()) * intervalToSet);
}

bool TabletDevice_DS1925::useSessionPassword()
{
    fullPasswordInUse = Settings::instance().password;
    return true;
}

bool TabletDevice_DS1925::isReadProtected() const
{
    return loggerpasswords::isSessionPassword(readPasswordInUse);
}

// ---------------------------------------------------------------------------------------
// Mission start and stop

bool TabletDevice_DS1925::writePasswords(bool *taken)
{
    const ByteVector data = loggerpasswords::block(newReadPassword, newFullPassword);
    // Once the copy takes, the logger wants the new read password for the read-back.
    *taken = writeMemoryRetry(kPasswordControlAddress, data, loggerpasswords::stagedOrBlank(newReadPassword));
    const bool wiped = wipeScratchpad();
    if (*taken)
        passwordEnabled = data.at(0) == 0xAA;
    return *taken && wiped;
}

bool TabletDevice_DS1925::startMission()
{
    if (image.size() < kRegisterEnd)
        return false;
    if (!selectRetry())
        return false;
    if (generalStatus.missionRunning && !stopConfirmed())
        return false;
    if (!generalStatus.memoryCleared) {
        // The clear is idempotent: a clear that lost a byte is sent again.
        if (!access::retry([this] { return eraseCommand(true); }))
            return false;
    }

    // The oscillator is written on: a start with the clock stopped is not known to start it.
    rtcControl.oscillatorOn = true;
    rtcControl.secondsSampling = secondsSetting;
    missionControl.startOnAlarm = false;
    missionControl.logTemperature = true;
    missionControl.temperature16 = highResolutionSetting;
    alarmEnable.high = true;
    alarmEnable.low = true;

    ByteVector block = image.mid(kRegisterAddress, kPageSize);
    const QDateTime c = clockToSet.timeAtStart();
    clock = c;
    encodeDeviceTime(c, block.data());
    alarmsRead = alarmsSetting;
    block[0x08] = static_cast<uchar>(alarmsSetting.low & 0xFF);
    block[0x09] = static_cast<uchar>(alarmsSetting.high & 0xFF);
    block[0x10] = alarmEnable.toByte();
    block[0x12] = rtcControl.toByte();
    block[0x13] = missionControl.toByte();
    const int rate = secondsSetting ? intervalToSet : intervalToSet / 60;
    intervalRead = secondsSetting ? rate : rate * 60;
    block[0x06] = static_cast<uchar>(rate & 0xFF);
    block[0x07] = static_cast<uchar>((rate >> 8) & 0xFF);
    const int delay = startDelayToSet / 60;
    startDelayRead = delay * 60;
    block[0x16] = static_cast<uchar>(delay & 0xFF);
    block[0x17] = static_cast<uchar>((delay >> 8) & 0xFF);
    block[0x18] = static_cast<uchar>((delay >> 16) & 0xFF);
    if (!writeMemoryRetry(kRegisterAddress, block))
        return false;

    // Without staged passwords the password block and the pointers stay as they are. A
    // confirmed block changes the pointers also when the wipe after it failed and the start
    // gives up: the logger asks for the new passwords from then on.
    const bool staged = loggerpasswords::staged(newReadPassword, newFullPassword);
    bool taken = false;
    if (staged) {
        const bool written = writePasswords(&taken);
        if (taken) {
            readPasswordInUse = loggerpasswords::stagedOrBlank(newReadPassword);
            fullPasswordInUse = loggerpasswords::stagedOrBlank(newFullPassword);
        }
        if (!written) {
            if (taken)
                loggerpasswords::afterStart(newReadPassword, newFullPassword, &readPasswordInUse,
                                            &fullPasswordInUse);
            return false;
        }
    }

    const bool started = missionCommand(true) && readRegistersBack()
        && generalStatus.missionRunning && !generalStatus.memoryCleared
        && rtcControl.oscillatorOn;

    if (taken) {
        // Go on with the password the user entered for this run, never with staged bytes.
        loggerpasswords::afterStart(newReadPassword, newFullPassword, &readPasswordInUse,
                                    &fullPasswordInUse);
    }
    return started;
}

bool TabletDevice_DS1925::stopMission()
{
    if (!selectRetry())
        return false;
    if (!generalStatus.missionRunning)
        return true;
    return stopConfirmed();
}

// ---------------------------------------------------------------------------------------
// Hibernation

bool TabletDevice_DS1925::writeRtcControl(bool hibernate)
{
    RtcControlReg next = rtcControl;
    next.oscillatorOn = !hibernate;
    if (!writeMemoryRetry(kRtcControlAddress, ByteVector{next.toByte()}))
        return false;
    rtcControl = next;
    if (image.size() > kRtcControlAddress)
        image[kRtcControlAddress] = next.toByte();
    return true;
}

bool TabletDevice_DS1925::setHibernation(bool on)
{
    if (rtcControl.oscillatorOn != on)
        return true;
    if (!selectRetry())
        return false;
    if (on && generalStatus.missionRunning && !stopConfirmed())
        return false;
    return writeRtcControl(on);
}

// ---------------------------------------------------------------------------------------
// Comment

// The general-memory clear erases all 512 bytes, so the whole general memory is read first
// and written back page by page with the new comment in it.
QString TabletDevice_DS1925::setComment(const QString &text)
{
    if (image.size() < kGeneralSize)
        return tr("Программная ошибка");
    if (text.size() > kCommentMaxLength)
        return tr("Слишком длинный комментарий. Максимальный размер %1 символов").arg(kCommentMaxLength);
    ByteVector bytes = toCp1251Bytes(text);
    if (bytes.isEmpty())
        bytes = ByteVector{0x00};
    const QString normalised = textFromDevice(bytes);
    if (normalised == commentText)
        return QString();

    ByteVector general;
    if (!selectRetry() || !readMemoryRetry(0, kGeneralSize, &general) || general.size() != kGeneralSize)
        return tr("Ошибка записи комментария");
    copyInto(general, bytes, kCommentAddress);

    if (!access::retry([this] { return eraseCommand(false); }))
        return passwordEnabled ? tr("Ошибка: Возможно, защищено паролем")
                               : tr("Ошибка записи комментария\nВозможно, память повреждена");

    // Every page goes back, also after a failed one, so that as little as possible is lost.
    bool commentWritten = true;
    bool othersWritten = true;
    for (int page = 0; page < kGeneralSize; page += kPageSize) {
        if (writeMemoryRetry(page, general.mid(page, kPageSize)))
            continue;
        if (page == kCommentAddress)
            commentWritten = false;
        else
            othersWritten = false;
    }
    if (!othersWritten)
        return tr("Критическая ошибка при работе с памятью регистратора\nВероятно повреждение памяти");
    if (!commentWritten)
        return tr("Ошибка записи комментария");
    commentText = normalised;
    copyInto(image, general, 0);
    return QString();
}

// ---------------------------------------------------------------------------------------
// Battery

double TabletDevice_DS1925::batteryVoltage(QString *error)
{
    if (generalStatus.missionRunning) {
        if (error)
            *error = tr("Невозможно определить напряжение питания во время выполнения миссии");
        return 0.0;
    }
    uchar lo = 0;
    uchar hi = 0;
    const bool ok = selectRetry() && sendFrame(ByteVector{kSubBattery})
        && strongPullupWait(kBatteryWaitMs) && writeByte(0xFF) && touchByte(0xFF, &lo)
        && touchByte(0xFF, &hi)
        && access::checkCrc(*this, crc::crc16ArcByte(crc::crc16ArcByte(0, lo), hi));
    if (!ok) {
        if (error)
            *error = tr("Ошибка чтения напряжения");
        return 0.0;
    }
    if (error)
        *error = QString();
    return ((hi << 8) | lo) * 0.0009765625;
}
