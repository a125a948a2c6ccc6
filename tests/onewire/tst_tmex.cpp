/*
 * Calls the TMEX functions on top of an emulated bus and checks their answers, the order of found
 * devices, the bus trace and the time accounting. A test puts devices on a Bus, hands it to
 * installBus(), opens a session and then works through the handle; faults can be armed on the Bus
 * before or after it is installed, because the test keeps its own pointer to it. The installed
 * port is shared by the whole process, so it is reset after each test. Selecting calls such as
 * TMStrongAccess() work on the session's current ROM, which has to be set or found first.
 */
#include "echochip.h"

#include "foundation/core/clock.h"
#include "onewire/emulator/bus.h"
#include "onewire/emulator/device.h"
#include "onewire/emulator/emulatorport.h"
#include "onewire/port.h"
#include "onewire/tmex.h"

#include <QtTest>
#include <algorithm>

using namespace onewire;
using namespace onewire::emu;

namespace {

// Lays the low 48 bits of serial into bytes 1 to 6, lowest byte first, and lets withCrc() fill
// byte 7. A serial of 0x1234 gives rom[1] = 0x34 and rom[2] = 0x12; bits above 48 are dropped.
Rom makeRom(uint8_t family, quint64 serial)
{
    Rom rom{family};
    for (size_t i = 1; i < 7; ++i)
        rom[i] = static_cast<uint8_t>(serial >> (8 * (i - 1)));
    return withCrc(rom);
}

// The order a standard search gives: ascending by the ROM's bits, bit 0 of byte 0 first.
quint64 searchKey(const Rom &rom)
{
    quint64 key = 0;
    for (int i = 0; i < 64; ++i) {
        // The first bit sent becomes the highest bit of the key, so comparing keys as numbers
        // compares ROMs in search order. Family 0x01 sets key bit 63 only and 0x81 sets 63 and 56,
        // so 0x01 sorts first.
        if ((rom[size_t(i / 8)] >> (i % 8)) & 1)
            key |= quint64(1) << (63 - i);
    }
    return key;
}

// TMRom() carries one ROM byte in each 16-bit entry. The caller must pass at least eight entries.
Rom toRom(const int16_t *entries)
{
    Rom rom{};
    for (size_t i = 0; i < 8; ++i)
        rom[i] = static_cast<uint8_t>(entries[i]);
    return rom;
}

// Answers a handle above 0, or 0 when there is no port or the session is refused. A bus must have
// been installed before.
int32_t openSession()
{
    int16_t port = 0, type = 0;
    if (TMReadDefaultPort(&port, &type) <= 0)
        return 0;
    return TMExtendedStartSession(port, type, nullptr);
}

// Makes rom the session's current ROM; answers TMRom's answer.
int16_t setRom(int32_t handle, const Rom &rom)
{
    // A nonzero first entry tells TMRom() to write, a zero one to read. The family code in rom[0]
    // must therefore not be 0, or the current ROM would stay as it was.
    int16_t entries[8];
    for (size_t i = 0; i < 8; ++i)
        entries[i] = rom[i];
    return TMRom(handle, nullptr, entries);
}

// One echo chip on an installed bus, and a session whose current ROM is the chip's.
struct ProbeSession
{
    // Kept here as well as in the installed port, so that a test can arm faults and read the trace
    // while the session is open.
    std::shared_ptr<Bus> bus = std::make_shared<Bus>();
    std::shared_ptr<EchoChip> chip;
    int32_t h = 0;

    explicit ProbeSession(const Rom &rom) : chip(std::make_shared<EchoChip>(rom))
    {
        bus->attach(chip);
        installBus(bus);
        h = openSession();
        // With the current ROM set, TMStrongAccess() can address the chip without a search before
        // it.
        setRom(h, chip->rom());
    }
};

// Every ROM one enumeration lists, as the scan does it; *last gets the answer that ended it.
QVector<Rom> enumerate(int32_t handle, int *last)
{
    QVector<Rom> roms;
    int16_t entries[8] = {};
    // TMFirst() starts the search over, whatever an earlier enumeration left behind; TMNext()
    // continues from the last ROM found.
    int answer = TMFirst(handle, nullptr);
    while (answer > 0) {
        // Has to be cleared in each round: the previous TMRom() left a family code here, and with
        // that the call would write the old ROM instead of reading the new one.
        entries[0] = 0;
        if (TMRom(handle, nullptr, entries) > 0)
            roms.append(toRom(entries));
        answer = TMNext(handle, nullptr);
    }
    // 0 means the list came to its end, a negative answer that the search broke. The ROMs found
    // until then are returned in both cases.
    if (last)
        *last = answer;
    return roms;
}

} // namespace

class TestTmex : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // sessions and buses left installed don't reach the next test.
    void cleanup() { resetPort(); }

    void searchFindsEachDeviceOnceInOrder_data()
    {
        QTest::addColumn<QStringList>("romTexts");
        QTest::addColumn<QString>("families");
        auto text = [](uint8_t family, quint64 serial) { return romText(makeRom(family, serial)); };
        QTest::newRow("one device") << QStringList{text(0x81, 0x123456)} << QStringLiteral("81");
        // The families come in this order whatever the serials.
        QTest::newRow("five families")
            << QStringList{text(0x53, 0x000001), text(0x21, 0xFFFFFFFFFFFF), text(0x41, 0x00AA00),
                           text(0x81, 0x7F0000), text(0x01, 0xFFFF00000000)}
            << QStringLiteral("01 81 41 21 53");
        // The lowest serial bit decides first, so numeric order does not hold: 0x800000000000 is
        // found before 2, then come 1 and 3.
        QTest::newRow("one family, close serials")
            << QStringList{text(0x21, 0x000002), text(0x21, 0x000001), text(0x21, 0x000003),
                           text(0x21, 0x800000000000), text(0x81, 0x01)}
            << QStringLiteral("81 21 21 21 21");
    }
    void searchFindsEachDeviceOnceInOrder()
    {
        QFETCH(QStringList, romTexts);
        QFETCH(QString, families);
        QVector<Rom> roms;
        for (const QString &t : romTexts) {
            Rom rom{};
            QVERIFY(parseRom(t, &rom));
            roms.append(rom);
        }
        auto bus = std::make_shared<Bus>();
        for (const Rom &rom : roms)
            bus->addRomDevice(rom);
        installBus(bus);
        const int32_t h = openSession();
        QVERIFY(h > 0);
        QCOMPARE(TMSetup(h), int16_t(1));

        QVector<Rom> expected = roms;
        // The order in which devices were added must not matter, so the expected list is sorted by
        // search key.
        std::sort(expected.begin(), expected.end(),
                  [](const Rom &a, const Rom &b) { return searchKey(a) < searchKey(b); });
        int last = -99;
        const QVector<Rom> found = enumerate(h, &last);
        QCOMPARE(found, expected);
        QCOMPARE(last, 0);
        QStringList foundFamilies;
        for (const Rom &rom : found)
            foundFamilies.append(romText(rom).left(2));
        // The families are written out by hand in the data rows, which checks the order without
        // relying on searchKey().
        QCOMPARE(foundFamilies.join(QLatin1Char(' ')), families);
        // A second enumeration lists the same again.
        QCOMPARE(enumerate(h, &last), expected);
        QCOMPARE(TMEndSession(h), int16_t(1));
    }

    void damagedRomIsListedAsSent()
    {
        auto bus = std::make_shared<Bus>();
        const Rom id = makeRom(0x81, 0x42), logger = makeRom(0x21, 0x1234);
        bus->addRomDevice(id);
        bus->addRomDevice(logger);
        // Flips bit 4 of ROM byte 3 in one search. Serial 0x1234 has 0x00 there, so the master
        // sees 0x10.
        QVERIFY(bus->damageRom(logger, 3, 0x10, 1));
        installBus(bus);
        const int32_t h = openSession();
        int last = -99;
        Rom damaged = logger;
        damaged[3] ^= 0x10;
        // Family 0x81 still comes first, as the damage lies behind the family byte.
        QCOMPARE(enumerate(h, &last), (QVector<Rom>{id, damaged}));
        QCOMPARE(last, 0);
        // The CRC byte no longer fits the damaged ROM, yet the search listed it. Checking the CRC
        // is thus left to the caller.
        QVERIFY(withCrc(damaged) != damaged);
        // Only once: the next search sees the true ROM.
        QCOMPARE(enumerate(h, &last), (QVector<Rom>{id, logger}));
    }

    void searchThatBreaks_data()
    {
        // Counted in search slots over successive passes. One pass is 64 bits of three slots, 192
        // in all, so 192 + 100 falls in the second pass after one ROM has been found.
        QTest::addColumn<int>("afterSlots");
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("foundBefore");
        const int noAnswer = int(Bus::SearchFailure::NoAnswer), link = int(Bus::SearchFailure::LinkError);
        QTest::newRow("first pass, 1,1") << 10 << noAnswer << 0;
        QTest::newRow("first pass, link") << 10 << link << 0;
        QTest::newRow("second pass, 1,1") << 192 + 100 << noAnswer << 1;
        QTest::newRow("second pass, link") << 192 + 100 << link << 1;
        // 189 slots are 63 whole bits, so the break hits the first slot of the last bit; 191
        // leaves only its direction slot.
        QTest::newRow("last pass, last bit") << 2 * 192 + 189 << noAnswer << 2;
        QTest::newRow("last pass, last slot") << 2 * 192 + 191 << link << 2;
    }
    void searchThatBreaks()
    {
        QFETCH(int, afterSlots);
        QFETCH(int, how);
        QFETCH(int, foundBefore);
        auto bus = std::make_shared<Bus>();
        bus->addRomDevice(makeRom(0x01, 1));
        bus->addRomDevice(makeRom(0x21, 2));
        bus->addRomDevice(makeRom(0x41, 3));
        bus->failSearch(afterSlots, Bus::SearchFailure(how));
        installBus(bus);
        const int32_t h = openSession();
        int last = 0;
        QCOMPARE(enumerate(h, &last).size(), foundBefore);
        // Nobody answering the first pass is no device; a list broken off after a ROM, or a
        // link that failed, is a failure.
        QCOMPARE(last, foundBefore == 0 && how == int(Bus::SearchFailure::NoAnswer) ? 0 : -1);
        // The trace counts whole bits within the broken pass: 292 % 192 = 100 slots, and 100 / 3 =
        // 33 bits.
        QVERIFY(bus->traceLines().contains(QStringLiteral("search broken after %1 bits").arg((afterSlots % 192) / 3)));
        // The fault is gone; the next enumeration starts over and is complete.
        QCOMPARE(enumerate(h, &last).size(), 3);
        QCOMPARE(last, 0);
    }

    // The previous pass left a branch to explore, so a reset without presence in the
    // middle of a search is a broken search, not the end of the list.
    void presenceLostMidSearch()
    {
        auto bus = std::make_shared<Bus>();
        bus->addRomDevice(makeRom(0x01, 1));
        bus->addRomDevice(makeRom(0x21, 2));
        bus->addRomDevice(makeRom(0x41, 3));
        installBus(bus);
        const int32_t h = openSession();
        // This finds family 0x01 and leaves the branches to 0x41 and 0x21 open.
        QCOMPARE(TMFirst(h, nullptr), int16_t(1));
        bus->failPresence(1);
        QVERIFY(TMNext(h, nullptr) < 0);
        int last = 99;
        // TMFirst() drops the state of the broken search, so the list is complete again.
        QCOMPARE(enumerate(h, &last).size(), 3);
        QCOMPARE(last, 0);

        // With nothing left to explore, the end is 0 and costs no reset.
        QCOMPARE(TMFirst(h, nullptr), int16_t(1));
        QCOMPARE(TMNext(h, nullptr), int16_t(1));
        QCOMPARE(TMNext(h, nullptr), int16_t(1));
        // TMNext() below does no reset and so leaves this failure unspent; the TMFirst() after it
        // is the call that loses its presence.
        bus->failPresence(1);
        QCOMPARE(TMNext(h, nullptr), int16_t(0));
        // A first search that sees no presence is an empty bus.
        QCOMPARE(TMFirst(h, nullptr), int16_t(0));
    }

    void noAdapter()
    {
        resetPort();
        int16_t port = 7, type = 7;
        QCOMPARE(TMReadDefaultPort(&port, &type), int16_t(0));
        // Without a port, 0 takes the place of a handle.
        QCOMPARE(TMExtendedStartSession(1, 1, nullptr), 0);

        auto bus = std::make_shared<Bus>();
        bus->addRomDevice(makeRom(0x81, 1));
        // The port can still be found, but no session starts on it.
        bus->setAdapterFault(Bus::AdapterFault::NoSession);
        installBus(bus);
        QCOMPARE(TMReadDefaultPort(&port, &type), int16_t(1));
        QCOMPARE(TMExtendedStartSession(port, type, nullptr), 0);
        QCOMPARE(TMExtendedStartSession(int16_t(port + 1), type, nullptr), 0);

        // Takes effect on the bus already installed. A session now starts, and it is TMSetup()
        // that reports the adapter as not ready.
        bus->setAdapterFault(Bus::AdapterFault::NotReady);
        const int32_t h = TMExtendedStartSession(port, type, nullptr);
        QVERIFY(h > 0);
        QCOMPARE(TMSetup(h), int16_t(0));
        QCOMPARE(TMEndSession(h), int16_t(1));

        // Installing a null bus takes the adapter away again.
        installBus(nullptr);
        QCOMPARE(TMReadDefaultPort(&port, &type), int16_t(0));
    }

    void noPresence_data()
    {
        QTest::addColumn<bool>("silent");
        QTest::newRow("empty bus") << false;
        QTest::newRow("silent line") << true;
    }
    void noPresence()
    {
        QFETCH(bool, silent);
        auto bus = std::make_shared<Bus>();
        if (silent) {
            bus->addRomDevice(makeRom(0x81, 1));
            // The device is on the bus but gives no presence, which must look just like an empty
            // bus to the caller.
            bus->setSilent(true);
        }
        installBus(bus);
        const int32_t h = openSession();
        // Setup concerns the adapter, so it succeeds with no device present.
        QCOMPARE(TMSetup(h), int16_t(1));
        QCOMPARE(TMFirst(h, nullptr), int16_t(0));
        QCOMPARE(TMTouchReset(h), int16_t(0));
        int16_t rom[8] = {0x81, 1, 0, 0, 0, 0, 0, 0};
        // Setting the current ROM needs no device to answer; the missing presence shows only in
        // TMStrongAccess().
        QCOMPARE(TMRom(h, nullptr, rom), int16_t(1));
        QCOMPARE(TMStrongAccess(h, nullptr), int16_t(0));
        // Nobody pulls the line low, so the master reads back its own ones.
        QCOMPARE(TMTouchByte(h, 0xFF), int16_t(0xFF));
    }

    void selectWithMatchRom()
    {
        // With a virtual clock, time moves only when the test moves it, so no wait entry gets into
        // the exact trace compared below. The clock is declared before the scope that points to it
        // and so outlives it.
        vl::VirtualClock clock;
        vl::ClockScope scope(&clock);
        auto bus = std::make_shared<Bus>();
        auto a = std::make_shared<EchoChip>(makeRom(0x21, 0xA));
        auto b = std::make_shared<EchoChip>(makeRom(0x21, 0xB));
        bus->attach(a);
        bus->attach(b);
        installBus(bus);
        const int32_t h = openSession();
        QCOMPARE(setRom(h, b->rom()), int16_t(1));
        bus->clearTrace();
        QCOMPARE(TMStrongAccess(h, nullptr), int16_t(1));
        // The echo rule shows that b is talking: 0x5A written, its complement 0xA5 read.
        QCOMPARE(TMTouchByte(h, 0x5A), int16_t(0x5A));
        QCOMPARE(TMTouchByte(h, 0xFF), int16_t(0xA5));
        QCOMPARE(b->begins, 1);
        QCOMPARE(a->begins, 0);
        // TMStrongAccess() is one reset, Match ROM and the eight ROM bytes. A touched 0xFF is then
        // traced as a read, with the value the device sent.
        QStringList expected{QStringLiteral("reset presence"), QStringLiteral("rom 55")};
        for (uint8_t byte : b->rom())
            expected << QStringLiteral("rom-byte ") + QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        expected << QStringLiteral("write 5A") << QStringLiteral("read A5");
        QCOMPARE(bus->traceLines(), expected);

        // Within the exchange: reset and address it again.
        QCOMPARE(TMTouchReset(h), int16_t(1));
        QCOMPARE(TMAccess(h, nullptr), int16_t(1));
        QCOMPARE(b->begins, 2);

        // Reading the current ROM back gives what was written.
        int16_t back[8] = {};
        QCOMPARE(TMRom(h, nullptr, back), int16_t(1));
        QCOMPARE(toRom(back), b->rom());
    }

    void selectThatFailsKTimes_data()
    {
        QTest::addColumn<bool>("presence");
        QTest::addColumn<int>("times");
        QTest::newRow("presence lost twice") << true << 2;
        QTest::newRow("match lost three times") << false << 3;
    }
    void selectThatFailsKTimes()
    {
        QFETCH(bool, presence);
        QFETCH(int, times);
        ProbeSession probe(makeRom(0x41, 0x77));
        const int32_t h = probe.h;
        if (presence)
            probe.bus->failPresence(times);
        else
            probe.bus->failMatch(times);
        for (int i = 0; i < times; ++i) {
            // A lost presence shows in the answer; a lost match only in a silent device.
            QCOMPARE(TMStrongAccess(h, nullptr), int16_t(presence ? 0 : 1));
            QCOMPARE(TMTouchByte(h, 0x00), int16_t(0x00));
            QCOMPARE(TMTouchByte(h, 0xFF), int16_t(0xFF));
            // The two bytes above would read the same with the chip selected, as it answers 0x00
            // with 0xFF. Its counter is what shows that the match was lost.
            QCOMPARE(probe.chip->begins, 0);
        }
        // The armed failures are used up after exactly that many attempts, so one more try
        // succeeds.
        QCOMPARE(TMStrongAccess(h, nullptr), int16_t(1));
        QCOMPARE(probe.chip->begins, 1);
    }

    void deviceLeavesAfterBytes()
    {
        ProbeSession probe(makeRom(0x21, 5));
        const int32_t h = probe.h;
        QCOMPARE(TMStrongAccess(h, nullptr), int16_t(1));
        // Written and read bytes both count: 0x11 is the first, the 0xEE read back the second.
        // Armed after the select, so the addressing bytes are not part of the count.
        probe.bus->leaveAfterBytes(probe.chip.get(), 2);
        QCOMPARE(TMTouchByte(h, 0x11), int16_t(0x11));
        QCOMPARE(TMTouchByte(h, 0xFF), int16_t(0xEE));
        // A chip still present would answer 0x11, the complement of 0xEE.
        QCOMPARE(TMTouchByte(h, 0xFF), int16_t(0xFF)); // gone
        QVERIFY(probe.bus->devices().empty());
        // The session still holds the chip's ROM, but the reset finds no presence.
        QCOMPARE(TMStrongAccess(h, nullptr), int16_t(0));
        QCOMPARE(TMFirst(h, nullptr), int16_t(0));
    }

    void corruptedNthFunctionRead()
    {
        ProbeSession probe(makeRom(0x21, 6));
        const int32_t h = probe.h;
        TMStrongAccess(h, nullptr);
        // Arms the second function read from here on, with 0x80 as the bits to flip: 0x0F arrives
        // as 0x8F.
        probe.bus->corruptRead(2, 0x80);
        QCOMPARE(TMTouchByte(h, 0x0F), int16_t(0x0F)); // written bytes do not count
        QCOMPARE(TMTouchByte(h, 0xFF), int16_t(0xF0));
        // The second read: the device sends 0F, the master sees it damaged.
        QCOMPARE(TMTouchByte(h, 0xFF), int16_t(0x8F));
        QCOMPARE(probe.chip->received.last(), uint8_t(0x0F));
        // The chip goes on from the 0x0F it sent itself. Had it taken the damaged byte, it would
        // answer 0x70 here.
        QCOMPARE(TMTouchByte(h, 0xFF), int16_t(0xF0));
    }

    void linkFailsInAByte()
    {
        ProbeSession probe(makeRom(0x21, 7));
        const int32_t h = probe.h;
        // The count starts with the next byte sent, and the failure happens once: the second
        // TMStrongAccess() goes through.
        probe.bus->failByte(1); // the Match ROM command itself
        QVERIFY(TMStrongAccess(h, nullptr) < 0);
        QCOMPARE(TMStrongAccess(h, nullptr), int16_t(1));
        probe.bus->failByte(2);
        QCOMPARE(TMTouchByte(h, 0x01), int16_t(0x01));
        QVERIFY(TMTouchByte(h, 0xFF) < 0);
        // The failed byte never reached the chip. Otherwise it would have recorded its answer 0xFE
        // and would now send 0x01.
        QCOMPARE(TMTouchByte(h, 0xFF), int16_t(0xFE));
    }

    void strongPullupHoldAfterNextByte()
    {
        vl::VirtualClock clock;
        vl::ClockScope scope(&clock);
        ProbeSession probe(makeRom(0x53, 1));
        const int32_t h = probe.h;
        TMStrongAccess(h, nullptr);
        probe.bus->clearTrace();
        probe.bus->resetTime();

        // Arms the strong pull-up to start after the next byte. Nothing is held yet, so the 3 ms
        // that follow must count as plain waiting.
        QCOMPARE(TMOneWireLevel(h, 0, 1, 2), int16_t(1));
        QVERIFY(!probe.bus->strongPullupActive());
        clock.waitMs(3); // before the byte: an ordinary wait, no hold
        QCOMPARE(TMTouchByte(h, 0x44), int16_t(0x44));
        QVERIFY(probe.bus->strongPullupActive());
        clock.waitMs(750);
        // Going back to the normal level ends the hold, and its length is booked at this point:
        // 750 ms give 750000 us.
        QCOMPARE(TMOneWireLevel(h, 0, 0, 0), int16_t(0));
        QVERIFY(!probe.bus->strongPullupActive());
        QCOMPARE(probe.chip->holds, QVector<qint64>{750000});
        QCOMPARE(probe.bus->time().strongPullupMicros, qint64(750000));
        // The hold has its own account, so only the 3 ms before the byte are counted as waiting.
        QCOMPARE(probe.bus->time().waitMicros, qint64(3000));
        QCOMPARE(probe.bus->traceLines(), (QStringList{QStringLiteral("wait 3000 us"), QStringLiteral("write 44"),
                                                       QStringLiteral("strong pull-up 750000 us")}));
        // A first argument of 1 asks for the level instead of setting it; 0 is the normal one.
        QCOMPARE(TMOneWireLevel(h, 1, 0, 0), int16_t(0));

        // Armed, then back to normal before any byte: nothing is held.
        QCOMPARE(TMOneWireLevel(h, 0, 1, 2), int16_t(1));
        QCOMPARE(TMOneWireLevel(h, 0, 0, 0), int16_t(0));
        // This byte would have started the hold if it were still armed.
        TMTouchByte(h, 0xFF);
        QVERIFY(!probe.bus->strongPullupActive());
        // Unsupported levels fail.
        QVERIFY(TMOneWireLevel(h, 0, 3, 0) < 0);
        // Of the start conditions for the strong pull-up, 1 (after the next bit) is refused, while
        // 2 (after the next byte) works.
        QVERIFY(TMOneWireLevel(h, 0, 1, 1) < 0);
    }

    void busTimeOfTraffic_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::newRow("reset only") << 0;
        QTest::newRow("one byte") << 1;
        QTest::newRow("a page") << 32;
    }
    void busTimeOfTraffic()
    {
        QFETCH(int, bytes);
        vl::VirtualClock clock;
        vl::ClockScope scope(&clock);
        auto bus = std::make_shared<Bus>();
        bus->addRomDevice(makeRom(0x81, 1));
        installBus(bus);
        const int32_t h = openSession();
        // Clears what opening the session may have added, so the counts below belong to this
        // test's traffic.
        bus->resetTime();
        QCOMPARE(TMTouchReset(h), int16_t(1));
        for (int i = 0; i < bytes; ++i)
            TMTouchByte(h, 0xFF);
        QCOMPARE(bus->time().resets, qint64(1));
        QCOMPARE(bus->time().bytes, qint64(bytes));
        // A reset costs 960 us and a byte eight slots of 65 us, 520 us. The 32-byte row gives 960
        // + 16640 = 17600 us.
        QCOMPARE(bus->time().trafficMicros(), qint64(960 + 520 * bytes));
        QCOMPARE(bus->time().totalMicros(), qint64(960 + 520 * bytes));
        clock.waitMs(100);
        TMTouchReset(h);
        QCOMPARE(bus->time().waitMicros, qint64(100000));
        // Traffic and waiting add up: two resets, the bytes and the 100 ms between them.
        QCOMPARE(bus->time().totalMicros(), qint64(2 * 960 + 520 * bytes + 100000));
    }

    void searchCostsItsSlots()
    {
        auto bus = std::make_shared<Bus>();
        bus->addRomDevice(makeRom(0x81, 1));
        installBus(bus);
        const int32_t h = openSession();
        bus->resetTime();
        QCOMPARE(TMFirst(h, nullptr), int16_t(1));
        // Reset, the command byte and 64 triplets.
        QCOMPARE(bus->time().trafficMicros(), qint64(960 + 8 * 65 + 64 * 3 * 65));
    }

    void staleHandles()
    {
        auto bus = std::make_shared<Bus>();
        bus->addRomDevice(makeRom(0x81, 1));
        installBus(bus);
        const int32_t h = openSession();
        QVERIFY(h > 0);
        // Two sessions may be open at once, each with its own handle.
        const int32_t other = openSession();
        QVERIFY(other > 0 && other != h);
        QCOMPARE(TMEndSession(h), int16_t(1));
        QCOMPARE(TMEndSession(h), int16_t(0));
        int16_t rom[8] = {};
        // An ended handle, the failure value 0, a negative number and a number that was never
        // given out must be treated alike.
        for (int32_t stale : {h, 0, -1, 999999}) {
            QCOMPARE(TMValidSession(stale), int16_t(0));
            QCOMPARE(TMSetup(stale), int16_t(0));
            QVERIFY(TMFirst(stale, nullptr) <= 0);
            QVERIFY(TMNext(stale, nullptr) <= 0);
            QVERIFY(TMRom(stale, nullptr, rom) <= 0);
            QVERIFY(TMStrongAccess(stale, nullptr) <= 0);
            QVERIFY(TMAccess(stale, nullptr) <= 0);
            // 1 and 2 are the answers a caller takes for presence, so neither may come from a dead
            // handle.
            QVERIFY(TMTouchReset(stale) != 1 && TMTouchReset(stale) != 2);
            // Each value from 0 to 0xFF is a possible data byte, so only a negative answer can
            // report the failure.
            QVERIFY(TMTouchByte(stale, 0xFF) < 0);
            QVERIFY(TMOneWireLevel(stale, 0, 1, 2) < 0);
            QCOMPARE(TMEndSession(stale), int16_t(0));
        }
        // Ending one session, and misusing dead handles, leaves the other one open.
        QCOMPARE(TMValidSession(other), int16_t(1));
        QCOMPARE(TMRom(other, nullptr, nullptr), int16_t(0));
        // A new port ends the open sessions; their handles are never handed out again.
        installBus(bus);
        // It is the same bus, but installing it again counts as a new port.
        QCOMPARE(TMValidSession(other), int16_t(0));
        const int32_t fresh = openSession();
        // Handles keep rising across ports, so an old handle can't come to mean somebody else's
        // session.
        QVERIFY(fresh > other);
    }
};

QTEST_GUILESS_MAIN(TestTmex)
#include "tst_tmex.moc"
