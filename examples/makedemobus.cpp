// Writes the demo bus of the quick start (examples/demo-bus.json):
//
//   build/app/vl_make_demo_bus examples/demo-bus.json
//
// The loggers are programmed through the program's own drivers on an emulated bus under a
// virtual clock that starts on 2026-11-20, so every mission lies in the past of a real run:
//   DS1921G  a running mission with a ring log (10-minute interval), temperatures swinging
//            between 2 and 9 °C every few days until 2056, so the log looks alike whenever
//            the demo runs;
//   DS1922L  a mission of one-minute samples without a ring log, run until its log was full
//            and then stopped;
//   DS1923   no mission yet;
//   DS1925L  a short mission, then the clock stopped for storage.
// The running clocks are saved without their offset from the computer's clock, so at its
// first run the emulator sets them to the computer's local time; from then on it keeps them.

#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/core/crc.h"
#include "foundation/core/wallclock.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/busfile.h"
#include "onewire/emulator/device.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"
#include "onewire/emulator/emulatorport.h"
#include "onewire/port.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QtDebug>

#include <cstdio>
#include <memory>

using namespace onewire::emu;

namespace {

constexpr qint64 minute = 60 * 1000;
constexpr qint64 day = 24 * 60 * minute;

qint64 utcMs(int y, int mo, int d, int h, int mi)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toMSecsSinceEpoch();
}

Rom idRom()
{
    Rom rom{{0x81, 0x4E, 0x3B, 0x2A, 0x00, 0x00, 0x00, 0x00}};
    rom[7] = crc::crc8Maxim(rom.data(), 7);
    return rom;
}

TabletDevice *find(TabletSession &session, const Rom &rom)
{
    QVector<short> entries;
    for (uint8_t b : rom)
        entries << short(b);
    const int index = session.indexOfRom(entries);
    return index < 0 ? nullptr : session.devices.at(index);
}

bool fail(const char *what)
{
    std::fprintf(stderr, "makedemobus: %s\n", what);
    return false;
}

int failed(const char *what)
{
    fail(what);
    return 1;
}

bool program(TabletDevice *device, int interval, bool ring, double low, double high,
             const QString &comment, qint64 now)
{
    if (!device || !device->readStatus())
        return fail("a logger did not answer");
    if (!device->setComment(comment).isEmpty())
        return fail("a comment was refused");
    if (!device->setInterval(interval).isEmpty() || !device->setRollover(ring))
        return fail("the mission settings were refused");
    device->setStartDelay(0);
    const TabletDevice::Range &range = device->temperatureRangeForSettings();
    Alarms alarms;
    alarms.low = range.rawCode(low) >> range.shift;
    alarms.high = range.rawCode(high) >> range.shift;
    if (!device->setTemperatureAlarms(alarms).isEmpty())
        return fail("the alarm thresholds were refused");
    device->setClockSetting(vl::toLocalWallTime(now));
    if (!device->useSessionPassword() || !device->startMission())
        return fail("a mission did not start");
    return true;
}

// The saved entry without the running clock's offset, with a note on what the logger shows.
QJsonObject entry(QJsonObject device, const QString &about)
{
    QJsonObject clock = device.value(QStringLiteral("clock")).toObject();
    if (clock.value(QStringLiteral("running")).toBool()) {
        clock.remove(QStringLiteral("offsetMs"));
        clock.remove(QStringLiteral("time"));
        device[QStringLiteral("clock")] = clock;
    }
    device[QStringLiteral("about")] = about;
    return device;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.json\n", argv[0]);
        return 2;
    }
    vl::VirtualClock clock(utcMs(2026, 11, 20, 8, 0));
    vl::ClockScope clockScope(&clock);
    auto bus = std::make_shared<Bus>();
    bus->attach(std::make_shared<RomDevice>(idRom(), QStringLiteral("ID")));

    const QDateTime wall = vl::toLocalWallTime(clock.currentMSecsSinceEpoch());
    auto g = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(Ds1921Chip::Variant::G, 0x0000A0C1E5ULL));
    auto l = std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(0x000000B2D4F6ULL), Ds1922Chip::Model::DS1922L);
    auto h = std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(0x000000C3E507ULL), Ds1922Chip::Model::DS1923);
    auto v = std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom(0x000000D4F618ULL));

    // A cold room: between 2 and 9 degrees, a turn every 3.5 days, for thirty years.
    QVector<TemperaturePoint> wave;
    for (qint64 t = utcMs(2026, 11, 1, 0, 0), i = 0; t < utcMs(2056, 12, 1, 0, 0); t += day * 7 / 2, ++i)
        wave.append({t, i % 2 ? 9.0 : 2.0 + (i % 7) * 0.25});
    g->setProfile(wave);
    // A shipment in a cooled van with a warm hour at the loading dock.
    const qint64 start = clock.currentMSecsSinceEpoch();
    l->setProfile(QVector<ClimatePoint>{{start, 5.0, 0.0},
                                        {start + 2 * day, 4.5, 0.0},
                                        {start + 2 * day + 30 * minute, 11.0, 0.0},
                                        {start + 2 * day + 90 * minute, 5.5, 0.0},
                                        {start + 6 * day, 6.0, 0.0}});
    h->setTemperature(21.5);
    h->setHumidity(45.0);
    v->setTemperature(-18.0);
    for (const auto &chip : {std::static_pointer_cast<LoggerChip>(g), std::static_pointer_cast<LoggerChip>(l),
                             std::static_pointer_cast<LoggerChip>(h), std::static_pointer_cast<LoggerChip>(v)}) {
        chip->setRtc(wall);
        bus->attach(chip);
    }
    g->setOscillatorRunning(true);
    l->setOscillatorRunning(true);
    h->setOscillatorRunning(true);
    clock.advanceMs(minute); // the oscillators settle

    onewire::installBus(bus);
    {
        TabletSession session;
        if (!session.scan() || session.devices.size() != 4)
            return failed("the bus does not list four loggers");
        if (!program(find(session, l->rom()), 60, false, 2.0, 8.0, QStringLiteral("Demo: van 12, full log"),
                     clock.currentMSecsSinceEpoch()))
            return 1;
        if (!program(find(session, v->rom()), 600, false, -25.0, -15.0, QStringLiteral("Demo: freezer, in storage"),
                     clock.currentMSecsSinceEpoch()))
            return 1;
        clock.advanceMs(2 * day);
        TabletDevice *freezer = find(session, v->rom());
        if (!freezer->readStatus() || !freezer->setHibernation(true))
            return failed("the DS1925L clock did not stop");

        clock.setMSecsSinceEpoch(utcMs(2026, 12, 1, 7, 0));
        TabletDevice *van = find(session, l->rom());
        if (!van->readStatus() || !van->stopMission())
            return failed("the DS1922L mission did not stop");
        if (!program(find(session, g->rom()), 600, true, 3.0, 8.0, QStringLiteral("Demo: cold room, ring log"),
                     clock.currentMSecsSinceEpoch()))
            return 1;
        TabletDevice *room = find(session, h->rom());
        if (!room->readStatus() || !room->setComment(QStringLiteral("Demo: office, no mission")).isEmpty())
            return failed("the DS1923 comment was refused");
        clock.advanceMs(10 * minute);
        session.endSession();
    }
    onewire::resetPort();

    const QJsonObject saved = BusFile::toJson(*bus);
    QJsonArray devices;
    for (const QJsonValue &value : saved.value(QStringLiteral("devices")).toArray()) {
        const QJsonObject device = value.toObject();
        const QString model = device.value(QStringLiteral("model")).toString();
        QString about;
        if (model == QLatin1String("ID"))
            about = QStringLiteral("The adapter's own ID chip: without it the bus lists no loggers.");
        else if (model == QLatin1String("DS1921G"))
            about = QStringLiteral("Mission running since 2026-12-01 with a ring log, a sample every 10 minutes.");
        else if (model == QLatin1String("DS1922L"))
            about = QStringLiteral("Mission of one-minute samples without a ring log, stopped after the log was full.");
        else if (model == QLatin1String("DS1923"))
            about = QStringLiteral("No mission yet: temperature and humidity can be set up in the wizard.");
        else if (model == QLatin1String("DS1925L"))
            about = QStringLiteral("Clock stopped for storage after a short mission.");
        devices.append(entry(device, about));
    }
    QJsonObject out = saved;
    out[QStringLiteral("devices")] = devices;
    out[QStringLiteral("about")] = QStringLiteral(
        "Demo bus of VL Station: an adapter with four loggers in different states. The program "
        "writes the loggers' state back into this file; the build copies it to build/demo-bus.json, "
        "delete that copy to start afresh.");
    QString error;
    if (!BusFile::writeJson(QString::fromLocal8Bit(argv[1]), out, &error)) {
        std::fprintf(stderr, "makedemobus: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
