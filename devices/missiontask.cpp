/*
 * Turns a programming task into staged logger settings, starts the mission and words its failures
 * for the user. Staging goes through the device's setters and collects refusals instead of
 * stopping at the first, so one bad value does not keep the rest from being staged. Order matters:
 * the logging mode comes before the thresholds and the sampling mode before the interval. A caller
 * stages first, then calls start(), which has the device write the staged values.
 */
#include "devices/missiontask.h"

#include "devices/tabletdevice.h"
#include "foundation/tabletprogsettings.h"

#include <QObject>

namespace missiontask {

namespace {

// A mode above normal (a damaged record's too) asks for the high resolution.
TabletDevice::Resolution resolutionOf(int mode)
{
    return mode > TabletProgSettings::ResolutionNormal ? TabletDevice::Resolution16Bit
                                                       : TabletDevice::Resolution8Bit;
}

} // namespace

QStringList stageTask(TabletDevice *device, const TabletProgSettings &task)
{
    const bool temperature = task.tMode > TabletProgSettings::ResolutionOff;
    const bool humidity = task.hMode > TabletProgSettings::ResolutionOff;
    // With both modes off the last branch would still choose humidity, hence the precondition on
    // the task.
    if (temperature && humidity)
        device->setLoggingMode(TabletDevice::LoggingBoth);
    else if (temperature)
        device->setLoggingMode(TabletDevice::LoggingTemperatureOnly);
    else
        device->setLoggingMode(TabletDevice::LoggingHumidityOnly);

    QStringList refused;
    const auto examine = [&refused](const QString &error) {
        if (!error.isEmpty())
            refused << error;
    };
    // The logging mode decides which quantities take settings.
    if (device->temperatureInSettings()) {
        device->setTemperatureResolution(resolutionOf(task.tMode));
        // Asked for after the resolution is staged, so a driver whose range depends on the
        // resolution answers the matching one.
        const TabletDevice::Range &range = device->temperatureRangeForSettings();
        examine(
            device->setTemperatureAlarms(Alarms{range.thresholdCode(task.tLow), range.thresholdCode(task.tHigh)}));
    }
    if (device->humidityInSettings()) {
        device->setHumidityResolution(resolutionOf(task.hMode));
        const TabletDevice::Range &range = device->humidityRangeForSettings();
        examine(
            device->setHumidityAlarms(Alarms{range.thresholdCode(task.hLow), range.thresholdCode(task.hHigh)}));
    }
    // Seconds sampling where the logger has it and the interval fits, else minutes.
    device->setSamplingMode(TabletDevice::SamplingSeconds);
    // The limit is read with seconds sampling already staged, so it is that mode's limit wherever
    // the two modes differ.
    if (task.interval > device->maxInterval())
        device->setSamplingMode(TabletDevice::SamplingMinutes);
    examine(device->setInterval(task.interval));
    // This setter answers a bool, so the refusal text has to be supplied here.
    if (!device->setRollover(task.rollover))
        refused << QObject::tr("Регистратор не поддерживает циклическую запись");
    return refused;
}

Outcome start(TabletDevice *device)
{
    if (!device->startMission())
        return Outcome::WriteFailed;
    // A successful write does not prove that a mission runs, so the device is asked afterwards.
    return device->isMissionRunning() ? Outcome::Running : Outcome::NotRunning;
}

QString writeFailureText(const TabletDevice &device)
{
    if (device.hasPassword() && device.isPasswordEnabled())
        return QObject::tr("Ошибка: Возможно, защищено паролем");
    return QObject::tr("Ошибка записи в регистратор");
}

QString shortIntervalWarning()
{
    return QObject::tr("Установка интервала меньше одной минуты приводит к повышенному износу батарейки "
                       "регистратора, что может привести его к быстрому выходу из строя.\n\nДанный случай "
                       "не может считаться гарантийным.\n\nПродолжить?");
}

} // namespace missiontask
