// The DS1925L driver against the emulated chip on the emulated bus: missions end to end,
// the reader's traffic, the strong pull-up holds, the comment, passwords, the battery and
// faults.

#include "tests/support/bustrace.h"
#include "tests/support/driverbus.h"
#include "tests/support/emulatedbus.h"

#include "devices/ds1925/tabletdevice_ds1925.h"
#include "devices/tabletsession.h"
#include "ds1925frames.h"
#include "ds1925testaccess.h"
#include "foundation/core/wallclock.h"
#include "foundation/settings.h"
#include "onewire/emulator/ds1925/ds1925chip.h"
#include "tests/support/testtime.h"

#include <QtTest>

#include <cmath>
#include <memory>

using namespace testbus;
using bustrace::bytesBeforeCommand;
using bustrace::Exchange;
using bustrace::exchanges;
using onewire::emu::Bus;
using onewire::emu::Ds1925Chip;
using onewire::emu::TraceEvent;
using namespace ds1925frames;

namespace {

// A read ends with the logger powered once more and a slot after the last page's CRC; a
// logger gone after that CRC has delivered everything.
constexpr int kTrailingSlots = 2;

// This second ROM shares the bus with the logger, so the search in rescan() sees two ROMs while
// the session must still list one device.
const Rom kIdChip = makeRom(0x81, 0x0000A1B2C3D4ULL);

// Pages the page streams brought in, in order.
QVector<int> streamedPages(const QVector<TraceEvent> &trace)
{
    QVector<int> pages;
    for (const Exchange &x : exchanges(trace)) {
        const QVector<int> b = x.sent;
        // Bit 7 of the fifth byte marks a read by page number, so reads by address with the same
        // 0x44 command are passed over. A stream of fewer than 15 bytes holds no page data and is
        // skipped too.
        if (!isFrame(x) || b.at(2) != 0x44 || b.size() < 15 || !(b.at(4) & 0x80))
            continue;
        // The page number is sent low byte first and shares its high byte with the stream flag,
        // which is masked off: 0x80 0x80 gives 0x80 | (0x00 << 8) = 128, the page at 0x1000.
        const int first = b.at(3) | ((b.at(4) & 0x7F) << 8);
        // After 15 leading bytes each page takes 36, and the integer division drops a page that
        // was cut short: 15 + 21 * 36 = 771 bytes give 21 pages, 770 bytes give 20.
        const int complete = (b.size() - 15) / 36;
        for (int p = 0; p < complete; ++p)
            pages.append(first + p);
    }
    return pages;
}

// Drops Qt messages while a test provokes failures on purpose. Whoever installs it keeps the
// previous handler and puts it back before any check that could leave the test function.
void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

// Fixture for tests that compare two views of one logger: m_chip, which is poked and peeked
// directly, and m_device, which has to reach the same state over the bus. Qt Test runs init() and
// cleanup() around each test function and each data row, so no mission or password carries over. A
// test calls attach() itself, because the chip options differ from test to test.
class TestDs1925Bus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missionEndToEnd_data();
    void missionEndToEnd();
    void readerTraffic_data();
    void readerTraffic();
    void strongPullupHolds();
    void identification();
    void commentKeepsGeneralMemory_data();
    void commentKeepsGeneralMemory();
    void battery();
    void passwords();
    void passwordsFollowTheLoggerWhenTheWipeFails();
    void leavingDuringCommentIsNoSuccess();
    void refusedClearOfARunningLogger();
    void startRegisterBlock_data();
    void startRegisterBlock();

private:
    void attach(const Ds1925Chip::Options &options = Ds1925Chip::Options());
    void rescan();
    void freshBus();
    // The qualifier is needed: inside the class the plain name would find this member and not the
    // helper in testbus.
    bool readAll(QVector<int> *percents = nullptr) { return testbus::readAll(*m_device, 5000, percents); }
    // Fetched from m_ground on each call, so it follows the bus that freshBus() puts in place of
    // the old one.
    std::shared_ptr<Bus> bus() const { return m_ground.bus->bus; }

    // Declared first, therefore destroyed last: the session and the chip go before the ground they
    // stand on.
    Ground m_ground;
    std::shared_ptr<Ds1925Chip> m_chip;
    std::unique_ptr<TabletSession> m_session;
    // Borrowed from m_session->devices. It is set to null before the session is reset, so it does
    // not point into a session that is gone.
    TabletDevice_DS1925 *m_device = nullptr;
};

// Settings is a process-wide singleton, so a password left by an earlier test would change how
// identify() behaves in the next one.
void TestDs1925Bus::init()
{
    m_ground.lay();
    Settings::instance().setPassword(nullptr);
}

// Takes things down in the reverse order of attach(): the device pointer, the session, the chip,
// then the ground.
void TestDs1925Bus::cleanup()
{
    Settings::instance().setPassword(nullptr);
    m_device = nullptr;
    m_session.reset();
    m_chip.reset();
    m_ground.clear();
}

void TestDs1925Bus::attach(const Ds1925Chip::Options &options)
{
    bus()->addRomDevice(kIdChip);
    m_chip = std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom(), options);
    bus()->attach(m_chip);
    // The scan comes last because the session finds just what is on the bus at that moment, and
    // creating the logger object already reads from the chip.
    rescan();
}

// Replaces the bus in the middle of a test, for runs that must start from a chip without history.
// The caller has to call attach() again; the clock in m_ground is left as it is.
void TestDs1925Bus::freshBus()
{
    m_device = nullptr;
    m_session.reset();
    m_chip.reset();
    // Reset first: make_unique runs before the assignment releases the old value, so without this
    // line the new BusScope would be built while the old one still exists.
    m_ground.bus.reset();
    m_ground.bus = std::make_unique<BusScope>();
}

// A fresh session and logger object, as after the logger was attached again.
void TestDs1925Bus::rescan()
{
    m_device = nullptr;
    // The old session is gone before the new one is built, so two sessions do not exist side by
    // side.
    m_session.reset();
    m_session = std::make_unique<TabletSession>();
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->devices.size(), 1);
    // The cast gives null when the scan produced another kind of device, and the check after it
    // catches that.
    m_device = dynamic_cast<TabletDevice_DS1925 *>(m_session->devices.first());
    QVERIFY(m_device);
}

// ---------------------------------------------------------------------------------------

void TestDs1925Bus::missionEndToEnd_data()
{
    QTest::addColumn<bool>("sixteenBit");
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("delayMinutes");
    QTest::addColumn<qint64>("runMs");
    QTest::addColumn<bool>("oscillatorOff"); // the start does not switch the oscillator on
    QTest::addColumn<int>("successCode");
    QTest::addColumn<bool>("fullPageCopy");

    // The run lasts as long as the log takes to fill, plus an hour: 125440 * 180 s is about 261
    // days, and 62720 * 300 s about 218 days. In milliseconds the first product is about 2.26e10,
    // beyond 32 bits, hence the LL.
    const qint64 full8 = 125440LL * 180 * kSecondMs + kHourMs;
    const qint64 full16 = 62720LL * 300 * kSecondMs + kHourMs;
    // Long enough for a handful of samples after the delay: with 10 minutes of delay and 300 s
    // between samples, (7207 - 600) / 300 gives 22 whole intervals, so 23 samples.
    const qint64 shortRun = 2 * kHourMs + 7 * kSecondMs;
    QTest::newRow("8-bit, full log") << false << true << 180 << 0 << full8 << false << 0xAA << false;
    QTest::newRow("16-bit, full log") << true << false << 300 << 0 << full16 << false << 0xAA << false;
    QTest::newRow("delayed, short") << false << false << 300 << 10 << shortRun << false << 0xAA << false;
    QTest::newRow("16-bit, delayed, seconds") << true << true << 200 << 3 << shortRun << false << 0xAA << false;
    // The variant rows combine three chip behaviours the driver has to cope with: a start that
    // leaves the oscillator off, 0x55 as the success code, and copies accepted for full pages. The
    // rows further down try them one at a time.
    QTest::newRow("8-bit, full log, chip variants") << false << true << 180 << 0 << full8 << true << 0x55 << true;
    QTest::newRow("16-bit, full log, chip variants") << true << false << 300 << 0 << full16 << true << 0x55 << true;
    QTest::newRow("delayed, oscillator left off") << false << false << 300 << 10 << shortRun << true << 0xAA << false;
    QTest::newRow("delayed, success 55") << true << false << 300 << 10 << shortRun << false << 0x55 << false;
    QTest::newRow("delayed, full-page copies") << false << true << 180 << 10 << shortRun << false << 0xAA << true;
}

void TestDs1925Bus::missionEndToEnd()
{
    QFETCH(bool, sixteenBit);
    QFETCH(bool, seconds);
    QFETCH(int, interval);
    QFETCH(int, delayMinutes);
    QFETCH(qint64, runMs);
    QFETCH(bool, oscillatorOff);
    QFETCH(int, successCode);
    QFETCH(bool, fullPageCopy);

    Ds1925Chip::Options options;
    options.startSetsOscillator = !oscillatorOff;
    options.successCode = static_cast<uint8_t>(successCode);
    options.fullPageCopy = fullPageCopy;
    m_ground.clock->advanceMs(17 * kSecondMs + 250);
    attach(options);
    QVERIFY(m_device->readStatus());
    QVERIFY(!m_device->isMissionRunning());

    const qint64 t0 = m_ground.clock->currentMSecsSinceEpoch();
    // The temperature swings between -18 and 62 °C with a period of 37 hours. A full period
    // crosses both alarm thresholds, raw 70 (-6 °C) and raw 150 (34 °C). The start time is
    // captured by value, since the chip calls the profile long after this statement.
    m_chip->setProfile([=](qint64 ms) {
        return 22.0 + 40.0 * std::sin(2 * M_PI * double(ms - t0) / double(37 * kHourMs));
    });

    m_device->setSamplingMode(seconds ? TabletDevice::SamplingSeconds : TabletDevice::SamplingMinutes);
    m_device->setTemperatureResolution(sixteenBit ? TabletDevice::Resolution16Bit : TabletDevice::Resolution8Bit);
    // The setters answer with an error text, and an empty one means the value was accepted.
    QVERIFY(m_device->setInterval(interval).isEmpty());
    QVERIFY(m_device->setStartDelay(delayMinutes * 60).isEmpty());
    QVERIFY(m_device->setTemperatureAlarms(Alarms{70, 150}).isEmpty());
    QVERIFY(m_device->useSessionPassword());
    bus()->clearTrace();
    QVERIFY(m_device->startMission());

    QVERIFY(m_chip->missionRunning());
    QVERIFY(m_device->isMissionRunning());
    QVERIFY(!m_device->isClockStopped());
    // Must hold in the rows where the start command leaves the oscillator off as well, so the
    // driver has to switch it on itself through the registers.
    QVERIFY(m_chip->oscillatorRunning());
    if (delayMinutes > 0)
        QCOMPARE(m_device->missionStateText(), QStringLiteral("Ожидание задержки запуска"));
    // Without a delay the first sample comes at the stamp.
    QCOMPARE(m_device->missionSampleCount(), delayMinutes > 0 ? 0 : 1);
    QCOMPARE(m_device->interval(), interval);
    QCOMPARE(m_device->startDelay(), delayMinutes * 60);
    QCOMPARE(m_device->temperatureAlarms(), (Alarms{70, 150}));
    // The stamp is stored low byte first at 0x219 to 0x21C. The top byte is widened to quint32
    // before the shift, because a value of 0x80 or more shifted by 24 would not fit a signed int.
    const quint32 stamp = static_cast<uchar>(m_chip->peek(0x219)) | (m_chip->peek(0x21A) << 8)
        | (m_chip->peek(0x21B) << 16) | (quint32(m_chip->peek(0x21C)) << 24);
    QCOMPARE(m_device->missionStart(), fromCount(stamp));
    // The logger clock was set from the PC's wall time.
    QVERIFY(qAbs(m_device->missionStart().secsTo(vl::localNow())) <= 3);
    bool holdsOk = false;
    const QMap<QString, int> startHolds = checkedHolds(bus()->trace(), &holdsOk);
    QVERIFY(holdsOk);
    // Exactly one clear and one start command: a command repeated after a retry would raise the
    // count.
    QCOMPARE(startHolds.value("96 01"), 1);
    QCOMPARE(startHolds.value("DD"), 1);

    m_ground.clock->advanceMs(runMs);
    bus()->clearTrace();
    // Empties what the object already holds, so the values compared below have to come from this
    // read.
    m_device->clearData();
    QVector<int> percents;
    QVERIFY(readAll(&percents));

    // The chip's own record of what it logged is the reference for everything the driver decodes.
    const QVector<Ds1925Chip::LoggedSample> logged = m_chip->samples();
    const int n = logged.size();
    const int capacity = sixteenBit ? 62720 : 125440;
    QVERIFY(n > 0);
    // Only the full-log runs last longer than 100 hours; in the short ones n stays far below the
    // capacity.
    if (runMs > 100 * kHourMs)
        QCOMPARE(n, capacity);
    QCOMPARE(m_device->missionSampleCount(), n);
    QVERIFY(!m_device->isOverflow());
    QCOMPARE(m_device->capacity(), capacity);
    QCOMPARE(m_device->missionStart(), fromCount(stamp));

    const ChartData *series = m_device->chart(0);
    QVERIFY(series);
    QCOMPARE(series->values.size(), n);
    // The first sample falls at the stamp plus the delay, and the chart must start there and not
    // at the stamp.
    const QDateTime first = fromCount(stamp).addSecs(delayMinutes * 60);
    QCOMPARE(m_device->measurementStart(), first);
    QCOMPARE(m_device->chartStart(), first);
    QCOMPARE(m_device->chartInterval(), interval);
    // Plain comparisons with QFAIL, so that a mismatch among up to 125440 samples names its index
    // and both values.
    for (int i = 0; i < n; ++i) {
        const Ds1925Chip::LoggedSample &s = logged.at(i);
        // °C = MSB / 2 - 41 + LSB / 512.
        const double expected = (s.raw >> 8) / 2.0 - 41.0 + (sixteenBit ? (s.raw & 0xFF) / 512.0 : 0.0);
        // Exact comparison works because halves and 512ths have exact binary forms: raw 0x7E80
        // gives 126 / 2 - 41 + 128 / 512 = 22.25. In 8-bit mode the reading still sits in the high
        // byte of raw, and the low byte is ignored, giving 22.0.
        if (series->values.at(i) != expected)
            QFAIL(qPrintable(QStringLiteral("sample %1: %2, expected %3").arg(i).arg(series->values.at(i)).arg(expected)));
        if (fromCount(s.rtcSeconds) != first.addSecs(qint64(i) * interval))
            QFAIL(qPrintable(QStringLiteral("sample %1 logged at another time").arg(i)));
    }
    QCOMPARE(m_device->measurementEnd(), fromCount(logged.last().rtcSeconds));
    QCOMPARE(series->lowThreshold, 70 / 2.0 - 41.0);
    QCOMPARE(series->highThreshold, 150 / 2.0 - 41.0);

    // Every page once, the 21 front pages, then the log up to the page of the last sample.
    const int required = 4096 + n * (sixteenBit ? 2 : 1);
    // A full log needs 4096 + 125440 = 129536 bytes in both resolutions, because 16-bit samples
    // take twice the room and half as many fit.
    QCOMPARE(m_device->requiredImageSize(), required);
    QVector<int> expectedPages;
    for (int p = 0; p < 21; ++p)
        expectedPages.append(p);
    // The log begins at 0x1000, which is page 128. With 23 one-byte samples 4119 bytes are
    // required, so page 128 (from 4096) is expected and page 129 (from 4128) is not.
    for (int p = 128; p * 32 < required; ++p)
        expectedPages.append(p);
    QCOMPARE(streamedPages(bus()->trace()), expectedPages);
    // The image reaches to the end of the last page read and includes the gap between the front
    // pages and the log, so addresses serve as indexes.
    QCOMPARE(m_device->rawData().size(), expectedPages.last() * 32 + 32);
    const QByteArray log = m_chip->memory(0x1000, m_device->rawData().size() - 0x1000);
    // Both sides are compared as uchar: where char is signed, a byte of 0x80 would be -128 on one
    // side and 128 on the other.
    QVERIFY(std::equal(log.begin(), log.end(), m_device->rawData().begin() + 0x1000,
                       [](char a, uchar b) { return uchar(a) == b; }));
    QCOMPARE(percents.last(), 100);
    for (int i = 1; i < percents.size(); ++i)
        QVERIFY(percents.at(i) >= percents.at(i - 1));
    const QMap<QString, int> readHolds = checkedHolds(bus()->trace(), &holdsOk);
    QVERIFY(holdsOk);
    // One hold for each page, so a page fetched twice would show here.
    QCOMPARE(readHolds.value("44"), expectedPages.size());

    // Stop: the re-read shows the mission ended.
    bus()->clearTrace();
    QVERIFY(m_device->stopMission());
    QVERIFY(!m_device->isMissionRunning());
    QVERIFY(!m_chip->missionRunning());
    QCOMPARE(m_device->missionStateText(), QStringLiteral("Миссия остановлена"));
    QCOMPARE(checkedHolds(bus()->trace(), &holdsOk).value("BB"), 1);
    QVERIFY(holdsOk);
    // The end is the time of the last sample, n - 1 intervals after the first. With 23 samples,
    // 300 s and a delay of 600 s that is 600 + 22 * 300 = 7200 s after the stamp.
    QCOMPARE(m_device->missionEnd(), fromCount(stamp).addSecs(delayMinutes * 60 + qint64(n - 1) * interval));
}

void TestDs1925Bus::readerTraffic_data()
{
    QTest::addColumn<int>("counter");
    QTest::addColumn<bool>("sixteenBit");
    QTest::addColumn<int>("required");
    QTest::addColumn<int>("imageSize");
    // With no samples the image still spans the 4096 bytes before the log, although just the 21
    // front pages of them are transferred.
    QTest::newRow("0") << 0 << false << 4096 << 4096;
    QTest::newRow("1") << 1 << false << 4097 << 4128;
    // 100 samples need 4196 bytes, and reading whole pages rounds this up to 132 * 32 = 4224. In
    // 16-bit mode the same count needs 4296 bytes, rounded up to 135 * 32 = 4320.
    QTest::newRow("100") << 100 << false << 4196 << 4224;
    QTest::newRow("100, 16-bit") << 100 << true << 4296 << 4320;
    QTest::newRow("62720, 16-bit") << 62720 << true << 129536 << 129536;
    // A counter beyond the capacity of 125440 must be cut to the log's size; otherwise the reader
    // would ask for pages past the end.
    QTest::newRow("past the log") << 200000 << false << 129536 << 129536;
}

void TestDs1925Bus::readerTraffic()
{
    QFETCH(int, counter);
    QFETCH(bool, sixteenBit);
    QFETCH(int, required);
    QFETCH(int, imageSize);

    attach();
    // The sample counter takes three bytes, low byte first: 200000 is 0x030D40 and goes in as
    // 0x40, 0x0D, 0x03. It is poked without a mission, so the reader has nothing but the registers
    // to judge the length by.
    m_chip->poke(0x220, static_cast<uint8_t>(counter & 0xFF));
    m_chip->poke(0x221, static_cast<uint8_t>((counter >> 8) & 0xFF));
    m_chip->poke(0x222, static_cast<uint8_t>(counter >> 16));
    // The two values differ in bit 2, which selects 16-bit samples and so doubles the bytes needed
    // for each count.
    m_chip->poke(0x213, sixteenBit ? 0xC5 : 0xC1);
    // Neighbouring pages get different contents, since 32 * 7 = 224 modulo 256. The pattern
    // repeats after 8 pages, so a page stored one to seven places off is noticed.
    for (int i = 0; i < 0x1000; ++i)
        m_chip->poke(0x1000 + i, static_cast<uint8_t>(i * 7));

    bus()->clearTrace();
    m_ground.clock->clearWaits();
    QVERIFY(m_device->identify());
    QVERIFY(m_device->rawData().isEmpty());

    // The first step opens the stream at page 0 without reading a page.
    bool complete = true;
    // Both variables start with values the first step must overwrite, which shows that it really
    // sets them.
    int percent = -1;
    QVERIFY(m_device->readNext(&complete, &percent));
    QVERIFY(!complete);
    QCOMPARE(percent, 0);
    QVERIFY(m_device->rawData().isEmpty());
    QVERIFY(m_device->readNext(&complete, &percent));
    QCOMPARE(m_device->rawData().size(), 32);

    QVector<int> percents;
    // Counts the two steps already taken above, the stream start and page 0.
    int steps = 2;
    while (!complete) {
        QVERIFY(m_device->readNext(&complete, &percent));
        percents.append(percent);
        ++steps;
        // Stops a reader that never completes. The longest row takes 21 + 3920 pages and 3 other
        // steps, 3944 in all.
        QVERIFY(steps < 5000);
    }
    QCOMPARE(m_ground.clock->waits().count(100), 0); // nothing was retried
    QCOMPARE(m_device->requiredImageSize(), required);
    QCOMPARE(m_device->rawData().size(), imageSize);
    QVector<int> expectedPages;
    for (int p = 0; p < 21; ++p)
        expectedPages.append(p);
    for (int p = 128; p * 32 < required; ++p)
        expectedPages.append(p);
    QCOMPARE(streamedPages(bus()->trace()), expectedPages);
    // 21 pages, the jump (a stream start), the log pages, the completion.
    const int logPages = expectedPages.size() - 21;
    QCOMPARE(steps, 1 + 21 + 1 + logPages + 1);
    QCOMPARE(percents.last(), 100);
    // The last step before completion already reports 100, and the completion step repeats it.
    QCOMPARE(percents.at(percents.size() - 2), 100);

    // Streams open with page numbers, bit 7 of the second byte set: 0x80 0x80 for 0x1000.
    int streams = 0;
    for (const Exchange &x : exchanges(bus()->trace())) {
        const QVector<int> b = x.sent;
        if (isFrame(x) && b.at(2) == 0x44 && (b.at(4) & 0x80)) {
            ++streams;
            // The loop counts stream starts even if no page follows: with a counter of 0 the
            // second stream is opened at the log all the same, so two are expected in every row.
            QCOMPARE(b.at(1), 0x0B);
            if (streams == 2)
                QCOMPARE(b.mid(3, 2), (QVector<int>{0x80, 0x80}));
        }
    }
    QCOMPARE(streams, 2);

    const QVector<uchar> &image = m_device->rawData();
    for (int a = 0x204; a < 0x2A0; ++a) // the clock has moved on meanwhile
        QCOMPARE(int(image.at(a)), int(m_chip->peek(a)));
    // Pages 21 to 127 are not read, and the reader fills their place with zeros so that the log
    // lands at its own address.
    for (int a = 0x2A0; a < 0x1000; ++a)
        QCOMPARE(int(image.at(a)), 0);
    // The bound is the end of the poked pattern or of the image, whichever comes first; with no
    // samples the loop does not run.
    for (int a = 0x1000; a < std::min(imageSize, 0x2000); ++a)
        QCOMPARE(int(image.at(a)), int(m_chip->peek(a)));

    // Complete: the next step transfers nothing.
    bus()->clearTrace();
    QVERIFY(m_device->readNext(&complete, &percent));
    QVERIFY(complete);
    QVERIFY(exchanges(bus()->trace()).isEmpty());
}

// Every command holds the strong pull-up for the time the logger needs.
void TestDs1925Bus::strongPullupHolds()
{
    attach();
    bus()->clearTrace();
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->setComment(QStringLiteral("холд")).isEmpty());
    QVERIFY(m_device->startMission());
    QVERIFY(m_device->stopMission());
    QString error;
    QCOMPARE(m_device->batteryVoltage(&error), 3.0);
    QVERIFY(error.isEmpty());
    bool ok = false;
    const QMap<QString, int> holds = checkedHolds(bus()->trace(), &ok);
    QVERIFY(ok);
    const QStringList frames{"44", "96 00", "96 01", "99", "DD", "BB", "33"};
    // The same number of keys together with a non-zero count for each listed frame proves that no
    // other kind of command was sent.
    QCOMPARE(holds.keys().size(), frames.size());
    for (const QString &f : frames)
        QVERIFY2(holds.value(f) > 0, qPrintable(f));
    QCOMPARE(holds.value("96 00"), 1);
    QCOMPARE(holds.value("33"), 1);
    // 16 comment pages and the register page of the start.
    QCOMPARE(holds.value("99"), 17);

    // Reads by address: a 5 ms hold before every page and after the last one.
    bus()->clearTrace();
    ByteVector block;
    QVERIFY(m_device->select());
    QVERIFY(m_device->readMemory(0x200, 64, &block));
    QCOMPARE(block.size(), 64);
    // 64 bytes from 0x200 are two pages, so two holds before them and one after the last make 3.
    QCOMPARE(checkedHolds(bus()->trace(), &ok).value("44"), 3);
    QVERIFY(ok);
}

void TestDs1925Bus::identification()
{
    Ds1925Chip::Options options;
    // A configuration the driver does not recognise: the scan still lists the logger, but both
    // names stay empty.
    options.configCode = 0xA1;
    attach(options);
    QVERIFY(m_device->modelName().isEmpty());
    QVERIFY(m_device->familyName().isEmpty());
    // The constructor's read, then identify() with the blank and the session password.
    int reads = 0;
    for (const Exchange &x : exchanges(bus()->trace()))
        reads += isFrame(x) && key(x) == "44";
    QCOMPARE(reads, 3);
    QVERIFY(!m_device->identify());
    // The failure comes from the configuration code and must not be taken for a missing password.
    QVERIFY(!m_device->isReadProtected());

    // The same object must succeed once the chip answers with a known code, so a failed
    // identification is not remembered, whereas a successful one is.
    m_chip->setOptions(Ds1925Chip::Options());
    QVERIFY(m_device->identify());
    QCOMPARE(m_device->modelName(), QStringLiteral("VI-5V (DS1925L-F5)"));
    QCOMPARE(m_device->familyName(), QStringLiteral("DU-5 (DS1925)"));
    QVERIFY(!m_device->isReadProtected());
    bus()->clearTrace();
    QVERIFY(m_device->identify()); // identified once: no bus traffic
    QVERIFY(exchanges(bus()->trace()).isEmpty());
}

void TestDs1925Bus::commentKeepsGeneralMemory_data()
{
    QTest::addColumn<bool>("fullPageCopy");
    QTest::newRow("partial copies accepted") << false;
    QTest::newRow("full-page copies only") << true;
}

void TestDs1925Bus::commentKeepsGeneralMemory()
{
    QFETCH(bool, fullPageCopy);
    Ds1925Chip::Options options;
    options.fullPageCopy = fullPageCopy;
    attach(options);
    // A known value in each of the 512 bytes makes any change outside the comment visible.
    QByteArray general(512, '\0');
    for (int a = 0; a < 512; ++a) {
        general[a] = static_cast<char>((a * 13 + 5) & 0xFF);
        m_chip->poke(a, static_cast<uint8_t>(general.at(a)));
    }
    // Read by the reader's first pages only: page 0x060 was never in the image.
    QVERIFY(m_device->identify());
    bool complete = false;
    // Stops after 18 pages (0x240 / 32), which cover the general memory and the first registers
    // but not the whole image. The first step adds no data, so the loop runs once more than there
    // are pages.
    while (m_device->rawData().size() < 0x240)
        QVERIFY(m_device->readNext(&complete, nullptr));
    m_device->decode();
    Ds1925TestAccess::image(*m_device)[0x065] ^= 0xFF; // a stale image byte must not reach the logger

    const QString text = QStringLiteral("Склад №3, камера 2");
    bus()->clearTrace();
    QCOMPARE(m_device->setComment(text), QString());
    QCOMPARE(m_device->comment(), text);
    QByteArray expected = general;
    // CP1251 takes one byte per character, so the 18 characters and their terminator fill 19 bytes
    // from 0x080. The replacement has the same length and keeps the array at 512 bytes.
    const QByteArray encoded = toCp1251(text) + QByteArray(1, '\0');
    expected.replace(0x080, encoded.size(), encoded);
    QCOMPARE(m_chip->memory(0, 512), expected);
    // The general memory was read before the clear, and every page went back whole.
    const QVector<Exchange> list = exchanges(bus()->trace());
    int clearAt = -1;
    int readAt = -1;
    // Finds the first memory read and the last clear. The clear wipes what the comment has to
    // preserve, so the contents must have been fetched before it.
    for (int i = 0; i < list.size(); ++i) {
        if (key(list.at(i)) == "96 00")
            clearAt = i;
        if (key(list.at(i)) == "44" && readAt < 0)
            readAt = i;
    }
    QVERIFY(readAt >= 0 && clearAt > readAt);
    const auto writes = scratchpadWrites(bus()->trace());
    QCOMPARE(writes.size(), 16);
    for (int p = 0; p < 16; ++p) {
        // The pages go back in ascending order, and 16 * 32 bytes restore the full 512.
        QCOMPARE(writes.at(p).first, p * 32);
        QCOMPARE(writes.at(p).second.size(), 32);
    }
    // Reads the logger again, so the comment is decoded from its memory and not from what
    // setComment() left in the object.
    QVERIFY(m_device->readStatus());
    QCOMPARE(m_device->comment(), text);

    // The same text again: nothing is sent.
    bus()->clearTrace();
    QCOMPARE(m_device->setComment(text), QString());
    QVERIFY(exchanges(bus()->trace()).isEmpty());

    // An empty comment is one 0x00; the old bytes behind it stay.
    QCOMPARE(m_device->setComment(QString()), QString());
    expected[0x080] = '\0';
    QCOMPARE(m_chip->memory(0, 512), expected);
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->comment().isEmpty());

    // 31 characters and the terminator make 32 bytes, exactly the page from 0x080 to 0x09F. The
    // checks below show that the memory on both sides of it is untouched.
    const QString longest(31, QLatin1Char('z'));
    QCOMPARE(m_device->setComment(longest), QString());
    QVERIFY(m_device->readStatus());
    QCOMPARE(m_device->comment(), longest);
    QCOMPARE(m_chip->memory(0, 0x80), general.left(0x80));
    QCOMPARE(m_chip->memory(0xA0, 0x160), general.mid(0xA0));
}

void TestDs1925Bus::battery()
{
    attach();
    QVERIFY(m_device->readStatus());
    // Filled beforehand to show that a successful measurement clears the text.
    QString error = QStringLiteral("untouched");
    QCOMPARE(m_device->batteryVoltage(&error), 3.0); // 0x0C00 / 1024
    QCOMPARE(error, QString());
    m_chip->setBatteryRaw(0x0B33);
    // 0x0B33 is 2867, and 2867 / 1024 is about 2.8 V. Passing null for the error text is allowed.
    QCOMPARE(m_device->batteryVoltage(nullptr), 0x0B33 / 1024.0);

    bus()->corruptRead(5, 0x01); // the CRC, the pull-up slot, the dummy, then the low data byte
    QCOMPARE(m_device->batteryVoltage(&error), 0.0);
    QCOMPARE(error, QStringLiteral("Ошибка чтения напряжения"));

    m_device->setInterval(600);
    QVERIFY(m_device->startMission());
    bus()->clearTrace();
    QCOMPARE(m_device->batteryVoltage(&error), 0.0);
    QCOMPARE(error, QStringLiteral("Невозможно определить напряжение питания во время выполнения миссии"));
    // The refusal comes from the object's own knowledge of the mission, before anything is sent.
    QVERIFY(exchanges(bus()->trace()).isEmpty());
}

void TestDs1925Bus::passwords()
{
    attach();
    QVERIFY(m_device->readStatus());
    QVERIFY(!m_device->isPasswordEnabled());

    // Set: the session password is the new full-access one.
    const ByteVector full1 = TabletDevice::passwordBytes(QStringLiteral("полный1"));
    Settings::instance().setPassword(full1.constData());
    QVERIFY(m_device->useSessionPassword());
    // The new passwords are only staged here; startMission() writes them to the logger.
    m_device->setPasswords(QStringLiteral("чтение1"), QStringLiteral("полный1"));
    bus()->clearTrace();
    QVERIFY(m_device->startMission());
    QVERIFY(m_device->isPasswordEnabled());
    QVERIFY(m_device->isReadProtected());
    QCOMPARE(int(m_chip->peek(0x227)), 0xAA);
    const auto writes = scratchpadWrites(bus()->trace());
    // The password block to the end of its page, then the scratchpad wiped.
    QCOMPARE(writes.at(writes.size() - 2).first, 0x227);
    QCOMPARE(writes.at(writes.size() - 2).second.size(), 25);
    QCOMPARE(writes.last().first, 0x000);
    QCOMPARE(writes.last().second.size(), 32);
    QCOMPARE(writes.last().second.at(5), 5);
    // Without the wipe the new password would stay in the scratchpad after the copy.
    QVERIFY(!m_chip->scratchpad().contains(toCp1251(QStringLiteral("полный1"))));

    // Without the password the logger cannot even be identified.
    Settings::instance().setPassword(nullptr);
    rescan();
    QVERIFY(m_device->modelName().isEmpty());
    // Readable with the session password only.
    Settings::instance().setPassword(full1.constData());
    // The object that failed to identify the logger without a password recovers as soon as the
    // session has one; no new scan is needed.
    QVERIFY(m_device->identify());
    QVERIFY(m_device->isReadProtected());
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->isMissionRunning());

    // Change: the full-access password of the session authorises the new ones.
    const ByteVector full2 = TabletDevice::passwordBytes(QStringLiteral("full2"));
    QVERIFY(m_device->useSessionPassword());
    m_device->setPasswords(QStringLiteral("read2"), QStringLiteral("full2"));
    Settings::instance().setPassword(full2.constData()); // the user types the new one
    QVERIFY(!m_device->startMission()); // the session password is not the logger's yet
    Settings::instance().setPassword(full1.constData());
    QVERIFY(m_device->useSessionPassword());
    // The passwords staged before the refused start are still pending, so they are not set again.
    QVERIFY(m_device->startMission());
    Settings::instance().setPassword(full1.constData());
    rescan();
    QVERIFY(m_device->modelName().isEmpty()); // the old password no longer reads
    const ByteVector read2 = TabletDevice::passwordBytes(QStringLiteral("read2"));
    // The read password is enough for identification and status; starting, as below, takes the
    // full-access one.
    Settings::instance().setPassword(read2.constData());
    QVERIFY(m_device->identify());
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->isPasswordEnabled());

    // Switch off.
    Settings::instance().setPassword(full2.constData());
    QVERIFY(m_device->useSessionPassword());
    // Two empty passwords ask the next start to switch the protection off.
    m_device->setPasswords(QString(), QString());
    QVERIFY(m_device->startMission());
    QVERIFY(!m_device->isPasswordEnabled());
    QVERIFY(!m_device->isReadProtected());
    QCOMPARE(int(m_chip->peek(0x227)), 0x00);
    Settings::instance().setPassword(nullptr);
    rescan();
    QCOMPARE(m_device->modelName(), QStringLiteral("VI-5V (DS1925L-F5)"));
    QVERIFY(m_device->readStatus());
    QVERIFY(!m_device->isPasswordEnabled());
    QVERIFY(m_device->isMissionRunning());
    QVERIFY(m_device->stopMission());
}

// The logger confirmed the new password block, then the scratchpad wipe after it failed:
// the start gives up, and the object goes on with the passwords the logger now holds.
void TestDs1925Bus::passwordsFollowTheLoggerWhenTheWipeFails()
{
    const ByteVector full = TabletDevice::passwordBytes(QStringLiteral("полный1"));
    // Stages the same passwords before each of the three starts, with the session already holding
    // the full-access one the logger is about to get.
    const auto stage = [&] {
        Settings::instance().setPassword(full.constData());
        QVERIFY(m_device->useSessionPassword());
        m_device->setPasswords(QStringLiteral("чтение1"), QStringLiteral("полный1"));
    };

    // Where the wipe begins: the start's last scratchpad write.
    attach();
    QVERIFY(m_device->readStatus());
    stage();
    bus()->clearTrace();
    QVERIFY(m_device->startMission());
    // The first run measures where the wipe begins. The helper returns a negative value when there
    // is no write with that number, so with three writes the calls for 1 to 3 succeed, the fourth
    // ends the loop and the count is 3. The variable hides the helper of the same name in this
    // function.
    int scratchpadWrites = 0;
    while (bytesBeforeCommand(bus()->trace(), 0x0F, scratchpadWrites + 1) >= 0)
        ++scratchpadWrites;
    const int beforeWipe = bytesBeforeCommand(bus()->trace(), 0x0F, scratchpadWrites);
    // At least the register block, the password block and the wipe must be there, or the offset
    // would point at another write.
    QVERIFY(scratchpadWrites >= 3 && beforeWipe > 0);

    // The second run repeats the same steps on a new bus and chip, because the measured offset
    // fits only if the start sends the same bytes up to the wipe.
    freshBus();
    attach();
    QVERIFY(m_device->readStatus());
    stage();
    bus()->clearTrace();
    // The match ROM takes 9 bytes and the command one, so 12 bytes on lies inside the frame: the
    // password block is confirmed by then, the wipe is not.
    bus()->failByte(beforeWipe + 12); // the match ROM, 0x0F, then a byte of the frame
    QtMessageHandler previous = qInstallMessageHandler(silentHandler);
    // Kept in a variable so that the message handler is back in place before a failing check can
    // leave the function.
    const bool started = m_device->startMission();
    qInstallMessageHandler(previous);
    QVERIFY(!started);
    QVERIFY(!m_chip->missionRunning());
    QCOMPARE(int(m_chip->peek(0x227)), 0xAA);
    QVERIFY(m_chip->scratchpad().contains(toCp1251(QStringLiteral("полный1")))); // not wiped
    QVERIFY(m_device->isPasswordEnabled());

    // Succeeds only if the object now uses the password the logger took over, not the unprotected
    // access from before the start.
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->isReadProtected());
    // After the failed start the passwords are staged again, and the complete sequence must now
    // run to the end.
    stage();
    QVERIFY(m_device->startMission());
    QVERIFY(m_chip->missionRunning());
    QVERIFY(!m_chip->scratchpad().contains(toCp1251(QStringLiteral("полный1"))));
}

void TestDs1925Bus::leavingDuringCommentIsNoSuccess()
{
    attach();
    QVERIFY(m_device->readStatus());
    // The byte counter before and after one undisturbed comment gives the length of the traffic
    // the loop below cuts into.
    const qint64 before = bus()->time().bytes;
    QCOMPARE(m_device->setComment(QStringLiteral("первый")), QString());
    const int total = static_cast<int>(bus()->time().bytes - before);
    QVERIFY(total > 1000);

    QtMessageHandler previous = qInstallMessageHandler(silentHandler);
    int failures = 0;
    // Every third byte: the 16 page writes repeat one exchange pattern whose length is not a
    // multiple of 3, so over three pages the logger leaves at every byte of the pattern.
    for (int n = 1; n < total - kTrailingSlots; n += 3) {
        // Each departure point needs its own bus and chip, since the logger has left the previous
        // one.
        freshBus();
        attach();
        QVERIFY(m_device->readStatus());
        bus()->leaveAfterBytes(m_chip.get(), n);
        const QString answer = m_device->setComment(QStringLiteral("второй"));
        // Both signs of success count as a failure: an empty error text, or the new comment
        // adopted by the object.
        if (answer.isEmpty() || m_device->comment() == QStringLiteral("второй"))
            ++failures;
    }
    qInstallMessageHandler(previous);
    // Failures are counted and checked after the loop, so the sweep runs to its end and the
    // message handler is restored first.
    QCOMPARE(failures, 0);
}

// The object believes the logger stopped while it runs: the clear is refused.
void TestDs1925Bus::refusedClearOfARunningLogger()
{
    attach();
    QVERIFY(m_device->readStatus());
    QVERIFY(m_device->startMission());
    // Both flags are falsified: the first gets the start past the object's own check, the second
    // makes it send a clear, which the running chip refuses.
    Ds1925TestAccess::generalStatus(*m_device).missionRunning = false;
    Ds1925TestAccess::generalStatus(*m_device).memoryCleared = false;
    QVERIFY(!m_device->startMission());
    QVERIFY(m_chip->missionRunning());
}

void TestDs1925Bus::startRegisterBlock_data()
{
    QTest::addColumn<bool>("seconds");
    QTest::addColumn<bool>("sixteenBit");
    QTest::addColumn<QVector<int>>("rate");
    QTest::addColumn<int>("rtcControl");
    QTest::addColumn<int>("missionControl");
    // Seconds sampling, 300 s, delay 600 s, thresholds (60, 150); the oscillator goes on.
    QTest::newRow("seconds, 8-bit") << true << false << QVector<int>{0x2C, 0x01} << 0x03 << 0xC1;
    QTest::newRow("minutes, 8-bit") << false << false << QVector<int>{0x05, 0x00} << 0x01 << 0xC1;
    QTest::newRow("minutes, 16-bit") << false << true << QVector<int>{0x05, 0x00} << 0x01 << 0xC5;
}

void TestDs1925Bus::startRegisterBlock()
{
    QFETCH(bool, seconds);
    QFETCH(bool, sixteenBit);
    QFETCH(QVector<int>, rate);
    QFETCH(int, rtcControl);
    QFETCH(int, missionControl);
    attach();
    QVERIFY(m_device->readStatus());
    m_device->setSamplingMode(seconds ? TabletDevice::SamplingSeconds : TabletDevice::SamplingMinutes);
    m_device->setTemperatureResolution(sixteenBit ? TabletDevice::Resolution16Bit : TabletDevice::Resolution8Bit);
    QVERIFY(m_device->setInterval(300).isEmpty());
    QVERIFY(m_device->setStartDelay(600).isEmpty());
    QVERIFY(m_device->setTemperatureAlarms(Alarms{60, 150}).isEmpty());
    // A fixed time in UTC makes the four clock bytes predictable on any machine, whatever its time
    // zone.
    const QDateTime clock(QDate(2024, 7, 1), QTime(10, 20, 30), Qt::UTC);
    QVERIFY(m_device->setClockSetting(clock));
    bus()->clearTrace();
    QVERIFY(m_device->startMission());
    QVector<int> block;
    // Keeps the last write to the register page, the one block that carries clock, rate,
    // thresholds, controls and delay together.
    for (const auto &w : scratchpadWrites(bus()->trace()))
        if (w.first == 0x200)
            block = w.second;
    QCOMPARE(block.size(), 32);
    const quint32 count = 1719829230u; // 2024-07-01 10:20:30 from 1970
    QCOMPARE(block.mid(0, 4), (QVector<int>{int(count & 0xFF), int((count >> 8) & 0xFF),
                                            int((count >> 16) & 0xFF), int(count >> 24)}));
    QCOMPARE(block.mid(6, 2), rate);
    // The thresholds are raw values, 60 = 0x3C and 150 = 0x96, with the lower one first.
    QCOMPARE(block.mid(8, 2), (QVector<int>{0x3C, 0x96}));
    QCOMPARE(block.at(0x10), 0x03);
    QCOMPARE(block.at(0x12), rtcControl);
    QCOMPARE(block.at(0x13), missionControl);
    // The delay is written in minutes in three bytes, low byte first: 600 s become 10 = 0x0A, also
    // when sampling in seconds.
    QCOMPARE(block.mid(0x16, 3), (QVector<int>{0x0A, 0x00, 0x00}));
    // The logger stamps the mission with its own clock, which runs on while the rest of the start
    // is sent, hence the tolerance.
    QVERIFY(qAbs(clock.secsTo(m_device->missionStart())) <= 3);
    QCOMPARE(m_device->startDelay(), 600);
    QCOMPARE(m_device->interval(), 300);
    QVERIFY(!m_device->isClockStopped());
}

// Runs the tests on a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in a source file, which is why the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestDs1925Bus)
#include "tst_ds1925bus.moc"
