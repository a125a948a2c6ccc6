/*
 * Builds a DeviceForm together with everything it polls, so that a test can change the bus or the
 * time and read back what the form shows. A test first adds chips, then calls makePanel(), so that
 * the poll in the form's constructor finds them; a chip added later waits for a later poll. The
 * readers and mouse helpers find child widgets by object name through the panel pointer, so they
 * need makePanel() first. The chip methods work on the bus alone and can be called before or after
 * it.
 */
#pragma once

// The logger panel on the emulated bus and the virtual clock, with scripted boxes and the
// fake automatic-processing page.

#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/settings.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"
#include "tests/support/emulatedbus.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testtime.h"
#include "tests/workspace/fakeautoprogpage.h"
#include "workspace/deviceform.h"
#include "workspace/loadingform.h"
#include "workspace/shortform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace panel {

using onewire::emu::Ds1921Chip;
using onewire::emu::Ds1922Chip;
using onewire::emu::Ds1925Chip;
using testbus::Rom;

class Fixture
{
public:
    Fixture()
        : clock(std::make_unique<vl::VirtualClock>(utc(2026, 6, 10, 8, 0).toMSecsSinceEpoch()))
        , clockScope(std::make_unique<vl::ClockScope>(clock.get()))
        , bus(std::make_unique<testbus::BusScope>())
        , dialogs(std::make_unique<ScriptedDialogs>())
    {
        // Done before any form exists, so that the panel is built against the temporary directory.
        Settings::setStorageDirForTesting(settingsDir.path());
        Settings::resetForTesting();
    }
    ~Fixture()
    {
        // The panel goes first, while the dialogs, bus and clock it works with still exist;
        // reset() does nothing when makePanel() was never called. The scope ends before the clock
        // whose pointer it was given.
        panel.reset();
        dialogs.reset();
        bus.reset();
        clockScope.reset();
        Settings::resetForTesting();
    }
    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

    // The serial is fixed, so a second call would put the same ROM on the bus again.
    void addIdChip() { bus->bus->addRomDevice(testbus::makeRom(0x81, 0x0000A1B2C3D4ULL)); }

    // The serial goes into the ROM, so loggers on one bus need different ones. The returned
    // pointer lets a test change the chip while it is attached.
    std::shared_ptr<Ds1921Chip> addDs1921(quint64 serial,
                                          Ds1921Chip::Variant variant = Ds1921Chip::Variant::G)
    {
        auto chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(variant, serial));
        chip->setRtc(utc(2026, 6, 10, 10, 0));
        chip->setOscillatorRunning(true);
        bus->bus->attach(chip);
        return chip;
    }

    std::shared_ptr<Ds1922Chip> addDs1922(quint64 serial,
                                          Ds1922Chip::Model model = Ds1922Chip::Model::DS1922L)
    {
        // Unlike the DS1921 variant, the model is not part of makeRom() here but goes to the chip
        // itself.
        auto chip = std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(serial), model);
        chip->setRtc(utc(2026, 6, 10, 10, 0));
        chip->setOscillatorRunning(true);
        // The profile ignores its argument, so every sample is 21.5.
        chip->setTemperatureProfile([](qint64) { return 21.5; });
        bus->bus->attach(chip);
        return chip;
    }

    std::shared_ptr<Ds1925Chip> addDs1925(quint64 serial)
    {
        auto chip = std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom(serial));
        chip->setRtc(utc(2026, 6, 10, 10, 0));
        chip->setTemperature(21.5);
        bus->bus->attach(chip);
        return chip;
    }

    // The panel; its constructor polls once.
    DeviceForm &makePanel()
    {
        // On a second call the new form is built before the assignment destroys the old one, and
        // page already points at the new page.
        page = new FakeAutoProgPage;
        panel = std::make_unique<DeviceForm>(page);
        // From here on a poll happens when the test asks for it, not when real time passes.
        panel->stopPollTimerForTesting();
        panel->resize(760, 480);
        return *panel;
    }

    TabletDevice *deviceOf(const Rom &rom) const
    {
        // Looks in the session's list, not on the bus: a chip that no poll has listed gives
        // nullptr.
        const int index = panel->tabletSession().indexOfRom(testbus::toEntries(rom));
        return index < 0 ? nullptr : panel->tabletSession().devices.at(index);
    }

    template <typename T>
    T *child(const char *name) const
    {
        // Null unless both the name and the type T match; the readers below use the result at
        // once, so their names must follow the form's.
        return panel->findChild<T *>(QString::fromLatin1(name));
    }
    QString adapterText() const { return child<QLineEdit>("ed_adapterState")->text(); }
    QString adapterStyle() const { return child<QLineEdit>("ed_adapterState")->styleSheet(); }
    QString serialText() const { return child<QLineEdit>("ed_adapterSn")->text(); }
    QListWidget *list() const { return child<QListWidget>("list_deviceList"); }
    QComboBox *filter() const { return child<QComboBox>("cb_nameFilter"); }

    QStringList rows() const
    {
        QStringList texts;
        for (int i = 0; i < list()->count(); ++i)
            texts << list()->item(i)->text();
        return texts;
    }
    QStringList families() const
    {
        QStringList texts;
        for (int i = 0; i < filter()->count(); ++i)
            texts << filter()->itemText(i);
        return texts;
    }
    static QString rowOf(const TabletDevice *device)
    {
        // Must match the form's own row text, as tests compare it with rows().
        return device->romString() + QLatin1Char(' ') + device->modelName();
    }

    // A click on the row as the list delivers it.
    void clickRow(int row)
    {
        // Calling the slot does not move the highlight as a real click would, so the row is made
        // current first. The slot is found by name and argument type.
        list()->setCurrentRow(row);
        QMetaObject::invokeMethod(panel.get(), "on_list_deviceList_clicked",
                                  Q_ARG(QModelIndex, list()->model()->index(row, 0)));
    }

    // The left button pressed on one row, moved to another with the button held and
    // released there, as a user drags the highlight.
    void dragRow(int from, int to)
    {
        QWidget *viewport = list()->viewport();
        const QPoint start = list()->visualItemRect(list()->item(from)).center();
        const QPoint end = list()->visualItemRect(list()->item(to)).center();
        QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, start);
        // NoButton says that no button changed with this move, LeftButton that it is still held,
        // which makes it a drag.
        QMouseEvent move(QEvent::MouseMove, end, viewport->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, end);
    }

    QString shortState() const
    {
        return panel->shortPage()->findChild<QLineEdit *>(QStringLiteral("ed_state"))->text();
    }

    // Starts a mission on the logger through its driver, then drops what was read, as a
    // logger would arrive with a mission running.
    void startMission(TabletDevice *device, int interval = 60)
    {
        // A failed QVERIFY leaves only this method: the test is marked failed, but its caller runs
        // on.
        QVERIFY(device->readStatus());
        QVERIFY(device->setInterval(interval).isEmpty());
        QVERIFY(device->useSessionPassword());
        QVERIFY(device->startMission());
        device->clearData();
    }

    QStringList askedTexts() const { return dialogs->askedTexts(); }

    // Members are destroyed in reverse order, so the directory outlives everything below it.
    QTemporaryDir settingsDir;
    std::unique_ptr<vl::VirtualClock> clock;
    std::unique_ptr<vl::ClockScope> clockScope;
    std::unique_ptr<testbus::BusScope> bus;
    std::unique_ptr<ScriptedDialogs> dialogs;
    FakeAutoProgPage *page = nullptr; // owned by the panel
    std::unique_ptr<DeviceForm> panel;
};

} // namespace panel
