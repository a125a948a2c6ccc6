/*
 * Takes one emulated logger of a chosen model through a whole mission and leaves its data read,
 * ready for a test to examine. A table row supplies the mission settings and a function that
 * builds the chip; run() puts that chip on its own bus, programs it through the device interface,
 * moves a virtual clock forward and reads the result. The temperature curve and run() share one
 * Span, whose limits are written only after the logger has told its range.
 */
#pragma once

#include "tests/support/emulatedbus.h"

#include "devices/ds1922/tabletdevice_ds1922.h"
#include "devices/loggerread.h"
#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"

#include <QString>
#include <QVector>

#include <cmath>
#include <functional>
#include <memory>

// Loggers of every family with a built-in driver, each read completely after a mission on
// the emulated bus. A family joins the documents' tests with one row of models().
namespace emulated {

using onewire::emu::RomDevice;

// Lowest and highest temperature of a profile; the defaults hold until run() writes the limits
// that suit the logger.
struct Span
{
    double lo = 20.0;
    double hi = 25.0;
};

// The table fills this by position, so the field order matters; a row that ends before setup gets
// the function that does nothing.
struct Model
{
    QString name;
    int intervalSeconds;
    int startDelaySeconds;
    bool rollover;
    qint64 missionMs; // how long the mission runs before the read
    // The chip, with a profile that swings through span (°C, set once the logger's range is
    // known) from t0 on.
    std::function<std::shared_ptr<RomDevice>(qint64 t0, std::shared_ptr<const Span> span)> makeChip;
    // The model's own mission settings (logging mode, resolutions, humidity thresholds),
    // staged after the interval, the delay and the temperature thresholds.
    std::function<void(TabletDevice *)> setup = [](TabletDevice *) {};
};

inline std::function<double(qint64)> wave(qint64 t0, std::shared_ptr<const Span> span)
{
    // The lambda holds the shared Span, not its numbers, so limits written later still change the
    // curve. At t0 it stands at the centre, 22.5 for limits 20 and 25, and a quarter of the 7 h
    // period later it peaks at 25.
    return [=](qint64 ms) {
        const double centre = (span->lo + span->hi) / 2;
        const double amplitude = (span->hi - span->lo) / 2;
        return centre + amplitude * std::sin(2 * M_PI * double(ms - t0) / (7.0 * 3600 * 1000));
    };
}

inline std::shared_ptr<RomDevice> ds1921(onewire::emu::Ds1921Chip::Variant variant, qint64 t0,
                                         std::shared_ptr<const Span> span)
{
    // The variant reaches the chip only through its ROM code; the DS1922 chips take their model as
    // a separate argument.
    auto chip = std::make_shared<onewire::emu::Ds1921Chip>(
        onewire::emu::Ds1921Chip::makeRom(variant, 0x00A1B2C3ULL));
    chip->setProfile(wave(t0, span));
    return chip;
}

inline std::shared_ptr<RomDevice> ds1922(onewire::emu::Ds1922Chip::Model model, qint64 t0,
                                         std::shared_ptr<const Span> span)
{
    auto chip = std::make_shared<onewire::emu::Ds1922Chip>(onewire::emu::Ds1922Chip::makeRom(0x0000A1B2C3D4ULL),
                                                           model);
    chip->setTemperatureProfile(wave(t0, span));
    // Swings between 5 and 99 over 5 h, starting at 99. It is set whatever the model, even where
    // only temperature is logged.
    chip->setHumidityProfile(
        [t0](qint64 ms) { return 52.0 + 47.0 * std::cos(2 * M_PI * double(ms - t0) / (5.0 * 3600 * 1000)); });
    return chip;
}

inline std::shared_ptr<RomDevice> ds1925(qint64 t0, std::shared_ptr<const Span> span)
{
    auto chip = std::make_shared<onewire::emu::Ds1925Chip>(onewire::emu::Ds1925Chip::makeRom(0x0000A1B2C3ULL));
    chip->setProfile(wave(t0, span));
    return chip;
}

// The logging mode, and one resolution for both channels.
inline std::function<void(TabletDevice *)> ds1922Setup(TabletDevice::LoggingMode loggingMode,
                                                       TabletDevice::Resolution resolution)
{
    // Called after run() has worked out its thresholds at 8 bits, so the resolution set here is
    // the one the mission starts with.
    return [=](TabletDevice *d) {
        d->setLoggingMode(loggingMode);
        d->setTemperatureResolution(resolution);
        d->setHumidityResolution(resolution);
        // Both thresholds lie inside the 5 to 99 swing of the humidity profile, so a mission that
        // lasts a full period crosses each of them.
        if (d->hasHumidity())
            d->setHumidityAlarms(
                Alarms{TabletDevice_DS1922::humidityToRaw8(30.0), TabletDevice_DS1922::humidityToRaw8(70.0)});
    };
}

inline const QVector<Model> &models()
{
    using V = onewire::emu::Ds1921Chip::Variant;
    using M = onewire::emu::Ds1922Chip::Model;
    constexpr qint64 hour = 3600 * 1000;
    // A mission spans about missionMs divided by the interval in samples: 40 h at 60 s is 2400. A
    // start delay is part of missionMs and takes its share.
    static const QVector<Model> table{
        {"DS1921G", 60, 0, false, 40 * hour, [](qint64 t, auto s) { return ds1921(V::G, t, s); }},
        {"DS1921H", 120, 600, true, 90 * hour, [](qint64 t, auto s) { return ds1921(V::H, t, s); }},
        {"DS1921Z", 600, 0, false, 30 * hour, [](qint64 t, auto s) { return ds1921(V::Z, t, s); }},
        {"DS1922L", 60, 0, false, 30 * hour, [](qint64 t, auto s) { return ds1922(M::DS1922L, t, s); },
         ds1922Setup(TabletDevice::LoggingTemperatureOnly, TabletDevice::Resolution8Bit)},
        {"DS1922T", 120, 0, true, 60 * hour, [](qint64 t, auto s) { return ds1922(M::DS1922T, t, s); },
         ds1922Setup(TabletDevice::LoggingTemperatureOnly, TabletDevice::Resolution16Bit)},
        {"DS1922E", 600, 0, false, 70 * hour, [](qint64 t, auto s) { return ds1922(M::DS1922E, t, s); },
         ds1922Setup(TabletDevice::LoggingTemperatureOnly, TabletDevice::Resolution8Bit)},
        {"DS1922F", 300, 0, false, 50 * hour, [](qint64 t, auto s) { return ds1922(M::DS1922F, t, s); },
         ds1922Setup(TabletDevice::LoggingTemperatureOnly, TabletDevice::Resolution16Bit)},
        {"DS1923", 60, 0, true, 80 * hour, [](qint64 t, auto s) { return ds1922(M::DS1923, t, s); },
         ds1922Setup(TabletDevice::LoggingBoth, TabletDevice::Resolution8Bit)},
        {"DS1925L", 300, 600, false, 300 * hour, [](qint64 t, auto s) { return ds1925(t, s); },
         [](TabletDevice *d) { d->setTemperatureResolution(TabletDevice::Resolution16Bit); }},
    };
    return table;
}

inline const Model *model(const QString &name)
{
    // Names must match exactly. The pointer stays valid after the return because the table is
    // static and constant.
    for (const Model &m : models()) {
        if (m.name == name)
            return &m;
    }
    return nullptr;
}

// The bus, the clock and one logger of a model: attach, start a mission through the logger
// interface, let it run, read the logger completely.
class Logger
{
public:
    Logger()
        : m_clock(std::make_unique<vl::VirtualClock>())
        , m_clockScope(std::make_unique<vl::ClockScope>(m_clock.get()))
        , m_bus(std::make_unique<testbus::BusScope>())
    {
    }
    ~Logger()
    {
        // Undoes the constructor backwards: the session goes while the bus and the clock are still
        // installed, and the clock scope ends before the clock it was given is destroyed with the
        // remaining members.
        m_session.reset();
        m_bus.reset();
        m_clockScope.reset();
    }
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    // Empty on success, else what went wrong.
    QString run(const Model &model)
    {
        // Comes before the chip is built, so t0 already includes this shift.
        m_clock->advanceMs(13 * 1000 + 250);
        m_bus->bus->addRomDevice(testbus::makeRom(0x81, 0x0000A1B2C3D4ULL));
        m_session = std::make_unique<TabletSession>();
        auto span = std::make_shared<Span>();
        // The chip must exist before the scan, but its range is known only after it, hence the
        // Span that is handed over now and filled in below.
        m_chip = model.makeChip(m_clock->currentMSecsSinceEpoch(), span);
        // Nothing takes the chips off the bus again, so use a new Logger for each run.
        m_bus->bus->attach(m_chip);
        // The ID chip is on the bus too; exactly one device means that the scan listed the logger
        // alone.
        if (!m_session->scan() || m_session->devices.size() != 1)
            return QStringLiteral("logger not found");
        TabletDevice *d = m_session->devices.first();
        if (!d->readStatus())
            return QStringLiteral("status read failed");
        // Minutes; thresholds are 8-bit codes, so the range of 8-bit samples gives them.
        d->setSamplingMode(TabletDevice::SamplingMinutes);
        d->setTemperatureResolution(TabletDevice::Resolution8Bit);
        const TabletDevice::Range r = d->temperatureRangeForSettings();
        const double width = r.max - r.min;
        // The curve passes each threshold by a tenth of the range and stays a fifth inside its
        // ends. For a range of -40 to 85 the thresholds are -2.5 and 47.5, and the curve runs from
        // -15 to 60.
        const double lo = r.min + 0.3 * width, hi = r.max - 0.3 * width;
        span->lo = lo - 0.1 * width;
        span->hi = hi + 0.1 * width;

        // The setters answer with a text, empty when the value is accepted.
        if (!d->setInterval(model.intervalSeconds).isEmpty())
            return QStringLiteral("interval refused");
        if (!d->setStartDelay(model.startDelaySeconds).isEmpty())
            return QStringLiteral("start delay refused");
        d->setRollover(model.rollover);
        if (!d->setTemperatureAlarms(Alarms{r.rawCode(lo), r.rawCode(hi)}).isEmpty())
            return QStringLiteral("alarms refused");
        // Has to follow the thresholds: it may switch to 16 bits, while their codes were computed
        // from the 8-bit range.
        model.setup(d);
        d->setComment(QStringLiteral("Склад 7; камера 'А'"));
        if (!d->useSessionPassword() || !d->startMission())
            return QStringLiteral("mission not started");
        // Only virtual time passes. The mission is not stopped before the read.
        m_clock->advanceMs(model.missionMs);

        d->clearData();
        int steps = 0;
        // The callback turns false after 100001 calls, which bounds the read; an outcome other
        // than the two named counts as a failed read.
        switch (loggerread::readCompletely(*d, [&steps](int) { return steps++ <= 100000; })) {
        case loggerread::Outcome::Done:
            return QString();
        case loggerread::Outcome::NotIdentified:
            return QStringLiteral("identify failed");
        default:
            return QStringLiteral("read failed");
        }
    }

    // Null until run() has scanned and found a device; the session keeps ownership.
    TabletDevice *device() const
    {
        return m_session && !m_session->devices.isEmpty() ? m_session->devices.first() : nullptr;
    }
    vl::VirtualClock &clock() { return *m_clock; }
    std::shared_ptr<RomDevice> chip() const { return m_chip; }
    TabletSession *session() const { return m_session.get(); }

private:
    // Members are initialised in this order, and the scope takes the clock's address, so the clock
    // must stay first.
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_clockScope;
    std::unique_ptr<testbus::BusScope> m_bus;
    std::shared_ptr<RomDevice> m_chip;
    std::unique_ptr<TabletSession> m_session;
};

} // namespace emulated
