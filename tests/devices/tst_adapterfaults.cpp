// A DS1921 behind each real adapter's emulated bridge when things go wrong: the adapter is
// unplugged in the middle of a read, the line is shorted, nothing answers, a device holds
// the line low, loggers' ROMs fail their CRC, and the adapter cannot be opened for want of
// permission or because it is busy. Also a DS1922L and a DS1925L started and read in full
// through each bridge, against the same read straight from the emulated bus.

#include "tests/support/emulatedbus.h"

#include "devices/ds1921/tabletdevice_ds1921.h"
#include "devices/tabletsession.h"
#include "foundation/core/clock.h"
#include "onewire/emulator/ds1921/ds1921chip.h"
#include "onewire/emulator/ds1922/ds1922chip.h"
#include "onewire/emulator/ds1925/ds1925chip.h"
#include "onewire/serialport.h"
#include "onewire/usbtransport.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"
#include "tests/support/heldlowdevice.h"
#include "tests/support/warningcapture.h"

#include <QtTest>

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace testbus;
using onewire::emu::Ds1921Chip;
using testbridge::Bridge;
using testbridge::BridgePort;

Q_DECLARE_METATYPE(Bridge)
Q_DECLARE_METATYPE(HeldLowDevice::From)

namespace {

const Rom kIdChip = makeRom(0x81, 0x0000A1B2C3D4ULL);

// DS1921G loggers beside the fixture's, their serials spread over every byte.
QVector<std::shared_ptr<Ds1921Chip>> moreLoggers(int count, quint64 firstSerial)
{
    QVector<std::shared_ptr<Ds1921Chip>> loggers;
    for (int i = 0; i < count; ++i)
        loggers << std::make_shared<Ds1921Chip>(
            Ds1921Chip::makeRom(Ds1921Chip::Variant::G, firstSerial + 0x2B3C5ULL * quint64(i + 1)));
    return loggers;
}

} // namespace

class TestAdapterFaults : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void unpluggedMidRead_data();
    void unpluggedMidRead();
    void lineFaults_data();
    void lineFaults();
    void lineHeldLow_data();
    void lineHeldLow();
    void damagedRomsInARow_data();
    void damagedRomsInARow();
    void cannotOpen_data();
    void cannotOpen();
    void missionThroughLink_data();
    void missionThroughLink();

private:
    void start(Bridge bridge);
    bool readAll();
    qint64 traffic() const;
    void unplugAfter(qint64 k);
    void plug();

    std::unique_ptr<vl::VirtualClock> m_clock;
    std::unique_ptr<vl::ClockScope> m_clockScope;
    std::unique_ptr<BusScope> m_bus;
    std::unique_ptr<BridgePort> m_port;
    std::shared_ptr<Ds1921Chip> m_chip;
    std::unique_ptr<TabletSession> m_session;
};

void TestAdapterFaults::init()
{
    m_clock = std::make_unique<vl::VirtualClock>();
    m_clockScope = std::make_unique<vl::ClockScope>(m_clock.get());
    m_bus = std::make_unique<BusScope>();
    m_bus->bus->addRomDevice(kIdChip);
    m_chip = std::make_shared<Ds1921Chip>(Ds1921Chip::makeRom(Ds1921Chip::Variant::G));
    m_bus->bus->attach(m_chip);
    m_chip->setProfile([](qint64 ms) { return 10.0 + 5.0 * std::sin(double(ms) / 3.6e6); });
}

void TestAdapterFaults::cleanup()
{
    m_session.reset();
    m_port.reset();
    m_chip.reset();
    m_bus.reset();
    m_clockScope.reset();
    m_clock.reset();
    onewire::setSerialHooks(onewire::SerialHooks());
}

void TestAdapterFaults::start(Bridge bridge)
{
    m_port = std::make_unique<BridgePort>(bridge, m_bus->bus);
    m_session = std::make_unique<TabletSession>();
}

bool TestAdapterFaults::readAll()
{
    if (m_session->devices.size() != 1)
        return false;
    TabletDevice *device = m_session->devices.first();
    device->clearData();
    if (!device->identify())
        return false;
    bool complete = false;
    for (int steps = 0; !complete; ++steps) {
        if (steps > 200 || !device->readNext(&complete, nullptr))
            return false;
    }
    device->decode();
    return true;
}

qint64 TestAdapterFaults::traffic() const
{
    if (m_port->ds2480b())
        return m_port->ds2480b()->bytesReceived();
    return m_port->ds2490()->transfers().total();
}

void TestAdapterFaults::unplugAfter(qint64 k)
{
    if (m_port->ds2480b())
        m_port->ds2480b()->unplugAfterBytes(static_cast<int>(k));
    else
        m_port->ds2490()->unplugAtTransfer(static_cast<int>(k));
}

void TestAdapterFaults::plug()
{
    if (m_port->ds2480b())
        m_port->ds2480b()->plug();
    else
        m_port->ds2490()->plug();
}

void TestAdapterFaults::unpluggedMidRead_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("percent"); // where in the read's traffic the adapter goes
    for (Bridge bridge : {Bridge::Ds2480b, Bridge::Ds2490}) {
        for (int percent : {0, 3, 50, 99}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, at %2%").arg(testbridge::bridgeName(bridge)).arg(percent)))
                << bridge << percent;
        }
    }
}

void TestAdapterFaults::unpluggedMidRead()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, percent);
    start(bridge);
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->adapterState, 3);
    // Three hours of a mission, one sample a minute.
    TabletDevice *logger = m_session->devices.first();
    QVERIFY(logger->readStatus());
    logger->setInterval(60);
    QVERIFY(logger->startMission());
    m_clock->advanceMs(3 * 3600 * 1000 + 20 * 1000);
    QVERIFY(readAll());
    const QVector<uchar> image = m_session->devices.first()->rawData();
    QCOMPARE(image.size(), 8192);
    const QVector<double> values = m_session->devices.first()->chart(0)->values;
    QCOMPARE(values.size(), 180);

    // How much traffic a read takes, then the same read with the adapter pulled.
    const qint64 before = traffic();
    QVERIFY(readAll());
    const qint64 whole = traffic() - before;
    QVERIFY(whole > 100);
    unplugAfter(1 + whole * percent / 100);
    WarningCapture warnings;
    QVERIFY(!readAll());
    TabletDevice *device = m_session->devices.first();
    QVERIFY(!device->isReadComplete());
    QVERIFY(device->rawData().size() < 8192);
    // Nothing half-decoded.
    device->decode();
    QVERIFY(device->chart(0)->values.isEmpty());
    QCOMPARE(*device->histogramBins(), QVector<double>(64, 0.0));
    QCOMPARE(warnings.warnings.filter(QStringLiteral("adapter was unplugged")).size(), 1);

    // The scans find the adapter gone: the session ends (nothing answers), then none can be
    // opened and the logger's object goes.
    QVERIFY(!m_session->scan());
    QCOMPARE(m_session->adapterState, 1);
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->adapterState, 0);
    QVERIFY(m_session->devices.isEmpty());
    QVERIFY(!m_session->scan());
    QCOMPARE(m_session->adapterState, 0);

    // Back: the same logger reads completely, with the same data.
    plug();
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->adapterState, 3);
    QVERIFY(readAll());
    QCOMPARE(m_session->devices.first()->rawData(), image);
    QCOMPARE(m_session->devices.first()->chart(0)->values, values);
}

void TestAdapterFaults::lineFaults_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<bool>("slowLine"); // the DS2480B behind a slow serial converter
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2480b, Bridge::Ds2490}) {
        const QString name = testbridge::bridgeName(bridge);
        QTest::newRow(qPrintable(name + QStringLiteral(", no presence"))) << bridge << "silent"
                                                                          << "" << false;
        if (bridge != Bridge::Direct)
            QTest::newRow(qPrintable(name + QStringLiteral(", shorted"))) << bridge << "short"
                                                                          << "the 1-Wire line is shorted" << false;
    }
    // Every session set up again finds the line at its faster rate.
    QTest::newRow("DS2480B, shorted, slow line") << Bridge::Ds2480b << "short"
                                                 << "the 1-Wire line is shorted" << true;
}

void TestAdapterFaults::lineFaults()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, fault);
    QFETCH(QString, warning);
    QFETCH(bool, slowLine);
    start(bridge);
    if (slowLine)
        m_port->ds2480b()->setSlowLine(true);
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->devices.size(), 1);

    WarningCapture warnings;
    const auto set = [&](bool on) {
        if (fault == QLatin1String("silent"))
            m_bus->bus->setSilent(on);
        else if (m_port->ds2480b())
            m_port->ds2480b()->setShorted(on);
        else
            m_port->ds2490()->setShorted(on);
    };
    set(true);
    // Nothing answered: the session ends and the list stays; so at every scan.
    for (int i = 0; i < 3; ++i) {
        QVERIFY(!m_session->scan());
        QCOMPARE(m_session->adapterState, 1);
        QCOMPARE(m_session->handle, 0);
        QCOMPARE(m_session->devices.size(), 1);
    }
    // A short is reported, once, and never taken for a presence pulse.
    QCOMPARE(warnings.warnings, warning.isEmpty() ? QStringList() : QStringList{warnings.warnings.value(0)});
    if (!warning.isEmpty())
        QVERIFY2(warnings.warnings.first().endsWith(warning), qPrintable(warnings.warnings.first()));

    set(false);
    QVERIFY(!m_session->scan());
    QCOMPARE(m_session->adapterState, 3);
    QVERIFY(readAll());
    if (m_port->ds2480b())
        QCOMPARE(m_port->ds2480b()->lineBitsPerSecond(), 115200);
}

// A device that holds the line low makes every bit of the search a branch, and the search
// would bring ROM after ROM that no device has, hundreds of them at every poll. The scan
// breaks off after a few (a search that broke off: the list stays), with one line in the log
// until a search runs to its end again; a scan costs at most ten times what a scan of a
// sound bus of twenty devices costs through the bridge (286 transfers of the DS2490, 481
// bytes to the DS2480B).
void TestAdapterFaults::lineHeldLow_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<HeldLowDevice::From>("from");
    QTest::addColumn<bool>("alone");    // everything else taken off while the line is held low
    QTest::addColumn<bool>("reported"); // the search gets as far as ROMs to judge
    for (Bridge bridge : {Bridge::Ds2480b, Bridge::Ds2490}) {
        for (HeldLowDevice::From from : {HeldLowDevice::From::EverySlot, HeldLowDevice::From::AfterRomCommand}) {
            for (bool alone : {false, true}) {
                // The DS2480B reads its Search ROM byte back as 00 from a line low in every
                // slot: the step fails before any ROM, and there is nothing to report.
                const bool reported = bridge == Bridge::Ds2490 || from == HeldLowDevice::From::AfterRomCommand;
                QTest::newRow(qPrintable(
                    QStringLiteral("%1, low %2, %3")
                        .arg(testbridge::bridgeName(bridge),
                             from == HeldLowDevice::From::EverySlot ? QStringLiteral("in every slot")
                                                                    : QStringLiteral("after the ROM command"),
                             alone ? QStringLiteral("alone") : QStringLiteral("beside loggers"))))
                    << bridge << from << alone << reported;
            }
        }
    }
}

void TestAdapterFaults::lineHeldLow()
{
    QFETCH(Bridge, bridge);
    QFETCH(HeldLowDevice::From, from);
    QFETCH(bool, alone);
    QFETCH(bool, reported);
    onewire::emu::Bus &bus = *m_bus->bus;
    for (const auto &logger : moreLoggers(3, 0x10000))
        bus.attach(logger);
    start(bridge);
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->devices.size(), 4);
    QVector<TabletDevice *> listed = m_session->devices;
    const qint64 scanAtMost = m_port->ds2490() ? 2860 : 4810;

    const auto low = std::make_shared<HeldLowDevice>(from);
    const auto lines = [](const WarningCapture &warnings) {
        return warnings.warnings.filter(QStringLiteral("holds the line low")).size();
    };
    WarningCapture warnings;
    // Held low twice, with a whole search between: said once each time.
    for (int round = 1; round <= 2; ++round) {
        const std::vector<std::shared_ptr<onewire::emu::Device>> sound = bus.devices();
        if (alone) {
            for (const auto &device : sound)
                bus.detach(device.get());
        }
        bus.attach(low);
        for (int poll = 0; poll < 3; ++poll) {
            const qint64 was = traffic();
            QVERIFY(!m_session->scan());
            QVERIFY2(traffic() - was <= scanAtMost, qPrintable(QString::number(traffic() - was)));
            QCOMPARE(m_session->devices, listed);
        }
        QCOMPARE(lines(warnings), reported ? round : 0);
        QCOMPARE(warnings.warnings.size(), lines(warnings));

        // The device taken off (the others back), a logger put on: the next scan runs to its
        // end, keeps the objects and lists the new one.
        bus.detach(low.get());
        if (alone) {
            for (const auto &device : sound)
                bus.attach(device);
        }
        bus.attach(moreLoggers(1, 0x900000ULL * quint64(round)).first());
        QVERIFY(m_session->scan());
        QCOMPARE(m_session->devices.mid(0, listed.size()), listed);
        QCOMPARE(m_session->devices.size(), listed.size() + 1);
        QCOMPARE(m_session->adapterState, 3);
        listed = m_session->devices;
    }
}

// Loggers whose ROMs fail their CRC on the line, two of them next to each other in the search
// order (and one more elsewhere): as many in a row as a real bus may bring. The scan runs to
// its end, lists every sound logger and takes the damaged ones as absent.
void TestAdapterFaults::damagedRomsInARow_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QVector<int>>("damaged"); // positions in the search order, the ID chip at 0
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2480b, Bridge::Ds2490}) {
        const QString name = testbridge::bridgeName(bridge);
        QTest::newRow(qPrintable(name + QStringLiteral(", two in a row"))) << bridge << QVector<int>{1, 2};
        QTest::newRow(qPrintable(name + QStringLiteral(", two in a row, one apart")))
            << bridge << QVector<int>{2, 3, 5};
        QTest::newRow(qPrintable(name + QStringLiteral(", the last two"))) << bridge << QVector<int>{5, 6};
    }
}

void TestAdapterFaults::damagedRomsInARow()
{
    QFETCH(Bridge, bridge);
    QFETCH(QVector<int>, damaged);
    onewire::emu::Bus &bus = *m_bus->bus;
    for (const auto &logger : moreLoggers(5, 0x10000))
        bus.attach(logger);
    QVector<Rom> order;
    for (const auto &device : bus.devices())
        order << device->rom();
    std::sort(order.begin(), order.end(), searchesBefore);
    QCOMPARE(order.size(), 7);
    QCOMPARE(order.first(), kIdChip);
    start(bridge);
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->devices.size(), 6);

    // Their CRC bytes damaged in every search from now, which keeps them where they stand in
    // the search order; a logger put on at the same time is listed only by a search that runs
    // to its end.
    QVector<QVector<short>> sound;
    for (int position = 1; position < order.size(); ++position) {
        if (damaged.contains(position))
            QVERIFY(bus.damageRom(order.at(position), 7, 0x5A, -1));
        else
            sound << toEntries(order.at(position));
    }
    const auto arrival = moreLoggers(1, 0x900000).first();
    bus.attach(arrival);
    sound << toEntries(arrival->rom());
    WarningCapture warnings;
    for (int scan = 0; scan < 3; ++scan) {
        m_session->scan();
        QCOMPARE(m_session->adapterState, 3);
        QCOMPARE(m_session->devices.size(), sound.size());
        for (const QVector<short> &rom : sound)
            QVERIFY(m_session->indexOfRom(rom) >= 0);
    }
    QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
}

void TestAdapterFaults::cannotOpen_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("warning");
    QTest::newRow("DS2480B, no permission") << Bridge::Ds2480b << "access" << "log in again";
    QTest::newRow("DS2480B, busy") << Bridge::Ds2480b << "busy" << "another program holds it";
    QTest::newRow("DS2490, no permission") << Bridge::Ds2490 << "access" << "70-vlstation-ds2490.rules (see README)";
    QTest::newRow("DS2490, busy") << Bridge::Ds2490 << "busy" << "(modprobe -r ds2490, or blacklist ds2490)";
}

void TestAdapterFaults::cannotOpen()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, cause);
    QFETCH(QString, warning);
    start(bridge);
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->devices.size(), 1);
    m_session->endSession();

    int lockFd = -1;
    if (m_port->ds2490()) {
        m_port->ds2490()->setOpenError(cause == QLatin1String("access") ? onewire::kUsbErrorAccess
                                                                        : onewire::kUsbErrorBusy);
        // A kept adapter would not be opened again: as after a restart of the program.
        onewire::installPortDescription(m_port->description());
    } else if (cause == QLatin1String("access")) {
        onewire::SerialHooks hooks;
        hooks.open = [](const char *, int) {
            errno = EACCES;
            return -1;
        };
        onewire::setSerialHooks(hooks);
    } else {
        lockFd = ::open(m_port->ds2480b()->devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY(lockFd >= 0);
        QCOMPARE(flock(lockFd, LOCK_EX | LOCK_NB), 0);
    }

    WarningCapture warnings;
    QVERIFY(m_session->scan()); // the logger's object is deleted
    QCOMPARE(m_session->adapterState, 0);
    QCOMPARE(m_session->handle, 0);
    QCOMPARE(warnings.warnings.size(), 1);
    QVERIFY2(warnings.warnings.first().endsWith(warning), qPrintable(warnings.warnings.first()));
    if (lockFd >= 0)
        ::close(lockFd);
}

namespace {

// What the line carried, one line an event from the first reset on: resets, bytes, strong
// pull-ups, waits. With armedBytesAsSlots the byte each strong pull-up follows is left out,
// as the DS2480B sends it: eight single slots, which the bus does not count as a byte.
QStringList lineTraffic(const QVector<onewire::emu::TraceEvent> &trace, bool armedBytesAsSlots = false)
{
    using Kind = onewire::emu::TraceEvent::Kind;
    QStringList lines;
    bool reset = false;
    for (const auto &e : trace) {
        reset = reset || e.kind == Kind::Reset;
        if (!reset || e.kind == Kind::Note || e.kind == Kind::Assumed || e.kind == Kind::Fault
            || e.kind == Kind::Search)
            continue;
        if (armedBytesAsSlots && e.kind == Kind::StrongPullup && !lines.isEmpty()
            && lines.last().startsWith(QLatin1String("byte")))
            lines.removeLast();
        const bool byte = e.kind == Kind::Read || e.kind == Kind::Write;
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(byte ? QStringLiteral("byte") : QString::number(int(e.kind)))
                     .arg(e.value)
                     .arg(e.line)
                     .arg(e.micros);
    }
    return lines;
}

} // namespace

void TestAdapterFaults::missionThroughLink_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("logger");
    for (Bridge bridge : {Bridge::Ds2480b, Bridge::Ds2490}) {
        for (const char *logger : {"DS1922L", "DS1925L"})
            QTest::newRow(
                qPrintable(testbridge::bridgeName(bridge) + QStringLiteral(", ") + QLatin1String(logger)))
                << bridge << QString::fromLatin1(logger);
    }
}

void TestAdapterFaults::missionThroughLink()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, logger);
    m_bus->bus->detach(m_chip.get());
    std::shared_ptr<onewire::emu::LoggerChip> chip;
    if (logger == QLatin1String("DS1922L"))
        chip = std::make_shared<onewire::emu::Ds1922Chip>(onewire::emu::Ds1922Chip::makeRom(),
                                                          onewire::emu::Ds1922Chip::Model::DS1922L);
    else
        chip = std::make_shared<onewire::emu::Ds1925Chip>(onewire::emu::Ds1925Chip::makeRom());
    chip->setProfile([](qint64 ms) { return 21.0 + 6.0 * std::sin(double(ms) / 2.4e6); });
    m_bus->bus->attach(chip);

    start(bridge);
    QVERIFY(m_session->scan());
    QCOMPARE(m_session->devices.size(), 1);
    TabletDevice *device = m_session->devices.first();
    QVERIFY(device->readStatus());
    QVERIFY(device->setInterval(300).isEmpty());
    QVERIFY(device->useSessionPassword());
    QVERIFY(device->startMission());
    QVERIFY(chip->missionRunning());
    // Two hours, a sample every five minutes.
    m_clock->advanceMs(2 * 3600 * 1000 + 30 * 1000);
    m_bus->bus->clearTrace();
    QVERIFY(readAll());
    const QStringList wire = lineTraffic(m_bus->bus->trace());
    const QVector<uchar> image = m_session->devices.first()->rawData();
    const QVector<double> values = m_session->devices.first()->chart(0)->values;
    QVERIFY2(values.size() >= 24, qPrintable(QString::number(values.size())));

    // The same logger read straight from the bus.
    m_session.reset();
    m_port.reset();
    start(Bridge::Direct);
    QVERIFY(m_session->scan());
    m_bus->bus->clearTrace();
    QVERIFY(readAll());
    // The same slots on the wire, the strong pull-ups held as long, the same waits.
    QCOMPARE(lineTraffic(m_bus->bus->trace(), bridge == Bridge::Ds2480b), wire);
    QCOMPARE(m_session->devices.first()->rawData(), image);
    QCOMPARE(m_session->devices.first()->chart(0)->values, values);
}

QTEST_GUILESS_MAIN(TestAdapterFaults)
#include "tst_adapterfaults.moc"
