// The ROM search through the emulator's own link and through both bridges' own searches
// (the DS2490's SEARCH ACCESS, the DS2480B's search accelerator): the same ROMs in the same
// order, the same slots on the line, and the same answers when the line or the bridge fails.

#include "foundation/core/clock.h"
#include "onewire/ds2490.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/emulatorlink.h"
#include "onewire/port.h"
#include "onewire/tmex.h"
#include "tests/support/bridgeport.h"
#include "tests/support/ds2480bemulator.h"
#include "tests/support/ds2490emulator.h"
#include "tests/support/emulatedbus.h"
#include "tests/support/heldlowdevice.h"
#include "tests/support/quietpartdevice.h"
#include "tests/support/warningcapture.h"

#include <QtTest>
#include <algorithm>

using namespace onewire;
using namespace onewire::emu;
using testbridge::Bridge;
using testbridge::BridgePort;
using testbus::branchBit;
using testbus::idChipAndLoggers;

Q_DECLARE_METATYPE(Bridge)
Q_DECLARE_METATYPE(onewire::emu::Rom)

namespace {

const QVector<Bridge> kBridges{Bridge::Ds2490, Bridge::Ds2480b};

Rom makeRom(uint8_t family, quint64 serial)
{
    Rom rom{family};
    for (size_t i = 1; i < 7; ++i)
        rom[i] = static_cast<uint8_t>(serial >> (8 * (i - 1)));
    return withCrc(rom);
}

// A ROM as it stands, CRC byte included, whether it fits or not.
Rom rawRom(quint64 bits)
{
    Rom rom{};
    for (size_t i = 0; i < 8; ++i)
        rom[i] = static_cast<uint8_t>(bits >> (8 * i));
    return rom;
}

bool searchesBefore(const Rom &a, const Rom &b)
{
    for (int bit = 0; bit < 64; ++bit) {
        const int x = (a[size_t(bit / 8)] >> (bit % 8)) & 1;
        const int y = (b[size_t(bit / 8)] >> (bit % 8)) & 1;
        if (x != y)
            return x < y;
    }
    return false;
}

// An emulated bus with the ROM-only devices, behind a bridge, with an open session.
struct SearchRig
{
    SearchRig(Bridge bridge, const QVector<Rom> &roms)
        : scope(&clock)
        , bus(std::make_shared<Bus>())
    {
        for (const Rom &rom : roms)
            bus->addRomDevice(rom);
        port = std::make_unique<BridgePort>(bridge, bus);
        int16_t number = 0, type = 0;
        if (TMReadDefaultPort(&number, &type) > 0)
            handle = TMExtendedStartSession(number, type, nullptr);
        if (handle > 0)
            ready = TMSetup(handle) == 1;
        clear();
    }
    ~SearchRig()
    {
        if (handle > 0)
            TMEndSession(handle);
        port.reset();
    }

    void clear()
    {
        bus->clearTrace();
        bus->resetTime();
        if (auto *e = port->ds2480b())
            e->clearTrace();
        if (auto *e = port->ds2490())
            e->clearTrace();
    }
    // The line of the bridge's trace where its own search begins.
    QString ownSearchLine() const
    {
        return port->ds2490() ? QStringLiteral("SEARCH_ACCESS") : QStringLiteral("search accelerator on");
    }
    QStringList bridgeTrace() const
    {
        if (auto *e = port->ds2480b())
            return e->trace();
        if (auto *e = port->ds2490())
            return e->trace();
        return QStringList();
    }

    // Every ROM one enumeration lists, as the scan does it; *last the answer that ended it
    // (1 when it did not end within far more steps than the bus has devices).
    QVector<Rom> enumerate(int *last)
    {
        QVector<Rom> roms;
        int16_t entries[8] = {};
        int answer = TMFirst(handle, nullptr);
        const int stepsAtMost = 4 * (static_cast<int>(bus->devices().size()) + 1);
        for (int step = 0; answer > 0 && step < stepsAtMost; ++step) {
            entries[0] = 0;
            if (TMRom(handle, nullptr, entries) > 0) {
                Rom rom{};
                for (size_t i = 0; i < 8; ++i)
                    rom[i] = static_cast<uint8_t>(entries[i]);
                roms.append(rom);
            }
            answer = TMNext(handle, nullptr);
        }
        *last = answer;
        return roms;
    }

    vl::VirtualClock clock;
    vl::ClockScope scope;
    std::shared_ptr<Bus> bus;
    std::unique_ptr<BridgePort> port;
    int32_t handle = 0;
    bool ready = false;
};

// The ROMs of `roms` in the order a search lists them.
QVector<Rom> searchOrder(QVector<Rom> roms)
{
    std::sort(roms.begin(), roms.end(), searchesBefore);
    return roms;
}

// The line's slots of one whole enumeration of `roms` through the emulated bus's own link,
// which every bridge's search must match on a steady bus.
QStringList directEnumerationTrace(const QVector<Rom> &roms)
{
    SearchRig direct(Bridge::Direct, roms);
    int last = 99;
    const QVector<Rom> listed = direct.enumerate(&last);
    if (listed != searchOrder(roms) || last != 0)
        return QStringList{QStringLiteral("the direct link listed other ROMs")};
    return direct.bus->traceLines();
}

// The log blames the adapter once where its own search fell back to slot by slot, and says
// nothing otherwise.
void checkFallbackLogged(const WarningCapture &warnings, bool fellBack)
{
    if (fellBack) {
        QCOMPARE(warnings.warnings.size(), 1);
        QVERIFY2(warnings.warnings.first().contains(QStringLiteral("slot by slot")),
                 qPrintable(warnings.warnings.first()));
    } else {
        QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
    }
}

} // namespace

class TestBridgeSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { resetPort(); }
    void sameRomsAndSlots_data();
    void sameRomsAndSlots();
    void searchThatBreaks_data();
    void searchThatBreaks();
    void noDeviceAnswers_data();
    void noDeviceAnswers();
    void bridgeFails_data();
    void bridgeFails();
    void oneOffFaultOnALargeBus_data();
    void oneOffFaultOnALargeBus();
    void moreDevicesThanOneCommandBrings_data();
    void moreDevicesThanOneCommandBrings();
    void bridgeAnswersOtherwise_data();
    void bridgeAnswersOtherwise();
    void damagedAnswers_data();
    void damagedAnswers();
    void busChangesBetweenSteps_data();
    void busChangesBetweenSteps();
    void romDamagedOnTheLine_data();
    void romDamagedOnTheLine();
    void romMisreadByTheBridge_data();
    void romMisreadByTheBridge();
    void loggerLeavesDuringTheCommand_data();
    void loggerLeavesDuringTheCommand();
    void slotStepFromARomWithoutItsDiscrepancy_data();
    void slotStepFromARomWithoutItsDiscrepancy();
    void ds2480bSearchBytes();
    void verifyAlongTheRom_data();
    void verifyAlongTheRom();
    void verifyLeavesTheSearch_data();
    void verifyLeavesTheSearch();
};

void TestBridgeSearch::sameRomsAndSlots_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QVector<Rom>>("roms");
    QTest::addColumn<QString>("damage"); // "": none; "N": byte 3 of ROM N sent damaged once

    const QVector<QPair<const char *, QVector<Rom>>> buses{
        {"the ID chip alone", {makeRom(0x81, 0x123456)}},
        {"family 01 ID chip and a logger", {makeRom(0x21, 0xA1B2C3), makeRom(0x01, 0x42)}},
        {"five families",
         {makeRom(0x53, 0x000001), makeRom(0x21, 0xFFFFFFFFFFFF), makeRom(0x41, 0x00AA00), makeRom(0x81, 0x7F0000),
          makeRom(0x01, 0xFFFF00000000)}},
        {"one family, close serials",
         {makeRom(0x21, 0x000002), makeRom(0x21, 0x000001), makeRom(0x21, 0x000003), makeRom(0x21, 0x800000000000),
          makeRom(0x81, 0x01)}},
        {"ROMs that differ in their first bit only",
         {rawRom(0x1122334455667721ULL), rawRom(0x1122334455667720ULL)}},
        {"ROMs that differ in their last bit only",
         {rawRom(0x9122334455667721ULL), rawRom(0x1122334455667721ULL), makeRom(0x81, 0x99)}},
        {"a ROM with E3 bytes", {makeRom(0x21, 0xE3E3E3), makeRom(0xE3, 0x00E300), makeRom(0x81, 0x5)}},
        {"twelve loggers", idChipAndLoggers(0xD4C3B2A1, 12)},
    };
    for (Bridge bridge : kBridges) {
        for (const auto &bus : buses)
            QTest::newRow(qPrintable(rowName(bridge, bus.first))) << bridge << bus.second << "";
        QTest::newRow(qPrintable(rowName(bridge, "a ROM sent damaged once")))
            << bridge << QVector<Rom>{makeRom(0x81, 0x42), makeRom(0x21, 0x1234), makeRom(0x41, 0x77)} << "1";
    }
}

// The same search table through the emulator's own link and the bridge, two enumerations
// each: the same ROM lists, the same bus trace (resets, Search ROM, the triplets and the ROMs
// they chose) and bus time. The bridge's own search does not hand out a ROM whose CRC fails:
// such a step is taken again slot by slot, so a bus with such ROMs lists the same ROMs with
// more passes on the line, and a ROM sent damaged once is found sound in the step taken
// again, while the emulator's own link hands the damaged one out.
void TestBridgeSearch::sameRomsAndSlots()
{
    QFETCH(Bridge, bridge);
    QFETCH(QVector<Rom>, roms);
    QFETCH(QString, damage);

    const QVector<Rom> expected = searchOrder(roms);
    QVector<Rom> firstExpected = expected;
    if (!damage.isEmpty()) {
        const Rom damaged = roms.at(damage.toInt());
        Rom sent = damaged;
        sent[3] ^= 0x10;
        firstExpected[firstExpected.indexOf(damaged)] = sent;
    }
    const bool sound = std::all_of(roms.begin(), roms.end(), [](const Rom &rom) { return withCrc(rom) == rom; });

    QStringList traces[2][2];
    qint64 micros[2][2] = {};
    const Bridge links[2] = {Bridge::Direct, bridge};
    for (int i = 0; i < 2; ++i) {
        SearchRig rig(links[i], roms);
        QVERIFY(rig.ready);
        if (!damage.isEmpty())
            QVERIFY(rig.bus->damageRom(roms.at(damage.toInt()), 3, 0x10, 1));
        for (int enumeration = 0; enumeration < 2; ++enumeration) {
            int last = -99;
            QCOMPARE(rig.enumerate(&last), enumeration == 0 && i == 0 ? firstExpected : expected);
            QCOMPARE(last, 0);
            traces[i][enumeration] = rig.bus->traceLines();
            micros[i][enumeration] = rig.bus->time().totalMicros();
            rig.clear();
        }
    }
    for (int enumeration = 0; enumeration < 2; ++enumeration) {
        if (!sound || (enumeration == 0 && !damage.isEmpty())) {
            QVERIFY(traces[1][enumeration].filter(QStringLiteral("search ")).size()
                    > traces[0][enumeration].filter(QStringLiteral("search ")).size());
            continue;
        }
        QCOMPARE(traces[1][enumeration].join(QLatin1Char('\n')), traces[0][enumeration].join(QLatin1Char('\n')));
        QCOMPARE(micros[1][enumeration], micros[0][enumeration]);
    }
}

void TestBridgeSearch::searchThatBreaks_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("afterSlots");
    QTest::addColumn<int>("how");
    QTest::addColumn<int>("foundBefore");
    const int noAnswer = int(Bus::SearchFailure::NoAnswer), link = int(Bus::SearchFailure::LinkError);
    const int byteFails = -1; // the link fails at the Search ROM byte of the first pass
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2490, Bridge::Ds2480b}) {
        QTest::newRow(qPrintable(rowName(bridge, "first pass, 1,1"))) << bridge << 10 << noAnswer << 0;
        QTest::newRow(qPrintable(rowName(bridge, "second pass, 1,1"))) << bridge << 192 + 100 << noAnswer << 1;
        QTest::newRow(qPrintable(rowName(bridge, "last pass, last bit")))
            << bridge << 2 * 192 + 189 << noAnswer << 2;
        // The DS2480B's answer to it never comes: a pass cut short, taken again slot by slot.
        QTest::newRow(qPrintable(rowName(bridge, "Search ROM fails")))
            << bridge << 0 << byteFails << (bridge == Bridge::Ds2480b ? 3 : 0);
        // The emulated line stays failed until the next reset, and the DS2480B link's set-up
        // checks a bit before any reset: so only the links that set up without a slot.
        if (bridge == Bridge::Ds2480b)
            continue;
        QTest::newRow(qPrintable(rowName(bridge, "first pass, link"))) << bridge << 10 << link << 0;
        // The DS2490 brings every ROM in one command: a line that fails in it fails them all.
        QTest::newRow(qPrintable(rowName(bridge, "second pass, link")))
            << bridge << 192 + 100 << link << (bridge == Bridge::Ds2490 ? 0 : 1);
    }
}

// A search that breaks lists the ROMs found before it, then fails (in the first pass nobody
// answering is no device, through every link); the next enumeration is complete.
void TestBridgeSearch::searchThatBreaks()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, afterSlots);
    QFETCH(int, how);
    QFETCH(int, foundBefore);
    SearchRig rig(bridge, {makeRom(0x01, 1), makeRom(0x21, 2), makeRom(0x41, 3)});
    QVERIFY(rig.ready);
    if (how < 0)
        rig.bus->failByte(1);
    else
        rig.bus->failSearch(afterSlots, Bus::SearchFailure(how));
    int last = 0;
    const QVector<Rom> found = rig.enumerate(&last);
    QCOMPARE(found.size(), foundBefore);
    // Nobody answering the first pass is no device; a list broken off after a ROM, or a link
    // that failed, is a failure.
    if (how < 0 && foundBefore > 0)
        QCOMPARE(last, 0);
    else
        QCOMPARE(last, foundBefore == 0 && how == int(Bus::SearchFailure::NoAnswer) ? 0 : -1);
    if (how < 0) {
        QCOMPARE(rig.bus->time().resets, qint64(foundBefore + 1));
        QCOMPARE(rig.bus->traceLines().filter(QStringLiteral("search ")).size(), foundBefore);
        rig.clear();
        QCOMPARE(rig.enumerate(&last).size(), 3);
        QCOMPARE(last, 0);
        return;
    }
    const QString broken = QStringLiteral("search broken after %1 bits").arg((afterSlots % 192) / 3);
    QVERIFY2(rig.bus->traceLines().contains(broken), qPrintable(rig.bus->traceLines().join(QLatin1Char('\n'))));
    // Never asked again on its own: the line saw the broken pass once.
    QCOMPARE(rig.bus->traceLines().filter(QStringLiteral("search broken")).size(), 1);
    QCOMPARE(rig.bus->time().resets, qint64(afterSlots / 192 + 1));
    rig.clear();
    QCOMPARE(rig.enumerate(&last).size(), 3);
    QCOMPARE(last, 0);
}

void TestBridgeSearch::noDeviceAnswers_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("first");
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2490, Bridge::Ds2480b}) {
        QTest::newRow(qPrintable(rowName(bridge, "empty bus"))) << bridge << "empty" << 0;
        QTest::newRow(qPrintable(rowName(bridge, "silent line"))) << bridge << "silent" << 0;
        QTest::newRow(qPrintable(rowName(bridge, "presence, then nobody answers"))) << bridge << "no answer" << 0;
        QTest::newRow(qPrintable(rowName(bridge, "presence lost in the search"))) << bridge << "presence" << -1;
    }
    for (Bridge bridge : kBridges)
        QTest::newRow(qPrintable(rowName(bridge, "short"))) << bridge << "short" << -1;
}

void TestBridgeSearch::noDeviceAnswers()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, fault);
    QFETCH(int, first);
    QVector<Rom> roms{makeRom(0x81, 1)};
    if (fault == QLatin1String("presence"))
        roms << makeRom(0x21, 2) << makeRom(0x41, 3);
    SearchRig rig(bridge, fault == QLatin1String("empty") ? QVector<Rom>() : roms);
    QVERIFY(rig.ready);
    rig.bus->setSilent(fault == QLatin1String("silent"));
    if (fault == QLatin1String("no answer"))
        rig.bus->failSearch(0, Bus::SearchFailure::NoAnswer);
    if (fault == QLatin1String("short")) {
        if (auto *e = rig.port->ds2480b())
            e->setShorted(true);
        else
            rig.port->ds2490()->setShorted(true);
    }
    WarningCapture warnings;
    if (fault == QLatin1String("presence")) {
        // The second pass's reset sees no presence: the list broke off.
        QCOMPARE(TMFirst(rig.handle, nullptr), int16_t(1));
        rig.bus->failPresence(1);
        // The DS2490 found every ROM in its first command: the next ones are there already.
        const int16_t next = TMNext(rig.handle, nullptr);
        QCOMPARE(next, bridge == Bridge::Ds2490 ? int16_t(1) : int16_t(-1));
        rig.bus->clearFaults();
        int last = 99;
        QCOMPARE(rig.enumerate(&last).size(), 3);
        QCOMPARE(last, 0);
        return;
    }
    QCOMPARE(int(TMFirst(rig.handle, nullptr)), first);
    if (fault == QLatin1String("short")) {
        QCOMPARE(warnings.warnings.size(), 1);
        QVERIFY2(warnings.warnings.first().endsWith(QStringLiteral("the 1-Wire line is shorted")),
                 qPrintable(warnings.warnings.first()));
    } else {
        QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
        QCOMPARE(rig.bus->time().resets, qint64(1));
    }
}

void TestBridgeSearch::bridgeFails_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("resyncFirst"); // empty: unplugged
    // DS2490: the path (1), SEARCH ACCESS (2), the status polls (3 on), the ROMs (last).
    for (int k : {1, 2, 3, 10})
        QTest::newRow(qPrintable(QStringLiteral("DS2490: unplugged at transfer %1").arg(k)))
            << Bridge::Ds2490 << "unplug" << k << "";
    QTest::newRow("DS2490: short status packet") << Bridge::Ds2490 << "truncate" << 0 << "RESET_DEVICE";
    QTest::newRow("DS2490: stall on bulk in") << Bridge::Ds2490 << "stall" << 0 << "RESET_DEVICE";
    QTest::newRow("DS2490: never idle") << Bridge::Ds2490 << "hang" << 0 << "RESET_DEVICE";
    QTest::newRow("DS2490: control endpoint overflow") << Bridge::Ds2490 << "ep0f" << 0 << "RESET_DEVICE";
    // DS2480B: the reset (1), mode and Search ROM (2, 3), accelerator on (4 to 6), the path.
    for (int k : {1, 3, 5, 9})
        QTest::newRow(qPrintable(QStringLiteral("DS2480B: unplugged at byte %1").arg(k)))
            << Bridge::Ds2480b << "unplug" << k << "";
    QTest::newRow("DS2480B: garbled reset answer") << Bridge::Ds2480b << "garble" << 1 << "break";
    QTest::newRow("DS2480B: garbled Search ROM answer") << Bridge::Ds2480b << "garble" << 2 << "break";
}

// The step fails, is not asked again on its own, and the bridge is set up afresh before the
// next one (or, unplugged, every call fails at once).
void TestBridgeSearch::bridgeFails()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, fault);
    QFETCH(int, k);
    QFETCH(QString, resyncFirst);
    SearchRig rig(bridge, {makeRom(0x81, 1), makeRom(0x21, 2)});
    QVERIFY(rig.ready);
    testbridge::Ds2490Emulator *usb = rig.port->ds2490();
    testbridge::Ds2480bEmulator *serial = rig.port->ds2480b();
    if (fault == QLatin1String("unplug")) {
        if (usb)
            usb->unplugAtTransfer(k);
        else
            serial->unplugAfterBytes(k);
    } else if (fault == QLatin1String("garble")) {
        serial->garbleAnswer(k);
    } else if (fault == QLatin1String("truncate")) {
        usb->truncateNextStatus();
    } else if (fault == QLatin1String("stall")) {
        usb->stallBulkInOnce();
    } else if (fault == QLatin1String("hang")) {
        usb->hangNextCommand();
    } else if (fault == QLatin1String("ep0f")) {
        usb->overflowControlEndpoint();
    }
    WarningCapture warnings;
    QCOMPARE(TMFirst(rig.handle, nullptr), int16_t(-1));
    QVERIFY(rig.bus->time().resets <= 2);
    if (usb)
        QVERIFY(rig.bridgeTrace().filter(QStringLiteral("SEARCH_ACCESS")).size() <= 1);

    rig.clear();
    int last = 99;
    if (resyncFirst.isEmpty()) {
        QCOMPARE(TMFirst(rig.handle, nullptr), int16_t(-1));
        QCOMPARE(rig.bus->time().resets, qint64(0));
        QCOMPARE(warnings.warnings.size(), 1);
        QVERIFY2(warnings.warnings.first().endsWith(QStringLiteral("adapter was unplugged")),
                 qPrintable(warnings.warnings.first()));
        return;
    }
    QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
    QCOMPARE(rig.enumerate(&last).size(), 2);
    QCOMPARE(last, 0);
    QCOMPARE(rig.bridgeTrace().value(0), resyncFirst);
}

// A one-off fault of the DS2490 while its SEARCH ACCESS runs, on a bus whose search takes
// the line longer than the set-up waits for the bridge to be idle: the step fails, the
// device reset of the set-up before the next step ends the command (a power-on reset), and
// the next scan lists every device.
void TestBridgeSearch::oneOffFaultOnALargeBus_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("short status packet") << "truncate";
    QTest::newRow("control endpoint overflow") << "ep0f";
}

void TestBridgeSearch::oneOffFaultOnALargeBus()
{
    QFETCH(QString, fault);
    const QVector<Rom> roms = idChipAndLoggers(0x77, 19);
    SearchRig rig(Bridge::Ds2490, roms);
    QVERIFY(rig.ready);
    if (fault == QLatin1String("truncate"))
        rig.port->ds2490()->truncateNextStatus();
    else
        rig.port->ds2490()->overflowControlEndpoint();
    WarningCapture warnings;
    QCOMPARE(TMFirst(rig.handle, nullptr), int16_t(-1));

    rig.clear();
    int last = 99;
    QCOMPARE(rig.enumerate(&last), searchOrder(roms));
    QCOMPARE(last, 0);
    QCOMPARE(rig.bridgeTrace().value(0), QStringLiteral("RESET_DEVICE"));
    QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
}

// Sixteen ROMs and the discrepancies after them would overflow the DS2490's in FIFO: a
// command brings fifteen, and the next step continues from the discrepancies. Fifteen ROMs
// without them may be the whole bus or a map that never came: the command is asked again
// along the fifteenth ROM, which its first pass finds again.
void TestBridgeSearch::moreDevicesThanOneCommandBrings_data()
{
    QTest::addColumn<int>("loggers");
    QTest::addColumn<int>("passes");
    QTest::newRow("21 devices") << 20 << 21;
    QTest::newRow("15 devices") << 14 << 16;
}

void TestBridgeSearch::moreDevicesThanOneCommandBrings()
{
    QFETCH(int, loggers);
    QFETCH(int, passes);
    QVector<Rom> roms{makeRom(0x81, 0x77)};
    for (int serial = 1; serial <= loggers; ++serial)
        roms << makeRom(0x21, quint64(serial));
    SearchRig rig(Bridge::Ds2490, roms);
    QVERIFY(rig.ready);
    int last = 99;
    QCOMPARE(rig.enumerate(&last), searchOrder(roms));
    QCOMPARE(last, 0);
    const QStringList commands = rig.bridgeTrace().filter(QStringLiteral("SEARCH_ACCESS"));
    QCOMPARE(commands, (QStringList{"SEARCH_ACCESS F0 wanted 15 RST", "SEARCH_ACCESS F0 wanted 15 RST"}));
    const QStringList found = rig.bus->traceLines().filter(QStringLiteral("search "));
    QCOMPARE(found.size(), passes);
    if (passes > roms.size())
        QCOMPARE(found.at(15), found.at(14));
}

// The bridge answers otherwise than our model of it: every device is listed once, in order,
// and the enumeration ends. An answer that cannot be is taken again slot by slot, after the
// bridge was set up again; one that keeps coming makes the link search slot by slot only
// (one line in the log), with the slots of the emulated bus's own link.
void TestBridgeSearch::bridgeAnswersOtherwise_data()
{
    using Quirk = testbridge::Ds2490Emulator::SearchQuirk;
    using SerialQuirk = testbridge::Ds2480bEmulator::SearchQuirk;
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("quirk");
    QTest::addColumn<bool>("strayOnce");
    QTest::addColumn<int>("loggers");
    QTest::addColumn<int>("misfits"); // in the first enumeration (3: slot by slot from then on)
    const auto row = [](Bridge bridge, const char *name, int quirk, bool strayOnce, int loggers, int misfits) {
        QTest::newRow(qPrintable(rowName(bridge, name))) << bridge << quirk << strayOnce << loggers << misfits;
    };
    const Bridge usb = Bridge::Ds2490, serial = Bridge::Ds2480b;
    row(usb, "start path ignored, 21 devices", int(Quirk::StartPathIgnored), false, 20, 3);
    row(usb, "start path ignored, 40 devices", int(Quirk::StartPathIgnored), false, 39, 3);
    row(usb, "start path ignored, 15 devices", int(Quirk::StartPathIgnored), false, 14, 3);
    row(usb, "ROMs repeated, 6 devices", int(Quirk::RomsRepeated), false, 5, 3);
    row(usb, "ROMs repeated, 21 devices", int(Quirk::RomsRepeated), false, 20, 3);
    row(usb, "map missing, 21 devices", int(Quirk::MapMissing), false, 20, 0);
    row(usb, "map missing, 40 devices", int(Quirk::MapMissing), false, 39, 0);
    row(usb, "a stray byte beside the ROMs, once", int(Quirk::None), true, 1, 1);
    row(serial, "path ignored, 20 devices", int(SerialQuirk::PathIgnored), false, 19, 3);
    row(serial, "ROMs repeated, 20 devices", int(SerialQuirk::RomsRepeated), false, 19, 3);
}

void TestBridgeSearch::bridgeAnswersOtherwise()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, quirk);
    QFETCH(bool, strayOnce);
    QFETCH(int, loggers);
    QFETCH(int, misfits);
    const QVector<Rom> roms = idChipAndLoggers(0x77, loggers);
    const QVector<Rom> expected = searchOrder(roms);
    // The slots of one enumeration through the emulated bus's own link.
    const QStringList directTrace = directEnumerationTrace(roms);

    SearchRig rig(bridge, roms);
    QVERIFY(rig.ready);
    // In the bridge's trace: where its own search begins, and where it is set up again.
    QString ownSearch = QStringLiteral("SEARCH_ACCESS");
    QString setUp = QStringLiteral("RESET_DEVICE");
    if (testbridge::Ds2490Emulator *usb = rig.port->ds2490()) {
        usb->setSearchQuirk(testbridge::Ds2490Emulator::SearchQuirk(quirk));
        if (strayOnce)
            usb->strayByteAfterNextSearch();
    } else {
        rig.port->ds2480b()->setSearchQuirk(testbridge::Ds2480bEmulator::SearchQuirk(quirk));
        ownSearch = QStringLiteral("search accelerator on");
        setUp = QStringLiteral("break");
    }
    WarningCapture warnings;
    int last = 99;
    QCOMPARE(rig.enumerate(&last), expected);
    QCOMPARE(last, 0);
    const QStringList trace = rig.bridgeTrace();
    const QStringList commands = trace.filter(ownSearch);
    QVERIFY2(commands.size() >= misfits, qPrintable(trace.join(QLatin1Char('\n'))));
    // The bridge set up again after each misfit, before the slots of the step taken again.
    const QStringList fromFirstCommand = trace.mid(trace.indexOf(commands.value(0)));
    QCOMPARE(fromFirstCommand.filter(setUp).size(), misfits);
    checkFallbackLogged(warnings, misfits >= 3);
    if (QTest::currentTestFailed())
        return;

    // The next enumeration: slot by slot only once the bridge kept misfitting, with the
    // emulated bus's own slots; else through the bridge's search again.
    rig.clear();
    QCOMPARE(rig.enumerate(&last), expected);
    QCOMPARE(last, 0);
    if (misfits >= 3) {
        QVERIFY(rig.bridgeTrace().filter(ownSearch).isEmpty());
        QCOMPARE(rig.bus->traceLines().join(QLatin1Char('\n')), directTrace.join(QLatin1Char('\n')));
    } else {
        QVERIFY(!rig.bridgeTrace().filter(ownSearch).isEmpty());
    }
    QCOMPARE(warnings.warnings.size(), misfits >= 3 ? 1 : 0);

    if (misfits >= 3) {
        // The searches from the start (the enumeration above the first of them) go slot by
        // slot until the link asks the bridge's own search again at the last of
        // kOwnSearchRetrySearches; the bridge as it was brings the fallback back at once,
        // and the log says nothing more.
        const auto untilTheRetry = [&] {
            for (int search = 2; search < Link::kOwnSearchRetrySearches; ++search) {
                rig.clear();
                QCOMPARE(TMFirst(rig.handle, nullptr), int16_t(1));
                QVERIFY(rig.bridgeTrace().filter(ownSearch).isEmpty());
            }
            rig.clear();
        };
        untilTheRetry();
        QCOMPARE(rig.enumerate(&last), expected);
        QCOMPARE(last, 0);
        QVERIFY(!rig.bridgeTrace().filter(ownSearch).isEmpty());
        rig.clear();
        QCOMPARE(TMFirst(rig.handle, nullptr), int16_t(1));
        QVERIFY(rig.bridgeTrace().filter(ownSearch).isEmpty());
        QCOMPARE(warnings.warnings.size(), 1);

        // The bridge answers as our model of it from now on: the whole search of the next
        // retry runs through its own search, and so do the searches after it.
        if (testbridge::Ds2490Emulator *usb = rig.port->ds2490())
            usb->setSearchQuirk(testbridge::Ds2490Emulator::SearchQuirk::None);
        else
            rig.port->ds2480b()->setSearchQuirk(testbridge::Ds2480bEmulator::SearchQuirk::None);
        untilTheRetry();
        QCOMPARE(rig.enumerate(&last), expected);
        QVERIFY(!rig.bridgeTrace().filter(ownSearch).isEmpty());
        QVERIFY(rig.bridgeTrace().filter(setUp).isEmpty());
        for (int search = 0; search < 2; ++search) {
            rig.clear();
            QCOMPARE(rig.enumerate(&last), expected);
            QVERIFY(!rig.bridgeTrace().filter(ownSearch).isEmpty());
            QVERIFY(rig.bridgeTrace().filter(setUp).isEmpty());
        }
        QCOMPARE(warnings.warnings.size(), 1);
    }

    // Opened again, the link asks the bridge's own search first again.
    TMEndSession(rig.handle);
    int16_t number = 0, type = 0;
    QVERIFY(TMReadDefaultPort(&number, &type) > 0);
    rig.handle = TMExtendedStartSession(number, type, nullptr);
    QVERIFY(rig.handle > 0);
    QCOMPARE(TMSetup(rig.handle), int16_t(1));
    rig.clear();
    QCOMPARE(TMFirst(rig.handle, nullptr), int16_t(1));
    QVERIFY(!rig.bridgeTrace().filter(ownSearch).isEmpty());
}

// An answer of the bridge's own search damaged on its way back (noise on a long line) where
// the line itself was sound: a branch told the other way at a ROM bit that is no
// discrepancy, so the ROM fails its CRC (in the CRC byte, which is never a discrepancy, the
// path sent cannot tell), or the DS2480B's last answer byte of a pass lost. Each such step
// is taken again, slot by slot or (a DS2490 answer's ROM after its first) by the bridge
// along the ROM before it: every device is listed, the adapter's ID chip sound. Damage in
// every pass makes the link search slot by slot (one line in the log); damage once does
// not, and the next enumeration runs through the bridge's own search again.
void TestBridgeSearch::damagedAnswers_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("romBit"); // flip: from which ROM bit
    QTest::addColumn<int>("pass");   // the pass damaged (1 = the first from now), 0 every pass
    for (Bridge bridge : kBridges) {
        QTest::newRow(qPrintable(rowName(bridge, "a flipped CRC bit, first pass"))) << bridge << "flip" << 56 << 1;
        QTest::newRow(qPrintable(rowName(bridge, "a flipped CRC bit, fifth pass"))) << bridge << "flip" << 56 << 5;
        QTest::newRow(qPrintable(rowName(bridge, "a flipped CRC bit, every pass"))) << bridge << "flip" << 56 << 0;
        QTest::newRow(qPrintable(rowName(bridge, "a flipped serial bit, every pass")))
            << bridge << "flip" << 30 << 0;
        // A bit the last ROM shares with the one before it: it seems to branch off there.
        QTest::newRow(qPrintable(rowName(bridge, "a flipped family bit, last pass")))
            << bridge << "flip" << 1 << 13;
    }
    QTest::newRow("DS2480B: the last answer byte lost, fifth pass") << Bridge::Ds2480b << "lose" << 0 << 5;
    QTest::newRow("DS2480B: the last answer byte lost, every pass") << Bridge::Ds2480b << "lose" << 0 << 0;
}

void TestBridgeSearch::damagedAnswers()
{
    QFETCH(Bridge, bridge);
    QFETCH(QString, fault);
    QFETCH(int, romBit);
    QFETCH(int, pass);
    const QVector<Rom> roms = idChipAndLoggers(0xD4C3B2A1, 12);
    const QVector<Rom> expected = searchOrder(roms);
    // The slots of one enumeration through the emulated bus's own link.
    const QStringList directTrace = directEnumerationTrace(roms);

    SearchRig rig(bridge, roms);
    QVERIFY(rig.ready);
    QString ownSearch = QStringLiteral("SEARCH_ACCESS");
    if (testbridge::Ds2490Emulator *usb = rig.port->ds2490()) {
        usb->flipSearchAnswer(romBit, pass);
    } else {
        ownSearch = QStringLiteral("search accelerator on");
        if (fault == QLatin1String("flip"))
            rig.port->ds2480b()->flipSearchAnswer(romBit, pass);
        else
            rig.port->ds2480b()->loseSearchAnswer(pass);
    }
    WarningCapture warnings;
    int last = 99;
    QCOMPARE(rig.enumerate(&last), expected);
    QCOMPARE(last, 0);
    const QString damaged = fault == QLatin1String("flip") ? QStringLiteral("flipped") : QStringLiteral("lost");
    QVERIFY2(!rig.bridgeTrace().filter(damaged).isEmpty(), qPrintable(rig.bridgeTrace().join(QLatin1Char('\n'))));
    checkFallbackLogged(warnings, pass == 0);
    if (QTest::currentTestFailed())
        return;

    // The next enumeration has the slots of the emulated bus's own link: slot by slot after
    // damage in every pass, through the bridge's own search after damage once.
    rig.clear();
    QCOMPARE(rig.enumerate(&last), expected);
    QCOMPARE(last, 0);
    QCOMPARE(rig.bridgeTrace().filter(ownSearch).isEmpty(), pass == 0);
    QCOMPARE(rig.bus->traceLines().join(QLatin1Char('\n')), directTrace.join(QLatin1Char('\n')));
    QCOMPARE(warnings.warnings.size(), pass == 0 ? 1 : 0);
}

// A logger taken off the probe or put on it between two steps of a search (or bouncing as
// it is pressed on) makes the next answer of the bridge's own search not continue from the
// ROM before: the step is taken slot by slot, but the bridge is not to blame. The last
// device leaves before the last step and comes back after it, in several scans (through
// the DS2490 a bus of 16 devices, so that the last step is a command of its own); then the
// bus holds still: every step runs through the bridge's own search again, with the slots
// of the emulated bus's own link, and nothing in the log blames the adapter.
void TestBridgeSearch::busChangesBetweenSteps_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("loggers");
    QTest::addColumn<int>("commands"); // the bridge's own search, per enumeration
    QTest::newRow("DS2480B") << Bridge::Ds2480b << 12 << 13;
    QTest::newRow("DS2490") << Bridge::Ds2490 << 15 << 2;
}

void TestBridgeSearch::busChangesBetweenSteps()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, loggers);
    QFETCH(int, commands);
    const QVector<Rom> roms = idChipAndLoggers(0xD4C3B2A1, loggers);
    const QVector<Rom> expected = searchOrder(roms);
    // The slots of one enumeration through the emulated bus's own link.
    const QStringList directTrace = directEnumerationTrace(roms);

    SearchRig rig(bridge, roms);
    QVERIFY(rig.ready);
    const QString ownSearch = rig.ownSearchLine();
    const QString setUp = rig.port->ds2490() ? QStringLiteral("RESET_DEVICE") : QStringLiteral("break");
    WarningCapture warnings;
    const int devices = roms.size();
    int misfits = 0;
    for (int scan = 0; scan < 5; ++scan) {
        rig.clear();
        std::shared_ptr<Device> leaving;
        int answer = TMFirst(rig.handle, nullptr);
        for (int step = 1; answer > 0 && step < 4 * devices; ++step) {
            if (step == devices - 1) {
                leaving = rig.bus->find(expected.last());
                QVERIFY(rig.bus->detach(leaving.get()));
            }
            answer = TMNext(rig.handle, nullptr);
            if (leaving) {
                rig.bus->attach(leaving);
                leaving.reset();
            }
        }
        misfits += rig.bridgeTrace().filter(setUp).size();
    }
    QVERIFY2(misfits >= 3, qPrintable(QString::number(misfits)));

    rig.clear();
    int last = 99;
    QCOMPARE(rig.enumerate(&last), expected);
    QCOMPARE(last, 0);
    QCOMPARE(rig.bridgeTrace().filter(ownSearch).size(), commands);
    QVERIFY(rig.bridgeTrace().filter(setUp).isEmpty());
    QCOMPARE(rig.bus->traceLines().join(QLatin1Char('\n')), directTrace.join(QLatin1Char('\n')));
    QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
}

// A device whose ROM fails its CRC on the line itself (a bad contact, a damaged part), not
// the first ROM of an answer: the slot search sees the same damage, so the adapter is not to
// blame. Scan after scan every ROM is listed as the line gives it, the bridge's own search
// stays in use, and nothing in the log blames the adapter.
void TestBridgeSearch::romDamagedOnTheLine_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("damagedLogger"); // 1 to 3: the logger whose CRC byte fails
    QTest::addColumn<int>("position");      // where its ROM stands in the search order
    for (Bridge bridge : kBridges) {
        QTest::newRow(qPrintable(rowName(bridge, "second ROM"))) << bridge << 2 << 1;
        QTest::newRow(qPrintable(rowName(bridge, "third ROM"))) << bridge << 3 << 2;
        QTest::newRow(qPrintable(rowName(bridge, "last ROM"))) << bridge << 1 << 3;
    }
}

void TestBridgeSearch::romDamagedOnTheLine()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, damagedLogger);
    QFETCH(int, position);
    QVector<Rom> roms = idChipAndLoggers(0xD4C3B2A1, 3);
    roms[damagedLogger][7] ^= 0x5A;
    const QVector<Rom> expected = searchOrder(roms);
    QCOMPARE(expected.indexOf(roms.at(damagedLogger)), position);

    SearchRig rig(bridge, roms);
    QVERIFY(rig.ready);
    const QString ownSearch = rig.ownSearchLine();
    WarningCapture warnings;
    for (int scan = 0; scan < 6; ++scan) {
        rig.clear();
        int last = 99;
        QCOMPARE(rig.enumerate(&last), expected);
        QCOMPARE(last, 0);
        QVERIFY2(!rig.bridgeTrace().filter(ownSearch).isEmpty(), qPrintable(QString::number(scan)));
    }
    checkFallbackLogged(warnings, false);
}

// A ROM that the DS2490 misreads on its way into the in FIFO (noise on a long line) at one
// bit, the bit where the search branches between it and the ROM before it included, in the
// first one, two or three answers that bring it; and the ROM before it misread as well in
// the answer asked along it. The ROMs before a damaged one stand, but the damaged ROM cannot
// tell the last discrepancy of the one before it: no step continues from a discrepancy taken
// from it. Scan after scan every device is listed once and the scan ends complete. A misread
// ROM counts against the bridge only as the first new ROM of a step's answer: after other
// ROMs of an answer the ROMs before it stand, and in the answer asked along the ROM before
// it, it comes first only while it is misread again, once a search. So it never makes the
// link search slot by slot, but for the first ROM of the bus, the first of every search's
// first answer: misread there in three searches in a row, it is three misfits in a row that
// the line does not bear out, and the link falls back as it does for any bridge whose own
// search keeps answering so (one line in the log, the fourth scan slot by slot); in one or
// two it does not.
void TestBridgeSearch::romMisreadByTheBridge_data()
{
    QTest::addColumn<QVector<Rom>>("roms");
    QTest::addColumn<int>("position");      // of the misread ROM, in the search order
    QTest::addColumn<int>("bit");           // -1: where it branches off its neighbour (the ROM before)
    QTest::addColumn<int>("answers");       // the first answers that bring it misread
    QTest::addColumn<bool>("alongMisread"); // the ROM before it misread in its second answer
    const QVector<Rom> fiveFamilies{makeRom(0x53, 0x000001), makeRom(0x21, 0xFFFFFFFFFFFF),
                                    makeRom(0x41, 0x00AA00), makeRom(0x81, 0x7F0000),
                                    makeRom(0x01, 0xFFFF00000000)};
    const QVector<QPair<QVector<Rom>, QVector<int>>> buses{
        {fiveFamilies, {0, 1, 2, 3, 4}}, {idChipAndLoggers(0xD4C3B2A1, 12), {0, 1, 6, 7, 8, 12}}};
    for (const auto &bus : buses) {
        for (int position : bus.second) {
            for (int answers : {1, 2, 3}) {
                for (int bit : {-1, 60}) {
                    for (bool along : {false, true}) {
                        if (along && (position == 0 || bit >= 0 || answers == 3))
                            continue;
                        QTest::newRow(qPrintable(
                            QStringLiteral("%1 devices, ROM %2, %3, %4 answer(s)%5")
                                .arg(bus.first.size())
                                .arg(position)
                                .arg(bit < 0 ? QStringLiteral("the branch bit")
                                             : QStringLiteral("bit %1").arg(bit))
                                .arg(answers)
                                .arg(along ? QStringLiteral(", the ROM before misread along it") : QString())))
                            << bus.first << position << bit << answers << along;
                    }
                }
            }
        }
    }
}

void TestBridgeSearch::romMisreadByTheBridge()
{
    QFETCH(QVector<Rom>, roms);
    QFETCH(int, position);
    QFETCH(int, bit);
    QFETCH(int, answers);
    QFETCH(bool, alongMisread);
    const QVector<Rom> expected = searchOrder(roms);
    const auto branchOf = [&](int at) { return branchBit(expected.at(at), expected.at(at > 0 ? at - 1 : 1)); };

    SearchRig rig(Bridge::Ds2490, roms);
    QVERIFY(rig.ready);
    testbridge::Ds2490Emulator *usb = rig.port->ds2490();
    const bool fallsBack = position == 0 && answers == 3;
    usb->misreadRom(expected.at(position), bit < 0 ? branchOf(position) : bit, answers);
    if (alongMisread)
        usb->misreadRom(expected.at(position - 1), branchOf(position - 1), 1, 1);
    WarningCapture warnings;
    for (int scan = 0; scan < 4; ++scan) {
        int last = 99;
        QCOMPARE(rig.enumerate(&last), expected);
        QCOMPARE(last, 0);
        if (scan == 0)
            QVERIFY2(!rig.bridgeTrace().filter(QStringLiteral("flipped")).isEmpty(),
                     qPrintable(rig.bridgeTrace().join(QLatin1Char('\n'))));
        // Every scan asks the bridge's own search, but the one after a fallback.
        const bool slotBySlot = rig.bridgeTrace().filter(QStringLiteral("SEARCH_ACCESS")).isEmpty();
        QCOMPARE(slotBySlot, fallsBack && scan == 3);
        rig.clear();
    }
    checkFallbackLogged(warnings, fallsBack);
}

// A logger taken off the probe while the bridge's own search runs, at the pass that would
// find it, scan after scan (a logger pressed on and off), alone or with the logger after it:
// the DS2490's answer then brings what the line gave, which may be the ROM before it again,
// out of the search's order. Nothing of it is held against the bridge: the DS2490 lists the
// other devices in that scan and ends it complete (the ROMs before the break stand, and the
// bridge is asked again along the last of them); the DS2480B's pass is a step of its own.
// Through either, at any position, a scan that ends complete lists every device that stayed
// (one that breaks off lists those before the break, the session keeping its list). No
// fallback, no line in the log: once the loggers stay, the bridge's own search lists the
// whole bus with the emulated bus's own slots.
void TestBridgeSearch::loggerLeavesDuringTheCommand_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("loggers");
    QTest::addColumn<int>("position"); // of the logger that leaves, in the search order
    QTest::addColumn<int>("leaving");  // loggers that leave at that pass, from that one on
    // Each position of a dozen loggers; with twenty, those about the second command.
    const QVector<QPair<int, QVector<int>>> buses{{12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                                                  {20, {13, 14, 15, 16, 20}}};
    for (Bridge bridge : kBridges) {
        for (const auto &bus : buses) {
            const int loggers = bus.first;
            for (int position : bus.second) {
                for (int leaving : {1, 2}) {
                    if (position + leaving > loggers + 1)
                        continue;
                    QTest::newRow(qPrintable(bridgeName(bridge)
                                             + QStringLiteral(": %1 devices, ROM %2%3 leave%4")
                                                   .arg(loggers + 1)
                                                   .arg(position)
                                                   .arg(leaving > 1 ? QStringLiteral(" and the next") : QString())
                                                   .arg(leaving > 1 ? QString() : QStringLiteral("s"))))
                        << bridge << loggers << position << leaving;
                }
            }
        }
    }
}

void TestBridgeSearch::loggerLeavesDuringTheCommand()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, loggers);
    QFETCH(int, position);
    QFETCH(int, leaving);
    const QVector<Rom> roms = idChipAndLoggers(0xD4C3B2A1, loggers);
    const QVector<Rom> expected = searchOrder(roms);
    QVector<Rom> others = expected;
    others.remove(position, leaving);
    const QStringList directTrace = directEnumerationTrace(roms);

    SearchRig rig(bridge, roms);
    QVERIFY(rig.ready);
    const QString ownSearch = rig.ownSearchLine();
    WarningCapture warnings;
    for (int scan = 0; scan < 4; ++scan) {
        rig.clear();
        std::vector<std::shared_ptr<Device>> gone;
        for (int k = position; k < position + leaving; ++k) {
            gone.push_back(rig.bus->find(expected.at(k)));
            QVERIFY(gone.back());
            // Each pass begins with Search ROM: the logger leaves after that of its pass.
            rig.bus->leaveAfterBytes(gone.back().get(), position + 1);
        }
        int last = 99;
        const QVector<Rom> listed = rig.enumerate(&last);
        QCOMPARE(rig.bus->traceLines().filter(QStringLiteral("left the bus")).size(), leaving);
        // Inside a DS2490 command (not at the first pass of one after the first), the scan
        // lists the others and ends; the first pass of a step is judged as the DS2480B's is.
        if (bridge == Bridge::Ds2490 && (position == 0 || position % ds2490::kRomsPerSearchAccess != 0)) {
            QCOMPARE(listed, others);
            QCOMPARE(last, 0);
        }
        // Whatever the bridge, a scan that ends complete (the list ends, and no ROM comes
        // twice, which the session takes as a search gone wrong) lists every device that
        // stayed, in the search order.
        const QByteArray where = QByteArray("scan ") + QByteArray::number(scan);
        QVERIFY2(last == 0 || last == -1, where.constData());
        const bool twice = std::any_of(listed.begin(), listed.end(),
                                       [&](const Rom &rom) { return listed.count(rom) > 1; });
        QVector<Rom> stayedListed = listed;
        stayedListed.erase(std::remove_if(stayedListed.begin(), stayedListed.end(),
                                          [&](const Rom &rom) { return !others.contains(rom); }),
                           stayedListed.end());
        if (last == 0 && !twice)
            QVERIFY2(stayedListed == others, where.constData());
        for (const std::shared_ptr<Device> &device : gone)
            rig.bus->attach(device);
    }

    rig.clear();
    int last = 99;
    QCOMPARE(rig.enumerate(&last), expected);
    QCOMPARE(last, 0);
    QVERIFY(!rig.bridgeTrace().filter(ownSearch).isEmpty());
    QCOMPARE(rig.bus->traceLines().join(QLatin1Char('\n')), directTrace.join(QLatin1Char('\n')));
    checkFallbackLogged(warnings, false);
}

// The slot search from a ROM whose last discrepancy is not known (the fallback, or the step
// an adapter's misfit hands over): a pass along that ROM first, then the step from what it
// told, so the next ROM is the one after it. With that ROM gone the step fails: the list
// breaks off, it does not end.
void TestBridgeSearch::slotStepFromARomWithoutItsDiscrepancy_data()
{
    QTest::addColumn<int>("position"); // of the ROM the step continues from
    QTest::addColumn<bool>("gone");
    for (int position : {0, 1, 6, 11, 12}) {
        QTest::newRow(qPrintable(QStringLiteral("ROM %1").arg(position))) << position << false;
        QTest::newRow(qPrintable(QStringLiteral("ROM %1, gone").arg(position))) << position << true;
    }
}

void TestBridgeSearch::slotStepFromARomWithoutItsDiscrepancy()
{
    QFETCH(int, position);
    QFETCH(bool, gone);
    vl::VirtualClock clock;
    vl::ClockScope scope(&clock);
    const QVector<Rom> expected = searchOrder(idChipAndLoggers(0xD4C3B2A1, 12));
    auto bus = std::make_shared<Bus>();
    for (const Rom &rom : expected)
        bus->addRomDevice(rom);
    EmulatorLink link(bus);
    QVERIFY(link.setup());
    // The state the standard search leaves after the ROM, and the one without its discrepancy.
    Link::SearchState sound;
    for (int k = 0; k <= position; ++k)
        QCOMPARE(link.searchStep(sound), Link::SearchStep::Found);
    QCOMPARE(sound.rom, expected.at(position));
    Link::SearchState state;
    state.rom = sound.rom;
    state.discrepancyUnknown = true;
    if (gone) {
        QVERIFY(bus->detach(bus->find(state.rom).get()));
        QCOMPARE(link.searchStep(state), Link::SearchStep::Failed);
        return;
    }
    Link::SearchState next = sound;
    const Link::SearchStep step = link.searchStep(next);
    QCOMPARE(step, position + 1 < expected.size() ? Link::SearchStep::Found : Link::SearchStep::NoneLeft);
    QCOMPARE(link.searchStep(state), step);
    if (step != Link::SearchStep::Found)
        return;
    QCOMPARE(state.rom, expected.at(position + 1));
    QCOMPARE(state.lastDiscrepancy, next.lastDiscrepancy);
    QCOMPARE(state.lastDevice, next.lastDevice);
    QVERIFY(!state.discrepancyUnknown);
}

// What the DS2480B link sends for one search step: the reset, Search ROM in data mode, the
// accelerator around the 16 bytes of the path, and the branch taken at the last discrepancy.
void TestBridgeSearch::ds2480bSearchBytes()
{
    // Apart in bit 0 only, where the search splits them; the CRC bytes follow alone.
    const Rom a = makeRom(0x02, 0), b = makeRom(0x03, 0);
    SearchRig rig(Bridge::Ds2480b, {a, b});
    QVERIFY(rig.ready);
    QCOMPARE(TMFirst(rig.handle, nullptr), int16_t(1));
    QCOMPARE(TMNext(rig.handle, nullptr), int16_t(1));
    QCOMPARE(TMNext(rig.handle, nullptr), int16_t(0));
    // Bit 0 is the discrepancy: 0 taken first (answer bit 0 set, bit 1 clear), then 1. The
    // last two answers hold the CRC byte (7A, then 47).
    const QStringList expected{
        "reset C5 -> CD",  "mode data",       "data F0 -> F0",   "mode command",          "search accelerator on",
        "mode data",       "search 00 -> 09", "search 00 -> 00", "search 00 -> 00",       "search 00 -> 00",
        "search 00 -> 00", "search 00 -> 00", "search 00 -> 00", "search 00 -> 00",       "search 00 -> 00",
        "search 00 -> 00", "search 00 -> 00", "search 00 -> 00", "search 00 -> 00",       "search 00 -> 00",
        "search 00 -> 88", "search 00 -> 2A", "mode command",    "search accelerator off"};
    QStringList second = expected;
    second[6] = QStringLiteral("search 02 -> 0B");
    second[20] = QStringLiteral("search 00 -> 2A");
    second[21] = QStringLiteral("search 00 -> 20");
    const QStringList trace = rig.bridgeTrace();
    QCOMPARE(trace.mid(0, expected.size()).join(QLatin1Char('\n')), expected.join(QLatin1Char('\n')));
    QCOMPARE(trace.mid(expected.size()).join(QLatin1Char('\n')), second.join(QLatin1Char('\n')));
    QVERIFY(trace.filter(QStringLiteral("overrun")).isEmpty());
}

// The verify of one ROM (onewire::verifyRom) through every link: a device on the line is
// found along its ROM, one taken off, a ROM no device has and a silent line are not. The
// bridges answer it with one pass of their own search (the DS2490 a SEARCH ACCESS that wants
// one ROM, the DS2480B one accelerator pass): one reset on the line where that pass brings the
// ROM asked for (through the DS2490 with the map after it). A fault in that answer that the
// ROM's own bits cannot carry (a discrepancy flag or a bit of the map lost) changes nothing. Every other answer is
// taken again slot by slot, a second reset, and answers as the line stands: one that damages the ROM answered (a
// branch told the other way, so its CRC fails) or is cut short, and every "not there", which
// a bridge whose search ignores the path gives for every ROM but the first on the bus. A pass
// that a part held low (every bit a branch, the ROM asked for "found") is asked again; held
// low in every pass, the verify tells nothing (-1), nor does a link that fails. The bridges'
// other quirks and faults (ROMs repeated, the map missing, a stray byte), a part beside that
// gives its presence and stops answering, and the device asked for or another leaving during
// the pass change no answer either.
void TestBridgeSearch::verifyAlongTheRom_data()
{
    QTest::addColumn<Bridge>("bridge");
    QTest::addColumn<int>("position"); // of the ROM verified in the search order; -1 one nobody has
    QTest::addColumn<bool>("takenOff");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("resets"); // on the line: 1 the bridge's answer trusted, 2 taken again
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2490, Bridge::Ds2480b}) {
        const bool direct = bridge == Bridge::Direct;
        for (int position : {0, 1, 6, 12}) {
            for (bool takenOff : {false, true}) {
                const QString name = QStringLiteral("ROM %1%2").arg(position).arg(takenOff ? ", taken off" : "");
                const int answer = takenOff ? 0 : 1;
                // The DS2490 trusts only the ROM with the map after it, which the last ROM of
                // the search order, taking 1 at every branch, does not bring.
                const bool withoutMap = bridge == Bridge::Ds2490 && position == 12;
                const int notThereAgain = (takenOff || withoutMap) && !direct ? 2 : 1;
                QTest::newRow(qPrintable(rowName(bridge, qPrintable(name))))
                    << bridge << position << takenOff << "" << answer << notThereAgain;
                // Held low in the first pass that asks, the bridge's or the direct link's own.
                QTest::newRow(qPrintable(rowName(bridge, qPrintable(name + ", held low in the first pass"))))
                    << bridge << position << takenOff << "held low once" << answer << 2;
                if (direct)
                    continue;
                QTest::newRow(qPrintable(rowName(bridge, qPrintable(name + ", a branch flipped in the answer"))))
                    << bridge << position << takenOff << "flip" << answer << 2;
                QTest::newRow(qPrintable(rowName(bridge, qPrintable(name + ", a discrepancy lost in the answer"))))
                    << bridge << position << takenOff << "discrepancy" << answer << notThereAgain;
                // The bridge brings the bus's first ROM, whatever the ROM asked for.
                QTest::newRow(qPrintable(rowName(bridge, qPrintable(name + ", the bridge ignores the path"))))
                    << bridge << position << takenOff << "path ignored" << answer
                    << (position == 0 && !takenOff ? 1 : 2);
                // Each such answer waits out the link's timeout: one ROM is enough.
                if (bridge == Bridge::Ds2480b && position == 6)
                    QTest::newRow(qPrintable(rowName(bridge, qPrintable(name + ", the answer cut short"))))
                        << bridge << position << takenOff << "lose" << answer << 2;
            }
        }
        QTest::newRow(qPrintable(rowName(bridge, "a ROM no device has")))
            << bridge << -1 << false << "" << 0 << (direct ? 1 : 2);
        // The DS2480B's own reset sees no presence; the DS2490's command says nobody answered.
        QTest::newRow(qPrintable(rowName(bridge, "silent line")))
            << bridge << 3 << false << "silent" << 0 << (bridge == Bridge::Ds2490 ? 2 : 1);
        QTest::newRow(qPrintable(rowName(bridge, "the link fails"))) << bridge << 3 << false << "link" << -1 << -1;
        // The other ways the emulated bridges and bus can go wrong, each on the line and taken
        // off; the resets are not counted (0).
        for (bool takenOff : {false, true}) {
            const QString name = QStringLiteral("ROM 6%1, ").arg(takenOff ? ", taken off" : "");
            QStringList faults{QStringLiteral("quiet part"), QStringLiteral("leaves"),
                               QStringLiteral("other leaves")};
            if (!direct)
                faults << QStringLiteral("roms repeated") << QStringLiteral("roms repeated, held low once")
                       << QStringLiteral("path ignored, held low once");
            if (bridge == Bridge::Ds2490)
                faults << QStringLiteral("map missing") << QStringLiteral("map missing, held low once")
                       << QStringLiteral("stray byte");
            for (const QString &fault : faults) {
                if (takenOff && fault.endsWith(QLatin1String("leaves")))
                    continue;
                QTest::newRow(qPrintable(rowName(bridge, qPrintable(name + fault))))
                    << bridge << 6 << takenOff << fault << (takenOff || fault == QLatin1String("leaves") ? 0 : 1)
                    << 0;
            }
        }
        // Every pass: the bridge's, then two slot by slot (one through the direct link).
        QTest::newRow(qPrintable(rowName(bridge, "ROM 6, held low in every pass")))
            << bridge << 6 << false << "held low" << -1 << (direct ? 2 : 3);
        QTest::newRow(qPrintable(rowName(bridge, "ROM 6 taken off, held low in every pass")))
            << bridge << 6 << true << "held low" << -1 << (direct ? 2 : 3);
    }
}

void TestBridgeSearch::verifyAlongTheRom()
{
    QFETCH(Bridge, bridge);
    QFETCH(int, position);
    QFETCH(bool, takenOff);
    QFETCH(QString, fault);
    QFETCH(int, answer);
    QFETCH(int, resets);
    const QVector<Rom> expected = searchOrder(idChipAndLoggers(0xD4C3B2A1, 12));
    SearchRig rig(bridge, expected);
    QVERIFY(rig.ready);
    const Rom rom = position < 0 ? makeRom(0x21, 0xABCDEF) : expected.at(position);
    if (takenOff)
        QVERIFY(rig.bus->detach(rig.bus->find(rom).get()));
    testbridge::Ds2490Emulator *usb = rig.port->ds2490();
    testbridge::Ds2480bEmulator *serial = rig.port->ds2480b();
    // The bit where the ROM branches off its neighbour: a discrepancy of its pass.
    const int branch = position >= 0 ? branchBit(rom, expected.at(position > 0 ? position - 1 : 1)) : 0;
    if (fault == QLatin1String("flip")) {
        if (usb)
            usb->flipSearchAnswer(0, 1);
        else
            serial->flipSearchAnswer(0, 1);
    } else if (fault == QLatin1String("discrepancy")) {
        if (usb)
            usb->loseMapBit(branch, 1);
        else
            serial->loseDiscrepancyFlag(branch, 1);
    } else if (fault == QLatin1String("path ignored")) {
        if (usb)
            usb->setSearchQuirk(testbridge::Ds2490Emulator::SearchQuirk::StartPathIgnored);
        else
            serial->setSearchQuirk(testbridge::Ds2480bEmulator::SearchQuirk::PathIgnored);
    } else if (fault.startsWith(QLatin1String("roms repeated"))) {
        if (usb)
            usb->setSearchQuirk(testbridge::Ds2490Emulator::SearchQuirk::RomsRepeated);
        else
            serial->setSearchQuirk(testbridge::Ds2480bEmulator::SearchQuirk::RomsRepeated);
    } else if (fault.startsWith(QLatin1String("map missing"))) {
        usb->setSearchQuirk(testbridge::Ds2490Emulator::SearchQuirk::MapMissing);
    } else if (fault == QLatin1String("stray byte")) {
        usb->strayByteAfterNextSearch();
    } else if (fault == QLatin1String("path ignored, held low once")) {
        if (usb)
            usb->setSearchQuirk(testbridge::Ds2490Emulator::SearchQuirk::StartPathIgnored);
        else
            serial->setSearchQuirk(testbridge::Ds2480bEmulator::SearchQuirk::PathIgnored);
    } else if (fault == QLatin1String("quiet part")) {
        // A part that gives its presence and follows its own ROM, which shares the first 40 bits
        // of the ROM asked for, and then answers nothing.
        Rom own = rom;
        own[5] = static_cast<uint8_t>(own[5] ^ 0x01);
        rig.bus->attach(std::make_shared<testbus::QuietPartDevice>(own, 48));
    } else if (fault == QLatin1String("leaves")) {
        // The device asked for leaves in the middle of the first pass that asks for it.
        rig.bus->leaveAfterSlots(rig.bus->find(rom).get(), 8 + 3 * 30);
    } else if (fault == QLatin1String("other leaves")) {
        rig.bus->leaveAfterSlots(rig.bus->find(expected.at(7)).get(), 8 + 3 * 30);
    }
    if (fault.contains(QLatin1String("held low"))) {
        // A part that takes the ROM command and then holds the line low: in the next pass
        // alone, or in every one.
        auto part = std::make_shared<testbus::HeldLowDevice>(testbus::HeldLowDevice::From::AfterRomCommand);
        if (fault.endsWith(QLatin1String("held low once")))
            part->holdEvery(1000, 1);
        rig.bus->attach(part);
    }
    if (fault == QLatin1String("lose")) {
        serial->loseSearchAnswer(1);
    } else if (fault == QLatin1String("silent")) {
        rig.bus->setSilent(true);
    } else if (fault == QLatin1String("link")) {
        if (usb)
            usb->unplugAtTransfer(2);
        else if (serial)
            serial->unplugAfterBytes(3);
        else
            rig.bus->failByte(1);
    }
    int16_t entries[8] = {};
    for (size_t i = 0; i < 8; ++i)
        entries[i] = rom[i];
    WarningCapture warnings;
    QCOMPARE(int(onewire::verifyRom(rig.handle, nullptr, entries)), answer);
    if (fault == QLatin1String("link") && bridge != Bridge::Direct) {
        QCOMPARE(warnings.warnings.size(), 1);
        QVERIFY2(warnings.warnings.first().endsWith(QStringLiteral("adapter was unplugged")),
                 qPrintable(warnings.warnings.first()));
        return;
    }
    QVERIFY2(warnings.warnings.isEmpty(), qPrintable(warnings.warnings.join(QLatin1Char('\n'))));
    if (resets > 0)
        QCOMPARE(rig.bus->time().resets, qint64(resets));
    // The bridge's own search answered it, once (a line without presence ends it at the
    // DS2480B's reset), and the fault struck in that answer.
    if (resets > 0 && (usb || serial))
        QCOMPARE(rig.bridgeTrace().filter(rig.ownSearchLine()).size(),
                 fault == QLatin1String("silent") && serial ? 0 : 1);
    if (fault == QLatin1String("flip"))
        QVERIFY2(!rig.bridgeTrace().filter(QStringLiteral("flipped")).isEmpty(),
                 qPrintable(rig.bridgeTrace().join(QLatin1Char('\n'))));
    // The DS2490's map follows the ROM while devices remain after it: not after the last.
    if (fault == QLatin1String("discrepancy") && !takenOff && (serial || position + 1 < expected.size()))
        QVERIFY2(!rig.bridgeTrace().filter(QStringLiteral("lost")).isEmpty(),
                 qPrintable(rig.bridgeTrace().join(QLatin1Char('\n'))));
}

// A verify between two steps of a search leaves the search where it stood: the next steps
// list the ROMs after it as if nothing had been asked, and the DS2490 still hands out those
// its command found ahead, without another SEARCH ACCESS.
void TestBridgeSearch::verifyLeavesTheSearch_data()
{
    QTest::addColumn<Bridge>("bridge");
    for (Bridge bridge : {Bridge::Direct, Bridge::Ds2490, Bridge::Ds2480b})
        QTest::newRow(qPrintable(bridgeName(bridge))) << bridge;
}

void TestBridgeSearch::verifyLeavesTheSearch()
{
    QFETCH(Bridge, bridge);
    const QVector<Rom> expected = searchOrder(idChipAndLoggers(0xD4C3B2A1, 12));
    SearchRig rig(bridge, expected);
    QVERIFY(rig.ready);
    QVector<Rom> listed;
    int16_t entries[8] = {};
    const auto current = [&] {
        entries[0] = 0;
        Rom rom{};
        if (TMRom(rig.handle, nullptr, entries) > 0) {
            for (size_t i = 0; i < 8; ++i)
                rom[i] = static_cast<uint8_t>(entries[i]);
        }
        return rom;
    };
    int answer = TMFirst(rig.handle, nullptr);
    for (int step = 0; answer > 0 && step < 30; ++step) {
        listed << current();
        if (step == 3) {
            int16_t other[8] = {};
            for (size_t i = 0; i < 8; ++i)
                other[i] = expected.at(9)[i];
            QCOMPARE(int(onewire::verifyRom(rig.handle, nullptr, other)), 1);
            QCOMPARE(current(), listed.last());
        }
        answer = TMNext(rig.handle, nullptr);
    }
    QCOMPARE(answer, 0);
    QCOMPARE(listed, expected);
    if (rig.port->ds2490())
        QCOMPARE(rig.bridgeTrace().filter(QStringLiteral("SEARCH_ACCESS")).size(), 2);
}

QTEST_GUILESS_MAIN(TestBridgeSearch)
#include "tst_bridgesearch.moc"
