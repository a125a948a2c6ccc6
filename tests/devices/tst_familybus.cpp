// What the DS1921, DS1922/DS1923 and DS1925L drivers share, against their emulated chips on
// the emulated bus: a mission across daylight saving, clock control, reads and their faults,
// comments, restarts, protection and refused or broken starts. Each scenario runs once per
// logger it concerns; a row's logger brings what its family does differently. Every row runs
// once per port: the emulator's own link and the emulated DS2480B and DS2490 bridges in front
// of the same bus.

#include "ds1921testaccess.h"
#include "ds1922log.h"
#include "ds1922steps.h"
#include "ds1922testaccess.h"
#include "ds1925frames.h"
#include "ds1925testaccess.h"
#include "tests/support/bridgeport.h"
#include "tests/support/bustrace.h"
#include "tests/support/emulatedbus.h"
#include "tests/support/testtime.h"
#include "tests/support/testzone.h"

#include "devices/ds1921/tabletdevice_ds1921.h"
#include "devices/ds1922/tabletdevice_ds1922.h"
#include "devices/ds1925/tabletdevice_ds1925.h"
#include "devices/tabletsession.h"
#include "foundation/bytes.h"
#include "foundation/core/clock.h"
#include "foundation/settings.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"

#include <QtTest>

#include <functional>
#include <memory>

using namespace testbus;
using namespace bustrace;
using onewire::emu::Bus;
using onewire::emu::Ds1921Chip;
using onewire::emu::Ds1922Chip;
using onewire::emu::Ds1925Chip;
using onewire::emu::LoggerChip;
using onewire::emu::TraceEvent;
using testbridge::Bridge;

namespace {

enum class Logger { DS1921G, DS1921H, DS1921Z, DS1922L, DS1922T, DS1922E, DS1922F, DS1923, DS1925L };

const Rom kIdChip = makeRom(0x81, 0x0000A1B2C3D4ULL);

void silentHandler(QtMsgType, const QMessageLogContext &, const QString &) { }

// What a family does differently where the scenarios meet it.
struct Family
{
    int readSteps;        // the most steps a whole read may take
    int readCommand;      // the read-memory command of the log pages; 0: the logger streams pages
    int copyCommand;      // the copy-scratchpad command (0: sent in a frame)
    bool onlyRetriesWait; // the driver waits on the clock for nothing but retries
    const char *refusal;  // the chip's trace line of a refused start (null: none traced)
    int refusals;         // how many the whole test traces (0: at least one, by the refused start)
    std::function<std::shared_ptr<LoggerChip>(Logger)> makeChip;
    std::function<bool &(TabletDevice &)> memoryCleared; // the driver's record of the flag
    std::function<void(LoggerChip &, bool)> setOscillator;
    std::function<bool(LoggerChip &)> twelveHourMode;
    std::function<qint64(LoggerChip &)> chipSeconds; // the chip clock in seconds
    std::function<int(LoggerChip &)> sampleCount;    // the samples the chip logged
    std::function<QDateTime(LoggerChip &)> firstSampleTime;
};

bool isDs1921(Logger logger)
{
    return logger == Logger::DS1921G || logger == Logger::DS1921H || logger == Logger::DS1921Z;
}

bool isDs1925(Logger logger)
{
    return logger == Logger::DS1925L;
}

template <typename Chip>
void setOscillatorOf(LoggerChip &chip, bool on)
{
    static_cast<Chip &>(chip).setOscillatorRunning(on);
}

template <typename Chip>
bool twelveHourModeOf(LoggerChip &chip)
{
    return static_cast<Chip &>(chip).twelveHourMode();
}

qint64 rtcSeconds(LoggerChip &chip)
{
    return chip.rtc().toSecsSinceEpoch();
}

template <typename Chip>
int sampleCountOf(LoggerChip &chip)
{
    return static_cast<Chip &>(chip).samples().size();
}

// For the chips whose clock has date and time fields.
template <typename Chip>
QDateTime firstSampleTimeOf(LoggerChip &chip)
{
    return static_cast<Chip &>(chip).samples().first().rtcTime();
}

const Family &ds1921()
{
    static const Family family{
        200,
        0xA5,
        0x55,
        true,
        nullptr,
        0,
        [](Logger logger) {
            const auto variant = logger == Logger::DS1921G   ? Ds1921Chip::Variant::G
                                 : logger == Logger::DS1921H ? Ds1921Chip::Variant::H
                                                             : Ds1921Chip::Variant::Z;
            return std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(variant));
        },
        [](TabletDevice &d) -> bool & {
            return Ds1921TestAccess::status(static_cast<TabletDevice_DS1921 &>(d)).memoryCleared;
        },
        &setOscillatorOf<Ds1921Chip>,
        &twelveHourModeOf<Ds1921Chip>,
        &rtcSeconds,
        &sampleCountOf<Ds1921Chip>,
        &firstSampleTimeOf<Ds1921Chip>,
    };
    return family;
}

const Family &ds1922()
{
    static const Family family{
        500,
        0x69,
        0x99,
        true,
        "CC start mission refused",
        1,
        [](Logger logger) {
            const Ds1922Chip::Model model = logger == Logger::DS1922L   ? Ds1922Chip::Model::DS1922L
                                            : logger == Logger::DS1922T ? Ds1922Chip::Model::DS1922T
                                            : logger == Logger::DS1922E ? Ds1922Chip::Model::DS1922E
                                            : logger == Logger::DS1922F ? Ds1922Chip::Model::DS1922F
                                                                        : Ds1922Chip::Model::DS1923;
            // The chip as the datasheets describe it: copies only up to the page end, the
            // password control written only with both passwords.
            auto chip = std::make_shared<Ds1922Chip>(Ds1922Chip::makeRom(0x00000ABCDEF1ULL), model);
            chip->setFullPageCopy(true);
            chip->setPasswordsTogether(true);
            chip->setCopyAnswerPhase(0x55);
            return chip;
        },
        [](TabletDevice &d) -> bool & {
            return Ds1922TestAccess::generalStatus(static_cast<TabletDevice_DS1922 &>(d)).memoryCleared;
        },
        &setOscillatorOf<Ds1922Chip>,
        &twelveHourModeOf<Ds1922Chip>,
        &rtcSeconds,
        &sampleCountOf<Ds1922Chip>,
        &firstSampleTimeOf<Ds1922Chip>,
    };
    return family;
}

const Family &ds1925()
{
    static const Family family{
        5000,
        0,
        0,
        false,
        "refused",
        0,
        [](Logger) { return std::make_shared<Ds1925Chip>(Ds1925Chip::makeRom(), Ds1925Chip::Options()); },
        [](TabletDevice &d) -> bool & {
            return Ds1925TestAccess::generalStatus(static_cast<TabletDevice_DS1925 &>(d)).memoryCleared;
        },
        nullptr,
        nullptr,
        [](LoggerChip &c) { return qint64(static_cast<Ds1925Chip &>(c).rtcSeconds()); },
        &sampleCountOf<Ds1925Chip>,
        [](LoggerChip &c) {
            return ds1925frames::fromCount(static_cast<Ds1925Chip &>(c).samples().first().rtcSeconds);
        },
    };
    return family;
}

const Family &familyOf(Logger logger)
{
    return isDs1921(logger) ? ds1921() : isDs1925(logger) ? ds1925() : ds1922();
}

QString loggerName(Logger logger)
{
    switch (logger) {
    case Logger::DS1921G:
        return QStringLiteral("DS1921G");
    case Logger::DS1921H:
        return QStringLiteral("DS1921H");
    case Logger::DS1921Z:
        return QStringLiteral("DS1921Z");
    case Logger::DS1922L:
        return QStringLiteral("DS1922L");
    case Logger::DS1922T:
        return QStringLiteral("DS1922T");
    case Logger::DS1922E:
        return QStringLiteral("DS1922E");
    case Logger::DS1922F:
        return QStringLiteral("DS1922F");
    case Logger::DS1923:
        return QStringLiteral("DS1923");
    case Logger::DS1925L:
        return QStringLiteral("DS1925L");
    }
    return QString();
}

const Bridge kBridges[] = {Bridge::Direct, Bridge::Ds2480b, Bridge::Ds2490};

// The emulated bus with the adapter's ID chip and the row's logger behind the row's port, the
// session that found it and its driver object.
struct Rig
{
    Rig(Logger logger, Bridge bridge)
        : logger(logger)
        , family(familyOf(logger))
        , clock(std::make_unique<vl::VirtualClock>())
        , clockScope(std::make_unique<vl::ClockScope>(clock.get()))
        , busScope(std::make_unique<BusScope>())
        , port(std::make_unique<testbridge::BridgePort>(bridge, busScope->bus))
    {
    }

    ~Rig()
    {
        device = nullptr;
        session.reset();
        chip.reset();
        port.reset();
        busScope.reset();
        clockScope.reset();
        clock.reset();
    }

    Rig(const Rig &) = delete;
    Rig &operator=(const Rig &) = delete;

    std::shared_ptr<Bus> bus() const { return busScope->bus; }

    void attach()
    {
        bus()->addRomDevice(kIdChip);
        chip = family.makeChip(logger);
        bus()->attach(chip);
        rescan();
        if (device)
            QVERIFY(!device->modelName().isEmpty());
    }

    // A fresh session and logger object, as after the logger was attached again.
    void rescan()
    {
        device = nullptr;
        session.reset();
        session = std::make_unique<TabletSession>();
        QVERIFY(session->scan());
        QCOMPARE(session->devices.size(), 1);
        device = session->devices.first();
        QVERIFY(device);
        QVERIFY(isDs1921(logger)   ? bool(dynamic_cast<TabletDevice_DS1921 *>(device))
                : isDs1925(logger) ? bool(dynamic_cast<TabletDevice_DS1925 *>(device))
                                   : bool(dynamic_cast<TabletDevice_DS1922 *>(device)));
    }

    bool readAll()
    {
        if (!device->identify())
            return false;
        bool complete = false;
        int percent = -1;
        for (int steps = 0; !complete; ++steps) {
            if (steps > family.readSteps || !device->readNext(&complete, &percent))
                return false;
        }
        device->decode();
        return true;
    }

    int sampleCount() { return family.sampleCount(*chip); }

    Logger logger;
    const Family &family;
    std::unique_ptr<vl::VirtualClock> clock;
    std::unique_ptr<vl::ClockScope> clockScope;
    std::unique_ptr<BusScope> busScope;
    std::unique_ptr<testbridge::BridgePort> port;
    std::shared_ptr<LoggerChip> chip;
    std::unique_ptr<TabletSession> session;
    TabletDevice *device = nullptr;
};

// A part of a scenario that one family does its own way.
using RigStep = std::function<void(Rig &)>;
using Ranges = QVector<QPair<int, int>>;

} // namespace

Q_DECLARE_METATYPE(Logger)
Q_DECLARE_METATYPE(testbridge::Bridge)
Q_DECLARE_METATYPE(RigStep)

class TestFamilyBus : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void missionAcrossDaylightSaving_data();
    void missionAcrossDaylightSaving();
    void stopAndStartTheClock_data();
    void stopAndStartTheClock();
    void twelveHourClock_data();
    void twelveHourClock();
    void crcErrorIsRetried_data();
    void crcErrorIsRetried();
    void loggerLeavesMidRead_data();
    void loggerLeavesMidRead();
    void startOnNeverReadObjectReportsStarted_data();
    void startOnNeverReadObjectReportsStarted();
    void writeComment_data();
    void writeComment();
    void restartRunningMission_data();
    void restartRunningMission();
    void startWithoutStagedPasswordsKeepsProtection_data();
    void startWithoutStagedPasswordsKeepsProtection();
    void refusedStartIsReportedAsNotStarted_data();
    void refusedStartIsReportedAsNotStarted();
    void leavingDuringAStartIsNeverAStart_data();
    void leavingDuringAStartIsNeverAStart();

private:
    // The logger and port columns, and a row per port of each logger; the scenario's own
    // columns follow, filled by row().
    static void loggerColumns();
    static QTestData &row(Logger logger, Bridge bridge, const char *tag = nullptr);
    // A row of the logger through each port, with the scenario's values.
    template <typename... Values>
    static void rowsOf(Logger logger, const Values &...values)
    {
        taggedRowsOf(logger, nullptr, values...);
    }
    template <typename... Values>
    static void taggedRowsOf(Logger logger, const char *tag, const Values &...values)
    {
        for (Bridge bridge : kBridges) {
            QTestData &data = row(logger, bridge, tag);
            ((data << values), ...);
        }
    }
    // The rows of a scenario without columns of its own.
    static void rows(std::initializer_list<Logger> loggers);

    // A fresh rig of the current row, as at the start of a test.
    void freshRig();
    Rig &rig() { return *m_rig; }
    TabletDevice *device() { return m_rig->device; }
    LoggerChip *chip() { return m_rig->chip.get(); }
    std::shared_ptr<Bus> bus() { return m_rig->bus(); }
    vl::VirtualClock *clock() { return m_rig->clock.get(); }

    std::unique_ptr<Rig> m_rig;
};

void TestFamilyBus::loggerColumns()
{
    QTest::addColumn<Logger>("logger");
    QTest::addColumn<Bridge>("bridge");
}

QTestData &TestFamilyBus::row(Logger logger, Bridge bridge, const char *tag)
{
    const QString name = loggerName(logger) + QStringLiteral(", ") + testbridge::bridgeName(bridge)
                         + (tag ? QStringLiteral(", ") + QLatin1String(tag) : QString());
    return QTest::newRow(qPrintable(name)) << logger << bridge;
}

void TestFamilyBus::rows(std::initializer_list<Logger> loggers)
{
    loggerColumns();
    for (Logger logger : loggers)
        rowsOf(logger);
}

void TestFamilyBus::init()
{
    Settings::instance().setPassword(nullptr);
    freshRig();
}

void TestFamilyBus::cleanup()
{
    m_rig.reset();
    Settings::instance().setPassword(nullptr);
}

void TestFamilyBus::freshRig()
{
    QFETCH(Logger, logger);
    QFETCH(Bridge, bridge);
    m_rig.reset();
    m_rig = std::make_unique<Rig>(logger, bridge);
}

// ---------------------------------------------------------------------------------------

void TestFamilyBus::missionAcrossDaylightSaving_data()
{
    loggerColumns();
    QTest::addColumn<QDateTime>("startWall");
    QTest::addColumn<int>("pcAhead");   // seconds the PC's wall clock leads the logger at the end
    QTest::addColumn<QTime>("started"); // the mission's start the start reports (null: none checked)
    QTest::addColumn<QTime>("first");   // the logger's time of the first sample and of the last
    QTest::addColumn<QTime>("last");
    QTest::addColumn<RigStep>("climate");     // what the chip measures throughout
    QTest::addColumn<RigStep>("checkSeries"); // the series against the chip's log
    const QDateTime spring(QDate(2024, 3, 31), QTime(0, 30, 5), Qt::UTC);
    const QDateTime fall(QDate(2024, 10, 27), QTime(0, 30, 5), Qt::UTC);
    const RigStep temperature([](Rig &r) { r.chip->setTemperature(21.5); });
    const RigStep constantSeries([](Rig &r) {
        const ChartData *series = r.device->chart(0);
        QCOMPARE(series->values.size(), 36);
        for (double v : series->values)
            QCOMPARE(v, 21.5);
        auto &chip = static_cast<Ds1921Chip &>(*r.chip);
        QCOMPARE(r.device->measurementEnd(), chip.samples().last().rtcTime());
    });
    // The DS1921 starts at the next minute, the DS1922 a minute after the start.
    const QTime minute(0, 31);
    taggedRowsOf(Logger::DS1921G, "spring forward", spring, 3600, minute, minute, QTime(6, 21), temperature,
                 constantSeries);
    taggedRowsOf(Logger::DS1921G, "fall back", fall, -3600, minute, minute, QTime(6, 21), temperature,
                 constantSeries);
    const RigStep climate([](Rig &r) {
        auto &chip = static_cast<Ds1922Chip &>(*r.chip);
        chip.setTemperature(21.5);
        chip.setHumidity(40.0);
    });
    const RigStep checkedLog([](Rig &r) {
        auto &chip = static_cast<Ds1922Chip &>(*r.chip);
        ds1922log::checkLog(static_cast<TabletDevice_DS1922 &>(*r.device), chip, chip.samples(),
                            ds1922log::kLogT | ds1922log::kLogH, false);
    });
    taggedRowsOf(Logger::DS1923, "spring forward", spring, 3600, QTime(), QTime(0, 31, 5), QTime(6, 21, 5),
                 climate, checkedLog);
    taggedRowsOf(Logger::DS1923, "fall back", fall, -3600, QTime(), QTime(0, 31, 5), QTime(6, 21, 5), climate,
                 checkedLog);
}

void TestFamilyBus::missionAcrossDaylightSaving()
{
    QFETCH(QDateTime, startWall);
    QFETCH(int, pcAhead);
    QFETCH(QTime, started);
    QFETCH(QTime, first);
    QFETCH(QTime, last);
    QFETCH(RigStep, climate);
    QFETCH(RigStep, checkSeries);

    clock()->setLocalWallTime(startWall);
    rig().attach();
    QVERIFY(device()->readStatus());
    climate(rig());
    device()->setInterval(600);
    device()->setStartDelay(0);
    QVERIFY(device()->startMission());
    if (started.isValid())
        QCOMPARE(device()->missionStart(), QDateTime(startWall.date(), started, Qt::UTC));

    clock()->advanceMs(6 * kHourMs);
    device()->clearData();
    QVERIFY(rig().readAll());
    QCOMPARE(rig().sampleCount(), 36); // six real hours, whatever the wall clock did
    QCOMPARE(device()->missionSampleCount(), 36);
    checkSeries(rig());
    if (QTest::currentTestFailed())
        return;
    // Logger times run evenly through the change: no hour lost or repeated.
    QCOMPARE(device()->measurementStart(), QDateTime(startWall.date(), first, Qt::UTC));
    QCOMPARE(device()->measurementStart().secsTo(device()->measurementEnd()), 35 * 600);
    QCOMPARE(device()->measurementEnd(), QDateTime(startWall.date(), last, Qt::UTC));
    // The logger keeps the time it was given; the PC's wall clock has moved by an hour.
    const qint64 lead = device()->deviceTime().secsTo(device()->readTime());
    QVERIFY2(qAbs(lead - pcAhead) <= 2, qPrintable(QString::number(lead)));
}

void TestFamilyBus::stopAndStartTheClock_data()
{
    loggerColumns();
    QTest::addColumn<int>("interval");
    QTest::addColumn<RigStep>("checkStopWrites"); // the writes that stopped the clock
    const RigStep none;
    rowsOf(Logger::DS1921G, 60, none);
    rowsOf(Logger::DS1922L, 60, none);
    // 0x212 with bit 0 clear, to the end of the page.
    rowsOf(Logger::DS1925L, 600, RigStep([](Rig &r) {
               const auto writes = ds1925frames::scratchpadWrites(r.bus()->trace());
               QCOMPARE(writes.size(), 1);
               QCOMPARE(writes.first().first, 0x212);
               QCOMPARE(writes.first().second.size(), 14);
               QCOMPARE(writes.first().second.first(), 0x00);
           }));
}

void TestFamilyBus::stopAndStartTheClock()
{
    QFETCH(int, interval);
    QFETCH(RigStep, checkStopWrites);

    rig().attach();
    QVERIFY(device()->readStatus());
    device()->setInterval(interval);
    QVERIFY(device()->startMission());
    QVERIFY(chip()->missionRunning());

    // Stopping the clock halts the mission first.
    bus()->clearTrace();
    QVERIFY(device()->setHibernation(true));
    QVERIFY(!chip()->missionRunning());
    QVERIFY(!chip()->oscillatorRunning());
    QVERIFY(device()->isClockStopped());
    QVERIFY(!device()->isMissionRunning());
    if (checkStopWrites) {
        checkStopWrites(rig());
        if (QTest::currentTestFailed())
            return;
    }
    const qint64 chipFrozen = rig().family.chipSeconds(*chip());
    QVERIFY(device()->readStatus());
    const QDateTime frozen = device()->deviceTime();
    clock()->advanceMs(kHourMs);
    QCOMPARE(rig().family.chipSeconds(*chip()), chipFrozen);
    QVERIFY(device()->readStatus());
    QVERIFY(device()->isClockStopped());
    QVERIFY(!device()->isMissionRunning());
    QCOMPARE(device()->deviceTime(), frozen);

    // Already stopped: nothing is sent.
    bus()->clearTrace();
    QVERIFY(device()->setHibernation(true));
    QVERIFY(exchanges(bus()->trace()).isEmpty());

    // A write the logger does not take leaves the object's record as it was.
    bus()->leaveAfterBytes(chip(), 40);
    QVERIFY(!device()->setHibernation(false));
    QVERIFY(device()->isClockStopped());
    bus()->attach(rig().chip);

    QVERIFY(device()->setHibernation(false));
    QVERIFY(chip()->oscillatorRunning());
    QVERIFY(!device()->isClockStopped());
    clock()->advanceMs(10 * kMinuteMs);
    QVERIFY(device()->readStatus());
    QVERIFY(!device()->isClockStopped());
    const qint64 ran = frozen.secsTo(device()->deviceTime());
    QVERIFY2(ran >= 600 && ran <= 602, qPrintable(QString::number(ran)));
    QVERIFY(rig().family.chipSeconds(*chip()) - chipFrozen >= 600);

    bus()->clearTrace();
    QVERIFY(device()->setHibernation(false));
    QVERIFY(exchanges(bus()->trace()).isEmpty());

    bus()->leaveAfterBytes(chip(), 40);
    QVERIFY(!device()->setHibernation(true));
    QVERIFY(!device()->isClockStopped());
}

void TestFamilyBus::twelveHourClock_data()
{
    rows({Logger::DS1921G, Logger::DS1923});
}

void TestFamilyBus::twelveHourClock()
{
    rig().attach();
    const QDateTime afternoon(QDate(2024, 6, 1), QTime(13, 45, 10), Qt::UTC);
    chip()->setRtc(afternoon, true);
    rig().family.setOscillator(*chip(), false);
    QVERIFY(device()->readStatus());
    QVERIFY(rig().family.twelveHourMode(*chip()));
    QCOMPARE(device()->deviceTime(), afternoon);
    const QDateTime night(QDate(2024, 6, 1), QTime(0, 5, 0), Qt::UTC);
    chip()->setRtc(night, true);
    QVERIFY(device()->readStatus());
    QCOMPARE(device()->deviceTime(), night);
}

void TestFamilyBus::crcErrorIsRetried_data()
{
    loggerColumns();
    QTest::addColumn<RigStep>("fillLog"); // 1024 samples in a log not cleared
    QTest::addColumn<Ranges>("compared"); // what the image must hold as the chip does
    QTest::addColumn<int>("chart");       // the series of the samples
    rowsOf(Logger::DS1921H, RigStep([](Rig &r) {
               for (int i = 0; i < 2048; ++i)
                   r.chip->poke(0x1000 + i, static_cast<uint8_t>(i * 3));
               r.chip->poke(0x21A, 0x00);
               r.chip->poke(0x21B, 0x04); // 1024 samples: 32 log pages
               r.chip->poke(0x20D, 10);
           }),
           Ranges{{0x1000, 0x1400}}, 0);
    rowsOf(Logger::DS1923, RigStep([](Rig &r) {
               r.chip->poke(0x213, 0xC3);
               r.chip->poke(0x215, 0x00); // memory no longer cleared
               r.chip->poke(0x221, 0x04); // 1024 samples
               for (int i = 0x1000; i < 0x3000; ++i)
                   r.chip->poke(i, static_cast<uint8_t>(i * 3));
           }),
           Ranges{{0x1000, 0x1400}, {0x2000, 0x2400}}, 1);
    rowsOf(Logger::DS1925L, RigStep([](Rig &r) {
               for (int i = 0; i < 0x400; ++i)
                   r.chip->poke(0x1000 + i, static_cast<uint8_t>(i * 3));
               r.chip->poke(0x221, 0x04); // 1024 samples: 32 log pages
           }),
           Ranges{{0x1000, 0x1400}}, 0);
}

void TestFamilyBus::crcErrorIsRetried()
{
    QFETCH(RigStep, fillLog);
    QFETCH(Ranges, compared);
    QFETCH(int, chart);

    rig().attach();
    fillLog(rig());
    QVERIFY(device()->identify());

    bool complete = false;
    while (device()->rawData().size() < 0x1000 + 5 * 32) {
        QVERIFY(device()->readNext(&complete, nullptr));
        QVERIFY(!complete);
    }
    bus()->clearTrace();
    clock()->clearWaits();
    // A byte of the next log page; before a streamed page the pull-up slot and the dummy.
    bus()->corruptRead(7, 0x10);
    QVERIFY(device()->readNext(&complete, nullptr));
    if (rig().family.readCommand == 0) {
        QCOMPARE(device()->rawData().size(), 0x1000 + 5 * 32); // the stream was reopened there
        QCOMPARE(clock()->waits().count(100), 1);
        QVERIFY(device()->readNext(&complete, nullptr));
    } else {
        QCOMPARE(clock()->waits(), QVector<qint64>{100});
        // Retried from a fresh select and read command at the same page.
        const QVector<QPair<int, int>> retry{{0x1000 + 5 * 32, 1}};
        QCOMPARE(pagesRead(bus()->trace(), rig().family.readCommand), retry);
    }
    QCOMPARE(device()->rawData().size(), 0x1000 + 6 * 32);

    while (!complete)
        QVERIFY(device()->readNext(&complete, nullptr));
    device()->decode();
    const QVector<uchar> &image = device()->rawData();
    for (const auto &range : compared) {
        for (int a = range.first; a < range.second; ++a)
            QCOMPARE(int(image.at(a)), int(chip()->peek(a)));
    }
    QCOMPARE(device()->chart(chart)->values.size(), 1024);
}

void TestFamilyBus::loggerLeavesMidRead_data()
{
    loggerColumns();
    QTest::addColumn<RigStep>("setUp"); // the mission's settings
    QTest::addColumn<int>("samples");   // what three hours log
    QTest::addColumn<bool>("atLeast");  // samples is the least, not the number
    rowsOf(Logger::DS1921Z, RigStep([](Rig &r) { r.device->setInterval(60); }), 180, false);
    rowsOf(Logger::DS1922L, RigStep([](Rig &r) {
               r.device->setSamplingMode(TabletDevice::SamplingSeconds);
               r.device->setInterval(60);
               r.device->setStartDelay(0);
           }),
           180, false);
    rowsOf(Logger::DS1925L, RigStep([](Rig &r) {
               r.device->setSamplingMode(TabletDevice::SamplingSeconds);
               r.device->setInterval(180);
           }),
           51, true);
}

void TestFamilyBus::loggerLeavesMidRead()
{
    QFETCH(RigStep, setUp);
    QFETCH(int, samples);
    QFETCH(bool, atLeast);

    rig().attach();
    QVERIFY(device()->readStatus());
    chip()->setTemperature(3.0);
    setUp(rig());
    QVERIFY(device()->startMission());
    clock()->advanceMs(3 * kHourMs + 20 * kSecondMs);
    device()->clearData();
    QVERIFY(rig().readAll());
    QCOMPARE(device()->chart(0)->values.size(), rig().sampleCount());
    if (atLeast)
        QVERIFY(rig().sampleCount() >= samples);
    else
        QCOMPARE(device()->chart(0)->values.size(), samples);

    // Again, and the logger leaves while the log is being read.
    device()->clearData();
    QVERIFY(device()->identify());
    bool complete = false;
    int percent = -1;
    while (device()->rawData().size() < 0x1000 + 32)
        QVERIFY(device()->readNext(&complete, &percent));
    bus()->leaveAfterBytes(chip(), 20);
    clock()->clearWaits();
    const int sizeBefore = device()->rawData().size();
    const int percentBefore = percent;
    QVERIFY(!device()->readNext(&complete, &percent));
    QVERIFY(!complete);
    QCOMPARE(percent, percentBefore);
    QCOMPARE(device()->rawData().size(), sizeBefore); // the failed page is not kept
    QCOMPARE(clock()->waits().count(100), 8);
    if (rig().family.onlyRetriesWait)
        QCOMPARE(clock()->waits(), QVector<qint64>(8, 100));
    QVERIFY(!device()->isReadComplete());

    // Nothing half-decoded: no series, no histogram counts, no alarm rows.
    device()->decode();
    QVERIFY(device()->chart(0)->values.isEmpty());
    QCOMPARE(device()->chart(0)->max, 0.0);
    if (isDs1921(rig().logger)) {
        QCOMPARE(*device()->histogramBins(), QVector<double>(64, 0.0));
        QVERIFY(device()->alarmLog()->isEmpty());
        device()->clearData();
        QVERIFY(device()->rawData().isEmpty());
    }
}

void TestFamilyBus::startOnNeverReadObjectReportsStarted_data()
{
    loggerColumns();
    QTest::addColumn<int>("imageSize");  // the image the start reads back
    QTest::addColumn<int>("startDelay"); // the delay the logger then shows
    rowsOf(Logger::DS1921H, 8192, 600);
    rowsOf(Logger::DS1922E, 12288, 660);
}

void TestFamilyBus::startOnNeverReadObjectReportsStarted()
{
    QFETCH(int, imageSize);
    QFETCH(int, startDelay);

    rig().attach();
    QVERIFY(device()->rawData().isEmpty());
    device()->setInterval(120);
    device()->setStartDelay(600);
    QVERIFY(device()->startMission());
    QVERIFY(chip()->missionRunning());
    QVERIFY(device()->isMissionRunning());
    QCOMPARE(device()->rawData().size(), imageSize);
    QCOMPARE(device()->startDelay(), startDelay);
    QCOMPARE(device()->interval(), 120);
    QVERIFY(device()->missionStart().isValid());
}

void TestFamilyBus::writeComment_data()
{
    rows({Logger::DS1921G, Logger::DS1922T});
}

void TestFamilyBus::writeComment()
{
    rig().attach();
    QVERIFY(device()->readStatus());
    QVERIFY(device()->comment().isEmpty()); // a fresh chip's area is erased (0xFF)

    const QString text = QStringLiteral("Склад №3, камера 2");
    QCOMPARE(device()->setComment(text), QString());
    QCOMPARE(device()->comment(), text);
    QCOMPARE(int(chip()->peek(0x080)), 0xD1); // 'С' in Windows-1251
    QCOMPARE(int(chip()->peek(0x080 + text.size())), 0x00);
    QVERIFY(device()->readStatus());
    QCOMPARE(device()->comment(), text);

    // The same text again: nothing is sent.
    bus()->clearTrace();
    QCOMPARE(device()->setComment(text), QString());
    QVERIFY(exchanges(bus()->trace()).isEmpty());

    // An empty comment is one 0x00 byte; the rest of the area stays.
    QCOMPARE(device()->setComment(QString()), QString());
    QCOMPARE(int(chip()->peek(0x080)), 0x00);
    QCOMPARE(int(chip()->peek(0x081)), 0xEA); // 'к'
    QVERIFY(device()->readStatus());
    QVERIFY(device()->comment().isEmpty());
    QCOMPARE(textFromDevice(device()->rawData().mid(0x080, 32)), QString());

    const QString longest(31, QLatin1Char('z'));
    QCOMPARE(device()->setComment(longest), QString());
    QVERIFY(device()->readStatus());
    QCOMPARE(device()->comment(), longest);
    QCOMPARE(device()->setComment(longest + QLatin1Char('z')),
             QStringLiteral("Слишком длинный комментарий. Максимальный размер 31 символов"));
    QCOMPARE(device()->comment(), longest);

    // The copy command answers nothing: a logger that goes before it takes the copy must
    // not be reported as holding the new comment. First where the copy begins.
    bus()->clearTrace();
    QCOMPARE(device()->setComment(QStringLiteral("probe")), QString());
    const int beforeCopy = bytesBeforeCommand(bus()->trace(), rig().family.copyCommand);
    QVERIFY(beforeCopy > 0);
    bus()->leaveAfterBytes(chip(), beforeCopy);
    QCOMPARE(device()->setComment(QStringLiteral("other")), QStringLiteral("Ошибка записи комментария"));
    QCOMPARE(device()->comment(), QStringLiteral("probe"));
    QCOMPARE(textFromDevice(device()->rawData().mid(0x080, 32)), QStringLiteral("probe"));
    QCOMPARE(chip()->memory(0x080, 6), QByteArray("probe", 6));
}

void TestFamilyBus::restartRunningMission_data()
{
    loggerColumns();
    QTest::addColumn<RigStep>("setUp");        // the first mission's settings
    QTest::addColumn<int>("firstAtLeast");     // what 90 minutes of it log at the least
    QTest::addColumn<int>("interval");         // the second mission's
    QTest::addColumn<int>("restartedAtMost");  // the samples right after the restart
    QTest::addColumn<int>("secondSamples");    // what 30 minutes of the second log
    QTest::addColumn<bool>("secondAtLeast");   // secondSamples is the least, not the number
    QTest::addColumn<RigStep>("checkRestart"); // the restart's traffic
    rowsOf(Logger::DS1921H, RigStep([](Rig &r) { r.device->setInterval(60); }), 89, 120, 0, 15, false, RigStep());
    rowsOf(Logger::DS1925L, RigStep([](Rig &r) {
               r.device->setSamplingMode(TabletDevice::SamplingSeconds);
               r.device->setInterval(180);
           }),
           30, 360, 1, 5, true, RigStep([](Rig &r) {
               bool ok = false;
               const QMap<QString, int> holds = ds1925frames::checkedHolds(r.bus()->trace(), &ok);
               QVERIFY(ok);
               QCOMPARE(holds.value("BB"), 1);
               QCOMPARE(holds.value("96 01"), 1);
               QCOMPARE(holds.value("DD"), 1);
           }));
}

// A start on a logger in a mission halts it, clears the memory and starts afresh.
void TestFamilyBus::restartRunningMission()
{
    QFETCH(RigStep, setUp);
    QFETCH(int, firstAtLeast);
    QFETCH(int, interval);
    QFETCH(int, restartedAtMost);
    QFETCH(int, secondSamples);
    QFETCH(bool, secondAtLeast);
    QFETCH(RigStep, checkRestart);

    rig().attach();
    chip()->setTemperature(30.0);
    QVERIFY(device()->readStatus());
    setUp(rig());
    QVERIFY(device()->startMission());
    clock()->advanceMs(90 * kMinuteMs);
    device()->clearData();
    QVERIFY(rig().readAll());
    QVERIFY(device()->isMissionRunning());
    QCOMPARE(device()->missionSampleCount(), rig().sampleCount());
    QVERIFY(device()->missionSampleCount() >= firstAtLeast);

    device()->setInterval(interval);
    device()->setTemperatureAlarms(Alarms{40, 200});
    bus()->clearTrace();
    QVERIFY(device()->startMission());
    if (checkRestart) {
        checkRestart(rig());
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(device()->isMissionRunning());
    QVERIFY(device()->missionSampleCount() <= restartedAtMost);
    QCOMPARE(device()->interval(), interval);
    QVERIFY(chip()->trace().filter(QStringLiteral("refused")).isEmpty());
    clock()->advanceMs(30 * kMinuteMs);
    device()->clearData();
    QVERIFY(rig().readAll());
    QCOMPARE(device()->missionSampleCount(), rig().sampleCount());
    QCOMPARE(device()->chart(0)->values.size(), rig().sampleCount());
    if (secondAtLeast)
        QVERIFY(rig().sampleCount() >= secondSamples);
    else
        QCOMPARE(device()->chart(0)->values.size(), secondSamples);
    QCOMPARE(device()->temperatureAlarms(), (Alarms{40, 200}));
    QCOMPARE(device()->measurementStart(), rig().family.firstSampleTime(*chip()));
}

void TestFamilyBus::startWithoutStagedPasswordsKeepsProtection_data()
{
    loggerColumns();
    QTest::addColumn<RigStep>("protect");        // passwords on, the session's full-access one staged
    QTest::addColumn<RigStep>("checkNoWrite");   // the start's traffic: no password written
    QTest::addColumn<RigStep>("checkProtected"); // the passwords still hold
    rowsOf(Logger::DS1922F, RigStep([](Rig &r) {
               auto *device = static_cast<TabletDevice_DS1922 *>(r.device);
               ds1922steps::protect(static_cast<Ds1922Chip &>(*r.chip), &r.session, &device, QStringLiteral("rd"),
                                    QStringLiteral("fl"));
               r.device = device;
               if (QTest::currentTestFailed())
                   return;
               ds1922steps::setSessionPassword(QStringLiteral("fl"));
               QVERIFY(r.device->readStatus());
               QVERIFY(r.device->useSessionPassword());
               r.device->setInterval(300);
           }),
           RigStep([](Rig &r) {
               for (const QString &step : ds1922steps::steps(exchanges(r.bus()->trace())))
                   QVERIFY2(!step.startsWith(QStringLiteral("copy 227")) && step != QStringLiteral("wipe"),
                            qPrintable(step));
           }),
           RigStep([](Rig &r) {
               auto &device = static_cast<TabletDevice_DS1922 &>(*r.device);
               QCOMPARE(Ds1922TestAccess::fullPasswordInUse(device),
                        static_cast<const uchar *>(Settings::instance().password));
               QVERIFY(r.device->readStatus());
               QVERIFY(ds1922steps::readsWith(*r.device, r.session.get(), QStringLiteral("rd")));
               QVERIFY(!ds1922steps::readsWith(*r.device, r.session.get(), QStringLiteral("xx")));
           }));
    rowsOf(Logger::DS1925L, RigStep([](Rig &r) {
               QVERIFY(r.device->readStatus());
               const ByteVector full = TabletDevice::passwordBytes(QStringLiteral("secret"));
               Settings::instance().setPassword(full.constData());
               QVERIFY(r.device->useSessionPassword());
               r.device->setPasswords(QStringLiteral("secret"), QStringLiteral("secret"));
               QVERIFY(r.device->startMission());
               r.rescan();
               if (QTest::currentTestFailed())
                   return;
               QVERIFY(r.device->isReadProtected());
               QVERIFY(r.device->readStatus());
               QVERIFY(r.device->useSessionPassword());
           }),
           RigStep([](Rig &r) {
               for (const auto &w : ds1925frames::scratchpadWrites(r.bus()->trace()))
                   QVERIFY(w.first < 0x220 || w.first >= 0x240);
           }),
           RigStep([](Rig &r) {
               Settings::instance().setPassword(nullptr);
               r.rescan();
               if (QTest::currentTestFailed())
                   return;
               QVERIFY(r.device->modelName().isEmpty());
           }));
}

void TestFamilyBus::startWithoutStagedPasswordsKeepsProtection()
{
    QFETCH(RigStep, protect);
    QFETCH(RigStep, checkNoWrite);
    QFETCH(RigStep, checkProtected);

    rig().attach();
    protect(rig());
    if (QTest::currentTestFailed())
        return;
    bus()->clearTrace();
    QVERIFY(device()->startMission());
    QVERIFY(chip()->missionRunning());
    checkNoWrite(rig());
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(int(chip()->peek(0x227)), 0xAA);
    QVERIFY(device()->isPasswordEnabled());
    QVERIFY(device()->isReadProtected());
    checkProtected(rig());
}

void TestFamilyBus::refusedStartIsReportedAsNotStarted_data()
{
    loggerColumns();
    QTest::addColumn<bool>("missionFirst"); // a fresh chip's memory is cleared: run and stop one
    rowsOf(Logger::DS1921G, false);
    rowsOf(Logger::DS1922T, true);
    rowsOf(Logger::DS1925L, false);
}

void TestFamilyBus::refusedStartIsReportedAsNotStarted()
{
    QFETCH(bool, missionFirst);

    rig().attach();
    QVERIFY(device()->readStatus());
    if (missionFirst) {
        device()->setInterval(60);
        QVERIFY(device()->startMission());
        QVERIFY(device()->stopMission());
        QVERIFY(device()->readStatus());
    }
    // The logger's memory was cleared when read; it no longer is when the start comes, so the
    // logger starts nothing.
    bool &memoryCleared = rig().family.memoryCleared(*device());
    QVERIFY(!memoryCleared);
    memoryCleared = true;
    const int traced = chip()->trace().size();
    QVERIFY(!device()->startMission());
    QVERIFY(!chip()->missionRunning());
    QVERIFY(!device()->isMissionRunning());
    QCOMPARE(device()->missionStateText(), QStringLiteral("Миссия остановлена"));
    if (const char *refusal = rig().family.refusal) {
        const QStringList trace = chip()->trace();
        if (rig().family.refusals > 0)
            QCOMPARE(trace.filter(QString::fromLatin1(refusal)).size(), rig().family.refusals);
        else
            QVERIFY(!trace.mid(traced).filter(QString::fromLatin1(refusal)).isEmpty());
    }
}

void TestFamilyBus::leavingDuringAStartIsNeverAStart_data()
{
    // A fresh bus for every byte of the start takes minutes through the bridges: the
    // emulator's own link only.
    loggerColumns();
    QTest::addColumn<RigStep>("setUp");    // the start's settings
    QTest::addColumn<int>("bytesAtLeast"); // what the start sends at the least
    // Slots after the last byte the start needs: a logger gone in them has taken the start.
    QTest::addColumn<int>("trailing");
    row(Logger::DS1923, Bridge::Direct) << RigStep([](Rig &r) {
        r.device->setSamplingMode(TabletDevice::SamplingSeconds);
        r.device->setInterval(30);
        r.device->setPasswords(QString(), QString());
    }) << 1000 << 0;
    // A read ends with the logger powered once more and a slot after the last page's CRC.
    row(Logger::DS1925L, Bridge::Direct) << RigStep([](Rig &r) { r.device->setInterval(600); }) << 100 << 2;
}

// Wherever the logger leaves during a start, the start is not reported as made.
void TestFamilyBus::leavingDuringAStartIsNeverAStart()
{
    QFETCH(RigStep, setUp);
    QFETCH(int, bytesAtLeast);
    QFETCH(int, trailing);

    const auto prepare = [&]() {
        rig().attach();
        QVERIFY(device()->readStatus());
        setUp(rig());
        bus()->resetTime();
    };
    prepare();
    QVERIFY(device()->startMission());
    const qint64 total = bus()->time().bytes;
    QVERIFY(total > bytesAtLeast);

    QtMessageHandler previous = qInstallMessageHandler(silentHandler);
    const auto restore = qScopeGuard([previous] { qInstallMessageHandler(previous); });
    for (qint64 k = 1; k < total + 40; ++k) {
        freshRig();
        prepare();
        if (QTest::currentTestFailed())
            return;
        bus()->leaveAfterBytes(chip(), int(k));
        const bool started = device()->startMission();
        const bool running = chip()->missionRunning();
        QVERIFY2(!started || (running && k >= total - trailing),
                 qPrintable(QStringLiteral("left after %1 of %2 bytes").arg(k).arg(total)));
        if (!started)
            QVERIFY(!device()->isMissionRunning() || running);
    }
}

QTEST_GUILESS_MAIN(TestFamilyBus)
#include "tst_familybus.moc"
