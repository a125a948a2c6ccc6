// The DS1922/DS1923 driver against the emulated chip on the emulated bus: missions end to
// end for every model and log layout, the reader's traffic and reads meeting a conversion,
// the start sequence, passwords and writes to the page end.

#include "ds1922formulas.h"
#include "ds1922log.h"
#include "ds1922steps.h"
#include "ds1922testaccess.h"
#include "tests/support/bustrace.h"
#include "tests/support/driverbus.h"
#include "tests/support/emulatedbus.h"

#include "devices/ds1922/tabletdevice_ds1922.h"
#include "devices/tabletsession.h"
#include "foundation/core/wallclock.h"
#include "foundation/settings.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "tests/support/testtime.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

using namespace testbus;
using namespace bustrace;
using namespace ds1922formulas;
using namespace ds1922log;
using namespace ds1922steps;
using onewire::emu::Bus;
using onewire::emu::Ds1922Chip;
using Model = Ds1922Chip::Model;

// Lets QTest::addColumn and QFETCH carry a Model. The macro must stand at global scope, outside
// the anonymous namespace. Reads needs no such line, as Qt registers QVector and QPair of known
// types by itself.
Q_DECLARE_METATYPE(Model)

using Reads = QVector<QPair<int, int>>;

namespace {

// A second device that shares the bus with the logger. The scan has to pass over it: attach()
// expects exactly one device in the session.
const Rom kIdChip = makeRom(0x81, 0x0000A1B2C3D4ULL);

} // namespace

// Each test starts with attach(), which puts a fresh chip on the bus and finds it through a real
// scan. From there the test acts on the driver through m_device and checks the result against
// m_chip, the bus trace and the emulated clock. Time moves when a test advances that clock, so
// missions of many hours run without real waiting.
class TestDs1922Bus : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls init() before and cleanup() after every test function and every data row, so
    // no row inherits a chip, a session or a password. The slots ending in _data only supply rows.
    // Helpers stay outside the slots, or they would be run as tests.
    void init();
    void cleanup();

    void missionEndToEnd_data();
    void missionEndToEnd();
    void startUponAlarmSetUpElsewhere_data();
    void startUponAlarmSetUpElsewhere();
    void readerTraffic_data();
    void readerTraffic();
    void readCollidingWithConversion();
    void startTraceStoppedClockRunningMission();
    void everyWriteRunsToThePageEnd();
    void passwords_data();
    void passwords();
    void wrongPasswordWritesNothing();

private:
    void attach(Model model, uint8_t answer = 0x55);
    bool readAll(QVector<int> *percents = nullptr) { return testbus::readAll(*m_device, 500, percents); }
    bool readsWith(const QString &password)
    {
        return ds1922steps::readsWith(*m_device, m_session.get(), password);
    }
    // The session and the device go in by address so that the helper can replace them. A device
    // pointer taken before the call must not be used after it.
    void protect(const QString &read, const QString &full)
    {
        ds1922steps::protect(*m_chip, &m_session, &m_device, read, full);
    }
    // Valid between m_ground.lay() in init() and m_ground.clear() in cleanup().
    std::shared_ptr<Bus> bus() const { return m_ground.bus->bus; }
    void checkLog(const QVector<Ds1922Chip::LoggedSample> &logged, int control, bool rollover)
    {
        ds1922log::checkLog(*m_device, *m_chip, logged, control, rollover);
    }

    // Declared first and so destroyed last, after the session and the chip that work on its bus.
    Ground m_ground;
    std::shared_ptr<Ds1922Chip> m_chip;
    std::unique_ptr<TabletSession> m_session;
    // Not owned: it points into m_session->devices and is valid only as long as that session
    // lives.
    TabletDevice_DS1922 *m_device = nullptr;
};

void TestDs1922Bus::init()
{
    // Settings is one object for the whole process, so a session password set by one test would
    // otherwise reach the next. It is cleared here and again in cleanup().
    Settings::instance().setPassword(nullptr);
    m_ground.lay();
}

void TestDs1922Bus::cleanup()
{
    // The borrowed pointer is dropped first, then the session that owns the device, and only then
    // the chip and the bus they talked to.
    m_device = nullptr;
    m_session.reset();
    m_chip.reset();
    m_ground.clear();
    Settings::instance().setPassword(nullptr);
}

// The chip as the datasheets describe it: copies only up to the page end, the password
// control written only with both passwords.
void TestDs1922Bus::attach(Model model, uint8_t answer)
{
    bus()->addRomDevice(kIdChip);
    m_chip = std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(0x00000ABCDEF1ULL), model);
    m_chip->setFullPageCopy(true);
    m_chip->setPasswordsTogether(true);
    // A finished copy is answered with alternating bits, which the reader sees as 55 or AA
    // depending on where the pattern starts. The driver has to accept both.
    m_chip->setCopyAnswerPhase(answer);
    bus()->attach(m_chip);
    m_session = std::make_unique<TabletSession>();
    // The chip must be on the bus before this scan, since the device object is created from what
    // the scan finds.
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->devices.size(), 1);
    m_device = dynamic_cast<TabletDevice_DS1922 *>(m_session->devices.first());
    QVERIFY(m_device);
    QVERIFY(!m_device->modelName().isEmpty());
}

// ---------------------------------------------------------------------------------------

void TestDs1922Bus::missionEndToEnd_data()
{
    QTest::addColumn<Model>("model");
    QTest::addColumn<int>("control");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<int>("interval");
    QTest::addColumn<bool>("rollover");
    QTest::addColumn<int>("samples"); // entries to let the chip log
    QTest::addColumn<int>("answer");  // the chip's copy answer

    struct Row
    {
        const char *name;
        Model model;
        int control;
        bool seconds;
        int interval;
        bool rollover;
        int samples;
    };
    // The sample counts are chosen around the log's capacity: 8192 entries for one 8-bit channel,
    // 4096 for one 16-bit or two 8-bit, 2560 for 8 and 16 bits together, 2048 for two 16-bit. Rows
    // marked above go past it by an amount that is no whole number of 32-byte pages. For example,
    // 4396 16-bit entries wrap by 300, or 600 bytes, so the oldest entry lies inside a page.
    const Row rows[] = {
        {"DS1922L 8-bit, minutes, below", Model::DS1922L, kLogT, false, 600, false, 150},
        {"DS1922L 16-bit, seconds, above, rollover", Model::DS1922L, (kLogT | kT16), true, 10, true, 4396},
        {"DS1922T 8-bit, seconds, at capacity", Model::DS1922T, kLogT, true, 1, false, 8192},
        {"DS1922T 16-bit, minutes, below", Model::DS1922T, (kLogT | kT16), false, 60, false, 200},
        {"DS1922E 8-bit, seconds, above", Model::DS1922E, kLogT, true, 5, false, 8292},
        {"DS1922E 16-bit, seconds, below, rollover", Model::DS1922E, (kLogT | kT16), true, 30, true, 77},
        {"DS1922F 16-bit, seconds, at capacity, rollover", Model::DS1922F, (kLogT | kT16), true, 2, true, 4096},
        {"DS1922F 8-bit, minutes, below", Model::DS1922F, kLogT, false, 120, false, 300},
        {"DS1923 T8", Model::DS1923, kLogT, true, 10, false, 500},
        {"DS1923 T16", Model::DS1923, (kLogT | kT16), false, 60, false, 120},
        {"DS1923 H8, above, rollover", Model::DS1923, kLogH, true, 3, true, 8242},
        {"DS1923 H16, at capacity", Model::DS1923, (kLogH | kH16), true, 20, false, 4096},
        {"DS1923 T8 H8, above, rollover", Model::DS1923, (kLogT | kLogH), true, 15, true, 4296},
        {"DS1923 T8 H16, minutes, below", Model::DS1923, (kLogT | kLogH | kH16), false, 60, false, 700},
        {"DS1923 T16 H8, at capacity", Model::DS1923, (kLogT | kLogH | kT16), true, 4, false, 2560},
        {"DS1923 T16 H16, above, rollover", Model::DS1923, (kLogT | kLogH | kT16 | kH16), true, 7, true, 2125},
        {"DS1923 T16 H16, above, no rollover", Model::DS1923, (kLogT | kLogH | kT16 | kH16), true, 7, false, 2125},
    };
    // Every mission under both copy answers of the logger.
    for (int answer : {0x55, 0xAA}) {
        for (const Row &r : rows) {
            QTest::addRow("%s, copy answer %X", r.name, answer)
                << r.model << r.control << r.seconds << r.interval << r.rollover << r.samples << answer;
        }
    }
}

void TestDs1922Bus::missionEndToEnd()
{
    QFETCH(Model, model);
    QFETCH(int, control);
    QFETCH(bool, seconds);
    QFETCH(int, interval);
    QFETCH(bool, rollover);
    QFETCH(int, samples);
    QFETCH(int, answer);

    m_ground.clock->advanceMs(17 * kSecondMs + 250);
    attach(model, static_cast<uint8_t>(answer));
    QVERIFY(m_device->readStatus());
    QVERIFY(!m_device->isMissionRunning());
    QVERIFY(m_device->isClockStopped()); // a fresh chip

    const bool humidity = Ds1922Chip::hasHumiditySensor(model);
    const bool logT = control & kLogT;
    const bool logH = control & kLogH;
    m_device->setSamplingMode(seconds ? TabletDevice::SamplingSeconds : TabletDevice::SamplingMinutes);
    QCOMPARE(m_device->setInterval(interval), QString());
    QCOMPARE(m_device->setStartDelay(0), QString());
    QVERIFY(m_device->setRollover(rollover));
    m_device->setLoggingMode(
        logT && logH ? TabletDevice::LoggingBoth
                     : (logT ? TabletDevice::LoggingTemperatureOnly : TabletDevice::LoggingHumidityOnly));
    m_device->setTemperatureResolution(control & kT16 ? TabletDevice::Resolution16Bit
                                                      : TabletDevice::Resolution8Bit);
    m_device->setHumidityResolution(control & kH16 ? TabletDevice::Resolution16Bit : TabletDevice::Resolution8Bit);

    // Thresholds are 8-bit codes in either resolution.
    m_device->setTemperatureResolution(TabletDevice::Resolution8Bit);
    // The range follows the resolution set on the device, so 8 bits are selected while the
    // threshold codes are computed. The resolution under test is put back before the alarms are
    // set.
    const TabletDevice::Range &r = m_device->temperatureRangeForSettings();
    const double span = r.max - r.min;
    const double centre = (r.min + r.max) / 2;
    // The thresholds lie 0.3 of the span from the centre, while the profile below swings 0.46 of
    // it. A full cycle therefore crosses both and stays inside the sensor's range.
    const Alarms tAlarms{r.rawCode(centre - 0.3 * span), r.rawCode(centre + 0.3 * span)};
    m_device->setTemperatureResolution(control & kT16 ? TabletDevice::Resolution16Bit
                                                      : TabletDevice::Resolution8Bit);
    QCOMPARE(m_device->setTemperatureAlarms(tAlarms), QString());
    const Alarms hAlarms{TabletDevice_DS1922::humidityToRaw8(30.0),
                         TabletDevice_DS1922::humidityToRaw8(70.0)};
    if (humidity)
        QCOMPARE(m_device->setHumidityAlarms(hAlarms), QString());

    const qint64 t0 = m_ground.clock->currentMSecsSinceEpoch();
    // About seven cycles over the mission, but none shorter than an hour. 150 samples at 600 s
    // give 90000 s and a period of about 12857 s, while 8192 samples at 1 s fall back to the hour.
    const double period = double(qMax<qint64>(kHourMs, qint64(samples) * interval * 1000 / 7));
    m_chip->setTemperatureProfile([=](qint64 ms) {
        return centre + 0.46 * span * std::sin(2 * M_PI * double(ms - t0) / period);
    });
    // Swings between 5 and 99 % with a shorter period than the temperature, so the two channels do
    // not run in step and a mix-up of their log segments would show.
    m_chip->setHumidityProfile([=](qint64 ms) {
        return 52.0 + 47.0 * std::cos(2 * M_PI * double(ms - t0) / (period * 0.7));
    });

    QVERIFY(m_device->useSessionPassword());
    // Taken before the start and compared below with the start time the driver reports after it.
    // The two may differ by up to a minute.
    const QDateTime planned = m_device->plannedStart();
    QVERIFY(m_device->startMission());
    QVERIFY(m_chip->missionRunning());
    QVERIFY(m_device->isMissionRunning());
    QVERIFY(!m_device->isClockStopped());
    QCOMPARE(m_device->missionStateText(), QStringLiteral("Ожидание задержки запуска"));
    // The delay was set to 0, yet the chip is given one minute: the driver adds 60 s to the delay
    // asked for. The trace test shows the same with 120 s becoming 180.
    QCOMPARE(m_device->startDelay(), 60);
    QCOMPARE(m_device->interval(), interval);
    QCOMPARE(m_device->isRollover(), rollover);
    QCOMPARE(m_device->missionSampleCount(), 0);
    // The chip notes each copy it turns down in its trace, so an empty filter proves that the
    // whole start sequence was accepted.
    QVERIFY(m_chip->trace().filter(QStringLiteral("refused")).isEmpty());
    const QDateTime expectedStart = m_device->missionStart();
    QVERIFY(qAbs(planned.secsTo(expectedStart)) <= 60);

    // The first sample one minute after the start, then one every interval; the read comes
    // three quarters of an interval after the last one wanted.
    m_ground.clock->advanceMs(kMinuteMs + qint64(samples - 1) * interval * kSecondMs
                              + qMax<qint64>(700, interval * kSecondMs * 3 / 4));
    m_device->clearData();
    QVERIFY(readAll());

    const QVector<Ds1922Chip::LoggedSample> logged = m_chip->samples();
    const int n = logged.size();
    // The first argument selects the channels: 0 for both, 1 for temperature alone, 2 for humidity
    // alone.
    const int cap = TabletDevice_DS1922::capacity(logT && logH && humidity ? 0 : (logT ? 1 : 2),
                                                  control & kT16, control & kH16);
    // With rollover the emulated chip keeps a record of every sample taken, even those overwritten
    // in its memory. Without it the log stops at capacity: 8292 wanted samples leave 8192.
    QCOMPARE(n, rollover ? samples : qMin(samples, cap));
    QCOMPARE(m_device->capacity(), cap);
    QCOMPARE(m_device->missionSampleCount(), n);
    QVERIFY(qAbs(expectedStart.secsTo(logged.first().rtcTime())) <= 60);
    QCOMPARE(m_device->missionStart(), logged.first().rtcTime());
    QCOMPARE(m_device->temperatureAlarms(), logT ? tAlarms : m_device->temperatureAlarms());
    if (logH)
        QCOMPARE(m_device->humidityAlarms(), hAlarms);
    checkLog(logged, control, rollover);
    // The logger clock was set from the PC's wall time at the start.
    QVERIFY(qAbs(vl::toLocalWallTime(logged.first().msecs).secsTo(logged.first().rtcTime())) <= 2);

    // The alarm flags: the high byte of a sample against the 8-bit thresholds.
    bool tLow = false;
    bool tHigh = false;
    for (const Ds1922Chip::LoggedSample &s : logged) {
        // Both comparisons include the threshold itself. The loop runs over overwritten samples
        // too, because an alarm flag stays set after the sample that raised it has left the log.
        tLow = tLow || (logT && (s.temperature >> 8) <= tAlarms.low);
        tHigh = tHigh || (logT && (s.temperature >> 8) >= tAlarms.high);
    }
    QCOMPARE(m_device->temperatureLowAlarmOccurred(), tLow);
    QCOMPARE(m_device->temperatureHighAlarmOccurred(), tHigh);

    QVERIFY(m_device->stopMission());
    QVERIFY(!m_device->isMissionRunning());
    QVERIFY(!m_chip->missionRunning());
    // Two more hours with no new sample show that the chip itself has stopped, and not just the
    // driver's view of it.
    m_ground.clock->advanceMs(2 * kHourMs);
    QCOMPARE(m_chip->samples().size(), n);
    QVERIFY(m_device->readStatus());
    QCOMPARE(m_device->missionStateText(), QStringLiteral("Миссия остановлена"));
    // The end of a stopped mission is the time of its last sample, not the moment of the stop
    // command.
    QCOMPARE(m_device->missionEnd(), logged.last().rtcTime());
}

void TestDs1922Bus::startUponAlarmSetUpElsewhere_data()
{
    QTest::addColumn<bool>("rollover");
    QTest::addColumn<int>("interval"); // seconds
    QTest::addColumn<int>("entries");  // entries the chip logs after the alarm
    // At 60 s the alarm, ten minutes after the start, falls on a conversion. The test relies on
    // this when it expects the first entry exactly at alarmAt.
    QTest::newRow("a few") << false << 60 << 21;
    QTest::newRow("to the end of the log") << false << 1 << 9000;
    QTest::newRow("rolled over") << true << 1 << 9000;
}

// A mission that waits for a temperature alarm, set up by another program: the log holds the
// alarm sample and one entry for each count of the mission counter.
void TestDs1922Bus::startUponAlarmSetUpElsewhere()
{
    QFETCH(bool, rollover);
    QFETCH(int, interval);
    QFETCH(int, entries);

    attach(Model::DS1922L);
    const qint64 t0 = m_ground.clock->currentMSecsSinceEpoch();
    const qint64 alarmAt = t0 + 10 * kMinuteMs;
    // Stays at 20 degrees until the alarm, then runs from 35 to just under 42 in a seven-second
    // saw. It never falls back below the threshold of 30, and neighbouring entries differ, so a
    // shifted log is noticed.
    m_chip->setTemperatureProfile([=](qint64 ms) {
        return ms >= alarmAt ? 35.0 + double((ms - alarmAt) % 7000) / 1000.0 : 20.0;
    });
    // The chip's clock is set apart from the emulated wall time. Mission times are therefore
    // compared through rtcTime(), and the true moment of a sample through msecs.
    m_chip->setRtc(QDateTime(QDate(2024, 1, 1), QTime(1, 0, 0), Qt::UTC));
    m_chip->setOscillatorRunning(true);
    // The registers are poked straight into the chip, and sendStartMission() below sends only the
    // start. startMission() would first write the driver's own settings over them.
    m_chip->poke(0x206, static_cast<uint8_t>(interval));
    m_chip->poke(0x207, 0);
    m_chip->poke(0x208, 0x00);
    // A threshold register holds the high byte of the 16-bit temperature code.
    m_chip->poke(0x209, static_cast<uint8_t>(Ds1922Chip::celsiusToRaw(Model::DS1922L, 30.0) >> 8));
    m_chip->poke(0x210, 0x02);
    m_chip->poke(0x212, 0x03);
    // Bit 0x10 is the rollover bit. The rest of the byte is the same in all rows.
    m_chip->poke(0x213, static_cast<uint8_t>(0xE1 | (rollover ? 0x10 : 0)));
    m_chip->poke(0x216, 1);
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->sendStartMission());
    QVERIFY(m_chip->waitingForAlarm());
    QVERIFY(m_device->readStatus());
    QCOMPARE(m_device->missionStateText(), QStringLiteral("Ожидание задержки запуска"));
    // The start delay of one minute is over but the alarm at ten minutes is still to come, so the
    // state text changes while no start time exists yet.
    m_ground.clock->advanceMs(5 * kMinuteMs);
    QVERIFY(m_device->readStatus());
    QCOMPARE(m_device->missionStateText(), QStringLiteral("Ожидание нарушения порога"));
    QVERIFY(!m_device->missionStart().isValid());

    // Jumps to 700 ms after the last wanted entry, which at a one-second interval is 300 ms before
    // the next one.
    m_ground.clock->setMSecsSinceEpoch(alarmAt + qint64(entries - 1) * interval * kSecondMs + 700);
    m_device->clearData();
    QVERIFY(readAll());
    const QVector<Ds1922Chip::LoggedSample> logged = m_chip->samples();
    QCOMPARE(logged.size(), rollover ? entries : qMin(entries, 8192));
    // The alarm sample is in the log but not in the counter: 21 entries give a counter of 20, and
    // a full log without rollover gives 8191. The driver reports the counter, yet has to read one
    // entry more.
    const int counter = logged.size() - 1;
    QCOMPARE(int(m_chip->peek(0x220) | m_chip->peek(0x221) << 8 | m_chip->peek(0x222) << 16), counter);
    QCOMPARE(m_device->missionSampleCount(), counter);
    QCOMPARE(m_device->missionStateText(), QStringLiteral("Идёт выполнение миссии"));
    QCOMPARE(m_device->missionStart(), logged.first().rtcTime());
    QCOMPARE(logged.first().msecs, alarmAt);
    checkLog(logged, kLogT, rollover);
    if (rollover)
        QVERIFY(m_device->isOverflow());

    QVERIFY(m_device->useSessionPassword());
    QVERIFY(m_device->stopMission());
    QCOMPARE(m_device->missionEnd(), logged.last().rtcTime());
}

void TestDs1922Bus::readerTraffic_data()
{
    // The reads are pairs of start address and number of 32-byte pages. Each row begins with 19
    // pages from 0, up to 0x25F, and then takes only the log pages that hold samples.
    QTest::addColumn<Model>("model");
    QTest::addColumn<int>("control");
    QTest::addColumn<int>("counter");
    QTest::addColumn<Reads>("reads");
    QTest::newRow("no samples") << Model::DS1923 << 0x03 << 0 << Reads{{0, 19}};
    // 100 one-byte temperatures need 4 pages. Humidity begins after room for 2560 temperatures, at
    // 0x1A00, and its 200 bytes need 7 pages.
    QTest::newRow("T8 H16, 100") << Model::DS1923 << 0x0B << 100
                                 << Reads{{0, 19}, {0x1000, 4}, {0x1A00, 7}};
    // 2560 two-byte temperatures end at 0x2400, just where humidity begins, so 160 and 80 pages
    // become a single read of 240.
    QTest::newRow("T16 H8, 2560") << Model::DS1923 << 0x07 << 2560
                                  << Reads{{0, 19}, {0x1000, 240}}; // the segments touch
    QTest::newRow("H16 only, 33") << Model::DS1923 << 0x0A << 33 << Reads{{0, 19}, {0x1000, 3}};
    // The counter is past capacity, so the read is held to 4096 entries, or 256 pages, which end
    // at 0x3000.
    QTest::newRow("T16, full") << Model::DS1922T << 0x05 << 9999 << Reads{{0, 19}, {0x1000, 256}};
    // A DS1922 has no humidity sensor, so the humidity bit must not bring in a second segment.
    QTest::newRow("DS1922 with the humidity bit") << Model::DS1922L << 0x03 << 40
                                                  << Reads{{0, 19}, {0x1000, 2}};
}

void TestDs1922Bus::readerTraffic()
{
    QFETCH(Model, model);
    QFETCH(int, control);
    QFETCH(int, counter);
    QFETCH(Reads, reads);

    attach(model);
    m_chip->poke(0x213, static_cast<uint8_t>(0xC0 | control));
    // The counter takes three bytes, low byte first: 9999 is 0F, 27, 00.
    m_chip->poke(0x220, static_cast<uint8_t>(counter & 0xFF));
    m_chip->poke(0x221, static_cast<uint8_t>((counter >> 8) & 0xFF));
    m_chip->poke(0x222, static_cast<uint8_t>(counter >> 16));
    // The pattern changes from byte to byte and from page to page, so data put at a wrong address
    // in the image does not match.
    for (int i = 0x1000; i < 0x3000; ++i)
        m_chip->poke(i, static_cast<uint8_t>(i * 7 + (i >> 8)));

    bus()->clearTrace();
    m_ground.clock->clearWaits();
    QVector<int> percents;
    QVERIFY(readAll(&percents));
    // With no conversion under way the pages are read at the first try, without any pause for a
    // retry.
    QVERIFY(m_ground.clock->waits().isEmpty());
    QCOMPARE(pagesRead(bus()->trace(), 0x69), reads);

    int pages = 0;
    for (const auto &r : reads)
        pages += r.second;
    // One step per page, the step that fills the image (unless the pages did), the completion.
    const bool filled = reads.last().first + 32 * reads.last().second == 0x3000;
    // For T8 H16 with 100 samples, 19 + 4 + 7 pages make 30 steps and the total is 32. The full
    // T16 log makes 275 page steps and needs only the completion.
    QCOMPARE(percents.size(), pages + (filled ? 1 : 2));
    QCOMPARE(percents.first(), 0);
    // The filling step repeats the percentage of the last page, since it reads nothing from the
    // chip.
    if (!filled)
        QCOMPARE(percents.at(pages), percents.at(pages - 1));
    QCOMPARE(percents.last(), 100);
    const QVector<uchar> &image = m_device->rawData();
    QCOMPARE(image.size(), 12288);
    QVector<bool> read(0x3000, false);
    for (const auto &r : reads) {
        for (int a = r.first; a < r.first + 32 * r.second; ++a)
            read[a] = true;
    }
    // Bytes outside the pages read must be zero in the image, although the chip holds the pattern
    // in the log area. This shows that the driver does not pass off unread memory as data.
    for (int a = 0; a < 0x3000; ++a) {
        if (a >= 0x200 && a < 0x206)
            continue; // the clock
        QCOMPARE(int(image.at(a)), read.at(a) ? int(m_chip->peek(a)) : 0);
    }
}

// A read that meets a conversion gets 0xFF bytes that fail the CRC; it is retried until the
// conversion is over.
void TestDs1922Bus::readCollidingWithConversion()
{
    attach(Model::DS1923);
    QVERIFY(m_device->readStatus());
    m_chip->setTemperature(18.0);
    m_chip->setHumidity(65.0);
    m_device->setSamplingMode(TabletDevice::SamplingSeconds);
    m_device->setInterval(10);
    m_device->setStartDelay(0);
    QVERIFY(m_device->startMission());
    // The samples fall at 60, 70, 80 and 90 s, so 90.1 s is inside the fourth conversion.
    m_ground.clock->advanceMs(kMinuteMs + 30 * kSecondMs + 100); // 100 ms into a conversion
    QVERIFY(m_chip->busy());
    m_device->clearData();
    // Pauses made during the start are forgotten, so the sum below counts only the retries of this
    // read.
    m_ground.clock->clearWaits();
    QVERIFY(readAll());
    QVERIFY(!m_ground.clock->waits().isEmpty());
    QVERIFY(m_ground.clock->totalWaitedMs() >= 500);
    // No logging mode or resolution was chosen, so this also checks the defaults of a DS1923: both
    // channels at 8 bits.
    checkLog(m_chip->samples(), kLogT | kLogH, false);
    QCOMPARE(m_device->missionSampleCount(), m_chip->samples().size());
}

// A logger in a mission with its clock stopped: stop, oscillator, clear, then the registers
// in their order, the passwords with the scratchpad wipe, the start and the re-read.
void TestDs1922Bus::startTraceStoppedClockRunningMission()
{
    attach(Model::DS1923);
    m_chip->poke(0x215, 0x02); // a mission in progress on a stopped clock
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->isMissionRunning());
    QVERIFY(m_device->isClockStopped());

    m_device->setSamplingMode(TabletDevice::SamplingSeconds);
    m_device->setInterval(30);
    m_device->setStartDelay(120);
    m_device->setRollover(true);
    m_device->setTemperatureResolution(TabletDevice::Resolution16Bit);
    m_device->setTemperatureAlarms(Alarms{60, 200});
    m_device->setHumidityAlarms(Alarms{70, 180});
    m_device->setPasswords(QStringLiteral("r"), QStringLiteral("f"));
    // The session password equals the new full password, so the re-read after the start still
    // works once protection is on.
    setSessionPassword(QStringLiteral("f"));
    bus()->clearTrace();
    m_chip->clearTrace();
    QVERIFY(m_device->startMission());
    QVERIFY(m_chip->missionRunning());

    const QVector<Exchange> list = exchanges(bus()->trace());
    // Each copy runs to the end of its 32-byte page: from 212 to 21F is 14 bytes, from 227 to 23F
    // is 25. The first bytes show the settings: 3c and 46 are the low alarms 60 and 70, 1e the
    // interval 30, 03 at 216 the three minutes of delay. d7 is C0 with rollover 10, 16-bit
    // temperature 04 and both channels 03.
    const QStringList expected{
        QStringLiteral("stop"),
        QStringLiteral("copy 212: 14 bytes, first 01"), // the oscillator
        QStringLiteral("clear"),
        QStringLiteral("copy 200: 32 bytes"), // the clock's seconds: checked apart
        QStringLiteral("copy 208: 24 bytes, first 3c"),
        QStringLiteral("copy 20a: 22 bytes, first 46"),
        QStringLiteral("copy 210: 16 bytes, first 03"),
        QStringLiteral("copy 211: 15 bytes, first ff"),
        QStringLiteral("copy 212: 14 bytes, first 03"),
        QStringLiteral("copy 213: 13 bytes, first d7"),
        QStringLiteral("copy 206: 26 bytes, first 1e"),
        QStringLiteral("copy 216: 10 bytes, first 03"),
        QStringLiteral("copy 227: 25 bytes, first aa"),
        QStringLiteral("wipe"),
        QStringLiteral("start"),
    };
    QStringList got = steps(list);
    // Compared first, because at(3) below needs a list of at least four entries.
    QCOMPARE(got.size(), expected.size());
    QVERIFY2(got.at(3).startsWith(QStringLiteral("copy 200: 32 bytes")), qPrintable(got.at(3)));
    got[3] = expected.at(3);
    QCOMPARE(got.filter(QStringLiteral("copy")).size(), 11);
    QCOMPARE(got, expected);
    // Each copy is confirmed by a read of its page, and the start by a read of the registers.
    QCOMPARE(list.last().first(), 0x69);
    QCOMPARE(list.last().address(), 0x200);
    QVERIFY(m_chip->trace().filter(QStringLiteral("refused")).isEmpty());
    QCOMPARE(m_device->missionStateText(), QStringLiteral("Ожидание задержки запуска"));
    QCOMPARE(m_device->startDelay(), 180);
    QVERIFY(m_device->isPasswordEnabled());
    QVERIFY(m_device->isReadProtected());
}

// The logger copies a scratchpad only up to the page's end: the bytes behind a register
// come from a fresh read and are written as they were.
void TestDs1922Bus::everyWriteRunsToThePageEnd()
{
    attach(Model::DS1923);
    QVERIFY(m_device->readStatus());
    QCOMPARE(m_device->setComment(QStringLiteral("abc")), QString());
    // Taken after the first comment, so the bytes behind the new text are known and include the
    // end mark of "abc" at 083.
    const QByteArray before = m_chip->memory(0x080, 32);
    bus()->clearTrace();
    QCOMPARE(m_device->setComment(QStringLiteral("xy")), QString());
    const QVector<Exchange> list = exchanges(bus()->trace());
    QCOMPARE(steps(list), QStringList{QStringLiteral("copy 080: 32 bytes, first 78")});
    // The length is given because the zero byte that ends the comment must be compared too. Three
    // bytes change; the other 29 of the page have to survive the copy.
    QCOMPARE(m_chip->memory(0x080, 3), QByteArray("xy\0", 3));
    QCOMPARE(m_chip->memory(0x083, 29), before.mid(3));
    QVERIFY(m_chip->trace().filter(QStringLiteral("refused")).isEmpty());
}

void TestDs1922Bus::passwords_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("copy answer 55") << 0x55;
    QTest::newRow("copy answer AA") << 0xAA;
}

// Passwords set, changed and switched off; reads with the session password.
void TestDs1922Bus::passwords()
{
    QFETCH(int, answer);
    attach(Model::DS1922L, static_cast<uint8_t>(answer));
    QVERIFY(m_device->readStatus());
    QVERIFY(!m_device->isPasswordEnabled());

    const auto canRead = [this](const QString &password) { return readsWith(password); };

    // Set.
    m_device->setSamplingMode(TabletDevice::SamplingSeconds);
    m_device->setInterval(60);
    m_device->setPasswords(QStringLiteral("read1"), QStringLiteral("full1"));
    setSessionPassword(QStringLiteral("full1"));
    QVERIFY(m_device->startMission());
    QCOMPARE(int(m_chip->peek(0x227)), 0xAA);
    QVERIFY(m_device->isPasswordEnabled());
    QVERIFY(m_device->isReadProtected());
    // The cast makes this a comparison of addresses, not of password bytes: the device has to
    // point at the session password in Settings itself.
    QCOMPARE(Ds1922TestAccess::readPasswordInUse(*m_device),
             static_cast<const uchar *>(Settings::instance().password));
    QCOMPARE(Ds1922TestAccess::fullPasswordInUse(*m_device),
             static_cast<const uchar *>(Settings::instance().password));
    QVERIFY(m_device->readStatus()); // with the session password
    QVERIFY(canRead(QStringLiteral("read1")));
    QVERIFY(canRead(QStringLiteral("full1")));
    QVERIFY(!canRead(QStringLiteral("other")));
    QVERIFY(!canRead(QString()));
    QVERIFY(m_chip->memory(0x228, 16) == QByteArray(16, '\0')); // write-only

    // A new object finds the read password: blank first, then the session password.
    setSessionPassword(QStringLiteral("read1"));
    {
        // This object belongs to the test and not to the session. It is gone at the end of the
        // block, before the session it was created with.
        std::unique_ptr<TabletDevice> d(TabletDevice_DS1922::create(m_device->rom, m_session.get()));
        QVERIFY(d && d->identify());
        QVERIFY(d->isReadProtected());
        QVERIFY(d->readStatus());
        QVERIFY(d->isPasswordEnabled());
    }

    // Change: the start needs the full password of the logger.
    setSessionPassword(QStringLiteral("full1"));
    // Order matters here: the session password becomes the logger's current full password, the
    // device takes it up, and only then are the new passwords given. The start is authorised with
    // the old one and writes the new ones.
    QVERIFY(m_device->useSessionPassword());
    QVERIFY(m_device->readStatus());
    m_device->setPasswords(QStringLiteral("read2"), QStringLiteral("full2"));
    QVERIFY(m_device->startMission());
    QVERIFY(canRead(QStringLiteral("read2")));
    QVERIFY(!canRead(QStringLiteral("read1")));
    QVERIFY(!canRead(QStringLiteral("full1")));

    // Switch off: both blank.
    setSessionPassword(QStringLiteral("full2"));
    QVERIFY(m_device->useSessionPassword());
    m_device->setPasswords(QString(), QString());
    QVERIFY(m_device->startMission());
    QCOMPARE(int(m_chip->peek(0x227)), 0x00);
    QVERIFY(!m_device->isPasswordEnabled());
    QCOMPARE(Ds1922TestAccess::readPasswordInUse(*m_device), TabletDevice_DS1922::blankPassword);
    QCOMPARE(Ds1922TestAccess::fullPasswordInUse(*m_device), TabletDevice_DS1922::blankPassword);
    QVERIFY(!m_device->isReadProtected());
    // With protection off the logger accepts any password, even none.
    QVERIFY(canRead(QStringLiteral("whatever")));
    QVERIFY(canRead(QString()));
    QVERIFY(m_chip->trace().filter(QStringLiteral("refused")).isEmpty());
}

// A full password that the logger does not take: nothing is written, the start and the
// comment fail with their texts.
void TestDs1922Bus::wrongPasswordWritesNothing()
{
    attach(Model::DS1923);
    m_chip->setOscillatorRunning(true);
    protect(QStringLiteral("rd"), QStringLiteral("fl")); // the session password reads, may not write
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->isPasswordEnabled());
    QCOMPARE(m_device->setComment(QStringLiteral("old")), QStringLiteral("Ошибка: Возможно, защищено паролем"));

    // Covers 000 to 1FF and 206 to 23F. The clock at 200 to 205 is left out because the oscillator
    // runs and its bytes change by themselves.
    const QByteArray before = m_chip->memory(0x000, 0x200) + m_chip->memory(0x206, 0x3A);
    m_device->setInterval(120);
    // Blank passwords ask for protection to be switched off. The enable byte checked below has to
    // stay AA all the same.
    m_device->setPasswords(QString(), QString());
    QVERIFY(m_device->useSessionPassword());
    QVERIFY(!m_device->startMission());
    QVERIFY(!m_chip->missionRunning());
    QCOMPARE(m_chip->memory(0x000, 0x200) + m_chip->memory(0x206, 0x3A), before);
    QCOMPARE(int(m_chip->peek(0x227)), 0xAA);
    QVERIFY(m_device->comment().isEmpty());
    QCOMPARE(m_device->setComment(QStringLiteral("new")), QStringLiteral("Ошибка: Возможно, защищено паролем"));
    // The driver must not keep the refused text as its comment, or it would show something the
    // chip does not hold.
    QVERIFY(m_device->comment().isEmpty());
    // The first block of the saved memory begins at address 0, so the offset 0x80 in it is also
    // the chip address of the comment.
    QCOMPARE(m_chip->memory(0x080, 3), before.mid(0x80, 3));
}

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_GUILESS_MAIN(TestDs1922Bus)
#include "tst_ds1922bus.moc"
