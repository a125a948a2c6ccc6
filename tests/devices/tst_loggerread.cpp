// Reading a logger completely, without a window: the outcomes, what is dropped, when the
// caller is asked, and a DS1921 read on the emulated bus.

#include "tests/support/emulatedbus.h"

#include "devices/loggerread.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "tests/support/scriptedreader.h"

#include <QtTest>

#include <algorithm>

using loggerread::Outcome;

// Lets Outcome travel through Qt's metatype system, which addColumn and QFETCH use to store and
// fetch the values of a data row.
Q_DECLARE_METATYPE(Outcome)

class TestLoggerRead : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void ds1921OnTheBus();
};

void TestLoggerRead::outcomes_data()
{
    QTest::addColumn<int>("failIdentifies");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<int>("failAtStep");
    QTest::addColumn<int>("stopAtCheck"); // the check that answers false; 0 none
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("checks");
    QTest::addColumn<int>("clears");
    QTest::addColumn<int>("decodes");
    QTest::newRow("not identified") << 1 << false << 0 << 0 << Outcome::NotIdentified << 0 << 0 << 0 << 0;
    // A complete logger is still identified once, but the callback is never asked and no step
    // runs.
    QTest::newRow("already complete") << 0 << true << 0 << 0 << Outcome::Done << 0 << 0 << 0 << 0;
    // The callback is asked once before each of the ten steps; the single decode follows the last
    // step, and nothing is cleared.
    QTest::newRow("read and decoded") << 0 << false << 0 << 0 << Outcome::Done << 10 << 10 << 0 << 1;
    QTest::newRow("first step fails") << 0 << false << 1 << 0 << Outcome::StepFailed << 1 << 1 << 1 << 0;
    QTest::newRow("last step fails") << 0 << false << 10 << 0 << Outcome::StepFailed << 10 << 10 << 1 << 0;
    QTest::newRow("stopped before the first step")
        << 0 << false << 0 << 1 << Outcome::Cancelled << 0 << 1 << 1 << 0;
    // The tenth check answers false, so nine steps have run and the tenth never starts. What was
    // read is cleared once and not decoded.
    QTest::newRow("stopped before the last step")
        << 0 << false << 0 << 10 << Outcome::Cancelled << 9 << 10 << 1 << 0;
}

void TestLoggerRead::outcomes()
{
    QFETCH(int, failIdentifies);
    QFETCH(bool, complete);
    QFETCH(int, failAtStep);
    QFETCH(int, stopAtCheck);
    QFETCH(Outcome, outcome);
    QFETCH(int, steps);
    QFETCH(int, checks);
    QFETCH(int, clears);
    QFETCH(int, decodes);
    ScriptedReader logger;
    logger.failIdentifies = failIdentifies;
    logger.complete = complete;
    logger.failAtStep = failAtStep;
    QVector<int> percents;
    // The size after the append is the number of this check, counted from 1, so a stopAtCheck of 0
    // never matches and the read is never stopped.
    const Outcome got = loggerread::readCompletely(logger, [&](int percent) {
        percents.append(percent);
        return percents.size() != stopAtCheck;
    });
    QCOMPARE(got, outcome);
    QCOMPARE(logger.identifies, 1);
    QCOMPARE(logger.stepCalls, steps);
    QCOMPARE(percents.size(), checks);
    QCOMPARE(logger.clears, clears);
    QCOMPARE(logger.decodes, decodes);
    // Each check sees what the steps before it read.
    for (int i = 0; i < percents.size(); ++i)
        QCOMPARE(percents.at(i), i * 10);
}

void TestLoggerRead::ds1921OnTheBus()
{
    using onewire::emu::Ds1921Chip;
    // The clock and its scope are declared before the bus and the session, so they are destroyed
    // after them and stay in place for the whole read.
    vl::VirtualClock clock(QDateTime(QDate(2026, 6, 10), QTime(8, 0), Qt::UTC).toMSecsSinceEpoch());
    vl::ClockScope clockScope(&clock);
    testbus::BusScope bus;
    bus.bus->addRomDevice(testbus::makeRom(0x81, 0x0000A1B2C3D4ULL));
    auto chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(Ds1921Chip::Variant::G, 0x11));
    chip->setRtc(QDateTime(QDate(2026, 6, 10), QTime(10, 0), Qt::UTC));
    chip->setOscillatorRunning(true);
    bus.bus->attach(chip);
    TabletSession session;
    session.scan();
    // Two devices were put on the bus, but the session is expected to list just one. A failed
    // comparison returns here, so first() is not reached on an empty list.
    QCOMPARE(session.devices.size(), 1);
    TabletDevice &device = *session.devices.first();
    QVector<int> percents;
    QCOMPARE(loggerread::readCompletely(device,
                                        [&](int percent) {
                                            percents.append(percent);
                                            return true;
                                        }),
             Outcome::Done);
    QVERIFY(device.isReadComplete());
    // The number of steps is left open here; only the course of the progress is checked: it starts
    // at 0, never falls and stays within 100.
    QVERIFY(percents.size() > 1);
    QCOMPARE(percents.first(), 0);
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QVERIFY(percents.last() <= 100);
    // A second read finds it complete and reads nothing.
    QCOMPARE(loggerread::readCompletely(device, [](int) { return false; }), Outcome::Done);
    // The callback of the second read answers false, so being asked even once would have given
    // Cancelled instead of Done.
    QVERIFY(device.isReadComplete());
    session.endSession();
    session.clearDevices();
}

QTEST_GUILESS_MAIN(TestLoggerRead)
#include "tst_loggerread.moc"
