// The mission wizard on a DS1921 of the emulated bus under the virtual clock: a mission
// started through every page the wizard offers, then read back from the logger.

#include "workspace/sequenceform.h"

#include "devices/loggerread.h"
#include "devices/tabletdevice.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/settings.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "tests/support/emulatedbus.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"
#include "tests/support/zonecheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

#include <cmath>
#include <memory>

using onewire::emu::Ds1921Chip;
using Variant = Ds1921Chip::Variant;
using onewire::emu::Ds1922Chip;
using Model = Ds1922Chip::Model;

namespace {
// ROM of the chip that openWizardOn() puts on the bus next to the logger. The session must not
// count it as a device: with both chips attached, the scan is still expected to find exactly one.
const testbus::Rom kIdChip = testbus::makeRom(0x81, 0x0000A1B2C3D4ULL);
} // namespace

// Registering both enums lets them travel through QTest::addColumn and QFETCH, which store each
// value in a QVariant.
Q_DECLARE_METATYPE(Variant)
Q_DECLARE_METATYPE(Model)

class TestSequenceMission : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around each data row, not just around each test function,
    // so every row begins with its own clock, bus and settings.
    void init();
    void cleanup();
    void ds1921Mission_data();
    void ds1921Mission();
    void ds1922Mission_data();
    void ds1922Mission();

private:
    // Clears what the device holds and reads it again, so later checks see the logger's content
    // and not values the wizard left in the object. The step callback returns true for its first
    // 301 calls (old values 0 to 300) and false from the 302nd, which bounds the read. Only the
    // outcome Done counts as success.
    bool readAll(TabletDevice *device);
    TabletDevice *openWizardOn(std::shared_ptr<onewire::emu::RomDevice> chip);
    QString pageName() const
    {
        return m_form->findChild<QStackedWidget *>(QStringLiteral("stackedWidget"))->currentWidget()->objectName();
    }
    template <typename T>
    T *w(const char *name) const
    {
        return m_form->findChild<T *>(QString::fromLatin1(name));
    }

    QTemporaryDir m_dir;
    // The members from here on are declared in the order they are built. Destruction runs the
    // other way, so the form goes before the session, the session before the bus, and the scope
    // before the clock it was given as a raw pointer.
    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_scope;
    std::unique_ptr<testbus::BusScope> m_bus;
    std::unique_ptr<TabletSession> m_session;
    std::unique_ptr<SequenceForm> m_form;
};

void TestSequenceMission::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Done once, before any row touches the settings, so that they are kept in a temporary
    // directory that disappears with the test object.
    Settings::setStorageDirForTesting(m_dir.path());
}

void TestSequenceMission::init()
{
    Settings::resetForTesting();
    // The clock has to exist before the scope, which takes its raw pointer, and both are in place
    // before the bus is created.
    m_clock = std::make_unique<vl::VirtualClock>();
    m_scope = std::make_unique<vl::ClockScope>(m_clock.get());
    m_bus = std::make_unique<testbus::BusScope>();
}

void TestSequenceMission::cleanup()
{
    // Strictly the reverse of the setup: form, session, bus, scope, clock. Resetting the clock
    // earlier would leave the scope with a dangling pointer.
    m_form.reset();
    m_session.reset();
    m_bus.reset();
    m_scope.reset();
    m_clock.reset();
    Settings::resetForTesting();
}

bool TestSequenceMission::readAll(TabletDevice *device)
{
    device->clearData();
    int steps = 0;
    return loggerread::readCompletely(*device, [&steps](int) { return steps++ <= 300; })
           == loggerread::Outcome::Done;
}

// Attaches the chip beside the adapter's ID chip, reads it completely and opens the wizard on
// it; null (with the failure recorded) when any step fails.
TabletDevice *TestSequenceMission::openWizardOn(std::shared_ptr<onewire::emu::RomDevice> chip)
{
    m_bus->bus->addRomDevice(kIdChip);
    m_bus->bus->attach(std::move(chip));
    m_session = std::make_unique<TabletSession>();
    // The function forms of the checks are used because the QVERIFY and QCOMPARE macros leave with
    // a plain return, which does not fit a function that returns a pointer. Each failure is
    // recorded here and reported to the caller as null.
    if (!QTest::qVerify(m_session->scan(), "scan()", "", __FILE__, __LINE__))
        return nullptr;
    if (!QTest::qCompare(m_session->devices.size(), 1, "devices.size()", "1", __FILE__, __LINE__))
        return nullptr;
    TabletDevice *device = m_session->devices.first();
    // The complete read comes first; the || skips the password step when the read has failed.
    if (!QTest::qVerify(readAll(device), "readAll(device)", "", __FILE__, __LINE__)
        || !QTest::qVerify(device->useSessionPassword(), "useSessionPassword()", "", __FILE__, __LINE__))
        return nullptr;
    m_form = std::make_unique<SequenceForm>();
    m_form->open(device);
    if (!QTest::qVerify(m_form->isVisible(), "isVisible()", "", __FILE__, __LINE__))
        return nullptr;
    return device;
}

void TestSequenceMission::ds1921Mission_data()
{
    QTest::addColumn<Variant>("variant");
    // Both wall times are built with utc(), so they carry local readings under a UTC label.
    // Differences between them are then plain arithmetic and never jump at a change of summer
    // time.
    QTest::addColumn<QDateTime>("now");      // the computer's local wall time
    QTest::addColumn<QDateTime>("start");    // the chosen start, logger wall time
    QTest::addColumn<int>("intervalMinutes");
    QTest::addColumn<bool>("ring");
    // Left invalid in rows that do not depend on a zone change; the test then skips its zone
    // check.
    QTest::addColumn<QDateTime>("change"); // the change of summer time the row is about (UTC)
    // Berlin: 02:00 to 03:00 is skipped on 2026-03-29 (at 01:00 UTC) and comes twice on
    // 2026-10-25 (at 01:00 UTC).
    const QDateTime spring = utc(2026, 3, 29, 1, 0);
    const QDateTime autumn = utc(2026, 10, 25, 1, 0);
    QTest::newRow("G, in 10 minutes") << Variant::G << utc(2026, 6, 10, 12, 0, 20) << utc(2026, 6, 10, 12, 10, 0)
                                      << 1 << false << QDateTime();
    QTest::newRow("H, ring, second 57")
        << Variant::H << utc(2026, 6, 10, 12, 0, 57) << utc(2026, 6, 10, 12, 30, 0) << 2 << true << QDateTime();
    // The logger's clock does not jump, so it needs 1 h 59 min 40 s to get from 01:30:20 to
    // 03:30:00, although the Berlin wall clock covers the same readings in an hour less.
    QTest::newRow("Z, across the spring change")
        << Variant::Z << utc(2026, 3, 29, 1, 30, 20) << utc(2026, 3, 29, 3, 30, 0) << 5 << false << spring;
    // 02:30 does not exist on the computer that day but does on the logger, which reaches it 59
    // min 40 s after 01:30:20.
    QTest::newRow("G, in the skipped hour")
        << Variant::G << utc(2026, 3, 29, 1, 30, 20) << utc(2026, 3, 29, 2, 30, 0) << 1 << false << spring;
    // The start at the first of the two 02:20, before the change.
    QTest::newRow("G, in the hour that comes twice")
        << Variant::G << utc(2026, 10, 25, 1, 50, 20) << utc(2026, 10, 25, 2, 20, 0) << 1 << false << autumn;
    // The start at 03:10 on the logger, 02:10 winter time on the computer.
    QTest::newRow("G, across the autumn change")
        << Variant::G << utc(2026, 10, 25, 1, 50, 20) << utc(2026, 10, 25, 3, 10, 0) << 1 << false << autumn;
}

// Walks the pages in a fixed order, naming each one before filling it in, starts the mission, lets
// virtual time pass and compares three sources: the values entered, the device read again, and the
// emulated chip itself.
void TestSequenceMission::ds1921Mission()
{
    QFETCH(Variant, variant);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, start);
    QFETCH(int, intervalMinutes);
    QFETCH(bool, ring);
    QFETCH(QDateTime, change);
    if (change.isValid())
        VERIFY_ZONE_CHANGES(change.toMSecsSinceEpoch() - kSecondMs, change.toMSecsSinceEpoch());
    // Set before the chip is made and the wizard opened, so both start from the row's time.
    m_clock->setLocalWallTime(now);
    auto chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(variant));
    ScriptedDialogs dialogs;
    TabletDevice *device = openWizardOn(chip);
    // openWizardOn() has already recorded the failure; going on would only dereference null.
    if (!device)
        return;
    auto next = [&] { w<QPushButton>("bt_com_next")->click(); };

    QCOMPARE(pageName(), QStringLiteral("pg_currDT"));
    next();
    QCOMPARE(pageName(), QStringLiteral("pg_tAlarm"));
    const TabletDevice::Range &range = device->temperatureRangeForSettings();
    // A quarter and three quarters into the variant's range, on its resolution.
    const double span = range.max - range.min;
    // Rounding to whole steps makes the limit a value the logger can hold. For a range of -40 to
    // 85 in steps of 0.5, the span is 125, 0.25 * 125 / 0.5 = 62.5 rounds to 63 steps, and the
    // limit is -40 + 31.5 = -8.5.
    const double low = range.min + std::round(0.25 * span / range.resolution) * range.resolution;
    const double high = range.min + std::round(0.75 * span / range.resolution) * range.resolution;
    const int lowRaw = range.rawCode(low);
    const int highRaw = range.rawCode(high);
    w<QLineEdit>("ed_tAlarm_low")->setText(QString::number(low, 'f', 2));
    // One limit is typed as a bare number and the other with its unit; the alarm comparison after
    // the read proves that both forms are accepted.
    w<QLineEdit>("ed_tAlarm_high")->setText(QString::number(high, 'f', 2) + QStringLiteral(" °C"));
    next();
    QCOMPARE(pageName(), QStringLiteral("pg_delay"));
    w<QCheckBox>("cb_delay_without")->setChecked(false);
    w<QDateEdit>("dt_delay_data")->setDate(start.date());
    w<QTimeEdit>("dt_delay_time")->setTime(start.time());
    next();
    QCOMPARE(pageName(), QStringLiteral("pg_interval"));
    w<QSpinBox>("sb_interval_val_mm")->setValue(intervalMinutes);
    next();
    QCOMPARE(pageName(), QStringLiteral("pg_roll"));
    w<QComboBox>("cb_roll_type")->setCurrentIndex(ring ? 1 : 0);
    next();
    QCOMPARE(pageName(), QStringLiteral("pg_measurement"));
    next();
    // Steps over further pages without naming them. Stopping at the first page as well means that
    // a wizard that wraps round fails the next comparison instead of looping for ever.
    while (pageName() != QLatin1String("pg_fin") && pageName() != QLatin1String("pg_currDT"))
        next();
    QCOMPARE(pageName(), QStringLiteral("pg_fin"));
    QCOMPARE(dialogs.asked.size(), 0);

    // Taken before the click, because the expected logger time below is counted from the moment
    // the start begins.
    const qint64 startedAt = m_clock->currentMSecsSinceEpoch();
    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.first().text, QStringLiteral("Миссия успешно запущена!\nЖелаем приятной работы!"));
    QVERIFY(!m_form->isVisible());
    QVERIFY(chip->missionRunning());

    const qint64 untilStart = start.toMSecsSinceEpoch() - now.toMSecsSinceEpoch();
    // For the first row the start is 580 s away, and 3 intervals of 60 s plus 30 s give 790 s in
    // all. That ends at 12:13:30, half a minute past a sample, so no sample falls on the edge of
    // the wait.
    m_clock->advanceMs(untilStart + 3 * intervalMinutes * kMinuteMs + 30000);
    QVERIFY(readAll(device));
    QVERIFY(device->isMissionRunning());
    QCOMPARE(device->interval(), intervalMinutes * 60);
    QCOMPARE(device->isRollover(), ring);
    QCOMPARE(device->temperatureAlarms(), (Alarms{lowRaw, highRaw}));
    const QVector<Ds1921Chip::LoggedSample> samples = chip->samples();
    QVERIFY(samples.size() >= 3);
    // The first sample at the chosen logger minute.
    QCOMPARE(samples.first().rtcTime(), start);
    // The clock the wizard set: the computer's wall time at the start, running on without a zone.
    const QDateTime expected = now.addMSecs(m_clock->currentMSecsSinceEpoch() - startedAt);
    // Two seconds either way are allowed for the time that passes between setting the clock,
    // reading it and taking the virtual time.
    QVERIFY2(qAbs(device->deviceTime().secsTo(expected)) <= 2, qPrintable(device->deviceTime().toString(Qt::ISODate)));
}

void TestSequenceMission::ds1922Mission_data()
{
    QTest::addColumn<Model>("model");
    // -1 means that the row does not choose a logging mode; 0 to 2 are passed to the mode box as
    // its index.
    QTest::addColumn<int>("loggingMode");
    QTest::addColumn<int>("tResolution");
    for (Model model : {Model::DS1922L, Model::DS1922T, Model::DS1922E, Model::DS1922F})
        QTest::newRow(qPrintable(Ds1922Chip::modelName(model))) << model << -1 << 1;
    for (int mode = 0; mode < 3; ++mode)
        QTest::addRow("DS1923, logging mode %d", mode) << Model::DS1923 << mode << 0;
}

// The pages differ between these models, so the loop reacts to the page it finds instead of
// expecting a fixed order. What was entered is remembered and compared with the logger after the
// mission has started.
void TestSequenceMission::ds1922Mission()
{
    QFETCH(Model, model);
    QFETCH(int, loggingMode);
    QFETCH(int, tResolution);
    const QDateTime now(QDate(2026, 6, 10), QTime(12, 0, 20), Qt::UTC);
    const QDateTime start(QDate(2026, 6, 10), QTime(12, 15), Qt::UTC);
    m_clock->setLocalWallTime(now);
    auto chip = std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(), model);
    ScriptedDialogs dialogs;
    TabletDevice *device = openWizardOn(chip);
    if (!device)
        return;
    int lowRaw = 0;
    int highRaw = 0;
    // -1 marks a humidity page that was never shown; the humidity alarms are then not compared at
    // the end.
    int hLowRaw = -1;
    int hHighRaw = -1;
    // At most 12 pages are left this way. A wizard that never gets to the last page ends the loop
    // and fails the comparison after it.
    for (int i = 0; i < 12 && pageName() != QLatin1String("pg_fin"); ++i) {
        const QString page = pageName();
        if (page == QLatin1String("pg_mode")) {
            if (loggingMode >= 0) {
                QVERIFY(w<QComboBox>("cb_mMode")->isVisibleTo(m_form.get()));
                // Emits activated() as a user's choice would; setCurrentIndex() does not emit that
                // signal, so the page would not hear of the choice.
                QMetaObject::invokeMethod(w<QComboBox>("cb_mMode"), "activated", Q_ARG(int, loggingMode));
            }
            if (w<QComboBox>("cb_tMode")->isVisibleTo(m_form.get()))
                QMetaObject::invokeMethod(w<QComboBox>("cb_tMode"), "activated", Q_ARG(int, tResolution));
        } else if (page == QLatin1String("pg_tAlarm")) {
            const TabletDevice::Range &range = device->temperatureRangeForSettings();
            QScrollBar *low = w<QScrollBar>("sb_tAlarm_low");
            QScrollBar *high = w<QScrollBar>("sb_tAlarm_high");
            // A quarter of the way up in whole steps: a bar from 0 to 255 gives 255 / 4 = 63 here
            // and 3 * 255 / 4 = 191 for the upper one.
            low->setValue(low->minimum() + (low->maximum() - low->minimum()) / 4);
            high->setValue(low->minimum() + 3 * (low->maximum() - low->minimum()) / 4);
            // Read back once both bars are set, so the expected alarms are what the bars ended up
            // with. They are compared with the device's alarms without conversion.
            lowRaw = low->value();
            highRaw = high->value();
            Q_UNUSED(range);
        } else if (page == QLatin1String("pg_hAlarm")) {
            QScrollBar *low = w<QScrollBar>("sb_hAlarm_low");
            QScrollBar *high = w<QScrollBar>("sb_hAlarm_high");
            low->setValue(low->minimum() + (low->maximum() - low->minimum()) / 4);
            high->setValue(low->minimum() + 3 * (low->maximum() - low->minimum()) / 4);
            hLowRaw = low->value();
            hHighRaw = high->value();
        } else if (page == QLatin1String("pg_delay")) {
            w<QCheckBox>("cb_delay_without")->setChecked(false);
            w<QDateEdit>("dt_delay_data")->setDate(start.date());
            w<QTimeEdit>("dt_delay_time")->setTime(start.time());
        } else if (page == QLatin1String("pg_interval")) {
            w<QSpinBox>("sb_interval_val_mm")->setValue(1);
        } else if (page == QLatin1String("pg_roll")) {
            w<QComboBox>("cb_roll_type")->setCurrentIndex(1);
        } else if (page == QLatin1String("pg_comment")) {
            w<QLineEdit>("ed_comment_text")->setText(QStringLiteral("wizard"));
        }
        w<QPushButton>("bt_com_next")->click();
        // Checked after each page, so the message can name the page that raised a box. The inner
        // test is needed because the message may be built even when the check passes, and first()
        // must not be called on an empty list.
        QVERIFY2(dialogs.asked.isEmpty(), qPrintable(page + QLatin1Char(' ') + (dialogs.asked.isEmpty() ? QString() : dialogs.asked.first().text)));
    }
    QCOMPARE(pageName(), QStringLiteral("pg_fin"));
    // Must be taken before the mission is read back, since readAll() begins by clearing the
    // device's data.
    const TabletDevice::LoggingMode expectedMode = device->loggingMode();
    const TabletDevice::Resolution expectedResolution = device->temperatureResolution();

    w<QPushButton>("bt_com_start")->click();
    QCOMPARE(dialogs.asked.size(), 1);
    QCOMPARE(dialogs.asked.first().text, QStringLiteral("Миссия успешно запущена!\nЖелаем приятной работы!"));
    QVERIFY(!m_form->isVisible());

    // 14 min 40 s to the start plus 5 min is 1180 s, which puts the logger at about 12:20, with
    // enough one-minute samples for the check of three.
    m_clock->advanceMs(start.toMSecsSinceEpoch() - now.toMSecsSinceEpoch() + 5 * kMinuteMs);
    QVERIFY(readAll(device));
    QVERIFY(device->isMissionRunning());
    QCOMPARE(device->interval(), 60);
    QVERIFY(device->isRollover());
    QCOMPARE(device->loggingMode(), expectedMode);
    // A mode that leaves temperature out has no temperature resolution or alarms to compare.
    if (device->temperatureInSettings()) {
        QCOMPARE(device->temperatureResolution(), expectedResolution);
        QCOMPARE(device->temperatureAlarms(), (Alarms{lowRaw, highRaw}));
    }
    if (hLowRaw >= 0)
        QCOMPARE(device->humidityAlarms(), (Alarms{hLowRaw, hHighRaw}));
    if (device->hasComment())
        QCOMPARE(device->comment(), QStringLiteral("wizard"));
    QVERIFY(!device->isPasswordEnabled());
    const QVector<Ds1922Chip::LoggedSample> samples = chip->samples();
    QVERIFY(samples.size() >= 3);
    // The logger counts its delay in whole minutes from the start: the first sample falls
    // in the chosen minute.
    const QDateTime first = samples.first().rtcTime();
    // Seconds are cut off before comparing: a first sample at 12:15:20 counts as 12:15.
    QCOMPARE(QDateTime(first.date(), QTime(first.time().hour(), first.time().minute()), Qt::UTC), start);
}

QTEST_MAIN(TestSequenceMission)
#include "tst_sequencemission.moc"
