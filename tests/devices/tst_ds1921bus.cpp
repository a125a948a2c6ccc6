// The DS1921 driver against the emulated chip on the emulated bus: missions end to end,
// the reader's traffic, the start sequence and its faults, the comment's copy and the
// statistics of a cleared log.
// Every test runs once per port: the emulator's own link and the emulated DS2480B and DS2490
// bridges in front of the same bus, with the same expected results.

#include "ds1921testaccess.h"
#include "tests/support/bustrace.h"
#include "tests/support/driverbus.h"
#include "tests/support/emulatedbus.h"

#include "devices/ds1921/tabletdevice_ds1921.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "foundation/core/wallclock.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "tests/support/bridgeport.h"
#include "tests/support/testtime.h"

#include <QtTest>

#include <cmath>
#include <memory>

using namespace testbus;
using namespace bustrace;
using onewire::emu::Bus;
using onewire::emu::Ds1921Chip;
using onewire::emu::TraceEvent;
using Variant = Ds1921Chip::Variant;

Q_DECLARE_METATYPE(Variant)
Q_DECLARE_METATYPE(testbridge::Bridge)

namespace {

const Rom kIdChip = makeRom(0x81, 0x0000A1B2C3D4ULL);

struct Run
{
    bool high;
    int first;
    int end; // index after the last sample of the run
};

} // namespace

class TestDs1921Bus : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void missionEndToEnd_data();
    void missionEndToEnd();
    void readerTraffic_data();
    void readerTraffic();
    void startTraceStoppedClockUnclearedMemory();
    void startWithDelayZeroKnowsItsStart();
    void refusedCopyIsWrittenAgain();
    void statisticsFollowTheLog();
    void clearRetriedAfterALostByte();

private:
    void attach(Variant variant);
    bool readAll(QVector<int> *percents = nullptr) { return testbus::readAll(*m_device, 200, percents); }
    std::shared_ptr<Bus> bus() const { return m_ground.bus->bus; }

    Ground m_ground;
    std::unique_ptr<testbridge::BridgePort> m_port;
    std::shared_ptr<Ds1921Chip> m_chip;
    std::unique_ptr<TabletSession> m_session;
    TabletDevice_DS1921 *m_device = nullptr;
};

void TestDs1921Bus::initTestCase_data()
{
    using testbridge::Bridge;
    QTest::addColumn<Bridge>("bridge");
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2480b, Bridge::Ds2490})
        QTest::newRow(qPrintable(testbridge::bridgeName(bridge))) << bridge;
}

void TestDs1921Bus::init()
{
    m_ground.lay();
    QFETCH_GLOBAL(testbridge::Bridge, bridge);
    m_port = std::make_unique<testbridge::BridgePort>(bridge, m_ground.bus->bus);
}

void TestDs1921Bus::cleanup()
{
    m_device = nullptr;
    m_session.reset();
    m_chip.reset();
    m_port.reset();
    m_ground.clear();
}

void TestDs1921Bus::attach(Variant variant)
{
    bus()->addRomDevice(kIdChip);
    m_chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(variant));
    bus()->attach(m_chip);
    m_session = std::make_unique<TabletSession>();
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->devices.size(), 1);
    m_device = dynamic_cast<TabletDevice_DS1921 *>(m_session->devices.first());
    QVERIFY(m_device);
}

// ---------------------------------------------------------------------------------------

void TestDs1921Bus::missionEndToEnd_data()
{
    QTest::addColumn<Variant>("variant");
    QTest::addColumn<bool>("rollover");
    QTest::addColumn<int>("intervalMinutes");
    QTest::addColumn<int>("delayMinutes");
    QTest::addColumn<int>("hours");

    QTest::newRow("G, past the log, no rollover") << Variant::G << false << 1 << 0 << 36;
    QTest::newRow("G, past the log, rollover") << Variant::G << true << 1 << 0 << 36;
    QTest::newRow("H, past the log, no rollover") << Variant::H << false << 1 << 0 << 36;
    QTest::newRow("H, past the log, rollover") << Variant::H << true << 1 << 0 << 36;
    QTest::newRow("Z, past the log, no rollover") << Variant::Z << false << 1 << 0 << 36;
    QTest::newRow("Z, past the log, rollover") << Variant::Z << true << 1 << 0 << 36;
    QTest::newRow("Z, 5000 samples, rollover") << Variant::Z << true << 1 << 0 << 84;
    QTest::newRow("G, delayed, 10 minutes") << Variant::G << false << 10 << 30 << 7;
    QTest::newRow("H, delayed, 3 minutes, rollover") << Variant::H << true << 3 << 5 << 20;
}

void TestDs1921Bus::missionEndToEnd()
{
    QFETCH(Variant, variant);
    QFETCH(bool, rollover);
    QFETCH(int, intervalMinutes);
    QFETCH(int, delayMinutes);
    QFETCH(int, hours);

    m_ground.clock->advanceMs(17 * kSecondMs + 250);
    attach(variant);
    QVERIFY(m_device->readStatus());
    QVERIFY(!m_device->isMissionRunning());

    const TabletDevice::Range &r = m_device->temperatureRange();
    const double span = r.max - r.min;
    const double centre = (r.min + r.max) / 2;
    const int lowRaw = r.rawCode(centre - 0.4 * span);
    const int highRaw = r.rawCode(centre + 0.4 * span);
    const qint64 t0 = m_ground.clock->currentMSecsSinceEpoch();
    const qint64 plateauFrom = t0 + 15 * kHourMs;
    const qint64 plateauTo = plateauFrom + 330 * kMinuteMs;
    const double period = double(qMax<qint64>(6 * kHourMs, hours * kHourMs / 5));
    m_chip->setProfile([=](qint64 ms) {
        if (ms >= plateauFrom && ms < plateauTo)
            return centre + 0.42 * span; // one violation longer than an alarm entry holds
        return centre + 0.45 * span * std::sin(2 * M_PI * double(ms - t0) / period);
    });

    QVERIFY(m_device->setInterval(intervalMinutes * 60).isEmpty());
    QVERIFY(m_device->setStartDelay(delayMinutes * 60).isEmpty());
    QVERIFY(m_device->setRollover(rollover));
    QVERIFY(m_device->setTemperatureAlarms(Alarms{lowRaw, highRaw}).isEmpty());
    QVERIFY(m_device->useSessionPassword());
    const QDateTime planned = m_device->plannedStart();
    QVERIFY(m_device->startMission());

    QVERIFY(m_chip->missionRunning());
    QVERIFY(m_device->isMissionRunning());
    QCOMPARE(m_device->missionStateText(),
             delayMinutes > 0 ? QStringLiteral("Ожидание задержки запуска")
                              : QStringLiteral("Идёт выполнение миссии"));
    QCOMPARE(m_device->missionSampleCount(), 0);
    const QDateTime expectedStart = m_device->missionStart();
    QVERIFY(expectedStart.isValid());
    QVERIFY(qAbs(planned.secsTo(expectedStart)) <= 60);

    m_ground.clock->advanceMs(hours * kHourMs + 20 * kSecondMs);
    m_device->clearData();
    QVERIFY(readAll());

    const QVector<Ds1921Chip::LoggedSample> logged = m_chip->samples();
    const int n = logged.size();
    QVERIFY(n > 0);
    QCOMPARE(logged.first().rtcTime(), expectedStart);
    QCOMPARE(m_device->missionSampleCount(), n);
    QCOMPARE(m_device->missionStart(), expectedStart);
    QVERIFY(m_device->isMissionRunning());
    QCOMPARE(m_device->isOverflow(), n > 2048);
    QCOMPARE(m_device->isRollover(), rollover);
    QCOMPARE(m_device->temperatureAlarms(), (Alarms{lowRaw, highRaw}));

    // The samples the log holds: the newest 2048 with rollover, else the first 2048.
    const int kept = qMin(n, 2048);
    const int firstKept = (rollover && n > 2048) ? n - 2048 : 0;
    const ChartData *series = m_device->chart(0);
    QVERIFY(series);
    QCOMPARE(series->values.size(), kept);
    const qint64 step = intervalMinutes * 60;
    QCOMPARE(m_device->chartInterval(), int(step));
    QCOMPARE(m_device->chartStart(), logged.at(firstKept).rtcTime());
    for (int k = 0; k < kept; ++k) {
        const Ds1921Chip::LoggedSample &s = logged.at(firstKept + k);
        QCOMPARE(series->values.at(k), s.celsius);
        QCOMPARE(m_device->chartStart().addSecs(k * step), s.rtcTime());
        // The logger clock was set from the PC's wall time at the start.
        QVERIFY(qAbs(vl::toLocalWallTime(s.msecs).secsTo(s.rtcTime())) <= 2);
    }
    QCOMPARE(m_device->measurementEnd(), logged.at(firstKept + kept - 1).rtcTime());

    // Histogram over every sample of the mission, bin = raw code / 4.
    QVector<double> expectedBins(64, 0.0);
    for (const Ds1921Chip::LoggedSample &s : logged)
        expectedBins[s.raw >> 2] += 1.0;
    QCOMPARE(*m_device->histogramBins(), expectedBins);

    // Alarm table: each run of samples at or beyond a threshold, in time order.
    QVector<Run> runs;
    for (int side = 0; side < 2; ++side) {
        for (int i = 0; i < n;) {
            const auto out = [&](int k) {
                return side == 1 ? logged.at(k).raw >= highRaw : logged.at(k).raw <= lowRaw;
            };
            if (!out(i)) {
                ++i;
                continue;
            }
            int j = i;
            while (j < n && out(j))
                ++j;
            runs.append(Run{side == 1, i, j});
            i = j;
        }
    }
    int entries[2] = {0, 0};
    bool longRun = false;
    for (const Run &run : runs) {
        entries[run.high] += (run.end - run.first + 254) / 255;
        longRun = longRun || run.end - run.first > 255;
    }
    QVERIFY2(entries[0] <= 12 && entries[1] <= 12, "the profile needs more alarm entries than the logger has");
    std::sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.first < b.first; });
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    QVector<QVector<QString>> expectedTable{{"Выход за порог", "Начало", "Конец"}};
    for (const Run &run : runs) {
        const QDateTime end = run.end < n ? logged.at(run.end).rtcTime()
                                          : logged.last().rtcTime().addSecs(step);
        expectedTable.append({run.high ? QStringLiteral("Верхний") : QStringLiteral("Нижний"),
                              logged.at(run.first).rtcTime().toString(format), end.toString(format)});
    }
    QCOMPARE(*m_device->alarmLog(), expectedTable);
    QCOMPARE(m_device->temperatureLowAlarmOccurred(), entries[0] > 0);
    QCOMPARE(m_device->temperatureHighAlarmOccurred(), entries[1] > 0);
    if (hours >= 36)
        QVERIFY(longRun);

    // Stop: no more samples; the end is the last sample.
    QVERIFY(m_device->stopMission());
    QVERIFY(!m_device->isMissionRunning());
    QVERIFY(!m_chip->missionRunning());
    m_ground.clock->advanceMs(2 * kHourMs);
    QCOMPARE(m_chip->samples().size(), n);
    QVERIFY(m_device->readStatus());
    QVERIFY(!m_device->isMissionRunning());
    QCOMPARE(m_device->missionStateText(), QStringLiteral("Миссия остановлена"));
    QCOMPARE(m_device->missionEnd(), logged.last().rtcTime());
}

void TestDs1921Bus::readerTraffic_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<int>("logPages");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("1") << 1 << 1;
    QTest::newRow("33") << 33 << 2;
    QTest::newRow("2048") << 2048 << 64;
    QTest::newRow("5000") << 5000 << 64;
}

void TestDs1921Bus::readerTraffic()
{
    QFETCH(int, counter);
    QFETCH(int, logPages);

    attach(Variant::G);
    m_chip->poke(0x21A, static_cast<uint8_t>(counter & 0xFF));
    m_chip->poke(0x21B, static_cast<uint8_t>((counter >> 8) & 0xFF));
    m_chip->poke(0x21C, static_cast<uint8_t>(counter >> 16));
    for (int i = 0; i < 2048; ++i)
        m_chip->poke(0x1000 + i, static_cast<uint8_t>(i * 7));
    for (int i = 0; i < 128; ++i)
        m_chip->poke(0x800 + i, static_cast<uint8_t>(i + 1));
    for (int i = 0; i < 0x60; ++i)
        m_chip->poke(0x220 + i, static_cast<uint8_t>(0x30 + i));

    bus()->clearTrace();
    m_ground.clock->clearWaits();
    QVector<int> percents;
    QVERIFY(readAll(&percents));
    QVERIFY(m_ground.clock->waits().isEmpty()); // nothing was retried

    // Registers and both alarm logs in one read, the histogram, then the log pages needed.
    const QVector<QPair<int, int>> expected{{0x000, 20}, {0x800, 4}, {0x1000, logPages}};
    QCOMPARE(pagesRead(bus()->trace(), 0xA5), expected);

    // One step per page, then one that fills the image, then the completion.
    const int pages = 20 + 4 + logPages;
    QCOMPARE(percents.size(), pages + 2);
    QCOMPARE(percents.at(0), 0);
    QCOMPARE(percents.at(pages - 1), int((0x1000 + 32 * logPages) * 100 / 8192));
    QCOMPARE(percents.at(pages), percents.at(pages - 1)); // the fill step leaves it
    QCOMPARE(percents.last(), 100);
    for (int i = 1; i < percents.size(); ++i)
        QVERIFY(percents.at(i) >= percents.at(i - 1));

    const QVector<uchar> &image = m_device->rawData();
    QCOMPARE(image.size(), 8192);
    for (int a = 0; a < 0x200; ++a)
        QCOMPARE(int(image.at(a)), int(m_chip->peek(a)));
    for (int a = 0x20B; a < 0x280; ++a)
        QCOMPARE(int(image.at(a)), int(m_chip->peek(a)));
    for (int a = 0x800; a < 0x880; ++a)
        QCOMPARE(int(image.at(a)), int(m_chip->peek(a)));
    for (int a = 0x1000; a < 0x1800; ++a)
        QCOMPARE(int(image.at(a)), a < 0x1000 + 32 * logPages ? int(m_chip->peek(a)) : 0);
    for (int a = 0x1800; a < 0x2000; ++a)
        QCOMPARE(int(image.at(a)), 0);

    // An image already complete is not read again.
    bus()->clearTrace();
    QVERIFY(m_device->isReadComplete());
    bool complete = false;
    QVERIFY(m_device->readNext(&complete, nullptr));
    QVERIFY(complete);
    QVERIFY(pagesRead(bus()->trace(), 0xA5).isEmpty());
}

void TestDs1921Bus::startTraceStoppedClockUnclearedMemory()
{
    attach(Variant::G);
    m_chip->setOscillatorRunning(false);
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->isClockStopped());
    QVERIFY(!Ds1921TestAccess::status(*m_device).memoryCleared);

    m_device->setInterval(300);
    m_device->setStartDelay(120);
    m_device->setRollover(true);
    m_device->setTemperatureAlarms(Alarms{20, 200});
    bus()->clearTrace();
    m_chip->clearTrace();
    QVERIFY(m_device->startMission());
    QVERIFY(m_chip->missionRunning());

    // The copies, the clear command and the waits, in order, each copy with its bytes.
    QStringList steps;
    QVector<int> lastWrite;
    const QVector<Exchange> list = exchanges(bus()->trace());
    for (const Exchange &x : list) {
        if (x.first() == 0x0F)
            lastWrite = x.writes.mid(3);
        else if (x.first() == 0x55) {
            QString bytes;
            for (int b : lastWrite)
                bytes += QStringLiteral(" %1").arg(b, 2, 16, QLatin1Char('0'));
            steps << QStringLiteral("copy %1:%2").arg(x.address(), 3, 16, QLatin1Char('0')).arg(bytes);
        } else if (x.first() == 0x3C)
            steps << QStringLiteral("clear");
        else if (x.first() == -2)
            steps << QStringLiteral("wait %1").arg(x.reads);
    }
    QCOMPARE(steps.size(), 11);
    QCOMPARE(steps.at(0), QStringLiteral("copy 20e: 00")); // oscillator on
    QCOMPARE(steps.at(1), QStringLiteral("wait 1100"));
    QCOMPARE(steps.at(2), QStringLiteral("copy 20e: 40")); // memory-clear enable
    QCOMPARE(steps.at(3), QStringLiteral("clear"));
    QCOMPARE(steps.at(4), QStringLiteral("wait 10"));
    QVERIFY2(steps.at(5).startsWith(QStringLiteral("copy 200:")), qPrintable(steps.at(5)));
    QCOMPARE(steps.at(6), QStringLiteral("copy 20b: 14 c8"));
    QCOMPARE(steps.at(7), QStringLiteral("copy 212: 02 00"));
    QVERIFY2(steps.at(8).startsWith(QStringLiteral("copy 214:")), qPrintable(steps.at(8)));
    QCOMPARE(steps.at(9), QStringLiteral("copy 20e: 48")); // rollover, clear enable as left
    QCOMPARE(steps.at(10), QStringLiteral("copy 20d: 05")); // the rate starts the mission

    // The start ends with a read of the register page.
    QCOMPARE(list.last().first(), 0xA5);
    QCOMPARE(list.last().address(), 0x200);

    // The chip saw the same: the clear took and the rate write started the mission.
    const QStringList chipTrace = m_chip->trace();
    QVERIFY(chipTrace.contains(QStringLiteral("3C clear memory")));
    QVERIFY(chipTrace.filter(QStringLiteral("mission started: rate 5 min, delay 2 min")).size() == 1);
    QVERIFY(chipTrace.filter(QStringLiteral("refused")).isEmpty());
    QVERIFY(!m_device->isClockStopped());
    QCOMPARE(m_device->missionStateText(), QStringLiteral("Ожидание задержки запуска"));
    QCOMPARE(m_device->startDelay(), 120);
}

void TestDs1921Bus::startWithDelayZeroKnowsItsStart()
{
    m_ground.clock->setLocalWallTime(QDateTime(QDate(2024, 7, 1), QTime(10, 20, 35), Qt::UTC));
    attach(Variant::Z);
    QVERIFY(m_device->readStatus());
    m_device->setInterval(600);
    m_device->setStartDelay(0);
    QVERIFY(m_device->startMission());
    QCOMPARE(m_device->startDelay(), 0);
    QVERIFY(!m_device->missionEnd().isValid());
    QCOMPARE(m_device->missionStart(), QDateTime(QDate(2024, 7, 1), QTime(10, 21), Qt::UTC));
    m_ground.clock->advanceMs(2 * kMinuteMs);
    QCOMPARE(m_chip->samples().first().rtcTime(), m_device->missionStart());
}

// A damaged ending offset in the scratchpad read-back makes the logger refuse the copy
// without a sign on the bus; only the read-back of the page shows that it did not take.
void TestDs1921Bus::refusedCopyIsWrittenAgain()
{
    attach(Variant::G);
    QVERIFY(m_device->readStatus());
    bus()->clearTrace();
    m_chip->clearTrace();
    bus()->corruptRead(3, 0x01); // TA1, TA2, then E/S of the first read-back
    QCOMPARE(m_device->setComment(QStringLiteral("second try")), QString());
    QCOMPARE(m_chip->trace().filter(QStringLiteral("refused: authorization")).size(), 1);
    QCOMPARE(m_chip->memory(0x080, 11), QByteArray("second try", 11));
    QCOMPARE(m_device->comment(), QStringLiteral("second try"));
    QVERIFY(bytesBeforeCommand(bus()->trace(), 0x55, 2) > 0); // the copy was sent again

}

namespace {

// The statistics of a series: all 0 for an empty one.
bool noStatistics(const ChartData &c)
{
    return c.values.isEmpty() && c.min == 0.0 && c.max == 0.0 && c.average == 0.0
        && c.lowEpisodes == 0 && c.highEpisodes == 0 && c.longestLowRun == 0
        && c.longestHighRun == 0 && c.totalLow == 0 && c.totalHigh == 0;
}

} // namespace

// A cleared or empty log leaves no statistics of an earlier decode behind: neither after
// clearData, nor after a read of the cleared log, nor after the re-read of a start.
void TestDs1921Bus::statisticsFollowTheLog()
{
    attach(Variant::G);
    m_chip->setTemperature(30.0);
    QVERIFY(m_device->readStatus());
    m_device->setInterval(60);
    m_device->setTemperatureAlarms(Alarms{20, 100}); // 30 °C is above the high threshold
    QVERIFY(m_device->startMission());
    m_ground.clock->advanceMs(45 * kMinuteMs);

    const auto fullLog = [this] {
        m_device->clearData();
        QVERIFY(readAll());
        const ChartData &c = *m_device->chart(0);
        QVERIFY(c.values.size() >= 44);
        QCOMPARE(c.average, 30.0);
        QCOMPARE(c.max, 30.0);
        QCOMPARE(c.highEpisodes, 1u);
        QVERIFY(c.totalHigh > 0);
    };
    fullLog();
    if (QTest::currentTestFailed())
        return;
    m_device->clearData();
    QVERIFY(noStatistics(*m_device->chart(0)));

    fullLog();
    if (QTest::currentTestFailed())
        return;
    // The start clears the memory and decodes what it reads back.
    QVERIFY(m_device->startMission());
    QCOMPARE(m_device->missionSampleCount(), 0);
    QVERIFY(noStatistics(*m_device->chart(0)));
    QCOMPARE(*m_device->histogramBins(), QVector<double>(64, 0.0));

    // A whole read of the cleared log, on the same object that decoded the full one.
    m_ground.clock->advanceMs(45 * kMinuteMs);
    fullLog();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_device->startMission());
    m_device->clearData();
    QVERIFY(readAll());
    QCOMPARE(m_device->missionSampleCount(), 0);
    QVERIFY(noStatistics(*m_device->chart(0)));
    QVERIFY(m_device->alarmLog()->isEmpty());
}

// The memory clear of a start is retried like every other step: a byte lost on the bus
// during the clear command does not leave a halted logger behind.
void TestDs1921Bus::clearRetriedAfterALostByte()
{
    // Two runs from the same state: the first finds where the clear command goes out.
    int beforeClear = -1;
    for (int run = 0; run < 2; ++run) {
        if (run == 1) {
            cleanup();
            init();
        }
        attach(Variant::Z);
        QVERIFY(m_device->readStatus());
        m_device->setInterval(60);
        QVERIFY(m_device->startMission());
        m_ground.clock->advanceMs(5 * kMinuteMs);
        QVERIFY(m_device->readStatus());
        QVERIFY(m_device->isMissionRunning());
        m_device->setInterval(120);
        bus()->clearTrace();
        m_chip->clearTrace();
        m_ground.clock->clearWaits();
        if (run == 0) {
            QVERIFY(m_device->startMission());
            beforeClear = bytesBeforeCommand(bus()->trace(), 0x3C);
            QVERIFY(beforeClear > 0);
            continue;
        }
        // The reset and Match ROM with the 8 ROM bytes, then the clear command.
        bus()->failByte(beforeClear + 9 + 1);
        QVERIFY(m_device->startMission());
    }
    QVERIFY(m_chip->missionRunning());
    QVERIFY(m_device->isMissionRunning());
    QCOMPARE(m_device->interval(), 120);
    QCOMPARE(m_chip->trace().filter(QStringLiteral("3C clear memory")).size(), 1);
    QCOMPARE(m_ground.clock->waits().count(100), 1); // one failed attempt
}

QTEST_GUILESS_MAIN(TestDs1921Bus)
#include "tst_ds1921bus.moc"
