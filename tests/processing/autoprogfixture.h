/*
 * Prepares the setting in which the page runs and gives short calls for driving it and reading
 * back what it did. A test makes a chip with logger(), calls makePanel(), chooses formats and a
 * task, and hands the chip over with attachAndPoll(). The outcome is then read from the table, the
 * autosave folder, the played sounds and the questions asked. The helpers that go through page or
 * panel, such as setFormats(), setTask(), rows() and deviceOf(), need makePanel() first. Clock,
 * settings and sound player are replaced for the whole program while a fixture lives, so the order
 * of building and teardown matters.
 */
#pragma once

// The logger panel with the real automatic processing page on the emulated bus and the
// virtual clock, with scripted boxes, recorded sounds and an autosave folder of its own.

#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/core/wallclock.h"
#include "foundation/settings.h"
#include "processing/autoprogform.h"
#include "processing/tabletprogsettingsform.h"
#include "processing/tabletsavesettingsform.h"
#include "tests/processing/fakesoundplayer.h"
#include "tests/support/diskfaults.h"
#include "tests/support/emulatedbus.h"
#include "tests/support/emulatedloggers.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testtime.h"
#include "workspace/deviceform.h"

#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace autoprog {

using onewire::emu::RomDevice;
using Sound = SoundPlayer::Sound;

// One results-table row: number, model, ROM text, status.
using Row = QStringList;

// Members are built in the order of their declaration, whatever the initialiser list says. The
// clock scope takes the raw pointer of the clock, so clock has to stay declared before clockScope.
class Fixture
{
public:
    Fixture()
        : clock(std::make_unique<vl::VirtualClock>(utc(2026, 6, 10, 8, 0, 20).toMSecsSinceEpoch()))
        , clockScope(std::make_unique<vl::ClockScope>(clock.get()))
        , bus(std::make_unique<testbus::BusScope>())
        , dialogs(std::make_unique<ScriptedDialogs>())
        , sounds(std::make_unique<FakeSoundPlayer>())
    {
        // The folder is switched before the reset, so that the settings object loaded anew starts
        // from this fixture's empty folder.
        Settings::setStorageDirForTesting(settingsDir.path());
        Settings::resetForTesting();
        // Just a path: the folder does not exist yet. Tests that put something into it before the
        // page saves create it themselves.
        autosaveDir = folder.filePath(QStringLiteral("autosave"));
        bus->bus->addRomDevice(testbus::makeRom(0x81, 0x0000A1B2C3D4ULL));
    }
    // The panel goes first because its page and session still use the sounds, the boxes, the bus
    // and the clock. The scope goes before the clock it points to, which is freed after this body
    // with the other members. The last reset keeps this fixture's settings from reaching the next
    // test.
    ~Fixture()
    {
        panel.reset();
        sounds.reset();
        dialogs.reset();
        bus.reset();
        clockScope.reset();
        Settings::resetForTesting();
    }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    // A logger of the model, not yet on the bus; with hours > 0 it carries a mission that
    // has logged that long, set up through its driver on a session of its own.
    std::shared_ptr<RomDevice> logger(const QString &modelName, quint64 serial, int hours = 3)
    {
        const emulated::Model *model = emulated::model(modelName);
        if (!model)
            return nullptr;
        auto span = std::make_shared<emulated::Span>();
        std::shared_ptr<RomDevice> chip = makeChip(modelName, serial, span);
        if (!chip)
            return nullptr;
        const onewire::emu::Rom rom = chip->rom();
        // Without hours the chip is returned as made: no mission, no comment, and the clock is not
        // moved.
        if (hours <= 0)
            return chip;
        // The chip is on the bus just long enough for the setup and is taken off below, so the
        // panel meets it as a new logger when the test attaches it.
        bus->bus->attach(chip);
        {
            TabletSession session;
            session.scan();
            const int index = session.indexOfRom(testbus::toEntries(rom));
            if (index < 0)
                return nullptr;
            TabletDevice *d = session.devices.at(index);
            d->readStatus();
            d->setSamplingMode(TabletDevice::SamplingMinutes);
            d->setInterval(model->intervalSeconds);
            model->setup(d);
            // This text marks the old mission: tests compare it later to tell whether the page
            // wrote to the logger.
            d->setComment(QStringLiteral("до: миссии"));
            if (!d->useSessionPassword() || !d->startMission())
                return nullptr;
        }
        bus->bus->detach(chip.get());
        // The clock is shared, so chips made earlier age as well: after four calls with 2 hours
        // the first chip's mission is about 8 hours old.
        clock->advanceMs(qint64(hours) * 3600 * 1000);
        return chip;
    }

    // A chip of the model with its own serial number, its profile swinging through span.
    std::shared_ptr<RomDevice> makeChip(const QString &name, quint64 serial,
                                        std::shared_ptr<const emulated::Span> span) const
    {
        using onewire::emu::Ds1921Chip;
        using onewire::emu::Ds1922Chip;
        using onewire::emu::Ds1925Chip;
        const qint64 t0 = clock->currentMSecsSinceEpoch();
        if (name.startsWith(QLatin1String("DS1921"))) {
            // The last letter picks the variant; a name ending in neither H nor Z becomes a G.
            const Ds1921Chip::Variant v = name.endsWith(QLatin1Char('H')) ? Ds1921Chip::Variant::H
                                          : name.endsWith(QLatin1Char('Z')) ? Ds1921Chip::Variant::Z
                                                                           : Ds1921Chip::Variant::G;
            auto chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(v, serial));
            // A DS1921 comes with its clock running.
            chip->setRtc(vl::localNow());
            chip->setOscillatorRunning(true);
            chip->setProfile(emulated::wave(t0, span));
            return chip;
        }
        if (name == QLatin1String("DS1925L")) {
            auto chip = std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom(serial));
            chip->setProfile(emulated::wave(t0, span));
            return chip;
        }
        Ds1922Chip::Model m;
        if (!Ds1922Chip::modelFromName(name, &m))
            return nullptr;
        auto chip = std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(serial), m);
        chip->setTemperatureProfile(emulated::wave(t0, span));
        // Swings between 20 and 80 with one radian per hour: 50 at t0, about 75.2 an hour later
        // (50 + 30 * sin 1).
        chip->setHumidityProfile([t0](qint64 ms) { return 50.0 + 30.0 * std::sin(double(ms - t0) / 3.6e6); });
        return chip;
    }

    // The panel on the automatic processing page; its constructor polls once.
    AutoProgForm &makePanel()
    {
        page = new AutoProgForm;
        panel = std::make_unique<DeviceForm>(page);
        // Without the timer a poll happens when the test calls for one. On a second call page
        // already points to the new page while the old panel is being deleted.
        panel->stopPollTimerForTesting();
        panel->resize(900, 520);
        panel->showPage(7);
        return *page;
    }

    // Writes into the settings window's record without opening the window, so the header has to be
    // refreshed by hand. An empty path stands for autosaveDir.
    void setFormats(bool vld, bool pdf, bool csv, const QString &path = QString())
    {
        TabletSaveSettings &s = page->saveSettingsWindow()->settings;
        s.vld = vld;
        s.pdf = pdf;
        s.csv = csv;
        s.path = path.isEmpty() ? autosaveDir : path;
        page->sl_refreshHeadMsg();
    }
    // The record itself, by reference: changing it here leaves the header text as it was, which is
    // why setTask() refreshes it.
    TabletProgSettings &task() { return page->progSettingsWindow()->appliedSettings; }
    void setTask(const TabletProgSettings &s)
    {
        task() = s;
        page->sl_refreshHeadMsg();
    }
    // A new mission with thresholds 10 and 30; the interval is in seconds and the zone in hours
    // from UTC. Fields not set here, the comment mode among them, keep their defaults.
    static TabletProgSettings missionTask(int interval = 600)
    {
        TabletProgSettings s;
        s.progMode = 1;
        s.tMode = 1;
        s.tHigh = 30.0;
        s.tLow = 10.0;
        s.interval = interval;
        s.timeZone = 2;
        return s;
    }

    // Attaches the logger and polls once: the page takes it.
    void attachAndPoll(const std::shared_ptr<RomDevice> &chip)
    {
        bus->bus->attach(chip);
        panel->poll();
    }

    // Looks the logger up by ROM at every call; null while the session does not list it, for
    // instance after a poll that found it gone.
    TabletDevice *deviceOf(const std::shared_ptr<RomDevice> &chip) const
    {
        const int index = panel->tabletSession().indexOfRom(testbus::toEntries(chip->rom()));
        return index < 0 ? nullptr : panel->tabletSession().devices.at(index);
    }

    QTableWidget *table() const { return page->findChild<QTableWidget *>(QStringLiteral("tb_table")); }
    // The rows from the top (newest first).
    QVector<Row> rows() const
    {
        // A cell without an item gives an empty text, so a row has four entries in any case and
        // at(3) is valid.
        QVector<Row> out;
        for (int r = 0; r < table()->rowCount(); ++r) {
            Row row;
            for (int c = 0; c < 4; ++c)
                row << (table()->item(r, c) ? table()->item(r, c)->text() : QString());
            out << row;
        }
        return out;
    }
    // The status texts of the rows, oldest first.
    QStringList statuses() const
    {
        QStringList out;
        const QVector<Row> all = rows();
        for (int r = all.size() - 1; r >= 0; --r)
            out << all.at(r).at(3);
        return out;
    }
    QStringList autosaveFiles() const { return folderEntries(autosaveDir); }
    QStringList askedTexts() const { return dialogs->askedTexts(); }

    // Both folders are declared first and therefore removed last, after the panel and the settings
    // that use them.
    QTemporaryDir settingsDir;
    QTemporaryDir folder;
    QString autosaveDir;
    std::unique_ptr<vl::VirtualClock> clock;
    std::unique_ptr<vl::ClockScope> clockScope;
    std::unique_ptr<testbus::BusScope> bus;
    std::unique_ptr<ScriptedDialogs> dialogs;
    std::unique_ptr<FakeSoundPlayer> sounds;
    AutoProgForm *page = nullptr; // owned by the panel
    std::unique_ptr<DeviceForm> panel;
};

} // namespace autoprog
